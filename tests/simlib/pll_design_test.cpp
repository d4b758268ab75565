// PLLs through the whole program: a design with three PLLs on a 10 MHz
// reference (4x, /2 and 2.5x), each counting in its own clock domain, placed
// and routed, its netlist simulated in both forms with the simulation
// library: over 2 us after the lock each counter has counted the edges of its
// configured frequency, as in the RTL's own simulation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simlib/kpe_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

const std::string top = "pll_ratios";

std::string fixture() { return source_dir() + "/tests/fixtures/options/pll_ratios.v"; }

// The reference clock on a dedicated clock pin (only those feed a PLL).
std::string write_kvf(const std::string& dir) {
    const std::string path = dir + "/" + top + ".kvf";
    std::ofstream f(path);
    f << "module " << top << " (clk);\n  Pin_in clk loc = \"IO_SB_A8\";\nendmodule\n";
    return path;
}

// 10 MHz on clk (1 ns units); the reset holds until 3013 ns, the counts are
// read at 5013 ns: 2 us of counting, away from every edge of the three clocks
// (all start with the reference's rising edge at 1750 ns, where they lock).
std::string run_bench(const std::vector<std::string>& sources, const std::string& dir, std::string& out) {
    {
        std::ofstream f(dir + "/tb.v");
        f << "`timescale 1ns/1ps\nmodule tb;\n    reg clk = 0, rst = 1;\n    wire [7:0] n4, n2, n25;\n"
          << "    always #50 clk = ~clk;\n"
          << "    " << top << " dut (.clk(clk), .rst(rst), .n4(n4), .n2(n2), .n25(n25));\n"
          << "    initial begin\n        #3013 rst = 0;\n        #2000 $display(\"COUNTS %0d %0d %0d\", n4, n2, n25);\n"
          << "        $finish;\n    end\nendmodule\n";
    }
    std::vector<std::string> args = {"-o", "tb.vvp", "tb.v"};
    args.insert(args.end(), sources.begin(), sources.end());
    RunResult r = run_program(find_program("iverilog"), args, dir, 300);
    if (r.exit_code != 0) return "iverilog: " + log_tail(r.output);
    r = run_program(find_program("vvp"), {"-n", "tb.vvp"}, dir, 300);
    const size_t at = r.output.find("COUNTS ");
    if (r.exit_code != 0 || at == std::string::npos) return "vvp: " + log_tail(r.output);
    out = r.output.substr(at + 7, r.output.find('\n', at) - at - 7);
    return "";
}

TEST(PllDesign, CountersInThePllDomainsCountTheConfiguredFrequencies) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const TempDir dir("pll_design");
    // 2 us at 40, 5 and 25 MHz
    const std::string want = "80 10 50";
    std::string rtl;
    fs::create_directories(dir.sub("rtl"));
    ASSERT_EQ(run_bench({fixture()}, dir.sub("rtl"), rtl), "");
    EXPECT_EQ(rtl, want) << "the RTL's own simulation";

    const FlowResult flow = generic_flow(fixture(), top, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string kvf = write_kvf(dir.path());
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast form" : "normal form");
        const std::string out = dir.sub(fast ? "fast" : "normal");
        std::vector<std::string> args = {"-i", flow.netlist, "-o", out + "/" + top, "-kvf", kvf};
        if (!fast) args.push_back("-fs");
        const RunResult run = run_tarnu(args, out);
        ASSERT_EQ(run.exit_code, 0) << log_tail(run.output);
        for (const char* f : {"configured with output frequency: 40.0000 MHz",
                              "configured with output frequency: 5.0000 MHz",
                              "configured with output frequency: 25.0000 MHz"})
            EXPECT_NE(run.output.find(f), std::string::npos) << f;
        std::vector<std::string> sources = {out + "/" + top + "_00.v"};
        for (const std::string& f : SimlibTest::simlib_files()) sources.push_back(f);
        std::string got;
        ASSERT_EQ(run_bench(sources, out, got), "");
        EXPECT_EQ(got, want);
    }
}

}  // namespace
