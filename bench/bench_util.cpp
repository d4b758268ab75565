// The utilization counting of the final timing run on the timing benchmarks'
// generated designs: 1,000, 5,000 and 20,000 KPEs on device 1 and 50,000 on
// device 4, filled to 60%, each KPE taking two to five inputs from drivers
// within three sites, a quarter of them registers. Every element sits in
// layer 1 of its site. Prints the sites scanned and the seconds of the
// fastest of five countings and of the report, and the peak memory.
//
// usage: bench_util [dir] [kpes...]   (default: /tmp, 1000 5000 20000 50000)
#include <algorithm>
#include <cstdio>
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
    int32_t kpes = 0, sites = 0, used = 0, regs = 0;
    double count_s = 0, report_s = 0;
};

Result run(int32_t kpes) {
    const int32_t device = kpes > 20000 ? 4 : 1;
    Fpga_generic::options._device_A = device;
    const int32_t xsize = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].xsize;
    const int32_t ysize = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].ysize;
    std::mt19937 rng(static_cast<uint32_t>(kpes));
    const Scatter sc = scatter_sites(kpes, 0.6, xsize, ysize, rng);
    const int32_t n = sc.n;

    Builder b;
    b.in.resize(static_cast<size_t>(n) + 1);
    b.inputs.assign(static_cast<size_t>(n) + 1, 10);
    std::vector<Tpos> at(static_cast<size_t>(n) + 1);
    for (int32_t l = 1; l <= n; ++l) at[static_cast<size_t>(l)] = sc.sites[static_cast<size_t>(l - 1)];
    connect_neighbours(b, at, xsize, ysize, rng);
    b.types.assign(static_cast<size_t>(n) + 1, kpe_type);
    for (int32_t s = 4; s <= n; s += 4) b.types[static_cast<size_t>(s)] = reg_type;

    Newnet::reset();
    Fpga_generic::reset();
    Caeconst::TPnetmain store = b.build();
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    model = std::make_unique<Fpga_generic::TFPGA_generic>(store.get(), Fpga_generic::PTFPGA_generic(&model));
    model->xsize = xsize;
    model->ysize = ysize;
    model->KPEsize = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].KPE_size;
    model->Init_pos_arr(model->KPEpos);
    for (int32_t l = 1; l <= n; ++l) {
        const Tpos p = at[static_cast<size_t>(l)];
        model->KPEpos(p.x, p.y)[0] = l;
    }

    Fpga_sdf::TFPGA_sdf sdf{Fpga_generic::PTFPGA_generic(&model)};
    Result res;
    res.kpes = n;
    res.sites = (xsize + 2) * (ysize + 2);
    res.count_s = 1e9;
    for (int k = 0; k < 5; ++k) {
        const auto t = Clock::now();
        sdf.get_utilization_statistic();
        res.count_s = std::min(res.count_s, since(t));
    }
    Console::Capture out;
    const auto t = Clock::now();
    sdf.write_short_utilization_statistic();
    res.report_s = since(t);
    res.used = Fpga_sdf::state.util.numb_kpe_used;
    res.regs = Fpga_sdf::state.util.cnt_DFF;
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::vector<int32_t> sizes;
    Bench_measure::size_args(argc, argv, dir, sizes, {1000, 5000, 20000, 50000});
    auto rec = std::make_shared<Lib_fpga::Tdel_all_rec>();
    Delay_gen::fill_uniform(*rec, 100, 120, 50, 0);
    std::printf("%7s %8s %8s %8s %10s %10s %8s\n", "KPEs", "sites", "used", "DFF", "count s", "report s", "peak MB");
    for (int32_t kpes : sizes) {
        if (kpes < 2) continue;
        Lib_fpga::reset();
        Fpga_sdf::reset();
        Lib_fpga::state.Pdel_file = rec;
        const Result r = run(kpes);
        std::printf("%7d %8d %8d %8d %10.6f %10.6f %8.0f\n", r.kpes, r.sites, r.used, r.regs, r.count_s, r.report_s,
                    static_cast<double>(peak_rss_kb()) / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
