#include <gtest/gtest.h>

#include "route_passes_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

// Fourteen sink cells packed in a 4 x 4 block, each taking its inputs 1..8
// from four different drivers (one for p and p + 4) spread over a 16 x 16
// region to the left; every connection has to pass a narrow corridor.
struct CongestedTest : PassesTest {
    int32_t sinks_of_block = 0;
    int32_t sink_cells = 14;
    void start_congested() {
        std::map<int32_t, LineDesc> lines;
        std::vector<Conn> conns;
        std::map<int32_t, Tpos> at;
        int32_t l = 1;
        std::vector<int32_t> drivers;
        for (int32_t k = 0; k < 64; ++k) {
            lines[l] = {kpe(1, 0), 0, 1};
            // the site group whose output reaches the plane of the pin it feeds
            const int32_t b = k / 4, pin = k % 4 + 1;
            at[l] = {40 + 4 * (b % 4) + (pin <= 2 ? 1 : 0), 30 + 4 * (b / 4) + (pin % 2 == 1 ? 1 : 0)};
            drivers.push_back(l++);
        }
        int32_t d = 0;
        for (int32_t k = 0; k < sink_cells; ++k) {
            const int32_t s = l++;
            lines[s] = {kpe(1, 0), 12, 1};
            at[s] = {81 + k % 4, 41 + k / 4};
            for (int32_t pin = 1; pin <= 4; ++pin) {
                // pins p and p + 4 come from the same site group
                const int32_t e = drivers[static_cast<size_t>(d++ % 64)];
                conns.push_back({e, 1, s, pin});
                conns.push_back({e, 1, s, pin + 4});
            }
        }
        sinks_of_block = 8 * sink_cells;
        start_placed(lines, conns, at);
        // between them a band wider than the longest wire, fixed but for a
        // corridor above both: no direct route's shape gets through
        for (int32_t x = 56; x <= 78; ++x)
            for (int32_t y = -1; y <= model->ysize + 2; ++y) {
                if (!Fpga_generic::SB_exists(x, y) || (y >= 54 && y <= 54)) continue;
                for (int32_t p = 1; p <= 12; ++p)
                    for (int32_t d = 0; d <= 4; ++d) sb(x, y, p, d).attrib |= 1;
            }
        sync_hot();
    }
    struct Tally {
        int32_t routed = 0, maze = 0, ripped = 0;
    };
    Tally tally() {
        Tally t;
        for (int32_t e = 1; e <= 64; ++e) {
            const auto& row = rec(e).p_netline_arr[1];
            for (int32_t c = 1; c <= row[0].refline; ++c) {
                const Lib_fpga::Tnetref& r = row[static_cast<size_t>(c)];
                t.routed += r.routed ? 1 : 0;
                t.maze += r.routed && r.maze ? 1 : 0;
                t.ripped += r.ripup_cnt;
            }
        }
        return t;
    }
};

TEST_F(CongestedTest, PassesWithTheMazeRouteEveryConnectionCheckedAfterEveryPass) {
    start_congested();
    std::vector<std::string> faults;
    int32_t passes = 0;
    state.test_after_pass = [&] {
        ++passes;
        const std::string f = check();
        if (!f.empty()) faults.push_back("pass " + std::to_string(passes) + ": " + f);
    };
    const Run r = route_all();
    state.test_after_pass = nullptr;
    EXPECT_TRUE(faults.empty()) << faults.size() << " passes, the first: " << faults.front();
    ASSERT_EQ(r.code, -1) << r.out;
    const Tally t = tally();
    EXPECT_EQ(t.routed, sinks_of_block);
    EXPECT_GT(t.maze, 0);    // no direct route gets through
    EXPECT_GT(t.ripped, 0);  // and the corridor is tight enough for rip-ups
    EXPECT_GT(passes, 7);
    EXPECT_EQ(check(true), "");
}

}  // namespace
