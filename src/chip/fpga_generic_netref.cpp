// Per-output sink lists of a driver, the lists the router works on, and the
// routing plane most of an output's sinks ask for.
#include <array>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "chip/fpga_generic.h"
#include "common/sort_generic.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

using Lib_fpga::Tnetref;

// Entry 0 carries the total beside the per-key counts. A key outside the histogram is dropped from
// both, so the array is not grown here.
void count_in(std::vector<int32_t>& hist, int32_t k) {
    if (k < 0 || static_cast<size_t>(k) >= hist.size()) return;
    hist[static_cast<size_t>(k)] += 1;
    hist[0] += 1;
}

// Clears only the routing state of an output's header entry; refline, which holds the number of
// sinks, is left to the caller.
void reset_header(Tnetref& h) {
    h.routed = h.fix_routed = h.maze = false;
    h.plane_used = h.mux_cnt = h.clk_cnt = h.ripup_cnt = 0;
    h.center_pos = {};
}

// Per-output list set up to n outputs, count in entry 0's x; lists kept.
void prepare_route_lists(Lib_fpga::T_route_arr& arr, int32_t n, int32_t only) {
    auto& v = arr.vec();
    // The resize keeps the rows of outputs that remain, so routes already recorded survive a
    // rebuild of the sink table.
    v.resize(static_cast<size_t>(n) + 1);
    if (v[0].size() == 0) v[0].resize(1);
    v[0][0].x = n;
    for (int32_t o = 1; o <= n; ++o) {
        // With only set, the other outputs may keep an empty row without its count entry, so test
        // a row's size before reading entry 0.
        if (only != 0 && o != only) continue;
        if (v[static_cast<size_t>(o)].size() == 0) {
            v[static_cast<size_t>(o)].resize(1);
            v[static_cast<size_t>(o)][0].x = 0;
        }
    }
}

// Grows the list but does not shrink it: one that already has n + 1 entries stays untouched, entry
// 0 included.
void prepare_plane_list(Lib_fpga::TList<int32_t>& list, int32_t n) {
    if (list.size() >= static_cast<size_t>(n) + 1) return;
    list.resize(static_cast<size_t>(n) + 1);
    list[0] = n;
}

// Rounds half to even, as the sinks' centre is defined.
int32_t mean_of(int64_t sum, int32_t k) { return static_cast<int32_t>(std::nearbyint(static_cast<double>(sum) / k)); }

struct Site_pin {
    int32_t x, y, pin;
    bool operator==(const Site_pin&) const = default;
};
struct Site_pin_hash {
    size_t operator()(const Site_pin& k) const noexcept {
        // The casts through uint32_t keep a negative y from sign-extending over the half that
        // holds x.
        const uint64_t h = ((static_cast<uint64_t>(static_cast<uint32_t>(k.x)) << 32) | static_cast<uint32_t>(k.y)) ^
                           (static_cast<uint64_t>(static_cast<uint32_t>(k.pin)) * 0x9E3779B97F4A7C15ull);
        // A multiply carries bits only upwards, so the shift first folds the upper half, where x
        // sits, into the low bits.
        return static_cast<size_t>((h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull);
    }
};

// A connection on a carry or propagate hop never goes to the general router:
// a rebuild keeps it routed and fixed. The hop names the connection; when the
// lists changed under it, the sink at the hop's site and pin is taken.
void keep_cp_routed(Lib_fpga::TKPE_Elem& E) {
    if (!E.p_CP_arr) return;
    const auto& cp = *E.p_CP_arr;
    auto& tab = E.p_netline_arr;
    const size_t outs = std::min(cp.size(), tab.size());
    for (size_t o = 1; o < outs; ++o) {
        const auto& hops = cp[o];
        auto& row = tab[o];
        const auto sinks = static_cast<int32_t>(row.size()) - 1;
        // Entry 0 holds the hop count in x; it is capped by the entries really present, so the
        // loop below stays inside the list.
        const int32_t n = hops.empty() ? 0 : std::min<int32_t>(hops[0].x, static_cast<int32_t>(hops.size()) - 1);
        // The first sink at each site and pin, made when a hop's index is stale:
        // a clock net's hops would otherwise each walk its thousands of sinks.
        std::unordered_map<Site_pin, int32_t, Site_pin_hash> first_at;
        // emplace leaves an existing key alone, so of several sinks at one site and pin the lowest
        // index wins; 0 means that no sink matches.
        auto first_sink = [&](const Lib_fpga::Troute_rec& hop) {
            if (first_at.empty())
                for (int32_t j = 1; j <= sinks; ++j) {
                    const Tnetref& r = row[static_cast<size_t>(j)];
                    first_at.emplace(Site_pin{r.pos_to.x, r.pos_to.y, r.refpin}, j);
                }
            const auto it = first_at.find(Site_pin{hop.x, hop.y, hop.inpin});
            return it == first_at.end() ? 0 : it->second;
        };
        for (int32_t h = 1; h <= n; ++h) {
            const Lib_fpga::Troute_rec& hop = hops[static_cast<size_t>(h)];
            auto on_hop = [&](int32_t c) {
                const Tnetref& r = row[static_cast<size_t>(c)];
                return r.refpin == hop.inpin && r.pos_to == Tpos{hop.x, hop.y};
            };
            const int32_t listed = hop.con_arr.empty() ? 0 : std::min<int32_t>(hop.con_arr[0], static_cast<int32_t>(hop.con_arr.size()) - 1);
            for (int32_t k = 1; k <= listed; ++k) {
                int32_t c = hop.con_arr[static_cast<size_t>(k)];
                // A listed index counts only while it is in range and its sink still sits at the
                // hop's site and pin. Say a hop at (5,7), pin 3, lists sink 4, but sink 4 is now
                // at (6,7): the lookup may give sink 2 at (5,7), pin 3, and that one is marked
                // instead.
                if (c < 1 || c > sinks || !on_hop(c)) c = first_sink(hop);
                if (c == 0) continue;
                Tnetref& r = row[static_cast<size_t>(c)];
                r.routed = r.fix_routed = true;
                // A plane already recorded is kept; otherwise the input pin number serves as the
                // plane, as it does for r.plane when the table is built.
                if (r.plane_used == 0) r.plane_used = r.refpin;
            }
        }
    }
}

}  // namespace

