// Free-input accounting: which sources of every cell input multiplexer carry a
// net already, so that no net takes the last source an input still waits for.
#include <algorithm>

#include "common/console.h"
#include "common/strings_.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

using Fpga_generic::SB_exists;

// A val of 1 records the net as holder of source mux_in, 0 clears that source, and any other val
// only recounts. Positions off the die core are ignored silently, so callers may pass neighbours
// of edge cells unchecked.
void TFPGA_route::set_input_free_arr(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t refpin,
                                     int32_t mux_in, int32_t val) {
    if (!model().check_on_die_core(x, y)) return;
    Fpga_generic::TKPE_inp& r = inp_rec(x, y, refpin);
    if (mux_in < 1 || mux_in > Lib_fpga::planes)
        throw Exceptions::RangeError("input source " + std::to_string(mux_in) + " outside 1..12");
    auto& src = r.free_arr[static_cast<size_t>(mux_in)];
    if (val == 1) {
        // The first net to claim a source keeps it; a later claim by another net changes nothing.
        // Clearing does not compare nets, so it drops whichever net is recorded.
        if (src[0] == 0) src = {netindex, outpin};
    } else if (val == 0) {
        src[0] = 0;
    }
    // Counted afresh on every call, so setting or clearing a source twice cannot make the count
    // drift. Entry 0 holds the result: with a max_free_cnt of 8 and three held sources it becomes
    // 5.
    int32_t held = 0;
    for (size_t s = 1; s <= Lib_fpga::planes; ++s)
        if (r.free_arr[s][0] > 0) ++held;
    r.free_arr[0][0] = state.max_free_cnt - held;
    // The tests below take their counts from the inp_hot record, so the change must be carried
    // over before they run.
    Fpga_generic::sync_inp_hot(x, y, refpin);
}

// A signal at pos reaches two diagonal neighbours, the upper one through source 5 and the lower
// one through source 7. test_free_cnt looks at the same two cells, so the offsets in both must
// stay equal.
void TFPGA_route::adjust_free_cnt(int32_t netindex, int32_t outpin, Tpos pos, int32_t refpin, int32_t val) {
    set_input_free_arr(netindex, outpin, pos.x + 1, pos.y + 1, refpin, 5, val);
    set_input_free_arr(netindex, outpin, pos.x - 1, pos.y - 1, refpin, 7, val);
}

// An input that already has its net returns 100, as it waits for nothing. Otherwise zero or less
// means that taking a source would starve another waiting net: one free source with a foreign net
// waiting gives 0. The position is not checked here; test_free_cnt does that first.
int32_t TFPGA_route::test_input_free_arr(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t refpin) {
    const Fpga_generic::TKPE_inp_hot& r = inp_hot(x, y, refpin);
    if (r.net[0] > 0) return 100;
    int32_t free = hot_free_cnt(r);
    if (r.net_i[0] > 0 && !is_net(r.net_i, netindex, outpin)) --free;  // the waiting net keeps one
    return free;
}

bool TFPGA_route::test_free_cnt(int32_t netindex, int32_t outpin, Tpos pos, int32_t refpin) {
    bool ok = true;
    for (const Tpos p : {Tpos{pos.x + 1, pos.y + 1}, Tpos{pos.x - 1, pos.y - 1}})
        if (model().check_on_die_core(p.x, p.y) && test_input_free_arr(netindex, outpin, p.x, p.y, refpin) <= 0)
            ok = false;
    return ok;
}

// Steps back from the destination against dir, by 1 for range 1, 3 for range 2 and 0 otherwise,
// plus one if a switch box sits there. Range 2 at a switch box thus gives 4 steps.
Tpos TFPGA_route::korr_dest(int32_t dir, int32_t dest_range, Tpos dest_pos) {
    int32_t offset = dest_range == 1 ? 1 : dest_range == 2 ? 3 : 0;
    if (SB_exists(dest_pos.x, dest_pos.y)) ++offset;
    return step(dest_pos, dir, -offset);
}

// Expects the start position in slot 1 and returns in slot 0's free how many slots the caller has
// to test: none without a switch box there, otherwise two, lying one and two steps along dir.
void TFPGA_route::inv_korr_dest(int32_t dir, Tpos_arr& dest_pos_arr) {
    if (!SB_exists(dest_pos_arr[1].pos.x, dest_pos_arr[1].pos.y)) {
        dest_pos_arr[0].free = 0;
        return;
    }
    dest_pos_arr[0].free = 2;
    for (size_t k = 2; k <= 4; ++k) dest_pos_arr[k] = dest_pos_arr[1];
    for (int32_t k = 1; k <= 4; ++k) {
        Tpos& p = dest_pos_arr[static_cast<size_t>(k)].pos;
        p = step(p, dir, k);
    }
}

