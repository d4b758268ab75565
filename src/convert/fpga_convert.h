// Verilog netlist import: converts a structural Verilog netlist into the
// internal netlist files and the reference files under the output name.
#pragma once
#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/_lib_x_convert.h"
#include "convert/fkt_ag.h"
#include "netlist/caeconst.h"
#include "netlist/_libconst.h"

namespace Fpga_convert {

using Fkt_ag::TComponent;
using Fkt_ag::TParam;
using Fkt_ag::TPos;
using Fkt_ag::Twire;

// One assignment: str[0] = str[1].
struct Tassign_rec {
    std::array<std::string, 2> str;
    int32_t idx = 0;      // resolution mark
    int32_t ref_idx = 0;  // own position
    int32_t quellzeile = 0;
};

// One differential inout pair: the combined buffers of its two halves (in the
// order met) and the input buffer they share. In entry 0, obf1 counts.
struct T_LVDS_rec {
    int32_t obf1 = 0;
    int32_t obf2 = 0;
    int32_t ibf = 0;
};

struct State {
    // ---- driver ----
    uint64_t fehler = 0;              // error bits, bit k = FehlerMeldung[k]
    uint64_t fehlerzeile = 0;         // first source line of the current statement
    uint64_t eingabe_file_zeile = 0;  // physical lines read
    std::string zeile;                // current statement
    std::string restline;             // text pending after the last ";" (from restline_pos on)
    size_t restline_pos = 0;
    uint64_t restline_zeile = 0;      // source line that restline belongs to
    bool in_comment = false;          // a block comment continues on the next line
    bool in_initial = false;          // an initial block continues on the next line
    std::string module_name;          // the module being read
    uint64_t binary_line = 0;         // first line holding bytes that are no text
    bool file_named = false;          // the "In file" line of the parse errors is out
    bool cause_named = false;         // a FATAL ERROR line has told why the import fails
    int32_t detect_state = 0;         // library detection: 0 no tool signature, 1 no module line, 2 header
    // names of the module header's port list with their source line
    std::vector<std::pair<std::string, int32_t>> header_ports;
    std::set<std::string> declared_ports;  // names of the input/output/inout declarations
    std::string bits_error;           // why expand_bits refused its expression
    bool ok = false;
    int32_t dauer = 0;  // statements parsed
    bool insert_bufg = false;
    int32_t bufg_cnt = 0;
    std::string old_out_str;
    bool comp_not_found = false;
    int32_t added_netlines = 0;
    int32_t dummy_cnt = 0;  // dummy components made by the replacement
    int32_t komp_anz = 0;
    std::string input_file_path, input_file_name, input_file_ext;
    std::string output_file_path, output_file_name, output_file_ext;
    std::unique_ptr<std::istream> input_file;
    bool _debug = false;
    bool _verbose = false;
    int32_t wire_offset = 0;
    bool is_ISE_Series7 = false;  // a Series-7 slave input buffer was met
    std::vector<T_LVDS_rec> LVDS_arr{T_LVDS_rec{}};
    int32_t array_end = 2;  // size estimate from the declarations

    // ---- records ----
    std::vector<Twire> array_ein{Twire{}};  // sinks, entry 0 counts
    std::vector<Twire> array_aus{Twire{}};  // drivers
    std::vector<Twire> array_ein_sort, array_aus_sort;  // sorted copies, for the pad combination
    // Indices into array_ein/array_aus in the order of the sorted copies
    // (entry 0 unused): the net is built from these instead of second copies.
    std::vector<int32_t> array_ein_order, array_aus_order;
    std::vector<TComponent> array_comp{TComponent{}};
    std::vector<TComponent> array_comp_sort;
    std::vector<TParam> array_param{TParam{}};
    std::vector<TComponent> array_pads{TComponent{}};
    std::vector<Fkt_ag::TSignal_mem> array_signal{Fkt_ag::TSignal_mem{}};
    std::vector<Fkt_ag::Tarr_wire> array_wire{Fkt_ag::Tarr_wire{}};
    // Lower-case bus name -> its first record in array_wire.
    std::unordered_map<std::string, int32_t> wire_lookup;
    bool lib_detected = false;  // the library mode came from the file (-lib auto)
    // Port buses declared with an ascending range ([0:7]) -> "[left:right]",
    // for the port records of .refcomp, so the writers keep the direction.
    std::unordered_map<std::string, std::string> ascending_ports;
    std::vector<Tassign_rec> assign_arr;
    // Net name -> the one name of its net, for the names that assigns join.
    std::unordered_map<std::string, std::string> assign_rep;
    std::set<int32_t> except_type;  // library positions kept by the unused removal

