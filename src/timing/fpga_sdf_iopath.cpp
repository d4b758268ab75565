// Arc delays of every component kind and the IOPATH lines of a component.
#include <algorithm>
#include <utility>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_delay.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "netlist/_libconst.h"
#include "netlist/caeconst.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "output/verilog.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

namespace {

// A table entry whose rise[1] has this value stands for "no such arc". It must be tested before
// the number is used as a delay.
constexpr int32_t no_arc_marker = 123456;

// Indexed by pin number from 1, with an empty entry 0. The upper limits 19 and 10 passed to
// kpe_pin_name must follow the length of these two tables.
const char* const kpe_in_names[] = {"",     "IN1",   "IN2",   "IN3",  "IN4",   "IN5",   "IN6",
                                    "IN7",  "IN8",   "CLK",   "EN",   "SR",    "CINX",  "CINY1",
                                    "CINY2", "PINX", "PINY1", "PINY2", "RAM_I1", "RAM_I2"};
const char* const kpe_out_names[] = {"",       "OUT1",   "OUT2",   "COUTX",  "COUTY1", "COUTY2",
                                     "POUTX", "POUTY1", "POUTY2", "RAM_O1", "RAM_O2"};

// A number outside the table is printed as it is, so the warning still tells which pin was meant.
std::string kpe_pin_name(const char* const* names, int32_t n, int32_t max) {
    return n >= 1 && n <= max ? names[n] : std::to_string(n);
}


// Gives a line that is certain to hold its input count and its type word, or halts. type_word and
// fanout_start index without further checks of the count and rely on this.
const Caeconst::Tnetline& netline_of(const Fpga_generic::TFPGA_generic& g, int32_t netindex) {
    const Caeconst::Tnetline* P = g.Net ? g.Net->netline(netindex) : nullptr;
    if (P == nullptr || P->empty() || (*P)[0] < 0 || static_cast<size_t>((*P)[0]) + 2 >= P->size())
        Caeconst::halt_internal("FATAL internal ERROR: netline " + std::to_string(netindex) + " not found");
    return *P;
}

// Halts on an index without a record, so the returned reference can be used without a test.
const Lib_fpga::TKPE_Elem& elem_of(const Fpga_generic::TFPGA_generic& g, int32_t netindex) {
    if (netindex < 0 || static_cast<size_t>(netindex) >= g.KPE_array.size())
        Caeconst::halt_internal("FATAL internal ERROR: element record " + std::to_string(netindex) + " not found");
    return g.KPE_array[static_cast<size_t>(netindex)];
}

int32_t type_word(const Caeconst::Tnetline& P) { return P[static_cast<size_t>(P[0]) + 2]; }

// Position of the first fan-out entry of output j (1..), or 0 past the last group.
size_t fanout_start(const Caeconst::Tnetline& P, int32_t j) {
    // Behind the inputs each output has a group of two head words and its fan-out entries, ended
    // by -2, or by -4 for the last group. With two inputs the first head is at 3 and its entries
    // start at 5; if -2 stands at 7, the second head is at 8 and its entries start at 10.
    size_t head = static_cast<size_t>(P[0]) + 1;
    for (int32_t g = 1; head + 2 <= P.size(); ++g) {
        if (g == j) return head + 2;
        size_t k = head + 2;
        while (k < P.size() && P[k] != -2 && P[k] != -4) ++k;
        // A -4 or the end of the line before group j is reached means that the output does not
        // exist.
        if (k >= P.size() || P[k] == -4) return 0;
        head = k + 1;
    }
    return 0;
}

// An output without sinks has its end mark right at the start of the group.
bool has_fanout(const Caeconst::Tnetline& P, int32_t j) {
    const size_t k = fanout_start(P, j);
    return k > 0 && k < P.size() && P[k] != -2 && P[k] != -4;
}

void add(T_delay& d, const T_delay& e) { Fpga_generic::add_delays(d, e, false); }

}  // namespace

