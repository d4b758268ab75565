// Test netlists made at test time from the RTL corpus (tests/designs) with
// Yosys, run as a subprocess in a directory the caller owns.
//
// Generic flow: synth -flatten, abc -g AND,OR,XOR,MUX, dfflegalize to one
// flip-flop and one latch type, optional IBF/OBF pads on every port bit, and
// tests/designs/generic_cells.v onto the generic cells AND, OR, XOR, KV_INV,
// DS, DRSE, DLTRSE, IBF and OBF. Internal nets get private names and are
// split into single bits, so with pads the netlist has no assign statements
// and no escaped names, and
// write_verilog -noattr -nohex writes constants as 1'b0 / 1'b1.
//
// Xilinx flow: synth_xilinx -flatten -nodsp -nosrl -nolutram (optionally
// -noiopad, then the files are named <top>_xilinx_noio*; optionally for
// another family, with its multipliers, <top>_xilinx_<family>*), written
// twice: write_verilog -noattr, and plain write_verilog (with attributes).
//
// Results are kept under the build tree (TARNU_YOSYS_CACHE to move them),
// keyed by everything that goes in; processes that ask for the same netlist
// at once wait for the one that makes it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace TestSupport {

struct FlowResult {
    bool ok = false;
    bool tool_missing = false;  // yosys is not installed
    std::string netlist;        // path of the netlist (write_verilog -noattr ...)
    std::string netlist_attr;   // Xilinx flow: the same netlist with attributes
    std::string log;            // Yosys's log, or why the run failed
};

struct XilinxOptions {
    bool iopads = true;  // false: -noiopad, the ports meet the logic directly
    // "" for the default family; e.g. "xc3s", whose multipliers become
    // MULT18X18 cells (the flow then leaves out -nodsp)
    std::string family;
};

struct GenericOptions {
    bool pads = true;  // IBF on every input bit, OBF on every output bit
};

// tests/designs and the path of one of its designs (name without ".v").
std::string corpus_dir();
std::string corpus_design(const std::string& name);

// The designs of the corpus that the generic flow handles (no block RAM).
const std::vector<std::string>& generic_flow_designs();

// Full path of yosys, or "" when it is not installed.
std::string yosys_program();

// Both flows copy the design into out_dir and run there, so nothing of the
// source path reaches the netlist. top must be a plain Verilog identifier.
// out_dir receives <top>_generic.v (and .ys, .log) resp. <top>_xilinx.v,
// <top>_xilinx_attr.v (and .ys, .log).
FlowResult generic_flow(const std::string& design, const std::string& top,
                        const std::string& out_dir, const GenericOptions& options = {});
FlowResult xilinx_flow(const std::string& design, const std::string& top,
                       const std::string& out_dir, const XilinxOptions& options = {});

// Instances per cell type in a netlist written by Yosys's write_verilog.
std::map<std::string, int> cell_counts(const std::string& netlist_text);

// Whole file as a string; "" when it cannot be read.
std::string read_text_file(const std::string& path);

}  // namespace TestSupport
