#include <gtest/gtest.h>

#include "route/route_passes_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

// A small routed design; each case breaks it by hand and names what the
// checker must then report.
struct CheckerCatches : XyTest, ::testing::WithParamInterface<int> {
    void SetUp() override {
        XyTest::SetUp();
        start_xy({{1, {kpe(1, 0), 0, 1}},
                  {2, {kpe(1, 0), 12, 1}},
                  {3, {kpe(1, 0), 12, 1}},
                  {4, {kpe(1, 0), 0, 1}},
                  {5, {kpe(1, 0), 12, 1}}},
                 {{1, 1, 2, 1}, {1, 1, 3, 1}, {4, 1, 5, 5}},
                 {{1, {21, 21}}, {2, {40, 31}}, {3, {52, 20}}, {4, {71, 71}}, {5, {90, 75}}});
        for (const auto& [e, c] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 2}, {4, 1}})
            ASSERT_TRUE(route(e, 1, c).ok);
        ASSERT_EQ(check(true), "");
    }
    // The live directional entry of a list that feeds the sink input of connection c.
    int32_t last_mux(int32_t e, int32_t c) {
        const auto& L = routes(e, 1);
        for (int32_t i = L[0].x; i >= 1; --i) {
            const auto& r = L[static_cast<size_t>(i)];
            if (r.x != -10 && r.dir >= 1 && cons_of(r) == std::vector<int32_t>{c}) return i;
        }
        return 0;
    }
};

TEST_P(CheckerCatches, HandBrokenRouting) {
    std::string expect;
    switch (GetParam()) {
        case 0: {  // a multiplexer of net 4 in net 1's chain: the entry names it
            auto& L = routes(1, 1);
            const int32_t i = last_mux(1, 2);
            const auto& f = routes(4, 1)[1];
            L[static_cast<size_t>(i)].x = f.x;
            L[static_cast<size_t>(i)].y = f.y;
            L[static_cast<size_t>(i)].inpin = f.inpin;
            L[static_cast<size_t>(i)].dir = f.dir;
            expect = "names entry";
            break;
        }
        case 1: {  // from the entry box a legal hop onto a small box, then one of 8, which lands on a small box again
            begin(1, 1, 1);
            Tpos s;
            model->KPE_to_SB_OUTMUX_pos(21, 21, 1, 1, s.x, s.y);
            R().set_mux(1, 1, s.x, s.y, 1, 1, true);
            const Tpos q{s.x + (Fpga_generic::SB_big_exists(s.x, s.y) ? 2 : 4), s.y};
            ASSERT_FALSE(Fpga_generic::SB_big_exists(q.x, q.y));
            R().set_mux(1, 1, q.x, q.y, 1, 1, true);
            R().set_mux(1, 1, q.x + 8, q.y, 1, 1, true);
            expect = "multiplexer " + std::to_string(q.x + 8) + ":" + std::to_string(q.y) +
                     " plane 1 dir 1 is not reached from its driver";
            break;
        }
        case 2: {  // the sink's input multiplexer gone, table and list alike
            const Tpos p = con(1, 1, 2).pos_to;
            const int32_t pin = con(1, 1, 2).refpin;
            const int32_t k = inp(p.x, p.y, pin).inp_mux_arr_idx;
            inp(p.x, p.y, pin).net = {};
            inputs(1, 1)[static_cast<size_t>(k)].x = inputs(1, 1)[static_cast<size_t>(k)].y = -10;
            expect = "its input multiplexer is not held by the net";
            break;
        }
        case 3: {  // a record in two outputs' lists
            routes(4, 1).push_back(routes(1, 1)[1]);
            routes(4, 1)[0].x += 1;
            expect = "is held by 1_1";
            break;
        }
        case 4: {  // an orphan: held and listed, fed from nowhere
            begin(1, 1, 1);
            R().set_mux(1, 1, 100, 100, 3, 2, true);
            expect = "multiplexer 100:100 plane 3 dir 2 is not reached from its driver";
            break;
        }
        case 5: {  // a chain cut off from its driver
            auto& L = routes(1, 1);
            const int32_t i = last_mux(1, 2);
            L[static_cast<size_t>(i)].prev = 0;
            expect = "not at the driver's entry";
            break;
        }
    }
    const std::string faults = check();
    EXPECT_NE(faults.find(expect), std::string::npos) << "expected \"" << expect << "\" in:\n" << faults;
}

