// Resource and netlist statistics printed for the user: cell kinds and chip
// size, fan-out and fan-in histograms, logic-cell inputs, multiplexer usage,
// carry components outside adders, and the router's distance tables. Some
// results stay in the unit state for later phases (averages, extra area, cut
// mode, multiplexer counts).
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_size.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/netline_edit.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

using Strings_::frealstr;
using Strings_::frstr;
using Strings_::fstr;

void line(const std::string& text = {}) { Console::writeln(text); }

// Right-aligned 64-bit count.
std::string num(int64_t v, uint8_t width) { return Strings_::rstr(std::to_string(v), width); }

// A ratio that is 0 when there is nothing to divide by.
double ratio(double a, double b) { return b == 0 ? 0.0 : a / b; }

// Percentage u of a as the reports print it: 0 for an empty whole.
std::string pct(double u, double a, uint16_t width, uint16_t decimals) {
    // The factor 100 is applied before the division, so 1 of 8 prints as 12.5.
    return frealstr(ratio(u * 100.0, a), width, decimals);
}

// An average with two decimals in seven characters: "   2.35", "    .50".
std::string two_decimals(double a) {
    // Digits past the second decimal are cut, not rounded: 2.357 becomes 235, and the point goes
    // in before the last two digits. Negative, infinite and NaN averages print as zero.
    const double scaled = a * 100.0;
    const uint64_t v = scaled > 0 && std::isfinite(scaled) ? static_cast<uint64_t>(scaled) : 0;
    std::string s = frstr(v, 7);
    s.insert(5, ".");
    return s;
}

// Values outside the bins land in the first or last one, so they are still counted.
int32_t clamp_index(int32_t k, int32_t last) { return k < 0 ? 0 : (k > last ? last : k); }

// One histogram section; returns (entries counted, sum of k x count).
std::pair<int64_t, int64_t> histogram(const Tarr_lint& stat, int32_t last, const std::string& prefix, bool silent) {
    // Two passes are needed because the percentages of the first row already depend on the totals.
    // With 3 nets of fan-out 1 and 1 of fan-out 2, outputs is 4 and conns is 5, so row 1 shows
    // 75.0 % of the count, 60.0 % of the connections and 3 cumulated. Bin 0 is left out of both
    // totals. With silent set nothing is printed, but the returned totals are the same.
    int64_t outputs = 0;
    int64_t conns = 0;
    // Bounds the loop by the real size of stat, so a last beyond the array does no harm.
    const int32_t top = std::min<int32_t>(last, static_cast<int32_t>(stat.size()) - 1);
    for (int32_t k = 1; k <= top; ++k) {
        outputs += stat[static_cast<size_t>(k)];
        // Widened before the multiplication, so a large bin cannot overflow 32 bits.
        conns += static_cast<int64_t>(k) * stat[static_cast<size_t>(k)];
    }
    int64_t cum = 0;
    for (int32_t k = 1; k <= top; ++k) {
        const int64_t cnt = stat[static_cast<size_t>(k)];
        if (cnt == 0) continue;
        const int64_t kc = static_cast<int64_t>(k) * cnt;
        cum += kc;
        if (silent) continue;
        line(prefix + frstr(k, 6) + " count: " + num(cnt, 6) + pct(static_cast<double>(cnt), static_cast<double>(outputs), 7, 1) +
             " %" + "      connect count: " + num(kc, 6) + pct(static_cast<double>(kc), static_cast<double>(conns), 7, 1) +
             " %" + "  cumulated: " + num(cum, 6) + pct(static_cast<double>(cum), static_cast<double>(conns), 7, 1) + " %");
    }
    return {outputs, conns};
}

}  // namespace

// ---- cell kinds and size ----

void check_KPE_count_after_map(TFPGA_generic& m) {
    const int32_t device = options._device_A;
    // Must precede the table access below: a device number that device_error rejects ends the
    // check here without a message.
    if (!device_error(device).empty()) return;
    const int32_t available = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].KPE_size;
    const int32_t needed = KPE_needed_least(m);
    // needed is a lower bound, so passing here does not prove that the design fits. print_size
    // compares the final KPE_cnt again.
    if (needed <= available) return;
    line();
    line("Number of needed KPEs        / available KPEs:    " + frstr(needed, 6) + " / " + fstr(available) +
         "   (at least, after mapping)");
    line();
    line("FPGA too small for circuit!");
    Caeconst::halt_procedure(1);
}

