// Netlist reduction: the passes that make the design small before it is
// packed, and the driver that runs them until nothing changes. The unit's
// state and the netline primitives the passes share are in
// netlist/netline_edit.h (same namespace).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "netlist/_libconst.h"
#include "netlist/caeconst.h"
#include "netlist/netline_edit.h"
#include "reduce/reduce_unused.h"

namespace Reduce {

// Runs the reduction on the loaded netlist: a fixed prefix of passes once,
// then iterations until one changes nothing. Prints headings and counts only
// with the debug or verbose option; leaves Newnet's quiet flag set otherwise.
void remove_obsolete(Tnetmain& net);

// ---- Power cells, second outputs and the primitive table ----

// POWER cells: their sinks get constant 0 (GND) or 1 (VDD); an inverted
// connection gets the other constant.
void Delete_Power(Tnetmain& net, int32_t& count, int32_t& spare);
// Complementary second outputs become inverted connections of the first.
void Delete_2_Output(Tnetmain& net, int32_t& count);
// Generic cells with a primitive-table row become lines of that row; count
// rises once per inverted pin.
void Replace_Inverted_and_NameTab(Tnetmain& net, int32_t& count);
// pos := position 1..24 of the pin named exactly pin in row index of the
// generic library (column 0); 0 when there is none.
void SearchTables(int32_t index, const std::string& pin, int32_t& pos);
// Toggles the inversion of every input slot in place; fan-out lists untouched.
void Invert_Inputs(Tnetline& nl);
// OR <-> AND by De Morgan, XOR by moving an inversion to input 1; false (and
// nothing changed) for any other line.
bool Invert_deMorgan(Tnetmain& net, Tnetline& nl);

// ---- Gate combining ----

// Number of component sinks of output 1, with bit 31 set when a port is among
// the sinks; pos := index of the last component entry.
int32_t Fan_Out(Tnetmain& net, int32_t line, int32_t& pos, int32_t index, int32_t kind);
// Absorbs gates into sinks of the same function, up to limit inputs; a sink
// for which narrow(line) holds is not widened past 8 inputs.
void Replace_Gates(Tnetmain& net, int32_t limit, int32_t& deleted, int32_t& combined, bool with_xor,
                   const std::function<bool(int32_t)>& narrow = {});

// ---- Duplicate functions ----

// One pass: merges at most one equal or complementary partner into each
// component; count and cross grow by one per merge.
void Delete_double_function(Tnetmain& net, int32_t& count, T2lintarr& cross);

// ---- Special cells ----

// Mode bits: 1 JK flip-flops, 2 enable flip-flops, 4 fast-carry multiplexer
// groups, 8 full adders (not counted).
void Replace_Specialities(Tnetmain& net, int32_t mode, int32_t& replace_cnt);

// ---- Repeated and constant inputs ----

void Merge_Inputs_Gates(Tnetmain& net, int32_t& del_cnt_inp, int32_t& del_cnt_gates);
void Merge_Inputs_0_1(Tnetmain& net, int32_t& del_cnt_inp, int32_t& del_cnt_gates);

// ---- Multiplexers built by the mapper ----

// Simplify one KPE-level MX2 (inputs as Change_in_DS2 leaves them) or MX4
// (as Change_in_DS4 leaves them): the line is left, rewritten in place into a
// cheaper KPE kind (low six bits of its type word), or removed with its sinks
// reading the selected input's driver. The netline may be replaced in the
// store; callers read it again from the store.
void Optimize_DS(Tnetmain& net, Tnetline& Pnetline);
void Optimize_DS4(Tnetmain& net, Tnetline& Pnetline);

// ---- Adder extraction ----

void Extract_Carry_Adder(Tnetmain& net, int32_t& adders, int32_t& carries);
void Extract_Adder_ANDCY(Tnetmain& net, int32_t& adders, int32_t& chains);

// ---- Element records and shared services ----

// Element-record fields the passes read and write; without a chip model (or
// beyond its records) nothing is written and 0 is read.
void set_special_comp(int32_t line, int32_t kind);
int32_t element_place_attrib(int32_t line);
int32_t element_FF_init(int32_t line);
// True when the line is marked as a carry part.
bool carry_marked(int32_t line);

// Binary search over an ascending count-prefixed list (elements 1..count):
// the position where key stands or would stand.
int32_t search_int(const std::vector<int32_t>& arr, int32_t key);

}  // namespace Reduce
