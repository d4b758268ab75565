// Type words of netlines. Every component line carries one in the word after
// its input list (the second word of its first output group; groups added
// later get a copy, only the first counts). The top two bits select the form:
//
//   bit 31 bit 30  form                        remaining bits
//   0      0       generic library cell        16-28 row of l_generic, 0-15 name record
//   1      0       primitive (NameReplTab row) 0-28 the row 1..42
//   1      1       mapped KPE element          the kind fields below
//   0      1       mapped IO buffer            16-28 row of l_generic, 0-3 IO kind
//
// KPE fields: bits 0-5 combinational kind of half 1 (n_KPE_c_arr), 6-11 its
// sequential kind (n_KPE_s_arr), 12-15 output mode (n_KPE_co_arr), 16-21 and
// 22-27 the two kinds of half 2, bit 28 always 0, bit 29 set when the element
// needs both input groups (inputs 1-4 and 5-8) so no second element may share
// its site. A kind 0 is "none". An element with bits 16-27 and 29 clear uses
// one half of a KPE.
//
// Reduce::TabIndex decodes the form the way the passes have always done it:
// a mapped IO buffer still decodes as its generic cell (kind 0).
#pragma once
#include <cstdint>

#include "netlist/_lib_fpga.h"

namespace Lib_fpga {

inline constexpr uint32_t type_top_bits = 0xC0000000u;
inline constexpr uint32_t type_kpe = 0xC0000000u;        // both top bits: a KPE element
inline constexpr uint32_t type_primitive = 0x80000000u;  // bit 31 alone
inline constexpr uint32_t type_io_buffer = 0x40000000u;  // bit 30 alone
inline constexpr uint32_t type_in8 = 0x20000000u;        // KPE: both input groups in use

enum class TypeForm : uint8_t { generic, primitive, kpe, io_buffer };

constexpr TypeForm type_form(int32_t w) {
    switch (static_cast<uint32_t>(w) & type_top_bits) {
        case type_kpe: return TypeForm::kpe;
        case type_primitive: return TypeForm::primitive;
        case type_io_buffer: return TypeForm::io_buffer;
        default: return TypeForm::generic;
    }
}
constexpr bool is_kpe_word(int32_t w) { return type_form(w) == TypeForm::kpe; }

// ---- kind codes (rows of the kind tables) ----

// Combinational kinds, n_KPE_c_arr; rows 29, 31 and 32 are unnamed.
enum TCombKind : int32_t {
    kc_none = 0, kc_OR = 1, kc_AND = 2, kc_XOR = 3, kc_ANDOR = 4, kc_ORAND = 5, kc_ICOMP = 6,
    kc_MX2a = 7, kc_MX2b = 8, kc_MX4a = 9, kc_MX4b = 10, kc_MX8 = 11, kc_ANDXOR = 12,
    kc_ADDF = 13, kc_ADDF2 = 14, kc_ADDFx = 15, kc_ADDF2x = 16, kc_MULT = 17, kc_MULTFa = 18, kc_MULTFb = 19,
    kc_0 = 20, kc_1 = 21, kc_C_MUX = 22, kc_C_MUXOR = 23, kc_C_OR = 24, kc_C_XOR = 25, kc_C_CAT = 26,
    kc_Route1 = 27, kc_Route2 = 28, kc_CP_route = 30, kc_CY = 33, kc_CY2 = 34, kc_CYx = 35, kc_CY2x = 36,
    kc_L2T4 = 37, kc_L2T5 = 38,
};

// Sequential and macro kinds, n_KPE_s_arr; rows 7 and 19-23 are unnamed.
enum TSeqKind : int32_t {
    ks_none = 0, ks_D = 1, ks_T = 2, ks_L = 3, ks_DRS = 4, ks_LRS = 5, ks_DST = 6,
    ks_RAM = 8, ks_DCM = 9, ks_KV_PLL = 10, ks_GLBOUT = 11, ks_CLKIN = 12, ks_BUFG = 13, ks_SERDES = 14,
    ks_FREQ_CNT = 15, ks_CFG_CTRL = 16, ks_USR_RSTN = 17, ks_IO_SEL = 18,
    ks_C_0_1 = 24, ks_Carry = 25, ks_Bridge = 26, ks_COUT1 = 27, ks_COUT2 = 28, ks_POUT1 = 29, ks_POUT2 = 30,
    ks_RAM_I1 = 31, ks_RAM_I2 = 32,
};

// Output modes, n_KPE_co_arr.
enum TOutMode : int32_t { ko_none = 0, ko_O_0 = 1, ko_O_1 = 2, ko_O_O1 = 3, ko_O_O2 = 4, ko_O_MUX = 5, ko_O_OR = 6, ko_O_OR2 = 7 };

// Rows of NameReplTab (the code in a primitive type word).
enum TReplRow : int32_t {
    rr_OR = 1, rr_AN = 2, rr_EXO = 3, rr_DS = 4, rr_DS3 = 5, rr_DS4 = 6,
    rr_D = 7, rr_DLT = 8, rr_DR = 9, rr_DLTR = 10, rr_DRS = 11, rr_DLTRS = 12, rr_DRSE = 13, rr_DLTRSE = 14,
    rr_DST = 15, rr_ADDF = 16, rr_ANDCY = 17, rr_FPGA_RAM = 18, rr_DCM = 19, rr_KV_PLL = 20, rr_KV_SERDES = 21,
    rr_KV_FREQ_CNT = 22, rr_KV_CFG_CTRL = 23, rr_KV_USR_RSTN = 24, rr_MULT = 25, rr_KV_IO_SEL = 26,
    rr_GLBOUT = 27, rr_CLKIN = 28, rr_BUFG = 29, rr_CY = 30, rr_L2T4 = 31, rr_L2T5 = 32, rr_FPGA_FIFO = 33,
    rr_NO = 34, rr_NA = 35, rr_EXN = 36, rr_DSN = 37, rr_DS4T = 38, rr_DN = 39, rr_DXLT = 40, rr_Carry = 41,
    rr_Bridge = 42,
};

// TKPE_Elem.special_comp; the hard-block codes equal NameReplTab's column.
enum TSpecialComp : int32_t {
    sc_empty = -1,  // a record nobody has labelled yet
    sc_logic = 0,   // KPE logic element
    sc_ram = 1,     // RAM or FIFO block
    sc_pll = 2,     // PLL or DCM
    sc_bufg = 3,
    sc_glbout = 4,
    sc_clkin = 5,
    sc_serdes = 6,
    sc_freq_cnt = 7,
    sc_cfg_ctrl = 8,
    sc_usr_rstn = 9,
    sc_mult = 10,
    sc_io_sel = 11,      // set by placement
    sc_io_buffer = -10,  // set by the IO-buffer marking of the mapper
};

// IO kind bits of a mapped IO buffer word; IO_arr names the combinations.
enum TIOKind : int32_t { io_input = 1, io_output = 2, io_tristate = 4, io_lvds = 8 };

// ---- KPE words ----

struct KpeKinds {
    int32_t c1 = 0;  // combinational kind of half 1
    int32_t s1 = 0;  // sequential kind of half 1
    int32_t co = 0;  // output mode
    int32_t c2 = 0;
    int32_t s2 = 0;
    bool in8 = false;  // bit 29
    constexpr bool half1() const { return c1 > 0 || s1 > 0; }
    constexpr bool half2() const { return c2 > 0 || s2 > 0; }
    constexpr bool operator==(const KpeKinds&) const = default;
};

// The fields of any word split as a KPE word (the caller checks the form).
constexpr KpeKinds kpe_kinds(int32_t w) {
    const auto u = static_cast<uint32_t>(w);
    KpeKinds k;
    k.c1 = static_cast<int32_t>(u & 0x3Fu);
    k.s1 = static_cast<int32_t>((u >> 6) & 0x3Fu);
    k.co = static_cast<int32_t>((u >> 12) & 0xFu);
    k.c2 = static_cast<int32_t>((u >> 16) & 0x3Fu);
    k.s2 = static_cast<int32_t>((u >> 22) & 0x3Fu);
    k.in8 = (u & type_in8) != 0;
    return k;
}

// A KPE word of these kinds (each kept to its field width).
constexpr int32_t kpe_word(const KpeKinds& k) {
    const uint32_t u = type_kpe | (static_cast<uint32_t>(k.c1) & 0x3Fu) | (static_cast<uint32_t>(k.s1) & 0x3Fu) << 6 |
                       (static_cast<uint32_t>(k.co) & 0xFu) << 12 | (static_cast<uint32_t>(k.c2) & 0x3Fu) << 16 |
                       (static_cast<uint32_t>(k.s2) & 0x3Fu) << 22 | (k.in8 ? type_in8 : 0u);
    return static_cast<int32_t>(u);
}
constexpr int32_t kpe_word(int32_t c1, int32_t s1 = 0, int32_t co = 0, int32_t c2 = 0, int32_t s2 = 0) {
    return kpe_word(KpeKinds{c1, s1, co, c2, s2, false});
}

// The word of a gate mapped into a KPE line: the row's kind as half 1's
// combinational kind. A row whose KPE column is 0 gives a KPE word without kinds.
inline int32_t gate_word(int32_t row) { return kpe_word(NameReplTab[static_cast<size_t>(row)].KPE); }
// The word of a register or latch line: the row's kind as half 1's sequential kind.
inline int32_t register_word(int32_t row) { return kpe_word(0, NameReplTab[static_cast<size_t>(row)].KPE); }

// Replaces the combinational kind of one half (1 or 2) in a KPE word.
constexpr int32_t with_comb_kind(int32_t w, int32_t half, int32_t kind) {
    const int shift = half == 1 ? 0 : 16;
    const uint32_t u = (static_cast<uint32_t>(w) & ~(0x3Fu << shift)) | (static_cast<uint32_t>(kind) & 0x3Fu) << shift;
    return static_cast<int32_t>(u);
}
constexpr int32_t comb_kind(int32_t w, int32_t half) { return half == 1 ? kpe_kinds(w).c1 : kpe_kinds(w).c2; }

// ---- the other forms ----

constexpr int32_t primitive_word(int32_t row) { return static_cast<int32_t>(type_primitive | static_cast<uint32_t>(row)); }
constexpr int32_t primitive_row(int32_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w) & 0x1FFFFFFFu); }

