// The box of the place-box option against the chip and the design.
#pragma once
#include "chip/fpga_generic.h"
#include "place/fpga_place.h"

namespace Fpga_place {

// The box must lie on the chip and hold at least the KPEs the design needs
// whatever their layers; else the run stops naming the option (exit 100).
void check_param_box(Fpga_generic::TFPGA_generic& m);

// When the legaliser finds no room and the place-box option gave the box:
// the option is named as the cause and the run stops (exit 100). Without the
// option it returns.
void stop_if_param_box(const Fpga_generic::TFPGA_generic& m);

}  // namespace Fpga_place
