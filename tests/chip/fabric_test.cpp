/*
 * Tests the geometry of the chip fabric: which sites carry a switch box, how sites fall into
 * groups and tiles, which switch box an element output reaches, the search spiral and box
 * arithmetic. These functions work on the coordinates passed in, so their tests need no setup. The
 * routing tables, in contrast, live in the global state.fabric and are sized by init calls, so the
 * test that fills them uses a fixture that resets the state before and after.
 */
#include "chip/fpga_generic_fabric.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "netlist/_lib_fpga_device.h"

namespace {

using namespace Fpga_generic;
using Lib_fpga::T_box;
using Lib_fpga::Tpos;

struct FabricTest : ::testing::Test {
    void SetUp() override { Fpga_generic::reset(); }
    void TearDown() override { Fpga_generic::reset(); }
};

TEST(Fabric, SwitchBoxRules) {
    struct Case {
        int32_t x, y;
        bool sb, big;
    };
    // A switch box stands where x and y are both odd or both even. Among these cases an odd site
    // is big when x - y is a multiple of 4, an even site when it is not: 3,3 is big, 5,3 is not.
    // The negative sites matter because % gives -1 for an odd negative number.
    for (const Case& c : {Case{1, 1, true, true}, Case{2, 2, true, false}, Case{1, 2, false, false},
                          Case{3, 3, true, true}, Case{-1, -1, true, true}, Case{0, 0, true, false},
                          Case{-1, 0, false, false}, Case{0, 2, true, true}, Case{5, 3, true, false}}) {
        EXPECT_EQ(SB_exists(c.x, c.y), c.sb) << c.x << "," << c.y;
        EXPECT_EQ(SB_big_exists(c.x, c.y), c.big) << c.x << "," << c.y;
    }
}

TEST(Fabric, GroupsAndTiles) {
    struct Group {
        int32_t x, y, pos;
        Tpos corner;
    };
    for (const Group& g : {Group{1, 1, 1, {1, 1}}, Group{1, 2, 2, {1, 1}}, Group{2, 1, 3, {1, 1}},
                           Group{2, 2, 4, {1, 1}}, Group{3, 4, 2, {3, 3}}, Group{4, 6, 4, {3, 5}},
                           Group{0, 0, 1, {-1, -1}}, Group{-1, 2, 2, {-1, 1}}}) {
        EXPECT_EQ(KPEinput_4group_pos(g.x, g.y), g.pos) << g.x << "," << g.y;
        EXPECT_EQ(group_odd_corner(g.x, g.y), g.corner) << g.x << "," << g.y;
    }
    struct Tile {
        int32_t c, pos, start;
    };
    for (const Tile& t : {Tile{1, 1, 1}, Tile{8, 8, 1}, Tile{9, 1, 9}, Tile{17, 1, 17}, Tile{0, 8, -7},
                          Tile{-1, 7, -7}, Tile{-7, 1, -7}}) {
        int32_t tx = 0, ty = 0, ox = 0, oy = 0;
        // Tiles are 8 wide and start at 1, so 9 opens a new one. Site 0 is the eighth of the tile
        // starting at -7, which needs division rounding down where C++ division rounds towards
        // zero.
        xy2tile_pos(t.c, 9, tx, ty, ox, oy);
        EXPECT_EQ(tx, t.pos) << t.c;
        EXPECT_EQ(ox, t.start) << t.c;
        EXPECT_EQ(ty, 1);
        EXPECT_EQ(oy, 9);
    }
}

TEST(Fabric, SwitchBoxReachOfKpeOutputs) {
    // the table as built from the two per-plane member tables
    const int32_t want[13][8] = {
        {},
        {2, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 2},
        {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 2, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 2, 0, 0}, {0, 0, 0, 0, 0, 0, 2, 1},
        {2, 1, 2, 1, 1, 2, 1, 2}, {1, 2, 1, 2, 2, 1, 2, 1}, {2, 1, 2, 1, 1, 2, 1, 2}, {1, 2, 1, 2, 2, 1, 2, 1},
    };
    // want packs group position g and output o into one row at (g - 1) * 2 + o - 1. Table slots
    // with g or o equal to 0 must read 0.
    for (size_t p = 0; p <= 12; ++p)
        for (size_t g = 0; g <= 4; ++g)
            for (size_t o = 0; o <= 2; ++o)
                EXPECT_EQ(Lib_fpga::KPE_SB_in_arr[p][g][o], g && o ? want[p][(g - 1) * 2 + o - 1] : 0)
                    << p << "/" << g << "/" << o;

    int32_t sx = -5, sy = -5;
    // Site 4,6 has group position 4, where row 4 of want gives 1 for output 1 and 2 for output 2.
    // Value 1 leads to the switch box at the odd corner 3,5, value 2 to the one diagonally across
    // at 4,6.
    KPE_to_SB_OUTMUX_pos(4, 6, 1, 4, sx, sy);
    EXPECT_EQ(std::pair(sx, sy), std::pair(3, 5));
    KPE_to_SB_OUTMUX_pos(4, 6, 2, 4, sx, sy);
    EXPECT_EQ(std::pair(sx, sy), std::pair(4, 6));
    KPE_to_SB_OUTMUX_pos(1, 1, 1, 10, sx, sy);
    EXPECT_EQ(std::pair(sx, sy), std::pair(1, 1));
    sx = sy = -5;
    KPE_to_SB_OUTMUX_pos(4, 6, 1, 13, sx, sy);  // no such plane: unchanged
    KPE_to_SB_OUTMUX_pos(4, 6, 1, 0, sx, sy);
    EXPECT_EQ(std::pair(sx, sy), std::pair(-5, -5));

    Console::Capture cap;
    try {
        // Row 1 holds 0 for position 4 and output 2. The plane exists but cannot be reached from
        // here, which stops the run, unlike a plane number outside the table.
        KPE_to_SB_OUTMUX_pos(4, 6, 2, 1, sx, sy);
        ADD_FAILURE() << "no stop";
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, 1);
    }
    EXPECT_EQ(cap.text(), "FATAL ERROR: Routing KPE -> SB not feasible on x4y6 plane 1 output 2\n"
                          "program finished with exit code: 1\n");
}

