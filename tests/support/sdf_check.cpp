// GCC 12 sees an uninitialised member inside <regex> at -O1 (a false alarm).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "support/sdf_check.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

namespace TestSupport {

namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> v;
    std::string cur;
    std::istringstream in(text);
    while (std::getline(in, cur)) v.push_back(cur);
    return v;
}

std::string rj(int64_t v, size_t w) {
    std::string s = std::to_string(v);
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}
std::string lj(const std::string& s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

struct Findings {
    std::vector<std::string> v;
    void at(size_t line0, const std::string& s) { v.push_back("line " + std::to_string(line0 + 1) + ": " + s); }
    void add(const std::string& s) { v.push_back(s); }
};

// Parentheses outside strings and // comments.
void check_balance(const std::vector<std::string>& L, Findings& f) {
    int64_t depth = 0;
    bool closed = false;  // the outermost expression has ended
    for (size_t i = 0; i < L.size(); ++i) {
        const std::string& s = L[i];
        bool in_str = false;
        for (size_t k = 0; k < s.size(); ++k) {
            const char c = s[k];
            if (in_str) {
                if (c == '"') in_str = false;
                continue;
            }
            if (c == '"') {
                in_str = true;
            } else if (c == '/' && k + 1 < s.size() && s[k + 1] == '/') {
                break;
            } else if (c == '(') {
                if (closed) {
                    f.at(i, "an expression after the closing parenthesis of DELAYFILE");
                    return;
                }
                ++depth;
            } else if (c == ')') {
                if (--depth < 0) {
                    f.at(i, "a closing parenthesis without its opening one");
                    return;
                }
                if (depth == 0) closed = true;
            } else if (c != ' ' && c != '\t' && c != '\r' && depth == 0) {
                f.at(i, "text outside the DELAYFILE expression");
                return;
            }
        }
        if (in_str) f.at(i, "an unterminated string");
    }
    if (depth != 0) f.add("the parentheses are not balanced: " + std::to_string(depth) + " left open at the end");
}

const std::string num = "(-?[0-9]+)";
const std::string tri = "\\(" + num + ":" + num + ":" + num + "\\)";

// A value text of the cell-type-wide block: its numbers and record names.
struct Value {
    std::vector<int64_t> n;
    std::vector<std::string> names;
};

bool parse_value(char kind, const std::string& rest, Value& v) {
    static const std::regex D("^" + tri + tri + "\\)  // (.*)$");
    static const std::regex V("^" + tri + "\\)  // (.*)$");
    static const std::regex W("^" + tri + " " + tri + "\\)  // (.*?)  (.*)$");
    const std::regex& re = kind == 'D' ? D : kind == 'V' ? V : W;
    std::smatch m;
    if (!std::regex_match(rest, m, re)) return false;
    const size_t nn = kind == 'V' ? 3 : 6;
    for (size_t k = 1; k <= nn; ++k) v.n.push_back(std::strtoll(m[k].str().c_str(), nullptr, 10));
    for (size_t k = nn + 1; k < m.size(); ++k) v.names.push_back(m[k].str());
    return true;
}

struct Row {
    const char* text;  // the literal text, or the prefix before the value
    char kind;         // 'L' literal, 'D' delay, 'V' triple, 'W' two triples
    const char* group; // lines of one group carry the same value
};

// The cell-type-wide block, line by line.
const std::vector<Row>& common_rows() {
    static const std::vector<Row> rows = {
        {"  (CELL (CELLTYPE \"KV_DFFSR\")", 'L', ""},
        {"     (INSTANCE *)", 'L', ""},
        {"     (DELAY      ", 'L', ""},
        {"      (ABSOLUTE  ", 'L', ""},
        {"        (IOPATH (posedge CP) Q ", 'D', "cp_q"},
        {"        (IOPATH SN Q ", 'D', "dffsr_set"},
        {"        (IOPATH RN Q ", 'D', "dffsr_set"},
        {"      )", 'L', ""},
        {"     )", 'L', ""},
        {"     (TIMINGCHECK ", 'L', ""},
        {"        (PERIOD (posedge CP) ", 'V', "period"},
        {"        (WIDTH (negedge CP) ", 'V', "width"},
        {"        (WIDTH (posedge CP) ", 'V', "width"},
        {"        (WIDTH (negedge SN) ", 'V', "width"},
        {"        (WIDTH (negedge RN) ", 'V', "width"},
        {"        (SETUPHOLD (posedge D) (posedge CP)  ", 'W', "sh_d"},
        {"        (SETUPHOLD (negedge D) (posedge CP)  ", 'W', "sh_d"},
        {"        (SETUPHOLD (posedge SN) (posedge RN) ", 'W', "sh_snrn"},
        {"        (SETUPHOLD (posedge RN) (posedge SN) ", 'W', "sh_rnsn"},
        {"        (RECREM (posedge RN) (posedge CP) ", 'W', "recrem"},
        {"        (RECREM (posedge SN) (posedge CP) ", 'W', "recrem"},
        {"    )", 'L', ""},
        {"  )", 'L', ""},
        {"  (CELL (CELLTYPE \"KV_LSR\")", 'L', ""},
        {"     (INSTANCE *)", 'L', ""},
        {"      (DELAY", 'L', ""},
        {"      (ABSOLUTE ", 'L', ""},
        {"        (IOPATH (posedge CP) Q ", 'D', "cp_q"},
        {"        (IOPATH D  Q ", 'D', ""},
        {"        (IOPATH SN Q ", 'D', "lsr_set"},
        {"        (IOPATH RN Q ", 'D', "lsr_set"},
        {"      )", 'L', ""},
        {"    )", 'L', ""},
        {"   (TIMINGCHECK ", 'L', ""},
        {"        (WIDTH (posedge CP) ", 'V', "width"},
        {"        (WIDTH (negedge SN) ", 'V', "width"},
        {"        (WIDTH (negedge RN) ", 'V', "width"},
        {"        (SETUPHOLD (posedge D) (negedge CP)  ", 'W', "sh_d"},
        {"        (SETUPHOLD (negedge D) (negedge CP)  ", 'W', "sh_d"},
        {"        (SETUPHOLD (posedge SN) (posedge RN) ", 'W', "sh_snrn"},
        {"        (SETUPHOLD (posedge RN) (posedge SN) ", 'W', "sh_rnsn"},
        {"        (RECREM (posedge RN) (negedge CP) ", 'W', "recrem"},
        {"        (RECREM (posedge SN) (negedge CP) ", 'W', "recrem"},
        {"       )", 'L', ""},
        {"    )", 'L', ""},
        {"  (CELL (CELLTYPE \"KPE_OUT12\")", 'L', ""},
        {"     (INSTANCE *)", 'L', ""},
        {"      (DELAY", 'L', ""},
        {"      (ABSOLUTE ", 'L', ""},
        {"        (IOPATH Q1 OUT1 ", 'D', ""},
        {"        (IOPATH Q2 OUT2 ", 'D', ""},
        {"        (IOPATH Q1 COUTY1 ", 'D', "q1couty1"},
        {"      )", 'L', ""},
        {"     )", 'L', ""},
        {"    )", 'L', ""},
        {"  (CELL (CELLTYPE \"KV_IO_SEL\")", 'L', ""},
        {"     (INSTANCE *)", 'L', ""},
        {"      (DELAY", 'L', ""},
        {"      (ABSOLUTE ", 'L', ""},
        {"        (IOPATH Q1_obf GPIO_OUT ", 'D', "io_out"},
        {"        (IOPATH Q2_obf GPIO_OUT ", 'D', "io_out"},
        {"        (IOPATH Q1_ibf IN1_O    ", 'D', "io_in"},
        {"        (IOPATH Q2_ibf IN2_O    ", 'D', "io_in"},
        {"      )", 'L', ""},
        {"     )", 'L', ""},
        {"    )", 'L', ""},
        {"", 'L', ""},
    };
    return rows;
}

// Checks the block from line `start`; returns the line after it.
size_t check_common(const std::vector<std::string>& L, size_t start, Findings& f) {
    const auto& rows = common_rows();
    std::map<std::string, std::pair<size_t, Value>> groups;
    for (size_t r = 0; r < rows.size(); ++r) {
        const size_t i = start + r;
        if (i >= L.size()) {
            f.add("the cell-type-wide block ends early: the file ends before \"" + std::string(rows[r].text) + "\"");
            return L.size();
        }
        const Row& row = rows[r];
        const std::string& s = L[i];
        if (row.kind == 'L') {
            if (s != row.text) f.at(i, "\"" + s + "\" where the cell-type-wide block has \"" + row.text + "\"");
            continue;
        }
        const std::string pre = row.text;
        Value v;
        if (s.compare(0, pre.size(), pre) != 0 || !parse_value(row.kind, s.substr(pre.size()), v)) {
            f.at(i, "\"" + s + "\" is not \"" + pre + "\" followed by its value and record names");
            continue;
        }
        const std::string g = row.group;
        if (g.empty()) continue;
        if (g == "q1couty1" && v.names != std::vector<std::string>{"Q1_COUTY1"})
            f.at(i, "the derived arc is not named Q1_COUTY1");
        auto it = groups.find(g);
        if (it == groups.end()) {
            groups.emplace(g, std::make_pair(i, v));
        } else if (it->second.second.n != v.n || it->second.second.names != v.names) {
            f.at(i, "its value differs from that of line " + std::to_string(it->second.first + 1));
        }
    }
    // the doubled period, the width triple in every RECREM
    const auto w = groups.find("width");
    const auto p = groups.find("period");
    const auto rr = groups.find("recrem");
    if (w != groups.end() && p != groups.end()) {
        const Value& wv = w->second.second;
        const Value& pv = p->second.second;
        if (pv.n.size() == 3 && wv.n.size() == 3 &&
            (pv.n[0] != 2 * wv.n[0] || pv.n[1] != 2 * wv.n[1] || pv.n[2] != 2 * wv.n[2]))
            f.at(p->second.first, "the PERIOD triple is not twice the WIDTH triple");
        if (pv.names != wv.names) f.at(p->second.first, "the PERIOD record name differs from the WIDTH one");
    }
    if (w != groups.end() && rr != groups.end()) {
        const Value& wv = w->second.second;
        const Value& rv = rr->second.second;
        std::vector<int64_t> twice = wv.n;
        twice.insert(twice.end(), wv.n.begin(), wv.n.end());
        if (rv.n != twice) f.at(rr->second.first, "a RECREM triple differs from the WIDTH triple");
        if (wv.names.size() == 1 && rv.names != std::vector<std::string>{wv.names[0], wv.names[0]})
            f.at(rr->second.first, "a RECREM line does not name the WIDTH record twice");
    }
    return start + rows.size();
}

bool starts(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

struct ParsedCell {
    size_t at = 0;  // 0-based line of the head
    int32_t line = -1;
    int32_t x = 0, y = 0;
    bool ram = false;
    std::vector<std::string> ports;
};

// One CELL from line i; returns the line after it.
size_t parse_cell(const std::vector<std::string>& L, size_t i, ParsedCell& c, Findings& f) {
    static const std::regex head("^  \\(CELL \\(CELLTYPE \"[^\"]*\"\\) // (.*)    Pos: x(-?[0-9]+)y(-?[0-9]+)$");
    static const std::regex inst("^    \\(INSTANCE _a([0-9]+)\\)$");
    static const std::regex port("^          \\(PORT ([^ ()]+) " + tri + tri + "\\)$");
    static const std::regex iopath("^          \\(IOPATH [^ ()]+ [^ ()]+ " + tri + tri + "\\)(  // in [0-9]+ out [0-9]+)?$");
    static const std::regex check("^          \\((SETUPHOLD|WIDTH) \\((pos|neg)edge [^ ()]+\\) (\\((pos|neg)edge [^ ()]+\\) )?(" +
                                  tri + ")+\\) // merged_entry: [0-9]+$");
    c.at = i;
    std::smatch m;
    if (!std::regex_match(L[i], m, head)) {
        f.at(i, "\"" + L[i] + "\" is no CELL head with its legend and position");
    } else {
        c.x = std::atoi(m[2].str().c_str());
        c.y = std::atoi(m[3].str().c_str());
    }
    ++i;
    if (i < L.size() && std::regex_match(L[i], m, inst)) {
        c.line = std::atoi(m[1].str().c_str());
        ++i;
    } else {
        f.at(std::min(i, L.size() - 1), "the CELL has no INSTANCE _a<line>");
    }
    const std::string who = c.line >= 0 ? "cell _a" + std::to_string(c.line) : "the cell";
    for (const char* t : {"      (DELAY", "        (ABSOLUTE"}) {
        if (i < L.size() && L[i] == t) {
            ++i;
        } else {
            f.at(std::min(i, L.size() - 1), who + ": \"" + t + "\" missing");
        }
    }
    bool paths = false;  // past the connection lines
    for (; i < L.size(); ++i) {
        const std::string& s = L[i];
        if (s == "    )))") return i + 1;
        if (s == "    ))") {
            c.ram = true;
            ++i;
            if (i >= L.size() || L[i] != "        (TIMINGCHECK") {
                f.at(std::min(i, L.size() - 1), who + ": \"    ))\" without the TIMINGCHECK section after it");
                return i;
            }
            for (++i; i < L.size(); ++i) {
                if (L[i] == "        ))") return i + 1;
                if (!std::regex_match(L[i], check)) {
                    f.at(i, who + ": \"" + L[i] + "\" in its TIMINGCHECK section");
                    if (starts(L[i], "  (CELL") || L[i] == ")") return i;
                }
            }
            f.add(who + ": its TIMINGCHECK section is not closed by \"        ))\"");
            return i;
        }
        if (starts(s, "  (CELL") || s == ")") {
            f.at(i, who + " is not closed by \"    )))\" or a TIMINGCHECK section");
            return i;
        }
        if (starts(s, "//")) {
            if (s == "// internal delay pathes") paths = true;
            continue;
        }
        if (std::regex_match(s, m, port)) {
            if (paths) f.at(i, who + ": a PORT line after the internal paths");
            c.ports.push_back(m[1].str());
            continue;
        }
        if (std::regex_match(s, iopath)) {
            paths = true;
            continue;
        }
        f.at(i, who + ": \"" + s + "\" is neither a PORT nor an IOPATH line");
    }
    f.add(who + " is not closed at the end of the file");
    return i;
}

void check_minmax(const std::vector<std::string>& L, size_t i, const SdfExpect& e, Findings& f) {
    for (const char* t : {"// ", "// ", "// Min/Max-Timing"}) {
        if (i >= L.size()) {
            f.add("the Min/Max block is missing");
            return;
        }
        if (L[i] != t) f.at(i, "\"" + L[i] + "\" where the Min/Max block has \"" + t + "\"");
        ++i;
    }
    static const std::regex re("^// +([0-9]+)/([0-9]+) +([0-9]+)  min: *(-?[0-9]+)  max: *(-?[0-9]+)(  skew: *(-?[0-9]+))?$");
    std::pair<int64_t, int64_t> last{-1, -1};
    for (; i < L.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(L[i], m, re)) {
            f.at(i, "\"" + L[i] + "\" is no Min/Max line");
            continue;
        }
        const int64_t line = std::atoll(m[1].str().c_str()), t = std::atoll(m[2].str().c_str());
        const int64_t fo = std::atoll(m[3].str().c_str());
        const int64_t mn = std::atoll(m[4].str().c_str()), mx = std::atoll(m[5].str().c_str());
        std::string want = "// " + rj(line, 12) + "/" + std::to_string(t) + rj(fo, 7) + "  min:" + rj(mn, 5) +
                           "  max:" + rj(mx, 5);
        if (mx - mn >= 1) want += "  skew:" + rj(mx - mn, 5);
        if (L[i] != want) f.at(i, "\"" + L[i] + "\" where its numbers give \"" + want + "\"");
        if (mx < 1 || mn > mx) f.at(i, "min " + std::to_string(mn) + " and max " + std::to_string(mx) + " are no range");
        const std::pair<int64_t, int64_t> k{line, t};
        if (k <= last) f.at(i, "out of order after " + std::to_string(last.first) + "/" + std::to_string(last.second));
        last = k;
        if (!e.fanouts.empty()) {
            const auto it = e.fanouts.find({static_cast<int32_t>(line), static_cast<int32_t>(t)});
            if (it == e.fanouts.end())
                f.at(i, "output " + std::to_string(line) + "/" + std::to_string(t) + " has no fan-out");
            else if (it->second != fo)
                f.at(i, "output " + std::to_string(line) + "/" + std::to_string(t) + " has a fan-out of " +
                            std::to_string(it->second));
        }
    }
}

}  // namespace

