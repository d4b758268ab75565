// Path, clear, flash, mode, slave-mode and status commands of the
// configuration stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg_stream_fixture.h"
#include "chip/fpga_generic.h"

using namespace TestSupport;
using namespace Cfg_test;
using Bytes = std::vector<uint8_t>;

namespace {

const std::string dashes = "// ---------------------------------\n";
// Text of one Write_execute, nine stream bytes. The NOP numbers start again after the 33 because
// each run of NOPs counts from one.
const std::string execute =
    "00  // NOP     1\n00  // NOP     2\n00  // NOP     3\n00  // NOP     4\n33  // execute command\n"
    "00  // NOP     1\n00  // NOP     2\n00  // NOP     3\n00  // NOP     4\n";

}  // namespace

TEST_F(CfgStreamTest, PathCommandTextBytesAndAddress) {
    open();
    Fpga_cfg::Write_CMD_PATH(16);
    // Seven block bytes and nine execute bytes make 16, so the next command starts at 32'h0000
    // 0010 and the second call ends at 32.
    EXPECT_EQ(Fpga_cfg::state.addr, 16u);
    Fpga_cfg::Write_CMD_PATH(16 + 5);
    EXPECT_EQ(Fpga_cfg::state.addr, 32u);
    finish();
    // The last seven bytes before the filler repeat the known path block; the rest is the execute
    // sequence, whose leading NOPs sit between block and 33.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16),
              (Bytes{0xD9, 0x01, 0xED, 0x96, 0x10, 0x4D, 0xD6, 0, 0, 0, 0, 0x33, 0, 0, 0, 0}));
    const std::string first = "\n// Config Command Path   CMD_PATH\n" + dashes +
                              "D9 // Command: CMD_PATH      addr: 32'h0000 0000\n"
                              "01 // Length: 1\n"
                              "ED // -- CRC low byte\n96 // -- CRC high byte\n"
                              "10  // _prog \n"
                              "4D // -- CRC low byte\nD6 // -- CRC high byte\n" +
                              execute + "\n";
    ASSERT_GE(text.size(), first.size());
    // Just the start of the text is compared, as the second path command follows it in the same
    // file.
    EXPECT_EQ(text.substr(0, first.size()), first);
    // the second block starts at 16, and its comment names the bits set
    EXPECT_NE(text.find("D9 // Command: CMD_PATH      addr: 32'h0000 0010\n"), std::string::npos);
    // 16 + 5 is 0x15, with bits 0, 2 and 4 set, so three names appear and the _prog of bit 4 comes
    // last.
    EXPECT_NE(text.find("15  // _reset _right _prog \n"), std::string::npos);
    // The text file and the binary must carry the same stream: the hex bytes that start the text
    // lines, read back in order, have to match the binary exactly.
    EXPECT_EQ(hex_line_bytes(text), bytes);
}

TEST_F(CfgStreamTest, ConfigModePayloadsByValue) {
    struct Case {
        int mode;
        bool crc;
        Bytes payload;
    };
    // Mode 0 sends two bytes, the modes in the twenties ten, and those from 10 to 14 fourteen. The
    // units digit selects bytes 2 to 5: 22 and 12 share 50 21 18 3B, 24 and 14 share F0 23 18 6B.
    // Byte 6 is 9F in the ten-byte form and AF in the longer one, which adds bytes 10 to 13. Byte
    // 1 depends on the CRC option alone.
    const std::vector<Case> cases = {
        {0, true, {0xFF, 0x00}},
        {0, false, {0xFF, 0x01}},
        {22, true, {0xFF, 0x00, 0x50, 0x21, 0x18, 0x3B, 0x9F, 0x00, 0x00, 0x00}},
        {24, false, {0xFF, 0x01, 0xF0, 0x23, 0x18, 0x6B, 0x9F, 0x00, 0x00, 0x00}},
        {21, true, {0xFF, 0x00, 0x00, 0x00, 0x18, 0x03, 0x9F, 0x00, 0x00, 0x00}},
        {14, true, {0xFF, 0x00, 0xF0, 0x23, 0x18, 0x6B, 0xAF, 0x00, 0x00, 0x00, 0x08, 0x20, 0x61, 0x5F}},
        {12, false, {0xFF, 0x01, 0x50, 0x21, 0x18, 0x3B, 0xAF, 0x00, 0x00, 0x00, 0x08, 0x20, 0x61, 0x9F}},
        {11, true, {0xFF, 0x00, 0x00, 0x00, 0x18, 0x03, 0xAF, 0x00, 0x00, 0x00, 0x08, 0x20, 0x61, 0xDF}},
        {10, true, {0xFF, 0x00, 0x00, 0x20, 0x18, 0x0B, 0xAF, 0x00, 0x00, 0x00, 0x08, 0x20, 0x61, 0xDF}},
        {13, true, {0xFF, 0x00, 0x00, 0x20, 0x18, 0x0B, 0xAF, 0x00, 0x00, 0x00, 0x08, 0x20, 0x61, 0xDF}},
    };
    for (const auto& c : cases) {
        // Each case gets its own name, such as "m22c", and a new stream, so the address checked
        // below counts from zero. The suffix keeps the two mode 0 cases apart.
        restart("m" + std::to_string(c.mode) + (c.crc ? "c" : ""));
        open();
        // The option is set after open() and before the write, because the command reads it while
        // building byte 1: 00 with CRC checking, 01 without.
        Fpga_generic::options._crc = c.crc;
        Fpga_cfg::Write_CMD_CFGMODE(c.mode);
        finish();
        const auto blocks = parse_stream(bytes);
        ASSERT_EQ(blocks.size(), 1u) << c.mode;
        EXPECT_EQ(blocks[0].code, 0xC2);
        EXPECT_TRUE(blocks[0].crc_ok);
        EXPECT_EQ(blocks[0].payload, c.payload) << c.mode;
        // three NOPs follow the block
        EXPECT_EQ(bytes.size(), c.payload.size() + 6 + 3) << c.mode;
        // With a stream that starts at zero, the address must equal the number of bytes written,
        // filler included. For mode 22 that is 10 + 6 + 3 = 19.
        EXPECT_EQ(Fpga_cfg::state.addr, bytes.size()) << c.mode;
        EXPECT_EQ(hex_line_bytes(text), bytes) << c.mode;
        EXPECT_NE(text.find(c.crc ? "0: CRC bytes expected and checked\n" : "1: CRC bytes expected but ignored\n"),
                  std::string::npos);
    }
}

