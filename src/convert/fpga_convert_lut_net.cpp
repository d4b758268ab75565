// LUT cells to netlines: constants and inversions for cells of no or one
// input, the table expression as a tree of AND, OR, XOR, DS and DS4 lines for
// two to four inputs, and a DS or DS4 over four-input parts for five and six.
#include <string>
#include <vector>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "convert/_lut.h"
#include "convert/fpga_convert.h"
#include "convert/fpga_convert_lut.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_convert {

using Caeconst::Tnetline;
using Caeconst::TPnetline;

namespace {

using Fpga_utils::inv_bit;

// A string that cannot be parsed ends the run with code 10. Since this does not return, callers
// need no fallback path after a failed check.
[[noreturn]] void bad_expression() {
    Console::writeln("ERROR: unexpectet character in boolean expression");
    Caeconst::halt_procedure(10);
}

// Raised when an expression has not shrunk to one placeholder, or when the placeholders run out;
// the number printed is the root line in w.
[[noreturn]] void not_one_character(const T_LUT_work& w) {
    Console::writeln("FATAL ERROR: " + std::to_string(w.line));
    Caeconst::halt_procedure(10);
}

void want_one_character(const T_LUT_work& w, const std::string& s) {
    if (s.size() != 1) not_one_character(w);
}

// A new component line from src. When it had to make room by moving the
// signal lines up, the input references saved in w follow them.
int32_t new_line(T_LUT_work& w, int32_t src) {
    // The end of the component lines is taken before and after gen_line; the difference is how far
    // the signal lines have moved.
    const int32_t first = Newnet::component_end();
    const int32_t f = gen_line(src, 500);
    const int32_t moved = Newnet::component_end() - first;
    if (moved > 0)
        for (size_t k = 1; k < w.inp.size(); ++k) {
            int32_t& r = w.inp[k];
            // Constants and open inputs name no line, and lines below the old end have kept their
            // place, so these references stay as they are.
            if (Newnet::is_open_or_const(r) || Fpga_utils::line(r) < first) continue;
            // The line number sits above the nine pin bits. A move by 2 lines adds 2 * 512 = 1024
            // and leaves the pin part alone; unsigned arithmetic avoids signed overflow.
            r = static_cast<int32_t>(static_cast<uint32_t>(r) + (static_cast<uint32_t>(moved) << 9));
        }
    return f;
}

// The reference an expression character stands for.
int32_t ref_of(const T_LUT_work& w, char c) {
    // A plain char may be signed, which would make the sub-net bytes negative and the test against
    // 0x80 fail.
    const auto u = static_cast<unsigned char>(c);
    if (c == '0') return Newnet::const0;
    if (c == '1') return Newnet::const1;
    size_t slot = 0;
    if (c >= 'A' && c <= 'D') slot = static_cast<size_t>(c - 'A' + 1);
    if (c >= 'a' && c <= 'd') slot = static_cast<size_t>(c - 'a' + 1);
    // "A" or "a" gives slot 1 and "D" or "d" slot 4, because inp[0] holds the count. Inversion is
    // ignored here; check_inv_inp applies it.
    if (slot != 0) {
        if (slot >= w.inp.size()) bad_expression();
        return w.inp[slot];
    }
    if (u >= 0x80) {
        // The low six bits are the sub-net number, so 0x83 and its inverted form 0xC3 both find
        // node 3.
        const size_t k = u & 0x3Fu;
        if (k == 0 || k >= w.node_ref.size()) bad_expression();
        return w.node_ref[k];
    }
    bad_expression();
}

// ref, inverted for an inverting character (an open input counts as 0).
int32_t check_inv_inp(char c, int32_t ref) {
    if (!val2inv(c)) return ref;
    if (ref == 0) ref = Newnet::const0;
    // The bit is toggled, not set, so inverting a reference that is already inverted gives the
    // plain one back.
    return static_cast<int32_t>(static_cast<uint32_t>(ref) ^ inv_bit);
}

void set_input(T_LUT_work& w, int32_t line, int32_t pin, char c) {
    auto& net = *state.Net;
    // The plain reference is inserted first and the slot is then inverted in place, so the pin
    // bookkeeping works on the uninverted reference.
    Reduce::Insert_Pinref_net(net, line, pin, ref_of(w, c));
    int32_t& slot = (*net.netline(line))[static_cast<size_t>(pin)];
    slot = check_inv_inp(c, slot);
}

// Builds one node on line with the operand characters in input order and
// makes expr its placeholder. The root keeps its output group; other lines
// get theirs here.
void close_node(T_LUT_work& w, std::string& expr, int32_t line, const std::string& operands, int32_t type_word) {
    auto& net = *state.Net;
    const auto v = static_cast<int32_t>(operands.size());
    if (line == w.line) {
        // The root already has a netline whose output is connected, so it is not replaced; only
        // its input count is stretched or cut to v.
        const TPnetline held = net[line].p;
        Tnetline& nl = *held;
        while (nl[0] < v) {
            Reduce::l_expand_insert(net, line, 0, nl[0] + 1);
            nl[0] += 1;
        }
        while (nl[0] > v) Reduce::Delete_input(net, nl, nl[0]);
    } else {
        // Layout: count, v inputs, own output reference, type word, and -4 last. With two operands
        // that is six entries. There are no sinks yet; they come when a parent node connects this
        // line.
        auto nl = std::make_shared<Tnetline>(static_cast<size_t>(v) + 4, 0);
        (*nl)[0] = v;
        (*nl)[static_cast<size_t>(v) + 1] = line << 9;
        (*nl)[static_cast<size_t>(v) + 3] = -4;
        Newnet::Replace_Net(net, line, nl);
    }
    for (int32_t p = 1; p <= v; ++p) set_input(w, line, p, operands[static_cast<size_t>(p - 1)]);
    // The netline is fetched again after the inputs are set. Output and type follow the last
    // input, so their places depend on v.
    Tnetline& nl = *net.netline(line);
    nl[static_cast<size_t>(v) + 1] = line << 9;
    nl[static_cast<size_t>(v) + 2] = type_word;
    // Six bits limit the numbering to 63: node 64 would become 0x80 + 64 = 0xC0, which reads as an
    // inverted node 0.
    if (w.node_cnt >= max_subnets) not_one_character(w);
    w.node_cnt += 1;
    w.node_expr.resize(static_cast<size_t>(w.node_cnt) + 1);
    w.node_ref.resize(static_cast<size_t>(w.node_cnt) + 1);
    // The flat form is stored before expr is overwritten, so that build_flat can find an equal
    // part later and share its line.
    w.node_expr[static_cast<size_t>(w.node_cnt)] = expr;
    w.node_ref[static_cast<size_t>(w.node_cnt)] = line << 9;
    expr = std::string(1, subnet_char(w.node_cnt));
}

// A part longer than one character built on a line of its own.
void build_part(T_LUT_work& w, std::string& part, int32_t line) {
    // A single character already names an input, a constant or a finished node, so no line is
    // spent on it.
    if (part.size() <= 1) return;
    const int32_t nw = new_line(w, line);
    gen_LUT_NET(w, part, nw);
    want_one_character(w, part);
}

// Empty pieces are kept: "A::B" gives three parts with an empty one in the middle, which lets the
// caller reject it.
std::vector<std::string> split_at(const std::string& s, char mark) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == mark)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// A flat expression (no groups) as one node on line.
void build_flat(T_LUT_work& w, std::string& expr, int32_t line) {
    const auto& st = state;
    // Two selects before the question mark mean a DS4, as in "AB?C:D:0:1". This must be tested
    // before the AND case, which would also match on the second operand.
    if (expr.size() > 3 && expr[2] == '?') {
        auto parts = split_at(expr.substr(3), ':');
        if (parts.size() != 4 || !is_operand(expr[0]) || !is_operand(expr[1])) bad_expression();
        std::string operands = expr.substr(0, 2);
        for (auto& part : parts) {
            if (part.empty()) bad_expression();
            if (part.size() > 1) {
                // a data part built before for this cell drives this input too
                for (int32_t k = 1; k <= w.node_cnt; ++k)
                    if (w.node_expr[static_cast<size_t>(k)] == part) {
                        part = std::string(1, subnet_char(k));
                        break;
                    }
                build_part(w, part, line);
            }
            operands += part;
        }
        // With the built parts replaced by their placeholders this is the flat form that
        // close_node stores. The operands are the two selects followed by the four parts in text
        // order.
        expr = expr.substr(0, 3) + parts[0] + ":" + parts[1] + ":" + parts[2] + ":" + parts[3];
        close_node(w, expr, line, operands, st.MX4_pos.type_word());
        return;
    }
    if (expr.size() < 2) bad_expression();
    // Operands side by side mean AND: "AbC" becomes one three-input AND with its second input
    // inverted.
    if (is_operand(expr[1])) {
        for (char c : expr)
            if (!is_operand(c)) bad_expression();
        close_node(w, expr, line, expr, st.AND_pos.type_word());
        return;
    }
    if (expr[1] == '+' || expr[1] == '^') {
        const char op = expr[1];
        // Operands and operators alternate, so a valid length is odd: "A+B+C" has five characters.
        // One node takes one operator only; "A+B^C" stops in the loop.
        if (expr.size() % 2 == 0) bad_expression();
        std::string operands;
        for (size_t k = 0; k < expr.size(); ++k) {
            if (k % 2 == 1 && expr[k] != op) bad_expression();
            if (k % 2 == 0) {
                if (!is_operand(expr[k])) bad_expression();
                operands += expr[k];
            }
        }
        close_node(w, expr, line, operands, (op == '+' ? st.OR_pos : st.XOR_pos).type_word());
        return;
    }
    if (expr[1] == '?') {
        const auto colon = expr.find(':');
        // The shortest valid form is "A?B:C" with the colon at index 3; an earlier or final colon
        // would leave a data part empty.
        if (colon == std::string::npos || colon < 3 || colon + 1 >= expr.size()) bad_expression();
        std::string d0 = expr.substr(2, colon - 2);
        std::string d1 = expr.substr(colon + 1);
        if (d0.find(':') != std::string::npos || d1.find(':') != std::string::npos) bad_expression();
        build_part(w, d0, line);
        build_part(w, d1, line);
        expr = std::string(1, expr[0]) + "?" + d0 + ":" + d1;
        // Both data parts are one character by now, so the operands sit at the fixed indices 0, 2
        // and 4.
        if (!is_operand(expr[0]) || !is_operand(expr[2]) || !is_operand(expr[4])) bad_expression();
        // select, the value for select 1, the value for select 0
        close_node(w, expr, line, std::string{expr[0], expr[4], expr[2]}, st.MX2_pos.type_word());
        return;
    }
    bad_expression();
}

}  // namespace

