// Gates, multiplexers and L2T cells into KPE lines, the folding of
// comparators and the LUT-tree values of L2T elements; every result is
// evaluated against the design before mapping (or a reference design).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_fixture.h"

namespace {

using namespace TestMap;
using namespace Lib_fpga;

// Cases here build a small design, map it and then check two things: the exact line the mapper
// left, and the function after finish(). The helper runs the gate pass before the L2T pass; tests
// of one step or of its messages call the mapper directly.
struct GateMap : MapTest {
    void map_gates() {
        // The capture lives as long as this call and its text is dropped. A test that checks
        // messages has to call the mapper with a capture of its own.
        Console::Capture cap;
        mapper->map_gates();
        mapper->map_L2Tx();
    }
    int32_t c1(int32_t L) { return kpe_kinds(word(L)).c1; }
};

TEST_F(GateMap, GatesBecomeEightInputLinesTiedToTheirKind) {
    struct Case {
        int32_t row;
        int32_t inputs;
        int32_t tie;
    };
    // The tie is the value that leaves the function unchanged: 1 for an AND, 0 for an OR or XOR.
    // The row with 8 inputs is the limit case, where nothing is left to tie.
    const Case cases[] = {{rr_AN, 2, C1}, {rr_OR, 3, C0}, {rr_EXO, 2, C0}, {rr_AN, 8, C1}, {rr_EXO, 7, C0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", " + std::to_string(c.inputs) + " inputs");
        next_case();
        Design d;
        std::vector<Src> in;
        for (int32_t k = 0; k < c.inputs; ++k) {
            const Src x = d.input("i" + std::to_string(k));
            // Input 1 is inverted so that the comparison below also covers a reference that
            // carries an inversion.
            in.push_back(k == 1 ? ~x : x);
        }
        d.output("y", d.prim(c.row, in));
        build(d);
        const std::vector<int32_t> before = inputs(1);
        map_gates();
        std::vector<int32_t> want = before;
        // resize only appends, so the original references must stay in front and in order. A
        // 3-input OR gets five C0 behind them, an 8-input AND gets nothing.
        want.resize(8, c.tie);
        EXPECT_EQ(inputs(1), want);
        EXPECT_EQ(word(1), gate_word(c.row));
        EXPECT_EQ(nl(1)[9], 512) << "own reference of output 1 with pin 0";
        EXPECT_EQ(rec(1).special_comp, 0);
        finish();
        expect_mapped_correctly();
    }
}

TEST_F(GateMap, AGateOfMoreThanEightInputsStopsTheRun) {
    Design d;
    std::vector<Src> in;
    // Nine inputs are one more than a KPE line has, the smallest gate that must be refused.
    for (int k = 0; k < 9; ++k) in.push_back(d.input("i" + std::to_string(k)));
    d.output("y", d.prim(rr_OR, in));
    build(d);
    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { mapper->map_gates(); }), 2);
    // The whole text is compared, so an extra message before the stop would fail the test as well.
    EXPECT_EQ(cap.text(), "FATAL ERROR: Component 1 has more than 8 inputs\nprogram finished with exit code: 2\n");
}

TEST_F(GateMap, RowLimitPassesL2TCellsOnly) {
    Design d;
    const Src a = d.input("a"), b = d.input("b"), c = d.input("c");
    d.output("y", d.prim(rr_L2T4, {a, b, c, a}));
    d.output("z", d.prim(rr_DS, {a, b, c}));
    d.output("w", d.prim(rr_L2T5, {a, b, c, a, b}));
    // The tests that pass false here do without expect_mapped_correctly; they check the line
    // itself or compare with a separate reference design.
    build(d, false);
    int32_t kind = 0, row = 0;
    mapper->map_single_gate(1, 3, kind, row);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(row, rr_L2T4);
    EXPECT_EQ(word(1), gate_word(rr_L2T4));
    mapper->map_single_gate(2, 3, kind, row);
    EXPECT_EQ(row, rr_DS);
    EXPECT_EQ(word(2), primitive_word(rr_DS)) << "a multiplexer is above the limit";
    mapper->map_single_gate(3, 3, kind, row);
    EXPECT_EQ(word(3), gate_word(rr_L2T5));
    EXPECT_EQ(inputs(3), (std::vector<int32_t>{ref(4), ref(5), ref(6), ref(4), ref(5), C0, C0, C0}));
    mapper->map_single_gate(1, 6, kind, row);
    EXPECT_EQ(kind, 2) << "already mapped";
}

