// Creates the chip model over a netlist of about 200,000 lines built in
// memory and runs the netlist analysis on it, printing the time of each step;
// then, per device, the peak memory of creating the model and of setting up
// the fabric tables, each in a process of its own.
//
// usage: bench_chip_model [lines]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/getsig.h"
#include "netlist/newnet.h"
#include "bench_measure.h"

namespace {

using namespace Bench_measure;

constexpr int32_t gate = static_cast<int32_t>(0xC0000002u);            // AND in half 1
constexpr int32_t flip_flop = static_cast<int32_t>(0xC0000042u);       // AND and a D flip-flop
constexpr int32_t clocks = 16;  // the first gates drive the clocks

// Gates in a mesh (input 1 from the previous gate, input 2 from the gate 1000
// back), every tenth with a flip-flop clocked from one of 16 clock ports;
// then input and output ports.
Caeconst::TPnetmain build(int32_t lines) {
    const int32_t ports = lines / 20;
    const int32_t gates = lines - ports;
    const int32_t first_in = gates + 1, first_out = first_in + ports / 2, end = first_out + ports / 2 - 1;
    std::vector<std::vector<int32_t>> fan(static_cast<size_t>(end) + 1);
    std::vector<std::vector<int32_t>> in(static_cast<size_t>(gates) + 1);
    for (int32_t g = 1; g <= gates; ++g) {
        const bool ff = g % 10 == 0;
        auto& I = in[static_cast<size_t>(g)];
        I.assign(ff ? 10 : 3, 0);
        I[0] = ff ? 9 : 2;
        auto connect = [&](int32_t d, int32_t pin) {
            I[static_cast<size_t>(pin)] = d * 512 + 1;
            fan[static_cast<size_t>(d)].push_back(g * 512 + pin);
        };
        connect(g == 1 ? first_in + clocks : g - 1, 1);
        if (g > 1000) connect(g - 1000, 2);
        else I[2] = Newnet::const1;
        if (ff) connect(g % clocks + 1, 9);
    }
    for (int32_t o = 0; o < ports / 2; ++o) fan[static_cast<size_t>(gates - o)].push_back((first_out + o) * 512 + 1);
    auto net = std::make_shared<Caeconst::Tnetmain>();
    net->reserve(end + 1);
    for (int32_t l = 1; l <= end; ++l) {
        auto S = std::make_shared<Caeconst::Tnetline>();
        if (l <= gates) *S = in[static_cast<size_t>(l)];
        else if (l < first_out) *S = {0};
        else *S = {1, (gates - (l - first_out)) * 512 + 1};
        S->push_back(l * 512 + 1);
        S->push_back(l <= gates ? ((l % 10 == 0) ? flip_flop : gate) : l - gates);
        S->insert(S->end(), fan[static_cast<size_t>(l)].begin(), fan[static_cast<size_t>(l)].end());
        S->push_back(-4);
        (*net)[l].mem = 4 * static_cast<int32_t>(S->size());
        (*net)[l].p = std::move(S);
    }
    Newnet::state.endnetindex = end;
    Newnet::state.firstsignetindex = first_in;
    // the working name file: one record per port
    const std::string names = (std::filesystem::temp_directory_path() /
                               ("tarnu_bench_chip_" + std::to_string(getpid()) + ".idh")).string();
    Getsig::state.idhelp.rewrite(names);
    for (int32_t p = 0; p < ports; ++p) Getsig::state.idhelp.write(p, {"\x05" "p" + std::to_string(p), 0});
    return net;
}

void timed_run(int32_t lines) {
    auto t = Clock::now();
    Caeconst::TPnetmain net = build(lines);
    std::printf("build: %d lines: %.3f s, peak RSS %ld KB\n", Newnet::state.endnetindex, since(t), peak_rss_kb());
    Fpga_generic::options._device_A = 4;
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    t = Clock::now();
    model = std::make_unique<Fpga_generic::TFPGA_generic>(net.get(), Fpga_generic::PTFPGA_generic(&model));
    std::printf("create (device 4): %zu records, chip %dx%d: %.3f s\n", model->KPE_array.size(), model->xsize,
                model->ysize, since(t));
    t = Clock::now();
    for (size_t e = 1; e < static_cast<size_t>(Newnet::state.firstsignetindex); ++e) model->KPE_array[e].special_comp = 0;
    model->Calc_FO_FI();
    std::printf("Calc_FO_FI: %.3f s, peak RSS %ld KB\n", since(t), peak_rss_kb());
    t = Clock::now();
    model->Extract_clks();
    std::printf("Extract_clks: %d clocks: %.3f s\n", model->clk_array[0].netref, since(t));
    t = Clock::now();
    model->Korrekt_Nets_all();
    std::printf("Korrekt_Nets_all: %.3f s\n", since(t));
    t = Clock::now();
    Fpga_generic::init_all_KPE_inp_pos_SBs(model->xsize, model->ysize);
    Fpga_generic::init_all_OUTMUX(model->xsize, model->ysize);
    std::printf("fabric tables (device 4): %.3f s\n", since(t));
    Getsig::state.idhelp.erase();
}

// In a child process: peak memory after the model over a small design, then
// after the fabric tables of the device.
void memory_run(int32_t device, int32_t lines) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid != 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        return;
    }
    Caeconst::TPnetmain net = build(lines);
    const long base = peak_rss_kb();
    Fpga_generic::options._device_A = device;
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    model = std::make_unique<Fpga_generic::TFPGA_generic>(net.get(), Fpga_generic::PTFPGA_generic(&model));
    const long created = peak_rss_kb();
    Fpga_generic::init_all_KPE_inp_pos_SBs(model->xsize, model->ysize);
    Fpga_generic::init_all_OUTMUX(model->xsize, model->ysize);
    const long tables = peak_rss_kb();
    std::printf("device %d, %d lines: peak RSS %ld KB after the netlist, %ld KB after creating the model, "
                "%ld KB after the fabric tables\n",
                device, lines, base, created, tables);
    std::fflush(stdout);
    Getsig::state.idhelp.erase();
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const int32_t lines = argc > 1 ? std::stoi(argv[1]) : 200000;
    for (int32_t device : {1, 2, 4}) memory_run(device, 1000);
    for (int32_t device : {1, 2, 4}) memory_run(device, lines);
    timed_run(lines);
    return 0;
}
