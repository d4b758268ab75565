// OR chains on the propagate lines: where the inputs of a C_OR chain come
// from consecutive members of another chain (an adder's sums), each member
// takes the OR over its own output mode and passes the running value from
// output 7 to input 16 of the next member; the C_OR elements go. The fold is
// made only when every element of the chain can go, so no C_OR element is
// ever left linked to a neighbour that was removed. A propagate output
// reaches only the element directly above, so the last C_OR element stays,
// moved on top of the last member, and gives the result on output 1: the
// fold is made only when that member ends its chain. In a chain whose
// drivers are not one run, only drivers in no chain fold, each taking its
// element's place; the elements that stay are linked to them output 7 to
// input 16, and the last element, which gives the result, always stays.
#include <algorithm>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "map/fpga_map.h"
#include "map/fpga_map_internal.h"
#include "netlist/fanout_index.h"
#include "netlist/netline_edit.h"
#include "netlist/netprint.h"
#include "reduce/reduce.h"

namespace Fpga_map {

using namespace detail;
using Fpga_utils::line;
using Fpga_utils::Pin;
namespace L = Lib_fpga;

namespace {

constexpr int32_t AND_word = static_cast<int32_t>(0xC0000002u);
constexpr int32_t start_word = static_cast<int32_t>(0xC0000600u);  // seq kind C_0_1
constexpr uint64_t start_route = 0x10080000000000ull | 0x2080000000000ull;
constexpr uint64_t start_route_h = 0x8020000000000ull | 0x1020000000000ull;

bool is_start(int32_t w) {
    const auto k = L::kpe_kinds(w);
    return L::is_kpe_word(w) && k.c1 == 0 && k.s1 == L::ks_C_0_1 && !k.half2();
}

// The first input of 1-8 that names a driver, 0 when none.
int32_t first_real_input(const Tnetline& S) {
    for (int32_t k = 1; k <= 8 && k <= S[0]; ++k)
        if (is_real(S[static_cast<size_t>(k)])) return k;
    return 0;
}

// The sinks of output o of line from move to output p of line to; with cross
// references the entry goes with them.
void move_sinks(Fpga_generic::TFPGA_generic& g, Tnetmain& net, int32_t from, int32_t o, int32_t to, int32_t p) {
    const Tnetline& F = Newnet::netline_of(net, from);
    if (Newnet::Cnt_out(&F) < o || sinks_of(F, o) == 0) return;
    if (Newnet::Cnt_out(&Newnet::netline_of(net, to)) < p) Newnet::Add_output(net, to, p);
    Reduce::Move_Output_append(net, from, o, to, p, 0);
    auto& xf = g.KPE_array[static_cast<size_t>(from)].p_out_crossref;
    auto& xt = g.KPE_array[static_cast<size_t>(to)].p_out_crossref;
    if (Fpga_generic::options._crossref && xf && xt && xf->size() > static_cast<size_t>(o)) {
        if (xt->size() <= static_cast<size_t>(p)) xt->resize(static_cast<size_t>(p) + 1);
        (*xt)[static_cast<size_t>(p)] = (*xf)[static_cast<size_t>(o)];
        if ((*xt)[0].net[0] < p) (*xt)[0].net[0] = p;
        (*xf)[static_cast<size_t>(o)].net[0] = 0;
    }
}

}  // namespace

void TFPGA_map::Gen_match_arr(int32_t c, Tmatch_arr& m) {
    Tnetmain& net = *nl->Net;
    auto rec = [&](int32_t e) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(e)]; };
    m.assign(1, Tmatch_rec{});
    const auto& row = nl->adder_chains[static_cast<size_t>(c)];
    const std::vector<int32_t> members(row.begin() + 1, row.begin() + 1 + row[0]);
    for (int32_t g : members) {
        Tmatch_rec r;
        r.element = g;
        r.element_rank = rec(g).add_chn_r;
        const Tnetline& G = Newnet::netline_of(net, g);
        const int32_t i = first_real_input(G);
        const int32_t ref = i > 0 ? G[static_cast<size_t>(i)] : 0;
        const int32_t d = i > 0 ? line(ref) : 0;
        if (d > 0) {
            const int32_t w = type_word(Newnet::netline_of(net, d));
            if ((static_cast<uint32_t>(w) & 0x80000000u) == 0) {
                // a port, IO buffer or unmapped cell reaches the element through an AND buffer
                int32_t slot = 0;
                const int32_t b = nl->Insert_netline(AND_word, Newnet::component_end() - 1, const0, 1, 19, slot, 1);
                rec(b).special_comp = L::sc_logic;
                Tnetline& B = Newnet::netline_of(net, b);
                for (int32_t k = 1; k <= 8; ++k) B[static_cast<size_t>(k)] = const1;
                Tnetline& G2 = Newnet::netline_of(net, g);
                Reduce::Change_Pinref(net, G2, i, B, 1);
                B[1] = ref;
                B[static_cast<size_t>(slot)] = g * 512 + i;
                Fanout_index::forget(b);
                G2[static_cast<size_t>(i)] = b * 512;
                nl->Calc_FO_FI_net(b);
            }
            const auto uw = static_cast<uint32_t>(w);
            r.from_SEQ = (uw & 0x0FC00FC0u) != 0;
        }
        r.driver = d;
        r.driver_rank = d > 0 ? rec(d).add_chn_r : 0;
        r.driver_chain = d > 0 ? rec(d).add_chn_c : 0;
        m.push_back(r);
    }
    m[0].element = static_cast<int32_t>(m.size()) - 1;
}

