// Input pin permutation of one KPE element before routing: the input each
// connection prefers (the one its driver's 2x2 group position serves), and
// the exchanges of interchangeable inputs that bring connections, above all
// those of high fan-out drivers, onto their preferred inputs.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/kpe_pin_sym.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

// Constants are stored as references too: 16 is constant 0, and the same word with the inversion
// bit set is constant 1.
constexpr int32_t const_1 = static_cast<int32_t>(0x80000010u);
bool is_const(int32_t ref) { return ref == 16 || ref == const_1; }

using Row = std::array<int32_t, 4>;
// All orders of the four input pairs; row r moves pair q to pair row[q - 1].
constexpr std::array<Row, 24> dblg_arr{{{1, 2, 3, 4}, {2, 1, 3, 4}, {3, 2, 1, 4}, {4, 2, 3, 1}, {1, 3, 2, 4},
                                        {1, 4, 3, 2}, {1, 2, 4, 3}, {3, 1, 2, 4}, {4, 1, 3, 2}, {2, 3, 1, 4},
                                        {2, 4, 3, 1}, {2, 1, 4, 3}, {4, 2, 1, 3}, {3, 4, 1, 2}, {3, 2, 4, 1},
                                        {4, 3, 2, 1}, {2, 3, 4, 1}, {1, 4, 2, 3}, {1, 3, 4, 2}, {2, 4, 1, 3},
                                        {3, 1, 4, 2}, {3, 4, 2, 1}, {4, 1, 2, 3}, {4, 3, 1, 2}}};
// Pair orders that keep both groups of four apart.
constexpr std::array<Row, 4> dblg_n4_arr{{{1, 2, 3, 4}, {2, 1, 3, 4}, {1, 2, 4, 3}, {2, 1, 4, 3}}};
// Multiplexer data orders: bit 0 of the row inverts select 0, bit 1 select 1,
// rows 4-7 exchange the two selects.
constexpr std::array<Row, 8> mux_arr{{{1, 2, 3, 4}, {2, 1, 4, 3}, {3, 4, 1, 2}, {4, 3, 2, 1}, {1, 3, 2, 4},
                                      {2, 4, 1, 3}, {3, 1, 4, 2}, {4, 2, 3, 1}}};
constexpr int32_t cof = 0;

int32_t group_of(int32_t k) { return k <= 4 ? 1 : 2; }

// One Change_KPE_Pins call.
struct Permuter {
    TFPGA_generic& m;
    int32_t e;
    TKPE_i& I;

