// The corpus through the whole program with its timing files: every design of
// tests/designs, synthesised by Yosys's Xilinx flow, runs through the program
// (-lib auto, -fs so the timing SDF is not replaced by the fast-simulation
// one). After the final timing step the SDF checker reads out_00.sdf against
// the model's cells, the used-cell checker reads out_00.used against the used
// cells and the connection records, and the route checker of the connection
// records reads out_00.cdf against the fabric tables as the step left them.
// A second run writes the same three files (the DATE row aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "support/cdf_reader.h"
#include "support/cdf_route_check.h"
#include "support/forwarding_phases.h"
#include "support/function_check.h"
#include "support/netlist_fixture.h"
#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/sdf_check.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

const std::array<const char*, 20> kpe_pins = {"",      "IN1",  "IN2",   "IN3",   "IN4",   "IN5",   "IN6",
                                              "IN7",   "IN8",  "CLK",   "EN",    "SR",    "CINX",  "CINY1",
                                              "CINY2", "PINX", "PINY1", "PINY2", "RAM_I1", "RAM_I2"};

bool constant_ref(int32_t r) { return r == 0 || r == 16 || static_cast<uint32_t>(r) == 0x80000010u; }

// What the files must hold, taken from the model after the final step.
struct Expectations {
    SdfExpect sdf;
    std::vector<UsedCell> used_cells;
};

Expectations expectations(const Fpga_generic::TFPGA_generic& m, const CdfFabricView& v, const std::string& stem) {
    Expectations x;
    x.sdf.design = stem;
    for (const auto& [l, c] : v.cells) {
        const auto& e = m.KPE_array.at(static_cast<size_t>(l));
        if (m.check_on_die_core(e.place_pos.x, e.place_pos.y)) {
            const int32_t k = c.special_comp;
            const char* label = k == 0 ? "kpe" : k == 1 ? "ram" : k == 2 ? "dcm/pll" : k == 4 ? "bufg" : k == 5 ? "clkin" : "";
            x.used_cells.push_back({label, c.x, c.y, l});
        }
        for (size_t o = 1; o < c.fanout.size(); ++o)
            if (c.fanout[o].size() > 1)
                x.sdf.fanouts[{l, static_cast<int32_t>(o)}] = static_cast<int32_t>(c.fanout[o].size()) - 1;
        const int32_t k = c.special_comp;
        if (!(k == -10 || k == 0 || k == 1 || k == 2 || k == 4 || k == 5 || k == 11) || c.FI == 0) continue;
        SdfCellExpect ce;
        ce.line = l;
        ce.x = c.x;
        ce.y = c.y;
        ce.ram = k == 1;
        bool any = false;
        const uint32_t io_kind = c.type & 15u;
        const bool out_io = io_kind == 2 || io_kind == 6 || io_kind == 7 || io_kind == 10 || io_kind == 14 || io_kind == 15;
        for (size_t p = 1; p < c.inputs.size(); ++p) {
            if (constant_ref(c.inputs[p])) continue;
            any = true;
            if (k == -10 && (!out_io || p > 2)) continue;
            ce.ports.push_back(k == 0 && p < kpe_pins.size() ? kpe_pins[p] : "");
        }
        if (!any) ce.ports.push_back("");  // the dummy line
        x.sdf.cells.push_back(ce);
    }
    return x;
}

// The real phases; after the final timing step the three files are checked
// against the model as that step left it.
class Checked : public ForwardingPhases {
public:
    bool final_done = false;
    std::vector<std::string> sdf_findings, used_findings, cdf_findings;
    std::string cdf_error;
    size_t lists = 0, cells = 0;

    int32_t timing_run(const std::string& stem, bool final) override {
        if (!final) return real_->timing_run(stem, final);
        // The view is taken before the final step: its multiplexer settings
        // are those of the step after routing, and the step's closing dump
        // sorts the fan-out lists that the connection numbers index.
        const Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        const CdfFabricView view = fabric_view(m, Newnet::component_end());
        const Expectations x = expectations(m, view, stem);
        const int32_t n = real_->timing_run(stem, final);
        final_done = true;
        cells = x.sdf.cells.size();
        sdf_findings = check_sdf(read_file(stem + ".sdf"), x.sdf);
        CdfFile cdf;
        if (!read_cdf(stem + ".cdf", cdf, cdf_error)) return n;
        lists = cdf.lists.size();
        cdf_findings = check_cdf_routes(cdf, view);
        std::vector<UsedRecord> records;
        for (const auto& L : cdf.lists)
            for (const CdfConn& c : L)
                if (c.elem != CdfKind::kpe) records.push_back({c.elem, c.x, c.y, c.plane});
        used_findings = check_used(read_file(stem + ".used"), x.used_cells, records);
        return n;
    }
};

std::string head(const std::vector<std::string>& v, size_t n = 20) {
    std::string s;
    for (size_t k = 0; k < v.size() && k < n; ++k) s += v[k] + "\n";
    if (v.size() > n) s += "... " + std::to_string(v.size() - n) + " more\n";
    return s;
}

// The file without its DATE row.
std::string undated(const std::string& text) {
    std::string out;
    size_t k = 0;
    while (k < text.size()) {
        size_t e = text.find('\n', k);
        if (e == std::string::npos) e = text.size();
        const std::string line = text.substr(k, e - k);
        if (line.rfind("  (DATE \"", 0) != 0) out += line + "\n";
        k = e + 1;
    }
    return out;
}

class SdfCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(SdfCorpus, FilesOfTheFinalStepPassTheCheckers) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string name = GetParam();
    const TempDir dir("sdf_corpus_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    std::string files[2][3];
    for (int k = 0; k < 2; ++k) {
        // both runs write to one place: the SDF names the design by its path
        const std::string out = dir.sub("run") + "/" + name;
        Checked phases;
        Console::Capture cap;
        const int code = Tarnu::program_block({"tarnu", "-i", flow.netlist, "-o", out, "-lib", "auto", "-fs"}, phases);
        const std::string output = cap.text();
        ASSERT_EQ(code, 0) << "run " << k << log_tail(output);
        ASSERT_TRUE(phases.final_done);
        const std::string stem = out + "_00";
        files[k][0] = undated(read_file(stem + ".sdf"));
        files[k][1] = read_file(stem + ".cdf");
        files[k][2] = read_file(stem + ".used");
        if (k == 1) break;
        EXPECT_GT(phases.cells, 0u);
        EXPECT_GT(phases.lists, 0u);
        EXPECT_TRUE(phases.sdf_findings.empty()) << head(phases.sdf_findings);
        ASSERT_EQ(phases.cdf_error, "");
        EXPECT_TRUE(phases.cdf_findings.empty()) << head(phases.cdf_findings);
        EXPECT_TRUE(phases.used_findings.empty()) << head(phases.used_findings);
    }
    EXPECT_TRUE(files[0][0] == files[1][0]) << "the SDF files differ";
    EXPECT_TRUE(files[0][1] == files[1][1]) << "the connection files differ";
    EXPECT_TRUE(files[0][2] == files[1][2]) << "the used-cell files differ";
}

// The -fs SDF in Icarus. The device form (PORT lines, which Icarus does not
// read) must not crash vvp; the Icarus form (+ics) of the same netlist
// annotates without a message: clocked slower than twice the longest reported
// path the netlist answers like its RTL, clocked far faster it does not, so
// the delays are there.
class SdfCorpusIcarus : public ::testing::TestWithParam<std::string> {};

TEST_P(SdfCorpusIcarus, NormalFormSdfAnnotates) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const std::vector<std::string> lib = simlib_files();
    ASSERT_FALSE(lib.empty()) << "no cell library in simlib/";
    const std::string name = GetParam();
    const TempDir dir("sdf_corpus_icarus_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    ModulePorts ports;
    std::string err;
    ASSERT_TRUE(read_module_ports(corpus_design(name), name, ports, err)) << err;
    StimulusOptions opt;
    opt.cycles = 150;
    opt.seed = name_seed(name);
    const Stimulus stim = make_stimulus(ports, opt);
    const SimResult ref = simulate_cached({corpus_design(name)}, ports, stim, dir.sub("ref"));
    if (ref.tool_missing) GTEST_SKIP() << ref.log;
    ASSERT_TRUE(ref.ok) << log_tail(ref.log);

    for (const bool icarus : {false, true}) {
        const std::string form = icarus ? "ics" : "device";
        const std::string run_dir = dir.sub(form);
        std::vector<std::string> args = {"-i", fs::relative(flow.netlist, run_dir).string(), "-o", name, "-lib", "auto",
                                         "-fs"};
        if (icarus) args.push_back("+ics");
        const RunResult run = run_tarnu(args, run_dir);
        ASSERT_EQ(run.exit_code, 0) << form << log_tail(run.output);
        const std::string sdf = read_file(run_dir + "/" + name + "_00.sdf");
        EXPECT_EQ(sdf.find("\n     (INSTANCE *)"), std::string::npos) << form << ": a wildcard cell stops vvp";
        const long long longest = longest_reported_path(run.output);
        ASSERT_GT(longest, 0) << "no Longest Path line\n" << log_tail(run.output);

        std::vector<std::string> sources = {run_dir + "/" + name + "_00.v"};
        sources.insert(sources.end(), lib.begin(), lib.end());
        SimTiming timing;
        timing.sdf = fs::absolute(run_dir + "/" + name + "_00.sdf").string();
        timing.compile_flags = {"-gspecify"};
        // inputs change half a period after an edge: IO paths get half of it
        timing.period_ps = 2 * (2 * longest + 1000);
        const SimResult got = simulate(sources, ports, stim, dir.sub(form + "_sim"), timing);
        // vvp ended by itself (it crashed on the wildcard cells)
        ASSERT_TRUE(got.ok) << form << log_tail(got.log);
        if (!icarus) continue;
        for (const char* bad : {"SDF ERROR", "SDF WARNING", "Unable to", "is not a", "syntax error"})
            EXPECT_EQ(got.log.find(bad), std::string::npos) << bad << "\n" << log_tail(got.log);
        for (const std::string& d : compare_responses(ref.response, got.response))
            ADD_FAILURE() << "period " << timing.period_ps << " ps: " << d;

        timing.period_ps = std::max(4LL, longest / 8);
        const SimResult fast = simulate(sources, ports, stim, dir.sub("ics_fast_sim"), timing);
        ASSERT_TRUE(fast.ok) << log_tail(fast.log);
        EXPECT_FALSE(compare_responses(ref.response, fast.response).empty())
            << "period " << timing.period_ps << " ps, far below the longest path of " << longest
            << " ps, still matches the RTL: are the delays annotated?";
    }
}

INSTANTIATE_TEST_SUITE_P(SdfCorpusIcarus, SdfCorpusIcarus,
                         ::testing::Values("counter", "shift_reg", "alu", "latch_user", "bram_rom"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(SdfCorpus, SdfCorpus,
                         ::testing::Values("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock", "bram_delay",
                                           "bram_rom"),
                         [](const auto& info) { return info.param; });

}  // namespace
