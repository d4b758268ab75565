// Adders onto the carry lines: carry-select multiplexers join the chains,
// every chain gets a start element feeding its carry in, the chains are
// walked from carry out to carry in, and each adder becomes a KPE line with
// its carry on input 13 and output 4, absorbing a small driving gate; carry
// consumers outside a chain get a path of their own.
#include <algorithm>
#include <string>
#include <utility>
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

// The marker lives in the type word from the chain walk, where check_carry sets it, until
// replace_ADDF_carry has built a path for the outside consumers and clears it. In between,
// map_adder_ANDCY_prel copies these bits into the new KPE word, or the information would be lost.
constexpr int32_t carry_marker = L::ks_Carry;  // bits 22-27 of an adder whose carry leaves the chain
constexpr uint32_t marker_bits = 0x0FC00000u;

int32_t marker_of(int32_t w) { return static_cast<int32_t>((static_cast<uint32_t>(w) & marker_bits) >> 22); }

// Row of a line of the replacement table, 0 for any other form.
int32_t prim_row_of(int32_t w) {
    // TabIndex reports the form of the word through kind. The low six bits of the index are a
    // table row in form 1 alone, so any other form gives 0, which callers read as "no table gate".
    int32_t kind = 0;
    const int32_t index = Reduce::TabIndex(w, kind);
    return kind == 1 ? index & 63 : 0;
}

bool adder_row(int32_t row) { return row == L::rr_ADDF || row == L::rr_ANDCY || row == L::rr_CY; }

// The sinks of output o, in list order.
std::vector<int32_t> sinks(const Tnetline& S, int32_t o) {
    // A netline holds its input count, the inputs, then per output a head reference, the type word
    // and the sinks, closed by -2, or by -4 after the last output. Hence the + 2 to reach the
    // first sink. A missing output gives an empty list. The result is a copy, so callers can edit
    // the net while they walk it.
    std::vector<int32_t> v;
    if (Newnet::Cnt_out(&S) < o) return v;
    for (size_t k = static_cast<size_t>(Newnet::Search_output(S, o)) + 2; k < S.size() && S[k] != -2 && S[k] != -4; ++k)
        v.push_back(S[k]);
    return v;
}

// Number of connected inputs (not open, not constant).
int32_t connected(const Tnetline& S) {
    int32_t n = 0;
    for (int32_t k = 1; k <= S[0]; ++k) n += is_real(S[static_cast<size_t>(k)]) ? 1 : 0;
    return n;
}

// Kinds of the driver test: OR and XOR gates, flip-flops and latches.
bool buffered_kind(int32_t w) {
    // A table gate is judged by the KPE code in its row; a word outside the table is judged by its
    // decoded c1 and s1 kinds, and either one is enough.
    if (const int32_t row = prim_row_of(w); row > 0) {
        const int32_t k = L::NameReplTab[static_cast<size_t>(row)].KPE;
        return k == 1 || (k >= 3 && k <= 6);
    }
    if (!L::is_kpe_word(w)) return false;
    const L::KpeKinds k = L::kpe_kinds(w);
    return k.c1 == L::kc_OR || k.c1 == L::kc_XOR || k.s1 == L::ks_D || (k.s1 >= L::ks_L && k.s1 <= L::ks_DST);
}

}  // namespace

// The working record of one map_adder run and its steps.
class TFPGA_map::AdderMap {
public:
    explicit AdderMap(TFPGA_map& m) : map_(m), m_(*m.nl), net_(*m.nl->Net) {}

    void run();
    void combine_adder_chains();
    void get_adder_ANDCY_chain();
    void replace_ADDF_DS_again();
    void map_adder_ANDCY_prel();
    void replace_ADDF_carry();

private:
    TFPGA_map& map_;
    Fpga_generic::TFPGA_generic& m_;
    Tnetmain& net_;
    // Filled by combine_adder_chains and read by replace_ADDF_DS_again, which needs it because the
    // multiplexers carry the type of a full adder in between and can't be told apart by their type
    // word.
    std::vector<int32_t> mux_list_;  // carry multiplexers, in the order they were taken
    // Chains are numbered from 1, since row 0 of the chain list holds totals and a stamp of 0
    // means "in no chain".
    int32_t chain_count_ = 0;
    int32_t xor_at_ = 0;  // the first of the two inputs an absorbed XOR took

    // Grows the array on demand, so a line inserted during the run gets a record at first use.
    // Growth can move the array: don't hold a returned reference across a rec call for a newer
    // line.
    Lib_fpga::TKPE_Elem& rec(int32_t e) {
        if (m_.KPE_array.size() <= static_cast<size_t>(e)) m_.KPE_array.resize(static_cast<size_t>(e) + 10);
        return m_.KPE_array[static_cast<size_t>(e)];
    }
    // References may also name lines at or beyond component_end, and a deleted line leaves a null
    // entry, so both are tested before a line is read.
    bool component(int32_t e) const { return e >= 1 && e < Newnet::component_end() && net_.netline(e) != nullptr; }
    bool is_adder(int32_t e) const { return component(e) && adder_row(prim_row_of(type_word(*net_.netline(e)))); }
    int32_t row_of(int32_t e) const { return component(e) ? prim_row_of(type_word(*net_.netline(e))) : 0; }
    bool kept(int32_t e) { return (rec(e).place_attrib & kept_bit) != 0; }

