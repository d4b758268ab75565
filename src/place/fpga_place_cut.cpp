// The bisection legaliser: the element lists of a pass, sorted by x and by
// y, are cut region by region at the middle, each side taking the area its
// capacity inside the placement box allows, until every region is one site.
// Fixed elements and the die-to-die sites stay where they are.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"
#include "place/fpga_place_box.h"

namespace Fpga_place {

namespace {

using Fpga_generic::options;
using Fpga_generic::Tdist;
using Fpga_generic::Tdist_rec;

// Indices from d2d_base upwards name die-to-die pseudo elements; subtracting d2d_base gives their
// slot in state.d2d_KPE_array. Lower indices address KPE_array directly.
bool pseudo(int32_t e) { return e >= d2d_base; }

const Lib_fpga::Tvireon_pins& device_row() {
    return Lib_fpga::RUZI1Z.at(static_cast<size_t>(options._device_A));
}

// box: the place box, not the device, ran out of room
[[noreturn]] void device_too_small(const Fpga_generic::TFPGA_generic& m, bool box = false) {
    Console::writeln();
    Console::writeln("FATAL ERROR: FPGA device is not big enough for circuit");
    if (box) stop_if_param_box(m);
    Caeconst::halt_procedure(3);
}

// A list with no entries along the coordinate of code.
void empty_list(Tdist& d, double code) {
    // Two records are the smallest valid list: the header at 0 and the closing blank record that
    // close_list also leaves.
    d.assign(2, Tdist_rec{});
    d[0].xy = code;
}

// The area field holds a running sum, not the entry's own area: entries of area 2 and 3 are stored
// as 2 and 5. Callers get a single area back by subtracting the preceding record, so d must be
// presized and record 0 must start with area zero.
void append(Tdist& d, int32_t& count, const Tdist_rec& entry, int32_t area) {
    Tdist_rec r = entry;
    r.area = d[static_cast<size_t>(count)].area + area;
    ++count;
    d[static_cast<size_t>(count)] = r;
}

// Trims a list that was sized for the worst case and writes its header: the entry count in
// netindex, the coordinate code in xy, and area 0 so that the running sums start correctly.
void close_list(Tdist& d, int32_t count, double code) {
    d.resize(static_cast<size_t>(count) + 2);
    d[static_cast<size_t>(count) + 1] = Tdist_rec{};
    d[0].netindex = count;
    d[0].xy = code;
    d[0].area = 0;
}

}  // namespace

namespace {

// Element records and die-to-die pseudo elements under one index.
struct Elems {
    Fpga_generic::TFPGA_generic& m;
    // Returns a reference into the element record even though the method is const, so marks_flush
    // can write the attribute bits through it.
    int32_t& attrib(int32_t e) const {
        if (pseudo(e)) return state.d2d_KPE_array.at(static_cast<size_t>(e - d2d_base)).place_attrib;
        return m.KPE_array[static_cast<size_t>(e)].place_attrib;
    }
    Tpos_db pre_pos(int32_t e) const {
        if (pseudo(e)) return state.d2d_KPE_array.at(static_cast<size_t>(e - d2d_base)).pre_pos;
        return m.KPE_array[static_cast<size_t>(e)].pre_pos;
    }
    int32_t area(int32_t e) const {
        if (pseudo(e)) return state.d2d_KPE_array.at(static_cast<size_t>(e - d2d_base)).area;
        return m.KPE_array[static_cast<size_t>(e)].area;
    }
};

}  // namespace

// Builds a 1-based list: slot 0 holds the count, the element indices follow in ascending order,
// and a 0 closes it. It also enters fixed elements in KPEpos, which the cuts consult later, so the
// position array must be initialised before the call.
void TFPGA_place::get_nets(std::vector<int32_t>& pre_nets, int32_t place_plane, int32_t& cnt) {
    Fpga_generic::TFPGA_generic& m = *nl;
    pre_nets.assign(static_cast<size_t>(Newnet::state.endnetindex) + 2, 0);
    int32_t net_no = 1;
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr) continue;
        Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(e)];
        if (r.special_comp != 0) continue;
        const bool fixed = (r.place_attrib & 3) != 0;
        int32_t placetype = 3;
        bool used = true;
        // A movable element on plane 3 is accepted without asking Place_type. Otherwise type 3
        // suits either plane, while type 2 on plane 1 is left out unless a hold bit brings it back
        // below.
        if (!(place_plane == 3 && !fixed)) {
            int32_t score = 0;
            placetype = m.Place_type(e, 3, score);
            used = placetype == 3 || place_plane == 3 || place_plane == placetype;
        }
        if (r.area == 0) continue;
        if (fixed) {
            // Slot 0 of a site belongs to layer 1 and slot 1 to layer 2; a type 3 element takes
            // both. The entry is made even if the element is later left out of the list.
            Fpga_generic::T2lint& site = m.KPEpos(r.place_pos.x, r.place_pos.y);
            if (placetype == 1 || placetype == 3) site[0] = e;
            if (placetype == 2 || placetype == 3) site[1] = e;
            // When both layers are placed in one pass, two fixed elements sharing a site must
            // count as one. If 5 (type 1) and 9 (type 2) share a site, 5 finds slot 1 empty and is
            // listed; 9 then finds 5 in slot 0 and is dropped.
            if (place_plane == 3 && (placetype == 1 || placetype == 2)) {
                const int32_t other = site[placetype == 1 ? 1 : 0];
                if (other > 0 && other != e && !pseudo(other) &&
                    (m.KPE_array[static_cast<size_t>(other)].place_attrib & 3) != 0)
                    used = false;
            }
            if (options._compact && !Fpga_generic::check_in_box(m.place_bound_box, r.place_pos)) continue;
        }
        // Bits 0x8 and 0x10 hold an element in place, so it is listed even when its type belongs
        // to the other layer: it still uses up area there.
        if (used || (r.place_attrib & 0x18) != 0) {
            if (static_cast<size_t>(net_no) + 1 >= pre_nets.size()) pre_nets.resize(pre_nets.size() * 2 + 2);
            pre_nets[static_cast<size_t>(net_no)] = e;
            ++net_no;
        }
    }
    if (options._device_A >= 2) insert_d2d(pre_nets, net_no);
    cnt = net_no - 1;
    if (pre_nets.size() < static_cast<size_t>(cnt) + 2) pre_nets.resize(static_cast<size_t>(cnt) + 2);
    pre_nets[static_cast<size_t>(cnt) + 1] = 0;
    pre_nets[0] = cnt;
    pre_nets.resize(static_cast<size_t>(cnt) + 2);
}

