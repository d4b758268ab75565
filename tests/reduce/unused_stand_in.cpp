// Stand-in for the unused-component removal while it is built elsewhere:
// the driver tests use netlists in which nothing is unused and no buffer
// exists, and the gate combining needs the single-sink removal. Delete this
// file when reduce_unused.cpp arrives (the linker then reports both).
#include "netlist/newnet.h"
#include "reduce/reduce.h"

namespace Reduce {

void Delete_unused_except(Tnetmain& /*net*/, const std::string& /*exceptions*/, int32_t& count, bool /*adjust*/) {
    count = 0;
}

void Delete_Buffer_Inv(Tnetmain& /*net*/, int32_t& /*count*/, bool /*inverting*/, const Libconst::TLib& /*lib*/) {}

bool Delete_output(Tnetmain& net, int32_t line, int32_t ref) {
    int32_t r = 0;
    Delete_out(net, line, ref, r);
    if (r == 0) return false;
    Caeconst::Tnetline& nl = *net.netline(r);
    for (int32_t k = nl[0]; k >= 1; --k) Delete_input(net, nl, k);
    Newnet::Del_net_line(net, r);
    return true;
}

}  // namespace Reduce
