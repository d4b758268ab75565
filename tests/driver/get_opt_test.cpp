/*
 * Checks the command-line parser against the program's real option table and, for Boolean options
 * with a value, against a small local one. The parse helper sets the command line and calls getopt
 * until the table is worked through; the values land in the variables the table rows point to,
 * while the returned results carry the errors. Those variables are global for the real table, so
 * tests reset them between cases. The later tests cover the text helpers, the help text and the
 * parameter dump, whose line counts follow from the table's size.
 */
#include "driver/get_opt.h"

#include <gtest/gtest.h>

#include <sstream>

#include "chip/fpga_generic.h"
#include "common/cmdline.h"
#include "common/console.h"
#include "common/exceptions.h"

namespace {

using Fpga_generic::options;
using Fpga_generic::options_array;
using Get_opt::TOptResult;

// Cmdline needs a reset only afterwards, because tests that depend on it set it themselves.
struct GetOptTest : ::testing::Test {
    void SetUp() override {
        Fpga_generic::reset_options();
        Get_opt::reset();
    }
    void TearDown() override {
        Fpga_generic::reset_options();
        Get_opt::reset();
        Cmdline::reset();
    }

    // Parses the whole command line the way the driver does, collecting results.
    std::vector<TOptResult> parse(const std::vector<std::string>& args,
                                  const std::vector<Get_opt::TOption>& table = options_array) {
        // Word 0 is the program name, as in main, so the arguments begin at word 1.
        std::vector<std::string> argv{"tarnu"};
        argv.insert(argv.end(), args.begin(), args.end());
        Cmdline::set(argv);
        std::vector<TOptResult> out;
        int32_t index = 0;
        // Row 0 of a table holds the number of options, and the loop ends when getopt has raised
        // index to it. The body runs at least once, so an empty command line still gives one
        // result, which the Errors test relies on.
        do {
            out.push_back(Get_opt::getopt(table, table[0].no, index));
        } while (index < table[0].no);
        return out;
    }
};

TEST_F(GetOptTest, TableHasAllRowsWithDefaults) {
    ASSERT_EQ(options_array.size(), 54u);
    // Row 0 is not an option but carries the number of the last one: 54 rows make 53 options. Each
    // option must sit at the index equal to its number.
    EXPECT_EQ(options_array[0].no, 53);
    int shown = 0;
    for (int i = 1; i <= 53; ++i) {
        EXPECT_EQ(options_array[i].no, i);
        shown += options_array[i].hidden ? 0 : 1;
    }
    // The parameter dump depends on this number: 36 visible options and a heading give the 37
    // lines expected in ParameterDump.
    EXPECT_EQ(shown, 36);
    EXPECT_EQ(options.FPGA_mode, 3);
    EXPECT_DOUBLE_EQ(options._skew_factor, 0.8);
    EXPECT_EQ(options._libname, "zede");
    EXPECT_TRUE(options._skew_iteration);
    EXPECT_EQ(options._device_A, 1);
}

TEST_F(GetOptTest, NamesValuesAndSigns) {
    parse({"-i", "design", "-o", "out", "+v"});
    EXPECT_EQ(options._input_file_str, "design");
    EXPECT_EQ(options._output_file_str, "out");
    EXPECT_TRUE(options._verbose);

    struct Case { std::vector<std::string> args; bool verbose; };
    const Case cases[] = {
        {{"-v"}, false}, {{"--verbose"}, false}, {{"++verbose"}, true}, {{"+v"}, true},
        {{"+v", "-v"}, false},
        {{"+v", "on"}, true}, {{"-v", "on"}, false},  // the table's Boolean rows take no value
    };
    for (const auto& c : cases) {
        // Without this, a +v from one case would still be in force in the next.
        Fpga_generic::reset_options();
        parse(c.args);
        EXPECT_EQ(options._verbose, c.verbose) << c.args[0];
    }
}

TEST_F(GetOptTest, ValueAfterBlankOrColon) {
    // Five spellings of one request: short or long name, blank or colon before the value, and a
    // number with a leading $. All must reach row 31.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-om:2"}, {"-om", "2"}, {"--fpga_mode", "2"}, {"--fpga_mode:2"}, {"-om", "$2"}}) {
        Fpga_generic::reset_options();
        auto r = parse(args);
        EXPECT_EQ(options.FPGA_mode, 2) << args[0];
        EXPECT_EQ(r[0].no, 31);
        EXPECT_EQ(r[0].error.code, 0);
    }
    Fpga_generic::reset_options();
    parse({"-A:2", "-sf", "0.5", "--lib:xise"});
    EXPECT_EQ(options._device_A, 2);
    EXPECT_DOUBLE_EQ(options._skew_factor, 0.5);
    EXPECT_EQ(options._libname, "xise");
}

