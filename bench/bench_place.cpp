// Pre-placement and placement of generated mapped designs at growing sizes:
// 1k, 4k, 9k and 18k KPEs on device 1, 36k and 72k on device 4. Each size
// runs in a process of its own and prints the time of the pre-placement, of
// the whole placement with the number of its place/cut iterations, of a
// legalisation (the mean of three), the half-perimeter wire length against
// that of the placement with its movable site contents shuffled, and the
// peak memory.
//
// A generated design: KPEs in a virtual square, each with 1 to 8 logic inputs
// mostly from neighbours within three steps and otherwise from a few global
// nets; a quarter of them are flip-flops on one of four clocks from input
// pads through global buffers (the pre-placement turns them into the global
// clock network); carry chains of 8 to 64 adders, 5 % of the KPEs (or a given number
// of chains), registered in the model as the mapper leaves them; input and
// output pads in proportion to the size; multiplier arrays (operands 8 x 8
// to 32 x 32, cycling) of gates that read the cell below and the cell to the
// left, recorded as the mapper records its arrays; the lines in shuffled
// order; on device 1 a SERDES with 96 used inputs and 48 used outputs. The
// 18k design runs a second time with 200 chains and 8 multipliers, the 72k
// design with 8 multipliers. The device-1 designs
// carry 48 half block RAMs (of 64 sites: the sites next to used output pads
// at the chip edge take none) (data, address and enable inputs from KPEs, data
// outputs into KPEs): their runs print the settle iterations of the RAM step
// and, from a copy of the run, the time of the RAM site assignment, merging
// and interface KPEs alone. Every run prints the time of the whole RAM step
// (settle loop and RAM placement), from another copy of the run.
//
// usage: bench_place [seed [design]]; design names one run: 1k, 4k, 9k, 18k,
// 18k-mult, 36k, 72k or 72k-mult (the last with 8 multipliers).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/getsig.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"
#include "bench_measure.h"

namespace {

using namespace Bench_measure;

int32_t generic_row(const char* cell) {
    const auto& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r)
        if (lib.NameTab[static_cast<size_t>(r)][0].Name == cell) return r;
    return 0;
}

struct Design {
    Caeconst::TPnetmain net;
    int32_t components = 0;
    int32_t pads = 0;
    std::vector<bool> io;  // by line
    std::vector<std::vector<int32_t>> chains;  // lines in carry order
    struct Mult {
        int32_t a = 0, b = 0;                  // positions up a column, columns
        std::vector<std::vector<int32_t>> cells;  // [row][column] lines as the mapper records them
    };
    std::vector<Mult> mults;
    std::vector<int32_t> clock_pads;  // input pads of the four clocks
    std::vector<int32_t> output_pads;
};

// Array positions and columns of an n x n multiplier.
int32_t mult_a(int32_t bits) { return (bits + 1) / 2 + 6; }
int32_t mult_b(int32_t bits) { return (bits + 1) / 2 + 2; }
int32_t mult_bits(int32_t k) { return 8 * (k % 4 + 1); }

// The four clock pads drive their flip-flops through global buffers, one
// per clock, as the mapping leaves them.
void add_bufgs(Fpga_generic::TFPGA_generic& m, const std::vector<int32_t>& pads) {
    Caeconst::Tnetmain& net = *m.Net;
    m.bufgs.assign(1, {});
    for (size_t i = 0; i < pads.size(); ++i) {
        const int32_t pad = pads[i], g = static_cast<int32_t>(i) + 1;
        int32_t slot = 0;
        const int32_t b = m.Insert_netline(static_cast<int32_t>(0x80000000u | 29u), pad, Newnet::const0, 0, 1, slot, 1);
        Reduce::Move_Output(net, pad, 1, b, 1);
        Newnet::netline_of(net, b).at(1) = pad * 512 + 1;
        Newnet::Insert_output(net, pad, b * 512 + 1, 1);
        Lib_fpga::TKPE_Elem& r = m.KPE_array.at(static_cast<size_t>(b));
        r.special_comp = Lib_fpga::sc_bufg;
        r.glb_clk_no = g;
        m.bufgs.push_back({b, g});
        m.bufgs[0].net = g;
        m.Calc_FO_FI_net(b);
        m.Calc_FO_FI_net(pad);
    }
}

