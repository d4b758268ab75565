// Equivalence check for the reduction tests: simulates the generic cells and
// the primitive-table lines the passes touch, and compares two netlists port
// by port from the all-zero register state over every reachable state pair
// and every input vector.
//
// Ports are matched by order: input ports are the signal lines without
// inputs, output ports the signal lines with inputs. Registers sample when
// their clock or gate pin (with a trailing "B" meaning active low) is 1, so a
// clock polarity moved into the connection stays visible.
#pragma once
#include <cstdint>
#include <string>

#include "netlist/caeconst.h"

namespace TestReduce {

// A netlist with its own copy of every netline and its line ranges.
struct Snapshot {
    Caeconst::Tnetmain net;
    int32_t firstsignetindex = 0;
    int32_t endnetindex = 0;
};

// Deep copy of the store with Newnet's current line ranges.
Snapshot snapshot(const Caeconst::Tnetmain& net);

// "" when both compute the same port values, else the first difference.
std::string equivalent(const Snapshot& a, const Snapshot& b);

}  // namespace TestReduce
