// The whole-program function check on a design it must pass in both forms.
#include "support/function_check.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

TEST(FunctionCheck, CounterEqualInBothForms) {
    const TempDir dir("function_check");
    FunctionCase c;
    c.rtl = corpus_design("counter");
    c.top = "counter";
    c.cycles = 120;
    const FunctionResult r = check_function(c, dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    ASSERT_EQ(r.forms.size(), 2u);
    EXPECT_TRUE(r.equal()) << r.report();
}
