// The fast-form netlist of a design with its +ics SDF annotated in Icarus:
// clocked with a period above twice the longest path the run reports (clock
// and IO paths alike), it answers the random vectors like its RTL; clocked
// far faster than that path, it does not, which shows the delays are there.
// Both hold for a testbench in ns as well: the netlist and its cell models
// carry the SDF's unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

std::vector<std::string> simlib_files() {
    std::vector<std::string> v;
    const std::string dir = source_dir() + "/simlib";
    if (!fs::is_directory(dir)) return v;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".v") v.push_back(e.path().string());
    std::sort(v.begin(), v.end());
    return v;
}

struct TimedCase {
    const char* design;
    bool fast_clock;       // a period far below the longest path: the responses must differ
    bool ns_unit = false;  // the testbench counts in ns: the delays stay ps all the same
};

std::string case_name(const ::testing::TestParamInfo<TimedCase>& info) {
    return std::string(info.param.design) + (info.param.fast_clock ? "_TooFastClock" : "_SlowEnoughClock") +
           (info.param.ns_unit ? "_NsTestbench" : "");
}

class TimedSim : public ::testing::TestWithParam<TimedCase> {};

TEST_P(TimedSim, AnnotatedFastNetlistAgainstRtl) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const std::vector<std::string> lib = simlib_files();
    ASSERT_FALSE(lib.empty()) << "no cell library in simlib/";
    const std::string name = GetParam().design;
    const TempDir dir(std::string("timed_sim_") + name + (GetParam().fast_clock ? "_fast" : ""));
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string run_dir = dir.sub("run");
    const std::string in = fs::relative(flow.netlist, run_dir).string();
    const RunResult run = run_tarnu({"-i", in, "-o", name, "-lib", "auto", "+ics"}, run_dir);
    ASSERT_EQ(run.exit_code, 0) << log_tail(run.output);
    const long long longest = longest_reported_path(run.output);
    ASSERT_GT(longest, 0) << "no Longest Path line\n" << log_tail(run.output);
    RecordProperty("longest_path_ps", std::to_string(longest));

    ModulePorts ports;
    std::string err;
    ASSERT_TRUE(read_module_ports(corpus_design(name), name, ports, err)) << err;
    StimulusOptions opt;
    opt.cycles = 200;
    opt.seed = name_seed(name);
    const Stimulus stim = make_stimulus(ports, opt);
    const SimResult ref = simulate_cached({corpus_design(name)}, ports, stim, dir.sub("ref"));
    if (ref.tool_missing) GTEST_SKIP() << ref.log;
    ASSERT_TRUE(ref.ok) << log_tail(ref.log);

    SimTiming timing;
    // inputs change half a period after an edge: IO paths get half of it
    timing.period_ps = GetParam().fast_clock ? std::max(4LL, longest / 8) : 2 * (2 * longest + 1000);
    timing.sdf = fs::absolute(run_dir + "/" + name + "_00.sdf").string();
    timing.compile_flags = {"-gspecify"};
    timing.ns_unit = GetParam().ns_unit;
    std::vector<std::string> sources = {run_dir + "/" + name + "_00.v"};
    sources.insert(sources.end(), lib.begin(), lib.end());
    const SimResult got = simulate(sources, ports, stim, dir.sub("net"), timing);
    ASSERT_TRUE(got.ok) << log_tail(got.log);
    for (const char* bad : {"SDF ERROR", "Unable to find", "is not a"})
        EXPECT_EQ(got.log.find(bad), std::string::npos) << bad << "\n" << log_tail(got.log);
    const std::vector<std::string> diff = compare_responses(ref.response, got.response);
    if (GetParam().fast_clock) {
        EXPECT_FALSE(diff.empty()) << "period " << timing.period_ps << " ps, far below the longest path of " << longest
                                   << " ps, still matches the RTL: are the delays annotated?";
    } else {
        for (const std::string& d : diff) ADD_FAILURE() << "period " << timing.period_ps << " ps: " << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, TimedSim,
                         ::testing::Values(TimedCase{"counter", false}, TimedCase{"shift_reg", false},
                                           TimedCase{"counter", true}, TimedCase{"shift_reg", true},
                                           TimedCase{"counter", false, true}, TimedCase{"counter", true, true}),
                         case_name);

}  // namespace
