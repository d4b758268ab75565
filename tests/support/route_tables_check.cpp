/*
 * Cross-checks the routing tables in the global fabric state against the multiplexer lists kept by
 * the elements of the passed model, so both have to describe the same design. One pass starts from
 * the table records and demands that the list entry each held one names agrees with it; the other
 * starts from the list entries and demands that the table names them back, then looks up the sink
 * input of routed connections. Faults are collected as text, one per line, and checking goes on
 * after each. Separately, route_table_digests condenses the table contents into one hash per
 * position, so that two states can be compared without keeping copies.
 */
#include "support/route_tables_check.h"

#include "support/route_check_cp.h"

#include <algorithm>
#include <sstream>

namespace TestSupport {

namespace {

using Fpga_generic::state;
using Lib_fpga::Tnet;
using Lib_fpga::Troute_rec;

// Gives the element_output form used in fault texts: {4, 1} becomes 4_1.
std::string net_str(const Tnet& n) { return std::to_string(n[0]) + "_" + std::to_string(n[1]); }

// The connections an entry lists: con_arr[1..count].
struct Listed {
    // The range is half open and points into the record's con_arr without owning it, so it must
    // not outlive the record or a resize of that array. Both pointers stay null for a record
    // without an array, which reads as empty.
    const int32_t* b = nullptr;
    const int32_t* e = nullptr;
    const int32_t* begin() const { return b; }
    const int32_t* end() const { return e; }
    bool empty() const { return b == e; }
    bool has(int32_t c) const { return std::find(b, e, c) != e; }
};
// The stored count is clamped to what the array really holds, so a broken count cannot lead the
// reader past its end: con_arr {5, 7, 8} yields 7 and 8, and a negative count yields nothing. The
// test for an empty array has to come first, since the clamp needs an upper bound of at least 0.
Listed listed(const Troute_rec& r) {
    if (r.con_arr.empty()) return {};
    const int32_t n = std::clamp<int32_t>(r.con_arr[0], 0, static_cast<int32_t>(r.con_arr.size()) - 1);
    return {r.con_arr.data() + 1, r.con_arr.data() + 1 + n};
}

// An entry taken out of a list keeps its slot, so the indices of the others stay valid, and is
// marked by -10 in both coordinates. With -10 in just one of them it still counts as live.
bool live(const Troute_rec& e) { return !(e.x == -10 && e.y == -10); }

// Element and output numbers start at 1, so a net with 0 or less in either place has no list. The
// sign of the element is tested before the cast to size_t, which would turn a negative number into
// a huge index. The result points into the model, and null means that the net names no such list.
const Lib_fpga::T_route_row* list_of(const Fpga_generic::TFPGA_generic& m, const Tnet& n, bool inp) {
    if (n[0] < 1 || static_cast<size_t>(n[0]) >= m.KPE_array.size() || n[1] < 1) return nullptr;
    const auto& arr = inp ? m.KPE_array[static_cast<size_t>(n[0])].p_inp_mux_arr
                          : m.KPE_array[static_cast<size_t>(n[0])].p_route_mux_arr;
    if (static_cast<size_t>(n[1]) >= arr.size()) return nullptr;
    return &arr[static_cast<size_t>(n[1])];
}

// Slot 0 of an output's row holds the number of its last connection. An unknown net gives -1
// rather than 0, so a caller testing c > fan_out also rejects connection 0 there.
int32_t fan_out(const Fpga_generic::TFPGA_generic& m, const Tnet& n) {
    if (n[0] < 1 || static_cast<size_t>(n[0]) >= m.KPE_array.size()) return -1;
    const auto& tab = m.KPE_array[static_cast<size_t>(n[0])].p_netline_arr;
    if (n[1] < 1 || static_cast<size_t>(n[1]) >= tab.size()) return -1;
    return tab[static_cast<size_t>(n[1])][0].refline;
}

// Carries the model and the growing fault text through the passes. The model is held by reference
// and has to outlive the checker.
struct Checker {
    const Fpga_generic::TFPGA_generic& m;
    std::ostringstream out;

    void fault(const std::string& s) { out << s << "\n"; }

