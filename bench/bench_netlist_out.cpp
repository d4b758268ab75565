// Writes the normal form of the structural Verilog netlist of a placed
// netlist of N logic cells built in memory (both passes, as the output step
// runs them) and prints the time of each pass.
//
// usage: bench_netlist_out [cells ...]   (default 1000 5000 20000 on device 1, 50000 on device 4)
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
#include "netlist/_lib_fpga.h"
#include "netlist/newnet.h"
#include "output/verilog.h"

namespace {

using namespace Bench_measure;

constexpr int32_t gate = static_cast<int32_t>(0xC0000002u);       // AND in half 1
constexpr int32_t flip_flop = static_cast<int32_t>(0xC0000042u);  // AND and a D flip-flop

// Cells in a mesh (input 1 from the previous cell, input 2 from the cell 1000
// back), every tenth with a flip-flop on the clock port; 64 input and 64
// output ports, the outputs on the last cells.
Caeconst::TPnetmain build(int32_t cells, const std::string& names) {
    const int32_t ins = 64, outs = 64;
    // Lines are numbered from 1: cells, then input ports, then output ports. With 1000 cells the
    // inputs are 1001 to 1064 and the outputs 1065 to 1128.
    const int32_t first_in = cells + 1, first_out = first_in + ins, end = first_out + outs - 1;
    std::vector<std::vector<int32_t>> fan(static_cast<size_t>(end) + 1);
    std::vector<std::vector<int32_t>> in(static_cast<size_t>(cells) + 1);
    for (int32_t g = 1; g <= cells; ++g) {
        const bool ff = g % 10 == 0;
        auto& I = in[static_cast<size_t>(g)];
        // Element 0 holds the input count. A flip-flop cell needs nine inputs to reach the clock
        // at pin 9; its pins 3 to 8 stay 0.
        I.assign(ff ? 10 : 3, 0);
        I[0] = ff ? 9 : 2;
        auto connect = [&](int32_t d, int32_t pin) {
            I[static_cast<size_t>(pin)] = d * 512 + 1;
            fan[static_cast<size_t>(d)].push_back(g * 512 + pin);
        };
        // The offset 1 + g % 63 runs from 1 to 63, so a data input never lands on first_in, which
        // is kept for the clock.
        connect(g == 1 ? first_in + 1 + g % (ins - 1) : g - 1, 1);
        if (g > 1000) connect(g - 1000, 2);
        else connect(first_in + 1 + g % (ins - 1), 2);
        if (ff) connect(first_in, 9);  // the clock port
    }
    // Output port o hangs on cell cells - o, so there must be at least 64 cells. The port lines
    // built below repeat this pairing from the other end.
    for (int32_t o = 0; o < outs; ++o) fan[static_cast<size_t>(cells - o)].push_back((first_out + o) * 512 + 1);
    auto net = std::make_shared<Caeconst::Tnetmain>();
    net->reserve(end + 1);
    for (int32_t l = 1; l <= end; ++l) {
        auto S = std::make_shared<Caeconst::Tnetline>();
        if (l <= cells) *S = in[static_cast<size_t>(l)];
        else if (l < first_out) *S = {0};
        else *S = {1, (cells - (l - first_out)) * 512 + 1};
        S->push_back(l * 512 + 1);
        // A port carries its name number, one more than its record in the name file: the first
        // input port gets 2 and its name is record 1.
        S->push_back(l <= cells ? ((l % 10 == 0) ? flip_flop : gate) : l - cells + 1);
        S->insert(S->end(), fan[static_cast<size_t>(l)].begin(), fan[static_cast<size_t>(l)].end());
        S->push_back(-4);
        (*net)[l].mem = 4 * static_cast<int32_t>(S->size());
        (*net)[l].p = std::move(S);
    }
    Newnet::state.endnetindex = end;
    Newnet::state.firstsignetindex = first_in;
    Getsig::state.idhelp.rewrite(names);
    Getsig::state.idhelp.write(0, {"cells", 0});
    for (int32_t p = 0; p < ins + outs; ++p)
        Getsig::state.idhelp.write(p + 1, {std::string("\x05") + (p < ins ? "in" : "out") + std::to_string(p),
                                           p < ins ? 1u : 0u});
    return net;
}

void run(int32_t cells, int32_t device) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    // The process id keeps the files of benchmarks running at the same time apart.
    const std::string stem = dir + "/tarnu_bench_vl_" + std::to_string(getpid());
    Caeconst::TPnetmain net = build(cells, stem + ".idh");
    Fpga_generic::options._device_A = device;
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    // The handle takes the address of the pointer, which stays null until the constructor has
    // returned.
    model = std::make_unique<Fpga_generic::TFPGA_generic>(net.get(), Fpga_generic::PTFPGA_generic(&model));
    Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
    for (int32_t e = 1; e <= cells; ++e) {
        auto& r = model->KPE_array[static_cast<size_t>(e)];
        r.special_comp = 0;
        // Gives each cell its own position, 100 to a row: cell 250 goes to x 51, y 3.
        r.place_pos = {1 + e % 100, 1 + e / 100};
    }
    Fpga_generic::state.output_file_name = "bench";
    Verilog::reset();
    auto& w = Verilog::state;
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
            // Both passes make the same call; only this flag tells the name pass, which comes
            // first, from the writing pass.
            w.disable_output = k == 0;
            const auto t = Clock::now();
            Verilog::Generate_Netlist();
            t_pass[k] = since(t);
        }
    }
    // Closing flushes the stream, so the size read next covers the whole netlist.
    w.outfil.close();
    const auto size = std::filesystem::file_size(stem + "_00.v");
    // The peak memory belongs to the process, not to this run: after a larger size, a smaller one
    // still reports the larger peak.
    std::printf("device %d, %6d KPEs: name pass %.3f s, writing pass %.3f s, both %.3f s, %ju bytes, peak RSS %ld KB\n",
                device, cells, t_pass[0], t_pass[1], t_pass[0] + t_pass[1], static_cast<uintmax_t>(size),
                peak_rss_kb());
    std::fflush(stdout);
    std::filesystem::remove(stem + "_00.v");
    Getsig::state.idhelp.erase();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        // Sizes given as arguments run on device 1, however large they are.
        for (int i = 1; i < argc; ++i) run(std::stoi(argv[i]), 1);
        return 0;
    }
    // Sizes rise from run to run, so an earlier, larger design does not set the peak memory of a
    // later one.
    for (int32_t n : {1000, 5000, 20000}) run(n, 1);
    run(50000, 4);
    return 0;
}
