// After the cut of a layer: the result enters the site grid, pairs that the
// cut left on one site but that cannot share a KPE are separated by
// exchanges with sites on a spiral around them, and every element is proven
// to stand in the grid at its own site. Also the compact placement box.
#include <algorithm>
#include <cstdint>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"
#include "chip/fpga_generic_size.h"
#include "place/fpga_place_box.h"

namespace Fpga_place {

namespace {

using Fpga_generic::options;
using Fpga_generic::T2lint;

bool io_buffer(int32_t w) { return Lib_fpga::type_form(w) == Lib_fpga::TypeForm::io_buffer; }

// Visits the sites of the spiral around pos, rings 1 to 140 and the first
// offset of ring 141, until f returns true; false when it never did.
template <class F>
bool spiral_search(Tpos pos, F&& f) {
    int32_t ox = 0, oy = 0, dx = 1, dy = 0, ring = 0;
    for (int32_t tries = 0; tries < 78961; ++tries) {
        Fpga_generic::next_spiral(ox, oy, dx, dy, ring);
        if (f(Tpos{pos.x + ox, pos.y + oy})) return true;
    }
    return false;
}

}  // namespace

void TFPGA_place::re_place(int32_t layer) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const bool trace = options._verbose;
    const size_t slot = static_cast<size_t>(layer - 1);
    const int32_t end = Newnet::component_end();
    auto rec = [&m](int32_t e) -> Lib_fpga::TKPE_Elem& { return m.KPE_array[static_cast<size_t>(e)]; };
    auto fixed = [&](int32_t e) { return e > 0 && (e >= d2d_base || (rec(e).place_attrib & 3) != 0); };
    auto site = [&m](Tpos p) -> T2lint& { return m.KPEpos(p.x, p.y); };

    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr) continue;
        Lib_fpga::TKPE_Elem& r = rec(e);
        if (r.special_comp > 0) continue;
        const Tpos s = r.place_pos;
        if (io_buffer(m.KPE_type_val(e))) {
            int32_t& at = site(s)[slot];
            if (at != 0 && at < d2d_base) {
                Console::writeln("FATAL ERROR: Double Position Occupation: " + std::to_string(s.x) + ":" +
                                 std::to_string(s.y) + "    Net: " + std::to_string(e));
                stop_if_param_box(m);
                Caeconst::halt_procedure(3);
            }
            at = e;
            continue;
        }
        if ((r.place_attrib & 0x4) == 0 || (r.place_type != 3 && r.place_type != layer)) continue;
        int32_t& at = site(s)[slot];
        if (at != 0 && at != e) {
            Console::writeln("FATAL ERROR: Double Position Occupation: " + std::to_string(s.x) + ":" +
                             std::to_string(s.y) + "    Nets: " + std::to_string(e) + " <-> " + std::to_string(at));
            stop_if_param_box(m);
            Caeconst::halt_procedure(3);
        }
        at = e;
    }

    if (layer == 1) {
        // A fixed layer-2 element keeps its site; a layer-1 element that
        // cannot join it moves to a site it can have alone or share.
        for (int32_t e = 1; e < end; ++e) {
            if (m.Net->netline(e) == nullptr) continue;
            if (!Lib_fpga::is_kpe_word(m.KPE_type_val(e))) continue;
            const Lib_fpga::TKPE_Elem& r = rec(e);
            if ((r.place_type & 1) != 0 || (r.place_attrib & 3) == 0) continue;
            const Tpos s = r.place_pos;
            const T2lint nets = site(s);
            const int32_t l1 = nets[0], l2 = nets[1];
            if (l1 <= 0 || l1 >= d2d_base) continue;
            if (rec(l1).place_type != 3 && rec(l1).FI_comb < 8 && m.KPE_match(l1, l2)) continue;
            if (trace) {
                Console::writeln();
                Console::write(" net: " + Strings_::frstr(l1, 7));
                Console::flush();
            }
            Tpos found_pos;
            const bool found = spiral_search(s, [&](Tpos c) {
                if (!m.check_on_die_core(c.x, c.y)) return false;
                const T2lint cn = site(c);
                if (cn[0] == 0 && cn[1] == 0) {
                    found_pos = c;
                    return true;
                }
                if (cn[1] != 0 || fixed(cn[0])) return false;
                // the partner must be one the pair test above lets stay: an
                // element that fills the whole KPE (place type 3) would be held
                // there by the combined pass and collide with the fixed element
                if (rec(cn[0]).place_type == 3) return false;
                const uint32_t w = static_cast<uint32_t>(m.KPE_type_val(cn[0]));
                if (rec(cn[0]).FI_comb < 8 && m.KPE_match(cn[0], l2) && (w & 0x0FFFF000u) == 0) {
                    found_pos = c;
                    return true;
                }
                return false;
            });
            if (!found) {
                Console::writeln();
                Console::writeln("FATAL ERROR: Alternativ Position not found!");
                Caeconst::halt_procedure(3);
            }
            int32_t exch = 1;
            m.Exchange_KPE_check_fixed(s, found_pos, exch);
            if (exch == 0) {
                Console::writeln("FATAL INTERNAL ERROR: fixed Components cannot be exchanged " + std::to_string(e));
                Caeconst::halt_procedure(4);
            }
            m.Exchange_KPE_Pos(s, found_pos, 1, !trace);
        }
        return;
    }

    // Layer 2: a pair that cannot share its site exchanges its layer-2
    // element with one of a site nearby where both new pairs can share.
    bool first = true;
    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr) continue;
        const Lib_fpga::TKPE_Elem& r = rec(e);
        if (r.special_comp > 0) continue;
        const Tpos s = r.place_pos;
        if (!m.KPEpos.contains(s.x, s.y)) continue;
        const T2lint nets = site(s);
        const int32_t l1 = nets[0], l2 = nets[1];
        if (l1 >= d2d_base || l2 >= d2d_base || m.KPE_match(l1, l2)) continue;
        if (first && trace) {
            Console::writeln();
            Console::write("Solve not matching KPEs on Layer 1/2 by moving KPE on layer 2");
        }
        first = false;
        const bool moved = spiral_search(s, [&](Tpos c) {
            if (!m.check_on_die_core(c.x, c.y)) return false;
            const T2lint cn = site(c);
            if (cn[0] == cn[1] && cn[0] > 0) return false;
            if (fixed(cn[1])) return false;
            if (!m.KPE_match(nets[0], cn[1]) || !m.KPE_match(cn[0], nets[1])) return false;
            int32_t exch = 2;
            m.Exchange_KPE_check_fixed(s, c, exch);
            if (exch == 0) return false;
            m.Exchange_KPE_Pos(s, c, exch, !trace);
            return true;
        });
        if (!moved) {
            const Tpos p = rec(l1).place_pos;
            Console::writeln();
            Console::writeln("FATAL ERROR: Double Occupied KPE at: " + std::to_string(p.x) + ":" + std::to_string(p.y) +
                             "    Nets: " + std::to_string(l1) + " and " + std::to_string(l2) +
                             " with not matching function");
            Caeconst::halt_procedure(3);
        }
    }
    if (trace) Console::writeln();
}

