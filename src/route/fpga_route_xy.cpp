// The XY router of one connection: segments from the driver's start positions
// or the net's routed multiplexers to the sink, or to a diagonal neighbour of
// the sink that reaches it through a chain of input multiplexers; the
// cheapest is committed at once or recorded for the caller.
#include <algorithm>

#include "common/console.h"
#include "common/strings_.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

// Equals 2^30 - 1, so the surcharges added to unpriced candidates below cannot overflow an
// int32_t, and the sum still passes the "chosen >= no_cost" test.
constexpr int32_t no_cost = 1073741823;
// Room for 13 groups of four. Groups that are not evaluated keep no_cost and so can never be
// routed.
constexpr int32_t candidates = 52;  // 4 x group + sub-variant

}  // namespace

// Prices the candidates, picks one and acts on it according to mode. Bit 8 asks for the direct
// route, 16 for one diagonal step and 32 for two. Without bit 1 the call only prices: it returns
// true with m_cnt set and leaves d_pos and e_pos untouched. With bits 1 and 4096 it records the
// segment and returns false even though a route was found, so the caller has to look at exit_mode.
bool TFPGA_route::route_segment_opt(Tpos pos_from, Tpos dest_pos, Tpos& d_pos, Tpos& e_pos, int32_t refpin,
                                    int32_t netindex, int32_t outpin, int32_t dir_dest, int32_t mode, bool input_buf,
                                    int32_t& m_cnt) {
    m_cnt = 0;
    const Tpos initial_dest_pos = dest_pos;
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    E.c_mux_prev = 0;
    E.c_in_mux_prev = 0;
    const Tnet me{netindex, outpin};

    // A cell output multiplexer of planes 9..12 held by another net: count the
    // collision; the holder is ripped up once it has blocked often enough.
    if (refpin > 8 && model().check_on_die_core(pos_from.x, pos_from.y)) {
        Tpos s;
        model().KPE_to_SB_OUTMUX_pos(pos_from.x, pos_from.y, outpin, refpin, s.x, s.y);
        if (!test_KPE_OUTMUX(netindex, outpin, s.x, s.y, refpin)) {
            Fpga_generic::TKPE_out_rec& r = outmux_at(s.x, s.y, refpin);
            r.coll_cnt += 1;
            // The limit grows with the number of users: with three of them, counting from 0, the
            // 14th collision is the first to exceed 13 and starts the rip-up.
            if (r.coll_cnt > outmux_count(r.con_arr) + 10) {
                // The loop walks a copy, so it does not depend on the record while its entries are
                // being ripped up.
                const Fpga_generic::Tcon_arr users = r.con_arr;
                for (int32_t k = 1; k <= outmux_count(users); ++k) {
                    const Fpga_generic::Tcon_rec& u = users[static_cast<size_t>(k)];
                    // An entry with connection 0 names only a net, so it is removed from the
                    // multiplexer directly; the others go through the rip-up of their connection.
                    if (u.con == 0)
                        del_KPE_OUTMUX(u.net[0], u.net[1], 0, s.x, s.y, refpin);
                    else
                        route_ripup_output(u.net, u.con, 0);
                }
                Fpga_generic::TKPE_out_rec& r2 = outmux_at(s.x, s.y, refpin);
                r2.repl_cnt += 1;
                r2.coll_cnt = 1;
            }
            // Also reached after a rip-up: the freed multiplexer is not used in this call but is
            // left for a later attempt.
            return false;
        }
    }

    std::array<int32_t, candidates> min_i_arr, xy_mode_arr{}, min_mux_arr, inp_dir1{}, inp_dir2{};
    std::array<bool, candidates> from_mux{};
    std::array<Tpos, candidates> dest_pos_arr{}, intm_pos_arr{};
    // A start index of -1 means that no start was found; valid indices begin at 1, since entry 0
    // of the lists holds the count.
    min_i_arr.fill(-1);
    min_mux_arr.fill(no_cost);
    for (int32_t k = 0; k <= 3; ++k) dest_pos_arr[static_cast<size_t>(k)] = dest_pos;

    auto& fan_out = E.p_netline_arr;
    if (outpin < 1 || static_cast<size_t>(outpin) >= fan_out.size() || fan_out[static_cast<size_t>(outpin)].empty())
        route_stop("FATAL internal ERROR: net " + net_name(netindex, outpin) + " has no connections");
    const auto& row = fan_out[static_cast<size_t>(outpin)];
    const bool clock_net = row[0].clk_cnt > 0;

    T_drive_arr& kpe = state.drive_KPE_arr;
    if (kpe.empty()) kpe.resize(1);
    kpe[0].x = kpe[0].y = 0;
    Tpos area_min, area_max;
    gen_drive(netindex, outpin, pos_from, dest_pos, refpin, kpe, area_min, area_max, 0);
    Tidx_arr& kidx = state.drive_idx_KPE_arr;
    const int32_t nk = kpe[0].x;
    if (kidx.size() <= static_cast<size_t>(nk)) kidx.resize(static_cast<size_t>(nk) + 1);
    // An identity index lets the pricing walk the driver's positions in the same way as the net's
    // multiplexers, which come with a real index list.
    for (int32_t k = 1; k <= nk; ++k) kidx[static_cast<size_t>(k)] = k;
    kidx[0] = nk;
    state.p_idx_KPE_arr = &kidx;
    TRouteList(model(), netindex, outpin, false);  // the net's route list exists from here on
    const std::vector<Troute_rec>& mux = E.p_route_mux_arr[static_cast<size_t>(outpin)].vec();
    gen_drive_idx_arr(netindex, outpin, refpin, dest_pos, mux, state.p_idx_MUX_arr);
    const Tidx_arr& midx = *state.p_idx_MUX_arr;

    // Without a start position or a routed multiplexer there is nothing to price from.
    if (state.block_cnt == 0 && nk == 0 && mux[0].x == 0) return false;
    for (int32_t k = 1; k <= nk; ++k) {
        const Troute_rec& e = kpe[static_cast<size_t>(k)];
        sb_rec(e.x, e.y, refpin, e.dir).KPE_drive_out = me;
    }

    // Pricing writes nothing to the fabric: its tests are answered once each.
    next_xy_memo_stamp();
    // Scope guard that limits the memo to evaluate(). The input multiplexer tests between groups
    // and the commit, which changes the fabric, run with it off.
    struct Memo_on {
        Memo_on() { state.xy_memo_on = true; }
        ~Memo_on() { state.xy_memo_on = false; }
    };

    // The four sub-variants of a group: y first, x first from the driver's
    // positions, then from the net's multiplexers.
    auto evaluate = [&](int32_t group) {
        const Memo_on memo_on;
        const auto base = static_cast<size_t>(4 * group);
        for (const int32_t sub : {1, 0, 3, 2}) {
            const size_t k = base + static_cast<size_t>(sub);
            // Sub-variants 0, 1, 2 and 3 give modes 0, 1, 8 and 9: the low bit picks the axis
            // order and 8 marks a start from the net's multiplexers.
            xy_mode_arr[k] = (sub & 1) + (sub >= 2 ? 8 : 0);
            from_mux[k] = sub >= 2;
            // The skipped variant keeps no_cost and so drops out of the choice.
            if (sub >= 2 && midx[0] == 0) continue;
            route_segment_xy_opt(xy_mode_arr[k], dest_pos_arr[k], from_mux[k] ? mux : kpe,
                                 from_mux[k] ? &midx : &kidx, refpin, netindex, outpin, dir_dest, input_buf,
                                 min_i_arr[k], min_mux_arr[k]);
        }
    };
    auto cheap = [&] {
        return std::any_of(min_mux_arr.begin(), min_mux_arr.begin() + 4, [](int32_t c) { return c < 192; });
    };

    Tpos last_dest = dest_pos, last_intm{};
    if ((mode & 8) != 0 && (!input_buf || test_input_mux(netindex, outpin, dest_pos.x, dest_pos.y, refpin))) {
        evaluate(0);
        // A direct route below 192 makes the diagonal detours pointless, so they are not priced.
        // Hold repair is exempt because it looks for a long route.
        if (!state.local_skew_long_connect && cheap()) mode &= ~(16 | 32 | 64 | 128);
    }
    if (clock_net) {
        mode &= ~(32 | 64 | 128);
        // Clock nets try the single diagonal step only if a direct variant costs more than
        // 10000000. Unpriced variants count as such, so a clock net without routed multiplexers
        // keeps bit 16 here.
        if (std::all_of(min_mux_arr.begin(), min_mux_arr.begin() + 4, [](int32_t c) { return c <= 10000000; }))
            mode &= ~16;
    }

    struct Group {
        int32_t g, flag, d, dir;  // group, mode flag, diagonal distance, input selection
    };
    // For a sink at (10, 10), group 5 ends its route at (12, 12) and passes through (11, 11);
    // group 6 mirrors this to (8, 8) and (9, 9). Every input multiplexer on the chain must be
    // available to the net, or the group is skipped.
    for (const Group gr : {Group{1, 16, 1, 34}, Group{2, 16, -1, 12}, Group{5, 32, 2, 34}, Group{6, 32, -2, 12}}) {
        if ((mode & gr.flag) == 0) continue;
        const Tpos end{dest_pos.x + gr.d, dest_pos.y + gr.d};
        const bool two = gr.d == 2 || gr.d == -2;
        const Tpos intm = two ? Tpos{dest_pos.x + gr.d / 2, dest_pos.y + gr.d / 2} : Tpos{};
        if (!model().check_on_die_core(end.x, end.y)) continue;
        if (!test_input_mux(netindex, outpin, dest_pos.x, dest_pos.y, refpin) ||
            !test_input_mux(netindex, outpin, end.x, end.y, refpin))
            continue;
        if (two && !test_input_mux(netindex, outpin, intm.x, intm.y, refpin)) continue;
        const auto base = static_cast<size_t>(4 * gr.g);
        // Filled before evaluate(), which reads the destination from dest_pos_arr.
        for (size_t k = base; k < base + 4; ++k) {
            dest_pos_arr[k] = end;
            intm_pos_arr[k] = intm;
            inp_dir1[k] = gr.dir;
            inp_dir2[k] = two ? gr.dir : 0;
        }
        last_dest = end;
        last_intm = intm;
        if (Check_inp_connected2(netindex, outpin, pos_from, end, refpin)) {
            // The net already reaches this neighbour, so only the input chain is left to set. The
            // price stays negative after the surcharge (-962 or -898) and thus beats every real
            // route.
            min_mux_arr[base] = -1000;
            break;
        }
        evaluate(gr.g);
    }

    // Charges the extra input multiplexers: 38 for groups 1 to 4, 102 from group 5 on. A one-step
    // diagonal priced at 200 counts as 238 and loses to a direct route at 230.
    for (size_t k = 4; k < candidates; ++k) min_mux_arr[k] += k < 20 ? 38 : 102;
    int32_t min_idx = 0, chosen = no_cost + 1;
    // The strict comparison gives ties to the lowest index, so a direct route wins over an equally
    // priced diagonal. Starting above no_cost makes index 0 the result when nothing was priced.
    for (size_t k = 0; k < candidates; ++k)
        if (min_mux_arr[k] < chosen) chosen = min_mux_arr[k], min_idx = static_cast<int32_t>(k);
    if (state.local_skew_long_connect && chosen >= 0) {
        // hold repair: the longest route that was found
        min_idx = 0;
        chosen = 0;
        int32_t best = 0;
        bool any = false;
        for (size_t k = 0; k < candidates; ++k) {
            const int32_t c = min_mux_arr[k];
            // The margin below no_cost keeps unpriced candidates from passing as the longest
            // route: of 230, 300 and no_cost, 300 is taken.
            if (c > 0 && c < no_cost - 10000 && (!any || c > best)) best = c, min_idx = static_cast<int32_t>(k), any = true;
        }
        chosen = any ? best : 0;
    }
    if (chosen >= no_cost) return false;
    const auto ci = static_cast<size_t>(min_idx);
    m_cnt = min_mux_arr[ci];
    // Compared in 64 bits so that a large limit times 128 cannot overflow. A limit of 10 admits
    // prices up to 1280.
    if (static_cast<int64_t>(m_cnt) > static_cast<int64_t>(state.mux_limit_cnt) * 128) return false;
    if (!state.long_routes_alt_cnt3) {
        const int32_t c = E.c_con_idx;
        if (c >= 1 && static_cast<size_t>(c) < row.size()) {
            const Tnetref& r = row[static_cast<size_t>(c)];
            // Once a connection has an alt_cnt of 2 and alternative planes are off, its price is
            // tied to its distance: with manh_dist 5 anything above 384 + 2 * 64 = 512 is refused.
            if (r.alt_cnt >= 2 && !state.use_alt_planes && (chosen - 384) > (r.manh_dist - 3) * 64) return false;
        }
    }
    if ((mode & 1) == 0) return true;
    // hold repair that found nothing above 0 keeps index 0, which may hold no route
    if (chosen >= 0 && min_i_arr[ci] < 1) return false;

    auto& segs = state.route_segment_arr;
    if (segs.empty()) segs.resize(1);
    // Entry 0 of the segment list keeps the count in its xy_mode field, so new segments are
    // appended from index 1.
    const int32_t n = segs[0].xy_mode + 1;
    if (segs.size() <= static_cast<size_t>(n)) segs.resize(static_cast<size_t>(n) + 1);
    segs[0].xy_mode = n;
    state.route_segment_con = n;
    Troute_segment_rec& s = segs[static_cast<size_t>(n)];
    s = Troute_segment_rec{};
    s.initial_dest_pos = initial_dest_pos;
    s.refpin = refpin;
    s.netindex = netindex;
    s.outpin = outpin;
    s.dir_dest = dir_dest;
    s.mode = 1;
    s.min_idx = min_idx;
    s.input_dir1 = inp_dir1[ci];
    s.input_dir2 = inp_dir2[ci];
    s.input_buf = input_buf;
    s.KPE_drive = true;
    s.c_in_mux_prev = E.c_in_mux_prev;
    // These defaults matter for a negative price: the group loop stopped at the connected
    // neighbour, so the last destination tried is that neighbour. A priced route overwrites both
    // below.
    s.dest_pos = last_dest;
    s.intm_pos = last_intm;
    const bool deferred = (mode & 4096) != 0;

    if (chosen < 0) {
        s.drive_pos = Tpos{-1, -1};
        s.m_cnt = 0;
        m_cnt = 0;
        // A deferred call leaves the fabric alone and stores its outcome in exit_mode: 1 when only
        // the input chain is needed, 2 when a segment still has to be routed.
        if (deferred) {
            s.exit_mode = 1;
            return false;
        }
    } else {
        const std::vector<Troute_rec>& list = from_mux[ci] ? mux : kpe;
        const Troute_rec& d = list.at(static_cast<size_t>(min_i_arr[ci]));
        s.drive_pos = Tpos{d.x, d.y};
        s.dir = d.dir;
        s.xy_mode = xy_mode_arr[ci];
        s.dest_pos = dest_pos_arr[ci];
        s.intm_pos = intm_pos_arr[ci];
        s.m_cnt = chosen;
        if (deferred) {
            s.exit_mode = 2;
            return false;
        }
        // from here on s may move: the commit's own calls do not record segments
        const Troute_segment_rec seg = s;
        if (state.test_before_commit) state.test_before_commit();
        int32_t count = 0;
        const bool ok = route_segment(seg.xy_mode, seg.drive_pos, seg.dest_pos, refpin, seg.dir, netindex, outpin,
                                      dir_dest, 1, input_buf, true, count);
        m_cnt = count;
        Troute_segment_rec& s2 = state.route_segment_arr[static_cast<size_t>(n)];
        s2.m_cnt = count;
        s2.c_in_mux_prev = E.c_in_mux_prev;
        // Pricing has just found this route, so a commit that fails is treated as fatal instead of
        // being reported to the caller.
        if (!ok) route_stop("FATAL ERROR: Connection not routable!");
    }
    const Troute_segment_rec f = state.route_segment_arr[static_cast<size_t>(n)];
    route_segment_opt_end(f.netindex, f.outpin, f.refpin, f.input_dir1, f.input_dir2, f.min_idx, f.m_cnt, f.input_buf,
                          f.drive_pos, f.dest_pos, f.intm_pos, f.initial_dest_pos, d_pos, e_pos);
    return true;
}

