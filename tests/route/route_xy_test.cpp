#include <gtest/gtest.h>

#include <set>

#include "route_xy_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

bool big_box(int32_t x, int32_t y) { return (x + y) % 2 == 0 && ((x + y + 2) % 4 + 4) % 4 == 0; }

// Driver 1 at (21, 21) with sinks 2 (pins 1, 5), 3 (pin 1) and 4 (pin 9);
// driver 5 at (61, 61) feeding 6; 7 and 8 are pads, 9 the global output.
struct XyRouterTest : XyTest {
    void SetUp() override {
        XyTest::SetUp();
        start_xy({{1, {kpe(1, 0), 0, 1}},
                  {2, {kpe(1, 0), 12, 1}},
                  {3, {kpe(1, 0), 12, 1}},
                  {4, {kpe(1, 0), 12, 1}},
                  {5, {kpe(1, 0), 0, 1}},
                  {6, {kpe(1, 0), 12, 1}},
                  {7, {kpe(1, 0), 0, 1}},
                  {8, {kpe(1, 0), 0, 1}},
                  {9, {T_gen, 0, 2}},
                  {10, {kpe(1, 0), 12, 1}}},
                 {{1, 1, 2, 1}, {1, 1, 2, 5}, {1, 1, 3, 1}, {1, 1, 4, 9}, {5, 1, 6, 1}, {7, 1, 6, 2}, {8, 1, 6, 3},
                  {9, 1, 10, 1}},
                 {{1, {21, 21}}, {2, {44, 31}}, {3, {45, 32}}, {4, {30, 20}}, {5, {61, 61}}, {6, {70, 64}},
                  {7, {0, 51}}, {8, {80, 129}}, {9, {0, 0}}, {10, {80, 5}}});
        model->glbout = 9;
        make_pad(7, 1);
        make_pad(8, 4);
    }
    // the cases write switch-box records directly
    Fpga_route::TFPGA_route& R() {
        sync_hot();
        return XyTest::R();
    }
    Fpga_route::T_drive_arr drives(int32_t e, int32_t o, Tpos from, Tpos dest, int32_t refpin, int32_t mode) {
        Fpga_route::T_drive_arr a(20);
        Tpos lo, hi;
        R().gen_drive(e, o, from, dest, refpin, a, lo, hi, mode);
        return Fpga_route::T_drive_arr(a.begin() + 1, a.begin() + 1 + a[0].x);
    }
    static std::vector<std::array<int32_t, 3>> xyd(const Fpga_route::T_drive_arr& a) {
        std::vector<std::array<int32_t, 3>> v;
        for (const auto& r : a) v.push_back({r.x, r.y, r.dir});
        return v;
    }
};

TEST_F(XyRouterTest, DriveCandidates) {
    using V = std::vector<std::array<int32_t, 3>>;
    Tpos s;
    model->KPE_to_SB_OUTMUX_pos(21, 21, 1, 5, s.x, s.y);
    EXPECT_EQ(xyd(drives(1, 1, {21, 21}, {44, 31}, 5, 1)), (V{{s.x, s.y, 1}, {s.x, s.y, 2}, {s.x, s.y, 3}, {s.x, s.y, 4}}));
    // mode 0 drops what another net holds; the rest keep their order
    sb(s.x, s.y, 5, 2).net = {5, 1};
    EXPECT_EQ(xyd(drives(1, 1, {21, 21}, {44, 31}, 5, 0)), (V{{s.x, s.y, 1}, {s.x, s.y, 3}, {s.x, s.y, 4}}));
    EXPECT_EQ(xyd(drives(1, 1, {21, 21}, {44, 31}, 5, 1)).size(), 4u);

    // pads: at x = 0 without a box of its own -> x = -1, the directions that stay on the chip
    EXPECT_EQ(xyd(drives(7, 1, {0, 51}, {70, 64}, 2, 0)), (V{{-1, 51, 1}, {-1, 51, 2}, {-1, 51, 4}}));
    EXPECT_EQ(xyd(drives(8, 1, {80, 129}, {70, 64}, 3, 0)), (V{{80, 130, 1}, {80, 130, 3}, {80, 130, 4}}));
    // a pad whose side is none of the four stops the run
    pins[static_cast<size_t>(rec(7).pinarr_idx)].side = 0;
    const Run r = run([&] { drives(7, 1, {0, 51}, {70, 64}, 2, 0); });
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "FATAL ERROR: No switch box beside pad component 7\nprogram finished with exit code: 4\n");

    // the global output: sink (80, 5) is nearer the y edge -> five boxes there,
    // each the first big box going inward
    V expect;
    for (int32_t x = 78; x <= 82; ++x) {
        int32_t y = -1;
        while (y < 2 && !big_box(x, y)) ++y;
        expect.push_back({x, y, 2});
    }
    EXPECT_EQ(xyd(drives(9, 1, {0, 0}, {80, 5}, 1, 1)), expect);
    // equal distances: the x edge
    const V on_x = xyd(drives(9, 1, {0, 0}, {5, 5}, 1, 1));
    ASSERT_EQ(on_x.size(), 5u);
    for (const auto& d : on_x) EXPECT_EQ(d[2], 1);
    EXPECT_EQ(on_x[0][1], 3);
}

