// Merging of small gates into the gates they feed: a driver's two inputs take
// one input pair of the receiving element, whose kind becomes ORAND, ICOMP or
// ANDXOR; a receiver with one input takes over its driver whole.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "map/fpga_map.h"
#include "map/fpga_map_internal.h"
#include "netlist/netline_edit.h"
#include "reduce/reduce.h"

namespace Fpga_map {

using namespace detail;
using Fpga_utils::line;
namespace L = Lib_fpga;

namespace {

// Largest load count of an absorbed driver's output 1.
constexpr int32_t FO_map = 2;

enum Flag : uint8_t { class1 = 0x1, class2 = 0x2, class3 = 0x4, invert_pair = 0x10, toggle_out = 0x20 };

bool gate_kind(int32_t k) { return k == L::kc_OR || k == L::kc_AND || k == L::kc_XOR; }

// One input of the receiver classified as a candidate (table of the classes
// by receiving kind K, driver kind D and the input's inversion); 0 if none.
uint8_t check_comb(int32_t K, int32_t D, bool inv) {
    using namespace L;
    if (K == kc_AND && D == kc_OR && !inv) return class1 | invert_pair;
    if (K == kc_AND && D == kc_AND && inv) return class1;
    if (K == kc_OR && D == kc_AND && !inv) return class1;
    if (K == kc_OR && D == kc_OR && inv) return class1 | invert_pair;
    if (K == kc_AND && D == kc_XOR) return class2 | (inv ? 0 : invert_pair);
    if (K == kc_OR && D == kc_XOR) return class2 | (inv ? invert_pair : 0);
    if (K == kc_XOR && D == kc_AND) return class3 | (inv ? toggle_out : 0);
    if (K == kc_XOR && D == kc_OR) return class3 | invert_pair | (inv ? 0 : toggle_out);
    return 0;
}

// A driver that can be merged: a one-half gate whose real inputs (at most
// two) are all it needs, every other LUT input holding its kind's tie.
struct Driver {
    int32_t line = 0;
    int32_t kind = 0;
    std::vector<int32_t> real;  // its real inputs in position order
};

}  // namespace

// The per-element work of map_comb; the state of one receiving half.
class TFPGA_map::CombMerge {
public:
    CombMerge(TFPGA_map& m, int32_t& rebuilt, int32_t& deleted) : m_(m), rebuilt_(rebuilt), deleted_(deleted) {}

    void run(int32_t e, int32_t half, int32_t K, int32_t lo, int32_t hi) {
        e_ = e;
        Tnetmain& net = *m_.nl->Net;
        std::array<uint8_t, 9> flags{};
        std::array<Driver, 9> drivers{};
        std::array<int32_t, 3> counters{};
        std::vector<int32_t> real;  // positions of the real inputs
        {
            const Tnetline& S = Newnet::netline_of(net, e);
            for (int32_t k = lo; k <= hi; ++k) {
                const int32_t r = input(S, k);
                // a constant other than the tie is part of the function: no merge would keep it
                if (is_const(r) && r != tie_of(K)) return;
                if (!is_real(r)) continue;
                real.push_back(k);
                if (real.size() > 4) return;
                const int32_t d = line(r);
                if (d >= Newnet::component_end()) return;  // a port
                Driver drv;
                if (!driver(d, r, drv)) continue;
                const uint8_t f = check_comb(K, drv.kind, inverted(r));
                if (f == 0) continue;
                flags[static_cast<size_t>(k)] = f;
                drivers[static_cast<size_t>(k)] = drv;
                ++counters[f & class1 ? 0 : f & class2 ? 1 : 2];
            }
        }
        if (counters[0] + counters[1] + counters[2] == 0) return;
        if (real.size() == 1) {
            absorb(half, lo, hi, real[0], drivers[static_cast<size_t>(real[0])]);
            return;
        }
        // Only an element that uses inputs 1-8 as one half is rebuilt: the
        // rebuild fills all eight inputs.
        if (half != 1 || lo != 1 || hi != 8) return;
        const uint8_t chosen = counters[1] >= counters[0] && counters[1] >= counters[2] ? class2
                               : counters[0] >= counters[2]                           ? class1
                                                                                       : class3;
        if (chosen == class2) {
            if (K == L::kc_AND) de_morgan(e);
            invert_out1(e);
            replace(L::kc_ICOMP, const0, chosen, real, flags, drivers);
        } else if (chosen == class1) {
            if (K == L::kc_AND) de_morgan(e);
            replace(L::kc_ANDOR, const1, chosen, real, flags, drivers);
            Tnetline& S = Newnet::netline_of(net, e);
            type_word(S) = L::kpe_word(L::kc_ORAND);
            Reduce::Invert_Inputs(S);
            invert_out1(e);
        } else {
            replace(L::kc_ANDXOR, const1, chosen, real, flags, drivers);
            if (out_toggle_) invert_out1(e);
        }
    }

private:
    // d qualifies as a driver to merge through reference r.
    bool driver(int32_t d, int32_t r, Driver& drv) {
        Tnetmain& net = *m_.nl->Net;
        if (d == e_ || !names_output1(r) || net.netline(d) == nullptr) return false;
        const Tnetline& D = Newnet::netline_of(net, d);
        const int32_t w = type_word(D);
        if (!L::is_kpe_word(w)) return false;
        const L::KpeKinds k = L::kpe_kinds(w);
        if (!gate_kind(k.c1) || k.s1 || k.co || k.c2 || k.s2 || k.in8 || D[0] != 8) return false;
        // (only a gate's lists are refreshed: a shared net's are long)
        m_.nl->Calc_FO_FI_net(d);
        if (m_.nl->KPE_array[static_cast<size_t>(d)].FI_comb > 2 || m_.nl->FO(d, 1) > FO_map) return false;
        drv = Driver{d, k.c1, {}};
        for (int32_t j = 1; j <= 8; ++j) {
            const int32_t x = D[static_cast<size_t>(j)];
            if (is_real(x)) drv.real.push_back(x);
            else if (x != tie_of(k.c1)) return false;  // a constant the pair would lose
        }
        return !drv.real.empty();
    }

