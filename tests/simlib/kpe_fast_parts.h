// The fast-simulation form of one logic element, composed here from its
// configuration words and its connections by the rules the fast netlist
// writer follows (part instances C_<kind> joined by internal nets), so that
// the part models of the simulation library can be run against the full
// cell model and the evaluator without the writer.
//
// Parts: 1 combinational half 1, 2 storage half 1, 3 output stage, 4
// combinational half 2, 5 storage half 2 (a bridge as C_Bridge), 6 carry
// and propagate lines when a loaded carry or propagate output is left to
// them. Inputs are written as the writer writes them for a logic cell: the
// connection's net with "~" where it is inverted, 1'b0 / 1'b1 for
// constants and 1'b0 for an open input; free LUT inputs of a half carry the
// kind's tie. A half-2 register without LUT of its own (no combinational
// kind in half 2, type-word bit 29 clear) reads the input its word names; a
// half-1 register without LUT reads input 5 beside a used half 2, else input
// 1; the CP_O input of a storage part whose propagate source no earlier part
// drives reads the propagate line that output passes on.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace SimlibTest {

struct FastElement {
    std::string prefix;  // net and instance names begin with it
    int32_t type = 0;    // the type word
    uint64_t cfg_seq = 0, cfg_comb = 0;
    int32_t inv_LUT_out = 0;
    int32_t FF_init = 0;
    uint64_t comb_LUT_value = 0;  // the tables of a LUT-to-tree kind
    int32_t inputs = 0;   // inputs of the line
    int32_t outputs = 0;  // output groups of the line (1..outputs)
    std::set<int32_t> loaded;  // outputs with a load
    // the text of input C (1..inputs) as the writer writes it for a logic
    // cell: net, "~" net, "1'b0", "1'b1"
    std::function<std::string(int32_t)> input;
};

// The part instances and their wire declarations; output V of the element
// is the net prefix + "_na" + V (undriven where no part drives it).
std::string fast_parts(const FastElement& e);

// The net of output V of the element.
std::string fast_output_net(const std::string& prefix, int32_t V);

}  // namespace SimlibTest
