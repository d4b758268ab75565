// Start positions and the global solver on small designs: a fixture whose
// anchors (two KPEs fixed by the constraints file, an input and an output
// pad) give values worked out by hand (tests/place/start_positions.py), and
// the rules of both steps one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "netlist/_lib_fpga_type.h"
#include "place/place_fixture.h"

namespace {

using namespace TestPlace;
using Lib_fpga::Tpos;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Lines: 1 input pad a, 2 and 3 the fixed KPEs F1 (10, 20) and F2 (30, 40),
// 4 G1 = F1 | F2, 5 G2 = G1 | a, 6 output pad q fed by G2; the hookup puts the
// direct KPE D (line 7) on q's pad (57, 128). a's pad is (57, 1).
struct AnchorTest : PlaceTest {
    void SetUp() override {
        PlaceTest::SetUp();
        MappedDesign d;
        const Ref a = d.in("a");
        const Ref f1 = d.gate(2, {one, one});
        const Ref f2 = d.gate(2, {one, one});
        const Ref g1 = d.gate(1, {f1, f2});
        const Ref g2 = d.gate(1, {g1, a});
        d.out("q", g2);
        build(d);
        kvf("Pin_in a loc = \"IO_WB_A0\";\n"
            "Pin_out q loc = \"IO_EA_A0\";\n"
            "kpe 2 posx = 10 posy = 20;\n"
            "kpe 3 posx = 30 posy = 40;\n");
    }
    Lib_fpga::Tpos_db pos(int32_t L) { return rec(L).pre_pos; }
};

TEST_F(AnchorTest, CenterStartPositionsAndInitialNetLengthUnderTheWeightedMean) {
    std::string out = run_pre();
    EXPECT_EQ(model->fix_list, (Fpga_utils::Tarr{5, 2, 3, 1, 6, 7}));
    EXPECT_EQ(rec(2).pre_pos.x, 10);
    EXPECT_EQ(model->KPEpos(10, 20)[0], 2) << "a fixed KPE holds its site";

    // the steps of place up to the initial net length, one at a time
    placer = std::make_unique<Fpga_place::TFPGA_place>(Fpga_generic::PTFPGA_generic(&model));
    out = run([&] {
        p().place_calc_center();
        p().place_pre_init();
    });
    EXPECT_DOUBLE_EQ(model->Center.x, 42.2);
    EXPECT_DOUBLE_EQ(model->Center.y, 63.4);
    EXPECT_EQ(model->Pin_center, (Tpos{42, 63}));
    EXPECT_EQ(model->Centerscale, 78);
    EXPECT_FALSE(has(out, "WARNING")) << out;
    // G1: F1 placed, F2 not yet (visited later in the sweep), G2 not: two at Center * 100 / 78
    EXPECT_DOUBLE_EQ(pos(4).x, 39.401709401709404);
    EXPECT_DOUBLE_EQ(pos(4).y, 60.854700854700859);
    // G2: G1 placed; the input pad (never counted placed) and D not yet
    EXPECT_DOUBLE_EQ(pos(5).x, 49.202279202279207);
    EXPECT_DOUBLE_EQ(pos(5).y, 74.472934472934483);
    EXPECT_EQ(rec(4).pre_placed_cnt, 1) << "positioned exactly once in the first pass";
    EXPECT_EQ(p().last_level, 1);

    run([&] { p().place_pre_new(1, -1); });
    EXPECT_EQ(p().last_level, 3);
    EXPECT_DOUBLE_EQ(pos(4).x, 29.734093067426404);
    EXPECT_DOUBLE_EQ(pos(4).y, 44.824311490978154);
    // the input pad pulls with a ten-millionth of its position and no weight
    EXPECT_DOUBLE_EQ(pos(5).x, 43.367049383713201);
    EXPECT_DOUBLE_EQ(pos(5).y, 86.41215579548907);

    run([&] {
        p().place_calc_center();
        p().place_pre_init();
    });
    EXPECT_EQ(p().last_level, 4);
    EXPECT_DOUBLE_EQ(pos(4).x, 27.789016461237736);
    EXPECT_DOUBLE_EQ(pos(4).y, 48.80405193182969);
    EXPECT_DOUBLE_EQ(pos(5).x, 46.297193521267275);
    EXPECT_DOUBLE_EQ(pos(5).y, 86.028701071293654);
    run([&] { p().place_pre_new(1, -1); });
    EXPECT_DOUBLE_EQ(pos(4).x, 28.765731173755757);
    EXPECT_DOUBLE_EQ(pos(5).y, 88.338116895215606);
    double length = 0;
    model->Calc_netlength(length, true, true);
    EXPECT_DOUBLE_EQ(length, 266.36575097501316);
}

TEST_F(AnchorTest, PlacementPrintsTheCentreTwiceAndTheInitialNetLength) {
    const std::string out = run_both();
    EXPECT_TRUE(has(out, "PLACER started\n")) << out;
    const std::string center = "\nCenterpoint:  x: 42.20 y: 63.40\n";
    const size_t first = out.find(center);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(center + "\n\nTime (s):", first + 1), std::string::npos) << out;
    EXPECT_TRUE(has(out, "\nNetlength (initial): 266.37\n\nQuadratisches Placement: TRUE\n")) << out;
    // afterwards the model holds the legal length of the place/cut loop, over whole sites
    EXPECT_EQ(model->netlength, std::floor(model->netlength));
}

