#include <gtest/gtest.h>

#include <set>

#include "common/sort_generic.h"
#include "route_xy_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;
using Fpga_route::TFPGA_route;

Tpos drive_box(Tpos from, int32_t plane) {
    Tpos s;
    Fpga_generic::KPE_to_SB_OUTMUX_pos(from.x, from.y, 1, plane, s.x, s.y);
    return s;
}

// Driver 1 at (21, 21) with sinks on pin 1: 2 at (41, 30); 5 one step past
// its own drive box in +y; 6 far away at (60, 50); 7 diagonally above 5;
// 10 at (46, 40). Driver 3 at (51, 35) feeds 4 at (42, 30) on pin 1; driver
// 8 at (71, 71) feeds 9 at (75, 72) on pin 2. Sinks 2 and 4 both take the
// +x multiplexer of the box (40, 30).
struct MazeTest : XyTest {
    const Tpos A{21, 21};
    const Tpos s_A = drive_box(A, 1);
    const Tpos sink5{s_A.x, s_A.y + 1};
    const Tpos sink7{s_A.x + 1, s_A.y + 2};
    const Tpos box{40, 30};

    void SetUp() override {
        XyTest::SetUp();
        start_xy({{1, {kpe(1, 0), 0, 1}},
                  {2, {kpe(1, 0), 12, 1}},
                  {3, {kpe(1, 0), 0, 1}},
                  {4, {kpe(1, 0), 12, 1}},
                  {5, {kpe(1, 0), 12, 1}},
                  {6, {kpe(1, 0), 12, 1}},
                  {7, {kpe(1, 0), 12, 1}},
                  {8, {kpe(1, 0), 0, 1}},
                  {9, {kpe(1, 0), 12, 1}},
                  {10, {kpe(1, 0), 12, 1}}},
                 {{1, 1, 2, 1}, {1, 1, 5, 1}, {1, 1, 6, 1}, {1, 1, 7, 1}, {1, 1, 10, 1}, {3, 1, 4, 1}, {8, 1, 9, 2}},
                 {{1, A},
                  {2, {41, 30}},
                  {3, {51, 35}},
                  {4, {42, 30}},
                  {5, sink5},
                  {6, {60, 50}},
                  {7, sink7},
                  {8, {71, 71}},
                  {9, {75, 72}},
                  {10, {46, 40}}});
    }

    struct Maze {
        bool ok = false;
        int32_t m_cnt = -1;
    };
    Maze maze(int32_t e, int32_t c, bool ripup = false, int32_t rand_nr = 1) {
        state.maze_ripup = ripup;
        Maze r;
        r.ok = R().route_maze_reverse(e, 1, 0, alt_pins(e, 1, c), c, rand_nr, 1, r.m_cnt);
        return r;
    }
    // Seeds of the sink input at p on plane 1 (the feeding multiplexers of
    // p and of its diagonal neighbours).
    std::vector<Mux> seeds_of(Tpos p) {
        std::vector<Mux> v;
        for (const Tpos q : {p, Tpos{p.x + 1, p.y + 1}, Tpos{p.x - 1, p.y - 1}})
            for (int32_t d = 1; d <= 4; ++d) {
                const Tpos s = TFPGA_route::korr_dest(d, 1, q);
                v.push_back({s.x, s.y, 1, d});
            }
        return v;
    }
    // Fixes every multiplexer of `muxes` but `keep` (a fixed one is never entered).
    void fix(const std::vector<Mux>& muxes, int32_t bit, Mux keep = {0, 0, 0, -1}) {
        for (const Mux& m : muxes)
            if (!(m.x == keep.x && m.y == keep.y && m.dir == keep.dir)) {
                auto& a = sb(m.x, m.y, m.plane, m.dir).attrib;
                a = bit != 0 ? (a | 1) : (a & ~1);
            }
        sync_hot();
    }
    // Live entries of a route list by direction: (x, y, dir).
    std::set<std::array<int32_t, 3>> live(int32_t e) {
        std::set<std::array<int32_t, 3>> v;
        const auto& L = routes(e, 1);
        for (int32_t i = 1; !L.empty() && i <= L[0].x; ++i)
            if (L[static_cast<size_t>(i)].x != -10) v.insert({L[static_cast<size_t>(i)].x, L[static_cast<size_t>(i)].y, L[static_cast<size_t>(i)].dir});
        return v;
    }
    TFPGA_route::Tmaze_context context(bool ripup) {
        TFPGA_route::Tmaze_context c;
        c.netindex = 1;
        c.outpin = 1;
        c.refpin = 1;
        c.target_pin = 1;
        c.loc_maze_ripup = ripup;
        c.pos_area_min = {-1, -1};
        c.pos_area_max = {model->xsize + 2, model->ysize + 2};
        c.idx_rand = ++state.maze_stamp;
        return c;
    }
    // A wave of one element (x, y, dir) on plane 1 after one more wave step.
    const TFPGA_route::Tarr_maze& one_step(TFPGA_route::Tmaze_context& c, Tpos p, int32_t dir) {
        auto& w = state.maze_mux_arr;
        w.assign(2, TFPGA_route::Tmaze{});
        w[0].mux_dir = 1;
        w[1].x = p.x;
        w[1].y = p.y;
        w[1].mux_dir = dir;
        w[1].plane = 1;
        int32_t status = 1;
        R().search_all_reverse(c, status);
        return w;
    }
};

