/*
 * Checks multiplier arrays against a shape computed from each element's row and column. An array
 * is a table mult_KPEs[j][r], where row r, column c stands at j = c + r - 1, so elements on one
 * diagonal share j. check_multipliers compares the netlines and element records with the word,
 * route bits and constants that mult_element_word gives for a place. mult_array_facts reads the
 * same table to describe the arrays to other checks. check_mult_routing needs a placed and routed
 * model and compares the first row's connections with fixed multiplexer patterns in the global
 * fabric tables.
 */
#include "support/mult_checker.h"

#include <algorithm>
#include <initializer_list>
#include <map>

namespace TestSupport {

namespace {

// Constant 0 is the word 16; bit 31 inverts a signal, so constant 1 is the same word with that bit
// set.
constexpr int32_t C0 = 16;
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);

// Builds a bit set from bit numbers: {3, 4} gives 0x18. The 64-bit one is needed because route
// bits go up to 54.
uint64_t members(std::initializer_list<int> m) {
    uint64_t r = 0;
    for (int b : m) r |= uint64_t{1} << b;
    return r;
}

std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// Fan-out entries of output group o (0 when the group is missing).
int32_t sinks(const Caeconst::Tnetline& S, int32_t o) {
    // Output groups start right after the inputs. Each has two head words, then its fan-out
    // entries, and ends with -2 when another group follows or -4 at the end of the line.
    size_t k = static_cast<size_t>(S[0]) + 1;
    for (int32_t g = 1; k + 1 < S.size(); ++g) {
        size_t e = k + 2;
        int32_t count = 0;
        while (e < S.size() && S[e] != -2 && S[e] != -4) {
            ++count;
            ++e;
        }
        if (g == o) return count;
        if (e >= S.size() || S[e] == -4) break;
        k = e + 1;
    }
    return 0;
}
// Counts groups by their end marks, starting behind the inputs so that input words cannot be taken
// for marks.
int32_t outputs(const Caeconst::Tnetline& S) {
    int32_t g = 0;
    for (size_t k = static_cast<size_t>(S[0]) + 1; k < S.size(); ++k)
        if (S[k] == -2 || S[k] == -4) ++g;
    return g;
}

}  // namespace

// Gives the expected type word of the element in row r, column c of an array with a columns and b
// rows. It also sets route to the expected route bits and zeros to the LUT inputs that hold
// constant 0 in place of the kind's tie. The order of the tests matters: row 1 is decided before
// any column, and columns 1-4 before the two last ones.
uint32_t mult_element_word(int32_t r, int32_t c, int32_t a, int32_t b, uint64_t& route, std::vector<int32_t>& zeros) {
    zeros.clear();
    const bool even = r % 2 == 0;
    if (r == 1) {
        if (c == 5) {
            route = 0;
            zeros = {1};
            return 0xC0020000u;
        }
        route = members({45, 46, 48, 51});
        return 0xC0021002u;
    }
    if (c == 1) {
        route = members({49, 52});
        return 0xC0020002u;
    }
    if (c == 2) {
        route = members({33, 34, 36, 38, 45, 50});
        if (r == 2) zeros = {1};
        return even ? 0xE0003002u : 0xE0003001u;
    }
    // Even and odd rows differ by one in the half-1 kind here. Row 2 also drops route bit 33 and
    // has constant 0 on inputs 3 and 4.
    if (c == 3) {
        route = members({3, 4, 32, 33, 34, 36, 37, 38, 42, 45, 47, 48, 49, 52});
        if (r == 2) {
            route &= ~members({33});
            zeros = {3, 4};
        }
        return even ? 0xC0004012u : 0xC0004013u;
    }
    if (c == 4) {
        // The two bit lists differ in bit 49 alone, which odd rows lack.
        zeros = {5};
        route = even ? members({3, 4, 5, 6, 32, 36, 37, 38, 42, 45, 47, 48, 49, 50, 52, 53})
                     : members({3, 4, 5, 6, 32, 36, 37, 38, 42, 45, 47, 48, 50, 52, 53});
        return even ? 0xC0021002u : 0xC0024002u;
    }
    // For operand widths from 2 on, a is at least 7, so the last two columns do not collide with
    // the special columns 1 to 5.
    if (c == a) {
        route = members({5, 6, 32, 42, 46, 48, 51, 52, 53});
        return 0xE0011000u;
    }
    if (c == a - 1) {
        route = members({4, 32, 33, 34, 35, 52, 54});
        return 0xC0110011u;
    }
    // The inner elements share one word; column 5 and the last row add route bits 4 and 6.
    route = members({32, 33, 34, 35});
    if (c == 5 || r == b) route |= members({4, 6});
    return 0xC0110011u;
}