    void toggle_crossref(int32_t line_no) {
        if (!Fpga_generic::options._crossref) return;
        auto& box = m_.nl->KPE_array[static_cast<size_t>(line_no)].p_out_crossref;
        if (box && box->size() > 1) (*box)[1].inv ^= 1;
    }
    void invert_out1(int32_t line_no) {
        Tnetmain& net = *m_.nl->Net;
        Reduce::Invert_Output(net, Newnet::netline_of(net, line_no), 1);
        toggle_crossref(line_no);
    }
    void de_morgan(int32_t line_no) {
        Tnetmain& net = *m_.nl->Net;
        if (Reduce::Invert_deMorgan(net, Newnet::netline_of(net, line_no))) toggle_crossref(line_no);
    }

    // The receiver's one real input (position p) is the driver's output: the
    // half takes over the driver's inputs and kind.
    void absorb(int32_t half, int32_t lo, int32_t hi, int32_t p, const Driver& found) {
        Tnetmain& net = *m_.nl->Net;
        const int32_t d = found.line;
        if (inverted(Newnet::netline_of(net, e_)[static_cast<size_t>(p)])) de_morgan(d);
        const Tnetline D = Newnet::netline_of(net, d);  // after the De Morgan rewrite
        const int32_t kind = L::kpe_kinds(type_word(D)).c1;
        // d's inputs for the half's positions: all eight as they stand, or its
        // real inputs and the tie for a four-input half
        std::vector<int32_t> take;
        if (hi - lo == 7) {
            take.assign(D.begin() + 1, D.begin() + 9);
        } else {
            for (int32_t j = 1; j <= 8; ++j)
                if (is_real(D[static_cast<size_t>(j)]) || D[static_cast<size_t>(j)] != tie_of(kind))
                    take.push_back(D[static_cast<size_t>(j)]);
            if (take.size() > 4) return;
            take.resize(4, tie_of(kind));
        }
        if (Reduce::Delete_output(net, d, e_ * 512 + p)) ++deleted_;
        for (int32_t k = lo; k <= hi; ++k) {
            Tnetline& S = Newnet::netline_of(net, e_);
            Reduce::Insert_Pinref(net, S, k, take[static_cast<size_t>(k - lo)]);
        }
        Tnetline& S = Newnet::netline_of(net, e_);
        type_word(S) = L::with_comb_kind(type_word(S), half, kind);
    }

