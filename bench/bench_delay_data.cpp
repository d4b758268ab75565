// Delay data base: generation of the nine device files, loading of one file
// (time and peak memory against the record size) and arc queries per second.
// Usage: bench_delay_data [dir]  (files are written to dir, default /tmp)
#include <cstdio>
#include <memory>
#include <string>

#include "bench_measure.h"
#include "delay_gen.h"
#include "netlist/_lib_fpga.h"
#include "timing/fpga_sdf.h"

int main(int argc, char** argv) {
    using namespace Bench_measure;
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    const double rec_mb = sizeof(Lib_fpga::Tdel_all_rec) / 1048576.0;

    // one file first, so the peak memory of the load is not the generator's
    {
        auto rec = std::make_unique<Lib_fpga::Tdel_all_rec>();
        Delay_gen::fill_device(*rec, 3, 3);
        Delay_gen::write_zlib(dir + "/kv_worst_spd_dly.dly", Delay_gen::image(*rec));
    }
    const long base_kb = peak_rss_kb();
    auto t = Clock::now();
    auto loaded = std::make_shared<Lib_fpga::Tdel_all_rec>();
    const bool ok = Fpga_sdf::read_delay_file(dir + "/kv_worst_spd_dly.dly", *loaded);
    const double load_s = since(t);
    const double load_mb = (peak_rss_kb() - base_kb) / 1024.0;
    std::printf("load one file: %s %.3f s, peak memory +%.1f MB (record %.1f MB, %.2fx)\n", ok ? "ok" : "FAILED", load_s,
                load_mb, rec_mb, load_mb / rec_mb);

    Lib_fpga::state.Pdel_file = loaded;
    const int32_t types[] = {0x00000041, 0x00410041, 0x2000000D, 0x0000300E, 0x00C10001, 0x0000000B, 0x000000D1};
    const uint64_t routes[] = {0, uint64_t{1} << 49, (uint64_t{1} << 33) | (uint64_t{1} << 32), uint64_t{7} << 36};
    long sum = 0, arcs = 0;
    t = Clock::now();
    const long n = 1000000;
    for (long q = 0; q < n; ++q) {
        int32_t code = 0;
        Lib_fpga::Tdel_rec d;
        Fpga_sdf::kpe_delay(static_cast<int32_t>(q % 19) + 1, static_cast<int32_t>((q / 19) % 10) + 1,
                            types[q % 7], routes[(q / 7) % 4], code, d);
        sum += d.val.rise[1];
        arcs += code > 0;
    }
    std::printf("arc queries: %ld in %.3f s (%ld arcs, checksum %ld)\n", n, since(t), arcs, sum);

    t = Clock::now();
    for (int corner = 1; corner <= 3; ++corner)
        for (int mode = 1; mode <= 3; ++mode) {
            auto rec = std::make_unique<Lib_fpga::Tdel_all_rec>();
            Delay_gen::fill_device(*rec, corner, mode);
            Delay_gen::write_zlib(dir + "/" + Delay_gen::file_name(corner, mode), Delay_gen::image(*rec));
        }
    std::printf("generate nine files: %.3f s\n", since(t));
    return ok ? 0 : 1;
}
