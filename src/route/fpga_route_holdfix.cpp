// Hold-fix detours: the connections of a driver that reach one sink input,
// and the split of a long switch-box hop through a free multiplexer between
// its ends, which makes every route over the hop one multiplexer slower and
// changes nothing else.
#include <cstdlib>

#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

bool in_hop_table(int32_t x, int32_t y, int32_t len) {
    const auto& tab = Fpga_generic::SB_big_exists(x, y) ? Fpga_generic::MUX_offs_big : Fpga_generic::MUX_offs_sml;
    for (size_t m = 1; m <= 7; ++m)
        if (tab[m] == len) return true;
    return false;
}

// The hash of the output's entries by position files entries by index; a
// split shifts the indices from k on, and the new entry is filed at p.
void refile_hash(Lib_fpga::TKPE_Elem& E, int32_t outpin, int32_t k, Tpos p) {
    if (!E.p_hash_mux || static_cast<size_t>(outpin) >= E.p_hash_mux->size()) return;
    auto& grid = (*E.p_hash_mux)[static_cast<size_t>(outpin)];
    if (grid.size() <= 1) return;
    for (auto& col : grid)
        for (auto& b : col)
            for (size_t i = 1; i < b.size(); ++i)
                if (b[i] >= k) ++b[i];
    const int32_t bx = (p.x + 2) / 8, by = (p.y + 2) / 8;
    if (bx < 0 || by < 0 || static_cast<size_t>(bx) >= grid.size() ||
        static_cast<size_t>(by) >= grid[static_cast<size_t>(bx)].size())
        return;
    Lib_fpga::Tarr_lint& b = grid[static_cast<size_t>(bx)][static_cast<size_t>(by)];
    if (b.empty()) b.push_back(0);
    b.push_back(k);
    b[0] = static_cast<int32_t>(b.size()) - 1;
}

bool lists_con(const Troute_rec& r, int32_t con) {
    for (int32_t i = 1, n = con_count(r.con_arr); i <= n; ++i)
        if (r.con_arr[static_cast<size_t>(i)] == con) return true;
    return false;
}

}  // namespace

Fpga_utils::Tarr TFPGA_route::search_connections(const Tnet& source_net, const Tnet& net) {
    const Lib_fpga::TKPE_Elem& D = elem(source_net[0]);
    const int32_t out = source_net[1];
    // one input is fed by one entry, found by the sorted lookup (no walk per record)
    if (const int32_t j = net[1] < 13 ? model().find_con(source_net, net) : 0; j > 0) {
        const Tnetref& t = D.p_netline_arr[static_cast<size_t>(out)][static_cast<size_t>(j)];
        // The first matching entry decides; a sink input the driver does not
        // hold, or an index its list does not have, carries none of its connections.
        const Fpga_utils::Tarr none{0};
        const auto& inp_lists = D.p_inp_mux_arr;
        if (t.refpin < 1 || static_cast<size_t>(out) >= inp_lists.size()) return none;
        const auto& I = inp_lists[static_cast<size_t>(out)];
        const int32_t count = I.empty() ? 0 : I[0].x;
        if (count == 0) return none;
        const auto& tab = Fpga_generic::state.fabric.KPE_inp_pos;
        if (!tab.contains(t.pos_to.x, t.pos_to.y)) return none;
        const Fpga_generic::TKPE_inp& r = inp_rec(t.pos_to.x, t.pos_to.y, t.refpin);
        const int32_t idx = r.inp_mux_arr_idx;
        if (!is_net(r.net, source_net[0], out) || idx < 1 || idx > count || static_cast<size_t>(idx) >= I.size())
            return none;
        Fpga_utils::Tarr cons = I[static_cast<size_t>(idx)].con_arr;
        if (cons.empty()) return none;
        cons.resize(static_cast<size_t>(con_count(cons)) + 1);
        return cons;
    }
    return {};
}