TEST(Fabric, SquareSpiral) {
    int32_t x = 0, y = 0, dx = 1, dy = 0, r = 0;
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int k = 0; k < 48; ++k) {
        // The five variables carry the walk from call to call, so they must be passed back
        // unchanged. Ring r ends at r,r and the next step right opens ring r + 1; 8 + 16 + 24 = 48
        // steps close ring 3.
        next_spiral(x, y, dx, dy, r);
        got.emplace_back(x, y);
    }
    const std::vector<std::pair<int32_t, int32_t>> first = {
        {1, 0},  {1, -1},  {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1},  {1, 1},  {2, 1},  {2, 0},  {2, -1},
        {2, -2}, {1, -2},  {0, -2}, {-1, -2}, {-2, -2}, {-2, -1}, {-2, 0}, {-2, 1}, {-2, 2}, {-1, 2}, {0, 2},
        {1, 2},  {2, 2},   {3, 2},  {3, 1}};
    EXPECT_EQ(std::vector(got.begin(), got.begin() + static_cast<ptrdiff_t>(first.size())), first);
    // three full rings: every offset within distance 3 once, never the origin
    std::set<std::pair<int32_t, int32_t>> seen(got.begin(), got.end());
    EXPECT_EQ(seen.size(), got.size());
    EXPECT_FALSE(seen.count({0, 0}));
    EXPECT_EQ(got.back(), std::pair(3, 3));
}

TEST(Fabric, Boxes) {
    T_box ov;
    int32_t area = -1;
    // Both corners belong to a box, so 3 to 4 in x and in y makes 2 * 2 = 4 sites.
    calc_overlap({{1, 1}, {4, 4}}, {{3, 3}, {6, 6}}, ov, area);
    EXPECT_EQ(ov, (T_box{{3, 3}, {4, 4}}));
    EXPECT_EQ(area, 4);
    calc_overlap({{1, 1}, {2, 2}}, {{5, 5}, {6, 6}}, ov, area);
    EXPECT_EQ(ov, T_box{});
    EXPECT_EQ(area, 0);
    calc_overlap({{1, 1}, {9, 2}}, {{3, 2}, {4, 7}}, ov, area);  // touching in one row
    EXPECT_EQ(area, 2);

    T_box b{{5, 5}, {5, 5}};
    resize_box({2, 9}, b);
    EXPECT_EQ(b, (T_box{{2, 5}, {5, 9}}));
    EXPECT_EQ(box_size(b), 4 * 5);
    EXPECT_TRUE(check_in_box(b, {2, 9}));
    EXPECT_FALSE(check_in_box(b, {1, 9}));
    EXPECT_EQ(manh_dist({1.5, 2}, {-1, 4}), 4.5);
    EXPECT_EQ(distance({1.5, 2}, {-1, 4}).x, 2.5);
}

