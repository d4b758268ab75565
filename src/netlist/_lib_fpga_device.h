// The device table of the family and the constant tables of the fabric that
// tell which switch box a KPE output reaches on which routing plane.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "netlist/_lib_fpga.h"

namespace Lib_fpga {

struct Tvireon_pins {
    int32_t Dies = 0;
    int32_t die_size_x = 0;  // dies side by side
    int32_t die_size_y = 0;  // dies stacked
    std::string name;        // at most 11 characters
    int32_t gpio_pins = 0;   // user pads of the package
    int32_t xsize = 0;       // KPE columns
    int32_t ysize = 0;       // KPE rows
    int32_t KPE_size = 0;    // KPE sites
    int32_t d2d_forbidden_cnt = 0;
    std::array<T_box, 3> d2d_forbidden_arr{};  // 1..2: sites between dies
    // package bank lists [side 1..4][row 1..10]
    std::array<std::array<std::string, 11>, 5> pins{};
    std::string pins_not_exist;  // package pins not brought out
};

inline constexpr int32_t max_device = 30;
// Indexed by the device number 0..30.
extern const std::array<Tvireon_pins, max_device + 1> RUZI1Z;

// Devices with a package description.
bool in_RUZI1Z_devices(int32_t device);
// Devices whose table row gives a chip size.
bool has_chip_size(int32_t device);

// A group member and the output of it that reaches a switch box, per plane 1..8.
struct TSB_out {
    int32_t x = 0;
    int32_t y = 0;
    int32_t output = 0;
    int32_t _4group = 0;  // position in the 2x2 group
};
extern const std::array<TSB_out, 9> SB_1_1;  // reaches the box at the group's odd corner
extern const std::array<TSB_out, 9> SB_2_2;  // reaches the box at the odd corner + (1, 1)

inline constexpr int32_t planes = 12;

// [plane 0..12][group position 0..4][output 0..2]: 0 none, 1 the switch box at
// the group's odd corner, 2 the one at odd corner + (1, 1).
using TKPE_SB_in_arr = std::array<std::array<std::array<int32_t, 3>, 5>, planes + 1>;
extern const TKPE_SB_in_arr KPE_SB_in_arr;

}  // namespace Lib_fpga
