// The merged pin array of all dies, and the check that the dedicated clock
// input feeds only global clock inputs and the SERDES.
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/sort_generic.h"
#include "netlist/_lib_fpga_device.h"
#include "place/fpga_place.h"
#include "place/fpga_place_net.h"

namespace Fpga_place {

bool sort_pin_cmp(const Tpin& a, const Tpin& b) {
    const int c = a.package_io_name.compare(b.package_io_name);  // bytes as unsigned, shorter first
    if (c != 0) return c > 0;
    return a.die.x > b.die.x || (a.die.x == b.die.x && a.die.y > b.die.y);
}

void TFPGA_place::Merge_pin_array(TPin_die_arrays& per_die, Tpin_array& pins) {
    Fpga_generic::TFPGA_generic& m = *nl;
    pins.assign(1, Tpin{});
    pins[0].pin_die_no = 0;
    for (size_t x = 1; x < per_die.size(); ++x) {
        for (size_t y = 1; y < per_die[x].size(); ++y) {
            const Tpin_array& die = per_die[x][y];
            const int32_t count = die.empty() ? 0 : std::min<int32_t>(die[0].pin_die_no, static_cast<int32_t>(die.size()) - 1);
            for (int32_t i = 1; i <= count; ++i) {
                const Tpin& r = die[static_cast<size_t>(i)];
                if (r.die.x == 0 && r.die.y == 0) continue;
                pins.push_back(r);
            }
        }
    }
    const auto count = static_cast<int32_t>(pins.size()) - 1;
    pins[0].pin_die_no = count;
    Sort_generic::QuickSort(pins, 1, count, sort_pin_cmp);
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t b = Fpga_utils::line(pins[static_cast<size_t>(k)].netref_buf);
        if (b > 0 && static_cast<size_t>(b) < m.KPE_array.size()) m.KPE_array[static_cast<size_t>(b)].pinarr_idx = k;
    }
    per_die.clear();
}

void TFPGA_place::test_SER_CLK() const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    if (m.Pin_array == nullptr) return;
    const Tpin_array& pins = *m.Pin_array;
    const int32_t count = pins.empty() ? 0 : std::min<int32_t>(pins[0].pin_die_no, static_cast<int32_t>(pins.size()) - 1);
    for (int32_t i = 1; i <= count; ++i) {
        const Tpin& r = pins[static_cast<size_t>(i)];
        if (r.gpio_name != "SER_CLK") continue;
        const int32_t b = Fpga_utils::line(r.netref_buf);
        const Caeconst::Tnetline* B = b > 0 ? m.Net->netline(b) : nullptr;
        if (B == nullptr) continue;
        for_each_load(*B, [&](int32_t ref, int32_t) {
            const int32_t s = Fpga_utils::line(ref);
            const int32_t kind = static_cast<size_t>(s) < m.KPE_array.size() ? m.KPE_array[static_cast<size_t>(s)].special_comp : 0;
            if (kind == 5 || kind == 6) return;
            Console::writeln();
            Console::writeln("FATAL ERROR: Input SER_CLK can only be used for global clocks or SERDES but drives net " +
                             std::to_string(s));
            Caeconst::halt_procedure(3);
        });
    }
}

}  // namespace Fpga_place
