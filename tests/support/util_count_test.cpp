// The independent utilization counter on hand-written run files, and its
// report check on a hand-written report with miscounts put in.
#include "support/util_count.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;

// "216'h" and 27 bytes, byte 27 first; bytes 15, 23 and 25 as given.
std::string ram_cfg(int b15, int b23, int b25) {
    // The text reads from the highest byte down, so byte 1 ends up as the last two digits, the
    // lowest eight bits of the 216.
    std::string s = "216'h";
    for (int k = 27; k >= 1; --k) {
        // Byte 26 is 5 in each configuration made here, and a byte that is neither that nor one of
        // the three arguments is zero. ram_cfg(0x15, 0, 0) therefore starts with 00_05_00.
        const int v = k == 15 ? b15 : k == 23 ? b23 : k == 25 ? b25 : k == 26 ? 5 : 0;
        // Two hex digits and the terminator. An argument above 0xFF would be cut to its first two
        // digits, so callers have to stay within one byte.
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", v);
        s += std::string(buf) + (k > 1 ? "_" : "");
    }
    return s;
}

// Two elements sharing a site, a bridge, an input buffer, an LVDS output
// buffer, two 20K halves of one block, a FIFO block, a PLL and a global
// buffer with two of its four outputs in use.
std::string netlist() {
    // The expected counts in CountsTheRunFiles belong to this text and to listing(), so the three
    // change together. _a1 and _a2 both sit at x3y4 and make one site, and the bridge at x5y4
    // makes the second. Of the global buffer's outputs, the two on na nets are the ones in use,
    // and those on _d nets are not.
    return "// Gatecount:    11\n"
           "module t (a, y) ;\n"
           "wire na1_1;\n"
           "// C_AND/D///      x3y4\n"
           "KPE_OUT12  #(.KPE_CFG (80'h00_0060_00_0000_0C08_FFF1)) \n"
           "_a1 ( .OUT1(na1_1), .IN1(na3_1), .IN2(1'b1),\n"
           "                 .RAM_I1(1'b0), .RAM_I2(1'b0) );\n"
           "// C_///XOR/LRS      x3y4\n"
           "KPE_OUT12  #(.KPE_CFG (80'h00_0060_00_0000_0C08_FFF2)) \n"
           "_a2 ( .OUT2(na2_2), .IN1(na1_1) );\n"
           "// C_////Bridge      x5y4\n"
           "KPE_OUT12  #(.KPE_CFG (80'h00_0060_00_0000_0C08_FFF3)) \n"
           "_a6 ( .OUT2(na6_2), .IN5(na2_2) );\n"
           "KPE_IBF    #(.BUF_CFG (72'h000001000000000010)) \n"
           "_a3 ( .Y(na3_1), .I(a) );\n"
           "KPE_LVDS_OBF    #(.BUF_CFG (72'h000001000000000010)) \n"
           "_a4 ( .O(y), .I(na6_2) );\n"
           "FPGA_RAM   #(.RAM_CFG (" + ram_cfg(0x15, 0, 0) + "),\n"
           "             .INIT_00(320'h0)) \n"
           "_a7 ( .DOA({_d1, _d2}) );\n"
           "FPGA_RAM   #(.RAM_CFG (" + ram_cfg(0x01, 0x80, 0) + ")) \n"
           "_a8 ( .DOA({_d3, _d4}) );\n"
           "FPGA_FIFO  #(.RAM_CFG (" + ram_cfg(0x02, 0, 0x80) + ")) \n"
           "_a9 ( .DO({_d5}) );\n"
           "KV_PLL     #(.PLL_CFG (8'h01)) \n"
           "_a11 ( .CLK0(na11_1) );\n"
           "GLBOUT     #(.GLBOUT_CFG (64'h0000_0000_0000_0018)) \n"
           "_a10 ( .GLB0(na10_1), .GLB1(_d543), .GLB2(na10_3), .GLB3(_d545),\n"
           "                  .CLK0_0(1'b0) );\n"
           "endmodule\n";
}

