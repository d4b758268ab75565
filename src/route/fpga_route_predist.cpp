// Pre-distribution of sink planes and driver output multiplexers before the
// routing passes.
#include <algorithm>
#include <utility>

#include "common/console.h"
#include "netlist/newnet.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

// Settles, before the routing passes, which plane each listed output prefers and which outputs
// need an output multiplexer. calc_altpins_con fills in the alternative sink planes of the
// connections; route_pre_distribution then walks the connection list and reserves a multiplexer
// for outputs on planes 9 to 12 that have no alternative. Where the multiplexer is taken, it first
// tries the element's second output through convert_to_output2, and after that Move_OUTMUX_KPE
// moves one of the two rivals to another site. A move can upset earlier results, so the list is
// walked again until a walk needs none.
constexpr int32_t no_site = 2000000000;
constexpr uint32_t converted_bit = 0x20000000u;  // the element already went to its second output

// The two occupants of the site at p; none where the grid has no such site.
std::array<int32_t, 2> occupants(const Fpga_generic::TFPGA_generic& m, Tpos p) {
    if (!m.KPEpos.contains(p.x, p.y)) return {0, 0};
    return m.KPEpos(p.x, p.y);
}

// Every output group of the netline carries the type word; they stay equal.
void set_type_bit(Caeconst::Tnetline& S, uint32_t bit) {
    // S[0] is the index just before the first output group, and a group's type word is its second
    // entry. With S[0] = 4 the first group starts at 5 and its type word is S[6]; a -2 at S[9]
    // starts the next group at 10, with type word S[11]. A -4 ends the last group.
    for (size_t i = static_cast<size_t>(S[0]) + 1; i + 1 < S.size();) {
        S[i + 1] = static_cast<int32_t>(static_cast<uint32_t>(S[i + 1]) | bit);
        i += 2;
        while (i < S.size() && S[i] != -2 && S[i] != -4) ++i;
        if (i >= S.size() || S[i] == -4) break;
        ++i;
    }
}

int32_t& majo_of(Lib_fpga::TKPE_Elem& E, int32_t o) {
    // The table grows on demand and entry 0 holds the highest output number: asking for output 2
    // of an empty table gives three entries, with 2 in entry 0.
    if (E.p_majo_plane.size() <= static_cast<size_t>(o)) {
        E.p_majo_plane.resize(static_cast<size_t>(o) + 1);
        E.p_majo_plane[0] = o;
    }
    return E.p_majo_plane[static_cast<size_t>(o)];
}

}  // namespace

// Alternatives of the connections of one driver.
namespace {

// An alternative plane survives only if no occupant of the sink's site has another net on that
// input. The connection's own plane is not tested, so alt_cnt is at least 1.
void altpins_of(Fpga_generic::TFPGA_generic& m, int32_t l) {
    auto& tab = m.KPE_array.at(static_cast<size_t>(l)).p_netline_arr;
    const int32_t outputs = outputs_of(m.KPE_array.at(static_cast<size_t>(l)));
    for (int32_t o = 1; o <= outputs; ++o) {
        auto& row = tab[static_cast<size_t>(o)];
        const int32_t n = std::min<int32_t>(row[0].refline, static_cast<int32_t>(row.size()) - 1);
        for (int32_t c = 1; c <= n; ++c) {
            Tnetref& t = row[static_cast<size_t>(c)];
            if (t.plane > 12 || t.plane < 1) continue;
            const int32_t s = t.refline;
            auto [a, b] = occupants(m, m.KPE_array.at(static_cast<size_t>(s)).place_pos);
            // One element filling both halves needs a single check.
            if (a == b) b = 0;
            std::array<int32_t, 3> alt{t.plane, Fpga_generic::alt_plane[1][static_cast<size_t>(t.plane)],
                                       Fpga_generic::alt_plane[2][static_cast<size_t>(t.plane)]};
            for (size_t j = 1; j <= 2; ++j) {
                for (const int32_t q : {a, b}) {
                    // Grid values of no_site and above are not element numbers and must not index
                    // KPE_array.
                    if (q <= 0 || q >= no_site || alt[j] == 0) continue;
                    const Tpos p = m.KPE_array.at(static_cast<size_t>(q)).place_pos;
                    const Tnet req = inp_rec(p.x, p.y, alt[j]).net_i;
                    // An input already requested by this same output does not block the
                    // alternative, since the net can share it.
                    if (req[0] != 0 && !is_net(req, l, o)) alt[j] = 0;
                }
            }
            t.alt_pins = alt;
            t.alt_cnt = (alt[0] != 0) + (alt[1] != 0) + (alt[2] != 0);
            t.manh_dist = m.Manhatten_dist(l, s);
        }
    }
}

}  // namespace

