// Port records of a .id file that cannot make a sound netlist stop the run at
// load, naming the file and the record: names the netlist writers cannot
// declare, a name used twice or by one bus in two directions, and IO buffer
// pads on signals that are no port or are ports of the other direction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Caeconst::IDkomp;
using TestSupport::run_tarnu;
using TestSupport::TempDir;

// Records of the run fixture: 8 a, 9 b (inputs through IBF lines 5, 6), 10
// pad#_I and 11 pad (the inout pad of IOBF line 3), 12 s and 13 co (outputs
// through OBF lines 7, 8).
struct Change {
    // Zero-based index into the fixture's name records; it is used unchecked, so it must be one
    // the fixture has.
    size_t record;
    // The whole stored name with its leading code byte: 5 for a port, 6 or 7 in the cases where a
    // pad sits on something that is no port.
    std::string name;
    // Carries the direction: the cases give an output or the inout pad 0 and an input a nonzero
    // value, so 3 on co makes it an input.
    uint32_t count;
};

// Runs the program on the fixture with some name records replaced. The netlist words stay as they
// are, so the buffers and their connections are the same in each run and only the names and
// directions differ.
TestSupport::RunResult run_with(const TempDir& dir, const std::vector<Change>& changes) {
    std::vector<IDkomp> names = TestSupport::run_fixture_names();
    for (const Change& c : changes) names[c.record] = IDkomp{c.name, c.count};
    const std::string fix = dir.sub("fix");
    // Both the names and the words are written anew on each call, so no change of an earlier case
    // carries over.
    TestSupport::write_fixture_files(fix, "d", TestSupport::run_fixture_words(), names);
    // Emptied before the run so that what lies in out afterwards comes from this run alone.
    fs::remove_all(dir.path() + "/out");
    dir.sub("out");
    // The paths are relative to the temporary folder, which keeps the file name in the messages at
    // fix/d.id.
    return run_tarnu({"-i", "fix/d", "-o", "out/top"}, dir.path());
}

