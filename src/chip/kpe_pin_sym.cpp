// Which input exchanges keep a KPE element's function: the symmetry of each
// half's kind as the exchanges before routing may use it, narrowed where a
// carry unit reads an input pair by its place.
#include "chip/kpe_pin_sym.h"

#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_type.h"

namespace Kpe_pin_sym {

int32_t pin_sym(int32_t type_word, int32_t half) {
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

// A kind of half 1 that reads only inputs 5-8 unless the element uses both
// groups (the gates and the four-input LUT tree; a carry unit reads the
// tables of inputs 1-4, a multiplexer its data there).
bool upper_group_only(int32_t c) {
    using namespace Lib_fpga;
    return (c >= kc_OR && c <= kc_ICOMP) || c == kc_ANDXOR || c == kc_0 || c == kc_1 || c == kc_L2T4;
}

// The half whose logic reads input i (1..8): 5-8 half 1; 1-4 half 2, or half
// 1 where it reads them; 0 when no logic reads it.
int32_t reading_half(const Lib_fpga::KpeKinds& k, int32_t i) {
    if (i >= 5) return k.c1 > 0 ? 1 : 0;
    if (k.c2 > 0) return 2;
    return k.c1 > 0 && (k.in8 || !upper_group_only(k.c1)) ? 1 : 0;
}
}  // namespace

bool inputs_interchangeable(Fpga_generic::TFPGA_generic& m, int32_t e, int32_t i, int32_t j) {
    if (i == j) return true;
    if (i < 1 || j < 1 || i > 8 || j > 8 || m.input_reserved(e, i) || m.input_reserved(e, j)) return false;
    const int32_t t = m.KPE_type_val(e);
    if (!Lib_fpga::is_kpe_word(t)) return false;
    const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(t);
    const int32_t h = reading_half(k, i);
    // two inputs no logic reads, where no register takes a direct input either
    if (h == 0 && reading_half(k, j) == 0) return k.s1 == 0 && k.s2 == 0;
    if (h == 0 || h != reading_half(k, j)) return false;
    const int32_t sym = pin_sym(t, h);
    // the first-level tables of these kinds are symmetric
    if (Fpga_generic::TFPGA_generic::couple(i) == Fpga_generic::TFPGA_generic::couple(j)) return (sym & (1 | 2 | 8)) != 0;
    if ((sym & 1) == 0) return false;
    return (sym & 4) == 0 || (i <= 4) == (j <= 4);
}

bool pairs_interchangeable(Fpga_generic::TFPGA_generic& m, int32_t e, int32_t p, int32_t q) {
    if (p == q) return true;
    if (p < 1 || q < 1 || p > 4 || q > 4) return false;
    for (int32_t a : {2 * p - 1, 2 * p, 2 * q - 1, 2 * q})
        if (m.input_reserved(e, a)) return false;
    const int32_t t = m.KPE_type_val(e);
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

}  // namespace Kpe_pin_sym
