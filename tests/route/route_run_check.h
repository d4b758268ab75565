// The route checker on a whole run's routing, as the routing step left it.
#pragma once
#include <cstdint>
#include <string>

#include "chip/fpga_generic.h"
#include "route/fpga_route.h"
#include "support/route_check.h"

namespace TestSupport {

// Every connection must be routed; the multiplexer count printed by the run
// is compared (its routed count is not: it takes in the output KPEs' fixed
// connections to their pads, which the checker leaves out).
inline std::string check_complete_routing(const Fpga_generic::TFPGA_generic& m, int32_t lines_end) {
    RouteCheckOptions o;
    o.lines_end = lines_end;
    o.max_free_cnt = Fpga_route::state.max_free_cnt;
    o.complete = true;
    o.printed_mux = Fpga_route::state.mux_cnt_arr[0];
    return check_routes(m, o);
}

}  // namespace TestSupport
