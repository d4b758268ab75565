// Block RAM and FIFO placement on crafted designs: the closest pair of
// element and site first, half modes kept apart per block, location
// constraints, the merging of two half RAMs on one block and the move of an
// upper half, the configuration bytes, the interface KPEs and the dedicated
// clock inputs, the stops of each step; and a whole placement whose RAM
// block the placement check accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_ramcons.h"
#include "common/fpga_utils.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "place/place_fixture.h"
#include "support/cdf_reader.h"
#include "support/placement_check.h"
#include "support/ram_checker.h"

namespace {

using namespace TestPlace;
using Fpga_utils::line;
using Lib_fpga::Tpos;
using Lib_fpga::Tpos_db;

// Drives the block RAM steps of the placer one at a time on small hand-made netlists. A test
// builds a design, attaches the parameter record the mapping would have left on each RAM, runs the
// pre-placement and the RAM set-up, then calls the step under test and reads the netlist, the site
// table and the element records. The order matters: params needs the built records, and the set-up
// needs those parameters. A netlist entry carries the driver's node, the driver's output index in
// the low nine bits and the inversion in the top bit. The last two tests run the whole placement
// and hand the result to the independent placement check.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const TestSupport::RamCellPins& cell(bool fifo = false) { return TestSupport::ram_cell_pins(fifo); }
int32_t pin(const std::string& name, bool fifo = false) { return cell(fifo).pin(name); }
// Pins are numbered from 1 with the inputs first, so subtracting the input count gives the first
// output index 1, the form used in a netlist entry.
int32_t out_index(const std::string& name, bool fifo = false) { return pin(name, fifo) - cell(fifo).inputs; }

// The table row of a pin name and direction.
const Fpga_generic::TRAM_con_rec& row(const std::string& name, int32_t input) {
    for (const auto& r : Fpga_generic::RAM_cons_arr)
        if (r.gen_s == name && r.input == input) return r;
    // The failure is recorded and an empty row returned, so the test can go on; it is static
    // because the function returns a reference.
    static const Fpga_generic::TRAM_con_rec none;
    ADD_FAILURE() << "no row " << name;
    return none;
}

struct RamPlaceTest : PlaceTest {
    // A RAM (FIFO) block with the named inputs connected and groups outputs.
    // groups 0: every output of the cell.
    static Ref ram(MappedDesign& d, const std::map<std::string, Ref>& in, int32_t groups = 0, bool fifo = false,
                   int32_t extra_inputs = 0) {
        // Entry 0 of the pin list is no pin, so the outputs are the list size less one less the
        // inputs.
        if (groups == 0) groups = static_cast<int32_t>(cell(fifo).pins.size()) - 1 - cell(fifo).inputs;
        // Inputs not named in the map stay open. extra_inputs makes the list longer than the
        // cell's own, which the stop test uses to provoke a mismatch.
        std::vector<Ref> v(static_cast<size_t>(cell(fifo).inputs + extra_inputs), open_in);
        for (const auto& [name, r] : in) {
            const int32_t p = pin(name, fifo);
            // A misspelt pin name fails the test and is skipped, which keeps the index below from
            // going out of range.
            EXPECT_GT(p, 0) << name;
            if (p > 0) v[static_cast<size_t>(p - 1)] = r;
        }
        return d.comp(Lib_fpga::primitive_word(fifo ? Lib_fpga::rr_FPGA_FIFO : Lib_fpga::rr_FPGA_RAM), v,
                      static_cast<int32_t>(v.size()), groups);
    }
    // The mapping's record of block L; listed in rams.
    Lib_fpga::Tram_params_AB& params(int32_t L, int32_t sram_mode, Tpos loc = {0, 0}, int32_t up = 0, bool fifo = false) {
        // The record keeps this object alive through its shared pointer, so the returned reference
        // stays usable for later changes and checks as long as the record holds it.
        auto p = std::make_shared<Lib_fpga::Tram_params_AB>();
        // A bus is given by the pin numbers of its first and last bit, looked up in the cell so
        // that they follow its numbering.
        auto bus = [&](const std::string& head, int hi) {
            return Lib_fpga::Tbus{pin(head + "[0]", fifo), pin(head + "[" + std::to_string(hi) + "]", fifo)};
        };
        p->busA = {bus("ADDRA0", 15), bus("DIA", 39), bus("DOA", 39), bus("WEA", 39)};
        p->busB = {bus("ADDRB0", 15), bus("DIB", 39), bus("DOB", 39), bus("WEB", 39)};
        p->p_data_vec.emplace(40, 1);
        p->sram_mode = sram_mode;
        p->loc_ram = loc;
        p->up_down = up;
        rec(L).p_ram_params_AB = p;
        rec(L).special_comp = 1;
        rec(L).area = 0;
        // Entry 0 holds the number of bytes after it, 27 of the 28.
        rec(L).p_cfg_arr.emplace(28, 0);
        (*rec(L).p_cfg_arr)[0] = 27;
        // The order of the params calls becomes the order of the list, and that decides between
        // elements at equal distance. Entry 0 of the list is its count.
        Fpga_utils::add_arr(model->rams, L);
        return *p;
    }
    // Pre-placement (the site grid) and the RAM step's set-up.
    std::string init(int* code = nullptr) {
        std::string out = run_pre();
        // Only the stop code of the RAM set-up is handed back; -1 means it ran through. The text
        // of both steps is returned together.
        out += run([&] { p().place_RAM_init(); }, code);
        return out;
    }
    Fpga_generic::Tram_pos_arr& sites() { return model->ram_pos_arr; }
    void restart() {
        TearDown();
        SetUp();
    }
    int32_t input(int32_t L, const std::string& name, bool fifo = false) {
        return nl(L).at(static_cast<size_t>(pin(name, fifo)));
    }
};

TEST_F(RamPlaceTest, ClosestPairFirstWithHalfModesKeptApart) {
    MappedDesign d;
    const Ref a = ram(d, {}), b = ram(d, {}), c = ram(d, {}), s = ram(d, {}), t = ram(d, {});
    // The design needs a pad and some logic beside the RAMs, since a design without pads stops in
    // the pre-placement.
    d.out("y", d.gate(2, {open_in, open_in, open_in, open_in, d.in("x"), one, one, one}));
    build(d);
    params(a.node, 1);
    params(b.node, 1);
    params(c.node, 0);
    params(s.node, 3);  // a half element of another mode
    params(t.node, 1);
    init();
    // A position shifted from a site along x only, so the distance to that site is exactly dx.
    auto at = [&](int32_t site, double dx) {
        const Tpos_db q = sites()[static_cast<size_t>(site)].route_pos;
        return Tpos_db{q.x + dx, q.y};
    };
    rec(a.node).pre_pos = at(5, 3);  // 3 from site 5
    rec(b.node).pre_pos = at(8, 1);  // 1 from site 8: first
    const Tpos_db lo = sites()[1].route_pos, hi = sites()[2].route_pos;
    // A whole element covers two sites and is measured from the middle between them, which is why
    // y is the mean of both; only the x offset of 2 remains.
    rec(c.node).pre_pos = {lo.x + 2, (lo.y + hi.y) / 2};  // whole block 1 at 2: second
    rec(s.node).pre_pos = at(7, 1.5);  // next to site 7, whose partner 8 takes b of mode 1 first
    rec(t.node).pre_pos = at(5, 3);  // the same distance as a, later in the list

    std::vector<int32_t> order;
    bool finished = false;
    // Progress is read after each call. The inner loop looks at a before b, so b can come first in
    // the order only if a was still unplaced after the call that placed b. Both low bits of
    // place_attrib set mean placed.
    for (int k = 0; k < 5 && !finished; ++k) {
        run([&] { p().place_RAM(finished); });
        for (const int32_t e : {a.node, b.node, c.node, s.node, t.node})
            if ((rec(e).place_attrib & 3) == 3 && std::find(order.begin(), order.end(), e) == order.end()) order.push_back(e);
    }
    EXPECT_TRUE(finished);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], b.node);
    EXPECT_EQ(rec(b.node).glb_RAM_no, 8);
    EXPECT_EQ(rec(c.node).glb_RAM_no, 1);
    // A whole element is entered at both sites of its block, but its own position is that of the
    // lower one.
    EXPECT_EQ(sites()[1].net, c.node);
    EXPECT_EQ(sites()[2].net, c.node);
    EXPECT_EQ(rec(c.node).pre_pos.y, lo.y);
    EXPECT_EQ(rec(c.node).place_pos, sites()[1].place_pos);
    // a before t on equal distances; t then next to it in block 3
    EXPECT_EQ(rec(a.node).glb_RAM_no, 5);
    EXPECT_NE(rec(t.node).glb_RAM_no, 5);
    EXPECT_NE(rec(s.node).glb_RAM_no, 7);
    // no block holds halves of two modes
    for (int32_t k = 1; k + 1 <= sites()[0].RAM_no; k += 2) {
        const int32_t x = sites()[static_cast<size_t>(k)].net, y = sites()[static_cast<size_t>(k + 1)].net;
        if (x != 0 && y != 0 && x != y) {
            EXPECT_EQ(rec(x).p_ram_params_AB->sram_mode, rec(y).p_ram_params_AB->sram_mode) << "block " << k;
        }
    }
}

