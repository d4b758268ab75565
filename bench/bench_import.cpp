// Imports generated netlists of the five large-design families (pipelines,
// counters on shared reset and enables, multiply-accumulate chains, register
// files, mixed datapaths) at growing sizes and, side by side on the same file,
// times `yosys -p "read_verilog <netlist>; stat"`. Each import runs in a
// child process of its own, so its peak memory is its own.
//
// usage: bench_import [--no-yosys] [--hashes FILE] [--write-hashes FILE]
//                     [--family NAME] [--runs N] [cells ...]   (default 4000 16000 64000 128000)
// --runs N times each import N times and keeps the fastest.
// --hashes compares the digest of every file the import writes with a list
// (bench/import_hashes.txt, written with --write-hashes by the import as it
// was before the store's editing was made near-linear).
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/support/design_families.h"
#include "../tests/support/file_digest.h"
#include "convert/_lut.h"
#include "convert/fpga_convert.h"

namespace {

using Clock = std::chrono::steady_clock;
using TestSupport::Family;

struct Measure {
    double seconds = 0;
    long max_rss_kb = 0;
    long start_rss_kb = 0;  // import only: the program before the import
    bool ok = false;
    std::string digests;  // import only: "file digest" lines
};

const char* import_files[] = {"d.net", "d.id", "d.pos", "d.refcomp", "d.refparam", "d.refwire", "d_x_convert.prn",
                              "lut3.txt", "lut4.txt", "lut_report.txt"};

// Peak resident memory of this program (since it was started), in KB.
long peak_kb() {
    std::ifstream f("/proc/self/status");
    std::string key;
    long kb = 0;
    while (f >> key) {
        if (key == "VmHWM:") {
            f >> kb;
            break;
        }
        f.ignore(1 << 20, '\n');
    }
    return kb;
}

// Runs body in a child process with standard output silenced; the child
// reports a text through a pipe.
template <class F>
Measure in_child(F body) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    const auto t = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        std::string report = body();
        (void)!write(fd[1], report.data(), report.size());
        _exit(0);
    }
    close(fd[1]);
    std::string report;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
    close(fd[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    Measure m;
    m.seconds = std::chrono::duration<double>(Clock::now() - t).count();
    m.max_rss_kb = use.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty() && report[0] == 'T';
    if (m.ok) {
        // "T <seconds>\n" then the digests
        std::istringstream s(report.substr(2));
        s >> m.seconds;
        std::getline(s, m.digests);
        std::getline(s, m.digests, '\0');
    }
    return m;
}

// The import of <dir>/d.v, in this process: "T <seconds> <peak KB>" and the
// digests, written to fd.
int import_child(const std::string& dir, int fd) {
    std::string r = "F";
    const long start = peak_kb();
    int32_t error = 0;
    // relative names: the .pos file ends with the output name
    if (chdir(dir.c_str()) == 0) {
        const auto t = Clock::now();
        try {
            Lut::init();  // a run builds it before the import
            Fpga_convert::x_convert("d.v", "d", "auto", false, false, error);
            const double s = std::chrono::duration<double>(Clock::now() - t).count();
            if (error == 0) {
                r = "T " + std::to_string(s) + " " + std::to_string(peak_kb()) + " " + std::to_string(start) + "\n";
                for (const char* f : import_files)
                    r += std::string(f) + " " + TestSupport::file_digest(dir + "/" + f) + "\n";
            }
        } catch (...) {
        }
    }
    (void)!write(fd, r.data(), r.size());
    return 0;
}

// The import runs in a program of its own (this one, started again), so the
// peak memory it reports holds nothing of this process's pages.
Measure run_import(const std::string& dir) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    const auto t = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        const std::string out = std::to_string(fd[1]);
        execl("/proc/self/exe", "bench_import", "--import-child", dir.c_str(), out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd[1]);
    std::string report;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Measure m;
    m.seconds = std::chrono::duration<double>(Clock::now() - t).count();
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty() && report[0] == 'T';
    if (m.ok) {
        std::istringstream s(report.substr(2));
        s >> m.seconds >> m.max_rss_kb >> m.start_rss_kb;
        std::getline(s, m.digests);
        std::getline(s, m.digests, '\0');
    }
    return m;
}

