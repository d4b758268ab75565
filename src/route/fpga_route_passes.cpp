// Routing of one connection through the router's strategies, the nearby-sink
// search of high fan-out outputs, and the passes over the connection list.
#include <algorithm>
#include <vector>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

using Strings_::frstr;

namespace {

constexpr int32_t last_pass = 50;
// A rip-up pass that does not lower the best count of unrouted connections
// by one in 50 of it (by one at least) has stalled: a new best by a few
// connections out of thousands is no way out. After so many stalled passes
// in a row the design is taken as unroutable.
constexpr int32_t stall_limit = 8;
constexpr int32_t stall_gain_share = 50;
// The first pass whose rip-ups cascade to the deepest level.
constexpr int32_t deepest_level_pass = 21;

// A pass reads every connection's fan-out row through the element record
// and two list levels, each a likely cache miss, while most connections are
// routed already and cost little else. The connections a few places ahead
// have their next level fetched, one level per distance, so that the pass
// finds them in the cache; only reads, nothing is made.
void fetch_ahead(const Fpga_generic::TFPGA_generic& m, const Tnetconarr& list, int32_t n, int32_t i) {
    const auto& arr = m.KPE_array;
    const int32_t last = std::min<int32_t>(n, static_cast<int32_t>(list.size()) - 1);
    auto table = [&](int32_t k) -> const Lib_fpga::Tnetline_arr* {
        if (k > last) return nullptr;
        const int32_t e = list[static_cast<size_t>(k)][0];
        if (e < 1 || static_cast<size_t>(e) >= arr.size()) return nullptr;
        return &arr[static_cast<size_t>(e)].p_netline_arr;
    };
    auto row = [&](int32_t k) -> const Lib_fpga::Tnetline_row* {
        const Lib_fpga::Tnetline_arr* t = table(k);
        if (t == nullptr || t->is_reset()) return nullptr;
        const int32_t o = list[static_cast<size_t>(k)][1];
        if (o < 0 || static_cast<size_t>(o) >= t->size()) return nullptr;
        return &(*t)[static_cast<size_t>(o)];
    };
    if (const auto* t = table(i + 16)) __builtin_prefetch(t);
    if (const auto* t = table(i + 12); t != nullptr && !t->is_reset()) __builtin_prefetch(&t->cvec());
    if (const auto* t = table(i + 8); t != nullptr && !t->is_reset()) {
        const int32_t o = list[static_cast<size_t>(i + 8)][1];
        if (o >= 0 && static_cast<size_t>(o) < t->size()) __builtin_prefetch(&(*t)[static_cast<size_t>(o)]);
    }
    if (const auto* r = row(i + 4); r != nullptr && !r->is_reset()) __builtin_prefetch(&r->cvec());
    if (const auto* r = row(i + 2); r != nullptr && !r->is_reset()) {
        const int32_t c = list[static_cast<size_t>(i + 2)][2];
        __builtin_prefetch(r->cvec().data());
        if (c > 0 && static_cast<size_t>(c) < r->size()) __builtin_prefetch(&(*r)[static_cast<size_t>(c)]);
    }
}
// A compact placement that the driver may place again is given up sooner:
// when so many rip-up passes in a row leave no fewer connections than the
// best rip-up pass before them while many are left (a few dozen are local
// conflicts the deeper passes settle; one in 200 is a region its switch
// boxes cannot carry), the deeper passes would only spend minutes finding
// that out. The first rip-up pass often leaves more than the passes before
// it, so only rip-up passes are compared.
constexpr int32_t compact_stall_limit = 3;
constexpr int32_t compact_stall_left = 64;
constexpr int32_t compact_stall_share = 200;
// A maze attempt that rips up and fails makes all planes eligible again; so
// many times per connection at most, so that two nets cannot take turns forever.
constexpr int32_t maze_retries = 100;
// Rounds of sink moves after the passes stall, and the negotiated passes
// of a round; a round ends early after so many passes without a new best.
constexpr int32_t rescue_rounds = 3;
constexpr int32_t rescue_passes = 12;
constexpr int32_t rescue_idle = 4;

uint64_t output_key(int32_t netindex, int32_t outpin) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(netindex)) << 32) | static_cast<uint32_t>(outpin);
}

