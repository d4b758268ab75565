// Inside the router unit: checked access to the occupancy tables, and the
// route and input lists of one net output, whose every change goes through
// TRouteList so that the connection index stays in step.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "route/fpga_route.h"

namespace Fpga_route {

// Writes the line and ends the run with the routing exit code.
[[noreturn]] void route_stop(const std::string& line);

// A connection of the net output became routed (delta -1) or unrouted (+1).
void track_routed_change(int32_t netindex, int32_t outpin, int32_t delta);

// k steps from p in direction code dir (1 +x, 2 +y, 3 -x, 4 -y; others stay).
inline Tpos step(Tpos p, int32_t dir, int32_t k) {
    switch (dir) {
        case 1: return {p.x + k, p.y};
        case 2: return {p.x, p.y + k};
        case 3: return {p.x - k, p.y};
        case 4: return {p.x, p.y - k};
        default: return p;
    }
}

inline bool is_net(const Tnet& n, int32_t netindex, int32_t outpin) { return n[0] == netindex && n[1] == outpin; }
// Tnet's own == goes through memcmp, which the inner loops cannot afford.
inline bool same_net(const Tnet& a, const Tnet& b) { return a[0] == b[0] && a[1] == b[1]; }
inline std::string net_name(int32_t netindex, int32_t outpin) {
    return std::to_string(netindex) + "_" + std::to_string(outpin);
}

// Negotiation (State::negotiate): how often a multiplexer may be taken from
// its holder, and the wave's size while negotiating.
inline constexpr int32_t negotiate_mux_limit = 3;
inline constexpr int32_t negotiate_wave_cap = 100000;
inline uint64_t mux_key(int32_t x, int32_t y, int32_t plane, int32_t dir) {
    // x and y lie in -2..65535 on every die; plane 0..31, dir 0..7
    return (static_cast<uint64_t>(static_cast<uint16_t>(x + 2)) << 24) |
           (static_cast<uint64_t>(static_cast<uint16_t>(y + 2)) << 8) |
           (static_cast<uint64_t>(plane & 31) << 3) | static_cast<uint64_t>(dir & 7);
}
inline int32_t mux_fought(int32_t x, int32_t y, int32_t plane, int32_t dir) {
    if (state.mux_history.empty()) return 0;
    const auto it = state.mux_history.find(mux_key(x, y, plane, dir));
    return it == state.mux_history.end() ? 0 : it->second;
}

// Records of the occupancy tables; a plane, direction or input outside the
// table is a range error, as is a position outside it.
// Inline: the router's tests read them in their innermost loops.
[[noreturn, gnu::cold]] void sb_outside(int32_t plane, int32_t dir);
[[noreturn, gnu::cold]] void inp_outside(int32_t i);
inline Fpga_generic::TSB_rec& sb_rec(int32_t x, int32_t y, int32_t plane, int32_t dir) {
    if (plane < 0 || plane > Lib_fpga::planes || dir < 0 || dir > 4) [[unlikely]]
        sb_outside(plane, dir);
    return Fpga_generic::state.fabric.nets_SB_arr(x, y)[static_cast<size_t>(plane)][static_cast<size_t>(dir)];
}
inline Fpga_generic::TKPE_inp& inp_rec(int32_t x, int32_t y, int32_t i) {
    if (i < 0 || i > Lib_fpga::planes) [[unlikely]]
        inp_outside(i);
    return Fpga_generic::state.fabric.KPE_inp_pos(x, y).inp[static_cast<size_t>(i)];
}
// The free-input tests' view of input i at (x, y) (the table is dense).
inline Fpga_generic::TKPE_inp_hot& inp_hot(int32_t x, int32_t y, int32_t i) {
    if (i < 0 || i > Lib_fpga::planes) [[unlikely]]
        inp_outside(i);
    return Fpga_generic::state.fabric.inp_hot[static_cast<size_t>(i)](x, y);
}
inline int32_t hot_free_cnt(const Fpga_generic::TKPE_inp_hot& h) {
    return Fpga_generic::state.fabric.max_free_cnt + h.free_rel;
}
// The same for reading only: where the router never made the table's cell,
// its start value, and the cell stays unmade (the tests of a candidate route
// look at far more multiplexers than a route takes).
inline const Fpga_generic::TSB_rec& sb_view(int32_t x, int32_t y, int32_t plane, int32_t dir) {
    if (plane < 0 || plane > Lib_fpga::planes || dir < 0 || dir > 4) [[unlikely]]
        sb_outside(plane, dir);
    return std::as_const(Fpga_generic::state.fabric.nets_SB_arr)(x, y)[static_cast<size_t>(plane)][static_cast<size_t>(dir)];
}
// What the tests of a candidate route read of a switch-box multiplexer, from
// its dense view; neither makes nor reads the record's cell.
struct TSB_seen {
    Tnet net;
    Tnet KPE_out;
    int32_t mux_arr_idx;
    int32_t attrib;
};
inline TSB_seen sb_seen(int32_t x, int32_t y, int32_t plane, int32_t dir) {
    if (plane < 0 || plane > Lib_fpga::planes || dir < 0 || dir > 4) [[unlikely]]
        sb_outside(plane, dir);
    const Fpga_generic::TSB_hot& h = Fpga_generic::state.fabric.SB_hot[static_cast<size_t>(plane)](x, y)[static_cast<size_t>(dir)];
    return {Tnet{h.net0_rel + Fpga_generic::SB_start_net0(x, y), h.net1}, h.KPE_out, h.mux_arr_idx, h.attrib};
}
// Makes the switch-box cell at (x, y) where a reader of the record made it:
// the made cells are what the configuration and power passes go through.
inline void make_sb_cell(int32_t x, int32_t y) { Fpga_generic::state.fabric.nets_SB_arr(x, y); }
inline const Fpga_generic::TKPE_inp& inp_view(int32_t x, int32_t y, int32_t i) {
    if (i < 0 || i > Lib_fpga::planes) [[unlikely]]
        inp_outside(i);
    return std::as_const(Fpga_generic::state.fabric.KPE_inp_pos)(x, y).inp[static_cast<size_t>(i)];
}

// A new stamp of the XY router's memo, sized like the switch-box table.
void next_xy_memo_stamp();

// Number of connections a count-prefixed list holds.
inline int32_t con_count(const Lib_fpga::Tarr_lint& a) {
    if (a.empty()) return 0;
    return std::clamp<int32_t>(a[0], 0, static_cast<int32_t>(a.size()) - 1);
}
inline int32_t outmux_count(const Fpga_generic::Tcon_arr& a) {
    if (a.empty()) return 0;
    return std::clamp<int32_t>(a[0].net[0], 0, static_cast<int32_t>(a.size()) - 1);
}

// Outputs of an element's routing fan-out lists (0 when it has none).
inline int32_t outputs_of(const Lib_fpga::TKPE_Elem& E) {
    const auto& tab = E.p_netline_arr;
    if (tab.empty() || tab[0].empty()) return 0;
    return std::min<int32_t>(tab[0][0].refline, static_cast<int32_t>(tab.size()) - 1);
}

// Connections of output o (0 when the output has no list).
inline int32_t sinks_of(const Lib_fpga::TKPE_Elem& E, int32_t o) {
    const auto& tab = E.p_netline_arr;
    if (o < 1 || static_cast<size_t>(o) >= tab.size() || tab[static_cast<size_t>(o)].empty()) return 0;
    const auto& row = tab[static_cast<size_t>(o)];
    return std::min<int32_t>(row[0].refline, static_cast<int32_t>(row.size()) - 1);
}

// Appends a wave or path record (count in element 0's mux_dir) and returns it
// for the caller's extra fields.
inline TFPGA_route::Tmaze& append_maze(TFPGA_route::Tarr_maze& a, Tpos p, int32_t dir, int32_t plane, Tpos d) {
    const int32_t n = a[0].mux_dir + 1;
    if (a.size() <= static_cast<size_t>(n)) a.resize(static_cast<size_t>(n) + 1);
    a[0].mux_dir = n;
    TFPGA_route::Tmaze& e = a[static_cast<size_t>(n)];
    e = TFPGA_route::Tmaze{};
    e.x = p.x;
    e.y = p.y;
    e.mux_dir = dir;
    e.plane = plane;
    e.xd = d.x;
    e.yd = d.y;
    return e;
}

// The route list (inp false) or input list (inp true) of a net output; it is
// created when the element has none yet.
class TRouteList {
public:
    TRouteList(Fpga_generic::TFPGA_generic& model, int32_t netindex, int32_t outpin, bool inp);

