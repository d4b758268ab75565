// Loading the delay data base: the record layout, the zlib file, and the
// stops of a run whose delay file is missing or unusable.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "delay_gen.h"
#include "netlist/caeconst.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_file.h"

namespace {

using Lib_fpga::Tdel_all_rec;

// The loader fills the record byte for byte from the inflated file, so a field that moves by even
// one byte would take its values from a neighbouring table. The expected positions are therefore
// written out as literals instead of being computed from the types.
TEST(DelayRecord, FieldOffsetsAreTheFileLayout) {
#define AT(f, o) std::pair<size_t, size_t>{offsetof(Tdel_all_rec, f), o}
    // Each distance between two rows is the size of the earlier field. SB_del_tile_arr has
    // 4*8*4*12*5*8 = 61440 elements of six 4-byte delays, 24 bytes each, which gives 1474560, the
    // start of IM_del_tile_arr. The 12288 elements there add 294912 and lead to 1769472.
    const std::pair<size_t, size_t> rows[] = {
        AT(SB_del_tile_arr, 0), AT(IM_del_tile_arr, 1474560), AT(OM_del_tile_arr, 1769472),
        AT(KPE_del_tile_arr, 1794048), AT(SB_del_rim_arr, 1946048), AT(Edge_del_arr, 9549248),
        AT(IO_SEL_del_arr, 12590528), AT(CLKIN_del_arr, 12591584), AT(GLBOUT_del_arr, 12592256),
        AT(PLL_del_arr, 12597632), AT(FPGA_ram_del_1, 12598640), AT(FPGA_ram_del_2, 12668596),
        AT(FPGA_ram_del_3, 12738552), AT(IO_SEL_io_coef, 12808508), AT(skew_report_del, 12809372),
        AT(fix_skew_del, 12809376), AT(del_rec_0, 12809380), AT(del_min_route_SB, 12809460),
        AT(del_violation_common, 12809540), AT(del_dummy, 12809588), AT(del_Hold_D_L, 12809668),
        AT(del_Hold_RAM, 12809716), AT(del_Setup_D_L, 12809764), AT(del_Setup_RAM, 12809812),
        AT(del_Hold_SN_RN, 12809860), AT(del_Setup_SN_RN, 12809908), AT(del_Hold_RN_SN, 12809956),
        AT(del_Setup_RN_SN, 12810004), AT(del_bot_couty2, 12810052), AT(del_bot_glb_couty2, 12810132),
        AT(del_bot_SB_couty2, 12810212), AT(del_bot_pouty2, 12810292), AT(del_bot_glb_pouty2, 12810372),
        AT(del_bot_SB_pouty2, 12810452), AT(del_left_couty2, 12810532), AT(del_left_glb_couty2, 12810612),
        AT(del_left_SB_couty2, 12810692), AT(del_left_pouty2, 12810772), AT(del_left_glb_pouty2, 12810852),
        AT(del_left_SB_pouty2, 12810932), AT(del_inp, 12811012), AT(del_KPE_out_mux, 12811652),
        AT(del_KPE_CP_Q, 12811972), AT(del_KPE_S_Q, 12812052), AT(del_KPE_R_Q, 12812132), AT(del_KPE_D_Q, 12812212),
        AT(del_RAM_CLK_DO, 12812292), AT(del_GLBOUT_sb_big, 12812372), AT(del_sb_drv, 12812452),
        AT(del_CP_carry_path, 12812532), AT(del_CP_prop_path, 12812612), AT(del_special_RAM_I, 12812692),
        AT(del_RAMO_xOBF, 12812772), AT(del_GLBOUT_IO_SEL, 12812852), AT(del_IO_SEL_Q_out, 12812932),
        AT(del_IO_SEL_Q_in, 12813012), AT(in_delayline_per_stage, 12813092), AT(out_delayline_per_stage, 12813172),
        AT(del_IBF, 12813252), AT(del_OBF, 12813332), AT(del_r_OBF, 12813412), AT(del_TOBF_ctrl, 12813492),
        AT(del_LVDS_IBF, 12813572), AT(del_LVDS_OBF, 12813652), AT(del_LVDS_r_OBF, 12813732),
        AT(del_LVDS_TOBF_ctrl, 12813812), AT(del_CP_clkin, 12813892), AT(del_CP_enin, 12813972),
        AT(del_preplace, 12814052), AT(del_KPE_timing_mod, 12814132)};
#undef AT
    // A failure names only the row, counted from 0 in the order above: row 3 is KPE_del_tile_arr.
    for (size_t k = 0; k < std::size(rows); ++k) EXPECT_EQ(rows[k].first, rows[k].second) << "row " << k;
    // The last field starts at 12814132 and holds 42 records of 80 bytes, 3360 in all, which ends
    // the record at 12817492. This is also the least number of inflated bytes the loader accepts.
    EXPECT_EQ(sizeof(Tdel_all_rec), 12817492u);
    EXPECT_EQ(offsetof(Lib_fpga::Tdel_rec, name), 28u);
    EXPECT_EQ(offsetof(Lib_fpga::Tdel_rec, x), 52u);
    EXPECT_EQ(offsetof(Lib_fpga::Tdel_rec, con_type), 76u);
    EXPECT_EQ(offsetof(Lib_fpga::Tdel_rec_tri, x), 40u);
    // This offset is no multiple of 4, so the RAM lists cannot hold members with 4-byte alignment
    // here. A change of packing or member type would shift everything behind it.
    EXPECT_EQ(offsetof(Lib_fpga::TRAM_del_rec, setuphold), 18006u);
    EXPECT_EQ(offsetof(Lib_fpga::TRAM_del_rec, width), 66012u);
    // The entries run from 0 to 100 and take 36 bytes each: 66320 + 101*36 = 69956, the distance
    // between FPGA_ram_del_1 and FPGA_ram_del_2 in the table above.
    EXPECT_EQ(offsetof(Lib_fpga::TRAM_del_rec, del_entry), 66320u);
    EXPECT_EQ(offsetof(Lib_fpga::Tdel_entry, time2), 24u);
}

// Builds the inflated content of a delay file in which table elements carry numbers telling where
// they belong, so that a misplaced read shows up as a wrong number. The other tests derive their
// damaged files from this image.
std::vector<unsigned char> tagged_image() {
    // The record takes over 12 MB, too much for a usual stack, so it is created on the heap here
    // and throughout the tests.
    auto rec = std::make_unique<Tdel_all_rec>();
    Delay_gen::fill_tagged(*rec);
    auto img = Delay_gen::image(*rec);
    img.back() = 0x5A;  // the last byte of the record is padding: mark it
    return img;
}

// Stores the first n bytes as they are, without compression; n must not exceed the size of b. The
// stream is a temporary, so the file is flushed and closed before the function returns and can be
// read at once.
void write_raw(const std::string& path, const std::vector<unsigned char>& b, size_t n) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(n));
}

