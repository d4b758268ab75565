// Outlier and high-fan-out moves of the pre-route transformation. A driver at
// 2x2 group position g reaches sink inputs g and g + 4 cheaply; these moves
// permute the inputs of a lone misaligned sink, score the four positions for
// a driver and exchange it to the best one near its home group.
//
// Elements tied to their neighbours by carry or propagate connections count
// as fixed here like the fixed ones: moving one alone would break its line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "chip/fpga_generic_moves.h"

#include "chip/fpga_generic.h"
#include "chip/kpe_pin_sym.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

// Even offsets only: every candidate keeps the group position of the start.
constexpr std::array<Tpos, 25> offs_arr_4group{{{0, 0},   {2, 0},   {-2, 0}, {0, 2},   {0, -2},
                                                {2, 2},   {-2, -2}, {-2, 2}, {2, -2},  {4, 2},
                                                {-4, -2}, {2, 4},   {-2, -4}, {-4, 2}, {4, -2},
                                                {-2, 4},  {2, -4},  {4, 0},  {-4, 0},  {0, 4},
                                                {0, -4},  {4, 4},   {-4, -4}, {-4, 4}, {4, -4}}};

constexpr int32_t moved_mark = 0x40;
constexpr int32_t lowest_score = -1073741823;

size_t at(int32_t k) { return static_cast<size_t>(k); }
bool in_vec(int32_t k) { return k >= 0 && k < Lib_fpga::KPE_i_size; }

// Symmetry flags of a sink's two combinational kinds (none for a half
// without a kind, or for a line that is not a KPE element).
std::array<int32_t, 2> sym_flags(int32_t type_word) {
    if (!Lib_fpga::is_kpe_word(type_word)) return {0, 0};
    const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(type_word);
    auto flags = [](int32_t c) {
        return c > 0 && at(c) < Lib_fpga::n_KPE_c_arr.size() ? Lib_fpga::n_KPE_c_arr[at(c)].sym : 0;
    };
    return {flags(k.c1), flags(k.c2)};
}

// Inputs pair up as 1-2, 3-4, 5-6 and 7-8.
int32_t partner(int32_t p) { return (p & 1) != 0 ? p + 1 : p - 1; }

// Fan-out references of outputs 1 and 2 in netline order: f(sink, pin).
template <class F>
void each_sink_12(const Caeconst::Tnetline& S, F&& f) {
    // The walk relies on the output groups standing in rising order: it stops at the first group
    // of output 3 or more. A -2 leads on to the next group, a -4 ends the line.
    const auto size = S.size();
    size_t i = at(S[0]) + 1;
    while (i + 1 < size) {
        if (Fpga_utils::Pin(S[i] & 0x1FF) >= 3) return;
        for (i += 2; i < size && S[i] != -2 && S[i] != -4; ++i)
            f(Fpga_utils::line(S[i]), Fpga_utils::Pin(S[i] & 0x1FF));
        if (i >= size || S[i] == -4) return;
        ++i;
    }
}

// Weight of a misaligned connection by the step machine's cycle.
int32_t misaligned_weight(int32_t route_cnt) {
    // The cycle sets how much a misaligned sink weighs: 4 at route_cnt 21, but 0 at 40, where only
    // the subtracted points are left.
    if (route_cnt <= 19) return 3;
    if (route_cnt <= 23) return 4;
    if (route_cnt <= 28) return 3;
    if (route_cnt <= 38) return 1;
    if (route_cnt <= 41) return 0;
    if (route_cnt <= 50) return 2;
    if (route_cnt <= 100) return 0;
    return 3;
}

Lib_fpga::TKPE_Elem& rec(TFPGA_generic& m, int32_t e) { return m.KPE_array.at(at(e)); }
const Lib_fpga::TKPE_Elem& rec(const TFPGA_generic& m, int32_t e) { return m.KPE_array.at(at(e)); }

}  // namespace