    int32_t next_member(int32_t c) const;
    bool carry_linked(int32_t i) const;
    bool driver_test(int32_t i, int32_t r);
    void check_carry(int32_t a);
    int32_t new_start(int32_t type, int32_t near, int32_t inputs, int32_t fill);
    void route_start(int32_t i, int32_t e);
    bool replace_with_DS(int32_t L);
    void check_KPE_carry(Tnetline& F, int32_t i);
    void include_driving(Tnetline& F, int32_t k, int32_t row, bool carry_part, int32_t& flags);
};

// The adder that continues a chain at c: the first sink of c's carry that is
// the plain (not inverted) carry input of an adder.
int32_t TFPGA_map::AdderMap::next_member(int32_t c) const {
    // A sink entry is line * 512 + pin, so a low part of 3 means the carry input. The reference is
    // then read back from the adder's side to check the output number and the inversion. When one
    // carry feeds two adders, the first in list order continues the chain.
    for (int32_t s : sinks(Newnet::netline_of(net_, c), 1)) {
        if ((s & 511) != 3 || !is_adder(line(s))) continue;
        const int32_t r = input(Newnet::netline_of(net_, line(s)), 3);
        if (line(r) == c && names_output1(r) && !inverted(r)) return line(s);
    }
    return 0;
}

// Asks the driver which adder it continues with instead of just testing that the driver is an
// adder. A second adder on the same carry therefore counts as unlinked and becomes the head of its
// own chain.
bool TFPGA_map::AdderMap::carry_linked(int32_t i) const {
    const int32_t r = input(Newnet::netline_of(net_, i), 3);
    return is_real(r) && is_adder(line(r)) && next_member(line(r)) == i;
}

// True when the driver r of the carry input and at least one consumer of the sum on output 2 are
// both of a buffered kind. The chain search then won't turn an unchained driver into the start
// element and puts a new element in between.
bool TFPGA_map::AdderMap::driver_test(int32_t i, int32_t r) {
    const int32_t d = line(r);
    if (!component(d) || !buffered_kind(type_word(Newnet::netline_of(net_, d)))) return false;
    for (int32_t s : sinks(Newnet::netline_of(net_, i), 2))
        if (component(line(s)) && buffered_kind(type_word(Newnet::netline_of(net_, line(s))))) return true;
    return false;
}

// Marks adder a when its carry goes anywhere but to the next chain member alone. A carry with two
// sinks is marked even if one of them is that member; an unused carry stays unmarked.
void TFPGA_map::AdderMap::check_carry(int32_t a) {
    const auto out = sinks(Newnet::netline_of(net_, a), 1);
    if (out.empty()) return;
    if (out.size() == 1) {
        // For a sink that is no component, kind and row stay 0, so the test below fails and the
        // carry is marked as leaving the chain.
        int32_t kind = 0, row = 0;
        if (line(out[0]) < Newnet::component_end()) map_.map_single_gate(line(out[0]), 3, kind, row);
        // a carry that only feeds the next member of the chain
        if ((out[0] & 511) == 3 && kind == 1 && adder_row(row) && next_member(a) == line(out[0])) return;
    }
    int32_t& w = type_word(Newnet::netline_of(net_, a));
    w = static_cast<int32_t>(static_cast<uint32_t>(w) | (static_cast<uint32_t>(carry_marker) << 22));
}

// A one-output start element near line `near`, with one empty fan-out slot.
int32_t TFPGA_map::AdderMap::new_start(int32_t type, int32_t near, int32_t inputs, int32_t fill) {
    // The rec call does more than set the kind: it makes KPE_array long enough for the new line,
    // which add_adder_chains later indexes without growing it.
    int32_t last = 0;
    const int32_t e = m_.Insert_netline(type, near, fill, 1, inputs, last, 1);
    rec(e).special_comp = L::sc_logic;
    m_.Calc_FO_FI_net(e);
    return e;
}

// Element e takes over input 3 of adder i on its input 1 and feeds it instead.
void TFPGA_map::AdderMap::route_start(int32_t i, int32_t e) {
    // Order matters: E takes the old reference, inversion included, and the driver's sink entry is
    // moved to E before I[3] is overwritten. Afterwards the adder sees a plain reference to output
    // 1. With i = 5 and e = 9, the empty slot of E gets 5 * 512 + 3 = 2563 and I[3] becomes 9 *
    // 512 + 1 = 4609.
    Tnetline& I = Newnet::netline_of(net_, i);
    Tnetline& E = Newnet::netline_of(net_, e);
    E[1] = I[3];
    Reduce::Change_Pinref(net_, I, 3, E, 1);
    const size_t slot = static_cast<size_t>(Newnet::Search_output(E, 1)) + 2;
    E[slot] = i * 512 + 3;
    I[3] = e * 512 + 1;
    Fanout_index::forget(e);
    m_.Calc_FO_FI_net(e);
}

