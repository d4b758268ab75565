// Logic mapping step.
#pragma once
#include "chip/fpga_generic_ptr.h"

namespace Fpga_map {

class TFPGA_map {
public:
    explicit TFPGA_map(Fpga_generic::PTFPGA_generic nl);  // Create

    // The whole mapping step on the chip model and the netlist.
    void map();

    Fpga_generic::PTFPGA_generic nl;
};

}  // namespace Fpga_map
