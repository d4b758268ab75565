// The SERDES, configuration-control and user-reset blocks: each used pin
// reaches the fabric through one KPE fixed at the pin's site next to the
// block, made early so that the solver and the legaliser treat the sites as
// taken.
#include <algorithm>
#include <span>
#include <string>

#include "chip/fpga_generic_serdescons.h"
#include "common/console.h"
#include "common/sort_generic.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"

namespace Fpga_place {

namespace {

// Only place_CFG_CTRL uses this test: an input that is open or tied to either constant gets no KPE
// there, whereas place_serdes_KPEs still serves constant 0.
bool is_signal(int32_t ref) { return ref != 0 && ref != Newnet::const0 && ref != Newnet::const1; }

// Pin number of list element k; 0 past the list, so that it never matches.
int32_t pin_at(const Fpga_generic::TRAM_cons_arr& list, int32_t k) {
    // Element 0 carries the list's count in io and no pin, so k below 1 is answered with 0 as
    // well.
    return k >= 1 && static_cast<size_t>(k) < list.size() ? list[static_cast<size_t>(k)].SERDES_pin : 0;
}

void stop_pin(const std::string& text) {
    Console::writeln();
    Console::writeln(text);
    Caeconst::halt_procedure(3);
}

// KPE_pos in the table is relative to SERDES_origin; the sum is the site on the chip. The
// configuration-control table is used without such a shift.
Tpos serdes_site(const Fpga_generic::TRAM_con_rec& e) {
    return {e.KPE_pos.x + Fpga_generic::SERDES_origin.x, e.KPE_pos.y + Fpga_generic::SERDES_origin.y};
}

}  // namespace

// True when a ranks above b, by input first and then by pin; equal entries give false. The check
// after the sort expects pin 1 in element 1, so a greater entry has to end up later in the list.
bool SERDES_pins_cmp(const Fpga_generic::TRAM_con_rec& a, const Fpga_generic::TRAM_con_rec& b) {
    return a.input > b.input || (a.input == b.input && a.SERDES_pin > b.SERDES_pin);
}

// Splits the table into inputs (input 0) and outputs (input 1), both counted from 1 with the count
// in element 0's io. Rows without a positive pin or with another input value are dropped. Each
// list must end up holding the pins 1 to n without gaps or repeats, because later code uses the
// pin number as the index.
void filter_sort_SERDES_ios(std::span<const Fpga_generic::TRAM_con_rec> table, Fpga_generic::TRAM_cons_arr& RF_KPE_arr_in,
                            Fpga_generic::TRAM_cons_arr& RF_KPE_arr_out) {
    RF_KPE_arr_in.assign(Fpga_generic::RAM_cons_count, {});
    RF_KPE_arr_out.assign(Fpga_generic::RAM_cons_count, {});
    int32_t n_in = 0, n_out = 0;
    auto append = [](Fpga_generic::TRAM_cons_arr& list, int32_t& n, const Fpga_generic::TRAM_con_rec& e) {
        ++n;
        // n is raised before the store and element 0 is reserved, so a list of size 4 must grow to
        // 5 when n reaches 4.
        if (static_cast<size_t>(n) >= list.size()) list.resize(static_cast<size_t>(n) + 1);
        list[static_cast<size_t>(n)] = e;
    };
    // Element 0's io gives the row count, limited to what the span holds: a count of 40 in a span
    // of 31 elements reads rows 1 to 30.
    const int32_t rows = table.empty() ? 0 : std::min<int32_t>(table[0].io, static_cast<int32_t>(table.size()) - 1);
    for (int32_t m = 1; m <= rows; ++m) {
        const Fpga_generic::TRAM_con_rec& e = table[static_cast<size_t>(m)];
        if (e.SERDES_pin <= 0) continue;
        if (e.input == 0)
            append(RF_KPE_arr_in, n_in, e);
        else if (e.input == 1)
            append(RF_KPE_arr_out, n_out, e);
    }
    // The counts go into element 0, which stays in place because the sorts cover 1 to n only.
    RF_KPE_arr_in[0].io = n_in;
    RF_KPE_arr_out[0].io = n_out;
    Sort_generic::QuickSort(RF_KPE_arr_in, 1, n_in, SERDES_pins_cmp);
    Sort_generic::QuickSort(RF_KPE_arr_out, 1, n_out, SERDES_pins_cmp);

    bool failed = false;
    auto check = [&](const Fpga_generic::TRAM_cons_arr& list, int32_t n, const std::string& what) {
        // In sorted order the pins are complete exactly when element m holds pin m. Pins 1, 3
        // report pin 2 as missing; pins 1, 2, 2 report pin 3. Both lists are checked before the
        // halt, so one run prints the mismatches of both.
        for (int32_t m = 1; m <= n; ++m)
            if (list[static_cast<size_t>(m)].SERDES_pin != m) {
                Console::writeln("SERDES/FIFO " + what + " pin " + std::to_string(m) + " not found");
                failed = true;
            }
    };
    check(RF_KPE_arr_in, n_in, "input");
    check(RF_KPE_arr_out, n_out, "output");
    if (failed) Caeconst::halt_procedure(3);
}

// Has to run before place_serdes_KPEs, which looks up every connected pin in these lists and stops
// at the first one it doesn't find.
void TFPGA_place::place_SERDES_init() {
    Fpga_generic::TFPGA_generic& m = *nl;
    if (m.serdes > 0)
        filter_sort_SERDES_ios(Fpga_generic::SERDES_cons_arr, m.SERDES_KPE_arr_inputs, m.SERDES_KPE_arr_outputs);
}

void TFPGA_place::place_serdes_KPEs() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t s = m.serdes;
    if (s < 1 || m.Net->netline(s) == nullptr) return;
    const int32_t inputs = Newnet::netline_of(*m.Net, s)[0];
    for (int32_t i = 1; i <= inputs; ++i) {
        // The netline is looked up anew in every turn, so no reference into it is held across an
        // insert, which works on the netlist.
        const int32_t r = Newnet::netline_of(*m.Net, s).at(static_cast<size_t>(i));
        if (r == 0 || r == Newnet::const1) continue;  // constant 0 needs its KPE
        const int32_t pin = pin_at(m.SERDES_KPE_arr_inputs, i);
        if (pin != i)
            stop_pin("FATAL internal ERROR: RAM inpin pin " + std::to_string(pin) + " does not macth inpin " +
                     std::to_string(i));
        m.Insert_KPE_RAMI(s, s, i, m.SERDES_KPE_arr_inputs[static_cast<size_t>(i)].io,
                          serdes_site(m.SERDES_KPE_arr_inputs[static_cast<size_t>(i)]));
    }
    const int32_t outputs = Newnet::Cnt_out(m.Net->netline(s));
    for (int32_t j = 1; j <= outputs; ++j) {
        const Caeconst::Tnetline& L = Newnet::netline_of(*m.Net, s);
        // The loads of output j start two entries after the index Search_output returns: for index
        // 20 the first load is L[22]. A -2 or -4 at that place means the list is empty, and the
        // output needs no KPE.
        const auto first = static_cast<size_t>(Newnet::Search_output(L, j)) + 2;
        if (first >= L.size() || L[first] == -2 || L[first] == -4) continue;  // no fan-out
        const int32_t pin = pin_at(m.SERDES_KPE_arr_outputs, j);
        if (pin != j)
            stop_pin("FATAL internal ERROR: RAM output pin " + std::to_string(pin) + " does not macth outpin " +
                     std::to_string(j));
        m.Insert_KPE_RAMO(s, s, j, m.SERDES_KPE_arr_outputs[static_cast<size_t>(j)].io,
                          serdes_site(m.SERDES_KPE_arr_outputs[static_cast<size_t>(j)]));
    }
}