// Reports the end points and completes the input chain. For a two-step route to (10, 10) by way of
// (12, 12) it sets the multiplexers at (11, 11) and (10, 10). A direct route has both directions
// at 0 and sets none.
void TFPGA_route::route_segment_opt_end(int32_t netindex, int32_t outpin, int32_t refpin, int32_t input_dir1,
                                        int32_t input_dir2, int32_t min_idx, int32_t /*m_cnt*/, bool input_buf,
                                        Tpos drive_pos, Tpos dest_pos, Tpos intm_pos, Tpos initial_dest_pos,
                                        Tpos& d_pos, Tpos& e_pos) {
    d_pos = drive_pos;
    e_pos = dest_pos;
    if (Fpga_generic::options._verbose) {
        Console::write(Strings_::frstr(min_idx, 2) + " ");
        Console::flush();
    }
    if (!input_buf) return;
    if (input_dir2 > 0) set_input_mux(netindex, outpin, intm_pos.x, intm_pos.y, refpin, input_dir2);
    if (input_dir1 > 0) set_input_mux(netindex, outpin, initial_dest_pos.x, initial_dest_pos.y, refpin, input_dir1);
}

// Spans the box of both points widened by 16 on each side, clamped to -1 below and the chip size
// plus 2 above. From x = 5 to x = 30 with xsize 40 this gives -1 to 42.
void TFPGA_route::set_area(Tpos pos_from, Tpos pos_to, Tpos& pos_area_min, Tpos& pos_area_max) const {
    pos_area_min = {std::max(-1, std::min(pos_from.x, pos_to.x) - 16), std::max(-1, std::min(pos_from.y, pos_to.y) - 16)};
    pos_area_max = {std::min(model().xsize + 2, std::max(pos_from.x, pos_to.x) + 16),
                    std::min(model().ysize + 2, std::max(pos_from.y, pos_to.y) + 16)};
}

}  // namespace Fpga_route
