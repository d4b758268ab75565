/*
 * Proves a routing by following it through a model of the fabric and returns the findings as text,
 * one per line. For each net output it gathers the multiplexers that both the net's own lists and
 * the fabric tables assign to it, floods forward from the driver's entry, and then walks each
 * routed connection back from its sink. Checks of the tables and of the CP trees run before the
 * nets, and the collected counts are compared with the program's at the end. The lists come from
 * the model passed in but the tables from the global state, so both must belong to the same
 * routing.
 */
#include "support/route_check.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "support/route_check_cp.h"
#include "support/route_fabric.h"
#include "support/route_tables_check.h"

namespace TestSupport {

namespace {

using Fpga_generic::state;
using Lib_fpga::Tnet;
using Lib_fpga::Tpos;
using Lib_fpga::Troute_rec;

using namespace RouteFabric;

std::string at(int32_t x, int32_t y) { return std::to_string(x) + ":" + std::to_string(y); }
std::string net_str(const Tnet& n) { return std::to_string(n[0]) + "_" + std::to_string(n[1]); }

// An entry at -10:-10 is dead. It keeps its place in the list, so the loops have to skip it
// instead of stopping there, and the indices in prev still fit.
bool live(const Troute_rec& e) { return !(e.x == -10 && e.y == -10); }
// Element 0 of con_arr is the number of connections and the members start at 1. The count is
// clamped to the array: with four elements and a count of 9, elements 1 to 3 are searched, and a
// negative count finds nothing.
bool lists(const Troute_rec& e, int32_t c) {
    if (e.con_arr.empty()) return false;
    const auto n = static_cast<size_t>(std::clamp<int32_t>(e.con_arr[0], 0, static_cast<int32_t>(e.con_arr.size()) - 1));
    return std::find(e.con_arr.begin() + 1, e.con_arr.begin() + 1 + static_cast<std::ptrdiff_t>(n), c) !=
           e.con_arr.begin() + 1 + static_cast<std::ptrdiff_t>(n);
}

// Outputs are numbered from 1. An output outside the array and an empty row both give null, so a
// row returned from here has an element 0 for count_of to read.
const Lib_fpga::T_route_row* row_of(const Lib_fpga::T_route_arr& a, int32_t o) {
    if (o < 1 || static_cast<size_t>(o) >= a.size() || a[static_cast<size_t>(o)].empty()) return nullptr;
    return &a[static_cast<size_t>(o)];
}

// The x of element 0 holds the number of entries. Clamping keeps a wrong count from leading the
// loops past the end, so the row must not be empty.
int32_t count_of(const Lib_fpga::T_route_row& L) {
    return std::clamp<int32_t>(L[0].x, 0, static_cast<int32_t>(L.size()) - 1);
}

// Packs position, plane and direction into one map key. The added 4 keeps coordinates down to -4
// from going negative. Position 1:2 with plane 3 and direction 4 gives (5 * 4096 + 6) * 64 + 19 =
// 1311123.
int64_t key(int32_t x, int32_t y, int32_t p, int32_t d) {
    return ((static_cast<int64_t>(x) + 4) * 4096 + (y + 4)) * 64 + p * 5 + d;
}

// One net output as the checker sees it: the multiplexers its lists name and
// the tables give it.
struct NetView {
    NetView(const Fpga_generic::TFPGA_generic& m_, Tnet me_) : m(m_), me(me_) {}
    const Fpga_generic::TFPGA_generic& m;
    Tnet me;
    bool glb = false;
    Tpos place;
    bool pad = false;
    const Lib_fpga::T_route_row* R = nullptr;
    const Lib_fpga::T_route_row* I = nullptr;
    // The stored value is the entry's index in R or I, the same numbering that prev uses. Should a
    // position occur twice in a list, emplace keeps the first index.
    std::map<int64_t, int32_t> mux, inp;  // position key -> list index