void TFPGA_place::re_place_combined() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr || io_buffer(m.KPE_type_val(e))) continue;
        Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(e)];
        if ((r.place_attrib & 0x4) == 0 || (r.place_attrib & 3) != 0 || r.place_type != 3) continue;
        r.place_attrib |= 0x8;
        r.pre_pos = {static_cast<double>(r.place_pos.x), static_cast<double>(r.place_pos.y)};
    }
}

void TFPGA_place::place_test_pos() const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr) continue;
        const Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(e)];
        if (r.area <= 0) continue;
        // clock and other hard-block elements get their sites from their own steps
        const int32_t w = m.KPE_type_val(e);
        if (r.special_comp > 0 || (!Lib_fpga::is_kpe_word(w) && !io_buffer(w))) continue;
        const Tpos p = r.place_pos;
        const bool there = m.KPEpos.contains(p.x, p.y) && (m.KPEpos(p.x, p.y)[0] == e || m.KPEpos(p.x, p.y)[1] == e);
        if (!there) {
            Console::writeln("FATAL ERROR: Position " + std::to_string(p.x) + ":" + std::to_string(p.y) +
                             " in KPEpos not found, net: " + std::to_string(e));
            Caeconst::halt_procedure(3);
        }
    }
}

namespace {

// Sites of box that lie between the dies of the device.
int32_t gap_sites(const Lib_fpga::T_box& box) {
    const Lib_fpga::Tvireon_pins& dev = Lib_fpga::RUZI1Z.at(static_cast<size_t>(options._device_A));
    int32_t n = 0;
    for (int32_t k = 1; k <= dev.d2d_forbidden_cnt; ++k) {
        Lib_fpga::T_box ov;
        int32_t area = 0;
        Fpga_generic::calc_overlap(box, dev.d2d_forbidden_arr[static_cast<size_t>(k)], ov, area);
        n += area;
    }
    return n;
}

}  // namespace

namespace {

std::string corner(Tpos c) { return "x" + std::to_string(c.x) + "y" + std::to_string(c.y); }

[[noreturn]] void box_stop(const std::string& why) {
    Console::writeln();
    Console::writeln("FATAL ERROR: Place box option -pB " + options._pBox_XaYaXbYb + ": " + why);
    Caeconst::halt_procedure(100);
}

int64_t box_sites(const Lib_fpga::T_box& b) { return static_cast<int64_t>(Fpga_generic::box_size(b)) - gap_sites(b); }

}  // namespace

