#include "map/fpga_map.h"

#include "common/console.h"

namespace Fpga_map {

TFPGA_map::TFPGA_map(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {}

void TFPGA_map::map() {
    Console::writeln();
    Console::writeln("MAPPER started");
}

}  // namespace Fpga_map
