// The expanded description of a library cell.
#pragma once
#include <cstdint>

#include "netlist/_libconst.h"

namespace Fpga_utils {

// Fills entry with the cell of that row and column: continuation rows joined
// and bus pins (NAME[a:b]) split into one pin per bit; Inp grows by the extra
// bits of bus inputs.
void Gen_NameTabEntry(int32_t row, const Libconst::TLib& lib, int32_t column, Libconst::TNameTabEntry& entry);

}  // namespace Fpga_utils
