// Placement step: pre-placement and placement.
#pragma once
#include <cstdint>
#include <string>

#include "chip/fpga_generic_ptr.h"

namespace Fpga_place {

class TFPGA_place {
public:
    explicit TFPGA_place(Fpga_generic::PTFPGA_generic nl);  // Create

    // stem = output path + output name + "_00"
    void place_pre(const std::string& stem);
    void place(const std::string& stem);

    Fpga_generic::PTFPGA_generic nl;
    int32_t counter = 0;
};

}  // namespace Fpga_place
