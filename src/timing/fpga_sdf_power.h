// Quiet input selections for the routing multiplexers that carry no net, and
// the markers that keep each column's carry and propagate lines still.
#pragma once
#include <cstdint>
#include <string>

#include "chip/fpga_generic.h"

namespace Fpga_sdf {

struct Tpower_counts {
    int32_t sb_quiet = 0, out_quiet = 0, in_quiet = 0;
    int32_t sb_unused = 0, out_unused = 0, in_unused = 0;
};

// The pass on model m; the unused counts come from the model's last
// multiplexer census. Prints the three report lines when verbose.
Tpower_counts reduce_power_pass(Fpga_generic::TFPGA_generic& m, bool verbose);

// One report line: n and m right-aligned in 9, the text, the percentage.
std::string power_line(int32_t n, int32_t m, const std::string& text);

}  // namespace Fpga_sdf
