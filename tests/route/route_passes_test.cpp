/*
 * Exercises the router on small placed designs, from one route_connect call up to the whole
 * sequence of passes. Each test describes lines, connections and sites, hands them to start_placed
 * and then either runs prepare and calls router steps directly, or lets route_all do both and
 * reads the exit code and the captured text. Results are read back from the shared router state
 * and the model, so a test that needs a second design must call TearDown and SetUp first. The
 * larger designs come from seeded generators, and check() judges whether the finished routes are
 * legal.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/strings_.h"
#include "route_passes_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

constexpr int32_t reg = kpe(1, 1);

// Entry 0 of an output's row holds the connection count in refline, so the connections themselves
// run from 1 to that count; entry 0 must not be counted as one.
int32_t routed_of(const Lib_fpga::TKPE_Elem& E, int32_t o) {
    int32_t n = 0;
    const auto& row = E.p_netline_arr[static_cast<size_t>(o)];
    for (int32_t c = 1; c <= row[0].refline; ++c) n += row[static_cast<size_t>(c)].routed ? 1 : 0;
    return n;
}

struct ConnectTest : PassesTest {};

TEST_F(ConnectTest, JoinComesFirst) {
    // sink 2 takes driver 1 on pins 1 and 5; 5 is an alternative plane of 1
    start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 12, 1}}}, {{1, 1, 2, 1}, {1, 1, 2, 5}},
                 {{1, {21, 21}}, {2, {31, 25}}});
    // route_connect relies on the connection list and candidate planes that prepare builds, so
    // this comes before the first call. The assertion on refpin below then confirms that
    // connection 2 is the one on pin 5.
    prepare();
    state.use_alt_planes = false;
    ASSERT_EQ(con(1, 1, 2).refpin, 5);
    // Connection 2 is laid first, so a route of the same net already reaches the sink's site
    // before connection 1 is tried.
    ASSERT_TRUE(R().route_connect({1, 1, 2, 0, 0, 0}));
    // Multiplexers and route entries are counted before the second call; equal counts afterwards
    // prove that connection 1 joined the existing route instead of laying a parallel one.
    const int32_t muxes = live_dir_muxes(1, 1);
    const int32_t entries = routes(1, 1)[0].x;
    EXPECT_TRUE(R().route_connect({1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(live_dir_muxes(1, 1), muxes);
    EXPECT_EQ(routes(1, 1)[0].x, entries);
    EXPECT_TRUE(con(1, 1, 1).routed);
    // Zero is the right cost for a joined connection, because the multiplexers it uses were laid
    // by connection 2.
    EXPECT_EQ(con(1, 1, 1).mux_cnt, 0);
    EXPECT_EQ(inp(31, 25, 1).net, (Tnet{1, 1}));
    EXPECT_EQ(check(true), "");
}

TEST_F(ConnectTest, CandidatesOnThreePlanesCheapestLaid) {
    for (const bool alt : {true, false}) {
        SCOPED_TRACE(alt);
        // The first round leaves routes and plane counts behind, which would change the plane
        // choice of the second, so that one starts from a fresh fixture.
        if (!alt) {
            TearDown();
            SetUp();
        }
        start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 12, 1}}, {3, {kpe(1, 0), 0, 1}}, {4, {kpe(1, 0), 12, 1}}},
                     {{1, 1, 2, 1}, {3, 1, 4, 1}}, {{1, {21, 21}}, {2, {35, 29}}, {3, {41, 41}}, {4, {47, 45}}});
        prepare();
        // plane 1 already carries a route: with alternatives the least used plane starts
        state.use_alt_planes = false;
        // Net 3 is routed with alternatives off to keep it on its own plane 1. This raises
        // mux_cnt_arr[1], so plane 1 is no longer the least used when net 1 follows.
        ASSERT_TRUE(R().route_connect({3, 1, 1, 0, 0, 0}));
        ASSERT_GT(state.mux_cnt_arr[1], 0);
        state.use_alt_planes = alt;
        ASSERT_TRUE(R().route_connect({1, 1, 1, 0, 0, 0}));
        const auto& segs = state.route_segment_arr;
        // Entry 0 of route_segment_arr carries the number of candidates in xy_mode; the candidates
        // follow from index 1. Three planes are tried with alternatives, only the pin's own plane
        // without.
        ASSERT_EQ(segs[0].xy_mode, alt ? 3 : 1);
        // Repeats the choice expected of the router: the fewest multiplexers win, and the strict
        // comparison lets the earlier candidate win a tie. With counts 6, 5, 5 the second would be
        // taken.
        int32_t best = 1;
        for (int32_t k = 2; k <= segs[0].xy_mode; ++k)
            if (segs[static_cast<size_t>(k)].m_cnt < segs[static_cast<size_t>(best)].m_cnt) best = k;
        EXPECT_EQ(con(1, 1, 1).plane_used, segs[static_cast<size_t>(best)].refpin);
        if (alt) {
            // started on the least used plane (not 1), then the others in turn
            EXPECT_EQ(segs[1].refpin, 5);
            EXPECT_EQ(segs[2].refpin, 9);
            EXPECT_EQ(segs[3].refpin, 1);
        } else {
            EXPECT_EQ(segs[1].refpin, 1);
        }
        EXPECT_EQ(check(true), "");
    }
}

TEST_F(ConnectTest, DisplacedConnectionsAreLaidAgainWithoutRipUp) {
    start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 12, 1}}, {3, {kpe(1, 0), 0, 1}}, {4, {kpe(1, 0), 12, 1}}},
                 {{1, 1, 2, 1}, {3, 1, 4, 1}}, {{1, {21, 21}}, {2, {35, 29}}, {3, {41, 41}}, {4, {47, 45}}});
    prepare();
    ASSERT_TRUE(R().route_connect({1, 1, 1, 0, 0, 0}));
    ASSERT_TRUE(R().route_connect({3, 1, 1, 0, 0, 0}));
    // Set to true on purpose, so that the check after the relay can tell whether the flag was
    // restored or merely left at false.
    state.maze_ripup = true;
    R().route_ripup_output({1, 1}, 1, 0);
    R().route_ripup_output({3, 1}, 1, 0);
    ASSERT_FALSE(con(1, 1, 1).routed);
    // a victim named twice, or routed again meanwhile, is laid once
    state.negotiate_victims = {{{1, 1}, 1}, {{3, 1}, 1}, {{1, 1}, 1}};
    // An unchanged rip-up count shows that laying the victims again displaced no other connection,
    // which could otherwise start a chain of displacements.
    const int32_t ripups = state.ripup_global_cnt;
    R().relay_negotiate_victims();
    EXPECT_TRUE(state.negotiate_victims.empty());
    EXPECT_TRUE(con(1, 1, 1).routed);
    EXPECT_TRUE(con(3, 1, 1).routed);
    EXPECT_EQ(state.ripup_global_cnt, ripups);
    // the pass's flags are back
    EXPECT_TRUE(state.maze_ripup);
    EXPECT_EQ(check(true), "");
}

// Driver 1 at (21, 21) to a far sink on its row and `near` sinks beside the route.
struct NearbyTest : ConnectTest {
    // Near sinks stand at x = 25, 29, 33 and so on, in steps of 4. At most nine fit: the ninth is
    // at 57, and a tenth would land on the far sink at 61. The fan-out is near + 1.
    void start_row(int32_t near) {
        std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 12, 1}}};
        std::vector<Conn> conns{{1, 1, 2, 1}};
        std::map<int32_t, Tpos> at{{1, {21, 21}}, {2, {61, 21}}};
        for (int32_t k = 0; k < near; ++k) {
            lines[3 + k] = {kpe(1, 0), 12, 1};
            conns.push_back({1, 1, 3 + k, 1});
            at[3 + k] = {25 + 4 * k, 21};
        }
        start_placed(lines, conns, at);
        prepare();
        state.use_alt_planes = false;
    }
};

// Fan-out 10 is the smallest that picks up waiting sinks: a single route_connect call must leave
// more than one connection routed.
TEST_F(NearbyTest, FanOutTenRoutesWaitingSinksBesideTheRoute) {
    start_row(9);
    ASSERT_EQ(model->FO(1, 1), 10);
    EXPECT_TRUE(R().route_connect({1, 1, 1, 0, 0, 0}));
    EXPECT_TRUE(con(1, 1, 1).routed);
    EXPECT_GT(routed_of(rec(1), 1), 1);
    EXPECT_EQ(check(), "");
}

// The counterpart just below the limit: with eight near sinks the fan-out is 9, and the same call
// routes the requested connection and no other.
TEST_F(NearbyTest, FanOutNineRoutesOneConnection) {
    start_row(8);
    EXPECT_TRUE(R().route_connect({1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(routed_of(rec(1), 1), 1);
    EXPECT_EQ(check(), "");
}

TEST_F(NearbyTest, SearchWalksSixPositionsBesideEachEntry) {
    start_row(9);
    // one route entry: box (30, 20) driving +x on plane 1; P1 = (31, 20), P2 = (32, 20)
    auto& L = routes(1, 1);
    // Entry 0 holds the number of route entries in x, so one hand-made entry needs a vector of
    // two.
    L.resize(2);
    L[0].x = 1;
    L[1].x = 30;
    L[1].y = 20;
    L[1].dir = 1;
    L[1].inpin = 1;
    struct Case {
        const char* name;
        std::function<void()> set;
        bool found;
        // Value of cnt when the search stops, which pins down the order in which the positions are
        // visited.
        int32_t cnt;  // candidate reached
    };
    const std::vector<Case> cases{
        {"P2 + (1, 1) waits", [] { inp(33, 21, 1).net_i = {1, 1}; }, true, 5},
        {"P1 - (1, 1) waits", [] { inp(30, 19, 1).net_i = {1, 1}; }, true, 3},
        {"beside held by another net", [] { inp(33, 21, 1).net_i = {1, 1}; inp(32, 20, 1).net = {7, 1}; }, false, 0},
        {"carries a net already", [] { inp(33, 21, 1).net_i = {1, 1}; inp(33, 21, 1).net = {1, 1}; }, false, 0},
        {"other plane", [] { inp(33, 21, 2).net_i = {1, 1}; }, false, 0},
    };
    // (33, 21) is also the site of a near sink from start_row, with a request of its own. All
    // positions used by the cases are therefore cleared on both planes before each one, and
    // con_to_inp is set to 7 so that a hit can be recognised by the connection number returned in
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Tpos p : {Tpos{33, 21}, Tpos{30, 19}, Tpos{32, 20}})
            for (const int32_t i : {1, 2}) {
                inp(p.x, p.y, i).net_i = {0, 0};
                inp(p.x, p.y, i).net = {0, 0};
                inp(p.x, p.y, i).con_to_inp = 7;
            }
        c.set();
        int32_t cnt = 0, idx = 0, hi = 1, next = 0;
        bool finished = true;
        // cnt and idx are passed by reference and keep the place of the search, so calling again
        // with the same variables goes on after the last hit. finished turns false when a
        // candidate was found.
        R().Check_alt_inpins(1, 1, cnt, idx, hi, next, finished);
        EXPECT_EQ(!finished, c.found);
        if (c.found) {
            EXPECT_EQ(next, 7);
            EXPECT_EQ(cnt, c.cnt);
            EXPECT_EQ(idx, 1);
            // resumed, nothing further beside the entry
            R().Check_alt_inpins(1, 1, cnt, idx, hi, next, finished);
            EXPECT_TRUE(finished);
        }
    }
    // an entry without direction gives no positions
    inp(33, 21, 1).net_i = {1, 1};
    // Restores the situation of the first case, which does find a sink, so that the missing
    // direction alone explains the empty result.
    inp(32, 20, 1).net = {0, 0};
    inp(33, 21, 1).net = {0, 0};
    L[1].dir = 0;
    int32_t cnt = 0, idx = 0, hi = 1, next = 0;
    bool finished = true;
    R().Check_alt_inpins(1, 1, cnt, idx, hi, next, finished);
    EXPECT_TRUE(finished);
}

struct PassesRunTest : PassesTest {};

// With nothing to route, pass 1 still prints its mode line, and the run ends normally without a
// second pass.
TEST_F(PassesRunTest, EmptyListEndsAfterPassOne) {
    start_placed({{1, {kpe(1, 0), 0, 1}}}, {}, {{1, {21, 21}}});
    const Run r = route_all();
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "mode:1\n");
}

TEST_F(PassesRunTest, SinkWithoutInputMultiplexerStaysUnrouted) {
    // pin 13 has no input multiplexer: never routed. From pass 9 on every
    // pass stalls; after eight of them, and two at the deepest rip-up level,
    // the run stops naming the region, the rip-up levels those passes had by
    // their numbers.
    start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 13, 1}}}, {{1, 1, 2, 13}}, {{1, {21, 21}}, {2, {25, 21}}});
    std::vector<int32_t> levels;
    state.test_after_pass = [&] { levels.push_back(state.con_level); };
    Run r = route_all();
    // The hook refers to the local vector levels, so it is removed before another run can call it.
    state.test_after_pass = nullptr;
    EXPECT_EQ(r.code, 4);
    std::string expect;
    for (int32_t k = 1; k <= 22; ++k) expect += "mode:" + std::to_string(k) + "\n";
    expect += "\nFATAL ERROR: 1 not routed! Congested region: x 21..25, y 21..21\nprogram finished with exit code: 4\n";
    EXPECT_EQ(r.out, expect);
    ASSERT_EQ(levels.size(), 22u);
    // Skipping eight entries starts the comparison at pass 9. Six passes at level 1, six at level
    // 2 and two at level 20 make 14, which gives the end at pass 22. Eight stalled passes are
    // already reached at pass 16, but the two at level 20 are still missing then.
    EXPECT_EQ(std::vector<int32_t>(levels.begin() + 8, levels.end()), (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 20, 20}));
    EXPECT_FALSE(state.negotiate);

    // the region is the middle half of the unrouted ends: a far sink does not widen it
    TearDown();
    SetUp();
    start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 13, 1}}, {3, {kpe(1, 0), 13, 1}}, {4, {kpe(1, 0), 13, 1}},
                  {5, {kpe(1, 0), 13, 1}}},
                 {{1, 1, 2, 13}, {1, 1, 3, 13}, {1, 1, 4, 13}, {1, 1, 5, 13}},
                 {{1, {21, 21}}, {2, {25, 21}}, {3, {27, 23}}, {4, {29, 25}}, {5, {101, 91}}});
    // The sink at (101, 91) is the outlier. The reported region ends at x 29 and y 25, the site of
    // the next farthest sink.
    r = route_all();
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.out.find("FATAL ERROR: 4 not routed! Congested region: x 21..29, y 21..25\n"), std::string::npos)
        << r.out;

    // verbose: the line of the unrouted connection in every pass that tries it (not 4 and 5)
    TearDown();
    SetUp();
    start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 13, 1}}}, {{1, 1, 2, 13}}, {{1, {21, 21}}, {2, {25, 21}}});
    Fpga_generic::options._verbose = true;
    r = route_all();
    EXPECT_EQ(r.code, 4);
    const auto lines = lines_with(r.out, "-> Net:");
    // 22 passes less passes 4 and 5 leave 20 lines for the single connection.
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "-> Net: con:1     1_1 -> 2/13  21:21  ->  25:21    not routed!");
    EXPECT_TRUE(pass_text(r.out, 4).find("-> Net:") == std::string::npos);
}

TEST_F(PassesRunTest, ANewBestByAFewOfManyConnectionsIsNoGain) {
    // 150 sinks on pin 13, which has no input multiplexer; every seventh
    // rip-up pass one of them is taken as routed: a new best each time, but
    // by less than one in 50, so the stall count runs on and the passes stop
    // at pass 22 instead of wandering on to pass 50.
    std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0), 0, 1}}};
    std::vector<Conn> conns;
    std::map<int32_t, Tpos> at{{1, {21, 21}}};
    for (int32_t k = 0; k < 150; ++k) {
        lines[2 + k] = {kpe(1, 0), 13, 1};
        conns.push_back({1, 1, 2 + k, 13});
        // Spreads the sinks over 15 columns (x 25 to 53) and 10 rows (y 21 to 39), two apart, so
        // that no two share a site.
        at[2 + k] = {25 + 2 * (k % 15), 21 + 2 * (k / 15)};
    }
    start_placed(lines, conns, at);
    int32_t pass = 0, taken = 0;
    state.test_after_pass = [&] {
        // True after passes 15 and 22, since (15 - 9) % 7 = 6 and (22 - 9) % 7 = 6. Two
        // connections are thus marked as routed, and 150 - 2 = 148 remain in the final message.
        if (++pass >= 9 && (pass - 9) % 7 == 6) con(1, 1, ++taken).routed = true;
    };
    const Run r = route_all();
    state.test_after_pass = nullptr;
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(pass, 22);
    EXPECT_EQ(taken, 2);
    EXPECT_NE(r.out.find("\nmode:22\n\nFATAL ERROR: 148 not routed!"), std::string::npos) << r.out;
}

TEST_F(PassesRunTest, PassFourRoutesMostlyRoutedOutputsPassFiveRipsUpTheOthers) {
    // output 1_1: 9 connections, 3 on pin 13; output 20_1: 8 connections, 3 on pin 13
    std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0), 0, 1}}, {20, {kpe(1, 0), 0, 1}}};
    std::vector<Conn> conns;
    std::map<int32_t, Tpos> at{{1, {21, 21}}, {20, {81, 81}}};
    // Gives a driver its routable sinks on pin 1 first and then the blocked ones on pin 13, three
    // to a row. Line numbers run on from first, so the ranges of two drivers must not overlap: 2
    // to 10 and 21 to 28 here.
    auto sinks = [&](int32_t driver, int32_t first, int32_t routable, int32_t blocked) {
        const Tpos d = at[driver];
        for (int32_t k = 0; k < routable + blocked; ++k) {
            const int32_t l = first + k;
            const bool b = k >= routable;
            lines[l] = {kpe(1, 0), b ? 13 : 12, 1};
            conns.push_back({driver, 1, l, b ? 13 : 1});
            at[l] = {d.x + 2 + 2 * (k % 3), d.y + 4 + 2 * (k / 3)};
        }
    };
    sinks(1, 2, 6, 3);
    sinks(20, 21, 5, 3);
    start_placed(lines, conns, at);
    Fpga_generic::options._verbose = true;
    const Run r = route_all();
    EXPECT_EQ(r.code, 4);
    auto count = [](const std::vector<std::string>& v, const std::string& part) {
        int32_t n = 0;
        for (const auto& l : v) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    };
    const auto fail3 = lines_with(pass_text(r.out, 3), "-> Net:");
    // The blank before 1_1 keeps longer numbers that end in 1, such as 21_1, from being counted.
    EXPECT_EQ(count(fail3, " 1_1 "), 3);
    EXPECT_EQ(count(fail3, "20_1 "), 3);
    const auto fail4 = lines_with(pass_text(r.out, 4), "-> Net:");
    EXPECT_EQ(count(fail4, " 1_1 "), 3);  // 9 / 3 = 3 > 2
    EXPECT_EQ(count(fail4, "20_1 "), 0);  // 8 / 3 = 2
    const auto rip5 = lines_with(pass_text(r.out, 5), "<-- RIPUP:");
    EXPECT_EQ(count(rip5, "      20_1"), 5);  // every routed one of 20_1
    // The total equals the count for 20_1, so no connection of output 1_1 was ripped up in pass 5.
    EXPECT_EQ(rip5.size(), 5u);
    // routed again afterwards; only the six on pin 13 are left
    EXPECT_NE(r.out.find("\nFATAL ERROR: 6 not routed! Congested region: "), std::string::npos) << r.out;
    EXPECT_EQ(routed_of(rec(20), 1), 5);
    EXPECT_EQ(check(), "");
}

// A sparse placed design: drivers on sites of group position 1 feeding
// their sinks' inputs 1 and 5, one of fan-out 14, and a clock net.
struct DesignTest : PassesTest {
    void start_design() {
        std::map<int32_t, LineDesc> lines;
        std::vector<Conn> conns;
        std::map<int32_t, Tpos> at;
        uint32_t seed = 12345;
        // A small generator with a fixed seed, so both runs of the test build the same design. The
        // result is taken from the upper bits because the low bits of such a generator repeat
        // after short periods.
        auto rnd = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int32_t>((seed >> 16) % n);
        };
        int32_t l = 1;
        std::set<std::pair<int32_t, int32_t>> taken;
        // Steps to the right until a free site is found and marks it as taken, so the result can
        // lie further right than the position asked for.
        auto site = [&](int32_t x, int32_t y) {
            while (taken.count({x, y}) != 0) x += 1;
            taken.insert({x, y});
            return Tpos{x, y};
        };
        for (int32_t d = 0; d < 24; ++d) {
            const Tpos p = site(11 + 8 * (d % 6) * 2 + 0, 11 + 12 * (d / 6) + 0);
            // Odd x and y mean group position 1, which matches the sink pins 1 and 5 chosen below.
            // site may have stepped to an even x, hence the correction and the second entry in
            // taken.
            const Tpos dp{p.x | 1, p.y | 1};
            const int32_t driver = l++;
            lines[driver] = {kpe(1, 0), 0, 1};
            at[driver] = dp;
            taken.insert({dp.x, dp.y});
            const int32_t fo = d == 0 ? 14 : 1 + rnd(5);
            for (int32_t k = 0; k < fo; ++k) {
                const int32_t s = l++;
                lines[s] = {kpe(1, 0), 12, 1};
                conns.push_back({driver, 1, s, rnd(2) == 0 ? 1 : 5});
                // Sinks lie within four sites of their driver in x and y, before any step to the
                // right by site.
                at[s] = site(dp.x - 4 + rnd(9), dp.y - 4 + rnd(9));
            }
        }
        // Twelve registers on clock pin 9 are more than the ten up to which a clock net is still
        // given alternative planes, so this net has its plane 9 output multiplexer reserved.
        const int32_t clk = l++;
        lines[clk] = {kpe(1, 0), 0, 1};
        at[clk] = site(101, 61);
        for (int32_t k = 0; k < 12; ++k) {
            const int32_t s = l++;
            lines[s] = {reg, 12, 1};
            conns.push_back({clk, 1, s, 9});
            at[s] = site(95 + 2 * (k % 6), 55 + 4 * (k / 6));
        }
        start_placed(lines, conns, at);
    }
};

TEST_F(DesignTest, RoutesCompletelyTwiceAlikeWithTheCheckersCounts) {
    start_design();
    const Run r = route_all();
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(check(true), "");
    const RouteCounts c = count_routes(*model, lines_end);
    const auto stats = lines_with(r.out, "Route statistics:");
    ASSERT_FALSE(stats.empty());
    // The router's own average must agree with the one from count_routes, which counts the routes
    // in the model. The last statistics line is the one that describes the finished routing.
    EXPECT_NE(stats.back().find("MUX/Con:" + Strings_::frealstr(static_cast<double>(c.dir_muxes) / c.routed, 5, 2)),
              std::string::npos)
        << stats.back();
    // Kept as text because the next TearDown ends the first design; the second run is compared
    // with this copy.
    const std::string first = route_summary(*model, lines_end);

    TearDown();
    SetUp();
    start_design();
    const Run again = route_all();
    ASSERT_EQ(again.code, -1);
    EXPECT_EQ(route_summary(*model, lines_end), first);
    EXPECT_EQ(again.out, r.out);
}

// 320 KPEs packed into a 20 x 20 region, each taking 3 to 5 inputs from
// drivers within two sites: more than the direct router can lay.
struct CrowdedRegionTest : PassesTest {
    // Number of connections requested by start_congested; the test subtracts the routed ones from
    // it to learn how many must be reported as left.
    int32_t conns = 0;
    void start_congested() {
        std::map<int32_t, LineDesc> lines;
        std::vector<Conn> cs;
        std::map<int32_t, Tpos> at;
        std::map<std::pair<int32_t, int32_t>, int32_t> grid;
        uint32_t seed = 777;
        auto rnd = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int32_t>((seed >> 16) % n);
        };
        int32_t l = 1;
        for (int32_t x = 41; x < 61; ++x)
            for (int32_t y = 41; y < 61; ++y)
                if (rnd(5) != 0) {
                    lines[l] = {kpe(1, 0), 12, 1};
                    at[l] = {x, y};
                    grid[{x, y}] = l++;
                }
        for (const auto& [s, p] : at) {
            std::array<bool, 9> used{};
            const int32_t k = 3 + rnd(3);
            // The limit of 30 draws ends the loop when the neighbourhood offers too few usable
            // drivers; such a sink then gets fewer than k inputs.
            for (int32_t tries = 0, got = 0; got < k && tries < 30; ++tries) {
                const Tpos q{p.x + rnd(5) - 2, p.y + rnd(5) - 2};
                const auto it = grid.find({q.x, q.y});
                if (it == grid.end() || it->second == s) continue;
                // The parity of the driver's site gives its group from 1 to 4, and the group fixes
                // the inputs it may feed: g, or g + 4 once g is taken. A driver at (42, 43) has g
                // = 3 and feeds input 3, then 7; with both taken another driver is drawn.
                const int32_t g = 1 + (q.x % 2 == 0 ? 2 : 0) + (q.y % 2 == 0 ? 1 : 0);
                const int32_t pin = !used[static_cast<size_t>(g)] ? g : !used[static_cast<size_t>(g + 4)] ? g + 4 : 0;
                if (pin == 0) continue;
                used[static_cast<size_t>(pin)] = true;
                cs.push_back({it->second, 1, s, pin});
                ++got;
            }
        }
        conns = static_cast<int32_t>(cs.size());
        start_placed(lines, cs, at);
    }
};

TEST_F(CrowdedRegionTest, FiftyPassesLeaveLegalRoutesAndTheirCount) {
    start_congested();
    const Run r = route_all();
    // Counted from the routes in the model and not from the router's text, so that the number in
    // the error message is checked against an independent one.
    const RouteCounts c = count_routes(*model, lines_end);
    const int32_t left = conns - c.routed;
    if (left == 0) {
        // the direct router managed after all: a normal end
        EXPECT_EQ(r.code, -1);
    } else {
        EXPECT_EQ(r.code, 4);
        // At the pass limit the message ends after "not routed!" without naming a region, unlike
        // the end after stalled passes. On failure only the last 300 characters are shown, and the
        // size test keeps the unsigned subtraction from wrapping on shorter output.
        EXPECT_NE(r.out.find("mode:50\n\nFATAL ERROR: " + std::to_string(left) + " not routed!\n"), std::string::npos)
            << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
    }
    // passes 4 and 5 ripped up and routed again; what is left is a legal routing
    EXPECT_EQ(check(), "");
}

}  // namespace
