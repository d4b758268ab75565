// State of the configuration generator: the latch image of the fabric and
// the stream being written. Shared by the image builder, the block and
// command writers, the frame writer and the comment writers.
#pragma once
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "netlist/_lib_fpga_elem.h"

namespace Fpga_cfg {

// One 2x2 group of sites: 112 latch bytes (element 0 holds the count).
struct TCFG_latches {
    int32_t iteration = 0;               // 2: KPE bytes withheld by the first frame pass
    std::array<int32_t, 4> FF_init{};    // per site of the group: 0, 16 (init 0), 17 (init 1)
    Lib_fpga::Tbyte_arr CFG_latches;     // [0] = 112, [1..112] latch bytes
};
// Indexed [x + 1][y + 1] by a group's corner (x, y); x, y odd, -1 counts as odd.
using TCFG = std::vector<std::vector<TCFG_latches>>;

// Latch numbering of the comment and deposit writers.
struct Torder {
    int32_t start_no = 0;
    std::array<int32_t, 10> a{};
};

struct State {
    TCFG CFG;
    int32_t xsize_i = 0, ysize_i = 0;
    std::ofstream cfg_file;              // text form of the current stream
    std::string cfg_file_name;
    std::ofstream cfg_bit_file;          // byte form of the current stream
    std::string cfg_bit_file_name;
    uint64_t addr = 0;                   // bytes written to the stream so far
    bool add_33 = true;
    uint8_t data_valid_byte = 0x33;
    std::array<Torder, 11> latch_order{{
        {},
        {261, {5, 4, 3, 2, 1, 9, 8, 7, 0, 6}},
        {77, {7, 6, 5, 4, 3, 2, 1, 0, 8, 0}},
        {0, {}},
        {13, {1}},
        {13, {2, 1}},
        {13, {2, 1}},
        {11, {2, 1}},
        {21, {5, 4, 3, 2, 1}},
        {68, {4, 8, 3, 7, 2, 6, 1, 5, 0, 0}},
        {46, {4, 3, 2, 1}},
    }};
    std::string x_select_hex_str, y_select_hex_str;
    uint64_t save_KPE_CFG_seq = 0, save_KPE_CFG_comb = 0;
    uint64_t save_KPE_CFG_path_seq = 0, save_KPE_CFG_path_comb = 0;
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace Fpga_cfg
