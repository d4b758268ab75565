// The bundled example goes through tarnu as scripts/run-example runs it (the
// Yosys Xilinx netlist with -lib xvivado, the pins of examples/counter.kvf,
// the Icarus SDF): exit code 0, every port on the pad the file gives, the
// internal netlist behaves like the counter's RTL, and the README's testbench
// (ports connected by name, unit ns) passes on the written netlist with and
// without its delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/netlist_equiv.h"
#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> simlib_files() {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(source_dir() + "/simlib"))
        if (e.path().extension() == ".v") v.push_back(e.path().string());
    std::sort(v.begin(), v.end());
    return v;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Port -> pad of the pin statements (Pin_in/Pin_out "port" <loc> = "pad") of
// a KVF text or a pin file; comment lines are skipped.
std::map<std::string, std::string> pads_of(const std::string& text, const std::string& loc) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Pin_in", 0) != 0 && line.rfind("Pin_out", 0) != 0) continue;
        const size_t a = line.find('"'), b = line.find('"', a + 1);
        const size_t l = line.find(" " + loc + " ", b);
        const size_t c = line.find('"', l), d = line.find('"', c + 1);
        if (b == std::string::npos || l == std::string::npos || d == std::string::npos) continue;
        out[line.substr(a + 1, b - a - 1)] = line.substr(c + 1, d - c - 1);
    }
    return out;
}

// What vvp prints for examples/counter_tb.v on the written netlist; with an
// SDF the delays are annotated (tb_defines "-DSDF=...").
RunResult simulate_example(const std::string& dir, const std::string& netlist, const std::string& sdf) {
    const std::string iverilog = find_program("iverilog"), vvp = find_program("vvp");
    std::vector<std::string> args = {"-o", dir + "/sim.vvp"};
    if (!sdf.empty()) {
        args.push_back("-gspecify");
        args.push_back("-DSDF=\"" + sdf + "\"");
    }
    args.push_back(source_dir() + "/examples/counter_tb.v");
    args.push_back(netlist);
    for (const std::string& f : simlib_files()) args.push_back(f);
    RunResult c = run_program(iverilog, args, dir, 300);
    if (c.exit_code != 0) return c;
    return run_program(vvp, {"-n", dir + "/sim.vvp"}, dir, 300);
}

}  // namespace

TEST(BundledExample, RunsThroughAndMatchesItsRtl) {
    const TempDir dir("example");
    const std::string stem = dir.path() + "/counter";
    const RunResult run = run_tarnu({"-i", source_dir() + "/examples/counter.v", "-o", stem, "-lib", "xvivado", "-kvf",
                                     source_dir() + "/examples/counter.kvf", "+ics"},
                                    dir.path());
    ASSERT_EQ(run.exit_code, 0) << log_tail(run.output);
    EXPECT_NE(run.output.find("\nConversion finished!\n"), std::string::npos) << log_tail(run.output);
    EXPECT_NE(run.output.find("\nEnd of Place & Route"), std::string::npos) << log_tail(run.output);
    EXPECT_EQ(run.output.find("FATAL"), std::string::npos) << log_tail(run.output);
    EXPECT_EQ(run.output.find("WARNING: +ics"), std::string::npos) << log_tail(run.output);

    // every pin statement of the example file took its pad
    const std::map<std::string, std::string> wanted = pads_of(read_file(source_dir() + "/examples/counter.kvf"), "loc");
    const std::map<std::string, std::string> got = pads_of(read_file(stem + "_00.pin"), "Loc");
    EXPECT_EQ(wanted.size(), 22u) << "the example constrains every port of the counter";
    for (const auto& [port, pad] : wanted) EXPECT_EQ(got.count(port) ? got.at(port) : "", pad) << port;

    StimulusOptions opt;
    opt.cycles = 100;
    const EquivalenceResult r =
        check_equivalent({source_dir() + "/examples/counter_rtl.v"}, "counter", stem, dir.sub("eq"), opt);
    if (r.tool_missing) GTEST_SKIP() << r.report;
    EXPECT_TRUE(r.ok) << r.report;

    // The header lists the inputs, then the outputs, each sorted: what the
    // README says, and why its testbench connects by name.
    const std::string netlist = read_file(stem + "_00.v");
    EXPECT_NE(netlist.find("module counter (clk , d , en , load , rst , up ,\n       q , wrap \n"), std::string::npos)
        << netlist.substr(0, 800);
    for (const char* sdf : {"", "sdf"}) {
        const std::string sim_dir = dir.sub(std::string("sim") + sdf);
        const RunResult s = simulate_example(sim_dir, stem + "_00.v", *sdf ? stem + "_00.sdf" : "");
        ASSERT_EQ(s.exit_code, 0) << log_tail(s.output);
        EXPECT_NE(s.output.find("PASS: 398 cycles"), std::string::npos) << (*sdf ? "with" : "without")
                                                                         << " delays\n" << log_tail(s.output);
    }
}

