// The RTL corpus goes through both Yosys flows, and each netlist simulates
// like its RTL on random vectors (generic cells with their models in
// generic_cells_sim.v, Xilinx cells with Yosys's own models).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/reference_sim.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

// One row of the corpus. The name does several jobs: it picks the RTL file, names the top module,
// seeds the stimulus and ends the test name, so it has to be a plain identifier. The cell lists
// are checked for presence only, not for counts.
struct Design {
    std::string name;
    bool generic;                            // small enough for the generic flow (no block RAM)
    std::vector<std::string> xilinx_cells;   // cell types synth_xilinx must use
    std::vector<std::string> generic_cells;  // cell types the generic flow must use
};

// The list is a local static, built at the first call. INSTANTIATE_TEST_SUITE_P below calls this
// while the program is still initialising, where a namespace-scope vector would depend on
// initialisation order.
const std::vector<Design>& corpus() {
    static const std::vector<Design> designs = {
        {"counter", true, {"FDRE", "CARRY4"}, {"DRSE", "DS"}},
        {"adder8", true, {"CARRY4"}, {"XOR", "AND", "OR"}},
        {"subtractor", true, {"CARRY4"}, {"XOR", "KV_INV"}},
        {"comparator", true, {"CARRY4"}, {"AND", "OR"}},
        {"fsm", true, {"FDCE"}, {"DRSE"}},
        {"shift_reg", true, {"FDCE"}, {"DRSE"}},
        {"alu", true, {"FDRE", "FDSE", "MUXF7"}, {"DRSE", "DS"}},
        {"mux_tree", true, {"MUXF7"}, {"DS"}},
        {"lfsr_crc", true, {"FDRE", "FDSE"}, {"DRSE", "XOR"}},
        {"regfile", true, {"FDCE"}, {"DRSE"}},
        {"latch_user", true, {"LDCE", "FDRE"}, {"DLTRSE", "DRSE"}},
        {"hier_clock", true, {"BUFG", "FDRE"}, {"DRSE"}},
        {"bram_delay", false, {"RAMB18E1"}, {}},
        {"bram_rom", false, {"RAMB36E1"}, {}},
    };
    return designs;
}

// Copies the rows marked generic: of the 14 designs, bram_delay and bram_rom drop out and 12
// remain.
std::vector<Design> generic_corpus() {
    std::vector<Design> d;
    for (const auto& x : corpus())
        if (x.generic) d.push_back(x);
    return d;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Design; without it a failing parameter prints as raw bytes.
void PrintTo(const Design& d, std::ostream* os) { *os << d.name; }

// Supplies the last part of the test name, as in Corpus/XilinxFlow.NetlistSimulatesLikeRtl/adder8,
// so two rows may not share a name.
std::string design_name(const ::testing::TestParamInfo<Design>& info) { return info.param.name; }

// An empty path means that the program was not found; the comparison needs both, one to make the
// netlist and one to simulate it.
bool tools_missing() { return yosys_program().empty() || find_program("iverilog").empty(); }

// Simulates the RTL and the netlist (with its cell models) on the same
// random vectors and expects the same outputs wherever the RTL knows them.
void expect_same_behaviour(const Design& d, const std::string& netlist, const std::vector<std::string>& models,
                           const TempDir& dir) {
    ModulePorts ports, net_ports;
    std::string error;
    // A failing ASSERT returns from this helper only, not from the test that called it. The
    // callers therefore run it as their last step.
    ASSERT_TRUE(read_module_ports(corpus_design(d.name), d.name, ports, error)) << error;
    ASSERT_TRUE(read_module_ports(netlist, d.name, net_ports, error)) << error;
    // the same ports, in whatever order the netlist lists them
    ASSERT_EQ(ports.ports.size(), net_ports.ports.size());
    // Equal port counts plus a match for each RTL port rule out extra ports in the netlist too.
    for (const Port& p : ports.ports) {
        auto it = std::find_if(net_ports.ports.begin(), net_ports.ports.end(),
                               [&](const Port& q) { return q.name == p.name; });
        // This has to be fatal, because the next lines dereference the iterator.
        ASSERT_NE(it, net_ports.ports.end()) << "netlist lacks port " << p.name;
        EXPECT_EQ(p.dir, it->dir) << p.name;
        EXPECT_EQ(p.width(), it->width()) << p.name;
    }

    StimulusOptions opt;
    opt.cycles = 300;
    opt.seed = name_seed(d.name);
    // The stimulus and both simulations use the port list of the RTL, so the port order of the
    // netlist cannot shift a value to another port.
    const Stimulus stim = make_stimulus(ports, opt);

    const SimResult ref = simulate_cached({corpus_design(d.name)}, ports, stim, dir.sub("rtl"));
    ASSERT_TRUE(ref.ok) << ref.log;
    std::vector<std::string> sources = {netlist};
    sources.insert(sources.end(), models.begin(), models.end());
    const SimResult got = simulate(sources, ports, stim, dir.sub("netlist"));
    ASSERT_TRUE(got.ok) << log_tail(got.log);

    // every output must be known in a good part of the run, or the comparison proves little
    const auto known = defined_bits(ref.response);
    // At least half of the bits must be known. With 300 entries in stim.values and an 8-bit output
    // there are 2400 bits, so 1200 known ones pass and 1199 fail. Doubling the left side avoids a
    // rounding division.
    for (std::size_t k = 0; k < known.size(); ++k)
        EXPECT_GE(known[k] * 2, stim.values.size() * static_cast<std::size_t>(ref.response.outputs[k].width()))
            << "output " << ref.response.outputs[k].name << " is mostly unknown in the reference";

    const auto diffs = compare_responses(ref.response, got.response);
    // Each difference becomes a failure of its own and the loop goes on, so one run shows them
    // all.
    for (const auto& line : diffs) ADD_FAILURE() << line;
}

class XilinxFlow : public ::testing::TestWithParam<Design> {};
class GenericFlow : public ::testing::TestWithParam<Design> {};

}  // namespace

