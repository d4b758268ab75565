// Pads and package pins of the die being processed, shared by the files of
// the pad assignment.
#pragma once
#include <cstdint>
#include <string>

#include "chip/fpga_generic_ptr.h"
#include "netlist/_lib_fpga_pin.h"
#include "netlist/_lib_fpga_pos.h"

namespace Fpga_place {

// Sets up the lookups of die die_xy: the package pin of each of its pads.
void prepare_die(Lib_fpga::Tpos die_xy);
// Number of pads of a die.
int32_t pad_count();
// GPIO name of a die pad; "" for a number that is no pad.
const std::string& pad_name(int32_t pad);
// The pad of the die with that GPIO name; 0 when none.
int32_t pad_of_name(const std::string& name);
const std::string& package_name(int32_t pck);
// The package pin bonded to pad of the die being processed; 0 when none.
int32_t bonded_package_pin(int32_t pad);
void mark_pad(int32_t pad);
void free_pad(int32_t pad);
bool pad_used(int32_t pad);
// A pin that lost its pad (to a constraint, or to an earlier pin of the
// spread) takes any free pad, on this die or a later one.
bool displaced(const Lib_fpga::Tpin& r);
void set_displaced(const Lib_fpga::Tpin& r);
// "Pin count to high" stop (exit code 3).
[[noreturn]] void pin_count_too_high(const Fpga_generic::TFPGA_generic& m);

}  // namespace Fpga_place
