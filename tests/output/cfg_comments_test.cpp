// Comments of the latch bytes and the deposit lines of debug runs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chip/fpga_generic_options.h"
#include "common/strings_.h"
#include "output/cfg_image_fixture.h"
#include "output/fpga_cfg_comments.h"
#include "support/temp_dir.h"

namespace {

using Fpga_cfg::Tmode;
using TestSupport::CfgImageTest;
using TestSupport::kpe;

constexpr int32_t C0 = 16;
// The pin sits in the low nine bits, below the line number: ref(90) is 90 * 512 + 1 = 46081. The
// constant 16 above is less than 512, so it cannot equal the reference of a line from 1 up.
int32_t ref(int32_t line, int32_t pin = 1) { return line * 512 + pin; }

// The number is padded to two columns, so 9 gives "  //  9 " and 10 gives "  // 10 ". The expected
// texts below depend on that extra blank.
std::string prefix(int32_t k) { return "  // " + Strings_::frstr(k, 2) + " "; }

// The writers append to the stream in Fpga_cfg::state instead of returning text, so each check
// goes open(), writer calls, text(). A test that checks several outputs repeats the whole cycle.
struct CommentTest : CfgImageTest {
    TestSupport::TempDir dir{"cfgcomments"};
    std::string path;

    void SetUp() override {
        CfgImageTest::SetUp();
        path = dir.path() + "/c.cfg";
    }
    // Opens the text file the writers append to.
    void open() {
        // Truncation makes every cycle start from an empty file, so an expected text holds only
        // the lines written since the last open(). Binary mode keeps line ends as plain \n for the
        // exact comparisons.
        Fpga_cfg::state.cfg_file.open(path, std::ios::binary | std::ios::trunc);
        Fpga_cfg::state.cfg_file_name = path;
    }
    // This ends the cycle: the stream is closed afterwards, and open() must run again before more
    // lines are written.
    std::string text() {
        // Closing flushes what the stream still buffers; without it the read below could miss the
        // last lines.
        Fpga_cfg::state.cfg_file.close();
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // A data block around the payload as the block builder lays it out; the
    // CRC bytes are stand-ins the writers must not read as payload.
    static Lib_fpga::Tbyte_arr block(const std::vector<uint8_t>& payload) {
        // byte by byte: GCC 12 at -O3 takes a range insert into this small
        // vector for a copy out of its bounds (-Warray-bounds)
        Lib_fpga::Tbyte_arr b{0, 0xCA, static_cast<uint8_t>(payload.size()), 0xEE, 0xEE};
        // Five leading bytes, the payload and two trailing bytes make payload + 7, so the pushes
        // below never reallocate.
        b.reserve(payload.size() + 7);
        for (const uint8_t v : payload) b.push_back(v);
        b.push_back(0xEE);
        b.push_back(0xEE);
        // The first byte counts the bytes that follow it: a payload of 40 gives a block of 47
        // bytes and the value 46. Both this count and the payload size in b[2] are single bytes,
        // so the payload may have at most 249 bytes.
        b[0] = static_cast<uint8_t>(b.size() - 1);
        return b;
    }
    // The first n latch bytes of the group (x, y).
    std::vector<uint8_t> group_bytes(int32_t x, int32_t y, int32_t n) {
        std::vector<uint8_t> v;
        // Latches are numbered from 1 but the vector from 0, so latch k lands at index k - 1.
        for (int32_t k = 1; k <= n; ++k) v.push_back(latch(x, y, k));
        return v;
    }
};

struct KpeCommentTest : CommentTest {
    // Element 1 is an AND on the first two inputs and element 2 an OR on inputs 5 and 6. They use
    // different halves, which lets one test place them together in a single KPE.
    void kpe_chip() {
        chip(8, 8,
             {
                 {1, {kpe(2, 0), {ref(90), ref(91), C0, C0, C0, C0, C0, C0}}},           // AND
                 {2, {kpe(0, 0, 1, 0), {C0, C0, C0, C0, ref(92), ref(93), C0, C0}}},     // OR, upper half
             });
        // routing inverts input 2 of element 1
        rec(1).p_inp_arr.resize(9);
        // The inversion is set in the routing record and not in the netlist word, which is why the
        // writer has two differing words to show. Index 2 is input 2, as the array is used from 1;
        // hence the size of 9 for eight inputs.
        rec(1).p_inp_arr[2].inv = 1;
    }
    // Lines 0..9 of KPE group_idx of the group (gx, gy) at site (x, y).
    void kpe_lines(int32_t gx, int32_t gy, int32_t x, int32_t y, int32_t group_idx, bool disp_cfg,
                   int32_t payload = 40) {
        // The block always starts at the group's first latch, whichever KPE is printed, so the
        // writer has to find the KPE's ten bytes inside it from group_idx.
        const auto blk = block(group_bytes(gx, gy, payload));
        for (int32_t line = 0; line <= 9; ++line) {
            const int32_t k = 10 * (group_idx - 1) + line;
            Fpga_cfg::Write_KPE_comment(x, y, line, k < payload ? latch(gx, gy, k + 1) : 0, group_idx, prefix(k),
                                        blk, disp_cfg);
        }
    }
};

TEST_F(KpeCommentTest, ElementsWordsAndPathInversions) {
    kpe_chip();
    place(3, 2, 1);     // KPE 2 of group (3, 1): the AND with its routed inversion
    // With the same element in both slots the line names both nets but shows the element once.
    place(4, 1, 2, 2);  // KPE 3: one element in both slots
    place(4, 2, 1, 2);  // KPE 4: two elements
    place(1, 1, -1);    // KPE 1 of group (1, 1): power reduction mark
    ASSERT_TRUE(build()) << console;
    open();
    kpe_lines(3, 1, 3, 2, 2, true);
    kpe_lines(3, 1, 4, 1, 3, false);
    kpe_lines(3, 1, 4, 2, 4, true, 35);   // the block ends inside the KPE: the rest reads as 0
    // No element means no names and no words, even with disp_cfg true.
    kpe_lines(3, 1, 3, 1, 1, true);       // an empty site
    kpe_lines(1, 1, 1, 1, 1, true);
    // (the first line ends with four blanks)
    EXPECT_EQ(text(), R"(02  // 10 x3y2 KPE[0]  _a1  C_AND////    
00  // 11 x3y2 KPE[1]  80'h00_0018_00_0000_0C88_0002 modified with path inversions
88  // 12 x3y2 KPE[2]  80'h00_0018_00_0000_0C88_0008 from netlist
0C  // 13 x3y2 KPE[3]      00_0000_00_0000_0000_000A difference
00  // 14 x3y2 KPE[4]
00  // 15 x3y2 KPE[5]
00  // 16 x3y2 KPE[6]
18  // 17 x3y2 KPE[7]
00  // 18 x3y2 KPE[8]
00  // 19 x3y2 KPE[9]
00  // 20 x4y1 KPE[0]  net1 = net2: _a2  C_///OR/
FF  // 21 x4y1 KPE[1]
0E  // 22 x4y1 KPE[2]
0C  // 23 x4y1 KPE[3]
00  // 24 x4y1 KPE[4]
00  // 25 x4y1 KPE[5]
00  // 26 x4y1 KPE[6]
60  // 27 x4y1 KPE[7]
00  // 28 x4y1 KPE[8]
00  // 29 x4y1 KPE[9]
00  // 30 x4y2 KPE[0]  _a1  C_AND////    _a2  C_///OR/
00  // 31 x4y2 KPE[1]  80'h00_0000_00_0000_0C8E_0000 modified with path inversions
8E  // 32 x4y2 KPE[2]  80'h00_0078_00_0000_0C8E_0000 from netlist
0C  // 33 x4y2 KPE[3]      00_0078_00_0000_0000_0000 difference
00  // 34 x4y2 KPE[4]
00  // 35 x4y2 KPE[5]
00  // 36 x4y2 KPE[6]
00  // 37 x4y2 KPE[7]
00  // 38 x4y2 KPE[8]
00  // 39 x4y2 KPE[9]
00  //  0 x3y1 KPE[0]
00  //  1 x3y1 KPE[1]
00  //  2 x3y1 KPE[2]
00  //  3 x3y1 KPE[3]
00  //  4 x3y1 KPE[4]
00  //  5 x3y1 KPE[5]
00  //  6 x3y1 KPE[6]
00  //  7 x3y1 KPE[7]
00  //  8 x3y1 KPE[8]
00  //  9 x3y1 KPE[9]
00  //  0 x1y1 KPE[0]
00  //  1 x1y1 KPE[1]  80'h00_0000_3F_6000_0000_0000 power reduction blocking CP-lines
00  //  2 x1y1 KPE[2]
00  //  3 x1y1 KPE[3]
00  //  4 x1y1 KPE[4]
60  //  5 x1y1 KPE[5]
3F  //  6 x1y1 KPE[6]
00  //  7 x1y1 KPE[7]
00  //  8 x1y1 KPE[8]
00  //  9 x1y1 KPE[9]
)");
}

// Slot numbers far beyond the two elements of the chip must be treated as empty slots and not as
// elements. A valid first slot next to such a number is still printed.
TEST_F(KpeCommentTest, UnusableSlotsReadAsEmpty) {
    kpe_chip();
    place(1, 2, 1, 2000000000);
    // Both slots are out of range here, so the line must look like that of an empty site.
    place(2, 2, 2000000007, 2000000000);
    ASSERT_TRUE(build()) << console;
    open();
    const auto blk = block(group_bytes(1, 1, 40));
    Fpga_cfg::Write_KPE_comment(1, 2, 0, 0, 2, prefix(10), blk, true);
    Fpga_cfg::Write_KPE_comment(2, 2, 0, 0, 4, prefix(30), blk, true);
    EXPECT_EQ(text(), "00  // 10 x1y2 KPE[0]  _a1  C_AND////    \n00  // 30 x2y2 KPE[0]\n");
}

TEST_F(KpeCommentTest, DepositLinesOnlyInDebugRunsAndOnlyForNonZeroBytes) {
    kpe_chip();
    place(3, 2, 1);
    ASSERT_TRUE(build()) << console;
    open();
    kpe_lines(3, 1, 3, 2, 2, false);
    const std::string plain = text();
    EXPECT_EQ(plain.find("// deposit"), std::string::npos);
    // disp_cfg stays false in both runs, so this option alone brings in the deposit lines.
    Fpga_generic::options._debug = true;
    open();
    kpe_lines(3, 1, 3, 2, 2, false);
    const std::string tile = "// deposit tb_kv128g1d1_top.i_kv128g1d1_top.i_kv128_core_wrap.i_core_x160_y128.tile_core_x1y1.";
    const std::string value = ".RI09T_KVHVTL8_CFGLH8PQX010_inst.value  8'h";
    // A deposit follows its byte's line, and zero bytes have none. The instance numbers do not
    // follow the byte order: bytes 0, 2 and 3 go to _a266, _a264 and _a263, but byte 7 goes to
    // _a268.
    EXPECT_EQ(text(), "02  // 10 x3y2 KPE[0]  _a1  C_AND////    \n" +
                          tile + "_aKPEx3y2._a266" + value + "02\n"
                          "00  // 11 x3y2 KPE[1]\n"
                          "88  // 12 x3y2 KPE[2]\n" +
                          tile + "_aKPEx3y2._a264" + value + "88\n"
                          "0C  // 13 x3y2 KPE[3]\n" +
                          tile + "_aKPEx3y2._a263" + value + "0C\n"
                          "00  // 14 x3y2 KPE[4]\n"
                          "00  // 15 x3y2 KPE[5]\n"
                          "00  // 16 x3y2 KPE[6]\n"
                          "18  // 17 x3y2 KPE[7]\n" +
                          tile + "_aKPEx3y2._a268" + value + "18\n"
                          "00  // 18 x3y2 KPE[8]\n"
                          "00  // 19 x3y2 KPE[9]\n");
}

const std::string pads = "// deposit tb_kv128g1d1_top.i_kv128g1d1_top.i_kv128g1d1_pads.";
const std::string wrap = "// deposit tb_kv128g1d1_top.i_kv128g1d1_top.i_kv128_core_wrap.";
const std::string value = ".RI09T_KVHVTL8_CFGLH8PQX010_inst.value  8'h";

TEST_F(CommentTest, GpioLinesAndTheirDeposits) {
    chip(8, 8);
    const int32_t io = 20;
    TestSupport::set_line(net(), io, {1, ref(90), io * 512, static_cast<int32_t>(0x40000003), -4});
    // Record 20 is written next, so the array needs 21 entries.
    model->KPE_array.resize(io + 1);
    rec(io).special_comp = -10;
    // The pins lie at coordinate 0, while the calls below name the rim group at -1: (-1, 3) has to
    // find the pin at (0, 3), and (3, -1) the one at (3, 0).
    add_pin("GPIO_W2_A[8]", {0, 3});
    add_pin("GPIO_S3_B[4]", {3, 0});
    add_pin("IO", {0, 5});  // a name too short for the deposit path
    rec(io).pinarr_idx = 1;
    place(0, 3, io);
    pins[0].gpio_name = "";
    Fpga_generic::options._debug = true;
    open();
    // Only bytes 0 and 2 are non-zero, so the loop below must give exactly two deposits.
    const uint8_t b[9] = {0x15, 0, 0x80, 0, 0, 0, 0, 0, 0};
    for (int32_t k = 0; k <= 8; ++k) Fpga_cfg::Write_GPIO_comment(k, -1, 3, -1, 3, k, b[k], prefix(k), true);
    // Byte 8 is the LVDS byte. The loop wrote it as 0 and got "no LVDS used"; a 1 changes the
    // wording and adds a deposit.
    Fpga_cfg::Write_GPIO_comment(8, -1, 3, -1, 3, 8, 0x01, prefix(8), true);
    Fpga_cfg::Write_GPIO_comment(0, 3, -1, 3, -1, 0, 0x21, prefix(0), true);   // bank 3, half B
    // The byte is non-zero, so a deposit line still appears, but it ends after the common pad path
    // because the name gives no bank or block.
    Fpga_cfg::Write_GPIO_comment(1, -1, 5, -1, 5, 1, 0x02, prefix(1), true);   // short name
    Fpga_cfg::Write_GPIO_comment(0, -1, 7, -1, 7, 0, 0x04, prefix(0), true);   // no pin there
    // With the last argument false the line reads "GPIO not used" whatever the position.
    Fpga_cfg::Write_GPIO_comment(0, 9, 1, 9, 1, 0, 0x00, prefix(0), false);
    // The legend is taken from Gen_legend itself, so this test fixes where the legend stands, on
    // byte 0 only, and not its wording.
    EXPECT_EQ(text(), "15  //  0 GPIO_W2_A[8]  _a20  " + Fpga_cfg::Gen_legend(io) + "  at x0y3\n" +
                          pads + "i_rio25_gpio_bankW_2.i_rio_io_block_8.i_io_select_bsd_wrap_a.i_half_io_select._a84" +
                          value + "15\n"
                          "00  //  1 GPIO_W2_A[8]\n"
                          "80  //  2 GPIO_W2_A[8]\n" +
                          pads + "i_rio25_gpio_bankW_2.i_rio_io_block_8.i_io_select_bsd_wrap_a.i_half_io_select._a82" +
                          value + "80\n"
                          "00  //  3 GPIO_W2_A[8]\n"
                          "00  //  4 GPIO_W2_A[8]\n"
                          "00  //  5 GPIO_W2_A[8]\n"
                          "00  //  6 GPIO_W2_A[8]\n"
                          "00  //  7 GPIO_W2_A[8]\n"
                          "00  //  8 no LVDS used\n"
                          "01  //  8 LVDS used\n" +
                          pads + "i_rio25_gpio_bankW_2.i_rio_io_block_8.i_io_select_bsd_wrap_a.i_half_io_select._a85" +
                          value + "01\n"
                          "21  //  0 GPIO_S3_B[4]\n" +
                          pads + "i_rio25_gpio_bankS_CFG.i_rio_io_block_4.i_io_select_bsd_wrap_b.i_half_io_select._a84" +
                          value + "21\n"
                          "02  //  1 IO\n" +
                          pads + "\n"
                          "04  //  0 \n" +
                          pads + "\n"
                          "00  //  0 GPIO not used\n");
}

TEST_F(CommentTest, EdgeLinesAndTheirDeposits) {
    chip(8, 8);
    Fpga_generic::options._debug = true;
    open();
    // IO edge bytes of the left rim group (-1, 5), at the edge position (-2, 5)
    Fpga_cfg::Write_IOedge_comment(9, -2, 5, 0, 0x03, prefix(9), true);
    // The position is in use but the byte is 0, so the line appears without a deposit.
    Fpga_cfg::Write_IOedge_comment(10, -2, 5, 1, 0x00, prefix(10), true);
    // An unused position gets no deposit even though its byte is non-zero.
    Fpga_cfg::Write_IOedge_comment(11, -2, 6, 0, 0x05, prefix(11), false);
    for (int32_t k = 13; k <= 20; ++k)
        Fpga_cfg::Write_edge_comment(k, -1, 5, k - 13, 3, static_cast<uint8_t>(k == 14 || k == 17 || k == 20), prefix(k));
    EXPECT_EQ(text(), "03  //  9 edge_io_EN0 at x-2y5\n" + wrap + "i_edge_io_x_2y5._a14" + value + "03\n" +
                          "00  // 10 edge_io_EN1 at x-2y5\n"
                          "05  // 11 edge_io not used\n"
                          "00  // 13 left_edge_EN0 at x-2y5\n"
                          "01  // 14 left_edge_EN1 at x-2y5\n" +
                          wrap + "i_left_edge_x_2y5._a12" + value + "01\n" +
                          "00  // 15 left_edge_EN2 at x-2y5\n"
                          "00  // 16 left_edge_EN0 at x-2y6\n"
                          "01  // 17 left_edge_EN1 at x-2y6\n" +
                          wrap + "i_left_edge_x_2y6._a12" + value + "01\n" +
                          "00  // 18 left_edge_EN2 at x-2y6\n"
                          "00  // 19 not used\n"
                          "01  // 20 not used\n");
    // bottom edge: six enables at offset 0, six at offset 1, then unused bytes
    open();
    for (int32_t line = 0; line <= 18; ++line)
        Fpga_cfg::Write_edge_comment(13 + line, 1, -1, line, 4, 0x10, prefix(13 + line));
    const std::string t = text();
    EXPECT_NE(t.find("10  // 13 bottom_edge_EN0 at x1y-2\n" + wrap + "i_bottom_edge_x1y_2._a26" + value + "10\n"),
              std::string::npos);
    // Instance numbers fall as the enable number rises: EN0 is _a26 and EN5 is _a21.
    EXPECT_NE(t.find("10  // 18 bottom_edge_EN5 at x1y-2\n" + wrap + "i_bottom_edge_x1y_2._a21" + value + "10\n"),
              std::string::npos);
    EXPECT_NE(t.find("10  // 19 bottom_edge_EN0 at x2y-2\n" + wrap + "i_bottom_edge_x2y_2._a26"), std::string::npos);
    EXPECT_NE(t.find("10  // 24 bottom_edge_EN5 at x2y-2\n"), std::string::npos);
    EXPECT_NE(t.find("10  // 25 not used\n10  // 26 not used\n"), std::string::npos);
    EXPECT_EQ(t.find("// 31 not used\n//"), std::string::npos);
    // the right and top rim of an 8 x 8 core
    open();
    Fpga_cfg::Write_edge_comment(13, 9, 3, 0, 1, 0x01, prefix(13));
    Fpga_cfg::Write_edge_comment(16, 3, 9, 3, 2, 0x01, prefix(16));
    Fpga_cfg::Write_edge_comment(13, 3, 9, 0, 0, 0x01, prefix(13));  // no side: nothing configured there
    EXPECT_EQ(text(), "01  // 13 right_edge_EN0 at x11y3\n" + wrap + "i_right_edge_x11y3._a15" + value + "01\n" +
                          "01  // 16 top_edge_EN0 at x4y11\n" + wrap + "i_top_edge_x4y11._a15" + value + "01\n" +
                          "01  // 13 not used\n");
}

TEST_F(CommentTest, DepositLinesOfMultiplexerSwitchBoxAndPllBytes) {
    chip(8, 8);
    open();
    // Without the debug option even a non-zero byte writes nothing.
    Fpga_cfg::Write_set_latches(40, 0x08, 3, 2, "", Tmode::INMUX);  // no debug option: nothing
    EXPECT_EQ(text(), "");
    Fpga_generic::options._debug = true;
    open();
    const std::string core = wrap + "i_core_x160_y128.tile_core_x1y1._aCFG_L8x3y2d";
    struct Case {
        uint8_t in, out;
    };
    // Multiplexer and switch box bytes have their bits rearranged: in each half, bit 3 goes to 1,
    // 1 to 2 and 2 to 3, while bit 0 stays. So 0x08 becomes 0x02, 0x80 becomes 0x20 and 0x11 is
    // unchanged.
    for (const Case& c : {Case{0x08, 0x02}, Case{0x02, 0x04}, Case{0x04, 0x08}, Case{0x11, 0x11}, Case{0x80, 0x20},
                          Case{0x20, 0x40}, Case{0x40, 0x80}}) {
        Fpga_cfg::Write_set_latches(40, c.in, 3, 2, "", Tmode::INMUX);
        Fpga_cfg::Write_set_latches(100, c.in, 3, 2, "", Tmode::SB);
        Fpga_cfg::Write_set_latches(0, c.in, 3, 2, "", Tmode::KPE);  // KPE bytes go unchanged
    }
    Fpga_cfg::Write_set_latches(41, 0x00, 3, 2, "", Tmode::INMUX);  // zero: nothing
    std::string want;
    for (const Case& c : {Case{0x08, 0x02}, Case{0x02, 0x04}, Case{0x04, 0x08}, Case{0x11, 0x11}, Case{0x80, 0x20},
                          Case{0x20, 0x40}, Case{0x40, 0x80}}) {
        want += core + "40.CFG_LATCH" + value + Strings_::h8(c.out) + "\n";
        want += core + "100.CFG_LATCH" + value + Strings_::h8(c.out) + "\n";
        // The expected KPE value is c.in, not c.out. The instance number is 261 plus the byte
        // index, so index 70 below gives 331.
        want += wrap + "i_core_x160_y128.tile_core_x1y1._aKPEx3y2._a261" + value + Strings_::h8(c.in) + "\n";
    }
    EXPECT_EQ(text(), want);
    open();
    // A negative coordinate is written with an underscore, as in x_1y_1, and the rim path has no
    // tile_core part.
    Fpga_cfg::Write_set_latches(70, 0x01, -1, -1, "", Tmode::SB);       // rim switch box
    Fpga_cfg::Write_set_latches(70, 0x01, -1, -1, "", Tmode::INMUX);    // no rim form
    Fpga_cfg::Write_set_latches(70, 0x01, 4, 3, "", Tmode::KPE);
    Fpga_cfg::Write_set_latches(3, 0x5A, 2, 1, "", Tmode::PLL);
    // The fifth argument supplies the instance number of the clock input and clock multiplexer
    // bytes, 260 and 270 here; PLL byte 3 above is addressed by its index instead.
    Fpga_cfg::Write_set_latches(12, 0x5B, 1, 0, "260", Tmode::PLL);
    Fpga_cfg::Write_set_latches(16, 0x5C, 1, 0, "270", Tmode::PLL);
    // From here on no call may write a line: the expected text ends with byte 16.
    Fpga_cfg::Write_set_latches(24, 0x5D, 1, 0, "", Tmode::PLL);
    Fpga_cfg::Write_set_latches(5, 0x5E, 0, 0, "", Tmode::RAM);
    Fpga_cfg::Write_set_latches(5, 0x5E, 0, 0, "", Tmode::SERDES);
    Fpga_cfg::Write_set_latches(5, 0x5E, 3, 3, "GPIO_W2_A[8]", Tmode::GPIO);  // a core position
    const std::string periphery = "// deposit tb_kv128g1d1_top.i_kv128g1d1_top.i_kv128g1d1_periphery.";
    EXPECT_EQ(text(), wrap + "i_core_x160_y128._aCFG_L8x_1y_1d70.CFG_LATCH" + value + "01\n" + wrap +
                          "i_core_x160_y128.tile_core_x1y1._aKPEx4y3._a331" + value + "01\n" + periphery +
                          "i_pll_wrap_PLL1.CFG_LATCH_PLL1.cfg_latches[3].CFG_LATCH_i" + value + "5A\n" + periphery +
                          "i_clkin._a260" + value + "5B\n" + periphery + "i_clkmux._a270" + value + "5C\n");
}

}  // namespace
