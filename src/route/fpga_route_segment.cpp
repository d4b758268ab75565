// Segments: one straight run, two runs with a bend, or two runs joined by a
// diagonal hop beside a bend that has no switch box; priced, then committed.
#include "common/console.h"
#include "common/strings_.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

// Prices straight and bent paths on one plane and, on request, occupies the multiplexers of the
// path priced. route_segment_xy_opt offers the entries of an existing route list as starting
// points and keeps the best price. route_segment does the pricing and, when mode is not 0, goes on
// to the commit with the directions and diagonal points the pricing found. Where the corner has no
// switch box, check_dia prices four placements of the hop around it, starting from the points
// corr_dia_pos gives. no_cost stands for a placement that cannot be routed.
constexpr int32_t no_cost = 1073741823;

}  // namespace

// Puts the hop's start one cell before the corner and its end one cell past it; directions are 1
// for +x, 2 for +y, 3 for -x and 4 for -y. From (2,3) over corner (8,3) to (8,9) that gives start
// (7,3) with dir1 1 and end (8,4) with dir2 2. A run of zero length leaves its direction
// unchanged.
void TFPGA_route::corr_dia_pos(Tpos drive_pos, Tpos dest_pos, Tpos corner_pos, Tpos& start_dia_pos,
                               Tpos& end_dia_pos, int32_t& dir1, int32_t& dir2) const {
    const Tpos d1{corner_pos.x - drive_pos.x, corner_pos.y - drive_pos.y};
    const Tpos d2{dest_pos.x - corner_pos.x, dest_pos.y - corner_pos.y};
    start_dia_pos = corner_pos;
    if (d1.x > 0) start_dia_pos.x -= 1, dir1 = 1;
    else if (d1.x < 0) start_dia_pos.x += 1, dir1 = 3;
    else if (d1.y > 0) start_dia_pos.y -= 1, dir1 = 2;
    else if (d1.y < 0) start_dia_pos.y += 1, dir1 = 4;
    end_dia_pos = corner_pos;
    if (d2.x > 0) end_dia_pos.x += 1, dir2 = 1;
    else if (d2.x < 0) end_dia_pos.x -= 1, dir2 = 3;
    else if (d2.y > 0) end_dia_pos.y += 1, dir2 = 2;
    else if (d2.y < 0) end_dia_pos.y -= 1, dir2 = 4;
}

bool TFPGA_route::check_dia(Tsegment_work& w, Tpos drive_pos, Tpos dest_pos, Tpos corner_pos, int32_t way,
                            int32_t refpin, int32_t netindex, int32_t outpin, bool input_buf, bool KPE_drive,
                            Tpos& start_dia_pos, Tpos& end_dia_pos, int32_t& dir1, int32_t& dir2, int32_t& mux_cnt) {
    corr_dia_pos(drive_pos, dest_pos, corner_pos, start_dia_pos, end_dia_pos, dir1, dir2);
    w.con_found = true;
    mux_cnt = 0;
    // Way 1 keeps both points; 2 moves the start two cells on past the corner, 3 moves the end two
    // cells back, 4 does both.
    if (way == 2 || way == 4) start_dia_pos = step(start_dia_pos, dir1, 2);
    if (way == 3 || way == 4) {
        end_dia_pos = step(end_dia_pos, dir2, -2);
        int32_t is_free_cnt = 0;
        test_input_free_cnt_alt_in(netindex, outpin, corner_pos.x, corner_pos.y, refpin, 0, 0, is_free_cnt, false);
        if (is_free_cnt < state.block_cnt + 2) w.con_found = false;
    }
    const Tpos d{start_dia_pos.x - end_dia_pos.x, start_dia_pos.y - end_dia_pos.y};
    // Only hops whose x and y change in the same sense pass. With corner (8,3), dir1 1 and dir2 2,
    // way 1 joins (7,3) to (8,4) and way 4 joins (9,3) to (8,2), while ways 2 and 3 fail here.
    if ((d.x == 1 && d.y == -1) || (d.x == -1 && d.y == 1)) return false;
    if (end_dia_pos == dest_pos) return false;
    const int32_t xmax = model().xsize + 2, ymax = model().ysize + 2;
    for (const Tpos p : {start_dia_pos, end_dia_pos})
        if (p.x < -1 || p.y < -1 || p.x > xmax || p.y > ymax) return false;
    // The net already holds the non-directional multiplexer at the start, so one of the two turn
    // charges added below is taken back; dir1 0 also spares route_segment its test for a turn at
    // the source.
    if (drive_pos == start_dia_pos && is_net(sb_rec(start_dia_pos.x, start_dia_pos.y, refpin, 0).net, netindex, outpin)) {
        dir1 = 0;
        mux_cnt -= state.change_dir_mux_val;
    }
    Tpos end_pos;
    int32_t arrival = 0, m = 0, sb_cnt = 0;
    if (!route_manhattan_alt_line(drive_pos, start_dia_pos, end_pos, arrival, refpin, dir1, netindex, outpin, 0,
                                  KPE_drive, true, false, input_buf, m))
        w.con_found = false;
    mux_cnt += m;
    if (!test_mux_and_glb(netindex, outpin, start_dia_pos.x, start_dia_pos.y, refpin, 0, sb_cnt) ||
        !test_mux_and_glb(netindex, outpin, end_dia_pos.x, end_dia_pos.y, refpin, 0, sb_cnt))
        w.con_found = false;
    mux_cnt += 2 * state.change_dir_mux_val;
    m = 0;
    if (!route_manhattan_alt_line(end_dia_pos, dest_pos, end_pos, arrival, refpin, dir2, netindex, outpin, 0, false,
                                  true, true, input_buf, m))
        w.con_found = false;
    mux_cnt += m;
    return w.con_found;
}

