// Arc delays of a configured logic cell from the delay data base.
#include "chip/fpga_generic_delay.h"
#include "netlist/_lib_fpga.h"
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_kpe_arc.h"

namespace Fpga_sdf {

using namespace Kpe_arc;

namespace Kpe_arc {

// The record is wiped before any test, so a false return still hands back a cleared delay holding
// only the caller's cnt, with conf_mux -1 and the cell type set.
bool begin(int32_t out_pin, int32_t KPE_type, uint64_t route, Tdel_rec& delay, Fields& f) {
    const int32_t cnt = delay.cnt;
    delay = Tdel_rec{};
    delay.conf_mux = -1;
    delay.con_type = Lib_fpga::el_KPE;
    delay.cnt = cnt;
    const auto t = static_cast<uint32_t>(KPE_type);
    // The type word packs two halves plus shared fields. For example, 0x20010003 gives c1 = 3, c2
    // = 1 and b29 = 1, with s1, co and s2 all 0.
    f.c1 = t & 0x3F, f.s1 = (t >> 6) & 0x3F, f.co = (t >> 12) & 0xF, f.c2 = (t >> 16) & 0x3F, f.s2 = (t >> 22) & 0x3F;
    f.b29 = (t >> 29) & 1u;
    // This test needs the raw fields, so it runs before the kinds are folded. On this return l10
    // and F still hold their defaults of 0.
    if ((f.c1 == 0 && f.s1 == 0 && out_pin == 1) || (f.c2 == 0 && f.s2 == 0 && out_pin == 2)) return false;
    // One offset serves both halves: s1 = 3 with s2 = 1 also moves the codes of output 2 up by 10,
    // for example from 32 to 42.
    f.l10 = LK(f.s1) || LK(f.s2) ? 10 : 0;
    if (f.c1 == 37 || f.c1 == 38) f.c1 = 3;
    if (f.c2 == 37) f.c2 = 3;
    f.F = static_cast<int32_t>((route >> 36) & 7u);
    // When the route leaves bits 36 to 38 at zero, F comes from the same bits of the kind's
    // default configuration. The field can hold up to 63, so the bound on c1 keeps larger kinds
    // from indexing the table.
    if (f.F == 0 && f.c1 <= 38)
        f.F = static_cast<int32_t>((Lib_fpga::n_KPE_c_arr[static_cast<size_t>(f.c1)].KPE_conf >> 36) & 7u);
    return true;
}

// These records take effect only once mod_in or mod_out becomes positive; assemble tests those
// numbers, not the records.
void reset_mods(Arc& a) { a.mod_del_in = a.mod_del_out = a.d.del_rec_0; }

// Outputs 1 and 2 pass through unchanged. For the others, route bits decide whether the arc moves
// to output 1 or 2, and mod_out remembers the target so that assemble knows a correction is due.
int32_t redirect_output(Arc& a, const Fields& f, int32_t out) {
    auto redirect = [&](const Tdel_rec& m, int32_t target) {
        a.mod_del_out = m;
        a.mod_out = target;
    };
    switch (out) {
        case 3:
            if (a.bit(48) && !a.bit(45)) redirect(a.M(23), a.bit(42) ? 2 : 1);
            break;
        case 4:
        case 5:
            if (a.bit(out == 4 ? 49 : 50) && a.bit(45) && f.co >= 3) {
                // A target of 0 means no redirection, because mod_out then stays 0. With co = 3
                // only half 1 can be chosen and with co = 4 only half 2. From 5 on both can, and
                // half 2 wins when both kinds are set, since it is tested last.
                int32_t m = 0;
                if (f.c1 > 0 && (f.co == 3 || f.co >= 5)) m = 1;
                if (f.c2 > 0 && f.co >= 4) m = 2;
                if (out == 4 && (f.c1 == 18 || f.c1 == 19)) m = 2;
                redirect(a.M(out == 4 ? 32 : 33), m);
            } else if (out == 4 && a.bit(49) && !a.bit(45)) {
                redirect(a.M(24), a.bit(43) ? 1 : 2);
            } else if (out == 5 && a.bit(50) && !a.bit(45)) {
                redirect(a.M(25), a.bit(44) ? 2 : 1);
            }
            break;
        case 6:
            if (a.bit(51) && !a.bit(46)) redirect(a.M(26), a.bit(42) ? 1 : 2);
            break;
        case 7:
            if (a.bit(52) && !a.bit(46)) redirect(a.M(27), a.bit(43) ? 2 : 1);
            break;
        case 8:
            if (a.bit(53) && !a.bit(46)) redirect(a.M(28), a.bit(44) ? 1 : 2);
            break;
        case 9: redirect(a.M(29), 1); break;
        case 10: redirect(a.M(30), 2); break;
        default: break;
    }
    if (a.mod_out <= 0) return out;
    // The direct output's own share is noted here so that assemble can subtract it before adding
    // mod_del_out, which replaces one output path with the other.
    a.mode_del_comb_out = a.M(a.mod_out == 1 ? 18 : 22);
    return a.mod_out;
}

// Only the entry is chosen here; the code set by the caller survives, as the prefixed case passes
// it back in. Kinds 14, 16, 34 and 36 have no branch and return false.
bool comb_out_entry(Arc& a, int32_t k, int32_t in, int32_t out) {
    using namespace Lib_fpga;
    if (G(k)) a.del = a.T(ARBLUT, in, out);
    else if (k == 7 || k == 9) a.del = a.T(MX4A, in, out);
    else if (k == 8 || k == 10) a.del = a.T(MX4B, in, out);
    else if (k == 11) a.del = a.T(MX8, in, out);
    else if (A1(k)) a.del = a.T(ADDF2Y1, in, out);
    else if (C(k)) a.sel_prefixed(a.T(ADDF2Y1, in, out), k, a.code);
    else if (k == 27 || k == 28) a.del = a.T(ADDF2Y1, 13, out);
    else return false;
    return true;
}

void multiplier(Arc& a, int32_t in, int32_t out) {
    using enum Lib_fpga::TKPE_func;
    // Setting mod_in here does not change the table row, which still uses in. It only makes
    // assemble add the correction, since that step requires a positive mod_in.
    if (out == 1 && !a.bit(3) && a.bit(4)) a.mod_in = in, a.mod_del_in = a.M(17);
    if (out == 2 && !a.bit(5) && a.bit(6)) a.mod_in = in, a.mod_del_in = a.M(21);
    a.sel(a.T(MULT, in, out), 1);
    // Output 7 accepts only input 16 and output 8 only input 17. Code 0 cancels the entry just
    // selected, because assemble copies nothing below 1.
    if ((out == 7 && in != 16) || (out == 8 && in != 17)) a.code = 0;
    if (out == 4 && in_set(in, {8, 14, 17})) a.code = 0;
}

void assemble(const Arc& a, const Tdel_rec& del_mod, Tdel_rec& delay) {
    if (a.code < 1) return;
    delay.val = a.del.val;
    delay.name = a.del.name;
    // An unnamed entry stops here, so its table value is copied but no correction is applied to
    // it.
    if (delay.name.empty()) return;
    if (!a.mode_del_comb_out.name.empty()) Fpga_generic::sub_delays(delay.val, a.mode_del_comb_out.val, false);
    if (!del_mod.name.empty()) Fpga_generic::add_delays(delay.val, del_mod.val, false);
    if (a.mod_out > 0) Fpga_generic::add_delays(delay.val, a.mod_del_out.val, false);
    if (a.mod_in > 0) Fpga_generic::add_delays(delay.val, a.mod_del_in.val, false);
}

}  // namespace Kpe_arc

// The first five characters of the name give way to the kind's prefix and the rest is kept: with
// kind 24, "ABCDE_x" becomes "C_OR_x". A name of five characters or fewer becomes the bare prefix,
// and kinds outside 22 to 26 leave the record alone.
void change_KPE_c_C_name(Tdel_rec& del, int32_t KPE_c_type) {
    static const char* const names[] = {"C_MUX", "C_MUXOR", "C_OR", "C_XOR", "C_CAT"};
    if (KPE_c_type < 22 || KPE_c_type > 26) return;
    const std::string old = del.name.str();
    del.name.set(names[KPE_c_type - 22] + (old.size() > 5 ? old.substr(5) : std::string()));
}

// Maps the sparse direction codes onto the dense range 0 to 7. Other codes, 5 and 6 among them,
// give -1, so a caller must test the result before using it as an index.
int32_t trans_dir(int32_t dir) {
    switch (dir) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        case 12: return 4;
        case 34: return 5;
        case 7: return 6;
        case 8: return 7;
        default: return -1;
    }
}

