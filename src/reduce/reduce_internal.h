// Helpers the reduction passes share; not used outside src/reduce.
#pragma once
#include <cstdint>
#include <string>

#include "common/fpga_utils.h"
#include "netlist/caeconst.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Reduce::detail {

using Caeconst::Tnetline;
using Caeconst::Tnetmain;

using Fpga_utils::inv_bit;
inline constexpr int32_t const0 = Newnet::const0;
inline constexpr int32_t const1 = Newnet::const1;

// Primitive-table codes the passes test for.
enum Code : int32_t {
    c_OR = 1, c_AN = 2, c_EXO = 3, c_DS = 4, c_DS4 = 6, c_D = 7, c_DLTRS = 12,
    c_ADDF = 16, c_ANDCY = 17, c_CY = 30, c_L2T4 = 31, c_L2T5 = 32,
};

inline int32_t toggled(int32_t r) { return Newnet::inverted_ref(r); }
inline bool inverted(int32_t r) { return (static_cast<uint32_t>(r) & inv_bit) != 0; }
// The same reference whichever inversion each carries.
inline bool same_apart_from_inversion(int32_t a, int32_t b) {
    return ((static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b)) & ~inv_bit) == 0;
}
inline bool is_const(int32_t r) { return r == const0 || r == const1; }
// A reference that names a driver line (not open, not a constant).
inline bool is_driver_ref(int32_t r) { return !Newnet::is_open_or_const(r); }
inline int32_t pin_of(int32_t r) { return r & 0x1FF; }
inline int32_t prim_word(int32_t code) { return static_cast<int32_t>(inv_bit | static_cast<uint32_t>(code)); }

inline size_t type_at(const Tnetline& nl) { return static_cast<size_t>(nl[0]) + 2; }
inline int32_t& type_word(Tnetline& nl) { return nl[type_at(nl)]; }

struct Type {
    int32_t kind = 0;
    int32_t index = 0;
};
Type type_of(const Tnetline& nl);
// A primitive-table line of the given code.
inline bool is_prim(const Tnetline& nl, int32_t code) {
    Type t = type_of(nl);
    return t.kind == 1 && t.index == code;
}
// Name of the generic-library row of a kind-0 line ("" when out of range).
const std::string& generic_name(int32_t row);

using Newnet::component_end;
// True while the line's carry mark keeps it out of the pass.
bool skipped_as_carry(int32_t L);

// Output 1 of a line, as a reference pin: 0 and 1 both name it.
inline bool names_output1(int32_t r) { return pin_of(r) <= 1; }

// Number of fan-out entries of every output group, counted up to limit.
int32_t fanout_entries(const Tnetline& nl, int32_t limit = 0x7FFFFFFF);
// True when signal line M is a port (its name does not begin with chr(6));
// a signal line without a name record is an internal stop.
bool is_port_line(Tnetmain& net, int32_t M);

// Position of the first pin of a table row with this name; 0 if none.
int32_t table_pin(int32_t row, const std::string& name, bool ignore_case);

// The 2:1 multiplexer row and the positions of its A, B and S pins; 0 where
// the table lacks them. Looked up when a pass starts.
struct MuxPins {
    int32_t ds = Search_Repl_part("ds");
    int32_t A = ds ? table_pin(ds, "A", false) : 0;
    int32_t B = ds ? table_pin(ds, "B", false) : 0;
    int32_t S = ds ? table_pin(ds, "S", false) : 0;
};

[[noreturn]] void missing(const std::string& what);
// "Component <L> deleted." unless quiet.
void report_deleted(int32_t L);

// With the debug option: the readable dump of the store, named output + suffix.
void dump(Tnetmain& net, const std::string& suffix);

}  // namespace Reduce::detail
