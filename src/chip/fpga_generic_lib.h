// Cell and pin lookups of the chip model unit over the generic library.
#pragma once
#include <cstdint>
#include <string>

#include "netlist/_libconst.h"

namespace Fpga_generic {

// Row of the first generic cell whose column-0 name equals name ignoring the
// case of A to Z, with entry filled for the given column; 0 (entry untouched)
// when there is none.
int32_t Search_comp(const std::string& name, int32_t column, Libconst::TNameTabEntry& entry);

// Index (from 1) of the first pin named exactly name; 0 when none.
int32_t Search_pin(const Libconst::TNameTabEntry& entry, const std::string& name);

}  // namespace Fpga_generic