TEST_F(AnchorTest, MedianSolver) {
    Fpga_generic::options._quadratic = false;
    const std::string out = run_both();
    // G1 is the mean of F1 and F2 (two entries); G2 has G1 alone (the input pad is a weak driver)
    EXPECT_DOUBLE_EQ(pos(4).x, 20);
    EXPECT_DOUBLE_EQ(pos(4).y, 30);
    EXPECT_DOUBLE_EQ(pos(5).x, 20);
    EXPECT_DOUBLE_EQ(pos(5).y, 30);
    EXPECT_TRUE(has(out, "\nNetlength (initial): 241.00\n\nQuadratisches Placement: FALSE\n")) << out;
}

// ---- start positions, rule by rule ----

struct StartTest : PlaceTest {
    void at(int32_t L, double x, double y) { rec(L).pre_pos = {x, y}; }
    // Fixes L at site (x, y) in both coordinates.
    void fix(int32_t L, int32_t x, int32_t y) {
        rec(L).place_attrib = 0x3;
        rec(L).place_pos = {x, y};
        rec(L).pre_pos = {static_cast<double>(x), static_cast<double>(y)};
        Fpga_generic::TFPGA_generic::add_fix_list(model->fix_list, L);
    }
};

TEST_F(StartTest, ControlPinsAndHardBlockLoadsDoNotSpreadPositions) {
    MappedDesign d;
    const Ref anchor = d.gate(2, {one, one});                         // 1
    const Ref iso = d.comp(kpe_word(2), {one, one}, 2, 1);            // 2: two constant inputs: no anchor
    const Ref by_clock = d.reg(iso, anchor);                          // 3: reached through its clock only
    const Ref by_data = d.reg(anchor, zero);                          // 4: through its data input
    const Ref block = d.comp(Lib_fpga::primitive_word(Lib_fpga::rr_KV_PLL), {anchor}, 1);  // 5
    const Ref feeds_block = d.gate(1, {by_data});                     // 6
    d.comp(Lib_fpga::primitive_word(Lib_fpga::rr_KV_PLL), {feeds_block}, 1);  // 7
    build(d);
    rec(5).special_comp = rec(7).special_comp = Lib_fpga::sc_pll;
    fix(anchor.node, 10, 10);
    p().place_calc_center();
    const std::string out = run([&] { p().place_pre_init(); });
    EXPECT_EQ(rec(by_clock.node).pre_placed_cnt, 0);
    EXPECT_EQ(rec(by_data.node).pre_placed_cnt, 1);
    EXPECT_EQ(rec(block.node).pre_placed_cnt, 0) << "a PLL load is not positioned";
    EXPECT_EQ(rec(feeds_block.node).pre_placed_cnt, 1);
    EXPECT_EQ(rec(iso.node).pre_placed_cnt, 0);
    EXPECT_TRUE(has(out, "WARNING: still unplaced components existing\n")) << out;
    (void)by_clock;
}

TEST_F(StartTest, HardBlockDriversAreStillPositionedAndNeverSpread) {
    MappedDesign d;
    const Ref block = d.comp(Lib_fpga::primitive_word(Lib_fpga::rr_FPGA_RAM), {}, 0);  // 1
    const Ref g = d.gate(1, {block, one});                                                 // 2
    const Ref anchor = d.gate(2, {g, one});                                                // 3
    const Ref far = d.gate(1, {block, zero});                                              // 4
    build(d);
    rec(block.node).special_comp = Lib_fpga::sc_ram;
    fix(anchor.node, 20, 30);
    p().place_calc_center();
    run([&] { p().place_pre_init(); }, nullptr);
    EXPECT_EQ(rec(g.node).pre_placed_cnt, 1);
    EXPECT_EQ(rec(block.node).pre_placed_cnt, 1) << "as the driver of a spreading element";
    EXPECT_EQ(rec(far.node).pre_placed_cnt, 0) << "the block spreads to nobody";
}

