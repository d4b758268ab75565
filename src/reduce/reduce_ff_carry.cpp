// Flip-flop and carry rewrites: JK flip-flops, multiplexers that hold a
// flip-flop's value (enables), fast-carry multiplexer groups and degenerate
// full adders.
#include <memory>
#include <string>

#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "reduce/reduce_internal.h"

namespace Reduce {

using namespace detail;
using Fpga_utils::line;

namespace {

// A deleted or empty line gets kind -1, which matches none of the kinds tested here, so callers
// need no null check of their own.
Type line_type(Tnetmain& net, int32_t L) {
    const Tnetline* nl = net.netline(L);
    return nl == nullptr ? Type{-1, 0} : type_of(*nl);
}

bool is_prim_line(Tnetmain& net, int32_t L, int32_t code) {
    const Type t = line_type(net, L);
    return t.kind == 1 && t.index == code;
}

// A multiplexer with one output and exactly one fan-out entry.
bool single_sink_mux(Tnetmain& net, int32_t L, int32_t ds) {
    const Tnetline* nl = net.netline(L);
    // The count is asked for with a bound of 2, enough to tell one entry from several. Callers
    // rely on the single sink: they delete the multiplexer or change what it computes, and a
    // second reader would notice.
    return nl != nullptr && is_prim(*nl, ds) && Newnet::Cnt_out(nl) == 1 && fanout_entries(*nl, 2) == 1;
}

// Order does not matter, but the values are compared exactly. Given references, polarity counts;
// given line numbers, it does not.
bool same_pair(int32_t a, int32_t b, int32_t x, int32_t y) { return (a == x && b == y) || (a == y && b == x); }

// Holds what the four rewrites share: the netlist, the counter, the multiplexer pins from MuxPins
// and the table codes, looked up once per run. Each rewrite tests everything first and returns
// with the gate's function unchanged when a condition fails.
struct Pass : MuxPins {
    Tnetmain& net;
    int32_t& replace_cnt;
    int32_t an = Search_Repl_part("an");
    int32_t addf = Search_Repl_part("addf");

    // Codes and pins of 0 mean that the lookup failed. The rewrites use them as indices into
    // netlines, so none may run unless all are positive.
    bool ready() const { return an > 0 && ds > 0 && addf > 0 && A > 0 && B > 0 && S > 0; }

    // JK, JKR, JKRS: D, DR, DRS fed by a multiplexer that gives J while Q is
    // 0 and not K while Q is 1.
    void Replace_JKFF(int32_t L, const Type& t) {
        if (t.kind != 0 || net.netline(L) == nullptr) return;
        const std::string name = Strings_::lower(generic_name(t.index));
        const int32_t repl = name == "jk" ? 7 : name == "jkr" ? 9 : name == "jkrs" ? 11 : 0;
        if (repl == 0) return;
        int32_t j = 0;
        int32_t k = 0;
        SearchTables(t.index, "J", j);
        SearchTables(t.index, "K", k);
        const auto& entry = Lib_fpga::NameReplTab[static_cast<size_t>(repl)];
        const int32_t d = table_pin(repl, "D", false);
        const int32_t n = (*net.netline(L))[0];
        // J must sit in D's slot and K must be the last input, so that dropping K renumbers no
        // other pin. The target row must also have exactly one input fewer than the JK part.
        if (j != d || k != n || n != entry.Inp + 1) return;

        const int32_t M = insert_netline_component(net, "DS", L, 1);
        if (M == 0) return;
        Tnetline& F = *net.netline(L);
        Tnetline& X = *net.netline(M);
        // The multiplexer passes A while the select is 0 and B while it is 1. With J = K = 1 it
        // gives 1 while Q is 0 and not K = 0 while Q is 1, so the flip-flop toggles. Each input is
        // copied before its driver's entry is redirected from the flip-flop to the multiplexer.
        X[static_cast<size_t>(A)] = F[static_cast<size_t>(j)];
        Change_Pinref(net, F, j, X, A);
        X[static_cast<size_t>(B)] = toggled(F[static_cast<size_t>(k)]);
        Change_Pinref(net, F, k, X, B);
        // Slot n + 1 holds the reference to the flip-flop's first output. It must be read before
        // K's slot is erased, which shifts it down by one.
        X[static_cast<size_t>(S)] = F[static_cast<size_t>(n) + 1];
        // Both directions of the new connection are written by hand: the multiplexer's first
        // fan-out entry names pin d of the flip-flop, and pin d names the multiplexer's output.
        X[static_cast<size_t>(X[0]) + 3] = L * 512 + d;
        F[static_cast<size_t>(d)] = X[static_cast<size_t>(X[0]) + 1];
        // K's slot goes; the flip-flop's output now also drives the select.
        F.erase(F.begin() + k);
        F[0] = n - 1;
        // The fan-out list starts at F[0] + 3 with the reduced count, so a part that had 3 inputs
        // is now scanned from index 5. Inserting before the first -2 or -4 keeps the select entry
        // in the list of output 1.
        size_t end = static_cast<size_t>(F[0]) + 3;
        while (F[end] != -2 && F[end] != -4) ++end;
        F.insert(F.begin() + static_cast<std::ptrdiff_t>(end), M * 512 + S);
        type_word(F) = prim_word(repl);
        // The recorded size is 4 bytes per element and has to follow the erase and the insert.
        net[L].mem = 4 * static_cast<int32_t>(F.size());
        ++replace_cnt;
    }

