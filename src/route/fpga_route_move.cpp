// Site moves while the design is routed: exchange of two sites with the
// rip-up of every connection that touches them, relocation of a cell away
// from a taken output multiplexer, and the clock distribution over CP lines
// following the placement.
#include <algorithm>

#include "netlist/newnet.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

// Bit in place_attrib that Move_KPE and relocate_element set on a cell once it has been moved.
// Both refuse a cell that carries it, so repeated moves cannot push the same cell to and fro.
constexpr int32_t moved_mark = 0x20;

// The log counts from 1: entry 0 is a header whose con holds the number of entries, so after two
// calls the array has three elements and removed[0].con is 2. The mode tells where an entry came
// from: 0 an output, 1 a driver of an input pin, 2 a signal on a site's input multiplexer, 3 its
// net_i.
void record(TFPGA_route::Tex_netarr& removed, Tnet net, int32_t con, bool routed, int32_t mode) {
    if (removed.empty()) removed.resize(1);
    removed.push_back({net, con, routed, mode});
    removed[0].con = static_cast<int32_t>(removed.size()) - 1;
}

}  // namespace

void TFPGA_route::delete_out_connection(int32_t netindex, int32_t outpin, Tpos /*pos*/, Tex_netarr& removed) {
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    for (int32_t j = 1, k = sinks_of(E, outpin); j <= k; ++j) {
        // The flag is read before the rip-up, so that the log keeps the state from before the
        // move.
        const bool was = E.p_netline_arr[static_cast<size_t>(outpin)][static_cast<size_t>(j)].routed;
        route_ripup_output(Tnet{netindex, outpin}, j, 1);
        record(removed, Tnet{netindex, outpin}, j, was, 0);
    }
}

// Clears all twelve input multiplexers of a site, including those used by signals that do not
// belong to the cell standing there. This is why it also runs for an empty site.
void TFPGA_route::delete_input_connections(Tpos pos, Tex_netarr& removed) {
    for (int32_t i = 1; i <= 12; ++i) {
        const Fpga_generic::TKPE_inp r = inp_rec(pos.x, pos.y, i);
        if (r.net[0] > 0) {
            const Lib_fpga::TKPE_Elem& D = elem(r.net[0]);
            const auto& lists = D.p_inp_mux_arr;
            const size_t o = static_cast<size_t>(r.net[1]);
            Lib_fpga::Tarr_lint cons;  // a copy: the rip-ups change the entry
            if (o < lists.size() && r.inp_mux_arr_idx >= 1 &&
                static_cast<size_t>(r.inp_mux_arr_idx) < lists[o].size())
                cons = lists[o][static_cast<size_t>(r.inp_mux_arr_idx)].con_arr;
            // Element 0 of the list is its count, held here to the array's real length. With {2,
            // 5, 7} n becomes 2 and connections 5 and 7 are ripped up; an empty list gives 0.
            const int32_t n = cons.empty() ? 0 : std::min<int32_t>(cons[0], static_cast<int32_t>(cons.size()) - 1);
            for (int32_t k = 1; k <= n; ++k) {
                route_ripup_output(r.net, cons[static_cast<size_t>(k)], 1);
                record(removed, r.net, cons[static_cast<size_t>(k)], true, 2);
            }
        }
        // Nothing is ripped up for net_i. The entry, with connection 0, only makes
        // update_connections visit that element after the exchange.
        if (r.net_i[0] > 0) record(removed, r.net_i, 0, false, 3);
        Fpga_generic::init_KPE_inp_pos(pos.x, pos.y, i);
    }
}

