// Route records: a found route marks its connection routed and enters the
// multiplexer statistics; the per-pass tallies and their printout.
#include <array>
#include <string_view>

#include "common/console.h"
#include "common/strings_.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

using Strings_::frstr;

namespace {

// Records the outcome of routing and turns it into statistics. route_report writes the result into
// the net's own fan-out record and, for xy and maze routes, adds to the running tallies;
// route_stat adds a record to the per-pin and per-plane figures that route_mux_statistics prints.
// The tallies share one layout: slot 0 holds the total and slot p the share of pin or plane p.
// Multiplexer counts arrive scaled by 128 and are tallied as whole multiplexers.
constexpr std::array<std::string_view, 11> route_labels = {
    "XY-Connect:",      "Maze-Connect:",     "CP-Connect:",      "CLKIN-Connect:",
    "CFG_END-Connect:", "GLBOUT-Connect:",   "PLL-KPE-Connect:", "KPE_RAMO-Connect:",
    "RAM->KPE-Connect:", "MULT internal routing", "IO_SEL internal routing",
};

// Multiplexers of a count scaled by 128.
int32_t mux_of(int32_t scaled) { return static_cast<int32_t>(static_cast<uint32_t>(scaled) >> 7); }

// Entry p of a tally; a pin or plane outside it is an internal stop.
template <class A>
int32_t& tally(A& a, int32_t p, std::string_view what) {
    if (p < 0 || static_cast<size_t>(p) >= a.size())
        route_stop("FATAL internal ERROR: " + std::string(what) + " " + std::to_string(p) + " outside the statistics");
    return a[static_cast<size_t>(p)];
}

// The range check in tally comes before either add, so a bad p stops the run with the total
// untouched. With p 3 and v 2, slots 3 and 0 both rise by 2.
template <class A>
void count_in(A& a, int32_t p, int32_t v, std::string_view what) {
    tally(a, p, what) += v;
    a[0] += v;
}

// Returns a reference into the element's table, so what route_report writes changes the net
// itself. Both indexes count from 1, and route_stop must not return, since no value follows it.
Tnetref& fan_out_record(Lib_fpga::TKPE_Elem& E, int32_t netindex, int32_t outpin, int32_t con) {
    auto& tab = E.p_netline_arr;
    if (outpin >= 1 && static_cast<size_t>(outpin) < tab.size()) {
        auto& row = tab[static_cast<size_t>(outpin)];
        if (con >= 1 && static_cast<size_t>(con) < row.size()) return row[static_cast<size_t>(con)];
    }
    route_stop("FATAL internal ERROR: connection " + std::to_string(con) + " of net " + net_name(netindex, outpin) +
               " not found");
}

}  // namespace

void TFPGA_route::route_report(int32_t netindex, int32_t outpin, int32_t con, int32_t routepin, int32_t mux_cnt,
                               Tpos pos_from, Tpos dest_pos, Tpos d_pos, Tpos e_pos, Troute_mode route_mode) {
    state.dot_cnt += 1;
    Tnetref& r = fan_out_record(elem(netindex), netindex, outpin, con);
    if (routepin == 0) routepin = r.refpin;
    // Tested before the flag is set, so that reporting a connection already routed does not send a
    // second -1; rip-up sends the matching +1.
    if (!r.routed) track_routed_change(netindex, outpin, -1);
    r.routed = true;
    r.maze = false;
    r.plane_used = routepin;
    r.mux_cnt = mux_cnt;
    const auto mode = static_cast<size_t>(route_mode);
    if (route_mode == Troute_mode::maze)
        r.maze = true;
    else if (mode >= 2 && mode <= 9)
        r.fix_routed = true;
    // The remainder is dropped: 320 scaled gives 2.
    const int32_t m = mux_of(mux_cnt);
    if (Fpga_generic::options._verbose) {
        Console::writeln(std::string(route_labels.at(mode)) + " con:" + std::to_string(con) + frstr(netindex, 6) + "_" +
                         std::to_string(outpin) + " -> " + std::to_string(r.refline) + "/" + std::to_string(routepin) +
                         "  req:" + frstr(pos_from.x, 4) + ":" + std::to_string(pos_from.y) + frstr(dest_pos.x, 4) +
                         ":" + std::to_string(dest_pos.y) + "  set:" + frstr(d_pos.x, 4) + ":" +
                         std::to_string(d_pos.y) + frstr(e_pos.x, 4) + ":" + std::to_string(e_pos.y) +
                         "  MUX:" + frstr(m, 3));
    } else if (state.dot_cnt % 10 == 0) {
        Console::write(".");
        Console::flush();
    }
    // Rip-up takes these counts back, release_entry from the multiplexers and route_ripup_output
    // from the connections; other modes add nothing here.
    if (route_mode == Troute_mode::xy || route_mode == Troute_mode::maze) {
        count_in(state.mux_cnt_arr, routepin, m, "route pin");
        count_in(Fpga_generic::state.rcon_cnt_arr, routepin, 1, "route pin");
    }
}

// Only adds, and goes by the routed flag, so the caller must set that first: route_ripup_output
// clears it before calling, and the connection then counts as unrouted under its refpin.
void TFPGA_route::route_stat(const Tnetref& connect) {
    const Tnetref t = connect;  // the caller may pass an element of a list this changes
    auto& g = Fpga_generic::state;
    const int32_t m = mux_of(t.mux_cnt);
    if (t.routed) {
        if (t.refpin > 0) count_in(g.r_stat_inputs_routed, t.refpin, 1, "input pin");
        if (t.plane_used > 0) count_in(g.r_stat_plane_used_routed, t.plane_used, 1, "plane");
        if (m >= 1) count_in(g.r_stat_mux_routed, t.plane_used, m, "plane");
    } else {
        count_in(g.r_stat_inputs_UNrouted, t.refpin, 1, "input pin");
    }
}

void TFPGA_route::route_mux_statistics() {
    if (state.test_after_pass) state.test_after_pass();
    const auto& g = Fpga_generic::state;
    // With no connection counted there is nothing to print; this also keeps the division below
    // from a zero divisor.
    if (g.rcon_cnt_arr[0] == 0) return;
    Console::writeln();
    Console::writeln();
    if (Fpga_generic::options._verbose) {
        std::string head = "   " + Strings_::rstr("all ", 7);
        for (int32_t k = 1; k <= 28; ++k) head += Strings_::rstr("I" + std::to_string(k), 7);
        Console::writeln(head);
        // Column 0 is the total slot, so each array read here needs at least 29 slots.
        auto row = [](std::string_view label, auto value) {
            std::string line(label);
            for (size_t k = 0; k <= 28; ++k) line += frstr(value(k), 7);
            Console::writeln(line);
        };
        row("MUX", [&](size_t k) { return g.r_stat_mux_routed[k]; });
        row("all", [&](size_t k) { return g.r_stat_inputs_routed[k] + g.r_stat_inputs_UNrouted[k]; });
        row("Con", [&](size_t k) { return g.r_stat_inputs_routed[k]; });
        row("Cop", [&](size_t k) { return g.r_stat_plane_used_routed[k]; });
        row("Unr", [&](size_t k) { return g.r_stat_inputs_UNrouted[k]; });
    }
    const double per_con = static_cast<double>(state.mux_cnt_arr[0]) / g.rcon_cnt_arr[0];
    Console::writeln("Route statistics:   MUX/Con:" + Strings_::frealstr(per_con, 5, 2) +
                     "   not routed: " + std::to_string(g.r_stat_inputs_UNrouted[0]) +
                     "   Ripups: " + std::to_string(state.ripup_global_cnt));
}

}  // namespace Fpga_route
