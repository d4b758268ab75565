// Walks over netlines shared by the files of the placer.
#pragma once
#include <cstdint>

#include "common/fpga_utils.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"

namespace Fpga_place {

// Calls f(reference, output) for every fan-out entry of every output group,
// outputs counted from 1.
template <class F>
void for_each_load(const Caeconst::Tnetline& S, F&& f) {
    size_t i = static_cast<size_t>(S[0]) + 3;
    int32_t output = 1;
    while (i < S.size()) {
        const int32_t w = S[i];
        if (w == -4) return;
        if (w == -2) {
            ++output;
            i += 3;
            continue;
        }
        f(w, output);
        ++i;
    }
}

// Line of a reference when it names a component line, else 0.
inline int32_t component_of(int32_t ref) {
    if (Newnet::is_open_or_const(ref)) return 0;
    const int32_t l = Fpga_utils::line(ref);
    return l >= 1 && l < Newnet::component_end() ? l : 0;
}

}  // namespace Fpga_place