// Sink pin and its alternative planes; none for pins without them.
std::array<int32_t, 3> alt_pins_of(int32_t refpin) {
    if (refpin < 1 || refpin > Lib_fpga::planes) return {refpin, 0, 0};
    const auto p = static_cast<size_t>(refpin);
    return {refpin, Fpga_generic::alt_plane[1][p], Fpga_generic::alt_plane[2][p]};
}

}  // namespace

// Kept in step by route_report and route_ripup_output while passes 4 and 5
// run: those passes read an output's unrouted count for every entry.
void track_routed_change(int32_t netindex, int32_t outpin, int32_t delta) {
    auto& counts = state.unrouted_of_output;
    if (counts.empty()) return;
    if (const auto it = counts.find(output_key(netindex, outpin)); it != counts.end()) it->second += delta;
}

bool TFPGA_route::route_connect(const Tnetcon& netcon) {
    const int32_t netindex = netcon[0], outpin = netcon[1];
    int32_t con = netcon[2];
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    auto& tab = E.p_netline_arr;
    if (outpin < 1 || static_cast<size_t>(outpin) >= tab.size())
        route_stop("FATAL internal ERROR: net " + net_name(netindex, outpin) + " has no connections");
    auto connection = [&]() -> Tnetref& {
        auto& row = tab[static_cast<size_t>(outpin)];
        if (con < 1 || static_cast<size_t>(con) >= row.size())
            route_stop("FATAL internal ERROR: connection " + std::to_string(con) + " of net " +
                       net_name(netindex, outpin) + " not found");
        return row[static_cast<size_t>(con)];
    };
    auto header = [&]() -> Troute_rec& {
        TRouteList L(model(), netindex, outpin, false);
        return L.at(0);
    };
    const int32_t fan_out = model().FO(netindex, outpin);

    int32_t alt_input_cnt = 0;
    int32_t c_mux_idx = header().x;
    int32_t hi_mux_idx = 0;
    bool first = true;
    bool result = false;
    for (;;) {
        auto& segs = state.route_segment_arr;
        if (segs.empty()) segs.resize(1);
        segs[0].xy_mode = 0;
        state.route_segment_con = 0;
        int32_t mode_i = 0;
        state.local_skew_long_connect = state.skew_long_connect;
        bool own_alt = state.use_alt_planes;
        bool own_maze = state.maze_enable;
        result = false;
        bool con_found = false;
        E.c_con_idx = con;

        const Tnetref head = tab[static_cast<size_t>(outpin)][0];
        const Tpos pos_from = head.pos_to;
        if (head.clk_cnt > 0) {
            state.local_skew_long_connect = false;
            own_alt = own_maze = true;
        }
        Troute_rec& h = header();
        h.prev = 0;
        h.y = h.x + 1;

        const Tnetref t = connection();
        // Pins without an input multiplexer have neither join nor route here.
        if (t.refpin < 1 || t.refpin > Lib_fpga::planes) return false;
        const Tpos dest_pos = t.pos_to;
        const std::array<int32_t, 3> alt_pins = alt_pins_of(t.refpin);
        const int32_t majo = static_cast<size_t>(outpin) < E.p_majo_plane.size()
                                 ? E.p_majo_plane[static_cast<size_t>(outpin)]
                                 : 0;
        int32_t used_pin = 0;
        for (int32_t j = 0; j <= input_alt_planes; ++j)
            if (alt_pins[static_cast<size_t>(j)] == majo) used_pin = j;

        if (Check_inp_connected(netindex, outpin, con, tab, alt_pins)) {
            set_end_inmux(netindex, outpin, connection());
            return true;
        }

        if (own_alt) {
            used_pin = 0;
            if (fan_out <= 10 && head.clk_cnt <= 0) {
                for (int32_t j = 1; j <= input_alt_planes; ++j)
                    if (state.mux_cnt_arr.at(static_cast<size_t>(alt_pins[static_cast<size_t>(j)])) <
                        state.mux_cnt_arr.at(static_cast<size_t>(alt_pins[static_cast<size_t>(used_pin)])))
                        used_pin = j;
            }
        }
        const int32_t start_pin = used_pin;
        std::array<bool, 3> tried{};
        auto all_tried = [&] { return tried[0] && tried[1] && tried[2]; };

        // Direct candidates, planned without commit; the cheapest is laid.
        bool planned = false;
        Tpos d_pos, e_pos;
        int32_t m_cnt = 0;
        for (;;) {
            const int32_t routepin = alt_pins[static_cast<size_t>(used_pin)];
            if (routepin == 0) break;
            tried[static_cast<size_t>(used_pin)] = true;
            if (used_pin == 0 || test_input_mux(netindex, outpin, dest_pos.x, dest_pos.y, routepin)) {
                const int32_t last_route_segment_con = state.route_segment_arr[0].xy_mode;
                mode_i = 4217;
                route_segment_opt(pos_from, dest_pos, d_pos, e_pos, routepin, netindex, outpin, -1, mode_i, true, m_cnt);
                planned = true;
                state.route_segment_con = state.route_segment_arr[0].xy_mode;
                if (state.route_segment_con != last_route_segment_con)
                    state.route_segment_arr.at(static_cast<size_t>(state.route_segment_con)).used_pin = used_pin;
            }
            if (!own_alt) break;
            const bool finished = all_tried();
            used_pin = (used_pin + 1) % 3;
            if (state.route_segment_arr.at(static_cast<size_t>(state.route_segment_con)).exit_mode == 1 || finished)
                break;
        }

        Troute_segment_rec s;
        if (planned && state.route_segment_arr[0].xy_mode >= 1) {
            auto& sg = state.route_segment_arr;
            int32_t chosen = sg[0].xy_mode;
            if (sg.at(static_cast<size_t>(chosen)).exit_mode != 1) {
                chosen = 1;
                for (int32_t k = 2; k <= sg[0].xy_mode; ++k)
                    if (sg[static_cast<size_t>(k)].m_cnt < sg[static_cast<size_t>(chosen)].m_cnt) chosen = k;
            }
            state.route_segment_con = chosen;
            s = sg[static_cast<size_t>(chosen)];
            if (s.exit_mode == 2) {
                if (state.test_before_commit) state.test_before_commit();
                con_found = route_segment(s.xy_mode, s.drive_pos, s.dest_pos, s.refpin, s.dir, s.netindex, s.outpin,
                                          s.dir_dest, 1, s.input_buf, true, s.m_cnt);
                s.c_in_mux_prev = elem(s.netindex).c_in_mux_prev;
            } else {
                con_found = true;
            }
            if (con_found) {
                elem(s.netindex).c_in_mux_prev = s.c_in_mux_prev;
                route_segment_opt_end(s.netindex, s.outpin, s.refpin, s.input_dir1, s.input_dir2, s.min_idx, s.m_cnt,
                                      s.input_buf, s.drive_pos, s.dest_pos, s.intm_pos, s.initial_dest_pos, d_pos,
                                      e_pos);
                if (s.used_pin > 0)
                    set_input_mux(s.netindex, s.outpin, s.initial_dest_pos.x, s.initial_dest_pos.y, alt_pins[0],
                                  Fpga_generic::alt_dir[static_cast<size_t>(s.used_pin)]);
            }
        }
        if (con_found) {
            if (const int32_t prev = header().prev; prev > 0) {
                Correct_mux_con(netindex, outpin, prev, con);
                release_off_chain(netindex, outpin, con);
            }
            route_report(s.netindex, s.outpin, con, s.refpin, s.m_cnt, pos_from, s.dest_pos, d_pos, e_pos,
                         Troute_mode::xy);
        }

        // Negotiating, a connection displaces others only when no plane has
        // room for it.
        if (!con_found && own_maze && state.negotiate && state.maze_ripup) {
            state.maze_ripup = false;
            for (int32_t j = 0; j <= input_alt_planes && !con_found; ++j) {
                const int32_t p = (start_pin + j) % 3;
                const int32_t routepin = alt_pins[static_cast<size_t>(p)];
                if (j > 0 && !own_alt) break;
                if (routepin != 0 && (p == 0 || test_input_mux(netindex, outpin, dest_pos.x, dest_pos.y, routepin)))
                    con_found = route_maze_reverse(netindex, outpin, p, alt_pins, con, state.l_cnt + 1, 1, m_cnt);
            }
            state.maze_ripup = true;
        }
        if (!con_found && own_maze) {
            used_pin = start_pin;
            tried = {};
            int32_t retries = 0;
            for (;;) {
                const int32_t routepin = alt_pins[static_cast<size_t>(used_pin)];
                tried[static_cast<size_t>(used_pin)] = true;
                if (routepin != 0 &&
                    (used_pin == 0 || test_input_mux(netindex, outpin, dest_pos.x, dest_pos.y, routepin))) {
                    const int32_t ripups = state.ripup_global_cnt;
                    con_found = route_maze_reverse(netindex, outpin, used_pin, alt_pins, con, state.l_cnt + 1, 1, m_cnt);
                    if (!con_found && state.ripup_global_cnt != ripups && retries++ < maze_retries) tried = {};
                }
                if (con_found || !own_alt) break;
                const bool finished = all_tried();
                used_pin = (used_pin + 1) % 3;
                if (finished) break;
            }
        }

        if (con_found) {
            E.c_con_idx = con;
            set_end_inmux(netindex, outpin, connection());
            result = true;
        }
        if (first) {
            hi_mux_idx = header().x;
            first = false;
        }
        bool finished = true;
        Check_alt_inpins(netindex, outpin, alt_input_cnt, c_mux_idx, hi_mux_idx, con, finished);
        if (finished) return result;
    }
}

