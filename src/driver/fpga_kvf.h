// Constraints step: reads the KVF file and copies its results into the chip model.
#pragma once
#include <string>

#include "chip/fpga_generic_ptr.h"

namespace Fpga_kvf {

class TFPGA_kvf {
public:
    explicit TFPGA_kvf(Fpga_generic::PTFPGA_generic nl);  // Create

    // A file named by the user must open (else exit code 10); the defaulted
    // name may be missing, and the run goes on without constraints.
    void read_kvf_file(const std::string& name, bool must_exist = true);

    Fpga_generic::PTFPGA_generic nl;
};

}  // namespace Fpga_kvf
