// The mapper on real designs: every RTL design of the corpus goes through
// Yosys's Xilinx flow (with IO pads, -lib auto, and -lib xvivado, which turns
// the carry blocks into adder chains) and through the generic flow;
// tarnu maps it with exit 0 and byte-identical files on a second run; the
// netlist mapped in-process from the same internal files is legal and
// evaluates like the RTL (outputs fed by a block RAM excepted: it has no model).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "reduce/reduce.h"
#include "support/netlist_equiv.h"
#include "support/run_tarnu.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

struct Design {
    std::string name;
    bool xilinx = true;                 // else the generic flow
    std::set<std::string> ram_outputs;  // output ports that read a block RAM
    std::string lib = "auto";           // the library of the Xilinx flow's netlist
    bool adders = false;                // adders on carry chains are expected
    std::string option = "";            // "", "--dual_KPE" or "++gate_CP"
};
std::string case_name(const Design& d) {
    return d.name + (d.xilinx ? "_xilinx" : "_generic") + (d.lib == "auto" ? "" : "_" + d.lib) +
           (d.option == "--dual_KPE" ? "_single_bit" : d.option == "++gate_CP" ? "_gate_CP" : "");
}
void PrintTo(const Design& d, std::ostream* os) { *os << case_name(d); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct MapCorpus : TestMap::MapTest, ::testing::WithParamInterface<Design> {};

TEST_P(MapCorpus, MapsLegallyAndEvaluatesLikeTheRtl) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const Design& d = GetParam();
    const FlowResult flow = d.xilinx ? xilinx_flow(corpus_design(d.name), d.name, temp->sub("flow"))
                                     : generic_flow(corpus_design(d.name), d.name, temp->sub("flow"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    // as the user runs it, twice
    const std::string out = temp->sub("out"), stem = out + "/d";
    std::vector<std::string> args = {"-i", flow.netlist, "-o", stem};
    if (d.xilinx) args.insert(args.end(), {"-lib", d.lib});
    if (!d.option.empty()) args.push_back(d.option);
    const RunResult run = run_tarnu(args, out);
    ASSERT_EQ(run.exit_code, 0) << log_tail(run.output);
    EXPECT_TRUE(has(run.output, "\nMAPPER started\n")) << log_tail(run.output);
    EXPECT_EQ(has(run.output, " KPEs replaced by double bit KPEs\n"), d.option != "--dual_KPE") << log_tail(run.output);
    const auto first = TestSupport::run_outputs(out);
    // the second run's files must equal the first's, which were checked: a
    // check of their own would repeat that one
    const RunResult again = run_program(tarnu_binary(), args, out);
    ASSERT_EQ(again.exit_code, 0) << log_tail(again.output);
    const auto second = TestSupport::run_outputs(out);
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, text] : first) EXPECT_TRUE(second.at(name) == text) << name << " differs between runs";

    // the same internal files mapped here
    load(stem);
    // the library the run read the netlist with decides how carry blocks reduce
    if (d.lib == "xvivado") Caeconst::state.source_lib_mode = Caeconst::Tsource_lib_mode::is_Vivado;
    Fpga_generic::options._use_dual_KPEs = d.option != "--dual_KPE";
    Fpga_generic::options._big_gates_cp_lines = d.option == "++gate_CP";
    {
        Console::Capture cap;
        mapper->map();
    }
    for (const auto& f : check_comb_chains(net(), Newnet::component_end(), model->adder_chains, model->comb_chains))
        ADD_FAILURE() << f;
    const auto arrays = mult_array_facts(model->mults);
    for (const auto& f : check_mapped_netlist(net(), Newnet::component_end(), model->KPE_array, arrays)) ADD_FAILURE() << f;
    for (const auto& f : check_multipliers(net(), model->KPE_array, model->mults)) ADD_FAILURE() << f;
    // every global buffer is listed, fixed at its site, with its clock number
    int32_t buffers = 0;
    for (int32_t L = 1; L < Newnet::component_end(); ++L)
        if (const auto* p = net().netline(L); p != nullptr && (*p)[static_cast<size_t>((*p)[0]) + 2] == Lib_fpga::primitive_word(Lib_fpga::rr_BUFG))
            ++buffers;
    ASSERT_EQ(model->bufgs[0].net, buffers);
    for (int32_t k = 1; k <= buffers; ++k) {
        const auto& e = model->bufgs[static_cast<size_t>(k)];
        EXPECT_EQ(rec(e.net).special_comp, 3);
        EXPECT_EQ(rec(e.net).place_pos.x, k + 32);
        EXPECT_EQ(rec(e.net).place_pos.y, 128);
        EXPECT_EQ(rec(e.net).place_attrib & 3, 3);
        EXPECT_GE(e.glb_no, 1);
        EXPECT_EQ(rec(e.net).glb_clk_no, e.glb_no);
    }
    for (const auto& f : check_adder_chains(net(), Newnet::component_end(), model->KPE_array, model->adder_chains))
        ADD_FAILURE() << f;
    if (d.adders) {
        EXPECT_GT(model->adder_chains[0][0], 0) << "no adder chain";
        EXPECT_TRUE(has(run.output, "\nMap Adder\n")) << log_tail(run.output);
        EXPECT_FALSE(has(run.output, "\n0 Adder chains mapped\n")) << log_tail(run.output);
    }
    EXPECT_EQ(check_two_way(net(), Newnet::state.endnetindex), "");
    NetlistEval mapped;
    const auto facts = element_facts(model->KPE_array, Newnet::state.endnetindex);
    std::string error;
    ASSERT_TRUE(mapped.build(net(), Newnet::state.endnetindex, name_records(), error, &facts, &arrays)) << error;

    std::set<std::string> opaque;
    for (const auto& bit : mapped.opaque_dependent_outputs()) opaque.insert(bit.substr(0, bit.find('[')));
    EXPECT_EQ(opaque, d.ram_outputs);
    StimulusOptions opt;
    opt.cycles = 300;
    opt.seed = name_seed(d.name);
    const EquivalenceResult r = check_equivalent({corpus_design(d.name)}, d.name, mapped, temp->sub("eq"), opt);
    if (r.tool_missing) GTEST_SKIP() << r.report;
    ASSERT_FALSE(r.reference.values.empty()) << r.report;
    EXPECT_TRUE(r.unmapped_inputs.empty()) << "input without a port line: " << r.unmapped_inputs.front();
    for (const auto& f : response_faults(r, d.ram_outputs)) ADD_FAILURE() << f;
}

std::vector<Design> designs() {
    std::vector<Design> v;
    for (const auto& n : generic_flow_designs()) v.push_back({n, true, {}});
    v.push_back({"bram_delay", true, {"dout"}});
    v.push_back({"bram_rom", true, {"data"}});
    for (const auto& n : generic_flow_designs()) v.push_back({n, false, {}});
    // with the vendor library the carry blocks become adders on carry chains
    for (const auto& n : {"adder8", "alu", "comparator", "counter", "subtractor"}) v.push_back({n, true, {}, "xvivado", true});
    for (const auto& n : {"fsm", "lfsr_crc", "regfile", "shift_reg"}) v.push_back({n, true, {}, "xvivado", false});
    // single-bit adder elements, and wide gates on the carry lines
    const size_t plain = v.size();
    for (const std::string option : {"--dual_KPE", "++gate_CP"})
        for (size_t k = 0; k < plain; ++k) {
            Design d = v[k];
            d.option = option;
            v.push_back(d);
        }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Corpus, MapCorpus, ::testing::ValuesIn(designs()),
                         [](const auto& info) { return case_name(info.param); });

}  // namespace
