#include <gtest/gtest.h>

#include <initializer_list>

#include "route_fixture.h"
#include "support/route_tables_check.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;
using Fpga_route::Troute_mode;

// Driver 1 at (10, 10), connections by sink: 1 = 2/3 at (20, 10), 2 = 3/3 at
// (24, 10), 3 = 4/3 and 4 = 5/7 at (20, 10) too, 5 = 6/9 at (14, 14),
// 6 = 7/9 at (18, 14), 7 = 8/3 at (19, 10).
struct RipupTest : RouteTest {
    const std::vector<Mux> row = {{10, 10, 3, 1}, {12, 10, 3, 1}, {14, 10, 3, 1}, {16, 10, 3, 1}, {18, 10, 3, 1}};
    const std::vector<Mux> row_on = {{20, 10, 3, 1}, {22, 10, 3, 1}};
    const std::vector<Mux> up9 = {{10, 10, 9, 2}, {10, 12, 9, 2}, {10, 14, 9, 1}, {12, 14, 9, 1}};
    const std::vector<Mux> up9_on = {{14, 14, 9, 1}, {16, 14, 9, 1}};

    void SetUp() override {
        RouteTest::SetUp();
        std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0), 0, 1}}};
        for (int32_t s = 2; s <= 8; ++s) lines[s] = {kpe(1, 0), 9, 1};
        start(lines, {{1, 1, 2, 3}, {1, 1, 3, 3}, {1, 1, 4, 3}, {1, 1, 5, 7}, {1, 1, 6, 9}, {1, 1, 7, 9}, {1, 1, 8, 3}},
              {{1, {10, 10}},
               {2, {20, 10}},
               {3, {24, 10}},
               {4, {20, 10}},
               {5, {20, 10}},
               {6, {14, 14}},
               {7, {18, 14}},
               {8, {19, 10}}});
    }
    static std::vector<Mux> operator_plus(std::vector<Mux> a, const std::vector<Mux>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Lays connection c through the multiplexers to its sink input, corrects
    // the chain after a junction and records the route, as the routing of one
    // connection does.
    void lay(int32_t c, const std::vector<Mux>& path) {
        begin(1, 1, c);
        int32_t laid = 0;
        for (const Mux& m : path)
            if (R().set_mux(1, 1, m.x, m.y, m.plane, m.dir, false) && m.dir != 0) ++laid;
        const auto& t = con(1, 1, c);
        R().set_input_mux(1, 1, t.pos_to.x, t.pos_to.y, t.refpin, 0);
        const int32_t junction = routes(1, 1)[0].prev;
        if (junction > 0) {
            R().Correct_mux_con(1, 1, junction, c);
            R().release_off_chain(1, 1, c);
        }
        R().route_report(1, 1, c, 0, laid * 128, {10, 10}, t.pos_to, {}, {}, Troute_mode::xy);
    }
    bool join(int32_t c) {
        begin(1, 1, c);
        const int32_t p = con(1, 1, c).refpin;
        return R().Check_inp_connected(1, 1, c, rec(1).p_netline_arr,
                                       {p, Fpga_generic::alt_plane[1][static_cast<size_t>(p)],
                                        Fpga_generic::alt_plane[2][static_cast<size_t>(p)]});
    }
    void ripup(int32_t c) { R().route_ripup_output({1, 1}, c, 0); }
    std::vector<int32_t> at(int32_t i) { return cons_of(routes(1, 1)[static_cast<size_t>(i)]); }
    std::vector<int32_t> at_input(int32_t i) { return cons_of(inputs(1, 1)[static_cast<size_t>(i)]); }
    void consistent() { EXPECT_EQ(check_route_tables(*model, 9, 8), ""); }
    // Ripping up connections 2 and 1 leaves no entry and no multiplexer held.
    void ripup_both_frees(std::initializer_list<Mux> muxes) {
        ripup(2);
        ripup(1);
        EXPECT_EQ(routes(1, 1)[0].x, 0);
        for (const Mux& m : muxes) EXPECT_EQ(sb(m.x, m.y, m.plane, m.dir).net, Tnet{});
        EXPECT_EQ(state.mux_cnt_arr[0], 0);
        consistent();
    }
    Tpos outmux_box(int32_t p) {
        Tpos s;
        model->KPE_to_SB_OUTMUX_pos(10, 10, 1, p, s.x, s.y);
        return s;
    }
};

using V = std::vector<int32_t>;

