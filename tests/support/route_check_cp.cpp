/*
 * Proves that the fixed clock and enable connections on the carry lines form legal trees, by
 * following recorded hops backwards from sink to source. For a driver output, check_cp_trees has
 * TreeCheck::net pick the connections on inputs 14 and 17, match each to a branch end at its sink,
 * and walk the hop links down a column and left along a row to the hop that starts it. Row hops
 * are then compared with the elements and edge records they cross, and a row begun on the bottom
 * edge must also be reached by the driver's ordinary route. Faults gather as text lines in one
 * shared stream, while the per-tree state is reset for the next output.
 */
#include "support/route_check_cp.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace TestSupport {

namespace {

using Lib_fpga::Tpos;
using Lib_fpga::Troute_rec;

// Position table entries from this value up mark a place where no cell can stand; they must not be
// used as an index into KPE_array.
constexpr int32_t unusable_mark = 2000000000;

std::string at(int32_t x, int32_t y) { return std::to_string(x) + ":" + std::to_string(y); }
std::string at(const Troute_rec& h) { return at(h.x, h.y); }

// Entry 0 of con_arr is the number of connections and the numbers themselves start at 1. The count
// is clamped to the stored size, so a count of 9 in an array of 4 reads entries 1 to 3 only.
bool lists(const Troute_rec& e, int32_t c) {
    if (e.con_arr.empty()) return false;
    const int32_t n = std::clamp<int32_t>(e.con_arr[0], 0, static_cast<int32_t>(e.con_arr.size()) - 1);
    for (int32_t k = 1; k <= n; ++k)
        if (e.con_arr[static_cast<size_t>(k)] == c) return true;
    return false;
}
bool bit(uint64_t w, int b) { return ((w >> b) & 1u) != 0; }
// Both low bits must be set: a place_attrib of 3 or 7 counts as fixed, 1 or 2 does not.
bool fixed(const Lib_fpga::TKPE_Elem& E) { return (E.place_attrib & 3) == 3; }

// Gives null for a missing table, an output number outside it or an empty row. A non-null result
// therefore has a record 0, which count_of reads without asking.
const Lib_fpga::T_route_row* cp_list(const Lib_fpga::TKPE_Elem& D, int32_t outpin) {
    if (!D.p_CP_arr || outpin < 1 || static_cast<size_t>(outpin) >= D.p_CP_arr->size()) return nullptr;
    const auto& L = (*D.p_CP_arr)[static_cast<size_t>(outpin)];
    return L.empty() ? nullptr : &L;
}
// Record 0 is a header whose x holds the number of hops. The clamp keeps hop indices 1 to the
// result inside the row; the row must not be empty.
int32_t count_of(const Lib_fpga::T_route_row& L) {
    return std::clamp<int32_t>(L[0].x, 0, static_cast<int32_t>(L.size()) - 1);
}
// A list that is a tree rather than the single hop of a carry connection.
bool tree_list(const Lib_fpga::T_route_row* L) {
    // One hop is enough to decide: a branch end (attrib 100 or more), a step in +x, or a hop on
    // row 0.
    if (L == nullptr) return false;
    for (int32_t i = 1; i <= count_of(*L); ++i) {
        const Troute_rec& h = (*L)[static_cast<size_t>(i)];
        if (h.attrib >= 100 || h.dir == 1 || h.y == 0) return true;
    }
    return false;
}
// Takes attrib with the base already removed, so 12 on the input-17 tree arrives here as 2. The
// values 0 and 100 are column hops and are handled apart in walk.
bool row_kind(int32_t k) { return k == 2 || k == 4 || k == 5 || k == 6 || k == 8 || k == 9; }

// Checks one tree at a time. The object keeps a reference to the fabric, which must outlive it.
// Only out carries over from tree to tree; net() sets the other fields anew before any helper
// reads them.
struct TreeCheck {
    TreeCheck(const Fpga_generic::TFPGA_generic& m_) : m(m_) {}
    const Fpga_generic::TFPGA_generic& m;
    std::ostringstream out;

