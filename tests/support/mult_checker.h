// The multiplier arrays of a mapped netlist, checked from their records
// alone, with an element table of its own (nothing shared with the mapper).
//
// Per record: a_KPE_size = (a_size + 1) div 2 + 6 positions, b = (b_size +
// 1) div 2 + 2 rows (one more with b_extended); mult_KPEs has a + b columns
// of b + 2 rows ([0][0] = a + b - 1, [j][0] = j); the element of row r,
// position c (row 1 from position 5) is a live line in column c + r - 1,
// with 19 inputs and 8 outputs, special component 0, mult_pos (r, c), the
// type word (bit 29 may be added to a one-half kind by the 8-input marking)
// and route members of the table below, and these inputs:
// - 9-11 constant 0; 12-19 constant 0 except the chains: CINX 12 and PINX
//   15 from outputs 3 and 6 of the element above in the same column (rows
//   from 3, positions < a; 12 at positions 2, 3 and from 5, 15 from 5), CINY1
//   13 and PINY1 16 from outputs 4 and 7 of the left neighbour (positions
//   from 2), CINY2 14 from output 5 (from 3), PINY2 17 from output 8 (from 5);
// - 1-8 the element's tie (constant 1 under AND and the multiplier kinds,
//   else constant 0), with the forced zeros of the table; the operand pair on
//   1 and 5 of row 1 (positions 6 to a) and of position 1 (rows 2 to b); in
//   rows from 2, positions 5 to a - 1: 5 and 1 read outputs 1 and 2 of the
//   row-1 element of position c + 1, 8 output 2 of position c, inverted in
//   odd rows from 3;
// - outputs 3 to 8 feed exactly the chain inputs above.
// An edge element that took an absorbed driver (its word differs from the
// table's) is checked for its place and route members only.
// Product bit k leaves the element of column k div 2 + 6, row min(k div 2 +
// 2, b) (bits 0 to a_size + b_size - 1 must have one).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "netlist/caeconst.h"
#include "support/netlist_eval.h"

namespace TestSupport {

std::vector<std::string> check_multipliers(const Caeconst::Tnetmain& net, const Lib_fpga::TKPE_array& records,
                                           const Fpga_generic::Tmult_arr& mults);

// The fixed internal wiring of every array, from the records as the routing
// step found them (mults: copied before routing, so the rows of an extended
// array are still counted whole), the final element records and the fabric
// tables. Per first-row member e of columns 6..a (column 5: only the
// north-east pair) and its first connection into each target (output 1 east,
// output 2 east, output 2 north-east): the switch-box multiplexers, output
// multiplexer and input multiplexers of the pattern that the group position
// of e gives are held by e's output, in its route lists under the connection,
// the first multiplexer names e's output as its driver; every diagonal
// connection enters its sink over the same input of the diagonal neighbour
// below it (selector 12). Every such connection is routed, fixed and counts
// no multiplexer. One line per fault.
std::vector<std::string> check_mult_routing(const Fpga_generic::TFPGA_generic& m, const Fpga_generic::Tmult_arr& mults);

// The evaluator's view of the recorded arrays.
std::vector<MultArrayFacts> mult_array_facts(const Fpga_generic::Tmult_arr& mults);

// The expected type word and route members of row r, position c (a
// positions, b rows); the forced constant-0 inputs in zeros.
uint32_t mult_element_word(int32_t r, int32_t c, int32_t a, int32_t b, uint64_t& route, std::vector<int32_t>& zeros);

}  // namespace TestSupport
