// Group-position moves: a driver goes to the nearest site whose 2x2 group
// position serves the input class of its sink, so no bridge is needed there.
#include "chip/fpga_generic.h"
#include "common/fpga_utils.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"

namespace Fpga_route {

// Walks a spiral outwards from the element's own site and moves it to the first one that has group
// position new4pos and room for it. If none turns up before the corner count reaches 15, found
// stays false and nothing has changed.
void TFPGA_route::Move_KPE_to4group(int32_t netindex, int32_t new4pos, bool& found) {
    Fpga_generic::TFPGA_generic& m = model();
    found = false;
    if (m.fixed_for_moves(netindex)) return;  // a chain member would break its line
    const Tpos own = elem(netindex).place_pos;
    const auto o = m.KPEpos(own.x, own.y);
    const int32_t o1 = o[0], o2 = o[1];
    int32_t x = 0, y = 0, dx = 1, dy = 0, corner = 0;
    while (!found && corner < 15) {
        Fpga_generic::next_spiral(x, y, dx, dy, corner);
        const Tpos P{own.x + x, own.y + y};
        if (Fpga_generic::KPEinput_4group_pos(P.x, P.y) != new4pos) continue;
        if (!m.check_on_die_core(P.x, P.y)) continue;
        const auto p = m.KPEpos(P.x, P.y);
        const int32_t p1 = p[0], p2 = p[1];
        if (p2 >= Fpga_generic::no_site) continue;
        // Either the site is empty, or mover and occupant use opposite slots and both resulting
        // pairs match. An element that shares its own site has o1 and o2 set, so only an empty
        // site will do.
        const bool takes = (p1 == 0 && p2 == 0) ||
                           (((o1 == 0 && p2 == 0) || (p1 == 0 && o2 == 0)) && m.KPE_match(p1, o2) && m.KPE_match(o1, p2));
        if (!takes) continue;
        found = true;
        // Bit 1 marks the first slot and bit 2 the second; an element filling both gives 3 and is
        // moved in both.
        const int32_t exch = (o1 == netindex ? 1 : 0) + (o2 == netindex ? 2 : 0);
        // do_change: the element leaves its layers at the old site, its partner stays.
        for (size_t slot = 0; slot < 2; ++slot)
            if (exch & (slot == 0 ? 1 : 2)) m.KPEpos(own.x, own.y)[slot] = 0;
        elem(netindex).place_pos = P;
        for (size_t slot = 0; slot < 2; ++slot)
            if (exch & (slot == 0 ? 1 : 2)) m.KPEpos(P.x, P.y)[slot] = netindex;
    }
}

void TFPGA_route::Test_Bridge_FO1() {
    Fpga_generic::TFPGA_generic& m = model();
    const int32_t end = Newnet::component_end();
    for (int32_t i = 1; i < end; ++i) {
        if (m.Net->netline(i) == nullptr || static_cast<size_t>(i) >= m.KPE_array.size() ||
            elem(i).special_comp != 0)
            continue;
        for (int32_t k = 1; k <= 8; ++k) {
            const Caeconst::Tnetline& S = Newnet::netline_of(*m.Net, i);
            if (k > S[0]) break;
            const int32_t ref = S[static_cast<size_t>(k)];
            if (!Fpga_generic::input_used(ref)) continue;
            const int32_t d = Fpga_utils::line(ref);
            if (d <= 0 || d >= end || m.Net->netline(d) == nullptr) continue;
            if (elem(d).special_comp != 0 || (elem(d).place_attrib & 3) != 0) continue;
            const int32_t q = Fpga_utils::Pin(ref & 0x1FF);
            const int32_t g = m.KPEinput_4group(d);
            // Inputs k and k + 4 share one group position, so a driver at 2 already suits inputs 2
            // and 6. A fan-out of one means no other sink of output q is affected by the move.
            if (m.FO(d, q) == 1 && g != k && g + 4 != k) {
                bool found = false;
                // The result is not looked at: a driver without a fitting site stays where it is.
                Move_KPE_to4group(d, k <= 4 ? k : k - 4, found);
            }
        }
    }
}

}  // namespace Fpga_route
