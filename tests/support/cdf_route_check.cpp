/*
 * Checks the connection lists of a CDF file against the placed and routed design. fabric_view
 * first copies the cells and the configured multiplexers into plain maps; check_cdf_routes then
 * has a Checker follow each list from driver to sink. For a list it compares the ends with the
 * netlist, derives the directions the records do not hold, tests that neighbouring elements can
 * feed each other, and compares settings with the tables. The multiplexers and sink inputs met on
 * the way are collected, and the closing checks for missing lists and stale settings read them, so
 * they must run after the last list.
 */
#include "support/cdf_route_check.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "support/route_fabric.h"

namespace TestSupport {

using namespace RouteFabric;
using namespace CdfKind;

// Reads both the netlist passed in and the global Fpga_generic::state, so the two must belong to
// the same routed design. Lines from 1 up to but not including lines_end are taken; those without
// a netlist entry get no cell, and a list naming one is reported later.
CdfFabricView fabric_view(const Fpga_generic::TFPGA_generic& m, int32_t lines_end) {
    CdfFabricView v;
    v.glbout = m.glbout;
    for (int32_t l = 1; l < lines_end; ++l) {
        const Caeconst::Tnetline* S = m.Net->netline(l);
        if (S == nullptr || S->empty()) continue;
        // Slot 0 of a net line is its input count n, slots 1 to n are the input references, and
        // slot n + 2 is the type word. With n = 3 the type is slot 5, so the line needs at least
        // six slots.
        const auto n = static_cast<size_t>((*S)[0]);
        if (n + 2 >= S->size() || static_cast<size_t>(l) >= m.KPE_array.size()) continue;
        const Lib_fpga::TKPE_Elem& e = m.KPE_array[static_cast<size_t>(l)];
        CdfCellFacts c;
        c.special_comp = e.special_comp;
        c.FI = e.FI;
        c.type = static_cast<uint32_t>((*S)[n + 2]);
        c.x = e.place_pos.x;
        c.y = e.place_pos.y;
        c.inputs.assign(S->begin(), S->begin() + static_cast<std::ptrdiff_t>(n) + 1);
        // The count is cleared but its slot stays, so that inputs[p] is input p and size() - 1 is
        // the number of inputs.
        c.inputs[0] = 0;
        const auto& F = e.p_netline_arr;
        if (F.size() > 0 && !F[0].empty()) {
            // Row 0 carries the number of outputs and entry 0 of each output row its number of
            // sinks. Both are cut to the size of the arrays, so a count larger than the array
            // reads nothing past its end.
            const int32_t outs = std::min<int32_t>(F[0][0].refline, static_cast<int32_t>(F.size()) - 1);
            c.fanout.resize(static_cast<size_t>(std::max(outs, 0)) + 1);
            for (int32_t o = 1; o <= outs; ++o) {
                const auto& row = F[static_cast<size_t>(o)];
                if (row.empty()) continue;
                const int32_t cnt = std::min<int32_t>(row[0].refline, static_cast<int32_t>(row.size()) - 1);
                auto& out = c.fanout[static_cast<size_t>(o)];
                // A filler for index 0: connection numbers start at 1, and list() uses the con of
                // a record directly as the index here.
                out.emplace_back(0, 0);
                for (int32_t k = 1; k <= cnt; ++k)
                    out.emplace_back(row[static_cast<size_t>(k)].refline, row[static_cast<size_t>(k)].refpin);
            }
        }
        v.cells.emplace(l, std::move(c));
    }
    const auto& fab = Fpga_generic::state.fabric;
    const auto& S = fab.nets_SB_arr;
    for (int32_t x = S.lo_x(); x <= S.hi_x(); ++x)
        for (int32_t y = S.lo_y(); y <= S.hi_y(); ++y)
            for (int32_t p = 0; p <= 12; ++p)
                for (int32_t d = 0; d <= 4; ++d) {
                    // Index d = 0 is the centre multiplexer of the box on that plane, 1 to 4 are
                    // the multiplexers of the four directions; tables() looks them up by the same
                    // numbers.
                    const Fpga_generic::TSB_rec& r = S(x, y)[static_cast<size_t>(p)][static_cast<size_t>(d)];
                    // A record without a net is still kept when a setting or a driver is
                    // configured, because no_stale_settings has to see exactly such leftovers.
                    if (r.net[0] <= 0 && r.conf_sb_mux == -1 && r.conf_sb_drive == -1) continue;
                    if (r.net[0] < 0) continue;  // no switch box stands here
                    CdfMux mx;
                    mx.line = r.net[0];
                    mx.pin = r.net[1];
                    mx.setting = r.conf_sb_mux;
                    mx.drive = r.conf_sb_drive;
                    v.sb.emplace(std::array<int32_t, 4>{x, y, p, d}, mx);
                }
    const auto& K = fab.KPE_inp_pos;
    for (int32_t x = K.lo_x(); x <= K.hi_x(); ++x)
        for (int32_t y = K.lo_y(); y <= K.hi_y(); ++y)
            for (int32_t p = 1; p <= 12; ++p) {
                const Fpga_generic::TKPE_inp& r = K(x, y).inp[static_cast<size_t>(p)];
                // As for the boxes, a setting without a net stays in the view so that it can be
                // reported.
                if (r.net[0] <= 0 && r.conf_i_mux == -1) continue;
                CdfMux mx;
                mx.line = r.net[0];
                mx.pin = r.net[1];
                mx.setting = r.conf_i_mux;
                v.inp.emplace(std::array<int32_t, 3>{x, y, p}, mx);
            }
    // output multiplexers stand at the switch boxes of the cell sites only
    const auto& O = fab.KPE_OUTMUX_arr;
    for (int32_t x = std::max(O.lo_x(), 1); x <= O.hi_x(); ++x)
        for (int32_t y = std::max(O.lo_y(), 1); y <= O.hi_y(); ++y)
            for (int32_t p = 9; p <= 12 && sb_here(x, y); ++p) {
                const Fpga_generic::TKPE_out_rec& r = O(x, y)[p];
                // Entry 0 of con_arr holds the number of nets that follow. An output multiplexer
                // can name several nets, so they go into the nets list, and line and pin are left
                // at their defaults.
                const int32_t n = r.con_arr.empty() ? 0 : r.con_arr[0].net[0];
                if (n <= 0 && r.conf_out_mux == -1) continue;
                CdfMux mx;
                mx.setting = r.conf_out_mux;
                for (int32_t k = 1; k <= n && static_cast<size_t>(k) < r.con_arr.size(); ++k)
                    mx.nets.emplace_back(r.con_arr[static_cast<size_t>(k)].net[0], r.con_arr[static_cast<size_t>(k)].net[1]);
                v.out.emplace(std::array<int32_t, 3>{x, y, p}, mx);
            }
    return v;
}

namespace {

bool constant_ref(int32_t r) { return r == 0 || r == 16 || static_cast<uint32_t>(r) == 0x80000010u; }
int32_t ref_line(int32_t r) { return static_cast<int32_t>((static_cast<uint32_t>(r) & 0x7FFFFFFFu) >> 9); }
// an output number 0 in a reference names the first output
int32_t ref_pin(int32_t r) {
    const auto p = static_cast<int32_t>(static_cast<uint32_t>(r) & 511u);
    return p == 0 ? 1 : p;
}

// A directional box drives a wire in one of four directions, a central one turns a route inside a
// box or passes it to another centre. The rules in link() and the table lookups differ between the
// two.
bool directional(int32_t k) { return k == sb_sml || k == sb_big; }
bool central(int32_t k) { return k == sb_sml_chg || k == sb_big_chg; }
bool box_kind(int32_t k) { return directional(k) || central(k); }

// The text is also a test: list() takes a name beginning with "kind " for an unknown element and
// reports it. A new element kind therefore needs its case here, with a name that does not begin
// that way.
std::string kind_name(int32_t k) {
    switch (k) {
        case kpe: return "kpe";
        case sb_sml: return "sb_sml";
        case sb_big: return "sb_big";
        case out_mux: return "outmux";
        case in_mux: return "inmux";
        case io: return "io";
        case sb_sml_chg: return "sb_sml_chg";
        case sb_big_chg: return "sb_big_chg";
        case sb_drive: return "sb_drive";
        case kpe_ram: return "kpe_RAM";
        case cp_line: return "CP_line";
        case glbout: return "GLB";
        case io_sel: return "IO_SEL";
        default: return "kind " + std::to_string(k);
    }
}

// One element of a route, pointing into the list being checked, which must outlive it. The record
// has no direction field, so dir stays -1 until list() fills it in.
struct El {
    const CdfConn* r = nullptr;
    int32_t dir = -1;  // directional boxes and drivers: their direction
    int32_t k() const { return r->elem; }
    int32_t x() const { return r->x; }
    int32_t y() const { return r->y; }
    int32_t plane() const { return r->plane; }
    int32_t mux() const { return r->muxcfg; }
};

std::string el_str(const El& e) {
    std::string s = kind_name(e.k()) + " at " + std::to_string(e.x()) + ":" + std::to_string(e.y()) + " plane " +
                    std::to_string(e.plane());
    if (e.dir >= 0) s += " dir " + std::to_string(e.dir);
    return s + " mux " + std::to_string(e.mux());
}

// The direction of a step from a to b along one axis, 0 when it is none.
int32_t axis_dir(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    // Directions are numbered 1 for rising x, 2 for rising y, 3 for falling x and 4 for falling y.
    // From 3:4 to 7:4 is 1; from 3:4 to 5:6, or to the same site, is 0.
    if (ay == by && bx > ax) return 1;
    if (ax == bx && by > ay) return 2;
    if (ay == by && bx < ax) return 3;
    if (ax == bx && by < ay) return 4;
    return 0;
}

// Gathers the faults of one file as text and goes on after each, so that one run shows as many as
// possible. It keeps a reference to the view, which must live as long as the checker.
struct Checker {
    const CdfFabricView& v;
    std::vector<std::string> out;
    // (class, x, y, plane, dir) -> (net line, net pin, setting, list)
    std::map<std::array<int32_t, 5>, std::array<int32_t, 4>> used;
    // The (line, input) pairs that have a list; a repeated pair is a fault in list(), and an
    // absent one in completeness().
    std::set<std::pair<int32_t, int32_t>> sinks_seen;

