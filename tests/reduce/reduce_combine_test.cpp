/*
 * Checks Reduce::Replace_Gates, which dissolves a driver gate into the gates it feeds, and the
 * sink counter Fan_Out. Each test builds a small netlist from line descriptions and connections,
 * runs the reduction and then looks at the counters, the freed lines and the exact input order of
 * the sinks. Most go through run(), which also demands an intact netlist and an unchanged
 * function. The last two tests call Fan_Out directly, for its return encoding and for its fatal
 * stop.
 */
#include <gtest/gtest.h>

#include "common/console.h"
#include "reduce/reduce_fixture.h"

namespace {

using namespace TestReduce;

struct CombineTest : ReduceTest {
    // Counts freed drivers, while combined counts absorptions: a driver taken into two sinks gives
    // deleted 1 and combined 2.
    int32_t deleted = 0;
    int32_t combined = 0;
    // Both counters restart at 0, so a test can build and run several netlists in a loop. The
    // equivalence check compares the function, so expectations on inputs only have to pin down the
    // structure.
    void run(int32_t limit = 8, bool with_xor = true) {
        deleted = 0;
        combined = 0;
        Reduce::Replace_Gates(net(), limit, deleted, combined, with_xor);
        EXPECT_EQ(invariant(), "");
        EXPECT_EQ(equiv(), "");
    }
};

// Driver 1 (type dt, inputs from ports 10, 11) feeds input 2 of sink 2 (type
// st, input 1 from port 12); the sink drives port 20.
struct PairCase {
    int32_t dt, st;
    // Whether the sink reads the driver inverted.
    bool inv;
    std::vector<int32_t> sink_after;  // empty: not absorbed
};

// An inversion between the gates decides what may merge. By De Morgan ~(a & b) is ~a | ~b, so AND
// goes into OR only through an inversion, with both inputs inverted. For XOR ~(a ^ b) is ~a ^ b,
// so one inverted input is enough. ~(a & b) & c is no single AND, so that pair stays.
TEST_F(CombineTest, PairsOfTheSameFunctionAreAbsorbed) {
    const std::vector<PairCase> cases{
        {AN, AN, false, {ref(12), ref(10), ref(11)}},
        {AN, OR, true, {ref(12), ref(10, 1, true), ref(11, 1, true)}},
        {OR, AN, true, {ref(12), ref(10, 1, true), ref(11, 1, true)}},
        {EXO, EXO, true, {ref(12), ref(10, 1, true), ref(11)}},
        {EXO, EXO, false, {ref(12), ref(10), ref(11)}},
        {AN, AN, true, {}},
        {AN, OR, false, {}},
        {OR, EXO, false, {}},
        {DS, DS, false, {}},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dt << " into " << c.st << (c.inv ? " inverted" : ""));
        // DS takes three inputs, the gates two; the two extra connections below fill the third
        // input of driver and sink.
        const int32_t n = c.dt == DS ? 3 : 2;
        std::vector<Conn> conns{{10, 1, 1, 1}, {11, 1, 1, 2}, {12, 1, 2, 1}, {1, 1, 2, 2, c.inv}, {2, 1, 20, 1}};
        if (n == 3) conns.push_back({12, 1, 1, 3});
        if (n == 3) conns.push_back({11, 1, 2, 3});
        build({{1, {c.dt, n, 1}}, {2, {c.st, n, 1}}, {10, in_port()}, {11, in_port()}, {12, in_port()},
               {20, out_port()}},
              conns, 10);
        run();
        if (c.sink_after.empty()) {
            EXPECT_EQ(combined, 0);
            EXPECT_FALSE(freed(1));
        } else {
            EXPECT_EQ(combined, 1);
            EXPECT_EQ(deleted, 1);
            EXPECT_TRUE(freed(1));
            EXPECT_EQ(inputs(2), c.sink_after);
        }
    }
}

