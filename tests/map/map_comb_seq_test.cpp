// Registers merged into the KPE half of the LUT that drives them, and the
// carry outputs of the elements that feed a chain.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/strings_.h"
#include "map_fixture.h"
#include "netlist/_lib_fpga.h"

namespace {

using namespace TestMap;
using namespace Lib_fpga;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Three depths of testing share this fixture: map_all() runs the whole mapper, merge() just the
// register pass, and the carry tests call map_seq_cout() themselves. The first two leave their
// console text in printed.
struct CombSeq : MapTest {
    std::string printed;
    void map_all() {
        Console::Capture cap;
        mapper->map();
        printed = cap.text();
    }
    void merge() {
        Console::Capture cap;
        mapper->map_comb_seq();
        printed = cap.text();
    }
    int32_t sinks(int32_t L, int32_t o) {
        int32_t count = 0;
        // The search reports the number of sinks through its last argument, which is why count
        // starts at 0 and is returned afterwards.
        Newnet::Search_end_output(nl(L), o, count);
        return count;
    }
    static std::string report(int32_t reg, int32_t s, int32_t driver, int32_t c) {
        // Rebuilds one line of the merge table with its column widths. The driver's number appears
        // twice because the merged element keeps the line of the LUT, while the register's line is
        // freed.
        return Strings_::rstr(n_KPE_s_arr[static_cast<size_t>(s)].name, 15) + Strings_::frstr(reg, 15) +
               Strings_::rstr(n_KPE_c_arr[static_cast<size_t>(c)].name, 15) + Strings_::frstr(driver, 15) + "  --> " +
               Strings_::frstr(driver, 10) + "\n";
    }
};

// An AND gate whose output feeds a D register and `others` ports.
Design and_then_register(int others, bool inverted = false) {
    Design d;
    const Src a = d.input("a"), b = d.input("b"), clk = d.input("clk");
    const Src g = d.prim(rr_AN, {a, b});
    d.output("q", d.prim(rr_D, {inverted ? ~g : g, clk}));
    // With others = 0 the register is the gate's single sink; any port added here keeps the plain
    // gate output in use beside it.
    for (int k = 0; k < others; ++k) d.output("y" + std::to_string(k), g);
    return d;
}

TEST_F(CombSeq, ARegisterJoinsTheHalfOfItsLut) {
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        next_case();
        Fpga_generic::options._verbose = verbose;
        build(and_then_register(0));
        map_all();
        EXPECT_TRUE(freed(2));
        EXPECT_EQ((word(1) >> 6) & 63, ks_D);
        EXPECT_EQ(word(1) & 63, kc_AND);
        EXPECT_EQ(nl(1)[9] & ~0x1FF, ref(port("clk"), 0));
        // The table line must be there in verbose mode and absent otherwise, while the total below
        // is printed in both.
        EXPECT_EQ(has(printed, report(2, ks_D, 1, kc_AND)), verbose) << printed;
        EXPECT_TRUE(has(printed, "\nNumber of Combined KPEs:     1\n")) << printed;
        expect_mapped_correctly("clk");
    }
    // The options are shared by the tests of this program, so the value is put back for those that
    // follow.
    Fpga_generic::options._verbose = false;
}

TEST_F(CombSeq, ARegisterBehindALutWithOtherSinksIsItsSecondOutput) {
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted data" : "plain data");
        next_case();
        build(and_then_register(2, inverted));
        map_all();
        EXPECT_TRUE(freed(2));
        const auto w = static_cast<uint32_t>(word(1));
        EXPECT_NE(w & type_in8, 0u);
        // The gate output still has two ports to feed, so the register goes into the second half,
        // whose register kind sits in bits 22 to 27. Output 1 keeps the two ports and output 2
        // takes over the register's one sink.
        EXPECT_EQ((w >> 22) & 63, static_cast<uint32_t>(ks_D));
        EXPECT_EQ(sinks(1, 1), 2);
        EXPECT_EQ(sinks(1, 2), 1);
        // An inversion in front of the register cannot stay on a connection that no longer exists,
        // so it moves into the LUT output, bit 0 standing for output 1. The final comparison
        // proves that the ports still see the right value.
        EXPECT_EQ(rec(1).inv_LUT_out, inverted ? 1 : 0);
        expect_mapped_correctly("clk");
    }
}

