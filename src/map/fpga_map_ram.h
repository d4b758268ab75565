// Block RAM and FIFO mapping: what its two files share and what tests reach.
// fpga_map_ram.cpp finds the blocks, fills their parameter records and trims
// their netlines; fpga_map_ram_init.cpp reads their contents.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chip/fpga_generic_ref.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist/_libconst.h"
#include "netlist/caeconst.h"

namespace Fpga_map {

// The NameReplTab row of a line that holds a primitive (library-1) word, else 0.
int32_t primitive_row_of(const Caeconst::Tnetline& S);

// Width code of a port width of 0..80 bits.
int32_t get_inout_cfg(int32_t width);

// A Verilog number literal (size ' [s] base digits, "_" between digits, or a
// plain decimal number): bits least significant first, as many as the size
// (or the digits when there is no size). x, z and ? digits read as 0 and set
// has_x.
struct Literal {
    std::vector<uint8_t> bits;
    bool has_x = false;
    bool any_one() const;
};
// False when text is no such literal.
bool read_literal(std::string_view text, Literal& out);

// Buses of one port ("A" or "B") in an expanded cell description.
Lib_fpga::Tbram_params ram_buses(const Libconst::TNameTabEntry& cell, const std::string& port);
// DIB, DOA, DOB and WEA must be as wide as DIA, WEB as wide as DIB; a cell
// whose buses disagree stops the run (exit code 2).
void RAM_params_check(const Lib_fpga::Tbram_params& a, const Lib_fpga::Tbram_params& b);

// What a block is made from: its line, parameters and source cell.
struct RamSource {
    int32_t line = 0;
    const Fpga_generic::Tparam_arr* params = nullptr;
    bool vendor = false;  // made from a vendor block RAM (a RAMB cell)
    bool sdp = false;     // ".RAM_MODE" is "SDP"
    bool is_40k = false;
};

// The value text of a parameter ("" when absent).
std::string ram_param(const RamSource& s, std::string_view name);
// A parameter read as a number from 0 to max (absent: 0); anything else
// stops the run naming it (exit code 10).
int32_t ram_number(const RamSource& s, std::string_view name, int32_t max);

// The setting of one port from the fabric's parameter, or on a block made
// from a vendor RAM from the vendor's where the fabric's is absent (in SDP
// mode the vendor's port A is the fabric's port B and the other way round).
enum class PortSetting { read_width, write_width, write_mode, output_reg };
// The value text and the name it was read from ("" / the fabric name when
// neither is present); port 0 = A, 1 = B.
std::string port_setting(const RamSource& s, PortSetting what, int32_t port, std::string& name);

// The contents: p_init_arr from the fabric's 320-bit rows, or translated
// from a vendor block's rows and INIT_FILE; stops on contents it cannot take.
void get_ram_inits(const RamSource& s, Lib_fpga::Tram_params_AB& rec);

// A block's source cell as the messages name it: its type and instance name
// from the reference file, else its line number.
std::string ram_cell_text(int32_t line);

}  // namespace Fpga_map