TEST_P(XilinxFlow, NetlistSimulatesLikeRtl) {
    if (tools_missing()) GTEST_SKIP() << "yosys or iverilog not installed";
    const Design& d = GetParam();
    TempDir dir("xilinx_" + d.name);
    const FlowResult flow = xilinx_flow(corpus_design(d.name), d.name, dir.path());
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    const std::string text = read_text_file(flow.netlist);
    EXPECT_EQ(text.find("(*"), std::string::npos) << "attributes in the -noattr netlist";
    const std::string attr_text = read_text_file(flow.netlist_attr);
    EXPECT_NE(attr_text.find("(*"), std::string::npos) << "no attributes in the plain netlist";
    // Equal counts per cell type let the cell checks below, made on the attribute-free text, stand
    // for both netlists.
    EXPECT_EQ(cell_counts(text), cell_counts(attr_text));

    const auto cells = cell_counts(text);
    for (const auto& c : d.xilinx_cells) EXPECT_TRUE(cells.count(c)) << "no " << c << " in the netlist";

    const auto models = xilinx_cell_models(dir.path());
    // Without models the simulator would meet undefined modules, so the test stops here with the
    // real cause.
    ASSERT_FALSE(models.empty()) << "Yosys's Xilinx simulation models not found";
    expect_same_behaviour(d, flow.netlist, models, dir);
}

TEST_P(GenericFlow, NetlistOfGenericCellsSimulatesLikeRtl) {
    if (tools_missing()) GTEST_SKIP() << "yosys or iverilog not installed";
    const Design& d = GetParam();
    TempDir dir("generic_" + d.name);
    const FlowResult flow = generic_flow(corpus_design(d.name), d.name, dir.path());
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    const std::string text = read_text_file(flow.netlist);
    const std::set<std::string> allowed = {"AND", "OR", "XOR", "KV_INV", "DS", "DRSE", "DLTRSE", "IBF", "OBF"};
    const auto cells = cell_counts(text);
    // This is a closed list: a type outside it fails with its count, while generic_cells below
    // names what must be present.
    for (const auto& [type, n] : cells) EXPECT_TRUE(allowed.count(type)) << n << " cells of type " << type;
    for (const auto& c : d.generic_cells) EXPECT_TRUE(cells.count(c)) << "no " << c << " in the netlist";
    // Called without options, the flow is expected to put buffers on the ports; the test with pads
    // off checks the opposite.
    EXPECT_TRUE(cells.count("IBF") && cells.count("OBF"));
    // plain bit-level netlist: constants as 1'b0 / 1'b1, no assigns, no escaped names
    EXPECT_EQ(text.find("'h"), std::string::npos);
    // These are substring searches over the whole text, so a corpus name containing the word
    // assign would trip them as well.
    EXPECT_EQ(text.find("'x"), std::string::npos);
    EXPECT_EQ(text.find("assign"), std::string::npos);
    EXPECT_EQ(text.find('\\'), std::string::npos);

    expect_same_behaviour(d, flow.netlist, generic_cell_models(), dir);
}

INSTANTIATE_TEST_SUITE_P(Corpus, XilinxFlow, ::testing::ValuesIn(corpus()), design_name);
INSTANTIATE_TEST_SUITE_P(Corpus, GenericFlow, ::testing::ValuesIn(generic_corpus()), design_name);

TEST(GenericFlowOptions, WithoutPadsPortsConnectStraightToLogic) {
    if (tools_missing()) GTEST_SKIP() << "yosys or iverilog not installed";
    TempDir dir("generic_nopads");
    GenericOptions opt;
    opt.pads = false;
    const FlowResult flow = generic_flow(corpus_design("shift_reg"), "shift_reg", dir.path(), opt);
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const auto cells = cell_counts(read_text_file(flow.netlist));
    EXPECT_FALSE(cells.count("IBF"));
    EXPECT_FALSE(cells.count("OBF"));
    // An exact count, unlike the presence checks of the table; at() throws when the type is
    // absent, which GoogleTest reports as a failure.
    EXPECT_EQ(cells.at("DRSE"), 8);
    // The helper reads only the name, so the cell lists can stay empty.
    const Design d{"shift_reg", true, {}, {}};
    expect_same_behaviour(d, flow.netlist, generic_cell_models(), dir);
}

TEST(YosysFlows, ReportFailureWithLog) {
    // Nothing is simulated here, so iverilog is not asked for.
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    TempDir dir("flow_errors");
    // top module that the design lacks
    FlowResult r = xilinx_flow(corpus_design("adder8"), "no_such_module", dir.path());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("no_such_module"), std::string::npos) << log_tail(r.log);
    // a name that would change the script is refused before yosys runs
    r = generic_flow(corpus_design("adder8"), "adder8\nshell rm", dir.path());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("not a plain identifier"), std::string::npos);
}
