// The skew repair loop on the routing benchmark's generated designs: placed
// designs of 1,000, 4,000 and 10,000 KPEs on device 1 in a square region
// filled to 60%, each KPE taking two to five inputs from drivers within three
// sites (so each is an 8-input combination), a quarter of them registers on
// one clock net. Each design is routed
// (the router's order and passes), then analysed under the device's typical
// speed-mode delays with the hold-repair threshold raised (default 300 ps),
// so its short register-to-register paths are handed to the repairs, and the
// driver's skew loop runs with the router's five repair calls.
//
// Prints per design: the connections, the seconds of the full routing and of
// one more routing run over the fully routed list (the walk that every repair
// call's closing routing run makes at least), the violations of the first
// analysis and of the last, the loop's repair passes and its exit code; then
// per repair procedure its calls, the routing passes its closing routing run
// made, the seconds per call (mean and largest) and the seconds per call
// beyond the walk. A call that costs near a full routing where it ripped up
// a few connections points at work proportional to the design, not to what
// it left unrouted.
//
// usage: bench_skew [dir] [kpes...] [-t threshold]   (default: /tmp, 1000 4000 10000, 300)
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "delay_gen.h"
#include "driver/tarnu.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/caeconst.h"
#include "route_bench_setup.h"
#include "timing/fpga_sdf.h"

