// Scoring of bridge and duplicate candidates and their placement on legal
// sites, with the sink pin permutation that follows.
#include <algorithm>
#include <string>
#include <utility>

#include "chip/fpga_generic.h"
#include "chip/kpe_pin_sym.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/sort_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

using Caeconst::Tnetline;

// Ring limit of the site searches in placing mode and of the scoring.
constexpr int32_t site_rings = 22;
// An outpin value apart from the real outputs 1 and 2. It tells KPEs_Insert_Bridges to enter the
// element in both layers of the chosen site.
constexpr int32_t both_layers = 200;

// Input word k of a netline; words beyond its inputs read as open.
int32_t input_of(const Tnetline& S, int32_t k) {
    if (k < 1 || S.empty() || k > S[0] || static_cast<size_t>(k) >= S.size()) return 0;
    return S[static_cast<size_t>(k)];
}
bool connected(int32_t ref) { return Fpga_generic::input_used(ref); }
// The result 9 means that none of the inputs 1..8 is connected. Check_Bridge_Insert_net compares
// it with 8 before using it as an index into the netline.
int32_t first_connected_input(const Tnetline& S) {
    for (int32_t k = 1; k <= 8; ++k)
        if (connected(input_of(S, k))) return k;
    return 9;
}
// Inputs 1..8 fall into two halves, 1..4 and 5..8, and the twin has the same place in the other
// half: 3 gives 7 and 7 gives 3.
int32_t twin(int32_t p) { return p <= 4 ? p + 4 : p - 4; }
// Added to a group position, this gives the input in the same half as p. For p = 7 and group
// position 2 the offset is 4 and the target is input 6.
int32_t half_offset(int32_t p) { return p <= 4 ? 0 : 4; }
int32_t sink_pin(int32_t ref) { return Fpga_utils::Pin(ref & 0x1FF); }
// The result is used as an input number: an element on this site feeds its sinks on input a or a +
// 4. Moving an element to another group position therefore means moving its sinks' pins as well.
int32_t group_of(Tpos p) { return Fpga_generic::KPEinput_4group_pos(p.x, p.y); }

// Indexes of the fan-out entries of all outputs, in netline order.
template <class F>
void fanout_walk(const Tnetline& S, F&& visit) {
    if (S.empty()) return;
    // Word 0 is the input count, followed by the inputs and two words of the first output, so with
    // 8 inputs the fan-out starts at index 11. A -2 ends one output's entries and -4 ends the
    // netline. For a -2 at index 14 the skip leads to 16 and the loop step to 17, the next
    // output's first entry.
    for (size_t i = static_cast<size_t>(S[0]) + 3; i < S.size() && S[i] != -4; ++i) {
        if (S[i] == -2) {
            i += 2;  // past the next output's header and type word
            continue;
        }
        if (!visit(S[i])) return;
    }
}

// The sites around centre in spiral order, rings 1..R and then (R + 1, R),
// the centre never; visit returns false to stop. When farther() holds at
// that point the walk goes on ring by ring until it has covered the chip.
template <class F, class G>
void site_walk(const Fpga_generic::TFPGA_generic& m, Tpos centre, int32_t R, F&& visit, G&& farther) {
    int32_t x = 0, y = 0, dx = 1, dy = 0, ring = 0, limit = R;
    do {
        Fpga_generic::next_spiral(x, y, dx, dy, ring);
        const Tpos P{centre.x + x, centre.y + y};
        // Positions off the core or without a KPEpos entry are passed over, but they still advance
        // the spiral, so the ring number stays a measure of distance.
        if (m.check_on_die_core(P.x, P.y) && m.KPEpos.contains(P.x, P.y) && !visit(P)) return;
        // Asked after the visit, so farther() already knows the result of the last site. The test
        // limit == R stops the limit from being worked out again once it has grown. The new limit
        // is the distance to the farthest edge: centre.x = 10 with xsize = 160 gives at least 150.
        // If no edge lies beyond R, the limit stays and the walk ends.
        if (ring > limit && limit == R && farther())
            limit = std::max({R, centre.x - 1, m.xsize - centre.x, centre.y - 1, m.ysize - centre.y});
    } while (ring <= limit);
}