void TFPGA_map::AdderMap::get_adder_ANDCY_chain() {
    // Looks for chain heads: adders that have no chain stamp and don't continue another adder's
    // carry. For each head it settles a start element, stamps that as position 1 and the head as
    // position 2, then follows the carries upward. Pins still have the adder numbering here, carry
    // in on 3 and carry out on 1, which next_member depends on.
    for (int32_t i = 1; i < Newnet::component_end(); ++i) {
        if (!is_adder(i) || rec(i).add_chn_c > 0 || carry_linked(i)) continue;
        const int32_t c = ++chain_count_;
        int32_t r = input(Newnet::netline_of(net_, i), 3);
        if (r == 0) {
            Console::writeln("WARNING: Adder " + Strings_::fstr(i) + " has an open carry input: taken as constant 0");
            // Both the netline and the local r are set, so the open input goes through the
            // constant branch below like a real constant 0.
            Newnet::netline_of(net_, i)[3] = r = const0;
        }
        int32_t copied = 0, candidate = 0;
        if (is_const(r)) {
            int32_t last = 0;
            // A constant can't be a chain member, so an element that produces it is inserted and
            // its output is wired to the adder's carry input by hand.
            const int32_t e = m_.Insert_netline(static_cast<int32_t>(0xC0000600u), i, 0, 1, 19, last, 1);
            rec(e).special_comp = L::sc_logic;
            Tnetline& E = Newnet::netline_of(net_, e);
            E[static_cast<size_t>(last)] = i * 512 + 3;
            Fanout_index::forget(e);
            Newnet::netline_of(net_, i)[3] = e * 512 + 1;
            map_.add_adder_chains(e, c);
            E[9] = E[10] = E[11] = const1;
            // Inputs 9, 10 and 11 are all 1 except one: a carry of 0 gives 1, 1, 0 and a carry of
            // 1 gives 1, 0, 1.
            E[r == const0 ? 11 : 10] = const0;
            m_.Calc_FO_FI_net(e);
            auto& re = rec(e);
            // The bits depend on the direction of the chains and are ORed in, so route bits
            // already set for the element stay.
            re.route |= horizontal_chains ? (uint64_t{1} << 41 | uint64_t{1} << 48 | uint64_t{1} << 51)
                                          : (uint64_t{1} << 43 | uint64_t{1} << 49 | uint64_t{1} << 52);
            re.cout = 1;
        } else {
            const bool test = driver_test(i, r);
            const int32_t d = line(r);
            // a sum, a second carry, another output of the driver or a port
            // cannot become a carry out: such a chain starts through a buffer
            bool usable = true;
            // An inverted carry can't enter the chain directly. The new element takes the inverted
            // reference on its own input, so the adder's carry input becomes plain.
            if (inverted(r)) {
                candidate = new_start(static_cast<int32_t>(0xC0000002u), i, 8, const1);
                route_start(i, candidate);
            } else {
                candidate = d;
                usable = component(d) && !is_adder(d) && names_output1(r);
            }
            // An unchained driver is refused if it already has a special use or the driver test
            // holds. A driver that is already in a chain passes this test, because the code below
            // copies it instead of using it twice.
            if (!usable || (rec(candidate).add_chn_c < 1 && (rec(candidate).special_comp != 0 || test))) {
                candidate = new_start(static_cast<int32_t>(0xC0000002u), i, 19, const1);
                route_start(i, candidate);
            }
            if (rec(candidate).add_chn_c < 1) {
                map_.add_adder_chains(candidate, c);
                rec(candidate).cout = 1;
            } else {
                // An element has one chain stamp and one position, so a driver that belongs to
                // another chain is duplicated and the copy starts this one. Its sinks are divided
                // later, once all members of the chain are known.
                copied = Reduce::Duplicate_component(net_, candidate, 0, -100, 1);
                // Called for its side effect: the array must reach the copy's index before
                // add_adder_chains stamps it.
                rec(copied);
                m_.copy_KPE_array(candidate, copied);
                map_.add_adder_chains(copied, c);
                rec(copied).cout = 1;
            }
        }
        map_.add_adder_chains(i, c);
        check_carry(i);
        // Besides ending at the last carry link, the walk stops at an adder that already has a
        // stamp, so a carry that runs in a circle can't loop forever or put a line into two rows.
        for (int32_t a = next_member(i); a != 0 && rec(a).add_chn_c == 0; a = next_member(a)) {
            map_.add_adder_chains(a, c);
            check_carry(a);
        }
        if (copied != 0) {
            // Taken by value because Korr_Dublicated_Outputs may remove the original from its own
            // chain and so edit the chain list while it works.
            const auto row = m_.adder_chains[static_cast<size_t>(c)];
            map_.Korr_Dublicated_Outputs(candidate, copied, row, 0);
        }
    }
    map_.calc_max_adder_chains();
}

