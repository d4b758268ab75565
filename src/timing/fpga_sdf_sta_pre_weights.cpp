// Input weights and drive distances from the reduced longest paths: each
// input takes the heaviest path through it and the shortest distance to a
// path start, then the inputs of one LUT group share the group's heaviest
// weight so the placer does not pull one input of a function alone.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "chip/fpga_generic.h"
#include "netlist/newnet.h"
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_sta.h"

namespace Fpga_sdf {

using Lib_fpga::Tpath_arr2;

namespace {

// Slot i of an element's per-input list, grown when an input lies beyond it.
int32_t& slot(Lib_fpga::TBox<Lib_fpga::Tarr_lint>& box, int32_t i) {
    if (!box) box.emplace(1, 0);
    auto& list = *box;
    if (static_cast<size_t>(i) >= list.size()) {
        list.resize(static_cast<size_t>(i) + 1, 0);
        list[0] = i;
    }
    return list[static_cast<size_t>(i)];
}

int32_t weight_at(const Lib_fpga::TKPE_Elem& e, int32_t i) {
    if (!e.p_inp_weight || i < 1 || static_cast<size_t>(i) >= e.p_inp_weight->size()) return 0;
    return (*e.p_inp_weight)[static_cast<size_t>(i)];
}

}  // namespace

void TFPGA_sdf::gen_weights(const Tpath_arr2& longest_paths) {
    Fpga_generic::TFPGA_generic& m = *nl;
    m.max_global_weight = 0;
    const int32_t count = longest_paths.empty() || longest_paths[0].empty() ? 0 : longest_paths[0][0][0];
    auto reduced = [&](int32_t r) -> const Lib_fpga::Tnet_seq_arr& { return longest_paths[static_cast<size_t>(r)]; };
    const int32_t paths = std::min(count, static_cast<int32_t>(longest_paths.size()) - 1);

    for (int32_t r = 1; r <= paths; ++r) {
        const auto& a = reduced(r);
        const int32_t w = a[0][1], k = std::min(a[0][0], static_cast<int32_t>(a.size()) - 1);
        for (int32_t j = 1; j <= k; ++j) {
            const int32_t e = a[static_cast<size_t>(j)][0], p = a[static_cast<size_t>(j)][1];
            if (p < 1) continue;
            auto& el = Sta::elem(m, e);
            int32_t& weight = slot(el.p_inp_weight, p);
            if (weight < w) weight = w;
            if (m.max_global_weight < w) m.max_global_weight = w;
            const int32_t dist = k - j + 1;
            int32_t& stored = slot(el.p_drive_dist, p);
            if (stored == 0) stored = std::numeric_limits<int32_t>::max();
            if (dist < stored) stored = dist;
        }
    }

    // set_max_weight: the group chosen for a node stays for the next node
    // whose input lies in no group; before the first choice there is none
    int32_t ga = 0, gb = -1;
    for (int32_t r = 1; r <= paths; ++r) {
        const auto& a = reduced(r);
        const int32_t k = std::min(a[0][0], static_cast<int32_t>(a.size()) - 1);
        for (int32_t j = 1; j <= k; ++j) {
            const int32_t e = a[static_cast<size_t>(j)][0], p = a[static_cast<size_t>(j)][1];
            if (m.KPE_type_val(e) & 0x20000000) {
                ga = 1, gb = 8;
            } else if (p >= 1 && p <= 4) {
                ga = 1, gb = 4;
            }
            if (p >= 5 && p <= 8) ga = 5, gb = 8;
            if (ga > gb) continue;
            auto& el = Sta::elem(m, e);
            int32_t M = 0;
            for (int32_t q = ga; q <= gb; ++q) M = std::max(M, weight_at(el, q));
            for (int32_t q = ga; q <= gb; ++q) {
                if (Newnet::is_open_or_const(Sta::input_ref(m, e, q))) continue;
                int32_t& weight = slot(el.p_inp_weight, q);
                if (weight < M) weight = M;
            }
        }
    }
}

}  // namespace Fpga_sdf
