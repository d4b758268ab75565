#include <gtest/gtest.h>

#include <algorithm>

#include "route_xy_fixture.h"
#include "support/route_tables_check.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;
using Fpga_route::Troute_mode;
using V = std::vector<int32_t>;

// Driver 1 at (10, 9) enters the switch box (10, 10) on plane 3. Sinks by connection: 1 = 2/3 and
// 2 = 3/3 on one site at (sink_x, 10), 3 = 4/3 at (10, 14), 4 = 5/13 (no
// input multiplexer) on the first site. (10, 10) is a small switch box,
// (12, 10) a big one.
struct HoldfixTest : XyTest {
    void place(int32_t sink_x) {
        std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0), 0, 1}}};
        for (int32_t s = 2; s <= 5; ++s) lines[s] = {kpe(1, 0), 14, 1};
        start_xy(lines, {{1, 1, 2, 3}, {1, 1, 3, 3}, {1, 1, 4, 3}, {1, 1, 5, 13}},
                 {{1, {10, 9}}, {2, {sink_x, 10}}, {3, {sink_x, 10}}, {4, {10, 14}}, {5, {sink_x, 10}}});
    }
    // Lays connection c over the multiplexers (its sink input two steps past
    // the last one) and records it, as the routing of one connection does.
    void lay(int32_t c, const std::vector<Mux>& path) {
        begin(1, 1, c);
        int32_t laid = 0;
        for (const Mux& m : path)
            if (R().set_mux(1, 1, m.x, m.y, m.plane, m.dir, false) && m.dir != 0) ++laid;
        const auto& t = con(1, 1, c);
        R().set_input_mux(1, 1, t.pos_to.x, t.pos_to.y, t.refpin, path.back().dir);
        const int32_t junction = routes(1, 1)[0].prev;
        if (junction > 0) R().Correct_mux_con(1, 1, junction, c);
        R().route_report(1, 1, c, 0, laid * 128, {10, 10}, t.pos_to, {}, {}, Troute_mode::xy);
    }
    // The +x run on plane 3 through the given columns of row 10.
    static std::vector<Mux> run_x(const V& xs) {
        std::vector<Mux> v;
        for (const int32_t x : xs) v.push_back({x, 10, 3, 1});
        return v;
    }
    // Positions of connection c's chain, driver first.
    V chain_x(int32_t c) {
        const auto& L = routes(1, 1);
        int32_t k = L[0].x;
        auto lists = [&](int32_t i) {
            const V cs = cons_of(L[static_cast<size_t>(i)]);
            return std::find(cs.begin(), cs.end(), c) != cs.end();
        };
        while (k > 0 && !lists(k)) --k;
        V xs;
        for (; k > 0; k = L[static_cast<size_t>(k)].prev) xs.insert(xs.begin(), L[static_cast<size_t>(k)].x);
        return xs;
    }
    int32_t add(int32_t c, int32_t want) { return R().Increase_routing_delay_add_mux(1, 1, c, want); }
};

struct SplitCase {
    const char* name;
    V run;         // columns of the route on row 10
    int32_t want;
    V taken;       // columns on row 10 whose multiplexer another net holds
    int32_t inserted;
    V after;       // the chain afterwards
};

TEST_F(HoldfixTest, HopSplits) {
    const std::vector<SplitCase> cases = {
        {"4 into 2 + 2", {10, 12, 16}, 1, {}, 1, {10, 12, 14, 16}},
        {"8 into 4 + 4", {10, 12, 20}, 1, {}, 1, {10, 12, 16, 20}},
        {"12 into 8 + 4 nearest the end", {10, 12, 24}, 1, {}, 1, {10, 12, 20, 24}},
        {"12 into 4 + 8 when that box is taken", {10, 12, 24}, 1, {20}, 1, {10, 12, 16, 24}},
        {"12 with both split points taken", {10, 12, 24}, 1, {20, 16}, 0, {10, 12, 24}},
        {"hops of 2 stay", {10, 12, 14, 16}, 3, {}, 0, {10, 12, 14, 16}},
        {"want 0", {10, 12, 16}, 0, {}, 0, {10, 12, 16}},
        {"want 1 takes the hop nearest the sink", {10, 12, 16, 20}, 1, {}, 1, {10, 12, 16, 18, 20}},
        {"want 2 takes the next hop too", {10, 12, 16, 20}, 2, {}, 2, {10, 12, 14, 16, 18, 20}},
        {"want beyond the hops", {10, 12, 16, 20}, 5, {}, 2, {10, 12, 14, 16, 18, 20}},
    };
    for (const SplitCase& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        place(k.run.back() + 2);
        for (const int32_t x : k.taken) sb(x, 10, 3, 1).net = {9, 1};
        lay(1, run_x(k.run));
        const int32_t before = routes(1, 1)[0].x;
        const int32_t muxes = state.mux_cnt_arr[0];
        EXPECT_EQ(add(1, k.want), k.inserted);
        EXPECT_EQ(chain_x(1), k.after);
        EXPECT_EQ(routes(1, 1)[0].x, before + k.inserted);
        EXPECT_EQ(state.mux_cnt_arr[0], muxes + k.inserted);
        EXPECT_EQ(con(1, 1, 1).mux_cnt, (static_cast<int32_t>(k.run.size())) * 128);
        for (const int32_t x : k.taken) sb(x, 10, 3, 1).net = {};
        const auto& L = routes(1, 1);
        for (int32_t i = 1; i <= L[0].x; ++i) {
            const auto& r = L[static_cast<size_t>(i)];
            EXPECT_EQ(sb(r.x, r.y, r.inpin, r.dir).net, (Tnet{1, 1})) << i;
            EXPECT_EQ(sb(r.x, r.y, r.inpin, r.dir).mux_arr_idx, i) << i;
        }
        EXPECT_EQ(check(), "");
        // the split route is ripped up like any other: nothing of it stays
        R().route_ripup_output({1, 1}, 1, 1);
        EXPECT_EQ(state.mux_cnt_arr[0], 0);
        for (int32_t x = 10; x <= k.run.back(); x += 2) EXPECT_EQ(sb(x, 10, 3, 1).net, Tnet{}) << x;
        EXPECT_EQ(check(), "");
    }
}

