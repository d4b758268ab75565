// Shared records of the fabric model: positions, boxes and timing paths, the
// fabric's own cells (the fabric library, the primitive table the mapper
// writes into type words, the KPE kind tables, the IO buffer names), and the
// unit pointer through which plain functions reach the chip model.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic_ptr.h"
#include "netlist/_lib_fpga_delay.h"
#include "netlist/_lib_fpga_pin.h"
#include "netlist/_lib_fpga_pos.h"
#include "netlist/_libconst.h"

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

// An IO buffer kind: its name and number of inputs.
struct io_rec {
    std::string name;  // at most 11 characters; empty for a code that does not occur
    int32_t inputs = 0;
};
// IO buffers by IO kind 1..15 (bit 0 input, 1 output, 2 tristate enable, 3 LVDS).
extern const std::array<io_rec, 16> IO_arr;


// One timing path; in element 0 of a path array, clk_ref holds the count.
// A path node: element line, pin, and a third word whose meaning depends on
// the list holding it.
using Tnet_seq = std::array<int32_t, 3>;
using Tnet_seq_arr = std::vector<Tnet_seq>;  // [0][0] = node count
using Tpath_arr2 = std::vector<Tnet_seq_arr>;

struct T_STA_rec {
    int32_t idx = 0;             // index in the search's array when last extended
    int32_t clk_ref = 0;         // clock net driver, -1 from an output pad
    int32_t n_from_ref = 0;      // start pin reference; line * 512 at a loop or arcless end
    int32_t n_from_type = 0;
    int32_t n_from_clk_inp = 0;  // clock pin of the launching element, 0 none
    int32_t n_to_ref = 0;        // capturing line * 512 + input
    int32_t n_to_type = 0;
    int32_t n_to_clk_inp = 0;
    int32_t n_to_outpin = 0;     // capturing line * 512 + half; 0 from pads
    T_delay del;
    Fpga_utils::Tarr d;          // input pins from the capture back, then -1, -3 or -4
    bool loop = false;
    bool hide = false;
    Tnet_seq_arr n;              // node list of the pre-placement estimate
};

// Path array: element 0 is the header, the paths are 1..count.
using T_STA_inp_arr = std::vector<T_STA_rec>;

inline void init_path_arr(T_STA_inp_arr& a) { a.assign(1, T_STA_rec{}); }
inline int32_t path_count(const T_STA_inp_arr& a) { return a.empty() ? 0 : a[0].clk_ref; }

struct State {
    Fpga_generic::PTFPGA_generic nl_global;  // the same pointer the phases hold
    std::shared_ptr<const Tdel_all_rec> Pdel_file;  // set when the delay data are loaded
    // Built-in IO defaults: every field 0; the IO placement sets its drive
    // from the option GPIO_strength when no usable constraints file was read.
    Tpin default_pin_record = make_default_pin_record();
};
inline State state;
inline void reset() { state = State{}; }

// Positions of the element record of a line, read from the chip model.
// False when there is no chip model (and so no element record).
bool element_positions(int32_t line, Tpos_db& pre_pos, Tpos& place_pos);

// Lines first.. moved up by a: their element records in the chip model, if
// there is one, move with them.
void shift_element_records(int32_t first, int32_t a);

}  // namespace Lib_fpga