TEST_F(RipupTest, ChainThatMeetsTheTreeAtItsFirstNewMultiplexer) {
    lay(1, row);
    lay(2, operator_plus(row, row_on));
    // nothing released; the tree from the junction to the driver lists connection 2
    ASSERT_EQ(routes(1, 1)[0].x, 7);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(at(i), (V{1, 2})) << i;
    EXPECT_EQ(at(6), V{2});
    EXPECT_EQ(at(7), V{2});
    EXPECT_EQ(state.mux_cnt_arr[3], 7);
    for (int32_t p = 9; p <= 12; ++p) EXPECT_EQ(outmux(outmux_box(p).x, outmux_box(p).y, p).KPEplane, 0);  // plane 3
    consistent();
    // a second correction adds nothing
    R().Correct_mux_con(1, 1, 5, 2);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(at(i), (V{1, 2})) << i;
    EXPECT_EQ(at_input(2), V{2});
}

TEST_F(RipupTest, ChainThatReachedTheTreeAfterNewMultiplexers) {
    lay(1, row);
    // two new multiplexers, then the tree at (16, 10) and (18, 10), then on
    const std::vector<Mux> detour = {{12, 12, 3, 1}, {14, 12, 3, 1}};
    lay(2, operator_plus(operator_plus(detour, {row[3], row[4]}), row_on));
    const auto& L = routes(1, 1);
    ASSERT_EQ(L[0].x, 9);
    for (const int32_t i : {6, 7}) {
        EXPECT_EQ(L[static_cast<size_t>(i)].x, -10) << i;
        EXPECT_EQ(at(i), V{}) << i;
    }
    for (const Mux& m : detour) EXPECT_EQ(sb(m.x, m.y, m.plane, m.dir).net, Tnet{});
    EXPECT_EQ(free_cnt(13, 12, 3), 8);
    EXPECT_EQ(state.mux_cnt_arr[3], 5 + 4 - 2);
    EXPECT_EQ(L[8].prev, 5);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(at(i), (V{1, 2})) << i;
    consistent();
    // ripping up connection 2 frees what it alone uses; the empty entries stay below the kept ones
    ripup(2);
    EXPECT_EQ(L[0].x, 5);
    EXPECT_EQ(state.mux_cnt_arr[3], 5);
    consistent();
}

TEST_F(RipupTest, JunctionThatFeedsTheSinkInputDirectly) {
    lay(1, row);
    lay(7, {{12, 12, 3, 1}, row[4]});
    EXPECT_EQ(routes(1, 1)[6].x, -10);
    EXPECT_EQ(sb(12, 12, 3, 1).net, Tnet{});
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(at(i), (V{1, 7})) << i;
    EXPECT_EQ(state.mux_cnt_arr[3], 5);
    consistent();
}

TEST_F(RipupTest, ChainThatResumesAtItsOwnMultiplexer) {
    lay(1, row);
    // A new, the tree at (12, 10), B new, A again, C new: the chain runs C, A,
    // and B hangs behind the tree's entry without the tree listing connection 2
    const Mux A{12, 12, 3, 1}, B{14, 12, 3, 1}, C{16, 12, 3, 1};
    lay(2, {A, row[1], B, A, C});
    const auto& L = routes(1, 1);
    ASSERT_EQ(L[0].x, 8);
    EXPECT_EQ(L[7].x, -10);
    EXPECT_EQ(at(7), V{});
    EXPECT_EQ(sb(B.x, B.y, B.plane, B.dir).net, Tnet{});
    EXPECT_EQ(L[8].prev, 6);
    EXPECT_EQ(at(6), V{2});
    EXPECT_EQ(at(8), V{2});
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(at(i), V{1}) << i;
    EXPECT_EQ(state.mux_cnt_arr[3], 5 + 2);
    consistent();
    ripup_both_frees({A, B, C, row[0], row[1]});
}

TEST_F(RipupTest, JunctionHiddenByTakingTheChainEndAgain) {
    lay(1, row);
    // A new, the tree at (14, 10), B new and taken again: the header's junction
    // names B, yet A duplicates the tree's path and is no part of the chain
    const Mux A{12, 12, 3, 1}, B{16, 12, 3, 1}, C{18, 12, 3, 1};
    lay(2, {A, row[2], B, B, C});
    const auto& L = routes(1, 1);
    ASSERT_EQ(L[0].x, 8);
    EXPECT_EQ(L[6].x, -10);
    EXPECT_EQ(sb(A.x, A.y, A.plane, A.dir).net, Tnet{});
    EXPECT_EQ(L[7].prev, 3);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(at(i), (V{1, 2})) << i;
    EXPECT_EQ(state.mux_cnt_arr[3], 5 + 2);
    consistent();
    ripup_both_frees({A, B, C});
}

