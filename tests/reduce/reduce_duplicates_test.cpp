/*
 * Checks the pass that finds two lines computing the same function, or one the complement of the
 * other, and keeps just one of them. A test builds a store, calls Reduce::Delete_double_function
 * and looks at the freed line, the reference its sink now holds, the running count and the list of
 * merged pairs. One call merges at most one line of a group, so the caller repeats it until the
 * count stands still. Several tests cover the opposite case, lines that look equal but have to
 * stay apart.
 */
#include <gtest/gtest.h>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "reduce/reduce_fixture.h"

namespace {

using namespace TestReduce;

struct DuplicateTest : ReduceTest {
    // The pass adds to this count and does not clear it, so a test that checks several netlists
    // sets it to 0 itself.
    int32_t count = 0;
    // Entry 0 holds the number of pairs, and each later entry is {surviving line, deleted line}.
    Reduce::T2lintarr cross;
    void run() {
        Reduce::Delete_double_function(net(), count, cross);
        EXPECT_EQ(invariant(), "");
        EXPECT_EQ(equiv(), "");
    }
    // Lines 1 and 2 of types t1 and t2 read the ports 10.. through the given
    // references (line numbers of ports, negative for inverted, 0 constant 0,
    // -1 constant 1); each drives a port of its own.
    void pair(int32_t t1, const std::vector<int32_t>& in1, int32_t t2, const std::vector<int32_t>& in2,
              int32_t outputs = 1) {
        std::map<int32_t, LineDesc> lines{{1, {t1, static_cast<int32_t>(in1.size()), outputs}},
                                          {2, {t2, static_cast<int32_t>(in2.size()), outputs}}};
        std::vector<Conn> conns;
        // Ports 10 to 13 exist for every case, even when neither line reads them.
        for (int k = 0; k < 4; ++k) lines[10 + k] = in_port();
        int32_t out = 20;
        for (int32_t L : {1, 2}) {
            const auto& in = L == 1 ? in1 : in2;
            for (size_t k = 0; k < in.size(); ++k) {
                const int32_t v = in[k];
                if (v == 0 || v == -1)
                    conns.push_back({0, v == 0 ? 0 : 1, L, static_cast<int32_t>(k) + 1});
                else
                    conns.push_back({std::abs(v), 1, L, static_cast<int32_t>(k) + 1, v < 0});
            }
            for (int32_t o = 1; o <= outputs; ++o) {
                lines[out] = out_port();
                conns.push_back({L, o, out++, 1});
            }
        }
        build(lines, conns, 10);
    }
};

struct MergeCase {
    const char* what;
    int32_t t1;
    std::vector<int32_t> in1;
    int32_t t2;
    std::vector<int32_t> in2;
    int merged;  // 0 kept apart, 1 equal, 2 complement
};

TEST_F(DuplicateTest, EqualAndComplementaryFunctionsAreMerged) {
    // The complement cases rest on short identities. OR(-10, -11) is the inverse of AND(10, 11),
    // and AND(10, 1) is 10 where OR(-10, 0) is its inverse. One inverted XOR input inverts the
    // result, two cancel out. DS with {-10, -12, -11} equals 10 ? -11 : -12, because swapping the
    // data undoes the inverted select.
    const std::vector<MergeCase> cases{
        {"AND in another order", AN, {10, 11, 12}, AN, {12, 10, 11}, 1},
        {"AND and OR of the inverted inputs", AN, {10, 11}, OR, {-10, -11}, 2},
        {"AND with a constant and OR with the other", AN, {10, -1}, OR, {-10, 0}, 2},
        {"XOR with one input inverted", EXO, {10, 11}, EXO, {-10, 11}, 2},
        {"XOR with both inputs inverted", EXO, {10, 11}, EXO, {-10, -11}, 1},
        {"equal multiplexers", DS, {10, 11, 12}, DS, {10, 11, 12}, 1},
        {"multiplexer with inverted data", DS, {10, 11, 12}, DS, {10, -11, -12}, 2},
        {"multiplexer with inverted select", DS, {10, 11, 12}, DS, {-10, -12, -11}, 2},
        {"four-input multiplexer with inverted data", DS4, {10, 11, 12, 13, 10, 11}, DS4,
         {10, 11, -12, -13, -10, -11}, 2},
        {"equal generic gates", generic("AN2"), {10, 11}, generic("AN2"), {10, 11}, 1},
        {"equal flip-flops", DFF, {10, 11}, DFF, {10, 11}, 1},
        {"different inputs", AN, {10, 11}, AN, {10, 12}, 0},
        {"AND and OR of the same inputs", AN, {10, 11}, OR, {10, 11}, 0},
        {"XOR and AND", EXO, {10, 11}, AN, {10, 11}, 0},
        {"AND and a flip-flop", AN, {10, 11}, DFF, {10, 11}, 0},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        count = 0;
        cross.clear();
        pair(c.t1, c.in1, c.t2, c.in2);
        const int32_t sink_before = nl(21)[1];
        run();
        EXPECT_EQ(count, c.merged ? 1 : 0);
        EXPECT_EQ(freed(2), c.merged != 0);
        if (c.merged) {
            EXPECT_EQ(Fpga_utils::line(nl(21)[1]), 1);
            // The XOR is negative exactly when the inversion bit changed, whatever happened to
            // line and output number.
            EXPECT_EQ((nl(21)[1] ^ sink_before) < 0, c.merged == 2);
            EXPECT_EQ(cross, (Reduce::T2lintarr{{1, 0}, {1, 2}}));
        } else {
            EXPECT_EQ(cross, (Reduce::T2lintarr{{0, 0}}));
        }
    }
}

TEST_F(DuplicateTest, HardBlocksAdderAndMarkedLinesStay) {
    struct Kept {
        const char* what;
        int32_t type;
        int32_t inputs;
        int32_t outputs;
    };
    for (const Kept& k : {Kept{"full adders", ADDF, 3, 2}, Kept{"PLLs", prim(20), 3, 1}, Kept{"RAMs", prim(18), 3, 1},
                          Kept{"L2T4", prim(31), 3, 1},
                          Kept{"IO buffers", generic("TOBF"), 2, 1}}) {
        SCOPED_TRACE(k.what);
        count = 0;
        std::vector<int32_t> in{10, 11, 12};
        // The IO buffer has two inputs, so the third port is dropped for it.
        in.resize(static_cast<size_t>(k.inputs));
        pair(k.type, in, k.type, in, k.outputs);
        Reduce::Delete_double_function(net(), count, cross);
        EXPECT_EQ(count, 0);
    }
    // Carry parts and IO flip-flops.
    pair(AN, {10, 11}, AN, {10, 11});
    Reduce::state.net_CARRY_arr = {1, 0, 1};
    Reduce::Delete_double_function(net(), count, cross);
    EXPECT_EQ(count, 0);
    // The marks are cleared so that the flip-flop checks below depend on the IO list alone.
    Reduce::state.net_CARRY_arr.clear();
    pair(DFF, {10, 11}, DFF, {10, 11});
    Reduce::state.FFs_GPIO_arr = {1, 1};
    Reduce::Delete_double_function(net(), count, cross);
    EXPECT_EQ(count, 0);
    // No rebuild is needed: the call before left both lines in place, so the changed list is the
    // sole reason for the merge.
    Reduce::state.FFs_GPIO_arr = {1, 5};  // neither line is an IO flip-flop
    Reduce::Delete_double_function(net(), count, cross);
    EXPECT_EQ(count, 1);
}

TEST_F(DuplicateTest, ElementRecordsKeepFlipFlopsApart) {
    // Different initial values, then a position fixed by the constraints;
    // with neither the pair merges.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        count = 0;
        pair(DFF, {10, 11}, DFF, {10, 11});
        // pair() has replaced the store, so the model is built anew over it. This has to happen
        // before record(2), which reads the current model.
        create_model_and_record(1).FF_init = 16;
        record(2).FF_init = step == 0 ? 17 : 16;
        if (step == 1) record(2).place_attrib = 0x80000;
        Reduce::Delete_double_function(net(), count, cross);
        EXPECT_EQ(count, step == 2 ? 1 : 0);
    }
}