bool TFPGA_route::route_segment(int32_t xy_mode, Tpos drive_pos, Tpos dest_pos, int32_t refpin, int32_t dir_source,
                                int32_t netindex, int32_t outpin, int32_t dir_dest, int32_t mode, bool input_buf,
                                bool KPE_drive, int32_t& mux_cnt) {
    mux_cnt = 0;
    if (drive_pos == dest_pos) return false;
    Tsegment_work w;
    int32_t start_dir = -1, end_dir = -1, sb_cnt = 0, m = 0;
    Tpos corner_pos, start_dia_pos, end_dia_pos, end_pos;
    const bool straight = drive_pos.y == dest_pos.y || drive_pos.x == dest_pos.x;
    bool corner_sb = false, diag = false;
    auto test = [&](Tpos p, int32_t dir) { return test_mux_and_glb(netindex, outpin, p.x, p.y, refpin, dir, sb_cnt); };
    auto set = [&](Tpos p, int32_t dir, bool drive) {
        return set_mux_and_glb(netindex, outpin, p.x, p.y, refpin, dir, drive, sb_cnt);
    };

    // ---- evaluation ----
    if (straight) {
        if (!route_manhattan_alt_line(drive_pos, dest_pos, end_pos, end_dir, refpin, dir_source, netindex, outpin, 0,
                                      KPE_drive, true, true, input_buf, m))
            return false;
        start_dir = end_dir;
        mux_cnt += m;
    } else {
        // Bit 0 of xy_mode picks the run taken first: from (2,3) to (8,9) the corner is (8,3) when
        // even, x first, and (2,9) when odd.
        corner_pos = (xy_mode & 1) == 0 ? Tpos{dest_pos.x, drive_pos.y} : Tpos{drive_pos.x, dest_pos.y};
        w.con_found = true;
        if (Fpga_generic::SB_exists(corner_pos.x, corner_pos.y)) {
            corner_sb = true;
            if (!test(corner_pos, 0)) return false;
            mux_cnt += state.change_dir_mux_val;
            if (!route_manhattan_alt_line(drive_pos, corner_pos, end_pos, start_dir, refpin, dir_source, netindex,
                                          outpin, 0, KPE_drive, true, false, input_buf, m))
                return false;
            mux_cnt += m;
            if (!route_manhattan_alt_line(corner_pos, dest_pos, end_pos, end_dir, refpin, -1, netindex, outpin, 0,
                                          false, true, true, input_buf, m))
                return false;
            mux_cnt += m;
        } else {
            std::array<int32_t, 5> cost{};
            int32_t best = no_cost, best_way = 0, d1 = 0, d2 = 0;
            for (int32_t way = 1; way <= 4; ++way) {
                cost[static_cast<size_t>(way)] = no_cost;
                if (check_dia(w, drive_pos, dest_pos, corner_pos, way, refpin, netindex, outpin, input_buf, KPE_drive,
                              start_dia_pos, end_dia_pos, d1, d2, m))
                    cost[static_cast<size_t>(way)] = m;
                // Strictly less, so on equal cost the lowest way wins.
                if (cost[static_cast<size_t>(way)] < best) best = cost[static_cast<size_t>(way)], best_way = way;
            }
            if (best_way == 0) return false;
            // Each call overwrites the points, directions, m and con_found, so the chosen way is
            // run again to restore its own.
            check_dia(w, drive_pos, dest_pos, corner_pos, best_way, refpin, netindex, outpin, input_buf, KPE_drive,
                      start_dia_pos, end_dia_pos, d1, d2, m);
            mux_cnt += m;
            start_dir = d1;
            end_dir = d2;
            diag = true;
        }
    }
    if (start_dir != 0 && start_dir != dir_source) {
        if (dir_source == 0) {
            if (!test(drive_pos, 0)) return false;
            mux_cnt += state.dir_mux_val;
        } else {
            // sb_cnt is left by the last test, so dir_source must come second. The surcharge below
            // is 0 for a count of 1; a count of 3 adds 128.
            if (!test(drive_pos, 0) || !test(drive_pos, dir_source)) return false;
            mux_cnt += state.change_dir_mux_val + state.dir_mux_val + (sb_cnt - 1) * 64;
        }
    }
    const bool turn_at_dest = [&] { return end_dir != dir_dest && dir_dest >= 1 && dir_dest <= 4; }();
    if (turn_at_dest) {
        if (!test(dest_pos, 0) || !test(dest_pos, dir_dest)) return false;
        mux_cnt += state.change_dir_mux_val + (sb_cnt - 1) * 64;
    }
    if (mode == 0) return w.con_found;

    // ---- commit ----
    if (state.test_before_commit) state.test_before_commit();
    // The estimate is dropped and the commit counts afresh; at the turns only directional
    // multiplexers newly taken add, 128 times sb_cnt.
    mux_cnt = 0;
    if (start_dir != 0 && start_dir != dir_source) {
        if (dir_source == 0) {
            set(drive_pos, 0, true);
        } else {
            // The commit runs from driver to destination because set_mux links each new entry to
            // the one in c_mux_prev; swapping these two calls would change the chain.
            if (set(drive_pos, dir_source, true)) mux_cnt += sb_cnt * 128;
            set(drive_pos, 0, true);
        }
    }
    auto run = [&](Tpos from, Tpos to, int32_t& dir_out, int32_t drive_dir, bool drive, bool to_input) {
        m = 0;
        if (!route_manhattan_alt_line(from, to, end_pos, dir_out, refpin, drive_dir, netindex, outpin, 1, drive, true,
                                      to_input, input_buf, m))
            w.con_found = false;
        mux_cnt += m;
    };
    if (straight) {
        run(drive_pos, dest_pos, end_dir, dir_source, KPE_drive, true);
    } else if (corner_sb) {
        run(drive_pos, corner_pos, start_dir, dir_source, KPE_drive, false);
        set(corner_pos, 0, false);
        run(corner_pos, dest_pos, end_dir, -1, false, true);
    } else if (diag) {
        const bool skip = drive_pos == start_dia_pos &&
                          is_net(sb_rec(start_dia_pos.x, start_dia_pos.y, refpin, 0).net, netindex, outpin);
        if (!skip) run(drive_pos, start_dia_pos, end_dir, start_dir, KPE_drive, false);
        set(start_dia_pos, 0, false);
        set(end_dia_pos, 0, false);
        run(end_dia_pos, dest_pos, end_dir, end_dir, false, true);
    }
    if (end_dir != dir_dest && dir_dest >= 1 && dir_dest <= 4)
        if (set(dest_pos, dir_dest, false)) mux_cnt += sb_cnt * 128;
    // Multiplexers may already be occupied and nothing here gives them back, so a failed run ends
    // in route_stop rather than returning false.
    if (!w.con_found)
        route_stop("FAZALE ERROR: Connection " + Strings_::frstr(netindex, 6) + "/" + std::to_string(refpin) +
                   " not routeable");
    return true;
}

