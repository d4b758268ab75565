// Expression tables of the LUT replacement: one text for every Boolean
// function of 0 to 4 inputs, indexed by its truth table (bit k = output for
// input combination k, input 1 least significant; inputs are A..D, their
// complements a..d).
//
// Notation: juxtaposition AND, "+" OR, "^" XOR, "(..)" group, "/..\" inverted
// group, "s?d0:d1" 2:1 multiplexer, "xy?d0:d1:d2:d3" 4:1 multiplexer selecting
// d(x + 2y). A multiplexer only opens a level; no level mixes operators.
#pragma once
#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

namespace Lut {

struct TLUT {
    int32_t f_nr = 0;      // the row's truth table (= its index)
    std::string bool_str;  // expression text of that function
    int32_t cnt = 0;       // LUT cells of this run replaced through the row
};

struct State {
    std::vector<TLUT> LUT0, LUT1, LUT2, LUT3;
    std::vector<TLUT> LUT4;  // empty until complete()
    std::map<uint32_t, TLUT> LUT4_used;  // the four-input rows used before that
};
inline State state;

// Sets up the tables; runs once per process, later calls only keep what is
// there. Four-input rows are built one by one as they are used (row), so a
// run pays only for the functions its LUTs have; complete() builds them all.
void init();

// The row of truth table f in the table of n inputs (0..4), with its text.
TLUT& row(int32_t n, uint32_t f);
// Builds the text of every row (listings of all rows, the tests of the table).
void complete();

// Zeroes the usage counts of every row. The texts stay: they are the same on
// every build.
void reset();

// Writes path + "lut3.txt" / "lut4.txt": every row (used_only = 0) or the rows
// used in this run, then the totals. A file that cannot be written stops the
// run (Outfiles::fail).
void savefile_LUT3(const std::string& path, int used_only);
void savefile_LUT4(const std::string& path, int used_only);

// --- table build (exposed for the tests) ---

// Input order: character i (0-based) names the input of the built function
// that input i + 1 of the current truth table stands for.
using Tinsig = std::string;

// Exchange of two inputs: sw_fnc[i] != 0 is the new position of truth-table
// bit i; sw_sig[i] != 0 (1-based, index 0 unused) the new position of input i.
struct Tswap {
    std::array<uint8_t, 16> sw_fnc;
    std::array<uint8_t, 5> sw_sig;
};

inline constexpr Tswap swap_vec_1_3{{0, 4, 0, 6, 1, 0, 3, 0, 0, 12, 0, 14, 9, 0, 11, 0},
                                    {0, 3, 0, 1, 0}};
inline constexpr Tswap swap_vec_1_4{{0, 8, 0, 10, 0, 12, 0, 14, 1, 0, 3, 0, 5, 0, 7, 0},
                                    {0, 4, 0, 0, 1}};
inline constexpr Tswap swap_vec_2_3{{0, 0, 4, 5, 2, 3, 0, 0, 0, 0, 12, 13, 10, 11, 0, 0},
                                    {0, 0, 3, 2, 0}};
inline constexpr Tswap swap_vec_2_4{{0, 0, 8, 9, 0, 0, 12, 13, 2, 3, 0, 0, 6, 7, 0, 0},
                                    {0, 0, 4, 0, 2}};

// Data texts d0..d3 of a 4:1 multiplexer form.
using Tsub_func = std::array<std::string, 4>;

inline constexpr int32_t no_cost = 0x7FFFFFFF;

void gen_LUT3();
void gen_LUT4();
std::string LUT4_text(uint32_t f);
std::string gen_LUT3_noDS4(uint32_t f);
std::string gen_LUT4_noDS4(uint32_t f);
std::string gen_LUT3_DS4(uint32_t f, Tinsig sig, int32_t& cost);
std::string gen_LUT4_DS4(uint32_t f, Tinsig sig, int32_t& cost);
uint32_t swap_func(uint32_t f, Tinsig& sig, const Tswap& swap);

// Replaces a 4:1 form by a cheaper text (cost 1) when its data texts follow
// one of the known patterns; otherwise text and cost stay.
void Reduce_DS4(const Tsub_func& d, const Tinsig& sig, std::string& text, int32_t& cost);
// s in parentheses when longer than one character and not already opening
// with "(" or "/".
void corr_subfunction(std::string& s);

// Drops parentheses that are not needed (at most two pairs).
std::string Reduce_kl(const std::string& s);
// The first group (or, without one, the first inverted group) replaced by "a".
std::string replace_kl_variable(const std::string& s);
// Sorts every run of adjacent input letters alphabetically, case ignored,
// leaving the two select letters of a 4:1 multiplexer as they are.
void sort_bool_str(std::string& s);

}  // namespace Lut
