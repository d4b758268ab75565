/*
 * Checks the steps that prepare routing on small placed designs: get_all_nets flattens the fan-out
 * tables into a list, set_KPE_inp_pos marks sink inputs with the net they ask for, and
 * sort_netindex_FO puts the list into routing order. Slot 0 of the list is a header whose first
 * field counts the connections; entries follow from slot 1 as driver line, output, connection,
 * sink line and sink position. The comparers read a context that a sort sets up, so a sort has to
 * run before they are called directly. The global speed option decides which of the two comparers
 * the sort uses.
 */
#include <gtest/gtest.h>

#include "route_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::Tnetcon;
using Fpga_route::Tnetconarr;

TEST_F(RouteTest, DesignWithoutConnectionsGivesAnEmptyList) {
    start({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 0, 2}}}, {}, {{1, {3, 3}}});
    // Five junk entries go in so that a size of 1 shows the call replaces old content instead of
    // appending to it.
    Tnetconarr list(5, Tnetcon{9, 9, 9, 9, 9, 9});
    R().get_all_nets(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0][0], 0);
    R().sort_netindex_FO(list);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(RouteTest, ListHoldsEveryConnectionOfEveryComponentLine) {
    // 1: output 1 feeds 5/2 and 4/1, output 2 nothing, output 3 feeds 6/12 and
    // the port 9; line 2 has no netline; 3 feeds the special element 7
    start({{1, {kpe(1, 0), 0, 3}},
           {3, {kpe(1, 0), 0, 1}},
           {4, {kpe(1, 0), 8, 1}},
           {5, {kpe(1, 0), 8, 1}},
           {6, {kpe(1, 0), 12, 1}},
           {7, {T_gen, 2, 1}},
           {9, {0, 1, 1}}},
          {{1, 1, 5, 2}, {1, 1, 4, 1}, {1, 3, 6, 12}, {1, 3, 9, 1}, {3, 1, 7, 2}},
          {{1, {2, 2}}, {4, {4, 6}}, {5, {5, 7}}, {6, {8, 9}}, {7, {11, 12}}}, 9);
    // A special element stays in the list as a sink, unlike the port 9, which is left out although
    // output 3 feeds it.
    rec(7).special_comp = 2;
    Tnetconarr list;
    R().get_all_nets(list);
    // Connection numbers follow ascending sink lines, not the order given to start: 4/1 comes
    // after 5/2 there, yet is connection 1. The header counts 4 of the five connections because
    // the port is dropped.
    const Tnetconarr want = {
        {4, 0, 0, 0, 0, 0}, {1, 1, 1, 4, 4, 6}, {1, 1, 2, 5, 5, 7}, {1, 3, 1, 6, 8, 9}, {3, 1, 1, 7, 11, 12},
    };
    EXPECT_EQ(list, want);
    EXPECT_EQ(R().last_netindex, 0);
}

TEST_F(RouteTest, SinkInputsAreRequestedByTheirNetOutput) {
    // driver 1 at (10, 10): 2/3, 2/11, 2/12 (never), 3/1 (special), 4/5 (its
    // input carries a net already), 5/1 at (0, 0), the port 9
    start({{1, {kpe(1, 0), 0, 1}},
           {2, {kpe(1, 0), 12, 1}},
           {3, {T_gen, 1, 1}},
           {4, {kpe(1, 0), 8, 1}},
           {5, {kpe(1, 0), 8, 1}},
           {9, {0, 1, 1}}},
          {{1, 1, 2, 3}, {1, 1, 2, 11}, {1, 1, 2, 12}, {1, 1, 3, 1}, {1, 1, 4, 5}, {1, 1, 9, 1}, {1, 1, 5, 1}},
          {{1, {10, 10}}, {2, {5, 6}}, {3, {7, 8}}, {4, {20, 21}}}, 9);
    rec(3).special_comp = 4;
    inp(20, 21, 5).net = {8, 1};
    // Stale values are planted on 2/3 so that the checks after the call can tell a reset from
    // fields that were zero all along.
    hot(5, 6, 3).maze_nr = 4;
    hot(5, 6, 3).maze_net = {2, 2};
    inp(5, 6, 3).inp_mux_arr_idx = 6;
    R().set_all_KPE_inp_pos();
    struct Case {
        Tpos pos;
        int32_t pin;
        bool requested;
        int32_t con;
    };
    for (const Case& c : {Case{{5, 6}, 3, true, 1}, Case{{5, 6}, 11, true, 2}, Case{{5, 6}, 12, false, 0},
                          Case{{7, 8}, 1, false, 0}, Case{{20, 21}, 5, false, 0}, Case{{0, 0}, 1, true, 6}}) {
        const auto& r = inp(c.pos.x, c.pos.y, c.pin);
        const Tnet want = c.requested ? Tnet{1, 1} : Tnet{};
        EXPECT_EQ(r.net_i, want) << c.pos.x << ":" << c.pos.y << "/" << c.pin;
        EXPECT_EQ(r.con_to_inp, c.con) << c.pos.x << ":" << c.pos.y << "/" << c.pin;
        // a request holds the input as a source of its diagonal neighbours
        if (c.pos.x > 1) {
            EXPECT_EQ(free_cnt(c.pos.x + 1, c.pos.y + 1, c.pin), c.requested ? 7 : 8) << c.pos.x << "/" << c.pin;
        }
    }
    EXPECT_EQ(hot(5, 6, 3).maze_nr, 0);
    EXPECT_EQ(hot(5, 6, 3).maze_net, Tnet{});
    EXPECT_EQ(inp(5, 6, 3).inp_mux_arr_idx, 0);
    EXPECT_EQ(inp(20, 21, 5).net, (Tnet{8, 1}));  // left alone
    // again: the same requests, the registration fields reset once more
    hot(5, 6, 3).maze_nr = 4;
    R().set_KPE_inp_pos(1);
    EXPECT_EQ(hot(5, 6, 3).maze_nr, 0);
    // Still 7, not 6: repeating a request for the same net must not lower the neighbour's count a
    // second time.
    EXPECT_EQ(free_cnt(6, 7, 3), 7);
    // lines without a netline, and line 0, are skipped
    R().set_KPE_inp_pos(0);
    R().set_KPE_inp_pos(7);
}

