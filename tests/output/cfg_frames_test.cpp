// Latch frames: which groups each pass sends, with which bytes, how a frame is
// addressed, and the lines the frame writer writes itself.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cfg_stream_fixture.h"
#include "chip/fpga_generic.h"
#include "output/fpga_cfg_comments.h"
#include "output/fpga_cfg_image.h"

using namespace TestSupport;
using namespace Cfg_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs the latch frame writer on a 4 x 4 chip and checks both of its results, the binary stream
// and the annotated text. The stream tests set latch bytes in the shared image
// Fpga_cfg::state.CFG, call the writer between open() and finish(), then split the stream with
// parse_stream and compare lengths, payloads, addresses and text lines. SetUp has to build the
// image before group() or set() can reach into it. The last two tests call the position and
// zero-check functions directly, without a stream.
struct CfgFrameTest : CfgStreamTest {
    void SetUp() override {
        CfgStreamTest::SetUp();
        auto& m = create();
        m.xsize = 4;
        m.ysize = 4;
        m.Init_pos_arr(m.KPEpos);
        Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
        // Same size as the model. The group corners used here are then -1, 1, 3 and 5, with -1 and
        // 5 on the rim.
        Fpga_cfg::init_CFG(4, 4);
    }
    // Takes the corner of a group. The shift by one maps corner -1 to index 0 and corner 5 to
    // index 6; the index is not range-checked, so x and y must not go below -1.
    Fpga_cfg::TCFG_latches& group(int x, int y) {
        return Fpga_cfg::state.CFG[static_cast<size_t>(x + 1)][static_cast<size_t>(y + 1)];
    }
    // Latch bytes count from 1 to 112, while a frame's payload counts from 0: byte 70 set here is
    // payload[69] in a frame.
    void set(int x, int y, int byte, uint8_t v) { group(x, y).CFG_latches[static_cast<size_t>(byte)] = v; }
};

// (code, payload) of every block, with the addressing frames folded into the
// data frame that follows: "x,y:n" per data frame (n bytes sent).
std::vector<std::string> frames(const std::vector<RawBlock>& blocks) {
    std::vector<std::string> out;
    std::string at;
    for (const auto& b : blocks) {
        // The select bytes count groups, not sites: 0 gives corner -1, 1 gives 1 and 3 gives 5.
        // The label is kept until the next select block, so a data block takes the address sent
        // before it.
        if (b.code == 0xC8) at = std::to_string(b.payload[0] * 2 - 1) + "," + std::to_string(b.payload[1] * 2 - 1);
        if (b.code == 0xCA) out.push_back(at + ":" + std::to_string(b.payload.size()));
    }
    return out;
}

// The addresses printed on the command lines, in order.
std::vector<size_t> printed_addresses(const std::string& text) {
    std::vector<size_t> v;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto p = line.find("addr: 32'h");
        if (p == std::string::npos) continue;
        // The marker is 10 characters long and the address is printed as two blocks of four
        // digits, so 9 characters are cut out and the space at index 4 is dropped: "0000 0108" is
        // read as 0x108.
        std::string hex = line.substr(p + 10, 9);
        hex.erase(4, 1);
        v.push_back(std::stoul(hex, nullptr, 16));
    }
    return v;
}

// Ties the text to the binary: one printed address per block, in the same order, equal to the
// block's offset. The ASSERT leaves only this helper, not the calling test, and keeps the loop
// from indexing past a shorter list.
void expect_addresses_match(const std::string& text, const std::vector<RawBlock>& blocks) {
    const auto printed = printed_addresses(text);
    ASSERT_EQ(printed.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(printed[i], blocks[i].offset) << i;
}

}  // namespace