void dec_column(std::vector<int32_t>& cnt, int32_t x) {
    if (x >= 0 && static_cast<size_t>(x) < cnt.size()) cnt[static_cast<size_t>(x)] -= 1;
}

}  // namespace

// True when a has more suitable sites than b and so belongs behind it. Equal scores give false
// both ways, which leaves the order of ties to the sort.
bool sort_bridge_cmp(const Tbridge& a, const Tbridge& b) { return a.score > b.score; }

// Decides whether one sink connection of netindex could be served from bridge_pos, without
// changing anything. The sink keeps its half but moves to the input of the bridge's group
// position: pin 7 with a = 2 asks for input 6. If the same signal also drives the twin pin 3,
// input 2 has to be available too.
bool TFPGA_route::Check_Bridge_Insert_ref(int32_t netindex, int32_t netref, Tpos bridge_pos, bool& double_drive) {
    Fpga_generic::TFPGA_generic& m = model();
    const int32_t a = group_of(bridge_pos);
    const int32_t s = Fpga_utils::line(netref), p = sink_pin(netref);
    // Pins above 8 and special components put no demand on the position. double_drive is not
    // written on this path, so callers must set it to false beforehand.
    if (p > 8 || elem(s).special_comp != 0) return true;
    const Tnetline& S = Newnet::netline_of(*m.Net, s);
    double_drive = connected(input_of(S, p)) && input_of(S, p) == input_of(S, twin(p));
    const Tpos home = elem(s).place_pos;
    // A sink whose position has no KPEpos entry gets an empty site, so the occupancy test passes
    // and the decision rests on interchangeability alone.
    const Fpga_generic::T2lint site =
        m.KPEpos.contains(home.x, home.y) ? m.KPEpos(home.x, home.y) : Fpga_generic::T2lint{0, 0};
    // Input a + o of both halves of the sink's site must be free or the bridge's own.
    auto free_at = [&](int32_t o) {
        // Both layers are examined, because the element sharing the sink's site may hold the
        // wanted input for another net even when the sink itself does not.
        for (const int32_t e : site) {
            if (e <= 0 || e >= Fpga_generic::no_site) continue;
            const int32_t w = input_of(Newnet::netline_of(*m.Net, e), a + o);
            if (connected(w) && Fpga_utils::line(w) != netindex) return false;
        }
        return true;
    };
    const int32_t o = half_offset(p);
    // the connection moves onto input a + o: only where the sink's logic reads both alike
    if (!free_at(o) || !Kpe_pin_sym::inputs_interchangeable(m, s, p, a + o)) return false;
    if (!double_drive) return true;
    // 4 - o is the offset of the other half: with o = 4 the twin connection needs input a + 0,
    // with o = 0 it needs a + 4.
    return free_at(4 - o) && Kpe_pin_sym::inputs_interchangeable(m, s, twin(p), a + 4 - o);
}