TEST_F(MazeTest, SeedThatIsATargetAndASinkAlreadyReached) {
    // a seed of the sink (or of its diagonal neighbour) is a drive position of
    // its own driver: found in the first wave step, one multiplexer
    const Maze r = maze(1, 2);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.m_cnt, 128);
    ASSERT_EQ(live(1).size(), 1u);
    EXPECT_EQ((*live(1).begin())[0], s_A.x);
    EXPECT_EQ((*live(1).begin())[1], s_A.y);
    EXPECT_EQ(inp(sink5.x, sink5.y, 1).net, (Tnet{1, 1}));
    EXPECT_TRUE(con(1, 1, 2).maze);
    EXPECT_EQ(check(), "");

    // sink 7's (-1, -1) neighbour carries the net on its pin: no multiplexer, selector 12
    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    const Maze j = maze(1, 4);
    ASSERT_TRUE(j.ok);
    EXPECT_EQ(j.m_cnt, 0);
    EXPECT_EQ(live(1).size(), 1u);
    EXPECT_EQ(inputs(1, 1)[static_cast<size_t>(inp(sink7.x, sink7.y, 1).inp_mux_arr_idx)].dir, 12);
    EXPECT_TRUE(con(1, 1, 4).routed);
    EXPECT_TRUE(con(1, 1, 4).maze);
    EXPECT_NE(cap.text().find("Maze-Connect: con:4     1_1 -> 7/1"), std::string::npos) << cap.text();
    EXPECT_NE(cap.text().find("set:   0:0   0:0  MUX:  0"), std::string::npos) << cap.text();
    EXPECT_EQ(check(), "");
}

TEST_F(MazeTest, WireStepsFollowTheBoxAndStopAtTheArea) {
    struct Case {
        Tpos p;
        int32_t area_max_x;  // 0: the whole die
        std::vector<int32_t> lengths;
    };
    // (60, 60) is a small box, (61, 61) a big one; the wave goes back
    // against the -x wire, towards higher x
    for (const Case& k : std::vector<Case>{{{60, 60}, 0, {2, 4}},
                                           {{61, 61}, 0, {2, 4, 8, 12, 16, 20}},
                                           {{61, 61}, 61 + 9, {2, 4, 8}},
                                           {{61, 61}, 61 + 1, {}}}) {
        TFPGA_route::Tmaze_context c = context(false);
        if (k.area_max_x > 0) c.pos_area_max.x = k.area_max_x;
        const auto& w = one_step(c, k.p, 3);
        std::vector<int32_t> got;
        for (int32_t i = 2; i <= w[0].mux_dir; ++i) {
            const auto& e = w[static_cast<size_t>(i)];
            if (e.mux_dir == 3 && e.y == k.p.y && e.x > k.p.x) got.push_back(e.x - k.p.x);
        }
        EXPECT_EQ(got, k.lengths) << k.p.x << " " << k.area_max_x;
        EXPECT_EQ(w[0].x, 1);  // one wave step
    }
}

