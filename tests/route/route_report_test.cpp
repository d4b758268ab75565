/*
 * Checks the bookkeeping that follows the routing of a connection. Recording a connection through
 * route_report sets its flags, input pin and multiplexer count, adds to running counters for some
 * modes, and prints either a full line with verbose or a progress dot without it. route_stat then
 * sorts single connection records into per-pin tallies, and route_mux_statistics prints a summary
 * from both sets of numbers. The counters live in the global route and generic states and
 * accumulate, so cases that compare exact values zero them first or build on the earlier sums.
 */
#include <gtest/gtest.h>

#include "route_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;
using Fpga_route::Troute_mode;

// Driver 1 at (10, 10): sinks 2/3, 2/5 and 3/1.
struct ReportTest : RouteTest {
    void SetUp() override {
        RouteTest::SetUp();
        start({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}, {3, {kpe(1, 0), 8, 1}}},
              {{1, 1, 2, 3}, {1, 1, 2, 5}, {1, 1, 3, 1}}, {{1, {10, 10}}, {2, {5, 6}}, {3, {7, 8}}});
    }
    // Net and positions are fixed for whichever connection c is reported, so the printed req and
    // set fields show the arguments passed here, not the placement of that connection's sink.
    void report(int32_t c, int32_t pin, int32_t mux, Troute_mode mode) {
        R().route_report(1, 1, c, pin, mux, {10, 10}, {5, 6}, {3, 4}, {7, 8}, mode);
    }
    // Index 0 of these arrays holds the total and the other indices the input pins or planes. A
    // name that matches none of the four selects the unrouted tally, which is how "unr" gets
    // there.
    static const std::vector<int32_t>& g(const char* which) {
        const auto& s = Fpga_generic::state;
        const std::string w = which;
        return w == "rcon" ? s.rcon_cnt_arr
               : w == "in" ? s.r_stat_inputs_routed
               : w == "pu" ? s.r_stat_plane_used_routed
               : w == "mux" ? s.r_stat_mux_routed
                            : s.r_stat_inputs_UNrouted;
    }
};

TEST_F(ReportTest, RecordByKind) {
    // fixed means that the mode sets fix_routed; counted means that it adds to the multiplexer and
    // connection counters. Only xy and maze count.
    struct Case {
        Troute_mode mode;
        const char* label;
        bool fixed, counted;
    };
    const Case cases[] = {
        {Troute_mode::xy, "XY-Connect:", false, true},
        {Troute_mode::maze, "Maze-Connect:", false, true},
        {Troute_mode::cp, "CP-Connect:", true, false},
        {Troute_mode::CLKIN, "CLKIN-Connect:", true, false},
        {Troute_mode::CFG_END, "CFG_END-Connect:", true, false},
        {Troute_mode::GLBOUT, "GLBOUT-Connect:", true, false},
        {Troute_mode::PLL_KPE, "PLL-KPE-Connect:", true, false},
        {Troute_mode::KPE_RAMO, "KPE_RAMO-Connect:", true, false},
        {Troute_mode::RAM_KPE, "RAM->KPE-Connect:", true, false},
        {Troute_mode::MULT_, "MULT internal routing", true, false},
        {Troute_mode::IO_SEL, "IO_SEL internal routing", false, false},
    };
    Fpga_generic::options._verbose = true;
    for (const Case& c : cases) {
        auto& t = con(1, 1, 2);
        t.routed = t.fix_routed = false;
        // Set beforehand so that the modes other than maze must be seen to clear it.
        t.maze = true;
        // The same connection is recorded in each round and the counters add up, so without this
        // reset the expected 3 and 1 would hold for the first round only.
        state.mux_cnt_arr.fill(0);
        std::fill(Fpga_generic::state.rcon_cnt_arr.begin(), Fpga_generic::state.rcon_cnt_arr.end(), 0);
        // Pin 4 differs from the connection's own pin 5, so the record must take the pin passed
        // in. The count is in units of 128: 3 * 128 + 5 = 389 prints and counts as 3 multiplexers,
        // while mux_cnt keeps 389 with its remainder.
        const Run r = run([&] { report(2, 4, 3 * 128 + 5, c.mode); });
        EXPECT_EQ(r.out, std::string(c.label) + " con:2     1_1 -> 2/4  req:  10:10   5:6  set:   3:4   7:8  MUX:  3\n");
        EXPECT_TRUE(t.routed) << c.label;
        EXPECT_EQ(t.maze, c.mode == Troute_mode::maze) << c.label;
        EXPECT_EQ(t.fix_routed, c.fixed) << c.label;
        EXPECT_EQ(t.plane_used, 4) << c.label;
        EXPECT_EQ(t.mux_cnt, 3 * 128 + 5) << c.label;
        EXPECT_EQ(state.mux_cnt_arr[4], c.counted ? 3 : 0) << c.label;
        EXPECT_EQ(state.mux_cnt_arr[0], c.counted ? 3 : 0) << c.label;
        EXPECT_EQ(g("rcon")[4], c.counted ? 1 : 0) << c.label;
        EXPECT_EQ(g("rcon")[0], c.counted ? 1 : 0) << c.label;
    }
    // a fixed connection recorded as IO_SEL stays fixed
    con(1, 1, 1).fix_routed = true;
    run([&] { report(1, 0, 0, Troute_mode::IO_SEL); });
    EXPECT_TRUE(con(1, 1, 1).fix_routed);
}