    explicit Checker(const CdfFabricView& v_) : v(v_) {}

    void fault(size_t li, const CdfConn& c, const std::string& s) {
        // Lists are numbered from 1 in the messages, while li and the list index stored in used
        // start at 0.
        out.push_back("list " + std::to_string(li + 1) + " (" + std::to_string(c.from_line) + "_" +
                      std::to_string(c.from_pin) + " -> " + std::to_string(c.to_line) + "/" + std::to_string(c.to_pin) +
                      ", con " + std::to_string(c.con) + "): " + s);
    }

    const CdfCellFacts* cell(int32_t l) const {
        const auto it = v.cells.find(l);
        return it == v.cells.end() ? nullptr : &it->second;
    }

    // A multiplexer used by this list: one net, one setting over all lists.
    void use(size_t li, const CdfConn& c, char cls, const El& e) {
        const std::array<int32_t, 5> key{cls, e.x(), e.y(), e.plane(), cls == 'S' || cls == 'D' ? e.dir : 0};
        const std::array<int32_t, 4> val{c.from_line, c.from_pin, e.mux(), static_cast<int32_t>(li)};
        // emplace leaves an existing entry as it is, so later lists are compared with the first
        // list that used the multiplexer. Several lists of one net may share it, as branches do,
        // if they agree on the setting.
        const auto [it, fresh] = used.emplace(key, val);
        if (fresh) return;
        const auto& o = it->second;
        if (o[0] != val[0] || o[1] != val[1])
            fault(li, c, el_str(e) + " carries two nets: " + std::to_string(o[0]) + "_" + std::to_string(o[1]) +
                             " in list " + std::to_string(o[3] + 1) + " and " + std::to_string(val[0]) + "_" +
                             std::to_string(val[1]));
        else if (o[2] != val[2])
            fault(li, c, el_str(e) + " set to " + std::to_string(o[2]) + " in list " + std::to_string(o[3] + 1));
    }