void gen_LUT_NET(T_LUT_work& w, std::string& expr, int32_t line) {
    auto& net = *state.Net;
    // The root is whatever w.line says at the moment; gen_LUT points it at a part's line while
    // that part is built.
    const bool root = line == w.line;
    for (;;) {
        if (expr.size() <= 1) {
            // Below the root a lone character is a complete result, since the parent connects it
            // to its own pin.
            if (!root) return;
            // the root line must carry a node of its own
            const auto u = expr.empty() ? 0u : static_cast<unsigned char>(expr[0]);
            const size_t k = u & 0x3Fu;
            // The final placeholder must belong to this very line. A bare input or a node on
            // another line would leave the root without logic.
            if (u < 0x80 || k >= w.node_ref.size() || w.node_ref[k] != line << 9) not_one_character(w);
            // No parent pin exists above the root to take the inversion, so it goes to the output.
            if (val2inv(expr[0])) Reduce::Invert_Output(net, *net.netline(line), 1);
            return;
        }
        const bool paren = expr.find('(') != std::string::npos;
        // Slash groups, which invert their content, wait until the parentheses are resolved.
        const bool slash = !paren && expr.find('/') != std::string::npos;
        if (!paren && !slash) {
            build_flat(w, expr, line);
            continue;
        }
        int fs = 0;
        int ls = 0;
        std::string inner =
            paren ? Fkt_ag::extract_ausdruck_rund_kl(expr, fs, ls) : Fkt_ag::extract_ausdruck_slash(expr, fs, ls);
        if (fs < 2 || inner.empty()) bad_expression();
        if (inner.size() + 2 == expr.size()) {
            // the group is the whole expression: its node is this line
            if (inner.size() > 1) {
                // Building on the same line saves a component. For "/AB/" the AND takes this line,
                // and the slashes only turn its placeholder into the inverted one.
                gen_LUT_NET(w, inner, line);
                want_one_character(w, inner);
            }
            expr = std::string(1, slash ? val_char_inv(inner[0]) : inner[0]);
            continue;
        }
        // a group of one character builds nothing
        build_part(w, inner, line);
        const char c = slash ? val_char_inv(inner[0]) : inner[0];
        // fs and ls are 1-based and exclude the delimiters. In "A+(BC)" they are 4 and 5, so four
        // characters from index 2 give way to one.
        expr.replace(static_cast<size_t>(fs - 2), static_cast<size_t>(ls - fs + 3), 1, c);
    }
}