void TFPGA_route::calc_altpins_con() {
    Fpga_generic::TFPGA_generic& m = model();
    const int32_t end = Newnet::component_end();
    for (int32_t l = 1; l < end; ++l)
        if (m.Net->netline(l) != nullptr) altpins_of(m, l);
}

// Turns output 1 into output 2 on an element whose other half is empty, which the caller has to
// check. The connection rows, the placement, the netline's type words and the connection list must
// all change together, or the passes would look up the connections under the wrong output.
void TFPGA_route::convert_to_output2(int32_t e) {
    Fpga_generic::TFPGA_generic& m = model();
    Lib_fpga::TKPE_Elem& E = elem(e);
    auto& tab = E.p_netline_arr.vec();
    // An element without a row for output 2 gets one holding only its header record, so the swap
    // leaves output 1 without connections.
    if (tab.size() < 3) {
        tab.resize(3);
        tab[0][0].refline = 2;
        tab[2].vec().assign(1, Tnetref{});
    }
    std::swap(tab[1], tab[2]);
    m.Move_placetype_1_2(e);
    m.get_netindex_data(e, 0, 1);
    set_type_bit(Newnet::netline_of(*m.Net, e), converted_bit);
    set_KPE_inp_pos(e);
    // The rebuilt records lost their candidate planes; the sort and the
    // refusal of long routes read them.
    altpins_of(m, e);
    drop_con_index(e);
    Tnetconarr& list = state.netconarr;
    const int32_t n = list.empty() ? 0 : std::min<int32_t>(list[0][0], static_cast<int32_t>(list.size()) - 1);
    for (int32_t i = 1; i <= n; ++i)
        if (list[static_cast<size_t>(i)][0] == e && list[static_cast<size_t>(i)][1] == 1) list[static_cast<size_t>(i)][1] = 2;
}

void TFPGA_route::route_pre_distribution() {
    Fpga_generic::TFPGA_generic& m = model();
    const bool verbose = Fpga_generic::options._verbose && !Newnet::state.quiet;
    Tnet last{-1, -1};
    bool moved = true;
    while (moved) {
        moved = false;
        const Tnetconarr& list = state.netconarr;
        const int32_t n = list.empty() ? 0 : std::min<int32_t>(list[0][0], static_cast<int32_t>(list.size()) - 1);
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t e = state.netconarr[static_cast<size_t>(i)][0];
            int32_t o = state.netconarr[static_cast<size_t>(i)][1];
            // Successive entries of one output share a single decision.
            if (last == Tnet{e, o}) continue;
            last = Tnet{e, o};
            Lib_fpga::TKPE_Elem& E = elem(e);
            if ((E.place_attrib & 0x700) != 0) {
                majo_of(E, o) = m.calc_majo_plane(E.p_netline_arr, o);
                continue;
            }
            if (o > 2) continue;
            // Plane 9 stands for clock outputs with a clk_cnt above 10. They skip the majority
            // count and the search for alternatives, so c_alt_cnt stays 0 and they go on to the
            // multiplexer reservation.
            majo_of(E, o) = 9;
            E.c_alt_cnt = 0;
            const auto& row = E.p_netline_arr.vec().at(static_cast<size_t>(o));
            const bool clock_output = row[0].clk_cnt > 10;
            if (!clock_output) {
                majo_of(E, o) = m.calc_majo_plane(E.p_netline_arr, o);
                for (int32_t j = 1; j <= 2; ++j) {
                    if (!check_alt_inputs(e, o, j)) continue;
                    E.c_alt_cnt += 1;
                    if (verbose) Console::writeln(" Alternative " + std::to_string(j) + " possible: " + std::to_string(e));
                }
            }
            const int32_t P = majo_of(E, o);
            if (P < 9 || P > 12) continue;
            const Tpos site = E.place_pos;
            // One possible alternative plane is enough to leave the output without a reservation
            // here.
            if (!m.check_on_die_core(site.x, site.y) || E.c_alt_cnt != 0) continue;
            Tpos S;
            m.KPE_to_SB_OUTMUX_pos(site.x, site.y, o, P, S.x, S.y);
            if (test_KPE_OUTMUX(e, o, S.x, S.y, P)) {
                set_KPE_OUTMUX(e, o, 0, S.x, S.y, P);
                continue;
            }
            // Changing outputs keeps the element on its site, so it is tried before a move. The
            // type bit prevents a second conversion.
            if (o == 1 && (static_cast<uint32_t>(m.KPE_type_val(e)) & converted_bit) == 0) {
                Tpos T;
                m.KPE_to_SB_OUTMUX_pos(site.x, site.y, 2, P, T.x, T.y);
                if (test_KPE_OUTMUX(e, 2, T.x, T.y, P) && occupants(m, site)[1] == 0) {
                    convert_to_output2(e);
                    o = 2;
                    S = T;
                    // The conversion rebuilt the element's records, so the multiplexer is tested
                    // again. If it is refused now, the move below works with output 2 and its
                    // position.
                    if (test_KPE_OUTMUX(e, 2, T.x, T.y, P)) {
                        set_KPE_OUTMUX(e, 2, 0, T.x, T.y, P);
                        continue;
                    }
                }
            }
            moved = true;
            Move_OUTMUX_KPE(e, o, S.x, S.y, P);
        }
    }
}

