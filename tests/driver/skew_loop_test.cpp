// The skew repair loop end to end: corpus designs (Yosys's Xilinx flow)
// run in process under device delay data whose repair threshold lies above
// the hold margins of their short register-to-register paths, so the first
// analysis after routing hands paths to the repairs. Every repair call is
// watched: after it the route checker finds the routing legal and complete
// and the routed netlist still evaluates like the RTL on the vectors the
// reference simulation answered once after routing. The run ends normally.
// With +v every "inserted:" line has its fixed layout. Delay data whose
// detour and CP-step delays are 0 make the repairs skip with a warning
// instead of ending the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "delay_gen.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "support/forwarding_phases.h"
#include "support/mapped_netlist.h"
#include "support/model_eval.h"
#include "support/netlist_equiv.h"
#include "support/netlist_eval.h"
#include "support/netlist_fixture.h"
#include "support/reference_sim.h"
#include "support/route_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"
#include "timing/fpga_sdf.h"

namespace {

using namespace TestSupport;

// Threshold of the violating data: above the margin of the shortest
// register-to-register paths of the small corpus designs under the
// generator's typical speed-mode delays.
constexpr int32_t repair_threshold = 300;

std::shared_ptr<Lib_fpga::Tdel_all_rec> violating_data(bool zero_repair_delays = false) {
    auto rec = std::make_shared<Lib_fpga::Tdel_all_rec>();
    Delay_gen::fill_device(*rec, 2, 3);
    Delay_gen::set_repair_threshold(*rec, repair_threshold);
    if (zero_repair_delays) Delay_gen::zero_repair_delays(*rec);
    return rec;
}

// Which repair calls reach the router: all of them, or one kind alone (the
// loop then runs with the others as no-ops, so that kind has to act).
enum class Repairs { all, clock, detour, insert };
const char* repairs_name(Repairs r) {
    switch (r) {
    case Repairs::all: return "all";
    case Repairs::clock: return "clock";
    case Repairs::detour: return "detour";
    case Repairs::insert: return "insert";
    }
    return "?";
}

// The real phases under the given delay data. After routing the routed
// netlist is compared with the RTL once through the reference simulator;
// after every repair call the checker runs and the netlist is evaluated on
// the same vectors against the same reference response.
class Watched : public ForwardingPhases {
public:
    std::shared_ptr<const Lib_fpga::Tdel_all_rec> data;
    std::string rtl, top, work_dir;
    std::vector<std::string> faults;    // "<call>: <fault>", every call
    std::vector<std::string> calls;     // repair calls in order
    std::vector<int32_t> warnings;      // skew count of every non-final analysis
    bool reference_ok = false;
    Repairs repairs = Repairs::all;     // the others are left out (no-ops)

    void timing_create() override {
        Lib_fpga::state.Pdel_file = data;
        real_->timing_create();
    }
    void route(const std::string& stem) override {
        real_->route(stem);
        check("routing", true);
    }
    int32_t timing_run(const std::string& stem, bool final) override {
        const int32_t n = real_->timing_run(stem, final);
        if (!final) warnings.push_back(n);
        return n;
    }
    void route_clk_skew() override {
        watch(Repairs::clock, "route_clk_skew", [&] { real_->route_clk_skew(); });
    }
    void route_clk_skew_CP(int32_t k) override {
        watch(Repairs::clock, "route_clk_skew_CP(" + std::to_string(k) + ")", [&] { real_->route_clk_skew_CP(k); });
    }
    void reposition_clk_skew() override {
        watch(Repairs::clock, "reposition_clk_skew", [&] { real_->reposition_clk_skew(); });
    }
    void route_data_skew() override { watch(Repairs::detour, "route_data_skew", [&] { real_->route_data_skew(); }); }
    void insert_KPEs_skew() override {
        watch(Repairs::insert, "insert_KPEs_skew", [&] { real_->insert_KPEs_skew(); });
    }

private:
    EquivalenceResult eq_;

