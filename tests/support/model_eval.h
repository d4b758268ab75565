// The evaluator of the netlist the chip model holds at a point of a whole
// run (after routing, say), built as a test takes it: the run's name
// records, the element facts with the IO_SEL pin records, and the store of
// lines 1..endnetindex. Reads the model only; the evaluation is
// netlist_eval's.
#pragma once
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "netlist/caeconst.h"
#include "support/netlist_eval.h"

namespace TestSupport {

// The name records of the run's name file, names[s - 1] for signal id s.
std::vector<Caeconst::IDkomp> run_name_records();

// Builds eval from the model; "" when it builds, else why not (the
// evaluator's reasons, or "the evaluator refused the netlist" when it gave
// none).
std::string build_model_eval(const Fpga_generic::TFPGA_generic& model, NetlistEval& eval);

}  // namespace TestSupport
