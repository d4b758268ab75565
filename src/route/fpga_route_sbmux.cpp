// Switch-box multiplexers: occupation with the net output's route list, the
// tests by which a router may take one (also by ripping up another net), and
// the path of the global-clock element's outputs through the non-directional
// multiplexers.
#include <cstdint>
#include <cstdlib>

#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

// Cell positions one and two steps from switch box (x, y) in direction dir.
std::array<Tpos, 2> reached(int32_t x, int32_t y, int32_t dir) { return {step({x, y}, dir, 1), step({x, y}, dir, 2)}; }

// The bucket of the multiplexer hash that entries at (x, y) are filed in.
void file_in_hash(Lib_fpga::TKPE_Elem& E, int32_t outpin, int32_t x, int32_t y, int32_t n) {
    if (!E.p_hash_mux || static_cast<size_t>(outpin) >= E.p_hash_mux->size()) return;
    auto& grid = (*E.p_hash_mux)[static_cast<size_t>(outpin)];
    if (grid.size() <= 1) return;
    const int32_t bx = (x + 2) / 8, by = (y + 2) / 8;
    if (bx < 0 || static_cast<size_t>(bx) >= grid.size() || by < 0 ||
        static_cast<size_t>(by) >= grid[static_cast<size_t>(bx)].size())
        throw Exceptions::RangeError("multiplexer hash bucket of x" + std::to_string(x) + "y" + std::to_string(y));
    // Entries are never taken out and every re-route files again: the bucket grows.
    Lib_fpga::Tarr_lint& b = grid[static_cast<size_t>(bx)][static_cast<size_t>(by)];
    if (b.empty()) b.push_back(0);
    b.push_back(n);
    b[0] = static_cast<int32_t>(b.size()) - 1;
}

}  // namespace

bool TFPGA_route::set_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir,
                          bool KPE_drive) {
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    TRouteList L(model(), netindex, outpin, false);
    Fpga_generic::TSB_rec& r = sb_rec(x, y, inpin, dir);
    bool result = false;
    // Resume at the non-directional multiplexer of this box when the net holds it.
    if (!KPE_drive && L.at(E.c_mux_prev).dir != dir) {
        const Fpga_generic::TSB_rec& r0 = sb_rec(x, y, inpin, 0);
        if (is_net(r0.net, netindex, outpin) && r0.mux_arr_idx != E.c_mux_prev) {
            E.c_mux_prev = r0.mux_arr_idx;
            L.at(0).prev = r0.mux_arr_idx;
        }
    }
    if (is_net(r.net, netindex, outpin)) {
        L.at(0).prev = r.mux_arr_idx;
        E.c_mux_prev = r.mux_arr_idx;
    }
    if (r.net[0] == 0) {
        if (dir != 0) state.global_set_mux_cnt += 128;
        r.net = Tnet{netindex, outpin};
        r.attrib = KPE_drive ? 2 : 0;
        Troute_rec e;
        e.x = x;
        e.y = y;
        e.inpin = inpin;
        e.dir = dir;
        if (E.c_mux_prev > 0) e.driver_dist = L.at(E.c_mux_prev).driver_dist + 1;
        e.prev = E.c_mux_prev;
        e.con_arr = {1, E.c_con_idx};
        const int32_t prev = E.c_mux_prev;
        const int32_t n = L.append(std::move(e));
        r.mux_arr_idx = n;
        Fpga_generic::sync_SB_hot(x, y, inpin, dir);
        if (prev == 0 && inpin >= 9 && inpin <= 12) assign_chain_outmux(netindex, outpin, inpin, E.c_con_idx);
        E.c_mux_prev = n;
        file_in_hash(E, outpin, x, y, n);
        if (dir >= 1 && dir <= 4)
            for (const Tpos p : reached(x, y, dir))
                if (model().check_on_die_core(p.x, p.y)) set_input_free_arr(netindex, outpin, p.x, p.y, inpin, dir, 1);
        result = true;
    }
    if (!is_net(r.net, netindex, outpin)) route_stop("FATAL internal ERROR: wrong placed SB MUX!");
    return result;
}

