// Quiet selections of unused multiplexers and the CP-line markers.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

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

// The reduction over tables the router made only a few cells of gives every
// multiplexer of the device the selection it gets over tables made whole:
// a fixed scene (a routed line, a used element 0 whose directions chain to
// quiet boxes, used and quiet inputs, sites in use) and random ones.
TEST_F(PowerReduction, FewMadeCellsGiveTheSelectionsOfWholeTables) {
    struct Result {
        std::vector<int32_t> conf;
        int32_t sb = 0, out = 0, in = 0;
        size_t made = 0;
        std::vector<int32_t> again;  // the counts and selections of a second reduction
    };
    constexpr int32_t n = 20;
    auto reduce = [&](bool whole, uint32_t seed) {
        // a table of the same size keeps the cells made before: start empty
        state.fabric.nets_SB_arr.clear();
        m = &create();
        m->xsize = m->ysize = n;
        m->Init_pos_arr(m->KPEpos);
        Fpga_generic::init_all_KPE_inp_pos_SBs(n, n);
        Fpga_generic::init_all_OUTMUX(n, n);
        auto& f = state.fabric;
        if (whole)
            for (int32_t x = -1; x <= n + 2; ++x)
                for (int32_t y = -1; y <= n + 2; ++y) {
                    f.nets_SB_arr(x, y);
                    if (x >= 0 && y >= 0) f.KPE_inp_pos(x, y);
                    if (x <= n && y <= n && x >= 0 && y >= 0) f.KPE_OUTMUX_arr(x, y);
                }
        if (seed == 0) {
            for (const auto& [x, y] : {std::pair{9, 9}, {10, 9}, {9, 10}, {14, 3}}) m->KPEpos(x, y) = {7, 0};
            for (int32_t x = 3; x <= 11; x += 2) sb(x, 9, 3, 1).net = {7, 1};
            sb(9, 9, 3, 0).net = {7, 1};
            sb(12, 2, 6, 0).net = {7, 2};
            sb(12, 2, 6, 2).net = {7, 2};
            in(9, 9, 3).net = {7, 1};
            in(10, 10, 5).quiet = 1;
            in(10, 10, 5).conf_i_mux = 6;
            f.KPE_OUTMUX_arr(9, 9)[10].KPEplane = 2;
        } else {
            std::mt19937 rnd(seed);
            auto at = [&](int32_t lo, int32_t hi) { return static_cast<int32_t>(lo + rnd() % static_cast<uint32_t>(hi - lo + 1)); };
            for (int32_t k = 0; k < 6; ++k) m->KPEpos(at(1, n), at(1, n)) = {at(0, 1) * 7, at(0, 1) * 7};
            for (int32_t k = 0; k < 40; ++k) {
                int32_t x = at(-1, n + 2), y = at(-1, n + 2);
                if (!Fpga_generic::SB_exists(x, y)) y = y == n + 2 ? y - 1 : y + 1;
                sb(x, y, at(1, 12), at(0, 4)).net = {7, 1};
            }
            for (int32_t k = 0; k < 8; ++k) sb(at(1, n) | 1, at(1, n) | 1, at(1, 12), at(1, 4)).quiet = 1;
            for (int32_t k = 0; k < 20; ++k) in(at(0, n + 2), at(0, n + 2), at(1, 12)).net = {7, 1};
            for (int32_t k = 0; k < 5; ++k) f.KPE_OUTMUX_arr(at(1, n / 2) * 2, at(1, n / 2) * 2)[at(9, 12)].KPEplane = 1;
        }
        const auto c = reduce_power_pass(*m, false);
        Result r{{}, c.sb_quiet, c.out_quiet, c.in_quiet, f.nets_SB_arr.made_count(), {}};
        for (int32_t x = -2; x <= n + 3; ++x)
            for (int32_t y = -2; y <= n + 3; ++y) {
                for (int32_t p = 0; p <= 12; ++p)
                    for (int32_t d = 0; d <= 4; ++d) r.conf.push_back(Fpga_generic::conf_sb_mux(x, y, p, d));
                for (int32_t i = 0; i <= 12; ++i) r.conf.push_back(Fpga_generic::conf_i_mux(x, y, i));
                for (int32_t q = 9; q <= 12; ++q) r.conf.push_back(Fpga_generic::conf_out_mux(x, y, q));
            }
        // the second finds the selections the first gave, also where no cell was made
        const auto c2 = reduce_power_pass(*m, false);
        r.again = {c2.sb_quiet, c2.out_quiet, c2.in_quiet};
        for (int32_t x = -1; x <= n + 2; ++x)
            for (int32_t y = -1; y <= n + 2; ++y)
                for (int32_t i = 0; i <= 12; ++i) r.again.push_back(Fpga_generic::conf_i_mux(x, y, i));
        return r;
    };
    for (uint32_t seed = 0; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        const Result few = reduce(false, seed);
        if (seed == 0) {
            // the made cells took the reduction's selections too
            EXPECT_EQ(sb(3, 9, 3, 2).quiet, 1);
            EXPECT_EQ(sb(3, 9, 3, 2).conf_sb_mux, Fpga_generic::conf_sb_mux(3, 9, 3, 2));
            EXPECT_EQ(sb(12, 2, 6, 1).quiet, 1);
        }
        const Result whole = reduce(true, seed);
        EXPECT_LT(few.made, 60u);
        EXPECT_EQ(whole.made, static_cast<size_t>((n + 4) * (n + 4)));
        EXPECT_EQ(few.sb, whole.sb);
        EXPECT_EQ(few.out, whole.out);
        EXPECT_EQ(few.in, whole.in);
        EXPECT_GT(few.sb, 0);
        EXPECT_GT(few.in, 0);
        ASSERT_EQ(few.conf.size(), whole.conf.size());
        size_t differ = 0;
        for (size_t k = 0; k < few.conf.size(); ++k) differ += few.conf[k] != whole.conf[k];
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(few.again, whole.again);
        if (seed == 0) {
            EXPECT_EQ(few.again[0], 0);
        }
    }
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