// Tries to turn a two-level gate at Ln into one multiplexer line in place, taking over the inputs
// of its two driving gates and deleting them. All tests come before the first edit, so a false
// return leaves the net as it was.
bool TFPGA_map::AdderMap::replace_with_DS(int32_t Ln) {
    const int32_t K = row_of(Ln);
    Tnetline& S = Newnet::netline_of(net_, Ln);
    if ((K != L::rr_OR && K != L::rr_AN) || S[0] != 2) return false;
    const int32_t ra = S[1], rb = S[2];
    if (!is_real(ra) || !is_real(rb)) return false;
    const int32_t a = line(ra), b = line(rb);
    if (a == b || a == Ln || b == Ln || !component(a) || !component(b)) return false;
    const Tnetline& A = Newnet::netline_of(net_, a);
    const Tnetline& B = Newnet::netline_of(net_, b);
    // Both driving gates are deleted at the end, so neither may have a second sink or a second
    // output that something else could still use.
    if (A[0] != 2 || B[0] != 2 || sinks(A, 1).size() >= 2 || sinks(B, 1).size() >= 2) return false;
    if (Newnet::Cnt_out(&A) != 1 || Newnet::Cnt_out(&B) != 1) return false;
    const bool inv_a = inverted(ra), inv_b = inverted(rb);
    const int32_t Ka = row_of(a), Kb = row_of(b);
    // A driving gate fits as the opposite gate read plainly or as the same gate read inverted: by
    // De Morgan, an inverted OR of x and y is the AND of their complements.
    auto fits = [&](int32_t Kt, bool inv) {
        const int32_t same = K == L::rr_OR ? L::rr_AN : L::rr_OR;
        return (Kt == same && !inv) || (Kt == K && inv);
    };
    if (!fits(Ka, inv_a) || !fits(Kb, inv_b)) return false;
    int32_t p = 0, q = 0;
    for (int32_t pp = 1; pp <= 2 && p == 0; ++pp)
        for (int32_t qq = 1; qq <= 2 && p == 0; ++qq) {
            const int32_t x = A[static_cast<size_t>(pp)], y = B[static_cast<size_t>(qq)];
            if (!is_real(x)) continue;  // a constant select is no multiplexer
            // The two gates must be steered by complementary signals. An inversion on one gate
            // alone complements its select as seen from Ln, so in that case the raw references
            // have to be equal instead.
            if (inv_a == inv_b ? x == toggled(y) : x == y) p = pp, q = qq;
        }
    if (p == 0) return false;
    const int32_t oa = 3 - p, ob = 3 - q;

    // For an OR over AND(s, a) and AND(!s, b), the line ends up with inputs !s, b, a. References
    // are fetched again after the input is inserted, since the edit may replace storage.
    Newnet::Insert_inputs(net_, Ln, 1);
    Tnetline& M = Newnet::netline_of(net_, Ln);
    type_word(M) = static_cast<int32_t>((static_cast<uint32_t>(type_word(M)) & ~63u) | L::rr_DS);
    Tnetline& An = Newnet::netline_of(net_, a);
    Tnetline& Bn = Newnet::netline_of(net_, b);
    // Each input of M drops its sink entry at the old driver before it is overwritten, otherwise
    // that driver would keep a sink that no longer reads it. The select arrives from both gates,
    // but M reads it once, so the entry of gate b is deleted, not moved.
    Reduce::Delete_input_ref(net_, M, 1);
    M[1] = toggled(An[static_cast<size_t>(p)]);
    Reduce::Change_Pinref(net_, An, p, M, 1);
    Reduce::Delete_input_ref(net_, Bn, q);
    Reduce::Delete_input_ref(net_, M, 2);
    M[2] = inv_b ? toggled(Bn[static_cast<size_t>(ob)]) : Bn[static_cast<size_t>(ob)];
    Reduce::Change_Pinref(net_, Bn, ob, M, 2);
    Reduce::Delete_input_ref(net_, M, 3);
    M[3] = inv_a ? toggled(An[static_cast<size_t>(oa)]) : An[static_cast<size_t>(oa)];
    Reduce::Change_Pinref(net_, An, oa, M, 3);
    Newnet::Del_net_line(net_, a);
    Newnet::Del_net_line(net_, b);
    return true;
}

