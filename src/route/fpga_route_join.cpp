// Joining a sink to the routed tree of its net output, and the correction of
// a new chain that met that tree: both list the connection on every
// multiplexer that brings it its signal, which rip-up relies on.
#include <vector>

#include "route/fpga_route_lists.h"

namespace Fpga_route {

bool TFPGA_route::Check_inp_connected(int32_t netindex, int32_t outpin, int32_t con,
                                      const Lib_fpga::Tnetline_arr& netline_arr,
                                      const std::array<int32_t, 3>& alt_pins) {
    if (outpin < 1 || static_cast<size_t>(outpin) >= netline_arr.size() || con < 1 ||
        static_cast<size_t>(con) >= netline_arr[static_cast<size_t>(outpin)].size())
        route_stop("FATAL internal ERROR: connection " + std::to_string(con) + " of net " +
                   net_name(netindex, outpin) + " not found");
    const auto& row = netline_arr[static_cast<size_t>(outpin)];
    const Tpos at = row[static_cast<size_t>(con)].pos_to;
    const Tpos from = row[0].pos_to;
    for (int32_t j = 0; j <= input_alt_planes; ++j) {
        const int32_t i = alt_pins[static_cast<size_t>(j)];
        if (!is_net(inp_rec(at.x, at.y, i).net, netindex, outpin)) continue;
        if (j > 0) {
            // The sink's own input takes the signal from the alternative's plane.
            set_input_mux(netindex, outpin, at.x, at.y, alt_pins[0], Fpga_generic::alt_dir[static_cast<size_t>(j)]);
            TRouteList L(model(), netindex, outpin, true);
            L.at(L.count()).prev = inp_rec(at.x, at.y, i).inp_mux_arr_idx;
        }
        Add_con(netindex, outpin, j, alt_pins, at.x, at.y);
        route_report(netindex, outpin, con, i, 0, from, at, Tpos{}, Tpos{}, Troute_mode::xy);
        return true;
    }
    return false;
}

bool TFPGA_route::Check_inp_connected2(int32_t netindex, int32_t outpin, Tpos /*q*/, Tpos dest_pos, int32_t inpin) {
    if (!is_net(inp_rec(dest_pos.x, dest_pos.y, inpin).net, netindex, outpin)) return false;
    Add_con(netindex, outpin, 0, {inpin, 0, 0}, dest_pos.x, dest_pos.y);
    return true;
}

void TFPGA_route::Add_con(int32_t netindex, int32_t outpin, int32_t j, const std::array<int32_t, 3>& alt_pins,
                          int32_t x, int32_t y) {
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    const int32_t m = inp_rec(x, y, alt_pins.at(static_cast<size_t>(j))).inp_mux_arr_idx;
    int32_t c0 = 0;  // the connection whose route brings the signal here
    {
        TRouteList L(model(), netindex, outpin, true);
        const Troute_rec& e = L.at(m);
        if (con_count(e.con_arr) >= 1) c0 = e.con_arr[1];
    }
    if (j > 0) {
        E.c_in_mux_prev = m;
        set_input_mux(netindex, outpin, x, y, alt_pins[0], Fpga_generic::alt_dir[static_cast<size_t>(j)]);
    }
    Correct_inp_mux_con(netindex, outpin, m);

    int32_t last = 0;
    {
        TRouteList L(model(), netindex, outpin, false);
        L.walk(c0, false, [&](int32_t i, int32_t) {
            // Once per entry: a join priced by an evaluation registers the
            // connection already, and rip-up takes one listing away per entry.
            if (!L.holds(i, E.c_con_idx)) L.add_con(i, E.c_con_idx);
            last = i;
        });
        if (last > 0) assign_chain_outmux(netindex, outpin, L.at(last).inpin, E.c_con_idx);
    }
}

void TFPGA_route::Correct_mux_con(int32_t netindex, int32_t outpin, int32_t mux_arr_idx, int32_t con) {
    Correct_mux_con_neu(netindex, outpin, mux_arr_idx, con);
}

void TFPGA_route::Correct_mux_con_neu(int32_t netindex, int32_t outpin, int32_t mux_arr_idx, int32_t con) {
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    TRouteList L(model(), netindex, outpin, false);
    const int32_t n = L.count();
    const int32_t f = L.at(0).y;
    // The multiplexers laid before the junction duplicate the tree's path.
    if (f >= 1 && f <= n && mux_arr_idx < f && L.at(f).prev != mux_arr_idx) {
        for (int32_t i = f; i <= n; ++i) {
            const Troute_rec e = L.at(i);
            if (e.prev == mux_arr_idx) break;
            if (e.x == -10 && e.y == -10) continue;  // nothing left to release
            release_entry(L, netindex, outpin, i);
        }
    }
    {
        TRouteList I(model(), netindex, outpin, true);
        I.chain(E.c_in_mux_prev, [&](int32_t i) {
            if (con_count(I.at(i).con_arr) > 0 && !I.holds(i, con)) I.add_con(i, con);
        });
    }
    int32_t s = 0;
    L.chain(E.c_mux_prev, [&](int32_t i) {
        if (con_count(L.at(i).con_arr) > 0 && !L.holds(i, con)) L.add_con(i, con);
        s = i;
    });
    if (s > 0) assign_chain_outmux(netindex, outpin, L.at(s).inpin, E.c_con_idx);
}

// The header names only the last place the path resumed at. When that is one
// of the path's own multiplexers (a loop through a box, or its chain end taken
// again), the correction keeps what was laid before the real junction: entries
// that list the connection off its chain, which no rip-up walk reaches. They
// would hold their multiplexers for good and, once what they hang behind is
// released, form a chain that no longer leads to the driver.
void TFPGA_route::release_off_chain(int32_t netindex, int32_t outpin, int32_t con) {
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    TRouteList L(model(), netindex, outpin, false);
    const int32_t n = L.count();
    const int32_t f = L.at(0).y;
    if (f < 1 || f > n) return;
    std::vector<bool> on_chain(static_cast<size_t>(n - f + 1), false);
    L.chain(E.c_mux_prev, [&](int32_t i) {
        if (i >= f && i <= n) on_chain[static_cast<size_t>(i - f)] = true;
    });
    for (int32_t i = f; i <= n; ++i) {
        if (on_chain[static_cast<size_t>(i - f)]) continue;
        const Troute_rec e = L.at(i);
        if (e.x == -10 && e.y == -10) continue;
        if (con_count(e.con_arr) != 1 || e.con_arr[1] != con) continue;  // not this route's alone
        release_entry(L, netindex, outpin, i);
    }
}

}  // namespace Fpga_route
