// Delay values in integer picoseconds and the records that carry them: per
// input and per output of an element, the per-output path memo of the timing
// analysis, and the entries of the device delay data that the chip model reads.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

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

// Label of a delay record as the delay file stores it: a length byte and up
// to 20 characters. An empty label marks a record without a value.
struct Tdel_name {
    uint8_t len = 0;
    std::array<char, 20> s{};
    std::string str() const { return std::string(s.data(), std::min<size_t>(len, s.size())); }
    void set(std::string_view v) {
        len = static_cast<uint8_t>(std::min<size_t>(v.size(), s.size()));
        s.fill(0);
        std::copy_n(v.begin(), len, s.begin());
    }
    bool empty() const { return len == 0; }
};

// Kind of an element of a routed connection.
enum TCDF_elem : uint8_t {
    el_None = 0, el_KPE = 1, el_SBsml = 2, el_SBbig = 3, el_OM = 4, el_IM = 5, el_IO = 6,
    el_SBsml_chg = 7, el_SBbig_chg = 8, el_SBdrv = 9, el_KPE_RAM = 10, el_CP_lines = 11,
    el_GLBOUT = 14, el_IO_SEL = 15
};

// A delay with its label and, inside a connection's element list, the
// element's position.
struct Tdel_rec {
    T_delay val;
    int32_t conf_mux = 0;
    Tdel_name name;
    int32_t x = 0;
    int32_t y = 0;
    int32_t plane = 0;
    int32_t dir = 0;
    int32_t inv = 0;
    int32_t cnt = 0;
    TCDF_elem con_type = el_None;
};

// One check value (setup, hold, width) of the delay data.
struct Tdel_rec_tri {
    T_delay_tri val{};
    int32_t conf_mux = 0;
    Tdel_name name;
    int32_t x = 0;
    int32_t y = 0;
};

// RAM timing lists: pin pairs sorted by (i, o), each naming a value entry.
struct Tpin_pair {
    int16_t i = 0;
    int16_t o = 0;  // output pin; the clock pin in check lists
};
struct Tentry_rec {
    Tpin_pair pins;
    int16_t entry_no = 0;
};
enum Tkey : uint8_t { key_no = 0, key_iopath = 1, key_setuphold = 2, key_recrem = 3, key_width = 4 };
struct Tdel_entry {
    Tkey key = key_no;
    int32_t edge1 = 0;
    int32_t edge2 = 0;
    T_delay_tri time1{};
    T_delay_tri time2{};
};
inline constexpr int32_t ram_iopath_max = 3000;
inline constexpr int32_t ram_setuphold_max = 8000;
inline constexpr int32_t ram_width_max = 50;
inline constexpr int32_t ram_entry_max = 100;
struct TRAM_del_rec {
    std::array<Tentry_rec, ram_iopath_max + 1> iopath{};
    std::array<Tentry_rec, ram_setuphold_max + 1> setuphold{};
    std::array<Tentry_rec, ram_width_max + 1> width{};
    std::array<Tdel_entry, ram_entry_max + 1> del_entry{};
};

// Function class of a logic cell arc.
enum TKPE_func : int32_t { ARBLUT = 0, MX8 = 1, MX4A = 2, MX4B = 3, ADDF2X = 4, ADDF2Y1 = 5, MULT = 6, ROUTING = 7, SEQ = 8, RES = 9 };

// Fixed-size table with its first index lo (Pascal-style bounds).
template <typename T, int Lo, int Hi>
struct Tab {
    std::array<T, Hi - Lo + 1> a{};
    T& operator[](int i) { return a.at(static_cast<size_t>(i - Lo)); }
    const T& operator[](int i) const { return a.at(static_cast<size_t>(i - Lo)); }
    static constexpr int lo = Lo, hi = Hi;
};