void TFPGA_map::Gen_prop_chain(const Tmatch_arr& m, std::vector<int32_t>& list) {
    list.clear();
    for (int32_t k = 1; k <= m[0].element; ++k)
        if (std::find(list.begin(), list.end(), m[static_cast<size_t>(k)].driver_chain) == list.end())
            list.push_back(m[static_cast<size_t>(k)].driver_chain);
}

void TFPGA_map::Check_fill_gaps(Tmatch_arr& m) {
    const int32_t count = m[0].element;
    auto R = [&](int32_t k) -> Tmatch_rec& { return m[static_cast<size_t>(k)]; };
    auto gap = [&](int32_t k) { return R(k).driver_rank == 0; };
    int32_t gaps = 0;
    for (int32_t k = 1; k <= count; ++k) gaps += gap(k) ? 1 : 0;
    if (gaps >= 6) return;
    const auto& rows = nl->adder_chains;
    for (int32_t mm = 1; mm <= count; ++mm) {
        if (!gap(mm)) continue;
        int32_t s = 0;
        for (int32_t dir = 0; dir < 2 && gap(mm); ++dir) {
            if (dir == 0)
                while (mm + s >= 2 && gap(mm + s)) --s;
            else
                while (mm + s < count && gap(mm + s)) ++s;
            const int32_t n = mm + s;
            if (n < 1 || n > count || gap(n) || R(n).driver == 0) continue;
            const int32_t h = R(n).driver;
            const int32_t hc = R(n).driver_chain;
            if (hc < 1 || static_cast<size_t>(hc) >= rows.size()) continue;
            const auto& hrow = rows[static_cast<size_t>(hc)];
            const int32_t r = nl->KPE_array[static_cast<size_t>(h)].add_chn_r - s;
            if (r <= 0 || r > hrow[0]) continue;
            const int32_t c = hrow[static_cast<size_t>(r)];
            const int32_t C = nl->KPE_array[static_cast<size_t>(c)].add_chn_c;
            const bool before = mm == 1 || R(mm - 1).driver_chain == C;
            const bool after = !(mm + 1 < count) || R(mm + 1).driver_chain == C || mm + 2 >= count ||
                               R(mm + 2).driver_chain == C;
            if (!before || !after || R(n).driver_chain != C) continue;
            R(mm).driver = c;
            R(mm).driver_rank = r;
            R(mm).driver_chain = C;
        }
    }
}

