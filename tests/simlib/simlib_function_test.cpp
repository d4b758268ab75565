// Small designs through the whole program whose written netlists once
// simulated unlike their RTL, one per cause in the cell models or the
// netlist writers: synthesised, placed and routed, and both netlist forms
// run in Icarus against the RTL with inputs moving inside the clock period.
#include <gtest/gtest.h>

#include "support/function_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

struct Regression {
    std::string name;
    std::string rtl;  // tests/simlib/rtl/<rtl>.v, or a corpus design with "corpus:"
    SynthFlow flow = SynthFlow::Xilinx;
    std::vector<std::string> options;
};
void PrintTo(const Regression& r, std::ostream* os) { *os << r.name; }

std::string rtl_path(const std::string& rtl) {
    const std::string corpus = "corpus:";
    if (rtl.rfind(corpus, 0) == 0) return corpus_design(rtl.substr(corpus.size()));
    return source_dir() + "/tests/simlib/rtl/" + rtl + ".v";
}

struct SimlibFunction : ::testing::TestWithParam<Regression> {};

TEST_P(SimlibFunction, BothFormsAsTheRtl) {
    const Regression& g = GetParam();
    const TempDir dir("simlib_function_" + g.name);
    FunctionCase c;
    c.rtl = rtl_path(g.rtl);
    c.top = g.rtl.substr(g.rtl.find(':') + 1);
    c.flow = g.flow;
    c.options = g.options;
    c.cycles = 200;
    const FunctionResult r = check_function(c, dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    EXPECT_TRUE(r.equal()) << r.report();
}

const Regression regressions[] = {
    // the storage part's set: a preset register starts at its seed
    {"preset_register", "lfsr_preset", SynthFlow::Xilinx, {}},
    // a half-2 register behind a half-1 multiplexer reads the multiplexer
    {"register_behind_multiplexer", "corpus:mux_reg", SynthFlow::Xilinx, {}},
    // two paired registers and a gate: the half-2 register reads its own input
    {"paired_registers_beside_a_gate", "reg_pair", SynthFlow::Xilinx, {}},
    // adders on carry chains from the vendor carry blocks: the chain start holds its constant carry
    {"accumulator_on_carry_chains", "accumulator", SynthFlow::Xilinx, {"-lib", "xvivado"}},
    {"updown_counter_on_carry_chains", "corpus:counter", SynthFlow::Xilinx, {"-lib", "xvivado"}},
    // the generic-cell flow's counter
    {"generic_counter", "corpus:counter", SynthFlow::Generic, {}},
    // a multiplier that synthesis gives as gates and adders
    {"multiplier_generic", "mult4", SynthFlow::Generic, {}},
    {"multiplier_xilinx", "mult4", SynthFlow::Xilinx, {}},
};

INSTANTIATE_TEST_SUITE_P(SimlibRegressions, SimlibFunction, ::testing::ValuesIn(regressions),
                         [](const auto& info) { return info.param.name; });

}  // namespace
