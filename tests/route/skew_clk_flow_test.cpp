// The clock-side skew repairs on routed designs of the whole program: after
// the first timing analysis a test skew array (neighbouring clock sinks on
// one clock, and each clock sink against the element farthest from it) goes
// through the clock rip-up, the CP moves and the reposition; after every call the routing is
// complete and legal, some cells have moved, and at the end the routed
// netlist still evaluates like its RTL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route_run_check.h"
#include "support/forwarding_phases.h"
#include "support/model_eval.h"
#include "support/netlist_equiv.h"
#include "support/netlist_eval.h"
#include "support/netlist_fixture.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;

class SkewRepaired : public ForwardingPhases {
public:
    bool repaired = false;
    std::vector<std::string> checks;  // checker report after each call
    int32_t paths = 0, moved = 0;
    NetlistEval eval;
    std::string eval_error;

    int32_t timing_run(const std::string& stem, bool final) override {
        const int32_t n = real_->timing_run(stem, final);
        if (final || repaired) return n;
        repaired = true;
        Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        Fpga_route::TFPGA_route& r = *Tarnu::state.FPGAr;
        const Lib_fpga::T_STA_inp_arr skew = test_paths(m);
        paths = Lib_fpga::path_count(skew);
        std::map<int32_t, Lib_fpga::Tpos> before;
        for (int32_t e = 1; e < Newnet::component_end(); ++e) before[e] = m.KPE_array.at(static_cast<size_t>(e)).place_pos;
        const int32_t end = Newnet::component_end();
        r.route_clk_skew(skew);
        checks.push_back(check_complete_routing(m, end));
        r.route_clk_skew_CP(skew, 0);
        checks.push_back(check_complete_routing(m, end));
        r.route_clk_skew_CP(skew, 1);
        checks.push_back(check_complete_routing(m, end));
        r.reposition_clk_skew(skew);
        checks.push_back(check_complete_routing(m, end));
        for (const auto& [e, p] : before) moved += m.KPE_array.at(static_cast<size_t>(e)).place_pos == p ? 0 : 1;
        eval_error = build_model_eval(m, eval);
        return 0;  // no repair loop: the test's calls stand for it
    }

private:
    // Clock sinks of clock entry 1 in list order: pairs of neighbours with
    // their clock pins and delay 0; then every sink against the logic or IO
    // element farthest from it.
    static Lib_fpga::T_STA_inp_arr test_paths(const Fpga_generic::TFPGA_generic& m) {
        Lib_fpga::T_STA_inp_arr a(1);
        if (m.clk_array.size() < 2) return a;
        const int32_t ref = m.clk_array[1].netref;
        const auto& tab = m.KPE_array.at(static_cast<size_t>(ref / 512)).p_netline_arr;
        if (static_cast<size_t>(ref % 512) >= tab.size()) return a;
        const auto& row = tab[static_cast<size_t>(ref % 512)];
        std::vector<std::pair<int32_t, int32_t>> sinks;
        for (int32_t c = 1; c <= row[0].refline; ++c)
            sinks.emplace_back(row[static_cast<size_t>(c)].refline, row[static_cast<size_t>(c)].refpin);
        auto add = [&](std::pair<int32_t, int32_t> f, std::pair<int32_t, int32_t> t) {
            Lib_fpga::T_STA_rec r;
            r.clk_ref = ref;
            r.n_from_ref = f.first * 512 + 1;
            r.n_from_clk_inp = f.second;
            r.n_to_ref = t.first * 512 + 1;
            r.n_to_clk_inp = t.second;
            a.push_back(r);
        };
        for (size_t k = 0; k + 1 < sinks.size(); ++k) add(sinks[k], sinks[k + 1]);
        for (const auto& s : sinks) {
            const Lib_fpga::Tpos T = m.KPE_array.at(static_cast<size_t>(s.first)).place_pos;
            int32_t far = 0, dist = -1;
            for (int32_t e = 1; e < Newnet::component_end(); ++e) {
                const Lib_fpga::Tpos F = m.KPE_array.at(static_cast<size_t>(e)).place_pos;
                const int32_t d = std::abs(F.x - T.x) + std::abs(F.y - T.y);
                if (F.x >= 1 && d > dist) {
                    far = e;
                    dist = d;
                }
            }
            if (far > 0) add({far, 0}, s);
        }
        a[0].clk_ref = static_cast<int32_t>(a.size()) - 1;
        return a;
    }
};

struct FlowCase {
    const char* name;
    bool carry_line_clock;
};

class SkewClkFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(SkewClkFlow, MovesKeepTheRoutingCompleteAndTheFunction) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const FlowCase c = GetParam();
    const TempDir dir(std::string("skew_clk_flow_") + c.name);
    const std::string rtl = dir.path() + "/skewclk.v";
    {
        std::ofstream f(rtl);
        f << "module skewclk(input clk, input en, input [1:0] d, output [23:0] q, output p);\n"
             "  reg [23:0] r = 0;\n"
             "  always @(posedge clk) if (en) r <= {r[21:0], d};\n"
             "  assign q = r;\n"
             "  assign p = ^r;\n"
             "endmodule\n";
    }
    const FlowResult flow = xilinx_flow(rtl, "skewclk", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    SkewRepaired phases;
    std::vector<std::string> args{"tarnu", "-i", flow.netlist, "-o", dir.sub("run") + "/skewclk", "-lib", "auto"};
    if (!c.carry_line_clock) args.push_back("-cCP");
    Console::Capture cap;
    const int code = Tarnu::program_block(args, phases);
    const std::string out = cap.text();
    ASSERT_EQ(code, 0) << log_tail(out);
    ASSERT_TRUE(phases.repaired) << log_tail(out);
    ASSERT_EQ(phases.checks.size(), 4u);
    for (size_t k = 0; k < phases.checks.size(); ++k) EXPECT_EQ(phases.checks[k], "") << "after call " << k + 1;
    EXPECT_GT(phases.paths, 20);
    EXPECT_GT(phases.moved, 0);
    std::printf("skew clk flow %s: %d paths, %d elements moved\n", c.name, phases.paths, phases.moved);

    ASSERT_TRUE(phases.eval_error.empty()) << phases.eval_error;
    expect_matches_rtl(rtl, "skewclk", phases.eval, dir.sub("eq"));
}

// The suite's prefix puts each case in a test entry of its own (tests/ctest_alone.txt).
INSTANTIATE_TEST_SUITE_P(Designs, SkewClkFlow, ::testing::Values(FlowCase{"fabric_clock", false}),
                         [](const auto& info) { return std::string(info.param.name); });
// With the clock on the carry lines a move must stay inside the clock box
// that the rebuilt distribution feeds.
INSTANTIATE_TEST_SUITE_P(DesignsCarryClock, SkewClkFlow, ::testing::Values(FlowCase{"carry_line_clock", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