void TFPGA_map::replace_start_end_prop(Tmatch_arr& m, bool& changed) {
    if (m[0].element < 1) return;
    Tnetmain& net = *nl->Net;
    auto rec = [&](int32_t e) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(e)]; };
    const int32_t e = m[1].element;
    int32_t value = 0;
    nl->all_comb_inputs(e, value);
    if (value == -1 && !is_start(type_word(Newnet::netline_of(net, e)))) {
        int32_t slot = 0;
        const int32_t s = nl->Insert_netline(start_word, e, const0, 1, 19, slot, 4);
        rec(s).special_comp = L::sc_logic;
        Tnetline& S = Newnet::netline_of(net, s);
        for (int32_t k = 1; k <= 8; ++k) S[static_cast<size_t>(k)] = 0;
        S[9] = S[10] = const1;
        S[11] = const0;
        S[static_cast<size_t>(slot)] = e * 512 + 13;
        Fanout_index::forget(s);
        Tnetline& E = Newnet::netline_of(net, e);
        if (is_real(E[13])) Reduce::Delete_input_ref(net, E, 13);
        E[13] = s * 512 + 4;
        nl->Calc_FO_FI_net(s);
        insert_adder_chains(s, rec(e).add_chn_c, rec(e).add_chn_r);
        rec(s).route |= horizontal_chains ? start_route_h : start_route;
        // the records are rebuilt with the start, so it takes part in the folding
        changed = true;
    }
    // an element that gives its carry out on output 2 hands it to an end element
    for (int32_t k = 1; k <= m[0].element; ++k) {
        const int32_t x = m[static_cast<size_t>(k)].element;
        if (x <= 0 || net.netline(x) == nullptr) continue;
        auto kx = L::kpe_kinds(type_word(Newnet::netline_of(net, x)));
        if (!L::is_kpe_word(type_word(Newnet::netline_of(net, x))) || kx.s1 != L::ks_COUT2) continue;
        const Tnetline& X = Newnet::netline_of(net, x);
        int32_t sink = 0;
        if (Newnet::Cnt_out(&X) >= 4 && sinks_of(X, 4) > 0) {
            const size_t g = static_cast<size_t>(Newnet::Search_output(X, 4));
            sink = line(X[g + 2]);
        }
        kx.s1 = 0;
        if (sink == 0) {
            const int32_t ins = X[0], outs = Newnet::Cnt_out(&X);
            int32_t slot = 0;
            const int32_t r = nl->Insert_netline(static_cast<int32_t>(0xC000001Bu), x, const0, 0, ins, slot, outs);
            rec(r).special_comp = L::sc_logic;
            Set_carry_line_in78(r, horizontal_chains);
            // right behind x: without a carry sink x is its chain's last member
            insert_adder_chains(r, rec(x).add_chn_c, rec(x).add_chn_r + 1);
            Tnetline& Rl = Newnet::netline_of(net, r);
            for (int32_t j = 1; j <= Rl[0]; ++j) Rl[static_cast<size_t>(j)] = const0;
            Rl[13] = x * 512 + 4;
            Newnet::Insert_output(net, x, r * 512 + 13, 4);
            Fanout_index::forget(x);
            move_sinks(*nl, net, x, 2, r, 1);
            type_word(Newnet::netline_of(net, x)) = L::kpe_word(kx);
            nl->Calc_FO_FI_net(x);
            nl->Calc_FO_FI_net(r);
            changed = true;
            continue;
        }
        const Tnetline& Ls = Newnet::netline_of(net, sink);
        const auto kl = L::kpe_kinds(type_word(Ls));
        int32_t constant = 0;
        nl->all_comb_inputs(sink, constant);
        const bool gate = constant != -1 && (kl.c1 == L::kc_OR || kl.c1 == L::kc_AND || kl.c1 == L::kc_XOR);
        if (kl.c1 != L::kc_C_MUX && !gate) continue;
        if (gate) {
            L::KpeKinds k2 = kl;
            k2.c1 = L::kc_C_XOR;
            type_word(Newnet::netline_of(net, sink)) = L::kpe_word(k2);
        }
        move_sinks(*nl, net, x, 2, sink, 1);
        type_word(Newnet::netline_of(net, x)) = L::kpe_word(kx);
        nl->Calc_FO_FI_net(x);
        nl->Calc_FO_FI_net(sink);
    }
}

