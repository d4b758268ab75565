// PLL section of the configuration stream: select commands, configuration
// sets and the clock-matrix words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg_stream_fixture.h"
#include "chip/fpga_generic.h"
#include "output/fpga_cfg_hard.h"

using namespace TestSupport;
using namespace Cfg_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Builds a model with chosen PLL records, runs Fpga_cfg::PLL_setup and checks the select blocks,
// configuration blocks, NOPs and text it writes. model_with has to come first, since it creates
// the model that add_pll and the direct settings of clkin and glbout change. run() then opens the
// output, writes the section, closes it and returns the parsed blocks, leaving the NOP pattern in
// fill. The last test checks the byte labels alone and needs no model.
struct CfgPllSection : CfgStreamTest {
    Fpga_generic::TFPGA_generic* m = nullptr;
    void model_with(int32_t elements) {
        m = &create();
        // Elements are numbered from 1, so one extra record is needed for index 0.
        m->KPE_array.resize(static_cast<size_t>(elements + 1));
        // Record 0 is no PLL; its net field holds the number of PLLs that follow.
        m->plls.assign(1, {});
        Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
    }
    // Here e is the element that carries the configuration and no is the PLL number, counted from
    // 1. The stored array begins with its own length in one byte, so cfg can hold at most 255
    // bytes, and e must lie within the count given to model_with.
    void add_pll(int32_t e, int32_t no, const Bytes& cfg) {
        m->plls.push_back({e, no});
        m->plls[0].net += 1;
        Bytes c{static_cast<uint8_t>(cfg.size())};
        c.insert(c.end(), cfg.begin(), cfg.end());
        rec(e).p_cfg_arr.emplace(c);
    }
    std::vector<RawBlock> run() {
        open();
        Fpga_cfg::PLL_setup();
        finish();
        return parse_stream(bytes, &fill);
    }
    std::string fill;
};

// Consecutive values make a swapped or shifted byte visible in a comparison.
Bytes seq(uint8_t from, size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(from + i);
    return b;
}

TEST_F(CfgPllSection, NoPllGivesOneZeroBlockAndSixNops) {
    model_with(3);
    const auto b = run();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].code, 0xC1);
    EXPECT_TRUE(b[0].crc_ok);
    EXPECT_EQ(b[0].payload, Bytes(12, 0));
    EXPECT_EQ(fill, "......");
    // 18 bytes of frame (command, length, two CRC bytes, 12 data bytes, two CRC bytes) plus six
    // NOPs.
    EXPECT_EQ(bytes.size(), 24u);
    EXPECT_EQ(Fpga_cfg::state.addr, 24u);
    EXPECT_EQ(text.find("CMD_SPLL"), std::string::npos);
    EXPECT_NE(text.find("\n// Config PLL                  CMD_PLL\n// ---------------------------------\n"
                        "C1 // Command: CMD_PLL      addr: 32'h0000 0000\n0C // Length: 12\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n00  //  0 PLL Config data 0\n"), std::string::npos);
    EXPECT_NE(text.find("\n00  // 11 PLL Config data 11\n"), std::string::npos);
    EXPECT_NE(text.find("00  // NOP     6\n\n"), std::string::npos);
}

TEST_F(CfgPllSection, ClockMatrixWordsSetTheLength) {
    struct Case {
        uint64_t clkin, glbout;
        size_t len;
    };
    // The payload grows only as far as needed: 12 bytes of PLL data, 16 with a clkin word, 24 as
    // soon as glbout is nonzero. In the first case clkin is 0, yet its four bytes are still sent,
    // because the glbout bytes must start at index 16.
    for (const Case c : {Case{0, 0x0000001200000013ull, 24}, Case{0x0102, 0, 16}, Case{0x0A0B0C0D, 0x1112131415161718ull, 24}}) {
        // Each case gets fresh output under its own name; clkin is part of it because two cases
        // share the length 24.
        restart("m" + std::to_string(c.len) + std::to_string(c.clkin));
        model_with(3);
        m->clkin = 1;
        m->glbout = 2;
        // clkin and glbout are element numbers; the matrix words themselves sit in the route field
        // of those elements.
        rec(1).route = c.clkin;
        rec(2).route = c.glbout;
        const auto b = run();
        ASSERT_EQ(b.size(), 1u);
        ASSERT_EQ(b[0].payload.size(), c.len);
        EXPECT_EQ(Bytes(b[0].payload.begin(), b[0].payload.begin() + 12), Bytes(12, 0));
        // Lowest byte first: 0x0102 is sent as 02 01 00 00.
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(b[0].payload[12 + k], static_cast<uint8_t>(c.clkin >> (8 * k)));
        if (c.len == 24) {
            for (size_t k = 0; k < 8; ++k) EXPECT_EQ(b[0].payload[16 + k], static_cast<uint8_t>(c.glbout >> (8 * k)));
        }
    }
}