constexpr int32_t generic_word(int32_t row, int32_t name_record) {
    return static_cast<int32_t>((static_cast<uint32_t>(row) & 0x1FFFu) << 16 | (static_cast<uint32_t>(name_record) & 0xFFFFu));
}
// The generic library row of a generic or IO-buffer word.
constexpr int32_t generic_row(int32_t w) { return static_cast<int32_t>((static_cast<uint32_t>(w) >> 16) & 0x1FFFu); }

// A generic word (or an IO word) turned into the IO-buffer word of that cell.
constexpr int32_t io_buffer_word(int32_t w, int32_t io_kind) {
    return static_cast<int32_t>((static_cast<uint32_t>(w) & 0x1FFF0000u) | type_io_buffer |
                                (static_cast<uint32_t>(io_kind) & 0xFu));
}
constexpr int32_t io_kind(int32_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w) & 0xFu); }

// ---- LUT-tree value (TKPE_Elem.comb_LUT_value) ----

// Nibble positions of the seven LUT2 tables: L00 takes inputs 1 and 2, L01
// inputs 3 and 4, L02 5 and 6, L03 7 and 8, L10 takes L00 and L01, L11 L02
// and L03, L20 L10 and L11.
enum TLutNode : int32_t { lut_L00 = 0, lut_L01 = 1, lut_L02 = 2, lut_L03 = 3, lut_L10 = 4, lut_L11 = 5, lut_L20 = 6 };
constexpr uint64_t lut_nibble(uint64_t value, int32_t node) { return (value >> (4 * node)) & 0xFu; }
constexpr uint64_t lut_with(uint64_t table, int32_t node) { return (table & 0xFu) << (4 * node); }

}  // namespace Lib_fpga