TEST_F(XyRouterTest, NetMultiplexersNearTheSink) {
    auto& L = routes(1, 1);
    auto fill = [&](int32_t n) {
        L.assign(1, Lib_fpga::Troute_rec{});
        for (int32_t i = 1; i <= n; ++i) {
            Lib_fpga::Troute_rec r;
            r.x = i <= 3 ? 100 + 2 * i : 40 + 2 * (i % 4);
            r.y = 30;
            r.dir = 1;
            r.inpin = i == 5 ? 4 : 3;
            r.attrib = i == 6 ? 1 : 0;
            L.push_back(r);
        }
        L[0].x = n;
    };
    Fpga_route::Tidx_arr* p = nullptr;
    auto idx = [&] {
        R().gen_drive_idx_arr(1, 1, 3, {44, 31}, L.vec(), p);
        return std::vector<int32_t>(p->begin() + 1, p->begin() + 1 + (*p)[0]);
    };
    fill(20);
    std::vector<int32_t> all;
    for (int32_t i = 1; i <= 20; ++i)
        if (i != 5 && i != 6) all.push_back(i);
    EXPECT_EQ(idx(), all);  // 20 entries: plane and attrib alone, however far
    fill(30);
    std::vector<int32_t> near;
    for (int32_t i = 4; i <= 30; ++i)
        if (i != 5 && i != 6) near.push_back(i);
    EXPECT_EQ(idx(), near);  // more than 20 near the sink: the far ones drop out
    fill(21);
    all.push_back(21);
    EXPECT_EQ(idx(), all);  // 19 qualify: the radius grows to the chip's size and takes them all
    EXPECT_EQ(p, &state.drive_idx_MUX_arr);

    // a high fan-out net searches the buckets around the sink only: the same near entries
    fill(30);
    auto& hash = rec(1).p_hash_mux.emplace();
    hash.resize(2);
    hash[1].assign(160 / 8 + 2, std::vector<Lib_fpga::Tarr_lint>(128 / 8 + 2, Lib_fpga::Tarr_lint{0}));
    for (int32_t i = 1; i <= 30; ++i) {
        const auto& r = L[static_cast<size_t>(i)];
        auto& b = hash[1][static_cast<size_t>((r.x + 2) / 8)][static_cast<size_t>((r.y + 2) / 8)];
        b.push_back(i);
        b[0] += 1;
    }
    std::vector<int32_t> got = idx();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, near);
}