// Strips an element in three steps: the fan-out of its outputs, the connections that drive its
// input pins, then whatever still occupies the site's input multiplexers. It must run before the
// exchange, because the last step finds the site through the element's place_pos.
void TFPGA_route::delete_connections(int32_t netindex, Tpos pos, Tex_netarr& removed) {
    if (netindex == 0) {
        delete_input_connections(pos, removed);
        return;
    }
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    for (int32_t o = 1, outs = outputs_of(E); o <= outs; ++o) delete_out_connection(netindex, o, pos, removed);
    if (const Caeconst::Tnetline* P = model().Net->netline(netindex); P != nullptr) {
        const Caeconst::Tnetline& S = *P;
        for (int32_t i = 1; i <= S[0]; ++i) {
            const int32_t ref = S[static_cast<size_t>(i)];
            if (Newnet::is_open_or_const(ref)) continue;
            // A reference packs line and pin into one integer, with the pin taken from the low
            // nine bits.
            const Tnet driver{Fpga_utils::line(ref), Fpga_utils::Pin(ref & 0x1FF)};
            if (driver[0] >= Newnet::component_end()) continue;  // a port signal has no fan-out list
            // Routing state is kept on the driver's side, so the input pin has to be translated
            // into its index in the driver's fan-out list before it can be ripped up.
            const int32_t j = model().search_con(driver, Tnet{netindex, i});
            const bool was = elem(driver[0]).p_netline_arr[static_cast<size_t>(driver[1])][static_cast<size_t>(j)].routed;
            route_ripup_output(driver, j, 1);
            record(removed, driver, j, was, 1);
        }
    }
    delete_input_connections(E.place_pos, removed);
}

// Brings the positions cached in the fan-out lists in line with where the cells stand now. Entry 0
// of a row holds the driver's own position, and the entries from 1 hold the positions of its
// sinks.
void TFPGA_route::correct_netindex_data(int32_t netindex) {
    if (netindex == 0 || model().Net->netline(netindex) == nullptr) return;
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    const bool has_cp = static_cast<bool>(E.p_CP_arr);
    for (int32_t o = 1, outs = outputs_of(E); o <= outs; ++o) {
        auto& row = E.p_netline_arr[static_cast<size_t>(o)];
        // The comparison has to come before the assignment below, which overwrites the old
        // position.
        const bool driver_moved = !(row[0].pos_to == E.place_pos);
        row[0].pos_to = E.place_pos;
        for (int32_t j = 1, k = sinks_of(E, o); j <= k; ++j) {
            Tnetref& r = row[static_cast<size_t>(j)];
            const Tpos now = elem(r.refline).place_pos;
            const bool sink_moved = !(r.pos_to == now);
            r.pos_to = now;
            // A connection still marked as routed must not have an end that moved, since its
            // multiplexers would lead to the old site. Reaching this means a rip-up was missed
            // before the exchange. Elements with a CP array are exempt.
            if (!has_cp && r.routed && (driver_moved || sink_moved))
                route_stop("FATAL internal ERROR: routed KPE moved");
        }
    }
}

void TFPGA_route::update_connections(Tpos /*p1*/, Tpos /*p2*/, const std::array<int32_t, 4>& /*occupants*/,
                                     const Tex_netarr& removed) {
    const int32_t n = removed.empty() ? 0 : removed[0].con;
    // Skips only neighbouring repeats of the same net. For 5_1, 5_1, 5_2 it holds at entries 1 and
    // 3, so element 5 is handled twice. The test for k == 1 keeps the header entry out of the
    // comparison.
    auto new_run = [&](int32_t k) { return k == 1 || removed[static_cast<size_t>(k)].net != removed[static_cast<size_t>(k - 1)].net; };
    for (int32_t k = 1; k <= n; ++k)
        if (new_run(k)) correct_netindex_data(removed[static_cast<size_t>(k)].net[0]);
    // A second pass of its own, so that the cached positions of all logged elements are corrected
    // before any input data is set from them.
    for (int32_t k = 1; k <= n; ++k)
        if (new_run(k)) set_KPE_inp_pos(removed[static_cast<size_t>(k)].net[0]);
}

