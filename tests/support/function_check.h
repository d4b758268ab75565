// A design's function through the whole program: the RTL is synthesised by
// Yosys, placed and routed by tarnu with the given options, and the written
// netlist (in the fast-simulation form, the normal form, or both) is
// simulated with the cell library of simlib/ in Icarus against the RTL's own
// simulation, on vectors that change inside the clock period and pulse the
// reset (reference_sim.h, phases).
//
// Synthesised netlists and the RTL's responses are kept in the build cache
// (build_cache.h), so the option sets of one design synthesise and simulate
// the RTL once, across test processes too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/reference_sim.h"
#include "support/yosys_flow.h"

namespace TestSupport {

enum class SynthFlow {
    Xilinx,   // synth_xilinx, read with -lib auto unless the options name a library
    Generic,  // the generic cells with IBF/OBF pads, the default library
    Vendor,   // as Xilinx, for an RTL that instantiates Xilinx cells: the
              // reference simulates it with the Xilinx cell models
};

// Fast and Normal: tarnu's netlist in that form with the cells of simlib/.
// Synthesised: the Xilinx flow's own netlist with the Xilinx cell models
// (reference_sim.h), which proves those models against the RTL.
enum class NetlistForm { Fast, Normal, Synthesised };

const char* form_name(NetlistForm f);  // "fast", "normal", "synthesised"

struct FunctionCase {
    std::string rtl;  // path of the RTL source
    std::string top;
    SynthFlow flow = SynthFlow::Xilinx;
    XilinxOptions xilinx;               // for SynthFlow::Xilinx and Vendor
    std::vector<std::string> options;  // further tarnu options ("-cCP", "-lib", "xvivado", ...)
    std::vector<NetlistForm> forms = {NetlistForm::Fast, NetlistForm::Normal};
    int cycles = 300;
    int phases = 3;
    bool reset_pulses = true;
    std::uint64_t seed = 0;  // 0: seeded by the top's name
    std::string reset;       // "" = the usual reset names (reference_sim.h)
    // writes before the random cycles read (reference_sim.h, Fills), reset
    // pulses in one phase of reset_pulse_every, all-0/all-1 vectors in one
    // phase of `corners` (0: none)
    std::vector<Fill> fills;
    int reset_pulse_every = 16;
    int corners = 0;
    // output bits constant by design ("pc[4]"), exempt from having to move
    std::vector<std::string> constant_bits;
    // The RTL's response must prove something: each output defined (0 or 1)
    // in at least this share of the samples after the set-up, and every
    // output bit seen at 0 and at 1; else the case fails before any run.
    // 0: not checked (a check by hand of any design).
    double min_defined = 0.95;
    // files the RTL reads ($readmemh), by name: written beside the RTL for
    // Yosys and for its simulation
    std::vector<std::pair<std::string, std::string>> files;
    // The written netlist's module has the RTL's ports with their declared
    // ranges, (normal form) compiles with -Wall without warnings on ports,
    // parameters or widths, and (fast form) holds part instances and no whole
    // logic cell.
    bool check_netlist = false;
    // A second run of the normal form writes the same files (date lines aside).
    bool check_repeat = false;
    // The runs of both forms write the same files but the netlist and the SDF
    // (date lines and the program call aside): -fs changes no other result.
    bool check_forms_agree = true;
};

// How one form of a case ended, the first that applies.
enum class Outcome {
    Equal,      // exit 0, simulated, no difference, no netlist problem
    Stopped,    // tarnu ended with a non-zero exit code
    SimFailed,  // the netlist did not compile or simulate
    Differs,    // some output differs from the RTL
    Problem,    // equal, but a netlist or repeat check failed
};
const char* outcome_name(Outcome o);

struct FormResult {
    NetlistForm form = NetlistForm::Fast;
    int exit_code = -1;
    std::string output;              // what tarnu printed
    std::string netlist;             // path of <top>_00.v
    bool simulated = false;          // the netlist compiled and ran (also after a failed output check)
    std::string sim_log;             // Icarus's log when it did not
    std::vector<std::string> diffs;  // first differences from the RTL (empty: equal)
    std::size_t differing = 0;       // samples with a difference
    std::size_t samples = 0;         // samples compared
    std::vector<std::string> problems;  // failed netlist and repeat checks
    Outcome outcome() const;
    std::string report() const;  // what went wrong, "" when equal
};

struct FunctionResult {
    bool tool_missing = false;  // yosys or Icarus not installed
    std::string failure;        // synthesis or the RTL's simulation failed, or its outputs prove too little
    Definedness defined;        // of the RTL's response
    std::vector<FormResult> forms;
    std::vector<std::string> forms_disagree;  // files the two forms' runs wrote differently
    // every form ran to exit 0, simulated and showed no difference, and the
    // forms agree
    bool equal() const;
    // one text naming the case, the form and the first faults
    std::string report() const;
};

// The synthesised netlist of case c in work_dir/yosys, made once per work_dir
// (and once per build through Yosys's cache). Empty with a message in error
// when synthesis fails.
std::string synthesise(const FunctionCase& c, const std::string& work_dir, std::string& error, bool& tool_missing);

// Runs case c in work_dir (subfolders yosys, rtl, fast, normal).
FunctionResult check_function(const FunctionCase& c, const std::string& work_dir);

// The Verilog files of simlib/, in name order.
std::vector<std::string> simlib_files();

}  // namespace TestSupport
