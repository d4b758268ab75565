// Placeholder until the connection walk's bridge inversion lands.
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

void TFPGA_sdf::apply_bridge_inversions() {}

}  // namespace Fpga_sdf
