// Maps generated own-library netlists of growing size (gates, multiplexers,
// enabled registers, adder chains of 8 to 64 bits with registered sums, constants, and one block RAM with all 128
// rows of contents per 1,562 components, 64 in the 100k netlist, and one
// signed 18 x 18 multiplier per 6,250 components, 16 in the 100k netlist): each is
// imported, loaded as the driver loads it, given its (absent) constraints
// file and mapped. Prints the time of the import, of the reduction alone, of
// the RAM step after it, of the multipliers after that (with their number
// and the time per array element), of the adder chains after that (with their number),
// of the mapping steps after the reduction, and the peak memory of the
// process so far.
//
// usage: bench_map [components ...]   (default 10000 25000 50000 100000 200000)
//        bench_map gates [gates ...]    (default 1000 2000 4000 8000): the wide gates of option gate_CP
// With TARNU_KEEP_TEMP set the files of the last size stay in the temporary directory; with
// TARNU_BENCH_TEXT set the gates mode shows the import and mapping text.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/read_kvf.h"
#include "common/console.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "convert/_lib_x_convert.h"
#include "convert/_lut.h"
#include "convert/fpga_convert.h"
#include "driver/fpga_kvf.h"
#include "map/fpga_map.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "bench_measure.h"

namespace {

using namespace Bench_measure;

double peak_mb() { return static_cast<double>(peak_rss_kb()) / 1024.0; }

std::string b(const std::string& bus, int i) { return bus + "[" + std::to_string(i) + "]"; }

int ram_blocks(int n) { return std::max(n * 64 / 100000, 1); }
int multipliers(int n) { return std::max(n * 16 / 100000, 1); }


// A 320-bit contents row of block k, row r.
std::string init_row(int k, int r) {
    std::string hex;
    uint32_t v = static_cast<uint32_t>(k * 131 + r * 7919 + 1);
    for (int i = 0; i < 80; ++i) {
        v = v * 1103515245u + 12345u;
        hex += "0123456789abcdef"[(v >> 16) & 15];
    }
    return "320'h" + hex;
}

// A concatenation of the bits from the highest down.
std::string cat(const std::vector<std::string>& bits_high_first) {
    std::string s = "{";
    for (size_t i = 0; i < bits_high_first.size(); ++i) s += (i ? ", " : "") + bits_high_first[i];
    return s + "}";
}

// Multiplier k: two 18-bit signed operands from the slices' registers,
// sign-extended to the cell's 100 inputs; the 36 product bits fold into one
// XOR tree that drives output mq[k].
std::string multiplier(int k, int slices) {
    const std::string K = std::to_string(k);
    std::vector<std::string> a, bb;
    for (int i = 99; i >= 0; --i) {
        a.push_back(b("r", (k * 36 + std::min(i, 17)) % slices));
        bb.push_back(b("s", (k * 36 + 18 + std::min(i, 17)) % slices));
    }
    std::string s = "  KV_MULT mu" + K + " (.A(" + cat(a) + "), .B(" + cat(bb) + "), .P(pw" + K + "));\n";
    for (int i = 1; i < 36; ++i) {
        const std::string in = i == 1 ? b("pw" + K, 0) : b("pt" + K, i - 1);
        const std::string out = i == 35 ? b("mqi", k) : b("pt" + K, i);
        s += "  XOR mx" + K + "_" + std::to_string(i) + " (.I0(" + in + "), .I1(" + b("pw" + K, i) + "), .O(" + out + "));\n";
    }
    return s;
}

// Block RAM k: port A reads and writes 32 bits under the slices' registers,
// its bit enables repeat the global one; port B only reads. The 32 outputs
// fold into one XOR tree that drives an output.
std::string ram_block(int k, int slices) {
    const std::string K = std::to_string(k);
    std::string s = "  KV_BRAM_40K #(\n    .A_RD_WIDTH(32),\n    .A_WR_WIDTH(32),\n    .B_RD_WIDTH(32),\n"
                    "    .RAM_MODE(\"TDP\"),\n";
    for (int r = 0; r < 128; ++r) {
        const char h[] = "0123456789ABCDEF";
        s += std::string("    .INIT_") + h[r / 16] + h[r % 16] + "(" + init_row(k, r) + "),\n";
    }
    std::vector<std::string> addr_a(16, "1'b0"), addr_b(16, "1'b0"), di(40, "1'b0"), bm(40, "1'b0"), dout;
    for (int i = 0; i < 10; ++i) {
        addr_a[static_cast<size_t>(15 - i)] = b("r", (k * 10 + i) % slices);
        addr_b[static_cast<size_t>(15 - i)] = b("s", (k * 10 + i) % slices);
    }
    for (int i = 0; i < 32; ++i) {
        di[static_cast<size_t>(39 - i)] = b("x", (k * 32 + i) % slices);
        bm[static_cast<size_t>(39 - i)] = "en";
    }
    for (int i = 39; i >= 0; --i) dout.push_back(b("rd" + K, i));
    s += "    .A_WR_MODE(\"WRITE_THROUGH\")\n  ) ram" + K + " (.A_CLK(ck), .A_EN(en), .A_WE(en), .B_CLK(ck), "
         ".B_EN(1'b1), .B_WE(1'b0), .A_ADDR(" + cat(addr_a) + "), .B_ADDR(" + cat(addr_b) + "), .A_DI(" + cat(di) +
         "), .A_BM(" + cat(bm) + "), .A_DO(" + cat(dout) + "));\n";
    // rd[0] ^ rd[1] ^ ... into rqi[k]
    for (int i = 1; i < 32; ++i) {
        const std::string in = i == 1 ? b("rd" + K, 0) : b("rt" + K, i - 1);
        const std::string out = i == 31 ? b("rqi", k) : b("rt" + K, i);
        s += "  XOR rx" + K + "_" + std::to_string(i) + " (.I0(" + in + "), .I1(" + b("rd" + K, i) + "), .O(" + out + "));\n";
    }
    return s;
}

// Slices of seven components: each reads its neighbours' registers and a data
// input, ANDs, ORs, XORs (with a constant) and selects, adds with the carry of
// the slice before (carry chains of 8 to 64 bits, each starting at a constant
// carry), and loads two registers (one with the sum) with a shared clock,
// enable and reset. The block RAMs read and write the slices' signals. The ports have
// buffers; the first registers, the last carry and the RAMs' folded outputs
// are the outputs.
std::string netlist(int n) {
    const int slices = std::max(n / 7, 2), width = 64, rams = ram_blocks(n), mults = multipliers(n);
    const std::string R = std::to_string(rams - 1), M = std::to_string(mults - 1);
    std::string s = "/* Generated by Yosys 0.23 */\nmodule bench(clk, ce, rst, sel, d, q, co, rq, mq);\n  input clk;\n"
                    "  input ce;\n  input rst;\n  input sel;\n  input [63:0] d;\n  output [63:0] q;\n  output co;\n"
                    "  output [" + R + ":0] rq;\n  wire [" + R + ":0] rqi;\n"
                    "  output [" + M + ":0] mq;\n  wire [" + M + ":0] mqi;\n"
                    "  wire ck;\n  wire en;\n  wire rb;\n  wire sl;\n  wire [63:0] di;\n";
    for (int k = 0; k < rams; ++k) s += "  wire [39:0] rd" + std::to_string(k) + ";\n  wire [31:0] rt" + std::to_string(k) + ";\n";
    for (int k = 0; k < mults; ++k) s += "  wire [199:0] pw" + std::to_string(k) + ";\n  wire [35:0] pt" + std::to_string(k) + ";\n";
    for (const char* w : {"r", "s", "a", "o", "x", "m", "sum", "c"})
        s += "  wire [" + std::to_string(slices - 1) + ":0] " + w + ";\n";
    s += "  IBF i_clk (.I(clk), .Y(ck));\n  IBF i_ce (.I(ce), .Y(en));\n  IBF i_rst (.I(rst), .Y(rb));\n"
         "  IBF i_sel (.I(sel), .Y(sl));\n";
    for (int k = 0; k < width; ++k) s += "  IBF i_d" + std::to_string(k) + " (.I(" + b("d", k) + "), .Y(" + b("di", k) + "));\n";
    // the adders form carry chains of 8 to 64 bits
    const std::vector<int> chain_lengths = {8, 12, 16, 24, 32, 48, 64};
    int next_start = 0, chain = 0;
    for (int k = 0; k < slices; ++k) {
        const int prev = (k + slices - 1) % slices, next = (k + 1) % slices;
        const std::string K = std::to_string(k);
        s += "  AND g" + K + " (.I0(" + b("r", prev) + "), .I1(" + b("di", k % width) + "), .O(" + b("a", k) + "));\n";
        s += "  OR h" + K + " (.I0(" + b("a", k) + "), .I1(" + b("s", next) + "), .O(" + b("o", k) + "));\n";
        s += "  XOR x" + K + " (.I0(" + b("o", k) + "), .I1(1'b1), .O(" + b("x", k) + "));\n";
        s += "  DS m" + K + " (.SEL(sl), .IB(" + b("x", k) + "), .IA(" + b("a", k) + "), .O(" + b("m", k) + "));\n";
        const bool starts = k == next_start;
        if (starts) next_start += chain_lengths[static_cast<size_t>(chain++) % chain_lengths.size()];
        s += "  ADDF f" + K + " (.A(" + b("m", k) + "), .B(" + b("r", next) + "), .CI(" +
             (starts ? std::string("1'b0") : b("c", k - 1)) + "), .CO(" + b("c", k) + "), .S(" + b("sum", k) + "));\n";
        s += "  DRSE p" + K + " (.SB(1'b1), .RB(rb), .D(" + b("sum", k) + "), .CK(ck), .E(en), .Q(" + b("r", k) + "));\n";
        s += "  DRSE t" + K + " (.SB(1'b1), .RB(rb), .D(" + b("x", k) + "), .CK(ck), .E(en), .Q(" + b("s", k) + "));\n";
    }
    for (int k = 0; k < width; ++k)
        s += "  OBF o_q" + std::to_string(k) + " (.A(" + b("r", k % slices) + "), .O(" + b("q", k) + "));\n";
    s += "  OBF o_co (.A(" + b("c", slices - 1) + "), .O(co));\n";
    for (int k = 0; k < rams; ++k) {
        s += ram_block(k, slices);
        s += "  OBF o_rq" + std::to_string(k) + " (.A(" + b("rqi", k) + "), .O(" + b("rq", k) + "));\n";
    }
    for (int k = 0; k < mults; ++k) {
        s += multiplier(k, slices);
        s += "  OBF o_mq" + std::to_string(k) + " (.A(" + b("mqi", k) + "), .O(" + b("mq", k) + "));\n";
    }
    s += "endmodule\n";
    return s;
}

// Wide gates for the option gate_CP: g OR trees of 16 to 64 leaves (the
// first phase of the step merges each into one gate) over a pool of
// registers; every eighth gate reads all but four inputs of the one before
// (shared input sets), every fifth starts with 16 sums of a 32-bit adder
// chain. Each gate loads a register; the registers fold into one output.
std::string gates_netlist(int g) {
    const int pool = 8192, chains = std::max(g / 50, 1);
    std::string s = "/* Generated by Yosys 0.23 */\nmodule bench(clk, ce, rst, d, y);\n  input clk;\n  input ce;\n"
                    "  input rst;\n  input [63:0] d;\n  output y;\n  wire ck;\n  wire en;\n  wire rb;\n"
                    "  wire [63:0] di;\n";
    for (const auto& [w, n] : std::vector<std::pair<std::string, int>>{
             {"p", pool}, {"px", pool}, {"q", g}, {"gy", g}, {"fold", g}, {"sum", chains * 32}, {"c", chains * 32}})
        s += "  wire [" + std::to_string(n - 1) + ":0] " + w + ";\n";
    std::string wires;  // the trees' inner nets, declared before the instances
    const size_t header = s.size();
    s += "  IBF i_clk (.I(clk), .Y(ck));\n  IBF i_ce (.I(ce), .Y(en));\n  IBF i_rst (.I(rst), .Y(rb));\n";
    for (int k = 0; k < 64; ++k) s += "  IBF i_d" + std::to_string(k) + " (.I(" + b("d", k) + "), .Y(" + b("di", k) + "));\n";
    auto reg = [&](const std::string& name, const std::string& d, const std::string& q) {
        s += "  DRSE " + name + " (.SB(1'b1), .RB(rb), .D(" + d + "), .CK(ck), .E(en), .Q(" + q + "));\n";
    };
    for (int k = 0; k < pool; ++k) {
        const std::string K = std::to_string(k);
        s += "  XOR px" + K + " (.I0(" + b("di", k % 64) + "), .I1(" + b("q", k % g) + "), .O(" + b("px", k) + "));\n";
        reg("p" + K, b("px", k), b("p", k));
    }
    for (int c = 0; c < chains; ++c)
        for (int i = 0; i < 32; ++i) {
            const int k = c * 32 + i;
            s += "  ADDF f" + std::to_string(k) + " (.A(" + b("p", (2 * k) % pool) + "), .B(" + b("p", (2 * k + 1) % pool) +
                 "), .CI(" + (i == 0 ? std::string("1'b0") : b("c", k - 1)) + "), .CO(" + b("c", k) + "), .S(" +
                 b("sum", k) + "));\n";
        }
    std::vector<std::string> prev;
    int t = 0;
    for (int k = 0; k < g; ++k) {
        const int width = 16 + (k * 7) % 49;
        std::vector<std::string> in;
        if (k % 8 == 7 && prev.size() > 8) {
            in.assign(prev.begin(), prev.end() - 4);
            while (static_cast<int>(in.size()) < width) in.push_back(b("p", (k * 131 + static_cast<int>(in.size()) * 17) % pool));
        } else {
            if (k % 5 == 0)
                for (int i = 0; i < 16; ++i) in.push_back(b("sum", ((k / 5) % chains) * 32 + 8 + i));
            // an odd step per gate: no two gates read the same inputs
            for (int i = static_cast<int>(in.size()); i < width; ++i) in.push_back(b("p", (k * 97 + i * 389) % pool));
        }
        prev = in;
        // a balanced OR tree over the inputs
        std::vector<std::string> level = in;
        while (level.size() > 1) {
            std::vector<std::string> next;
            for (size_t i = 0; i + 1 < level.size(); i += 2) {
                const std::string o = level.size() == 2 ? b("gy", k) : "t" + std::to_string(t);
                if (level.size() > 2) wires += "  wire t" + std::to_string(t) + ";\n";
                s += "  OR o" + std::to_string(t) + " (.I0(" + level[i] + "), .I1(" + level[i + 1] + "), .O(" + o + "));\n";
                ++t;
                next.push_back(o);
            }
            if (level.size() % 2) next.push_back(level.back());
            level = next;
        }
        reg("q" + std::to_string(k), b("gy", k), b("q", k));
        s += "  XOR fx" + std::to_string(k) + " (.I0(" + (k == 0 ? std::string("1'b0") : b("fold", k - 1)) + "), .I1(" +
             b("q", k) + "), .O(" + b("fold", k) + "));\n";
    }
    s += "  OBF o_y (.A(" + b("fold", g - 1) + "), .O(y));\nendmodule\n";
    return s.substr(0, header) + wires + s.substr(header);
}

void reset_units() {
    Caeconst::reset();
    Outerror::reset();
    Getsig::state.idhelp.close();
    Getsig::reset();
    Newnet::reset();
    Reduce::reset();
    Libconst::reset();
    Lib_fpga::reset();
    Fpga_generic::reset();
    Fpga_generic::reset_options();
    Read_kvf::reset();
    Fpga_convert::reset();
    Lib_x_convert::reset();
}

// The internal files loaded as the driver loads them, with their chip model
// and the constraints step (timed into kvf_seconds).
void load(const std::filesystem::path& dir, Caeconst::TPnetmain& net,
                                                  std::unique_ptr<Fpga_generic::TFPGA_generic>& model,
                                                  double& kvf_seconds) {
    reset_units();
    const std::string stem = (dir / "bench").string();
    std::filesystem::copy_file(stem + ".id", stem + ".idh", std::filesystem::copy_options::overwrite_existing);
    Getsig::state.idhelp.reset(stem + ".idh");
    std::FILE* f = std::fopen((stem + ".net").c_str(), "rb");
    if (f == nullptr || !Newnet::GetNewNet(net, f, stem + ".net", Getsig::state.idhelp, Lib_generic::l_generic)) {
        std::fprintf(stderr, "cannot load %s.net\n", stem.c_str());
        std::exit(1);
    }
    std::fclose(f);
    Fpga_generic::state.output_file_path = dir.string() + "/";
    Fpga_generic::state.output_file_name = "bench";
    model = std::make_unique<Fpga_generic::TFPGA_generic>(net.get(), Fpga_generic::PTFPGA_generic(&model));
    const auto t = Clock::now();
    Fpga_kvf::TFPGA_kvf(Fpga_generic::PTFPGA_generic(&model)).read_kvf_file(stem + ".kvf", false);
    kvf_seconds = since(t);
}

}  // namespace

