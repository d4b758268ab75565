#include "output/fpga_cfg.h"

#include "common/console.h"
#include "netlist/_lib_fpga.h"

namespace Fpga_cfg {

TFPGA_cfg::TFPGA_cfg(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {
    Lib_fpga::state.nl_global = nl_;
}

void TFPGA_cfg::Gen_cfg(const std::string& /*stem*/) {
    Console::writeln();
    Console::writeln("CFG-File Generation");
}

}  // namespace Fpga_cfg