Measure run_yosys(const std::string& dir) {
    return in_child([&] {
        const auto t = Clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            execl("/usr/bin/yosys", "yosys", "-q", "-p", ("read_verilog " + dir + "/d.v; stat").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const double s = std::chrono::duration<double>(Clock::now() - t).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string("F");
        return "T " + std::to_string(s) + "\n";
    });
}

// The largest size of a family whose import stays within the .pos file's
// 16-bit block count (466,024 lines). The counters' carry chains and
// enables open about four lines per cell: 128k cells need 505,934.
int largest_size(Family f) { return f == Family::counters ? 116000 : 1 << 30; }

int count_cells(const std::string& text) {
    int n = 0;
    for (size_t p = text.find(" (\n"); p != std::string::npos; p = text.find(" (\n", p + 1)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--import-child") return import_child(argv[2], std::atoi(argv[3]));
    bool yosys = std::filesystem::exists("/usr/bin/yosys");
    std::string hashes, write_hashes, only;
    int runs = 1;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-yosys")
            yosys = false;
        else if (a == "--hashes" && i + 1 < argc)
            hashes = argv[++i];
        else if (a == "--write-hashes" && i + 1 < argc)
            write_hashes = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--family" && i + 1 < argc)
            only = argv[++i];
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {4000, 16000, 64000, 128000};
    std::map<std::string, std::string> want;
    if (!hashes.empty()) {
        std::ifstream f(hashes);
        std::string c, file, d;
        while (f >> c >> file >> d) want[c + " " + file] = d;
    }
    std::ofstream written;
    if (!write_hashes.empty()) written.open(write_hashes, std::ios::app);

    const auto dir = std::filesystem::temp_directory_path() / ("tarnu_bench_import_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // B/cell: the import's peak memory per cell; +B/cell: what it adds to
    // the program as it starts (code, libraries and the cell library tables)
    std::printf("%-14s %8s %8s %10s %10s %7s %9s %9s %9s %s\n", "family", "size", "cells", "import s", "yosys s",
                "ratio", "import MB", "B/cell", "+B/cell", "files");
    int failures = 0;
    for (Family f : TestSupport::all_families()) {
        if (!only.empty() && only != TestSupport::family_name(f)) continue;
        std::vector<std::pair<int, double>> times;
        for (int target : sizes) {
            const int n = std::min(target, largest_size(f));
            if (n != target)
                std::printf("%-14s %d cells need more lines than the .pos file can count: measured at %d instead\n",
                            TestSupport::family_name(f), target, n);
            int cells = 0;
            {
                std::string text = TestSupport::family_netlist(f, n);
                cells = count_cells(text);
                std::ofstream(dir / "d.v", std::ios::binary) << text;
            }
            // the fastest of the runs: the others waited for the machine
            Measure imp = run_import(dir.string());
            for (int r = 1; r < runs && imp.ok; ++r) {
                Measure again = run_import(dir.string());
                if (again.ok && again.seconds < imp.seconds) imp.seconds = again.seconds;
            }
            Measure ys = yosys ? run_yosys(dir.string()) : Measure{};
            const std::string key = std::string(TestSupport::family_name(f)) + "_" + std::to_string(n);
            std::string files = "-";
            if (imp.ok && (!want.empty() || written.is_open())) {
                std::istringstream s(imp.digests);
                std::string file, d;
                int bad = 0, missing = 0;
                while (s >> file >> d) {
                    if (written.is_open()) written << key << ' ' << file << ' ' << d << '\n';
                    auto it = want.find(key + " " + file);
                    if (it == want.end())
                        ++missing;
                    else if (it->second != d)
                        ++bad;
                }
                files = want.empty() ? "written" : bad ? std::to_string(bad) + " CHANGED" : missing ? "not listed" : "same";
                failures += bad;
            }
            std::printf("%-14s %8d %8d %10.3f %10s %7s %9.1f %9.0f %9.0f %s%s\n", TestSupport::family_name(f), n, cells,
                        imp.seconds, ys.ok ? std::to_string(ys.seconds).substr(0, 6).c_str() : "-",
                        ys.ok ? std::to_string(imp.seconds / ys.seconds).substr(0, 5).c_str() : "-",
                        static_cast<double>(imp.max_rss_kb) / 1024.0,
                        static_cast<double>(imp.max_rss_kb) * 1024.0 / cells,
                        static_cast<double>(imp.max_rss_kb - imp.start_rss_kb) * 1024.0 / cells, files.c_str(),
                        imp.ok ? "" : "  (import failed)");
            std::fflush(stdout);
            if (!imp.ok) ++failures;
            times.push_back({cells, imp.seconds});
        }
        // growth exponent between the 16k and the largest size, when both ran
        for (size_t i = 0; i + 1 < times.size(); ++i)
            if (sizes[i] == 16000 && times.back().second > 0 && times[i].second > 0)
                std::printf("%-14s growth from %d to %d cells: cells^%.2f\n", TestSupport::family_name(f),
                            times[i].first, times.back().first,
                            std::log(times.back().second / times[i].second) /
                                std::log(static_cast<double>(times.back().first) / times[i].first));
    }
    std::filesystem::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
