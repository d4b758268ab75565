// Configuration vectors of logic-cell parts and the carry and propagate claims.
#include <cstdio>

#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/netprint_cfg.h"
#include "netlist/newnet.h"
#include "output/verilog_kpe_fast.h"

namespace Verilog_kpe_fast {

namespace {

bool bit(uint64_t w, int b) { return ((w >> b) & 1u) != 0; }
// Bits 36-38, a value from 0 to 7.
int32_t carry_mode(uint64_t cfg_comb) { return static_cast<int32_t>((cfg_comb >> 36) & 7u); }
// A value whose nibble k holds digit k.
uint64_t nibbles(const std::vector<bool>& d) {
    // Digits 0 and 2 set give 0x101, which prints in hexadecimal as a row of binary digits. At
    // most 16 digits fit into the 64-bit value.
    uint64_t v = 0;
    for (size_t k = 0; k < d.size(); ++k)
        if (d[k]) v |= uint64_t{1} << (4 * k);
    return v;
}

}  // namespace

// Collects nine flags, prints each as one digit and puts digit 8 leftmost. Part 1 and part 4 see
// their own share of cfg_comb.
std::string Gen_comb_config(const TKPE_parts_in& k, int32_t part) {
    const uint64_t c = k.cfg_comb;
    const bool wide = bit(static_cast<uint64_t>(static_cast<uint32_t>(k.comp_type)), 29);
    const int32_t F = carry_mode(c);
    const int32_t co_type = (k.comp_type >> 12) & 0xF;
    std::vector<bool> d(9);
    // Digits 0 and 1 belong to part 4, digits 2 and 3 to part 1. A wide cell gives both pairs to
    // the part being written.
    d[0] = (part == 4 || wide) && bit(c, 32);
    d[1] = (part == 4 || wide) && bit(c, 33);
    d[2] = (part == 1 || wide) && bit(c, 34);
    // the product AND of PINX is the full cell's PX1 only when bit 46 asks for it
    d[3] = (part == 1 || wide) && bit(c, 35) && bit(c, 46);
    d[4] = k.is_MULT ? co_type > 0 || bit(c, 52) : part == 1 && F == 5;
    d[5] = !k.is_MULT && part == 1 && (F == 1 || F == 2 || F == 3 || F == 7);
    d[6] = bit(c, 41);
    d[7] = !k.is_MULT && part == 4;
    // Output inversion: bit 0 of inv_LUT_out for part 1, bit 1 for part 4. part_input relies on
    // this assignment when part 5 stores the net of half 1.
    d[8] = part == 1 ? (k.inv_LUT_out & 1) != 0 : part == 4 && (k.inv_LUT_out & 2) != 0;
    // The 48-bit value prints as twelve hexadecimal digits and the first three are dropped. With
    // digits 0 and 8 set the result is 9'b100000001.
    return "9'b" + Netprint::hv48(nibbles(d)).substr(3);
}

// Needed because part_input ties inputs 1-4 of part 1 to a constant in a cell without the 8-input
// mark, so signals there would be lost. A used second half, a wide cell or low inputs without
// signals give "".
std::string fast_form_gap(int32_t tw, bool low_signals) {
    const int32_t c1 = tw & 0x3F, c2 = (tw >> 16) & 0x3F;
    if (!low_signals || c2 != 0 || bit(static_cast<uint64_t>(static_cast<uint32_t>(tw)), 29)) return "";
    if (c1 <= 0 || static_cast<size_t>(c1) >= Lib_fpga::n_KPE_c_arr.size()) return "";
    const Lib_fpga::TKPEconf& kind = Lib_fpga::n_KPE_c_arr[static_cast<size_t>(c1)];
    if (!kind.chain_able) return "";
    // These chainable kinds are accepted although signals are present on inputs 1-4.
    switch (c1) {
        case Lib_fpga::kc_MULT:
        case Lib_fpga::kc_MULTFa:
        case Lib_fpga::kc_MULTFb:
        case Lib_fpga::kc_Route1:
        case Lib_fpga::kc_Route2:
        case Lib_fpga::kc_CP_route: return "";
        default: break;
    }
    return kind.name + " in its first half reads inputs 1-4 without the 8-input mark, which the fast-simulation "
                       "parts cannot compute";
}

std::string Gen_L2T_table(const TKPE_parts_in& k, int32_t part) {
    const auto t = static_cast<uint32_t>(k.comp_type);
    const uint32_t c1 = t & 0x3F, c2 = (t >> 16) & 0x3F;
    const uint32_t c = part == 1 ? c1 : c2;
    if (c != Lib_fpga::kc_L2T4 && c != Lib_fpga::kc_L2T5) return "";
    // the seven tables as the configuration word holds them before the input
    // inversions, which the part's inputs carry themselves
    uint64_t W = k.comb_LUT_value & 0x0FFFFFFF;
    // Sets the upper two bits of the highest table: 0x0123456 becomes 0xC123456.
    if (part == 1 && c1 == Lib_fpga::kc_L2T4) W |= 0x0C000000;  // the top table passes half 1's tree
    if (part == 1 && c1 == Lib_fpga::kc_L2T5) {
        // the fifth input: input 1 passed on, or the gate of half 2
        if (c2 == 0) W |= 0x000A000A;
        // The bound keeps the index within the kinds that may stand in half 2; c2 = 0 was handled
        // in the line above.
        if (c2 >= 1 && c2 <= 36) W = Netprint::with_half2_tables(W, Lib_fpga::n_KPE_c_arr[c2].KPE_conf);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%07llX", static_cast<unsigned long long>(W));
    return "28'h" + std::string(buf);
}

// Eight flags for the half's register, preceded by its initial value. Parts 2 and 5 take digits 0,
// 1 and 7 from different bits and share digits 3 to 6.
std::string Gen_seq_config(const TKPE_parts_in& k, int32_t part) {
    const uint64_t s = k.cfg_seq, c = k.cfg_comb;
    const bool p2 = part == 2;
    std::vector<bool> d(8);
    d[0] = bit(s, p2 ? 3 : 5);
    d[1] = bit(s, p2 ? 4 : 6);
    // Bit 55 of cfg_comb concerns part 5 alone, which is why Gen_CP_config clears it.
    d[2] = !p2 && bit(c, 55);
    d[3] = bit(s, 7);
    d[4] = bit(s, 22);
    d[5] = bit(s, 23);
    d[6] = bit(s, 21);
    d[7] = bit(s, p2 ? 16 : 17);
    // An FF_init of 16 means start value 0 and 17 means 1; other values leave the register
    // unknown. With digits 0 and 1 set, 16 gives 9'b0_00000011.
    const std::string init = k.FF_init == 16 ? "0" : k.FF_init == 17 ? "1" : "X";
    return "9'b" + init + "_" + Netprint::hv32(static_cast<uint32_t>(nibbles(d)));
}

std::string Gen_CP_config(uint64_t cfg_comb) {
    // Bits 36 to 54 remain, 19 in all, provided cfg_comb has no bits above 55. They fit into the
    // last five of the eight printed digits.
    const uint64_t v = (cfg_comb & ~(uint64_t{1} << 55)) >> 36;
    return "19'h" + Netprint::hv32(static_cast<uint32_t>(v)).substr(3);
}

void gen_cp_o_cons(uint64_t cfg_seq, uint64_t cfg_comb, int32_t& cp_o1_pin, int32_t& cp_o2_pin) {
    cp_o1_pin = 0;
    cp_o2_pin = 0;
    const bool x = bit(cfg_comb, 41);
    // bit 54 sends the propagate line to one half and the carry line to the other
    const int32_t prop = x ? 6 : 7, carry = x ? 3 : 4;
    // The CP_O input is selected when the lower bit of the pair is 0 and the upper one is 1. With
    // bits 41 and 54 clear, part 2 reads output 7 and part 5 output 4; setting bit 54 swaps them.
    if (!bit(cfg_seq, 3) && bit(cfg_seq, 4)) cp_o1_pin = bit(cfg_comb, 54) ? carry : prop;
    if (!bit(cfg_seq, 5) && bit(cfg_seq, 6)) cp_o2_pin = bit(cfg_comb, 54) ? prop : carry;
}

bool Check_ouput_part(int32_t pin, int32_t part, uint64_t cfg_comb, bool is_MULT) {
    if (is_MULT) return true;
    // These parts may drive what is offered to them, but they come after parts 1 and 4 and so get
    // just the outputs still unclaimed.
    if (part == 5 || part == 6) return true;
    if (part != 1 && part != 4) return false;
    const int32_t F = carry_mode(cfg_comb);
    // The halves drive a carry output in carry modes 1, 3 and 6, and part 4 also in mode 2.
    if (!(F == 1 || F == 3 || F == 6 || (part == 4 && F == 2))) return false;
    const bool x = bit(cfg_comb, 41);
    // Bit 41 selects which carry line is in use, so a half can claim pin 3 or pin 4 but not both.
    // With mode 1, bit 41 set and bit 48 clear it is pin 3.
    if (pin == 3) return !bit(cfg_comb, 48) && x;
    if (pin == 4) return !bit(cfg_comb, 49) && !x;
    return false;
}

bool Check_CP_lines_used(const Caeconst::Tnetline& netline, int32_t used_CP_lines, int32_t max_out_pin) {
    for (int32_t V = 3; V <= 10 && V <= max_out_pin; ++V) {
        if ((used_CP_lines >> V) & 1) continue;
        const size_t head = static_cast<size_t>(Newnet::Search_output(netline, V));
        // The first load stands two places after the head of the output. -2 and -4 count as no
        // load, and a head too close to the end of the line is treated the same way.
        const int32_t first = head + 2 < netline.size() ? netline[head + 2] : -4;
        if (first != -2 && first != -4) return true;
    }
    return false;
}

}  // namespace Verilog_kpe_fast