void TFPGA_route::del_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t dir, int32_t inpin,
                          int32_t& mux_cnt) {
    mux_cnt = 0;
    Fpga_generic::TSB_rec& r = sb_rec(x, y, inpin, dir);
    if (!is_net(r.net, netindex, outpin)) return;
    r.net = r.maze_net = Lib_fpga::net0;
    r.mux_arr_idx = 0;
    r.conf_sb_mux = r.conf_sb_drive = -1;
    r.maze_nr = 0;
    r.quiet = 0;
    Fpga_generic::sync_SB_hot(x, y, inpin, dir);
    if (dir >= 1 && dir <= 4) {
        mux_cnt = 1;
        for (const Tpos p : reached(x, y, dir))
            if (model().check_on_die_core(p.x, p.y)) set_input_free_arr(netindex, outpin, p.x, p.y, inpin, dir, 0);
    }
}

bool TFPGA_route::test_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir) {
    const TSB_seen r = sb_seen(x, y, inpin, dir);
    if ((r.attrib & 1) != 0) return false;
    const bool mine = is_net(r.net, netindex, outpin);
    if (r.net[0] != 0 && !mine) return false;
    if (mine || dir == 0) return true;
    int32_t is_free_cnt = 0;
    test_input_free_cnt_alt_in(netindex, outpin, x, y, inpin, dir, 0, is_free_cnt, false);
    return is_free_cnt > state.block_cnt;
}

bool TFPGA_route::test_mux_coll(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir,
                                bool loc_ripup, const Tprotected_arr& prev_netindex_arr, Tnet& mux_net,
                                int32_t& mux_arr_idx_ret) {
    const TSB_seen r = sb_seen(x, y, inpin, dir);
    if ((r.attrib & 1) != 0) return false;
    mux_net = Lib_fpga::net0;
    mux_arr_idx_ret = 0;
    int32_t is_free_cnt = 0;
    if (r.net[0] == 0 || is_net(r.net, netindex, outpin)) {
        if (dir == 0) return true;
        test_input_free_cnt_alt_in(netindex, outpin, x, y, inpin, dir, 0, is_free_cnt, false);
        return is_free_cnt > state.block_cnt;
    }
    if (!loc_ripup) return false;
    // fought over often enough: its holder keeps it
    if (state.negotiate && mux_fought(x, y, inpin, dir) >= negotiate_mux_limit) return false;
    const Tnet N = r.net;
    mux_net = N;
    mux_arr_idx_ret = r.mux_arr_idx;
    // The carrier's entry; a carrier that names no element has none (count 0).
    const Troute_rec* e = nullptr;
    const auto& arr = model().KPE_array;
    if (N[0] >= 1 && static_cast<size_t>(N[0]) < arr.size() && N[1] >= 1) {
        const auto& lists = arr[static_cast<size_t>(N[0])].p_route_mux_arr;
        if (static_cast<size_t>(N[1]) < lists.size()) {
            const auto& L = lists[static_cast<size_t>(N[1])];
            if (r.mux_arr_idx >= 0 && static_cast<size_t>(r.mux_arr_idx) < L.size())
                e = &L[static_cast<size_t>(r.mux_arr_idx)];
        }
    }
    const int32_t k = e != nullptr ? con_count(e->con_arr) : 0;
    if (k > state.con_level) return false;
    test_input_free_cnt_alt_in(N[0], N[1], x, y, inpin, dir, 0, is_free_cnt, false);
    if (is_free_cnt < state.block_cnt) return false;
    if (k < 1) return false;
    const int32_t c = e->con_arr[1];
    if (c == 0) return false;
    const auto& fan_out = arr[static_cast<size_t>(N[0])].p_netline_arr;
    if (static_cast<size_t>(N[1]) >= fan_out.size()) return false;
    const auto& row = fan_out[static_cast<size_t>(N[1])];
    if (c < 1 || static_cast<size_t>(c) >= row.size() || row[static_cast<size_t>(c)].fix_routed) return false;
    if (prev_netindex_arr.holds(N, c)) {
        mux_net = Lib_fpga::net0;
        mux_arr_idx_ret = 0;
        return false;
    }
    return true;
}

