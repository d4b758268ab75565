// The configuration step on routed designs: the generated placed designs of
// the timing-step benchmark (1,000, 5,000 and 20,000 KPEs on device 1, each
// KPE taking two to five inputs from drivers within three sites, a quarter of
// them registers on one clock net), routed once and given their connection
// delays by one timing step; then the configuration step (latch image, full
// stream with its three latch passes) is timed, and once more with the debug
// option (the short stream too). Prints the groups of the image, the stream
// bytes and text lines, the seconds of both steps and their exit codes.
// Before the configuration step the power reduction of unused multiplexers
// is timed on the routed fabric; after it the block RAM sections with 32 RAMs
// of full contents (5120 bytes each) are written to a stream of their own.
//
// usage: bench_cfg [dir] [kpes...]   (default: /tmp, 1000 5000 20000)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "delay_gen.h"
#include "netlist/caeconst.h"
#include "output/fpga_cfg.h"
#include "route_bench_setup.h"
#include "timing/fpga_sdf.h"
#include "output/fpga_cfg_hard.h"
#include "netlist/_lib_fpga_ram.h"
#include "timing/fpga_sdf_power.h"

namespace {

using namespace Route_bench;

constexpr int32_t reg_type = static_cast<int32_t>(0xC0000002u | (1u << 6));

struct Result {
    int32_t kpes = 0, groups = 0;
    uintmax_t bytes = 0, lines = 0;
    double cfg_s = 0, debug_s = 0;
    double pwr_s = 0, ram_s = 0;
    int32_t quiet = 0;
    uintmax_t ram_bytes = 0;
    int code = 0, cfg_code = 0, debug_code = 0;  // of the routing and of the two steps
};

uintmax_t count_lines(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    uintmax_t n = 0;
    std::string line;
    while (std::getline(f, line)) ++n;
    return n;
}

Result run(int32_t kpes, const std::string& dir) {
    Fpga_generic::options._device_A = 1;
    const int32_t xsize = Lib_fpga::RUZI1Z[1].xsize;
    const int32_t ysize = Lib_fpga::RUZI1Z[1].ysize;
    std::mt19937 rng(static_cast<uint32_t>(kpes));
    ClockedDesign cd = clocked_design(kpes, xsize, ysize, kpe_type, reg_type, rng);
    const int32_t n = cd.n;
    Builder& b = cd.b;
    const std::vector<Tpos>& at = cd.at;

    Run r;
    r.start(b, at);
    r.model->Calc_FO_FI();
    r.occupy_sites(at);
    Fpga_route::TFPGA_route& R = *r.router;
    Result res;
    res.kpes = n;
    Console::Capture out;
    const std::string stem = dir + "/bench_cfg_" + std::to_string(kpes) + "_00";
    auto& g = Fpga_generic::state;
    try {
        route_all(R);
        Fpga_sdf::TFPGA_sdf sdf(Fpga_generic::PTFPGA_generic(&r.model));
        sdf.sdf(stem, g.skew_arr, g.longest_path_arr_clk, g.longest_path_arr_IO, false);
    } catch (const Caeconst::Stop& s) {
        res.code = s.code;
        return res;
    }
    {
        g.mux = {};
        r.model->analyze_used_mux();
        const auto t = Clock::now();
        const auto c = Fpga_sdf::reduce_power_pass(*r.model, false);
        res.pwr_s = since(t);
        res.quiet = c.sb_quiet + c.out_quiet + c.in_quiet;
    }
    // each step timed to its end or to a stop (then its exit code is shown)
    for (const bool debug : {false, true}) {
        Fpga_generic::options._debug = debug;
        const auto t = Clock::now();
        try {
            Fpga_cfg::TFPGA_cfg cfg(Fpga_generic::PTFPGA_generic(&r.model));
            cfg.Gen_cfg(stem);
        } catch (const Caeconst::Stop& s) {
            (debug ? res.debug_code : res.cfg_code) = s.code;
            const std::string text = out.text();
            std::fprintf(stderr, "%s\n", text.substr(text.size() > 1500 ? text.size() - 1500 : 0).c_str());
        }
        (debug ? res.debug_s : res.cfg_s) = since(t);
        if (!debug) {
            std::error_code ec;
            res.bytes = std::filesystem::file_size(stem + ".cfg.bit", ec);
            res.lines = count_lines(stem + ".cfg");
            for (const auto& col : Fpga_cfg::state.CFG)
                for (const auto& grp : col)
                    if (!Fpga_cfg::Check_all_zero_cfg(grp)) ++res.groups;
        }
    }
    Fpga_generic::options._debug = false;
    // 32 RAMs with full contents on the first 32 lines, in a stream of their own
    if (n >= 32) {
        auto& m = *r.model;
        m.rams.assign(1, 0);
        m.ram_pos_arr.assign(1, {});
        for (int32_t k = 1; k <= 32; ++k) {
            Fpga_generic::Tram_pos_rec s;
            s.RAM_no = k;
            s.cfg_pos = {(k - 1) % 8, (k - 1) / 8};
            m.ram_pos_arr.push_back(s);
            auto& e = m.KPE_array[static_cast<size_t>(k)];
            e.glb_RAM_no = k;
            Lib_fpga::Tbyte_arr c(28, static_cast<uint8_t>(k));
            c[0] = 27;
            e.p_cfg_arr.emplace(c);
            e.p_ram_params_AB = std::make_shared<Lib_fpga::Tram_params_AB>();
            Lib_fpga::Tbyte_arr init(5120);
            for (size_t i = 0; i < init.size(); ++i) init[i] = static_cast<uint8_t>(i * 31 + k);
            e.p_ram_params_AB->p_init_arr = init;
            m.rams.push_back(k);
            m.rams[0] += 1;
        }
        Fpga_cfg::TFPGA_cfg cfg(Fpga_generic::PTFPGA_generic(&r.model));
        const std::string rs = stem + "_ram";
        const auto t = Clock::now();
        if (Fpga_cfg::Write_new_cfg_file(rs, false) && Fpga_cfg::Gen_cfg_bit_file(rs, false)) {
            Fpga_cfg::Write_RAMs();
            Fpga_cfg::Fill_RAMs();
            Fpga_cfg::state.cfg_file.close();
            Fpga_cfg::state.cfg_bit_file.close();
        }
        res.ram_s = since(t);
        std::error_code ec;
        res.ram_bytes = std::filesystem::file_size(rs + ".cfg.bit", ec);
        std::filesystem::remove(rs + ".cfg");
        std::filesystem::remove(rs + ".cfg.bit");
    }
    for (const char* ext : {".cfg", ".cfg.bit", ".cfg.min", ".cfg.bit.min", ".cdf", ".sdf", ".used", "_final.prn"})
        std::filesystem::remove(stem + ext);
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::vector<int32_t> sizes;
    Bench_measure::size_args(argc, argv, dir, sizes, {1000, 5000, 20000});
    auto rec = std::make_shared<Lib_fpga::Tdel_all_rec>();
    Delay_gen::fill_tagged(*rec);
    std::printf("%7s %8s %10s %10s %8s %9s %8s %8s %8s %8s %9s %8s\n", "KPEs", "groups", "bytes", "lines", "cfg s",
                "+debug s", "exits", "peak MB", "pwr s", "quiet", "RAM bytes", "RAM s");
    for (int32_t kpes : sizes) {
        if (kpes < 2) continue;
        Lib_fpga::reset();
        Fpga_sdf::reset();
        Lib_fpga::state.Pdel_file = rec;
        const Result r = run(kpes, dir);
        const std::string exits =
            std::to_string(r.code) + "/" + std::to_string(r.cfg_code) + "/" + std::to_string(r.debug_code);
        std::printf("%7d %8d %10ju %10ju %8.3f %9.3f %8s %8.0f %8.3f %8d %9ju %8.3f\n", r.kpes, r.groups, r.bytes,
                    r.lines, r.cfg_s, r.debug_s, exits.c_str(), static_cast<double>(peak_rss_kb()) / 1024.0, r.pwr_s,
                    r.quiet, r.ram_bytes, r.ram_s);
        std::fflush(stdout);
    }
    return 0;
}
