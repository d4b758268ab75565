// The DDR-select connection sites of the IO banks.
#pragma once
#include <array>

#include "chip/fpga_generic.h"

namespace Fpga_generic {

// One site per IO bank (signal "DDR_I"): entry 0's x holds the count 9; the
// connection KPE stands in half _12 of (x, y).
using Tddr_pos_arr = std::array<Tddr_pos_rec, 10>;
Tddr_pos_arr initial_ddr_pos_arr();

}  // namespace Fpga_generic