TEST_F(ReportTest, OwnPinAndSmallCounts) {
    Fpga_generic::options._verbose = true;
    // route pin 0: the connection's own pin; fewer than 128 is no multiplexer
    const Run r = run([&] { report(2, 0, 127, Troute_mode::xy); });
    EXPECT_EQ(r.out, "XY-Connect: con:2     1_1 -> 2/5  req:  10:10   5:6  set:   3:4   7:8  MUX:  0\n");
    EXPECT_EQ(con(1, 1, 2).plane_used, 5);
    EXPECT_EQ(state.mux_cnt_arr[0], 0);
    EXPECT_EQ(g("rcon")[5], 1);  // a joined sink: a connection without multiplexers
    run([&] { report(2, 0, 0, Troute_mode::maze); });
    run([&] { report(2, 0, 256, Troute_mode::xy); });  // xy after maze clears maze
    EXPECT_FALSE(con(1, 1, 2).maze);
    // Three records have been made on pin 5, and they count as three connections even though it is
    // the same one. The multiplexers sum to 0 + 0 + 256 / 128 = 2.
    EXPECT_EQ(g("rcon")[5], 3);
    EXPECT_EQ(state.mux_cnt_arr[5], 2);
}

TEST_F(ReportTest, ProgressDotOnEveryTenthRecord) {
    std::string out;
    for (int32_t k = 1; k <= 25; ++k) {
        // Verbose is off here, so dots replace the text lines. The connection index cycles through
        // 2, 3, 1; the dot depends on the number of records, not on the connection.
        out += run([&] { report(1 + k % 3, 0, 0, Troute_mode::cp); }).out;
        if (k == 9) {
            EXPECT_EQ(out, "");
        }
        if (k == 10) {
            EXPECT_EQ(out, ".");
        }
    }
    // Dots come at records 10 and 20; the remaining five print nothing but still raise dot_cnt to
    // 25.
    EXPECT_EQ(out, "..");
    EXPECT_EQ(state.dot_cnt, 25);
}

