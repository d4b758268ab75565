// Symmetric placement and input balancing, run once before the pre-route
// steps: logic takes the least loaded position of its 2x2 group, and the
// connections of symmetric logic are spread over their interchangeable inputs.
#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "chip/kpe_pin_sym.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"

namespace Fpga_route {

namespace {

using Count5 = std::array<int32_t, 5>;

// Site of index idx (1..4) in the 2x2 group of pos.
Tpos place_pos_4group(Tpos pos, int32_t idx) {
    const int32_t x0 = (pos.x & 1) ? pos.x : pos.x - 1;
    const int32_t y0 = (pos.y & 1) ? pos.y : pos.y - 1;
    return Tpos{x0 + (idx >= 3 ? 1 : 0), y0 + (idx == 2 || idx == 4 ? 1 : 0)};
}

// Occupied layer slots per site of the group ([0] the sum); a site off the
// die core counts as full.
Count5 get_4group_occupatiom(const Fpga_generic::TFPGA_generic& m, Tpos pos) {
    Count5 occ{};
    for (int32_t k = 1; k <= 4; ++k) {
        const Tpos s = place_pos_4group(pos, k);
        int32_t n = 2;
        if (m.check_on_die_core(s.x, s.y)) {
            const auto& site = m.KPEpos(s.x, s.y);
            n = (site[0] > 0 ? 1 : 0) + (site[1] > 0 ? 1 : 0);
        }
        occ[static_cast<size_t>(k)] = n;
        occ[0] += n;
    }
    return occ;
}

int32_t Min_idx_FO(const Count5& fo) {
    int32_t best = INT_MAX, idx = 1;
    for (int32_t i = 1; i <= 4; ++i)
        if (fo[static_cast<size_t>(i)] < best) {
            best = fo[static_cast<size_t>(i)];
            idx = i;
        }
    return idx;
}

bool used(int32_t ref) { return Fpga_generic::input_used(ref); }

}  // namespace

void TFPGA_route::sym_place_pos() {
    Fpga_generic::TFPGA_generic& m = model();
    Count5 cnt{}, fo{};
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        const Caeconst::Tnetline* S = m.Net->netline(e);
        if (S == nullptr || static_cast<size_t>(e) >= m.KPE_array.size() || elem(e).special_comp != 0) continue;
        const Tpos pos = elem(e).place_pos;
        if (!m.check_on_die_core(pos.x, pos.y)) continue;
        const int32_t own = Fpga_generic::KPEinput_4group_pos(pos.x, pos.y);
        int32_t min_i_idx = own;
        const Count5 occ = get_4group_occupatiom(m, pos);
        if (!m.fixed_for_moves(e)) {
            min_i_idx = Min_idx_FO(fo);
            if (occ[static_cast<size_t>(min_i_idx)] == 0) {
                const Tpos new_pos = place_pos_4group(pos, min_i_idx);
                int32_t exch = 3;
                m.Exchange_KPE_check_fixed(pos, new_pos, exch);
                // A partner tied to its chain stays with its layer.
                const auto site = m.KPEpos(pos.x, pos.y);
                if (m.fixed_for_moves(site[0])) exch &= ~1;
                if (m.fixed_for_moves(site[1])) exch &= ~2;
                if (exch == 0) continue;
                Newnet::state.quiet = true;
                m.Exchange_KPE_Pos(pos, new_pos, exch, Newnet::state.quiet);
            }
        }
        int32_t Fo = m.FO(e, 1);
        if (Newnet::Cnt_out(S) >= 2) Fo += m.FO(e, 2);
        const int32_t s = occ[static_cast<size_t>(own)];
        cnt[static_cast<size_t>(min_i_idx)] += s;
        cnt[0] += s;
        fo[static_cast<size_t>(min_i_idx)] += Fo;
        fo[0] += Fo;
    }
    Fpga_generic::state.place_4cnt_arr = cnt;
    Fpga_generic::state.FO_4cnt_arr = fo;
    if (Fpga_generic::options._verbose) display_KPE_pos_stat();
}

