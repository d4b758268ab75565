// Two single-half elements in one KPE: neighbouring adder bits become one
// double-bit element, registers that feed one two-half element share a KPE,
// registers that feed one another share a KPE (multi-clock designs), and a
// register with a constant data input gets a LUT that drives it.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "map/fpga_map.h"
#include "map/fpga_map_internal.h"
#include "netlist/fanout_index.h"
#include "netlist/netline_edit.h"
#include "reduce/reduce.h"

namespace Fpga_map {

using namespace detail;
using Fpga_utils::line;
namespace L = Lib_fpga;

namespace {


// The double-bit kind of a single-bit chain kind, 0 for any other.
int32_t double_bit_kind(int32_t c) {
    switch (c) {
        case L::kc_ADDF: return L::kc_ADDF2;
        case L::kc_ADDFx: return L::kc_ADDF2x;
        case L::kc_CY: return L::kc_CY2;
        case L::kc_CYx: return L::kc_CY2x;
        default: return 0;
    }
}

// Constants and empty inputs count as free; a real reference does not.
bool group_free(const Tnetline& S, int32_t first) {
    for (int32_t k = first; k < first + 4; ++k)
        if (is_real(input(S, k))) return false;
    return true;
}

// Output o has no fan-out entry (or does not exist).
bool output_free(const Tnetline& S, int32_t o) { return Newnet::Cnt_out(&S) < o || sinks_of(S, o) == 0; }

}  // namespace

// Folds element b into element a, which keeps its number, and deletes b. Afterwards a's logic uses
// inputs 5 to 8 and output 1, b's uses inputs 1 to 4 and output 2. Callers must have made sure
// that inputs 5 to 8 and the second half are unused in both. Set chain when b is a chain member,
// so that it leaves its row too.
void TFPGA_map::combine_1_2(int32_t a, int32_t b, bool chain) {
    Tnetmain& net = *nl->Net;
    const auto& opt = Fpga_generic::options;
    auto rec = [&](int32_t e) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(e)]; };
    const int32_t wa = type_word(Newnet::netline_of(net, a));
    const int32_t wb0 = type_word(Newnet::netline_of(net, b));
    if (Newnet::netline_of(net, a)[0] < 8) Newnet::Insert_inputs(net, a, 8 - Newnet::netline_of(net, a)[0]);

    // a's logic to inputs 5-8, b's to 1-4
    {
        Tnetline& A = Newnet::netline_of(net, a);
        // a's inputs must move up first, since b's go into the four slots this frees.
        for (int32_t k = 1; k <= 4; ++k) Reduce::Move_Pinref(net, A, k, A, k + 4);
        Tnetline& B = Newnet::netline_of(net, b);
        for (int32_t k = 1; k <= 4 && k <= B[0]; ++k) Reduce::Move_Pinref(net, B, k, Newnet::netline_of(net, a), k);
    }

    auto take_crossref = [&](int32_t from_out, int32_t to_out) {
        if (!opt._crossref || !rec(b).p_out_crossref || !rec(a).p_out_crossref) return;
        auto& xb = *rec(b).p_out_crossref;
        auto& xa = *rec(a).p_out_crossref;
        if (xb.size() <= static_cast<size_t>(from_out)) return;
        if (xa.size() <= static_cast<size_t>(to_out)) xa.resize(static_cast<size_t>(to_out) + 1);
        xa[static_cast<size_t>(to_out)] = xb[static_cast<size_t>(from_out)];
        if (xa[0].net[0] < to_out) xa[0].net[0] = to_out;
        xb[static_cast<size_t>(from_out)].net[0] = 0;
    };
    Newnet::Add_output(net, a, 2);
    Reduce::Move_Output(net, b, 1, a, 2);
    take_crossref(1, 2);

    int32_t new_a = wa, new_b = wb0;
    // The kind of b is changed to its double-bit form only together with a's; other logic kinds
    // stay as they are.
    if (const int32_t d = double_bit_kind(wa & 63); d != 0) {
        new_a = L::with_comb_kind(new_a, 1, d);
        if (double_bit_kind(wb0 & 63) != 0) new_b = L::with_comb_kind(new_b, 1, double_bit_kind(wb0 & 63));
    }
    if (L::kpe_kinds(wa).co == L::ko_O_OR)
        new_a = static_cast<int32_t>((static_cast<uint32_t>(new_a) & ~0xF000u) | (uint32_t{L::ko_O_OR2} << 12));
    // Packs both LUT values into one: b's bits keep their positions and a's move up beside them.
    // With va = 0xA0012 and vb = 0x50034 the result is 0xA51234.
    if ((new_b & 63) == L::kc_L2T4) {
        const uint64_t va = rec(a).comb_LUT_value, vb = rec(b).comb_LUT_value;
        rec(a).comb_LUT_value = (vb & 0xF00FFu) | ((va & 0xFFu) << 8) | (((va >> 16) & 0xFu) << 20);
    }
    // The low 12 bits of b's word, its logic and register kinds, become a's second-half fields at
    // bits 16 to 27.
    new_a = static_cast<int32_t>(static_cast<uint32_t>(new_a) | (static_cast<uint32_t>(new_b) & 0xFFFu) << 16);
    type_word(Newnet::netline_of(net, a)) = new_a;
    type_word(Newnet::netline_of(net, b)) = new_b;
    // b's LUT now drives output 2, so its inversion flag moves from value 1 to value 2.
    if (rec(b).inv_LUT_out & 1) rec(a).inv_LUT_out |= 2;

    // Both lines are brought to the same number of outputs so that the loop finds each output on
    // either side. Outputs from 3 up keep their number, so b's carry output continues as a's.
    const int32_t m = std::max(Newnet::Cnt_out(net.netline(a)), Newnet::Cnt_out(net.netline(b)));
    Newnet::Add_output(net, a, m);
    Newnet::Add_output(net, b, m);
    for (int32_t o = 3; o <= m; ++o) {
        Reduce::Move_Output(net, b, o, a, o);
        take_crossref(o, o);
    }
    if (chain) del_adder_chains(b);
    {
        // Takes b out of the fan-out of whatever still drives it. For neighbours in a chain that
        // includes a's own carry output, whose link to b now lies inside the element.
        Tnetline& B = Newnet::netline_of(net, b);
        for (int32_t k = 1; k <= B[0]; ++k) Reduce::Delete_input_ref(net, B, k);
    }
    Newnet::Del_net_line(net, b);
    nl->Calc_FO_FI_net(a);
    if (opt._debug)
        Console::writeln("CROSSREFERENCE KPE " + Strings_::frstr(a, 6) + " and " + Strings_::frstr(b, 6) +
                         " combined into KPE " + Strings_::frstr(a, 6));
}

