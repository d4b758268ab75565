// The delay file of a run: its name, the check at start and the check of
// the values it holds.
#pragma once
#include <cstdint>
#include <string>

#include "netlist/_lib_fpga_delay.h"

namespace Fpga_sdf {

// The largest delay value (ps, either sign) the program takes from a delay
// file: the timing sums many of them in 32 bits.
inline constexpr int32_t delay_value_max = 100000000;

// The first table the program reads that holds a value beyond
// delay_value_max, with that value ("" when none).
std::string delay_values_fault(const Lib_fpga::Tdel_all_rec& d);

// The delay file of the mode options, beside the program.
std::string delay_file_name();

// Before anything is read or written: the mode options are in range and the
// delay file exists, is readable and starts a zlib stream; else the run
// stops (exit code 5) naming the file and the folder it was looked for in.
void check_delay_file();

}  // namespace Fpga_sdf