// Counts the cell kinds, stops the run if the design exceeds the device, then derives the area
// factors kept in state. It reads FI_average, FI_comb_aver and FO_average, which
// print_FO_statistik stores, so that must have run before for the factors to match the design.
void TFPGA_generic::print_size() {
    std::array<int32_t, 39> comb{};
    std::array<int32_t, 33> seq{};
    // Slot 0 of each table is the running total. Code 0 means no cell in that field, and codes
    // beyond the table are dropped from the total too.
    const auto count = [](auto& table, uint32_t k) {
        if (k == 0 || k >= table.size()) return;
        table[k] += 1;
        table[0] += 1;
    };
    for (int32_t L = 1; L < Newnet::component_end(); ++L) {
        if (Net->netline(L) == nullptr) continue;
        int32_t kind = 0;
        const int32_t w = KPE_type_val(L);
        Reduce::TabIndex(w, kind);
        // Only elements whose type word TabIndex reports as kind 2 have the bit fields read below.
        if (kind != 2) continue;
        const auto t = static_cast<uint32_t>(w);
        // Each half has a six-bit combinatorial code followed by a six-bit sequential code, half 1
        // from bit 0 and half 2 from bit 16. A low word of 0x0045 gives combinatorial code 5 and
        // sequential code 1. One element can therefore add up to four counts.
        count(comb, t & 0x3F);
        count(comb, (t >> 16) & 0x3F);
        count(seq, (t >> 6) & 0x3F);
        count(seq, (t >> 22) & 0x3F);
    }
    const int32_t all = comb[0] + seq[0];

    line();
    line("KPE Component Statistics:");
    // The division by comb[0] is only reached when comb[k] is above 0, which makes the total
    // nonzero. Percentages are whole numbers cut down, so 1 of 3 shows 33%.
    for (size_t k = 1; k < comb.size(); ++k)
        if (comb[k] > 0)
            line(Strings_::rstr(Lib_fpga::n_KPE_c_arr[k].name, 12) + frstr(comb[k], 10) + frstr(comb[k] * 100 / comb[0], 10) + "%");
    line(Strings_::rstr("--------", 22));
    line("Sum of COMB:" + frstr(comb[0], 10));
    line();
    for (size_t k = 1; k < seq.size(); ++k)
        if (seq[k] > 0)
            line(Strings_::rstr(Lib_fpga::n_KPE_s_arr[k].name, 12) + frstr(seq[k], 10) + frstr(seq[k] * 100 / seq[0], 10) + "%");
    line(Strings_::rstr("--------", 22));
    line("Sum of SEQ: " + frstr(seq[0], 10));
    line();
    line("Sum of all: " + frstr(all, 10));

    // Either too many KPEs or too many pins is enough; the size lines are then printed even
    // without debug, so the user sees which limit was passed.
    const bool too_small = KPE_cnt > KPEsize || Pin_cnt > IOsize;
    if (options._debug || too_small) {
        line();
        line();
        line("Number of KPEs on layer    1 / 2: " + frstr(KPE_out1_cnt, 6) + " / " + fstr(KPE_out2_cnt));
        line("Number of KPEs using layer 1 + 2: " + frstr(KPE_out12_cnt, 6));
        line("Number of needed KPEs        / available KPEs:    " + frstr(KPE_cnt, 6) + " / " + fstr(KPEsize));
        line("Number of needed IO-Pins     / available IO-Pins: " + frstr(Pin_cnt, 6) + " / " + fstr(IOsize));
        line("ChipSize:     X: " + fstr(xsize) + "  Y: " + fstr(ysize));
    }
    if (too_small) {
        line();
        line("FPGA too small for circuit!");
        Caeconst::halt_procedure(1);
    }

    auto& st = state;
    // Holds just the fan-in average for now and is multiplied by the sum of the other factors
    // further down.
    st.place_area_factor = options._use_CP_en_clk ? (st.FI_average + st.FI_comb_aver) / 2 : st.FI_average;
    const double used = KPE_out1_cnt + KPE_out2_cnt + KPE_out12_cnt;
    // Grows with layer use per KPE and with design size: 3600 used outputs on 3000 KPEs give 1.2 *
    // 0.7 * 1.1 = 0.924. ratio keeps an empty design at 0.
    st.FI_place_factor = ratio(used, KPE_cnt) * 0.7 * (KPE_cnt / 30000.0 + 1);
    // Codes 9 and 10 weigh twice as much as 7 and 8, and likewise 38 twice as much as 37. Ten
    // cells of code 9 in a design of 100 KPEs add 20 / 100 = 0.2 to KPE_place_factor.
    const double mux = 2.0 * (comb[9] + comb[10]) + comb[7] + comb[8];
    const double lut = comb[37] + 2.0 * comb[38];
    const double wide = comb[14] + comb[16] + comb[34] + comb[36];
    st.KPE_place_factor = ratio(wide * 0.2 + lut * 1.2 + mux, KPE_cnt);
    // An average fan-out of 3 gives 0.5, and one below 2 gives a negative factor that lowers the
    // sum.
    st.FO_factor = (st.FO_average - 2) / 2;
    st.place_area_factor = (st.FI_place_factor + st.FO_factor + st.KPE_place_factor) * st.place_area_factor;
    if (options._verbose) {
        line();
        line(" FI_average: " + frealstr(st.FI_average, 6, 2) + "     FI_comb_average: " + frealstr(st.FI_comb_aver, 6, 2) +
             "     FI_place_factor: " + frealstr(st.FI_place_factor, 6, 2) +
             "     KPE_place_factor: " + frealstr(st.KPE_place_factor, 6, 2));
        line(" place_area_factor: " + frealstr(st.place_area_factor, 6, 2));
    }
    st.critical_factor = 3;
    // At or below the threshold, cut_mode and additional_space keep the values they had. Above it,
    // the excess is scaled by a tenth of the KPE count, an integer division: factor 3.5 with 2005
    // KPEs gives 0.5 * 200 = 100 extra.
    if (st.place_area_factor > st.critical_factor) {
        st.cut_mode = 2;
        st.additional_space = static_cast<int32_t>((st.place_area_factor - 3) * (KPE_cnt / 10));
    }
    const int32_t device = options._device_A;
    if (device >= 0 && device <= Lib_fpga::max_device) {
        const auto& row = Lib_fpga::RUZI1Z[static_cast<size_t>(device)];
        const int64_t capacity = static_cast<int64_t>(row.xsize) * row.ysize;
        // Caps the extra area at the sites left over: with a capacity of 1000 and 900 KPEs, a wish
        // for 150 becomes 100. The sum is formed in 64 bits so that it cannot overflow.
        if (static_cast<int64_t>(st.additional_space) + KPE_cnt > capacity)
            st.additional_space = static_cast<int32_t>(capacity - KPE_cnt);
    }
    if (st.additional_space > 0)
        Newnet::Write_out("\n\rAdditional Area due to KPE mix: " + fstr(st.additional_space));
}