// Turns a register code from get_IOPATH_delay into the name of the register pin where the arc
// ends. Codes not listed, among them 1 and 2, leave the caller's pin name as it is.
void internal_name(int32_t code, std::string& name) {
    switch (code) {
        case 11: name = "CP1"; break;
        case 12: name = "CP2"; break;
        case 21: name = "G1"; break;
        case 22: name = "G2"; break;
        case 31:
        case 41: name = "D1"; break;
        case 32:
        case 42: name = "D2"; break;
        case 51: name = "RN1"; break;
        case 52: name = "RN2"; break;
        case 61: name = "SN1"; break;
        case 62: name = "SN2"; break;
        case 101: name = "CP1_ibf"; break;
        case 102: name = "CP2_ibf"; break;
        case 103: name = "D1_ibf"; break;
        case 104: name = "D2_ibf"; break;
        case 111: name = "CP1_obf"; break;
        case 112: name = "CP2_obf"; break;
        case 113: name = "D1_obf"; break;
        case 114: name = "D2_obf"; break;
        default: break;
    }
}

// Decides whether a missing arc of a logic cell is worth a warning. Pairs that are expected to
// have none are sorted out first, for example input 1 to output 6 or input 5 to output 2.
bool kpe_arc_warning_due(int32_t KPE_type, int32_t in_pin, int32_t out_pin, int32_t mult_x) {
    const bool pin_in = in_pin >= 15 && in_pin <= 17, cin = in_pin >= 12 && in_pin <= 14;
    if (out_pin >= 3 && out_pin <= 5 && pin_in) return false;
    if (out_pin >= 6 && out_pin <= 8 && cin) return false;
    if ((static_cast<uint32_t>(KPE_type) >> 29) & 1u) return false;
    if ((out_pin == 1 || (out_pin >= 6 && out_pin <= 8)) && in_pin >= 1 && in_pin <= 4) return false;
    if (out_pin >= 2 && out_pin <= 5 && in_pin >= 5 && in_pin <= 8) return false;
    // With mult_x 1 only outputs 1 and 2 are reported, and without the verbose option nothing is.
    return (mult_x != 1 || out_pin == 1 || out_pin == 2) && Fpga_generic::options._verbose;
}