// Gives each test a temporary directory of its own, so file names may repeat between tests.
struct DelayLoad : ::testing::Test {
    TestSupport::TempDir dir{"delay_load"};
    std::string file(const char* name) { return dir.path() + "/" + name; }
};

// Checks the round trip twice: first as raw bytes, then through the array indexes the program
// uses. The second part catches index bounds that are wrong although the bytes are in place.
TEST_F(DelayLoad, TaggedFileReadsBackByteForByte) {
    const auto img = tagged_image();
    ASSERT_TRUE(Delay_gen::write_zlib(file("tagged.dly"), img));
    auto rec = std::make_unique<Tdel_all_rec>();
    ASSERT_TRUE(Fpga_sdf::read_delay_file(file("tagged.dly"), *rec));
    EXPECT_EQ(std::memcmp(rec.get(), img.data(), img.size()), 0);
    // The marked padding byte arrives only if the loader copies the full size of the record and
    // does not stop after the last real field.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(rec.get())[img.size() - 1], 0x5A);
    // first and last element of each table carry their table and index
    auto tag = [](int32_t table, int32_t index, int j) { return table * 1000000 + index * 10 + j; };
    using namespace Delay_gen;
    const Tdel_all_rec& r = *rec;
    EXPECT_EQ(r.SB_del_tile_arr[1][1][1][1][0][0].rise[0], tag(t_SB, 0, 0));
    // The elements are numbered in memory order, the last index running fastest, so the highest
    // indexes give 61440 - 1 = 61439. The final digit is 0 to 2 for rise and 3 to 5 for fall, so
    // fall[2] ends in 5 and the value is t_SB * 1000000 + 614395.
    EXPECT_EQ(r.SB_del_tile_arr[4][8][4][12][4][7].fall[2], tag(t_SB, 61439, 5));
    EXPECT_EQ(r.IM_del_tile_arr[1][1][1][1][0].rise[0], tag(t_IM, 0, 0));
    EXPECT_EQ(r.IM_del_tile_arr[2][8][8][12][7].fall[2], tag(t_IM, 12287, 5));
    EXPECT_EQ(r.OM_del_tile_arr[1][1][9][0].rise[0], tag(t_OM, 0, 0));
    EXPECT_EQ(r.OM_del_tile_arr[8][8][12][3].fall[2], tag(t_OM, 1023, 5));
    EXPECT_EQ(r.KPE_del_tile_arr[Lib_fpga::ARBLUT][1][1].name.str(), "KPE:0");
    EXPECT_EQ(r.KPE_del_tile_arr[Lib_fpga::RES][19][10].val.fall[2], tag(t_KPE, 1899, 5));
    // The first index of the rim and edge tables runs from -2 to 162, which is 165 columns. For
    // the rim that makes 165*4*12*5*8 = 316800 elements, the last one numbered 316799.
    EXPECT_EQ(r.SB_del_rim_arr[-2][1][1][0][0].rise[0], tag(t_RIM, 0, 0));
    EXPECT_EQ(r.SB_del_rim_arr[162][4][12][4][7].fall[2], tag(t_RIM, 316799, 5));
    EXPECT_EQ(r.Edge_del_arr[-2][1][1][1].rise[0], tag(t_EDGE, 0, 0));
    EXPECT_EQ(r.Edge_del_arr[162][4][24][8].fall[2], tag(t_EDGE, 126719, 5));
    EXPECT_EQ(r.IO_SEL_del_arr[1][1].rise[0], tag(t_IOSEL, 0, 0));
    EXPECT_EQ(r.IO_SEL_del_arr[11][4].fall[2], tag(t_IOSEL, 43, 5));
    EXPECT_EQ(r.CLKIN_del_arr[1][1].rise[0], tag(t_CLKIN, 0, 0));
    EXPECT_EQ(r.CLKIN_del_arr[7][4].fall[2], tag(t_CLKIN, 27, 5));
    EXPECT_EQ(r.GLBOUT_del_arr[1][1].rise[0], tag(t_GLBOUT, 0, 0));
    EXPECT_EQ(r.GLBOUT_del_arr[28][8].fall[2], tag(t_GLBOUT, 223, 5));
    EXPECT_EQ(r.PLL_del_arr[1][1].rise[0], tag(t_PLL, 0, 0));
    EXPECT_EQ(r.PLL_del_arr[7][6].fall[2], tag(t_PLL, 41, 5));
    EXPECT_EQ(r.FPGA_ram_del_3.del_entry[100].time2[2], tag(t_RAM3, 100, 5));
    EXPECT_GT(r.FPGA_ram_del_1.iopath[0].pins.i, 0);
    EXPECT_EQ(r.IO_SEL_io_coef.back(), 216u);
    EXPECT_EQ(r.skew_report_del, 991);
    EXPECT_EQ(r.del_preplace.name.str().rfind("ONE:", 0), 0u);
    EXPECT_EQ(r.del_KPE_timing_mod[42].name.str(), "MOD:41");
    EXPECT_EQ(r.del_KPE_timing_mod[42].val.fall[2], tag(t_MOD, 41, 5));
    // This record has no name in the tagged image, so an empty name has to survive the round trip
    // too.
    EXPECT_TRUE(r.del_rec_0.name.empty());
}

