// The distribution's own trees before the route checker: twelve registers
// on one clock and one enable, their box placed so that each feed is taken
// (intake KPE, left edge, bottom edge); the checker finds every sink reached
// on input 14 and 17 and the feed, row and configuration in order. On the
// bottom edge a fabric enable on its clock's plane group keeps its ordinary
// routes.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "route_passes_fixture.h"
#include "support/route_check.h"

namespace {

using namespace TestSupport;

struct Placement {
    const char* name;
    Tpos low;  // the box is four columns wide and three rows high from here
    bool intake, left, bottom;
    Tpos enable_driver;
    // the enable goes over the carry lines (else it keeps its ordinary routes)
    bool enable_on_cp;
};
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

struct CpDistChecked : PassesTest, ::testing::WithParamInterface<Placement> {};

TEST_P(CpDistChecked, EveryFeedPassesTheChecker) {
    const Placement& v = GetParam();
    constexpr int32_t gate = kpe(1, 0), reg = kpe(2, 1);
    std::map<int32_t, LineDesc> lines{{1, {gate, 8, 1}}, {2, {gate, 8, 1}}};
    std::vector<Conn> conns;
    std::map<int32_t, Tpos> at{{1, {40, 40}}, {2, v.enable_driver}};
    for (int32_t k = 0; k < 12; ++k) {
        const int32_t l = 100 + k;
        lines[l] = {reg, 11, 1};
        conns.push_back({1, 1, l, 9});
        conns.push_back({2, 1, l, 10});
        at[l] = {v.low.x + k % 4, v.low.y + k / 4};
    }
    start_placed(lines, conns, at);
    model->clk_array.assign(2, {});
    model->clk_array[0].netref = 1;
    model->clk_array[1].netref = 1 * 512 + 1;
    model->clk_array[1].cnt = 12;
    R().Search_CLK_KPE_rectangel(model->clk_array[1].clk_box, 1, 9);
    const Run r = run([&] { R().preroute_CP_CLK_EN_lines(); });
    ASSERT_EQ(r.code, -1) << r.out;

    // which feed the distribution took
    int32_t intakes = 0;
    for (size_t l = 1; l < model->KPE_array.size(); ++l)
        if (model->KPE_array[l].route & (1ull << 48)) ++intakes;
    EXPECT_EQ(intakes, v.intake ? 1 : 0);
    int32_t left = 0, bottom = 0;
    for (int32_t k = 1; k <= model->edge_arr[0].side; ++k) {
        left += model->edge_arr[static_cast<size_t>(k)].side == 3 ? 1 : 0;
        bottom += model->edge_arr[static_cast<size_t>(k)].side == 4 ? 1 : 0;
    }
    EXPECT_EQ(left, v.left ? 1 : 0);
    EXPECT_EQ(bottom, v.bottom ? 4 : 0);

    RouteCheckOptions o;
    o.lines_end = static_cast<int32_t>(model->KPE_array.size());
    o.max_free_cnt = Fpga_route::state.max_free_cnt;
    EXPECT_EQ(check_routes(*model, o), "");
    // and every register reached on both lines
    int32_t on14 = 0, on17 = 0;
    for (size_t l = 1; l < model->KPE_array.size(); ++l)
        for (const auto& row : model->KPE_array[l].p_netline_arr)
            for (int32_t c = 1; !row.empty() && c <= row[0].refline && static_cast<size_t>(c) < row.size(); ++c) {
                on14 += row[static_cast<size_t>(c)].refpin == 14 ? 1 : 0;
                on17 += row[static_cast<size_t>(c)].refpin == 17 ? 1 : 0;
            }
    EXPECT_EQ(on14, 12);
    EXPECT_EQ(on17, v.enable_on_cp ? 12 : 0);
}

INSTANTIATE_TEST_SUITE_P(Feeds, CpDistChecked,
                         ::testing::Values(Placement{"intake", {5, 8}, true, false, false, {44, 40}, true},
                                           Placement{"left_edge", {1, 8}, false, true, false, {44, 40}, true},
                                           Placement{"bottom_edge", {5, 1}, false, false, true, {45, 40}, true},
                                           // both drivers on one plane group: the edge has one wire for it
                                           Placement{"bottom_edge_one_group", {5, 1}, false, false, true, {44, 40},
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
