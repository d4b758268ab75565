/*
 * Builds a pseudo-random netlist and placement, loads it into the XY fixture, then routes the
 * connections one at a time in shuffled order. Every draw comes from one seeded generator, so
 * adding, dropping or reordering a draw changes everything generated after it. Each route sees the
 * fabric as earlier ones left it; legality is checked halfway and at the end, and the reported
 * cost of each direct route is compared with the multiplexers it newly took.
 */
#include <gtest/gtest.h>

#include <set>

#include "route_xy_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

// 1000 connections on an empty device-1 fabric: cells driving on all twelve
// planes, pads on the four edges and the global output element, with sinks
// anywhere; some sinks take two pins from one driver, so that joins through an
// alternative input occur. Routed one after another, each immediately.
struct RandomRoutes : XyTest {
    uint32_t seed = 12345;
    // The unsigned arithmetic wraps modulo 2^32 by design, and the shift discards the low bits,
    // which repeat quickly in such a generator. n must not be 0.
    uint32_t rnd(uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    }
    // The parities of x and y select group position 1 to 4: (4, 7) has even x and odd y, so g = 3
    // + 0 = 3.
    static bool reaches(Tpos p, int32_t plane) {
        const bool xe = p.x > 0 && p.x % 2 == 0, ye = p.y > 0 && p.y % 2 == 0;
        const int32_t g = (xe ? 3 : 1) + (ye ? 1 : 0);
        return Lib_fpga::KPE_SB_in_arr[static_cast<size_t>(plane)][static_cast<size_t>(g)][1] != 0;
    }
};

TEST_F(RandomRoutes, ThousandConnectionsAreLegal) {
    constexpr int32_t cells = 100, pads = 8, glb = cells + pads + 1, first_sink = glb + 1, target = 1000;
    std::map<int32_t, LineDesc> lines;
    std::map<int32_t, Tpos> at;
    std::set<std::pair<int32_t, int32_t>> used;
    // Redraws until the site is unused, so no two elements share one. Pads lie just outside the
    // drawn range of 1..160 by 1..128 and cannot collide.
    auto free_pos = [&] {
        for (;;) {
            const Tpos p{1 + static_cast<int32_t>(rnd(160)), 1 + static_cast<int32_t>(rnd(128))};
            if (used.insert({p.x, p.y}).second) return p;
        }
    };
    for (int32_t e = 1; e <= cells; ++e) lines[e] = {kpe(1, 0), 0, 1}, at[e] = free_pos();
    const Tpos pad_at[pads] = {{0, 17}, {0, 90}, {161, 40}, {161, 101}, {33, 0}, {120, 0}, {50, 129}, {140, 129}};
    const int32_t pad_side[pads] = {3, 3, 1, 1, 4, 4, 2, 2};
    for (int32_t k = 0; k < pads; ++k) lines[cells + 1 + k] = {kpe(1, 0), 0, 1}, at[cells + 1 + k] = pad_at[k];
    lines[glb] = {T_gen, 0, 2};
    std::vector<Conn> conns;
    int32_t sink = first_sink;
    while (static_cast<int32_t>(conns.size()) < target) {
        lines[sink] = {kpe(1, 0), 12, 1};
        at[sink] = free_pos();
        std::set<int32_t> pins;
        const int32_t want = 3 + static_cast<int32_t>(rnd(5));
        for (int32_t k = 0; k < want && static_cast<int32_t>(conns.size()) < target; ++k) {
            const int32_t pin = 1 + static_cast<int32_t>(rnd(12));
            // A repeated pin still uses up its draw, so a sink may end up with fewer than `want`
            // pins.
            if (!pins.insert(pin).second) continue;
            const uint32_t kind = rnd(20);
            int32_t from = 0, out = 1;
            if (kind == 0) {
                from = glb, out = 1 + static_cast<int32_t>(rnd(2));
            } else if (kind <= 2) {
                from = cells + 1 + static_cast<int32_t>(rnd(pads));
            } else {
                // Ends only if some cell's position reaches this plane.
                do from = 1 + static_cast<int32_t>(rnd(cells));
                while (!reaches(at[from], pin));
            }
            conns.push_back({from, out, sink, pin});
            // now and then the same driver on the pin's first alternative too
            const int32_t alt = Fpga_generic::alt_plane[1][static_cast<size_t>(pin)];
            // The insert reserves the alternative so that later draws for this sink skip it; the
            // size test comes last and keeps the pair from overshooting the target.
            if (kind > 2 && rnd(4) == 0 && reaches(at[from], alt) && pins.insert(alt).second &&
                static_cast<int32_t>(conns.size()) < target)
                conns.push_back({from, out, sink, alt});
        }
        ++sink;
    }
    at[glb] = {0, 0};
    start_xy(lines, conns, at);
    model->glbout = glb;
    // Must follow start_xy, because make_pad writes into the loaded model's records.
    for (int32_t k = 0; k < pads; ++k) make_pad(cells + 1 + k, pad_side[k]);

    // every connection, in an order of its own
    std::vector<std::array<int32_t, 3>> order;
    for (int32_t e = 1; e < first_sink; ++e)
        for (int32_t o = 1; o < static_cast<int32_t>(rec(e).p_netline_arr.size()); ++o)
            for (int32_t c = 1; c <= rec(e).p_netline_arr[static_cast<size_t>(o)][0].refline; ++c)
                order.push_back({e, o, c});
    ASSERT_EQ(static_cast<int32_t>(order.size()), target);
    // Fisher-Yates shuffle: i runs from 999 down to 1 in the body, swapping with an index in 0..i.
    for (size_t i = order.size(); i-- > 1;) std::swap(order[i], order[rnd(static_cast<uint32_t>(i + 1))]);

    Console::Capture quiet;  // the progress dots
    int32_t routed = 0, joined = 0, alternative = 0, miscounted = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const auto [e, o, c] = order[i];
        const Routed r = route(e, o, c);
        routed += r.ok ? 1 : 0;
        joined += r.joined ? 1 : 0;
        alternative += r.alternative ? 1 : 0;
        // Each newly taken directional multiplexer costs 128, so five must report 640. Joined
        // connections return before any cost is set and are left out.
        if (r.ok && !r.joined && r.m_cnt != 128 * r.new_dir) {
            ++miscounted;
            ADD_FAILURE() << "connection " << e << "_" << o << "/" << c << ": count " << r.m_cnt << " for "
                          << r.new_dir << " new multiplexers";
        }
        if (i + 1 == order.size() / 2) {
            ASSERT_EQ(check(), "") << "after " << i + 1;
        }
    }
    EXPECT_EQ(miscounted, 0);
    EXPECT_EQ(check(), "");
    EXPECT_GT(alternative, 0);
    // Some connections may fail as the fabric fills; more than 750 must succeed.
    EXPECT_GT(routed, target * 3 / 4);
    RecordProperty("routed", routed);
    RecordProperty("joined", joined);
    RecordProperty("alternative", alternative);
    // the summary repeats with the run
    const std::string summary = route_summary(*model, lines_end);
    EXPECT_NE(summary.find("routed"), std::string::npos);
}

}  // namespace