// Rebuilds the sink table of all outputs from the netline, then derives centres, statistics and
// router lists from it. outpin_or_0 narrows only the route lists. Bit 0 of mode turns off the
// connection histograms, while FO_stat and net_cnt grow on every completed call.
void TFPGA_generic::get_netindex_data(int32_t netindex, int32_t outpin_or_0, int32_t mode) {
    if (netindex == 0) return;
    const Caeconst::Tnetline* P = Net->netline(netindex);
    if (P == nullptr) return;
    const Caeconst::Tnetline& S = *P;
    const int32_t end = Newnet::component_end();
    const bool histograms = (mode & 1) == 0;
    const bool clock_buffer = rec(netindex).special_comp == 3;

    auto& tab = rec(netindex).p_netline_arr.vec();
    tab.resize(2);
    tab[0].vec().resize(1);
    // Entry 0 of row 0 counts the outputs, and entry 0 of each later row counts that output's
    // sinks, so real sinks start at index 1.
    tab[0][0].refline = 1;
    tab[1].vec().resize(1);
    tab[1][0].refline = 0;
    int32_t o = 1;
    // Walks the output part of the netline: -4 ends it, -2 opens the next output and takes three
    // words, and other words are sinks. So a, b, -2, x, x, c, -4 gives output 1 two sinks and
    // output 2 one, provided all are elements.
    for (size_t i = static_cast<size_t>(S[0]) + 3; i < S.size();) {
        const int32_t w = S[i];
        if (w == -4) break;
        if (w == -2) {
            ++o;
            tab.resize(static_cast<size_t>(o) + 1);
            tab[0][0].refline = o;
            tab[static_cast<size_t>(o)].vec().resize(1);
            tab[static_cast<size_t>(o)][0].refline = 0;
            i += 3;
            continue;
        }
        ++i;
        auto& row = tab[static_cast<size_t>(o)].vec();
        if (row[0].refline == 0) reset_header(row[0]);
        const int32_t sink = Fpga_utils::line(w);
        const int32_t pin = Fpga_utils::Pin(w & 0x1FF);
        if (sink >= end) continue;  // a port signal, not an element
        Tnetref r;
        r.refline = sink;
        r.refpin = pin;
        r.plane = pin;
        row.push_back(r);
        row[0].refline = static_cast<int32_t>(row.size()) - 1;
        Check_clk(netindex, o, sink, pin);
        const Lib_fpga::TKPE_Elem& s = rec(sink);
        // push_back stored a copy of r, so later changes must go to the entry in the row.
        Tnetref& entry = tab[static_cast<size_t>(o)].vec().back();
        entry.pos_to = s.place_pos;
        // These sinks are entered as routed and fixed from the start, and with histograms on they
        // count as routed connections at once.
        if (s.pinarr_idx >= 1 || clock_buffer || s.special_comp == 4 || s.special_comp == 5) {
            entry.routed = entry.fix_routed = true;
            if (histograms) {
                count_in(state.rcon_cnt_arr, entry.plane);
                count_in(state.rpcon_cnt_arr, entry.plane);
            }
        }
    }

    const int32_t n = o;
    const Tpos own = rec(netindex).place_pos;
    int32_t fan_out = 0;
    for (int32_t k = 1; k <= n; ++k) {
        auto& row = tab[static_cast<size_t>(k)].vec();
        const auto sinks = static_cast<int32_t>(row.size()) - 1;
        int64_t sx = 0, sy = 0;
        for (int32_t j = 1; j <= sinks; ++j) {
            const Tnetref& r = row[static_cast<size_t>(j)];
            ++fan_out;
            if (histograms) {
                // One count per output, under the pin of its first sink in netline order, since
                // the rows are sorted only later.
                if (j == 1) count_in(state.net_cnt_arr, r.refpin);
                const Lib_fpga::TKPE_Elem& s = rec(r.refline);
                if ((s.place_attrib & 0x700) == 0 && s.special_comp == 0) count_in(state.con_cnt_arr, r.refpin);
            }
            sx += r.pos_to.x;
            sy += r.pos_to.y;
        }
        row[0].pos_to = own;
        // An output without sinks gets the default position, which avoids a division by zero.
        // Halves go to the even number: x of 4 and 5 gives 4, x of 5 and 6 gives 6.
        row[0].center_pos = sinks == 0 ? Tpos{} : Tpos{mean_of(sx, sinks), mean_of(sy, sinks)};
        if (sinks > 500) {
            Lib_fpga::TKPE_Elem& r = rec(netindex);
            if (!r.p_hash_mux) {
                auto& h = r.p_hash_mux.emplace(static_cast<size_t>(n) + 1);
                h[0] = {{Tarr_lint{n}}};
            }
            auto& h = *r.p_hash_mux;
            if (h.size() < static_cast<size_t>(n) + 1) h.resize(static_cast<size_t>(n) + 1);
            // a bucket per 8 x 8 sites; buckets grow as the router fills them
            h[static_cast<size_t>(k)].assign(static_cast<size_t>(xsize / 8 + 2),
                                             std::vector<Tarr_lint>(static_cast<size_t>(ysize / 8 + 2), Tarr_lint{0}));
        }
    }

    auto& fo_stat = state.FO_stat;
    // The fan-out summed over all outputs is the index itself, so the array must reach it before
    // the count.
    if (static_cast<size_t>(fan_out) >= fo_stat.size()) fo_stat.resize(static_cast<size_t>(fan_out) + 1);
    fo_stat[static_cast<size_t>(fan_out)] += 1;
    net_cnt += n;

    Lib_fpga::TKPE_Elem& r = rec(netindex);
    prepare_route_lists(r.p_route_mux_arr, n, outpin_or_0);
    prepare_route_lists(r.p_inp_mux_arr, n, outpin_or_0);
    prepare_plane_list(r.p_majo_plane, n);
    prepare_plane_list(r.p_pref_plane, n);

    for (int32_t k = 1; k <= n; ++k) {
        auto& row = tab[static_cast<size_t>(k)].vec();
        const auto sinks = static_cast<int32_t>(row.size()) - 1;
        // Sorting from index 1 leaves the header entry with its count in place.
        if (sinks > 1) Sort_generic::QuickSort(row, 1, sinks, sort_netline_arr_cmp);
    }
    // Comes after the sort, because the hops refer to sinks by index and must be checked against
    // the final order.
    keep_cp_routed(rec(netindex));
}