TEST_F(MazeTest, TurnThroughForeignNets) {
    const Tpos P{61, 61};
    auto take = [&](int32_t e, int32_t c, int32_t dir) {
        begin(e, 1, c);
        ASSERT_TRUE(R().set_mux(e, 1, P.x, P.y, 1, dir, false));
    };
    auto turn_elements = [&](bool ripup) {
        TFPGA_route::Tmaze_context c = context(ripup);
        std::vector<TFPGA_route::Tmaze> v;
        const auto& w = one_step(c, P, 1);
        for (int32_t i = 2; i <= w[0].mux_dir; ++i)
            if (w[static_cast<size_t>(i)].mux_dir == 2) v.push_back(w[static_cast<size_t>(i)]);
        return v;
    };
    ASSERT_FALSE(turn_elements(false).empty());  // free: wires in +y direction
    // the central multiplexer of net 3 and the +y one of net 8: refused
    take(3, 1, 0);
    take(8, 1, 2);
    EXPECT_TRUE(turn_elements(true).empty());
    // without rip-up, no other net is entered at all
    EXPECT_TRUE(turn_elements(false).empty());
    // both of net 3 with the same connections: the turn itself enters the wave with the collision
    int32_t gone = 0;
    R().del_mux(8, 1, P.x, P.y, 2, 1, gone);
    take(3, 1, 2);
    const auto v = turn_elements(true);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].x, P.x);
    EXPECT_EQ(v[0].y, P.y);
    EXPECT_EQ(v[0].net, (Tnet{3, 1}));
    EXPECT_EQ(v[0].idx, sb(P.x, P.y, 1, 2).mux_arr_idx);
    EXPECT_EQ(v[0].prev, 1);
}

TEST_F(MazeTest, CandidatesRankByRipUpsThenSize) {
    auto path = [](int32_t idx, int32_t ripups, int32_t size) {
        TFPGA_route::Tpath p;
        p.idx = idx;
        p.size = size;
        p.con_arr.resize(static_cast<size_t>(ripups) + 1);
        p.con_arr[0].net[0] = ripups;
        for (int32_t k = 1; k <= ripups; ++k) p.con_arr[static_cast<size_t>(k)] = {{3, 1}, k};
        return p;
    };
    // a path without rip-up first whatever its size; then fewer rip-ups; then the smaller
    TFPGA_route::Tsize_arr a{path(0, 0, 0), path(1, 2, 256), path(2, 1, 9000), path(3, 0, 5000), path(4, 1, 384),
                             path(5, 0, 640)};
    Sort_generic::QuickSort(a, 1, 5, TFPGA_route::cmp_better_path);
    std::vector<int32_t> order;
    for (size_t k = 1; k <= 5; ++k) order.push_back(a[k].idx);
    EXPECT_EQ(order, (std::vector<int32_t>{5, 3, 4, 2, 1}));
    EXPECT_FALSE(TFPGA_route::cmp_better_path(path(1, 1, 384), path(2, 1, 384)));
    EXPECT_FALSE(TFPGA_route::cmp_better_path(path(2, 1, 384), path(1, 1, 384)));
}