// Looks for a sink input that just one connection of an output uses and that lies off the driver's
// group position, then tries to exchange it inside the sink with the input Gen_I_inp proposes.
// True means at least one such sink was handled, even if its inputs could not be exchanged.
bool KPEs_Move_Ausreisser(TFPGA_generic& m, int32_t netindex) {
    const Lib_fpga::TKPE_Elem& E = rec(m, netindex);
    auto out_row = [&](int32_t o) -> const Lib_fpga::TKPE_i_list* {
        return at(o) < E.p_I_out.size() ? &E.p_I_out[at(o)] : nullptr;
    };
    const Lib_fpga::TKPE_i_list* out1 = out_row(1);
    const Lib_fpga::TKPE_i_list* out2 = out_row(2);
    const int32_t used1 = out1 ? (*out1)[0] : 0, used2 = out2 ? (*out2)[0] : 0;
    if (used1 < 2 && used2 < 2) return false;
    const int32_t g = m.KPEinput_4group(netindex);
    const int32_t end = Newnet::component_end();
    bool treated = false;
    for (int32_t p = 1; p <= 8; ++p) {
        const bool single = (out1 && (*out1)[at(p)] == 1) || (out2 && (*out2)[at(p)] == 1);
        // A driver at position g serves inputs g and g + 4, so for g = 2 the inputs 2 and 6 need
        // no help.
        if (!single || p == g || p == g + 4) continue;
        // copied: permuting a sink's inputs may rewrite this netline's sinks
        const Caeconst::Tnetline D = Newnet::netline_of(*m.Net, netindex);
        each_sink_12(D, [&](int32_t s, int32_t pin) {
            if (pin != p || s <= 0 || s >= end || m.Net->netline(s) == nullptr || at(s) >= m.KPE_array.size()) return;
            // a sink that is no logic element has no input groups to align
            if (rec(m, s).special_comp != 0) return;
            m.Gen_I_inp(s);
            const std::array<int32_t, 2> c = sym_flags(m.KPE_type_val(s));
            const int32_t u = m.I_inp[at(p)];
            if (u >= 1 && u <= 8 && u != p) {
                const int32_t pp = TFPGA_generic::couple(p), pu = TFPGA_generic::couple(u);
                // Bit 1 of the symmetry flags allows single inputs to be exchanged, bit 2 whole
                // pairs; both halves must have the bit.
                if ((c[0] & 1) && (c[1] & 1)) {
                    if (Kpe_pin_sym::inputs_interchangeable(m, s, p, u)) m.Exchange_Pins_KPE_inputs(s, p, u);  // also swaps I_inp
                } else if ((c[0] & 2) && (c[1] & 2) && (p >= 7 || u >= 7) && Kpe_pin_sym::pairs_interchangeable(m, s, pp, pu)) {
                    // whole pairs move: both exchanges or neither
                    if (m.Exchange_Pins_KPE_inputs(s, p, u) && !m.Exchange_Pins_KPE_inputs(s, partner(p), partner(u)))
                        m.Exchange_Pins_KPE_inputs(s, p, u);
                }
            }
            // Inputs still off their proposed place are noted at their drivers. KPEs_Move_FOmore
            // subtracts I_malus, so for positions 1 to 4 the -1 adds a point to the driver's
            // score: an I_free of 2 counts as 3.
            const Caeconst::Tnetline& S = Newnet::netline_of(*m.Net, s);
            for (int32_t q = 1; q <= 8 && q <= S[0]; ++q) {
                if (m.I_inp[at(q)] <= 0 || m.I_inp[at(q)] == q) continue;
                const int32_t ref = S[at(q)];
                if (!input_used(ref)) continue;
                const int32_t d = Fpga_utils::line(ref);
                if (d > 0 && at(d) < m.KPE_array.size()) rec(m, d).I_malus[at(q)] = -1;
            }
            treated = true;
        });
    }
    return treated;
}