int gates_main(const std::vector<int>& sizes);

int main(int argc, char** argv) {
    std::vector<int> sizes;
    const bool gates = argc > 1 && std::string(argv[1]) == "gates";
    for (int i = gates ? 2 : 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (gates) return gates_main(sizes.empty() ? std::vector<int>{1000, 2000, 4000, 8000} : sizes);
    if (sizes.empty()) sizes = {10000, 25000, 50000, 100000, 200000};
    Lut::init();
    const auto dir = std::filesystem::temp_directory_path() / "tarnu_bench_map";
    std::filesystem::create_directories(dir);
    std::printf("%10s %10s %10s %8s %13s %6s %12s %6s %9s %10s %7s %12s %13s %10s\n", "components", "lines", "import (s)",
                "kvf (s)", "reduction (s)", "RAMs", "RAM step (s)", "mults", "elements", "mults (s)", "chains",
                "adders (s)", "map steps (s)", "peak (MB)");
    for (int n : sizes) {
        const std::string input = (dir / "bench.v").string();
        std::ofstream(input) << netlist(n);
        int32_t error = 0;
        double import = 0, kvf = 0, reduction = 0, ram_step = 0, mult_step = 0, adder_step = 0, whole = 0;
        int32_t blocks = 0, chains = 0, mults = 0, elements = 0;
        int32_t lines = 0;
        {
            Console::Capture quiet;
            reset_units();
            Lut::reset();
            const auto t = Clock::now();
            Fpga_convert::x_convert(input, (dir / "bench").string(), "zede", false, false, error);
            import = since(t);
        }
        Caeconst::TPnetmain net;
        std::unique_ptr<Fpga_generic::TFPGA_generic> model;
        {
            // the reduction alone, as the mapper starts it
            Console::Capture quiet;
            load(dir, net, model, kvf);
            lines = Newnet::state.endnetindex;
            const auto t = Clock::now();
            Reduce::remove_obsolete(*net);
            reduction = since(t);
            // the RAM step alone, where the mapper runs it
            model->Calc_FO_FI();
            Caeconst::set_phase(Caeconst::phase_map);
            Fpga_map::TFPGA_map mapper{Fpga_generic::PTFPGA_generic(&model)};
            const auto r = Clock::now();
            mapper.map_ram();
            ram_step = since(r);
            blocks = model->rams.empty() ? 0 : model->rams[0];
            // the multipliers after it
            const auto u = Clock::now();
            mapper.map_mult();
            mult_step = since(u);
            mults = model->mults[0].netindex;
            for (int32_t i = 1; i <= mults; ++i)
                for (const auto& col : model->mults[static_cast<size_t>(i)].mult_KPEs)
                    for (size_t r = 1; r < col.size(); ++r) elements += col[r] > 0 ? 1 : 0;
            // and the adder chains after it
            const auto a = Clock::now();
            mapper.map_adder();
            adder_step = since(a);
            chains = model->adder_chains[0][0];
        }
        {
            Console::Capture quiet;
            model.reset();
            net.reset();
            load(dir, net, model, kvf);
            Caeconst::set_phase(Caeconst::phase_map);
            const auto t = Clock::now();
            Fpga_map::TFPGA_map(Fpga_generic::PTFPGA_generic(&model)).map();
            whole = since(t);
        }
        std::printf("%10d %10d %10.3f %8.3f %13.3f %6d %12.4f %6d %9d %10.4f %7d %12.4f %13.3f %10.0f%s\n", n, lines,
                    import, kvf, reduction, blocks, ram_step, mults, elements, mult_step, chains, adder_step,
                    whole - reduction, peak_mb(),
                    error != 0 ? "  (conversion reported an error)" : "");
        std::fflush(stdout);
        model.reset();
        net.reset();
    }
    reset_units();
    if (std::getenv("TARNU_KEEP_TEMP") == nullptr) std::filesystem::remove_all(dir);
    return 0;
}

// The step of the option gate_CP alone, after the reduction and the adder
// chains, on netlists of growing numbers of wide gates.
int gates_main(const std::vector<int>& sizes) {
    Lut::init();
    const auto dir = std::filesystem::temp_directory_path() / "tarnu_bench_map_gates";
    std::filesystem::create_directories(dir);
    std::printf("%8s %10s %13s %10s %8s %12s %14s %10s\n", "gates", "lines", "reduction (s)", "adders (s)", "chains",
                "OR chains", "gate_CP (s)", "peak (MB)");
    for (int g : sizes) {
        const std::string input = (dir / "bench.v").string();
        std::ofstream(input) << gates_netlist(g);
        int32_t error = 0;
        {
            std::unique_ptr<Console::Capture> quiet;
            if (std::getenv("TARNU_BENCH_TEXT") == nullptr) quiet = std::make_unique<Console::Capture>();
            reset_units();
            Lut::reset();
            Fpga_convert::x_convert(input, (dir / "bench").string(), "zede", false, false, error);
        }
        Caeconst::TPnetmain net;
        std::unique_ptr<Fpga_generic::TFPGA_generic> model;
        double kvf = 0, reduction = 0, adders = 0, step = 0;
        int32_t lines = 0, chains = 0, or_chains = 0;
        {
            std::unique_ptr<Console::Capture> quiet;
            if (std::getenv("TARNU_BENCH_TEXT") == nullptr) quiet = std::make_unique<Console::Capture>();
            load(dir, net, model, kvf);
            Fpga_generic::options._big_gates_cp_lines = true;
            lines = Newnet::state.endnetindex;
            auto t = Clock::now();
            Reduce::remove_obsolete(*net);
            reduction = since(t);
            model->Calc_FO_FI();
            Caeconst::set_phase(Caeconst::phase_map);
            Fpga_map::TFPGA_map mapper{Fpga_generic::PTFPGA_generic(&model)};
            t = Clock::now();
            mapper.map_adder();
            adders = since(t);
            const int32_t before = model->adder_chains[0][0];
            t = Clock::now();
            mapper.map_big_gates_cp();
            step = since(t);
            chains = before;
            or_chains = model->comb_chains.empty() ? 0 : model->comb_chains[0];
        }
        std::printf("%8d %10d %13.3f %10.3f %8d %12d %14.3f %10.0f%s\n", g, lines, reduction, adders, chains, or_chains,
                    step, peak_mb(), error != 0 ? "  (conversion reported an error)" : "");
        std::fflush(stdout);
        model.reset();
        net.reset();
    }
    reset_units();
    if (std::getenv("TARNU_KEEP_TEMP") == nullptr) std::filesystem::remove_all(dir);
    return 0;
}
