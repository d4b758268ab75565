/*
 * Runs the whole program on a small netlist and checks the step that writes the Verilog netlist
 * and, with +crf, the cross-reference. The fixture puts the input d into a fresh temporary
 * directory, and each test adds its own options to the common input and output names. Results are
 * judged from outside: by the exit code, the console text and the files left under out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::lines_of;
using TestSupport::read_file;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct NetlistStep : ::testing::Test {
    TestSupport::TempDir dir{"vlnet"};
    void SetUp() override {
        TestSupport::write_roundtrip_fixture(dir.path(), "d");
        fs::create_directory(dir.path() + "/out");
    }
    TestSupport::RunResult run(std::vector<std::string> extra) {
        // The names are relative to the temporary directory, so the console text can be compared
        // literally, without that directory's changing name in it.
        std::vector<std::string> args{"-i", "d", "-o", "out/x"};
        args.insert(args.end(), extra.begin(), extra.end());
        return TestSupport::run_tarnu(args, dir.path());
    }
};

TEST_F(NetlistStep, WritesNetlistAndCrossReferenceAndEndsTheNameFile) {
    const auto r = run({"+crf"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "\nVerilog Netlist Generation\nDeleting BIBUF simulation inputs:\n"
                                   "\x05" "pad          \r\nbefore generate_netlist Time (s):"))
        << r.output;
    // The cross-reference writer finds no component file of the converter.
    EXPECT_TRUE(contains(r.output, "\n\n" + std::string(24, ' ') + "out/x_00.v\r\n\nFATAL-ERROR 1\r\n\nTime (s):"))
        << r.output;
    // A run that gets to its end removes the working name file; the stopped run in the last test
    // leaves it in place.
    EXPECT_FALSE(fs::exists(dir.path() + "/out/x.idh"));

    const std::vector<std::string> v = lines_of(read_file(dir.path() + "/out/x_00.v"));
    // The count is exact, so an extra line fails here even though only some of the lines are
    // compared.
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[1], "//  FPGA Verilog netlist writer     Version: Version 4.2 (1 May 2024)");
    EXPECT_EQ(v[5], "//  File Type:    Verilog");
    EXPECT_EQ(v[6], "");

    // Without the converter's component file the source column is left out.
    const std::vector<std::string> crf = lines_of(read_file(dir.path() + "/out/x.crf"));
    ASSERT_GE(crf.size(), 10u);
    EXPECT_EQ(crf[1], "//  Cross Reference out/x     Version: Version 4.2 (1 May 2024)");
    EXPECT_EQ(crf[6], "// list of replaced double identical functions");
    EXPECT_EQ(crf[7], "// list of cross references");
    EXPECT_TRUE(contains(crf[8], "  _a2/OUT1 ")) << crf[8];
    EXPECT_TRUE(contains(crf[8], " = _a2/Y AN2")) << crf[8];
    EXPECT_EQ(crf.back(), "End of CRF File");
}

TEST_F(NetlistStep, NormalWriterUsesTheSameName) {
    const auto r = run({"-fs"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(contains(read_file(dir.path() + "/out/x_00.v"), "File Type:    Verilog\n"));
    EXPECT_FALSE(fs::exists(dir.path() + "/out/x.crf"));
}

TEST_F(NetlistStep, NetlistThatCannotBeCreatedStopsTheRun) {
    // A directory that already bears the netlist's name makes creating the file fail, whatever
    // permissions the user running the test has.
    fs::create_directory(dir.path() + "/out/x_00.v");
    const auto r = run({});
    EXPECT_EQ(r.exit_code, 4) << r.output;
    EXPECT_TRUE(contains(r.output, "\nVerilog Netlist Generation\n\nFATAL-ERROR 21\r\nprogram finished with exit code: 4"))
        << r.output;
    EXPECT_FALSE(contains(r.output, "End of Place & Route"));
    EXPECT_TRUE(fs::exists(dir.path() + "/out/x.idh"));
}

}  // namespace