    void fault(const std::string& s) { out << s << "\n"; }
    // The bounds-checked at() throws on an element number outside KPE_array, so a corrupt sink
    // reference ends the check with an exception instead of reading past the array.
    const Lib_fpga::TKPE_Elem& rec(int32_t line) const { return m.KPE_array.at(static_cast<size_t>(line)); }

    // Per tree.
    int32_t line = 0, outpin = 0;
    // May be null, but then n is 0 and no branch end is found, so no hop is read through it.
    const Lib_fpga::T_route_row* L = nullptr;
    int32_t n = 0;
    std::vector<char> seen;       // hops whose own facts were checked
    std::optional<int32_t> top;   // the box's upper row, as the columns' distances give it
    std::optional<Troute_rec> bottom_first;
    std::string name;

    // Finds the record by position and side and hands its configuration word out through cfg,
    // which stays untouched when the result is false. The side field of record 0 holds the number
    // of records, again limited to the array's size.
    bool edge_record(int32_t x, int32_t y, int32_t side, uint64_t& cfg) const {
        const auto& E = m.edge_arr;
        if (E.empty()) return false;
        const int32_t k_end = std::min<int32_t>(E[0].side, static_cast<int32_t>(E.size()) - 1);
        for (int32_t k = 1; k <= k_end; ++k) {
            const auto& r = E[static_cast<size_t>(k)];
            if (r.x == x && r.y == y && r.side == side) {
                cfg = r.edge_cfg;
                return true;
            }
        }
        return false;
    }

    // The element on a row site passes the line on: fixed, with its route bits.
    void row_site(const Troute_rec& h, int32_t base) {
        // Row 0 has no element to test; its hops are proven by bottom_edge instead.
        if (h.y < 1) return;
        if (!m.KPEpos.contains(h.x, h.y)) {
            fault(name + ": row hop at " + at(h) + " is off the fabric");
            return;
        }
        // The first entry that is positive and below unusable_mark names the element. A site
        // holding 0 and 57 gives 57; one holding only zeros and marks counts as empty.
        const auto site = m.KPEpos(h.x, h.y);
        int32_t e = 0;
        for (const int32_t v : site)
            if (e == 0 && v > 0 && v < unusable_mark) e = v;
        if (e == 0 || static_cast<size_t>(e) >= m.KPE_array.size()) {
            fault(name + ": row hop at " + at(h) + " crosses an empty site");
            return;
        }
        const Lib_fpga::TKPE_Elem& E = rec(e);
        if (!(E.place_pos == Tpos{h.x, h.y})) fault(name + ": the element " + std::to_string(e) + " on the row site " + at(h) + " stands elsewhere");
        if (!fixed(E)) fault(name + ": the element " + std::to_string(e) + " on the row site " + at(h) + " is not fixed");
        // The two trees use different route bits on the same element, with bit 44 common to both,
        // so a clock row and an enable row can cross one site and each is proven separately.
        const std::vector<int> want = base == 0 ? std::vector<int>{44, 45, 50} : std::vector<int>{44, 46, 53};
        for (const int b : want)
            if (!bit(E.route, b))
                fault(name + ": the element " + std::to_string(e) + " on the row site " + at(h) + " lacks route bit " +
                      std::to_string(b));
    }

