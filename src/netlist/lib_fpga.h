// The fabric's own cells: the fabric library, the primitive table the mapper
// writes into type words, the KPE kind tables and the IO buffer names; and the
// unit variable through which plain functions reach the chip model.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "netlist/libconst.h"

namespace Fpga_generic {
class TFPGA_generic;
}

namespace Lib_fpga {

// 14 rows of one column; each fabric cell takes two rows.
extern const Libconst::TLib l_FPGA;

// A fabric primitive kind (rows 1..42 of NameReplTab).
struct TNameReplTabEntry {
    std::string Name;       // name in a primitive type word; at most 30 characters
    std::string repl_name;  // name of the base primitive (readable dump)
    int32_t Op = 0;         // 0x8 inverting variant, 0x10 combinable gate
    int32_t KPE = 0;        // kind code the mapper writes
    uint8_t func = 0;       // code carried in the type word
    int16_t special_comp = 0;
    uint8_t Inp = 0;        // inputs; 0 for gates of any width, 255 for RAM and FIFO
    std::array<std::string, 9> P;  // pins 1..8, inputs first; element 0 unused
};
inline constexpr int32_t NameReplTab_count = 42;
extern const std::array<TNameReplTabEntry, NameReplTab_count + 1> NameReplTab;  // row 0 unused

// One KPE kind.
struct TKPEconf {
    std::string name;  // at most 10 characters
    std::string sn;    // abbreviation
    int32_t sym = 0;   // input-symmetry code
    bool chain_able = false;
    uint64_t KPE_conf = 0;  // configuration bits of the kind
    int32_t n = 0;          // reference tying a free LUT input
};
extern const std::array<TKPEconf, 39> n_KPE_c_arr;   // combinational kinds 0..38
extern const std::array<TKPEconf, 33> n_KPE_s_arr;   // sequential and macro kinds 0..32
extern const std::array<TKPEconf, 8> n_KPE_co_arr;   // output modes 0..7

// IO buffer names by buffer code 1..15 (bit 3: differential; 7 and 15 bidirectional).
extern const std::array<std::string, 16> IO_arr;

// Grid position, continuous position and rectangle of the fabric.
struct Tpos {
    int32_t x = 0;
    int32_t y = 0;
};
struct Tpos_db {
    double x = 0;
    double y = 0;
};
struct T_box {
    Tpos low;
    Tpos high;
};

struct State {
    // The chip model of the run; null until it exists.
    Fpga_generic::TFPGA_generic* nl_global = nullptr;
};
inline State state;
inline void reset() { state = State{}; }

// Positions of the element record of a line, read from the chip model.
// False when there is no chip model (and so no element record).
bool element_positions(int32_t line, Tpos_db& pre_pos, Tpos& place_pos);

}  // namespace Lib_fpga