// Only entries 1 to list[0] are reordered; the count in slot 0 and the closing 0 stay put. An
// empty vector counts as zero entries.
void TFPGA_place::sort_pos(int32_t coord, std::vector<int32_t>& list) const {
    const Elems el{*nl};
    const int32_t n = list.empty() ? 0 : list[0];
    auto key = [&](int32_t e) {
        const Tpos_db p = el.pre_pos(e);
        return coord == 1 ? p.x : p.y;
    };
    // the positions are read once; equal ones keep the ascending index order
    std::vector<std::pair<double, int32_t>> keyed;
    keyed.reserve(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) keyed.emplace_back(key(list[static_cast<size_t>(i)]), list[static_cast<size_t>(i)]);
    std::sort(keyed.begin(), keyed.end());
    for (int32_t i = 1; i <= n; ++i) list[static_cast<size_t>(i)] = keyed[static_cast<size_t>(i) - 1].second;
}

// Turns a list already sorted along coord into records with running area sums. The header's xy
// stores coord itself, which is how cut_region later learns the axis it is cutting.
void TFPGA_place::distribution(int32_t coord, const std::vector<int32_t>& list, Tdist& dist) const {
    const Elems el{*nl};
    const int32_t n = list.empty() ? 0 : list[0];
    dist.assign(static_cast<size_t>(n) + 2, Tdist_rec{});
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t e = list[static_cast<size_t>(i)];
        Tdist_rec& d = dist[static_cast<size_t>(i)];
        d.area = dist[static_cast<size_t>(i) - 1].area + el.area(e);
        const Tpos_db p = el.pre_pos(e);
        d.xy = coord == 1 ? p.x : p.y;
        d.netindex = e;
        if (pseudo(e)) {
            d.fixed = true;
        } else {
            const int32_t a = el.attrib(e);
            // Bit 0x1 fixes x and bit 0x2 fixes y, while 0x8 and 0x10 fix both. An element with
            // only 0x1 is therefore fixed in the x list and free in the y list.
            d.fixed = (coord == 1 && (a & 0x1)) || (coord == 2 && (a & 0x2)) || (a & 0x8) || (a & 0x10);
        }
    }
    dist[0].xy = coord;
    dist[0].netindex = n;
}