void TFPGA_route::sym_inputs() {
    Fpga_generic::TFPGA_generic& m = model();
    constexpr int32_t mark = INT_MAX;
    std::array<int32_t, 9> bal{};
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr || static_cast<size_t>(e) >= m.KPE_array.size() ||
            elem(e).special_comp != 0)
            continue;
        std::array<int32_t, 9> copy = bal;
        auto S = [&]() -> Caeconst::Tnetline& { return Newnet::netline_of(*m.Net, e); };
        auto ref = [&](int32_t k) { return k <= S()[0] ? S()[static_cast<size_t>(k)] : 0; };
        const int32_t t = m.KPE_type_val(e);
        const Lib_fpga::KpeKinds kk = Lib_fpga::kpe_kinds(t);
        const int32_t kA = kk.c1, kB = kk.c2;
        if (kA == 0 && kB == 0) continue;
        bool fully_sym = (kA != 0) != (kB != 0) && Lib_fpga::n_KPE_c_arr[static_cast<size_t>(kA + kB)].sym == 1;
        // Without bit 29 each half's logic sees only its own group of four.
        const bool half_sym = !kk.in8;
        // A reserved input reads a carry or propagate line: nothing moves onto
        // or off it, or the routed signal would be ignored by the word.
        auto reserved = [&](int32_t i) { return m.input_reserved(e, i); };
        auto Min_idx = [&](int32_t from, int32_t to) {
            int32_t best = mark, idx = from;
            for (int32_t i = from; i <= to; ++i)
                if (!reserved(i) && copy[static_cast<size_t>(i)] < best) {
                    best = copy[static_cast<size_t>(i)];
                    idx = i;
                }
            copy[static_cast<size_t>(idx)] = mark;
            return idx;
        };
        for (int32_t layer = 1; layer <= 2; ++layer) {
            const int32_t kind = layer == 1 ? kA : kB;
            if (kind == 0) continue;
            const bool lower = layer == 1;
            // a gate beside a carry kind feeds the carry unit by the place of its pairs
            bool do_sym = kind >= 1 && kind <= 3 && (Kpe_pin_sym::pin_sym(t, layer) & 1) != 0;
            if (half_sym) fully_sym = false;
            if (!fully_sym && !half_sym) do_sym = false;
            const int32_t start_i = half_sym ? (lower ? 5 : 1) : 1;
            const int32_t end_i = half_sym ? (lower ? 8 : 4) : 8;
            if (do_sym) {
                for (int32_t i = start_i; i <= end_i; ++i) {
                    if (copy[static_cast<size_t>(i)] == mark || !used(ref(i)) || reserved(i)) continue;
                    const int32_t mi = Min_idx(start_i, end_i);
                    if (mi != i && !reserved(mi) && !used(ref(mi))) m.Exchange_Pins_KPE(e, i, mi);
                }
            }
            const bool mux = kA >= Lib_fpga::kc_MX2a && kA <= Lib_fpga::kc_MX4b;
            if (lower && mux) {
                const bool a_kind = kA == Lib_fpga::kc_MX2a || kA == Lib_fpga::kc_MX4a;
                const int32_t j = a_kind ? 5 : 1;
                for (int32_t a = j; a <= j + 2; a += 2) {
                    const int32_t ca = copy[static_cast<size_t>(a)], cb = copy[static_cast<size_t>(a + 1)];
                    if (reserved(a) || reserved(a + 1)) continue;
                    if (used(ref(a)) ? ca >= cb : ca < cb) m.Exchange_Pins_KPE(e, a, a + 1);
                }
                auto mean = [&](int32_t from) {
                    int32_t sum = 0, n = 0;
                    for (int32_t i = from; i < from + 4; ++i)
                        if (used(ref(i))) {
                            sum += copy[static_cast<size_t>(i)];
                            ++n;
                        }
                    return sum / (n + 1);
                };
                const int32_t c14 = mean(1), c58 = mean(5);
                const bool any_reserved = reserved(2) || reserved(4) || reserved(6) || reserved(8);
                if (((c14 > c58 && a_kind) || (c14 < c58 && !a_kind)) && !any_reserved) {
                    const int32_t partner = a_kind ? kA + 1 : kA - 1;
                    int32_t& w = S()[static_cast<size_t>(S()[0]) + 2];
                    w = static_cast<int32_t>((static_cast<uint32_t>(w) & ~0x3Fu) | static_cast<uint32_t>(partner));
                    for (int32_t i = 1; i <= 4; ++i) m.Exchange_Pins_KPE(e, i, i + 4);
                }
            }
            for (int32_t i = start_i; i <= end_i; ++i)
                if (used(ref(i))) {
                    ++bal[static_cast<size_t>(i)];
                    ++bal[0];
                }
        }
    }
    if (!Fpga_generic::options._verbose) return;
    Console::writeln();
    Console::writeln("after sym_inputs");
    std::string head, counts;
    for (int32_t i = 1; i <= 8; ++i) {
        head += "      I" + std::to_string(i);
        counts += Strings_::frstr(bal[static_cast<size_t>(i)], 8);
    }
    Console::writeln(head);
    Console::writeln("Number of Input Connections: ");
    Console::writeln(counts);
}