std::vector<std::string> check_sdf(const std::string& text, const SdfExpect& e) {
    Findings f;
    const std::vector<std::string> L = split_lines(text);
    check_balance(L, f);

    // header rows 1-11
    static const std::regex date("^  \\(DATE \"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\"\\)$");
    static const std::regex mode("^//  TIMING MODE: (BEST|TYPICAL|WORST) (LOW POWER|ECO|SPEED)$");
    const std::vector<std::string> head = {"(DELAYFILE",
                                           "  (SDFVERSION \"3.0\")",
                                           "  (DESIGN \"" + e.design + "\")",
                                           "",
                                           "  (VENDOR \"Korvane\")",
                                           "  (PROGRAM \"Korvane SDF Writer\")",
                                           "  (VERSION \"3.0\")",
                                           "  (DIVIDER /)",
                                           "  (VOLTAGE 1.14)",
                                           "  (TIMESCALE 1 ps)",
                                           ""};
    for (size_t r = 0; r < head.size(); ++r) {
        if (r >= L.size()) {
            f.add("the file ends within the header (" + std::to_string(L.size()) + " lines)");
            return f.v;
        }
        if (r == 3) {
            if (!std::regex_match(L[r], date)) f.at(r, "\"" + L[r] + "\" is no DATE row");
        } else if (r == 10) {
            if (!std::regex_match(L[r], mode) || (!e.timing_mode.empty() && L[r] != "//  TIMING MODE: " + e.timing_mode))
                f.at(r, "\"" + L[r] + "\" is not the timing-mode row" +
                            (e.timing_mode.empty() ? std::string() : " of " + e.timing_mode));
        } else if (L[r] != head[r]) {
            f.at(r, "\"" + L[r] + "\" where the header has \"" + head[r] + "\"");
        }
    }
    size_t i = check_common(L, head.size(), f);

    // the cells
    std::vector<ParsedCell> cells;
    while (i < L.size() && L[i] != ")") {
        if (!starts(L[i], "  (CELL")) {
            f.at(i, "\"" + L[i] + "\" where a CELL or the closing \")\" stands");
            ++i;
            continue;
        }
        ParsedCell c;
        i = parse_cell(L, i, c, f);
        cells.push_back(c);
    }
    if (i >= L.size()) {
        f.add("the closing \")\" of DELAYFILE is missing");
    } else {
        check_minmax(L, i + 1, e, f);
    }

    // the cells against the eligible elements, both in line order
    std::map<int32_t, const SdfCellExpect*> want;
    for (const SdfCellExpect& c : e.cells) want.emplace(c.line, &c);
    std::set<int32_t> seen;
    int32_t prev = -1;
    for (const ParsedCell& c : cells) {
        if (c.line < 0) continue;
        const std::string who = "cell _a" + std::to_string(c.line);
        if (!seen.insert(c.line).second) {
            f.at(c.at, who + " twice");
            continue;
        }
        if (c.line < prev) f.at(c.at, who + " after _a" + std::to_string(prev));
        prev = c.line;
        const auto it = want.find(c.line);
        if (it == want.end()) {
            f.at(c.at, who + ": line " + std::to_string(c.line) + " is no eligible element");
            continue;
        }
        const SdfCellExpect& x = *it->second;
        if (c.x != x.x || c.y != x.y)
            f.at(c.at, who + " at x" + std::to_string(c.x) + "y" + std::to_string(c.y) + ", its site is x" +
                           std::to_string(x.x) + "y" + std::to_string(x.y));
        if (c.ram != x.ram)
            f.at(c.at, who + (x.ram ? " is a RAM closed without its TIMINGCHECK section"
                                    : " is closed after a TIMINGCHECK section"));
        if (c.ports.size() != x.ports.size()) {
            f.at(c.at, who + " has " + std::to_string(c.ports.size()) + " PORT lines for " +
                           std::to_string(x.ports.size()) + " connected inputs");
        } else {
            for (size_t k = 0; k < c.ports.size(); ++k)
                if (!x.ports[k].empty() && x.ports[k] != c.ports[k])
                    f.at(c.at, who + ": PORT " + c.ports[k] + " where input " + x.ports[k] + " stands");
        }
    }
    for (const SdfCellExpect& c : e.cells)
        if (!seen.count(c.line)) f.add("no CELL with INSTANCE _a" + std::to_string(c.line));
    return f.v;
}

