// Designs of the RTL corpus, synthesised by Yosys onto the generic cells and
// converted by the import, through the whole reduction: the result keeps its
// two-way references and computes what the converted netlist computed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "netlist/_lib_generic.h"
#include "reduce/reduce_fixture.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestReduce;

class CorpusReduce : public ReduceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(CorpusReduce, TheReducedNetlistComputesTheSame) {
    if (TestSupport::yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string& d = GetParam();
    const auto flow = TestSupport::generic_flow(TestSupport::corpus_design(d), d, dir);
    ASSERT_TRUE(flow.ok) << flow.log;
    const std::string out = temp->sub("out") + "/" + d;
    const auto run = TestSupport::run_tarnu({"-i", flow.netlist, "-o", out}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // Load the converted netlist as the driver does.
    std::filesystem::copy_file(out + ".id", out + ".idh", std::filesystem::copy_options::overwrite_existing);
    Getsig::state.idhelp.close();
    ASSERT_EQ(Getsig::state.idhelp.reset(out + ".idh"), 0);
    std::FILE* f = std::fopen((out + ".net").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    store.reset();
    const bool loaded = Newnet::GetNewNet(store, f, out + ".net", Getsig::state.idhelp, Lib_generic::l_generic);
    std::fclose(f);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(invariant(), "");
    before = snapshot(net());

    Reduce::remove_obsolete(net());
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(equivalent_random(before, snapshot(net()), 8, 40), "");
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReduce,
                         ::testing::Values("counter", "adder8", "comparator", "fsm", "mux_tree", "alu", "lfsr_crc",
                                           "latch_user", "shift_reg"),
                         [](const auto& info) { return info.param; });

}  // namespace
