/*
 * Runs the whole reduction, Reduce::remove_obsolete, on small hand-built netlists and checks it
 * from two sides: the text it prints and the store it leaves behind. Options and reduction state
 * are global, so a test sets them before the call, and the Console::Capture must also exist by
 * then to catch the messages. build() takes the snapshot that equiv() compares with afterwards,
 * while invariant() checks the references in both directions. The netlists give a known pass work
 * in a known loop, which makes loop numbers and counts predictable.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "reduce/reduce_fixture.h"

namespace {

using namespace TestReduce;

struct DriverTest : ReduceTest {
    // AND(20, 21) to port 30: nothing to reduce.
    void quiet_netlist() {
        // A line is given as {type word, inputs, outputs}, a connection as {source line, output,
        // target line, input}, with inputs counted from 1.
        build({{1, {AN, 2, 1}}, {20, in_port()}, {21, in_port()}, {30, out_port()}},
              {{20, 1, 1, 1}, {21, 1, 1, 2}, {1, 1, 30, 1}}, 20);
    }

    // Generic cells that exercise most passes: POWER, NA2 into NO2, a DS with
    // a constant data input, a JK, a DN held by a DS (an enable), EXN of one
    // signal twice, a duplicate AND, and an ADDF with two constant inputs.
    void generic_netlist() {
        std::map<int32_t, LineDesc> lines{
            {1, {generic("POWER"), 0, 2}}, {2, {generic("NA2"), 2, 1}}, {3, {generic("NO2"), 2, 1}},
            {4, {generic("DS"), 3, 1}},    {5, {generic("JK"), 3, 2}},  {6, {generic("DN"), 2, 2}},
            {7, {generic("DS"), 3, 1}},    {8, {generic("EXN"), 2, 1}}, {9, {generic("AN2"), 2, 1}},
            {11, {generic("ADDF"), 3, 2}},
        };
        for (int32_t p = 20; p <= 25; ++p) lines[p] = in_port();
        for (int32_t p = 30; p <= 38; ++p) lines[p] = out_port();
        // {1, 2, 4, 2} puts output 2 of the POWER cell on the B input of DS 4. {7, 1, 6, 1} and
        // {6, 1, 7, 3} close the loop in which DN 6 holds its value through DS 7 while port 22 is
        // 0.
        build(lines,
              {{1, 1, 11, 2}, {1, 1, 11, 3}, {1, 2, 4, 2},  {20, 1, 2, 1}, {21, 1, 2, 2}, {2, 1, 3, 1},
               {22, 1, 3, 2}, {3, 1, 30, 1}, {23, 1, 4, 1}, {24, 1, 4, 3}, {4, 1, 31, 1}, {20, 1, 5, 1},
               {25, 1, 5, 2}, {21, 1, 5, 3}, {5, 1, 32, 1}, {5, 2, 33, 1}, {7, 1, 6, 1},  {25, 1, 6, 2},
               {6, 1, 7, 3},  {6, 1, 34, 1}, {22, 1, 7, 1}, {20, 1, 7, 2}, {20, 1, 8, 1}, {20, 1, 8, 2},
               {8, 1, 35, 1}, {20, 1, 9, 1}, {21, 1, 9, 2}, {9, 1, 36, 1}, {20, 1, 11, 1}, {11, 1, 37, 1},
               {11, 2, 38, 1}},
              20);
    }
};

TEST_F(DriverTest, WithoutVerboseNothingIsPrintedAndQuietStays) {
    generic_netlist();
    // SetUp leaves quiet at true, so it is turned off here; otherwise the last check would hold
    // even if the reduction never set it.
    Newnet::state.quiet = false;
    Console::Capture cap;
    Reduce::remove_obsolete(net());
    EXPECT_EQ(cap.text(), "");
    EXPECT_TRUE(Newnet::state.quiet);
}

// The first loop heading covers the opening passes and the second the first repeatable iteration.
// As that one changes nothing, no third heading may follow. Comparing the complete text also fixes
// the order of the passes, so moving a pass or rewording a message has to be repeated here.
TEST_F(DriverTest, VerbosePrintsThePrefixAndOneIterationWhenNothingChanges) {
    quiet_netlist();
    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    Reduce::remove_obsolete(net());
    EXPECT_FALSE(Newnet::state.quiet);
    const std::string dots = "..........................\n";
    const std::string expected =
        "    1. loop\n" + dots +
        "\nDelete unused Components (output not connected)\nNumber of deleted Components: 0\n"
        "\nDelete non-inverting buffers\nNumber of deleted buffers: 0\n"
        "\nDelete inverting buffers\nNumber of deleted inverting buffers: 0\n"
        "\nSet 0/1 signal immediately at input\nNumber of deleted POWER-Components: 0\n"
        "\nDelete inverting outputs of flip-flop and latches\nNumber of Components with deleted second output: 0\n"
        "\nReplace gates with inverting output by non-inverting gates\nNumber of replaced gates: 0\n"
        "\nDelete unused carry multiplexer\nNumber of deleted Components: 0\n"
        "\nReduce gates with 0/1 connection at input\nNumber of deleted inputs: 0\nNumber of deleted gates:  0\n"
        "\nDelete multiple identical inputs at gates and multiplexers\nNumber of deleted inputs: 0\n"
        "    2. loop\n" + dots +
        "\nReduce gates with 0/1 connection at input\nNumber of deleted inputs: 0\nNumber of deleted gates:  0\n"
        "\nDelete multiple identical inputs at gates and multiplexers\nNumber of deleted inputs: 0\n"
        "\nReplace double identical functions\nNumber of deleted Components: 0\n"
        "\nCombine gates with identical function to those having more inputs\n"
        "Number of combined gates: 0\nNumber of deleted gates:   0\n"
        "\nReplace special Components, e.g. JK-FFs\nNumber of replaced Components: 0\n"
        "\nDelete unused Components left now\nNumber of deleted Components: 0\n";
    EXPECT_EQ(cap.text(), expected);
    // Entry 0 holds the number of merged pairs, so a merge pass that ran without a find leaves {0,
    // 0} and not an empty list.
    EXPECT_EQ(Reduce::state.cross_repl_arr, (Reduce::T2lintarr{{0, 0}}));
}

TEST_F(DriverTest, AGenericNetlistIsReducedToAnEquivalentOne) {
    generic_netlist();
    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    Reduce::remove_obsolete(net());
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(equiv(), "");
    for (int32_t L = 1; L < 20; ++L) {
        // A freed line has no net line to read, so it must be skipped before type() follows its
        // pointer.
        if (freed(L)) continue;
        // Primitive type words have the top bit set and are negative; a generic word is record *
        // 65536 + 3 and positive.
        EXPECT_LT(type(L), 0) << "line " << L << " is still a generic cell";
    }
    // 1 is the POWER cell, 7 became an enable, 9 was merged into 2, 10 was never used and 11 is
    // the adder with constant inputs.
    for (int32_t L : {1, 7, 9, 10, 11}) EXPECT_TRUE(freed(L)) << L;
    // With 23 as select, 23 ? 1 : 24 has the same value as 23 OR 24.
    EXPECT_EQ(type(4), OR);               // DS with B = 1
    EXPECT_EQ(type(5), DFF);              // the JK ...
    EXPECT_EQ(type(8), DS);               // ... with its multiplexer in the line the EXN left
    EXPECT_EQ(nl(6)[0], 5);               // DN with the enable of the DS that held it
    EXPECT_EQ(nl(6)[5], ref(22));
    EXPECT_EQ(Reduce::state.cross_repl_arr, (Reduce::T2lintarr{{1, 0}, {2, 9}}));
    // Counts of passes that found something, and loop 3 as the last one.
    const std::string& out = cap.text();
    EXPECT_NE(out.find("Number of deleted POWER-Components: 1\n"), std::string::npos);
    EXPECT_NE(out.find("Number of Components with deleted second output: 1\n"), std::string::npos);
    EXPECT_NE(out.find("    3. loop\n"), std::string::npos);
    EXPECT_EQ(out.find("    4. loop\n"), std::string::npos);
}

TEST_F(DriverTest, AnIterationCountsOnlyItsOwnDeletedInputs) {
    // The first iteration's identical-input pass removes a repeated input; the
    // next iteration's constant pass reports 0.
    build({{1, {AN, 3, 1}}, {2, {AN, 2, 1}}, {20, in_port()}, {21, in_port()}, {30, out_port()}, {31, out_port()}},
          {{20, 1, 1, 1}, {20, 1, 1, 2}, {21, 1, 1, 3}, {20, 1, 2, 1}, {21, 1, 2, 2}, {1, 1, 30, 1}, {2, 1, 31, 1}},
          20);
    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    Reduce::remove_obsolete(net());
    const std::string& out = cap.text();
    // The text is cut at this heading because the constant pass prints a 0 in the first loop too;
    // a search through the whole text would find that one and prove nothing.
    const size_t loop2 = out.find("    2. loop\n");
    ASSERT_NE(loop2, std::string::npos);
    // Loop 2 still merges AND 2 with AND 1, so one more loop is needed to find that nothing
    // changes any longer.
    const size_t loop3 = out.find("    3. loop\n");
    // Prefix: the repeated input goes; loop 2 merges the now equal gates.
    EXPECT_NE(out.substr(0, loop2).find("identical inputs at gates and multiplexers\nNumber of deleted inputs: 1\n"),
              std::string::npos);
    // A count carried over from the first loop would show up here as 1.
    EXPECT_NE(out.substr(loop2).find("Reduce gates with 0/1 connection at input\nNumber of deleted inputs: 0\n"),
              std::string::npos);
    EXPECT_NE(loop3, std::string::npos);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(equiv(), "");
}

TEST_F(DriverTest, WithoutRifNoDuplicatesAreMerged) {
    build({{1, {AN, 2, 1}}, {2, {AN, 2, 1}}, {20, in_port()}, {21, in_port()}, {30, out_port()}, {31, out_port()}},
          {{20, 1, 1, 1}, {21, 1, 1, 2}, {20, 1, 2, 1}, {21, 1, 2, 2}, {1, 1, 30, 1}, {2, 1, 31, 1}}, 20);
    Fpga_generic::options._verbose = true;
    Fpga_generic::options._reduce_double_identical_function = false;
    Console::Capture cap;
    Reduce::remove_obsolete(net());
    EXPECT_EQ(cap.text().find("Replace double identical functions"), std::string::npos);
    EXPECT_TRUE(Reduce::state.cross_repl_arr.empty());
    EXPECT_FALSE(freed(2));
}

TEST_F(DriverTest, DebugDumpsGoBesideTheOutput) {
    generic_netlist();
    Fpga_generic::options._debug = true;
    // The trailing slash is needed, as path and name are joined directly in front of the suffix.
    Fpga_generic::state.output_file_path = dir + "/";
    Fpga_generic::state.output_file_name = "design";
    Console::Capture cap;
    Reduce::remove_obsolete(net());
    for (const char* suffix : {"_00", "_01", "_double_func"})
        EXPECT_TRUE(std::filesystem::exists(dir + "/design" + suffix + ".prn")) << suffix;
    EXPECT_FALSE(std::filesystem::exists(dir + "/design_addf.prn"));
    EXPECT_FALSE(Newnet::state.quiet);  // debug prints as verbose does
}

TEST_F(DriverTest, TheLoopStopsAtItsCapWithAWarning) {
    // Loop 2 merges the equal ANDs 1 and 2, which leaves OR 3 with a repeated
    // input for loop 3.
    build({{1, {AN, 2, 1}}, {2, {AN, 2, 1}}, {3, {OR, 2, 1}}, {20, in_port()}, {21, in_port()}, {30, out_port()}},
          {{20, 1, 1, 1}, {21, 1, 1, 2}, {20, 1, 2, 1}, {21, 1, 2, 2}, {1, 1, 3, 1}, {2, 1, 3, 2}, {3, 1, 30, 1}},
          20);
    // A cap of 1 ends the reduction while OR 3 still reads the same signal twice. Stopping early
    // may leave work undone, but the netlist has to stay consistent and equivalent.
    Reduce::state.max_reduce_loops = 1;
    Console::Capture cap;
    Reduce::remove_obsolete(net());
    // The warning appears although verbose is off.
    EXPECT_EQ(cap.text(), "WARNING: Netlist reduction stopped after 1 loops that still changed the netlist\n");
    EXPECT_FALSE(freed(3));
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(equiv(), "");
    // The second call continues on the store the first one left. With room for more loops, OR 3
    // with its two equal inputs goes away, and no warning is printed.
    Reduce::state.max_reduce_loops = 1000;
    cap.clear();
    Reduce::remove_obsolete(net());
    EXPECT_EQ(cap.text(), "");
    EXPECT_TRUE(freed(3));
}

}  // namespace
