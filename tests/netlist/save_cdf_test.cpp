/*
 * Checks the binary CDF file byte by byte. Save_CDF_file writes the project, the title and the
 * placed elements; connection records are then collected by WriteOne_CDF_Conn until
 * EndOf_CDF_ConnList closes their list, and Save_CDF_Epilog must come last, before the file is
 * read back. Each block starts with its length and a kind byte, and long blocks use a two-byte
 * length. The writer keeps its state between calls, so the fixture resets it around every test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chip/chip_fixture.h"
#include "common/console.h"
#include "netlist/save_cdf.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;
using Save_cdf::TCDF_elem;

// Unsigned bytes are needed because lengths use values from 0x80 up, which a signed char would
// turn negative in comparisons.
std::vector<uint8_t> bytes_of(const std::string& path) {
    const std::string s = read_file(path);
    return {s.begin(), s.end()};
}

struct CdfTest : ChipTest {
    TempDir dir{"cdf"};
    void SetUp() override {
        ChipTest::SetUp();
        Save_cdf::reset();
    }
    void TearDown() override {
        Save_cdf::reset();
        ChipTest::TearDown();
    }
    // The name has no extension, because Save_CDF_file adds .cdf itself.
    std::string stem() const { return dir.path() + "/d_00"; }
    // A 2 x 2 chip whose grid is set up but empty.
    Fpga_generic::TFPGA_generic& chip() {
        store = build_net({{5, {kpe(1, 1, 0, 0) | (3 << 12), 8}},
                           {6, {kpe(0, 0, 2, 4) | (4 << 12), 8}},
                           {7, {kpe(13, 25, 33, 28) | (5 << 12), 8}},
                           {8, {kpe(0, 0, 37, 1), 8}},
                           {9, {kpe(1, 0), 8}},
                           {10, {0x40000001, 1}}},
                          {}, 11);
        auto& m = create();
        // The size is set first because Init_pos_arr is handed only the array. Sites run from 1 to
        // 2 in both directions, with a ring at 0 and 3 around them.
        m.xsize = 2;
        m.ysize = 2;
        m.Init_pos_arr(m.KPEpos);
        return m;
    }
};

const Lib_fpga::T_delay some_delay{{10, 20, 30}, {40, 50, 60}};

TEST_F(CdfTest, EmptyChipHoldsProjectAndTitle) {
    Save_cdf::Save_CDF_file(chip(), stem());
    Save_cdf::Save_CDF_Epilog();
    // The first block has 12 bytes after its length and kind, ending in the chip size 2 x 2 with
    // the low byte first; the second has the 11 letters of the title. Together that is 14 + 13 =
    // 27 bytes, the offset used by the later tests.
    EXPECT_EQ(bytes_of(stem() + ".cdf"),
              (std::vector<uint8_t>{12, 1, 1, 1, 0, 1, 0, 0, 0, 0, 2, 0, 2, 0,  //
                                    11, 2, 'T', 'e', 's', 't', ' ', 'D', 'e', 's', 'i', 'g', 'n'}));
}

TEST_F(CdfTest, PlacedDesignMatchesGoldenFile) {
    auto& m = chip();
    m.KPEpos(1, 1) = {5, 6};
    m.KPEpos(2, 1) = {7, 7};                       // one element on both layers
    m.KPEpos(1, 2) = {0, 8};                       // layer 2 only
    m.KPEpos(2, 2) = {9, Fpga_generic::no_site};   // not a usable site
    m.KPEpos(0, 0) = {10, 0};                      // an IO buffer on the ring
    m.KPEpos(3, 3) = {Fpga_generic::no_site, 0};
    Save_cdf::Save_CDF_file(m, stem());
    Save_cdf::WriteOne_CDF_Conn(Save_cdf::el_KPE, {5, 1}, {7, 3}, 0, Lib_fpga::del_0, 0, 3, 1, 1);
    Save_cdf::WriteOne_CDF_Conn(Save_cdf::el_IM, {5, 1}, {7, 3}, 0, Lib_fpga::del_0, 0, 3, 2, 1);
    Save_cdf::WriteOne_CDF_Conn(Save_cdf::el_KPE, {5, 1}, {7, 3}, 0, Lib_fpga::del_0, 0, 3, 2, 1);
    Save_cdf::EndOf_CDF_ConnList();
    Save_cdf::WriteOne_CDF_Conn(Save_cdf::el_SBbig, {8, 2}, {9, 12}, 77, some_delay, 0x12345678, -1, -1, 3);
    Save_cdf::EndOf_CDF_ConnList();
    Save_cdf::Save_CDF_Epilog();
    const std::vector<uint8_t> got = bytes_of(stem() + ".cdf");
    EXPECT_EQ(got, bytes_of(source_dir() + "/tests/fixtures/cdf/placed.cdf"));
    // The three-record list: 183 bytes in the two-byte form.
    const size_t list = 27 + 4 * 19;
    ASSERT_GT(got.size(), list + 3);
    EXPECT_EQ(got[list], 183);
    EXPECT_EQ(got[list + 1], 0x80);
    EXPECT_EQ(got[list + 2], 4);
}

TEST_F(CdfTest, LongPathContinuesInANewList) {
    Save_cdf::Save_CDF_file(chip(), stem());
    for (int32_t i = 0; i < Save_cdf::max_conn_records + 1; ++i)
        Save_cdf::WriteOne_CDF_Conn(Save_cdf::el_SBsml, {5, 1}, {6, 2}, 1, Lib_fpga::del_0, 0, 1, i, 0);
    Save_cdf::EndOf_CDF_ConnList();
    Save_cdf::Save_CDF_Epilog();
    const std::vector<uint8_t> got = bytes_of(stem() + ".cdf");
    const size_t first = 27;
    // A length has 15 bits, the top bit marking the two-byte form. 537 records of 61 bytes make
    // 32757, stored as F5 FF; one more would give 32818, above the limit of 32767, so the last
    // record opens a second list.
    const size_t second = first + 3 + 537 * 61;
    ASSERT_EQ(got.size(), second + 3 + 61);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + first, got.begin() + first + 3), (std::vector<uint8_t>{0xF5, 0xFF, 4}));
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + second, got.begin() + second + 3), (std::vector<uint8_t>{61, 0x80, 4}));
    EXPECT_EQ(got[second + 3 + 53], 0x19);  // pos_x of the last record: 537
    EXPECT_EQ(got[second + 3 + 54], 0x02);
}

TEST_F(CdfTest, ManyListsAreWrittenInBlocks) {
    Save_cdf::Save_CDF_file(chip(), stem());
    constexpr int32_t lists = 20000;  // about 1.3 MB: more than one buffer
    for (int32_t i = 0; i < lists; ++i) {
        Save_cdf::WriteOne_CDF_Conn(Save_cdf::el_KPE, {5, 1}, {6, i}, i, some_delay, 0, 1, 1, 1);
        Save_cdf::EndOf_CDF_ConnList();
    }
    Save_cdf::Save_CDF_Epilog();
    const std::vector<uint8_t> got = bytes_of(stem() + ".cdf");
    ASSERT_EQ(got.size(), 27u + lists * 64u);
    // Each list takes 3 + 61 = 64 bytes. ASSERT ends the test at the first bad header, since a
    // lost or doubled byte would shift all later ones.
    for (size_t at = 27; at < got.size(); at += 64) {
        ASSERT_EQ(got[at], 61) << at;
        ASSERT_EQ(got[at + 1], 0x80) << at;
        ASSERT_EQ(got[at + 2], 4) << at;
    }
}

TEST_F(CdfTest, FileThatCannotBeCreated) {
    // A directory already holding the file's name makes creation fail whatever rights the user
    // running the test has.
    std::filesystem::create_directory(stem() + ".cdf");
    Console::Capture cap;
    EXPECT_THROW(Save_cdf::Save_CDF_file(chip(), stem()), Caeconst::Stop);
    EXPECT_EQ(cap.text(), "\nFATAL-ERROR 21: " + stem() + ".cdf\r\nFATAL ERROR: Cannot create " + stem() +
                              ".cdf: Is a directory\nprogram finished with exit code: 10\n");
}

}  // namespace
