// The connection table of the block RAM and FIFO pins: one row per pin name
// of the generic cells FPGA_RAM and FPGA_FIFO (a name both cells have shares a
// row), 427 input rows and 354 output rows; row 0's io holds the row count.
//
// Per row: KPE_pos, the offset of the pin's interface KPE from the block's
// anchor; input 0 for a block input, 1 for a block output; io the interface
// KPE half (1 or 2, 0 = no interface KPE); bus a number per pin group;
// RAM_pin and FIFO_pin the pin number in each cell (inputs and outputs
// counted apart, 0 where the cell lacks the pin); gen_s the cell's pin name;
// s the block's signal name. The configuration input ram_cfg has no row.
//
// Given rows: row 1 C_ADDRA[0] at (-3, 2), half 1, bus 8, RAM pin 160;
// row 100 GLWEA[3] at (-3, 8), half 2, RAM pin 17; row 400 DOA[35] at
// (-1, 15), half 2, output, bus 20, RAM and FIFO pin 5; rows 778..781
// CLOCK1..CLOCK4 at (-1, -1) without interface half, RAM pins 329..332, FIFO
// pins 182..185.
// The project's own rows: the cascade pins (FORW_*) at (-9, -1) and the clock
// outputs CLOCKA/CLOCKB at (-1, -1), all without interface half; every other
// pin has an interface half at x offsets -6..5 and y offsets 0..15, no two
// rows of one direction on one (x, y, half). The bus numbers other than 8 and
// 20 and the signal names s are the project's too. The table is written by
// tools/gen_ramcons.py.
#pragma once
#include "chip/fpga_generic.h"

namespace Fpga_generic {

inline constexpr int32_t RAM_cons_rows = RAM_cons_count - 1;  // 781
extern const TRAM_cons_arr RAM_cons_arr;

}  // namespace Fpga_generic
