/*
 * Checks how the ring of die pads and the table of package pins come out for a device, how names,
 * pads and pins are looked up in them, and how IO buffers of a netlist are counted and tied to
 * their output sources. The fixture sets the global options and has both tables generated into
 * shared state, so the lookups need a build first. Both tables keep their count in entry 0 and
 * their records from entry 1 on, which leaves index 0 free to mean no pad or no pin. The last two
 * tests work on a small netlist and a model instead.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "chip/chip_fixture.h"
#include "chip/fpga_generic.h"
#include "common/console.h"
#include "netlist/newnet.h"

namespace {

using namespace Fpga_generic;
using Lib_fpga::Tpos;
using TestSupport::stop_code;

struct PackageTest : TestSupport::ChipTest {
    // The die pad table, then the package table of the device.
    void build(int32_t device, bool cfg_ios) {
        // The options have to be set before the two generating calls, because both the pad count
        // and the package table depend on the device and on the configuration bank flag.
        options._device_A = device;
        options._use_CFG_gpios = cfg_ios;
        // 160 by 128 is the size of one die's grid: the east pads lie at x = 160 and the north
        // pads at y = 128.
        iosize = gen_IOsize(160, 128);
        Gen_package_pin_pos_arr(device);
    }
    // A negative index turns into a huge size_t, so at() throws for it just as for one past the
    // end.
    const Tpad_pos_rec& pad(int32_t i) { return state.pad_pos_arr.at(static_cast<size_t>(i)); }
    int32_t pins() { return state.package_pad_pos_arr.at(0).pin_pck; }
    // Package pin number of the name; 0 when the package has none.
    int32_t pin(const std::string& name) {
        // The scan skips entry 0, which has the count. The result is the index in the table, and
        // that can differ from the record's own pin_pck once pins have been removed, as device 4
        // shows.
        const auto& t = state.package_pad_pos_arr;
        for (size_t i = 1; i < t.size(); ++i)
            if (t[i].pin_pck_name == name) return static_cast<int32_t>(i);
        return 0;
    }
    int32_t iosize = 0;
};

// The table runs round the die: south with rising x, east with rising y, north with falling x,
// west with falling y. The pad numbers rise with the coordinate on every side, so on the north
// they run against the index (73 has 108, 108 has 73; they add up to 181) and on the west too (109
// has 144; sum 253).
TEST_F(PackageTest, DiePadRingWithoutConfigurationBank) {
    build(1, false);
    EXPECT_EQ(iosize, 144);
    ASSERT_EQ(pad(0).pad_no, 144);
    ASSERT_EQ(state.pad_pos_arr.size(), 145u);
    struct Case {
        int32_t index;
        const char* name;
        Tpos pos;
        int32_t pad_no;
    };
    // Each bank is listed by its first and last pad. Its 18 pads are 2 grid steps apart, so S1
    // goes from x = 57 to 57 + 17 * 2 = 91.
    for (const Case& c : {Case{1, "GPIO_S1_A[0]", {57, 1}, 1}, Case{18, "GPIO_S1_B[8]", {91, 1}, 18},
                          Case{19, "GPIO_S2_A[0]", {101, 1}, 19}, Case{36, "GPIO_S2_B[8]", {135, 1}, 36},
                          Case{37, "GPIO_E1_A[0]", {160, 25}, 37}, Case{54, "GPIO_E1_B[8]", {160, 59}, 54},
                          Case{55, "GPIO_E2_A[0]", {160, 69}, 55}, Case{72, "GPIO_E2_B[8]", {160, 103}, 72},
                          Case{73, "GPIO_N2_B[8]", {135, 128}, 108}, Case{90, "GPIO_N2_A[0]", {101, 128}, 91},
                          Case{91, "GPIO_N1_B[8]", {91, 128}, 90}, Case{108, "GPIO_N1_A[0]", {57, 128}, 73},
                          Case{109, "GPIO_W2_B[8]", {1, 103}, 144}, Case{126, "GPIO_W2_A[0]", {1, 69}, 127},
                          Case{127, "GPIO_W1_B[8]", {1, 59}, 126}, Case{144, "GPIO_W1_A[0]", {1, 25}, 109}}) {
        EXPECT_EQ(pad(c.index).gpio_name, c.name) << c.index;
        EXPECT_EQ(pad(c.index).pad_pos, c.pos) << c.index;
        EXPECT_EQ(pad(c.index).pad_no, c.pad_no) << c.index;
    }
    // Sides are coded 2 for north and 3 for west, matching the texts side_str gives.
    EXPECT_EQ(pad(73).side, 2);
    EXPECT_EQ(pad(73).bank, 2);
    EXPECT_EQ(pad(144).side, 3);
    EXPECT_EQ(pad(144).bank, 1);
    // The cases above only sample the ring; a name given twice anywhere would leave the set
    // smaller than 144.
    std::set<std::string> names;
    for (int32_t i = 1; i <= 144; ++i) names.insert(pad(i).gpio_name);
    EXPECT_EQ(names.size(), 144u);
}

// The configuration bank S3 adds 18 pads at the front of the ring, so each of the other pads
// checked here moves up by 18: GPIO_S1_A[0] from 1 to 19, GPIO_N2_B[8] from 73 to 91, GPIO_W1_A[0]
// from 144 to 162.
TEST_F(PackageTest, DiePadRingWithConfigurationBank) {
    build(1, true);
    EXPECT_EQ(iosize, 162);
    ASSERT_EQ(pad(0).pad_no, 162);
    EXPECT_EQ(pad(1).gpio_name, "GPIO_S3_A[0]");
    EXPECT_EQ(pad(1).pad_pos, (Tpos{5, 1}));
    EXPECT_EQ(pad(1).bank, 3);
    EXPECT_EQ(pad(18).gpio_name, "GPIO_S3_B[8]");
    EXPECT_EQ(pad(18).pad_pos, (Tpos{39, 1}));
    EXPECT_EQ(pad(19).gpio_name, "GPIO_S1_A[0]");
    EXPECT_EQ(pad(91).gpio_name, "GPIO_N2_B[8]");
    EXPECT_EQ(pad(162).gpio_name, "GPIO_W1_A[0]");
    EXPECT_EQ(pad(162).pad_pos, (Tpos{1, 25}));
}

TEST_F(PackageTest, UserPadsPerDieComeFromTheDevice) {
    struct Case {
        int32_t device;
        bool cfg;
        int32_t iosize;
    };
    // The configuration bank adds 18 pads to either base count: 144 + 18 = 162, and for device 4,
    // which has 8 fewer, 136 + 18 = 154.
    for (const Case& c : {Case{0, false, 144}, Case{1, false, 144}, Case{2, false, 144}, Case{4, false, 136},
                          Case{4, true, 154}, Case{2, true, 162}}) {
        options._device_A = c.device;
        options._use_CFG_gpios = c.cfg;
        EXPECT_EQ(gen_IOsize(160, 128), c.iosize) << c.device << c.cfg;
    }
}

TEST_F(PackageTest, LvdsPartnersAndPositions) {
    build(1, false);
    // The partner is a neighbour in the ring. South and east list A before B, so it is the next
    // index; north and west run backwards, so it is the one before (74 to 73).
    EXPECT_EQ(LVDS_Bpin(1), 2);      // GPIO_S1_A[0] -> B[0]
    EXPECT_EQ(LVDS_Bpin(37), 38);    // east
    EXPECT_EQ(LVDS_Bpin(74), 73);    // GPIO_N2_A[8] -> GPIO_N2_B[8]
    EXPECT_EQ(LVDS_Bpin(144), 143);  // GPIO_W1_A[0]
    EXPECT_EQ(pad(LVDS_Bpin(74)).gpio_name, "GPIO_N2_B[8]");
    // Index 0 and an index past the last pad give 0 instead of a partner.
    EXPECT_EQ(LVDS_Bpin(0), 0);
    EXPECT_EQ(LVDS_Bpin(145), 0);
    // Dies are counted from 1 and repeat every 164 columns and 132 rows: the pad at (1, 25) of die
    // (2, 2) lands on 1 + 164 = 165 and 25 + 132 = 157. Die (1, 1) leaves the position as it is.
    EXPECT_EQ(get_io_pos({2, 2}, {1, 25}), (Tpos{165, 157}));
    EXPECT_EQ(get_io_pos({1, 1}, {160, 128}), (Tpos{160, 128}));
    // Both 4 and 5 stand for south; codes outside 1 to 5 give a text instead of failing.
    for (auto [d, s] : {std::pair{1, "E"}, {2, "N"}, {3, "W"}, {4, "S"}, {5, "S"}, {0, "invalid"}, {6, "invalid"}})
        EXPECT_EQ(side_str(d), s) << d;
}

TEST_F(PackageTest, PackageTablesOfTheDevices) {
    struct Case {
        int32_t device;
        bool cfg;
        int32_t pins;
    };
    // Device 4 with the configuration bank loses 8 of the 162 pins. Devices 9 and 30 give an empty
    // table without stopping the run, unlike devices 3 and -1 further down.
    for (const Case& c : {Case{0, false, 144}, Case{0, true, 162}, Case{1, false, 144}, Case{1, true, 162},
                          Case{2, false, 144}, Case{2, true, 162}, Case{4, false, 144}, Case{4, true, 154},
                          Case{9, true, 0}, Case{30, false, 0}}) {
        build(c.device, c.cfg);
        EXPECT_EQ(pins(), c.pins) << c.device << c.cfg;
        // The extra entry is the one for the count, which is there even when the device has no
        // pins.
        EXPECT_EQ(state.package_pad_pos_arr.size(), static_cast<size_t>(c.pins) + 1);
    }
}

TEST_F(PackageTest, DeviceOneBondsItsPadsToNamedPins) {
    build(1, true);
    const auto& t = state.package_pad_pos_arr;
    ASSERT_EQ(pin("IO_EA_A0"), 1);
    const auto& p1 = t[1];
    EXPECT_EQ(p1.pin_pck, 1);
    EXPECT_EQ(p1.side, 1);
    EXPECT_EQ(p1.bank, 1);
    // The list of bonds is laid out like the tables: entry 0 has the number of bonds in pin_die,
    // the bonds follow from 1. A pin on one die therefore has a list of size 2.
    ASSERT_EQ(p1.pin_die_list.size(), 2u);
    EXPECT_EQ(p1.pin_die_list[0].pin_die, 1);
    EXPECT_EQ(pad(p1.pin_die_list[1].pin_die).gpio_name, "GPIO_N1_A[0]");
    EXPECT_EQ(p1.pin_die_list[1].die_x, 1);
    EXPECT_EQ(p1.pin_die_list[1].die_y, 1);
    EXPECT_EQ(pin("IO_EA_B8"), 18);
    EXPECT_EQ(pin("IO_EB_A0"), 19);
    // the west side starts with the configuration bank
    const int32_t wa = pin("IO_WA_A0");
    ASSERT_GT(wa, 0);
    EXPECT_EQ(pad(t[static_cast<size_t>(wa)].pin_die_list[1].pin_die).gpio_name, "GPIO_S3_A[0]");
    EXPECT_GT(pin("IO_WA_B8"), 0);
    // A bank's 18 pins are consecutive in the table, so its last lies 17 after its first.
    EXPECT_EQ(pin("IO_WA_B8") - wa, 17);

    // The second build has to replace the table; pins left from the first one would show up here
    // as IO_WA names.
    build(1, false);
    EXPECT_EQ(pin("IO_WA_A0"), 0);
    EXPECT_GT(pin("IO_WB_A0"), 0);
    for (size_t i = 1; i < state.package_pad_pos_arr.size(); ++i)
        EXPECT_EQ(state.package_pad_pos_arr[i].pin_pck_name.find("IO_WA_"), std::string::npos);
}

// Device 2 has two dies one above the other, (1, 1) and (1, 2), and a package pin can be bonded to
// the same pad of both.
TEST_F(PackageTest, MultiDieRowsBondOnePinToSeveralDies) {
    build(2, false);
    const int32_t na = pin("IO_NA_A0");
    ASSERT_GT(na, 0);
    // This refers into the package table, so it may be used only until the next build replaces
    // that table.
    const auto& list = state.package_pad_pos_arr[static_cast<size_t>(na)].pin_die_list;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].pin_die, 2);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(pad(list[static_cast<size_t>(k)].pin_die).gpio_name, "GPIO_E1_A[0]");
        EXPECT_EQ(list[static_cast<size_t>(k)].die_x, 1);
    }
    EXPECT_EQ(list[1].die_y, 1);
    EXPECT_EQ(list[2].die_y, 2);

    build(4, true);
    for (const char* gone : {"IO_SB_A0", "IO_SB_B0", "IO_SB_A3", "IO_SB_B3"}) EXPECT_EQ(pin(gone), 0) << gone;
    EXPECT_GT(pin("IO_SB_A4"), 0);
    // records keep their own number when pins behind removed ones move down
    const int32_t a4 = pin("IO_SB_A4");
    // The 8 removed pins lie before IO_SB_A4, so its record sits 8 entries below the number it
    // carries. Code that needs the table position must use the index, not pin_pck.
    EXPECT_EQ(state.package_pad_pos_arr[static_cast<size_t>(a4)].pin_pck, a4 + 8);
    EXPECT_EQ(state.package_pad_pos_arr[static_cast<size_t>(pin("IO_NB_A0"))].pin_die_list[0].pin_die, 2);

    build(4, false);  // 144 pins do not exceed the 154 of the package: none removed
    EXPECT_GT(pin("IO_SB_A0"), 0);
    EXPECT_EQ(iosize, 136);
}

TEST_F(PackageTest, DeviceZeroNamesPinsByDiePads) {
    build(0, false);
    EXPECT_EQ(pin("GPIO_E1_A[0]"), 1);
    EXPECT_EQ(pin("IO_EA_A0"), 0);
    // The pad found by name leads back to pin 1 through the bond on die (1, 1).
    EXPECT_EQ(Search_pck_pin(Search_pinno_pad("GPIO_E1_A[0]"), {1, 1}), 1);
}

TEST_F(PackageTest, LookupsByNameAndPad) {
    build(2, false);
    const Tpos die1{1, 1}, die2{1, 2};
    // 99 is no result any of these lookups gives, so a result that was not written would be seen.
    int32_t pad_no = 99, pck = 99;
    Search_pinno_package("IO_NA_A0", die2, pad_no, pck);
    EXPECT_EQ(pck, pin("IO_NA_A0"));
    EXPECT_EQ(pad(pad_no).gpio_name, "GPIO_E1_A[0]");
    // IO_EA_A0 is bonded to die 1B only
    Search_pinno_package("IO_EA_A0", die1, pad_no, pck);
    // The name exists but has no bond on this die: both results are 0 and no pad is chosen.
    EXPECT_EQ(pad_no, 0);
    EXPECT_EQ(pck, 0);
    {
        Console::Capture cap;
        Search_pinno_package("IO_XX_A0", die1, pad_no, pck);
        EXPECT_EQ(cap.text(), "FATAL ERROR: IO Pin IO_XX_A0 not found!\n");
    }
    // A pad number of -1 tells an unknown name from a pin that is merely not bonded to the die
    // (0). The run goes on, so the caller has to test for it.
    EXPECT_EQ(pad_no, -1);
    EXPECT_EQ(pck, 0);
    {
        Console::Capture cap;
        // The longer hint is given for a configuration bank name, here in lower case, while the
        // bank is not in use.
        Search_pinno_package("io_wa_a0", die1, pad_no, pck);
        EXPECT_EQ(cap.text(),
                  "FATAL ERROR: IO Pin io_wa_a0 not found! Config bank not configured for user IO: Use +uCIO "
                  "parameter.\n");
    }

    int32_t in_out = 77;
    Search_pck_die_pad("IO_EA_A0", die1, in_out);
    EXPECT_EQ(in_out, 77);  // no pad on that die: unchanged
    Search_pck_die_pad("IO_EA_A0", die2, in_out);
    EXPECT_EQ(pad(in_out).gpio_name, "GPIO_N1_A[0]");

    const int32_t e1a0 = Search_pinno_pad("GPIO_E1_A[0]");
    // Pad to pin and pin to pad are inverse for a given die. Without a bond, or with a pin number
    // of 0 or past the table, the answer is 0 and not a stop.
    EXPECT_EQ(Search_pck_pin(e1a0, die1), pin("IO_NA_A0"));
    EXPECT_EQ(Search_pck_pin(0, die1), 0);
    EXPECT_EQ(Search_die_pin(pin("IO_NA_A0"), die2), e1a0);
    EXPECT_EQ(Search_die_pin(pin("IO_EA_A0"), die1), 0);
    EXPECT_EQ(Search_die_pin(0, die1), 0);
    EXPECT_EQ(Search_die_pin(100000, die1), 0);
}

TEST_F(PackageTest, FailedLookupsStopThePlacement) {
    build(1, false);
    struct Case {
        std::function<void()> f;
        const char* text;
    };
    // Device 1 has a single die, so no pin has a bond on die (2, 1). The last two cases fail on
    // the device number, before any lookup.
    const std::vector<Case> cases = {
        {[] { Search_pinno_pad("GPIO_X9_A[0]"); }, "\nFATAL ERROR: GPIO-Pin GPIO_X9_A[0] not found!\n"},
        {[] { Search_pck_pin(5, {2, 1}); }, "\nFATAL internal ERROR: Die Pin 5 not found!\n"},
        {[] {
             int32_t p = 0;
             Search_pck_die_pad("IO_QQ", {1, 1}, p);
         },
         "\nFATAL internal ERROR: package pin name IO_QQ not found!\n"},
        {[] { Gen_package_pin_pos_arr(3); }, "\nFATAL ERROR: Device Type RUZI1Z3 not supported!\n"},
        {[] { Gen_package_pin_pos_arr(-1); }, "\nFATAL ERROR: Device Type RUZI1Z-1 not supported!\n"},
    };
    for (const Case& c : cases) {
        Console::Capture cap;
        // All these failures end with exit code 4, and the stop itself adds the closing line to
        // the message.
        EXPECT_EQ(stop_code(c.f), 4) << c.text;
        EXPECT_EQ(cap.text(), std::string(c.text) + "program finished with exit code: 4\n");
    }
}

// ---- IO buffer lines ----

constexpr int32_t io_buffer(int32_t code) { return static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(code)); }

TEST_F(PackageTest, UsedIoBuffersAreCounted) {
    // IBF, LVDS_IBF, TOBF, LVDS_IOBF and a fabric cell
    store = TestSupport::build_net({{1, {io_buffer(1), 1, 1}},
                                    {2, {io_buffer(9), 2, 1}},
                                    {3, {io_buffer(6), 2, 1}},
                                    {4, {io_buffer(15), 3, 2}},
                                    {5, {TestSupport::kpe(1, 0), 2, 2}},
                                    {6, {0, 0, 1}}},
                                   {}, 6);
    auto& m = create();
    m.IO_buffer_used();
    // A single-ended buffer takes one pin and an LVDS buffer two: 1 + 2 + 1 + 2 = 6. The fabric
    // cell adds nothing.
    EXPECT_EQ(m.Pin_cnt, 6);
    EXPECT_EQ(m.LVDS_cnt, 2);
    m.IO_buffer_used();  // added to, not reset
    EXPECT_EQ(m.Pin_cnt, 12);
    EXPECT_EQ(m.LVDS_cnt, 4);
}

TEST_F(PackageTest, OutputSourcesOfAnIoBuffer) {
    // a KPE drives the TOBF's data from its output 9 and its enable from 10
    store = TestSupport::build_net({{1, {TestSupport::kpe(1, 0), 2, 10}}, {2, {io_buffer(6), 2, 1}}},
                                   {{1, 9, 2, 1}, {1, 10, 2, 2}}, 0);
    auto& m = create();
    Lib_fpga::Tpin pin;
    pin.pin_type = 6;
    m.Set_data_out_from(2, pin);
    // The codes tell which element output feeds the signal: 1 belongs to output 9 and 4 to output
    // 10.
    EXPECT_EQ(pin.data_OUT_from, 1);
    EXPECT_EQ(pin.en_OUT_from, 4);
    EXPECT_EQ(pin.mark, 1);
    pin.pin_type = 1;  // input only: both stay 0
    // The same record is passed again, so the 0 values show that the codes of the earlier call are
    // cleared.
    m.Set_data_out_from(2, pin);
    EXPECT_EQ(pin.data_OUT_from, 0);
    EXPECT_EQ(pin.en_OUT_from, 0);

    Lib_fpga::Tpin_array pins(2);
    // Entry 0 has the number of pins in use, entry 1 is the pin itself.
    pins[0].pin_die_no = 1;
    pins[1].pin_type = 2;
    m.Pin_array = &pins;
    // This index leads from the buffer's component to its pin record; 0 means it has none, which
    // the last check relies on.
    rec(2).pinarr_idx = 1;
    int32_t line = 0, idx = 0;
    // On success the call hands back the line of the buffer (2) and the index of its pin record
    // (1).
    EXPECT_TRUE(m.check_OBF(1, 1, line, idx));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(idx, 1);
    pins[1].pin_type = 1;
    EXPECT_FALSE(m.check_OBF(1, 2, line, idx));
    rec(2).pinarr_idx = 0;
    EXPECT_FALSE(m.check_OBF(1, 1, line, idx));
}

}  // namespace
