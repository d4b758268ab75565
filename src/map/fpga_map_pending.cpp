// Steps of the fixed order that later work builds. Each returns without
// change until then; the driver already calls them in their place.
#include "map/fpga_map.h"

namespace Fpga_map {

// hard macros and arithmetic
void TFPGA_map::map_ram() {}
void TFPGA_map::map_serdes() {}
void TFPGA_map::map_freq_cnt() {}
void TFPGA_map::map_cfg_ctrl() {}
void TFPGA_map::map_mult() {}
void TFPGA_map::map_adder() {}
// wide gates and OR chains on the carry and propagate lines
void TFPGA_map::map_big_gates_cp() {}
void TFPGA_map::convert_C_OR_to_KPE_POUT() {}
// register input fix-ups
void TFPGA_map::map_D_input() {}
void TFPGA_map::map_double_same_seq_ins() {}
// dual-KPE combination
void TFPGA_map::map_1_to_2() {}
void TFPGA_map::map_double_driving() {}
// registers merged into their drivers, carry outputs
void TFPGA_map::map_comb_seq() {}
void TFPGA_map::map_seq_cout() {}
// multipliers, global buffers and PLLs, adder-chain records
void TFPGA_map::map_mult_ABP_existing_KPEs() {}
void TFPGA_map::map_bufg_pll() {}
void TFPGA_map::calc_max_adder_chains() {}

void TFPGA_map::cluster() {}

}  // namespace Fpga_map