// Tests a whole bridge against one site: layer 2 must be open, the bridge's input must not clash
// with the layer-1 element, and each sink must accept the position. This is not a pure query. It
// can move the bridge's own input to the twin pin, and that move stays in the netlist even if a
// sink then refuses the site, so input numbers read before the call may be out of date.
bool TFPGA_route::Check_Bridge_Insert_net(int32_t netindex, Tpos bridge_pos) {
    Fpga_generic::TFPGA_generic& m = model();
    const int32_t inp = first_connected_input(Newnet::netline_of(*m.Net, netindex));
    if (!m.KPEpos.contains(bridge_pos.x, bridge_pos.y)) return false;
    const Fpga_generic::T2lint site = m.KPEpos(bridge_pos.x, bridge_pos.y);
    const int32_t l1 = site[0], l2 = site[1];
    // A bridge goes into layer 2, so an element there rules the site out, whatever layer 1 holds.
    if (l2 >= 1) return false;
    // A bridge without a driver has no input to clash with the layer-1 element.
    if (l1 > 0 && l1 < Fpga_generic::no_site && inp <= 8) {
        const int32_t alt = twin(inp);
        const Tnetline& L1 = Newnet::netline_of(*m.Net, l1);
        // Both elements would share the site's inputs, so the bridge needs an input that the
        // layer-1 element leaves open, either its present one or the twin.
        const bool inp_ok = !connected(input_of(L1, inp));
        const bool inp_alt_ok = !connected(input_of(L1, alt));
        if (!inp_ok && !inp_alt_ok) return false;
        // The driver and its output pin come from the bridge's present input word, so they have to
        // be read before Move_Pinref changes that word.
        Tnetline& B = Newnet::netline_of(*m.Net, netindex);
        const int32_t ref = B[static_cast<size_t>(inp)];
        const int32_t d = Fpga_utils::line(ref), q = sink_pin(ref);
        int32_t demand = 0;
        if (d > 0 && static_cast<size_t>(d) < m.KPE_array.size()) {
            const auto& B_pos = elem(d).p_B_pos;
            if (static_cast<size_t>(q) < B_pos.size()) demand = B_pos[static_cast<size_t>(q)][0];
        }
        // Of two free inputs the bridge takes the other one every second time.
        if (demand <= 1 && inp_alt_ok && (!inp_ok || Fpga_utils::Toggle(1)))
            Reduce::Move_Pinref(*m.Net, B, inp, B, alt);
    }
    const int32_t a = group_of(bridge_pos);
    bool ok = true;
    // Stops at the first sink that refuses. A bridge without fan-out entries passes, since ok
    // starts as true.
    fanout_walk(Newnet::netline_of(*m.Net, netindex), [&](int32_t w) {
        const int32_t s = Fpga_utils::line(w), p = sink_pin(w);
        if (elem(s).dupl_of_net == -1) {
            bool double_drive = false;
            // A sink in layer 1 of this very site is refused, so a bridge does not share a site
            // with an element it drives.
            ok = s != l1 && Check_Bridge_Insert_ref(netindex, w, bridge_pos, double_drive);
        } else {
            // Duplicates are not offered a pin exchange here. They must already take the signal on
            // the input that the group position serves, in either half.
            ok = p == a || p == a + 4;
        }
        return ok;
    });
    return ok;
}

