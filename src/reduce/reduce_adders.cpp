// Adder extraction of the ISE and Vivado flows. Not built yet: the driver
// calls these for those flows, and until they exist nothing is extracted.
#include "reduce/reduce.h"

namespace Reduce {

void Extract_Carry_Adder(Tnetmain& /*net*/, int32_t& adders, int32_t& carries) {
    adders = 0;
    carries = 0;
}

void Extract_Adder_ANDCY(Tnetmain& /*net*/, int32_t& adders, int32_t& chains) {
    adders = 0;
    chains = 0;
}

}  // namespace Reduce
