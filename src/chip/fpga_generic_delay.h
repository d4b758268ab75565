// Arithmetic on delays and the hold and setup times of sequential elements.
#pragma once
#include <cstdint>

#include "netlist/_lib_fpga_delay.h"

namespace Fpga_generic {

// d := d + d2 value by value; with swap, d2's rise and fall are exchanged
// first. A sum outside 32 bits is a range error.
void add_delays(Lib_fpga::T_delay& d, Lib_fpga::T_delay d2, bool swap);
// d := d - d2, likewise.
void sub_delays(Lib_fpga::T_delay& d, Lib_fpga::T_delay d2, bool swap);
// Scales each value by f in 1/1024 steps, rounding down.
void mult_delays(Lib_fpga::T_delay& d, double f);

// Hold and setup times of the element with type word t, from the loaded
// delay data; zero for elements without a clocked half.
Lib_fpga::T_delay Get_hold(int32_t t);
Lib_fpga::T_delay Get_setup(int32_t t);

}  // namespace Fpga_generic
