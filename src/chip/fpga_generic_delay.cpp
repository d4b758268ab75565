/*
 * Adds, subtracts and scales rise and fall delays, and looks up hold and setup times by type word.
 * Sums and differences share combine, which works in 64 bits and lets checked refuse a result that
 * does not fit 32. Both time lookups share lookup, which halts unless the delay data has been
 * loaded.
 */
#include "chip/fpga_generic_delay.h"

#include <cmath>
#include <limits>
#include <utility>

#include "chip/fpga_generic_delay_error.h"
#include "common/exceptions.h"
#include "netlist/_lib_fpga.h"
#include "netlist/caeconst.h"

namespace Fpga_generic {

namespace {

using Lib_fpga::T_delay;
using Lib_fpga::T_delay_tri;

int32_t checked(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw DelayRangeError("delay value outside 32 bits");
    return static_cast<int32_t>(v);
}

template <class Op>
void combine(T_delay& d, T_delay d2, bool swap, Op op) {
    // d2 is a copy, so the exchange does not reach the caller's value.
    if (swap) std::swap(d2.rise, d2.fall);
    for (size_t i = 0; i < 3; ++i) {
        d.rise[i] = checked(op(static_cast<int64_t>(d.rise[i]), d2.rise[i]));
        d.fall[i] = checked(op(static_cast<int64_t>(d.fall[i]), d2.fall[i]));
    }
}

bool is_clocked_kind(uint32_t kind) { return kind == 1 || (kind >= 3 && kind <= 6); }

T_delay lookup(int32_t t, bool hold) {
    const auto& data = Lib_fpga::state.Pdel_file;
    if (!data) Caeconst::halt_internal("FATAL internal ERROR: delay data not found");
    const auto w = static_cast<uint32_t>(t);
    // The kind of half 1 sits in bits 6 to 11 of the type word, that of half 2 in bits 22 to 27.
    const uint32_t half1 = (w >> 6) & 0x3F, half2 = (w >> 22) & 0x3F;
    T_delay r;
    auto take = [&r](const T_delay_tri& v) { r.rise = r.fall = v; };
    if (is_clocked_kind(half1)) take(hold ? data->del_Hold_D_L.val : data->del_Setup_D_L.val);
    else if (half1 == 8) take(hold ? data->del_Hold_RAM.val : data->del_Setup_RAM.val);
    // Tested last, so a clocked half 2 overrides whatever half 1 supplied.
    if (is_clocked_kind(half2)) take(hold ? data->del_Hold_D_L.val : data->del_Setup_D_L.val);
    return r;
}

}  // namespace

void add_delays(T_delay& d, T_delay d2, bool swap) {
    combine(d, d2, swap, [](int64_t a, int64_t b) { return a + b; });
}

void sub_delays(T_delay& d, T_delay d2, bool swap) {
    combine(d, d2, swap, [](int64_t a, int64_t b) { return a - b; });
}

void mult_delays(T_delay& d, double f) {
    const double scaled = std::trunc(f * 1024);
    // Written as a negated range test so that a NaN factor is rejected too.
    if (!(scaled >= std::numeric_limits<int32_t>::min() && scaled <= std::numeric_limits<int32_t>::max()))
        throw Exceptions::RangeError("delay factor out of range");
    const auto a = static_cast<int64_t>(scaled);
    // 64-bit product, arithmetic shift: negative delays keep their sign
    auto scale = [a](int32_t v) { return checked((static_cast<int64_t>(v) * a) >> 10); };
    for (size_t i = 0; i < 3; ++i) {
        d.rise[i] = scale(d.rise[i]);
        d.fall[i] = scale(d.fall[i]);
    }
}

T_delay Get_hold(int32_t t) { return lookup(t, true); }

T_delay Get_setup(int32_t t) { return lookup(t, false); }

}  // namespace Fpga_generic
