// Fixed data of the SERDES and the frequency counter: the SERDES register
// file (fields with their parameter names, register defaults) and the
// frequency counter's site.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "netlist/_lib_fpga_pos.h"

namespace Fpga_generic {

// One field of the 93 16-bit SERDES registers.
struct Tserdes_regfile_rec {
    uint16_t addr = 0;       // register 0..92
    std::string_view mode;   // "R/W", "W/C", "R/C" or "R" (read-only)
    uint8_t hbit = 0;
    uint8_t lbit = 0;
    uint8_t len = 0;         // hbit - lbit + 1
    std::string_view name;   // the cell parameter that sets it
};

inline constexpr int32_t serdes_registers = 93;
inline constexpr int32_t serdes_fields = 259;
// The SERDES configuration bytes: byte 0 the count, then per register its
// low and high byte.
inline constexpr int32_t serdes_cfg_bytes = 2 * serdes_registers;

// Rows 1..259 (row 0 empty), by register and, within one, by lowest bit.
extern const std::array<Tserdes_regfile_rec, serdes_fields + 1> SERDES_regfile_rec_arr;
// Word 0 = 93, word r + 1 = the default of register r.
extern const std::array<uint16_t, serdes_registers + 1> SERDES_default_cfg;

// The frequency counter's fixed KPE: column 1, row 105.
inline constexpr Lib_fpga::Tpos FREQ_CNT_KPE_pos{1, 105};

}  // namespace Fpga_generic