TEST_F(CfgFrameTest, TwoCyclePassesWithheldMaskedAndRepeatedKpeBytes) {
    set(1, 1, 1, 0x11);
    set(1, 1, 19, 0xFF);  // ninth byte of KPE 2
    set(1, 1, 39, 0xFF);  // ninth byte of KPE 4
    set(1, 1, 70, 0x05);
    // Entry n belongs to KPE n + 1, so 16 and 17 go with the ninth bytes set above for KPE 2 and
    // KPE 4.
    group(1, 1).FF_init = {0, 16, 0, 17};
    set(3, 3, 5, 0x01);    // KPE bytes only, no initial value
    set(-1, 1, 1, 0x07);   // a rim group
    set(5, 5, 100, 0x09);  // a rim group on the far corner
    open();
    Fpga_cfg::Fill_cfg_file_no_multiple(false);
    finish();
    const auto blocks = parse_stream(bytes);
    for (const auto& b : blocks) EXPECT_TRUE(b.crc_ok);
    // Pass 1 sends three groups and skips (3,3), which has nothing but KPE bytes. Pass 2 sends KPE
    // bytes up to the last one set, 39 and 5. Pass 3 repeats only (1,1), the group with initial
    // values.
    EXPECT_EQ(frames(blocks), (std::vector<std::string>{"-1,1:1", "1,1:70", "5,5:100", "1,1:39", "3,3:5", "1,1:39"}));
    EXPECT_EQ(Fpga_cfg::state.addr, bytes.size());
    expect_addresses_match(text, blocks);
    EXPECT_EQ(hex_line_bytes(text), bytes);
    // pass 1 withholds the KPE bytes, pass 2 masks the init bits, pass 3 sends them unmasked
    ASSERT_EQ(blocks.size(), 12u);
    // Select and data blocks alternate, so the data of group (1,1) is blocks[3] in pass 1,
    // blocks[7] in pass 2 and blocks[11] in pass 3.
    EXPECT_EQ(blocks[3].payload[0], 0x00);
    EXPECT_EQ(blocks[3].payload[69], 0x05);
    EXPECT_EQ(blocks[7].payload[0], 0x11);
    // The masked pair of bits depends on the KPE: 0xFF becomes 0xCF for KPE 2 (bits 4 and 5
    // cleared) and 0x3F for KPE 4 (bits 6 and 7 cleared).
    EXPECT_EQ(blocks[7].payload[18], 0xCF);
    EXPECT_EQ(blocks[7].payload[38], 0x3F);
    EXPECT_EQ(blocks[11].payload[18], 0xFF);
    EXPECT_EQ(blocks[11].payload[38], 0xFF);
    // This is not a count of frames sent: (3,3) went out once and ends at 2, and the rim group
    // also went out once but stays at 0.
    EXPECT_EQ(group(1, 1).iteration, 2);
    EXPECT_EQ(group(3, 3).iteration, 2);
    EXPECT_EQ(group(-1, 1).iteration, 0);
    // the image itself is unchanged
    EXPECT_EQ(group(1, 1).CFG_latches[19], 0xFF);
    for (const char* line : {"C8 // Command: CMD_LXLYS      addr: 32'h0000 0000     iteration 1\n",
                             "     iteration 2\n", "     iteration 3\n", "00 // x_sel: -1\n01 // y_sel: 1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// With two-cycle configuration off, KPE bytes and the rest of a group share one frame, cut after
// the last nonzero byte: 70 for (1,1) and 112 for (3,1). An initial value in FF_init no longer
// causes a repeated frame.
TEST_F(CfgFrameTest, SinglePassSendsWholeGroupsUpToTheLastByteSet) {
    Fpga_generic::options._2_cicle_cfg = false;
    set(1, 1, 1, 0x11);
    set(1, 1, 70, 0x05);
    group(1, 1).FF_init = {16, 0, 0, 0};
    set(3, 1, 112, 0x80);
    open();
    Fpga_cfg::Fill_cfg_file_no_multiple(false);
    Fpga_cfg::Fill_cfg_file_no_multiple(true);  // the short stream has no frames
    finish();
    const auto blocks = parse_stream(bytes);
    EXPECT_EQ(frames(blocks), (std::vector<std::string>{"1,1:70", "3,1:112"}));
    // no pass number on the command line of pass 10
    EXPECT_NE(text.find("C8 // Command: CMD_LXLYS      addr: 32'h0000 0000     \n"), std::string::npos);
    EXPECT_EQ(text.find("iteration"), std::string::npos);
    expect_addresses_match(text, blocks);
}

TEST_F(CfgFrameTest, FrameTextOfOneGroup) {
    set(1, 1, 41, 0x08);
    set(1, 1, 47, 0x02);
    set(1, 1, 65, 0x01);
    open();
    // A start address other than zero shows that the printed addresses follow state.addr and not
    // the position in the stream, which begins at 0.
    Fpga_cfg::state.addr = 0x100;
    Fpga_cfg::Write_Latches_multiple(1, 1, 10, false, true);
    finish();
    const auto blocks = parse_stream(bytes);
    ASSERT_EQ(blocks.size(), 2u);
    // The select frame takes 8 bytes: command, length, two CRC bytes, two payload bytes and two
    // more CRC bytes. The data frame takes 6 + 65 = 71.
    EXPECT_EQ(Fpga_cfg::state.addr, 0x100u + 8 + 71);
    std::vector<std::string> expect = {
        "",
        "// Config Latches on x1y1",
        "// ---------------------------------",
        "C8 // Command: CMD_LXLYS      addr: 32'h0000 0100     ",
        "02 // Length: 2",
        Strings_::h8(bytes[2]) + " // -- CRC low byte",
        Strings_::h8(bytes[3]) + " // -- CRC high byte",
        "01 // x_sel: 1",
        "01 // y_sel: 1",
        Strings_::h8(bytes[6]) + " // -- CRC low byte",
        Strings_::h8(bytes[7]) + " // -- CRC high byte",
        "// ---------------------------------",
        "CA // Command: CMD_DLCU      addr: 32'h0000 0108",
        "41 // Length: 65",
        Strings_::h8(bytes[10]) + " // -- CRC low byte",
        Strings_::h8(bytes[11]) + " // -- CRC high byte",
    };
    for (int k = 0; k < 40; ++k) expect.push_back("*");  // the KPE comment writer's lines
    // Six bytes per site, each holding two planes, with y advancing before x. Row 46 gives n = 1
    // and plane = 1, so it reads "x1y2 INMUX plane 2,1"; row 52 moves on to x2y1.
    for (int k = 40; k < 64; ++k) {
        const int n = (k - 40) / 6;
        const int plane = 2 * ((k - 40) % 6) + 1;
        const std::string at = "x" + std::to_string(1 + n / 2) + "y" + std::to_string(1 + n % 2);
        expect.push_back(std::string(k == 40 ? "08" : k == 46 ? "02" : "00") + "  // " + std::to_string(k) + " " + at +
                         " INMUX plane " + std::to_string(plane + 1) + "," + std::to_string(plane));
    }
    expect.push_back("01  // 64 x1y1 SB_BIG plane 1");
    expect.push_back(Strings_::h8(bytes[bytes.size() - 2]) + " // -- CRC low byte");
    expect.push_back(Strings_::h8(bytes[bytes.size() - 1]) + " // -- CRC high byte");
    expect.push_back("");
    std::vector<std::string> got;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) got.push_back(line);
    ASSERT_EQ(got.size(), expect.size()) << text;
    for (size_t i = 0; i < got.size(); ++i) {
        if (expect[i] == "*") {
            const int k = static_cast<int>(i) - 16;
            EXPECT_TRUE(got[i].starts_with("00  // " + Strings_::frstr(k, 2) + " ")) << got[i];
        } else {
            EXPECT_EQ(got[i], expect[i]) << i;
        }
    }
}

TEST_F(CfgFrameTest, SwitchBoxLegendsOfBigAndSmallBoxes) {
    // Printed rows are one below the latch byte. Rows 64 to 93 hold five bytes per plane pair, the
    // third being the drive byte: 66 for planes 2,1 and 66 + 25 = 91 for planes 12,11. Rows 94 to
    // 111 hold three per pair, the middle one shared by both planes.
    for (int b = 65; b <= 112; ++b) set(3, 1, b, 0x01);
    open();
    Fpga_cfg::Write_Latches_multiple(3, 1, 10, false, true);
    finish();
    // the big switch box of the group at (3, 1) stands at (4, 2), the small one at (3, 1)
    for (const char* line :
         {"01  // 64 x4y2 SB_BIG plane 1\n", "01  // 65 x4y2 SB_BIG plane 1\n", "01  // 66 x4y2 SB_DRIVE plane 2,1\n",
          "01  // 67 x4y2 SB_BIG plane 2\n", "01  // 93 x4y2 SB_BIG plane 12\n", "01  // 91 x4y2 SB_DRIVE plane 12,11\n",
          "01  // 94 x3y1 SB_SML plane 1\n", "01  // 95 x3y1 SB_SML plane 2,1\n", "01  // 96 x3y1 SB_SML plane 2\n",
          "01  // 111 x3y1 SB_SML plane 12\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(CfgFrameTest, ClearFrameSendsZerosToAllSelectedGroups) {
    set(1, 1, 5, 0x44);
    open();
    Fpga_cfg::Write_clear(true, true);
    finish();
    const auto blocks = parse_stream(bytes);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].code, 0xC3);
    EXPECT_EQ(blocks[1].code, 0xC6);
    EXPECT_EQ(blocks[2].code, 0xC7);
    EXPECT_EQ(blocks[3].code, 0xCA);
    // One bit per group: 82 bits cover x-1 to x161 and 66 bits cover y-1 to y129, two of them in
    // the last byte. The masks thus reach far beyond this 4 x 4 chip.
    Bytes xm(10, 0xFF), ym(8, 0xFF);
    xm.push_back(0x03);
    ym.push_back(0x03);
    EXPECT_EQ(blocks[1].payload, xm);
    EXPECT_EQ(blocks[2].payload, ym);
    EXPECT_EQ(blocks[3].payload, Bytes(112, 0x00));
    EXPECT_EQ(Fpga_cfg::state.addr, bytes.size());
    expect_addresses_match(text, blocks);
    EXPECT_EQ(hex_line_bytes(text), bytes);
    // The C3 frame fills 7 bytes, so C6 starts at 0007; its 11 mask bytes and 6 frame bytes put C7
    // at 0x18. The first mask line also prints the whole mask, highest byte first.
    for (const char* line : {"\n\n// Reset all CFG latches with X/Y config to all 0\n"
                             "// Config Latches on all selected coordinates using CFG data from x1y1\n"
                             "// ---------------------------------\n"
                             "C6 // Command: CMD_DLXP      addr: 32'h0000 0007     \n",
                             "\nFF // x13...x-1 // 03FFFFFFFFFFFFFFFFFFFF\n", "\nFF // x29...x15\n",
                             "\n03 // x161...x159\n", "// ---------------------------------\nC7 // Command: CMD_DLYP      addr: 32'h0000 0018\n",
                             "\nFF // y13...y-1 // 03FFFFFFFFFFFFFFFF\n", "\n03 // y129...y127\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // the image is not cleared by it
    EXPECT_EQ(group(1, 1).CFG_latches[5], 0x44);
}

// A rim position moves outward, from 5 to 7 or from -1 to -2, and offs shifts it along the edge.
// Sides 1 to 4 are right, top, left and bottom. At the two corners tested, top or bottom wins over
// right or left.
TEST_F(CfgFrameTest, EdgePositionsBesideTheRim) {
    struct Case {
        Lib_fpga::Tpos pos;
        int offs;
        Lib_fpga::Tpos expect;
        int side;
    };
    const std::vector<Case> cases = {
        {{5, 3}, 1, {7, 4}, 1},   {{3, 5}, 1, {4, 7}, 2},  {{-1, 3}, 0, {-2, 3}, 3},
        {{3, -1}, 1, {4, -2}, 4}, {{-1, -1}, 0, {-1, -2}, 4}, {{5, 5}, 0, {5, 7}, 2},
        {{2, 2}, 1, {2, 2}, 9},
    };
    for (const auto& c : cases) {
        // Starts at a value that is no side, so the core position (2,2) can show that no side was
        // assigned.
        int side = 9;
        EXPECT_EQ(Fpga_cfg::Mod_pos(c.pos, c.offs, side), c.expect) << c.pos.x << "," << c.pos.y;
        EXPECT_EQ(side, c.side) << c.pos.x << "," << c.pos.y;
    }
}

TEST_F(CfgFrameTest, AllZeroIgnoresTheCount) {
    // Works on a copy, so the image keeps its values. Byte 112 is the last latch byte; setting it
    // catches a scan that ends too early.
    Fpga_cfg::TCFG_latches g = group(1, 1);
    g.CFG_latches[0] = 0;
    EXPECT_TRUE(Fpga_cfg::Check_all_zero_cfg(g));
    g.CFG_latches[112] = 1;
    EXPECT_FALSE(Fpga_cfg::Check_all_zero_cfg(g));
}