void TFPGA_route::Check_alt_inpins(int32_t netindex, int32_t outpin, int32_t& alt_input_cnt, int32_t& c_mux_idx,
                                   int32_t& hi_mux_idx, int32_t& new_con, bool& finished) {
    finished = true;
    if (model().FO(netindex, outpin) < 10) return;
    const Tnet me{netindex, outpin};
    bool first = true;
    int32_t i = 0;
    Tpos P1, P2;
    for (;;) {
        if (alt_input_cnt == 0) {
            if (hi_mux_idx <= c_mux_idx) return;
            c_mux_idx += 1;
        }
        if (alt_input_cnt == 0 || first) {
            first = false;
            TRouteList L(model(), netindex, outpin, false);
            // An entry emptied or trimmed since gives no positions: on with the next one.
            if (!L.has_entry(c_mux_idx) || c_mux_idx > L.count()) {
                alt_input_cnt = 0;
                continue;
            }
            const Troute_rec e = L.at(c_mux_idx);
            i = e.inpin;
            if (e.dir == 0 || e.x == -10 || i < 1 || i > Lib_fpga::planes) {
                alt_input_cnt = 0;
                continue;
            }
            P1 = step(Tpos{e.x, e.y}, e.dir, 1);
            P2 = step(P1, e.dir, 1);
        }
        alt_input_cnt += 1;
        Tpos C, beside;
        bool diagonal = true;
        switch (alt_input_cnt) {
            case 1: C = P1, diagonal = false; break;
            case 2: C = {P1.x + 1, P1.y + 1}, beside = P1; break;
            case 3: C = {P1.x - 1, P1.y - 1}, beside = P1; break;
            case 4: C = P2, diagonal = false; break;
            case 5: C = {P2.x + 1, P2.y + 1}, beside = P2; break;
            case 6: C = {P2.x - 1, P2.y - 1}, beside = P2; break;
            default: alt_input_cnt = 0; continue;
        }
        if (!model().check_on_die_core(C.x, C.y)) continue;
        if (diagonal && model().check_on_die(beside.x, beside.y)) {
            const Fpga_generic::TKPE_inp& b = inp_rec(beside.x, beside.y, i);
            if (!(b.net_i == me || (b.net_i[0] == 0 && b.net[0] == 0))) continue;
        }
        const Fpga_generic::TKPE_inp& r = inp_rec(C.x, C.y, i);
        if (r.net_i == me && r.net == Lib_fpga::net0) {
            new_con = r.con_to_inp;
            finished = false;
            return;
        }
    }
}

