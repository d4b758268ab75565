// The constraints step as a user meets it: the program run with a KVF file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

struct KvfRun : ::testing::Test {
    TestSupport::TempDir dir{"kvfrun"};
    void SetUp() override {
        TestSupport::write_run_fixture(dir.sub("fix"), "d");
        dir.sub("out");
    }
    static std::string fixture(const std::string& name) {
        return TestSupport::source_dir() + "/tests/fixtures/kvf/" + name;
    }
    TestSupport::RunResult run(const std::vector<std::string>& kvf) {
        std::vector<std::string> args = {"-i", "fix/d", "-o", "out/d"};
        args.insert(args.end(), kvf.begin(), kvf.end());
        return TestSupport::run_tarnu(args, dir.path());
    }
};

TEST_F(KvfRun, FaultyFileReportsEveryFaultThenStops) {
    const auto r = run({"-kvf", fixture("err.kvf")});
    EXPECT_EQ(r.exit_code, 10) << r.output;
    const std::string want =
        "FATAL ERROR (3): Pin IO_EA_A0 already located!\n"
        "FATAL ERROR (4): Pin a already located!\n"
        "FATAL ERROR (5): DRIVE = 36 not allowed!\n"
        "FATAL ERROR (6): Token \"=\" not found\n"
        "\nFATAL ERROR (7): IO Voltage not allowed!\n"
        "FATAL ERROR (8): SLEW defined at input buffer!\n"
        "FATAL ERROR (9): pullup = yes not allowed!\n"
        "FATAL ERROR (10): Size Value not found\n"
        "FATAL ERROR (11): Place Value not found\n"
        "FATAL ERROR (12): Place Value netindex 20 does not exist!\n"
        "FATAL ERROR (13): Device Type RUZI1Z5 not supported!\n"
        "program finished with exit code: 10\n";
    ASSERT_GE(r.output.size(), want.size()) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - want.size()), want) << r.output;
    EXPECT_EQ(r.output.find("MAPPER"), std::string::npos);
}

TEST_F(KvfRun, CorrectFilePreplacesAndTheRunGoesOn) {
    const auto r = run({"-kvf", fixture("ok.kvf")});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Preplaced: kpe 5 posx = 10 posy = 12 keep;\n"
                            "Preplaced: kpe 2 posx = 10 posy = 14;\n"),
              std::string::npos)
        << r.output;
    // The adder's constant-carry element has no logic input: the start-position
    // pass counts it as placed only in the sweep that visits it, after its
    // check, and says so; the fixture has no reference files of an import,
    // which is said once; no other warning.
    std::string rest = r.output;
    for (auto at = rest.find("WARNING: still unplaced components existing\n"); at != std::string::npos;
         at = rest.find("WARNING: still unplaced components existing\n"))
        rest.erase(at, 8);
    for (auto at = rest.find("WARNING: Cannot read the reference file "); at != std::string::npos;
         at = rest.find("WARNING: Cannot read the reference file "))
        rest.erase(at, 8);
    EXPECT_EQ(rest.find("WARNING"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - 22), "\nEnd of Place & Route\n");
}

// kpe 4 is the second element of a two-element adder chain: fixing it anchors
// the whole run on its column, the start element goes right below it.
TEST_F(KvfRun, FixedChainElementAnchorsItsChain) {
    std::ifstream in(fixture("ok.kvf"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find("kpe 5 ");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 6, "kpe 4 ");
    std::ofstream(dir.path() + "/anchor.kvf") << text;
    const auto r = run({"-kvf", "anchor.kvf", "+v"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Preplaced: kpe 4 posx = 10 posy = 12 keep;\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ADDER-Position success: x10  initial: x10"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("FATAL ERROR"), std::string::npos) << r.output;
}

TEST_F(KvfRun, MissingFiles) {
    // a name given with the option must exist
    auto r = run({"-kvf", "none.kvf"});
    EXPECT_EQ(r.exit_code, 10);
    EXPECT_NE(r.output.find("FATAL ERROR: KVF file none.kvf could not be opened: No such file or directory\n"
                            "program finished with exit code: 10\n"),
              std::string::npos)
        << r.output;
    // the defaulted name may be missing
    r = run({});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("WARNING: No KVF file name parameter specified. Defaulting to fix/d.kvf\n"),
              std::string::npos);
    // (the mapper reports the missing reference files with numbered messages and goes on)
    EXPECT_EQ(r.output.find("FATAL ERROR"), std::string::npos) << r.output;
}

}  // namespace
