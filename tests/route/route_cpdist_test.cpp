// Clock and enable distribution over carry and propagate lines: the hop tree
// of one driver output over a box, the enable choice, the three feeds (intake
// KPE, left edge, bottom edge), the multiplier stop and the rebuild.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "netlist/newnet.h"
#include "route/fpga_route_lists.h"
#include "route_passes_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

constexpr int32_t gate = kpe(1, 0);
constexpr int32_t reg = kpe(2, 1);  // AND with a D register in half 1
constexpr uint64_t bit(int b) { return uint64_t{1} << b; }

struct CpDistTest : PassesTest {
    // A hop of the CP list: site, dir, pin, prev, driver_dist, attrib, con_arr.
    struct Hop {
        Fields f;
        int32_t attrib;
        std::vector<int32_t> cons;
    };
    std::vector<Hop> hops(int32_t e, int32_t o) {
        std::vector<Hop> v;
        const auto& L = (*rec(e).p_CP_arr)[static_cast<size_t>(o)];
        for (int32_t i = 1; i <= L[0].x; ++i) {
            const auto& h = L[static_cast<size_t>(i)];
            v.push_back({fields(h), h.attrib, cons_of(h)});
        }
        return v;
    }
    void fresh() {
        TearDown();
        SetUp();
    }
    Caeconst::Tnetline& line(int32_t l) { return Newnet::netline_of(net(), l); }
    // Line 1 drives (output 1) the registers `at` on `pin`; lines from 100 are placed at their sites.
    // Lines from 90 are unconnected gates at `others`.
    void clock_design(const std::vector<Tpos>& at, int32_t pin = 9, int32_t inputs = 11, bool inv = false,
                      Tpos driver = {40, 40}, const std::vector<Tpos>& others = {}) {
        std::map<int32_t, LineDesc> lines{{1, {gate, 8, 1}}};
        std::vector<Conn> conns;
        std::map<int32_t, Tpos> where{{1, driver}};
        for (size_t k = 0; k < others.size(); ++k) {
            lines[90 + static_cast<int32_t>(k)] = {gate, 8, 1};
            where[90 + static_cast<int32_t>(k)] = others[k];
        }
        for (size_t k = 0; k < at.size(); ++k) {
            const int32_t l = 100 + static_cast<int32_t>(k);
            lines[l] = {reg, inputs, 1};
            conns.push_back({1, 1, l, pin, inv});
            where[l] = at[k];
        }
        start_placed(lines, conns, where);
    }
    void set_clock(int32_t d, int32_t o, int32_t cnt) {
        model->clk_array.assign(2, {});
        model->clk_array[0].netref = 1;
        model->clk_array[1].netref = d * 512 + o;
        model->clk_array[1].cnt = cnt;
        R().Search_CLK_KPE_rectangel(model->clk_array[1].clk_box, 1, 9);
    }
};

