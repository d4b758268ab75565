// The parameter record of a block RAM or FIFO element, filled by the RAM
// mapping and read by the RAM placement, the configuration bytes, the netlist
// writers and the configuration file generator.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "netlist/_lib_fpga_elem.h"

namespace Lib_fpga {

// Pin range of one bus in the expanded cell description: bit k is pin
// i_0 - k. A bus the cell lacks has both numbers 0.
struct Tbus {
    int32_t i_0 = 0;    // pin of bit 0 (the last of the bus in list order)
    int32_t i_max = 0;  // pin of the most significant bit (the first)
    int32_t width() const { return i_0 == 0 ? 0 : i_0 - i_max + 1; }
    bool operator==(const Tbus&) const = default;
};

// The four buses of one port.
struct Tbram_params {
    Tbus addr_b;
    Tbus data_in_b;
    Tbus data_out_b;
    Tbus we_b;
};

// Summary of one port.
struct Tram_params {
    bool used = false;           // clocked and enabled (RAM only)
    int32_t addr_width = 0;      // connected address pins of a used port
    int32_t data_in_width = 0;   // connected data inputs after trimming
    int32_t data_out_width = 0;  // data outputs that drive a component
    int32_t we_width = 0;        // connected bit write enables after trimming
};

// Codes of the ports; mapping writes a0 (port A) and b0 (port B).
struct Tram_cfgs {
    int32_t a0 = 0;
    int32_t a1 = 0;
    int32_t b0 = 0;
    int32_t b1 = 0;
    bool operator==(const Tram_cfgs&) const = default;
};

// frwrd_en_cfg / frwrd_we_cfg codes of an input tied to a constant.
inline constexpr int32_t ram_tied_1 = 19;
inline constexpr int32_t ram_tied_0 = 3;

// sram_mode bits.
inline constexpr int32_t sram_half = 1;  // 20K half block
inline constexpr int32_t sram_sdp = 2;   // simple dual-port mode

struct Tram_params_AB {
    Tram_params A;
    Tram_params B;
    Tbram_params busA;
    Tbram_params busB;
    std::string loc_die;  // at most 2 characters; nothing reads it
    Tpos loc_ram;         // fixed site, column 1-4 and row 1-8; (0, 0) = free
    int32_t up_down = 0;  // 1: upper half of the site (a fixed 20K half block)
    int32_t data_width = 0;
    // One entry per data bit position (bit k at index k, no count element):
    // 1 in use, 0 removed. Absent until the data bits are analysed.
    std::optional<Tarr_lint> p_data_vec;
    // The contents: 40 bytes per 320-bit row, each row least significant
    // byte first (so bit b of 40-bit word w is bit 40 w + b of the list).
    // Absent when the block carries contents that are not translated.
    std::optional<Tbyte_arr> p_init_arr;
    int32_t sram_mode = 0;
    Tram_cfgs write_mode;     // 1 = write-through
    Tram_cfgs frwrd_clk_cfg;  // not filled by mapping
    Tram_cfgs frwrd_en_cfg;
    Tram_cfgs frwrd_we_cfg;
    Tram_cfgs input_cfg;   // width code of the write width
    Tram_cfgs output_cfg;  // width code of the read width
    Tram_cfgs output_reg;
    Tram_cfgs cfg_inv;     // clock * 4 + write enable * 2 + enable
    int32_t ecc_enable = 0;  // port B * 2 + port A
    int32_t cfg_fifo_sync_enable = 0;
    int32_t cfg_fifo_async_enable = 0;
    int32_t cfg_almost_empty_offset = 0;
    int32_t cfg_almost_full_offset = 0;
    int32_t cfg_dyn_stat_select = 0;  // 2 = dynamic FIFO thresholds
};

}  // namespace Lib_fpga