    // The direction of directional box i from what it feeds; -1 unknown.
    int32_t infer_dir(const std::vector<El>& E, size_t i, const CdfConn& c) const {
        // A driver stands at the same site as its box and tells nothing about the direction, so
        // the element after it is used. A box at 3:4, its driver and a box at 3:12 give direction
        // 2.
        size_t j = i + 1;
        if (j < E.size() && E[j].k() == sb_drive) ++j;
        if (j < E.size()) {
            const El& n = E[j];
            if (box_kind(n.k()) && (n.x() != E[i].x() || n.y() != E[i].y()))
                return axis_dir(E[i].x(), E[i].y(), n.x(), n.y());
            // Within one site the positions tell nothing, but the centre's setting does: settings
            // 0 to 3 select directions 1 to 4. A wrong setting then gives a wrong direction, which
            // the lookup in tables() shows.
            if (central(n.k()) && n.mux() >= 0 && n.mux() <= 3) return n.mux() + 1;
            if (n.k() == in_mux) {
                const int32_t d = axis_dir(E[i].x(), E[i].y(), n.x(), n.y());
                if (d != 0) return d;
            }
            // the bottom edge takes a feed from the box below the fabric as
            // the wire arrives there: the run goes straight on into the edge
            if (n.k() == cp_line && i > 0) {
                size_t p = i - 1;
                if (E[p].k() == sb_drive && p > 0) --p;
                if (directional(E[p].k())) {
                    const int32_t d = axis_dir(E[p].x(), E[p].y(), E[i].x(), E[i].y());
                    if (d != 0) return d;
                }
            }
        }
        // no element tells it: the one directional multiplexer of the net there with that setting
        int32_t found = -1, cnt = 0;
        // The setting alone may fit several directions, so the answer counts only if exactly one
        // multiplexer matches; with none or several the direction stays -1 and tables() reports
        // it.
        for (int32_t d = 1; d <= 4; ++d) {
            const auto it = v.sb.find({E[i].x(), E[i].y(), E[i].plane(), d});
            if (it != v.sb.end() && it->second.line == c.from_line && it->second.pin == c.from_pin &&
                it->second.setting == E[i].mux()) {
                found = d;
                ++cnt;
            }
        }
        return cnt == 1 ? found : -1;
    }