TEST_F(GetOptTest, BadNumbersAreErrorsAndLeaveTheValue) {
    // The four values fail for different reasons: no digits, too large for a 32-bit integer (the
    // limit is 2147483647), a comma instead of a decimal point, and a number beyond the range of a
    // double.
    for (const auto& args : {std::vector<std::string>{"-om", "x"}, {"-om", "99999999999"}, {"-sf", "0,5"},
                             {"-sf", "1e999"}}) {
        const auto r = parse(args);
        EXPECT_EQ(r[0].error.code, 4) << args[1];
        EXPECT_EQ(r[0].arg_str, args[1]);
    }
    // The options are not reset between the cases, so finding the defaults here shows that none of
    // the four wrote a value.
    EXPECT_EQ(options.FPGA_mode, 3);
    EXPECT_DOUBLE_EQ(options._skew_factor, 0.8);
}

TEST_F(GetOptTest, Errors) {
    // -pB needs a value, but the next word begins with a sign and so starts an option of its own.
    // The missing value is error 1, and -v is still handled.
    auto r = parse({"-pB", "-v"});
    EXPECT_EQ(r[0].error.code, 1);
    EXPECT_EQ(r[0].no, 22);
    EXPECT_EQ(r[0].opt_str, "-pB");
    EXPECT_EQ(r[1].no, 26);  // parsing goes on

    r = parse({"-o", "-v"});
    EXPECT_EQ(r[0].error.code, 1);
    EXPECT_EQ(r[0].no, 3);
    EXPECT_EQ(options._output_file_str, "");

    r = parse({"-zz"});
    EXPECT_EQ(r.back().error.code, 2);
    EXPECT_EQ(r.back().error.text, "No valid option found");
    EXPECT_EQ(r.back().opt_str, "-zz");

    r = parse({"-+v"});
    EXPECT_EQ(r.back().error.code, 3);
    // The trailing blank belongs to the command line as the parser sees it, where a blank follows
    // each word.
    EXPECT_EQ(r.back().opt_str, "-+v ");
    r = parse({"+-v"});
    EXPECT_EQ(r.back().error.code, 3);

    r = parse({"design.v"});  // a positional word is never consumed
    EXPECT_EQ(r.back().error.code, 2);
    EXPECT_EQ(r.back().no, 0);
    EXPECT_EQ(r.back().opt_str, "design.v ");
    EXPECT_EQ(options._input_file_str, "");

    r = parse({});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].error.code, 0);
}

TEST_F(GetOptTest, WordsBetweenOptionsBelongToTheOption) {
    // A value reaches up to the next word that starts with a sign, so both words go to -i, joined
    // by one blank.
    parse({"-i", "design.v", "extra", "-v"});
    EXPECT_EQ(options._input_file_str, "design.v extra");

    Fpga_generic::reset_options();
    // +v takes no value, so the word after it is dropped; it must not end up as the input file.
    parse({"+v", "design.v", "-o", "out"});
    EXPECT_TRUE(options._verbose);
    EXPECT_EQ(options._output_file_str, "out");
    EXPECT_EQ(options._input_file_str, "");

    Fpga_generic::reset_options();
    parse({"-i", "file-name.v"});  // a hyphen inside a word starts nothing
    EXPECT_EQ(options._input_file_str, "file-name.v");
}

TEST_F(GetOptTest, QuotesKeepSignsInsideValues) {
    // The single quotes are part of the argument itself, not of a shell's syntax, so the parser
    // has to strip them.
    parse({"-kvf", "'my constraints.kvf'"});
    EXPECT_EQ(options._kvf_file_str, "my constraints.kvf");

    Fpga_generic::reset_options();
    parse({"-i", "'a -v b'"});
    EXPECT_EQ(options._input_file_str, "a -v b");
    EXPECT_FALSE(options._verbose);

    Fpga_generic::reset_options();
    parse({"-i", "a -v b"});  // unquoted, the sign after a blank ends the value
    EXPECT_EQ(options._input_file_str, "a");
    EXPECT_FALSE(options._verbose);
}

TEST_F(GetOptTest, SignAfterTwoBlanksStartsNoOption) {
    // Joining the words with a blank gives "design.v", the joining blank, and then " -v" with its
    // own blank. The sign thus follows two blanks, and the whole text is reported as left over.
    auto r = parse({"design.v", " -v"});
    EXPECT_EQ(r.back().error.code, 2);
    EXPECT_EQ(r.back().opt_str, "design.v  -v ");
    EXPECT_FALSE(options._verbose);
}

