// SERDES section of the configuration stream and the register field table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cfg_stream_fixture.h"
#include "chip/fpga_generic.h"
#include "chip/fpga_generic_serdes.h"
#include "output/fpga_cfg_hard.h"

using namespace TestSupport;
using namespace Cfg_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Entry 0 of the table is skipped and left out of the count. The 259 fields are ordered by
// register address, and neighbours may share an address, so the order check allows equal values.
TEST(CfgSerdesTable, RegistersAndFieldCount) {
    const auto& t = Fpga_generic::SERDES_regfile_rec_arr;
    std::set<int> regs;
    int prev = 0;
    for (size_t r = 1; r < t.size(); ++r) {
        EXPECT_GE(t[r].addr, prev) << r;
        prev = t[r].addr;
        regs.insert(t[r].addr);
        // Both bit bounds are inclusive: a field from bit 5 to bit 9 has length 5.
        EXPECT_EQ(t[r].len, t[r].hbit - t[r].lbit + 1) << t[r].name;
        EXPECT_EQ(t[r].name.substr(0, 1), ".");
    }
    EXPECT_EQ(t.size() - 1, 259u);
    EXPECT_EQ(regs.size(), 80u);
    // Addresses 0 to 0x5C make 93 registers; without the 13 from 0x43 to 0x4F, 80 remain, so each
    // of those must own at least one field.
    for (int a = 0x43; a <= 0x4F; ++a) EXPECT_EQ(regs.count(a), 0u) << a;
    EXPECT_EQ(*regs.rbegin(), 0x5C);
}

TEST(CfgSerdesComments, FieldDecodes) {
    using Fpga_cfg::cfg_SERDES_word;
    // Fields are listed from the low bits up: 0x63 is 3 + (3 << 5), which gives the two values of
    // 3.
    EXPECT_EQ(cfg_SERDES_word(0, 0x0063),
              " RX_BUF_RESET_TIME=0x3 RX_PCS_RESET_TIME=0x3 RX_RESET_TIMER_PRESC=0x0 RX_RESETDONE_GATE=0x0");
    EXPECT_EQ(cfg_SERDES_word(0x5C, 1), " SERDES_ENABLE=0x1 SERDES_AUTO_INIT=0x0 SERDES_TESTMODE=0x0");
    EXPECT_EQ(cfg_SERDES_word(0x08, 0xFFFF), " RX_EQA_CONFIG=0xFFFF");
    EXPECT_EQ(cfg_SERDES_word(0x43, 0x1234), "");
    EXPECT_EQ(cfg_SERDES_word(0x3D, 0x03AB), " TX_CM_REG_KI=0xAB TX_CM_SAR_EN=0x1 TX_CM_REG_EN=0x1");
    // An even position 2r names register r and an odd one its data: 184 / 2 = 0x5C, and 135 = 2 *
    // 0x43 + 1. Register 0x43 has no fields, so nothing follows the colon.
    EXPECT_EQ(Fpga_cfg::serdes_byte_comment(184, 0x01, 0), " regfile_addr=0x5C");
    EXPECT_EQ(Fpga_cfg::serdes_byte_comment(135, 0, 0), " regfile_data=0x0000:");
}

struct CfgSerdesSection : CfgStreamTest {};

TEST_F(CfgSerdesSection, OneBlockOfTheMappedWords) {
    create();
    model->KPE_array.resize(8);
    Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
    open();
    Fpga_cfg::Write_SERDES();  // no SERDES: nothing
    finish();
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(text.empty());

    restart("s");
    Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
    model->serdes = 5;
    // One count byte and 93 words of two bytes: 1 + 186 = 187.
    Bytes cfg(187, 0);
    cfg[0] = 186;
    for (size_t i = 1; i <= 186; ++i) cfg[i] = static_cast<uint8_t>(i * 7);
    // Stores word r low byte first, behind the count byte; r = 0x5C fills the last two places, 185
    // and 186.
    auto word = [&](int r, uint16_t w) {
        cfg[static_cast<size_t>(2 * r + 1)] = static_cast<uint8_t>(w & 0xFF);
        cfg[static_cast<size_t>(2 * r + 2)] = static_cast<uint8_t>(w >> 8);
    };
    word(0, 0x0063);
    word(0x5C, 0x0001);
    word(0x43, 0);
    word(0x08, 0xFFFF);
    rec(5).p_cfg_arr.emplace(cfg);
    open();
    Fpga_cfg::state.addr = 100;
    Fpga_cfg::Write_SERDES();
    // The address advances by the whole block: 2 head bytes, 2 CRC bytes, 186 payload bytes and 2
    // CRC bytes make 192, and 100 + 192 = 292.
    EXPECT_EQ(Fpga_cfg::state.addr, 292u);
    finish();
    const auto b = parse_stream(bytes);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].code, 0xD7);
    EXPECT_TRUE(b[0].crc_ok);
    EXPECT_EQ(b[0].payload, Bytes(cfg.begin() + 1, cfg.end()));
    EXPECT_EQ(bytes.size(), 192u);
    EXPECT_EQ(text.find("\n// Config SERDES\n// ---------------------------------\n"
                        "D7 // Command: CMD_SERDES      addr: 32'h0000 0064\nBA // Length: 186\n"),
              0u);
    for (const char* line :
         {"\n63  //   0 regfile_addr=0x00\n",
          "\n00  //   1 regfile_data=0x0063: RX_BUF_RESET_TIME=0x3 RX_PCS_RESET_TIME=0x3 RX_RESET_TIMER_PRESC=0x0 "
          "RX_RESETDONE_GATE=0x0\n",
          "\n01  // 184 regfile_addr=0x5C\n",
          "\n00  // 185 regfile_data=0x0001: SERDES_ENABLE=0x1 SERDES_AUTO_INIT=0x0 SERDES_TESTMODE=0x0\n",
          "\n00  // 135 regfile_data=0x0000:\n", "\nFF  //  17 regfile_data=0xFFFF: RX_EQA_CONFIG=0xFFFF\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The hex digits at the line starts must spell the binary file exactly, CRC bytes included.
    EXPECT_EQ(hex_line_bytes(text), bytes);
}

}  // namespace
