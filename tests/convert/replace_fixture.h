// Set-up of the tests of the vendor-cell replacement: a netlist text imported
// in memory up to the replacement, the replacement run with its output
// captured, and readable views of the result.
#pragma once
#include <string>

#include "convert/convert_fixture.h"

namespace TestSupport {

struct ReplaceTest : ConvertTest {
    // Imports text in library mode lib ("yvivado", "xise", "zede") up to the
    // replacement, with the gate positions the LUT replacement leaves.
    void import(const std::string& text, const std::string& lib = "yvivado");
    // Runs the replacement; its output goes to out. The exit code of a stop,
    // else -1.
    int replace();
    // import + replace, expecting no stop and a consistent netlist.
    void convert(const std::string& text, const std::string& lib = "yvivado");

    // The line of an instance, 0 when unknown.
    int32_t line_of(const std::string& instance) const;
    // A component line as an expression: a generic cell name with its inputs
    // ("DRSE(1, ~clr, d, c, ce)"); inputs show ports and instances by name,
    // lines made by the replacement as expressions, "0"/"1" for constants,
    // "open" for an open input, "~" for an inversion, ":pin" for an output
    // other than the first of a multi-output cell.
    std::string show(const std::string& instance) const;
    std::string show_line(int32_t L) const;
    // What drives an output port (by name, such as "o[2]").
    std::string driver_of(const std::string& output_port) const;
    // What drives the input of an instance's line named pin (the pin names of
    // its current cell).
    std::string input(const std::string& instance, const std::string& pin) const;
    // The type name of a line as the netlist writer names it.
    std::string type_of(int32_t L) const;
    std::string ref(int32_t r) const;
    // "" when every connection is registered at both ends.
    std::string consistency() const;
    // Fresh state for a second netlist in one test.
    void reset_all() {
        SetUp();
        out.clear();
        first_signal = 0;
    }

    std::string out;
    int32_t first_signal = 0;  // the first port line before the replacement
};

}  // namespace TestSupport
