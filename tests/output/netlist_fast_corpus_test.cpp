// The corpus through the whole program with default options: the netlist
// <out>_00.v is in the fast-simulation form (logic cells as part instances),
// compiles in Icarus with simlib/ and simulates like its RTL on the same
// random vectors as the normal form, LUT-to-tree parts (L2T4, L2T5) with
// the tables their parameter carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

// Every Verilog file of simlib/, in name order.
std::vector<std::string> cell_library() {
    std::vector<std::string> files;
    const fs::path lib = fs::path(source_dir()) / "simlib";
    if (fs::is_directory(lib))
        for (const auto& f : fs::directory_iterator(lib))
            if (f.path().extension() == ".v") files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class NetlistFastCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(NetlistFastCorpus, FastFormSimulatesLikeTheRtl) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const std::vector<std::string> lib = cell_library();
    ASSERT_FALSE(lib.empty());
    const std::string name = GetParam();
    const TempDir dir("netlist_fast_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string run_dir = dir.sub("run");
    const std::string in = fs::relative(flow.netlist, run_dir).string();
    RunResult run = run_tarnu({"-i", in, "-o", name, "-lib", "auto"}, run_dir);
    ASSERT_EQ(run.exit_code, 0) << log_tail(run.output);
    const std::string netlist = run_dir + "/" + name + "_00.v";
    std::string text = read_text_file(netlist);
    // the fast form: no full logic cell, and every logic cell's parts
    EXPECT_EQ(text.find("\nKPE_OUT12 "), std::string::npos);
    EXPECT_NE(text.find("\n" + std::string(11, ' ') + "_a"), std::string::npos) << "no part instance";
    EXPECT_NE(text.find("#(.KPE_CFG (9'b"), std::string::npos) << "no part vector";

    std::vector<std::string> sources = {netlist};
    sources.insert(sources.end(), lib.begin(), lib.end());
    std::vector<std::string> args = {"-o", dir.path() + "/net.vvp", "-s", name};
    args.insert(args.end(), sources.begin(), sources.end());
    const RunResult c = run_program(find_program("iverilog"), args, dir.path(), 300);
    ASSERT_EQ(c.exit_code, 0) << log_tail(c.output);

    ModulePorts ports;
    std::string err;
    ASSERT_TRUE(read_module_ports(corpus_design(name), name, ports, err)) << err;
    StimulusOptions opt;
    opt.cycles = 200;
    opt.seed = name_seed(name);
    const Stimulus stim = make_stimulus(ports, opt);
    const SimResult ref = simulate({corpus_design(name)}, ports, stim, dir.sub("ref"));
    if (ref.tool_missing) GTEST_SKIP() << ref.log;
    ASSERT_TRUE(ref.ok) << log_tail(ref.log);
    const SimResult got = simulate(sources, ports, stim, dir.sub("net"));
    ASSERT_TRUE(got.ok) << log_tail(got.log);
    for (const std::string& d : compare_responses(ref.response, got.response)) ADD_FAILURE() << d;
}

INSTANTIATE_TEST_SUITE_P(Corpus, NetlistFastCorpus,
                         ::testing::Values("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock",
                                           "bram_delay", "bram_rom"));

}  // namespace
