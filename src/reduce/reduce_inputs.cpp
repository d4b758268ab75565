// Gates and multiplexers with constant, repeated or complementary inputs.
#include <array>
#include <string>

#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "reduce/reduce_internal.h"

namespace Reduce {

using namespace detail;
using Fpga_utils::line;

namespace {

// Lines the input passes look at. Lines in a combinational loop are left
// alone: handing a loop's output to its own input would leave a dangling reference.
Tnetline* considered(Tnetmain& net, int32_t L) {
    Tnetline* nl = net.netline(L);
    // Callers take null as "skip this line", so a freed line, a held-back carry part and a line in
    // a loop are treated alike.
    if (nl == nullptr || skipped_as_carry(L) || check_comb_loop(net, L)) return nullptr;
    return nl;
}

bool is_gate_code(int32_t code) { return code == c_OR || code == c_AN || code == c_EXO; }

// The input value that leaves the gate's result unchanged: 1 for AND, 0 for OR and EXO. It is also
// the output of a gate that has no inputs left.
int32_t neutral(int32_t code) { return code == c_AN ? const1 : const0; }

void set_gate(Tnetline& nl, int32_t code) { type_word(nl) = prim_word(code); }

// Constants of one gate; true when a dominating constant decided it.
bool fold_constants(Tnetmain& net, int32_t L, int32_t code, int32_t& del_cnt_inp, int32_t& del_cnt_gates) {
    Tnetline& nl = *net.netline(L);
    bool dominated = false;
    bool emptied = false;
    int32_t i = 1;
    // The index advances only past inputs that are not constant. Delete_input closes the gap, so
    // after a removal the next input already sits at i and the shrinking nl[0] ends the loop.
    while (i <= nl[0]) {
        const int32_t r = nl[static_cast<size_t>(i)];
        if (!is_const(r)) {
            ++i;
            continue;
        }
        if (r == neutral(code) || code == c_EXO) {
            // A 1 on an EXO flips the result, so the flip moves to the output before the input
            // goes. EXO(a, 1, 1) is inverted twice and ends as the single input a.
            if (code == c_EXO && r == const1) Invert_Output(net, nl, 1);
            Delete_input(net, nl, i);
            ++del_cnt_inp;
            if (nl[0] == 0) {
                Set_output_const(net, L, neutral(code));
                emptied = true;
            }
            continue;
        }
        // What remains here is a 0 on an AND or a 1 on an OR, which fixes the output whatever the
        // other inputs are. Those inputs must still be taken out of their drivers' fan-out lists,
        // or the drivers would name a deleted line.
        Set_output_const(net, L, r);
        for (int32_t k = 1; k <= nl[0]; ++k)
            if (k != i) Delete_input_ref(net, nl, k);
        // Input slots and count have to change together, because the type word and the fan-out
        // list are located from nl[0].
        nl.erase(nl.begin() + 1, nl.begin() + 1 + nl[0]);
        nl[0] = 0;
        dominated = true;
        emptied = true;
        break;
    }
    if (nl[0] == 0) {
        // A gate built without inputs still gives its value to its sinks.
        if (!emptied) Set_output_const(net, L, neutral(code));
        Newnet::Del_net_line(net, L);
    } else if (nl[0] == 1) {
        // One remaining input means the gate is only a wire. It counts as a deleted gate, just
        // like one that ran out of inputs.
        Del_comp_in1(net, L);
    } else {
        return dominated;
    }
    ++del_cnt_gates;
    report_deleted(L);
    return dominated;
}

struct Inputs_pass {
    Tnetmain& net;
    int32_t& del_cnt_inp;
    int32_t& del_cnt_gates;
    int32_t ds = 0;
    int32_t ds4 = 0;

    bool is_ds_line(int32_t L) {
        const Tnetline* nl = net.netline(L);
        return nl != nullptr && is_prim(*nl, ds) && (*nl)[0] == 3;
    }

    // The output taken over by input k; the multiplexer goes.
    void Del_DS(int32_t M, int32_t k, int32_t n) {
        // The sinks must be handed over before the line is freed. The inputs then go from the last
        // down, so that a removal does not shift those still to be deleted.
        DeChain(net, k, M, false);
        Tnetline& nl = *net.netline(M);
        for (int32_t i = n; i >= 1; --i) Delete_input(net, nl, i);
        Newnet::Del_net_line(net, M);
        report_deleted(M);
    }

