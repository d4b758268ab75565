#include <gtest/gtest.h>

#include "route/route_xy_fixture.h"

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

}  // namespace
