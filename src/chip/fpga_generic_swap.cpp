// Input exchanges within one KPE element and the exchange of the two halves
// of a type word, keeping netlist and element record in step.
#include <utility>

#include "chip/fpga_generic.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/netline_edit.h"

namespace Fpga_generic {

void TFPGA_generic::Exchange_Pins_KPE(int32_t netindex, int32_t pin_a, int32_t pin_b) {
    Reduce::Exchange_Pins(*Net, netindex, pin_a, pin_b);
    Lib_fpga::TKPE_Elem& r = rec(netindex);
    auto swap_entries = [&](Tarr_lint* list) {
        if (list == nullptr) return;
        const auto a = static_cast<size_t>(pin_a), b = static_cast<size_t>(pin_b);
        if (a < list->size() && b < list->size()) std::swap((*list)[a], (*list)[b]);
    };
    swap_entries(r.p_inp_weight.get());
    swap_entries(r.p_drive_dist.get());
}

bool TFPGA_generic::input_reserved(int32_t netindex, int32_t pin) {
    if (pin != 2 && pin != 4 && pin != 6 && pin != 8) return false;
    return (rec(netindex).route >> (31 + pin / 2) & 1u) != 0;  // inputs 2, 4, 6, 8: bits 32..35
}

bool TFPGA_generic::Exchange_Pins_KPE_inputs(int32_t netindex, int32_t i, int32_t j) {
    if (input_reserved(netindex, i) || input_reserved(netindex, j)) return false;
    Exchange_Pins_KPE(netindex, i, j);
    if (i >= 0 && j >= 0 && i < Lib_fpga::KPE_i_size && j < Lib_fpga::KPE_i_size)
        std::swap(I_inp[static_cast<size_t>(i)], I_inp[static_cast<size_t>(j)]);
    return true;
}

int32_t TFPGA_generic::pin_sym(int32_t type_word, int32_t half) {
    using namespace Lib_fpga;
    if (!is_kpe_word(type_word)) return 0;
    const KpeKinds k = kpe_kinds(type_word);
    const int32_t c = half == 1 ? k.c1 : k.c2;
    if (c <= 0 || static_cast<size_t>(c) >= n_KPE_c_arr.size()) return 0;
    const int32_t sym = n_KPE_c_arr[static_cast<size_t>(c)].sym;
    constexpr int32_t orientation_only = 8 | 4;
    if (half == 2) {
        // Half 1's carry unit reads the first-level tables of half 2's pairs
        // (an adder's generate operand, a carry multiplexer's data on L00):
        // beside it half 2's pairs keep their places. Two-bit kinds fill both
        // halves with one adder and keep their own code.
        const bool carry1 = k.c1 > 0 && static_cast<size_t>(k.c1) < n_KPE_c_arr.size() &&
                            n_KPE_c_arr[static_cast<size_t>(k.c1)].chain_able;
        if ((carry1 && k.c1 != c) || c == kc_Route2) return sym == 0 ? 0 : orientation_only;
        return sym;
    }
    switch (c) {
        case kc_C_MUX:
        case kc_C_MUXOR:
        case kc_C_CAT:
            // the carry multiplexer: data on pair 1, select on pair 4; pairs 2
            // and 3 carry constants the tables do not read
            return orientation_only;
        case kc_ADDF:
        case kc_ADDFx:
        case kc_C_XOR:
            // generate = L00 or L11: with the sum over all four pairs, pairs 1
            // and 2 (3 and 4) may change places (the generate term is read only
            // where the operands are equal); without it pair 1 is the operand
            return k.in8 && k.c2 == 0 ? 2 | 4 : orientation_only;
        case kc_Route1:
        case kc_Route2:
            // the sum reads pair 3 alone
            return sym | 4;
        default:
            return sym;
    }
}

namespace {
// The half whose logic reads input i (1..8): 5-8 half 1; 1-4 half 2, or half
// 1 for an element using both groups; 0 when no logic reads it by a table.
int32_t reading_half(const Lib_fpga::KpeKinds& k, int32_t i) {
    if (i >= 5) return k.c1 > 0 ? 1 : 0;
    if (k.c2 > 0) return 2;
    return k.in8 && k.c1 > 0 ? 1 : 0;
}
}  // namespace

bool TFPGA_generic::inputs_interchangeable(int32_t e, int32_t i, int32_t j) {
    if (i == j) return true;
    if (i < 1 || j < 1 || i > 8 || j > 8 || input_reserved(e, i) || input_reserved(e, j)) return false;
    const int32_t t = KPE_type_val(e);
    if (!Lib_fpga::is_kpe_word(t)) return false;
    const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(t);
    const int32_t h = reading_half(k, i);
    if (h == 0 || h != reading_half(k, j)) return false;
    const int32_t sym = pin_sym(t, h);
    if (couple(i) == couple(j)) return (sym & (1 | 2 | 8)) != 0;  // first-level tables are symmetric
    if ((sym & 1) == 0) return false;
    return (sym & 4) == 0 || (i <= 4) == (j <= 4);
}

bool TFPGA_generic::pairs_interchangeable(int32_t e, int32_t p, int32_t q) {
    if (p == q) return true;
    if (p < 1 || q < 1 || p > 4 || q > 4) return false;
    for (int32_t a : {2 * p - 1, 2 * p, 2 * q - 1, 2 * q})
        if (input_reserved(e, a)) return false;
    const int32_t t = KPE_type_val(e);
    if (!Lib_fpga::is_kpe_word(t)) return false;
    const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(t);
    const int32_t h = reading_half(k, 2 * p);
    if (h == 0 || h != reading_half(k, 2 * q)) return false;
    const int32_t sym = pin_sym(t, h);
    if ((sym & 1) != 0) return (sym & 4) == 0 || (p <= 2) == (q <= 2);
    if ((sym & 2) == 0 || (sym & 8) != 0) return false;
    if ((sym & 16) != 0 && (p == 4 || q == 4)) return false;
    return (sym & 4) == 0 || (p <= 2) == (q <= 2);
}

void TFPGA_generic::Swap_KPE_inputs(int32_t netindex) {
    for (int32_t k = 1; k <= 4; ++k) Exchange_Pins_KPE(netindex, k, k + 4);
    uint64_t& v = rec(netindex).comb_LUT_value;
    const uint64_t b0 = v & 0xFFu, b1 = (v >> 8) & 0xFFu;
    const uint64_t n4 = (v >> 16) & 0xFu, n5 = (v >> 20) & 0xFu;
    v = (v & ~uint64_t{0xFFFFFF}) | b1 | (b0 << 8) | (n5 << 16) | (n4 << 20);
}

void TFPGA_generic::Swap_KPE_type(int32_t& KPEtype) {
    const auto t = static_cast<uint32_t>(KPEtype);
    const uint32_t swapped = (t & 0xC000F000u) | ((t >> 16) & 0xFFFu) | ((t & 0xFFFu) << 16);
    KPEtype = static_cast<int32_t>(swapped);
}

}  // namespace Fpga_generic