void TFPGA_map::AdderMap::combine_adder_chains() {
    // Finds a multiplexer between the carry of one adder and the carry input of another and
    // disguises it as an adder, so the chain search later walks straight through it and the two
    // pieces become one chain.
    for (int32_t i = 1; i < Newnet::component_end(); ++i) {
        if (!is_adder(i)) continue;
        const int32_t r = input(Newnet::netline_of(net_, i), 3);
        if (!is_real(r)) continue;
        const int32_t Ln = line(r);
        if (!component(Ln) || Ln == i) continue;
        // The row is read again on the next line because a successful rewrite has changed the type
        // of Ln to a multiplexer.
        if (row_of(Ln) == L::rr_OR || row_of(Ln) == L::rr_AN) replace_with_DS(Ln);
        if (row_of(Ln) != L::rr_DS) continue;
        // the multiplexer's output must reach the carry input plainly
        if (inverted(r) || !names_output1(r)) continue;
        Tnetline& M = Newnet::netline_of(net_, Ln);
        // The multiplexer is going to be a chain member whose output leaves on the carry line, so
        // it may have no consumer besides this carry input.
        if (M[0] != 3 || Newnet::Cnt_out(&M) != 1 || sinks(M, 1).size() != 1) continue;
        int32_t k = 0;
        for (int32_t kk = 2; kk <= 3 && k == 0; ++kk) {
            const int32_t x = M[static_cast<size_t>(kk)];
            if (is_real(x) && is_adder(line(x))) k = kk;
        }
        if (k == 0) continue;
        // The adder's signal has to sit on input 3, where next_member looks for a carry. Swapping
        // the data inputs reverses the choice, so the select is toggled with it: inputs s, c, d
        // become !s, d, c.
        if (k == 2) {
            Reduce::Exchange_Pins(net_, Ln, 2, 3);
            Tnetline& Mx = Newnet::netline_of(net_, Ln);
            Mx[1] = toggled(Mx[1]);
        }
        Tnetline& Mx = Newnet::netline_of(net_, Ln);
        type_word(Mx) = static_cast<int32_t>((static_cast<uint32_t>(type_word(Mx)) & ~63u) | L::rr_ADDF);
        mux_list_.push_back(Ln);
        // a second, empty output: the multiplexer now looks like an adder
        const size_t head = static_cast<size_t>(Mx[0]) + 1;
        Mx[head] = Ln * 512 + 1;
        const int32_t w = type_word(Mx);
        Mx.pop_back();  // -4
        Mx.insert(Mx.end(), {-2, Ln * 512 + 2, w, -4});
        // The size record counts bytes, four per entry, and must follow the entries added by hand
        // above.
        net_[Ln].mem = 4 * static_cast<int32_t>(Mx.size());
        Fanout_index::forget(Ln);
        m_.Calc_FO_FI_net(Ln);
    }
}

void TFPGA_map::AdderMap::replace_ADDF_DS_again() {
    // Gives the disguised multiplexers their final KPE form. This has to come after the chain
    // search, which recognises them by their adder type, and before map_adder_ANDCY_prel, which
    // would map them as real full adders.
    for (int32_t mline : mux_list_) {
        if (!component(mline)) continue;
        Tnetline& M = Newnet::netline_of(net_, mline);
        const auto out = sinks(M, 1);
        Tnetline F;
        F.reserve(40);
        F.push_back(19);
        // Data input 2 goes to input 1, the toggled select to input 7 and the carry from input 3
        // to input 13; the other places are constants or open.
        const int32_t ins[20] = {0, M[2], const1, const0, const0, const0, const0, toggled(M[1]), const1,
                                 0, 0, 0, 0, M[3], 0, 0, 0, 0, 0, 0};
        for (int32_t k = 1; k <= 19; ++k) F.push_back(ins[k]);
        const int32_t w = static_cast<int32_t>(0xC0000016u);
        for (int32_t o = 1; o <= 4; ++o) {
            F.push_back(mline * 512 + o);
            F.push_back(w);
            if (o == 4 && !out.empty()) F.push_back(out[0]);
            F.push_back(o == 4 ? -4 : -2);
        }
        // One sink is enough to handle, since combine_adder_chains accepted multiplexers with a
        // single sink. Its reference must now name output 4 instead of output 1.
        if (!out.empty()) {
            int32_t& in = Newnet::netline_of(net_, line(out[0]))[static_cast<size_t>(out[0] & 511)];
            in = static_cast<int32_t>((static_cast<uint32_t>(in) & ~511u) | 4u);
        }
        // F has the same line number as M, so the drivers keep pointing at this line and just the
        // pin in their sink entries changes.
        Reduce::Change_Pinref(net_, M, 1, F, 7);
        Reduce::Change_Pinref(net_, M, 2, F, 1);
        Reduce::Change_Pinref(net_, M, 3, F, 13);
        rec(mline).special_comp = L::sc_logic;
        Newnet::Replace_Net(net_, mline, std::make_shared<Tnetline>(std::move(F)));
    }
}

void TFPGA_map::AdderMap::check_KPE_carry(Tnetline& F, int32_t i) {
    // Leaves on output 4 just the sink that is the next member of the same chain, at position k +
    // 1, and moves the others to output 2. With chain stamp 0 everything moves. The consumers' own
    // references still name the old output until Korr_Output_refs runs in the caller.
    const int32_t c = rec(i).add_chn_c, k = rec(i).add_chn_r;
    size_t x = static_cast<size_t>(Newnet::Search_output(F, 4)) + 2;
    while (F[x] != -2 && F[x] != -4) {
        const int32_t s = line(F[x]);
        if (c > 0 && rec(s).add_chn_c == c && rec(s).add_chn_r == k + 1) {
            ++x;
            continue;
        }
        const int32_t v = F[x];
        // Output 2 lies before output 4 in the line. With x = 30, the delete brings the next sink
        // to 30 and the insert pushes it to 31, so x has to advance here too.
        Newnet::l_del(F, static_cast<int32_t>(x));
        Newnet::l_insert(F, v, Newnet::Search_output(F, 2) + 2);
        ++x;  // the insert was before x
    }
}

