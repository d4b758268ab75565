#include <gtest/gtest.h>

#include <chrono>

#include "route_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

TEST_F(RouteTest, ConstructorBuildsTheForwardHopTables) {
    start({{1, {kpe(1, 0), 0, 1}}}, {}, {{1, {3, 3}}});
    const Fpga_route::Tforw_arr big = {7, 0, 2, 4, 8, 12, 16, 20, 10000, 10000, 10000, 10000, 10000, 10000, 10000};
    const Fpga_route::Tforw_arr sml = {3,     0,     2,     4,     10000, 10000, 10000, 10000,
                                       10000, 10000, 10000, 10000, 10000, 10000, 10000};
    EXPECT_EQ(state.MUX_offs_big_forw, big);
    EXPECT_EQ(state.MUX_offs_sml_forw, sml);
    EXPECT_EQ(state.dot_cnt, 0);
}


}  // namespace