void TFPGA_place::exclude_high_fanin(int32_t max_fanin) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr) continue;
        Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(e)];
        if (r.special_comp != 0) continue;
        // The hold is cleared first so that each call with a higher max_fanin decides afresh;
        // otherwise elements held by an earlier, lower limit would stay held.
        r.place_attrib &= ~0x10;
        // Only elements that a pass has marked as placed (0x4) and that are not fixed can be held,
        // since the hold relies on a valid place_pos.
        if ((r.place_attrib & 0x4) == 0 || (r.place_attrib & 3) != 0) continue;
        const Fpga_generic::T2lint site = m.KPEpos(r.place_pos.x, r.place_pos.y);
        const int32_t l1 = site[0], l2 = site[1];
        // An element in the layer-1 slot is not held if the layer-2 slot of its site already
        // belongs to a fixed or pseudo element, as the two would claim the same site in layer 2.
        if (l1 == e && l2 != e && l2 > 0 &&
            (pseudo(l2) || (m.KPE_array[static_cast<size_t>(l2)].place_attrib & 3) != 0))
            continue;
        if (r.FI_comb >= max_fanin) {
            r.place_attrib |= 0x10;
            // The sort position becomes the exact site. Cuts fall on half positions, so a held
            // element at x = 4 meets a cut at 3.5 or 4.5 and is never on the line.
            r.pre_pos = {static_cast<double>(r.place_pos.x), static_cast<double>(r.place_pos.y)};
        }
    }
}

void TFPGA_place::place_cut(int32_t max_fanin, int32_t one_level, int32_t cut_mode) {
    Fpga_generic::TFPGA_generic& m = *nl;
    m.Init_pos_arr(m.KPEpos);
    cut_ctx = CutContext{};
    cut_ctx.cut_mode = cut_mode;
    const Lib_fpga::Tvireon_pins& dev = device_row();
    const int64_t device_sites = static_cast<int64_t>(dev.xsize) * dev.ysize;

    std::vector<int32_t> x_cut_net_sort, y_cut_net_sort;
    Tdist x_cut_distribution, y_cut_distribution;
    // Runs one complete layer. The x and y lists must hold the same elements, so the y list is
    // copied before either is sorted.
    auto cut_pass = [&](int32_t layer) {
        y_cut_net_sort = x_cut_net_sort;
        sort_pos(1, x_cut_net_sort);
        sort_pos(2, y_cut_net_sort);
        distribution(1, x_cut_net_sort, x_cut_distribution);
        distribution(2, y_cut_net_sort, y_cut_distribution);
        cut_ctx.pl_pos = {1, 1};
        // Set before the recursion because cut_region picks the KPEpos slot from state.layer.
        state.layer = layer;
        // The recursion consumes the distributions by move, yet marks_flush needs the element list
        // afterwards, hence this copy.
        Tdist listed = x_cut_distribution;
        marks_begin();
        cut_recursiv(std::move(x_cut_distribution), std::move(y_cut_distribution), m.xsize, m.ysize);
        marks_flush(listed);
        re_place(layer);
    };

    int32_t cnt1 = 0, cnt2 = 0;
    // With one_level 1 both layers are cut together as plane 3, and the function returns after
    // that single pass.
    if (one_level == 1) {
        get_nets(x_cut_net_sort, 3, cnt1);
    } else {
        get_nets(x_cut_net_sort, 1, cnt1);
        if (cnt1 > device_sites) device_too_small(m);
    }
    cut_pass(1);
    if (one_level == 1) return;

    re_place_combined();
    // Elements held at their layer-1 sites make the layer-2 list longer;
    // fewer are held until the list fits the box. FI_comb never exceeds 8,
    // so beyond that only a larger compact box can help.
    bool regrown = false;
    for (;;) {
        exclude_high_fanin(max_fanin);
        get_nets(x_cut_net_sort, 2, cnt2);
        if (cnt1 > device_sites || cnt2 > device_sites) device_too_small(m);
        // Starting from 7, the limits 7, 8 and 9 are tried in turn. After 9 the counter is 10, so
        // the loop falls through to the box step instead of repeating.
        ++max_fanin;
        const int32_t need = x_cut_net_sort[0] - state.d2d_forbidden_size;
        if (need <= Fpga_generic::box_size(m.place_bound_box)) break;
        if (max_fanin <= 9) continue;
        // The box may grow once, and only in compact mode without a box given by option. A second
        // failure, or a box that may not change, ends the run.
        if (regrown || !options._compact || !options._pBox_XaYaXbYb.empty()) device_too_small(m, true);
        Gen_bound_box(need);
        regrown = true;
    }
    cut_pass(2);
    place_test_pos();

    // Elements counted in KPE_out12_cnt occupy both layers, so they are added to each before the
    // larger is taken: 30, 40 and 10 shared give max(40, 50) = 50, plus the additional space.
    const int32_t size = std::max(m.KPE_out1_cnt + m.KPE_out12_cnt, m.KPE_out2_cnt + m.KPE_out12_cnt) +
                         Fpga_generic::state.additional_space;
    if (options._compact) Gen_bound_box(size);
}