bool TFPGA_route::route_segment_xy_opt(int32_t xy_mode, Tpos dest_pos, const std::vector<Troute_rec>& drive_arr,
                                       const Tidx_arr* p_idx_arr, int32_t refpin, int32_t netindex, int32_t outpin,
                                       int32_t dir_dest, bool input_buf, int32_t& min_i, int32_t& min_mux) {
    if (dest_pos.y > 0 && !test_input_mux(netindex, outpin, dest_pos.x, dest_pos.y, refpin)) {
        Console::writeln("INTERNAL ERROR: Not needed test_input_mux request");
        return false;
    }
    // Bit 3 of xy_mode turns the drive off; bits 0 and 1 go on to route_segment.
    const bool KPE_drive = (xy_mode & 8) == 0;
    bool result = false;
    if (p_idx_arr == nullptr || p_idx_arr->empty() || drive_arr.empty()) return false;
    // Slot 0 is a header in both lists: here its x holds the last valid index, and in the index
    // list it holds the count, cut to the real length, so 9 in a list of size 6 gives 5.
    const int32_t n = drive_arr[0].x;
    const int32_t k_end = std::min<int32_t>((*p_idx_arr)[0], static_cast<int32_t>(p_idx_arr->size()) - 1);
    for (int32_t k = 1; k <= k_end; ++k) {
        const int32_t i = (*p_idx_arr)[static_cast<size_t>(k)];
        if (i < 1 || i > n || static_cast<size_t>(i) >= drive_arr.size()) continue;
        const Troute_rec& e = drive_arr[static_cast<size_t>(i)];
        if (e.x == -10) continue;
        int32_t m = 0;
        if (!route_segment(xy_mode & 3, Tpos{e.x, e.y}, dest_pos, refpin, e.dir, netindex, outpin, dir_dest, 0,
                           input_buf, KPE_drive, m))
            continue;
        // Adds the way already travelled from the driver: a price of 512 from an entry at
        // driver_dist 3 compares as 896.
        m += 128 * e.driver_dist;
        bool take;
        if (state.local_skew_long_connect) {
            // Here the dearest path is wanted, so a min_mux above 100000 counts as unset and
            // starts from 0. Ties go to the later entry, while in the other branch the first one
            // stays.
            if (min_mux > 100000) min_mux = 0;
            take = m >= min_mux;
        } else {
            take = m < min_mux;
        }
        if (take) {
            min_mux = m;
            min_i = i;
            result = true;
        }
    }
    return result;
}

}  // namespace Fpga_route