TEST_F(RouteTest, RequestOfAConnectionMissingFromTheFanOutListStops) {
    start({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 3}}, {{1, {10, 10}}, {2, {5, 6}}});
    // Element 0 of a fan-out row holds its connection count. Zeroing it hides the entry for 2/3,
    // so the search finds nothing and the run ends with code 3.
    rec(1).p_netline_arr[1][0].refline = 0;
    const Run r = run([&] { R().set_KPE_inp_pos(1); });
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "FATAL ERROR: Connection from 1_1 to 2/3 not found!\nprogram finished with exit code: 3\n");
}

// Drivers 1 (four sinks), 2 (two outputs of three) and 4 (three); 3 is the
// global clock element with outputs of 2, 3 and 2 sinks.
struct SortTest : RouteTest {
    void SetUp() override {
        RouteTest::SetUp();
        std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 0, 2}}, {3, {T_gen, 0, 3}},
                                          {4, {kpe(1, 0), 0, 1}}};
        for (int32_t s = 10; s <= 15; ++s) lines[s] = {kpe(1, 0), 8, 1};
        start(lines,
              {{1, 1, 10, 1}, {1, 1, 10, 2}, {1, 1, 10, 3}, {1, 1, 11, 1}, {2, 1, 11, 2}, {2, 1, 11, 3},
               {2, 1, 11, 4}, {2, 2, 12, 1}, {2, 2, 12, 2}, {2, 2, 12, 3}, {4, 1, 15, 1}, {4, 1, 15, 2},
               {4, 1, 15, 3}, {3, 1, 13, 1}, {3, 1, 14, 1}, {3, 2, 13, 2}, {3, 2, 14, 2}, {3, 2, 12, 4},
               {3, 3, 13, 3}, {3, 3, 14, 3}},
              {{10, {5, 5}}, {11, {6, 6}}, {12, {7, 7}}, {13, {5, 9}}, {14, {5, 3}}, {15, {8, 8}}});
        model->glbout = 3;
        // alternatives and distances; sink 10 has input weights 0, 5 and 9
        const int32_t keys[][5] = {{1, 1, 1, 2, 10}, {1, 1, 2, 2, 10}, {1, 1, 3, 1, 3}, {1, 1, 4, 1, 3},
                                   {2, 1, 1, 2, 10}, {2, 1, 2, 2, 10}, {2, 2, 1, 2, 10}, {2, 2, 2, 2, 12},
                                   {4, 1, 1, 2, 10}};
        // Connections without a row here keep what start gave them; RoutingOrder expects those
        // ahead of the ones with one alternative.
        for (const auto& k : keys) {
            con(k[0], k[1], k[2]).alt_cnt = k[3];
            con(k[0], k[1], k[2]).manh_dist = k[4];
        }
        rec(10).p_inp_weight.emplace(Fpga_utils::Tarr{8, 0, 5, 9});
    }
    Tnetconarr list;
    // Sink and position stay 0, so the comparers have to get every key from the model through
    // line, output and connection.
    static Tnetcon e(int32_t n, int32_t o, int32_t c) { return {n, o, c, 0, 0, 0}; }
    using Order = std::vector<std::array<int32_t, 3>>;
    Order sorted(bool speed) {
        // The option outlives the call, so it is set before every sort.
        Fpga_generic::options._speed = speed;
        R().get_all_nets(list);
        R().sort_netindex_FO(list);
        Order v;
        for (size_t k = 1; k < list.size(); ++k) v.push_back({list[k][0], list[k][1], list[k][2]});
        return v;
    }
};

