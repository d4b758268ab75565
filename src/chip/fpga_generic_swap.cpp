// Input exchanges within one KPE element and the exchange of the two halves
// of a type word, keeping netlist and element record in step.
#include <utility>

#include "chip/fpga_generic.h"
#include "netlist/netline_edit.h"

namespace Fpga_generic {

// The netlist exchange comes first; the element's weight and drive distance entries follow, so
// that each value stays with the connection it describes.
void TFPGA_generic::Exchange_Pins_KPE(int32_t netindex, int32_t pin_a, int32_t pin_b) {
    Reduce::Exchange_Pins(*Net, netindex, pin_a, pin_b);
    Lib_fpga::TKPE_Elem& r = rec(netindex);
    auto swap_entries = [&](Tarr_lint* list) {
        if (list == nullptr) return;
        const auto a = static_cast<size_t>(pin_a), b = static_cast<size_t>(pin_b);
        // A negative pin becomes a huge size_t and fails this test, so a list too short for either
        // pin stays as it is.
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
    // Both inputs are tested before anything changes, so a refusal leaves netlist, record and
    // I_inp as they were.
    if (input_reserved(netindex, i) || input_reserved(netindex, j)) return false;
    Exchange_Pins_KPE(netindex, i, j);
    if (i >= 0 && j >= 0 && i < Lib_fpga::KPE_i_size && j < Lib_fpga::KPE_i_size)
        std::swap(I_inp[static_cast<size_t>(i)], I_inp[static_cast<size_t>(j)]);
    return true;
}

void TFPGA_generic::Swap_KPE_inputs(int32_t netindex) {
    for (int32_t k = 1; k <= 4; ++k) Exchange_Pins_KPE(netindex, k, k + 4);
    uint64_t& v = rec(netindex).comb_LUT_value;
    const uint64_t b0 = v & 0xFFu, b1 = (v >> 8) & 0xFFu;
    const uint64_t n4 = (v >> 16) & 0xFu, n5 = (v >> 20) & 0xFu;
    // The two table bytes change places, and so do the two nibbles above them: low bits 0x54BBAA
    // become 0x45AABB.
    v = (v & ~uint64_t{0xFFFFFF}) | b1 | (b0 << 8) | (n5 << 16) | (n4 << 20);
}

void TFPGA_generic::Swap_KPE_type(int32_t& KPEtype) {
    const auto t = static_cast<uint32_t>(KPEtype);
    // Bits 0-11 and 16-27 change places while bits 12-15, 30 and 31 stay: 0x00050003 becomes
    // 0x00030005.
    const uint32_t swapped = (t & 0xC000F000u) | ((t >> 16) & 0xFFFu) | ((t & 0xFFFu) << 16);
    KPEtype = static_cast<int32_t>(swapped);
}

}  // namespace Fpga_generic