TEST_F(GetOptTest, BooleanValueOverridesTheSign) {
    bool flag = false;
    int32_t n = 0;
    // The Boolean rows of options_array take no value, so this case needs a table of its own. Its
    // row 0 gives the count of 2 that parse uses to end its loop.
    const std::vector<Get_opt::TOption> table = {
        {2, "", "", "", 0, false, 0, {}},
        {1, "flag", "X", "a flag with a value", 1, false, Get_opt::dt_boolean, &flag},
        {2, "num", "n", "a number", 1, false, Get_opt::dt_integer, &n},
    };
    struct Case { std::vector<std::string> args; bool start; bool result; };
    // Each flag starts as the opposite of the expected result, so a parser that leaves it
    // untouched fails. A value wins over the sign: "-X on" sets and "+X off" clears. An unknown
    // word such as "maybe" is no error, and with the minus sign the flag ends up cleared.
    const Case cases[] = {
        {{"-X", "on"}, false, true},     {{"+X", "off"}, true, false}, {{"-X", "TRUE"}, false, true},
        {{"+X", "0"}, true, false},      {{"-X", "maybe"}, true, false}, {{"+X"}, false, true},
        {{"--flag:1"}, false, true},
    };
    for (const auto& c : cases) {
        flag = c.start;
        auto r = parse(c.args, table);
        EXPECT_EQ(flag, c.result) << c.args[0];
        EXPECT_EQ(r[0].error.code, 0) << c.args[0];  // the sign counts as a value
    }
}

TEST_F(GetOptTest, GrammarHelpers) {
    // Positions count from 1: in "-A:2 x" the colon is character 3. Without a separator the result
    // is one past the end, so "-A" also gives 3.
    EXPECT_EQ(Get_opt::find_separator("-A:2 x"), 3);
    EXPECT_EQ(Get_opt::find_separator("-A 2"), 3);
    EXPECT_EQ(Get_opt::find_separator("-A"), 3);
    // The result is the length of the text belonging to the option, including the blank after it:
    // "-i a " is 5 characters. Inside quotes the sign does not end the value, so the second text
    // counts in full, 10. With no blank at the end it is the plain length, 4.
    EXPECT_EQ(Get_opt::EndofOption("-i a -v ", 2), 5);
    EXPECT_EQ(Get_opt::EndofOption("-i 'a -v' ", 2), 10);
    EXPECT_EQ(Get_opt::EndofOption("-i a", 2), 4);
    std::string s = "x -v y -v ";
    // Only the first occurrence is removed; the second "-v " must survive.
    Get_opt::clear_option(s, "-v ");
    EXPECT_EQ(s, "x y -v ");
}

TEST_F(GetOptTest, OptionToStr) {
    // The number tells how to read the target: 1 as an integer, 2 as a floating-point number, 3 as
    // a string, 4 as a Boolean. A missing target or an unknown number gives an empty string.
    EXPECT_EQ(Get_opt::OptionToStr(&options.FPGA_mode, 1), "3");
    EXPECT_EQ(Get_opt::OptionToStr(&options._skew_factor, 2), "0.8");
    EXPECT_EQ(Get_opt::OptionToStr(&options._libname, 3), "zede");
    EXPECT_EQ(Get_opt::OptionToStr(&options._crc, 4), "True");
    EXPECT_EQ(Get_opt::OptionToStr(&options._debug, 4), "False");
    EXPECT_EQ(Get_opt::OptionToStr({}, 1), "");
    EXPECT_EQ(Get_opt::OptionToStr(&options._crc, 7), "");
}

// A text ending in "\n\n" yields one empty last line, not two, which matters for the line counts
// below.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The marker text lets a test check that a line is absent, as ParameterDump does for the hidden
// option d.
std::string line_starting(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& x : lines)
        if (x.rfind(start, 0) == 0) return x;
    return "(missing)";
}