void TFPGA_map::Change_KPE_type(int32_t d, int32_t e, bool& ok) {
    Tnetmain& net = *nl->Net;
    auto rec = [&](int32_t x) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(x)]; };
    ok = false;
    if (rec(d).special_comp != 0) return;
    const Tnetline& E = Newnet::netline_of(net, e);
    const auto ke = L::kpe_kinds(type_word(E));
    const Tnetline& D0 = Newnet::netline_of(net, d);
    const int32_t dw = type_word(D0);
    const auto kd = L::kpe_kinds(dw);
    auto move = [&](int32_t a, int32_t o, int32_t b, int32_t p) { move_sinks(*nl, net, a, o, b, p); };
    auto widen = [&](int32_t x) {
        const int32_t n = Newnet::netline_of(net, x)[0];
        if (n < 19) Newnet::Insert_inputs(net, x, 19 - n);
    };
    if (ke.c1 == L::kc_C_OR) {
        // the driver takes the OR only of an output it really gives the element
        const int32_t i = first_real_input(E);
        if (i == 0 || !L::is_kpe_word(dw) || kd.co != 0) return;
        const int32_t ref = E[static_cast<size_t>(i)];
        const int32_t pin = Pin(ref & 511);
        if (line(ref) != d || inverted(ref) || pin > 2) return;
        for (int32_t k = i + 1; k <= 8 && k <= E[0]; ++k)
            if (is_real(E[static_cast<size_t>(k)])) return;
        if (D0[0] >= 16 && is_real(D0[16])) return;
        if (Newnet::Cnt_out(&D0) >= 7 && sinks_of(D0, 7) > 0) return;
        widen(d);
        L::KpeKinds k = kd;
        k.co = pin == 2 ? L::ko_O_OR2 : L::ko_O_OR;
        type_word(Newnet::netline_of(net, d)) = L::kpe_word(k);
        ok = true;
        return;
    }
    const auto route_bit32 = uint64_t{1} << 32;
    auto set_word = [&](int32_t w) { type_word(Newnet::netline_of(net, d)) = w; };
    if (ke.c1 == 0 && ke.s1 == L::ks_C_0_1) {
        // the constant start becomes the driver's second half
        if (!L::is_kpe_word(dw)) return;
        widen(d);
        nl->Swap_KPE_inputs(d);
        const bool one = E.size() > 11 && E[11] != const0;
        L::KpeKinds k = L::kpe_kinds(type_word(Newnet::netline_of(net, d)));
        k.c2 = one ? L::kc_1 : L::kc_0;
        set_word(L::kpe_word(k));
        rec(d).route |= horizontal_chains ? start_route_h : start_route;
        ok = true;
        return;
    }
    if (ke.c1 == 0) return;
    // A C_MUX behind a C_MUXOR stays an element of its own: the C_CAT word
    // (O_MUX) that would replace the pair selects otherwise than the pair
    // computes, so folding it would change the design's function.
    if (ke.c1 == L::kc_C_MUX) return;
    if (ke.c1 == L::kc_C_XOR) {
        if (!L::is_kpe_word(dw) || kd.c1 != L::kc_XOR) return;
        widen(d);
        move(e, 1, d, 2);
        L::KpeKinds k = L::kpe_kinds(type_word(Newnet::netline_of(net, d)));
        k.c2 = L::kc_Route2;
        set_word(L::kpe_word(k));
        rec(d).route |= route_bit32;
        ok = true;
        return;
    }
    // An end element behind a C_XOR passes the C_XOR's carry out, an adder's
    // carry of its inputs and carry in; the OR half that would take its place
    // gives the driver's input instead, so it stays an element of its own.
    if (ke.c1 == L::kc_Route1) return;
    Console::writeln("FATAL ERROR: " + L::n_KPE_c_arr[static_cast<size_t>(kd.c1)].name + " net: " + Strings_::fstr(d) +
                     " is not combinable with " + L::n_KPE_c_arr[static_cast<size_t>(ke.c1)].name +
                     " net: " + Strings_::fstr(e));
    Caeconst::halt_procedure(Caeconst::phase_map);
}

bool TFPGA_map::or_fold_ok(int32_t d, int32_t e, bool last) {
    const Tnetmain& net = *nl->Net;
    auto rec = [&](int32_t x) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(x)]; };
    const Tnetline* D = d > 0 ? net.netline(d) : nullptr;
    const Tnetline* Ep = e > 0 ? net.netline(e) : nullptr;
    if (D == nullptr || Ep == nullptr) return false;
    const Tnetline& E = *Ep;
    if (L::kpe_kinds(type_word(E)).c1 != L::kc_C_OR || ((rec(d).place_attrib | rec(e).place_attrib) & kept_bit) != 0 ||
        rec(d).special_comp != 0 || rec(d).mult_pos.x >= 1 || rec(d).mult_pos.y >= 1)
        return false;
    const int32_t i = first_real_input(E);
    if (i == 0 || line(E[static_cast<size_t>(i)]) != d || inverted(E[static_cast<size_t>(i)]) ||
        Pin(E[static_cast<size_t>(i)] & 511) > 2)
        return false;
    for (int32_t k = i + 1; k <= 8 && k <= E[0]; ++k)
        if (is_real(E[static_cast<size_t>(k)])) return false;
    if (!L::is_kpe_word(type_word(*D)) || L::kpe_kinds(type_word(*D)).co != 0) return false;
    if ((*D)[0] >= 16 && is_real((*D)[16])) return false;
    if (Newnet::Cnt_out(D) >= 7 && sinks_of(*D, 7) > 0) return false;
    // only the last element gives its value to others than the next one
    for (int32_t o = 1; o <= Newnet::Cnt_out(&E); ++o)
        if (sinks_of(E, o) > 0 && !(last ? o <= 2 : o == 4)) return false;
    return true;
}