// Bytes beyond the record are ignored: the 5000 added ones neither cause a refusal nor reach the
// record.
TEST_F(DelayLoad, LongerInflatedDataAccepted) {
    auto img = tagged_image();
    // The length is taken before the resize, because the comparison below must cover the record
    // alone and not the appended bytes.
    const size_t n = img.size();
    img.resize(n + 5000, 0xEE);
    ASSERT_TRUE(Delay_gen::write_zlib(file("long.dly"), img));
    auto rec = std::make_unique<Tdel_all_rec>();
    ASSERT_TRUE(Fpga_sdf::read_delay_file(file("long.dly"), *rec));
    EXPECT_EQ(std::memcmp(rec.get(), img.data(), n), 0);
}

// Damages the file at each stage of loading: opening it, starting to inflate, inflating to the
// end, reaching the full length, and checking the RAM lists. Each case must end in a Stop with
// code 5 and its own cause in the message.
TEST_F(DelayLoad, UnusableFilesStopTheRunWithTheFileName) {
    const auto img = tagged_image();
    ASSERT_TRUE(Delay_gen::write_zlib(file("good.dly"), img));
    const auto good_size = std::filesystem::file_size(file("good.dly"));
    write_raw(file("raw.dly"), img, img.size());
    {
        // Half of the compressed bytes are kept from the start, so the zlib header is intact and
        // inflating fails only when the input runs out.
        std::ifstream in(file("good.dly"), std::ios::binary);
        std::vector<unsigned char> z((std::istreambuf_iterator<char>(in)), {});
        write_raw(file("cut.dly"), z, good_size / 2);
    }
    // This is a complete zlib stream that inflates to 12817491 bytes, one short of the record, so
    // only the length check can refuse it.
    ASSERT_TRUE(Delay_gen::write_zlib(file("short.dly"), std::vector<unsigned char>(img.begin(), img.end() - 1)));
    // Writes a file of the right length whose only fault is the given edit. The record is filled
    // anew on each call, so edits do not add up from one file to the next.
    auto with = [&](const char* name, auto edit) {
        auto rec = std::make_unique<Tdel_all_rec>();
        Delay_gen::fill_tagged(*rec);
        edit(*rec);
        EXPECT_TRUE(Delay_gen::write_zlib(file(name), Delay_gen::image(*rec)));
    };
    with("ram_count.dly", [](Tdel_all_rec& r) { r.FPGA_ram_del_2.iopath[0].pins.i = 3001; });
    with("ram_width.dly", [](Tdel_all_rec& r) { r.FPGA_ram_del_1.width[0].pins.i = -1; });
    // The entries end at 100, so 101 is the first number past them. The two files above cover a
    // count that is too high and one that is negative.
    with("ram_entry.dly", [](Tdel_all_rec& r) { r.FPGA_ram_del_3.setuphold[1].entry_no = 101; });
    const std::string record = " of the 12817492 bytes of delay data";
    const std::string ram = "a block RAM delay list holds a count or entry number out of its bounds";
    const std::pair<const char*, std::string> cases[] = {
        {"absent.dly", "No such file or directory"},
        {"raw.dly", "it is no valid zlib stream (byte 2 of the file cannot be inflated)"},
        {"cut.dly", "the file ends after " + std::to_string(good_size / 2) +
                        " bytes, in the middle of its compressed data, with "},
        {"short.dly", "its compressed data ends after " + std::to_string(img.size() - 1) + record},
        {"ram_count.dly", ram},
        {"ram_width.dly", ram},
        {"ram_entry.dly", ram},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        // A new record for each case keeps the data of one failed load out of the next.
        auto rec = std::make_unique<Tdel_all_rec>();
        Console::Capture cap;
        try {
            Fpga_sdf::from_delay_file_lzstream(file(name), *rec);
            // Reached only if the load returns without a Stop; the message comparison below then
            // fails as well.
            ADD_FAILURE() << "loaded";
        } catch (const Caeconst::Stop& s) {
            EXPECT_EQ(s.code, 5);
        }
        // the file and the cause, on one line; a cut file also tells how much it held
        const std::string head = "FATAL ERROR: Could not open delay file " + file(name) + ": " + why;
        const std::string end = "\nprogram finished with exit code: 5\n";
        const std::string text = cap.text();
        // How many bytes can be inflated from half a stream depends on how it was compressed, so
        // this number is not compared. The text before it and after it is.
        if (std::string(name) == "cut.dly") {
            EXPECT_EQ(text.rfind(head, 0), 0u) << text;
            EXPECT_TRUE(text.ends_with(record + " read" + end)) << text;
            // The end text begins with a newline. If the first newline of the whole output is that
            // one, the message itself stayed on one line.
            EXPECT_EQ(text.find('\n'), text.size() - end.size()) << text;
        } else {
            EXPECT_EQ(text, head + end);
        }
    }
}

