// Global solver: sweeps that move every movable element to the weighted mean
// (or the median) of the current positions of its drivers and loads, and the
// step that makes the legal sites the new continuous start.
#include <algorithm>

#include "chip/fpga_generic.h"
#include "place/fpga_place.h"
#include "place/fpga_place_net.h"

namespace Fpga_place {

namespace {

using Fpga_generic::options;
using Lib_fpga::TKPE_Elem;

// Any of these three bits marks an element as an I/O buffer.
constexpr int32_t io_buffer_bits = 0x700;
constexpr int32_t weak_driver = 0x1000;  // input pad in compact mode
constexpr int32_t weak_load = 0x2000;    // output pad in compact mode
// Divides the pull of a weak pad. A pad at x = 50 adds only 0.000005 to the sum and nothing to the
// count, so it barely shifts the mean.
constexpr double weak_scale = 10000000.0;

bool fixed_any(const TKPE_Elem& r) { return (r.place_attrib & 0x3) != 0; }

// Timing weight of input i; a missing list weighs 0.
int32_t input_weight(const TKPE_Elem& r, int32_t i) {
    const Lib_fpga::Tarr_lint* w = r.p_inp_weight.get();
    return w && i >= 0 && static_cast<size_t>(i) < w->size() ? (*w)[static_cast<size_t>(i)] : 0;
}

// Running weighted sum of positions. Neither add nor scaled touches cnt; the caller must raise it
// by the same factor it passes to add, or the mean comes out wrong.
struct Sum {
    double x = 0, y = 0;
    int32_t cnt = 0;
    void add(const Lib_fpga::Tpos_db& p, double f = 1.0) {
        x += p.x * f;
        y += p.y * f;
    }
    void scaled(const Lib_fpga::Tpos_db& p) {
        x += p.x / weak_scale;
        y += p.y / weak_scale;
    }
};

}  // namespace

// Positions are updated in place, so elements later in a sweep already see the new positions of
// earlier ones, and the result depends on the index order.
void TFPGA_place::place_pre_new(int32_t loop_level, int32_t mode) {
    Fpga_generic::TFPGA_generic& m = *nl;
    std::vector<double> xs, ys;
    const int32_t end = Newnet::component_end();
    for (int32_t loop = 0; loop < loop_level; ++loop) {
        for (int32_t e = 1; e < end; ++e) {
            if (m.Net->netline(e) == nullptr) continue;
            // Only elements with both fix bits set are skipped here, while fixed_any accepts
            // either bit.
            if ((m.KPE_array[static_cast<size_t>(e)].place_attrib & 0x3) == 0x3) continue;
            if (options._quadratic)
                place_pre_comp_quadratic(e, mode);
            else
                place_pre_comp_linear(e, xs, ys, mode);
        }
    }
    // A sweep raises an element's pre_placed_cnt by at most one, so a step of loop_level + 1 moves
    // last_level on by more than these sweeps can add.
    last_level += loop_level + 1;
}

// Sets the element to the mean of its drivers and loads. With neighbours at x = 10 and x = 20, the
// second with timing weight 3, the result is (10 + 20 + 60) / 5 = 18.
void TFPGA_place::place_pre_comp_quadratic(int32_t netindex, int32_t /*mode*/) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const Caeconst::Tnetline& S = Newnet::netline_of(*m.Net, netindex);
    TKPE_Elem& e = m.KPE_array[static_cast<size_t>(netindex)];
    Sum in, out;
    const int32_t n = S[0];
    for (int32_t i = 1; i <= n; ++i) {
        // Inputs 9 to 11 exert no pull, but those from 12 on do; the linear variant stops at input
        // 8.
        if (i >= 9 && i <= 11) continue;
        const int32_t d = component_of(S[static_cast<size_t>(i)]);
        if (d == 0) continue;
        const int32_t weight = options._speed ? input_weight(e, i) : 0;
        const TKPE_Elem& rd = m.KPE_array[static_cast<size_t>(d)];
        // Tested before the weak bit, so a fixed driver that is no I/O buffer pulls with full
        // strength even if that bit is set.
        if (fixed_any(rd) && (rd.place_attrib & io_buffer_bits) == 0) {
            in.add(rd.pre_pos);
            in.cnt += 1;
        } else if (rd.place_attrib & weak_driver) {
            in.scaled(rd.pre_pos);
        } else {
            in.add(rd.pre_pos);
            in.cnt += 1;
        }
        // The timing weight comes on top of the normal pull: weight 3 makes a driver count four
        // times, and even a weak pad three times.
        if (weight > 0) {
            in.add(rd.pre_pos, weight);
            in.cnt += weight;
        }
    }
    for_each_load(S, [&](int32_t ref, int32_t) {
        const int32_t s = component_of(ref);
        if (s == 0) return;
        const TKPE_Elem& rs = m.KPE_array[static_cast<size_t>(s)];
        if (rs.place_attrib & weak_load) {
            out.scaled(rs.pre_pos);
        } else {
            out.add(rs.pre_pos);
            out.cnt += 1;
        }
        // The weight of this connection is stored with the load, under the input pin that the low
        // nine bits of ref give.
        const int32_t weight = options._speed ? input_weight(rs, Fpga_utils::Pin(ref & 0x1FF)) : 0;
        if (weight > 0) {
            out.add(rs.pre_pos, weight);
            out.cnt += weight;
        }
    });
    const int32_t entire = in.cnt + out.cnt;
    // With no neighbour, or only weak unweighted pads, the divisor would be 0; the element keeps
    // its position and its count.
    if (entire == 0) return;
    e.pre_placed_cnt += 1;
    e.pre_pos = {(in.x + out.x) / entire, (in.y + out.y) / entire};
}

