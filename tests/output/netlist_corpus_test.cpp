// The corpus through the whole program with the normal netlist form (-fs):
// every design of tests/designs, synthesised by Yosys's Xilinx flow, gives a
// netlist <out>_00.v whose module has the RTL's ports and widths, and two runs
// give the same netlist apart from the header's date lines. With the cell
// library simlib/ in the tree the netlist also compiles in Icarus without
// warnings and simulates like its RTL on random vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

std::string simlib_dir() { return source_dir() + "/simlib"; }

// Returns an empty list when the folder is absent, which the caller must check. Directory
// iteration has no specified order, so sorting keeps the compiler's argument order the same
// everywhere.
std::vector<std::string> simlib_files() {
    std::vector<std::string> v;
    if (!fs::is_directory(simlib_dir())) return v;
    for (const auto& e : fs::directory_iterator(simlib_dir()))
        if (e.path().extension() == ".v") v.push_back(e.path().string());
    std::sort(v.begin(), v.end());
    return v;
}

struct NetlistRun {
    RunResult result;
    std::string dir;
    std::string netlist;  // <dir>/<name>_00.v
};

// Runs the program inside dir, so the bare output name puts the netlist there. A failed run is not
// checked here; callers test result.exit_code before they read the netlist.
NetlistRun run_normal_form(const std::string& netlist, const std::string& name, const std::string& dir) {
    NetlistRun r;
    r.dir = dir;
    r.netlist = dir + "/" + name + "_00.v";
    // relative names, so both runs print the same program call into the header
    const std::string in = fs::relative(netlist, dir).string();
    r.result = run_tarnu({"-i", in, "-o", name, "-lib", "auto", "-fs"}, dir);
    return r;
}

class NetlistCorpus : public ::testing::TestWithParam<std::string> {};

// Without Yosys the test is skipped, but a failing synthesis is an error.
TEST_P(NetlistCorpus, PortsOfTheRtlAndRepeatable) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string name = GetParam();
    const TempDir dir("netlist_corpus_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    // Each run gets its own folder, run0 or run1, so the second can't overwrite or pick up files
    // of the first.
    NetlistRun runs[2];
    for (int k = 0; k < 2; ++k) {
        runs[k] = run_normal_form(flow.netlist, name, dir.sub("run" + std::to_string(k)));
        ASSERT_EQ(runs[k].result.exit_code, 0) << log_tail(runs[k].result.output);
        ASSERT_TRUE(fs::exists(runs[k].netlist)) << runs[k].netlist;
    }
    const auto a = run_outputs(runs[0].dir), b = run_outputs(runs[1].dir);
    const std::string file = name + "_00.v";
    // Both maps must hold the netlist before at() is used below, since at() throws on a missing
    // key.
    ASSERT_TRUE(a.count(file) && b.count(file));
    EXPECT_EQ(a.at(file), b.at(file)) << "two runs wrote different netlists";
    const std::string text = read_text_file(runs[0].netlist);
    EXPECT_NE(text.find("endmodule"), std::string::npos);

    ModulePorts rtl, net;
    std::string err;
    ASSERT_TRUE(read_module_ports(corpus_design(name), name, rtl, err)) << err;
    ASSERT_TRUE(read_module_ports(runs[0].netlist, name, net, err)) << err;
    // Reduces a module to a set of name, direction and width, so the order in which the ports are
    // declared does not matter, while a missing, extra or resized port does.
    auto key = [](const ModulePorts& m) {
        std::set<std::tuple<std::string, int, int>> s;
        for (const Port& p : m.ports) s.insert({p.name, static_cast<int>(p.dir), p.width()});
        return s;
    };
    EXPECT_EQ(key(net), key(rtl));
}

TEST_P(NetlistCorpus, CompilesAndSimulatesWithTheCellLibrary) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const std::vector<std::string> lib = simlib_files();
    // Missing tools skip the test, but a missing cell library fails it.
    ASSERT_FALSE(lib.empty()) << "no cell library in " << simlib_dir();
    const std::string name = GetParam();
    const TempDir dir("netlist_sim_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const NetlistRun run = run_normal_form(flow.netlist, name, dir.sub("run"));
    ASSERT_EQ(run.result.exit_code, 0) << log_tail(run.result.output);

    // The design is named as the top module with -s, because the library files bring in many
    // further modules that could otherwise be taken as roots.
    std::vector<std::string> args = {"-Wall", "-o", dir.path() + "/net.vvp", "-s", name, run.netlist};
    args.insert(args.end(), lib.begin(), lib.end());
    const RunResult c = run_program(find_program("iverilog"), args, dir.path(), 300);
    ASSERT_EQ(c.exit_code, 0) << log_tail(c.output);
    // A zero exit code still allows warnings, so the output is searched for words typical of
    // connection and parameter mismatches. The search is case-sensitive, hence both spellings; a
    // warning with none of these words passes.
    for (const char* w : {"port", "Port", "parameter", "Parameter", "width"})
        EXPECT_EQ(c.output.find(w), std::string::npos) << log_tail(c.output);

    // The ports come from the RTL, and one stimulus built from them drives both simulations, so
    // the responses can be compared directly.
    ModulePorts ports;
    std::string err;
    ASSERT_TRUE(read_module_ports(corpus_design(name), name, ports, err)) << err;
    StimulusOptions opt;
    opt.cycles = 200;
    // The seed depends on the design name alone, so a failing design can be run again with the
    // same seed.
    opt.seed = name_seed(name);
    const Stimulus stim = make_stimulus(ports, opt);
    // The RTL is simulated first: if the simulator is missing, the test skips here before the
    // netlist is tried.
    const SimResult ref = simulate({corpus_design(name)}, ports, stim, dir.sub("ref"));
    if (ref.tool_missing) GTEST_SKIP() << ref.log;
    ASSERT_TRUE(ref.ok) << log_tail(ref.log);
    std::vector<std::string> sources = {run.netlist};
    sources.insert(sources.end(), lib.begin(), lib.end());
    const SimResult got = simulate(sources, ports, stim, dir.sub("net"));
    ASSERT_TRUE(got.ok) << log_tail(got.log);
    // Each difference is added as a non-fatal failure, so one run reports all that the comparison
    // returns.
    for (const std::string& d : compare_responses(ref.response, got.response)) ADD_FAILURE() << d;
}

// Each name selects the design source and is also its top module name, so the two must agree. The
// 14 names run through both tests above, giving 28 cases. The fast-form suite keeps its own copy
// of this list, so a design added here is not run there.
INSTANTIATE_TEST_SUITE_P(Corpus, NetlistCorpus,
                         ::testing::Values("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock",
                                           "bram_delay", "bram_rom"));

}  // namespace
