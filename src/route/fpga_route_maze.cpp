// The reverse maze router: a wave over one plane from the sink back to the
// driver's net, with rip-up of the nets it crosses; this file holds the call
// with its cycles, the choice of a path, its rip-up and its commit.
#include "common/console.h"
#include "common/strings_.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

using Strings_::frstr;

namespace {

// Entry 0 is a header whose net[0] counts the connections in entries 1..count, so size() is
// capacity and not the count. From an empty list the storage grows 1, 3, 7: the first push sees 1
// <= 0 + 1 and resizes to 3, the second fits, the third resizes to 7.
void push_con(Fpga_generic::Tcon_arr& a, Tnet net, int32_t con) {
    if (a.empty()) a.resize(1);
    const int32_t n = outmux_count(a);
    if (a.size() <= static_cast<size_t>(n) + 1) a.resize(2 * a.size() + 1);
    a[static_cast<size_t>(n) + 1] = Fpga_generic::Tcon_rec{net, con};
    a[0].net[0] = n + 1;
}

// The candidates of a list (header and entries 1..count) into another, whose
// entries keep their storage.
void copy_candidates(const TFPGA_route::Tsize_arr& from, TFPGA_route::Tsize_arr& to) {
    // A negative count is taken as 0, so the header at least is copied. Entries of the target
    // behind the copied count stay as stale data that the header hides.
    const size_t n = static_cast<size_t>(std::max(0, from[0].idx)) + 1;
    if (to.size() < n) to.resize(n);
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

// Shortening a list this way leaves its storage and old entries in place; route_maze_reverse uses
// it to clear ripup_arr and to pop its last connection.
void set_con_count(Fpga_generic::Tcon_arr& a, int32_t n) {
    if (a.empty()) a.resize(1);
    a[0].net[0] = n;
}

// Selector of the sink pin's input multiplexer taking the signal from plane
// refpin: 7 or 8 for its alternative planes (the second wins), -1 otherwise.
int32_t alt_selection(int32_t target_pin, int32_t refpin) {
    // The plane tables are read for pins 0 to 19; any other pin must not index them.
    if (target_pin < 0 || target_pin >= 20) return -1;
    const auto t = static_cast<size_t>(target_pin);
    int32_t sel = -1;
    if (Fpga_generic::alt_plane[1][t] == refpin) sel = Fpga_generic::alt_dir[1];
    if (Fpga_generic::alt_plane[2][t] == refpin) sel = Fpga_generic::alt_dir[2];
    return sel;
}

}  // namespace

namespace {

// A multiplexer is taken from its holder: the history grows. False (and no
// count) while negotiating once it was fought over often enough.
bool note_fought(int32_t x, int32_t y, int32_t plane, int32_t dir) {
    // The limit is tested before the count grows, so while negotiating a multiplexer at the limit
    // stays there. After a failed seeding route_maze_reverse takes false as a ban on ripping up
    // the holder; along a chosen path it ignores the answer and wants just the count.
    if (state.negotiate && mux_fought(x, y, plane, dir) >= negotiate_mux_limit) return false;
    state.mux_history[mux_key(x, y, plane, dir)] += 1;
    return true;
}

}  // namespace

// Tries to join the sink to a signal its net already has nearby, so that no wave is needed: first
// at the sink on target_pin, then on refpin, then at the diagonal neighbours. diag_dir carries the
// outcome: -1 is no connection, 0 means the multiplexers need no further setting, and 34 or 12 is
// the selector still to be set at the end.
bool TFPGA_route::Check_inp_connected_maze(Tmaze_context& c) {
    const int32_t net = c.netindex, out = c.outpin, tp = c.target_pin, rp = c.refpin;
    const Tpos d0 = c.initial_dest_pos;
    c.modified_dest_pos = d0;
    int32_t diag_dir = -1;
    if (Check_inp_connected2(net, out, c.pos_from, d0, tp)) {
        diag_dir = 0;
    } else if (test_input_mux(net, out, d0.x, d0.y, tp) && Check_inp_connected2(net, out, c.pos_from, d0, rp)) {
        // The net is present at the sink on refpin, so the change of plane is the one multiplexer
        // to set.
        set_input_mux(net, out, d0.x, d0.y, tp, alt_selection(tp, rp));
        diag_dir = 0;
    } else {
        // For a sink at (10,10) this tries (11,11) with selector 34, then (9,9) with selector 12.
        for (const auto& [q, dd] : {std::pair{Tpos{d0.x + 1, d0.y + 1}, 34}, std::pair{Tpos{d0.x - 1, d0.y - 1}, 12}}) {
            if (!model().check_on_die_core(q.x, q.y)) continue;
            c.modified_dest_pos = q;
            diag_dir = dd;
            if (Check_inp_connected2(net, out, c.pos_from, q, tp)) break;
            bool found = false;
            if (test_input_mux(net, out, d0.x, d0.y, tp) && tp != rp) {
                const bool refpin_ok = is_net(inp_rec(q.x, q.y, rp).net, net, out);
                const bool target_pin_ok = is_net(inp_rec(q.x, q.y, tp).net, net, out);
                Lib_fpga::TKPE_Elem& E = elem(net);
                if (refpin_ok || target_pin_ok) {
                    if (target_pin_ok && test_input_mux(net, out, d0.x, d0.y, tp)) {
                        // The index of the neighbour's input entry is stored ahead of the call, as
                        // the predecessor of the entry that takes the signal at the sink.
                        E.c_in_mux_prev = inp_rec(q.x, q.y, tp).inp_mux_arr_idx;
                        set_input_mux(net, out, d0.x, d0.y, tp, dd);
                        Add_con(net, out, 0, {tp, 0, 0}, q.x, q.y);
                        found = true;
                    } else if (test_input_mux(net, out, d0.x, d0.y, tp) && test_input_mux(net, out, d0.x, d0.y, rp)) {
                        // The neighbour has the signal on refpin alone, so two multiplexers at the
                        // sink are set in signal order: refpin takes the diagonal step dd, then
                        // target_pin changes plane with sel.
                        const int32_t sel = alt_selection(tp, rp);
                        E.c_in_mux_prev = inp_rec(q.x, q.y, rp).inp_mux_arr_idx;
                        set_input_mux(net, out, d0.x, d0.y, rp, dd);
                        // Read after the refpin multiplexer has been set, so that the target_pin
                        // entry follows the index its record holds now.
                        E.c_in_mux_prev = inp_rec(d0.x, d0.y, rp).inp_mux_arr_idx;
                        set_input_mux(net, out, d0.x, d0.y, tp, sel);
                        Add_con(net, out, 0, {rp, 0, 0}, q.x, q.y);
                        found = true;
                    }
                }
            }
            if (found) {
                // 0 keeps the final step from setting target_pin's multiplexer again with the
                // diagonal selector.
                diag_dir = 0;
                break;
            }
            // Without this reset a failed neighbour would leave 34 or 12 behind and the method
            // would report a connection.
            diag_dir = -1;
        }
    }
    if (diag_dir > 0) set_input_mux(net, out, d0.x, d0.y, tp, diag_dir);
    return diag_dir != -1;
}

// Lays one connection on the plane alt_pins[used_pin]; with maze_ripup set, the loop goes on to
// lay what was displaced, on the same plane. A cycle first tries Check_inp_connected_maze, and
// failing that seeds a wave, ranks the paths it met, commits the best and sets the input
// multiplexers. mux_cnt is written after a commit, so an early return in the first cycle leaves it
// alone, and after several cycles it belongs to the last connection laid.
bool TFPGA_route::route_maze_reverse(int32_t netindex, int32_t outpin, int32_t used_pin,
                                     const std::array<int32_t, 3>& alt_pins, int32_t con, int32_t /*rand_nr*/,
                                     int32_t mode, int32_t& mux_cnt) {
    // Becomes true once the first connection is laid. A displaced connection that fails in a later
    // cycle returns it unchanged, so true does not mean that everything displaced found a new way.
    bool result = false;
    if (used_pin < 0 || used_pin > 2) throw Exceptions::RangeError("plane choice " + std::to_string(used_pin));
    const int32_t refpin = alt_pins[static_cast<size_t>(used_pin)];
    const bool verbose = Fpga_generic::options._verbose;
    int32_t prev_level = 0;
    // Both lists live through the cycles of one call and must not carry over from the call before.
    if (state.maze_ripup) {
        set_con_count(state.ripup_arr, 0);
        state.prev_netindex_arr.truncate(0);
    }
    // Reset once per call, whereas m_cnt restarts in each cycle. The two are therefore compared
    // without rip-up, where there is a single cycle.
    state.global_set_mux_cnt = 0;
    Tarr_maze& w = state.maze_mux_arr;
    Tarr_maze& pa = state.path_arr;
    Tsize_arr& path_size_arr = state.path_size_arr;
    Tsize_arr& min_path_size_arr = state.min_path_size_arr;

    for (;;) {
        Tmaze_context c;
        c.loc_maze_ripup = state.maze_ripup;
        c.netindex = netindex;
        c.outpin = outpin;
        c.con = con;
        c.refpin = refpin;
        c.idx_rand = ++state.maze_stamp;  // the seeds' stamp
        w.resize(1);
        w[0] = Tmaze{};
        const Tnet me{netindex, outpin};
        if (state.maze_ripup) {
            // Bounds the chain of displacements. A cycle that runs a wave raises prev_level by
            // one, so after 21 of them the next start ends the call, and what still waits in
            // ripup_arr is not laid here.
            if (prev_level > 20) return true;
            // Cuts off the neighbours that protect_seed_neighbours added in the last cycle, but
            // keeps the connections of earlier wave cycles.
            state.prev_netindex_arr.truncate(prev_level);
            state.prev_netindex_arr.push(me, con);
        }
        Lib_fpga::TKPE_Elem& E = elem(netindex);
        E.c_con_idx = con;
        E.c_mux_prev = 0;
        E.c_in_mux_prev = 0;
        // outpin and con count from 1. Entry 0 of a row is the driver and not a sink, so con 0 is
        // refused too.
        if (outpin < 1 || static_cast<size_t>(outpin) >= E.p_netline_arr.size() || con < 1 ||
            static_cast<size_t>(con) >= E.p_netline_arr[static_cast<size_t>(outpin)].size())
            route_stop("FATAL internal ERROR: connection " + std::to_string(con) + " of net " +
                       net_name(netindex, outpin) + " not found");
        {
            const auto& row = E.p_netline_arr[static_cast<size_t>(outpin)];
            c.pos_from = row[0].pos_to;
            c.initial_dest_pos = row[static_cast<size_t>(con)].pos_to;
            c.target_pin = row[static_cast<size_t>(con)].refpin;
        }
        const Tpos d0 = c.initial_dest_pos;
        // The route arrives at the sink on refpin, so without that input multiplexer no path would
        // help.
        if (!test_input_mux(netindex, outpin, d0.x, d0.y, refpin)) return result;
        set_area(c.pos_from, d0, c.pos_area_min, c.pos_area_max);

        if (refpin > 8 && model().check_on_die_core(c.pos_from.x, c.pos_from.y)) {
            int32_t sx = 0, sy = 0;
            model().KPE_to_SB_OUTMUX_pos(c.pos_from.x, c.pos_from.y, outpin, refpin, sx, sy);
            if (!test_KPE_OUTMUX(netindex, outpin, sx, sy, refpin)) {
                // The attempt ends here in any case; the counters decide when the holders are
                // evicted for a later one. With coll_cnt at 0, the fourth blocked attempt takes it
                // to 4 and rips up the users. It restarts at 1, so the next eviction comes three
                // blocked attempts later.
                if (state.maze_ripup) {
                    // the holder goes after it has blocked often enough
                    if (outmux_at(sx, sy, refpin).repl_cnt > 3) Move_OUTMUX_KPE(netindex, outpin, sx, sy, refpin);
                    Fpga_generic::TKPE_out_rec& r = outmux_at(sx, sy, refpin);
                    r.coll_cnt += 1;
                    if (r.coll_cnt > 3) {
                        // Worked from a copy, because the rip-ups may change the record's own list
                        // during the walk.
                        const Fpga_generic::Tcon_arr users = r.con_arr;
                        for (int32_t k = 1; k <= outmux_count(users); ++k) {
                            const Fpga_generic::Tcon_rec& u = users[static_cast<size_t>(k)];
                            if (u.con != 0)
                                route_ripup_output(u.net, u.con, 0);
                            else
                                del_KPE_OUTMUX(u.net[0], u.net[1], 0, sx, sy, refpin);
                        }
                        // Looked up again instead of used through r, since rip-ups have run in
                        // between.
                        Fpga_generic::TKPE_out_rec& r2 = outmux_at(sx, sy, refpin);
                        r2.repl_cnt += 1;
                        r2.coll_cnt = 1;
                    }
                }
                return result;
            }
        }

        T_drive_arr& kpe = state.drive_KPE_arr;
        if (kpe.empty()) kpe.resize(1);
        kpe[0].x = kpe[0].y = 0;
        {
            Tpos lo, hi;
            gen_drive(netindex, outpin, c.pos_from, d0, refpin, kpe, lo, hi, 1);
        }
        // Marks the multiplexers the driver can feed directly. wave_target_at and search_path
        // recognise targets by KPE_out, so this has to precede the wave.
        for (int32_t k = 1; k <= kpe[0].x; ++k) {
            const Troute_rec& d = kpe.at(static_cast<size_t>(k));
            sb_rec(d.x, d.y, refpin, d.dir).KPE_out = me;
            Fpga_generic::sync_SB_hot(d.x, d.y, refpin, d.dir);
        }
        int32_t status = 0;
        int32_t m_cnt = 0;
        Tpos dest_pos, d_pos, e_pos;
        TRouteList(model(), netindex, outpin, false);  // the route list exists from here on
        // Looked up on each use and not held as a reference, since committing multiplexers may
        // grow the list and move its entries.
        auto header = [&]() -> Troute_rec& { return E.p_route_mux_arr[static_cast<size_t>(outpin)][0]; };

        if (Check_inp_connected_maze(c)) {
            dest_pos = d0;
            // prev stays 0 on this branch, so the chain correction after the commit is skipped.
            header().prev = 0;
            header().y = header().x + 1;
        } else {
            seed_maze_wave(c);
            if (w[0].mux_dir == 0) {
                // The position, direction and holder come from the tests made while seeding, so
                // one failure rips up one holder at most.
                if (c.loc_maze_ripup && c.mux_net[0] > 0 && note_fought(c.coll_pos.x, c.coll_pos.y, refpin, c.coll_dir)) {
                    // the sink cannot be reached: make room at its inputs for a later pass
                    const auto& lists = elem(c.mux_net[0]).p_route_mux_arr[static_cast<size_t>(c.mux_net[1])];
                    // A copy, as the rip-ups work on the list these connections come from.
                    Lib_fpga::Tarr_lint cons;
                    if (c.mux_arr_idx_loc >= 0 && static_cast<size_t>(c.mux_arr_idx_loc) < lists.size())
                        cons = lists[static_cast<size_t>(c.mux_arr_idx_loc)].con_arr;
                    for (int32_t k = 1; k <= con_count(cons); ++k)
                        route_ripup_output(c.mux_net, cons[static_cast<size_t>(k)], 0);
                }
                if (verbose)
                    Console::writeln("ERROR: Maze router does not reach destination Mux: Net " + frstr(netindex, 6) +
                                     "/" + std::to_string(refpin) + "_" + std::to_string(con));
                return result;
            }
            if (c.loc_maze_ripup) {
                // Taken before the neighbours are protected, so that the next cycle's truncate
                // drops them and keeps this connection.
                prev_level = state.prev_netindex_arr.count();
                protect_seed_neighbours(c);
            }
            // The seeds' marks lapse with the new stamp, and the wave's collision answers are
            // worked out against the protected list just extended.
            c.idx_rand = ++state.maze_stamp;  // the wave's stamp
            min_path_size_arr[0].idx = 0;  // read only once a set is retained
            bool first = true;
            int32_t maze_loop = 0;
            auto no_path = [&] {
                if (!verbose) return;
                const Tnetref& t = E.p_netline_arr[static_cast<size_t>(outpin)][static_cast<size_t>(con)];
                Console::writeln("ERROR: No path found for output:" + frstr(netindex, 6) + "_" + std::to_string(outpin) +
                                 " con: " + std::to_string(con) + " -> " + frstr(t.refline, 6) + "/" +
                                 std::to_string(t.refpin));
            };
            // Without rip-up one search decides. With rip-up the wave is resumed as long as the
            // newest ring offers a better candidate than the one kept, since a longer way may
            // displace less.
            for (;;) {
                ++maze_loop;
                search_all_reverse(c, status);
                search_path(c, 0, path_size_arr);
                const int32_t n = path_size_arr[0].idx;
                if (!c.loc_maze_ripup) {
                    if (n == 0) {
                        no_path();
                        return result;
                    }
                    break;
                }
                if (n == 0) {
                    // The sixth or a later round without a candidate ends the call.
                    if (maze_loop > 5) {
                        no_path();
                        return result;
                    }
                    continue;
                }
                if (!first) {
                    const Tpath& nb = path_size_arr[1];
                    const Tpath& kb = min_path_size_arr[1];
                    const int64_t rn = ripup_weight(nb), rk = ripup_weight(kb);
                    // A tie ends the search: a kept best of weight 2 and size 640 stands against a
                    // new one of 2 and 640, but gives way to one of weight 1 and size 900.
                    if (rn > rk || (rn == rk && nb.size >= kb.size)) break;
                }
                copy_candidates(path_size_arr, min_path_size_arr);
                if (outmux_count(min_path_size_arr[1].con_arr) == 0) break;
                first = false;
            }

            int32_t chosen = path_size_arr[1].idx;
            if (c.loc_maze_ripup) {
                // path_size_arr may hold the worse set that ended the loop, so the kept set is
                // copied back first.
                copy_candidates(min_path_size_arr, path_size_arr);
                chosen = path_size_arr[1].idx;
                // Copied because the search_path call after the rip-up rewrites slot 1 and its
                // list.
                const Fpga_generic::Tcon_arr blockers = path_size_arr[1].con_arr;
                if (outmux_count(blockers) > 0)
                    for (int32_t j = chosen; j != 0; j = w.at(static_cast<size_t>(j)).prev) {
                        const Tmaze& J = w[static_cast<size_t>(j)];
                        if (J.net[0] > 0 && !same_net(J.net, me)) note_fought(J.x, J.y, J.plane, J.mux_dir);
                    }
                for (int32_t k = 1; k <= outmux_count(blockers); ++k) {
                    const Fpga_generic::Tcon_rec& b = blockers[static_cast<size_t>(k)];
                    route_ripup_output(b.net, b.con, 0);
                    push_con(state.ripup_arr, b.net, b.con);
                }
                // Evaluates the chosen path alone once its blockers have been ripped up. Trouble
                // is just reported here; the test for foreign holders further down decides whether
                // the path is laid.
                search_path(c, chosen, path_size_arr);
                if (verbose && (path_size_arr[0].idx == 0 || outmux_count(path_size_arr[1].con_arr) > 0)) {
                    Console::writeln();
                    Console::writeln("FATAL ERROR: Connection even with MUX deletion not found!");
                }
            } else {
                // size counts 128 per multiplexer plus extras for turns, so a mux_limit_cnt of 10
                // refuses a path above 1280.
                if (static_cast<int64_t>(path_size_arr[1].size) > static_cast<int64_t>(state.mux_limit_cnt) * 128)
                    return result;
                // Mode 0 asks whether a path exists: the answer comes before the path's
                // multiplexers are set and before mux_cnt is written.
                if (mode == 0) return true;
            }

            // the path from the driver end to the seed
            pa.resize(1);
            pa[0] = Tmaze{};
            // The prev links lead from the driver end to the seed, whose prev is 0. Where
            // direction and place both change, the signal must first arrive in the old direction:
            // A with direction 1 followed by B with direction 2 becomes A/1, B/1, B/2.
            for (int32_t j = chosen; j != 0;) {
                const Tmaze J = w.at(static_cast<size_t>(j));
                dest_pos = Tpos{J.x, J.y};
                if (j != chosen && J.mux_dir != c.prev_dir && !(dest_pos == c.prev_pos))
                    append_maze(pa, dest_pos, c.prev_dir, c.prev_plane, Tpos{});
                bool skip = false;
                if (j == chosen && J.prev != 0) {
                    const Tmaze& p = w.at(static_cast<size_t>(J.prev));
                    // The driver-end entry is left out when the next one sits at the same place
                    // and the net already holds it, as the route can start from there.
                    skip = p.x == J.x && p.y == J.y && p.plane == J.plane &&
                           is_net(sb_rec(p.x, p.y, p.plane, p.mux_dir).net, netindex, outpin);
                }
                if (!skip) append_maze(pa, dest_pos, J.mux_dir, J.plane, Tpos{J.xd, J.yd});
                c.prev_dir = J.mux_dir;
                c.prev_plane = J.plane;
                c.prev_pos = dest_pos;
                j = J.prev;
            }
            const int32_t np = pa[0].mux_dir;
            if (np == 0) return result;
            d_pos = Tpos{pa[1].x, pa[1].y};
            e_pos = Tpos{pa[static_cast<size_t>(np)].x, pa[static_cast<size_t>(np)].y};

            // A multiplexer the rip-up did not free (the wave's record of its
            // holder was stale) would be taken from under another net: give up.
            for (int32_t k = 1; k <= np; ++k) {
                const Tmaze& p = pa[static_cast<size_t>(k)];
                auto foreign = [&](int32_t dir) {
                    const Tnet h = sb_rec(p.x, p.y, p.plane, dir).net;
                    return h[0] != 0 && !is_net(h, netindex, outpin);
                };
                // Two entries at one place with different directions turn through the central
                // multiplexer, so direction 0 must be free there as well.
                const bool turn = k > 1 && pa[static_cast<size_t>(k) - 1].x == p.x &&
                                  pa[static_cast<size_t>(k) - 1].y == p.y &&
                                  pa[static_cast<size_t>(k) - 1].mux_dir != p.mux_dir;
                // The whole path is tested before its first multiplexer is set, so that no
                // half-laid path is left.
                if (foreign(p.mux_dir) || (turn && foreign(0))) return result;
            }

            header().prev = 0;
            header().y = header().x + 1;
            for (int32_t k = 1; k <= np; ++k) {
                const Tmaze p = pa[static_cast<size_t>(k)];
                if (verbose)
                    Console::writeln("-->" + frstr(netindex, 6) + "/" + std::to_string(p.plane) + "_" +
                                     std::to_string(con) + frstr(p.x, 5) + ":" + std::to_string(p.y) +
                                     frstr(p.mux_dir, 6));
                Fpga_generic::TSB_rec& r = sb_rec(p.x, p.y, p.plane, p.mux_dir);
                const bool KPE_drive = is_net(r.KPE_out, netindex, outpin);
                if (KPE_drive) r.KPE_drive_out = me;
                int32_t sb_cnt = 0;
                if (k > 1) {
                    const Tmaze& q = pa[static_cast<size_t>(k) - 1];
                    // A turn sets the central multiplexer before the one leaving it, following the
                    // signal.
                    if (q.x == p.x && q.y == p.y && q.mux_dir != p.mux_dir)
                        set_mux_and_glb(netindex, outpin, p.x, p.y, p.plane, 0, KPE_drive, sb_cnt);
                }
                if (set_mux_and_glb(netindex, outpin, p.x, p.y, p.plane, p.mux_dir, KPE_drive, sb_cnt) &&
                    p.mux_dir != 0)
                    m_cnt += 128 * sb_cnt;
            }
            if (!c.loc_maze_ripup && state.global_set_mux_cnt != m_cnt) route_stop("MUX-cnt wrong!");

            // The last path entry is the seed, and seeds alone carry a destination: xd, yd is the
            // input it feeds, either the sink's or a diagonal neighbour's.
            const Tmaze s = pa[static_cast<size_t>(np)];
            set_input_mux(netindex, outpin, s.xd, s.yd, refpin, s.mux_dir);
            // With the sink at (10,10) and a seed feeding (11,11), the sink's own multiplexer
            // still has to take the diagonal step, with selector 34.
            if (s.xd == d0.x + 1 && s.yd == d0.y + 1) set_input_mux(netindex, outpin, d0.x, d0.y, refpin, 34);
            if (s.xd == d0.x - 1 && s.yd == d0.y - 1) set_input_mux(netindex, outpin, d0.x, d0.y, refpin, 12);
            // The path arrived on refpin, so the sink's multiplexer on target_pin must select that
            // plane. If neither alternative plane matches, in_mux_dir stays -1 and the run stops.
            if (refpin != c.target_pin) {
                int32_t in_mux_dir = -1;
                if (c.target_pin >= 0 && c.target_pin < 20)
                    for (int32_t k = 1; k <= input_alt_planes; ++k)
                        if (Fpga_generic::alt_plane[static_cast<size_t>(k)][static_cast<size_t>(c.target_pin)] == refpin)
                            in_mux_dir = k;
                if (in_mux_dir != 1 && in_mux_dir != 2) route_stop("FATAL ERROR: Plane Change at Input wrong");
                set_input_mux(netindex, outpin, d0.x, d0.y, c.target_pin,
                              Fpga_generic::alt_dir[static_cast<size_t>(in_mux_dir)]);
            }
        }

        if (header().prev > 0) {
            Correct_mux_con(netindex, outpin, header().prev, con);
            release_off_chain(netindex, outpin, con);
        }
        route_report(netindex, outpin, con, refpin, m_cnt, c.pos_from, dest_pos, d_pos, e_pos, Troute_mode::maze);
        {
            const Tnetref t = E.p_netline_arr[static_cast<size_t>(outpin)][static_cast<size_t>(con)];
            set_end_inmux(netindex, outpin, t);
        }
        mux_cnt = m_cnt;
        result = true;

        if (!state.maze_ripup) return result;
        const int32_t n = outmux_count(state.ripup_arr);
        if (state.negotiate) {
            // Negotiating, what this call displaced is laid again on every
            // plane and without rip-up once the call is over; a connection
            // that finds no room waits for its own turn.
            for (int32_t k = n; k >= 1; --k) state.negotiate_victims.push_back(state.ripup_arr[static_cast<size_t>(k)]);
            set_con_count(state.ripup_arr, 0);
            return result;
        }
        if (n == 0) return result;
        // Last in, first out: with A and B waiting, B is laid first, and if it displaces C, then C
        // comes before A.
        const Fpga_generic::Tcon_rec next = state.ripup_arr[static_cast<size_t>(n)];
        set_con_count(state.ripup_arr, n - 1);
        netindex = next.net[0];
        outpin = next.net[1];
        con = next.con;
    }
}

}  // namespace Fpga_route