TEST_F(CfgStreamTest, ConfigModeFourteenByteText) {
    open();
    Fpga_cfg::Write_CMD_CFGMODE(12);
    finish();
    const std::string expect =
        "\n// Set Config Mode    CMD_CFGMODE\n" + dashes +
        "C2 // Command: CMD_CFGMODE      addr: 32'h0000 0000\n"
        "0E // Length: 14\n"
        "E6 // -- CRC low byte\n"
        "A6 // -- CRC high byte\n"
        "FF  // byte 0: CRC retry, no of command retries (0 is infinity)\n"
        "00  // byte 1: CRC error behaviour: 0: CRC bytes expected and checked\n"
        "50  // byte 2: SPI bus IO width: txdata,mode,addr,cmd (2 bits each), 0:1, 1:2, 3:4\n"
        "21  // byte 3: dummy cycles (6 bits) & IO width of rxdata (2 bits)\n"
        "18  // byte 4: flash address field length\n"
        "3B  // byte 5: READ command to use\n"
        "AF  // byte 6: READID command to use\n"
        "00  // byte 7: length of mode field at SPI transmission (required for Spansion flash)\n"
        "00  // byte 8: content of mode field at SPI transmission (required for Spansion flash)\n"
        "00  // byte 9: bit 0: is READID command only in single-IO possible (required for Adesto flash)\n"
        "08  // byte 10: Tx: no\tof addr bits / no of command bits\n"
        "20  // byte 11: Tx: no of data bits / no of addr bits cont.\n"
        "61  // byte 12: Tx: command\n"
        "9F  // byte 13: Tx: addr or txdata (little endian)\n";
    // the CRC lines are whatever the block carries; the rest is fixed
    const auto blocks = parse_stream(bytes);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].crc_ok);
    // The E6 and A6 in the expected text are placeholders. They are overwritten with the CRC bytes
    // of the stream, whose correctness crc_ok has already checked, so the text comparison covers
    // layout and wording.
    std::string e = expect;
    // Finds the line by its full start and replaces its two hex digits. The search text must
    // include the old digits, since "CRC low byte" alone would not begin at them.
    auto put = [&](const std::string& at, uint8_t b) { e.replace(e.find(at), 2, Strings_::h8(b)); };
    put("E6 // -- CRC low", bytes[2]);
    put("A6 // -- CRC high", bytes[3]);
    // The closing CRC sits at bytes 18 and 19, after four header bytes and fourteen payload bytes.
    // The three NOPs and a blank line end the command.
    e += Strings_::h8(bytes[18]) + " // -- CRC low byte\n" + Strings_::h8(bytes[19]) + " // -- CRC high byte\n" +
         "00  // NOP     1\n00  // NOP     2\n00  // NOP     3\n\n";
    EXPECT_EQ(text, e);
}