TEST_F(RamPlaceTest, TwoHalvesOnOneBlockMergeIntoTheLowerOne) {
    MappedDesign d;
    const Ref x = d.in("x");
    const Ref g1 = d.gate(2, {open_in, open_in, open_in, open_in, x, one, one, one});
    const Ref g2 = d.gate(2, {open_in, open_in, open_in, open_in, ~x, one, one, one});
    const Ref g3 = d.gate(3, {open_in, open_in, open_in, open_in, x, one, one, one});
    const Ref lo = ram(d, {{"CLKA[0]", g1}, {"ADDRA0[4]", g3}, {"C_ADDRA[0]", g3}});
    // The pins are chosen to cover each way of merging: CLKA[0] moves by two, DIA[3] by twenty,
    // ADDRA0 becomes ADDRA1, and C_ADDRA[0] has the same driver in both halves and stays a single
    // pin.
    const Ref hi = ram(d, {{"CLKA[0]", g2}, {"DIA[3]", ~g3}, {"ADDRA0[4]", g1}, {"C_ADDRA[0]", g3}});
    // A reader of the upper half's output is needed to show that the merge also rewrites the
    // entries of other elements.
    const Ref sink = d.gate(2, {open_in, open_in, open_in, open_in, hi.out(out_index("DOA[3]")), one, one, one});
    const Ref back = ram(d, {});  // unrelated third element, keeps its place in the list
    d.out("y", sink);
    build(d);
    params(lo.node, 1, {1, 1}, 0).p_init_arr.emplace(2560, 0);
    Lib_fpga::Tram_params_AB& ph = params(hi.node, 1, {1, 1}, 1);
    ph.p_init_arr.emplace(2560, 0);
    ph.frwrd_en_cfg.a0 = 7;
    // Different values for the lower half's first word and the upper half's first two words let
    // each five-byte word be recognised after the interleaving.
    for (size_t k = 0; k < 5; ++k) {
        (*rec(lo.node).p_ram_params_AB->p_init_arr)[k] = static_cast<uint8_t>(1 + k);
        (*ph.p_init_arr)[k] = static_cast<uint8_t>(11 + k);
        (*ph.p_init_arr)[5 + k] = static_cast<uint8_t>(21 + k);
    }
    params(back.node, 0, {2, 1});
    init();
    const std::string out = run([&] { p().Combine_all_RAM0_RAM1(); });
    EXPECT_EQ(out, "Combine RAMs " + std::to_string(lo.node) + " and " + std::to_string(hi.node) + "\n");
    // The list closes up from three to two: the upper half is taken out and its line in the
    // netlist removed, while the unrelated element moves up behind the merged one.
    ASSERT_EQ(model->rams[0], 2);
    EXPECT_EQ(model->rams[1], lo.node);
    EXPECT_EQ(model->rams[2], back.node);
    EXPECT_EQ(net().netline(hi.node), nullptr);
    EXPECT_EQ(sites()[2].net, lo.node);

    EXPECT_EQ(line(input(lo.node, "CLKA[0]")), g1.node);
    EXPECT_EQ(line(input(lo.node, "CLKA[2]")), g2.node);
    EXPECT_EQ(line(input(lo.node, "ADDRA0[4]")), g3.node);
    EXPECT_EQ(line(input(lo.node, "ADDRA1[4]")), g1.node);
    EXPECT_EQ(line(input(lo.node, "DIA[23]")), g3.node);
    EXPECT_NE(static_cast<uint32_t>(input(lo.node, "DIA[23]")) & 0x80000000u, 0u);  // the inversion stays
    EXPECT_EQ(input(lo.node, "DIA[3]"), 0);
    // the same driver on the same pin is kept once
    EXPECT_EQ(line(input(lo.node, "C_ADDRA[0]")), g3.node);
    // the upper half's data output 3 is now output DOA[23] of the merged block
    const int32_t r = nl(sink.node).at(5);
    EXPECT_EQ(line(r), lo.node);
    EXPECT_EQ(r & 0x1FF, out_index("DOA[23]"));

    const Lib_fpga::Tram_params_AB& pm = *rec(lo.node).p_ram_params_AB;
    // The upper half kept its forwarding setting in a0; in the merged block that half's place is
    // a1.
    EXPECT_EQ(pm.frwrd_en_cfg.a1, 7);
    ASSERT_TRUE(pm.p_init_arr);
    // Two halves of 2560 bytes give 5120. Word n of the lower half goes to slot 2n and word n of
    // the upper to slot 2n + 1, so upper word 1 starts at byte 3 * 5 = 15.
    ASSERT_EQ(pm.p_init_arr->size(), 5120u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ((*pm.p_init_arr)[k], 1 + k);        // lower word 0 -> slot 0
        EXPECT_EQ((*pm.p_init_arr)[5 + k], 11 + k);   // upper word 0 -> slot 1
        EXPECT_EQ((*pm.p_init_arr)[15 + k], 21 + k);  // upper word 1 -> slot 3
    }
    // Both halves came in with 1 in these 40 entries; the merged block must show 2.
    for (int32_t k = 0; k < 40; ++k) EXPECT_EQ((*pm.p_data_vec)[static_cast<size_t>(k)], 2) << k;
}

