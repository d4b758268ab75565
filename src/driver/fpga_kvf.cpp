#include "driver/fpga_kvf.h"

namespace Fpga_kvf {

TFPGA_kvf::TFPGA_kvf(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {}

// The constraints reader and the element records come with the chip model.
void TFPGA_kvf::read_kvf_file(const std::string& /*name*/) {}

}  // namespace Fpga_kvf