TEST_F(CombineTest, AGateIsCopiedIntoAtMostTwoSinks) {
    // AND 1 feeds two or three ANDs.
    for (int sinks : {2, 3}) {
        SCOPED_TRACE(sinks);
        std::map<int32_t, LineDesc> lines{{1, {AN, 2, 1}}, {10, in_port()}, {11, in_port()}, {12, in_port()}};
        std::vector<Conn> conns{{10, 1, 1, 1}, {11, 1, 1, 2}};
        for (int k = 0; k < sinks; ++k) {
            lines[2 + k] = {AN, 2, 1};
            lines[20 + k] = out_port();
            conns.push_back({12, 1, 2 + k, 1});
            conns.push_back({1, 1, 2 + k, 2});
            conns.push_back({2 + k, 1, 20 + k, 1});
        }
        build(lines, conns, 10);
        run();
        EXPECT_EQ(combined, sinks == 2 ? 2 : 0);
        EXPECT_EQ(deleted, sinks == 2 ? 1 : 0);
    }
}

// The driver is absorbed by AND 2 but must survive for OR 3, hence combined 1 with deleted 0.
TEST_F(CombineTest, AGateStaysForTheSinkOfAnotherFunction) {
    build({{1, {AN, 2, 1}}, {2, {AN, 2, 1}}, {3, {OR, 2, 1}}, {10, in_port()}, {11, in_port()}, {20, out_port()},
           {21, out_port()}},
          {{10, 1, 1, 1}, {11, 1, 1, 2}, {10, 1, 2, 1}, {1, 1, 2, 2}, {1, 1, 3, 1}, {11, 1, 3, 2}, {2, 1, 20, 1},
           {3, 1, 21, 1}},
          10);
    run();
    EXPECT_EQ(combined, 1);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(inputs(1), (std::vector<int32_t>{ref(10), ref(11)}));
    // Port 10 now appears twice: the driver's inputs are appended without merging duplicates.
    EXPECT_EQ(inputs(2), (std::vector<int32_t>{ref(10), ref(10), ref(11)}));
}

TEST_F(CombineTest, PortsAndSelfLoopsKeepTheGate) {
    // 1 feeds AND 2 and a port; 3 reads itself and feeds AND 4.
    build({{1, {AN, 2, 1}}, {2, {AN, 2, 1}}, {3, {OR, 2, 1}}, {4, {OR, 2, 1}}, {10, in_port()}, {11, in_port()},
           {20, out_port()}, {21, out_port()}, {22, out_port()}},
          {{10, 1, 1, 1}, {11, 1, 1, 2}, {10, 1, 2, 1}, {1, 1, 2, 2}, {1, 1, 21, 1}, {2, 1, 20, 1}, {10, 1, 3, 1},
           {3, 1, 3, 2}, {11, 1, 4, 1}, {3, 1, 4, 2}, {4, 1, 22, 1}},
          10);
    int32_t d = 0;
    int32_t c = 0;
    Reduce::Replace_Gates(net(), 8, d, c, true);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(invariant(), "");
}

// The driver's inputs replace the one sink input it fed, so the merged gate has dn + sn - 1: 4+5
// gives 8 and fits the limit 8, 5+5 gives 9 and does not, 2+2 gives 3 against a limit of 2. Ports
// shared by both gates count twice, since 5+5 reads just five different ports.
TEST_F(CombineTest, TheInputLimitCountsBothGates) {
    for (auto [dn, sn, absorbed] : {std::tuple{4, 5, true}, std::tuple{5, 5, false}, std::tuple{2, 2, false}}) {
        SCOPED_TRACE(testing::Message() << dn << "+" << sn);
        std::map<int32_t, LineDesc> lines{{1, {AN, dn, 1}}, {2, {AN, sn, 1}}, {30, out_port()}};
        std::vector<Conn> conns{{1, 1, 2, sn}, {2, 1, 30, 1}};
        for (int k = 0; k < dn; ++k) conns.push_back({10 + k, 1, 1, k + 1});
        for (int k = 0; k < sn - 1; ++k) conns.push_back({10 + k, 1, 2, k + 1});
        for (int k = 0; k < 5; ++k) lines[10 + k] = in_port();
        build(lines, conns, 10);
        run(dn == 2 ? 2 : 8);
        EXPECT_EQ(combined, absorbed ? 1 : 0);
    }
}

