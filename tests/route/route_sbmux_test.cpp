#include <gtest/gtest.h>

#include "route_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

// Driver 1 at (10, 10) with sinks 2/3 and 3/9; driver 4 at (30, 30) with sinks
// 5/1 and 5/2; 6, the global clock output element, with two outputs.
struct SbMuxTest : RouteTest {
    void SetUp() override {
        RouteTest::SetUp();
        start({{1, {kpe(1, 0), 0, 1}},
               {2, {kpe(1, 0), 8, 1}},
               {3, {kpe(1, 0), 9, 1}},
               {4, {kpe(1, 0), 0, 1}},
               {5, {kpe(1, 0), 8, 1}},
               {6, {T_gen, 0, 2}}},
              {{1, 1, 2, 3}, {1, 1, 3, 9}, {4, 1, 5, 1}, {4, 1, 5, 2}, {6, 2, 3, 1}},
              {{1, {10, 10}}, {2, {16, 12}}, {3, {17, 13}}, {4, {30, 30}}, {5, {31, 31}}});
        model->glbout = 6;
    }
    // Switch box of output o's output multiplexer on plane p at the site of e.
    Tpos outmux_box(int32_t e, int32_t o, int32_t p) {
        Tpos s;
        model->KPE_to_SB_OUTMUX_pos(rec(e).place_pos.x, rec(e).place_pos.y, o, p, s.x, s.y);
        return s;
    }
    // the cases write the input records directly
    Fpga_route::TFPGA_route& R() {
        sync_hot();
        return RouteTest::R();
    }
};

TEST_F(SbMuxTest, OccupyingAMultiplexerTwice) {
    begin(1, 1, 1);
    auto& L = routes(1, 1);
    EXPECT_TRUE(R().set_mux(1, 1, 12, 12, 3, 1, false));
    auto& r = sb(12, 12, 3, 1);
    EXPECT_EQ(r.net, (Tnet{1, 1}));
    EXPECT_EQ(r.mux_arr_idx, 1);
    EXPECT_EQ(r.attrib, 0);
    ASSERT_EQ(L[0].x, 1);
    EXPECT_EQ(fields(L[1]), (Fields{12, 12, 1, 3, 0, 0}));
    EXPECT_EQ(L[1].attrib, 0);
    EXPECT_EQ(cons_of(L[1]), std::vector<int32_t>{1});
    EXPECT_EQ(rec(1).c_mux_prev, 1);
    EXPECT_EQ(state.global_set_mux_cnt, 128);
    // the plane-3 inputs one and two steps on lose their source 1
    for (const int32_t x : {13, 14}) {
        EXPECT_EQ(free_cnt(x, 12, 3), 7);
        EXPECT_EQ(inp(x, 12, 3).free_arr[1][0], 1);
    }
    EXPECT_TRUE(R().set_mux(1, 1, 14, 12, 3, 1, false));
    EXPECT_EQ(fields(L[2]), (Fields{14, 12, 1, 3, 1, 1}));
    EXPECT_EQ(free_cnt(14, 12, 3), 7);  // one source, whoever else holds it
    EXPECT_EQ(free_cnt(15, 12, 3), 7);

    // again: no entry, the chain resumes there
    L[0].prev = 0;
    EXPECT_FALSE(R().set_mux(1, 1, 12, 12, 3, 1, false));
    EXPECT_EQ(L[0].x, 2);
    EXPECT_EQ(L[0].prev, 1);
    EXPECT_EQ(rec(1).c_mux_prev, 1);
    EXPECT_EQ(state.global_set_mux_cnt, 256);

    // a non-directional multiplexer counts nothing and holds no source
    EXPECT_TRUE(R().set_mux(1, 1, 12, 12, 3, 0, false));
    EXPECT_EQ(state.global_set_mux_cnt, 256);
    EXPECT_EQ(free_cnt(13, 12, 3), 7);
    EXPECT_EQ(free_cnt(12, 13, 3), 8);
    EXPECT_EQ(L[3].prev, 1);
}

