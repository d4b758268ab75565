// Element lists of a connection: values with and without extracted timing,
// merging, the sum and parity, the interconnect line with its legend, the
// CDF records and used lines, the route-tail cache, and the inversion a
// bridge passes on.
#include <gtest/gtest.h>

#include "netlist/save_cdf.h"
#include "support/cdf_reader.h"
#include "support/temp_dir.h"
#include "walk_fixture.h"

namespace {

using namespace TestSupport;
using Lib_fpga::T_delay;
using Lib_fpga::Tdel_rec;
using namespace Lib_fpga;  // element kinds

T_delay times(T_delay v, int n) {
    T_delay r{};
    for (int k = 0; k < n; ++k) Fpga_generic::add_delays(r, v, false);
    return r;
}

// Driver 1 at (10, 10), sink 2 at (14, 11), the connection into its input 3.
struct ConList : WalkTest {
    TempDir dir{"conlist"};
    void SetUp() override {
        WalkTest::SetUp();
        setup({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 3}}, {{1, {10, 10}}, {2, {14, 11}}});
        begin_con();
    }
    void begin_con(Tnet from = {1, 1}) {
        sdf->clear_del_arr();
        Fpga_sdf::state.end_add_del_arr = false;
        Fpga_sdf::state.is_CP_line = false;
        Fpga_sdf::state.from_net = from;
        Fpga_sdf::state.to_net = Tnet{2, 3};
        Fpga_sdf::state.con = 1;
    }
    void a(const Tdel_rec& r, int32_t sel, int32_t x, int32_t y, int32_t plane, int32_t dir, int32_t inv, TCDF_elem k) {
        sdf->add_del_arr(r, sel, x, y, plane, dir, inv, k);
    }
    // The outputs of one finished connection.
    struct Out {
        std::string sdf, used;
        std::vector<CdfConn> cdf;
        Lib_fpga::Tin_delay d;
    };
    Out finish_all() {
        Out o;
        Verilog::state.outfil.open(dir.path() + "/o.sdf");
        Fpga_sdf::state.used_file.open(dir.path() + "/o.used");
        Save_cdf::Save_CDF_file(*model, dir.path() + "/o");
        o.d = finish(true);
        Save_cdf::Save_CDF_Epilog();
        Verilog::state.outfil.close();
        Fpga_sdf::state.used_file.close();
        o.sdf = read_file(dir.path() + "/o.sdf");
        o.used = read_file(dir.path() + "/o.used");
        CdfFile f;
        std::string err;
        EXPECT_TRUE(read_cdf(dir.path() + "/o.cdf", f, err)) << err;
        if (!f.lists.empty()) o.cdf = f.lists.back();
        return o;
    }
    static std::string cdf_text(const CdfConn& c) {
        return std::to_string(c.elem) + " D" + std::to_string(c.muxcfg) + " p" + std::to_string(c.plane) + " " +
               std::to_string(c.x) + ":" + std::to_string(c.y) + " d" + std::to_string(c.delays.at(1));
    }
};

TEST_F(ConList, EmptyListGivesZeroDelayAndTheCellsOwnSites) {
    const Out o = finish_all();
    EXPECT_EQ(o.d.del, T_delay{});
    EXPECT_EQ(o.d.inv, 0);
    EXPECT_EQ(o.sdf, "          (PORT I (0:0:0)(0:0:0))\n");  // no legend lines
    EXPECT_EQ(o.used, "");
    const std::string dummy = std::to_string(db().del_dummy.val.rise[1]);
    std::vector<std::string> cdf;
    for (const auto& c : o.cdf) cdf.push_back(cdf_text(c));
    EXPECT_EQ(cdf, (std::vector<std::string>{"1 D0 p0 10:10 d" + dummy, "1 D0 p0 14:11 d" + dummy}));
    for (const auto& c : o.cdf) EXPECT_EQ(c.con, 1);
    EXPECT_EQ(Fpga_sdf::state.fast_CP_arr[0][0].val.rise[0], 0);  // nothing cached
}

