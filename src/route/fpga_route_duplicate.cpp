// Duplicates of the pre-route transformation: with the speed option a driver
// whose sinks sit on an input class its group position does not serve gets
// a copy near those sinks, at the position that serves them, instead of a
// bridge; the copy takes the sinks over and both lines lose the halves that
// no longer drive anything.
#include <cstdint>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/fpga_utils.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/fanout_index.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

using Caeconst::Tnetline;

// The inputs on which a sink may take the signal of its input p: p and the
// other input of its class.
Tinp_set class_inputs(int32_t p) {
    Tinp_set k;
    if (p >= 1 && p <= 4) k.set(static_cast<size_t>(p)).set(static_cast<size_t>(p + 4));
    if (p >= 5 && p <= 8) k.set(static_cast<size_t>(p)).set(static_cast<size_t>(p - 4));
    return k;
}

// Lowest site of the 2x2 group holding coordinate v.
int32_t group_origin(int32_t v) { return ((v - 1) & ~1) + 1; }

void count_column(std::vector<int32_t>& cnt, int32_t x, int32_t xsize) {
    if (cnt.size() < static_cast<size_t>(xsize) + 1) cnt.resize(static_cast<size_t>(xsize) + 1);
    if (x >= 1 && static_cast<size_t>(x) < cnt.size()) ++cnt[static_cast<size_t>(x)];
    ++cnt[0];
}

// Index range [first, end) of the fan-out entries of output o.
struct Span {
    size_t first = 0, end = 0;
};
Span group_span(const Tnetline& S, int32_t o) {
    int32_t cnt = 0;
    const auto end = static_cast<size_t>(Newnet::Search_end_output(S, o, cnt));
    return {end - static_cast<size_t>(cnt), end};
}

// Replaces the fan-out entries of output o of line l. The entries are
// written directly, so the line's fan-out index is dropped and rebuilt on
// its next use.
void set_group(Caeconst::Tnetmain& net, int32_t l, int32_t o, const std::vector<int32_t>& entries) {
    Tnetline& S = Newnet::netline_of(net, l);
    const Span g = group_span(S, o);
    const auto at = static_cast<std::ptrdiff_t>(g.first);
    S.erase(S.begin() + at, S.begin() + static_cast<std::ptrdiff_t>(g.end));
    S.insert(S.begin() + at, entries.begin(), entries.end());
    Fanout_index::forget(l);
}

// Tie value of the unused inputs of a combinational kind.
int32_t tie_value(uint32_t kind) {
    return kind < Lib_fpga::n_KPE_c_arr.size() ? Lib_fpga::n_KPE_c_arr[kind].n : Newnet::const0;
}

}  // namespace

