// The constraints file: its error word and the reading of IO voltages.
#pragma once
#include <cstdint>
#include <string_view>

#include "netlist/_lib_fpga_pin.h"

namespace Read_kvf {

// Error word shared by the constraints reader and the IO pin checks, one bit
// per kind of error (1 location used twice, 2 signal used twice, 4 kpe
// statement incomplete, 8 pin without signal, 16 location missing, 32 bad
// size, 64 LVDS pad error, 128 drive not allowed, 256 attribute check).
struct State {
    int32_t error = 0;
};
inline State state;
inline void reset() { state = State{}; }

// 1.2, 1.8 or 2.5 V when the text names one ("," may stand for "."), the
// last of them when it names several; -1.0 when it names none.
Lib_fpga::TReal48 get_IO_voltage(std::string_view text);

}  // namespace Read_kvf
