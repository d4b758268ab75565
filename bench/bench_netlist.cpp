// Generates a netlist of about 461,000 lines, loads it, edits it and saves
// it, printing the time of each step. The default is near the most lines the
// .pos file's 16-bit block count holds (466,024); a larger netlist ends at the
// save with that message and its exit code.
//
// usage: bench_netlist [gates]   (default 450000)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/getsig.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "bench_measure.h"

namespace {

using namespace Bench_measure;

void put(std::vector<unsigned char>& out, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>((u >> (8 * k)) & 0xFF));
}

}  // namespace

static int run(int32_t gates) {
    const int32_t ports = 10000;
    const std::string dir = (std::filesystem::temp_directory_path() / "tarnu_bench_netlist").string();
    std::filesystem::create_directories(dir);
    const std::string base = dir + "/big";

    // Names: POWER, AN2, then the ports.
    auto t = Clock::now();
    {
        Getsig::TIdFile id;
        id.rewrite(base + ".id");
        id.write(0, {"POWER", 1});
        id.write(1, {"AN2", 1});
        for (int32_t p = 0; p < ports; ++p) id.write(2 + p, {"\x05" "p" + std::to_string(p), p < ports / 2 ? 1u : 0u});
        id.write(2 + ports, {" ", 0});
        id.close();
    }
    // Line 1 POWER, lines 2.. AN2 gates in a mesh, then input and output ports.
    // Gate g takes input 1 from the previous gate (or an input port) and input 2
    // from the gate 1000 lines back (or constant 1).
    const int32_t first_gate = 2, last_gate = first_gate + gates - 1;
    const int32_t first_in = last_gate + 1, first_out = first_in + ports / 2;
    const int32_t end = first_out + ports / 2 - 1;
    std::vector<std::vector<int32_t>> fan(static_cast<size_t>(end) + 1);
    std::vector<int32_t> power_one;
    for (int32_t g = first_gate; g <= last_gate; ++g) {
        int32_t d1 = g == first_gate ? first_in : g - 1;
        fan[static_cast<size_t>(d1)].push_back(g * 512 + 1);
        if (g - first_gate >= 1000)
            fan[static_cast<size_t>(g - 1000)].push_back(static_cast<int32_t>(static_cast<uint32_t>(g * 512 + 2) | 0x80000000u));
        else
            power_one.push_back(g * 512 + 2);
    }
    for (int32_t o = 0; o < ports / 2; ++o) fan[static_cast<size_t>(last_gate - o)].push_back((first_out + o) * 512 + 1);
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(end) * 24);
    put(bytes, 512 + 1), put(bytes, 1), put(bytes, -2);
    put(bytes, 512 + 2), put(bytes, 1);
    for (int32_t e : power_one) put(bytes, e);
    put(bytes, -2);
    for (int32_t l = first_gate; l <= end; ++l) {
        put(bytes, l * 512 + 1);
        put(bytes, l <= last_gate ? 2 : 3 + (l - first_in));
        for (int32_t e : fan[static_cast<size_t>(l)]) put(bytes, e);
        put(bytes, -2);
    }
    put(bytes, -1), put(bytes, -1);
    std::FILE* f = std::fopen((base + ".net").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::printf("generate: %d lines, %zu bytes: %.2f s\n", end, bytes.size(), since(t));
    fan.clear();
    bytes.clear();

    // Load.
    t = Clock::now();
    Getsig::state.idhelp.reset(base + ".id");
    Caeconst::TPnetmain net;
    f = std::fopen((base + ".net").c_str(), "rb");
    bool ok = Newnet::GetNewNet(net, f, base + ".net", Getsig::state.idhelp, Lib_generic::l_generic);
    std::fclose(f);
    std::printf("load: %s, endnetindex %d: %.2f s\n", ok ? "ok" : "FAILED", Newnet::state.endnetindex, since(t));
    if (!ok) return 1;

    // Edit: 1,000 new components (ten renumberings of every reference), each
    // fed from a gate and feeding another gate's extra input.
    t = Clock::now();
    Newnet::state.quiet = true;
    for (int32_t k = 0; k < 1000; ++k) {
        int32_t g = first_gate + 5 + k * 7;
        int32_t L = Reduce::insert_netline_component(*net, "AN", 1, 0);
        Newnet::Insert_inputs(*net, L, 1);
        Reduce::Insert_Pinref_net(*net, L, 1, g * 512 + 1);
        Newnet::Insert_inputs(*net, g + 1, 1);
        Reduce::Insert_Pinref_net(*net, g + 1, 3, L * 512 + 0);
    }
    std::printf("edit: 1000 new components, endnetindex %d: %.2f s\n", Newnet::state.endnetindex, since(t));

    // Save.
    t = Clock::now();
    std::vector<Caeconst::IDkomp> names(1);
    Caeconst::IDkomp rec;
    for (int32_t k = 0; k < Getsig::state.idhelp.filesize(); ++k) {
        Getsig::state.idhelp.read(k, rec);
        names.push_back(rec);
    }
    {
        Console::Capture quiet;
        try {
            Newnet::Save_ORNA_Netlist(*net, dir + "/saved", names, Lib_generic::l_generic);
        } catch (const Caeconst::Stop&) {
            // the stop's message would go with the capture
            std::printf("%s", quiet.text().c_str());
            throw;
        }
    }
    std::printf("save: %ju bytes: %.2f s\n",
                static_cast<uintmax_t>(std::filesystem::file_size(dir + "/saved.net")), since(t));
    std::filesystem::remove_all(dir);
    return 0;
}

int main(int argc, char** argv) {
    const int32_t gates = argc > 1 ? std::stoi(argv[1]) : 450000;
    try {
        return run(gates);
    } catch (const Caeconst::Stop& stop) {
        Console::flush();
        std::printf("stopped with exit code %d\n", stop.code);
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / "tarnu_bench_netlist");
        return stop.code == 0 ? 1 : stop.code;
    }
}
