#include "chip/fpga_generic.h"

#include "netlist/caeconst.h"

namespace Fpga_generic {

TFPGA_generic* PTFPGA_generic::operator->() const {
    TFPGA_generic* p = get();
    if (!p) Caeconst::halt_internal("FATAL internal ERROR: chip model not found");
    return p;
}

TFPGA_generic::TFPGA_generic(Caeconst::Tnetmain* net, PTFPGA_generic nl_)
    : nl(nl_), Net(net), param_box(state.place_box) {
    Lib_fpga::state.nl_global = nl_;
}

}  // namespace Fpga_generic
