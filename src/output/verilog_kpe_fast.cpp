// The fast-simulation netlist writer: the normal writer's instance loop with
// logic cells split into parts (combinational halves, storage elements,
// output stage, carry lines) joined by internal nets.
#include "output/verilog_kpe_fast.h"

#include <array>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_elem.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "output/verilog.h"

namespace Verilog_kpe_fast {

namespace {

// Returns null when no model is loaded or the line lies outside KPE_array. The pointer leads into
// the array itself, so it must not be kept while elements are added.
Lib_fpga::TKPE_Elem* element_rec(int32_t line) {
    Fpga_generic::TFPGA_generic* g = Lib_fpga::state.nl_global.get();
    if (g == nullptr || line < 0 || static_cast<size_t>(line) >= g->KPE_array.size()) return nullptr;
    return &g->KPE_array[static_cast<size_t>(line)];
}

// A name counts as marked when its first character is a control character. The cast keeps bytes of
// 128 and above from comparing as negative and being taken for one.
bool marked(const std::string& name) { return !name.empty() && static_cast<unsigned char>(name[0]) < 32; }

// The kind name of a table row; empty for a row the table does not have.
template <class Table>
std::string kind_name(const Table& t, int32_t kind) {
    return kind >= 0 && static_cast<size_t>(kind) < t.size() ? std::string(t[static_cast<size_t>(kind)].name)
                                                              : std::string();
}

// The working state of one logic cell while its parts are written.
struct TKPE_line {
    // The netlist line of the cell, which is also its index in KPE_array.
    int32_t L = 0;
    const Caeconst::Tnetline* P = nullptr;
    Lib_fpga::TKPE_Elem* el = nullptr;
    TKPE_parts_in k;
    std::array<int32_t, 6> kind{};  // [1..5]: c1, s1, co, c2, s2
    // is_bridge is set for s2 kind 26, is_RAM_I for s1 kind 31 or s2 kind 32. Both change the pin
    // lists of the parts, and is_RAM_I also keeps storage outputs out of signal_out1_str and
    // signal_out2_str.
    bool is_bridge = false, is_RAM_I = false;
    // Bit V is set once a part drives cell output V (3..10). Later parts see the bit and drop
    // their own connection, so no net gets two drivers.
    int32_t used_CP_lines = 0;
    int32_t max_out_pin = 0;
    // The cell outputs whose nets feed CP_O of parts 2 and 5, from gen_cp_o_cons; 0 means none.
    int32_t cp_o1_pin = 0, cp_o2_pin = 0;
    // The nets recorded for those outputs. The constant start value doubles as the sign "nothing
    // recorded yet", which cp_o_text tests, so it must stay the same text in both places.
    std::string CP_O1_str = "1'b0", CP_O2_str = "1'b0";
    // The first part that has the output pin fixes the recorded name; the flags keep later parts
    // from replacing it.
    bool first_cp_o1_pin = true, first_cp_o2_pin = true;
    // Net names handed from earlier parts to part 3 (COMB1, COMB2) and part 6 (OUT1, OUT2,
    // COMP_OUT). An empty string is connected as 1'b0.
    std::string signal_comb1_str, signal_comb2_str, signal_out1_str, signal_out2_str, signal_compout_str;
    // con_internal_str holds the latest OUT net of part 1 or 4, which the D_IN of a following
    // storage part reads.
    std::string con_internal_str, out_signal_str;
    // The constant put on inputs that a combinational part does not use, chosen anew for each
    // part.
    std::string neutral_str;
    std::string n;  // the line in decimal
};

// The cell row of each part's pin list.
int32_t part_row(int32_t part, bool is_MULT, bool is_bridge) {
    // The rows belong to the Lib_fpga name table. The second storage part of a bridge uses row 5,
    // the same pin list as part 4.
    switch (part) {
        case 1: return is_MULT ? 1 : 3;
        case 2: return 7;
        case 3: return 11;
        case 4: return 5;
        case 5: return is_bridge ? 5 : 9;
        default: return 13;
    }
}

std::string part_kind_name(const TKPE_line& x, int32_t part) {
    switch (part) {
        case 1: return kind_name(Lib_fpga::n_KPE_c_arr, x.kind[1]);
        case 2: return kind_name(Lib_fpga::n_KPE_s_arr, x.kind[2]);
        case 3: return kind_name(Lib_fpga::n_KPE_co_arr, x.kind[3]);
        case 4: return kind_name(Lib_fpga::n_KPE_c_arr, x.kind[4]);
        case 5: return kind_name(Lib_fpga::n_KPE_s_arr, x.kind[5]);
        default: return "CPlines";
    }
}

// Gives the n value of the kind in part 1 or 4, and 0 for the other parts and for kinds outside
// the table. write_part derives the neutral constant from it.
int32_t part_pin_n(const TKPE_line& x, int32_t part) {
    const int32_t kind = part == 1 ? x.kind[1] : part == 4 ? x.kind[4] : -1;
    if (kind < 0 || static_cast<size_t>(kind) >= Lib_fpga::n_KPE_c_arr.size()) return 0;
    return Lib_fpga::n_KPE_c_arr[static_cast<size_t>(kind)].n;
}

// Plugs into the shared netlist writer, which calls element for a netlist line. A logic cell goes
// through write_kpe, which runs write_part for parts 1 to 6; the pins of a part then pass through
// part_output and part_input. Everything the parts pass to each other lies in one TKPE_line,
// everything passed to the shared writer in s_.
class TFastForm : public Verilog::TForm {
public:
    explicit TFastForm(State& s) : s_(s) {}
    bool mult_kind(int32_t tw) const override {
        // The low six bits of the type word are the kind of the first combinational half.
        const int32_t c = tw & 0x3F;
        return c == 17 || c == 18 || c == 19;
    }
    bool debug_legend() const override { return false; }
    // block_dummy_out and block_tilde answer from is_KPE, so it is cleared here until element has
    // classified the new line; otherwise the previous cell's answer would carry over.
    void line_start() override { s_.is_KPE = false; }
    void element(Verilog::TWriter_globals& w, int32_t L, const Caeconst::Tnetline& P, const std::string& name,
                 int32_t type) override {
        const Lib_fpga::TKPE_Elem* el = element_at(L);
        // Splitting needs an element record with special_comp 0. Marked names, POWER and lines
        // without a record are written whole.
        s_.is_KPE = !marked(name) && Strings_::upper(name) != "POWER" && el != nullptr && el->special_comp == 0;
        if (!s_.is_KPE) {
            Verilog::TElementStyle style;
            // Eleven blanks match the eleven-character column that write_part uses for the part's
            // cell name.
            style.name_prefix = std::string(11, ' ');
            style.init_param = false;
            style.tilde_mult = false;
            Verilog::write_element(w, L, P, name, type, style);
            return;
        }
        write_kpe(L, P, name, type);
    }
    bool name_after(const std::string& a, const std::string& b) const override {
        return Verilog_kpe_fast::sort_save_name_arr_cmp(a, b);
    }
    bool block_dummy_out() const override { return !s_.is_KPE; }
    bool block_tilde(const Verilog::TWriter_globals&) const override { return s_.is_KPE; }

private:
    static const Lib_fpga::TKPE_Elem* element_at(int32_t L) { return element_rec(L); }
    void write_kpe(int32_t L, const Caeconst::Tnetline& P, std::string name, int32_t type);
    void write_part(TKPE_line& x, int32_t part);
    void part_output(TKPE_line& x, int32_t part, const Libconst::TNameTabEntry& e, size_t pin, int32_t V,
                     Lib_fpga::Tsim_fast_rec& rec);
    void part_input(TKPE_line& x, int32_t part, const Libconst::TNameTabEntry& e, size_t pin, int32_t C,
                    Lib_fpga::Tsim_fast_rec& rec);
    std::string cp_o_text(TKPE_line& x, int32_t source, const std::string& recorded, const Libconst::TNameTabEntry& e);
    State& s_;
};

void TFastForm::write_kpe(int32_t L, const Caeconst::Tnetline& P, std::string name, int32_t type) {
    State& w = s_;
    TKPE_line x;
    x.L = L;
    x.P = &P;
    x.el = element_rec(L);
    x.n = std::to_string(L);
    if (w.KPE_gen) Verilog::Write_out(w, Verilog::kpe_comment(w, L, name), false);

    // P[0] is the number of inputs and the type word stands two places after the last of them:
    // with 24 inputs it is P[26].
    const int32_t tw = P[static_cast<size_t>(P[0]) + 2];
    // a word the parts would compute differently must not reach a simulation
    bool low_signals = false;
    // Looks at the first four inputs, or fewer if the cell has fewer, and notes whether one of
    // them is neither open nor constant.
    for (size_t i = 1; i <= 4 && i <= static_cast<size_t>(P[0]); ++i) low_signals |= !Newnet::is_open_or_const(P[i]);
    if (const std::string gap = fast_form_gap(tw, low_signals); !gap.empty()) {
        Console::writeln("FATAL ERROR: logic cell " + x.n + " at x" + std::to_string(x.el->place_pos.x) + "y" +
                         std::to_string(x.el->place_pos.y) + ": " + gap + "; write the netlist with -fs");
        Caeconst::halt_procedure(4);
    }
    Verilog::SearchComponent(name, 255, type, w.Lib, P[0]);
    // Copied out of the global at once, because write_part later stores each part's row in the
    // same place.
    const Libconst::TNameTabEntry e = Libconst::state.NameTabEntry;
    w.gate_count += e.Gc;
    w.cfg_str.clear();
    // The last input pin is the configuration pin. For a kpe_cfg pin this call also forms
    // w.cfg_seq and w.cfg_comb, so it must come before they are copied into x.k below.
    if (e.Inp >= 1) Verilog::Gen_CFG(w, L, e.pin(static_cast<size_t>(e.Inp)), w.cfg_str);
    Verilog::instance_head(w, L, e);
    // write_part overwrites name_str with a suffixed name for each part, so the cell's own text is
    // kept here as the base.
    w.save_name_str = w.name_str;
    Verilog::Write_out(w, std::string(5, ' ') + w.cfg_str, true);

    x.k.comp_type = tw;
    x.k.cfg_seq = w.cfg_seq;
    x.k.cfg_comb = w.cfg_comb;
    x.k.is_MULT = w.is_MULT;
    x.k.inv_LUT_out = x.el->inv_LUT_out;
    x.k.FF_init = x.el->FF_init;
    x.k.comb_LUT_value = x.el->comb_LUT_value;
    // Unpacks the kinds from bits 0-5, 6-11, 12-15, 16-21 and 22-27 of the type word. For example
    // 0x23045 gives c1 = 5, s1 = 1, co = 3, c2 = 2 and s2 = 0.
    x.kind = {0, tw & 0x3F, (tw >> 6) & 0x3F, (tw >> 12) & 0xF, (tw >> 16) & 0x3F, (tw >> 22) & 0x3F};
    x.max_out_pin = Newnet::Cnt_out(&P);
    if (x.kind[1] != 0) x.signal_comb1_str = "na" + x.n + "_1" + (x.kind[2] != 0 ? "_i" : "");
    if (x.kind[4] != 0) x.signal_comb2_str = "na" + x.n + "_2" + (x.kind[5] != 0 ? "_i" : "");
    // Must be known before the first part is written, because part_output compares its pins with
    // these two numbers to record the CP_O nets.
    gen_cp_o_cons(x.k.cfg_seq, x.k.cfg_comb, x.cp_o1_pin, x.cp_o2_pin);
    x.is_bridge = x.kind[5] == 26;
    x.is_RAM_I = x.kind[2] == 31 || x.kind[5] == 32;
    // The ascending order matters: storage parts read the net of the half before them, part 3
    // reads both halves, and part 6 takes the outputs that the others left unclaimed.
    for (int32_t part = 1; part <= 6; ++part) write_part(x, part);
}

void TFastForm::write_part(TKPE_line& x, int32_t part) {
    State& w = s_;
    w.first_in_line = true;
    const std::string kind = part_kind_name(x, part);
    // A kind without a table name yields no part, and a multiplier cell is written entirely as
    // part 1.
    if (kind.empty() || (x.k.is_MULT && part > 1)) return;
    // The carry part is left out when each loaded output from 3 up already has a driver. That can
    // be decided at this point because parts 1 to 5 have made their claims.
    if (part == 6 && !Check_CP_lines_used(*x.P, x.used_CP_lines, x.max_out_pin)) return;
    x.neutral_str = part_pin_n(x, part) == Newnet::const1 ? "1'b1" : "1'b0";
    std::string part_cfg_str;
    if (part == 1 || part == 4) part_cfg_str = Gen_comb_config(x.k, part);
    if (part == 2 || part == 5) part_cfg_str = Gen_seq_config(x.k, part);
    if (part == 6) part_cfg_str = Gen_CP_config(x.k.cfg_comb);
    const std::string table = part == 1 || part == 4 ? Gen_L2T_table(x.k, part) : "";
    w.param_cfg_str = "#(.KPE_CFG (" + part_cfg_str + ")" + (table.empty() ? "" : ", .LUT (" + table + ")") + ") \r\n";
    std::string suffixed;
    // The part number goes in front of the blank: for part 3 a text "x (" becomes "x_3 (". A
    // second blank in the text would receive the suffix as well.
    for (const char c : w.save_name_str) suffixed += c == ' ' ? "_" + std::to_string(part) + " " : std::string(1, c);
    w.name_str = std::string(11, ' ') + suffixed;
    // Pads the cell name to eleven characters, as in "C_CPlines" plus two blanks. A kind name may
    // have at most nine characters, or its end is cut off.
    w.comp_str = ("C_" + kind + std::string(10, ' ')).substr(0, 11);
    const int32_t row = part_row(part, x.k.is_MULT, x.is_bridge);
    // The record is created with the first part that is written; entries are indexed by part
    // number.
    if (!x.el->p_sim_fast) x.el->p_sim_fast.emplace();
    Lib_fpga::Tsim_fast_rec& rec = (*x.el->p_sim_fast)[static_cast<size_t>(part)];
    rec.KPE_part_lib_index = row;
    Libconst::TNameTabEntry e;
    Fpga_utils::Gen_NameTabEntry(row, Lib_fpga::l_FPGA, 0, e);
    // Edits the local copy of the row before connect_pins goes through it. A bridge gives up
    // inputs 12, 13, 15 and 16, and is_RAM_I gives up D_IN; their names become "-".
    for (size_t C = 1; C < e.P.size() && C <= static_cast<size_t>(e.Inp); ++C) {
        if (x.is_bridge && (C == 12 || C == 13 || C == 15 || C == 16)) e.P[C] = "-";
        if (x.is_RAM_I && e.P[C] == "D_IN") e.P[C] = "-";
    }
    Libconst::state.NameTabEntry = e;
    w.l_str.clear();
    Verilog::connect_pins(
        e, [&](size_t pin, int32_t V) { part_output(x, part, e, pin, V, rec); },
        [&](size_t pin, int32_t C) { part_input(x, part, e, pin, C, rec); });
    w.l_str += " );";
    Verilog::Write_out(w, w.comp_str + w.param_cfg_str + w.name_str + w.l_str, true);
    w.param_cfg_str.clear();
    Verilog::insert_TIE_cell(false, false, 0);
    // Entry 0 of both arrays marks the part as written, whatever pins it has. Parts that returned
    // early above do not get this mark.
    rec.inp_fast_arr[0] = true;
    rec.outp_fast_arr[0] = true;
}

// V is the cell output behind the part's pin. The net name starts as na, line and output number,
// may then be changed to an internal or a port name, is noted for later parts, and is finally
// connected or taken back.
void TFastForm::part_output(TKPE_line& x, int32_t part, const Libconst::TNameTabEntry& e, size_t pin, int32_t V,
                            Lib_fpga::Tsim_fast_rec& rec) {
    State& w = s_;
    std::string text = "na" + x.n + "_" + std::to_string(V);
    // Recorded before the suffix or Global_Block_Ausgang can alter the text, so CP_O reads the
    // plain cell net.
    if (x.cp_o1_pin > 0 && x.first_cp_o1_pin && V == x.cp_o1_pin) {
        x.CP_O1_str = text;
        x.first_cp_o1_pin = false;
    }
    if (x.cp_o2_pin > 0 && x.first_cp_o2_pin && V == x.cp_o2_pin) {
        x.CP_O2_str = text;
        x.first_cp_o2_pin = false;
    }
    const bool is_OUT = e.pin(pin).rfind("OUT", 0) == 0;
    // An OUT pin of a half is internal exactly when the storage kind of the same half is used.
    const bool internal = is_OUT && ((part == 1 && x.kind[2] != 0) || (part == 4 && x.kind[5] != 0));
    // Also set without a storage part of its own, since part 5 may store the output of half 1.
    if (is_OUT && (part == 1 || part == 4)) x.con_internal_str = text;
    if (internal) {
        text += "_i";
        x.con_internal_str = text;
        Verilog::save_signal_names(w, text);
    }
    x.out_signal_str = text;
    // An internal net joins two parts of the cell: the cell output's loads
    // (a port among them would rename it) belong to the storage part.
    if (!internal) Verilog::Global_Block_Ausgang(w, V, x.max_out_pin, *x.P, !s_.is_KPE, text);
    // OUT pins of parts 1, 2, 4 and 5 fall back to the cell's own net name when the call above
    // left the text empty. Carry and propagate pins stay empty and are dropped below.
    if (!x.k.is_MULT && text.empty() && is_OUT && part != 3 && part != 6) text = x.out_signal_str;
    if (part == 1 && V == 1) x.signal_out1_str = text;
    // The storage part replaces the name left by part 1, so part 6 reads the registered output
    // where there is one. With is_RAM_I the combinational net stays in place.
    if (part == 2 && V == 1 && !x.is_RAM_I) x.signal_out1_str = text;
    if (part == 3 && V == 1) {
        text = "na" + x.n + "_3_i";
        x.signal_compout_str = text;
        Verilog::save_signal_names(w, text);
    }
    if (part == 4 && V == 2) x.signal_out2_str = text;
    if (part == 5 && V == 2 && !x.is_RAM_I) x.signal_out2_str = text;
    Verilog::add_connection(w, e, pin, text);
    bool removed = text.empty();
    // Outputs 3 to 10 can be offered by several parts, and the first one that Check_ouput_part
    // allows takes the pin. If part 1 takes output 3, used_CP_lines becomes 8 and part 4 loses its
    // connection to that pin. An empty text makes no claim.
    if (!removed && V >= 3 && V <= 10) {
        if (((x.used_CP_lines >> V) & 1) != 0 || !Check_ouput_part(V, part, x.k.cfg_comb, x.k.is_MULT))
            removed = true;
        else
            x.used_CP_lines |= 1 << V;
    }
    // Takes back the connection added above, so nothing else may be appended to the list in
    // between. Pins that stay are noted in the record.
    if (removed)
        Verilog::drop_last_connection(w);
    else if (static_cast<size_t>(V) < rec.outp_fast_arr.size())
        rec.outp_fast_arr[static_cast<size_t>(V)] = true;
}

// The CP_O input of a storage part: the output recorded for it, or, when no
// part written before it drives a propagate output, the propagate line that
// output would pass on (its input on the same line).
std::string TFastForm::cp_o_text(TKPE_line& x, int32_t source, const std::string& recorded,
                                 const Libconst::TNameTabEntry& e) {
    // Carry sources 3 and 4 keep what was recorded, even the constant. With source 6 and nothing
    // recorded the text comes from input 15, with source 7 from input 16.
    if (recorded != "1'b0" || (source != 6 && source != 7)) return recorded;
    std::string text;
    Verilog::Write_Eingang(s_, Verilog::input_ref(*x.P, source == 6 ? 15 : 16), e.Name, true, text);
    return text;
}

void TFastForm::part_input(TKPE_line& x, int32_t part, const Libconst::TNameTabEntry& e, size_t pin, int32_t C,
                           Lib_fpga::Tsim_fast_rec& rec) {
    State& w = s_;
    std::string text;
    // Starts with the net on cell input C; the switch below replaces it where the pin is tied off
    // or fed from inside the cell.
    Verilog::Write_Eingang(w, Verilog::input_ref(*x.P, C), e.Name, s_.is_KPE, text);
    const std::string& pname = e.pin(pin);
    // Bit 29 of the type word is the 8-input mark. With it a half may use all eight inputs, so
    // none is tied to the neutral constant.
    const bool wide = (static_cast<uint32_t>(x.k.comp_type) >> 29 & 1u) != 0;
    // An internal net is registered by name when it is read; a missing one becomes constant 0.
    auto internal = [&](const std::string& s) {
        if (s.empty()) return std::string("1'b0");
        Verilog::save_signal_names(w, s);
        return s;
    };
    switch (part) {
        case 1:
            // an L2T5's top table reads half 1's tree, so it keeps inputs 1-4
            if (C >= 1 && C <= 4 && !wide && !x.k.is_MULT && x.kind[1] != Lib_fpga::kc_L2T5) text = x.neutral_str;
            break;
        case 2:
            if (pname == "D_IN") {
                if (x.kind[1] == 0) {
                    // a register without LUT reads its input: input 5 beside a used half 2
                    const bool half2 = x.kind[4] != 0 || (x.kind[5] != 0 && x.kind[5] != 15 && x.kind[5] != 32);
                    Verilog::Write_Eingang(w, Verilog::input_ref(*x.P, half2 ? 5 : 1), e.Name, true, text);
                } else {
                    // Part 1 was written just before and left its net here, for example na12_1_i.
                    text = x.con_internal_str;
                }
                // D_IN has a flag of its own besides the one for C: entry 22 for part 2 and entry
                // 23 for part 5.
                rec.inp_fast_arr[22] = true;
            }
            if (pname == "CP_O") text = cp_o_text(x, x.cp_o1_pin, x.CP_O1_str, e);
            break;
        case 3: {
            // The kind decides which halves reach the output stage. Clearing a name makes internal
            // return 1'b0 for that pin: kinds 1 and 2 cut both halves, 3, 5 and 6 the second, 4
            // the first. Other kinds keep both.
            switch (x.kind[3]) {
                case 1: case 2: x.signal_comb1_str.clear(); x.signal_comb2_str.clear(); break;
                case 3: case 5: case 6: x.signal_comb2_str.clear(); break;
                case 4: x.signal_comb1_str.clear(); break;
                default: break;
            }
            if (pname == "COMB1") text = internal(x.signal_comb1_str);
            if (pname == "COMB2") text = internal(x.signal_comb2_str);
            break;
        }
        case 4: {
            const int32_t k = x.kind[4];
            const bool adder = k == 14 || k == 16 || k == 34 || k == 36;
            // The second half uses inputs 1-4, so 5-8 are tied off unless the cell is wide or the
            // kind is one of the four adders above.
            if (C >= 5 && C <= 8 && !wide && !adder) text = x.neutral_str;
            break;
        }
        case 5:
            if (pname == "D_IN") {
                if (x.kind[4] == 0 && !wide) {
                    // a register without LUT of its own stores the input its word names
                    // (the first connected one), not half 1's output
                    const auto k = static_cast<int32_t>(x.k.cfg_seq & 7u) + 1;
                    Verilog::Write_Eingang(w, Verilog::input_ref(*x.P, k), e.Name, true, text);
                } else {
                    // Half 1 may already be inverted through bit 0 of inv_LUT_out. When part 5
                    // stores that net and bit 1 is clear, the tilde undoes the inversion: a value
                    // of 1 gives ~na12_1_i, a value of 3 gives na12_1_i.
                    const bool inv = x.con_internal_str.find("_1_i") != std::string::npos &&
                                     (x.k.inv_LUT_out & 1) != 0 && (x.k.inv_LUT_out & 2) == 0;
                    text = (inv ? "~" : "") + x.con_internal_str;
                }
                rec.inp_fast_arr[23] = true;
            }
            if (pname == "CP_O") text = cp_o_text(x, x.cp_o2_pin, x.CP_O2_str, e);
            break;
        default:
            // Part 6 gets here. It reads the names the earlier parts left, which is why it has to
            // be written last.
            if (pname == "OUT1") text = internal(x.signal_out1_str);
            if (pname == "OUT2") text = internal(x.signal_out2_str);
            if (pname == "COMP_OUT") {
                // a C_OR without output stage passes its running OR (part 1's output) on the propagate line
                const bool or_link = x.kind[1] == 24 && x.signal_compout_str.empty();
                text = internal(or_link ? x.signal_comb1_str : x.signal_compout_str);
            }
            break;
    }
    Verilog::add_connection(w, e, pin, text);
    // Inputs tied to a constant are not recorded as used.
    if (text != "1'b0" && text != "1'b1" && static_cast<size_t>(C) < rec.inp_fast_arr.size())
        rec.inp_fast_arr[static_cast<size_t>(C)] = true;
}

}  // namespace

void Generate_Netlist() {
    // The form holds a reference to this unit's state, so the shared writer and the part methods
    // work on the same buffers.
    TFastForm form(state);
    Verilog::Generate_Netlist(state, form);
}

void Get_bibuf_output_name(int32_t ref) { Verilog::enter_bibuf_name(state.Net, ref); }

void Write_out(const std::string& outbuffer, bool CR) { Verilog::Write_out(state, outbuffer, CR); }
// the fast writer keeps no debug legend
void Check_Linelength() { Verilog::Check_Linelength(state, false); }
void Write_names(const std::vector<std::string>& names, const std::string& endstr, bool CR, bool klammer) {
    Verilog::Write_names(state, names, endstr, CR, klammer);
}
void Get_id(int32_t netindex, int32_t id_index, std::string& id_name, int32_t maxlen, uint32_t& id_anzahl) {
    Verilog::Get_id(state, netindex, id_index, id_name, maxlen, id_anzahl);
}
void save_signal_names(const std::string& name_str) { Verilog::save_signal_names(state, name_str); }
void Set_signal_ref_first() { Verilog::Set_signal_ref_first(state); }

// Longer names come first, and names of equal length follow in descending text order. na12_1_i
// counts as 6 characters like na12_1 and is placed just before it. Equal names compare false, as a
// sort requires.
bool sort_save_name_arr_cmp(const std::string& a, const std::string& b) {
    // part pins "_i" count two characters shorter
    auto len = [](const std::string& s) {
        return static_cast<int64_t>(s.size()) - (s.find("_i") != std::string::npos ? 2 : 0);
    };
    if (len(a) != len(b)) return len(a) > len(b);
    return a > b;
}

}  // namespace Verilog_kpe_fast
