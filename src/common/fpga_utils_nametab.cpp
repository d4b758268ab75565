/*
 * Expands one stored library cell into an entry with a flat pin list. The raw pins are gathered
 * first, across continuation rows if the cell has them, and bus pins are split into single bits
 * afterwards. A pin's position in the raw list decides whether it counts as an input, so empty
 * slots in the middle are kept until the second step drops them.
 */
#include "common/fpga_utils_nametab.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/fpga_utils.h"
#include "netlist/caeconst.h"

namespace Fpga_utils {

void Gen_NameTabEntry(int32_t row, const Libconst::TLib& lib, int32_t column, Libconst::TNameTabEntry& entry) {
    if (row < 0 || row > lib.Name_cnt || column < 0 || column >= lib.Vendor_cnt)
        Caeconst::halt_internal("FATAL internal ERROR: library row " + std::to_string(row) + " column " +
                                std::to_string(column) + " not found");
    auto cell = [&](int32_t r) -> const Libconst::TComp& {
        return lib.NameTab[static_cast<size_t>(r)][static_cast<size_t>(column)];
    };
    const Libconst::TComp& c = cell(row);
    entry.Name = c.Name;
    entry.Gc = c.Gc;
    entry.Op = c.Op;
    entry.Inp = c.Inp;

    // Pins as stored; a continued row's empty last slot takes the next row's first pin.
    std::vector<std::string> pins(1);
    if (static_cast<uint32_t>(c.Op) & Libconst::op_continued) {
        for (int32_t r = row; r <= lib.Name_cnt; ++r) {
            const Libconst::TComp& part = cell(r);
            for (size_t i = 1; i <= Libconst::TPins_count; ++i) {
                if (i == Libconst::TPins_count && part.P[i].empty()) continue;
                pins.push_back(part.P[i].substr(0, 40));
            }
            if (!(static_cast<uint32_t>(part.Op) & Libconst::op_continued)) break;
        }
    } else {
        pins.assign(c.P.begin(), c.P.end());
    }

    // The stored count is kept apart because entry.Inp grows inside the loop, while raw positions
    // must be compared with the old value.
    const int32_t inputs = entry.Inp;
    entry.P.assign(1, std::string());
    for (size_t i = 1; i < pins.size(); ++i) {
        if (pins[i].empty()) continue;
        std::string name = pins[i];
        int32_t hi = -1;
        int32_t lo = -1;
        get_vektor(name, hi, lo);
        if (hi < 0) {
            entry.P.push_back(pins[i]);
            continue;
        }
        if (static_cast<int32_t>(i) <= inputs) entry.Inp += std::abs(hi - lo);
        // With hi 3 and lo 0 the step is -1 and four pins, [3] down to [0], are added; Inp grew by
        // only 3 because the bus already counted as one.
        const int32_t step = hi < lo ? 1 : -1;
        for (int32_t m = hi;; m += step) {
            entry.P.push_back(name + "[" + std::to_string(m) + "]");
            if (m == lo) break;
        }
    }
    entry.P.emplace_back();
}

}  // namespace Fpga_utils
