// Cell input multiplexers, where a route enters its sink, and cell output
// multiplexers, where a route on planes 9..12 leaves its driver.
#include "common/strings_.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

using Strings_::frstr;

// Tells whether this output may use the input, without reserving it. net is the present use and
// net_i the request, where -1 marks an input held without one. The output may enter if it already
// uses the input, or if its own request is still unused. With neither use nor request,
// test_free_cnt decides; anything held or requested by another output is refused.
bool TFPGA_route::test_input_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin) {
    const Fpga_generic::TKPE_inp& e = inp_rec(x, y, inpin);
    if (e.net[0] == 0 && is_net(e.net_i, netindex, outpin)) return true;
    if (is_net(e.net, netindex, outpin)) return true;
    if (e.net_i[0] == -1) return false;
    if (e.net[0] == 0 && e.net_i[0] == 0) return test_free_cnt(netindex, outpin, Tpos{x, y}, inpin);
    return false;
}

// Takes the input for this output and returns true only if a new route record was made. If the
// output already uses the input, the current connection is added to the existing records instead
// and the result is false. A request or a use by another output ends in route_stop.
bool TFPGA_route::set_input_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin,
                                int32_t mux_sel) {
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    Fpga_generic::TKPE_inp& e = inp_rec(x, y, inpin);
    bool result = false;
    if (e.net_i[0] > 0 && !is_net(e.net_i, netindex, outpin))
        route_stop("FATAL ERROR: Input-MUX on Input " + std::to_string(inpin) + " occupied by wrong net: " +
                   net_name(netindex, outpin) + " should be " + net_name(e.net_i[0], e.net_i[1]) + "  " +
                   std::to_string(x) + ":" + std::to_string(y));
    if (is_net(e.net, netindex, outpin)) Correct_inp_mux_con(netindex, outpin, e.inp_mux_arr_idx);
    if (e.net[0] == 0) {
        if (e.net_i[0] == 0) e.net_i[0] = -1;  // held without a request
        TRouteList L(model(), netindex, outpin, true);
        Troute_rec r;
        r.x = x;
        r.y = y;
        r.inpin = inpin;
        r.dir = mux_sel;
        // The record hangs on the previous multiplexer of the connection. c_in_mux_prev moves on
        // to the new record only after the append, so the next one will hang on this one.
        r.prev = E.c_in_mux_prev;
        r.driver_dist = E.c_in_mux_prev > 0 ? 1 : 0;
        // Word 0 of con_arr is the number of connections, here 1, followed by the connection
        // itself.
        r.con_arr = {1, E.c_con_idx};
        const int32_t n = L.append(std::move(r));
        E.c_in_mux_prev = n;
        adjust_free_cnt(netindex, outpin, Tpos{x, y}, inpin, 1);
        e.net = Tnet{netindex, outpin};
        // Keeps the way back to the record, from which Correct_inp_mux_con starts when another
        // connection of this output reuses the input.
        e.inp_mux_arr_idx = n;
        result = true;
    }
    Fpga_generic::sync_inp_hot(x, y, inpin);
    if (!is_net(e.net, netindex, outpin))
        route_stop("FATAL ERROR: Input already occupied:" + frstr(netindex, 8) + "/" + std::to_string(inpin) +
                   frstr(x, 5) + ":" + std::to_string(y));
    return result;
}

// Releases the input only if this output holds it; otherwise nothing happens. The route list is
// not touched, so its record has to be dealt with separately.
void TFPGA_route::del_input_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin) {
    Fpga_generic::TKPE_inp& e = inp_rec(x, y, inpin);
    if (!is_net(e.net, netindex, outpin)) return;
    if (e.net_i[0] == -1) {
        // an unrequested use gives its diagonal sources back; a request keeps them
        e.net_i = Lib_fpga::net0;
        adjust_free_cnt(netindex, outpin, Tpos{x, y}, inpin, 0);
    }
    e.net = Lib_fpga::net0;
    e.mux = 0;
    e.conf_i_mux = -1;
    // Has to follow the changes to the record, as in set_input_mux, so that the synchronised copy
    // takes the new state.
    Fpga_generic::sync_inp_hot(x, y, inpin);
}

// Lets the current connection share an existing route: its number is entered in the chain of
// records starting at the given one, and later multiplexers will hang on that record.
void TFPGA_route::Correct_inp_mux_con(int32_t netindex, int32_t outpin, int32_t inp_mux_arr_idx_loc) {
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    E.c_in_mux_prev = inp_mux_arr_idx_loc;
    const int32_t c = E.c_con_idx;
    TRouteList L(model(), netindex, outpin, true);
    L.chain(inp_mux_arr_idx_loc, [&](int32_t i) {
        // Records without any connection are left alone, and the holds test keeps a connection
        // from being entered twice.
        if (con_count(L.at(i).con_arr) > 0 && !L.holds(i, c)) L.add_con(i, c);
    });
}

