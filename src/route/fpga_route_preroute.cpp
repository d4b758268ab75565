// Connections that run on dedicated wires (carry and propagate lines, clock,
// PLL, RAM and IO-select connections) are recorded as routed before the
// general router sees the connection list. None of them occupies a
// multiplexer; only the carry and propagate lines keep a hop record.
#include "netlist/newnet.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

// Filler for the last three position arguments of route_report, where these routes have nothing to
// give.
constexpr Tpos pos0{0, 0};

// Outputs and sinks both count from 1, so callers keep o within outputs_of and c within sinks_of.
// The result refers into the element's own list and holds only while that list is not resized.
const Tnetref& sink_of(const Lib_fpga::TKPE_Elem& E, int32_t o, int32_t c) {
    return E.p_netline_arr[static_cast<size_t>(o)][static_cast<size_t>(c)];
}

// Where a carry or propagate output lands: right neighbour for the X lines,
// upper neighbour for the Y lines.
Tpos cp_neighbour(Tpos p, int32_t out) {
    // Outputs 3 and 6 step in x, any other output steps in y: from (4,7), output 3 lands on (5,7)
    // and output 4 on (4,8). Callers pass 3 to 8 only.
    return (out == 3 || out == 6) ? Tpos{p.x + 1, p.y} : Tpos{p.x, p.y + 1};
}

}  // namespace

// Prepares the hop list of one output. Record 0 of each list is a header: in list 0 its x holds
// the highest output prepared, in the others the hop count. A second call for the same output
// discards its hop.
void TFPGA_route::Init_CP_arr(int32_t e, int32_t out) {
    Lib_fpga::TKPE_Elem& E = elem(e);
    if (!E.p_CP_arr) E.p_CP_arr.emplace();
    auto& lists = E.p_CP_arr->vec();
    // The header of list 0 must exist before the next test reads it.
    lists[0].vec().resize(std::max<size_t>(lists[0].size(), 1));
    if (lists[0][0].x < out || lists.size() < static_cast<size_t>(out) + 1) {
        // The old size marks where the new lists begin, so hops already stored for lower outputs
        // survive. With only list 0 present, output 3 adds lists 1 to 3; a later output 6 adds 4
        // to 6 and leaves list 3 alone.
        const size_t had = lists.size();
        if (lists.size() < static_cast<size_t>(out) + 1) lists.resize(static_cast<size_t>(out) + 1);
        lists[0][0].x = std::max(lists[0][0].x, out);
        // every list gets its count record: later phases read each list's count
        for (size_t k = had; k < lists.size(); ++k) lists[k].vec().assign(1, Troute_rec{});
    }
    auto& L = lists[static_cast<size_t>(out)].vec();
    L.resize(1);
    L[0].x = 0;
}

// Marks the sinks of one output that sit on the given pin as routed and fixed. Without a match
// nothing changes.
void TFPGA_route::Set_routed(int32_t e, int32_t out, int32_t pin) {
    Lib_fpga::TKPE_Elem& E = elem(e);
    const int32_t n = sinks_of(E, out);
    for (int32_t c = 1; c <= n; ++c) {
        Tnetref& r = E.p_netline_arr[static_cast<size_t>(out)][static_cast<size_t>(c)];
        if (r.refpin != pin) continue;
        // Tested before the flag is set, so a repeated call does not count the same sink twice.
        if (!r.routed) track_routed_change(e, out, -1);
        r.routed = r.fix_routed = true;
    }
}

