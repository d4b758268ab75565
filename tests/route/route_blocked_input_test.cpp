#include <gtest/gtest.h>

#include "route_passes_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

// A sink input no route can reach: the switch-box multiplexers around it
// (and around the two diagonal sites whose inputs pass it on) are missing on
// the pin's plane and both its alternatives.
struct BlockedInputTest : PassesTest {
    static constexpr Tpos sink_at{25, 21};
    static constexpr int32_t pin = 2;
    void block_around(Tpos at, int32_t reach) {
        for (const int32_t plane : {pin, Fpga_generic::alt_plane[1][pin], Fpga_generic::alt_plane[2][pin]})
            for (int32_t x = at.x - reach; x <= at.x + reach; ++x)
                for (int32_t y = at.y - reach; y <= at.y + reach; ++y)
                    for (int32_t d = 0; d <= 4; ++d) sb(x, y, plane, d).attrib |= 1;
        sync_hot();
    }
    // driver 1 on input 2 of sink 3, driver 2 on its input 4, each from the
    // group position whose planes the input takes
    // The sites of the sink's group position up to 4 away hold elements
    // without connections: the nearest free one lies outside the cut-off region.
    void start_pair() {
        std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 0, 1}}, {3, {kpe(0, 0, 2, 0), 4, 1}}};
        std::map<int32_t, Tpos> at{{1, {41, 22}}, {2, {22, 26}}, {3, sink_at}};
        int32_t l = 4;
        for (int32_t dx = -4; dx <= 4; dx += 2)
            for (int32_t dy = -4; dy <= 4; dy += 2) {
                if (dx == 0 && dy == 0) continue;
                lines[l] = {kpe(1, 0), 0, 1};
                at[l++] = {sink_at.x + dx, sink_at.y + dy};
            }
        start_placed(lines, {{1, 1, 3, pin}, {2, 1, 3, 4}}, at);
    }
};

TEST_F(BlockedInputTest, UnreachableSinkMovesToAFreeSiteOfItsGroupAndRoutes) {
    // The passes stall on the one connection; then the sink moves to the
    // nearest free site of its group position, both its connections are
    // laid again, and the run ends with a legal, complete routing.
    start_pair();
    block_around(sink_at, 5);
    const Run r = route_all();
    ASSERT_EQ(r.code, -1) << r.out;
    // stalled at pass 22 as without the move; the first pass after it routes
    EXPECT_EQ(r.out.substr(r.out.size() - 8), "mode:23\n") << r.out;
    const Tpos now = rec(3).place_pos;
    EXPECT_FALSE(now == sink_at);
    EXPECT_EQ(Fpga_generic::KPEinput_4group_pos(now.x, now.y),
              Fpga_generic::KPEinput_4group_pos(sink_at.x, sink_at.y));
    EXPECT_EQ(model->KPEpos(now.x, now.y)[0], 3);
    EXPECT_EQ(model->KPEpos(sink_at.x, sink_at.y)[0], 0);
    EXPECT_TRUE(con(1, 1, 1).routed);
    EXPECT_TRUE(con(2, 1, 1).routed);
    EXPECT_TRUE(con(1, 1, 1).pos_to == now);
    EXPECT_EQ(check(true), "");

    // the same again: the same site and the same output
    const std::string first = r.out;
    TearDown();
    SetUp();
    start_pair();
    block_around(sink_at, 5);
    EXPECT_EQ(route_all().out, first);
    EXPECT_TRUE(rec(3).place_pos == now);
}

TEST_F(BlockedInputTest, NoFreeSiteWithAWayInStopsTheRunAfterTheMove) {
    // every site the search reaches is cut off as well: the sink moves once,
    // stays unreachable, is not moved again, and the run stops
    start_pair();
    block_around(sink_at, 12);
    const Run r = route_all();
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.out.find("\n\nFATAL ERROR: 1 not routed!"), std::string::npos) << r.out;
    EXPECT_FALSE(rec(3).place_pos == sink_at);
    EXPECT_EQ(check(), "");
}

}  // namespace
