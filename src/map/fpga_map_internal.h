// Helpers the mapping steps share; not used outside src/map.
#pragma once
#include <cstdint>

#include "common/fpga_utils.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"

namespace Fpga_map::detail {

using Caeconst::Tnetline;
using Caeconst::Tnetmain;

inline constexpr int32_t const0 = Newnet::const0;
inline constexpr int32_t const1 = Newnet::const1;
// place_attrib bit of an element the design asked to keep as it is
inline constexpr int32_t kept_bit = 0x80000;
// Placement stacks every chain along a column, so chains take the vertical
// carry and propagate lines whatever option add_vert says (map() warns).
inline constexpr bool horizontal_chains = false;

// A reference that names a driver output (not open, not a constant).
inline bool is_real(int32_t r) { return !Newnet::is_open_or_const(r); }
inline bool is_const(int32_t r) { return r == const0 || r == const1; }
inline bool inverted(int32_t r) { return (static_cast<uint32_t>(r) & Fpga_utils::inv_bit) != 0; }
inline int32_t toggled(int32_t r) { return Newnet::inverted_ref(r); }
// Output 1 of its driver: pin 0 and pin 1 both name it.
inline bool names_output1(int32_t r) { return (r & 0x1FF) <= 1; }

inline int32_t& type_word(Tnetline& nl) { return nl[static_cast<size_t>(nl[0]) + 2]; }
inline int32_t type_word(const Tnetline& nl) { return nl[static_cast<size_t>(nl[0]) + 2]; }

// Input k of a netline; 0 (open) beyond its input count.
inline int32_t input(const Tnetline& nl, int32_t k) {
    return k >= 1 && k <= nl[0] ? nl[static_cast<size_t>(k)] : 0;
}

// Number of fan-out entries of output group o (every sink, probes included).
inline int32_t sinks_of(const Tnetline& nl, int32_t o) {
    int32_t count = 0;
    Newnet::Search_end_output(nl, o, count);
    return count;
}

// The reference tying a free LUT input of a kind: constant 1 for AND and ORAND.
inline int32_t tie_of(int32_t comb_kind) {
    return comb_kind == Lib_fpga::kc_AND || comb_kind == Lib_fpga::kc_ORAND ? const1 : const0;
}

}  // namespace Fpga_map::detail