    // The table record at an entry's index must name it; where() names the record.
    template <class W>
    void held_entry(const Tnet& owner, bool inp, int32_t idx, int32_t x, int32_t y, int32_t pin, int32_t dir,
                    W where) {
        // The index must pass both the list's own count in slot 0 and the real size of the array
        // before it is used; a missing list ends the test first, so nothing is read through a null
        // pointer.
        const Lib_fpga::T_route_row* L = list_of(m, owner, inp);
        if (L == nullptr || idx < 1 || idx > (*L)[0].x || static_cast<size_t>(idx) >= L->size()) {
            fault(where() + " held by " + net_str(owner) + " names entry " + std::to_string(idx) + " it does not have");
            return;
        }
        const Troute_rec& e = (*L)[static_cast<size_t>(idx)];
        // The direction is compared for route lists only, since an input has none and its caller
        // passes a plain 0. An emptied entry is a fault here, because a table record still claims
        // it.
        if (!live(e) || e.x != x || e.y != y || e.inpin != pin || (!inp && e.dir != dir))
            fault(where() + " held by " + net_str(owner) + " names entry " + std::to_string(idx) + " at " +
                  std::to_string(e.x) + ":" + std::to_string(e.y) + " plane " + std::to_string(e.inpin) + " dir " +
                  std::to_string(e.dir));
    }

    // Goes from the tables to the lists. The area's bounds are inclusive and are cut down to those
    // of the switch box table, so an area larger than the chip is fine and one wholly outside
    // checks nothing.
    void tables(int32_t max_free_cnt, const RouteCheckArea& a) {
        const auto& f = state.fabric;
        const auto& S = f.nets_SB_arr;
        for (int32_t x = std::max(a.x_lo, S.lo_x()); x <= std::min(a.x_hi, S.hi_x()); ++x) {
            for (int32_t y = std::max(a.y_lo, S.lo_y()); y <= std::min(a.y_hi, S.hi_y()); ++y) {
                auto at = [x, y] { return std::to_string(x) + ":" + std::to_string(y); };
                for (int32_t p = 0; p <= 12; ++p)
                    for (int32_t d = 0; d <= 4; ++d) {
                        const auto& r = S(x, y)[static_cast<size_t>(p)][static_cast<size_t>(d)];
                        auto where = [&] {
                            return "multiplexer " + at() + " plane " + std::to_string(p) + " dir " + std::to_string(d);
                        };
                        // Only a positive element number refers to a list; records with 0 or less
                        // have no entry to look up, but their side view is still compared below.
                        if (r.net[0] > 0) held_entry(r.net, false, r.mux_arr_idx, x, y, p, d, where);
                        // the view keeps net[0] less -1 where no switch box stands
                        const auto& h = f.SB_hot[static_cast<size_t>(p)](x, y)[static_cast<size_t>(d)];
                        // Where x + y is odd the view's number is one higher than the record's: at
                        // 2:3 a record with net[0] of -1 matches a view value of 0. At 2:4 the two
                        // must be equal.
                        const int32_t absent = (x + y) % 2 == 0 ? 0 : -1;
                        if (h.net0_rel + absent != r.net[0] || h.net1 != r.net[1] || h.KPE_out != r.KPE_out ||
                            h.mux_arr_idx != r.mux_arr_idx || h.attrib != r.attrib)
                            fault(where() + " side view out of step with its record");
                    }
                if (f.KPE_inp_pos.contains(x, y))
                    for (int32_t i = 0; i <= 12; ++i) {
                        const auto& r = f.KPE_inp_pos(x, y).inp[static_cast<size_t>(i)];
                        // Slots 1 to 12 each stand for a source and count as held when their first
                        // number is positive, while slot 0 keeps the free count. With a maximum of
                        // 10 and three held slots, slot 0 must read 7.
                        int32_t held = 0;
                        for (size_t s = 1; s <= 12; ++s)
                            if (r.free_arr[s][0] > 0) ++held;
                        if (r.free_arr[0][0] != max_free_cnt - held)
                            fault("input " + at() + "/" + std::to_string(i) + " free count " +
                                  std::to_string(r.free_arr[0][0]) + " with " + std::to_string(held) + " held sources");
                        const auto& h = f.inp_hot[static_cast<size_t>(i)](x, y);
                        // The view stores the free count relative to the fabric's own maximum, not
                        // the one passed in: 7 free out of 10 is kept as -3.
                        if (h.net != r.net || h.net_i != r.net_i || h.free_rel != r.free_arr[0][0] - f.max_free_cnt)
                            fault("input " + at() + "/" + std::to_string(i) + " side view out of step with its record");
                        if (r.net[0] > 0)
                            held_entry(r.net, true, r.inp_mux_arr_idx, x, y, i, 0,
                                       [&] { return "input " + at() + "/" + std::to_string(i); });
                    }
                // Output multiplexers are checked only at positions within the chip's size where x
                // + y is even, and on planes 9 to 12.
                if (f.KPE_OUTMUX_arr.contains(x, y) && x >= 1 && y >= 1 && x <= m.xsize && y <= m.ysize &&
                    (x + y) % 2 == 0)
                    for (int32_t p = 9; p <= 12; ++p) outmux(x, y, p);
            }
        }
    }