namespace {

// The group check_inputs counts driver d in, -1 for none.
int32_t driver_group(const TFPGA_generic& m, int32_t d) {
    if (d <= 0 || at(d) >= m.KPE_array.size()) return -1;
    const Tpos pos = rec(m, d).place_pos;
    // The ring just outside the core, x = 0 or xsize + 1 and the same for y, has no group position
    // for the tally.
    if (pos.x == 0 || pos.x == m.xsize + 1 || pos.y == 0 || pos.y == m.ysize + 1) return -1;
    return m.KPEinput_4group(d);
}

template <class Group>
void count_inputs(const Caeconst::Tnetline& Prefline, TKPE_i& I_free_stat, int32_t own, int32_t KPE_input_source,
                  const Group& group) {
    const int32_t n = std::min<int32_t>(8, Prefline[0]);
    // Takes one point off the group of each other input's driver. Inputs level with own or with
    // the source's position are passed over: with own 2 and source 3, inputs 2, 6, 3 and 7 drop
    // out, while 1, 4, 5 and 8 count if used.
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t dp = i > own ? i - own : own - i;
        if (dp == 0 || dp == 4) continue;
        const int32_t ref = Prefline[at(i)];
        if (!input_used(ref)) continue;
        const int32_t dg = i > KPE_input_source ? i - KPE_input_source : KPE_input_source - i;
        if (dg == 0 || dg == 4) continue;
        const int32_t k = group(Fpga_utils::line(ref));
        if (in_vec(k)) --I_free_stat[at(k)];
    }
}

// The parts of a line's entry that a move changes.
void place_entry(const TFPGA_generic& m, int32_t e, FreeInLine& v) {
    const int32_t k = driver_group(m, e);
    // tallies 0 and 9 on never reach I_free: the view keeps groups 1..8
    v.group = k >= 1 && k <= 8 ? static_cast<int8_t>(k) : int8_t{-1};
    // This stays 0 for an element off the grid, so free_in_by_view takes no points off for the
    // other inputs of such a sink.
    v.slots = 0;
    const Tpos p = rec(m, e).place_pos;
    if (!m.KPEpos.contains(p.x, p.y)) return;
    const T2lint site = m.KPEpos(p.x, p.y);
    v.slots = static_cast<uint8_t>((site[0] == e ? 1 : 0) | (site[1] == e ? 2 : 0));
}

}  // namespace

// Snapshot indexed by line number that spares KPEs_free_in the netline and site lookups for each
// sink. After a move, refresh_free_in_view brings groups and slots up to date. A change to the
// netlines, such as an input exchange, needs a new view, as the refresh leaves the stored drivers
// alone.
FreeInView free_in_view(const TFPGA_generic& m) {
    FreeInView view(m.KPE_array.size());
    for (size_t e = 1; e < view.size(); ++e) {
        const auto l = static_cast<int32_t>(e);
        FreeInLine& v = view[e];
        place_entry(m, l, v);
        const Caeconst::Tnetline* S = m.Net->netline(l);
        if (S == nullptr || rec(m, l).special_comp != 0) continue;
        v.sink = true;
        v.n = static_cast<int8_t>(std::clamp<int32_t>((*S)[0], 0, 8));
        for (int32_t i = 1; i <= v.n; ++i) {
            const int32_t ref = (*S)[at(i)];
            v.in[at(i - 1)] = input_used(ref) ? Fpga_utils::line(ref) : 0;
        }
    }
    return view;
}

// Call it after the exchange, with both sites: it finds the elements through KPEpos and so needs
// their new places there. Lines on neither site keep their entries.
void refresh_free_in_view(const TFPGA_generic& m, FreeInView& view, Tpos a, Tpos b) {
    for (const Tpos p : {a, b}) {
        if (!m.KPEpos.contains(p.x, p.y)) continue;
        const T2lint site = m.KPEpos(p.x, p.y);
        for (const int32_t e : site)
            if (e > 0 && at(e) < view.size()) place_entry(m, e, view[at(e)]);
    }
}

void check_inputs(const TFPGA_generic& m, const Caeconst::Tnetline& Prefline, TKPE_i& I_free_stat, int32_t own,
                  int32_t KPE_input_source) {
    count_inputs(Prefline, I_free_stat, own, KPE_input_source, [&](int32_t d) { return driver_group(m, d); });
}

