// Time of setting the LUT expression tables up, as every program start does,
// and of building every four-input text, which runs only build row by row as
// their LUTs need them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "common/console.h"
#include "convert/_lut.h"

int main() {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

    const auto t0 = Clock::now();
    Lut::init();
    const double first = ms(Clock::now() - t0);

    constexpr int runs = 10;
    double best = first;
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        Lut::state = Lut::State{};
        const auto t = Clock::now();
        Lut::init();
        const double d = ms(Clock::now() - t);
        best = std::min(best, d);
        total += d;
    }
    char line[160];
    std::snprintf(line, sizeof line, "LUT table set-up: first %.2f ms, best %.2f ms, mean %.2f ms over %d runs",
                  first, best, total / runs, runs);
    Console::writeln(line);
    const auto t1 = Clock::now();
    Lut::complete();
    std::snprintf(line, sizeof line, "all 65536 four-input texts: %.1f ms", ms(Clock::now() - t1));
    Console::writeln(line);
    Console::flush();
    return 0;
}
