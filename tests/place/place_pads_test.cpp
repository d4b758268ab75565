// Pad assignment from the constraints: pins moved onto their package pins,
// displaced pins on free pads, LVDS pairs checked, every error reported before
// the one stop, and pins shared out over the dies of multi-die devices.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/read_kvf.h"
#include "netlist/_lib_fpga_type.h"
#include "place/fpga_place_pads.h"
#include "place/place_fixture.h"

namespace {

using namespace TestPlace;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct PadsTest : PlaceTest {
    // n input pads i0.. and one output pad q driven by i0
    void design(int n) {
        MappedDesign d;
        Ref first;
        for (int k = 0; k < n; ++k) {
            const Ref r = d.in("i" + std::to_string(k));
            if (k == 0) first = r;
        }
        d.out("q", first);
        build(d);
    }
    const Lib_fpga::Tpin& pin(const std::string& name) {
        const Lib_fpga::Tpin* r = pin_of(pins(), name);
        if (r == nullptr) throw std::runtime_error("no pin " + name);
        return *r;
    }
    static std::string package_pin_name(int32_t k) {
        return Fpga_generic::state.package_pad_pos_arr.at(static_cast<size_t>(k)).pin_pck_name;
    }
    // No two pins share a package pin or a die pad of one die.
    void expect_distinct_pads() {
        std::set<std::string> pck;
        std::set<std::pair<int32_t, std::string>> pads;
        for (int32_t i = 1; i <= pins()[0].pin_die_no; ++i) {
            const auto& r = pins()[static_cast<size_t>(i)];
            EXPECT_TRUE(pck.insert(r.package_io_name).second) << r.package_io_name << " twice";
            EXPECT_TRUE(pads.insert({r.die.x * 10 + r.die.y, r.gpio_name}).second) << r.gpio_name << " twice";
        }
    }
};

TEST_F(PadsTest, ConstraintTakesThePadOfAnotherPinWhichMovesToTheNextFreePad) {
    design(10);  // eleven pads, step 144 / 11: i0 on package pin 1 (pad 108), i1 on 14 (pad 95), i2 on 27
    // i0 goes to i1's package pin; i1 gets the first free pad from i0's new pad on
    kvf("Pin_in i0 loc = \"IO_EA_B6\" | pullup;\n");
    const std::string out = run_pre();
    EXPECT_TRUE(has(out, "\nPins are placed from " + dir + "/d.kvf file\n")) << out;
    const auto& i0 = pin("i0");
    EXPECT_EQ(i0.package_io_name, "IO_EA_B6");
    EXPECT_EQ(i0.gpio_name, "GPIO_N1_B[6]");
    EXPECT_EQ(i0.pin_die_no, 95);
    EXPECT_EQ(i0.preplaced, 1);
    EXPECT_EQ(i0.PU, 1);
    const auto& i1 = pin("i1");
    EXPECT_EQ(i1.preplaced, 0);
    EXPECT_EQ(i1.pin_die_no, 96);
    EXPECT_EQ(i1.gpio_name, "GPIO_N1_A[6]");
    EXPECT_EQ(i1.package_io_name, "IO_EA_A6");
    EXPECT_EQ(pin("i2").package_io_name, package_pin_name(27)) << "other pins keep the spread";
    expect_distinct_pads();

    // a later free pad is searched from the pad of the record before, wrapping to pad 1
    TearDown();
    SetUp();
    design(10);
    kvf("Pin_in i0 loc = \"IO_EA_B6\";\nPin_out q loc = \"IO_EA_A6\";\n");
    run_pre();
    EXPECT_EQ(pin("i1").pin_die_no, 97) << "96 is q's now";
    expect_distinct_pads();
}

TEST_F(PadsTest, WithoutConstraintsThePinsKeepTheSpreadAndTheDefaultDrive) {
    design(3);
    Fpga_generic::options.GPIO_strength = 2;
    run_pre();
    EXPECT_EQ(pin("i0").package_io_name, package_pin_name(1));
    EXPECT_EQ(pin("q").drive, 2) << "a single-ended output without a drive takes the option";
    EXPECT_EQ(pin("i0").drive, 0) << "an input has no drive";
    EXPECT_EQ(pin("i0").PU, 0) << "what is still unset becomes 0";
}

// Locations that are no package pin and names that are no port, or a port of
// the other direction, stop the constraints step (exit 10) with their lines,
// all of them before the stop and before any pad is assigned.
TEST_F(PadsTest, ConstraintsThatFitNoPinStopTheConstraintsStep) {
    design(4);
    int code = 0;
    const std::string out = kvf_stops("Pin_in i0 loc = \"IO_WA_A9\";\n"
                                      "Pin_in i1 loc = \"IO_XY_A0\";\n"
                                      "Pin_in nosuch loc = \"IO_EA_A3\";\n"
                                      "Pin_not_used loc = \"IO_QQ_A3\";\n"
                                      "Pin_in q loc = \"IO_EA_A4\";\n"
                                      "Pin_out I2 loc = \"IO_EA_A5\";\n",
                                      code);
    EXPECT_EQ(code, 10) << out;
    EXPECT_EQ(out,
              "FATAL ERROR (1): IO Pin IO_WA_A9 not found! Config bank not configured for user IO: Use +uCIO "
              "parameter.\n"
              "FATAL ERROR (2): IO Pin IO_XY_A0 not found! Device RUZI1Z1 has the pins IO_EA_, IO_EB_, IO_NA_, IO_NB_, "
              "IO_WB_, IO_WC_, IO_SA_, IO_SB_ each with A0 .. B8, and SER_CLK, SER_CLK_N\n"
              "FATAL ERROR (3): IO signal name in KVF file \"nosuch\" not found among the ports of the design\n"
              "FATAL ERROR (4): IO Pin IO_QQ_A3 not found! Device RUZI1Z1 has the pins IO_EA_, IO_EB_, IO_NA_, IO_NB_, "
              "IO_WB_, IO_WC_, IO_SA_, IO_SB_ each with A0 .. B8, and SER_CLK, SER_CLK_N\n"
              "FATAL ERROR (5): Pin_in q: the signal is an output (Pin_out or Pin_triout) of the design\n"
              "FATAL ERROR (6): IO signal name in KVF file \"I2\" not found among the ports of the design (names are "
              "case-sensitive: the design has \"i2\")\n"
              "FATAL ERROR: KVF file " + dir + "/d.kvf holds the faults above; every statement must take effect\n"
              "program finished with exit code: 10\n");
    // the configuration bank is a user bank with the option
    TearDown();
    SetUp();
    design(4);
    Fpga_generic::options._use_CFG_gpios = true;
    std::string read = kvf_stops("Pin_in i0 loc = \"IO_WA_A8\";\n", code);
    EXPECT_EQ(code, -1) << read;
    read = run_pre(&code);
    EXPECT_EQ(code, -1) << read;
    EXPECT_EQ(pin("i0").package_io_name, "IO_WA_A8");
}

// A constraint that names no pin of the die array (a port without an IO
// buffer) cannot take effect: the pad assignment stops after its pass.
TEST_F(PadsTest, ConstraintWithoutItsPinStopsThePadAssignment) {
    design(2);
    kvf("Pin_out q loc = \"IO_EA_B3\";\n");
    Lib_fpga::Tpin_array& list = model->kvf_record.kvf_pin_array;
    Lib_fpga::Tpin extra = list[1];
    extra.oname = "unbuffered";
    extra.package_io_name = "IO_EA_B4";
    extra.fehlerzeile_i = 7;
    list.push_back(extra);
    list[0].pin_die_no = 2;
    int code = 0;
    const std::string out = run_pre(&code);
    EXPECT_EQ(code, 3) << out;
    EXPECT_TRUE(has(out, "FATAL ERROR (7): IO signal name in KVF file \"unbuffered\" not found among the IO pins of "
                         "the design\n"))
        << out;
}

TEST_F(PadsTest, NotUsedStatementsLeaveTheList) {
    design(2);
    kvf("Pin_not_used loc = \"IO_EA_A3\";\nPin_out q loc = \"IO_EA_B4\";\n");
    const std::string out = run_pre();
    EXPECT_FALSE(has(out, "FATAL ERROR")) << out;
    EXPECT_EQ(model->kvf_record.kvf_pin_array[0].pin_die_no, 1);
    EXPECT_EQ(pin("q").package_io_name, "IO_EA_B4");
}

TEST_F(PadsTest, SamePinConstrainedTwiceTakesTheLaterLocationAndTheEarlierAttributes) {
    design(2);
    kvf("Pin_out q loc = \"IO_EA_B4\" | drive = 6mA;\n");  // a valid file; the second record is added by hand
    Lib_fpga::Tpin_array& list = model->kvf_record.kvf_pin_array;
    Lib_fpga::Tpin second = list[1];
    second.package_io_name = "IO_EA_B5";
    second.drive = 3;
    second.slew = 1;
    list.push_back(second);
    list[0].pin_die_no = 2;
    run_pre();
    const auto& q = pin("q");
    EXPECT_EQ(q.package_io_name, "IO_EA_B5");
    EXPECT_EQ(q.drive, 1) << "6 mA from the first record";
    EXPECT_EQ(q.slew, 1);
    expect_distinct_pads();
}

TEST_F(PadsTest, DedicatedClockInputTakesNoPad) {
    design(2);
    kvf("Pin_in i1 loc = \"SER_CLK\";\n");
    run_pre();
    const auto& c = pin("i1");
    EXPECT_EQ(c.pin_die_no, Fpga_place::ser_clk_pad);
    EXPECT_EQ(c.gpio_name, "SER_CLK");
    EXPECT_EQ(c.package_io_name, "SER_CLK");
    EXPECT_EQ(c.pos_pin, (Lib_fpga::Tpos{0, 0}));
    EXPECT_EQ(c.pos_in, (Lib_fpga::Tpos{0, 0}));
    const int32_t b = Fpga_utils::line(c.netref_buf);
    EXPECT_EQ(rec(b).place_pos, (Lib_fpga::Tpos{0, 0}));
    EXPECT_EQ(rec(b).place_attrib & 0x8003, 0x8003);
}

TEST_F(PadsTest, SerClkMayOnlyFeedGlobalClocksAndTheSerdes) {
    MappedDesign d;
    const Ref clk = d.in("clk");
    const Ref a = d.in("a");
    d.out("q", d.reg(a, clk));
    build(d);
    kvf("Pin_in clk loc = \"SER_CLK\";\n");
    int code = 0;
    const std::string out = run_pre(&code);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(has(out, "\n\nFATAL ERROR: Input SER_CLK can only be used for global clocks or SERDES but drives net 3\n"))
        << out;

    // a clock input block and the SERDES are allowed loads
    TearDown();
    SetUp();
    MappedDesign e;
    const Ref clk2 = e.in("clk");
    e.comp(Lib_fpga::primitive_word(Lib_fpga::rr_CLKIN), {clk2}, 8, 4);
    e.comp(Lib_fpga::primitive_word(Lib_fpga::rr_KV_SERDES), {clk2}, 1, 1);
    e.out("q", e.in("a"));
    build(e);
    rec(2).special_comp = Lib_fpga::sc_clkin;
    rec(3).special_comp = Lib_fpga::sc_serdes;
    kvf("Pin_in clk loc = \"SER_CLK\";\n");
    run_pre();
}

struct LvdsPadsTest : PadsTest {
    void SetUp() override {
        PadsTest::SetUp();
        MappedDesign d;
        const Ref rx = d.lvds_in("rx_p", "rx_n");
        d.in("i0");
        d.out("q", rx);
        build(d);
    }
};

TEST_F(LvdsPadsTest, PairOnItsPadsPasses) {
    kvf("Pin_in rx_p loc = \"IO_EA_A3\";\nPin_in rx_n loc = \"IO_EA_B3\";\n");
    run_pre();
    const auto& r = pin("rx_p");
    EXPECT_EQ(r.gpio_name, "GPIO_N1_A[3]");
    EXPECT_EQ(r.gpio_nameB, "GPIO_N1_B[3]");
    EXPECT_EQ(r.preplaced, 1);
    EXPECT_EQ(r.preplacedB, 1);
}

TEST_F(LvdsPadsTest, MissingLegTakesThePartnerOfThePresentOne) {
    // the true leg alone is moved; the complementary leg keeps its spread pad,
    // which is no partner of the new one
    kvf("Pin_in rx_p loc = \"IO_EA_A3\";\n");
    int code = 0;
    const std::string out = run_pre(&code);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(has(out, "FATAL ERROR: LVDS Buffer pad pair at GPIO_N1_A[3] and GPIO_N1_B[0] does not match\n"))
        << out;
}

TEST_F(LvdsPadsTest, EveryLvdsFaultIsReported) {
    // true leg on a B pad, complementary leg on an A pad of another pair; then
    // a single pin takes the complementary leg's pad away from a second try
    kvf("Pin_in rx_p loc = \"IO_EA_B3\";\nPin_in rx_n loc = \"IO_EA_A5\";\n");
    int code = 0;
    const std::string out = run_pre(&code);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(has(out, "FATAL ERROR: LVDS Buffer pad at GPIO_N1_B[3] of signal rx_p must be pad of type A\n")) << out;
    EXPECT_TRUE(has(out, "FATAL ERROR: LVDS Buffer pad at GPIO_N1_A[5] of signal rx_p must be pad of type B\n")) << out;
    EXPECT_TRUE(has(out, "FATAL ERROR: LVDS Buffer pad pair at GPIO_N1_B[3] and GPIO_N1_A[5] does not match\n"))
        << out;
    EXPECT_EQ(Read_kvf::state.error, 0x10 | 0x20 | 0x40);
}

TEST_F(LvdsPadsTest, LegTakenByAnotherPinIsAConflict) {
    // the spread puts the pair on package pins 1 and 2; i0 takes pin 2
    kvf("Pin_in i0 loc = \"IO_EA_B0\";\n");
    int code = 0;
    const std::string out = run_pre(&code);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(has(out, "FATAL ERROR: LVDS Buffer pad at GPIO_N1_B[0] of signal rx_p has conflict with other IO pad\n"))
        << out;
    EXPECT_EQ(Read_kvf::state.error, 2);
}

struct MultiDieTest : PadsTest {};

TEST_F(MultiDieTest, EveryPinHasItsPadOnOneDieOnly) {
    for (int device : {2, 4}) {
        TearDown();
        SetUp();
        Fpga_generic::options._device_A = device;
        design(12);
        run_pre();
        EXPECT_EQ(pins()[0].pin_die_no, 13) << "device " << device;
        std::set<int32_t> dies;
        for (int32_t i = 1; i <= 13; ++i) {
            const auto& r = pins()[static_cast<size_t>(i)];
            dies.insert(r.die.x * 10 + r.die.y);
            // the pin's package pin is bonded to its pad on its die
            EXPECT_EQ(Fpga_generic::Search_die_pin(r.pin_pck_no, r.die), r.pin_die_no) << r.iname << r.oname;
            EXPECT_EQ(r.preplaced, 0);
        }
        EXPECT_GT(dies.size(), 1u) << "the spread reaches package pins of several dies";
        expect_distinct_pads();
        // every buffer and its direct KPE is fixed once
        EXPECT_EQ(model->fix_list[0], 13 + 1) << "device " << device;
    }
}

TEST_F(MultiDieTest, ConstraintOnAnotherDieAndADisplacedPin) {
    Fpga_generic::options._device_A = 2;
    design(10);
    // package pin 1 (IO_EA_A0) has a pad on the upper die only; i0 had it from the spread
    kvf("Pin_in i3 loc = \"IO_EA_A0\";\n");
    run_pre();
    EXPECT_EQ(pin("i3").package_io_name, "IO_EA_A0");
    EXPECT_EQ(pin("i3").die, (Lib_fpga::Tpos{1, 2}));
    EXPECT_EQ(pin("i0").die, (Lib_fpga::Tpos{1, 2}));
    EXPECT_NE(pin("i0").package_io_name, "IO_EA_A0");
    EXPECT_EQ(pins()[0].pin_die_no, 11);
    expect_distinct_pads();
}

}  // namespace
