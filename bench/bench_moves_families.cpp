// The outlier and fan-out moves on the large generated families: the
// 8,000-cell counter and register-file families on device 4, each routed once
// with the moves and once without them. Prints per run the exit code, whether
// the routing step finished, the bridges the step machine inserted and the
// run's stop line. The run ends after the routing step, which the later
// phases do not change.
//
// usage: bench_moves_families [cells]   (default 8000; work folder under /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "chip/fpga_generic_moves.h"
#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/caeconst.h"
#include "support/design_families.h"
#include "support/forwarding_phases.h"

namespace {

namespace fs = std::filesystem;
using namespace TestSupport;

}  // namespace

int main(int argc, char** argv) {
    const int cells = argc > 1 ? std::atoi(argv[1]) : 8000;
    const fs::path root = fs::temp_directory_path() / ("tarnu_moves_families_" + std::to_string(::getpid()));
    for (Family f : {Family::counters, Family::register_file}) {
        const std::string name = std::string(family_name(f)) + "_" + std::to_string(cells);
        const fs::path dir = root / name;
        fs::create_directories(dir);
        const std::string v = (dir / "d.v").string();
        std::ofstream(v, std::ios::binary) << family_netlist(f, cells);
        for (bool moves : {true, false}) {
            const fs::path out = dir / (moves ? "with" : "without");
            fs::create_directories(out);
            RouteOnly phases(moves);
            const auto start = std::chrono::steady_clock::now();
            Console::Capture cap;
            const int code = Tarnu::program_block(
                {"tarnu", "-i", v, "-o", (out / "d").string(), "-lib", "auto", "-A", "4"}, phases);
            const std::string output = cap.text();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            long long bridges = -1;
            std::string stop;
            std::istringstream in(output);
            const std::string key = "Number of Bridges to insert: ";
            for (std::string l; std::getline(in, l);) {
                if (l.rfind(key, 0) == 0) bridges = std::strtoll(l.c_str() + key.size(), nullptr, 10);
                if (l.find("FATAL") != std::string::npos) stop = l;
            }
            std::printf("moves family %s %s moves: exit %d, routed %d, bridges %lld, %.1f s %s\n", name.c_str(),
                        moves ? "with" : "without", code, phases.routed ? 1 : 0, bridges, seconds, stop.c_str());
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
