// IO parameters of the pins of a die: the Verilog IO buffer parameters and
// the one-voltage-per-bank rule.
#include <algorithm>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/read_kvf.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/caeconst.h"

namespace Fpga_generic {

// Entry 0 of pins is a header whose pin_die_no gives the number of pins; the clamp to the last
// index keeps a larger count from reading past the array. The bank check has to come last, since
// it compares the voltages of all pins after their parameters are read.
void TFPGA_generic::read_constraints_param(Lib_fpga::Tpin_array& pins) {
    const int32_t count = pins.empty() ? 0 : std::min<int32_t>(pins[0].pin_die_no, static_cast<int32_t>(pins.size()) - 1);
    Tparam_arr list;
    for (int32_t i = 1; i <= count; ++i) {
        Lib_fpga::Tpin& pin = pins[static_cast<size_t>(i)];
        const int32_t e = Fpga_utils::line(pin.netref_buf);
        if (e <= 0) continue;  // no IO buffer on this pin
        if (!get_REFPARAM_arr(e, list)) continue;
        for (int32_t j = 1; j <= list[0].netindex; ++j)
            Read_kvf::get_check_buffer_param(e, list[static_cast<size_t>(j)].param_str, pin);
    }
    check_V_IO_banks(pins);
}

void TFPGA_generic::check_V_IO_banks(const Lib_fpga::Tpin_array& pins) {
    struct Bank {
        std::string name;
        Lib_fpga::TReal48 voltage;
    };
    // The first pin seen of a bank sets the voltage that later pins of that bank are held to.
    std::vector<Bank> banks;
    const Lib_fpga::TReal48 not_set(-1.0);
    const int32_t count = pins.empty() ? 0 : std::min<int32_t>(pins[0].pin_die_no, static_cast<int32_t>(pins.size()) - 1);
    for (int32_t i = 1; i <= count; ++i) {
        const Lib_fpga::Tpin& pin = pins[static_cast<size_t>(i)];
        // Characters 6 and 7 of the GPIO name tell the bank, so ABCDEFGH falls in bank FG. Names
        // of five characters or fewer share one bank with an empty name.
        const std::string name = pin.gpio_name.size() > 5 ? pin.gpio_name.substr(5, 2) : std::string();
        Bank* bank = nullptr;
        for (Bank& b : banks)
            if (b.name == name) bank = &b;
        if (!bank) {
            banks.push_back({name, pin.V_IO});
            continue;
        }
        if (pin.V_IO == bank->voltage) continue;
        // A bank opened by a pin without a voltage takes the first one that is set. With -1, 2.5,
        // -1 and 1.8 in one bank, the second pin sets 2.5, the third passes as not set and the
        // fourth is reported.
        if (bank->voltage == not_set) bank->voltage = pin.V_IO;
        if (!(pin.V_IO == bank->voltage) && !(pin.V_IO == not_set)) {
            const std::string signal = pin.oname.empty() ? pin.iname : pin.oname;
            const std::string where = pin.package_io_name.empty() ? pin.gpio_name : pin.package_io_name;
            Console::writeln();
            Console::writeln("FATAL ERROR: IO buffer for signal " + signal + " on pin " + where + " with IO voltage " +
                             Strings_::frealstr(pin.V_IO.value(), 3, 1) +
                             " has IO voltage conflict to other IO(s) in same bank using IO voltage of " +
                             Strings_::frealstr(bank->voltage.value(), 3, 1));
            Caeconst::halt_procedure(10);
        }
    }
}

}  // namespace Fpga_generic
