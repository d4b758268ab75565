// Hold repairs on the data path of a timing path whose hold margin is too
// small: detour multiplexers in the path's routes, routing them again the
// long way, or a pass-through KPE cut into one of its data connections.
#include <algorithm>
#include <numeric>

#include "chip/fpga_generic_delay.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/fanout_index.h"
#include "netlist/netline_edit.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

using Fpga_utils::line;
using Fpga_utils::Pin;

// Type words passed to Insert_netline for the new element, one for each layer it can stand on.
// They are written as unsigned and cast because their top bit is set.
constexpr int32_t kpe_pass_layer1 = static_cast<int32_t>(0xC0000002u);
constexpr int32_t kpe_pass_layer2 = static_cast<int32_t>(0xC0020000u);

// A hold margin is decided by the faster edge, so the smaller of rise and fall counts: rise 120
// and fall 90 give 90. The clamp keeps delay_mode within the indices 0 to 2.
int32_t min_at_mode(const Lib_fpga::T_delay& d) {
    const auto m = static_cast<size_t>(std::clamp(Fpga_generic::state.delay_mode, 0, 2));
    return std::min(d.rise[m], d.fall[m]);
}

bool data_input(int32_t pin) { return pin < 16 && pin >= 1 && pin <= 8; }

// The reference in input word pin of line l; 0 where it has none.
int32_t input_ref(const Caeconst::Tnetmain& net, int32_t l, int32_t pin) {
    // A line number outside the components or a line that holds nothing yields 0, so callers may
    // pass on what a path record says without testing it first.
    if (l < 1 || l >= Newnet::component_end() || net.netline(l) == nullptr) return 0;
    const Caeconst::Tnetline& S = Newnet::netline_of(net, l);
    if (pin < 1 || S.empty() || pin > S[0] || static_cast<size_t>(pin) >= S.size()) return 0;
    const int32_t r = S[static_cast<size_t>(pin)];
    // Open and constant inputs have no driver to walk back to, so they count as no reference and
    // end the walk in path_connections.
    return Newnet::is_open_or_const(r) ? 0 : r;
}

// The path's connections from the capturing element back: (driver, sink)
// pairs for k = 1 .. d[0] - 1, cut where a sink input holds no element.
struct PathCon {
    Tnet driver, sink;
};
// Walks back through the input pins in r.d: the driver found at one pin becomes the next sink.
// With d = {3, a, b, c} the first pair is found through input a of the capturing element, the
// second through input b of that driver, and c is never looked up. first_pin only sets the pin
// recorded for the first sink; its driver is looked up through r.d[1].
std::vector<PathCon> path_connections(const Caeconst::Tnetmain& net, const Lib_fpga::T_STA_rec& r, int32_t first_pin) {
    std::vector<PathCon> v;
    // The count in d[0] is cut to what the vector holds, so that reading entry k + 1 below stays
    // inside it.
    const int32_t n = r.d.empty() ? 0 : std::min<int32_t>(r.d[0], static_cast<int32_t>(r.d.size()) - 1);
    Tnet sink{line(r.n_to_ref), first_pin};
    for (int32_t k = 1; k <= n - 1; ++k) {
        const int32_t ref = input_ref(net, sink[0], r.d[static_cast<size_t>(k)]);
        if (ref == 0) break;
        const Tnet driver{line(ref), Pin(ref & 0x1FF)};
        if (driver[0] >= Newnet::component_end()) break;
        v.push_back({driver, sink});
        sink = {driver[0], r.d[static_cast<size_t>(k + 1)]};
    }
    return v;
}

// Needed multiplexers of record r; 0 where none are, or the delay data cannot tell.
int32_t needed_muxes_of(const Lib_fpga::T_STA_rec& r, int32_t i) {
    const auto& db = Lib_fpga::state.Pdel_file;
    const int32_t per_mux = db ? min_at_mode(db->del_min_route_SB.val) : 0;
    // needed_skew_muxes divides by this value, so a zero or negative delay, or missing delay data,
    // gives the record up with a warning.
    if (per_mux <= 0) {
        Console::writeln("WARNING: delay entry del_min_route_SB is " + std::to_string(per_mux) +
                         " ps; skew path " + std::to_string(i) + " is not repaired");
        return 0;
    }
    // Hold is taken off a copy; the record itself is const and keeps its delay.
    Lib_fpga::T_delay d = r.del;
    Fpga_generic::sub_delays(d, Fpga_generic::Get_hold(r.n_to_type), false);
    return needed_skew_muxes(min_at_mode(d), db->fix_skew_del, per_mux);
}

}  // namespace

