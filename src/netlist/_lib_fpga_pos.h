// Grid and continuous positions and rectangles of the fabric.
#pragma once
#include <cstdint>

namespace Lib_fpga {

// Grid position.
struct Tpos {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Tpos&) const = default;
};

// Continuous position.
struct Tpos_db {
    double x = 0;
    double y = 0;
};

// Rectangle, bounds included.
struct T_box {
    Tpos low;
    Tpos high;
    bool operator==(const T_box&) const = default;
};

}  // namespace Lib_fpga