// A is the distribution along the axis being cut and width the extent on that axis; B and height
// belong to the other axis. Each level swaps the two, so the cuts alternate between x and y. The
// lists are taken by value and released before descending, which leaves only the halves still
// needed in memory.
void TFPGA_place::cut_recursiv(Tdist A, Tdist B, int32_t width, int32_t height) {
    if (width <= 1 && height <= 1) return;
    CutContext& c = cut_ctx;
    if (c.level == 0 && options._verbose) {
        c.middle_pos = {A[static_cast<size_t>(A[0].netindex / 2)].xy, B[static_cast<size_t>(B[0].netindex / 2)].xy};
        Console::writeln("                                First Center Cut Point: " +
                         Strings_::frealstr(c.middle_pos.x, 7, 2) + Strings_::frealstr(c.middle_pos.y, 7, 2));
    }
    // a region without elements changes nothing below it
    if (A[0].netindex == 0 && B[0].netindex == 0) return;
    ++c.level;
    Tdist A0, A1, B0, B1;
    int32_t cut = 0;
    // Must precede split_distribution, which reads the side marks this call writes.
    cut_region(A, A0, A1, width, height, c.cut_mode, cut, c.pl_pos);
    Tdist().swap(A);
    split_distribution(B, B0, B1);
    Tdist().swap(B);
    cut_recursiv(std::move(B0), std::move(A0), height, cut);
    // The first cut is at level 1 along x, so odd levels cut x. The corner in cut_ctx is shared by
    // the whole recursion: it is shifted by cut for the high half and must be shifted back before
    // returning, or sibling regions would be misplaced.
    const bool x_cut = c.level % 2 == 1;
    (x_cut ? c.pl_pos.x : c.pl_pos.y) += cut;
    cut_recursiv(std::move(B1), std::move(A1), height, width - cut);
    (x_cut ? c.pl_pos.x : c.pl_pos.y) -= cut;
    --c.level;
}

// Real elements use their own index and pseudo elements follow behind them: with component_end at
// 100, the pseudo element d2d_base + 3 maps to 103.
size_t TFPGA_place::mark_index(int32_t e) const {
    return pseudo(e) ? static_cast<size_t>(Newnet::component_end()) + static_cast<size_t>(e - d2d_base)
                     : static_cast<size_t>(e);
}

// Flag bits: 1 means a cut has assigned the element, 2 means it went to the low side, 4 means a
// site was recorded. The arrays cover real and pseudo elements.
void TFPGA_place::marks_begin() {
    const size_t n = static_cast<size_t>(Newnet::component_end()) + state.d2d_KPE_array.size() + 1;
    marks_.flags.assign(n, 0);
    marks_.site.assign(n, Tpos{});
    marks_.active = true;
}

