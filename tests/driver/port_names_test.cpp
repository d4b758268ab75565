// Port names the run cannot keep apart stop it at the constraints step, naming
// the ports: names of the forms the netlist writers give their own nets and
// instances (the written netlist would join such a port to a net or declare it
// twice), and names that differ only in case (pins are matched to ports
// ignoring case). Names close to those forms pass and the netlist compiles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/function_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::run_tarnu;
using TestSupport::TempDir;

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A register and two gates between input ports i0..i3 and output ports o0..o2,
// the ports named as the case gives them (a bus when the name holds [..]).
std::string design(const std::vector<std::string>& in, const std::vector<std::string>& out) {
    std::string ports, decl;
    std::set<std::string> declared;
    auto declare = [&](const std::string& dir, const std::string& name) {
        const auto bit = name.find('[');
        const std::string base = bit == std::string::npos ? name : name.substr(0, bit);
        if (!declared.insert(base).second) return;
        ports += (ports.empty() ? "" : " ") + base + ",";
        decl += "  " + dir + (bit == std::string::npos ? " " : " [1:0] ") + base + ";\n";
    };
    for (const auto& n : in) declare("input", n);
    for (const auto& n : out) declare("output", n);
    ports.pop_back();
    return "module top(" + ports + ");\n" + decl +
           "  wire c1, a1, b1, d1, m, n, r;\n"
           "  IBF i0 (.I(" + in[0] + "), .Y(c1));\n"
           "  IBF i1 (.I(" + in[1] + "), .Y(a1));\n"
           "  IBF i2 (.I(" + in[2] + "), .Y(b1));\n"
           "  IBF i3 (.I(" + in[3] + "), .Y(d1));\n"
           "  AND g1 (.I0(a1), .I1(b1), .O(m));\n"
           "  XOR g2 (.I0(m), .I1(d1), .O(n));\n"
           "  DRSE r1 (.CK(c1), .D(n), .E(1'b1), .Q(r), .RB(1'b1), .SB(1'b1));\n"
           "  OBF o0 (.A(r), .O(" + out[0] + "));\n"
           "  OBF o1 (.A(m), .O(" + out[1] + "));\n"
           "  OBF o2 (.A(n), .O(" + out[2] + "));\n"
           "endmodule\n";
}

const char* const net_form =
    "has the form na<line>_<output>, the name the Verilog netlist writer gives the net of a cell output: the "
    "written netlist would use the name twice; rename the port";
const char* const instance_form =
    "has the form _a<line>, the name the Verilog netlist writer gives a cell instance: the written netlist would "
    "use the name twice; rename the port";

TEST(PortNames, NamesTheRunCannotKeepApartStopNamingThePorts) {
    struct Case {
        const char* what;
        std::vector<std::string> in, out;
        std::vector<std::string> lines;  // in the order printed, then the stop
    };
    const std::vector<Case> cases = {
        {"input named as a cell output's net", {"clk", "na5_1", "b", "c"}, {"q", "y", "z"},
         {"FATAL ERROR: Port na5_1 " + std::string(net_form)}},
        {"output named as a part's inner net", {"clk", "a", "b", "c"}, {"q", "na3_2_i", "z"},
         {"FATAL ERROR: Port na3_2_i " + std::string(net_form)}},
        {"input named as an instance", {"clk", "a", "_a6", "c"}, {"q", "y", "z"},
         {"FATAL ERROR: Port _a6 " + std::string(instance_form)}},
        {"bus named as a part instance, told once", {"clk", "_a6_1[0]", "_a6_1[1]", "c"}, {"q", "y", "z"},
         {"FATAL ERROR: Port _a6_1[0] " + std::string(instance_form)}},
        {"escaped name of an unused output's net", {"clk", "a", "b", "c"}, {"q", "y", "\\_d0 "},
         {"FATAL ERROR: Port \\_d0  has the form _d<number>, the name the Verilog netlist writer gives an unused "
          "cell output: the written netlist would use the name twice; rename the port"}},
        {"ports alike but case", {"clk", "a", "A", "c"}, {"q", "y", "Q"},
         {"FATAL ERROR: The ports A and a differ only in case: pins are matched to ports ignoring case, so they "
          "would share one pad; rename all but one of them",
          "FATAL ERROR: The ports Q and q differ only in case: pins are matched to ports ignoring case, so they "
          "would share one pad; rename all but one of them"}},
        {"bus bits alike but case, across directions", {"clk", "d[0]", "d[1]", "c"}, {"D[0]", "D[1]", "z"},
         {"FATAL ERROR: The ports D[0] and d[0] differ only in case: pins are matched to ports ignoring case, so "
          "they would share one pad; rename all but one of them",
          "FATAL ERROR: The ports D[1] and d[1] differ only in case: pins are matched to ports ignoring case, so "
          "they would share one pad; rename all but one of them"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir("port_names");
        write(dir.path() + "/in.v", design(c.in, c.out));
        dir.sub("out");
        const auto r = run_tarnu({"-i", "in.v", "-o", "out/top"}, dir.path());
        EXPECT_EQ(r.exit_code, 10) << r.output;
        std::string want;
        for (const auto& l : c.lines) want += l + "\n";
        EXPECT_TRUE(has(r.output, "\n" + want + "program finished with exit code: 10\n")) << r.output;
        EXPECT_FALSE(has(r.output, "MAPPER")) << r.output;
        EXPECT_FALSE(fs::exists(dir.path() + "/out/top_00.v"));
    }
}

// Names one step away from the writers' forms are ports like any other: the
// run goes through and Icarus reads both netlist forms with the models.
TEST(PortNames, NamesCloseToTheWritersFormsAreWritten) {
    const std::string iverilog = TestSupport::find_program("iverilog");
    const std::vector<std::string> lib = TestSupport::simlib_files();
    if (iverilog.empty() || lib.empty()) GTEST_SKIP() << "iverilog or simlib/ missing";
    const TempDir dir("port_names_ok");
    write(dir.path() + "/in.v", design({"NA5_1", "na5", "_a6x", "_d"}, {"na5_1_o", "_b", "nA3_2"}));
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast form" : "normal form");
        const std::string out = dir.sub(fast ? "fast" : "normal") + "/top";
        std::vector<std::string> args = {"-i", "in.v", "-o", out};
        if (!fast) args.push_back("-fs");
        const auto r = run_tarnu(args, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.output;
        std::vector<std::string> iargs = {"-o", out + ".vvp", out + "_00.v"};
        iargs.insert(iargs.end(), lib.begin(), lib.end());
        const auto c = TestSupport::run_program(iverilog, iargs, dir.path());
        EXPECT_EQ(c.exit_code, 0) << c.output;
    }
}

}  // namespace
