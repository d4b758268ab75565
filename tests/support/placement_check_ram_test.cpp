// The placement check on a crafted RAM block with its interface KPEs: clean,
// then with one hand-made fault at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chip/fpga_generic_ramcons.h"
#include "support/placement_check.h"
#include "support/ram_checker.h"

namespace {

using namespace TestSupport;

// Builds one small placement that the RAM check accepts, then damages a fresh copy for each case
// and looks for the expected message. The wanted KPE sites come from the chip's connection table
// through this lookup, so the crafted block follows the table instead of repeating its
// coordinates. Cases change elements and site records by index, which ties them to the order in
// which Block fills both lists.
const Fpga_generic::TRAM_con_rec& row(const std::string& name, int32_t input) {
    for (const auto& r : Fpga_generic::RAM_cons_arr)
        if (r.gen_s == name && r.input == input) return r;
    // A static record gives the returned reference something to refer to after a failed lookup;
    // the failure is recorded and the test runs on.
    static const Fpga_generic::TRAM_con_rec none;
    ADD_FAILURE() << name;
    return none;
}

PlacedElement kpe_elem(int32_t n_inputs) {
    PlacedElement e;
    e.exists = true;
    e.word = static_cast<int32_t>(0xC0000002u);
    e.area = 1;
    e.fixed = true;
    // One more than the number of inputs, since pins count from 1 and index 0 is unused. The zeros
    // leave every input unconnected.
    e.inputs.assign(static_cast<size_t>(n_inputs) + 1, 0);
    return e;
}

// RAM 1 at (33, 17); KPE 2 feeds DIA[0], KPE 3 takes DOA[0], 4 is the
// global clock block on CLOCK2, 5 a logic driver of KPE 2.
struct Block {
    CdfFile cdf;
    PlacementFacts facts;
    int32_t ram_pin(const std::string& n) const { return ram_cell_pins(false).pin(n); }
    // The output number as a reference carries it; the check adds the input count again to get
    // back to the name.
    int32_t ram_out(const std::string& n) const { return ram_pin(n) - ram_cell_pins(false).inputs; }
    Block() {
        facts.device = 1;
        // Index 0 is unused, leaving elements 1 to 5; an element appended by a case becomes number
        // 6.
        facts.elements.resize(6);
        PlacedElement& r = facts.elements[1];
        r.exists = true;
        // The check knows a RAM by this word, not by the special code below.
        r.word = static_cast<int32_t>(0x80000000u | 18u);
        r.special = 1;
        r.fixed = true;
        r.site_x = 33;
        r.site_y = 17;
        r.inputs.assign(static_cast<size_t>(ram_cell_pins(false).inputs) + 1, 0);
        const auto& ci = row("DIA[0]", 0);
        const auto& co = row("DOA[0]", 1);
        // Output 9 or 10 of KPE 2, depending on the half in the table. With io = 1 the value is 2
        // * 512 + 9 = 1033.
        r.inputs[static_cast<size_t>(ram_pin("DIA[0]"))] = 2 * 512 + 8 + ci.io;
        r.inputs[static_cast<size_t>(ram_pin("CLOCK2"))] = 4 * 512 + 2;
        // Constant 1, which must pass without an interface KPE.
        r.inputs[static_cast<size_t>(ram_pin("ENB[0]"))] = static_cast<int32_t>(0x80000010u);
        facts.elements[2] = kpe_elem(19);
        facts.elements[2].inputs[ci.io == 1 ? 5 : 1] = 5 * 512 + 1;
        facts.elements[3] = kpe_elem(19);
        // Input 18 or 19 of KPE 3, by half, reads the RAM's output. This reference is what the
        // check's second pass finds.
        facts.elements[3].inputs[static_cast<size_t>(17 + co.io)] = 1 * 512 + ram_out("DOA[0]");
        PlacedElement glb;
        glb.exists = true;
        // Not a word the check takes for a RAM or FIFO; the clock block is recognised by special =
        // 4.
        glb.word = static_cast<int32_t>(0x80000000u | 27u);
        glb.special = 4;
        glb.inputs = {0};
        facts.elements[4] = glb;
        facts.elements[5] = kpe_elem(8);
        // An ordinary logic KPE may be movable, as it serves no block pin directly in the clean
        // placement.
        facts.elements[5].fixed = false;
        auto site = [&](int32_t e, const Fpga_generic::TRAM_con_rec& c) {
            // The anchor (33, 17) plus the table's offset, with the element in the layer that
            // matches its half.
            CdfSite s{33 + c.KPE_pos.x, 17 + c.KPE_pos.y, 0, 0};
            (c.io == 1 ? s.layer1 : s.layer2) = e;
            cdf.sites.push_back(s);
        };
        // KPE 2 has to be added first: the cases that shift it or swap its halves address it as
        // sites[0].
        site(2, ci);
        site(3, co);
        cdf.sites.push_back({50, 50, 5, 0});
    }
};

TEST(PlacementCheckRam, CleanBlockPassesAndEachFaultIsFound) {
    EXPECT_TRUE(check_ram_blocks_placed(Block().cdf, Block().facts).empty());
    // The text need only be part of one fault, since a single change may cause several.
    struct Case {
        const char* what;
        std::function<void(Block&)> fault;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"block off its anchor", [](Block& b) { b.facts.elements[1].site_x = 34; }, "is not on a block anchor"},
        {"block movable", [](Block& b) { b.facts.elements[1].fixed = false; }, "RAM 1 is not fixed"},
        {"input KPE a site off",
         [](Block& b) {
             // One column to the right of the wanted site; the half stays right, so only the
             // position is wrong.
             b.cdf.sites[0].x += 1;
         },
         "RAM 1 input DIA[0]: interface KPE 2 not in half"},
        {"input KPE in the other half",
         [](Block& b) { std::swap(b.cdf.sites[0].layer1, b.cdf.sites[0].layer2); },
         "RAM 1 input DIA[0]: interface KPE 2 not in half"},
        {"input KPE movable", [](Block& b) { b.facts.elements[2].fixed = false; }, "interface KPE 2 is not fixed"},
        {"input straight from logic",
         [](Block& b) { b.facts.elements[1].inputs[static_cast<size_t>(b.ram_pin("DIA[1]"))] = 5 * 512 + 1; },
         "RAM 1 input DIA[1]"},
        {"constant 0 without a KPE",
         [](Block& b) { b.facts.elements[1].inputs[static_cast<size_t>(b.ram_pin("ENA[0]"))] = 16; },
         "RAM 1 input ENA[0] is tied to 0 without an interface KPE"},
        {"global clock on a CLK pin",
         [](Block& b) { b.facts.elements[1].inputs[static_cast<size_t>(b.ram_pin("CLKA[0]"))] = 4 * 512 + 1; },
         "RAM 1 input CLKA[0] takes a global clock on no dedicated clock input"},
        {"cascade pin connected",
         [](Block& b) { b.facts.elements[1].inputs[static_cast<size_t>(b.ram_pin("FORW_CAS_WRAI"))] = 5 * 512 + 1; },
         "RAM 1 input FORW_CAS_WRAI is connected but has no interface site"},
        {"output read by logic",
         [](Block& b) { b.facts.elements[5].inputs[3] = 1 * 512 + b.ram_out("DOA[1]"); },
         "RAM 1 output DOA[1] drives input 3 of line 5"},
        {"two blocks on one anchor",
         [](Block& b) {
             // The copy of RAM 1 becomes element 6 with the same anchor, so it is the later block
             // that gets reported.
             b.facts.elements.push_back(b.facts.elements[1]);
             // The copied connections are cleared so that the shared anchor is the only thing
             // wrong with the copy.
             b.facts.elements.back().inputs.assign(b.facts.elements[1].inputs.size(), 0);
         },
         "RAM 6 shares the block at (33, 17) with 1"},
    };
    for (const Case& c : cases) {
        // A new block for each case, so no fault carries over to the next.
        Block b;
        c.fault(b);
        const auto faults = check_ram_blocks_placed(b.cdf, b.facts);
        bool found = false;
        // All faults are searched, not just the first. Logic feeding DIA[1], for instance, is
        // wrong in its output number, its fixing and its site.
        for (const auto& f : faults) found = found || f.find(c.text) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << (faults.empty() ? std::string("no fault") : faults.front());
    }
}

}  // namespace
