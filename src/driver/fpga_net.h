// Netlist output step: the Verilog netlist of the placed and routed design,
// the cross-reference file, and the end of the working name file.
#pragma once
#include <string>

#include "chip/fpga_generic_ptr.h"

namespace Fpga_net {

struct State {
    std::string filename;  // the name passed to VLnet
};
inline State state;
inline void reset() { state = State{}; }

class TFPGA_net {
public:
    explicit TFPGA_net(Fpga_generic::PTFPGA_generic nl);  // Create

    // name = output path + output name + "_00"
    void VLnet(const std::string& name);

    Fpga_generic::PTFPGA_generic nl;
};

}  // namespace Fpga_net
