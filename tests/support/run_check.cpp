/*
 * Cross-checks the text files a run leaves under one common stem and returns one line for each
 * disagreement found. Three small readers turn the placement listing, the netlist dump and the
 * configuration text into maps keyed by element line or column, and check_run_files joins them
 * with the parsed .cdf by line number. Placement is judged first; then the same maps are recast as
 * a CdfFabricView for check_cdf_routes, and last come the carry-line and bottom-edge rules. The
 * readers stop at the first malformed line, set the error text and leave what they had already
 * stored in the output map.
 */
#include "support/run_check.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/cdf_reader.h"
#include "support/cdf_route_check.h"

namespace TestSupport {

namespace {

// A file that cannot be opened reads as an empty string, not as an error; the count of clock pads
// in check_run_files relies on this when there is no .pin file.
std::string file_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> tokens(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> t;
    for (std::string w; in >> w;) t.push_back(w);
    return t;
}

// Takes one to nine decimal digits and nothing else, so the value fits an int32_t and std::stoi
// cannot throw. A sign is refused, which is why callers strip a minus themselves; v is untouched
// on failure.
bool number(const std::string& s, int32_t& v) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    v = std::stoi(s);
    return true;
}

// A reference as the dump writes it: _d_, _0_, _1_, or [*]line[/pin].
bool reference(const std::string& s, int32_t& ref) {
    if (s == "_d_") return ref = 0, true;
    if (s == "_0_") return ref = 16, true;
    if (s == "_1_") return ref = static_cast<int32_t>(0x80000010u), true;
    std::string t = s;
    const bool inv = !t.empty() && t[0] == '*';
    if (inv) t.erase(0, 1);
    const auto slash = t.find('/');
    int32_t line = 0, pin = 0;
    // Without a slash, substr(0, npos) is the whole text and the pin stays 0.
    if (!number(t.substr(0, slash), line)) return false;
    if (slash != std::string::npos && !number(t.substr(slash + 1), pin)) return false;
    // The line sits from bit 9 up, the pin below it and the inversion in bit 31. "*2615/3" gives
    // 2615 * 512 + 3 = 1338883 with bit 31 set.
    ref = static_cast<int32_t>((static_cast<uint32_t>(line) << 9) | static_cast<uint32_t>(pin) | (inv ? 0x80000000u : 0u));
    return true;
}

// The sequential kinds of hard blocks, as the dump's KPE legend names them.
bool hard_block_legend(const std::string& legend) {
    static const std::set<std::string> blocks = {"RAM",    "DCM",      "KV_PLL",   "GLBOUT",   "CLKIN", "BUFG",
                                                 "SERDES", "FREQ_CNT", "CFG_CTRL", "USR_RSTN", "IO_SEL"};
    // An empty legend also leaves here with true, so an element the dump does not list counts as a
    // hard block and escapes the cell-grid rule.
    if (!legend.starts_with("C_")) return true;  // a generic cell: a block of its own
    std::vector<std::string> f;
    std::string cur;
    for (char c : legend.substr(2)) {
        if (c == '/') {
            f.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field has no slash after it. Empty fields are kept too, so the positions tested
    // next do not shift.
    f.push_back(cur);
    for (size_t k : {size_t{1}, size_t{4}})
        if (k < f.size() && blocks.count(f[k])) return true;
    return false;
}

}  // namespace

// Each matching line supplies one byte of a column's word; all other lines are skipped. The map is
// added to, not cleared.
bool read_bottom_edge_records(const std::string& text, std::map<int32_t, uint64_t>& out, std::string& error) {
    std::istringstream in(text);
    int32_t n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (line.find("bottom_edge_EN") == std::string::npos) continue;
        // BB  // latch bottom_edge_ENb at x<column>y-2
        const auto t = tokens(line);
        int32_t b = -1, x = 0;
        const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
        // The size tests come before the indexing they protect. 15 characters are the 14 of the
        // name plus the one digit that selects the byte.
        bool ok = t.size() == 6 && t[0].size() == 2 && hex(t[0][0]) && hex(t[0][1]) && t[1] == "//" &&
                  t[3].size() == 15 && t[3].starts_with("bottom_edge_EN") && t[4] == "at" && t[5].starts_with("x") &&
                  t[5].ends_with("y-2");
        if (ok) {
            b = t[3][14] - '0';
            // Drops the leading "x" and the trailing "y-2": "x12y-2" has six characters, so two
            // are kept, "12". A bare "xy-2" leaves an empty text, which number() refuses.
            std::string xs = t[5].substr(1, t[5].size() - 4);
            const bool neg = !xs.empty() && xs[0] == '-';
            if (neg) xs.erase(0, 1);
            ok = b >= 0 && b <= 5 && number(xs, x);
            if (neg) x = -x;
        }
        if (!ok) {
            error = "line " + std::to_string(n) + " is no bottom-edge line: " + line;
            return false;
        }
        // Byte b lands at bits 8b to 8b+7, so 04 for byte 5 sets bit 42. Lines for the same byte
        // and column are merged by OR, not replaced.
        out[x] |= static_cast<uint64_t>(std::stoul(t[0], nullptr, 16)) << (8 * b);
    }
    return true;
}

bool read_place_listing(const std::string& text, std::map<int32_t, ListedElement>& out, std::string& error) {
    std::istringstream in(text);
    int32_t n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (line.empty() || line[0] == '#') continue;
        const auto t = tokens(line);
        // KIND line PosX x PosY y; [comment]
        int32_t l = 0, x = 0, y = 0;
        if (t.size() < 6 || !number(t[1], l) || t[2] != "PosX" || t[4] != "PosY" || t[5].empty() ||
            t[5].back() != ';' || !number(t[3], x)) {
            error = "line " + std::to_string(n) + " is no listing line: " + line;
            return false;
        }
        // Only y may carry a minus sign; it is taken off here and put back when the position is
        // stored.
        std::string ys = t[5].substr(0, t[5].size() - 1);
        const bool neg = !ys.empty() && ys[0] == '-';
        if (neg) ys.erase(0, 1);
        if (!number(ys, y)) {
            error = "line " + std::to_string(n) + " is no listing line: " + line;
            return false;
        }
        // Several listing lines may name the same element: the position comes from the last one.
        ListedElement& e = out[l];
        // a bridge is listed before its element's own line; the element's kind stays
        if (e.kind.empty() || t[0] != "KPE") e.kind = t[0];
        e.x = x;
        e.y = neg ? -y : y;
    }
    return true;
}