// Up to 100 output pads get an IO register: a flip-flop between the pad and
// its driver, on one of the four clocks, marked as the mapping marks a
// register that belongs in the IO cell.
void add_io_registers(Fpga_generic::TFPGA_generic& m, const std::vector<int32_t>& outputs,
                      const std::vector<int32_t>& clocks) {
    Caeconst::Tnetmain& net = *m.Net;
    auto& marks = Reduce::state.FFs_GPIO_arr;
    marks.assign(1, 0);
    for (size_t i = 0; i < outputs.size() && i < 100; ++i) {
        const int32_t B = outputs[i];
        const int32_t clk = clocks[i % clocks.size()];
        int32_t slot = 0;
        const int32_t F = m.Insert_netline(Lib_fpga::kpe_word(0, 1), B, 0, 0, 11, slot, 2);
        // each edit may replace a netline, so none is held across one
        Newnet::netline_of(net, F)[1] = Newnet::netline_of(net, B)[1];
        Reduce::Change_Pinref(net, Newnet::netline_of(net, B), 1, Newnet::netline_of(net, F), 1);
        Newnet::netline_of(net, B)[1] = F * 512 + 1;
        Newnet::Insert_output(net, F, B * 512 + 1, 1);
        Newnet::netline_of(net, F)[9] = clk * 512 + 1;
        Newnet::Insert_output(net, clk, F * 512 + 9, 1);
        Newnet::netline_of(net, F)[10] = Newnet::netline_of(net, F)[11] = Newnet::const1;
        auto& cross = m.KPE_array.at(static_cast<size_t>(F)).p_out_crossref.emplace(3);
        cross[1].net = {F, 1};
        marks.push_back(F);
        m.Calc_FO_FI_net(F);
    }
    std::sort(marks.begin() + 1, marks.end());
    marks[0] = static_cast<int32_t>(marks.size()) - 1;
}

// A SERDES as the mapping leaves it, with 96 inputs from KPEs spread over
// the design and 48 outputs that each replace a constant input of a KPE.
void add_serdes(Fpga_generic::TFPGA_generic& m, const Design& d) {
    Caeconst::Tnetmain& net = *m.Net;
    int32_t slot = 0;
    const int32_t s = m.Insert_netline(Lib_fpga::generic_word(generic_row("KV_SERDES"), 0), d.components, 0, 0, 184,
                                       slot, 125);
    for (int32_t i = 1; i <= 184; ++i) Newnet::netline_of(net, s).at(static_cast<size_t>(i)) = 0;
    std::vector<int32_t> kpes;
    for (int32_t l = 1; l <= d.components; ++l)
        if (!d.io[static_cast<size_t>(l)]) kpes.push_back(l);
    const size_t step = kpes.size() / 144;
    for (int32_t i = 1; i <= 96; ++i) {
        const int32_t L = kpes[static_cast<size_t>(i) * step];
        Newnet::netline_of(net, s).at(static_cast<size_t>(i * 183 / 96)) = L * 512 + 1;
        Newnet::Insert_output(net, L, s * 512 + i * 183 / 96, 1);
        m.Calc_FO_FI_net(L);
    }
    for (int32_t o = 1, k = 97; o <= 48 && static_cast<size_t>(k) * step < kpes.size(); ++k) {
        const int32_t L = kpes[static_cast<size_t>(k) * step];
        Caeconst::Tnetline& S = Newnet::netline_of(net, L);
        for (int32_t j = 1; j <= std::min(S[0], 8); ++j)
            if (S[static_cast<size_t>(j)] == Newnet::const1) {
                S[static_cast<size_t>(j)] = s * 512 + o * 125 / 48;
                Newnet::Insert_output(net, s, L * 512 + j, o * 125 / 48);
                m.Calc_FO_FI_net(L);
                ++o;
                break;
            }
    }
    Lib_fpga::TKPE_Elem& r = m.KPE_array.at(static_cast<size_t>(s));
    r.special_comp = Lib_fpga::sc_serdes;
    r.area = 0;
    m.serdes = s;
    m.Calc_FO_FI_net(s);
}

