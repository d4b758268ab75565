// Designs of the RTL corpus, synthesised by Yosys onto the generic cells and
// converted by the import, through the whole reduction: the result keeps its
// two-way references and still evaluates like the RTL.
#include <gtest/gtest.h>

#include "netlist/_lib_generic.h"
#include "reduce/reduce_fixture.h"
#include "support/netlist_equiv.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestReduce;

class CorpusReduce : public ReduceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(CorpusReduce, TheReducedNetlistEvaluatesLikeRtl) {
    if (TestSupport::yosys_program().empty() || TestSupport::find_program("iverilog").empty())
        GTEST_SKIP() << "yosys or iverilog not installed";
    const std::string& d = GetParam();
    const auto flow = TestSupport::generic_flow(TestSupport::corpus_design(d), d, dir);
    ASSERT_TRUE(flow.ok) << flow.log;
    const std::string stem = temp->sub("out") + "/" + d;
    const auto run = TestSupport::run_tarnu({"-i", flow.netlist, "-o", stem}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    load(stem);
    if (HasFatalFailure()) return;

    Reduce::remove_obsolete(net());
    EXPECT_EQ(invariant(), "");

    expect_equivalent({TestSupport::corpus_design(d)}, d, 200);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReduce, ::testing::ValuesIn(TestSupport::generic_flow_designs()),
                         [](const auto& info) { return info.param; });

}  // namespace
