// The clock-side skew repairs on small routed device-1 designs: where the CP
// moves and the reposition search put the capturing (or launching) element,
// the cases that move nothing, and that every call leaves the design
// completely and legally routed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/strings_.h"
#include "netlist/_lib_fpga_delay.h"
#include "route_passes_fixture.h"

namespace {

using namespace TestSupport;

constexpr int32_t reg = kpe(1, 1);        // logic and a register: pin 9 its clock
constexpr int32_t wide = reg | (1 << 29);  // takes both input groups: shares a site with nobody
constexpr int32_t launch = 1, capture = 2, clock = 5, first_filler = 6;

// Launch 1 feeds capture 2 on input 1; 3 feeds the launch, 2 feeds 4; 5
// clocks 1 and 2 on pin 9. Fillers are further elements on layer 1 of their sites.
struct SkewClkTest : PassesTest {
    Lib_fpga::T_STA_inp_arr skew = Lib_fpga::T_STA_inp_arr(1);

    void TearDown() override {
        Lib_fpga::state.Pdel_file.reset();
        PassesTest::TearDown();
    }
    // linked: the launch feeds the capture (too long a run for the direct router across the die)
    void place(Tpos F, Tpos T, const std::vector<Tpos>& fillers = {}, int32_t capture_type = reg,
               bool linked = true) {
        std::map<int32_t, LineDesc> lines{{launch, {reg, 12, 1}}, {capture, {capture_type, 12, 1}},
                                          {3, {kpe(1, 0), 0, 1}},  {4, {kpe(1, 0), 12, 1}},
                                          {clock, {kpe(1, 0), 0, 1}}};
        std::vector<Conn> conns{{3, 1, launch, 1}, {capture, 1, 4, 1}, {clock, 1, launch, 9}, {clock, 1, capture, 9}};
        if (linked) conns.push_back({launch, 1, capture, 1});
        std::map<int32_t, Tpos> at{{launch, F},
                                   {capture, T},
                                   {3, {F.x, F.y + 10}},
                                   {4, {T.x, T.y + 10}},
                                   {clock, {std::max(F.x - 10, 1), F.y >= 21 ? F.y - 10 : F.y + 20}}};
        for (size_t k = 0; k < fillers.size(); ++k) {
            const int32_t l = first_filler + static_cast<int32_t>(k);
            lines[l] = {kpe(1, 0), 0, 1};
            at[l] = fillers[k];
        }
        start_placed(lines, conns, at);
        const Run r = route_all();
        ASSERT_EQ(r.code, -1) << r.out;
        ASSERT_EQ(check(true), "");
    }
    void delays(int32_t Dx, int32_t Dy) {
        auto d = std::make_shared<Lib_fpga::Tdel_all_rec>();
        d->KPE_del_tile_arr[Lib_fpga::ROUTING][12][3].val.rise[1] = Dx;
        d->KPE_del_tile_arr[Lib_fpga::ROUTING][14][5].val.rise[1] = Dy;
        d->KPE_del_tile_arr[Lib_fpga::ROUTING][14][5].name.set("CY2_COUTY2");
        Lib_fpga::state.Pdel_file = d;
    }
    void clock_box(Tpos low, Tpos high) {
        model->clk_array.resize(2);
        model->clk_array[0].netref = 1;
        model->clk_array[1].netref = clock * 512 + 1;
        model->clk_array[1].clk_box = {low, high};
    }
    // A path from the launch to the capture with the clock pins and the delay given.
    void path(int32_t from_pin, int32_t to_pin, int32_t delay, int32_t clk = clock) {
        Lib_fpga::T_STA_rec r;
        r.clk_ref = clk * 512 + 1;
        r.n_from_ref = launch * 512 + 1;
        r.n_from_clk_inp = from_pin;
        r.n_to_ref = capture * 512 + 1;
        r.n_to_clk_inp = to_pin;
        r.del.rise = {delay, delay, delay};
        skew.push_back(r);
        skew[0].clk_ref = static_cast<int32_t>(skew.size()) - 1;
    }
    Tpos at(int32_t e) { return rec(e).place_pos; }
    Run cp(int32_t mode) {
        return run([&] { R().route_clk_skew_CP(skew, mode); });
    }
    Run reposition() {
        return run([&] { R().reposition_clk_skew(skew); });
    }
    // After a call: nothing stopped, the routing complete and legal, and
    // the site grid holds every element where its record says.
    void routed_after(const Run& r) {
        ASSERT_EQ(r.code, -1) << r.out;
        EXPECT_FALSE(Fpga_route::state.skew_long_connect);
        EXPECT_EQ(check(true), "");
        for (const int32_t e : {launch, capture}) {
            const auto s = model->KPEpos(at(e).x, at(e).y);
            EXPECT_TRUE(s[0] == e || s[1] == e) << e;
        }
    }
};

// route_clk_skew rips up the one clock connection into the capture of a
// path clocked over the fabric at both ends, and routes it again.
TEST_F(SkewClkTest, ClockConnectionIntoTheCaptureRoutedAgain) {
    place({31, 41}, {41, 41});
    path(14, 9, 0);  // either end on the CP clock: not this repair's
    path(9, 14, 0);
    path(14, 14, 0);
    path(9, 9, 0, -1);  // from an output pad: no clock driver
    skew.back().clk_ref = -1;
    path(9, 9, 0);
    int32_t c = 0;
    for (int32_t k = 1; k <= con(clock, 1, 0).refline; ++k)
        if (con(clock, 1, k).refline == capture) c = k;
    ASSERT_GT(c, 0);
    Fpga_generic::options._verbose = true;
    const Run r = run([&] { R().route_clk_skew(skew); });
    routed_after(r);
    EXPECT_EQ(lines_with(r.out, "RIPUP"),
              std::vector<std::string>{"<-- RIPUP:        5_1 con:" + Strings_::frstr(c, 5) + "    Ripup_cnt: 0"});
    EXPECT_TRUE(con(clock, 1, c).routed);
    EXPECT_EQ(at(capture), (Tpos{41, 41}));
}

// Row orientation, 100 ps per CP step, clock box far around: the step s is
// |delay div 100| with bit 0 cleared and the capture moves s + 2 to the left.
struct CpStep {
    int32_t delay;
    int32_t shift;  // 0: no move
};
struct SkewClkCpStep : SkewClkTest, ::testing::WithParamInterface<CpStep> {};

TEST_P(SkewClkCpStep, CaptureShiftsLeftByTheStep) {
    const CpStep c = GetParam();
    place({31, 41}, {51, 41});
    delays(100, 100);
    clock_box({3, 3}, {121, 121});
    path(14, 14, c.delay);
    routed_after(cp(0));
    EXPECT_EQ(at(capture), (Tpos{51 - c.shift, 41}));
    EXPECT_EQ(at(launch), (Tpos{31, 41}));
}

INSTANTIATE_TEST_SUITE_P(Steps, SkewClkCpStep,
                         ::testing::Values(CpStep{0, 2}, CpStep{99, 2}, CpStep{500, 6}, CpStep{-500, 6},
                                           CpStep{699, 8}, CpStep{-999, 10}, CpStep{-1000, 0},
                                           CpStep{-5000, 0}));

// The box edges: a capturing move needs its target strictly right of low.x,
// a launching move strictly left of high.x; the launching move comes when
// the capturing one is not allowed. s = 4 (delay 500): shift 6.
struct CpEdge {
    int32_t low_x, high_x;
    Tpos launch_to, capture_to;
};
struct SkewClkCpEdge : SkewClkTest, ::testing::WithParamInterface<CpEdge> {};

TEST_P(SkewClkCpEdge, CaptureOrLaunchMoves) {
    const CpEdge c = GetParam();
    place({31, 41}, {41, 41});
    delays(100, 100);
    clock_box({c.low_x, 3}, {c.high_x, 121});
    path(14, 14, 500);
    routed_after(cp(1));
    EXPECT_EQ(at(launch), c.launch_to);
    EXPECT_EQ(at(capture), c.capture_to);
}

INSTANTIATE_TEST_SUITE_P(Edges, SkewClkCpEdge,
                         ::testing::Values(CpEdge{34, 99, {31, 41}, {35, 41}},   // target one right of low.x
                                           CpEdge{35, 99, {37, 41}, {41, 41}},   // target on low.x: launch moves
                                           CpEdge{35, 38, {37, 41}, {41, 41}},   // launch target one left of high.x
                                           CpEdge{35, 37, {31, 41}, {41, 41}})); // launch target on high.x: nothing

TEST_F(SkewClkTest, CpMovesOnlyPathsClockedAtPin14OnBothEnds) {
    place({31, 41}, {41, 41});
    delays(100, 100);
    clock_box({3, 3}, {121, 121});
    path(9, 14, 0);
    path(14, 9, 0);
    path(9, 9, 0);
    routed_after(cp(0));
    EXPECT_EQ(at(capture), (Tpos{41, 41}));
    EXPECT_EQ(at(launch), (Tpos{31, 41}));
}

// A capture target off the usable core falls back to the launching move; a
// capture target refused by the exchange check moves nothing at all.
TEST_F(SkewClkTest, UnusableTargetFallsBackRefusedExchangeDoesNot) {
    place({31, 41}, {41, 41});
    delays(100, 100);
    clock_box({3, 3}, {121, 121});
    path(14, 14, 0);
    model->KPEpos(39, 41)[0] = model->KPEpos(39, 41)[1] = Fpga_generic::no_site;
    routed_after(cp(0));
    EXPECT_EQ(at(capture), (Tpos{41, 41}));
    EXPECT_EQ(at(launch), (Tpos{33, 41}));
}

TEST_F(SkewClkTest, RefusedCaptureExchangeDoesNotFallBack) {
    // the capture takes both input groups; the target's layer 2 holds another element
    place({31, 41}, {41, 41}, {{39, 41}}, wide);
    auto& site = model->KPEpos(39, 41);
    site[1] = site[0];
    site[0] = 0;
    delays(100, 100);
    clock_box({3, 3}, {121, 121});
    path(14, 14, 0);
    routed_after(cp(0));
    EXPECT_EQ(at(capture), (Tpos{41, 41}));
    EXPECT_EQ(at(launch), (Tpos{31, 41}));
}

// An occupied target: the capture swaps places with the element there; a
// target filled on both layers takes the whole site.
TEST_F(SkewClkTest, CaptureSwapsWithTheOccupant) {
    place({31, 41}, {41, 41}, {{39, 41}});
    auto& site = model->KPEpos(39, 41);
    site[1] = site[0];  // the filler on both layers
    delays(100, 100);
    clock_box({3, 3}, {121, 121});
    path(14, 14, 0);
    routed_after(cp(0));
    EXPECT_EQ(at(capture), (Tpos{39, 41}));
    EXPECT_EQ(at(first_filler), (Tpos{41, 41}));
    EXPECT_EQ(model->KPEpos(41, 41), (Fpga_generic::T2lint{first_filler, first_filler}));
}

// With the clock coming up from the bottom edge through GLBOUT the moves go
// along the column with the column quotient.
TEST_F(SkewClkTest, BottomClockMovesAlongTheColumn) {
    // an unconnected line stands for the GLBOUT element
    place({41, 31}, {41, 51}, {{101, 101}});
    delays(1000, 100);
    clock_box({3, 3}, {121, 121});
    model->glbout = first_filler;
    Fpga_route::state.glb_use_CP_clks_bottom = true;
    path(14, 14, 500, first_filler);
    routed_after(cp(0));
    EXPECT_EQ(at(capture), (Tpos{41, 45}));
    // the chain through the bottom is an option: then rows again (q_x 0, shift 2)
    Fpga_generic::options._use_CP_clks_bottom_chain = true;
    routed_after(cp(0));
    EXPECT_EQ(at(capture), (Tpos{39, 45}));
}

// A zero step delay leaves the path alone with a warning naming the entry.
struct ZeroDelay {
    int32_t Dx, Dy;
    const char* line;
};
struct SkewClkZero : SkewClkTest, ::testing::WithParamInterface<ZeroDelay> {};

TEST_P(SkewClkZero, PathSkippedWithAWarning) {
    const ZeroDelay c = GetParam();
    place({31, 41}, {41, 41});
    delays(c.Dx, c.Dy);
    clock_box({3, 3}, {121, 121});
    path(14, 14, 500);
    const Run r = cp(0);
    routed_after(r);
    EXPECT_EQ(lines_with(r.out, "WARNING"), std::vector<std::string>{c.line});
    EXPECT_EQ(at(capture), (Tpos{41, 41}));
    EXPECT_EQ(at(launch), (Tpos{31, 41}));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SkewClkZero,
    ::testing::Values(ZeroDelay{0, 100, "WARNING: Delay entry ROUTING 12 -> 3 is 0 ps, skew path 1 skipped"},
                      ZeroDelay{100, 0,
                                "WARNING: Delay entry ROUTING 14 -> 5 (CY2_COUTY2) is 0 ps, skew path 1 skipped"}));

// A record's line, then after each move tried the record number, which
// closes the exchange trace or stands alone when fixed elements refused it.
TEST_F(SkewClkTest, CpVerboseLines) {
    place({31, 41}, {51, 41}, {{35, 41}});
    rec(first_filler).place_attrib |= 1;  // fixed
    delays(100, 300);
    clock_box({3, 3}, {121, 121});
    path(9, 9, 0);
    path(14, 14, 1234);
    path(14, 14, -1234);  // q_x -12: listed, not moved
    path(14, 14, 0);      // to (35, 41), which the fixed element holds
    Fpga_generic::options._verbose = true;
    const Run r = cp(0);
    routed_after(r);
    // paths 3 and 4 are measured after path 2 moved the capture to (37, 41)
    const std::vector<std::string> want{"   2   20      12    4      1234", "x51y41 <-> x37y41",
                                        "   3    6     -12   -4     -1234", "   4    6       0    0         0",
                                        "       4"};
    std::vector<std::string> got;
    for (const std::string& l : lines_of(r.out)) {
        if (got.size() == want.size()) break;  // the routing run's own lines come after them
        if (l.rfind(want[1], 0) == 0) {
            EXPECT_EQ(l.substr(l.size() - 8), "       2") << l;
            got.push_back(want[1]);
        } else if (l == want[0] || l == want[2] || l == want[3] || l == want[4]) {
            got.push_back(l);
        }
    }
    EXPECT_EQ(got, want) << r.out;
    EXPECT_EQ(at(capture), (Tpos{37, 41}));
    EXPECT_EQ(at(first_filler), (Tpos{35, 41}));
}

// reposition_clk_skew: a path of length 12 along a row (lo 8, hi 9) tries
// the sites at distances 8 and 6 from the launch; the first free one ends
// the search, else the site at 6 is taken occupied or not. The candidate
// steps 2 per axis, so a diagonal path shortens by 4 per step.
struct Reposition {
    Tpos F, T;
    std::vector<Tpos> fillers;
    Tpos capture_to;
};
struct SkewClkReposition : SkewClkTest, ::testing::WithParamInterface<Reposition> {};

TEST_P(SkewClkReposition, CaptureMovesTowardsTheLaunch) {
    const Reposition c = GetParam();
    place(c.F, c.T, c.fillers);
    path(9, 9, 0);
    routed_after(reposition());
    EXPECT_EQ(at(capture), c.capture_to);
    EXPECT_EQ(at(launch), c.F);
    for (size_t k = 0; k < c.fillers.size(); ++k) {
        const int32_t f = first_filler + static_cast<int32_t>(k);
        EXPECT_EQ(at(f), c.fillers[k] == c.capture_to ? c.T : c.fillers[k]) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sites, SkewClkReposition,
    ::testing::Values(Reposition{{11, 41}, {23, 41}, {}, {19, 41}},                      // free at 8
                      Reposition{{11, 41}, {23, 41}, {{21, 41}}, {19, 41}},              // 10 is never a stop
                      Reposition{{11, 41}, {23, 41}, {{19, 41}}, {17, 41}},              // free at 6
                      Reposition{{11, 41}, {23, 41}, {{19, 41}, {17, 41}}, {17, 41}},    // taken at 6
                      Reposition{{21, 41}, {25, 41}, {}, {25, 41}},                      // length 4: untouched
                      Reposition{{11, 31}, {19, 39}, {}, {15, 35}}));                    // 16 -> 12 -> 8

// The clamp into the clock box: the launch lies left of the box, the site
// at the clamped column's left is taken; every further step would be undone
// by the clamp. The search ends there and the capture goes to the box edge.
TEST_F(SkewClkTest, ClampedSearchEnds) {
    place({11, 41}, {31, 41}, {{25, 41}});
    clock_box({27, 3}, {121, 121});
    path(9, 9, 0);
    Fpga_generic::options._verbose = true;
    const Run r = reposition();
    routed_after(r);
    EXPECT_EQ(at(capture), (Tpos{27, 41}));
    EXPECT_EQ(at(first_filler), (Tpos{25, 41}));
    // the record number closes the exchange trace
    const auto traces = lines_with(r.out, "x31y41 <-> x27y41");
    ASSERT_EQ(traces.size(), 1u) << r.out;
    EXPECT_EQ(traces[0].substr(traces[0].size() - 8), "       1");
}

// The same far from the box: the steps leave the box until the candidate
// comes close enough to be clamped back to the box corner, from where the
// same steps would follow for ever. The second return to the corner ends it.
TEST_F(SkewClkTest, ClampCycleEnds) {
    place({11, 11}, {99, 81}, {{77, 59}, {79, 59}}, reg, false);
    clock_box({95, 75}, {104, 83});
    path(9, 9, 0);
    routed_after(reposition());
    EXPECT_EQ(at(capture), (Tpos{95, 75}));
}

}  // namespace