// Bits of exch choose the layers: 1 the first, 2 the second, 3 both. The order is binding: note
// the occupants, rip up while the old positions still hold, exchange, then refresh the logged
// elements from their new positions. Equal sites are left untouched.
void TFPGA_route::Exchange_KPE_pos_routed(Tpos p1, Tpos p2, int32_t exch, bool quiet) {
    if (p1 == p2) return;
    Tex_netarr removed(1);
    Fpga_generic::TFPGA_generic& m = model();
    // a site marker of an unusable site holds no element
    auto occ = [&](Tpos p, size_t k) {
        const int32_t e = m.KPEpos(p.x, p.y)[k];
        return e >= Fpga_generic::no_site ? 0 : e;
    };
    const Fpga_generic::T2lint a{occ(p1, 0), occ(p1, 1)}, b{occ(p2, 0), occ(p2, 1)};
    if (exch & 1) {
        delete_connections(a[0], p1, removed);
        delete_connections(b[0], p2, removed);
    }
    if (exch & 2) {
        // an element on both layers went with layer 1
        if (!(a[1] == a[0] && a[1] != 0)) delete_connections(a[1], p1, removed);
        if (!(b[1] == b[0] && b[1] != 0)) delete_connections(b[1], p2, removed);
    }
    m.Exchange_KPE_Pos(p1, p2, exch, quiet);
    update_connections(p1, p2, {a[0], a[1], b[0], b[1]}, removed);
}

// Exchanging one layer creates the pairs b[0] with a[1] and a[0] with b[1], whichever of the two
// layers it is, so one test serves both. With 3 the whole sites change places and the existing
// pairs stay together.
bool TFPGA_route::check_exchange(const Lib_fpga::Tnet& a, const Lib_fpga::Tnet& b, int32_t exch) const {
    if (exch == 3) return true;
    return model().KPE_match(b[0], a[1]) && model().KPE_match(a[0], b[1]);
}

void TFPGA_route::forget_drive_positions(Tpos site, const std::array<int32_t, 4>& cells) {
    // a cell output drives the switch boxes of its 2x2 group's corners
    const int32_t bx = ((site.x - 1) & ~1) + 1, by = ((site.y - 1) & ~1) + 1;
    auto& grid = Fpga_generic::state.fabric.nets_SB_arr;
    for (int32_t x = bx; x <= bx + 1; ++x)
        for (int32_t y = by; y <= by + 1; ++y) {
            if (!grid.contains(x, y)) continue;
            auto& box = grid(x, y);
            for (int32_t pl = 0; pl <= Lib_fpga::planes; ++pl)
                for (int32_t d = 0; d <= 4; ++d) {
                    Fpga_generic::TSB_rec& r = box[static_cast<size_t>(pl)][static_cast<size_t>(d)];
                    // Zeros in cells are skipped, so callers may pad the array when fewer than
                    // four cells are concerned.
                    for (const int32_t e : cells)
                        if (e > 0 && r.KPE_out[0] == e) {
                            r.KPE_out = Lib_fpga::net0;
                            Fpga_generic::sync_SB_hot(x, y, pl, d);
                        }
                }
        }
}

