// Block RAM and FIFO sites: the solver settles the design, each RAM element
// takes the free site nearest to where the solver left it, and the rest
// settles around the fixed blocks; then the half blocks are merged and the
// pins connected (fpga_place_ram_merge.cpp, fpga_place_ram_pins.cpp).
#include <cmath>
#include <limits>
#include <string>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_ramcons.h"
#include "common/console.h"
#include "common/fpga_utils_nametab.h"
#include "common/sort_generic.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist/_lib_generic.h"
#include "netlist/_libconst.h"
#include "place/fpga_place.h"

namespace Fpga_place {

using Fpga_generic::options;
using Fpga_generic::TRAM_con_rec;
using Fpga_generic::TRAM_cons_arr;

namespace {

std::string two_decimals(double v) { return Strings_::frealstr(v, 0, 2); }

// The parameters belong to the netlist element, so changes through the reference last. An element
// without them halts the run.
Lib_fpga::Tram_params_AB& params_of(Fpga_generic::TFPGA_generic& m, int32_t e) {
    auto& p = m.KPE_array.at(static_cast<size_t>(e)).p_ram_params_AB;
    if (!p) Caeconst::halt_internal("FATAL internal ERROR: RAM " + std::to_string(e) + " has no parameters");
    return *p;
}

// Bit 0 of sram_mode marks a half block, which takes one site; without it a RAM takes two
// neighbouring sites.
bool is_half(const Lib_fpga::Tram_params_AB& p) { return (p.sram_mode & 1) != 0; }

// The rows of one cell, split by direction and ordered by pin number; a gap
// or a duplicate in the numbering stops the run.
template <typename Key>
void filter_sort(const TRAM_cons_arr& table, TRAM_cons_arr& inputs, TRAM_cons_arr& outputs, Key key,
                 const std::string& kind) {
    // Element 0 is a header, and its io field gets the row count below. Rows start at index 1, the
    // same numbering as the pins they describe.
    inputs.assign(1, TRAM_con_rec{});
    outputs.assign(1, TRAM_con_rec{});
    const int32_t rows = table.empty() ? 0 : std::min<int32_t>(table[0].io, static_cast<int32_t>(table.size()) - 1);
    for (int32_t m = 1; m <= rows; ++m) {
        const TRAM_con_rec& r = table[static_cast<size_t>(m)];
        // A key of 0 or less means that the row has no pin of this kind, so it is left out of both
        // lists.
        if (key(r) <= 0) continue;
        (r.input == 0 ? inputs : outputs).push_back(r);
    }
    // True when a belongs after b. The check below expects pin m at index m, so the order has to
    // be ascending by key.
    auto cmp = [&key](const TRAM_con_rec& a, const TRAM_con_rec& b) {
        return a.input > b.input || (a.input == b.input && key(a) > key(b));
    };
    bool bad = false;
    for (TRAM_cons_arr* list : {&inputs, &outputs}) {
        const auto n = static_cast<int32_t>(list->size()) - 1;
        (*list)[0].io = n;
        Sort_generic::QuickSort(*list, 1, n, cmp);
    }
    for (TRAM_cons_arr* list : {&inputs, &outputs}) {
        const std::string dir = list == &inputs ? " input pin " : " output pin ";
        for (int32_t m = 1; m < static_cast<int32_t>(list->size()); ++m) {
            // With the pins 1, 2, 4 the third place holds 4 and pin 3 is reported. A duplicate
            // shows up the same way: 1, 2, 2, 3 reports pins 3 and 4. The messages for both lists
            // are printed before the run stops.
            if (key((*list)[static_cast<size_t>(m)]) != m) {
                Console::writeln(kind + dir + std::to_string(m) + " not found");
                bad = true;
            }
        }
    }
    if (bad) Caeconst::halt_procedure(3);
}

}  // namespace

// The RAM and FIFO lists come from the same table and differ in the column used as key, so a row
// with both numbers appears in both.
void filter_sort_RAM_ios(TRAM_cons_arr& inputs, TRAM_cons_arr& outputs, const TRAM_cons_arr& table) {
    filter_sort(table, inputs, outputs, [](const TRAM_con_rec& r) { return r.RAM_pin; }, "RAM");
}

void filter_sort_FIFO_ios(TRAM_cons_arr& inputs, TRAM_cons_arr& outputs, const TRAM_cons_arr& table) {
    filter_sort(table, inputs, outputs, [](const TRAM_con_rec& r) { return r.FIFO_pin; }, "FIFO");
}

// The library names are lowered before the comparison, so part must be given in lower case. The
// first row that contains it is returned, and 0 when there is none.
int32_t ram_cell_row(const std::string& part) {
    const Libconst::TLib& lib = Lib_generic::l_generic;
    for (int32_t k = 1; k <= lib.Name_cnt; ++k)
        if (Strings_::lower(lib.NameTab[static_cast<size_t>(k)][0].Name).find(part) != std::string::npos) return k;
    return 0;
}

// The order is fixed: the solver must settle first because place_RAM measures from the positions
// it leaves. Sites blocked by output pins are marked before sites are chosen. After a further
// solver run the half blocks are merged, and then the data, address and configuration pins are
// handled.
void TFPGA_place::place_rams_all() {
    Fpga_generic::TFPGA_generic& m = *nl;
    place_RAM_init();

    // Settle the whole design; a change 0/0 counts as settled.
    m.netlength = 1e21;
    // Counts the rounds with little change. It is not set back by a round with a large change, so
    // three such rounds in total end the loop.
    int32_t conv_cnt = 0;
    double conv_limit = 0.005;
    for (int32_t i = 1; conv_cnt < 3; ++i) {
        place_pre_new(20, -1);
        const double prev = m.netlength;
        m.Calc_netlength(m.netlength, true, true);
        double diff = 0;
        if (i > 1) {
            // The change is relative to the new length: from 1000 to 990 it is about 0.0101, above
            // the first limit of 0.005; from 990 to 988 it is about 0.0020 and counts. A zero
            // length after a nonzero one becomes infinity, which avoids a division by zero and
            // does not count as settled.
            if (m.netlength != 0)
                diff = (prev - m.netlength) / m.netlength;
            else if (prev != 0)
                diff = std::numeric_limits<double>::infinity();
        }
        Console::writeln(Strings_::frstr(i, 5) + "  Netlength: " + two_decimals(m.netlength) + "   diff(%): " +
                         (std::isinf(diff) ? std::string("inf") : Strings_::frealstr(100 * diff, 0, 5)) +
                         Strings_::frstr(conv_cnt, 4));
        // The change is signed, so a round in which the nets grew counts as settled too. So does
        // the first round, where diff stays 0.
        if (conv_limit > diff) ++conv_cnt;
        // Every 100 rounds the limit is relaxed, from 0.005 to 0.025 and so on, so that a design
        // that keeps swinging gets out of the loop.
        if (i % 100 == 0) conv_limit *= 5;
    }
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");

    check_fix_RAM_IO_conflicts();
    if (m.rams.at(0) > 0) {
        bool finished = false;
        // One RAM is placed per call. place_RAM reports through finished when none is left.
        while (!finished) {
            place_RAM(finished);
            m.Calc_FO_FI();
        }
    }
    place_pre_new(20, -1);
    if (m.rams.at(0) > 0) {
        Combine_all_RAM0_RAM1();
        place_ram_data_bits();
        place_ram_addr_bits();
        place_ram_cfg_mode();
        place_ram_KPEs();
    }
    if (options._debug) show_RAMs();
}

// Prepares what place_RAM works on: the list of RAMs, the site table and the sorted pin lists.
// RAMs with a given location are put on their sites here, ahead of those that are free to choose.
void TFPGA_place::place_RAM_init() {
    Fpga_generic::TFPGA_generic& m = *nl;
    Fpga_utils::Gen_NameTabEntry(ram_cell_row("fpga_ram"), Lib_generic::l_generic, 0, Libconst::state.NameTabEntry);
    // A working copy: element 0 is the count, and an entry is set to 0 once its RAM has a site.
    // m.rams stays complete for the later steps.
    state.copy_ram = m.rams;
    if (state.copy_ram.empty()) state.copy_ram.assign(1, 0);
    m.gen_ram_pos_arr64(m.ram_pos_arr);
    filter_sort_RAM_ios(m.RAM_KPE_arr_inputs, m.RAM_KPE_arr_outputs, Fpga_generic::RAM_cons_arr);
    filter_sort_FIFO_ios(m.FIFO_KPE_arr_inputs, m.FIFO_KPE_arr_outputs, Fpga_generic::RAM_cons_arr);

    auto& sites = m.ram_pos_arr;
    const int32_t n_sites = sites.at(0).RAM_no;
    const int32_t count = state.copy_ram[0];
    int32_t need = 0;
    // Counted in sites: three half RAMs and two full ones need 3 + 4 = 7. Passing this test does
    // not guarantee a place, as sites can be blocked or left over as single halves.
    for (int32_t k = 1; k <= count; ++k) need += is_half(params_of(m, state.copy_ram[static_cast<size_t>(k)])) ? 1 : 2;
    if (need > n_sites) {
        Console::writeln("FATAL ERROR: Number of 20 bit equivalent RAMs " + std::to_string(need) +
                         " bigger than Chip capability " + std::to_string(n_sites));
        Caeconst::halt_procedure(3);
    }

    // Sites per block column, as the table has them.
    int32_t per_column = 0;
    // Counts the sites of the first column. The site formula below relies on the other columns
    // having the same number, stored column after column.
    for (int32_t s = 1; s <= n_sites; ++s)
        if (sites[static_cast<size_t>(s)].cfg_pos.x == 0) ++per_column;
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t e = state.copy_ram[static_cast<size_t>(k)];
        const Lib_fpga::Tram_params_AB& p = params_of(m, e);
        // Column 0 stands for no given location; such a RAM stays in the list for place_RAM.
        if (p.loc_ram.x == 0) continue;
        const bool half = is_half(p);
        const std::string where = " location column " + std::to_string(p.loc_ram.x) + " row " +
                                  std::to_string(p.loc_ram.y) + (half ? " half " + std::to_string(p.up_down) : "");
        // Columns and rows count from 1, with two sites to a row. With 16 sites per column, column
        // 2, row 3, half 1 gives in_column 4 + 1 + 1 = 6 and site 22. A full RAM there takes sites
        // 21 and 22.
        const int32_t in_column = (p.loc_ram.y - 1) * 2 + (half ? p.up_down : 0) + 1;
        const int32_t site = (p.loc_ram.x - 1) * per_column + in_column;
        const int32_t last = half ? site : site + 1;
        // Besides the plain range this stops a row number that would run over into the next
        // column, where the site number alone would still look valid.
        if (p.loc_ram.x < 1 || p.loc_ram.y < 1 || p.up_down < 0 || p.up_down > 1 || last > per_column * (p.loc_ram.x) ||
            last > n_sites || in_column > per_column) {
            Console::writeln("FATAL ERROR: RAM " + std::to_string(e) + where + " is not a RAM site of the chip");
            Caeconst::halt_procedure(3);
        }
        // The sites are tested before any is taken, so the message can name the RAM that came
        // first.
        for (int32_t s = site; s <= last; ++s) {
            const int32_t other = sites[static_cast<size_t>(s)].net;
            if (other != 0) {
                Console::writeln("FATAL ERROR: RAM " + std::to_string(e) + where + " is already taken by RAM " +
                                 std::to_string(other));
                Caeconst::halt_procedure(3);
            }
        }
        for (int32_t s = site; s <= last; ++s) sites[static_cast<size_t>(s)].net = e;
        Lib_fpga::TKPE_Elem& r = m.KPE_array.at(static_cast<size_t>(e));
        r.glb_RAM_no = site;
        r.pre_pos = sites[static_cast<size_t>(site)].route_pos;
        r.place_pos = sites[static_cast<size_t>(site)].place_pos;
        // The same bits are set when place_RAM gives a RAM its site, so RAMs with and without a
        // given location look alike to the steps that follow.
        r.place_attrib |= 3;
        state.copy_ram[static_cast<size_t>(k)] = 0;
    }
}

