// A reader of the netlists of the generic flow (yosys_flow.h) straight into a
// NetBuilder, independent of the Verilog import: it lets the evaluator be
// checked on synthesized designs, and tells an evaluator fault from an import
// fault. It reads only what that flow writes: port declarations, wires, and
// instances of AND, OR, XOR, KV_INV, DS, DRSE, DLTRSE, IBF and OBF with named
// connections to single-bit nets or the constants 1'b0 and 1'b1.
#pragma once
#include <string>

#include "support/net_builder.h"

namespace TestSupport {

// False with a message in error when the file holds something else.
bool read_generic_netlist(const std::string& path, NetBuilder& out, std::string& error);

}  // namespace TestSupport
