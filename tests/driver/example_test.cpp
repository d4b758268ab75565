// The bundled example (examples/counter.v, a Yosys Xilinx netlist) goes
// through tarnu as scripts/run-example runs it: exit code 0, and the internal
// netlist behaves like the counter's RTL.
#include <gtest/gtest.h>

#include <string>

#include "support/netlist_equiv.h"
#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

using namespace TestSupport;

TEST(BundledExample, RunsThroughAndMatchesItsRtl) {
    const TempDir dir("example");
    const std::string stem = dir.path() + "/counter";
    const RunResult run =
        run_tarnu({"-i", source_dir() + "/examples/counter.v", "-o", stem, "-lib", "auto"}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << log_tail(run.output);
    EXPECT_NE(run.output.find("\nConversion finished!\n"), std::string::npos) << log_tail(run.output);
    EXPECT_NE(run.output.find("\nEnd of Place & Route"), std::string::npos) << log_tail(run.output);

    StimulusOptions opt;
    opt.cycles = 100;
    const EquivalenceResult r =
        check_equivalent({source_dir() + "/tests/designs/counter.v"}, "counter", stem, dir.sub("eq"), opt);
    if (r.tool_missing) GTEST_SKIP() << r.report;
    EXPECT_TRUE(r.ok) << r.report;
}