    // The first row hop names the feed: intake, left edge or bottom edge.
    void first_hop(const Troute_rec& F, int32_t base) {
        // Removing the base lets both inputs share one set of kinds: attrib 16 on input 17 and
        // attrib 6 on input 14 both give 6. The row is tested before the kind, so a hop on row 0
        // is judged as a bottom feed whatever its attrib says.
        const int32_t k = F.attrib - base;
        const bool glb = m.glbout > 0 && line == m.glbout;
        const Lib_fpga::TKPE_Elem& D = rec(line);
        if (F.y == 0) {
            if (k != (glb ? 5 : 6)) fault(name + ": the first bottom hop at " + at(F) + " has attrib " + std::to_string(F.attrib));
            if (F.dir != 2) fault(name + ": the first bottom hop at " + at(F) + " has dir " + std::to_string(F.dir));
            if (!glb) bottom_first = F;
        } else if (k == 8 || k == 9) {
            if (k != (glb ? 8 : 9)) fault(name + ": the first left hop at " + at(F) + " has attrib " + std::to_string(F.attrib));
            if (F.x != 1) fault(name + ": the row fed from the left edge starts at " + at(F));
            uint64_t cfg = 0;
            if (!edge_record(-1, F.y, 3, cfg)) fault(name + ": no left-edge record at " + at(-1, F.y));
            else if (!bit(cfg, 17) || !bit(cfg, 18)) fault(name + ": the left-edge record at " + at(-1, F.y) + " does not pass the clock");
        } else if (k == 2) {
            if (!(D.place_pos == Tpos{F.x - 1, F.y}))
                fault(name + ": the row starting at " + at(F) + " is not fed by its driver at " + at(D.place_pos.x, D.place_pos.y));
            if (D.special_comp != 0 || outpin != (base == 0 ? 3 : 6))
                fault(name + ": an intake feeds its row from output " + std::to_string(outpin));
            if (!fixed(D)) fault(name + ": the intake is not fixed");
            // The contains test has to come first, since the driver's site is looked up one column
            // left of the row's start. Both layers must name this driver, so no other element can
            // share the intake's site.
            if (!m.KPEpos.contains(F.x - 1, F.y) || m.KPEpos(F.x - 1, F.y)[0] != line || m.KPEpos(F.x - 1, F.y)[1] != line)
                fault(name + ": the intake does not hold both layers of " + at(F.x - 1, F.y));
            if (!bit(D.route, 48) || (base != 0 && !bit(D.route, 51)))
                fault(name + ": the intake's route word lacks its feed bits");
        } else {
            fault(name + ": the first row hop at " + at(F) + " has attrib " + std::to_string(F.attrib) + ", which starts no row");
            return;
        }
        // An intake counts from its own site, an edge feed from the left border. A row starting at
        // x = 5 begins with distance 1 behind an intake at x = 4, but with distance 5 when fed
        // from the bottom edge.
        const int32_t want_dd = k == 2 ? 1 : F.x;
        if (F.driver_dist != want_dd)
            fault(name + ": the first row hop at " + at(F) + " has driver distance " + std::to_string(F.driver_dist) +
                  ", not " + std::to_string(want_dd));
    }

    // Kind, direction, edge record and site of a row hop after the first.
    void next_row_hop(const Troute_rec& h, const Troute_rec& F, int32_t base) {
        const bool glb = m.glbout > 0 && line == m.glbout;
        const bool bottom = F.y == 0;
        // The whole row is judged by where its first hop lies; walk has already shown that its
        // hops share one y. On the bottom row the expected kind is 4, or 5 for the global output
        // element while the bottom chain option is off, so input 17 expects attrib 14 or 15.
        const int32_t want = bottom ? (glb && !Fpga_generic::options._use_CP_clks_bottom_chain ? 5 : 4) : 2;
        if (h.attrib - base != want)
            fault(name + ": row hop at " + at(h) + " has attrib " + std::to_string(h.attrib) + ", not " + std::to_string(want + base));
        if (h.dir != (bottom ? 2 : 1)) fault(name + ": row hop at " + at(h) + " has dir " + std::to_string(h.dir));
    }