// ---- fan-out and fan-in ----

void TFPGA_generic::FanInOut_Statistik(int32_t) {
    // Rebuilds the three histograms in state from the element records; bin k holds how many
    // outputs or elements have k connections. The parameter is not used.
    auto& st = state;
    st.maxFOstat = std::max(Newnet::state.endnetindex, 0);
    st.maxFIstat = 512;
    // The fan-out bins run up to the highest net index, and a larger fan-out is counted in the
    // last bin.
    st.FO_stat.assign(static_cast<size_t>(st.maxFOstat) + 1, 0);
    st.FI_stat.assign(513, 0);
    st.FI_comb_stat.assign(513, 0);
    for (int32_t L = 1; L < Newnet::component_end(); ++L) {
        if (Net->netline(L) == nullptr) continue;
        const Lib_fpga::TKPE_Elem& e = rec(L);
        const auto& tab = e.p_netline_arr;
        // Row 0 of the table starts with the number of outputs, and row o starts with the fan-out
        // of output o. Every row in that range therefore needs at least its first entry.
        const int32_t outputs = tab.empty() || tab[0].empty() ? 0 : tab[0][0].refline;
        for (int32_t o = 1; o <= outputs && static_cast<size_t>(o) < tab.size(); ++o)
            st.FO_stat[static_cast<size_t>(clamp_index(tab[static_cast<size_t>(o)][0].refline, st.maxFOstat))] += 1;
        st.FI_stat[static_cast<size_t>(clamp_index(e.FI, 512))] += 1;
        st.FI_comb_stat[static_cast<size_t>(clamp_index(e.FI_comb, 512))] += 1;
    }
}

