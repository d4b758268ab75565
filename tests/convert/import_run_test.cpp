// The import as a user runs it, on netlists that Yosys writes from the RTL
// corpus (tests/designs) and on small hand-written netlists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using TestSupport::run_tarnu;
using TestSupport::TempDir;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every input found its driver (the summary line counts none).
bool all_driven(const std::string& out) {
    return !has(out, "inputs without driver") || has(out, "WARNING: 0 inputs without driver");
}

const std::vector<std::string> xilinx_designs{"counter", "alu", "fsm", "latch_user", "hier_clock", "bram_delay", "bram_rom"};

class GenericImport : public ::testing::TestWithParam<std::string> {};

// Generic-cell netlists convert in the default library mode and the run goes on.
TEST_P(GenericImport, ConvertsAndTheRunGoesOn) {
    if (TestSupport::yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string& d = GetParam();
    const TempDir dir("import_generic");
    TestSupport::GenericOptions opt;
    opt.pads = d != "shift_reg" && d != "alu";  // without pads, ports meet logic and assigns
    const auto flow = TestSupport::generic_flow(TestSupport::corpus_design(d), d, dir.path(), opt);
    ASSERT_TRUE(flow.ok) << flow.log;
    const std::string out = dir.sub("out") + "/" + d;
    const auto r = run_tarnu({"-i", flow.netlist, "-o", out}, dir.path());
    // without pads the run ends in the placement, which needs at least one
    if (opt.pads)
        EXPECT_EQ(r.exit_code, 0) << r.output;
    else
        EXPECT_TRUE(TestSupport::stopped_without_pads(r)) << r.output;
    EXPECT_TRUE(has(r.output, "Library Mode used: ZEDE_Vireon")) << r.output;
    EXPECT_TRUE(has(r.output, "Conversion finished!\nASCII netlist generated: " + out + "_x_convert.prn")) << r.output;
    EXPECT_TRUE(all_driven(r.output)) << r.output;
    EXPECT_TRUE(has(r.output, "Read " + out + ".net")) << r.output;
    EXPECT_EQ(has(r.output, "End of Place & Route"), opt.pads) << r.output;
    for (const char* ext : {".net", ".id", ".pos", ".refcomp", ".refwire", ".refparam", "_x_convert.prn"})
        EXPECT_TRUE(std::filesystem::exists(out + ext)) << ext;
}

INSTANTIATE_TEST_SUITE_P(Corpus, GenericImport, ::testing::ValuesIn(TestSupport::generic_flow_designs()),
                         [](const auto& info) { return info.param; });

class XilinxImport : public ::testing::TestWithParam<std::string> {};

// Netlists of the Xilinx flow, with and without attributes, parse and get
// their netlist and reference files; reading them back into generic cells
// waits for the replacement of the vendor cells.
TEST_P(XilinxImport, ParsesAndWritesTheFiles) {
    if (TestSupport::yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string& d = GetParam();
    const TempDir dir("import_xilinx");
    const auto flow = TestSupport::xilinx_flow(TestSupport::corpus_design(d), d, dir.path());
    ASSERT_TRUE(flow.ok) << flow.log;
    for (const auto& [file, lib] : {std::pair{flow.netlist, "auto"}, std::pair{flow.netlist_attr, "yvivado"}}) {
        const std::string out = dir.path() + "/out_" + lib;
        const auto r = run_tarnu({"-i", file, "-o", out, "-lib", lib, "-v"}, dir.path());
        EXPECT_TRUE(has(r.output, "X_CONVERT Netlist Converter")) << r.output;
        EXPECT_TRUE(has(r.output, "Library Mode used: YoSys")) << r.output;
        EXPECT_TRUE(has(r.output, " Lines read\n")) << r.output;
        EXPECT_TRUE(has(r.output, "found components:\n")) << r.output;
        EXPECT_FALSE(has(r.output, "FATAL ERROR: (")) << file << "\n" << r.output;
        EXPECT_TRUE(all_driven(r.output)) << r.output;
        EXPECT_TRUE(has(r.output, "SAVE_NET\n")) << r.output;
        for (const char* ext : {".refwire", ".refparam", ".refcomp", ".net", ".id", ".pos"})
            EXPECT_TRUE(std::filesystem::exists(out + ext)) << ext;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, XilinxImport, ::testing::ValuesIn(xilinx_designs),
                         [](const auto& info) { return info.param; });

// A flattened hierarchy: the escaped names of the submodules' nets and cells
// reach the reference files whole, bit selects included.
TEST(ImportRun, FlattenedHierarchyKeepsEscapedNames) {
    if (TestSupport::yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("import_hier");
    const auto flow = TestSupport::xilinx_flow(TestSupport::corpus_design("hier_clock"), "hier_clock", dir.path());
    ASSERT_TRUE(flow.ok) << flow.log;
    const std::string out = dir.path() + "/h";
    const auto r = run_tarnu({"-i", flow.netlist, "-o", out, "-lib", "auto"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string refcomp = TestSupport::read_text_file(out + ".refcomp");
    const std::string refwire = TestSupport::read_text_file(out + ".refwire");
    EXPECT_TRUE(has(refcomp, " BUFG                      \\u_clk.u_bufg \n")) << refcomp;
    EXPECT_TRUE(has(refwire, " \\u_cnt.count [0]\n")) << refwire;
    EXPECT_TRUE(has(refwire, " \\u_clk.clk_out \n")) << refwire;
}

TEST(ImportRun, CellsOutsideTheTableAndForeignFilesStop) {
    const TempDir dir("import_stops");
    const std::string dsp = dir.path() + "/dsp.v";
    std::ofstream(dsp) << "/* Generated by Yosys 0.23 */\nmodule m(a, p);\n  input [17:0] a;\n  output [35:0] p;\n"
                          "  DSP48E1 #(.AREG(32'sd0)) d (\n    .A({ 12'h000, a }),\n    .P(p)\n  );\nendmodule\n";
    auto r = run_tarnu({"-i", dsp, "-o", dir.path() + "/m", "-lib", "auto"}, dir.path());
    EXPECT_EQ(r.exit_code, 10) << r.output;
    EXPECT_TRUE(has(r.output, "FATAL ERROR: (5): Component DSP48E1 not found!")) << r.output;
    EXPECT_TRUE(has(r.output, "8 Lines read\n")) << r.output;

    const std::string plain = dir.path() + "/plain.v";
    std::ofstream(plain) << "module m(a, y);\n input a;\n output y;\n LUT1 u (.I0(a), .O(y));\nendmodule\n";
    r = run_tarnu({"-i", plain, "-o", dir.path() + "/p", "-lib", "auto"}, dir.path());
    // a plain netlist without a tool signature: the missing signature is told, and how to choose the library
    EXPECT_EQ(r.exit_code, 100) << r.output;
    EXPECT_TRUE(has(r.output, "\nFATAL ERROR: " + plain + ": no tool signature found (a line naming Yosys, Xilinx, "
                              "Korvane or ZEDE before the module line), so the library cannot be detected; choose "
                              "it with -lib zede, -lib yvivado, -lib xvivado or -lib xise\n"))
        << r.output;
    EXPECT_FALSE(has(r.output, "File does not seem to have Verilog format!")) << r.output;
    EXPECT_FALSE(has(r.output, "no module with an instance statement")) << r.output;

    r = run_tarnu({"-i", dir.path() + "/missing.v", "-o", dir.path() + "/p"}, dir.path());
    EXPECT_EQ(r.exit_code, 100) << r.output;
    EXPECT_TRUE(has(r.output, "FATAL ERROR: Cannot read " + dir.path() + "/missing.v: No such file or directory\n"))
        << r.output;

    const std::string cut = dir.path() + "/cut.v";
    std::ofstream(cut) << "// yosys\nmodule m(a, y);\n input a;\n output y;\n LUT1 u (.I0(a), .O(y));\n";
    r = run_tarnu({"-i", cut, "-o", dir.path() + "/c", "-lib", "auto"}, dir.path());
    EXPECT_EQ(r.exit_code, 10) << r.output;
    EXPECT_TRUE(has(r.output, "FATAL ERROR: (5): Unexpected end of file: endmodule missing")) << r.output;
}

}  // namespace

namespace {

std::vector<std::string> simlib_files() {
    std::vector<std::string> v;
    const std::string dir = TestSupport::source_dir() + "/simlib";
    if (!std::filesystem::is_directory(dir)) return v;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".v") v.push_back(e.path().string());
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// Escaped port names are written under their own names, in both netlist
// forms: brackets inside one are part of the name (no bus), and a name longer
// than the name file keeps is shortened with a warning and still ends with
// its blank. The netlists compile with the cell library.
TEST(ImportRun, EscapedPortNamesAreWrittenWhole) {
    const std::string iverilog = TestSupport::find_program("iverilog");
    const std::vector<std::string> lib = simlib_files();
    if (iverilog.empty() || lib.empty()) GTEST_SKIP() << "iverilog or simlib/ missing";
    const TempDir dir("import_escaped");
    const std::string longname = "\\" + std::string(3000, 'e') + " ";
    const std::string in = dir.path() + "/esc.v";
    std::ofstream(in) << "/* Generated by Yosys 0.23 */\nmodule esc(\\en[3] , " << longname << ", d, q);\n"
                      << "  input \\en[3] ;\n  input " << longname << ";\n  input d;\n  output q;\n"
                      << "  wire a, b, c, y;\n"
                      << "  IBUF i0 (.I(\\en[3] ), .O(a));\n  IBUF i1 (.I(" << longname << "), .O(b));\n"
                      << "  IBUF i2 (.I(d), .O(c));\n"
                      << "  LUT3 #(.INIT(8'h96)) l (.I0(a), .I1(b), .I2(c), .O(y));\n"
                      << "  OBUF o (.I(y), .O(q));\nendmodule\n";
    const std::string shortened = "\\" + std::string(77, 'e') + " ";
    for (const bool fast : {true, false}) {
        const std::string out = dir.sub(fast ? "fast" : "normal") + "/esc";
        std::vector<std::string> args = {"-i", in, "-o", out, "-lib", "xvivado"};
        if (!fast) args.push_back("-fs");
        const auto r = run_tarnu(args, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_TRUE(has(r.output, "WARNING: (4): Port " + longname.substr(0, 100) + "... (3002 characters) is written "
                                  "as " + shortened + ": the name file keeps 79 characters of a port name"))
            << r.output;
        const std::string text = TestSupport::read_text_file(out + "_00.v");
        EXPECT_TRUE(has(text, "input  \\en[3] ;")) << text.substr(0, 2000);
        EXPECT_TRUE(has(text, "input  " + shortened + ";")) << text.substr(0, 2000);
        std::vector<std::string> cargs = {"-o", dir.path() + "/net.vvp", "-s", "esc", out + "_00.v"};
        cargs.insert(cargs.end(), lib.begin(), lib.end());
        const auto c = TestSupport::run_program(iverilog, cargs, dir.path(), 300);
        EXPECT_EQ(c.exit_code, 0) << c.output;
    }
}
