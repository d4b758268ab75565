/*
 * Recounts the resources of a finished run from two texts, the netlist and the placement listing,
 * and compares a printed report with those counts. Counting first parses both texts into maps
 * keyed by the same line number, then walks the instances in ascending order of that number and
 * looks up a position where a cell kind needs one. The report check does not call the counter: it
 * takes a filled UtilCount, rebuilds the expected rows as text and compares them one by one. Parse
 * failures return false with a message in error, while report mismatches come back as a list that
 * is empty when all rows match.
 */
#include "support/util_count.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace TestSupport {

namespace {

// Drops a trailing carriage return so that texts with either line ending compare equal later. A
// final newline adds no empty last line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        v.push_back(l);
    }
    return v;
}

// Keeps empty fields, so the result has one more entry than there are separators, and an empty
// string gives one empty field. The check for five kind fields relies on this.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> v;
    std::string cur;
    for (char ch : s) {
        if (ch == sep) {
            v.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    v.push_back(cur);
    return v;
}

// The cast is needed because isalnum is undefined for negative char values.
bool is_ident(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// One instance of the netlist: cell, the kind comment above it (KPE cells),
// its parameter text and its port text.
struct Instance {
    std::string cell;
    // Text after "// " of the latest comment line before the instance, empty if there was none
    // since the previous instance.
    std::string kinds;
    std::string params;
    std::string ports;
};

// Instances by line number (from the _a<line> names).
bool read_instances(const std::string& netlist, std::map<int32_t, Instance>& out, std::string& error) {
    const std::vector<std::string> lines = split_lines(netlist);
    // Holds the last comment line until an instance takes it. It is cleared then, so a kind
    // comment cannot pass on to a later instance.
    std::string comment;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("// ", 0) == 0) {
            comment = l.substr(3);
            continue;
        }
        // Only a line that starts with an identifier character and contains " #(" opens an
        // instance; other lines are skipped and leave the pending comment as it is.
        const size_t hash = l.find(" #(");
        if (l.empty() || !is_ident(l[0]) || hash == std::string::npos) continue;
        Instance inst;
        inst.cell = l.substr(0, l.find(' '));
        inst.params = l.substr(hash);
        inst.kinds = comment;
        comment.clear();
        // parameters may run over lines; the instance name starts a line
        size_t j = i + 1;
        while (j < lines.size() && lines[j].rfind("_a", 0) != 0) inst.params += lines[j++];
        if (j == lines.size()) {
            error = "no instance name after cell " + inst.cell + " at line " + std::to_string(i + 1);
            return false;
        }
        // Skips the two characters "_a" and reads the digits after them: "_a12 (" gives 12. A name
        // without digits gives 0, which is rejected below.
        const int32_t line = std::atoi(lines[j].c_str() + 2);
        for (; j < lines.size(); ++j) {
            inst.ports += lines[j];
            if (lines[j].find(");") != std::string::npos) break;
        }
        // emplace refuses a key that is already there, so a repeated number is an error and does
        // not replace the first instance.
        if (line <= 0 || !out.emplace(line, inst).second) {
            error = "bad or repeated instance name: " + lines[i + 1];
            return false;
        }
        // Continues behind the line that closed the port list, so port lines are not examined as
        // cells.
        i = j;
    }
    return true;
}

// Listing positions by line number.
bool read_listing(const std::string& listing, std::map<int32_t, std::pair<int32_t, int32_t>>& out, std::string& error) {
    for (const std::string& l : split_lines(listing)) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream in(l);
        std::string kind, px, py;
        int32_t line = 0, x = 0, y = 0;
        // Expects the order kind, line number, PosX, x, PosY, y. Further text on the line is
        // ignored.
        if (!(in >> kind >> line >> px >> x >> py >> y) || px != "PosX" || py != "PosY") {
            error = "listing line does not parse: " + l;
            return false;
        }
        // If a line number is listed twice, the later position wins.
        out[line] = {x, y};
    }
    return true;
}

// Configuration byte k (1..) of a "<bits>'h<bytes joined by _>" value, the
// last group being byte 1; -1 when absent.
int32_t cfg_byte(const std::string& params, int32_t k) {
    const size_t h = params.find("'h");
    if (h == std::string::npos) return -1;
    size_t e = h + 2;
    while (e < params.size() && (std::isxdigit(static_cast<unsigned char>(params[e])) || params[e] == '_')) ++e;
    // With "16'h12_34" the groups are 12 and 34, so k = 1 gives 0x34, k = 2 gives 0x12 and k = 3
    // gives -1.
    const std::vector<std::string> groups = split(params.substr(h + 2, e - h - 2), '_');
    const auto n = static_cast<int32_t>(groups.size());
    if (k < 1 || k > n) return -1;
    return static_cast<int32_t>(std::strtol(groups[static_cast<size_t>(n - k)].c_str(), nullptr, 16));
}

// Pads on the left to width w; longer text is kept whole, never cut.
std::string pad(const std::string& s, size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }
std::string pad(int64_t v, size_t w) { return pad(std::to_string(v), w); }

