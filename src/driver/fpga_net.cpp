#include "driver/fpga_net.h"

#include "common/console.h"
#include "netlist/_lib_fpga.h"

namespace Fpga_net {

TFPGA_net::TFPGA_net(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {
    Lib_fpga::state.nl_global = nl_;
}

void TFPGA_net::VLnet(const std::string& name) {
    Console::writeln();
    Console::writeln("Verilog Netlist Generation");
    state.filename = name;
}

}  // namespace Fpga_net