    // Rebuilds the receiver as one 8-input element of the new kind: each real
    // input (from wherever it stands) gives one pair, a candidate of the
    // chosen class its driver's real inputs, any other input itself and fill.
    void replace(int32_t kind, int32_t fill, uint8_t chosen, const std::vector<int32_t>& real,
                 const std::array<uint8_t, 9>& flags, const std::array<Driver, 9>& drivers) {
        Tnetmain& net = *m_.nl->Net;
        if (real.size() > 4) {
            Console::writeln("FATAL ERROR: More than 4 Inputs!");
            Caeconst::halt_procedure(Caeconst::phase_map);
        }
        out_toggle_ = false;
        std::array<int32_t, 9> in{};
        in.fill(const0);
        int32_t w = 1;
        const Tnetline before = Newnet::netline_of(net, e_);
        for (int32_t k : real) {
            const auto f = flags[static_cast<size_t>(k)];
            if (f & chosen) {
                const Driver& drv = drivers[static_cast<size_t>(k)];
                in[static_cast<size_t>(w)] = drv.real[0];
                in[static_cast<size_t>(w) + 1] = drv.real.size() > 1 ? drv.real[1] : tie_of(drv.kind);
                if (f & invert_pair) {
                    in[static_cast<size_t>(w)] = toggled(in[static_cast<size_t>(w)]);
                    if (kind != L::kc_ICOMP) in[static_cast<size_t>(w) + 1] = toggled(in[static_cast<size_t>(w) + 1]);
                }
                if (f & toggle_out) out_toggle_ = !out_toggle_;
                // the driver loses this sink (and goes when it was its last)
                if (Reduce::Delete_output(net, drv.line, e_ * 512 + k)) ++deleted_;
            } else {
                in[static_cast<size_t>(w)] = before[static_cast<size_t>(k)];
                in[static_cast<size_t>(w) + 1] = fill;
                Reduce::Delete_input_ref(net, Newnet::netline_of(net, e_), k);
            }
            w += 2;
        }
        // the new netline: inputs without fan-out entries first, then registered one by one
        Tnetline fresh = Newnet::netline_of(net, e_);
        const int32_t n = fresh[0];
        fresh.erase(fresh.begin() + 1, fresh.begin() + 1 + n);
        fresh.insert(fresh.begin() + 1, 8, const0);
        fresh[0] = 8;
        fresh[9] = e_ * 512;
        type_word(fresh) = L::kpe_word(kind);
        Newnet::Replace_Net(net, e_, std::make_shared<Tnetline>(std::move(fresh)));
        m_.nl->KPE_array[static_cast<size_t>(e_)].special_comp = L::sc_logic;
        for (int32_t j = 1; j <= 8; ++j)
            Reduce::Insert_Pinref(net, Newnet::netline_of(net, e_), j, in[static_cast<size_t>(j)]);
        m_.Correct_loop_outputs(e_);
        m_.nl->Calc_FO_FI_net(e_);
        ++rebuilt_;
    }

    TFPGA_map& m_;
    int32_t& rebuilt_;
    int32_t& deleted_;
    int32_t e_ = 0;
    bool out_toggle_ = false;
};

void TFPGA_map::Correct_loop_outputs(int32_t e) {
    Tnetmain& net = *nl->Net;
    Tnetline& S = Newnet::netline_of(net, e);
    int32_t k = 1;
    for (size_t i = static_cast<size_t>(S[0]) + 3; i < S.size() && S[i] != -4; ++i) {
        if (S[i] == -2) {
            ++k;
            i += 2;
            continue;
        }
        const int32_t sink = line(S[i]);
        if (net.netline(sink) == nullptr) S[i] = e * 512 + (S[i] & 0x1FF);  // an absorbed driver fed by e itself
        if (line(S[i]) != e) continue;
        Console::writeln();
        Console::writeln("WARNING: Combinatorical loop at component " + Strings_::fstr(e) + " from output " +
                         Strings_::fstr(k) + " to input " + Strings_::fstr(S[i] & 0x1FF));
    }
}

void TFPGA_map::map_comb() {
    Tnetmain& net = *nl->Net;
    int32_t rebuilt = 0, deleted = 0;
    CombMerge merge(*this, rebuilt, deleted);
    for (int32_t e = 1; e < Newnet::component_end(); ++e) {
        const Tnetline* S = net.netline(e);
        if (S == nullptr || !L::is_kpe_word(type_word(*S))) continue;
        const L::KpeKinds k = L::kpe_kinds(type_word(*S));
        if (gate_kind(k.c1)) merge.run(e, 1, k.c1, k.c2 != 0 ? 5 : 1, 8);
        if (gate_kind(k.c2) && net.netline(e) != nullptr) merge.run(e, 2, k.c2, 1, 4);
    }
    Console::writeln();
    Console::writeln("During map of " + Strings_::fstr(rebuilt) + " KPEs " + Strings_::fstr(deleted) +
                     " gates deleted!");
    Console::writeln();
}

}  // namespace Fpga_map