void TFPGA_place::place_CFG_CTRL() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const auto& sites = Fpga_generic::CFG_CTRL_pos_arr;
    const int32_t c = m.cfg_ctrl;
    if (c > 0 && m.Net->netline(c) != nullptr) {
        const int32_t inputs = Newnet::netline_of(*m.Net, c)[0];
        for (int32_t i = 1; i <= inputs; ++i) {
            // This test comes before the table limit, so an open or constant input beyond the
            // table is passed over and only a real signal there halts the run.
            if (!is_signal(Newnet::netline_of(*m.Net, c).at(static_cast<size_t>(i)))) continue;
            // the cell as mapped has 12 inputs; the table ends at 13
            if (i > Fpga_generic::CFG_CTRL_pos_count) {
                Console::writeln("FATAL internal ERROR: configuration control " + std::to_string(c) + " input " +
                                 std::to_string(i) + " has no connection site");
                Caeconst::halt_procedure(3);
            }
            const Fpga_generic::Tcfg_pos_rec& e = sites[static_cast<size_t>(i)];
            m.Insert_KPE_RAMI(c, c, i, e._12, {e.x, e.y});
        }
    }
    // The cfg_end element is handled independently of cfg_ctrl, and only its output 1 gets a KPE,
    // provided it has a load.
    const int32_t u = m.cfg_end;
    if (u >= 1 && m.Net->netline(u) != nullptr && Newnet::Cnt_out(m.Net->netline(u)) >= 1) {
        const Caeconst::Tnetline& L = Newnet::netline_of(*m.Net, u);
        const auto first = static_cast<size_t>(Newnet::Search_output(L, 1)) + 2;
        if (first < L.size() && L[first] != -2 && L[first] != -4) {
            // The last table entry is the output's site; the 12 inputs of the mapped cell use the
            // entries before it.
            const Fpga_generic::Tcfg_pos_rec& e = sites[Fpga_generic::CFG_CTRL_pos_count];
            m.Insert_KPE_RAMO(u, u, 1, e._12, {e.x, e.y});
        }
    }
}

}  // namespace Fpga_place