TEST_F(CfgPllSection, PllNumberThreeWithTwoSets) {
    model_with(4);
    // 24 bytes make two sets of 12, each sent as a select block followed by a configuration block.
    add_pll(3, 3, seq(1, 24));
    const auto b = run();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].code, 0xDD);
    // PLL number 3 sets bit 2, giving 0x04. For the second set bit 6 is added, which gives 0x44
    // and picks set 1 for that PLL alone. The text counts PLLs from 0 and so calls it PLL2.
    EXPECT_EQ(b[0].payload, Bytes{0x04});
    EXPECT_EQ(b[1].code, 0xC1);
    EXPECT_EQ(b[1].payload, seq(1, 12));
    EXPECT_EQ(b[2].code, 0xDD);
    EXPECT_EQ(b[2].payload, Bytes{0x44});
    EXPECT_EQ(b[3].payload, seq(13, 12));
    for (const auto& x : b) EXPECT_TRUE(x.crc_ok);
    EXPECT_EQ(fill, "......|......");  // NOPs after each CMD_PLL only
    EXPECT_EQ(Fpga_cfg::state.addr, bytes.size());
    const std::string spll1 =
        "\n// Config Select PLL   CMD_SPLL\n// ---------------------------------\n"
        "DD // Command: CMD_SPLL      addr: 32'h0000 0000\n01 // Length: 1\n";
    EXPECT_EQ(text.find(spll1), 0u) << text.substr(0, 300);
    const std::string sel0 = "04\n//    write config of PLL2\n//    select config-set 0 of PLL0\n"
                             "//    select config-set 0 of PLL1\n//    select config-set 0 of PLL2\n"
                             "//    select config-set 0 of PLL3\n";
    const std::string sel1 = "44\n//    write config of PLL2\n//    select config-set 0 of PLL0\n"
                             "//    select config-set 0 of PLL1\n//    select config-set 1 of PLL2\n"
                             "//    select config-set 0 of PLL3\n";
    EXPECT_NE(text.find(sel0), std::string::npos);
    EXPECT_NE(text.find(sel1), std::string::npos);
    // the second select block's address follows the first pair (7 + 18 + 6)
    EXPECT_NE(text.find("DD // Command: CMD_SPLL      addr: 32'h0000 001F\n"), std::string::npos);
}

// With 12 bytes there is one set, hence one select block per PLL. Numbers 1 and 4 give 0x01 and
// 0x08: the second select byte does not keep the bit of the first PLL.
TEST_F(CfgPllSection, SinglePllOneSetAndTwoPlls) {
    model_with(6);
    add_pll(2, 1, seq(0x10, 12));
    add_pll(5, 4, seq(0x20, 12));
    const auto b = run();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].payload, Bytes{0x01});
    EXPECT_EQ(b[1].payload, seq(0x10, 12));
    EXPECT_EQ(b[2].payload, Bytes{0x08});
    EXPECT_EQ(b[3].payload, seq(0x20, 12));
    EXPECT_NE(text.find("01\n//    write config of PLL0\n//    select config-set 0 of PLL0\n"), std::string::npos);
}

// Bytes 0 to 11 are plain data, 12 to 15 hold one CLKIN byte per PLL, and 16 to 23 hold two CLKMUX
// bytes per PLL: byte 23 is 7 past 16, so PLL3, byte 1.
TEST(CfgPllLabels, ClockMatrixLabels) {
    EXPECT_EQ(Fpga_cfg::pll_byte_label(5), "PLL Config data 5");
    EXPECT_EQ(Fpga_cfg::pll_byte_label(12), "Config data for clock matrix CLKIN PLL0");
    EXPECT_EQ(Fpga_cfg::pll_byte_label(15), "Config data for clock matrix CLKIN PLL3");
    EXPECT_EQ(Fpga_cfg::pll_byte_label(16), "Config data for clock matrix CLKMUX PLL0 byte 0");
    EXPECT_EQ(Fpga_cfg::pll_byte_label(17), "Config data for clock matrix CLKMUX PLL0 byte 1");
    EXPECT_EQ(Fpga_cfg::pll_byte_label(23), "Config data for clock matrix CLKMUX PLL3 byte 1");
}

}  // namespace