bool TFPGA_route::test_mux_and_glb(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir,
                                   int32_t& sb_cnt) {
    if (state.xy_memo_on && state.xy_memo.contains(x, y) && dir >= 0 && dir <= 4) {
        State::Tmux_memo& m = state.xy_memo(x, y)[static_cast<size_t>(dir)];
        if (m.stamp == state.xy_memo_stamp && m.plane == inpin) {
            sb_cnt = m.sb_cnt;
            return m.answer == 2;
        }
        state.xy_memo_on = false;
        const bool ok = test_mux_and_glb(netindex, outpin, x, y, inpin, dir, sb_cnt);
        state.xy_memo_on = true;
        // a count the entry cannot hold is tested again each time
        if (sb_cnt >= INT16_MIN && sb_cnt <= INT16_MAX && inpin >= 0 && inpin <= Lib_fpga::planes) {
            m.answer = ok ? 2 : 1;
            m.sb_cnt = static_cast<int16_t>(sb_cnt);
            m.stamp = state.xy_memo_stamp;
            m.plane = static_cast<int8_t>(inpin);
        }
        return ok;
    }
    const int32_t glb = model().glbout;
    if (glb > 0 && netindex == glb && sb_view(x, y, inpin, dir).KPE_drive_out[0] == glb)
        return test_set_mux_glb(netindex, outpin, x, y, inpin, dir, 0, false, sb_cnt);
    sb_cnt = 1;
    return test_mux(netindex, outpin, x, y, inpin, dir);
}

bool TFPGA_route::set_mux_and_glb(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir,
                                  bool KPE_drive, int32_t& sb_cnt) {
    const int32_t glb = model().glbout;
    if (glb > 0 && netindex == glb && sb_rec(x, y, inpin, dir).KPE_drive_out[0] == glb && KPE_drive)
        return test_set_mux_glb(netindex, outpin, x, y, inpin, dir, 1, KPE_drive, sb_cnt);
    sb_cnt = 1;
    return set_mux(netindex, outpin, x, y, inpin, dir, KPE_drive);
}

bool TFPGA_route::test_set_mux_glb(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir,
                                   int32_t mode, bool KPE_drive, int32_t& sb_cnt) {
    sb_cnt = 0;
    // The clock comes on one of three planes; the nearest to inpin, the lower on a tie.
    int32_t clock = outpin;
    for (const int32_t p : {outpin + 4, outpin + 8})
        if (std::abs(p - inpin) < std::abs(clock - inpin)) clock = p;
    const int32_t offs = clock - inpin;
    int32_t plane = clock;
    auto mux_insert = [&](int32_t pl, int32_t d) {
        if (mode == 0) {
            ++sb_cnt;
            return test_mux(netindex, outpin, x, y, pl, d);
        }
        sb_rec(x, y, pl, d).KPE_drive_out = Tnet{netindex, outpin};
        const bool r = set_mux(netindex, outpin, x, y, pl, d, KPE_drive);
        if (d == 0) state.global_set_mux_cnt += 128;
        // The path's own count: the directional multiplexers it newly took.
        // (The connection's running total would price every earlier step again.)
        if (r && d != 0) ++sb_cnt;
        return r;
    };
    const bool first = mux_insert(clock, dir);
    bool last = first;
    if (offs != 0 && (mode != 0 || last)) {
        bool all = true;
        for (int32_t j = std::abs(offs); j >= 0; --j) {
            last = mux_insert(plane, 0);
            if (!last) {
                all = false;
                if (mode == 0) break;
            }
            if (j == 0) break;
            plane += offs < 0 ? 1 : -1;
        }
        if (mode != 0 || all) last = mux_insert(plane, dir);
    }
    // Occupying: whether the path newly took a directional multiplexer. Its
    // callers count sb_cnt only on true; a path that leaves a clock-plane
    // multiplexer the net holds already for a new one on inpin took one.
    return mode == 0 ? last : first || sb_cnt > 0;
}

}  // namespace Fpga_route
