// The size of a mapped design against the device, before it is placed.
#pragma once
#include <cstdint>

#include "chip/fpga_generic.h"

namespace Fpga_generic {

// The fewest KPEs the mapped design can occupy, before its layers are
// chosen: elements that need both halves one each, the others at least in
// pairs, half-2 elements one each. Registers beside an IO buffer are left
// out (they may move into the IO cell).
int32_t KPE_needed_least(TFPGA_generic& m);

// After mapping: a design that needs more KPEs than the device has stops the
// run as the size report would after the placement ("FPGA too small for
// circuit!", exit code 1).
void check_KPE_count_after_map(TFPGA_generic& m);

}  // namespace Fpga_generic