    // The ranges are tested before the table is indexed, so an entry with impossible values simply
    // does not belong to the net. It then stays out of mux, and a chain running over it is
    // reported as not held.
    bool table_mux_is_mine(const Troute_rec& e) const {
        const auto& S = state.fabric.nets_SB_arr;
        if (!S.contains(e.x, e.y) || e.inpin < 0 || e.inpin > 12 || e.dir < 0 || e.dir > 4) return false;
        return S(e.x, e.y)[static_cast<size_t>(e.inpin)][static_cast<size_t>(e.dir)].net == me;
    }
    bool table_inp_is_mine(const Troute_rec& e) const {
        const auto& K = state.fabric.KPE_inp_pos;
        if (!K.contains(e.x, e.y) || e.inpin < 0 || e.inpin > 12) return false;
        return K(e.x, e.y).inp[static_cast<size_t>(e.inpin)].net == me;
    }
    void build() {
        if (R != nullptr)
            for (int32_t i = 1; i <= count_of(*R); ++i) {
                const Troute_rec& e = (*R)[static_cast<size_t>(i)];
                if (live(e) && table_mux_is_mine(e)) mux.emplace(key(e.x, e.y, e.inpin, e.dir), i);
            }
        if (I != nullptr)
            for (int32_t i = 1; i <= count_of(*I); ++i) {
                const Troute_rec& e = (*I)[static_cast<size_t>(i)];
                if (live(e) && table_inp_is_mine(e)) inp.emplace(key(e.x, e.y, e.inpin, 0), i);
            }
    }
    // Returns 0 when the net holds nothing there, which is unambiguous because list indices start
    // at 1.
    int32_t mux_at(Tpos p, int32_t plane, int32_t d) const {
        const auto it = mux.find(key(p.x, p.y, plane, d));
        return it == mux.end() ? 0 : it->second;
    }
    int32_t inp_at(Tpos p, int32_t i) const {
        const auto it = inp.find(key(p.x, p.y, i, 0));
        return it == inp.end() ? 0 : it->second;
    }
    const Troute_rec& re(int32_t i) const { return (*R)[static_cast<size_t>(i)]; }
    const Troute_rec& ie(int32_t i) const { return (*I)[static_cast<size_t>(i)]; }

    // Tells whether the driver can put its signal straight onto this multiplexer. Three kinds of
    // driver have their own rule: the global output, a pad, and a cell. It relies on glb, pad and
    // place, which the caller fills in.
    bool entry(const Troute_rec& e) const {
        if (!sb_here(e.x, e.y)) return false;
        if (glb) {
            const int32_t o = me[1];
            // Global output 2 may enter on planes 2, 6 and 10, and then only in the boxes near the
            // four edges of the array.
            if (e.inpin != o && e.inpin != o + 4 && e.inpin != o + 8) return false;
            const int32_t xs = m.xsize, ys = m.ysize;
            return e.x <= 2 || e.x >= xs - 1 || e.y <= 2 || e.y >= ys - 1;
        }
        // The sum of the distances may be at most 1: the pad's own box or one directly beside,
        // above or below it.
        if (pad) return std::abs(e.x - place.x) + std::abs(e.y - place.y) <= 1;
        Tpos box;
        // For a cell output the fabric names one box per plane, and the entry has to sit exactly
        // there.
        if (!cell_box(place.x, place.y, me[1], e.inpin, box) || box.x != e.x || box.y != e.y) return false;
        if (e.inpin >= 9) {
            // planes 9..12 leave the cell through the output multiplexer at that box
            const auto& O = state.fabric.KPE_OUTMUX_arr;
            if (!O.contains(e.x, e.y)) return false;
            const auto& r = O(e.x, e.y)[e.inpin];
            if (r.KPEplane != e.inpin) return false;
            // The net[0] of the first element is the number of sources. It suffices that this net
            // is among them.
            const int32_t n = r.con_arr.empty() ? 0 : r.con_arr[0].net[0];
            for (int32_t k = 1; k <= n && static_cast<size_t>(k) < r.con_arr.size(); ++k)
                if (r.con_arr[static_cast<size_t>(k)].net == me) return true;
            return false;
        }
        return true;
    }
    // a feeds b (both switch-box multiplexers of this net)
    bool mm(const Troute_rec& a, const Troute_rec& b) const {
        // An entry multiplexer of the global net counts as fed whatever a is, because the driver
        // reaches it directly.
        if (glb && entry(b)) return true;
        // Going straight on: same plane, same direction, and b lies one of the wire lengths
        // further along. arrives decides whether a wire of that length really ends in that box.
        if (a.inpin == b.inpin && a.dir == b.dir && a.dir >= 1) {
            const Tpos u = unit(a.dir);
            for (const int32_t L : wire_lengths)
                if (plus({a.x, a.y}, u, L) == Tpos{b.x, b.y}) return arrives(b.x, b.y, L);
            return false;
        }
        // A turn inside a box passes through direction 0. Going from direction 1 to direction 2
        // thus takes two steps, 1 to 0 and 0 to 2; the direct step is refused.
        if (a.x == b.x && a.y == b.y && a.inpin == b.inpin && a.dir != b.dir) return a.dir == 0 || b.dir == 0;
        // Direction 0 also links boxes diagonally on the same plane: from 5:5 to 6:6 or to 4:4.
        if (a.dir == 0 && b.dir == 0 && a.inpin == b.inpin)
            return (b.x - a.x == 1 && b.y - a.y == 1) || (b.x - a.x == -1 && b.y - a.y == -1);
        // Changing to the neighbouring plane inside a box is open to the global net alone.
        if (glb && a.dir == 0 && b.dir == 0 && a.x == b.x && a.y == b.y) return std::abs(a.inpin - b.inpin) == 1;
        return false;
    }
    // switch-box multiplexer a feeds input multiplexer b
    static bool mi(const Troute_rec& a, const Troute_rec& b) {
        if (a.dir < 1 || a.dir > 4 || b.dir != a.dir || b.inpin != a.inpin) return false;
        return plus({a.x, a.y}, unit(a.dir), 1) == Tpos{b.x, b.y} || plus({a.x, a.y}, unit(a.dir), 2) == Tpos{b.x, b.y};
    }
    // input multiplexer a feeds input multiplexer b
    static bool ii(const Troute_rec& a, const Troute_rec& b) {
        // Selectors 7 and 8 take the signal from another input of the same cell. They choose row 1
        // or 2 of alt_plane, which names the source input for b's own number.
        if ((b.dir == 7 || b.dir == 8) && a.x == b.x && a.y == b.y && b.inpin >= 1 && b.inpin <= 12)
            return Fpga_generic::alt_plane[static_cast<size_t>(b.dir - 6)][static_cast<size_t>(b.inpin)] == a.inpin;
        // Here b takes the signal of the same input number from a diagonal neighbour: selector 34
        // from the cell at +1:+1, selector 12 from the one at -1:-1.
        if (b.dir == 34) return a.inpin == b.inpin && a.x == b.x + 1 && a.y == b.y + 1;
        if (b.dir == 12) return a.inpin == b.inpin && a.x == b.x - 1 && a.y == b.y - 1;
        return false;
    }
};

struct Checker {
    Checker(const Fpga_generic::TFPGA_generic& m_, const RouteCheckOptions& o_) : m(m_), o(o_) {}
    const Fpga_generic::TFPGA_generic& m;
    // A reference too: the options have to stay alive as long as the checker.
    const RouteCheckOptions& o;
    std::ostringstream out;
    RouteCounts counted;