// Box (3, 5)-(4, 6) fed from (2, 4), sinks at (3, 6) and (4, 5); the enable
// variant is the same tree with every attrib 10 higher.
TEST_F(CpDistTest, TreeOfTheSmallBoxForClockAndEnable) {
    struct Case {
        int32_t inpin, newinpin, base;
        uint64_t bits, inv_bits;
    };
    for (const Case& c : {Case{9, 14, 0, bit(22), bit(8) | bit(9)}, Case{10, 17, 10, bit(23), bit(10) | bit(11)}}) {
        for (const bool inv : {false, true}) {
            SCOPED_TRACE(std::to_string(c.newinpin) + (inv ? " inverted" : ""));
            fresh();
            clock_design({{3, 6}, {4, 5}}, c.inpin, 11, inv);
            const Lib_fpga::T_box box{{3, 5}, {4, 6}};
            R().Gen_CP_array(box, 1, 1, c.inpin, c.newinpin, false, false, {2, 4}, {3, 4});
            const int32_t p = c.newinpin, b = c.base;
            const std::vector<Hop> h = hops(1, 1);
            ASSERT_EQ(h.size(), 5u);
            EXPECT_EQ(h[0].f, (Fields{3, 4, 1, p, 0, 1}));
            EXPECT_EQ(h[1].f, (Fields{4, 4, 1, p, 1, 2}));
            EXPECT_EQ(h[2].f, (Fields{3, 5, 2, p, 1, 0}));
            EXPECT_EQ(h[3].f, (Fields{3, 6, 2, p, 3, 1}));
            EXPECT_EQ(h[4].f, (Fields{4, 5, 2, p, 2, 1}));
            const std::vector<int32_t> attribs{h[0].attrib, h[1].attrib, h[2].attrib, h[3].attrib, h[4].attrib};
            EXPECT_EQ(attribs, (std::vector<int32_t>{2 + b, 2 + b, b, 100 + b, 100 + b}));
            EXPECT_EQ(h[0].cons, (std::vector<int32_t>{1, 2}));
            EXPECT_EQ(h[1].cons, (std::vector<int32_t>{2}));
            EXPECT_EQ(h[2].cons, (std::vector<int32_t>{1}));
            EXPECT_EQ(h[3].cons, (std::vector<int32_t>{1}));
            EXPECT_EQ(h[4].cons, (std::vector<int32_t>{2}));
            for (const int32_t s : {100, 101}) {
                // 11 inputs padded to 19, the reference moved to the CP pin
                ASSERT_EQ(line(s)[0], 19);
                for (int32_t i = 12; i <= 19; ++i) {
                    if (i != p) {
                        EXPECT_EQ(line(s)[static_cast<size_t>(i)], 16) << s << " input " << i;
                    }
                }
                EXPECT_EQ(line(s)[static_cast<size_t>(c.inpin)], 0);
                EXPECT_EQ(static_cast<uint32_t>(line(s)[static_cast<size_t>(p)]) & 0x7FFFFFFFu, 512u + 1u);
                EXPECT_EQ(rec(s).route, c.bits | (inv ? c.inv_bits : 0)) << s;
            }
            // the driver's lists show the new pins
            EXPECT_EQ(con(1, 1, 1).refpin, p);
            EXPECT_EQ(con(1, 1, 2).refpin, p);
        }
    }
}

TEST_F(CpDistTest, SecondSinkOfAColumnGetsItsOwnPassThroughHop) {
    clock_design({{3, 6}, {3, 8}});
    R().Gen_CP_array({{3, 5}, {3, 8}}, 1, 1, 9, 14, false, false, {2, 4}, {3, 4});
    const std::vector<Hop> h = hops(1, 1);
    // row (3,4); sink 1: (3,5) pass, (3,6) end; sink 2: (3,6) pass, (3,7) pass, (3,8) end.
    // The first column hop counts from the row hop less the box's height.
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h[1].f, (Fields{3, 5, 2, 14, 1, -2}));
    EXPECT_EQ(h[3].f, (Fields{3, 6, 2, 14, 2, -1}));
    EXPECT_EQ(h[3].attrib, 0);
    EXPECT_EQ(h[5].f, (Fields{3, 8, 2, 14, 5, 1}));
    EXPECT_EQ(h[5].attrib, 100);
    EXPECT_EQ(h[1].cons, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(h[2].cons, (std::vector<int32_t>{1}));
}

TEST_F(CpDistTest, SinksOutsideTheBoxOrOnAnotherPinStay) {
    clock_design({{3, 6}, {9, 9}});
    R().Gen_CP_array({{3, 5}, {4, 6}}, 1, 1, 9, 14, false, false, {2, 4}, {3, 4});
    EXPECT_EQ(line(101)[0], 11);
    EXPECT_EQ(static_cast<uint32_t>(line(101)[9]), 512u + 1u);
    EXPECT_EQ(rec(101).route, 0u);
    EXPECT_EQ(con(1, 1, 2).refpin, 9);
}

