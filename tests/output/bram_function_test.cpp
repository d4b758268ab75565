// Memories through Yosys's Xilinx flow and the whole program: the written
// netlist, in both forms, simulates equal to the RTL over 2,000 random cycles
// with inputs moving inside the clock period.
#include <gtest/gtest.h>

#include <string>

#include "support/function_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;

struct BramCase {
    const char* file;  // under tests/fixtures/ram
    const char* top;
};

class BramFunction : public ::testing::TestWithParam<BramCase> {};

TEST_P(BramFunction, EqualsTheRtlInBothForms) {
    const BramCase& k = GetParam();
    const TempDir dir(std::string("bram_fn_") + k.top);
    FunctionCase c;
    c.rtl = source_dir() + "/tests/fixtures/ram/" + k.file;
    c.top = k.top;
    c.cycles = 2000;
    const FunctionResult r = check_function(c, dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    ASSERT_EQ(r.forms.size(), 2u) << r.report();
    EXPECT_TRUE(r.equal()) << r.report();
}

INSTANTIATE_TEST_SUITE_P(Acceptance, BramFunction,
                         ::testing::Values(BramCase{"regfile32.v", "regfile32"}, BramCase{"rom9.v", "rom9"},
                                           BramCase{"ram1024x16.v", "ram1024x16"}, BramCase{"tdp256x8.v", "tdp256x8"}),
                         [](const auto& info) { return std::string(info.param.top); });

}  // namespace
