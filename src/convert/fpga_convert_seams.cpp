// Stages of the conversion that belong to the replacement of vendor cells and
// to the IO buffer combination of ISE netlists; the driver calls them at
// their places in the stage sequence. Until they exist they leave the netlist
// as it is.
#include "convert/fpga_convert.h"

namespace Fpga_convert {

void COMBINE_PAD2BUFFER() {}
void correct_LVDS_IOBF() {}

}  // namespace Fpga_convert