void TFPGA_map::AdderMap::include_driving(Tnetline& F, int32_t k, int32_t row, bool carry_part, int32_t& flags) {
    // Pulls the gate that drives input k into the adder's element. It must be read plainly, have
    // this single sink and not be marked as kept, because it is deleted afterwards. In flags, bit
    // 0 records an absorbed AND or multiplexer and bit 1 an absorbed XOR; once an XOR is in,
    // nothing more is taken.
    const auto& opt = Fpga_generic::options;
    const int32_t r = F[static_cast<size_t>(k)];
    if (!is_real(r) || inverted(r)) return;
    const int32_t s = line(r);
    if (!component(s) || kept(s)) return;
    Tnetline& S = Newnet::netline_of(net_, s);
    if (sinks(S, Pin(r & 511)).size() != 1) return;
    const int32_t Ks = prim_row_of(type_word(S));
    if (Ks == 0) return;
    auto take = [&](int32_t from, int32_t to) {
        F[static_cast<size_t>(to)] = S[static_cast<size_t>(from)];
        Reduce::Change_Pinref(net_, S, from, F, to);
    };
    if ((flags == 0 || flags == 1) && S[0] == 2 && Ks == L::rr_AN) {
        take(1, k);
        take(2, k + 1);
        flags |= 1;
    } else if (opt._map_XOR_ADDF && flags == 0 && S[0] == 2 && Ks == L::rr_EXO) {
        take(1, k);
        take(2, k + 1);
        flags |= 2;
        xor_at_ = k;
    } else if (opt._map_DS_ADDF && (flags == 0 || flags == 1) && Ks == L::rr_DS && S[0] == 3 && !carry_part &&
               row != L::rr_CY && F[5] == const0) {
        // the carry unit of CY takes its operand straight from the first LUT pair
        const int32_t sel = S[1];
        // The multiplexer becomes two pairs: input 3 with the toggled select on k and k + 1, input
        // 2 with the plain select on 5 and 6. That is why input 5 must still be free.
        take(3, k);
        F[static_cast<size_t>(k + 1)] = toggled(sel);
        Reduce::Change_Pinref(net_, S, 1, F, k + 1);
        take(2, 5);
        // The select now has two readers here. Its old sink entry was moved to k + 1, so input 6
        // needs an additional one.
        F[6] = 0;
        Reduce::Insert_Pinref(net_, F, 6, sel);
        flags |= 1;
    } else {
        return;
    }
    Newnet::Del_net_line(net_, s);
}

void TFPGA_map::AdderMap::map_adder_ANDCY_prel() {
    const auto& opt = Fpga_generic::options;
    const auto& carry_parts = Reduce::state.net_CARRY_arr;
    for (int32_t i = 1; i < Newnet::component_end(); ++i) {
        if (!is_adder(i)) continue;
        const Tnetline& O = Newnet::netline_of(net_, i);
        const int32_t old_w = type_word(O);
        const int32_t row = prim_row_of(old_w);
        // The KPE code comes from the table row of the adder, while the carry marker is carried
        // over from the old word for the steps that follow.
        const int32_t T = static_cast<int32_t>(L::type_kpe | static_cast<uint32_t>(L::NameReplTab[static_cast<size_t>(row)].KPE) |
                                               (static_cast<uint32_t>(old_w) & marker_bits));
        rec(i).special_comp = L::sc_logic;
        const auto co = sinks(O, 1), sum = sinks(O, 2);
        Tnetline F;
        F.reserve(48 + co.size() + sum.size());
        F.push_back(19);
        // All 19 inputs are filled; those the adder didn't have are tied to 0. The outputs are
        // renumbered below: the sum goes from 2 to 1 and the carry from 1 to 4.
        for (int32_t k = 1; k <= 19; ++k) F.push_back(k <= O[0] ? O[static_cast<size_t>(k)] : const0);
        for (int32_t o = 1; o <= 4; ++o) {
            F.push_back(i * 512 + o);
            F.push_back(T);
            if (o == 1) F.insert(F.end(), sum.begin(), sum.end());
            if (o == 4) F.insert(F.end(), co.begin(), co.end());
            F.push_back(o == 4 ? -4 : -2);
        }
        if (marker_of(old_w) == carry_marker) check_KPE_carry(F, i);

        auto move = [&](int32_t from, int32_t to, int32_t fill) {
            Reduce::Move_Pinref(net_, F, from, F, to);
            F[static_cast<size_t>(from)] = fill;
        };
        // The carry has to leave input 3 first, because the second operand moves into that place
        // next.
        move(3, 13, const0);
        if (row == L::rr_ADDF || row == L::rr_CY) {
            // A and B are alike only for the full adder
            const bool b_only = row == L::rr_ADDF && F[1] == const0;
            // With A constant 0, B takes input 1 and the constant goes on to input 3, which leaves
            // 3 and 4 without a real signal.
            if (b_only) move(2, 1, const0);
            move(2, 3, const1);
            // Each operand shares a pair with a constant 1, as x AND 1 is x. An absorbed AND gate
            // then simply replaces the pair with its own two inputs.
            F[4] = const1;
            int32_t flags = 0;
            xor_at_ = 0;
            const bool carry_part = static_cast<size_t>(i) < carry_parts.size() && carry_parts[static_cast<size_t>(i)] > 0;
            include_driving(F, 1, row, carry_part, flags);
            include_driving(F, 3, row, carry_part, flags);
            // If the second pair is still the idle 0 and 1, it is refilled from 5 and 6, which
            // hold the second half of an absorbed multiplexer or just zeros.
            if (b_only && F[3] == const0 && F[4] == const1) {
                move(5, 3, const0);
                move(6, 4, const0);
            }
            // In an XOR pair the neutral value is 0, not 1, so the ties and the kind of the
            // element must change together. With the XOR taken at input 1, input 2 is left alone
            // and the tie on input 4 goes from 1 to 0.
            if (flags & 2) {
                // the ties become 0 for the XOR tables; the XOR's own constant stays
                for (int32_t k : {2, 4, 6, 8})
                    if (F[static_cast<size_t>(k)] == const1 && k != xor_at_ + 1) F[static_cast<size_t>(k)] = const0;
                int32_t& w = type_word(F);
                const int32_t c1 = w & 63;
                if (c1 == L::kc_ADDF || c1 == L::kc_CY)
                    w = static_cast<int32_t>((static_cast<uint32_t>(w) & ~63u) | static_cast<uint32_t>(c1 + 2));
            }
        }
        // The cross reference follows the renumbering: entry 1 now describes the sum and entry 2
        // the carry. The carry's entry is emptied when no sink was moved to output 2.
        if (opt._crossref && rec(i).p_out_crossref) {
            auto& x = *rec(i).p_out_crossref;
            if (x.size() > 2) {
                std::swap(x[1], x[2]);
                if (sinks(F, 2).empty()) x[2].net = {};
            }
        }
        Newnet::Replace_Net(net_, i, std::make_shared<Tnetline>(std::move(F)));
        // Must follow Replace_Net: the consumers still name the adder's old outputs, for example 2
        // for the sum, and are corrected from the new sink lists.
        Reduce::Korr_Output_refs(net_, Newnet::netline_of(net_, i));
        m_.Calc_FO_FI_net(i);
    }
}