// Searches a spiral round the cell's home position, not its present one, for a site from which
// outpin reaches a free output multiplexer on the plane, and exchanges both layers with it. SBO_x
// and SBO_y are overwritten for each candidate tested, so they are meaningful only when the result
// is true. Skipped positions count towards steps as well.
bool TFPGA_route::Move_KPE(int32_t netindex, int32_t outpin, int32_t plane, int32_t& SBO_x, int32_t& SBO_y,
                           int32_t steps) {
    Fpga_generic::TFPGA_generic& m = model();
    const Lib_fpga::TKPE_Elem& E = elem(netindex);
    const Tpos P = E.place_pos;
    const Tpos home = E.home_pos;
    const int32_t g = Fpga_generic::KPEinput_4group_pos(P.x, P.y);
    const Fpga_generic::T2lint a = m.KPEpos(P.x, P.y);
    int32_t x = 0, y = 0, dx = 1, dy = 0, r = 0;
    // The range test comes first because a site may hold a marker for an unusable site, which is
    // no index into KPE_array.
    auto marked = [&](int32_t e) { return e > 0 && e < static_cast<int32_t>(m.KPE_array.size()) && (elem(e).place_attrib & moved_mark) != 0; };
    for (int32_t step = 0; step < steps; ++step) {
        Fpga_generic::next_spiral(x, y, dx, dy, r);
        const Tpos C{home.x + x, home.y + y};
        if (Fpga_generic::KPEinput_4group_pos(C.x, C.y) != g || !m.check_on_die_core(C.x, C.y)) continue;
        m.KPE_to_SB_OUTMUX_pos(C.x, C.y, outpin, plane, SBO_x, SBO_y);
        if (outmux_at(SBO_x, SBO_y, plane).KPEplane != 0) continue;
        const Fpga_generic::T2lint b = m.KPEpos(C.x, C.y);
        if (marked(b[0]) || marked(b[1])) continue;
        // The check may alter exch. Anything other than the full 3 afterwards means that part of
        // the exchange is not allowed, and the candidate is dropped.
        int32_t exch = 3;
        m.Exchange_KPE_check_fixed(P, C, exch);
        if (exch != 3) continue;
        Exchange_KPE_pos_routed(P, C, 3, false);
        // The list describes the latest successful move only. A cell that stands on both layers is
        // entered twice.
        state.moved_by_KPE_move.clear();
        for (const int32_t e : {a[0], a[1], b[0], b[1]})
            if (e > 0 && e < static_cast<int32_t>(m.KPE_array.size())) {
                elem(e).place_attrib |= moved_mark;
                state.moved_by_KPE_move.push_back(e);
            }
        // The maze router takes a switch box marked as a drive position of a
        // net for a start of its route; marks left at the old sites would let
        // it start the moved cells' routes where they no longer stand.
        for (const Tpos site : {P, C}) forget_drive_positions(site, {a[0], a[1], b[0], b[1]});
        return true;
    }
    return false;
}

}  // namespace Fpga_route

