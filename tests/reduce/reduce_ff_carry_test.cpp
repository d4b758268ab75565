/*
 * Checks the four rewrites of Reduce::Replace_Specialities, selected by the bits of its mode: 1
 * turns JK flip-flops into D flip-flops, 2 turns a holding multiplexer into an enable, 4 collapses
 * a redundant fast-carry group and 8 removes or reorders degenerate full adders. Tests build a
 * small store, call run() with a mode and compare the remaining lines with references worked out
 * by hand. run() also checks the two-way references and the equivalence with the snapshot from
 * build(), so a rewrite with the expected shape but a wrong function still fails. Patterns that
 * nearly match are tested as well and must stay.
 */
#include <gtest/gtest.h>

#include "common/fpga_utils.h"
#include "reduce/reduce_fixture.h"

namespace {

using namespace TestReduce;

struct FfCarryRewriteTest : ReduceTest {
    int32_t count = 0;
    void run(int32_t mode) {
        // Cleared for each call, so a count checked afterwards belongs to the latest mode alone.
        count = 0;
        Reduce::Replace_Specialities(net(), mode, count);
        EXPECT_EQ(invariant(), "");
        EXPECT_EQ(equiv(), "");
    }
};

// Input encoding of the tables below: a port line, negative for an inverted
// connection, 0 for constant 0 and -1 for constant 1.
Conn input(int32_t v, int32_t to, int32_t in) {
    if (v == 0 || v == -1) return {0, v == 0 ? 0 : 1, to, in};
    return {std::abs(v), 1, to, in, v < 0};
}

// ---- JK flip-flops ----

TEST_F(FfCarryRewriteTest, JKFlipFlopsBecomeDFlipFlopsWithAMultiplexer) {
    struct JKCase {
        const char* cell;
        std::vector<int32_t> in;  // in pin order
        // Primitive code expected for the D flip-flop, which keeps the control inputs in front of
        // J.
        int32_t code;
    };
    for (const JKCase& c : {JKCase{"JK", {10, 11, 12}, 7}, JKCase{"JK", {-1, 11, 0}, 7},
                            JKCase{"JKR", {13, 10, 11, 12}, 9}, JKCase{"JKRS", {14, 13, 10, 11, -12}, 11}}) {
        SCOPED_TRACE(c.cell);
        const auto n = static_cast<int32_t>(c.in.size());
        std::vector<Conn> conns{{1, 1, 20, 1}};
        for (int32_t k = 0; k < n; ++k) conns.push_back(input(c.in[static_cast<size_t>(k)], 1, k + 1));
        std::map<int32_t, LineDesc> lines{{1, {generic(c.cell), n, 1}}, {20, out_port()}};
        for (int32_t p = 10; p <= 14; ++p) lines[p] = in_port();
        build(lines, conns, 10);
        run(1);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(type(1), prim(c.code));
        // The K input is dropped, as it now enters through the multiplexer.
        ASSERT_EQ(nl(1)[0], n - 1);
        // K is the last input and the clock the one before it, so J is at n - 2: input 1 for JK, 2
        // for JKR and 3 for JKRS.
        const int32_t d = n - 2;  // J's position is D's
        // The multiplexer is found through the D reference, so the test does not depend on which
        // free line it was given.
        const int32_t mux = Fpga_utils::line(nl(1)[static_cast<size_t>(d)]);
        EXPECT_EQ(type(mux), DS);
        // The next state is Q ? not K : J, so J is at input 3, taken when Q is 0, and the inverted
        // K at input 2, taken when Q is 1.
        const int32_t j = nl(mux)[3];
        const int32_t k = nl(mux)[2];
        EXPECT_EQ(Fpga_utils::line(nl(mux)[1]), 1);  // the select is the flip-flop's own output
        const int32_t jv = c.in[static_cast<size_t>(d) - 1];
        EXPECT_EQ(j, jv == 0 ? C0 : jv == -1 ? C1 : ref(jv));
        const int32_t kv = c.in.back();
        // K arrives inverted. Port 12 is expected with the inversion bit, -12 without it, and
        // constant 0 as constant 1; for J = 1 and K = 0 both data inputs are thus constant 1.
        EXPECT_EQ(k, kv == 0 ? C1 : kv == -1 ? C0 : static_cast<int32_t>(ref(std::abs(kv)) ^ (kv > 0 ? INV : 0)));
    }
}

TEST_F(FfCarryRewriteTest, AJKFlipFlopWithoutAFreeLineMakesRoom) {
    build({{1, {generic("JK"), 3, 1}}, {2, in_port()}, {3, in_port()}, {4, out_port()}},
          {{2, 1, 1, 1}, {3, 1, 1, 2}, {2, 1, 1, 3, true}, {1, 1, 4, 1}}, 2);
    run(1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Newnet::state.firstsignetindex, 102);
    EXPECT_EQ(type(2), DS);
}

// ---- Enable flip-flops ----

struct EnableCase {
    const char* what;
    bool feedback_on_b;
    bool inverted;  // the flip-flop reads the multiplexer inverted and the feedback is inverted
    bool converted;
};

TEST_F(FfCarryRewriteTest, AMultiplexerHoldingAFlipFlopBecomesItsEnable) {
    for (const EnableCase& c : {EnableCase{"feedback on A", false, false, true},
                                EnableCase{"feedback on B", true, false, true},
                                EnableCase{"both inverted", false, true, true}}) {
        SCOPED_TRACE(c.what);
        // 1 DS(S 10, data 11, feedback from 2); 2 D(D from 1, CK 12) drives port 20.
        build({{1, {DS, 3, 1}}, {2, {DFF, 2, 1}}, {10, in_port()}, {11, in_port()}, {12, in_port()},
               {20, out_port()}},
              {{10, 1, 1, 1}, {11, 1, 1, c.feedback_on_b ? 3 : 2}, {2, 1, 1, c.feedback_on_b ? 2 : 3, c.inverted},
               {1, 1, 2, 1, c.inverted}, {12, 1, 2, 2}, {2, 1, 20, 1}},
              10);
        run(2);
        EXPECT_EQ(count, 1);
        EXPECT_TRUE(freed(1));
        // The inputs are D, clock, two unconnected ones (0, not the constant C0) and the enable.
        // With feedback on B the flip-flop loads while 10 is 0, so the enable is inverted. With
        // both connections inverted, not (10 ? 11 : not Q) equals 10 ? not 11 : Q, so the data is
        // inverted and the enable is not.
        EXPECT_EQ(inputs(2), (std::vector<int32_t>{ref(11, 1, c.inverted), ref(12), 0, 0,
                                                   ref(10, 1, c.feedback_on_b)}));
        EXPECT_EQ(type(2), DFF);
    }
}

TEST_F(FfCarryRewriteTest, EnablePatternsThatDoNotHoldStay) {
    struct Stay {
        const char* what;
        std::vector<Conn> extra;
        bool d_inverted;
        int32_t fed_input;
    };
    // Port 21 still needs the multiplexer in the first case. In the second its output is the
    // clock, not the data. In the third D is not (10 ? 11 : Q), so with 10 at 0 the flip-flop
    // would toggle instead of holding.
    for (const Stay& c : {Stay{"a second sink", {{1, 1, 21, 1}}, false, 1}, Stay{"feeds the clock", {}, false, 2},
                          Stay{"inversions differ", {}, true, 1}}) {
        SCOPED_TRACE(c.what);
        // When the multiplexer feeds input 2, port 12 takes over the D input, so both inputs stay
        // connected.
        std::vector<Conn> conns{{10, 1, 1, 1}, {11, 1, 1, 2}, {2, 1, 1, 3}, {2, 1, 20, 1},
                                {1, 1, 2, c.fed_input, c.d_inverted}, {12, 1, 2, c.fed_input == 1 ? 2 : 1}};
        conns.insert(conns.end(), c.extra.begin(), c.extra.end());
        build({{1, {DS, 3, 1}}, {2, {DFF, 2, 1}}, {10, in_port()}, {11, in_port()}, {12, in_port()},
               {20, out_port()}, {21, out_port()}},
              conns, 10);
        run(2);
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(freed(1));
    }
}

TEST_F(FfCarryRewriteTest, AConnectedEnableIsNeverOverwritten) {
    // Replacing port 13 by 10 would let the flip-flop load while 13 is 0. A constant 1 restricts
    // nothing, so its place can be taken.
    for (bool enable_free : {false, true}) {
        SCOPED_TRACE(enable_free);
        // 2 is a D flip-flop that already has an enable (port 13, or constant 1).
        build({{1, {DS, 3, 1}}, {2, {DFF, 5, 1}}, {10, in_port()}, {11, in_port()}, {12, in_port()}, {13, in_port()},
               {20, out_port()}},
              {{10, 1, 1, 1}, {11, 1, 1, 2}, {2, 1, 1, 3}, {1, 1, 2, 1}, {12, 1, 2, 2},
               enable_free ? Conn{0, 1, 2, 5} : Conn{13, 1, 2, 5}, {2, 1, 20, 1}},
              10);
        run(2);
        EXPECT_EQ(count, enable_free ? 1 : 0);
        EXPECT_EQ(nl(2)[5], enable_free ? ref(10) : ref(13));
    }
}

// ---- Fast-carry multiplexer groups ----

// G = AND(10, 11) selects FAST between 14 and F; F = 10 ? Gmux : 13;
// Gmux = 11 ? x : x; pre = 11 ? pre_b : pre_a drives port 21.
void carry_group(FfCarryRewriteTest& t, int32_t gmux_b, int32_t pre_b, int32_t pre_select) {
    t.build({{1, {AN, 2, 1}}, {2, {DS, 3, 1}}, {3, {DS, 3, 1}}, {4, {DS, 3, 1}}, {5, {DS, 3, 1}}, {10, in_port()},
             {11, in_port()}, {12, in_port()}, {13, in_port()}, {14, in_port()}, {15, in_port()}, {20, out_port()},
             {21, out_port()}},
            {{10, 1, 1, 1}, {11, 1, 1, 2}, {1, 1, 2, 1}, {14, 1, 2, 2}, {3, 1, 2, 3}, {10, 1, 3, 1}, {4, 1, 3, 2},
             {13, 1, 3, 3}, {11, 1, 4, 1}, {gmux_b, 1, 4, 2}, {12, 1, 4, 3}, {pre_select, 1, 5, 1}, {pre_b, 1, 5, 2},
             {12, 1, 5, 3}, {2, 1, 20, 1}, {5, 1, 21, 1}},
            10);
}

TEST_F(FfCarryRewriteTest, ARedundantFastCarryGroupCollapses) {
    carry_group(*this, 12, 14, 11);
    run(4);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(freed(1));
    EXPECT_TRUE(freed(2));
    EXPECT_TRUE(freed(4));
    // The reference carries output number 0, that is 5 * 512 = 2560, where ref(5) would give 2561.
    EXPECT_EQ(nl(3)[2], ref(5, 0));
    EXPECT_EQ(Fpga_utils::line(nl(20)[1]), 3);
}

TEST_F(FfCarryRewriteTest, TheCollapsedGroupLosesItsCrossReferences) {
    // Set before the model is created, so that the output cross references exist in the records.
    Fpga_generic::options._crossref = true;
    carry_group(*this, 12, 14, 11);
    ASSERT_TRUE(create_model_and_record(3).p_out_crossref);
    EXPECT_EQ((*record(3).p_out_crossref)[1].net[0], 3);
    run(4);
    EXPECT_EQ((*record(3).p_out_crossref)[1].net[0], 0);
    EXPECT_EQ((*record(5).p_out_crossref)[1].net[0], 5);
}

TEST_F(FfCarryRewriteTest, IncompleteFastCarryGroupsStay) {
    struct Stay {
        const char* what;
        int32_t gmux_b, pre_b, pre_select;
    };
    for (const Stay& c : {Stay{"different data at CYMUXG", 13, 14, 11}, Stay{"no other multiplexer on the select", 12, 14, 15},
                          Stay{"CYMUX_pre gives another value", 12, 15, 11}}) {
        SCOPED_TRACE(c.what);
        carry_group(*this, c.gmux_b, c.pre_b, c.pre_select);
        run(4);
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(freed(1));
        EXPECT_FALSE(freed(4));
    }
}

// ---- Full adders ----

struct AdderCase {
    const char* what;
    // Encoded as for input(): a port line, negative if inverted, 0 and -1 for the constants.
    std::vector<int32_t> in;  // A, B, CI
    bool removed;
    std::vector<int32_t> after;  // inputs when kept (empty: unchanged)
};

TEST_F(FfCarryRewriteTest, DegenerateFullAddersAreRemovedOrReordered) {
    // The expected results follow from adding the inputs. A, B = 0, 1 gives sum not CI and carry
    // CI; A = CI gives sum B and carry A; A = B gives sum CI and carry A. With one constant alone
    // nothing can be dropped, but A and CI may trade places, since the order of the inputs does
    // not change the sum.
    const std::vector<AdderCase> cases{
        {"A = B = 0, CI = 1", {0, 0, -1}, true, {}},
        {"A = B = 0", {0, 0, 12}, true, {}},
        {"A = CI = 0", {0, 11, 0}, true, {}},
        {"B = CI = 0", {10, 0, 0}, true, {}},
        {"A = B = 1", {-1, -1, 12}, true, {}},
        {"A = CI = 1", {-1, 11, -1}, true, {}},
        {"B = CI = 1", {10, -1, -1}, true, {}},
        {"A, B = 0, 1", {0, -1, 12}, true, {}},
        {"A, B = 0, 1 with an inverted carry in", {-1, 0, -12}, true, {}},
        {"A, CI = 1, 0 with a carry sink that is no adder", {-1, 11, 0}, false, {}},
        {"B, CI = 1, 0", {10, -1, 0}, true, {}},
        {"A = CI", {10, 11, 10}, true, {}},
        {"B = CI", {10, -11, -11}, true, {}},
        {"A = B", {-10, -10, 12}, true, {}},
        {"A constant: moved to the carry in", {0, 11, 12}, false, {12, 11, 0}},
        {"nothing to do", {10, 11, 12}, false, {}},
    };
    for (const AdderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Output 1 is the carry and drives port 20; output 2 is the sum and drives 21 directly and
        // 22 inverted. The inverted sink shows whether a replaced source keeps the inversion of
        // each connection.
        std::vector<Conn> conns{{1, 1, 20, 1}, {1, 2, 21, 1}, {1, 2, 22, 1, true}};
        for (int32_t k = 0; k < 3; ++k) conns.push_back(input(c.in[static_cast<size_t>(k)], 1, k + 1));
        build({{1, {ADDF, 3, 2}}, {10, in_port()}, {11, in_port()}, {12, in_port()}, {20, out_port()},
               {21, out_port()}, {22, out_port()}},
              conns, 10);
        // Taken before the rewrite, because an unchanged adder is compared with its own earlier
        // references.
        const std::vector<int32_t> in_before = inputs(1);
        run(8);
        // Adder rewrites are not counted, so a caller cannot tell from the count that mode 8
        // changed something.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(freed(1), c.removed);
        if (!c.removed) {
            std::vector<int32_t> want = c.after.empty() ? in_before : std::vector<int32_t>{};
            for (int32_t v : c.after) want.push_back(v == 0 ? C0 : ref(v));
            EXPECT_EQ(inputs(1), want);
        }
    }
}

TEST_F(FfCarryRewriteTest, ACarryHandedToBNeedsAFreeCarryOutput) {
    // A = 1, CI = 0: removed when CO has no sink, or when its one sink is an
    // adder that can take the constant into its carry in.
    for (bool with_adder_sink : {false, true}) {
        SCOPED_TRACE(with_adder_sink);
        std::map<int32_t, LineDesc> lines{{1, {ADDF, 3, 2}}, {10, in_port()}, {11, in_port()}, {21, out_port()}};
        // With A = 1 and CI = 0 the sum is not 11 and the carry is 11. The carry output is left
        // without a sink here.
        std::vector<Conn> conns{{0, 1, 1, 1}, {11, 1, 1, 2}, {0, 0, 1, 3}, {1, 2, 21, 1}};
        if (with_adder_sink) {
            lines[2] = {ADDF, 3, 2};
            lines[22] = out_port();
            lines[23] = out_port();
            // Adder 2 computes 0 + 10 + carry. As the carry equals 11, it can compute 11 + 10 + 0
            // instead, and adder 1 is no longer needed.
            conns.insert(conns.end(), {{0, 0, 2, 1}, {10, 1, 2, 2}, {1, 1, 2, 3}, {2, 1, 22, 1}, {2, 2, 23, 1}});
        }
        build(lines, conns, 10);
        run(8);
        EXPECT_TRUE(freed(1));
        if (with_adder_sink) {
            EXPECT_EQ(nl(2)[1], ref(11));  // its constant moved to its CI, and its A now reads B
        }
    }
}

TEST_F(FfCarryRewriteTest, ACarryChainKeepsItsOrder) {
    // 2's CI comes from adder 1's CO, and its A alone is constant: nothing changes.
    // 3's CI comes from a gate: A and CI are exchanged.
    build({{1, {ADDF, 3, 2}}, {2, {ADDF, 3, 2}}, {3, {ADDF, 3, 2}}, {4, {AN, 2, 1}}, {10, in_port()}, {11, in_port()},
           {12, in_port()}, {20, out_port()}, {21, out_port()}, {22, out_port()}, {23, out_port()}, {24, out_port()}},
          {{10, 1, 1, 1}, {11, 1, 1, 2}, {12, 1, 1, 3}, {1, 2, 20, 1}, {0, 1, 2, 1}, {11, 1, 2, 2}, {1, 1, 2, 3},
           {2, 1, 21, 1}, {2, 2, 22, 1}, {10, 1, 4, 1}, {12, 1, 4, 2}, {0, 1, 3, 1}, {10, 1, 3, 2}, {4, 1, 3, 3},
           {3, 1, 23, 1}, {3, 2, 24, 1}},
          10);
    run(8);
    // Moving the constant to CI here would take the carry reference from adder 1 away from the
    // carry input and break the chain.
    EXPECT_EQ(inputs(2), (std::vector<int32_t>{C1, ref(11), ref(1)}));
    // The gate output has no such tie to CI, so it moves to A and constant 1 takes its place at
    // the carry input.
    EXPECT_EQ(inputs(3), (std::vector<int32_t>{ref(4), ref(10), C1}));
}

TEST_F(FfCarryRewriteTest, ModesSelectTheRewrites) {
    // A JK flip-flop and a constant adder: mode 4 touches neither, mode 11 both
    // but counts only the flip-flop.
    build({{1, {generic("JK"), 3, 1}}, {2, {ADDF, 3, 2}}, {10, in_port()}, {11, in_port()}, {20, out_port()},
           {21, out_port()}, {22, out_port()}},
          {{10, 1, 1, 1}, {11, 1, 1, 2}, {10, 1, 1, 3}, {1, 1, 20, 1}, {0, 0, 2, 1}, {0, 0, 2, 2}, {11, 1, 2, 3},
           {2, 1, 21, 1}, {2, 2, 22, 1}},
          10);
    run(4);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(type(1), generic("JK"));
    EXPECT_FALSE(freed(2));
    // 11 is 1 + 2 + 8, so the flip-flop and adder rewrites run in one call and the fast-carry one
    // does not.
    run(11);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(type(1), DFF);
    // A and B are both 0, so the sum is port 11, the carry is 0 and the adder can go.
    EXPECT_TRUE(freed(2));
}

}  // namespace
