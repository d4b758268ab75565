// Build of the three- and four-input expression tables. Each text comes from a
// fixed construction, not a search, so a truth table always gets the same
// text: the direct route splits the function at its last input and joins the
// texts of the halves; the multiplexer route writes it as a 4:1 form over two
// inputs, tries several input orders and keeps the cheapest.
#include <string>
#include <string_view>
#include <utility>

#include "convert/_lut.h"
#include "convert/_lut_chars.h"
#include "convert/fkt_ag.h"

namespace Lut {

using detail::at;

namespace {

bool is(const std::string& s, char c) { return s.size() == 1 && s[0] == c; }

// "xy?d0:d1:d2:d3"
std::string ds4_form(const Tinsig& sig, const Tsub_func& d) {
    std::string text;
    // The six fixed characters are "xy?" and the three colons.
    text.reserve(3 + 3 + d[0].size() + d[1].size() + d[2].size() + d[3].size());
    text.append(sig, 0, 2).append(1, '?');
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) text += ':';
        text += d[k];
    }
    return text;
}

// Parentheses around a joined half unless it is one character or a group.
void wrap_half(std::string& s) {
    if (s.size() <= 1) return;
    if (s.front() == '(' && s.back() == ')') return;
    if (s.front() == '/' && s.back() == '\\') return;
    s = "(" + s + ")";
}

// Complements one input throughout a text. The single pass looks at each character once, so a
// letter just changed is not changed back.
void exchange_case(std::string& s, char upper) {
    const char low = detail::lower(upper);
    for (char& c : s) {
        if (c == upper)
            c = low;
        else if (c == low)
            c = upper;
    }
}

bool has_inverted_group(const std::string& s) {
    int a = 0;
    int e = 0;
    Fkt_ag::extract_ausdruck_slash(s, a, e);
    return a != 0;
}

// Fixed texts of three-input functions whose halves (lo < hi) no general
// rule joins well.
const char* pair_text(uint32_t lo, uint32_t hi) {
    // lo and hi are rows of the two-input table, listed only with lo < hi because direct_route
    // swaps the halves before it asks. Example {1, 2}: "ab" for C = 0 and "Ab" for C = 1 differ
    // only in input A, which C inverts, giving "(a^C)b".
    struct Pair {
        uint8_t lo, hi;
        const char* text;
    };
    static constexpr Pair pairs[] = {
        {1, 2, "(a^C)b"},    {1, 3, "(a+C)b"},    {1, 4, "(B^c)a"},    {1, 5, "(b+C)a"},
        {2, 3, "(A+C)b"},    {2, 8, "(b^C)A"},    {2, 10, "(b+C)A"},   {3, 7, "/(A+c)B\\"},
        {3, 11, "/(a+c)B\\"}, {4, 8, "(A^c)B"},   {4, 12, "(a+C)B"},   {5, 7, "/A(B+c)\\"},
        {5, 13, "/(b+c)A\\"}, {7, 11, "/(A^C)B\\"}, {7, 13, "/(b^c)A\\"}, {8, 10, "A(B+C)"},
        {8, 12, "(A+C)B"},   {10, 14, "/(b+c)a\\"}, {11, 14, "/(B^C)a\\"}, {12, 13, "/(A+c)b\\"},
        {12, 14, "/(a+c)b\\"}, {13, 14, "/(a^c)b\\"},
    };
    for (const Pair& p : pairs)
        if (p.lo == lo && p.hi == hi) return p.text;
    // No entry means that direct_route falls back to the 2:1 multiplexer.
    return nullptr;
}

