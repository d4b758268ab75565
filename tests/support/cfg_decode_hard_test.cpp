// The hard-block reader finds hand-made faults in a block list.
#include <gtest/gtest.h>

#include <functional>

#include "support/cfg_decode_hard.h"

namespace {

using namespace TestSupport;
using Bytes = std::vector<uint8_t>;

// The offset stays 0, so findings on these blocks name offset 0 whatever their place in the list.
CfgBlock blk(uint8_t code, Bytes p, int nops = 0) {
    CfgBlock b;
    b.code = code;
    b.payload = std::move(p);
    b.nops = nops;
    return b;
}

// The fault cases address this list by index: 1 is the PLL select, 2 the PLL block, 3 and 4 the
// RAM configuration, 5 to 9 the contents section, 10 and 11 a latch frame and 12 the SERDES block.
// Inserting or moving a block means adjusting those indices.
CfgDecoded sound() {
    CfgDecoded d;
    d.blocks = {blk(0xD9, {0x10}),
                blk(0xDD, {0x04}),
                blk(0xC1, Bytes(12, 1), 6),
                blk(0xCE, {1, 2}),
                blk(0xCA, Bytes(27, 3)),
                blk(0xDB, {0x20}),
                blk(0xCE, {1, 2}),
                blk(0xC9, {0, 0}),
                blk(0xD2, Bytes(40, 9)),
                blk(0xDB, {0x00}),
                blk(0xC8, {1, 1}),
                blk(0xCA, Bytes(112, 0)),
                blk(0xD7, Bytes(186, 0))};
    return d;
}

TEST(CfgDecodeHard, SoundStreamReadsBack) {
    const CfgHard h = decode_hard(sound());
    EXPECT_TRUE(h.errors.empty());
    EXPECT_EQ(h.spll, Bytes{0x04});
    ASSERT_EQ(h.ram_cfg.size(), 1u);
    EXPECT_EQ(h.ram_cfg[0].bytes, Bytes(27, 3));
    ASSERT_EQ(h.ram_data.size(), 1u);
    EXPECT_EQ(h.ram_data[0].bytes, Bytes(40, 9));
    EXPECT_EQ(h.serdes.size(), 1u);
}

TEST(CfgDecodeHard, HandMadeFaults) {
    // Each entry spoils one aspect of the sound list. The loop below asks for at least one
    // finding, not for a particular text, since a fault such as a removed block can set off
    // several checks.
    const std::vector<std::pair<const char*, std::function<void(std::vector<CfgBlock>&)>>> faults = {
        {"select without PLL", [](auto& b) { b.erase(b.begin() + 2); }},
        {"PLL without NOPs", [](auto& b) { b[2].nops = 0; }},
        {"PLL length", [](auto& b) { b[2].payload.resize(13); }},
        {"short RAM configuration", [](auto& b) { b[4].payload.resize(26); }},
        {"load address", [](auto& b) { b[7].payload = {1, 0}; }},
        {"missing ACLCU", [](auto& b) { b.erase(b.begin() + 7); }},
        {"section not closed", [](auto& b) { b.erase(b.begin() + 9); }},
        {"no section", [](auto& b) { b.erase(b.begin() + 5, b.begin() + 10); }},
        {"contents of another RAM", [](auto& b) { b[6].payload = {2, 2}; }},
        {"SERDES length", [](auto& b) { b[12].payload.resize(184); }},
        {"two PLLs without select", [](auto& b) { b[1] = blk(0xC1, Bytes(12, 0), 6); }},
    };
    for (const auto& [what, f] : faults) {
        // A fresh list per case, so that faults do not add up.
        CfgDecoded d = sound();
        f(d.blocks);
        EXPECT_FALSE(decode_hard(d).errors.empty()) << what;
    }
}

TEST(CfgDecodeHard, NetlistRamParameters) {
    // The literals of 320 bits have 80 digits, 78 zeros and a final pair. Read from the right,
    // that pair becomes byte 0 of its 40, hence the checks at 0 and 40. The second instance has no
    // INIT and must come back empty. The CR LF line ends and the blanks before the brackets are
    // part of the test.
    const std::string v =
        "FPGA_RAM #(.RAM_CFG (24'h05_00_01), \r\n"
        "             .INIT_00(320'h" + std::string(78, '0') + "ab),\r\n"
        "             .INIT_01(320'h" + std::string(78, '0') + "cd)) \r\n _a5 (...);\n"
        "FPGA_RAM #(.RAM_CFG (16'h02_03)) \r\n _a6 (...);\n";
    const auto r = read_netlist_rams(v);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].cfg, (Bytes{1, 0, 5}));
    ASSERT_EQ(r[0].init.size(), 80u);
    EXPECT_EQ(r[0].init[0], 0xAB);
    EXPECT_EQ(r[0].init[40], 0xCD);
    EXPECT_EQ(r[1].cfg, (Bytes{3, 2}));
    EXPECT_TRUE(r[1].init.empty());
    const auto c = read_netlist_clock_matrix("X #(.CLKIN_CFG (32'h00001200)) _a1 (..);\nY #(.GLBOUT_CFG (64'h0000_0000_0000_0013)) _a2");
    EXPECT_EQ(c.clkin, (Bytes{0, 0x12, 0, 0}));
    EXPECT_EQ(c.glbout, (Bytes{0x13, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
