// Site moves while the design is routed: relocation of a cell away from a
// taken output multiplexer, and the clock distribution over CP lines
// following the placement.
#include "route/fpga_route.h"

namespace Fpga_route {

bool TFPGA_route::Move_KPE(int32_t, int32_t, int32_t, int32_t&, int32_t&) { return false; }  // not built yet

void TFPGA_route::Gen_CP_array_again() {}  // not built yet

}  // namespace Fpga_route