TEST_F(StartTest, ConstantInputsCountAsPlacedOnlyWithEightOfThem) {
    MappedDesign d;
    d.in("a");
    const Ref eight = d.gate(2, {one, zero});                            // 2: eight inputs, all constant
    const Ref two = d.comp(kpe_word(2), {one, zero}, 2, 1);              // 3: two inputs, both constant
    build(d);
    fix(1, 5, 5);
    at(eight.node, 3, 4);
    p().place_calc_center();
    const std::string out = run([&] { p().place_pre_init(); });
    EXPECT_EQ(rec(eight.node).pre_placed_cnt, 1);
    EXPECT_EQ(rec(eight.node).pre_pos.x, 3) << "placed where it is";
    EXPECT_EQ(rec(two.node).pre_placed_cnt, 0);
    EXPECT_TRUE(has(out, "WARNING: still unplaced components existing")) << out;
}

TEST_F(StartTest, CentreOfTheFixedElements) {
    MappedDesign d;
    d.gate(2, {one, one});
    d.gate(2, {one, one});
    build(d);
    model->xsize = 160;
    model->ysize = 128;
    p().place_calc_center();
    EXPECT_DOUBLE_EQ(model->Center.x, 80.5) << "nothing fixed: the middle of the chip";
    EXPECT_DOUBLE_EQ(model->Center.y, 64.5);
    EXPECT_EQ(model->Pin_center, (Tpos{81, 65}));
    fix(1, 3, 4);
    fix(2, 6, 9);
    p().place_calc_center();
    EXPECT_DOUBLE_EQ(model->Center.x, 4.5);
    EXPECT_DOUBLE_EQ(model->Center.y, 6.5);
    EXPECT_EQ(model->Pin_center, (Tpos{81, 65})) << "set once";
}

// ---- global solver ----

struct SolverTest : StartTest {
    void anchor(int32_t L, double x, double y) {
        at(L, x, y);
        rec(L).place_attrib = 0x3;
    }
};

TEST_F(SolverTest, WeightedMeanCountsEveryConnectionButTheControlInputs) {
    MappedDesign d;
    const Ref n1 = d.gate(2, {one, one});  // 1
    const Ref n2 = d.gate(2, {one, one});  // 2
    std::vector<Ref> in(19, open_in);
    in[0] = n1;
    in[1] = n1;   // one neighbour twice
    in[8] = n2;   // clock, enable, set/reset: no pull
    in[9] = n2;
    in[10] = n2;
    in[11] = n2;  // carry input 12 pulls
    const Ref e = d.comp(kpe_word(2), in, 19, 1);  // 3
    const Ref load = d.gate(1, {e, one});           // 4
    d.gate(2, {one, one});                          // 5: nothing around it
    build(d);
    anchor(1, 10, 10);
    anchor(2, 40, 20);
    at(4, 1, 4);
    at(5, 7, 8);
    rec(5).pre_placed_cnt = 3;
    run([&] { p().place_pre_new(5, -1); });
    EXPECT_EQ(p().last_level, 6);
    // each sweep puts the element at (n1 + n1 + n2 + load) / 4, then the load onto the element
    double x = 1, y = 4;
    for (int k = 0; k < 5; ++k) {
        x = (10 + 10 + 40 + x) / 4;
        y = (10 + 10 + 20 + y) / 4;
    }
    EXPECT_DOUBLE_EQ(rec(3).pre_pos.x, x);
    EXPECT_DOUBLE_EQ(rec(3).pre_pos.y, y);
    EXPECT_DOUBLE_EQ(rec(4).pre_pos.x, x);
    EXPECT_EQ(rec(3).pre_placed_cnt, 5);
    EXPECT_EQ(rec(5).pre_pos.x, 7) << "an element without neighbours stays";
    EXPECT_EQ(rec(5).pre_placed_cnt, 3);
    (void)load;
}

TEST_F(SolverTest, WeakPadsAndFixedDrivers) {
    MappedDesign d;
    const Ref a = d.in("a");                     // 1: input pad, compact mode: weak driver
    const Ref e = d.gate(1, {a, one});           // 2
    const Ref q = d.out("q", e);                 // 3: output pad, weak load
    const Ref lone = d.gate(1, {one, one});      // 4
    d.out("r", lone);                            // 5: its only load is weak
    build(d);
    rec(1).place_attrib = 0x8003 | 0x100 | 0x1000;
    rec(1).pre_pos = {50, 0};
    rec(3).place_attrib = 0x8003 | 0x200 | 0x2000;
    rec(3).pre_pos = {0, 70};
    rec(5).place_attrib = 0x8003 | 0x200 | 0x2000;
    rec(5).pre_pos = {0, 90};
    at(2, 3, 3);
    at(4, 8, 9);
    run([&] { p().place_pre_new(1, -1); });
    EXPECT_EQ(rec(2).pre_pos.x, 3) << "weak neighbours add to the sum but not to the count";
    EXPECT_EQ(rec(2).pre_placed_cnt, 0);
    EXPECT_EQ(rec(4).pre_pos.y, 9);
    (void)e;
    (void)q;
}