// The normal form with its +ics SDF: the README's testbench passes with the
// delays, and the run no longer warns that Icarus cannot read the file.
TEST(BundledExample, NormalFormWithIcarusSdfSimulates) {
    const TempDir dir("example_fs");
    const std::string stem = dir.path() + "/counter";
    const RunResult run = run_tarnu({"-i", source_dir() + "/examples/counter.v", "-o", stem, "-lib", "xvivado", "-kvf",
                                     source_dir() + "/examples/counter.kvf", "-fs", "+ics"},
                                    dir.path());
    ASSERT_EQ(run.exit_code, 0) << log_tail(run.output);
    EXPECT_EQ(run.output.find("+ics has no effect"), std::string::npos) << log_tail(run.output);
    const RunResult s = simulate_example(dir.sub("sim"), stem + "_00.v", stem + "_00.sdf");
    ASSERT_EQ(s.exit_code, 0) << log_tail(s.output);
    EXPECT_EQ(s.output.find("SDF "), std::string::npos) << log_tail(s.output);
    EXPECT_NE(s.output.find("PASS: 398 cycles"), std::string::npos) << log_tail(s.output);
}

// A run from the internal files of the -lib xvivado import: the files do not
// keep the library mode, so the carry blocks become gates instead of a chain;
// another device, which must still count like the counter, in both forms,
// with and without delays.
TEST(BundledExample, RunFromTheImportsInternalFilesSimulates) {
    const TempDir dir("example_internal");
    const std::string imported = dir.sub("import") + "/counter";
    const RunResult first = run_tarnu({"-i", source_dir() + "/examples/counter.v", "-o", imported, "-lib", "xvivado",
                                       "-kvf", source_dir() + "/examples/counter.kvf"},
                                      dir.path());
    ASSERT_EQ(first.exit_code, 0) << log_tail(first.output);
    ASSERT_NE(first.output.find("\n1 Adder chains mapped"), std::string::npos) << log_tail(first.output);
    const std::string stem = dir.sub("internal") + "/counter";
    for (const char* ext : {".net", ".id", ".pos", ".refcomp", ".refparam", ".refwire"})
        fs::copy_file(imported + ext, stem + ext);
    for (const char* form : {"+fs", "-fs"}) {
        const RunResult run = run_tarnu(
            {"-i", stem, "-o", stem, "-kvf", source_dir() + "/examples/counter.kvf", form, "+ics"}, dir.path());
        ASSERT_EQ(run.exit_code, 0) << form << "\n" << log_tail(run.output);
        EXPECT_NE(run.output.find("\n0 Adder chains mapped"), std::string::npos) << log_tail(run.output);
        for (const char* sdf : {"", "sdf"}) {
            const RunResult s = simulate_example(dir.sub(std::string("sim") + form + sdf), stem + "_00.v",
                                                 *sdf ? stem + "_00.sdf" : "");
            ASSERT_EQ(s.exit_code, 0) << log_tail(s.output);
            EXPECT_NE(s.output.find("PASS: 398 cycles"), std::string::npos)
                << form << (*sdf ? " with" : " without") << " delays\n" << log_tail(s.output);
        }
    }
}