std::vector<MultArrayFacts> mult_array_facts(const Fpga_generic::Tmult_arr& mults) {
    std::vector<MultArrayFacts> v;
    // Slot 0 of the list is no multiplier: its netindex holds the count, and the arrays follow
    // from index 1.
    const int32_t n = mults.empty() ? 0 : mults[0].netindex;
    for (int32_t i = 1; i <= n && static_cast<size_t>(i) < mults.size(); ++i) {
        const auto& m = mults[static_cast<size_t>(i)];
        // An extended B operand counts one more in b_KPE_size; that one is taken off to get the
        // row count b used throughout.
        const int32_t a = m.a_KPE_size, b = m.b_KPE_size - (m.b_extended ? 1 : 0);
        // Returns 0 for a place beyond the table, so a malformed table yields empty slots instead
        // of a bad access.
        auto at = [&](int32_t j, int32_t r) {
            return static_cast<size_t>(j) < m.mult_KPEs.size() && static_cast<size_t>(r) < m.mult_KPEs[static_cast<size_t>(j)].size()
                       ? m.mult_KPEs[static_cast<size_t>(j)][static_cast<size_t>(r)]
                       : 0;
        };
        MultArrayFacts f;
        // j runs over the diagonals 1 to a + b - 1. Empty slots are left out of members, while the
        // three lists below keep a 0 for them and so keep their positions.
        for (int32_t j = 1; j <= a + b - 1; ++j)
            for (int32_t r = 1; r <= b; ++r)
                if (at(j, r) > 0) f.members.push_back(at(j, r));
        // The edges are the elements that take the operands: row 1 from column 6 on, where j
        // equals c, and column 1 from row 2 on, where j equals r.
        for (int32_t c = 6; c <= a; ++c) f.a_edge.push_back(at(c, 1));
        for (int32_t r = 2; r <= b; ++r) f.b_edge.push_back(at(r, r));
        // Product elements sit in column 5 of rows 2 to b and then run along the last row. With b
        // = 6, j = 6 gives row 2 and j = 10 row 6, both in column 5; j = 11 stays in row 6, in
        // column 6.
        for (int32_t j = 6; j <= a + b - 2; ++j) f.product.push_back(at(j, std::min(j - 4, b)));
        v.push_back(std::move(f));
    }
    return v;
}

