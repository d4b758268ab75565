// The pre-route step machine that the routing step calls before the
// dedicated connections are laid. It leaves the placement as it is for now.
#include "netlist/newnet.h"
#include "route/fpga_route.h"

namespace Fpga_route {

// The step machine runs with the netlist store's progress text off, and
// leaves it off for the rest of the run.
void TFPGA_route::route_move_KPEs_x(const std::string& /*stem*/) { Newnet::state.quiet = true; }  // steps not built yet

void TFPGA_route::Search_CLK_KPE_rectangel(Lib_fpga::T_box& /*box*/, int32_t /*clk_no*/, int32_t /*pin*/) {}  // not built yet

}  // namespace Fpga_route
