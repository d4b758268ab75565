// The real placement phase run with the facts the placement checks take: the
// sites fixed before it and the placed netlist after it.
#pragma once
#include <string>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "driver/fpga_main.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "support/placement_check.h"

namespace TestSupport {

inline PlacementFacts place_taking_facts(Tarnu::Phases& real, const std::string& stem) {
    const Caeconst::Tnetmain& net = *Fpga_main::state.Net;
    const auto fixed = fixed_sites(net, Tarnu::state.FPGA->KPE_array, Newnet::component_end());
    real.place(stem);
    PlacementFacts facts =
        placement_facts(net, Tarnu::state.FPGA->KPE_array, Newnet::component_end(), Fpga_generic::options._device_A);
    facts.fixed = fixed;
    return facts;
}

}  // namespace TestSupport