// A bridge feeds its sinks from output 2 of its second half: the checker takes
// that output, and its input beside the layer-1 element's, as any other.
TEST_F(XyTest, RoutedBridgePasses) {
    const int32_t bridge = static_cast<int32_t>(0xC6800000u);
    start_xy({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 12, 1}}, {3, {bridge, 8, 2}}, {4, {kpe(1, 0), 12, 1}}},
             {{1, 1, 3, 1}, {1, 1, 2, 5}, {3, 2, 4, 3}}, {{1, {21, 21}}, {2, {22, 21}}, {3, {22, 21}}, {4, {40, 31}}});
    rec(3).place_type = 2;
    for (const auto& [e, o, c] : std::vector<std::array<int32_t, 3>>{{1, 1, 1}, {1, 1, 2}, {3, 2, 1}})
        ASSERT_TRUE(route(e, o, c).ok) << e << "_" << o << "/" << c;
    EXPECT_EQ(check(true), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, CheckerCatches, ::testing::Range(0, 6));

// A clock over the carry lines, as the distribution leaves it: box (3, 5) to
// (4, 6), the intake (line 1) at (2, 4) driving sinks 2 at (3, 6) and 3 at
// (4, 5) on input 14 over the route-through KPEs 4 and 5 at (3, 4) and
// (4, 4); line 6 (group position 4) feeds the intake's input 8 through the fabric.
struct CpTree : PassesTest {
    static constexpr int32_t intake = static_cast<int32_t>(0xC0020002u);
    static constexpr int32_t route_through = static_cast<int32_t>(0xC000001Eu);
    static constexpr uint64_t row_bits = (1ull << 44) | (1ull << 45) | (1ull << 50);

    static Lib_fpga::Troute_rec hop(Tpos p, int32_t dir, int32_t inpin, int32_t attrib, int32_t prev, int32_t dist,
                                    std::vector<int32_t> cons) {
        Lib_fpga::Troute_rec h;
        h.x = p.x, h.y = p.y, h.dir = dir, h.inpin = inpin, h.attrib = attrib, h.prev = prev, h.driver_dist = dist;
        h.con_arr.push_back(static_cast<int32_t>(cons.size()));
        for (int32_t c : cons) h.con_arr.push_back(c);
        return h;
    }
    // The hops of output `out` of `e`, list 0 naming the highest output.
    void set_tree(int32_t e, int32_t out, const std::vector<Lib_fpga::Troute_rec>& hops) {
        auto& A = rec(e).p_CP_arr.emplace();
        A.resize(static_cast<size_t>(out) + 1);
        A[0].resize(1);
        A[0][0].x = out;
        auto& L = A[static_cast<size_t>(out)];
        L.resize(1);
        L[0].x = static_cast<int32_t>(hops.size());
        for (const auto& h : hops) L.push_back(h);
    }
    Lib_fpga::Troute_rec& hop_of(int32_t e, int32_t out, int32_t i) {
        return (*rec(e).p_CP_arr)[static_cast<size_t>(out)][static_cast<size_t>(i)];
    }
    void fix(int32_t e, uint64_t bits) {
        rec(e).place_attrib |= 3;
        rec(e).route |= bits;
    }
    void sinks_take_line(int32_t e, int32_t out, std::initializer_list<int32_t> sinks) {
        for (int32_t c = 1; c <= static_cast<int32_t>(sinks.size()); ++c) {
            con(e, out, c).routed = con(e, out, c).fix_routed = true;
            con(e, out, c).plane_used = 14;
        }
        for (int32_t s : sinks) rec(s).route |= 1ull << 22;
    }
    void intake_design() {
        start_placed({{1, {intake, 19, 6}}, {2, {kpe(1, 1), 19, 1}}, {3, {kpe(1, 1), 19, 1}}, {4, {route_through, 19, 1}},
                      {5, {route_through, 19, 1}}, {6, {kpe(1, 0), 8, 1}}},
                     {{1, 3, 2, 14}, {1, 3, 3, 14}, {6, 1, 1, 8}},
                     {{1, {2, 4}}, {2, {3, 6}}, {3, {4, 5}}, {4, {3, 4}}, {5, {4, 4}}, {6, {10, 10}}});
        model->KPEpos(2, 4)[1] = 1;
        fix(1, 1ull << 48);
        fix(4, row_bits);
        fix(5, row_bits);
        sinks_take_line(1, 3, {2, 3});
        set_tree(1, 3, {hop({3, 4}, 1, 14, 2, 0, 1, {1, 2}), hop({4, 4}, 1, 14, 2, 1, 2, {2}),
                        hop({3, 5}, 2, 14, 0, 1, 0, {1}), hop({3, 6}, 2, 14, 100, 3, 1, {1}),
                        hop({4, 5}, 2, 14, 100, 2, 1, {2})});
        ASSERT_TRUE(route(6, 1, 1).ok);
    }
};

