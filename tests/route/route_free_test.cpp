#include <gtest/gtest.h>

#include "route_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;
using Fpga_route::TFPGA_route;
using Fpga_route::Tpos_arr;

// Driver 1 at (10, 10) with three sinks; driver 4 at (30, 30) with one.
struct FreeTest : RouteTest {
    void SetUp() override {
        RouteTest::SetUp();
        start({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}, {3, {kpe(1, 0), 8, 1}}, {4, {kpe(1, 0), 0, 1}},
               {5, {kpe(1, 0), 8, 1}}},
              {{1, 1, 2, 3}, {1, 1, 3, 3}, {1, 1, 5, 3}, {4, 1, 2, 4}},
              {{1, {10, 10}}, {2, {5, 6}}, {3, {7, 8}}, {4, {30, 30}}, {5, {9, 6}}});
    }
    // the cases write the input records directly
    TFPGA_route& R() {
        sync_hot();
        return RouteTest::R();
    }
    static Tnet src(int32_t x, int32_t y, int32_t i, int32_t s) {
        const auto& a = inp(x, y, i).free_arr.at(static_cast<size_t>(s));
        return {a[0], a[1]};
    }
};

TEST_F(FreeTest, SourcesAreRecordedOnceAndReleasedWhoeverHoldsThem) {
    struct Step {
        int32_t net, x, y, source, val;
        Tnet holder;  // of the source afterwards
        int32_t free;
    };
    const Step steps[] = {
        {1, 5, 6, 2, 1, {1, 1}, 7},  // recorded
        {1, 5, 6, 2, 1, {1, 1}, 7},  // again: no change
        {4, 5, 6, 2, 1, {1, 1}, 7},  // another net output leaves the holder
        {4, 5, 6, 4, 1, {4, 1}, 6},  // a second source
        {4, 5, 6, 2, 0, {0, 1}, 7},  // released whoever held it (the pin stays)
        {1, 5, 6, 4, 7, {4, 1}, 7},  // any other value only recounts
    };
    for (const Step& s : steps) {
        R().set_input_free_arr(s.net, 1, s.x, s.y, 3, s.source, s.val);
        EXPECT_EQ(src(5, 6, 3, s.source), s.holder) << "source " << s.source << " val " << s.val;
        EXPECT_EQ(free_cnt(5, 6, 3), s.free) << "source " << s.source << " val " << s.val;
    }
    // a recount repairs a wrong count; positions off the die core are left alone
    inp(5, 6, 3).free_arr[0][0] = -3;
    R().set_input_free_arr(1, 1, 5, 6, 3, 1, 2);
    EXPECT_EQ(free_cnt(5, 6, 3), 7);
    for (const Tpos p : {Tpos{0, 6}, Tpos{161, 6}, Tpos{5, 129}}) {
        R().set_input_free_arr(1, 1, p.x, p.y, 3, 1, 1);
        EXPECT_EQ(src(p.x, p.y, 3, 1), Tnet{}) << p.x << ":" << p.y;
        EXPECT_EQ(free_cnt(p.x, p.y, 3), 8);
    }
}

TEST_F(FreeTest, DiagonalSourcesAndTheirTest) {
    R().adjust_free_cnt(1, 1, {20, 20}, 4, 1);
    EXPECT_EQ(src(21, 21, 4, 5), (Tnet{1, 1}));
    EXPECT_EQ(src(19, 19, 4, 7), (Tnet{1, 1}));
    EXPECT_EQ(free_cnt(21, 21, 4), 7);
    EXPECT_EQ(free_cnt(19, 19, 4), 7);
    EXPECT_EQ(free_cnt(20, 20, 4), 8);
    R().adjust_free_cnt(4, 1, {20, 20}, 4, 0);
    EXPECT_EQ(free_cnt(21, 21, 4), 8);
    EXPECT_EQ(free_cnt(19, 19, 4), 8);

    // a corner whose two diagonal neighbours are off the die core
    R().adjust_free_cnt(1, 1, {160, 1}, 4, 1);
    EXPECT_EQ(src(159, 0, 4, 7), Tnet{});
    EXPECT_EQ(free_cnt(159, 0, 4), 8);

    struct Case {
        const char* what;
        int32_t free;  // of input 4 at (21, 21)
        Tnet net, net_i;
        bool ok;
    };
    const Case cases[] = {
        {"sources left", 2, {}, {}, true},
        {"no source left", 0, {}, {}, false},
        {"last source kept for the requesting net", 1, {}, {4, 1}, false},
        {"last source of its own request", 1, {}, {1, 1}, true},
        {"occupied input", -5, {4, 1}, {}, true},
    };
    for (const Case& c : cases) {
        auto& r = inp(21, 21, 4);
        r.free_arr[0][0] = c.free;
        r.net = c.net;
        r.net_i = c.net_i;
        EXPECT_EQ(R().test_free_cnt(1, 1, {20, 20}, 4), c.ok) << c.what;
    }
    inp(159, 0, 4).free_arr[0][0] = 0;
    inp(161, 2, 4).free_arr[0][0] = 0;
    EXPECT_TRUE(R().test_free_cnt(1, 1, {160, 1}, 4));
}