std::string listing() {
    // The number after the kind ties a line to its instance: 6 belongs to _a6. The order differs
    // from the netlist's, the bridge standing before buffers 3 and 4, so a match by position would
    // go wrong. Instances 7 and 8 share X 33 Y 1, which makes them halves of one block.
    return "# placefile for Design t_00\n"
           "# 2026-01-01 00:00:00\n"
           "\n"
           "KPE 1 PosX 3 PosY 4; \n"
           "KPE 2 PosX 3 PosY 4; \n"
           "KPE_bridge 6 PosX 5 PosY 4;\n"
           "IBF 3 PosX 0 PosY 4;\n"
           "OBF 4 PosX 9 PosY 0;\n"
           "KPE 7 PosX 33 PosY 1; \n"
           "KPE 8 PosX 33 PosY 1; \n"
           "KPE 9 PosX 65 PosY 17; \n"
           "KPE 10 PosX 1 PosY 1; \n"
           "KPE 11 PosX 1 PosY 2; \n";
}

TEST(UtilCount, CountsTheRunFiles) {
    UtilCount c;
    std::string error;
    ASSERT_TRUE(count_utilization(netlist(), listing(), c, error)) << error;
    // Three KPE_OUT12 cells on two positions: sites are counted, not cells.
    EXPECT_EQ(c.kpe_sites, 2);
    EXPECT_EQ(c.flip_flops, 1);
    EXPECT_EQ(c.latches, 1);
    EXPECT_EQ(c.ibf, 1);
    // One sum covers the six buffer kinds the netlist does not have. It works because no count is
    // expected to be negative.
    EXPECT_EQ(c.obf + c.tobf + c.iobf + c.lvds_ibf + c.lvds_tobf + c.lvds_iobf, 0);
    EXPECT_EQ(c.lvds_obf, 1);
    EXPECT_EQ(c.ram_20k, 2);  // a set FIFO bit does not make a half a FIFO
    EXPECT_EQ(c.ram_40k, 0);
    EXPECT_EQ(c.fifo_40k, 1);
    // The two 20K halves fill one block and the FIFO takes a whole one: 2 / 2 + 1 = 2.
    EXPECT_EQ(c.ram_blocks, 2);
    EXPECT_EQ(c.plls, 1);
    EXPECT_EQ(c.glbs, 2);

    // an instance the listing does not place
    std::string l = listing();
    // Erasing up to the next entry removes just the bridge's line, while the netlist still has
    // _a6.
    l.erase(l.find("KPE_bridge"), l.find("IBF 3") - l.find("KPE_bridge"));
    EXPECT_FALSE(count_utilization(netlist(), l, c, error));
    // The message has to name the instance, so that a failing run points at the line to look for.
    EXPECT_NE(error.find("_a6"), std::string::npos) << error;
}

// The report of the files above on 7 pads.
std::string report() {
    // On 7 pads an LVDS pair takes two, so the GPIO line shows 1 + 2 * 1 = 3, or 42.9 %. The pair
    // limit is 7 / 2 rounded up to 4, yet its percentage is of pads: 2 / 7 gives 28.6. Registers
    // are two per KPE and two per pad, hence 40960 and 14. Block RAMs are 2 / 32 = 6.25 %, printed
    // as 6.3.
    return "Static Timing Analysis\n"
           "\n"
           "Utilization Report\n"
           "\n"
           " KPEs                      2 /  20480  (  0.0 %)\n"
           " -----------------------------------------------\n"
           "   KPE Registers           2 /  40960  (  0.0 %)\n"
           "     Flip-flops            1\n"
           "     Latches               1\n"
           "\n"
           " GPIOs                     3 /      7  ( 42.9 %)\n"
           " -----------------------------------------------\n"
           "   Single-ended            1 /      7  ( 14.3 %)\n"
           "     IBF                   1\n"
           "     OBF                   0\n"
           "     TOBF                  0\n"
           "     IOBF                  0\n"
           "   LVDS pairs              1 /      4  ( 28.6 %)\n"
           "     IBF                   0\n"
           "     OBF                   1\n"
           "     TOBF                  0\n"
           "     IOBF                  0\n"
           "\n"
           " GPIO Registers            0 /     14  (  0.0 %)\n"
           " -----------------------------------------------\n"
           "   FF_IBF                  0\n"
           "   FF_OBF                  0\n"
           "   IDDR                    0\n"
           "   ODDR                    0\n"
           "\n"
           " Block RAMs              2.0 /     32  (  6.3 %)\n"
           " -----------------------------------------------\n"
           "   BRAM_20K                2 /     64  (  3.1 %)\n"
           "   BRAM_40K                0 /     32  (  0.0 %)\n"
           "   FIFO_40K                1 /     32  (  3.1 %)\n"
           "\n"
           " PLLs                      1 /      4  ( 25.0 %)\n"
           " GLBs                      2 /      4  ( 50.0 %)\n"
           " SerDes                    0 /      1  (  0.0 %)\n"
           "\n"
           "\n";
}