// count half block RAMs (20K), each with eight inputs from KPEs and four
// data outputs into free KPE inputs.
void add_rams(Fpga_generic::TFPGA_generic& m, const Design& d, int32_t count, uint64_t seed) {
    Caeconst::Tnetmain& net = *m.Net;
    std::mt19937_64 rng(seed + 7);
    std::vector<int32_t> kpes;
    for (int32_t l = 1; l <= d.components; ++l)
        if (!d.io[static_cast<size_t>(l)]) kpes.push_back(l);
    auto pick = [&]() { return kpes[std::uniform_int_distribution<size_t>(0, kpes.size() - 1)(rng)]; };
    constexpr int32_t inputs = 427;  // with the configuration input
    for (int32_t k = 0; k < count; ++k) {
        int32_t slot = 0;
        const int32_t R = m.Insert_netline(Lib_fpga::primitive_word(Lib_fpga::rr_FPGA_RAM), Newnet::component_end() - 1,
                                           Newnet::const0, 0, inputs, slot, 40);
        Caeconst::Tnetline& S = Newnet::netline_of(net, R);
        for (int32_t i = 1; i <= inputs; ++i) S[static_cast<size_t>(i)] = 0;
        // CLKA[0] 4, ENA[0] 12, ADDRA0[k] 40 - k, DIA[k] 208 - k
        for (const int32_t i : {4, 12, 40, 39, 38, 208, 207, 206})
            Reduce::Insert_Pinref_net(net, R, i, pick() * 512 + 1);
        for (int32_t o = 37; o <= 40; ++o)  // DOA[3..0]
            for (int tries = 0; tries < 50; ++tries) {
                const int32_t L = pick();
                const Caeconst::Tnetline& T = Newnet::netline_of(net, L);
                int32_t free_in = 0;
                for (int32_t j = 1; j <= std::min(8, T[0]); ++j)
                    if (T[static_cast<size_t>(j)] == Newnet::const1) free_in = j;
                if (free_in == 0) continue;
                Reduce::Insert_Pinref_net(net, L, free_in, R * 512 + o);
                m.Calc_FO_FI_net(L);
                break;
            }
        auto p = std::make_shared<Lib_fpga::Tram_params_AB>();
        p->busA = {{40, 25}, {208, 169}, {inputs + 40, inputs + 1}, {288, 249}};
        p->busB = {{104, 89}, {248, 209}, {inputs + 120, inputs + 81}, {328, 289}};
        p->p_data_vec.emplace(40, 1);
        p->sram_mode = 1;
        Lib_fpga::TKPE_Elem& r = m.KPE_array.at(static_cast<size_t>(R));
        r.p_ram_params_AB = p;
        r.special_comp = 1;
        r.area = 0;
        r.p_cfg_arr.emplace(28, 0);
        (*r.p_cfg_arr)[0] = 27;
        Fpga_utils::add_arr(m.rams, R);
        m.Calc_FO_FI_net(R);
    }
}

