// Shared pieces of the timing analysis files: the path sort, delay values at
// the run's column, and reads of netlines and element records that tolerate
// short lists.
#pragma once
#include <cstdint>

#include "chip/fpga_generic.h"
#include "netlist/_lib_fpga.h"

namespace Fpga_sdf {

using TComparator = bool (*)(const Lib_fpga::T_STA_rec&, const Lib_fpga::T_STA_rec&);

// Slower edge of a is below that of b (rise, fall at the run's column).
bool sort_inp_arr_cmp_max(const Lib_fpga::T_STA_rec& a, const Lib_fpga::T_STA_rec& b);
// Faster edge of a is below that of b.
bool sort_inp_arr_cmp_min(const Lib_fpga::T_STA_rec& a, const Lib_fpga::T_STA_rec& b);
// Sorts lo..hi descending by the comparator's key; equal keys end up where
// this partition scheme puts them, which the reports depend on.
void QuickSort(Lib_fpga::T_STA_inp_arr& arr, int32_t last, int32_t lo, int32_t hi, TComparator cmp);

namespace Sta {

inline int32_t mode() { return Fpga_generic::state.delay_mode; }
inline int32_t rise(const Lib_fpga::T_delay& d) { return d.rise[static_cast<size_t>(mode())]; }
inline int32_t fall(const Lib_fpga::T_delay& d) { return d.fall[static_cast<size_t>(mode())]; }
inline int32_t max_of(const Lib_fpga::T_delay& d) { return rise(d) > fall(d) ? rise(d) : fall(d); }
inline int32_t min_of(const Lib_fpga::T_delay& d) { return rise(d) < fall(d) ? rise(d) : fall(d); }

inline Lib_fpga::TKPE_Elem& elem(Fpga_generic::TFPGA_generic& m, int32_t l) {
    return m.KPE_array.at(static_cast<size_t>(l));
}
inline const Lib_fpga::TKPE_Elem& elem(const Fpga_generic::TFPGA_generic& m, int32_t l) {
    return m.KPE_array.at(static_cast<size_t>(l));
}

// Input i of line l's netline, 0 (open) when l has no such input.
int32_t input_ref(const Fpga_generic::TFPGA_generic& m, int32_t l, int32_t i);
// Type word of line l (word n + 2), 0 for a free line.
int32_t type_word(const Fpga_generic::TFPGA_generic& m, int32_t l);
// Stored connection delay into input i of line l, zero when none is stored.
Lib_fpga::T_delay con_del(const Fpga_generic::TFPGA_generic& m, int32_t l, int32_t i);

// An IO buffer type word: bit 31 clear, bit 30 set.
inline bool is_io_word(int32_t t) { return (static_cast<uint32_t>(t) & 0xC0000000u) == 0x40000000u; }
inline int32_t seq_kind(int32_t t) { return (t >> 6) & 0x3F; }

}  // namespace Sta
}  // namespace Fpga_sdf