// Mode 2 prints from the histograms already in state; other modes rebuild them first. silent only
// suppresses text: the three averages are stored either way, and print_size depends on them.
void TFPGA_generic::print_FO_statistik(int32_t mode, bool silent) {
    auto& st = state;
    if (mode != 2) FanInOut_Statistik(mode);
    if (!silent) {
        line();
        line("FanOut statistics:");
    }
    const auto [outputs, conns] = histogram(st.FO_stat, st.maxFOstat, "FO: ", silent);
    // Outputs without a sink sit in bin 0, which histogram leaves out, so they do not lower the
    // average.
    st.FO_average = ratio(static_cast<double>(conns), static_cast<double>(outputs));
    if (!silent) {
        line("Number of Outputs: " + num(outputs, 5));
        line("Average FanOut: " + two_decimals(st.FO_average));
        line();
        line("FanIn statistics:");
    }
    const auto [elements, inputs] = histogram(st.FI_stat, 512, "FI: ", silent);
    // elements counts those with at least one input, so a netlist in which no element has an input
    // also ends here, even when silent.
    if (elements == 0) {
        line("FATAL ERRROR: design is empty");
        Caeconst::halt_procedure(3);
    }
    st.FI_average = ratio(static_cast<double>(inputs), static_cast<double>(elements));
    if (!silent) {
        line("Number of Inputs: " + num(elements, 5));
        line("Average FanIn: " + two_decimals(st.FI_average));
    }
    // The combinatorial part is printed only with debug or verbose, but its histogram is still
    // evaluated for FI_comb_aver.
    if (!options._debug && !options._verbose) silent = true;
    if (!silent) {
        line();
        line("FanIn statistics only combinatorial part:");
    }
    const auto [comb_elements, comb_inputs] = histogram(st.FI_comb_stat, 512, "FI: ", silent);
    st.FI_comb_aver = ratio(static_cast<double>(comb_inputs), static_cast<double>(comb_elements));
    if (!silent) {
        line("Number of Inputs: " + num(comb_elements, 5));
        line("Average FanIn for comb inputs: " + two_decimals(st.FI_comb_aver));
    }
}

// A net whose fan-out equals limit is listed too. FO is read as it stands, without calling
// Calc_FO_FI here, so the counts must already be up to date. The heading appears only once a net
// qualifies.
void TFPGA_generic::print_FO_max_statistik(int32_t limit) {
    bool first = true;
    for (int32_t L = 1; L < Newnet::component_end(); ++L) {
        const Caeconst::Tnetline* S = Net->netline(L);
        if (S == nullptr) continue;
        for (int32_t o = 1; o <= Newnet::Cnt_out(S); ++o) {
            const int32_t f = FO(L, o);
            if (f < limit) continue;
            if (first) {
                line();
                line("nets with FO of more then " + fstr(limit) + ":");
                first = false;
            }
            line("net: " + fstr(L) + "_" + fstr(o) + "   FO: " + fstr(f));
        }
    }
}

// ---- logic-cell inputs ----