void TFPGA_route::KPEs_Calculate_Duplicate(int32_t netindex, Tbridge_arr& bridge_arr) {
    Fpga_generic::TFPGA_generic& m = model();
    Caeconst::Tnetmain& net = *m.Net;
    const int32_t d = netindex;
    if (m.KPE_array.size() < static_cast<size_t>(Newnet::component_end()) + 10)
        m.KPE_array.resize(static_cast<size_t>(Newnet::component_end()) + 100);
    if (bridge_arr.empty()) bridge_arr.resize(1);

    // Whether the sink ref of output o goes to the copy serving class j.
    auto moves = [&](int32_t ref, int32_t j) {
        const int32_t s = Fpga_utils::line(ref), p = Fpga_utils::Pin(ref & 0x1FF);
        if (s >= Newnet::component_end() || !class_inputs(p)[static_cast<size_t>(j)]) return false;
        const Tpos at = elem(s).place_pos;
        return m.check_on_die_core(at.x, at.y);
    };

    // Cleans line c after the move: a half whose output drives nothing any
    // more loses its kinds and, unless the element needs both input groups,
    // its inputs; an element left without function and load disappears.
    auto delete_0_ref = [&](int32_t c, bool duplicate) {
        m.Calc_FO_FI_net(c);
        Tnetline& L = Newnet::netline_of(net, c);
        const auto word_at = static_cast<size_t>(L[0]) + 2;
        const auto w = static_cast<uint32_t>(L[word_at]);
        if (!Lib_fpga::is_kpe_word(static_cast<int32_t>(w))) return;
        const bool in8 = (w & Lib_fpga::type_in8) != 0;
        const uint32_t c1 = w & 0x3Fu, c2 = (w >> 16) & 0x3Fu;
        const int32_t q = Newnet::Cnt_out(&L);
        bool later = false;  // the carry and direct outputs keep both halves alive
        for (int32_t h = 3; h <= q; ++h) later = later || m.FO(c, h) != 0;
        const Tpos at = elem(c).place_pos;
        auto release = [&](int32_t from, int32_t to, uint32_t kind) {
            for (int32_t k = from; k <= to; ++k) {
                Tnetline& S = Newnet::netline_of(net, c);
                if (k > S[0]) break;
                Reduce::Delete_input_ref(net, S, k);
                Reduce::Insert_Pinref(net, Newnet::netline_of(net, c), k, tie_value(kind));
            }
        };
        for (int32_t h = 1; h <= q && h <= 2 && !later; ++h) {
            if (m.FO(c, h) != 0 || (h == 1 && in8)) continue;
            Tnetline& S = Newnet::netline_of(net, c);
            S[word_at] = static_cast<int32_t>(static_cast<uint32_t>(S[word_at]) & (h == 1 ? 0xFFFFF000u : 0xF000FFFFu));
            if (!duplicate && m.KPEpos.contains(at.x, at.y) && m.KPEpos(at.x, at.y)[static_cast<size_t>(h - 1)] == c)
                m.KPEpos(at.x, at.y)[static_cast<size_t>(h - 1)] = 0;
            if (!in8) {
                if (h == 1) release(5, 8, c1);
                else release(1, 4, c2);
            }
        }
        // a released input may have been fed by the line itself
        m.Calc_FO_FI_net(c);
        Tnetline& S = Newnet::netline_of(net, c);
        if ((static_cast<uint32_t>(S[word_at]) & 0x0FFFFFFFu) != 0) return;
        for (int32_t h = 1; h <= q; ++h)
            if (m.FO(c, h) != 0) return;
        for (int32_t k = 1; k <= S[0]; ++k) Reduce::Delete_input_ref(net, Newnet::netline_of(net, c), k);
        // a one-half element may hold both entries of its site
        if (!duplicate && m.KPEpos.contains(at.x, at.y))
            for (int32_t& e : m.KPEpos(at.x, at.y))
                if (e == c) e = 0;
        Newnet::Del_net_line(net, c);
    };

    // One copy of d for output o, serving the sinks of class j.
    auto duplicate_class = [&](int32_t o, int32_t j) {
        {
            const Tnetline& D = Newnet::netline_of(net, d);
            const Span g = group_span(D, o);
            bool any = false;
            for (size_t i = g.first; i < g.end && !any; ++i) any = moves(D[i], j);
            if (!any) return;  // only ports or sinks off the core: they stay on the driver
        }
        const int32_t c = ((j - 1) % 4) + 1;
        const int32_t u = Reduce::Duplicate_component(net, d, o, c, 1);
        if (m.KPE_array.size() <= static_cast<size_t>(u)) m.KPE_array.resize(static_cast<size_t>(u) + 100);
        const int32_t cnt = bridge_arr[0].netindex;
        if (bridge_arr.size() < static_cast<size_t>(cnt) + 2) bridge_arr.resize(static_cast<size_t>(cnt) + 2);
        bridge_arr[static_cast<size_t>(cnt) + 1] = Tbridge{};
        bridge_arr[static_cast<size_t>(cnt) + 1].netindex = u;
        bridge_arr[0].netindex = cnt + 1;
        m.copy_KPE_array(d, u);
        Lib_fpga::TKPE_Elem& U = elem(u);
        U.dupl_of_net = d;
        U.I_free.assign(Lib_fpga::KPE_i_size, 0);
        for (size_t i = 1; i <= 8; ++i) U.I_free[i] = 1;

        // Split the driver's list: the entries that the copy's own inputs
        // added at its end stay with the driver, as do sinks of other classes.
        std::vector<int32_t> kept, moved;
        {
            const Tnetline& D = Newnet::netline_of(net, d);
            const Span g = group_span(D, o);
            for (size_t i = g.first; i < g.end; ++i)
                (Fpga_utils::line(D[i]) != u && moves(D[i], j) ? moved : kept).push_back(D[i]);
        }
        // The copy's list: the moved sinks, then the feedbacks of its own
        // output o into its inputs c and c + 4.
        std::vector<int32_t> own = moved;
        {
            const Tnetline& S = Newnet::netline_of(net, u);
            const Span g = group_span(S, o);
            for (size_t i = g.first; i < g.end; ++i)
                if (Fpga_utils::line(S[i]) == u) own.push_back(S[i]);
        }
        int64_t sum_x = 0, sum_y = 0;
        Tpos last;
        for (const int32_t ref : moved) {
            const int32_t s = Fpga_utils::line(ref), p = Fpga_utils::Pin(ref & 0x1FF);
            Tnetline& S = Newnet::netline_of(net, s);
            if (p > S[0] || Fpga_utils::line(S[static_cast<size_t>(p)]) != d)
                route_stop("FATAL ERROR: Duplicate sink " + std::to_string(s) + " input " + std::to_string(p) +
                           " is not driven by " + std::to_string(d));
            // the same output number of the copy, inversion kept
            const auto old = static_cast<uint32_t>(S[static_cast<size_t>(p)]);
            S[static_cast<size_t>(p)] = static_cast<int32_t>((old & 0x800001FFu) | (static_cast<uint32_t>(u) << 9));
            Update_I_free_set(elem(u).I_free, u, s, p, class_inputs(p));
            const Tpos at = elem(s).place_pos;
            sum_x += at.x;
            sum_y += at.y;
            last = at;
        }
        set_group(net, d, o, kept);
        const int32_t outs_u = Newnet::Cnt_out(net.netline(u));
        for (int32_t k = 1; k <= outs_u; ++k) set_group(net, u, k, k == o ? own : std::vector<int32_t>{});
        delete_0_ref(u, true);
        delete_0_ref(d, false);

        const auto n = static_cast<int64_t>(moved.size());
        int32_t x = group_origin(static_cast<int32_t>(sum_x / n));
        int32_t y = group_origin(static_cast<int32_t>(sum_y / n));
        if (c == 2 || c == 4) ++y;
        if (c == 3 || c == 4) ++x;
        Lib_fpga::TKPE_Elem& V = elem(u);
        V.place_pos = {x, y};
        if (m.BRpos.contains(x, y)) m.BRpos(x, y)[static_cast<size_t>(o - 1)] = u;
        m.get_netindex_data(u, 0, 0);
        V.bridge_pos_low = last;
        V.bridge_pos_high = last;
        // The driver's statistics and demand do not describe the copy, whose
        // sinks all take it on the class its position serves.
        for (auto& row : V.p_B_pos) row.assign(Lib_fpga::KPE_i_size, 0);
        if (!V.p_B_pos.empty()) V.p_B_pos[0][0] = static_cast<int32_t>(V.p_B_pos.size()) - 1;
        for (size_t k = 1; k < V.p_I_out.size(); ++k) V.p_I_out[k].assign(Lib_fpga::KPE_i_size, 0);
        if (static_cast<size_t>(o) < V.p_I_out.size()) {
            auto& row = V.p_I_out[static_cast<size_t>(o)];
            for (const int32_t ref : moved) {
                const auto p = static_cast<size_t>(ref & 0x1FF);
                if (p >= row.size()) continue;
                if (row[p] == 0) ++row[0];
                ++row[p];
            }
        }
        count_column(V.I_free[0] < 2 ? state.x_bridge_cnt : state.x_fl_bridge_cnt, x, m.xsize);
    };

    bool other_outputs = false;
    const int32_t outs = Newnet::Cnt_out(net.netline(d));
    for (int32_t o = 1; o <= outs; ++o) {
        for (int32_t j = 1; j <= 8; ++j) {
            if (net.netline(d) == nullptr) return;  // every load went to copies
            {
                const Lib_fpga::TKPE_Elem& E = elem(d);
                if (static_cast<size_t>(o) >= E.p_B_pos.size()) break;
                const auto& B = E.p_B_pos[static_cast<size_t>(o)];
                if (B[0] <= 0) break;
                if (B[static_cast<size_t>(j)] <= 0) continue;
            }
            // the provisional grid holds the two halves' outputs only
            if (o > 2) {
                other_outputs = true;
                break;
            }
            duplicate_class(o, j);
        }
    }
    if (!other_outputs || net.netline(d) == nullptr) return;
    // Outputs 3 and on are bridged; the demand of outputs 1 and 2 is hidden
    // meanwhile, since their sinks have been served.
    Lib_fpga::TKPE_Elem& E = elem(d);
    std::vector<Lib_fpga::TKPE_i_list> held;
    for (size_t o = 1; o <= 2 && o < E.p_B_pos.size(); ++o) {
        held.push_back(E.p_B_pos[o]);
        E.p_B_pos[o].assign(Lib_fpga::KPE_i_size, 0);
    }
    KPEs_Calculate_Bridges(d, bridge_arr);
    Lib_fpga::TKPE_Elem& F = elem(d);
    for (size_t o = 1; o <= held.size(); ++o) F.p_B_pos[o] = held[o - 1];
}

}  // namespace Fpga_route
