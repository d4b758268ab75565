/*
 * Checks the routing state at two moments: right after a design is started, and after
 * init_SB_routings has run on state that is already in use. Each test calls start with elements,
 * connections and positions, then reads Fpga_route::state directly or through the fixture's
 * accessors. The reset test first puts a multiplexer, an input, a route and several counters into
 * use, because resetting untouched state would prove nothing. Part of what it checks lives in
 * Fpga_generic::state, which the same call clears.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "route_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

TEST_F(RouteTest, ConstructorBuildsTheForwardHopTables) {
    start({{1, {kpe(1, 0), 0, 1}}}, {}, {{1, {3, 3}}});
    // Entry 0 is the number of offsets that follow, 7 here and 3 in the small table; the remaining
    // slots of the 15 hold 10000.
    const Fpga_route::Tforw_arr big = {7, 0, 2, 4, 8, 12, 16, 20, 10000, 10000, 10000, 10000, 10000, 10000, 10000};
    const Fpga_route::Tforw_arr sml = {3,     0,     2,     4,     10000, 10000, 10000, 10000,
                                       10000, 10000, 10000, 10000, 10000, 10000, 10000};
    EXPECT_EQ(state.MUX_offs_big_forw, big);
    EXPECT_EQ(state.MUX_offs_sml_forw, sml);
    EXPECT_EQ(state.dot_cnt, 0);
}


TEST_F(RouteTest, ResetOfTheRoutingState) {
    start({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 3}}, {{1, {10, 10}}, {2, {5, 6}}});
    EXPECT_EQ(state.max_free_cnt, 8);
    EXPECT_EQ(state.ripup_arr.size(), 1000u);
    EXPECT_EQ(state.prev_netindex_arr.count(), 0);
    // a routed connection, counters and tables in use
    auto& E = rec(1);
    E.c_con_idx = 1;
    R().set_mux(1, 1, 10, 10, 9, 1, false);
    R().set_input_mux(1, 1, 5, 6, 3, 0);
    R().route_report(1, 1, 1, 0, 128, {}, {}, {}, {}, Fpga_route::Troute_mode::xy);
    state.con_mux_cnt_arr[0] = state.step_array[3] = 4;
    auto& g = Fpga_generic::state;
    g.con_cnt_arr[2] = g.rpcon_cnt_arr[2] = g.net_cnt_arr[2] = 6;
    g.maxFOstat = 3;
    // Six entries of 5 against a maxFOstat of 3: the reset clears indices 0 to 3 and leaves 4 and
    // 5 alone, so the expected vector below ends in 5, 5.
    g.FO_stat.assign(6, 5);

    R().init_SB_routings();
    EXPECT_EQ(state.mux_cnt_arr, Lib_fpga::TKPE_i{});
    EXPECT_EQ(state.step_array, Lib_fpga::TKPE_i{});
    EXPECT_EQ(state.con_mux_cnt_arr, std::vector<int32_t>(1002));
    for (const auto* a : {&g.con_cnt_arr, &g.rcon_cnt_arr, &g.rpcon_cnt_arr, &g.net_cnt_arr})
        EXPECT_EQ(*a, std::vector<int32_t>(512));
    EXPECT_EQ(g.FO_stat, (std::vector<int32_t>{0, 0, 0, 0, 5, 5}));
    EXPECT_EQ(state.drive_arr.size(), 10245u);  // (20480 + 10) / 2
    EXPECT_EQ(state.drive_MUX_arr.size(), 10245u);
    EXPECT_EQ(state.drive_KPE_arr.size(), 20u);
    for (int32_t k = 0; k <= 41; ++k) EXPECT_EQ(state.drive_idx_KPE_arr[static_cast<size_t>(k)], k <= 40 ? k : 0);
    // every multiplexer free, every input with all its sources
    EXPECT_EQ(sb(10, 10, 9, 1).net, Tnet{});
    EXPECT_EQ(sb(11, 10, 9, 1).net[0], -1);  // no switch box there
    EXPECT_EQ(sb(-1, -1, 0, 0).net, Tnet{});
    EXPECT_EQ(sb(162, 130, 12, 4).net, Tnet{});
    EXPECT_EQ(inp(5, 6, 3).net, Tnet{});
    EXPECT_EQ(inp(5, 6, 3).net_i, Tnet{});
    for (const Tpos p : {Tpos{11, 10}, Tpos{6, 7}, Tpos{0, 0}, Tpos{162, 130}}) EXPECT_EQ(free_cnt(p.x, p.y, 9), 8);
    Tpos s;
    model->KPE_to_SB_OUTMUX_pos(10, 10, 1, 9, s.x, s.y);
    EXPECT_EQ(outmux(s.x, s.y, 9).KPEplane, 0);
    EXPECT_EQ(outmux(s.x, s.y, 9).conf_out_mux, -1);
    EXPECT_EQ(outmux_users(s.x, s.y, 9).size(), 0u);
    // the element's lists are the routing's own
    EXPECT_EQ(routes(1, 1)[0].x, 1);
}

}  // namespace