    int32_t count() const { return L_[0].x; }
    // Entry i (0 = header); one the list does not have stops the run.
    Troute_rec& at(int32_t i);
    bool has_entry(int32_t i) const { return i >= 0 && static_cast<size_t>(i) < L_.size(); }

    // Appends r as entry count + 1 and returns its index.
    int32_t append(Troute_rec r);
    // Whether entry i's connection list holds c.
    bool holds(int32_t i, int32_t c);
    // Appends c to entry i's connection list.
    void add_con(int32_t i, int32_t c);
    // Removes the connection at position k of entry i's list; the later ones
    // move up and the freed last slot gets -1.
    void remove_con_at(int32_t i, int32_t k);
    // Empties entry i: x, y -10; dir, inpin, attrib and its count 0.
    void empty_entry(int32_t i);
    // Drops empty entries from the end.
    void trim();

    // The walk that finds connection c's chain: from the last entry down to
    // the highest one listing c, then along prev while the entries list it,
    // down again where one does not. visit(i, k) gets each entry found and
    // the position of c in it (Check_con); without `positions` k is only
    // known to be above 0.
    template <class F>
    void walk(int32_t c, bool positions, F&& visit);

    // Follows prev from entry start until 0; visit(i) gets every entry.
    template <class F>
    void chain(int32_t start, F&& visit);