    // The line is fetched anew on each use, so no reference to it is held across an exchange.
    Caeconst::Tnetline& S() const { return Newnet::netline_of(*m.Net, e); }
    int32_t ref(int32_t k) const {
        const Caeconst::Tnetline& s = S();
        return k >= 1 && k <= s[0] ? s[static_cast<size_t>(k)] : 0;
    }
    int32_t driver_FO(int32_t k) const {
        const int32_t r = ref(k);
        if (!input_used(r)) return 0;
        return m.FO(Fpga_utils::line(r), Fpga_utils::Pin(r & 0x1FF));
    }
    bool exch(int32_t a, int32_t b) { return m.Exchange_Pins_KPE_inputs(e, a, b); }
    // All exchanges or none: a refused one undoes those made before it.
    bool exch_all(std::initializer_list<std::pair<int32_t, int32_t>> list) {
        const std::span<const std::pair<int32_t, int32_t>> pairs(list.begin(), list.size());
        // An exchange is its own inverse, so repeating the finished ones backwards restores the
        // start. If the third is refused, the second is undone and then the first.
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (exch(pairs[i].first, pairs[i].second)) continue;
            while (i-- > 0) exch(pairs[i].first, pairs[i].second);
            return false;
        }
        return true;
    }
    int32_t pref(int32_t k) const { return k >= 0 && k < Lib_fpga::KPE_i_size ? I[static_cast<size_t>(k)] : 0; }

    void orientation(int32_t q) {
        const int32_t a = 2 * q - 1;
        // One input wants its neighbour's place and the two do not compete: with pref(3) = 4 and
        // pref(4) = 0, inputs 3 and 4 change places.
        if ((pref(a) == a + 1 || pref(a + 1) == a) && pref(a) != pref(a + 1)) {
            exch(a, a + 1);
            return;
        }
        if ((pref(a) == a || pref(a + 1) == a + 1) && pref(a) == pref(a + 1)) {
            // Both want the same place, so the driver with the larger fan-out gets it. If inputs 3
            // and 4 both prefer 4, want is false and they are exchanged only when the driver of 3
            // has the larger fan-out.
            const bool want = pref(a) == a;
            if ((driver_FO(a) > driver_FO(a + 1)) != want) exch(a, a + 1);
        }
    }

    void crossed_only(int32_t q) {
        const int32_t a = 2 * q - 1;
        if ((pref(a) == a + 1 || pref(a + 1) == a) && pref(a) != pref(a + 1)) exch(a, a + 1);
    }

    // The weight of every input the scoring reads; scoring exchanges
    // nothing, so each is looked up once instead of once per order.
    std::array<float, 9> input_costs() const {
        std::array<float, 9> c{};
        for (int32_t k = 1; k <= 8; ++k)
            if (pref(k) > 0) c[static_cast<size_t>(k)] = static_cast<float>(cof + m.cost_func(e, k));
        return c;
    }

    // Scores each allowed order of the pairs, then carries out the best with pair exchanges. An
    // input adds its weight when the order takes its pair to the preferred pair and subtracts it
    // otherwise: with pref(1) = 5, a row that sends pair 1 to pair 3 gains and the identity loses.
    void pair_permutation(int32_t sym_mode) {
        const std::span<const Row> rows =
            (sym_mode & 4) ? std::span<const Row>(dblg_n4_arr) : std::span<const Row>(dblg_arr);
        const std::array<float, 9> cost = input_costs();
        bool have = false;
        float best_score = 0;
        Row best{1, 2, 3, 4};
        for (const Row& r : rows) {
            // Bit 16 pins the fourth pair, so only orders that leave it in place count.
            if ((sym_mode & 16) && r[3] != 4) continue;
            float score = 0;
            for (int32_t k = 1; k <= 8; ++k) {
                if (pref(k) <= 0) continue;
                const float c = cost[static_cast<size_t>(k)];
                if (TFPGA_generic::couple(pref(k)) == r[static_cast<size_t>(TFPGA_generic::couple(k) - 1)]) score += c;
                else score -= c;
            }
            // Only a strictly better score replaces the first row, so ties favour the earlier one.
            // Change_KPE_Pins needs this: pairs whose preferences it has cleared score nothing and
            // therefore stay where they are.
            if (!have || score > best_score) {
                have = true;
                best_score = score;
                best = r;
            }
        }
        // I_idx[t] = the pair that still has to go to pair t.
        TKPE_i& idx = m.I_idx;
        // t[s] is the target of the pair now at s. For best = {3, 1, 2, 4}, step 1 exchanges pairs
        // 2 and 1, which leaves the pair meant for 3 at place 2; step 2 exchanges pairs 3 and 2,
        // and all are home after two exchanges.
        std::array<int32_t, 5> t{0, best[0], best[1], best[2], best[3]};
        for (int32_t s = 1; s <= 4; ++s) idx[static_cast<size_t>(t[static_cast<size_t>(s)])] = s;
        for (int32_t s = 1; s <= 4; ++s) {
            const int32_t j = idx[static_cast<size_t>(s)];
            // After a refusal nothing has moved, so t and idx must stay as they are.
            if (j != s && exch_all({{2 * j - 1, 2 * s - 1}, {2 * j, 2 * s}})) {
                std::swap(t[static_cast<size_t>(j)], t[static_cast<size_t>(s)]);
                idx[static_cast<size_t>(t[static_cast<size_t>(j)])] = j;
            }
            crossed_only(s);
        }
    }

    void single_moves(int32_t sym_mode) {
        const bool groups = (sym_mode & 4) != 0;
        std::array<int32_t, 9> cost{};
        // Collects inputs that are off their preferred place while that place is held by a
        // connection with a preference of its own.
        for (int32_t k = 1; k <= 8; ++k)
            if (pref(k) > 0 && pref(k) != k && pref(pref(k)) > 0) cost[static_cast<size_t>(k)] = m.cost_func(e, k);
        int32_t b = 0, low = 0x3FFFFFFF;
        for (int32_t k = 1; k <= 8; ++k) {
            const int32_t c = cost[static_cast<size_t>(k)];
            if (c > 0 && c < low) {
                low = c;
                b = k;
            }
        }
        if (b > 0) {
            const int32_t p = pref(b);
            // The cheapest of these gives way to the same position in the other group of four. If
            // input 2 wants 3 and 3 is taken, it moves to 7, provided 7 has no preference and the
            // groups may mix.
            const int32_t N = p >= 1 && p <= 4 ? p + 4 : (p >= 5 && p <= 8 ? p - 4 : 0);
            if (N > 0 && pref(N) == 0 && (!groups || group_of(b) == group_of(N))) {
                I[static_cast<size_t>(b)] = N;
                exch(b, N);
            }
        }
        TKPE_i& idx = m.I_idx;
        idx.fill(0);
        for (int32_t k = 1; k <= 8; ++k) {
            const int32_t p = pref(k);
            if (p <= 0 || p >= Lib_fpga::KPE_i_size) continue;
            idx[static_cast<size_t>(p)] = k;
            ++idx[0];
        }
        if (idx[0] > 0) {
            for (int32_t k = 1; k <= 8; ++k) {
                const int32_t j = idx[static_cast<size_t>(k)];
                // If the connection at k also prefers k, the two compete, and the fan-out pass
                // below decides.
                if (j <= 0 || j == k || pref(j) == pref(k)) continue;
                if (groups && group_of(j) != group_of(k)) continue;
                if (!exch(j, k)) continue;
                idx[static_cast<size_t>(k)] = k;
                // The connection pushed out of k now sits at j, so the index is corrected for its
                // later turn.
                const int32_t pj = pref(j);
                if (pj > 0 && pj < Lib_fpga::KPE_i_size) idx[static_cast<size_t>(pj)] = j;
            }
        }
        if (idx[0] > 1) {
            for (int32_t k = 1; k <= 8; ++k) {
                if (pref(k) != k) continue;
                for (int32_t mi = 1; mi <= 8; ++mi) {
                    if (mi == k || pref(mi) != pref(k) || driver_FO(k) <= driver_FO(mi)) continue;
                    if (groups && group_of(mi) != group_of(k)) continue;
                    // Both prefer k, so the preferences still hold after the exchange. The fan-out
                    // at k grows strictly each time, which ends the repeated scan.
                    if (exch(k, mi)) mi = 0;  // scan again from input 1
                }
            }
        }
    }

    // The select AND pair (a, b) can be inverted by flipping inversion bits:
    // equal constants, or constant 1 beside a signal.
    bool invertible(int32_t a, int32_t b) const {
        const int32_t ra = ref(a), rb = ref(b);
        if (is_const(ra) && is_const(rb)) return ra == rb;
        if (is_const(ra)) return ra == const_1 && input_used(rb);
        if (is_const(rb)) return rb == const_1 && input_used(ra);
        return false;
    }
    // Call only when invertible holds. Two equal constants are both flipped, so 0 AND 0 becomes 1
    // AND 1; beside a constant 1 only the signal is flipped.
    void inv_S(int32_t a, int32_t b) {
        Caeconst::Tnetline& s = S();
        auto flip = [&](int32_t k) {
            int32_t& r = s[static_cast<size_t>(k)];
            r = static_cast<int32_t>(static_cast<uint32_t>(r) ^ Fpga_utils::inv_bit);
        };
        const int32_t ra = ref(a), rb = ref(b);
        if (is_const(ra) && ra == rb) {
            flip(a);
            flip(b);
        }
        if (!is_const(ra)) flip(a);
        if (!is_const(rb)) flip(b);
    }

    void optimize_MX(int32_t mode) {
        // N[i]: input number of the name Ii.
        std::array<int32_t, 9> N{};
        // Mode 0 has the data on inputs 1 to 4 and the selects on 5 to 8; mode 1 swaps the halves.
        // The code below speaks in mode 0 names, and n() translates them.
        for (int32_t i = 1; i <= 8; ++i) N[static_cast<size_t>(i)] = mode == 0 ? i : (i <= 4 ? i + 4 : i - 4);
        auto n = [&](int32_t i) { return N[static_cast<size_t>(i)]; };
        const int32_t I4 = n(4);
        int32_t zeros = 0;
        for (int32_t i = 1; i <= 8; ++i) {
            int32_t& p = I[static_cast<size_t>(i)];
            // In mode 0 this drops preferences that cross between data and select inputs, since no
            // exchange below can fulfil them. I[0] is kept equal to the remaining count.
            if ((i <= I4 && p > I4) || (i > I4 && p >= 1 && p <= I4) || p == -1) {
                p = 0;
                --I[0];
            }
            if (p == 0) ++zeros;
        }
        if (zeros == 8) return;
        auto is = [&](int32_t i, int32_t a, int32_t b) { return pref(n(i)) == n(a) || pref(n(i)) == n(b); };
        const bool sel0_to_1 = is(5, 7, 8) || is(6, 7, 8) || (pref(n(5)) == 0 && pref(n(6)) == 0);
        const bool sel1_to_0 = is(7, 5, 6) || is(8, 5, 6) || (pref(n(7)) == 0 && pref(n(8)) == 0);
        // Exchanging the selects turns select value 01 into 10, so data inputs 2 and 3 must
        // follow. exch_all makes it all or nothing, because a partial exchange would change the
        // function.
        if (sel0_to_1 && sel1_to_0) exch_all({{n(5), n(7)}, {n(6), n(8)}, {n(2), n(3)}});
        // The two inputs of a select AND are interchangeable, so this needs no change to the data.
        if (pref(n(5)) == n(6) || pref(n(6)) == n(5)) exch(n(5), n(6));
        if (pref(n(7)) == n(8) || pref(n(8)) == n(7)) exch(n(7), n(8));
        std::array<float, 9> weight{};
        for (int32_t i = 1; i <= 8; ++i)
            if (pref(n(i)) > 0) weight[static_cast<size_t>(i)] = static_cast<float>(cof + m.cost_func(e, n(i)));
        float score = 0;
        int32_t mux_best = 0;
        for (int32_t j = 0; j < 8; ++j) {
            if ((j & 1) && !invertible(n(5), n(6))) continue;
            if ((j & 2) && !invertible(n(7), n(8))) continue;
            float cost = 0;
            for (int32_t i = 1; i <= 8; ++i) {
                bool match;
                if (i <= 4) {
                    const int32_t want = mux_arr[static_cast<size_t>(j)][static_cast<size_t>(i - 1)];
                    match = pref(n(i)) == (mode == 0 ? want : want + 4);
                } else {
                    // Rows 4 to 7 move the selects off their present inputs, so a select counts as
                    // matched only in rows 0 to 3.
                    match = j < 4 && pref(n(i)) == n(i);
                }
                if (match) cost += weight[static_cast<size_t>(i)];
            }
            if (cost > score) {
                score = cost;
                mux_best = j;
            }
        }
        // The select exchange has to come before the inversions to give the table's order. Row 5
        // takes input 2 first to 3 and then to 4, as {2, 4, 1, 3} demands.
        if (mux_best >= 4) exch_all({{n(5), n(7)}, {n(6), n(8)}, {n(3), n(2)}});
        // The select is inverted only after its data inputs were exchanged; a refusal leaves both
        // alone. The test is repeated because the select exchange may have brought other signals
        // here.
        if ((mux_best & 1) && invertible(n(5), n(6)) && exch_all({{n(1), n(2)}, {n(3), n(4)}})) inv_S(n(5), n(6));
        if ((mux_best & 2) && invertible(n(7), n(8)) && exch_all({{n(1), n(3)}, {n(2), n(4)}})) inv_S(n(7), n(8));
    }

    void half_pass(int32_t sym_mode) {
        for (int32_t q = 1; q <= 4; ++q) orientation(q);
        // Bit 8 allows exchanges only within a pair, so the work ends here.
        if (sym_mode & 8) return;
        // With the fourth pair pinned, a wish for 7 or 8 cannot be met, so it is turned into one
        // for 3 or 4.
        if (sym_mode & 16)
            for (int32_t i = 1; i <= 6; ++i)
                if (I[static_cast<size_t>(i)] == 7 || I[static_cast<size_t>(i)] == 8) I[static_cast<size_t>(i)] -= 4;
        if (sym_mode & 2) pair_permutation(sym_mode);
        else if (sym_mode & (1 | 4)) single_moves(sym_mode);
    }
};

}  // namespace

