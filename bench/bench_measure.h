// Wall time and peak memory as every benchmark reports them.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace Bench_measure {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Peak resident memory of this process so far, in KB.
inline long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Processor time (user and system) of this process so far, in seconds: on a
// shared machine it shows the work where the wall time shows the waiting.
inline double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The arguments of the design-size benchmarks: a word that is not a number
// is the work folder (default /tmp), numbers are the sizes to run (default
// when none is given).
inline void size_args(int argc, char** argv, std::string& dir, std::vector<int32_t>& sizes,
                      const std::vector<int32_t>& default_sizes) {
    dir = "/tmp";
    sizes.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!a.empty() && (a[0] < '0' || a[0] > '9')) dir = a;
        else sizes.push_back(std::atoi(a.c_str()));
    }
    if (sizes.empty()) sizes = default_sizes;
}

}  // namespace Bench_measure