    // Only records the finding and returns, so one run can list many. The callers decide for
    // themselves whether going on makes sense.
    void fault(const std::string& s) { out << s << "\n"; }

    static std::string mux_str(const Troute_rec& e) {
        return "multiplexer " + at(e.x, e.y) + " plane " + std::to_string(e.inpin) + " dir " + std::to_string(e.dir);
    }
    static std::string inp_str(const Troute_rec& e) {
        return "input " + std::to_string(e.inpin) + " at " + at(e.x, e.y) + " (selector " + std::to_string(e.dir) + ")";
    }

    // Reachability from the entry over the net's held multiplexers.
    void reach(const NetView& v, std::vector<char>& rm, std::vector<char>& ri) {
        // Worked off as a stack. An index is marked when it is pushed, so it is pushed at most
        // once and the loop ends even when the multiplexers form a ring.
        std::vector<std::pair<bool, int32_t>> todo;  // (input?, index)
        for (const auto& [k, i] : v.mux)
            if (v.entry(v.re(i))) {
                rm[static_cast<size_t>(i)] = 1;
                todo.emplace_back(false, i);
            }
        auto go_mux = [&](Tpos p, int32_t plane, int32_t d) {
            const int32_t j = v.mux_at(p, plane, d);
            if (j > 0 && !rm[static_cast<size_t>(j)]) rm[static_cast<size_t>(j)] = 1, todo.emplace_back(false, j);
        };
        // An input multiplexer selects one source, so being in reach of a wire is not enough: ok
        // checks that its selector really points to the element the signal comes from.
        auto go_inp = [&](Tpos p, int32_t i, auto&& ok) {
            const int32_t j = v.inp_at(p, i);
            if (j > 0 && !ri[static_cast<size_t>(j)] && ok(v.ie(j))) ri[static_cast<size_t>(j)] = 1, todo.emplace_back(true, j);
        };
        while (!todo.empty()) {
            const auto [is_inp, i] = todo.back();
            todo.pop_back();
            if (!is_inp) {
                const Troute_rec& e = v.re(i);
                const Tpos P{e.x, e.y};
                if (e.dir >= 1 && e.dir <= 4) {
                    const Tpos u = unit(e.dir);
                    // These steps are mm seen from the source: straight on along the wire lengths,
                    // then the change to direction 0 in the same box. If mm gains or loses a rule,
                    // this search must follow, or the two checks will contradict each other.
                    for (const int32_t L : wire_lengths) {
                        const Tpos Q = plus(P, u, L);
                        if (arrives(Q.x, Q.y, L)) go_mux(Q, e.inpin, e.dir);
                    }
                    go_mux(P, e.inpin, 0);
                    // A switch-box multiplexer feeds inputs one or two positions along its
                    // direction, provided their selector names the same direction.
                    for (int32_t k = 1; k <= 2; ++k)
                        go_inp(plus(P, u, k), e.inpin, [&](const Troute_rec& b) { return b.dir == e.dir; });
                } else {
                    for (int32_t d = 1; d <= 4; ++d) go_mux(P, e.inpin, d);
                    go_mux({e.x + 1, e.y + 1}, e.inpin, 0);
                    go_mux({e.x - 1, e.y - 1}, e.inpin, 0);
                    if (v.glb) {
                        go_mux(P, e.inpin - 1, 0);
                        go_mux(P, e.inpin + 1, 0);
                    }
                }
            } else {
                const Troute_rec& e = v.ie(i);
                const Tpos P{e.x, e.y};
                // The twelve inputs at the same place are tried through ii, which lets selectors 7
                // and 8 pass there. The diagonal cases come after.
                for (int32_t q = 1; q <= 12; ++q)
                    go_inp(P, q, [&](const Troute_rec& b) { return NetView::ii(e, b); });
                // The inverse of the rule in ii: selector 34 looks to +1:+1, so seen from the
                // source that sink lies at -1:-1.
                go_inp({e.x - 1, e.y - 1}, e.inpin, [&](const Troute_rec& b) { return b.dir == 34; });
                go_inp({e.x + 1, e.y + 1}, e.inpin, [&](const Troute_rec& b) { return b.dir == 12; });
            }
        }
    }