TEST_F(FabricTest, TablesAreSizedFromTheChipAndReset) {
    auto& f = state.fabric;
    // The init call below takes this value into free_arr[0][0] of the inputs, so it has to be set
    // first.
    f.max_free_cnt = 6;
    init_all_KPE_inp_pos_SBs(6, 4);
    EXPECT_EQ(f.nets_SB_arr.lo_x(), -1);
    EXPECT_EQ(f.nets_SB_arr.hi_x(), 8);
    EXPECT_EQ(f.nets_SB_arr.hi_y(), 6);
    EXPECT_EQ(f.KPE_inp_pos.lo_x(), 0);
    EXPECT_EQ(f.KPE_inp_pos.hi_y(), 6);
    for (int32_t x = -1; x <= 8; ++x)
        for (int32_t y = -1; y <= 6; ++y)
            for (const auto& dirs : f.nets_SB_arr(x, y))
                for (const TSB_rec& r : dirs) {
                    // Source -1 marks a site without a switch box, 0 an existing one that carries
                    // no net.
                    ASSERT_EQ(r.net[0], SB_exists(x, y) ? 0 : -1) << x << "," << y;
                    ASSERT_EQ(r.conf_sb_mux, -1);
                    ASSERT_EQ(r.conf_sb_drive, -1);
                }
    const TKPE_inp& in = f.KPE_inp_pos(8, 6).inp[12];
    EXPECT_EQ(in.free_arr[0][0], 6);
    EXPECT_EQ(in.conf_i_mux, -1);
    EXPECT_THROW(f.nets_SB_arr(9, 0), Exceptions::RangeError);
    EXPECT_THROW(f.KPE_inp_pos(-1, 0), Exceptions::RangeError);

    // single resets keep the fields the routers own
    TSB_rec& sb = f.nets_SB_arr(2, 2)[3][1];
    sb = {{5, 1}, {5, 1}, {5, 1}, {5, 1}, 7, 2, 3, 4, 5, 6};
    init_nets_SB(2, 2, 3, 1);
    EXPECT_EQ(sb.net, Lib_fpga::net0);
    EXPECT_EQ(sb.attrib, 7);
    EXPECT_EQ(sb.conf_sb_mux, -1);
    EXPECT_EQ(sb.maze_nr, 0);
    TKPE_inp& ip = f.KPE_inp_pos(3, 3).inp[2];
    ip.net = {9, 1};
    ip.mux = 4;
    ip.inp_mux_arr_idx = 5;
    ip.con_to_inp = 6;
    ip.free_arr[0] = {1, 8};
    ip.free_arr[7] = {9, 1};
    init_KPE_inp_pos(3, 3, 2);
    EXPECT_EQ(ip.net, Lib_fpga::net0);
    EXPECT_EQ(ip.mux, 4);
    EXPECT_EQ(ip.inp_mux_arr_idx, 5);
    EXPECT_EQ(ip.con_to_inp, 6);
    // The first half of entry 0 is refilled from max_free_cnt, the 8 beside it survives, and entry
    // 7 is cleared.
    EXPECT_EQ(ip.free_arr[0], (std::array<int32_t, 2>{6, 8}));
    EXPECT_EQ(ip.free_arr[7], (std::array<int32_t, 2>{0, 0}));

    init_all_OUTMUX(6, 4);
    EXPECT_EQ(f.KPE_OUTMUX_arr.hi_x(), 6);
    for (int32_t x = 0; x <= 6; ++x)
        for (int32_t y = 0; y <= 4; ++y)
            for (int32_t p = 9; p <= 12; ++p) {
                const TKPE_out_rec& r = f.KPE_OUTMUX_arr(x, y)[p];
                // Row and column 0 exist in the table but are not set up, and neither are sites
                // without a switch box.
                const bool live = x >= 1 && y >= 1 && SB_exists(x, y);
                ASSERT_EQ(r.conf_out_mux, live ? -1 : 0) << x << "," << y;
                ASSERT_EQ(r.con_arr.size(), live ? 1u : 0u);
            }
    EXPECT_THROW(f.KPE_OUTMUX_arr(1, 1)[8], Exceptions::RangeError);
}

TEST(Fabric, ConstantTables) {
    for (int32_t p = 1; p <= 12; ++p) {
        EXPECT_EQ(alt_plane[1][static_cast<size_t>(alt_plane[1][static_cast<size_t>(p)])], p) << p;  // partners pair up
        // Planes from 9 up are the ones for which KPE_OUTMUX_arr has records; index 8 is refused
        // above.
        EXPECT_GE(alt_plane[2][static_cast<size_t>(p)], 9);
    }
    EXPECT_EQ(MUX_offs, MUX_offs_big);
    EXPECT_EQ(MUX_offs_sml[4], 10000);
}

}  // namespace