void TFPGA_route::route_netindex(const Tnetcon& netcon, int32_t mode) {
    const int32_t netindex = netcon[0], outpin = netcon[1], con = netcon[2];
    if (netindex == 0 || model().FO(netindex, outpin) == 0) return;
    // Fetched anew each time: a relocation while routing may rebuild the lists.
    auto connection = [&]() -> Tnetref& {
        auto& row = elem(netindex).p_netline_arr.vec().at(static_cast<size_t>(outpin));
        if (con < 1 || static_cast<size_t>(con) >= row.size())
            route_stop("FATAL internal ERROR: connection " + std::to_string(con) + " of net " +
                       net_name(netindex, outpin) + " not found");
        return row[static_cast<size_t>(con)];
    };
    if (state.mux_limit_cnt <= 0) {
        // No route fits the limit: an unrouted connection still counts as such.
        if (!connection().routed) route_stat(connection());
        return;
    }

    if (mode != 5) {
        state.l_cnt = 100 * mode;
        state.change_dir_mux_val = 110;
    }
    if (mode <= 2) {
        state.block_cnt = 1;
        state.maze_enable = state.maze_ripup = state.use_alt_planes = state.long_routes_alt_cnt3 = false;
    } else if (mode == 3) {
        state.block_cnt = 1;
        state.maze_enable = state.maze_ripup = false;
        state.use_alt_planes = state.long_routes_alt_cnt3 = true;
    } else if (mode == 4) {
        state.block_cnt = 0;
        state.maze_enable = true;
        state.maze_ripup = state.use_alt_planes = false;
        state.mux_limit_cnt = 10000;
    } else if (mode == 6) {
        state.block_cnt = 1;
        state.maze_enable = state.maze_ripup = false;
        state.use_alt_planes = true;
        state.ripup_global_cnt = 0;
    } else if (mode == 7) {
        state.block_cnt = 0;
        state.maze_enable = true;
        state.use_alt_planes = false;
        state.mux_limit_cnt = (model().xsize + model().ysize) / 4;
    } else if (mode == 8) {
        state.block_cnt = 0;
        state.maze_enable = state.use_alt_planes = true;
    } else if (mode >= 9) {
        state.block_cnt = 0;
        state.maze_enable = state.maze_ripup = true;
        state.con_level = mode <= 14 ? 1 : mode < deepest_level_pass ? 2 : 20;
    }

    // Unrouted connections of the output, kept per output in passes 4 and 5.
    auto unrouted = [&] {
        const auto it = state.unrouted_of_output.find(output_key(netindex, outpin));
        return it != state.unrouted_of_output.end() ? it->second : 0;
    };
    const int32_t n_o = model().FO(netindex, outpin);
    if (mode != 5) {
        bool route_it = !connection().routed;
        if (route_it && mode == 4) {
            const int32_t u = unrouted();
            route_it = u > 0 && n_o / u > 2;
        }
        if (route_it && !route_connect(netcon)) error_msg(netcon);
        if (!state.negotiate_victims.empty()) relay_negotiate_victims();
    } else {
        const int32_t u = unrouted();
        if (u > 0 && n_o / u < 3 && connection().routed) route_ripup_output(Tnet{netindex, outpin}, con, 0);
    }
    route_stat(connection());
}

