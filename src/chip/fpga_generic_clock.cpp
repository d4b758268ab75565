// The clock network outside the fabric: the GLBOUT and CLKIN blocks, the
// connection elements of the PLL and clock-multiplexer signals at their fixed
// sites, and the numbering of the global clocks.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_ddr.h"
#include "chip/fpga_generic_options.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

// Row 0 carries only the count 44: seven groups of four rows fill rows 1 to 28, and the sixteen
// clock phases fill rows 29 to 44. Search_pll_signal relies on this count, so a row added here
// must also raise it.
Tpll_pos_arr build_pll_pos_arr() {
    Tpll_pos_arr a{};
    a[0].no = 44;
    size_t row = 1;
    auto group = [&](int32_t y_top, int32_t layer, Tinout io, bool clkmux, const std::string& sig) {
        // One row per PLL, going down from y_top: with 128 the four rows stand at y 128, 127, 126
        // and 125. The PLL number in the row starts at 1, the one in the module name at 0. Row
        // runs on across the calls, so the order of the calls fixes the row numbers.
        for (int32_t n = 1; n <= 4; ++n, ++row) {
            const std::string mod = clkmux ? "clkmux" : "pll_wrap[PLL" + std::to_string(n - 1) + "]";
            a[row] = {n, 1, y_top - (n - 1), layer, io, mod, sig};
        }
    };
    group(128, 1, Tinout::output, true, "USR_GLB");
    group(128, 2, Tinout::output, true, "USR_FB");
    group(124, 1, Tinout::output, false, "usr_clk_ref_i");
    group(120, 1, Tinout::output, false, "usr_lo_steady_reset_i");
    group(116, 1, Tinout::output, false, "usr_set_sel_i");
    // Uses the same sites and half as USR_FB; the two rows differ in direction, module and signal
    // name.
    group(128, 2, Tinout::input, false, "usr_pll_locked_o");
    group(124, 2, Tinout::input, false, "usr_pll_lo_steady_o");
    static const std::array<const char*, 4> phases{"0", "90", "180", "270"};
    // The phases lie side by side at y 128, four columns per PLL: PLL 1 takes x 39 to 42, PLL 4
    // takes x 51 to 54.
    for (int32_t n = 1; n <= 4; ++n)
        for (int32_t ph = 0; ph < 4; ++ph, ++row)
            a[row] = {n,
                      39 + 4 * (n - 1) + ph,
                      128,
                      1,
                      Tinout::input,
                      "kv128g1d1_periphery",
                      "PLL" + std::to_string(n) + "_CLOCK" + phases[static_cast<size_t>(ph)] + "_BEFORE_CLKMUX"};
    return a;
}

// The net of the last entry of a count-prefixed BUFG or PLL list (0 when empty).
int32_t last_net(const Tnet_no& list) {
    if (list.empty()) return 0;
    // The count in entry 0 is capped at the last existing entry, so a count that is too large
    // cannot index past the list. With a count of 0 the result is entry 0's own net, which is that
    // 0.
    const auto n = static_cast<size_t>(std::clamp<int32_t>(list[0].net, 0, static_cast<int32_t>(list.size()) - 1));
    return list[n].net;
}

}  // namespace

// Filled during dynamic initialisation, so initialisers of static objects in other source files
// must not read it: their order relative to this one is not fixed.
const Tpll_pos_arr pll_pos_arr = build_pll_pos_arr();

// Rows in use start at 1; row 0 stays value-initialised.
Tglb_mux initial_glb_mux_arr() {
    Tglb_mux a{};
    a[1].inp = {5, 6, 11, 16, 1, 2, 3, 4, 21};
    a[2].inp = {10, 2, 12, 17, 6, 7, 8, 9, 22};
    a[3].inp = {15, 3, 8, 18, 11, 12, 13, 14, 23};
    a[4].inp = {20, 4, 9, 14, 16, 17, 18, 19, 24};
    return a;
}

// Builds the site table with the count in x of entry 0; that 9 has to agree with the number of
// rows below.
Tddr_pos_arr initial_ddr_pos_arr() {
    Tddr_pos_arr a{};
    a[0].x = 9;
    struct Row {
        const char* bank;
        int32_t x, y, half;
    };
    static const std::array<Row, 9> rows{{{"N1", 97, 128, 1},
                                          {"N2", 97, 128, 2},
                                          {"E1", 160, 65, 1},
                                          {"E2", 160, 65, 2},
                                          {"W1", 1, 65, 1},
                                          {"W2", 1, 65, 2},
                                          {"S1", 96, 1, 1},
                                          {"S2", 96, 1, 2},
                                          {"S3", 48, 1, 1}}};
    // Entry 0 holds the count, so row i of the list lands in entry i + 1.
    for (size_t i = 0; i < rows.size(); ++i) {
        Tddr_pos_rec& r = a[i + 1];
        r.x = rows[i].x;
        r.y = rows[i].y;
        r._12 = rows[i].half;
        r.bank_name = rows[i].bank;
        r.sig_name = "DDR_I";
    }
    return a;
}

