// Gates, multiplexers and L2T cells into 8-input KPE lines: the multiplexers
// reordered for the fabric and simplified, comparators that feed comparators
// folded together, and the LUT-tree values of the L2T elements with the
// absorption of the gate on an L2T5's fifth input.
#include <array>
#include <string>
#include <utility>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/exceptions.h"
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

// Pairs (1,2), (3,4), (5,6), (7,8) of a comparator; a pair is in use unless
// both its positions hold the same constant (a pair of equal constants
// compares equal and leaves the AND alone). Bit k stands for pair k (0..3).
uint32_t used_pairs(const Tnetline& nl) {
    uint32_t set = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t a = input(nl, 2 * k + 1), b = input(nl, 2 * k + 2);
        if (is_real(a) || is_real(b) || a != b) set |= 1u << k;
    }
    return set;
}

int32_t count(uint32_t set) { return __builtin_popcount(set); }

// A one-half KPE line of this combinational kind and nothing else.
bool plain_kpe_of(const Tnetline& nl, std::initializer_list<int32_t> kinds) {
    const int32_t w = type_word(nl);
    if (!L::is_kpe_word(w)) return false;
    const L::KpeKinds k = L::kpe_kinds(w);
    if (k.s1 || k.co || k.c2 || k.s2 || k.in8) return false;
    for (int32_t c : kinds)
        if (k.c1 == c) return true;
    return false;
}

}  // namespace

void TFPGA_map::map_single_gate(int32_t e, int32_t row_limit, int32_t& kind, int32_t& row) {
    kind = row = 0;
    Tnetmain& net = *nl->Net;
    const Tnetline* S = net.netline(e);
    if (S == nullptr) return;
    row = Reduce::TabIndex(type_word(*S), kind) & 63;
    if (kind != 1) return;
    if (row > row_limit && row != L::rr_L2T4 && row != L::rr_L2T5) return;
    const int32_t n = (*S)[0];
    if (n > 8) {
        // a gate is never cut: its inputs would be lost
        Console::writeln("FATAL ERROR: Component " + Strings_::fstr(e) + " has more than 8 inputs");
        Caeconst::halt_procedure(Caeconst::phase_map);
    }
    const int32_t tie = row == L::rr_AN ? const1 : const0;
    Tnetline fresh;
    fresh.reserve(S->size() + 8);
    fresh.push_back(8);
    for (int32_t k = 1; k <= 8; ++k) fresh.push_back(k <= n ? (*S)[static_cast<size_t>(k)] : tie);
    fresh.insert(fresh.end(), S->begin() + n + 1, S->end());
    fresh[9] = e * 512;  // own reference of output 1, pin 0
    type_word(fresh) = L::gate_word(row);
    Newnet::Replace_Net(net, e, std::make_shared<Tnetline>(std::move(fresh)));
    nl->KPE_array[static_cast<size_t>(e)].special_comp = L::sc_logic;
}

void TFPGA_map::map_gates() {
    Tnetmain& net = *nl->Net;
    int32_t deleted = 0;
    for (int32_t e = 1; e < Newnet::component_end(); ++e) {
        int32_t kind = 0, row = 0;
        map_single_gate(e, 6, kind, row);
        if (kind != 1 || row > 6) continue;
        if (row == L::rr_DS) {
            Reduce::Change_in_DS2(net, Newnet::netline_of(net, e));
            Reduce::Optimize_DS(net, Newnet::netline_of(net, e));
        } else if (row == L::rr_DS4) {
            Reduce::Change_in_DS4(net, Newnet::netline_of(net, e));
            Reduce::Optimize_DS4(net, Newnet::netline_of(net, e));
            if (net.netline(e) != nullptr) Reduce_Double_ICOMP(e, deleted);
        }
    }
}

void TFPGA_map::Reduce_Double_ICOMP(int32_t e, int32_t& deleted) {
    Tnetmain& net = *nl->Net;
    bool merged = true;
    while (merged) {  // the pairs change with every merge
        merged = false;
        const Tnetline& E = Newnet::netline_of(net, e);
        if (!plain_kpe_of(E, {L::kc_ICOMP})) return;
        const uint32_t S1 = used_pairs(E);
        for (int32_t i = 1; i <= 8 && !merged; ++i) {
            const int32_t r = E[static_cast<size_t>(i)];
            if (!is_real(r) || !names_output1(r) || inverted(r)) continue;
            const int32_t d = line(r);
            if (d == e || d >= Newnet::component_end() || net.netline(d) == nullptr) continue;
            const Tnetline& D = Newnet::netline_of(net, d);
            if (!plain_kpe_of(D, {L::kc_ICOMP})) continue;
            nl->Calc_FO_FI_net(d);
            // e is the only sink: d goes with the merge
            if (nl->FO(d, 1) >= 2 || sinks_of(D, 1) != 1) continue;
            const int32_t j = i % 2 == 1 ? i + 1 : i - 1;
            if (E[static_cast<size_t>(j)] != const1) continue;  // the pair must pass d's result unchanged
            const uint32_t S2 = used_pairs(D);
            if (count(S1) + count(S2) >= 5) continue;
            if (nl->KPE_array[static_cast<size_t>(d)].place_attrib & kept_bit) continue;
            const int32_t own = (i - 1) / 2;
            const uint32_t free = (~S1 & 0xFu) | (1u << own);
            if (count(free) < count(S2)) continue;  // every pair of d must find room

            Tnetline& En = Newnet::netline_of(net, e);
            Tnetline& Dn = Newnet::netline_of(net, d);
            int32_t k2 = 0;
            bool own_taken = false;
            for (int32_t k = 0; k < 4; ++k) {
                if (!(free & (1u << k))) continue;
                while (k2 < 4 && !(S2 & (1u << k2))) ++k2;
                if (k2 >= 4) break;
                Reduce::Move_Pinref(net, Dn, 2 * k2 + 1, En, 2 * k + 1);
                Reduce::Move_Pinref(net, Dn, 2 * k2 + 2, En, 2 * k + 2);
                own_taken = own_taken || k == own;
                ++k2;
            }
            if (!own_taken) En[static_cast<size_t>(i)] = En[static_cast<size_t>(j)] = const0;  // an equal pair
            Newnet::Del_net_line(net, d);
            Newnet::Write_out("ICOMP " + Strings_::fstr(d) + " deleted\n\r");
            ++deleted;
            merged = true;
        }
    }
}