TEST_F(ConList, SumParityLegendCdfAndUsedLines) {
    Fpga_generic::options._use_extracted_timing = false;
    const auto& im = db().del_inp[0];
    const auto& box = db().del_min_route_SB;
    const auto& drv = db().del_sb_drv;
    a(im, 2, 14, 11, 3, 0, 1, el_IM);
    a(box, 1, 13, 11, 3, 1, 1, el_SBsml);
    a(drv, 1, 9, 12, 3, 1, 1, el_SBdrv);  // at the tile's edge in its direction
    a(drv, 1, 9, 12, 3, 2, 0, el_SBdrv);  // not at the edge in this one
    a(box, 0, 11, 11, 3, 1, 0, el_SBbig);
    const Out o = finish_all();
    EXPECT_EQ(o.d.inv, 1);  // three inverting elements, one of them a driver
    T_delay sum = times(box.val, 2);
    Fpga_generic::add_delays(sum, im.val, false);
    EXPECT_EQ(o.d.del, sum);  // drivers add nothing
    auto col = [](const std::string& s) { return (s + std::string(21, ' ')).substr(0, 26); };
    auto pair = [](const T_delay& v) { return "(" + std::to_string(v.rise[1]) + ")(" + std::to_string(v.fall[1]) + ")"; };
    const std::string legend1 = "//* " + col(box.name.str() + " D0x11y11p3Y1") + col(box.name.str() + " D1x13y11p3Y1") +
                                col(im.name.str() + " D2x14y11p3") + "\n";
    const std::string legend2 = "//* " + col(pair(box.val)) + col(pair(box.val)) + col(pair(im.val)) + "\n";
    EXPECT_EQ(o.sdf, legend1 + legend2 + "          (PORT I " + Fpga_sdf::del_str(sum) + ")\n");
    EXPECT_EQ(o.used,
              "sb_big       11   11  3  1\n"
              "sb_drive      9   12  3  2\n"
              "sb_drivep     9   12  3  1\n"
              "sb_sml       13   11  3  1\n"
              "inmux        14   11  3  0\n");
    std::vector<std::string> cdf;
    for (const auto& c : o.cdf) cdf.push_back(cdf_text(c));
    const auto v = [](const Tdel_rec& r) { return std::to_string(r.val.rise[1]); };
    const std::string dummy = std::to_string(db().del_dummy.val.rise[1]);
    EXPECT_EQ(cdf, (std::vector<std::string>{"1 D0 p3 10:10 d" + dummy, "3 D0 p3 11:11 d" + v(box),
                                             "9 D1 p3 9:12 d" + v(drv), "9 D1 p3 9:12 d" + v(drv),
                                             "2 D1 p3 13:11 d" + v(box), "5 D2 p3 14:11 d" + v(im),
                                             "1 D2 p3 14:11 d" + dummy}));
}

TEST_F(ConList, TilesOfExtractedTiming) {
    const auto& rec = db().del_min_route_SB;
    // (20, 20): tile 3, place (4, 4) of the tile, (4, 2) in a switch-box table
    struct Case {
        TCDF_elem kind;
        int32_t select, plane;
        T_delay want;
    };
    T_delay im3 = db().IM_del_tile_arr[2][4][4][5][3];
    Fpga_generic::add_delays(im3, db().IM_del_tile_arr[1][4][4][5][3], false);
    const std::vector<Case> cases = {
        {el_SBsml, 0, 5, rec.val},
        {el_SBsml, 1, 5, db().SB_del_tile_arr[3][4][2][5][1][1]},
        {el_SBbig_chg, 0, 5, db().SB_del_tile_arr[3][4][2][5][1][0]},
        {el_IM, 3, 5, im3},
        {el_IM, 4, 5, db().IM_del_tile_arr[2][4][4][5][4]},
        {el_OM, 2, 10, db().OM_del_tile_arr[4][4][10][1]},
        {el_CP_lines, 2, 14, rec.val},
    };
    for (const bool extracted : {true, false}) {
        Fpga_generic::options._use_extracted_timing = extracted;
        for (const auto& c : cases) {
            begin_con();
            a(rec, c.select, 20, 20, c.plane, 1, 1, c.kind);
            EXPECT_EQ(el(1).val, extracted ? c.want : rec.val) << int(c.kind) << " " << c.select;
            EXPECT_EQ(elements(), std::vector<std::string>{rec.name.str() + " D" + std::to_string(c.select) +
                                                          " 20:20 p" + std::to_string(c.plane) + " d1 i1 c1 k" +
                                                          std::to_string(c.kind)});
        }
    }
}

TEST_F(ConList, OnlyCarryPassesOfTheSameRecordMerge) {
    const auto& pass = db().KPE_del_tile_arr[ROUTING][14][5];
    a(pass, 0, 10, 11, 14, 0, 0, el_CP_lines);
    a(pass, 0, 10, 12, 14, 0, 0, el_CP_lines);  // not merged without the flag
    Fpga_sdf::state.is_CP_line = true;
    a(pass, 0, 10, 13, 14, 0, 0, el_CP_lines);
    const Tdel_rec copy = pass;  // same contents, another record
    a(copy, 0, 10, 14, 14, 0, 0, el_CP_lines);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(el(2).cnt, 2);
    EXPECT_EQ(el(3).cnt, 1);
    EXPECT_EQ(finish().del, times(pass.val, 4));
}

