// The pin array of a die: one record per IO buffer with its port names, and
// the even spread of package pins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "place/fpga_place_pads.h"
#include "place/place_fixture.h"

namespace {

using namespace TestPlace;

// Checks how input, output and differential buffers are turned into pin records and spread over a
// package of 144 pins. The tests that place pads build a small mapped design, run the
// pre-placement and look up records by port name in the array from pins(). That array holds its
// record count in entry 0, and a pair takes one record with a second set of fields for its B leg.
// Designs the step refuses have to end with exit code 3 and a fixed message. The remaining tests
// call the placer's arithmetic and name helpers directly.
struct PinsTest : PlaceTest {
    // n input pads, m LVDS input pairs after them.
    void inputs(int n, int lvds = 0) {
        // Singles are declared before pairs, so with inputs(4, 2) the pads i0 to i3 take spread
        // positions 0 to 3 and p0 starts at position 4.
        MappedDesign d;
        for (int k = 0; k < n; ++k) d.in("i" + std::to_string(k));
        for (int k = 0; k < lvds; ++k) d.lvds_in("p" + std::to_string(k), "n" + std::to_string(k));
        build(d);
    }
    // Package pins of the input pads in buffer order.
    std::vector<int32_t> package_pins(int n) {
        std::vector<int32_t> v;
        for (int k = 0; k < n; ++k) {
            const Lib_fpga::Tpin* r = pin_of(pins(), "i" + std::to_string(k));
            // A pad without a record gives -1, so the comparison fails with a readable list
            // instead of following a null pointer.
            v.push_back(r ? r->pin_pck_no : -1);
        }
        return v;
    }
};

TEST(SpreadPin, ProductIsExactNotRoundedToDouble) {
    const double step15 = 144.0 / 15;  // slightly below 9.6
    // The exact product 5 * step15 lies just under 48, so it truncates to 47 and, pins counting
    // from 1, gives pin 48. A product rounded to double becomes 48.0 and would give 49.
    EXPECT_EQ(Fpga_place::spread_pin(5, step15), 48);
    EXPECT_EQ(Fpga_place::spread_pin(10, step15), 96);
    EXPECT_EQ(static_cast<int32_t>(5 * step15) + 1, 49) << "in double precision the product rounds up";
    EXPECT_EQ(Fpga_place::spread_pin(0, 14.4), 1);
    EXPECT_EQ(Fpga_place::spread_pin(143, 1.0), 144);
    EXPECT_EQ(Fpga_place::spread_pin(7, 0.5), 4);
}

TEST_F(PinsTest, EvenSpreadOverThePackage) {
    struct Case {
        int pads;
        std::vector<int32_t> expect;
    };
    // At 141 pads a plain step of 144/141 would put the last pad on floor(140 * 1.0213) + 1 = 143.
    // The expected list ends at 141, so a step this close to 1 has to act as 1.
    std::vector<int32_t> consecutive141, consecutive144;
    for (int k = 1; k <= 141; ++k) consecutive141.push_back(k);
    for (int k = 1; k <= 144; ++k) consecutive144.push_back(k);
    const Case cases[] = {
        {1, {1}},
        {10, {1, 15, 29, 44, 58, 73, 87, 101, 116, 130}},
        {15, {1, 10, 20, 29, 39, 48, 58, 68, 77, 87, 96, 106, 116, 125, 135}},
        {141, consecutive141},
        {144, consecutive144},
    };
    for (const Case& c : cases) {
        // gtest runs these two once per test, so each case renews the fixture itself; otherwise
        // the pads of the previous design would still be in the model.
        TearDown();
        SetUp();
        inputs(c.pads);
        run_pre();
        EXPECT_EQ(package_pins(c.pads), c.expect) << c.pads << " pads";
        EXPECT_EQ(model->IOsize, 144);
    }
}

TEST_F(PinsTest, PortNamesOfEveryBufferKind) {
    MappedDesign d;
    const Ref a = d.in("a");
    d.out("q", a);
    d.triout("t", a, a);
    const Ref y = d.inout("bus[3]", a, a);
    d.out("y", y);
    d.lvds_in("rx_p", "rx_n");
    d.lvds_out("tx_p", "tx_n", a);
    build(d);
    run_pre();
    // Seven buffers were made from nine package pads: each of the two differential pairs counts as
    // one record.
    ASSERT_EQ(pins()[0].pin_die_no, 7);
    // Joins the four port names and the type with bars. An unused name leaves an empty field, so a
    // name stored in the wrong field also shows up as a difference.
    auto names = [&](const std::string& port) {
        const Lib_fpga::Tpin* r = pin_of(pins(), port);
        if (r == nullptr) return std::string("none");
        return r->iname + "|" + r->oname + "|" + r->inameB + "|" + r->onameB + "|" + std::to_string(r->pin_type);
    };
    EXPECT_EQ(names("a"), "a||||1");
    EXPECT_EQ(names("q"), "|q|||2");
    EXPECT_EQ(names("t"), "|t|||6");
    EXPECT_EQ(names("bus[3]"), "bus[3]|bus[3]|||7") << "the input side without its tag";
    EXPECT_EQ(names("y"), "|y|||2");
    EXPECT_EQ(names("rx_p"), "rx_p||rx_n||9");
    EXPECT_EQ(names("tx_p"), "|tx_p||tx_n|10");
}

TEST_F(PinsTest, LvdsPairsTakeTwoStepsAndNeverTheLastPin) {
    // 142 single pads and one pair fill the package: the pair would start on pin 144
    inputs(142, 1);
    run_pre();
    const auto& P = pins();
    const Lib_fpga::Tpin* pair = pin_of(P, "p0");
    ASSERT_NE(pair, nullptr);
    // 142 singles and two legs make 144 pads and a step of 1; the pair sits at position 142, which
    // is pin 143, and its B leg takes the pin after it.
    EXPECT_EQ(pair->pin_pck_no, 143);
    EXPECT_EQ(pair->pin_pck_noB, 144);
    EXPECT_NE(pair->gpio_name.find("_A["), std::string::npos) << pair->gpio_name;
    EXPECT_NE(pair->gpio_nameB.find("_B["), std::string::npos) << pair->gpio_nameB;

    // two pairs among eight pads: each pair on an A pad and its B pad, two spread steps each
    TearDown();
    SetUp();
    // Four singles and two pairs of two legs make eight pads, so the step is 144 / 8 = 18.
    inputs(4, 2);
    run_pre();
    for (const char* name : {"p0", "p1"}) {
        const Lib_fpga::Tpin* r = pin_of(pins(), name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(TestPlace::pin_of(pins(), name)->gpio_nameB,
                  Fpga_place::TFPGA_place::LVDS_gpioname_swap_AB(r->gpio_name));
    }
    EXPECT_EQ(pin_of(pins(), "p0")->pin_pck_no, 73);  // step 18: k = 4 -> 73
}

TEST_F(PinsTest, MorePinsThanThePackageHasStop) {
    inputs(145);
    int code = 0;
    const std::string out = run_pre(&code);
    EXPECT_EQ(code, 3);
    EXPECT_NE(out.find("\nFATAL ERROR: Pin count to high:   Pins needed: 145, Pins available: 144\n"),
              std::string::npos)
        << out;
}

TEST_F(PinsTest, PadsOfTheLastPairCountToo) {
    // 143 single pads and a pair need 145 pads: the pair finds none
    inputs(143, 1);
    int code = 0;
    const std::string out = run_pre(&code);
    EXPECT_EQ(code, 3);
    // The count in the message is 143 singles plus one pair taken as one, hence 144, although the
    // legs need 145 pads.
    EXPECT_NE(out.find("FATAL ERROR: Pin count to high:   Pins needed: 144, Pins available: 144"), std::string::npos)
        << out;
}

TEST_F(PinsTest, DesignWithoutPadsStops) {
    MappedDesign d;
    // The gates read constants and each other, so the design has logic but no buffer at all.
    const Ref g = d.gate(2, {one, one});
    d.gate(1, {g, g});
    build(d);
    int code = 0;
    const std::string out = run_pre(&code);
    EXPECT_EQ(code, 3);
    EXPECT_NE(out.find("\nFATAL ERROR: No Input or Output pin found!\nprogram finished with exit code: 3"),
              std::string::npos)
        << out;
}

TEST(PinNames, InputTagAndPairNames) {
    using Fpga_place::TFPGA_place;
    EXPECT_EQ(TFPGA_place::remove_inp_tag("bus[3]#_I"), "bus[3]");
    EXPECT_EQ(TFPGA_place::remove_inp_tag("plain"), "plain");
    // The cut is made at the first tag, so whatever follows it goes too.
    EXPECT_EQ(TFPGA_place::remove_inp_tag("a#_Ib#_I"), "a");
    EXPECT_EQ(TFPGA_place::LVDS_gpioname_swap_AB("GPIO_W2_A[8]"), "GPIO_W2_B[8]");
    EXPECT_EQ(TFPGA_place::LVDS_gpioname_swap_AB("GPIO_W2_B[8]"), "GPIO_W2_A[8]");
    // Without a bracketed index the last letter is the one swapped.
    EXPECT_EQ(TFPGA_place::LVDS_gpioname_swap_AB("NAMEA"), "NAMEB");
    EXPECT_EQ(TFPGA_place::LVDS_gpioname_swap_AB(""), "");
}

TEST_F(PinsTest, SameLvdsBufferComparesAllButTheLegLetter) {
    inputs(1);
    run_pre();
    const int32_t a = Fpga_place::pad_of_name("GPIO_E1_A[2]");
    const int32_t b = Fpga_place::pad_of_name("GPIO_E1_B[2]");
    const int32_t other = Fpga_place::pad_of_name("GPIO_E1_B[3]");
    ASSERT_GT(a, 0);
    // Both arguments are passed by reference and may be exchanged. They go in as B, A and must
    // come back as A, B; for pads of different buffers they must stay as they were.
    int32_t p1 = b, p2 = a;
    EXPECT_TRUE(p().same_LVDS_buffer(p1, p2));
    EXPECT_EQ(p1, a) << "the A pad comes first";
    EXPECT_EQ(p2, b);
    p1 = a;
    p2 = other;
    EXPECT_FALSE(p().same_LVDS_buffer(p1, p2));
    EXPECT_EQ(p1, a);
    EXPECT_EQ(p2, other);
}

}  // namespace
