// Checks of a mapped netlist that share nothing with the mapper: the element
// facts the netlist evaluator reads for KPE lines, and a legality checker of
// the forms mapping must leave.
//
// Legality rules (one text per fault; later mapping work extends them):
// - every component line's type word has a valid form; a KPE word has kinds
//   inside the kind tables and bit 28 clear;
// - gate lines (a combinational kind, no register) have 8 inputs (or 19
//   with nothing on 9-19: a buffering chain start; or only input 16 with
//   output mode O_OR / O_OR2: folded into an OR chain), none of 1-8 open;
//   the free inputs of OR, AND and XOR carry the kind's tie (constant 1 for
//   AND, constant 0 for OR and XOR): at most one constant differs, which can
//   only be the source gate's own (the reduction keeps some in carry parts);
// - register lines (a register kind, no combinational kind) have 11 inputs:
//   data on 1, nothing on 2-8, clock, enable and set/reset on 9-11 (none open);
// - no primitive of a gate, multiplexer, L2T, register, latch or multiplier
//   row is left, and no generic cell other than a marked IO buffer; global
//   buffers carry special component 3, PLL and DCM lines 2;
// - the members of multiplier arrays (given as MultArrayFacts) are checked
//   by check_multipliers, not by these rules;
// - IO cells carry the IO-buffer word with the kind their flags give and the
//   special-component code -10, and only they carry -10;
// - bit 29 stands exactly where the 8-input marking leaves it at the end of
//   mapping (after the final group swap): on elements with a combinational
//   kind in half 1 only, it is set when the kind needs the whole KPE or
//   inputs 5-8 are in use, and when set the element uses no other layout;
//   when clear the element uses no input of 1-4; on elements with a
//   combinational kind in half 2 only it is set exactly when inputs 1-4 are
//   in use; a combinational half 1 with a register half 2 has it; elements
//   without combinational kind do not;
// - no primitive of an adder row is left; chain kinds have 19 inputs and no
//   second combinational half; a constant-carry start has constant 1 on
//   input 9 and opposite constants on 10 and 11; a LUT with a merged
//   register has 19 inputs and its controls on 9-11.
// Chain rules (check_adder_chains, from the chain list and the netlist):
// member k of chain c is a live component line whose record says (c, k);
// from member 2 on it is a chain kind whose input 13 names output 4 of
// member k - 1, or (in an OR chain) takes input 16 from output 7 of member
// k - 1 with input 13 constant 0, being a C_OR element or a driver folded
// in with output mode O_OR / O_OR2; a constant-carry start has its route bits (43, 49, 52; 41,
// 48, 51 vertically); the header holds the chain count and the longest
// chain; no line is in two chains and every chain kind is in one; an
// element whose carry out feeds a chain has the route bits of its cout;
// an input 16 of a KPE in use names output 7 of the previous member of its
// chain.
// Two halves of one KPE: two register kinds are the same kind; a double-bit
// kind (ADDF2, ADDF2x, CY2, CY2x) stands in both halves; no other chain kind
// in half 2. Paired registers take half 1's data on input 5.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "netlist/_lib_fpga_elem.h"
#include "netlist/_lib_fpga_pin.h"
#include "netlist/caeconst.h"
#include "support/netlist_eval.h"

namespace TestSupport {

// The evaluator's view of the element records of lines 0..endnetindex; with
// the pin records, the IO_SEL elements named by them.
ElementRecords element_facts(const Lib_fpga::TKPE_array& records, int32_t endnetindex,
                             const Lib_fpga::Tpin_array* pins = nullptr);

// Faults of the mapped store: component lines are 1..first_signal - 1;
// special_comp is indexed by line.
std::vector<std::string> check_mapped_netlist(const Caeconst::Tnetmain& net, int32_t first_signal,
                                              const std::vector<int32_t>& special_comp);
std::vector<std::string> check_mapped_netlist(const Caeconst::Tnetmain& net, int32_t first_signal,
                                              const Lib_fpga::TKPE_array& records,
                                              const std::vector<MultArrayFacts>& mults = {});

// Chains stand along a column: their carry bits are those of the vertical lines.
std::vector<std::string> check_adder_chains(const Caeconst::Tnetmain& net, int32_t first_signal,
                                           const Lib_fpga::TKPE_array& records,
                                           const std::vector<std::vector<int32_t>>& chains);

// Rows of comb_chains (the chip model's list of OR chains): each a chain of
// C_OR elements (joined to another through a C_MUX inside) with constant 0 as
// its first carry in (or a constant-0 start in front of a chain that was not
// folded) and its result on output 2 of the last element, or emptied ([0]);
// drivers folded in elements' places (output mode O_OR / O_OR2) may stand
// among them, the last one with its result on output 7, and a start left
// with output mode O_0 in front. The links 4 -> 13 are check_adder_chains' part.
std::vector<std::string> check_comb_chains(const Caeconst::Tnetmain& net, int32_t first_signal,
                                          const std::vector<std::vector<int32_t>>& chains,
                                          const std::vector<int32_t>& comb_chains);

}  // namespace TestSupport
