// The fabric as the route checkers see it, read from the chip's data tables
// (KPE_SB_in_arr) and written from the fabric's description, not taken from
// the router: where switch boxes stand, which wires arrive at them, where a
// cell output enters the switch boxes.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_device.h"

namespace TestSupport::RouteFabric {

inline constexpr std::array<int32_t, 6> wire_lengths = {2, 4, 8, 12, 16, 20};

// A switch box stands where x + y is even; a big one where x + y + 2 is a
// multiple of 4.
inline bool sb_here(int32_t x, int32_t y) { return ((x + y) % 2 + 2) % 2 == 0; }
inline bool big_box(int32_t x, int32_t y) { return sb_here(x, y) && ((x + y + 2) % 4 + 4) % 4 == 0; }
// Whether a wire of length L arrives at the box (x, y).
inline bool arrives(int32_t x, int32_t y, int32_t L) {
    if (!sb_here(x, y)) return false;
    if (L == 2 || L == 4) return true;
    return big_box(x, y) && std::find(wire_lengths.begin(), wire_lengths.end(), L) != wire_lengths.end();
}
// The step of direction d (1 +x, 2 +y, 3 -x, 4 -y; others none).
inline Lib_fpga::Tpos unit(int32_t d) {
    switch (d) {
        case 1: return {1, 0};
        case 2: return {0, 1};
        case 3: return {-1, 0};
        case 4: return {0, -1};
        default: return {0, 0};
    }
}
inline Lib_fpga::Tpos plus(Lib_fpga::Tpos a, Lib_fpga::Tpos u, int32_t k) { return {a.x + k * u.x, a.y + k * u.y}; }

// The switch box that output `out` of a cell at (x, y) reaches on plane p:
// KPE_SB_in_arr names, per place of the cell in its 2 x 2 group, the group's
// lower-left box (1) or the one diagonally above it (2); 0 none.
inline bool cell_box(int32_t x, int32_t y, int32_t out, int32_t p, Lib_fpga::Tpos& box) {
    const bool xe = x > 0 && x % 2 == 0, ye = y > 0 && y % 2 == 0;
    const int32_t g = (xe ? 3 : 1) + (ye ? 1 : 0);
    if (p < 1 || p > 12 || out < 0 || out > 2) return false;
    const int32_t v = Lib_fpga::KPE_SB_in_arr[static_cast<size_t>(p)][static_cast<size_t>(g)][static_cast<size_t>(out)];
    if (v == 0) return false;
    const Lib_fpga::Tpos c{xe ? x - 1 : x, ye ? y - 1 : y};
    box = v == 1 ? c : Lib_fpga::Tpos{c.x + 1, c.y + 1};
    return true;
}

}  // namespace TestSupport::RouteFabric