TEST_F(HoldfixTest, SharedHopDelaysEveryConnectionOverIt) {
    place(22);
    lay(1, run_x({10, 12, 20}));
    lay(2, run_x({10, 12, 20}));
    // a chain of its own from the cell output, +y
    lay(3, {{10, 10, 3, 2}, {10, 12, 3, 2}});
    const int32_t before = routes(1, 1)[0].x;
    EXPECT_EQ(add(2, 1), 1);
    const auto& L = routes(1, 1);
    ASSERT_EQ(L[0].x, before + 1);
    // the new entry sits where the hop's end was, the later entries one on
    EXPECT_EQ(fields(L[3]), (Fields{16, 10, 1, 3, 2, 2}));
    EXPECT_EQ(cons_of(L[3]), (V{1, 2}));
    EXPECT_EQ(L[4].x, 20);
    EXPECT_EQ(L[4].prev, 3);
    EXPECT_EQ(chain_x(1), (V{10, 12, 16, 20}));
    EXPECT_EQ(chain_x(2), (V{10, 12, 16, 20}));
    EXPECT_EQ(chain_x(3), (V{10, 10}));
    EXPECT_EQ(L[5].prev, 0);
    EXPECT_EQ(L[6].prev, 5);
    for (int32_t i = 5; i <= L[0].x; ++i) EXPECT_LT(L[static_cast<size_t>(i)].prev, i) << i;
    // the new multiplexer is a source of the inputs it reaches, one and two steps on
    for (const int32_t x : {17, 18}) EXPECT_EQ(inp(x, 10, 3).free_arr[1], (std::array<int32_t, 2>{1, 1})) << x;
    EXPECT_EQ(sb(16, 10, 3, 1).conf_sb_mux, -1);
    EXPECT_EQ(sb(20, 10, 3, 1).conf_sb_mux, -1);
    EXPECT_EQ(check_route_tables(*model, lines_end, state.max_free_cnt), "");
    EXPECT_EQ(check(), "");
    // connection 3's chain starts at the cell output: nothing before it is a hop
    EXPECT_EQ(add(3, 1), 0);
    EXPECT_EQ(L[0].x, before + 1);
}

TEST_F(HoldfixTest, OddOrBentHopsAreNotSplit) {
    place(22);
    lay(1, run_x({10, 12, 20}));
    // hand-made ends: an odd straight hop, and a hop whose ends differ in direction
    auto& L = routes(1, 1);
    L[3].x = 17;
    Fpga_route::drop_all_con_index();
    EXPECT_EQ(add(1, 1), 0);
    L[3].x = 20;
    L[2].dir = 2;
    Fpga_route::drop_all_con_index();
    EXPECT_EQ(add(1, 1), 0);
    EXPECT_EQ(L[0].x, 3);
}

TEST_F(HoldfixTest, SearchConnections) {
    place(20);
    // nothing routed: the driver holds no input multiplexer
    EXPECT_EQ(R().search_connections({1, 1}, {2, 3}), V{0});
    lay(1, run_x({10, 12, 14, 16, 18}));
    // 3/3 on the same site takes the routed input
    begin(1, 1, 2);
    ASSERT_TRUE(R().Check_inp_connected(1, 1, 2, rec(1).p_netline_arr, {3, 0, 0}));
    EXPECT_EQ(R().search_connections({1, 1}, {2, 3}), (V{2, 1, 2}));
    EXPECT_EQ(R().search_connections({1, 1}, {3, 3}), (V{2, 1, 2}));
    struct Empty {
        const char* name;
        Tnet sink;
    };
    for (const Empty& e : {Empty{"pin without input multiplexer", {5, 13}}, Empty{"input not fed", {2, 4}},
                           Empty{"sink not fed", {6, 3}}}) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(R().search_connections({1, 1}, e.sink), V{});
    }
    // a sink whose input the driver does not hold yet, an input multiplexer
    // another net holds, or an index beyond the list: no connections
    EXPECT_EQ(R().search_connections({1, 1}, {4, 3}), V{0});
    auto& r = inp(20, 10, 3);
    r.net = {7, 1};
    EXPECT_EQ(R().search_connections({1, 1}, {2, 3}), V{0});
    r.net = {1, 1};
    r.inp_mux_arr_idx = inputs(1, 1)[0].x + 1;
    EXPECT_EQ(R().search_connections({1, 1}, {2, 3}), V{0});
    r.inp_mux_arr_idx = 0;
    EXPECT_EQ(R().search_connections({1, 1}, {2, 3}), V{0});
}

}  // namespace