TEST_F(SortTest, KeysOfBothComparers) {
    sorted(false);  // sets the comparers' context
    struct Case {
        const char* what;
        Tnetcon a, b;
        bool after, after_speed;  // a sorts after b
    };
    const Case cases[] = {
        {"global clock first", e(1, 1, 3), e(3, 1, 1), true, true},
        {"global clock first, reversed", e(3, 1, 1), e(1, 1, 3), false, false},
        {"same clock output: ascending x", e(3, 2, 1), e(3, 2, 2), true, true},
        {"same clock output: then y", e(3, 1, 1), e(3, 1, 2), true, true},
        {"clock output with more sinks first", e(3, 1, 1), e(3, 2, 1), true, true},
        {"clock outputs with equal counts are equal", e(3, 1, 1), e(3, 3, 2), false, false},
        {"clock outputs with equal counts, reversed", e(3, 3, 2), e(3, 1, 1), false, false},
        {"higher input weight first, speed only", e(1, 1, 1), e(1, 1, 2), false, true},
        {"no weight list weighs 0", e(2, 1, 1), e(1, 1, 2), true, true},
        {"fewer alternatives first", e(1, 1, 2), e(1, 1, 4), true, false},
        {"longer distance first", e(2, 2, 1), e(2, 2, 2), true, true},
        {"output with more connections first", e(2, 1, 1), e(1, 1, 1), true, true},
        {"lower line first", e(4, 1, 1), e(2, 1, 1), true, true},
        {"lower output first", e(2, 2, 1), e(2, 1, 1), true, true},
        {"lower connection first", e(2, 1, 2), e(2, 1, 1), true, true},
        {"the same entry", e(1, 1, 1), e(1, 1, 1), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fpga_route::sort_nets_cmp(c.a, c.b), c.after) << c.what;
        EXPECT_EQ(Fpga_route::sort_nets_cmp_speed(c.a, c.b), c.after_speed) << c.what;
    }
}

TEST_F(SortTest, RoutingOrder) {
    // After the entries without keys come those with one alternative, then 2/2/2 with distance 12.
    // At distance 10, output 1/1 with four connections precedes the outputs with three.
    const Order rest = {{2, 1, 3}, {2, 2, 3}, {4, 1, 2}, {4, 1, 3}, {1, 1, 3}, {1, 1, 4}, {2, 2, 2},
                        {1, 1, 1}, {1, 1, 2}, {2, 1, 1}, {2, 1, 2}, {2, 2, 1}, {4, 1, 1}};
    // Only weights 9 and 5 move 1/1/3 and 1/1/2 to the front; the other entries weigh 0 and keep
    // the order above.
    const Order rest_speed = {{1, 1, 3}, {1, 1, 2}, {2, 1, 3}, {2, 2, 3}, {4, 1, 2}, {4, 1, 3}, {1, 1, 4},
                              {2, 2, 2}, {1, 1, 1}, {2, 1, 1}, {2, 1, 2}, {2, 2, 1}, {4, 1, 1}};
    for (const bool speed : {false, true}) {
        const Order v = sorted(speed);
        ASSERT_EQ(v.size(), 20u);
        // the clock's connections first, its biggest output leading in ascending position
        const Order lead = {{3, 2, 3}, {3, 2, 2}, {3, 2, 1}};
        EXPECT_EQ(Order(v.begin(), v.begin() + 3), lead);
        // Just the line is checked, since clock outputs 1 and 3 tie and their relative order is
        // not fixed by a key.
        for (size_t k = 3; k < 7; ++k) EXPECT_EQ(v[k][0], 3);
        EXPECT_EQ(Order(v.begin() + 7, v.end()), speed ? rest_speed : rest) << speed;
    }
}

TEST_F(SortTest, EqualEntriesEndWhereTheQuicksortLeavesThem) {
    // two clock outputs of equal size compare equal: the partition swaps them
    sorted(false);
    // The header's count of 2 matches the hand-made entries. A stable sort would leave them in
    // place, so this pins the exact partition behaviour, on which the routing order of ties
    // depends.
    list = {{2, 0, 0, 0, 0, 0}, e(3, 1, 1), e(3, 3, 1)};
    R().sort_netindex_FO(list);
    EXPECT_EQ(list[1], e(3, 3, 1));
    EXPECT_EQ(list[2], e(3, 1, 1));
}

}  // namespace