TEST_F(RipupTest, RipUpOfASharedTrunk) {
    Fpga_generic::options._verbose = true;
    run([&] {
        lay(1, row);
        lay(2, operator_plus(row, row_on));
    });
    const Run r = run([&] { ripup(1); });
    EXPECT_EQ(r.out, "<-- RIPUP:        1_1 con:    1    Ripup_cnt: 0\n");
    // its input is freed, the shared multiplexers only lose its index
    EXPECT_EQ(inp(20, 10, 3).net, Tnet{});
    EXPECT_EQ(inp(20, 10, 3).net_i, Tnet{});
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(at(i), V{2}) << i;
    EXPECT_EQ(routes(1, 1)[0].x, 7);
    for (const Mux& m : row) EXPECT_EQ(sb(m.x, m.y, m.plane, m.dir).net, (Tnet{1, 1}));
    EXPECT_EQ(state.mux_cnt_arr[3], 7);
    EXPECT_FALSE(con(1, 1, 1).routed);
    EXPECT_EQ(con(1, 1, 1).plane_used, 0);
    EXPECT_EQ(con(1, 1, 1).mux_cnt, 5 * 128);
    EXPECT_EQ(Fpga_generic::state.rcon_cnt_arr[3], 1);
    EXPECT_EQ(Fpga_generic::state.r_stat_inputs_UNrouted[3], 1);
    consistent();

    // a second rip-up, or one of a fixed connection: nothing, silently
    con(1, 1, 2).fix_routed = true;
    for (const int32_t c : {1, 2}) EXPECT_EQ(run([&] { ripup(c); }).out, "");
    con(1, 1, 2).fix_routed = false;
    EXPECT_EQ(run([&] { R().route_ripup_output({0, 1}, 2, 0); }).out, "");

    // the last connection: every multiplexer goes, the route list shrinks to
    // nothing, the input list keeps its emptied entries
    state.maze_ripup = true;
    EXPECT_EQ(run([&] { ripup(2); }).out, "<-- RIPUP:        1_1 con:    2    Ripup_cnt: 1\n");
    EXPECT_EQ(state.ripup_global_cnt, 1);
    EXPECT_EQ(routes(1, 1)[0].x, 0);
    EXPECT_EQ(inputs(1, 1)[0].x, 2);
    EXPECT_EQ(inputs(1, 1)[2].x, -10);
    for (const Mux& m : operator_plus(row, row_on)) EXPECT_EQ(sb(m.x, m.y, m.plane, m.dir).net, Tnet{});
    EXPECT_EQ(state.mux_cnt_arr[3], 0);
    EXPECT_EQ(state.mux_cnt_arr[0], 0);
    EXPECT_EQ(Fpga_generic::state.rcon_cnt_arr[0], 0);
    EXPECT_EQ(free_cnt(23, 10, 3), 8);
    consistent();
}

TEST_F(RipupTest, OutputMultiplexerFollowsTheConnectionsOnHighPlanes) {
    const Tpos s = outmux_box(9);
    using Users = std::vector<std::pair<Tnet, int32_t>>;
    lay(5, up9);
    lay(6, operator_plus(up9, up9_on));
    EXPECT_EQ(outmux_users(s.x, s.y, 9), (Users{{{1, 1}, 5}, {{1, 1}, 6}}));
    consistent();
    ripup(5);
    EXPECT_EQ(outmux_users(s.x, s.y, 9), (Users{{{1, 1}, 6}}));
    EXPECT_EQ(outmux(s.x, s.y, 9).KPEplane, 9);
    ripup(6);
    EXPECT_EQ(outmux(s.x, s.y, 9).KPEplane, 0);
    EXPECT_EQ(outmux(s.x, s.y, 9).conf_out_mux, -1);
    consistent();
    // a chain on planes 1..8 leaves the output multiplexers alone
    lay(1, row);
    outmux(s.x, s.y, 9).KPEplane = 9;
    outmux(s.x, s.y, 9).con_arr = {{{1, 0}, 0}, {{1, 1}, 1}};
    Fpga_route::drop_all_con_index();
    ripup(1);
    EXPECT_EQ(outmux_users(s.x, s.y, 9), (Users{{{1, 1}, 1}}));
}