    // The edge record sits one row below the hop, at y = -1 on side 4. Only the hop that starts
    // the row takes the line from a fabric feed; later ones take it from their neighbour, hence
    // the different bit. The global output element uses the feed bit at every column.
    void bottom_edge(const Troute_rec& h, int32_t base, bool first) {
        if (h.y != 0) return;
        uint64_t cfg = 0;
        if (!edge_record(h.x, -1, 4, cfg)) {
            fault(name + ": no bottom-edge record under the row hop at " + at(h));
            return;
        }
        const bool glb = m.glbout > 0 && line == m.glbout;
        // For input 14 this gives bit 39 at a feed and 46 at a hop passed along the chain; for
        // input 17 it gives 42 and 47.
        const int b = base == 0 ? (glb ? 39 : first ? 39 : 46) : (glb ? 42 : first ? 42 : 47);
        if (!bit(cfg, b)) fault(name + ": the bottom-edge record at " + at(h.x, -1) + " lacks bit " + std::to_string(b));
        // the edge's clock and enable selectors each take the wire of one
        // plane group from the box above: two fabric feeds cannot share one
        if (first && base == 0 && bit(cfg, 39) && !bit(cfg, 40) && bit(cfg, 42) && !bit(cfg, 43) &&
            ((cfg >> 16) & 3u) == ((cfg >> 24) & 3u))
            fault(name + ": the bottom-edge record at " + at(h.x, -1) + " takes clock and enable from plane group " +
                  std::to_string(((cfg >> 16) & 3u) + 1));
    }