// Elements must already be at their final places, since the wire is checked against place_pos and
// the hop stores the sink's position.
void TFPGA_route::preroute_CP_lines() {
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (model().Net->netline(e) == nullptr) continue;
        Lib_fpga::TKPE_Elem& E = elem(e);
        // Special elements give these output numbers another use; preroute_IO_SEL, for example,
        // takes 3 and 4 as pad connections.
        if (E.special_comp != 0) continue;
        // Outputs 9 and 10 belong to preroute_KPE_RAM_O_lines.
        const int32_t outs = std::min(outputs_of(E), 8);
        for (int32_t out = 3; out <= outs; ++out) {
            const int32_t n = sinks_of(E, out);
            if (n == 0) continue;
            if (n > 1) route_stop("FATAL INTERNAL ERROR: CP-lines cannot have Fanout of more then  1");
            const Tnetref& s = sink_of(E, out, 1);
            const Tpos at = elem(s.refline).place_pos;
            if (!(at == cp_neighbour(E.place_pos, out)))
                route_stop("FATAL ERROR: CP lines not routable between Components " + std::to_string(e) + " and " +
                           std::to_string(s.refline));
            // Runs after both checks and before the list is referenced below, because it may
            // resize the table.
            Init_CP_arr(e, out);
            Troute_rec hop;
            hop.x = at.x;
            hop.y = at.y;
            hop.dir = 2;
            hop.inpin = s.refpin;
            // Outputs from 6 up add 10 and the X lines add 2, so 3 gives 2, 4 and 5 give 0, 6
            // gives 12, 7 and 8 give 10.
            hop.attrib = (out >= 6 ? 10 : 0) + ((out == 3 || out == 6) ? 2 : 0);
            hop.prev = 0;
            hop.driver_dist = 1;
            hop.con_arr = Lib_fpga::Tarr_lint{1, 1};
            auto& L = (*E.p_CP_arr)[static_cast<size_t>(out)];
            // Init_CP_arr left only the header, so the hop becomes record 1 and the count set next
            // matches.
            L.push_back(std::move(hop));
            L[0].x = 1;
            route_report(e, out, 1, 0, 0, E.place_pos, pos0, pos0, pos0, Troute_mode::cp);
        }
    }
}

void TFPGA_route::preroute_DCM_PLL_lines() {
    const auto& plls = model().plls;
    if (plls.empty()) return;
    // Entry 0 carries the count in its net field, capped by the entries present: a count of 5 in a
    // list of three gives 2.
    const int32_t cnt = std::min<int32_t>(plls[0].net, static_cast<int32_t>(plls.size()) - 1);
    const int32_t glbout = model().glbout;
    for (int32_t k = 1; k <= cnt; ++k) {
        const int32_t e = plls[static_cast<size_t>(k)].net;
        const Lib_fpga::TKPE_Elem& E = elem(e);
        for (int32_t o = 1, outs = outputs_of(E); o <= outs; ++o)
            for (int32_t c = 1, n = sinks_of(E, o); c <= n; ++c) {
                const Tnetref& s = sink_of(E, o, c);
                // Sinks that fail this test are not reported here and stay with the general
                // router.
                if (s.refline == glbout || s.refpin == 18 || s.refpin == 19)
                    route_report(e, o, c, 0, 0, E.place_pos, pos0, pos0, pos0, Troute_mode::PLL_KPE);
            }
    }
}

// Every sink of the element is reported, without a filter; an index below 1 means the design has
// none.
void TFPGA_route::preroute_CFG_END() {
    const int32_t e = model().cfg_end;
    if (e < 1) return;
    const Lib_fpga::TKPE_Elem& E = elem(e);
    for (int32_t o = 1, outs = outputs_of(E); o <= outs; ++o)
        for (int32_t c = 1, n = sinks_of(E, o); c <= n; ++c)
            route_report(e, o, c, 0, 0, E.place_pos, pos0, pos0, pos0, Troute_mode::CFG_END);
}

