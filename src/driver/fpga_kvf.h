// Constraints step: reads the KVF file and copies its results into the chip model.
#pragma once
#include <string>

#include "chip/fpga_generic_ptr.h"

namespace Fpga_kvf {

class TFPGA_kvf {
public:
    explicit TFPGA_kvf(Fpga_generic::PTFPGA_generic nl);  // Create

    void read_kvf_file(const std::string& name);

    Fpga_generic::PTFPGA_generic nl;
};

}  // namespace Fpga_kvf