void gen_LUT(T_LUT_work& w) {
    auto& st = state;
    auto& net = *st.Net;
    w.line = st.array_comp[static_cast<size_t>(w.comp)].nr;
    const int32_t line = w.line;
    const TPnetline held = net[line].p;
    Tnetline& nl = *held;
    const int32_t n = nl[0];
    // The references are copied before the pins are released below; from then on the expression
    // letters are resolved through this copy.
    w.inp.assign(nl.begin(), nl.begin() + n + 1);
    w.node_expr.assign(1, std::string());
    w.node_ref.assign(1, 0);
    w.node_cnt = 0;
    const uint64_t value = w.lut_value;

    if (n == 0) {
        const int32_t c = value == 0 ? Newnet::const0 : Newnet::const1;
        // A cell without inputs has no pin to carry the constant, so one is inserted as pin 1, the
        // pin handed to DeChain. The line may be deleted only afterwards.
        Reduce::l_expand_insert(net, line, c, 1);
        nl[0] = 1;
        Reduce::DeChain(net, 1, line, false);
        Newnet::Del_net_line(net, line);
        cnt_LUT_value(value, 0);
        write_lut_net(w, line, 0, value, value == 0 ? "_0_" : "_1_");
        return;
    }
    if (n == 1) {
        std::string text;
        bool inverted = false;
        // Bit 0 is the output for input 0 and bit 1 for input 1: 0 and 3 are constants, 1 inverts
        // and 2 passes the input through.
        if (value == 0 || value == 3) {
            Reduce::Delete_input_ref(net, nl, 1);
            nl[1] = value == 0 ? Newnet::const0 : Newnet::const1;
        } else {
            inverted = value == 1;
            text = inverted ? "a" : "A";
        }
        Reduce::DeChain(net, 1, line, inverted);
        Newnet::Del_net_line(net, line);
        cnt_LUT_value(value, 1);
        write_lut_net(w, line, 1, value, text);
        return;
    }
    // Larger cells return before any pin is released, so their netline stays unchanged.
    if (n > 6) return;
    // The pins are cleared because the nodes connect the inputs anew, in the order and number the
    // expression needs.
    for (int32_t k = 1; k <= n; ++k) {
        Reduce::Delete_input_ref(net, nl, k);
        nl[static_cast<size_t>(k)] = 0;
    }
    if (n <= 4) {
        std::string expr = Lut::row(n < 2 ? 4 : n, static_cast<uint32_t>(value)).bool_str;
        // The report comes first, since gen_LUT_NET reduces expr to a placeholder byte.
        write_lut_net(w, line, n, value, expr);
        gen_LUT_NET(w, expr, line);
        cnt_LUT_value(value, n);
        return;
    }

    // five or six inputs: a DS or DS4 over four-input parts
    write_lut_net(w, line, n, value, "");
    T_LUT_arr parts(n == 5 ? 3 : 7);
    optimized_split_LUT(value, n, parts);
    if (st._verbose) {
        const std::string lead(11, ' ');
        const auto data_lines = [&](size_t first) {
            for (size_t d = 0; d + first < parts.size(); ++d)
                report_line(w, lead + "   D" + std::to_string(d) + "  " +
                                   Strings_::h16(static_cast<uint16_t>(parts[first + d].LUT_value)) + "  " +
                                   parts[first + d].bool_str);
        };
        if (n == 6) {
            const int32_t s0 = parts[1].inpin - 1;
            int32_t s1 = parts[3].inpin - 1;
            // The second select is counted among the five inputs left after the first. With
            // selects 2 and 3, s0 is 1 and s1 goes from 2 to 3, so the report names inputs 1 and
            // 3.
            if (s1 >= s0) s1 += 1;
            report_line(w, lead + "   S0 " + w.pin_prefix + std::to_string(s0));
            report_line(w, lead + "   S1 " + w.pin_prefix + std::to_string(s1));
            data_lines(3);
        } else {
            report_line(w, lead + "   S  " + w.pin_prefix + std::to_string(parts[1].inpin - 1));
            data_lines(1);
        }
    }
    // the selects leave the inputs; the four data inputs stay in their order
    const auto take = [&](int32_t k) {
        w.inp.push_back(w.inp[static_cast<size_t>(k)]);  // kept at the end so that new lines adjust it
        w.inp.erase(w.inp.begin() + k);
    };
    // The second position counts without the first select, so this order is fixed. Afterwards
    // slots 1 to 4 hold the data inputs, slot 5 the first select and slot 6 the second.
    take(parts[1].inpin);
    if (n == 6) take(parts[3].inpin);
    w.inp[0] = 4;
    const int32_t count = n == 5 ? 2 : 4;
    const int32_t first = n == 5 ? 2 : 3;
    for (int32_t p = 1; p <= count; ++p) {
        const int32_t pin = first + p - 1;
        const int32_t nw = new_line(w, line);
        // The part's line starts with the root pin as its sink, and the root pin is pointed at the
        // line below; both ends of the link must agree.
        auto part_nl = std::make_shared<Tnetline>(Tnetline{4, 0, 0, 0, 0, nw << 9, 0, line * 512 + pin, -4});
        Newnet::Replace_Net(net, nw, part_nl);
        nl[static_cast<size_t>(pin)] = nw << 9;
        const T_LUT_data& part = parts[static_cast<size_t>(n == 5 ? p : p + 2)];
        std::string expr = Lut::row(4, static_cast<uint32_t>(part.LUT_value & 0xFFFFu)).bool_str;
        if (expr.size() == 1) {
            // a constant or a single input needs no line
            if (expr == "0" || expr == "1")
                nl[static_cast<size_t>(pin)] = ref_of(w, expr[0]);
            else
                Reduce::Insert_Pinref(net, nl, pin, check_inv_inp(expr[0], ref_of(w, expr[0])));
            // The root pin has its direct source by now, so the reserved line is dropped.
            Newnet::Del_net_line(net, nw);
            continue;
        }
        // As temporary root the part keeps its output group, and with it the link to the root pin,
        // and can take an inversion on its output. w.line must be restored before the next part.
        w.line = nw;
        w.lut_value = part.LUT_value;
        gen_LUT_NET(w, expr, nw);
        cnt_LUT_value(part.LUT_value, 4);
        w.line = line;
    }
    // The selects are read only after the last new_line call, because each call may shift the
    // references in w.inp.
    const int32_t sel1 = w.inp[5];
    if (n == 6) {
        const int32_t sel2 = w.inp[6];
        Reduce::Insert_Pinref(net, nl, 1, sel1);
        Reduce::Insert_Pinref(net, nl, 2, sel2);
        // Parts 3 to 6 lie on pins 3 to 6 in the order first select plus twice the second: selects
        // 1 and 0 choose part 4.
        nl[8] = st.MX4_pos.type_word();
        return;
    }
    // with the select inverted, the value for select 1 is the part for x = 0
    Reduce::Insert_Pinref(net, nl, 1, check_inv_inp('a', sel1));
    // Pins 4 and 5 are removed; the second call uses index 4 again because pin 5 has slid down.
    // Output and type move to 4 and 5, and mem drops by two four-byte entries.
    Newnet::l_del(nl, 4);
    Newnet::l_del(nl, 4);
    nl[0] = 3;
    net[line].mem -= 8;
    nl[5] = st.MX2_pos.type_word();
}

}  // namespace Fpga_convert