    // From the branch end of connection c back to the first row hop.
    void walk(int32_t c, int32_t end, int32_t pin, int32_t base, const std::string& con) {
        bool in_row = false;
        int32_t cur = end;
        std::vector<int32_t> row;
        // A path without repeats visits at most n hops, so this bound ends the walk even on
        // damaged links.
        for (int32_t steps = 0;; ++steps) {
            if (steps > n) {
                fault(con + ": the hops' links run in a loop");
                return;
            }
            const Troute_rec& h = (*L)[static_cast<size_t>(cur)];
            if (!lists(h, c)) fault(con + ": the hop at " + at(h) + " on its way does not list it");
            if (h.inpin != pin) fault(con + ": the hop at " + at(h) + " carries input " + std::to_string(h.inpin));
            const int32_t k = h.attrib - base;
            if (k == 0 || k == 100) {
                // Seen from the sink, the order must be column first, then row. Once a row hop has
                // been met, a column hop means that two rows are joined by a column, which this
                // tree form does not allow.
                if (in_row) {
                    fault(con + ": a column hop at " + at(h) + " behind the row");
                    return;
                }
                // The branch end is where the walk starts, so meeting attrib 100 again means that
                // this connection runs through another column's end.
                if (k == 100 && cur != end) fault(con + ": passes the branch end at " + at(h));
                if (m.KPEpos.contains(h.x, h.y) &&
                    (m.KPEpos(h.x, h.y)[0] >= unusable_mark || m.KPEpos(h.x, h.y)[1] >= unusable_mark))
                    fault(con + ": the column hop at " + at(h) + " stands on no cell site (between dies)");
                if (h.dir != 2) fault(con + ": the column hop at " + at(h) + " has dir " + std::to_string(h.dir));
                // A column must hang on something: unlike a row hop, it may not have prev 0. The
                // range test also protects the lookup of P below.
                if (h.prev < 1 || h.prev > n) {
                    fault(con + ": the column hop at " + at(h) + " is fed by no hop");
                    return;
                }
                const Troute_rec& P = (*L)[static_cast<size_t>(h.prev)];
                if (P.x != h.x || P.y != h.y - 1) {
                    fault(con + ": the hop at " + at(h) + " hangs behind the hop at " + at(P) + ", not the site below it");
                    return;
                }
                if (P.attrib - base == 0) {
                    if (h.driver_dist != P.driver_dist + 1)
                        fault(con + ": the hop at " + at(h) + " has driver distance " + std::to_string(h.driver_dist) +
                              " behind " + std::to_string(P.driver_dist));
                } else if (row_kind(P.attrib - base)) {
                    // the lowest hop of a column: the row's distance plus (its row - the box's top)
                    const int32_t t = h.y - (h.driver_dist - P.driver_dist);
                    // The first column seen fixes the value and later ones must agree. With a row
                    // hop at distance 5 and the column hop at y = 1 having distance 6, t is 1 - (6
                    // - 5) = 0; a neighbouring column with row distance 6 must then start at 7, as
                    // 8 would give -1.
                    if (!top) top = t;
                    else if (*top != t)
                        fault(con + ": the column at " + at(h) + " starts at distance " + std::to_string(h.driver_dist) +
                              ", other columns from a box up to row " + std::to_string(*top));
                }
                // Column hops are tested again for each connection that passes them, so a fault in
                // a shared column can show up once per connection.
                cur = h.prev;
                continue;
            }
            if (!row_kind(k)) {
                fault(con + ": the hop at " + at(h) + " has attrib " + std::to_string(h.attrib) + ", no kind of the tree");
                return;
            }
            in_row = true;
            row.push_back(cur);
            // A prev of 0 marks the start of the row and is the only way to reach the checks below
            // the loop. A walk that returns early leaves the row's sites and edge records
            // untested.
            if (h.prev == 0) break;
            if (h.prev < 1 || h.prev > n) {
                fault(con + ": the row hop at " + at(h) + " names hop " + std::to_string(h.prev));
                return;
            }
            const Troute_rec& P = (*L)[static_cast<size_t>(h.prev)];
            if (P.y != h.y || P.x != h.x - 1) {
                fault(con + ": the row hop at " + at(h) + " hangs behind the hop at " + at(P) + ", not the site left of it");
                return;
            }
            if (h.driver_dist != P.driver_dist + 1)
                fault(con + ": the row hop at " + at(h) + " has driver distance " + std::to_string(h.driver_dist) +
                      " behind " + std::to_string(P.driver_dist));
            cur = h.prev;
        }
        // The row was collected from the column back to the feed, so its last entry is the first
        // hop. The list cannot be empty here, because the loop is left only after a row hop was
        // added.
        const Troute_rec& F = (*L)[static_cast<size_t>(row.back())];
        for (const int32_t i : row) {
            // Connections of one tree share row hops; the mark keeps each hop's own faults from
            // being reported again for every sink.
            if (seen[static_cast<size_t>(i)]) continue;
            seen[static_cast<size_t>(i)] = 1;
            const Troute_rec& h = (*L)[static_cast<size_t>(i)];
            if (i == row.back()) first_hop(h, base);
            else next_row_hop(h, F, base);
            row_site(h, base);
            bottom_edge(h, base, i == row.back());
        }
    }