namespace {

// KPEs_free_in's tallies from the view; a sink holding both layers of its
// site counts its other drivers twice, as it does there.
TKPE_i free_in_by_view(const FreeInView& view, const Caeconst::Tnetline& D, int32_t g, int32_t w, int32_t end) {
    TKPE_i acc{};
    auto group = [&](int32_t d) { return d > 0 && at(d) < view.size() ? view[at(d)].group : int8_t{-1}; };
    each_sink_12(D, [&](int32_t s, int32_t p) {
        if (s <= 0 || s >= end || at(s) >= view.size()) return;
        const FreeInLine& v = view[at(s)];
        if (!v.sink) return;
        const int32_t times = (v.slots & 1) + ((v.slots >> 1) & 1);
        for (int32_t i = 1; times > 0 && i <= v.n; ++i) {
            const int32_t dp = i > p ? i - p : p - i;
            if (dp == 0 || dp == 4) continue;
            const int32_t dg = i > g ? i - g : g - i;
            if (dg == 0 || dg == 4) continue;
            const int32_t k = group(v.in[at(i - 1)]);
            if (k >= 1) acc[at(k)] -= times;
        }
        // A sink reached off position g speaks for moving the driver to the position of that sink
        // input. The weight is added once per connection, whatever the slots are.
        if (p != g && p != g + 4) {
            const int32_t k = TFPGA_generic::Low_in_4group(p);
            if (k >= 1 && k <= 8) acc[at(k)] += w;
        }
    });
    return acc;
}

}  // namespace

// Fills the driver's I_free with a score for each group position: points for its misaligned sinks,
// less points for positions that its sinks' other drivers already hold. An up-to-date view gives
// the same result as the netlist. It must run before KPEs_Move_FOmore, which picks its target from
// these scores.
void KPEs_free_in(TFPGA_generic& m, int32_t netindex, int32_t route_cnt, const FreeInView* view) {
    TKPE_i acc{};
    const int32_t g = m.KPEinput_4group(netindex);
    const int32_t w = misaligned_weight(route_cnt);
    const int32_t end = Newnet::component_end();
    const Caeconst::Tnetline& D = Newnet::netline_of(*m.Net, netindex);
    if (view != nullptr) {
        acc = free_in_by_view(*view, D, g, w, end);
    } else {
        each_sink_12(D, [&](int32_t s, int32_t p) {
            if (s <= 0 || s >= end || m.Net->netline(s) == nullptr || at(s) >= m.KPE_array.size()) return;
            if (rec(m, s).special_comp != 0) return;
            TKPE_i v1{}, v2{};
            const Tpos sp = rec(m, s).place_pos;
            const Caeconst::Tnetline& S = Newnet::netline_of(*m.Net, s);
            if (m.KPEpos.contains(sp.x, sp.y)) {
                const T2lint site = m.KPEpos(sp.x, sp.y);
                if (site[0] == s) check_inputs(m, S, v1, p, g);
                if (site[1] == s) check_inputs(m, S, v2, p, g);
            }
            TKPE_i v{};
            for (size_t k = 0; k < v.size(); ++k) v[k] = v1[k] + v2[k];
            if (p != g && p != g + 4) {
                const int32_t k = TFPGA_generic::Low_in_4group(p);
                if (in_vec(k)) v[at(k)] += w;
            }
            for (size_t k = 1; k <= 8; ++k) acc[k] += v[k];
        });
    }
    Lib_fpga::TKPE_i_list& I = rec(m, netindex).I_free;
    I.assign(Lib_fpga::KPE_i_size, 0);
    for (size_t k = 1; k <= 8; ++k) I[k] = acc[k];
}