TEST_F(SbMuxTest, ChainResumesAtTheNetsNonDirectionalMultiplexer) {
    begin(1, 1, 1);
    const auto& L = routes(1, 1);
    R().set_mux(1, 1, 20, 20, 4, 0, false);  // entry 1
    R().set_mux(1, 1, 20, 20, 4, 2, false);  // entry 2, behind 1
    R().set_mux(1, 1, 20, 22, 4, 2, false);  // entry 3
    ASSERT_EQ(rec(1).c_mux_prev, 3);
    // entry 3 has direction 2; at (20, 20) the net holds the direction-0 multiplexer: resume there
    EXPECT_TRUE(R().set_mux(1, 1, 20, 20, 4, 1, false));
    EXPECT_EQ(L[0].prev, 1);
    EXPECT_EQ(L[4].prev, 1);
    // not with the drive flag
    rec(1).c_mux_prev = 3;
    EXPECT_TRUE(R().set_mux(1, 1, 20, 20, 4, 3, true));
    EXPECT_EQ(L[5].prev, 3);
}

TEST_F(SbMuxTest, FirstMultiplexerOfAChainOnAHighPlaneTakesTheOutputMultiplexer) {
    const Tpos s = outmux_box(1, 1, 9);
    using Users = std::vector<std::pair<Tnet, int32_t>>;
    begin(1, 1, 2);
    R().set_mux(1, 1, 12, 12, 1, 1, false);  // plane 1: none
    for (int32_t p = 9; p <= 12; ++p) EXPECT_EQ(outmux(outmux_box(1, 1, p).x, outmux_box(1, 1, p).y, p).KPEplane, 0);
    begin(1, 1, 2);
    R().set_mux(1, 1, 12, 12, 9, 1, false);
    EXPECT_EQ(outmux_users(s.x, s.y, 9), (Users{{{1, 1}, 2}}));
    EXPECT_EQ(outmux(s.x, s.y, 9).KPEplane, 9);
    // later multiplexers of the chain do not
    rec(1).c_con_idx = 1;
    R().set_mux(1, 1, 14, 12, 9, 1, false);
    EXPECT_EQ(outmux_users(s.x, s.y, 9), (Users{{{1, 1}, 2}}));
    // nor does a driver off the die core
    begin(6, 1, 1);
    R().set_mux(6, 1, 40, 40, 9, 1, false);
    EXPECT_EQ(routes(6, 1)[0].x, 1);
}

TEST_F(SbMuxTest, ReleasingAMultiplexer) {
    begin(1, 1, 1);
    R().set_mux(1, 1, 12, 12, 3, 1, true);
    R().set_mux(1, 1, 12, 12, 3, 0, false);
    auto& r = sb(12, 12, 3, 1);
    r.KPE_out = {1, 1};
    r.KPE_drive_out = {1, 1};
    r.conf_sb_mux = r.conf_sb_drive = 5;
    r.maze_nr = 99;
    r.maze_net = {1, 1};
    r.quiet = 1;
    struct Case {
        int32_t net, dir, mux_cnt;
        bool freed;
    };
    for (const Case& c : {Case{4, 1, 0, false}, Case{1, 1, 1, true}, Case{1, 1, 0, true}, Case{1, 0, 0, true}}) {
        int32_t n = 7;
        R().del_mux(c.net, 1, 12, 12, c.dir, 3, n);
        EXPECT_EQ(n, c.mux_cnt) << c.net << " " << c.dir;
        EXPECT_EQ(sb(12, 12, 3, c.dir).net[0], c.freed ? 0 : 1) << c.net << " " << c.dir;
    }
    EXPECT_EQ(r.mux_arr_idx, 0);
    EXPECT_EQ(r.maze_net, Tnet{});
    EXPECT_EQ(r.maze_nr, 0);
    EXPECT_EQ(r.quiet, 0);
    EXPECT_EQ(r.conf_sb_mux, -1);
    EXPECT_EQ(r.conf_sb_drive, -1);
    EXPECT_EQ(r.KPE_out, (Tnet{1, 1}));  // kept, like the drive mark
    EXPECT_EQ(r.KPE_drive_out, (Tnet{1, 1}));
    EXPECT_EQ(r.attrib, 2);
    for (const int32_t x : {13, 14}) EXPECT_EQ(free_cnt(x, 12, 3), 8);
    EXPECT_EQ(routes(1, 1)[0].x, 2);  // the route list is the rip-up's business
    // a drive multiplexer, also released, is no obstacle to the tests
    Tnet mux_net{};
    int32_t idx = 0;
    EXPECT_TRUE(R().test_mux(4, 1, 12, 12, 3, 1));
    EXPECT_TRUE(R().test_mux_coll(4, 1, 12, 12, 3, 1, true, state.prev_netindex_arr, mux_net, idx));
}