void TFPGA_map::AdderMap::replace_ADDF_carry() {
    const auto& opt = Fpga_generic::options;
    // Serves marked elements whose carry has consumers on output 2. If output 4 is free, a routing
    // element is added behind it; if it feeds a carry multiplexer, the consumers are moved there.
    // In other cases, such as a carry that also continues into the next adder, element and marker
    // stay as they are.
    for (int32_t i = 1; i < Newnet::component_end(); ++i) {
        if (!component(i) || kept(i)) continue;
        const int32_t w0 = type_word(Newnet::netline_of(net_, i));
        if (!L::is_kpe_word(w0) || marker_of(w0) != carry_marker) continue;
        if (sinks(Newnet::netline_of(net_, i), 2).empty()) continue;
        const auto out4 = sinks(Newnet::netline_of(net_, i), 4);
        auto clear_marker = [&] {
            int32_t& w = type_word(Newnet::netline_of(net_, i));
            w = static_cast<int32_t>(static_cast<uint32_t>(w) & ~marker_bits);
        };
        if (out4.empty()) {
            const Tnetline& I = Newnet::netline_of(net_, i);
            int32_t last = 0;
            const int32_t e = m_.Insert_netline(static_cast<int32_t>(0xC000001Bu), i, const0, 0, I[0],
                                                last, Newnet::Cnt_out(&I));
            rec(e).special_comp = L::sc_logic;
            m_.Calc_FO_FI_net(e);
            // Appending is right here: output 4 has no sink, so the element has no successor and
            // the new one takes the next position.
            map_.add_adder_chains(e, rec(i).add_chn_c);
            Reduce::Move_Output(net_, i, 2, e, 1);
            // The net recorded for the carry moves with its consumers, from output 2 of the adder
            // to output 1 of the routing element.
            if (opt._crossref && rec(i).p_out_crossref && rec(e).p_out_crossref) {
                auto& xi = *rec(i).p_out_crossref;
                auto& xe = *rec(e).p_out_crossref;
                if (xi.size() > 2 && xe.size() > 1) {
                    xe[1] = xi[2];
                    xi[2].net = {};
                }
            }
            Reduce::Korr_Output_refs(net_, Newnet::netline_of(net_, e));
            Reduce::Insert_Pinref_net(net_, e, 13, i * 512 + 4);
            clear_marker();
            m_.Calc_FO_FI_net(e);
            m_.Calc_FO_FI_net(i);

            // a single XOR behind the carry goes into the routing element
            const auto o1 = sinks(Newnet::netline_of(net_, e), 1);
            if (o1.size() != 1) continue;
            const int32_t x = line(o1[0]), px = o1[0] & 511;
            if (!component(x) || x == e || rec(x).special_comp != 0) continue;
            const Tnetline& X = Newnet::netline_of(net_, x);
            const int32_t wx = type_word(X);
            const bool xor_gate = prim_row_of(wx) == L::rr_EXO ||
                                  (L::is_kpe_word(wx) && L::kpe_kinds(wx) == L::kpe_kinds(L::kpe_word(L::kc_XOR)));
            // Five connected inputs include the carry itself, so at most four move to inputs 1 to
            // 4 of the routing element. An XOR with inputs a, carry, b puts a on input 1 and b on
            // input 2.
            if (!xor_gate || connected(X) > 5 || inverted(input(X, px)) || Newnet::Cnt_out(&X) != 1) continue;
            int32_t j = 1;
            for (int32_t q = 1; q <= X[0]; ++q) {
                if (q == px || !is_real(X[static_cast<size_t>(q)])) continue;
                Reduce::Move_Pinref(net_, Newnet::netline_of(net_, x), q, Newnet::netline_of(net_, e), j++);
            }
            int32_t& we = type_word(Newnet::netline_of(net_, e));
            we = static_cast<int32_t>((static_cast<uint32_t>(we) & ~63u) | L::kc_C_XOR);
            // The output no longer is the plain carry but its XOR with the other inputs, so the
            // net recorded for it no longer holds.
            if (opt._crossref && rec(e).p_out_crossref)
                for (auto& entry : *rec(e).p_out_crossref) entry.net = {};
            Reduce::DeChain(net_, px, x, false);
            Newnet::Del_net_line(net_, x);
            m_.Calc_FO_FI_net(e);
        } else if (const int32_t c = line(out4[0]);
                   component(c) && L::is_kpe_word(type_word(Newnet::netline_of(net_, c))) &&
                   (type_word(Newnet::netline_of(net_, c)) & 63) == L::kc_C_MUX) {
            // The loop runs over a copy of the list while the real one shrinks. Each pass deletes
            // the first remaining sink of output 2, which is the one just added to c.
            for (int32_t s : sinks(Newnet::netline_of(net_, i), 2)) {
                Reduce::l_expand_insert(net_, c, s, Newnet::Search_output(Newnet::netline_of(net_, c), 1) + 2);
                Tnetline& I = Newnet::netline_of(net_, i);
                Newnet::l_del(I, Newnet::Search_output(I, 2) + 2);
            }
            Fanout_index::forget(c);
            Fanout_index::forget(i);
            Reduce::Korr_Output_refs(net_, Newnet::netline_of(net_, c));
            clear_marker();
            m_.Calc_FO_FI_net(i);
            m_.Calc_FO_FI_net(c);

            const auto o1 = sinks(Newnet::netline_of(net_, c), 1);
            if (o1.size() != 1) continue;
            const int32_t x = line(o1[0]), px = o1[0] & 511;
            if (!component(x) || x == c || (px != 1 && px != 2)) continue;
            const Tnetline& X = Newnet::netline_of(net_, x);
            const int32_t wx = type_word(X);
            const bool xor_gate = prim_row_of(wx) == L::rr_EXO ||
                                  (L::is_kpe_word(wx) && L::kpe_kinds(wx) == L::kpe_kinds(L::kpe_word(L::kc_XOR)));
            const Tnetline& C = Newnet::netline_of(net_, c);
            if (!xor_gate || X[0] != 2 || inverted(X[static_cast<size_t>(px)]) || Newnet::Cnt_out(&X) != 1) continue;
            const int32_t other = px == 1 ? 2 : 1;
            // The XOR can merge into the multiplexer element only if its other input is exactly
            // the signal on input 1 of c; that signal is then connected once more, to input 5.
            if (X[static_cast<size_t>(other)] != C[1]) continue;
            int32_t& wc = type_word(Newnet::netline_of(net_, c));
            wc = static_cast<int32_t>((static_cast<uint32_t>(wc) & ~63u) | L::kc_C_MUXOR);
            Reduce::Delete_input_ref(net_, Newnet::netline_of(net_, x), other);
            Newnet::netline_of(net_, x)[static_cast<size_t>(other)] = 0;
            Reduce::DeChain(net_, px, x, false);
            Newnet::Del_net_line(net_, x);
            Tnetline& Cn = Newnet::netline_of(net_, c);
            Cn[6] = const1;
            Reduce::Insert_Pinref_net(net_, c, 5, Cn[1]);
            m_.Calc_FO_FI_net(c);
        }
    }
}

// The order is fixed: joining and chain search need the adder pin numbers, and the carry paths
// need the KPE form with output 4 and the chain stamps made before.
void TFPGA_map::AdderMap::run() {
    auto dump = [&] {
        if (!Fpga_generic::options._debug) return;
        const auto& g = Fpga_generic::state;
        Netprint::only_PrintNet(net_, g.output_file_path + g.output_file_name + "_map0");
    };
    Console::writeln();
    Console::writeln("Map Adder");
    combine_adder_chains();
    dump();
    get_adder_ANDCY_chain();
    dump();
    replace_ADDF_DS_again();
    dump();
    map_adder_ANDCY_prel();
    dump();
    replace_ADDF_carry();
    // The first entry of row 0 is the number of chains; the guards cover a net in which no adder
    // was found and no row exists.
    Console::writeln(Strings_::fstr(m_.adder_chains.empty() || m_.adder_chains[0].empty() ? 0 : m_.adder_chains[0][0]) +
                     " Adder chains mapped");
}

void TFPGA_map::map_adder() {
    AdderMap step(*this);
    step.run();
}

}  // namespace Fpga_map
