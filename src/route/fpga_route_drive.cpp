// Drive positions: where a connection's route may start - the switch box the
// driver's output reaches, the box beside a pad, the edge boxes of the global
// output element - and the net's own multiplexers near the sink.
#include <cstdlib>

#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

void set_count(T_drive_arr& a, int32_t n) {
    if (a.empty()) a.resize(1);
    a[0].x = a[0].y = n;
}

void put(T_drive_arr& a, int32_t i, int32_t x, int32_t y, int32_t dir) {
    if (a.size() <= static_cast<size_t>(i)) a.resize(static_cast<size_t>(i) + 1);
    Troute_rec& r = a[static_cast<size_t>(i)];
    r = Troute_rec{};
    r.x = x;
    r.y = y;
    r.dir = dir;
}

// The nine buckets around a sink's bucket, in search order.
constexpr std::array<std::array<int32_t, 2>, 9> hash_offs = {
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// For pads on the -x, +x, -y and +y edges: the directions that stay on the chip.
constexpr int32_t dir_arr[5][3] = {{0, 0, 0}, {1, 2, 4}, {2, 3, 4}, {1, 2, 3}, {1, 3, 4}};

}  // namespace

void TFPGA_route::gen_drive(int32_t netindex, int32_t outpin, Tpos pos_from, Tpos dest_pos, int32_t refpin,
                            T_drive_arr& drive_KPE_arr, Tpos& pos_area_min, Tpos& pos_area_max, int32_t mode) {
    if (model().glbout > 0 && netindex == model().glbout)
        gen_drive_glb_pos(dest_pos, drive_KPE_arr);
    else
        gen_drive_pos(pos_from, netindex, outpin, refpin, drive_KPE_arr, pos_area_min, pos_area_max);
    if (mode == 0) gen_drive_del_use(netindex, outpin, refpin, drive_KPE_arr);
}

void TFPGA_route::gen_drive_pos(Tpos pos_from, int32_t netindex, int32_t outpin, int32_t refpin,
                                T_drive_arr& drive_arr, Tpos& pos_min, Tpos& pos_max) {
    const Lib_fpga::TKPE_Elem& E = elem(netindex);
    if (E.pinarr_idx < 1) {
        // a driver off the cell grid has no site: its route would start nowhere
        if (pos_from.x < 1 || pos_from.y < 1 || pos_from.x > model().xsize || pos_from.y > model().ysize)
            route_stop("FATAL INTERNAL ERROR: driver " + std::to_string(netindex) + " has no site (x" +
                       std::to_string(pos_from.x) + "y" + std::to_string(pos_from.y) + "); its nets cannot be routed");
        Tpos s;
        model().KPE_to_SB_OUTMUX_pos(pos_from.x, pos_from.y, outpin, refpin, s.x, s.y);
        set_count(drive_arr, 4);
        for (int32_t d = 1; d <= 4; ++d) put(drive_arr, d, s.x, s.y, d);
        pos_min = pos_max = s;
        return;
    }
    const auto* pins = model().Pin_array;
    const int32_t side =
        pins != nullptr && static_cast<size_t>(E.pinarr_idx) < pins->size() ? (*pins)[static_cast<size_t>(E.pinarr_idx)].side : 0;
    Tpos p = pos_from;
    int32_t row = 0;
    if (side == 1 || side == 3) {
        row = pos_from.x == 0 ? 1 : 2;
        if (!Fpga_generic::SB_exists(p.x, p.y)) p.x = pos_from.x == 0 ? pos_from.x - 1 : pos_from.x + 1;
    } else if (side == 2 || side == 4) {
        row = pos_from.y == 0 ? 3 : 4;
        if (!Fpga_generic::SB_exists(p.x, p.y)) p.y = pos_from.y == 0 ? pos_from.y - 1 : pos_from.y + 1;
    }
    if (row == 0 || !Fpga_generic::SB_exists(p.x, p.y))
        route_stop("FATAL ERROR: No switch box beside pad component " + std::to_string(netindex));
    set_count(drive_arr, 3);
    for (int32_t k = 0; k < 3; ++k) put(drive_arr, k + 1, p.x, p.y, dir_arr[row][k]);
    pos_min = pos_max = p;
}

void TFPGA_route::gen_drive_glb_pos(Tpos dest_pos, T_drive_arr& drive_arr) {
    const int32_t xs = model().xsize, ys = model().ysize;
    int32_t ex, sx, distx, dirx, ey, sy, disty, diry;
    if (dest_pos.x > xs / 2) {
        ex = xs + 2, sx = -1, distx = xs - dest_pos.x, dirx = 3;
    } else {
        ex = -1, sx = 1, distx = dest_pos.x - 1, dirx = 1;
    }
    if (dest_pos.y > ys / 2) {
        ey = ys + 2, sy = -1, disty = ys - dest_pos.y, diry = 4;
    } else {
        ey = -1, sy = 1, disty = dest_pos.y - 1, diry = 2;
    }
    // Start on the nearer edge; on equal distances the x edge.
    Tpos base, inward, along;
    int32_t dir;
    if (distx > disty) {
        base = {dest_pos.x, ey}, inward = {0, sy}, along = {1, 0}, dir = diry;
    } else {
        base = {ex, dest_pos.y}, inward = {sx, 0}, along = {0, 1}, dir = dirx;
    }
    set_count(drive_arr, 5);
    for (int32_t k = -2; k <= 2; ++k) {
        Tpos p{base.x + k * along.x, base.y + k * along.y};
        for (int32_t i = 0; i < 3 && !Fpga_generic::SB_big_exists(p.x, p.y); ++i) p = {p.x + inward.x, p.y + inward.y};
        put(drive_arr, k + 3, p.x, p.y, dir);
    }
}