TEST_F(SbMuxTest, TakingAFreeMultiplexerLeavesItsInputsASource) {
    // (20, 20) direction 1, plane 3 reaches (21, 20) and (22, 20)
    struct Case {
        int32_t free21, free22, block;
        bool ok;
    };
    for (const Case& c : {Case{3, 2, 2, false}, Case{3, 2, 1, true}, Case{2, 3, 1, true}, Case{8, 8, 7, true},
                          Case{8, 8, 8, false}}) {
        inp(21, 20, 3).free_arr[0][0] = c.free21;
        inp(22, 20, 3).free_arr[0][0] = c.free22;
        state.block_cnt = c.block;
        EXPECT_EQ(R().test_mux(1, 1, 20, 20, 3, 1), c.ok) << c.free21 << " " << c.free22 << " " << c.block;
    }
    state.block_cnt = 2;
    inp(21, 20, 3).free_arr[0][0] = 0;
    EXPECT_TRUE(R().test_mux(1, 1, 20, 20, 3, 0));  // non-directional: no inputs to starve
    begin(1, 1, 1);
    R().set_mux(1, 1, 20, 20, 3, 1, false);
    EXPECT_TRUE(R().test_mux(1, 1, 20, 20, 3, 1));  // its own
    EXPECT_FALSE(R().test_mux(4, 1, 20, 20, 3, 1));
    sb(20, 20, 3, 1).attrib = 3;
    EXPECT_FALSE(R().test_mux(1, 1, 20, 20, 3, 1));
    // no switch box: every record carries line -1
    EXPECT_EQ(sb(21, 20, 3, 0).net[0], -1);
    EXPECT_FALSE(R().test_mux(1, 1, 21, 20, 3, 0));
}

TEST_F(SbMuxTest, LimitsOfTheRipUpTest) {
    // net 4_1 routes connection 1 through (20, 20) plane 3 direction 1
    begin(4, 1, 1);
    R().set_mux(4, 1, 20, 20, 3, 1, false);
    begin(4, 1, 2);
    R().set_mux(4, 1, 22, 22, 3, 2, false);
    auto& e = routes(4, 1)[1];
    struct Case {
        const char* what;
        std::function<void()> setup;
        bool loc_ripup;
        bool ok;
        Tnet mux_net;
        int32_t idx;
    };
    const Tnet N{4, 1};
    const Case cases[] = {
        {"rip-up allowed", [] {}, true, true, N, 1},
        {"without rip-up", [] {}, false, false, {}, 0},
        {"two connections, level 1", [&] { e.con_arr = {2, 1, 2}; }, true, false, N, 1},
        {"two connections, level 2", [&] { e.con_arr = {2, 1, 2}; state.con_level = 2; }, true, true, N, 1},
        {"no connection", [&] { e.con_arr = {0}; }, true, false, N, 1},
        {"connection 0", [&] { e.con_arr = {1, 0}; }, true, false, N, 1},
        {"fixed connection", [&] { con(4, 1, 1).fix_routed = true; }, true, false, N, 1},
        {"inputs too scarce for the carrier", [&] { inp(21, 20, 3).free_arr[0][0] = 0; state.block_cnt = 1; }, true,
         false, N, 1},
        {"must not be ripped up", [&] { state.prev_netindex_arr.push(N, 1); },
         true, false, {}, 0},
        {"another connection must not", [&] { state.prev_netindex_arr.push(N, 2); },
         true, true, N, 1},
        {"unavailable", [&] { sb(20, 20, 3, 1).attrib = 1; }, true, false, {7, 7}, 7},
    };
    for (const Case& c : cases) {
        e.con_arr = {1, 1};
        Fpga_route::drop_con_index(4);
        state.con_level = 1;
        state.block_cnt = 0;
        state.prev_netindex_arr.truncate(0);
        con(4, 1, 1).fix_routed = false;
        inp(21, 20, 3).free_arr[0][0] = 7;
        sb(20, 20, 3, 1).attrib = 0;
        c.setup();
        Tnet mux_net{7, 7};
        int32_t idx = 7;
        EXPECT_EQ(R().test_mux_coll(1, 1, 20, 20, 3, 1, c.loc_ripup, state.prev_netindex_arr, mux_net, idx), c.ok)
            << c.what;
        EXPECT_EQ(mux_net, c.mux_net) << c.what;
        EXPECT_EQ(idx, c.idx) << c.what;
    }
    // free, or held by the tester: the input test alone
    Tnet mux_net{};
    int32_t idx = 0;
    EXPECT_TRUE(R().test_mux_coll(1, 1, 22, 22, 3, 0, false, state.prev_netindex_arr, mux_net, idx));
    EXPECT_TRUE(R().test_mux_coll(4, 1, 22, 22, 3, 2, false, state.prev_netindex_arr, mux_net, idx));
    inp(22, 24, 3).free_arr[0][0] = 0;
    EXPECT_FALSE(R().test_mux_coll(4, 1, 22, 22, 3, 2, false, state.prev_netindex_arr, mux_net, idx));
}