void TFPGA_route::preroute_CLKIN_GLB_lines() {
    // the global clocks reach a block RAM on a dedicated wire, a cell clock
    // input through the fabric; the feedback outputs only on dedicated wires
    if (const int32_t e = model().glbout; e >= 1) {
        const Lib_fpga::TKPE_Elem& E = elem(e);
        // Outputs from 5 up are reported whole, lower ones only for sinks whose special_comp is 1.
        for (int32_t o = 1, outs = outputs_of(E); o <= outs; ++o)
            for (int32_t c = 1, n = sinks_of(E, o); c <= n; ++c)
                if (o >= 5 || elem(sink_of(E, o, c).refline).special_comp == 1)
                    route_report(e, o, c, 0, 0, E.place_pos, pos0, pos0, pos0, Troute_mode::GLBOUT);
    }
    // Independent of the block above: every sink of this element is reported.
    if (const int32_t e = model().clkin; e >= 1) {
        const Lib_fpga::TKPE_Elem& E = elem(e);
        for (int32_t o = 1, outs = outputs_of(E); o <= outs; ++o)
            for (int32_t c = 1, n = sinks_of(E, o); c <= n; ++c)
                route_report(e, o, c, 0, 0, E.place_pos, pos0, pos0, pos0, Troute_mode::CLKIN);
    }
}

void TFPGA_route::preroute_KPE_RAM_O_lines() {
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (model().Net->netline(e) == nullptr) continue;
        const Lib_fpga::TKPE_Elem& E = elem(e);
        if (E.special_comp != 0) continue;
        // An element with fewer than nine outputs skips the loop.
        for (int32_t o = 9, outs = std::min(outputs_of(E), 10); o <= outs; ++o)
            for (int32_t c = 1, n = sinks_of(E, o); c <= n; ++c)
                route_report(e, o, c, 0, 0, E.place_pos, pos0, pos0, pos0, Troute_mode::KPE_RAMO);
    }
}

void TFPGA_route::preroute_RAM_lines() {
    const int32_t glbout = model().glbout;
    // Same sink test as in preroute_DCM_PLL_lines, shared by the RAMs and the serdes element.
    auto set_connected = [&](int32_t e) {
        const Lib_fpga::TKPE_Elem& E = elem(e);
        for (int32_t o = 1, outs = outputs_of(E); o <= outs; ++o)
            for (int32_t c = 1, n = sinks_of(E, o); c <= n; ++c) {
                const Tnetref& s = sink_of(E, o, c);
                if (s.refline == glbout || s.refpin == 18 || s.refpin == 19)
                    route_report(e, o, c, 0, 0, E.place_pos, pos0, pos0, pos0, Troute_mode::RAM_KPE);
            }
    };
    const auto& rams = model().rams;
    if (!rams.empty()) {
        // Entry 0 is the count, again capped by the list's real length.
        const int32_t cnt = std::min<int32_t>(rams[0], static_cast<int32_t>(rams.size()) - 1);
        for (int32_t k = 1; k <= cnt; ++k) set_connected(rams[static_cast<size_t>(k)]);
    }
    if (model().serdes >= 1) set_connected(model().serdes);
}

void TFPGA_route::preroute_IO_SEL() {
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (model().Net->netline(e) == nullptr) continue;
        const Lib_fpga::TKPE_Elem& E = elem(e);
        if (E.special_comp == 11) {
            // GPIO_OUT and GPIO_EN into their pad
            for (int32_t o = 3, outs = std::min(outputs_of(E), 4); o <= outs; ++o)
                for (int32_t c = 1, n = sinks_of(E, o); c <= n; ++c)
                    route_report(e, o, c, 0, 0, E.place_pos, pos0, pos0, pos0, Troute_mode::IO_SEL);
        } else if (E.special_comp == -10) {
            // Only sinks on a pad element (special_comp 11) use the dedicated wire; the rest are
            // left unreported.
            for (int32_t o = 1, outs = outputs_of(E); o <= outs; ++o)
                for (int32_t c = 1, n = sinks_of(E, o); c <= n; ++c)
                    if (elem(sink_of(E, o, c).refline).special_comp == 11)
                        route_report(e, o, c, 0, 0, E.place_pos, pos0, pos0, pos0, Troute_mode::IO_SEL);
        }
    }
}

}  // namespace Fpga_route
