// The KVF constraints file: pins with their IO attributes, default IO
// attributes, the chip size, fixed element positions and the device; and the
// routines that complete and check the IO parameters of pins.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/_lib_fpga_pin.h"

namespace Read_kvf {

// Fixed position of one element; x 0 carries no position.
struct Tkvf_place {
    Lib_fpga::Tpos place_pos;
    int32_t place_attrib = 0;
};

// Error bits of the error word.
enum : int32_t {
    err_loc_twice = 1,
    err_name_twice = 2,
    err_place = 4,
    err_no_name = 8,
    err_no_loc = 16,
    err_size = 32,
    err_lvds_pad = 64,  // set by the IO placement
    err_drive = 128,
    err_attrib = 256,
    err_device = 512,
    err_statement = 1024,  // text that is no statement or that no statement reads
    err_design = 2048,     // a pin that does not fit the design or the device (constraints step)
};

// place_attrib of an accepted kpe statement: fixed (bits 0 and 1), bits 19
// and 20.
inline constexpr int32_t kpe_attrib = 1 | 2 | (1 << 19) | (1 << 20);
inline constexpr int32_t kpe_keep = 1 << 19;

struct State {
    // One bit per kind of error (see above); shared with the IO pin checks
    // of the placement.
    int32_t error = 0;
    Lib_fpga::Tkvf_record kvf_record;
    // Indexed by element (netlist line); element 0 unused.
    std::vector<Tkvf_place> KPE_array_kvf;
    int64_t eingabe_file_zeile = 0;  // lines read
    int64_t fehlerzeile = 0;         // line of the statement's ";", printed in messages
    std::string KPE_zeile;           // the kpe statement being processed
    std::string pending;             // text after the ";" of the last statement's line
    int64_t size_x_line = 0;         // lines of the size statements, 0 when none
    int64_t size_y_line = 0;
    int64_t statements = 0;          // statements read so far
};
inline State state;
inline void reset() { state = State{}; }

// Reads the whole file into kvf_record and KPE_array_kvf (".kvf" is added to
// a name without extension). A file that cannot be opened is skipped quietly,
// unless must_exist, when it stops the run (exit code 10). Stops the run with
// exit code 10 after the file when any error was found.
void read_constraints_file(const std::string& name, bool must_exist = false);
// The same without the stop after the file: the caller checks the records
// further and stops when the error word is not 0. False when no file was read.
bool read_constraints_statements(const std::string& name, bool must_exist);
// The file name read_constraints_file opens for a name.
std::string constraints_file_name(const std::string& name);

// Reads the next statement (up to and including its ";"); false at the end of
// the file or at a line holding "endmodule".
bool get_input_line_semicolon(std::istream& eingabe, std::string& text);
void kvf_constraints(std::string& text);
// Takes a name (in double quotes, or up to a blank or the closing ";") off
// the front of the text; empty when there is none.
void get_name(std::string& text, std::string& name);
// Reads an attribute list ("|" item "|" item ... ";") into the pin.
void get_GPIO_Param(Lib_fpga::Tpin& pin, std::string text);

// 1.2, 1.8 or 2.5 V when the text names one ("," may stand for "."), the
// last of them when it names several; -1.0 when it names none.
Lib_fpga::TReal48 get_IO_voltage(std::string_view text);

// Drive code 0..3 of 3, 6, 9 and 12 mA; -1 for any other value.
int32_t drive_code(int32_t mA);

// ---- IO parameters of pins ----

// dst := src when dst is not set (-1) and src is.
inline void set_default(int32_t src, int32_t& dst) {
    if (dst == -1 && src != -1) dst = src;
}
inline void set_notset(int32_t& v) {
    if (v == -1) v = 0;
}
// Fills the unset parameters of the die pin from the constraints pin, by the
// die pin's directions.
void set_GPIO(const Lib_fpga::Tpin& src, Lib_fpga::Tpin& dst);
// Fills unset parameters of pins 1..count from def when def is named "default".
void set_default_notset_GPIO(const Lib_fpga::Tpin& def, Lib_fpga::Tpin_array& pins);
void check_params_GPIO(const Lib_fpga::Tpin_array& pins);
// Reports parameters that do not fit the pin's directions (bit 256).
void check_params_error(const Lib_fpga::Tpin& pin, bool lvds_check);
inline bool Delay_valid(int32_t d) { return d >= 0 && d <= 15; }
void set_noset_0_GPIO_pin(Lib_fpga::Tpin& pin);
void set_noset_0_GPIO(Lib_fpga::Tpin_array& pins);
// Checks one IO buffer parameter of element e from the Verilog netlist
// against the pin and fills it in; a conflict stops the run (exit code 10).
void get_check_buffer_param(int32_t e, std::string_view param, Lib_fpga::Tpin& pin);

}  // namespace Read_kvf