TEST_F(SbMuxTest, GlobalClockPath) {
    // output 2 of the global clock element towards plane 9: clock plane 10
    sb(40, 40, 9, 1).KPE_drive_out = {6, 2};
    int32_t sb_cnt = 0;
    EXPECT_TRUE(R().test_mux_and_glb(6, 2, 40, 40, 9, 1, sb_cnt));
    EXPECT_EQ(sb_cnt, 4);
    // the path tests stop at the first multiplexer taken by another net
    sb(40, 40, 9, 0).net = {4, 1};
    EXPECT_FALSE(R().test_mux_and_glb(6, 2, 40, 40, 9, 1, sb_cnt));
    EXPECT_EQ(sb_cnt, 3);
    sb(40, 40, 9, 0).net = {};
    sb(40, 40, 10, 1).net = {4, 1};
    EXPECT_FALSE(R().test_mux_and_glb(6, 2, 40, 40, 9, 1, sb_cnt));
    EXPECT_EQ(sb_cnt, 1);
    sb(40, 40, 10, 1).net = {};

    begin(6, 2, 1);
    state.global_set_mux_cnt = 0;
    EXPECT_TRUE(R().set_mux_and_glb(6, 2, 40, 40, 9, 1, true, sb_cnt));
    // the path's count is the directional multiplexers it newly took; the
    // counter of the connection grows by every step of the path
    EXPECT_EQ(sb_cnt, 2);
    EXPECT_EQ(state.global_set_mux_cnt, 4 * 128);
    const auto& L = routes(6, 2);
    struct Step {
        int32_t plane, dir;
    };
    const Step path[] = {{10, 1}, {10, 0}, {9, 0}, {9, 1}};
    ASSERT_EQ(L[0].x, 4);
    for (int32_t k = 1; k <= 4; ++k) {
        const Step& s = path[k - 1];
        EXPECT_EQ(L[static_cast<size_t>(k)].inpin, s.plane) << k;
        EXPECT_EQ(L[static_cast<size_t>(k)].dir, s.dir) << k;
        EXPECT_EQ(L[static_cast<size_t>(k)].prev, k - 1) << k;
        EXPECT_EQ(sb(40, 40, s.plane, s.dir).net, (Tnet{6, 2})) << k;
        EXPECT_EQ(sb(40, 40, s.plane, s.dir).KPE_drive_out, (Tnet{6, 2})) << k;
        EXPECT_EQ(sb(40, 40, s.plane, s.dir).attrib, 2) << k;
    }

    // towards plane 8: planes 6 and 10 at distance 2, 6 comes first
    sb(50, 50, 8, 3).KPE_drive_out = {6, 2};
    EXPECT_TRUE(R().test_mux_and_glb(6, 2, 50, 50, 8, 3, sb_cnt));
    EXPECT_EQ(sb_cnt, 5);
    begin(6, 2, 1);
    EXPECT_TRUE(R().set_mux_and_glb(6, 2, 50, 50, 8, 3, true, sb_cnt));
    // a later path of the same connection does not count the earlier one again
    EXPECT_EQ(sb_cnt, 2);
    // laid again: nothing new
    EXPECT_FALSE(R().set_mux_and_glb(6, 2, 50, 50, 8, 3, true, sb_cnt));
    EXPECT_EQ(sb_cnt, 0);
    for (const Step& s : {Step{6, 3}, Step{6, 0}, Step{7, 0}, Step{8, 0}, Step{8, 3}})
        EXPECT_EQ(sb(50, 50, s.plane, s.dir).net, (Tnet{6, 2})) << s.plane << "/" << s.dir;
    // towards plane 7 in the same box: the clock-plane multiplexer and the
    // central steps are the net's already; the one it takes on plane 7 counts
    sb(50, 50, 7, 3).KPE_drive_out = {6, 2};
    EXPECT_TRUE(R().set_mux_and_glb(6, 2, 50, 50, 7, 3, true, sb_cnt));
    EXPECT_EQ(sb_cnt, 1);
    EXPECT_EQ(sb(50, 50, 7, 3).net, (Tnet{6, 2}));
    // the clock on the wanted plane itself: one multiplexer
    sb(60, 60, 6, 2).KPE_drive_out = {6, 2};
    EXPECT_TRUE(R().test_mux_and_glb(6, 2, 60, 60, 6, 2, sb_cnt));
    EXPECT_EQ(sb_cnt, 1);

    // a record the element does not drive, or another element: ordinary tests
    sb_cnt = 0;
    EXPECT_TRUE(R().test_mux_and_glb(6, 2, 70, 70, 9, 1, sb_cnt));
    EXPECT_EQ(sb_cnt, 1);
    begin(6, 2, 1);
    EXPECT_TRUE(R().set_mux_and_glb(6, 2, 70, 70, 9, 1, true, sb_cnt));
    EXPECT_EQ(sb_cnt, 1);
    EXPECT_EQ(sb(70, 70, 10, 1).net, Tnet{});
    sb(80, 80, 9, 1).KPE_drive_out = {6, 2};
    begin(6, 2, 1);
    EXPECT_TRUE(R().set_mux_and_glb(6, 2, 80, 80, 9, 1, false, sb_cnt));  // not as a drive
    EXPECT_EQ(sb_cnt, 1);
    EXPECT_EQ(sb(80, 80, 10, 1).net, Tnet{});
    sb(90, 90, 9, 1).KPE_drive_out = {6, 2};
    EXPECT_TRUE(R().test_mux_and_glb(1, 1, 90, 90, 9, 1, sb_cnt));
    EXPECT_EQ(sb_cnt, 1);
}

