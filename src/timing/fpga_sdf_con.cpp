// Element lists of routed connections: appending with the route-tail cache,
// the sum and parity of a connection, its interconnect line, CDF records and
// used-element lines, and the inversion a bridge passes on.
#include <algorithm>
#include <unordered_set>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_delay.h"
#include "common/exceptions.h"
#include "common/strings_.h"
#include "netlist/newnet.h"
#include "netlist/save_cdf.h"
#include "output/verilog.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

using Lib_fpga::el_CP_lines;
using Lib_fpga::el_IO;
using Lib_fpga::el_SBbig;
using Lib_fpga::el_SBbig_chg;
using Lib_fpga::el_SBdrv;
using Lib_fpga::el_SBsml;
using Lib_fpga::el_SBsml_chg;

namespace {

// Entry 0 of a list is no element: its first rise value holds the count, and the elements stand in
// 1 to n. The vector may be longer than n + 1 because it grows ahead and keeps old entries, so its
// size must not be taken for the count.
int32_t count_of(const Tdel_arr& a) { return a.empty() ? 0 : a[0].val.rise[0]; }
void set_count(Tdel_arr& a, int32_t n) {
    if (a.empty()) a.resize(1);
    a[0].val.rise[0] = n;
}
// Slot i exists (the list grows on demand).
Tdel_rec& slot(Tdel_arr& a, int32_t i) {
    // At least doubles, e.g. asking for slot 4 of a list of 4 makes it 8. Growth may move the
    // list, so a reference from an earlier call must not be used afterwards.
    if (a.size() <= static_cast<size_t>(i)) a.resize(std::max<size_t>(static_cast<size_t>(i) + 1, a.size() * 2));
    return a[static_cast<size_t>(i)];
}

bool component_line(int32_t line) { return line >= 1 && line < Newnet::component_end(); }

// Cache kind of an element: 0 carry pass, 1 propagate pass, 2 switch box, -1 none.
int32_t cache_kind(const Lib_fpga::Tdel_name& name, Lib_fpga::TCDF_elem kind) {
    const auto& t = del_file().KPE_del_tile_arr[Lib_fpga::ROUTING];
    int32_t k = -1;
    if (name.str() == t[14][5].name.str()) k = 0;
    if (name.str() == t[17][8].name.str()) k = 1;
    if (kind == el_SBsml || kind == el_SBbig) k = 2;
    return k;
}

// The cache cell of a position, null outside the table.
int32_t* cache_cell(int32_t x, int32_t y, int32_t kind) {
    // Coordinates are shifted by one, so -1 lands at index 0. A cell holds 0 while free, else the
    // number of a stored list in fast_CP_arr.
    auto& pos = state.fast_CP_pos;
    if (kind < 0 || x + 1 < 0 || y + 1 < 0 || static_cast<size_t>(x + 1) >= pos.size()) return nullptr;
    auto& col = pos[static_cast<size_t>(x + 1)];
    if (static_cast<size_t>(y + 1) >= col.size()) return nullptr;
    return &col[static_cast<size_t>(y + 1)][static_cast<size_t>(kind)];
}

// Leaves out val and cnt: a carry run of another length still counts as the same element, and
// add_del_arr then adds the lengths.
bool same_element(const Tdel_rec& a, const Tdel_rec& b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane && a.dir == b.dir && a.inv == b.inv &&
           a.conf_mux == b.conf_mux && a.name.str() == b.name.str() && a.con_type == b.con_type;
}

bool in(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The value of an element, tile-specific with extracted timing.
Lib_fpga::T_delay element_value(const Tdel_rec& del_rec, int32_t select, int32_t x_in, int32_t y_in,
                                int32_t plane_in, int32_t dir_in, Lib_fpga::TCDF_elem kind) {
    Lib_fpga::T_delay val = del_rec.val;
    // The offset of 15 used below needs coordinates from -15 up; smaller ones would give negative
    // remainders and indices. They keep the record's general value, as do elements whose plane,
    // direction or select is out of range.
    if (!Fpga_generic::options._use_extracted_timing || x_in < -15 || y_in < -15) return val;
    const auto& d = del_file();
    // Position inside a tile of eight, counted from 1: x = 1 gives 16 % 8 + 1 = 1, x = 8 gives 8,
    // and x = 9 starts again at 1.
    const int32_t Tim_x = ((x_in + 15) % 8) + 1;
    int32_t Tim_y = ((y_in + 15) % 8) + 1;
    const bool chg = kind == el_SBsml_chg || kind == el_SBbig_chg;
    if (kind == el_SBsml || kind == el_SBbig || chg) {
        // Four tile columns repeat: x = 1 to 8 gives 1, 9 to 16 gives 2, 25 to 32 gives 4, and 33
        // gives 1 again.
        const int32_t tile = (((x_in + 15) / 8) + 2) % 4 + 1;
        if ((select >= 1 || chg) && in(plane_in, 1, 12) && in(dir_in, 0, 4) && in(select, 0, 7)) {
            // The box table has one entry for two rows: 1 and 2 give 1, 7 and 8 give 4.
            Tim_y = (Tim_y + 1) / 2;
            val = d.SB_del_tile_arr[tile][Tim_x][Tim_y][plane_in][dir_in][select];
        }
    } else if (kind == Lib_fpga::el_IM) {
        if (in(plane_in, 1, 12) && in(select, 0, 7)) {
            // Selects 0 to 3 add the delay from table 1; 4 to 7 take the table 2 value alone.
            val = d.IM_del_tile_arr[2][Tim_x][Tim_y][plane_in][select];
            if (select <= 3) Fpga_generic::add_delays(val, d.IM_del_tile_arr[1][Tim_x][Tim_y][plane_in][select], false);
        }
    } else if (kind == Lib_fpga::el_OM) {
        if (in(plane_in, 9, 12) && in(select, 1, 4)) val = d.OM_del_tile_arr[Tim_x][Tim_y][plane_in][select - 1];
    }
    return val;
}

std::string position_text(const Tdel_rec& e) {
    if (e.cnt > 1) return "(" + std::to_string(e.cnt) + ")";
    std::string t = " ";
    if (e.con_type != el_CP_lines && e.con_type != el_IO) t += "D" + std::to_string(e.conf_mux);
    t += Strings_::pos_string(e.x, e.y);
    if (e.con_type != el_IO) t += "p" + std::to_string(e.plane);
    if (e.dir >= 1 && e.dir <= 4) t += "Y" + std::to_string(e.dir);
    return t;
}
std::string column(std::string s) { return (s + std::string(21, ' ')).substr(0, std::min<size_t>(26, s.size() + 21)); }

std::string used_label(const Tdel_rec& e) {
    std::string label = comp_legend[static_cast<size_t>(e.con_type) < comp_legend.size() ? e.con_type : 0];
    if (e.con_type == el_SBdrv) {
        // Position in the tile of eight. The p marks a driver in the three outer positions on one
        // side, the side depending on dir: with dir 1, x = 10 gives tx = 2 and gets it, x = 12
        // gives 4 and does not.
        const int32_t tx = ((e.x - 1) % 8) + 1, ty = ((e.y - 1) % 8) + 1;
        if ((e.dir == 1 && in(tx, 1, 3)) || (e.dir == 3 && in(tx, 6, 8)) || (e.dir == 2 && in(ty, 1, 3)) ||
            (e.dir == 4 && in(ty, 6, 8)))
            label += "p";
    }
    return label;
}

}  // namespace

void TFPGA_sdf::clear_del_arr() { set_count(state.del_arr, 0), state.del_arr[0] = Tdel_rec{}; }

void TFPGA_sdf::reset_route_cache() {
    const size_t xs = static_cast<size_t>(std::max(0, nl->xsize)) + 4, ys = static_cast<size_t>(std::max(0, nl->ysize)) + 4;
    // Zeroed cells and a zero count cut off the lists left in fast_CP_arr: the lookup refuses a
    // cell of 0 and a number above the count.
    state.fast_CP_pos.assign(xs, std::vector<std::array<int32_t, 3>>(ys, std::array<int32_t, 3>{}));
    if (state.fast_CP_arr.empty()) state.fast_CP_arr.resize(1);
    state.fast_CP_arr[0] = Tdel_arr(1);
}

// Appends one element as the walk goes from the sink back to the driver, so entry 1 is next to the
// sink and entry n nearest the driver. Either the rest is taken from a stored list, or the step
// lengthens the current carry run, or a new entry is made. state.from_net must already name the
// driver of this connection.
void TFPGA_sdf::add_del_arr(const Tdel_rec& del_rec, int32_t select, int32_t x_in, int32_t y_in, int32_t plane_in,
                            int32_t dir_in, int32_t inv_in, TCDF_elem in_con_type) {
    Tdel_arr& A = state.del_arr;
    const int32_t n = count_of(A);
    const int32_t from = state.from_net[0];
    if (n >= 2 && component_line(from) && nl->KPE_array.at(static_cast<size_t>(from)).fast_route_entry) {
        const int32_t kind = cache_kind(del_rec.name, in_con_type);
        const int32_t* cell = cache_cell(x_in, y_in, kind);
        const int32_t s = state.fast_CP_arr.empty() ? 0 : count_of(state.fast_CP_arr[0]);
        if (cell != nullptr && *cell > 0 && *cell <= s && static_cast<size_t>(*cell) < state.fast_CP_arr.size()) {
            const Tdel_arr& L = state.fast_CP_arr[static_cast<size_t>(*cell)];
            const int32_t m = count_of(L);
            Tdel_rec probe;
            probe.x = x_in, probe.y = y_in, probe.plane = plane_in, probe.dir = dir_in, probe.inv = inv_in;
            probe.conf_mux = select, probe.name = del_rec.name, probe.con_type = in_con_type;
            // The stored list is compared at index n although the new element would be n + 1. For
            // a box this means the new route is one element longer up to here; for a pass element
            // the step belongs to the run that entry n already holds.
            if (m >= n && static_cast<size_t>(m) < L.size() && same_element(L[static_cast<size_t>(n)], probe)) {
                if (kind == 2) {
                    Tdel_rec& e = slot(A, n + 1);
                    // The probe carries no delay, so the value is worked out here. The entry must
                    // be complete before the copy loop, whose slot calls may move the list and
                    // leave e dangling.
                    e = probe;
                    e.val = element_value(del_rec, select, x_in, y_in, plane_in, dir_in, in_con_type);
                    e.cnt = 1;
                    state.p_last_del_rec = &del_rec;
                    // The stored tail moves up by one: with n = 3 and m = 12 the new element is
                    // entry 4, entries 4 to 12 go to 5 to 13, and the count becomes 13.
                    for (int32_t i = n + 1; i <= m; ++i) slot(A, i + 1) = L[static_cast<size_t>(i)];
                    set_count(A, m + 1);
                } else {
                    for (int32_t i = n + 1; i <= m; ++i) slot(A, i) = L[static_cast<size_t>(i)];
                    set_count(A, m);
                    // Joins the two runs: 3 steps made so far plus 5 in the stored run give 8, and
                    // sum_connection adds the delay that many times.
                    A[static_cast<size_t>(n)].cnt += L[static_cast<size_t>(n)].cnt;
                }
                // Tells the walk that the list already holds the stored rest of the route; adding
                // those elements again would count them twice.
                state.end_add_del_arr = true;
                return;
            }
        }
    }
    // Compares addresses, so callers must pass the table's own record and not a copy. The run
    // keeps the position of its first step. The test n >= 1 matters because clear_del_arr leaves
    // p_last_del_rec set.
    if (state.is_CP_line && n >= 1 && &del_rec == state.p_last_del_rec) {
        ++A[static_cast<size_t>(n)].cnt;
        return;
    }
    // insert_del_rec
    Tdel_rec& e = slot(A, n + 1);
    state.p_last_del_rec = &del_rec;
    // The slot may still hold an element of an earlier connection, since clear_del_arr resets
    // entry 0 alone.
    e = Tdel_rec{};
    e.val = element_value(del_rec, select, x_in, y_in, plane_in, dir_in, in_con_type);
    e.conf_mux = select;
    e.name = del_rec.name;
    e.x = x_in, e.y = y_in, e.plane = plane_in, e.dir = dir_in;
    e.con_type = in_con_type;
    e.inv = inv_in;
    e.cnt = 1;
    set_count(A, n + 1);
}

namespace {

// Steps both PORT writers share: the route-tail cache store, the sum and
// parity of the list, and the bridge's inversion noted for later.
void sum_connection(Fpga_generic::TFPGA_generic& g, const Tnet& from_net, const Tnet& to_net, int32_t con,
                    Tin_delay& delay) {
    Tdel_arr& A = state.del_arr;
    const int32_t n = count_of(A);
    const bool from_comp = component_line(from_net[0]);
    // 1. route-tail cache store
    if (from_comp && n >= 1) {
        const int32_t FO = g.FO(from_net[0], from_net[1]);
        if (state.fast_CP_arr.empty()) state.fast_CP_arr.assign(1, Tdel_arr(1));
        int32_t s = count_of(state.fast_CP_arr[0]);
        const bool cp = A[1].con_type == el_CP_lines;
        // Routes are stored only for a fanout above 100. Carry routes with FO = 200 are stored
        // until 20 lists exist, then only for con = 9, 19, 29 and so on; other routes need at
        // least 11 elements.
        const bool store = FO > 100 && (cp ? (s < FO / 10 || (con + 1) % 10 == 0) : n >= 11);
        // a carry list of one element has no key element
        const int32_t k = cp ? 2 : 3;
        if (store && k <= n) {
            const Tdel_rec& key = A[static_cast<size_t>(k)];
            int32_t* cell = cache_cell(key.x, key.y, cache_kind(key.name, key.con_type));
            // The first list to claim a position keeps it. The copy below includes entry 0, so the
            // stored list brings its own count.
            if (cell != nullptr && *cell == 0) {
                ++s;
                if (state.fast_CP_arr.size() < static_cast<size_t>(s) + 1) state.fast_CP_arr.resize(static_cast<size_t>(s) + 1);
                state.fast_CP_arr[static_cast<size_t>(s)].assign(A.begin(), A.begin() + n + 1);
                set_count(state.fast_CP_arr[0], s);
                g.KPE_array.at(static_cast<size_t>(from_net[0])).fast_route_entry = true;
                *cell = s;
            }
        }
    }
    // 2. sum and parity
    Lib_fpga::T_delay sum{};
    int32_t parity = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const Tdel_rec& e = A[static_cast<size_t>(i)];
        // A merged run adds its delay once per step, 4 steps of 60 giving 240. el_SBdrv entries
        // add no delay but still take part in the parity.
        if (e.con_type != el_SBdrv)
            for (int32_t c = 0; c < e.cnt; ++c) Fpga_generic::add_delays(sum, e.val, false);
        if (e.inv == 1) parity ^= 1;
    }
    // 3. the bridge passes the inversion on after the step (apply_bridge_inversions)
    delay.del = sum;
    delay.inv = parity;
    // Only noted here, because delay.inv is assigned and not toggled: a flip applied to a record
    // before its own connection is summed would be overwritten.
    if (parity == 1 && component_line(to_net[0])) state.bridge_inv_lines.push_back(to_net[0]);
}

}  // namespace