TEST_F(XyRouterTest, StraightRuns) {
    Tpos end{-7, -7}, conj;
    int32_t end_dir = -5, m = -1;
    EXPECT_FALSE(R().route_manhattan_line({2, 2}, {6, 4}, end, end_dir, 3, 1, 1, 1, 0, true, true, false, m, conj));
    EXPECT_EQ(m, 0);
    EXPECT_EQ(end_dir, -5);
    // zero length without dest_mux
    EXPECT_TRUE(R().route_manhattan_line({22, 22}, {22, 22}, end, end_dir, 3, 1, 1, 1, 0, true, false, false, m, conj));
    EXPECT_EQ(m, 0);
    EXPECT_EQ(end, (Tpos{-7, -7}));
    // to an input one step on: the run shrinks to the start box
    EXPECT_TRUE(R().route_manhattan_line({22, 22}, {23, 22}, end, end_dir, 3, 2, 1, 1, 0, true, true, true, m, conj));
    EXPECT_EQ(m, 128);
    EXPECT_EQ(end, (Tpos{22, 22}));
    EXPECT_EQ(end_dir, 1);

    // from a small box over 24: [2, 20, 2], four multiplexers
    const Tpos a{21, 23}, b{45, 23};
    ASSERT_FALSE(big_box(a.x, a.y));
    begin(1, 1, 1);
    EXPECT_TRUE(R().route_manhattan_line(a, b, end, end_dir, 3, 1, 1, 1, 0, true, true, false, m, conj));
    EXPECT_EQ(m, 768);
    EXPECT_EQ(end, (Tpos{22, 22}));  // not written by a test
    EXPECT_TRUE(R().route_manhattan_line(a, b, end, end_dir, 3, 1, 1, 1, 1, true, true, false, m, conj));
    EXPECT_EQ(m, 512);
    EXPECT_EQ(end, b);
    for (const int32_t x : {21, 23, 43, 45}) EXPECT_EQ(sb(x, 23, 3, 1).net, (Tnet{1, 1})) << x;
    // the same run again costs the multiplexers' passage only
    EXPECT_TRUE(R().route_manhattan_line(a, b, end, end_dir, 3, 1, 1, 1, 0, true, true, false, m, conj));
    EXPECT_EQ(m, 4 * 64);

    // blocked best sequence: another order or another sequence avoids the block
    const Tpos c{21, 27}, d{45, 27};
    sb(23, 27, 3, 1).net = {5, 1};
    begin(1, 1, 2);
    ASSERT_TRUE(R().route_manhattan_line(c, d, end, end_dir, 3, 1, 1, 1, 1, true, true, false, m, conj));
    EXPECT_EQ(end, d);
    EXPECT_EQ(sb(23, 27, 3, 1).net, (Tnet{5, 1}));
    // everything blocked at the far end: false with the block's position
    sb(45, 27, 7, 1).net = {5, 1};
    EXPECT_FALSE(R().route_manhattan_line(c, d, end, end_dir, 7, 1, 1, 1, 0, true, true, false, m, conj));
    EXPECT_EQ(conj, d);
}

TEST_F(XyRouterTest, SegmentShapes) {
    int32_t m = -1;
    EXPECT_FALSE(R().route_segment(0, {30, 30}, {30, 30}, 3, 1, 1, 1, -1, 0, true, true, m));
    EXPECT_EQ(m, 0);

    // (2, 2) to (5, 7) x first: the bend (5, 2) has no box
    Fpga_route::TFPGA_route::Tsegment_work w;
    struct Way {
        int32_t way;
        bool ok;
        Tpos s, e;
    };
    for (const Way& c : {Way{1, true, {4, 2}, {5, 3}}, Way{2, false, {6, 2}, {5, 3}}, Way{3, false, {4, 2}, {5, 1}},
                         Way{4, true, {6, 2}, {5, 1}}}) {
        Tpos s, e;
        int32_t d1 = 0, d2 = 0, cost = 0;
        EXPECT_EQ(R().check_dia(w, {2, 2}, {5, 7}, {5, 2}, c.way, 3, 1, 1, false, true, s, e, d1, d2, cost), c.ok)
            << c.way;
        EXPECT_EQ(s, c.s) << c.way;
        EXPECT_EQ(e, c.e) << c.way;
    }
    // way 4 needs two free sources at the bend beyond the reserve
    state.block_cnt = 7;
    Tpos s, e;
    int32_t d1 = 0, d2 = 0, cost = 0;
    EXPECT_FALSE(R().check_dia(w, {2, 2}, {5, 7}, {5, 2}, 4, 3, 1, 1, false, true, s, e, d1, d2, cost));
    state.block_cnt = 0;

    // committed: the diagonal hop through the central multiplexers of (4, 2) and (5, 3)
    begin(1, 1, 1);
    EXPECT_TRUE(R().route_segment(0, {2, 2}, {5, 7}, 3, 1, 1, 1, -1, 1, false, true, m));
    EXPECT_EQ(sb(4, 2, 3, 0).net, (Tnet{1, 1}));
    EXPECT_EQ(sb(5, 3, 3, 0).net, (Tnet{1, 1}));

    // a straight segment leaving in a new direction from a drive without one:
    // dir_mux_val for the turn, and the central multiplexer is taken
    int32_t with_dir = 0, without = 0;
    EXPECT_TRUE(R().route_segment(0, {30, 40}, {54, 40}, 3, 1, 1, 1, -1, 0, false, true, with_dir));
    EXPECT_TRUE(R().route_segment(0, {30, 40}, {54, 40}, 3, 0, 1, 1, -1, 0, false, true, without));
    EXPECT_EQ(without - with_dir, 100);
    begin(1, 1, 1);
    EXPECT_TRUE(R().route_segment(0, {30, 40}, {54, 40}, 3, 0, 1, 1, -1, 1, false, true, m));
    EXPECT_EQ(sb(30, 40, 3, 0).net, (Tnet{1, 1}));

    // set_area on a 20 x 12 chip
    model->xsize = 20;
    model->ysize = 12;
    Tpos lo, hi;
    R().set_area({3, 4}, {10, 2}, lo, hi);
    EXPECT_EQ(lo, (Tpos{-1, -1}));
    EXPECT_EQ(hi, (Tpos{22, 14}));
    model->xsize = 160;
    model->ysize = 128;
}

