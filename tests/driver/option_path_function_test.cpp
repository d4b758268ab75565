// Designs whose function went wrong on an option path, each through the
// whole program: Yosys synthesis, tarnu with the case's options, and both
// written netlist forms simulated in Icarus against the RTL, with inputs
// changing inside the clock period and reset pulses (function_check.h).
// Each case names what went wrong on its path:
// - an enable straight from its pad, and a clock from its pad (generic
//   flow, no global buffer; -pg bypasses the buffers), reached the carry-line
//   clock's intake beside the clock or on its clock input: a gated clock;
// - a pair of lone registers in one element fed its half-2 register from
//   half 1's logic in the fast form (the pass-through AND of half 2 missing);
// - +Coutp put the driver next to the pad over an inverted connection and
//   the inversion was lost;
// - -df stopped every register with an enable (set and reset still in place).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/function_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;

struct PathCase {
    const char* name;
    const char* design;  // tests/fixtures/optpaths/<design>.v, top <design>
    std::vector<std::string> options;
    SynthFlow flow = SynthFlow::Xilinx;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class OptionPathFunction : public ::testing::TestWithParam<PathCase> {};

TEST_P(OptionPathFunction, BothFormsMatchTheRtl) {
    const PathCase& p = GetParam();
    const TempDir dir(std::string("option_path_") + p.name);
    FunctionCase c;
    c.rtl = source_dir() + "/tests/fixtures/optpaths/" + p.design + ".v";
    c.top = p.design;
    c.flow = p.flow;
    c.options = p.options;
    c.cycles = 200;
    // the shift register loads its stages first; a received frame needs
    // resets further apart than a frame's 40 cycles, and frames enough to
    // set every data bit
    if (std::string(p.design) == "en_shift16") c.fills = {{"", 0, 16, {{"en", 1}}}};
    if (std::string(p.design) == "uart8") {
        c.reset_pulse_every = 128;
        c.cycles = 500;
    }
    const FunctionResult r = check_function(c, dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    ASSERT_EQ(r.forms.size(), 2u) << r.report();
    EXPECT_TRUE(r.equal()) << r.report();
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OptionPathFunction,
    ::testing::Values(
        // the clock and an enable from pads on the carry lines
        PathCase{"pad_enable", "en_shift16", {}},
        PathCase{"pad_clock_and_enable", "en_shift16", {}, SynthFlow::Generic},
        PathCase{"bypassed_global_buffer", "updown16", {"-pg"}},
        PathCase{"bypassed_global_buffer_uart", "uart8", {"-pg"}},
        // a pair of lone registers in one element
        PathCase{"register_pair", "parity_shift48", {}},
        PathCase{"register_pair_clock_routed", "parity_shift48", {"-cCP"}},
        // the driver next to an output pad over an inverted connection
        PathCase{"driver_at_pad", "addsub16", {"+Coutp"}},
        // registers with enables without the clamped-register deletion
        PathCase{"no_ff_deletion", "accu8", {"-df"}},
        PathCase{"no_ff_deletion_uart", "uart8", {"-df"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