std::string used_label(int32_t elem) {
    static const std::array<const char*, 16> labels = {"",       "kpe",    "sb_sml",   "sb_big",  "outmux", "inmux",
                                                       "io",     "sb_sml", "sb_big",   "sb_drive", "kpe_RAM", "CP_line",
                                                       "",       "",       "GLB",      "IO_SEL"};
    return elem >= 0 && elem < 16 ? labels[static_cast<size_t>(elem)] : "";
}

bool read_used(const std::string& text, std::vector<UsedCell>& cells, std::vector<UsedElem>& elems,
               std::vector<std::string>& findings) {
    static const std::regex cell_re("^(\\S*) +(-?[0-9]+) +(-?[0-9]+) +0 +0  _a([0-9]+)$");
    static const std::regex elem_re("^(\\S+) +(-?[0-9]+) +(-?[0-9]+) +(-?[0-9]+) +(-?[0-9]+)$");
    Findings f;
    const auto L = split_lines(text);
    for (size_t i = 0; i < L.size(); ++i) {
        std::smatch m;
        if (std::regex_match(L[i], m, cell_re)) {
            UsedCell c{m[1].str(), std::atoi(m[2].str().c_str()), std::atoi(m[3].str().c_str()),
                       std::atoi(m[4].str().c_str())};
            const std::string want = lj(c.label, 10) + rj(c.x, 5) + rj(c.y, 5) + rj(0, 3) + rj(0, 3) + "  _a" +
                                     std::to_string(c.line);
            if (L[i] != want) f.at(i, "\"" + L[i] + "\" is not aligned as \"" + want + "\"");
            cells.push_back(c);
        } else if (std::regex_match(L[i], m, elem_re)) {
            UsedElem e{m[1].str(), std::atoi(m[2].str().c_str()), std::atoi(m[3].str().c_str()),
                       std::atoi(m[4].str().c_str()), std::atoi(m[5].str().c_str())};
            const std::string want = lj(e.label, 10) + rj(e.x, 5) + rj(e.y, 5) + rj(e.plane, 3) + rj(e.dir, 3);
            if (L[i] != want) f.at(i, "\"" + L[i] + "\" is not aligned as \"" + want + "\"");
            elems.push_back(e);
        } else {
            f.at(i, "\"" + L[i] + "\" is neither a cell nor an element line");
        }
    }
    findings.insert(findings.end(), f.v.begin(), f.v.end());
    return f.v.empty();
}

