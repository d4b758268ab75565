// The 8,000-cell register file on device 4: 4,096 registers, each word on an
// enable of its own, crowd the output multiplexers so much that the router's
// relocation of a cell away from a taken one finds no site within its normal
// search. The run must still route completely, and the route checker must
// find the routing legal and complete.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"
#include "route_run_check.h"
#include "support/design_families.h"
#include "support/forwarding_phases.h"
#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;

// The real phases up to the routing step; the checker reads the model the
// routing left, and the run ends there.
class CheckedRoute : public ForwardingPhases {
public:
    bool routed = false;
    std::string check;
    void route(const std::string& stem) override {
        real_->route(stem);
        routed = true;
        check = check_complete_routing(*Tarnu::state.FPGA, Newnet::component_end());
        throw Caeconst::Stop{0};
    }
};

TEST(RouteFamily, LargeRegisterFileRoutesCompletely) {
    if (!Tarnu::route_step_enabled()) GTEST_SKIP() << "the run does not call the routing step";
    const TempDir dir("route_family_register_file");
    const std::string v = dir.path() + "/d.v";
    std::ofstream(v, std::ios::binary) << family_netlist(Family::register_file, 8000);
    CheckedRoute phases;
    Console::Capture cap;
    const int code =
        Tarnu::program_block({"tarnu", "-i", v, "-o", dir.path() + "/d", "-lib", "auto", "-A", "4"}, phases);
    const std::string out = cap.text();
    ASSERT_EQ(code, 0) << log_tail(out);
    ASSERT_TRUE(phases.routed) << log_tail(out);
    EXPECT_EQ(phases.check, "");
    const size_t last = out.rfind("not routed: ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(out.substr(last, 14), "not routed: 0 ");
}

}  // namespace
