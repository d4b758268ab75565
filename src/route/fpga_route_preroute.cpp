// Connections that run on dedicated wires (carry and propagate lines, clock,
// PLL, RAM and IO-select connections) are recorded as routed before the
// general router sees the connection list.
#include "route/fpga_route.h"

namespace Fpga_route {

void TFPGA_route::preroute_CP_lines() {}         // not built yet
void TFPGA_route::preroute_CP_CLK_EN_lines() {}  // not built yet
void TFPGA_route::preroute_DCM_PLL_lines() {}    // not built yet
void TFPGA_route::preroute_CFG_END() {}          // not built yet
void TFPGA_route::preroute_CLKIN_GLB_lines() {}  // not built yet
void TFPGA_route::preroute_KPE_RAM_O_lines() {}  // not built yet
void TFPGA_route::preroute_RAM_lines() {}        // not built yet
void TFPGA_route::preroute_MULT() {}             // not built yet
void TFPGA_route::preroute_IO_SEL() {}           // not built yet

}  // namespace Fpga_route