// Moves the driver to the group position with the best score, near its home. glob_cnt counts the
// attempts, non_success_cnt those where no site was accepted and ex_FOx_cnt the exchanges made.
void KPEs_Move_FOmore(TFPGA_generic& m, int32_t netindex, int32_t& glob_cnt, int32_t& ex_FOx_cnt,
                      int32_t& non_success_cnt) {
    Lib_fpga::TKPE_Elem& E = rec(m, netindex);
    const Tpos old = E.place_pos;
    int32_t best = lowest_score, best_pos = 0;
    std::array<int32_t, 5> score{};
    for (int32_t g = 1; g <= 4; ++g) {
        score[at(g)] = std::as_const(E.I_free)[at(g)] - std::as_const(E.I_malus)[at(g)];
        if (score[at(g)] > best) {
            best = score[at(g)];
            best_pos = g;
        }
    }
    // Stored before the early returns, because SearchPosition compares entry 0 with an element's
    // score at its new group when that element is the partner in another one's move.
    E.I_free[0] = best;
    if (!m.KPEpos.contains(old.x, old.y)) return;
    const T2lint pair = m.KPEpos(old.x, old.y);
    if (best == 0 || m.KPEinput_4group(netindex) == best_pos) return;
    int32_t chosen = 0;
    // Among equal scores the position with the smallest fan-out count wins, which spreads the
    // load. With scores 5, 5, 2, 5 and counts 40, 30, 10, 30 it settles on 2: position 4 is not
    // smaller and 3 is no candidate.
    for (int32_t g = 1; g <= 4; ++g)
        if (score[at(g)] == best && (chosen == 0 || state.FO_4cnt_arr[at(g)] < state.FO_4cnt_arr[at(chosen)]))
            chosen = g;
    Tpos target = NewPos(m, netindex, chosen);
    ++glob_cnt;
    int32_t layers = 0;
    if (!SearchPosMov(m, old, target, pair, netindex, layers)) {
        ++non_success_cnt;
        return;
    }
    m.Exchange_KPE_check_fixed(old, target, layers);
    // carry and propagate members stay where their line needs them
    const T2lint a = m.KPEpos(old.x, old.y), b = m.KPEpos(target.x, target.y);
    for (size_t slot = 0; slot < 2; ++slot) {
        const int32_t bit = slot == 0 ? 1 : 2;
        if ((layers & bit) && (m.fixed_for_moves(a[slot]) || m.fixed_for_moves(b[slot]))) layers &= ~bit;
    }
    if (layers == 0) {
        Console::writeln("FATAL INTERNAL ERROR: fixed Components cannot be exchanged " + std::to_string(netindex));
        Caeconst::halt_procedure(4);
    }
    m.Exchange_KPE_Pos(old, target, layers, true);
    const int32_t fo = m.FO(netindex, 1) + m.FO(netindex, 2);
    const int32_t g_old = KPEinput_4group_pos(old.x, old.y), g_new = KPEinput_4group_pos(target.x, target.y);
    state.FO_4cnt_arr[at(g_old)] -= fo;
    state.FO_4cnt_arr[at(g_new)] += fo;
    for (size_t slot = 0; slot < 2; ++slot) {
        const int32_t bit = slot == 0 ? 1 : 2;
        // A swap with another element leaves the number of elements per position as it was; only a
        // move into an empty half changes it.
        if ((layers & bit) && a[slot] == netindex && b[slot] == 0) {
            --state.place_4cnt_arr[at(g_old)];
            ++state.place_4cnt_arr[at(g_new)];
        }
    }
    ++ex_FOx_cnt;
}

// The four positions form a 2 by 2 block whose low corner has odd coordinates. Home (6, 3) gives
// the corner (5, 3), so position 2 is (5, 4), 3 is (6, 3) and 4 is (6, 4).
Tpos NewPos(const TFPGA_generic& m, int32_t netindex, int32_t KPE_input) {
    const Tpos h = rec(m, netindex).home_pos;
    const int32_t x0 = ((h.x - 1) & ~1) + 1, y0 = ((h.y - 1) & ~1) + 1;
    switch (KPE_input) {
        case 2: return {x0, y0 + 1};
        case 3: return {x0 + 1, y0};
        case 4: return {x0 + 1, y0 + 1};
        default: return {x0, y0};
    }
}

// The bits of exch tell which halves of the old site netindex holds, 3 meaning both. new_pos
// enters as the wanted site and leaves as the last one tried, even after a failure; a target equal
// to the old site returns with both untouched.
bool SearchPosMov(const TFPGA_generic& m, Tpos p_pos, Tpos& new_pos, const T2lint& nets, int32_t netindex,
                  int32_t& exch) {
    if (new_pos == p_pos) return false;
    exch = (nets[0] == netindex ? 1 : 0) + (nets[1] == netindex ? 2 : 0);
    Tpos found_pos = new_pos;
    const bool found = SearchPosition(m, 0, nets, found_pos, new_pos, true, exch);
    new_pos = found_pos;
    return found;
}

