/*
 * Keeps the router's tables of switch-box, input and output multiplexers in state.fabric, and
 * supplies the geometry of the fabric they cover. The init_all functions build the tables from
 * prototype cells, and the single-record resets return one multiplexer to its start. The routers'
 * quick tests read compact hot copies, so a change to a record has to be followed by the matching
 * sync call. The power reduction works on one byte per multiplexer: take_quiet_marks fills the
 * bytes, put_quiet_marks writes the selections back, and the conf readers prefer a byte's
 * selection to the record's.
 */
#include "chip/fpga_generic_fabric.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "netlist/caeconst.h"

namespace Fpga_generic {

using Lib_fpga::T_box;
using Lib_fpga::Tpos;
using Lib_fpga::Tpos_db;

size_t TKPE_out_planes::slot(int32_t plane) {
    // Checked before the cast, since a plane below 9 would turn into a huge index. Planes 9..12
    // map to 0..3.
    if (plane < 9 || plane > 12)
        throw Exceptions::RangeError("output multiplexer plane " + std::to_string(plane) + " outside 9..12");
    return static_cast<size_t>(plane - 9);
}

bool SB_big_exists(int32_t x, int32_t y) {
    // Of the positions with a switch box, every second diagonal qualifies: (1,1) gives 4 and
    // passes, (2,2) gives 6 and does not.
    return SB_exists(x, y) && (static_cast<int64_t>(x) + y + 2) % 4 == 0;
}

int32_t KPEinput_4group_pos(int32_t x, int32_t y) {
    // The remainder takes the sign of the dividend, so x = 0 gives -1 and not 1, which puts it on
    // the odd side.
    const int32_t a = (static_cast<int64_t>(x) - 1) % 2 == 1 ? 3 : 1;
    return (static_cast<int64_t>(y) - 1) % 2 == 1 ? a + 1 : a;
}

Tpos group_odd_corner(int32_t x, int32_t y) {
    // Clearing the lowest bit rounds down to an even number, for negative values too: x = 4 gives
    // 3, then 2, then corner 3; x = 3 gives the same corner.
    return {static_cast<int32_t>(((static_cast<int64_t>(x) - 1) & ~int64_t{1}) + 1),
            static_cast<int32_t>(((static_cast<int64_t>(y) - 1) & ~int64_t{1}) + 1)};
}

void xy2tile_pos(int32_t x, int32_t y, int32_t& tx, int32_t& ty, int32_t& ox, int32_t& oy) {
    // The added 15 is 8 + 7: it makes column 1 the first of a tile and keeps the dividend from
    // going negative down to -15. For c = 10, 25 % 8 + 1 = 2 and the tile starts at (25 / 8 - 2) *
    // 8 + 1 = 9. Start plus position less 1 is c again; c = 0 is position 8 of the tile starting
    // at -7.
    auto in_tile = [](int64_t c) { return static_cast<int32_t>((c + 15) % 8 + 1); };
    auto start = [](int64_t c) { return static_cast<int32_t>(((c + 15) / 8 - 2) * 8 + 1); };
    tx = in_tile(x);
    ty = in_tile(y);
    ox = start(x);
    oy = start(y);
}

void KPE_to_SB_OUTMUX_pos(int32_t x, int32_t y, int32_t out, int32_t plane, int32_t& sx, int32_t& sy) {
    const Tpos c = group_odd_corner(x, y);
    const int32_t g = KPEinput_4group_pos(x, y);
    // Has to come before the lookup, which uses the plane as an unchecked index.
    if (plane < 1 || plane > planes) return;
    const int32_t v = out >= 0 && out <= 2
                          ? Lib_fpga::KPE_SB_in_arr[static_cast<size_t>(plane)][static_cast<size_t>(g)][static_cast<size_t>(out)]
                          : 0;
    if (v == 0) {
        Console::writeln("FATAL ERROR: Routing KPE -> SB not feasible on x" + std::to_string(x) + "y" +
                         std::to_string(y) + " plane " + std::to_string(plane) + " output " + std::to_string(out));
        Caeconst::halt_procedure(1);
    }
    // Table value 1 selects the lower-left member of the 2x2 group, any other non-zero value the
    // upper-right one. The coordinate sum is even at both, so a switch box stands there.
    sx = v == 1 ? c.x : c.x + 1;
    sy = v == 1 ? c.y : c.y + 1;
}

void init_out_mux(int32_t x, int32_t y, int32_t plane) {
    TKPE_out_rec& r = state.fabric.KPE_OUTMUX_arr(x, y)[plane];
    r.KPEplane = 0;
    r.conf_out_mux = -1;
    r.coll_cnt = 0;
    r.repl_cnt = 0;
    // One empty element has to remain, because element 0 holds the connection count.
    r.con_arr.assign(1, Tcon_rec{});
}

void init_all_OUTMUX(int32_t xs, int32_t ys) {
    // switch-box positions of the core start reset, the border rows and the
    // positions without a switch box stay zero
    TKPE_out_planes reset_planes{};
    for (auto& r : reset_planes.rec) {
        r.conf_out_mux = -1;
        r.con_arr.assign(1, Tcon_rec{});
    }
    // The last argument picks the prototype of a cell: 0 the zero record, 1 the reset one.
    state.fabric.KPE_OUTMUX_arr.init(0, xs, 0, ys, {TKPE_out_planes{}, reset_planes}, [xs, ys](int32_t x, int32_t y) {
        return size_t{x >= 1 && x <= xs && y >= 1 && y <= ys && SB_exists(x, y)};
    });
    state.fabric.quiet_marks.out.clear();
}

namespace {

void reset_inp(TKPE_inp& r) {
    r.net = Lib_fpga::net0;
    r.net_i = Lib_fpga::net0;
    r.attrib = 0;
    r.conf_i_mux = -1;
    // A reset input has its full free count, so max_free_cnt must be set before any reset. This
    // also makes free_rel zero, in agreement with an all-zero hot entry.
    r.free_arr[0][0] = state.fabric.max_free_cnt;
    for (size_t p = 1; p <= planes; ++p) r.free_arr[p] = {0, 0};
    r.quiet = 0;
}

void reset_SB(TSB_rec& r) {
    r.net = Lib_fpga::net0;
    r.maze_net = Lib_fpga::net0;
    r.KPE_out = Lib_fpga::net0;
    r.KPE_drive_out = Lib_fpga::net0;
    r.conf_sb_mux = -1;
    r.conf_sb_drive = -1;
    r.mux_arr_idx = 0;
    r.maze_nr = 0;
    r.quiet = 0;
}

}  // namespace


void init_KPE_inp_pos(int32_t x, int32_t y, int32_t i) {
    if (i < 0 || i > planes) throw Exceptions::RangeError("input multiplexer " + std::to_string(i) + " outside 0..12");
    reset_inp(state.fabric.KPE_inp_pos(x, y).inp[static_cast<size_t>(i)]);
    // The whole hot entry is replaced instead of synced, as sync_inp_hot would leave a maze
    // search's reservation standing.
    state.fabric.inp_hot[static_cast<size_t>(i)](x, y) = TKPE_inp_hot{};
}

void sync_inp_hot(int32_t x, int32_t y, int32_t i) {
    if (i < 0 || i > planes) throw Exceptions::RangeError("input multiplexer " + std::to_string(i) + " outside 0..12");
    auto& f = state.fabric;
    const TKPE_inp& r = std::as_const(f.KPE_inp_pos)(x, y).inp[static_cast<size_t>(i)];
    TKPE_inp_hot& h = f.inp_hot[static_cast<size_t>(i)](x, y);
    h.net = r.net;
    h.net_i = r.net_i;
    // Stored relative to the maximum so that zero means untouched: with a maximum of 10 and 7
    // left, free_rel is -3. The reservation fields have no counterpart in the record and are left
    // alone.
    h.free_rel = r.free_arr[0][0] - f.max_free_cnt;
}

namespace {

// The plane and direction arrays are indexed without a check of their own, so callers test here
// first.
void check_SB_index(int32_t plane, int32_t dir) {
    if (plane < 0 || plane > planes || dir < 0 || dir > 4)
        throw Exceptions::RangeError("switch-box multiplexer plane " + std::to_string(plane) + " direction " +
                                     std::to_string(dir) + " outside the table");
}

}  // namespace

void init_nets_SB(int32_t x, int32_t y, int32_t plane, int32_t dir) {
    check_SB_index(plane, dir);
    reset_SB(state.fabric.nets_SB_arr(x, y)[static_cast<size_t>(plane)][static_cast<size_t>(dir)]);
    // A sync and not a zeroed entry, because attrib survives the reset and must still show in the
    // hot copy.
    sync_SB_hot(x, y, plane, dir);
}

void sync_SB_hot(int32_t x, int32_t y, int32_t plane, int32_t dir) {
    check_SB_index(plane, dir);
    auto& f = state.fabric;
    const TSB_rec& r = std::as_const(f.nets_SB_arr)(x, y)[static_cast<size_t>(plane)][static_cast<size_t>(dir)];
    TSB_hot& h = f.SB_hot[static_cast<size_t>(plane)](x, y)[static_cast<size_t>(dir)];
    // Where no switch box stands, -1 less -1 gives 0, so a fresh zero page already agrees with the
    // record; at a switch box the value is net[0] itself.
    h.net0_rel = r.net[0] - SB_start_net0(x, y);
    h.net1 = r.net[1];
    h.KPE_out = r.KPE_out;
    h.mux_arr_idx = r.mux_arr_idx;
    h.attrib = r.attrib;
}

void init_all_KPE_inp_pos_SBs(int32_t xs, int32_t ys) {
    auto& f = state.fabric;
    TKPE_pos pos{};
    for (auto& r : pos.inp) reset_inp(r);
    f.KPE_inp_pos.init(0, xs + 2, 0, ys + 2, {pos}, [](int32_t, int32_t) { return size_t{0}; });
    // The hot tables need the same bounds as the records; zeroed, they match the prototypes just
    // installed.
    for (auto& g : f.inp_hot) g.init(0, xs + 2, 0, ys + 2);
    TSB_planes box{};
    for (auto& plane : box)
        for (auto& r : plane) reset_SB(r);
    // where no switch box stands, net[0] = -1 marks every multiplexer
    TSB_planes none = box;
    for (auto& plane : none)
        for (auto& r : plane) r.net[0] = -1;
    // Prototype 1, with net[0] = -1, goes to the positions without a switch box.
    f.nets_SB_arr.init(-1, xs + 2, -1, ys + 2, {box, none},
                       [](int32_t x, int32_t y) { return size_t{!SB_exists(x, y)}; });
    for (auto& g : f.SB_hot) g.init(-1, xs + 2, -1, ys + 2);
    // Bytes left from before would otherwise override the selections of the new tables in the conf
    // readers.
    f.quiet_marks.sb.clear();
    f.quiet_marks.inp.clear();
}

namespace Quiet_mark {

uint8_t set(uint8_t b, int32_t conf) {
    if (conf < 0 || conf > 7) throw Exceptions::RangeError("quiet selection " + std::to_string(conf) + " outside 0..7");
    // Only the used bit of the old byte survives. A used multiplexer given selection 5 becomes 1 +
    // 2 + 4 + 80 = 87, from which conf reads 5 back. Three bits leave no room for -1, hence the
    // range check.
    return static_cast<uint8_t>((b & used) | quiet | given | conf << 4);
}

}  // namespace Quiet_mark

namespace {

// Whether q was kept.
template <class Marks, class Table>
bool fit_marks(Marks& q, const Table& t) {
    // Matching bounds keep the old bytes, which take_quiet_marks relies on for cells never made;
    // otherwise all bytes start at zero.
    if (!q.empty() && q.lo_x() == t.lo_x() && q.hi_x() == t.hi_x() && q.lo_y() == t.lo_y() && q.hi_y() == t.hi_y())
        return true;
    q.init(t.lo_x(), t.hi_x(), t.lo_y(), t.hi_y());
    return false;
}

uint8_t mark_of(const Tnet& net, int32_t quiet) {
    // The test is for a positive net, so the -1 of a position without a switch box does not count
    // as used.
    return static_cast<uint8_t>((net[0] > 0 ? Quiet_mark::used : 0) | (quiet == 1 ? Quiet_mark::quiet : 0));
}

}  // namespace

// A cell never made is as it starts: no net, not quiet; its byte is zero or
// what an earlier reduction gave it.
bool take_quiet_marks() {
    auto& f = state.fabric;
    auto& q = f.quiet_marks;
    bool kept = fit_marks(q.sb, f.nets_SB_arr);
    // fit_marks stands left of the || so that it runs even when an earlier table was kept; the
    // result is true if at least one was.
    kept = fit_marks(q.inp, f.KPE_inp_pos) || kept;
    kept = fit_marks(q.out, f.KPE_OUTMUX_arr) || kept;
    std::as_const(f.nets_SB_arr).for_each_made([&](int32_t x, int32_t y, const TSB_planes& c) {
        auto& b = q.sb(x, y);
        // The byte is rebuilt from the record, which drops an earlier given bit; a selection
        // written back by put_quiet_marks is then read from the record.
        for (size_t p = 0; p <= planes; ++p)
            for (size_t d = 0; d <= 4; ++d) b[p * 5 + d] = mark_of(c[p][d].net, c[p][d].quiet);
    });
    std::as_const(f.KPE_inp_pos).for_each_made([&](int32_t x, int32_t y, const TKPE_pos& c) {
        auto& b = q.inp(x, y);
        for (size_t i = 0; i <= planes; ++i) b[i] = mark_of(c.inp[i].net, c.inp[i].quiet);
    });
    std::as_const(f.KPE_OUTMUX_arr).for_each_made([&](int32_t x, int32_t y, const TKPE_out_planes& c) {
        auto& b = q.out(x, y);
        for (size_t k = 0; k < 4; ++k)
            b[k] = static_cast<uint8_t>((c.rec[k].KPEplane != 0 ? Quiet_mark::used : 0) |
                                        (c.rec[k].quiet == 1 ? Quiet_mark::quiet : 0));
    });
    return kept;
}

// Needs take_quiet_marks first, with no table reset in between: the byte tables are indexed with
// the cells' positions, and a cleared one raises a range error. Selections for cells never made
// stay in the bytes only.
void put_quiet_marks() {
    auto& f = state.fabric;
    const auto& q = f.quiet_marks;
    auto given = [](uint8_t b) { return (b & Quiet_mark::given) != 0; };
    f.nets_SB_arr.for_each_made([&](int32_t x, int32_t y, TSB_planes& c) {
        const auto& b = q.sb(x, y);
        for (size_t p = 0; p <= planes; ++p)
            for (size_t d = 0; d <= 4; ++d)
                if (given(b[p * 5 + d])) {
                    c[p][d].conf_sb_mux = Quiet_mark::conf(b[p * 5 + d]);
                    c[p][d].quiet = 1;
                }
    });
    f.KPE_inp_pos.for_each_made([&](int32_t x, int32_t y, TKPE_pos& c) {
        const auto& b = q.inp(x, y);
        for (size_t i = 0; i <= planes; ++i)
            if (given(b[i])) {
                c.inp[i].conf_i_mux = Quiet_mark::conf(b[i]);
                c.inp[i].quiet = 1;
            }
    });
    f.KPE_OUTMUX_arr.for_each_made([&](int32_t x, int32_t y, TKPE_out_planes& c) {
        const auto& b = q.out(x, y);
        for (size_t k = 0; k < 4; ++k)
            if (given(b[k])) {
                c.rec[k].conf_out_mux = Quiet_mark::conf(b[k]);
                c.rec[k].quiet = 1;
            }
    });
}

int32_t conf_sb_mux(int32_t x, int32_t y, int32_t plane, int32_t dir) {
    const auto& f = state.fabric;
    if (!f.nets_SB_arr.contains(x, y)) return -1;
    const auto& q = f.quiet_marks.sb;
    const auto k = static_cast<size_t>(plane * 5 + dir);
    // While the given bit stands, the byte hides the record, so a later change to the record's
    // selection is not seen here. Cleared bytes contain no position and lead to the record.
    if (q.contains(x, y) && (q(x, y).at(k) & Quiet_mark::given) != 0) return Quiet_mark::conf(q(x, y)[k]);
    return f.nets_SB_arr(x, y).at(static_cast<size_t>(plane)).at(static_cast<size_t>(dir)).conf_sb_mux;
}

int32_t conf_i_mux(int32_t x, int32_t y, int32_t i) {
    const auto& f = state.fabric;
    if (!f.KPE_inp_pos.contains(x, y)) return -1;
    const auto& q = f.quiet_marks.inp;
    const auto k = static_cast<size_t>(i);
    if (q.contains(x, y) && (q(x, y).at(k) & Quiet_mark::given) != 0) return Quiet_mark::conf(q(x, y)[k]);
    return f.KPE_inp_pos(x, y).inp.at(k).conf_i_mux;
}

int32_t conf_out_mux(int32_t x, int32_t y, int32_t plane) {
    const auto& f = state.fabric;
    if (!f.KPE_OUTMUX_arr.contains(x, y)) return -1;
    const auto& q = f.quiet_marks.out;
    // The plane is tested before it indexes the bytes; one outside 9..12 falls through to the
    // record access, which raises the range error.
    if (q.contains(x, y) && plane >= 9 && plane <= 12 &&
        (q(x, y)[static_cast<size_t>(plane - 9)] & Quiet_mark::given) != 0)
        return Quiet_mark::conf(q(x, y)[static_cast<size_t>(plane - 9)]);
    return f.KPE_OUTMUX_arr(x, y)[plane].conf_out_mux;
}

// Walks square rings, with r the current ring; all five values carry the state between calls. From
// the start it gives (1,0), (1,-1), (0,-1), (-1,-1), (-1,0), (-1,1), (0,1), (1,1) and then (2,1)
// on ring 2.
void next_spiral(int32_t& x, int32_t& y, int32_t& dx, int32_t& dy, int32_t& r) {
    if (x == y) {
        const int32_t ndx = -dy, ndy = -dx;
        dx = ndx;
        dy = ndy;
        // The corner (r, r) ends a ring: one step right enters the next, with the direction
        // already turned to -y.
        if (x == r) {
            x += 1;
            r += 1;
            return;
        }
    }
    // The other two corners, such as (1,-1), turn by exchanging the steps: (0,-1) becomes (-1,0).
    if (x == -y) std::swap(dx, dy);
    x += dx;
    y += dy;
}

// The box only grows, so it should start at a real position; one starting at zero would keep (0,0)
// inside.
void resize_box(Tpos pos, T_box& box) {
    box.low.x = std::min(box.low.x, pos.x);
    box.low.y = std::min(box.low.y, pos.y);
    box.high.x = std::max(box.high.x, pos.x);
    box.high.y = std::max(box.high.y, pos.y);
}

bool check_in_box(const T_box& box, Tpos pos) {
    return box.low.x <= pos.x && pos.x <= box.high.x && box.low.y <= pos.y && pos.y <= box.high.y;
}

int32_t box_size(const T_box& box) {
    // Both corners belong to the box, so a single position has size 1; columns 2..4 on one row
    // give 3.
    const int64_t w = static_cast<int64_t>(box.high.x) - box.low.x + 1;
    const int64_t h = static_cast<int64_t>(box.high.y) - box.low.y + 1;
    return static_cast<int32_t>(w * h);
}

void calc_overlap(const T_box& b1, const T_box& b2, T_box& ov, int32_t& area) {
    ov.low = {std::max(b1.low.x, b2.low.x), std::max(b1.low.y, b2.low.y)};
    ov.high = {std::min(b1.high.x, b2.high.x), std::min(b1.high.y, b2.high.y)};
    // Boxes that share just one column or row still overlap, since the bounds are inclusive:
    // columns 1..4 and 4..6 meet in column 4.
    if (ov.high.x < ov.low.x || ov.high.y < ov.low.y) {
        ov = T_box{};
        // Set directly, because box_size would count the zero box as one position.
        area = 0;
        return;
    }
    area = box_size(ov);
}

Tpos_db distance(Tpos_db p1, Tpos_db p2) { return {std::fabs(p1.x - p2.x), std::fabs(p1.y - p2.y)}; }

double manh_dist(Tpos_db p1, Tpos_db p2) {
    const Tpos_db d = distance(p1, p2);
    return d.x + d.y;
}

}  // namespace Fpga_generic