// Takes the median of the neighbours, x and y separately, so the two coordinates may come from
// different neighbours. xs and ys are the caller's scratch buffers, cleared here and reused from
// element to element.
void TFPGA_place::place_pre_comp_linear(int32_t netindex, std::vector<double>& xs, std::vector<double>& ys,
                                        int32_t mode) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const Caeconst::Tnetline& S = Newnet::netline_of(*m.Net, netindex);
    TKPE_Elem& e = m.KPE_array[static_cast<size_t>(netindex)];
    xs.clear();
    ys.clear();
    auto append = [&](double x, double y, int32_t times) {
        for (int32_t t = 0; t < times; ++t) {
            xs.push_back(x);
            ys.push_back(y);
        }
    };
    const int32_t n = std::min(S[0], 8);
    for (int32_t l = 1; l <= n; ++l) {
        const int32_t d = component_of(S[static_cast<size_t>(l)]);
        if (d == 0) continue;
        const TKPE_Elem& rd = m.KPE_array[static_cast<size_t>(d)];
        if (rd.place_attrib & weak_driver) continue;
        const int32_t weight = options._speed ? input_weight(e, l) : 0;
        const bool fixed_logic = fixed_any(rd) && (rd.place_attrib & io_buffer_bits) == 0;
        // A weight is expressed by repeating the entry. A fixed logic driver entered 100 times
        // outvotes up to 99 single entries, so the median lands on it; mode -1 turns this off.
        append(rd.pre_pos.x, rd.pre_pos.y, fixed_logic && mode != -1 ? 100 : 1);
        if (weight > 0) append(rd.pre_pos.x, rd.pre_pos.y, weight);
    }
    // Loads take part in mode 1 only; in the other modes the drivers alone decide.
    if (mode == 1) {
        for_each_load(S, [&](int32_t ref, int32_t) {
            const int32_t s = component_of(ref);
            if (s == 0) return;
            const TKPE_Elem& rs = m.KPE_array[static_cast<size_t>(s)];
            if (rs.place_attrib & weak_load) return;
            const int32_t p = Fpga_utils::Pin(ref & 0x1FF);
            // The small shift separates loads on the same column by pin: pin 5 of an element at x
            // = 40 enters as 40.005. Unlike for drivers, fixed I/O buffers also count 100 times
            // here.
            append(rs.pre_pos.x + 0.001 * p, rs.pre_pos.y, fixed_any(rs) ? 100 : 1);
        });
    }
    e.pre_placed_cnt += 1;
    const size_t k = xs.size();
    if (k == 0) return;  // no neighbour: the element stays where it is
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    // An odd count takes the middle entry, an even one the mean of the two middle ones: 2, 3, 9
    // gives 3, and 2, 3, 9, 10 gives 6.
    if (k % 2 == 1) {
        e.pre_pos = {xs[k / 2], ys[k / 2]};
    } else {
        e.pre_pos = {(xs[k / 2 - 1] + xs[k / 2]) / 2, (ys[k / 2 - 1] + ys[k / 2]) / 2};
    }
}

void TFPGA_place::place_copy_placed2pre() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr) continue;
        TKPE_Elem& r = m.KPE_array[static_cast<size_t>(e)];
        if (r.place_attrib & io_buffer_bits) continue;
        // The mask keeps the fix bits, the two weak-pad bits and bits 19 and 20. The marks 0x4 and
        // 0x8 are cleared. I/O buffers, skipped above, keep both their attributes and their
        // pre_pos.
        r.place_attrib &= 0x183003;
        r.pre_pos = {static_cast<double>(r.place_pos.x), static_cast<double>(r.place_pos.y)};
    }
}

}  // namespace Fpga_place
