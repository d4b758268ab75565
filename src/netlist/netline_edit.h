// Netline editing that keeps both ends of every connection consistent: each
// driver reference in an input slot has a matching fan-out entry in the
// driver's output group, and each fan-out entry names an input slot that
// refers back to that output. Also the allocation of new component lines.
//
// A netline passed by reference may be replaced in the store by an operation
// that installs a new block (DeChain_out, Add_Pinref, MergeGate, Change_outputs);
// callers that keep a netline across such a call hold it as a TPnetline.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "netlist/caeconst.h"
#include "netlist/_libconst.h"

namespace Reduce {

using Caeconst::Tnetline;
using Caeconst::Tnetmain;

// Pairs (kept line, removed line); pair 0's first integer holds the count.
using T2lintarr = std::vector<std::pair<int32_t, int32_t>>;

struct State {
    int32_t out_no = 0;      // output group where the last group-exact search stopped
    int32_t index_type = 0;  // kind of the last type decoded into it; no meaning between calls
    int32_t dummyl = 0;      // out-values nobody reads
    T2lintarr cross_repl_arr;  // components found to have the same function
    // Carry-marked lines are kept by the unused-component removal and the
    // input merging until adders have been extracted.
    bool _skip_CARRY_comp = true;
    int32_t FO_gates = 2;             // most component sinks a gate may be copied into
    bool logic_expand_gates = false;  // gate combining without its fan-out test
    int32_t max_reduce_loops = 1000;  // iterations after which the reduction gives up with a warning
    // Filled by the mapper before it calls the reduction: 1 at the line of a
    // carry part (element 0 counts them), and the ascending count-prefixed
    // list of the flip-flops of IO cells.
    std::vector<int32_t> net_CARRY_arr;
    std::vector<int32_t> FFs_GPIO_arr;
};
inline State state;
inline void reset() { state = State{}; }

// Comparator of the shared integer search: true when a sorts after b.
inline bool search_int_cmp(const int32_t& a, const int32_t& b) { return a > b; }

// ---- Type decoding and lookups ----

// kind 0 generic cell (index = row of the library), 1 fabric primitive,
// 2 mapped KPE (index = low 29 bits).
int32_t TabIndex(int32_t w, int32_t& kind);
// value := signal id, or the TabIndex result for a type word with bit 31.
void Get_Type(Tnetmain& net, int32_t L, int32_t& value, int32_t& kind);
// Row 1..42 of NameReplTab with this name, letter case ignored; 0 if none.
int32_t Search_Repl_index(const std::string& name);
// First row 1..42 whose lower-case name contains part; 0 if none.
int32_t Search_Repl_part(const std::string& part);
// True when an input of L is driven by L itself.
bool check_comb_loop(Tnetmain& net, int32_t L);
// Counts one use of signal s less; removes its name when it was the last.
void Dec_ID_cnt(Tnetmain& net, int32_t s, Caeconst::IDkomp& rec);
// Cell description of a type: kind 1 from NameReplTab, kind 0 from column 0
// of the library (continuation rows joined, buses not expanded).
void GetnameTabEntry(int32_t row, int32_t kind, Libconst::TNameTabEntry& entry, const Libconst::TLib& lib);

// ---- Input slots ----

void Insert_Pinref(Tnetmain& net, Tnetline& S, int32_t i, int32_t r);
void Insert_Pinref_net(Tnetmain& net, int32_t L, int32_t i, int32_t r);
void Delete_input_ref(Tnetmain& net, Tnetline& S, int32_t i);
void Delete_input(Tnetmain& net, Tnetline& S, int32_t i);
// The driver's fan-out entry (S, i) becomes (T, j); the slots are not touched.
void Change_Pinref(Tnetmain& net, Tnetline& S, int32_t i, Tnetline& T, int32_t j);
void Move_Pinref(Tnetmain& net, Tnetline& S, int32_t i, Tnetline& T, int32_t j);
void Move_Pinref_noself(Tnetmain& net, Tnetline& S, int32_t i, Tnetline& T, int32_t j);
// Registers (T, j) with the driver of S's slot i, right before (S, i).
void Add_Pinref(Tnetmain& net, Tnetline& S, int32_t i, Tnetline& T, int32_t j);
void Exchange_Pins(Tnetmain& net, int32_t L, int32_t i, int32_t j);
void Change_in_DS2(Tnetmain& net, Tnetline& S);
void Change_in_DS4(Tnetmain& net, Tnetline& S);
void Correct_Dummy_Inputs(Tnetmain& net);

// ---- Outputs ----

void Korr_Output_refs(Tnetmain& net, Tnetline& S);
void Korr_Output_refs_1(Tnetmain& net, Tnetline& S, int32_t f);
void Move_Output(Tnetmain& net, int32_t A, int32_t a, int32_t B, int32_t b);
void Move_Output_append(Tnetmain& net, int32_t A, int32_t a, int32_t B, int32_t b, int32_t f);
void Exchange_Outputs(Tnetmain& net, int32_t L, int32_t a, int32_t b);
void Move_2_ref(Tnetmain& net, int32_t L, int32_t& c);
void Invert_Output(Tnetmain& net, Tnetline& S, int32_t o);
void Set_output_const(Tnetmain& net, int32_t L, int32_t c);
void Delete_out(Tnetmain& net, int32_t L, int32_t v, int32_t& R);

// ---- Components ----

void DeChain_out(Tnetmain& net, int32_t i, int32_t o, int32_t C, bool inv);
inline void DeChain(Tnetmain& net, int32_t i, int32_t C, bool inv) { DeChain_out(net, i, 1, C, inv); }
void DeChain_out_KPE(Tnetmain& net, int32_t i, int32_t o, int32_t C, bool inv);
void Del_comp_in1(Tnetmain& net, int32_t C);
void Del_Comp_const(Tnetmain& net, int32_t C, int32_t c);
// g: 1 OR, 2 AN, 3 EXO.
void Merge_AND_OR_EXO(Tnetmain& net, int32_t L, int32_t g, int32_t& removed_inputs,
                      int32_t& removed_components);
void MergeGate(Tnetmain& net, int32_t A, int32_t B);
int32_t Duplicate_component(Tnetmain& net, int32_t C, int32_t a, int32_t b, int32_t flag);

// With the crossref option and a chip model: empties the cross-reference
// entries 1..7 of line a's element (their sources no longer hold).
void Del_cross(int32_t a);

// ---- New lines ----

int32_t insert_netline_component(Tnetmain& net, const std::string& name, int32_t s, int32_t m);
void l_expand_insert(Tnetmain& net, int32_t L, int32_t v, int32_t x);
// A free component line near s; 100 new lines when the component range has none.
int32_t get_blank_netline(Tnetmain& net, int32_t s);
// Opens a free lines at the first signal line, moving the signal lines up.
int32_t insert_blank_netline(Tnetmain& net, int32_t a);

}  // namespace Reduce
