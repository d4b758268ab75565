// Fixed connection data of the SERDES and configuration-control blocks: the
// site of the interface KPE that serves each pin.
//
// SERDES_cons_arr: entry 0 is the header (io = 308, the number of rows);
// rows 1..308 are one per pin of the generic cell KV_SERDES, 183 block inputs
// (input 0, SERDES_pin 1..183) and 125 block outputs (input 1, SERDES_pin
// 1..125); the configuration pseudo-input serdes_cfg has no row. KPE_pos is
// relative to the block origin (the placer adds (1, 121)), x 6..25, y 0..7,
// and no (x, y, io) is used twice. Given by the device: rows 1
// (TX_DETECT_RX_I at (6, 6) half 1), 92 (TX_DATA_I[63] at (8, 3) half 1),
// 203 (REGFILE_MASK_I[0] at (23, 5) half 2), 220 (RX_DATA_O[63] at (16, 3)
// half 1) and 290 (REGFILE_RDY_O at (24, 3) half 2). Every other row, its
// order and site, is the project's own: sites are dealt column by column,
// half 1 before half 2, around the given ones. The RAM interface window lies
// to the right of x 26, so no RAM interface site meets a SERDES one.
//
// CFG_CTRL_pos_arr: entries 1..13 as the device gives them; 1..12 serve
// inputs 1..12 of the configuration-control cell, 13 the user-reset output.
// The sites are absolute.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "chip/fpga_generic.h"

namespace Fpga_generic {

inline constexpr int32_t SERDES_cons_count = 308;
inline constexpr int32_t SERDES_input_pins = 183;
inline constexpr int32_t SERDES_output_pins = 125;
// Where the SERDES table's positions start on the chip.
inline constexpr Lib_fpga::Tpos SERDES_origin{1, 121};

extern const std::array<TRAM_con_rec, SERDES_cons_count + 1> SERDES_cons_arr;

// A fixed connection site of the configuration-control or user-reset block.
struct Tcfg_pos_rec {
    int32_t x = 0;
    int32_t y = 0;
    int32_t _12 = 0;  // half 1 or 2
    Tinout io = Tinout::output;  // seen from the fabric
    std::string bank_name;
    std::string sig_name;
};
inline constexpr int32_t CFG_CTRL_pos_count = 13;
// Entries 1..13; entry 0 is empty.
extern const std::array<Tcfg_pos_rec, CFG_CTRL_pos_count + 1> CFG_CTRL_pos_arr;

}  // namespace Fpga_generic
