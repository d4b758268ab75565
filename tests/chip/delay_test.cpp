/*
 * Checks the arithmetic on delay records, which hold three rise and three fall values, and the
 * lookup of hold and setup times from an element's type word. The arithmetic changes its first
 * argument in place and raises RangeError when a result leaves the 32-bit range. The lookups read
 * the global delay table in Lib_fpga::state, so their fixture installs one before the test and
 * resets it afterwards.
 */
#include "chip/fpga_generic_delay.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "common/console.h"
#include "common/exceptions.h"
#include "netlist/_lib_fpga.h"
#include "netlist/caeconst.h"

namespace {

using Fpga_generic::add_delays;
using Fpga_generic::mult_delays;
using Fpga_generic::sub_delays;
using Lib_fpga::T_delay;

const T_delay d1{{10, 20, 30}, {40, 50, 60}};
const T_delay d2{{1, 2, 3}, {4, 5, 6}};

TEST(Delays, AddAndSubtractWithTheRiseFallSwap) {
    struct Case {
        bool add, swap;
        T_delay want;
    };
    // With swap set, the fall values of d2 go to the rise values of d and the reverse: 10 + 4 = 14
    // and 40 + 1 = 41 when adding, 10 - 4 = 6 and 40 - 1 = 39 when subtracting.
    for (const Case& c : {Case{true, false, {{11, 22, 33}, {44, 55, 66}}}, Case{true, true, {{14, 25, 36}, {41, 52, 63}}},
                          Case{false, false, {{9, 18, 27}, {36, 45, 54}}}, Case{false, true, {{6, 15, 24}, {39, 48, 57}}}}) {
        T_delay d = d1;
        (c.add ? add_delays : sub_delays)(d, d2, c.swap);
        EXPECT_EQ(d, c.want) << c.add << c.swap;
    }
    T_delay d = d1;
    add_delays(d, d, false);  // the same variable on both sides doubles it
    EXPECT_EQ(d, (T_delay{{20, 40, 60}, {80, 100, 120}}));
    // Swapping a record with itself needs the old rise value for the fall sum: 80 + 20 = 100. Had
    // the rise already been overwritten, the sum would be 80 + 100 = 180.
    add_delays(d, d, true);
    EXPECT_EQ(d, (T_delay{{100, 140, 180}, {100, 140, 180}}));

    T_delay big{{std::numeric_limits<int32_t>::max(), 0, 0}, {}};
    EXPECT_THROW(add_delays(big, d2, false), Exceptions::RangeError);
}

TEST(Delays, ScalingInTenBitSteps) {
    struct Case {
        double f;
        int32_t v, want;
    };
    // The factor becomes a whole number of 1/1024 and the product is rounded down: 0.8 gives 819,
    // and 819 * 100 / 1024 = 79.98 becomes 79. Rounding towards minus infinity turns -12.5 into
    // -13.
    for (const Case& c : {Case{1.0, 100, 100}, Case{0.5, 25, 12}, Case{0.8, 100, 79}, Case{2.0, 7, 14},
                          Case{0.5, -25, -13}, Case{1.0, -7, -7}, Case{0.0, 55, 0}}) {
        T_delay d{{c.v, c.v, c.v}, {c.v, 0, c.v}};
        mult_delays(d, c.f);
        EXPECT_EQ(d, (T_delay{{c.want, c.want, c.want}, {c.want, 0, c.want}})) << c.f << " " << c.v;
    }
    T_delay d{{3000000, 0, 0}, {}};
    EXPECT_NO_THROW(mult_delays(d, 1.0));  // the product needs more than 32 bits
    EXPECT_EQ(d.rise[0], 3000000);
    EXPECT_THROW(mult_delays(d, 1e9), Exceptions::RangeError);
}

struct HoldSetupTest : ::testing::Test {
    void SetUp() override {
        Lib_fpga::reset();
        auto data = std::make_shared<Lib_fpga::Tdel_all_rec>();
        data->del_Hold_D_L.val = {1, 2, 3};
        data->del_Hold_RAM.val = {4, 5, 6};
        data->del_Setup_D_L.val = {7, 8, 9};
        data->del_Setup_RAM.val = {10, 11, 12};
        Lib_fpga::state.Pdel_file = data;
    }
    void TearDown() override { Lib_fpga::reset(); }
};

TEST_F(HoldSetupTest, ByTheSequentialKindOfEachHalf) {
    auto word = [](uint32_t s1, uint32_t s2) { return static_cast<int32_t>(0xC0000000u | (s1 << 6) | (s2 << 22)); };
    auto both = [](Lib_fpga::T_delay_tri t) { return T_delay{t, t}; };
    struct Case {
        int32_t t;
        T_delay hold, setup;
    };
    const T_delay zero{};
    // Kind 8 selects the RAM times in the first half but gives zero in the second, and with 8 and
    // 4 together the D times of the second half win.
    for (const Case& c : {Case{word(1, 0), both({1, 2, 3}), both({7, 8, 9})}, Case{word(6, 0), both({1, 2, 3}), both({7, 8, 9})},
                          Case{word(8, 0), both({4, 5, 6}), both({10, 11, 12})}, Case{word(0, 0), zero, zero},
                          Case{word(2, 0), zero, zero}, Case{word(0, 3), both({1, 2, 3}), both({7, 8, 9})},
                          Case{word(8, 4), both({1, 2, 3}), both({7, 8, 9})}, Case{word(0, 8), zero, zero}}) {
        EXPECT_EQ(Fpga_generic::Get_hold(c.t), c.hold) << std::hex << c.t;
        EXPECT_EQ(Fpga_generic::Get_setup(c.t), c.setup) << std::hex << c.t;
    }
    Lib_fpga::state.Pdel_file.reset();
    Console::Capture cap;
    EXPECT_THROW(Fpga_generic::Get_hold(word(1, 0)), Caeconst::Stop);
    EXPECT_EQ(cap.text().rfind("FATAL internal ERROR: delay data not found\n", 0), 0u);
}

}  // namespace