struct CpTreeCatches : CpTree, ::testing::WithParamInterface<int> {};

TEST_P(CpTreeCatches, HandBrokenTree) {
    intake_design();
    ASSERT_EQ(check(true), "");
    std::string expect;
    switch (GetParam()) {
        case 0:  // the column at x 3 misses its hop at (3, 5)
            hop_of(1, 3, 4).prev = 1;
            expect = "hop at 3:6 hangs behind the hop at 3:4, not the site below it";
            break;
        case 1:  // a row hop of the bottom edge's kind in the intake's row
            hop_of(1, 3, 2).attrib = 4;
            expect = "row hop at 4:4 has attrib 4, not 2";
            break;
        case 2:  // the enable's column kind on the clock's line
            hop_of(1, 3, 3).attrib = 10;
            expect = "the hop at 3:5 has attrib 10, no kind of the tree";
            break;
        case 3:  // sink 3 moved up a site, its tree not rebuilt: nothing reaches it on input 14
            rec(3).place_pos = {4, 6};
            expect = "connection 1_3/2 to 3/14 at 4:6: no branch end of its driver's tree lists it there";
            break;
        case 4:  // the intake two sites left of its row: the row skips (2, 4)
            rec(1).place_pos = {1, 4};
            expect = "the row starting at 3:4 is not fed by its driver at 1:4";
            break;
        case 5:  // the first row hop a row lower: the second hangs behind a site that is not its left neighbour
            hop_of(1, 3, 1).y = 3;
            expect = "the row hop at 4:4 hangs behind the hop at 3:3, not the site left of it";
            break;
        case 6:  // a route-through KPE left movable
            rec(5).place_attrib = 0;
            expect = "the element 5 on the row site 4:4 is not fixed";
            break;
        case 7:  // a sink whose configuration still takes the clock on input 9
            rec(2).route = 0;
            expect = "to 2/14 at 3:6: the sink's route word does not take the line (bit 22)";
            break;
        case 8:  // a hop that does not list the connection it carries
            hop_of(1, 3, 3).con_arr = {0};
            expect = "connection 1_3/1 to 2/14 at 3:6: the hop at 3:5 on its way does not list it";
            break;
        case 9:  // a connection on the line that is left to the fabric
            con(1, 3, 2).fix_routed = false;
            expect = "connection 1_3/2 to 3/14 at 4:5 is on the carry-line input but not marked routed";
            break;
        case 10:  // distances: the end of column 3 one hop too far
            hop_of(1, 3, 4).driver_dist = 2;
            expect = "the hop at 3:6 has driver distance 2 behind 0";
            break;
    }
    const std::string faults = check(true);
    EXPECT_NE(faults.find(expect), std::string::npos) << "expected \"" << expect << "\" in:\n" << faults;
}

INSTANTIATE_TEST_SUITE_P(Faults, CpTreeCatches, ::testing::Range(0, 11));