void TFPGA_generic::KPE_Input_Statistik() {
    // Slot 0 holds the index of the last bin and slots 1 to 19 the counts. The last bin collects
    // everything from 19 up, so an element with 25 inputs is counted there.
    Tarr_lint& in = state.IN_stat;
    in.assign(20, 0);
    in[0] = 19;
    for (int32_t L = 1; L < Newnet::component_end(); ++L) {
        if (Net->netline(L) == nullptr) continue;
        const Lib_fpga::TKPE_Elem& e = rec(L);
        if (e.special_comp == 0 && e.FI > 0) in[static_cast<size_t>(std::min(e.FI, 19))] += 1;
    }
}

// Lowers slot 0 of IN_stat to the highest filled bin, so the table ends there; this stays in state
// until KPE_Input_Statistik refills it. If all bins are empty, slot 0 reaches 0 and only the
// heading is printed. The average and the input total take an element in the last bin as 19
// inputs.
void TFPGA_generic::print_KPE_FI_statistik() {
    KPE_Input_Statistik();
    Tarr_lint& in = state.IN_stat;
    line();
    line("KPE input statistics:");
    while (in[0] > 0 && in[static_cast<size_t>(in[0])] == 0) in[0] -= 1;
    int64_t n = 0;
    int64_t s = 0;
    for (int32_t k = 1; k <= in[0]; ++k) {
        n += in[static_cast<size_t>(k)];
        s += static_cast<int64_t>(k) * in[static_cast<size_t>(k)];
    }
    if (n == 0) return;
    for (int32_t k = 1; k <= in[0]; ++k)
        line("Fanin: " + frstr(k, 2) + " count: " + frstr(in[static_cast<size_t>(k)], 6) + "   KPE %:" +
             pct(in[static_cast<size_t>(k)], static_cast<double>(n), 5, 1));
    line("Average: " + frealstr(ratio(static_cast<double>(s), static_cast<double>(n)), 5, 2));
    line("Number of Netlist Components: " + num(n, 5));
    line("Number of Inputs: " + num(s, 5) + "\n\r");
}

// ---- multiplexer usage ----