// Every table the program reads is checked, not only the RAM lists; the
// tables it never reads may hold anything.
TEST(DelayValues, EveryReadTableIsChecked) {
    // One change to a good record and the table the fault text must name.
    struct Case {
        const char* table;  // "" when the value is taken
        std::function<void(Tdel_all_rec&)> edit;
    };
    // The limit is 100000000 in both directions and is itself allowed: -100000001 and 100000001
    // are refused, while the last case sets exactly 100000000 and passes. Several edits hit the
    // last element of a table, so a check that ends one element early is noticed.
    const std::vector<Case> cases = {
        {"", [](Tdel_all_rec&) {}},
        {"SB_del_tile_arr", [](Tdel_all_rec& r) { r.SB_del_tile_arr[4][8][4][12][4][7].fall[2] = 100000001; }},
        {"IM_del_tile_arr", [](Tdel_all_rec& r) { r.IM_del_tile_arr[1][1][1][1][0].rise[0] = -100000001; }},
        {"OM_del_tile_arr", [](Tdel_all_rec& r) { r.OM_del_tile_arr[8][8][12][3].rise[2] = 0x7fffffff; }},
        {"KPE_del_tile_arr", [](Tdel_all_rec& r) { r.KPE_del_tile_arr[9][19][10].val.fall[0] = 0x7fffffff; }},
        {"GLBOUT_del_arr", [](Tdel_all_rec& r) { r.GLBOUT_del_arr[28][8].rise[1] = 0x7fffffff; }},
        {"FPGA_ram_del_2", [](Tdel_all_rec& r) { r.FPGA_ram_del_2.del_entry[100].time2[2] = 0x7fffffff; }},
        {"del_OBF", [](Tdel_all_rec& r) { r.del_OBF.val.rise[1] = 0x7fffffff; }},
        {"del_Setup_RAM", [](Tdel_all_rec& r) { r.del_Setup_RAM.val[0] = 0x7fffffff; }},
        {"del_KPE_timing_mod", [](Tdel_all_rec& r) { r.del_KPE_timing_mod[42].val.fall[2] = 0x7fffffff; }},
        // never read
        {"", [](Tdel_all_rec& r) { r.SB_del_rim_arr[162][4][12][4][7].rise[0] = 0x7fffffff; }},
        {"", [](Tdel_all_rec& r) { r.PLL_del_arr[7][6].rise[0] = 0x7fffffff; }},
        {"", [](Tdel_all_rec& r) { r.del_KPE_S_Q.val.rise[0] = 0x7fffffff; }},
        {"", [](Tdel_all_rec& r) { r.SB_del_tile_arr[1][1][1][1][0][0].rise[0] = 100000000; }},
    };
    for (const Case& c : cases) {
        auto rec = std::make_unique<Tdel_all_rec>();
        // The first case leaves this record unchanged and expects no fault, which shows that a
        // fault in the other cases comes from their edit.
        Delay_gen::fill_device(*rec, 3, 3);
        c.edit(*rec);
        const std::string fault = Fpga_sdf::delay_values_fault(*rec);
        if (std::string(c.table).empty()) {
            EXPECT_EQ(fault, "") << fault;
        } else {
            // Only the start of the text is compared, so the case fixes which table is blamed but
            // not how the value is printed.
            EXPECT_EQ(fault.rfind(std::string(c.table) + " holds the delay ", 0), 0u) << c.table << ": " << fault;
        }
    }
}

