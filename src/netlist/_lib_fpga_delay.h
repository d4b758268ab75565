// Delay values in integer picoseconds and the records that carry them: per
// input and per output of an element, the per-output path memo of the timing
// analysis, and the entries of the device delay data that the chip model reads.
#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "common/fpga_utils.h"

namespace Lib_fpga {

// Minimum, typical, maximum.
using T_delay_tri = std::array<int32_t, 3>;

struct T_delay {
    T_delay_tri rise{};
    T_delay_tri fall{};
    bool operator==(const T_delay&) const = default;
};

inline constexpr T_delay del_0{};
inline constexpr T_delay_tri del_0_tri{};
inline constexpr T_delay_tri del_max_tri{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                                         std::numeric_limits<int32_t>::max()};

// Delay of one input connection and its inversion parity.
struct Tin_delay {
    T_delay del;
    int32_t inv = 0;
};

struct T_del_minmax {
    T_delay_tri min{};
    T_delay_tri max{};
    T_delay min_n;
    T_delay max_n;
};

// Per-output path memo of the timing analysis.
struct T_STA_ref_rec {
    int32_t ref = 0;     // start of the remembered path, 0 = none
    int32_t clkref = 0;
    Fpga_utils::Tarr d;  // input pins taken back to the start
};
struct T_STA_minmax {
    T_STA_ref_rec min;
    T_STA_ref_rec max;
    T_del_minmax del_minmax;
};
struct T_STA_minmax_rec {
    T_STA_minmax Q;  // paths from registers
    T_STA_minmax I;  // paths from input pads
    bool STA_calculated = false;
};

// One check value of the delay data.
struct Tdel_rec_tri {
    T_delay_tri val{};
    int32_t conf_mux = 0;
    std::string name;  // at most 20 characters
    int32_t x = 0;
    int32_t y = 0;
};

// The loaded device delay data: the entries read by the chip model's hold and
// setup lookups. The delay data loader owns the record and its full layout.
struct Tdel_all_rec {
    Tdel_rec_tri del_Hold_D_L;   // flip-flops and latches
    Tdel_rec_tri del_Hold_RAM;   // RAM inputs
    Tdel_rec_tri del_Setup_D_L;
    Tdel_rec_tri del_Setup_RAM;
};

}  // namespace Lib_fpga
