// Steps of the fixed order that later work builds. Each returns without
// change until then; the driver already calls them in their place.
#include "map/fpga_map.h"


namespace Fpga_map {

void TFPGA_map::cluster() {}

}  // namespace Fpga_map