TEST_F(CpDistTest, BottomVariantAttribsByDriverAndChainOption) {
    struct Case {
        bool glbout, chain;
        std::vector<int32_t> row;
    };
    for (const Case& c : {Case{false, false, {6, 4, 4}}, Case{true, false, {5, 5, 5}}, Case{true, true, {5, 4, 4}}}) {
        SCOPED_TRACE(std::to_string(c.glbout) + std::to_string(c.chain));
        fresh();
        clock_design({{3, 2}, {5, 1}});
        if (c.glbout) model->glbout = 1;
        Fpga_generic::options._use_CP_clks_bottom_chain = c.chain;
        R().Gen_CP_array({{3, 1}, {5, 2}}, 1, 1, 9, 14, false, true, {0, 0}, {3, 1});
        const std::vector<Hop> h = hops(1, 1);
        ASSERT_GE(h.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(h[i].attrib, c.row[i]) << i;
            EXPECT_EQ(h[i].f, (Fields{3 + static_cast<int32_t>(i), 0, 2, 14, static_cast<int32_t>(i), 3 + static_cast<int32_t>(i)}));
        }
        // the bottom variant lists connection indexes
        EXPECT_EQ(h[0].cons, (std::vector<int32_t>{1, 2}));
    }
}

// 12 registers take enable output 1 of line 2; every other enable output is used once.
TEST_F(CpDistTest, EnableChoiceNeedsAShareOfTheDistinctEnables) {
    for (const int32_t others : {29, 160}) {
        SCOPED_TRACE(others);
        fresh();
        std::map<int32_t, LineDesc> lines{{1, {gate, 8, 1}}, {2, {gate, 8, 200}}};
        std::vector<Conn> conns;
        std::map<int32_t, Tpos> where{{1, {60, 60}}, {2, {61, 60}}};
        for (int32_t k = 0; k < 12 + others; ++k) {
            const int32_t l = 100 + k;
            lines[l] = {reg, 11, 1};
            conns.push_back({1, 1, l, 9});
            conns.push_back({2, k < 12 ? 1 : k - 10, l, 10});
            where[l] = {10 + k % 20, 10 + k / 20};
        }
        start_placed(lines, conns, where);
        int32_t en = -1, en_out = -1;
        R().Check_en_CP_lines({{10, 10}, {29, 19}}, en, en_out);
        if (others == 29) {
            EXPECT_EQ(en, 2);
            EXPECT_EQ(en_out, 1);
        } else {
            EXPECT_EQ(en, 0);
        }
    }
}

TEST_F(CpDistTest, NineUsesChangeNothing) {
    std::vector<Tpos> at;
    for (int32_t k = 0; k < 9; ++k) at.push_back({5 + k % 5, 8 + k / 5});
    clock_design(at);
    set_clock(1, 1, 9);
    auto snapshot = [&] {
        std::vector<Caeconst::Tnetline> v;
        for (int32_t l = 1; l < Newnet::component_end(); ++l)
            v.push_back(store->netline(l) ? *store->netline(l) : Caeconst::Tnetline{});
        return v;
    };
    const auto before = snapshot();
    const Run r = run([&] { R().preroute_CP_CLK_EN_lines(); });
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_FALSE(state.cp_saved.s_used);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(rec(100).p_CP_arr);
}

