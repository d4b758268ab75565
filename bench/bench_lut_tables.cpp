// Time of building the LUT expression tables, as every program start does.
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
    std::snprintf(line, sizeof line, "LUT table build: first %.1f ms, best %.1f ms, mean %.1f ms over %d builds",
                  first, best, total / runs, runs);
    Console::writeln(line);
    Console::flush();
    return 0;
}