TEST_F(ReportTest, PassTallies) {
    struct Case {
        const char* what;
        bool routed;
        int32_t pin, plane_used, mux;
        int32_t in, pu, mux_at_pu, unrouted;  // increments at their index
    };
    // Routed inputs are tallied by refpin, while planes and multiplexers are tallied by
    // plane_used. With plane_used 0 only the input is counted, and the total in entry 0 of the
    // plane tally must stay 0 too. An unrouted record ignores its leftover plane and multiplexer
    // count.
    const Case cases[] = {
        {"routed through 3 multiplexers", true, 3, 7, 3 * 128, 1, 1, 3, 0},
        {"marked routed without record", true, 3, 0, 0, 1, 0, 0, 0},
        {"joined, no multiplexer", true, 3, 7, 0, 1, 1, 0, 0},
        {"unrouted", false, 3, 7, 3 * 128, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        auto& s = Fpga_generic::state;
        for (auto* a : {&s.r_stat_inputs_routed, &s.r_stat_plane_used_routed, &s.r_stat_mux_routed,
                        &s.r_stat_inputs_UNrouted})
            std::fill(a->begin(), a->end(), 0);
        Lib_fpga::Tnetref t;
        t.routed = c.routed;
        t.refpin = c.pin;
        t.plane_used = c.plane_used;
        t.mux_cnt = c.mux;
        // Works on a free-standing record, so the tallies depend on nothing but the four fields
        // set above.
        R().route_stat(t);
        EXPECT_EQ(g("in")[3], c.in) << c.what;
        EXPECT_EQ(g("in")[0], c.in) << c.what;
        EXPECT_EQ(g("pu")[7], c.pu) << c.what;
        EXPECT_EQ(g("pu")[0], c.pu) << c.what;
        EXPECT_EQ(g("mux")[7], c.mux_at_pu) << c.what;
        EXPECT_EQ(g("mux")[0], c.mux_at_pu) << c.what;
        EXPECT_EQ(g("unr")[3], c.unrouted) << c.what;
        EXPECT_EQ(g("unr")[0], c.unrouted) << c.what;
    }
}

TEST_F(ReportTest, StatisticsLine) {
    EXPECT_EQ(run([&] { R().route_mux_statistics(); }).out, "");  // nothing routed yet
    run([&] {
        report(1, 0, 2 * 128, Troute_mode::xy);
        report(2, 0, 1 * 128, Troute_mode::maze);
    });
    auto& s = Fpga_generic::state;
    s.r_stat_inputs_UNrouted[0] = 2;
    state.ripup_global_cnt = 7;
    // 2 + 1 multiplexers over 2 recorded connections give 1.50.
    EXPECT_EQ(run([&] { R().route_mux_statistics(); }).out,
              "\n\nRoute statistics:   MUX/Con: 1.50   not routed: 2   Ripups: 7\n");
    // 123456 / 2 = 61728.00 is wider than the five-character field, which grows rather than
    // cutting the number.
    state.mux_cnt_arr[0] = 123456;
    EXPECT_EQ(run([&] { R().route_mux_statistics(); }).out,
              "\n\nRoute statistics:   MUX/Con:61728.00   not routed: 2   Ripups: 7\n");

    // with verbose the per-pin table first
    state.mux_cnt_arr[0] = 3;
    // These pass tallies feed the table alone, apart from the unrouted total. The summary below
    // still shows 3 / 2 = 1.50 from the running counters, not 12 / 5.
    s.r_stat_mux_routed[0] = 12;
    s.r_stat_mux_routed[28] = 12;
    s.r_stat_inputs_routed[0] = 5;
    s.r_stat_inputs_routed[3] = 5;
    s.r_stat_inputs_UNrouted[3] = 2;
    s.r_stat_plane_used_routed[0] = 5;
    s.r_stat_plane_used_routed[7] = 5;
    Fpga_generic::options._verbose = true;
    const auto lines = lines_of(run([&] { R().route_mux_statistics(); }).out);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    // The label takes 3 characters and each column 7, column 0 being the total; the padding
    // shrinks from 5 to 4 once the pin number has two digits.
    std::string head = "      all ";
    for (int k = 1; k <= 28; ++k) head += std::string(k < 10 ? 5 : 4, ' ') + "I" + std::to_string(k);
    EXPECT_EQ(lines[2], head);
    auto row = [](const char* label, std::map<int, int> v) {
        std::string r = label;
        for (int k = 0; k <= 28; ++k) {
            const std::string n = std::to_string(v.count(k) ? v[k] : 0);
            r += std::string(7 - n.size(), ' ') + n;
        }
        return r;
    };
    EXPECT_EQ(lines[3], row("MUX", {{0, 12}, {28, 12}}));
    // Routed plus unrouted inputs: 5 + 2 = 7, both in the total and on pin 3.
    EXPECT_EQ(lines[4], row("all", {{0, 7}, {3, 7}}));
    EXPECT_EQ(lines[5], row("Con", {{0, 5}, {3, 5}}));
    EXPECT_EQ(lines[6], row("Cop", {{0, 5}, {7, 5}}));
    EXPECT_EQ(lines[7], row("Unr", {{0, 2}, {3, 2}}));
    EXPECT_EQ(lines[8], "Route statistics:   MUX/Con: 1.50   not routed: 2   Ripups: 7");
}

}  // namespace