// The direct route: halves lo (last input 0) and hi (last input 1) of a
// function, their texts taken from the next smaller table. var is the last
// input's letter; three selects the rules that only the three-input build has.
std::string direct_route(uint32_t lo, uint32_t hi, const std::vector<TLUT>& half, uint32_t mask,
                         char var, bool three) {
    const std::string V(1, var);
    std::string s0 = half[lo].bool_str;
    std::string s1 = half[hi].bool_str;
    char op = '_';  // no operator chosen: a 2:1 multiplexer on var; '\0': no operator
    std::string r;
    bool flip = false;
    // Equal halves mean that the last input has no influence, so the text of one half is the whole
    // result.
    if (lo == hi) {
        s1.clear();
        op = '\0';
    } else {
        // Ordering the halves halves the cases below. Swapping them equals complementing var,
        // which exchange_case undoes at the end. Example f = 0x12: lo = 2 and hi = 1 become the
        // pair {1, 2} with "(a^C)b", and the exchange gives "(a^c)b", which is "Ab" for C = 0 and
        // "ab" for C = 1.
        if (hi < lo) {
            flip = true;
            std::swap(lo, hi);
            std::swap(s0, s1);
        }
        // Complementary halves make an XOR with var. With lo = 0 the other half is constant 1, so
        // the function is var itself.
        if (lo == (~hi & mask)) {
            if (lo == 0) {
                r = V;
            } else {
                // Starting from the complement avoids the inverted group. Example f = 0x87: the
                // halves are "/AB\" and "AB", so the text is built from "AB" and "c", and (AB)^c
                // still equals "/AB\" for C = 0.
                if (!three || !has_inverted_group(s0)) {
                    s1 = V;
                } else {
                    s0 = s1;
                    s1 = std::string(1, detail::lower(var));
                }
                op = '^';
            }
        } else if (lo == 0) {
            // A zero lower half leaves var AND the upper text, written by placing var directly in
            // front of it.
            op = '\0';
            s0 = V;
        } else if (hi == mask) {
            // An upper half that is constant 1 makes the result 1 whenever var is 1, hence lower
            // text OR var.
            op = '+';
            s1 = V;
        } else if (three) {
            if (const char* t = pair_text(lo, hi)) r = t;
        }
    }
    // r is already set for a bare variable or a fixed pair text; the other cases are joined here
    // from s0, op and s1.
    if (r.empty()) {
        wrap_half(s0);
        wrap_half(s1);
        if (op == '_')
            r = V + "?" + s0 + ":" + s1;
        else if (op == '\0')
            r = s0 + s1;
        else
            r = s0 + op + s1;
    }
    // This must come after joining, since the var letters are put in only there. The half texts do
    // not contain var, so they stay as they are.
    if (flip) exchange_case(r, var);
    return Reduce_kl(r);
}

bool occurs(const std::string& sub, const std::string& s) {
    // The test for empty is needed because find reports an empty string as present in every text.
    return !sub.empty() && s.find(sub) != std::string::npos;
}

// pos1 counts from 1, and the match must be the first one in s, not just one that stands there.
bool first_at(const std::string& s, std::string_view sub, std::size_t pos1) {
    return s.find(sub) == pos1 - 1;
}

