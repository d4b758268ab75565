/*
 * Sets usage counts in the shared tables of Lut::state, has the savefile functions write them into
 * a temporary directory and compares the text exactly, down to blanks and totals. The table texts
 * are completed once for the suite, while the state is reset and the directory renewed around each
 * test, so no count leaks into the next one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/console.h"
#include "netlist/caeconst.h"
#include "common/exceptions.h"
#include "convert/_lut.h"
#include "support/run_tarnu.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing listing fails the comparison
// instead of throwing.
std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct LutListing : ::testing::Test {
    static void SetUpTestSuite() { Lut::complete(); }
    void SetUp() override {
        Lut::reset();
        dir = TestSupport::make_temp_dir("lut_listing") + "/";
    }
    void TearDown() override {
        Lut::reset();
        std::filesystem::remove_all(dir);
    }
    // Ends in "/" because file names are appended to it directly.
    std::string dir;
};

TEST_F(LutListing, UsedRowsThenTotals) {
    struct Case {
        const char* name;
        int inputs;
        uint32_t rows[2];
        int32_t counts[2];
        const char* file;
    };
    // The count field has a minimum width of three: 1000 widens it and one blank still follows.
    // DS4 counts rows, not uses: 0x0116 with count 3 adds 3 to the total but 1 to DS4.
    const Case cases[] = {
        {"one row", 3, {0x96, 0}, {2, 0}, "0096   2 A^B^C\n Gesamt:    2 DS4:     0\n"},
        {"wide count keeps one blank", 3, {0x96, 0xE8}, {1000, 1},
         "0096 1000 A^B^C\n00E8   1 AB?0:C:C:1\n Gesamt: 1001 DS4:     1\n"},
        {"nothing used", 4, {0, 0}, {0, 0}, " Gesamt:    0 DS4:     0\n"},
        {"4:1 forms counted once per row", 4, {0x0116, 0x8000}, {3, 1},
         "0116   3 AB?C^D:cd:cd:0\n8000   1 ABCD\n Gesamt:    4 DS4:     1\n"},
        {"total wider than its field", 4, {0x0001, 0xFFFF}, {99999, 1},
         "0001 99999 abcd\nFFFF   1 1\n Gesamt:100000 DS4:     0\n"},
    };
    for (const Case& c : cases) {
        Lut::reset();
        auto& rows = c.inputs == 3 ? Lut::state.LUT3 : Lut::state.LUT4;
        // Cases with fewer than two rows fill the spare slot with row 0 and count 0; adding 0
        // keeps that row unused and unlisted.
        for (int i = 0; i < 2; ++i) rows[c.rows[i]].cnt += c.counts[i];
        if (c.inputs == 3)
            Lut::savefile_LUT3(dir, 1);
        else
            Lut::savefile_LUT4(dir, 1);
        EXPECT_EQ(read_file(dir + (c.inputs == 3 ? "lut3.txt" : "lut4.txt")), c.file) << c.name;
    }
}

TEST_F(LutListing, AllRowsReplaceAnExistingFile) {
    {
        // Leftovers of this text behind the new totals would make the last getline below succeed.
        std::ofstream old(dir + "lut3.txt");
        old << std::string(20000, 'x');
    }
    Lut::state.LUT3[0xCA].cnt = 7;
    Lut::savefile_LUT3(dir, 0);
    Lut::savefile_LUT4(dir, 0);
    for (int n : {3, 4}) {
        const auto& rows = n == 3 ? Lut::state.LUT3 : Lut::state.LUT4;
        std::istringstream in(read_file(dir + "lut" + std::to_string(n) + ".txt"));
        std::string line;
        int ds4 = 0;
        for (const Lut::TLUT& row : rows) {
            ASSERT_TRUE(std::getline(in, line));
            char head[16];
            std::snprintf(head, sizeof head, "%04X %3d ", static_cast<unsigned>(row.f_nr), row.cnt);
            ASSERT_EQ(line, head + row.bool_str);
            // Two select letters put the "?" at index 2, as in "AB?0:C:C:1"; the size check covers
            // texts as short as "1".
            ds4 += row.bool_str.size() > 2 && row.bool_str[2] == '?';
        }
        char tail[64];
        std::snprintf(tail, sizeof tail, " Gesamt:%5d DS4: %5d", n == 3 ? 7 : 0, ds4);
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, tail);
        EXPECT_FALSE(std::getline(in, line));
        EXPECT_GT(ds4, 0);
    }
}

TEST_F(LutListing, UnwritableDirectoryStopsNamingTheFile) {
    Console::Capture cap;
    EXPECT_THROW(Lut::savefile_LUT3(dir + "missing/", 1), Caeconst::Stop);
    EXPECT_THROW(Lut::savefile_LUT4(dir + "missing/", 0), Caeconst::Stop);
    EXPECT_NE(cap.text().find("FATAL ERROR: Cannot create " + dir + "missing/lut4.txt: No such file or directory\n"),
              std::string::npos)
        << cap.text();
    EXPECT_FALSE(std::filesystem::exists(dir + "missing"));
}

}  // namespace
