#include "place/fpga_place.h"

#include "common/console.h"
#include "netlist/_lib_fpga.h"

namespace Fpga_place {

TFPGA_place::TFPGA_place(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {
    Lib_fpga::state.nl_global = nl_;
}

void TFPGA_place::place_pre(const std::string& /*stem*/) { Console::writeln("PLACER started"); }

void TFPGA_place::place(const std::string& /*stem*/) {}

}  // namespace Fpga_place