namespace Fpga_route {

// Tells whether an element has to stay where it is. Besides fixed connections on its outputs or
// inputs, it answers true for special components, elements with a CP array, elements without a
// netline and those driven by a port signal.
bool TFPGA_route::has_fixed_connection(int32_t e) const {
    const Lib_fpga::TKPE_Elem& E = model().KPE_array.at(static_cast<size_t>(e));
    if (E.special_comp != 0 || static_cast<bool>(E.p_CP_arr)) return true;
    for (int32_t o = 1, outs = outputs_of(E); o <= outs; ++o)
        for (int32_t j = 1, k = sinks_of(E, o); j <= k; ++j)
            if (E.p_netline_arr[static_cast<size_t>(o)][static_cast<size_t>(j)].fix_routed) return true;
    const Caeconst::Tnetline* P = model().Net->netline(e);
    if (P == nullptr) return true;
    for (int32_t i = 1; i <= (*P)[0]; ++i) {
        const int32_t ref = (*P)[static_cast<size_t>(i)];
        if (Newnet::is_open_or_const(ref)) continue;
        const Tnet driver{Fpga_utils::line(ref), Fpga_utils::Pin(ref & 0x1FF)};
        // a port signal has no fan-out list: the passes do not lay it
        if (driver[0] >= Newnet::component_end()) return true;
        const int32_t j = model().search_con(driver, Tnet{e, i});
        if (elem(driver[0]).p_netline_arr[static_cast<size_t>(driver[1])][static_cast<size_t>(j)].fix_routed) return true;
    }
    return false;
}

// Moves one element to a wholly free site near its present place, at most once because of the
// mark. Unlike Move_KPE it displaces no other cell, and it takes only the layers the element
// itself occupies.
bool TFPGA_route::relocate_element(int32_t e) {
    Fpga_generic::TFPGA_generic& m = model();
    Lib_fpga::TKPE_Elem& E = elem(e);
    const Tpos P = E.place_pos;
    if (!m.check_on_die_core(P.x, P.y) || (E.place_attrib & moved_mark) != 0) return false;
    const Fpga_generic::T2lint a = m.KPEpos(P.x, P.y);
    // the layers the element stands on move; its partner on the other one stays
    const int32_t layers = (a[0] == e ? 1 : 0) | (a[1] == e ? 2 : 0);
    if (layers == 0 || has_fixed_connection(e)) return false;
    const int32_t g = Fpga_generic::KPEinput_4group_pos(P.x, P.y);
    const Lib_fpga::T_box& box = m.place_bound_box;
    // A box that is reversed or has no positive high.x counts as not set, and the search is then
    // not limited by it.
    const bool boxed = box.high.x >= box.low.x && box.high.x > 0;
    int32_t x = 0, y = 0, dx = 1, dy = 0, r = 0;
    for (int32_t step = 0; step < relocate_steps; ++step) {
        Fpga_generic::next_spiral(x, y, dx, dy, r);
        const Tpos C{P.x + x, P.y + y};
        if (Fpga_generic::KPEinput_4group_pos(C.x, C.y) != g || !m.check_on_die_core(C.x, C.y)) continue;
        if (boxed && (C.x < box.low.x || C.x > box.high.x || C.y < box.low.y || C.y > box.high.y)) continue;
        // a free site: it brings no requests of its own to the old one
        if (!m.KPEpos.contains(C.x, C.y)) continue;
        const Fpga_generic::T2lint b = m.KPEpos(C.x, C.y);
        if (b[0] != 0 || b[1] != 0) continue;
        int32_t exch = layers;
        m.Exchange_KPE_check_fixed(P, C, exch);
        if (exch != layers || !check_exchange(a, b, layers)) continue;
        Exchange_KPE_pos_routed(P, C, layers, !Fpga_generic::options._verbose);
        E.place_attrib |= moved_mark;
        for (const Tpos site : {P, C}) forget_drive_positions(site, {e, 0, 0, 0});
        if (Fpga_generic::options._use_CP_en_clk) Gen_CP_array_after_move({e});
        return true;
    }
    return false;
}

// Works in two phases: it first collects the sink and driver of each connection still open in
// netconarr, then moves cells. The result counts ends for which a cell moved.
int32_t TFPGA_route::relocate_blocked_sinks() {
    const Tnetconarr& list = state.netconarr;
    const int32_t n = list.empty() ? 0 : std::min<int32_t>(list[0][0], static_cast<int32_t>(list.size()) - 1);
    // the ends first: a move rips up connections the later entries name
    std::vector<std::pair<int32_t, int32_t>> ends;
    for (int32_t k = 1; k <= n; ++k) {
        const Tnetcon e = list[static_cast<size_t>(k)];
        if (e[0] == 0 || model().FO(e[0], e[1]) == 0) continue;
        const auto& row = elem(e[0]).p_netline_arr[static_cast<size_t>(e[1])];
        if (e[2] < 1 || static_cast<size_t>(e[2]) >= row.size()) continue;
        const Tnetref& t = row[static_cast<size_t>(e[2])];
        // a pin without an input multiplexer is reached from no site
        if (t.routed || t.refpin < 1 || t.refpin > Lib_fpga::planes) continue;
        // Two open connections from driver 7 to different pins of sink 9 give a single pair, so
        // one relocation is tried for both.
        const std::pair<int32_t, int32_t> end{t.refline, e[0]};
        if (std::find(ends.begin(), ends.end(), end) == ends.end()) ends.push_back(end);
    }
    // The sink moves; one that may not (a register on a clock line) leaves
    // its driver to move instead, whose switch boxes may be the taken ones.
    int32_t moved = 0;
    // The driver is tried only if the sink did not move. If sink 9 is listed with drivers 7 and 8
    // and moves for the first pair, its mark makes it refuse the second, and 8 is tried instead.
    for (const auto& [sink, driver] : ends) moved += relocate_element(sink) || relocate_element(driver) ? 1 : 0;
    return moved;
}

}  // namespace Fpga_route
