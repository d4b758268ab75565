// Configuration words of fabric cells, computed from a placed and routed
// element: the 80-bit logic cell word (control word cfg_seq bits 23..0, then
// LUT word cfg_comb bits 55..0), the global output buffer and clock input
// words, and the configuration bytes of an IO buffer; and the hexadecimal
// text forms the netlist writers print them in. Nothing here changes the model.
#pragma once
#include <cstdint>
#include <string>

#include "netlist/_lib_fpga_elem.h"
#include "netlist/_lib_fpga_pin.h"
#include "netlist/caeconst.h"

namespace Netprint {

// use_inp_inv: the per-input inversion marks of the element count as one more
// inversion. no_inv: the inversion bits of the LUT input references are
// ignored (constant 1 stays 1).
void Gen_KPE_CFG(const Caeconst::Tnetline& Pnetline, const Lib_fpga::TKPE_array& KPE_array, bool use_inp_inv,
                 bool no_inv, uint64_t& cfg_seq, uint64_t& cfg_comb);
// The LUT word w with half 2's tables (L00, L01, L10) taken from tables.
inline uint64_t with_half2_tables(uint64_t w, uint64_t tables) {
    return (w & ~uint64_t{0x000F00FF}) | (tables & 0x000F00FF);
}
void Gen_GLBOUT_CFG(const Caeconst::Tnetline& Pnetline, const Lib_fpga::TKPE_array& KPE_array,
                    uint64_t& cfg_glbout);
void Gen_CLKIN_CFG(const Caeconst::Tnetline& Pnetline, const Lib_fpga::TKPE_array& KPE_array,
                   uint64_t& cfg_clkin);

// [8, IO word bytes 0..7] or, for an LVDS pin, [9, IO word bytes, LVDS byte].
Lib_fpga::Tbyte_arr Gen_gpio_pin_cfg(const Lib_fpga::Tpin& pin);
// The bytes of the element's pin record; ten zero bytes for a pin without a
// die pad (pin_die_no 50000).
void Gen_Buffer_CFG(const Caeconst::Tnetline& Pnetline, const Lib_fpga::TKPE_array& KPE_array,
                    const Lib_fpga::Tpin_array& Pin_array, Lib_fpga::Tbyte_arr& CFG_data);

// Upper-case hexadecimal in groups of four digits joined by "_" (the leading
// group shorter where the width is not a multiple of 16 bits).
std::string hv24(uint32_t inp);  // "HH_HHHH"
std::string hv32(uint32_t inp);  // "HHHH_HHHH"
std::string hv48(uint64_t inp);  // "HHHH_HHHH_HHHH"
std::string hv56(uint64_t inp);  // "HH_HHHH_HHHH_HHHH"
std::string hv64(uint64_t inp);  // "HHHH_HHHH_HHHH_HHHH"

}  // namespace Netprint
