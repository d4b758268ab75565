// Merging of small gates into the gates they feed; every case is evaluated
// against the design before mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "map_fixture.h"

namespace {

using namespace TestMap;
using namespace Lib_fpga;

// Builds small gate designs, runs the three mapping steps on them through map_all, and checks what
// became of the receiving gate. The tests follow one path: a Design is filled, build loads it,
// map_all changes the netlist and leaves the console text in printed, and the asserts then read
// gate kinds, references and that text. Where the design can be evaluated, finish runs before the
// comparison with the logic from before mapping. The loop and cross-reference tests stop at
// structural checks.
struct CombMap : MapTest {
    std::string printed;
    // Console text goes to a fresh capture on each call, so printed holds the output of the latest
    // run alone and a summary line from an earlier table row cannot satisfy a later one. It is
    // assigned after the last step; if a step throws, the previous text remains.
    void map_all() {
        Console::Capture cap;
        mapper->map_gates();
        mapper->map_L2Tx();
        mapper->map_comb();
        printed = cap.text();
    }
    // The input of output port name (the last port line reading it).
    int32_t port_input(int32_t port_line) { return nl(port_line)[1]; }
};

// Bit 31 of a reference carries the inversion. The cast keeps the mask test in unsigned
// arithmetic, since such a reference is negative as int32_t.
bool inverted(int32_t r) { return (static_cast<uint32_t>(r) & 0x80000000u) != 0; }

// A buffered input: a component, so a receiver reading it is not fed by a port.
Src buffered(Design& d, const std::string& name) { return d.generic("IBF", {d.input(name)}); }

TEST_F(CombMap, DriversFoldIntoTheirReceiver) {
    // Taking over the sole driver of a one-input gate counts as a deletion but not as a rebuild,
    // hence rows with 0 and 1. Rows with 0 and 0 expect the receiver to keep its kind.
    struct Case {
        std::string what;
        std::function<Src(Design&)> make;  // returns the receiver
        int32_t kind;                      // of the receiver afterwards
        bool inverted_out;                 // its sinks read it inverted
        int32_t rebuilt, deleted;          // counts of the summary line
    };
    auto AN = [](Design& d, Src a, Src b) { return d.prim(rr_AN, {a, b}); };
    auto OR = [](Design& d, Src a, Src b) { return d.prim(rr_OR, {a, b}); };
    auto XO = [](Design& d, Src a, Src b) { return d.prim(rr_EXO, {a, b}); };
    auto in = [](Design& d, const char* n) { return d.input(n); };
    // The expected polarity follows from De Morgan. For the first row, ab + ce equals NOT((NOT a
    // OR NOT b) AND (NOT c OR NOT e)), so an ORAND yields the inverse and the sinks must invert.
    // The AND of two ORs already has the ORAND shape and needs no inversion. In the same way, ab
    // XOR (c OR e) equals NOT(ab XOR (NOT c AND NOT e)), which gives an inverted ANDXOR.
    const std::vector<Case> cases = {
        {"OR of two ANDs", [&](Design& d) { return OR(d, AN(d, in(d, "a"), in(d, "b")), AN(d, in(d, "c"), in(d, "e"))); },
         kc_ORAND, true, 1, 2},
        {"AND of two ORs", [&](Design& d) { return AN(d, OR(d, in(d, "a"), in(d, "b")), OR(d, in(d, "c"), in(d, "e"))); },
         kc_ORAND, false, 1, 2},
        {"OR of two XORs", [&](Design& d) { return OR(d, XO(d, in(d, "a"), in(d, "b")), XO(d, in(d, "c"), in(d, "e"))); },
         kc_ICOMP, true, 1, 2},
        {"OR of an XNOR and an XOR",
         [&](Design& d) { return OR(d, ~XO(d, in(d, "a"), in(d, "b")), XO(d, in(d, "c"), in(d, "e"))); }, kc_ICOMP,
         true, 1, 2},
        {"AND of an XOR and an input",
         [&](Design& d) { return AN(d, XO(d, in(d, "a"), in(d, "b")), buffered(d, "c")); }, kc_ICOMP, false, 1, 1},
        {"XOR of an AND and an OR",
         [&](Design& d) { return XO(d, AN(d, in(d, "a"), in(d, "b")), OR(d, in(d, "c"), in(d, "e"))); }, kc_ANDXOR,
         true, 1, 2},
        {"XOR of an inverted AND and an input",
         [&](Design& d) { return XO(d, ~AN(d, in(d, "a"), in(d, "b")), buffered(d, "c")); }, kc_ANDXOR, true, 1, 1},
        {"OR of an inverted OR and an input",
         [&](Design& d) { return OR(d, ~OR(d, in(d, "a"), in(d, "b")), buffered(d, "c")); }, kc_ORAND, true, 1, 1},
        {"equal counts: the comparator wins",
         [&](Design& d) { return OR(d, AN(d, in(d, "a"), in(d, "b")), XO(d, in(d, "c"), in(d, "e"))); }, kc_ICOMP,
         true, 1, 1},
        {"five real inputs stay",
         [&](Design& d) {
             // The AND result and four buffered inputs make five, and the row expects neither a
             // rebuild nor a deletion.
             return d.prim(rr_OR, {AN(d, in(d, "a"), in(d, "b")), buffered(d, "c"), buffered(d, "e"), buffered(d, "f"),
                                   buffered(d, "g")});
         },
         kc_OR, false, 0, 0},
        {"an input straight from a port stays",
         [&](Design& d) { return OR(d, AN(d, in(d, "a"), in(d, "b")), in(d, "c")); }, kc_OR, false, 0, 0},
        {"an OR fed by a plain OR stays",
         [&](Design& d) { return OR(d, OR(d, in(d, "a"), in(d, "b")), buffered(d, "c")); }, kc_OR, false, 0, 0},
        {"a one-input gate takes over its driver",
         [&](Design& d) { return d.prim(rr_OR, {AN(d, in(d, "a"), in(d, "b"))}); }, kc_AND, false, 0, 1},
        {"a one-input gate behind an inverted driver",
         [&](Design& d) { return d.prim(rr_AN, {~XO(d, in(d, "a"), in(d, "b"))}); }, kc_XOR, false, 0, 1},
        {"a one-input gate behind a plain OR stays",
         [&](Design& d) { return d.prim(rr_OR, {OR(d, in(d, "a"), in(d, "b"))}); }, kc_OR, false, 0, 0},
        // the real inputs are taken from where they stand
        {"real inputs after a free one",
         [&](Design& d) {
             // The constant 0 is neutral for an OR but occupies input 1, so the two ANDs sit at
             // inputs 2 and 3 and must be found there.
             return d.prim(rr_OR, {zero, AN(d, in(d, "a"), in(d, "b")), AN(d, in(d, "c"), in(d, "e"))});
         },
         kc_ORAND, true, 1, 2},
        {"one real input after a free one",
         [&](Design& d) { return d.prim(rr_AN, {one, XO(d, in(d, "a"), in(d, "b"))}); }, kc_XOR, false, 0, 1},
        {"a receiver with a constant of its own stays",
         [&](Design& d) { return d.prim(rr_OR, {one, AN(d, in(d, "a"), in(d, "b")), buffered(d, "c")}); }, kc_OR,
         false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        Design d;
        const Src e = c.make(d);
        d.output("y", e);
        build(d);
        map_all();
        // The receiver keeps its line number through the merge, so e.node still addresses it; its
        // drivers are what disappear.
        EXPECT_EQ(kpe_kinds(word(e.node)).c1, c.kind);
        // Port y is the last thing added to the design, so endnetindex is its line and its input
        // shows how the receiver is read.
        EXPECT_EQ(inverted(port_input(Newnet::state.endnetindex)), c.inverted_out);
        // The leading newline and the words around both numbers make the match exact: a count of
        // 11 cannot pass for 1.
        EXPECT_NE(printed.find("\nDuring map of " + std::to_string(c.rebuilt) + " KPEs " + std::to_string(c.deleted) +
                               " gates deleted!\n\n"),
                  std::string::npos)
            << printed;
        finish();
        expect_mapped_correctly();
    }
}

// Gate g must survive because port z still reads it, even when its inputs have been copied into
// the receiver.
TEST_F(CombMap, ADriverOfTwoLoadsIsCopiedAndStays) {
    for (const int loads : {2, 3}) {
        SCOPED_TRACE(std::to_string(loads) + " loads");
        next_case();
        Design d;
        const Src g = d.prim(rr_AN, {d.input("a"), d.input("b")});
        const Src e = d.prim(rr_OR, {g, d.prim(rr_AN, {d.input("c"), d.input("e")})});
        d.output("y", e);
        d.output("z", g);
        // The third load changes the outcome: g is then read as a signal instead of being copied.
        if (loads == 3) d.output("w", g);
        build(d);
        map_all();
        EXPECT_FALSE(freed(g.node));
        EXPECT_EQ(kpe_kinds(word(e.node)).c1, kc_ORAND);
        // with two loads the AND's pair is in the receiver; with three it is an input of its own
        const auto& ins = inputs(e.node);
        // The reference is looked for inverted because ORAND computes g + ce as NOT(NOT g AND (NOT
        // c OR NOT e)). Output numbers 1 and 0 are both accepted.
        EXPECT_EQ(std::count(ins.begin(), ins.end(), ref(g.node, 1, true)) + std::count(ins.begin(), ins.end(), ref(g.node, 0, true)),
                  loads == 2 ? 0 : 1);
        finish();
        expect_mapped_correctly();
    }
}

TEST_F(CombMap, ADriverFedByItsReceiverEndsInALoopWarning) {
    Design d;
    // e = OR(g, h) on line 1, g = AND(e, a) on line 2: e feeds g and g feeds e
    const Src e = d.prim(rr_OR, {Src{2}, Src{3}});
    const Src g = d.prim(rr_AN, {e, d.input("a")});
    d.prim(rr_AN, {d.input("b"), d.input("c")});
    d.output("y", e);
    build(d, false);  // a combinational loop: nothing to evaluate
    map_all();
    // Once g is absorbed, e = (e AND a) OR (b AND c), so the receiver reads its own output.
    EXPECT_TRUE(freed(g.node));
    EXPECT_NE(printed.find("\nWARNING: Combinatorical loop at component 1 from output 1 to input 1\n"),
              std::string::npos)
        << printed;
    // (the ORAND form inverts the inputs and the output: the loop input twice)
    EXPECT_EQ(inputs(1)[0], ref(1, 1)) << "e reads itself";
    EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
}

// An L2T5 whose first input group holds an absorbed OR: merging into that
// half may only take over a single driver; a rebuild would lose the L2T5.
TEST_F(CombMap, TheHalfOfAnL2T5OnlyTakesOverASingleDriver) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one real input" : "two candidates");
        next_case();
        Design m, r;
        // Builds the same function in two forms: with an L2T5 for mapping, or from plain gates to
        // serve as the reference. Both share the input names and the gate feeding the fifth input.
        auto make = [&](Design& d, bool mapped) {
            const Src x = d.input("x"), y = d.input("y"), u = d.input("u"), v = d.input("v");
            const Src p = d.prim(rr_AN, {x, y});
            const Src q = d.prim(rr_AN, {u, v});
            // With one real input the OR merely passes p on, so p can replace it; with p and q a
            // merge would need a rebuild.
            const Src fifth = single ? d.prim(rr_OR, {p}) : d.prim(rr_OR, {p, q});
            std::vector<Src> in;
            for (const char* n : {"a", "b", "c", "e"}) in.push_back(d.input(n));
            if (mapped) return d.prim(rr_L2T5, {in[0], in[1], in[2], in[3], fifth});
            // D0A XOR (a AND b OR c AND e)
            return d.prim(rr_EXO, {fifth, d.prim(rr_OR, {d.prim(rr_AN, {in[0], in[1]}), d.prim(rr_AN, {in[2], in[3]})})});
        };
        const Src l2t5 = make(m, true);
        m.output("f", l2t5);
        r.output("f", make(r, false));
        // The expected behaviour comes from the plain-gate twin, because m is built without a
        // reference of its own.
        TestSupport::NetlistEval expected = reference(r);
        build(m, false);
        const std::string l = std::to_string(l2t5.node);
        // The values are two-input truth tables, bit 3 standing for both inputs at 1: 8 is AND, E
        // is OR and 6 is XOR. Together they give the formula of the plain-gate form.
        params({l + " .INIT_L02 4'h8", l + " .INIT_L03 4'h8", l + " .INIT_L11 4'hE", l + " .INIT_L20 4'h6"});
        map_all();
        const KpeKinds k = kpe_kinds(word(l2t5.node));
        EXPECT_EQ(k.c1, kc_L2T5);
        // c2 is the kind of the absorbed half: it becomes AND when p is taken over and stays OR
        // when there are two candidates, while c1 remains L2T5 either way.
        EXPECT_EQ(k.c2, single ? kc_AND : kc_OR);
        finish();
        expect_mapped_like(expected);
    }
}

TEST_F(CombMap, CrossReferencesFollowTheInversionOfTheOutput) {
    Fpga_generic::options._crossref = true;
    Design d;
    const Src e = d.prim(rr_OR, {d.prim(rr_AN, {d.input("a"), d.input("b")}), d.prim(rr_AN, {d.input("c"), d.input("e")})});
    d.output("y", e);
    build(d);
    // The entry is set up after build, when the line exists, and before mapping, so that the
    // inversion made by the merge can show up in it.
    model->Init_CRF_net(e.node, 0);
    map_all();
    EXPECT_EQ((*rec(e.node).p_out_crossref)[1].inv, 1) << "ORAND: the output is the receiver's inverted";
}

}  // namespace