TEST_F(ConList, ListGrowsBeyondTheChipsSpan) {
    Fpga_generic::options._use_extracted_timing = false;
    const int32_t n = 5 * (model->xsize + model->ysize) + 100;
    Tdel_rec one;
    one.val.rise = {1, 2, 3};
    one.val.fall = {4, 5, 6};
    for (int32_t i = 0; i < n; ++i) a(one, 0, i % 100, 1, 1, 0, 0, el_IO);
    EXPECT_EQ(count(), n);
    EXPECT_EQ(finish().del, times(one.val, n));
}

TEST_F(ConList, LegendColumnsAreCutAndPadded) {
    Fpga_generic::options._use_extracted_timing = false;
    Tdel_rec longname = db().del_dummy;
    longname.name.set("abcdefghijklmnopqrst");
    Tdel_rec noname = db().del_dummy;
    noname.name.set("");
    a(longname, 2, -1, 5, 3, 1, 0, el_SBsml);
    Fpga_sdf::state.is_CP_line = true;
    a(noname, 0, 3, 4, 14, 0, 0, el_CP_lines);
    a(noname, 0, 3, 4, 14, 0, 0, el_CP_lines);
    const Out o = finish_all();
    const std::string first = o.sdf.substr(0, o.sdf.find('\n'));
    // the count column is 24 wide; the long one is cut at 26, its x = -1 written _1
    EXPECT_EQ(first, "//  (2)" + std::string(21, ' ') + "abcdefghijklmnopqrst D2x_1");
}

// The inversion a bridge passes on, over a netlist of bridges.
struct Bridges : WalkTest {};

TEST_F(Bridges, InvertedConnectionIsPassedOnAfterTheStep) {
    // 2: bridge in its second half; output 1 -> 3/1, output 2 -> 4/2 and 5/1;
    // 5: bridge in its first half -> 6/3; 7 and 8: bridges feeding each other
    setup({{1, {kpe(1, 0), 0, 1}},
           {2, {kpe(1, 0, 1, 26), 1, 2}},
           {3, {kpe(1, 0), 1, 1}},
           {4, {kpe(1, 0), 2, 1}},
           {5, {kpe(1, 26), 1, 1}},
           {6, {kpe(1, 0), 3, 1}},
           {7, {kpe(1, 26), 1, 1}},
           {8, {kpe(1, 26), 1, 1}}},
          {{1, 1, 2, 1}, {2, 1, 3, 1}, {2, 2, 4, 2}, {2, 2, 5, 1}, {5, 1, 6, 3}, {7, 1, 8, 1}, {8, 1, 7, 1}}, {});
    for (int32_t l = 2; l <= 8; ++l) rec(l).p_inp_arr.resize(4);
    auto inv = [&](int32_t l, int32_t p) { return rec(l).p_inp_arr[static_cast<size_t>(p)].inv; };
    // one inverting element into 2/1 and into 7/1
    for (const Tnet to : {Tnet{2, 1}, Tnet{7, 1}}) {
        sdf->clear_del_arr();
        Fpga_sdf::state.from_net = Tnet{1, 1};
        sdf->add_del_arr(db().del_inp[0], 0, 5, 5, 1, 0, 1, el_IM);
        Lib_fpga::Tin_delay d;
        sdf->write_del_con(Tnet{1, 1}, to, 1, "I", d, false);
        EXPECT_EQ(d.inv, 1);
    }
    EXPECT_EQ(inv(4, 2), 0);  // nothing before the step's connections are all stored
    sdf->apply_bridge_inversions();
    EXPECT_EQ(inv(3, 1), 0);  // output 1 is not the bridge's
    EXPECT_EQ(inv(4, 2), 1);
    EXPECT_EQ(inv(5, 1), 1);
    EXPECT_EQ(inv(6, 3), 1);  // passed on by the second bridge
    EXPECT_EQ(inv(8, 1), 1);  // the ring ends after one round
    EXPECT_EQ(inv(7, 1), 1);
    sdf->apply_bridge_inversions();  // nothing pending any more
    EXPECT_EQ(inv(4, 2), 1);
}

// The route-tail cache: which lists are stored, and what a hit leaves.
struct RouteCache : ConList {
    void fan_out(int32_t n) { rec(1).p_netline_arr[1][0].refline = n; }
    int32_t stored() { return Fpga_sdf::state.fast_CP_arr[0][0].val.rise[0]; }
    // A list of n elements whose key element (2 after a carry segment, 3
    // otherwise) stands at (x, 20).
    void list(int32_t n, bool carry, int32_t x, int32_t con = 1) {
        begin_con();
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t key = carry ? 2 : 3;
            if (carry && i == 1) a(db().del_CP_carry_path, 0, x, 21, 14, 0, 0, el_CP_lines);
            else if (i == key && carry) a(db().KPE_del_tile_arr[ROUTING][14][5], 0, x, 20, 14, 0, 0, el_CP_lines);
            else if (i == key) a(db().del_min_route_SB, 2, x, 20, 3, 1, 1, el_SBsml);
            else a(db().del_inp[0], 0, 100 + i, 50, 3, 0, 1, el_IM);
        }
        Lib_fpga::Tin_delay d;
        sdf->write_del_con(Tnet{1, 1}, Tnet{2, 3}, con, "I", d, false);
    }
};