// Division truncates and one is added, so an exact multiple still ends above the threshold: margin
// -20, threshold 100 and 60 per multiplexer give 120 / 60 + 1 = 3, which lifts the margin to 160,
// where 2 would only reach 100. The result drops below 1 once the margin exceeds the threshold by
// at least per_mux. The 64-bit difference cannot overflow; per_mux must be positive.
int32_t needed_skew_muxes(int32_t margin, int32_t threshold, int32_t per_mux) {
    return static_cast<int32_t>((static_cast<int64_t>(threshold) - margin) / per_mux + 1);
}

// Works out for each record how many multiplexers are needed and collects them along the path's
// connections in up to two attempts: first by adding multiplexers to the existing routes, then by
// ripping routes up and routing them again with long connections asked for. The netlist stays as
// it is.
void TFPGA_route::route_data_skew(const Lib_fpga::T_STA_inp_arr& skew_arr) {
    const Caeconst::Tnetmain& net = *model().Net;
    auto fanout_entry = [&](const Tnet& d, int32_t j) -> const Tnetref& {
        return elem(d[0]).p_netline_arr[static_cast<size_t>(d[1])][static_cast<size_t>(j)];
    };
    state.skew_long_connect = true;
    state.local_skew_long_connect = true;
    // A net in this list is passed over for later records, so a route that completed one repair is
    // not changed again for another.
    std::vector<Tnet> used;  // drivers that fixed a record
    // Records count from 1, so the last usable index is size - 1; an empty array gives -1 and the
    // loop does not run.
    const int32_t n = std::min<int32_t>(Lib_fpga::path_count(skew_arr), static_cast<int32_t>(skew_arr.size()) - 1);
    for (int32_t i = 1; i <= n; ++i) {
        const Lib_fpga::T_STA_rec& r = skew_arr[static_cast<size_t>(i)];
        const int32_t c = needed_muxes_of(r, i);
        if (c < 1) continue;
        const std::vector<PathCon> cons = path_connections(net, r, Pin(r.n_to_ref & 0x1FF));
        int32_t added = 0;
        // The count in added carries over from one connection and attempt to the next, so the
        // second attempt only has to supply what the first left short.
        for (int32_t attempt = 1; attempt <= 2 && added < c; ++attempt) {
            for (const PathCon& pc : cons) {
                const Fpga_utils::Tarr list = search_connections(pc.driver, pc.sink);
                if (list.empty() || std::find(used.begin(), used.end(), pc.driver) != used.end()) continue;
                const int32_t k = con_count(list);
                if (attempt == 1) {
                    for (int32_t q = 1; q <= k; ++q)
                        added += Increase_routing_delay_add_mux(pc.driver[0], pc.driver[1], list[static_cast<size_t>(q)],
                                                                c - added);
                } else {
                    state.use_alt_planes = state.maze_enable = state.maze_ripup = true;
                    // The whole list is ripped up before the first connection is routed again, so
                    // none of the new routes has to work around an old one that is about to go.
                    for (int32_t q = 1; q <= k; ++q) route_ripup_output(pc.driver, list[static_cast<size_t>(q)], 1);
                    for (int32_t q = 1; q <= k; ++q) {
                        const int32_t j = list[static_cast<size_t>(q)];
                        if (j < 1 || j > sinks_of(elem(pc.driver[0]), pc.driver[1])) continue;
                        const Tnetref& t = fanout_entry(pc.driver, j);
                        // A connection still marked routed here is kept as it is and adds nothing
                        // to the count.
                        if (t.routed) continue;
                        const int32_t before = t.mux_cnt;
                        if (!route_connect(Tnetcon{pc.driver[0], pc.driver[1], j, 0, 0, 0}))
                            route_stop("FATAL ERROR: Skew Route Failed on net " + net_name(pc.driver[0], pc.driver[1]) +
                                       " connection " + std::to_string(j));
                        // Growth of mux_cnt is converted by 128 into the unit of c: from 256 to
                        // 640 adds 3, and growth below 128 adds 0. The old value was copied before
                        // routing because the entry itself changes.
                        added += (fanout_entry(pc.driver, j).mux_cnt - before) / 128;
                    }
                }
                if (added >= c) {
                    used.push_back(pc.driver);
                    break;
                }
            }
        }
    }
    // Cleared before the closing run, so connections still open are routed without the
    // long-connection setting. insert_KPEs_skew instead keeps it on during that run.
    state.skew_long_connect = false;
    route_connections();
    relist_after_repair();
}