    // The router's own chain of connection c, from the sink's input back to the entry.
    void chain(const NetView& v, int32_t c, int32_t sink_idx, const std::string& con) {
        // The first half stays among the input multiplexers and follows prev until a selector from
        // 1 to 4 shows that the input is fed from a switch box. An entry that does not list the
        // connection is reported, but the walk goes on, since the path itself may still hold.
        int32_t cur = sink_idx;
        // The limit ends the walk if the prev links form a ring.
        for (int32_t guard = 0; guard < 100000; ++guard) {
            const Troute_rec& e = v.ie(cur);
            if (!lists(e, c)) fault(con + ": " + inp_str(e) + " does not list it");
            if (e.dir >= 1 && e.dir <= 4) break;
            if (e.prev <= 0 || e.prev >= cur + 100000 || static_cast<size_t>(e.prev) >= v.I->size()) {
                fault(con + ": " + inp_str(e) + " has no source in its chain");
                return;
            }
            const Troute_rec& p = v.ie(e.prev);
            // A predecessor has to pass three tests: it is live, the table gives it to this net,
            // and its position and the selector of e fit together.
            if (!live(p) || !v.table_inp_is_mine(p) || !NetView::ii(p, e)) {
                fault(con + ": " + inp_str(e) + " hangs behind " + inp_str(p) + ", which cannot feed it");
                return;
            }
            cur = e.prev;
        }
        const Troute_rec& in = v.ie(cur);
        int32_t mi = 0;
        // The feeding multiplexer lies one or two positions back against the direction. For an
        // input at 7:3 and a unit step of 1:0 the boxes 6:3 and then 5:3 are tried, and one that
        // does not list the connection is passed over.
        for (int32_t k = 1; k <= 2 && mi == 0; ++k) {
            const int32_t j = v.mux_at(plus({in.x, in.y}, unit(in.dir), -k), in.inpin, in.dir);
            if (j > 0 && lists(v.re(j), c)) mi = j;
        }
        if (mi == 0) {
            fault(con + ": no multiplexer of the net listing it feeds " + inp_str(in));
            return;
        }
        for (int32_t guard = 0; guard < 1000000; ++guard) {
            const Troute_rec& e = v.re(mi);
            // A prev of 0 marks the start of the chain, and that start must be a place where the
            // driver can enter. This is what ties the chain to its driver and not merely to the
            // net.
            if (e.prev == 0) {
                if (!v.entry(e)) fault(con + ": chain starts at " + mux_str(e) + ", not at the driver's entry");
                return;
            }
            // The index is checked against the list before it is used to read the predecessor.
            if (e.prev < 0 || e.prev > count_of(*v.R)) {
                fault(con + ": " + mux_str(e) + " names entry " + std::to_string(e.prev) + " before it");
                return;
            }
            const Troute_rec& p = v.re(e.prev);
            if (!live(p) || !v.table_mux_is_mine(p)) {
                fault(con + ": " + mux_str(e) + " hangs behind " + mux_str(p) + ", not held by the net");
                return;
            }
            if (!lists(p, c)) fault(con + ": " + mux_str(p) + " in its chain does not list it");
            if (!v.mm(p, e)) {
                fault(con + ": " + mux_str(p) + " cannot feed " + mux_str(e));
                return;
            }
            mi = e.prev;
        }
        // Reached only when the loop has used up its steps, which a ring in the prev links brings
        // about.
        fault(con + ": chain does not end");
    }

