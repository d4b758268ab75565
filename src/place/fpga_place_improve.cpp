// Compact-mode improvement: after the last legalisation, free elements whose
// solver position lies far from their site move by a site exchange to a free
// slot near that position, while the net length keeps falling noticeably.
#include <algorithm>
#include <cmath>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"

namespace Fpga_place {

using Fpga_generic::options;

// Sums, over the component lines, the distance from each line to the drivers of its inputs. A
// connection is counted at its load, so a net with three loads adds three distances. pre_pos_place
// selects the solver positions instead of the sites.
void TFPGA_place::Calc_netlength_xy(double& netlength, bool manhatten, bool pre_pos_place) const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    netlength = 0;
    const int32_t end = Newnet::component_end();
    auto pos_of = [&](int32_t k) {
        const Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(k)];
        return pre_pos_place ? r.pre_pos
                             : Tpos_db{static_cast<double>(r.place_pos.x), static_cast<double>(r.place_pos.y)};
    };
    for (int32_t k = 1; k < end; ++k) {
        const Caeconst::Tnetline* S = m.Net->netline(k);
        if (S == nullptr) continue;
        const Tpos_db p = pos_of(k);
        double comp_length = 0;
        // Only inputs 1 to 8 count. The clock, enable and set/reset on inputs 9 to 11 of a KPE are
        // left out.
        const int32_t n = std::min((*S)[0], 8);
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t ref = (*S)[static_cast<size_t>(i)];
            if (Newnet::is_open_or_const(ref)) continue;
            const int32_t d = Fpga_utils::line(ref);
            // Drivers outside the component range have no element, hence no position to measure
            // from.
            if (d < 1 || d >= end) continue;
            const Tpos_db q = pos_of(d);
            const double dx = p.x - q.x, dy = p.y - q.y;
            // From (2, 3) to (5, 7) the Manhattan form gives 3 + 4 = 7 and the straight line gives
            // 5.
            comp_length += manhatten ? std::fabs(dx) + std::fabs(dy) : std::sqrt(dx * dx + dy * dy);
        }
        netlength += comp_length;
    }
}

// Repeats rounds of solving and moving until a round gains too little. Moves go through the
// exchange routines of the netlist object, which keep the site table and the positions together.
void TFPGA_place::improve_place() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t end = Newnet::component_end();
    int32_t cnt = 0, fixed_cnt = 0;
    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr) continue;
        ++cnt;
        if (m.KPE_array[static_cast<size_t>(e)].place_attrib & 3) ++fixed_cnt;
    }
    // no element with a netline: nothing to improve
    if (cnt == 0 || static_cast<double>(fixed_cnt) / cnt < 0.2) return;

    Calc_netlength_xy(m.netlength, true, false);
    if (options._verbose) {
        Console::writeln();
        Console::writeln("Netlength before improve: " + Strings_::frealstr(m.netlength, 0, 2));
    }
    double post_netlength = m.netlength;
    double pre_netlength = 0;
    const Lib_fpga::T_box& box = m.place_bound_box;
    do {
        pre_netlength = post_netlength;
        // The sweep below takes pre_pos as the wanted position, so it has to be renewed from the
        // current sites before the elements are visited.
        place_copy_placed2pre();
        place_pre_new(10, -1);
        for (int32_t e = 1; e < end; ++e) {
            if (m.Net->netline(e) == nullptr) continue;
            Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(e)];
            if ((r.place_attrib & 3) != 0 || r.special_comp != 0) continue;
            // Rounds to the nearest site: 7.4 gives 7 and 7.6 gives 8.
            Tpos new_pos{static_cast<int32_t>(std::trunc(r.pre_pos.x + 0.5)),
                         static_cast<int32_t>(std::trunc(r.pre_pos.y + 0.5))};
            // The inner max keeps the upper limit from falling below the lower one, for which
            // std::clamp is undefined.
            new_pos.x = std::clamp(new_pos.x, box.low.x, std::max(box.low.x, box.high.x));
            new_pos.y = std::clamp(new_pos.y, box.low.y, std::max(box.low.y, box.high.y));
            const Tpos at = r.place_pos;
            // A Manhattan distance up to 5 is left alone: (10, 10) to (13, 12) stays, (10, 10) to
            // (13, 13) is tried.
            if (std::abs(new_pos.x - at.x) + std::abs(new_pos.y - at.y) <= 5) continue;
            // Tested before the site table is indexed, so an element without a site is passed
            // over.
            if (at.x < 1 || at.y < 1 || at.x > m.xsize || at.y > m.ysize) continue;
            const Fpga_generic::T2lint here = m.KPEpos(at.x, at.y);
            const int32_t l1 = here[0], l2 = here[1];
            // Bit 1 means the element holds the first half of its site, bit 2 the second, and 3
            // means both. With 0 the table does not show it there and it is skipped.
            int32_t exch = (l1 == e ? 1 : 0) + (l2 == e ? 2 : 0);
            if (exch == 0) continue;
            int32_t xo = 0, yo = 0, dx = 1, dy = 0, corner = 0;
            while (corner <= 5) {
                const Tpos act{new_pos.x + xo, new_pos.y + yo};
                if (m.check_on_die_core(act.x, act.y)) {
                    const Fpga_generic::T2lint there = m.KPEpos(act.x, act.y);
                    const int32_t o1 = there[0], o2 = there[1];
                    // Just the halves being moved must be free at the target, so an element in one
                    // half may join a neighbour in the other.
                    const bool taken = ((exch & 1) && o1 >= 1) || ((exch & 2) && o2 >= 1);
                    // These are the two pairs that would share a site after a one-half exchange:
                    // l1 with o2, and o1 with l2.
                    if (!taken && m.KPE_match(l1, o2) && m.KPE_match(o1, l2)) {
                        // A copy, because the check may change it, and the next spiral position
                        // needs the full mask again.
                        int32_t e2 = exch;
                        m.Exchange_KPE_check_fixed(at, act, e2);
                        if (e2 != 0) {
                            m.Exchange_KPE_Pos(at, act, e2, true);
                            break;
                        }
                    }
                }
                Fpga_generic::next_spiral(xo, yo, dx, dy, corner);
            }
        }
        Calc_netlength_xy(m.netlength, true, false);
        if (options._verbose) {
            Console::writeln();
            Console::writeln("Netlength after improve: " + Strings_::frealstr(m.netlength, 0, 2));
        }
        post_netlength = m.netlength;
    } while (1.02 * post_netlength < pre_netlength);
}

}  // namespace Fpga_place
