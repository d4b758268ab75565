// The converter's reference files, read on demand: the instance parameters
// of the source netlist per element (.refparam).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Fpga_generic {

// One instance parameter of an element: ".NAME value".
struct Tparam_rec {
    int32_t netindex = 0;  // element 0: the entry count
    std::string param_str;
};
using Tparam_arr = std::vector<Tparam_rec>;

// Fills result with the element's parameter entries in sorted order; true
// when it has any.
bool get_REFPARAM_arr(int32_t element, Tparam_arr& result);

}  // namespace Fpga_generic
