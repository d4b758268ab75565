// End to end through the Verilog import: every design of the corpus that the
// generic flow handles is synthesized onto the generic cells, converted by
// tarnu in its default library mode, and the internal netlist it writes must
// evaluate like the RTL on random vectors.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/netlist_equiv.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

class ImportEquivalence : public ::testing::TestWithParam<std::string> {};

TEST_P(ImportEquivalence, ConvertedGenericNetlistEvaluatesLikeRtl) {
    if (yosys_program().empty() || find_program("iverilog").empty())
        GTEST_SKIP() << "yosys or iverilog not installed";
    const std::string name = GetParam();
    TempDir dir("import_eq_" + name);
    const FlowResult flow = generic_flow(corpus_design(name), name, dir.path());
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    const std::string stem = dir.path() + "/d";
    const RunResult run = run_tarnu({"-i", flow.netlist, "-o", stem}, dir.path());
    if (run.output.find("Verilog netlist import is not available") != std::string::npos)
        GTEST_SKIP() << "the Verilog import (Fpga_convert::x_convert) reports itself as not available yet";
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::exists(stem + ".net") && fs::exists(stem + ".id"))
        << "tarnu wrote no internal netlist (exit code " << run.exit_code << "):\n"
        << log_tail(run.output);

    StimulusOptions opt;
    opt.cycles = 200;
    opt.seed = name_seed(name);
    NetlistEval netlist;
    std::string error;
    ASSERT_TRUE(netlist.load(stem, error)) << error << "\ntarnu (exit code " << run.exit_code << "):\n"
                                          << log_tail(run.output);
    // the generic cells of the flow, the inverters gone into inverted connections
    const std::set<std::string> generic = {"AND", "OR", "XOR", "DS", "DRSE", "DLTRSE", "IBF", "OBF"};
    const auto cells = netlist.cell_counts();
    EXPECT_TRUE(cells.count("IBF") && cells.count("OBF"));
    for (const auto& [type, n] : cells) EXPECT_TRUE(generic.count(type)) << n << " cells of type " << type;

    const EquivalenceResult r = check_equivalent({corpus_design(name)}, name, netlist, dir.sub("eq"), opt);
    if (r.tool_missing) GTEST_SKIP() << r.report;
    EXPECT_TRUE(r.ok) << r.report << "\ntarnu (exit code " << run.exit_code << "):\n" << log_tail(run.output);
    if (!r.ok) return;
    EXPECT_TRUE(r.unmapped_inputs.empty()) << "input without a port line: " << r.unmapped_inputs.front();
    // every output must be known in a good part of the run, or the comparison proves little
    const auto known = defined_bits(r.reference);
    for (size_t k = 0; k < known.size(); ++k)
        EXPECT_GE(known[k] * 2, r.stimulus.values.size() * static_cast<size_t>(r.reference.outputs[k].width()))
            << "output " << r.reference.outputs[k].name << " is mostly unknown in the reference";
}

INSTANTIATE_TEST_SUITE_P(Corpus, ImportEquivalence, ::testing::ValuesIn(generic_flow_designs()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
