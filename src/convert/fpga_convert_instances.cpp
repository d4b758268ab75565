// Instance statement parser of the Verilog import: instances with their
// parameters and pin connections, defparam, assign and constant cells.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "convert/_lib_x_convert.h"
#include "convert/fkt_ag.h"
#include "convert/fpga_convert.h"

namespace Fpga_convert {

namespace {

using M = Caeconst::Tsource_lib_mode;


int32_t line_no() { return static_cast<int32_t>(state.fehlerzeile); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Error of one statement: message, error bit; the driver stops after the statement.
void statement_error(const std::string& text) {
    parse_message(line_no(), text);
    ERROR_COUNT(0x40);
}

// Position of the ")" matching the "(" at open, or npos.
size_t matching_paren(std::string_view s, size_t open) {
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            while (i + 1 < s.size() && s[i + 1] != ' ') ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return i;
        }
    }
    return std::string_view::npos;
}

// Named items ".NAME(text), ..." of a list; false when the list has another form.
bool named_items(std::string_view list, std::vector<std::pair<std::string, std::string>>& items) {
    size_t i = 0;
    for (;;) {
        while (i < list.size() && (list[i] == ' ' || list[i] == ',')) ++i;
        if (i >= list.size()) return true;
        if (list[i] != '.') return false;
        const auto open = list.find('(', i);
        if (open == std::string_view::npos) return false;
        const auto close = matching_paren(list, open);
        if (close == std::string_view::npos) return false;
        items.emplace_back(Strings_::lrtrim(list.substr(i + 1, open - i - 1)),
                           Strings_::lrtrim(list.substr(open + 1, close - open - 1)));
        i = close + 1;
        while (i < list.size() && list[i] == ' ') ++i;
        if (i < list.size() && list[i] != ',') return false;
    }
}

// Value text of a parameter: a leading double quote is removed and the text
// cut at the next one.
std::string value_text(std::string v) {
    v = Strings_::lrtrim(v);
    if (!v.empty() && v[0] == '"') {
        v.erase(0, 1);
        const auto q = v.find('"');
        if (q != std::string::npos) v.resize(q);
    }
    return v;
}

// Numeric value of a literal; x and z digits read as 0, the primitives' default.
// Blanks may stand around the base ("16 'h 8000"); a minus sign gives the
// two's complement in 64 bits, which a parameter keeps in its own width.
bool literal_value(const std::string& text, uint64_t& value) {
    std::string v;
    for (char c : text)
        if (c != ' ') v += c;
    const bool minus = !v.empty() && v.front() == '-';
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) v.erase(0, 1);
    if (minus) {
        if (!literal_value(v, value)) return false;
        value = 0 - value;
        return true;
    }
    const auto q = v.find('\'');
    if (q == std::string::npos) return false;
    std::string t = v.substr(0, q + 1);
    size_t i = q + 1;
    if (i < v.size() && (v[i] == 's' || v[i] == 'S')) t += v[i++];
    if (i < v.size()) t += static_cast<char>(v[i++] | 0x20);
    for (; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '_') continue;
        t += (c == 'x' || c == 'X' || c == 'z' || c == 'Z' || c == '?') ? '0' : c;
    }
    return Strings_::verilog_value(t, value);
}

// The parse error of a parameter value that is a malformed literal, or "".
// A quoted value is a string; reals and a sign are parameter forms.
std::string value_fault(const std::string& raw) {
    const std::string v = Strings_::lrtrim(raw);
    if (!v.empty() && v.front() == '"') return {};
    return literal_fault(v, true, true);
}

uint64_t param_value(const std::string& v) {
    if (v.starts_with("256")) return 0;  // 256-bit words are read through their text
    uint64_t value = 0;
    if (v.find('\'') != std::string::npos) return literal_value(v, value) ? value : 0;
    const std::string t = Strings_::lrtrim(v);
    const bool minus = t.starts_with("-");
    for (size_t i = t.starts_with("-") || t.starts_with("+") ? 1 : 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '_') continue;
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return minus ? 0 - value : value;
}

