// Shared records of the fabric model: positions, boxes and timing paths,
// and the unit pointer through which plain functions reach the chip model.
#pragma once
#include <cstdint>
#include <vector>

#include "chip/fpga_generic_ptr.h"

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

// One timing path; in element 0 of a path array, clk_ref holds the count.
struct T_STA_rec {
    int32_t idx = 0;
    int32_t clk_ref = 0;
};

// Path array: element 0 is the header, the paths are 1..count.
using T_STA_inp_arr = std::vector<T_STA_rec>;

inline void init_path_arr(T_STA_inp_arr& a) { a.assign(1, T_STA_rec{}); }
inline int32_t path_count(const T_STA_inp_arr& a) { return a.empty() ? 0 : a[0].clk_ref; }

struct State {
    Fpga_generic::PTFPGA_generic nl_global;  // the same pointer the phases hold
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace Lib_fpga
