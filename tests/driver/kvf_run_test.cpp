// The constraints step as a user meets it: the program run with a KVF file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

// Runs the program in a temporary directory with the design under fix and the results under out,
// so a test passes only its constraint options. The relative names also keep the expected messages
// independent of where that directory lies.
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
        // then what the design and the device make of the pins
        "FATAL ERROR (4): Pin_out a: the signal is an input (Pin_in) of the design\n"
        "FATAL ERROR (7): IO signal name in KVF file \"c\" not found among the ports of the design\n"
        "FATAL ERROR (8): IO signal name in KVF file \"d\" not found among the ports of the design\n"
        "FATAL ERROR (9): IO signal name in KVF file \"e\" not found among the ports of the design\n"
        "FATAL ERROR: KVF file " + fixture("err.kvf") + " holds the faults above; every statement must take effect\n"
        "program finished with exit code: 10\n";
    // The list must be the very end of the output, so nothing may follow the exit message. The
    // length is checked first because a shorter output would make the start position below wrap
    // around and substr throw.
    ASSERT_GE(r.output.size(), want.size()) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - want.size()), want) << r.output;
    // The word would show that mapping had begun, though the run has to stop before it.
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
    // check, and says so; no other warning.
    std::string rest = r.output;
    // Erasing 8 characters takes out just "WARNING:", so the same message is not found again and
    // the loop ends. A "WARNING" left in the copy must then come from some other message.
    for (auto at = rest.find("WARNING: still unplaced components existing\n"); at != std::string::npos;
         at = rest.find("WARNING: still unplaced components existing\n"))
        rest.erase(at, 8);
    EXPECT_EQ(rest.find("WARNING"), std::string::npos) << r.output;
    // The expected ending is 22 characters long: 20 of text and a line break on either side.
    EXPECT_EQ(r.output.substr(r.output.size() - 22), "\nEnd of Place & Route\n");
}