// Works in two modes. With test_cnt > 0 it walks that many rings and counts the suitable sites for
// scoring. With test_cnt = 0 it stops at the first good site within search_cnt rings and returns
// it in start_ex_pos, with found_cnt as 0 or 1. Both modes go through Check_Bridge_Insert_net and
// can therefore move the bridge's input pin.
void TFPGA_route::KPEs_Test_Insert_Bridge(int32_t netindex, int32_t flex, int32_t test_cnt, int32_t search_cnt,
                                          int32_t& outpin, int32_t& found_cnt, int32_t& found_cnt_empty,
                                          Tpos& start_ex_pos) {
    Fpga_generic::TFPGA_generic& m = model();
    // Bridges use output 2, which KPEs_Insert_Bridges translates into layer 2 of the site.
    outpin = 2;
    found_cnt = 0;
    found_cnt_empty = 0;
    start_ex_pos = Tpos{};
    const bool counting = test_cnt > 0;
    int32_t s = 0, p = 0;
    {
        const Tnetline& B = Newnet::netline_of(*m.Net, netindex);
        const size_t first = static_cast<size_t>(Newnet::Search_output(B, 2)) + 2;
        // An output without entries leaves s and p at 0, and the extra look at the sink's inputs
        // further down is then skipped.
        if (first < B.size() && B[first] != -2 && B[first] != -4) {
            s = Fpga_utils::line(B[first]);
            p = sink_pin(B[first]);
        }
    }
    const int32_t k = first_connected_input(Newnet::netline_of(*m.Net, netindex));
    const Tpos centre = elem(netindex).place_pos;
    const int32_t own_group = group_of(centre);
    bool recorded = false;
    site_walk(m, centre, counting ? test_cnt : search_cnt, [&](Tpos P) {
        const Fpga_generic::T2lint site = m.KPEpos(P.x, P.y);
        const int32_t l1 = site[0], l2 = site[1];
        if (l2 >= 1 && l1 == l2) return true;
        // Without flex the bridge must stay at its present group position; with flex any group
        // position is open to it.
        if (flex == 0 && group_of(P) != own_group) return true;
        if (!Check_Bridge_Insert_net(netindex, P)) return true;
        if (l1 > 0 && connected(input_of(Newnet::netline_of(*m.Net, l1), k))) return true;
        if (l2 != 0) return true;
        // Recorded before the look at the sink's inputs, so a site that fails that look remains as
        // a fallback. A later site overwrites it, and the search returns the last one recorded.
        start_ex_pos = P;
        recorded = true;
        ++found_cnt_empty;
        if (s > 0 && p <= 8) {
            // Both matching inputs of the sink held by other nets: keep looking.
            const int32_t a = group_of(P);
            const Tnetline& S = Newnet::netline_of(*m.Net, s);
            const int32_t wa = input_of(S, a), wb = input_of(S, a + 4);
            // Such a site raises found_cnt_empty but not found_cnt, so it does not add to the
            // score in counting mode.
            if (connected(wa) && connected(wb) && Fpga_utils::line(wa) != netindex &&
                Fpga_utils::line(wb) != netindex)
                return true;
        }
        if (!counting) return false;
        ++found_cnt;
        // One recorded site, even a fallback, is enough to keep the search from spreading over the
        // rest of the chip.
        return true;
    }, [&] { return !counting && !recorded; });  // near rings full: the rest of the chip
    if (!counting) found_cnt = recorded ? 1 : 0;
}