namespace {

// A 4-bit table from a parameter of the converter; an absent one reads 0.
uint64_t lut2_param(Fpga_generic::TFPGA_generic& m, int32_t e, const std::string& name) {
    const std::string text = m.get_REFPARAM(e, name);
    if (text.empty()) return 0;
    uint64_t v = 0;
    bool ok = false;
    try {
        ok = Strings_::get_value(text, v);
    } catch (const Exceptions::ConvertError&) {
        ok = false;
    }
    if (!ok || v > 0xF) {
        Console::writeln("FATAL ERROR: Component " + Strings_::fstr(e) + ": parameter " + name + " " + text +
                         " is no LUT2 table");
        Caeconst::halt_procedure(Caeconst::phase_map);
    }
    return v;
}

}  // namespace

void TFPGA_map::map_L2Tx() {
    Tnetmain& net = *nl->Net;
    Fpga_generic::TFPGA_generic& m = *nl;
    for (int32_t e = 1; e < Newnet::component_end(); ++e) {
        const Tnetline* S = net.netline(e);
        if (S == nullptr || !L::is_kpe_word(type_word(*S))) continue;
        const int32_t c1 = L::kpe_kinds(type_word(*S)).c1;
        auto& rec = m.KPE_array[static_cast<size_t>(e)];
        if (c1 == L::kc_L2T4) {
            rec.comb_LUT_value = L::lut_with(lut2_param(m, e, ".INIT_L00"), L::lut_L00) |
                                 L::lut_with(lut2_param(m, e, ".INIT_L01"), L::lut_L01) |
                                 L::lut_with(lut2_param(m, e, ".INIT_L10"), L::lut_L10);
            continue;
        }
        if (c1 != L::kc_L2T5) continue;
        // the cell's four inputs go to 5-8, its fifth input to 1
        m.Swap_KPE_inputs(e);
        rec.comb_LUT_value = L::lut_with(lut2_param(m, e, ".INIT_L02"), L::lut_L02) |
                             L::lut_with(lut2_param(m, e, ".INIT_L03"), L::lut_L03) |
                             L::lut_with(lut2_param(m, e, ".INIT_L11"), L::lut_L11) |
                             L::lut_with(lut2_param(m, e, ".INIT_L20"), L::lut_L20);

        // the gate on the fifth input moves into the first input group
        const int32_t r = Newnet::netline_of(net, e)[1];
        if (!is_real(r) || inverted(r) || !names_output1(r)) continue;
        const int32_t d = line(r);
        if (d == e || d >= Newnet::component_end() || net.netline(d) == nullptr) continue;
        const Tnetline& D = Newnet::netline_of(net, d);
        if (!plain_kpe_of(D, {L::kc_OR, L::kc_AND, L::kc_XOR, L::kc_L2T4})) continue;
        const int32_t dk = L::kpe_kinds(type_word(D)).c1;
        m.Calc_FO_FI_net(d);
        if (m.KPE_array[static_cast<size_t>(d)].FI_comb >= 5) continue;
        // inputs 5-8 of d must hold nothing the first group would lose
        bool fits = true;
        for (int32_t k = 5; k <= 8; ++k) {
            const int32_t x = input(D, k);
            if (is_real(x) || (dk != L::kc_L2T4 && x != tie_of(dk))) fits = false;
        }
        if (!fits) continue;
        const int32_t loads = sinks_of(D, 1);
        Tnetline& En = Newnet::netline_of(net, e);
        Reduce::Delete_input_ref(net, En, 1);
        for (int32_t k = 1; k <= 4; ++k)
            Reduce::Move_Pinref(net, Newnet::netline_of(net, d), k, Newnet::netline_of(net, e), k);
        if (loads > 1) {
            Newnet::Add_output(net, e, 2);
            Reduce::Move_Output(net, d, 1, e, 2);
        }
        const uint64_t d_lut = m.KPE_array[static_cast<size_t>(d)].comb_LUT_value;
        Newnet::Del_net_line(net, d);
        Tnetline& Ef = Newnet::netline_of(net, e);
        type_word(Ef) = L::with_comb_kind(type_word(Ef), 2, dk);
        rec.comb_LUT_value |= d_lut;
    }
}

}  // namespace Fpga_map