// Returns the plane that most ordinary sinks of the output ask for, or 0 when the output does not
// exist or no sink counts.
int32_t TFPGA_generic::calc_majo_plane(const Lib_fpga::Tnetline_arr& netline_arr, int32_t outpin) const {
    if (outpin < 1 || static_cast<size_t>(outpin) >= netline_arr.size()) return 0;
    const auto& row = netline_arr[static_cast<size_t>(outpin)];
    std::array<int32_t, Lib_fpga::planes + 1> count{};
    const int32_t k = row[0].refline;
    for (int32_t j = 1; j <= k && static_cast<size_t>(j) < row.size(); ++j) {
        const Tnetref& s = row[static_cast<size_t>(j)];
        // Sinks with a special_comp or a plane outside 1..planes have no vote.
        if (s.plane >= 1 && s.plane <= Lib_fpga::planes && rec(s.refline).special_comp == 0)
            count[static_cast<size_t>(s.plane)] += 1;
    }
    int32_t best = 0, plane = 0;
    for (int32_t p = 1; p <= Lib_fpga::planes; ++p) {
        // The strict comparison lets the lowest plane win a tie: counts 0, 3, 3 for planes 1 to 3
        // give plane 2.
        if (count[static_cast<size_t>(p)] > best) {
            best = count[static_cast<size_t>(p)];
            plane = p;
        }
    }
    return plane;
}

}  // namespace Fpga_generic