    const Lib_fpga::TKPE_Elem& rec(int32_t line) const { return m.KPE_array.at(static_cast<size_t>(line)); }
    bool io_select(int32_t line, int32_t outpin, const Lib_fpga::Tnetref& r) const {
        return io_select_wire(m, line, outpin, r.refline);
    }
    // A first-row member of a multiplier array into a later row of the same
    // array: the array's fixed internal wiring.
    bool mult_internal(int32_t line, int32_t sink) const {
        for (size_t i = 1; i < m.mults.size() && static_cast<int32_t>(i) <= m.mults[0].netindex; ++i) {
            const auto& K = m.mults[i].mult_KPEs;
            bool from = false, to = false;
            for (size_t c = 1; c < K.size(); ++c)
                for (size_t r = 1; r < K[c].size(); ++r) {
                    from = from || (r == 1 && K[c][r] == line);
                    to = to || (r >= 2 && K[c][r] == sink);
                }
            if (from && to) return true;
        }
        return false;
    }
    // A fixed connection must run on one of the dedicated wires of the fabric.
    void dedicated(int32_t line, int32_t outpin, int32_t c, const Lib_fpga::Tnetref& r, const std::string& con) {
        const Lib_fpga::TKPE_Elem& D = rec(line);
        const Lib_fpga::TKPE_Elem& S = rec(r.refline);
        const bool ram_pin = r.refpin == 18 || r.refpin == 19;
        const bool into_glbout = m.glbout > 0 && r.refline == m.glbout;
        if (on_cp_tree(m, line, outpin, r.refpin)) return;  // check_cp_trees proves it
        if (D.special_comp == 0 && outpin >= 3 && outpin <= 8) {
            cp_line(line, outpin, c, r, con);
            return;
        }
        if (D.special_comp == 0 && (outpin == 1 || outpin == 2) && mult_internal(line, r.refline)) {
            if (r.routed && r.mux_cnt != 0) fault(con + ": a multiplier's fixed wiring counts multiplexers");
            return;
        }
        bool ok = S.pinarr_idx >= 1 || D.special_comp == 3 || S.special_comp == 4 || S.special_comp == 5;
        ok = ok || (m.cfg_end > 0 && line == m.cfg_end) || (m.clkin > 0 && line == m.clkin);
        ok = ok || (D.special_comp == 0 && (outpin == 9 || outpin == 10));
        if (m.glbout > 0 && line == m.glbout) ok = ok || outpin >= 5 || S.special_comp == 1;
        bool pll = false;
        // Element 0 holds the number of PLLs in its net field, so the search starts at 1; the RAM
        // list below is counted in the same way.
        for (size_t k = 1; k < m.plls.size() && static_cast<int32_t>(k) <= m.plls[0].net; ++k) pll = pll || m.plls[k].net == line;
        if (pll) ok = ok || into_glbout || ram_pin;
        bool ram = m.serdes > 0 && line == m.serdes;
        for (size_t k = 1; k < m.rams.size() && static_cast<int32_t>(k) <= m.rams[0]; ++k) ram = ram || m.rams[k] == line;
        if (ram) ok = ok || into_glbout || ram_pin;
        if (!ok) fault(con + " is fixed but runs on no dedicated wire");
        // No multiplexers are used on a dedicated wire, so a count other than 0 on a routed
        // connection contradicts the route.
        if (r.routed && r.mux_cnt != 0) fault(con + ": a dedicated wire counts multiplexers");
    }
    // A carry or propagate output feeds its neighbour: outputs 3 and 6 the
    // cell to the right, 4, 5, 7 and 8 the one above; one hop, recorded.
    void cp_line(int32_t line, int32_t outpin, int32_t c, const Lib_fpga::Tnetref& r, const std::string& con) {
        const Lib_fpga::TKPE_Elem& D = rec(line);
        // For a driver at 5:7 output 3 must end at 6:7 and output 4 at 5:8.
        const Tpos want = (outpin == 3 || outpin == 6) ? Tpos{D.place_pos.x + 1, D.place_pos.y} : Tpos{D.place_pos.x, D.place_pos.y + 1};
        const Tpos sink = rec(r.refline).place_pos;
        if (!(sink == want))
            fault(con + ": carry line of output " + std::to_string(outpin) + " ends at " + at(sink.x, sink.y) +
                  ", not at " + at(want.x, want.y));
        if (r.refpin < 12 || r.refpin > 17) fault(con + ": carry line into input " + std::to_string(r.refpin));
        // Element 0 of a netlist row carries the number of sinks in refline. A carry wire runs to
        // a single neighbour, so exactly one is allowed.
        const auto& row = D.p_netline_arr[static_cast<size_t>(outpin)];
        if (row[0].refline != 1) fault(con + ": carry output with " + std::to_string(row[0].refline) + " sinks");
        bool hop = false;
        // A hop counts when it ends at the sink's place and pin and lists this connection. Without
        // a hop array hop stays false, and the missing record is reported below.
        if (D.p_CP_arr && static_cast<size_t>(outpin) < D.p_CP_arr->size()) {
            const auto& L = (*D.p_CP_arr)[static_cast<size_t>(outpin)];
            const int32_t n = L.empty() ? 0 : std::clamp<int32_t>(L[0].x, 0, static_cast<int32_t>(L.size()) - 1);
            for (int32_t h = 1; h <= n; ++h) {
                const Troute_rec& e = L[static_cast<size_t>(h)];
                if (e.x == sink.x && e.y == sink.y && e.inpin == r.refpin && lists(e, c)) hop = true;
            }
        }
        if (!hop) fault(con + ": no carry hop of its driver records it");
    }

