// The route checker on a whole run's routing, as the routing step left it,
// and the evaluated netlist of a run against its RTL.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "chip/fpga_generic.h"
#include "route/fpga_route.h"
#include "support/netlist_equiv.h"
#include "support/reference_sim.h"
#include "support/route_check.h"

namespace TestSupport {

// Every connection must be routed; the multiplexer count printed by the run
// is compared (its routed count is not: it takes in the output KPEs' fixed
// connections to their pads, which the checker leaves out).
inline std::string check_complete_routing(const Fpga_generic::TFPGA_generic& m, int32_t lines_end) {
    RouteCheckOptions o;
    o.lines_end = lines_end;
    o.max_free_cnt = Fpga_route::state.max_free_cnt;
    o.complete = true;
    o.printed_mux = Fpga_route::state.mux_cnt_arr[0];
    return check_routes(m, o);
}

// The netlist evaluated after a run against module top of rtl over 200
// cycles seeded by top's name: skipped without Icarus, a failure for every
// output that differs. With phases above 1 the inputs also change while the
// clock is high and the reset is pulsed between edges (reference_sim.h).
inline void expect_matches_rtl(const std::string& rtl, const std::string& top, NetlistEval& eval,
                               const std::string& work_dir, int phases = 1) {
    StimulusOptions opt;
    opt.cycles = 200;
    opt.seed = name_seed(top);
    opt.phases = phases;
    opt.reset_pulses = phases > 1;
    const EquivalenceResult eq = check_equivalent({rtl}, top, eval, work_dir, opt);
    if (eq.tool_missing) GTEST_SKIP() << eq.report;
    ASSERT_FALSE(eq.reference.values.empty()) << eq.report;
    for (const auto& f : response_faults(eq, {})) ADD_FAILURE() << f;
}

}  // namespace TestSupport
