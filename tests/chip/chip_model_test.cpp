/*
 * Tests how the chip model gets its size and first contents, from the device number, an estimate
 * or a constraints file, and how it refuses bad values. Options have to be set before create(),
 * because the constructor settles the size and the cross references from them; later changes need
 * a call of Get_size or calc_die_size. Further tests cover the die limits, the net length, the
 * program run from the command line and the shared random numbers, whose draws repeat only after a
 * reset.
 */
#include "chip/fpga_generic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "chip_fixture.h"
#include "common/console.h"
#include "support/run_tarnu.h"

namespace {

using Fpga_generic::options;
using TestSupport::ChipTest;
using TestSupport::Conn;
using TestSupport::kpe;
using TestSupport::stop_code;
using TestSupport::T_gen;

TEST_F(ChipTest, CreationSizesTheModelFromTheDevice) {
    struct Case {
        int32_t device, x, y, sites;
    };
    // The site count is 20480 for each die of 160 by 128 and leaves out the gaps. Device 2 has 128
    // + 4 + 128 = 260 rows but 40960 sites, not 160 * 260 = 41600.
    for (const Case& c : {Case{0, 160, 128, 20480}, Case{1, 160, 128, 20480}, Case{2, 160, 260, 40960},
                          Case{4, 324, 260, 81920}}) {
        store = TestSupport::build_net({{1, {T_gen, 0, 1}}, {2, {T_gen, 1, 1}}, {3, {0, 1, 1}}},
                                       {{1, 1, 2, 1}, {2, 1, 3, 1}}, 3);
        options._device_A = c.device;
        auto& m = create();
        EXPECT_EQ(m.xsize, c.x) << c.device;
        EXPECT_EQ(m.ysize, c.y) << c.device;
        EXPECT_EQ(m.KPEsize, c.sites) << c.device;
    }
    auto& m = *model;
    // Four models were created in turn; the global handle has to yield the newest.
    EXPECT_EQ(Lib_fpga::state.nl_global.get(), &m);
    EXPECT_EQ(m.nl.get(), &m);
    // Twice the last line number plus 1001 gives 1007 records, far more than the netlist uses. The
    // loop takes both ends, 0 and 1006, and two records between.
    ASSERT_EQ(m.KPE_array.size(), 2u * 3 + 1001);
    for (int32_t e : {0, 1, 3, 1006}) {
        const auto& r = rec(e);
        EXPECT_EQ(r.special_comp, -1);
        EXPECT_EQ(r.place_type, -1);
        EXPECT_EQ(r.glb_clk_no, -1);
        EXPECT_EQ(r.glb_RAM_no, -1);
        EXPECT_EQ(r.dupl_of_net, -1);
        EXPECT_EQ(r.area, 1);
        EXPECT_EQ(r.pre_pos.x, 1.0);
        EXPECT_EQ(r.pre_pos.y, 1.0);
        EXPECT_EQ(r.p_netline_arr.size(), 1u);
        EXPECT_EQ(r.p_netline_arr[0].size(), 1u);
        EXPECT_EQ(r.p_I_out[0][0], 0);
        EXPECT_FALSE(r.p_out_crossref);
    }
    // A fresh list already holds entry 0, which is kept for the header, so a size of 1 means
    // empty.
    EXPECT_EQ(m.adder_chains.size(), 1u);
    EXPECT_EQ(m.adder_chains[0], (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(m.fix_list, (Fpga_utils::Tarr{0}));
    EXPECT_EQ(m.mults.size(), 1u);
    EXPECT_EQ(m.bufgs.size(), 1u);
    EXPECT_EQ(m.edge_arr.size(), 1u);
    EXPECT_EQ(Fpga_generic::state.newstartindex, 4);
}

TEST_F(ChipTest, EstimateCountsOnlyWithoutTheDeviceSize) {
    options._use_ZEDE_size = false;
    store = TestSupport::build_net({{1, {T_gen, 0, 1}}, {2, {0, 1, 1}}}, {{1, 1, 2, 1}}, 2);
    auto& m = create();
    EXPECT_EQ(m.xsize, 12);  // the estimate for 100 sites
    EXPECT_EQ(m.ysize, 10);
    // Only width and height come from the estimate; the site count stays that of the device.
    EXPECT_EQ(m.KPEsize, 20480);

    int32_t x = 0, y = 0;
    EXPECT_EQ(m.calc_die_size(100, x, y), 12);
    EXPECT_EQ(y, 10);
    // a longest adder chain of 30 raises the height to 34, of 31 to 36 (even)
    m.adder_chains[0] = {1, 30};
    // The width shrinks as the height grows: 4 * 34 = 136 still covers the 100 sites, as 12 * 10 =
    // 120 did.
    EXPECT_EQ(m.calc_die_size(100, x, y), 4);
    EXPECT_EQ(y, 34);
    m.adder_chains[0] = {1, 31};
    m.calc_die_size(100, x, y);
    // 31 + 4 = 35 is odd and goes up to 36.
    EXPECT_EQ(y, 36);
}

TEST_F(ChipTest, ConstraintsSizeAndItsStops) {
    auto& m = create();
    // Both flags must be set for the file's size to be used; clearing one at the end of this test
    // brings back the device size.
    m.kvf_record.kvf_file_exists = m.kvf_record.kvf_file_ok = true;
    m.kvf_record.kvf_xsize = 80;
    m.kvf_record.kvf_ysize = 60;
    m.Get_size(m.xsize, m.ysize);
    EXPECT_EQ(m.xsize, 80);
    EXPECT_EQ(m.ysize, 60);
    EXPECT_EQ(m.KPEsize, 20480);

    Console::Capture cap;
    m.kvf_record.kvf_xsize = 81;
    EXPECT_EQ(stop_code([&] { m.Get_size(m.xsize, m.ysize); }), 1);
    EXPECT_EQ(cap.text(), "FATAL ERROR: X Size 81 is not a multiple of 2\nprogram finished with exit code: 1\n");

    cap.clear();
    // The width is valid again, so only the odd height can cause the stop.
    m.kvf_record.kvf_xsize = 80;
    m.kvf_record.kvf_ysize = 65;
    EXPECT_EQ(stop_code([&] { m.Get_size(m.xsize, m.ysize); }), 1);
    EXPECT_EQ(cap.text(), "FATAL ERROR: Y Size 65 is not a multiple of 2\nprogram finished with exit code: 1\n");

    cap.clear();
    m.kvf_record.kvf_ysize = 64;
    // A chain of 60 asks for 6 more rows here, so 64 is refused and 66 passes, while the estimate
    // adds 4.
    m.adder_chains[0] = {1, 60};
    EXPECT_EQ(stop_code([&] { m.Get_size(m.xsize, m.ysize); }), 1);
    EXPECT_EQ(cap.text(),
              "\nFATAL ERROR: Y-size too small, because of carry chains must be at least 66\n"
              "program finished with exit code: 1\n");
    m.kvf_record.kvf_ysize = 66;
    EXPECT_NO_THROW(m.Get_size(m.xsize, m.ysize));
    // a file that was not read gives no size
    m.kvf_record.kvf_file_ok = false;
    m.Get_size(m.xsize, m.ysize);
    EXPECT_EQ(m.xsize, 160);
}

TEST_F(ChipTest, DevicesWithoutChipSizeStop) {
    struct Case {
        int32_t device;
        const char* text;
    };
    // There are two messages: 7, 31 and -1 are not supported at all, while 9 and 30 lack a chip
    // size.
    for (const Case& c : {Case{7, "Device Type RUZI1Z7 not supported!"}, Case{31, "Device Type RUZI1Z31 not supported!"},
                          Case{-1, "Device Type RUZI1Z-1 not supported!"},
                          Case{9, "Device Type RUZI1Z9 has no chip size!"},
                          Case{30, "Device Type RUZI1Z30 has no chip size!"}}) {
        Console::Capture cap;
        EXPECT_EQ(stop_code([&] { Fpga_generic::check_device(c.device); }), 1) << c.device;
        EXPECT_EQ(cap.text(), std::string("\nFATAL ERROR: ") + c.text + "\nprogram finished with exit code: 1\n");
    }
    // a device that enters by another way is caught when the size is settled
    Console::Capture cap;
    // Setting the option directly skips check_device, so the constructor has to stop the run.
    options._device_A = 16;
    EXPECT_EQ(stop_code([&] { create(); }), 1);
}

TEST_F(ChipTest, DieChecksAndPositionGrids) {
    options._device_A = 2;
    auto& m = create();
    EXPECT_TRUE(m.check_on_die_core(5, 130));  // no grid yet: no site marked missing
    m.Init_pos_arr(m.KPEpos);
    // The grid reaches 9 past the die in x and y, from 160 and 260 to 169 and 269; index 170 is
    // out of range.
    EXPECT_EQ(m.KPEpos.hi_x(), 169);
    EXPECT_EQ(m.KPEpos.hi_y(), 269);
    EXPECT_EQ(m.KPEpos(169, 269), (Fpga_generic::T2lint{0, 0}));
    EXPECT_THROW(m.KPEpos(170, 0), Exceptions::RangeError);
    m.KPEpos[5][130][0] = Fpga_generic::no_site;  // a die-to-die gap

    struct Case {
        int32_t x, y;
        bool die, core, mux;
    };
    // The core takes 1 to 160 and 1 to 260, and the die one more site on each side. The mux check
    // still accepts -1 and 162 but not -2. Site (5, 130) is within all bounds and fails the core
    // check only because of its no_site mark.
    for (const Case& c : {Case{1, 1, true, true, true}, Case{0, 5, true, false, true}, Case{161, 261, true, false, true},
                          Case{162, 5, false, false, true}, Case{-1, -1, false, false, true},
                          Case{-2, 0, false, false, false}, Case{5, 130, true, false, true},
                          Case{160, 260, true, true, true}}) {
        EXPECT_EQ(m.check_on_die(c.x, c.y), c.die) << c.x << "," << c.y;
        EXPECT_EQ(m.check_on_die_core(c.x, c.y), c.core) << c.x << "," << c.y;
        EXPECT_EQ(m.check_on_die_mux(c.x, c.y), c.mux) << c.x << "," << c.y;
    }
}

TEST_F(ChipTest, NetLengthOverLogicElementInputs) {
    // 1 and 2 drive 3 (inputs 1 and 9), 3 drives 4; 4 also sees the port 6;
    // 5 is a RAM driven by 1
    store = TestSupport::build_net({{1, {T_gen, 0, 1}},
                                    {2, {T_gen, 0, 1}},
                                    {3, {T_gen, 9, 1}},
                                    {4, {T_gen, 2, 1}},
                                    {5, {T_gen, 1, 1}},
                                    {6, {0, 0, 1}}},
                                   {{1, 1, 3, 1}, {2, 1, 3, 9}, {3, 1, 4, 1}, {6, 1, 4, 2}, {1, 1, 5, 1}}, 6);
    auto& m = create();
    // Entry 0 is a filler, so that index and line number agree.
    const Lib_fpga::Tpos place[] = {{}, {1, 1}, {9, 9}, {4, 5}, {4, 1}, {50, 50}};
    for (int32_t e = 1; e <= 5; ++e) {
        rec(e).special_comp = e == 5 ? 1 : 0;
        rec(e).place_pos = place[e];
        rec(e).pre_pos = {place[e].x / 2.0, place[e].y / 2.0};
    }
    double total = -1;
    m.Calc_netlength(total, true, false);
    EXPECT_EQ(total, 7 + 4);  // 1->3 and 3->4; input 9, the port and the RAM do not count
    m.Calc_netlength(total, false, false);
    EXPECT_DOUBLE_EQ(total, 5 + 4);
    m.Calc_netlength(total, true, true);
    EXPECT_DOUBLE_EQ(total, 5.5);
}

TEST_F(ChipTest, CrossReferenceListsAtCreation) {
    options._crossref = true;
    store = TestSupport::build_net({{1, {T_gen, 0, 2}}, {2, {T_gen, 1, 1}}, {3, {0, 1, 1}}},
                                   {{1, 2, 2, 1}, {2, 1, 3, 1}}, 3);
    create();
    ASSERT_TRUE(rec(1).p_out_crossref);
    const auto& list = *rec(1).p_out_crossref;
    // Ten entries follow the header, though the line has two outputs. Component type 25 is T_gen,
    // 25 << 16, without its low 16 bits.
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[0].net[0], 10);
    EXPECT_EQ(list[1].net[0], 0);  // output 1 drives nothing
    EXPECT_EQ(list[2].net, (Lib_fpga::Tnet{1, 2}));
    EXPECT_EQ(list[2].comp_type, 25);
    EXPECT_TRUE(rec(1006).p_out_crossref);  // every record gets one
    EXPECT_FALSE(rec(0).p_out_crossref);
}

// ---- the program as a user runs it ----

TEST(ChipCli, DeviceNumberIsCheckedWhereItEnters) {
    namespace fs = std::filesystem;
    const std::string dir = TestSupport::make_temp_dir("chip");
    TestSupport::write_run_fixture(dir, "d");
    fs::create_directory(dir + "/out");
    // One number for each of the two messages; the prefix searched for ends at the number, so it
    // fits both.
    for (const char* device : {"7", "9"}) {
        auto r = TestSupport::run_tarnu({"-i", "d", "-o", "out/d", "-A", device}, dir);
        EXPECT_EQ(r.exit_code, 1) << device;
        EXPECT_NE(r.output.find(std::string("\nFATAL ERROR: Device Type RUZI1Z") + device), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("Read d.net"), std::string::npos);  // stopped before the load
    }
    auto r = TestSupport::run_tarnu({"-i", "d", "-o", "out/d", "-A", "4"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("End of Place & Route"), std::string::npos);
    fs::remove_all(dir);
}

TEST(SharedRandom, DrawsRepeatFromTheStartStateAndStayInRange) {
    // A draw of a one-value range still advances the state, so its neighbours shift.
    const uint32_t ns[] = {1000, 1000, 1000, 2, 7, 1073741823};
    const uint32_t expect[] = {0, 31, 861, 0, 1, 721183439};
    // The second run must repeat the first after a reset. No fixture is used here, so the test
    // resets the state itself.
    for (int run = 0; run < 2; ++run) {
        Fpga_generic::reset();
        for (size_t i = 0; i < std::size(ns); ++i) EXPECT_EQ(Fpga_generic::Random(ns[i]), expect[i]) << i;
    }
    Fpga_generic::reset();
    Fpga_generic::Random(1);
    // 31 is the second value of the series above, so the draw of a one-value range used up the
    // first step.
    EXPECT_EQ(Fpga_generic::Random(1000), 31u);
}

}  // namespace
