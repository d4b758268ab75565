#include "netlist/_lib_fpga_pin.h"

#include <cmath>

#include "common/exceptions.h"

namespace Lib_fpga {

namespace {
constexpr int mantissa_bits = 40;  // the hidden 1 and 39 fraction bits
// v = 1.f * 2^k with k in -128 .. 126 (exponent byte 1 .. 255, bias 129)
constexpr int min_k = -128;
constexpr int max_k = 126;
}  // namespace

TReal48::TReal48(double v) {
    if (!std::isfinite(v)) throw Exceptions::RangeError("value outside the 48-bit real range");
    if (v == 0.0) return;
    int e = 0;
    const double m = std::frexp(v, &e);  // |m| in [0.5, 1)
    double r = std::nearbyint(std::ldexp(m, mantissa_bits));
    if (std::fabs(r) >= std::ldexp(1.0, mantissa_bits)) {  // rounded up to the next power of two
        r /= 2;
        ++e;
    }
    const int k = e - 1;
    if (k < min_k) return;  // too small for the format: 0
    if (k > max_k) throw Exceptions::RangeError("value outside the 48-bit real range");
    v_ = std::ldexp(r, e - mantissa_bits);
}

}  // namespace Lib_fpga