void TFPGA_sdf::write_del_con(const Tnet& from_net, const Tnet& to_net, int32_t con, const std::string& pin_name,
                              Tin_delay& delay, bool write_sdf) {
    sum_connection(*nl, from_net, to_net, con, delay);
    const Tdel_arr& A = state.del_arr;
    const int32_t n = count_of(A);
    const bool from_comp = component_line(from_net[0]);
    const Lib_fpga::T_delay& sum = delay.del;
    const int32_t parity = delay.inv;
    if (!write_sdf) return;
    // 4. outputs
    const std::string marker = parity == 1 ? "* " : "  ";
    if (state._legende && n > 0) {
        const size_t mode = static_cast<size_t>(std::clamp(Fpga_generic::state.delay_mode, 0, 2));
        Verilog::Write_out("//" + marker, false);
        // Counts down to print from driver to sink. Both lines skip el_SBdrv in the same way,
        // which keeps each delay under its element.
        for (int32_t i = n; i >= 1; --i) {
            const Tdel_rec& e = A[static_cast<size_t>(i)];
            if (e.con_type != el_SBdrv) Verilog::Write_out(column(e.name.str() + position_text(e)), false);
        }
        Verilog::Write_out("", true);
        Verilog::Write_out("//" + marker, false);
        for (int32_t i = n; i >= 1; --i) {
            const Tdel_rec& e = A[static_cast<size_t>(i)];
            if (e.con_type == el_SBdrv) continue;
            const int64_t r = static_cast<int64_t>(e.val.rise[mode]) * e.cnt, f = static_cast<int64_t>(e.val.fall[mode]) * e.cnt;
            Verilog::Write_out(column("(" + std::to_string(r) + ")(" + std::to_string(f) + ")"), false);
        }
        Verilog::Write_out("", true);
    }
    if (!Fpga_generic::options._icarus_sdf)
        Verilog::Write_out(std::string(10, ' ') + "(PORT " + pin_name + " " + del_str(sum) + ")", true);
    if (Fpga_generic::options._write_cdf) {
        auto cdf = [&](Lib_fpga::TCDF_elem kind, const Lib_fpga::T_delay& v, int32_t mux, int32_t plane, int32_t x, int32_t y) {
            Save_cdf::WriteOne_CDF_Conn(static_cast<Save_cdf::TCDF_elem>(kind), from_net, to_net, con, v, mux, plane, x, y);
        };
        const Lib_fpga::T_delay& dummy = del_file().del_dummy.val;
        // The CDF list is framed by two sites with the dummy delay, the driver before the elements
        // and the sink behind them. A driver with special_comp set gets no opening record.
        if (from_comp && nl->KPE_array.at(static_cast<size_t>(from_net[0])).special_comp == 0) {
            const auto& P = nl->KPE_array.at(static_cast<size_t>(from_net[0])).place_pos;
            cdf(Lib_fpga::el_KPE, dummy, 0, n > 0 ? A[static_cast<size_t>(n)].plane : 0, P.x, P.y);
        }
        for (int32_t i = n; i >= 1; --i) {
            const Tdel_rec& e = A[static_cast<size_t>(i)];
            cdf(e.con_type, e.val, e.conf_mux, e.plane, e.x, e.y);
        }
        if (n > 0) {
            cdf(Lib_fpga::el_KPE, dummy, A[1].conf_mux, A[1].plane, A[1].x, A[1].y);
        } else {
            // no element: the sink's own site
            Lib_fpga::Tpos P{};
            if (to_net[0] >= 0 && static_cast<size_t>(to_net[0]) < nl->KPE_array.size())
                P = nl->KPE_array.at(static_cast<size_t>(to_net[0])).place_pos;
            cdf(Lib_fpga::el_KPE, dummy, 0, 0, P.x, P.y);
        }
        Save_cdf::EndOf_CDF_ConnList();
    }
    if (state.used_file.is_open()) {
        for (int32_t i = n; i >= 1; --i) {
            const Tdel_rec& e = A[static_cast<size_t>(i)];
            state.used_file << Strings_::lstr(used_label(e), 10) << Strings_::frstr(e.x, 5) << Strings_::frstr(e.y, 5)
                            << Strings_::frstr(e.plane, 3) << Strings_::frstr(e.dir, 3) << '\n';
        }
        if (!state.used_file) throw Exceptions::InOutError("write error on the used-cells file");
    }
}

