// Configuration file generator: the step and its two stream files, the
// command order, the command blocks with their CRC, the control commands and
// the latch frames. The image builder and the comment writers have headers of
// their own (fpga_cfg_image.h, fpga_cfg_comments.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "chip/fpga_generic_ptr.h"
#include "netlist/_lib_fpga_elem.h"
#include "netlist/_lib_fpga_pos.h"
#include "output/fpga_cfg_state.h"

namespace Fpga_cfg {

class TFPGA_cfg {
public:
    explicit TFPGA_cfg(Fpga_generic::PTFPGA_generic nl);  // Create

    // Writes the configuration files under stem (output path + name + "_00").
    void Gen_cfg(const std::string& InName);

    Fpga_generic::PTFPGA_generic nl;
};

// ---- step, files and command order ----
// One stream: both files created, header, commands, end line, both closed.
void Write_cfg_file(const std::string& InName, bool min);
bool Write_new_cfg_file(const std::string& InName, bool min);
bool Gen_cfg_bit_file(const std::string& InName, bool min);
void Fill_cfg_file(bool min);
void Fill_cfg_file_no_multiple(bool min);
// The final status of the stream: 19, plus 12 with reconfiguration, plus 64
// with a SERDES.
int32_t final_cfg_status(bool reconfig, bool has_serdes);
// Stops the run when a master SPI mode has no configuration-mode form.
void check_m_spi_mode(int32_t mode);

// ---- command blocks and CRC ----
// Command codes.
inline constexpr uint8_t CMD_PLL = 0xC1, CMD_CFGMODE = 0xC2, CMD_CFGRST = 0xC3, CMD_FLASH = 0xC5,
                         CMD_DLXP = 0xC6, CMD_DLYP = 0xC7, CMD_LXLYS = 0xC8, CMD_ACLCU = 0xC9,
                         CMD_DLCU = 0xCA, CMD_RXRYS = 0xCE, CMD_FRAM = 0xD2, CMD_SERDES = 0xD7,
                         CMD_PATH = 0xD9, CMD_CHG_STATUS = 0xDB, CMD_SPLL = 0xDD, CMD_SLAVE_MODE = 0xDE;
// The name a block's command line prints for a code ("" for an unknown one).
std::string_view cmd_name(uint8_t code);

uint16_t swap(uint16_t inp);
// CRC-16/X-25 of a byte range.
uint16_t crc16(const uint8_t* data, size_t n);
// Counted vector: appends the CRC of elements 1..n, low byte first.
uint16_t Gen_CRC(Lib_fpga::Tbyte_arr& data_in);
// Plain vector of len + 2 bytes: the CRC of bytes 0..len-1 into the last two.
void Gen_CRC_varlength(Lib_fpga::Tbyte_arr& data_in, int32_t len);

// Builders: each returns a counted block (code, length, header CRC, payload,
// block CRC), except Gen_cfg_CMD_FRAM, which returns the plain long form.
Lib_fpga::Tbyte_arr Gen_cfg_CMD_generic(const Lib_fpga::Tbyte_arr& CFG_data_in, int32_t CMD);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_SERDES(const Lib_fpga::Tbyte_arr& CFG_data_in);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_DLCU(const Lib_fpga::Tbyte_arr& CFG_data_in);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_SPLL(int32_t PLL_sel);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_PATH(int32_t path_param);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_LXLYS(int32_t x_sel, int32_t y_sel);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_RXRYS(int32_t x_ram_sel, int32_t y_ram_sel);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_DLXP(std::string_view x_select_hex_str);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_DLYP(std::string_view Y_select_hex_str);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_CHG_STATUS(int32_t data_size, int32_t cfg_stat_chg, int32_t new_cfg_mode,
                                           int32_t gpio_bank_en_S, int32_t gpio_bank_en_E,
                                           int32_t gpio_bank_en_N, int32_t gpio_bank_en_W, int32_t PLL0,
                                           int32_t PLL1, int32_t PLL2, int32_t PLL3);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_PLL(const Lib_fpga::Tbyte_arr& PLL_cfg_data, uint64_t clkin, uint64_t clkmux);
Lib_fpga::Tbyte_arr Gen_cfg_CMD_FRAM(const Lib_fpga::Tbyte_arr& data, uint16_t len);

// Output to the two files of the open stream.
void write_cfg_bit_file(const Lib_fpga::Tbyte_arr& command_data);
void write_cfg_bit_file_varlength(const Lib_fpga::Tbyte_arr& command_data, int32_t len);
void writeln_CRC_text(const Lib_fpga::Tbyte_arr& command_data, int32_t idx);
void Write_NOPs(int32_t NOP_cnt);
// 4 NOPs, the execute byte, 4 NOPs.
void Write_execute();
// One text line of the stream file (line end added).
void writeln_cfg(std::string_view text = {});
// Text without a line end.
void write_cfg(std::string_view text);
// The command line (with extra text), the length line and the header CRC
// lines of a counted short-form block.
void write_block_head(const Lib_fpga::Tbyte_arr& block, std::string_view extra = {});
// The block CRC lines of a counted short-form block.
void write_block_tail(const Lib_fpga::Tbyte_arr& block);
// The empty line, the title and the dash line that open a command's text.
void write_heading(std::string_view title);
inline constexpr std::string_view dash_line = "// ---------------------------------";

// ---- mode, clear, path and status commands ----
void Write_CMD_PATH(int32_t path_param);
void Write_clear(bool _cl_cfg_i, bool _cl_cfg_xy_i);
void Write_CMD_FLASH(uint8_t tx_len, uint8_t cmd, const Lib_fpga::Tbyte_arr& val);
void Write_CMD_CFGMODE(int32_t mode);
void Write_CMD_SLAVE_MODE(int32_t mode);
void Write_CMD_CHG_STATUS(int32_t cfg_stat_chg, int32_t new_cfg_mode, int32_t data_size);
std::string cfg_gpio(uint8_t CFG_byte, std::string_view s1, std::string_view s2);

// ---- latch frames ----
void Write_all_Latches_multiple(int32_t iteration, bool _DLXYP, bool minimize);
void Write_Latches_multiple(int32_t x, int32_t y, int32_t iteration, bool _DLXYP, bool minimize);
bool Check_all_zero_cfg(const TCFG_latches& latches);
// Mod_pos, the edge position beside a rim position: fpga_cfg_comments.h.

}  // namespace Fpga_cfg
