// Bridge demand of the pre-route transformation: which sinks a driver's
// group position does not serve, and the bridges that carry them.
#include "route/fpga_route.h"

namespace Fpga_route {

void TFPGA_route::KPEs_Bridges(int32_t /*netindex*/, int32_t /*n*/) {}  // not built yet
bool TFPGA_route::KPEs_remove_multiple_bridging(int32_t /*netindex*/) { return false; }  // not built yet
void TFPGA_route::KPEs_Calculate_Bridges(int32_t /*netindex*/, Tbridge_arr& /*bridge_arr*/) {}  // not built yet
void TFPGA_route::Update_I_free_set(Lib_fpga::TKPE_i_list& /*I_free*/, int32_t /*bridgeline*/, int32_t /*refline*/,
                                    int32_t /*refpin*/, const Tinp_set& /*k_inp*/) {}  // not built yet

}  // namespace Fpga_route
