// Adder chains placed by the pre-placement and the placement, as the mapper
// leaves them (carry out on COUTY1 into the next element's CINY1): every
// carry connection is prerouted on its line and stays so through the
// router's rebuild of the fan-out lists. (The placement does not yet put
// every data connection on its input's class, so the passes are not run.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "netlist/newnet.h"
#include "place/place_fixture.h"
#include "route/fpga_route.h"
#include "support/netlist_state.h"
#include "support/route_check.h"

namespace {

using namespace TestPlace;

// The mapper's carry: output 4 to input 13.
struct ChainRouteTest : ChainDesignTest {
    ChainRouteTest() : ChainDesignTest(13, 4) {}
};

TEST_F(ChainRouteTest, CarryConnectionsPreroutedAndKeptThroughARebuild) {
    design({8, 5});
    int code = -1;
    const std::string placed = place_all(&code);
    ASSERT_EQ(code, -1) << placed;

    Fpga_route::reset();
    Fpga_route::TFPGA_route r{Fpga_generic::PTFPGA_generic(&model)};
    const int32_t end = Newnet::component_end();
    TestSupport::RouteCheckOptions o;
    o.lines_end = end;
    o.max_free_cnt = Fpga_route::state.max_free_cnt;
    int32_t carry = 0, open = 0;
    std::string after_preroute;
    auto count = [&] {
        carry = open = 0;
        for (const auto& ch : chains)
            for (size_t k = 0; k + 1 < ch.size(); ++k) {
                const auto& row = rec(ch[k]).p_netline_arr[4];
                for (int32_t c = 1; c <= row[0].refline; ++c) {
                    ++carry;
                    open += row[static_cast<size_t>(c)].routed && row[static_cast<size_t>(c)].fix_routed ? 0 : 1;
                }
            }
    };
    const std::string out = run(
        [&] {
            r.init_SB_routings();
            r.get_all_connections();
            r.set_all_KPE_inp_pos();
            Fpga_generic::options._verbose = true;
            r.preroute_CP_lines();
            Fpga_generic::options._verbose = false;
            count();
            after_preroute = TestSupport::check_routes(*model, o);
        },
        &code);
    Fpga_generic::options._verbose = false;
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(carry, 7 + 4);
    EXPECT_EQ(open, 0);
    size_t lines = 0;
    for (size_t at = out.find("CP-Connect:"); at != std::string::npos; at = out.find("CP-Connect:", at + 1)) ++lines;
    EXPECT_EQ(lines, 11u);
    EXPECT_EQ(after_preroute, "");
    r.get_all_connections();
    count();
    EXPECT_EQ(open, 0);
    EXPECT_EQ(TestSupport::check_routes(*model, o), "");
}

}  // namespace
