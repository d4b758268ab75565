// The reverse maze router: a wave over one plane from the sink back to the
// driver's net, with rip-up of the nets it crosses.
#include "route/fpga_route.h"

namespace Fpga_route {

bool TFPGA_route::route_maze_reverse(int32_t, int32_t, int32_t, const std::array<int32_t, 3>&, int32_t, int32_t,
                                     int32_t, int32_t& mux_cnt) {
    mux_cnt = 0;
    return false;  // not built yet
}

}  // namespace Fpga_route