// Counterpart of KPEs_Test_Insert_Bridge for duplicates, with the same two modes. It differs in
// starting from the middle of the duplicate's neighbours, in choosing the layers by the outputs in
// use, and in leaving the netlist as it is.
void TFPGA_route::KPEs_Test_Insert_Duplicate(int32_t netindex, int32_t /*flex*/, int32_t test_cnt,
                                             int32_t search_cnt, int32_t& outpin, int32_t& found_cnt,
                                             int32_t& found_cnt_empty, Tpos& start_ex_pos) {
    Fpga_generic::TFPGA_generic& m = model();
    found_cnt = 0;
    found_cnt_empty = 0;
    start_ex_pos = Tpos{};
    outpin = 0;
    const bool counting = test_cnt > 0;
    const Tnetline& D = Newnet::netline_of(*m.Net, netindex);
    const Tpos own = elem(netindex).place_pos;

    // The layers the duplicate needs: those its source fills, where it has fan-out.
    int32_t use1 = 0, use2 = 0;
    {
        const Tpos src_pos = elem(elem(netindex).dupl_of_net).place_pos;
        const Fpga_generic::T2lint src = m.KPEpos.contains(src_pos.x, src_pos.y) ? m.KPEpos(src_pos.x, src_pos.y)
                                                                                : Fpga_generic::T2lint{0, 0};
        const int32_t outs = std::min(Newnet::Cnt_out(&D), 2);
        for (int32_t j = 1; j <= outs; ++j) {
            // A source that fills both layers with one element makes every output examined count
            // as used, even without fan-out. If only output 2 has fan-out and the source's layers
            // differ, use1 stays 0, use2 becomes netindex and outpin is 2.
            if (m.FO(netindex, j) > 0 || src[0] == src[1]) {
                (j == 1 ? use1 : use2) = netindex;
                outpin = j;
            }
        }
        // Without fan-out on either output it is entered whole, so it needs an empty site.
        if (use1 == use2) {
            use1 = use2 = netindex;
            outpin = both_layers;
        }
    }

    // Centre: mean of the placed neighbours, kept at the duplicate's group position.
    int64_t sum_x = 0, sum_y = 0, cnt = 0;
    auto add = [&](int32_t L) {
        // References that do not lead to a component with a KPE_array entry are left out of the
        // mean, as are special components other than 0 and 1.
        if (L <= 0 || L >= Newnet::component_end() || static_cast<size_t>(L) >= m.KPE_array.size()) return;
        const Lib_fpga::TKPE_Elem& r = elem(L);
        if (r.special_comp != 0 && r.special_comp != 1) return;
        sum_x += r.place_pos.x;
        sum_y += r.place_pos.y;
        ++cnt;
    };
    fanout_walk(D, [&](int32_t w) {
        add(Fpga_utils::line(w));
        return true;
    });
    for (int32_t i = 1; i <= 8; ++i)
        if (connected(input_of(D, i))) add(Fpga_utils::line(input_of(D, i)));
    Tpos centre = own;  // no placed neighbour: stays where it was put
    if (cnt > 0) {
        // Clearing the lowest bit and adding that of the own position keeps the parity of the
        // coordinate. A mean of 37 becomes 36 for own.x = 12 and 37 for own.x = 13.
        centre.x = static_cast<int32_t>((sum_x / cnt) & ~int64_t{1}) + (own.x & 1);
        centre.y = static_cast<int32_t>((sum_y / cnt) & ~int64_t{1}) + (own.y & 1);
    }
    const int32_t a = group_of(own);

    bool found = false;
    site_walk(m, centre, counting ? test_cnt : search_cnt, [&](Tpos P) {
        const Fpga_generic::T2lint site = m.KPEpos(P.x, P.y);
        const int32_t p1 = site[0], p2 = site[1];
        if (p2 >= Fpga_generic::no_site) return true;
        bool room = false;
        if (p1 == 0 && p2 == 0) {
            // Counted before the group test below, so found_cnt_empty includes empty sites at
            // other group positions, while found_cnt does not.
            ++found_cnt_empty;
            room = true;
        } else {
            // A half-used site will do only if the duplicate needs a single layer and that layer
            // is free. With both use1 and use2 set, neither alternative holds and an empty site is
            // required. The KPE_match calls then check each layer pair as it would be after
            // placement.
            room = ((use1 == 0 && p2 == 0) || (p1 == 0 && use2 == 0)) && m.KPE_match(p1, use2) &&
                   m.KPE_match(use1, p2);
        }
        if (!room || group_of(P) != a) return true;
        start_ex_pos = P;
        found = true;
        if (!counting) return false;
        ++found_cnt;
        return true;
    }, [&] { return !counting && !found; });
    if (!counting) found_cnt = found ? 1 : 0;
}

