// Route checker: proves from the outside that what the router left is a legal
// routing of the netlist. It reads the occupancy tables, each driver's route,
// input and fan-out lists and the chip's data tables (KPE_SB_in_arr, the wire
// lengths arriving at big and small switch boxes, alt_plane); it shares no
// code with the router. The fabric as it sees it:
// - a switch box stands where x + y is even; big where x + y + 2 is a
//   multiple of 4. A directional multiplexer (dir 1 +x, 2 +y, 3 -x, 4 -y)
//   drives a wire that lands on the box L further on, for L among the wire
//   lengths arriving at that box (2..20 at a big one, 2 and 4 at a small one),
//   and feeds the input multiplexers of its plane one and two steps on;
// - the central multiplexer (dir 0) of a box turns: it takes from and feeds
//   the box's directional multiplexers of its plane, and reaches the central
//   multiplexers of the main-diagonal neighbours (x +- 1, y +- 1); for the
//   global output element it also steps between adjacent planes;
// - an input multiplexer takes its plane from a directional multiplexer
//   (selector = its direction), from its alternative planes at the same
//   position (7: alt_plane row 1, 8: row 2) or from the same input of a
//   diagonal neighbour (34: (x+1, y+1), 12: (x-1, y-1));
// - a net enters at its driver: a cell output at the switch box KPE_SB_in_arr
//   names for its plane (planes 9..12 through the output multiplexer there),
//   a pad at its position or the box beside it, the global output element at
//   boxes on the edge ring (up to three steps in) on its clock planes.
// Fixed connections of a clock or enable on the carry lines are proven by
// route_check_cp.h, which check_routes runs too.
#pragma once
#include <cstdint>
#include <string>

#include "chip/fpga_generic.h"

namespace TestSupport {

struct RouteCheckOptions {
    int32_t lines_end = 0;       // driver lines 1 .. lines_end - 1 are read
    int32_t max_free_cnt = 8;    // free count of an untouched input multiplexer
    bool complete = false;       // every connection must be routed or prerouted
    // What the program counted: routed connections and multiplexers of the
    // recorded routes (-1: not compared).
    int32_t printed_routed = -1;
    int32_t printed_mux = -1;
};

// One line per fault, with positions; empty when the routing is legal:
// ownership (tables and lists agree, no record serves two nets), connectivity
// of every routed connection over held multiplexers of its net, the router's
// own chain of each connection a legal path, no held multiplexer unreachable
// from its net's entry, completeness and the counts.
std::string check_routes(const Fpga_generic::TFPGA_generic& m, const RouteCheckOptions& o);

// Routed connections and held directional multiplexers, as the checker counts.
struct RouteCounts {
    int32_t routed = 0;
    int32_t dir_muxes = 0;
};
RouteCounts count_routes(const Fpga_generic::TFPGA_generic& m, int32_t lines_end);

// A canonical text of all routes: per net output its connections with their
// state, its held switch-box and input multiplexers, sorted.
std::string route_summary(const Fpga_generic::TFPGA_generic& m, int32_t lines_end);

}  // namespace TestSupport
