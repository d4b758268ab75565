/*
 * Checks a timing report against the SDF delays and the netlist behind it, and returns each
 * disagreement as a line of text. Three readers turn the texts into reports, cell delays and
 * instances, adding findings to one shared list, and Design then answers lookups over the last
 * two. check_sta first recomputes each report row by row, keeping a running sum that must meet
 * every path-del. It then searches the longest register-to-register path of each clock net on its
 * own and compares it with the first report of that clock. Things that can't be compared become
 * notes in the statistics and not findings.
 */
#include "support/sta_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <sstream>

namespace TestSupport {

namespace {

// A final newline yields no extra entry, so "a\n\n" gives the two lines "a" and "". A carriage
// return before the newline stays in the line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> v;
    std::string cur;
    std::istringstream in(text);
    while (std::getline(in, cur)) v.push_back(cur);
    return v;
}

// compare() clamps its length to what s has left, so an s shorter than p is simply unequal.
bool starts(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Text wider than w comes back whole and is never cut, so an overlong field pushes the rest of its
// row to the right.
std::string rj(const std::string& s, size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }
std::string rj(int64_t v, size_t w) { return rj(std::to_string(v), w); }
std::string lj(const std::string& s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// A small cursor over one line of text.
struct Cur {
    // Held by reference, so the string must outlive the cursor; never construct one from a
    // temporary.
    const std::string& s;
    size_t k = 0;
    explicit Cur(const std::string& t, size_t at = 0) : s(t), k(at) {}
    void blanks() {
        while (k < s.size() && s[k] == ' ') ++k;
    }
    // Advances only on a full match, which lets callers try several literals in turn from the same
    // place.
    bool lit(const std::string& t) {
        if (s.compare(k, t.size(), t) != 0) return false;
        k += t.size();
        return true;
    }
    // Reads an optional minus and 1 to 15 digits, with no leading blanks or plus sign. On failure
    // neither v nor the cursor changes.
    bool integer(int64_t& v) {
        size_t e = k;
        if (e < s.size() && s[e] == '-') ++e;
        const size_t d = e;
        while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
        // A lone "-" has no digits and fails. The limit of 15 digits keeps strtoll well inside
        // int64_t, so no overflow has to be detected.
        if (e == d || e - d > 15) return false;
        v = std::strtoll(s.c_str() + k, nullptr, 10);
        k = e;
        return true;
    }
    // Unlike integer(), a number outside 32 bits fails with the cursor already past it, so a
    // caller must not go on reading from there after false.
    bool int32(int32_t& v) {
        int64_t w = 0;
        if (!integer(w) || w < std::numeric_limits<int32_t>::min() || w > std::numeric_limits<int32_t>::max())
            return false;
        v = static_cast<int32_t>(w);
        return true;
    }
    // a word up to the next blank
    std::string word() {
        // Leading blanks are not skipped: at a blank or at the end the word is empty.
        const size_t b = k;
        while (k < s.size() && s[k] != ' ') ++k;
        return s.substr(b, k - b);
    }
    bool end() const { return k == s.size(); }
};

// "(a:b:c)"; the typical value b.
bool triple(Cur& c, int64_t& typ) {
    // All three numbers must be present, though only the middle one is kept: "(90:100:110)" gives
    // 100. typ is untouched on failure.
    int64_t a = 0, b = 0, d = 0;
    if (!c.lit("(") || !c.integer(a) || !c.lit(":") || !c.integer(b) || !c.lit(":") || !c.integer(d) || !c.lit(")"))
        return false;
    typ = b;
    return true;
}

// The KPE's pin numbers and names.
const char* const kpe_in[] = {"",     "IN1",   "IN2",  "IN3",   "IN4",   "IN5",   "IN6",  "IN7",    "IN8",   "CLK",
                              "EN",   "SR",    "CINX", "CINY1", "CINY2", "PINX",  "PINY1", "PINY2", "RAM_I1", "RAM_I2"};
// As in kpe_in, slot 0 is a filler, so that the pin number itself is the index.
const char* const kpe_out[] = {"",      "OUT1",   "OUT2",  "COUTX",  "COUTY1", "COUTY2",
                               "POUTX", "POUTY1", "POUTY2", "RAM_O1", "RAM_O2"};
const std::string kpe_cell = "KPE_OUT12";

// A number out of range gives "", which matches no pin in later lookups, because the netlist
// reader stores no pin with an empty name.
std::string in_name(int32_t p) { return p >= 1 && p <= 19 ? kpe_in[p] : ""; }
std::string out_name(int32_t p) { return p >= 1 && p <= 10 ? kpe_out[p] : ""; }
// Returns 0 for an unknown name, which followed() takes as an input not to follow.
int32_t in_number(const std::string& n) {
    for (int32_t p = 1; p <= 19; ++p)
        if (n == kpe_in[p]) return p;
    return 0;
}
int32_t out_number(const std::string& n) {
    for (int32_t p = 1; p <= 10; ++p)
        if (n == kpe_out[p]) return p;
    return 0;
}

// ---------------------------------------------------------------- .sta text

const std::string c_route = "   route-del:", c_kpe = "   KPE-del:", c_path = "   path-del:";

// Takes the first place where the label occurs. The unit is required, and if it is missing v may
// already have been overwritten, so callers must go by the result and not by v.
bool value_after(const std::string& s, const std::string& label, int64_t& v, size_t& at) {
    const size_t p = s.find(label);
    if (p == std::string::npos) return false;
    Cur c(s, p + label.size());
    c.blanks();
    if (!c.integer(v) || !c.lit(" ps")) return false;
    at = p;
    return true;
}

// "<line>_<pin>" or "<line>/<pin>" right-aligned in 9.
bool ref9(Cur& c, char sep, int32_t& line, int32_t& pin) {
    // Skipping the blanks accepts any alignment here; the exact column is checked later, when
    // read_sta compares the rebuilt row with the line.
    c.blanks();
    return c.int32(line) && c.lit(std::string(1, sep)) && c.int32(pin);
}

// The word must begin with 'x'. Anything else gives "", which every caller treats as a malformed
// row.
std::string pos_word(Cur& c) {
    if (!c.lit(" ")) return "";
    const std::string w = c.word();
    return !w.empty() && w[0] == 'x' ? w : "";
}

// One row; the text it must have, rebuilt from what it says.
bool parse_row(const std::string& s, StaRow& r, std::string& rebuilt, std::string& why) {
    size_t at_route = 0, at_kpe = 0, at_path = 0;
    int64_t v = 0;
    if (!value_after(s, c_path, v, at_path)) {
        why = "no path-del value";
        return false;
    }
    r.path = v;
    r.has_route = value_after(s, c_route, r.route, at_route);
    // The label with two blanks is also contained in c_kpe with its three, so this one search
    // serves both launch and step rows.
    r.has_kpe = value_after(s, "  KPE-del:", r.kpe, at_kpe);
    Cur c(s);
    std::string pos1, pos2;
    // Must be tested before the step form, since a launch row contains " -> " as well.
    if (s.find("CLK -> Q") != std::string::npos) {
        r.kind = StaRow::launch;
        if (!ref9(c, '_', r.from_line, r.from_pin) || (pos1 = pos_word(c)).empty() || !r.has_kpe || r.has_route) {
            why = "not a launch row";
            return false;
        }
        // The widths of each row kind add up so that path-del begins at offset 103. Here that is 9
        // + 11 + 1 + 63 = 84, then 10 + 6 + 3 for KPE-del.
        rebuilt = rj(std::to_string(r.from_line) + "_" + std::to_string(r.from_pin), 9) + lj(" " + pos1, 11) + " " +
                  lj("CLK -> Q", 63) + "  KPE-del:" + rj(r.kpe, 6) + " ps" + c_path + rj(r.path, 6) + " ps";
        return true;
    }
    if (s.find("Clk-Skew") != std::string::npos) {
        r.kind = StaRow::skew;
        // The first pair is the launching register's clock pin and the second the capturing
        // register's; check_sta relies on that order for the sign of the skew.
        if (!ref9(c, '/', r.from_line, r.from_pin) || (pos1 = pos_word(c)).empty() || !c.lit(" - ") ||
            !c.int32(r.to_line) || !c.lit("/") || !c.int32(r.to_pin) || (pos2 = pos_word(c)).empty() || !r.has_route) {
            why = "not a clock-skew row";
            return false;
        }
        // The descriptive part fills 34 + 27 = 61 columns, as in a step row. The 20 blanks after
        // the route value stand where a step has KPE-del: 11 for the label, 6 for the number, 3
        // for " ps".
        rebuilt = lj(std::to_string(r.from_line) + "/" + std::to_string(r.from_pin) + " " + pos1 + " - " +
                         std::to_string(r.to_line) + "/" + std::to_string(r.to_pin) + " " + pos2,
                     34) +
                  lj("Clk-Skew", 27) + c_route + rj(r.route, 6) + " ps" + std::string(20, ' ') + c_path +
                  rj(r.path, 6) + " ps";
        return true;
    }
    if (s.find("Setup D") != std::string::npos) {
        r.kind = StaRow::setup;
        // 22 blanks are the width of a step's left side, 9 + 9 plus 4 for the arrow, so the setup
        // pin stands under the steps' destination pins.
        if (!starts(s, std::string(22, ' ')) || !ref9(c, '/', r.to_line, r.to_pin) || (pos1 = pos_word(c)).empty() ||
            !r.has_route) {
            why = "not a setup row";
            return false;
        }
        rebuilt = std::string(22, ' ') + rj(std::to_string(r.to_line) + "/" + std::to_string(r.to_pin), 9) +
                  lj(" " + pos1, 9) + " " + lj("Setup D", 20) + c_route + rj(r.route, 6) + " ps" +
                  std::string(20, ' ') + c_path + rj(r.path, 6) + " ps";
        return true;
    }
    // Whatever matched none of the marks above has to be a step, so unknown text ends here with a
    // reason in why.
    r.kind = StaRow::step;
    if (!ref9(c, '_', r.from_line, r.from_pin) || (pos1 = pos_word(c)).empty()) {
        why = "not a row of a path report";
        return false;
    }
    const size_t arrow = s.find(" -> ", c.k);
    if (arrow == std::string::npos || !r.has_route || !r.has_kpe) {
        why = "not a step row";
        return false;
    }
    // Steps over the four characters of " -> "; ref9 then skips the blanks of the right-aligned
    // destination.
    c.k = arrow + 4;
    if (!ref9(c, '/', r.to_line, r.to_pin) || (pos2 = pos_word(c)).empty()) {
        why = "not a step row";
        return false;
    }
    c.blanks();
    r.legend = c.word();
    rebuilt = rj(std::to_string(r.from_line) + "_" + std::to_string(r.from_pin), 9) + lj(" " + pos1, 9) + " -> " +
              rj(std::to_string(r.to_line) + "/" + std::to_string(r.to_pin), 9) + lj(" " + pos2, 9) +
              lj(r.legend, 21) + c_route + rj(r.route, 6) + " ps" + c_kpe + rj(r.kpe, 6) + " ps" + c_path +
              rj(r.path, 6) + " ps";
    return true;
}

// Reads a line such as "Longest Path from Q of Component 12_1 to D-Input of Component 30/5 Delay:
// 7000 ps", optionally followed by register names in parentheses. An underscore joins an output
// pin and a slash an input pin.
bool parse_header(const std::string& s, StaReport& rep) {
    Cur c(s);
    if (!c.lit("Longest Path from ")) return false;
    rep.launch_label = c.word();
    if (!c.lit(" of Component ") || !c.int32(rep.from_line) || !c.lit("_") || !c.int32(rep.from_pin) ||
        !c.lit(" to "))
        return false;
    // The capture label is found by the text after it, so unlike the launch label it may contain
    // blanks.
    const size_t dash = s.find("-Input of Component ", c.k);
    if (dash == std::string::npos) return false;
    rep.capture_label = s.substr(c.k, dash - c.k);
    // 20 is the length of "-Input of Component " and must change together with that text.
    c.k = dash + 20;
    if (!(c.int32(rep.to_line) && c.lit("/") && c.int32(rep.to_pin) && c.lit(" Delay: ") &&
          c.integer(rep.delay) && c.lit(" ps")))
        return false;
    if (c.end()) return true;
    // the registers' names: " (from a to b)", either part may be missing
    if (!c.lit(" (") || s.back() != ')' || s.size() < c.k + 2) return false;
    // The size test above guarantees at least one character between the parentheses, so this
    // length can't wrap below zero.
    rep.names = s.substr(c.k, s.size() - 1 - c.k);
    return rep.names.rfind("from ", 0) == 0 || rep.names.rfind("to ", 0) == 0;
}

// The clock's line number stands twice in the text, and both must agree. has_freq is set last, so
// a line that fails leaves it false and check_sta also reports the frequency as absent.
bool parse_freq(const std::string& s, StaReport& rep) {
    Cur c(s);
    int32_t l2 = 0;
    if (!c.lit("Maximum Clock Frequency on CLK ") || !c.int32(rep.clk_line) || !c.lit(" (") || !c.int32(l2) ||
        !c.lit("/") || !c.int32(rep.clk_pin) || !c.lit("): ") || l2 != rep.clk_line)
        return false;
    const std::string net_mark = " MHz (clock net ";
    size_t e = s.find(net_mark, c.k);
    if (e != std::string::npos) {
        // Also refuses an empty net name, where the closing parenthesis follows the mark directly.
        if (s.back() != ')' || e + net_mark.size() + 1 >= s.size()) return false;
        rep.clock_net = s.substr(e + net_mark.size(), s.size() - 1 - e - net_mark.size());
    } else {
        e = s.rfind(" MHz");
        if (e == std::string::npos || e + 4 != s.size()) return false;
    }
    // rfind looks at the whole line, so in "...): MHz" it matches the blank already consumed by
    // "): " and e is c.k - 1. Without this test the length below would wrap.
    if (e < c.k) return false;
    // Kept as text with its leading blanks, because check_sta compares it with a number formatted
    // to a fixed width.
    rep.freq_text = s.substr(c.k, e - c.k);
    rep.has_freq = true;
    return true;
}

}  // namespace

// Appends to reports and findings. A bad row or frequency line is recorded and reading goes on,
// but a broken report frame returns false at once, since the start of the next report can't be
// told. The result is true only when this call added no finding.
bool read_sta(const std::string& text, std::vector<StaReport>& reports, std::vector<std::string>& findings) {
    const std::vector<std::string> L = split_lines(text);
    // The list may already hold findings from other readers; only growth from here on counts as
    // failure.
    const size_t before = findings.size();
    auto bad = [&](size_t i, const std::string& s) { findings.push_back("sta line " + std::to_string(i + 1) + ": " + s); };
    size_t i = 0;
    while (i < L.size()) {
        StaReport rep;
        rep.text_line = i + 1;
        if (!parse_header(L[i], rep)) {
            bad(i, "\"" + L[i] + "\" where a report header stands");
            return false;
        }
        ++i;
        // This line is optional and its content is not checked. It is matched in exactly this
        // spelling.
        if (i < L.size() && starts(L[i], "Manhatten Distance (MD):")) ++i;
        if (i < L.size() && starts(L[i], "Maximum Clock Frequency on CLK ")) {
            if (!parse_freq(L[i], rep)) bad(i, "a frequency line out of form: \"" + L[i] + "\"");
            ++i;
        }
        // The test of i + 1 comes first so that both following accesses stay inside the text.
        if (i + 1 >= L.size() || !L[i].empty() || L[i + 1] != "Path details:") {
            bad(i, "the header is not followed by an empty line and \"Path details:\"");
            return false;
        }
        i += 2;
        while (i < L.size() && !L[i].empty() && !starts(L[i], std::string(60, ' ') + "Sum of delays:") &&
               !starts(L[i], std::string(60, ' ') + "Percentage:")) {
            StaRow r;
            r.text_line = i + 1;
            std::string rebuilt, why;
            if (!parse_row(L[i], r, rebuilt, why)) {
                // A row that can't be parsed is left out of the report, while one that is only out
                // of its columns is reported and kept, as its values are still usable.
                bad(i, why + ": \"" + L[i] + "\"");
            } else {
                // columns are fixed while every label fits its width
                if (rebuilt != L[i]) bad(i, "row out of its columns: \"" + L[i] + "\", expected \"" + rebuilt + "\"");
                rep.rows.push_back(r);
            }
            ++i;
        }
        while (i < L.size() && (starts(L[i], std::string(60, ' ') + "Sum of delays:") ||
                                starts(L[i], std::string(60, ' ') + "Percentage:")))
            ++i;
        // the report's empty line, then the file's empty line after every report
        if (i + 1 >= L.size() || !L[i].empty() || !L[i + 1].empty()) {
            bad(std::min(i, L.size()), "a report does not end with two empty lines");
            // The report is kept although reading stops, so the rows already gathered still get
            // checked.
            reports.push_back(rep);
            return false;
        }
        i += 2;
        reports.push_back(rep);
    }
    return findings.size() == before;
}

// ---------------------------------------------------------------- SDF

bool read_sdf_timing(const std::string& text, SdfTiming& sdf, std::vector<std::string>& findings) {
    // Works line by line, so each construct must stand complete on its own line. celltype and
    // current carry the context from the CELL and INSTANCE lines to the PORT and IOPATH lines
    // below them.
    const std::vector<std::string> L = split_lines(text);
    std::string celltype;
    int32_t current = 0;  // 0 none, -1 a cell-type-wide cell
    const size_t before = findings.size();
    auto pair_of = [](Cur& c, int64_t& r, int64_t& f) { return triple(c, r) && triple(c, f); };
    for (size_t i = 0; i < L.size(); ++i) {
        // the cell-type-wide block is a comment before the first cell
        const bool wide_comment = sdf.cells.empty() && starts(L[i], "// ") && L[i].find('(') != std::string::npos &&
                                  L[i].find_first_not_of(' ', 3) == L[i].find('(');
        // Drops the "// " so that the commented block is read like live text. Once a numbered cell
        // is stored, comment lines stay as they are and match none of the forms below.
        const std::string s = wide_comment ? L[i].substr(3) : L[i];
        Cur c(s);
        c.blanks();
        if (c.lit("(CELL (CELLTYPE \"")) {
            const size_t q = s.find('"', c.k);
            celltype = q == std::string::npos ? "" : s.substr(c.k, q - c.k);
            // The type is known but the instance is not yet, so a PORT line before the next
            // INSTANCE is refused.
            current = 0;
            continue;
        }
        if (c.lit("(INSTANCE ")) {
            if (c.lit("*)")) {
                current = -1;
            } else if (c.lit("_a") && c.int32(current) && c.lit(")") && current > 0) {
                // The repeated cell is reported but not kept apart: its arcs are appended to those
                // of the first, and a repeated port replaces the earlier value.
                if (sdf.cells.count(current)) findings.push_back("sdf line " + std::to_string(i + 1) + ": a second cell _a" + std::to_string(current));
                sdf.cells[current].celltype = celltype;
            } else {
                findings.push_back("sdf line " + std::to_string(i + 1) + ": an INSTANCE out of form");
                current = 0;
            }
            continue;
        }
        if (c.lit("(PORT ")) {
            const std::string pin = c.word();
            int64_t r = 0, f = 0;
            if (!c.lit(" ") || !pair_of(c, r, f) || !c.lit(")") || current <= 0) {
                findings.push_back("sdf line " + std::to_string(i + 1) + ": a PORT line out of form or outside a cell");
                continue;
            }
            // Only counted here; check_sta turns a count above zero into a single finding.
            if (r != f) ++sdf.uneven;
            sdf.cells[current].ports[pin] = {r, f};
            continue;
        }
        if (c.lit("(IOPATH ")) {
            SdfArc a;
            a.in = c.word();
            bool ok = c.lit(" ");
            a.out = c.word();
            ok = ok && c.lit(" ") && pair_of(c, a.rise, a.fall) && c.lit(")");
            // An edge form such as "(posedge CLK)" breaks apart at its blank and fails to read,
            // which is expected in the cell-type-wide block.
            if (!ok) {  // the wide cells have edge forms; a cell's own arc must read
                if (current > 0) findings.push_back("sdf line " + std::to_string(i + 1) + ": an IOPATH line out of form");
                continue;
            }
            if (a.rise != a.fall) ++sdf.uneven;
            // every logic cell carries the cell-type-wide arcs of its registers
            const bool wide = current == -1 || (current > 0 && (a.in == "Q1" || a.in == "Q2"));
            if (!wide) {
                sdf.cells[current].arcs.push_back(a);
            } else if (celltype == kpe_cell) {
                // Only these three arcs are needed to start a path at a register. Repeats
                // overwrite one another, so the last line read counts.
                if (a.in == "Q1" && a.out == "OUT1") sdf.q1_out1 = {a.rise, a.fall};
                if (a.in == "Q2" && a.out == "OUT2") sdf.q2_out2 = {a.rise, a.fall};
                if (a.in == "Q1" && a.out == "COUTY1") sdf.q1_couty1 = {a.rise, a.fall};
            }
            continue;
        }
        // SETUPHOLD lists the setup value before the hold value, so only the first triple is read.
        if (current == -1 && celltype == "KV_DFFSR" && c.lit("(SETUPHOLD (posedge D) (posedge CP)")) {
            c.blanks();
            int64_t t = 0;
            if (triple(c, t)) sdf.setup = t;
        }
    }
    // A value still below zero counts as never read.
    if (sdf.setup < 0) findings.push_back("sdf: no setup of D against CP in the cell-type-wide block");
    if (sdf.q1_out1.first < 0 || sdf.q2_out2.first < 0 || sdf.q1_couty1.first < 0)
        findings.push_back("sdf: the cell-type-wide arcs Q1 OUT1, Q2 OUT2, Q1 COUTY1 are not all there");
    return findings.size() == before;
}

// ---------------------------------------------------------------- netlist

bool read_netlist_instances(const std::string& text, std::map<int32_t, NetInstance>& instances,
                            std::vector<std::string>& findings) {
    // without comments, as one text of statements
    std::string t;
    t.reserve(text.size());
    // Cuts each line at "//" and joins the lines with a blank, so that an instance spread over
    // several lines becomes one statement and words at line ends don't run together.
    for (const std::string& l : split_lines(text)) {
        const size_t c = l.find("//");
        t += (c == std::string::npos ? l : l.substr(0, c)) + " ";
    }
    size_t k = 0;
    const size_t before = findings.size();
    while (k < t.size()) {
        size_t e = t.find(';', k);
        // A last statement without a semicolon reaches to the end of the text; k then passes the
        // end and the loop stops.
        if (e == std::string::npos) e = t.size();
        const std::string st = t.substr(k, e - k);
        k = e + 1;
        // the instance name _a<line> followed by its connection list
        size_t at = std::string::npos;
        int32_t line = 0;
        for (size_t p = st.find("_a"); p != std::string::npos; p = st.find("_a", p + 1)) {
            if (p > 0 && st[p - 1] != ' ' && st[p - 1] != '\r') continue;
            Cur c(st, p + 2);
            int32_t n = 0;
            if (!c.int32(n)) continue;
            c.blanks();
            if (!c.lit("(")) continue;
            at = c.k;
            line = n;
            break;
        }
        // Statements without such an instance, for example declarations, are skipped silently.
        if (at == std::string::npos) continue;
        NetInstance inst;
        Cur h(st);
        h.blanks();
        // The first word of the statement is taken as the cell type; Design compares it with
        // kpe_cell.
        inst.cell = h.word();
        // .PIN(net) pairs, nets with balanced parentheses
        size_t p = at;
        while ((p = st.find('.', p)) != std::string::npos) {
            size_t q = p + 1;
            while (q < st.size() && (std::isalnum(static_cast<unsigned char>(st[q])) || st[q] == '_')) ++q;
            const std::string pin = st.substr(p + 1, q - p - 1);
            while (q < st.size() && st[q] == ' ') ++q;
            // A dot that does not begin a pin connection is stepped over. q is always beyond p, so
            // the scan moves forward.
            if (pin.empty() || q >= st.size() || st[q] != '(') {
                p = q;
                continue;
            }
            // Counting the depth finds the parenthesis that closes the pin and not the first one
            // met: ".IN1(f(x))" gives the net "f(x)".
            int depth = 0;
            size_t r = q;
            for (; r < st.size(); ++r) {
                if (st[r] == '(') ++depth;
                if (st[r] == ')' && --depth == 0) break;
            }
            // The parenthesis is never closed, so nothing after it can be told apart; the pins
            // found so far are kept.
            if (r >= st.size()) break;
            std::string net = st.substr(q + 1, r - q - 1);
            while (!net.empty() && net.back() == ' ') net.pop_back();
            while (!net.empty() && net.front() == ' ') net.erase(0, 1);
            inst.pins[pin] = net;
            p = r + 1;
        }
        // The later instance replaces the earlier one after the finding is recorded.
        if (instances.count(line)) findings.push_back("netlist: a second instance _a" + std::to_string(line));
        instances[line] = inst;
    }
    return findings.size() == before;
}

// ---------------------------------------------------------------- the check

namespace {

using Delay = std::pair<int64_t, int64_t>;  // rise, fall
// Reports show one number per delay, so the larger of rise and fall is what gets compared.
int64_t mx(const Delay& d) { return std::max(d.first, d.second); }
// Rise and fall are summed apart and the maximum is taken only at the end: {3, 5} plus {4, 1} is
// {7, 6}, shown as 7, whereas adding the maxima would give 9.
Delay add(const Delay& a, const Delay& b) { return {a.first + b.first, a.second + b.second}; }
Delay sub(const Delay& a, const Delay& b) { return {a.first - b.first, a.second - b.second}; }

// Lookups over the delays and the instances, with no change to either. Both are held by reference
// and must outlive the Design. What is absent comes back as null, nullopt or an empty string, so
// callers test the result and need not ask beforehand.
struct Design {
    const SdfTiming& sdf;
    const std::map<int32_t, NetInstance>& inst;
    std::map<std::string, std::pair<int32_t, int32_t>> driver;  // net -> (line, output pin)

    Design(const SdfTiming& s, const std::map<int32_t, NetInstance>& n) : sdf(s), inst(n) {
        for (const auto& [l, in] : inst) {
            for (const auto& [pin, net] : in.pins) {
                int32_t o = 0;
                if (in.cell == kpe_cell) {
                    o = out_number(pin);
                } else {
                    // other cells: an output carries its own default name
                    const std::string own = "na" + std::to_string(l) + "_";
                    // On instance 12 the net "na12_3" marks output pin 3. atoi gives 0 when no
                    // digit follows, and 0 enters no driver.
                    if (starts(net, own)) o = std::atoi(net.c_str() + own.size());
                }
                // Nets whose names begin with "_d" get no driver, so driver_of finds none and a
                // search ends there.
                if (o > 0 && !starts(net, "_d")) driver[net] = {l, o};
            }
        }
    }
    bool is_kpe(int32_t l) const {
        const auto it = inst.find(l);
        return it != inst.end() && it->second.cell == kpe_cell;
    }
    const SdfInstance* cell(int32_t l) const {
        const auto it = sdf.cells.find(l);
        return it == sdf.cells.end() ? nullptr : &it->second;
    }
    // An unknown instance, an unknown pin and an unconnected pin all give "".
    std::string net(int32_t l, const std::string& pin) const {
        const auto it = inst.find(l);
        if (it == inst.end()) return "";
        const auto p = it->second.pins.find(pin);
        return p == it->second.pins.end() ? "" : p->second;
    }
    std::optional<std::pair<int32_t, int32_t>> driver_of(const std::string& n) const {
        const auto it = driver.find(n);
        if (it == driver.end()) return std::nullopt;
        return it->second;
    }
    std::optional<Delay> port(int32_t l, const std::string& pin) const {
        const SdfInstance* c = cell(l);
        if (c == nullptr) return std::nullopt;
        const auto it = c->ports.find(pin);
        if (it == c->ports.end()) return std::nullopt;
        return it->second;
    }
    // the first IOPATH line from in to one of the outs
    std::optional<Delay> arc(int32_t l, const std::string& in, std::initializer_list<std::string> outs) const {
        // The order of lines in the SDF decides which arc wins; the order of outs has no
        // influence.
        const SdfInstance* c = cell(l);
        if (c == nullptr) return std::nullopt;
        for (const SdfArc& a : c->arcs)
            if (a.in == in)
                for (const std::string& o : outs)
                    if (a.out == o) return Delay{a.rise, a.fall};
        return std::nullopt;
    }
    // A prefix test: "CP" is satisfied by an arc to CP1 or to CP2.
    bool has_arc(int32_t l, const std::string& in, const std::string& out_prefix) const {
        const SdfInstance* c = cell(l);
        if (c == nullptr) return false;
        for (const SdfArc& a : c->arcs)
            if (a.in == in && starts(a.out, out_prefix)) return true;
        return false;
    }
    // The clock pin of register half h (1, 2) of a logic cell, "" when the
    // half is not clocked: the input of its clock-to-CP (or gate) arc.
    std::string clock_pin(int32_t l, int32_t h) const {
        // CLK is tried before CINY2, so it wins if the half has clock arcs from both.
        for (const char* p : {"CLK", "CINY2"}) {
            const std::string hs = std::to_string(h);
            if (arc(l, p, {"CP" + hs, "G" + hs})) return p;
        }
        return "";
    }
    // Whether the analysis follows an input of a logic cell towards output
    // o (it never follows clock, enable, set/reset, a carry input used as
    // clock, a propagate input used as register data, nor, into OUT1/OUT2,
    // the other group's inputs of a cell that does not join both groups).
    bool followed(int32_t l, const std::string& in, int32_t o) const {
        // Numbers index kpe_in: 9, 10 and 11 are CLK, EN and SR, 14 is CINY2 and 17 is PINY2. An
        // unknown name has number 0 and is refused too.
        const int32_t p = in_number(in);
        if (p == 0 || p == 9 || p == 10 || p == 11) return false;
        if (p == 14 && (has_arc(l, "CINY2", "CP") || has_arc(l, "CINY2", "G"))) return false;
        if (p == 17 && has_arc(l, "PINY2", "D")) return false;
        bool both = false;
        for (const char* i : {"IN1", "IN2", "IN3", "IN4"})
            if (has_arc(l, i, "OUT1") || has_arc(l, i, "D1")) both = true;
        // With no arc from IN1 to IN4 into OUT1 or D1, the cell counts as two separate groups. IN5
        // is then refused towards output 2 but still followed towards output 1.
        if (!both && ((o == 1 && p >= 1 && p <= 4) || (o == 2 && p >= 5 && p <= 8))) return false;
        return true;
    }
};

// Half of a KPE output for the inputs the analysis skips (outputs beyond 2
// count as half 1 or 2 by their internal name only; here by number).
int32_t half_of(int32_t out) { return out == 2 ? 2 : 1; }

}  // namespace

// Returns the findings, empty when everything compared agrees. Anything left uncompared is found
// only in the notes of stats_out, which may be null, so an empty result alone doesn't mean that
// every value was checked.
std::vector<std::string> check_sta(const std::string& sta_text, const std::string& sdf_text,
                                   const std::string& netlist_text, StaCheckStats* stats_out) {
    std::vector<std::string> f;
    StaCheckStats st;
    std::vector<StaReport> reports;
    // The readers' results are ignored on purpose: their findings are already in f, and whatever
    // could be read is still checked.
    read_sta(sta_text, reports, f);
    SdfTiming sdf;
    read_sdf_timing(sdf_text, sdf, f);
    std::map<int32_t, NetInstance> inst;
    read_netlist_instances(netlist_text, inst, f);
    // The code below takes the larger value in some places and the rise value alone in others; the
    // two agree only when rise equals fall. Checking still goes on after this finding.
    if (sdf.uneven > 0)
        f.push_back("sdf: " + std::to_string(sdf.uneven) +
                    " values have a fall value other than their rise value; the check needs delay data with rise = fall");
    const Design D(sdf, inst);
    auto note = [&](const std::string& s) {
        st.notes.push_back(s);
        ++st.unchecked_rows;
    };

    // ---- every report against the SDF and the netlist
    std::map<std::string, std::vector<const StaReport*>> by_clock;  // "line/pin" of the header
    // Clocks in order of first appearance, which the map, being sorted by key, would lose.
    std::vector<std::string> clock_order;
    for (const StaReport& rep : reports) {
        ++st.reports;
        st.rows += rep.rows.size();
        const std::string at = "report at sta line " + std::to_string(rep.text_line) + ": ";
        // A null row makes the finding one about the whole report.
        auto bad = [&](const StaRow* r, const std::string& s) {
            f.push_back(at + (r ? "row at line " + std::to_string(r->text_line) + ": " : std::string()) + s);
        };
        // Four rows are the least: launch, one step, setup and skew. That minimum also keeps the
        // indices counted from the end, down to R.size() - 3, within bounds.
        const auto& R = rep.rows;
        // launch, steps, setup, skew
        if (R.size() < 4 || R.front().kind != StaRow::launch || R[R.size() - 2].kind != StaRow::setup ||
            R.back().kind != StaRow::skew) {
            bad(nullptr, "rows are not launch, steps, setup and clock-skew");
            continue;
        }
        bool order_ok = true;
        for (size_t k = 1; k + 2 < R.size(); ++k)
            if (R[k].kind != StaRow::step) order_ok = false;
        if (!order_ok) {
            bad(nullptr, "rows are not launch, steps, setup and clock-skew");
            continue;
        }
        const StaRow& launch = R.front();
        const StaRow& setup = R[R.size() - 2];
        const StaRow& skew = R.back();
        const StaRow& last_step = R[R.size() - 3];
        // eN and pN are the launching element and its output pin; e1 and d1 are the capturing
        // element and its data input. They come from the rows, and the header is then held against
        // them.
        const int32_t eN = launch.from_line, pN = launch.from_pin, e1 = last_step.to_line, d1 = last_step.to_pin;
        if (rep.from_line != eN || rep.from_pin != pN)
            bad(nullptr, "the header starts at " + std::to_string(rep.from_line) + "_" + std::to_string(rep.from_pin) +
                             ", the launch row at " + std::to_string(eN) + "_" + std::to_string(pN));
        if (rep.to_line != e1 || rep.to_pin != d1 || setup.to_line != e1 || setup.to_pin != d1)
            bad(nullptr, "header, last step and setup row do not end at the same input");
        if (skew.from_line != eN || skew.to_line != e1) bad(&skew, "the clock-skew row names other elements");
        if (rep.launch_label != "Q" || rep.capture_label != "D")
            note(at + "launch or capture label " + rep.launch_label + "/" + rep.capture_label + " (a RAM) not checked");

        // chain: each step starts where the one before ended, wired so
        for (size_t k = 1; k + 2 < R.size(); ++k) {
            const StaRow& s = R[k];
            // The first step must leave the launching element, and each later one the element that
            // the step before it entered.
            const int32_t fl = k == 1 ? eN : R[k - 1].to_line;
            if (s.from_line != fl) bad(&s, "the step starts at " + std::to_string(s.from_line) + ", not at " + std::to_string(fl));
            if (!D.is_kpe(s.to_line)) continue;  // pin names of other cells are not known here
            // Goes backwards from the input: the net on the sink's pin must be driven by exactly
            // the element and output pin that the step names.
            const std::string n = D.net(s.to_line, in_name(s.to_pin));
            const auto drv = D.driver_of(n);
            if (n.empty() || !drv || drv->first != s.from_line || drv->second != s.from_pin)
                bad(&s, "the netlist does not wire " + std::to_string(s.from_line) + "_" + std::to_string(s.from_pin) +
                            " to " + std::to_string(s.to_line) + "/" + std::to_string(s.to_pin) + " (net \"" + n + "\")");
        }

        // values
        const std::string Ls = skew.from_pin == 9 ? "CLK" : skew.from_pin == 14 ? "CINY2" : "";
        const std::string Lc = skew.to_pin == 9 ? "CLK" : skew.to_pin == 14 ? "CINY2" : "";
        // Running sum of the path. It passes through launch, steps, setup and skew in that order,
        // because each row's path-del is compared with the sum up to that row.
        Delay sum{0, 0};
        // Compares one shown value with the SDF and adds it to the sum. Without an SDF value the
        // shown one is added, so later rows stay comparable. With one, the SDF value is added even
        // on a mismatch: for 120 shown against 100 the sum continues with 100.
        auto take = [&](const StaRow& r, std::optional<Delay> want, int64_t shown, const char* what) {
            if (!want) {
                sum = add(sum, {shown, shown});
                return;
            }
            if (mx(*want) != shown)
                bad(&r, std::string(what) + " " + std::to_string(shown) + " where the SDF gives " + std::to_string(mx(*want)));
            sum = add(sum, *want);
        };
        // launch: clock to CP of the half, then the cell-type-wide arc to the output
        {
            std::optional<Delay> c2o;
            // Output 2 belongs to register half 2. Outputs 1 and 4 both start from Q1 and so use
            // half 1.
            const std::string h = pN == 2 ? "2" : "1";
            const auto cp = Ls.empty() ? std::nullopt : D.arc(eN, Ls, {"CP" + h, "G" + h});
            // The last choice also catches pins other than 4, but the branch below turns those
            // into a note before q is used.
            const Delay q = pN == 1 ? sdf.q1_out1 : pN == 2 ? sdf.q2_out2 : sdf.q1_couty1;
            if (!D.is_kpe(eN) || Ls.empty() || !(pN == 1 || pN == 2 || pN == 4)) {
                note(at + "launch from " + std::to_string(eN) + "_" + std::to_string(pN) + " clock pin " +
                     std::to_string(skew.from_pin) + " not checked");
            } else if (pN == 4 && D.net(eN, "OUT1").empty()) {
                note(at + "launch from COUTY1 of a cell without OUT1 load: its clock arc is not in the SDF");
            } else if (!cp) {
                bad(&launch, "the SDF has no arc " + Ls + " -> CP" + h + " at _a" + std::to_string(eN));
            } else {
                // The delay of the route to the clock pin is not part of this value; it enters
                // through the skew row.
                c2o = add(*cp, q);
            }
            take(launch, c2o, launch.kpe, "KPE-del");
            if (mx(sum) != launch.path) bad(&launch, "path-del " + std::to_string(launch.path) + ", the sum is " + std::to_string(mx(sum)));
        }
        for (size_t k = 1; k + 2 < R.size(); ++k) {
            const StaRow& s = R[k];
            const int32_t sink = s.to_line;
            if (!D.is_kpe(sink)) {
                note(at + "step into _a" + std::to_string(sink) + ", not a logic cell: route value not checked");
                // PORT values are looked up for logic cells only, so the shown route is trusted
                // here to keep the sum going.
                sum = add(sum, {s.route, s.route});
                if (s.kpe != 0) bad(&s, "KPE-del " + std::to_string(s.kpe) + " into an element that is no logic cell");
            } else {
                const std::string pin = in_name(s.to_pin);
                const auto p = D.port(sink, pin);
                if (!p) bad(&s, "the SDF has no PORT " + pin + " at _a" + std::to_string(sink));
                take(s, p, s.route, "route-del");
                // the output the path leaves by: the next step's start, or the
                // register's data pin at the capturing element
                std::optional<Delay> e;
                // k + 3 == R.size() marks the last step; with five rows that is k = 2. It ends at
                // a register's data pin, while an earlier step ends at the output where the next
                // one begins.
                if (k + 3 == R.size()) {
                    e = D.arc(sink, pin, {"D1", "D2"});
                    const auto e2 = D.arc(sink, pin, {"D2"});
                    // An input may lead to both halves. The D2 arc is chosen only when it fits the
                    // shown value and the first arc does not; otherwise a mismatch is reported
                    // against the first arc.
                    if (e && e2 && e->first != s.kpe && e2->first == s.kpe) e = e2;  // both halves capture
                } else {
                    const int32_t o = R[k + 1].from_pin;
                    const std::string hs = std::to_string(half_of(o));
                    e = D.arc(sink, pin, {out_name(o)});
                    // With no direct arc to the output, an arc to the data, clock or gate pin of
                    // that output's half is accepted in its place.
                    if (!e) e = D.arc(sink, pin, {"D" + hs, "CP" + hs, "G" + hs});
                }
                if (!e) {
                    bad(&s, "the SDF has no IOPATH from " + pin + " of _a" + std::to_string(sink) + " for this step");
                    sum = add(sum, {s.kpe, s.kpe});
                } else {
                    if (e->first != s.kpe)
                        bad(&s, "KPE-del " + std::to_string(s.kpe) + " where the SDF gives " + std::to_string(e->first));
                    sum = add(sum, *e);
                }
            }
            if (mx(sum) != s.path) bad(&s, "path-del " + std::to_string(s.path) + ", the sum is " + std::to_string(mx(sum)));
        }
        {
            std::optional<Delay> su;
            if (sdf.setup >= 0 && rep.capture_label == "D") su = Delay{sdf.setup, sdf.setup};
            // The setup row carries its value in the route-del column.
            take(setup, su, setup.route, "setup");
            if (mx(sum) != setup.path) bad(&setup, "path-del " + std::to_string(setup.path) + ", the sum is " + std::to_string(mx(sum)));
        }
        {
            std::optional<Delay> sk;
            const auto a = Ls.empty() ? std::nullopt : D.port(eN, Ls);
            const auto b = Lc.empty() ? std::nullopt : D.port(e1, Lc);
            // Launching clock route minus capturing clock route: 300 ps against 250 ps adds 50 ps
            // to the path, and the reverse shortens it by 50 ps.
            if (a && b) sk = sub(*a, *b);
            else note(at + "clock-skew row: a clock PORT is not in the SDF");
            take(skew, sk, skew.route, "clock skew");
            if (mx(sum) != skew.path) bad(&skew, "path-del " + std::to_string(skew.path) + ", the sum is " + std::to_string(mx(sum)));
        }
        if (rep.delay != mx(sum)) bad(nullptr, "header delay " + std::to_string(rep.delay) + ", the rows sum to " + std::to_string(mx(sum)));
        if (rep.delay > 0) {
            // MHz to two decimals from integers, halves away from zero
            const int64_t scaled = 100000000, q = scaled / rep.delay, r = scaled % rep.delay;
            // 1 MHz is a period of 1000000 ps, so 100000000 divided by the delay gives hundredths
            // of a MHz. For 7000 ps, q is 14285 and r is 5000; twice r reaches 7000, so it rounds
            // up to 14286, which is 142.86 MHz.
            const int64_t hundredths = q + (2 * r >= rep.delay ? 1 : 0);
            char buf[64];
            // The whole part is padded to four places, so 142.86 is written with one leading
            // blank, as freq_text keeps it.
            std::snprintf(buf, sizeof buf, "%4lld.%02lld", static_cast<long long>(hundredths / 100),
                          static_cast<long long>(hundredths % 100));
            if (!rep.has_freq) bad(nullptr, "no frequency line");
            else if (rep.freq_text != buf) bad(nullptr, "frequency \"" + rep.freq_text + "\", expected \"" + buf + "\"");
        }
        // the clock net: that of the capturing clock pin, named by its driver
        const std::string cn = Lc.empty() ? "" : D.net(e1, Lc);
        if (!Lc.empty() && D.net(eN, Ls) != cn)
            bad(nullptr, "launch and capture clock pins on different nets (" + D.net(eN, Ls) + ", " + cn + ")");
        if (rep.has_freq) {
            const auto drv = D.driver_of(cn);
            if (!drv || drv->first != rep.clk_line)
                bad(nullptr, "the clock net " + cn + " is not driven by line " + std::to_string(rep.clk_line));
        }
        // Reports without a frequency line are grouped by net name. The "?" keeps their keys apart
        // from the line/pin keys.
        const std::string key = rep.has_freq ? std::to_string(rep.clk_line) + "/" + std::to_string(rep.clk_pin) : "?" + cn;
        if (!by_clock.count(key)) clock_order.push_back(key);
        // Stores pointers into reports, so that vector must not grow or be moved from here on.
        by_clock[key].push_back(&rep);
    }

    // ---- the longest register-to-register path per clock net, found here
    // arrival at a logic cell output from the registers of one clock net
    const int64_t none = std::numeric_limits<int64_t>::min() / 4;
    // One clocked register half with its clock pin and the net on that pin. A logic cell
    // contributes up to two.
    struct Reg {
        int32_t line, half;
        std::string clk_pin, net;
    };
    std::vector<Reg> regs;
    for (const auto& [l, c] : sdf.cells) {
        if (!D.is_kpe(l)) continue;
        for (int32_t h = 1; h <= 2; ++h) {
            const std::string p = D.clock_pin(l, h);
            if (!p.empty()) regs.push_back({l, h, p, D.net(l, p)});
        }
    }
    std::set<std::string> nets;
    for (const Reg& r : regs) nets.insert(r.net);
    // Outputs at which a search ran into itself. As a set shared by all clock nets, it counts an
    // output once however often it is met.
    std::set<std::pair<int32_t, int32_t>> loop_arcs;
    for (const std::string& cn : nets) {
        // Remembers finished outputs so that shared logic is walked once. It has to start empty
        // for each clock net, because the registers that start a path differ.
        std::map<std::pair<int32_t, int32_t>, int64_t> arr;  // (line, out) -> arrival
        std::set<std::pair<int32_t, int32_t>> on_stack;
        // explicit stack: (node, next arc index, best so far)
        std::function<int64_t(int32_t, int32_t)> arrival = [&](int32_t l0, int32_t o0) -> int64_t {
            // next counts the arcs already taken. When a driver's value comes back, the arc that
            // asked for it is therefore at next - 1.
            struct Frame {
                int32_t l, o;
                size_t next = 0;
                int64_t best;
            };
            // Returns true when the output belongs to a clocked half, even one on another net. The
            // walk ends there in both cases, but only a register on this net supplies an arrival;
            // the other gives none.
            auto start = [&](int32_t l, int32_t o, int64_t& v) {
                // a register output starts paths of its own clock net only
                if (o == 1 || o == 2) {
                    const std::string p = D.clock_pin(l, o);
                    if (!p.empty()) {
                        const std::string hs = std::to_string(o);
                        const auto cp = D.arc(l, p, {"CP" + hs, "G" + hs});
                        const auto ck = D.port(l, p);
                        v = none;
                        // The launching clock's route is included here, and the capturing one is
                        // subtracted at the end of the path. Together they make up the skew of a
                        // report.
                        if (D.net(l, p) == cn && cp && ck) v = mx(add(add(*ck, *cp), o == 1 ? sdf.q1_out1 : sdf.q2_out2));
                        return true;
                    }
                }
                return false;
            };
            std::vector<Frame> stack;
            int64_t result = none;
            auto push = [&](int32_t l, int32_t o) -> bool {  // false: value known at once (in result)
                const auto key = std::make_pair(l, o);
                if (const auto it = arr.find(key); it != arr.end()) {
                    result = it->second;
                    return false;
                }
                int64_t v = none;
                // Elements that are not logic cells get none, so no path is searched through them.
                if (!D.is_kpe(l) || start(l, o, v)) {
                    arr[key] = v;
                    result = v;
                    return false;
                }
                // The output is already being worked out further down the stack, so this is a
                // combinational loop. Returning none cuts it here, without which the walk would
                // not end.
                if (on_stack.count(key)) {
                    loop_arcs.insert(key);
                    result = none;
                    return false;
                }
                on_stack.insert(key);
                stack.push_back({l, o, 0, none});
                return true;
            };
            if (!push(l0, o0)) return result;
            // returned and have_return hand a finished output's arrival to the frame that was
            // waiting for it.
            int64_t returned = none;
            bool have_return = false;
            while (!stack.empty()) {
                Frame& fr = stack.back();
                const SdfInstance* c = D.cell(fr.l);
                const std::string on = out_name(fr.o);
                if (have_return) {
                    // the arc at fr.next - 1 has its driver's arrival
                    const SdfArc& a = c->arcs[fr.next - 1];
                    const auto p = D.port(fr.l, a.in);
                    // Arrival at the driver plus the route to this input plus the arc through the
                    // cell. A driver that no register of this net reaches must stay out of the
                    // maximum.
                    if (returned > none && p) fr.best = std::max(fr.best, returned + mx(*p) + a.rise);
                    have_return = false;
                }
                bool descended = false;
                while (c != nullptr && fr.next < c->arcs.size()) {
                    const SdfArc& a = c->arcs[fr.next++];
                    if (a.out != on || !D.followed(fr.l, a.in, fr.o)) continue;
                    const auto drv = D.driver_of(D.net(fr.l, a.in));
                    if (!drv) continue;
                    // A true result has grown the stack, which may have moved its frames. fr must
                    // not be used again before it is fetched anew at the top of the loop.
                    if (push(drv->first, drv->second)) {
                        descended = true;
                        break;
                    }
                    const auto p = D.port(fr.l, a.in);
                    if (result > none && p) fr.best = std::max(fr.best, result + mx(*p) + a.rise);
                }
                if (descended) continue;
                const auto key = std::make_pair(fr.l, fr.o);
                // Stored even when it is none, so that a dead end is not walked a second time.
                arr[key] = fr.best;
                on_stack.erase(key);
                returned = fr.best;
                stack.pop_back();
                have_return = !stack.empty();
            }
            return returned;
        };
        int64_t best = none;
        for (const Reg& r : regs) {
            if (r.net != cn) continue;
            const SdfInstance* c = D.cell(r.line);
            const auto ck = D.port(r.line, r.clk_pin);
            if (c == nullptr || !ck || sdf.setup < 0) continue;
            const std::string dn = "D" + std::to_string(r.half);
            std::set<std::string> seen;  // later lines of a pair come from outputs led to this half
            for (const SdfArc& a : c->arcs) {
                // The input is entered in seen only for arcs to this half's data pin, so the first
                // such line of each input counts and later ones are passed over.
                if (a.out != dn || !seen.insert(a.in).second || !D.followed(r.line, a.in, r.half)) continue;
                const auto drv = D.driver_of(D.net(r.line, a.in));
                const auto p = D.port(r.line, a.in);
                if (!drv || !p) continue;
                const int64_t v = arrival(drv->first, drv->second);
                if (v <= none) continue;
                // Mirrors the sum of a report: arrival 1000, route 120, arc 60 and setup 40, less
                // a capturing clock route of 200, gives 1020 ps.
                best = std::max(best, v + mx(*p) + a.rise + sdf.setup - mx(*ck));
            }
        }
        // A net without a path between its registers gets no entry, which the comparison below
        // tells apart from a wrong length.
        if (best > none) st.longest[cn] = best;
    }
    st.loops = loop_arcs.size();

    // ---- the first report of each clock is its longest path; the others follow in order
    std::set<std::string> reported;
    for (const std::string& key : clock_order) {
        const auto& v = by_clock[key];
        ++st.clocks_reported;
        // sorted by the path delay, which is the header delay without the setup
        auto path_delay = [](const StaReport* r) {
            // The setup value stands in the second row from the end, in its route column.
            return r->rows.size() >= 2 ? r->delay - r->rows[r->rows.size() - 2].route : r->delay;
        };
        // Compares neighbours only, which is enough to prove that the whole list does not rise;
        // equal delays are allowed.
        for (size_t k = 1; k < v.size(); ++k)
            if (path_delay(v[k]) > path_delay(v[k - 1]))
                f.push_back("report at sta line " + std::to_string(v[k]->text_line) + ": delay " +
                            std::to_string(v[k]->delay) + " after a report of the same clock with " +
                            std::to_string(v[k - 1]->delay));
        const StaReport& lead = *v.front();
        const StaRow& skew = lead.rows.empty() ? StaRow{} : lead.rows.back();
        if (lead.rows.empty() || skew.kind != StaRow::skew) continue;
        const std::string Lc = skew.to_pin == 9 ? "CLK" : skew.to_pin == 14 ? "CINY2" : "";
        const std::string cn = Lc.empty() ? "" : D.net(skew.to_line, Lc);
        // Entered before the lookup, so a clock that fails the comparison is not also noted below
        // as having no report.
        reported.insert(cn);
        const auto it = st.longest.find(cn);
        if (it == st.longest.end()) {
            f.push_back("clock " + key + " (net " + cn + "): reported, but no register-to-register path found here");
            continue;
        }
        ++st.clocks_compared;
        // The lengths must be equal. A longer path found here means the report missed one, and a
        // shorter one means that the two follow different paths or delays.
        if (it->second != lead.delay)
            f.push_back("clock " + key + " (net " + cn + "): the leading report has " + std::to_string(lead.delay) +
                        " ps, the longest register-to-register path is " + std::to_string(it->second) + " ps");
    }
    for (const auto& [cn, d] : st.longest)
        if (!reported.count(cn))
            st.notes.push_back("net " + cn + " clocks a register-to-register path of " + std::to_string(d) +
                               " ps but has no report (not in the clock list?)");
    // Written once at the end, so the caller gets the complete counts together with the notes.
    if (stats_out != nullptr) *stats_out = st;
    return f;
}

}  // namespace TestSupport