// Frees the multiplexer at SBO for the requesting output by moving either the requester or its
// competitor, and stops the run if neither finds a site.
void TFPGA_route::Move_OUTMUX_KPE(int32_t netindex, int32_t outpin, int32_t SBO_x, int32_t SBO_y, int32_t plane) {
    Fpga_generic::TFPGA_generic& m = model();
    int32_t refline = 0, refoutpin = 0;
    {
        const Fpga_generic::TKPE_out_rec& R = outmux_at(SBO_x, SBO_y, plane);
        // With no connection recorded on the multiplexer, the conflict is put down to the other
        // half of the requester's site: output 2 if the requester is the first occupant, output 1
        // if it is the second.
        if (outmux_count(R.con_arr) == 0) {
            const auto [a, b] = occupants(m, elem(netindex).place_pos);
            bool found = false;
            if (a == netindex) refline = b, refoutpin = 2, found = true;
            if (b == netindex) refline = a, refoutpin = 1, found = true;
            if (!found) {
                Console::writeln();
                route_stop("FATAL ERROR: KPE_OUTMUX problem at Component " + std::to_string(netindex));
            }
        } else {
            refline = R.con_arr[1].net[0];
            refoutpin = R.con_arr[1].net[1];
        }
    }
    auto move = [&](int32_t e, int32_t o, int32_t steps, Tpos& to) {
        if (state.test_move_KPE) return state.test_move_KPE(e, o, plane, steps, to.x, to.y);
        return Move_KPE(e, o, plane, to.x, to.y, steps);
    };
    Tpos to{SBO_x, SBO_y};
    // Emptied first so that the clock update at the end sees only the moves of this call.
    state.moved_by_KPE_move.clear();
    bool requester_moved = false, competitor_moved = false;
    // An empty other half is no competitor: only the requester can move.
    const bool competitor = refline > 0;
    // The output with fewer connections moves first: a requester with fan-out 12 stays while a
    // competitor with 3 is tried. On a tie the requester goes first.
    const bool competitor_first = competitor && m.FO(netindex, outpin) > m.FO(refline, refoutpin);
    // The wide search runs only where the normal one found no site for
    // either: a run that routes with the normal search stays as it was.
    for (const int32_t steps : {move_KPE_steps, move_KPE_steps_wide}) {
        if (competitor_first) {
            competitor_moved = move(refline, refoutpin, steps, to);
            if (!competitor_moved) requester_moved = move(netindex, outpin, steps, to);
        } else {
            requester_moved = move(netindex, outpin, steps, to);
            if (!requester_moved && competitor) competitor_moved = move(refline, refoutpin, steps, to);
        }
        if (requester_moved || competitor_moved) break;
    }
    if (!requester_moved && !competitor_moved) {
        Console::writeln();
        route_stop("FATAL ERROR: KPE_OUTMUX congestion at Component " + std::to_string(netindex) + " with " +
                   std::to_string(refline));
    }
    if (requester_moved) {
        // The requester now sits elsewhere, so it reserves the multiplexer belonging to its new
        // site.
        set_KPE_OUTMUX(netindex, outpin, 0, to.x, to.y, plane);
    } else {
        // The competitor's record follows it to its new multiplexer, and the record found there
        // comes back for the requester to fill. Whole records change places, so the connection
        // indexes are dropped before the requester is entered.
        std::swap(outmux_at(SBO_x, SBO_y, plane), outmux_at(to.x, to.y, plane));
        drop_all_con_index();
        set_KPE_OUTMUX(netindex, outpin, 0, SBO_x, SBO_y, plane);
    }
    if (Fpga_generic::options._use_CP_en_clk) {
        if (state.test_move_KPE) Gen_CP_array_again();  // what moved is not known
        else Gen_CP_array_after_move(state.moved_by_KPE_move);
    }
}

}  // namespace Fpga_route
