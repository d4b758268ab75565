// The corpus through the final timing step: every design of tests/designs,
// synthesised by Yosys's Xilinx flow, runs through the program twice (with
// the timing SDF kept, -fs). Each run ends normally and writes the
// connection file, the SDF, the used-cell list and the final dump; both runs
// give the same .cdf, .used and .sdf apart from the SDF's date and folder;
// the SDF checker of tests/support passes the first run's SDF.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/sdf_check.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;

std::string without_date(const std::string& sdf) {
    std::string out;
    for (const std::string& l : lines_of(sdf))
        if (l.rfind("  (DATE \"", 0) != 0) out += l + "\n";
    return out;
}

class TimingCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(TimingCorpus, FinalStepFilesRepeatExactly) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string& d = GetParam();
    const TempDir dir("timing_corpus_" + d);
    const FlowResult flow = xilinx_flow(corpus_design(d), d, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << flow.log;

    std::string files[2][3];
    SdfFacts facts;
    for (int k = 0; k < 2; ++k) {
        const std::string out = dir.sub("run" + std::to_string(k)) + "/" + d;
        const RunResult r = run_tarnu({"-i", flow.netlist, "-o", out, "-lib", "auto", "-fs"});
        ASSERT_EQ(r.exit_code, 0) << r.output.substr(r.output.size() > 3000 ? r.output.size() - 3000 : 0);
        for (const char* ext : {".cdf", ".sdf", ".used", "_final.prn"})
            ASSERT_TRUE(std::filesystem::is_regular_file(out + "_00" + ext)) << ext;
        files[k][0] = read_file(out + "_00.cdf");
        const std::string raw = read_file(out + "_00.sdf");
        if (k == 0) {
            EXPECT_EQ(check_sdf(raw, out + "_00", facts), "");
        }
        // the design line names the run's own folder
        std::string sdf = without_date(raw);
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

    EXPECT_FALSE(facts.instances.empty());
    EXPECT_EQ(lines_of(files[0][2]).empty(), false);
}

INSTANTIATE_TEST_SUITE_P(Corpus, TimingCorpus,
                         ::testing::Values<std::string>("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock",
                                           "bram_delay", "bram_rom"),
                         [](const auto& info) { return info.param; });

}  // namespace