// kpe 4 is the second element of a two-element adder chain: fixing it anchors
// the whole run on its column, the start element goes right below it.
TEST_F(KvfRun, FixedChainElementAnchorsItsChain) {
    // The constraints are taken from ok.kvf with a single element number changed, so the position
    // 10, 12 and the keep setting stay as in the test above.
    std::ifstream in(fixture("ok.kvf"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find("kpe 5 ");
    // If ok.kvf no longer held this statement, replace would throw on the position; the check
    // gives a clear failure instead.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 6, "kpe 4 ");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the program reads it.
    std::ofstream(dir.path() + "/anchor.kvf") << text;
    const auto r = run({"-kvf", "anchor.kvf", "+v"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Preplaced: kpe 4 posx = 10 posy = 12 keep;\n"), std::string::npos) << r.output;
    // Both columns must be 10, the posx of the fixed element: the chain was first tried there and
    // also placed there.
    EXPECT_NE(r.output.find("ADDER-Position success: x10  initial: x10"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("FATAL ERROR"), std::string::npos) << r.output;
}

// Every statement takes effect or stops the run at the constraints step,
// before the mapping, naming its line and the file. The fixture design has
// the inputs a and b, the bidirectional pad and the outputs s and co.
TEST_F(KvfRun, StatementsThatCannotTakeEffectStop) {
    // The same hint ends each unknown-statement message, so it is kept once and added to the cases
    // that need it.
    const std::string statements =
        "(a statement begins with Pin_in, Pin_out, Pin_triout, Pin_inout, Pin_not_used, default_GPIO, size, kpe or "
        "device)";
    // The member line is the complete message line, with the number of the faulty line of the file
    // in brackets.
    struct Case {
        const char* what;
        std::string text;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"misspelled keyword", "Pin_in a loc = \"IO_EA_A0\";\nPim_in b loc = \"IO_EB_B1\";\n",
         "FATAL ERROR (2): Unknown statement: Pim_in b loc = \"IO_EB_B1\"; " + statements},
        {"no statement", "foo bar baz;\n", "FATAL ERROR (1): Unknown statement: foo bar baz; " + statements},
        {"a Verilog file", "module top(a, y);\n  input a;\n  output y;\n  KV_INV u (.I(a), .O(y));\nendmodule\n",
         "FATAL ERROR (2): Unknown statement: input a; " + statements},
        {"statement without its ;", "Pin_in a loc = \"IO_EA_A0\"\nPin_in b loc = \"IO_EA_B1\";\n",
         "FATAL ERROR (2): Could not process KVF parameter: Pin_in b loc = \"IO_EA_B1\"; (a statement without its "
         "\";\" before it?)"},
        {"size below the device", "size x = 7;\nsize y = 8;\n",
         "FATAL ERROR (2): Chip size 7 x 8 is smaller than the size 160 x 128 of device RUZI1Z1, whose IO pads lie on "
         "its frame"},
        {"odd y size", "size x = 160;\nsize y = 129;\n", "FATAL ERROR (2): Y Size 129 is not a multiple of 2"},
        {"signal name typo", "Pin_in aa loc = \"IO_EA_A0\";\n",
         "FATAL ERROR (1): IO signal name in KVF file \"aa\" not found among the ports of the design"},
        {"input constrained as output", "Pin_out a loc = \"IO_EA_A0\";\n",
         "FATAL ERROR (1): Pin_out a: the signal is an input (Pin_in) of the design"},
        {"output constrained as input", "\nPin_in s loc = \"IO_EA_A0\";\n",
         "FATAL ERROR (2): Pin_in s: the signal is an output (Pin_out or Pin_triout) of the design"},
        {"bidirectional port as output", "Pin_out pad loc = \"IO_EA_A0\";\n",
         "FATAL ERROR (1): Pin_out pad: the signal is a bidirectional port (Pin_inout) of the design"},
        {"unknown pad", "Pin_in a loc = \"IO_EA_A9\";\n",
         "FATAL ERROR (1): IO Pin IO_EA_A9 not found! Device RUZI1Z1 has the pins IO_EA_, IO_EB_, IO_NA_, IO_NB_, "
         "IO_WB_, IO_WC_, IO_SA_, IO_SB_ each with A0 .. B8, and SER_CLK, SER_CLK_N"},
    };
    for (const Case& c : cases) {
        // Opening the file again empties it, so each case runs with its own text only.
        std::ofstream(dir.path() + "/c.kvf") << c.text;
        const auto r = run({"-kvf", "c.kvf"});
        EXPECT_EQ(r.exit_code, 10) << c.what << "\n" << r.output;
        // The line breaks on both sides force a match of the whole line, so extra text before or
        // after the message would fail.
        EXPECT_NE(r.output.find("\n" + c.line + "\n"), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find("\nFATAL ERROR: KVF file c.kvf holds the faults above; every statement must take "
                                "effect\nprogram finished with exit code: 10\n"),
                  std::string::npos)
            << c.what << "\n" << r.output;
        EXPECT_EQ(r.output.find("MAPPER"), std::string::npos) << c.what;
    }
}

// Without the option the constraints file is the one beside the input the
// user named, not one under the output name.
TEST_F(KvfRun, DefaultFileLiesBesideTheVerilogInput) {
    std::ofstream(dir.path() + "/in.v") << "module top(a, y);\n  input a;\n  output y;\n"
                                           "  KV_INV u (.I(a), .O(y));\nendmodule\n";
    std::ofstream(dir.path() + "/in.kvf") << "// beside the input\nfoo;\n";
    std::ofstream(dir.path() + "/out/r.kvf") << "// under the output name\nbar;\n";
    const auto r = TestSupport::run_tarnu({"-i", "in.v", "-o", "out/r"}, dir.path());
    EXPECT_EQ(r.exit_code, 10) << r.output;
    EXPECT_NE(r.output.find("WARNING: No KVF file name parameter specified. Defaulting to in.kvf\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("FATAL ERROR (2): Unknown statement: foo;"), std::string::npos) << r.output;
    // The file under the output name must leave no trace in the output.
    EXPECT_EQ(r.output.find("bar;"), std::string::npos) << r.output;
}

TEST_F(KvfRun, MissingFiles) {
    // a name given with the option must exist
    auto r = run({"-kvf", "none.kvf"});
    // A missing file is fatal only when the user asked for it by name; the second run, without the
    // option, gets a warning and ends with exit code 0.
    EXPECT_EQ(r.exit_code, 10);
    EXPECT_NE(r.output.find("FATAL ERROR: KVF file none.kvf could not be opened: No such file or directory\n"
                            "program finished with exit code: 10\n"),
              std::string::npos)
        << r.output;
    // the defaulted name may be missing
    r = run({});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The default is built from the input name given with -i: fix/d becomes fix/d.kvf, not
    // out/d.kvf.
    EXPECT_NE(r.output.find("WARNING: No KVF file name parameter specified. Defaulting to fix/d.kvf\n"),
              std::string::npos);
    EXPECT_EQ(r.output.find("FATAL ERROR"), std::string::npos) << r.output;
}

}  // namespace
