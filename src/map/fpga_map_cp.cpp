// Wide OR and AND gates as chains of C_OR elements on the carry lines: one
// gate input per element, the running OR passed from output 4 to input 13,
// the result on output 1 of the last element. Chains whose first input comes
// through a two-input AND from the end of another, aligned chain are joined
// through a C_MUX element.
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

constexpr int32_t C_OR_word = static_cast<int32_t>(0xC0000018u);
constexpr int32_t C_MUX_word = static_cast<int32_t>(0xC0000016u);
// the output of a chain's last element that gives the chain's result
constexpr int32_t result_out = 1;

// The replacement-table row of a primitive line, 0 for any other form.
int32_t prim_row(int32_t w) {
    int32_t kind = 0;
    const int32_t index = Reduce::TabIndex(w, kind);
    return kind == 1 ? index & 63 : 0;
}

// Entry 0 is the input count. The sorted list keeps duplicates, and std::includes counts them: a
// reference that one gate uses twice must occur twice in the other. The raw references include
// their inversion, so a signal and its inverse differ.
std::vector<int32_t> sorted_inputs(const Tnetline& S) {
    std::vector<int32_t> v(S.begin() + 1, S.begin() + 1 + S[0]);
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// The phases build on each other. The first leaves the wide gates as ORs, the second shortens them
// by sharing, the third rereads the netlist and so skips gates that have dropped to eight inputs
// or fewer, and the fourth joins rows of adder_chains, including those the third has just added.
void TFPGA_map::map_big_gates_cp() {
    Tnetmain& net = *nl->Net;
    const auto& opt = Fpga_generic::options;
    auto rec = [&](int32_t e) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(e)]; };
    auto in_mult = [&](int32_t e) { return rec(e).mult_pos.x >= 1 || rec(e).mult_pos.y >= 1; };
    // Keeps the inversion noted in the cross-reference in step with each Invert_Output on output
    // 1.
    auto toggle_crossref = [&](int32_t e) {
        if (!opt._crossref || !rec(e).p_out_crossref || rec(e).p_out_crossref->size() < 2) return;
        (*rec(e).p_out_crossref)[1].inv ^= 1;
    };

    // Phase 1: wider gates, then the big ones, every AND turned into an OR
    int32_t merged = 0, deleted = 0;
    // The callback names the gates that Replace_Gates is to treat as kept; the size test guards
    // the array access for line numbers beyond KPE_array.
    Reduce::Replace_Gates(net, nl->ysize, merged, deleted, false, [&](int32_t s) {
        return static_cast<size_t>(s) < nl->KPE_array.size() && (rec(s).place_attrib & kept_bit) != 0;
    });
    if (opt._debug) {
        const auto& g = Fpga_generic::state;
        Netprint::only_PrintNet(net, g.output_file_path + g.output_file_name + "_add");
    }
    std::vector<int32_t> big;
    for (int32_t i = 1; i < Newnet::component_end(); ++i) {
        Tnetline* S = net.netline(i);
        if (S == nullptr || in_mult(i) || (*S)[0] <= 8) continue;
        const int32_t row = prim_row(type_word(*S));
        if (row != L::rr_OR && row != L::rr_AN) continue;
        nl->Calc_FO_FI_net(i);
        if (rec(i).FI <= 8) continue;
        big.push_back(i);
        // De Morgan: a AND b AND c equals NOT(NOT a OR NOT b OR NOT c). For inputs 1, 1, 0 the
        // inverted ones are 0, 0, 1, their OR is 1, and the inverted output gives 0 as before.
        // After this the chains need one element type for both gates.
        if (row == L::rr_AN) {
            Reduce::Invert_Inputs(*S);
            Reduce::Invert_Output(net, *S, 1);
            toggle_crossref(i);
            type_word(*S) = L::primitive_word(L::rr_OR);
        }
    }

    // Phase 2: a gate whose inputs hold all of another's takes that one's output instead
    std::vector<std::vector<int32_t>> sets(big.size());
    for (size_t k = 0; k < big.size(); ++k) sets[k] = sorted_inputs(Newnet::netline_of(net, big[k]));
    for (size_t ka = 0; ka < big.size(); ++ka) {
        for (size_t kb = 0; kb < big.size(); ++kb) {
            if (ka == kb || sets[ka].size() > sets[kb].size() || sets[ka].empty()) continue;
            if (!std::includes(sets[kb].begin(), sets[kb].end(), sets[ka].begin(), sets[ka].end())) continue;
            const int32_t a = big[ka], b = big[kb];
            const Tnetline A = Newnet::netline_of(net, a);  // a copy: b's edits may touch a's fan-out
            // The first shared input is replaced by a's output and the other shared ones are
            // deleted. With a = {x, y, z} and b = {w, x, y, z}, b ends as {w, a}, which is the
            // same OR.
            bool first = true;
            for (int32_t e = 1; e <= A[0]; ++e) {
                Tnetline& B = Newnet::netline_of(net, b);
                int32_t f = 1;
                while (f <= B[0] && B[static_cast<size_t>(f)] != A[static_cast<size_t>(e)]) ++f;
                // The position is searched afresh for each input because Delete_input shortens b's
                // list.
                if (f > B[0]) continue;
                if (first) {
                    // A connection is stored at both ends: x loses b as a sink, b's slot names a,
                    // and a's output 1 gains b's slot as a sink. All three must change together.
                    Reduce::Delete_input_ref(net, B, f);
                    B[static_cast<size_t>(f)] = a * 512 + 1;
                    Tnetline& AA = Newnet::netline_of(net, a);
                    Reduce::l_expand_insert(net, a, b * 512 + f, Newnet::Search_output(AA, 1) + 2);
                    Fanout_index::forget(a);
                    first = false;
                } else {
                    Reduce::Delete_input(net, B, f);
                }
            }
            // The refreshed set matters for two gates with equal inputs. Once b reads a, its set
            // no longer lies within a's, so the reverse pass does not make a read b and close a
            // loop.
            sets[kb] = sorted_inputs(Newnet::netline_of(net, b));
        }
    }

    // Phase 3: the chains
    for (int32_t i = 1; i < Newnet::component_end(); ++i) {
        const Tnetline* S0 = net.netline(i);
        if (S0 == nullptr || in_mult(i) || (rec(i).place_attrib & kept_bit) || (*S0)[0] <= 8 ||
            prim_row(type_word(*S0)) != L::rr_OR)
            continue;
        std::vector<int32_t> elements;
        int32_t chain = 0, last = 0, last_slot = 0;
        // Each turn takes one input off gate i and gives it to a new C_OR element, until no input
        // qualifies.
        for (;;) {
            Tnetline& P = Newnet::netline_of(net, i);
            // An input whose driver has special_comp set is taken at once. Otherwise the lowest
            // add_chn_r wins, the first one on a tie, so drivers at 3, 0 and 5 join the chain in
            // the order 0, 3, 5. Without special_comp, a driver's pins 4 to 8 do not qualify.
            int32_t sel = 0, best = 0x3fffffff;
            for (int32_t k = 1; k <= P[0]; ++k) {
                const int32_t r = P[static_cast<size_t>(k)];
                if (!is_real(r)) continue;
                const int32_t d = line(r);
                if (rec(d).special_comp != 0) {
                    sel = k;
                    break;
                }
                const int32_t pin = Pin(r & 511);
                if (rec(d).add_chn_r < best && (pin < 4 || pin > 8)) {
                    best = rec(d).add_chn_r;
                    sel = k;
                }
            }
            if (sel == 0) break;
            // Entry 0 of row 0 is the number of chains. The next number is taken with the first
            // element and kept for the rest of this gate.
            if (chain == 0) chain = (nl->adder_chains.empty() ? 0 : nl->adder_chains[0][0]) + 1;
            int32_t slot = 0;
            const int32_t n = nl->Insert_netline(C_OR_word, i, const0, 1, 19, slot, 4);
            rec(n).special_comp = L::sc_logic;
            Set_carry_line(n, horizontal_chains);
            nl->Calc_FO_FI_net(n);
            add_adder_chains(n, chain);
            Fpga_utils::add_arr_unic(nl->comb_chains, chain);
            Tnetline& G = Newnet::netline_of(net, i);
            Tnetline& N = Newnet::netline_of(net, n);
            // The driver's fan-out entry is redirected from the gate to the new element. The
            // gate's slot is cleared before it is deleted, because that entry now belongs to N.
            Reduce::Change_Pinref(net, G, sel, N, 1);
            N[1] = G[static_cast<size_t>(sel)];
            G[static_cast<size_t>(sel)] = 0;
            Reduce::Delete_input(net, G, sel);
            // Links the previous element's carry output to this one's carry input, at both ends.
            // With last = 40 and n = 41, N[13] becomes 20484 and the open slot of 40 becomes
            // 21005. last_slot is an index, so nothing may be inserted ahead of it in that line
            // before this point.
            if (last != 0) {
                N[13] = last * 512 + 4;
                Newnet::netline_of(net, last)[static_cast<size_t>(last_slot)] = n * 512 + 13;
                Fanout_index::forget(last);
            }
            nl->Calc_FO_FI_net(n);
            elements.push_back(n);
            last = n;
            last_slot = slot;
        }
        auto fatal = [&] {
            Console::writeln("FATAL ERROR: number of remaining inputs at big gate " + Strings_::fstr(i) + " bigger than " +
                             Strings_::fstr(8));
            Caeconst::halt_procedure(Caeconst::phase_map);
        };
        // Without a single chain element there is nothing to take the result, and the lines below
        // would work on element 0.
        if (last == 0) fatal();
        // the empty carry slot of the last element goes
        Newnet::l_del(Newnet::netline_of(net, last), last_slot);
        Fanout_index::forget(last);
        // The result leaves the last element on output 1: a one-half element's
        // output 2 carries the same running OR in the cell, but the fast
        // simulation form and the delay model have it on output 1 only.
        Tnetline& P = Newnet::netline_of(net, i);
        if (P[0] == 0) {
            Reduce::Move_Output(net, i, 1, last, result_out);
            if (opt._crossref && rec(i).p_out_crossref && rec(last).p_out_crossref && rec(i).p_out_crossref->size() > 1) {
                auto& xl = *rec(last).p_out_crossref;
                if (xl.size() <= static_cast<size_t>(result_out)) xl.resize(static_cast<size_t>(result_out) + 1);
                xl[static_cast<size_t>(result_out)] = (*rec(i).p_out_crossref)[1];
                if (xl[0].net[0] < result_out) xl[0].net[0] = result_out;
                (*rec(i).p_out_crossref)[1].net[0] = 0;
            }
            nl->Calc_FO_FI_net(last);
            Newnet::Del_net_line(net, i);
            if (opt._verbose) {
                std::string text = "Component " + Strings_::fstr(i) + " deleted and replaced by: ";
                for (size_t k = 0; k < elements.size(); ++k) text += (k ? ", " : "") + Strings_::fstr(elements[k]);
                Console::writeln(text);
            }
        } else {
            // what could not go on the chain stays on the gate beside the chain's result
            const int32_t n = P[0];
            // Slot 1 is freed for the chain's result by moving the inputs up one place, from the
            // top down so that none is overwritten: with two left, 2 goes to 3, then 1 to 2. The
            // gate is still an OR, so the function stays the same.
            Newnet::Insert_inputs(net, i, 1);
            Tnetline& Q = Newnet::netline_of(net, i);
            for (int32_t k = n; k >= 1; --k) Reduce::Move_Pinref(net, Q, k, Q, k + 1);
            Reduce::Insert_Pinref(net, Q, 1, last * 512 + result_out);
            nl->Calc_FO_FI_net(i);
            nl->Calc_FO_FI_net(last);
            // The chain's result takes one of the eight inputs, so at most seven others may
            // remain.
            if (Q[0] >= 9) fatal();
        }
    }

    // Phase 4: a chain whose first input is a two-input AND of another chain's
    // result, aligned with it, continues that chain through a C_MUX element
    auto& rows = nl->adder_chains;
    auto rank = [&](int32_t e) { return e > 0 ? rec(e).add_chn_r : 0; };
    auto driver_of = [&](int32_t e, int32_t k) {
        const int32_t r = input(Newnet::netline_of(net, e), k);
        return is_real(r) ? line(r) : 0;
    };
    // In each further row, entry 0 is the member count and the members follow in chain order. The
    // limit is fixed here, since a join empties a row but does not renumber the others.
    const int32_t chains = rows.empty() ? 0 : std::min<int32_t>(rows[0][0], static_cast<int32_t>(rows.size()) - 1);
    for (int32_t c = 1; c <= chains; ++c) {
        // Two members are needed: a join deletes the first and hands its carry to the second.
        if (rows[static_cast<size_t>(c)][0] < 2) continue;
        const int32_t e = rows[static_cast<size_t>(c)][1], s = rows[static_cast<size_t>(c)][2];
        const Tnetline* E = net.netline(e);
        if (E == nullptr || type_word(*E) != C_OR_word) continue;
        bool joined = false;
        for (int32_t ke = 1; ke <= (*E)[0] && !joined; ++ke) {
            const int32_t re = (*E)[static_cast<size_t>(ke)];
            if (!is_real(re)) continue;
            const int32_t d = line(re);
            const Tnetline* D = d < Newnet::component_end() ? net.netline(d) : nullptr;
            if (D == nullptr || (*D)[0] != 2) break;
            for (int32_t b = 1; b <= 2 && !joined; ++b) {
                if (!is_real(input(*D, b))) continue;
                const int32_t g = line(input(*D, b));
                for (int32_t c2 = 1; c2 <= chains && !joined; ++c2) {
                    const auto& row2 = rows[static_cast<size_t>(c2)];
                    if (c2 == c || row2[0] < 1 || row2[static_cast<size_t>(row2[0])] != g) continue;
                    // Both values are the distance between an element's chain position and that of
                    // its operand's driver; the second one is taken as if s already stood behind
                    // the other chain. If g and its operand are both at 4 and row2 has 4 members,
                    // s at 2 needs its operand at 6, since 2 - 6 + 4 = 0.
                    const int32_t d1 = rank(g) - rank(driver_of(g, 1));
                    const int32_t d2 = rank(s) - rank(driver_of(s, 1)) + row2[0];
                    if (d1 != d2) continue;
                    // the C_MUX passes the AND on its carry only: d must feed e alone
                    if (sinks_of(Newnet::netline_of(net, d), 1) != 1) continue;
                    Tnetline& DD = Newnet::netline_of(net, d);
                    const int32_t row_d = prim_row(type_word(DD));
                    const L::KpeKinds kd = L::kpe_kinds(type_word(DD));
                    const bool kpe_d = L::is_kpe_word(type_word(DD));
                    // With g and the output both inverted, NOT(NOT g OR y) equals g AND NOT y.
                    // Inverting all inputs and the output leaves g and the link to e plain, as a
                    // carry connection needs.
                    if (inverted(re) && inverted(DD[static_cast<size_t>(b)])) {
                        // De Morgan keeps the function only for an OR
                        if (row_d != L::rr_OR) continue;
                        Reduce::Invert_Inputs(DD);
                        Reduce::Invert_Output(net, DD, 1);
                        toggle_crossref(d);
                        type_word(DD) = L::primitive_word(L::rr_AN);
                    }
                    // Read again, because Invert_Output may have changed e's reference since re
                    // was fetched.
                    const int32_t re_now = input(Newnet::netline_of(net, e), ke);
                    const bool is_and = prim_row(type_word(DD)) == L::rr_AN || (kpe_d && kd.c1 == L::kc_AND && kd.s1 == 0 &&
                                                                               !kd.half2());
                    if (inverted(re_now) || inverted(DD[static_cast<size_t>(b)]) || !is_and) continue;
                    // The join deletes e and replaces d's line, so joined must end the loops
                    // before E, D or row2 is used again.
                    join_chains(c, c2, d, b, ke);
                    joined = true;
                }
            }
            break;  // only the first non-constant input counts
        }
    }

    calc_max_adder_chains();
}