// A common part of both data texts of a 2:1 form "D?a0:a1" is pulled out in
// front, when the rest fits one of a few known shapes.
std::string factor_common(const std::string& r) {
    // Only texts with a single select letter go on; 4:1 forms and texts without a multiplexer
    // return unchanged.
    if (r.find('?') != 1) return r;
    const long n = static_cast<long>(r.size());
    // i counts from 1 and starts at the first character after "D?". Bracketed groups are stepped
    // over so that a ':' of a multiplexer inside them is not taken for the separator.
    long i = 3;
    while (i <= n) {
        if (at(r, i) == '(') {
            const std::size_t q = r.find(')', static_cast<std::size_t>(i));
            i = q == std::string::npos ? n + 1 : static_cast<long>(q) + 1;
        }
        if (at(r, i) == '/') {
            const std::size_t q = r.find('\\', static_cast<std::size_t>(i));
            i = q == std::string::npos ? n + 1 : static_cast<long>(q) + 1;
        }
        if (at(r, i) == ':') break;
        i += 1;
    }
    // With i on the ':', a0 has i - 3 characters and a1 starts at 0-based index i. For "D?A:B", i
    // is 4, which gives "A" and "B".
    const std::string a0 = r.substr(2, static_cast<std::size_t>(i - 3));
    const std::string a1 = i < n ? r.substr(static_cast<std::size_t>(i)) : std::string();

    std::string common;
    if (a0.size() == a1.size()) {
        int a = 0;
        int e = 0;
        common = Fkt_ag::extract_ausdruck_rund_kl(a0, a, e);
    }
    // When one data text contains the other whole, the contained text takes precedence over the
    // part extracted from a0.
    if (occurs(a0, a1))
        common = a0;
    else if (occurs(a1, a0))
        common = a1;
    if (common.empty()) return r;

    std::string y = r;
    // Y is not an input letter, so it cannot clash with the rest of the text, and the loop ends
    // because common never contains it. The shape tests below rely on each common part being
    // exactly one character wide.
    for (std::size_t p = y.find(common); p != std::string::npos; p = y.find(common))
        y.replace(p, common.size(), 1, 'Y');

    // A position past the end yields an empty string instead of a null character in the result.
    auto ch = [&y](long k) {
        const char c = at(y, k);
        return c == '\0' ? std::string() : std::string(1, c);
    };
    auto flipped = [&y](long k) {
        const char c = at(y, k);
        return c == '\0' ? std::string() : std::string(1, detail::other_case(c));
    };
    // The tests run in sequence and a later match overwrites an earlier one, so their order
    // matters. Positions count from 1. Example "D?Yb:Y": Y stands at 3 and ":Y" at 5, giving
    // "Y(D+b)", which is Yb for D = 0 and Y for D = 1.
    std::string res;
    if (at(y, 4) == 'Y' && at(y, 6) == 'Y') res = "Y(" + ch(1) + "+" + ch(3) + ")";
    if (first_at(y, "Y:(Y)+", 3)) res = "Y+(" + ch(1) + ch(9) + ")";
    {
        const char c3 = at(y, 3);
        const char c8 = at(y, 8);
        // This is the shape "D?a(Y):A(Y)": the factor beside Y is inverted when D is 1, so it
        // becomes "Y(D^a)".
        if (detail::is_alpha(c3) && detail::is_alpha(c8) && c3 != c8 &&
            detail::lower(c3) == detail::lower(c8) && at(y, 5) == 'Y' && at(y, 10) == 'Y')
            res = "Y(" + ch(1) + "^" + ch(3) + ")";
    }
    if (at(y, 3) == 'Y' && first_at(y, ":Y", 5)) res = "Y(" + ch(1) + "+" + ch(4) + ")";
    // In "D?/Y\^x:Y" the halves differ only for D = 0, where Y is inverted unless x is 1. That is
    // Y XOR (d AND not x), so both letters are flipped.
    if (first_at(y, "/Y\\^", 3) && first_at(y, ":Y", 8))
        res = "Y^(" + flipped(1) + flipped(7) + ")";
    if (first_at(y, "^(Y)", 4) && first_at(y, ":Y", 8)) res = "Y^(" + flipped(1) + ch(3) + ")";
    if (first_at(y, "(Y)^", 3) && first_at(y, ":Y", 8)) res = "Y^(" + flipped(1) + ch(7) + ")";
    if (res.empty()) return r;

    // The common part now stands beside an operator or a group, so it needs its own brackets
    // unless it already opens with one.
    if (common.front() != '(' && common.front() != '/') common = "(" + common + ")";
    std::string out;
    for (char c : res) {
        if (c == 'Y')
            out += common;
        else
            out += c;
    }
    return out;
}

// Picks, over the input orders reached by the exchanges, the first candidate
// of the lowest cost; the first candidate always replaces the direct text.
template <typename Route, std::size_t N>
std::string cheapest_order(uint32_t f, Route route, const Tswap* const (&swaps)[N]) {
    Tinsig sig = "ABCD";
    uint32_t g = f;
    int32_t best = no_cost;
    std::string text;
    for (std::size_t k = 0; k <= N; ++k) {
        // The exchanges accumulate: each one works on the function and the input order left by the
        // one before, so reordering the list changes which select pairs are tried.
        if (k > 0) g = swap_func(g, sig, *swaps[k - 1]);
        int32_t cost = 0;
        std::string cand = route(g, sig, cost);
        // Strictly less keeps the earlier candidate on a tie, which makes the result depend only
        // on f and the order of the list.
        if (cost < best) {
            best = cost;
            text = std::move(cand);
        }
    }
    return text;
}

}  // namespace

uint32_t swap_func(uint32_t f, Tinsig& sig, const Tswap& swap) {
    uint32_t r = f;
    for (uint32_t i = 0; i < 16; ++i) {
        // Zero can mean "stays" because combination 0 has all inputs at 0 and no exchange moves
        // it.
        const uint32_t n = swap.sw_fnc[i];
        if (n == 0) continue;
        r &= ~(1u << n);
        // Bits are read from f and not from r, so the second half of an exchange does not pick up
        // a bit the first half wrote. Example swap_vec_1_3 on 0x0A (A and not C): bits 1 and 3
        // move to 4 and 6, giving 0x50, and the order "ABCD" becomes "CBAD".
        if ((f >> i) & 1u) r |= 1u << n;
    }
    Tinsig t = sig;
    for (std::size_t i = 1; i <= 4; ++i) {
        const std::size_t m = swap.sw_sig[i];
        if (m != 0) t[m - 1] = sig[i - 1];
    }
    sig = t;
    return r;
}