// Blocks RAM sites that lie next to output pins. It needs the pin array with its pos_out
// positions, so the pads must have been assigned before. Without pins the sites stay as they are.
void TFPGA_place::check_fix_RAM_IO_conflicts() {
    Fpga_generic::TFPGA_generic& m = *nl;
    if (m.Pin_array == nullptr || m.Pin_array->empty()) return;
    const Tpin_array& pins = *m.Pin_array;
    const int32_t count = std::min<int32_t>(pins[0].pin_die_no, static_cast<int32_t>(pins.size()) - 1);
    auto& sites = m.ram_pos_arr;
    const int32_t n_sites = sites.at(0).RAM_no;
    for (int32_t i = 1; i <= count; ++i) {
        const Tpin& p = pins[static_cast<size_t>(i)];
        // Bit 1 is set in the types 2, 6 and 7, that is, in pins with an output.
        if ((p.pin_type & 2) == 0) continue;
        for (int32_t s = 1; s <= n_sites; ++s) {
            Fpga_generic::Tram_pos_rec& site = sites[static_cast<size_t>(s)];
            // The pin must lie on the site's edge row and within 6 columns to the left and 5 to
            // the right: a site at x = 20 is blocked by pins from x = 14 to 25. A pin can block
            // several sites.
            if (site.edge == p.pos_out.y && site.place_pos.x - 6 <= p.pos_out.x && p.pos_out.x <= site.place_pos.x + 5)
                site.use = false;
        }
    }
}

