// Route checker, clock and enable trees on the carry lines: a clock (enable)
// distributed over the second vertical carry (propagate) line reaches each
// sink on input 14 (17) through the hops its driver records: a row of hops
// below the box, fed by an intake KPE's output 3 (6) on its left, by the
// left edge or along the bottom edge, then one column of hops per sink
// column up to the sink. What it proves, per tree:
// - every fixed connection into input 14 or 17 of a tree's driver ends at a
//   branch end on the sink's site, and the walk back over the hops' links
//   climbs down its column site by site, then runs left along the row site
//   by site to the first row hop; each hop on the way lists the connection
//   and carries the pin;
// - hop kinds (attrib, 10 higher for the enable) and directions: a branch
//   end 100, a column hop 0, both upwards; a row hop 2 (intake and left
//   edge) or 4/5 (bottom edge); the first row hop 2 beside the intake,
//   8/9 at column 1 (global clock element or another driver), 5/6 on the
//   bottom edge; distances from the driver grow by one per hop, the row
//   starting from the intake's column, the columns from the row;
// - the feed: the intake KPE fixed on both layers of the site left of the
//   row with its route bits; a left-edge record beside the row; a
//   bottom-edge record under every column of the row, and for a clock not
//   from the global clock element a route of the driver held up to the box
//   of the edge (or the box above it, where the edge has none);
// - the row's sites hold fixed elements configured to pass the line on;
//   the sinks' route words take the line (bit 22 / 23);
// - no branch end lists a connection that does not end there on the pin.
#pragma once
#include <cstdint>
#include <string>

#include "chip/fpga_generic.h"

namespace TestSupport {

// Whether a fixed connection of output `outpin` of `line` into `pin` belongs
// to a tree on the carry lines (and is then left to check_cp_trees).
bool on_cp_tree(const Fpga_generic::TFPGA_generic& m, int32_t line, int32_t outpin, int32_t pin);

// Whether output `outpin` of `line` feeds a tree along the bottom edge from
// outside the global clock element: its route to the edge may list
// connection 0, the feed being no connection of its own.
bool bottom_edge_feed(const Fpga_generic::TFPGA_generic& m, int32_t line, int32_t outpin);

// One line per fault of the trees of driver lines 1 .. lines_end - 1.
std::string check_cp_trees(const Fpga_generic::TFPGA_generic& m, int32_t lines_end);

}  // namespace TestSupport