    // Two single-sink multiplexers with one select feeding a third become a
    // four-input multiplexer.
    bool replace_3DS(int32_t M) {
        Tnetline& m = *net.netline(M);
        if (!is_prim(m, ds) || m[0] != 3) return false;
        // Pin 3 is the data input chosen by select 0 and pin 2 the one chosen by select 1, so ra
        // supplies D0 and D1 of the result and rb supplies D2 and D3.
        const int32_t ra = m[3];
        const int32_t rb = m[2];
        if (!is_driver_ref(ra) || !is_driver_ref(rb)) return false;
        const int32_t na = line(ra);
        const int32_t nb = line(rb);
        if (na == nb || na == M || nb == M) return false;
        for (int32_t x : {na, nb}) {
            const Tnetline* xn = net.netline(x);
            // Both inner multiplexers are deleted at the end, so M has to be their only sink.
            // Counting up to 2 is enough to tell one entry from several.
            if (xn == nullptr || !is_ds_line(x) || Newnet::Cnt_out(xn) != 1 || fanout_entries(*xn, 2) != 1 ||
                check_comb_loop(net, x))
                return false;
        }
        if (!same_apart_from_inversion((*net.netline(na))[1], (*net.netline(nb))[1])) return false;
        for (int32_t x : {na, nb}) {
            Tnetline& xn = *net.netline(x);
            // A multiplexer with an inverted select equals one with the plain select and swapped
            // data pins. After this step both inner selects are the same reference and one pin can
            // serve for both.
            if (inverted(xn[1])) {
                Exchange_Pins(net, x, 2, 3);
                xn[1] = toggled(xn[1]);
            }
        }
        // An inverted connection to an inner multiplexer disappears with that line, so the
        // inversion moves to its data: not (s ? b : a) equals s ? not b : not a.
        if (inverted(ra)) Invert_Inputs_2_3(*net.netline(na));
        if (inverted(rb)) Invert_Inputs_2_3(*net.netline(nb));
        // M grows from three to six inputs, which also moves its type word; the references used
        // below are therefore taken afterwards.
        Newnet::Insert_inputs(net, M, 3);
        Tnetline& x = *net.netline(M);
        Tnetline& a = *net.netline(na);
        Tnetline& b = *net.netline(nb);
        type_word(x) = static_cast<int32_t>((static_cast<uint32_t>(type_word(x)) & ~0x3Fu) |
                                            static_cast<uint32_t>(ds4));
        // The outer select becomes the high select on pin 2 and the shared inner select the low
        // one on pin 1. The outer one is saved and its fan-out entry moved first, because pin 1 is
        // about to be taken over.
        const int32_t select = x[1];
        Change_Pinref(net, x, 1, x, 2);
        Change_Pinref(net, a, 1, x, 1);
        Delete_input_ref(net, b, 1);
        Change_Pinref(net, a, 3, x, 3);
        Change_Pinref(net, a, 2, x, 4);
        Change_Pinref(net, b, 3, x, 5);
        Change_Pinref(net, b, 2, x, 6);
        x[2] = select;
        x[1] = a[1];
        x[3] = a[3];
        x[4] = a[2];
        x[5] = b[3];
        x[6] = b[2];
        Newnet::Del_net_line(net, na);
        Newnet::Del_net_line(net, nb);
        return true;
    }

    static void Invert_Inputs_2_3(Tnetline& nl) {
        nl[2] = toggled(nl[2]);
        nl[3] = toggled(nl[3]);
    }

    void Merge_DS(int32_t M) {
        // Merging three multiplexers comes first; when it succeeds M has six inputs and the
        // three-pin rules below no longer fit.
        if (replace_3DS(M)) return;
        Tnetline& nl = *net.netline(M);
        if (nl[0] != 3) return;
        const int32_t s = nl[1];
        const int32_t b = nl[2];
        const int32_t a = nl[3];
        if (s == const0 || s == const1 || b == a) {
            Del_DS(M, s == const1 ? 2 : 3, 3);
            del_cnt_inp += 2;
            ++del_cnt_gates;
            return;
        }
        // With a = 0 the output s ? b : 0 is AND(s, b). With a = 1 it is OR(not s, b), hence the
        // toggled select.
        if (a == const0 || a == const1) {
            Delete_input(net, nl, 3);
            if (a == const1) nl[1] = toggled(nl[1]);
            set_gate(nl, Search_Repl_index(a == const0 ? "AN" : "OR"));
        } else if (b == const0 || b == const1) {
            // The surviving data input moves to slot 2 so that the gate's inputs are contiguous.
            // With b = 0 the result is AND(not s, a), with b = 1 it is OR(s, a).
            Move_Pinref(net, nl, 3, nl, 2);
            Delete_input(net, nl, 3);
            if (b == const0) nl[1] = toggled(nl[1]);
            set_gate(nl, Search_Repl_index(b == const0 ? "AN" : "OR"));
        } else if (b == toggled(a)) {
            // When b is the complement of a, select 0 gives a and select 1 gives not a, which is
            // EXO(s, a).
            Delete_input(net, nl, 2);
            set_gate(nl, Search_Repl_index("EXO"));
        } else {
            return;
        }
        ++del_cnt_inp;
    }

    // One row describes three equal data constants and one free input. With D0, D1 and D2 at 0
    // only S0 = S1 = 1 lets D3 through, giving AND(S0, S1, D3); a select that must be 0 to reach
    // the free input is inverted for an AND, and the reverse holds for an OR.
    struct Gate_row {
        std::array<int32_t, 4> data;  // required value of D0..D3, or 0 for the free one
        int32_t code;
        bool not_s0, not_s1;
        int32_t free_data;            // 0..3
    };

