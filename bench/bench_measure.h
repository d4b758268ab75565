// Wall time and peak memory as every benchmark reports them.
#pragma once

#include <sys/resource.h>

#include <chrono>

namespace Bench_measure {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Peak resident memory of this process so far, in KB.
inline long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace Bench_measure
