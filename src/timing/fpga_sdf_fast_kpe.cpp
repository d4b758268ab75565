// Arc delays of the parts of a logic cell in the fast-simulation netlist:
// the whole-cell model cut along the part boundaries. Storage parts carry the
// register's clock-to-output delay on their control arcs.
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_kpe_arc.h"

namespace Fpga_sdf {

using namespace Kpe_arc;
using enum Lib_fpga::TKPE_func;

namespace {

// Input redirection of a combinational part; the selection of CINX towards
// COUTX counts as applied. True when a rule applied.
bool redirect_input(Arc& a, const Fields& f, int32_t& in, int32_t out) {
    switch (in) {
        case 12:
            // This arc is complete as it stands. The pin number stays 12, for which comb_part has
            // no further rule.
            if (out == 3 && f.c1 != 18 && f.c1 != 19) {
                a.sel(a.T(ROUTING, 12, 3), 1);
                return true;
            }
            if (a.bit(33)) a.mod_in = 4, a.mod_del_in = a.M(2);
            break;
        case 13:
            if (f.F == 5) a.mod_in = 8, a.mod_del_in = a.M(4);
            break;
        case 15:
            if (a.bit(35)) a.mod_in = 8, a.mod_del_in = a.M(3);
            break;
        case 16:
            if (a.bit(32)) a.mod_in = 2, a.mod_del_in = a.M(1);
            // Tested second, so it wins when bits 32 and 34 are both set: pin 16 then becomes
            // input 6, not 2.
            if (f.c1 != 18 && f.c1 != 19 && a.bit(34)) a.mod_in = 6, a.mod_del_in = a.M(1);
            break;
        default: break;
    }
    if (a.mod_in <= 0) return false;
    in = a.mod_in;
    return true;
}

// Inputs 1-8 of a combinational part.
void comb_lut_input(Arc& a, const Fields& f, int32_t in, int32_t out) {
    const int32_t c1 = f.c1, c2 = f.c2;
    // The arc is assumed to exist, and the branches below set the code back to 0 where the cell's
    // kind has no such path.
    a.code = 1;
    // With b29 clear the two halves work apart, each with its own kind and its own output.
    if (!f.b29) {
        const bool low = in <= 4;  // inputs 1-4 feed half 2, 5-8 half 1
        const int32_t k = low ? c2 : c1;
        switch (out) {
            case 1:
            case 2:
                // Input 3 belongs to half 2, so it reaches output 2 but has no arc to output 1.
                if (out != (low ? 2 : 1)) {
                    a.code = 0;
                    break;
                }
                // The code also tells kpe_delay_fast which extra entry the register behind this
                // output needs. An l10 of 10 turns 231 into 241 and 232 into 242. The kind tests
                // below may still clear it.
                if (RK(low ? f.s2 : f.s1)) a.code = (low ? 232 : 231) + f.l10;
                if (G(k) || k == (low ? 28 : 27)) a.del = a.T(ARBLUT, in, out);
                else if (A2(k)) a.del = a.T(ADDF2Y1, in, out);
                else if (C(k)) a.sel_prefixed(a.T(ADDF2Y1, in, out), k, a.code);
                else a.code = 0;
                break;
            case 3:
            case 4:
                if (A2(k)) a.del = a.T(ADDF2Y1, in, out);
                else a.code = 0;
                break;
            default: a.code = 0; break;
        }
        return;
    }
    // With b29 set the halves act as one function, so any of the eight inputs can reach either
    // output.
    switch (out) {
        case 1:
        case 2: {
            if (out == 1 && RK(f.s1)) a.code = 231 + f.l10;
            if (out == 2 && RK(f.s2)) a.code = 232 + f.l10;
            comb_out_entry(a, c1 != 0 ? c1 : c2, in, out);  // any other kind keeps the unnamed start record
            break;
        }
        case 3:
            if (c1 == 26) a.del = a.T(ARBLUT, in, 1);
            else if (A1(c1)) a.del = a.T(ADDF2Y1, in, 3);
            else a.code = 0;
            break;
        case 4:
            if (A1(c1)) a.del = a.T(ADDF2Y1, in, 4);
            else if (c1 == 26) a.del = a.T(ARBLUT, in, 4);
            else if (in_set(c1, {22, 23, 24, 25})) a.sel_prefixed(a.T(ADDF2Y1, in, 4), c1, 1);
            else if (c1 == 18 || c1 == 19) {
                // The path to output 4 runs over output 2 here: the LUT delay is read for column
                // 2, and the two mode entries add the way on. M(32) is the entry cp_output_mux
                // uses for output 4 in its shared case.
                a.del = a.T(ARBLUT, in, 2);
                a.mod_out = 2;
                a.mode_del_comb_out = a.M(22);
                a.mod_del_out = a.M(32);
            } else {
                a.code = 0;
            }
            break;
        default: a.code = 0; break;
    }
}

// The multiplier has its own model and leaves at once. Otherwise the output is redirected first,
// because the input rules test the redirected output, and the tables are then read with both new
// numbers.
void comb_part(Arc& a, const Fields& f, int32_t part, int32_t in, int32_t out) {
    if (f.c1 == 17) {
        multiplier(a, in, out);
        return;
    }
    out = redirect_output(a, f, out);
    const bool redirected = redirect_input(a, f, in, out);
    if (in >= 1 && in <= 8) {
        comb_lut_input(a, f, in, out);
    } else if (in == 13) {
        if (out == 1) {
            if (A(f.c1) || C(f.c1)) a.sel(a.T(ADDF2Y1, 13, 1), 1);
            else if (f.F == 7) a.sel(a.T(a.bit(41) ? ADDF2X : ADDF2Y1, 13, 1), 1);
        }
        if (out == 2 && (A(f.c2) || C(f.c2))) a.sel(a.T(ADDF2Y1, 13, 2), 1);
        // For pins 13, 15 and 16 the code stays as it was unless one of these tests selects an
        // entry.
        if (out == 3 && a.bit(48) && !a.bit(47)) a.sel(a.T(ROUTING, 13, 3), 1);
        if (out == 4) {
            if (A(f.c1)) a.sel(a.T(ADDF2Y1, 13, 4), 1);
            else if (a.bit(49) && f.co > 2) a.sel(a.T(ROUTING, 13, 4), 1);
        }
    } else if ((in == 15 || in == 16) && !redirected) {
        if (out == 2 && f.c2 == 28) a.sel(a.M(2), 1);
    }
    // CINX keeps what its redirection rule selected, or has no arc
    if (out == 1 || out == 2) {
        // A storage kind behind the half adds the way to the register, M(18) for half 1 and M(22)
        // for half 2.
        if (part == 1 && f.s1 != 0) a.mode_del_comb_out = a.M(18);
        if (part == 4 && f.s2 != 0) a.mode_del_comb_out = a.M(22);
    }
}

// Pins 20 to 23 are links from other parts, pins 1 to 19 are the cell's own inputs. The links
// return early because the clock-to-output delay added at the end belongs to the control arcs
// alone.
void storage_part(Arc& a, const Fields& f, const Tdel_all_rec& d, int32_t part, int32_t in, int32_t out) {
    const bool bridge = f.s1 == 26 || f.s2 == 26;
    // a bridge's table has no rows for the links between parts
    if (bridge && in > 19) return;
    switch (in) {
        case 20: a.sel(a.M(17), 1); return;
        case 21: a.sel(a.M(21), 1); return;
        case 22:
            if (part == 2 && LK(f.s1)) a.sel(d.del_KPE_D_Q, 1);
            return;
        case 23:
            if (part == 5 && LK(f.s2)) a.sel(d.del_KPE_D_Q, 1);
            return;
        default: break;
    }
    if (in < 1 || in > 19) return;
    // A bridge reads its table directly, before the output range is checked and without the
    // clock-to-output delay.
    if (bridge) {
        a.sel(a.T(MX8, in, out), 1);
        return;
    }
    if (out < 1 || out > 2) return;
    // The SEQ table has a second pair of columns for a set l10: output 2 reads column 2 without it
    // and column 4 with it.
    const int32_t sel_del = out + 2 * (f.l10 != 0 ? 1 : 0);
    const bool own_register = (RK(f.s1) && out == 1) || (RK(f.s2) && out == 2);
    switch (in) {
        case 9:
        case 11:
            // The register entry comes second and replaces the MX8 entry when both apply.
            if (f.c1 == 11) a.sel(a.T(MX8, in, out), 1);
            if (own_register) a.sel(a.T(SEQ, in, sel_del), 1);
            break;
        case 10:
            if (f.c1 == 11) a.sel(a.T(MX8, 10, out), 1);
            // A register has no arc from pin 10, so an entry just selected is withdrawn.
            // part_may_warn keeps quiet about this pin for the same reason.
            if (own_register) a.code = 0;
            break;
        case 14:
            if (a.bit(22)) a.sel(a.T(SEQ, 14, out), 1);
            break;
        default: return;  // PINY2 and RAM_I have no arc
    }
    // the register arcs run on to the output through clock-to-output
    a.mod_out = out;
    // The mode entry is copied first and the clock-to-output delay is added to that copy, so the
    // shared delay data stays unchanged.
    a.mod_del_out = a.M(out == 2 ? 19 : 15);
    Fpga_generic::add_delays(a.mod_del_out.val, d.del_KPE_CP_Q.val, false);
}

// The delay depends on the link alone, whichever output is asked for.
void output_stage(Arc& a, int32_t in) {
    if (in == 24) a.sel(a.M(39), 1);
    if (in == 25) a.sel(a.M(40), 1);
}

// The output multiplexer entry of a carry or propagate output fed from the
// cell's own outputs.
void cp_output_mux(Arc& a, int32_t out) {
    a.code = 0;
    a.mod_out = 0;
    struct Row {
        int use, split, pick;
        bool pick_gives_1;
        int direct, shared;
    };
    // out 3..8: enable bit, split bit, select bit, whether a set select
    // means OUT1, entry when not split, entry when split and select clear
    static constexpr Row rows[] = {{48, 45, 42, false, 23, 31}, {49, 45, 43, true, 24, 32},
                                   {50, 45, 44, false, 25, 33}, {51, 46, 42, true, 26, 34},
                                   {52, 46, 43, false, 27, 35}, {53, 46, 44, true, 28, 36}};
    if (out >= 3 && out <= 8) {
        const Row& r = rows[out - 3];
        // For output 3, bit 48 must be set. With bit 45 clear the entry is M(23), taken from OUT1
        // if bit 42 is clear and from OUT2 if it is set. With bit 45 set and bit 42 clear it is
        // M(31). With both set there is no arc here, and the ROUTING rules of cp_part apply
        // instead.
        if (!a.bit(r.use)) return;
        if (!a.bit(r.split)) {
            a.sel(a.M(r.direct), 1);
            a.mod_out = a.bit(r.pick) == r.pick_gives_1 ? 1 : 2;
        } else if (!a.bit(r.pick)) {
            a.sel(a.M(r.shared), 1);
        }
    } else if (out == 9) {
        a.sel(a.M(29), 1);
        a.mod_out = 1;
    } else if (out == 10) {
        a.sel(a.M(30), 1);
        a.mod_out = 2;
    }
}

void cp_part(Arc& a, int32_t in, int32_t out) {
    a.mod_in = 0;
    // Selects the ROUTING entry when the output matches, all bits in set are on and all bits in
    // clear are off. Empty lists make the connection unconditional, as for pin 12 to output 3.
    auto route = [&](int32_t o, std::initializer_list<int> set, std::initializer_list<int> clear = {}) {
        if (out != o) return;
        for (int b : set)
            if (!a.bit(b)) return;
        for (int b : clear)
            if (a.bit(b)) return;
        a.sel(a.T(ROUTING, in, o), 1);
    };
    switch (in) {
        case 12: route(3, {}), route(4, {49, 43, 45}), route(5, {50, 44, 45}); break;
        // Bit 47 decides between two sources of output 3: clear takes pin 13, set takes pin 14.
        // Pins 16 and 17 share output 6 in the same way.
        case 13: route(3, {48, 42, 45}, {47}), route(4, {}); break;
        case 14: route(3, {48, 42, 45, 47}), route(5, {}); break;
        case 15: route(6, {}), route(7, {52, 43, 46}), route(8, {53, 44, 46}); break;
        case 16: route(6, {51, 42, 46}, {47}), route(7, {}); break;
        case 17: route(6, {51, 42, 46, 47}), route(8, {}); break;
        case 26:
        case 27:
        case 28: cp_output_mux(a, out); break;
        default: break;
    }
}

}  // namespace

// Decodes the type and route, lets the routine for the part pick its table entries into the Arc,
// and has assemble join them into delay. is_con stays 0 on the early exits, which the caller reads
// as no arc.
void kpe_delay_fast(int32_t part, int32_t in_pin, int32_t out_pin, int32_t KPE_type, uint64_t route, int32_t& is_con,
                    Tdel_rec& delay) {
    is_con = 0;
    Fields f;
    // positions outside the part cells (29 is the configuration pin) have no arc
    const bool in_range = in_pin >= 1 && in_pin <= 28 && out_pin >= 1 && out_pin <= 10;
    // begin stands first in the test so that it also runs for a position out of range, then with
    // output 0.
    if (!begin(in_range ? out_pin : 0, KPE_type, route, delay, f) || !in_range) return;
    const Tdel_all_rec& d = del_file();
    Arc a(d, route, delay);
    reset_mods(a);
    switch (part) {
        case 1:
        case 4:
            // Pins above 19 are links into other parts; a combinational part has none.
            if (in_pin > 19) return;
            comb_part(a, f, part, in_pin, out_pin);
            break;
        case 2:
        case 5: storage_part(a, f, d, part, in_pin, out_pin); break;
        case 3: output_stage(a, in_pin); break;
        case 6: cp_part(a, in_pin, out_pin); break;
        default: return;
    }
    is_con = a.code;
    Tdel_rec del_mod;
    // Turns the register codes into an extra entry. An output 1 arc with code 231 adds M(5) while
    // bit 7 is clear. With bit 7 set, codes 231 and 241 add nothing, and 232 and 242 switch to
    // M(7) and M(11). A plain code of 1 leaves del_mod at its default.
    if (!a.bit(7)) {
        if (a.code == 231) del_mod = a.M(5);
        if (a.code == 232) del_mod = a.M(6);
        if (a.code == 241) del_mod = a.M(9);
        if (a.code == 242) del_mod = a.M(10);
    } else {
        if (a.code == 232) del_mod = a.M(7);
        if (a.code == 242) del_mod = a.M(11);
    }
    assemble(a, del_mod, delay);
}

}  // namespace Fpga_sdf
