// The range error of the delay arithmetic.
#pragma once
#include "common/exceptions.h"

namespace Fpga_generic {

// A delay sum or difference beyond 32 bits: the delay file's values are too
// large for the design's paths. The program block names the file (exit 5).
class DelayRangeError : public Exceptions::RangeError {
public:
    using Exceptions::RangeError::RangeError;
    const char* class_name() const noexcept override { return "DelayRangeError"; }
};

}  // namespace Fpga_generic
