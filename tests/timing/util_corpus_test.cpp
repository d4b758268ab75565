// The utilization report of every corpus design (Yosys's Xilinx flow, then
// the whole program with -fs and the verbose option): its rows equal what
// the written netlist and placement listing show, only the final timing run
// prints it, and the verbose breakdown before it keeps its ':' column and
// agrees with the table. Without the verbose option the breakdown is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/util_count.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

// 20480 sites, the total that both tests hand to check_utilization_report together with the count.
constexpr int32_t device1_sites = 160 * 128;

// The number after the ':' of a verbose line.
int32_t verbose_value(const std::string& l) { return std::atoi(l.c_str() + l.find(':') + 1); }

class UtilCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(UtilCorpus, ReportRowsMatchTheWrittenFiles) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string name = GetParam();
    const TempDir dir("util_corpus_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string run = dir.sub("run");
    // The netlist path is made relative to run, the directory whose _00 files are read below. The
    // +v argument brings the breakdown that the second half of the test searches for.
    const RunResult r =
        run_tarnu({"-i", fs::relative(flow.netlist, run).string(), "-o", name, "-lib", "auto", "-fs", "+v"}, run);
    ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);

    // These counts come from the written netlist and placement, not from the program's own
    // counters, so the report is compared with a separate count.
    UtilCount c;
    std::string error;
    ASSERT_TRUE(count_utilization(read_text_file(run + "/" + name + "_00.v"),
                                  read_text_file(run + "/" + name + "_00.place"), c, error))
        << error;
    EXPECT_GT(c.kpe_sites, 0);
    // Each mismatch is added as a non-fatal failure, so one run lists them all and the breakdown
    // is still checked.
    for (const std::string& f : check_utilization_report(r.output, c, device1_sites, 1)) ADD_FAILURE() << f;

    // the verbose breakdown: once, right before the table
    const std::vector<std::string> lines = lines_of(r.output);
    // lines.size() stands for "not found" in first and overall. The assertions after the loop stop
    // the test before either is used as an index in that state.
    size_t first = lines.size(), overall = lines.size(), count = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("KPE_USAGE_INPUT - KPE_COMBSEQ         1/8 :", 0) == 0) {
            first = i;
            ++count;
        }
        if (lines[i].rfind("KPE_USAGE_OVERALL ", 0) == 0) overall = i;
    }
    ASSERT_EQ(count, 1u);
    ASSERT_LT(overall, lines.size());
    // The line after the overall one holds the logic figure, and the figure without bridges
    // follows it only in some designs. The table title is therefore 2 or 3 lines below overall.
    const size_t table = overall + (lines[overall + 2].rfind("KPE_USAGE_LOGIC_W/O_BRIDGES", 0) == 0 ? 3 : 2);
    ASSERT_LT(table, lines.size());
    EXPECT_EQ(lines[table], "Utilization Report");
    EXPECT_EQ(verbose_value(lines[overall]), c.kpe_sites);
    // An LVDS buffer takes two pins: 3 single-ended buffers and 1 LVDS pair give 5.
    const int32_t pins = c.ibf + c.obf + c.tobf + c.iobf + 2 * (c.lvds_ibf + c.lvds_obf + c.lvds_tobf + c.lvds_iobf);
    // The first 27 lines are three blocks of eight input-usage lines, each closed by an empty
    // line. Their ':' stands further right, so the column check starts after them.
    for (size_t i = first + 27; i < table; ++i) {
        if (lines[i].empty()) continue;
        EXPECT_EQ(lines[i].find(':'), 33u) << lines[i];
        if (lines[i].rfind("IO_USAGE ", 0) == 0) {
            EXPECT_EQ(verbose_value(lines[i]), pins);
        }
    }
}

// The design name also becomes the test's suffix, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Corpus, UtilCorpus,
                         ::testing::Values("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock", "bram_delay",
                                           "bram_rom"),
                         [](const auto& info) { return info.param; });

TEST(UtilCorpusPlain, NoBreakdownWithoutTheVerboseOption) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("util_plain");
    const FlowResult flow = xilinx_flow(corpus_design("counter"), "counter", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string run = dir.sub("run");
    const RunResult r =
        run_tarnu({"-i", fs::relative(flow.netlist, run).string(), "-o", "counter", "-lib", "auto", "-fs"}, run);
    ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
    // Searching for the bare prefixes covers every breakdown line, while the check below still
    // requires the table itself.
    EXPECT_EQ(r.output.find("KPE_USAGE_"), std::string::npos);
    EXPECT_EQ(r.output.find("IO_USAGE"), std::string::npos);
    UtilCount c;
    std::string error;
    ASSERT_TRUE(count_utilization(read_text_file(run + "/counter_00.v"), read_text_file(run + "/counter_00.place"), c,
                                  error))
        << error;
    for (const std::string& f : check_utilization_report(r.output, c, device1_sites, 1)) ADD_FAILURE() << f;
}

}  // namespace
