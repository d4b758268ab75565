/*
 * Calls the router's input and output multiplexer bookkeeping step by step and checks the records
 * each call leaves. A net output, given as driver line and output number, takes an input through
 * set_input_mux, which marks the input record and enters it in the net output's list of inputs.
 * Entries in that list hang behind one another and collect the connections that run through them.
 * The current connection and the previous entry come from c_con_idx and c_in_mux_prev in the
 * driver's record, so they have to be set before the calls. Output multiplexers keep a list of
 * users instead, which must belong to one net output.
 */
#include <gtest/gtest.h>

#include "route_fixture.h"

namespace {

using namespace TestSupport;

// Driver 1 at (10, 10): sinks 2/3 at (5, 6), 3/3 at (7, 8); driver 4 at (30, 30).
struct CellMuxTest : RouteTest {
    void SetUp() override {
        RouteTest::SetUp();
        start({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}, {3, {kpe(1, 0), 8, 1}}, {4, {kpe(1, 0), 0, 1}}},
              {{1, 1, 2, 3}, {1, 1, 3, 3}, {4, 1, 2, 4}}, {{1, {10, 10}}, {2, {5, 6}}, {3, {7, 8}}, {4, {30, 30}}});
    }
    // the cases write the input records directly
    Fpga_route::TFPGA_route& R() {
        // Hides the fixture's R(), so each router call made through it here runs sync_hot first.
        // Calling the base version after writing an input record would skip that step.
        sync_hot();
        return RouteTest::R();
    }
};

TEST_F(CellMuxTest, FiveRulesForTakingAnInput) {
    // net is the holder of input 3 at (5, 6) and net_i the net output that requested it. A -1 in
    // net_i is what taking an unrequested input leaves there.
    struct Case {
        const char* what;
        Tnet net, net_i;
        int32_t neighbour_free;  // of input 3 at (6, 7)
        bool ok;
    };
    // A request by the tester is enough even when the neighbour has no free source. Without a
    // request one free source at the neighbour suffices and zero does not.
    const Case cases[] = {
        {"free, requested by the tester", {}, {1, 1}, 0, true},
        {"held by the tester", {1, 1}, {-1, 0}, 8, true},
        {"held by another without request", {4, 1}, {-1, 0}, 8, false},
        {"free, unrequested, neighbours keep a source", {}, {}, 1, true},
        {"free, unrequested, a neighbour would starve", {}, {}, 0, false},
        {"free, requested by another", {}, {4, 1}, 8, false},
        {"held by another that requested it", {4, 1}, {4, 1}, 8, false},
    };
    for (const Case& c : cases) {
        inp(5, 6, 3).net = c.net;
        inp(5, 6, 3).net_i = c.net_i;
        inp(6, 7, 3).free_arr[0][0] = c.neighbour_free;
        EXPECT_EQ(R().test_input_mux(1, 1, 5, 6, 3), c.ok) << c.what;
    }
}

