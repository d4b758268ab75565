// The LUT replacement of the import: every vendor LUT cell becomes constants,
// inversions or a small net of AND, OR, XOR, DS and DS4 cells built from the
// expression tables. The procedures share one working record per stage run;
// they are declared here so that tests can drive single steps.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "netlist/caeconst.h"

namespace Fpga_convert {

// What a library mode calls its LUT cells.
struct TLut_names {
    std::string lut_text;   // occurs in the type name of a LUT cell ("" : the mode has none)
    size_t digit_pos = 0;   // 1-based position of the input-count digit in that type name
    std::string primitive;  // library name of the LUT primitives, digit last ("V_LUT0")
    std::string label;      // label in the LUT statistics
    bool vivado_check = false;
};
TLut_names lut_names(Caeconst::Tsource_lib_mode mode);
// Library positions of the mode's LUT primitives and of the generic cells
// that the replacement stages build (a name the library lacks gives 0xFFFF).
void set_LUT_positions(const TLut_names& names);

// One candidate part of a split.
struct T_LUT_data {
    uint64_t LUT_value = 0;
    int32_t complexity = 0;
    int32_t inpin = 0;  // select input
    std::string bool_str;
};
using T_LUT_arr = std::vector<T_LUT_data>;  // entry 0 unused

struct T_LUT_work {
    int32_t comp = 0;         // cell being replaced (its array_comp index = its line)
    uint64_t lut_value = 0;   // truth table of the LUT, or of the part being built
    int32_t inputs = 0;       // input count after the reduction
    int32_t line = 0;         // root line of the net being built
    std::vector<int32_t> inp;  // [0] input count, [1..n] the LUT's input references
    // Flat forms and output references of the lines built for the current
    // cell, entry k for sub-net k (entry 0 unused).
    std::vector<std::string> node_expr{std::string()};
    std::vector<int32_t> node_ref{0};
    int32_t node_cnt = 0;
    std::unique_ptr<std::ostream> report;  // lut_report.txt
    std::string report_name;
    std::string pin_prefix = "I";
};

// Entry i: the truth-table rows in which input i is 1 / the bit just above a
// table of i - 1 inputs.
inline constexpr std::array<uint64_t, 7> LUT_value_masks{
    0, 0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
    0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
inline constexpr std::array<uint64_t, 7> LUT_size{0, 2, 4, 16, 256, 65536, 4294967296ull};

// Characters of the expressions: inputs "A".."D" ("a".."d" inverted), the
// constants "0" and "1", and sub-net k as one byte 0x80 + k (0xC0 + k
// inverted), which no operator or input letter can be taken for.
inline constexpr int32_t max_subnets = 63;
char subnet_char(int32_t k);
bool is_operand(char c);
bool val2inv(char c);
char val_char_inv(char c);

// ---- fan-in statistic (fpga_convert_lut.cpp) ----
void check_LUTandFF(bool quiet, bool dedicated);
void check_LUTandFF_vivado(bool quiet, bool dedicated);
void cnt_LUT_value(uint64_t value, int32_t n);

// ---- reduction and splitting (fpga_convert_lut_reduce.cpp) ----
void reduce_LUT(T_LUT_work& w);
void split_LUT(uint64_t value, int32_t i, uint64_t& out0, uint64_t& out1, int32_t n);
void optimized_split_LUT(uint64_t value, int32_t n, T_LUT_arr& parts);

// ---- netlines (fpga_convert_lut_net.cpp) ----
void gen_LUT(T_LUT_work& w);
// Builds the net of expr with its output on line; expr becomes the one
// character standing for the result.
void gen_LUT_NET(T_LUT_work& w, std::string& expr, int32_t line);
// One line of lut_report.txt (nothing without a report).
void report_line(T_LUT_work& w, const std::string& text);
void write_lut_net(T_LUT_work& w, int32_t line, int32_t n, uint64_t value, const std::string& expr);

}  // namespace Fpga_convert