// Copies the outcome of the last cut into the element records: 0x4 for placed, 0x80 for the low
// side. Elements without bit 1 keep their old attributes.
void TFPGA_place::marks_flush(const Tdist& list) {
    const Elems el{*nl};
    for (int32_t i = 1; i <= list[0].netindex; ++i) {
        const int32_t e = list[static_cast<size_t>(i)].netindex;
        const uint8_t f = marks_.flags[mark_index(e)];
        if ((f & 1) == 0) continue;
        int32_t& attrib = el.attrib(e);
        attrib |= 0x4;
        if (f & 2)
            attrib |= 0x80;
        else
            attrib &= ~0x80;
        if ((f & 4) && !pseudo(e)) nl->KPE_array[static_cast<size_t>(e)].place_pos = marks_.site[mark_index(e)];
    }
    marks_.active = false;
}

// Within a running pass the cut joins the open marks; on its own it opens and flushes them, so the
// result is in the attributes when it returns.
void TFPGA_place::one_cut(const Tdist& A, Tdist& A0, Tdist& A1, int32_t width, int32_t height, int32_t cut_mode,
                          int32_t& cut, Tpos pl_pos) {
    if (marks_.active) {
        cut_region(A, A0, A1, width, height, cut_mode, cut, pl_pos);
        return;
    }
    marks_begin();
    cut_region(A, A0, A1, width, height, cut_mode, cut, pl_pos);
    marks_flush(A);
}