// Carry lines run only from cell site to cell site: a tree whose row or
// columns would pass sites between two dies (marked unusable) is not built,
// and the clock stays on its ordinary input for the switch boxes.
TEST_F(CpDistTest, TreeThatWouldPassTheGapBetweenDiesIsNotBuilt) {
    struct Case {
        const char* what;
        std::vector<Tpos> gap;  // sites marked as lying between dies
        int32_t low_y;          // lowest sink row (1: the bottom variant)
    };
    std::vector<Tpos> row7, row10, column4, row4;
    for (int32_t x = 1; x <= 20; ++x) {
        row7.push_back({x, 7});
        row10.push_back({x, 10});
        row4.push_back({x, 4});
    }
    for (int32_t y = 1; y <= 20; ++y) column4.push_back({4, y});
    const std::vector<Case> cases = {
        {"the row below the box", row7, 8},
        {"a row inside the box", row10, 8},
        {"a column between the intake and the box", column4, 8},
        {"a row above the bottom edge", row4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        std::vector<Tpos> at;
        for (int32_t k = 0; k < 10; ++k) at.push_back({5 + k % 5, k < 5 ? c.low_y : 12});
        clock_design(at);
        for (const Tpos& g : c.gap) model->KPEpos(g.x, g.y) = {Fpga_generic::no_site, Fpga_generic::no_site};
        set_clock(1, 1, 10);
        const int32_t lines_before = Newnet::component_end();
        const Run r = run([&] { R().preroute_CP_CLK_EN_lines(); });
        ASSERT_EQ(r.code, -1) << r.out;
        EXPECT_FALSE(state.cp_saved.s_used);
        EXPECT_EQ(Newnet::component_end(), lines_before);
        EXPECT_TRUE(model->edge_arr.size() <= 1 || model->edge_arr[0].side == 0);
        for (int32_t k = 0; k < 10; ++k) {
            const int32_t s = 100 + k;
            EXPECT_EQ(static_cast<uint32_t>(line(s)[9]), 512u + 1u) << s;
            EXPECT_EQ(rec(s).route, 0u) << s;
        }
        EXPECT_TRUE(!rec(1).p_CP_arr || (*rec(1).p_CP_arr)[1].empty() || (*rec(1).p_CP_arr)[1][0].x == 0);
    }
}

// Ten sinks in (5, 8)-(9, 12): the intake left of the row below the box, the
// row of route-through KPEs from the column after it, every sink on input 14
// of the intake's output 3. With (4, 7) taken the intake moves to (3, 7).
TEST_F(CpDistTest, IntakeVariantInsertsTheRowAndTheIntake) {
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken);
        fresh();
        std::vector<Tpos> at;
        for (int32_t k = 0; k < 10; ++k) at.push_back({5 + k % 5, k < 5 ? 8 : 12});
        std::vector<Tpos> others;
        if (taken) others.push_back({4, 7});
        clock_design(at, 9, 11, false, {40, 40}, others);
        set_clock(1, 1, 10);
        EXPECT_EQ(model->clk_array[1].clk_box, (Lib_fpga::T_box{{5, 8}, {9, 12}}));
        const Run r = run([&] { R().preroute_CP_CLK_EN_lines(); });
        ASSERT_EQ(r.code, -1) << r.out;
        const Tpos intake{taken ? 3 : 4, 7};
        const int32_t t = model->KPEpos(intake.x, intake.y)[0];
        ASSERT_GT(t, 0);
        EXPECT_EQ(model->KPEpos(intake.x, intake.y)[1], t);
        EXPECT_EQ(model->KPE_type_val(t), static_cast<int32_t>(0xC0020002u));
        EXPECT_EQ(rec(t).route, bit(48));
        EXPECT_EQ(rec(t).place_attrib & 3, 3);
        EXPECT_EQ(model->clk_array[1].netref, t * 512 + 3);
        // the row: from the column after the intake to the box's right edge
        for (int32_t x = intake.x + 1; x <= 9; ++x) {
            const int32_t e = model->KPEpos(x, 7)[0];
            ASSERT_GT(e, 0) << x;
            EXPECT_EQ(rec(e).place_attrib & 3, 3) << x;
            EXPECT_EQ(rec(e).route & (bit(44) | bit(45) | bit(50)), bit(44) | bit(45) | bit(50)) << x;
            if (e != 90) {
                EXPECT_EQ(model->KPE_type_val(e), static_cast<int32_t>(0xC000001Eu)) << x;
            }
        }
        // every sink takes the intake's output 3 on input 14, inside the tree
        ASSERT_EQ(Fpga_route::sinks_of(rec(t), 3), 10);
        for (int32_t c = 1; c <= 10; ++c) {
            EXPECT_EQ(con(t, 3, c).refpin, 14);
            EXPECT_TRUE(con(t, 3, c).routed && con(t, 3, c).fix_routed);
            const int32_t s = con(t, 3, c).refline;
            EXPECT_EQ(static_cast<uint32_t>(line(s)[14]), static_cast<uint32_t>(t * 512 + 3));
        }
        // the driver feeds the intake's input 4 + its group position, through the fabric
        const int32_t g = Fpga_generic::KPEinput_4group_pos(40, 40);
        EXPECT_EQ(line(t)[static_cast<size_t>(4 + g)], 512 + 1);
        ASSERT_EQ(Fpga_route::sinks_of(rec(1), 1), 1);
        EXPECT_EQ(con(1, 1, 1).refline, t);
        EXPECT_FALSE(con(1, 1, 1).routed);
        // the tree moved to the intake
        EXPECT_EQ((*rec(1).p_CP_arr)[1][0].x, 0);
        const std::vector<Hop> h = hops(t, 3);
        ASSERT_GE(h.size(), 5u);
        EXPECT_EQ(h[0].f, (Fields{intake.x + 1, 7, 1, 14, 0, 1}));
        EXPECT_TRUE(state.cp_saved.s_used);
        EXPECT_EQ(state.cp_saved.s_netindex, t);
        EXPECT_EQ(state.cp_saved.s_outpin, 3);
    }
}