// Works in stages: decode the type word, move the pins according to the route bits, select a table
// entry with its code, then apply the corrections. The code goes out in is_con, where 0 means no
// arc.
void kpe_delay(int32_t in_pin, int32_t out_pin, int32_t KPE_type, uint64_t route, int32_t& is_con, Tdel_rec& delay) {
    using enum Lib_fpga::TKPE_func;
    // Cleared first so that the early returns below report no arc.
    is_con = 0;
    Fields f;
    // pins outside the cell's tables have no arc
    const bool in_range = in_pin >= 1 && in_pin <= 19 && out_pin >= 1 && out_pin <= 10;
    if (!begin(in_range ? out_pin : 0, KPE_type, route, delay, f) || !in_range) return;
    const int32_t c1 = f.c1, s1 = f.s1, co = f.co, c2 = f.c2, s2 = f.s2, l10 = f.l10, F = f.F;
    const bool b29 = f.b29;

    // The entry starts as a copy of the cleared delay, so a pin pair that matches no rule ends
    // with code 0 and no name.
    Arc a(del_file(), route, delay);
    reset_mods(a);
    int32_t in = in_pin, out = out_pin;

    if (c1 == 17) {  // multiplier slice
        multiplier(a, in, out);
    } else {
        // This must look at the pins as requested: the next step may turn output 9 into 1 and
        // output 10 into 2, after which these exclusions would no longer match.
        if ((s1 == 31 && out == 1 && in != 18) || (s2 == 32 && out == 2 && in != 19) || (out == 9 && in == 18) ||
            (out == 10 && in == 19))
            return;

        // From here on out is the redirected output, so the tests for outputs 1 and 2 below also
        // cover arcs that were asked for on outputs 3 to 10.
        out = redirect_output(a, f, out);

        // input redirection
        if (in == 12 && a.bit(33)) a.mod_in = 4, a.mod_del_in = a.M(2);
        if (in == 13 && out == 1 && F == 5) a.mod_in = 8, a.mod_del_in = a.M(4);
        if (in == 15 && a.bit(35)) a.mod_in = 8, a.mod_del_in = a.M(3);
        if (in == 16 && out != 4 && out != 7) {
            // If bits 32 and 34 are both set, the second test wins and input 16 is read as 6
            // instead of 2, unless c1 is 18 or 19.
            if (a.bit(32)) a.mod_in = 2, a.mod_del_in = a.M(1);
            if (c1 != 18 && c1 != 19 && a.bit(34)) a.mod_in = 6, a.mod_del_in = a.M(1);
        }
        // A preliminary choice for an input 16 that is not redirected. If in becomes 2 or 6 below,
        // the selection for inputs 1 to 8 replaces it or sets the code to 0.
        if (in == 16 && out == 1) a.sel(a.M(17), 1);
        if (in == 16 && out == 2) a.sel(a.M(21), 1);
        if (a.mod_in > 0) in = a.mod_in;

        // entry selection
        if (in >= 1 && in <= 8) {
            if (s1 == 26 || s2 == 26) {
                a.sel(a.T(MX8, in, out), 1);
            } else if (!b29 && in <= 4) {
                // With b29 clear, inputs 1 to 4 are looked up by the kind of half 2 and inputs 5
                // to 8 by that of half 1. Each case must either fill del or set the code back to
                // 0.
                a.code = 1;
                switch (out) {
                    case 2:
                        // The code tells the final step which register correction to use: s2 = 1
                        // with s1 = 0 gives 32, while s2 = 3 gives 42.
                        if (RK(s2)) a.code = 32 + l10;
                        if (G(c2) || c2 == 28) a.del = a.T(ARBLUT, in, 2);
                        else if (A2(c2)) a.del = a.T(ADDF2Y1, in, 2);
                        else if (C(c2)) a.sel_prefixed(a.T(ADDF2Y1, in, 2), c2, a.code);
                        else a.code = 0;
                        break;
                    case 3:
                    case 4:
                        if (A2(c2)) a.del = a.T(ADDF2Y1, in, out);
                        else a.code = 0;
                        break;
                    case 6:
                        if (co != 0) a.del = a.M(41);
                        else a.code = 0;
                        break;
                    case 7:
                        if (co != 0) a.sel_plus(a.M(41), a.T(ROUTING, in, 7), 1);
                        else a.code = 0;
                        break;
                    default: a.code = 0; break;
                }
            } else if (!b29) {
                a.code = 1;
                switch (out) {
                    case 1:
                        if (RK(s1)) a.code = 31 + l10;
                        if (G(c1) || c1 == 27) a.del = a.T(ARBLUT, in, 1);
                        else if (A2(c1)) a.del = a.T(ADDF2Y1, in, 1);
                        else if (C(c1)) a.sel_prefixed(a.T(ADDF2Y1, in, 1), c1, a.code);
                        else a.code = 0;
                        break;
                    case 2:
                        if (RK(s2)) a.code = 32 + l10;
                        // Inputs 5 to 8 belong to half 1, so reaching output 2 costs the extra
                        // M(42) on top of the table entry.
                        if (A2(c1)) a.sel_plus(a.T(ADDF2Y1, in, 2), a.M(42), a.code);
                        else a.code = 0;
                        break;
                    case 3:
                    case 4:
                        if (A2(c1)) a.del = a.T(ADDF2Y1, in, out);
                        else a.code = 0;
                        break;
                    case 6:
                        if (co != 0) a.del = a.M(41);
                        else a.code = 0;
                        break;
                    case 7:
                        if (co != 0) a.sel_plus(a.M(41), a.T(ROUTING, in, 7), 1);
                        else a.code = 0;
                        break;
                    default: a.code = 0; break;
                }
            } else {
                a.code = 1;
                switch (out) {
                    case 1:
                    case 2: {
                        if (out == 1 && RK(s1)) a.code = 31 + l10;
                        if (out == 2 && RK(s2)) a.code = 32 + l10;
                        // The kind of half 2 counts only when half 1 has none. If the lookup fails
                        // the code stays positive, so is_con is nonzero while delay remains
                        // unnamed.
                        if (!comb_out_entry(a, c1 != 0 ? c1 : c2, in, out))
                            a.del = delay;  // no block for the kind: an entry without a value
                        break;
                    }
                    case 3:
                        if (c1 == 26) a.del = a.T(ARBLUT, in, 1);
                        else if (A1(c1)) a.del = a.T(ADDF2Y1, in, 3);
                        else a.code = 0;
                        break;
                    case 4:
                        if (A1(c1)) a.sel_plus(a.T(ADDF2Y1, in, 4), a.T(ADDF2Y1, in, 4), 1);
                        else if (c1 == 26) a.sel_plus(a.T(ARBLUT, in, 4), a.T(ADDF2Y1, in, 4), 1);
                        else if (in_set(c1, {22, 23, 24, 25})) a.sel_prefixed(a.T(ADDF2Y1, in, 4), c1, 1);
                        else a.code = 0;
                        break;
                    case 6:
                        if (co != 0) a.del = a.M(41);
                        else a.code = 0;
                        break;
                    case 7:
                        // With bit 52 set and bit 46 clear, output 7 has already been redirected,
                        // so this sum is reached only when both bits are set.
                        if (co != 0 && a.bit(52)) a.sel_plus(a.M(41), a.T(ROUTING, in, 7), 1);
                        else a.code = 0;
                        break;
                    default: a.code = 0; break;
                }
            }
        } else if (in == 9) {
            if (c1 == 11) a.sel(a.T(MX8, 9, 1), 1);
            if (FK(s1) && out == 1) a.sel(a.T(SEQ, 9, 1), 11 + l10);
            // These kinds use columns 3 and 4 of the block instead of 1 and 2. For s1 = 3 the
            // entry is row 9, column 3, with code 21.
            if (LK(s1) && out == 1) a.sel(a.T(SEQ, 9, 3), 11 + l10);
            if (FK(s2) && out == 2) a.sel(a.T(SEQ, 9, 2), 12 + l10);
            if (LK(s2) && out == 2) a.sel(a.T(SEQ, 9, 4), 12 + l10);
        } else if (in == 10) {
            if (c1 == 11) a.sel(a.T(MX8, 10, 1), 1);
            if (RK(s1) && out == 1) a.sel(a.T(SEQ, 10, 1), 31 + l10);
            // Kinds 4 and 5 also pass the test above, so this line must come second: for s1 = 4
            // the code goes from 31 to 61 and column 3 replaces column 1.
            if ((s1 == 4 || s1 == 5) && out == 1) a.sel(a.T(SEQ, 10, 3), 61);
            if (RK(s2) && out == 2) a.sel(a.T(SEQ, 10, 2), 32 + l10);
            if ((s2 == 4 || s2 == 5) && out == 2) a.sel(a.T(SEQ, 10, 4), 62);
        } else if (in == 11) {
            if (c1 == 11) a.sel(a.T(MX8, 11, 1), 1);
            if (in_set(s1, {3, 4, 5}) && out == 1) a.sel(a.T(SEQ, 11, 1), 51);
            if (s1 == 6 && out == 1) a.sel(a.T(SEQ, 11, 1), 61);
            if (in_set(s2, {1, 3, 4, 5}) && out == 2) a.sel(a.T(SEQ, 11, 2), 52);
            if (s2 == 6 && out == 2) a.sel(a.T(SEQ, 11, 2), 62);
        } else if (in == 12) {
            if (out == 1 && (A(c1) || C(c1))) a.sel(a.T(ADDF2Y1, 12, 1), 1);
            else if (out == 1 && c1 == 27) a.sel(a.M(2), 1);
            if (out == 2 && (A(c2) || C(c2))) a.sel(a.T(ADDF2Y1, 12, 2), 1);
            if (out == 3) a.sel(a.T(ROUTING, 12, 3), 1);
        } else if (in == 13) {
            if (out == 1) {
                if (A(c1) || C(c1)) {
                    a.sel(a.T(ADDF2Y1, 13, 1), 1);
                    // Has to follow sel, which sets the code to 1; otherwise the register code
                    // would be lost and no register correction would be chosen.
                    if (RK(s1)) a.code = 31 + l10;
                } else if (F == 7) {
                    a.sel(a.T(a.bit(41) ? ADDF2X : ADDF2Y1, 13, 1), 1);
                }
            }
            if (out == 2 && (A(c2) || C(c2))) {
                a.sel(a.T(ADDF2Y1, 13, 2), 1);
                if (RK(s2)) a.code = 32 + l10;
            }
            if (out == 3 && a.bit(48) && !a.bit(47)) a.sel(a.T(ROUTING, 13, 3), 1);
            if (out == 4) {
                if (A(c1)) a.sel(a.T(ADDF2Y1, 13, 4), 1);
                else if (a.bit(49) && co > 2) a.sel(a.T(ROUTING, 13, 4), 1);
            }
            if (out == 5 && a.bit(50) && co > 2) a.sel(a.T(ROUTING, 13, 5), 1);
        } else if (in == 14) {
            // The code follows the output: 11 or 12, or 21 or 22 with the offset. None of these
            // has a correction in the final step.
            if ((RK(s1) || RK(s2)) && a.bit(22) && (out == 1 || out == 2)) a.sel(a.T(SEQ, 14, out), out + 10 + l10);
            if (out == 5 && co > 2) a.sel(a.T(ROUTING, 14, 5), 1);
            // Bit 47 decides the source of output 3: input 14 when it is set, input 13 when it is
            // clear and bit 48 is set.
            if (out == 3 && a.bit(47)) a.sel(a.T(ROUTING, 14, 3), 1);
        } else if (in == 15) {
            if (out == 2 && c2 == 28) a.sel(a.M(2), 1);
            if (out == 6) a.sel(a.T(ROUTING, 15, 6), 1);
        } else if (in == 16) {
            if (out == 2 && c2 == 28) a.sel(a.M(2), 1);
            if (out == 6) a.sel(a.T(ROUTING, 16, 6), 1);
            if (out == 7) a.sel(a.T(ROUTING, 16, 7), 1);
        } else if (in == 17) {
            // Unlike input 14, this yields 31, 32, 41 or 42, so the final step adds a register
            // correction. Output 2 with the offset gives 2 + 30 + 10 = 42.
            if ((RK(s1) || RK(s2)) && a.bit(23) && (out == 1 || out == 2)) a.sel(a.T(SEQ, 17, out), out + 30 + l10);
            if (out == 8) a.sel(a.T(ROUTING, 17, 8), 1);
            if (out == 6) a.sel(a.T(ROUTING, 17, 6), 1);
        } else {  // 18, 19
            a.sel(a.T(ARBLUT, in, out), 1);
        }
    }

    // assembly
    is_con = a.code;
    Tdel_rec del_mod;
    // The test uses the redirected input. Input 10 can also carry code 31 or 32 but lies outside
    // both ranges, so its table value stays uncorrected.
    if ((in >= 1 && in <= 8) || (in >= 12 && in <= 17)) {
        // Bit 7 picks the set of corrections. Code 42 subtracts M(22) and adds M(10) when the bit
        // is clear, but subtracts M(20) and adds M(11) when it is set. Codes 31 and 41 get no
        // register correction in the second case.
        if (!a.bit(7)) {
            if (a.code == 31) del_mod = a.M(5);
            if (a.code == 32) del_mod = a.M(6);
            if (a.code == 41) del_mod = a.M(9);
            if (a.code == 42) del_mod = a.M(10);
            if (a.code == 31 || a.code == 41) a.mode_del_comb_out = a.M(18);
            if (a.code == 32 || a.code == 42) a.mode_del_comb_out = a.M(22);
        } else {
            if (a.code == 32) del_mod = a.M(7);
            if (a.code == 42) del_mod = a.M(11);
            if (a.code == 32 || a.code == 42) a.mode_del_comb_out = a.M(20);
        }
    }
    assemble(a, del_mod, delay);
}

}  // namespace Fpga_sdf
