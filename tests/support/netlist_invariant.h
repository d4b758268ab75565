// Checks the two-way bookkeeping of the netlist store: every input reference
// has exactly one matching fan-out entry at its driver, and every fan-out
// entry names an input that refers back to that output.
#pragma once
#include <cstdint>
#include <string>

#include "netlist/caeconst.h"

namespace TestSupport {

// "" when consistent, else a description of the first fault found.
// Lines 1..endnetindex are checked.
std::string check_two_way(const Caeconst::Tnetmain& net, int32_t endnetindex);

}  // namespace TestSupport
