// The corpus through the whole program with its default outputs: every design
// of tests/designs, synthesised by Yosys's Xilinx flow, gives a fast-form
// netlist and its SDF. The SDF checker reads out_00.sdf against the netlist's
// instances and the PORT values of the timing SDF of the same design (a run
// with -fs); a second run writes the same SDF and netlist (dates aside). With
// +ics a testbench annotates the SDF onto the netlist in Icarus, which must
// accept every line of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/sdf_check.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

std::vector<std::string> simlib_files() {
    std::vector<std::string> v;
    const std::string dir = source_dir() + "/simlib";
    if (!fs::is_directory(dir)) return v;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".v") v.push_back(e.path().string());
    std::sort(v.begin(), v.end());
    return v;
}

RunResult run_in(const std::string& netlist, const std::string& dir, std::vector<std::string> extra) {
    // relative names, so both runs print the same program call into the headers
    std::vector<std::string> args = {"-i", fs::relative(netlist, dir).string(), "-o", "out", "-lib", "auto"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_tarnu(args, dir);
}

std::string head(const std::vector<std::string>& v, size_t n = 20) {
    std::string s;
    for (size_t k = 0; k < v.size() && k < n; ++k) s += v[k] + "\n";
    if (v.size() > n) s += "... " + std::to_string(v.size() - n) + " more\n";
    return s;
}

class SdfFastCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(SdfFastCorpus, SdfMatchesTheNetlistAndTheTimingSdf) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string name = GetParam();
    const TempDir dir("sdf_fast_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    const std::string timing_dir = dir.sub("timing");
    const RunResult t = run_in(flow.netlist, timing_dir, {"-fs"});
    ASSERT_EQ(t.exit_code, 0) << log_tail(t.output);
    std::string run_dir[2];
    for (int k = 0; k < 2; ++k) {
        run_dir[k] = dir.sub("run" + std::to_string(k));
        const RunResult r = run_in(flow.netlist, run_dir[k], {});
        ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
    }

    FastSdfExpect x;
    x.design = "out_00";
    netlist_instances(read_text_file(run_dir[0] + "/out_00.v"), x.instances, x.without_lines);
    ASSERT_FALSE(x.instances.empty());
    x.timing_ports = sdf_port_values(read_text_file(timing_dir + "/out_00.sdf"));
    const std::string sdf = read_text_file(run_dir[0] + "/out_00.sdf");
    EXPECT_NE(sdf.find("(INSTANCE _a"), std::string::npos);
    const auto findings = check_fast_sdf(sdf, x);
    EXPECT_TRUE(findings.empty()) << head(findings);

    const auto a = run_outputs(run_dir[0]), b = run_outputs(run_dir[1]);
    for (const char* f : {"out_00.sdf", "out_00.v"}) {
        ASSERT_TRUE(a.count(f) && b.count(f)) << f;
        EXPECT_TRUE(a.at(f) == b.at(f)) << "two runs wrote different " << f;
    }
}

// A testbench that drives nothing: the annotation happens at time 0 and is
// what is checked. The netlist's module is named after the output ("out").
std::string testbench(const ModulePorts& ports) {
    std::string decl, conn;
    for (const Port& p : ports.ports) {
        const std::string range = p.is_vector() ? "[" + std::to_string(p.left) + ":" + std::to_string(p.right) + "] " : "";
        decl += std::string(p.dir == PortDir::Input ? "    reg " : "    wire ") + range + p.name + ";\n";
        conn += std::string(conn.empty() ? "" : ", ") + "." + p.name + "(" + p.name + ")";
    }
    return "`timescale 1ps/1ps\nmodule tb;\n" + decl + "    out dut (" + conn +
           ");\n    initial begin\n        $sdf_annotate(\"out_00.sdf\", dut);\n        #1000 $finish;\n    end\nendmodule\n";
}

// What vvp prints when a testbench annotates the +ics SDF of the design onto
// its fast-form netlist; "" with a skip or failure recorded.
std::string annotation_log(const std::string& name) {
    const std::string iverilog = find_program("iverilog"), vvp = find_program("vvp");
    if (yosys_program().empty() || iverilog.empty() || vvp.empty()) {
        ADD_FAILURE() << "yosys or iverilog not installed";
        return {};
    }
    const std::vector<std::string> lib = simlib_files();
    if (lib.empty()) {
        ADD_FAILURE() << "no cell library in simlib/";
        return {};
    }
    const TempDir dir("sdf_fast_ics_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    if (!flow.ok) {
        ADD_FAILURE() << log_tail(flow.log);
        return {};
    }
    const std::string run_dir = dir.sub("run");
    const RunResult r = run_in(flow.netlist, run_dir, {"+ics"});
    if (r.exit_code != 0) {
        ADD_FAILURE() << log_tail(r.output);
        return {};
    }
    const std::string sdf = read_text_file(run_dir + "/out_00.sdf");
    EXPECT_EQ(sdf.find("(PORT "), std::string::npos) << "the Icarus form carries PORT lines";
    EXPECT_NE(sdf.find("(IOPATH "), std::string::npos);

    ModulePorts ports;
    std::string err;
    if (!read_module_ports(corpus_design(name), name, ports, err)) {
        ADD_FAILURE() << err;
        return {};
    }
    std::ofstream(run_dir + "/tb.v") << testbench(ports);
    std::vector<std::string> args = {"-gspecify", "-o", run_dir + "/sim.vvp", run_dir + "/tb.v", run_dir + "/out_00.v"};
    args.insert(args.end(), lib.begin(), lib.end());
    const RunResult c = run_program(iverilog, args, run_dir, 300);
    if (c.exit_code != 0) {
        ADD_FAILURE() << log_tail(c.output);
        return {};
    }
    const RunResult s = run_program(vvp, {run_dir + "/sim.vvp"}, run_dir, 300);
    EXPECT_EQ(s.exit_code, 0) << log_tail(s.output);
    return s.output.empty() ? " " : s.output;
}

// The line ends with the hierarchical name of a part instance _a<n>_<p>.
bool names_a_part(const std::string& line) {
    const std::string inst = line.substr(line.rfind('.') + 1);
    const size_t u = inst.rfind('_');
    if (inst.rfind("_a", 0) != 0 || u == std::string::npos || u < 3 || u + 2 != inst.size()) return false;
    const char p = inst[u + 1];
    return p >= '1' && p <= '6' &&
           std::all_of(inst.begin() + 2, inst.begin() + static_cast<long>(u), [](char c) { return c >= '0' && c <= '9'; });
}

// Every line of the SDF is read, and every path of a logic-cell part finds
// its specify path.
TEST_P(SdfFastCorpus, IcarusAnnotatesTheSdf) {
    const std::string log = annotation_log(GetParam());
    for (const char* bad : {"SDF ERROR", "Unable to find", "is not a"})
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log_tail(log);
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("Unable to match ModPath") != std::string::npos) {
            EXPECT_FALSE(names_a_part(line)) << line;
        }
}

// The same for the other fabric cells: IO buffers, IO register blocks, the
// clock blocks and the block RAM carry every path their SDF cells can name.
TEST_P(SdfFastCorpus, IcarusMatchesEveryPath) {
    const std::string log = annotation_log(GetParam());
    EXPECT_EQ(log.find("Unable to match ModPath"), std::string::npos) << log_tail(log);
}

INSTANTIATE_TEST_SUITE_P(SdfFastCorpus, SdfFastCorpus,
                         ::testing::Values("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock", "bram_delay",
                                           "bram_rom"),
                         [](const auto& info) { return info.param; });

}  // namespace
