#include "support/sdf_check.h"

#include <cstdlib>
#include <sstream>

namespace TestSupport {

namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

bool starts(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

bool digits_form(const std::string& s, const std::string& form) {
    if (s.size() != form.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (form[i] == '9') {
            if (s[i] < '0' || s[i] > '9') return false;
        } else if (s[i] != form[i]) {
            return false;
        }
    }
    return true;
}

// "(a:b:c)" triples, two per delay: the text after a port or path name.
bool delay_pair(const std::string& s) {
    size_t i = 0;
    for (int t = 0; t < 2; ++t) {
        if (i >= s.size() || s[i] != '(') return false;
        for (int k = 0; k < 3; ++k) {
            ++i;
            if (i < s.size() && s[i] == '-') ++i;
            const size_t b = i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            if (i == b || i >= s.size() || s[i] != (k < 2 ? ':' : ')')) return false;
        }
        ++i;
    }
    return i < s.size() && s[i] == ')';
}

}  // namespace

std::string check_sdf(const std::string& text, const std::string& design, SdfFacts& facts) {
    const auto lines = split_lines(text);
    int64_t depth = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& l = lines[n];
        const size_t c = l.find("//");
        for (size_t i = 0; i < (c == std::string::npos ? l.size() : c); ++i) {
            depth += l[i] == '(' ? 1 : l[i] == ')' ? -1 : 0;
            if (depth < 0) return "parenthesis closed below zero in line " + std::to_string(n + 1);
        }
    }
    if (depth != 0) return std::to_string(depth) + " parentheses left open";

    const std::vector<std::string> head = {"(DELAYFILE",
                                           "  (SDFVERSION \"3.0\")",
                                           "  (DESIGN \"" + design + "\")",
                                           "  (DATE \"9999-99-99 99:99:99\")",
                                           "  (VENDOR \"Korvane\")",
                                           "  (PROGRAM \"Korvane SDF Writer\")",
                                           "  (VERSION \"3.0\")",
                                           "  (DIVIDER /)",
                                           "  (VOLTAGE 1.14)",
                                           "  (TIMESCALE 1 ps)"};
    if (lines.size() < head.size() + 1) return "shorter than its header";
    for (size_t i = 0; i < head.size(); ++i)
        if (i == 3 ? !digits_form(lines[i], head[i]) : lines[i] != head[i])
            return "header row " + std::to_string(i + 1) + ": " + lines[i];
    if (!starts(lines[10], "//  TIMING MODE: ")) return "header row 11: " + lines[10];

    // the design-wide cells, each "(INSTANCE *)", in their order
    size_t i = 11;
    for (const char* type : {"KV_DFFSR", "KV_LSR", "KPE_OUT12", "KV_IO_SEL"}) {
        if (i + 1 >= lines.size() || lines[i] != std::string("  (CELL (CELLTYPE \"") + type + "\")" ||
            lines[i + 1] != "     (INSTANCE *)")
            return std::string("design-wide cell ") + type + " missing at line " + std::to_string(i + 1);
        ++i;
        while (i < lines.size() && !starts(lines[i], "  (CELL (CELLTYPE \"") && !lines[i].empty()) ++i;
    }
    if (i >= lines.size() || !lines[i].empty()) return "no empty line after the design-wide cells";
    ++i;

    int last = 0;
    while (i < lines.size() && starts(lines[i], "  (CELL (CELLTYPE \"")) {
        const std::string at = " at line " + std::to_string(i + 1);
        if (lines[i].find("\") // ") == std::string::npos || lines[i].find("    Pos: x") == std::string::npos)
            return "cell row without legend and position" + at;
        if (i + 3 >= lines.size() || !starts(lines[i + 1], "    (INSTANCE _a") || lines[i + 2] != "      (DELAY" ||
            lines[i + 3] != "        (ABSOLUTE")
            return "cell head incomplete" + at;
        const int inst = std::atoi(lines[i + 1].c_str() + 16);
        if (lines[i + 1] != "    (INSTANCE _a" + std::to_string(inst) + ")" || inst <= last)
            return "instance not ascending: " + lines[i + 1];
        last = inst;
        facts.instances.push_back(inst);
        i += 4;
        bool ram = false;
        for (;; ++i) {
            if (i >= lines.size()) return "cell _a" + std::to_string(inst) + " not closed";
            const std::string& l = lines[i];
            if (l == "    )))") break;
            if (l == "    ))" && i + 1 < lines.size() && lines[i + 1] == "        (TIMINGCHECK") {
                ram = true;
                i += 2;
                while (i < lines.size() && lines[i] != "        ))") {
                    if (!starts(lines[i], "          (SETUPHOLD (") && !starts(lines[i], "          (WIDTH ("))
                        return "unexpected line in the checks of _a" + std::to_string(inst) + ": " + lines[i];
                    ++i;
                }
                if (i >= lines.size()) return "checks of _a" + std::to_string(inst) + " not closed";
                break;
            }
            if (starts(l, "          (PORT ")) {
                const size_t b = l.find(' ', 16);
                if (b == std::string::npos || !delay_pair(l.substr(b + 1)))
                    return "PORT line without two delay triples: " + l;
                ++facts.ports;
            } else if (starts(l, "          (IOPATH ")) {
                const size_t a = l.find(' ', 18);
                const size_t b = a == std::string::npos ? a : l.find(' ', a + 1);
                const std::string v = b == std::string::npos ? "" : l.substr(b + 1);
                const size_t e = v.find(")  //");
                if (!delay_pair(e == std::string::npos ? v : v.substr(0, e + 1)))
                    return "IOPATH line without two delay triples: " + l;
            } else if (!starts(l, "//")) {
                return "unexpected line in cell _a" + std::to_string(inst) + ": " + l;
            }
        }
        if (ram) ++facts.ram_cells;
        ++i;
    }
    if (i >= lines.size() || lines[i] != ")") return "no closing line after the cells at line " + std::to_string(i + 1);
    ++i;
    if (i + 2 >= lines.size() || lines[i] != "// " || lines[i + 1] != "// " || lines[i + 2] != "// Min/Max-Timing")
        return "no Min/Max block";
    for (i += 3; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (!starts(l, "// ") || l.find('/', 3) == std::string::npos || l.find("  min:") == std::string::npos ||
            l.find("  max:") == std::string::npos)
            return "Min/Max line: " + l;
    }
    return "";
}

}  // namespace TestSupport