    void Merge_DS4(int32_t M) {
        Tnetline& nl = *net.netline(M);
        if (nl[0] != 6) return;
        const std::array<int32_t, 4> d{nl[3], nl[4], nl[5], nl[6]};
        if (d[0] == d[1] && d[1] == d[2] && d[2] == d[3]) {
            Del_DS(M, 6, 6);
            del_cnt_inp += 4;
            ++del_cnt_gates;
            return;
        }
        static const std::array<Gate_row, 8> rows{{
            {{const0, const0, const0, 0}, c_AN, false, false, 3},
            {{const0, const0, 0, const0}, c_AN, true, false, 2},
            {{const0, 0, const0, const0}, c_AN, false, true, 1},
            {{0, const0, const0, const0}, c_AN, true, true, 0},
            {{const1, const1, const1, 0}, c_OR, true, true, 3},
            {{const1, const1, 0, const1}, c_OR, false, true, 2},
            {{const1, 0, const1, const1}, c_OR, true, false, 1},
            {{0, const1, const1, const1}, c_OR, false, false, 0},
        }};
        std::array<int32_t, 3> in{};
        int32_t code = 0;
        for (const Gate_row& row : rows) {
            bool match = true;
            for (size_t k = 0; k < 4; ++k)
                if (row.data[k] != 0 && d[k] != row.data[k]) match = false;
            if (!match) continue;
            code = row.code;
            in = {row.not_s0 ? toggled(nl[1]) : nl[1], row.not_s1 ? toggled(nl[2]) : nl[2],
                  d[static_cast<size_t>(row.free_data)]};
            break;
        }
        // Here D0 = D3 and D1 = D2 = not D0, so each select that is 1 flips the value once: the
        // result is EXO(S0, S1, D0).
        if (code == 0 && d[0] == toggled(d[1]) && d[3] == d[0] && d[2] == d[1]) {
            code = c_EXO;
            in = {nl[1], nl[2], d[0]};
        }
        if (code == 0) return;
        // A generic DS4T1 has no table code in its type word: it becomes a table gate.
        for (int32_t k = 1; k <= 6; ++k) Delete_input_ref(net, nl, k);
        // The line keeps its six slots, and the three left over hold constants that do not affect
        // the gate. fold_constants later removes and counts them.
        for (int32_t k = 4; k <= 6; ++k) nl[static_cast<size_t>(k)] = neutral(code);
        for (int32_t k = 1; k <= 3; ++k) nl[static_cast<size_t>(k)] = 0;
        for (int32_t k = 1; k <= 3; ++k) Insert_Pinref_net(net, M, k, in[static_cast<size_t>(k) - 1]);
        set_gate(*net.netline(M), code);
    }
};

}  // namespace

void Merge_Inputs_0_1(Tnetmain& net, int32_t& del_cnt_inp, int32_t& del_cnt_gates) {
    bool changed = true;
    while (changed) {
        changed = false;
        for (int32_t L = 1; L < component_end(); ++L) {
            Tnetline* nl = considered(net, L);
            if (nl == nullptr) continue;
            const Type t = type_of(*nl);
            state.index_type = t.kind;
            if (t.kind != 1 || !is_gate_code(t.index)) continue;
            // Only a gate decided by a dominating constant asks for another sweep, since its
            // constant may now reach a gate at a lower line.
            if (fold_constants(net, L, t.index, del_cnt_inp, del_cnt_gates)) changed = true;
        }
    }
}

void Merge_Inputs_Gates(Tnetmain& net, int32_t& del_cnt_inp, int32_t& del_cnt_gates) {
    Inputs_pass pass{net, del_cnt_inp, del_cnt_gates};
    pass.ds = Search_Repl_index("DS");
    pass.ds4 = Search_Repl_index("DS4");
    // The sweeps repeat until neither counter moves, because one rewrite can open another: a
    // multiplexer turned into an AND may then have a constant or repeated input.
    for (;;) {
        const int32_t inputs_before = del_cnt_inp;
        const int32_t gates_before = del_cnt_gates;
        for (int32_t L = 1; L < component_end(); ++L) {
            Tnetline* nl = considered(net, L);
            if (nl == nullptr) continue;
            // The type is read once, before any rewrite. A line that changes kind or is deleted
            // below is thus not handled under its new kind until the next sweep.
            const Type t = type_of(*nl);
            if (t.kind == 0) {
                const std::string& name = generic_name(t.index);
                if (name == "DS") pass.Merge_DS(L);
                if (name == "DS4T1") pass.Merge_DS4(L);
            } else if (t.kind == 1) {
                if (t.index == pass.ds) pass.Merge_DS(L);
                if (t.index == pass.ds4) pass.Merge_DS4(L);
                if (is_gate_code(t.index)) Merge_AND_OR_EXO(net, L, t.index, del_cnt_inp, del_cnt_gates);
            }
        }
        Merge_Inputs_0_1(net, del_cnt_inp, del_cnt_gates);
        if (del_cnt_inp == inputs_before && del_cnt_gates == gates_before) return;
    }
}

}  // namespace Reduce