// Steps along a spiral around mid_pos and returns the first site on the die core with a layer
// free, giving up after 1000 steps. With same_4group_input set, the site must also belong to input
// group g. occupants returns what stands there, which tells the caller the free layer.
Tpos TFPGA_route::Search_empty_KPE(Tpos mid_pos, bool same_4group_input, int32_t g, std::array<int32_t, 2>& occupants,
                                   int32_t& spiral_cnt) {
    const Fpga_generic::TFPGA_generic& m = model();
    int32_t x = 0, y = 0, dx = 1, dy = 0, r = 0;
    spiral_cnt = 0;
    occupants = {0, 0};
    for (int32_t s = 1; s <= 1000; ++s) {
        Fpga_generic::next_spiral(x, y, dx, dy, r);
        // Rejected positions count too, so spiral_cnt tells how far the search went.
        ++spiral_cnt;
        const Tpos p{mid_pos.x + x, mid_pos.y + y};
        if (!m.check_on_die_core(p.x, p.y) || !m.KPEpos.contains(p.x, p.y)) continue;
        const Fpga_generic::T2lint site = m.KPEpos(p.x, p.y);
        if (site[0] != 0 && site[1] != 0) continue;
        if (site[0] != 0 && m.check_n_in8_comb(site[0])) continue;
        if (same_4group_input && Fpga_generic::KPEinput_4group_pos(p.x, p.y) != g) continue;
        occupants = site;
        return p;
    }
    // A default position means that nothing was found; the caller compares with Tpos{} and must do
    // so before using the site.
    return Tpos{};
}

// Puts the fan-out entries of one output back in order and carries the new numbers into the lists
// that name connections by index. It must run after an entry's target changes, because lookups
// rely on the order.
void TFPGA_route::sort_fanout_row(int32_t netindex, int32_t outpin) {
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    const int32_t n = sinks_of(E, outpin);
    if (n < 2) return;
    auto& row = E.p_netline_arr[static_cast<size_t>(outpin)];
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        // The arguments are swapped, so an entry goes first when the comparison holds for the
        // other one against it. Equal entries keep their order, which avoids needless renumbering.
        return Fpga_generic::sort_netline_arr_cmp(row[static_cast<size_t>(b)], row[static_cast<size_t>(a)]);
    });
    // order maps new places to old indices and new_of is its inverse: for order 3, 1, 2 the old
    // index 3 becomes 1, 1 becomes 2 and 2 becomes 3.
    std::vector<int32_t> new_of(static_cast<size_t>(n) + 1, 0);
    bool moved = false;
    for (int32_t k = 1; k <= n; ++k) {
        new_of[static_cast<size_t>(order[static_cast<size_t>(k - 1)])] = k;
        moved = moved || order[static_cast<size_t>(k - 1)] != k;
    }
    if (!moved) return;
    // The entries are copied out first, since writing them straight into the row would overwrite
    // some not yet moved.
    std::vector<Tnetref> entries;
    for (const int32_t k : order) entries.push_back(row[static_cast<size_t>(k)]);
    for (int32_t k = 1; k <= n; ++k) row[static_cast<size_t>(k)] = entries[static_cast<size_t>(k - 1)];
    // Connections that stayed routed (fixed ones) are named by index in the lists.
    auto renumber = [&](int32_t& c) {
        if (c >= 1 && c <= n) c = new_of[static_cast<size_t>(c)];
    };
    for (auto* lists : {&E.p_route_mux_arr, &E.p_inp_mux_arr}) {
        if (static_cast<size_t>(outpin) >= lists->size()) continue;
        auto& L = (*lists)[static_cast<size_t>(outpin)];
        for (size_t i = 1; i < L.size(); ++i) {
            auto& ca = L[i].con_arr;
            for (int32_t q = 1, k = con_count(ca); q <= k; ++q) renumber(ca[static_cast<size_t>(q)]);
        }
    }
    // Output multiplexers can list connections of several nets, so an entry is renumbered only if
    // both its net and its output pin match.
    auto& O = Fpga_generic::state.fabric.KPE_OUTMUX_arr;
    bool outmux_changed = false;
    for (int32_t plane = 9; plane <= 12; ++plane) {
        Tpos s{-1, -1};
        model().KPE_to_SB_OUTMUX_pos(E.place_pos.x, E.place_pos.y, outpin, plane, s.x, s.y);
        if (!O.contains(s.x, s.y)) continue;
        auto& ca = O(s.x, s.y)[plane].con_arr;
        for (int32_t q = 1, k = outmux_count(ca); q <= k; ++q)
            if (is_net(ca[static_cast<size_t>(q)].net, netindex, outpin)) {
                renumber(ca[static_cast<size_t>(q)].con);
                outmux_changed = true;
            }
    }
    // Indexes built from the old numbers are void. A change in the output multiplexers drops them
    // for all nets, otherwise dropping this net's is enough.
    if (outmux_changed)
        drop_all_con_index();
    else
        drop_con_index(netindex);
}