// 100 * num / den in tenths, halves up (num, den >= 0); "0.0" for den 0.
std::string tenths(int64_t num, int64_t den) {
    if (den == 0) return "0.0";
    // Adding half the divisor before the integer division does the rounding: 1 of 16 is 6.25 %,
    // (2000 + 16) / 32 = 63, printed as "6.3".
    const int64_t t = (2000 * num + den) / (2 * den);
    return std::to_string(t / 10) + "." + std::to_string(t % 10);
}

}  // namespace

// Resets out first, so counts from an earlier call do not add up. After a false return, out may
// hold a partial count and must not be used.
bool count_utilization(const std::string& netlist, const std::string& listing, UtilCount& out, std::string& error) {
    out = UtilCount{};
    std::map<int32_t, Instance> inst;
    std::map<int32_t, std::pair<int32_t, int32_t>> pos;
    if (!read_instances(netlist, inst, error) || !read_listing(listing, pos, error)) return false;
    std::set<std::pair<int32_t, int32_t>> sites, blocks;
    const std::set<std::string> ff = {"D", "DRS", "DST"}, latch = {"L", "LRS"};
    for (const auto& [line, in] : inst) {
        const std::string& cell = in.cell;
        // Looks up the position of the current instance; on a miss it sets error and returns null,
        // and the caller has to stop. The init capture is there because C++17 lambdas cannot
        // capture a structured binding directly.
        auto at = [&, line = line]() -> const std::pair<int32_t, int32_t>* {
            const auto it = pos.find(line);
            if (it == pos.end()) error = cell + " _a" + std::to_string(line) + " has no listing position";
            return it == pos.end() ? nullptr : &it->second;
        };
        if (cell == "KPE_OUT12") {
            const auto* p = at();
            if (p == nullptr) return false;
            // A set, so instances that share a position count as one site, while their registers
            // below are still added for each instance.
            sites.insert(*p);
            // "C_AND/D///      x12y5": the kinds, then the site
            const std::string body = in.kinds.size() > 2 ? in.kinds.substr(2, in.kinds.find(' ') - 2) : "";
            // The example above, without its prefix, is "AND/D///", which splits into AND, D and
            // three empty fields: one flip-flop in the first half, nothing in the second.
            const std::vector<std::string> f = split(body, '/');
            if (f.size() != 5) {
                error = "kind comment of _a" + std::to_string(line) + " does not parse: " + in.kinds;
                return false;
            }
            for (const std::string* s : {&f[1], &f[4]}) {
                out.flip_flops += ff.count(*s) ? 1 : 0;
                out.latches += latch.count(*s) ? 1 : 0;
            }
        } else if (cell == "KPE_IBF") {
            ++out.ibf;
        } else if (cell == "KPE_OBF") {
            ++out.obf;
        } else if (cell == "KPE_TOBF") {
            ++out.tobf;
        } else if (cell == "KPE_IOBF") {
            ++out.iobf;
        } else if (cell == "KPE_LVDS_IBF") {
            ++out.lvds_ibf;
        } else if (cell == "KPE_LVDS_OBF") {
            ++out.lvds_obf;
        } else if (cell == "KPE_LVDS_TOBF") {
            ++out.lvds_tobf;
        } else if (cell == "KPE_LVDS_IOBF") {
            ++out.lvds_iobf;
        } else if (cell == "FPGA_RAM" || cell == "FPGA_FIFO") {
            const auto* p = at();
            if (p == nullptr) return false;
            blocks.insert(*p);
            const int32_t b15 = cfg_byte(in.params, 15), b23 = cfg_byte(in.params, 23), b25 = cfg_byte(in.params, 25);
            // Must come before the bit tests: -1 has all bits set and would otherwise pass as a
            // 20K half.
            if (b15 < 0 || b23 < 0 || b25 < 0) {
                error = "configuration of _a" + std::to_string(line) + " lacks bytes: " + in.params;
                return false;
            }
            // Bit 0 of byte 15 decides first, so the FIFO bits are not looked at for a 20K half.
            if (b15 & 1)
                ++out.ram_20k;
            else if ((b23 & 0x80) || (b25 & 0x80))
                ++out.fifo_40k;
            else
                ++out.ram_40k;
        } else if (cell.find("PLL") != std::string::npos) {
            ++out.plls;
        } else if (cell == "GLBOUT") {
            for (int k = 0; k <= 3; ++k) {
                // The opening parenthesis is part of the search text, so a port whose name merely
                // begins with GLB0 does not match.
                const std::string port = ".GLB" + std::to_string(k) + "(";
                const size_t p = in.ports.find(port);
                if (p == std::string::npos) continue;
                const size_t q = p + port.size();
                const size_t e = in.ports.find(')', q);
                const std::string net = in.ports.substr(q, e == std::string::npos ? std::string::npos : e - q);
                // An unconnected port, written with empty parentheses, is not counted either.
                if (!net.empty() && net.rfind("_d", 0) != 0) ++out.glbs;
            }
        }
    }
    out.kpe_sites = static_cast<int32_t>(sites.size());
    out.ram_blocks = static_cast<int32_t>(blocks.size());
    return true;
}

