/*
 * Checks a netlist by running the reference simulation and the evaluator on the same vectors and
 * comparing their responses. The work goes in stages (ports, stimulus, reference, netlist,
 * comparison); the first stage that fails fills the report and returns with ok still false. The
 * overload that takes a file stem loads the netlist and joins the same path, and response_faults()
 * judges a finished result again with some outputs left out.
 */
#include "support/netlist_equiv.h"

#include <fstream>
#include <stdexcept>

namespace TestSupport {

EquivalenceResult check_equivalent(const std::vector<std::string>& reference_sources, const std::string& top,
                                   NetlistEval& netlist, const std::string& work_dir,
                                   const StimulusOptions& options, std::size_t max_reported) {
    EquivalenceResult r;
    if (reference_sources.empty()) {
        r.report = "no reference sources";
        return r;
    }
    ModulePorts ports;
    std::string error;
    if (!read_module_ports(reference_sources[0], top, ports, error)) {
        r.report = "reference ports: " + error;
        return r;
    }
    try {
        r.stimulus = make_stimulus(ports, options);
    } catch (const std::invalid_argument& e) {
        r.report = std::string("stimulus: ") + e.what();
        return r;
    }

    const SimResult ref = simulate_cached(reference_sources, ports, r.stimulus, work_dir);
    if (!ref.ok) {
        // Lets the caller tell a simulator that is not installed from a reference that failed to
        // run.
        r.tool_missing = ref.tool_missing;
        r.report = "reference simulation failed: " + ref.log;
        return r;
    }
    r.reference = ref.response;

    // The output ports of the reference fix the columns here, so both responses have the same
    // layout when they are compared.
    if (!netlist.run(r.stimulus, r.reference.outputs, r.netlist, error, &r.unmapped_inputs)) {
        r.report = "netlist evaluation failed: " + error;
        return r;
    }
    // Written before the comparison, so that the file is there for a mismatch too.
    std::ofstream(work_dir + "/netlist_response.txt", std::ios::binary) << format_response(r.netlist);

    const auto diffs = compare_responses(r.reference, r.netlist, max_reported);
    if (!diffs.empty()) {
        r.report = "the netlist differs from the reference:";
        for (const auto& d : diffs) r.report += "\n  " + d;
        return r;
    }
    r.ok = true;
    return r;
}

EquivalenceResult check_equivalent(const std::vector<std::string>& reference_sources, const std::string& top,
                                   const std::string& netlist_stem, const std::string& work_dir,
                                   const StimulusOptions& options, std::size_t max_reported) {
    NetlistEval netlist;
    std::string error;
    if (!netlist.load(netlist_stem, error)) {
        EquivalenceResult r;
        r.report = error;
        return r;
    }
    return check_equivalent(reference_sources, top, netlist, work_dir, options, max_reported);
}

std::vector<std::string> response_faults(const EquivalenceResult& r, const std::set<std::string>& excepted) {
    const Response ref = without_outputs(r.reference, excepted);
    std::vector<std::string> faults = compare_responses(ref, without_outputs(r.netlist, excepted));
    const auto known = defined_bits(ref);
    // Example: an 8-bit output over 100 samples has 800 bits; 399 known bits give 798 < 800 and a
    // fault, 400 do not.
    for (size_t k = 0; k < known.size(); ++k)
        if (known[k] * 2 < ref.values.size() * static_cast<size_t>(ref.outputs[k].width()))
            faults.push_back("output " + ref.outputs[k].name + " is mostly unknown in the reference");
    return faults;
}

}  // namespace TestSupport
