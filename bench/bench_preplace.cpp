// The pre-placement timing step (+sp) on the timing benchmark's generated
// designs: 1,000, 5,000 and 20,000 KPEs on device 1, filled to 60%, each KPE
// taking two to five inputs from drivers within three sites, a quarter of
// them registers on one clock net; a fifth of the KPEs are in adder chains.
// Nothing is placed or routed, which is the step's situation: the search
// takes the estimates of the delay data. Prints the clock paths, the reduced
// paths and the summed node counts of both, the largest weight, the seconds
// of the fastest of three whole steps and of the path evaluation alone
// (node lists, sort, hide marks, tags, histogram, reduced paths, weights),
// and the peak memory. Then the shared-node tags alone on made-up path
// sets of 1,000 to 16,000 paths of about 50 nodes that share long runs
// (a few nodes of their own, then a tail of one of 20 long chains from a
// random point): the seconds should grow with the summed node count.
//
// usage: bench_preplace [dir] [kpes...]   (default: /tmp, 1000 5000 20000)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    int32_t kpes = 0, conns = 0;
    int32_t clk = 0, reduced = 0, max_weight = 0;
    int64_t clk_nodes = 0, reduced_nodes = 0;
    double step_s = 0, eval_s = 0;
    int code = 0;
};

Result run(int32_t kpes, const std::string& dir) {
    const int32_t device = 1;
    Fpga_generic::options._device_A = device;
    const int32_t xsize = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].xsize;
    const int32_t ysize = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].ysize;
    std::mt19937 rng(static_cast<uint32_t>(kpes));
    ClockedDesign cd = clocked_design(kpes, xsize, ysize, kpe_type, reg_type, rng);
    const int32_t n = cd.n;
    Builder& b = cd.b;
    const std::vector<Tpos>& at = cd.at;
    Result res;
    res.kpes = n;
    res.conns = cd.conns;
    const int32_t clk = cd.clk;

    Newnet::reset();
    Fpga_generic::reset();
    Caeconst::TPnetmain store = b.build();
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    model = std::make_unique<Fpga_generic::TFPGA_generic>(store.get(), Fpga_generic::PTFPGA_generic(&model));
    for (int32_t l = 1; l <= n; ++l) {
        auto& e = model->KPE_array[static_cast<size_t>(l)];
        e.place_pos = at[static_cast<size_t>(l)];
        e.special_comp = 0;
        if (l % 5 == 0) e.add_chn_c = 1 + l / 50;
        e.p_inp_arr.assign(11, Lib_fpga::Tin_delay{});
        for (int32_t i = 1; i <= 10; ++i) {
            const int32_t v = 50 + static_cast<int32_t>(rng() % 351);
            e.p_inp_arr[static_cast<size_t>(i)].del = {{v, v, v}, {v + 10, v + 10, v + 10}};
        }
    }
    model->clk_array.assign(2, Fpga_generic::Tclk_ref{});
    model->clk_array[0].netref = 1;
    model->clk_array[1].netref = clk * 512 + 1;
    auto& g = Fpga_generic::state;
    g.output_file_path = dir + "/";
    g.output_file_name = "bench_preplace_" + std::to_string(kpes);

    Fpga_sdf::TFPGA_sdf sdf{Fpga_generic::PTFPGA_generic(&model)};
    Lib_fpga::Tpath_arr2 longest;
    Console::Capture out;
    try {
        res.step_s = res.eval_s = 1e9;
        for (int k = 0; k < 3; ++k) {
            auto t = Clock::now();
            sdf.gen_sta_pre_place(longest, false);
            res.step_s = std::min(res.step_s, since(t));
            // the evaluation again on fresh node lists of the same clock paths
            auto clk_copy = g.longest_path_arr_clk;
            t = Clock::now();
            sdf.gen_path_statistics(clk_copy, longest, Fpga_sdf::state.path_length_arr);
            sdf.gen_weights(longest);
            res.eval_s = std::min(res.eval_s, since(t));
        }
    } catch (const Caeconst::Stop& s) {
        res.code = s.code;
    }
    res.clk = Lib_fpga::path_count(g.longest_path_arr_clk);
    for (int32_t i = 1; i <= res.clk; ++i) res.clk_nodes += g.longest_path_arr_clk[static_cast<size_t>(i)].n[0][0];
    res.reduced = longest.empty() ? 0 : longest[0][0][0];
    for (int32_t i = 1; i <= res.reduced; ++i) res.reduced_nodes += longest[static_cast<size_t>(i)][0][0];
    res.max_weight = model->max_global_weight;
    return res;
}

// Paths of a few own nodes and then a chain tail from a random point.
double tag_seconds(int32_t paths, int64_t& nodes) {
    std::mt19937 rng(static_cast<uint32_t>(paths));
    Lib_fpga::T_STA_inp_arr a(1);
    nodes = 0;
    for (int32_t i = 1; i <= paths; ++i) {
        Lib_fpga::T_STA_rec r;
        r.n.push_back({0, 0, 0});
        const int32_t own = 1 + static_cast<int32_t>(rng() % 4);
        for (int32_t k = 0; k < own; ++k) r.n.push_back({1000000 + i * 4 + k, 5, 0});
        const int32_t chain = static_cast<int32_t>(rng() % 20), from = static_cast<int32_t>(rng() % 60);
        for (int32_t k = from; k < from + 45; ++k) r.n.push_back({chain * 1000 + k, 1 + k % 8, 0});
        r.n[0][0] = static_cast<int32_t>(r.n.size()) - 1;
        nodes += r.n[0][0];
        a.push_back(std::move(r));
    }
    a[0].clk_ref = paths;
    const auto t = Clock::now();
    Fpga_sdf::tag_shared_nodes(a);
    return since(t);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::vector<int32_t> sizes;
    Bench_measure::size_args(argc, argv, dir, sizes, {1000, 5000, 20000});
    auto rec = std::make_shared<Lib_fpga::Tdel_all_rec>();
    Delay_gen::fill_preplace(*rec, 100, 300, 40, 60, 70);
    std::printf("%7s %8s %9s %9s %9s %9s %7s %9s %9s %6s %8s\n", "KPEs", "conns", "clk paths", "nodes", "reduced",
                "nodes", "max w", "step s", "eval s", "exit", "peak MB");
    for (int32_t kpes : sizes) {
        if (kpes < 2) continue;
        Lib_fpga::reset();
        Fpga_sdf::reset();
        Lib_fpga::state.Pdel_file = rec;
        const Result r = run(kpes, dir);
        std::printf("%7d %8d %9d %9lld %9d %9lld %7d %9.3f %9.3f %6d %8.0f\n", r.kpes, r.conns, r.clk,
                    static_cast<long long>(r.clk_nodes), r.reduced, static_cast<long long>(r.reduced_nodes),
                    r.max_weight, r.step_s, r.eval_s, r.code, static_cast<double>(peak_rss_kb()) / 1024.0);
        std::fflush(stdout);
    }
    std::printf("\n%7s %9s %9s %12s\n", "paths", "nodes", "tags s", "ns per node");
    for (int32_t paths : {1000, 4000, 16000}) {
        int64_t nodes = 0;
        const double s = tag_seconds(paths, nodes);
        std::printf("%7d %9lld %9.3f %12.1f\n", paths, static_cast<long long>(nodes), s,
                    s * 1e9 / static_cast<double>(nodes));
    }
    return 0;
}
