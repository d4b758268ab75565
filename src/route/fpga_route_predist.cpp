// Pre-distribution of sink planes and driver output multiplexers before the
// routing passes.
#include "route/fpga_route.h"

namespace Fpga_route {

void TFPGA_route::Move_OUTMUX_KPE(int32_t, int32_t, int32_t, int32_t, int32_t) {}  // not built yet

}  // namespace Fpga_route
