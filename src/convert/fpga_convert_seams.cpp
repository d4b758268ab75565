// Stages of the conversion that belong to the replacement of vendor cells;
// the driver calls them at their places in the stage sequence. Until they
// exist they leave the netlist as it is.
#include "convert/fpga_convert.h"

namespace Fpga_convert {

void REPLACE_OTHERS() {}

}  // namespace Fpga_convert
