/*
 * Looks up a cell of the generic library by name, and a pin within that cell's table entry, both
 * by a linear search that takes the first match.
 */
#include "chip/fpga_generic_lib.h"

#include "common/fpga_utils_nametab.h"
#include "common/strings_.h"
#include "netlist/_lib_generic.h"

namespace Fpga_generic {

int32_t Search_comp(const std::string& name, int32_t column, Libconst::TNameTabEntry& entry) {
    const Libconst::TLib& lib = Lib_generic::l_generic;
    const std::string want = Strings_::lower(name);
    for (int32_t i = 1; i <= lib.Name_cnt; ++i) {
        if (Strings_::lower(lib.NameTab[static_cast<size_t>(i)][0].Name) == want) {
            Fpga_utils::Gen_NameTabEntry(i, lib, column, entry);
            return i;
        }
    }
    return 0;
}

int32_t Search_pin(const Libconst::TNameTabEntry& entry, const std::string& name) {
    // The pin list ends at its first empty name, so an empty name is never found.
    for (size_t k = 1; k < entry.P.size() && !entry.P[k].empty(); ++k)
        if (entry.P[k] == name) return static_cast<int32_t>(k);
    return 0;
}

}  // namespace Fpga_generic