    // A multiplexer that feeds a flip-flop's D and holds its value on one
    // data input becomes the flip-flop's enable.
    void Replace_Enable_FF(int32_t L, const Type& t) {
        if (t.kind != 1 || t.index != ds || net.netline(L) == nullptr) return;
        Tnetline& X = *net.netline(L);
        if (X[0] != 3 || check_comb_loop(net, L)) return;
        // Exactly one fan-out entry: a probe sink would be left naming the removed line.
        if (Newnet::Cnt_out(&X) != 1 || fanout_entries(X, 2) != 1) return;
        int32_t pos = 0;
        // Fan_Out also sets inv_bit when a port is driven, so comparing with 1 rejects a
        // multiplexer that feeds a port too. pos is then the index of the sole entry.
        if (Fan_Out(net, L, pos, t.index, t.kind) != 1) return;
        const int32_t F = line(X[static_cast<size_t>(pos)]);
        const int32_t p = Fpga_utils::Pin(X[static_cast<size_t>(pos)] & 0x1FF);
        const Tnetline* Fn = F != L ? net.netline(F) : nullptr;
        if (Fn == nullptr) return;
        const Type ft = type_of(*Fn);
        if (ft.kind != 1 || ft.index < 1 || ft.index > Lib_fpga::NameReplTab_count) return;
        const int32_t n = (*Fn)[0];
        const bool enable_row = (Lib_fpga::NameReplTab[static_cast<size_t>(ft.index)].Op & 0x2000) != 0;
        const bool enable_variant = ft.index == 11 || ft.index == 12;
        // Pin 5 is the enable. It may be taken over when the row supports one and the slot does
        // not exist yet, or when it exists but is tied to const1. Codes 11 and 12 qualify only in
        // the second way.
        const bool free_enable = n == 5 && (*Fn)[5] == const1 && (enable_row || enable_variant);
        if (!(enable_row && n < 5) && !free_enable) return;  // a connected enable stays
        const int32_t d = table_pin(ft.index, "d", true);
        if (d == 0 || d != p) return;

        // Brings the held value to input A. Swapping the data inputs needs the inverted select to
        // keep the function; afterwards select 1 means load B and select 0 means hold, which is
        // just what an enable expects.
        if (is_driver_ref(X[static_cast<size_t>(B)]) && line(X[static_cast<size_t>(B)]) == F) {
            Exchange_Pins(net, L, B, A);
            X[static_cast<size_t>(S)] = toggled(X[static_cast<size_t>(S)]);
        }
        const int32_t a = X[static_cast<size_t>(A)];
        if (!is_driver_ref(a) || line(a) != F || !names_output1(a)) return;
        // The path from Q through A and D back to the flip-flop must not invert. Two inversions
        // cancel and hold the value; a single one would make it toggle.
        if (inverted((*Fn)[static_cast<size_t>(d)]) != inverted(a)) return;

        Tnetline copy = *Fn;
        // An inversion at D is pushed back through the multiplexer onto both data inputs. If D and
        // A were both inverted, A now reads plain Q and B carries the inversion that D must take
        // over.
        if (inverted(copy[static_cast<size_t>(d)])) {
            copy[static_cast<size_t>(d)] = toggled(copy[static_cast<size_t>(d)]);
            X[static_cast<size_t>(A)] = toggled(X[static_cast<size_t>(A)]);
            X[static_cast<size_t>(B)] = toggled(X[static_cast<size_t>(B)]);
        }
        // Missing inputs up to pin 5 are added as open slots (0) behind the existing ones. With 3
        // inputs, slots 4 and 5 are inserted and the output part moves up by two, while pins 1 to
        // 3 keep their numbers.
        while (copy[0] < 5) {
            ++copy[0];
            copy.insert(copy.begin() + copy[0], 0);
        }
        Newnet::Replace_Net(net, F, std::make_shared<Tnetline>(std::move(copy)));
        Tnetline& Fn2 = *net.netline(F);
        // The select becomes the enable and B becomes D, each with its driver's entry redirected
        // to the flip-flop. Only input A still has an entry then, the one in the flip-flop's own
        // fan-out; it must go before the line is deleted.
        Fn2[5] = X[static_cast<size_t>(S)];
        Change_Pinref(net, X, S, Fn2, 5);
        Fn2[static_cast<size_t>(d)] = X[static_cast<size_t>(B)];
        Change_Pinref(net, X, B, Fn2, d);
        Delete_input(net, X, A);
        Newnet::Del_net_line(net, L);
        report_deleted(L);
        ++replace_cnt;
    }