std::vector<std::string> check_used(const std::string& text, const std::vector<UsedCell>& want_cells,
                                    const std::vector<UsedRecord>& records) {
    std::vector<std::string> f;
    std::vector<UsedCell> cells;
    std::vector<UsedElem> elems;
    read_used(text, cells, elems, f);
    auto cell_str = [](const UsedCell& c) {
        return "\"" + c.label + "\" at " + std::to_string(c.x) + ":" + std::to_string(c.y) + " _a" +
               std::to_string(c.line);
    };
    for (size_t k = 0; k < std::max(cells.size(), want_cells.size()); ++k) {
        if (k >= cells.size()) {
            f.push_back("used cell " + cell_str(want_cells[k]) + " missing (the file lists " +
                        std::to_string(cells.size()) + " cells)");
            break;
        }
        if (k >= want_cells.size()) {
            f.push_back("cell line " + cell_str(cells[k]) + " is no used cell");
            break;
        }
        const UsedCell& a = cells[k];
        const UsedCell& b = want_cells[k];
        if (a.label != b.label || a.x != b.x || a.y != b.y || a.line != b.line) {
            f.push_back("cell line " + std::to_string(k + 1) + " is " + cell_str(a) + ", the used cell is " + cell_str(b));
            break;
        }
    }
    for (size_t k = 0; k < std::max(elems.size(), records.size()); ++k) {
        if (k >= elems.size()) {
            f.push_back("element line " + std::to_string(k + 1) + " missing (" + std::to_string(elems.size()) +
                        " element lines for " + std::to_string(records.size()) + " connection records)");
            break;
        }
        if (k >= records.size()) {
            f.push_back("element line " + std::to_string(k + 1) + " has no connection record");
            break;
        }
        const UsedElem& a = elems[k];
        const UsedRecord& r = records[k];
        std::string label = used_label(r.elem);
        if (r.elem == 9) {
            // a switch-box driver at a tile edge in its own direction
            const int32_t tx = ((a.x - 1) % 8) + 1, ty = ((a.y - 1) % 8) + 1;
            const bool edge = (a.dir == 1 && tx >= 1 && tx <= 3) || (a.dir == 3 && tx >= 6 && tx <= 8) ||
                              (a.dir == 2 && ty >= 1 && ty <= 3) || (a.dir == 4 && ty >= 6 && ty <= 8);
            if (edge) label += "p";
        }
        if (a.label != label || a.x != r.x || a.y != r.y || a.plane != r.plane) {
            f.push_back("element line " + std::to_string(k + 1) + " is " + a.label + " at " + std::to_string(a.x) + ":" +
                        std::to_string(a.y) + " plane " + std::to_string(a.plane) + ", its record is " + label +
                        " at " + std::to_string(r.x) + ":" + std::to_string(r.y) + " plane " + std::to_string(r.plane));
            break;
        }
        if (a.dir < 0 || a.dir > 4) f.push_back("element line " + std::to_string(k + 1) + " has direction " + std::to_string(a.dir));
    }
    return f;
}

}  // namespace TestSupport
