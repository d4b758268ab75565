// Every logic element the mapper makes of the corpus designs, run in the
// evaluator, as KPE_OUT12 with the configuration word the writers print and
// as the fast form's parts: the same outputs and next states. Elements the
// evaluator does not take on their own (bridges between blocks) are compared
// in the two netlist forms only; multiplier arrays are left out.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "driver/tarnu.h"
#include "map/map_fixture.h"
#include "simlib/kpe_sim.h"
#include "support/forwarding_phases.h"
#include "support/run_tarnu.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

struct CorpusDesign {
    std::string name;
    std::string lib = "auto";
    std::string option = "";  // "", "--dual_KPE" or "++gate_CP"
};
std::string case_name(const CorpusDesign& d) {
    return d.name + "_" + d.lib + (d.option == "--dual_KPE" ? "_single_bit" : d.option == "++gate_CP" ? "_gate_CP" : "");
}
void PrintTo(const CorpusDesign& d, std::ostream* os) { *os << case_name(d); }

struct SimlibCorpus : TestMap::MapTest, ::testing::WithParamInterface<CorpusDesign> {};

// The element of line L with its connections as tokens: constants, open
// inputs, the clock input on the shared clock, every other input its own port.
SimlibTest::Kpe element(const Caeconst::Tnetline& nl, int32_t L, const ElementFacts& facts) {
    SimlibTest::Kpe k;
    k.what = "line " + std::to_string(L);
    const int32_t n = nl[0];
    k.type = nl[static_cast<size_t>(n) + 2];
    for (int32_t i = 1; i <= n; ++i) {
        const auto ref = static_cast<uint32_t>(nl[static_cast<size_t>(i)]);
        if ((ref & 0x7FFFFFFFu) == 0) k.in.push_back("-");
        else if (ref == 16) k.in.push_back("0");
        else if (ref == 0x80000010u) k.in.push_back("1");
        else k.in.push_back(std::string((ref & 0x80000000u) ? "~" : "") + (i == 9 ? "clk" : "i" + std::to_string(i)));
    }
    for (size_t p = static_cast<size_t>(n) + 1; p + 2 < nl.size();) {
        const int32_t pin = Fpga_utils::Pin(nl[p] & 511);
        if (nl[p + 2] != -2 && nl[p + 2] != -4 && pin >= 1 && pin <= 10) k.reads.insert(pin);
        for (p += 2; p < nl.size() && nl[p] != -2 && nl[p] != -4; ++p) {
        }
        if (p >= nl.size() || nl[p] == -4) break;
        ++p;
    }
    k.facts = facts;
    k.facts.io_sel = {};
    return k;
}

std::string key(const SimlibTest::Kpe& k) {
    std::string s = std::to_string(k.type) + ":" + std::to_string(k.facts.comb_LUT_value) + ":" +
                    std::to_string(k.facts.inv_LUT_out) + ":" + std::to_string(k.facts.FF_init) + ":" +
                    std::to_string(k.facts.cout) + ":" + std::to_string(k.facts.route) + ":";
    for (const auto& t : k.in) s += t + ",";
    for (int32_t p : k.reads) s += std::to_string(p) + ",";
    return s;
}

TEST_P(SimlibCorpus, MappedElementsAsTheEvaluator) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const CorpusDesign& d = GetParam();
    const FlowResult flow = xilinx_flow(corpus_design(d.name), d.name, temp->sub("flow"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string out = temp->sub("out"), stem = out + "/d";
    std::vector<std::string> args = {"tarnu", "-i", flow.netlist, "-o", stem, "-lib", d.lib};
    if (!d.option.empty()) args.push_back(d.option);
    // only the imported files are read here: the whole run of the same
    // command is the mapping corpus's
    {
        TestSupport::PhasesUntil import_only(TestSupport::PhasesUntil::Last::import);
        Console::Capture cap;
        const int code = Tarnu::program_block(args, import_only);
        ASSERT_EQ(code, 0) << log_tail(cap.text());
    }
    load(stem);
    if (d.lib == "xvivado") Caeconst::state.source_lib_mode = Caeconst::Tsource_lib_mode::is_Vivado;
    Fpga_generic::options._use_dual_KPEs = d.option != "--dual_KPE";
    Fpga_generic::options._big_gates_cp_lines = d.option == "++gate_CP";
    {
        Console::Capture cap;
        mapper->map();
    }
    const auto facts = element_facts(model->KPE_array, Newnet::state.endnetindex);
    std::set<int32_t> array_members;
    for (const auto& m : mult_array_facts(model->mults)) array_members.insert(m.members.begin(), m.members.end());
    std::vector<SimlibTest::Kpe> kpes;
    std::set<std::string> seen;
    for (int32_t L = 1; L < Newnet::component_end(); ++L) {
        const Caeconst::Tnetline* p = net().netline(L);
        if (p == nullptr || array_members.count(L) != 0) continue;
        const auto w = static_cast<uint32_t>((*p)[static_cast<size_t>((*p)[0]) + 2]);
        if ((w & 0xC0000000u) != 0xC0000000u) continue;
        SimlibTest::Kpe k = element(*p, L, facts[static_cast<size_t>(L)]);
        if (seen.insert(key(k)).second) kpes.push_back(k);
    }
    // (the collection is done: the comparison builds stores of its own)
    ASSERT_FALSE(kpes.empty());
    const SimlibTest::FormsCompared r = SimlibTest::compare_forms(kpes, temp->sub("sim"), 10);
    if (r.tool_missing) GTEST_SKIP() << "iverilog not installed";
    ASSERT_EQ(r.error, "");
    for (const auto& [why, n] : r.evaluator_left_out) std::printf("not in the evaluator (%d): %s\n", n, why.c_str());
    std::printf("%d distinct elements, %d with the evaluator, %d in the fast form, %zu differ\n", r.elements,
                r.with_evaluator, r.with_fast, r.mismatches.size());
    for (const std::string& m : r.mismatches) ADD_FAILURE() << m;
}

std::vector<CorpusDesign> designs() {
    std::vector<CorpusDesign> v;
    for (const auto& n : generic_flow_designs()) v.push_back({n});
    v.push_back({"bram_delay"});
    v.push_back({"bram_rom"});
    for (const auto& n : {"adder8", "alu", "comparator", "counter", "subtractor"}) v.push_back({n, "xvivado"});
    // single-bit adder elements, and wide gates on the carry lines
    const size_t plain = v.size();
    for (const std::string option : {"--dual_KPE", "++gate_CP"})
        for (size_t k = 0; k < plain; ++k) v.push_back({v[k].name, v[k].lib, option});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Corpus, SimlibCorpus, ::testing::ValuesIn(designs()),
                         [](const auto& info) { return case_name(info.param); });

}  // namespace
