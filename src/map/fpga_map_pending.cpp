// Steps of the fixed order that later work builds. Each returns without
// change until then; the driver already calls them in their place.
#include "map/fpga_map.h"

#include "chip/fpga_generic.h"
#include "netlist/netprint.h"

namespace Fpga_map {

// OR chains on the propagate lines: the folding is later work, the chains
// stay as they are; the dumps and the longest chain are written already
void TFPGA_map::convert_C_OR_to_KPE_POUT() {
    const auto& g = Fpga_generic::state;
    if (Fpga_generic::options._debug) Netprint::only_PrintNet(*nl->Net, g.output_file_path + g.output_file_name + "_start");
    calc_max_adder_chains();
    if (Fpga_generic::options._debug) Netprint::only_PrintNet(*nl->Net, g.output_file_path + g.output_file_name + "match");
}

void TFPGA_map::cluster() {}

}  // namespace Fpga_map
