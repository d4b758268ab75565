// Writes the fast-simulation form of the structural Verilog netlist of a
// placed netlist of N logic cells built in memory (both passes, as the
// output step runs them) and then its SDF (with the tagged delay data and
// zero input delays), and prints the times against the parts written.
//
// usage: bench_fast_out [cells ...]   (default 1000 5000 20000 on device 1)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/getsig.h"
#include "delay_gen.h"
#include "netlist/_lib_fpga.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"
#include "output/verilog.h"
#include "output/verilog_kpe_fast.h"
#include "timing/fpga_sdf.h"

namespace {

using namespace Bench_measure;

// half 1: AND and a D flip-flop, half 2: XOR, output stage O_O1; every
// seventh cell also drives its propagate line, which brings the carry part
constexpr uint32_t kind = 0xC0000000u | 2u | (1u << 6) | (3u << 12) | (3u << 16);
constexpr int32_t outputs = 7;
constexpr int32_t inputs = 19;

// A chain of cells: inputs 1 and 5 from outputs 1 and 2 of the cell before,
// input 2 from the cell 500 back, the clock from the first input port, the
// propagate input PINY1 from output 7 of the seventh cell back.
Caeconst::TPnetmain build(int32_t cells, const std::string& names) {
    const int32_t ports = 32;
    const int32_t first_in = cells + 1, first_out = first_in + ports, end = first_out + ports - 1;
    // fan-out per driver output: [line][pin]
    std::vector<std::vector<std::vector<int32_t>>> fan(static_cast<size_t>(end) + 1,
                                                       std::vector<std::vector<int32_t>>(outputs + 1));
    std::vector<std::vector<int32_t>> in(static_cast<size_t>(cells) + 1);
    for (int32_t g = 1; g <= cells; ++g) {
        std::vector<int32_t>& I = in[static_cast<size_t>(g)];
        I.assign(inputs + 1, Newnet::const0);
        I[0] = inputs;
        auto wire = [&](int32_t from, int32_t pin, int32_t input) {
            I[static_cast<size_t>(input)] = from * 512 + pin;
            fan[static_cast<size_t>(from)][static_cast<size_t>(from > cells ? 1 : pin)].push_back(g * 512 + input);
        };
        const int32_t port = first_in + 1 + g % (ports - 1);
        wire(g > 1 ? g - 1 : port, 1, 1);
        wire(g > 1 ? g - 1 : port, g > 1 ? 2 : 1, 5);
        wire(g > 500 ? g - 500 : port, 1, 2);
        wire(first_in, 1, 9);
        if (g > 7 && g % 7 == 0) wire(g - 7, 7, 16);
    }
    for (int32_t o = 0; o < ports; ++o) fan[static_cast<size_t>(cells - o)][1].push_back((first_out + o) * 512 + 1);
    auto net = std::make_shared<Caeconst::Tnetmain>();
    net->reserve(end + 1);
    for (int32_t l = 1; l <= end; ++l) {
        auto S = std::make_shared<Caeconst::Tnetline>();
        if (l <= cells) {
            *S = in[static_cast<size_t>(l)];
            for (int32_t pin = 1; pin <= outputs; ++pin) {
                S->push_back(l * 512 + pin);
                S->push_back(pin == 1 ? static_cast<int32_t>(kind) : 0);
                const auto& f = fan[static_cast<size_t>(l)][static_cast<size_t>(pin)];
                S->insert(S->end(), f.begin(), f.end());
                S->push_back(pin == outputs ? -4 : -2);
            }
        } else {
            if (l < first_out)
                *S = {0};
            else
                *S = {1, (cells - (l - first_out)) * 512 + 1};
            S->push_back(l * 512 + 1);
            S->push_back(l - cells + 1);
            const auto& f = fan[static_cast<size_t>(l)][1];
            S->insert(S->end(), f.begin(), f.end());
            S->push_back(-4);
        }
        (*net)[l].mem = 4 * static_cast<int32_t>(S->size());
        (*net)[l].p = std::move(S);
    }
    Newnet::state.endnetindex = end;
    Newnet::state.firstsignetindex = first_in;
    Getsig::state.idhelp.rewrite(names);
    Getsig::state.idhelp.write(0, {"cells", 0});
    for (int32_t p = 0; p < 2 * ports; ++p)
        Getsig::state.idhelp.write(p + 1, {std::string("\x05") + (p < ports ? "i" : "o") + std::to_string(p),
                                           p < ports ? 1u : 0u});
    return net;
}

void run(int32_t cells) {
    const std::string stem = std::filesystem::temp_directory_path().string() + "/tarnu_bench_fast_" +
                             std::to_string(getpid());
    Caeconst::TPnetmain net = build(cells, stem + ".idh");
    Fpga_generic::options._device_A = 1;
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    model = std::make_unique<Fpga_generic::TFPGA_generic>(net.get(), Fpga_generic::PTFPGA_generic(&model));
    Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
    for (int32_t e = 1; e <= cells; ++e) {
        auto& r = model->KPE_array[static_cast<size_t>(e)];
        r.special_comp = 0;
        r.place_pos = {1 + e % 100, 1 + e / 100};
        r.FF_init = 16;
    }
    Fpga_generic::state.output_file_name = "bench";
    Verilog_kpe_fast::reset();
    auto& w = Verilog_kpe_fast::state;
    w.Lib = Libconst::ZEDE_KPE;
    w.Net = net.get();
    w._use_bus = true;
    w.KPE_gen = true;
    Newnet::InitNameArrays();
    w.outfil.open(stem + "_00.v", std::ios::trunc);
    w.outfil_name = stem + "_00.v";
    double t_pass[2];
    {
        Console::Capture quiet;
        for (int k = 0; k < 2; ++k) {
            w.disable_output = k == 0;
            const auto t = Clock::now();
            Verilog_kpe_fast::Generate_Netlist();
            t_pass[k] = since(t);
        }
    }
    w.outfil.close();
    int64_t parts = 0;
    for (int32_t e = 1; e <= cells; ++e)
        if (const auto& f = model->KPE_array[static_cast<size_t>(e)].p_sim_fast)
            for (size_t p = 1; p <= 6; ++p) parts += (*f)[p].inp_fast_arr[0] ? 1 : 0;
    // the SDF of the same parts
    static const auto delays = [] {
        auto rec = std::make_shared<Lib_fpga::Tdel_all_rec>();
        Delay_gen::fill_tagged(*rec);
        return rec;
    }();
    Lib_fpga::state.Pdel_file = delays;
    // a placed design reads its ports through input buffers; the cells here
    // read them directly, which the SDF writer refuses: those inputs become
    // constants for it (the part records stay as the netlist left them)
    for (int32_t l = 1; l <= cells; ++l) {
        Caeconst::Tnetline& S = *(*net)[l].p;
        for (int32_t i = 1; i <= S[0]; ++i)
            if (S[static_cast<size_t>(i)] / 512 > cells) S[static_cast<size_t>(i)] = Newnet::const0;
    }
    Fpga_sdf::reset();
    Verilog::reset();
    model->Calc_FO_FI();
    double t_sdf = 0;
    {
        Console::Capture quiet;
        try {
            Fpga_sdf::TFPGA_sdf sdf{Fpga_generic::PTFPGA_generic(&model)};
            const auto t = Clock::now();
            sdf.gen_sdf_fast(stem + "_00");
            t_sdf = since(t);
        } catch (const Caeconst::Stop& stop) {
            const std::string said = quiet.text();
            std::fprintf(stderr, "the SDF writer stopped (%d): %s\n", stop.code, said.c_str());
            return;
        }
    }
    const uintmax_t sdf_bytes = std::filesystem::file_size(stem + "_00.sdf");
    std::filesystem::remove(stem + "_00.sdf");
    const double both = t_pass[0] + t_pass[1];
    std::printf("device 1, %6d KPEs, %7lld parts: name pass %.3f s, writing pass %.3f s, both %.3f s "
                "(%.2f us a part), %ju bytes, peak RSS %ld KB\n",
                cells, static_cast<long long>(parts), t_pass[0], t_pass[1], both,
                parts > 0 ? 1e6 * both / static_cast<double>(parts) : 0.0,
                static_cast<uintmax_t>(std::filesystem::file_size(stem + "_00.v")), peak_rss_kb());
    std::printf("device 1, %6d KPEs, %7lld parts: fast SDF %.3f s (%.2f us a part), %ju bytes\n", cells,
                static_cast<long long>(parts), t_sdf, parts > 0 ? 1e6 * t_sdf / static_cast<double>(parts) : 0.0,
                sdf_bytes);
    std::fflush(stdout);
    std::filesystem::remove(stem + "_00.v");
    Getsig::state.idhelp.erase();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) run(std::stoi(argv[i]));
        return 0;
    }
    for (int32_t n : {1000, 5000, 20000}) run(n);
    return 0;
}
