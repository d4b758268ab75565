// GCC 12 sees an uninitialised member inside <regex> at -O1 (a false alarm).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "support/sdf_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

namespace TestSupport {

namespace {

// A newline at the end of the text adds no empty last line. A carriage return stays in its line,
// so text with CRLF endings fails the exact comparisons below.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> v;
    std::string cur;
    std::istringstream in(text);
    while (std::getline(in, cur)) v.push_back(cur);
    return v;
}

// Pads on the left and never cuts: 42 in width 5 gets three spaces, and a number wider than its
// column pushes the rest of the line along.
std::string rj(int64_t v, size_t w) {
    std::string s = std::to_string(v);
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}
std::string lj(const std::string& s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// Collects the faults in the order found. Callers count lines from 0 and at() prints them from 1,
// as an editor shows them; add() is for faults that belong to no single line.
struct Findings {
    std::vector<std::string> v;
    void at(size_t line0, const std::string& s) { v.push_back("line " + std::to_string(line0 + 1) + ": " + s); }
    void add(const std::string& s) { v.push_back(s); }
};

// Parentheses outside strings and // comments.
void check_balance(const std::vector<std::string>& L, Findings& f) {
    // The depth runs across lines, while the string state starts anew on each line, so one
    // unterminated string is reported once and does not swallow the lines after it.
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
                // The rest of the line is a comment. The commented cell-type-wide block and the
                // Min/Max lines therefore add nothing to the depth and do not count as text
                // outside the expression.
                break;
            } else if (c == '(') {
                if (closed) {
                    f.at(i, "an expression after the closing parenthesis of DELAYFILE");
                    return;
                }
                ++depth;
            } else if (c == ')') {
                // The scan stops at the first surplus parenthesis, because a count below zero
                // would make the later findings meaningless.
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

// num has one capture group and tri has three, so each triple placed in a pattern moves the
// numbers of the groups behind it by three.
const std::string num = "(-?[0-9]+)";
const std::string tri = "\\(" + num + ":" + num + ":" + num + "\\)";

// A value text of the cell-type-wide block: its numbers and record names.
struct Value {
    std::vector<int64_t> n;
    std::vector<std::string> names;
};

// Reads what follows a row's prefix, including the parenthesis that closes the entry. With kind W,
// the rest "(1:2:3) (4:5:6))  // A  B" gives the numbers 1 to 6 and the names A and B; the first
// name ends at the first double space.
bool parse_value(char kind, const std::string& rest, Value& v) {
    static const std::regex D("^" + tri + tri + "\\)  // (.*)$");
    static const std::regex V("^" + tri + "\\)  // (.*)$");
    static const std::regex W("^" + tri + " " + tri + "\\)  // (.*?)  (.*)$");
    const std::regex& re = kind == 'D' ? D : kind == 'V' ? V : W;
    std::smatch m;
    if (!std::regex_match(rest, m, re)) return false;
    // The groups up to nn are numbers and those after it are names: kinds D and W have two
    // triples, V has one.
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
    // The order of the rows is the order of the lines in the file, and the trailing spaces are
    // part of the comparison. check_common steps one file line per row, so adding or dropping a
    // row here moves the place where the first CELL is looked for.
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
// The IOPATH lines that every instance of a cell type carries: cell type ->
// "from to" -> the delay text.
using TypeWidePaths = std::map<std::string, std::map<std::string, std::string>>;

// The block is a comment (Icarus stops on (INSTANCE *) cells) after a line
// that says where its delays went.
const char* const common_intro = "// cell-type-wide delays, written into every instance of KPE_OUT12 and KV_IO_SEL";

// Compares the block row by row with common_rows, fills paths for the later check of the single
// cells, and returns where the cells begin. check_header has to have passed first: it proves that
// L holds the header lines, so L.size() - 1 cannot wrap around.
size_t check_common(const std::vector<std::string>& L, size_t start, Findings& f, TypeWidePaths& paths) {
    const auto& rows = common_rows();
    std::map<std::string, std::pair<size_t, Value>> groups;
    if (start >= L.size() || L[start] != common_intro) {
        // Without the introductory line start stays where it is, so the rows are compared from
        // this very line.
        f.at(std::min(start, L.size() - 1), std::string("the line \"") + common_intro + "\" is missing");
    } else {
        ++start;
    }
    std::string cell_type;
    for (size_t r = 0; r < rows.size(); ++r) {
        const size_t i = start + r;
        // A file that ends inside the block is reported once; returning L.size() makes the caller
        // find no cells and no closing parenthesis.
        if (i >= L.size()) {
            f.add("the cell-type-wide block ends early: the file ends before \"" + std::string(rows[r].text) + "\"");
            return L.size();
        }
        const Row& row = rows[r];
        // The last row is empty and stands for a truly empty line, so it gets no comment sign in
        // front.
        const std::string text = *row.text ? std::string("// ") + row.text : std::string();
        const std::string& s = L[i];
        if (row.kind == 'L') {
            if (s != text) f.at(i, "\"" + s + "\" where the cell-type-wide block has \"" + text + "\"");
            static const std::regex type_re("^  \\(CELL \\(CELLTYPE \"([^\"]+)\"\\)$");
            std::cmatch m;
            // The type is taken from the table and not from the file, so a damaged CELLTYPE line
            // does not put the following paths under the wrong type.
            if (std::regex_match(row.text, m, type_re)) cell_type = m[1].str();
            continue;
        }
        const std::string& pre = text;
        Value v;
        if (s.compare(0, pre.size(), pre) != 0 || !parse_value(row.kind, s.substr(pre.size()), v)) {
            f.at(i, "\"" + s + "\" is not \"" + pre + "\" followed by its value and record names");
            continue;
        }
        static const std::regex path_re("^ *\\(IOPATH (\\S+) +(\\S+) +$");
        std::cmatch m;
        // Keeps the two triples without the parenthesis that closes the IOPATH: "(1:2:3)(4:5:6))
        // // N" is stored as "(1:2:3)(4:5:6)". parse_cell captures the same span, so check_sdf can
        // compare the two as plain text.
        if ((cell_type == "KPE_OUT12" || cell_type == "KV_IO_SEL") && std::regex_match(row.text, m, path_re))
            paths[cell_type][m[1].str() + " " + m[2].str()] = s.substr(pre.size(), s.find(")  //", pre.size()) - pre.size());
        const std::string g = row.group;
        if (g.empty()) continue;
        if (g == "q1couty1" && v.names != std::vector<std::string>{"Q1_COUTY1"})
            f.at(i, "the derived arc is not named Q1_COUTY1");
        // The first line of a group that could be read becomes its reference. Later lines must
        // repeat its numbers and its record names, and a difference is reported at the later line
        // with the number of the first.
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
        // The three corners are compared one by one: a WIDTH of 100:150:200 asks for a PERIOD of
        // 200:300:400.
        if (pv.n.size() == 3 && wv.n.size() == 3 &&
            (pv.n[0] != 2 * wv.n[0] || pv.n[1] != 2 * wv.n[1] || pv.n[2] != 2 * wv.n[2]))
            f.at(p->second.first, "the PERIOD triple is not twice the WIDTH triple");
        if (pv.names != wv.names) f.at(p->second.first, "the PERIOD record name differs from the WIDTH one");
    }
    if (w != groups.end() && rr != groups.end()) {
        const Value& wv = w->second.second;
        const Value& rv = rr->second.second;
        // A RECREM line holds two triples and each has to be the WIDTH triple, so 1:2:3 is
        // expected as the six numbers 1 2 3 1 2 3. Comparing the group's reference line is enough,
        // since the other lines were compared with it above.
        std::vector<int64_t> twice = wv.n;
        twice.insert(twice.end(), wv.n.begin(), wv.n.end());
        if (rv.n != twice) f.at(rr->second.first, "a RECREM triple differs from the WIDTH triple");
        if (wv.names.size() == 1 && rv.names != std::vector<std::string>{wv.names[0], wv.names[0]})
            f.at(rr->second.first, "a RECREM line does not name the WIDTH record twice");
    }
    // One file line was used up per row, whether it matched or not, so a wrong line does not shift
    // the start of the cells, while an extra or a lost one does.
    return start + rows.size();
}

// compare stops at the end of s, so a text shorter than p is simply unequal.
bool starts(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// What parse_cell could read of one cell. A line of -1 means that the INSTANCE line was not
// recognised, and check_sdf then leaves the cell out of its comparisons. ram follows from how the
// cell is closed, not from its type.
struct ParsedCell {
    size_t at = 0;  // 0-based line of the head
    int32_t line = -1;
    int32_t x = 0, y = 0;
    bool ram = false;
    std::string cell_type;
    std::vector<std::string> ports;
    std::map<std::string, std::string> paths;  // "from to" -> delay text
};

// One CELL from line i; returns the line after it.
size_t parse_cell(const std::vector<std::string>& L, size_t i, ParsedCell& c, Findings& f) {
    static const std::regex head("^  \\(CELL \\(CELLTYPE \"([^\"]*)\"\\) // (.*)    Pos: x(-?[0-9]+)y(-?[0-9]+)$");
    static const std::regex inst("^    \\(INSTANCE _a([0-9]+)\\)$");
    static const std::regex port("^          \\(PORT ([^ ()]+) " + tri + tri + "\\)$");
    // Group 1 is the "from to" key and group 2 the delay text, the same two spellings that
    // check_common stores. The position comment at the end may be absent here.
    static const std::regex iopath("^          \\(IOPATH ([^ ()]+ [^ ()]+) (" + tri + tri + ")\\)(  // in [0-9]+ out [0-9]+)?$");
    static const std::regex check("^          \\((SETUPHOLD|WIDTH) \\((pos|neg)edge [^ ()]+\\) (\\((pos|neg)edge [^ ()]+\\) )?(" +
                                  tri + ")+\\) // merged_entry: [0-9]+$");
    c.at = i;
    std::smatch m;
    if (!std::regex_match(L[i], m, head)) {
        // A bad head is reported and reading goes on, so the body of the cell is still used up and
        // not taken for stray lines by the caller.
        f.at(i, "\"" + L[i] + "\" is no CELL head with its legend and position");
    } else {
        c.cell_type = m[1].str();
        c.x = std::atoi(m[3].str().c_str());
        c.y = std::atoi(m[4].str().c_str());
    }
    ++i;
    if (i < L.size() && std::regex_match(L[i], m, inst)) {
        c.line = std::atoi(m[1].str().c_str());
        ++i;
    } else {
        f.at(std::min(i, L.size() - 1), "the CELL has no INSTANCE _a<line>");
    }
    const std::string who = c.line >= 0 ? "cell _a" + std::to_string(c.line) : "the cell";
    // A line is stepped over only when it matches. If one of the two is missing, the line standing
    // there is tried as the next thing expected.
    for (const char* t : {"      (DELAY", "        (ABSOLUTE"}) {
        if (i < L.size() && L[i] == t) {
            ++i;
        } else {
            f.at(std::min(i, L.size() - 1), who + ": \"" + t + "\" missing");
        }
    }
    // Set by the marker comment or by the first IOPATH, whichever comes first; from then on a PORT
    // line is out of order.
    bool paths = false;  // past the connection lines
    for (; i < L.size(); ++i) {
        const std::string& s = L[i];
        // Three parentheses close ABSOLUTE, DELAY and CELL together. Two close only the first pair
        // and leave the CELL open for a TIMINGCHECK section, whose own closing line then ends the
        // CELL as well.
        if (s == "    )))") return i + 1;
        if (s == "    ))") {
            c.ram = true;
            ++i;
            if (i >= L.size() || L[i] != "        (TIMINGCHECK") {
                f.at(std::min(i, L.size() - 1), who + ": \"    ))\" without the TIMINGCHECK section after it");
                // The line is not used up: the caller looks at it again, as the head of the next
                // cell, the closing parenthesis or a stray line.
                return i;
            }
            const size_t section = i;
            for (++i; i < L.size(); ++i) {
                if (L[i] == "        ))") {
                    if (i == section + 1) f.at(section, who + ": an empty TIMINGCHECK section is no SDF");
                    return i + 1;
                }
                if (!std::regex_match(L[i], check)) {
                    f.at(i, who + ": \"" + L[i] + "\" in its TIMINGCHECK section");
                    // The head of another cell or the final parenthesis shows that the section was
                    // never closed. Returning its index lets the caller go on with the next cell
                    // instead of reading it as part of this one.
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
        if (std::regex_match(s, m, iopath)) {
            paths = true;
            // A path given twice keeps the later delay.
            c.paths[m[1].str()] = m[2].str();
            continue;
        }
        f.at(i, who + ": \"" + s + "\" is neither a PORT nor an IOPATH line");
    }
    f.add(who + " is not closed at the end of the file");
    return i;
}

// Header rows 1-11; false when the file ends within them.
constexpr size_t header_rows = 11;
// Compares the first eleven lines and reports each one that differs, yet returns false only when
// the file is too short. A true result therefore means that the lines exist, not that they are
// right.
bool check_header(const std::vector<std::string>& L, const std::string& design, const std::string& timing_mode,
                  Findings& f) {
    static const std::regex date("^  \\(DATE \"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\"\\)$");
    static const std::regex mode("^//  TIMING MODE: (BEST|TYPICAL|WORST) (LOW POWER|ECO|SPEED)$");
    // The empty strings at index 3 and 10 only hold the places of the date and timing-mode rows,
    // which are matched by pattern, so that an index here equals the line index in the file.
    const std::vector<std::string> head = {"(DELAYFILE",
                                           "  (SDFVERSION \"3.0\")",
                                           "  (DESIGN \"" + design + "\")",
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
            return false;
        }
        if (r == 3) {
            if (!std::regex_match(L[r], date)) f.at(r, "\"" + L[r] + "\" is no DATE row");
        } else if (r == 10) {
            // An empty timing_mode accepts each of the nine combinations the pattern allows;
            // otherwise the row must name exactly the given one.
            if (!std::regex_match(L[r], mode) || (!timing_mode.empty() && L[r] != "//  TIMING MODE: " + timing_mode))
                f.at(r, "\"" + L[r] + "\" is not the timing-mode row" +
                            (timing_mode.empty() ? std::string() : " of " + timing_mode));
        } else if (L[r] != head[r]) {
            f.at(r, "\"" + L[r] + "\" where the header has \"" + head[r] + "\"");
        }
    }
    return true;
}

// Checks the comment lines from i to the end of the text: three title lines, then one line per
// output. Each line is judged by its own numbers, by its order after the previous one and, when
// they are given, by the expected fan-outs.
void check_minmax(const std::vector<std::string>& L, size_t i, const SdfExpect& e, Findings& f) {
    for (const char* t : {"// ", "// ", "// Min/Max-Timing"}) {
        if (i >= L.size()) {
            f.add("the Min/Max block is missing");
            return;
        }
        if (L[i] != t) f.at(i, "\"" + L[i] + "\" where the Min/Max block has \"" + t + "\"");
        ++i;
    }
    // The pattern is generous with spaces on purpose: it only fetches the numbers, and the exact
    // columns are tested by building the line anew below.
    static const std::regex re("^// +([0-9]+)/([0-9]+) +([0-9]+)  min: *(-?[0-9]+)  max: *(-?[0-9]+)(  skew: *(-?[0-9]+))?$");
    // Lower than any pair the pattern can deliver, since line and output number carry no minus
    // sign there, so the first line is never out of order.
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
        // The skew is written only when it is at least 1: min 40 and max 55 need a skew of 15, min
        // 40 and max 40 need none.
        if (mx - mn >= 1) want += "  skew:" + rj(mx - mn, 5);
        if (L[i] != want) f.at(i, "\"" + L[i] + "\" where its numbers give \"" + want + "\"");
        if (mx < 1 || mn > mx) f.at(i, "min " + std::to_string(mn) + " and max " + std::to_string(mx) + " are no range");
        const std::pair<int64_t, int64_t> k{line, t};
        // Pairs are ordered by line and then by output number, and equality counts as a fault too:
        // after 12/2 both 12/1 and a second 12/2 are reported.
        if (k <= last) f.at(i, "out of order after " + std::to_string(last.first) + "/" + std::to_string(last.second));
        last = k;
        // An empty map switches the fan-out comparison off; check_fast_sdf relies on this when it
        // passes a default SdfExpect.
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

// Works from the top of the text downwards, each step handing over the line where the next begins:
// header, cell-type-wide block, cells, Min/Max block. The cells read on the way are then compared
// with the expected elements. The faults of one step do not stop the next, except for a file that
// ends within the header.
std::vector<std::string> check_sdf(const std::string& text, const SdfExpect& e) {
    Findings f;
    const std::vector<std::string> L = split_lines(text);
    check_balance(L, f);

    if (!check_header(L, e.design, e.timing_mode, f)) return f.v;
    TypeWidePaths type_wide;
    size_t i = check_common(L, header_rows, f, type_wide);

    // the cells
    std::vector<ParsedCell> cells;
    while (i < L.size() && L[i] != ")") {
        if (!starts(L[i], "  (CELL")) {
            // A stray line is skipped singly, so reading falls into step again at the next CELL
            // head.
            f.at(i, "\"" + L[i] + "\" where a CELL or the closing \")\" stands");
            ++i;
            continue;
        }
        ParsedCell c;
        // parse_cell steps over at least the head line, which guarantees that this loop advances
        // even on a damaged cell.
        i = parse_cell(L, i, c, f);
        cells.push_back(c);
    }
    if (i >= L.size()) {
        f.add("the closing \")\" of DELAYFILE is missing");
    } else {
        // The Min/Max block begins right after the closing parenthesis; without that parenthesis
        // there is no place to look for it.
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
        // A repeated instance is reported and not compared again, and it leaves prev as it was, so
        // it causes no order fault besides.
        if (!seen.insert(c.line).second) {
            f.at(c.at, who + " twice");
            continue;
        }
        if (c.line < prev) f.at(c.at, who + " after _a" + std::to_string(prev));
        // prev moves on even after an order fault: for the cells 5, 9, 7, 8 only 7 is reported,
        // since 8 follows 7 correctly.
        prev = c.line;
        const auto it = want.find(c.line);
        if (it == want.end()) {
            f.at(c.at, who + ": line " + std::to_string(c.line) + " is no eligible element");
            continue;
        }
        // The cell-type-wide block is only a comment, so each instance has to carry those delays
        // itself, written exactly as in the block. Types that are not in the map are passed over.
        if (const auto tw = type_wide.find(c.cell_type); tw != type_wide.end())
            for (const auto& [path, value] : tw->second) {
                const auto got = c.paths.find(path);
                if (got == c.paths.end())
                    f.at(c.at, who + ": no (IOPATH " + path + ") of every " + c.cell_type);
                else if (got->second != value)
                    f.at(c.at, who + ": (IOPATH " + path + " " + got->second + ") where every " + c.cell_type +
                                   " has " + value);
            }
        const SdfCellExpect& x = *it->second;
        if (c.x != x.x || c.y != x.y)
            f.at(c.at, who + " at x" + std::to_string(c.x) + "y" + std::to_string(c.y) + ", its site is x" +
                           std::to_string(x.x) + "y" + std::to_string(x.y));
        // a RAM without checks is closed like the other cells
        if (c.ram && !x.ram) f.at(c.at, who + " is closed after a TIMINGCHECK section");
        // Names are compared by position, which makes sense only when the counts agree. Otherwise
        // one lost PORT would be reported again for each port after it.
        if (c.ports.size() != x.ports.size()) {
            f.at(c.at, who + " has " + std::to_string(c.ports.size()) + " PORT lines for " +
                           std::to_string(x.ports.size()) + " connected inputs");
        } else {
            // An empty expected name accepts whatever port stands at that position.
            for (size_t k = 0; k < c.ports.size(); ++k)
                if (!x.ports[k].empty() && x.ports[k] != c.ports[k])
                    f.at(c.at, who + ": PORT " + c.ports[k] + " where input " + x.ports[k] + " stands");
        }
    }
    // The opposite direction: an expected element that no cell named. An instance whose INSTANCE
    // line could not be read counts as missing here.
    for (const SdfCellExpect& c : e.cells)
        if (!seen.count(c.line)) f.add("no CELL with INSTANCE _a" + std::to_string(c.line));
    return f.v;
}

namespace {

// An expression of the SDF: an atom or a list, with the lines (0-based) of
// its opening and closing parenthesis.
struct Expr {
    // The members in kids stand in text order with the keyword first. A quoted string is one atom
    // and keeps its quotes.
    bool list = false;
    std::string atom;
    std::vector<Expr> kids;
    size_t open = 0, close = 0;
    // The keyword of a list such as CELL or PORT, or an empty text when the list is empty or
    // begins with another list; callers can compare it without testing kids first.
    std::string head() const { return !kids.empty() && !kids[0].list ? kids[0].atom : std::string(); }
};

// The expressions of the text; false when it is no sequence of balanced ones.
bool read_exprs(const std::vector<std::string>& L, std::vector<Expr>& top) {
    // The bottom element is a nameless holder for the expressions of the outermost level; each
    // open parenthesis adds one element above it. A size of 1 therefore means that nothing is
    // open.
    std::vector<Expr> stack(1);
    for (size_t i = 0; i < L.size(); ++i) {
        const std::string& s = L[i];
        size_t k = 0;
        while (k < s.size()) {
            const char c = s[k];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++k;
            } else if (c == '/' && k + 1 < s.size() && s[k + 1] == '/') {
                break;
            } else if (c == '(') {
                Expr e;
                e.list = true;
                e.open = i;
                stack.push_back(e);
                ++k;
            } else if (c == ')') {
                // With only the holder left there is no list to close.
                if (stack.size() < 2) return false;
                Expr e = std::move(stack.back());
                stack.pop_back();
                e.close = i;
                // A list joins its parent only once it is closed, so it arrives complete, with its
                // children and both line numbers.
                stack.back().kids.push_back(std::move(e));
                ++k;
            } else {
                Expr a;
                a.open = a.close = i;
                if (c == '"') {
                    const size_t end = s.find('"', k + 1);
                    // A string has to end on the line where it began.
                    if (end == std::string::npos) return false;
                    a.atom = s.substr(k, end - k + 1);
                    k = end + 1;
                } else {
                    // An atom ends at a space, a tab or a parenthesis, but not at a colon, so
                    // 1:2:3 stays one atom as is_value expects.
                    size_t end = k;
                    while (end < s.size() && s[end] != ' ' && s[end] != '(' && s[end] != ')' && s[end] != '\t') ++end;
                    a.atom = s.substr(k, end - k);
                    k = end;
                }
                stack.back().kids.push_back(std::move(a));
            }
        }
    }
    if (stack.size() != 1) return false;
    top = std::move(stack[0].kids);
    return true;
}

// Accepts a list that holds exactly one atom of three whole numbers, such as (1:2:3). value_text
// depends on this test, because it takes the first child without looking.
bool is_value(const Expr& e) {
    static const std::regex t("^-?[0-9]+:-?[0-9]+:-?[0-9]+$");
    return e.list && e.kids.size() == 1 && !e.kids[0].list && std::regex_match(e.kids[0].atom, t);
}
// Spells two triples as "(1:2:3)(4:5:6)", the form sdf_port_values stores, so the values of the
// two files can be compared as text.
std::string value_text(const Expr& a, const Expr& b) { return "(" + a.kids[0].atom + ")(" + b.kids[0].atom + ")"; }

// The part number of an instance _a<n>_<p>, 0 for _a<n>, -1 for another name.
int part_of(const std::string& inst, std::string& element) {
    // The part number is a single digit from 1 to 6: _a12_3 gives element _a12 and part 3, _a12
    // gives part 0, and _a12_7 gives -1 and leaves element as it was.
    static const std::regex re("^(_a[0-9]+)(_([1-6]))?$");
    std::smatch m;
    if (!std::regex_match(inst, m, re)) return -1;
    element = m[1].str();
    return m[3].matched ? std::atoi(m[3].str().c_str()) : 0;
}

}  // namespace

// Reads the cells as nested expressions and not line by line, so their layout is free apart from
// the few places that look at lines: the header, the closing parenthesis, the arcs of numbered
// parts and the length of TIMINGCHECK sections.
std::vector<std::string> check_fast_sdf(const std::string& text, const FastSdfExpect& e) {
    Findings f;
    const std::vector<std::string> L = split_lines(text);
    check_balance(L, f);
    if (!check_header(L, e.design, e.timing_mode, f)) return f.v;

    // the end of the DELAYFILE expression
    size_t end = L.size();
    // The first line that is nothing but a closing parenthesis in column one ends the expression;
    // what follows must be the Min/Max block.
    for (size_t i = 0; i < L.size() && end == L.size(); ++i)
        if (L[i] == ")") end = i;
    if (end == L.size()) {
        f.add("the closing \")\" of DELAYFILE is missing");
        return f.v;
    }
    check_minmax(L, end + 1, SdfExpect{}, f);

    static const std::regex iopath("^ *\\(IOPATH [^ ()]+ [^ ()]+ " + tri + tri + "\\)  // in [0-9]+ out [0-9]+$");
    std::vector<Expr> top;
    const std::vector<std::string> body(L.begin(), L.begin() + static_cast<long>(end) + 1);
    if (!read_exprs(body, top) || top.size() != 1 || top[0].head() != "DELAYFILE") {
        f.add("the file is not one DELAYFILE expression");
        return f.v;
    }
    static const std::set<std::string> header_items = {"SDFVERSION", "DESIGN", "DATE",    "VENDOR",   "PROGRAM",
                                                       "VERSION",    "DIVIDER", "VOLTAGE", "TIMESCALE"};
    std::map<std::string, size_t> seen;  // instance -> line of its CELL
    for (size_t c = 1; c < top[0].kids.size(); ++c) {
        const Expr& cell = top[0].kids[c];
        // The header entries were compared by check_header already and are skipped at whatever
        // place they stand.
        if (header_items.count(cell.head())) continue;
        if (cell.head() != "CELL") {
            f.at(cell.open, "\"" + cell.head() + "\" where a CELL stands");
            continue;
        }
        const auto& k = cell.kids;
        // The order is fixed: child 0 is the keyword, child 1 CELLTYPE and child 2 INSTANCE, each
        // of the latter two with one argument. Everything below relies on it when it reads k[1],
        // k[2] and the sections from index 3.
        if (k.size() < 3 || k[1].head() != "CELLTYPE" || k[1].kids.size() != 2 || k[2].head() != "INSTANCE" ||
            k[2].kids.size() != 2) {
            f.at(cell.open, "a CELL without its CELLTYPE and INSTANCE");
            continue;
        }
        // read_exprs keeps the quotes of a string, while the expected instances are named by the
        // bare module.
        std::string type = k[1].kids[1].atom;
        if (type.size() >= 2 && type.front() == '"' && type.back() == '"') type = type.substr(1, type.size() - 2);
        const std::string inst = k[2].kids[1].atom;
        const std::string who = "cell " + inst;
        if (!seen.emplace(inst, cell.open).second) f.at(cell.open, who + " twice");
        // The pair is looked up, so an instance that exists under another module type is reported
        // as well.
        if (!e.instances.count({type, inst}))
            f.at(cell.open, who + " of type " + type + " is no instance of that module in the netlist");
        std::string element;
        const int part = part_of(inst, element);
        size_t check_lines = 0;
        bool delay = false, checks = false;
        for (size_t j = 3; j < k.size(); ++j) {
            const Expr& x = k[j];
            // The two flags allow one DELAY and then one TIMINGCHECK. A second section of either
            // kind, or a DELAY after the checks, falls through to the last branch as out of place.
            if (x.head() == "DELAY" && !delay && !checks) {
                delay = true;
                if (x.kids.size() != 2 || x.kids[1].head() != "ABSOLUTE") {
                    f.at(x.open, who + ": its DELAY holds no single ABSOLUTE");
                    continue;
                }
                const Expr& abs = x.kids[1];
                if (abs.kids.size() < 2) f.at(abs.open, who + ": an empty ABSOLUTE");
                bool paths = false;
                for (size_t a = 1; a < abs.kids.size(); ++a) {
                    const Expr& d = abs.kids[a];
                    // Five children are the keyword, the two pins and the two triples. An IOPATH
                    // of another shape fails the PORT test below too and is reported there.
                    if (d.head() == "IOPATH" && d.kids.size() == 5 && !d.kids[1].list && !d.kids[2].list &&
                        is_value(d.kids[3]) && is_value(d.kids[4])) {
                        paths = true;
                        // a part's arc names its positions
                        if (part >= 1 && (d.open != d.close || !std::regex_match(L[d.open], iopath)))
                            f.at(d.open, who + ": \"" + L[d.open] + "\" does not end with \"  // in <i> out <j>\"");
                        continue;
                    }
                    if (d.head() != "PORT" || d.kids.size() != 4 || d.kids[1].list || !is_value(d.kids[2]) ||
                        !is_value(d.kids[3])) {
                        f.at(d.open, who + ": \"" + d.head() + "\" is neither a PORT nor an IOPATH entry");
                        continue;
                    }
                    if (paths) f.at(d.open, who + ": a PORT entry after the IOPATH entries");
                    if (e.icarus) f.at(d.open, who + ": a PORT entry in the Icarus form");
                    // The comparison needs the values of the timing SDF and a name that leads back
                    // to an element; without either the entry has been checked for its form alone.
                    if (e.timing_ports.empty() || part < 0) continue;
                    std::string pin = d.kids[1].atom;
                    // Parts 2 and 5 both call their pin RAM_I, while the timing SDF has one cell
                    // for the whole element and tells the two apart as RAM_I1 and RAM_I2.
                    if (pin == "RAM_I" && (part == 2 || part == 5)) pin = part == 2 ? "RAM_I1" : "RAM_I2";
                    const auto it = e.timing_ports.find({element, pin});
                    const std::string v = value_text(d.kids[2], d.kids[3]);
                    if (it == e.timing_ports.end())
                        f.at(d.open, who + ": PORT " + d.kids[1].atom + " has no PORT " + pin + " of " + element +
                                         " in the timing SDF");
                    else if (it->second != v)
                        f.at(d.open, who + ": PORT " + d.kids[1].atom + " is " + v + ", the timing SDF has " +
                                         it->second);
                }
            } else if (x.head() == "TIMINGCHECK" && !checks) {
                checks = true;
                check_lines = x.close - x.open + 1;
                if (x.kids.size() < 2) f.at(x.open, who + ": an empty TIMINGCHECK");
            } else {
                f.at(x.open, who + ": \"" + x.head() + "\" out of place");
            }
        }
        // Only parts 2 and 5 of the four types named here carry checks, 12 or 13 lines long; for
        // other parts and types the expected count stays 0, so a section there is a fault.
        size_t want = 0;
        if (part == 2 || part == 5) {
            if (type == "C_D" || type == "C_DST") want = 12;
            if (type == "C_DRS" || type == "C_LRS") want = 13;
        }
        // Part 0, an element that is not split, is exempt from the count. A name that part_of does
        // not know has part -1 and is held to 0 lines.
        if (part != 0 && check_lines != want)
            f.at(cell.open, who + " of type " + type + " has " + std::to_string(check_lines) +
                                " TIMINGCHECK lines, its kind " + std::to_string(want));
    }
    // Instances listed in without_lines may be absent from the file; a CELL for one of them is
    // still accepted above.
    for (const auto& [type, inst] : e.instances)
        if (!seen.count(inst) && !e.without_lines.count(inst)) f.add("no CELL for " + type + " " + inst);
    return f.v;
}

// Remembers the last INSTANCE seen and files each PORT under it, which gives the (instance, port)
// keys that check_fast_sdf looks up. The patterns are anchored at the start only, so text after
// the entry is ignored, and a port given twice keeps its later value.
std::map<std::pair<std::string, std::string>, std::string> sdf_port_values(const std::string& text) {
    static const std::regex inst("^ *\\(INSTANCE ([^ ()]+)\\)");
    static const std::regex port("^ *\\(PORT ([^ ()]+) (" + tri + tri + ")\\)");
    std::map<std::pair<std::string, std::string>, std::string> v;
    std::string cur;
    for (const std::string& s : split_lines(text)) {
        std::smatch m;
        if (std::regex_search(s, m, inst)) cur = m[1].str();
        else if (std::regex_search(s, m, port)) v[{cur, m[1].str()}] = m[2].str();
    }
    return v;
}

// Splits the text into statements at the semicolons and adds to both sets without clearing them.
// An instance counts as unconnected when none of its pins, apart from RAM_I, is tied to a net from
// outside its own element.
void netlist_instances(const std::string& verilog, std::set<std::pair<std::string, std::string>>& instances,
                       std::set<std::string>& unconnected) {
    // module [#(...)] _a<name> ( .PIN(net), ... );  read by hand: the
    // parameter lists of block RAMs are too long for a regular expression
    std::string flat;
    for (const std::string& s : split_lines(verilog)) {
        const size_t c = s.find("//");
        // The space in place of the line end keeps words of neighbouring lines apart, while a
        // statement may still run over many lines.
        flat += (c == std::string::npos ? s : s.substr(0, c)) + " ";
    }
    auto ident = [](unsigned char ch) { return std::isalnum(ch) || ch == '_'; };
    auto skip_space = [&](size_t& k) {
        while (k < flat.size() && std::isspace(static_cast<unsigned char>(flat[k]))) ++k;
    };
    // the end of the parenthesised text opened at k
    auto close_of = [&](size_t k) {
        // Expects k at an opening parenthesis and returns the index of the one that closes it: in
        // "(a(b)c)" from 0 that is 6. If it is never closed the result is the size of the text,
        // which ends the loops that use it.
        int depth = 0;
        for (; k < flat.size(); ++k) {
            if (flat[k] == '(') ++depth;
            if (flat[k] == ')' && --depth == 0) return k;
        }
        return flat.size();
    };
    size_t k = 0;
    while (k < flat.size()) {
        const size_t e = std::min(flat.find(';', k), flat.size());
        size_t i = k;
        // k moves to the next statement before anything is examined, so each continue below goes
        // on with fresh text. Without a further semicolon e is the size of the text and the loop
        // ends.
        k = e + 1;
        skip_space(i);
        const size_t m0 = i;
        while (i < e && ident(static_cast<unsigned char>(flat[i]))) ++i;
        const std::string module = flat.substr(m0, i - m0);
        skip_space(i);
        if (module.empty() || i >= e) continue;
        if (flat[i] == '#') {
            ++i;
            skip_space(i);
            if (i >= e || flat[i] != '(') continue;
            // The parameter list is jumped over by counting parentheses, since it may hold nested
            // ones.
            i = close_of(i) + 1;
            skip_space(i);
        }
        const size_t n0 = i;
        while (i < e && ident(static_cast<unsigned char>(flat[i]))) ++i;
        const std::string inst = flat.substr(n0, i - n0);
        skip_space(i);
        // Declarations, assignments and module headers drop out here unless their second word
        // begins with _a and a parenthesis follows it.
        if (inst.rfind("_a", 0) != 0 || i >= e || flat[i] != '(') continue;
        instances.insert({module, inst});
        std::string element;
        part_of(inst, element);
        // Prefix of the nets that the element drives itself: instance _a12_3 belongs to element
        // _a12, so its own nets begin with na12_. The min guards substr, which throws on a start
        // beyond the end, for names where part_of left element empty.
        const std::string own = "na" + element.substr(std::min<size_t>(2, element.size())) + "_";
        bool fed = false;
        for (size_t d = flat.find('.', i); d < e; d = flat.find('.', d + 1)) {
            const size_t open = flat.find('(', d);
            if (open >= e) break;
            const size_t close = close_of(open);
            // the RAM's dedicated lines carry no delay of their own in the SDF
            if (flat.compare(d, open - d, ".RAM_I") == 0) {
                // Moves past the connected net, so the search for the next pin does not begin
                // inside it.
                d = close;
                continue;
            }
            std::string net = flat.substr(open + 1, close - open - 1);
            // Strips spaces and inversion signs in front, so an inverted net is judged like the
            // plain one. A text made of nothing else becomes empty and counts as constant.
            net.erase(0, std::min(net.size(), net.find_first_not_of(" ~")));
            while (!net.empty() && net.back() == ' ') net.pop_back();
            // An open pin, a fixed 0 or 1 and a net beginning with _d are not taken as a
            // connection.
            const bool constant = net.empty() || net == "1'b0" || net == "1'b1" || net.rfind("_d", 0) == 0;
            if (!constant && net.rfind(own, 0) != 0) fed = true;
            d = close;
        }
        if (!fed) unconnected.insert(inst);
    }
}

// Different element numbers can share a label (2 and 7, or 3 and 8), so the label cannot be turned
// back into a number. Numbers out of range give the same empty text as the unnamed slots.
std::string used_label(int32_t elem) {
    static const std::array<const char*, 16> labels = {"",       "kpe",    "sb_sml",   "sb_big",  "outmux", "inmux",
                                                       "io",     "sb_sml", "sb_big",   "sb_drive", "kpe_RAM", "CP_line",
                                                       "",       "",       "GLB",      "IO_SEL"};
    return elem >= 0 && elem < 16 ? labels[static_cast<size_t>(elem)] : "";
}

bool read_used(const std::string& text, std::vector<UsedCell>& cells, std::vector<UsedElem>& elems,
               std::vector<std::string>& findings) {
    // No line can match both patterns: a cell line ends in _a and a number, an element line in a
    // plain number. The label may be empty in a cell line but not in an element line.
    static const std::regex cell_re("^(\\S*) +(-?[0-9]+) +(-?[0-9]+) +0 +0  _a([0-9]+)$");
    static const std::regex elem_re("^(\\S+) +(-?[0-9]+) +(-?[0-9]+) +(-?[0-9]+) +(-?[0-9]+)$");
    Findings f;
    const auto L = split_lines(text);
    for (size_t i = 0; i < L.size(); ++i) {
        std::smatch m;
        if (std::regex_match(L[i], m, cell_re)) {
            UsedCell c{m[1].str(), std::atoi(m[2].str().c_str()), std::atoi(m[3].str().c_str()),
                       std::atoi(m[4].str().c_str())};
            // The line is built anew from the numbers just read, so wrong column widths show up
            // although the pattern accepts any run of spaces. A badly aligned line is reported and
            // still added to its list.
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
    // The findings are added to those the caller already has, while the result speaks of this text
    // alone.
    findings.insert(findings.end(), f.v.begin(), f.v.end());
    return f.v.empty();
}

// Compares both lists by position, so the order of want_cells and records matters. Lines that
// read_used could not recognise are in neither list, and the entries after them move up by one.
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
    // Runs to the longer of the two lists to catch a surplus on either side, and stops at the
    // first difference, because one lost or extra line would shift each pair after it.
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
        // The direction is not compared with the record; it takes part only through the p suffix
        // above and the range test below.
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