// The loaded record belongs to Lib_fpga::state and not to the timing object, so it outlives the
// first object and serves the second.
TEST(DelayLoadOnce, FirstTimingObjectLoadsLaterOnesKeepIt) {
    // The state is shared by all tests of the process. Without these resets a record or option
    // left by an earlier test could keep the first object from loading.
    Lib_fpga::reset();
    Fpga_sdf::reset();
    Fpga_generic::reset_options();
    // the test program lies beside the built delay files
    { Fpga_sdf::TFPGA_sdf first{Fpga_generic::PTFPGA_generic{}}; }
    const auto* loaded = Lib_fpga::state.Pdel_file.get();
    ASSERT_NE(loaded, nullptr);
    // With the options at their defaults the worst-case speed file is chosen, its name appended
    // directly to Environ_path, which must therefore end in a separator.
    EXPECT_EQ(Fpga_sdf::state.dly_file_name, Fpga_sdf::state.Environ_path + "kv_worst_spd_dly.dly");
    // Mode 9 lies outside 1..3. A second object that went through the mode check again would stop
    // here, so its construction shows that the options are not consulted once the data is loaded.
    Fpga_generic::options.FPGA_mode = 9;
    { Fpga_sdf::TFPGA_sdf second{Fpga_generic::PTFPGA_generic{}}; }
    EXPECT_EQ(Lib_fpga::state.Pdel_file.get(), loaded);
    // Puts the options back, so that mode 9 does not reach the tests that follow.
    Fpga_generic::reset_options();
    Lib_fpga::reset();
}

