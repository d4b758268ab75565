/*
 * Returns a pin record to its unconfigured state while its position and its B pin fields survive.
 */
#include "chip/fpga_generic.h"

#include <initializer_list>
#include <utility>

namespace Fpga_generic {

void init_pin_GPIO(Lib_fpga::Tpin& pin) {
    // Starting from a fresh record means that a field not copied here falls back to its default.
    Lib_fpga::Tpin fresh;
    fresh.pin_die_noB = pin.pin_die_noB;
    fresh.pin_pck_noB = pin.pin_pck_noB;
    fresh.package_io_nameB = std::move(pin.package_io_nameB);
    fresh.pos_pin = pin.pos_pin;
    for (int32_t* p : {&fresh.drive, &fresh.slew, &fresh.PU, &fresh.PD, &fresh.Keeper, &fresh.Schmitt,
                       &fresh.l_boost, &fresh.l_term, &fresh.delay_IBF, &fresh.delay_OBF, &fresh.FF_IBF,
                       &fresh.FF_OBF})
        *p = -1;
    fresh.V_IO = Lib_fpga::TReal48(-1.0);
    pin = std::move(fresh);
}

}  // namespace Fpga_generic