std::string gen_LUT3_noDS4(uint32_t f) {
    // The low nibble is the function for C = 0, the high nibble for C = 1; both index LUT2, which
    // must be filled first.
    return direct_route(f & 0x0Fu, (f >> 4) & 0x0Fu, state.LUT2, 0x0Fu, 'C', true);
}

std::string gen_LUT4_noDS4(uint32_t f) {
    // The low byte is the function for D = 0, the high byte for D = 1. Both index LUT3 without a
    // range check, so that table must be built already.
    return factor_common(direct_route(f & 0xFFu, (f >> 8) & 0xFFu, state.LUT3, 0xFFu, 'D', false));
}

std::string gen_LUT3_DS4(uint32_t f, Tinsig sig, int32_t& cost) {
    cost = 0;
    const uint32_t lo = f & 0x0Fu;
    const uint32_t hi = (f >> 4) & 0x0Fu;
    Tsub_func d;
    for (uint32_t k = 0; k < 4; ++k) {
        // For each select combination k, the output at third input 0 and at 1 decides the data
        // text: 0, the complement, the input or 1. Example 0xE8 in the order "ABCD": lo = 8 and hi
        // = 14 give "AB?0:C:C:1" at cost 2.
        switch (((lo >> k) & 1u) + 2 * ((hi >> k) & 1u)) {
            case 0: d[k].assign(1, '0'); break;
            case 1: d[k] = std::string(1, detail::lower(sig[2])); cost += 1; break;
            case 2: d[k] = std::string(1, sig[2]); cost += 1; break;
            default: d[k].assign(1, '1'); break;
        }
    }
    std::string text = ds4_form(sig, d);
    Reduce_DS4(d, sig, text, cost);
    return text;
}

std::string gen_LUT4_DS4(uint32_t f, Tinsig sig, int32_t& cost) {
    cost = 0;
    Tsub_func d;
    for (uint32_t k = 0; k < 4; ++k) {
        // sub collects the bits in which the first two inputs equal k, with the third input as its
        // lowest bit. For f = 0x8421 the four values are 1, 2, 4 and 8, so the text is
        // "AB?cd:Cd:cD:CD".
        uint32_t sub = 0;
        for (uint32_t j = 0; j < 4; ++j) sub |= ((f >> (k + 4 * j)) & 1u) << j;
        d[k] = state.LUT2[sub].bool_str;
        // The two-input texts are written in A and B and are renamed to the inputs now in third
        // and fourth place. Each character is mapped once, so a renamed letter is not mapped
        // again.
        for (char& c : d[k]) {
            switch (c) {
                case 'A': c = sig[2]; break;
                case 'B': c = sig[3]; break;
                case 'a': c = detail::lower(sig[2]); break;
                case 'b': c = detail::lower(sig[3]); break;
                default: break;
            }
        }
    }
    // Constants are free, a first single letter costs 1, a repeat of an earlier text 3 and a new
    // longer text 5. "AB?cd:Cd:cD:CD" therefore costs 20.
    for (std::size_t k = 0; k < 4; ++k) {
        if (is(d[k], '0') || is(d[k], '1')) continue;
        cost += 1;
        bool repeated = false;
        for (std::size_t j = 0; j < k; ++j) repeated = repeated || d[j] == d[k];
        if (repeated)
            cost += 2;
        else if (d[k].size() > 1)
            cost += 4;
    }
    std::string text = ds4_form(sig, d);
    Reduce_DS4(d, sig, text, cost);
    return text;
}

void corr_subfunction(std::string& s) {
    if (s.size() > 1 && s.front() != '(' && s.front() != '/') s = "(" + s + ")";
}