void TFPGA_generic::analyze_used_mux() {
    TMuxCounts& c = state.mux;
    // Carried over the reset because it is only computed again further down when some drive is in
    // use.
    const int32_t chmux = c.SB_chmux_cnt_all;
    c = TMuxCounts{};
    c.SB_chmux_cnt_all = chmux;
    const FabricTables& f = state.fabric;
    // Runs two positions past the die on the high sides and from -1 on the low sides, since switch
    // boxes are looked for outside the core as well. Input and output multiplexers are counted for
    // core positions only.
    for (int32_t x = -1; x <= xsize + 2; ++x) {
        for (int32_t y = -1; y <= ysize + 2; ++y) {
            const bool core = check_on_die_core(x, y);
            if (core) {
                for (int32_t i = 1; i <= 12; ++i) {
                    // The total is raised before the table is consulted, so a position the table
                    // does not cover still counts as available.
                    c.INMUX_cnt_all += 1;
                    if (f.KPE_inp_pos.contains(x, y) && f.KPE_inp_pos(x, y).inp[static_cast<size_t>(i)].net[0] > 0) {
                        c.INMUX_cnt += 1;
                        c.INMUX_cnt_arr[static_cast<size_t>(i)] += 1;
                    }
                }
            }
            if (!SB_exists(x, y)) continue;
            const bool big = SB_big_exists(x, y);
            const bool held = f.nets_SB_arr.contains(x, y);
            // Each switch box adds 12 planes of 5 multiplexers, 60 in all, whether or not the
            // table holds it.
            for (int32_t l = 1; l <= 12; ++l) {
                for (int32_t m = 0; m <= 4; ++m) {
                    c.SB_mux_cnt_all += 1;
                    if (!held) continue;
                    const TSB_rec& r = f.nets_SB_arr(x, y)[static_cast<size_t>(l)][static_cast<size_t>(m)];
                    if (r.net[0] <= 0) continue;
                    if (big) {
                        // Index -1 of these arrays is the sum over the multiplexers 0 to 4, and
                        // must be raised together with the single entry.
                        c.SB_big_cnt_arr[m] += 1;
                        c.SB_big_cnt_arr[-1] += 1;
                        // A negative conf_sb_drive means that no drive is counted for this used
                        // multiplexer.
                        if (r.conf_sb_drive >= 0) {
                            c.SB_big_drive_arr[m] += 1;
                            c.SB_big_drive_arr[-1] += 1;
                        }
                    } else {
                        c.SB_sml_cnt_arr[m] += 1;
                        c.SB_sml_cnt_arr[-1] += 1;
                    }
                }
            }
            if (!core) continue;
            // Every core position offers four output multiplexers, planes 9 to 12; one is in use
            // when its KPEplane is not 0.
            for (int32_t plane = 9; plane <= 12; ++plane) {
                c.OUTMUX_cnt_all += 1;
                if (f.KPE_OUTMUX_arr.contains(x, y) && f.KPE_OUTMUX_arr(x, y)[plane].KPEplane != 0) c.OUTMUX_cnt += 1;
            }
        }
    }

    line();
    line("INMUX used: " + fstr(c.INMUX_cnt) + " of " + fstr(c.INMUX_cnt_all) + " (" + pct(c.INMUX_cnt, c.INMUX_cnt_all, 4, 1) + " %)");
    std::string head, values;
    for (int32_t i = 1; i <= 12; ++i) {
        head += frstr(i, 6) + "  ";
        values += frstr(c.INMUX_cnt_arr[static_cast<size_t>(i)], 8);
    }
    line(head);
    line(values);
    line();
    if (c.OUTMUX_cnt > 0) {
        line("OUTMUX used: " + fstr(c.OUTMUX_cnt) + " of " + fstr(c.OUTMUX_cnt_all) + " (" +
             pct(c.OUTMUX_cnt, c.OUTMUX_cnt_all, 4, 1) + " %)");
        line();
    }
    // Big and small switch boxes are each measured against half of all multiplexers, not against a
    // separate count per kind.
    const int32_t half = c.SB_mux_cnt_all / 2;
    line("    SB_BIG_MUX used: " + fstr(c.SB_big_cnt_arr[-1]) + " of " + fstr(half) + " (" + pct(c.SB_big_cnt_arr[-1], half, 4, 1) +
         " %)" + "    SB_SML_MUX used: " + fstr(c.SB_sml_cnt_arr[-1]) + " of " + fstr(half) + " (" +
         pct(c.SB_sml_cnt_arr[-1], half, 4, 1) + " %)");
    std::string mhead, sml, bigs;
    for (int32_t m = 0; m <= 4; ++m) {
        mhead += frstr(m, 7) + " ";
        sml += frstr(c.SB_sml_cnt_arr[m], 8);
        bigs += frstr(c.SB_big_cnt_arr[m], 8);
    }
    line(mhead + "    " + mhead);
    line(sml + "    " + bigs);
    if (c.SB_big_drive_arr[-1] > 0) {
        // Two fifths of all switch-box multiplexers: 60 give 60 / 10 * 4 = 24. The total is a
        // multiple of 60, so the integer division loses nothing.
        c.SB_chmux_cnt_all = (c.SB_mux_cnt_all / 10) * 4;
        line("     SB_DRIVE used: " + fstr(c.SB_big_drive_arr[-1]) + " of " + fstr(c.SB_chmux_cnt_all) + " (" +
             pct(c.SB_big_drive_arr[-1], c.SB_chmux_cnt_all, 4, 1) + " %)");
        std::string drive;
        for (int32_t m = 0; m <= 4; ++m) drive += frstr(c.SB_big_drive_arr[m], 8);
        line(drive);
    }
}

// ---- carry components ----

