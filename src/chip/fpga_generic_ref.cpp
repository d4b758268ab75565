// Reading of the converter's parameter entries (.refparam) for the IO pin
// parameters; the full set of reference-file lookups comes with the
// reference-file readers.
#include "chip/fpga_generic_ref.h"

#include <algorithm>
#include <fstream>

#include "chip/fpga_generic.h"
#include "common/outerror.h"
#include "common/strings_.h"

namespace Fpga_generic {

void TFPGA_generic::get_REFPARAM_file() {
    auto& a = state.ref.param_arr;
    a.assign(1, Tparam_rec{});
    const std::string name = state.output_file_path + state.output_file_name + ".refparam";
    std::ifstream f(name);
    Outerror::IoResFileError(f.is_open() ? 0 : 2, Outerror::level_fatal, 0, name);
    if (!f.is_open()) return;
    for (std::string line; std::getline(f, line);) {
        line = Strings_::lrtrim(line);
        size_t i = 0;
        int64_t e = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9')
            e = std::min<int64_t>(e * 10 + (line[i++] - '0'), INT32_MAX);
        a.push_back({static_cast<int32_t>(e), Strings_::lrtrim(line.substr(i))});
    }
    a[0].netindex = static_cast<int32_t>(a.size()) - 1;
    std::stable_sort(a.begin() + 1, a.end(), [](const Tparam_rec& x, const Tparam_rec& y) {
        return x.netindex != y.netindex ? x.netindex < y.netindex : x.param_str < y.param_str;
    });
}

bool TFPGA_generic::get_REFPARAM_arr(int32_t element, Tparam_arr& result) {
    if (!state.ref.param_arr_generated) {
        get_REFPARAM_file();
        state.ref.param_arr_generated = true;
    }
    result.assign(1, Tparam_rec{});
    const auto& a = state.ref.param_arr;
    auto it = std::lower_bound(a.begin() + std::min<size_t>(1, a.size()), a.end(), element,
                               [](const Tparam_rec& r, int32_t e) { return r.netindex < e; });
    for (; it != a.end() && it->netindex == element; ++it) result.push_back(*it);
    result[0].netindex = static_cast<int32_t>(result.size()) - 1;
    return result.size() > 1;
}

}  // namespace Fpga_generic
