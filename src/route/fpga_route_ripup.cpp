// Rip-up: takes one connection's route out of the fabric, freeing exactly the
// multiplexers no other connection of its net output still uses.
#include "common/console.h"
#include "common/strings_.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

// Frees entry i's multiplexer, takes it off the plane counts and empties it.
void TFPGA_route::release_entry(TRouteList& L, int32_t netindex, int32_t outpin, int32_t i) {
    const Troute_rec e = L.at(i);
    int32_t r = 0;
    del_mux(netindex, outpin, e.x, e.y, e.dir, e.inpin, r);
    // del_mux gives 1 for a directional multiplexer the net held and 0 for a non-directional one
    // or one not held, so the counts fall by whole multiplexers, the unit route_report adds.
    state.mux_cnt_arr.at(static_cast<size_t>(e.inpin)) -= r;
    state.mux_cnt_arr[0] -= r;
    L.empty_entry(i);
}

// Works in a fixed order: route list, input list, record and tallies, then the output multiplexer.
// Nets below 1, unrouted connections and fix_routed ones are left alone.
void TFPGA_route::route_ripup_output(Tnet net, int32_t connect, int32_t /*k*/) {
    const int32_t netindex = net[0], outpin = net[1];
    if (netindex < 1) return;
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    auto& tab = E.p_netline_arr;
    if (outpin < 1 || static_cast<size_t>(outpin) >= tab.size() || connect < 1 ||
        static_cast<size_t>(connect) >= tab[static_cast<size_t>(outpin)].size())
        route_stop("FATAL internal ERROR: connection " + std::to_string(connect) + " of net " +
                   net_name(netindex, outpin) + " not found");
    Tnetref& t = tab[static_cast<size_t>(outpin)][static_cast<size_t>(connect)];
    if (!t.routed || t.fix_routed) return;
    if (state.maze_ripup) {
        state.ripup_global_cnt += 1;
        t.ripup_cnt += 1;
    }
    if (Fpga_generic::options._verbose)
        Console::writeln("<-- RIPUP: " + Strings_::frstr(netindex, 8) + "_" + std::to_string(outpin) +
                         " con:" + Strings_::frstr(connect, 5) + "    Ripup_cnt: " + std::to_string(t.ripup_cnt));

    int32_t plane = 0;  // of the chain's driver-side multiplexer
    {
        TRouteList L(model(), netindex, outpin, false);
        L.walk(connect, true, [&](int32_t i, int32_t pos) {
            // Overwritten at each visit, so the last entry walked decides it.
            plane = L.at(i).inpin;
            L.remove_con_at(i, pos);
            // Shared entries stay: a con_arr of {2, 5, 7} losing connection 5 still counts one
            // user and keeps its multiplexer.
            if (con_count(L.at(i).con_arr) == 0) {
                release_entry(L, netindex, outpin, i);
            }
        });
        L.trim();
    }
    {
        TRouteList L(model(), netindex, outpin, true);
        L.walk(connect, true, [&](int32_t i, int32_t pos) {
            L.remove_con_at(i, pos);
            if (con_count(L.at(i).con_arr) == 0) {
                const Troute_rec& e = L.at(i);
                del_input_mux(netindex, outpin, e.x, e.y, e.inpin);
                L.empty_entry(i);
            }
        });
    }

    // Must be cleared before route_stat, which would otherwise count the connection as routed.
    t.routed = false;
    track_routed_change(netindex, outpin, 1);
    route_stat(t);
    auto& rcon = Fpga_generic::state.rcon_cnt_arr;
    if (t.plane_used < 0 || static_cast<size_t>(t.plane_used) >= rcon.size())
        route_stop("FATAL internal ERROR: route pin " + std::to_string(t.plane_used) + " outside the statistics");
    // plane_used still names the slot route_report raised, so it is zeroed only after this.
    rcon[static_cast<size_t>(t.plane_used)] -= 1;
    rcon[0] -= 1;
    t.plane_used = 0;

    const Tpos p = E.place_pos;
    // set_mux assigns output multiplexers to chains that start on planes 9 to 12; lower planes
    // have none to free here.
    if (plane > 8 && model().check_on_die_core(p.x, p.y)) {
        int32_t sx = 0, sy = 0;
        model().KPE_to_SB_OUTMUX_pos(p.x, p.y, outpin, plane, sx, sy);
        del_KPE_OUTMUX(netindex, outpin, connect, sx, sy, plane);
    }
}

}  // namespace Fpga_route
