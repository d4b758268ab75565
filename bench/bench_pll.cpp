// The PLL divider search on the golden cases and on hard ones (an output of
// four decimals no setting reaches exactly, the low-power mode with both
// pre-dividers, low jitter off so every reference divider may be tried):
// the time of each search, the frequency it reached, the output-divider
// searches it ran and the tolerance steps they evaluated (the tolerance loop
// evaluates the step it succeeds at, not every step before it).
//
// usage: bench_pll
#include <cstdio>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "common/console.h"
#include "map/pll_settings.h"

namespace {

struct Case {
    const char* what;
    double f_in, f_out;
    int mode;
    bool low_jitter, feedback;
};

}  // namespace

int main() {
    using namespace Bench_measure;
    const std::vector<Case> cases = {
        {"golden 10 -> 100, speed", 10, 100, 3, false, false},
        {"golden feedback 10 -> 50", 10, 50, 3, false, true},
        {"33.3, one decimal", 10, 33.3, 3, false, false},
        {"123.4567, out of reach", 10, 123.4567, 3, false, false},
        {"77.7771, out of reach", 27, 77.7771, 3, false, false},
        {"low power 99.9999", 10, 99.9999, 1, false, false},
        {"low power 3.1415", 7.3, 3.1415, 1, false, false},
        {"economy 311.1111", 13, 311.1111, 2, false, false},
        {"feedback 55.5 (no multiple)", 10, 55.5, 3, false, true},
        {"input 1, out 0.0123", 1, 0.0123, 3, false, false},
    };
    std::printf("%-30s %10s %12s %9s %10s %10s\n", "case", "time (s)", "f (MHz)", "K", "searches", "steps");
    for (const Case& c : cases) {
        std::vector<uint8_t> v = {0x0C, 0x82, 0x20, 0x64, 0x20, 0x64, 0x04, 0x00, 0x64, 0x10, 0x01, 0xCB, 0x01};
        if (c.feedback) v[7] |= 0x40;
        double f = 0;
        const auto t = Clock::now();
        {
            Console::Capture quiet;
            f = Pll_settings::get_PLL_val(c.f_in, c.f_out, c.mode, c.low_jitter, v, 2, 4);
        }
        const double s = since(t);
        const int k = (v[6] >> 2) | (v[7] & 0x3F) << 6;
        std::printf("%-30s %10.4f %12.6f %9d %10lld %10lld\n", c.what, s, f, k,
                    static_cast<long long>(Pll_settings::state.divider_searches),
                    static_cast<long long>(Pll_settings::state.tolerance_steps));
    }
    return 0;
}