// Walks each chain and merges neighbours. After a merge b has left the row, so i stays and names
// the next member; the merged element now has a double-bit kind and fails the test, and i moves
// on. A row 10, 11, 12, 13 thus becomes 10, 12.
void TFPGA_map::map_1_to_2() {
    Tnetmain& net = *nl->Net;
    if (Fpga_generic::options._debug) Console::writeln("CROSSREFERENCE Mapping of two KPEs into one in Adder Chain");
    int32_t count = 0;
    auto& rows = nl->adder_chains;
    const int32_t chains = rows.empty() ? 0 : std::min<int32_t>(rows[0][0], static_cast<int32_t>(rows.size()) - 1);
    for (int32_t c = 1; c <= chains; ++c) {
        for (int32_t i = 2; i <= rows[static_cast<size_t>(c)][0];) {
            const auto& row = rows[static_cast<size_t>(c)];
            const int32_t a = row[static_cast<size_t>(i) - 1], b = row[static_cast<size_t>(i)];
            const Tnetline* A = net.netline(a);
            const Tnetline* B = net.netline(b);
            // Equal type words mean that both have the same logic and register kinds.
            bool pair = A != nullptr && B != nullptr && type_word(*A) == type_word(*B) && L::is_kpe_word(type_word(*A)) &&
                        double_bit_kind(type_word(*A) & 63) != 0;
            // Output 2 must be unused because b's result is moved there.
            pair = pair && output_free(*A, 2) && output_free(*B, 2);
            // a member that carries an OR on its propagate line keeps its own KPE
            pair = pair && L::kpe_kinds(type_word(*A)).co == 0;
            pair = pair && !Fpga_generic::TFPGA_generic::_5_8_used(*A) && !Fpga_generic::TFPGA_generic::_5_8_used(*B);
            if (!pair) {
                ++i;
                continue;
            }
            combine_1_2(a, b, true);
            ++count;
        }
    }
    Console::writeln(Strings_::fstr(count) + " KPEs replaced by double bit KPEs");
}