TEST_F(FreeTest, FreeCountAsTheTesterSeesIt) {
    inp(5, 6, 3).net_i = {1, 1};  // requested by net output 1_1
    inp(5, 6, 3).free_arr[0][0] = 5;
    EXPECT_EQ(R().test_input_free_arr(1, 1, 5, 6, 3), 5);
    EXPECT_EQ(R().test_input_free_arr(4, 1, 5, 6, 3), 4);
    inp(5, 6, 3).net_i = {-1, 0};  // held without request: no one waits
    EXPECT_EQ(R().test_input_free_arr(4, 1, 5, 6, 3), 5);
    for (const Tnet holder : {Tnet{1, 1}, Tnet{4, 1}}) {
        inp(5, 6, 3).net = holder;
        EXPECT_EQ(R().test_input_free_arr(1, 1, 5, 6, 3), 100);
    }
}

TEST(KorrDest, SwitchBoxBehindADestination) {
    struct Case {
        int32_t dir, range;
        Tpos dest, want;
    };
    const Case cases[] = {
        {1, 1, {7, 4}, {6, 4}}, {1, 1, {8, 4}, {6, 4}}, {1, 2, {8, 4}, {4, 4}}, {1, 2, {7, 4}, {4, 4}},
        {2, 1, {8, 5}, {8, 4}}, {3, 1, {8, 4}, {10, 4}}, {4, 2, {8, 5}, {8, 8}}, {0, 1, {7, 4}, {7, 4}},
        {5, 2, {8, 4}, {8, 4}}, {1, 0, {8, 4}, {7, 4}}, {1, 7, {7, 4}, {7, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFPGA_route::korr_dest(c.dir, c.range, c.dest), c.want)
            << c.dir << " " << c.range << " " << c.dest.x << ":" << c.dest.y;
}

TEST(KorrDest, PositionsReachedFromASwitchBox) {
    struct Case {
        int32_t dir;
        Tpos from, first, second;
    };
    const Case cases[] = {
        {3, {6, 4}, {5, 4}, {4, 4}}, {1, {6, 4}, {7, 4}, {8, 4}},
        {2, {1, 1}, {1, 2}, {1, 3}}, {4, {1, 1}, {1, 0}, {1, -1}},
    };
    for (const Case& c : cases) {
        Tpos_arr a{};
        a[1].pos = c.from;
        a[1].free = 42;
        TFPGA_route::inv_korr_dest(c.dir, a);
        EXPECT_EQ(a[0].free, 2);
        EXPECT_EQ(a[1].pos, c.first);
        EXPECT_EQ(a[2].pos, c.second);
        EXPECT_EQ(a[2].free, 42);
    }
    Tpos_arr a{};
    a[1].pos = {6, 5};  // no switch box
    TFPGA_route::inv_korr_dest(1, a);
    EXPECT_EQ(a[0].free, 0);
    EXPECT_EQ(a[1].pos, (Tpos{6, 5}));
}

TEST_F(FreeTest, TestedPositionsAndTheirCounts) {
    // switch box (20, 20), plane 3: direction 1 reaches (21, 20) and (22, 20)
    inp(21, 20, 3).free_arr[0][0] = 6;
    inp(22, 20, 3).free_arr[0][0] = 4;
    Tpos_arr a{};
    R().test_input_free_cnt(1, 1, 20, 20, 3, 1, 0, a);
    EXPECT_EQ(a[0].free, 2);
    EXPECT_EQ(a[0].pos, Tpos{});
    EXPECT_EQ(a[1].pos, (Tpos{21, 20}));
    EXPECT_EQ(a[1].free, 6);
    EXPECT_EQ(a[2].free, 4);

    // direction 0 tests the position itself, whatever stands there
    inp(21, 20, 3).net_i = {4, 1};
    R().test_input_free_cnt(1, 1, 21, 20, 3, 0, 0, a);
    EXPECT_EQ(a[0].free, 1);
    EXPECT_EQ(a[1].pos, (Tpos{21, 20}));
    EXPECT_EQ(a[1].free, 5);  // waits for another net output

    // no switch box: nothing tested, 100
    R().test_input_free_cnt(1, 1, 21, 20, 3, 1, 0, a);
    EXPECT_EQ(a[0].free, 0);
    EXPECT_EQ(a[1].free, 100);
    EXPECT_EQ(a[2].free, 100);

    // reached positions off the die core keep 100
    R().test_input_free_cnt(1, 1, 160, 2, 3, 1, 0, a);
    EXPECT_EQ(a[0].free, 2);
    EXPECT_EQ(a[1].free, 100);
    EXPECT_EQ(a[2].free, 100);

    // held and requested by the tester itself: one less, and the flag
    inp(22, 20, 3).net = {1, 1};
    inp(22, 20, 3).net_i = {1, 1};
    R().test_input_free_cnt(1, 1, 20, 20, 3, 1, 0, a);
    EXPECT_EQ(a[0].pos.x, -1);
    EXPECT_EQ(a[2].free, 3);
    // held by another net output: 100
    inp(22, 20, 3).net = {4, 1};
    R().test_input_free_cnt(1, 1, 20, 20, 3, 1, 0, a);
    EXPECT_EQ(a[0].pos.x, 0);
    EXPECT_EQ(a[2].free, 100);
}

TEST_F(FreeTest, AMazeSearchReservesOneSourcePerTest) {
    inp(21, 20, 3).free_arr[0][0] = 6;
    int32_t f = 0;
    for (const int32_t want : {6, 5, 4}) {
        R().test_input_free_cnt_alt_in(1, 1, 21, 20, 3, 0, 77, f, false);
        EXPECT_EQ(f, want);
    }
    R().test_input_free_cnt_alt_in(4, 1, 21, 20, 3, 0, 77, f, false);  // another net output starts anew
    EXPECT_EQ(f, 6);
    R().test_input_free_cnt_alt_in(4, 1, 21, 20, 3, 0, 78, f, false);  // and a new search
    EXPECT_EQ(f, 6);
    R().test_input_free_cnt_alt_in(4, 1, 21, 20, 3, 0, 78, f, false);
    EXPECT_EQ(f, 5);
    R().test_input_free_cnt_alt_in(4, 1, 21, 20, 3, 0, 0, f, false);  // no search: no reservation
    EXPECT_EQ(f, 6);

    // with rip-up, an input whose waiting net reaches it already counts as free
    auto& r = inp(21, 20, 3);
    r.free_arr[0][0] = 1;
    r.net_i = {4, 1};
    r.free_arr[2] = {4, 1};
    for (const bool ripup : {false, true}) {
        state.maze_ripup = ripup;
        R().test_input_free_cnt_alt_in(1, 1, 21, 20, 3, 0, 0, f, false);
        EXPECT_EQ(f, ripup ? 100 : 0);
    }
}

TEST_F(FreeTest, BlockedInputLine) {
    struct Case {
        const char* what;
        int32_t free;
        Tnet net, net_i;
        int64_t maze;
        bool printed;
    };
    const Case cases[] = {
        {"requested by another, no source left", 0, {}, {4, 1}, 0, true},
        {"the same during a maze search", 0, {}, {4, 1}, 9, false},
        {"no source left, no request", 0, {}, {}, 0, false},
        {"below zero", -1, {}, {}, 0, true},
        {"own routed input, one below", 0, {1, 1}, {1, 1}, 0, false},
        {"own routed input, two below", -1, {1, 1}, {1, 1}, 0, true},
    };
    for (const Case& c : cases) {
        for (const int32_t x : {21, 22}) {
            auto& r = inp(x, 20, 3);
            r.free_arr[0][0] = x == 22 ? c.free : 8;
            r.net = x == 22 ? c.net : Tnet{};
            r.net_i = x == 22 ? c.net_i : Tnet{};
        }
        int32_t f = 0;
        const Run out = run([&] { R().test_input_free_cnt_alt_in(1, 1, 20, 20, 3, 1, c.maze, f, true); });
        EXPECT_EQ(out.out, c.printed ? "Input: 3 an Position  20: 20 blockiert!\n" : "") << c.what;
    }
    // no switch box: 100, silent
    int32_t f = 0;
    const Run out = run([&] { R().test_input_free_cnt_alt_in(1, 1, 21, 20, 3, 2, 0, f, false); });
    EXPECT_EQ(f, 100);
    EXPECT_EQ(out.out, "");
}

TEST_F(FreeTest, AlternativeInputsOfUnroutedConnections) {
    // driver 1: sinks 2/3 at (5, 6), 3/3 at (7, 8), 5/3 at (9, 6); majority plane 3
    auto& E = rec(1);
    E.p_majo_plane[1] = 3;
    for (int32_t c = 1; c <= 3; ++c) con(1, 1, c).alt_pins = {3, 7, 11};
    EXPECT_TRUE(R().check_alt_inputs(1, 1, 1));
    inp(7, 8, 7).net_i = {4, 1};  // alternative 1 of the second sink waits for another net
    EXPECT_FALSE(R().check_alt_inputs(1, 1, 1));
    EXPECT_TRUE(R().check_alt_inputs(1, 1, 2));
    inp(7, 8, 7).net_i = {0, 4};  // no net
    EXPECT_TRUE(R().check_alt_inputs(1, 1, 1));
    inp(7, 8, 7).net_i = {1, 1};  // its own
    EXPECT_TRUE(R().check_alt_inputs(1, 1, 1));
    inp(7, 8, 7).net_i = {4, 1};
    con(1, 1, 2).routed = true;  // routed connections do not count
    EXPECT_TRUE(R().check_alt_inputs(1, 1, 1));
    con(1, 1, 2).routed = false;
    E.p_majo_plane[1] = 5;  // nor those on other planes
    EXPECT_TRUE(R().check_alt_inputs(1, 1, 1));
}

}  // namespace