// Clock and enable straight from input buffers: their group position comes
// from the majority plane of their sinks (the clock's 9, the enable's 10 in
// a plain design) and can lie above 4. The intake still takes the clock on
// one of its AND inputs 5-8 and the enable on one of 1-4, the class the
// plane folds to; inputs 9-11 keep their constants.
TEST_F(CpDistTest, InputBufferDriversStayOnTheirHalfOfTheIntake) {
    struct Planes {
        int32_t clock, enable;
    };
    for (const Planes p : {Planes{9, 10}, Planes{13, 12}, Planes{5, 2}}) {
        SCOPED_TRACE(std::to_string(p.clock) + "/" + std::to_string(p.enable));
        fresh();
        std::map<int32_t, LineDesc> lines{{1, {gate, 8, 1}}, {2, {gate, 8, 1}}};
        std::vector<Conn> conns;
        std::map<int32_t, Tpos> where{{1, {40, 40}}, {2, {44, 40}}};
        for (int32_t k = 0; k < 10; ++k) {
            const int32_t l = 100 + k;
            lines[l] = {reg, 11, 1};
            conns.push_back({1, 1, l, 9});
            conns.push_back({2, 1, l, 10});
            where[l] = {5 + k % 5, k < 5 ? 8 : 12};
        }
        start_placed(lines, conns, where);
        for (const auto& [d, plane] : {std::pair{1, p.clock}, std::pair{2, p.enable}}) {
            rec(d).place_attrib |= 0x100;
            rec(d).p_majo_plane.assign(2, 0);
            rec(d).p_majo_plane[1] = plane;
        }
        set_clock(1, 1, 10);
        const Run r = run([&] { R().preroute_CP_CLK_EN_lines(); });
        ASSERT_EQ(r.code, -1) << r.out;
        const int32_t t = model->KPEpos(4, 7)[0];
        ASSERT_GT(t, 0);
        ASSERT_EQ(model->KPE_type_val(t), static_cast<int32_t>(0xC0020002u));
        const int32_t gc = (p.clock - 1) % 4 + 1, ge = (p.enable - 1) % 4 + 1;
        for (int32_t k = 1; k <= 19; ++k) {
            const auto w = static_cast<uint32_t>(line(t)[static_cast<size_t>(k)]);
            const uint32_t want = k == 4 + gc ? 512u + 1 : k == ge ? 2u * 512 + 1 : k <= 8 ? 0x80000010u : 16u;
            EXPECT_EQ(w, want) << "intake input " << k;
        }
        EXPECT_EQ(con(1, 1, 1).refline, t);
        EXPECT_EQ(con(1, 1, 1).refpin, 4 + gc);
        EXPECT_EQ(con(2, 1, 1).refline, t);
        EXPECT_EQ(con(2, 1, 1).refpin, ge);
    }
}

