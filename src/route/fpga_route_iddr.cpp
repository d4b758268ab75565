// Double-data-rate inputs: the IO select hands the first-edge data out on
// output 1 and the second-edge data on output 2, and the fabric takes them
// only on odd resp. even KPE inputs. Sinks on the wrong input move to the
// other input of their pair where their logic allows it.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/kpe_pin_sym.h"
#include "common/fpga_utils.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

int32_t alt_inp_pin(int32_t pin) { return (pin & 1) != 0 ? pin + 1 : pin - 1; }

// Index of the header of output group o of S; -1 when S has none.
int32_t output_group(const Caeconst::Tnetline& S, int32_t o) {
    const auto size = static_cast<int32_t>(S.size());
    int32_t i = S[0] + 1;
    while (i + 1 < size) {
        if ((S[static_cast<size_t>(i)] & 511) == o) return i;
        i += 2;
        while (i < size && S[static_cast<size_t>(i)] != -2 && S[static_cast<size_t>(i)] != -4) ++i;
        if (i >= size || S[static_cast<size_t>(i)] == -4) return -1;
        ++i;
    }
    return -1;
}

// Whether kind (with its symmetry) lets input pin swap with its partner:
// the kind owns the pin (inputs 5-8 for half 1, 1-4 for half 2, all eight
// when the element spans both groups) and is symmetric in pairs.
bool pair_swappable(int32_t kind, bool half1, bool in8, int32_t pin) {
    if (kind == 0 || kind >= static_cast<int32_t>(Lib_fpga::n_KPE_c_arr.size())) return false;
    const bool owned = in8 ? pin >= 1 && pin <= 8 : (half1 ? pin >= 5 && pin <= 8 : pin >= 1 && pin <= 4);
    return owned && (Lib_fpga::n_KPE_c_arr[static_cast<size_t>(kind)].sym & 3) != 0;
}

}  // namespace

std::vector<int32_t> TFPGA_route::IDDR_IO_SELs(const Lib_fpga::Tpin_array& pins) {
    std::vector<int32_t> sels;
    const int32_t n = pins.empty() ? 0 : pins[0].pin_die_no;
    for (int32_t p = 1; p <= n && static_cast<size_t>(p) < pins.size(); ++p)
        if (pins[static_cast<size_t>(p)].IDDR != 0) sels.push_back(pins[static_cast<size_t>(p)].IO_SEL_net);
    return sels;
}

bool TFPGA_route::correct_IDDR_sinks(const std::vector<int32_t>& io_sels) {
    Fpga_generic::TFPGA_generic& m = model();
    bool changed = false;
    for (const int32_t N : io_sels) {
        if (N <= 0 || m.Net->netline(N) == nullptr) continue;
        for (int32_t o = 1; o <= 2; ++o) {
            // Re-read the netline at every step: an exchange rewrites the
            // entry in place but may move the store's lines.
            const int32_t h = output_group(*m.Net->netline(N), o);
            if (h < 0) continue;
            for (auto k = static_cast<size_t>(h) + 2;; ++k) {
                const Caeconst::Tnetline& S = *m.Net->netline(N);
                if (k >= S.size() || S[k] == -2 || S[k] == -4) break;
                const int32_t ref = S[k];
                const int32_t s = Fpga_utils::line(ref), pin = Fpga_utils::Pin(ref & 0x1FF);
                if ((pin & 1) == (o & 1)) continue;
                // Only the data inputs of logic elements take the parity rule.
                if (pin < 1 || pin > 8 || s <= 0 || static_cast<size_t>(s) >= m.KPE_array.size()) continue;
                if (m.KPE_array[static_cast<size_t>(s)].special_comp != 0) continue;
                const int32_t type = m.KPE_type_val(s);
                if (!Lib_fpga::is_kpe_word(type)) continue;
                const Lib_fpga::KpeKinds kinds = Lib_fpga::kpe_kinds(type);
                int32_t repl = 0;
                if (pair_swappable(kinds.c1, true, kinds.in8, pin)) repl = alt_inp_pin(pin);
                if (pair_swappable(kinds.c2, false, kinds.in8, pin)) repl = alt_inp_pin(pin);
                if (repl > (*m.Net->netline(s))[0] || !Kpe_pin_sym::inputs_interchangeable(m, s, pin, repl)) repl = 0;
                if (repl != 0 && !m.Exchange_Pins_KPE_inputs(s, pin, repl)) repl = 0;
                if (repl == 0)
                    route_stop("FATAL internal ERROR: IDDR input pin from IO_SEL " + std::to_string(N) + "_" +
                               std::to_string(o) + " could not be routed");
                changed = true;
            }
        }
    }
    return changed;
}

void TFPGA_route::correct_IDDR_sinks_repeated(const std::vector<int32_t>& io_sels, int32_t calls) {
    Fpga_generic::TFPGA_generic& m = model();
    // A call decides its exchanges from the IO selects' lists alone (the
    // sinks' kinds, input counts and reserved pins do not change). So once
    // the lists come back to an earlier state, the calls repeat the same
    // exchanges, and a whole period of them leaves every sink's inputs and
    // weights, every list and the scratch I_inp as they were: each exchange
    // swaps one input pair, and the lists show every pair swapped an even
    // number of times. Two connections of one parity on one pair swap back
    // and forth in every call like this, and each call reports a change.
    auto lists = [&] {
        std::vector<int32_t> v;
        for (const int32_t N : io_sels) {
            const Caeconst::Tnetline* S = N > 0 ? m.Net->netline(N) : nullptr;
            v.push_back(S == nullptr ? -1 : static_cast<int32_t>(S->size()));
            if (S != nullptr) v.insert(v.end(), S->begin(), S->end());
        }
        return v;
    };
    // the last few states, with the number of calls made before each
    constexpr size_t kept = 8;
    std::deque<std::pair<int32_t, std::vector<int32_t>>> seen;
    seen.emplace_back(0, lists());
    for (int32_t k = 1; k <= calls; ++k) {
        // a call that exchanged nothing leaves the later ones nothing to do
        if (!correct_IDDR_sinks(io_sels)) return;
        std::vector<int32_t> now = lists();
        for (const auto& [j, was] : seen)
            if (was == now) {
                for (int32_t left = (calls - k) % (k - j); left > 0; --left) correct_IDDR_sinks(io_sels);
                return;
            }
        seen.emplace_back(k, std::move(now));
        if (seen.size() > kept) seen.pop_front();
    }
}

void TFPGA_route::correct_IDDR_routing(const Lib_fpga::Tpin_array& pins) { correct_IDDR_sinks(IDDR_IO_SELs(pins)); }

}  // namespace Fpga_route