TEST_F(RamPlaceTest, UpperHalfAloneMovesToTheUpperPins) {
    MappedDesign d;
    const Ref x = d.in("x");
    const Ref g = d.gate(2, {open_in, open_in, open_in, open_in, x, one, one, one});
    // One driver on five kinds of pin, so that each rule for the move is seen: clocks go up by
    // two, data and write enables by twenty, and the address pin changes from the 0 to the 1
    // group.
    const Ref hi = ram(d, {{"CLKA[0]", g}, {"CLKB[1]", g}, {"DIA[0]", g}, {"WEB[19]", g}, {"ADDRB0X[15]", g}});
    const Ref sink = d.gate(2, {open_in, open_in, open_in, open_in, hi.out(out_index("DOB[0]")), one, one, one});
    d.out("y", sink);
    build(d);
    Lib_fpga::Tram_params_AB& ph = params(hi.node, 1, {1, 2}, 1);
    ph.frwrd_en_cfg.a0 = 7;
    ph.p_init_arr.emplace(2560, 0);
    (*ph.p_init_arr)[0] = 9;
    init();
    // Nothing is printed because there is no lower half to merge with; the same step still has to
    // move the pins of the upper half.
    EXPECT_EQ(run([&] { p().Combine_all_RAM0_RAM1(); }), "");
    EXPECT_EQ(model->rams[0], 1);
    EXPECT_EQ(input(hi.node, "CLKA[0]"), 0);
    EXPECT_EQ(line(input(hi.node, "CLKA[2]")), g.node);
    EXPECT_EQ(line(input(hi.node, "CLKB[3]")), g.node);
    EXPECT_EQ(line(input(hi.node, "DIA[20]")), g.node);
    EXPECT_EQ(input(hi.node, "DIA[0]"), 0);
    EXPECT_EQ(line(input(hi.node, "WEB[39]")), g.node);
    EXPECT_EQ(line(input(hi.node, "ADDRB1X[15]")), g.node);
    EXPECT_EQ(nl(sink.node).at(5) & 0x1FF, out_index("DOB[20]"));
    EXPECT_EQ(ph.frwrd_en_cfg.a1, 7);
    // The setting moves rather than being copied, so the lower half's field must end empty.
    EXPECT_EQ(ph.frwrd_en_cfg.a0, 0);
    // The contents grow to the size of a whole block although just one half is in use. Upper word
    // 0 lands in slot 1, so its first byte moves from 0 to 5 and slot 0 reads as zero.
    ASSERT_EQ(ph.p_init_arr->size(), 5120u);
    EXPECT_EQ((*ph.p_init_arr)[0], 0);
    EXPECT_EQ((*ph.p_init_arr)[5], 9);
}

