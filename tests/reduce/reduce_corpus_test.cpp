// Designs of the RTL corpus, synthesised by Yosys onto the generic cells and
// converted by the import, through the whole reduction: the result keeps its
// two-way references and still evaluates like the RTL.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "netlist/_lib_generic.h"
#include "reduce/reduce_fixture.h"
#include "support/netlist_equiv.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestReduce;

class CorpusReduce : public ReduceTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The converted netlist loaded as the driver loads it.
    void load(const std::string& stem) {
        std::filesystem::copy_file(stem + ".id", stem + ".idh", std::filesystem::copy_options::overwrite_existing);
        Getsig::state.idhelp.close();
        ASSERT_EQ(Getsig::state.idhelp.reset(stem + ".idh"), 0);
        std::FILE* f = std::fopen((stem + ".net").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        store.reset();
        const bool loaded = Newnet::GetNewNet(store, f, stem + ".net", Getsig::state.idhelp, Lib_generic::l_generic);
        std::fclose(f);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(invariant(), "");
    }
    std::vector<Caeconst::IDkomp> names() {
        std::vector<Caeconst::IDkomp> v(static_cast<size_t>(Getsig::state.idhelp.filesize()));
        for (size_t k = 0; k < v.size(); ++k) Getsig::state.idhelp.read(static_cast<int32_t>(k), v[k]);
        return v;
    }
};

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