TEST_F(SbMuxTest, HashBucketsOfAHighFanOutOutputGrow) {
    // an output with a multiplexer hash: 8 x 8 sites per bucket
    auto& h = rec(1).p_hash_mux.emplace(2);
    h[1].assign(static_cast<size_t>(model->xsize / 8 + 2),
                std::vector<Lib_fpga::Tarr_lint>(static_cast<size_t>(model->ysize / 8 + 2), Lib_fpga::Tarr_lint{0}));
    begin(1, 1, 1);
    int32_t n = 0;
    for (int32_t x = 14; x <= 21; ++x)
        for (int32_t y = 22; y <= 29; ++y)
            if ((x + y) % 2 == 0)
                for (int32_t p = 1; p <= 12; ++p)
                    for (int32_t d = 0; d <= 4; ++d)
                        if (n < 1200 && R().set_mux(1, 1, x, y, p, d, false)) ++n;
    ASSERT_EQ(n, 1200);
    const auto& b = h[1][2][3];  // (x + 2) / 8, (y + 2) / 8
    ASSERT_EQ(b.size(), 1201u);
    EXPECT_EQ(b[0], 1200);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[1200], 1200);
    // an output whose part of the hash is empty files nothing
    auto& h4 = rec(4).p_hash_mux.emplace(2);
    begin(4, 1, 1);
    EXPECT_TRUE(R().set_mux(4, 1, 30, 30, 1, 1, false));
    EXPECT_TRUE(h4[1].empty());
}

}  // namespace