TEST_F(SolverTest, TimingWeightsPullWithTheSpeedOption) {
    MappedDesign d;
    const Ref n1 = d.gate(2, {one, one});
    const Ref n2 = d.gate(2, {one, one});
    const Ref e = d.gate(1, {n1, n2});
    build(d);
    anchor(1, 0, 0);
    anchor(2, 12, 0);
    rec(e.node).p_inp_weight.emplace(Lib_fpga::Tarr_lint{0, 0, 2});
    run([&] { p().place_pre_new(1, -1); });
    EXPECT_DOUBLE_EQ(rec(e.node).pre_pos.x, 6) << "weights only with the speed option";
    Fpga_generic::options._speed = true;
    run([&] { p().place_pre_new(1, -1); });
    EXPECT_DOUBLE_EQ(rec(e.node).pre_pos.x, 9) << "(0 + 12 + 2 * 12) / 4";
}

TEST_F(SolverTest, MedianRules) {
    Fpga_generic::options._quadratic = false;
    MappedDesign d;
    const Ref n1 = d.gate(2, {one, one});  // 1
    const Ref n2 = d.gate(2, {one, one});  // 2
    std::vector<Ref> in(11, open_in);
    in[0] = n1;
    in[1] = n2;
    in[8] = n2;  // input 9 never counts
    const Ref e = d.comp(kpe_word(2), in, 11, 1);  // 3
    const Ref sink = d.comp(kpe_word(2, 0, 2), {e, e}, 8, 1);  // 4: loads on pins 1 and 2
    const Ref lone = d.gate(2, {one, one});                    // 5
    build(d);
    at(1, 2, 2);
    at(2, 10, 30);
    at(4, 100, 100);
    at(5, 7, 7);
    std::vector<double> xs, ys;
    // mode -1: drivers only, two entries: the mean of both
    p().place_pre_comp_linear(3, xs, ys, -1);
    EXPECT_DOUBLE_EQ(rec(3).pre_pos.x, 6);
    EXPECT_DOUBLE_EQ(rec(3).pre_pos.y, 16);
    // mode 1 with a fixed driver: 100 entries of it; the loads add x + 0.001 * pin
    rec(1).place_attrib = 0x3;
    p().place_pre_comp_linear(3, xs, ys, 1);
    EXPECT_DOUBLE_EQ(rec(3).pre_pos.x, 2);
    rec(1).place_attrib = 0;
    p().place_pre_comp_linear(3, xs, ys, 1);  // entries 2, 10, 100.001, 100.002
    EXPECT_DOUBLE_EQ(rec(3).pre_pos.x, (10 + 100.001) / 2);
    EXPECT_DOUBLE_EQ(rec(3).pre_pos.y, (30 + 100) / 2.0);
    // no entry at all: the element stays
    p().place_pre_comp_linear(5, xs, ys, -1);
    EXPECT_DOUBLE_EQ(rec(5).pre_pos.x, 7);
    (void)e;
    (void)sink;
    (void)lone;
}

TEST_F(SolverTest, LegalSitesBecomeTheStartButPadsKeepTheirPositions) {
    MappedDesign d;
    const Ref a = d.in("a");
    d.gate(1, {a, one});
    build(d);
    rec(1).place_attrib = 0x8003 | 0x100;
    rec(1).pre_pos = {5, 1};
    rec(1).place_pos = {5, 0};
    rec(2).place_attrib = 0x1000 | 0x4 | 0x8 | 0x10 | 0x40 | 0x80 | 0x80000 | 0x100000 | 0x3;
    rec(2).place_pos = {7, 8};
    p().place_copy_placed2pre();
    EXPECT_DOUBLE_EQ(rec(1).pre_pos.y, 1);
    EXPECT_EQ(rec(1).place_attrib, 0x8103);
    EXPECT_DOUBLE_EQ(rec(2).pre_pos.x, 7);
    EXPECT_DOUBLE_EQ(rec(2).pre_pos.y, 8);
    EXPECT_EQ(rec(2).place_attrib, 0x1000 | 0x80000 | 0x100000 | 0x3);
}

}  // namespace
