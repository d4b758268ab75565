// The timing step on routed designs: generated placed designs of 1,000,
// 5,000 and 20,000 KPEs on device 1 and 50,000 on device 4 (a design of more
// than 20,000 KPEs goes on device 4), filled to 60%, each
// KPE taking two to five inputs from drivers within three sites, a quarter
// of them registers on one clock net. Each design is routed once (the
// router's order and passes); then a non-final step and a final step (with
// its .cdf, .sdf, .used and dump) are timed on it. Prints the routed
// connections, the switch-box records of the routes (the total route
// length), the seconds of both steps and the microseconds per record, and
// the exit codes of routing, step and final step (0 when they end normally).
// The delay data are the generator's tagged tables.
//
// usage: bench_timing_step [dir] [kpes...]   (default: /tmp, 1000 5000 20000 50000)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "delay_gen.h"
#include "netlist/caeconst.h"
#include "route_bench_setup.h"
#include "timing/fpga_sdf.h"

namespace {

using namespace Route_bench;

constexpr int32_t reg_type = static_cast<int32_t>(0xC0000002u | (1u << 6));


struct Result {
    int32_t kpes = 0, conns = 0, unrouted = 0;
    int64_t records = 0;
    double route_s = 0, step_s = 0, final_s = 0;
    int code = 0, step_code = 0, final_code = 0;  // of the routing and of the two steps
};

Result run(int32_t kpes, const std::string& dir) {
    // designs beyond device 1's sites go on device 4
    const int32_t device = kpes > 20000 ? 4 : 1;
    Fpga_generic::options._device_A = device;
    const int32_t xsize = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].xsize;
    const int32_t ysize = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].ysize;
    std::mt19937 rng(static_cast<uint32_t>(kpes));
    ClockedDesign cd = clocked_design(kpes, xsize, ysize, kpe_type, reg_type, rng);
    const int32_t n = cd.n;
    Builder& b = cd.b;
    const std::vector<Tpos>& at = cd.at;
    Result res;
    res.conns = cd.conns;

    Run r;
    r.start(b, at);
    // fan-in and fan-out counts as placement leaves them: an element with no
    // counted input gets no cell, so its inputs would be walked by nobody
    r.model->Calc_FO_FI();
    r.occupy_sites(at);
    Fpga_route::TFPGA_route& R = *r.router;
    res.kpes = n;
    Console::Capture out;
    try {
        auto t = Clock::now();
        route_all(R);
        res.route_s = since(t);
        res.unrouted = R.count_unrouted();
        for (int32_t l = 1; l <= n; ++l) {
            const auto& lists = r.model->KPE_array[static_cast<size_t>(l)].p_route_mux_arr;
            for (size_t o = 1; o < lists.size(); ++o) res.records += std::max(0, lists[o][0].x);
        }

    } catch (const Caeconst::Stop& s) {
        res.code = s.code;
        return res;
    }
    // each step timed to its end or to a stop (then its exit code is shown)
    Fpga_sdf::TFPGA_sdf sdf(Fpga_generic::PTFPGA_generic(&r.model));
    auto& g = Fpga_generic::state;
    const std::string stem = dir + "/bench_timing_" + std::to_string(kpes) + "_00";
    for (const bool final : {false, true}) {
        const auto t = Clock::now();
        try {
            sdf.sdf(stem, g.skew_arr, g.longest_path_arr_clk, g.longest_path_arr_IO, final);
        } catch (const Caeconst::Stop& s) {
            (final ? res.final_code : res.step_code) = s.code;
            // the stop's own lines, so a figure of a stopped step is not taken for a result
            const std::string text = out.text();
            std::fprintf(stderr, "%s\n", text.substr(text.size() > 1500 ? text.size() - 1500 : 0).c_str());
        }
        (final ? res.final_s : res.step_s) = since(t);
    }
    for (const char* ext : {".cdf", ".sdf", ".used", "_final.prn"}) std::filesystem::remove(stem + ext);
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::vector<int32_t> sizes;
    Bench_measure::size_args(argc, argv, dir, sizes, {1000, 5000, 20000, 50000});
    // the tagged tables as the run's delay data
    auto rec = std::make_shared<Lib_fpga::Tdel_all_rec>();
    Delay_gen::fill_tagged(*rec);
    std::printf("%7s %8s %9s %10s %8s %9s %9s %12s %12s %10s %8s\n", "KPEs", "conns", "unrouted", "SB recs", "route s",
                "step s", "final s", "us/rec step", "us/rec final", "exits", "peak MB");
    for (int32_t kpes : sizes) {
        if (kpes < 2) continue;
        Lib_fpga::reset();
        Fpga_sdf::reset();
        Lib_fpga::state.Pdel_file = rec;
        const Result r = run(kpes, dir);
        const double recs = static_cast<double>(std::max<int64_t>(1, r.records));
        const std::string exits =
            std::to_string(r.code) + "/" + std::to_string(r.step_code) + "/" + std::to_string(r.final_code);
        std::printf("%7d %8d %9d %10lld %8.2f %9.3f %9.3f %12.3f %12.3f %10s %8.0f\n", r.kpes, r.conns, r.unrouted,
                    static_cast<long long>(r.records), r.route_s, r.step_s, r.final_s, 1e6 * r.step_s / recs,
                    1e6 * r.final_s / recs, exits.c_str(), static_cast<double>(peak_rss_kb()) / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