std::vector<std::string> check_multipliers(const Caeconst::Tnetmain& net, const Lib_fpga::TKPE_array& records,
                                           const Fpga_generic::Tmult_arr& mults) {
    std::vector<std::string> faults;
    if (mults.empty()) return {"no multiplier list"};
    const int32_t n = mults[0].netindex;
    // A wrong count is reported but does not stop the check; the loop is bounded by the count and
    // by the list's size.
    if (n != static_cast<int32_t>(mults.size()) - 1) faults.push_back("multiplier count " + std::to_string(n) + " for " +
                                                                      std::to_string(mults.size() - 1) + " records");
    for (int32_t i = 1; i <= n && static_cast<size_t>(i) < mults.size(); ++i) {
        const auto& m = mults[static_cast<size_t>(i)];
        const std::string who = "multiplier " + std::to_string(i) + " ";
        auto fault = [&](const std::string& what) { faults.push_back(who + what); };
        const int32_t a = m.a_KPE_size, b = m.b_KPE_size - (m.b_extended ? 1 : 0);
        if (m.a_size < 2 || m.b_size < 2 || m.a_size > 100 || m.b_size > 100) fault("operand widths out of range");
        // Each operand takes one element for two bits, rounded up, plus a fixed margin: widths 8
        // and 8, or 7 and 7, give 10 columns and 6 rows. The steps below index by a and b, so a
        // mismatch skips this multiplier.
        if (a != (m.a_size + 1) / 2 + 6 || b != (m.b_size + 1) / 2 + 2) {
            fault("array size " + std::to_string(a) + " x " + std::to_string(b) + " for widths " + std::to_string(m.a_size) +
                  " x " + std::to_string(m.b_size));
            continue;
        }
        if (m.mult_KPEs.size() != static_cast<size_t>(a + b)) {
            fault("table of " + std::to_string(m.mult_KPEs.size()) + " columns");
            continue;
        }
        // Index 0 of the table is a header with the number of diagonals, and entry 0 of each
        // diagonal repeats its own index. Each has b + 2 entries.
        bool shape = m.mult_KPEs[0].size() == static_cast<size_t>(b) + 2 && m.mult_KPEs[0][0] == a + b - 1;
        for (int32_t j = 1; j < a + b; ++j)
            shape = shape && m.mult_KPEs[static_cast<size_t>(j)].size() == static_cast<size_t>(b) + 2 &&
                    m.mult_KPEs[static_cast<size_t>(j)][0] == j;
        if (!shape) {
            fault("table shape");
            continue;
        }
        // Reads without a bounds check, which relies on the shape test above: j must stay below a
        // + b and r within b + 1.
        auto E = [&](int32_t j, int32_t r) { return m.mult_KPEs[static_cast<size_t>(j)][static_cast<size_t>(r)]; };
        // every slot of the parallelogram holds its own live element, nothing outside
        std::map<int32_t, int> seen;
        for (int32_t j = 1; j < a + b; ++j)
            for (int32_t r = 1; r <= b; ++r) {
                // Inverts j = c + r - 1: j = 7, r = 3 is column 5. Diagonals also cross places
                // left and right of a row, which must be empty, as must columns 1-4 of row 1.
                const int32_t c = j - r + 1;
                const bool inside = c >= 1 && c <= a && !(r == 1 && c < 5);
                if (inside != (E(j, r) > 0)) fault("slot " + std::to_string(j) + "/" + std::to_string(r) + (inside ? " empty" : " filled"));
                // The count is raised after the comparison, so the first use of a line passes and
                // each later one is a fault.
                if (E(j, r) > 0 && seen[E(j, r)]++ > 0) fault("line " + std::to_string(E(j, r)) + " twice");
            }
        // The list is shared by all multipliers, so more than 20 faults so far, earlier arrays
        // included, end the whole check before the element tests add more.
        if (faults.size() > 20) return faults;

        for (int32_t r = 1; r <= b; ++r) {
            for (int32_t c = (r == 1 ? 5 : 1); c <= a; ++c) {
                const int32_t j = c + r - 1, L = E(j, r);
                // An empty slot was already reported above; it is not looked up and simply counts
                // as having no netline.
                const Caeconst::Tnetline* p = L > 0 ? net.netline(L) : nullptr;
                const std::string at = "element " + std::to_string(r) + "/" + std::to_string(c) + " (line " + std::to_string(L) + ") ";
                if (p == nullptr) {
                    fault(at + "has no netline");
                    continue;
                }
                const Caeconst::Tnetline& S = *p;
                const auto& rec = records.at(static_cast<size_t>(L));
                if (S[0] != 19 || outputs(S) != 8) fault(at + "has " + std::to_string(S[0]) + " inputs, " + std::to_string(outputs(S)) + " outputs");
                // The fixed positions used below, such as the type word at index 21, hold only for
                // a line with 19 inputs.
                if (S[0] != 19) continue;
                if (rec.special_comp != 0) fault(at + "special component " + std::to_string(rec.special_comp));
                // mult_pos.x holds the row and mult_pos.y the column.
                if (rec.mult_pos.x != r || rec.mult_pos.y != c) fault(at + "mult_pos " + std::to_string(rec.mult_pos.x) + "/" + std::to_string(rec.mult_pos.y));
                uint64_t route = 0;
                std::vector<int32_t> zeros;
                const uint32_t word = mult_element_word(r, c, a, b, route, zeros);
                // a product element that hands its bits to a register gives up 3-6
                const uint64_t loose = members({3, 4, 5, 6});
                // Outside bits 3-6 the route must match exactly. Within them an expected bit may
                // be missing but none may be added: where 4 and 6 are expected, a record with
                // neither passes and one with 3 fails.
                if ((rec.route & ~loose) != (route & ~loose) || (rec.route & loose & ~route) != 0)
                    fault(at + "route " + hex(rec.route) + ", expected " + hex(route));
                // With 19 inputs the first output group starts at index 20 with its net word, and
                // the type word follows at 21.
                const auto w = static_cast<uint32_t>(S[21]);
                // These elements take the operands from outside and may have absorbed a driver, so
                // a different type word is no fault on them.
                const bool edge = (r == 1 && c >= 6) || (r >= 2 && c == 1);
                // the 8-input marking at the end of mapping may add bit 29 to a one-half kind
                const bool marked = (word & 0x0FFF0000u) == 0 && w == (word | 0x20000000u);
                if (w != word && !marked && !edge) fault(at + "type word " + hex(w) + ", expected " + hex(word));
                auto in = [&](int32_t k) { return S[static_cast<size_t>(k)]; };
                auto expect_in = [&](int32_t k, int32_t want, const char* what) {
                    if (in(k) != want) fault(at + "input " + std::to_string(k) + " (" + what + ") is " + hex(static_cast<uint32_t>(in(k))) + ", expected " + hex(static_cast<uint32_t>(want)));
                };
                // chain inputs
                for (int32_t k = 9; k <= 19; ++k) {
                    // A chain input without a source must be constant 0, so an unexpected link is
                    // caught as well as a missing one.
                    int32_t want = C0;
                    // Inputs 12 and 15 come from the row above on the same diagonal, which is one
                    // column further right; hence c < a. Row 3, column 5 has j = 7 and takes input
                    // 12 from output 3 of row 2, column 6. Column 4 has no such link.
                    if (k == 12 && r >= 3 && c < a && (c == 2 || c == 3 || c >= 5)) want = E(j, r - 1) * 512 + 3;
                    if (k == 15 && r >= 3 && c < a && c >= 5) want = E(j, r - 1) * 512 + 6;
                    // Within a row the source is the previous column, at j - 1 in the same r:
                    // outputs 4, 5, 7 and 8 go to inputs 13, 14, 16 and 17.
                    if (r >= 2 && c >= 2) {
                        if (k == 13) want = E(j - 1, r) * 512 + 4;
                        if (k == 16) want = E(j - 1, r) * 512 + 7;
                        if (k == 14 && c >= 3) want = E(j - 1, r) * 512 + 5;
                        if (k == 17 && c >= 5) want = E(j - 1, r) * 512 + 8;
                    }
                    expect_in(k, want, "chain");
                }
                // chain outputs feed exactly those inputs
                const int32_t down = r >= 2 && r < b ? ((c == 3 || c == 4 || c >= 6) ? 1 : 0) : 0;
                const int32_t right = r >= 2 && c < a ? 1 : 0;
                // Indexed by output number. The column limits are those of the inputs shifted by
                // one: input 14 is wired from column 3, so output 5 feeds it from column 2; input
                // 17 from column 5, so output 8 from column 4.
                const int32_t want_sinks[9] = {0, 0, 0, down, right, right && c >= 2, r >= 2 && r < b && c >= 6, right,
                                               right && c >= 4};
                // Counting the fan-out finds extra readers, which the input tests cannot see.
                // Outputs 3 and 6 of the last row are not held to a count.
                for (int32_t o = 3; o <= 8; ++o)
                    if (!(r == b && (o == 3 || o == 6)) && sinks(S, o) != want_sinks[o]) fault(at + "output " + std::to_string(o) + " feeds " + std::to_string(sinks(S, o)) + " inputs, expected " + std::to_string(want_sinks[o]));
                if (edge && w != word) continue;  // took an absorbed driver
                // LUT inputs: tie, forced zeros, operands
                const int32_t c1 = static_cast<int32_t>(word & 0x3F);
                // Free inputs carry the tie of the kind in half 1: C0110011 has kind 17 and ties
                // to 1, E0003001 has kind 1 and ties to 0. Row 1 is named separately because its
                // column 5 has kind 0 there and still ties to 1.
                const int32_t tie = (r == 1 || c1 == 2 || c1 == 17 || c1 == 18 || c1 == 19) ? C1 : C0;
                for (int32_t k = 1; k <= 8; ++k) {
                    // Operand signals come from outside the array, so their source is not known
                    // here; they just must not be open.
                    if (edge && (k == 1 || k == 5)) {
                        if (in(k) == 0) fault(at + "operand input " + std::to_string(k) + " open");
                        continue;
                    }
                    // Columns 5 to a - 1 read operand A from row 1: input 8 from output 2 of the
                    // same column, inputs 1 and 5 from outputs 2 and 1 of the next. Odd rows take
                    // it inverted through bit 31.
                    if (r >= 2 && c >= 5 && c < a && (k == 1 || k == 5 || k == 8)) {
                        const uint32_t inv = r % 2 == 1 && r >= 3 ? 0x80000000u : 0;
                        const int32_t src = k == 8 ? E(c, 1) * 512 + 2 : E(c + 1, 1) * 512 + (k == 5 ? 1 : 2);
                        expect_in(k, static_cast<int32_t>(static_cast<uint32_t>(src) ^ inv), "operand A inside");
                        continue;
                    }
                    const bool zero = std::find(zeros.begin(), zeros.end(), k) != zeros.end();
                    expect_in(k, zero ? C0 : tie, "tie");
                }
            }
        }
        // product bits
        for (int32_t k = 0; k <= m.a_size + m.b_size - 1; ++k) {
            // Two product bits share one element. With b = 6, bits 0 and 1 are in row 2 at j = 6,
            // bits 8 and 9 in row 6 at j = 10, and bits 10 and 11 in row 6 at j = 11.
            const int32_t j = k / 2 + 6, r = std::min(k / 2 + 2, b);
            if (j >= a + b || E(j, r) <= 0) fault("no element for product bit " + std::to_string(k));
        }
    }
    return faults;
}

}  // namespace TestSupport