TEST_F(CpDistTest, LeftVariantAddsALeftEdgeRecordAndNoIntake) {
    std::vector<Tpos> at;
    for (int32_t k = 0; k < 10; ++k) at.push_back({1 + k % 5, 8 + k / 5});
    clock_design(at);
    set_clock(1, 1, 10);
    const int32_t lines_before = Newnet::component_end();
    const Run r = run([&] { R().preroute_CP_CLK_EN_lines(); });
    ASSERT_EQ(r.code, -1) << r.out;
    ASSERT_EQ(model->edge_arr.size(), 2u);
    EXPECT_EQ(model->edge_arr[0].side, 1);
    const auto& e = model->edge_arr[1];
    EXPECT_EQ(e.x, -1);
    EXPECT_EQ(e.y, 7);
    EXPECT_EQ(e.side, 3);
    EXPECT_EQ(e.edge_cfg, bit(17) | bit(18));
    const std::vector<Hop> h = hops(1, 1);
    ASSERT_GE(h.size(), 5u);
    EXPECT_EQ(h[0].f, (Fields{1, 7, 1, 14, 0, 1}));
    EXPECT_EQ(h[0].attrib, 9);
    for (int32_t x = 1; x <= 5; ++x) EXPECT_GT(model->KPEpos(x, 7)[0], 0) << x;
    EXPECT_EQ(Fpga_route::sinks_of(rec(1), 1), 10);
    EXPECT_TRUE(con(1, 1, 1).routed);
    (void)lines_before;
}

// A box reaching row 1: one bottom-edge record per column; a clock from the
// fabric is routed to the edge below the first column.
TEST_F(CpDistTest, BottomVariantWritesOneEdgeRecordPerColumn) {
    std::vector<Tpos> at;
    for (int32_t k = 0; k < 10; ++k) at.push_back({6 + k % 5, 1 + k / 5});
    clock_design(at);
    set_clock(1, 1, 10);
    const Run r = run([&] { R().preroute_CP_CLK_EN_lines(); });
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_TRUE(state.glb_use_CP_clks_bottom);
    ASSERT_EQ(model->edge_arr.size(), 6u);
    EXPECT_EQ(model->edge_arr[0].side, 5);
    const int32_t g = Fpga_generic::KPEinput_4group_pos(40, 40);
    for (int32_t x = 6; x <= 10; ++x) {
        const auto& e = model->edge_arr[static_cast<size_t>(x - 5)];
        EXPECT_EQ(e.x, x);
        EXPECT_EQ(e.y, -1);
        EXPECT_EQ(e.side, 4);
        EXPECT_EQ(e.edge_cfg, x == 6 ? bit(39) | (static_cast<uint64_t>(g - 1) << 16) : bit(46)) << x;
    }
    // the feed holds switch-box multiplexers of the clock
    EXPECT_GT(routes(1, 1)[0].x, 0);
    const std::vector<Hop> h = hops(1, 1);
    EXPECT_EQ(h[0].f, (Fields{6, 0, 2, 14, 0, 6}));
    EXPECT_EQ(h[0].attrib, 6);
}

