// Checker of the router's occupancy tables against the element records' route
// and input lists. It reads the tables and lists only; it shares no code with
// the router.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"

namespace TestSupport {

// Positions the table scans cover: x_lo..x_hi by y_lo..y_hi (clipped to the
// tables); the default covers them whole.
struct RouteCheckArea {
    int32_t x_lo = -1000000, x_hi = 1000000, y_lo = -1000000, y_hi = 1000000;
};

// One line per fault found, empty when the tables and lists agree:
// - every input multiplexer's free count is max_free_cnt minus its held sources,
//   and its side view (inp_hot) shows its net, request and free count;
// - every switch-box multiplexer's side view (SB_hot) shows its net, driving
//   output, entry index and attributes;
// - every switch-box or input multiplexer a net output holds is a live entry of
//   that output's route or input list at the index the record names, with the
//   same position, plane or input and direction; every live entry of every
//   list is held in the table by its owner at its index;
// - a live entry lists at least one connection, an empty one none; every
//   connection an entry lists is a connection of its output, and is listed by
//   the entry's predecessor too;
// - an output multiplexer is in use exactly while it serves connections, all
//   of one net output, each a connection of that output;
// - a routed connection's sink input is held by its net output and lists it.
// Lists are read for the component lines below `lines_end`.
std::string check_route_tables(const Fpga_generic::TFPGA_generic& m, int32_t lines_end, int32_t max_free_cnt,
                               const RouteCheckArea& area = {});

// Whether output `out` of `driver` into `sink` is an IO-select wire (an IO
// buffer into an IO-select cell, the cell's GPIO_OUT or GPIO_EN into its pad):
// recorded routed without any multiplexer.
bool io_select_wire(const Fpga_generic::TFPGA_generic& m, int32_t driver, int32_t out, int32_t sink);

// A digest of every field of every record of the occupancy tables, per
// position (x-major over the switch-box table's range); equal digests, equal
// tables. Releases leave two things the table reset clears and no reader
// of a free record looks at: the output number of a free input source (line
// 0) and the list index of an input multiplexer nobody holds; both count as 0.
std::vector<uint64_t> route_table_digests();

}  // namespace TestSupport