void TFPGA_map::fold_not_aligned(int32_t c, Tmatch_arr& m) {
    Tnetmain& net = *nl->Net;
    auto rec = [&](int32_t x) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(x)]; };
    auto kept = [&](int32_t x) { return x > 0 && (rec(x).place_attrib & kept_bit) != 0; };
    const int32_t count = m[0].element;
    auto R = [&](int32_t k) -> Tmatch_rec& { return m[static_cast<size_t>(k)]; };
    // the line that stands at record k's place after the fold
    std::vector<int32_t> at(static_cast<size_t>(count) + 1, 0);
    std::vector<char> folded(static_cast<size_t>(count) + 1, 0);
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t d = R(k).driver, e = R(k).element;
        at[static_cast<size_t>(k)] = e;
        // chained drivers stay where they are: their element keeps its carry links
        if (d == 0 || R(k).driver_chain != 0 || kept(d) || kept(e) || net.netline(e) == nullptr) continue;
        const bool last = k == count;
        const int32_t w = type_word(Newnet::netline_of(net, e));
        // a C_OR element folds only into a driver that really feeds it alone;
        // the last one keeps the result on an output the routing reaches
        if (L::kpe_kinds(w).c1 == L::kc_C_OR && (last || !or_fold_ok(d, e, last))) continue;
        bool ok = false;
        Change_KPE_type(d, e, ok);
        if (!ok) continue;
        // the driver takes the element's place in the chain
        auto& row = nl->adder_chains[static_cast<size_t>(c)];
        const int32_t pos = rec(e).add_chn_r;
        if (pos >= 1 && pos <= row[0]) row[static_cast<size_t>(pos)] = d;
        rec(d).add_chn_c = rec(e).add_chn_c;
        rec(d).add_chn_r = pos;
        Tnetline& E = Newnet::netline_of(net, e);
        for (int32_t k2 = 1; k2 <= E[0]; ++k2) {
            const int32_t r = E[static_cast<size_t>(k2)];
            if (!is_real(r)) continue;
            if (net.netline(line(r)) == nullptr) E[static_cast<size_t>(k2)] = const0;
            else Reduce::Delete_input_ref(net, E, k2);
        }
        for (int32_t o = 1; o <= Newnet::Cnt_out(&E); ++o)
            if (sinks_of(E, o) > 0) Newnet::Del_out(net, E, o);
        rec(e).add_chn_c = rec(e).add_chn_r = 0;
        Newnet::Del_net_line(net, e);
        nl->Calc_FO_FI_net(d);
        at[static_cast<size_t>(k)] = d;
        folded[static_cast<size_t>(k)] = 1;
    }
    // propagate links around every folded place: output 7 of the one before
    // to input 16 of the one after; an element after a folded place leaves
    // its carry input
    for (int32_t k = 1; k < count; ++k) {
        if (!folded[static_cast<size_t>(k)] && !folded[static_cast<size_t>(k) + 1]) continue;
        const int32_t a = at[static_cast<size_t>(k)], b = at[static_cast<size_t>(k) + 1];
        Tnetline& A = Newnet::netline_of(net, a);
        const auto ka = L::kpe_kinds(type_word(A));
        if (!folded[static_cast<size_t>(k)] && ka.c1 == 0 && ka.s1 == L::ks_C_0_1) {
            // a constant start gives its constant on output 7 instead of its carry
            if (Newnet::Cnt_out(&A) >= 4 && sinks_of(A, 4) > 0) continue;
            L::KpeKinds k0 = ka;
            k0.s1 = 0;
            k0.co = A.size() > 11 && A[11] != const0 ? L::ko_O_1 : L::ko_O_0;
            for (int32_t j = 9; j <= 19 && j <= A[0]; ++j) {
                if (is_real(A[static_cast<size_t>(j)])) Reduce::Delete_input_ref(net, A, j);
                A[static_cast<size_t>(j)] = const0;
            }
            type_word(A) = L::kpe_word(k0);
        }
        const int32_t nb = Newnet::netline_of(net, b)[0];
        if (nb < 19) Newnet::Insert_inputs(net, b, 19 - nb);
        Newnet::Insert_output(net, a, b * 512 + 16, 7);
        Fanout_index::forget(a);
        Tnetline& B = Newnet::netline_of(net, b);
        if (is_real(B[16])) Reduce::Delete_input_ref(net, B, 16);
        B[16] = a * 512 + 7;
        if (!folded[static_cast<size_t>(k) + 1]) {
            if (is_real(B[13])) Reduce::Delete_input_ref(net, B, 13);
            B[13] = const0;
            auto kb = L::kpe_kinds(type_word(B));
            if (kb.c1 == L::kc_Route1 && R(k + 1).driver == 0) {
                // an end element passes the propagate line on instead of the carry
                kb.c1 = 0;
                kb.s1 = L::ks_POUT1;
                type_word(B) = L::kpe_word(kb);
                rec(b).route = 0;
            }
        }
        Fanout_index::forget(b);
        nl->Calc_FO_FI_net(a);
        nl->Calc_FO_FI_net(b);
    }
}