namespace TestSupport {

namespace {

using Lib_fpga::Tnet;
using Lib_fpga::Tpos;

// One step of a first-row pattern: a switch-box multiplexer (at P or at the
// box east of it), the output multiplexer of P, or an input multiplexer of
// the target (input 0: the connection's own sink pin) with its selector.
struct Step {
    // The kind decides how the numbers are read: 'm' uses plane and dir, 'o' the plane alone, and
    // 'i' keeps the input number in plane and the selector in dir.
    char kind;  // 'm', 'o', 'i'
    bool east = false;
    int32_t plane = 0, dir = 0;
};
Step mx(int32_t plane, int32_t dir, bool east = false) { return {'m', east, plane, dir}; }
Step om(int32_t plane) { return {'o', false, plane, 0}; }
Step in(int32_t input, int32_t sel) { return {'i', false, input, sel}; }

struct Pattern {
    int32_t plane;       // the plane of the first multiplexer
    bool upper;          // P is the group's odd corner + (1, 1), else the corner
    std::vector<Step> steps;
};

// [group position - 1][pair - 1]; pairs: output 1 east, output 2 east,
// output 2 north-east.
const Pattern& pattern(int32_t g, int32_t k) {
    // The table is static because a reference into it is returned. Group 1, pair 1, for example,
    // expects plane 5, dir 1 at the corner and selector 1 on the sink pin. The checker tests each
    // step by itself, so the order shows the path but does not affect the result.
    static const Pattern table[4][3] = {
        {{5, false, {mx(5, 1), in(0, 1)}},
         {1, false, {mx(1, 1), in(0, 1)}},
         {12, true, {om(12), mx(12, 1), mx(12, 1, true), mx(12, 0, true), mx(12, 3, true), in(12, 3), in(4, 8), in(8, 7)}}},
        {{6, true, {mx(6, 1), mx(6, 0), mx(5, 0), mx(5, 1), mx(5, 1, true), mx(5, 0, true), mx(5, 3, true), in(0, 3)}},
         {2, true, {mx(2, 1), mx(2, 0), mx(1, 0), mx(1, 1), mx(1, 1, true), mx(1, 0, true), mx(1, 3, true), in(0, 3)}},
         {10, true, {om(10), mx(10, 1), mx(10, 0), mx(10, 2), in(10, 2), in(12, 7), in(4, 8), in(8, 7)}}},
        {{7, false, {mx(7, 1), mx(7, 0), mx(6, 0), mx(5, 0), mx(5, 1), in(0, 1)}},
         {3, false, {mx(3, 1), mx(3, 0), mx(2, 0), mx(1, 0), mx(1, 1), in(0, 1)}},
         {9, true, {om(9), mx(9, 1), in(9, 1), in(12, 8), in(4, 8), in(8, 7)}}},
        {{8, true, {mx(8, 1), mx(8, 0), mx(7, 0), mx(6, 0), mx(5, 0), mx(5, 1), in(0, 1)}},
         {4, true, {mx(4, 1), mx(4, 0), mx(3, 0), mx(2, 0), mx(1, 0), mx(1, 1), in(0, 1)}},
         {8, false, {mx(8, 1), mx(8, 1, true), mx(8, 0, true), mx(8, 2, true), in(8, 2)}}},
    };
    return table[g - 1][k - 1];
}

// 1: x and y odd, 2: x odd, y even, 3: x even, y odd, 4: both even.
int32_t group_of(Tpos p) { return 1 + ((p.x & 1) == 0 ? 2 : 0) + ((p.y & 1) == 0 ? 1 : 0); }

std::string pos_str(int32_t x, int32_t y) { return std::to_string(x) + ":" + std::to_string(y); }

bool names(const Lib_fpga::Troute_rec& e, int32_t c) {
    // con_arr[0] holds the number of connections; their indices follow from 1.
    const auto n = static_cast<size_t>(std::clamp<int32_t>(e.con_arr.empty() ? 0 : e.con_arr[0], 0,
                                                           static_cast<int32_t>(e.con_arr.size()) - 1));
    for (size_t q = 1; q <= n; ++q)
        if (e.con_arr[q] == c) return true;
    return false;
}

// Whether list o of `lists` holds an entry at (x, y) for inpin/dir naming connection c.
bool listed(const Lib_fpga::T_route_arr& lists, int32_t o, int32_t x, int32_t y, int32_t inpin, int32_t dir, int32_t c) {
    if (static_cast<size_t>(o) >= lists.size() || lists[static_cast<size_t>(o)].empty()) return false;
    const auto& L = lists[static_cast<size_t>(o)];
    // Entry 0 carries the list's length in x; it is clamped to the entries present. The same
    // search serves route lists, where inpin and dir are plane and direction, and input lists,
    // where they are input and selector.
    const int32_t n = std::clamp<int32_t>(L[0].x, 0, static_cast<int32_t>(L.size()) - 1);
    for (int32_t i = 1; i <= n; ++i) {
        const auto& e = L[static_cast<size_t>(i)];
        if (e.x == x && e.y == y && e.inpin == inpin && e.dir == dir && names(e, c)) return true;
    }
    return false;
}

}  // namespace

// Element records come from the model passed in, but the multiplexer and input owners are read
// from the global fabric, so both must be from the same run. Each first-row element is followed to
// its sinks in row 2 by a pattern, then up the rows along the diagonal.
std::vector<std::string> check_mult_routing(const Fpga_generic::TFPGA_generic& m, const Fpga_generic::Tmult_arr& mults) {
    std::vector<std::string> faults;
    const auto& F = Fpga_generic::state.fabric;
    const int32_t count = mults.empty() ? 0 : mults[0].netindex;
    for (int32_t i = 1; i <= count && static_cast<size_t>(i) < mults.size(); ++i) {
        const auto& M = mults[static_cast<size_t>(i)];
        const int32_t rows = M.b_KPE_size - (M.b_extended ? 1 : 0);
        auto at = [&](int32_t c, int32_t r) {
            return c >= 0 && r >= 0 && static_cast<size_t>(c) < M.mult_KPEs.size() &&
                           static_cast<size_t>(r) < M.mult_KPEs[static_cast<size_t>(c)].size()
                       ? M.mult_KPEs[static_cast<size_t>(c)][static_cast<size_t>(r)]
                       : 0;
        };
        auto rec = [&](int32_t line) -> const Lib_fpga::TKPE_Elem& { return m.KPE_array.at(static_cast<size_t>(line)); };
        for (int32_t j = 5; j <= M.a_KPE_size; ++j) {
            const int32_t e = at(j, 1);
            if (e <= 0) continue;
            const auto& E = rec(e);
            const Tpos pe = E.place_pos;
            const int32_t g = group_of(pe);
            // Rounds each coordinate down to an odd one: an element at 6:3 has the corner 5:3 and,
            // with x even and y odd, is in group 3.
            const Tpos corner{((pe.x - 1) & ~1) + 1, ((pe.y - 1) & ~1) + 1};
            // Column 5 of row 1 gives operand A only to its own column, through output 2, so it
            // has just pair 3. Pairs 1 and 2 serve the column before.
            for (int32_t k = j == 5 ? 3 : 1; k <= 3; ++k) {
                const int32_t o = k == 1 ? 1 : 2;
                const Tnet me{e, o};
                // the first connection of output o into t, 0 when there is none
                auto first = [&](int32_t t) {
                    // Connections of an output are numbered from 1, with their count in refline of
                    // entry 0, so 0 can mean that the output does not reach t.
                    if (t <= 0 || static_cast<size_t>(o) >= E.p_netline_arr.size()) return 0;
                    const auto& row = E.p_netline_arr[static_cast<size_t>(o)];
                    for (int32_t c = 1; c <= row[0].refline && static_cast<size_t>(c) < row.size(); ++c)
                        if (row[static_cast<size_t>(c)].refline == t) return c;
                    return 0;
                };
                auto fixed = [&](int32_t c, const std::string& con) {
                    const auto& r = E.p_netline_arr[static_cast<size_t>(o)][static_cast<size_t>(c)];
                    if (!r.routed || !r.fix_routed) faults.push_back(con + " is not routed and fixed");
                    // A fixed connection must count no multiplexers even though its pattern passes
                    // through some.
                    if (r.mux_cnt != 0) faults.push_back(con + " counts " + std::to_string(r.mux_cnt) + " multiplexers");
                };
                auto held_input = [&](Tpos p, int32_t input) {
                    // The position and the input range are tested before the lookup, so a sink off
                    // the fabric reads as not held.
                    return F.KPE_inp_pos.contains(p.x, p.y) && input >= 1 && input <= 12 &&
                           F.KPE_inp_pos(p.x, p.y).inp[static_cast<size_t>(input)].net == me;
                };
                // In row 2, at(j, 2) is column j - 1 and at(j + 1, 2) is column j. An output
                // without a connection there is passed over; the wiring itself is compared in
                // check_multipliers.
                const int32_t t = at(k == 3 ? j + 1 : j, 2);
                const int32_t A = first(t);
                if (A > 0) {
                    const std::string con = "first-row connection " + std::to_string(e) + "_" + std::to_string(o) + "/" +
                                            std::to_string(A) + " to " + std::to_string(t);
                    fixed(A, con);
                    const int32_t G = E.p_netline_arr[static_cast<size_t>(o)][static_cast<size_t>(A)].refpin;
                    const Pattern& pat = pattern(g, k);
                    const Tpos P = pat.upper ? Tpos{corner.x + 1, corner.y + 1} : corner;
                    const Tpos tp = rec(t).place_pos;
                    for (const Step& s : pat.steps) {
                        if (s.kind == 'm') {
                            // The eastern box is two positions away, since groups are 2 by 2: P at
                            // 5:3 gives 7:3.
                            const Tpos Q = s.east ? Tpos{P.x + 2, P.y} : P;
                            const std::string what = con + ": multiplexer " + pos_str(Q.x, Q.y) + " plane " +
                                                     std::to_string(s.plane) + " dir " + std::to_string(s.dir);
                            // The fabric must name this output as the owner first; the element's
                            // own route list is compared only then, so one step gives at most one
                            // fault.
                            if (!F.nets_SB_arr.contains(Q.x, Q.y) ||
                                F.nets_SB_arr(Q.x, Q.y)[static_cast<size_t>(s.plane)][static_cast<size_t>(s.dir)].net != me)
                                faults.push_back(what + " not held by the output");
                            else if (!listed(E.p_route_mux_arr, o, Q.x, Q.y, s.plane, s.dir, A))
                                faults.push_back(what + " not in the output's route list");
                        } else if (s.kind == 'o') {
                            bool ok = false;
                            if (F.KPE_OUTMUX_arr.contains(P.x, P.y)) {
                                const auto& r = F.KPE_OUTMUX_arr(P.x, P.y)[s.plane];
                                // Entry 0 holds the count of sources in net[0]. The output
                                // multiplexer may have several, and it is enough that one is this
                                // output.
                                const int32_t n = r.con_arr.empty() ? 0 : r.con_arr[0].net[0];
                                for (int32_t q = 1; q <= n && static_cast<size_t>(q) < r.con_arr.size(); ++q)
                                    ok = ok || r.con_arr[static_cast<size_t>(q)].net == me;
                            }
                            if (!ok) faults.push_back(con + ": output multiplexer " + pos_str(P.x, P.y) + " plane " +
                                                      std::to_string(s.plane) + " does not take the output");
                        } else {
                            // Input 0 in a pattern stands for the connection's own sink pin; other
                            // numbers are inputs of the target that the signal also passes
                            // through.
                            const int32_t input = s.plane == 0 ? G : s.plane;
                            const std::string what = con + ": input " + std::to_string(input) + " at " + pos_str(tp.x, tp.y) +
                                                     " (selector " + std::to_string(s.dir) + ")";
                            if (!held_input(tp, input)) faults.push_back(what + " not held by the output");
                            else if (!listed(E.p_inp_mux_arr, o, tp.x, tp.y, input, s.dir, A))
                                faults.push_back(what + " not in the output's input list");
                        }
                    }
                    // Beyond owning the pattern's multiplexers, the output must be recorded as the
                    // driver at its starting one, in direction 1.
                    if (!F.nets_SB_arr.contains(P.x, P.y) ||
                        F.nets_SB_arr(P.x, P.y)[static_cast<size_t>(pat.plane)][1].KPE_drive_out != me)
                        faults.push_back(con + ": multiplexer " + pos_str(P.x, P.y) + " plane " + std::to_string(pat.plane) +
                                         " dir 1 does not name the output as its driver");
                }
                // the diagonal: each sink takes the signal from the same input
                // of its neighbour below-left, which the walk reached before
                for (int32_t r = 3; r <= rows; ++r) {
                    // Keeps to the column of the row 2 sink: for j = 6 and pair 1, row 2 is at(6,
                    // 2) and row 3 is at(7, 3), both column 5.
                    const int32_t d = at(k == 3 ? j + r - 1 : j + r - 2, r);
                    const int32_t D = first(d);
                    if (D <= 0) continue;
                    const std::string con = "diagonal connection " + std::to_string(e) + "_" + std::to_string(o) + "/" +
                                            std::to_string(D) + " to " + std::to_string(d);
                    fixed(D, con);
                    const int32_t G = E.p_netline_arr[static_cast<size_t>(o)][static_cast<size_t>(D)].refpin;
                    const Tpos dp = rec(d).place_pos;
                    const std::string what = con + ": input " + std::to_string(G) + " at " + pos_str(dp.x, dp.y);
                    if (!held_input(dp, G)) faults.push_back(what + " not held by the output");
                    else if (!listed(E.p_inp_mux_arr, o, dp.x, dp.y, G, 12, D))
                        faults.push_back(what + " not in the output's input list with selector 12");
                    // The element one position lower in x and y must hold the same signal on the
                    // same input number. Row 3 thus rests on the row 2 sink and each later row on
                    // the one before, so a gap shows up at the next row.
                    if (!held_input({dp.x - 1, dp.y - 1}, G))
                        faults.push_back(what + ": input " + std::to_string(G) + " at " + pos_str(dp.x - 1, dp.y - 1) +
                                         " below it does not carry the output");
                }
            }
        }
    }
    return faults;
}

}  // namespace TestSupport