TEST_F(XyRouterTest, RoutesAreLegalAndCountTheirMultiplexers) {
    for (const auto& [e, c] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 2}, {1, 3}, {1, 4}}) {
        const Routed r = route(e, 1, c);
        ASSERT_TRUE(r.ok) << c;
        if (!r.joined) {
            EXPECT_EQ(r.m_cnt, 128 * r.new_dir) << c;
        }
    }
    for (const auto& [e, c] : std::vector<std::pair<int32_t, int32_t>>{{5, 1}, {7, 1}, {8, 1}, {9, 1}}) {
        const Routed r = route(e, 1, c);
        ASSERT_TRUE(r.ok) << e;
        EXPECT_EQ(r.m_cnt, 128 * r.new_dir) << e;
    }
    EXPECT_EQ(check(true), "");
}

TEST_F(XyRouterTest, DeferredModeRecordsTheSegment) {
    state.route_segment_arr[0].xy_mode = 0;
    begin(1, 1, 3);
    Tpos d, f;
    int32_t m = 0;
    const Lib_fpga::Tnetref t = con(1, 1, 3);
    EXPECT_FALSE(R().route_segment_opt({21, 21}, t.pos_to, d, f, t.refpin, 1, 1, -1, 4217, true, m));
    ASSERT_EQ(state.route_segment_arr[0].xy_mode, 1);
    const Fpga_route::Troute_segment_rec& s = state.route_segment_arr[1];
    EXPECT_EQ(s.exit_mode, 2);
    EXPECT_EQ(s.m_cnt, m);
    EXPECT_GT(m, 0);
    EXPECT_EQ(s.initial_dest_pos, t.pos_to);
    EXPECT_EQ(routes(1, 1)[0].x, 0);  // nothing laid

    // nothing to find: nothing appended
    state.mux_limit_cnt = 1;
    begin(1, 1, 3);
    EXPECT_FALSE(R().route_segment_opt({21, 21}, t.pos_to, d, f, t.refpin, 1, 1, -1, 4217, true, m));
    EXPECT_EQ(state.route_segment_arr[0].xy_mode, 1);
}

TEST_F(XyRouterTest, SinkJoinedThroughItsDiagonalNeighbour) {
    // sink 3 at (45, 32) is the (+1, +1) neighbour of sink 2 at (44, 31), both on
    // pin 1; sink 3 routed directly (not through (44, 31))
    ASSERT_TRUE(route(1, 1, 3, 1 + 8).ok);
    ASSERT_EQ(inp(44, 31, 1).net, Tnet{});
    state.mux_limit_cnt = 100000;
    state.route_segment_arr[0].xy_mode = 0;
    begin(1, 1, 1);
    Tpos d, f;
    int32_t m = -1;
    EXPECT_FALSE(R().route_segment_opt({21, 21}, {44, 31}, d, f, 1, 1, 1, -1, 4217, true, m));
    const Fpga_route::Troute_segment_rec& s = state.route_segment_arr[1];
    EXPECT_EQ(s.exit_mode, 1);
    EXPECT_EQ(s.drive_pos, (Tpos{-1, -1}));
    EXPECT_EQ(s.m_cnt, 0);
    EXPECT_EQ(s.input_dir1, 34);
    // immediately: only the sink's input is set, taking (45, 32)'s
    begin(1, 1, 1);
    const Routed r = route(1, 1, 1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.new_dir, 0);
    EXPECT_EQ(inp(44, 31, 1).net, (Tnet{1, 1}));
    EXPECT_EQ(inputs(1, 1)[static_cast<size_t>(inp(44, 31, 1).inp_mux_arr_idx)].dir, 34);
    // the evaluation joined it already: every multiplexer lists it once
    EXPECT_EQ(check(), "");
    // so both taken up give every multiplexer back
    R().route_ripup_output({1, 1}, 3, 0);
    R().route_ripup_output({1, 1}, 1, 0);
    EXPECT_EQ(count_routes(*model, lines_end).dir_muxes, 0);
    EXPECT_EQ(inp(45, 32, 1).net, Tnet{});
    EXPECT_EQ(check(), "");
}

