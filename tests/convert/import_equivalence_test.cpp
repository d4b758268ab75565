// End to end through the Verilog import: every design of the corpus that the
// generic flow handles is synthesized onto the generic cells, converted by
// tarnu in its default library mode, and the internal netlist it writes must
// evaluate like the RTL on random vectors. The flow's netlist read straight
// into internal files (without the import) is checked beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/generic_netlist.h"
#include "support/netlist_equiv.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

struct Case {
    std::string design;
    bool pads = true;  // without pads, ports meet logic directly and Yosys writes assigns
};

std::vector<Case> cases() {
    std::vector<Case> v;
    for (const auto& d : generic_flow_designs()) v.push_back({d, true});
    for (const char* d : {"shift_reg", "alu", "lfsr_crc"}) v.push_back({d, false});
    return v;
}

class ImportEquivalence : public ::testing::TestWithParam<Case> {};

TEST_P(ImportEquivalence, ConvertedGenericNetlistEvaluatesLikeRtl) {
    if (yosys_program().empty() || find_program("iverilog").empty())
        GTEST_SKIP() << "yosys or iverilog not installed";
    const std::string name = GetParam().design;
    TempDir dir("import_eq_" + name);
    GenericOptions flow_options;
    flow_options.pads = GetParam().pads;
    const FlowResult flow = generic_flow(corpus_design(name), name, dir.path(), flow_options);
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    const std::string stem = dir.path() + "/d";
    const RunResult run = run_tarnu({"-i", flow.netlist, "-o", stem}, dir.path());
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
    EXPECT_EQ(cells.count("IBF") && cells.count("OBF"), flow_options.pads);
    for (const auto& [type, n] : cells) EXPECT_TRUE(generic.count(type)) << n << " cells of type " << type;

    const EquivalenceResult r = check_equivalent({corpus_design(name)}, name, netlist, dir.sub("eq"), opt);
    if (r.tool_missing) GTEST_SKIP() << r.report;

    // The flow's netlist read without the import evaluates like the RTL as
    // well, so a fault above lies with the import, not with the evaluator.
    if (flow_options.pads && !r.reference.values.empty()) {
        NetBuilder direct;
        ASSERT_TRUE(read_generic_netlist(flow.netlist, direct, error)) << error;
        direct.save(dir.path() + "/direct");
        NetlistEval d;
        ASSERT_TRUE(d.load(dir.path() + "/direct", error)) << error;
        Response got;
        ASSERT_TRUE(d.run(r.stimulus, r.reference.outputs, got, error)) << error;
        for (const auto& line : compare_responses(r.reference, got)) ADD_FAILURE() << "read directly: " << line;
    }
    EXPECT_TRUE(r.ok) << r.report << "\ntarnu (exit code " << run.exit_code << "):\n" << log_tail(run.output);
    if (!r.ok) return;
    EXPECT_TRUE(r.unmapped_inputs.empty()) << "input without a port line: " << r.unmapped_inputs.front();
    // every output must be known in a good part of the run, or the comparison proves little
    const auto known = defined_bits(r.reference);
    for (size_t k = 0; k < known.size(); ++k)
        EXPECT_GE(known[k] * 2, r.stimulus.values.size() * static_cast<size_t>(r.reference.outputs[k].width()))
            << "output " << r.reference.outputs[k].name << " is mostly unknown in the reference";
}

INSTANTIATE_TEST_SUITE_P(Corpus, ImportEquivalence, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.design + (info.param.pads ? "" : "_without_pads");
                         });

}  // namespace
