// The whole import on real designs: every RTL design of the corpus goes
// through Yosys's Xilinx flow with IO pads, tarnu converts the netlist of
// vendor cells completely, and the internal netlist evaluates like the RTL.
// Outputs fed by a block RAM (no model in the evaluator) are left out of the
// comparison; the RAM users check the RAM's connections instead.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/netlist_equiv.h"
#include "support/netlist_eval.h"
#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

std::string base_name(const std::string& bit) { return bit.substr(0, bit.find('[')); }

struct Design {
    std::string name;
    std::set<std::string> ram_outputs;  // output ports that read a block RAM
    std::string ram_port;               // an input port whose every bit reaches the RAM through its buffer
    int ram_port_width = 0;
    size_t ram_bits_read = 0;           // RAM outputs that the design reads
};
void PrintTo(const Design& d, std::ostream* os) { *os << d.name; }

class ReplaceCorpus : public ::testing::TestWithParam<Design> {};

TEST_P(ReplaceCorpus, ConvertsCompletelyAndEvaluatesLikeTheRtl) {
    if (yosys_program().empty() || find_program("iverilog").empty())
        GTEST_SKIP() << "yosys or iverilog not installed";
    const Design& d = GetParam();
    const TempDir dir("xilinx_import_" + d.name);
    const FlowResult flow = xilinx_flow(corpus_design(d.name), d.name, dir.path());
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    const std::string stem = dir.path() + "/d";
    const RunResult run = run_tarnu({"-i", flow.netlist, "-o", stem, "-lib", "auto"}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << log_tail(run.output);
    EXPECT_NE(run.output.find("Number of inserted dummy components 0\n"), std::string::npos) << log_tail(run.output);

    NetlistEval netlist;
    std::string error;
    ASSERT_TRUE(netlist.load(stem, error)) << error;
    const std::set<std::string> generic = {"AND", "OR", "XOR", "DS", "DS4", "DRSE", "DLTRSE", "IBF", "OBF", "BUFG", "FPGA_RAM"};
    const auto cells = netlist.cell_counts();
    for (const auto& [type, n] : cells) EXPECT_TRUE(generic.count(type)) << n << " cells of type " << type;
    EXPECT_EQ(cells.count("FPGA_RAM") != 0, !d.ram_outputs.empty());

    std::set<std::string> opaque;
    for (const auto& bit : netlist.opaque_dependent_outputs()) opaque.insert(base_name(bit));
    EXPECT_EQ(opaque, d.ram_outputs);

    if (!d.ram_port.empty()) {
        std::set<std::string> reached;
        size_t read = 0;
        for (const auto& b : netlist.blocks("FPGA_RAM")) {
            for (const auto& [pin, from] : b.inputs) reached.insert(from);
            read += b.outputs_read.size();
        }
        for (int k = 0; k < d.ram_port_width; ++k) {
            const std::string bit = "IBF(" + d.ram_port + "[" + std::to_string(k) + "])";
            EXPECT_TRUE(reached.count(bit)) << "no RAM input reads " << bit;
        }
        EXPECT_EQ(read, d.ram_bits_read);
    }

    StimulusOptions opt;
    opt.cycles = 200;
    opt.seed = name_seed(d.name);
    EquivalenceResult r = check_equivalent({corpus_design(d.name)}, d.name, netlist, dir.sub("eq"), opt);
    if (r.tool_missing) GTEST_SKIP() << r.report;
    ASSERT_FALSE(r.reference.values.empty()) << r.report;
    EXPECT_TRUE(r.unmapped_inputs.empty()) << "input without a port line: " << r.unmapped_inputs.front();
    for (const auto& f : response_faults(r, d.ram_outputs)) ADD_FAILURE() << f << "\ntarnu:\n" << log_tail(run.output);
}

std::vector<Design> designs() {
    std::vector<Design> v;
    for (const char* d : {"counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu", "mux_tree",
                          "lfsr_crc", "regfile", "latch_user", "hier_clock"}) {
        Design x;
        x.name = d;
        v.push_back(x);
    }
    v.push_back({"bram_delay", {"dout"}, "din", 16, 16});
    v.push_back({"bram_rom", {"data"}, "addr", 10, 32});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReplaceCorpus, ::testing::ValuesIn(designs()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