TEST_F(MazeTest, WaveStopsAboveNineTenthsOfItsList) {
    for (const int32_t n : {900000, 900001}) {
        TFPGA_route::Tmaze_context c = context(false);
        auto& w = state.maze_mux_arr;
        TFPGA_route::Tmaze e;
        e.x = 61;
        e.y = 61;
        e.mux_dir = 1;
        e.plane = 1;
        w.assign(static_cast<size_t>(n) + 1, e);
        w[0] = TFPGA_route::Tmaze{};
        w[0].mux_dir = n;
        w[0].x = n - 1;  // only the last element waits
        int32_t status = 1;
        R().search_all_reverse(c, status);
        if (n == 900000) {
            EXPECT_GT(w[0].mux_dir, n);
            EXPECT_EQ(w[0].x, n);
        } else {
            EXPECT_EQ(w[0].mux_dir, n);
            EXPECT_EQ(w[0].x, n - 1);
        }
    }
}

TEST_F(MazeTest, TurnInsideABoxTakesThreeMultiplexersAndCountsTwo) {
    const Maze r = maze(1, 3);
    ASSERT_TRUE(r.ok);
    int32_t dir_muxes = 0;
    std::map<std::pair<int32_t, int32_t>, std::set<int32_t>> by_box;
    for (const auto& m : live(1)) {
        by_box[{m[0], m[1]}].insert(m[2]);
        if (m[2] != 0) ++dir_muxes;
    }
    EXPECT_EQ(r.m_cnt, 128 * dir_muxes);
    EXPECT_EQ(state.global_set_mux_cnt, r.m_cnt);
    bool turn = false;
    for (const auto& [b, dirs] : by_box)
        if (dirs.count(0) != 0 && dirs.size() >= 3) turn = true;
    EXPECT_TRUE(turn);
    EXPECT_EQ(con(1, 1, 3).mux_cnt, r.m_cnt);
    EXPECT_EQ(check(), "");
}

TEST_F(MazeTest, DiagonalSeedSetsSelector34) {
    const Tpos d0{46, 40};
    // only the seeds of the (+1, +1) neighbour stay usable
    std::vector<Mux> blocked;
    for (const Tpos q : {d0, Tpos{d0.x - 1, d0.y - 1}})
        for (int32_t d = 1; d <= 4; ++d) {
            const Tpos s = TFPGA_route::korr_dest(d, 1, q);
            blocked.push_back({s.x, s.y, 1, d});
        }
    fix(blocked, 1);
    const Maze r = maze(1, 5);
    ASSERT_TRUE(r.ok);
    const Tpos n{d0.x + 1, d0.y + 1};
    EXPECT_EQ(inp(n.x, n.y, 1).net, (Tnet{1, 1}));
    EXPECT_GE(inputs(1, 1)[static_cast<size_t>(inp(n.x, n.y, 1).inp_mux_arr_idx)].dir, 1);
    EXPECT_EQ(inputs(1, 1)[static_cast<size_t>(inp(d0.x, d0.y, 1).inp_mux_arr_idx)].dir, 34);
    EXPECT_EQ(r.m_cnt, 128 * live_dir_muxes(1, 1));
    fix(blocked, 0);
    EXPECT_EQ(check(), "");
}