TEST_F(RamPlaceTest, HalvesWithDifferentDriversOnOnePinStop) {
    MappedDesign d;
    const Ref x = d.in("x");
    const Ref g1 = d.gate(2, {open_in, open_in, open_in, open_in, x, one, one, one});
    const Ref g2 = d.gate(2, {open_in, open_in, open_in, open_in, ~x, one, one, one});
    // The lower half already uses CLKA[2], the pin the upper half's CLKA[0] moves to. With g1 on
    // one and g2 on the other, one pin would need two drivers, so the step has to stop.
    const Ref lo = ram(d, {{"CLKA[2]", g1}});
    const Ref hi = ram(d, {{"CLKA[0]", g2}});
    d.out("y", g1);
    build(d);
    params(lo.node, 1, {1, 1}, 0);
    params(hi.node, 1, {1, 1}, 1);
    init();
    int code = 0;
    const std::string out = run([&] { p().Combine_all_RAM0_RAM1(); }, &code);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(has(out, "\nFATAL ERROR: Unable to merge RAMs " + std::to_string(lo.node) + " and " +
                             std::to_string(hi.node) + "\n"))
        << out;
}

TEST_F(RamPlaceTest, PinsGetInterfaceKpesAndGlobalClocksTheDedicatedInputs) {
    MappedDesign d;
    const Ref x = d.in("x");
    // An element with four outputs, later entered as the global clock source. Output 2 drives two
    // clock pins, output 3 one, and output 1 an address pin, which must be treated as an ordinary
    // signal.
    const Ref glb = d.comp(kpe_word(2), {open_in, open_in, open_in, open_in, x, one, one, one}, 8, 4);
    const Ref g = d.gate(2, {open_in, open_in, open_in, open_in, x, one, one, one});
    const Ref e = ram(d, {{"CLKA[0]", glb.out(2)},
                          {"CLKA[1]", glb.out(2)},
                          {"CLKB[0]", glb.out(3)},
                          {"ENA[0]", zero},
                          {"ENB[0]", one},
                          {"DIA[0]", ~g},
                          {"ADDRA0[0]", glb.out(1)}});
    const Ref sink = d.gate(2, {open_in, open_in, open_in, open_in, e.out(out_index("DOA[0]")), one, one, one});
    d.out("y", sink);
    build(d);
    params(e.node, 1, {1, 2}, 0);  // block row 2: inside the chip
    init();
    // The RAM step compares drivers with this node to tell global clocks from fabric signals, so
    // it must be set before place_ram_KPEs runs.
    model->glbout = glb.node;
    run([&] {
        p().place_ram_cfg_mode();
        p().place_ram_KPEs();
    });
    const int32_t E = e.node;
    const auto& C = *rec(E).p_cfg_arr;
    EXPECT_EQ(C[3], 0x33);
    EXPECT_EQ(C[6], 0x33);
    EXPECT_EQ(C[9], 0x03);
    EXPECT_EQ(C[12], 0x03);
    EXPECT_EQ(C[26], 5);
    EXPECT_EQ(C[15] & 3, 1);
    // the first CLK pin of clock 2 moves to CLOCK2, the second is dropped
    EXPECT_EQ(input(E, "CLKA[0]"), 0);
    EXPECT_EQ(input(E, "CLKA[1]"), 0);
    EXPECT_EQ(line(input(E, "CLOCK2")), glb.node);
    EXPECT_EQ(input(E, "CLOCK2") & 0x1FF, 2);
    EXPECT_EQ(line(input(E, "CLOCK3")), glb.node);
    // a constant 1 inside the chip needs no interface KPE
    EXPECT_EQ(static_cast<uint32_t>(input(E, "ENB[0]")), 0x80000010u);

    const Tpos a = sites()[static_cast<size_t>(rec(E).glb_RAM_no)].place_pos;
    // Checks one input that goes through an interface KPE. The RAM pin must read output 8 + io of
    // that KPE, which must be fixed at the block's position plus the table's offset and entered in
    // the position table. The driver must sit on its input 5 for io 1, otherwise on input 1.
    auto expect_input_kpe = [&](const std::string& name, int32_t driver) {
        const auto& c = row(name, 0);
        const int32_t r = input(E, name);
        const int32_t K = line(r);
        EXPECT_GT(K, 0) << name;
        if (K <= 0) return false;
        EXPECT_EQ(r & 0x1FF, 8 + c.io) << name;
        EXPECT_EQ(rec(K).place_pos, (Tpos{a.x + c.KPE_pos.x, a.y + c.KPE_pos.y})) << name;
        EXPECT_EQ(rec(K).place_attrib & 3, 3) << name;
        EXPECT_EQ(model->KPEpos(rec(K).place_pos.x, rec(K).place_pos.y)[static_cast<size_t>(c.io - 1)], K) << name;
        // A constant is compared as the whole entry, such as 16, while an element is compared by
        // node alone, because its entry also carries the output index and perhaps the inversion.
        return nl(K).at(c.io == 1 ? 5 : 1) == driver || line(nl(K).at(c.io == 1 ? 5 : 1)) == driver;
    };
    // constant 0 and an ordinary signal through a KPE; the inversion travels with the driver
    EXPECT_TRUE(expect_input_kpe("ENA[0]", 16));
    EXPECT_TRUE(expect_input_kpe("DIA[0]", g.node));
    EXPECT_TRUE(expect_input_kpe("ADDRA0[0]", glb.node));  // a global clock on no CLK pin
    {
        const auto& c = row("DIA[0]", 0);
        const int32_t K = line(input(E, "DIA[0]"));
        // The check above ignores the inversion, so it is looked at here: DIA[0] was driven by ~g
        // and the bit must have gone to the KPE's input.
        EXPECT_NE(static_cast<uint32_t>(nl(K).at(c.io == 1 ? 5 : 1)) & 0x80000000u, 0u);
    }
    // the output's sink hangs on the output interface KPE
    const auto& co = row("DOA[0]", 1);
    const int32_t K = line(nl(sink.node).at(5));
    // If the sink still read the RAM itself, no interface KPE would have been inserted and the
    // lines below would inspect the wrong element.
    ASSERT_NE(K, E);
    EXPECT_EQ(nl(sink.node).at(5) & 0x1FF, co.io);
    EXPECT_EQ(line(nl(K).at(static_cast<size_t>(17 + co.io))), E);
    EXPECT_EQ(rec(K).place_pos, (Tpos{a.x + co.KPE_pos.x, a.y + co.KPE_pos.y}));
}