    // The tables give the element to the net with the element's setting.
    void tables(size_t li, const CdfConn& c, const El& e, bool glb) {
        // Without tables to compare with, the lists are still checked against each other through
        // use(). Elements of other kinds, such as carry lines, have no class and are passed over.
        if (!v.tables) {
            const char cls = e.k() == in_mux ? 'I' : box_kind(e.k()) ? 'S' : e.k() == sb_drive ? 'D' : e.k() == out_mux ? 'O' : 0;
            El k = e;
            if (central(e.k())) k.dir = 0;
            if (cls != 0) use(li, c, cls, k);
            return;
        }
        const auto mine = [&](const CdfMux& m) { return m.line == c.from_line && m.pin == c.from_pin; };
        if (e.k() == in_mux) {
            const auto it = v.inp.find({e.x(), e.y(), e.plane()});
            if (it == v.inp.end() || !mine(it->second))
                fault(li, c, el_str(e) + ": the input multiplexer is not the net's in the tables");
            else if (it->second.setting != e.mux())
                fault(li, c, el_str(e) + ": the tables set it to " + std::to_string(it->second.setting));
            // Recorded even after a fault above: the multiplexer is passed by a list, and
            // no_stale_settings would otherwise report it a second time as unused.
            use(li, c, 'I', e);
        } else if (box_kind(e.k())) {
            const int32_t d = central(e.k()) ? 0 : e.dir;
            if (d < 0) {
                fault(li, c, el_str(e) + ": its direction follows from no neighbour");
                return;
            }
            auto it = v.sb.find({e.x(), e.y(), e.plane(), d});
            // the global output's walk takes boxes of every plane: its multiplexer may stand on another
            for (int32_t p = 1; glb && p <= 12 && (it == v.sb.end() || !mine(it->second)); ++p)
                it = v.sb.find({e.x(), e.y(), p, d});
            if (it == v.sb.end() || !mine(it->second))
                fault(li, c, el_str(e) + ": the switch-box multiplexer is not the net's in the tables");
            else if (it->second.setting != e.mux() && !(glb && central(e.k())))
                fault(li, c, el_str(e) + ": the tables set it to " + std::to_string(it->second.setting));
            El k = e;
            k.dir = d;
            use(li, c, 'S', k);
        } else if (e.k() == sb_drive) {
            // The driver has no table entry of its own; it is a field of the directional
            // multiplexer it drives, found under the direction list() copied from the box before
            // it. A passed driver must be switched on, which is 1 in both places.
            const auto it = v.sb.find({e.x(), e.y(), e.plane(), e.dir});
            if (it == v.sb.end() || !mine(it->second))
                fault(li, c, el_str(e) + ": the driven multiplexer is not the net's in the tables");
            else if (it->second.drive != 1 || e.mux() != 1)
                fault(li, c, el_str(e) + ": the tables set its driver to " + std::to_string(it->second.drive));
            use(li, c, 'D', e);
        } else if (e.k() == out_mux) {
            const auto it = v.out.find({e.x(), e.y(), e.plane()});
            // The lists count the inputs of an output multiplexer from 1, the tables from 0: mux 3
            // in a list agrees with setting 2. The net is searched among those served, since there
            // may be several.
            const bool serves = it != v.out.end() &&
                                std::find(it->second.nets.begin(), it->second.nets.end(),
                                          std::make_pair(c.from_line, c.from_pin)) != it->second.nets.end();
            if (!serves)
                fault(li, c, el_str(e) + ": the output multiplexer does not serve the net in the tables");
            else if (it->second.setting != e.mux() - 1)
                fault(li, c, el_str(e) + ": the tables set it to " + std::to_string(it->second.setting) +
                                 " (input " + std::to_string(it->second.setting + 1) + ")");
            use(li, c, 'O', e);
        }
    }

