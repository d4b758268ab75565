/*
 * Compares a decoded configuration image with what the netlist and the placement and connection
 * records call for, and returns readable mismatch messages. Two text readers supply the
 * expectations: one pulls configuration words, input nets and INIT codes out of the netlist, the
 * other collects inverted input pins from the SDF. The checker then goes through core logic words,
 * flip-flop initial values, multiplexer and switch-box fields, and rim buffer bytes. Connection
 * checks record the bits they account for, so the optional routed-only scan has to run last to
 * report set bits that nothing explains.
 */
#include "support/cfg_check.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>

namespace TestSupport {

namespace {

constexpr int kXsize = 160, kYsize = 128;  // device 1

bool hexdigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Underscores are skipped and the first other non-hex character ends the number, so "3F_60)" gives
// 0x3F60 and an empty string gives 0. More than 16 digits would shift the leading ones out, which
// is why callers cut long constants into pieces first.
uint64_t hex_value(const std::string& s) {
    uint64_t v = 0;
    for (char c : s) {
        if (c == '_') continue;
        if (!hexdigit(c)) break;
        v = v << 4 | static_cast<uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

// Returns the digits as text, by the same stopping rule as hex_value, so a caller can check the
// exact length and slice constants wider than 64 bits.
std::string hex_digits(const std::string& s) {
    std::string d;
    for (char c : s) {
        if (c == '_') continue;
        if (!hexdigit(c)) break;
        d += c;
    }
    return d;
}

std::string pos(int x, int y) { return "x" + std::to_string(x) + "y" + std::to_string(y); }
std::string h(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(v));
    return b;
}

// Maps a coordinate to the lower, odd coordinate of its two-wide group: 1 and 2 give 1, 160 gives
// 159. Group keys in the decoded image use these values.
int corner(int v) { return v % 2 != 0 ? v : v - 1; }  // 0 belongs to the group at -1
bool on_core(int x, int y) { return x >= 1 && y >= 1 && x <= kXsize && y <= kYsize; }
// Among the two diagonal sites of a group exactly one is big, because their coordinate sums differ
// by 2: (1,1) gives 4 and is big, (2,2) gives 6 and is small.
bool big_box(int x, int y) { return (x + y + 2) % 4 == 0; }

// Read access to the latch bytes by group corner. It keeps a reference, so the decoded image has
// to outlive it.
class Image {
public:
    explicit Image(const CfgDecoded& d) : d_(d) {}
    // A group that was not sent reads as zeros, so an element placed in such a group shows up as a
    // mismatch instead of being passed over. The index k is 1-based and not range-checked.
    uint8_t byte(int gx, int gy, int k) const {  // latch byte k (1..112)
        auto it = d_.groups.find({gx, gy});
        return it == d_.groups.end() ? 0 : it->second.bytes[static_cast<size_t>(k - 1)];
    }
    const CfgGroup* group(int gx, int gy) const {
        auto it = d_.groups.find({gx, gy});
        return it == d_.groups.end() ? nullptr : &it->second;
    }

private:
    const CfgDecoded& d_;
};

// Rewrites a 4-bit truth table as if its first input were inverted, by exchanging entries 0 with 1
// and 2 with 3: 0x8 becomes 0x4.
uint8_t swap_d0(uint8_t n) { return static_cast<uint8_t>(((n & 5) << 1) | ((n & 10) >> 1)); }
// The same for the second input, exchanging entries 0 with 2 and 1 with 3: 0x8 becomes 0x2.
// Applying both swaps in either order turns 0x8 into 0x1.
uint8_t swap_d1(uint8_t n) { return static_cast<uint8_t>(((n & 3) << 2) | ((n & 12) >> 2)); }

// Expected contents of one core site: 56 bits of comb, 24 bits of seq and the INIT code. The
// default value describes an empty site, with all words zero and no table source.
struct Words {
    uint64_t comb = 0;
    uint32_t seq = 0;
    int init = 0;
    // per first-level table the element whose inputs feed it (0 none)
    std::array<int32_t, 4> table_src{};
    bool loose_top = false;  // both halves combinational: the top table may be inverted
};

}  // namespace

// Walks the text from one "#(." parameter list to the next. The cell name is the first word on the
// line holding the list, the instance number follows "_a" at the start of a later line, and the
// pins run up to the closing ");". Elements without a KPE or buffer configuration are left out of
// the result.
NetlistCfg read_netlist_cfg(const std::string& t) {
    NetlistCfg out;
    size_t at = 0;
    while ((at = t.find("#(.", at)) != std::string::npos) {
        const size_t line_start = t.rfind('\n', at) == std::string::npos ? 0 : t.rfind('\n', at) + 1;
        const std::string cell = t.substr(line_start, t.find(' ', line_start) - line_start);
        const size_t inst = t.find("\n_a", at);
        if (inst == std::string::npos) break;
        const std::string params = t.substr(at, inst - at);
        size_t p = inst + 3;
        int32_t line = 0;
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') line = line * 10 + (t[p++] - '0');
        const size_t end = t.find(");", p);
        const std::string pins = t.substr(p, end == std::string::npos ? std::string::npos : end - p);
        // Advancing before the parsing below lets every later continue move on to the next cell
        // instead of finding the same one again.
        at = inst + 1;
        NetlistCfgElem e;
        const size_t k = params.find(".KPE_CFG (80'h");
        if (cell == "KPE_OUT12" && k != std::string::npos) {
            const std::string d = hex_digits(params.substr(k + 14));
            // 80 bits need exactly 20 digits; with any other length the slices below would land on
            // the wrong bits.
            if (d.size() != 20) continue;
            e.kpe = true;
            // The first 6 digits are the 24-bit seq word and the remaining 14 are the 56-bit comb
            // word.
            e.seq = static_cast<uint32_t>(hex_value(d.substr(0, 6)));
            e.comb = hex_value(d.substr(6));
            // 0 means no INIT, 16 means INIT 0 and 17 means INIT 1. The pass-2 mask in
            // check_cfg_image is chosen by these codes.
            if (params.find(".INIT(1'h0)") != std::string::npos) e.init = 16;
            if (params.find(".INIT(1'h1)") != std::string::npos) e.init = 17;
            for (int i = 1; i <= 8; ++i) {
                const std::string key = ".IN" + std::to_string(i) + "(";
                const size_t q = pins.find(key);
                if (q == std::string::npos) continue;
                const std::string net = pins.substr(q + key.size(), pins.find(')', q) - q - key.size());
                // An input tied to a constant or left open is no signal, so no inversion is
                // considered for it later. A net name starting with "na" carries the number of the
                // driving element, which is kept for the bridge test.
                e.signal[static_cast<size_t>(i)] = !net.empty() && net.find("1'b") == std::string::npos;
                if (net.rfind("na", 0) == 0) e.driver[static_cast<size_t>(i)] = std::atoi(net.c_str() + 2);
            }
        }
        const size_t b = params.find(".BUF_CFG (72'h");
        if (b != std::string::npos) {
            const std::string d = hex_digits(params.substr(b + 14));
            if (d.size() != 18) continue;
            e.buf = true;
            // The constant is written most significant byte first, so it is read from the end:
            // buf_cfg[0] comes from digits 16 and 17, buf_cfg[8] from digits 0 and 1.
            for (size_t i = 0; i < 9; ++i)
                e.buf_cfg[i] = static_cast<uint8_t>(hex_value(d.substr(16 - 2 * i, 2)));
        }
        if (e.kpe || e.buf) out[line] = e;
    }
    return out;
}

InvertedInputs read_sdf_inversions(const std::string& t) {
    InvertedInputs out;
    static const std::map<std::string, int> pins{{"IN1", 1}, {"IN2", 2}, {"IN3", 3}, {"IN4", 4}, {"IN5", 5},  {"IN6", 6},
                                                  {"IN7", 7}, {"IN8", 8}, {"CLK", 9}, {"EN", 10}, {"SR", 11}};
    int32_t line = 0;
    bool inverted = false;
    size_t at = 0;
    while (at < t.size()) {
        size_t end = t.find('\n', at);
        if (end == std::string::npos) end = t.size();
        const std::string l = t.substr(at, end - at);
        at = end + 1;
        const size_t i = l.find("(INSTANCE _a");
        if (i != std::string::npos) {
            line = std::atoi(l.c_str() + i + 12);
            inverted = false;
            continue;
        }
        // Any other comment line at column 0 clears a pending mark, while lines that are neither
        // comments, instances nor ports leave it standing.
        if (l.rfind("//", 0) == 0) {
            inverted = l.size() > 2 && l[2] == '*';
            continue;
        }
        const size_t p = l.find("(PORT ");
        if (p == std::string::npos) continue;
        const std::string pin = l.substr(p + 6, l.find(' ', p + 6) - p - 6);
        auto k = pins.find(pin);
        if (inverted && k != pins.end()) out[line].insert(k->second);
        inverted = false;
    }
    return out;
}

std::vector<std::string> check_cfg_image(const CfgDecoded& decoded, const NetlistCfg& netlist, const CdfFile& cdf,
                                         const CfgCheckOptions& options, CfgCheckStats* stats) {
    std::vector<std::string> out;
    CfgCheckStats local;
    // Counters are added to whatever the caller's object already holds; nothing is reset here.
    CfgCheckStats& st = stats != nullptr ? *stats : local;
    const Image img(decoded);
    std::map<std::pair<int, int>, const CdfSite*> sites;
    for (const CdfSite& s : cdf.sites) sites[{s.x, s.y}] = &s;

    auto elem = [&](int32_t e) -> const NetlistCfgElem* {
        auto it = netlist.find(e);
        return it == netlist.end() ? nullptr : &it->second;
    };

    // expected words of a core site, from the netlist and the kind fields
    auto words_of = [&](const CdfSite& s, Words& w) -> bool {
        const int32_t a = s.layer1, b = s.layer2;
        if (a == -1) {
            w.comb = 0x3f600000000000ull;
            return true;
        }
        const NetlistCfgElem* ea = a > 0 ? elem(a) : nullptr;
        const NetlistCfgElem* eb = b > 0 ? elem(b) : nullptr;
        if ((a > 0 && (ea == nullptr || !ea->kpe)) || (b > 0 && (eb == nullptr || !eb->kpe))) {
            out.push_back(pos(s.x, s.y) + ": an element placed there has no KPE_CFG in the netlist");
            return false;
        }
        const uint64_t c1 = ea ? ea->comb : 0, c2 = eb ? eb->comb : 0;
        const uint32_t s1 = ea ? ea->seq : 0, s2 = eb ? eb->seq : 0;
        w.init = (ea ? ea->init : 0) | (eb ? eb->init : 0);
        // Two different elements share the site, so their words are merged by mask. If one half is
        // combinational, it supplies bits 0 to 38 and both contribute to the bits above. If
        // neither is, the low 39 bits stay zero and no table has a source.
        if (a > 0 && b > 0 && a != b) {
            const uint64_t m = 0xffffff8000000000ull;
            const bool ac = s.comb1 != 0, bc = s.comb2 != 0;
            if (!ac && bc) {
                w.comb = (c1 & m) | c2;
                w.table_src = {b, b, b, b};
            } else if (ac && !bc) {
                w.comb = c1 | (c2 & m);
                w.table_src = {a, a, a, a};
            } else if (!ac && !bc) {
                w.comb = (c1 & m) | (c2 & m);
            } else {
                // With both halves combinational, the low bits are divided: c2 gives first-level
                // tables 1 and 2 (bits 0 to 7) and the top table (bits 24 to 27), c1 gives tables
                // 3 and 4 (bits 8 to 15). table_src must follow the same division, or inversions
                // would be looked up on the wrong element's inputs.
                w.comb = (c1 & 0xfffffffcf0f0ff00ull) | (c2 & 0xffffff830f0f00ffull);
                w.table_src = {b, b, a, a};
                w.loose_top = true;
            }
            // Bits 3-4, 16 and 18 come from the first element, bits 5-6, 17 and 19 from the
            // second; the remaining bits are the OR of both.
            w.seq = (s1 & 0xf5ff9fu) | (s2 & 0xfaffe7u);
        } else {
            w.comb = c1 | c2;
            w.seq = s1 | s2;
            const int32_t e = a > 0 ? a : b;
            w.table_src = {e, e, e, e};
        }
        w.comb &= 0xffffffffffffffull;
        w.seq &= 0xffffffu;
        return true;
    };

    // Compares the words while allowing for encodings that are equivalent. Each group of bits with
    // its own rule is judged separately and then excluded from the plain XOR comparison, and all
    // reasons for a site end up in one message.
    auto compare_kpe = [&](int x, int y, const Words& w, uint64_t comb, uint32_t seq) {
        std::string why;
        for (int j = 0; j < 4; ++j) {
            const uint8_t want = static_cast<uint8_t>(w.comb >> (4 * j) & 0xF);
            const uint8_t got = static_cast<uint8_t>(comb >> (4 * j) & 0xF);
            // Table j is fed by inputs 2j+1 and 2j+2 of its source element. An inverted input
            // permutes the table rather than changing the logic, so a permuted value can be
            // correct.
            std::set<uint8_t> ok{want};
            const int32_t src = w.table_src[static_cast<size_t>(j)];
            if (const NetlistCfgElem* e = src > 0 ? elem(src) : nullptr) {
                bool d0 = e->signal[static_cast<size_t>(2 * j + 1)], d1 = e->signal[static_cast<size_t>(2 * j + 2)];
                // True if the driving element has the value 1 in seq bits 3-4 or 5-6. For a table
                // with such a driver the SDF marks are not used to fix the polarity, and the
                // looser rule below applies.
                auto bridge = [&](int i) {
                    const NetlistCfgElem* b = elem(e->driver[static_cast<size_t>(i)]);
                    return b != nullptr && b->kpe && ((b->seq >> 3 & 3) == 1 || (b->seq >> 5 & 3) == 1);
                };
                if (options.inverted != nullptr && !bridge(2 * j + 1) && !bridge(2 * j + 2)) {
                    auto inv = options.inverted->find(src);
                    const bool i0 = inv != options.inverted->end() && inv->second.count(2 * j + 1) != 0;
                    const bool i1 = inv != options.inverted->end() && inv->second.count(2 * j + 2) != 0;
                    uint8_t v = want;
                    if (d0 && i0) v = swap_d0(v);
                    if (d1 && i1) v = swap_d1(v);
                    // With the inversions known, exactly one table value is accepted, and clearing
                    // d0 and d1 keeps the alternatives below from being added.
                    ok = {v};
                    d0 = d1 = false;
                }
                // Without usable inversion data each connected input may have either polarity. For
                // want 0x8 and two signals the accepted values are 0x8, 0x4, 0x2 and 0x1.
                if (d0) ok.insert(swap_d0(want));
                if (d1) ok.insert(swap_d1(want));
                if (d0 && d1) ok.insert(swap_d1(swap_d0(want)));
            }
            if (ok.count(got) == 0) why += " LUT table " + std::to_string(j + 1);
        }
        // Bits left out of the plain comparison: bit 55, and the low 16 bits already judged table
        // by table.
        uint64_t free = 1ull << 55 | 0xFFFFull;
        if ((w.comb >> 38 & 1) != 0) free |= 0xFF0000ull;  // multiplexer kinds: selection nibbles
        if (w.loose_top) {
            const uint64_t t = w.comb >> 24 & 0xF, g = comb >> 24 & 0xF;
            // The top table is exempt if it equals the expected one or its complement; otherwise
            // its bits stay in the comparison and are reported.
            if (t == g || t == (g ^ 0xF)) free |= 0xF000000ull;
        }
        if (((w.comb ^ comb) & ~free) != 0) why += " LUT word bits " + h((w.comb ^ comb) & ~free);
        // Bits 8 to 15 of the control word form four pairs in which parity alone counts: 00
        // matches 11 and 01 matches 10, but 00 does not match 01. The plain comparison after this
        // loop therefore masks them out.
        for (int p = 8; p <= 14; p += 2)
            if (__builtin_popcount(w.seq >> p & 3) % 2 != __builtin_popcount(seq >> p & 3) % 2)
                why += " control pair at bit " + std::to_string(p);
        if (((w.seq ^ seq) & ~0xFF00u) != 0) why += " control word bits " + h((w.seq ^ seq) & ~0xFF00u);
        if (!why.empty())
            out.push_back(pos(x, y) + ": KPE words " + h(seq) + "_" + h(comb) + ", the netlist gives " + h(w.seq) + "_" +
                          h(w.comb) + ":" + why);
    };

    // KPE words and initial values over every core site that holds something
    // or whose group was sent
    std::set<std::pair<int, int>> core_sites;
    // Taking the union catches both directions: an element whose group was not sent, and a sent
    // group with bits at a site where nothing is placed.
    for (const CdfSite& s : cdf.sites)
        if (on_core(s.x, s.y)) core_sites.insert({s.x, s.y});
    for (const auto& [gp, g] : decoded.groups)
        if (on_core(gp.first, gp.second))
            for (int p = 0; p < 4; ++p) core_sites.insert({gp.first + p / 2, gp.second + p % 2});
    std::map<std::pair<int, int>, std::array<int, 4>> inits;
    // power reduction marks the empty site above the topmost used one of a
    // column with a fixed word that no element gives
    constexpr uint64_t carry_line_marker = 0x3F600000000000ull;
    std::map<int, std::vector<int>> markers;
    for (const auto& [x, y] : core_sites) {
        if (!on_core(x, y)) continue;
        // Index of the site within its group, with x as the high bit: (1,1) is 0, (1,2) is 1,
        // (2,1) is 2 and (2,2) is 3.
        const int gx = corner(x), gy = corner(y), p = 2 * (x - gx) + (y - gy);
        Words w;
        auto it = sites.find({x, y});
        if (it != sites.end() && !words_of(*it->second, w)) continue;
        if (it != sites.end()) ++st.kpe_sites;
        if (w.init != 0) ++st.init_kpes;
        uint64_t comb = 0;
        uint32_t seq = 0;
        // A KPE occupies 10 consecutive bytes, 7 for comb and then 3 for seq, low byte first. For
        // p = 3 these are bytes 31 to 37 and 38 to 40.
        for (int k = 0; k < 7; ++k) comb |= static_cast<uint64_t>(img.byte(gx, gy, 10 * p + 1 + k)) << (8 * k);
        for (int k = 0; k < 3; ++k) seq |= static_cast<uint32_t>(img.byte(gx, gy, 10 * p + 8 + k)) << (8 * k);
        // The marker word is accepted only where there is no placement record; a record with
        // layer1 of -1 expects the same word and goes through the normal comparison.
        if (it == sites.end() && seq == 0 && comb == carry_line_marker) {
            markers[x].push_back(y);  // judged per column below
            continue;
        }
        compare_kpe(x, y, w, comb, seq);
        inits[{gx, gy}][static_cast<size_t>(p)] = w.init;
    }
    // A column may hold one marker, and it has to lie above the highest site record there. A
    // column without records has top 0, so one marker at any core row passes.
    for (const auto& [x, ys] : markers) {
        int top = 0;
        for (const auto& [sp, site] : sites)
            if (sp.first == x && on_core(sp.first, sp.second)) top = std::max(top, sp.second);
        if (ys.size() != 1 || ys[0] <= top)
            out.push_back(pos(x, ys[0]) + ": " + std::to_string(ys.size()) +
                          " marker word(s) in the column, the topmost element at y" + std::to_string(top));
        st.markers += static_cast<int>(ys.size());
    }
    for (const auto& [gp, codes] : inits) {
        const CfgGroup* g = img.group(gp.first, gp.second);
        // Groups that were not sent, or that have pass bit 8 set, are exempt from the INIT checks.
        if (g == nullptr || (g->passes & 8) != 0) continue;
        const bool any = codes[0] || codes[1] || codes[2] || codes[3];
        if (any != ((g->passes & 4) != 0))
            out.push_back(pos(gp.first, gp.second) + (any ? ": a flip-flop with INIT but no third pass"
                                                           : ": a third pass without a flip-flop with INIT"));
        for (size_t e = 0; e < 4; ++e) {
            // Pass 2 has to equal pass 3 with the bits selected by the INIT code cleared. If pass
            // 3 holds 0xF0, code 16 requires 0xC0 in pass 2, code 17 requires 0x30, and without
            // INIT both must be equal.
            const uint8_t mask = codes[e] == 16 ? 0xCF : codes[e] == 17 ? 0x3F : 0xFF;
            if (g->pass2_byte9[e] != (g->pass3_byte9[e] & mask))
                out.push_back(pos(gp.first, gp.second) + ": KPE " + std::to_string(e + 1) + " pass-2 byte 9 " +
                              h(g->pass2_byte9[e]) + " does not mask " + h(g->pass3_byte9[e]) + " for INIT code " +
                              std::to_string(codes[e]));
        }
    }

    // multiplexer fields from the connection records; explained fields are
    // collected for the only_routed test
    std::set<std::tuple<int, int, int, int>> explained;  // group x, y, byte, bit mask
    // Joins the byte with its successor so that a field can straddle the boundary. Byte 112 is the
    // last one and gets zeros as its upper half.
    auto field = [&](int gx, int gy, int byte, int shift, int width) {
        // a field that may cross into the next byte
        const uint32_t v = img.byte(gx, gy, byte) | (byte < 112 ? img.byte(gx, gy, byte + 1) << 8 : 0u);
        return static_cast<int>(v >> shift & ((1u << width) - 1));
    };
    // Marks the bits of a field as accounted for, carrying into the next byte as field does: shift
    // 6 and width 3 cover bits 6 and 7 of the byte and bit 0 of the next.
    auto explain = [&](int gx, int gy, int byte, int shift, int width) {
        for (int b = shift; b < shift + width; ++b) explained.insert({gx, gy, byte + b / 8, 1 << (b % 8)});
    };
    // big box word of plane p: byte and per-direction fields (3 bits each)
    auto big_byte = [](int p) { return 65 + 5 * ((p + 1) / 2 - 1) + (p % 2 == 1 ? 0 : 3); };
    const int sml_shift[5] = {0, 3, 5, 7, 9}, sml_width[5] = {3, 2, 2, 2, 3};
    std::set<std::tuple<int, int, int, int>> seen;
    for (const auto& list : cdf.lists)
        for (const CdfConn& c : list) {
            // A connection can occur in several lists, so repeats are dropped to keep the
            // statistics and messages from counting it twice.
            if (!seen.insert({c.elem, c.x, c.y, c.plane * 1000 + c.muxcfg}).second) continue;
            const int gx = corner(c.x), gy = corner(c.y);
            const std::string at = pos(c.x, c.y) + " plane " + std::to_string(c.plane) + ": ";
            if (c.elem == 5) ++st.input_muxes;
            if (c.elem == 4) ++st.output_muxes;
            if (c.elem == 2 || c.elem == 3 || c.elem == 7 || c.elem == 8) ++st.switch_boxes;
            if (c.elem == 9) ++st.drives;
            if (c.elem == 5) {  // input multiplexer of input = plane
                const int p = 2 * (c.x - gx) + (c.y - gy), n = c.plane;
                if (!on_core(c.x, c.y) || n < 1 || n > 12) {
                    out.push_back(at + "input multiplexer record off the core inputs");
                    continue;
                }
                // Each KPE has 6 bytes with two 3-bit selections in each. For p = 3 and input 12
                // this is byte 64, shift 3. Bits 6 and 7 stay free for the output multiplexers,
                // which use them in some of these bytes.
                const int byte = 41 + 6 * p + (n - 1) / 2, shift = (n - 1) % 2 * 3;
                if (field(gx, gy, byte, shift, 3) != c.muxcfg)
                    out.push_back(at + "input multiplexer " + std::to_string(field(gx, gy, byte, shift, 3)) +
                                  ", the record says " + std::to_string(c.muxcfg));
                // The field is marked even after a mismatch, so that the routed-only scan does not
                // report the same bits again.
                explain(gx, gy, byte, shift, 3);
            } else if (c.elem == 4) {  // output multiplexer at a switch-box site
                const bool lower = c.x == gx && c.y == gy, upper = c.x == gx + 1 && c.y == gy + 1;
                if (!on_core(gx, gy) || (!lower && !upper) || c.plane < 9 || c.plane > 12) {
                    out.push_back(at + "output multiplexer record at no switch-box site of a core group");
                    continue;
                }
                const int byte = (lower ? 55 : 61) + c.plane - 9;
                // The record counts selections from 1 while the image stores them from 0, so
                // select 3 is stored as 2.
                if (field(gx, gy, byte, 6, 2) != c.muxcfg - 1)
                    out.push_back(at + "output multiplexer " + std::to_string(field(gx, gy, byte, 6, 2)) +
                                  ", the record says select " + std::to_string(c.muxcfg));
                explain(gx, gy, byte, 6, 2);
            } else if (c.elem == 2 || c.elem == 3 || c.elem == 7 || c.elem == 8) {
                const bool big = big_box(c.x, c.y);
                if ((c.elem == 3 || c.elem == 8) != big)
                    out.push_back(at + "switch-box record of the other size");
                if (c.plane < 1 || c.plane > 12) continue;
                bool found = false;
                // The record is matched by value alone, without a direction, so any of the five
                // direction fields holding that value satisfies it, and every matching nonzero
                // field is marked as explained.
                for (int d = 0; d < 5; ++d) {
                    int byte, shift, width;
                    if (big) {
                        byte = big_byte(c.plane), shift = 3 * d, width = 3;
                    } else {
                        // Small boxes pack two planes into 3 bytes, 12 bits each, with the even
                        // plane starting at bit 12. Plane 2, direction index 4 has shift 21 from
                        // byte 95, which becomes byte 97, shift 5.
                        byte = 95 + 3 * ((c.plane + 1) / 2 - 1);
                        shift = (c.plane % 2 == 0 ? 12 : 0) + sml_shift[d];
                        width = sml_width[d];
                    }
                    byte += shift / 8;
                    shift %= 8;
                    if (field(gx, gy, byte, shift, width) == c.muxcfg) {
                        found = true;
                        if (c.muxcfg != 0) explain(gx, gy, byte, shift, width);
                    }
                }
                if (!found)
                    out.push_back(at + (big ? "big" : "small") + " switch box has no direction set to " +
                                  std::to_string(c.muxcfg));
            } else if (c.elem == 9) {  // drive of a big box: the bit of one of the four directions
                if (!big_box(c.x, c.y) || c.plane < 1 || c.plane > 12) {
                    out.push_back(at + "drive record off a big switch box");
                    continue;
                }
                // Position within an 8-wide tile, 1 to 8. For a core box, a direction leading to
                // the other half of the tile has its bit stored in the box 4 sites away, under the
                // opposite direction.
                const int xt = (c.x + 15) % 8 + 1, yt = (c.y + 15) % 8 + 1;
                const int k = (c.plane + 1) / 2, i = (c.plane + 1) % 2;
                bool found = false;
                for (int d = 1; d <= 4; ++d) {
                    int tx = c.x, ty = c.y, dd = d;
                    if (on_core(c.x, c.y)) {
                        if (d == 1 && xt <= 4) tx += 4, dd = 3;
                        if (d == 2 && yt <= 4) ty += 4, dd = 4;
                        if (d == 3 && xt >= 5) tx -= 4, dd = 1;
                        if (d == 4 && yt >= 5) ty -= 4, dd = 2;
                    }
                    // For plane 2 at (1,1), direction 1 moves to x = 5 with dd = 3, so the bit is
                    // byte 67, bit 6 of group (5,1). Odd planes use the low nibble and even planes
                    // the high one.
                    const int byte = 67 + 5 * (k - 1), bit = 4 * i + dd - 1;
                    if (img.byte(corner(tx), corner(ty), byte) >> bit & 1) {
                        found = true;
                        explain(corner(tx), corner(ty), byte, bit, 1);
                    }
                }
                if (!found) out.push_back(at + "switch-box drive without its bit");
            }
        }

    // IO buffers: the last buffer site of a rim group in the builder's order
    for (const auto& [gp, g] : decoded.groups) {
        if (on_core(gp.first, gp.second)) continue;
        const NetlistCfgElem* last = nullptr;
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l < 2; ++l) {
                // A rim group with corner -1 covers coordinates -1 and 0, and clamping maps both
                // to 0, where the record is looked up. A later buffer in this loop order replaces
                // an earlier one.
                const int x = std::max(gp.first + l, 0), y = std::max(gp.second + k, 0);
                auto it = sites.find({x, y});
                if (it == sites.end() || it->second->layer1 <= 0) continue;
                const NetlistCfgElem* e = elem(it->second->layer1);
                if (e != nullptr && e->buf) last = e;
            }
        if (last != nullptr) ++st.io_groups;
        for (size_t b = 0; b < 9; ++b) {
            const uint8_t want = last ? last->buf_cfg[b] : 0;
            // Without a buffer element, nonzero IO bytes are errors only in routed-only mode.
            if (g.bytes[b] != want && (last != nullptr || options.only_routed))
                out.push_back(pos(gp.first, gp.second) + ": IO byte " + std::to_string(b + 1) + " " + h(g.bytes[b]) +
                              ", BUF_CFG gives " + h(want));
        }
    }

    if (options.only_routed)
        for (const auto& [gp, g] : decoded.groups) {
            const bool core = on_core(gp.first, gp.second);
            // Starts after the bytes already compared: 1 to 40 are KPE words in a core group, 1 to
            // 9 are IO bytes in a rim group. On the rim, bytes below 65 outside the skipped range
            // must be zero, while from 65 on each set bit needs a matching record.
            for (int byte = core ? 41 : 10; byte <= 112; ++byte) {
                if (!core && byte >= 14 && byte <= 25) continue;  // edge configuration
                if (!core && byte < 65 && g.bytes[static_cast<size_t>(byte - 1)] != 0) {
                    out.push_back(pos(gp.first, gp.second) + ": rim byte " + std::to_string(byte) + " set");
                    continue;
                }
                for (int bit = 0; bit < 8; ++bit)
                    if ((g.bytes[static_cast<size_t>(byte - 1)] >> bit & 1) != 0 &&
                        explained.count({gp.first, gp.second, byte, 1 << bit}) == 0) {
                        out.push_back(pos(gp.first, gp.second) + ": byte " + std::to_string(byte) + " bit " +
                                      std::to_string(bit) + " set without a connection record");
                    }
            }
        }
    return out;
}

}  // namespace TestSupport
