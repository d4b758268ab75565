// The box of the place-box option against the chip and the design.
#pragma once
#include "chip/fpga_generic.h"
#include "place/fpga_place.h"

namespace Fpga_place {

// The box must lie on the chip and hold the elements the legaliser's first
// pass places into it; else the run stops naming the option (exit 100).
void check_param_box(TFPGA_place& p, Fpga_generic::TFPGA_generic& m);

}  // namespace Fpga_place