int32_t TFPGA_route::Increase_routing_delay_add_mux(int32_t netindex, int32_t outpin, int32_t con,
                                                     int32_t mux_insert_cnt) {
    int32_t inserted = 0;
    if (mux_insert_cnt < 1) return 0;
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    if (outpin < 1 || static_cast<size_t>(outpin) >= E.p_route_mux_arr.size()) return 0;
    auto& L = E.p_route_mux_arr[static_cast<size_t>(outpin)].vec();
    auto& S = Fpga_generic::state.fabric.nets_SB_arr;
    auto at = [&](int32_t i) -> Troute_rec& {
        if (i < 0 || static_cast<size_t>(i) >= L.size())
            route_stop("FATAL internal ERROR: route list of net " + net_name(netindex, outpin) + " has no entry " +
                       std::to_string(i));
        return L[static_cast<size_t>(i)];
    };
    int32_t k = L.empty() ? 0 : at(0).x;
    while (k > 1) {
        if (!lists_con(at(k), con)) {
            --k;
            continue;
        }
        const int32_t start = at(k).prev;
        // Fed by the cell output: no hop before it, and the header is no hop start.
        if (start == 0) break;
        if (start < 0 || start >= k)
            route_stop("FATAL internal ERROR: route list of net " + net_name(netindex, outpin) + " loops at entry " +
                       std::to_string(k));
        const Troute_rec end = at(k);
        const Troute_rec& from = at(start);
        const Tpos cur{end.x, end.y};
        const Tpos prev{from.x, from.y};
        const Tpos d{prev.x - cur.x, prev.y - cur.y};
        const int32_t D = std::abs(d.x) + std::abs(d.y);
        const int32_t plane = end.inpin, dir = end.dir;
        // Only a straight hop between two multiplexers of one plane and direction is a wire that can be split.
        const Tpos unit_back = step({0, 0}, dir, -2);
        const bool straight = dir >= 1 && dir <= 4 && from.dir == dir && from.inpin == plane && D >= 3 &&
                              step(prev, dir, D) == cur;
        if (straight) {
            for (int32_t j = 1; j <= D / 2 - 1; ++j) {
                const Tpos acc{unit_back.x * j, unit_back.y * j};
                const Tpos p{cur.x + acc.x, cur.y + acc.y};
                const int32_t a1 = std::abs(acc.x) + std::abs(acc.y);
                const int32_t a2 = std::abs(d.x - acc.x) + std::abs(d.y - acc.y);
                if (!in_hop_table(p.x, p.y, a1) || !in_hop_table(prev.x, prev.y, a2)) continue;
                if (!S.contains(p.x, p.y)) continue;
                Fpga_generic::TSB_rec& m = sb_rec(p.x, p.y, plane, dir);
                if (m.net[0] != 0 || (m.attrib & 1) != 0) continue;

                const int32_t count = at(0).x;
                L.resize(std::max(L.size(), static_cast<size_t>(count) + 2));
                for (int32_t i = count; i >= k; --i) {
                    Troute_rec moved = at(i);
                    if (moved.prev >= k) ++moved.prev;
                    at(i + 1) = std::move(moved);
                }
                at(0).x = count + 1;
                Troute_rec split = end;
                split.x = p.x;
                split.y = p.y;
                at(k) = std::move(split);
                at(k + 1).prev = k;

                const Fpga_generic::TSB_rec& c = sb_rec(cur.x, cur.y, plane, dir);
                m = c;
                m.conf_sb_mux = -1;
                Fpga_generic::sync_SB_hot(p.x, p.y, plane, dir);
                sb_rec(cur.x, cur.y, plane, dir).conf_sb_mux = -1;
                // The new multiplexer feeds the input multiplexers one and two steps on.
                for (int32_t s = 1; s <= 2; ++s) {
                    const Tpos q = step(p, dir, s);
                    if (model().check_on_die_core(q.x, q.y)) set_input_free_arr(netindex, outpin, q.x, q.y, plane, dir, 1);
                }
                for (int32_t i = 1; i <= count + 1; ++i) {
                    const Troute_rec& r = at(i);
                    if (r.x == -10 || !S.contains(r.x, r.y)) continue;
                    Fpga_generic::TSB_rec& t = sb_rec(r.x, r.y, r.inpin, r.dir);
                    if (is_net(t.net, netindex, outpin)) {
                        t.mux_arr_idx = i;
                        Fpga_generic::sync_SB_hot(r.x, r.y, r.inpin, r.dir);
                    }
                }
                // Rip-up takes every held multiplexer off the statistics; count the new one in.
                state.mux_cnt_arr.at(static_cast<size_t>(plane)) += 1;
                state.mux_cnt_arr[0] += 1;
                refile_hash(E, outpin, k, p);
                drop_con_index(netindex);
                ++inserted;
                break;
            }
            if (inserted == mux_insert_cnt) return inserted;
        }
        k = start;
    }
    return inserted;
}

}  // namespace Fpga_route