TEST_F(CfgStreamTest, MasterModeWithoutPayloadFormStops) {
    open();
    // Modes with no payload form must end the run with code 6 instead of writing a block. The
    // space after the number in the expected message keeps 30 from matching a longer number.
    for (int mode : {30, 34, 35, 39, 40, -10}) {
        std::string out;
        EXPECT_EQ(stop_code([&] { Fpga_cfg::Write_CMD_CFGMODE(mode); }, out), 6) << mode;
        EXPECT_NE(out.find("FATAL ERROR: SPI master mode " + std::to_string(mode) + " "), std::string::npos) << out;
    }
}

TEST_F(CfgStreamTest, FlashAndSlaveMode) {
    open();
    Fpga_cfg::Write_CMD_FLASH(0, 0x06, {});
    Fpga_cfg::Write_CMD_FLASH(2, 0x9F, {0xAB, 0xCD});
    Fpga_cfg::Write_CMD_SLAVE_MODE(4);
    Fpga_cfg::Write_CMD_SLAVE_MODE(1);
    finish();
    const auto blocks = parse_stream(bytes);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].code, 0xC5);
    EXPECT_EQ(blocks[0].payload, (Bytes{0x08, 0x00, 0x06}));
    // The 0x40 is the 16 bits of the two data bytes shifted left by two; the low bits of that byte
    // continue the address-bit count. The data bytes follow the command in the order given.
    EXPECT_EQ(blocks[1].payload, (Bytes{0x08, 0x40, 0x9F, 0xAB, 0xCD}));
    EXPECT_EQ(blocks[2].code, 0xDE);
    // The width is stored as one less than its value: 4 becomes 3 and 1 becomes 0.
    EXPECT_EQ(blocks[2].payload, (Bytes{0x03}));
    EXPECT_EQ(blocks[3].payload, (Bytes{0x00}));
    for (const auto& b : blocks) EXPECT_TRUE(b.crc_ok);
    // flash blocks have no filler, slave-mode blocks three NOPs
    EXPECT_EQ(bytes.size(), 9u + 11 + (7 + 3) * 2);
    EXPECT_EQ(Fpga_cfg::state.addr, bytes.size());
    EXPECT_EQ(hex_line_bytes(text), bytes);
    // The slave-mode address 0x14 is 20, the sum of the two flash blocks of 9 and 11 bytes. It
    // would move if flash commands gained filler.
    for (const char* line : {"\n// Access onto the flash via SPI master IF   CMD_FLASH\n",
                             "\n08  // byte 0: no of addr bits    / no of command bits\n",
                             "\n40  // byte 1: no of Tx data bits / no of addr bits cont.\n",
                             "\n9F  // byte 2: command\n", "\nCD  // byte 4: value\n",
                             "\n// Set SPI Slave Mode    CMD_SLAVE_MODE\n",
                             "\n03  // byte 0: SPI Slave Data width: 4\n",
                             "\n00  // byte 0: SPI Slave Data width: 1\n",
                             "DE // Command: CMD_SLAVE_MODE      addr: 32'h0000 0014\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(CfgGpioText, ItemsByBit) {
    // The low nibble belongs to the first bank name and the high nibble to the second, and items
    // are listed from the highest bit down. Going from 0x33 to 0x3B adds bit 3 and with it the [3]
    // item of the first bank.
    EXPECT_EQ(Fpga_cfg::cfg_gpio(0x33, "N", "W"),
              "GPIO_bankW[2]enable  GPIO_bankW[1]enable  GPIO_bankN[2]enable  GPIO_bankN[1]enable  ");
    EXPECT_EQ(Fpga_cfg::cfg_gpio(0x3B, "S", "E"),
              "GPIO_bankE[2]enable  GPIO_bankE[1]enable  GPIO_bankS[3]enable  GPIO_bankS[2]enable  "
              "GPIO_bankS[1]enable  ");
    // 0xC4 sets bits 2, 6 and 7, which have no item, so the text stays empty.
    EXPECT_EQ(Fpga_cfg::cfg_gpio(0xC4, "S", "E"), "");
}

TEST_F(CfgStreamTest, StatusChangeTextAndPllRegisters) {
    auto& g = create();
    // PLL numbers 1 and 3; a later entry with number 3 replaces the earlier one
    g.plls = {{3, 0}, {1, 1}, {2, 3}, {4, 3}};
    g.KPE_array.resize(8);
    // A plls pair is a record number and a PLL number, and PLL n fills slot n - 1. Record 1 gives
    // PLL0 the bytes 22 11, and record 4 gives PLL2 the bytes 44 33. The 0x7777 of record 2 must
    // not appear, as the later entry for number 3 wins.
    rec(1).route = 0x1122;
    rec(2).route = 0x7777;
    rec(4).route = 0x3344;
    // The command takes no netlist argument, so the PLL registers reach it through this global,
    // which has to be set before the write.
    Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
    open();
    Fpga_cfg::Write_CMD_CHG_STATUS(19, 0, 12);
    // The one-byte status that follows does not show this option. It stays set through restart()
    // and open() below, where it turns byte 2 from 0x33 into 0x3B.
    Fpga_generic::options._use_CFG_gpios = true;
    Fpga_cfg::Write_CMD_CHG_STATUS(1, 0, 1);
    finish();
    const auto blocks = parse_stream(bytes);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].code, 0xDB);
    EXPECT_EQ(blocks[0].payload, (Bytes{19, 0, 0x33, 0x33, 0x22, 0x11, 0, 0, 0x44, 0x33, 0, 0}));
    EXPECT_EQ(blocks[1].payload, (Bytes{1}));
    // The blocks take 4 + 12 + 2 = 18 and 4 + 1 + 2 = 7 bytes, each followed by a nine-byte
    // execute. The second one therefore starts at 27, printed as 001B.
    EXPECT_EQ(bytes.size(), 2u * 9 + 18 + 7);
    EXPECT_EQ(Fpga_cfg::state.addr, bytes.size());
    const std::string payload_lines =
        "13  //  0 cfg_stat_chg\n"
        "00  //  1 new_cfg_mode\n"
        "33  //  2 GPIO_bankE[2]enable  GPIO_bankE[1]enable  GPIO_bankS[2]enable  GPIO_bankS[1]enable  \n"
        "33  //  3 GPIO_bankW[2]enable  GPIO_bankW[1]enable  GPIO_bankN[2]enable  GPIO_bankN[1]enable  \n"
        "22  //  4 PLL0 ctrl register\n"
        "11  //  5 PLL0 startup register\n"
        "00  //  6 PLL1 ctrl register\n"
        "00  //  7 PLL1 startup register\n"
        "44  //  8 PLL2 ctrl register\n"
        "33  //  9 PLL2 startup register\n"
        "00  // 10 PLL3 ctrl register\n"
        "00  // 11 PLL3 startup register\n";
    EXPECT_NE(text.find("\n// Config Change Status   CMD_CHG_STATUS\n" + dashes +
                        "DB // Command: CMD_CHG_STATUS      addr: 32'h0000 0000\n0C // Length: 12\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(payload_lines), std::string::npos) << text;
    EXPECT_NE(text.find("DB // Command: CMD_CHG_STATUS      addr: 32'h0000 001B\n01 // Length: 1\n"),
              std::string::npos);
    EXPECT_NE(text.find("01  //  0 cfg_stat_chg\n"), std::string::npos);
    EXPECT_EQ(hex_line_bytes(text), bytes);
    EXPECT_TRUE(text.ends_with(execute + "\n"));

    // with the configuration banks as user pins byte 2 reads five items
    restart("gpio");
    // A default-constructed pointer is enough here: a three-byte status ends before the PLL
    // registers, which begin at byte 4.
    Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic();
    open();
    Fpga_cfg::Write_CMD_CHG_STATUS(19, 0, 3);
    finish();
    EXPECT_NE(text.find("3B  //  2 GPIO_bankE[2]enable  GPIO_bankE[1]enable  GPIO_bankS[3]enable  "
                        "GPIO_bankS[2]enable  GPIO_bankS[1]enable  \n"),
              std::string::npos)
        << text;
}

TEST_F(CfgStreamTest, ClearCommands) {
    open();
    // With both flags false nothing is written and the address stays put. The whole-text
    // comparison below would also show any stray output of this call.
    Fpga_cfg::Write_clear(false, false);
    EXPECT_EQ(Fpga_cfg::state.addr, 0u);
    Fpga_cfg::Write_clear(true, false);
    // The reset block is seven bytes with one payload byte and, unlike the path command, brings no
    // NOPs or execute with it.
    EXPECT_EQ(Fpga_cfg::state.addr, 7u);
    finish();
    EXPECT_EQ(text, "\n// Reset all CFG latches with command CMD_CFGRST\n" + dashes +
                        "C3 // Command: CMD_CFGRST      addr: 32'h0000 0000\n01 // Length: 1\n" +
                        Strings_::h8(bytes[2]) + " // -- CRC low byte\n" + Strings_::h8(bytes[3]) +
                        " // -- CRC high byte\n00  // byte 0: 8-bit value applied to all latches\n" +
                        Strings_::h8(bytes[5]) + " // -- CRC low byte\n" + Strings_::h8(bytes[6]) +
                        " // -- CRC high byte\n\n");
    const auto blocks = parse_stream(bytes);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].code, 0xC3);
    EXPECT_TRUE(blocks[0].crc_ok);
}