// Works on pairs of lines: a "----" line gives a block's inputs, and the next line that is neither
// blank nor a comment names the block and completes its entry. Further lines are passed over until
// the next "----".
bool read_netlist_dump(const std::string& text, std::map<int32_t, DumpedLine>& out, std::string& error) {
    std::istringstream in(text);
    std::vector<int32_t> inputs;
    bool expect_first = false;  // the next line is the block's first output line
    int32_t n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("//") || line.find_first_not_of(' ') == std::string::npos) continue;
        // an inverted reference ("*2615") fills its column and may touch the field before it
        std::string spaced;
        for (char c : line) {
            if (c == '*') spaced += ' ';
            spaced += c;
        }
        const auto t = tokens(spaced);
        if (t[0] == "----") {
            int32_t cnt = 0;
            // The stated count must match the references present: "---- 2" needs exactly four
            // tokens.
            if (t.size() < 2 || !number(t[1], cnt) || t.size() != static_cast<size_t>(cnt) + 2) {
                error = "line " + std::to_string(n) + ": no input line: " + line;
                return false;
            }
            // Slot 0 is a filler, so that inputs[k] is input k counted from 1.
            inputs.assign(1, 0);
            for (int32_t k = 0; k < cnt; ++k) {
                int32_t r = 0;
                if (!reference(t[static_cast<size_t>(k) + 2], r)) {
                    error = "line " + std::to_string(n) + ": no reference " + t[static_cast<size_t>(k) + 2];
                    return false;
                }
                inputs.push_back(r);
            }
            expect_first = true;
            continue;
        }
        if (!expect_first) continue;  // later output lines and sink continuations
        expect_first = false;
        int32_t own = 0;
        if (!reference(t[0], own)) {
            error = "line " + std::to_string(n) + ": no output line: " + line;
            return false;
        }
        // Masks off the inversion bit and shifts out the pin, leaving the element's line as the
        // key.
        DumpedLine& d = out[static_cast<int32_t>((static_cast<uint32_t>(own) & 0x7FFFFFFFu) >> 9)];
        d.inputs = inputs;
        int32_t r = 0;
        // A second token that parses as a reference is no legend, and the stored legend is then
        // left alone.
        if (t.size() > 1 && !reference(t[1], r)) d.legend = t[1];
    }
    return true;
}

