// A PLL's feedback through the whole program. Its feedback pin is reached
// only through the global clock block: fed back from the fabric or from a
// global clock, with a BUFG in the design, the run's netlist in both forms
// equals the RTL; without any BUFG the run stops in the placement with a
// line that names the PLL and asks for the BUFG, not late in the timing step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "driver/tarnu.h"
#include "support/forwarding_phases.h"
#include "support/function_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

std::string fixture() { return source_dir() + "/tests/fixtures/options/pll_feedback.v"; }

// The reference clock on the package pin of device 1 that carries clock pin
// GPIO_W2_A[8] (clock pin index 0): only a dedicated clock pin feeds a PLL.
std::string write_kvf(const std::string& dir, const std::string& top) {
    const std::string path = dir + "/" + top + ".kvf";
    std::ofstream f(path);
    f << "module " << top << " (clk);\n  Pin_in clk loc = \"IO_SB_A8\";\nendmodule\n";
    return path;
}

class PllFeedback : public ::testing::TestWithParam<std::string> {};

TEST_P(PllFeedback, WithABufgTheRunIsEqualToTheRtl) {
    const std::string top = GetParam();
    const TempDir dir("pll_feedback_" + top);
    FunctionCase c;
    c.rtl = fixture();
    c.top = top;
    c.flow = SynthFlow::Generic;
    c.options = {"-kvf", write_kvf(dir.path(), top)};
    // the counters are x until the PLL locks (16 reference periods) and a
    // reset follows: a run long enough that they are defined in 95% of it
    c.cycles = 1000;
    const FunctionResult r = check_function(c, dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    EXPECT_TRUE(r.equal()) << r.report();
    for (const FormResult& f : r.forms) EXPECT_NE(f.output.find("PLL0 configured"), std::string::npos) << f.output;
}

INSTANTIATE_TEST_SUITE_P(Designs, PllFeedback, ::testing::Values("pll_fb_fabric", "pll_fb_global"),
                         [](const auto& info) { return info.param; });

TEST(PllFeedbackStop, WithoutABufgTheRunStopsNamingThePll) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string top = "pll_fb_nobufg";
    const TempDir dir("pll_feedback_stop");
    const FlowResult flow = generic_flow(fixture(), top, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string out = dir.sub("run");
    ForwardingPhases phases;
    Console::Capture cap;
    const int code = Tarnu::program_block(
        {"tarnu", "-i", flow.netlist, "-o", out + "/" + top, "-kvf", write_kvf(dir.path(), top)}, phases);
    const std::string text = cap.text();
    EXPECT_EQ(code, 3) << log_tail(text);
    ASSERT_TRUE(Tarnu::state.FPGA);
    const auto& plls = Tarnu::state.FPGA->plls;
    ASSERT_GE(plls.size(), 2u);
    const std::string line = "\n\nFATAL ERROR: Input CLK_FEEDBACK of net " + std::to_string(plls[1].net) +
                             " must have BUFG connection\nprogram finished with exit code: 3\n";
    EXPECT_NE(text.find(line), std::string::npos) << log_tail(text);
    EXPECT_EQ(text.find("SDF Generation"), std::string::npos) << log_tail(text);
    for (const char* suffix : {"_00.v", "_00.sdf", "_00.cfg", "_00.place"})
        EXPECT_FALSE(fs::exists(out + "/" + top + suffix)) << suffix;
}

}  // namespace