    // Element a feeds element b; b's setting selects a.
    void link(size_t li, const CdfConn& c, const El& a, const El& b, bool after_drive) {
        // The cases go by the kinds of a and b, and a pair that fits none reaches the fault at the
        // end. A fault in the position mostly ends the case, because the expected setting would
        // mean nothing. after_drive says that a driver stood between a and b.
        const auto bad = [&](const std::string& why) {
            fault(li, c, el_str(a) + " does not feed " + el_str(b) + ": " + why);
        };
        const bool same = a.x() == b.x() && a.y() == b.y();
        if (a.k() == out_mux) {
            if (!box_kind(b.k()) || !same || a.plane() != b.plane()) return bad("an output multiplexer feeds its own box");
            if (b.mux() != 0) bad("the box takes the cell output on input 0");
            return;
        }
        if (a.k() == cp_line) {
            if (b.k() != cp_line) bad("a carry line ends at the sink");
            return;
        }
        if (box_kind(a.k()) && b.k() == cp_line) {
            // a feed from the switch boxes enters the bottom edge below the
            // line's column on one of the four planes its edge setting selects
            if (directional(a.k()) && (a.x() != b.x() || a.y() > 0 || a.plane() < 1 || a.plane() > 4))
                bad("the bottom edge takes planes 1..4 of the box below its column");
            return;
        }
        if (directional(a.k()) && b.k() == sb_drive) {
            if (!same || a.plane() != b.plane()) bad("a long-line driver stands at the box it drives");
            return;
        }
        if (directional(a.k()) && directional(b.k())) {
            if (a.plane() != b.plane() || a.dir != b.dir || a.dir < 1) return bad("another plane or direction");
            int32_t L = 0;
            // Finds the wire by trying the lengths from a in its direction until one lands on b; L
            // stays 0 if none does. arrives() must also confirm that a wire of this length ends at
            // that site.
            for (const int32_t w : wire_lengths)
                if (plus({a.x(), a.y()}, unit(a.dir), w) == Lib_fpga::Tpos{b.x(), b.y()}) L = w;
            if (L == 0 || !arrives(b.x(), b.y(), L)) return bad("no wire of that length arrives there");
            // Wires of length 8 and more need a driver between the boxes and shorter ones must
            // have none, so a missing and a surplus driver are both found here.
            if ((L >= 8) != after_drive)
                return bad(L >= 8 ? "a long wire without its driver" : "a driver on a short wire");
            const auto& offs = big_box(b.x(), b.y()) ? Fpga_generic::MUX_offs_big : Fpga_generic::MUX_offs_sml;
            int32_t j = -1;
            // The input is the position of the length in the offset table of the receiving box,
            // big or small. The search starts at 2 because input 0 is the cell output and input 1
            // the turn from the centre.
            for (int32_t k = 2; k <= 7; ++k)
                if (offs[static_cast<size_t>(k)] == L) {
                    j = k;
                    break;
                }
            if (b.mux() != j) bad("the wire of length " + std::to_string(L) + " is input " + std::to_string(j));
            return;
        }
        // The drivers between two directional boxes were dealt with above, so one in front of
        // another kind of element is out of place.
        if (after_drive) return bad("a long-line driver feeds the next box along its wire");
        if (directional(a.k()) && central(b.k())) {
            if (!same || a.plane() != b.plane()) return bad("a box turns within itself");
            // The centre numbers its direction inputs from 0: a wire of direction 3 arrives on
            // input 2.
            if (b.mux() != a.dir - 1) bad("direction " + std::to_string(a.dir) + " is input " + std::to_string(a.dir - 1));
            return;
        }
        if (central(a.k()) && directional(b.k())) {
            if (!same || a.plane() != b.plane()) return bad("a box turns within itself");
            if (b.mux() != 1) bad("the turn is input 1");
            return;
        }
        if (central(a.k()) && central(b.k())) {
            // a centre takes the centre of the plane below (input 5) or above
            // (input 7) in its own box: the fabric's plane change
            if (a.plane() != b.plane()) {
                if (!same || std::abs(a.plane() - b.plane()) != 1 || a.plane() < 1 || a.plane() > 12)
                    return bad("another plane");
                // From plane 4 to plane 5 the source lies below, so the setting is 5; from plane 5
                // to plane 4 it lies above and the setting is 7.
                const int32_t j = a.plane() == b.plane() - 1 ? 5 : 7;
                if (b.mux() != j) bad("the plane " + std::string(j == 5 ? "below" : "above") + " is input " + std::to_string(j));
                return;
            }
            // Here the source is one site up in both x and y. Settings 4 and 6 are the two
            // diagonals, and a step to the same centre on the same plane ends in the fault below.
            if (a.x() == b.x() + 1 && a.y() == b.y() + 1) {
                if (b.mux() != 4) bad("the diagonal neighbour above is input 4");
            } else if (a.x() == b.x() - 1 && a.y() == b.y() - 1) {
                if (b.mux() != 6) bad("the diagonal neighbour below is input 6");
            } else {
                bad("centres join their diagonal neighbours only");
            }
            return;
        }
        if (directional(a.k()) && b.k() == in_mux) {
            if (a.plane() != b.plane()) return bad("another plane");
            // A wire passes inputs at one and at two sites from its box in its direction; the same
            // setting, the direction less 1, serves both distances.
            const bool near = plus({a.x(), a.y()}, unit(a.dir), 1) == Lib_fpga::Tpos{b.x(), b.y()} ||
                              plus({a.x(), a.y()}, unit(a.dir), 2) == Lib_fpga::Tpos{b.x(), b.y()};
            if (!near) return bad("an input takes a wire one or two sites on");
            if (b.mux() != a.dir - 1) bad("direction " + std::to_string(a.dir) + " is input " + std::to_string(a.dir - 1));
            return;
        }
        if (a.k() == in_mux && b.k() == in_mux) {
            const int32_t p = b.plane();
            if (b.mux() == 6 || b.mux() == 7) {
                // Settings 6 and 7 select rows 1 and 2 of alt_plane, and the entry at plane p
                // names the plane of the input that is taken over. The range of p is tested first,
                // as it indexes the table.
                const size_t row = b.mux() == 6 ? 1 : 2;
                if (!same || p < 1 || p > 12 || Fpga_generic::alt_plane[row][static_cast<size_t>(p)] != a.plane())
                    bad("alternative plane " + std::to_string(b.mux() - 5) + " of the input");
            } else if (b.mux() == 4 || b.mux() == 5) {
                // Setting 4 takes the input at x-1, y-1 and setting 5 the one at x+1, y+1. The
                // order is the reverse of the centre boxes, where 4 is the upper neighbour.
                const int32_t s = b.mux() == 4 ? -1 : 1;
                if (a.plane() != p || a.x() != b.x() + s || a.y() != b.y() + s) bad("the diagonal neighbour's input");
            } else {
                bad("an input takes another input only as alternative plane or diagonal");
            }
            return;
        }
        bad("no such connection");
    }