// Fed from the left edge: box (1, 5) to (2, 6), the row from column 1 on the
// route-through KPEs 4 and 5; the tree hangs on the clock driver itself,
// which lists its own connection numbers.
TEST_F(CpTree, LeftEdgeFeedNeedsItsEdgeRecord) {
    start_placed({{2, {kpe(1, 1), 19, 1}}, {3, {kpe(1, 1), 19, 1}}, {4, {route_through, 19, 1}}, {5, {route_through, 19, 1}},
                  {6, {kpe(1, 0), 8, 1}}},
                 {{6, 1, 2, 14}, {6, 1, 3, 14}},
                 {{2, {1, 6}}, {3, {2, 5}}, {4, {1, 4}}, {5, {2, 4}}, {6, {10, 10}}});
    fix(4, row_bits);
    fix(5, row_bits);
    sinks_take_line(6, 1, {2, 3});
    set_tree(6, 1, {hop({1, 4}, 1, 14, 9, 0, 1, {1, 2}), hop({2, 4}, 1, 14, 2, 1, 2, {2}),
                    hop({1, 5}, 2, 14, 0, 1, 0, {1}), hop({1, 6}, 2, 14, 100, 3, 1, {1}),
                    hop({2, 5}, 2, 14, 100, 2, 1, {2})});
    EXPECT_NE(check(true).find("tree of 6_1: no left-edge record at -1:4"), std::string::npos);
    Fpga_generic::Tedge_rec e;
    e.x = -1, e.y = 4, e.side = 3, e.edge_cfg = (1ull << 17) | (1ull << 18);
    model->edge_arr.push_back(e);
    model->edge_arr[0].side = 1;
    EXPECT_EQ(check(true), "");
    hop_of(6, 1, 1).attrib = 8;  // the global clock element's kind for another driver
    EXPECT_NE(check(true).find("the first left hop at 1:4 has attrib 8"), std::string::npos);
}

// Along the bottom edge: sinks at (3, 2) and (4, 1), the row on y 0 from
// column 3; a driver other than the global clock element needs its feed
// routed to the edge box under column 3.
TEST_F(CpTree, BottomEdgeFeedIsARouteEndingAtItsEdgeBox) {
    start_placed({{2, {kpe(1, 1), 19, 1}}, {3, {kpe(1, 1), 19, 1}}, {6, {kpe(1, 0), 8, 1}}},
                 {{6, 1, 2, 14}, {6, 1, 3, 14}}, {{2, {3, 2}}, {3, {4, 1}}, {6, {10, 10}}});
    sinks_take_line(6, 1, {2, 3});
    set_tree(6, 1, {hop({3, 0}, 2, 14, 6, 0, 3, {1, 2}), hop({4, 0}, 2, 14, 4, 1, 4, {2}),
                    hop({3, 1}, 2, 14, 0, 1, 2, {1}), hop({3, 2}, 2, 14, 100, 3, 3, {1}),
                    hop({4, 1}, 2, 14, 100, 2, 3, {2})});
    for (const auto& [x, cfg] : std::vector<std::pair<int32_t, uint64_t>>{{3, 1ull << 39}, {4, 1ull << 46}}) {
        Fpga_generic::Tedge_rec e;
        e.x = x, e.y = -1, e.side = 4, e.edge_cfg = cfg;
        model->edge_arr.push_back(e);
    }
    model->edge_arr[0].side = 2;
    EXPECT_NE(check(true).find("tree of 6_1: no route of the driver reaches the bottom edge at 3:-1"), std::string::npos);
    begin(6, 1, 0);
    Tpos d, f;
    int32_t m_cnt = 0;
    const Tpos edge = Fpga_generic::SB_exists(3, -1) ? Tpos{3, -1} : Tpos{3, 0};
    ASSERT_TRUE(R().route_segment_opt(rec(6).p_netline_arr[1][0].pos_to, edge, d, f, 4, 6, 1, -1, 9, false, m_cnt));
    // the feed is no connection: its multiplexers list none and count for none
    RouteCheckOptions o;
    o.lines_end = lines_end;
    o.max_free_cnt = Fpga_route::state.max_free_cnt;
    o.complete = true;
    EXPECT_EQ(check_routes(*model, o), "");
    model->edge_arr[2].edge_cfg = 0;
    EXPECT_NE(check_routes(*model, o).find("the bottom-edge record at 4:-1 lacks bit 46"), std::string::npos);
}

}  // namespace