void TFPGA_route::set_end_inmux(int32_t netindex, int32_t outpin, const Tnetref& net_con) {
    const int32_t pin = net_con.refpin;
    // The route arrives on the plane of the pin itself, so no alternative input has to be
    // selected.
    if (net_con.plane == pin) return;
    int32_t selector = 0;
    // The range test keeps other pins from indexing alt_plane. They leave the selector at 0 and
    // end in the stop below.
    if (pin >= 1 && pin <= 19) {
        const auto p = static_cast<size_t>(pin);
        if (Fpga_generic::alt_plane[1][p] == net_con.plane) selector = Fpga_generic::alt_dir[1];
        if (Fpga_generic::alt_plane[2][p] == net_con.plane) selector = Fpga_generic::alt_dir[2];
    }
    if (selector == 0)
        route_stop("FATAL ERROR: wrong plane selected on net: " + frstr(netindex, 6) + "_" + std::to_string(outpin));
    // As the input is already held by this output, set_input_mux adds the connection to the
    // existing records and appends none.
    if (is_net(inp_rec(net_con.pos_to.x, net_con.pos_to.y, pin).net, netindex, outpin))
        set_input_mux(netindex, outpin, net_con.pos_to.x, net_con.pos_to.y, pin, selector);
}

// Returns the shared fabric record itself, so writes through it take effect at once. The position
// is checked here but plane is used directly as index, so callers must pass a valid one.
Fpga_generic::TKPE_out_rec& TFPGA_route::outmux_at(int32_t x, int32_t y, int32_t plane) const {
    const Fpga_generic::TFPGA_generic& m = model();
    // Only switch boxes over the cell grid carry output multiplexers.
    if (!Fpga_generic::SB_exists(x, y) || x < 1 || x > m.xsize || y < 1 || y > m.ysize)
        route_stop("FATAL ERROR: KPE Ouput Multiplexer does not exist at position (" + std::to_string(x) + ":" +
                   std::to_string(y) + ")");
    return Fpga_generic::state.fabric.KPE_OUTMUX_arr(x, y)[plane];
}

bool TFPGA_route::test_KPE_OUTMUX(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t plane) {
    const Fpga_generic::TKPE_out_rec& r = outmux_at(x, y, plane);
    if (r.KPEplane == 0 || outmux_count(r.con_arr) == 0) return true;
    // Looking at the first entry is enough as long as all users belong to one output, which the
    // foreign_before test in set_KPE_OUTMUX is there to keep.
    return is_net(r.con_arr[1].net, netindex, outpin);
}

bool TFPGA_route::set_KPE_OUTMUX(int32_t netindex, int32_t outpin, int32_t con, int32_t x, int32_t y, int32_t plane) {
    Fpga_generic::TKPE_out_rec& r = outmux_at(x, y, plane);
    r.KPEplane = plane;
    TOutmux o(r, x, y, plane);
    if (o.foreign_before(netindex, outpin, con) > 0)
        route_stop("FATAL ERROR: Double assignment of KPE Outmux at position (" + std::to_string(x) + ":" +
                   std::to_string(y) + ") for net " + std::to_string(netindex) + " output " + std::to_string(outpin));
    // One entry per connection: a repeated call adds nothing, so a single del_KPE_OUTMUX undoes
    // it.
    if (o.find(netindex, outpin, con) == 0) o.append(netindex, outpin, con);
    return true;
}

bool TFPGA_route::del_KPE_OUTMUX(int32_t netindex, int32_t outpin, int32_t con, int32_t x, int32_t y, int32_t plane) {
    Fpga_generic::TKPE_out_rec& r = outmux_at(x, y, plane);
    if (r.KPEplane == 0) return false;
    TOutmux o(r, x, y, plane);
    const int32_t k = o.find(netindex, outpin, con);
    if (k == 0) return false;
    o.remove_at(k);
    // The multiplexer becomes free for other nets only when its last connection is gone, since
    // several connections of one output can share it.
    if (o.count() == 0) {
        r.KPEplane = 0;
        r.conf_out_mux = -1;
    }
    return true;
}

void TFPGA_route::assign_chain_outmux(int32_t netindex, int32_t outpin, int32_t plane, int32_t con) {
    const Tpos p = elem(netindex).place_pos;
    // Planes up to 8 leave the driver without an output multiplexer, and drivers outside the core
    // have none to set, so both cases are passed over silently.
    if (plane <= 8 || !model().check_on_die_core(p.x, p.y)) return;
    int32_t sx = 0, sy = 0;
    model().KPE_to_SB_OUTMUX_pos(p.x, p.y, outpin, plane, sx, sy);
    set_KPE_OUTMUX(netindex, outpin, con, sx, sy, plane);
}

}  // namespace Fpga_route