void TFPGA_map::convert_C_OR_to_KPE_POUT() {
    Tnetmain& net = *nl->Net;
    const auto& g = Fpga_generic::state;
    const bool debug = Fpga_generic::options._debug;
    auto dump = [&](const char* suffix) {
        if (debug) Netprint::only_PrintNet(net, g.output_file_path + g.output_file_name + suffix);
    };
    auto rec = [&](int32_t e) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(e)]; };
    // output 7 of a to input 16 of b, the element above it
    auto link_propagate = [&](int32_t a, int32_t b) {
        Newnet::Insert_output(net, a, b * 512 + 16, 7);
        Fanout_index::forget(a);
        Newnet::netline_of(net, b)[16] = a * 512 + 7;
        Fanout_index::forget(b);
        nl->Calc_FO_FI_net(a);
    };
    // The last element e, whose loads take the chain's result, moves on top
    // of its driver d, the last member of chain P: with its own input folded
    // into d it passes d's running OR from input 16 to its outputs.
    auto end_on_top = [&](int32_t e, int32_t d, int32_t P) {
        Tnetline& E = Newnet::netline_of(net, e);
        for (int32_t k = 1; k <= E[0]; ++k) {
            const int32_t r = E[static_cast<size_t>(k)];
            if (is_real(r) && net.netline(line(r)) != nullptr) Reduce::Delete_input_ref(net, E, k);
            // the LUT inputs and the carry in read 0 (the carry link went with the element below)
            if (is_real(r) || (r == 0 && (k <= 8 || k == 13))) E[static_cast<size_t>(k)] = const0;
        }
        for (int32_t o = 3; o <= Newnet::Cnt_out(&E); ++o)
            if (sinks_of(E, o) > 0) Newnet::Del_out(net, E, o);
        move_sinks(*nl, net, e, 2, e, 1);
        Fanout_index::forget(e);
        link_propagate(d, e);
        add_adder_chains(e, P);
        nl->Calc_FO_FI_net(e);
    };
    dump("_start");

    const std::vector<int32_t> chains(nl->comb_chains.begin() + (nl->comb_chains.empty() ? 0 : 1),
                                      nl->comb_chains.begin() + (nl->comb_chains.empty() ? 0 : 1 + nl->comb_chains[0]));
    for (int32_t c : chains) {
        if (c < 1 || static_cast<size_t>(c) >= nl->adder_chains.size() || nl->adder_chains[static_cast<size_t>(c)][0] < 1)
            continue;
        Tmatch_arr m;
        std::vector<int32_t> prop;
        Gen_match_arr(c, m);
        if (m[0].element <= 3) continue;
        Gen_prop_chain(m, prop);
        Check_fill_gaps(m);
        dump("_pre");
        bool changed = false;
        replace_start_end_prop(m, changed);
        dump("_post");
        if (changed) {
            Gen_match_arr(c, m);
            Check_fill_gaps(m);
            Gen_prop_chain(m, prop);
        }
        dump("_CP_conv");

        const int32_t count = m[0].element;
        auto R = [&](int32_t k) -> Tmatch_rec& { return m[static_cast<size_t>(k)]; };
        bool aligned = false;
        {
            const int32_t offset = count >= 2 ? R(2).element_rank - R(2).driver_rank : 0;
            bool all = true;
            for (int32_t k = 1; k <= count; ++k) {
                aligned = aligned || R(k).driver_rank != 0;
                all = all && R(k).element_rank - offset == R(k).driver_rank;
            }
            aligned = aligned && all;
        }
        const int32_t P = prop.empty() ? 0 : prop[0];
        if (P <= 0) continue;
        if (!aligned) {
            fold_not_aligned(c, m);
            continue;
        }

        // the records on chain P by rising driver rank
        std::vector<int32_t> order;
        for (int32_t last = 0;;) {
            int32_t best = 0;
            for (int32_t k = 1; k <= count; ++k)
                if (R(k).driver_chain == P && R(k).driver_rank > last &&
                    (best == 0 || R(k).driver_rank <= R(best).driver_rank))
                    best = k;
            if (best == 0) break;
            order.push_back(best);
            last = R(best).driver_rank;
        }
        // every C_OR element must fold into a driver that really feeds it;
        // a start element whose driver was only filled in goes with them
        int32_t start = 0;
        bool foldable = !order.empty();
        for (int32_t k = 1; k <= count && foldable; ++k) {
            const int32_t e = R(k).element;
            const int32_t w = type_word(Newnet::netline_of(net, e));
            if (k == 1 && is_start(w)) {
                start = e;
                continue;
            }
            const bool listed = std::find(order.begin(), order.end(), k) != order.end();
            foldable = listed && or_fold_ok(R(k).driver, e, k == order.back());
        }
        std::vector<int32_t> folded;  // records in order, the start left out
        for (int32_t k : order)
            if (R(k).element != start) folded.push_back(k);
        if (!foldable || folded.empty()) continue;
        // the element that gives the result stands on top of the last driver
        const int32_t top = R(folded.back()).driver;
        const auto& prow = nl->adder_chains[static_cast<size_t>(P)];
        if (rec(top).add_chn_c != P || rec(top).add_chn_r != prow[0]) continue;

        int32_t prev = 0;
        for (size_t q = 0; q < folded.size(); ++q) {
            const int32_t d = R(folded[q]).driver, e = R(folded[q]).element;
            bool ok = false;
            Change_KPE_type(d, e, ok);
            if (!ok) {
                // checked above; a refusal here would leave half a chain
                Console::writeln("FATAL INTERNAL ERROR: OR chain element " + Strings_::fstr(e) + " did not fold into " +
                                 Strings_::fstr(d));
                Caeconst::halt_procedure(Caeconst::phase_map);
            }
            if (q + 1 == folded.size()) {
                end_on_top(e, d, P);
                if (prev != 0) link_propagate(prev, d);
                nl->Calc_FO_FI_net(d);
                break;
            }
            Tnetline& E = Newnet::netline_of(net, e);
            for (int32_t k = 1; k <= E[0]; ++k) {
                const int32_t r = E[static_cast<size_t>(k)];
                if (!is_real(r)) continue;
                if (net.netline(line(r)) == nullptr) E[static_cast<size_t>(k)] = const0;
                else Reduce::Delete_input_ref(net, E, k);
            }
            for (int32_t o = 1; o <= Newnet::Cnt_out(&E); ++o)
                if (sinks_of(E, o) > 0) Newnet::Del_out(net, E, o);
            rec(e).add_chn_c = rec(e).add_chn_r = 0;
            Newnet::Del_net_line(net, e);
            if (prev != 0) link_propagate(prev, d);
            nl->Calc_FO_FI_net(d);
            prev = d;
        }
        if (start != 0) {
            // the first driver's input 16 stays constant 0: the start has nothing left to give
            Tnetline& S = Newnet::netline_of(net, start);
            for (int32_t o = 1; o <= Newnet::Cnt_out(&S); ++o)
                if (sinks_of(S, o) > 0) Newnet::Del_out(net, S, o);
            rec(start).add_chn_c = rec(start).add_chn_r = 0;
            Newnet::Del_net_line(net, start);
        }
        nl->adder_chains[static_cast<size_t>(c)].assign(1, 0);
    }

    calc_max_adder_chains();
    dump("match");
}

}  // namespace Fpga_map