void TFPGA_route::gen_drive_del_use(int32_t netindex, int32_t outpin, int32_t refpin, T_drive_arr& drive_arr) {
    int32_t i = 1;
    while (i <= drive_arr[0].x) {
        const Troute_rec& e = drive_arr[static_cast<size_t>(i)];
        int32_t sb_cnt = 0;
        if (test_mux_and_glb(netindex, outpin, e.x, e.y, refpin, e.dir, sb_cnt)) {
            ++i;
            continue;
        }
        drive_arr.erase(drive_arr.begin() + i);
        drive_arr.emplace_back();
        set_count(drive_arr, drive_arr[0].x - 1);
    }
}

void TFPGA_route::gen_drive_idx_arr(int32_t netindex, int32_t outpin, int32_t plane, Tpos dest_pos,
                                    const std::vector<Troute_rec>& drive_arr, Tidx_arr*& p_idx_MUX_arr) {
    Tidx_arr& out = state.drive_idx_MUX_arr;
    p_idx_MUX_arr = &out;
    out.assign(1, 0);
    const int32_t n = drive_arr.empty() ? 0 : std::min<int32_t>(drive_arr[0].x, static_cast<int32_t>(drive_arr.size()) - 1);
    auto append = [&](int32_t idx) {
        out.push_back(idx);
        out[0] = static_cast<int32_t>(out.size()) - 1;
    };
    auto usable = [&](const Troute_rec& e) { return (e.attrib & 1) == 0 && e.inpin == plane; };
    if (n <= 20) {
        for (int32_t i = 1; i <= n; ++i)
            if (usable(drive_arr[static_cast<size_t>(i)])) append(i);
        return;
    }
    const int32_t limit = model().xsize + model().ysize;
    // The search widens its radius by 6 from 6 until it holds every entry
    // visited but the erased ones, more than 20, or the radius passes limit,
    // and gives the entries within the last radius in visiting order. Each
    // entry is visited once here and the radius found from a histogram of
    // the distances, instead of a walk of all entries per radius.
    const int32_t top = std::max(6, limit);
    std::vector<int32_t> by_ring(static_cast<size_t>(top / 6) + 2, 0);
    auto repeat = [&](int32_t total, auto&& each_index) {
        struct Visit {
            int32_t idx, dist;
        };
        std::vector<Visit> visits;
        std::fill(by_ring.begin(), by_ring.end(), 0);
        int32_t erased = 0;
        each_index([&](int32_t idx) {
            const Troute_rec& e = drive_arr[static_cast<size_t>(idx)];
            if (e.x == -10) {
                ++erased;
                return;
            }
            if (!usable(e)) return;
            const int64_t d = std::abs(static_cast<int64_t>(e.x) - dest_pos.x) + std::abs(static_cast<int64_t>(e.y) - dest_pos.y);
            const int32_t dist = static_cast<int32_t>(std::min<int64_t>(d, top));
            visits.push_back({idx, dist});
            // within radius r = 6k exactly when dist / 6 < k; beyond the largest radius: not counted
            by_ring[static_cast<size_t>(dist / 6)] += d < top ? 1 : 0;
        });
        int32_t r = 6, within = 0;
        for (size_t k = 0;; ++k) {
            within += by_ring[k];
            const int32_t searched = r;
            r += 6;
            if (within == total - erased || r > limit || within > 20) {
                r = searched;
                break;
            }
        }
        out.assign(1, 0);
        for (const Visit& v : visits)
            if (v.dist < r) append(v.idx);
    };

    const Lib_fpga::TKPE_Elem& E = elem(netindex);
    const Lib_fpga::T_hash_arr* hash = E.p_hash_mux ? &*E.p_hash_mux : nullptr;
    if (hash != nullptr && static_cast<size_t>(outpin) < hash->size() && (*hash)[static_cast<size_t>(outpin)].size() > 1) {
        const auto& grid = (*hash)[static_cast<size_t>(outpin)];
        const int32_t hx = dest_pos.x / 8, hy = dest_pos.y / 8;
        std::vector<const Lib_fpga::Tarr_lint*> buckets;
        int32_t max_idx = 0;
        for (const auto& [dx, dy] : hash_offs) {
            const int32_t bx = hx + dx, by = hy + dy;
            // Buckets past the grid's last column or row do not exist.
            if (bx < 0 || by < 0 || static_cast<size_t>(bx) >= grid.size() ||
                static_cast<size_t>(by) >= grid[static_cast<size_t>(bx)].size())
                continue;
            const Lib_fpga::Tarr_lint& b = grid[static_cast<size_t>(bx)][static_cast<size_t>(by)];
            buckets.push_back(&b);
            max_idx += con_count(b);
        }
        if (max_idx > 10) {
            repeat(max_idx, [&](auto&& f) {
                for (const Lib_fpga::Tarr_lint* b : buckets)
                    for (int32_t k = 1; k <= con_count(*b); ++k)
                        if (const int32_t idx = (*b)[static_cast<size_t>(k)]; idx >= 1 && idx <= n) f(idx);
            });
            return;
        }
    }
    repeat(n, [&](auto&& f) {
        for (int32_t idx = 1; idx <= n; ++idx) f(idx);
    });
}

}  // namespace Fpga_route