void TFPGA_route::test_input_free_cnt(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t i, int32_t dir,
                                      int64_t maze_now, Tpos_arr& pos_arr) {
    pos_arr[0] = Tpos_free{};
    // 100 stands for no restriction. It remains for positions off the die, and for dir set without
    // a switch box, where the function returns before any test.
    for (size_t k = 1; k <= 4; ++k) pos_arr[k] = Tpos_free{Tpos{x, y}, 100};
    pos_arr[0].free = 1;
    if (dir != 0) {
        inv_korr_dest(dir, pos_arr);
        if (pos_arr[0].free == 0) return;
    }
    const Tnet me{netindex, outpin};
    const int32_t n = pos_arr[0].free;
    for (int32_t k = 1; k <= n; ++k) {
        Tpos_free& t = pos_arr[static_cast<size_t>(k)];
        if (!model().check_on_die_core(t.pos.x, t.pos.y)) continue;
        Fpga_generic::TKPE_inp_hot& h = inp_hot(t.pos.x, t.pos.y, i);
        // only the maze's tests write (their reservations); they still make
        // the record's cell, as the configuration reads which cells exist
        if (maze_now > 0) inp_rec(t.pos.x, t.pos.y, i);
        if (h.net[0] == 0) {
            t.free = hot_free_cnt(h);
            if (h.net_i[0] > 0 && !same_net(h.net_i, me)) t.free -= 1;
            if (maze_now > 0) {
                // each further test of this search costs one more source
                if (h.maze_nr == maze_now && same_net(h.maze_net, me)) {
                    h.resv_cnt += 1;
                } else {
                    h.maze_nr = maze_now;
                    h.maze_net = me;
                    h.resv_cnt = 0;
                }
                t.free -= h.resv_cnt;
            }
            if (state.maze_ripup && h.net_i[0] > 0 && t.free < 1) {
                const Fpga_generic::TKPE_inp& r = inp_view(t.pos.x, t.pos.y, i);
                // Only sources 1 to 8 are searched; a waiting net found only on a higher source
                // leaves the low count standing.
                for (size_t s = 1; s <= 8; ++s)
                    if (r.free_arr[s][0] == h.net_i[0] && r.free_arr[s][1] == h.net_i[1]) {
                        t.free = 100;  // the waiting net reaches the input already
                        break;
                    }
            }
        }
        // The input already carries this very net and was waiting for it, so the 100 is replaced
        // by the real count less one. The -1 in slot 0 lowers the limit below which
        // test_input_free_cnt_alt_in prints its message.
        if (same_net(h.net, h.net_i) && same_net(h.net, me)) {
            t.free = hot_free_cnt(h) - 1;
            pos_arr[0].pos.x = -1;
        }
    }
}

void TFPGA_route::test_input_free_cnt_alt_in(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t i,
                                             int32_t dir, int64_t maze_now, int32_t& is_free_cnt, bool /*coll*/) {
    Tpos_arr a{};
    test_input_free_cnt(netindex, outpin, x, y, i, dir, maze_now, a);
    is_free_cnt = a[1].free;
    // With two cells fed, the scarcer one decides; otherwise slot 1 alone counts.
    if (a[0].free == 2) is_free_cnt = std::min(a[1].free, a[2].free);
    if (is_free_cnt < a[0].pos.x && maze_now < 1)
        Console::writeln("Input: " + std::to_string(i) + " an Position" + Strings_::frstr(x, 4) + ":" +
                         Strings_::frstr(y, 3) + " blockiert!");
}

// Returns false as soon as one unrouted sink on the output's p_majo_plane has another net waiting
// at its tar_plane pin. An outpin without a list has nothing to block and returns true.
bool TFPGA_route::check_alt_inputs(int32_t netindex, int32_t outpin, int32_t tar_plane) {
    const Lib_fpga::TKPE_Elem& E = elem(netindex);
    if (outpin < 1 || static_cast<size_t>(outpin) >= E.p_netline_arr.size()) return true;
    const auto& row = E.p_netline_arr[static_cast<size_t>(outpin)];
    const int32_t majo =
        static_cast<size_t>(outpin) < E.p_majo_plane.size() ? E.p_majo_plane[static_cast<size_t>(outpin)] : 0;
    if (tar_plane < 0 || tar_plane > 2) throw Exceptions::RangeError("alternative " + std::to_string(tar_plane));
    const int32_t n = std::min<int32_t>(row[0].refline, static_cast<int32_t>(row.size()) - 1);
    for (int32_t c = 1; c <= n; ++c) {
        const Tnetref& t = row[static_cast<size_t>(c)];
        if (t.routed || t.plane != majo) continue;
        const Fpga_generic::TKPE_inp& r = inp_view(t.pos_to.x, t.pos_to.y, t.alt_pins[static_cast<size_t>(tar_plane)]);
        if (r.net_i[0] > 0 && !is_net(r.net_i, netindex, outpin)) return false;
    }
    return true;
}

}  // namespace Fpga_route
