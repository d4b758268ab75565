// Verilog netlist import: converts a structural Verilog netlist into the
// internal netlist files and the reference files under the output name.
#pragma once
#include <cstdint>
#include <string>

namespace Fpga_convert {

// error := 0 on success, 1 when a problem was found (after its own message).
void x_convert(const std::string& input, const std::string& output, const std::string& libname,
               bool debug, bool verbose, int32_t& error);

}  // namespace Fpga_convert