TEST_F(XyRouterTest, SinkJoinedThroughAnAlternativeInput) {
    // sink 2 takes pins 1 and 5 from driver 1; plane 5 is pin 1's first alternative
    ASSERT_TRUE(route(1, 1, 2).ok);
    begin(1, 1, 1);
    ASSERT_TRUE(R().Check_inp_connected(1, 1, 1, rec(1).p_netline_arr, alt_pins(1, 1, 1)));
    const auto& own = inputs(1, 1)[static_cast<size_t>(inp(44, 31, 1).inp_mux_arr_idx)];
    EXPECT_EQ(own.dir, 7);
    EXPECT_EQ(own.prev, inp(44, 31, 5).inp_mux_arr_idx);
    EXPECT_TRUE(con(1, 1, 1).routed);
    EXPECT_EQ(con(1, 1, 1).plane_used, 5);
    EXPECT_EQ(check(), "");
    // taken up again, the first connection's route stays whole
    R().route_ripup_output({1, 1}, 1, 0);
    EXPECT_EQ(inp(44, 31, 1).net, Tnet{});
    EXPECT_EQ(inp(44, 31, 5).net, (Tnet{1, 1}));
    EXPECT_EQ(check(), "");
}

TEST_F(XyRouterTest, FatalStopsAndTheGoOnCase) {
    // a sink input another net asked for: said, and no candidate
    inp(30, 20, 5).net_i = {5, 1};
    int32_t mi = -1, mm = 1073741823;
    Run r = run([&] {
        EXPECT_FALSE(R().route_segment_xy_opt(0, {30, 20}, state.drive_KPE_arr, &state.drive_idx_KPE_arr, 5, 1, 1,
                                              -1, true, mi, mm));
    });
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "INTERNAL ERROR: Not needed test_input_mux request\n");
    EXPECT_EQ(mi, -1);

    // a route priced, then its path taken before the commit
    const Lib_fpga::Tnetref t = con(1, 1, 4);
    auto block_all = [&] {
        for (int32_t x = -1; x <= 40; ++x)
            for (int32_t y = 18; y <= 22; ++y)
                for (int32_t d = 0; d <= 4; ++d)
                    if ((x + y) % 2 == 0 && sb(x, y, t.refpin, d).net[0] == 0) sb(x, y, t.refpin, d).net = {5, 1};
        sync_hot();
    };
    state.test_before_commit = block_all;
    begin(1, 1, 4);
    r = run([&] {
        Tpos d, f;
        int32_t m = 0;
        R().route_segment_opt({21, 21}, t.pos_to, d, f, t.refpin, 1, 1, -1, 1 + 8, true, m);
    });
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "FATAL ERROR: Connection not routable!\nprogram finished with exit code: 4\n");
    state.test_before_commit = nullptr;

    // a segment whose run is taken between its evaluation and its commit
    for (int32_t x = -1; x <= 40; ++x)
        for (int32_t y = 18; y <= 22; ++y)
            for (int32_t d = 0; d <= 4; ++d)
                if ((x + y) % 2 == 0 && sb(x, y, t.refpin, d).net == Tnet{5, 1}) sb(x, y, t.refpin, d).net = {};
    Tpos s;
    model->KPE_to_SB_OUTMUX_pos(21, 21, 1, t.refpin, s.x, s.y);
    state.test_before_commit = [&] {
        for (int32_t x = s.x + 1; x <= s.x + 8; ++x)
            if ((x + s.y) % 2 == 0) sb(x, s.y, t.refpin, 1).net = {5, 1};
        sync_hot();
    };
    begin(1, 1, 4);
    r = run([&] {
        int32_t m = 0;
        R().route_segment(0, s, {s.x + 8, s.y}, t.refpin, 1, 1, 1, -1, 1, false, true, m);
    });
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "FAZALE ERROR: Connection      1/" + std::to_string(t.refpin) + " not routeable\nprogram finished with exit code: 4\n");
    state.test_before_commit = nullptr;
}

}  // namespace