// The device delay data base: the exact little-endian image of the delay
// file, 12,817,492 bytes. The field order and sizes are the file format.
struct Tdel_all_rec {
    Tab<Tab<Tab<Tab<Tab<Tab<T_delay, 0, 7>, 0, 4>, 1, 12>, 1, 4>, 1, 8>, 1, 4> SB_del_tile_arr;
    Tab<Tab<Tab<Tab<Tab<T_delay, 0, 7>, 1, 12>, 1, 8>, 1, 8>, 1, 2> IM_del_tile_arr;
    Tab<Tab<Tab<Tab<T_delay, 0, 3>, 9, 12>, 1, 8>, 1, 8> OM_del_tile_arr;
    Tab<Tab<Tab<Tdel_rec, 1, 10>, 1, 19>, 0, 9> KPE_del_tile_arr;
    Tab<Tab<Tab<Tab<Tab<T_delay, 0, 7>, 0, 4>, 1, 12>, 1, 4>, -2, 162> SB_del_rim_arr;
    Tab<Tab<Tab<Tab<T_delay, 1, 8>, 1, 24>, 1, 4>, -2, 162> Edge_del_arr;
    Tab<Tab<T_delay, 1, 4>, 1, 11> IO_SEL_del_arr;
    Tab<Tab<T_delay, 1, 4>, 1, 7> CLKIN_del_arr;
    Tab<Tab<T_delay, 1, 8>, 1, 28> GLBOUT_del_arr;
    Tab<Tab<T_delay, 1, 6>, 1, 7> PLL_del_arr;
    TRAM_del_rec FPGA_ram_del_1;
    TRAM_del_rec FPGA_ram_del_2;
    TRAM_del_rec FPGA_ram_del_3;
    // binary64 values at a 4-byte offset; never read, kept as raw words
    std::array<uint32_t, 4 * 27 * 2> IO_SEL_io_coef{};
    int32_t skew_report_del = 0;
    int32_t fix_skew_del = 0;
    Tdel_rec del_rec_0;
    Tdel_rec del_min_route_SB;
    Tdel_rec_tri del_violation_common;
    Tdel_rec del_dummy;
    Tdel_rec_tri del_Hold_D_L;   // flip-flops and latches
    Tdel_rec_tri del_Hold_RAM;   // RAM inputs
    Tdel_rec_tri del_Setup_D_L;
    Tdel_rec_tri del_Setup_RAM;
    Tdel_rec_tri del_Hold_SN_RN;
    Tdel_rec_tri del_Setup_SN_RN;
    Tdel_rec_tri del_Hold_RN_SN;
    Tdel_rec_tri del_Setup_RN_SN;
    Tdel_rec del_bot_couty2;
    Tdel_rec del_bot_glb_couty2;
    Tdel_rec del_bot_SB_couty2;
    Tdel_rec del_bot_pouty2;
    Tdel_rec del_bot_glb_pouty2;
    Tdel_rec del_bot_SB_pouty2;
    Tdel_rec del_left_couty2;
    Tdel_rec del_left_glb_couty2;
    Tdel_rec del_left_SB_couty2;
    Tdel_rec del_left_pouty2;
    Tdel_rec del_left_glb_pouty2;
    Tdel_rec del_left_SB_pouty2;
    Tab<Tdel_rec, 0, 7> del_inp;
    Tab<Tdel_rec, 9, 12> del_KPE_out_mux;
    Tdel_rec del_KPE_CP_Q;
    Tdel_rec del_KPE_S_Q;
    Tdel_rec del_KPE_R_Q;
    Tdel_rec del_KPE_D_Q;
    Tdel_rec del_RAM_CLK_DO;
    Tdel_rec del_GLBOUT_sb_big;
    Tdel_rec del_sb_drv;
    Tdel_rec del_CP_carry_path;
    Tdel_rec del_CP_prop_path;
    Tdel_rec del_special_RAM_I;
    Tdel_rec del_RAMO_xOBF;
    Tdel_rec del_GLBOUT_IO_SEL;
    Tdel_rec del_IO_SEL_Q_out;
    Tdel_rec del_IO_SEL_Q_in;
    Tdel_rec in_delayline_per_stage;
    Tdel_rec out_delayline_per_stage;
    Tdel_rec del_IBF;
    Tdel_rec del_OBF;
    Tdel_rec del_r_OBF;
    Tdel_rec del_TOBF_ctrl;
    Tdel_rec del_LVDS_IBF;
    Tdel_rec del_LVDS_OBF;
    Tdel_rec del_LVDS_r_OBF;
    Tdel_rec del_LVDS_TOBF_ctrl;
    Tdel_rec del_CP_clkin;
    Tdel_rec del_CP_enin;
    Tdel_rec del_preplace;
    Tab<Tdel_rec, 1, 42> del_KPE_timing_mod;
};

inline constexpr size_t del_all_rec_size = 12817492;
static_assert(sizeof(Tdel_rec) == 80 && sizeof(Tdel_rec_tri) == 48 && sizeof(Tentry_rec) == 6 &&
              sizeof(Tdel_entry) == 36 && sizeof(TRAM_del_rec) == 69956);
static_assert(sizeof(Tdel_all_rec) == del_all_rec_size);
static_assert(std::is_trivially_copyable_v<Tdel_all_rec> && std::is_standard_layout_v<Tdel_all_rec>);
static_assert(std::endian::native == std::endian::little, "the delay file image is little-endian");

}  // namespace Lib_fpga
