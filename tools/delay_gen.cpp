/*
 * Builds synthetic delay data and turns it into the bytes of a compressed file. One walk, visit,
 * passes the slots of the record to a Filler together with a table number, a running index and a
 * base delay; the fill functions and image differ mainly in the Filler they hand in. The RAM
 * records and a few single fields lie outside that walk, so callers treat them separately
 * afterwards. fill_uniform builds on fill_device and fill_preplace on fill_uniform, and the later
 * step overwrites the earlier one. The repair functions change a record that is already filled,
 * and image must come last, just before write_zlib.
 */
#include "delay_gen.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <zlib.h>

#include "common/fpga_utils_nametab.h"
#include "netlist/_lib_generic.h"

namespace Delay_gen {

using Lib_fpga::T_delay;
using Lib_fpga::Tdel_rec;
using Lib_fpga::Tdel_rec_tri;
using Lib_fpga::TRAM_del_rec;

namespace {

// What one filling does with each slot of the data base. base is the worst
// speed typical delay in ps (0 = none); absent marks a missing arc.
struct Filler {
    // Plain arcs carry no label, and only they can be absent. index is the slot's position in its
    // table, counted from 0 in walk order.
    std::function<void(int32_t table, int32_t index, T_delay&, int32_t base, bool absent)> delay;
    std::function<void(int32_t table, int32_t index, Tdel_rec&, int32_t base, const std::string& label)> rec;
    // Check values hold one triple without a rise and fall pair, so they need their own callback.
    std::function<void(int32_t table, int32_t index, Tdel_rec_tri&, int32_t base, const std::string& label)> tri;
};

// Indexed by the function number 0..9 that visit counts, so the order here decides the labels.
const char* const func_short[] = {"LUT", "MX8", "MX4A", "MX4B", "ADDF_X", "ADDF_Y1", "MULT", "ROUT", "SEQ", "RES"};

// Worst speed base of one cell arc. ROUTING varies with the output so that neighbouring arcs
// differ: output 3 gives 40, output 1 gives 42 and output 5 gives 44.
int32_t kpe_base(int f, int i, int o) {
    switch (f) {
        case Lib_fpga::ARBLUT: return 200;
        case Lib_fpga::MX8: return 230;
        case Lib_fpga::MX4A:
        case Lib_fpga::MX4B: return 180;
        case Lib_fpga::ADDF2X:
        case Lib_fpga::ADDF2Y1: return i >= 12 && i <= 17 ? 60 : 150;
        case Lib_fpga::MULT: return 250;
        case Lib_fpga::ROUTING: return 40 + 2 * (o % 3);
        case Lib_fpga::SEQ: return i == 9 ? 180 : i == 10 ? 120 : i == 11 ? 150 : 100;
        default: return 100;
    }
}

// Tells which input and output pairs exist. Inputs 1..20 form four groups of five, and each group
// reaches two outputs: input 7 gives k = 1 and so outputs 2 and 6.
bool glbout_arc(int i, int o) {
    if (i <= 20) {
        const int k = (i - 1) / 5;
        return o == k + 1 || o == k + 5;
    }
    // Inputs 21..24 reach only outputs 1..4 in order, and inputs 25..28 below reach only outputs
    // 5..8.
    if (i <= 24) return o == i - 20;
    return o == i - 24 + 4;
}
// Inputs 1..4 reach only the output of the same number, while inputs 5 and up reach every output.
bool clkin_arc(int i, int o) { return i >= 5 || i == o; }
int32_t io_sel_base(int i, int o) {  // 0 = no arc
    // Inputs 1..4 serve outputs 1..3 and inputs 5..8 serve outputs 3 and 4, so output 3 is reached
    // from both groups. Inputs 5, 6, 7 and 8 get 120, 125, 70 and 135.
    if (i <= 4) return o <= 3 ? 180 : 0;
    // OUT3_I is the share counted in the output buffer's connection: the smallest
    if (i <= 8) return o >= 3 ? (i == 7 ? 70 : 120 + 5 * (i - 5)) : 0;
    if (i == 9) return o <= 2 ? 60 : 0;
    if (i == 11) return o >= 3 ? 110 : 0;
    // Input 10 ends here for every output and so has no arc.
    return 0;
}

// The loop order and bounds define the index of each slot, so changing them renumbers the tagged
// data. The index also advances over absent arcs and slots with base 0, which keeps it equal to
// the position in the table.
void visit(Tdel_all_rec& r, const Filler& f) {
    using Lib_fpga::T_delay;
    int32_t k = 0;
    // Indexed by s and multiplied by 18 ps: s = 4 gives 90 + 18 * 8 = 234, plus 0 to 2 depending
    // on the tile and g. p and d do not change the value.
    const int sel_len[] = {0, 0, 2, 4, 8, 12, 16, 20};
    for (int g = 1; g <= 4; ++g)
        for (int x = 1; x <= 8; ++x)
            for (int y = 1; y <= 4; ++y)
                for (int p = 1; p <= 12; ++p)
                    for (int d = 0; d <= 4; ++d)
                        for (int s = 0; s <= 7; ++s)
                            f.delay(t_SB, k++, r.SB_del_tile_arr[g][x][y][p][d][s], 90 + 18 * sel_len[s] + (x + y + g) % 3,
                                    false);
    k = 0;
    // The alternating 0 or 1 belongs to stage 2 only: stage 1 is a flat 40, stage 2 is 50 or 51.
    for (int st = 1; st <= 2; ++st)
        for (int x = 1; x <= 8; ++x)
            for (int y = 1; y <= 8; ++y)
                for (int p = 1; p <= 12; ++p)
                    for (int s = 0; s <= 7; ++s)
                        f.delay(t_IM, k++, r.IM_del_tile_arr[st][x][y][p][s], st == 1 ? 40 : 50 + (x + y) % 2, false);
    k = 0;
    for (int x = 1; x <= 8; ++x)
        for (int y = 1; y <= 8; ++y)
            for (int p = 9; p <= 12; ++p)
                for (int s = 0; s <= 3; ++s) f.delay(t_OM, k++, r.OM_del_tile_arr[x][y][p][s], 45 + (x + y) % 2, false);
    k = 0;
    // The index works out as fn * 190 + (i - 1) * 10 + o - 1. Function 8, input 9, output 1 has
    // index 1600 and the label SEQ_9_1.
    for (int fn = 0; fn <= 9; ++fn)
        for (int i = 1; i <= 19; ++i)
            for (int o = 1; o <= 10; ++o)
                f.rec(t_KPE, k++, r.KPE_del_tile_arr[fn][i][o], kpe_base(fn, i, o),
                      std::string(func_short[fn]) + "_" + std::to_string(i) + "_" + std::to_string(o));
    k = 0;
    // Base 0 with absent false means the slot exists but has no device value: fill_device leaves
    // it as it was, while fill_tagged and fill_uniform still write it. The edge and PLL tables
    // work the same way.
    for (int a = -2; a <= 162; ++a)
        for (int b = 1; b <= 4; ++b)
            for (int p = 1; p <= 12; ++p)
                for (int d = 0; d <= 4; ++d)
                    for (int s = 0; s <= 7; ++s) f.delay(t_RIM, k++, r.SB_del_rim_arr[a][b][p][d][s], 0, false);
    k = 0;
    for (int a = -2; a <= 162; ++a)
        for (int b = 1; b <= 4; ++b)
            for (int c = 1; c <= 24; ++c)
                for (int s = 1; s <= 8; ++s) f.delay(t_EDGE, k++, r.Edge_del_arr[a][b][c][s], 0, false);
    k = 0;
    for (int i = 1; i <= 11; ++i)
        for (int o = 1; o <= 4; ++o) {
            // Here the base itself tells whether the arc exists. The two tables after this one
            // pass a fixed base even for missing arcs, so a Filler must test absent before it uses
            // base.
            const int32_t b = io_sel_base(i, o);
            f.delay(t_IOSEL, k++, r.IO_SEL_del_arr[i][o], b, b == 0);
        }
    k = 0;
    for (int i = 1; i <= 7; ++i)
        for (int o = 1; o <= 4; ++o) f.delay(t_CLKIN, k++, r.CLKIN_del_arr[i][o], 20, !clkin_arc(i, o));
    k = 0;
    for (int i = 1; i <= 28; ++i)
        for (int o = 1; o <= 8; ++o) f.delay(t_GLBOUT, k++, r.GLBOUT_del_arr[i][o], 30, !glbout_arc(i, o));
    k = 0;
    for (int i = 1; i <= 7; ++i)
        for (int o = 1; o <= 6; ++o) f.delay(t_PLL, k++, r.PLL_del_arr[i][o], 0, false);

    // single records, in file order; del_rec_0 is the zero start value
    k = 0;
    auto one = [&](Tdel_rec& d, int32_t base, const std::string& label) { f.rec(t_SINGLE, k++, d, base, label); };
    auto tri = [&](Tdel_rec_tri& d, int32_t base, const std::string& label) { f.tri(t_SINGLE, k++, d, base, label); };
    // Index 0 stays reserved for del_rec_0, which is not handed to the Filler. Callers that need
    // it changed or cleaned of padding do so themselves.
    ++k;  // del_rec_0
    one(r.del_min_route_SB, 90, "min_route_SB");
    tri(r.del_violation_common, 100, "violation");
    one(r.del_dummy, 0, "dummy");
    tri(r.del_Hold_D_L, 40, "hold_D_L");
    tri(r.del_Hold_RAM, 50, "hold_RAM");
    tri(r.del_Setup_D_L, 90, "setup_D_L");
    tri(r.del_Setup_RAM, 200, "setup_RAM");
    tri(r.del_Hold_SN_RN, 60, "hold_SN_RN");
    tri(r.del_Setup_SN_RN, 60, "setup_SN_RN");
    tri(r.del_Hold_RN_SN, 60, "hold_RN_SN");
    tri(r.del_Setup_RN_SN, 60, "setup_RN_SN");
    // The label is built before one advances k, so these twelve records are named CP_edge_12 to
    // CP_edge_23. A record inserted further up shifts these names.
    for (Tdel_rec* d : {&r.del_bot_couty2, &r.del_bot_glb_couty2, &r.del_bot_SB_couty2, &r.del_bot_pouty2,
                        &r.del_bot_glb_pouty2, &r.del_bot_SB_pouty2, &r.del_left_couty2, &r.del_left_glb_couty2,
                        &r.del_left_SB_couty2, &r.del_left_pouty2, &r.del_left_glb_pouty2, &r.del_left_SB_pouty2})
        one(*d, 50, "CP_edge_" + std::to_string(k));
    for (int i = 0; i <= 7; ++i) one(r.del_inp[i], 0, "");
    for (int i = 9; i <= 12; ++i) one(r.del_KPE_out_mux[i], 0, "");
    // Same base and label as the SEQ arc 9 to 1 in the cell table; fill_device copies that arc's
    // value here as well.
    one(r.del_KPE_CP_Q, 180, "SEQ_9_1");
    one(r.del_KPE_S_Q, 200, "KPE_S_Q");
    one(r.del_KPE_R_Q, 200, "KPE_R_Q");
    one(r.del_KPE_D_Q, 190, "KPE_D_Q");
    one(r.del_RAM_CLK_DO, 900, "RAM_CLK_DO");
    one(r.del_GLBOUT_sb_big, 60, "GLBOUT_sb_big");
    one(r.del_sb_drv, 50, "sb_drv");
    one(r.del_CP_carry_path, 30, "CP_carry");
    one(r.del_CP_prop_path, 30, "CP_prop");
    one(r.del_special_RAM_I, 100, "special_RAM_I");
    one(r.del_RAMO_xOBF, 300, "RAMO_xOBF");
    one(r.del_GLBOUT_IO_SEL, 80, "GLBOUT_IO_SEL");
    one(r.del_IO_SEL_Q_out, 180, "IO_SEL_Q_out");
    one(r.del_IO_SEL_Q_in, 180, "IO_SEL_Q_in");
    one(r.in_delayline_per_stage, 50, "in_delayline");
    one(r.out_delayline_per_stage, 50, "out_delayline");
    one(r.del_IBF, 600, "IBF");
    one(r.del_OBF, 1400, "OBF");
    one(r.del_r_OBF, 200, "r_OBF");
    one(r.del_TOBF_ctrl, 1200, "TOBF_ctrl");
    one(r.del_LVDS_IBF, 500, "LVDS_IBF");
    one(r.del_LVDS_OBF, 1200, "LVDS_OBF");
    one(r.del_LVDS_r_OBF, 180, "LVDS_r_OBF");
    one(r.del_LVDS_TOBF_ctrl, 1000, "LVDS_TOBF_ctrl");
    one(r.del_CP_clkin, 40, "CP_clkin");
    one(r.del_CP_enin, 40, "CP_enin");
    one(r.del_preplace, 300, "preplace");
    // corrections; those subtracted from a base (18, 20, 22) stay below every base
    k = 0;
    // The corrections spread over 20 to 59 ps. Number 22 would get 20 + 154 % 40 = 54, above the
    // smallest ROUTING base of 40, hence the fixed 30. The index is m - 1, so correction 1 is
    // tagged with index 0.
    for (int m = 1; m <= 42; ++m) {
        const int32_t base = m == 18 || m == 20 || m == 22 ? 30 : 20 + (m * 7) % 40;
        f.rec(t_MOD, k++, r.del_KPE_timing_mod[m], base, "MOD_" + std::to_string(m));
    }
}

// Pin numbers of a RAM cell kind: inputs 1.., outputs 1.. after them.
struct RamPins {
    std::vector<int16_t> clk_a, clk_b;                  // CLKA[k], CLKB[k]
    std::vector<int16_t> data_a, data_b;                // checked inputs of each port
    std::vector<int16_t> out_a, out_b;                  // output indices of each port
};

// Looks the cell up by name in the generic library and sorts its pins by port from their name
// prefixes. The lists stay empty when no row has that name, and pins that match no prefix are left
// out.
RamPins ram_pins(const char* cell) {
    RamPins p;
    const auto& lib = Lib_generic::l_generic;
    for (int32_t row = 1; row <= lib.Name_cnt; ++row) {
        if (lib.NameTab[static_cast<size_t>(row)].empty() || lib.NameTab[static_cast<size_t>(row)][0].Name != cell)
            continue;
        Libconst::TNameTabEntry e;
        Fpga_utils::Gen_NameTabEntry(row, lib, 0, e);
        // Pins count from 1, and the first empty name ends the list.
        for (int32_t i = 1; i < static_cast<int32_t>(e.P.size()) && !e.P[static_cast<size_t>(i)].empty(); ++i) {
            const std::string& n = e.P[static_cast<size_t>(i)];
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            auto starts = [&](const char* s) { return n.rfind(s, 0) == 0; };
            if (i <= e.Inp) {
                if (starts("CLKA[")) p.clk_a.push_back(static_cast<int16_t>(i));
                else if (starts("CLKB[")) p.clk_b.push_back(static_cast<int16_t>(i));
                else if (starts("DIA[") || starts("WEA[") || starts("ADDRA") || starts("ENA[")) p.data_a.push_back(static_cast<int16_t>(i));
                else if (starts("DIB[") || starts("WEB[") || starts("ADDRB") || starts("ENB[")) p.data_b.push_back(static_cast<int16_t>(i));
            } else {
                // Outputs follow the inputs in P but are numbered from 1 again: with 100 inputs,
                // pin 103 is output 3.
                const auto o = static_cast<int16_t>(i - e.Inp);
                if (starts("DOA") || n.find("ERRA") != std::string::npos) p.out_a.push_back(o);
                else if (starts("DOB") || n.find("ERRB") != std::string::npos) p.out_b.push_back(o);
            }
        }
        break;
    }
    return p;
}

// The lists shared by all files: arcs clock to data output, setup and hold
// of the port inputs against the port's first clock, widths of the clocks.
void fill_ram_lists(TRAM_del_rec& r) {
    // The record has one set of lists for both cell kinds, so the pins of both are merged here.
    // Only lists, keys and edges are set; the caller must fill in the times.
    std::vector<std::pair<int16_t, int16_t>> arcs, checks;
    std::vector<int16_t> widths;
    for (const char* cell : {"FPGA_RAM", "FPGA_FIFO"}) {
        const RamPins p = ram_pins(cell);
        // Each clock of a port is paired with each output of the same port, never across ports.
        for (auto [clks, outs] : {std::pair{&p.clk_a, &p.out_a}, std::pair{&p.clk_b, &p.out_b}})
            for (int16_t c : *clks)
                for (int16_t o : *outs) arcs.emplace_back(c, o);
        for (auto [clks, ins] : {std::pair{&p.clk_a, &p.data_a}, std::pair{&p.clk_b, &p.data_b}})
            if (!clks->empty())
                for (int16_t i : *ins) checks.emplace_back(i, clks->front());
        for (const auto* clks : {&p.clk_a, &p.clk_b}) widths.insert(widths.end(), clks->begin(), clks->end());
    }
    // unique removes only equal neighbours, so the sort must come first. Duplicates arise where
    // both cells use the same pin numbers.
    std::sort(arcs.begin(), arcs.end());
    arcs.erase(std::unique(arcs.begin(), arcs.end()), arcs.end());
    std::sort(checks.begin(), checks.end());
    checks.erase(std::unique(checks.begin(), checks.end()), checks.end());
    std::sort(widths.begin(), widths.end());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    // Element 0 of each list holds the count and the entries start at 1. Beyond max the count is
    // cut, which drops the highest pairs of the sorted order.
    auto put = [](auto& list, size_t max, size_t n) {
        if (n > max) n = max;
        list[0].pins.i = static_cast<int16_t>(n);
        return n;
    };
    const size_t na = put(r.iopath, Lib_fpga::ram_iopath_max, arcs.size());
    // The last number, here 1 and below 2 and 3, selects the del_entry that holds the times, so
    // all pairs of one list share the same delays.
    for (size_t k = 0; k < na; ++k) r.iopath[k + 1] = {{arcs[k].first, arcs[k].second}, 1};
    const size_t nc = put(r.setuphold, Lib_fpga::ram_setuphold_max, checks.size());
    for (size_t k = 0; k < nc; ++k) r.setuphold[k + 1] = {{checks[k].first, checks[k].second}, 2};
    const size_t nw = put(r.width, Lib_fpga::ram_width_max, widths.size());
    // A width check concerns a single pin: the first number stays 0 and the clock goes second.
    for (size_t k = 0; k < nw; ++k) r.width[k + 1] = {{0, widths[k]}, 3};
    r.del_entry[1].key = Lib_fpga::key_iopath;
    r.del_entry[1].edge1 = 1;
    r.del_entry[2].key = Lib_fpga::key_setuphold;
    r.del_entry[2].edge1 = 2;
    r.del_entry[2].edge2 = 1;
    r.del_entry[3].key = Lib_fpga::key_width;
    r.del_entry[3].edge1 = 2;
}

// One scaled value: corner and mode factors, then the triple position.
int32_t scaled(int32_t base, int corner, int mode, int j) {
    // Corner and mode count from 1, so the first entry of both tables is only a filler. Worst
    // corner, speed mode and the middle position all have factor 1.0 and return the base itself.
    static const double cf[] = {0, 0.55, 0.75, 1.0};
    static const double mf[] = {0, 1.8, 1.3, 1.0};
    static const double tf[] = {0.85, 1.0, 1.15};
    // Base 200 in the best corner and low power mode at position 0 gives 200 * 0.55 * 1.8 * 0.85 =
    // 168.3, rounded to 168.
    return static_cast<int32_t>(std::lround(base * cf[corner] * mf[mode] * tf[j]));
}
// About 6 percent below rise, but at least 1 so that the two edges always differ: 200 gives 188,
// and 10 gives 9 because 60 / 100 is 0 in integers. A rise of 0 would turn negative, so callers
// pass only positive values.
int32_t fall_of(int32_t rise) { return rise - std::max(1, rise * 6 / 100); }

void device_delay(T_delay& d, int32_t base, int corner, int mode) {
    for (int j = 0; j < 3; ++j) {
        d.rise[static_cast<size_t>(j)] = scaled(base, corner, mode, j);
        d.fall[static_cast<size_t>(j)] = fall_of(d.rise[static_cast<size_t>(j)]);
    }
}
void device_tri(Lib_fpga::T_delay_tri& t, int32_t base, int corner, int mode) {
    for (int j = 0; j < 3; ++j) t[static_cast<size_t>(j)] = scaled(base, corner, mode, j);
}

// Table 4, index 12 gets 4000120 to 4000122 for rise and 4000123 to 4000125 for fall. The factor
// 10 leaves room for these six values per index.
void tag_delay(T_delay& d, int32_t table, int32_t index) {
    for (int j = 0; j < 3; ++j) {
        d.rise[static_cast<size_t>(j)] = table * 1000000 + index * 10 + j;
        d.fall[static_cast<size_t>(j)] = table * 1000000 + index * 10 + 3 + j;
    }
}
void set_marker(T_delay& d) {
    d.rise.fill(no_arc);
    d.fall.fill(no_arc);
}

// Indexed by the Table enum, which starts at 1, so entry 0 is unused. The order must follow the
// enum.
const char* const table_short[] = {"", "SB", "IM", "OM", "KPE", "RIM", "EDGE", "IOSEL", "CLKIN",
                                   "GLBOUT", "PLL", "RAM1", "RAM2", "RAM3", "MOD", "ONE"};

}  // namespace

// Corner 2 and mode 3 give kv_typ_spd_dly.dly. Both numbers must lie in 1..3, as they index the
// lists unchecked.
std::string file_name(int corner, int mode) {
    static const char* const c[] = {"", "best", "typ", "worst"};
    static const char* const m[] = {"", "lpr", "eco", "spd"};
    return std::string("kv_") + c[corner] + "_" + m[mode] + "_dly.dly";
}

// Slots with base 0 keep what the record held before, so the caller should pass a freshly zeroed
// one.
void fill_device(Tdel_all_rec& rec, int corner, int mode) {
    Filler f;
    f.delay = [&](int32_t, int32_t, T_delay& d, int32_t base, bool absent) {
        // absent is tested first because missing arcs may come with a positive base.
        if (absent) set_marker(d);
        else if (base > 0) device_delay(d, base, corner, mode);
    };
    f.rec = [&](int32_t, int32_t, Tdel_rec& d, int32_t base, const std::string& label) {
        if (base > 0) device_delay(d.val, base, corner, mode);
        // The label is set even when base is 0 and the value stays untouched.
        d.name.set(label);
    };
    f.tri = [&](int32_t, int32_t, Tdel_rec_tri& d, int32_t base, const std::string& label) {
        device_tri(d.val, base, corner, mode);
        d.name.set(label);
    };
    visit(rec, f);
    // timing analysis and fast simulation take clock-to-output from either place
    rec.KPE_del_tile_arr[Lib_fpga::SEQ][9][2].val = rec.KPE_del_tile_arr[Lib_fpga::SEQ][9][1].val;
    // These copies must follow visit, which writes each slot from its own base. The bases are all
    // 180 now; the copies keep the values equal if one of them is changed.
    rec.del_KPE_CP_Q.val = rec.KPE_del_tile_arr[Lib_fpga::SEQ][9][1].val;
    // Replaces the generated names ROUT_14_5 and ROUT_17_8, so it too has to come after visit.
    rec.KPE_del_tile_arr[Lib_fpga::ROUTING][14][5].name.set("CY2_COUTY2");
    rec.KPE_del_tile_arr[Lib_fpga::ROUTING][17][8].name.set("PY2_POUTY2");
    // Typical corner and speed mode give 50 * 0.75 = 37.5, rounded to 38.
    rec.skew_report_del = scaled(50, corner, mode, 1);
    rec.fix_skew_del = 0;
    for (TRAM_del_rec* r : {&rec.FPGA_ram_del_1, &rec.FPGA_ram_del_3}) {
        fill_ram_lists(*r);
        // The third record is 200 ps slower in clock to output and in setup; hold and width are
        // the same in both.
        const int32_t ecc = r == &rec.FPGA_ram_del_3 ? 200 : 0;
        T_delay arc;
        device_delay(arc, 900 + ecc, corner, mode);
        // Entry numbers follow fill_ram_lists: 1 clock to output with rise and fall, 2 setup and
        // hold, 3 width.
        r->del_entry[1].time1 = arc.rise;
        r->del_entry[1].time2 = arc.fall;
        device_tri(r->del_entry[2].time1, 200 + ecc, corner, mode);
        device_tri(r->del_entry[2].time2, 50, corner, mode);
        device_tri(r->del_entry[3].time1, 500, corner, mode);
    }
}

void level_for_checks(Tdel_all_rec& rec) {
    Filler f;
    // Copying rise into fall leaves absent arcs intact, since their marker stands in both.
    f.delay = [](int32_t, int32_t, T_delay& d, int32_t, bool) { d.fall = d.rise; };
    f.rec = [](int32_t, int32_t, Tdel_rec& d, int32_t, const std::string&) { d.val.fall = d.val.rise; };
    f.tri = [](int32_t, int32_t, Tdel_rec_tri&, int32_t, const std::string&) {};
    visit(rec, f);
    rec.del_rec_0.val.fall = rec.del_rec_0.val.rise;
    auto& seq = rec.KPE_del_tile_arr[Lib_fpga::SEQ];
    // The order matters: output 4 copies output 2, which must already hold the value of output 1.
    // Afterwards all four rows are equal.
    seq[9][2].val = seq[9][1].val;
    seq[9][3].val = seq[9][1].val;
    seq[9][4].val = seq[9][2].val;
    rec.del_KPE_timing_mod[19].val = rec.del_KPE_timing_mod[15].val;
    for (TRAM_del_rec* r : {&rec.FPGA_ram_del_1, &rec.FPGA_ram_del_2, &rec.FPGA_ram_del_3})
        for (auto& e : r->del_entry) e.time2 = e.time1;
}

void fill_tagged(Tdel_all_rec& rec) {
    Filler f;
    auto label = [](int32_t table, int32_t index) { return std::string(table_short[table]) + ":" + std::to_string(index); };
    // The base is ignored, so tables without device values are tagged too.
    f.delay = [&](int32_t table, int32_t index, T_delay& d, int32_t, bool absent) {
        if (absent) set_marker(d);
        else tag_delay(d, table, index);
    };
    f.rec = [&](int32_t table, int32_t index, Tdel_rec& d, int32_t, const std::string&) {
        tag_delay(d.val, table, index);
        d.name.set(label(table, index));
    };
    f.tri = [&](int32_t table, int32_t index, Tdel_rec_tri& d, int32_t, const std::string&) {
        // A check value has room for three numbers only and takes the rise half of the tag.
        T_delay t;
        tag_delay(t, table, index);
        d.val = t.rise;
        d.name.set(label(table, index));
    };
    visit(rec, f);
    rec.skew_report_del = 991;
    rec.fix_skew_del = 992;
    // Counts through t_RAM1 to t_RAM3, which must stay consecutive in the enum. Entry 1 of the
    // second record starts at 12000010.
    int32_t t = t_RAM1;
    for (TRAM_del_rec* r : {&rec.FPGA_ram_del_1, &rec.FPGA_ram_del_2, &rec.FPGA_ram_del_3}) {
        fill_ram_lists(*r);
        for (int32_t k = 0; k <= Lib_fpga::ram_entry_max; ++k) {
            T_delay d;
            tag_delay(d, t, k);
            r->del_entry[static_cast<size_t>(k)].time1 = d.rise;
            r->del_entry[static_cast<size_t>(k)].time2 = d.fall;
        }
        ++t;
    }
    // Starts at 1 so that no coefficient is zero and a skipped word stands out.
    for (size_t w = 0; w < rec.IO_SEL_io_coef.size(); ++w) rec.IO_SEL_io_coef[w] = static_cast<uint32_t>(w + 1);
}

void fill_uniform(Tdel_all_rec& rec, int32_t rise, int32_t fall, int32_t skew_report_del, int32_t fix_skew_del) {
    // Run first for the labels, the markers of absent arcs and the RAM lists; the delays it sets
    // are then overwritten.
    fill_device(rec, 2, 3);
    auto set = [&](T_delay& d) {
        d.rise.fill(rise);
        d.fall.fill(fall);
    };
    Filler f;
    f.delay = [&](int32_t, int32_t, T_delay& d, int32_t, bool absent) {
        if (!absent) set(d);
    };
    // This also reaches the timing corrections, so they get rise and fall like any other record.
    f.rec = [&](int32_t, int32_t, Tdel_rec& d, int32_t, const std::string&) { set(d.val); };
    f.tri = [&](int32_t, int32_t, Tdel_rec_tri& d, int32_t, const std::string&) { d.val.fill(rise); };
    visit(rec, f);
    for (TRAM_del_rec* r : {&rec.FPGA_ram_del_1, &rec.FPGA_ram_del_3})
        for (int k = 1; k <= 3; ++k) {
            r->del_entry[k].time1.fill(rise);
            // Only entry 1 is an arc with a falling edge; in the two check entries the second time
            // takes rise.
            r->del_entry[k].time2.fill(k == 1 ? fall : rise);
        }
    rec.skew_report_del = skew_report_del;
    rec.fix_skew_del = fix_skew_del;
}

void fill_preplace(Tdel_all_rec& rec, int32_t arc, int32_t preplace, int32_t carry, int32_t prop, int32_t setup) {
    // This first filling serves only to obtain the device's thresholds. They are passed on because
    // fill_uniform overwrites both with its arguments.
    fill_device(rec, 2, 3);
    const int32_t report = rec.skew_report_del, fix = rec.fix_skew_del;
    fill_uniform(rec, arc, arc, report, fix);
    auto both = [](Lib_fpga::Tdel_rec& d, int32_t v) {
        d.val.rise.fill(v);
        d.val.fall.fill(v);
    };
    // Everything from here on must follow fill_uniform, which has just set these records to arc,
    // except del_rec_0, which it does not touch.
    for (int32_t k = 1; k <= 42; ++k) both(rec.del_KPE_timing_mod[k], 0);
    both(rec.del_rec_0, 0);
    both(rec.del_preplace, preplace);
    both(rec.del_CP_carry_path, carry);
    both(rec.del_CP_prop_path, prop);
    rec.del_Setup_D_L.val.fill(setup);
    rec.del_Setup_RAM.val.fill(setup);
}

// Call it after the fill functions, as they set both thresholds themselves. A fix of 100 gives a
// report threshold of 101.
void set_repair_threshold(Tdel_all_rec& rec, int32_t fix) {
    rec.fix_skew_del = fix;
    rec.skew_report_del = fix + 1;
}

// Call it after filling, which would write these delays again. Only the values are cleared; the
// labels stay.
void zero_repair_delays(Tdel_all_rec& rec) {
    rec.del_min_route_SB.val = T_delay{};
    auto& routing = rec.KPE_del_tile_arr[Lib_fpga::ROUTING];
    routing[12][3].val = T_delay{};
    routing[14][5].val = T_delay{};
}

std::vector<unsigned char> image(const Tdel_all_rec& rec) {
    std::vector<unsigned char> out(sizeof(Tdel_all_rec));
    std::memcpy(out.data(), &rec, out.size());
    // padding bytes are not values: zero them so every build writes the same bytes
    auto zero = [&](size_t at, size_t n) { std::memset(out.data() + at, 0, n); };
    auto base = reinterpret_cast<const unsigned char*>(&rec);
    // Offsets are measured from the start of rec and applied to the copy, so the pointer must lie
    // inside rec itself.
    auto off = [&](const void* p) { return static_cast<size_t>(reinterpret_cast<const unsigned char*>(p) - base); };
    auto rec_pad = [&](const Tdel_rec& d) {
        // The padding is bytes 49 to 51 and 77 to 79 of a record, and 37 to 39 of a check record
        // below. The numbers are tied to the struct layout: if a member changes size, values would
        // be wiped or padding would remain.
        zero(off(&d) + 49, 3);
        zero(off(&d) + 77, 3);
    };
    auto tri_pad = [&](const Tdel_rec_tri& d) { zero(off(&d) + 37, 3); };
    // visit takes a writable record, but the callbacks here only use addresses, so rec is not
    // modified.
    Tdel_all_rec& r = const_cast<Tdel_all_rec&>(rec);
    Filler f;
    f.delay = [](int32_t, int32_t, T_delay&, int32_t, bool) {};
    f.rec = [&](int32_t, int32_t, Tdel_rec& d, int32_t, const std::string&) { rec_pad(d); };
    f.tri = [&](int32_t, int32_t, Tdel_rec_tri& d, int32_t, const std::string&) { tri_pad(d); };
    visit(r, f);
    rec_pad(rec.del_rec_0);
    for (const TRAM_del_rec* t : {&rec.FPGA_ram_del_1, &rec.FPGA_ram_del_2, &rec.FPGA_ram_del_3}) {
        // Also fixed by the layout: two bytes in the RAM record, then bytes 1 to 3 of each entry.
        zero(off(t) + 66318, 2);
        for (const auto& e : t->del_entry) zero(off(&e) + 1, 3);
    }
    return out;
}

bool write_zlib(const std::string& path, const std::vector<unsigned char>& bytes) {
    // compressBound gives the largest size the result can have, so the buffer suffices. compress2
    // then replaces n with the real length, which is what gets written.
    uLongf n = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<unsigned char> z(n);
    // Compression comes before fopen, so a failure here leaves an existing file untouched.
    if (compress2(z.data(), &n, bytes.data(), static_cast<uLong>(bytes.size()), 6) != Z_OK) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(z.data(), 1, n, f) == n;
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered data may fail only at this point; a partial file is not removed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace Delay_gen
