// Start positions: spread outward from the fixed elements, each element put
// at the mean of its placed neighbours, its unplaced ones counted at a point
// beyond the centre of the fixed elements.
#include <algorithm>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "place/fpga_place.h"
#include "place/fpga_place_net.h"

namespace Fpga_place {

namespace {

bool fixed_any(const Lib_fpga::TKPE_Elem& r) { return (r.place_attrib & 0x3) != 0; }

}  // namespace

void TFPGA_place::place_calc_center() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const Fpga_utils::Tarr& fix = m.fix_list;
    const int32_t count = fix.empty() ? 0 : fix[0];
    if (count > 0) {
        double sx = 0, sy = 0;
        for (int32_t i = 1; i <= count; ++i) {
            const Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(fix.at(static_cast<size_t>(i)))];
            sx += r.place_pos.x;
            sy += r.place_pos.y;
        }
        m.Center = {sx / count, sy / count};
    } else {
        // nothing fixed: the middle of the chip
        m.Center = {(1.0 + m.xsize) / 2.0, (1.0 + m.ysize) / 2.0};
    }
    // A Pin_center that is already set is kept; only 0:0 is replaced, by Center rounded to the
    // nearest site, so 80.5 becomes 81.
    if (m.Pin_center.x == 0 && m.Pin_center.y == 0)
        m.Pin_center = {static_cast<int32_t>(m.Center.x + 0.5), static_cast<int32_t>(m.Center.y + 0.5)};
    m.Centerscale = 78;
}

// Sweeps over the netlist until one places nothing new. An element may be placed several times,
// with more of its neighbours known each time, until its pre_placed_cnt reaches place_level; that
// limit is what lets the loop end.
void TFPGA_place::place_pre_init() {
    Fpga_generic::TFPGA_generic& m = *nl;
    last_level += 1;
    const int32_t place_level = last_level;
    const int32_t end = Newnet::component_end();
    bool new_place = true;
    bool no_placed = false;
    sweeps = 0;
    while (new_place) {
        ++sweeps;
        new_place = false;
        no_placed = false;
        for (int32_t e = 1; e < end; ++e) {
            const Caeconst::Tnetline* S = m.Net->netline(e);
            if (S == nullptr) continue;
            Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(e)];
            if (r.special_comp != 0) continue;
            // Fully fixed elements get the final level at once and are the seeds from which the
            // placement spreads.
            if ((r.place_attrib & 0x3) == 0x3) r.pre_placed_cnt = place_level;
            // Reset in each sweep, so the warning at the end reflects the last sweep only.
            if (r.pre_placed_cnt == 0) no_placed = true;
            // Equal counts mean the neighbours were already served for this state. This also holds
            // for 0 and 0, so an unplaced element never spreads to its neighbours.
            if (r.pre_placed_cnt == r.all_pre_placed_cnt) {
                // an element with only constant logic inputs counts as placed where it is
                if ((*S)[0] >= 8) {
                    bool all_const = true;
                    for (size_t i = 1; i <= 8 && all_const; ++i) all_const = Newnet::is_open_or_const((*S)[i]);
                    if (all_const) r.pre_placed_cnt = place_level;
                }
                continue;
            }
            const int32_t n = std::min((*S)[0], 8);
            for (int32_t i = 1; i <= n; ++i) {
                const int32_t d = component_of((*S)[static_cast<size_t>(i)]);
                if (d == 0) continue;
                const Lib_fpga::TKPE_Elem& rd = m.KPE_array[static_cast<size_t>(d)];
                if (rd.pre_placed_cnt < place_level && !fixed_any(rd)) {
                    place_pre_init_comp(d);
                    new_place = true;
                }
            }
            for_each_load(*S, [&](int32_t ref, int32_t) {
                const int32_t s = component_of(ref);
                if (s == 0) return;
                const Lib_fpga::TKPE_Elem& rs = m.KPE_array[static_cast<size_t>(s)];
                // Loads with special_comp of 2 or more are not placed here; those with 1 are
                // accepted on any pin, the rest only on pins 1 to 8.
                if (rs.special_comp >= 2) return;
                if (rs.special_comp < 1 && Fpga_utils::Pin(ref & 0x1FF) > 8) return;  // a control pin
                if (rs.pre_placed_cnt < place_level && !fixed_any(rs)) {
                    place_pre_init_comp(s);
                    new_place = true;
                }
            });
            // new_place covers the whole sweep, so an element is marked as done only if nothing
            // has been placed in the sweep up to this point. Otherwise it is visited again.
            if (!new_place) r.all_pre_placed_cnt = r.pre_placed_cnt;
        }
    }
    if (no_placed) Console::writeln("WARNING: still unplaced components existing");
}

// Moves one element to the mean of its drivers on inputs 1 to 8 and all its loads.
void TFPGA_place::place_pre_init_comp(int32_t netindex) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const Caeconst::Tnetline* S = m.Net->netline(netindex);
    if (S == nullptr) return;
    struct Side {
        double x = 0, y = 0;
        int32_t placed = 0, unplaced = 0;
    } in, out;
    // A neighbour with pre_placed_cnt 0 has no usable pre_pos yet, so it is only counted, and the
    // centre point takes its place in the mean.
    auto count = [&m](Side& side, int32_t l) {
        const Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(l)];
        if (r.pre_placed_cnt != 0) {
            side.x += r.pre_pos.x;
            side.y += r.pre_pos.y;
            ++side.placed;
        } else {
            ++side.unplaced;
        }
    };
    const int32_t n = std::min((*S)[0], 8);
    for (int32_t i = 1; i <= n; ++i)
        if (const int32_t d = component_of((*S)[static_cast<size_t>(i)])) count(in, d);
    for_each_load(*S, [&](int32_t ref, int32_t) {
        if (const int32_t s = component_of(ref)) count(out, s);
    });
    // Without a placed neighbour only the centre would pull; the element stays unplaced and its
    // count is not raised.
    if (in.placed + out.placed == 0) return;
    Lib_fpga::TKPE_Elem& e = m.KPE_array[static_cast<size_t>(netindex)];
    const int32_t center_cnt = in.unplaced + out.unplaced;
    const int32_t entire = in.placed + out.placed + center_cnt;
    e.pre_placed_cnt += 1;
    // With Centerscale 78 the centre enters at 100/78 of its coordinates. Placed neighbours at x =
    // 10 and 20, two unplaced ones and Center.x = 39 give (30 + 39 * 2 * 100 / 78) / 4 = 130 / 4 =
    // 32.5.
    e.pre_pos.x = (in.x + out.x + m.Center.x * center_cnt * 100 / m.Centerscale) / entire;
    e.pre_pos.y = (in.y + out.y + m.Center.y * center_cnt * 100 / m.Centerscale) / entire;
}

}  // namespace Fpga_place