// In the first case both options are wrong, and the message about the operation mode shows which
// check comes first. The others break one option at a time, below the range with 0 and above it
// with 4.
TEST(DelayLoadOnce, ModeOptionsCheckedOperationModeFirst) {
    struct Case {
        int32_t mode, time_mode;
        const char* message;
    };
    for (const Case& c : {Case{4, 0, "FATAL ERROR: FPGA mode not in the range 1..3"},
                          Case{0, 2, "FATAL ERROR: FPGA mode not in the range 1..3"},
                          Case{3, 0, "FATAL ERROR: FPGA timing mode not in the range 1..3"},
                          Case{1, 4, "FATAL ERROR: FPGA timing mode not in the range 1..3"}}) {
        Fpga_generic::reset_options();
        Fpga_generic::options.FPGA_mode = c.mode;
        Fpga_generic::options.FPGA_time_mode = c.time_mode;
        Console::Capture cap;
        EXPECT_THROW(Fpga_sdf::check_modes(), Caeconst::Stop);
        EXPECT_EQ(cap.text(), std::string(c.message) + "\nprogram finished with exit code: 5\n");
    }
    Fpga_generic::reset_options();
}

// A run of the bundled counter (Yosys synth_xilinx) by a link to tarnu in a
// directory that holds the delay files the test puts there.
struct DelayRun : ::testing::Test {
    std::string dir;
    // The directory is named after the running test, so tests do not disturb each other. Leftovers
    // of an earlier failed run are removed first, since an old delay file or c.net would falsify
    // the checks.
    void SetUp() override {
        dir = std::string(TARNU_DELAY_DIR) + "/delay_run_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/out");
        std::error_code ec;
        // The program looks for its delay files beside itself, so it needs an entry in this
        // directory. A hard link cannot cross file systems; in that case the error code is set and
        // the binary is copied instead.
        std::filesystem::create_hard_link(TestSupport::tarnu_binary(), dir + "/tarnu", ec);
        if (ec) std::filesystem::copy_file(TestSupport::tarnu_binary(), dir + "/tarnu");
    }
    void TearDown() override {
        // After a failure the directory stays, with its delay file and output, for inspection.
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    // Throws if the file is already there, as copy_file does not overwrite by default, so it is
    // called once per name in a test.
    void copy_built(const std::string& name) {
        std::filesystem::copy_file(std::string(TARNU_DELAY_DIR) + "/" + name, dir + "/" + name);
    }
    // Runs the linked program on the counter example. The extra options go behind the fixed ones;
    // without any, the default modes decide which delay file is needed.
    TestSupport::RunResult run(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"-i", TestSupport::source_dir() + "/examples/counter.v", "-o", dir + "/out/c",
                                      "-lib", "auto"};
        args.insert(args.end(), extra.begin(), extra.end());
        return TestSupport::run_program(dir + "/tarnu", args, dir, 600);
    }
};