bool TFPGA_generic::fixed_for_moves(int32_t e) const {
    // Numbers from no_site up count as fixed, while 0 and below do not.
    if (e <= 0 || e >= no_site) return e > 0;
    const Lib_fpga::TKPE_Elem& r = rec(e);
    if ((r.place_attrib & 3) != 0 || r.cout > 0 || r.add_chn_c != 0) return true;
    const Caeconst::Tnetline* S = Net->netline(e);
    if (S == nullptr) return false;
    for (int32_t k = 12; k <= 17 && k <= (*S)[0]; ++k)
        if (input_used((*S)[static_cast<size_t>(k)])) return true;
    for (int32_t o = 3; o <= 8; ++o)
        if (FO(e, o) > 0) return true;
    return false;
}

// Fills I_inp[k] with the input each connection prefers and I_inp[0] with the number of
// connections recorded, including those whose preference is 0. Change_KPE_Pins works from this
// result, so this has to run first for the same element.
void TFPGA_generic::Gen_I_inp(int32_t e) {
    I_inp.fill(0);
    I_no_brg.fill(0);
    I_xdist.fill(0);
    I_ydist.fill(0);
    I_idx.fill(0);
    const Caeconst::Tnetline& S = Newnet::netline_of(*Net, e);
    for (int32_t k = 1; k <= 11 && k <= S[0]; ++k) {
        const int32_t ref = S[static_cast<size_t>(k)];
        if (!input_used(ref)) continue;
        const int32_t d = Fpga_utils::line(ref);
        if (d <= 0 || static_cast<size_t>(d) >= KPE_array.size()) continue;
        const Lib_fpga::TKPE_Elem& r = rec(d);
        const int32_t x = r.place_pos.x, y = r.place_pos.y;
        int32_t g;
        // Drivers inside the array are judged by their group position; the border lines at 0 and
        // size + 1 take the fallbacks below.
        if (x != 0 && x != xsize + 1 && y != 0 && y != ysize + 1) {
            g = KPEinput_4group(d);
        } else if (d == glbout) {
            g = Fpga_utils::Pin(ref & 0x1FF);
        } else {
            g = r.p_majo_plane.size() > 1 ? r.p_majo_plane[1] : 0;
            if (k <= 4 && g > 4) g -= 4;
        }
        // The preference is kept in the half its input belongs to: position 3 stays 3 for input 2
        // but becomes 7 for input 6.
        if (k <= 4 && g >= 5 && g <= 8) g -= 4;
        else if (k >= 5 && k <= 8 && g >= 1 && g <= 4) g += 4;
        I_inp[static_cast<size_t>(k)] = g;
        ++I_inp[0];
    }
}