void TFPGA_generic::list_not_ADDF() {
    // Brings FO up to date, as the fan-out of output 1 is printed for each listed element.
    Calc_FO_FI();
    const Tarr_lint& carry = state.CARRY_arr;
    int32_t cnt = 0;
    // Slot 0 of CARRY_arr is the number of entries; the second bound protects against a count
    // larger than the array.
    for (int32_t i = 1; !carry.empty() && i <= carry[0] && static_cast<size_t>(i) < carry.size(); ++i) {
        const int32_t e = carry[static_cast<size_t>(i)];
        // Entries whose netlist line no longer exists are neither listed nor counted.
        if (Net->netline(e) == nullptr) continue;
        const int32_t t = KPE_type_val(e);
        // Only the combinatorial code of half 1 is examined; codes 13, 15, 33 and 35 pass as full
        // adders.
        const int32_t c1 = t & 0x3F;
        if (c1 == 13 || c1 == 15 || c1 == 33 || c1 == 35) continue;
        line(frstr(e, 7) + " " + Netprint::KPE_legend(t) + " not FADD" + " FO: " + fstr(FO(e, 1)));
        cnt += 1;
    }
    if (options._verbose) line("Number of Components from CARRY4 not mapped as FADD: " + fstr(cnt));
}

// Collects the members of all adder chains in a set first, so each carry component needs one
// lookup instead of a search through every chain.
void TFPGA_generic::list_carry_not_adder_chain() {
    std::set<int32_t> in_chain;
    if (!adder_chains.empty() && !adder_chains[0].empty()) {
        // Row 0 holds the number of chains and each further row starts with its own length. Both
        // are limited to what is really stored before they are used as bounds.
        const int32_t chains = std::min<int32_t>(adder_chains[0][0], static_cast<int32_t>(adder_chains.size()) - 1);
        for (int32_t c = 1; c <= chains; ++c) {
            const auto& row = adder_chains[static_cast<size_t>(c)];
            const int32_t len = row.empty() ? 0 : std::min<int32_t>(row[0], static_cast<int32_t>(row.size()) - 1);
            for (int32_t k = 1; k <= len; ++k) in_chain.insert(row[static_cast<size_t>(k)]);
        }
    }
    const Tarr_lint& carry = state.CARRY_arr;
    int32_t cnt = 0;
    for (int32_t i = 1; !carry.empty() && i <= carry[0] && static_cast<size_t>(i) < carry.size(); ++i) {
        const int32_t e = carry[static_cast<size_t>(i)];
        if (in_chain.count(e) != 0 || Net->netline(e) == nullptr) continue;
        line(frstr(e, 7) + " " + Netprint::KPE_legend(KPE_type_val(e)) + " not in adderchain");
        cnt += 1;
    }
    if (options._verbose) line("Number of Components from CARRY4 not in adder_chain: " + fstr(cnt));
}

// ---- distance tables ----

void TFPGA_generic::init_statistic(Tarr_lint& list) const {
    // Ten bins more than xsize + ysize; display_statistic_2 takes these ten off again to find its
    // last row, so the two must change together.
    list.assign(static_cast<size_t>(std::max(xsize + ysize + 10, 0)), 0);
}

void TFPGA_generic::display_statistic_2(Tarr_lint& list, int32_t mode) const {
    // Mode 1 sums from the far end, in place, so that bin k then holds everything at k or beyond:
    // {1, 2, 3} becomes {6, 5, 3}. The caller's list stays changed, and a second call with mode 1
    // would add it up again.
    if (mode == 1)
        for (size_t k = list.size(); k-- > 1;) list[k - 1] += list[k];
    const int32_t m = static_cast<int32_t>(list.size()) - 10;
    line();
    std::string head(7, ' ');
    for (int32_t d = 0; d <= 9; ++d) head += frstr(d, 7);
    line(head);
    line(std::string(7, ' ') + std::string(71, '-'));
    // Ten bins per row: a list of 35 gives m = 25 and the rows 0, 10 and 20, so bins 30 to 34 are
    // not shown.
    for (int32_t r = 0; r <= std::max(m, 0) / 10; ++r) {
        std::string row = frstr(r * 10, 5) + " |";
        for (int32_t d = 0; d <= 9; ++d) {
            const size_t k = static_cast<size_t>(r) * 10 + static_cast<size_t>(d);
            // Only a list shorter than ten entries runs out inside a row; its missing columns
            // print as 0.
            row += frstr(k < list.size() ? list[k] : 0, 7);
        }
        line(row);
    }
}

}  // namespace Fpga_generic