void TFPGA_route::relay_negotiate_victims() {
    const bool ripup = state.maze_ripup, alt = state.use_alt_planes, maze = state.maze_enable;
    state.maze_ripup = false;
    state.use_alt_planes = state.maze_enable = true;
    while (!state.negotiate_victims.empty()) {
        const Fpga_generic::Tcon_rec v = state.negotiate_victims.back();
        state.negotiate_victims.pop_back();
        const auto& tab = elem(v.net[0]).p_netline_arr;
        if (v.net[1] < 1 || static_cast<size_t>(v.net[1]) >= tab.size()) continue;
        const auto& row = tab[static_cast<size_t>(v.net[1])];
        if (v.con < 1 || static_cast<size_t>(v.con) >= row.size() || row[static_cast<size_t>(v.con)].routed) continue;
        route_connect(Tnetcon{v.net[0], v.net[1], v.con, 0, 0, 0});
    }
    state.maze_ripup = ripup;
    state.use_alt_planes = alt;
    state.maze_enable = maze;
}

void TFPGA_route::error_msg(const Tnetcon& netcon) {
    if (!Fpga_generic::options._verbose) return;
    const int32_t netindex = netcon[0], outpin = netcon[1], con = netcon[2];
    const auto& row = elem(netindex).p_netline_arr.vec().at(static_cast<size_t>(outpin));
    const Tnetref& t = row.cvec().at(static_cast<size_t>(con));
    const Tpos from = row[0].pos_to;
    Console::writeln("-> Net: con:" + std::to_string(con) + frstr(netindex, 6) + "_" + std::to_string(outpin) +
                     " -> " + std::to_string(t.refline) + "/" + std::to_string(t.refpin) + frstr(from.x, 4) + ":" +
                     frstr(from.y, 2) + "  ->" + frstr(t.pos_to.x, 4) + ":" + frstr(t.pos_to.y, 2) +
                     "    not routed!");
}

