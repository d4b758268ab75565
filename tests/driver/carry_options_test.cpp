// Options that change how the carry and propagate lines are used, through
// the whole program: the written netlist of each run, in both forms,
// simulated against the RTL with inputs changing inside the clock period.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "support/cdf_reader.h"
#include "support/forwarding_phases.h"
#include "support/function_check.h"
#include "support/route_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;

std::string fixture(const std::string& name) { return source_dir() + "/tests/fixtures/options/" + name + ".v"; }

struct CarryCase {
    std::string name;
    std::string rtl;
    std::string top;
    SynthFlow flow = SynthFlow::Xilinx;
    std::vector<std::string> options;
    int or_folded = 0;  // sites whose output mode takes a running OR (O_OR, O_OR2), at least
};
void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }

class CarryOptions : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarryOptions, RunIsEqualToTheRtl) {
    const CarryCase& p = GetParam();
    const TempDir dir("carry_options_" + p.name);
    FunctionCase c;
    c.rtl = p.rtl;
    c.top = p.top;
    c.flow = p.flow;
    c.options = p.options;
    c.cycles = 200;
    // the wide OR of the sums is 0 only when all are
    c.corners = p.or_folded > 0 || p.top.rfind("orsum", 0) == 0 ? 8 : 0;
    const FunctionResult r = check_function(c, dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    ASSERT_EQ(r.forms.size(), 2u);
    for (const FormResult& f : r.forms) {
        FunctionResult one = r;
        one.forms = {f};
        EXPECT_TRUE(one.equal()) << one.report();
    }
    if (p.or_folded > 0) {
        const FormResult& f = r.forms.front();
        CdfFile cdf;
        std::string error;
        ASSERT_TRUE(read_cdf(f.netlist.substr(0, f.netlist.size() - 2) + ".cdf", cdf, error)) << error;
        int folded = 0;
        for (const CdfSite& s : cdf.sites) folded += s.out_mode == 6 || s.out_mode == 7 ? 1 : 0;
        EXPECT_GE(folded, p.or_folded) << "the OR chain was not folded into the adder";
    }
}

// With add_vert the chains still stand along a column, so they take the
// vertical carry lines (the mapper warns that the option has no effect).
INSTANTIATE_TEST_SUITE_P(
    AddVert, CarryOptions,
    ::testing::Values(
        CarryCase{"adder8", corpus_design("adder8"), "adder8", SynthFlow::Xilinx, {"+av", "-lib", "xvivado"}},
        CarryCase{"alu", corpus_design("alu"), "alu", SynthFlow::Xilinx, {"+av", "-lib", "xvivado"}},
        CarryCase{"accum", fixture("accum"), "accum", SynthFlow::Xilinx, {"+av", "-lib", "xvivado"}}),
    [](const auto& info) { return info.param.name; });

// Wide ORs of adder sums on the CP lines: the OR of all sums of an adder
// folds into its propagate lines, and its last element, moved on top of the
// adder, gives the result; the OR of the lowest sums of a longer adder stays
// a chain of its own (with a constant-carry start). The clock stays off the
// carry lines (-cCP): a clock straight from its pad, as the generic flow
// leaves it, is another class of issue 56.
INSTANTIATE_TEST_SUITE_P(
    GateCp, CarryOptions,
    ::testing::Values(
        CarryCase{"orsum_top", fixture("orsum"), "orsum_top", SynthFlow::Generic, {"++gate_CP", "-cCP"}, 5},
        CarryCase{"orsum_low", fixture("orsum"), "orsum_low", SynthFlow::Generic, {"++gate_CP", "-cCP"}}),
    [](const auto& info) { return info.param.name; });

// The same runs in process: after routing the route checker finds every
// connection routed legally, the carry and propagate lines among them.
class RoutedPhases : public ForwardingPhases {
public:
    std::string faults;
    bool checked = false;
    void route(const std::string& stem) override {
        real_->route(stem);
        RouteCheckOptions o;
        o.lines_end = Newnet::component_end();
        o.max_free_cnt = Fpga_route::state.max_free_cnt;
        o.complete = true;
        faults = check_routes(*Tarnu::state.FPGA, o);
        checked = true;
    }
};

class CarryOptionsRouted : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarryOptionsRouted, RoutesAreLegal) {
    const CarryCase& p = GetParam();
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("carry_routed_" + p.name);
    const std::string& top = p.top;
    const FlowResult flow = p.flow == SynthFlow::Xilinx ? xilinx_flow(p.rtl, top, dir.sub("yosys"))
                                                        : generic_flow(p.rtl, top, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    std::vector<std::string> args = {"tarnu", "-i", flow.netlist, "-o", dir.sub("run") + "/" + top};
    args.insert(args.end(), p.options.begin(), p.options.end());
    RoutedPhases phases;
    Console::Capture cap;
    const int code = Tarnu::program_block(args, phases);
    const std::string out = cap.text();
    ASSERT_EQ(code, 0) << log_tail(out);
    ASSERT_TRUE(phases.checked);
    EXPECT_EQ(phases.faults, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, CarryOptionsRouted,
    ::testing::Values(
        CarryCase{"accum_add_vert", fixture("accum"), "accum", SynthFlow::Xilinx, {"+av", "-lib", "xvivado"}},
        CarryCase{"orsum_top_gate_CP", fixture("orsum"), "orsum_top", SynthFlow::Generic, {"++gate_CP", "-cCP"}},
        CarryCase{"orsum_low_gate_CP", fixture("orsum"), "orsum_low", SynthFlow::Generic, {"++gate_CP", "-cCP"}}),
    [](const auto& info) { return info.param.name; });

// Runs in one process are independent: a run with add_vert and the vendor
// library once left the reduction's settings behind, and a later run of
// another design mapped and routed differently (alu -cCP: 8 passes instead of 3).
TEST(CarryOptionsRuns, AnEarlierRunLeavesNothingBehind) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("carry_runs_alone");
    const FlowResult alu = xilinx_flow(corpus_design("alu"), "alu", dir.sub("alu"));
    const FlowResult accum = xilinx_flow(fixture("accum"), "accum", dir.sub("accum"));
    ASSERT_TRUE(alu.ok) << log_tail(alu.log);
    ASSERT_TRUE(accum.ok) << log_tail(accum.log);
    auto run = [&](const FlowResult& flow, const std::string& top, std::vector<std::string> options) {
        const std::string out = dir.sub("run_" + top);
        std::vector<std::string> args = {"tarnu", "-i", flow.netlist, "-o", out + "/" + top};
        args.insert(args.end(), options.begin(), options.end());
        Console::Capture cap;
        const int code = Tarnu::program_block(args);
        EXPECT_EQ(code, 0) << log_tail(cap.text());
        return run_outputs(out);
    };
    const auto alone = run(alu, "alu", {"-lib", "auto", "-cCP"});
    run(accum, "accum", {"+av", "-lib", "xvivado"});
    const auto after = run(alu, "alu", {"-lib", "auto", "-cCP"});
    ASSERT_EQ(alone.size(), after.size());
    for (const auto& [name, text] : alone) EXPECT_TRUE(after.at(name) == text) << name << " differs";
}

}  // namespace