// The weight that the exchanges maximise. With _speed it comes from the element's weight table, or
// is 0 without one; otherwise it is the driver's fan-out plus 10 if the driver's placement bits
// are set, so 3 becomes 13.
int32_t TFPGA_generic::cost_func(int32_t e, int32_t k) const {
    if (options._speed) {
        const Tarr_lint* w = rec(e).p_inp_weight.get();
        return w != nullptr && k >= 0 && static_cast<size_t>(k) < w->size() ? (*w)[static_cast<size_t>(k)] : 0;
    }
    const Caeconst::Tnetline& S = Newnet::netline_of(*Net, e);
    const int32_t ref = k >= 1 && k <= S[0] ? S[static_cast<size_t>(k)] : 0;
    const int32_t d = input_used(ref) ? Fpga_utils::line(ref) : 0;
    if (d < 1) return 0;
    return FO(d, Fpga_utils::Pin(ref & 0x1FF)) + ((rec(d).place_attrib & 3) != 0 ? 10 : 0);
}

void TFPGA_generic::Change_KPE_Pins(int32_t e) {
    // The first half's pass clears inputs 1 to 4, and the second half gets them back from this
    // copy.
    const TKPE_i I_in_copy = I_inp;
    const int32_t type_word = KPE_type_val(e);
    const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(type_word);
    const int32_t kA = k.c1, kB = k.c2;
    if (kA == 0 && kB == 0) return;
    if (kA >= Lib_fpga::kc_MULT && kA <= Lib_fpga::kc_MULT + 2) return;
    if (I_inp[0] == 0 || rec(e).special_comp != 0) return;
    // the kinds' codes, narrowed where a carry unit reads a pair by its place
    const int32_t sym1 = Kpe_pin_sym::pin_sym(type_word, 1);
    const int32_t sym2 = Kpe_pin_sym::pin_sym(type_word, 2);
    // Bit 4 keeps the two groups of four apart. It is lifted only for a kind that spans all eight
    // inputs, and set again when another element at the site or this element's own second half
    // uses the other group.
    int32_t sym_mode = 4;
    if (k.in8) {
        sym_mode = 0;
        const Tpos p = rec(e).place_pos;
        const T2lint site = KPEpos(p.x, p.y);
        auto other_half = [&](int32_t occ, bool want_c2) {
            if (occ <= 0 || occ >= no_site || occ == e) return false;
            const Lib_fpga::KpeKinds o = Lib_fpga::kpe_kinds(KPE_type_val(occ));
            return want_c2 ? o.c2 != 0 : o.c1 != 0;
        };
        if ((kA > 0 && kB == 0 && other_half(site[1], true)) || (kA == 0 && kB > 0 && other_half(site[0], false)))
            sym_mode = 4;
    }
    // Logic in both halves: each half keeps its own group of four.
    if (kA > 0 && kB > 0) sym_mode |= 4;
    Permuter P{*this, e, I_inp};
    if (kA != 0) {
        // The first kind owns inputs 5 to 8. Without preferences the lower inputs stay untouched
        // by its pass, which is why the copy is still valid afterwards.
        if (sym_mode & 4)
            for (size_t i = 1; i <= 4; ++i) I_inp[i] = 0;
        sym_mode |= sym1;
        if (sym_mode & 256) return P.optimize_MX(0);
        if (sym_mode & 512) return P.optimize_MX(1);
        // A kind without symmetry (LUT trees, MX8) depends on its input order.
        if (sym1 != 0) P.half_pass(sym_mode);
    }
    if (kB != 0) {
        if (sym_mode & 4) {
            for (size_t i = 1; i <= 4; ++i) I_inp[i] = I_in_copy[i];
            for (size_t i = 5; i <= 8; ++i) I_inp[i] = 0;
        }
        sym_mode |= sym2;
        if (sym2 != 0) P.half_pass(sym_mode);
    }
}

