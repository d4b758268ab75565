// Every file a run writes, blocked in turn by a folder in its place: a result
// stops the run with a line naming the file and the reason and the exit code
// of the phase that writes it; a debug dump is skipped with a warning and the
// run ends with every result written. Never the exception handler's codes.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::run_tarnu;
using TestSupport::TempDir;

// A register between two pads with its clock: every report has something to say.
const char* design = R"(module t(a, b, clk, y);
  input a;
  input b;
  input clk;
  output y;
  wire a1, b1, c1, n1, q;
  IBF ia (.I(a), .Y(a1));
  IBF ib (.I(b), .Y(b1));
  IBF ic (.I(clk), .Y(c1));
  AND g (.I0(a1), .I1(b1), .O(n1));
  DRSE r (.CK(c1), .D(n1), .E(1'b1), .Q(q), .RB(1'b1), .SB(1'b1));
  OBF o (.A(q), .O(y));
endmodule
)";

// debug dumps, the timing paths, the speed estimate, the cross reference
const std::vector<std::string> options = {"+d", "-tp", "3", "+sp", "+crf"};

struct Result {
    const char* file;  // under the output folder
    int code;          // the exit code of the phase that writes it
};

// The results of such a run and the phases that write them.
const std::vector<Result>& results() {
    static const std::vector<Result> r = {
        {"t.net", 10},          {"t.id", 10},           {"t.pos", 10},          {"t.refcomp", 10},
        {"t.refwire", 10},      {"t.refparam", 10},     {"t.idh", 10},          {"t_lut_report.txt", 10},
        {"t_lut3.txt", 10},     {"t_lut4.txt", 10},     {"t_00pre.cdf", 3},     {"t_00.pin", 3},
        {"t.path_struc", 5},    {"t_00.place", 4},      {"t_00.cdf", 5},        {"t_00.sdf", 5},
        {"t_00.used", 5},        {"t.pathes", 5},        {"t_00.v", 4},
        {"t.crf", 3},           {"t_00.cfg", 6},        {"t_00.cfg.bit", 6},    {"t_00.cfg.min", 6},
        {"t_00.cfg.bit.min", 6},
    };
    return r;
}

struct BlockRun {
    TempDir dir{"blocked"};
    TestSupport::RunResult r;
    // the output folder holds folders named blocked
    void go(const std::vector<std::string>& blocked) {
        std::ofstream(dir.path() + "/t.v") << design;
        fs::create_directory(dir.path() + "/o");
        for (const auto& b : blocked) fs::create_directory(dir.path() + "/o/" + b);
        std::vector<std::string> args = {"-i", "t.v", "-o", "o/t"};
        args.insert(args.end(), options.begin(), options.end());
        r = run_tarnu(args, dir.path());
    }
    std::set<std::string> files() const {
        std::set<std::string> f;
        for (const auto& e : fs::directory_iterator(dir.path() + "/o"))
            if (e.is_regular_file()) f.insert(e.path().filename().string());
        return f;
    }
};

struct BlockedResult : ::testing::TestWithParam<Result> {};

TEST_P(BlockedResult, StopsNamingTheFileWithThePhasesCode) {
    const Result& c = GetParam();
    BlockRun run;
    run.go({c.file});
    const std::string name = std::string("o/") + c.file;
    const bool cfg = std::string(c.file).find(".cfg") != std::string::npos;
    const std::string line = cfg ? "FATAL ERROR: File " + name + " could not be created! (Is a directory)\n"
                                 : "FATAL ERROR: Cannot create " + name + ": Is a directory\n";
    EXPECT_EQ(run.r.exit_code, c.code) << TestSupport::log_tail(run.r.output);
    EXPECT_NE(run.r.output.find(line + "program finished with exit code: " + std::to_string(c.code) + "\n"),
              std::string::npos)
        << TestSupport::log_tail(run.r.output);
    EXPECT_EQ(run.r.output.find("Exception"), std::string::npos) << TestSupport::log_tail(run.r.output);
}

INSTANTIATE_TEST_SUITE_P(Blocked, BlockedResult, ::testing::ValuesIn(results()),
                         [](const ::testing::TestParamInfo<Result>& i) {
                             std::string n;
                             for (char ch : std::string(i.param.file)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

// The dumps of a debug run are no results: all of them blocked at once, each
// is skipped with a warning naming it, the run ends with exit code 0 and
// writes every result; and the results are those the table above names.
TEST(BlockedDumps, AreSkippedWithAWarning) {
    BlockRun plain;
    plain.go({});
    ASSERT_EQ(plain.r.exit_code, 0) << TestSupport::log_tail(plain.r.output);
    std::set<std::string> dumps, written;
    for (const auto& f : plain.files()) (f.ends_with(".prn") ? dumps : written).insert(f);
    std::set<std::string> listed;
    for (const auto& c : results())
        if (std::string(c.file) != "t.idh") listed.insert(c.file);  // the work file goes at the end
    EXPECT_EQ(written, listed);
    ASSERT_GT(dumps.size(), 10u);

    BlockRun blocked;
    blocked.go(std::vector<std::string>(dumps.begin(), dumps.end()));
    EXPECT_EQ(blocked.r.exit_code, 0) << TestSupport::log_tail(blocked.r.output);
    for (const auto& d : dumps)
        EXPECT_NE(blocked.r.output.find("\nWARNING: Cannot create o/" + d + ": Is a directory; the dump is skipped\n"),
                  std::string::npos)
            << d;
    EXPECT_EQ(blocked.files(), written);
    EXPECT_EQ(blocked.r.output.find("Exception"), std::string::npos);
}

}  // namespace
