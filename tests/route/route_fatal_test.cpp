/*
 * Provokes conflicting or impossible requests to the router and checks how each one stops the run.
 * Every case makes its calls directly on a freshly built router with two small nets, and the
 * helper run() turns the stop into an exit code and the captured console text. Both are compared
 * exactly, so a changed word or an extra message fails the test.
 */
#include <gtest/gtest.h>

#include "route_fixture.h"

namespace {

using namespace TestSupport;

// Driver 1 at (10, 10) feeds 2/3 at (5, 6); driver 4 at (30, 30) feeds 5/4.
struct FatalTest : RouteTest {
    void SetUp() override {
        RouteTest::SetUp();
        // A connection reads driver, output, sink, input pin, so {4, 1, 5, 4} is the net the
        // messages print as 4_1.
        start({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}, {4, {kpe(1, 0), 0, 1}}, {5, {kpe(1, 0), 8, 1}}},
              {{1, 1, 2, 3}, {4, 1, 5, 4}}, {{1, {10, 10}}, {2, {5, 6}}, {4, {30, 30}}, {5, {31, 31}}});
    }
};

TEST_F(FatalTest, ConflictsStopTheRunWithTheirLine) {
    struct Case {
        std::function<void(Fpga_route::TFPGA_route&)> act;
        const char* line;
    };
    // Sites run to 160 x 128 on this device, so position (161:1) lies one column past the edge.
    const Case cases[] = {
        {[](auto& r) {
             r.set_KPE_inp_pos(1);  // input 3 at (5, 6) waits for 1_1
             r.set_input_mux(4, 1, 5, 6, 3, 0);
         },
         "FATAL ERROR: Input-MUX on Input 3 occupied by wrong net: 4_1 should be 1_1  5:6"},
        {[](auto& r) {
             // Without the reservation of the case above, net 1_1 has to take the input first for
             // net 4_1 to find it occupied.
             r.set_input_mux(1, 1, 5, 6, 3, 0);
             r.set_input_mux(4, 1, 5, 6, 3, 0);
         },
         "FATAL ERROR: Input already occupied:       4/3    5:6"},
        {[](auto& r) {
             Lib_fpga::Tnetref t;
             t.refpin = 3;
             t.plane = 5;
             r.set_end_inmux(1, 1, t);
         },
         "FATAL ERROR: wrong plane selected on net:      1_1"},
        {[](auto& r) { r.test_KPE_OUTMUX(1, 1, 3, 4, 9); },
         "FATAL ERROR: KPE Ouput Multiplexer does not exist at position (3:4)"},
        {[](auto& r) { r.set_KPE_OUTMUX(1, 1, 1, 8, 7, 10); },
         "FATAL ERROR: KPE Ouput Multiplexer does not exist at position (8:7)"},
        {[](auto& r) { r.del_KPE_OUTMUX(1, 1, 1, 161, 1, 10); },
         "FATAL ERROR: KPE Ouput Multiplexer does not exist at position (161:1)"},
        {[](auto& r) {
             // Driver 4 claims the multiplexer first; the message names the later claimant, net 1.
             r.set_KPE_OUTMUX(4, 1, 1, 9, 9, 11);
             r.set_KPE_OUTMUX(1, 1, 1, 9, 9, 11);
         },
         "FATAL ERROR: Double assignment of KPE Outmux at position (9:9) for net 1 output 1"},
        {[](auto& r) {
             r.set_mux(4, 1, 20, 20, 3, 1, false);
             r.set_mux(1, 1, 20, 20, 3, 1, false);
         },
         "FATAL internal ERROR: wrong placed SB MUX!"},
        {[](auto& r) { r.set_mux(1, 1, 20, 21, 3, 0, false); }, "FATAL internal ERROR: wrong placed SB MUX!"},
    };
    bool first = true;
    for (const Case& c : cases) {
        // The first case uses the setup gtest has already made, which keeps SetUp and TearDown
        // paired.
        if (!first) {  // a fresh router and fabric for every case
            TearDown();
            SetUp();
        }
        first = false;
        // R() is called inside the lambda because TearDown destroys the previous router.
        const Run r = run([&] { c.act(R()); });
        EXPECT_EQ(r.code, 4) << c.line;
        EXPECT_EQ(r.out, std::string(c.line) + "\nprogram finished with exit code: 4\n");
    }
}

TEST_F(FatalTest, OutputMultiplexerOfADriverWithoutThatOutputStopsInTheChipModel) {
    // the first multiplexer of a chain on plane 9 asks the chip model for the
    // output multiplexer of output 3, which no cell has
    const Run r = run([&] {
        // With 0 the chain starts at the driver, so the message gives its site x10y10 and not the
        // multiplexer's 20, 20.
        rec(1).c_mux_prev = 0;
        R().set_mux(1, 3, 20, 20, 9, 1, false);
    });
    // The chip model stops with code 1, the router's own conflicts above with 4.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "FATAL ERROR: Routing KPE -> SB not feasible on x10y10 plane 9 output 3\n"
                     "program finished with exit code: 1\n");
}

}  // namespace