std::vector<std::string> check_run_files(const std::string& stem, bool* checked) {
    namespace fs = std::filesystem;
    std::vector<std::string> faults;
    if (checked) *checked = false;
    const std::string place_name = stem + ".place", cdf_name = stem + ".cdf", dump_name = stem + "_final.prn";
    if (!fs::is_regular_file(place_name) || !fs::is_regular_file(cdf_name) || !fs::is_regular_file(dump_name))
        return faults;
    if (checked) *checked = true;
    std::map<int32_t, ListedElement> listed;
    std::map<int32_t, DumpedLine> dumped;
    CdfFile cdf;
    std::string error;
    if (!read_place_listing(file_text(place_name), listed, error)) return {place_name + ": " + error};
    if (!read_netlist_dump(file_text(dump_name), dumped, error)) return {dump_name + ": " + error};
    if (!read_cdf(cdf_name, cdf, error)) return {cdf_name + ": " + error};
    const int32_t W = cdf.width, H = cdf.height;

    // the pads of the dedicated clock input: the pin file names them
    int32_t ser_clk = 0;
    {
        std::istringstream pins(file_text(stem + ".pin"));
        for (std::string line; std::getline(pins, line);)
            if (line.find("\"SER_CLK") != std::string::npos) ++ser_clk;
    }

    // placement: IO buffers on pads of the ring, one to a pad; logic on the grid
    const bool one_die = [&] {
        // The ring lies one step outside the W by H grid, so with W = 10 x may run from 0 to 11. A
        // single element beyond it switches the cell-grid rule off for the whole design.
        for (const auto& [l, e] : listed)
            if (e.x < 0 || e.y < 0 || e.x > W + 1 || e.y > H + 1) return false;
        return true;
    }();
    std::map<std::pair<int32_t, int32_t>, int32_t> on_pad;
    int32_t at_corner = 0;
    for (const auto& [l, e] : listed) {
        const std::string where = e.kind + " " + std::to_string(l) + " at " + std::to_string(e.x) + ":" + std::to_string(e.y);
        const auto d = dumped.find(l);
        const std::string legend = d == dumped.end() ? std::string() : d->second.legend;
        if (e.kind == "IBF" || e.kind == "OBF" || e.kind == "IOBF") {
            // Position 0:0 is shared by as many buffers as the .pin file has SER_CLK lines. With
            // one such line, the second buffer there is reported; these never enter the
            // one-to-a-pad test.
            if (e.x == 0 && e.y == 0) {
                if (++at_corner > ser_clk) faults.push_back(where + ": an IO buffer at the chip corner");
                continue;
            }
            // emplace keeps the first entry, and the map is walked in rising line order, so the
            // message names the lowest line on that pad.
            const auto [it, fresh] = on_pad.emplace(std::make_pair(e.x, e.y), l);
            if (!fresh) faults.push_back(where + ": a second IO buffer on the pad of line " + std::to_string(it->second));
            continue;
        }
        if (one_die && !hard_block_legend(legend) && (e.x < 1 || e.y < 1 || e.x > W || e.y > H))
            faults.push_back(where + " (" + legend + "): a logic element off the cell grid");
    }

    // routes: the CDF lists over the listed sites and the dumped inputs
    CdfFabricView v;
    v.complete = false;
    v.tables = false;
    for (const auto& [l, e] : listed) {
        CdfCellFacts c;
        const auto d = dumped.find(l);
        const std::string legend = d == dumped.end() ? std::string() : d->second.legend;
        // IO_SEL must be tested before the general case, since hard_block_legend accepts it as
        // well and would give 1.
        if (e.kind == "IBF" || e.kind == "OBF" || e.kind == "IOBF")
            c.special_comp = -10;
        else if (legend.find("IO_SEL") != std::string::npos)
            c.special_comp = 11;
        else
            c.special_comp = hard_block_legend(legend) ? 1 : 0;
        if (legend == "GLBOUT" || legend.find("/GLBOUT") != std::string::npos) v.glbout = l;
        c.x = e.x;
        c.y = e.y;
        if (d != dumped.end()) c.inputs = d->second.inputs;
        v.cells.emplace(l, std::move(c));
    }
    // connection numbers as the lists give them
    for (const auto& list : cdf.lists) {
        if (list.empty()) continue;
        const CdfConn& c = list[0];
        const auto it = v.cells.find(c.from_line);
        // Lists whose source is not in the placement are left out, and the limits on pin and
        // connection number bound the resizes below.
        if (it == v.cells.end() || c.from_pin < 1 || c.con < 1 || c.from_pin > 512 || c.con > 1000000) continue;
        auto& F = it->second.fanout;
        if (F.size() <= static_cast<size_t>(c.from_pin)) F.resize(static_cast<size_t>(c.from_pin) + 1);
        // Taken only after F has grown, because a resize may move the rows. Pin and connection
        // index directly from 1: pin 2, connection 3 needs three rows and four slots.
        auto& row = F[static_cast<size_t>(c.from_pin)];
        if (row.size() <= static_cast<size_t>(c.con)) row.resize(static_cast<size_t>(c.con) + 1);
        row[static_cast<size_t>(c.con)] = {c.to_line, c.to_pin};
    }
    for (auto& f : check_cdf_routes(cdf, v)) faults.push_back(cdf_name + ": " + f);

    // A carry line runs from cell to cell: along the row under a clock box it
    // passes an element at every site (a route-through KPE or a fixed
    // element); only the columns (inputs 14 and 17) pass empty sites. A site
    // between two dies never holds an element.
    std::set<std::pair<int32_t, int32_t>> occupied;
    // IO buffers sit on pads and do not count as holding a site.
    for (const auto& [l, e] : listed)
        if (e.kind != "IBF" && e.kind != "OBF" && e.kind != "IOBF") occupied.emplace(e.x, e.y);
    for (size_t li = 0; li < cdf.lists.size(); ++li)
        for (const CdfConn& c : cdf.lists[li]) {
            if (c.elem != 11 || c.y < 1 || c.plane == 14 || c.plane == 17) continue;
            if (!occupied.count({c.x, c.y}))
                faults.push_back(cdf_name + ": list " + std::to_string(li + 1) + " (" + std::to_string(c.from_line) +
                                 "_" + std::to_string(c.from_pin) + " -> " + std::to_string(c.to_line) + "/" +
                                 std::to_string(c.to_pin) + "): a carry line crosses the site " +
                                 std::to_string(c.x) + ":" + std::to_string(c.y) + ", which holds no element");
        }

    // The bottom edge's clock and enable selectors each take the wire of one
    // plane group from the box above the first column: a clock and an enable
    // both fed from the fabric (bit 39 without 40, bit 42 without 43) need
    // two groups.
    if (fs::is_regular_file(stem + ".cfg")) {
        // The .cfg file is optional and its absence leaves *checked true. After a malformed line,
        // the columns read so far are still tested.
        std::map<int32_t, uint64_t> edge;
        if (!read_bottom_edge_records(file_text(stem + ".cfg"), edge, error))
            faults.push_back(stem + ".cfg: " + error);
        const auto bit = [](uint64_t w, int b) { return ((w >> b) & 1u) != 0; };
        // The two group selects are the low two bits of bytes 2 and 3. With byte 4 = 80 and byte 5
        // = 04, bits 39 and 42 are set and 40 and 43 clear; if bytes 2 and 3 are both 01, the
        // clash is reported as plane group 2.
        for (const auto& [x, cfg] : edge)
            if (bit(cfg, 39) && !bit(cfg, 40) && bit(cfg, 42) && !bit(cfg, 43) && ((cfg >> 16) & 3u) == ((cfg >> 24) & 3u))
                faults.push_back(stem + ".cfg: the bottom-edge record at " + std::to_string(x) +
                                 ":-1 takes the fabric clock and the fabric enable from plane group " +
                                 std::to_string(((cfg >> 16) & 3u) + 1));
    }
    return faults;
}

}  // namespace TestSupport