    // The order matters: the view's fields are set first, build fills the maps from them, reach
    // marks what the driver gets to, and the checks after that read those marks.
    void net(int32_t line, int32_t outpin) {
        const Lib_fpga::TKPE_Elem& E = m.KPE_array[static_cast<size_t>(line)];
        NetView v(m, Tnet{line, outpin});
        v.glb = m.glbout > 0 && line == m.glbout;
        v.place = E.place_pos;
        v.pad = E.pinarr_idx >= 1;
        v.R = row_of(E.p_route_mux_arr, outpin);
        v.I = row_of(E.p_inp_mux_arr, outpin);
        v.build();
        // One mark per list element, including the unused element 0, so a list index can be used
        // directly. Without a list the vector is empty, and so is the map that would supply
        // indices.
        std::vector<char> rm(v.R != nullptr ? v.R->size() : 0), ri(v.I != nullptr ? v.I->size() : 0);
        reach(v, rm, ri);
        const std::string name = "net " + net_str(v.me);
        const auto& tab = E.p_netline_arr;
        const bool has_row = static_cast<size_t>(outpin) < tab.size() && !tab[static_cast<size_t>(outpin)].empty();
        // the fixed wiring of a multiplier array runs on wires of its own,
        // which the fabric model above does not hold
        std::set<int32_t> mult_fixed;
        if (has_row && E.special_comp == 0 && (outpin == 1 || outpin == 2)) {
            const auto& row = tab[static_cast<size_t>(outpin)];
            for (int32_t c = 1; c <= row[0].refline && static_cast<size_t>(c) < row.size(); ++c)
                if (row[static_cast<size_t>(c)].fix_routed && mult_internal(line, row[static_cast<size_t>(c)].refline))
                    mult_fixed.insert(c);
        }
        // True only if each listed connection belongs to the fixed multiplier wiring. A
        // multiplexer shared with one ordinary connection is still checked and counted, and one
        // that lists nothing is not excused.
        auto only_mult = [&](const Troute_rec& e) {
            const int32_t cnt = e.con_arr.empty() ? 0 : e.con_arr[0];
            if (cnt < 1 || mult_fixed.empty()) return false;
            for (int32_t q = 1; q <= cnt && static_cast<size_t>(q) < e.con_arr.size(); ++q)
                if (mult_fixed.count(e.con_arr[static_cast<size_t>(q)]) == 0) return false;
            return true;
        };
        // the feed of a CP tree from the bottom edge is laid for connection 0
        // before any connection is routed: it serves the tree, and a
        // connection that joins it later counts only what it lays itself
        auto laid_by_feed = [](const Troute_rec& e) {
            const int32_t cnt = e.con_arr.empty() ? 0 : e.con_arr[0];
            for (int32_t q = 1; q <= cnt && static_cast<size_t>(q) < e.con_arr.size(); ++q)
                if (e.con_arr[static_cast<size_t>(q)] == 0) return true;
            return false;
        };
        // the program counts the multiplexers of its routed connections only
        for (const auto& [k, i] : v.mux)
            if (v.re(i).dir >= 1 && !only_mult(v.re(i)) && !laid_by_feed(v.re(i))) ++counted.dir_muxes;
        // Catches leftovers: a multiplexer still held by the net but cut off from its driver, even
        // if no connection uses it any more.
        for (const auto& [k, i] : v.mux)
            if (!rm[static_cast<size_t>(i)] && !only_mult(v.re(i)))
                fault(name + ": " + mux_str(v.re(i)) + " is not reached from its driver");
        for (const auto& [k, i] : v.inp)
            if (!ri[static_cast<size_t>(i)] && !only_mult(v.ie(i)))
                fault(name + ": " + inp_str(v.ie(i)) + " is not reached from its driver");

        // Placed after the two loops on purpose: an output without a netlist row can still hold
        // multiplexers, and those have been checked by now.
        if (!has_row) return;
        const auto& row = tab[static_cast<size_t>(outpin)];
        const int32_t n = std::clamp<int32_t>(row[0].refline, 0, static_cast<int32_t>(row.size()) - 1);
        // a multiplexer kept for a connection that has no route is never given back
        auto ghosts = [&](const std::map<int64_t, int32_t>& held, bool is_inp) {
            for (const auto& [k, i] : held) {
                const Troute_rec& e = is_inp ? v.ie(i) : v.re(i);
                const int32_t cnt = e.con_arr.empty() ? 0 : e.con_arr[0];
                std::set<int32_t> seen;
                for (int32_t q = 1; q <= cnt && static_cast<size_t>(q) < e.con_arr.size(); ++q) {
                    const int32_t c = e.con_arr[static_cast<size_t>(q)];
                    // insert reports false when the number is already in the set, which shows a
                    // double entry in the list.
                    if (!seen.insert(c).second)
                        fault(name + ": " + (is_inp ? inp_str(e) : mux_str(e)) + " lists connection " +
                              std::to_string(c) + " twice");
                    // Connection 0 is skipped, because the feed of a CP tree uses that number and
                    // it has no element in the row to look up.
                    if (c >= 1 && c <= n && !row[static_cast<size_t>(c)].routed && !row[static_cast<size_t>(c)].fix_routed)
                        fault(name + ": " + (is_inp ? inp_str(e) : mux_str(e)) + " lists connection " +
                              std::to_string(c) + ", which is not routed");
                }
            }
        };
        ghosts(v.mux, false);
        ghosts(v.inp, true);
        for (int32_t c = 1; c <= n; ++c) {
            const Lib_fpga::Tnetref& r = row[static_cast<size_t>(c)];
            const std::string con = "connection " + net_str(v.me) + "/" + std::to_string(c) + " to " +
                                    std::to_string(r.refline) + "/" + std::to_string(r.refpin) + " at " +
                                    at(r.pos_to.x, r.pos_to.y);
            // Fixed and IO-select connections run outside the multiplexer network, so they are
            // settled here and do not reach the routed count or the chain walk below.
            if (r.fix_routed) {
                dedicated(line, outpin, c, r, con);
                continue;
            }
            if (io_select(line, outpin, r)) {
                if (r.routed && r.mux_cnt != 0) fault(con + ": an IO-select wire counts multiplexers");
                if (!r.routed && o.complete) fault(con + " is not routed");
                continue;
            }
            if (!r.routed) {
                // An open connection is a fault only when the caller expects a complete routing; a
                // partial one can be checked as well.
                if (o.complete) fault(con + " is not routed");
                continue;
            }
            ++counted.routed;
            const int32_t s = v.inp_at(r.pos_to, r.refpin);
            if (s == 0) {
                fault(con + ": its input multiplexer is not held by the net");
                continue;
            }
            // The flood and the chain are independent proofs: the input may be reached over other
            // multiplexers while its recorded chain is broken, so chain runs in either case.
            if (!ri[static_cast<size_t>(s)]) fault(con + ": its input is not reached from the driver");
            chain(v, c, s, con);
        }
    }