TEST_F(CombineTest, WithoutXorOnlyXorDriversStay) {
    build({{1, {EXO, 2, 1}}, {2, {EXO, 2, 1}}, {3, {AN, 2, 1}}, {4, {AN, 2, 1}}, {10, in_port()}, {11, in_port()},
           {20, out_port()}, {21, out_port()}},
          {{10, 1, 1, 1}, {11, 1, 1, 2}, {10, 1, 2, 1}, {1, 1, 2, 2}, {10, 1, 3, 1}, {11, 1, 3, 2}, {11, 1, 4, 1},
           {3, 1, 4, 2}, {2, 1, 20, 1}, {4, 1, 21, 1}},
          10);
    run(8, false);
    EXPECT_FALSE(freed(1));
    EXPECT_TRUE(freed(3));
    EXPECT_EQ(combined, 1);
}

// Since x ^ x is 0, XOR 2 reduces to port 10 and no longer reads the driver, so there is nothing
// left to combine.
TEST_F(CombineTest, ASinkThatSimplifiesAwayLeavesThePairAlone) {
    // XOR 2 reads driver 1 twice: its own simplification drops both readings.
    build({{1, {AN, 2, 1}}, {2, {EXO, 3, 1}}, {10, in_port()}, {11, in_port()}, {20, out_port()}},
          {{10, 1, 1, 1}, {11, 1, 1, 2}, {1, 1, 2, 1}, {1, 1, 2, 2}, {10, 1, 2, 3}, {2, 1, 20, 1}}, 10);
    run();
    EXPECT_EQ(combined, 0);
}

TEST_F(CombineTest, FanOutCountsComponentSinksAndMarksPorts) {
    build({{1, {AN, 0, 1}}, {2, {AN, 1, 1}}, {3, {AN, 1, 1}}, {10, out_port()}, {11, probe()}},
          {{1, 1, 2, 1}, {1, 1, 11, 1}, {1, 1, 3, 1}}, 10);
    int32_t pos = 0;
    EXPECT_EQ(Reduce::Fan_Out(net(), 1, pos, 2, 1), 2);  // the probe line does not count
    EXPECT_EQ(nl(1)[static_cast<size_t>(pos)], ref(3, 1));  // the last component entry
    Reduce::Insert_Pinref_net(net(), 10, 1, ref(1));
    EXPECT_LT(Reduce::Fan_Out(net(), 1, pos, 2, 1), 0);  // a port sets bit 31
    EXPECT_EQ(Reduce::Fan_Out(net(), 5, pos, 0, 0), 0);   // free line
}

TEST_F(CombineTest, ASignalSinkWithoutNameStopsWithTheMappingCode) {
    build({{1, {AN, 0, 1}}, {10, {0, 1, 1}}}, {{1, 1, 10, 1}}, 10);
    Caeconst::set_phase(Caeconst::phase_map);
    Console::Capture cap;
    int32_t pos = 0;
    // FAIL() returns from the test if no Stop is thrown, so the message is compared only after the
    // expected stop.
    try {
        Reduce::Fan_Out(net(), 1, pos, 2, 1);
        FAIL() << "no stop";
    } catch (const Caeconst::Stop& stop) {
        EXPECT_EQ(stop.code, 2);
    }
    EXPECT_EQ(cap.text(),
              "FATAL internal ERROR: name of signal line 10 not found\nprogram finished with exit code: 2\n");
}

}  // namespace
