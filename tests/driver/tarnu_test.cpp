/*
 * Checks the place and route program at three depths. The command line tests start it through
 * run_tarnu and judge exit code, printed text and files. The sequence tests call
 * Tarnu::program_block in the test's own process with a recorder in place of the real phases, so
 * order, exit codes and stops can be checked without doing the work. The repair loop tests go one
 * step deeper and feed skew_repair scripted warning counts. Option values, the place box and the
 * skew count live in globals that the in-process runs set, so a test reads them right after its
 * own run.
 */
#include "driver/tarnu.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <deque>
#include <ios>
#include <typeinfo>
#include <functional>
#include <stdexcept>
#include <filesystem>
#include <fstream>

#include "chip/fpga_generic_delay_error.h"
#include "common/console.h"
#include "common/exceptions.h"
#include "netlist/caeconst.h"
#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "timing/fpga_sdf_file.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- the program as a user runs it ----

TEST(TarnuCli, HelpPrintsBannerHelpAndStops) {
    auto r = TestSupport::run_tarnu({"-h"});
    EXPECT_EQ(r.exit_code, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // nothing may be printed before the banner.
    EXPECT_EQ(r.output.rfind("tarnu - Place & Route for Vireon FPGAs\nVersion 4.2 (1 May 2024)\n"
                             "(C) 2024 The tarnu authors. All rights reserved.\n\ntarnu\nusage: ",
                             0),
              0u);
    EXPECT_TRUE(contains(r.output, "\n  -A <arg>,"));
    EXPECT_FALSE(contains(r.output, "Command line Options:"));
    EXPECT_TRUE(contains(r.output, "PLL lock before output of clock (default: on)\n\nSimulation: "));
    const std::string end = "Icarus reads (compile with -gspecify).\n\n\nprogram finished with exit code: 0\n";
    // Has to be an assertion that ends the test: with shorter output the unsigned subtraction in
    // the next line would wrap around and substr would throw.
    ASSERT_GT(r.output.size(), end.size());
    EXPECT_EQ(r.output.substr(r.output.size() - end.size()), end);
}

TEST(TarnuCli, NoArgumentsDumpsOptionsAndStopsWith100) {
    auto r = TestSupport::run_tarnu({});
    EXPECT_EQ(r.exit_code, 100);
    EXPECT_TRUE(contains(r.output, "\n\nCommand line Options:\n       h:   False\n"));
    EXPECT_TRUE(contains(r.output, "     kvf:        \n\nFATAL ERROR: In- and Output parameters incomplete\n"
                                   "usage: tarnu -i <input> -o <output> [options]   (tarnu -h lists the options)\n"
                                   "program finished with exit code: 100\n"))
        << r.output;
}

TEST(TarnuCli, VersionPrintsTheBannerAndStops) {
    auto r = TestSupport::run_tarnu({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "tarnu - Place & Route for Vireon FPGAs\nVersion 4.2 (1 May 2024)\n"
                        "(C) 2024 The tarnu authors. All rights reserved.\n\nprogram finished with exit code: 0\n");
}

// The dump echoes every option given, hidden ones too.
TEST(TarnuCli, DumpEchoesHiddenOptionsGiven) {
    auto r = TestSupport::run_tarnu({"-fs", "-A", "2", "-c"});
    EXPECT_EQ(r.exit_code, 100);
    // The line breaks around each row pin the padding as well as the value. A switch given with a
    // minus shows as False, an option with an argument shows the argument.
    for (const char* line : {"\n       c:   False\n", "\n      fs:   False\n", "\n       A:       2\n"})
        EXPECT_TRUE(contains(r.output, line)) << line << r.output;
    // A hidden option that was not given stays out of the dump; with +d the same row does appear,
    // see DebugTurnsVerboseOnAndDumpsAllRows.
    EXPECT_FALSE(contains(r.output, "\n       d:")) << r.output;
}

TEST(TarnuCli, OptionErrorsStopWithCode1) {
    // The second case shows that a following word with a leading minus is taken as the next
    // option, not as the argument of -pB. In the third, the blank before the line break belongs to
    // the expected text.
    struct Case { std::vector<std::string> args; const char* line; };
    const Case cases[] = {
        {{"-zz"}, "Error: No valid option found: -zz\nprogram finished with exit code: 1\n"},
        {{"-pB", "-v"}, "Error: No parameter arguments found: -pB\n"},
        {{"-+v"}, "Error: Invalid option: -+v \n"},
    };
    for (const auto& c : cases) {
        auto r = TestSupport::run_tarnu(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args[0];
        EXPECT_TRUE(contains(r.output, c.line)) << r.output;
        // Faulty options stop the program before the option dump, unlike missing file names, which
        // are reported after it.
        EXPECT_FALSE(contains(r.output, "Command line Options:"));
    }
}

TEST(TarnuCli, BadIntegerIsAnOptionError) {
    auto r = TestSupport::run_tarnu({"-om", "x", "-i", "a"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.output, "\nError: option -om: x is not a whole number from 1 to 3\n"
                                   "program finished with exit code: 1\n"))
        << r.output;
    // A bad number has to be reported as an option error with code 1. If the conversion error
    // reached the general handler, its text would contain this word and the code would differ.
    EXPECT_FALSE(contains(r.output, "Exception"));
}

TEST(TarnuCli, SpiConflictAndPlaceBoxErrors) {
    auto r = TestSupport::run_tarnu({"-m_spi", "1", "-s_spi", "4"});
    EXPECT_EQ(r.exit_code, 1);
    // The SPI conflict is found after the dump, so the dump's rows are there and its last row
    // stands right before the error.
    EXPECT_TRUE(contains(r.output, "   s_spi:       4\n"));
    EXPECT_TRUE(contains(r.output, "     kvf:        \n\nFATAL ERROR: Flash SPI master mode option and SPI "
                                   "slave mode option is set. Only one is allowed!\nprogram finished with "
                                   "exit code: 1\n"));

    r = TestSupport::run_tarnu({"-pB", "X0Y0X9"});
    EXPECT_EQ(r.exit_code, 100);
    EXPECT_TRUE(contains(r.output, "\n\nFATAL ERROR: Syntax error in place box option: X0Y0X9\n"
                                   "program finished with exit code: 100\n"));
    // The place box is parsed before the dump is printed, so this error comes without it, and with
    // code 100 instead of 1.
    EXPECT_FALSE(contains(r.output, "Command line Options:"));
}

TEST(TarnuCli, InternalFilesRunToTheEnd) {
    const std::string dir = TestSupport::make_temp_dir("cli");
    TestSupport::write_run_fixture(dir, "d");
    fs::create_directory(dir + "/out");
    // The program works inside dir with relative names, which is why the messages below can be
    // compared without the temporary path.
    auto r = TestSupport::run_tarnu({"-i", "d", "-o", "out/x", "-A", "2"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Read d.net\nWARNING: No KVF file name parameter specified. "
                                   "Defaulting to d.kvf\n"));
    EXPECT_FALSE(contains(r.output, "CFG-File Generation"));
    // The expected ending is 22 characters long, both line breaks included; change the number
    // together with the text.
    EXPECT_EQ(r.output.substr(r.output.size() - 22), "\nEnd of Place & Route\n");
    EXPECT_TRUE(fs::exists(dir + "/out/x_00.v"));
    EXPECT_FALSE(fs::exists(dir + "/out/x.idh"));  // erased by the netlist output
    fs::remove_all(dir);
}

// The converter's reference files lie beside the internal files a run reads,
// whatever its output name. The mapping takes the source cells and their
// parameters from .refcomp and .refparam: without one the run would build
// another device, so it stops before anything is written, naming the file.
TEST(TarnuCli, ReferenceFilesAreReadBesideTheInput) {
    const std::string dir = TestSupport::make_temp_dir("cli_refs");
    TestSupport::write_run_fixture(dir, "d");
    fs::create_directory(dir + "/out");
    // A run with both reference files goes first: it shows that the fixture is complete, so the
    // stops below come from the one file taken away.
    auto r = TestSupport::run_tarnu({"-i", "d", "-o", "out/x"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(contains(r.output, "Cannot read the reference file")) << r.output;
    EXPECT_FALSE(contains(r.output, "FATAL")) << r.output;
    const struct {
        const char* ext;
        const char* what;
    } refs[] = {
        {".refcomp", "the source cell of each netlist line (carry blocks, block RAMs, port ranges)"},
        {".refparam", "the cell parameters (register start values, block RAM, PLL and SERDES settings)"},
    };
    for (const auto& ref : refs) {
        // The output folder is made anew for each round. Otherwise files of the good run would
        // still lie there and the check for an empty folder would fail.
        fs::remove_all(dir + "/out");
        fs::create_directory(dir + "/out");
        fs::rename(dir + "/d" + ref.ext, dir + "/kept");
        r = TestSupport::run_tarnu({"-i", "d", "-o", "out/x"}, dir);
        // Put back before anything is checked, so the next round lacks just its own file.
        fs::rename(dir + "/kept", dir + "/d" + ref.ext);
        EXPECT_EQ(r.exit_code, 100) << r.output;
        EXPECT_TRUE(contains(r.output, "\nFATAL ERROR: Reference file d" + std::string(ref.ext) +
                                           " not found: the import writes it beside d.net with " + ref.what +
                                           ", which the run needs; keep the import's reference files with its "
                                           "internal files, or read the Verilog netlist again\n"
                                           "program finished with exit code: 100\n"))
            << r.output;
        EXPECT_TRUE(fs::is_empty(dir + "/out")) << ref.ext;
    }
    fs::remove_all(dir);
}

TEST(TarnuCli, CorruptNetlistStopsWithExit100) {
    const std::string dir = TestSupport::make_temp_dir("cli");
    TestSupport::write_roundtrip_fixture(dir, "d");
    const std::vector<int32_t> good = TestSupport::roundtrip_words();
    struct Case {
        const char* what;
        std::vector<int32_t> words;
        const char* message;
    };
    std::vector<int32_t> bad_header = good, bad_pin = good;
    // The message gives a byte offset: word 4 of four bytes each starts at byte 16. In the same
    // way, the cut after 30 words is reported at byte 120.
    bad_header[4] = -9;
    bad_pin[2] = 4 * 512 + 9;
    const Case cases[] = {
        {"truncated", std::vector<int32_t>(good.begin(), good.begin() + 30), "offset 120: the file ends inside a group"},
        {"bad header", bad_header, "offset 16: bad output header -9"},
        {"bad sink pin", bad_pin, "offset 8: fan-out entry names input 9 of line 4, which has 3 inputs"},
    };
    for (const Case& c : cases) {
        // Each round overwrites the netlist of the fixture and leaves its other files alone, so
        // the words are the one thing that differs between cases.
        TestSupport::write_words(dir + "/d.net", c.words);
        auto r = TestSupport::run_tarnu({"-i", "d"}, dir);
        EXPECT_EQ(r.exit_code, 100) << c.what << r.output;
        EXPECT_TRUE(contains(r.output, "Read d.net\nFATAL ERROR: netlist file d.net, " + std::string(c.message) +
                                           "\nFATAL-ERROR 13: d.net\r\nprogram finished with exit code: 100\n"))
            << c.what << r.output;
    }
    fs::remove_all(dir);
}

// ---- the run sequence with doubles of the phases ----

// Records every phase call with the exit code that a stop would use there.
class RecordingPhases : public Tarnu::Phases {
public:
    // The calls in order, each with its arguments after a blank, as the tests compare them.
    std::vector<std::string> calls;
    // The last entry is kept and answers all further runs: {5} means five warnings that never go
    // away, {2, 0} two warnings that one repair step removes. When empty, timing runs report 0.
    std::deque<int32_t> warnings;  // skew warnings reported by successive timing runs
    // Compared with the start of the recorded call. That is why a test writes "place " with the
    // blank, which does not match "place_pre".
    std::string stop_in;           // a call that stops with an internal error
    std::function<void()> fault;   // thrown from map

    void create_model() override { rec("create"); }
    void read_constraints(const std::string& kvf, bool named) override {
        rec("kvf " + kvf + (named ? "" : " (default)"));
    }
    void map() override {
        rec("map");
        // Thrown after the call is recorded, from inside a phase, so the exception takes the way
        // out of program_block that an error in a real phase would take.
        if (fault) fault();
    }
    void place_pre(const std::string& stem) override { rec("place_pre " + stem); }
    void sta_pre_place() override { rec("sta_pre_place"); }
    void place(const std::string& stem) override { rec("place " + stem); }
    void route(const std::string& stem) override { rec("route " + stem); }
    void timing_create() override { rec("timing_create"); }
    int32_t timing_run(const std::string&, bool final) override {
        rec(final ? "timing final" : "timing");
        if (warnings.empty()) return 0;
        int32_t n = warnings.front();
        // Popping stops at one entry, so front() stays valid however often the repair loop asks.
        if (warnings.size() > 1) warnings.pop_front();
        return n;
    }
    void route_clk_skew() override { rec("clk_skew"); }
    void route_clk_skew_CP(int32_t k) override { rec("clk_skew_CP " + std::to_string(k)); }
    void reposition_clk_skew() override { rec("reposition"); }
    void route_data_skew() override { rec("data_skew"); }
    void insert_KPEs_skew() override { rec("insert_KPEs"); }
    void reduce_power() override { rec("reduce_power"); }
    void netlist(const std::string& stem) override { rec("netlist " + stem); }
    void sdf_fast(const std::string& stem) override { rec("sdf_fast " + stem); }
    void config(const std::string& stem) override { rec("config " + stem); }

    // calls with the phase code that was running, "name@code"
    std::vector<std::string> coded;

private:
    void rec(const std::string& c) {
        calls.push_back(c);
        // The phase code is read at the moment of the call, so it shows what program_block had set
        // before it entered the phase.
        coded.push_back(c.substr(0, c.find(' ')) + "@" + std::to_string(Caeconst::phase()));
        // Comes after both records, so the call that stops is still in the lists. The halt takes
        // its exit code from the phase code that is set at that moment.
        if (!stop_in.empty() && c.rfind(stop_in, 0) == 0)
            Caeconst::halt_internal("FATAL internal ERROR: test stop in " + stop_in);
    }
};

// Gives each test its own folder with the input files, as program_block reads and writes real
// files even though the phases are doubles.
struct RunSequence : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = TestSupport::make_temp_dir("run");
        TestSupport::write_roundtrip_fixture(dir, "d");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the program in this process and returns its exit code. Extra options follow the input
    // and output names; out is replaced on each call, so a second run in the same test does not
    // see the text of the first.
    int run(RecordingPhases& ph, std::vector<std::string> extra, std::string& out) {
        std::vector<std::string> args{"tarnu", "-i", dir + "/d", "-o", dir + "/o"};
        args.insert(args.end(), extra.begin(), extra.end());
        Console::Capture cap;
        int code = Tarnu::program_block(args, ph);
        out = cap.text();
        return code;
    }
};

TEST_F(RunSequence, DefaultOrder) {
    RecordingPhases ph;
    std::string out;
    EXPECT_EQ(run(ph, {}, out), 0);
    // The phases get the output name with "_00" added, while the working name file checked at the
    // end is named after the plain output name.
    const std::string stem = dir + "/o_00";
    const std::vector<std::string> want = {
        "create",        "kvf " + dir + "/d.kvf (default)", "map",          "place_pre " + stem,
        "place " + stem, "route " + stem,         "timing_create", "timing",
        "timing final",  "reduce_power",          "netlist " + stem, "sdf_fast " + stem,
        "config " + stem,
    };
    EXPECT_EQ(ph.calls, want);
    EXPECT_TRUE(contains(out, "WARNING: No KVF file name parameter specified. Defaulting to " + dir + "/d.kvf\n"));
    EXPECT_EQ(out.substr(out.size() - 22), "\nEnd of Place & Route\n");
    // This line belongs to the stops, help and version included; a run that goes through ends with
    // the End line instead.
    EXPECT_FALSE(contains(out, "program finished"));
    // the original .id records are copied to the working name file
    EXPECT_EQ(TestSupport::read_file(dir + "/o.idh"), TestSupport::read_file(dir + "/d.id"));
}

TEST_F(RunSequence, OptionsSwitchSteps) {
    RecordingPhases ph;
    ph.warnings = {3};
    std::string out;
    // Against the default order, +sp adds sta_pre_place, and the other options together drop
    // reduce_power, sdf_fast and config. The named constraint file is passed on as given, without
    // the folder of the input and without the default mark.
    EXPECT_EQ(run(ph, {"+sp", "-s", "-pr", "-fs", "-A", "4", "-kvf", "pins.kvf"}, out), 0);
    const std::string stem = dir + "/o_00";
    const std::vector<std::string> want = {
        "create",         "kvf pins.kvf",  "map",           "place_pre " + stem, "sta_pre_place",
        "place " + stem,  "route " + stem, "timing_create", "timing",             "timing final",
        "netlist " + stem,
    };
    EXPECT_EQ(ph.calls, want);  // no skew repair although 3 warnings are left
    EXPECT_FALSE(contains(out, "WARNING: No KVF"));
}

TEST_F(RunSequence, EachPhaseRunsUnderItsExitCode) {
    RecordingPhases ph;
    // The first timing run reports 2, clk_skew follows, the next run reports 0 and ends the
    // repair. The third timing entry in the list is the final run.
    ph.warnings = {2, 0};
    std::string out;
    EXPECT_EQ(run(ph, {"+sp"}, out), 0);
    // The code follows the kind of work and not the order: it goes back from 5 to 4 for the skew
    // routing and again for the netlist. A step moved without setting its code would make an
    // internal stop end with the code of the step before.
    const std::vector<std::string> want = {
        "create@10",       "kvf@10",        "map@2",          "place_pre@3", "sta_pre_place@5",
        "place@3",         "route@4",       "timing_create@5", "timing@5",   "clk_skew@4",
        "timing@5",        "timing@5",      "reduce_power@5", "netlist@4",   "sdf_fast@5",
        "config@6",
    };
    EXPECT_EQ(ph.coded, want);
}

TEST_F(RunSequence, InternalStopUsesTheRunningPhase) {
    struct Case { const char* where; int code; };
    // The codes are those that EachPhaseRunsUnderItsExitCode records for the same calls.
    for (const Case c : {Case{"map", 2}, Case{"place ", 3}, Case{"netlist", 4}, Case{"config", 6}}) {
        RecordingPhases ph;
        ph.stop_in = c.where;
        std::string out;
        EXPECT_EQ(run(ph, {}, out), c.code) << c.where;
        EXPECT_TRUE(contains(out, "FATAL internal ERROR: test stop in " + std::string(c.where) +
                                      "\nprogram finished with exit code: " + std::to_string(c.code)));
    }
}

TEST_F(RunSequence, ExceptionsEndInTheHandler) {
    RecordingPhases ph;
    ph.fault = [] { throw std::out_of_range("index"); };
    std::string out;
    EXPECT_EQ(run(ph, {}, out), 112);
    // Compares everything from the marks to the end, so the handler's text must also be the last
    // output. The standard exception shows under the program's own class name.
    EXPECT_EQ(out.substr(out.find("####")), "#### Error: Exception Handler called. ExitCode: 112\n"
                                            "Exception Class: RangeError\n");
    // A thrown value that is no exception object has no class to name, so the second line is
    // missing and the code is 111.
    ph.fault = [] { throw 42; };
    EXPECT_EQ(run(ph, {}, out), 111);
    EXPECT_EQ(out.substr(out.find("####")), "#### Error: Exception Handler called. ExitCode: 111\n");
}

// A delay sum beyond 32 bits comes from the delay file's values: the run
// names the file and ends with the timing step's code.
TEST_F(RunSequence, DelayOverflowNamesTheDelayFile) {
    RecordingPhases ph;
    // Thrown out of map, which runs under code 2. The expected 5 therefore comes from the type of
    // the error and not from the running phase.
    ph.fault = [] { throw Fpga_generic::DelayRangeError("delay value outside 32 bits"); };
    std::string out;
    EXPECT_EQ(run(ph, {}, out), 5);
    const std::string want = "FATAL ERROR: Delay sum beyond 32 bits: the values of delay file " +
                             Fpga_sdf::delay_file_name() +
                             " are too large for the paths of the design\nprogram finished with exit code: 5\n";
    ASSERT_GE(out.size(), want.size()) << out;
    EXPECT_EQ(out.substr(out.size() - want.size()), want);
    EXPECT_FALSE(contains(out, "Exception"));
}

TEST_F(RunSequence, SkewLoopEndsWhenWarningsAreGone) {
    RecordingPhases ph;
    // The counts in turn: 4 from the first timing run, 4 after clk_skew, 4 after CP 0, 3 after CP
    // 1, 0 after reposition. The loop leaves there, without data_skew or insert_KPEs.
    ph.warnings = {4, 4, 4, 3, 0};
    std::string out;
    EXPECT_EQ(run(ph, {}, out), 0);
    // Skips the seven calls before the first timing run, create to timing_create; a new step in
    // front of it shifts this number.
    const std::vector<std::string> tail(ph.calls.begin() + 7, ph.calls.end());
    const std::vector<std::string> want = {
        "timing",        "clk_skew", "timing",       "clk_skew_CP 0", "timing",
        "clk_skew_CP 1", "timing",   "reposition",   "timing",        "timing final",
        "reduce_power",  "netlist " + dir + "/o_00", "sdf_fast " + dir + "/o_00",
        "config " + dir + "/o_00",
    };
    EXPECT_EQ(tail, want);
    // The loop counts finished passes of a repair group, and this one ended in the middle of its
    // first.
    EXPECT_EQ(Tarnu::state.skew_cnt, 0);
}

TEST_F(RunSequence, SkewWarningsThatStayStopTheRun) {
    RecordingPhases ph;
    ph.warnings = {5};
    std::string out;
    EXPECT_EQ(run(ph, {}, out), 100);
    EXPECT_TRUE(contains(out, "FATAL ERROR: 5 skew warnings could not be overcome!\n"
                              "program finished with exit code: 100\n"));
    // With a count that never falls, a cycle is one clk_skew, one pass of the CP group and one of
    // insert_KPEs. That makes two passes a cycle, so 20 are reached after ten cycles.
    EXPECT_EQ(Tarnu::state.skew_cnt, 20);
    EXPECT_EQ(std::count(ph.calls.begin(), ph.calls.end(), "clk_skew"), 10);
    EXPECT_EQ(std::count(ph.calls.begin(), ph.calls.end(), "insert_KPEs"), 10);
    // The stop follows directly on the last timing run: no final timing and no output files from a
    // design that still has warnings.
    EXPECT_EQ(ph.calls.back(), "timing");
}

// A skew factor below the 1/1024 step of the scaling counts no data-path
// delay: the stop says so before its count; any larger factor stops as ever.
TEST_F(RunSequence, SkewStopNamesAFactorThatCountsNoDataPath) {
    struct Case {
        std::vector<std::string> options;
        std::string cause;  // "" when the stop names no factor
    };
    const std::string tail = " (option -sf) counts none of a data path's delay in the hold check: between registers "
                             "of one clock only the clock's arrival is left, which no repair of the data path "
                             "changes; give -sf a value from 0.001 to 1\n";
    // The values lie on both sides of 1/1024, about 0.00098: 0.0009 is below it and counts as
    // nothing, 0.001 is just above. The second case also covers the form with a colon between
    // option and value.
    for (const Case& c : {Case{{"-sf", "0"}, "The skew factor 0" + tail},
                          Case{{"-sf:0.0009"}, "The skew factor 0.0009" + tail}, Case{{"-sf", "0.001"}, ""},
                          Case{{}, ""}}) {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options.back());
        RecordingPhases ph;
        ph.warnings = {5};
        std::string out;
        EXPECT_EQ(run(ph, c.options, out), 100);
        EXPECT_TRUE(contains(out, c.cause + "FATAL ERROR: 5 skew warnings could not be overcome!\n"
                                            "program finished with exit code: 100\n"))
            << out;
        // Needed for the cases without a cause: the check above would also pass if the note stood
        // in front of the stop.
        EXPECT_EQ(contains(out, "(option -sf)"), !c.cause.empty()) << out;
    }
}

// Three registers of one clock in a ring: at the factor 0 no repair helps and
// the run stops saying why; at the default factor it goes through.
TEST(SkewFactor, ZeroEndsARealRunNamingTheFactor) {
    const std::string dir = TestSupport::make_temp_dir("skew_factor_zero");
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // written and closed before the program reads it.
    std::ofstream(dir + "/in.v") << "module top(clk, d, q);\n  input clk;\n  input d;\n  output q;\n"
                                    "  wire c1, d1, x, r0, r1, r2;\n  IBF i0 (.I(clk), .Y(c1));\n"
                                    "  IBF i1 (.I(d), .Y(d1));\n  XOR g1 (.I0(d1), .I1(r2), .O(x));\n"
                                    "  DRSE f0 (.CK(c1), .D(x), .E(1'b1), .Q(r0), .RB(1'b1), .SB(1'b1));\n"
                                    "  DRSE f1 (.CK(c1), .D(r0), .E(1'b1), .Q(r1), .RB(1'b1), .SB(1'b1));\n"
                                    "  DRSE f2 (.CK(c1), .D(r1), .E(1'b1), .Q(r2), .RB(1'b1), .SB(1'b1));\n"
                                    "  OBF o1 (.A(r2), .O(q));\nendmodule\n";
    fs::create_directory(dir + "/zero");
    fs::create_directory(dir + "/default");
    auto r = TestSupport::run_tarnu({"-i", "in.v", "-o", "zero/top", "-sf", "0"}, dir);
    EXPECT_EQ(r.exit_code, 100) << r.output;
    // The expected text ends before the number of warnings, which depends on how the design is
    // placed and routed.
    EXPECT_TRUE(contains(r.output, "\nThe skew factor 0 (option -sf) counts none of a data path's delay in the hold "
                                   "check: between registers of one clock only the clock's arrival is left, which "
                                   "no repair of the data path changes; give -sf a value from 0.001 to 1\nFATAL "
                                   "ERROR: "))
        << r.output;
    r = TestSupport::run_tarnu({"-i", "in.v", "-o", "default/top"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    fs::remove_all(dir);
}

// ---- the skew repair loop alone ----

struct SkewScript {
    std::vector<std::string> calls;
    // Answers of successive timing runs, the last one repeated. It must hold at least one entry
    // before steps() is used, as front() of an empty deque is undefined.
    std::deque<int32_t> n;
    // The steps keep a pointer to this object, so it has to stay alive and in place while
    // skew_repair uses them.
    Tarnu::SkewRepairSteps steps() {
        Tarnu::SkewRepairSteps s;
        s.timing_run = [this] {
            calls.push_back("t");
            int32_t v = n.front();
            if (n.size() > 1) n.pop_front();
            return v;
        };
        s.route_clk_skew = [this] { calls.push_back("clk"); };
        s.route_clk_skew_CP = [this](int32_t k) { calls.push_back("cp" + std::to_string(k)); };
        s.reposition_clk_skew = [this] { calls.push_back("repos"); };
        s.route_data_skew = [this] { calls.push_back("data"); };
        s.insert_KPEs_skew = [this] { calls.push_back("kpe"); };
        return s;
    }
};

TEST(SkewRepair, NoWarningsRunsNothing) {
    SkewScript sc;
    sc.n = {0};
    // Starts at a value the loop cannot count to, which proves that skew_repair sets the count
    // itself even when there is nothing to repair.
    int32_t cnt = -1;
    Tarnu::skew_repair(0, sc.steps(), cnt);
    EXPECT_TRUE(sc.calls.empty());
    EXPECT_EQ(cnt, 0);
}

TEST(SkewRepair, GroupsRepeatWhileTheCountFalls) {
    SkewScript sc;
    // after clk: 9; group A pass 1 ends at 8 (< 9: again), pass 2 ends at 8 (not < 8);
    // group B: 7 (< 8: again), 7 (stop); next cycle: clk gives 0
    sc.n = {9, 9, 9, 9, 8, 8, 8, 8, 8, 7, 7, 0};
    int32_t cnt = -1;
    Console::Capture cap;
    Tarnu::skew_repair(9, sc.steps(), cnt);
    const std::vector<std::string> want = {
        "clk", "t", "cp0", "t", "cp1", "t", "repos", "t", "data", "t",
        "cp0", "t", "cp1", "t", "repos", "t", "data", "t",
        "kpe", "t", "kpe", "t",
        "clk", "t",
    };
    EXPECT_EQ(sc.calls, want);
    // Two passes of group A and two of group B; the clk step that opens a cycle is not counted.
    EXPECT_EQ(cnt, 4);
    EXPECT_EQ(cap.text(), "");
}

TEST(SkewRepair, ZeroAfterFirstCpVariantEndsAtOnce) {
    SkewScript sc;
    // The count of 3 after clk leads into the CP group, and the 0 after its first variant ends the
    // loop without cp1. No pass was finished, so the count stays 0.
    sc.n = {3, 0};
    int32_t cnt = -1;
    Tarnu::skew_repair(3, sc.steps(), cnt);
    EXPECT_EQ(sc.calls, (std::vector<std::string>{"clk", "t", "cp0", "t"}));
    EXPECT_EQ(cnt, 0);
}

TEST(SkewRepair, LimitIsTestedAtTheEndOfACycle) {
    SkewScript sc;
    sc.n = {6};
    int32_t cnt = 0;
    Console::Capture cap;
    // Without program_block around it the stop arrives here as an exception. Its message is
    // already printed by then, and cnt, passed by reference, keeps the value reached.
    try {
        Tarnu::skew_repair(6, sc.steps(), cnt);
        FAIL();
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, 100);
    }
    EXPECT_EQ(cnt, 20);
    EXPECT_EQ(std::count(sc.calls.begin(), sc.calls.end(), "clk"), 10);
    EXPECT_EQ(cap.text(), "FATAL ERROR: 6 skew warnings could not be overcome!\n"
                          "program finished with exit code: 100\n");
}

// ---- start-up ----

TEST(PlaceBox, Syntax) {
    struct Case { const char* in; bool ok; Lib_fpga::T_box box; };
    const Lib_fpga::T_box b1020{{10, 20}, {30, 40}};
    // Numbers may be parted by letters or by various signs. A blank may stand before a number but
    // not after it, so "1, 2" passes and "1 ,2" fails. "$A" is read as hexadecimal 10. Whatever
    // follows the fourth number is ignored: "1,2,3,4,5" gives the first four, and "0x4" in last
    // place gives 0 because reading ends at the x.
    const Case cases[] = {
        {"X10Y20X30Y40", true, b1020}, {"x10y20x30y40", true, b1020}, {"10,20,30,40", true, b1020},
        {"10:20/30;40", true, b1020},  {"10|20|30|40", true, b1020},  {"10.20.30.40", true, b1020},
        {"1, 2, 3, 4", true, {{1, 2}, {3, 4}}}, {"-1,+2,$A,4", true, {{-1, 2}, {10, 4}}},
        {"X0Y0X9", false, {}},          {"1 ,2,3,4", false, {}},       {"", false, {}},
        {"1,2,3,4,5", true, {{1, 2}, {3, 4}}},       {"a,2,3,4", false, {}},        {"1,2,3,0x4", true, {{1, 2}, {3, 0}}},
    };
    for (const auto& c : cases) {
        Lib_fpga::T_box box;
        EXPECT_EQ(Tarnu::parse_place_box(c.in, box), c.ok) << c.in;
        // What a failed parse leaves in the box is not fixed by this test.
        if (c.ok) {
            EXPECT_EQ(box, c.box) << c.in;
        }
    }
}

TEST(StartUp, VerilogInputIgnoresCase) {
    EXPECT_TRUE(Tarnu::is_verilog_name("design.v"));
    EXPECT_TRUE(Tarnu::is_verilog_name("dir/design.V"));
    EXPECT_FALSE(Tarnu::is_verilog_name("design"));
    EXPECT_FALSE(Tarnu::is_verilog_name("design.vh"));
    EXPECT_FALSE(Tarnu::is_verilog_name("dir.v/design"));
}

TEST(StartUp, PlaceBoxOptionReachesTheModel) {
    RecordingPhases ph;
    const std::string dir = TestSupport::make_temp_dir("box");
    TestSupport::write_roundtrip_fixture(dir, "d");
    Console::Capture cap;
    // Runs without -o: the input name alone is enough for the program to go through.
    EXPECT_EQ(Tarnu::program_block({"tarnu", "-i", dir + "/d", "-pB", "x1y2x3y4"}, ph), 0);
    const Lib_fpga::T_box want{{1, 2}, {3, 4}};
    EXPECT_EQ(Fpga_generic::state.place_box, want);
    fs::remove_all(dir);
}

TEST(StartUp, OnlyTheFirst53OptionsCount) {
    RecordingPhases ph;
    std::vector<std::string> args{"tarnu"};
    for (int i = 0; i < 53; ++i) args.push_back("+v");
    // If these were still read, the last would win and verbose would end up off. The code 100
    // comes from the missing input name; the options are set before that stop.
    for (int i = 0; i < 7; ++i) args.push_back("-v");
    Console::Capture cap;
    EXPECT_EQ(Tarnu::program_block(args, ph), 100);
    EXPECT_TRUE(Fpga_generic::options._verbose);
}

TEST(StartUp, DebugTurnsVerboseOnAndDumpsAllRows) {
    RecordingPhases ph;
    Console::Capture cap;
    EXPECT_EQ(Tarnu::program_block({"tarnu", "+d"}, ph), 100);
    EXPECT_TRUE(Fpga_generic::options._verbose);
    EXPECT_TRUE(contains(cap.text(), "\n       d:    True   debug mode\n"));
    EXPECT_TRUE(contains(cap.text(), "\n   lckrq:    True   PLL lock before output of clock\n\n"));
}

}  // namespace

namespace {

TEST(TarnuCli, FailedOutputIsNoSuccess) {
    // Each write to /dev/full fails as if the disk were full. Help would otherwise end with 0, so
    // the code shows that lost output is noticed.
    const std::string cmd = "'" + TestSupport::tarnu_binary() + "' -h > /dev/full 2>/dev/null";
    const int status = std::system(cmd.c_str());
    // The status packs how the shell ended together with its exit code, which may be taken out
    // only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 112);
}

TEST(Exceptions, StableClassNames) {
    // The names are fixed words rather than those of typeid, which differ between compilers, as
    // they are printed in the handler's "Exception Class" line.
    EXPECT_EQ(Exceptions::class_name_of(Exceptions::ConvertError("x")), "ConvertError");
    EXPECT_EQ(Exceptions::class_name_of(Exceptions::RangeError("x")), "RangeError");
    EXPECT_EQ(Exceptions::class_name_of(Exceptions::InOutError("x")), "InOutError");
    EXPECT_EQ(Exceptions::class_name_of(std::out_of_range("x")), "RangeError");
    EXPECT_EQ(Exceptions::class_name_of(std::bad_alloc()), "OutOfMemory");
    // This class derives from std::runtime_error, so it has to be recognised before the general
    // case or it would be named RuntimeError.
    EXPECT_EQ(Exceptions::class_name_of(std::ios_base::failure("x")), "InOutError");
    EXPECT_EQ(Exceptions::class_name_of(std::bad_cast()), "InvalidCast");
    EXPECT_EQ(Exceptions::class_name_of(std::runtime_error("x")), "RuntimeError");
}

}  // namespace
