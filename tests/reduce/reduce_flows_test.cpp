// The carry structures of the two carry-chain flows, imported from Verilog,
// through the whole reduction: the adders are extracted and the reduced
// netlist evaluates like the source. Both need the import's replacement of
// the vendor carry cells: a cell it leaves stops the load as one the generic
// library lacks, which fails the test.
#include <gtest/gtest.h>

#include <string>

#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "reduce/reduce_fixture.h"
#include "support/netlist_equiv.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestReduce;
using M = Caeconst::Tsource_lib_mode;

struct FlowReduce : ReduceTest {
    // Imports the netlist with the library keyword, reduces it as the mapper
    // does for that flow and returns what the reduction printed.
    std::string import_and_reduce(const std::string& netlist, const std::string& lib, M mode,
                                  const std::string& carry_cell) {
        const std::string stem = temp->sub("out") + "/d";
        const auto run = TestSupport::run_tarnu({"-i", netlist, "-o", stem, "-lib", lib}, dir);
        EXPECT_EQ(run.output.find("Component " + carry_cell + " was not found!"), std::string::npos)
            << "the import left the vendor cell " << carry_cell << ":\n" << run.output;
        EXPECT_EQ(run.exit_code, 0) << run.output;
        if (run.exit_code != 0) return {};
        load(stem);
        if (HasFatalFailure()) return {};
        Caeconst::state.source_lib_mode = mode;
        Fpga_generic::options._verbose = true;
        Console::Capture cap;
        Reduce::remove_obsolete(net());
        EXPECT_EQ(invariant(), "");
        return cap.text();
    }
    int count(const std::string& type) {
        int n = 0;
        for (int32_t L = 1; L < Newnet::state.firstsignetindex; ++L)
            if (net().netline(L) != nullptr && ReduceTest::type(L) == type_word(type)) ++n;
        return n;
    }
    static int32_t type_word(const std::string& type) { return type == "ADDF" ? ADDF : type == "CY" ? prim(30) : 0; }
};

// A hand-written ISE netlist of a 4-bit ripple-carry adder.
TEST_F(FlowReduce, IseCarryChainBecomesFourAdders) {
    const std::string fixtures = TestSupport::source_dir() + "/tests/fixtures/ise/";
    const std::string out = import_and_reduce(fixtures + "add4.v", "xise", M::is_ISE, "X_MUX2");
    if (HasFailure()) return;
    EXPECT_NE(out.find("Number of extracted adders: 4\n"), std::string::npos) << out;
    EXPECT_EQ(count("ADDF"), 4);
    expect_equivalent({fixtures + "add4.v", fixtures + "cells_sim.v"}, "add4", 300);
}

// Yosys's Xilinx flow puts an adder on CARRY4 blocks; read as a Vivado
// netlist, its bits come back as full adders.
TEST_F(FlowReduce, YosysCarryBlocksReadAsVivadoBecomeAdders) {
    if (TestSupport::yosys_program().empty() || TestSupport::find_program("iverilog").empty())
        GTEST_SKIP() << "yosys or iverilog not installed";
    const std::string design = TestSupport::corpus_design("adder8");
    const auto flow = TestSupport::xilinx_flow(design, "adder8", dir);
    ASSERT_TRUE(flow.ok) << flow.log;
    ASSERT_GT(TestSupport::cell_counts(TestSupport::read_text_file(flow.netlist))["CARRY4"], 0);
    const std::string out = import_and_reduce(flow.netlist, "xvivado", M::is_Vivado, "V_CARRY4");
    if (HasFailure()) return;
    EXPECT_NE(out.find("Extract adder and similar structures\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Number of extracted adders: 8\n"), std::string::npos) << out;
    EXPECT_EQ(count("ADDF"), 8);
    expect_equivalent({design}, "adder8", 300);
}

}  // namespace
