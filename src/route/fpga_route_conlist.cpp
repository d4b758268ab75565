// The connection list: every connection of the placed design in routing
// order, and the requests of the sink inputs that are still to be routed.
#include "common/sort_generic.h"
#include "netlist/newnet.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

// Rebuilds the connection data of the whole netlist by calling get_netindex_data for every line.
// The net counter and fan-out statistics are cleared first, so a repeated call starts from zero.
void TFPGA_route::get_all_connections() {
    Fpga_generic::TFPGA_generic& m = model();
    auto& g = Fpga_generic::state;
    m.net_cnt = 0;
    // Clears entries 0 to maxFOstat inclusive, capped at the array's size. A maxFOstat of 4 clears
    // five entries, and a negative one still clears entry 0.
    const auto fo_end = std::min(g.FO_stat.size(), static_cast<size_t>(std::max(0, g.maxFOstat)) + 1);
    std::fill(g.FO_stat.begin(), g.FO_stat.begin() + static_cast<std::ptrdiff_t>(fo_end), 0);
    const int32_t end = Newnet::component_end();
    for (int32_t k = 1; k < end; ++k) m.get_netindex_data(k, 0, 0);
}

void TFPGA_route::set_KPE_inp_pos(int32_t netindex) {
    Fpga_generic::TFPGA_generic& m = model();
    if (netindex == 0) return;
    const Caeconst::Tnetline* P = m.Net->netline(netindex);
    if (P == nullptr) return;
    const Caeconst::Tnetline& S = *P;
    const int32_t end = Newnet::component_end();
    int32_t output = 1;
    // Entry 0 holds the input count, so the walk starts past the inputs: with 19 inputs at index
    // 22. A -2 moves on to the next output and -4 ends the list.
    for (size_t i = static_cast<size_t>(S.at(0)) + 3; i < S.size();) {
        const int32_t w = S[i];
        if (w == -4) break;
        if (w == -2) {
            ++output;
            i += 3;
            continue;
        }
        ++i;
        const int32_t sink = Fpga_utils::line(w);
        const int32_t pin = Fpga_utils::Pin(w & 0x1FF);
        // Pins above 11 get no request here, which includes 14 and 17, the pins served by the CP
        // lines.
        if (sink >= end || pin > 11) continue;
        const Lib_fpga::TKPE_Elem& s = elem(sink);
        if (s.special_comp != 0) continue;
        const Tpos pos = s.place_pos;
        if (inp_rec(pos.x, pos.y, pin).net[0] != 0) continue;  // routed or prerouted already
        adjust_free_cnt(netindex, output, pos, pin, 1);
        Fpga_generic::TKPE_inp& r = inp_rec(pos.x, pos.y, pin);
        r.net_i = Tnet{netindex, output};
        r.inp_mux_arr_idx = 0;
        r.con_to_inp = m.search_con(Tnet{netindex, output}, Tnet{sink, pin});
        Fpga_generic::sync_inp_hot(pos.x, pos.y, pin);
        Fpga_generic::TKPE_inp_hot& h = inp_hot(pos.x, pos.y, pin);
        h.maze_net = Lib_fpga::net0;
        h.maze_nr = 0;
    }
}

void TFPGA_route::set_all_KPE_inp_pos() {
    const int32_t end = Newnet::component_end();
    for (int32_t k = 1; k < end; ++k) set_KPE_inp_pos(k);
}

// Flattens the fan-out tables into one list. Each entry holds driver line, output, connection
// number, sink line and the sink's x and y.
void TFPGA_route::get_all_nets(Tnetconarr& netconarr) {
    last_netindex = 0;
    const Fpga_generic::TFPGA_generic& m = model();
    const int32_t end = Newnet::component_end();
    netconarr.resize(1);  // a rebuild keeps the storage of the last one
    for (int32_t l = 1; l < end; ++l) {
        if (m.Net->netline(l) == nullptr) continue;
        const auto& tab = m.KPE_array.at(static_cast<size_t>(l)).p_netline_arr;
        const int32_t outputs = outputs_of(m.KPE_array.at(static_cast<size_t>(l)));
        for (int32_t o = 1; o <= outputs; ++o) {
            const auto& row = tab[static_cast<size_t>(o)];
            // Record 0 of a row carries the connection count in refline. It is capped by the
            // records present, so a count of 5 in a row of 4 records reads 3.
            const int32_t n = std::min<int32_t>(row[0].refline, static_cast<int32_t>(row.size()) - 1);
            for (int32_t c = 1; c <= n; ++c) {
                const Tnetref& t = row[static_cast<size_t>(c)];
                netconarr.push_back(Tnetcon{l, o, c, t.refline, t.pos_to.x, t.pos_to.y});
            }
        }
    }
    // Entry 0 holds the number of connections, which sort_netindex_FO reads back; an empty list
    // gives 0.
    netconarr[0] = Tnetcon{static_cast<int32_t>(netconarr.size()) - 1, 0, 0, 0, 0, 0};
}