// What a user can do about a cell the library lacks: behavioural Verilog
// is synthesised first, a Xilinx netlist is read in its library mode, and
// the synth_xilinx cells the fabric has no counterpart of are avoided by
// its options.
std::string unknown_cell_hint(const std::string& typ) {
    const std::string t = Strings_::lower(typ);
    for (std::string_view k : {"always", "initial", "if", "case", "begin", "for", "generate", "function", "task"})
        if (t == k || (t.starts_with(k) && std::string_view("@(").find(t[k.size()]) != std::string_view::npos) ||
            (k == "always" && t.starts_with("always_")))
            return rtl_hint();
    if (typ.starts_with("SRL16") || typ.starts_with("SRLC16") || typ.starts_with("SRLC32"))
        return typ + " is a shift-register LUT, which the fabric does not have: synthesise with synth_xilinx -nosrl";
    if (typ.starts_with("DSP48"))
        return typ + " is a DSP block, which the fabric does not have: synthesise with synth_xilinx -nodsp";
    if (typ.starts_with("RAM32") || typ.starts_with("RAM64") || typ.starts_with("RAM128") ||
        typ.starts_with("RAM256") || typ.starts_with("RAMD32") || typ.starts_with("RAMS32") ||
        typ.starts_with("RAMD64") || typ.starts_with("RAMS64"))
        return typ + " is distributed (LUT) RAM, which the fabric does not have: synthesise with synth_xilinx "
                     "-nolutram";
    const M mode = Caeconst::state.source_lib_mode;
    if (!vivado_table(mode) &&
        GETKOMPPOS("V_" + typ, Lib_x_convert::primitive_table(Lib_x_convert::T_lib_type::Vivado)) >= 0)
        return typ + " is a Xilinx primitive: read netlists of Yosys synth_xilinx or Vivado with -lib xvivado "
                     "(or -lib auto)";
    if (mode != M::is_ISE && typ.starts_with("X_") &&
        GETKOMPPOS(typ, Lib_x_convert::primitive_table(Lib_x_convert::T_lib_type::ISE)) >= 0)
        return typ + " is a Xilinx ISE simulation primitive: read ISE netlists with -lib xise (or -lib auto)";
    return {};
}

struct Parse {
    std::string typ;
    int32_t pos = -1;
};

void get_defparam(const std::string& rest) {
    auto& st = state;
    const auto dot = find_token(rest, ".", false);
    const auto eq = find_token(rest, "=", false);
    if (dot == std::string::npos || eq == std::string::npos || eq < dot) {
        statement_error("Invalid defparam statement: defparam " + rest);
        return;
    }
    TParam p;
    p.name = Strings_::lrtrim(rest.substr(0, dot));
    p.typ_str = Strings_::lrtrim(rest.substr(dot, eq - dot));
    std::string v = rest.substr(eq + 1);
    const auto semi = find_token(v, ";", false);
    if (semi != std::string::npos) v.resize(semi);
    p.wert_str = Strings_::lrtrim(value_text(v));
    p.quoted = Strings_::lrtrim(v).starts_with("\"");
    if (const std::string fault = value_fault(v); !fault.empty()) {
        statement_error(fault + " in defparam " + p.name + p.typ_str);
        return;
    }
    p.wert = param_value(p.wert_str);
    st.array_param.push_back(std::move(p));
    st.array_param[0].wert = st.array_param.size() - 1;
}

void get_doppelkreuz_param(const std::string& list) {
    std::vector<std::pair<std::string, std::string>> items;
    if (!named_items(list, items)) {
        statement_error("Invalid parameter list: #(" + list + ")");
        return;
    }
    for (const auto& [name, value] : items) {
        TParam& p = Param_ptr(state.komp_anz);
        p.name = "#";
        p.typ_str = "." + name;
        p.wert_str = value_text(value);
        p.quoted = Strings_::lrtrim(value).starts_with("\"");
        if (const std::string fault = value_fault(value); !fault.empty()) {
            statement_error(fault + " in parameter ." + name);
            continue;
        }
        p.wert = param_value(p.wert_str);
    }
}