    void run() {
        const std::string own = check_route_tables(m, o.lines_end, o.max_free_cnt);
        if (!own.empty()) out << own;
        out << check_cp_trees(m, o.lines_end);
        // lines_end is exclusive, and the array size caps it.
        const int32_t end = std::min<int32_t>(o.lines_end, static_cast<int32_t>(m.KPE_array.size()));
        for (int32_t line = 1; line < end; ++line) {
            const Lib_fpga::TKPE_Elem& E = m.KPE_array[static_cast<size_t>(line)];
            // The largest of the three tables sets the range, so multiplexers held under an output
            // number without a netlist row are looked at too.
            const size_t outs = std::max({E.p_netline_arr.size(), E.p_route_mux_arr.size(), E.p_inp_mux_arr.size()});
            for (size_t k = 1; k < outs; ++k) net(line, static_cast<int32_t>(k));
        }
        // A negative number means that there is no count to compare with. The comparison has to
        // follow the loop, since net adds to counted.
        if (o.printed_routed >= 0 && o.printed_routed != counted.routed)
            fault("the program counts " + std::to_string(o.printed_routed) + " routed connections, the checker " +
                  std::to_string(counted.routed));
        if (o.printed_mux >= 0 && o.printed_mux != counted.dir_muxes)
            fault("the program counts " + std::to_string(o.printed_mux) + " multiplexers, the checker holds " +
                  std::to_string(counted.dir_muxes));
    }
};

}  // namespace

// An empty result means that no check had anything to report.
std::string check_routes(const Fpga_generic::TFPGA_generic& m, const RouteCheckOptions& o) {
    Checker c(m, o);
    c.run();
    return c.out.str();
}

// Runs the same walk over the nets as check_routes, so the numbers follow the same rules, but
// leaves out the table and CP tree checks and drops the findings.
RouteCounts count_routes(const Fpga_generic::TFPGA_generic& m, int32_t lines_end) {
    RouteCheckOptions o;
    o.lines_end = lines_end;
    // The checker refers to o, so o must be declared before it and live as long.
    Checker c(m, o);
    const int32_t end = std::min<int32_t>(lines_end, static_cast<int32_t>(m.KPE_array.size()));
    for (int32_t line = 1; line < end; ++line) {
        const Lib_fpga::TKPE_Elem& E = m.KPE_array[static_cast<size_t>(line)];
        const size_t outs = std::max({E.p_netline_arr.size(), E.p_route_mux_arr.size(), E.p_inp_mux_arr.size()});
        for (size_t k = 1; k < outs; ++k) c.net(line, static_cast<int32_t>(k));
    }
    return c.counted;
}

// Writes the routing as plain text, so two routings can be compared as strings. Nothing is checked
// here: the entries come from the net's lists without asking the fabric tables whether they agree.
std::string route_summary(const Fpga_generic::TFPGA_generic& m, int32_t lines_end) {
    std::ostringstream s;
    const int32_t end = std::min<int32_t>(lines_end, static_cast<int32_t>(m.KPE_array.size()));
    for (int32_t line = 1; line < end; ++line) {
        const Lib_fpga::TKPE_Elem& E = m.KPE_array[static_cast<size_t>(line)];
        const size_t outs = std::max({E.p_netline_arr.size(), E.p_route_mux_arr.size(), E.p_inp_mux_arr.size()});
        for (size_t o = 1; o < outs; ++o) {
            std::vector<std::string> items;
            if (o < E.p_netline_arr.size() && !E.p_netline_arr[o].empty()) {
                const auto& row = E.p_netline_arr[o];
                const int32_t n = std::clamp<int32_t>(row[0].refline, 0, static_cast<int32_t>(row.size()) - 1);
                for (int32_t c = 1; c <= n; ++c) {
                    const auto& r = row[static_cast<size_t>(c)];
                    items.push_back("c " + std::to_string(c) + " " + std::to_string(r.refline) + "/" +
                                    std::to_string(r.refpin) + (r.routed ? " routed" : "") +
                                    (r.fix_routed ? " fixed" : "") + " pin " + std::to_string(r.plane_used) +
                                    " mux " + std::to_string(r.mux_cnt));
                }
            }
            std::vector<std::string> held;
            auto add = [&](const Lib_fpga::T_route_row* L, const char* kind) {
                if (L == nullptr) return;
                for (int32_t i = 1; i <= count_of(*L); ++i) {
                    const Troute_rec& e = (*L)[static_cast<size_t>(i)];
                    if (live(e))
                        held.push_back(std::string(kind) + " " + at(e.x, e.y) + " " + std::to_string(e.inpin) + " " +
                                       std::to_string(e.dir));
                }
            };
            add(row_of(E.p_route_mux_arr, static_cast<int32_t>(o)), "m");
            add(row_of(E.p_inp_mux_arr, static_cast<int32_t>(o)), "i");
            // Outputs with neither connections nor multiplexers are left out, which keeps unused
            // ones from filling the text.
            if (items.empty() && held.empty()) continue;
            // Sorting removes the influence of the order in which the multiplexers were added. It
            // compares text, so "m 10:1" comes before "m 2:1"; connections keep their own order,
            // as their number is part of the line.
            std::sort(held.begin(), held.end());
            s << "net " << line << "_" << o << "\n";
            for (const auto& t : items) s << "  " << t << "\n";
            for (const auto& t : held) s << "  " << t << "\n";
        }
    }
    return s.str();
}

}  // namespace TestSupport