TEST_F(GetOptTest, HelpTextLayout) {
    // The directory and everything from the first dot on must go, so this name is shown as
    // "tarnu".
    Cmdline::set({"/opt/bin/tarnu.exe.old"});
    const std::string help = Get_opt::print_options(options_array, 53);
    const auto l = lines_of(help);
    // every one of the 53 options, then where simulation is explained
    ASSERT_EQ(l.size(), 7u + 53u + 1u + 3u + 1u);
    // The 65 lines are the heading at 0 to 6, the options at 7 to 59, one line at 60, the
    // simulation notes at 61 to 63 and an empty last line at 64.
    EXPECT_EQ(l[0], "tarnu");
    EXPECT_EQ(l[1], "usage: tarnu -i <input> -o <output> [options]");
    EXPECT_EQ(l[2], "");
    EXPECT_EQ(l[3], "Boolean options are set by +X and reset by -X (++name and --name with the long name).");
    EXPECT_EQ(l[4], "Options with a value take it after a blank or a colon (-om 2, -om:2).");
    EXPECT_EQ(l[5], "");
    EXPECT_EQ(l[6], "options:");
    // Counted from 0, the long name starts in column 18 (5 + 11 + 2) and the description in column
    // 46 (5 + 11 + 8 + 22), the same as in the lines with <arg>.
    EXPECT_EQ(l[7], "  -h," + std::string(11, ' ') + "  --help" + std::string(22, ' ') +
                        "display this information and exit");
    EXPECT_EQ(l[8], "  -i <arg>,       --input <arg>               input netlist");
    EXPECT_EQ(l[9], "  -o <arg>,       --output <arg>              result file");
    EXPECT_EQ(help.substr(help.size() - 2), "\n\n");
    EXPECT_EQ(l[61], "Simulation: <output>_00.v is the fast-simulation netlist (-fs: the normal form), for the cell");
    EXPECT_EQ(l[63], "writes the SDF in the form Icarus reads (compile with -gspecify).");
    auto find = [&](const std::string& start) { return line_starting(l, start); };
    EXPECT_EQ(find("  -om "), "  -om <arg>,      --fpga_mode <arg>           operation mode {1:lowpower, 2:economy, 3:speed} (default: 3)");
    EXPECT_EQ(find("  -sf "), "  -sf <arg>,      --skew_factor <arg>         skew factor: the share 0..1 of a data path's "
                              "delay the hold check counts (default: 0.8)");
    EXPECT_EQ(find("  -lib "), "  -lib <arg>,     --lib <arg>                 use {zede,xise,xvivado,yvivado,auto} library (default: zede)");
    EXPECT_EQ(find("  -kvf "), "  -kvf <arg>,     --kvf <arg>                 input KVF constraints file");
    EXPECT_EQ(find("  -m_spi "), "  -m_spi <arg>,   --SPI_m_mode <arg>          SPI master mode. Low digit is {0:disable, 1:single, 2:dual, 4:quad} (default: 0)");
    // hidden options are listed too; Boolean options with the signs that switch them
    EXPECT_EQ(find("  +/-d,"), "  +/-d,           ++/--debug                  debug mode (default: off)");
    EXPECT_EQ(find("  -A "), "  -A <arg>,       --A <arg>                   Vireon Device number {0: one die, pins named "
                             "by die pads; 1: one die; 2: two dies; 4: four dies}, chip 160x128 (0, 1), 160x260 (2), "
                             "324x260 (4); configuration files for 0 and 1 (default: 1)");
    EXPECT_EQ(find("  +/-v,"), "  +/-v,           ++/--verbose                verbose mode (default: off)");
    EXPECT_EQ(find("  +/-s,"), "  +/-s,           ++/--skew                   clock skew routing iteration (default: on)");
}

TEST_F(GetOptTest, ParameterDump) {
    options._pBox_XaYaXbYb = "1,2,3,4";
    options._libname = "a_long_library_name";
    Console::Capture cap;
    EXPECT_EQ(Get_opt::dump_params(options_array, 53, false, false), "");
    auto l = lines_of(cap.text());
    ASSERT_EQ(l.size(), 37u);
    EXPECT_EQ(l[0], "Command line Options:");
    // Name and value are each right-aligned in 8 columns around the colon; an empty value leaves 8
    // blanks.
    EXPECT_EQ(l[1], "       h:   False");
    EXPECT_EQ(l[2], "       i:        ");
    auto find = [&](const std::string& start) { return line_starting(l, start); };
    // The commas of the stored value are printed as points.
    EXPECT_EQ(find("      pB:"), "      pB: 1.2.3.4");
    EXPECT_EQ(find("      sf:"), "      sf:     0.8");
    EXPECT_EQ(find("   m_spi:"), "   m_spi:       0");
    // A value wider than its column is printed in full after one blank, not cut.
    EXPECT_EQ(find("     lib:"), "     lib: a_long_library_name");
    EXPECT_EQ(find("       d:"), "(missing)");

    // The capture would otherwise still hold the first dump, and the line count would be wrong.
    cap.clear();
    Get_opt::dump_params(options_array, 53, true, true);
    l = lines_of(cap.text());
    // With both switches on, the hidden options and the descriptions appear too: one heading and
    // 53 options.
    ASSERT_EQ(l.size(), 54u);
    EXPECT_EQ(l[1], "       h:   False   display this information and exit");
    EXPECT_EQ(l[53], "   lckrq:    True   PLL lock before output of clock");
}

}  // namespace
