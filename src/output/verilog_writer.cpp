// The structural Verilog netlist of the placed and routed design, normal form:
// one instance per element, block instances and the assigns of output ports.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_ref.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/newnet.h"
#include "output/verilog.h"

namespace Verilog {

namespace {

// Builds a Verilog module from the netlist: port list, declarations, wires, instances, nested
// blocks and assigns. Generate_Netlist walks the lines once; ordinary components go through
// form.element to write_element, while pins of nested blocks are gathered in w.blocks and written
// after the walk. In write_element, connect_pins calls back for outputs and then inputs, and
// add_connection appends each result to w.l_str. The bus lists are built while disable_output is
// set, and the printed gate total is left over from an earlier pass, so the writing pass draws on
// a silent one before it.
constexpr char port_mark = 5;
constexpr char block_mark = 4;
constexpr char unused_mark = 6;

const Fpga_generic::TFPGA_generic* model() { return Lib_fpga::state.nl_global.get(); }

// Null when there is no chip model or the line lies outside its table, so callers test the result
// before using the position.
const Lib_fpga::TKPE_Elem* element(int32_t line) {
    const Fpga_generic::TFPGA_generic* g = model();
    if (g == nullptr || line < 0 || static_cast<size_t>(line) >= g->KPE_array.size()) return nullptr;
    return &g->KPE_array[static_cast<size_t>(line)];
}

// With n inputs, a non-null result guarantees elements 0 to n + 2. type_word and the P[0] + 1
// access in register_block_pin rely on that.
const Caeconst::Tnetline* netline_at(const TWriter_globals& w, int32_t line) {
    const Caeconst::Tnetline* P = w.Net ? w.Net->netline(line) : nullptr;
    if (P == nullptr || P->empty() || (*P)[0] < 0 || static_cast<size_t>((*P)[0]) + 2 >= P->size()) return nullptr;
    return P;
}

int32_t type_word(const Caeconst::Tnetline& P) { return P[static_cast<size_t>(P[0]) + 2]; }

// A start index of 0 means the netlist has no signal lines, and then no line counts as one.
bool is_signal_line(int32_t line) {
    return Newnet::state.firstsignetindex > 0 && line >= Newnet::state.firstsignetindex;
}

std::string identifier(std::string s) {
    Strings_::x_name(s);
    return s;
}

bool has_entries(const Caeconst::name_arr& l) { return l.size() > 1 && l[1] != Newnet::name_end; }

// Name record of a line read through the low 16 bits of its type word.
std::string record_of(const TWriter_globals& w, int32_t line, uint32_t& anzahl) {
    std::string name;
    anzahl = 0;
    const Caeconst::Tnetline* P = netline_at(w, line);
    if (P == nullptr) return name;
    Get_id(w, line, type_word(*P) & 0xFFFF, name, 255, anzahl);
    return name;
}

}  // namespace

// Appends a pin connection, joining the bits of a bus into one concatenation. Pins D[1] and D[0]
// with nets a and b give " .D({a" and then ", b})", so the pins of a bus have to arrive one after
// another.
void add_connection(TWriter_globals& w, const Libconst::TNameTabEntry& e, size_t pin, const std::string& net) {
    bool body1 = false, body2 = false;
    Check_bus(e, pin, body1, body2);
    // Breaking the line before the new text, not after it, ensures that the comma at the line end
    // is followed by a connection.
    Check_Linelength(w, true);
    const std::string& name = e.pin(pin);
    const std::string base = name.substr(0, name.find('['));
    const std::string sep = w.first_in_line ? " ." : ", .";
    if (!body1 && !body2)
        w.l_str += sep + base + "(" + net + ")";
    else if (!body1)
        w.l_str += sep + base + "({" + net;
    else
        w.l_str += (w.first_in_line ? "" : ", ") + net + (body2 ? "" : "})");
    w.first_in_line = false;
}

namespace {

}  // namespace

std::string kpe_comment(const TWriter_globals& /*w*/, int32_t L, const std::string& name) {
    const Lib_fpga::TKPE_Elem* el = element(L);
    if (el == nullptr) return {};
    std::string legend = "// " + name + std::string(6, ' ') + Strings_::pos_string(el->place_pos.x, el->place_pos.y);
    const Fpga_generic::TFPGA_generic* g = model();
    // In debug mode a position on the die core is given a second time, as tile origin and place
    // within the tile.
    if (Fpga_generic::options._debug && g != nullptr && g->check_on_die_core(el->place_pos.x, el->place_pos.y)) {
        int32_t xi = 0, yi = 0, tx = 0, ty = 0;
        xy2tile_pos(el->place_pos.x, el->place_pos.y, xi, yi, tx, ty);
        legend += std::string(6, ' ') + "t_" + Strings_::pos_string(tx, ty) + "_" + Strings_::pos_string(xi, yi);
    }
    return legend;
}

void instance_head(TWriter_globals& w, int32_t L, const Libconst::TNameTabEntry& e) {
    std::string cell = e.Name;
    if (cell.size() < 10) cell.resize(10, ' ');
    w.comp_str = cell + " ";
    w.name_str = "_a" + std::to_string(L) + " (";
    w.followline_blanks = std::string(std::min<size_t>(w.comp_str.size() + w.name_str.size(), 27), ' ');
    w.l_str.clear();
}

// Visits the outputs, which follow the inputs in the pin table, and then the inputs. Pins named
// "#nc" or "-" are passed over, but their numbers still count. Callbacks get the table index first
// and then the number within outputs or inputs.
void connect_pins(const Libconst::TNameTabEntry& e, const std::function<void(size_t, int32_t)>& output,
                  const std::function<void(size_t, int32_t)>& input) {
    auto open = [](const std::string& pname) { return pname == "#nc" || pname == "-"; };
    // The output count is not stored: an empty pin name ends the list.
    for (size_t V = 1; !e.pin(static_cast<size_t>(e.Inp) + V).empty(); ++V) {
        const size_t pin = static_cast<size_t>(e.Inp) + V;
        if (!open(e.pin(pin))) output(pin, static_cast<int32_t>(V));
    }
    for (int32_t C = 1; C <= e.Inp; ++C) {
        const std::string& pname = e.pin(static_cast<size_t>(C));
        // A last input with "cfg" in its name gets no connection.
        if (C == e.Inp && Strings_::lower(pname).find("cfg") != std::string::npos) break;
        if (!open(pname)) input(static_cast<size_t>(C), C);
    }
}

// Inputs the line does not have are tied off. With 6 inputs in P, pin 7 yields 0, whose level
// Write_Eingang picks by cell name, and pin 9 yields const0.
int32_t input_ref(const Caeconst::Tnetline& P, int32_t C) {
    return C <= P[0] ? P[static_cast<size_t>(C)] : (C > 8 ? Newnet::const0 : 0);
}

// Cuts the text at the last " .", so " .A(x), .Y(_d3)" becomes " .A(x),". The comma stays, and for
// that reason first_in_line is set: the next connection must not add another.
void drop_last_connection(TWriter_globals& w) {
    std::string& s = w.l_str;
    if (s.size() >= 2)
        for (size_t i = s.size() - 2;; --i) {
            if (s[i] == ' ' && s[i + 1] == '.') {
                s.resize(i);
                break;
            }
            // The index is unsigned, so the loop has to stop at 0 before it would wrap.
            if (i == 0) break;
        }
    w.first_in_line = true;
}

// Writes one instance. name and type are taken by value because SearchComponent may replace both.
void write_element(TWriter_globals& w, int32_t L, const Caeconst::Tnetline& P, std::string name, int32_t type,
                   const TElementStyle& style) {
    const Lib_fpga::TKPE_Elem* el = element(L);
    const bool is_KPE = el != nullptr && el->special_comp == 0;
    if (w.KPE_gen && is_KPE) {
        w.legend = kpe_comment(w, L, name);
        Write_out(w, w.legend, true);
    }
    if (w._stuck_legend) w.stuck_legend = w.legend + std::string(5, ' ');

    const int32_t n = P[0];
    SearchComponent(name, 255, type, w.Lib, n);
    // Copied, because NameTabEntry is shared and another search would overwrite it while pins are
    // being connected.
    const Libconst::TNameTabEntry e = Libconst::state.NameTabEntry;
    const int32_t max_out_pin = Newnet::Cnt_out(&P);
    w.gate_count += e.Gc;

    w.param_cfg_str = param_clause(w, L, e, style.init_param);
    instance_head(w, L, e);
    // Added after instance_head has measured the indent, so the prefix does not widen the
    // follow-on lines.
    w.name_str = style.name_prefix + w.name_str;
    w.first_in_line = true;
    const std::string line_txt = std::to_string(L);
    const bool tilde = style.tilde_mult && w.is_MULT;
    connect_pins(
        e,
        [&](size_t pin, int32_t V) {
            std::string net = "na" + line_txt + "_" + std::to_string(V);
            Global_Block_Ausgang(w, V, max_out_pin, P, true, net);
            add_connection(w, e, pin, net);
            // An unloaded output of a KPE is left out of the instance; other cells keep their
            // dummy net. The dummy number is used up in both cases.
            if (is_KPE && net.rfind("_d", 0) == 0) drop_last_connection(w);
        },
        [&](size_t pin, int32_t C) {
            std::string net;
            Write_Eingang(w, input_ref(P, C), e.Name, tilde, net);
            add_connection(w, e, pin, net);
        });
    w.l_str += " );";
    Write_out(w, w.comp_str + w.param_cfg_str + w.name_str + w.l_str, true);
    w.param_cfg_str.clear();
    if (w._stuck_legend) {
        // Check_Linelength has already added the lines it broke off, so only the rest is missing
        // here. The legend is written for KPE_OUT12 cells alone.
        w.stuck_legend += "," + w.l_str;
        if (!w.disable_output && w.stuck_legend.find("KPE_OUT12") != std::string::npos) {
            format_stuck_legend(w.stuck_legend);
            Write_out(w, w.stuck_legend, true);
        }
    }
}

namespace {

// Adds a pin to its block, creating the block at its first pin. That order later fixes the
// instance numbers _b1, _b2 and so on. Pins, io and Pinrefs run in parallel and must grow
// together.
void register_block_pin(TWriter_globals& w, const Caeconst::Tnetline& P, const std::string& name, uint32_t anzahl) {
    std::string block_name, sig;
    Conv_PinName(name, block_name, sig);
    auto it = std::find_if(w.blocks.begin(), w.blocks.end(), [&](const TNestedBlock& b) { return b.name == block_name; });
    if (it == w.blocks.end()) {
        w.blocks.push_back(TNestedBlock{block_name, {}, {}, {}});
        it = w.blocks.end() - 1;
    }
    // Placed after the block's creation, so a block with nothing but such pins still gets an
    // instance, with an empty port list.
    if (sig.rfind("busdi", 0) == 0) return;
    // Bit 0x8000 is no part of the direction: 0x8001 becomes 1 and 0x8000 becomes 0.
    const uint32_t A = anzahl & ~0x8000u;
    it->Pins.push_back(sig);
    it->io.push_back(A);
    // A non-zero A takes the reference stored just behind the inputs; zero takes the first input,
    // or 0 if there is none, which Write_Eingang turns into a constant.
    it->Pinrefs.push_back(A != 0 ? P[static_cast<size_t>(P[0]) + 1] : (P[0] >= 1 ? P[1] : 0));
}

void write_blocks(TWriter_globals& w, const TForm& form) {
    for (size_t k = 0; k < w.blocks.size(); ++k) {
        const TNestedBlock& b = w.blocks[k];
        // Drops the two code characters in front of the block name and keeps ten. The padding
        // ensures that the cut has enough characters.
        std::string cell = Strings_::lower((b.name + std::string(14, ' ')).substr(2, 10));
        Strings_::x_name(cell);
        w.name_str = cell + " _b" + std::to_string(k + 1) + " (";
        w.comp_str.clear();
        w.l_str.clear();
        w.first_in_line = true;
        for (size_t p = 0; p < b.Pins.size(); ++p) {
            const std::string F = Strings_::lower(b.Pins[p]);
            w.l_str += (w.first_in_line ? " ." : ", .") + F + "(";
            w.first_in_line = false;
            std::string net;
            if (b.io[p] != 0) {
                // Must match the "nb" text that Write_Eingang builds for readers of a block pin,
                // or the two ends would carry different nets.
                net = "nb" + Strings_::lower(b.name) + "_" + F;
                if (const Caeconst::Tnetline* D = netline_at(w, Fpga_utils::line(b.Pinrefs[p])))
                    Global_Block_Ausgang(w, b.Pinrefs[p], Newnet::Cnt_out(D), *D, form.block_dummy_out(), net);
            } else {
                Write_Eingang(w, b.Pinrefs[p], cell, form.block_tilde(w), net);
            }
            // The last pin closes the instance and skips the line check, which would put a comma
            // before the closing bracket.
            if (p + 1 < b.Pins.size()) {
                w.l_str += net + ") ";
                Check_Linelength(w, true);
            } else {
                w.l_str += net + ") );";
            }
        }
        if (b.Pins.empty()) w.l_str += " );";
        Write_out(w, w.name_str + w.l_str, true);
    }
}

// Connects output ports whose net carries another name: those fed by an input port, by POWER, or
// by a driver output that several ports share. The choice of the naming port relies on the sink
// order set by Set_signal_ref_first.
void write_assigns(TWriter_globals& w) {
    const int32_t first = Newnet::state.firstsignetindex;
    if (first <= 0) return;
    // the identifier of the first output port among a driver output's sinks
    std::unordered_map<int64_t, std::string> naming_port;
    for (int32_t L = first; L <= Newnet::state.endnetindex; ++L) {
        const Caeconst::Tnetline* P = netline_at(w, L);
        if (P == nullptr) continue;
        uint32_t anzahl = 0;
        const std::string name = record_of(w, L, anzahl);
        if (name.empty() || name[0] != port_mark || (anzahl & ~0x8000u) != 0) continue;
        const std::string out = identifier(name.substr(1));
        const int32_t d = (*P)[0] >= 1 ? (*P)[1] : 0;
        if (Newnet::is_open_or_const(d)) continue;
        const int32_t O = Fpga_utils::line(d);
        const int32_t pin = d & 0x1FF;
        const Caeconst::Tnetline* D = netline_at(w, O);
        if (D == nullptr) continue;
        std::string dname;
        uint32_t dcnt = 0;
        Get_id(w, O, type_word(*D), dname, 255, dcnt);
        // The driver is itself a port, with count 1. There is no instance between the two, so the
        // ports are joined directly.
        if (is_signal_line(O) && !dname.empty() && dname[0] == port_mark && (dcnt & ~0x8000u) == 1) {
            Write_out(w, "assign     " + out + " = " + identifier(dname.substr(1)) + ";", true);
            continue;
        }
        if (!is_signal_line(O) && Strings_::upper(dname) == "POWER") {
            Write_out(w, "assign     " + out + " = " + (pin == 1 ? "1'b0" : "1'b1") + ";", true);
            continue;
        }
        // Every further output port on the net is driven from the port that
        // names it (the first port among the driver's sinks); assigns from
        // the others would drive each other in a ring. The naming port is
        // found once per driver output, not once per port on the net.
        const size_t head = static_cast<size_t>(Newnet::Search_output(*D, pin));
        auto port_id = [&](size_t k, std::string& lid) {
            const int32_t load = Fpga_utils::line((*D)[k]);
            if (!is_signal_line(load)) return false;
            uint32_t lc = 0;
            const std::string lname = record_of(w, load, lc);
            if (lname.empty() || lname[0] != port_mark) return false;
            lid = identifier(lname.substr(1));
            return true;
        };
        // Same scheme as the keys of out_names, line times 512 plus pin, but widened to 64 bits
        // before multiplying.
        const int64_t key = static_cast<int64_t>(O) * 512 + pin;
        auto named = naming_port.find(key);
        if (named == naming_port.end()) {
            std::string first;
            for (size_t k = head + 2; k < D->size() && (*D)[k] != -2 && (*D)[k] != -4; ++k)
                if (port_id(k, first)) break;
            named = naming_port.emplace(key, first).first;
        }
        // Take q1, q2 and q3 on one output, q1 being the naming port: the instance drives q1, and
        // the turn of q1 writes the assigns for q2 and q3. The turns of q2 and q3 end here, so no
        // assign is written twice.
        if (named->second != out) continue;
        bool firstassign = true;
        for (size_t k = head + 2; k < D->size() && (*D)[k] != -2 && (*D)[k] != -4; ++k) {
            std::string lid;
            if (!port_id(k, lid)) continue;
            if (firstassign) {
                firstassign = false;
                continue;
            }
            // A sink with the naming port's own identifier is passed over, as a port assigned to
            // itself would have no use.
            if (lid != out) Write_out(w, "assign     " + lid + " = " + out + ";", true);
        }
    }
}

}  // namespace

// Runs one pass over the netlist. Dummy numbers, gate count and cached nets are reset first, so a
// silent pass and a writing pass number their dummies from the same start.
void Generate_Netlist(TWriter_globals& w, TForm& form) {
    w.dummy_cnt = 0;
    w.gate_count = 0;
    w.out_names.clear();
    auto& nn = Newnet::state;
    Newnet::InitNames_sorted();
    // The two corrections go before convert_bus, so that merged and removed ports do not reach the
    // bus lists.
    Bibuf_io_correct();
    Del_NANDTREE_input();
    if (w.disable_output) {
        const std::set<std::string> up = Fpga_generic::ascending_port_buses();
        convert_bus(nn.InSigNames, w.InSigBusNames, up);
        convert_bus(nn.OutSigNames, w.OutSigBusNames, up);
        convert_bus(nn.BiSigNames, w.BiSigBusNames, up);
    }
    // Gives short lists a terminator at index 1, where the loops over names begin.
    for (Caeconst::name_arr* l : {&w.InSigBusNames, &w.OutSigBusNames, &w.BiSigBusNames})
        if (l->size() < 2) l->assign(2, Newnet::name_end);
    if (!w.disable_output) {
        // gate_ges_count is set at the end of a pass, so this header shows the total of an earlier
        // one; the present pass has not counted yet.
        const std::string gc = Strings_::frealstr(w.gate_ges_count, 6, 0);
        Write_out(w, "// Gatecount: " + gc, true);
        Console::write("Gatecount: " + gc + "\r");
        Console::flush();
    }
    Write_out(w, "module " + Fpga_generic::state.output_file_name + " (", false);
    const bool has_in = has_entries(w.InSigBusNames);
    const bool has_out = has_entries(w.OutSigBusNames);
    const bool has_bi = has_entries(w.BiSigBusNames);
    if (has_in) {
        // The comma depends on whether a later list has names, so the port list does not end in
        // one when outputs or inouts are absent.
        Write_names(w, w.InSigBusNames, has_out || has_bi ? "," : "", true, false);
        Write_out(w, std::string(7, ' '), false);
    }
    if (has_out) {
        Write_names(w, w.OutSigBusNames, has_bi ? "," : "", true, false);
        Write_out(w, std::string(7, ' '), false);
    }
    if (has_bi) Write_names(w, w.BiSigBusNames, "", true, false);
    Write_out(w, ") ;", true);
    Write_out(w, "", true);
    const std::pair<const Caeconst::name_arr*, const char*> decl[] = {
        {&w.InSigBusNames, "input  "}, {&w.OutSigBusNames, "output "}, {&w.BiSigBusNames, "inout  "}};
    for (const auto& [list, key] : decl) {
        // Here the entry keeps its range: "[7:0]data" is declared as "input  [7:0]data;", while
        // the port list above names it "data".
        for (size_t i = 1; i < list->size() && (*list)[i] != Newnet::name_end; ++i)
            Write_out(w, key + (*list)[i] + ";", true);
        Write_out(w, "", true);
    }
    w.GND_str = "1'b0";
    w.VDD_str = "1'b1";
    Write_out(w, "", true);
    w.blocks.clear();
    if (!w.disable_output)
        Generate_Wire_Statements(w, [&form](const std::string& a, const std::string& b) { return form.name_after(a, b); });
    Console::writeln();
    Console::writeln();
    // Has to come before the first instance: nets of outputs are taken from the first sink, and
    // write_assigns picks its naming port in the same order.
    Set_signal_ref_first(w);
    w.is_MULT = false;
    w._stuck_legend = form.debug_legend();

    for (int32_t L = 1; L <= nn.endnetindex; ++L) {
        // only a failed write of the sink ends the pass: messages of earlier
        // steps leave the netlist whole
        if (sink_stopped()) return;
        const Caeconst::Tnetline* P = netline_at(w, L);
        if (P == nullptr) continue;
        form.line_start();
        std::string name;
        int32_t type = 0;
        uint32_t anzahl = 0;
        const int32_t tw = type_word(*P);
        // A component keeps its whole type word as type. On a signal line the word is split:
        // 0x00110005 means name record 5 and type 17.
        if (!is_signal_line(L)) {
            w.is_MULT = form.mult_kind(tw);
            Get_id(w, L, tw, name, 255, anzahl);
            type = tw;
        } else {
            Get_id(w, L, tw & 0xFFFF, name, 255, anzahl);
            type = static_cast<int32_t>(static_cast<uint32_t>(tw) >> 16);
        }
        if (name.empty()) continue;
        w.first_in_line = true;
        // POWER gets no instance; its pins appear as the constants 1'b0 and 1'b1 where they are
        // read.
        if (Strings_::upper(name) == "POWER") continue;
        if (name[0] == port_mark || name[0] == unused_mark) continue;
        // The pins of a block are spread over many lines, so they are collected and the instance
        // is written once the walk is complete.
        if (name[0] == block_mark) {
            register_block_pin(w, *P, name, anzahl);
            continue;
        }
        form.element(w, L, *P, name, type);
    }
    write_blocks(w, form);
    write_assigns(w);
    // Left for the header of the next pass. A pass ended early by a stopped sink does not get here
    // and keeps the old total.
    w.gate_ges_count = w.gate_count;
    Write_out(w, "endmodule", true);
    w.blocks.clear();
}

// Looks at the low six bits alone, so higher bits do not matter: 0x51 & 0x3F is 17 and counts as a
// match.
bool TForm::mult_kind(int32_t type_word) const { return (type_word & 0x3F) == 17; }
bool TForm::debug_legend() const { return Fpga_generic::options._debug; }
void TForm::element(TWriter_globals& w, int32_t L, const Caeconst::Tnetline& P, const std::string& name,
                    int32_t type) {
    write_element(w, L, P, name, type, TElementStyle{});
}

void Generate_Netlist(TWriter_globals& w) {
    // The plain TForm supplies the default hooks, which write elements with an unchanged
    // TElementStyle.
    TForm normal;
    Generate_Netlist(w, normal);
}

void Generate_Netlist() { Generate_Netlist(state); }

}  // namespace Verilog