    // ---- type table ----
    std::vector<Caeconst::IDkomp> array_id{Caeconst::IDkomp{}};
    int32_t lauf_ID = 0;
    std::unordered_map<std::string, int32_t> id_lookup;  // stored name -> index
    // Port entry as stored (cut to the record's length) -> the whole port name.
    std::unordered_map<std::string, std::string> stored_ports;

    TPos AND_pos, OR_pos, XOR_pos, INV_pos, ADDF_pos, MX2_pos, MX4_pos, DLTRSE_pos, DRSE_pos, FPGA_RAM_pos,
        FPGA_FIFO_pos, DCM_pos, BUFG_pos, CARRY4_pos, IBF_pos, OBF_pos, IOBF_pos, IDDR_pos, ODDR_pos, L2T4_pos,
        L2T5_pos;
    std::array<TPos, 11> LUT_pos_arr{};

    // ---- netlines ----
    Caeconst::TPnetmain Net;
    int32_t wire_firstsig = 0;
    std::vector<int32_t> save_net_arr;
    int32_t save_net_cnt = 0;
};
inline State state;
inline void reset() { state = State{}; }

inline bool comment_aware(Caeconst::Tsource_lib_mode m) {
    using M = Caeconst::Tsource_lib_mode;
    return m == M::is_Vivado || m == M::is_YoSys || m == M::is_ZEDE_Vireon;
}
inline bool vivado_table(Caeconst::Tsource_lib_mode m) {
    using M = Caeconst::Tsource_lib_mode;
    return m == M::is_Vivado || m == M::is_YoSys;
}
// "ISE", "Vivado", "YoSys", "ZEDE", "ZEDE_Vireon" (or "undefined").
std::string mode_name(Caeconst::Tsource_lib_mode m);

// ---- driver (fpga_convert.cpp) ----
// error := the error bits; 0 when the internal files were written. Fatal parse
// errors stop inside (exit code 10).
void x_convert(const std::string& input, const std::string& output, const std::string& libname,
               bool debug, bool verbose, int32_t& error);
void ERROR_COUNT(uint64_t mask);
void FEHLERAUSGABE();
void PRINT_STATISTICS();
// Library mode, header and statements of the open input; false (error bits
// set) when the file is no netlist. Parse errors stop with exit code 10.
bool read_netlist(const std::string& libname);
// The conversion stages after the last statement was read.
void run_stages();
// Its first part: the netlist built and reduced, ready for the replacement of
// vendor cells.
void build_stages();
// Reads the written netlist back and writes the readable dump.
void write_ASCII_netlist();
// Prints "FATAL ERROR: (<line>): <text>" (after an empty line); the caller
// sets the error bit or stops.
void parse_message(int32_t line, const std::string& text);
// The line that tells a user to synthesise behavioural Verilog first.
std::string rtl_hint();
// parse_message, then the stop with exit code 10.
[[noreturn]] void parse_stop(int32_t line, const std::string& text);

// ---- statement reader (fpga_convert_reader.cpp) ----
bool get_input_line_semicolon(std::string& s);
// Stops (exit code 10) when the rest of the file defines further modules:
// the import reads one flattened module.
void check_one_module();
bool CHECK_FILE(std::string& lib);
std::string verilog_backslash_blank(const std::string& name);
// Position of pat in line outside escaped identifiers and string literals;
// with word set, only where it stands as a whole word. npos when absent.
size_t find_token(std::string_view line, std::string_view pat, bool word);

// ---- declarations (fpga_convert_decl.cpp) ----
void Get_signal(std::string& s);
void INSERT_SIGNAL(const std::string& name, int32_t dir);
void INSERT_WIRE(const std::string& name, int32_t vec_anf, int32_t vec_ende);
// A wire or reg declaration of the header.
void Get_wire(const std::string& s);
// A simple or escaped Verilog identifier.
bool is_identifier(std::string_view s);
void Get_assign_list(std::string& s);
TParam& Param_ptr(int32_t i);
// The declared bus of that name (letter case ignored), or null.
const Fkt_ag::Tarr_wire* find_bus(const std::string& name);

// Bits of a connection expression, least significant first: names of nets
// ("a", "a[3]") and constants ("1'b0", "1'b1", "1'bx"). A whole bus named
// without a select gives its declared bits. False for a text that is no
// expression (the bits are then unspecified) or for a select outside the
// declared range (state.bits_error then says so).
bool expand_bits(const std::string& expr, std::vector<std::string>& bits);
// Bits of a sized constant such as 8'hA5, least significant first, as
// '0', '1', 'x' or 'z'. False when the text is no constant.
bool constant_bits(std::string_view text, std::string& bits);

// The form of a value text: no number at all (a name, a string), a sound
// literal, or a malformed one. A text is read as a number when it holds a
// "'" or begins with a digit (after an optional sign). Sound: a decimal
// number; [size]'[s]<base><digits> with a decimal size that fits, digits of
// the base and x, z, ? where it allows them, "_" between digits; and, when
// reals are allowed, a real number (1.5, 2e3, 1.5e-3).
enum class Tliteral { none, sound, bad_size, bad };
Tliteral literal_form(std::string_view text, bool reals, bool signs);
// The text of a parse error for a malformed literal, or "" when it is sound
// or no number: "Invalid size of literal X" or "Invalid literal X".
std::string literal_fault(std::string_view text, bool reals, bool signs);

// ---- instances (fpga_convert_instances.cpp) ----
bool EXTRACT_KOMP(std::string s);
// Stops (exit code 10) when two instances share a name.
void check_instance_names();

// ---- assigns and netlines (fpga_convert_netlines.cpp) ----
// Joins the names that assigns link, bit by bit, and renames the pin wires
// and pads to one name per net (a constant, else a port, else the smallest
// other name). Mode 1 finds nothing left to do.
void REPLACE_ASSIGNS_fast(int32_t mode);
// The one name of a net after the assigns.
std::string resolved_wire(const std::string& name);
// In a design with IO buffers, stops (exit code 10) when an input port is
// read by two input buffers, or an output port is not the pad of an output
// buffer of its own. Run after read_through_output_buffers.
void check_pad_buffers();
// Stops (exit code 10) at a buffer or inverter that reads its own output.
void check_buffer_loops();
// Cells (other than the port) that read the pad net of a plain output
// buffer read the net that buffer sends out instead. Run after SIGNAL2NET.
void read_through_output_buffers();
void RESIZE_INTRRNAL_ARRAYS();
void MOVE_PARAMS();
enum class Tsorted { none, copies, orders };
void SORT_COPY(Tsorted what);
void SIGNAL2NET();
bool MAKE_NET();
// A new empty component line stemming from line src, with room for size words.
int32_t gen_line(int32_t src, int32_t size);
// The cell of a row of the converter library, buses split.
const Libconst::TNameTabEntry& expanded_cell(int32_t row);

// ---- reference files and netlist output (fpga_convert_output.cpp) ----
void SAVE_REFCOMP();
void WRITE_REFWIRE();
void WRITE_REFPARAM();
void WRITE_REFCOMP();
bool SAVE_NET();

// ---- pads and buffers of ISE netlists (fpga_convert_pads.cpp) ----
// The buffers at the ports become the fabric's IO cells, pull cells their
// ".PULL" parameters, and the two buffers of an inout port one bidirectional
// cell; differential halves are recorded in LVDS_arr.
void COMBINE_PAD2BUFFER();
// Merges the two halves of each recorded differential pair into one netline.
void correct_LVDS_IOBF();

// ---- replacement of the other vendor cells (fpga_convert_replace*.cpp) ----
// Turns every remaining cell of the netlist's family into generic cells.
void REPLACE_OTHERS();
// Returns when output keep of the cell (netline nl, named name) has sinks and
// no other output has any; else lists every offending output and stops with
// exit code 10.
void Ckeck_other_outputs_unused(const std::string& name, const Caeconst::Tnetline& nl, int32_t keep);

// ---- LUT replacement (fpga_convert_lut*.cpp) ----
void REPLACE_LUTS();

// ---- library and type table (_lib_x_convert.cpp) ----
int32_t GETKOMPPOS(const std::string& name, const Libconst::TLib& lib);
int32_t IO_TEST(const std::string& pin, int32_t& in_no, int32_t& out_no);
std::string Comp_Alias(const std::string& name);
std::string Pin_Alias(const std::string& pin, const Lib_x_convert::Talias_arr& tab);
int32_t COUNT_KOMP(const std::string& name, bool special, uint32_t value);
void MAKE_ID();

}  // namespace Fpga_convert