    // AND G selecting CYMUXFAST between CYMUXF and another value, CYMUXF fed
    // by CYMUXG whose data inputs are equal: CYMUXF alone does the work when
    // CYMUX_pre gives CYMUXFAST's other value and CYMUXG's data.
    void Delete_FASTCARRY_mux(int32_t G, const Type& t) {
        // With sf and sg the selects of CYMUXF and CYMUXG, the group gives CYMUXF's A for sf = 0,
        // CYMUXG's data for sf = 1 and sg = 0, and CYMUXFAST's B for both 1. CYMUX_pre already
        // chooses between the last two by sg, so feeding it to CYMUXF's B gives the same result.
        if (t.kind != 1 || t.index != an || net.netline(G) == nullptr) return;
        const Tnetline& Gn = *net.netline(G);
        if (Gn[0] != 2 || fanout_entries(Gn, 2) != 1) return;
        int32_t pos = 0;
        if (Fan_Out(net, G, pos, t.index, t.kind) != 1) return;
        const int32_t fast = line(Gn[static_cast<size_t>(pos)]);
        if (Fpga_utils::Pin(Gn[static_cast<size_t>(pos)] & 0x1FF) != S || !is_prim_line(net, fast, ds)) return;
        const Tnetline& fastn = *net.netline(fast);
        const int32_t to_f = fastn[static_cast<size_t>(A)];
        // CYMUXF will take over CYMUXFAST's sinks directly, so an inversion between the two would
        // be lost.
        if (!is_driver_ref(to_f) || inverted(to_f)) return;
        const int32_t f = line(to_f);
        if (!single_sink_mux(net, f, ds)) return;
        const Tnetline& fn = *net.netline(f);
        const int32_t to_g = fn[static_cast<size_t>(B)];
        if (!is_driver_ref(to_g) || inverted(to_g)) return;
        const int32_t g = line(to_g);
        if (!single_sink_mux(net, g, ds)) return;
        const Tnetline& gn = *net.netline(g);
        const int32_t sf = fn[static_cast<size_t>(S)];
        const int32_t sg = gn[static_cast<size_t>(S)];
        if (!is_driver_ref(sf) || !is_driver_ref(sg) || !is_driver_ref(Gn[1]) || !is_driver_ref(Gn[2])) return;
        // Compares only the driving lines, as a quick rejection; polarity is checked once
        // CYMUX_pre is known.
        if (!same_pair(line(Gn[1]), line(Gn[2]), line(sf), line(sg))) return;
        if (gn[static_cast<size_t>(B)] != gn[static_cast<size_t>(A)]) return;
        const Tnetline* sgn = net.netline(line(sg));
        if (sgn == nullptr) return;
        int32_t pre = 0;
        // Looks for CYMUX_pre among the readers of CYMUXG's select driver: an entry at input 1 of
        // a line other than CYMUXG. If several fit, the last one is tested. At -2 the two words
        // after it are skipped as well, since they are not fan-out entries.
        for (size_t k = static_cast<size_t>((*sgn)[0]) + 3; k < sgn->size() && (*sgn)[k] != -4; ++k) {
            if ((*sgn)[k] == -2) {
                k += 2;
                continue;
            }
            if (((*sgn)[k] & 0x1FF) == 1 && line((*sgn)[k]) != g) pre = line((*sgn)[k]);
        }
        if (pre == 0 || !is_prim_line(net, pre, ds)) return;
        const Tnetline& pren = *net.netline(pre);
        // The group's function is kept only when CYMUX_pre gives CYMUXFAST's
        // other value while both selects are 1 and CYMUXG's data otherwise.
        if (pre == G || pre == fast || pre == f) return;
        // Full references are compared here, so the AND gate must see both selects in the same
        // polarity as CYMUXF and CYMUX_pre do.
        if (!same_pair(Gn[1], Gn[2], sf, pren[static_cast<size_t>(S)])) return;
        if (pren[static_cast<size_t>(B)] != fastn[static_cast<size_t>(B)] ||
            pren[static_cast<size_t>(A)] != gn[static_cast<size_t>(A)])
            return;

        // From here on the netlist is changed. Input references are removed before each line is
        // deleted, so that no driver keeps an entry for a line that is gone. CYMUXF's B names the
        // deleted CYMUXG until it is rewritten at the end.
        for (int32_t k : {A, B, S}) Delete_input_ref(net, *net.netline(g), k);
        Newnet::Del_net_line(net, g);
        Delete_input_ref(net, *net.netline(fast), B);
        // Passes CYMUXFAST's sinks on to the driver of its input A, which is CYMUXF.
        DeChain(net, A, fast, false);
        Newnet::Del_net_line(net, fast);
        Delete_input_ref(net, *net.netline(G), 1);
        Delete_input_ref(net, *net.netline(G), 2);
        Newnet::Del_net_line(net, G);
        if (!Newnet::state.quiet)
            Newnet::Write_out("Components " + Strings_::fstr(g) + " " + Strings_::fstr(fast) + " " + Strings_::fstr(G) +
                              " deleted.\n\r");
        Tnetline copy = *net.netline(pre);
        // The closing -4 is overwritten by the new entry and then appended again, which adds
        // CYMUXF's B as the last sink of CYMUX_pre.
        copy.back() = f * 512 + B;
        copy.push_back(-4);
        Newnet::Replace_Net(net, pre, std::make_shared<Tnetline>(std::move(copy)));
        (*net.netline(f))[static_cast<size_t>(B)] = pre * 512;
        ++replace_cnt;
        Del_cross(f);
    }