void Reduce_DS4(const Tsub_func& data, const Tinsig& sig, std::string& text, int32_t& cost) {
    // Working on a copy lets the brackets be added below while the caller's data texts stay
    // unchanged.
    Tsub_func d = data;
    const std::string x(1, sig[0]);
    const std::string y(1, sig[1]);
    const std::string xl(1, detail::lower(sig[0]));
    const std::string yl(1, detail::lower(sig[1]));
    auto br = [](std::string t) {
        corr_subfunction(t);
        return t;
    };
    // These are references into the copy, so brackets put on a data text later also appear in the
    // forms that use these names.
    const std::string& d0 = d[0];
    const std::string& d1 = d[1];
    const std::string& d2 = d[2];
    const std::string& d3 = d[3];
    // Data k belongs to x + 2y = k, and the first matching form wins. Example 0xE4: the data 0, C,
    // 1, C follow y for x = 0 and are C for x = 1, so "AB?0:C:1:C" becomes "A?B:C".
    std::string r;

    // the forms whose data texts are taken as they come
    if (is(d0, '0') && is(d2, '1') && d1 == d3) r = x + "?" + y + ":" + d1;
    else if (is(d0, '1') && is(d2, '0') && d1 == d3) r = x + "?" + yl + ":" + d1;
    else if (is(d1, '0') && is(d3, '1') && d0 == d2) r = x + "?" + d0 + ":" + y;
    else if (is(d1, '1') && is(d3, '0') && d0 == d2) r = x + "?" + d0 + ":" + yl;
    else if (is(d0, '0') && is(d1, '1') && d2 == d3) r = y + "?" + x + ":" + d3;
    else if (is(d0, '1') && is(d1, '0') && d2 == d3) r = y + "?" + xl + ":" + d3;
    else if (is(d2, '0') && is(d3, '1') && d0 == d1) r = y + "?" + d0 + ":" + x;
    else if (is(d2, '1') && is(d3, '0') && d0 == d1) r = y + "?" + d0 + ":" + xl;
    else if (d0 == d3 && is(d1, '1') && is(d2, '1')) r = br(d0) + "+(" + x + "^" + y + ")";
    else if (d0 == d3 && is(d1, '0') && is(d2, '0')) r = br(d0) + "/" + x + "^" + y + "\\";
    else if (d1 == d2 && is(d0, '1') && is(d3, '1')) r = br(d1) + "+/" + x + "^" + y + "\\";
    else if (d1 == d2 && is(d0, '0') && is(d3, '0')) r = br(d1) + "(" + x + "^" + y + ")";
    else if (d0 == d1 && d1 == d2 && is(d3, '1')) r = br(d0) + "+(" + x + y + ")";
    else if (d0 == d1 && d1 == d2 && is(d3, '0')) r = br(d0) + "/" + x + y + "\\";
    else if (d1 == d2 && d2 == d3 && is(d0, '1')) r = br(d1) + "+/" + x + "+" + y + "\\";
    else if (d1 == d2 && d2 == d3 && is(d0, '0')) r = "(" + x + "+" + y + ")" + br(d1);

    if (r.empty()) {
        // the first longest data text goes in parentheses, group or not
        std::size_t longest = 1;
        int k_long = -1;
        for (int k = 0; k < 4; ++k) {
            if (d[k].size() > longest) {
                longest = d[k].size();
                k_long = k;
            }
        }
        // One pair of brackets is enough: the forms below need three constant data texts or four
        // single letters, so at most one text is longer than one character.
        if (k_long >= 0) d[k_long] = "(" + d[k_long] + ")";

        // True when all four data texts are the same input, plain or complemented. The XOR forms
        // then need just one odd entry: C, C, C, c becomes "C^(AB)".
        auto single_letters = [&d] {
            for (const std::string& t : d)
                if (t.size() != 1 || !detail::is_alpha(t[0])) return false;
            return detail::lower(d[0][0]) == detail::lower(d[1][0]) &&
                   detail::lower(d[0][0]) == detail::lower(d[2][0]) &&
                   detail::lower(d[0][0]) == detail::lower(d[3][0]);
        };
        auto flipped = [](const std::string& a, const std::string& b) {
            return a.size() == 1 && b.size() == 1 && a[0] != b[0] &&
                   detail::lower(a[0]) == detail::lower(b[0]);
        };

        if (is(d1, '0') && is(d2, '1') && is(d3, '0')) r = "(" + d0 + "+" + y + ")" + xl;
        else if (is(d0, '1') && is(d1, '0') && is(d3, '0')) r = "(" + d2 + "+" + yl + ")" + xl;
        else if (is(d0, '0') && is(d2, '0') && is(d3, '1')) r = "(" + d1 + "+" + y + ")" + x;
        else if (is(d0, '0') && is(d1, '1') && is(d2, '0')) r = "(" + d3 + "+" + yl + ")" + x;
        else if (is(d0, '0') && is(d1, '0') && is(d2, '0')) r = x + y + d3;
        else if (is(d0, '0') && is(d1, '0') && is(d3, '0')) r = xl + y + d2;
        else if (is(d0, '0') && is(d2, '0') && is(d3, '0')) r = x + yl + d1;
        else if (is(d1, '0') && is(d2, '0') && is(d3, '0')) r = xl + yl + d0;
        else if (is(d0, '1') && is(d1, '1') && is(d2, '1')) r = xl + "+" + yl + "+" + d3;
        else if (is(d0, '1') && is(d1, '1') && is(d3, '1')) r = x + "+" + yl + "+" + d2;
        else if (is(d0, '1') && is(d2, '1') && is(d3, '1')) r = xl + "+" + y + "+" + d1;
        else if (is(d1, '1') && is(d2, '1') && is(d3, '1')) r = x + "+" + y + "+" + d0;
        else if (single_letters() && d0 == d1 && d1 == d2 && flipped(d0, d3))
            r = d0 + "^(" + x + y + ")";
        else if (single_letters() && d0 == d1 && d1 == d3 && flipped(d0, d2))
            r = d0 + "^(" + xl + y + ")";
        else if (single_letters() && d0 == d2 && d2 == d3 && flipped(d0, d1))
            r = d0 + "^(" + x + yl + ")";
    }
    // Without a matching form the caller's full 4:1 text and its cost remain.
    if (r.empty()) return;
    text = std::move(r);
    // A reduced form counts as 1 whatever its length, so a later input order replaces it only at
    // cost 0.
    cost = 1;
}