std::vector<std::string> check_utilization_report(const std::string& output, const UtilCount& c, int32_t kpe_size,
                                                  int32_t dies) {
    std::vector<std::string> faults;
    const std::vector<std::string> lines = split_lines(output);
    size_t start = lines.size(), seen = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "Utilization Report") {
            ++seen;
            start = i;
        }
    // The row comparison needs a single starting point, so zero or several headings end the check
    // with this one fault.
    if (seen != 1) return {"\"Utilization Report\" printed " + std::to_string(seen) + " times"};
    const std::vector<std::string> got(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end());

    int64_t io = -1;
    // The trailing space keeps the "GPIO Registers" row out. atoll skips the padding in front of
    // the number.
    for (const std::string& l : got)
        if (l.rfind(" GPIOs ", 0) == 0 && l.find(" / ") != std::string::npos)
            io = std::atoll(l.c_str() + l.find(" / ") + 3);
    if (io < 0) return {"no GPIOs row"};

    // Used is padded to 10 characters, available to 6 and the percentage to 5, so a change in
    // column spacing is a fault too.
    auto row = [](const std::string& label, const std::string& used, int64_t avail, const std::string& pct) {
        return label + pad(used, 10) + " / " + pad(avail, 6) + "  (" + pad(pct, 5) + " %)";
    };
    auto full = [&](const std::string& label, int64_t used, int64_t avail) {
        return row(label, std::to_string(used), avail, tenths(used, avail));
    };
    auto sub = [](const std::string& label, int64_t v) { return label + pad(v, 10); };
    const std::string rule = " -----------------------------------------------";
    const int64_t S = c.ibf + c.obf + c.tobf + c.iobf;
    // Each pair occupies two pads, so S = 3 and L = 2 make 7 used GPIOs. The LVDS percentage is
    // likewise taken from pads, 2 * L of io, and not from the pairs available. For the rounding
    // below, 7 pads give 4 pairs and 5 pads give 2.
    const int64_t L = c.lvds_ibf + c.lvds_obf + c.lvds_tobf + c.lvds_iobf;
    // half the pads, an odd half rounded to even
    const int64_t lvds_avail = io / 2 + ((io % 2 == 1 && (io / 2) % 2 == 1) ? 1 : 0);
    // '*' in a row: its used value is not in the files; the label and the
    // text between the stars must be there
    const std::vector<std::string> want = {
        "Utilization Report",
        "",
        full(" KPEs             ", c.kpe_sites, kpe_size),
        rule,
        full("   KPE Registers  ", c.flip_flops + c.latches, 2LL * kpe_size),
        sub("     Flip-flops   ", c.flip_flops),
        sub("     Latches      ", c.latches),
        "",
        full(" GPIOs            ", S + 2 * L, io),
        rule,
        full("   Single-ended   ", S, io),
        sub("     IBF          ", c.ibf),
        sub("     OBF          ", c.obf),
        sub("     TOBF         ", c.tobf),
        sub("     IOBF         ", c.iobf),
        row("   LVDS pairs     ", std::to_string(L), lvds_avail, tenths(2 * L, io)),
        sub("     IBF          ", c.lvds_ibf),
        sub("     OBF          ", c.lvds_obf),
        sub("     TOBF         ", c.lvds_tobf),
        sub("     IOBF         ", c.lvds_iobf),
        "",
        " GPIO Registers   * / " + pad(2 * io, 6) + "  (*",
        rule,
        "   FF_IBF         *",
        "   FF_OBF         *",
        "   IDDR           *",
        "   ODDR           *",
        "",
        row(" Block RAMs       ", " " + std::to_string(c.ram_blocks) + ".0", 32LL * dies,
            tenths(c.ram_blocks, 32LL * dies)),
        rule,
        full("   BRAM_20K       ", c.ram_20k, 64LL * dies),
        full("   BRAM_40K       ", c.ram_40k, 32LL * dies),
        full("   FIFO_40K       ", c.fifo_40k, 32LL * dies),
        "",
        full(" PLLs             ", c.plls, 4),
        full(" GLBs             ", c.glbs, 4),
        " SerDes           * /      1  (*",
    };
    for (size_t i = 0; i < want.size(); ++i) {
        // When the output ends early, each row still expected becomes its own fault. Output after
        // the last expected row is not compared.
        const std::string g = i < got.size() ? got[i] : "<missing>";
        const size_t star = want[i].find('*');
        bool ok = g == want[i];
        if (star != std::string::npos) {
            // prefix, then the rest up to the next '*' somewhere after it
            const size_t star2 = want[i].find('*', star + 1);
            const std::string mid = star2 == std::string::npos ? "" : want[i].substr(star + 1, star2 - star - 1);
            // The prefix test comes first: it ensures g has at least star characters before the
            // search starts there. With a single star mid is empty, and whatever follows the label
            // is accepted.
            ok = g.compare(0, star, want[i], 0, star) == 0 && (mid.empty() || g.find(mid, star) != std::string::npos);
        }
        if (!ok) faults.push_back("row " + std::to_string(i) + ": \"" + g + "\", expected \"" + want[i] + "\"");
    }
    return faults;
}

}  // namespace TestSupport