// Rewrites gate d in place as a C_MUX between g, the end of chain c2, and s, the second member of
// chain c, and then drops e, whose single task was to bring d onto the chain. The caller must have
// checked that input b of d comes from g, that d feeds e alone, and that both links are plain.
void TFPGA_map::join_chains(int32_t c, int32_t c2, int32_t d, int32_t b, int32_t ke) {
    Tnetmain& net = *nl->Net;
    auto& rows = nl->adder_chains;
    auto rec = [&](int32_t x) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(x)]; };
    const int32_t e = rows[static_cast<size_t>(c)][1], s = rows[static_cast<size_t>(c)][2];
    const int32_t g = rows[static_cast<size_t>(c2)][static_cast<size_t>(rows[static_cast<size_t>(c2)][0])];
    const int32_t entry_e = e * 512 + ke;
    // A copy, since d's line is replaced below while its old inputs and sinks are still needed.
    Tnetline old = Newnet::netline_of(net, d);
    bool found = false;
    std::vector<int32_t> others;
    // The first sink stands at input count + 3, after the inputs, the output's own reference and
    // its type word. At -2 the walk skips the next output's two leading entries; -4 ends the line.
    for (size_t k = static_cast<size_t>(old[0]) + 3; k < old.size() && old[k] != -4; ++k) {
        if (old[k] == -2) {
            k += 2;
            continue;
        }
        if (old[k] == entry_e) found = true;
        else others.push_back(old[k]);
    }
    if (!found) {
        Console::writeln("FATAL ERROR: junction gate " + Strings_::fstr(d) + " has no fan-out entry to chain element " +
                         Strings_::fstr(e));
        Caeconst::halt_procedure(Caeconst::phase_map);
    }
    Tnetline F(20, 0);
    F[0] = 19;
    for (int32_t k = 1; k <= 6; ++k) F[static_cast<size_t>(k)] = const0;
    F[8] = const1;
    // The entry for e goes under output 4 as a placeholder, which s takes over further down.
    for (int32_t o = 1; o <= 4; ++o) {
        F.push_back(d * 512 + o);
        F.push_back(C_MUX_word);
        if (o == 1) F.insert(F.end(), others.begin(), others.end());
        if (o == 4) F.push_back(entry_e);
        F.push_back(o == 4 ? -4 : -2);
    }
    // The AND's other operand goes to input 7, and g arrives on the carry input 13.
    const int32_t y = b == 1 ? 2 : 1;
    Reduce::Change_Pinref(net, old, y, F, 7);
    F[7] = old[static_cast<size_t>(y)];
    Reduce::Change_Pinref(net, old, b, F, 13);
    F[13] = g * 512 + 4;
    Newnet::Replace_Net(net, d, std::make_shared<Tnetline>(std::move(F)));
    rec(d).special_comp = L::sc_logic;
    nl->Calc_FO_FI_net(d);

    // g's carry out feeds d; its result stays on output 1 for the other sinks
    {
        Tnetline& G = Newnet::netline_of(net, g);
        std::vector<int32_t> to_d;
        const size_t first = static_cast<size_t>(Newnet::Search_output(G, result_out)) + 2;
        // k advances only when nothing was deleted, because l_del closes the gap and the next
        // entry moves to k.
        for (size_t k = first; k < G.size() && G[k] != -2 && G[k] != -4;) {
            if (line(G[k]) == d) {
                to_d.push_back(G[k]);
                Newnet::l_del(G, static_cast<int32_t>(k));
            } else {
                ++k;
            }
        }
        for (int32_t v : to_d) Reduce::l_expand_insert(net, g, v, Newnet::Search_output(Newnet::netline_of(net, g), 4) + 2);
        if (sinks_of(Newnet::netline_of(net, g), result_out) > 0) rec(g).cout = 1;
        Fanout_index::forget(g);
        nl->Calc_FO_FI_net(g);
    }
    // s now takes its carry from d
    {
        Tnetline& D = Newnet::netline_of(net, d);
        const size_t at = static_cast<size_t>(Newnet::Search_output(D, 4)) + 2;
        D[at] = s * 512 + 13;
        Fanout_index::forget(d);
        Newnet::netline_of(net, s)[13] = d * 512 + 4;
    }
    // d's carry entry and s's input 13 have been rewritten by now, so neither refers to e any
    // more.
    Newnet::Del_net_line(net, e);
    Console::writeln("Component " + Strings_::fstr(e) + " deleted");

    auto& row = rows[static_cast<size_t>(c)];
    rec(e).add_chn_c = rec(e).add_chn_r = 0;
    // Copied before the row is cleared, leaving out the count and e. Appending d and then these
    // members keeps the carry order g, d, s and onward.
    const std::vector<int32_t> rest(row.begin() + 2, row.end());
    add_adder_chains(d, c2);
    for (int32_t x : rest) add_adder_chains(x, c2);
    // A count of 0 keeps chain number c in place but makes the caller's loops pass over it.
    row.assign(1, 0);
}

}  // namespace Fpga_map