// Range of a library bus pin: lowest bit index and width; false for a scalar pin.
bool search_terminal(const std::string& pin, int32_t& low, int32_t& width) {
    const auto& P = Libconst::state.NameTabEntry.P;
    width = 0;
    low = 0;
    for (size_t i = 1; i < P.size() && !P[i].empty(); ++i) {
        const std::string& n = P[i];
        if (n.size() <= pin.size() || n.compare(0, pin.size(), pin) != 0 || n[pin.size()] != '[') {
            if (width > 0) break;
            continue;
        }
        const int32_t idx = Fpga_utils::get_index(n);
        if (width == 0 || idx < low) low = idx;
        ++width;
    }
    return width > 0;
}

void save_comp_io(const Parse& ps, std::string pin, const std::string& connection) {
    auto& st = state;
    const auto& entry = Libconst::state.NameTabEntry;
    const std::string conn = verilog_backslash_blank(connection);
    const uint32_t op = static_cast<uint32_t>(entry.Op);
    const int32_t use = (op & 0x100000u) ? 0 : 1;
    const auto comp = static_cast<uint64_t>(st.komp_anz);
    if (pin == "PAD") {
        TComponent pad = st.array_comp[static_cast<size_t>(st.komp_anz)];
        pad.name = conn;
        st.array_pads.push_back(std::move(pad));
        st.array_pads[0].nr = static_cast<int32_t>(st.array_pads.size()) - 1;
        return;
    }
    if (entry.Name == "LVDS_IBF" || entry.Name == "LVDS_OBF" || entry.Name == "LVDS_TOBF") {
        if (pin == "IN") pin = "I_N";
        else if (pin == "IP") pin = "I_P";
        else if (pin == "ON") pin = "O_N";
        else if (pin == "OP") pin = "O_P";
    } else if (entry.Name == "LVDS_IOBF") {
        if (pin == "ION") pin = "IO_N";
        else if (pin == "IOP") pin = "IO_P";
    }
    int32_t in_no = 0;
    int32_t out_no = 0;
    const int32_t cls = IO_TEST(pin, in_no, out_no);
    auto add = [&](std::vector<Twire>& arr, const std::string& wire, const std::string& name, int32_t no) {
        arr.push_back({wire, comp, name, no, use});
        arr[0].comp = arr.size() - 1;
    };
    if (cls == 0) {
        statement_error("Component " + ps.typ + " has no port name: " + pin);
        return;
    }
    if (cls == 1) {
        if ((op & 0x80000u) && pin != "I") return;
        add(st.array_ein, conn, pin, in_no);
        return;
    }
    if (cls == 2) {
        if ((op & 0x80000u) && pin != "O") return;
        add(st.array_aus, conn, pin, out_no);
        const M mode = Caeconst::state.source_lib_mode;
        if (comment_aware(mode) && (op & 0x700u) == 0x700u) {
            std::string side;
            if (vivado_table(mode))
                side = pin == "IO" ? "IS" : pin == "IOB" ? "ISB" : "";
            else if (mode == M::is_ZEDE_Vireon)
                side = (pin == "IO" || pin == "IO_P") ? "IS" : pin == "IO_N" ? "ISB" : "";
            if (!side.empty()) {
                int32_t side_in = 0;
                int32_t unused = 0;
                IO_TEST(side, side_in, unused);
                add(st.array_ein, conn + "#_I", side, side_in);
            }
        }
        return;
    }
    add(st.array_ein, conn + "#_I", pin, in_no);
    add(st.array_aus, conn, pin, out_no);
}

