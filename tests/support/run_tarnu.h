// Runs the built tarnu executable as a user would and collects what it prints.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace TestSupport {

struct RunResult {
    int exit_code = -1;
    std::string output;  // standard output and standard error together
    bool timed_out = false;
    double cpu_seconds = 0;  // user and system time of the program (and what it waited for)
    long max_rss_kb = 0;     // its peak resident memory
};

// True when the run went through the import and mapping and ended in the
// placement because the design has no IO pad (a test design without buffers).
bool stopped_without_pads(const RunResult& r);

// The largest "Delay: <d> ps" of the "Longest Path" lines of a run's screen
// output (clock and IO paths alike), -1 when there is none.
long long longest_reported_path(const std::string& output);

// Path of the tarnu binary under test.
std::string tarnu_binary();

// Runs tarnu with the given arguments in the working directory dir ("" = current).
// A run that ends with exit code 0 has its outputs checked (run_check.h): a
// fault makes its exit code output_check_failed and is appended to its output,
// so no test takes such a run for a sound one.
RunResult run_tarnu(const std::vector<std::string>& args, const std::string& dir = "");
inline constexpr int output_check_failed = 200;

// The check run_tarnu makes, for runs started otherwise.
void check_run_outputs(RunResult& r, const std::vector<std::string>& args, const std::string& dir);

// The output stem (path + name + "_00") a run with these arguments writes
// under, relative to its working directory; "" when they name none.
std::string run_stem(const std::vector<std::string>& args);

// Runs a program (a path) with the given arguments in dir, without a shell.
// With timeout_seconds > 0 the program (and what it started) is killed when
// it runs longer; the result then has timed_out set and a non-zero exit code.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir = "", int timeout_seconds = 0);

// Full path of an executable called name on PATH, or "" when there is none.
std::string find_program(const std::string& name);

// A fresh, empty directory under the system's temporary directory.
std::string make_temp_dir(const std::string& tag);

// The files a run wrote under dir (recursively), relative path -> contents,
// without the lines that carry the date or the time of the run, so two runs of
// the same inputs compare equal.
std::map<std::string, std::string> run_outputs(const std::string& dir);

// Root of the source tree (fixtures live below tests/).
std::string source_dir();

}  // namespace TestSupport