    // Checks one connection from the outside in: its names, sink, driver and cell records, then
    // the elements between them. It returns early where the later checks would rest on something
    // already found wrong.
    void list(size_t li, const std::vector<CdfConn>& L) {
        if (L.empty()) {
            out.push_back("list " + std::to_string(li + 1) + ": empty");
            return;
        }
        const CdfConn& c = L[0];
        for (const CdfConn& r : L)
            if (r.from_line != c.from_line || r.from_pin != c.from_pin || r.to_line != c.to_line ||
                r.to_pin != c.to_pin || r.con != c.con)
                return fault(li, c, "its records name different connections");
        const CdfCellFacts* sink = cell(c.to_line);
        if (sink == nullptr) return fault(li, c, "the sink is no component line");
        // A repeated sink is reported, but the second list is still checked in full, as its
        // elements may clash with other lists.
        if (!sinks_seen.insert({c.to_line, c.to_pin}).second) fault(li, c, "a second list of the same sink input");
        const int32_t n_in = static_cast<int32_t>(sink->inputs.size()) - 1;

        // a cell whose inputs are all constants: its one dummy connection
        if (c.from_line == 0) {
            bool all_const = true;
            // Every input must be constant for a cell to have a dummy connection. The connection
            // names the last input, so a cell with 4 constant inputs has to_pin 4; completeness()
            // looks for the same pair.
            for (int32_t p = 1; p <= n_in; ++p) all_const = all_const && constant_ref(sink->inputs[static_cast<size_t>(p)]);
            if (!all_const) fault(li, c, "a connection from nowhere into a cell with a connected input");
            if (c.to_pin != n_in) fault(li, c, "the dummy connection names input " + std::to_string(n_in));
            // line 0 may count as a component line of the writer: then a cell record opens the list
            const size_t o = L.size() == 3 && L[0].elem == kpe ? 1 : 0;
            // The length is compared first, so the records at o and o + 1 are read only when they
            // exist.
            if (L.size() != o + 2 || L[o].elem != io || L[o + 1].elem != kpe || L[o].x != sink->x ||
                L[o].y != sink->y || L[o + 1].x != sink->x || L[o + 1].y != sink->y)
                fault(li, c, "the dummy connection is an io element and the cell, both at the cell's site");
            return;
        }
        const CdfCellFacts* drv = cell(c.from_line);
        if (drv == nullptr) {
            // an output buffer's input may come from a port line: its io element only
            if (sink->special_comp == -10 && L.size() == 2 && L[0].elem == io && L[1].elem == kpe) return;
            return fault(li, c, "the driver is no component line");
        }
        if (c.to_pin < 1 || c.to_pin > n_in) return fault(li, c, "the sink has no such input");
        // The input number was checked just before, so this index is in range. The reference found
        // in the netlist must split into the very line and output that the list names.
        const int32_t ref = sink->inputs[static_cast<size_t>(c.to_pin)];
        if (constant_ref(ref) || ref_line(ref) != c.from_line || ref_pin(ref) != c.from_pin)
            return fault(li, c, "the sink input is not driven by that output (it reads " +
                                    (constant_ref(ref) ? std::string("a constant") :
                                     std::to_string(ref_line(ref)) + "_" + std::to_string(ref_pin(ref))) + ")");

        // the cell records around the elements
        size_t lo = 0, hi = L.size();
        // Lists of an ordinary cell, special_comp 0, open with a record of the driving cell, and
        // lo steps over it. With other drivers the first record already belongs to the route.
        const bool kpe_driver = drv->special_comp == 0;
        if (kpe_driver) {
            if (L[0].elem != kpe || L[0].x != drv->x || L[0].y != drv->y || L[0].muxcfg != 0)
                return fault(li, c, "the first record is not the driving cell at its site");
            lo = 1;
        }
        // A list holding the driver's record alone has nothing left for the sink, which hi <= lo
        // catches before L[hi - 1] could be taken for the sink.
        if (hi <= lo || L[hi - 1].elem != kpe) return fault(li, c, "the last record is not a cell record");
        --hi;
        const CdfConn& last = L[hi];
        std::vector<El> E;
        for (size_t k = lo; k < hi; ++k) E.push_back({&L[k], -1});
        if (kpe_driver && L[0].plane != (E.empty() ? 0 : E.front().plane()))
            fault(li, c, "the driving cell's record does not carry the plane of the first element");
        if (E.empty()) {
            // With nothing between the cells there is no last element to repeat, so the sink
            // record names the sink's own site and has zeros for mux and plane.
            if (last.x != sink->x || last.y != sink->y || last.muxcfg != 0 || last.plane != 0)
                fault(li, c, "the sink record of an empty list stands at the sink with mux 0 and plane 0");
            return;
        }
        const El& e1 = E.back();
        // Otherwise the closing record copies site, setting and plane of the last element, even
        // where that is not the sink's site.
        if (last.x != e1.x() || last.y != e1.y() || last.muxcfg != e1.mux() || last.plane != e1.plane())
            fault(li, c, "the sink record does not repeat the last element");

        for (const El& e : E)
            if (e.k() == kpe || kind_name(e.k()).rfind("kind ", 0) == 0) return fault(li, c, el_str(e) + " inside the list");

        // fixed wires: one element of their own
        for (const El& e : E)
            if (e.k() == io || e.k() == io_sel || e.k() == kpe_ram || e.k() == glbout) {
                // Such a wire has no multiplexers to follow, so it must be the whole route, and
                // the list is finished here without link() or tables().
                if (E.size() != 1) return fault(li, c, el_str(e) + " among other elements");
                if (e.k() == io && (sink->special_comp != -10 || c.to_pin > 2))
                    fault(li, c, "an io element into no output buffer's pin 1 or 2");
                if (e.k() == io_sel && (sink->special_comp != 11 || c.from_line != v.glbout))
                    fault(li, c, "an IO_SEL element from no global output into no IO select");
                if ((e.k() == io || e.k() == io_sel) && (e.x() != sink->x || e.y() != sink->y))
                    fault(li, c, el_str(e) + " away from the sink");
                return;
            }

        // The second test keeps a design without a global output, where glbout is not positive,
        // from matching a line.
        const bool glb = c.from_line == v.glbout && v.glbout > 0;
        bool has_im = false, has_cp = false;
        for (size_t i = 0; i < E.size(); ++i) {
            // Runs from driver to sink because a long-line driver takes the direction of the box
            // before it, which has to be filled in already.
            if (directional(E[i].k())) E[i].dir = infer_dir(E, i, c);
            if (E[i].k() == sb_drive && i > 0) E[i].dir = E[i - 1].dir;
            has_im = has_im || E[i].k() == in_mux;
            has_cp = has_cp || E[i].k() == cp_line;
        }
        // the connection number of a walked connection
        if (has_im) {
            // Both numbers come from the file and are range-checked before they index the fanout.
            // With from_pin 1 and con 2, fanout[1][2] must be this sink's line and input. Routes
            // without an input multiplexer are not held to this.
            const bool ok = c.from_pin >= 1 && static_cast<size_t>(c.from_pin) < drv->fanout.size() && c.con >= 1 &&
                            static_cast<size_t>(c.con) < drv->fanout[static_cast<size_t>(c.from_pin)].size() &&
                            drv->fanout[static_cast<size_t>(c.from_pin)][static_cast<size_t>(c.con)] ==
                                std::make_pair(c.to_line, c.to_pin);
            if (!ok) fault(li, c, "connection " + std::to_string(c.con) + " of the driver output is another sink");
        }
        // the order: output multiplexer first, input multiplexers or carry lines last
        for (size_t i = 0; i < E.size(); ++i) {
            if (E[i].k() == out_mux && i != 0) fault(li, c, el_str(E[i]) + " not next to the driver");
            if (E[i].k() == in_mux && i + 1 < E.size() && E[i + 1].k() != in_mux)
                fault(li, c, el_str(E[i]) + " before " + el_str(E[i + 1]));
            if (E[i].k() == cp_line && i + 1 < E.size() && E[i + 1].k() != cp_line)
                fault(li, c, el_str(E[i]) + " before " + el_str(E[i + 1]));
            // A driver needs a directional box before it and some element after it; link() then
            // judges whether that element may follow.
            if (E[i].k() == sb_drive && (i == 0 || !directional(E[i - 1].k()) || i + 1 >= E.size()))
                fault(li, c, el_str(E[i]) + " not between two boxes");
        }
        if (has_im && has_cp) fault(li, c, "carry lines and input multiplexers in one connection");
        // Inputs 12 to 17 are the ones a carry line may enter.
        if (has_cp && (c.to_pin < 12 || c.to_pin > 17)) fault(li, c, "carry lines into input " + std::to_string(c.to_pin));

        // the ends
        if (!glb) {
            const El& e0 = E.front();
            if (kpe_driver && !has_cp && (e0.k() == out_mux || box_kind(e0.k()))) {
                Lib_fpga::Tpos box;
                // cell_box gives the box that this output enters on the element's plane. The first
                // element must stand there, whether the route starts with an output multiplexer or
                // directly with a box.
                if (!cell_box(drv->x, drv->y, c.from_pin, e0.plane(), box) || box.x != e0.x() || box.y != e0.y())
                    fault(li, c, el_str(e0) + " is not the box the cell output enters on its plane");
                if (box_kind(e0.k()) && e0.mux() != 0) fault(li, c, el_str(e0) + " takes the cell output on input 0");
            } else if (drv->special_comp == -10 && box_kind(e0.k())) {
                // A pad has no output multiplexer: its box is at the pad's site or one step away
                // along x or y, and |dx| + |dy| <= 1 rules out the diagonal.
                if (std::abs(e0.x() - drv->x) + std::abs(e0.y() - drv->y) > 1 || e0.mux() != 0)
                    fault(li, c, el_str(e0) + " is no box beside the pad taking it on input 0");
            }
            if (E.back().k() == in_mux && (e1.x() != sink->x || e1.y() != sink->y))
                fault(li, c, el_str(e1) + " is not at the sink");
            // A carry line may end in the sink's own row or in the row below, from where it runs
            // up into the cell.
            if (E.back().k() == cp_line && (e1.x() != sink->x || (e1.y() != sink->y && e1.y() != sink->y - 1)))
                fault(li, c, el_str(e1) + " does not reach the sink");
            if (box_kind(E.back().k()) || E.back().k() == out_mux || E.back().k() == sb_drive)
                fault(li, c, "the route ends at " + el_str(E.back()) + ", before the sink");
            // A driver is judged from the box before it: for box, driver, box the first box is
            // linked to the driver and then, with after_drive set, to the second box. The driver's
            // own turn is therefore skipped.
            for (size_t i = 0; i + 1 < E.size(); ++i) {
                if (E[i].k() == sb_drive) continue;
                if (E[i + 1].k() == sb_drive) {
                    link(li, c, E[i], E[i + 1], false);
                    if (i + 2 < E.size()) link(li, c, E[i], E[i + 2], true);
                } else {
                    link(li, c, E[i], E[i + 1], false);
                }
            }
        }
        // Also done for the global output, whose ends and neighbours are not tested above; for it
        // the tables are the check on the route.
        for (const El& e : E) tables(li, c, e, glb);
    }