// Returns the delay and, in pin_con_cnt, a code: 0 for no arc, 1 for a plain arc, 2 for one whose
// source is named after output 2, and higher codes for arcs that end at a register, which
// internal_name translates. The component kind selects the table.
void TFPGA_sdf::get_IOPATH_delay(int32_t netindex, int32_t in_pin, int32_t out_pin, int32_t& pin_con_cnt,
                                 Tdel_rec& delay) {
    const Tdel_all_rec& d = del_file();
    pin_con_cnt = 0;
    // Starting from del_rec_0 gives the cases below a defined value to add to and a defined name
    // when they find nothing.
    delay = d.del_rec_0;
    const Fpga_generic::TFPGA_generic& g = *nl;
    const Lib_fpga::TKPE_Elem& elem = elem_of(g, netindex);
    switch (elem.special_comp) {
        case 0: {
            const int32_t t = type_word(netline_of(g, netindex));
            kpe_delay(in_pin, out_pin, t, elem.route, pin_con_cnt, delay);
            if (pin_con_cnt == 0 && kpe_arc_warning_due(t, in_pin, out_pin, elem.mult_pos.x))
                Console::writeln("WARNING Delay calculation: at component " + std::to_string(netindex) + " " +
                                 Netprint::KPE_legend(t) + " timing arc from inpin " +
                                 kpe_pin_name(kpe_in_names, in_pin, 19) + " to output " +
                                 kpe_pin_name(kpe_out_names, out_pin, 10) + " does not exist!");
            break;
        }
        case 1: {
            std::string in_name, out_name;
            int32_t ECC = 0, outputreg = 0;
            get_RAM_del_sel(netindex, in_pin, out_pin, in_name, out_name, ECC, outputreg);
            const int32_t r = ram_record_for_output(out_name, ECC, outputreg);
            // Only record 3 is told apart here; any other answer uses record 1. The choice depends
            // on the output's name and on the ECC and output register settings.
            const TRAM_del_rec& rec = r == 3 ? d.FPGA_ram_del_3 : d.FPGA_ram_del_1;
            const int32_t k = search_del_entry(in_pin, out_pin, rec);
            if (k > 0) {
                const auto& e = rec.del_entry[static_cast<size_t>(k)];
                // The two times of the entry become the rising and the falling delay, and an entry
                // number of 0 leaves the code at "no arc".
                delay.val.rise = e.time1;
                delay.val.fall = e.time2;
                pin_con_cnt = 1;
                delay.name.set("RAM_path");
            }
            break;
        }
        case 4:
        case 5: {
            const bool glb = elem.special_comp == 4;
            // The bounds are those of the table in use, 28 by 8 or 7 by 4. A pin outside has no
            // arc, and the break keeps it from indexing the table.
            if (in_pin < 1 || out_pin < 1 || in_pin > (glb ? 28 : 7) || out_pin > (glb ? 8 : 4)) break;
            delay.val = glb ? d.GLBOUT_del_arr[in_pin][out_pin] : d.CLKIN_del_arr[in_pin][out_pin];
            if (delay.val.rise[1] != no_arc_marker) {
                pin_con_cnt = 1;
                delay.name.set(glb ? "glbout" : "CLKIN");
            }
            break;
        }
        case 11: {
            if (in_pin < 1 || in_pin > 11 || out_pin < 1 || out_pin > 4) break;
            const Lib_fpga::Tpin* pin = nullptr;
            if (g.Pin_array && elem.pinarr_idx >= 0 && static_cast<size_t>(elem.pinarr_idx) < g.Pin_array->size())
                pin = &(*g.Pin_array)[static_cast<size_t>(elem.pinarr_idx)];
            if (pin == nullptr) break;
            if (in_pin > 4) {
                // the share the adjacent buffers already carry
                const T_delay& share = out_pin <= 2 ? d.IO_SEL_del_arr[9][out_pin] : d.IO_SEL_del_arr[7][out_pin];
                Fpga_generic::sub_delays(delay.val, share, false);
            }
            delay.name.set("IO_SEL");
            add(delay.val, d.IO_SEL_del_arr[in_pin][out_pin]);
            // the marker of the table entry, which a share subtracted first would hide
            if (d.IO_SEL_del_arr[in_pin][out_pin].rise[1] == no_arc_marker || delay.val.rise[1] == no_arc_marker) {
                delay.name.set("");
                // Leaves with code 0, since no code has been set yet.
                return;
            }
            if (in_pin <= 4) {
                if (out_pin == 1 && pin->FF_in_path > 0) pin_con_cnt = 101;
                if (out_pin == 2 && pin->FF_in_path > 0) pin_con_cnt = 102;
                if (out_pin == 3) {
                    // Inputs 1 to 4 reach output 3 only through a register, so the code names a
                    // register clock: bit 0 gives 111, bit 1 gives 112. With both bits set the
                    // second test decides.
                    if (pin->FF_out_path & 1) pin_con_cnt = 111;
                    if (pin->FF_out_path & 2) pin_con_cnt = 112;
                }
            }
            // only the data inputs: a clock input would match "no data input" (0)
            if (out_pin == 3 && in_pin > 4 && in_pin - 4 == pin->data_OUT_from) {
                pin_con_cnt = 1;
                // With a register in the path the arc ends at its data pin instead of the output,
                // so the plain code 1 is replaced.
                if (pin->FF_out_path & 1) pin_con_cnt = 113;
                if (pin->FF_out_path & 2) pin_con_cnt = 114;
                if (pin->delay_OBF > 0) {
                    T_delay line = d.out_delayline_per_stage.val;
                    // The delay of one stage times the number of stages, worked out on a copy and
                    // then added to the arc: three stages of 50 and an arc of 200 give 350.
                    Fpga_generic::mult_delays(line, pin->delay_OBF);
                    add(line, delay.val);
                    delay.val = line;
                    delay.name.set("O_DEL_LINE");
                }
            }
            if (out_pin == 4 && in_pin > 4 && in_pin - 4 == pin->en_OUT_from) pin_con_cnt = 1;
            if (in_pin == 9) {
                // For input 9 each of the two outputs has its own bit: bit 0 for output 1, bit 1
                // for output 2.
                if (out_pin == 1 && (pin->FF_in_path & 1)) pin_con_cnt = 103;
                if (out_pin == 2 && (pin->FF_in_path & 2)) pin_con_cnt = 104;
                if (pin->delay_IBF > 0) {
                    T_delay line = d.in_delayline_per_stage.val;
                    Fpga_generic::mult_delays(line, pin->delay_IBF);
                    add(line, delay.val);
                    delay.val = line;
                    delay.name.set("I_DEL_LINE");
                    // The delay line alone makes this an arc, even if no register code was set; a
                    // register code is kept.
                    if (pin_con_cnt == 0) pin_con_cnt = 1;
                }
            }
            break;
        }
        case -10: {
            const int32_t kind = type_word(netline_of(g, netindex)) & 0xF;
            // Assumes an arc and takes it back at the end of the case if none of the branches has
            // supplied a named record.
            pin_con_cnt = 1;
            bool input_path = false;
            switch (kind) {
                case 1: delay = d.del_IBF, input_path = true; break;
                case 2: delay = d.del_OBF; break;
                case 6:
                    if (in_pin == 1) delay = d.del_OBF;
                    if (in_pin == 2) delay = d.del_TOBF_ctrl;
                    break;
                case 7:
                    // The input half of a bidirectional buffer. Code 2 makes write_del_iopath use
                    // the name of output 2, the pad side, as the source of the path.
                    if (out_pin == 1 && in_pin == 1) delay = d.del_IBF, pin_con_cnt = 2, input_path = true;
                    if (out_pin == 2 && in_pin == 1) delay = d.del_OBF;
                    if (out_pin == 2 && in_pin == 2) delay = d.del_TOBF_ctrl;
                    break;
                case 9: delay = d.del_LVDS_IBF, input_path = true; break;
                case 10: delay = d.del_LVDS_OBF; break;
                case 14:
                    if (in_pin == 1) delay = d.del_LVDS_OBF;
                    if (in_pin == 2) delay = d.del_LVDS_TOBF_ctrl;
                    break;
                case 15:
                    if (out_pin == 1 && in_pin == 1) delay = d.del_LVDS_IBF, pin_con_cnt = 2, input_path = true;
                    if (out_pin == 2 && in_pin == 1) delay = d.del_LVDS_OBF;
                    if (out_pin == 2 && in_pin == 2) delay = d.del_LVDS_TOBF_ctrl;
                    break;
                default: break;
            }
            // the GPIO_IN path of the IO register block behind an input buffer
            if (input_path && in_pin >= 1 && in_pin <= 4) add(delay.val, d.IO_SEL_del_arr[9][in_pin]);
            // Pin pairs without a branch, such as input 2 to output 1 of kind 7, keep the starting
            // record; its empty name marks them as no arc.
            if (delay.name.empty()) pin_con_cnt = 0;
            break;
        }
        default: break;
    }
    // A code above 0 promises a delay. Without a name no table value was found, and writing the
    // line would put a made-up time into the SDF, so the run stops.
    if (pin_con_cnt > 0 && delay.name.empty()) {
        Console::writeln("FATAL ERROR: timing value for net " + std::to_string(netindex) + " from input " +
                         std::to_string(in_pin) + " to output " + std::to_string(out_pin) + " does not exist" +
                         in_delay_file());
        Caeconst::halt_procedure(5);
    }
}