// Cuts one data connection per record and puts a pass-through KPE into it near the middle of the
// path, one per record however much delay is wanted. The netlist, placement and fan-out tables are
// brought into line record by record; routing follows once, after the last.
void TFPGA_route::insert_KPEs_skew(const Lib_fpga::T_STA_inp_arr& skew_arr) {
    Fpga_generic::TFPGA_generic& m = model();
    Caeconst::Tnetmain& net = *m.Net;
    const auto& g_state = Fpga_generic::state;
    Tex_netarr removed;
    int32_t inserted = 0;
    const int32_t n = std::min<int32_t>(Lib_fpga::path_count(skew_arr), static_cast<int32_t>(skew_arr.size()) - 1);
    for (int32_t i = 1; i <= n; ++i) {
        const Lib_fpga::T_STA_rec& r = skew_arr[static_cast<size_t>(i)];
        const int32_t from_line = line(r.n_from_ref), from_pin = Pin(r.n_from_ref & 0x1FF);
        const int32_t to_line = line(r.n_to_ref), to_pin = Pin(r.n_to_ref & 0x1FF);
        const Tpos F = elem(from_line).place_pos;
        const Tpos T = elem(to_line).place_pos;

        PathCon cut{};
        bool found = false;
        // If the path ends at a data input, that connection is cut. Otherwise the walk goes back
        // from the capturing element to the first connection that enters a data input, pins 1 to
        // 8.
        if (data_input(to_pin)) {
            const int32_t ref = input_ref(net, to_line, to_pin);
            if (ref != 0 && line(ref) < Newnet::component_end()) {
                cut = {{line(ref), Pin(ref & 0x1FF)}, {to_line, to_pin}};
                found = true;
            }
        } else {
            const int32_t first = r.d.size() > 1 ? r.d[1] : 0;
            for (const PathCon& pc : path_connections(net, r, first))
                if (data_input(pc.sink[1])) {
                    cut = pc;
                    found = true;
                    break;
                }
        }
        if (!found) {
            Console::writeln();
            route_stop("FATAL ERROR: KPE could not be inserted for skew: " + std::to_string(min_at_mode(r.del)) +
                       "ps fixing in connection " + std::to_string(from_line) + "_" + std::to_string(from_pin) + " -> " +
                       std::to_string(to_line) + "/" + std::to_string(to_pin));
        }
        const Tnet driver = cut.driver, sink = cut.sink;
        // A connection on dedicated wiring keeps its route: no KPE goes into it.
        {
            const auto& tab = elem(driver[0]).p_netline_arr;
            const int32_t j = m.search_con(driver, sink);
            if (tab[static_cast<size_t>(driver[1])][static_cast<size_t>(j)].fix_routed) continue;
        }
        const Tpos dpos = elem(driver[0]).place_pos;
        const int32_t g = Fpga_generic::KPEinput_4group_pos(dpos.x, dpos.y);
        // Halfway between the path's two end elements, not between the ends of the cut connection:
        // (10,20) and (31,40) give (20,30).
        const Tpos mid{(F.x + T.x) / 2, (F.y + T.y) / 2};
        Fpga_generic::T2lint occupants{};
        int32_t spiral_cnt = 0;
        const Tpos site = Search_empty_KPE(mid, true, g, occupants, spiral_cnt);
        // Nothing has been changed for this record yet, so it can be skipped without undoing
        // anything.
        if (site == Tpos{}) continue;
        // Layer 2 is taken when free, even on an empty site. Otherwise layer 1 must be free, since
        // the search rejects sites with both taken.
        const int32_t layer = occupants[1] == 0 ? 2 : 1;

        // Done while the driver's entry still names the old sink; further down that entry is
        // pointed at the new KPE and may change its place in the row.
        delete_out_connection(driver[0], driver[1], dpos, removed);
        int32_t lineindex = 0;
        const int32_t b = m.Insert_netline(layer == 1 ? kpe_pass_layer1 : kpe_pass_layer2,
                                           Newnet::state.firstsignetindex - 1, Newnet::const1, 1, 19, lineindex,
                                           layer == 1 ? 1 : 2);
        ++inserted;
        {
            Lib_fpga::TKPE_Elem& B = elem(b);
            B.special_comp = 0;
            B.place_type = layer;
            B.place_pos = site;
            B.pre_pos = {static_cast<double>(site.x), static_cast<double>(site.y)};
            // Entering the KPE here makes the layer count as taken when the next record searches
            // for a site.
            m.KPEpos(site.x, site.y)[static_cast<size_t>(layer - 1)] = b;
        }
        delete_input_connections(site, removed);
        // The site was chosen for the driver's group g, and each layer has its own input for it: g
        // = 3 gives input 3 on layer 2 and input 7 on layer 1.
        const int32_t inp = layer == 2 ? g : g + 4;

        Caeconst::Tnetline& S = Newnet::netline_of(net, sink[0]);
        Caeconst::Tnetline& Bl = Newnet::netline_of(net, b);
        Bl.at(static_cast<size_t>(inp)) = S.at(static_cast<size_t>(sink[1]));
        Reduce::Change_Pinref(net, S, sink[1], Bl, inp);
        Bl.at(static_cast<size_t>(lineindex)) = sink[0] * 512 + sink[1];
        S.at(static_cast<size_t>(sink[1])) = b * 512 + layer;
        Fanout_index::forget(b);
        m.Calc_FO_FI_net(b);

        {
            // The entry is still found under the old sink. All its fields must be written before
            // the sort, after which this slot may hold another connection.
            const int32_t j = m.search_con(driver, sink);
            Tnetref& t = elem(driver[0]).p_netline_arr[static_cast<size_t>(driver[1])][static_cast<size_t>(j)];
            t.refline = b;
            t.refpin = t.plane = inp;
            t.pos_to = site;
            // search_con and the rest look entries up by binary search
            sort_fanout_row(driver[0], driver[1]);
        }
        m.get_netindex_data(b, layer, 1);
        set_KPE_inp_pos(driver[0]);
        set_KPE_inp_pos(b);

        if (Fpga_generic::options._verbose)
            Console::writeln("inserted:" + Strings_::frstr(inserted, 5) + "  idx:" + Strings_::frstr(i, 6) +
                             " spiral cnt: " + std::to_string(spiral_cnt) + "  pos_from: x" + std::to_string(F.x) +
                             "y" + std::to_string(F.y) + "  pos_to: x" + std::to_string(T.x) + "y" +
                             std::to_string(T.y) + "  KPE_pos: x" + std::to_string(site.x) + "y" +
                             std::to_string(site.y) + "  " + std::to_string(layer));
    }
    // With debugging on, the netlist is printed under this name before routing and again
    // afterwards.
    const std::string dump = g_state.output_file_path + g_state.output_file_name + "_KPE_skew";
    if (Fpga_generic::options._debug) Netprint::only_PrintNet(net, dump);
    // Stays on during route_connections, so that the halves of the cut connections are routed with
    // the long setting as well. The connection list is gathered anew first, since the inserted
    // KPEs have changed the nets.
    state.skew_long_connect = true;
    set_all_KPE_inp_pos();
    get_all_nets(state.netconarr);
    route_connections();
    state.skew_long_connect = false;
    if (Fpga_generic::options._debug) Netprint::only_PrintNet(net, dump);
    relist_after_repair();
}

}  // namespace Fpga_route
