// The test binary's main: GoogleTest's, and
//  - with --tarnu_report=PATH, a line per test in PATH ("run", then
//    "passed", "failed" or "skipped" with the reason), which
//    scripts/test-summary adds up over a whole ctest run; a "run" without an
//    end is a test the process died in;
//  - exit code 77 when tests ran and every one of them skipped, which the
//    CTest entries take as skipped (SKIP_RETURN_CODE), never as passed;
//  - with CI=true, a missing yosys, iverilog or vvp stops the run before any
//    test, naming the tool: in CI a test may not skip for want of a tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/run_tarnu.h"

namespace {

// one line of text: the reason of a skip, without line breaks
std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s.size() > 300 ? s.substr(0, 300) + "..." : s;
}

class ReportWriter : public ::testing::EmptyTestEventListener {
public:
    explicit ReportWriter(const std::string& path) : out_(path, std::ios::trunc) {}
    bool ok() const { return static_cast<bool>(out_); }
    void line(const std::string& text) { out_ << text << '\n' << std::flush; }

    void OnTestStart(const ::testing::TestInfo& t) override { line("run " + name(t)); }
    void OnTestEnd(const ::testing::TestInfo& t) override {
        const ::testing::TestResult& r = *t.result();
        if (r.Failed()) {
            line("failed " + name(t));
        } else if (r.Skipped()) {
            std::string why;
            for (int k = 0; k < r.total_part_count(); ++k)
                if (r.GetTestPartResult(k).skipped()) why += r.GetTestPartResult(k).message();
            line("skipped " + name(t) + "\t" + (why.empty() ? "(no reason given)" : one_line(why)));
        } else {
            line("passed " + name(t));
        }
    }
    void OnTestProgramEnd(const ::testing::UnitTest& u) override {
        // a failure outside every test (an environment, a static check)
        if (u.ad_hoc_test_result().Failed()) line("error a failure outside the tests");
        line("end");
    }

private:
    static std::string name(const ::testing::TestInfo& t) {
        return std::string(t.test_suite_name()) + "." + t.name();
    }
    std::ofstream out_;
};

// Tools the tests that run Yosys and Icarus need, missing from PATH.
std::vector<std::string> missing_tools() {
    std::vector<std::string> missing;
    for (const char* tool : {"yosys", "iverilog", "vvp"})
        if (TestSupport::find_program(tool).empty()) missing.push_back(tool);
    return missing;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string report;
    for (int k = 1; k < argc; ++k) {
        const char* flag = "--tarnu_report=";
        if (std::strncmp(argv[k], flag, std::strlen(flag)) == 0) {
            report = argv[k] + std::strlen(flag);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[k]);
            return 1;
        }
    }
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    ReportWriter* writer = nullptr;
    if (!report.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(report).parent_path(), ec);
        auto w = std::make_unique<ReportWriter>(report);
        if (!w->ok()) {
            std::fprintf(stderr, "cannot write %s\n", report.c_str());
            return 1;
        }
        writer = w.get();
        ::testing::UnitTest::GetInstance()->listeners().Append(w.release());  // owned by GoogleTest
    }

    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
        const std::vector<std::string> missing = missing_tools();
        if (!missing.empty()) {
            std::string names;
            for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
            const std::string text = "CI=true and " + names + " not found on PATH: the tests that need " +
                                     (missing.size() > 1 ? "them" : "it") + " cannot run";
            std::fprintf(stderr, "%s\n", text.c_str());
            if (writer != nullptr) {
                writer->line("error " + text);
                writer->line("end");
            }
            return 1;
        }
    }

    const int code = RUN_ALL_TESTS();
    const ::testing::UnitTest& u = *::testing::UnitTest::GetInstance();
    if (code == 0 && u.test_to_run_count() > 0 && u.skipped_test_count() == u.test_to_run_count()) return 77;
    return code;
}