// Shorter variant of write_del_con: the same sum and cache steps, but no legend, CDF records or
// used-element lines, and it writes the cell head for the sink itself.
void TFPGA_sdf::write_del_con_fast(const Tnet& from_net, const Tnet& to_net, int32_t con,
                                   const std::string& pin_name, Tin_delay& delay, bool write_sdf) {
    sum_connection(*nl, from_net, to_net, con, delay);
    if (!write_sdf || Fpga_generic::options._icarus_sdf) return;
    write_head_cell(to_net[0], state.KPE_part_name, "", true);
    Verilog::Write_out(std::string(10, ' ') + "(PORT " + pin_name + " " + del_str(delay.del) + ")", true);
}

void TFPGA_sdf::apply_bridge_inversions() {
    const auto& Net = *nl->Net;
    std::vector<int32_t> pending;
    // Taking the list out leaves it empty, so a second call does not flip the same inputs back.
    pending.swap(state.bridge_inv_lines);
    for (const int32_t root : pending) {
        // a ring of bridges would pass the flip round for ever
        std::unordered_set<int32_t> visited;
        std::vector<int32_t> todo{root};
        while (!todo.empty()) {
            const int32_t line = todo.back();
            todo.pop_back();
            if (!component_line(line) || Net.netline(line) == nullptr || !visited.insert(line).second) continue;
            const int32_t t = nl->KPE_type_val(line);
            // The type word holds two six-bit fields, at bit 22 and at bit 6; 26 in either marks a
            // line that passes the flip on. The upper field is tested first and selects output 2,
            // else output 1 is followed. Any other line ends the path here.
            const bool half2 = ((t >> 22) & 63) == 26;
            if (!half2 && ((t >> 6) & 63) != 26) continue;
            const Caeconst::Tnetline& S = *Net.netline(line);
            const int32_t h = Newnet::Search_output(S, half2 ? 2 : 1);
            for (size_t k = static_cast<size_t>(h) + 2; k < S.size() && S[k] != -2 && S[k] != -4; ++k) {
                const int32_t sink = Fpga_utils::line(S[k]);
                const int32_t pin = Fpga_utils::Pin(S[k] & 511);
                if (sink < 0 || static_cast<size_t>(sink) >= nl->KPE_array.size()) continue;
                auto& inp = nl->KPE_array.at(static_cast<size_t>(sink)).p_inp_arr;
                // Toggled and not set, so two inversions reaching the same input from different
                // roots cancel.
                if (static_cast<size_t>(pin) < inp.size()) inp[static_cast<size_t>(pin)].inv ^= 1;
                todo.push_back(sink);
            }
        }
    }
}

}  // namespace Fpga_sdf