TEST_F(CombSeq, RefusedRegistersStayAsTheyAre) {
    struct Case {
        std::string what;
        std::function<Design()> design;
        std::function<void(CombSeq&)> before;  // after building
    };
    // Each row breaks one condition for a merge: the data must come from a LUT, and that LUT must
    // have no carry out and not be marked as kept; both elements must not be fixed, and the
    // register must not belong to a chain. The changes are made after building because they touch
    // the records of the finished netlist.
    const std::vector<Case> cases = {
        {"fed by a port", [] {
             Design d;
             d.output("q", d.prim(rr_D, {d.input("a"), d.input("clk")}));
             return d;
         }, nullptr},
        {"driver with a carry out", [] { return and_then_register(0); },
         [](CombSeq& t) { t.rec(1).cout = 1; }},
        {"kept driver", [] { return and_then_register(0); },
         [](CombSeq& t) { t.rec(1).place_attrib |= 0x80000; }},
        {"fixed register behind a fixed driver", [] { return and_then_register(0, true); },
         [](CombSeq& t) { t.rec(1).place_attrib |= 3, t.rec(2).place_attrib |= 3; }},
        {"register in a chain", [] { return and_then_register(0); },
         [](CombSeq& t) { t.mapper->add_adder_chains(2, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        build(c.design());
        if (c.before) c.before(*this);
        map_all();
        EXPECT_TRUE(has(printed, "\nNumber of Combined KPEs:     0\n")) << printed;
        int32_t registers = 0;
        // Counts live elements with a D register and an empty combinational half. Exactly one must
        // be left, so the register has neither been merged nor lost.
        for (int32_t L = 1; L < Newnet::component_end(); ++L)
            if (!freed(L) && ((word(L) >> 6) & 63) == ks_D && (word(L) & 63) == 0) ++registers;
        EXPECT_EQ(registers, 1);
        if (c.what == "fixed register behind a fixed driver") {
            // The register reads its data inverted here. A refused merge must not have moved that
            // inversion into the driver already, or the gate's output would change its meaning.
            EXPECT_EQ(rec(1).inv_LUT_out, 0);
        }
    }
}

TEST_F(CombSeq, TheAdderOptionCoversEveryAdderKind) {
    // registered sums of a ripple whose second operand comes through XORs (ADDFx)
    for (const bool combine : {true, false}) {
        SCOPED_TRACE(combine ? "AD_FF on" : "AD_FF off");
        next_case();
        Fpga_generic::options._combine_ADDF = combine;
        Design d;
        const Src a = d.input("a"), b = d.input("b"), e = d.input("e"), clk = d.input("clk");
        const Src x = d.prim(rr_ADDF, {a, b, zero}, 2);
        const Src y = d.prim(rr_ADDF, {a, d.prim(rr_EXO, {b, e}), x}, 2);
        d.output("q0", d.prim(rr_D, {x.out(2), clk}));
        d.output("q1", d.prim(rr_D, {y.out(2), clk}));
        d.output("g", d.prim(rr_D, {d.prim(rr_AN, {a, e}), clk}));
        build(d);
        map_all();
        EXPECT_TRUE(has(printed, combine ? "Combined KPEs:     3\n" : "Combined KPEs:     1\n")) << printed;
        EXPECT_EQ(word(3) & 63, kc_ADDFx);
        EXPECT_EQ(((word(3) >> 6) & 63) == ks_D, combine);
        expect_mapped_correctly("clk");
    }
    Fpga_generic::options._combine_ADDF = true;
}

// A dual KPE: AND in half 1 (output 1, on inputs 5-8 as the group swap
// leaves it), OR in half 2 (output 2, on inputs 1-4).

TEST_F(CombSeq, DualElementsTakeRegistersOnTheirSecondHalf) {
    struct Case {
        std::string what;
        bool second_sink;   // output 2 feeds a port as well
        bool other_clock;   // the half-2 register has a clock of its own
        bool inverted;      // the half-2 register reads output 2 inverted
        bool other_init;    // the half-1 register starts at 1
        int32_t merged;
    };
    // The last number says how many of the two registers find a place. A further sink on output 2,
    // a second clock or a different start value each cost one of them, while an inverted output 2
    // costs none because the LUT can absorb the inversion.
    const std::vector<Case> cases = {
        {"both registers", false, false, false, false, 2},
        {"output 2 with a second sink", true, false, false, false, 1},
        {"two clocks", false, true, false, false, 1},
        {"inverted output 2", false, false, true, false, 2},
        {"another start value", false, false, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        Design d;
        const Src a = d.input("a"), b = d.input("b"), e = d.input("e"), f = d.input("f");
        const Src clk = d.input("clk"), clk2 = c.other_clock ? d.input("clk2") : clk;
        // Unused inputs are tied to the value that does not disturb the function: zeros beside e
        // and f for the OR, ones beside a and b for the AND.
        const Src dual = d.kpe(kpe_word(kc_AND, 0, 0, kc_OR), {e, f, zero, zero, a, b, one, one}, 2);
        const std::vector<Src> none(7, open_input);
        // Builds an element that is just a register: data on input 1, inputs 2 to 8 open, the
        // clock on input 9 and ones on 10 and 11.
        auto reg = [&](Src data, Src ck) {
            std::vector<Src> in{data};
            in.insert(in.end(), none.begin(), none.end());
            in.insert(in.end(), {ck, one, one});
            return d.kpe(kpe_word(0, ks_D), in);
        };
        d.output("q1", reg(dual, clk));
        d.output("q2", reg(c.inverted ? ~dual.out(2) : dual.out(2), clk2));
        if (c.second_sink) d.output("o2", dual.out(2));
        // the same function from primitive cells
        Design r;
        const Src ra = r.input("a"), rb = r.input("b"), re = r.input("e"), rf = r.input("f");
        const Src rclk = r.input("clk"), rclk2 = c.other_clock ? r.input("clk2") : rclk;
        const Src o = r.prim(rr_OR, {re, rf});
        r.output("q1", r.prim(rr_D, {r.prim(rr_AN, {ra, rb}), rclk}));
        r.output("q2", r.prim(rr_D, {c.inverted ? ~o : o, rclk2}));
        if (c.second_sink) r.output("o2", o);
        auto expected = reference(r);
        build(d, false);
        if (c.other_init) rec(2).FF_init = 17;
        merge();
        EXPECT_TRUE(has(printed, "Combined KPEs:     " + std::to_string(c.merged) + "\n")) << printed;
        // Bit 1 of the mask belongs to output 2, so an inversion there gives 2, where one on
        // output 1 gave 1 in the test above.
        EXPECT_EQ(rec(1).inv_LUT_out, c.inverted ? 2 : 0);
        if (c.other_init) expected.set_initial(3, true);
        finish();
        expect_mapped_like(expected, "clk", 100);
    }
}

TEST_F(CombSeq, ARegisterWithACombinationalSecondHalfIsNotMerged) {
    Design d;
    const Src a = d.input("a"), b = d.input("b"), e = d.input("e"), clk = d.input("clk");
    const Src g = d.kpe(kpe_word(kc_AND), {a, b, one, one, one, one, one, one});
    // The register's element also computes an OR from input 5 for its second output. Moving the
    // register into the driver would leave that function without its element, so the pass has to
    // keep both lines.
    std::vector<Src> in{g, open_input, open_input, open_input, e, zero, zero, zero, clk, one, one};
    const Src reg = d.kpe(kpe_word(0, ks_D, 0, kc_OR), in, 2);
    d.output("q", reg);
    d.output("o", reg.out(2));
    build(d, false);
    merge();
    EXPECT_FALSE(freed(2));
    EXPECT_TRUE(has(printed, "Combined KPEs:     0\n")) << printed;
}

TEST_F(CombSeq, ADriverWithControlInputsStopsTheRun) {
    Design d;
    const Src a = d.input("a"), b = d.input("b"), c = d.input("c"), clk = d.input("clk");
    // Inputs 9 to 11 are connected although the word names no register. The merge needs these
    // places for the register's clock and controls, so this is a fatal stop with code 2 and not a
    // quiet refusal like those above.
    const Src g = d.kpe(kpe_word(kc_AND), {a, b, one, one, one, one, one, one, c, zero, zero});
    std::vector<Src> in{g, open_input, open_input, open_input, open_input, open_input, open_input, open_input,
                        clk, one, one};
    d.output("q", d.kpe(kpe_word(0, ks_D), in));
    build(d, false);
    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { mapper->map_comb_seq(); }), 2);
    EXPECT_TRUE(has(cap.text(), "FATAL ERROR: Combinatorial Part of KPE 1 to merge has sequential inputs!\n"))
        << cap.text();
}

// ---- carry outputs ----

struct Cout : CombSeq {
    // Element 1 (a dual KPE) feeds input 13 of element 2 (an adder line)
    // from output `from`, which also feeds `others` ports.
    void carry_design(int32_t from, int others, bool inverted) {
        Design d;
        const Src a = d.input("a"), b = d.input("b"), e = d.input("e"), f = d.input("f");
        const Src dual = d.kpe(kpe_word(kc_AND, 0, 0, kc_OR), {e, f, zero, zero, a, b, one, one}, 2);
        const Src carry = inverted ? ~dual.out(from) : dual.out(from);
        std::vector<Src> in{a, one, e, one};
        // Four inputs are already in the list, so the loop index is the input number itself: it
        // fills 5 to 19 with zeros except 13, where the carry enters.
        for (int k = 5; k <= 19; ++k) in.push_back(k == 13 ? carry : zero);
        const Src add = d.kpe(kpe_word(kc_ADDF), in, 4);
        d.output("s", add);
        for (int k = 0; k < others; ++k) d.output("o" + std::to_string(k), dual.out(from));
        build(d, false);
        // The mapper learns from this field which output carries the carry. It has to be set after
        // build(), which creates the record.
        rec(1).cout = from;
    }
};

// Option add_vert changes nothing: the chain stands in a column, so its
// carry takes the vertical line.
TEST_F(Cout, TheCarryLeavesThroughOutput4) {
    struct Case {
        int32_t cout;
        bool add_vert;
        std::vector<int> bits;
    };
    // For output 1 the expected route is bit 43 plus bit 49, for output 2 bit 49 alone. The rows
    // with add_vert switch options._horizontal and expect the same result.
    const std::vector<Case> cases = {
        {1, false, {43, 49}}, {2, false, {49}}, {1, true, {43, 49}}, {2, true, {49}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cout " + std::to_string(c.cout) + (c.add_vert ? " add_vert" : ""));
        next_case();
        Fpga_generic::options._horizontal = c.add_vert;
        carry_design(c.cout, 2, false);
        mapper->map_seq_cout();
        EXPECT_EQ(Newnet::Cnt_out(&nl(1)), 4);
        EXPECT_EQ(nl(2)[13], ref(1, 4));
        // Only the chain connection moves to output 4; the two ports stay on the output they had.
        // The route is compared as a whole, so an extra bit would fail, and it is built in 64 bits
        // because 43 and 49 do not fit into 32.
        EXPECT_EQ(sinks(1, c.cout), 2);
        uint64_t want = 0;
        for (int b : c.bits) want |= uint64_t{1} << b;
        EXPECT_EQ(rec(1).route, want);
    }
    Fpga_generic::options._horizontal = false;
}

TEST_F(Cout, AnInvertedCarryInvertsOnlyTheDrivingHalf) {
    for (const int32_t from : {1, 2}) {
        SCOPED_TRACE("output " + std::to_string(from));
        next_case();
        carry_design(from, 1, true);
        // The other half's bit is set beforehand: from output 1 the mask goes from 2 to 3, from
        // output 2 it goes from 1 to 3. Code that overwrites the mask instead of flipping its one
        // bit would fail.
        rec(1).inv_LUT_out = from == 1 ? 2 : 1;  // the other half's bit stays
        // Read before the pass, since the port's reference is changed by it. Inverting the half
        // also turns the value at the port, and flipping the top bit of the reference turns it
        // back.
        const int32_t other = Newnet::netline_of(net(), port("o0"))[1];
        mapper->map_seq_cout();
        EXPECT_EQ(nl(2)[13], ref(1, 4));
        EXPECT_EQ(rec(1).inv_LUT_out, 3);
        // the port keeps its value: its reference is inverted now
        EXPECT_EQ(static_cast<uint32_t>(Newnet::netline_of(net(), port("o0"))[1]), static_cast<uint32_t>(other) ^ 0x80000000u);
    }
}

TEST_F(Cout, ElementsWithoutACarrySinkOnlyGainEmptyOutputs) {
    for (const int32_t cout : {0, 1}) {
        SCOPED_TRACE("cout " + std::to_string(cout));
        next_case();
        Design d;
        const Src a = d.input("a"), b = d.input("b");
        d.output("y", d.kpe(kpe_word(kc_AND), {a, b, one, one, one, one, one, one}));
        build(d, false);
        rec(1).cout = cout;
        mapper->map_seq_cout();
        // With cout 0 the element keeps its one output. With cout 1 it is widened to four, but no
        // input takes the carry, so nothing is rewired and route stays 0.
        EXPECT_EQ(Newnet::Cnt_out(&nl(1)), cout == 0 ? 1 : 4);
        EXPECT_EQ(rec(1).route, 0u);
    }
}

}  // namespace
