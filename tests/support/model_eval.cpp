/*
 * Collects the current run's name records and element facts and feeds them, with the model's
 * netlist, to the evaluator.
 */
#include "support/model_eval.h"

#include "common/getsig.h"
#include "netlist/newnet.h"
#include "support/mapped_netlist.h"

namespace TestSupport {

std::vector<Caeconst::IDkomp> run_name_records() {
    auto& idh = Getsig::state.idhelp;
    std::vector<Caeconst::IDkomp> names(static_cast<size_t>(idh.filesize()));
    for (int32_t i = 0; i < idh.filesize(); ++i) idh.read(i, names[static_cast<size_t>(i)]);
    return names;
}

std::string build_model_eval(const Fpga_generic::TFPGA_generic& model, NetlistEval& eval) {
    const auto names = run_name_records();
    // The last line comes from the global run state and not from the model, so the model passed in
    // must belong to the current run.
    const auto facts = element_facts(model.KPE_array, Newnet::state.endnetindex, model.Pin_array);
    std::string error;
    if (!eval.build(*model.Net, Newnet::state.endnetindex, names, error, &facts) && error.empty())
        error = "the evaluator refused the netlist";
    return error;
}

}  // namespace TestSupport