    // Checks one output multiplexer, whose user count sits in net[0] of slot 0 with the users
    // following from slot 1. Both tests before the loop return early, because a missing list or a
    // count beyond the array would make the later reads run out of bounds.
    void outmux(int32_t x, int32_t y, int32_t p) {
        const auto& r = state.fabric.KPE_OUTMUX_arr(x, y)[p];
        auto at = [&] {
            return "output multiplexer " + std::to_string(x) + ":" + std::to_string(y) + " plane " + std::to_string(p);
        };
        if (r.con_arr.empty()) {
            fault(at() + " has no list");
            return;
        }
        const int32_t n = r.con_arr[0].net[0];
        if (n < 0 || static_cast<size_t>(n) >= r.con_arr.size()) {
            fault(at() + " counts " + std::to_string(n));
            return;
        }
        // The plane is set exactly when there are users, and then it equals the plane the record
        // is stored under. On plane 9, a value of 9 with two users passes, while 9 with none or 10
        // with two is reported.
        if ((r.KPEplane != 0) != (n > 0) || (r.KPEplane != 0 && r.KPEplane != p))
            fault(at() + " plane " + std::to_string(r.KPEplane) + " with " + std::to_string(n) + " users");
        for (int32_t k = 1; k <= n; ++k) {
            const auto& u = r.con_arr[static_cast<size_t>(k)];
            // Several connections may share the multiplexer, but they must all belong to the net
            // of the first user.
            if (u.net != r.con_arr[1].net) fault(at() + " serves " + net_str(u.net) + " and " + net_str(r.con_arr[1].net));
            // Connection 0 is accepted here, unlike in the ordinary route lists. A user whose net
            // does not exist has a fan-out of -1 and is reported whatever its connection number.
            if (u.con < 0 || u.con > fan_out(m, u.net))
                fault(at() + " serves connection " + std::to_string(u.con) + " of " + net_str(u.net));
        }
    }

    // Goes the other way, from the lists to the tables. This finds what the table pass cannot: a
    // table record names just one owner and index, so if two entries claim the same multiplexer,
    // at least one of them fails the comparison. The bound lines_end is exclusive.
    void lists(int32_t lines_end) {
        const auto& f = state.fabric;
        for (int32_t e = 1; e < lines_end && static_cast<size_t>(e) < m.KPE_array.size(); ++e) {
            const auto& E = m.KPE_array[static_cast<size_t>(e)];
            for (const bool inp : {false, true}) {
                const auto& arr = inp ? E.p_inp_mux_arr : E.p_route_mux_arr;
                for (int32_t o = 1; static_cast<size_t>(o) < arr.size(); ++o) {
                    const auto& L = arr[static_cast<size_t>(o)];
                    const Tnet owner{e, o};
                    const int32_t fo = fan_out(m, owner);
                    // a clock's feed to the bottom edge serves no connection of its own
                    const bool edge_feed = !inp && bottom_edge_feed(m, e, o);
                    const int32_t n = L[0].x;
                    auto name = [&] { return std::string(inp ? "input" : "route") + " list of " + net_str(owner); };
                    if (n < 0 || static_cast<size_t>(n) >= L.size()) {
                        if (n != 0) fault(name() + " counts " + std::to_string(n));
                        continue;
                    }
                    for (int32_t i = 1; i <= n; ++i) {
                        const Troute_rec& r = L[static_cast<size_t>(i)];
                        const Listed cons = listed(r);
                        auto at = [&] { return name() + " entry " + std::to_string(i); };
                        // An emptied slot must have given up its connections too. The remaining
                        // tests are skipped, as its coordinates are no position.
                        if (!live(r)) {
                            if (!cons.empty()) fault(at() + " is empty but lists connections");
                            continue;
                        }
                        if (cons.empty()) fault(at() + " lists no connection");
                        for (const int32_t c : cons)
                            if ((c < 1 && !(c == 0 && edge_feed)) || c > fo)
                                fault(at() + " lists connection " + std::to_string(c));
                        // A predecessor must stand earlier in the same list, with 0 for none:
                        // entry 3 may follow 0, 1 or 2. As the index falls with each step, a walk
                        // back along these links ends and cannot circle.
                        if (r.prev < 0 || r.prev >= i) {
                            fault(at() + " follows entry " + std::to_string(r.prev));
                        } else if (r.prev > 0) {
                            const Listed up = listed(L[static_cast<size_t>(r.prev)]);
                            // Whatever an entry serves has to pass through its predecessor, so an
                            // entry listing 1 and 2 behind one listing only 1 is reported for 2.
                            // An entry left hanging behind an emptied slot shows up here as well,
                            // since that slot lists nothing.
                            for (const int32_t c : cons)
                                if (!up.has(c))
                                    fault(at() + " lists connection " + std::to_string(c) + ", its predecessor " +
                                          std::to_string(r.prev) + " does not");
                        }
                        if (inp) {
                            // The position and pin are tested before the table is indexed with
                            // them; an entry outside is reported once and its lookup skipped.
                            if (!f.KPE_inp_pos.contains(r.x, r.y) || r.inpin < 0 || r.inpin > 12) {
                                fault(at() + " outside the table");
                                continue;
                            }
                            const auto& t = f.KPE_inp_pos(r.x, r.y).inp[static_cast<size_t>(r.inpin)];
                            // Owner and index must both match: the right net with another index
                            // means that the record points to a different entry of the same list.
                            if (t.net != owner || t.inp_mux_arr_idx != i)
                                fault(at() + " at " + std::to_string(r.x) + ":" + std::to_string(r.y) + "/" +
                                      std::to_string(r.inpin) + " is held by " + net_str(t.net) + " at entry " +
                                      std::to_string(t.inp_mux_arr_idx));
                        } else {
                            if (!f.nets_SB_arr.contains(r.x, r.y) || r.inpin < 0 || r.inpin > 12 || r.dir < 0 ||
                                r.dir > 4) {
                                fault(at() + " outside the table");
                                continue;
                            }
                            const auto& t =
                                f.nets_SB_arr(r.x, r.y)[static_cast<size_t>(r.inpin)][static_cast<size_t>(r.dir)];
                            if (t.net != owner || t.mux_arr_idx != i)
                                fault(at() + " at " + std::to_string(r.x) + ":" + std::to_string(r.y) + " plane " +
                                      std::to_string(r.inpin) + " dir " + std::to_string(r.dir) + " is held by " +
                                      net_str(t.net) + " at entry " + std::to_string(t.mux_arr_idx));
                        }
                    }
                }
            }
            routed(e, E);
        }
    }