    // True for output 1 of an ADDF, ANDCY or CY, the references Replace_ADDF leaves in the
    // carry-in slot.
    bool from_carry_output(int32_t r) {
        if (!is_driver_ref(r) || !names_output1(r)) return false;
        const Type t = line_type(net, line(r));
        return t.kind == 1 && (t.index == c_ADDF || t.index == c_ANDCY || t.index == c_CY);
    }

    // Whether the carry output may be handed to input B: no sink, or a single
    // ADDF sink whose constant input can take over its carry-in slot.
    bool Check_CO_swap(int32_t L) {
        const Tnetline& nl = *net.netline(L);
        int32_t sinks = 0;
        // With exactly one sink, its entry is the one just before the end of output 1's list.
        const int32_t end = Newnet::Search_end_output(nl, 1, sinks);
        if (sinks == 0) return true;
        if (sinks > 1) return false;
        const int32_t M = line(nl[static_cast<size_t>(end) - 1]);
        const Tnetline* Mn = M != L ? net.netline(M) : nullptr;
        if (Mn == nullptr || !is_prim(*Mn, addf) || (*Mn)[0] != 3) return false;
        if (is_const((*Mn)[1])) {
            // The order of an adder's inputs affects neither sum nor carry, so the constant can
            // move to carry-in and free an ordinary input.
            Exchange_Pins(net, M, 1, 3);
            return true;
        }
        if (is_const((*Mn)[2])) {
            Exchange_Pins(net, M, 2, 3);
            return true;
        }
        return false;
    }

    // CO's sinks go to input co, S's sinks to input s (inverted when both go
    // to the same input, in one step); the third input's reference is removed.
    void hand_over(int32_t L, int32_t co, int32_t s, int32_t dropped) {
        // Used when the other two inputs are 0 and 1: for the remaining input x, the carry is x
        // and the sum is not x. Output 2's sinks are first joined, inverted, to output 1's, so one
        // transfer serves both.
        if (co == s) {
            int32_t unused = 0;
            Move_2_ref(net, L, unused);
            DeChain_out(net, co, 1, L, false);
        } else {
            DeChain_out(net, co, 1, L, false);
            DeChain_out(net, s, 2, L, false);
        }
        if (dropped > 0) Delete_input_ref(net, *net.netline(L), dropped);
        Newnet::Del_net_line(net, L);
    }