// Looks at each element that uses its second half and tries to pack two of its drivers, one from
// inputs 1 to 4 and one from inputs 5 to 8, into a single KPE. The register kind, logic kind,
// start value and control inputs of the two must agree.
void TFPGA_map::map_double_driving() {
    Tnetmain& net = *nl->Net;
    if (Fpga_generic::options._debug) Console::writeln("CROSSREFERENCE Mapping of two FFs / Latches into one KPE");
    auto rec = [&](int32_t e) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(e)]; };
    for (int32_t e = 1; e < Newnet::component_end(); ++e) {
        const Tnetline* E = net.netline(e);
        if (E == nullptr || !L::is_kpe_word(type_word(*E))) continue;
        const auto ew = static_cast<uint32_t>(type_word(*E));
        if ((ew & 0x0FFF0000u) == 0 && (ew & L::type_in8) == 0) continue;
        std::array<int32_t, 9> list{};
        for (int32_t k = 1; k <= 8; ++k) list[static_cast<size_t>(k)] = input(*E, k);
        // Two inputs with the same reference cancel each other; the zero left behind is not a real
        // reference and is skipped below.
        for (size_t i = 1; i <= 8; ++i)
            for (size_t j = i + 1; j <= 8; ++j)
                if (list[i] == list[j] && list[i] != 0) list[i] = list[j] = 0;
        for (size_t i = 1; i <= 4; ++i) {
            for (size_t j = 5; j <= 8; ++j) {
                const int32_t r = list[i], s = list[j];
                if (!is_real(r) || !is_real(s)) continue;
                const int32_t da = line(r), db = line(s);
                if (da >= Newnet::component_end() || db >= Newnet::component_end() || da == db) continue;
                if ((rec(da).place_attrib & kept_bit) || (rec(db).place_attrib & kept_bit)) continue;
                if (rec(da).FF_init != rec(db).FF_init || rec(da).special_comp != 0 || rec(db).special_comp != 0) continue;
                // db is the one deleted by the merge, so it may not be a chain member.
                if (rec(db).add_chn_c >= 1) continue;
                const Tnetline* A = net.netline(da);
                const Tnetline* B = net.netline(db);
                if (A == nullptr || B == nullptr) continue;
                const int32_t wa = type_word(*A), wb = type_word(*B);
                if (!L::is_kpe_word(wa) || !L::is_kpe_word(wb)) continue;
                // The low 12 bits hold the logic and register kinds, which must match; the next
                // test requires the second-half fields of both to be empty.
                if (L::kpe_kinds(wa).co != 0 || L::kpe_kinds(wb).co != 0 || (wa & 0xFFF) != (wb & 0xFFF)) continue;
                if (((static_cast<uint32_t>(wa) | static_cast<uint32_t>(wb)) & 0x2FFF0000u) != 0) continue;
                bool same = true;
                for (int32_t k = 9; k <= std::min((*A)[0], (*B)[0]) && same; ++k) same = input(*A, k) == input(*B, k);
                if (!same) continue;
                // Both entries are used up even when the inputs 5 to 8 turn out to be taken, so
                // the search goes on with the next i and does not offer this j again.
                list[i] = list[j] = 0;
                if (group_free(*A, 5) && group_free(*B, 5)) combine_1_2(da, db, false);
                break;
            }
        }
    }
}

// Finds registers with no logic kind in the first half and a constant on input 1, and puts a new
// AND element, created with that constant, in front. The new element has a logic kind, so this
// loop does not treat it as such a register in turn.
void TFPGA_map::map_D_input() {
    Tnetmain& net = *nl->Net;
    for (int32_t e = 1; e < Newnet::component_end(); ++e) {
        const Tnetline* E = net.netline(e);
        if (E == nullptr || !L::is_kpe_word(type_word(*E))) continue;
        const L::KpeKinds k = L::kpe_kinds(type_word(*E));
        const int32_t d = input(*E, 1);
        if (k.c1 != 0 || !is_const(d)) continue;
        if (k.s1 != L::ks_D && !(k.s1 >= L::ks_L && k.s1 <= L::ks_DST)) continue;
        int32_t slot = 0;
        const int32_t n = nl->Insert_netline(L::kpe_word(L::kc_AND), e, d, 1, 19, slot, 1);
        nl->KPE_array[static_cast<size_t>(n)].special_comp = L::sc_logic;
        // The link is entered on both sides: the register's input 1 as the new element's sink, and
        // the new element as the register's driver.
        Tnetline& N = Newnet::netline_of(net, n);
        N[static_cast<size_t>(slot)] = e * 512 + 1;
        Fanout_index::forget(n);
        Newnet::netline_of(net, e)[1] = n * 512;
        nl->Calc_FO_FI_net(n);
    }
}