    // Starts from the connections marked routed and checks that each one's sink input is held by
    // its net and lists it. This catches a connection whose mark outlived its routing, which
    // neither of the other walks looks at.
    void routed(int32_t e, const Lib_fpga::TKPE_Elem& E) {
        const auto& tab = E.p_netline_arr;
        for (int32_t o = 1; static_cast<size_t>(o) < tab.size(); ++o) {
            const auto& row = tab[static_cast<size_t>(o)];
            for (int32_t c = 1; c <= row[0].refline && static_cast<size_t>(c) < row.size(); ++c) {
                const Lib_fpga::Tnetref& t = row[static_cast<size_t>(c)];
                // Connections marked fix_routed and the select wires are passed over before the
                // lookup, so no input record is demanded for them.
                if (!t.routed || t.fix_routed || io_select_wire(m, e, o, t.refline)) continue;
                const auto& f = state.fabric;
                auto at = [&] { return "routed connection " + std::to_string(c) + " of " + net_str({e, o}); };
                if (!f.KPE_inp_pos.contains(t.pos_to.x, t.pos_to.y) || t.refpin < 0 || t.refpin > 12) {
                    fault(at() + " ends outside the table");
                    continue;
                }
                const auto& r = f.KPE_inp_pos(t.pos_to.x, t.pos_to.y).inp[static_cast<size_t>(t.refpin)];
                const Lib_fpga::T_route_row* L = list_of(m, {e, o}, true);
                // The order matters: the list and the index are proved usable here, so that the
                // entry can be read below without another test.
                if (r.net != Tnet{e, o} || L == nullptr || r.inp_mux_arr_idx < 1 ||
                    static_cast<size_t>(r.inp_mux_arr_idx) >= L->size()) {
                    fault(at() + ": its sink input is held by " + net_str(r.net));
                    continue;
                }
                if (!listed((*L)[static_cast<size_t>(r.inp_mux_arr_idx)]).has(c))
                    fault(at() + " is not listed by its sink input");
            }
        }
    }
};

// FNV-1a over the bytes of the fields.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    // Each value goes in as eight bytes, lowest first, whatever the width of its field, so
    // neighbouring fields cannot run together: 1 is fed as one byte of 1 and seven of 0. The
    // result depends on the order of the calls, so reordering fields changes every digest.
    void add(int64_t v) {
        for (int k = 0; k < 8; ++k) {
            h ^= static_cast<uint64_t>(v >> (8 * k)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void add(const Tnet& n) {
        add(n[0]);
        add(n[1]);
    }
};

}  // namespace

// A driver of kind 11 is decided by its output alone, whatever the sink; otherwise the driver must
// be of kind -10 and the sink of kind 11. An element number outside the array counts as kind 0 and
// so matches neither case.
bool io_select_wire(const Fpga_generic::TFPGA_generic& m, int32_t driver, int32_t out, int32_t sink) {
    const auto kind = [&](int32_t e) {
        return e >= 1 && static_cast<size_t>(e) < m.KPE_array.size() ? m.KPE_array[static_cast<size_t>(e)].special_comp : 0;
    };
    if (kind(driver) == 11) return out == 3 || out == 4;
    return kind(driver) == -10 && kind(sink) == 11;
}

// Returns an empty string when nothing is wrong. The area limits only the walk over the tables;
// the lists of elements 1 to lines_end - 1 are checked wherever their entries lie.
std::string check_route_tables(const Fpga_generic::TFPGA_generic& m, int32_t lines_end, int32_t max_free_cnt,
                               const RouteCheckArea& area) {
    Checker c{m, {}};
    c.tables(max_free_cnt, area);
    c.lists(lines_end);
    return c.out.str();
}

// The digests come column by column, with y running fastest. If y runs from -1 to 3, each column
// takes five, and index 7 is the second column's position at y 1. Two results can be compared
// index by index only while the table keeps its bounds.
std::vector<uint64_t> route_table_digests() {
    const auto& f = state.fabric;
    const auto& S = f.nets_SB_arr;
    std::vector<uint64_t> v;
    for (int32_t x = S.lo_x(); x <= S.hi_x(); ++x) {
        for (int32_t y = S.lo_y(); y <= S.hi_y(); ++y) {
            Digest d;
            for (const auto& plane : S(x, y))
                for (const auto& r : plane) {
                    d.add(r.net);
                    d.add(r.maze_net);
                    d.add(r.KPE_out);
                    d.add(r.KPE_drive_out);
                    for (const int64_t w : {int64_t{r.attrib}, int64_t{r.conf_sb_mux}, int64_t{r.conf_sb_drive},
                                            int64_t{r.mux_arr_idx}, r.maze_nr, int64_t{r.quiet}})
                        d.add(w);
                }
            if (f.KPE_inp_pos.contains(x, y)) {
                const auto& P = f.KPE_inp_pos(x, y);
                for (size_t i = 0; i < P.inp.size(); ++i) {
                    const auto& r = P.inp[i];
                    // The maze fields and the reserve count of an input are read from the side
                    // view, the others from the record itself.
                    const auto& h = f.inp_hot.at(i)(x, y);
                    d.add(r.net);
                    d.add(r.net_i);
                    d.add(h.maze_net);
                    // the entry index of an input nobody holds means nothing
                    const int64_t idx = r.net[0] == 0 ? 0 : r.inp_mux_arr_idx;
                    for (const int64_t w : {int64_t{h.resv_cnt}, int64_t{r.attrib}, int64_t{r.mux}, int64_t{r.conf_i_mux},
                                            idx, int64_t{r.con_to_inp}, h.maze_nr, int64_t{r.quiet}})
                        d.add(w);
                    d.add(r.free_arr[0][0]);
                    for (size_t k = 1; k < r.free_arr.size(); ++k) {
                        d.add(r.free_arr[k][0]);
                        d.add(r.free_arr[k][0] == 0 ? 0 : r.free_arr[k][1]);  // a free source's pin means nothing
                    }
                }
                for (const int32_t w : P.cnt_arr) d.add(w);
                d.add(P.max_cnt);
                d.add(P.max_inp);
            }
            if (f.KPE_OUTMUX_arr.contains(x, y))
                for (int32_t p = 9; p <= 12; ++p) {
                    const auto& r = f.KPE_OUTMUX_arr(x, y)[p];
                    for (const int32_t w : {r.KPEplane, r.conf_out_mux, r.coll_cnt, r.repl_cnt, r.quiet}) d.add(w);
                    // The length and all slots go in, including slot 0 with the count and any
                    // leftovers beyond it. Two states with the same users can therefore differ in
                    // digest if one still carries old slots.
                    d.add(static_cast<int64_t>(r.con_arr.size()));
                    for (const auto& u : r.con_arr) {
                        d.add(u.net);
                        d.add(u.con);
                    }
                }
            v.push_back(d.h);
        }
    }
    return v;
}

}  // namespace TestSupport
