// Configuration file generator.
#pragma once
#include <string>

#include "chip/fpga_generic_ptr.h"

namespace Fpga_cfg {

class TFPGA_cfg {
public:
    explicit TFPGA_cfg(Fpga_generic::PTFPGA_generic nl);  // Create

    // Writes the configuration files under stem (output path + name + "_00").
    void Gen_cfg(const std::string& stem);

    Fpga_generic::PTFPGA_generic nl;
};

}  // namespace Fpga_cfg
