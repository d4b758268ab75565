/*
 * Compares the configuration words and bytes that Netprint produces for elements and IO pins with
 * literal bit patterns. The element tests build a short netline with cell(), put further settings
 * into arr[E] and pass both to a generator; KPE words go through gen(), which returns the pair seq
 * and comb. Settings in arr[E] stay in force for later calls in the same test, so the order of
 * steps matters there. The pin tests fill a Tpin and read the resulting byte array, whose first
 * byte counts the bytes after it, as one number through io_word().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/chip_fixture.h"
#include "common/console.h"
#include "netlist/netprint_cfg.h"

namespace {

using Lib_fpga::TKPE_array;
using Lib_fpga::Tpin;
using Netprint::Gen_KPE_CFG;

constexpr int32_t E = 5;  // the element under test
// Constant operands. Both have line number 0 (16 / 512), and constant 1 is constant 0 with bit 31,
// the inversion bit of a reference, set.
constexpr int32_t C0 = 16;
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);
constexpr int32_t bit29 = 1 << 29;

int32_t ref(int32_t line, bool inv = false) {
    return static_cast<int32_t>(static_cast<uint32_t>(line * 512 + 1) | (inv ? 0x80000000u : 0u));
}
int32_t inv(int32_t line) { return ref(line, true); }

// A KPE netline of element E with the given inputs and type word.
Caeconst::Tnetline cell(const std::vector<int32_t>& inputs, int32_t type) {
    // Word 0 is the input count, so input i sits at index i. With eight inputs the element's own
    // reference is at index 9, the type at 10 and the end mark -4 at 11.
    Caeconst::Tnetline P{static_cast<int32_t>(inputs.size())};
    P.insert(P.end(), inputs.begin(), inputs.end());
    P.insert(P.end(), {E * 512 + 1, type, -4});
    return P;
}
// Each input reads a different line and none is inverted, so a test can change one input and leave
// the other seven as they are.
std::vector<int32_t> eight_connected() { return {ref(10), ref(11), ref(12), ref(13), ref(14), ref(15), ref(16), ref(17)}; }

// seq is the upper 24 bits and comb the lower 56 bits of one 80-bit configuration, as the text
// form in RouteBitsAndTextForm shows.
struct Words {
    uint64_t seq = 0;
    uint64_t comb = 0;
};

// GoogleTest makes a new fixture object for each test, so changes to elem() never reach another
// test. The array needs E + 1 entries for index E to exist.
struct CfgWordTest : ::testing::Test {
    TKPE_array arr;
    void SetUp() override { arr.assign(E + 1); }
    Lib_fpga::TKPE_Elem& elem() { return arr[E]; }
    Words gen(const std::vector<int32_t>& inputs, int32_t type, bool use_inp_inv = false, bool no_inv = false) {
        Words w;
        Gen_KPE_CFG(cell(inputs, type), arr, use_inp_inv, no_inv, w.seq, w.comb);
        return w;
    }
};

using TestSupport::kpe;

// The arguments of kpe are function and sequential kind of slot 1, then the same for slot 2. A
// two-input table is one hex digit whose index has the odd input as its low bit: OR is 0 only at
// index 0, hence 0xE. Eight inputs fill four such tables, two more combine those and one sits on
// top, which makes the seven digits of 0x0EEEEEEE.
TEST_F(CfgWordTest, LogicFunctionWords) {
    struct Case {
        const char* what;
        std::vector<int32_t> inputs;
        int32_t type;
        uint64_t comb;
        uint64_t seq;
    };
    // With input 1 fixed at 0, table 0 follows input 2 alone and is 1 at indexes 2 and 3, so the
    // lowest digit becomes 0xC.
    std::vector<int32_t> const0_first = eight_connected();
    const0_first[0] = C0;
    std::vector<int32_t> mx4a{ref(10), inv(11), C1, 0, 0, 0, 0, 0};
    std::vector<int32_t> mx4b{0, 0, 0, 0, ref(10), 0, 0, 0};
    for (const Case& c : {
             Case{"OR, flag set", eight_connected(), kpe(1, 0) | bit29, 0x0EEEEEEE, 0x18},
             Case{"OR, top table forced", eight_connected(), kpe(1, 0), 0x0CEEEEEE, 0x18},
             Case{"OR, input 1 constant 0", const0_first, kpe(1, 0), 0x0CEEEEEC, 0x18},
             Case{"nothing used", eight_connected(), kpe(0, 0), 0x0C00FFFF, 0},
             Case{"MX4a nibbles", mx4a, kpe(9, 0), 0x400C638800, 0x18},
             Case{"MX4b nibbles", mx4b, kpe(10, 0), 0x400C100088, 0x18},
             Case{"C_CAT keeps no slot bits", eight_connected(), kpe(26, 0) | bit29, 0x600CC08888, 0},
             Case{"MULT sets no slot bits", eight_connected(), kpe(17, 0) | bit29, 0x3F0C668888, 0},
             Case{"second slot OR", eight_connected(), kpe(2, 0, 1), 0x0C8E88EE, 0x78},
             Case{"output mode O_MUX", eight_connected(), kpe(1, 0) | (5 << 12) | bit29, 0x1805EEEEEEE, 0x18},
         }) {
        const Words w = gen(c.inputs, c.type);
        // EXPECT_EQ prints these integers in decimal, so the word is repeated in hex for
        // comparison with the table.
        EXPECT_EQ(w.comb, c.comb) << c.what << std::hex << " got " << w.comb;
        EXPECT_EQ(w.seq, c.seq) << c.what << std::hex << " got " << w.seq;
    }
}

TEST_F(CfgWordTest, InversionMarksAndModes) {
    // Input 2 inverted by its reference: table 0 (0xE: a|b) becomes a|!b = 0xB.
    std::vector<int32_t> in = eight_connected();
    in[1] = inv(11);
    EXPECT_EQ(gen(in, kpe(1, 0) | bit29).comb, 0x0EEEEEEBu);
    // Ignored with no_inv; the element's own mark cancels it with use_inp_inv.
    EXPECT_EQ(gen(in, kpe(1, 0) | bit29, false, true).comb, 0x0EEEEEEEu);
    // Marks are indexed like the netline, from 1, so eight inputs need nine entries.
    elem().p_inp_arr.resize(9);
    elem().p_inp_arr[2].inv = 1;
    EXPECT_EQ(gen(in, kpe(1, 0) | bit29, true).comb, 0x0EEEEEEEu);
    // The mark alone inverts just as the reference alone does. Together they act as an exclusive
    // or: both set gives 0xE, one set gives 0xB.
    EXPECT_EQ(gen(eight_connected(), kpe(1, 0) | bit29, true).comb, 0x0EEEEEEBu);
    // Constant 1 on input 1 stays 1 under no_inv: table 0 becomes all ones.
    std::vector<int32_t> one = eight_connected();
    // C1 differs from C0 only in the inversion bit. If no_inv dropped that bit here, the input
    // would read as constant 0 and table 0 would be 0xC instead of 0xF.
    one[0] = C1;
    EXPECT_EQ(gen(one, kpe(1, 0) | bit29, false, true).comb, 0x0EEEEEEFu);
    // route bit 32 leaves input 2 out of the folding.
    elem().p_inp_arr.reset();
    elem().route = uint64_t{1} << 32;
    // The route bit also shows up in comb at its own position, bit 32, while table 0 stays 0xE
    // despite the inverted reference.
    EXPECT_EQ(gen(in, kpe(1, 0) | bit29).comb, 0x10EEEEEEEu);
    elem().route = 0;
    // Inverted LUT outputs: the top table, and the second-level table of slot 2.
    elem().inv_LUT_out = 1;
    EXPECT_EQ(gen(eight_connected(), kpe(1, 0) | bit29).comb, 0x01EEEEEEu);
    elem().inv_LUT_out = 3;
    // Against 0x0C8E88EE, the plain second slot OR, two digits are complemented: C becomes 3 in
    // bits 24-27 and E becomes 1 in bits 16-19.
    EXPECT_EQ(gen(eight_connected(), kpe(2, 0, 1)).comb, 0x038188EEu);
    // LUT kinds take their tables from the element.
    elem().inv_LUT_out = 0;
    elem().comb_LUT_value = 0x1234;
    EXPECT_EQ(gen(eight_connected(), kpe(37, 0) | bit29).comb, 0x0C001234u);
    EXPECT_EQ(gen(eight_connected(), kpe(38, 0) | bit29).comb, 0x000A123Eu);
}

TEST_F(CfgWordTest, SequentialControlWords) {
    std::vector<int32_t> ctl = eight_connected();
    // These follow the eight data inputs and so become inputs 9, 10 and 11.
    ctl.insert(ctl.end(), {ref(20), 0, C1});  // CLK, EN open, SR constant 1
    EXPECT_EQ(gen(ctl, kpe(0, 1)).seq, 0xF200u);
    EXPECT_EQ(gen(ctl, kpe(0, 1)).comb, 0x0C00FFFFu);
    // The word of kind 1 with bit 20 added.
    EXPECT_EQ(gen(ctl, kpe(0, 3)).seq, 0x10F200u);  // latch
    // DRS with EN inverted: bit 10, then move A.
    std::vector<int32_t> drs = eight_connected();
    drs.insert(drs.end(), {ref(20), inv(21), 0});
    EXPECT_EQ(gen(drs, kpe(0, 4)).seq, 0x4E00u);
    // DST: move B takes the SR pair and marks bit 21.
    EXPECT_EQ(gen(drs, kpe(0, 6)).seq, 0x203600u);
    // The same move in slot 2 only when slot 1 made none.
    EXPECT_EQ(gen(drs, kpe(0, 1, 0, 4)).seq, 0x4E00u);
    // Slot 1 has already made its move, so kind 4 in slot 2 changes nothing and the word equals
    // that of kind 6 alone.
    EXPECT_EQ(gen(drs, kpe(0, 6, 0, 4)).seq, 0x203600u);
    // Carry outputs and bridges of slot 1.
    EXPECT_EQ(gen(eight_connected(), kpe(0, 27)).seq, 0x10u);
    // Bit 54 is added to 0x0C00FFFF, the word of an element with no function.
    EXPECT_EQ(gen(eight_connected(), kpe(0, 27)).comb, 0x4000000C00FFFFu);
    EXPECT_EQ(gen(eight_connected(), kpe(0, 26)).seq, 0x8u);
    // Inputs 14 and 17 take over the CLK and EN pairs under route bits 22, 23.
    std::vector<int32_t> wide = eight_connected();
    // Counted from 1, inv(22) is input 14 and ref(23) input 17; the zeros leave the inputs between
    // them open.
    wide.insert(wide.end(), {ref(20), ref(21), 0, 0, 0, inv(22), 0, 0, ref(23)});
    elem().route = (uint64_t{1} << 22) | (uint64_t{1} << 23);
    EXPECT_EQ(gen(wide, kpe(0, 1)).seq, 0xC000u | 0x300u | (uint64_t{3} << 22));
}

TEST_F(CfgWordTest, DirectSequentialInputOfSlotTwo) {
    std::vector<int32_t> in{0, C0, inv(12), ref(13), 0, 0, 0, 0};
    Words w = gen(in, kpe(0, 0, 0, 1));
    // Input 1 is open and input 2 a constant, so input 3 is taken. The low two bits hold its
    // number less one, 2.
    EXPECT_EQ(w.seq, 0xC002u);
    EXPECT_EQ(w.comb, 0x008000000C00FFFFu);
    // A bridge stores without inversion and marks bits 5 and 7.
    w = gen(in, kpe(0, 0, 0, 26));
    // 0x80 + 0x20 for the bridge, plus the same input code 2.
    EXPECT_EQ(w.seq, 0xA2u);
    EXPECT_EQ(w.comb, 0x0C00FFFFu);
    // Nothing connected: input 1.
    w = gen({0, 0, 0, 0, 0, 0, 0, 0}, kpe(0, 0, 0, 1));
    EXPECT_EQ(w.seq, 0xC000u);
    // With a function in slot 2 its output is stored: bit 55, slot bits 5-6 not set.
    w = gen(eight_connected(), kpe(0, 0, 1, 1));
    EXPECT_EQ(w.seq, 0xC000u);
    EXPECT_EQ(w.comb, 0x0080'0000'0C0E'FFEEu);
    // Carry in slot 2.
    EXPECT_EQ(gen(eight_connected(), kpe(0, 0, 0, 28)).seq, 0x40u);
}

TEST_F(CfgWordTest, RouteBitsAndTextForm) {
    elem().route = 0x00AB'0050'0012'3456;  // bits 36-38 = 5 clear table 3
    const Words w = gen(eight_connected(), kpe(1, 0) | bit29);
    EXPECT_EQ(w.comb, 0x00AB'0050'0EEE'0EEEu);
    // The low 24 bits of route are merged into seq: 0x123456 | 0x18 from the OR gives 0x12345E.
    // Route bits from 32 up go to comb at the same positions.
    EXPECT_EQ(w.seq, 0x12345Eu);
    EXPECT_EQ("80'h" + Netprint::hv24(static_cast<uint32_t>(w.seq)) + "_" + Netprint::hv56(w.comb),
              "80'h12_345E_AB_0050_0EEE_0EEE");

    uint64_t word = 0;
    Netprint::Gen_GLBOUT_CFG(cell({}, 0), arr, word);
    // Here route comes out whole as one word, not divided between seq and comb.
    EXPECT_EQ(word, 0x00AB'0050'0012'3456u);
    Netprint::Gen_CLKIN_CFG(cell({ref(3)}, 0), arr, word);
    EXPECT_EQ(word, 0x00AB'0050'0012'3456u);
}

// Digits are padded with zeros to the full width and grouped by four from the right, so widths of
// 24 and 56 bits start with a group of two.
TEST(CfgText, HexadecimalForms) {
    EXPECT_EQ(Netprint::hv24(0x12345), "01_2345");
    EXPECT_EQ(Netprint::hv32(0xDEADBEEF), "DEAD_BEEF");
    EXPECT_EQ(Netprint::hv48(0x12345), "0000_0001_2345");
    EXPECT_EQ(Netprint::hv56(0x12345), "00_0000_0001_2345");
    EXPECT_EQ(Netprint::hv64(0xFEDCBA9876543210u), "FEDC_BA98_7654_3210");
}

// The IO word as one number, and the LVDS byte when there is one.
uint64_t io_word(const Lib_fpga::Tbyte_arr& d) {
    // Byte 0 is the count, so the data starts at index 1 with the lowest byte. The cast comes
    // before the shift because shifts reach 56 bits.
    uint64_t w = 0;
    for (int b = 0; b < 8; ++b) w |= static_cast<uint64_t>(d.at(static_cast<size_t>(b) + 1)) << (8 * b);
    return w;
}

TEST(IoConfig, PinWords) {
    struct Case {
        const char* what;
        Tpin pin;
        uint64_t word;
    };
    // A delay of -1 means none, whereas 0 is a real setting. Input delay d sets bit 48 + d: 0
    // gives bit 48 and 15 gives bit 63. Output delay 0 sets bit 32.
    auto pin = [](int32_t type) {
        Tpin p;
        p.pin_type = type;
        p.delay_IBF = -1;
        p.delay_OBF = -1;
        return p;
    };
    Tpin input = pin(1);
    input.PD = 1;
    input.Schmitt = 1;
    input.delay_IBF = 15;
    input.FF_in_path = 3;
    input.clk_in_source = 0xF;
    input.clk_in_inv = 2;
    Tpin keeper = pin(1);
    keeper.Keeper = 1;
    keeper.delay_IBF = 0;
    Tpin output = pin(2);
    output.slew = 1;
    output.drive = 3;
    output.delay_OBF = 0;
    output.data_OUT_from = 3;
    output.FF_out_path = 2;
    output.clk_out_source = 0xD;
    output.clk_out_inv = 1;
    Tpin oddr = pin(2);
    oddr.ODDR = 1;
    oddr.data_OUT_from = 1;
    // Enable sources 2 to 4 appear as the number less one from bit 17 up, so source 3 gives 2 <<
    // 17 = 0x40000. Source 0 leaves the word zero.
    Tpin tri2 = pin(6), tri3 = pin(6), tri4 = pin(6), tri0 = pin(6);
    tri2.en_OUT_from = 2;
    tri3.en_OUT_from = 3;
    tri4.en_OUT_from = 4;
    // Bit 16 comes from the output pin type; source 9 has no code of its own and leaves just that
    // bit.
    Tpin data2 = pin(2), data4 = pin(2), data9 = pin(2);
    data2.data_OUT_from = 2;
    data4.data_OUT_from = 4;
    data9.data_OUT_from = 9;
    for (const Case& c : {
             Case{"input", input, 0x8000'0000'B0C0'42B0u},
             Case{"keeper", keeper, 0x0001'0000'0000'0070u},
             Case{"output", output, 0x0000'0001'0521'8F0Eu},
             Case{"ODDR", oddr, 0x0000'0000'0001'2300u},
             Case{"data 2", data2, 0x0000'0000'0001'0900u},
             Case{"data 4", data4, 0x0000'0000'0001'0300u},
             Case{"data other", data9, 0x0000'0000'0001'0000u},
             Case{"tristate 2", tri2, 0x0000'0000'0002'0000u},
             Case{"tristate 3", tri3, 0x0000'0000'0004'0000u},
             Case{"tristate 4", tri4, 0x0000'0000'0006'0000u},
             Case{"tristate 0", tri0, 0},
         }) {
        const Lib_fpga::Tbyte_arr d = Netprint::Gen_gpio_pin_cfg(c.pin);
        ASSERT_EQ(d.size(), 9u) << c.what;
        EXPECT_EQ(d[0], 8) << c.what;
        EXPECT_EQ(io_word(d), c.word) << c.what << std::hex << " got " << io_word(d);
    }
}

TEST(IoConfig, LvdsPins) {
    Tpin p;
    // Type bit 8 makes the pin LVDS, which adds a tenth byte and raises the count in byte 0 to 9.
    p.pin_type = 1 | 8;
    p.PU = 1;
    p.delay_IBF = -1;
    p.delay_OBF = -1;
    Lib_fpga::Tbyte_arr d = Netprint::Gen_gpio_pin_cfg(p);
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(d[0], 9);
    EXPECT_EQ(io_word(d), 0u);  // bits 4 and 6 cleared with the low byte
    EXPECT_EQ(d[9], 5);
    // PU and the two delays carry over from the first half. The low byte is cleared again although
    // slew is set, leaving only the output bit 16.
    p.pin_type = 2 | 8;
    p.l_boost = 1;
    p.l_term = 1;
    p.slew = 1;
    d = Netprint::Gen_gpio_pin_cfg(p);
    EXPECT_EQ(io_word(d), 0x1'0000u);
    EXPECT_EQ(d[9], 0xB);
}

TEST(IoConfig, TristateEnableOneStops) {
    Tpin p;
    p.pin_type = 6;
    p.en_OUT_from = 1;
    p.gpio_name = "GPIO_E1_07";
    // Must exist before the call so that the message is captured.
    Console::Capture cap;
    EXPECT_EQ(TestSupport::stop_code([&] { Netprint::Gen_gpio_pin_cfg(p); }), 1);
    EXPECT_NE(cap.text().find("FATAL ERROR: Tristate enable source 1 not allowed on pin GPIO_E1_07"),
              std::string::npos);
}

TEST(IoConfig, BufferOfElement) {
    TKPE_array arr;
    arr.assign(E + 1);
    // The element finds its pin through this index, so pins needs at least three entries.
    arr[E].pinarr_idx = 2;
    Lib_fpga::Tpin_array pins(3);
    pins[2].pin_type = 1;
    pins[2].delay_IBF = -1;
    pins[2].delay_OBF = -1;
    Lib_fpga::Tbyte_arr d;
    Netprint::Gen_Buffer_CFG(cell({0}, 1 << 30 | 1), arr, pins, d);
    EXPECT_EQ(d, (Lib_fpga::Tbyte_arr{8, 0x10, 0, 0, 0, 0, 0, 0, 0}));
    pins[2].pin_die_no = 50000;
    Netprint::Gen_Buffer_CFG(cell({0}, 1 << 30 | 1), arr, pins, d);
    // For this die number the result is ten zero bytes, count byte included, and it replaces the
    // nine bytes left in d by the first call.
    EXPECT_EQ(d, Lib_fpga::Tbyte_arr(10, 0));
}

}  // namespace