    void net(int32_t line_, int32_t outpin_) {
        line = line_;
        outpin = outpin_;
        const Lib_fpga::TKPE_Elem& D = rec(line);
        L = cp_list(D, outpin);
        n = L != nullptr ? count_of(*L) : 0;
        top.reset();
        bottom_first.reset();
        name = "tree of " + std::to_string(line) + "_" + std::to_string(outpin);
        const auto& tab = D.p_netline_arr;
        const Lib_fpga::Tnetline_row* row = nullptr;
        if (static_cast<size_t>(outpin) < tab.size() && !tab[static_cast<size_t>(outpin)].empty())
            row = &tab[static_cast<size_t>(outpin)];
        // The refline of record 0 is the number of connections, not an element. It is 0 when the
        // output has no row, which keeps the later loops from touching the null pointer.
        const int32_t cons = row != nullptr ? std::clamp<int32_t>((*row)[0].refline, 0, static_cast<int32_t>(row->size()) - 1) : 0;
        std::vector<int32_t> mine;
        for (int32_t c = 1; c <= cons; ++c) {
            const auto& r = (*row)[static_cast<size_t>(c)];
            if (on_cp_tree(m, line, outpin, r.refpin)) mine.push_back(c);
        }
        // An output is skipped only when neither side claims a tree. A tree list without matching
        // connections still goes on, so that branch ends listing wrong connections are found.
        if (mine.empty() && !tree_list(L)) return;
        seen.assign(static_cast<size_t>(n) + 1, 0);
        // branch ends by site
        std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> ends;
        // A site can hold two ends, attrib 100 for input 14 and 110 for input 17, hence a list of
        // hop indices per position.
        for (int32_t i = 1; i <= n; ++i) {
            const Troute_rec& h = (*L)[static_cast<size_t>(i)];
            if (h.attrib == 100 || h.attrib == 110) ends[{h.x, h.y}].push_back(i);
        }
        for (const int32_t c : mine) {
            const auto& r = (*row)[static_cast<size_t>(c)];
            const Tpos s = rec(r.refline).place_pos;
            const std::string con = "connection " + std::to_string(line) + "_" + std::to_string(outpin) + "/" +
                                    std::to_string(c) + " to " + std::to_string(r.refline) + "/" +
                                    std::to_string(r.refpin) + " at " + at(s.x, s.y);
            // Only inputs 14 and 17 pass on_cp_tree, so base 0 stands for input 14 here.
            const int32_t base = r.refpin == 17 ? 10 : 0;
            if (!r.routed || !r.fix_routed) fault(con + " is on the carry-line input but not marked routed");
            if (!bit(rec(r.refline).route, r.refpin == 14 ? 22 : 23))
                fault(con + ": the sink's route word does not take the line (bit " + std::to_string(r.refpin == 14 ? 22 : 23) + ")");
            int32_t end = 0;
            const auto it = ends.find({s.x, s.y});
            if (it != ends.end())
                for (const int32_t i : it->second) {
                    const Troute_rec& h = (*L)[static_cast<size_t>(i)];
                    // The end must match in kind, in input and in its connection list. An end at
                    // the right site that serves the other input, or that does not list c, is
                    // passed over.
                    if (end == 0 && h.attrib == 100 + base && h.inpin == r.refpin && lists(h, c)) end = i;
                }
            if (end == 0) {
                fault(con + ": no branch end of its driver's tree lists it there");
                continue;
            }
            walk(c, end, r.refpin, base, con);
        }
        // a branch end serves only connections that end there on its pin
        for (const auto& [site, v] : ends)
            for (const int32_t i : v) {
                const Troute_rec& h = (*L)[static_cast<size_t>(i)];
                const int32_t k_end = h.con_arr.empty() ? 0 : std::min<int32_t>(h.con_arr[0], static_cast<int32_t>(h.con_arr.size()) - 1);
                for (int32_t k = 1; k <= k_end; ++k) {
                    const int32_t c = h.con_arr[static_cast<size_t>(k)];
                    // The order of the tests matters: the range of c is proven before the
                    // connection row is indexed, and only then is the sink's position looked up.
                    const bool ok = c >= 1 && c <= cons && (*row)[static_cast<size_t>(c)].refpin == h.inpin &&
                                    rec((*row)[static_cast<size_t>(c)].refline).place_pos == Tpos{h.x, h.y};
                    if (!ok)
                        fault(name + ": the branch end at " + at(h) + " lists connection " + std::to_string(c) +
                              ", which does not end there on input " + std::to_string(h.inpin));
                }
            }
        // Set by first_hop during the walks above, so this has to come after them.
        if (bottom_first) feed(*bottom_first);
    }

