// The timing analysis on every corpus design (Yosys's Xilinx flow, the whole
// program with the default delay files): per clock net with clock paths the
// leading path and its frequency, exit code 0, the same figures on a second
// run; and, with delay data whose skew thresholds no margin can meet, the run
// gives up after its repair iterations with exit code 100.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "delay_gen.h"
#include "driver/tarnu.h"
#include "support/forwarding_phases.h"
#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;

// Clock nets of the clock paths of every analysis, and the non-empty skew
// arrays the analyses left.
class Watched : public ForwardingPhases {
public:
    std::set<int32_t> clocks;
    int32_t skew_left = 0;
    std::shared_ptr<const Lib_fpga::Tdel_all_rec> data;  // replaces the delay file when set

    void timing_create() override {
        if (data) Lib_fpga::state.Pdel_file = data;
        real_->timing_create();
    }
    int32_t timing_run(const std::string& stem, bool final) override {
        const int32_t n = real_->timing_run(stem, final);
        const auto& a = Fpga_generic::state.longest_path_arr_clk;
        for (int32_t i = 1; i <= Lib_fpga::path_count(a); ++i) clocks.insert(a[static_cast<size_t>(i)].clk_ref);
        if (!final) skew_left = n;
        return n;
    }
};

// Report lines of the analyses (header and frequency lines), in order.
std::string figures(const std::string& out) {
    std::string s;
    for (const std::string& l : lines_of(out))
        if (l.rfind("Longest Path", 0) == 0 || l.rfind("Maximum Clock Frequency", 0) == 0) s += l + "\n";
    return s;
}

class StaCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(StaCorpus, EveryClockReportsItsLeadingPath) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string name = GetParam();
    const TempDir dir("sta_corpus_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    std::string seen[2];
    for (int k = 0; k < 2; ++k) {
        Watched phases;
        Console::Capture cap;
        const int code = Tarnu::program_block(
            {"tarnu", "-i", flow.netlist, "-o", dir.sub("run") + "/" + name, "-lib", "auto", "-tp", "2"}, phases);
        const std::string out = cap.text();
        ASSERT_EQ(code, 0) << log_tail(out);
        for (int32_t c : phases.clocks) {
            const std::string l = std::to_string(Fpga_utils::line(c));
            EXPECT_NE(out.find("Maximum Clock Frequency on CLK " + l + " (" + l + "/"), std::string::npos)
                << name << " clock " << l << log_tail(out);
        }
        EXPECT_EQ(phases.skew_left, 0) << name;
        seen[k] = figures(out);
    }
    EXPECT_EQ(seen[0], seen[1]);
}

INSTANTIATE_TEST_SUITE_P(Corpus, StaCorpus,
                         ::testing::Values("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock", "bram_delay",
                                           "bram_rom"),
                         [](const auto& info) { return info.param; });

class StaSkewLimit : public ::testing::TestWithParam<std::string> {};

TEST_P(StaSkewLimit, ThresholdsNoMarginMeetsEndTheRunWithExitCode100) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string name = GetParam();
    const TempDir dir("sta_skew_stop");
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    auto data = std::make_shared<Lib_fpga::Tdel_all_rec>();
    Delay_gen::fill_uniform(*data, 100, 120, 1000000000, 1000000000);
    Watched phases;
    phases.data = data;
    Console::Capture cap;
    const int code = Tarnu::program_block(
        {"tarnu", "-i", flow.netlist, "-o", dir.sub("run") + "/" + name, "-lib", "auto"}, phases);
    const std::string out = cap.text();
    EXPECT_EQ(code, 100) << log_tail(out);
    ASSERT_GT(phases.skew_left, 0);
    EXPECT_NE(out.find("FATAL ERROR: " + std::to_string(phases.skew_left) +
                       " skew warnings could not be overcome!\nprogram finished with exit code: 100\n"),
              std::string::npos)
        << log_tail(out);
}

INSTANTIATE_TEST_SUITE_P(Corpus, StaSkewLimit, ::testing::Values("counter"), [](const auto& info) { return info.param; });

}  // namespace