TEST(PortCheck, UnsoundPortRecordsStopTheLoad) {
    // The code byte of a port record; the messages print the name without it.
    const std::string P = "\x05";
    struct Case {
        const char* what;
        std::vector<Change> changes;
        // The record the message must name: where two records conflict this is the one refused,
        // and the text names the other.
        size_t record;
        std::string message;
    };
    // A code byte and the name after it are separate literals where P is not used: in one literal
    // the a of signal a would be read as a further hex digit of \x07.
    const std::vector<Case> cases = {
        {"a bracket mutated", {{8, P + "crcS0]", 1}}, 8,
         "port crcS0] cannot be written in the Verilog netlist: it is written as crcS0], which is no Verilog name "
         "(a letter or _ first, then letters, digits, _ and $)"},
        {"negative bit", {{8, P + "b[-1]", 1}, {9, P + "b[0]", 1}}, 8,
         "port b[-1] cannot be written in the Verilog netlist: the bit select [-1] is no bit number (a decimal "
         "number from 0 to 999999999 in brackets at the end of the name)"},
        {"bit with a leading zero", {{8, P + "b[01]", 1}, {9, P + "b[0]", 1}}, 8,
         "port b[01] cannot be written in the Verilog netlist: the bit select [01] is no bit number (a decimal "
         "number from 0 to 999999999 in brackets at the end of the name)"},
        {"reserved word", {{8, P + "wire", 1}}, 8,
         "port wire cannot be written in the Verilog netlist: wire is a reserved word of Verilog"},
        {"escaped name without its blank", {{8, P + "\\a.b", 1}}, 8,
         "port \\a.b cannot be written in the Verilog netlist: the escaped name \\ad_b does not end with a blank"},
        {"longer than the port lists keep", {{8, P + "a" + std::string(45, '.'), 1}}, 8,
         "port a" + std::string(45, '.') + " cannot be written in the Verilog netlist: it is written as a" +
             [] {
                 // Each dot is written as d_, so the 46 characters of the port name become 1 + 2 *
                 // 45 = 91, over the limit of 80.
                 std::string s;
                 for (int i = 0; i < 45; ++i) s += "d_";
                 return s;
             }() +
             ", longer than 80 characters"},
        {"two names written alike", {{8, P + "x.y", 1}, {9, P + "xd_y", 1}}, 9,
         "port xd_y is written as xd_y, the name of port x.y (record 8)"},
        {"a single port named as a bus", {{8, P + "d[0]", 1}, {9, P + "d", 1}}, 9,
         "port d has the name of bus d, which record 8 (d[0]) has a bit of"},
        {"a bus bit named as a single port", {{8, P + "d", 1}, {9, P + "d[0]", 1}}, 9,
         "port d[0] is a bit of bus d, which record 8 (d) names as a single port"},
        {"one bus in two directions", {{8, P + "q[1]", 1}, {12, P + "q[0]", 0}}, 12,
         "port q[0] is an output, but bit q[1] (record 8) of the same bus is an input"},
        {"one bus as output and inout", {{11, P + "q[1]", 0}, {10, P + "q[1]#_I", 1}, {12, P + "q[0]", 0}}, 12,
         "port q[0] is an output, but bit q[1] (record 11) of the same bus is an inout"},
        {"output pad on a signal", {{12, "\x07" "s", 0}}, 12,
         "signal s is driven by the pad output 1 of the output buffer OBF at line 7 but is no port (a port record "
         "starts with code 5, this one with 7)"},
        {"input pad on a signal", {{8, "\x07" "a", 1}}, 8,
         "signal a reaches the pad input 1 of the input buffer IBF at line 5 but is no port (a port record starts "
         "with code 5, this one with 7)"},
        {"inout pad on a signal", {{11, "\x06" "pad", 0}}, 11,
         "signal pad is driven by the pad output 2 of the bidirectional buffer IOBF at line 3 but is no port (a "
         "port record starts with code 5, this one with 6)"},
        {"input port marked output", {{8, P + "a", 0}}, 8,
         "port a is marked as an output but feeds the pad input 1 of the input buffer IBF at line 5"},
        {"output port marked input", {{13, P + "co", 3}}, 13,
         "port co is marked as an input but is driven by the pad output 1 of the output buffer OBF at line 8"},
    };
    TempDir dir("port_check");
    for (const Case& c : cases) {
        const auto r = run_with(dir, c.changes);
        EXPECT_EQ(r.exit_code, 10) << c.what << "\n" << r.output;
        // A record takes 85 bytes in the name file, so record 8 is reported at offset 680 and
        // record 12 at 1020. The exit line follows directly, so the match also proves that nothing
        // is printed between the message and the stop.
        const std::string line = "FATAL ERROR: name file fix/d.id, record " + std::to_string(c.record) +
                                 " (offset " + std::to_string(85 * c.record) + "): " + c.message +
                                 "\nprogram finished with exit code: 10\n";
        EXPECT_NE(r.output.find(line), std::string::npos) << c.what << "\n" << r.output;
        // The stop comes at load, so not even a partial result may remain.
        EXPECT_TRUE(fs::is_empty(dir.path() + "/out")) << c.what;
    }
}

// Bus bits, escaped names and an inout bus pass and are declared as the
// netlist writers give them: Icarus reads the netlist.
TEST(PortCheck, LegalBusesAndEscapedNamesAreWritten) {
    const std::string P = "\x05";
    TempDir dir("port_check_ok");
    // The blank that ends the escaped name stands before the bit select, so records 8 and 9 are
    // bits 1 and 0 of one bus. Records 10 and 11 are the two sides of one inout pad and must name
    // the same bit.
    const auto r = run_with(dir, {{8, P + "\\a.b [1]", 1},
                                  {9, P + "\\a.b [0]", 1},
                                  {10, P + "io[0]#_I", 1},
                                  {11, P + "io[0]", 0},
                                  {12, P + "y[1]", 0},
                                  {13, P + "y[0]", 0}});
    // Fatal on failure, as the checks below read the netlist this run writes.
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::ifstream f(dir.path() + "/out/top_00.v");
    const std::string v((std::istreambuf_iterator<char>(f)), {});
    // The dot is written as d_, and the blank before the semicolon has to stay: without it the
    // semicolon would belong to the escaped name.
    EXPECT_NE(v.find("input  [1:0]\\ad_b ;"), std::string::npos) << v;
    EXPECT_NE(v.find("output [1:0]y;"), std::string::npos) << v;
    // A lone bit 0 is still declared as a bus, with the range [0:0].
    EXPECT_NE(v.find("inout  [0:0]io;"), std::string::npos) << v;
    // The models in simlib define the cells the netlist instantiates. Only the compilation counts,
    // so its result is discarded and the messages are kept for the failure text.
    const std::string cmd = "cd " + dir.path() + " && iverilog -o /dev/null out/top_00.v " +
                            TestSupport::source_dir() + "/simlib/*.v > iverilog.txt 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << TestSupport::read_file(dir.path() + "/iverilog.txt");
}

}  // namespace
