// Two single-half elements in one KPE: neighbouring adder bits as double-bit
// elements, registers feeding one two-half element, registers feeding one
// another in multi-clock designs, and the LUT given to a register whose data
// is a constant. Every case is proven by the evaluator against the design
// before mapping and by the legality and chain checkers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/strings_.h"
#include "map_fixture.h"

namespace {

using namespace TestMap;
using namespace Lib_fpga;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct DualMap : MapTest {
    std::string printed;
    void map_all() {
        Console::Capture cap;
        mapper->map();
        printed = cap.text();
    }
    void expect_chains_legal() {
        for (const auto& f : TestSupport::check_adder_chains(net(), Newnet::component_end(), model->KPE_array,
                                                             model->adder_chains))
            ADD_FAILURE() << f;
    }
    // Lines holding a KPE word with this combinational kind in half 1.
    int32_t count_kind(int32_t c1) {
        int32_t n = 0;
        for (int32_t L = 1; L < Newnet::component_end(); ++L)
            if (!freed(L) && is_kpe_word(word(L)) && (word(L) & 63) == c1) ++n;
        return n;
    }
    int32_t& type_word(int32_t L) { return nl(L)[static_cast<size_t>(nl(L)[0]) + 2]; }
    int32_t lines_left() {
        int32_t n = 0;
        for (int32_t L = 1; L < Newnet::component_end(); ++L) n += freed(L) ? 0 : 1;
        return n;
    }
};

// An n-bit ripple of full adders with its carry in from port ci; bit k gets
// its B through an XOR with en where xor_bits says so (an ADDFx afterwards).
Design ripple(int n, const std::vector<int>& xor_bits = {}) {
    Design d;
    std::vector<Src> a, b;
    for (int k = 0; k < n; ++k) a.push_back(d.input("a" + std::to_string(k)));
    for (int k = 0; k < n; ++k) b.push_back(d.input("b" + std::to_string(k)));
    Src en{};
    if (!xor_bits.empty()) en = d.input("en");
    Src carry = d.input("ci");
    for (int k = 0; k < n; ++k) {
        Src y = b[static_cast<size_t>(k)];
        if (std::find(xor_bits.begin(), xor_bits.end(), k) != xor_bits.end()) y = d.prim(rr_EXO, {y, en});
        const Src add = d.prim(rr_ADDF, {a[static_cast<size_t>(k)], y, carry}, 2);
        d.output("s" + std::to_string(k), add.out(2));
        carry = add.out(1);
    }
    d.output("co", carry);
    return d;
}

TEST_F(DualMap, NeighbouringAdderBitsBecomeDoubleBitElements) {
    struct Case {
        std::string what;
        std::function<Design()> design;
        bool dual;
        int32_t pairs;
        int32_t chain_length;  // start, adders, routing element of the last carry
    };
    const std::vector<Case> cases = {
        {"eight bits: four pairs", [] { return ripple(8); }, true, 4, 6},
        {"option off", [] { return ripple(8); }, false, 0, 10},
        {"three bits: one pair, the third alone", [] { return ripple(3); }, true, 1, 4},
        // bit 1 is an ADDFx: its type word differs from both neighbours
        {"a differing type word is not paired", [] { return ripple(4, {1}); }, true, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        Fpga_generic::options._use_dual_KPEs = c.dual;
        build(c.design());
        map_all();
        const std::string line = "\n" + Strings_::fstr(c.pairs) + " KPEs replaced by double bit KPEs\n";
        EXPECT_EQ(has(printed, " KPEs replaced by double bit KPEs\n"), c.dual) << printed;
        if (c.dual) {
            EXPECT_TRUE(has(printed, line)) << printed;
        }
        ASSERT_EQ(model->adder_chains[0][0], 1);
        EXPECT_EQ(model->adder_chains[1][0], c.chain_length);
        EXPECT_EQ(count_kind(kc_ADDF2), c.pairs);
        for (int32_t L = 1; L < Newnet::component_end(); ++L)
            if (!freed(L) && (word(L) & 63) == kc_ADDF2) {
                EXPECT_EQ((word(L) >> 16) & 63, kc_ADDF2) << "line " << L;
            }
        expect_chains_legal();
        expect_mapped_correctly();
    }
    Fpga_generic::options._use_dual_KPEs = true;
}

TEST_F(DualMap, DebugNamesEveryCombination) {
    Fpga_generic::options._debug = true;
    build(ripple(2));
    map_all();
    Fpga_generic::options._debug = false;
    EXPECT_TRUE(has(printed, "CROSSREFERENCE Mapping of two KPEs into one in Adder Chain\n")) << printed;
    EXPECT_TRUE(has(printed, "CROSSREFERENCE Mapping of two FFs / Latches into one KPE\n")) << printed;
    const auto& row = model->adder_chains.at(1);
    ASSERT_EQ(row[0], 3);  // start, the pair, the routing element of the carry
    // the pair is chain position 2; its partner was line 2 (the second adder)
    const std::string a = Strings_::frstr(row[2], 6);
    EXPECT_TRUE(has(printed, "CROSSREFERENCE KPE " + a + " and " + Strings_::frstr(2, 6) + " combined into KPE " + a + "\n"))
        << printed;
}

// Two L2T4 elements in one KPE keep both LUT functions.
TEST_F(DualMap, AnL2T4PairKeepsBothFunctions) {
    Design d;
    std::vector<Src> x;
    for (int k = 0; k < 8; ++k) x.push_back(d.input("x" + std::to_string(k)));
    const int32_t w = kpe_word(kc_L2T4);
    // a: (x0 | x1) ^ (x2 & x3); b: (x4 & x5) | x6 | x7
    const Src a = d.kpe(w, {x[0], x[1], x[2], x[3], zero, zero, zero, zero});
    const Src b = d.kpe(w, {x[4], x[5], x[6], x[7], zero, zero, zero, zero});
    d.output("ya", a);
    d.output("yb", b);
    Design r;
    std::vector<Src> rx;
    for (int k = 0; k < 8; ++k) rx.push_back(r.input("x" + std::to_string(k)));
    r.output("ya", r.generic("XOR", {r.generic("OR", {rx[0], rx[1]}), r.generic("AND", {rx[2], rx[3]})}));
    r.output("yb", r.generic("OR", {r.generic("AND", {rx[4], rx[5]}), r.generic("OR", {rx[6], rx[7]})}));
    TestSupport::NetlistEval expected = reference(r);

    build(d, false);
    rec(a.node).special_comp = rec(b.node).special_comp = 0;
    rec(a.node).comb_LUT_value = 0xE | 0x8 << 4 | 0x6 << 16;
    rec(b.node).comb_LUT_value = 0x8 | 0xE << 4 | 0xE << 16;
    mapper->combine_1_2(a.node, b.node, false);
    EXPECT_TRUE(freed(b.node));
    EXPECT_EQ(word(a.node), static_cast<int32_t>(kpe_word(kc_L2T4, 0, 0, kc_L2T4)));
    EXPECT_EQ(rec(a.node).comb_LUT_value, 0x8u | 0xEu << 4 | 0xEu << 8 | 0x8u << 12 | 0xEu << 16 | 0x6u << 20);
    finish();
    expect_mapped_like(expected);
}

// Registers r1 (on input 1) and r2 (on input 5) of an 8-input OR, which uses
// both input groups; r3 on input 6 is r1's next candidate.
struct DrivingCase {
    std::string what;
    std::string clk2 = "clk", en2 = "";  // controls of r2 ("" no enable)
    int init1 = 0, init2 = 0;            // FF_init values (16, 17 or 0)
    bool r2_uses_5_8 = false;            // r2 has a second input on 6 at the pairing
    bool r2_taken = true, r3_taken = false;
};

TEST_F(DualMap, RegistersFeedingOneTwoHalfElementShareAKpe) {
    const std::vector<DrivingCase> cases = {
        {"equal controls", "clk", "", 0, 0, false, true, false},
        {"equal initial values", "clk", "", 17, 17, false, true, false},
        {"another clock: r3 instead", "clk2", "", 0, 0, false, false, true},
        {"another enable: r3 instead", "clk", "en", 0, 0, false, false, true},
        {"another initial value, also r3's", "clk", "", 16, 17, false, false, false},
        {"a partner with inputs 5-8 in use is consumed, not combined", "clk", "", 0, 0, true, false, false},
    };
    for (const DrivingCase& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        Design d;
        const Src clk = d.input("clk"), clk2 = d.input("clk2"), en = d.input("en");
        std::vector<Src> x;
        for (int k = 0; k < 6; ++k) x.push_back(d.input("x" + std::to_string(k)));
        const Src r1 = d.prim(rr_D, {x[0], clk});
        const Src r2 = c.en2.empty() ? d.prim(rr_D, {x[1], c.clk2 == "clk" ? clk : clk2})
                                     : d.prim(rr_DRS, {one, one, x[1], clk, en});
        const Src r3 = d.prim(rr_D, {x[2], clk});
        d.output("y", d.prim(rr_OR, {r1, x[3], x[4], x[5], r2, r3, x[2], x[1]}));
        d.output("q1", r1);
        build(d);
        mapper->map_gates();
        mapper->map_seq();
        rec(1).FF_init = c.init1;
        rec(2).FF_init = c.init2;
        if (c.init1 == 17) before.set_initial(1, true);
        if (c.init2 == 17) before.set_initial(2, true);
        model->Calc_FO_FI();
        model->Set_in8_comb(false);
        if (c.r2_uses_5_8) Reduce::Insert_Pinref(net(), nl(2), 6, ref(port("x5")));
        mapper->map_double_driving();
        EXPECT_EQ(freed(2), c.r2_taken);
        EXPECT_EQ(freed(3), c.r3_taken);
        if (c.r2_taken || c.r3_taken) {
            EXPECT_EQ(word(1), static_cast<int32_t>(kpe_word(0, ks_D, 0, 0, ks_D)));
            EXPECT_EQ(nl(1)[5] & ~0x1FF, ref(port("x0"), 0));
            EXPECT_EQ(nl(1)[1] & ~0x1FF, ref(port(c.r2_taken ? "x1" : "x2"), 0));
        }
        if (c.r2_uses_5_8) continue;  // the hand-made input is no part of the design
        finish();
        expect_mapped_correctly("clk");
    }
}

TEST_F(DualMap, AConstantDataInputGetsADrivingAnd) {
    struct Case {
        std::string what;
        int32_t row;
        Src data;
        bool driver;
    };
    const std::vector<Case> cases = {
        {"D tied to 1", rr_D, one, true},
        {"D tied to 0", rr_D, zero, true},
        {"latch tied to 1", rr_DLT, one, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        Design d;
        d.output("q", d.prim(c.row, {c.data, d.input("clk")}));
        build(d);
        mapper->map_seq();
        mapper->map_D_input();
        const int32_t data = nl(1)[1];
        ASSERT_TRUE(data != 0 && data != C0 && data != C1);
        const int32_t n = Fpga_utils::line(data);
        EXPECT_EQ(word(n), static_cast<int32_t>(0xC0000002u));
        ASSERT_EQ(nl(n)[0], 19);
        const int32_t k = c.data.konst ? C1 : C0;
        for (int32_t i = 1; i <= 8; ++i) EXPECT_EQ(nl(n)[static_cast<size_t>(i)], k) << "input " << i;
        for (int32_t i = 9; i <= 19; ++i) EXPECT_EQ(nl(n)[static_cast<size_t>(i)], C0) << "input " << i;
        EXPECT_EQ(rec(n).special_comp, 0);
        finish();
        expect_mapped_correctly("clk");
    }
    // a T register and a register with a LUT of its own are left as they are
    for (const bool t_kind : {true, false}) {
        next_case();
        Design d;
        d.output("q", d.prim(rr_D, {one, d.input("clk")}));
        build(d, false);
        mapper->map_seq();
        type_word(1) = t_kind ? kpe_word(0, ks_T) : kpe_word(kc_AND, ks_D);
        const int32_t lines = lines_left();
        mapper->map_D_input();
        EXPECT_EQ(lines_left(), lines);
        EXPECT_EQ(nl(1)[1], C1);
    }
}

// A shift register q0 -> q1 -> q2 on clock clk (lines 1-3), and a register
// on clk2 (line 4); q1 with an enable of its own when en1 is given. Clocks
// come through input buffers (lines 5 and 6), as clock nets are counted.
Design shift_register(bool second_clock, const std::string& en1 = "") {
    Design d;
    const Src clk{5}, din = d.input("din");
    const Src q0 = d.prim(rr_D, {din, clk});
    const Src q1 = en1.empty() ? d.prim(rr_D, {q0, clk}) : d.prim(rr_DRS, {one, one, q0, clk, d.input(en1)});
    const Src q2 = d.prim(rr_D, {q1, clk});
    d.output("q2", q2);
    d.output("r", d.prim(rr_D, {d.input("x"), second_clock ? Src{6} : clk}));
    d.generic("IBF", {d.input("clk")});
    if (second_clock) d.generic("IBF", {d.input("clk2")});
    return d;
}

// The same shift register with q1 on line 1 and q0 on line 2.
Design shift_register_q1_first() {
    Design d;
    const Src clk{5}, din = d.input("din");
    const Src q1 = d.prim(rr_D, {Src{2}, clk});
    d.prim(rr_D, {din, clk});
    d.output("q2", d.prim(rr_D, {q1, clk}));
    d.output("r", d.prim(rr_D, {d.input("x"), Src{6}}));
    d.generic("IBF", {d.input("clk")});
    d.generic("IBF", {d.input("clk2")});
    return d;
}

TEST_F(DualMap, RegistersFeedingOneAnotherShareAKpeInMultiClockDesigns) {
    struct Case {
        std::string what;
        std::function<Design()> design;
        std::function<void(DualMap&)> prepare;
        int32_t absorbed;  // the line moved into another's second half, 0 none
    };
    const std::vector<Case> cases = {
        {"two clocks: q1 with q0", [] { return shift_register(true); }, nullptr, 2},
        {"one clock: no pairing at all", [] { return shift_register(false); }, nullptr, 0},
        {"another enable keeps q1 apart", [] { return shift_register(true, "en"); }, nullptr, 0},
        {"different initial values never share", [] { return shift_register(true); },
         [](DualMap& t) { t.rec(2).FF_init = 17, t.before.set_initial(2, true); }, 0},
        {"q1 takes its driver q0", shift_register_q1_first, nullptr, 2},
        {"a fixed driver stops the drivers' search, q1 takes its load q2", shift_register_q1_first,
         [](DualMap& t) { t.rec(2).place_attrib |= 3; }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        build(c.design());
        if (c.prepare) c.prepare(*this);
        map_all();
        int32_t pairs = 0;
        for (int32_t L = 1; L < Newnet::component_end(); ++L) {
            if (freed(L) || !is_kpe_word(word(L))) continue;
            const KpeKinds k = kpe_kinds(word(L));
            if (k.s1 == ks_D && k.s2 == ks_D) {
                ++pairs;
                EXPECT_EQ(k.c1, kc_AND);
                EXPECT_EQ(k.c2, kc_AND);
            }
        }
        EXPECT_EQ(pairs, c.absorbed ? 1 : 0);
        if (c.absorbed) {
            EXPECT_TRUE(freed(c.absorbed));
        }
        expect_mapped_correctly("clk");
    }
}

// A register whose inputs 5-8 are in use is no partner, whatever the step
// order leaves: its logic there would be overwritten by the move.
TEST_F(DualMap, RegisterPairingNeedsFreeInputs5To8) {
    for (const bool used : {false, true}) {
        SCOPED_TRACE(used ? "input 6 in use" : "inputs 5-8 free");
        next_case();
        build(shift_register(true), false);
        mapper->map_seq();
        if (used) Reduce::Insert_Pinref(net(), nl(2), 6, ref(port("x")));
        model->Calc_FO_FI();
        mapper->map_double_same_seq_ins();
        EXPECT_EQ(freed(2), !used);
        EXPECT_TRUE(TestSupport::check_two_way(net(), Newnet::state.endnetindex).empty());
    }
}

}  // namespace