// One pin connection: its bits go to the pin's bits, least significant first.
void connect_pin(const Parse& ps, const std::string& pin, const std::string& expr) {
    std::vector<std::string> bits;
    if (!expand_bits(expr, bits)) {
        const std::string& why = state.bits_error;
        statement_error(why.empty()                 ? "Cannot read the connection of pin " + pin + ": " + expr
                        : why.starts_with("Invalid") ? why + " in the connection of pin " + pin
                                                     : why);
        return;
    }
    int32_t low = 0;
    int32_t width = 0;
    const bool bus = search_terminal(pin, low, width);
    // an unsized number (5, 'h1) takes the width of the pin, as in Verilog,
    // when the bits it loses are all alike zeros or unknowns
    const std::string t = Strings_::lrtrim(expr);
    const bool unsized = !t.empty() && (t.front() == '\'' || (is_digit(t.front()) && t.find('\'') == std::string::npos));
    const auto keep = static_cast<size_t>(bus ? width : 1);
    if (unsized && bits.size() > keep) {
        const std::string top = bits[keep];
        bool alike = top == "1'b0" || top == "1'bx" || top == "1'bz";
        for (size_t k = keep; k < bits.size(); ++k) alike = alike && bits[k] == top;
        if (alike) bits.resize(keep);
    }
    // a constant cannot be driven: a literal on an output pin would make the
    // cell the driver of the constant net
    {
        int32_t in_no = 0;
        int32_t out_no = 0;
        const int32_t cls = IO_TEST(bus ? pin + "[" + std::to_string(low) + "]" : pin, in_no, out_no);
        const bool literal = std::any_of(bits.begin(), bits.end(), [](const std::string& b) { return b.starts_with("1'"); });
        if (cls == 2 && literal) {
            statement_error("Output pin " + pin + " of " + ps.typ + " " +
                            Strings_::rtrim(state.array_comp[static_cast<size_t>(state.komp_anz)].name) +
                            " is connected to the literal " + t + "; an output drives a net, not a constant");
            return;
        }
    }
    if (!bus) {
        if (bits.size() != 1) {
            statement_error("Pin " + pin + " of component " + ps.typ + " takes one bit, not " +
                            std::to_string(bits.size()) + ": " + expr);
            return;
        }
        save_comp_io(ps, pin, bits[0]);
        return;
    }
    // A name that is no declared bus stands for the whole width of the pin.
    if (bits.size() == 1 && bits[0] == verilog_backslash_blank(Strings_::lrtrim(expr)) &&
        bits[0].find('\'') == std::string::npos && expr.find('[') == std::string::npos) {
        const std::string base = bits[0];
        bits.clear();
        for (int32_t k = 0; k < width; ++k) bits.push_back(base + "[" + std::to_string(low + k) + "]");
    }
    if (static_cast<int32_t>(bits.size()) > width) {
        statement_error("Connection of pin " + pin + " of component " + ps.typ + " is wider than the pin: " +
                        expr);
        return;
    }
    for (size_t k = 0; k < bits.size(); ++k)
        save_comp_io(ps, pin + "[" + std::to_string(low + static_cast<int32_t>(k)) + "]", bits[k]);
}

int32_t lookup_type(std::string& typ) {
    const auto& lib = Lib_x_convert::state.l_X_CONVERT;
    const M mode = Caeconst::state.source_lib_mode;
    int32_t pos = -1;
    if (vivado_table(mode)) {
        pos = GETKOMPPOS("V_" + typ, lib);
        if (pos < 0) {
            const std::string a = Comp_Alias("V_" + typ);
            if (!a.empty()) pos = GETKOMPPOS(a, lib);
        }
        if (pos < 0 && typ.starts_with("IOBUF_")) {
            typ = "IOBUF_";
            pos = GETKOMPPOS("V_IOBUF_", lib);
        }
        return pos;
    }
    if (mode == M::is_ZEDE_Vireon) {
        for (const char* family : {"KV_AND", "KV_OR", "KV_XOR", "KV_NAND", "KV_NOR"})
            if (typ.starts_with(family)) typ = family;
    }
    pos = GETKOMPPOS(typ, lib);
    if (pos < 0) {
        const std::string a = Comp_Alias(typ);
        if (!a.empty()) pos = GETKOMPPOS(a, lib);
    }
    return pos;
}

}  // namespace

void check_instance_names() {
    auto& st = state;
    std::vector<int32_t> order;
    for (int32_t i = 1; i <= st.komp_anz; ++i)
        if (!st.array_comp[static_cast<size_t>(i)].name.empty()) order.push_back(i);
    const auto name = [&](int32_t i) -> const std::string& { return st.array_comp[static_cast<size_t>(i)].name; };
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return name(a) < name(b); });
    for (size_t k = 1; k < order.size(); ++k) {
        if (name(order[k]) != name(order[k - 1])) continue;
        const auto& first = st.array_comp[static_cast<size_t>(order[k - 1])];
        const auto& second = st.array_comp[static_cast<size_t>(order[k])];
        parse_stop(second.quellzeile, "Instance name " + Strings_::rtrim(second.name) + " used twice, in line " +
                                          std::to_string(first.quellzeile) + " and in line " +
                                          std::to_string(second.quellzeile));
    }
}

