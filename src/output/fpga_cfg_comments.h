// Comments of the latch bytes in the text configuration file, and the
// deposit lines of debug runs that name the latch cell of each byte.
#pragma once
#include <cstdint>
#include <string>

#include "netlist/_lib_fpga_elem.h"
#include "netlist/_lib_fpga_pos.h"

namespace Fpga_cfg {

// Kind of latch a deposit line is for.
enum class Tmode : int32_t {
    KPE = 1,
    INMUX = 2,
    SB = 3,
    GPIO = 10,
    EDGE_IO = 11,
    EDGE = 12,
    RAM = 20,
    SERDES = 30,
    PLL = 40,
    CLKIN = 50,
    CLKMUX = 60,
};

// Each writer writes the byte in hex, then comment (the line start the frame
// writer built), then its text and the line end, then the deposit line.

// Configuration byte line (0..9) of the KPE at (x, y), KPE group_idx (1..4) of
// its group; command_data: the data block (counted) the byte travels in;
// disp_cfg: show the configuration words (passes 2 and 3).
void Write_KPE_comment(int32_t x, int32_t y, int32_t line, uint8_t CFG_byte, int32_t group_idx,
                       const std::string& comment, const Lib_fpga::Tbyte_arr& command_data, bool disp_cfg);
// GPIO byte line (0..8) of the rim group at (x, y).
void Write_GPIO_comment(int32_t i_latch, int32_t x_deco, int32_t y_deco, int32_t x, int32_t y, int32_t line,
                        uint8_t CFG_byte, const std::string& comment, bool gpio_exists);
// IO edge enable byte line (0, 1) at the edge position (x, y).
void Write_IOedge_comment(int32_t i_latch, int32_t x, int32_t y, int32_t line, uint8_t CFG_byte,
                          const std::string& comment, bool gpio_exists);
// Edge byte line (0..18) of the rim group at (x, y) on side (1 right .. 4 bottom).
void Write_edge_comment(int32_t i_latch, int32_t x, int32_t y, int32_t line, int32_t side, uint8_t CFG_byte,
                        const std::string& comment);
// Deposit line of one latch byte (debug runs only, non-zero bytes only).
void Write_set_latches(int32_t i, uint8_t CFG_byte, int32_t x_deco, int32_t y_deco, const std::string& edge_name,
                       Tmode mode);
// Type legend of element netindex (> 0), trailing blanks removed.
std::string Gen_legend(int32_t netindex);
// The IO edge position beside rim position pos (offs 0 or 1) and its side;
// side is kept when pos is no rim position.
Lib_fpga::Tpos Mod_pos(Lib_fpga::Tpos pos, int32_t offs, int32_t& side);

}  // namespace Fpga_cfg