// Records at each driver output which input numbers it feeds. Counts add up over the calls, so an
// element passed twice is counted twice.
void TFPGA_generic::Gen_Statistik_KPE_out(int32_t e) {
    Gen_I_inp(e);
    const Caeconst::Tnetline& S = Newnet::netline_of(*Net, e);
    for (int32_t k = 1; k <= 11 && k <= S[0]; ++k) {
        // A positive preference also proves that Gen_I_inp found the driver's line within
        // KPE_array, so d can be used as an index.
        if (I_inp[static_cast<size_t>(k)] <= 0) continue;
        const int32_t ref = S[static_cast<size_t>(k)];
        const int32_t d = Fpga_utils::line(ref), pin = Fpga_utils::Pin(ref & 0x1FF);
        Lib_fpga::TKPE_Elem& dr = rec(d);
        if (static_cast<size_t>(pin) >= dr.p_I_out.size()) continue;
        auto& row = dr.p_I_out[static_cast<size_t>(pin)];
        // row[0] counts the distinct input numbers: three sinks on input 2 and one on input 5 give
        // row[2] = 3, row[5] = 1 and row[0] = 2.
        if (row[static_cast<size_t>(k)] == 0) ++row[0];
        ++row[static_cast<size_t>(k)];
        if (!options._speed) continue;
        const Tarr_lint* w = rec(e).p_inp_weight.get();
        if (w == nullptr || dr.p_inp_weight.get() == nullptr || static_cast<size_t>(k) >= w->size()) continue;
        if (static_cast<size_t>(pin) >= dr.p_weight_out.size()) continue;
        int32_t& v = dr.p_weight_out[static_cast<size_t>(pin)][static_cast<size_t>(k)];
        // The most urgent sink on that input number decides, so the maximum is kept and not the
        // sum.
        v = std::max(v, (*w)[static_cast<size_t>(k)]);
    }
}

}  // namespace Fpga_generic
