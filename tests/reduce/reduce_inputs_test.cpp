#include <gtest/gtest.h>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "reduce/reduce_fixture.h"

namespace {

using namespace TestReduce;

// Input encoding: a port line (10..15), negative for an inverted connection,
// 0 for constant 0 and -1 for constant 1.
int32_t encoded(int32_t v) {
    if (v == 0) return C0;
    if (v == -1) return C1;
    return ref(std::abs(v), 1, v < 0);
}

// An empty after means the gate is expected to go, and then port20 counts; with a filled after,
// port20 is not looked at.
struct GateCase {
    const char* what;
    int32_t type;
    std::vector<int32_t> in;
    // Expected counts of dropped inputs and removed gates. XOR of x and x gives 2 and 1; a gate
    // decided as a whole, such as AND of x and not x, gives 0 and 1.
    int32_t inp, gates;
    std::vector<int32_t> after;  // inputs of the gate, when it stays
    int32_t port20 = 0;          // what port 20 reads when the gate went (encoded)
};

struct InputsTest : ReduceTest {
    int32_t inp = 0;
    int32_t gates = 0;

    // Line 1 of the given type reads the encoded inputs and drives port 20
    // plain and port 21 inverted.
    void single(int32_t type_word, const std::vector<int32_t>& in) {
        // The input count follows the row, so one helper serves a one-input gate as well as a DS4
        // with six inputs.
        std::map<int32_t, LineDesc> lines{{1, {type_word, static_cast<int32_t>(in.size()), 1}}, {20, out_port()},
                                          {21, out_port()}};
        for (int32_t p = 10; p <= 15; ++p) lines[p] = in_port();
        std::vector<Conn> conns{{1, 1, 20, 1}, {1, 1, 21, 1, true}};
        for (size_t k = 0; k < in.size(); ++k) {
            const int32_t v = in[k];
            const int32_t to = static_cast<int32_t>(k) + 1;
            conns.push_back(v == 0 || v == -1 ? Conn{0, v == 0 ? 0 : 1, 1, to} : Conn{std::abs(v), 1, 1, to, v < 0});
        }
        build(lines, conns, 10);
    }
    void run_gates() {
        inp = 0;
        gates = 0;
        Reduce::Merge_Inputs_Gates(net(), inp, gates);
        EXPECT_EQ(invariant(), "");
        EXPECT_EQ(equiv(), "");
    }
    // The counts, and the gate's inputs or what its ports read once it went.
    void expect(const GateCase& c) {
        EXPECT_EQ(inp, c.inp);
        EXPECT_EQ(gates, c.gates);
        if (c.after.empty()) {
            EXPECT_TRUE(freed(1));
            EXPECT_EQ(nl(20)[1], encoded(c.port20));
            // Port 21 was wired inverted, so it must hold port 20's word with the top bit flipped,
            // for constants as well as references. When port 20 reads 11 inverted, port 21 reads
            // 11 plain.
            EXPECT_EQ(nl(21)[1], static_cast<int32_t>(static_cast<uint32_t>(encoded(c.port20)) ^ 0x80000000u));
            return;
        }
        std::vector<int32_t> want;
        for (int32_t v : c.after) want.push_back(encoded(v));
        EXPECT_EQ(inputs(1), want);
    }
    void run_0_1() {
        inp = 0;
        gates = 0;
        Reduce::Merge_Inputs_0_1(net(), inp, gates);
        EXPECT_EQ(invariant(), "");
        EXPECT_EQ(equiv(), "");
    }
};


TEST_F(InputsTest, RepeatedAndComplementaryInputsOfGates) {
    // What is left after dropping inputs decides the gate. In XOR of x, not x and y the pair is
    // worth 1 and both inputs go; the single input left makes the gate a wire reading not y, hence
    // 2, 1 and -11.
    const std::vector<GateCase> cases{
        {"AND with a repeated input", AN, {10, 10, 11}, 1, 0, {10, 11}},
        {"XOR of x and x", EXO, {10, 10}, 2, 1, {}, 0},
        {"XOR of x, not x and y", EXO, {10, -10, 11}, 2, 1, {}, -11},
        {"XOR of x and not x", EXO, {10, -10}, 2, 1, {}, -1},
        {"OR of x, not x and y", OR, {10, -10, 11}, 0, 1, {}, -1},
        {"AND of x and not x", AN, {10, -10}, 0, 1, {}, 0},
        {"AND of three equal inputs", AN, {-12, -12, -12}, 2, 1, {}, -12},
        {"OR without repetition", OR, {10, 11, -12}, 0, 0, {10, 11, -12}},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        single(c.type, c.in);
        run_gates();
        expect(c);
    }
}

TEST_F(InputsTest, ConstantInputsOfGates) {
    // A neutral constant (0 for OR, 1 for AND) costs one input, while a deciding one removes the
    // gate without counting inputs. For XOR of 1, x and y the gate keeps plain x and y, so the
    // dropped 1 must reappear as an inversion outside its inputs; expect() does not look there,
    // equiv() has to catch it.
    const std::vector<GateCase> cases{
        {"OR with a constant 0", OR, {10, 0, 11}, 1, 0, {10, 11}},
        {"AND with a constant 1", AN, {-1, 10, 11}, 1, 0, {10, 11}},
        {"OR of constant 0 alone", OR, {0}, 1, 1, {}, 0},
        {"AND of constant 1 alone", AN, {-1}, 1, 1, {}, -1},
        {"XOR of 1 and 1", EXO, {-1, -1}, 2, 1, {}, 0},
        {"XOR of 1", EXO, {-1}, 1, 1, {}, -1},
        {"XOR of 1 and x", EXO, {-1, 10}, 1, 1, {}, -10},
        {"XOR of 1, x and y", EXO, {10, -1, 11}, 1, 0, {10, 11}},
        {"OR with a constant 1", OR, {10, -1, 11}, 0, 1, {}, -1},
        {"AND with a constant 0", AN, {10, 11, 0}, 0, 1, {}, 0},
        {"a one-input gate becomes a wire", OR, {-10}, 0, 1, {}, -10},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        single(c.type, c.in);
        run_0_1();
        expect(c);
    }
}

TEST_F(InputsTest, MessagesOnlyForRemovedGates) {
    single(AN, {10, 10, 11});
    Newnet::state.quiet = false;
    {
        // The inner scope ends this capture before the next begins, so each text belongs to one
        // run.
        Console::Capture cap;
        run_gates();
        EXPECT_EQ(cap.text(), "");
    }
    single(EXO, {10, 10});
    Console::Capture cap;
    run_gates();
    EXPECT_EQ(cap.text(), "Component 1 deleted.\n");
}

struct MuxCase {
    const char* what;
    int32_t type;
    std::vector<int32_t> in;
    int32_t inp, gates;
    int32_t gate_after;  // table code when the line became a gate, 0 when it went
    std::vector<int32_t> after;
};

TEST_F(InputsTest, MultiplexerRules) {
    // DS inputs are S, B, A, and S = 1 selects B: with A = 0 the output is S and B, code 2 on {10,
    // 11}. DS4 inputs are two selects, the first being the low bit, then four data inputs: row 2
    // has its only live data at index 2, so it is chosen by first 0 and second 1, giving AND of
    // not 10, 11 and 12.
    const std::vector<MuxCase> cases{
        {"S = 0", DS, {0, 11, 12}, 2, 1, 0, {}},
        {"S = 1", DS, {-1, 11, 12}, 2, 1, 0, {}},
        {"B = A", DS, {10, -11, -11}, 2, 1, 0, {}},
        {"A = 0", DS, {10, 11, 0}, 1, 0, 2, {10, 11}},
        {"A = 1", DS, {10, 11, -1}, 1, 0, 1, {-10, 11}},
        {"B = 0", DS, {10, 0, 12}, 1, 0, 2, {-10, 12}},
        {"B = 1", DS, {10, -1, 12}, 1, 0, 1, {10, 12}},
        {"B = not A", DS, {10, -12, 12}, 1, 0, 3, {10, 12}},
        {"generic DS with A = 0", generic("DS"), {10, 11, 0}, 1, 0, 2, {10, 11}},
        {"plain multiplexer", DS, {10, 11, 12}, 0, 0, 4, {10, 11, 12}},
        {"DS4 with equal data", DS4, {10, 11, -12, -12, -12, -12}, 4, 1, 0, {}},
        {"DS4 row 1", DS4, {10, 11, 0, 0, 0, 12}, 3, 0, 2, {10, 11, 12}},
        {"DS4 row 2", DS4, {10, 11, 0, 0, 12, 0}, 3, 0, 2, {-10, 11, 12}},
        {"DS4 row 3", DS4, {10, 11, 0, 12, 0, 0}, 3, 0, 2, {10, -11, 12}},
        {"DS4 row 4", DS4, {10, 11, 12, 0, 0, 0}, 3, 0, 2, {-10, -11, 12}},
        {"DS4 row 5", DS4, {10, 11, -1, -1, -1, 12}, 3, 0, 1, {-10, -11, 12}},
        {"DS4 row 6", DS4, {10, 11, -1, -1, 12, -1}, 3, 0, 1, {10, -11, 12}},
        {"DS4 row 7", DS4, {10, 11, -1, 12, -1, -1}, 3, 0, 1, {-10, 11, 12}},
        {"DS4 row 8", DS4, {10, 11, 12, -1, -1, -1}, 3, 0, 1, {10, 11, 12}},
        {"DS4 row 9", DS4, {10, 11, 12, -12, -12, 12}, 3, 0, 3, {10, 11, 12}},
        {"generic DS4T1 row 1", generic("DS4T1"), {10, 11, 0, 0, 0, 12}, 3, 0, 2, {10, 11, 12}},
        {"plain DS4", DS4, {10, 11, 12, 13, 14, 15}, 0, 0, 6, {10, 11, 12, 13, 14, 15}},
    };
    for (const MuxCase& c : cases) {
        SCOPED_TRACE(c.what);
        single(c.type, c.in);
        run_gates();
        EXPECT_EQ(inp, c.inp);
        EXPECT_EQ(gates, c.gates);
        EXPECT_EQ(freed(1), c.gate_after == 0);
        // A removed multiplexer has no inputs to compare; that its sinks read the right driver was
        // checked by equiv() in run_gates().
        if (c.gate_after == 0) continue;
        EXPECT_EQ(type(1), prim(c.gate_after));
        std::vector<int32_t> want;
        for (int32_t v : c.after) want.push_back(encoded(v));
        EXPECT_EQ(inputs(1), want);
    }
}

TEST_F(InputsTest, TwoMultiplexersUnderAThirdBecomeOneDS4) {
    // 1 = 12 ? 2 : 3 (2 read inverted); 2 = 10 ? 13 : 14; 3 = not 10 ? 15 : 11.
    build({{1, {DS, 3, 1}}, {2, {DS, 3, 1}}, {3, {DS, 3, 1}}, {10, in_port()}, {11, in_port()}, {12, in_port()},
           {13, in_port()}, {14, in_port()}, {15, in_port()}, {20, out_port()}},
          {{12, 1, 1, 1}, {2, 1, 1, 2, true}, {3, 1, 1, 3}, {10, 1, 2, 1}, {13, 1, 2, 2}, {14, 1, 2, 3},
           {10, 1, 3, 1, true}, {15, 1, 3, 2}, {11, 1, 3, 3}, {1, 1, 20, 1}},
          10);
    run_gates();
    EXPECT_EQ(inp, 0);  // the merge itself counts nothing
    EXPECT_EQ(gates, 0);
    EXPECT_TRUE(freed(2));
    EXPECT_TRUE(freed(3));
    EXPECT_EQ(type(1), DS4);
    EXPECT_EQ(inputs(1), (std::vector<int32_t>{ref(10), ref(12), ref(15), ref(11), ref(14, 1, true),
                                               ref(13, 1, true)}));
}

TEST_F(InputsTest, MultiplexersWithOtherSinksOrSelectsStay) {
    // 2 also feeds a port; in the second netlist 3 has another select.
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared);
        std::vector<Conn> conns{{12, 1, 1, 1}, {2, 1, 1, 2}, {3, 1, 1, 3}, {10, 1, 2, 1}, {13, 1, 2, 2},
                                {14, 1, 2, 3}, {shared ? 10 : 11, 1, 3, 1}, {15, 1, 3, 2}, {11, 1, 3, 3},
                                {1, 1, 20, 1}};
        if (shared) conns.push_back({2, 1, 21, 1});
        build({{1, {DS, 3, 1}}, {2, {DS, 3, 1}}, {3, {DS, 3, 1}}, {10, in_port()}, {11, in_port()}, {12, in_port()},
               {13, in_port()}, {14, in_port()}, {15, in_port()}, {20, out_port()}, {21, out_port()}},
              conns, 10);
        run_gates();
        EXPECT_EQ(type(1), DS);
        EXPECT_FALSE(freed(2));
    }
}

TEST_F(InputsTest, CarryLinesWaitForTheAdderExtraction) {
    single(AN, {10, 10, 0});
    Reduce::state.net_CARRY_arr = {1, 1};
    run_gates();
    EXPECT_EQ(inp + gates, 0);
    EXPECT_EQ(inputs(1).size(), 3u);
    // With the mark still in place and just this flag cleared, the same pass may now reduce the
    // line, and it goes.
    Reduce::state._skip_CARRY_comp = false;
    run_gates();
    EXPECT_TRUE(freed(1));
}

}  // namespace
