// The IO ring of the device: the user pads of one die with their banks and
// names, the bonding of die pads to package pins, and the lookups that turn a
// pin name of the constraints file into a die pad and a package pin.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/_lib_fpga_pos.h"

namespace Fpga_generic {

using Lib_fpga::Tpos;

// One user pad of a die; element 0's pad_no holds the pad count.
struct Tpad_pos_rec {
    int32_t pad_no = 0;  // number in walk order
    Tpos pad_pos;        // IO site in die coordinates
    int32_t side = 0;    // 1 east, 2 north, 3 west, 4 south
    int32_t bank = 0;    // 1..3 on that side
    std::string gpio_name;
};
using Tpad_pos_arr = std::vector<Tpad_pos_rec>;

// A bank of a die side: first pad coordinate along the side, and twice its
// pad count (pads lie two units apart).
struct Tgpio_pos_rec {
    int32_t start = 0;
    int32_t size = 0;
};
// [side 1..4][bank 1..3]; south bank 3 is the configuration bank.
using Tgpio_pos_arr = std::array<std::array<Tgpio_pos_rec, 4>, 5>;
extern const Tgpio_pos_arr gpio_pos_arr;

// A die pad bonded to a package pin; element 0's pin_die holds the count.
struct Tpad_die {
    int32_t die_x = 0;  // die column from 1
    int32_t die_y = 0;  // die row from 1
    int32_t pin_die = 0;
};
using Tpad_die_arr = std::vector<Tpad_die>;

// One package pin; element 0's pin_pck holds the pin count.
struct Tpackage_pad_pos_rec {
    int32_t pin_pck = 0;
    int32_t side = 0;  // package side 1 east, 2 north, 3 west, 4 south
    int32_t bank = 0;  // digit of the die bank
    std::string pin_pck_name;
    Tpad_die_arr pin_die_list;
};
using Tpackage_pad_pos_arr = std::vector<Tpackage_pad_pos_rec>;

// Builds the die pad table (pad_pos_arr) for a die of xsize by ysize; returns
// the user pads per die of the device _device_A.
int32_t gen_IOsize(int32_t xsize, int32_t ysize);
std::string side_str(int32_t d);
// Builds the package pin table (package_pad_pos_arr) from the die pad table.
void Gen_package_pin_pos_arr(int32_t device);

int32_t Search_pinno_pad(std::string_view pin_name);
// Pad and package pin of a named pin on die die_xy: (0, 0) when the pin has
// no pad there; (-1, 0) with a message when no package pin has that name.
void Search_pinno_package(std::string_view pck_pin_name, Tpos die_xy, int32_t& pin_die_no,
                          int32_t& pin_pck_no);
// Pad on die die_xy of the named pin; unchanged when it has none there.
void Search_pck_die_pad(std::string_view pin_pck_name, Tpos die_xy, int32_t& pin_die_no);
int32_t Search_pck_pin(int32_t pin_die_no, Tpos die_xy);
int32_t Search_die_pin(int32_t pin_pck_no, Tpos die_xy);
// The B pad of the LVDS pair whose A pad is given; 0 for a pad off the ring.
int32_t LVDS_Bpin(int32_t pin_die_no);
// Chip position of a die-local pad position: dies lie on a 164 by 132 grid.
Tpos get_io_pos(Tpos die_xy, Tpos pad_pos);

}  // namespace Fpga_generic