TEST(UtilCount, ReportCheckCatchesMiscounts) {
    UtilCount c;
    std::string error;
    ASSERT_TRUE(count_utilization(netlist(), listing(), c, error)) << error;
    // An empty list means that nothing was found wrong. The faults below prove something only if
    // the unchanged report passes first.
    EXPECT_EQ(check_utilization_report(report(), c, 20480, 1), std::vector<std::string>{});

    struct Fault {
        const char* from;
        const char* to;
    };
    // Some entries leave a line that contradicts itself, others are consistent and only disagree
    // with the counts, such as GLBs at 1 / 4 with 25.0 %. The limits get faults too: 3 LVDS pairs
    // is 7 / 2 rounded down. The OBF entry hits the LVDS section because the single-ended OBF
    // count is 0.
    const Fault faults[] = {
        {" KPEs                      2 /", " KPEs                      3 /"},
        {"Flip-flops            1", "Flip-flops            2"},
        {"(  6.3 %)", "(  6.2 %)"},  // 6.25 rounded to even
        {"   LVDS pairs              1 /      4", "   LVDS pairs              1 /      3"},
        {"   BRAM_20K                2", "   BRAM_20K                1"},
        {"   FIFO_40K                1 /     32  (  3.1 %)", "   FIFO_40K                0 /     32  (  0.0 %)"},
        {" Block RAMs              2.0", " Block RAMs              3.0"},
        {" GLBs                      2 /      4  ( 50.0 %)", " GLBs                      1 /      4  ( 25.0 %)"},
        {"   KPE Registers           2 /  40960", "   KPE Registers           2 /  20480"},
        {" GPIO Registers            0 /     14", " GPIO Registers            0 /      7"},
        {"     OBF                   1\n     TOBF", "     OBF                   0\n     TOBF"},
    };
    for (const Fault& f : faults) {
        // A new copy for each fault, so one miscount cannot hide behind another.
        std::string r = report();
        const size_t at = r.find(f.from);
        // A pattern that no longer matches the report would leave it unchanged, so stop here and
        // show which one it is.
        ASSERT_NE(at, std::string::npos) << f.from;
        r.replace(at, std::string(f.from).size(), f.to);
        EXPECT_FALSE(check_utilization_report(r, c, 20480, 1).empty()) << f.to;
    }
    // printed by every analysis instead of the last only
    EXPECT_FALSE(check_utilization_report(report() + report(), c, 20480, 1).empty());
    // A heading with no report under it must also give a message, or a run that printed nothing
    // would pass.
    EXPECT_FALSE(check_utilization_report("Static Timing Analysis\n", c, 20480, 1).empty());
    // a count the files do not back
    UtilCount more = c;
    // Now the report is the consistent one and the counts are off: it prints 1 latch where the
    // counts say 2.
    more.latches += 1;
    EXPECT_FALSE(check_utilization_report(report(), more, 20480, 1).empty());
}

}  // namespace