namespace {

using namespace Route_bench;

// Every element takes inputs of both groups (1-4 and 5-8), so its type word
// says so: a pass-through KPE must not share such a site.
constexpr int32_t comb_type = static_cast<int32_t>(static_cast<uint32_t>(kpe_type) | Lib_fpga::type_in8);
constexpr int32_t reg_type = static_cast<int32_t>(0xC0000002u | (1u << 6) | Lib_fpga::type_in8);

struct CallStat {
    int32_t calls = 0, passes = 0;
    double seconds = 0, max_s = 0;
};

struct Result {
    int32_t kpes = 0, conns = 0, route_passes = 0, walk_passes = 0;
    int32_t first = 0, last = 0, analyses = 0, skew_cnt = 0;
    double route_s = 0, walk_s = 0, timing_s = 0;
    int code = 0;  // of the routing, else of the loop (0 when it ends normally)
    std::string stop;
    std::map<std::string, CallStat> calls;
};

const char* const call_order[] = {"route_clk_skew", "route_clk_skew_CP", "reposition_clk_skew", "route_data_skew",
                                  "insert_KPEs_skew"};

Result run(int32_t kpes, const std::string& dir, const std::shared_ptr<const Lib_fpga::Tdel_all_rec>& data) {
    Fpga_generic::options._device_A = 1;
    const int32_t xsize = Lib_fpga::RUZI1Z[1].xsize;
    const int32_t ysize = Lib_fpga::RUZI1Z[1].ysize;
    std::mt19937 rng(static_cast<uint32_t>(kpes));
    ClockedDesign cd = clocked_design(kpes, xsize, ysize, comb_type, reg_type, rng);
    const int32_t n = cd.n;
    Builder& b = cd.b;
    const std::vector<Tpos>& at = cd.at;
    Result res;
    res.kpes = n;
    res.conns = cd.conns;

    Run r;
    r.start(b, at);
    r.model->Calc_FO_FI();
    r.occupy_sites(at);
    // the clock list the timing analysis starts its clock paths from, its box
    // around the design as placement leaves it
    r.model->Extract_clks();
    if (r.model->clk_array.size() > 1) {
        Lib_fpga::T_box& box = r.model->clk_array[1].clk_box;
        box.low = box.high = at[1];
        for (int32_t l = 1; l <= n; ++l) {
            const Tpos p = at[static_cast<size_t>(l)];
            box.low.x = std::min(box.low.x, p.x);
            box.low.y = std::min(box.low.y, p.y);
            box.high.x = std::max(box.high.x, p.x);
            box.high.y = std::max(box.high.y, p.y);
        }
    }
    Fpga_route::TFPGA_route& R = *r.router;
    int32_t passes = 0;  // routing passes, counted at the end of each
    Fpga_route::state.test_after_pass = [&passes] { ++passes; };
    Console::Capture out;
    auto stopped = [&](const Caeconst::Stop& s) {
        res.code = s.code;
        const std::string text = out.text();
        res.stop = text.substr(text.size() > 600 ? text.size() - 600 : 0);
    };
    try {
        auto t = Clock::now();
        route_all(R);
        res.route_s = since(t);
        res.route_passes = std::exchange(passes, 0);
        // once more over the routed list: what a routing run costs that has nothing to route
        t = Clock::now();
        R.route_connections();
        res.walk_s = since(t);
        res.walk_passes = std::exchange(passes, 0);
    } catch (const Caeconst::Stop& s) {
        stopped(s);
        return res;
    }

    Lib_fpga::state.Pdel_file = data;
    Fpga_sdf::TFPGA_sdf sdf(Fpga_generic::PTFPGA_generic(&r.model));
    auto& g = Fpga_generic::state;
    const std::string stem = dir + "/bench_skew_" + std::to_string(kpes) + "_00";
    auto timing = [&] {
        const auto t = Clock::now();
        sdf.sdf(stem, g.skew_arr, g.longest_path_arr_clk, g.longest_path_arr_IO, false);
        res.timing_s += since(t);
        ++res.analyses;
        return res.last = Lib_fpga::path_count(g.skew_arr);
    };
    auto timed = [&](const char* name, auto call) {
        return [&res, &passes, name, call](auto... k) {
            passes = 0;
            const auto t = Clock::now();
            call(k...);
            const double s = since(t);
            CallStat& c = res.calls[name];
            ++c.calls;
            c.passes += passes;
            c.seconds += s;
            c.max_s = std::max(c.max_s, s);
        };
    };
    Tarnu::SkewRepairSteps st;
    st.timing_run = timing;
    st.route_clk_skew = timed(call_order[0], [&] { R.route_clk_skew(g.skew_arr); });
    st.route_clk_skew_CP = timed(call_order[1], [&](int32_t k) { R.route_clk_skew_CP(g.skew_arr, k); });
    st.reposition_clk_skew = timed(call_order[2], [&] { R.reposition_clk_skew(g.skew_arr); });
    st.route_data_skew = timed(call_order[3], [&] { R.route_data_skew(g.skew_arr); });
    st.insert_KPEs_skew = timed(call_order[4], [&] { R.insert_KPEs_skew(g.skew_arr); });
    try {
        res.first = timing();
        Tarnu::skew_repair(res.first, st, res.skew_cnt);
    } catch (const Caeconst::Stop& s) {
        stopped(s);
    }
    for (const char* ext : {".cdf", ".sdf", ".used", "_final.prn"}) std::filesystem::remove(stem + ext);
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t threshold = 300;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) threshold = std::atoi(argv[++i]);
        else rest.push_back(argv[i]);
    }
    std::string dir;
    std::vector<int32_t> sizes;
    Bench_measure::size_args(static_cast<int>(rest.size()), rest.data(), dir, sizes, {1000, 4000, 10000});
    auto data = std::make_shared<Lib_fpga::Tdel_all_rec>();
    Delay_gen::fill_device(*data, 2, 3);
    Delay_gen::set_repair_threshold(*data, threshold);
    std::printf("repair threshold %d ps\n", threshold);
    std::printf("%7s %8s %8s %7s %8s %7s %8s %6s %6s %6s %7s %5s %8s\n", "KPEs", "conns", "route s", "passes",
                "walk s", "passes", "STA s", "STAs", "first", "last", "iters", "exit", "peak MB");
    for (int32_t kpes : sizes) {
        if (kpes < 2) continue;
        Lib_fpga::reset();
        Fpga_sdf::reset();
        Tarnu::reset();
        const Result r = run(kpes, dir, data);
        std::printf("%7d %8d %8.2f %7d %8.3f %7d %8.2f %6d %6d %6d %7d %5d %8.0f\n", r.kpes, r.conns, r.route_s,
                    r.route_passes, r.walk_s, r.walk_passes, r.timing_s, r.analyses, r.first, r.last, r.skew_cnt,
                    r.code, static_cast<double>(peak_rss_kb()) / 1024.0);
        for (const char* name : call_order) {
            const auto it = r.calls.find(name);
            if (it == r.calls.end()) continue;
            const CallStat& c = it->second;
            const double mean = c.seconds / std::max(1, c.calls);
            std::printf("        %-20s calls %4d  passes %5d  s/call %8.4f  max %8.4f  beyond walk %8.4f\n", name,
                        c.calls, c.passes, mean, c.max_s, mean - r.walk_s);
        }
        if (r.code != 0) std::printf("        stopped:\n%s\n", r.stop.c_str());
        std::fflush(stdout);
    }
    return 0;
}