// Compares the unplaced RAMs with the free sites and places the one RAM that has the shortest
// Manhattan distance to a site. The closest match therefore goes first, and the others choose
// again in the next call. On equal distances the first pair found stays, since the comparison is
// strict.
void TFPGA_place::place_RAM(bool& finished) {
    Fpga_generic::TFPGA_generic& m = *nl;
    auto& sites = m.ram_pos_arr;
    const int32_t n_sites = sites.at(0).RAM_no;
    finished = true;
    double best = std::numeric_limits<double>::max();
    int32_t best_k = 0, best_site = 0, unplaced = 0;
    auto rec = [&m](int32_t e) -> Lib_fpga::TKPE_Elem& { return m.KPE_array.at(static_cast<size_t>(e)); };
    for (int32_t k = 1; k <= state.copy_ram[0]; ++k) {
        const int32_t e = state.copy_ram[static_cast<size_t>(k)];
        if (e <= 0) continue;
        ++unplaced;
        const Tpos_db p = rec(e).pre_pos;
        const Lib_fpga::Tram_params_AB& pe = params_of(m, e);
        if (is_half(pe)) {
            for (int32_t s = 1; s <= n_sites; ++s) {
                const Fpga_generic::Tram_pos_rec& site = sites[static_cast<size_t>(s)];
                if (site.net != 0 || !site.use) continue;
                // Sites 1 and 2, 3 and 4 and so on form one block: site 5 has the partner 6, and
                // site 6 the partner 5. Two halves can share a block if their sram_mode is the
                // same.
                const int32_t partner = s % 2 == 1 ? s + 1 : s - 1;
                const int32_t other = partner <= n_sites ? sites[static_cast<size_t>(partner)].net : 0;
                if (other != 0 && params_of(m, other).sram_mode != pe.sram_mode) continue;
                const double d = Fpga_generic::manh_dist(p, site.route_pos);
                if (d < best) {
                    best = d;
                    best_k = k;
                    best_site = s;
                }
            }
        } else {
            // A full RAM starts on an odd site, so the step is 2 and both halves must be free and
            // usable. The distance is measured to the middle: y positions 10 and 12 give 11.
            for (int32_t s = 1; s + 1 <= n_sites; s += 2) {
                const Fpga_generic::Tram_pos_rec& lo = sites[static_cast<size_t>(s)];
                const Fpga_generic::Tram_pos_rec& hi = sites[static_cast<size_t>(s + 1)];
                if (lo.net != 0 || hi.net != 0 || !lo.use || !hi.use) continue;
                const Tpos_db c{lo.route_pos.x, (lo.route_pos.y + hi.route_pos.y) / 2};
                const double d = Fpga_generic::manh_dist(p, c);
                if (d < best) {
                    best = d;
                    best_k = k;
                    best_site = s;
                }
            }
        }
        // Still 0 when neither this RAM nor an unplaced one before it found a site. A RAM without
        // a site that comes after one with a site is caught in a later call, once the others are
        // placed.
        if (best_k == 0) {
            Console::writeln();
            Console::writeln("FATAL ERROR: not enough RAMs to place RAMs");
            Caeconst::halt_procedure(3);
        }
    }
    // Nothing was left to place; finished keeps the value true from above.
    if (best_k == 0) return;
    const int32_t e = state.copy_ram[static_cast<size_t>(best_k)];
    sites[static_cast<size_t>(best_site)].net = e;
    // A full RAM takes the second site as well, while glb_RAM_no and the positions below come from
    // the first.
    if (!is_half(params_of(m, e))) sites[static_cast<size_t>(best_site + 1)].net = e;
    Lib_fpga::TKPE_Elem& r = rec(e);
    r.glb_RAM_no = best_site;
    r.pre_pos = sites[static_cast<size_t>(best_site)].route_pos;
    r.place_pos = sites[static_cast<size_t>(best_site)].place_pos;
    r.place_attrib |= 3;
    state.copy_ram[static_cast<size_t>(best_k)] = 0;
    // unplaced includes the RAM just placed, so 1 means that it was the last one.
    finished = unplaced == 1;
}

// Reads m.rams and not the working copy, whose entries are 0 by now.
void TFPGA_place::show_RAMs() const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    Console::writeln();
    const int32_t count = m.rams.empty() ? 0 : m.rams[0];
    Console::writeln(std::to_string(count) + " Rams");
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t e = m.rams[static_cast<size_t>(k)];
        const Lib_fpga::TKPE_Elem& r = m.KPE_array.at(static_cast<size_t>(e));
        Console::writeln("RAM" + Strings_::frstr(k, 3) + ": " + std::to_string(e) + "   " + "pre_pos: " + "x" +
                         Strings_::frealstr(r.pre_pos.x, 3, 1) + "y" + Strings_::frealstr(r.pre_pos.y, 3, 1) + "   " +
                         "place_pos: " + "x" + std::to_string(r.place_pos.x) + "y" + std::to_string(r.place_pos.y));
    }
}

}  // namespace Fpga_place