    // Every configured multiplexer is one of a listed connection, with that
    // setting: a stale setting would reach the configuration. The global
    // output's boxes are left out (its walk changes planes inside a box).
    void no_stale_settings() {
        const auto check = [&](char cls, int32_t x, int32_t y, int32_t p, int32_t d, const CdfMux& m, int32_t setting,
                               const char* what) {
            // A setting of -1 means not configured. The global output is left out by its net, so a
            // leftover setting with no net is still looked at.
            if (setting == -1 || (v.glbout > 0 && m.line == v.glbout)) return;
            const auto it = used.find({cls, x, y, p, d});
            const std::string where = std::string(what) + " at " + std::to_string(x) + ":" + std::to_string(y) +
                                      " plane " + std::to_string(p) + (cls == 'S' || cls == 'D' ? " dir " + std::to_string(d) : "");
            if (it == used.end()) {
                out.push_back(where + " is set to " + std::to_string(setting) + " but no connection passes it");
                return;
            }
            // Brings both sides to the counting of the tables: output multiplexers are listed one
            // higher, so list value 3 becomes 2, and a driver that a list passes counts as
            // switched on.
            const int32_t listed = cls == 'O' ? it->second[2] - 1 : cls == 'D' ? 1 : it->second[2];
            if (listed != setting)
                out.push_back(where + " is set to " + std::to_string(setting) + ", list " +
                              std::to_string(it->second[3] + 1) + " to " + std::to_string(listed));
        };
        for (const auto& [k, m] : v.sb) {
            check('S', k[0], k[1], k[2], k[3], m, m.setting, "switch-box multiplexer");
            // The driver is checked apart from its multiplexer, since one record holds two
            // settings and either may be left over without the other.
            check('D', k[0], k[1], k[2], k[3], m, m.drive, "long-line driver");
        }
        for (const auto& [k, m] : v.inp) check('I', k[0], k[1], k[2], 0, m, m.setting, "input multiplexer");
        for (const auto& [k, m] : v.out) check('O', k[0], k[1], k[2], 0, m, m.setting, "output multiplexer");
    }

