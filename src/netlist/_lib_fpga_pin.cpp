#include "netlist/_lib_fpga_pin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

std::string TReal48::str() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14E", std::fabs(v_));  // d.ddddddddddddddE+xx
    const std::string text = buf;
    const auto e = text.find('E');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits = std::to_string(std::abs(exponent));  // the format keeps it below 1000
    digits.insert(0, 4 - std::min<size_t>(digits.size(), 4), '0');
    return (std::signbit(v_) ? "-" : " ") + text.substr(0, e + 1) + (exponent < 0 ? "-" : "+") + digits;
}

Tpin make_default_pin_record() {
    Tpin p;
    p.package_io_name = "default";
    return p;
}

}  // namespace Lib_fpga