TEST_F(RipupTest, SinkJoinedOnItsOwnInput) {
    lay(1, row);
    const int32_t muxes = state.mux_cnt_arr[0];
    EXPECT_TRUE(join(3));  // 4/3 shares input 3 at (20, 10)
    EXPECT_TRUE(con(1, 1, 3).routed);
    EXPECT_EQ(con(1, 1, 3).plane_used, 3);
    EXPECT_EQ(con(1, 1, 3).mux_cnt, 0);
    EXPECT_EQ(inputs(1, 1)[0].x, 1);
    EXPECT_EQ(at_input(1), (V{1, 3}));
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(at(i), (V{1, 3})) << i;
    EXPECT_EQ(state.mux_cnt_arr[0], muxes);
    EXPECT_EQ(Fpga_generic::state.rcon_cnt_arr[3], 2);
    consistent();
    // ripping the joined one up takes it off every list, frees nothing of the first
    ripup(3);
    EXPECT_EQ(at_input(1), V{1});
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(at(i), V{1}) << i;
    EXPECT_EQ(inp(20, 10, 3).net, (Tnet{1, 1}));
    consistent();
}

TEST_F(RipupTest, SinkJoinedThroughAnAlternativePlane) {
    lay(1, row);
    EXPECT_TRUE(join(4));  // 5/7: its alternative 1 is plane 3, which arrives at (20, 10)
    const auto& I = inputs(1, 1);
    ASSERT_EQ(I[0].x, 2);
    EXPECT_EQ(I[2].inpin, 7);
    EXPECT_EQ(I[2].dir, 7);
    EXPECT_EQ(I[2].prev, 1);
    EXPECT_EQ(at_input(2), V{4});
    EXPECT_EQ(at_input(1), (V{1, 4}));
    EXPECT_EQ(inp(20, 10, 7).net, (Tnet{1, 1}));
    EXPECT_EQ(con(1, 1, 4).plane_used, 3);  // the route pin is the alternative's input
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(at(i), (V{1, 4})) << i;
    consistent();
    ripup(4);
    EXPECT_EQ(inp(20, 10, 7).net, Tnet{});
    EXPECT_EQ(inp(20, 10, 7).net_i, Tnet{});
    EXPECT_EQ(at_input(1), V{1});
    consistent();
}

TEST_F(RipupTest, SinkWhoseOwnInputAndAnAlternativeBothCarryTheNet) {
    lay(1, row);
    lay(4, {{20, 8, 7, 2}});  // 5/7 routed on its own plane: input 7 at (20, 10) carries the net
    const int32_t before = inputs(1, 1)[0].x;
    EXPECT_TRUE(join(3));  // 4/3 at (20, 10): its own input 3 and its alternative 7 carry the net
    EXPECT_EQ(inputs(1, 1)[0].x, before);
    EXPECT_EQ(con(1, 1, 3).plane_used, 3);
    EXPECT_EQ(state.dot_cnt, 3);
    consistent();
}

TEST_F(RipupTest, SinkWithoutTheNetAtItsPosition) {
    lay(5, up9);
    const auto digests = route_table_digests();
    EXPECT_FALSE(join(1));
    EXPECT_FALSE(con(1, 1, 1).routed);
    EXPECT_EQ(route_table_digests(), digests);
    EXPECT_EQ(inputs(1, 1)[0].x, 1);
    // the one-input form
    EXPECT_FALSE(R().Check_inp_connected2(1, 1, {}, {20, 10}, 3));
    lay(1, row);
    begin(1, 1, 3);
    EXPECT_TRUE(R().Check_inp_connected2(1, 1, {}, {20, 10}, 3));
    EXPECT_EQ(at_input(2), (V{1, 3}));
    EXPECT_FALSE(con(1, 1, 3).routed);  // its caller records it
}

TEST_F(RipupTest, ChainOnAHighPlaneAssignsTheConnectionToTheOutputMultiplexer) {
    const Tpos s = outmux_box(9);
    using Users = std::vector<std::pair<Tnet, int32_t>>;
    lay(5, up9);
    outmux(s.x, s.y, 9).con_arr.resize(1);  // as if it were never assigned
    outmux(s.x, s.y, 9).con_arr[0].net = {};
    outmux(s.x, s.y, 9).KPEplane = 0;
    Fpga_route::drop_all_con_index();
    lay(6, operator_plus(up9, up9_on));
    // the correction assigns the connection it registered, no other
    EXPECT_EQ(outmux_users(s.x, s.y, 9), (Users{{{1, 1}, 6}}));
}

}  // namespace
