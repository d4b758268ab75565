// Index from connection number to route record for the long route lists of
// high fan-out outputs, so a connection's walk starts at its own last record
// instead of scanning the list from its end.
#include <algorithm>

#include "chip/fpga_generic.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

namespace {

// The index array of output outpin, made on demand.
Fpga_utils::Tarr& index_slot(Lib_fpga::T_hash_arr& h, int32_t outpin) {
    if (h.size() < static_cast<size_t>(outpin) + 1) h.resize(static_cast<size_t>(outpin) + 1);
    auto& grid = h[static_cast<size_t>(outpin)];
    if (grid.empty()) grid.resize(1);
    if (grid[0].empty()) grid[0].resize(1);
    return grid[0][0];
}

}  // namespace

const Fpga_utils::Tarr* route_index(const Lib_fpga::TBox<Lib_fpga::T_hash_arr>& hash, int32_t outpin) {
    if (!hash || outpin < 0 || static_cast<size_t>(outpin) >= hash->size()) return nullptr;
    const auto& grid = (*hash)[static_cast<size_t>(outpin)];
    if (grid.empty() || grid[0].empty() || grid[0][0].empty()) return nullptr;
    return &grid[0][0];
}

void TFPGA_sdf::Init_hash_arr(int32_t outline, int32_t outpin, const Lib_fpga::T_route_arr& list,
                              Lib_fpga::TBox<Lib_fpga::T_hash_arr>& hash) {
    if (outpin < 0) return;
    if (!hash) hash.emplace();
    const auto& E = nl->KPE_array.at(static_cast<size_t>(outline));
    int32_t c = 0;
    if (static_cast<size_t>(outpin) < E.p_netline_arr.size() && !E.p_netline_arr[static_cast<size_t>(outpin)].empty())
        c = std::max(0, E.p_netline_arr[static_cast<size_t>(outpin)][0].refline);
    Fpga_utils::Tarr& idx = index_slot(*hash, outpin);
    idx.resize(static_cast<size_t>(c) + 2, 0);
    if (idx[0] == c) return;  // built in this step
    // A rebuild starts from a clean array: a stale entry could point beyond a
    // shorter list.
    idx.assign(static_cast<size_t>(c) + 2, 0);
    idx[0] = c;
    state.nets_hash_arr.push_back(Tnet{outline, outpin});
    if (static_cast<size_t>(outpin) >= list.size()) return;
    const auto& L = list[static_cast<size_t>(outpin)];
    if (L.empty()) return;
    const int32_t m = std::clamp<int32_t>(L[0].x, 0, static_cast<int32_t>(L.size()) - 1);
    for (int32_t i = 1; i <= m; ++i) {
        const Lib_fpga::Troute_rec& r = L[static_cast<size_t>(i)];
        if (r.x == -10 || r.con_arr.empty()) continue;
        const int32_t n = std::clamp<int32_t>(r.con_arr[0], 0, static_cast<int32_t>(r.con_arr.size()) - 1);
        for (int32_t k = 1; k <= n; ++k) {
            const int32_t con = r.con_arr[static_cast<size_t>(k)];
            // numbers beyond the sink count name no sink of the output; 0 is
            // the continuation of a carry line over the switch boxes
            if (con >= 0 && con <= c) idx[static_cast<size_t>(con) + 1] = i;
        }
    }
}

void TFPGA_sdf::Clear_hash_arr() {
    for (const Tnet& n : state.nets_hash_arr) {
        if (n[0] < 0 || static_cast<size_t>(n[0]) >= nl->KPE_array.size()) continue;
        auto& E = nl->KPE_array.at(static_cast<size_t>(n[0]));
        for (auto* h : {&E.p_hash_CP_arr, &E.p_hash_inp_mux_arr, &E.p_hash_route_mux_arr}) {
            if (!*h || static_cast<size_t>(n[1]) >= (*h)->size()) continue;
            auto& grid = (**h)[static_cast<size_t>(n[1])];
            if (!grid.empty() && !grid[0].empty() && !grid[0][0].empty()) grid[0][0][0] = 0;
        }
    }
    state.nets_hash_arr.clear();
}

}  // namespace Fpga_sdf