TEST_F(CpDistTest, BottomFeedThatCannotBeRoutedStopsTheRun) {
    std::vector<Tpos> at;
    for (int32_t k = 0; k < 10; ++k) at.push_back({6 + k % 5, 1 + k / 5});
    clock_design(at);
    set_clock(1, 1, 10);
    // every switch-box multiplexer near the edge below column 6 held by another net
    for (int32_t x = 0; x <= 14; ++x)
        for (int32_t y = -1; y <= 8; ++y)
            for (int32_t p = 1; p <= 12; ++p)
                for (int32_t d = 0; d <= 4; ++d)
                    if (Fpga_generic::SB_exists(x, y) && Fpga_generic::state.fabric.nets_SB_arr.contains(x, y))
                        Fpga_route::sb_rec(x, y, p, d).net = {7, 1};
    sync_hot();
    const Run r = run([&] { R().preroute_CP_CLK_EN_lines(); });
    EXPECT_EQ(r.code, 4) << r.out;
    EXPECT_NE(r.out.find("FATAL ERROR: Routing to bottom_edge for net1 output 1 failed"), std::string::npos) << r.out;
}

TEST_F(CpDistTest, CpClockAboveAMultiplierStopsTheRun) {
    std::vector<Tpos> at;
    for (int32_t k = 0; k < 10; ++k) at.push_back({5 + k % 5, 8 + k / 5});
    clock_design(at);
    set_clock(1, 1, 10);
    auto& arr = Fpga_generic::state.CP_forbidden_x_arr;
    arr.assign(static_cast<size_t>(model->xsize) + 1, 0);
    arr[0] = model->xsize;
    arr[6] = 3;  // a multiplier's lowest row in column 6, below the box
    const Run r = run([&] { R().preroute_CP_CLK_EN_lines(); });
    EXPECT_EQ(r.code, 4) << r.out;
    EXPECT_NE(r.out.find("FATAL ERROR: CP-lines in Multiplier cannot be used for CLK; please switch off using "
                         "CP-lines for CLK (-cCP)"),
              std::string::npos)
        << r.out;
    // a multiplier column beside the box does not matter
    fresh();
    clock_design(at);
    set_clock(1, 1, 10);
    arr.assign(static_cast<size_t>(model->xsize) + 1, 0);
    arr[0] = model->xsize;
    arr[20] = 3;
    const Run ok = run([&] { R().preroute_CP_CLK_EN_lines(); });
    EXPECT_EQ(ok.code, -1) << ok.out;
}

TEST_F(CpDistTest, RebuildFollowsMovedSinksAndKeepsTheLowerRow) {
    clock_design({});
    R().Gen_CP_array_again();  // no distribution: nothing to do
    EXPECT_FALSE(rec(1).p_CP_arr);

    fresh();
    std::vector<Tpos> at;
    for (int32_t k = 0; k < 10; ++k) at.push_back({5 + k % 5, 8 + k / 5});
    clock_design(at);
    set_clock(1, 1, 10);
    ASSERT_EQ(run([&] { R().preroute_CP_CLK_EN_lines(); }).code, -1);
    const int32_t t = state.cp_saved.s_netindex;
    const std::vector<Hop> first = hops(t, 3);
    R().Gen_CP_array_again();
    EXPECT_EQ(hops(t, 3).size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(hops(t, 3)[i].f, first[i].f) << i;
        EXPECT_EQ(hops(t, 3)[i].cons, first[i].cons) << i;
    }
    // a sink moved up: its column grows, the row stays on row 7
    const int32_t s = con(t, 3, 10).refline;
    const Tpos was = rec(s).place_pos;
    model->KPEpos(was.x, was.y) = {0, 0};
    rec(s).place_pos = {was.x, 11};
    model->KPEpos(was.x, 11) = {s, 0};
    model->get_netindex_data(t, 0, 0);
    R().Set_routed(t, 3, 14);
    R().Gen_CP_array_again();
    EXPECT_EQ(state.cp_saved.s_box.low.y, 8);
    EXPECT_EQ(state.cp_saved.s_box.high.y, 11);
    const std::vector<Hop> h = hops(t, 3);
    EXPECT_EQ(h[0].f[1], 7);
    bool reaches = false;
    for (const Hop& x : h)
        if (x.f[0] == was.x && x.f[1] == 11 && x.attrib == 100) reaches = true;
    EXPECT_TRUE(reaches);
}