    const int32_t netindex;
    const int32_t outpin;

private:
    [[noreturn]] void no_entry(int32_t i) const;
    // Position of c in entry e as Check_con finds it; 0 when not listed or e
    // is empty.
    int32_t find_con(const Troute_rec& e, int32_t c) const;
    // The same for entry i, which the index says lists c: where it lists c
    // once, Check_con's binary search, and its scan only when the position
    // is wanted (the scan of a long unsorted list is what the index saves).
    int32_t find_listed(int32_t i, int32_t c, bool position);
    void index_add(int32_t c, int32_t i);
    void index_remove(int32_t c, int32_t i);
    void rebuild();

    Fpga_generic::TFPGA_generic& model_;
    Lib_fpga::T_route_row& L_;
    const bool inp_;
    TConList* idx_ = nullptr;
};

template <class F>
void TRouteList::walk(int32_t c, bool positions, F&& visit) {
    auto step_to = [&](int32_t i, int32_t next) {
        if (next >= i)
            route_stop("FATAL internal ERROR: " + std::string(inp_ ? "input" : "route") + " list of net " +
                       net_name(netindex, outpin) + " loops at entry " + std::to_string(i));
        return next;
    };
    int32_t i = count();
    if (idx_ == nullptr) {
        while (i > 0) {
            const int32_t k = find_con(at(i), c);
            if (k > 0) {
                visit(i, k);
                i = step_to(i, at(i).prev);
            } else {
                --i;
            }
        }
        return;
    }
    // Only the entries that list c can stop the walk: go through them from the top.
    std::vector<int32_t> listing;
    if (c >= 0 && static_cast<size_t>(c) < idx_->of_con.size()) listing = idx_->of_con[static_cast<size_t>(c)];
    std::sort(listing.begin(), listing.end(), std::greater<>());
    listing.erase(std::unique(listing.begin(), listing.end()), listing.end());
    size_t p = 0;
    while (i > 0) {
        while (p < listing.size() && listing[p] > i) ++p;
        if (p == listing.size()) return;
        const int32_t j = listing[p];
        const int32_t k = find_listed(j, c, positions);
        if (k > 0) {
            visit(j, k);
            i = step_to(j, at(j).prev);
        } else {
            i = j - 1;
        }
    }
}

template <class F>
void TRouteList::chain(int32_t start, F&& visit) {
    int32_t i = start;
    while (i != 0) {
        const int32_t next = at(i).prev;
        visit(i);
        if (next >= i && next != 0)
            route_stop("FATAL internal ERROR: " + std::string(inp_ ? "input" : "route") + " list of net " +
                       net_name(netindex, outpin) + " loops at entry " + std::to_string(i));
        i = next;
    }
}

// The output multiplexer record and what the index knows of it.
class TOutmux {
public:
    TOutmux(Fpga_generic::TKPE_out_rec& rec, int32_t x, int32_t y, int32_t plane);
    int32_t count() const { return outmux_count(r_.con_arr); }
    // Position of (netindex, outpin, con), the first one; 0 when absent.
    int32_t find(int32_t netindex, int32_t outpin, int32_t con) const;
    // First entry of another net output before any entry of this connection:
    // that entry's position; 0 when there is none.
    int32_t foreign_before(int32_t netindex, int32_t outpin, int32_t con) const;
    void append(int32_t netindex, int32_t outpin, int32_t con);
    void remove_at(int32_t k);

private:
    void rebuild();
    Fpga_generic::TKPE_out_rec& r_;
    TConOutmux* slot_ = nullptr;  // what the index holds for the record
    TConOutmux* idx_ = nullptr;   // the same while every entry is of one net output
};

}  // namespace Fpga_route
