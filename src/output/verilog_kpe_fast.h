// The fast-simulation form of the structural Verilog netlist: logic cells
// written as compact models, with per-element simulation data.
#pragma once
#include <cstdint>

#include "output/verilog.h"

namespace Verilog_kpe_fast {

using State = Verilog::TWriter_globals;
inline State state;
inline void reset() { state = State{}; }

// Writes the netlist into outfil (nothing while disable_output is set).
void Generate_Netlist();

// Enters the name of the bidirectional port whose pad output ref refers to.
void Get_bibuf_output_name(int32_t ref);

}  // namespace Verilog_kpe_fast