// The program prints other text around the message, so these tests look for a part of the output
// and do not compare it whole.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A missing file, or one that is no zlib stream, is told before the import,
// with the folder it was looked for in; a stream that ends too soon when the
// first timing step loads it.
TEST_F(DelayRun, MissingOrBrokenFileStopsWithExitFive) {
    // All the steps below write to this one path, each replacing the file of the step before.
    const std::string file = dir + "/kv_worst_spd_dly.dly";
    const std::string where = " (the delay files are looked for beside the program, in " + dir + "/)\n";
    auto r = run();
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_TRUE(contains(r.output, "FATAL ERROR: Could not open delay file " + file + ": No such file or directory" +
                                       where + "program finished with exit code: 5\n"))
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/c.net")) << "the import ran";

    const auto img = tagged_image();
    // The uncompressed image has the right length and content but is refused for its format. The
    // wording differs from the one the loader gives for such a file, as this refusal comes before
    // the import.
    write_raw(file, img, img.size());
    r = run();
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_TRUE(contains(r.output, "FATAL ERROR: Could not open delay file " + file + ": it is no zlib stream" + where))
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/c.net")) << "the import ran";

    // Variant 1 cuts the compressed file to a third; variant 2 is a whole stream whose content is
    // one byte short. Both begin as proper zlib data, so they get past the early check and fail
    // while loading.
    for (int variant = 1; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        if (variant == 1) {
            ASSERT_TRUE(Delay_gen::write_zlib(file, img));
            std::filesystem::resize_file(file, std::filesystem::file_size(file) / 3);
        }
        if (variant == 2) {
            ASSERT_TRUE(Delay_gen::write_zlib(file, std::vector<unsigned char>(img.begin(), img.end() - 1)));
        }
        r = run();
        EXPECT_EQ(r.exit_code, 5);
        // the stop says where the data ends
        const std::string cause = variant == 1 ? ": the file ends after " : ": its compressed data ends after ";
        EXPECT_TRUE(contains(r.output, "FATAL ERROR: Could not open delay file " + file + cause)) << r.output;
    }
}

// Values so large that the timing sums leave 32 bits stop the run naming
// the file and the table, as an unusable file does.
TEST_F(DelayRun, SaturatedValuesStopWithExitFive) {
    auto rec = std::make_unique<Tdel_all_rec>();
    Delay_gen::fill_device(*rec, 3, 3);
    // A single element inside the table is enough for a refusal. The value is 2147483647, the
    // largest a signed 32-bit number holds, and appears in decimal in the message.
    rec->SB_del_tile_arr[2][3][1][5][0][2].rise[1] = 0x7fffffff;
    const std::string file = dir + "/kv_worst_spd_dly.dly";
    ASSERT_TRUE(Delay_gen::write_zlib(file, Delay_gen::image(*rec)));
    const auto r = run();
    EXPECT_EQ(r.exit_code, 5) << r.output;
    EXPECT_TRUE(contains(r.output, "FATAL ERROR: Delay file " + file + " is not usable: table SB_del_tile_arr holds "
                                   "the delay 2147483647 ps, beyond the 100000000 ps the timing sums take\n"
                                   "program finished with exit code: 5\n"))
        << r.output;
    // The refusal must come from the check of the values, not from an exception raised later in
    // the timing sums.
    EXPECT_FALSE(contains(r.output, "Exception")) << r.output;
}

TEST_F(DelayRun, ModeOptionsChooseOrRefuseTheFile) {
    copy_built("kv_typ_lpr_dly.dly");
    // Both options are out of range, and the operation mode is reported, as in the direct test of
    // check_modes.
    auto r = run({"-om", "4", "-tm", "0"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_TRUE(contains(r.output, "FATAL ERROR: FPGA mode not in the range 1..3\nprogram finished with exit code: 5"))
        << r.output;
    // The operation mode is left at its valid default here, so the check gets as far as the timing
    // mode.
    r = run({"-tm", "0"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_TRUE(contains(r.output, "FATAL ERROR: FPGA timing mode not in the range 1..3\n")) << r.output;
    // only the low-power typical file lies there: the run needs exactly it
    r = run({"-om", "1", "-tm", "2"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // With default options the run asks for the worst-case speed file. It stops although another
    // delay file lies in the directory, so there is no falling back to a different one.
    r = run();
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_TRUE(contains(r.output, "/kv_worst_spd_dly.dly: No such file or directory")) << r.output;
}

}  // namespace
