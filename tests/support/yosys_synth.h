// Runs Yosys on RTL kept under tests/ to make the netlists the import reads.
#pragma once
#include <string>

namespace TestSupport {

// Reads the RTL file and runs the Yosys commands (which write their own
// outputs); the log goes to log_file. False when Yosys fails.
bool run_yosys(const std::string& rtl, const std::string& commands, const std::string& log_file);

// The netlist flow of the import's users: flattened Xilinx-style synthesis
// without DSP, SRL and LUT-RAM cells, written without attributes to noattr
// and with them to attr (either may be empty).
bool synth_xilinx(const std::string& rtl, const std::string& noattr, const std::string& attr,
                  const std::string& log_file, bool dsp = false);

// Generic synthesis onto the converter's generic cells (AND, OR, XOR, DS,
// DRSE, KV_INV; tests/fixtures/verilog/generic_map.v), written without
// attributes to out, for the default library mode.
bool synth_generic(const std::string& rtl, const std::string& out, const std::string& log_file);

}  // namespace TestSupport