    // Every input that gets an SDF connection line has its list.
    void completeness() {
        for (const auto& [l, s] : v.cells) {
            const int32_t k = s.special_comp;
            // Other kinds of cell, and cells whose FI is 0, are not expected to have lists.
            if (!(k == -10 || k == 0 || k == 1 || k == 2 || k == 4 || k == 5 || k == 11) || s.FI == 0) continue;
            const int32_t n = static_cast<int32_t>(s.inputs.size()) - 1;
            bool any = false;
            for (int32_t p = 1; p <= n; ++p) {
                if (constant_ref(s.inputs[static_cast<size_t>(p)])) continue;
                // Set before the pad rules below skip an input, so that a pad with a connected
                // input that needs no list is not taken for a cell of constants.
                any = true;
                if (k == -10) {
                    // The low four bits of the type word give the pad kind. Lists are expected for
                    // the kinds named here, and for these on inputs 1 and 2 alone.
                    const uint32_t io_kind = s.type & 15u;
                    const bool out_kind = io_kind == 2 || io_kind == 6 || io_kind == 7 || io_kind == 10 ||
                                          io_kind == 14 || io_kind == 15;
                    if (!out_kind || p > 2) continue;
                }
                if (!sinks_seen.count({l, p}))
                    out.push_back("no list for input " + std::to_string(p) + " of line " + std::to_string(l));
            }
            if (!any && n > 0 && !sinks_seen.count({l, n}))
                out.push_back("no dummy list for line " + std::to_string(l) + ", whose inputs are all constants");
        }
    }
};

}  // namespace

// Returns the faults in the order found, and an empty vector if there are none. The closing checks
// depend on v.complete, because with lists for part of the design they would report the rest as
// missing or stale.
std::vector<std::string> check_cdf_routes(const CdfFile& cdf, const CdfFabricView& v) {
    Checker ch(v);
    for (size_t li = 0; li < cdf.lists.size(); ++li) ch.list(li, cdf.lists[li]);
    if (v.complete) {
        ch.completeness();
        ch.no_stale_settings();
    }
    return ch.out;
}

}  // namespace TestSupport
