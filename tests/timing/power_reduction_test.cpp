// Quiet selections of unused multiplexers and the CP-line markers.
#include <gtest/gtest.h>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_fabric.h"
#include "common/console.h"
#include "timing/fpga_sdf_power.h"
#include "../chip/chip_fixture.h"

namespace {

using Fpga_generic::state;
using Fpga_sdf::power_line;
using Fpga_sdf::reduce_power_pass;

struct PowerReduction : TestSupport::ChipTest {
    Fpga_generic::TFPGA_generic* m = nullptr;

    // A routed-looking fabric: every site occupied, every multiplexer
    // carrying a net, so only what a case frees can change.
    void fabric(int32_t xs, int32_t ys) {
        m = &create();
        m->xsize = xs;
        m->ysize = ys;
        m->Init_pos_arr(m->KPEpos);
        Fpga_generic::init_all_KPE_inp_pos_SBs(xs, ys);
        Fpga_generic::init_all_OUTMUX(xs, ys);
        for (int32_t x = 1; x <= xs; ++x)
            for (int32_t y = 1; y <= ys; ++y) m->KPEpos(x, y) = {7, 7};
        auto& f = state.fabric;
        for (int32_t x = -1; x <= xs + 2; ++x)
            for (int32_t y = -1; y <= ys + 2; ++y) {
                if (Fpga_generic::SB_exists(x, y))
                    for (auto& pl : f.nets_SB_arr(x, y))
                        for (auto& r : pl) r.net[0] = 9;
                if (x >= 0 && y >= 0)
                    for (auto& in : f.KPE_inp_pos(x, y).inp) in.net[0] = 9;
            }
        for (int32_t x = 1; x <= xs; ++x)
            for (int32_t y = 1; y <= ys; ++y)
                if (Fpga_generic::SB_exists(x, y))
                    for (int32_t q = 9; q <= 12; ++q) f.KPE_OUTMUX_arr(x, y)[q].KPEplane = 1;
    }
    Fpga_generic::TSB_rec& sb(int32_t x, int32_t y, int32_t p, int32_t e) {
        return state.fabric.nets_SB_arr(x, y)[static_cast<size_t>(p)][static_cast<size_t>(e)];
    }
    Fpga_generic::TKPE_inp& in(int32_t x, int32_t y, int32_t i) {
        return state.fabric.KPE_inp_pos(x, y).inp[static_cast<size_t>(i)];
    }
    void free_sb(int32_t x, int32_t y, int32_t p, int32_t e) { sb(x, y, p, e).net[0] = 0; }
};

TEST_F(PowerReduction, EmptySiteSelectionIsKeptOverElementZeroRule) {
    fabric(8, 8);
    m->KPEpos(1, 1) = {0, 0};  // group place 1: planes 1 and 5 at (1,1) and (2,2)
    for (int32_t e = 0; e <= 4; ++e) free_sb(1, 1, 1, e);
    sb(1, 1, 1, 1).net[0] = 3;  // used: keeps its setting
    sb(1, 1, 1, 1).conf_sb_mux = 5;
    reduce_power_pass(*m, false);
    EXPECT_EQ(sb(1, 1, 1, 1).conf_sb_mux, 5);
    EXPECT_EQ(sb(1, 1, 1, 1).quiet, 0);
    for (int32_t e = 2; e <= 4; ++e) {
        EXPECT_EQ(sb(1, 1, 1, e).conf_sb_mux, 0) << e;  // the empty site's input, not 1
        EXPECT_EQ(sb(1, 1, 1, e).quiet, 1);
    }
    EXPECT_EQ(sb(1, 1, 1, 0).conf_sb_mux, 1);  // lowest free direction 2, minus 1
    // a free element 0 with all directions used gets nothing
    free_sb(4, 4, 3, 0);
    EXPECT_EQ(sb(4, 4, 3, 0).conf_sb_mux, -1);
}

TEST_F(PowerReduction, ElementZeroTakesLowestFreeDirection) {
    fabric(8, 8);
    for (int32_t e : {0, 3, 4}) free_sb(4, 4, 2, e);
    const auto c = reduce_power_pass(*m, false);
    EXPECT_EQ(sb(4, 4, 2, 3).conf_sb_mux, 1);
    EXPECT_EQ(sb(4, 4, 2, 4).conf_sb_mux, 1);
    EXPECT_EQ(sb(4, 4, 2, 0).conf_sb_mux, 2);
    EXPECT_EQ(c.sb_quiet, 3);
}

// Chaining along a row: the target gets input k of the first quiet source.
struct ChainCase {
    int32_t tx, ty, e, sx, sy;
    int32_t k;  // -1: stays unconfigured
};

TEST_F(PowerReduction, ChainingDistancesOfSmallAndBigBoxes) {
    const ChainCase cases[] = {
        {9, 3, 1, 7, 3, 2},    // small, 2 away
        {9, 3, 1, 5, 3, 3},    // small, 4 away
        {9, 3, 1, 1, 3, -1},   // small cannot reach 8
        {11, 3, 1, 3, 3, 4},   // big, 8 away
        {15, 3, 1, 3, 3, 5},   // big, 12 away
        {19, 3, 1, 3, 3, 6},   // big, 16 away
        {23, 3, 1, 3, 3, 7},   // big, 20 away
        {27, 3, 1, 3, 3, -1},  // big cannot reach 24
        {5, 3, 3, 9, 3, 3},    // direction 3 looks right
        {3, 11, 2, 3, 3, 4},   // direction 2 looks down
        {3, 3, 4, 3, 23, 7},   // direction 4 looks up
        {3, 3, 1, 23, 3, -1},  // a source on the wrong side does not count
    };
    for (const auto& c : cases) {
        fabric(30, 30);
        sb(c.sx, c.sy, 6, c.e).quiet = 1;
        free_sb(c.tx, c.ty, 6, c.e);
        reduce_power_pass(*m, false);
        EXPECT_EQ(sb(c.tx, c.ty, 6, c.e).conf_sb_mux, c.k) << c.tx << "," << c.ty << " e" << c.e;
        EXPECT_EQ(sb(c.tx, c.ty, 6, c.e).quiet, c.k >= 0 ? 1 : 0);
    }
}

TEST_F(PowerReduction, ChainingPrefersNearestAndSkipsOutsideRing) {
    fabric(30, 30);
    sb(3, 3, 6, 1).quiet = 1;   // 20 away from (23,3)
    sb(15, 3, 6, 1).quiet = 1;  // 8 away
    free_sb(23, 3, 6, 1);
    // a big box at the left rim: sources at -5 and beyond are outside
    free_sb(3, 3, 7, 1);
    reduce_power_pass(*m, false);
    EXPECT_EQ(sb(23, 3, 6, 1).conf_sb_mux, 4);
    EXPECT_EQ(sb(3, 3, 7, 1).conf_sb_mux, -1);
}

TEST_F(PowerReduction, InputMultiplexerSources) {
    fabric(8, 8);
    // (2,2) input 5 takes its partner input 1; (3,3) input 5 then the diagonal
    in(2, 2, 1).quiet = 1;
    in(2, 2, 5).net[0] = 0;
    in(3, 3, 5).net[0] = 0;
    // (5,5) stands on a switch box: its direction sources are 2 away
    in(5, 5, 2).net[0] = 0;
    sb(5, 7, 2, 4).quiet = 1;
    // (4,5) has none: 1 away, direction 3
    in(4, 5, 7).net[0] = 0;
    sb(5, 5, 7, 3).quiet = 1;
    // column 1 and row 1 have no diagonal neighbour
    in(1, 4, 3).net[0] = 0;
    in(4, 1, 3).net[0] = 0;
    const auto c = reduce_power_pass(*m, false);
    EXPECT_EQ(in(2, 2, 5).conf_i_mux, 6);
    EXPECT_EQ(in(3, 3, 5).conf_i_mux, 4);
    EXPECT_EQ(in(5, 5, 2).conf_i_mux, 3);
    EXPECT_EQ(in(4, 5, 7).conf_i_mux, 2);
    EXPECT_EQ(in(1, 4, 3).conf_i_mux, -1);
    EXPECT_EQ(in(4, 1, 3).conf_i_mux, -1);
    EXPECT_EQ(in(1, 4, 3).quiet, 0);
    EXPECT_EQ(c.in_quiet, 4);
}

TEST_F(PowerReduction, OutputMultiplexerTakesFirstEmptySiteOfItsLayer) {
    fabric(8, 8);
    auto& f = state.fabric;
    // at (3,3) every plane 9..12 has an output entering here; group origin (3,3)
    for (int32_t q = 9; q <= 12; ++q) f.KPE_OUTMUX_arr(3, 3)[q].KPEplane = 0;
    m->KPEpos(4, 3) = {0, 0};
    m->KPEpos(3, 4) = {7, 0};
    reduce_power_pass(*m, false);
    int32_t seen = 0;
    for (int32_t q = 9; q <= 12; ++q) {
        const auto& r = f.KPE_OUTMUX_arr(3, 3)[q];
        if (r.quiet == 0) continue;
        ++seen;
        EXPECT_TRUE(r.conf_out_mux == 1 || r.conf_out_mux == 2) << q;  // (3,4) free on layer 2, (4,3) on both
    }
    EXPECT_GT(seen, 0);
    // all four sites occupied: unchanged
    for (int32_t q = 9; q <= 12; ++q) f.KPE_OUTMUX_arr(5, 5)[q].KPEplane = 0;
    reduce_power_pass(*m, false);
    for (int32_t q = 9; q <= 12; ++q) EXPECT_EQ(f.KPE_OUTMUX_arr(5, 5)[q].conf_out_mux, -1);
}

TEST_F(PowerReduction, OutputMultiplexerLayerChoice) {
    // the same group once with only layer-2 room at c = 2
    fabric(8, 8);
    auto& f = state.fabric;
    for (int32_t q = 9; q <= 12; ++q) f.KPE_OUTMUX_arr(3, 3)[q].KPEplane = 0;
    m->KPEpos(3, 4) = {7, 0};
    const auto c = reduce_power_pass(*m, false);
    int32_t out2 = 0;
    for (int32_t q = 9; q <= 12; ++q) {
        int32_t sx = 0, sy = 0;
        Fpga_generic::KPE_to_SB_OUTMUX_pos(3, 3, 1, q, sx, sy);
        const bool o1 = sx == 3 && sy == 3;
        const auto& r = f.KPE_OUTMUX_arr(3, 3)[q];
        if (o1) {
            EXPECT_EQ(r.conf_out_mux, -1) << q;  // layer 1 full
        } else {
            Fpga_generic::KPE_to_SB_OUTMUX_pos(3, 3, 2, q, sx, sy);
            if (sx == 3 && sy == 3) {
                EXPECT_EQ(r.conf_out_mux, 1) << q;
                ++out2;
            }
        }
    }
    EXPECT_EQ(c.out_quiet, out2);
}

TEST_F(PowerReduction, CpLineMarkerAboveTopmostSite) {
    fabric(4, 8);
    for (int32_t y = 6; y <= 8; ++y) m->KPEpos(2, y) = {0, 0};  // sites 1..5 used
    for (int32_t y = 1; y <= 8; ++y) m->KPEpos(3, y) = {0, 0};  // empty column
    m->KPEpos(4, 8) = {0, 3};                                   // top row used
    m->KPEpos(4, 7) = {0, 0};
    reduce_power_pass(*m, false);
    for (int32_t y = 1; y <= 8; ++y) {
        EXPECT_EQ(m->KPEpos(2, y)[0], y <= 5 ? 7 : (y == 6 ? -1 : 0)) << y;
        EXPECT_EQ(m->KPEpos(3, y)[0], 0) << y;
    }
    EXPECT_EQ(m->KPEpos(4, 7)[0], 0);
    EXPECT_EQ(m->KPEpos(1, 8)[0], 7);
}

TEST_F(PowerReduction, ReportLines) {
    EXPECT_EQ(power_line(12345, 23456, " unused MUXs are quiet now."),
              "    12345 of     23456 unused MUXs are quiet now. (52.6 %)");
    EXPECT_EQ(power_line(5266, 10000, " x"), "     5266 of     10000 x (52.6 %)");
    EXPECT_EQ(power_line(5263, 10000, " x"), "     5263 of     10000 x (52.6 %)");
    EXPECT_EQ(power_line(0, 0, " unused INMUXs are quiet now."),
              "        0 of         0 unused INMUXs are quiet now. ( 0.0 %)");
    EXPECT_EQ(power_line(1, 3, " x"), "        1 of         3 x (33.3 %)");
    EXPECT_EQ(power_line(2, 3, " x"), "        2 of         3 x (66.6 %)");

    fabric(8, 8);
    m->KPEpos(1, 1) = {0, 0};
    for (int32_t e = 0; e <= 4; ++e) free_sb(1, 1, 1, e);
    state.mux.SB_mux_cnt_all = 97;
    state.mux.SB_sml_cnt_arr[-1] = 40;
    state.mux.SB_big_cnt_arr[-1] = 50;
    {
        Console::Capture cap;
        reduce_power_pass(*m, false);
        EXPECT_EQ(cap.text(), "");
    }
    fabric(8, 8);
    m->KPEpos(1, 1) = {0, 0};
    for (int32_t e = 0; e <= 4; ++e) free_sb(1, 1, 1, e);
    Console::Capture cap;
    reduce_power_pass(*m, true);
    EXPECT_EQ(cap.text(), "\n        5 of         7 unused MUXs are quiet now. (71.4 %)\n"
                          "        0 of         0 unused OUTMUXs are quiet now. ( 0.0 %)\n"
                          "        0 of         0 unused INMUXs are quiet now. ( 0.0 %)\n");
}

}  // namespace