TEST_F(DuplicateTest, AGroupNeedsOneCallPerMergeAndTheLowestLineSurvives) {
    build({{5, {AN, 2, 1}}, {8, {AN, 2, 1}}, {12, {AN, 2, 1}}, {20, in_port()}, {21, in_port()}, {22, out_port()},
           {23, out_port()}, {24, out_port()}},
          {{20, 1, 5, 1}, {21, 1, 5, 2}, {21, 1, 8, 1}, {20, 1, 8, 2}, {20, 1, 12, 1}, {21, 1, 12, 2},
           {5, 1, 22, 1}, {8, 1, 23, 1}, {12, 1, 24, 1}},
          20);
    Newnet::state.quiet = false;
    Console::Capture cap;
    int32_t calls = 0;
    int32_t before = 0;
    // Two merges need two calls, and a third finds nothing and ends the loop, which gives 3 calls.
    do {
        before = count;
        Reduce::Delete_double_function(net(), count, cross);
        ++calls;
    } while (count != before);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(freed(8));
    EXPECT_TRUE(freed(12));
    ASSERT_EQ(cross.size(), 3u);
    EXPECT_EQ(cross[0].first, 2);
    EXPECT_EQ(cross[1].first, 5);
    EXPECT_EQ(cross[2].first, 5);
    // 8 + 12 = 20, so either order of the two deletions is accepted.
    EXPECT_EQ(cross[1].second + cross[2].second, 20);
    EXPECT_NE(cap.text().find("Component 5 and 8 have the same function, 8 deleted.\n"), std::string::npos);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(equiv(), "");
}

}  // namespace
