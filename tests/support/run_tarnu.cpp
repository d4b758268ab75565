/*
 * Starts a program with fork and execv, reads its output through one pipe and turns its end into
 * an exit code, times and peak memory. run_tarnu chains two steps over one RunResult: run_program
 * fills it, then check_run_outputs works out the output stem from the same arguments and turns a
 * successful result into a failed one when the files under that stem have faults. The text
 * scanners and run_outputs come after a run; they read the collected output or the written files
 * and start nothing themselves.
 */
#include "support/run_tarnu.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/run_check.h"

namespace TestSupport {

// The environment variable wins over the path compiled in, so one test build can be pointed at
// another binary.
std::string tarnu_binary() {
    if (const char* env = std::getenv("TARNU_BINARY")) return env;
    return TARNU_BINARY;
}

std::string source_dir() { return TARNU_SOURCE_DIR; }

std::map<std::string, std::string> run_outputs(const std::string& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        // the second line of the pin file and of the placement listing is the date and time
        const bool dated_file = e.path().extension() == ".pin" || e.path().extension() == ".place";
        const bool sdf = e.path().extension() == ".sdf";
        std::ifstream in(e.path(), std::ios::binary);
        std::string line, kept;
        for (size_t k = 0; std::getline(in, line); ++k) {
            if (line.find("Program Run:") != std::string::npos || line.find("Compile Time:") != std::string::npos ||
                line.find("Time (s):") != std::string::npos || (dated_file && k == 1) ||
                (sdf && line.rfind("  (DATE \"", 0) == 0))
                continue;
            // Each kept line gets a newline, so files that differ only in a newline at their very
            // end compare equal.
            kept += line + "\n";
        }
        files[fs::relative(e.path(), dir).string()] = kept;
    }
    return files;
}

// Takes the last -i and -o given, in any of their spellings, and lets the output name win. For
// example -i a/top.v -o out/x.net gives out/x_00, while a.b/top keeps its dot because that dot
// stands before the last slash.
std::string run_stem(const std::vector<std::string>& args) {
    std::string input, output;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        for (const auto& [word, target] : {std::pair<const char*, std::string*>{"-i", &input}, {"--input", &input},
                                           {"-o", &output}, {"--output", &output}}) {
            const std::string w = word;
            if (a == w && k + 1 < args.size())
                *target = args[k + 1];
            else if (a.rfind(w + ":", 0) == 0)
                *target = a.substr(w.size() + 1);
        }
    }
    std::string name = output.empty() ? input : output;
    if (name.empty() || name.back() == '/') return "";
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return name + "_00";
}

// Changes r in place, and only after exit code 0, so a run that failed by itself keeps its own
// code and output.
void check_run_outputs(RunResult& r, const std::vector<std::string>& args, const std::string& dir) {
    if (r.exit_code != 0) return;
    std::string stem = run_stem(args);
    if (stem.empty()) return;
    // The run wrote relative to its working directory, but the check opens files from this
    // process, so a relative stem needs dir in front.
    if (stem[0] != '/' && !dir.empty()) stem = dir + "/" + stem;
    const auto faults = check_run_files(stem);
    if (faults.empty()) return;
    r.exit_code = output_check_failed;
    r.output += "\n[the outputs of this run fail their check (tests/support/run_check.h)]\n";
    for (size_t k = 0; k < faults.size() && k < 20; ++k) r.output += faults[k] + "\n";
    if (faults.size() > 20) r.output += "... " + std::to_string(faults.size() - 20) + " more\n";
}

RunResult run_tarnu(const std::vector<std::string>& args, const std::string& dir) {
    RunResult r = run_program(tarnu_binary(), args, dir);
    check_run_outputs(r, args, dir);
    return r;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, int timeout_seconds) {
    // argv is built before fork: the child only calls async-signal-safe functions
    std::string bin = program;
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    argv.push_back(bin.data());
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setpgid(0, 0);  // own group: a timeout also stops what the program started
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        // 127 is the code shells use for a command that could not be started; here it also covers
        // a directory that cannot be entered.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    // The parent has to drop its write end, or read would never see the end of the output and the
    // loop would wait for ever.
    close(fds[1]);
    RunResult r;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    std::array<char, 4096> buf;
    for (;;) {
        // poll takes -1 as no limit; with a timeout the remaining time is worked out afresh each
        // round, so steady output cannot postpone the deadline.
        int wait_ms = -1;
        if (timeout_seconds > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                r.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;  // the deadline is checked above
        ssize_t n = read(fds[0], buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.output.append(buf.data(), static_cast<std::size_t>(n));
    }
    // The negative number addresses the whole process group that the child opened with setpgid.
    if (r.timed_out) kill(-pid, SIGKILL);
    close(fds[0]);
    int status = 0;
    rusage use{};
    // wait4 also hands over the resource use of this child; the loop repeats it when a signal
    // interrupts the wait.
    while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
    }
    r.cpu_seconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                    static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    r.max_rss_kb = use.ru_maxrss;
    // An end by signal becomes 128 plus the signal number, so SIGKILL (9) gives 137.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r.timed_out) {
        r.output += "\n[killed after " + std::to_string(timeout_seconds) + " s]\n";
        // A program can finish with 0 just as its time runs out; 124 keeps the promise of a
        // non-zero code.
        if (r.exit_code == 0) r.exit_code = 124;
    }
    return r;
}

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return "";
    std::string dirs = path;
    std::size_t start = 0;
    // The bound includes the size itself so that a trailing colon still yields its empty entry,
    // which stands for the current directory.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string d = dirs.substr(start, end - start);
        if (d.empty()) d = ".";
        std::string full = d + "/" + name;
        struct stat st {};
        // Directories can carry the execute bit too, hence the test for a regular file.
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
            return full;
        start = end + 1;
    }
    return "";
}

std::string make_temp_dir(const std::string& tag) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / ("tarnu_" + tag + "_XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

bool stopped_without_pads(const RunResult& r) {
    return r.exit_code == 3 &&
           r.output.find("\nFATAL ERROR: No Input or Output pin found!\nprogram finished with exit code: 3\n") !=
               std::string::npos;
}

long long longest_reported_path(const std::string& output) {
    long long most = -1;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Longest Path ", 0) != 0) continue;
        // the delay, then " ps" and perhaps the registers' names
        const size_t at = line.rfind(" Delay: ");
        const size_t ps = at == std::string::npos ? at : line.find(" ps", at);
        if (ps == std::string::npos) continue;
        const std::string num = line.substr(at + 8, ps - (at + 8));
        // stoll throws on text without a number, so a delay that is not made of digits alone is
        // passed over.
        if (num.empty() || !std::all_of(num.begin(), num.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        most = std::max(most, std::stoll(num));
    }
    return most;
}

}  // namespace TestSupport
