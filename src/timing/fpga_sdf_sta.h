// Shared pieces of the timing analysis files: the path sort, delay values at
// the run's column, and reads of netlines and element records that tolerate
// short lists.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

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

// Net names of the source netlist's component outputs (.refwire) by
// (element, output), read when a report first names a register through its
// cross-reference record.
struct Names_state {
    std::map<std::pair<int32_t, int32_t>, std::string> refwire_out;
    bool refwire_read = false;
};
inline Names_state names_state;
inline void reset_names() { names_state = Names_state{}; }

// The name the design gives output o of line l, for the reports: the port a
// port line or an input buffer stands for, the port the output drives
// (directly or through its output buffer), else, with cross-reference
// records, the net of the source component's output (.refwire). "" when the
// netlist keeps no name for it.
std::string rtl_name(const Fpga_generic::TFPGA_generic& m, int32_t l, int32_t o);
// The port a clock net comes from, followed back from its driver reference
// through buffers and one-input cells; "" for a clock made inside the design.
std::string clock_name(const Fpga_generic::TFPGA_generic& m, int32_t ref);
// " (from a to b)" with the names that are known, "" when neither is.
std::string names_text(const std::string& from, const std::string& to);

// An IO buffer type word: bit 31 clear, bit 30 set.
inline bool is_io_word(int32_t t) { return (static_cast<uint32_t>(t) & 0xC0000000u) == 0x40000000u; }
inline int32_t seq_kind(int32_t t) { return (t >> 6) & 0x3F; }

}  // namespace Sta
}  // namespace Fpga_sdf