    void Replace_ADDF(int32_t L, const Type& t) {
        if (t.kind != 1 || t.index != addf || net.netline(L) == nullptr) return;
        const Tnetline& nl = *net.netline(L);
        if (nl[0] != 3 || Newnet::Cnt_out(&nl) != 2 || check_comb_loop(net, L)) return;
        if (nl[1] == 0 || nl[2] == 0 || nl[3] == 0) return;
        constexpr int32_t a_in = 1, b_in = 2, ci_in = 3;
        // A carry-in that is neither constant nor a carry output trades places with a constant.
        // For a = 0, b = 1, ci = x the two swaps give x, 1, 0 and then x, 0, 1. The inputs are
        // read again afterwards for that reason.
        if (!is_const(nl[3]) && !from_carry_output(nl[3])) {
            if (is_const(nl[1])) Exchange_Pins(net, L, a_in, ci_in);
            if (is_const((*net.netline(L))[2])) Exchange_Pins(net, L, b_in, ci_in);
        }
        const Tnetline& cur = *net.netline(L);
        const int32_t a = cur[1];
        const int32_t b = cur[2];
        const int32_t ci = cur[3];
        auto zero_one = [](int32_t x, int32_t y) { return same_pair(x, y, const0, const1); };
        // Two equal constants fix the carry to their value. With two zeros the sum is the third
        // input; with two ones it is too, as 1 + 1 + x gives carry 1 and sum x.
        if (a == const0 && b == const0) return hand_over(L, a_in, ci_in, 0);
        if (a == const0 && ci == const0) return hand_over(L, a_in, b_in, 0);
        if (b == const0 && ci == const0) return hand_over(L, b_in, a_in, 0);
        if (a == const1 && b == const1) return hand_over(L, a_in, ci_in, 0);
        if (a == const1 && ci == const1) return hand_over(L, a_in, b_in, 0);
        if (b == const1 && ci == const1) return hand_over(L, b_in, a_in, 0);
        if (zero_one(a, b)) return hand_over(L, ci_in, ci_in, 0);
        if (zero_one(a, ci)) {
            if (Check_CO_swap(L)) hand_over(L, b_in, b_in, 0);
            return;
        }
        if (zero_one(b, ci)) return hand_over(L, a_in, a_in, 0);
        // Two identical inputs decide the carry, and their contributions to the sum cancel: a + b
        // + a has carry a and sum b. One of the twins takes the carry's sinks; the other's
        // reference is dropped.
        if (a == ci) return hand_over(L, ci_in, b_in, a_in);
        if (b == ci) return hand_over(L, ci_in, a_in, b_in);
        if (a == b) return hand_over(L, a_in, ci_in, b_in);
        auto same_driver = [](int32_t x, int32_t y) { return is_driver_ref(x) && is_driver_ref(y) && line(x) == line(y); };
        // No simplification applies here. If an operand and the carry-in come from the same line
        // and the carry-in does not use output 1, they are swapped, so the operand's reference
        // gets the carry slot.
        if (same_driver(a, ci) && pin_of(ci) != 1)
            Exchange_Pins(net, L, a_in, ci_in);
        else if (same_driver(b, ci) && pin_of(ci) != 1)
            Exchange_Pins(net, L, b_in, ci_in);
    }
};

}  // namespace

// Bits 1, 2, 4 and 8 of mode enable the four rewrites, tried in that order on each line. The type
// is read once per line, so a JK part converted here is not tested as another kind in the same
// visit. A rewrite may delete the line, which is why each one checks again that it exists.
void Replace_Specialities(Tnetmain& net, int32_t mode, int32_t& replace_cnt) {
    Pass pass{{}, net, replace_cnt};
    if (!pass.ready()) return;
    for (int32_t L = 1; L < component_end(); ++L) {
        if (net.netline(L) == nullptr) continue;
        Newnet::state.Pnetline = net[L].p;
        const Type t = type_of(*net.netline(L));
        if (mode & 1) pass.Replace_JKFF(L, t);
        if (mode & 2) pass.Replace_Enable_FF(L, t);
        if (mode & 4) pass.Delete_FASTCARRY_mux(L, t);
        if (mode & 8) pass.Replace_ADDF(L, t);
    }
}

}  // namespace Reduce