TEST_F(RamPlaceTest, StopsOfTheSteps) {
    // One refused design per row. A row without a step expects the stop already in the set-up. In
    // the text, @ stands for the node of the first RAM and # for that of the second, since node
    // numbers are known only after the design is made.
    struct Case {
        const char* what;
        std::function<void(MappedDesign&)> design;
        std::function<void(RamPlaceTest&)> setup;  // after build
        std::function<void(RamPlaceTest&)> step;   // after init
        std::string text;
    };
    std::vector<int32_t> lines;
    // The counter gives each gate's pad its own name. Both variables are captured by reference,
    // because the table is made before any design and logic gets its value later, in the loop.
    int32_t ports = 0, logic = 0;
    auto gate = [&](MappedDesign& d) {
        return d.gate(2, {open_in, open_in, open_in, open_in, d.in("x" + std::to_string(++ports)), one, one, one});
    };
    const std::vector<Case> cases = {
        {"capacity",
         [&](MappedDesign& d) {
             // 33 blocks of which the first is a half: 1 + 32 * 2 = 65 halves, one more than the
             // 64 of the chip.
             for (int k = 0; k < 33; ++k) lines.push_back(ram(d, {}).node);
         },
         [&](RamPlaceTest& t) {
             for (size_t k = 0; k < lines.size(); ++k) t.params(lines[k], k == 0 ? 1 : 0);
         },
         nullptr, "FATAL ERROR: Number of 20 bit equivalent RAMs 65 bigger than Chip capability 64\n"},
        {"no admissible site",
         [&](MappedDesign& d) { lines.push_back(ram(d, {}).node); },
         [&](RamPlaceTest& t) { t.params(lines[0], 1); },
         [&](RamPlaceTest& t) {
             // With each site taken out of use the set-up still passes, and the search itself has
             // to find nothing.
             for (auto& s : t.sites()) s.use = false;
             bool f = false;
             t.p().place_RAM(f);
         },
         "\nFATAL ERROR: not enough RAMs to place RAMs\n"},
        {"location outside the table",
         [&](MappedDesign& d) { lines.push_back(ram(d, {}).node); },
         [&](RamPlaceTest& t) { t.params(lines[0], 1, {5, 1}, 0); }, nullptr,
         "FATAL ERROR: RAM @ location column 5 row 1 half 0 is not a RAM site of the chip\n"},
        {"location taken",
         [&](MappedDesign& d) {
             lines.push_back(ram(d, {}).node);
             lines.push_back(ram(d, {}).node);
         },
         [&](RamPlaceTest& t) {
             // The first RAM holds the upper half of the block. The second is a whole one at the
             // same location, so it needs both halves and is the one reported as finding the place
             // taken.
             t.params(lines[0], 1, {2, 3}, 1);
             t.params(lines[1], 0, {2, 3}, 0);
         },
         nullptr, "FATAL ERROR: RAM # location column 2 row 3 is already taken by RAM @\n"},
        {"more inputs than the list",
         [&](MappedDesign& d) { lines.push_back(ram(d, {}, 0, false, 3).node); },
         [&](RamPlaceTest& t) { t.params(lines[0], 1, {1, 2}, 0); },
         [&](RamPlaceTest& t) { t.p().place_ram_KPEs(); },
         "\nFATAL internal ERROR: RAM inpin pin 0 does not match inpin 427\n"},
        {"more outputs than the list",
         [&](MappedDesign& d) {
             // The output past the end of the list needs a reader, hence the gate on output 279.
             const Ref e = ram(d, {}, 279);
             lines.push_back(e.node);
             d.out("y", d.gate(2, {open_in, open_in, open_in, open_in, e.out(279), one, one, one}));
         },
         [&](RamPlaceTest& t) { t.params(lines[0], 1, {1, 2}, 0); },
         [&](RamPlaceTest& t) { t.p().place_ram_KPEs(); },
         "\nFATAL internal ERROR: RAM output pin 0 does not macth outpin 279\n"},
        {"cascade pin connected",
         [&](MappedDesign& d) { lines.push_back(ram(d, {{"FORW_CAS_WRAI", gate(d)}}).node); },
         [&](RamPlaceTest& t) { t.params(lines[0], 1, {1, 2}, 0); },
         [&](RamPlaceTest& t) { t.p().place_ram_KPEs(); },
         "FATAL ERROR: RAM @ pin FORW_CAS_WRAI is connected but has no connection to the fabric\n"},
        {"clock input from the fabric",
         [&](MappedDesign& d) { lines.push_back(ram(d, {{"CLOCK1", gate(d)}}).node); },
         [&](RamPlaceTest& t) { t.params(lines[0], 1, {1, 2}, 0); },
         [&](RamPlaceTest& t) { t.p().place_ram_KPEs(); },
         "FATAL ERROR: RAM @ pin CLOCK1 is connected but has no connection to the fabric\n"},
        {"interface site held by logic",
         [&](MappedDesign& d) { lines.push_back(ram(d, {{"DIA[0]", gate(d)}}).node); },
         [&](RamPlaceTest& t) { t.params(lines[0], 1, {1, 2}, 0); },
         [&](RamPlaceTest& t) {
             const auto& c = row("DIA[0]", 0);
             // Column 1 row 2 with the lower half is site 3. The entry that DIA[0]'s interface KPE
             // would take there is given to an ordinary gate, so the step meets an occupied place.
             const Tpos a = t.sites()[3].place_pos;
             t.model->KPEpos(a.x + c.KPE_pos.x, a.y + c.KPE_pos.y)[static_cast<size_t>(c.io - 1)] = logic;
             t.p().place_ram_KPEs();
         },
         "\nFATAL ERROR: RAM @ input congestion at "},
    };
    for (const Case& c : cases) {
        restart();
        // Cleared for each case, so that index 0 is the first RAM of this design and not a node of
        // the previous one.
        lines.clear();
        MappedDesign d;
        const Ref g0 = gate(d);  // every design has its pads
        d.out("io", g0);
        logic = g0.node;
        c.design(d);
        build(d);
        c.setup(*this);
        int code = 0;
        std::string out = init(&code);
        // The step runs only if the set-up came through with -1; a stop there keeps its own code
        // and text for the checks below.
        if (code == -1 && c.step) out += run([&] { c.step(*this); }, &code);
        std::string text = c.text;
        // The inserted number contains no @, so each round removes one mark and the search ends.
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
            text.replace(at, 1, std::to_string(lines[0]));
        for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#'))
            text.replace(at, 1, std::to_string(lines.size() > 1 ? lines[1] : 0));
        EXPECT_EQ(code, 3) << c.what << "\n" << out;
        EXPECT_TRUE(has(out, text)) << c.what << "\n" << text << "\n" << out;
    }
}

