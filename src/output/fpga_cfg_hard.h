// Hard-block sections of the configuration stream: the PLL configuration sets
// with the clock matrix, the block RAM configuration and contents, and the
// SERDES register file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "netlist/_lib_fpga_elem.h"

namespace Fpga_cfg {

// ---- PLLs ----
void PLL_setup();
void Write_CMD_SPLL(int32_t PLL_sel);
// PLL_cfg_data counted (element 0 the count); clkin, clkmux: the clock-matrix words.
void Write_CMD_PLL(int32_t pll_no, int32_t PLLsetup, const Lib_fpga::Tbyte_arr& PLL_cfg_data, uint64_t clkin,
                   uint64_t clkmux);
// Comment label of CMD_PLL payload byte i.
std::string pll_byte_label(int32_t i);

// ---- block RAMs ----
void Write_RAMs();
void Fill_RAMs();
void Write_CMD_RXRYS(int32_t x_ram_sel, int32_t y_ram_sel);
void Write_CMD_ACLCU(uint16_t ac);
// The first len bytes of data (a plain vector) in one long-form block.
void Write_CMD_FRAM(const Lib_fpga::Tbyte_arr& data, uint16_t len);
// The comment of RAM configuration byte j holding v (after the byte number).
std::string ram_byte_comment(int32_t j, uint8_t v);

// ---- SERDES ----
void Write_SERDES();
// Field decode of register regfile_addr holding CFG_word ("" without fields).
std::string cfg_SERDES_word(int32_t regfile_addr, uint16_t CFG_word);
// The comment of SERDES payload byte i (after the byte number); prev: byte i - 1.
std::string serdes_byte_comment(int32_t i, uint8_t v, uint8_t prev);

}  // namespace Fpga_cfg
