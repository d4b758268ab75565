// The corpus through the final timing step: every design of tests/designs,
// synthesised by Yosys's Xilinx flow, runs through the program twice (with
// the timing SDF kept, -fs). Each run ends normally and writes the
// connection file, the SDF, the used-cell list and the final dump; both runs
// give the same .cdf, .used and .sdf apart from the SDF's date and folder. The SDF's
// parentheses balance, its header and design-wide cells stand first, and its
// instances are the component lines, each once, ascending.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"
#include "walk_pending.h"

namespace {

using namespace TestSupport;

std::string without_date(const std::string& sdf) {
    std::string out;
    for (const std::string& l : lines_of(sdf))
        if (l.rfind("  (DATE \"", 0) != 0) out += l + "\n";
    return out;
}

// Parentheses outside "//" comments balance and never go below zero.
std::string paren_fault(const std::string& sdf) {
    int64_t depth = 0;
    int32_t n = 0;
    for (const std::string& l : lines_of(sdf)) {
        ++n;
        const size_t c = l.find("//");
        for (size_t i = 0; i < (c == std::string::npos ? l.size() : c); ++i) {
            depth += l[i] == '(' ? 1 : l[i] == ')' ? -1 : 0;
            if (depth < 0) return "closed below zero in line " + std::to_string(n);
        }
    }
    return depth == 0 ? "" : std::to_string(depth) + " left open";
}

class TimingCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(TimingCorpus, FinalStepFilesRepeatExactly) {
    if (route_walk_pending) GTEST_SKIP() << "needs the connection walk";
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string& d = GetParam();
    const TempDir dir("timing_corpus_" + d);
    const FlowResult flow = xilinx_flow(corpus_design(d), d, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << flow.log;

    std::string files[2][3];
    for (int k = 0; k < 2; ++k) {
        const std::string out = dir.sub("run" + std::to_string(k)) + "/" + d;
        const RunResult r = run_tarnu({"-i", flow.netlist, "-o", out, "-lib", "auto", "-fs"});
        ASSERT_EQ(r.exit_code, 0) << r.output.substr(r.output.size() > 3000 ? r.output.size() - 3000 : 0);
        for (const char* ext : {".cdf", ".sdf", ".used", "_final.prn"})
            ASSERT_TRUE(std::filesystem::is_regular_file(out + "_00" + ext)) << ext;
        files[k][0] = read_file(out + "_00.cdf");
        // the design line names the run's own folder
        std::string sdf = without_date(read_file(out + "_00.sdf"));
        const std::string design = "  (DESIGN \"" + out + "_00\")\n";
        const size_t at = sdf.find(design);
        EXPECT_NE(at, std::string::npos) << design;
        if (at != std::string::npos) sdf.replace(at, design.size(), "  (DESIGN)\n");
        files[k][1] = sdf;
        files[k][2] = read_file(out + "_00.used");
    }
    EXPECT_TRUE(files[0][0] == files[1][0]) << "the .cdf files differ";
    EXPECT_EQ(files[0][1], files[1][1]);
    EXPECT_EQ(files[0][2], files[1][2]);

    const std::string& sdf = files[0][1];
    EXPECT_EQ(paren_fault(sdf), "");
    const auto lines = lines_of(sdf);
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[0], "(DELAYFILE");
    EXPECT_EQ(lines[9], "//  TIMING MODE: WORST SPEED");  // the date line is gone
    EXPECT_EQ(lines[10], "  (CELL (CELLTYPE \"KV_DFFSR\")");
    int32_t last = 0, cells = 0;
    for (const std::string& l : lines) {
        if (l.rfind("    (INSTANCE _a", 0) != 0) continue;
        const int32_t line = std::atoi(l.c_str() + 16);
        EXPECT_GT(line, last) << l;
        last = line;
        ++cells;
    }
    EXPECT_GT(cells, 0);
    EXPECT_NE(sdf.find("\n// Min/Max-Timing\n"), std::string::npos);
    EXPECT_EQ(lines_of(files[0][2]).empty(), false);
}

INSTANTIATE_TEST_SUITE_P(Corpus, TimingCorpus,
                         ::testing::Values<std::string>("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock",
                                           "bram_delay", "bram_rom"),
                         [](const auto& info) { return info.param; });

}  // namespace