TEST_F(CellMuxTest, OccupyingAnInputTwice) {
    auto& E = rec(1);
    E.c_con_idx = 1;
    // 0 starts a new chain. Each call leaves the number of its own entry here, so the next input
    // taken hangs behind it.
    E.c_in_mux_prev = 0;
    EXPECT_TRUE(R().set_input_mux(1, 1, 5, 6, 3, 7));
    EXPECT_EQ(inp(5, 6, 3).net, (Tnet{1, 1}));
    EXPECT_EQ(inp(5, 6, 3).net_i[0], -1);
    // Index into the list of inputs of this net output; element 0 of that list holds the number of
    // entries in its x.
    EXPECT_EQ(inp(5, 6, 3).inp_mux_arr_idx, 1);
    EXPECT_EQ(E.c_in_mux_prev, 1);
    EXPECT_EQ(free_cnt(6, 7, 3), 7);  // a source of the diagonal neighbours now
    EXPECT_EQ(free_cnt(4, 5, 3), 7);
    const auto& L = inputs(1, 1);
    ASSERT_EQ(L[0].x, 1);
    EXPECT_EQ(fields(L[1]), (Fields{5, 6, 7, 3, 0, 0}));
    EXPECT_EQ(L[1].attrib, 0);
    EXPECT_EQ(cons_of(L[1]), std::vector<int32_t>{1});

    // the next input of the chain hangs behind it
    E.c_con_idx = 2;
    EXPECT_TRUE(R().set_input_mux(1, 1, 7, 8, 3, 0));
    EXPECT_EQ(fields(L[2]), (Fields{7, 8, 0, 3, 1, 1}));

    // again for the first input: nothing new, the connection listed along its chain
    E.c_con_idx = 5;
    // False means that no entry was added: the count stays 2, and dir keeps 7 although 0 is passed
    // now.
    EXPECT_FALSE(R().set_input_mux(1, 1, 5, 6, 3, 0));
    EXPECT_EQ(L[0].x, 2);
    EXPECT_EQ(L[1].dir, 7);
    EXPECT_EQ(cons_of(L[1]), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(E.c_in_mux_prev, 1);
    E.c_con_idx = 6;
    EXPECT_FALSE(R().set_input_mux(1, 1, 7, 8, 3, 0));
    EXPECT_EQ(cons_of(L[2]), (std::vector<int32_t>{2, 6}));
    // Connection 6 was given for entry 2 and is added to entry 1 before it as well, since the
    // connection runs through both.
    EXPECT_EQ(cons_of(L[1]), (std::vector<int32_t>{1, 5, 6}));
    EXPECT_FALSE(R().set_input_mux(1, 1, 7, 8, 3, 0));  // listed once
    EXPECT_EQ(cons_of(L[1]), (std::vector<int32_t>{1, 5, 6}));
    EXPECT_EQ(cons_of(L[2]), (std::vector<int32_t>{2, 6}));
}

TEST_F(CellMuxTest, ReleasingAnInput) {
    rec(1).c_con_idx = 1;
    // requested by its net output: request and diagonal sources stay
    R().set_KPE_inp_pos(1);
    EXPECT_EQ(inp(5, 6, 3).net_i, (Tnet{1, 1}));
    // The request alone already takes one of the eight sources. Occupying the input does not take
    // it a second time, so the count is still 7 after the release.
    EXPECT_EQ(free_cnt(4, 5, 3), 7);
    R().set_input_mux(1, 1, 5, 6, 3, 0);
    // Set by hand so that the release has values to reset.
    inp(5, 6, 3).mux = 12;
    inp(5, 6, 3).conf_i_mux = 3;
    R().del_input_mux(4, 1, 5, 6, 3);  // not held by 4_1: nothing
    EXPECT_EQ(inp(5, 6, 3).net, (Tnet{1, 1}));
    R().del_input_mux(1, 1, 5, 6, 3);
    EXPECT_EQ(inp(5, 6, 3).net, Tnet{});
    EXPECT_EQ(inp(5, 6, 3).net_i, (Tnet{1, 1}));
    EXPECT_EQ(inp(5, 6, 3).mux, 0);
    EXPECT_EQ(inp(5, 6, 3).conf_i_mux, -1);
    EXPECT_EQ(free_cnt(4, 5, 3), 7);
    // unrequested: both go
    R().set_input_mux(1, 1, 20, 20, 5, 0);
    EXPECT_EQ(free_cnt(21, 21, 5), 7);
    R().del_input_mux(1, 1, 20, 20, 5);
    // Without a request no mark remains, and the diagonal neighbours go back from 7 to 8 sources.
    EXPECT_EQ(inp(20, 20, 5).net_i, Tnet{});
    EXPECT_EQ(free_cnt(21, 21, 5), 8);
    EXPECT_EQ(free_cnt(19, 19, 5), 8);
}

TEST_F(CellMuxTest, ListingAConnectionOnAnInputChain) {
    auto& E = rec(1);
    E.c_con_idx = 1;
    R().set_input_mux(1, 1, 5, 6, 3, 0);
    R().set_input_mux(1, 1, 7, 8, 3, 0);  // hangs behind entry 1
    auto& L = inputs(1, 1);
    L[1].con_arr = {0, -1};  // an entry without connections stays so
    Fpga_route::drop_con_index(1);
    E.c_con_idx = 4;
    // Two rounds show that connection 4 is listed once, and that the emptied entry 1 stays empty
    // although it lies on the chain.
    for (int k = 0; k < 2; ++k) R().Correct_inp_mux_con(1, 1, 2);
    EXPECT_EQ(cons_of(L[2]), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(cons_of(L[1]), std::vector<int32_t>{});
    EXPECT_EQ(E.c_in_mux_prev, 2);
}

TEST_F(CellMuxTest, SinkReachedOnAnotherPlane) {
    auto& E = rec(1);
    E.c_con_idx = 1;
    R().set_input_mux(1, 1, 5, 6, 3, 0);
    Lib_fpga::Tnetref t = con(1, 1, 1);
    ASSERT_EQ(t.refpin, 3);
    E.c_con_idx = 2;
    // Plane 3 equals the input number and adds nothing. Planes 7 and 11 lie 4 and 8 above it; at 7
    // connection 2 joins the list of the held input, and at 11 it is already there.
    for (const int32_t plane : {3, 7, 11}) {
        t.plane = plane;
        E.c_in_mux_prev = 0;
        R().set_end_inmux(1, 1, t);
        const std::vector<int32_t> want = plane == 3 ? std::vector<int32_t>{1} : std::vector<int32_t>{1, 2};
        EXPECT_EQ(cons_of(inputs(1, 1)[1]), want) << plane;
        EXPECT_EQ(inputs(1, 1)[1].dir, 0);  // the selector is not stored
    }
    // an input the net output does not hold is left alone
    t = con(1, 1, 2);
    t.plane = 7;
    R().set_end_inmux(1, 1, t);
    EXPECT_EQ(inp(7, 8, 3).net, Tnet{});
    EXPECT_EQ(inputs(1, 1)[0].x, 1);
}

TEST_F(CellMuxTest, OutputMultiplexerAssignmentAndRelease) {
    auto& r = outmux(11, 11, 9);
    EXPECT_EQ(r.KPEplane, 0);
    EXPECT_TRUE(R().test_KPE_OUTMUX(1, 1, 11, 11, 9));
    EXPECT_TRUE(R().set_KPE_OUTMUX(1, 1, 3, 11, 11, 9));
    // Repeating a call succeeds without adding the user again, so three calls leave two users.
    EXPECT_TRUE(R().set_KPE_OUTMUX(1, 1, 3, 11, 11, 9));
    EXPECT_TRUE(R().set_KPE_OUTMUX(1, 1, 1, 11, 11, 9));
    EXPECT_EQ(r.KPEplane, 9);
    using Users = std::vector<std::pair<Tnet, int32_t>>;
    EXPECT_EQ(outmux_users(11, 11, 9), (Users{{{1, 1}, 3}, {{1, 1}, 1}}));
    EXPECT_TRUE(R().test_KPE_OUTMUX(1, 1, 11, 11, 9));
    EXPECT_FALSE(R().test_KPE_OUTMUX(4, 1, 11, 11, 9));
    // Driver and output must both match: output 2 of the same driver is refused as well.
    EXPECT_FALSE(R().test_KPE_OUTMUX(1, 2, 11, 11, 9));

    // Shows when the configuration is reset: removing one of two users keeps it and the plane,
    // removing the last sets them to -1 and 0.
    r.conf_out_mux = 17;
    EXPECT_FALSE(R().del_KPE_OUTMUX(1, 1, 2, 11, 11, 9));  // not there
    EXPECT_FALSE(R().del_KPE_OUTMUX(4, 1, 1, 11, 11, 9));
    EXPECT_EQ(outmux_users(11, 11, 9), (Users{{{1, 1}, 3}, {{1, 1}, 1}}));
    EXPECT_TRUE(R().del_KPE_OUTMUX(1, 1, 3, 11, 11, 9));
    EXPECT_EQ(outmux_users(11, 11, 9), (Users{{{1, 1}, 1}}));
    EXPECT_EQ(r.KPEplane, 9);
    EXPECT_EQ(r.conf_out_mux, 17);
    EXPECT_TRUE(R().del_KPE_OUTMUX(1, 1, 1, 11, 11, 9));
    EXPECT_EQ(r.KPEplane, 0);
    EXPECT_EQ(r.conf_out_mux, -1);
    // An unused multiplexer keeps one empty element in its list, so the list itself does not
    // become empty.
    ASSERT_EQ(r.con_arr.size(), 1u);
    EXPECT_EQ(r.con_arr[0].net, Tnet{});
    EXPECT_FALSE(R().del_KPE_OUTMUX(1, 1, 1, 11, 11, 9));  // not in use
    // free again for any net output
    EXPECT_TRUE(R().set_KPE_OUTMUX(4, 1, 1, 11, 11, 9));
    EXPECT_EQ(outmux_users(11, 11, 9), (Users{{{4, 1}, 1}}));
}

}  // namespace