// Places the candidates in list order. Each site is searched afresh, since earlier placements have
// taken sites and moved pins since the scoring. For each success the sinks' pins are corrected
// first, then the site, the column counters and the element's position are updated. Failures are
// collected, so that one run reports them all before it stops.
void TFPGA_route::KPEs_Insert_Bridges(const Tbridge_arr& bridge_score_arr, int32_t flex) {
    Fpga_generic::TFPGA_generic& m = model();

    // Every sink of the placed element takes its signal on the input that
    // its group position serves.
    auto Correct_bridge_pos = [&](int32_t netindex, int32_t bridge_type, Tpos start_ex_pos) {
        const int32_t g = group_of(start_ex_pos);
        // Walked by index: the exchanges rewrite entries of this list (a
        // twin exchange also a later one) but never reorder it.
        std::vector<size_t> entries;
        {
            const Tnetline& E = Newnet::netline_of(*m.Net, netindex);
            for (size_t i = E.empty() ? 0 : static_cast<size_t>(E[0]) + 3; i < E.size() && E[i] != -4; ++i) {
                if (E[i] == -2)
                    i += 2;
                else
                    entries.push_back(i);
            }
        }
        for (const size_t idx : entries) {
            const int32_t w = Newnet::netline_of(*m.Net, netindex)[idx];
            const int32_t s = Fpga_utils::line(w), p = sink_pin(w);
            if (p > 8) continue;
            const int32_t o = half_offset(p);
            bool double_drive = false;
            if (bridge_type == 1) {
                // Checked again although the search accepted the site, because exchanges made for
                // earlier entries of this list may have changed the inputs of this sink or its
                // neighbour.
                const bool accepts = elem(s).dupl_of_net == -1
                                         ? Check_Bridge_Insert_ref(netindex, w, start_ex_pos, double_drive)
                                         : (p == g || p == g + 4);
                if (!accepts)
                    route_stop("FATAL ERROR: Bridge " + std::to_string(netindex) + " to drive " + std::to_string(s) +
                               " could not be inserted");
            }
            // The signal already arrives on the right input of its half, so no exchange is needed.
            if (p == g + o) continue;
            // a sink whose logic reads the two inputs apart keeps its input
            if (!Kpe_pin_sym::inputs_interchangeable(m, s, p, g + o) ||
                (double_drive && !Kpe_pin_sym::inputs_interchangeable(m, s, twin(p), g + 4 - o)))
                continue;
            m.Exchange_Pins_KPE(s, p, g + o);
            // The second connection of a doubly driven sink follows in the other half. With p = 3
            // and g = 2 the first exchange swaps inputs 3 and 2, this one 7 and 6.
            if (double_drive) m.Exchange_Pins_KPE(s, twin(p), g + 4 - o);
            for (int32_t i = 1; i <= 8; ++i) {
                const int32_t r = input_of(Newnet::netline_of(*m.Net, s), i);
                if (!connected(r)) continue;
                const int32_t d = Fpga_utils::line(r);
                if (d <= 0 || static_cast<size_t>(d) >= m.KPE_array.size()) continue;
                auto& I_free = elem(d).I_free;
                std::swap(I_free[static_cast<size_t>(p)], I_free[static_cast<size_t>(g + o)]);
            }
        }
    };

    // Whether some site of the chip still has the layers e needs free at a
    // group position it may take, whatever its sinks say.
    auto room_left = [&](int32_t e, int32_t bridge_type, int32_t fl, int32_t outpin) {
        const int32_t a = group_of(elem(e).place_pos);
        for (int32_t x = 1; x <= m.xsize; ++x)
            for (int32_t y = 1; y <= m.ysize; ++y) {
                if (!m.check_on_die_core(x, y) || !m.KPEpos.contains(x, y)) continue;
                // Duplicates are tied to their group position in either mode, bridges only without
                // flex.
                if ((bridge_type != 1 || fl == 0) && group_of(Tpos{x, y}) != a) continue;
                const Fpga_generic::T2lint site = m.KPEpos(x, y);
                if (bridge_type != 1 && site[1] >= Fpga_generic::no_site) continue;
                const bool l1_free = site[0] == 0, l2_free = site[1] == 0;
                if (bridge_type == 1 ? l2_free
                                     : (outpin == 1 ? l1_free : outpin == 2 ? l2_free : l1_free && l2_free))
                    return true;
            }
        return false;
    };

    // Element 0 carries the number of entries in its netindex; the entries themselves start at 1.
    const int32_t n = bridge_score_arr.empty() ? 0 : bridge_score_arr[0].netindex;
    int32_t failed = 0, no_room = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const Tbridge& entry = bridge_score_arr.at(static_cast<size_t>(i));
        const int32_t e = entry.netindex;
        int32_t outpin = 0, found_cnt = 0, found_cnt_empty = 0;
        Tpos P;
        // test_cnt = 0 selects the search mode, so found_cnt comes back as 0 or 1 and P is the
        // site to use.
        if (entry.bridge_type == 1)
            KPEs_Test_Insert_Bridge(e, flex, 0, site_rings, outpin, found_cnt, found_cnt_empty, P);
        else
            KPEs_Test_Insert_Duplicate(e, flex, 0, site_rings, outpin, found_cnt, found_cnt_empty, P);
        Lib_fpga::TKPE_Elem& r = elem(e);
        if (found_cnt == 0) {
            Console::writeln(std::string(flex == 0 ? "FATAL ERROR: Bridge" : "FATAL ERROR: Flex-Bridge") +
                             " not implementable: Pos: x" + std::to_string(r.place_pos.x) + "y" +
                             std::to_string(r.place_pos.y) + "  Net: " + std::to_string(e));
            ++failed;
            if (!room_left(e, entry.bridge_type, flex, outpin)) ++no_room;
            continue;
        }
        // The hook runs while the sinks still have their old pins and the site is not yet entered.
        if (state.test_before_pin_correction) state.test_before_pin_correction(e, P);
        Correct_bridge_pos(e, entry.bridge_type, P);
        Fpga_generic::T2lint& site = m.KPEpos(P.x, P.y);
        if (outpin == both_layers || outpin == 1) site[0] = e;
        if (outpin == both_layers || outpin == 2) site[1] = e;
        dec_column(state.x_unused_cnt, P.x);
        // Must come before place_pos is overwritten, because the column counted here is the one
        // the element is leaving, while x_unused_cnt belongs to the column it moves to.
        dec_column(flex == 0 ? state.x_bridge_cnt : state.x_fl_bridge_cnt, r.place_pos.x);
        r.place_pos = P;
        r.home_pos = P;
        r.place_attrib |= 4;
    }
    if (failed > 0) {
        const std::string summary = "FATAL ERROR: " + std::to_string(failed) + " Bridges could not be inserted";
        // If each failed element still had a free layer somewhere, the stop gives just the total.
        // Otherwise the total is printed and the stop names the share without room: 5 failures
        // with no_room = 2 report a full chip for 2 of them.
        if (no_room == 0) route_stop(summary);
        Console::writeln(summary);
        route_stop("FATAL ERROR: Chip full: no free site left on the chip for " + std::to_string(no_room) +
                   " of them");
    }
}