void gen_LUT3() {
    // Starting from "ABCD" the orders become "ACBD" and "BCAD", so each pair of the three inputs
    // serves once as select.
    static constexpr const Tswap* orders[] = {&swap_vec_2_3, &swap_vec_1_3};
    state.LUT3.assign(256, TLUT{});
    for (uint32_t f = 0; f < 256; ++f) {
        TLUT& row = state.LUT3[f];
        row.f_nr = static_cast<int32_t>(f);
        std::string t = gen_LUT3_noDS4(f);
        // Five characters is a 2:1 form with single-character data, such as "C?A:B", and is kept;
        // longer multiplexer texts go to the 4:1 route.
        if (t.find('?') != std::string::npos && t.size() > 5)
            t = cheapest_order(f, gen_LUT3_DS4, orders);
        // Sorting comes last, so it covers both routes, and the four-input build then starts from
        // sorted half texts.
        sort_bool_str(t);
        row.bool_str = std::move(t);
    }
}

std::string LUT4_text(uint32_t f) {
    // The select pairs run through AB, AC, AD, BD, BC and DC, which are all six pairs of four
    // inputs. The second swap_vec_2_4 is not a repeat, because it acts on the order left by the
    // exchange before it.
    static constexpr const Tswap* orders[] = {&swap_vec_2_3, &swap_vec_2_4, &swap_vec_1_3,
                                              &swap_vec_2_4, &swap_vec_1_4};
    std::string t = gen_LUT4_noDS4(f);
    sort_bool_str(t);
    const std::size_t q = t.find('?');
    // p is the position of the first '?' counted from 1, or 0 without one. A text without a
    // multiplexer is tried as a 4:1 form only if groups open directly inside one another; "D?A:B"
    // has p = 2 and length 5 and stays.
    const std::size_t p = q == std::string::npos ? 0 : q + 1;
    bool try_mux = false;
    if (p == 0)
        try_mux = t.find("((") != std::string::npos || t.find("/(") != std::string::npos ||
                  t.find("(/") != std::string::npos || t.find("//") != std::string::npos;
    else
        try_mux = (p == 2 && t.size() != 5) || p == 1 || p >= 6;
    if (try_mux) {
        t = cheapest_order(f, gen_LUT4_DS4, orders);
        sort_bool_str(t);
    }
    return t;
}

void gen_LUT4() {
    // This starts all counts at zero and takes nothing over from LUT4_used, unlike complete().
    // LUT3 must be built before it runs.
    state.LUT4.assign(65536, TLUT{});
    for (uint32_t f = 0; f < 65536; ++f) {
        TLUT& row = state.LUT4[f];
        row.f_nr = static_cast<int32_t>(f);
        row.bool_str = LUT4_text(f);
    }
}

}  // namespace Lut
