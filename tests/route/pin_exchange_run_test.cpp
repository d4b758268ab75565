// A carry multiplexer at the top of a (p << 3) - 1 chain reads its data on
// inputs 1-2 only: the pin permutation before routing once moved that pair
// onto inputs 3-4, and with the carry blocks put on chains (-lib xvivado) both
// netlist forms counted wrong. The design placed as it was then, with either
// library mode, simulates like its RTL. (Its outputs keep constant bits, so
// it stands here and not in the function matrix: any change of its logic
// moves the placement away from the one that showed the fault.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/function_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;

class CarryMuxPins : public ::testing::TestWithParam<std::string> {};

TEST_P(CarryMuxPins, ReloadChainCountsLikeTheRtl) {
    const std::string lib = GetParam();
    const TempDir dir("carry_mux_pins_" + lib);
    FunctionCase c;
    c.rtl = source_dir() + "/tests/fixtures/route/cmux_pinswap.v";
    c.top = "cmux_pinswap";
    c.options = {"-lib", lib};
    c.cycles = 400;
    // the reload is at most 31; q[0], q[4], q[6] and q[7] are never written
    c.constant_bits = {"cnt[7]", "cnt[6]", "cnt[5]", "q[7]", "q[6]", "q[4]", "q[0]"};
    const FunctionResult r = check_function(c, dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    EXPECT_TRUE(r.equal()) << r.report();
}

INSTANTIATE_TEST_SUITE_P(Lib, CarryMuxPins, ::testing::Values("xvivado", "auto"),
                         [](const auto& info) { return info.param; });

}  // namespace