// A build after a sink moved takes the records and the working grid of the
// build before: it must lay the tree a first build lays for the new sites.
// Columns hold sinks tall before short and short before tall; the moved sink
// lands above the other sinks of its new column and makes its list longer.
TEST_F(CpDistTest, BuildAfterAMoveEqualsAFirstBuildOfTheNewSites) {
    const Lib_fpga::T_box box{{3, 5}, {5, 9}};
    const std::vector<Tpos> before{{3, 9}, {3, 6}, {4, 5}, {4, 8}, {5, 7}, {3, 7}, {5, 5}};
    std::vector<Tpos> after = before;
    after[4] = {4, 9};
    clock_design(before);
    R().Gen_CP_array(box, 1, 1, 9, 14, false, false, {2, 4}, {3, 4});
    const int32_t s = 104;
    const Tpos was = rec(s).place_pos;
    model->KPEpos(was.x, was.y) = {0, 0};
    rec(s).place_pos = after[4];
    model->KPEpos(after[4].x, after[4].y) = {s, 0};
    model->get_netindex_data(1, 0, 0);
    R().Gen_CP_array(box, 1, 1, 14, 14, false, false, {2, 4}, {3, 4});
    const std::vector<Hop> again = hops(1, 1);

    fresh();
    clock_design(after);
    R().Gen_CP_array(box, 1, 1, 9, 14, false, false, {2, 4}, {3, 4});
    const std::vector<Hop> first = hops(1, 1);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i].f, first[i].f) << i;
        EXPECT_EQ(again[i].attrib, first[i].attrib) << i;
        EXPECT_EQ(again[i].cons, first[i].cons) << i;
    }
}

TEST_F(CpDistTest, UpkeepAfterAMoveRebuildsOnlyWhenTheTreeIsTouched) {
    std::vector<Tpos> at;
    for (int32_t k = 0; k < 10; ++k) at.push_back({5 + k % 5, 8 + k / 5});
    clock_design(at, 9, 11, false, {40, 40}, {{30, 30}});
    set_clock(1, 1, 10);
    ASSERT_EQ(run([&] { R().preroute_CP_CLK_EN_lines(); }).code, -1);
    const int32_t t = state.cp_saved.s_netindex;
    const std::vector<Hop> first = hops(t, 3);
    // the exchange moved only the unconnected gate: the hops stay as laid
    R().Gen_CP_array_after_move({90});
    EXPECT_EQ(hops(t, 3).size(), first.size());
    // a sink moves up, as a site exchange leaves it
    const int32_t s = con(t, 3, 10).refline;
    const Tpos was = rec(s).place_pos;
    model->KPEpos(was.x, was.y) = {0, 0};
    rec(s).place_pos = {was.x, 11};
    model->KPEpos(was.x, 11) = {s, 0};
    model->get_netindex_data(t, 0, 0);
    R().Set_routed(t, 3, 14);
    auto reaches_11 = [&] {
        for (const Hop& x : hops(t, 3))
            if (x.f[0] == was.x && x.f[1] == 11 && x.attrib == 100) return true;
        return false;
    };
    EXPECT_FALSE(reaches_11());
    // it moved the sink: the tree follows it
    R().Gen_CP_array_after_move({90, s});
    EXPECT_TRUE(reaches_11());
    // the same with the tree's driver moved
    fresh();
    clock_design(at, 9, 11, false, {40, 40}, {{30, 30}});
    set_clock(1, 1, 10);
    ASSERT_EQ(run([&] { R().preroute_CP_CLK_EN_lines(); }).code, -1);
    model->KPEpos(was.x, was.y) = {0, 0};
    rec(s).place_pos = {was.x, 11};
    model->KPEpos(was.x, 11) = {s, 0};
    model->get_netindex_data(t, 0, 0);
    R().Set_routed(t, 3, 14);
    R().Gen_CP_array_after_move({state.cp_saved.s_netindex});
    EXPECT_TRUE(reaches_11());
}

}  // namespace
