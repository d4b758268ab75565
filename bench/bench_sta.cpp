// One timing analysis on the timing-step benchmark's generated designs: 1,000,
// 5,000 and 20,000 KPEs on device 1 and 50,000 on device 4, filled to 60%,
// each KPE taking two to five inputs from drivers within three sites, a
// quarter of them registers on one clock net. The designs are not routed:
// every input gets a connection delay of its own (50..400 ps) in place of the
// routed one, which is all the analysis reads. The delay data are uniform
// (100 ps rise, 120 ps fall). Prints the path counts and the seconds of the
// fastest of three non-final analyses and of one final one (with its .pathes
// file), and the peak memory.
//
// usage: bench_sta [dir] [kpes...]   (default: /tmp, 1000 5000 20000 50000)
#include <algorithm>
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
    int32_t kpes = 0, conns = 0;
    int32_t all = 0, clk = 0, io = 0, skew = 0;
    double sta_s = 0, final_s = 0;
    int code = 0;
};

Result run(int32_t kpes, const std::string& dir) {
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
    g.output_file_name = "bench_sta_" + std::to_string(kpes);

    Fpga_sdf::TFPGA_sdf sdf{Fpga_generic::PTFPGA_generic(&model)};
    Console::Capture out;
    try {
        res.sta_s = 1e9;
        for (int k = 0; k < 3; ++k) {
            const auto t = Clock::now();
            sdf.gen_sta(g.skew_arr, g.longest_path_arr_clk, g.longest_path_arr_IO, false, true);
            res.sta_s = std::min(res.sta_s, since(t));
        }
        const auto t = Clock::now();
        sdf.gen_sta(g.skew_arr, g.longest_path_arr_clk, g.longest_path_arr_IO, true, true);
        res.final_s = since(t);
    } catch (const Caeconst::Stop& s) {
        res.code = s.code;
    }
    res.clk = Lib_fpga::path_count(g.longest_path_arr_clk);
    res.io = Lib_fpga::path_count(g.longest_path_arr_IO);
    res.skew = Lib_fpga::path_count(g.skew_arr);
    std::filesystem::remove(dir + "/" + g.output_file_name + ".pathes");
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::vector<int32_t> sizes;
    Bench_measure::size_args(argc, argv, dir, sizes, {1000, 5000, 20000, 50000});
    auto rec = std::make_shared<Lib_fpga::Tdel_all_rec>();
    Delay_gen::fill_uniform(*rec, 100, 120, 50, 0);
    std::printf("%7s %8s %9s %9s %7s %9s %9s %6s %8s\n", "KPEs", "conns", "clk paths", "IO paths", "skew", "sta s",
                "final s", "exit", "peak MB");
    for (int32_t kpes : sizes) {
        if (kpes < 2) continue;
        Lib_fpga::reset();
        Fpga_sdf::reset();
        Lib_fpga::state.Pdel_file = rec;
        const Result r = run(kpes, dir);
        std::printf("%7d %8d %9d %9d %7d %9.3f %9.3f %6d %8.0f\n", r.kpes, r.conns, r.clk, r.io, r.skew, r.sta_s,
                    r.final_s, r.code, static_cast<double>(peak_rss_kb()) / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