const std::array<std::string, 8> clkin_pin_arr = {"GPIO_W2_A[8]", "GPIO_W2_A[7]", "GPIO_W2_A[6]", "GPIO_W2_A[5]",
                                                  "SER_CLK", "", "", ""};

// The name is matched as a substring and the first row wins, so a short name can fit several
// signals: "USR_" for PLL 1 gives row 1 (USR_GLB), although row 5 (USR_FB) fits too. Result 0
// means not found, which is unambiguous because row 0 holds the count.
int32_t Search_pll_signal(std::string_view sig_name_in, int32_t no_in) {
    for (int32_t i = 1; i <= pll_pos_arr[0].no; ++i) {
        const Tpll_pos_rec& r = pll_pos_arr[static_cast<size_t>(i)];
        if (r.no == no_in && r.sig_name.find(sig_name_in) != std::string::npos) return i;
    }
    return 0;
}

namespace {

// The line near which a PLL connection element is placed in the netlist.
int32_t pll_insert_line(const TFPGA_generic& m, int32_t netindex) {
    // The largest of the four line numbers is the start, so a connection element is not requested
    // ahead of its own line, the GLBOUT block, or the last BUFG or PLL.
    return std::max({netindex, m.glbout, last_net(m.bufgs), last_net(m.plls)});
}

// Turns the search result 0 into a halt, so callers never receive the count row as if it were a
// site.
const Tpll_pos_rec& pll_row(const std::string& sig_name, int32_t no) {
    const int32_t idx = Search_pll_signal(sig_name, no);
    if (idx == 0)
        Caeconst::halt_internal("FATAL internal ERROR: PLL signal " + sig_name + " of PLL " + std::to_string(no) +
                                " not found");
    return pll_pos_arr[static_cast<size_t>(idx)];
}

}  // namespace

// Puts a connection element in front of one input of a PLL or clock-multiplexer line. Slot 0 of
// the line holds the input count, which bounds input to 1 up to that count.
void TFPGA_generic::Insert_pll_i(const std::string& sig_name, int32_t netindex, int32_t input, int32_t cnt) {
    const Caeconst::Tnetline* S = Net->netline(netindex);
    if (S == nullptr || input < 1 || input > (*S)[0])
        Caeconst::halt_internal("FATAL internal ERROR: input " + std::to_string(input) + " of PLL line " +
                                std::to_string(netindex) + " not found");
    // An open or constant input has no signal to bring in and needs no element. This comes before
    // the site lookup, so an unknown signal name does not halt for such an input.
    if (Newnet::is_open_or_const((*S)[static_cast<size_t>(input)])) return;
    const Tpll_pos_rec& r = pll_row(sig_name, cnt);
    Insert_KPE_RAMI(pll_insert_line(*this, netindex), netindex, input, r._12, {r.x, r.y});
}

// Output counterpart of Insert_pll_i; it inserts an element without looking at what the output
// drives.
void TFPGA_generic::Insert_pll_o(const std::string& sig_name, int32_t netindex, int32_t output, int32_t pll_no) {
    const Tpll_pos_rec& r = pll_row(sig_name, pll_no);
    Insert_KPE_RAMO(pll_insert_line(*this, netindex), netindex, output, r._12, {r.x, r.y});
}

namespace {

// Creates the single element of a clock block; returns its line.
int32_t insert_clock_block(TFPGA_generic& m, int32_t kind, const std::string& cell, int32_t start, int32_t special) {
    // A reference to the shared library entry, which Search_comp fills; the pin count and the
    // input count below are read from it.
    Libconst::TNameTabEntry& entry = Libconst::state.NameTabEntry;
    if (m.Search_comp(cell, 0, entry) == 0)
        Caeconst::halt_internal("FATAL internal ERROR: library cell " + cell + " not found");
    // Output pins follow the inputs, so counting starts at pin Inp + 1 and ends at the first empty
    // name.
    int32_t outputs = 0;
    while (!entry.pin(static_cast<size_t>(entry.Inp + 1 + outputs)).empty()) ++outputs;
    int32_t last = 0;
    // The top bit marks the type word as a library cell, with the kind in the bits below. All
    // inputs start as constant 0 and there are no fan-out slots. At least one output is requested
    // because Insert_netline halts on zero.
    const int32_t e = m.Insert_netline(static_cast<int32_t>(0x80000000u + static_cast<uint32_t>(kind)), start,
                                       Newnet::const0, 0, entry.Inp, last, std::max(outputs, 1));
    Lib_fpga::TKPE_Elem& r = m.KPE_array.at(static_cast<size_t>(e));
    r.special_comp = special;
    r.place_pos = {0, 0};
    r.pre_pos = {0.0, 0.0};
    r.area = 0;
    // Both low attribute bits mark the element as fixed, and the exchange checks refuse to move
    // such an element.
    r.place_attrib |= 3;
    m.Calc_FO_FI_net(e);
    return e;
}

}  // namespace