void check_param_box(Fpga_generic::TFPGA_generic& m) {
    const Lib_fpga::T_box& b = m.param_box;
    if (b.low.x < 1 || b.low.y < 1 || b.high.x > m.xsize || b.high.y > m.ysize || b.low.x > b.high.x ||
        b.low.y > b.high.y)
        box_stop("the box " + corner(b.low) + " - " + corner(b.high) + " does not lie on the chip x1y1 - " +
                 corner({m.xsize, m.ysize}));
    const int64_t sites = box_sites(b), least = Fpga_generic::KPE_needed_least(m);
    if (least > sites)
        box_stop("the box " + corner(b.low) + " - " + corner(b.high) + " holds " + std::to_string(sites) +
                 (sites == 1 ? " site" : " sites") + ", the design needs at least " + std::to_string(least));
}

void stop_if_param_box(const Fpga_generic::TFPGA_generic& m) {
    if (options._pBox_XaYaXbYb.empty()) return;
    const Lib_fpga::T_box& b = m.param_box;
    const int64_t sites = box_sites(b);
    box_stop("the box " + corner(b.low) + " - " + corner(b.high) + " with " + std::to_string(sites) +
             (sites == 1 ? " site" : " sites") + " cannot hold the design");
}

void TFPGA_place::Gen_bound_box(int32_t size) {
    Fpga_generic::TFPGA_generic& m = *nl;
    Lib_fpga::T_box& box = m.place_bound_box;
    if (!options._pBox_XaYaXbYb.empty()) {
        box = m.param_box;
        return;
    }
    // A box across the gap between two dies holds fewer sites than its
    // area: it is computed again for the sites it lost, until it holds
    // size usable sites or covers the chip.
    const bool whole_chip = box_for(size);
    for (int32_t want = size, k = 0; !whole_chip && k < 8; ++k) {
        const int32_t usable = Fpga_generic::box_size(box) - gap_sites(box);
        if (usable >= size || want >= m.xsize * m.ysize) break;
        want = size + gap_sites(box);
        if (box_for(want)) break;
    }
    if (options._verbose)
        Console::writeln("Bounding Box for compact mode is (x" + std::to_string(box.low.x) + "y" +
                         std::to_string(box.low.y) + ") - (x" + std::to_string(box.high.x) + "y" +
                         std::to_string(box.high.y) + ")   box size: " + std::to_string(Fpga_generic::box_size(box)));
}

bool TFPGA_place::box_for(int32_t size) {
    Fpga_generic::TFPGA_generic& m = *nl;
    Lib_fpga::T_box& box = m.place_bound_box;
    const bool chains = !m.adder_chains.empty() && !m.adder_chains[0].empty() && m.adder_chains[0][0] > 0;
    if (chains && m.place_adder_box.low.x >= 1) {
        box = m.place_adder_box;
        // growth stops once the box covers the chip
        while (Fpga_generic::box_size(box) < size &&
               (box.low.x > 1 || box.low.y > 1 || box.high.x < m.xsize || box.high.y < m.ysize)) {
            if (box.low.x > 1) --box.low.x;
            if (box.low.y > 1) --box.low.y;
            if (box.high.x < m.xsize) ++box.high.x;
            if (box.high.y < m.ysize) ++box.high.y;
        }
    } else {
        int32_t b_x = 0, b_y = 0;
        m.calc_die_size(size, b_x, b_y);
        // a full side takes the other side's share rounded up, so the box
        // never holds fewer sites than asked (as far as the chip allows)
        auto up = [](int32_t n, int32_t d) { return d > 0 ? static_cast<int32_t>((static_cast<int64_t>(n) + d - 1) / d) : 0; };
        if (b_x >= m.xsize - 4) {
            b_x = m.xsize;
            b_y = std::min(up(size, m.xsize), m.ysize);
        }
        if (b_y >= m.ysize - 4) {
            b_y = m.ysize;
            b_x = std::min(up(size, m.ysize), m.xsize);
        }
        box.low.x = m.Pin_center.x - b_x / 2;
        box.high.x = box.low.x + b_x - 1;
        box.low.y = m.Pin_center.y - b_y / 2;
        box.high.y = box.low.y + b_y - 1;
        auto shift_x = [&box](int32_t d) {
            box.low.x += d;
            box.high.x += d;
        };
        auto shift_y = [&box](int32_t d) {
            box.low.y += d;
            box.high.y += d;
        };
        while (box.low.x < 1) shift_x(1);
        while (box.low.y < 1) shift_y(1);
        while (box.high.x > m.xsize) shift_x(-1);
        while (box.high.y > m.ysize) shift_y(-1);
        while (box.low.x < 3 && box.high.x < m.xsize - 3) shift_x(1);
        while (box.low.y < 3 && box.high.y < m.ysize - 3) shift_y(1);
        while (box.high.x > m.xsize - 3 && box.low.x >= 4) shift_x(-1);
        while (box.high.y > m.ysize - 3 && box.low.y >= 4) shift_y(-1);
    }
    return box == Lib_fpga::T_box{{1, 1}, {m.xsize, m.ysize}};
}

}  // namespace Fpga_place