// n KPEs and their pads; lines shuffled with the seed.
Design generate(int32_t n, uint64_t seed, const std::string& names_file, int32_t chain_count, int32_t mult_count) {
    std::mt19937_64 rng(seed);
    auto pick = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

    const int32_t pads = std::clamp(n / 64, 12, 130);
    const int32_t inputs = pads / 2, outputs = pads - inputs;
    const int32_t components = n + pads;
    // node k (0 .. components-1) gets line perm[k]; KPEs 0..n-1, input pads, output pads
    std::vector<int32_t> perm(static_cast<size_t>(components));
    for (int32_t k = 0; k < components; ++k) perm[static_cast<size_t>(k)] = k + 1;
    std::shuffle(perm.begin(), perm.end(), rng);
    auto line = [&](int32_t node) { return perm[static_cast<size_t>(node)]; };
    const int32_t first_signal = components + 1;
    const int32_t end = components + pads;

    const int32_t w = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    struct Node {
        int32_t word = 0;
        std::vector<int32_t> in;                 // input references, index 0 = count
        std::vector<std::vector<int32_t>> fan;   // per output
    };
    std::vector<Node> nodes(static_cast<size_t>(end) + 1);  // by line
    auto connect = [&](int32_t from_line, int32_t out, int32_t to_line, int32_t input) {
        nodes[static_cast<size_t>(to_line)].in[static_cast<size_t>(input)] = from_line * 512 + out;
        auto& f = nodes[static_cast<size_t>(from_line)].fan;
        if (f.size() < static_cast<size_t>(out)) f.resize(static_cast<size_t>(out));
        f[static_cast<size_t>(out) - 1].push_back(to_line * 512 + input);
    };
    const int32_t ibf = Lib_fpga::io_buffer_word(Lib_fpga::generic_word(generic_row("IBF"), 0), 1);
    const int32_t obf = Lib_fpga::io_buffer_word(Lib_fpga::generic_word(generic_row("OBF"), 0), 2);
    auto input_pad = [&](int32_t k) { return line(n + k); };

    // kinds: carry chains first in the virtual order, then flip-flops and gates
    std::vector<bool> in_chain(static_cast<size_t>(n), false);
    std::vector<int32_t> chain_prev(static_cast<size_t>(n), -1);  // the adder before, -1 at a chain's start
    std::vector<std::pair<int32_t, int32_t>> chain_nodes;  // first node, length
    const int32_t chain_nodes_max = chain_count > 0 ? n / 2 : n / 20;
    for (int32_t k = 0; k < chain_nodes_max;) {
        if (chain_count > 0 && static_cast<int32_t>(chain_nodes.size()) == chain_count) break;
        const int32_t len = std::min(pick(8, 64), chain_nodes_max - k);
        for (int32_t j = 0; j < len; ++j) {
            in_chain[static_cast<size_t>(k + j)] = true;
            chain_prev[static_cast<size_t>(k + j)] = j == 0 ? -1 : k + j - 1;
        }
        chain_nodes.push_back({k, len});
        k += len;
    }
    // multiplier cells follow the chains in the virtual order: node of (row
    // r, column c) of array k, and per node the nodes below and to the left
    std::vector<std::pair<int32_t, int32_t>> cell_inputs(static_cast<size_t>(n), {-2, -2});  // -2: no cell
    std::vector<std::vector<std::vector<int32_t>>> mult_nodes;
    {
        int32_t next = chain_nodes.empty() ? 0 : chain_nodes.back().first + chain_nodes.back().second;
        for (int32_t k = 0; k < mult_count; ++k) {
            const int32_t a = mult_a(mult_bits(k)), b = mult_b(mult_bits(k));
            std::vector<std::vector<int32_t>> cells(static_cast<size_t>(a + b), std::vector<int32_t>(static_cast<size_t>(b) + 2, -1));
            for (int32_t c = 1; c <= b; ++c)
                for (int32_t i = (c == 1 ? 5 : 1); i <= a && next < n; ++i) {
                    const int32_t node = next++;
                    const int32_t below = i > (c == 1 ? 5 : 1) ? cells[static_cast<size_t>(c + i - 2)][static_cast<size_t>(c)] : -1;
                    const int32_t left = c > 1 ? cells[static_cast<size_t>(c + i - 2)][static_cast<size_t>(c) - 1] : -1;
                    cells[static_cast<size_t>(c + i - 1)][static_cast<size_t>(c)] = node;
                    cell_inputs[static_cast<size_t>(node)] = {below, left};
                }
            mult_nodes.push_back(cells);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        Node& v = nodes[static_cast<size_t>(line(i))];
        const bool chain = in_chain[static_cast<size_t>(i)];
        const bool ff = !chain && cell_inputs[static_cast<size_t>(i)].first == -2 && chance(0.25);
        v.word = chain ? Lib_fpga::kpe_word(13) : ff ? Lib_fpga::kpe_word(0, 1) : Lib_fpga::kpe_word(pick(1, 3));
        const int32_t count = chain ? 12 : ff ? 11 : 8;
        v.in.assign(static_cast<size_t>(count) + 1, 0);
        v.in[0] = count;
        v.fan.resize(chain ? 3 : 2);
    }
    for (int32_t p = 0; p < pads; ++p) {
        Node& v = nodes[static_cast<size_t>(line(n + p))];
        v.word = p < inputs ? ibf : obf;
        v.in.assign(2, 0);
        v.in[0] = 1;
        v.fan.resize(1);
    }
    // a driver near KPE i, or a global net
    auto driver = [&](int32_t i) -> int32_t {
        if (chance(0.1)) return chance(0.5) ? line(pick(0, std::min(15, n - 1))) : input_pad(pick(4, inputs - 1));
        const int32_t x = i % w, y = i / w;
        for (;;) {
            const int32_t dx = pick(-3, 3), dy = pick(-3, 3);
            const int32_t j = (y + dy) * w + (x + dx);
            if ((dx != 0 || dy != 0) && x + dx >= 0 && x + dx < w && j >= 0 && j < n) return line(j);
        }
    };
    for (int32_t i = 0; i < n; ++i) {
        const int32_t L = line(i);
        Node& v = nodes[static_cast<size_t>(L)];
        const int32_t word = v.word;
        if (Lib_fpga::kpe_kinds(word).s1 != 0) {
            connect(driver(i), 1, L, 1);
            connect(input_pad(pick(0, 3)), 1, L, 9);  // one of four clocks
            v.in[10] = v.in[11] = Newnet::const1;
            continue;
        }
        if (const auto [below, left] = cell_inputs[static_cast<size_t>(i)]; below != -2) {
            connect(below >= 0 ? line(below) : driver(i), 1, L, 1);
            connect(left >= 0 ? line(left) : driver(i), 1, L, 2);
            for (int32_t j = 3; j <= 8; ++j) v.in[static_cast<size_t>(j)] = Newnet::const1;
            continue;
        }
        const int32_t used = pick(1, 8);
        for (int32_t j = 1; j <= 8; ++j) {
            if (j <= used)
                connect(driver(i), 1, L, j);
            else
                v.in[static_cast<size_t>(j)] = Newnet::const1;
        }
        if (Lib_fpga::kpe_kinds(word).c1 == 13) {
            v.in[9] = v.in[10] = v.in[11] = Newnet::const0;
            const int32_t prev = chain_prev[static_cast<size_t>(i)];
            if (prev >= 0)
                connect(line(prev), 3, L, 12);
            else
                v.in[12] = Newnet::const0;
        }
    }
    for (int32_t o = 0; o < outputs; ++o) connect(line(pick(0, n - 1)), 1, line(n + inputs + o), 1);

    auto net = std::make_shared<Caeconst::Tnetmain>();
    net->reserve(end + 1);
    Getsig::state.idhelp.rewrite(names_file);
    for (int32_t l = 1; l <= components; ++l) {
        const Node& v = nodes[static_cast<size_t>(l)];
        auto S = std::make_shared<Caeconst::Tnetline>(v.in);
        for (size_t o = 0; o < v.fan.size(); ++o) {
            if (o > 0) S->push_back(-2);
            S->push_back(l * 512 + static_cast<int32_t>(o) + 1);
            S->push_back(v.word);
            S->insert(S->end(), v.fan[o].begin(), v.fan[o].end());
        }
        S->push_back(-4);
        (*net)[l].mem = 4 * static_cast<int32_t>(S->size());
        (*net)[l].p = std::move(S);
    }
    for (int32_t p = 0; p < pads; ++p) {
        const int32_t l = first_signal + p, buffer = line(n + p), id = p + 1;
        Getsig::state.idhelp.write(p, {"\x05" + std::string(p < inputs ? "in" : "out") + std::to_string(p), 0});
        auto S = std::make_shared<Caeconst::Tnetline>();
        if (p < inputs)
            *S = {0, l * 512 + 1, id, buffer * 512 + 1, -4};
        else
            *S = {1, buffer * 512 + 1, l * 512 + 1, id, -4};
        if (p < inputs) {
            (*net)[buffer].p->at(1) = l * 512 + 1;
        } else {
            // the output buffer's output reaches the port
            auto& B = *(*net)[buffer].p;
            B.insert(B.end() - 1, l * 512 + 1);
        }
        (*net)[l].mem = 4 * static_cast<int32_t>(S->size());
        (*net)[l].p = std::move(S);
    }
    Newnet::state.endnetindex = end;
    Newnet::state.firstsignetindex = first_signal;
    Design d;
    for (int32_t k = 0; k < 4; ++k) d.clock_pads.push_back(input_pad(k));
    for (int32_t o = 0; o < outputs; ++o) d.output_pads.push_back(line(n + inputs + o));
    d.net = net;
    d.components = components;
    d.pads = pads;
    d.io.assign(static_cast<size_t>(end) + 1, false);
    for (int32_t p = 0; p < pads; ++p) d.io[static_cast<size_t>(line(n + p))] = true;
    for (size_t k = 0; k < mult_nodes.size(); ++k) {
        Design::Mult mu;
        mu.a = mult_a(mult_bits(static_cast<int32_t>(k)));
        mu.b = mult_b(mult_bits(static_cast<int32_t>(k)));
        mu.cells = mult_nodes[k];
        for (auto& row : mu.cells)
            for (int32_t& e : row) e = e >= 0 ? line(e) : 0;
        d.mults.push_back(mu);
    }
    for (const auto& [first, len] : chain_nodes) {
        std::vector<int32_t> c;
        for (int32_t j = 0; j < len; ++j) c.push_back(line(first + j));
        d.chains.push_back(c);
    }
    return d;
}

// Half-perimeter length of every net over the legal sites of its elements.
double wire_length(const Fpga_generic::TFPGA_generic& m) {
    double sum = 0;
    const int32_t end = Newnet::component_end();
    for (int32_t l = 1; l < end; ++l) {
        const Caeconst::Tnetline* S = m.Net->netline(l);
        if (S == nullptr) continue;
        const Lib_fpga::Tpos p = m.KPE_array[static_cast<size_t>(l)].place_pos;
        int32_t lx = p.x, hx = p.x, ly = p.y, hy = p.y;
        bool any = false;
        // the loads of each output group: from the word after the type word to -2 or -4
        size_t i = static_cast<size_t>((*S)[0]) + 3;
        auto close = [&] {
            if (any) sum += (hx - lx) + (hy - ly);
            lx = hx = p.x;
            ly = hy = p.y;
            any = false;
        };
        for (; i < S->size(); ++i) {
            const int32_t w = (*S)[i];
            if (w == -4) break;
            if (w == -2) {
                close();
                i += 2;
                continue;
            }
            const int32_t t = Fpga_utils::line(w);
            if (t < 1 || t >= end) continue;
            const Lib_fpga::Tpos q = m.KPE_array[static_cast<size_t>(t)].place_pos;
            lx = std::min(lx, q.x);
            hx = std::max(hx, q.x);
            ly = std::min(ly, q.y);
            hy = std::max(hy, q.y);
            any = true;
        }
        close();
    }
    return sum;
}

// The same for the contents of the sites without a fixed element permuted.
double random_wire_length(Fpga_generic::TFPGA_generic& m, uint64_t seed) {
    std::vector<Lib_fpga::Tpos> sites;
    std::vector<Fpga_generic::T2lint> contents;
    auto fixed = [&m](int32_t e) {
        return e >= Fpga_generic::no_site || (e > 0 && (m.KPE_array[static_cast<size_t>(e)].place_attrib & 3) != 0);
    };
    for (int32_t x = 1; x <= m.xsize; ++x)
        for (int32_t y = 1; y <= m.ysize; ++y) {
            const Fpga_generic::T2lint s = m.KPEpos(x, y);
            if ((s[0] == 0 && s[1] == 0) || fixed(s[0]) || fixed(s[1])) continue;
            sites.push_back({x, y});
            contents.push_back(s);
        }
    std::mt19937_64 rng(seed);
    std::shuffle(contents.begin(), contents.end(), rng);
    std::vector<Lib_fpga::Tpos> kept(m.KPE_array.size());
    for (size_t e = 0; e < kept.size(); ++e) kept[e] = m.KPE_array[e].place_pos;
    for (size_t i = 0; i < sites.size(); ++i)
        for (const int32_t e : contents[i])
            if (e > 0) m.KPE_array[static_cast<size_t>(e)].place_pos = sites[i];
    const double w = wire_length(m);
    for (size_t e = 0; e < kept.size(); ++e) m.KPE_array[e].place_pos = kept[e];
    return w;
}

void run(int32_t n, int32_t device, uint64_t seed, int32_t chain_count = 0, int32_t mult_count = 0) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid != 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        return;
    }
    const std::string dir = (std::filesystem::temp_directory_path() / ("tarnu_bench_place_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    Fpga_generic::options._device_A = device;
    Fpga_generic::state.output_file_path = dir + "/";
    Fpga_generic::state.output_file_name = "b";
    Newnet::state.quiet = true;
    auto t = Clock::now();
    Design d = generate(n, seed, dir + "/b.idh", chain_count, mult_count);
    const double t_gen = since(t);
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    model = std::make_unique<Fpga_generic::TFPGA_generic>(d.net.get(), Fpga_generic::PTFPGA_generic(&model));
    for (int32_t l = 1; l < Newnet::component_end(); ++l)
        model->KPE_array[static_cast<size_t>(l)].special_comp = d.io[static_cast<size_t>(l)] ? -10 : 0;
    int32_t longest = 0;
    model->adder_chains.assign(1, {static_cast<int32_t>(d.chains.size()), 0});
    for (size_t c = 0; c < d.chains.size(); ++c) {
        std::vector<int32_t> row{static_cast<int32_t>(d.chains[c].size())};
        for (size_t r = 0; r < d.chains[c].size(); ++r) {
            row.push_back(d.chains[c][r]);
            model->KPE_array[static_cast<size_t>(d.chains[c][r])].add_chn_c = static_cast<int32_t>(c) + 1;
            model->KPE_array[static_cast<size_t>(d.chains[c][r])].add_chn_r = static_cast<int32_t>(r) + 1;
        }
        longest = std::max(longest, row[0]);
        model->adder_chains.push_back(row);
    }
    model->adder_chains[0][1] = longest;
    model->mults.assign(1, {});
    for (const Design::Mult& mu : d.mults) {
        Fpga_generic::Tmult_rec r;
        r.a_KPE_size = mu.a;
        r.b_KPE_size = mu.b;
        r.mult_KPEs = mu.cells;
        r.mult_KPEs[0][0] = mu.a + mu.b - 1;
        for (int32_t j = 1; j <= mu.a + mu.b - 1; ++j) r.mult_KPEs[static_cast<size_t>(j)][0] = j;
        for (int32_t c = 1; c <= mu.b; ++c)
            for (int32_t i = 1; i <= mu.a; ++i)
                if (const int32_t e = r.mult_KPEs[static_cast<size_t>(c + i - 1)][static_cast<size_t>(c)]; e > 0)
                    model->KPE_array[static_cast<size_t>(e)].mult_pos = {i, c};
        r.netindex = r.mult_KPEs[5][1];
        model->mults.push_back(r);
    }
    model->mults[0].netindex = static_cast<int32_t>(d.mults.size());

    add_io_registers(*model, d.output_pads, d.clock_pads);
    add_bufgs(*model, d.clock_pads);
    if (device == 1) {
        add_serdes(*model, d);
        add_rams(*model, d, 48, seed);
    }

    double t_pre = 0, t_place = 0, t_cut = 0, cpu_pre = 0, cpu_place = 0;
    int32_t loops = 0, settle = 0;
    double hpwl = 0, hpwl_random = 0;
    {
        Console::Capture quiet;  // the statistics and progress lines
        const std::string stem = dir + "/b_00";
        Fpga_place::TFPGA_place pre{Fpga_generic::PTFPGA_generic(&model)};
        t = Clock::now();
        const double cpu_start = cpu_seconds();
        try {
            pre.place_pre(stem);
        } catch (const Caeconst::Stop& stop) {
            const std::string text = quiet.text();
            std::fprintf(stderr, "%6d KPEs: the pre-placement stopped with code %d:\n%s\n", n, stop.code,
                         text.substr(text.size() > 800 ? text.size() - 800 : 0).c_str());
            _exit(1);
        }
        t_pre = since(t);
        cpu_pre = cpu_seconds() - cpu_start;

        if (model->rams.at(0) > 0) {
            // a copy of the run up to the RAM step times its parts without the settle loop
            std::fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
                Fpga_place::TFPGA_place q{Fpga_generic::PTFPGA_generic(&model)};
                q.place_calc_center();
                q.place_pre_init();
                q.place_pre_new(1, -1);
                q.place_RAM_init();
                q.place_pre_new(20, -1);
                t = Clock::now();
                q.check_fix_RAM_IO_conflicts();
                for (bool finished = false; !finished;) {
                    q.place_RAM(finished);
                    model->Calc_FO_FI();
                }
                const double t_sites = since(t);
                t = Clock::now();
                q.Combine_all_RAM0_RAM1();
                q.place_ram_cfg_mode();
                q.place_ram_KPEs();
                const double t_kpes = since(t);
                std::fprintf(stderr, "%6d KPEs: %d RAM elements after merging; RAM sites %.3f s, merging and interface KPEs %.3f s\n", n,
                             model->rams.at(0), t_sites, t_kpes);
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
        }

        {
            // a copy of the run up to the RAM step times the whole step: the
            // settle loop (it runs without RAMs too), the sites, merging and
            // interface KPEs
            std::fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
                Fpga_place::TFPGA_place q{Fpga_generic::PTFPGA_generic(&model)};
                q.place_calc_center();
                q.place_pre_init();
                q.place_pre_new(1, -1);
                if (device >= 2) {
                    std::vector<int32_t> pre_nets;
                    int32_t net_no = 1;
                    q.insert_d2d(pre_nets, net_no);
                }
                q.place_SERDES_init();
                q.place_serdes_KPEs();
                q.place_CFG_CTRL();
                t = Clock::now();
                const double cpu0 = cpu_seconds();
                q.place_rams_all();
                std::fprintf(stderr, "%6d KPEs: RAM step (settle loop and RAM placement) %.3f s (processor %.3f s)\n", n,
                             since(t), cpu_seconds() - cpu0);
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
        }

        // verbose for the loop's lines; the debug maps stay off
        Fpga_generic::options._verbose = true;
        Fpga_place::TFPGA_place p{Fpga_generic::PTFPGA_generic(&model)};
        t = Clock::now();
        const double cpu = cpu_seconds();
        try {
            p.place(stem);
        } catch (const Caeconst::Stop& stop) {
            const std::string text = quiet.text();
            std::fprintf(stderr, "%6d KPEs: the placement stopped with code %d:\n%s\n", n, stop.code,
                         text.substr(text.size() > 800 ? text.size() - 800 : 0).c_str());
            _exit(1);
        }
        t_place = since(t);
        cpu_place = cpu_seconds() - cpu;
        const std::string text = quiet.text();
        for (size_t at = text.find("place/cut   LOOPCNT: "); at != std::string::npos;
             at = text.find("place/cut   LOOPCNT: ", at + 1))
            ++loops;
        for (size_t at = text.find("  Netlength: "); at != std::string::npos; at = text.find("  Netlength: ", at + 1))
            ++settle;
        hpwl = wire_length(*model);
        hpwl_random = random_wire_length(*model, seed);

        // legalisations of the final positions, the mean of three
        for (int k = 0; k < 3; ++k) {
            p.place_copy_placed2pre();
            t = Clock::now();
            p.place_cut(9, 0, Fpga_generic::state.cut_mode);
            t_cut += since(t) / 3;
        }
    }
    int32_t io_regs = 0;
    for (size_t i = 1; i < model->Pin_array->size() && static_cast<int32_t>(i) <= (*model->Pin_array)[0].pin_die_no; ++i)
        io_regs += (*model->Pin_array)[i].FF_out_path == 3;
    std::printf("%3d IO registers; ", io_regs);
    std::printf("%6d KPEs, %3zu chains, %zu mults, %3d pads, device %d%s: generated %.3f s; pre-placement %.3f s (processor %.3f s); placement %.3f s (processor %.3f s) with %d "
                "settle iterations and %d place/cut iterations; legalisation %.3f s; total %.3f s; HPWL %.0f, random %.0f, ratio %.3f; "
                "peak RSS %ld KB\n",
                n, d.chains.size(), d.mults.size(), d.pads, device, device == 1 ? " with a SERDES" : "", t_gen, t_pre, cpu_pre, t_place, cpu_place, settle, loops, t_cut, t_pre + t_place, hpwl, hpwl_random,
                hpwl_random > 0 ? hpwl / hpwl_random : 0.0, peak_rss_kb());
    std::fflush(stdout);
    Getsig::state.idhelp.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t seed = argc > 1 ? std::stoull(argv[1]) : 1;
    const std::string only = argc > 2 ? argv[2] : "";
    struct Size {
        const char* name;
        int32_t n, device, chains, mults;
    };
    constexpr Size sizes[] = {{"1k", 1000, 1, 0, 0},         {"4k", 4000, 1, 0, 0},   {"9k", 9000, 1, 0, 0},
                              {"18k", 18000, 1, 0, 0},       {"18k-mult", 18000, 1, 200, 8},
                              {"36k", 36000, 4, 0, 0},       {"72k", 72000, 4, 0, 0}, {"72k-mult", 72000, 4, 0, 8}};
    bool any = false;
    for (const Size& s : sizes)
        if (only.empty() || only == s.name) {
            run(s.n, s.device, seed, s.chains, s.mults);
            any = true;
        }
    if (!any) {
        std::fprintf(stderr, "bench_place: no design %s\n", only.c_str());
        return 1;
    }
    return 0;
}
