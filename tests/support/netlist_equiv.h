// Equivalence of an internal netlist with its source: the reference (an RTL
// design, or a netlist with its cell models, e.g. a Yosys Xilinx netlist with
// xilinx_cell_models()) is simulated with Icarus on seeded random vectors, the
// internal netlist is evaluated on the same vectors, and the outputs are
// compared cycle by cycle; x in the reference is don't care.
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "support/netlist_eval.h"
#include "support/reference_sim.h"

namespace TestSupport {

struct EquivalenceResult {
    bool ok = false;
    bool tool_missing = false;  // iverilog or vvp not installed: nothing was compared
    std::string report;         // when not ok: what failed, or the first mismatches
    Stimulus stimulus;
    Response reference;
    Response netlist;
    std::vector<std::string> unmapped_inputs;  // stimulus bits without a port in the netlist
};

// reference_sources[0] holds module top, whose ports give the columns; the
// further sources are cell models. work_dir receives the simulation files and
// netlist_response.txt.
EquivalenceResult check_equivalent(const std::vector<std::string>& reference_sources, const std::string& top,
                                   NetlistEval& netlist, const std::string& work_dir,
                                   const StimulusOptions& options = {}, std::size_t max_reported = 10);
// The same for the internal netlist files <netlist_stem>.net and .id.
EquivalenceResult check_equivalent(const std::vector<std::string>& reference_sources, const std::string& top,
                                   const std::string& netlist_stem, const std::string& work_dir,
                                   const StimulusOptions& options = {}, std::size_t max_reported = 10);

// What makes r fail as proof, the output columns in excepted left out: the
// differences of the netlist from the reference, and every compared output
// the reference knows in less than half of its bits (a comparison of
// unknowns proves little).
std::vector<std::string> response_faults(const EquivalenceResult& r, const std::set<std::string>& excepted);

}  // namespace TestSupport