bool EXTRACT_KOMP(std::string s) {
    auto& st = state;
    s = Strings_::lrtrim(s);
    if (s.starts_with("defparam ")) {
        get_defparam(s.substr(9));
        return true;
    }
    if (find_token(s, "endmodule", true) != std::string::npos) return false;
    const auto blank = s.find(' ');
    Parse ps;
    ps.typ = blank == std::string::npos ? std::string() : s.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : Strings_::lrtrim(s.substr(blank + 1));
    if (Strings_::lower(ps.typ) == "assign") {
        Get_assign_list(s);
        return true;
    }
    if (!ps.typ.empty()) ps.pos = lookup_type(ps.typ);
    if (ps.pos < 0) {
        parse_message(line_no(), "Component " + (ps.typ.empty() ? s : ps.typ) + " not found!");
        if (const std::string hint = unknown_cell_hint(ps.typ); !hint.empty()) Console::writeln(hint);
        st.comp_not_found = true;
        ERROR_COUNT(0x10);
        st.array_comp[0].nr = st.komp_anz;
        return false;
    }
    static const std::vector<std::string> kept{"KV_FREQ_CNT", "KV_CFG_CTRL", "KV_USR_RSTN"};
    for (const auto& k : kept)
        if (ps.typ == k) st.except_type.insert(ps.pos);

    st.komp_anz += 1;
    if (static_cast<int32_t>(st.array_comp.size()) <= st.komp_anz)
        st.array_comp.resize(static_cast<size_t>(st.komp_anz) + 1);
    TComponent& c = st.array_comp[static_cast<size_t>(st.komp_anz)];
    c = TComponent{};
    c.typ = ps.typ;
    c.nr = st.komp_anz;
    c.index = ps.pos;
    c.quellzeile = line_no();
    c.use = (static_cast<uint32_t>(Libconst::state.NameTabEntry.Op) & 0x200000u) ? 0 : 1;
    st.array_comp[0].nr = st.komp_anz;

    if (rest.starts_with("#")) {
        const auto open = rest.find('(');
        const auto close = open == std::string::npos ? open : matching_paren(rest, open);
        if (close == std::string::npos) {
            statement_error("Invalid parameter list: " + rest);
            return true;
        }
        get_doppelkreuz_param(rest.substr(open + 1, close - open - 1));
        rest = Strings_::lrtrim(rest.substr(close + 1));
    }
    const auto open = find_token(rest, "(", false);
    const auto close = open == std::string::npos ? open : matching_paren(rest, open);
    if (close == std::string::npos) {
        statement_error("Invalid instance statement: " + s);
        return true;
    }
    st.array_comp[static_cast<size_t>(st.komp_anz)].name =
        verilog_backslash_blank(Strings_::lrtrim(rest.substr(0, open)));
    const std::string list = rest.substr(open + 1, close - open - 1);
    std::vector<std::pair<std::string, std::string>> pins;
    if (!named_items(list, pins)) {
        statement_error("Component " + ps.typ + ": ports must be connected by name: " + s);
        return true;
    }
    std::map<std::string, std::string> seen;  // pin -> its first connection
    for (const auto& [pin, expr] : pins) {
        if (expr.empty()) continue;  // an open pin
        if (const auto [it, fresh] = seen.emplace(pin, expr); !fresh) {
            statement_error("Pin " + pin + " of " + ps.typ + " " +
                            Strings_::rtrim(st.array_comp[static_cast<size_t>(st.komp_anz)].name) +
                            " is connected twice, to " + it->second + " and to " + expr);
            return true;
        }
        if (ps.typ == "GND" || ps.typ == "VCC") {
            std::string a = std::string("assign ") + (ps.typ == "GND" ? "1'b0" : "1'b1") + " = " + expr + ";";
            Get_assign_list(a);
            st.assign_arr.back().idx = 2;
            st.komp_anz -= 1;
            st.array_comp[0].nr = st.komp_anz;
            return true;
        }
        connect_pin(ps, pin, expr);
    }
    return true;
}

}  // namespace Fpga_convert