// Tries the candidates roughly from the wanted site outward and takes the first accepted one, not
// the best. found_pos is written before the tests, so it is a result only when true is returned.
bool SearchPosition(const TFPGA_generic& m, int32_t /*mode*/, const T2lint& nets, Tpos& found_pos, Tpos search_pos,
                    bool moved, int32_t exch) {
    const int32_t A = nets[0], B = nets[1];
    auto fixed = [&](int32_t x) { return x != 0 && m.fixed_for_moves(x); };
    auto marked = [&](int32_t x) { return moved && x != 0 && (rec(m, x).place_attrib & moved_mark) != 0; };
    auto light = [&](int32_t x) { return x == 0 || m.FO(x, 1) < 2; };
    // The partner ends up at the mover's old group position g and agrees only if its score there
    // is no lower than its entry 0. With entry 0 at 4, a score of 3 at g refuses.
    auto content = [&](int32_t x, int32_t g) {
        if (x == 0) return true;
        const Lib_fpga::TKPE_i_list& f = rec(m, x).I_free;
        return in_vec(g) && f[at(g)] >= f[0];
    };
    // X on layer 1 and Y on layer 2 of one site: Y's first used input is
    // free in X.
    auto slot_free = [&](int32_t X, int32_t Y) {
        if (X == 0 || Y == 0) return true;
        const Caeconst::Tnetline& SX = Newnet::netline_of(*m.Net, X);
        const Caeconst::Tnetline& SY = Newnet::netline_of(*m.Net, Y);
        for (int32_t i = 1; i <= 8 && i <= SY[0]; ++i) {
            if (SY[at(i)] == 0) continue;
            return i > SX[0] || !input_used(SX[at(i)]);
        }
        return true;
    };
    const int32_t gA = A != 0 ? m.KPEinput_4group(A) : 0, gB = B != 0 ? m.KPEinput_4group(B) : 0;

    auto accepts = [&](int32_t o1, int32_t o2) {
        // An empty site is taken without looking at A and B; KPEs_Move_FOmore tests later whether
        // they are fixed.
        if (o1 == 0 && o2 == 0) return true;
        switch (exch) {
            case 1:
                if (fixed(A) || fixed(o1)) return false;
                if (o1 != 0) {
                    if (marked(o1) || o1 == o2 || m.FO(o1, 1) >= 2 || !content(o1, gA) || rec(m, o1).FI_comb == 8)
                        return false;
                    // An element with a carry output does not trade places with one of kind ADDF
                    // or CY.
                    if (rec(m, A).cout > 0) {
                        const int32_t k = Lib_fpga::kpe_kinds(m.KPE_type_val(o1)).c1;
                        if (k == Lib_fpga::kc_ADDF || k == Lib_fpga::kc_CY) return false;
                    }
                    if (!m.KPE_match(o1, B) || !m.KPE_match(A, o2)) return false;
                }
                if (B == 0 && o2 == 0) return true;
                // After exchanging half 1, o1 stands beside B on the old site and A beside o2 on
                // the new one, so both new pairs must fit one KPE.
                if (!m.KPE_match(o1, B) || !m.KPE_match(A, o2)) return false;
                if (!slot_free(A, o2)) return false;
                if (o1 == 0 || B == 0) return true;
                return slot_free(o1, B);
            case 2:
                // The mirror case for half 2: B trades with o2, while A and o1 stay where they
                // are.
                if (fixed(B) || fixed(o2) || o1 == o2 || marked(o2) || !light(o2) || !content(o2, gB) ||
                    !m.KPE_match(o1, B) || !m.KPE_match(A, o2))
                    return false;
                if (A == 0 && o1 == 0) return true;
                if (!slot_free(o1, B)) return false;
                if (o2 == 0 || A == 0) return true;
                return slot_free(A, o2);
            case 3:
                // The element fills both halves and moves as a whole, so no new pair arises that
                // would have to match.
                return !fixed(A) && !fixed(o1) && !fixed(o2) && !marked(o1) && light(o1) && light(o2) &&
                       content(o1, gA);
            default:
                return false;  // only empty sites
        }
    };

    for (const Tpos& off : offs_arr_4group) {
        const Tpos c{search_pos.x + off.x, search_pos.y + off.y};
        found_pos = c;
        if (!m.check_on_die_core(c.x, c.y) || !m.KPEpos.contains(c.x, c.y)) continue;
        const T2lint o = m.KPEpos(c.x, c.y);
        // Values from no_site up mark halves that cannot be used and must not reach the record
        // lookups in accepts.
        if (o[0] >= no_site || o[1] >= no_site) continue;
        if (accepts(o[0], o[1])) return true;
    }
    return false;
}

}  // namespace Fpga_generic