void TFPGA_generic::insert_glbout() {
    // The start line comes from the BUFG list, so that list must be filled first. The stored line
    // is later a lower bound in pll_insert_line.
    glbout = insert_clock_block(*this, Reduce::Search_Repl_index("GLBOUT"), "GLBOUT", last_net(bufgs), 4);
}

void TFPGA_generic::insert_CLKIN() {
    clkin = insert_clock_block(*this, Reduce::Search_Repl_part("clkin"), "CLKIN", last_net(plls), 5);
}

// Gives the first four BUFGs distinct clock numbers 1 to 4, honouring their preferences where
// possible. Example: entries 1 to 4 prefer 2, 2, none and 1, and entries 1 and 2 have fan-outs 10
// and 30. Clock 1 goes to entry 4, clock 2 to entry 2, and the leftovers 1 and 3 get clocks 3 and
// 4.
void TFPGA_generic::allign_glbclks() {
    constexpr int32_t clocks = 4;
    const int32_t entries = std::clamp<int32_t>(bufgs.empty() ? 0 : bufgs[0].net, 0,
                                                static_cast<int32_t>(bufgs.size()) - 1);
    const int32_t n = std::min(entries, 4 * options._device_A);

    // preferred clock of entries 1..4 by the majority plane of output 1
    std::array<int32_t, clocks + 1> majo_arr{};
    // Entries past the fourth only have their majority plane stored; they take no part in the
    // numbering.
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t e = bufgs[static_cast<size_t>(i)].net;
        get_netindex_data(e, 0, 1);
        const int32_t plane = calc_majo_plane(rec(e).p_netline_arr, 1);
        auto& majo = rec(e).p_majo_plane;
        // The list is indexed by output number, so it needs two slots before output 1 can be
        // written.
        if (majo.size() < 2) majo.resize(2);
        majo[1] = plane;
        // Planes repeat in fours: plane 7 prefers clock 3, plane 5 clock 1. Plane 0 means no
        // preference.
        if (i <= clocks) majo_arr[static_cast<size_t>(i)] = plane == 0 ? 0 : (plane - 1) % 4 + 1;
    }

    // per clock the entries that prefer it; the largest fan-out wins
    std::array<int32_t, clocks + 1> reorder_CLOCK_arr{};
    std::vector<int32_t> rest_arr{1, 2, 3, 4};
    for (int32_t c = 1; c <= clocks; ++c) {
        std::vector<int32_t> cand;
        for (int32_t i = 1; i <= clocks; ++i)
            if (majo_arr[static_cast<size_t>(i)] == c) cand.push_back(i);
        // A sole candidate wins whatever its fan-out; only a contest is decided by fan-out.
        int32_t winner = cand.size() == 1 ? cand[0] : 0;
        if (cand.size() > 1) {
            // the largest fan-out, the first on a tie; no winner when all are 0
            int32_t best = 0;
            for (int32_t i : cand) {
                const int32_t fo = FO(bufgs[static_cast<size_t>(i)].net, 1);
                if (fo > best) {
                    best = fo;
                    winner = i;
                }
            }
        }
        if (winner == 0) continue;
        reorder_CLOCK_arr[static_cast<size_t>(c)] = winner;
        // Each entry prefers at most one clock, so a winner cannot have been removed before and
        // the find always succeeds.
        rest_arr.erase(std::find(rest_arr.begin(), rest_arr.end(), winner));
    }
    // Clocks without a winner take the remaining entries in ascending order. As many entries are
    // left as clocks, so front() is never called on an empty list.
    for (int32_t c = 1; c <= clocks; ++c) {
        if (reorder_CLOCK_arr[static_cast<size_t>(c)] != 0) continue;
        reorder_CLOCK_arr[static_cast<size_t>(c)] = rest_arr.front();
        rest_arr.erase(rest_arr.begin());
    }
    for (int32_t c = 1; c <= clocks; ++c) {
        const int32_t i = reorder_CLOCK_arr[static_cast<size_t>(c)];
        // With fewer than four BUFGs some of the numbers 1 to 4 name no entry; their clocks stay
        // unused.
        if (i > entries) continue;
        // The number is kept both in the BUFG list and in the element record; the two must stay
        // equal.
        bufgs[static_cast<size_t>(i)].glb_no = c;
        rec(bufgs[static_cast<size_t>(i)].net).glb_clk_no = c;
    }
}

}  // namespace Fpga_generic
