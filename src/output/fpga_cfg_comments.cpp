#include "output/fpga_cfg_comments.h"

#include <algorithm>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_fabric.h"
#include "chip/fpga_generic_options.h"
#include "common/exceptions.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/netprint.h"
#include "netlist/netprint_cfg.h"
#include "output/fpga_cfg_image.h"
#include "output/fpga_cfg_state.h"

namespace Fpga_cfg {

namespace {

using Lib_fpga::Tpos;
using Strings_::fstr;
using Strings_::h8;

constexpr int32_t unusable_slot = 2000000000;

const std::string deposit_top = "// deposit tb_kv128g1d1_top.i_kv128g1d1_top.";
// Built from deposit_top, so it must stay below it: constants of one file are initialised in the
// order they are written.
const std::string core_wrap = deposit_top + "i_kv128_core_wrap.";
const std::string latch_value = ".RI09T_KVHVTL8_CFGLH8PQX010_inst.value";

const Fpga_generic::TFPGA_generic& model() { return *Lib_fpga::state.nl_global; }

// One line of the text file; a failed write ends the run as an I/O error.
void emit(const std::string& s) {
    state.cfg_file << s << '\n';
    if (!state.cfg_file) throw Exceptions::InOutError("write to " + state.cfg_file_name + " failed");
}

// Slot s (0, 1) of the site; unusable slots read as empty.
int32_t slot(int32_t x, int32_t y, int32_t s) {
    const auto& pos = model().KPEpos;
    if (!pos.contains(x, y)) return 0;
    // Negative entries pass through unchanged, and Write_KPE_comment relies on that to recognise
    // -1.
    const int32_t e = pos(x, y)[static_cast<size_t>(s)];
    return e >= unusable_slot ? 0 : e;
}

// a[i] of latch_order row r; an index beyond the row gives 0.
int32_t order(int32_t r, int32_t i) {
    const Torder& row = state.latch_order.at(static_cast<size_t>(r));
    return i >= 0 && i < static_cast<int32_t>(row.a.size()) ? row.a[static_cast<size_t>(i)] : 0;
}

// Character n (1-based) of a name, empty past its end.
std::string char_at(const std::string& s, size_t n) { return n >= 1 && n <= s.size() ? s.substr(n - 1, 1) : ""; }

const std::string& pin_name(size_t j) {
    static const std::string none;
    const auto* pins = model().Pin_array;
    return pins && j < pins->size() ? (*pins)[j].gpio_name : none;
}

std::string cfg_form(uint64_t seq, uint64_t comb) {
    return "80'h" + Netprint::hv24(static_cast<uint32_t>(seq)) + "_" + Netprint::hv56(comb);
}

std::string xy(int32_t x, int32_t y) { return "x" + fstr(x) + "y" + fstr(y); }

// Reorders each half byte alike: bit 0 stays, bit 3 moves to 1, bit 1 to 2 and bit 2 to 3. So 0x28
// becomes 0x42: the low 8 turns into 2 and the high 2 into 4.
uint8_t mux_bit_order(uint8_t b) {
    auto half = [](uint32_t h) { return (h & 1u) | ((h >> 3 & 1u) << 1) | ((h >> 1 & 1u) << 2) | ((h >> 2 & 1u) << 3); };
    return static_cast<uint8_t>(half(b & 0xFu) | (half(b >> 4 & 0xFu) << 4));
}

}  // namespace

// The right and top sides move out by 2, the left and bottom by 1, and offs shifts along the side.
// With xsize_i 160, (161, 5) and offs 1 give (163, 6) on side 1. Each test looks at pos, not r, so
// at a corner the last match decides: (-1, -1) counts as side 4.
Tpos Mod_pos(Tpos pos, int32_t offs, int32_t& side) {
    Tpos r = pos;
    if (pos.x == state.xsize_i + 1) r = {pos.x + 2, pos.y + offs}, side = 1;
    if (pos.y == state.ysize_i + 1) r = {pos.x + offs, pos.y + 2}, side = 2;
    if (pos.x == -1) r = {pos.x - 1, pos.y + offs}, side = 3;
    if (pos.y == -1) r = {pos.x + offs, pos.y - 1}, side = 4;
    return r;
}

std::string Gen_legend(int32_t netindex) {
    const auto* net = model().Net;
    const Caeconst::Tnetline* P = net ? net->netline(netindex) : nullptr;
    if (P == nullptr || P->empty() || (*P)[0] < 0) return "";
    // Element 0 of the netline tells where the legend stands: a 3 there means element 5. A line
    // too short to hold it gives an empty text.
    const size_t k = static_cast<size_t>((*P)[0]) + 2;
    if (k >= P->size()) return "";
    return Strings_::rtrim(Netprint::PrintNet_legend((*P)[k], (*P)[0]));
}

void Write_KPE_comment(int32_t x, int32_t y, int32_t line, uint8_t CFG_byte, int32_t group_idx,
                       const std::string& comment, const Lib_fpga::Tbyte_arr& command_data, bool disp_cfg) {
    std::string s = h8(CFG_byte) + comment + xy(x, y) + " KPE[" + fstr(line) + "]";
    // The KPE's ten bytes from the payload of the block (payload byte j is element 4 + j).
    const int32_t n = command_data.size() > 2 ? command_data[2] : 0;
    // The first seven bytes form the 56-bit comb word and the last three the 24-bit seq word,
    // lowest byte first. For group_idx 2 and b 1, j is 11 and the byte is element 15. Bytes beyond
    // the payload length count as 0.
    uint64_t comb = 0, seq = 0;
    for (int32_t b = 1; b <= 10; ++b) {
        const int32_t j = 10 * (group_idx - 1) + b;
        const size_t idx = static_cast<size_t>(4 + j);
        const uint64_t v = j >= 1 && j <= n && idx < command_data.size() ? command_data[idx] : 0;
        if (b <= 7)
            comb |= v << (8 * (b - 1));
        else
            seq |= v << (8 * (b - 8));
    }
    const bool core = check_on_die_core_cfg(x, y);
    const int32_t e1 = core ? slot(x, y, 0) : 0;
    const int32_t e2 = core ? slot(x, y, 1) : 0;
    if (line == 0 && (e1 > 0 || e2 != 0)) {
        s += "  ";
        if (e1 > 0 && e1 == e2) {
            s += "net1 = net2: _a" + fstr(e1) + "  " + Gen_legend(e1);
        } else {
            if (e1 > 0) s += "_a" + fstr(e1) + "  " + Gen_legend(e1) + "    ";
            if (e2 > 0) s += "_a" + fstr(e2) + "  " + Gen_legend(e2);
        }
    }
    if (disp_cfg) {
        if (e1 == -1) {
            if (line == 1) s += "  " + cfg_form(seq, comb) + " power reduction blocking CP-lines";
        } else if (line == 1) {
            state.save_KPE_CFG_comb = comb;
            state.save_KPE_CFG_seq = seq;
            if (seq != 0 || comb != 0) s += "  " + cfg_form(seq, comb) + " modified with path inversions";
        } else if (line == 2) {
            int32_t code = 0;
            Gen_combined_cfg(x, y, false, state.save_KPE_CFG_path_seq, state.save_KPE_CFG_path_comb, code);
            if (state.save_KPE_CFG_path_seq != 0 || state.save_KPE_CFG_path_comb != 0)
                s += "  " + cfg_form(state.save_KPE_CFG_path_seq, state.save_KPE_CFG_path_comb) + " from netlist";
        } else if (line == 3) {
            const uint64_t ds = state.save_KPE_CFG_seq ^ state.save_KPE_CFG_path_seq;
            const uint64_t dc = state.save_KPE_CFG_comb ^ state.save_KPE_CFG_path_comb;
            if (ds != 0 || dc != 0)
                s += "      " + Netprint::hv24(static_cast<uint32_t>(ds)) + "_" + Netprint::hv56(dc) + " difference";
        }
    }
    emit(s);
    Write_set_latches(order(1, line), CFG_byte, x, y, "", Tmode::KPE);
}

void Write_GPIO_comment(int32_t i_latch, int32_t x_deco, int32_t y_deco, int32_t x, int32_t y, int32_t line,
                        uint8_t CFG_byte, const std::string& comment, bool gpio_exists) {
    // A rim coordinate of -1 is looked up as 0, for the pin search and the slot alike; the deposit
    // line uses x_deco and y_deco instead.
    const Tpos pos{x == -1 ? 0 : x, y == -1 ? 0 : y};
    if (!gpio_exists) {
        emit(h8(CFG_byte) + comment + "GPIO not used");
        return;
    }
    size_t j = 0;
    if (const auto* pins = model().Pin_array; pins && !pins->empty()) {
        // Entry 0 holds the pin count in pin_die_no, and pins start at 1. A negative count is
        // raised to 0 before the cast, which would otherwise make it huge and let the loop run
        // over the whole array.
        const size_t count = std::min(static_cast<size_t>(std::max((*pins)[0].pin_die_no, 0)), pins->size() - 1);
        for (size_t p = 1; p <= count; ++p)
            if ((*pins)[p].pos_pin == pos) j = p;
    }
    std::string name;
    std::string s;
    if (line == 8) {
        // The suffix goes at the end because Write_set_latches picks the bank and block out of the
        // name by character position.
        name = pin_name(j) + "LVDS";
        if (CFG_byte == 0) {
            emit(h8(0) + comment + "no LVDS used");
            return;
        }
        s = h8(CFG_byte) + comment + "LVDS used";
    } else {
        name = pin_name(j);
        s = h8(CFG_byte) + comment + name;
        if (line == 0) {
            const int32_t e1 = slot(pos.x, pos.y, 0);
            if (e1 > 0) s += "  _a" + fstr(e1) + "  " + Gen_legend(e1) + "  at " + xy(pos.x, pos.y);
        }
    }
    emit(s);
    Write_set_latches(i_latch, CFG_byte, x_deco, y_deco, name, Tmode::GPIO);
}

void Write_IOedge_comment(int32_t i_latch, int32_t x, int32_t y, int32_t line, uint8_t CFG_byte,
                          const std::string& comment, bool gpio_exists) {
    if (!gpio_exists) {
        emit(h8(CFG_byte) + comment + "edge_io not used");
        return;
    }
    emit(std::string() + h8(CFG_byte) + comment + "edge_io_EN" + fstr(line) + " at " + xy(x, y));
    // The latch number is worked out here and passed as text, since the EDGE_IO case appends the
    // name as it is and does not use i.
    Write_set_latches(i_latch, CFG_byte, x, y, fstr(state.latch_order[4].start_no + order(4, line)), Tmode::EDGE_IO);
}

void Write_edge_comment(int32_t i_latch, int32_t x, int32_t y, int32_t line, int32_t side, uint8_t CFG_byte,
                        const std::string& comment) {
    std::string name;
    int32_t n = 0;
    switch (side) {
        case 1: name = "right_edge", n = 3; break;
        case 2: name = "top_edge", n = 3; break;
        case 3: name = "left_edge", n = 3; break;
        case 4: name = "bottom_edge", n = 6; break;
        default: break;
    }
    // Each side has n enables at two neighbouring positions, so lines from 2 * n up hold nothing.
    // A side outside 1..4 leaves n at 0 and ends here for any line from 0 up, before side + 4
    // picks a row.
    if (line >= 2 * n) {
        emit(h8(CFG_byte) + comment + "not used");
        return;
    }
    const int32_t a_nr = line < n ? line : line - n;
    int32_t moved_side = side;
    const Tpos pos = Mod_pos({x, y}, line < n ? 0 : 1, moved_side);
    emit(std::string() + h8(CFG_byte) + comment + name + "_EN" + fstr(a_nr) + " at " + xy(pos.x, pos.y));
    const Torder& row = state.latch_order[static_cast<size_t>(side + 4)];
    Write_set_latches(i_latch, CFG_byte, pos.x, pos.y, name + "_a" + fstr(row.start_no + order(side + 4, a_nr)),
                      Tmode::EDGE);
}

void Write_set_latches(int32_t i, uint8_t CFG_byte, int32_t x_deco, int32_t y_deco, const std::string& edge_name,
                       Tmode mode) {
    if (CFG_byte == 0) return;
    // Mux bytes are shown in the bit order of the latch cell. The reordering only moves bits, so a
    // byte that passed the zero test stays non-zero.
    if (mode == Tmode::INMUX || mode == Tmode::SB) CFG_byte = mux_bit_order(CFG_byte);
    if (!Fpga_generic::options._debug) return;
    const std::string V = "8'h" + h8(CFG_byte);
    const std::string periphery = deposit_top + "i_kv128g1d1_periphery.";
    // PLL mode also covers the clock latches: i 0..11 is a PLL latch, 12..15 goes to i_clkin and
    // 16..23 to i_clkmux. For the last two, edge_name must carry the latch number.
    if (mode == Tmode::PLL) {
        if (i >= 0 && i <= 11)
            emit(std::string() + periphery + "i_pll_wrap_PLL" + fstr(x_deco - 1) + ".CFG_LATCH_PLL" + fstr(y_deco) + ".cfg_latches[" + fstr(i) + "].CFG_LATCH_i" + latch_value + "  " + V);
        else if (i >= 12 && i <= 15)
            emit(std::string() + periphery + "i_clkin._a" + edge_name + latch_value + "  " + V);
        else if (i >= 16 && i <= 23)
            emit(std::string() + periphery + "i_clkmux._a" + edge_name + latch_value + "  " + V);
        return;
    }
    if (check_on_die_core_cfg(x_deco, y_deco)) {
        if (mode != Tmode::KPE && mode != Tmode::INMUX && mode != Tmode::SB) return;
        int32_t cx = 0, cy = 0, tx = 0, ty = 0;
        Fpga_generic::xy2tile_pos(x_deco, y_deco, cx, cy, tx, ty);
        const std::string tile = core_wrap + "i_core_x160_y128.tile_core_" + Strings_::pos_string(tx, ty) + ".";
        // For a KPE, i has already been mapped through row 1 by the caller, so only start_no is
        // added. The GPIO case below gets a raw index and maps it through row 2 itself.
        if (mode == Tmode::KPE)
            emit(tile + "_aKPE" + Strings_::pos_string(cx, cy) + "._a" + fstr(state.latch_order[1].start_no + i) + latch_value + "  " + V);
        else
            emit(tile + "_aCFG_L8" + Strings_::pos_string(cx, cy) + "d" + fstr(i) + ".CFG_LATCH" + latch_value + "  " + V);
        return;
    }
    switch (mode) {
        case Tmode::SB:
            emit(std::string() + core_wrap + "i_core_x160_y128._aCFG_L8" + Strings_::pos_string(x_deco, y_deco) + "d" + fstr(i) + ".CFG_LATCH" + latch_value + "  " + V);
            break;
        case Tmode::GPIO: {
            // The path is read from fixed places in the pin name, counted from 1. A name like
            // GPIO_S2_B[4] gives side S at 6, bank 2 at 7, half B at 9 and block 4 at 11. Bank
            // digit 3 is written as CFG. A name without A or B at 9 gets only the pads prefix.
            const std::string half = char_at(edge_name, 9);
            if (half != "A" && half != "B") {
                emit(std::string() + deposit_top + "i_kv128g1d1_pads.");
                break;
            }
            const std::string bank_digit = char_at(edge_name, 7);
            const std::string bank = bank_digit == "3" ? "CFG" : bank_digit;
            emit(std::string() + deposit_top + "i_kv128g1d1_pads.i_rio25_gpio_bank" + char_at(edge_name, 6) + "_" + bank + ".i_rio_io_block_" + char_at(edge_name, 11) + (half == "A" ? ".i_io_select_bsd_wrap_a.i_half_io_select." : ".i_io_select_bsd_wrap_b.i_half_io_select.") + "_a" + fstr(state.latch_order[2].start_no + order(2, i)) + latch_value + "  " + V);
            break;
        }
        case Tmode::EDGE_IO:
            emit(std::string() + core_wrap + "i_edge_io_" + Strings_::pos_string(x_deco, y_deco) + "._a" + edge_name + latch_value + "  " + V);
            break;
        case Tmode::EDGE: {
            // The edge name joins instance and latch, as in right_edge_a12. It is split at "_a" so
            // that the position can go between them: i_right_edge_, the position, a dot, then
            // _a12.
            const size_t c = edge_name.find("_a");
            const std::string head = c == std::string::npos ? edge_name : edge_name.substr(0, c);
            const std::string tail = c == std::string::npos ? "" : edge_name.substr(c);
            emit(std::string() + core_wrap + "i_" + head + "_" + Strings_::pos_string(x_deco, y_deco) + "." + tail + latch_value + "  " + V);
            break;
        }
        default: break;
    }
}

}  // namespace Fpga_cfg
