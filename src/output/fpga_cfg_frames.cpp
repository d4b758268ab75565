// Latch frames: the latch image goes out group by group, an addressing frame
// (one group, or all groups through X and Y masks) and a data frame with one
// commented line per latch byte.
#include "chip/fpga_generic_fabric.h"
#include "common/strings_.h"
#include "output/fpga_cfg.h"
#include "output/fpga_cfg_comments.h"
#include "output/fpga_cfg_image.h"

namespace Fpga_cfg {

using Lib_fpga::Tbyte_arr;
using Lib_fpga::Tpos;

// Element 0 holds the byte count and takes no part in the test. Bytes missing from a short vector
// count as zero.
bool Check_all_zero_cfg(const TCFG_latches& latches) {
    const auto& b = latches.CFG_latches;
    for (size_t i = 1; i <= 112 && i < b.size(); ++i)
        if (b[i] != 0) return false;
    return true;
}

namespace {

std::string xy(int32_t x, int32_t y) { return "x" + std::to_string(x) + "y" + std::to_string(y); }

// The image entry of the group at (x, y); a group outside the image reads as
// all zero.
TCFG_latches& group_at(int32_t x, int32_t y) {
    // The image starts at coordinate -1, so the index is the coordinate plus one. A negative value
    // wraps to a huge number in the cast, which is why the next line tests the sign before i or j
    // is used.
    const auto i = static_cast<size_t>(x + 1), j = static_cast<size_t>(y + 1);
    if (x + 1 >= 0 && y + 1 >= 0 && i < state.CFG.size() && j < state.CFG[i].size()) {
        auto& g = state.CFG[i][j];
        if (g.CFG_latches.size() < 113) g.CFG_latches.resize(113, 0);
        return g;
    }
    // One shared blank entry serves each position outside the image. It is rebuilt on every such
    // call, so nothing a caller writes into it survives, and the returned reference shows a blank
    // group again after the next one.
    static TCFG_latches empty;
    empty = TCFG_latches{};
    empty.CFG_latches.assign(113, 0);
    empty.CFG_latches[0] = 112;
    return empty;
}

// One byte carries two input multiplexers, so the line names plane + 1 and plane. x and y are the
// site shown in the comment, while x_deco and y_deco are the coordinates passed on to
// Write_set_latches.
void writeln_INMUX(int32_t i, uint8_t CFG_byte, int32_t x_deco, int32_t y_deco, int32_t x, int32_t y,
                   std::string_view legend, int32_t plane, const std::string& prefix) {
    std::string line = Strings_::h8(CFG_byte) + prefix + xy(x, y);
    line += legend;
    line += std::to_string(plane + 1) + "," + std::to_string(plane);
    writeln_cfg(line);
    Write_set_latches(i, CFG_byte, x_deco, y_deco, "", Tmode::INMUX);
}

void writeln_SB(int32_t i, uint8_t CFG_byte, int32_t x_deco, int32_t y_deco, int32_t x, int32_t y,
                const std::string& legend, const std::string& prefix) {
    writeln_cfg(Strings_::h8(CFG_byte) + prefix + xy(x, y) + legend);
    Write_set_latches(i, CFG_byte, x_deco, y_deco, "", Tmode::SB);
}

std::string sb_legend(int32_t k) {
    auto s = [](int32_t v) { return std::to_string(v); };
    // Bytes 64 to 93 come in fives for each pair of planes: two for the odd plane, one drive byte
    // for both, two for the even plane. Byte 72 gives q = 1 and r = 3, hence plane 4, matching
    // latch 73 in fill_big_sb.
    if (k < 94) {
        const int32_t q = (k - 64) / 5, r = (k - 64) % 5;
        if (r <= 1) return " SB_BIG plane " + s(2 * q + 1);
        if (r == 2) return " SB_DRIVE plane " + s(2 * q + 2) + "," + s(2 * q + 1);
        return " SB_BIG plane " + s(2 * q + 2);
    }
    // From byte 94 on, three bytes hold two planes of 12 bits each, so the middle byte belongs to
    // both. Byte 98 gives q = 1 and r = 1, hence "4,3".
    const int32_t q = (k - 94) / 3, r = (k - 94) % 3;
    if (r == 0) return " SB_SML plane " + s(2 * q + 1);
    if (r == 1) return " SB_SML plane " + s(2 * q + 2) + "," + s(2 * q + 1);
    return " SB_SML plane " + s(2 * q + 2);
}

// Lines of a mask block: byte i (1-based) covers coordinates lo..hi.
void write_mask_block(const Tbyte_arr& block, char axis, const std::string& mask, std::string_view extra) {
    write_cfg_bit_file(block);
    write_block_head(block, extra);
    const int32_t n = block[2];
    for (int32_t i = 1; i <= n; ++i) {
        // Groups are two sites wide, so a full byte spans eight odd coordinates: i = 2 runs from
        // 15 to 29. The last byte is labelled with two coordinates only, lo and lo + 2.
        const int32_t lo = 16 * (i - 1) - 1;
        const int32_t hi = i == n ? lo + 2 : lo + 14;
        std::string line = Strings_::h8(block[4 + static_cast<size_t>(i)]) + " // " + axis + std::to_string(hi) +
                           "..." + axis + std::to_string(lo);
        if (i == 1) line += " // " + mask;
        writeln_cfg(line);
    }
    write_block_tail(block);
    state.addr += block[0];
}

}  // namespace

// Writes the addressing and data frames of the group whose first site is (x, y), as one pass of a
// sequence. Pass 1 must come before passes 2 and 3, because it marks the groups those passes work
// on. The edits to the bytes are made on a copy; only the iteration mark goes back into the image.
void Write_Latches_multiple(int32_t x, int32_t y, int32_t iteration, bool _DLXYP, bool minimize) {
    const bool is_on_die_core = check_on_die_core_cfg(x, y);
    const bool big_here = Fpga_generic::SB_big_exists(x, y);
    // The big and the small switch box sit on the two diagonal sites of the group, so finding the
    // big one at (x, y) puts the small one at (x + 1, y + 1), and the reverse.
    const int32_t x_SB_BIG = big_here ? x : x + 1, y_SB_BIG = big_here ? y : y + 1;
    const int32_t x_SB_SML = big_here ? x + 1 : x, y_SB_SML = big_here ? y + 1 : y;

    TCFG_latches& group = group_at(x, y);
    if (minimize && Check_all_zero_cfg(group)) return;
    TCFG_latches latches_copy = group;
    auto& c = latches_copy.CFG_latches;
    c[0] = 112;

    auto kpe_bytes_zero = [&] {
        for (size_t i = 1; i <= 40; ++i)
            if (c[i] != 0) return false;
        return true;
    };
    auto has_init = [&] {
        for (int32_t v : group.FF_init)
            if (v == 16 || v == 17) return true;
        return false;
    };
    switch (iteration) {
        case 1:
            // Pass 1 holds back the first 40 bytes, ten for each of the four KPEs, and sends the
            // rest. The mark is set before the zero test below, so a group that sends nothing now
            // is still picked up by pass 2.
            if (is_on_die_core && !kpe_bytes_zero()) {
                for (size_t i = 1; i <= 40; ++i) c[i] = 0;
                group.iteration = 2;
            }
            break;
        case 2:
            if (group.iteration != 2) return;
            // An init code of 16 clears bits 4 and 5, and 17 clears bits 6 and 7, of the site's
            // second sequential byte; for e = 2 that is byte 29. One such code cuts the frame to
            // the 40 KPE bytes, while a group without any keeps its full length.
            for (size_t e = 0; e < 4; ++e) {
                const int32_t v = group.FF_init[e];
                if (v != 16 && v != 17) continue;
                c[0] = 40;
                c[10 * e + 9] &= v == 16 ? 0xCF : 0x3F;
            }
            break;
        case 3:
            if (group.iteration != 2) return;
            // Pass 3 sends the 40 KPE bytes again with their unmasked values, needed only where
            // pass 2 masked some of them.
            if (!has_init()) return;
            c[0] = 40;
            break;
        default: break;
    }
    const std::string iteration_str = iteration < 10 ? "iteration " + std::to_string(iteration) : "";
    if (minimize && Check_all_zero_cfg(latches_copy)) return;

    writeln_cfg();
    if (_DLXYP)
        writeln_cfg("// Config Latches on all selected coordinates using CFG data from " + xy(x, y));
    else
        writeln_cfg("// Config Latches on " + xy(x, y));
    writeln_cfg(dash_line);
    if (_DLXYP) {
        write_mask_block(Gen_cfg_CMD_DLXP(state.x_select_hex_str), 'x', state.x_select_hex_str,
                         "     " + iteration_str);
        writeln_cfg(dash_line);
        write_mask_block(Gen_cfg_CMD_DLYP(state.y_select_hex_str), 'y', state.y_select_hex_str, "");
    } else {
        const Tbyte_arr block = Gen_cfg_CMD_LXLYS(x, y);
        write_cfg_bit_file(block);
        write_block_head(block, "     " + iteration_str);
        writeln_cfg(Strings_::h8(block[5]) + " // x_sel: " + std::to_string(x));
        writeln_cfg(Strings_::h8(block[6]) + " // y_sel: " + std::to_string(y));
        write_block_tail(block);
        state.addr += block[0];
    }
    writeln_cfg(dash_line);

    // Only the copy is blanked here; the image keeps its values for other passes.
    if (iteration == 20)
        for (size_t i = 1; i <= c[0]; ++i) c[i] = 0;
    // The count in c[0] is lowered to the last byte that is not zero, so the data frame ends
    // there.
    if (minimize) {
        while (c[0] > 0 && c[c[0]] == 0) --c[0];
        if (c[0] == 0) return;
    }

    bool gpio_exists = false;
    if (!is_on_die_core)
        for (size_t i = 1; i <= 9 && i <= c[0]; ++i)
            if (c[i] != 0) gpio_exists = true;
    int32_t side = 0;

    const Tbyte_arr block = Gen_cfg_CMD_DLCU(c);
    write_cfg_bit_file(block);
    write_block_head(block);
    const int32_t count = c[0];
    const bool disp_cfg = iteration == 2 || iteration == 3;
    // sites of the group's four KPEs
    const std::array<Tpos, 5> kpe = {Tpos{}, Tpos{x, y}, Tpos{x, y + 1}, Tpos{x + 1, y}, Tpos{x + 1, y + 1}};
    Tpos e0{}, e1{};
    // k counts from 0 as in the printed comments, while the latch bytes start at c[1]. Keep the
    // ascending order: on the rim, bytes 9 and 11 set up e0 and e1 and pass side to Mod_pos before
    // later bytes read them.
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t b = c[static_cast<size_t>(k) + 1];
        const std::string prefix = "  // " + Strings_::frstr(k, 2) + " ";
        // Switch-box bytes are tested first because core and rim groups share this part of the
        // layout; below 64 the two differ.
        if (k >= 64) {
            const bool big = k < 94;
            writeln_SB(k, b, x, y, big ? x_SB_BIG : x_SB_SML, big ? y_SB_BIG : y_SB_SML, sb_legend(k), prefix);
        } else if (is_on_die_core) {
            if (k < 40) {
                // Ten bytes per KPE: k = 23 gives n = 3, the site (x + 1, y), and its byte 3.
                // Entry 0 of kpe is a filler so that n can index it directly.
                const int32_t n = k / 10 + 1;
                Write_KPE_comment(kpe[static_cast<size_t>(n)].x, kpe[static_cast<size_t>(n)].y, k % 10, b, n, prefix,
                                  block, disp_cfg);
            } else {
                // Six bytes per site: k = 53 gives entry 3 and plane 3, so the line reads "4,3".
                const Tpos p = kpe[static_cast<size_t>((k - 40) / 6 + 1)];
                writeln_INMUX(k, b, x, y, p.x, p.y, " INMUX plane ", 2 * ((k - 40) % 6) + 1, prefix);
            }
        } else if (k <= 8) {
            Write_GPIO_comment(k, x, y, x, y, k, b, prefix, gpio_exists);
        } else if (k <= 10) {
            if (k == 9) e0 = Mod_pos({x, y}, 0, side);
            Write_IOedge_comment(k, e0.x, e0.y, k - 9, b, prefix, gpio_exists);
        } else if (k <= 12) {
            if (k == 11) e1 = Mod_pos({x, y}, 1, side);
            Write_IOedge_comment(k, e1.x, e1.y, k - 11, b, prefix, gpio_exists);
        } else if (k <= 31) {
            Write_edge_comment(k, x, y, k - 13, side, b, prefix);
        } else {
            writeln_cfg(Strings_::h8(b) + prefix + "not used");
        }
    }
    write_block_tail(block);
    writeln_cfg();
    state.addr += block[0];
}

void Write_all_Latches_multiple(int32_t iteration, bool _DLXYP, bool minimize) {
    // The bounds take in the rim on both sides. Only sites at position 1 of their group pass the
    // test, so each group is handled once and not once per site.
    for (int32_t y = -1; y <= state.ysize_i + 2; ++y)
        for (int32_t x = -1; x <= state.xsize_i + 2; ++x)
            if (Fpga_generic::KPEinput_4group_pos(x, y) == 1) Write_Latches_multiple(x, y, iteration, _DLXYP, minimize);
}

}  // namespace Fpga_cfg