void TFPGA_place::cut_region(const Tdist& A, Tdist& A0, Tdist& A1, int32_t width, int32_t height, int32_t cut_mode,
                             int32_t& cut, Tpos pl_pos) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const Elems el{m};
    const int32_t n = A[0].netindex;
    const double code = A[0].xy;
    int32_t area_uncut = A[static_cast<size_t>(n)].area;
    // The recursion passes cut as the height of the low half, which is 0 when a one-wide region
    // was not divided. Without this, h_pos would lie before pl_pos.
    if (height == 0) height = 1;
    const bool x_cut = code == 1.0;
    // Far corner of the region, inclusive. From (1,1) with width 8 and height 4, an x cut gives
    // (8,4) and a y cut gives (4,8).
    const Tpos h_pos = x_cut ? Tpos{pl_pos.x + width - 1, pl_pos.y + height - 1}
                             : Tpos{pl_pos.x + height - 1, pl_pos.y + width - 1};
    cut = width / 2;

    // Two fixed elements on one site must be able to share it.
    if (area_uncut < 1000) {
        std::unordered_map<int64_t, std::vector<int32_t>> collected;
        bool error = false;
        for (int32_t j = 1; j <= n; ++j) {
            const Tdist_rec& d = A[static_cast<size_t>(j)];
            if (!d.fixed || pseudo(d.netindex)) continue;
            const Tpos p = m.KPE_array[static_cast<size_t>(d.netindex)].place_pos;
            // x fills the upper 32 bits and y the lower, so different sites cannot share a key.
            const int64_t key = (static_cast<int64_t>(p.x) << 32) ^ static_cast<uint32_t>(p.y);
            std::vector<int32_t>& at = collected[key];
            bool conflict = false;
            for (const int32_t other : at) {
                if (m.KPE_match(d.netindex, other)) continue;
                Console::writeln("FATAL ERROR: Double fixed component at " + std::to_string(p.x) + ":" +
                                 std::to_string(p.y) + " component " + std::to_string(d.netindex) + " conflicting " +
                                 std::to_string(other));
                conflict = error = true;
            }
            if (!conflict) at.push_back(d.netindex);
        }
        if (error) Caeconst::halt_procedure(3);
    }

    // A region one site wide cannot be divided on this axis: the whole list goes to the high side
    // and the marks stay untouched.
    if (cut == 0) {
        A1 = A;
        empty_list(A0, code);
        return;
    }
    A0.assign(static_cast<size_t>(n) + 2, Tdist_rec{});
    A1.assign(static_cast<size_t>(n) + 2, Tdist_rec{});
    int32_t n0 = 0, n1 = 0;
    // Lies between the last low and the first high site: a corner at 1 with cut 4 gives 4.5, so 1
    // to 4 are low and 5 onwards high.
    const double pl_cut_pos = (x_cut ? pl_pos.x : pl_pos.y) + cut - 0.5;

    int32_t d2d_fix_cnt_i0 = 0, d2d_fix_cnt_i1 = 0;
    // Fixed entries go first because position alone decides their side; the area they take is then
    // known when the free ones are shared out.
    for (int32_t j = 1; j <= n; ++j) {
        const Tdist_rec& d = A[static_cast<size_t>(j)];
        if (!d.fixed) continue;
        uint8_t& f = marks_.flags[mark_index(d.netindex)];
        const int32_t area = d.area - A[static_cast<size_t>(j) - 1].area;
        if (pl_cut_pos > d.xy) {
            append(A0, n0, d, area);
            // Bit 4 is kept, so an element fixed on this axis but free on the other does not lose
            // the site recorded by an earlier cut.
            f = static_cast<uint8_t>((f & 4) | 3);
            if (pseudo(d.netindex)) ++d2d_fix_cnt_i0;
        } else {
            append(A1, n1, d, area);
            f = static_cast<uint8_t>((f & 4) | 1);
            if (pseudo(d.netindex)) ++d2d_fix_cnt_i1;
        }
    }

    // capacities of the two sides inside the placement box
    area_uncut -= d2d_fix_cnt_i0 + d2d_fix_cnt_i1;
    int32_t area_i = 0, min_area_i = 0, max_area_i = 0;
    if (area_uncut == 0) {
        max_area_i = 2147483647;
    } else {
        const int32_t cut_last = static_cast<int32_t>(pl_cut_pos);  // the low side's last row or column
        Lib_fpga::T_box box1{pl_pos, h_pos}, box2{pl_pos, h_pos};
        (x_cut ? box1.high.x : box1.high.y) = cut_last;
        (x_cut ? box2.low.x : box2.low.y) = cut_last + 1;
        Lib_fpga::T_box ov1, ov2;
        int32_t overlap_area1 = 0, overlap_area2 = 0;
        Fpga_generic::calc_overlap(m.place_bound_box, box1, ov1, overlap_area1);
        Fpga_generic::calc_overlap(m.place_bound_box, box2, ov2, overlap_area2);
        if (options._device_A >= 2) {
            const Lib_fpga::Tvireon_pins& dev = device_row();
            // Takes forbidden sites off a side's capacity, never going below zero; the table is
            // read from index 1.
            auto reduce = [&](const Lib_fpga::T_box& ov, int32_t& area) {
                for (int32_t k = 1; k <= dev.d2d_forbidden_cnt && area > 0; ++k) {
                    Lib_fpga::T_box gap;
                    int32_t gap_area = 0;
                    Fpga_generic::calc_overlap(ov, dev.d2d_forbidden_arr[static_cast<size_t>(k)], gap, gap_area);
                    area = std::max(area - gap_area, 0);
                }
            };
            reduce(ov1, overlap_area1);
            reduce(ov2, overlap_area2);
        }
        max_area_i = overlap_area1;
        const int32_t max_area = overlap_area1 + overlap_area2;
        const int32_t max_right_area = max_area - overlap_area1;
        area_i = overlap_area1;
        // The low side gets its share in proportion to capacity. With 16 and 8 sites and an area
        // of 18, area_i is 18 * 16 / 24 = 12, the maximum is 16 and the minimum 18 - 8 = 10. The
        // 64-bit product avoids overflow, and with no high capacity the low side keeps its full
        // capacity as target.
        if (overlap_area2 > 0)
            area_i = static_cast<int32_t>(static_cast<int64_t>(area_uncut) * overlap_area1 / max_area);
        area_i = std::min(area_i, max_area_i);
        if (area_uncut - area_i > max_right_area) area_i = area_uncut - max_right_area;
        min_area_i = std::max(area_uncut - max_right_area, 0);
    }

    auto fixed_occupied = [&](Tpos p) {
        const int32_t e = m.KPEpos(p.x, p.y)[static_cast<size_t>(state.layer - 1)];
        return e > 0 && (el.attrib(e) & 3) != 0;
    };
    // true: the entry goes to the low side
    auto left_right = [&](const Tdist_rec& d) {
        // Read anew for each entry, since n0 and n1 advance as entries are appended. Pseudo
        // elements are deducted because they were also taken out of area_uncut.
        const int32_t low_area = A0[static_cast<size_t>(n0)].area - d2d_fix_cnt_i0;
        const int32_t high_area = A1[static_cast<size_t>(n1)].area;
        if (cut_mode == 1) {
            // In a single row each side has a hard site count, cut on the low side and width - cut
            // on the high one, which overrides position.
            if (height == 1) {
                if (A0[static_cast<size_t>(n0)].area >= cut) return false;
                if (high_area >= width - cut) return true;
            }
            // Mode 1 follows position within limits: with a minimum of 10 and a maximum of 16,
            // entries go low until 10 is reached, go high from 16 on, and in between the cut line
            // decides.
            if (low_area < min_area_i) return true;
            if (low_area >= max_area_i) return false;
            return pl_cut_pos > d.xy;
        }
        // One element is left for two sites: it avoids the one held by a fixed element, and a
        // random draw decides if both are free.
        if (cut_mode == 2 && n == 1 && width == 2 && height == 1 && !x_cut) {
            const bool low_fixed = fixed_occupied(pl_pos), high_fixed = fixed_occupied(h_pos);
            if (low_fixed && high_fixed) {
                Console::writeln("FATAL ERROR: Double Fix position: " + std::to_string(pl_pos.x) + ":" +
                                 std::to_string(pl_pos.y) + " and " + std::to_string(h_pos.x) + ":" +
                                 std::to_string(h_pos.y));
                Caeconst::halt_procedure(3);
            }
            if (low_fixed) return false;
            if (high_fixed) return true;
            return Fpga_generic::Random(2) == 1;
        }
        // Otherwise the low side is filled in sorted order until it reaches area_i, so entries
        // with the smallest coordinates go low.
        return low_area < area_i;
    };
    for (int32_t j = 1; j <= n; ++j) {
        const Tdist_rec& d = A[static_cast<size_t>(j)];
        if (d.fixed) continue;
        const size_t k = mark_index(d.netindex);
        const int32_t area = d.area - A[static_cast<size_t>(j) - 1].area;
        if (left_right(d)) {
            append(A0, n0, d, area);
            marks_.flags[k] = 7;
            // The region's corner is only provisional; later cuts overwrite it with corners of
            // smaller regions, so the last one narrows it to the site.
            marks_.site[k] = pl_pos;
        } else {
            append(A1, n1, d, area);
            marks_.flags[k] = 5;
            marks_.site[k] = h_pos;
        }
    }
    close_list(A0, n0, code);
    close_list(A1, n1, code);
}

// Divides the other axis's list by the sides just chosen, so both lists of a half hold the same
// elements, and keeps B's order so no new sort is needed. Outside a pass the side comes from
// attribute 0x80, as marks_flush left it.
void TFPGA_place::split_distribution(const Tdist& B, Tdist& B0, Tdist& B1) const {
    const Elems el{*nl};
    const int32_t n = B[0].netindex;
    B0.assign(static_cast<size_t>(n) + 2, Tdist_rec{});
    B1.assign(static_cast<size_t>(n) + 2, Tdist_rec{});
    int32_t n0 = 0, n1 = 0;
    for (int32_t j = 1; j <= n; ++j) {
        const Tdist_rec& d = B[static_cast<size_t>(j)];
        const int32_t area = d.area - B[static_cast<size_t>(j) - 1].area;
        const bool low = marks_.active ? (marks_.flags[mark_index(d.netindex)] & 2) != 0 : (el.attrib(d.netindex) & 0x80) != 0;
        if (low)
            append(B0, n0, d, area);
        else
            append(B1, n1, d, area);
    }
    close_list(B0, n0, B[0].xy);
    close_list(B1, n1, B[0].xy);
}

}  // namespace Fpga_place