// Pairs each single-half register element a with a similar one, looking first at the drivers of
// its inputs 1 to 4 and then at the sinks of its output 1. It stops at the first merge, as a's
// second half is then taken.
void TFPGA_map::map_double_same_seq_ins() {
    Tnetmain& net = *nl->Net;
    if (Fpga_generic::options._debug) Console::writeln("CROSSREFERENCE Mapping of two FFs / Latches into one KPE");
    auto rec = [&](int32_t e) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(e)]; };
    // True for an element with a register in the first half, nothing in the second and no carry
    // function in bits 12 to 15. The range and null tests come first, so the other helpers may
    // rely on a real line after it.
    auto get_seq = [&](int32_t e) -> bool {
        if (e < 1 || e >= Newnet::component_end()) return false;
        const Tnetline* S = net.netline(e);
        if (S == nullptr) return false;
        const auto w = static_cast<uint32_t>(type_word(*S));
        return L::is_kpe_word(static_cast<int32_t>(w)) && (w & 0xFC0u) != 0 && (w & 0x0FFF0000u) == 0 &&
               (w & L::type_in8) == 0 && (w & 0xF000u) == 0;
    };
    auto seq_kind = [&](int32_t e) { return L::kpe_kinds(type_word(Newnet::netline_of(net, e))).s1; };
    auto same_controls = [&](int32_t a, int32_t b) {
        const Tnetline& A = Newnet::netline_of(net, a);
        const Tnetline& B = Newnet::netline_of(net, b);
        for (int32_t k = 9; k <= 11; ++k)
            if (input(A, k) != input(B, k)) return false;
        return true;
    };
    // One element holds one start value, and both halves' inputs 5-8 must be
    // free for the first to move its logic there.
    auto may_share = [&](int32_t a, int32_t b) {
        return rec(a).FF_init == rec(b).FF_init && group_free(Newnet::netline_of(net, a), 5) &&
               group_free(Newnet::netline_of(net, b), 5);
    };
    auto fixed = [&](int32_t e) { return (rec(e).place_attrib & 3) != 0; };
    // Gives a bare register an AND in front, with its empty inputs among 1 to 4 set to const1. The
    // data passes unchanged, since D AND 1 AND 1 AND 1 is D. An element that has logic already is
    // left alone.
    auto insert_AND = [&](int32_t a, int32_t b) {
        for (int32_t e : {a, b}) {
            Tnetline& S = Newnet::netline_of(net, e);
            int32_t& w = type_word(S);
            if ((w & 63) != 0) continue;
            w = L::with_comb_kind(w, 1, L::kc_AND);
            for (int32_t k = 1; k <= 4 && k <= S[0]; ++k)
                if (S[static_cast<size_t>(k)] == 0) S[static_cast<size_t>(k)] = const1;
        }
    };
    auto pair = [&](int32_t a, int32_t p) {
        insert_AND(a, p);
        combine_1_2(a, p, false);
    };
    for (int32_t a = 1; a < Newnet::component_end(); ++a) {
        // Five or more logic inputs would not fit into the four that one half gets.
        if ((rec(a).place_attrib & kept_bit) || !get_seq(a) || rec(a).FI_comb >= 5) continue;
        bool done = false;
        for (int32_t k = 1; k <= 4 && !done; ++k) {
            const int32_t r = input(Newnet::netline_of(net, a), k);
            if (!is_real(r)) continue;
            const int32_t b = line(r);
            if (b >= Newnet::component_end() || (rec(b).place_attrib & kept_bit) || rec(b).add_chn_c >= 1 || b == a ||
                !get_seq(b))
                continue;
            // A fixed driver or one with another register kind ends the search among the inputs,
            // not just this attempt; the sinks are still tried.
            if (fixed(b) || seq_kind(b) != seq_kind(a)) break;
            if (same_controls(a, b) && may_share(a, b)) {
                pair(a, b);
                done = true;
            }
        }
        if (done) continue;
        const Tnetline& A = Newnet::netline_of(net, a);
        if (sinks_of(A, 1) >= 10) continue;
        // The sinks are copied out first, because a merge edits the fan-out list they come from.
        std::vector<int32_t> loads;
        for (size_t k = static_cast<size_t>(Newnet::Search_output(A, 1)) + 2; A[k] != -2 && A[k] != -4; ++k)
            loads.push_back(line(A[k]));
        int32_t misses = 0;
        for (int32_t c : loads) {
            if (c < Newnet::component_end() && (rec(c).place_attrib & kept_bit)) continue;
            if (get_seq(c) && c != a) {
                if (fixed(c) || seq_kind(c) != seq_kind(a)) continue;
                if (same_controls(a, c) && may_share(a, c)) {
                    pair(a, c);
                    break;
                }
            }
            if (++misses > 10) break;
        }
    }
}

}  // namespace Fpga_map