// Writes a path line for each pair of connected input and used output that get_IOPATH_delay knows,
// then for a RAM the timing checks and the closing brackets. Pin names come from the shared
// NameTabEntry, which the caller must have loaded for this very cell.
void TFPGA_sdf::write_del_iopath(int32_t netindex) {
    const Fpga_generic::TFPGA_generic& g = *nl;
    const auto& o = Fpga_generic::options;
    const Lib_fpga::TKPE_Elem& elem = elem_of(g, netindex);
    const Caeconst::Tnetline& P = netline_of(g, netindex);
    const auto& e = Libconst::state.NameTabEntry;
    const int32_t sc = elem.special_comp;
    if ((sc == 0 || sc == 1 || sc == 11 || sc == -10) && !o._icarus_sdf)
        Verilog::Write_out("// internal delay pathes", true);
    // Icarus rejects bit-selected ports in SDF
    auto icarus_skips = [&](const std::string& a, const std::string& b) {
        return o._icarus_sdf && (a.find('[') != std::string::npos || b.find('[') != std::string::npos);
    };
    const int32_t n_in = P[0];
    const int32_t n_out = Newnet::Cnt_out(&P);
    // Icarus finds a path by its source net: of the inputs on one net only
    // the first one's paths can be annotated
    // (the netlist names a net by its driver's line and pin; an inversion is
    // in the cell's configuration)
    auto net_key = [&](int32_t k) {
        const int32_t ref = P[static_cast<size_t>(k)];
        // Pin 0 and pin 1 of a driver count as the same net, so references that differ only in
        // that way get equal keys.
        return std::pair<int32_t, int32_t>{Fpga_utils::line(ref), std::max(ref & 0x1FF, 1)};
    };
    auto shares_net = [&](int32_t i) {
        // Looks only at earlier inputs, so the first input on a net answers false and keeps its
        // paths.
        for (int32_t k = 1; k < i; ++k)
            if (!Newnet::is_open_or_const(P[static_cast<size_t>(k)]) && net_key(k) == net_key(i)) return true;
        return false;
    };
    for (int32_t i = 1; i <= n_in; ++i) {
        if (Newnet::is_open_or_const(P[static_cast<size_t>(i)])) continue;
        for (int32_t j = 1; j <= n_out; ++j) {
            // An output that drives nothing gets no path line.
            if (!has_fanout(P, j)) continue;
            std::string in_name = e.pin(static_cast<size_t>(i));
            // In the description the outputs follow the inputs: with 4 inputs, output 2 is pin 6.
            std::string out_name = e.pin(static_cast<size_t>(e.Inp + j));
            int32_t code = 0;
            Tdel_rec delay;
            get_IOPATH_delay(netindex, i, j, code, delay);
            internal_name(code, out_name);
            if (code == 2) in_name = e.pin(static_cast<size_t>(e.Inp + 2));
            if (code <= 0) continue;
            // the fast-simulation SDF opens the cell at its first arc
            write_head_cell(netindex, state.KPE_part_name, "", true);
            if (icarus_skips(in_name, out_name)) continue;
            // arcs to a register inside the cell end on no port of its model
            if (o._icarus_sdf && !state.fast_form && (code > 2 || shares_net(i))) continue;
            // The waiting head is written only here, once a path line is certain to follow, so
            // that no empty delay section is opened.
            write_pending_head();
            // The Icarus form has no lines for the connections, so the delay stored for this input
            // is added to its paths: a connection of 120 and an arc of 300 become 420.
            if (o._icarus_sdf && static_cast<size_t>(i) < elem.p_inp_arr.size())
                add(delay.val, elem.p_inp_arr[static_cast<size_t>(i)].del);
            Verilog::Write_out("          (IOPATH " + in_name + " " + out_name + " ", false);
            Verilog::Write_out(del_str(delay.val) + (o._debug ? ")  // in " + std::to_string(i) + " out " +
                                                                     std::to_string(j)
                                                               : std::string(")")),
                               true);
        }
    }
    // Only a RAM has timing checks. For the other kinds the caller writes the closing brackets.
    if (sc != 1) return;

    const Tdel_all_rec& d = del_file();
    // the checks are collected first: the fast-simulation SDF leaves out an
    // empty section, which Icarus does not read
    std::vector<std::string> checks;
    // A check makes sense only if its pin exists on this cell and is connected to a real driver.
    auto driven = [&](int32_t pin) {
        return pin >= 1 && pin <= n_in && !Newnet::is_open_or_const(P[static_cast<size_t>(pin)]);
    };
    std::string dummy;
    int32_t ECC = 0, outputreg = 0;
    // Only ECC and outputreg are wanted, which is why pins 1 and 1 are passed and both names go
    // into the same dummy.
    get_RAM_del_sel(netindex, 1, 1, dummy, dummy, ECC, outputreg);
    const TRAM_del_rec* recs[] = {&d.FPGA_ram_del_1, &d.FPGA_ram_del_2, &d.FPGA_ram_del_3};
    const char* const edges[] = {"negedge", "posedge"};
    for (int32_t p = 0; p <= 2; ++p) {
        const TRAM_del_rec& rec = *recs[p];
        // Element 0 of the list holds the number of checks in pins.i, and the checks start at 1.
        for (int32_t k = 1; k <= rec.setuphold[0].pins.i; ++k) {
            const auto& s = rec.setuphold[static_cast<size_t>(k)];
            if (!driven(s.pins.i) || !driven(s.pins.o)) continue;
            const std::string data = e.pin(static_cast<size_t>(s.pins.i));
            const std::string ref = e.pin(static_cast<size_t>(s.pins.o));
            // A data pin takes its checks from the one record that fits the RAM's settings; the
            // other two records are passed over for it, so no check appears twice with different
            // times.
            if (ram_select_for_check(data, ECC, outputreg) != p || icarus_skips(data, ref)) continue;
            const auto& v = rec.del_entry[static_cast<size_t>(s.entry_no)];
            // An edge value of 2 means both edges, -1 the falling and 1 the rising one. With edge1
            // 2 and edge2 1 two lines result: each data edge against the rising reference edge.
            auto has = [](int32_t edge, int32_t sense) { return edge == 2 || edge == (sense == 0 ? -1 : 1); };
            for (int32_t e2 = 0; e2 <= 1; ++e2)
                for (int32_t e1 = 0; e1 <= 1; ++e1)
                    if (has(v.edge1, e1) && has(v.edge2, e2))
                        checks.push_back(std::string("          (SETUPHOLD (") + edges[e1] + " " + data + ") (" +
                                         edges[e2] + " " + ref + ") " + del_tri_str(v.time1) + del_tri_str(v.time2) +
                                         ") // merged_entry: " + std::to_string(s.entry_no));
        }
    }
    // Pulse widths are taken from the first record alone, whatever the ECC and output register
    // settings are.
    const TRAM_del_rec& r1 = d.FPGA_ram_del_1;
    for (int32_t k = 1; k <= r1.width[0].pins.i; ++k) {
        const auto& w = r1.width[static_cast<size_t>(k)];
        if (!driven(w.pins.o)) continue;
        const std::string name = e.pin(static_cast<size_t>(w.pins.o));
        if (icarus_skips(name, name)) continue;
        const auto& v = r1.del_entry[static_cast<size_t>(w.entry_no)];
        for (int32_t e1 = 0; e1 <= 1; ++e1)
            if (v.edge1 == 2 || v.edge1 == (e1 == 0 ? -1 : 1))
                checks.push_back(std::string("          (WIDTH (") + edges[e1] + " " + name + ") " +
                                 del_tri_str(v.time1) + ") // merged_entry: " + std::to_string(w.entry_no));
    }
    if (state.first_timing) {
        // a cell of the fast-simulation SDF without arcs: its checks follow
        // the instance directly
        Verilog::Write_out("    (INSTANCE _a" + std::to_string(netindex) + ")", true);
        // Cleared because the cell is open from here on.
        state.first_timing = false;
    } else if (!state.fast_form && checks.empty()) {
        // an empty TIMINGCHECK is no SDF
        if (state.pending_head.empty()) Verilog::Write_out("    )))", true);
        // With no path lines and no checks the waiting head is discarded, so the cell is left out
        // altogether.
        state.pending_head.clear();
        return;
    } else if (state.pending_head.size() > 2) {
        // no delay line: the checks follow the instance directly
        Verilog::Write_out(state.pending_head[0], true);
        Verilog::Write_out(state.pending_head[1], true);
        state.pending_head.clear();
    } else {
        // Closes the delay section but not the cell, since the checks belong inside it.
        Verilog::Write_out("    ))", true);
    }
    if (checks.empty() && state.fast_form) {
        // Without checks only the cell's own bracket is left to close.
        Verilog::Write_out("  )", true);
        return;
    }
    Verilog::Write_out("        (TIMINGCHECK", true);
    for (const std::string& c : checks) Verilog::Write_out(c, true);
    // Closes the check section and the cell, which is why gen_sdf adds no brackets for a RAM.
    Verilog::Write_out("        ))", true);
}

}  // namespace Fpga_sdf