    // A clock not from the global clock element is routed to the edge box
    // under the row's first column (or the box above it).
    void feed(const Troute_rec& F) {
        const Lib_fpga::TKPE_Elem& D = rec(line);
        const auto& R = D.p_route_mux_arr;
        const auto& S = Fpga_generic::state.fabric.nets_SB_arr;
        if (static_cast<size_t>(outpin) < R.size() && !R[static_cast<size_t>(outpin)].empty()) {
            const auto& M = R[static_cast<size_t>(outpin)];
            for (int32_t i = 1; i <= count_of(M); ++i) {
                const Troute_rec& e = M[static_cast<size_t>(i)];
                // A route record counts only if it lies in the row's first column, on y -1 or 0,
                // and inside the occupancy table.
                if (e.x != F.x || (e.y != -1 && e.y != 0) || !S.contains(e.x, e.y)) continue;
                // These limits keep the two lookups in the occupancy table in range: planes 0 to
                // 12 and directions 0 to 4.
                if (e.inpin < 0 || e.inpin > 12 || e.dir < 0 || e.dir > 4) continue;
                // The route list alone is no proof. The multiplexer must also be held by this very
                // net, so a record whose place now belongs to another net does not count.
                if (S(e.x, e.y)[static_cast<size_t>(e.inpin)][static_cast<size_t>(e.dir)].net == Lib_fpga::Tnet{line, outpin})
                    return;
            }
        }
        fault(name + ": no route of the driver reaches the bottom edge at " + at(F.x, -1));
    }
};

}  // namespace

// Decides by input number first, then by driver. Outputs 5 and 8 of an element with special_comp 0
// can reach the same inputs by a plain carry hop, so for them the hop list itself must look like a
// tree; other outputs count as tree drivers even when they have no list, and net() then reports
// the missing branch end.
bool on_cp_tree(const Fpga_generic::TFPGA_generic& m, int32_t line, int32_t outpin, int32_t pin) {
    if (pin != 14 && pin != 17) return false;
    if (line < 1 || static_cast<size_t>(line) >= m.KPE_array.size()) return false;
    const Lib_fpga::TKPE_Elem& D = m.KPE_array[static_cast<size_t>(line)];
    // the second vertical line of a carry chain is the neighbour's, not a tree
    if (D.special_comp == 0 && (outpin == 5 || outpin == 8) && !tree_list(cp_list(D, outpin))) return false;
    return true;
}

// True when some hop starts a row on the bottom edge with kind 6, which is attrib 6 for input 14
// or 16 for input 17. The global output element is excluded, since its bottom rows start with kind
// 5 and need no routed feed.
bool bottom_edge_feed(const Fpga_generic::TFPGA_generic& m, int32_t line, int32_t outpin) {
    if (line < 1 || static_cast<size_t>(line) >= m.KPE_array.size() || (m.glbout > 0 && line == m.glbout)) return false;
    const Lib_fpga::T_route_row* L = cp_list(m.KPE_array[static_cast<size_t>(line)], outpin);
    if (L == nullptr) return false;
    for (int32_t i = 1; i <= count_of(*L); ++i) {
        const Troute_rec& h = (*L)[static_cast<size_t>(i)];
        if (h.prev == 0 && h.y == 0 && (h.attrib == 6 || h.attrib == 16)) return true;
    }
    return false;
}

std::string check_cp_trees(const Fpga_generic::TFPGA_generic& m, int32_t lines_end) {
    TreeCheck t(m);
    const int32_t end = std::min<int32_t>(lines_end, static_cast<int32_t>(m.KPE_array.size()));
    for (int32_t line = 1; line < end; ++line) {
        const Lib_fpga::TKPE_Elem& E = m.KPE_array[static_cast<size_t>(line)];
        // The connection table and the hop table can differ in length. Taking the longer one also
        // covers a hop list whose output has no connections, and net() copes with either being
        // missing.
        const size_t outs = std::max(E.p_netline_arr.size(), E.p_CP_arr ? E.p_CP_arr->size() : size_t{0});
        for (size_t k = 1; k < outs; ++k) t.net(line, static_cast<int32_t>(k));
    }
    return t.out.str();
}

}  // namespace TestSupport
