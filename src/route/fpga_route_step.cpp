// The routing step: netlist checks, the pre-route transformations, the
// prerouting of dedicated connections, the detailed router over all other
// connections, and the placement listing.
#include <algorithm>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"

namespace Fpga_route {

namespace {

// The type word of a component line (the word after its inputs); 0 for a
// netline too short to hold one.
int32_t type_word(const Caeconst::Tnetline& S) {
    // With S[0] = 4 the inputs fill words 1 to 4 and the word read is number 6, so the line must
    // hold at least seven words. The size test keeps a shorter line from being read past its end.
    const auto at = static_cast<size_t>(S[0]) + 2;
    return at < S.size() ? S[at] : 0;
}

bool is_io_cell(int32_t t) { return (static_cast<uint32_t>(t) & Lib_fpga::type_top_bits) == Lib_fpga::type_io_buffer; }

std::string netlength_text(double v) { return Strings_::frealstr(v, 10, 0); }

}  // namespace

// Rebuilds the switch-box state first and then the connection lists. Every pass that moves cells
// or swaps pins makes both stale, so route() calls this again before the next step that relies on
// them.
void TFPGA_route::refresh() {
    init_SB_routings();
    get_all_connections();
    display_cons_to_route();
}

void TFPGA_route::route(const std::string& stem) {
    Fpga_generic::TFPGA_generic& m = model();
    const auto& o = Fpga_generic::options;
    Console::writeln("ROUTER started");
    // Kept for relist_after_repair(), which rewrites the listing under the same stem once this
    // call is over.
    place_stem_ = stem;
    Netprint::sort_out_nets_all(*m.Net);
    m.Korrekt_Nets_all();
    state.skew_long_connect = false;
    Free_bridges();
    m.Test_references_netlist(9);
    m.Calc_netlength(m.netlength, true, false);
    if (o._verbose) Console::writeln("Netlength: " + netlength_text(m.netlength));
    refresh();
    sym_place_pos();
    sym_inputs();
    if (o._debug) Netprint::only_PrintNet(*m.Net, stem + "_sym");
    // sym_place_pos() and sym_inputs() have exchanged sites and input pins, so the connections are
    // gathered again before planes are chosen and cells are moved.
    refresh();
    set_plane_IBFs();
    route_move_KPEs_x(stem);
    m.Test_references_netlist(15);
    Netprint::sort_out_nets_all(*m.Net);
    refresh();
    m.show_place(m.place_bound_box);
    m.Calc_netlength(m.netlength, true, false);
    Console::writeln("Netlength after Bridge Insert: " + netlength_text(m.netlength));
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");
    m.Correct_double_seq(2);
    get_all_connections();
    if (o._verbose) {
        dist_steiner_statistics();
        dist_statistics();
    }
    if (o._use_CP_en_clk) {
        init_SB_routings();
        get_all_connections();
        // The order of these tests matters: the array must be non-empty before entry 0 is read,
        // and must have a second entry because the search takes its box from entry 1.
        if (!m.clk_array.empty() && m.clk_array[0].netref > 0 && m.clk_array.size() > 1)
            Search_CLK_KPE_rectangel(m.clk_array[1].clk_box, 1, 9);
    }
    route_SB_KPEs();
    if (o._write_place_file) write_place_file(stem);
    Test_routing_muxs();
}

// Does nothing until route() has stored a non-empty stem, so a repair that runs earlier writes no
// listing.
void TFPGA_route::relist_after_repair() {
    if (Fpga_generic::options._write_place_file && !place_stem_.empty()) write_place_file(place_stem_);
}

// Routes in order of freedom: the dedicated connections are committed first on freshly initialised
// switch boxes, then route_connections() works with what they leave. The net list must be filled
// by get_all_nets() before sort_netindex_FO() can order it. Newnet's quiet flag is still set on
// return.
void TFPGA_route::route_SB_KPEs() {
    Fpga_generic::TFPGA_generic& m = model();
    // Sized once here so that the router's inner loops do not allocate.
    state.route_segment_arr.assign(5, Troute_segment_rec{});
    // The lower bound of 1 keeps a zero or negative sum from turning into a huge size_t. reserve()
    // changes capacity only, so the array's size stays as it was.
    state.solution_arr.reserve(static_cast<size_t>(std::max(1, m.xsize + m.ysize)));
    state.maze_mux_arr.reserve(static_cast<size_t>(state.maze_mux_arr_size));
    init_SB_routings();
    get_all_connections();
    m.routings = true;
    Console::writeln();
    Console::writeln("Preroute fixed connections");
    preroute_CP_lines();
    if (Fpga_generic::options._use_CP_en_clk) preroute_CP_CLK_EN_lines();
    preroute_DCM_PLL_lines();
    preroute_CFG_END();
    preroute_CLKIN_GLB_lines();
    preroute_KPE_RAM_O_lines();
    preroute_RAM_lines();
    preroute_MULT();
    preroute_IO_SEL();
    set_all_KPE_inp_pos();
    get_all_nets(state.netconarr);
    calc_altpins_con();
    route_pre_distribution();
    sort_netindex_FO(state.netconarr);
    display_cons_to_route();
    Newnet::state.quiet = true;
    m.print_FO_statistik(2, false);
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");
    route_connections();
    // the skew repairs route on the placement they are given
    state.may_place_again = false;
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");
}

void TFPGA_route::Test_routing_muxs() {}

// Gives back the second layer of sites where one element holds both layers but its type word has
// no kind in half 2. A site holding {7, 7} becomes {7, 0}, while {7, 9} is left alone. I/O cells
// and special components keep both entries.
void TFPGA_route::Free_bridges() {
    Fpga_generic::TFPGA_generic& m = model();
    const Caeconst::Tnetmain& net = *m.Net;
    for (int32_t l = 1; l < Newnet::component_end(); ++l) {
        const Caeconst::Tnetline* S = net.netline(l);
        if (S == nullptr) continue;
        const int32_t t = type_word(*S);
        if (is_io_cell(t) || elem(l).special_comp != 0) continue;
        // a kind in half 2 means the element really uses both layers
        if ((static_cast<uint32_t>(t) & 0x0FFF0000u) != 0) continue;
        const Tpos p = elem(l).place_pos;
        if (!m.KPEpos.contains(p.x, p.y)) continue;
        auto& site = m.KPEpos(p.x, p.y);
        if (site[0] == site[1]) site[1] = 0;
    }
}

// Chooses the major plane of output 1 for each element with attribute bit 0x100, by counting which
// plane its sinks use most. It reads the fan-out rows, so these must be current.
void TFPGA_route::set_plane_IBFs() {
    Fpga_generic::TFPGA_generic& m = model();
    const Caeconst::Tnetmain& net = *m.Net;
    for (int32_t l = 1; l < Newnet::component_end(); ++l) {
        if (net.netline(l) == nullptr) continue;
        Lib_fpga::TKPE_Elem& E = elem(l);
        if ((E.place_attrib & 0x100) == 0) continue;
        std::array<int32_t, 29> cnt{};
        if (E.p_netline_arr.size() > 1) {
            const auto& row = E.p_netline_arr[1];
            // Entry 0 of a row is its header and holds the sink count; the clamp keeps the loop
            // inside a row that is shorter than this count.
            const int32_t n = row.empty() ? 0 : std::min<int32_t>(row[0].refline, static_cast<int32_t>(row.size()) - 1);
            for (int32_t j = 1; j <= n; ++j) {
                // hard-block pins above 28 have no plane of the fabric
                const int32_t pl = row[static_cast<size_t>(j)].plane;
                if (pl >= 0 && pl <= 28) ++cnt[static_cast<size_t>(pl)];
            }
        }
        // Only planes 1 to 19 can win, although 0 to 28 are counted. The strict comparison gives
        // ties to the lowest plane: two sinks each on planes 3 and 7 yield 3. With no counted
        // sinks the result is plane 1.
        int32_t best = 1;
        for (int32_t pl = 2; pl <= 19; ++pl)
            if (cnt[static_cast<size_t>(pl)] > cnt[static_cast<size_t>(best)]) best = pl;
        // Slot 0 is raised to at least 1 only when the array has to grow; an array that already
        // has two slots keeps its slot 0.
        if (E.p_majo_plane.size() < 2) {
            E.p_majo_plane.resize(2);
            E.p_majo_plane[0] = std::max(E.p_majo_plane[0], 1);
        }
        E.p_majo_plane[1] = best;
    }
}

}  // namespace Fpga_route
