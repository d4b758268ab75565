// Timing SDF writer and the design-wide timing checks (being built).
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

void TFPGA_sdf::gen_sdf(const std::string& /*InName*/, bool /*write_sdf*/) {}
void TFPGA_sdf::common_TIMINGCHECK() {}

}  // namespace Fpga_sdf