std::string TFPGA_route::unrouted_region() const {
    // the middle half of the drivers' and sinks' coordinates: where most of
    // the unrouted connections meet, not the whole die a few far ones span
    std::vector<int32_t> xs, ys;
    const Tnetconarr& list = state.netconarr;
    const int32_t cnt = list.empty() ? 0 : std::min<int32_t>(list[0][0], static_cast<int32_t>(list.size()) - 1);
    for (int32_t i = 1; i <= cnt; ++i) {
        const Tnetcon& e = list[static_cast<size_t>(i)];
        if (e[0] == 0 || model().FO(e[0], e[1]) == 0) continue;
        const auto& row = model().KPE_array.at(static_cast<size_t>(e[0])).p_netline_arr.cvec().at(static_cast<size_t>(e[1]));
        if (e[2] < 1 || static_cast<size_t>(e[2]) >= row.size() || row[static_cast<size_t>(e[2])].routed) continue;
        for (const Tpos p : {row[0].pos_to, row[static_cast<size_t>(e[2])].pos_to}) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
    }
    if (xs.empty()) return "";
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    const size_t lo = (xs.size() - 1) / 4, hi = xs.size() - 1 - lo;
    return " Congested region: x " + std::to_string(xs[lo]) + ".." + std::to_string(xs[hi]) + ", y " +
           std::to_string(ys[lo]) + ".." + std::to_string(ys[hi]);
}

int32_t TFPGA_route::count_unrouted() const {
    int32_t n = 0;
    const Tnetconarr& list = state.netconarr;
    const int32_t cnt = list.empty() ? 0 : std::min<int32_t>(list[0][0], static_cast<int32_t>(list.size()) - 1);
    for (int32_t i = 1; i <= cnt; ++i) {
        fetch_ahead(model(), list, cnt, i);
        const Tnetcon& e = list[static_cast<size_t>(i)];
        if (e[0] == 0 || model().FO(e[0], e[1]) == 0) continue;
        const auto& row = model().KPE_array.at(static_cast<size_t>(e[0])).p_netline_arr.cvec().at(static_cast<size_t>(e[1]));
        if (e[2] >= 1 && static_cast<size_t>(e[2]) < row.size() && !row[static_cast<size_t>(e[2])].routed) ++n;
    }
    return n;
}