TEST_F(RouteCache, WhichListsAreStored) {
    fan_out(100);
    list(11, false, 20);
    EXPECT_EQ(stored(), 0);
    EXPECT_FALSE(rec(1).fast_route_entry);
    fan_out(101);
    list(10, false, 20);
    EXPECT_EQ(stored(), 0);
    list(11, false, 20);
    EXPECT_EQ(stored(), 1);
    EXPECT_TRUE(rec(1).fast_route_entry);
    EXPECT_EQ(Fpga_sdf::state.fast_CP_pos[21][21][2], 1);
    list(11, false, 20);  // the cell is taken
    EXPECT_EQ(stored(), 1);
    list(1, true, 30);  // a carry list of one element has no key
    EXPECT_EQ(stored(), 1);
}

TEST_F(RouteCache, CarryListsUntilATenthOfTheFanOutThenEveryTenth) {
    fan_out(1000);
    for (int32_t k = 0; k < 100; ++k) list(3, true, k + 1);
    EXPECT_EQ(stored(), 100);
    list(3, true, 120, 8);
    EXPECT_EQ(stored(), 100);
    list(3, true, 121, 9);
    EXPECT_EQ(stored(), 101);
    EXPECT_EQ(Fpga_sdf::state.fast_CP_pos[122][21][0], 101);
}

TEST_F(RouteCache, HitOfASwitchBoxCopiesTheTail) {
    fan_out(101);
    // stored: a carry segment, then eight elements with two boxes at (20, 20)
    begin_con();
    a(db().del_CP_carry_path, 0, 20, 21, 14, 0, 0, el_CP_lines);
    a(db().del_min_route_SB, 2, 20, 20, 3, 1, 1, el_SBsml);
    a(db().del_min_route_SB, 1, 20, 20, 3, 2, 1, el_SBsml);
    for (int32_t i = 4; i <= 8; ++i) a(db().del_inp[0], 0, 100 + i, 50, 3, 0, 1, el_IM);
    Lib_fpga::Tin_delay d;
    sdf->write_del_con(Tnet{1, 1}, Tnet{2, 3}, 1, "I", d, false);
    ASSERT_EQ(stored(), 1);
    const auto stored_list = elements();
    // a walk three elements deep meets the third element of the stored list
    begin_con();
    for (int32_t i = 1; i <= 3; ++i) a(db().del_inp[1], 0, 60 + i, 50, 3, 0, 1, el_IM);
    a(db().del_min_route_SB, 1, 20, 20, 3, 2, 1, el_SBsml);
    EXPECT_TRUE(Fpga_sdf::state.end_add_del_arr);
    ASSERT_EQ(count(), 9);
    const auto now = elements();
    EXPECT_EQ(now[3], stored_list[2]);
    for (size_t i = 4; i <= 8; ++i) EXPECT_EQ(now[i], stored_list[i - 1]);
}

TEST_F(RouteCache, HitOfACarryPassAddsTheCounts) {
    fan_out(101);
    const auto& pass = db().KPE_del_tile_arr[ROUTING][14][5];
    begin_con();
    a(db().del_CP_carry_path, 0, 30, 31, 14, 0, 0, el_CP_lines);
    Fpga_sdf::state.is_CP_line = true;
    for (int32_t k = 0; k < 3; ++k) a(pass, 0, 30, 30, 14, 0, 0, el_CP_lines);
    Fpga_sdf::state.is_CP_line = false;
    a(db().del_inp[0], 0, 40, 40, 3, 0, 1, el_IM);
    a(db().del_inp[1], 0, 41, 40, 3, 0, 1, el_IM);
    Lib_fpga::Tin_delay d;
    sdf->write_del_con(Tnet{1, 1}, Tnet{2, 3}, 1, "I", d, false);
    ASSERT_EQ(stored(), 1);
    // one element in the list: no lookup
    begin_con();
    a(pass, 0, 30, 30, 14, 0, 0, el_CP_lines);
    EXPECT_FALSE(Fpga_sdf::state.end_add_del_arr);
    // two: the pass merges with the stored one and the tail follows
    begin_con();
    a(db().del_CP_carry_path, 0, 30, 31, 14, 0, 0, el_CP_lines);
    a(pass, 0, 30, 30, 14, 0, 0, el_CP_lines);
    a(pass, 0, 30, 30, 14, 0, 0, el_CP_lines);
    EXPECT_TRUE(Fpga_sdf::state.end_add_del_arr);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(el(2).cnt, 4);
    EXPECT_EQ(el(4).x, 41);
}

}  // namespace