TEST_F(RamPlaceTest, WholePlacementSettlesAndConnectsTheBlock) {
    MappedDesign d;
    const Ref x = d.in("x"), ck = d.in("ck");
    const Ref g = d.gate(2, {open_in, open_in, open_in, open_in, x, one, one, one});
    const Ref e = ram(d, {{"CLKA[0]", ck}, {"ENA[0]", one}, {"DIA[0]", g}, {"ADDRA0[0]", ~g}, {"WEA[0]", zero}});
    d.out("y", d.gate(2, {open_in, open_in, open_in, open_in, e.out(out_index("DOA[0]")), one, one, one}));
    d.out("z", d.gate(3, {open_in, open_in, open_in, open_in, e.out(out_index("DOA[1]")), g, one, one}));
    build(d);
    params(e.node, 0);  // a whole block keeps its pins
    const std::string out = place_all();
    // The loop numbers its rounds. The expected text asks for a first and a third round and for
    // one whose difference is zero, which shows the netlength settling.
    EXPECT_TRUE(has(out, "\n    1  Netlength: ")) << out;
    EXPECT_TRUE(has(out, "   diff(%): 0.00000   0\n")) << out;
    EXPECT_TRUE(has(out, "\n    3  Netlength: ")) << out;
    EXPECT_TRUE(has(out, "Time (s):")) << out;
    EXPECT_EQ(rec(e.node).place_attrib & 3, 3);
    // the check over every line, the interface KPEs inserted after the design's own
    TestSupport::CdfFile cdf;
    std::string error;
    ASSERT_TRUE(TestSupport::read_cdf(stem() + "pre.cdf", cdf, error)) << error;
    TestSupport::PlacementFacts facts =
        TestSupport::placement_facts(net(), model->KPE_array, Newnet::component_end(), Fpga_generic::options._device_A);
    // The set of fixed elements is the one taken before the placement, replacing whatever the
    // finished netlist would give.
    facts.fixed = fixed_before;
    for (const auto& f : TestSupport::check_placement(cdf, facts)) ADD_FAILURE() << f;
    // every connected pin but the constant 1 through an interface KPE
    for (const char* name : {"CLKA[0]", "DIA[0]", "ADDRA0[0]", "WEA[0]"}) {
        const int32_t K = line(input(e.node, name));
        EXPECT_NE(K, g.node) << name;
        EXPECT_EQ(rec(K).place_attrib & 3, 3) << name;
    }
}