TEST_F(GateMap, MultiplexersAreReorderedAndSimplified) {
    struct Case {
        std::string what;
        std::function<Src(Design&, Src, Src, Src, Src, Src, Src)> make;  // inputs a, b, c, d, s, t
        int32_t kind;  // the kind of line 1 afterwards, 0 when it is gone
    };
    // A 2:1 cell takes the select, the data for 1, then the data for 0: with {s, b, 0} it gives s
    // AND b, with {s, ~a, a} it gives s XOR a. A 4:1 cell takes two selects, then D0 to D3. Data
    // a, 0, 0, a means "a if the selects are equal"; data 0, a, 1, ~a is one select XORed with the
    // AND of the other select and a.
    const std::vector<Case> cases = {
        {"2:1", [](Design& g, Src a, Src b, Src, Src, Src s, Src) { return g.prim(rr_DS, {s, b, a}); }, kc_MX2a},
        {"2:1 with select 1",
         [](Design& g, Src a, Src b, Src, Src, Src, Src) { return g.prim(rr_DS, {one, b, a}); }, 0},
        {"2:1 with A = 0", [](Design& g, Src, Src b, Src, Src, Src s, Src) { return g.prim(rr_DS, {s, b, zero}); },
         kc_AND},
        {"2:1 of complements", [](Design& g, Src a, Src, Src, Src, Src s, Src) { return g.prim(rr_DS, {s, ~a, a}); },
         kc_XOR},
        {"4:1", [](Design& g, Src a, Src b, Src c, Src d, Src s, Src t) { return g.prim(rr_DS4, {s, t, a, b, c, d}); },
         kc_MX4a},
        {"4:1 with a constant select",
         [](Design& g, Src a, Src b, Src c, Src d, Src s, Src) { return g.prim(rr_DS4, {zero, s, a, b, c, d}); },
         kc_MX2a},
        {"4:1 as comparator",
         [](Design& g, Src a, Src, Src, Src, Src s, Src t) { return g.prim(rr_DS4, {s, t, a, zero, zero, a}); },
         kc_ICOMP},
        {"4:1 as ANDXOR",
         [](Design& g, Src a, Src, Src, Src, Src s, Src t) { return g.prim(rr_DS4, {s, t, zero, a, one, ~a}); },
         kc_ANDXOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        Design d;
        const Src a = d.input("a"), b = d.input("b"), cc = d.input("c"), dd = d.input("d"), s = d.input("s"),
                  t = d.input("t");
        d.output("y", c.make(d, a, b, cc, dd, s, t));
        build(d);
        map_gates();
        // With its select at constant 1 the multiplexer is just b, so the line must disappear. The
        // function check below then proves that the output was moved to b.
        if (c.kind == 0) {
            EXPECT_TRUE(freed(1));
        } else {
            EXPECT_EQ(c1(1), c.kind);
        }
        finish();
        expect_mapped_correctly();
    }
}

TEST_F(GateMap, TwoToOneMultiplexerInputOrder) {
    Design d;
    const Src a = d.input("a"), b = d.input("b"), s = d.input("s");
    d.output("y", d.prim(rr_DS, {s, b, a}));
    build(d);
    map_gates();
    EXPECT_EQ(inputs(1), (std::vector<int32_t>{ref(2), ref(3), C0, C0, ref(4), C1, C0, C0}));
}

// Comparators made from 4:1 multiplexers: x == y and data (D0 = D3, D1 = D2 = 0).
Src comparator(Design& d, Src s0, Src s1, Src data) { return d.prim(rr_DS4, {s0, s1, data, zero, zero, data}); }

// A comparator ANDs up to four pair comparisons on eight inputs. Folding replaces the pair that
// refers to the inner comparator by the inner one's own pairs. The pair counts of both lines are
// added, the joining pair included: 2 + 2 = 4 is accepted, 2 + 3 = 5 is not.
TEST_F(GateMap, ComparatorsFoldIntoTheComparatorTheyFeed) {
    struct Case {
        std::string what;
        int32_t inner;  // pairs of the inner comparator: 2, or 3 (itself folded from two)
        bool second_load;
        bool merged;
    };
    const Case cases[] = {
        {"pairs 2 + 2", 2, false, true},
        {"pairs 2 + 3 would need five", 3, false, false},
        {"the inner one has a second load", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        Design d;
        Src inner = comparator(d, d.input("p"), d.input("q"), d.input("x"));
        // The first comparator folds into this one, which then holds p == q, x and r == u: three
        // pairs.
        if (c.inner == 3) inner = comparator(d, d.input("r"), d.input("u"), inner);
        const Src outer = comparator(d, d.input("s"), d.input("t"), inner);
        d.output("y", outer);
        // Port z still needs the inner result, so its line cannot be removed.
        if (c.second_load) d.output("z", inner);
        build(d);
        Newnet::state.quiet = false;
        // The mapper is called directly, not through the fixture's helper, because the deletion
        // message is part of the check. It must appear exactly when the inner line is freed.
        Console::Capture cap;
        mapper->map_gates();
        const int32_t inner_line = inner.node, outer_line = outer.node;
        EXPECT_EQ(freed(inner_line), c.merged);
        EXPECT_EQ(cap.text().find("ICOMP " + std::to_string(inner_line) + " deleted\n") != std::string::npos, c.merged)
            << cap.text();
        EXPECT_EQ(c1(outer_line), kc_ICOMP);
        finish();
        expect_mapped_correctly();
    }
}

TEST_F(GateMap, AComparatorBehindAConstantZeroPartnerStays) {
    Design d;
    // the outer multiplexer has D1 = D2 = 1: a comparator whose pair with the
    // inner one has a constant-0 partner (and an inverted output)
    const Src inner = comparator(d, d.input("p"), d.input("q"), d.input("x"));
    const Src outer = d.prim(rr_DS4, {d.input("s"), d.input("t"), inner, one, one, inner});
    d.output("y", outer);
    build(d);
    map_gates();
    // A pair with constant 1 has the value of the inner comparator itself and can be replaced by
    // its pairs. With constant 0 the pair is the inverse, the NOT of an AND, which cannot be
    // written as further pairs.
    EXPECT_FALSE(freed(inner.node));
    finish();
    expect_mapped_correctly();
}

// Comparator lines as the mapper leaves them, built directly: pairs of
// references (a reference to another comparator with a constant-1 partner).
int32_t icomp_word() { return kpe_word(kc_ICOMP); }
// The same function from plain gates: the AND of the XNOR of each pair.
Src icomp_reference(Design& r, const std::vector<std::pair<Src, Src>>& pairs) {
    std::vector<Src> terms;
    // a XOR ~b is 1 exactly when a equals b, so inverting one operand turns the XOR gate into the
    // XNOR needed.
    for (const auto& [a, b] : pairs) terms.push_back(r.prim(rr_EXO, {a, ~b}));
    return r.prim(rr_AN, terms);
}

// These cases call the folding step alone on hand-built lines, so the positions of used and empty
// pairs are under the test's control. The result is compared with plain gates that state the
// intended pairs.
TEST_F(GateMap, FoldingKeepsEveryPairOfTheReceiver) {
    struct Case {
        std::string what;
        // builds the mapped form and the reference; returns the outer line
        std::function<int32_t(Design&, Design&)> make;
    };
    const std::vector<Case> cases = {
        {"an empty pair before the used ones",
         [](Design& m, Design& r) {
             std::vector<Src> mi, ri;
             // Both designs get the same port names, so that their functions can be compared port
             // by port.
             for (const char* n : {"x1", "x2", "y1", "y2", "y3", "y4"}) {
                 mi.push_back(m.input(n));
                 ri.push_back(r.input(n));
             }
             // An unused pair is 0, 0: its two inputs are equal, so it adds a 1 to the AND and
             // changes nothing.
             const Src d = m.kpe(icomp_word(), {mi[2], mi[3], mi[4], mi[5], zero, zero, zero, zero});
             // Pair 1 is empty and x1, x2 sit on pair 2. A fold that took the pairs in front for
             // the used ones would overwrite or lose x1 == x2.
             const Src e = m.kpe(icomp_word(), {zero, zero, mi[0], mi[1], d, one, zero, zero});
             m.output("y", e);
             r.output("y", icomp_reference(r, {{ri[0], ri[1]}, {ri[2], ri[3]}, {ri[4], ri[5]}}));
             return e.node;
         }},
        {"the merged pair is the last of the free ones",
         [](Design& m, Design& r) {
             std::vector<Src> mi, ri;
             for (const char* n : {"x1", "x2", "y1", "y2"}) {
                 mi.push_back(m.input(n));
                 ri.push_back(r.input(n));
             }
             const Src d = m.kpe(icomp_word(), {mi[2], mi[3], zero, zero, zero, zero, zero, zero});
             // The receiver has two used pairs and the inner line one. After the fold x1 == x2
             // must still be there beside y1 == y2.
             const Src e = m.kpe(icomp_word(), {zero, zero, mi[0], mi[1], d, one, zero, zero});
             m.output("y", e);
             r.output("y", icomp_reference(r, {{ri[0], ri[1]}, {ri[2], ri[3]}}));
             return e.node;
         }},
        {"a candidate that does not merge keeps its pair",
         [](Design& m, Design& r) {
             std::vector<Src> mi, ri;
             for (const char* n : {"x", "a1", "a2", "b1", "b2", "b3", "b4"}) {
                 mi.push_back(m.input(n));
                 ri.push_back(r.input(n));
             }
             const Src d1 = m.kpe(icomp_word(), {mi[1], mi[2], zero, zero, zero, zero, zero, zero});
             const Src d2 = m.kpe(icomp_word(), {mi[3], mi[4], mi[5], mi[6], zero, zero, zero, zero});
             // d1 is compared with the port x, not with constant 1, so it has to stay a line of
             // its own. Only d2 can fold, and the pair of d1 and x must survive that.
             const Src e = m.kpe(icomp_word(), {d1, mi[0], d2, one, zero, zero, zero, zero});
             m.output("y", e);
             const Src r1 = icomp_reference(r, {{ri[1], ri[2]}});
             r.output("y", icomp_reference(r, {{r1, ri[0]}, {ri[3], ri[4]}, {ri[5], ri[6]}}));
             return e.node;
         }},
        {"the pairs are counted again after each merge",
         [](Design& m, Design& r) {
             std::vector<Src> mi, ri;
             for (const char* n : {"z1", "z2", "w1", "w2", "w3", "w4"}) {
                 mi.push_back(m.input(n));
                 ri.push_back(r.input(n));
             }
             const Src d2 = m.kpe(icomp_word(), {mi[0], mi[1], zero, zero, zero, zero, zero, zero});
             const Src d4 = m.kpe(icomp_word(), {mi[2], mi[3], mi[4], mi[5], zero, zero, zero, zero});
             // Folding d2 replaces one pair by one, so the receiver again holds two pairs. The two
             // of d4 then make 2 + 2 = 4, which still fits.
             const Src e = m.kpe(icomp_word(), {d2, one, d4, one, zero, zero, zero, zero});
             m.output("y", e);
             r.output("y", icomp_reference(r, {{ri[0], ri[1]}, {ri[2], ri[3]}, {ri[4], ri[5]}}));
             return e.node;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        Design m, r;
        const int32_t e = c.make(m, r);
        // The reference is evaluated first, since building the second design resets the store it
        // was built in.
        TestSupport::NetlistEval expected = reference(r);
        build(m, false);
        int32_t deleted = 0;
        mapper->Reduce_Double_ICOMP(e, deleted);
        // A lower bound suffices because the cases offer one or two comparators to fold; what
        // counts is the function checked below.
        EXPECT_GE(deleted, 1);
        finish();
        expect_mapped_like(expected);
    }
}

// ---- L2T cells ----

// L2T5 INITs: L02 = AND, L03 = AND, L11 = OR, L20 = XOR: f = D0A ^ (D0B D1B | D2B D3B)
std::vector<std::string> l2t5_params(int32_t line) {
    const std::string l = std::to_string(line);
    // Bit n of a table is the output for input value n: 8 (1000) is AND, E (1110) is OR, 6 (0110)
    // is XOR.
    return {l + " .INIT_L02 4'h8", l + " .INIT_L03 4'h8", l + " .INIT_L11 4'hE", l + " .INIT_L20 4'h6"};
}

TEST_F(GateMap, L2T4TakesItsTablesFromTheParameters) {
    Design m, r;
    const Src a = m.input("a"), b = m.input("b"), c = m.input("c"), dd = m.input("d");
    m.output("y", m.prim(rr_L2T4, {a, b, c, dd}));
    const Src ra = r.input("a"), rb = r.input("b"), rc = r.input("c"), rd = r.input("d");
    r.output("y", r.prim(rr_EXO, {r.prim(rr_AN, {ra, rb}), r.prim(rr_OR, {rc, rd})}));
    TestSupport::NetlistEval expected = reference(r);
    build(m, false);
    params({"1 .INIT_L00 4'h8", "1 .INIT_L01 4'hE", "1 .INIT_L10 4'h6"});
    map_gates();
    // The tables are packed by position: L00 = 8 in bits 0-3, L01 = E in bits 4-7 and L10 = 6 in
    // bits 16-19, together 0x600E8.
    EXPECT_EQ(rec(1).comb_LUT_value, 0x600E8u);
    finish();
    expect_mapped_like(expected);
}

// The fifth input is XORed with the rest of the cell, so a suitable gate driving it can move into
// half 2 of the same line. Each case varies that driver and checks the kind of half 2, whether the
// driver's line is gone, and the function.
TEST_F(GateMap, L2T5AbsorbsTheGateOnItsFifthInput) {
    enum Fifth { port, and_gate, or_two_loads, mux, inverted_and, l2t4 };
    struct Case {
        std::string what;
        Fifth fifth;
        bool absorbed;
        int32_t half2;  // comb kind of half 2 afterwards
    };
    const Case cases[] = {
        {"a port", port, false, 0},
        {"an AND of one load", and_gate, true, kc_AND},
        {"an OR with a second load", or_two_loads, true, kc_OR},
        {"a multiplexer", mux, false, 0},
        {"an inverted AND", inverted_and, false, 0},
        {"an L2T4", l2t4, true, kc_L2T4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        // the same design twice: with the L2T cells, and from plain gates
        Design m, r;
        Src fifth_m, fifth_r;
        const Src mx = m.input("x"), my = m.input("y");
        const Src rx = r.input("x"), ry = r.input("y");
        switch (c.fifth) {
            case port: fifth_m = mx, fifth_r = rx; break;
            case and_gate: fifth_m = m.prim(rr_AN, {mx, my}), fifth_r = r.prim(rr_AN, {rx, ry}); break;
            case or_two_loads:
                fifth_m = m.prim(rr_OR, {mx, my}), fifth_r = r.prim(rr_OR, {rx, ry});
                // The extra port gives the gate a second load. Absorbing it is still possible
                // because the line can pass the gate's value on over its second output.
                m.output("o", fifth_m);
                r.output("o", fifth_r);
                break;
            case mux:
                fifth_m = m.prim(rr_DS, {mx, my, m.input("s")}), fifth_r = r.prim(rr_DS, {rx, ry, r.input("s")});
                break;
            case inverted_and: fifth_m = ~m.prim(rr_AN, {mx, my}), fifth_r = ~r.prim(rr_AN, {rx, ry}); break;
            case l2t4:  // x AND y, XOR x
                fifth_m = m.prim(rr_L2T4, {mx, my, mx, zero});
                fifth_r = r.prim(rr_EXO, {r.prim(rr_AN, {rx, ry}), rx});
                break;
        }
        std::vector<Src> mi, ri;
        for (const char* n : {"a", "b", "c", "d"}) {
            mi.push_back(m.input(n));
            ri.push_back(r.input(n));
        }
        const Src l2t5 = m.prim(rr_L2T5, {mi[0], mi[1], mi[2], mi[3], fifth_m});
        m.output("f", l2t5);
        r.output("f", r.prim(rr_EXO, {fifth_r, r.prim(rr_OR, {r.prim(rr_AN, {ri[0], ri[1]}), r.prim(rr_AN, {ri[2], ri[3]})})}));
        TestSupport::NetlistEval expected = reference(r);
        build(m, false);
        std::vector<std::string> p = l2t5_params(l2t5.node);
        if (c.fifth == l2t4) p.insert(p.end(), {"1 .INIT_L00 4'h8", "1 .INIT_L01 4'hA", "1 .INIT_L10 4'h6"});
        params(p);
        map_gates();
        const int32_t e = l2t5.node;
        EXPECT_EQ(kpe_kinds(word(e)).c2, c.half2);
        // In the port case the fifth input has no gate behind it, so there is no line that could
        // be freed.
        if (c.fifth != port) {
            EXPECT_EQ(freed(fifth_m.node), c.absorbed);
        }
        if (!c.absorbed) {
            EXPECT_EQ(rec(e).comb_LUT_value & 0xF00FFu, 0u) << "L00, L01 and L10 stay 0";
        }
        if (c.fifth == or_two_loads) {
            // One output serves f, the other the port o that the OR gate used to drive.
            EXPECT_EQ(Newnet::Cnt_out(&nl(e)), 2) << "the other load on output 2";
        }
        finish();
        expect_mapped_like(expected);
    }
}

TEST_F(GateMap, AnL2TTableThatIsNoFourBitValueStopsTheRun) {
    Design d;
    d.output("y", d.prim(rr_L2T4, {d.input("a"), d.input("b"), zero, zero}));
    build(d, false);
    // The value is five bits wide, while a two-input table has four entries.
    params({"1 .INIT_L00 5'h18"});
    Console::Capture cap;
    // Both passes are inside the lambda, so the test does not depend on which of them reads the
    // parameter.
    EXPECT_EQ(stop_code([&] { mapper->map_gates(); mapper->map_L2Tx(); }), 2);
    EXPECT_NE(cap.text().find("FATAL ERROR: Component 1: parameter .INIT_L00 5'h18 is no LUT2 table"), std::string::npos)
        << cap.text();
}

}  // namespace