TEST_F(MazeTest, RipUpRoutesAndRoutesAgainWhatItRippedUp) {
    const Mux shared{box.x, box.y, 1, 1};
    // net 3 reaches its sink (42, 30) through the shared multiplexer only
    const std::vector<Mux> b_seeds = seeds_of({42, 30});
    fix(b_seeds, 1, shared);
    ASSERT_TRUE(maze(3, 1).ok);
    ASSERT_EQ(sb(box.x, box.y, 1, 1).net, (Tnet{3, 1}));
    fix(b_seeds, 0);
    // and net 1's sink (41, 30) has no other way in
    const std::vector<Mux> a_seeds = seeds_of({41, 30});
    fix(a_seeds, 1, shared);
    const std::string before = route_summary(*model, lines_end);
    EXPECT_FALSE(maze(1, 1).ok);
    EXPECT_EQ(route_summary(*model, lines_end), before);

    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    const Maze r = maze(1, 1, true);
    const std::string out = cap.text();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(sb(box.x, box.y, 1, 1).net, (Tnet{1, 1}));
    EXPECT_TRUE(con(1, 1, 1).routed);
    EXPECT_TRUE(con(3, 1, 1).routed);  // routed again by the same call
    EXPECT_EQ(con(3, 1, 1).ripup_cnt, 1);
    EXPECT_EQ(state.ripup_global_cnt, 1);
    EXPECT_NE(out.find("<-- RIPUP:        3_1 con:    1    Ripup_cnt: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("-->     1/1_1   40:30     1\n"), std::string::npos) << out;
    fix(a_seeds, 0);
    EXPECT_EQ(check(), "");
}

TEST(ProtectedList, CutBackKeepsWhatTheFirstEntriesProtect) {
    Fpga_route::Tprotected_arr p;
    const Tnet a{3, 1}, b{8, 2};
    p.push(a, 1);  // the first cycle's connection
    p.add(b, 4);   // a seed neighbour's
    p.add(b, 4);   // listed once
    EXPECT_EQ(p.count(), 2);
    p.truncate(1);  // the next cycle's start
    p.push(a, 1);   // the same connection routed again in a later cycle
    p.add(a, 2);
    EXPECT_EQ(p.count(), 3);
    EXPECT_TRUE(p.holds(a, 1));
    EXPECT_TRUE(p.holds(a, 2));
    EXPECT_FALSE(p.holds(b, 4));
    EXPECT_FALSE(p.holds(Tnet{3, 2}, 1));
    p.truncate(1);  // the repeated entry goes, the first still protects
    EXPECT_TRUE(p.holds(a, 1));
    EXPECT_FALSE(p.holds(a, 2));
    EXPECT_EQ(p.at(1).net, a);
    p.truncate(0);
    EXPECT_FALSE(p.holds(a, 1));
    EXPECT_EQ(p.count(), 0);
}

TEST_F(MazeTest, PathStillHeldAfterTheRipUpIsGivenUp) {
    // net 3 holds the only way into sink (41, 30) for a connection it never
    // recorded as routed: ripping that connection up frees nothing
    const Mux shared{box.x, box.y, 1, 1};
    begin(3, 1, 1);
    ASSERT_TRUE(R().set_mux(3, 1, shared.x, shared.y, 1, 1, false));
    const std::vector<Mux> a_seeds = seeds_of({41, 30});
    fix(a_seeds, 1, shared);
    const Run r = run([&] { EXPECT_FALSE(maze(1, 1, true).ok); });
    EXPECT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(sb(shared.x, shared.y, 1, 1).net, (Tnet{3, 1}));
    EXPECT_FALSE(con(1, 1, 1).routed);
    EXPECT_EQ(live(1).size(), 0u);
}

TEST_F(MazeTest, NoPathAndNoSeedLinesAndAFreshSearchForARetry) {
    // the driver's start positions and the boxes' other multiplexers fixed: no target to reach
    std::vector<Mux> drives;
    for (int32_t d = 0; d <= 4; ++d) drives.push_back({s_A.x, s_A.y, 1, d});
    fix(drives, 1);
    Fpga_generic::options._verbose = true;
    {
        Console::Capture cap;
        EXPECT_FALSE(maze(1, 3, false, 7).ok);
        EXPECT_NE(cap.text().find("ERROR: No path found for output:     1_1 con: 3 ->      6/1\n"), std::string::npos)
            << cap.text();
    }
    // every seed fixed: the no-seed line
    const std::vector<Mux> seeds = seeds_of({60, 50});
    fix(seeds, 1);
    {
        Console::Capture cap;
        EXPECT_FALSE(maze(1, 3, false, 7).ok);
        EXPECT_EQ(cap.text(), "ERROR: Maze router does not reach destination Mux: Net      1/1_3\n");
    }
    fix(seeds, 0);
    Fpga_generic::options._verbose = false;
    // the same connection with the same counter again: the earlier marks do not blind it
    fix(drives, 0);
    EXPECT_TRUE(maze(1, 3, false, 7).ok);
    EXPECT_EQ(check(), "");
}

}  // namespace