// Gates of six inputs fill a whole KPE each; packed around the block they meet
// the fixed interface KPEs of both layers. The whole placement runs through
// and the check is clean (the repair next to a fixed layer-2 element that
// once let such a gate collide with it is shown in the legaliser tests).
TEST_F(RamPlaceTest, DenseWholeKpeLogicAroundTheBlockLeavesTheInterfaceSites) {
    MappedDesign d;
    std::vector<Ref> x;
    for (int k = 0; k < 6; ++k) x.push_back(d.in("x" + std::to_string(k)));
    const Ref ck = d.in("ck");
    // Each gate reads two given signals and four of the six pads, the choice shifting with k; the
    // last two inputs are tied to one.
    auto six = [&](const Ref& a, const Ref& b, int k) {
        return d.gate(3, {a, b, x[static_cast<size_t>(k % 6)], x[static_cast<size_t>((k + 1) % 6)],
                          x[static_cast<size_t>((k + 2) % 6)], x[static_cast<size_t>((k + 3) % 6)], one, one});
    };
    std::map<std::string, Ref> pins{{"CLKA[0]", ck}, {"ENA[0]", one}};
    Ref prev = x[0], prev2 = x[1];
    // A chain in which each gate reads the two before it. All 40 drive a data input, the first 16
    // also an address bit with inversion and the first 4 a write enable, so the interface KPEs are
    // tied closely to the logic.
    for (int k = 0; k < 40; ++k) {
        const Ref g = six(prev, prev2, k);
        pins["DIA[" + std::to_string(k) + "]"] = g;
        if (k < 16) pins["ADDRA0[" + std::to_string(k) + "]"] = ~g;
        if (k < 4) pins["WEA[" + std::to_string(k) + "]"] = g;
        prev2 = prev;
        prev = g;
    }
    const Ref e = ram(d, pins);
    Ref h = prev, h2 = prev2;
    // 240 gates on 40 data outputs: k / 6 gives each output six readers. Every fortieth gate, from
    // k = 39 to k = 239, also drives an output pad, six in all.
    for (int k = 0; k < 240; ++k) {
        const Ref g = six(e.out(out_index("DOA[" + std::to_string(k / 6) + "]")), h, k + 2);
        if (k % 40 == 39) d.out("y" + std::to_string(k), g);
        h2 = h;
        h = g;
    }
    d.out("z", six(h, h2, 1));
    build(d);
    params(e.node, 0);
    int code = 0;
    const std::string out = place_all(&code);
    // On a stop just the last 3000 characters are shown, where the reason stands.
    ASSERT_EQ(code, -1) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);  // -1: no stop
    TestSupport::CdfFile cdf;
    std::string error;
    ASSERT_TRUE(TestSupport::read_cdf(stem() + "pre.cdf", cdf, error)) << error;
    TestSupport::PlacementFacts facts =
        TestSupport::placement_facts(net(), model->KPE_array, Newnet::component_end(), Fpga_generic::options._device_A);
    facts.fixed = fixed_before;
    for (const auto& f : TestSupport::check_placement(cdf, facts)) ADD_FAILURE() << f;
}

}  // namespace
