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

    TestSupport::NetlistEval reduced;
    std::string error;
    ASSERT_TRUE(reduced.build(net(), Newnet::state.endnetindex, names(), error)) << error;
    TestSupport::StimulusOptions opt;
    opt.cycles = 200;
    opt.seed = TestSupport::name_seed(d);
    const auto r = TestSupport::check_equivalent({TestSupport::corpus_design(d)}, d, reduced, temp->sub("eq"), opt);
    if (r.tool_missing) GTEST_SKIP() << r.report;
    EXPECT_TRUE(r.ok) << r.report;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReduce, ::testing::ValuesIn(TestSupport::generic_flow_designs()),
                         [](const auto& info) { return info.param; });

}  // namespace