void TFPGA_route::route_connections() {
    auto& g = Fpga_generic::state;
    state.max_manhattan_dist = model().xsize + model().ysize;
    state.mux_limit_cnt = 10000;
    const Tnetconarr& list = state.netconarr;
    // Each call negotiates anew.
    struct End_negotiation {
        ~End_negotiation() {
            state.negotiate = false;
            state.negotiate_victims.clear();
        }
    } const end_negotiation;
    state.negotiate = false;
    state.mux_history.clear();
    // Negotiation takes over from the first rip-up pass that stalls or
    // displaces far more than it has to route. The pass after a stalled one
    // runs on the passes' own rip-up, whose cascades settle the local
    // conflicts of the last few connections.
    bool negotiating = false, last_stalled = false;
    int32_t best = INT32_MAX, best_gain = INT32_MAX, stalled = 0;
    int32_t best_ripup = INT32_MAX, stalled_ripup = 0;
    const Lib_fpga::T_box& box = model().place_bound_box;
    // a compact box that came out as the whole chip has nothing to loosen
    const bool whole_chip = box.low.x <= 1 && box.low.y <= 1 && box.high.x >= model().xsize && box.high.y >= model().ysize;
    const bool may_loosen = state.may_place_again && !whole_chip;
    auto clear_statistics = [&] {
        for (auto* a : {&g.r_stat_inputs_routed, &g.r_stat_inputs_UNrouted, &g.r_stat_plane_used_routed,
                        &g.r_stat_mux_routed})
            std::fill(a->begin(), a->end(), 0);
    };
    auto pass_end = [&](int32_t k) {
        state.unrouted_of_output.clear();
        route_mux_statistics();
        if (Fpga_generic::options._verbose) {
            model().analyze_used_mux();
            Console::writeln();
            Fpga_utils::print_elapsed("Time (s):");
        }
        Console::writeln("mode:" + std::to_string(k));
    };
    auto entries = [&] { return list.empty() ? 0 : std::min<int32_t>(list[0][0], static_cast<int32_t>(list.size()) - 1); };
    int32_t k = 1;
    for (; k <= last_pass; ++k) {
        clear_statistics();
        const int32_t n = entries();
        state.unrouted_of_output.clear();
        if (k == 4 || k == 5) {
            for (int32_t i = 1; i <= n; ++i) {
                const Tnetcon& e = list[static_cast<size_t>(i)];
                if (e[0] == 0) continue;
                const auto [it, fresh] = state.unrouted_of_output.try_emplace(output_key(e[0], e[1]), 0);
                if (!fresh) continue;
                const auto& tab = elem(e[0]).p_netline_arr;
                if (e[1] < 1 || static_cast<size_t>(e[1]) >= tab.size()) continue;
                const auto& row = tab[static_cast<size_t>(e[1])];
                const int32_t c = std::min<int32_t>(row[0].refline, static_cast<int32_t>(row.size()) - 1);
                for (int32_t j = 1; j <= c; ++j) it->second += row[static_cast<size_t>(j)].routed ? 0 : 1;
            }
        }
        state.negotiate = negotiating && !last_stalled;
        const int32_t ripups_before = state.ripup_global_cnt;
        const int32_t ripup_budget = k >= 9 && !state.negotiate ? 2 * count_unrouted() + 64 : 0;
        for (int32_t i = 1; i <= n; ++i) {
            fetch_ahead(model(), list, n, i);
            route_netindex(list[static_cast<size_t>(i)], k);
            // a rip-up pass that displaces far more than it has to route does not converge
            if (ripup_budget > 0 && !state.negotiate && state.ripup_global_cnt - ripups_before > ripup_budget)
                state.negotiate = negotiating = true;
        }
        pass_end(k);
        if (g.r_stat_inputs_UNrouted[0] == 0) return;
        if (k == 5) continue;  // it only rips up
        // The pass counter also counts connections ripped up and routed again.
        const int32_t left = count_unrouted();
        last_stalled = left >= best && k >= 9;
        if (left < best) best = left;
        else if (k >= 9) negotiating = true;
        if (left <= best_gain - std::max(1, best_gain / stall_gain_share)) {
            best_gain = left;
            stalled = 0;
        } else if (k >= 9) {
            // only once the deepest rip-up level has had its passes too
            if (++stalled >= stall_limit && k >= deepest_level_pass + 1) break;
        }
        if (k >= 9) {
            stalled_ripup = left < best_ripup ? 0 : stalled_ripup + 1;
            best_ripup = std::min(best_ripup, left);
            if (may_loosen && stalled_ripup >= compact_stall_limit &&
                left >= std::max(compact_stall_left, n / compact_stall_share))
                break;
        }
    }
    k = std::min(k, last_pass);
    int32_t left = count_unrouted();
    if (left == 0) return;
    // The passes have stalled on a few local conflicts: the sinks that stay
    // unreachable move to free sites nearby, and negotiated passes lay their
    // connections anew. Hundreds left are congestion that moving sinks one by
    // one does not settle; such a run stops without the extra passes.
    if (!may_loosen && left < std::max(compact_stall_left, entries() / compact_stall_share)) {
        for (int32_t round = 1; round <= rescue_rounds && left > 0; ++round) {
            if (relocate_blocked_sinks() == 0) break;
            int32_t round_best = INT32_MAX, idle = 0;
            for (int32_t p = 1; p <= rescue_passes; ++p) {
                ++k;
                clear_statistics();
                state.negotiate = true;
                const int32_t n = entries();
                for (int32_t i = 1; i <= n; ++i) route_netindex(list[static_cast<size_t>(i)], k);
                pass_end(k);
                if (g.r_stat_inputs_UNrouted[0] == 0) return;
                left = count_unrouted();
                if (left < round_best) {
                    round_best = left;
                    idle = 0;
                } else if (++idle >= rescue_idle) {
                    break;
                }
            }
        }
        left = count_unrouted();
        if (left == 0) return;
    }
    const std::string reason = std::to_string(left) + " not routed!" + unrouted_region();
    if (may_loosen) throw Place_again{reason};
    Console::writeln();
    route_stop("FATAL ERROR: " + reason);
}

}  // namespace Fpga_route