// Builds the list that KPEs_Insert_Bridges works through. The candidates are split by I_free[0]:
// flex = 0 takes those with at most 1, any other flex those with more, so each candidate belongs
// to exactly one of the two modes.
void TFPGA_route::KPEs_Score_Bridges(const Tbridge_arr& bridge_arr, Tbridge_arr& bridge_score_arr, int32_t flex) {
    Fpga_generic::TFPGA_generic& m = model();
    const int32_t n = bridge_arr.empty() ? 0 : bridge_arr[0].netindex;
    // Sized for the case that all candidates qualify. Slots behind the final count keep their
    // default values, so readers must go by the count in element 0.
    bridge_score_arr.assign(static_cast<size_t>(n) + 1, Tbridge{});
    int32_t c = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t b = bridge_arr.at(static_cast<size_t>(i)).netindex;
        const int32_t free_cnt = std::as_const(elem(b)).I_free[0];
        if (flex == 0 ? free_cnt > 1 : free_cnt <= 1) continue;
        int32_t outpin = 0, found_cnt = 0, found_cnt_empty = 0;
        Tpos unused;
        // Bits 22..27 of the type value tell the two kinds apart: 26 there means a bridge,
        // anything else is handled as a duplicate.
        const bool bridge = ((static_cast<uint32_t>(m.KPE_type_val(b)) >> 22) & 0x3F) == 26;
        if (bridge)
            KPEs_Test_Insert_Bridge(b, flex, site_rings, 0, outpin, found_cnt, found_cnt_empty, unused);
        else
            KPEs_Test_Insert_Duplicate(b, flex, site_rings, 0, outpin, found_cnt, found_cnt_empty, unused);
        ++c;
        bridge_score_arr[static_cast<size_t>(c)] = Tbridge{b, found_cnt, found_cnt_empty, bridge ? 1 : 2,
                                                           elem(b).place_pos};
    }
    bridge_score_arr[0].netindex = c;
    // Fewest suitable sites first; ties in the order this sort leaves them.
    Sort_generic::QuickSort(bridge_score_arr, 1, c, sort_bridge_cmp);
}

}  // namespace Fpga_route