// The comparators receive only two entries, so the tables they look up must be put into the shared
// state before sorting starts.
void TFPGA_route::sort_netindex_FO(Tnetconarr& netconarr) {
    state.PKPE_array = &model().KPE_array;
    state.KPE_glbout = model().glbout;
    if (netconarr.empty()) return;
    const int32_t n = std::min<int32_t>(netconarr[0][0], static_cast<int32_t>(netconarr.size()) - 1);
    if (Fpga_generic::options._speed)
        Sort_generic::QuickSort(netconarr, 1, n, sort_nets_cmp_speed);
    else
        Sort_generic::QuickSort(netconarr, 1, n, sort_nets_cmp);
}

namespace {

// The fan-out record of a list entry and its output's connection count.
struct Keys {
    // Points into the fan-out table or at a shared default record, never null, so compare can
    // dereference it unchecked.
    const Tnetref* con;
    int32_t count;
};

Keys keys_of(const Tnetcon& e) {
    static const Tnetref none{};
    if (state.PKPE_array == nullptr) return {&none, 0};
    const auto& arr = *state.PKPE_array;
    if (e[0] < 0 || static_cast<size_t>(e[0]) >= arr.size()) return {&none, 0};
    const auto& tab = arr[static_cast<size_t>(e[0])].p_netline_arr;
    if (e[1] < 1 || static_cast<size_t>(e[1]) >= tab.size()) return {&none, 0};
    const auto& row = tab[static_cast<size_t>(e[1])];
    const bool has = e[2] >= 1 && static_cast<size_t>(e[2]) < row.size();
    // A bad connection number on a valid output still yields that output's real count.
    return {has ? &row[static_cast<size_t>(e[2])] : &none, row[0].refline};
}

// Gives 0 when the sink has no weight table or its line or pin is out of range.
int32_t weight_of(const Tnetref& t) {
    if (state.PKPE_array == nullptr) return 0;
    const auto& arr = *state.PKPE_array;
    if (t.refline < 0 || static_cast<size_t>(t.refline) >= arr.size()) return 0;
    const auto& w = arr[static_cast<size_t>(t.refline)].p_inp_weight;
    if (!w || t.refpin < 0 || static_cast<size_t>(t.refpin) >= w->size()) return 0;
    return (*w)[static_cast<size_t>(t.refpin)];
}

// a sorts after b; optionally the sink input's timing weight first.
bool compare(const Tnetcon& a, const Tnetcon& b, bool speed) {
    const Keys ka = keys_of(a), kb = keys_of(b);
    const int32_t glb = state.KPE_glbout;
    const bool ga = a[0] == glb, gb = b[0] == glb;
    // True means a goes later, so if only b is on the global clock, a moves behind it.
    if (ga != gb) return gb;  // the global clock's connections first
    if (ga) {
        // Within one clock output the sinks run by ascending x, then ascending y.
        if (a[0] == b[0] && a[1] == b[1])
            return ka.con->pos_to.x > kb.con->pos_to.x ||
                   (ka.con->pos_to.x == kb.con->pos_to.x && ka.con->pos_to.y > kb.con->pos_to.y);
        return ka.count < kb.count;
    }
    if (speed) {
        const int32_t wa = weight_of(*ka.con), wb = weight_of(*kb.con);
        // The heavier input goes first: weights 2 and 7 return true for a, placing it after b.
        if (wa != wb) return wa < wb;
    }
    // Fewer alternatives come first, then the longer distance, then the output with more
    // connections.
    if (ka.con->alt_cnt != kb.con->alt_cnt) return ka.con->alt_cnt > kb.con->alt_cnt;
    if (ka.con->manh_dist != kb.con->manh_dist) return ka.con->manh_dist < kb.con->manh_dist;
    if (ka.count != kb.count) return ka.count < kb.count;
    // The last ties fall to ascending line, output and connection number, so distinct connections
    // outside the global clock never compare equal.
    if (a[0] != b[0]) return a[0] > b[0];
    if (a[1] != b[1]) return a[1] > b[1];
    return a[2] > b[2];
}

}  // namespace

bool sort_nets_cmp(const Tnetcon& a, const Tnetcon& b) { return compare(a, b, false); }
bool sort_nets_cmp_speed(const Tnetcon& a, const Tnetcon& b) { return compare(a, b, true); }

}  // namespace Fpga_route
