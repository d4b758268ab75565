// Checks a pin file against the design, the constraints and the device's
// package, without the placer's code: every IO buffer's port on exactly one
// line (an LVDS pair's complementary leg on the line right after), no package
// pin twice and no die pad twice on one die, the package pin and die pad of a
// line bonded together, constrained pins on their locations and marked
// " preplaced by KVF file" (and only they), LVDS legs on the A and B pads of
// one pair, every other pin on the package pin of the even spread, and each
// line in the pin line format.
//
// Even spread, as the check computes it: with P pads needed (an LVDS buffer
// needs two) and S user package pins, the step is S / P (1 when S - 3 <= P);
// the k-th step (k from 0) is package pin trunc(k * step) + 1, the product
// formed exactly; buffers take steps in netlist order, an LVDS buffer two,
// and never starts on package pin S. An LVDS pair may sit up to two pins
// later than its step (its A pad may be the next one). A pin whose package
// pin of the spread another pin holds may sit on any free package pin.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "netlist/caeconst.h"

namespace TestSupport {

// One IO buffer of the design.
struct DesignPin {
    std::string name;   // the port the pin file shows (the output side of a bidirectional port)
    std::string nameB;  // LVDS: the complementary leg's port
    std::string kind;   // Pin_in, Pin_out, Pin_triout or Pin_inout
    bool lvds = false;
};

// A constraint of the KVF file: the port and its location (a package pin
// name, or SER_CLK).
struct ConstrainedPin {
    std::string name;
    std::string location;
};

struct PackagePin {
    std::string name;
    struct Pad {
        int32_t die_x = 0, die_y = 0;
        std::string gpio;
    };
    std::vector<Pad> pads;
};
struct Package {
    int32_t user_pins = 0;          // S, the package pins the design may use
    std::vector<PackagePin> pins;   // from 1; entry 0 unused
};

// The IO buffers of a mapped store (IO-buffer type words), in line order;
// name_of(id) gives the name record of signal id.
std::vector<DesignPin> design_pins(const Caeconst::Tnetmain& net, int32_t first_signal, int32_t end_line,
                                   const std::function<std::string(int32_t)>& name_of);

// The package of device number device, from the device tables.
Package device_package(int32_t device);

// The faults found; empty when the file passes.
std::vector<std::string> check_pin_file(const std::string& text, const std::vector<DesignPin>& pins,
                                        const std::vector<ConstrainedPin>& constraints, const Package& package);

}  // namespace TestSupport