// A driver reaches the planes of its group position directly and its sinks
// take their pins from it, so where the drivers of many sinks crowd one
// position, three of the twelve planes carry all their connections.
int32_t TFPGA_route::spread_fanout_4group() {
    Fpga_generic::TFPGA_generic& m = model();
    // below this the planes of a position are not what a region runs short of
    constexpr int32_t high_fo = 16;
    // regions of 4x4 groups: about the reach of one driver's sinks
    constexpr int32_t region = 8;
    const int32_t end = Newnet::component_end();
    const size_t ry = static_cast<size_t>(std::max(0, m.ysize) / region) + 1;
    std::vector<int32_t> load((static_cast<size_t>(std::max(0, m.xsize) / region) + 1) * ry * 4, 0);
    // keyed by the group's corner: a group across a region border is one region's
    auto L = [&](Tpos p, int32_t g) -> int32_t& {
        const Tpos c = Fpga_generic::group_odd_corner(p.x, p.y);
        const size_t r = static_cast<size_t>(std::max(0, c.x - 1) / region) * ry +
                         static_cast<size_t>(std::max(0, c.y - 1) / region);
        return load.at(r * 4 + static_cast<size_t>(g - 1));
    };
    auto logic = [&](int32_t e) {
        if (e <= 0 || e >= Fpga_generic::no_site || static_cast<size_t>(e) >= m.KPE_array.size() ||
            m.Net->netline(e) == nullptr || elem(e).special_comp != 0)
            return false;
        const Tpos p = elem(e).place_pos;
        return m.check_on_die_core(p.x, p.y);
    };
    auto fo = [&](int32_t e) {
        int32_t f = m.FO(e, 1);
        if (Newnet::Cnt_out(m.Net->netline(e)) >= 2) f += m.FO(e, 2);
        return f >= high_fo ? f : 0;
    };
    auto gpos = [](Tpos p) { return Fpga_generic::KPEinput_4group_pos(p.x, p.y); };
    auto site_load = [&](Tpos p) {
        const auto site = m.KPEpos(p.x, p.y);
        int32_t f = logic(site[0]) ? fo(site[0]) : 0;
        if (site[1] != site[0] && logic(site[1])) f += fo(site[1]);
        return f;
    };
    // both layers move: every occupant must be free to go
    auto movable_site = [&](Tpos p) {
        const auto site = m.KPEpos(p.x, p.y);
        for (const int32_t q : {site[0], site[1]})
            if (q != 0 && (!logic(q) || m.fixed_for_moves(q))) return false;
        return true;
    };
    for (int32_t e = 1; e < end; ++e)
        if (logic(e)) L(elem(e).place_pos, gpos(elem(e).place_pos)) += fo(e);
    int32_t moved = 0;
    for (int32_t e = 1; e < end; ++e) {
        if (!logic(e) || fo(e) == 0 || m.fixed_for_moves(e)) continue;
        const Tpos pos = elem(e).place_pos;
        const int32_t g = gpos(pos);
        int32_t best = g;
        for (int32_t k = 1; k <= 4; ++k)
            if (L(pos, k) < L(pos, best)) best = k;
        if (best == g) continue;
        const Tpos to = place_pos_4group(pos, best);
        if (!m.check_on_die_core(to.x, to.y) || !movable_site(pos) || !movable_site(to)) continue;
        const int32_t here = site_load(pos), there = site_load(to);
        // only an exchange that narrows the gap between the two positions
        if (L(pos, best) - there + here >= L(pos, g)) continue;
        L(pos, g) += there - here;
        L(pos, best) += here - there;
        m.Exchange_KPE_Pos(pos, to, 3, true);
        ++moved;
    }
    return moved;
}

}  // namespace Fpga_route
