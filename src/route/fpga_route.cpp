/*
 * Sets up the router's shared state before any connection is laid. Construction publishes the
 * netlist pointer, derives the forward hop tables from the wire lengths and initialises the
 * rucksack solver. Before a fresh routing, init_SB_routings clears counters, sizes the drive lists
 * and rebuilds the fabric's occupancy tables. Results live in the global state objects rather than
 * in the instance, so a second router would overwrite those of the first.
 */
#include "route/fpga_route.h"

#include <algorithm>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/sort_generic.h"
#include "route/fpga_route_lists.h"
#include "route/rsack.h"

namespace Fpga_route {

TFPGA_route::TFPGA_route(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {
    Lib_fpga::state.nl_global = nl_;
    get_MUX_forw_arrs();
    Rsack::init_rucksack(nl_);
    state.dot_cnt = 0;
}

Fpga_generic::TFPGA_generic& TFPGA_route::model() const { return *nl; }

Lib_fpga::TKPE_Elem& TFPGA_route::elem(int32_t e) const {
    auto& arr = model().KPE_array;
    if (e < 0 || static_cast<size_t>(e) >= arr.size())
        route_stop("FATAL internal ERROR: element record " + std::to_string(e) + " not found");
    return arr[static_cast<size_t>(e)];
}

void TFPGA_route::get_MUX_forw_arrs() {
    using Fpga_generic::MUX_offs_big;
    using Fpga_generic::MUX_offs_sml;
    constexpr int32_t none = 10000;
    Tforw_arr& big = state.MUX_offs_big_forw;
    Tforw_arr& sml = state.MUX_offs_sml_forw;
    std::fill(big.begin() + 2, big.end(), none);
    std::fill(sml.begin() + 2, sml.end(), none);
    size_t nb = 2, ns = 2;
    // A hop whose length is a multiple of 4 lands on a box of its own kind.
    for (size_t m = 2; m <= 7; ++m) {
        if (const int32_t v = MUX_offs_big[m]; v != none) {
            if (v % 4 == 0)
                big.at(nb++) = v;
            else
                sml.at(ns++) = v;
        }
        // The small box mirrors the split above: a hop of 6 ends on a big box, so it joins the big
        // table.
        if (const int32_t v = MUX_offs_sml[m]; v != none) {
            if (v % 4 == 0)
                sml.at(ns++) = v;
            else
                big.at(nb++) = v;
        }
    }
    // True means a belongs after b, so the 10000 fillers collect behind the real offsets.
    auto ascending = [](int32_t a, int32_t b) { return a > b; };
    Sort_generic::BubbleSort(big, 2, 14, ascending);
    Sort_generic::BubbleSort(sml, 2, 14, ascending);
    // The header is the last used index, not a count: three offsets fill 2..4 and give 4, none
    // gives 1.
    big[0] = static_cast<int32_t>(nb) - 1;
    sml[0] = static_cast<int32_t>(ns) - 1;
}

void TFPGA_route::init_SB_routings() {
    Fpga_generic::TFPGA_generic& m = model();
    auto& g = Fpga_generic::state;
    std::fill(state.con_mux_cnt_arr.begin(), state.con_mux_cnt_arr.end(), 0);
    const auto drives = static_cast<size_t>(std::max(0, (m.KPEsize + 10) / 2));
    state.drive_arr.resize(drives);
    state.drive_MUX_arr.resize(drives);
    state.drive_KPE_arr.resize(20);
    for (int32_t k = 0; k <= 40; ++k) state.drive_idx_KPE_arr[static_cast<size_t>(k)] = k;
    for (auto* a : {&g.con_cnt_arr, &g.rcon_cnt_arr, &g.rpcon_cnt_arr, &g.net_cnt_arr}) std::fill(a->begin(), a->end(), 0);
    state.mux_cnt_arr.fill(0);
    state.step_array.fill(0);
    // Clears entries 0..maxFOstat, cut to the vector's size; a negative maximum still clears entry
    // 0 if there is one.
    const auto fo_end = std::min(g.FO_stat.size(), static_cast<size_t>(std::max(0, g.maxFOstat)) + 1);
    std::fill(g.FO_stat.begin(), g.FO_stat.begin() + static_cast<std::ptrdiff_t>(fo_end), 0);
    // The tables' reset gives every input multiplexer the router's free count.
    g.fabric.max_free_cnt = state.max_free_cnt;
    Fpga_generic::init_all_OUTMUX(m.xsize, m.ysize);
    Fpga_generic::init_all_KPE_inp_pos_SBs(m.xsize, m.ysize);
    drop_all_con_index();
}

}  // namespace Fpga_route
