/*
 * Turns the text of a netlist into nodes and wires of a NetBuilder. Comments are stripped first
 * and the text is cut at semicolons; port declarations and cell instances add nodes as they are
 * met, and their connections are noted by net name, as the net's driver or as one of its sinks.
 * Sinks are joined to drivers after the last statement, so an instance may read a net that a later
 * one drives.
 */
#include "support/generic_netlist.h"

#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace TestSupport {

namespace {

struct CellPins {
    std::string cell;  // the generic library's cell
    // A pin's place in its list, counted from 1, is its number in the NetBuilder, so the order
    // matters: CK, fourth among DRSE's inputs, becomes input 4.
    std::vector<std::string> in, out;
};

// The flow's cells with their pins in the converter's order.
const std::map<std::string, CellPins>& flow_cells() {
    // The key is the type name in the file, the first member the library cell to build; they
    // differ for KV_INV, which becomes INV1.
    static const std::map<std::string, CellPins> m = {
        {"AND", {"AND", {"I0", "I1"}, {"O"}}},
        {"OR", {"OR", {"I0", "I1"}, {"O"}}},
        {"XOR", {"XOR", {"I0", "I1"}, {"O"}}},
        {"KV_INV", {"INV1", {"I"}, {"O"}}},
        {"DS", {"DS", {"SEL", "IB", "IA"}, {"O"}}},
        {"DRSE", {"DRSE", {"SB", "RB", "D", "CK", "E"}, {"Q"}}},
        {"DLTRSE", {"DLTRSE", {"D", "G", "RB", "SB", "E"}, {"Q"}}},
        {"IBF", {"IBF", {"I"}, {"Y"}}},
        {"OBF", {"OBF", {"A"}, {"O"}}},
    };
    return m;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

// Nodes go into out while the text is read, so after a false return out may already hold ports and
// cells.
bool read_generic_netlist(const std::string& path, NetBuilder& out, std::string& error) {
    std::ifstream f(path);
    if (!f) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << f.rdbuf();
    std::string body;
    const std::string raw = text.str();
    for (size_t i = 0; i < raw.size();) {
        // A block comment becomes one blank, which keeps the words on both sides apart; one
        // without an end swallows the rest of the text. Stripping comes before the split because a
        // semicolon inside a comment would cut a statement in two.
        if (raw.compare(i, 2, "/*") == 0) {
            const size_t e = raw.find("*/", i + 2);
            i = e == std::string::npos ? raw.size() : e + 2;
            body += ' ';
        } else if (raw.compare(i, 2, "//") == 0) {
            const size_t e = raw.find('\n', i);
            i = e == std::string::npos ? raw.size() : e;
        } else {
            body += raw[i++];
        }
    }

    using Pin = std::pair<NetBuilder::Node, int32_t>;
    std::map<std::string, Pin> driver;                // net -> driving output
    std::vector<std::pair<std::string, Pin>> sinks;   // net -> input it feeds
    std::istringstream statements(body);
    std::string st;
    while (std::getline(statements, st, ';')) {
        st = trim(st);
        const std::string word = st.substr(0, st.find_first_of(" \t\r\n("));
        if (st.empty() || word == "module" || word == "wire" || word == "endmodule") continue;
        if (word == "input" || word == "output") {
            std::string rest = trim(st.substr(word.size()));
            std::vector<std::string> bits;
            if (!rest.empty() && rest[0] == '[') {
                const size_t colon = rest.find(':'), close = rest.find(']');
                if (colon == std::string::npos || close == std::string::npos || colon > close) {
                    error = "bad range: " + st;
                    return false;
                }
                const int left = std::stoi(rest.substr(1, colon - 1));
                const int right = std::stoi(rest.substr(colon + 1, close - colon - 1));
                const std::string name = trim(rest.substr(close + 1));
                // The end test follows the push, so both bounds are included and either direction
                // works: [3:0] gives bits 3, 2, 1, 0, [0:1] gives 0, 1, and [0:0] a single bit.
                for (int i = left;; i += left >= right ? -1 : 1) {
                    bits.push_back(name + "[" + std::to_string(i) + "]");
                    if (i == right) break;
                }
            } else {
                bits.push_back(rest);
            }
            for (const auto& b : bits) {
                // Seen from inside the module, an input port drives its net and an output port
                // reads it.
                if (word == "input")
                    driver[b] = {out.input(b), 1};
                else
                    sinks.push_back({b, {out.output(b), 1}});
            }
            continue;
        }
        // TYPE NAME ( .PIN(NET), ... )
        const size_t open = st.find('(');
        if (open == std::string::npos || st.back() != ')') {
            error = "unexpected statement: " + st;
            return false;
        }
        const std::string instance = trim(st.substr(word.size(), open - word.size()));
        auto it = flow_cells().find(word);
        if (it == flow_cells().end()) {
            error = "cell type " + word + " is not one of the generic flow's";
            return false;
        }
        const CellPins& c = it->second;
        const NetBuilder::Node node = out.cell(c.cell, static_cast<int32_t>(c.out.size()));
        for (size_t dot = st.find('.', open); dot != std::string::npos; dot = st.find('.', dot + 1)) {
            const size_t po = st.find('(', dot), pc = st.find(')', dot);
            if (po == std::string::npos || pc == std::string::npos || pc < po) {
                error = "bad connection in " + instance;
                return false;
            }
            const std::string pin = trim(st.substr(dot + 1, po - dot - 1));
            const std::string net = trim(st.substr(po + 1, pc - po - 1));
            // Going on from the closing bracket skips the net's name, so a dot in it is not
            // mistaken for the next pin.
            dot = pc;
            bool found = false;
            for (size_t i = 0; i < c.in.size(); ++i)
                if (c.in[i] == pin) {
                    sinks.push_back({net, {node, static_cast<int32_t>(i) + 1}});
                    found = true;
                }
            for (size_t o = 0; o < c.out.size(); ++o)
                if (c.out[o] == pin) {
                    // An input port's net counts as driven once its declaration is read, so a cell
                    // output on it is refused too.
                    if (!driver.emplace(net, Pin{node, static_cast<int32_t>(o) + 1}).second) {
                        error = "net " + net + " has two drivers";
                        return false;
                    }
                    found = true;
                }
            if (!found) {
                error = "cell " + instance + " has no pin " + pin;
                return false;
            }
        }
    }
    for (const auto& [net, to] : sinks) {
        if (net == "1'b0" || net == "1'b1") {
            out.tie(to.first, to.second, net == "1'b1");
            continue;
        }
        // A net without a driver leaves its input unconnected, which is not an error here.
        auto d = driver.find(net);
        if (d != driver.end()) out.wire(d->second.first, d->second.second, to.first, to.second);
    }
    return true;
}

}  // namespace TestSupport
