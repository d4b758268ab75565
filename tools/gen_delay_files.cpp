// Writes the nine device delay files into a directory, or one test file:
// gen_delay_files <dir> | --tagged <file>
//   | --uniform <rise> <fall> <skew_report_del> <fix_skew_del> <file>
//   | --repair <corner> <mode> <fix_skew_del> [--zero] <file>: the device file
//     of that corner and mode with the hold-repair threshold set, with --zero
//     also the delays the repairs divide by set to 0.
#include <cstdio>
#include <memory>
#include <string>

#include "delay_gen.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--tagged") {
        auto rec = std::make_unique<Delay_gen::Tdel_all_rec>();
        Delay_gen::fill_tagged(*rec);
        return Delay_gen::write_zlib(argv[2], Delay_gen::image(*rec)) ? 0 : 1;
    }
    if (argc == 7 && std::string(argv[1]) == "--uniform") {
        auto rec = std::make_unique<Delay_gen::Tdel_all_rec>();
        const auto num = [&](int i) { return static_cast<int32_t>(std::stol(argv[i])); };
        Delay_gen::fill_uniform(*rec, num(2), num(3), num(4), num(5));
        return Delay_gen::write_zlib(argv[6], Delay_gen::image(*rec)) ? 0 : 1;
    }
    if ((argc == 6 || (argc == 7 && std::string(argv[5]) == "--zero")) && std::string(argv[1]) == "--repair") {
        const auto num = [&](int i) { return static_cast<int32_t>(std::stol(argv[i])); };
        const int32_t corner = num(2), mode = num(3);
        if (corner < 1 || corner > 3 || mode < 1 || mode > 3) {
            std::fprintf(stderr, "gen_delay_files: corner and mode are 1..3\n");
            return 2;
        }
        auto rec = std::make_unique<Delay_gen::Tdel_all_rec>();
        Delay_gen::fill_device(*rec, corner, mode);
        Delay_gen::set_repair_threshold(*rec, num(4));
        if (argc == 7) Delay_gen::zero_repair_delays(*rec);
        return Delay_gen::write_zlib(argv[argc - 1], Delay_gen::image(*rec)) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: gen_delay_files <dir> | --tagged <file>"
                     " | --uniform <rise> <fall> <report> <fix> <file>"
                     " | --repair <corner> <mode> <fix> [--zero] <file>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    for (int corner = 1; corner <= 3; ++corner)
        for (int mode = 1; mode <= 3; ++mode) {
            auto rec = std::make_unique<Delay_gen::Tdel_all_rec>();
            Delay_gen::fill_device(*rec, corner, mode);
            const std::string path = dir + Delay_gen::file_name(corner, mode);
            if (!Delay_gen::write_zlib(path, Delay_gen::image(*rec))) {
                std::fprintf(stderr, "gen_delay_files: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    return 0;
}