    template <typename F>
    void watch(Repairs kind, const std::string& name, F call) {
        if (repairs != Repairs::all && repairs != kind) return;
        calls.push_back(name);
        call();
        check(name + " (call " + std::to_string(calls.size()) + ")", false);
    }
    void check(const std::string& when, bool first) {
        const Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        const int32_t end = Newnet::component_end();
        RouteCheckOptions o;
        o.lines_end = end;
        o.max_free_cnt = Fpga_route::state.max_free_cnt;
        o.complete = true;
        const std::string c = check_routes(m, o);
        if (!c.empty()) faults.push_back(when + ": route check:\n" + c);
        NetlistEval eval;
        std::string error;
        const auto names = run_name_records();
        const auto facts = element_facts(m.KPE_array, Newnet::state.endnetindex, m.Pin_array);
        if (!eval.build(*m.Net, Newnet::state.endnetindex, names, error, &facts)) {
            faults.push_back(when + ": the evaluator refused the netlist: " + error);
            return;
        }
        if (first) {
            StimulusOptions opt;
            opt.cycles = 200;
            opt.seed = name_seed(top);
            eq_ = check_equivalent({rtl}, top, eval, work_dir, opt);
            reference_ok = !eq_.tool_missing && !eq_.reference.values.empty();
            for (const auto& f : response_faults(eq_, {})) faults.push_back(when + ": " + f);
            return;
        }
        if (!reference_ok) return;
        Response got;
        if (!eval.run(eq_.stimulus, eq_.reference.outputs, got, error)) {
            faults.push_back(when + ": evaluation failed: " + error);
            return;
        }
        for (const auto& f : compare_responses(eq_.reference, got)) faults.push_back(when + ": " + f);
    }
};

struct LoopRun {
    int code = -1;
    std::string output;
    std::unique_ptr<Watched> phases;
};

// design: a corpus name, or a Verilog file whose module is top.
LoopRun run_loop(const std::string& design, const TempDir& dir, const std::vector<std::string>& extra,
                 Repairs repairs = Repairs::all, bool zero_repair_delays = false, const std::string& top = "") {
    LoopRun r;
    const std::string rtl = top.empty() ? corpus_design(design) : design;
    const std::string name = top.empty() ? design : top;
    const FlowResult flow = xilinx_flow(rtl, name, dir.sub("yosys"));
    if (!flow.ok) {
        r.output = "yosys: " + log_tail(flow.log);
        return r;
    }
    r.phases = std::make_unique<Watched>();
    r.phases->data = violating_data(zero_repair_delays);
    r.phases->rtl = rtl;
    r.phases->top = name;
    r.phases->work_dir = dir.sub("eq");
    r.phases->repairs = repairs;
    std::vector<std::string> args = {"tarnu", "-i", flow.netlist, "-o", dir.sub("run") + "/" + name, "-lib", "auto"};
    args.insert(args.end(), extra.begin(), extra.end());
    Console::Capture cap;
    r.code = Tarnu::program_block(args, *r.phases);
    r.output = cap.text();
    return r;
}

// Margins of a report line ("... Min-Delay: <m> ps").
std::vector<int32_t> reported_margins(const std::string& out) {
    std::vector<int32_t> v;
    const std::string key = " Min-Delay: ";
    for (const std::string& l : lines_of(out)) {
        const size_t at = l.find(key);
        if (l.rfind("Skew ", 0) == 0 && at != std::string::npos)
            v.push_back(static_cast<int32_t>(std::strtol(l.c_str() + at + key.size(), nullptr, 10)));
    }
    return v;
}

// Lines of the output from the first one starting with head up to the next
// "Skew violation report" header (one analysis's report).
std::string first_report(const std::string& out) {
    const size_t a = out.find("Skew violation report");
    if (a == std::string::npos) return "";
    const size_t b = out.find("Skew violation report", a + 1);
    return out.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// The loop switched off (-s): the first analysis after routing already
// collects paths under the threshold, every one of them reported and none
// above it, so the repairs would be called.
class SkewLoopData : public ::testing::TestWithParam<std::string> {};

TEST_P(SkewLoopData, RepairThresholdHandsShortPathsToTheRepairs) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const std::string design = GetParam();
    const TempDir dir("skew_data_" + design);
    LoopRun r = run_loop(design, dir, {"-s"});
    ASSERT_TRUE(r.phases) << r.output;
    ASSERT_EQ(r.code, 0) << log_tail(r.output);
    for (const auto& f : r.phases->faults) ADD_FAILURE() << f;
    ASSERT_FALSE(r.phases->warnings.empty());
    const int32_t n = r.phases->warnings.front();
    EXPECT_GT(n, 0) << design << " has no path under the threshold";
    const auto margins = reported_margins(first_report(r.output));
    EXPECT_EQ(static_cast<int32_t>(margins.size()), n);
    for (int32_t m : margins) EXPECT_LE(m, repair_threshold);
    EXPECT_TRUE(r.phases->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Designs, SkewLoopData, ::testing::Values("shift_reg", "fsm"),
                         [](const auto& info) { return info.param; });

// The generator's command writes the same bytes as its functions, and the
// program's loader reads the settings back.
TEST(SkewLoopData, GeneratorCommandWritesTheRepairFiles) {
    const TempDir dir("skew_data_files");
    for (const bool zero : {false, true}) {
        const std::string path = dir.path() + (zero ? "/zero.dly" : "/repair.dly");
        std::vector<std::string> args = {"--repair", "2", "3", std::to_string(repair_threshold)};
        if (zero) args.push_back("--zero");
        args.push_back(path);
        const RunResult g = run_program(std::string(TARNU_DELAY_DIR) + "/gen_delay_files", args);
        ASSERT_EQ(g.exit_code, 0) << g.output;
        auto loaded = std::make_unique<Lib_fpga::Tdel_all_rec>();
        Fpga_sdf::from_delay_file_lzstream(path, *loaded);
        const auto want = violating_data(zero);
        EXPECT_TRUE(Delay_gen::image(*loaded) == Delay_gen::image(*want)) << path;
        EXPECT_EQ(loaded->fix_skew_del, repair_threshold);
        EXPECT_EQ(loaded->skew_report_del, repair_threshold + 1);
        const auto& routing = std::as_const(*loaded).KPE_del_tile_arr[Lib_fpga::ROUTING];
        for (const Lib_fpga::T_delay* d : {&std::as_const(*loaded).del_min_route_SB.val, &routing[12][3].val, &routing[14][5].val})
            EXPECT_EQ(d->rise[1] == 0 && d->fall[1] == 0, zero) << path;
    }
    const RunResult bad = run_program(std::string(TARNU_DELAY_DIR) + "/gen_delay_files",
                                      {"--repair", "4", "3", "300", dir.path() + "/bad.dly"});
    EXPECT_NE(bad.exit_code, 0);
}

struct LoopCase {
    std::string design;
    Repairs repairs = Repairs::all;
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.design << " " << repairs_name(c.repairs); }

// An "inserted:" line read and written back in its layout: the count right-
// aligned in 5, "  idx:" and the record right-aligned in 6, " spiral cnt: ",
// "  pos_from: x..y..", "  pos_to: x..y..", "  KPE_pos: x..y..", two blanks
// and the layer (1 or 2). "" when the line does not read.
std::string inserted_layout(const std::string& l) {
    int c = 0, i = 0, n = 0, fx = 0, fy = 0, tx = 0, ty = 0, kx = 0, ky = 0, layer = 0;
    if (std::sscanf(l.c_str(), "inserted:%d  idx:%d spiral cnt: %d  pos_from: x%dy%d  pos_to: x%dy%d  KPE_pos: x%dy%d  %d",
                    &c, &i, &n, &fx, &fy, &tx, &ty, &kx, &ky, &layer) != 10 ||
        (layer != 1 && layer != 2))
        return "";
    char buf[256];
    std::snprintf(buf, sizeof buf, "inserted:%5d  idx:%6d spiral cnt: %d  pos_from: x%dy%d  pos_to: x%dy%d  KPE_pos: x%dy%d  %d",
                  c, i, n, fx, fy, tx, ty, kx, ky, layer);
    return buf;
}

// The whole loop with every repair, or one kind alone. With all repairs the
// run ends normally and the last analysis leaves nothing to repair; with one
// kind alone it may give up, but never with a broken routing or function.
// With +v every "inserted:" line has its layout.
class SkewLoopEnd : public ::testing::TestWithParam<LoopCase> {};

TEST_P(SkewLoopEnd, RepairsKeepRoutingAndFunctionAndEndTheLoop) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const LoopCase& c = GetParam();
    const TempDir dir("skew_loop_" + c.design + "_" + repairs_name(c.repairs));
    LoopRun r = run_loop(c.design, dir, {"+v"}, c.repairs);
    ASSERT_TRUE(r.phases) << r.output;
    Watched& p = *r.phases;
    ASSERT_TRUE(p.reference_ok) << "no reference response";
    for (const auto& f : p.faults) ADD_FAILURE() << f;
    ASSERT_FALSE(p.calls.empty()) << log_tail(r.output);
    EXPECT_EQ(r.output.find("Skew Route Failed"), std::string::npos) << log_tail(r.output);
    EXPECT_EQ(r.output.find("KPE could not be inserted"), std::string::npos) << log_tail(r.output);

    int32_t inserted = 0;
    for (const std::string& l : lines_of(r.output)) {
        if (l.rfind("inserted:", 0) != 0) continue;
        ++inserted;
        EXPECT_EQ(inserted_layout(l), l);
    }
    std::printf("skew loop %s %s: exit %d, %zu repair calls, %d insertions, counts", c.design.c_str(),
                repairs_name(c.repairs), r.code, p.calls.size(), inserted);
    for (int32_t w : p.warnings) std::printf(" %d", w);
    std::printf("\n");
    if (c.repairs == Repairs::insert) {
        EXPECT_GT(inserted, 0) << log_tail(r.output);
    } else if (c.repairs != Repairs::all) {
        EXPECT_EQ(inserted, 0);
    }
    EXPECT_EQ(r.code, 0) << log_tail(r.output);
    if (c.repairs != Repairs::all) return;
    EXPECT_EQ(r.output.find("skew warnings could not be overcome!"), std::string::npos);
    EXPECT_NE(r.output.find("\nEnd of Place & Route\n"), std::string::npos) << log_tail(r.output);
    ASSERT_FALSE(p.warnings.empty());
    EXPECT_EQ(p.warnings.back(), 0);
}

std::string loop_case_name(const ::testing::TestParamInfo<LoopCase>& info) {
    return info.param.design + "_" + repairs_name(info.param.repairs);
}

INSTANTIATE_TEST_SUITE_P(Designs, SkewLoopEnd,
                         ::testing::Values(LoopCase{"shift_reg"}, LoopCase{"fsm"}, LoopCase{"lfsr_crc"},
                                           LoopCase{"shift_reg", Repairs::clock},
                                           LoopCase{"lfsr_crc", Repairs::detour},
                                           LoopCase{"shift_reg", Repairs::insert}, LoopCase{"fsm", Repairs::insert}),
                         loop_case_name);

// Detour and CP-step delays of 0: the repairs that divide by them skip their
// records with a warning naming the delay entry; the run is not ended by a
// division (exit 112) and the loop still ends. A shift chain on one clock and
// enable takes both over the carry lines, so its paths are CP-clocked.
TEST(SkewLoopMend, ZeroRepairDelaysSkipWithAWarning) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const TempDir dir("skew_loop_zero");
    const std::string rtl = dir.path() + "/cpchain.v";
    {
        std::ofstream f(rtl);
        f << "module cpchain(input clk, input en, input [1:0] d, output [11:0] q);\n"
             "  reg [11:0] r = 0;\n"
             "  always @(posedge clk) if (en) r <= {r[9:0], d};\n"
             "  assign q = r;\n"
             "endmodule\n";
    }
    LoopRun r = run_loop(rtl, dir, {}, Repairs::all, true, "cpchain");
    ASSERT_TRUE(r.phases) << r.output;
    for (const auto& f : r.phases->faults) ADD_FAILURE() << f;
    EXPECT_NE(r.code, 112) << log_tail(r.output);
    ASSERT_FALSE(r.phases->calls.empty()) << log_tail(r.output);
    int32_t warned = 0;
    for (const std::string& l : lines_of(r.output))
        if (l.rfind("WARNING", 0) == 0)
            for (const char* entry : {"min_route_SB", "ROUTING 12 -> 3", "ROUTING 14 -> 5"})
                warned += l.find(entry) != std::string::npos ? 1 : 0;
    EXPECT_GT(warned, 0) << log_tail(r.output);
    EXPECT_EQ(r.code, 0) << log_tail(r.output);
}

}  // namespace
