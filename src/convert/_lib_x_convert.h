// The converter's primitive library: the three primitive tables of the
// synthesis flows, the library loaded from one of them, the vendor buffer
// aliases and the RAM and FIFO pin aliases.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "netlist/_libconst.h"

namespace Lib_x_convert {

enum class T_lib_type { ISE, Vivado, ZEDE_Vireon };

struct Talias_rec {
    std::string Name;
    std::string Alias;
};
using Talias_arr = std::vector<Talias_rec>;  // rows in table order

struct State {
    Libconst::TLib l_X_CONVERT;  // the loaded table, one column
    // Lookups of the loaded table: first row of a name, expanded cells by row.
    std::unordered_map<std::string, int32_t> first_row;
    std::unordered_map<int32_t, Libconst::TNameTabEntry> expanded;
};
inline State state;
inline void reset() { state = State{}; }

// The static primitive tables (rows 0..Name_cnt, one column).
const Libconst::TLib& primitive_table(T_lib_type t);
// Loads the chosen table into l_X_CONVERT.
void copy_lib(T_lib_type t);

extern const Talias_arr Name_Alias_Tab;
extern const Talias_arr Pin_Alias_Tab_KV_BRAM_40K;
extern const Talias_arr Pin_Alias_Tab_KV_BRAM_20K;
extern const Talias_arr Pin_Alias_Tab_KV_FIFO_40K;
extern const Talias_arr Pin_Alias_Tab_X_RAMB16BWE;
extern const Talias_arr Pin_Alias_Tab_X_RAMB18E_TDP;
extern const Talias_arr Pin_Alias_Tab_X_RAMB18E_SDP;
extern const Talias_arr Pin_Alias_Tab_X_RAMB36E_TDP;
extern const Talias_arr Pin_Alias_Tab_X_RAMB36E_SDP;

// Data-bit numbers governed by byte-enable bit g of a 36-bit port:
// WE_array[g][1..8] = 8g..8g+7, WE_array[g][9] = 32+g (index 0 unused).
extern const std::array<std::array<std::string, 10>, 4> WE_array;

}  // namespace Lib_x_convert
