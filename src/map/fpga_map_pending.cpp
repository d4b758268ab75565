// Steps of the fixed order that later work builds. Each returns without
// change until then; the driver already calls them in their place.
#include "map/fpga_map.h"

namespace Fpga_map {

// wide gates and OR chains on the carry and propagate lines
void TFPGA_map::map_big_gates_cp() {}
void TFPGA_map::convert_C_OR_to_KPE_POUT() {}
// register input fix-ups
void TFPGA_map::map_D_input() {}
void TFPGA_map::map_double_same_seq_ins() {}
// dual-KPE combination
void TFPGA_map::map_1_to_2() {}
void TFPGA_map::map_double_driving() {}

void TFPGA_map::cluster() {}

}  // namespace Fpga_map
