// The IO, clock and DDR cells of the simulation library, and logic elements
// wired as placed designs wire them, on their configuration words: a
// testbench that checks each behaviour and prints one "FAIL" line per wrong
// value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "map/pll_settings.h"
#include "simlib/kpe_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

using namespace TestSupport;

namespace {

// Runs the testbench body (statements of an initial block, with the
// declarations before it) and returns what it printed.
RunResult run_bench(const std::string& decls, const std::string& body, const std::string& dir,
                    const std::string& preamble = "") {
    {
        std::ofstream f(dir + "/tb.v");
        f << preamble << "module tb;\n" << decls << "    task check;\n        input got, want;\n        input [8 * 40 - 1:0] what;\n"
          << "        if (got !== want) $display(\"FAIL %0s: got %b want %b\", what, got, want);\n    endtask\n"
          << "    initial begin\n" << body << "        $display(\"DONE\");\n    end\nendmodule\n";
    }
    std::vector<std::string> args = {"-o", "tb.vvp", "tb.v"};
    for (const std::string& f : SimlibTest::simlib_files()) args.push_back(f);
    RunResult r = run_program(find_program("iverilog"), args, dir, 120);
    if (r.exit_code != 0) return r;
    return run_program(find_program("vvp"), {"-n", "tb.vvp"}, dir, 120);
}

void expect_clean(const RunResult& r) {
    EXPECT_EQ(r.exit_code, 0) << log_tail(r.output);
    EXPECT_NE(r.output.find("DONE"), std::string::npos) << log_tail(r.output);
    EXPECT_EQ(r.output.find("FAIL"), std::string::npos) << log_tail(r.output);
}

class SimlibFabric : public ::testing::Test {
protected:
    void SetUp() override {
        if (find_program("iverilog").empty() || find_program("vvp").empty()) GTEST_SKIP() << "iverilog not installed";
    }
};

TEST_F(SimlibFabric, ClockBlocksPassTheSelectedInput) {
    TempDir dir("simlib_clocks");
    // GLBOUT: output 0 selects 4 (CLK0_0), output 1 selects 4 (CLK1_0),
    // output 2 selects 8 (USR_GLB2), output 3 is not used (bit 4 clear);
    // CLKIN: PCLK0 input 3 (CLK2), PCLK1 input 1 (CLK0), PCLK2 input 7 (JTAG_CLK)
    const std::string decls =
        "    reg c00 = 0, c10 = 0, u2 = 0, c30 = 0, j = 0, k0 = 0, k2 = 0;\n"
        "    wire g0, g1, g2, g3, f0, f2, p0, p1, p2;\n"
        "    GLBOUT #(.GLBOUT_CFG(64'h0004_0018_0014_0014)) g (.CLK0_0(c00), .CLK0_90(1'b0), .CLK0_180(1'b0),"
        " .CLK0_270(1'b0), .CLK0_BYP(1'b0), .CLK1_0(c10), .CLK1_90(1'b0), .CLK1_180(1'b0), .CLK1_270(1'b0),"
        " .CLK1_BYP(1'b0), .CLK2_0(1'b0), .CLK2_90(1'b0), .CLK2_180(1'b0), .CLK2_270(1'b0), .CLK2_BYP(1'b0),"
        " .CLK3_0(c30), .CLK3_90(1'b0), .CLK3_180(1'b0), .CLK3_270(1'b0), .CLK3_BYP(1'b0), .USR_GLB0(1'b0),"
        " .USR_GLB1(1'b0), .USR_GLB2(u2), .USR_GLB3(1'b0), .USR_FB0(1'b0), .USR_FB1(1'b0), .USR_FB2(1'b0),"
        " .USR_FB3(1'b0), .GLB0(g0), .GLB1(g1), .GLB2(g2), .GLB3(g3), .CLK_FB0(f0), .CLK_FB1(), .CLK_FB2(f2),"
        " .CLK_FB3());\n"
        "    CLKIN #(.CLKIN_CFG(32'h0006_0002)) ci (.CLK0(k0), .CLK1(1'b0), .CLK2(k2), .CLK3(1'b0), .SER_CLK(1'b0),"
        " .SPI_CLK(1'b0), .JTAG_CLK(j), .PCLK0(p0), .PCLK1(p1), .PCLK2(p2), .PCLK3());\n";
    std::string body;
    for (int v = 0; v < 16; ++v) {
        const int a = v & 1, b = (v >> 1) & 1, c = (v >> 2) & 1, d = (v >> 3) & 1;
        body += "        {c00, c10, u2, c30} = 4'b" + std::to_string(a) + std::to_string(b) + std::to_string(c) +
                std::to_string(d) + "; {k0, k2, j} = 3'b" + std::to_string(b) + std::to_string(a) +
                std::to_string(c) + ";\n        #1;\n";
        body += "        check(g0, " + std::to_string(a) + ", \"GLB0\"); check(f0, " + std::to_string(a) +
                ", \"CLK_FB0\");\n        check(g1, " + std::to_string(b) + ", \"GLB1\"); check(g2, " +
                std::to_string(c) + ", \"GLB2\"); check(f2, " + std::to_string(c) +
                ", \"CLK_FB2\"); check(g3, 0, \"GLB3\");\n";
        body += "        check(p0, " + std::to_string(a) + ", \"PCLK0\"); check(p1, " + std::to_string(b) +
                ", \"PCLK1\"); check(p2, " + std::to_string(c) + ", \"PCLK2\");\n";
    }
    expect_clean(run_bench(decls, body, dir.path()));
}

TEST_F(SimlibFabric, IoBuffersFollowTheirWord) {
    TempDir dir("simlib_io");
    // a tristate pad with enable, a bidirectional pad read back, an output
    // without enable (bit 16), a floating input with pull-up (bit 6)
    const std::string decls =
        "    reg a = 0, en = 0, drive = 0, v = 0;\n    wire o, y, o2, y2, y3, ob;\n    wire pad = drive ? v : 1'bz;\n"
        "    KPE_TOBF #(.BUF_CFG(72'h0)) t (.A(a), .EN(en), .O(o));\n"
        "    KPE_IOBF #(.BUF_CFG(72'h0)) io (.A(a), .EN(en), .Y(y), .O(pad));\n"
        "    KPE_TOBF #(.BUF_CFG(72'h000000000000010000)) t2 (.A(a), .EN(1'b0), .O(o2));\n"
        "    KPE_IBF #(.BUF_CFG(72'h000000000000000050)) pu (.I(1'bz), .Y(y3));\n"
        "    KPE_LVDS_OBF #(.BUF_CFG(72'h0)) l (.A(a), .O(), .OB(ob));\n";
    const std::string body =
        "        #1 check(o, 1'bz, \"TOBF off\"); check(o2, 0, \"OBF mode\"); check(y3, 1, \"pull-up\");\n"
        "        a = 1; en = 1; #1 check(o, 1, \"TOBF on\"); check(pad, 1, \"IOBF drives\"); check(y, 1, \"IOBF reads\");\n"
        "        check(o2, 1, \"OBF mode\"); check(ob, 0, \"LVDS complement\");\n"
        "        en = 0; drive = 1; v = 0; #1 check(y, 0, \"IOBF reads the pad\"); check(o, 1'bz, \"TOBF off\");\n";
    expect_clean(run_bench(decls, body, dir.path()));
}

TEST_F(SimlibFabric, IoSelRegistersTheirPaths) {
    TempDir dir("simlib_iosel");
    // input path 3 (bits 23:22) clocked by CLOCK2 (source 1, bits 29:28),
    // output path 3 (bits 21:20) by CLOCK1 on the falling edge (code 3 at 27:26);
    // a second cell passes everything through
    const std::string decls =
        "    reg c1 = 0, c2 = 0, gin = 0, o2 = 0, o4 = 0;\n    wire in1, gout, gen, pin1, pout, pen;\n"
        "    KV_IO_SEL #(.IO_SEL_CFG(72'h00_0000_0000_1CF0_0000)) r (.CLOCK1(c1), .CLOCK2(c2), .CLOCK3(1'b0),"
        " .CLOCK4(1'b0), .OUT1_I(1'b0), .OUT2_I(o2), .OUT3_I(1'b0), .OUT4_I(o4), .GPIO_IN(gin), .RESET(1'b0),"
        " .DDR_I(1'b0), .IN1_O(in1), .IN2_O(), .GPIO_OUT(gout), .GPIO_EN(gen));\n"
        "    KV_IO_SEL #(.IO_SEL_CFG(72'h0)) p (.CLOCK1(c1), .CLOCK2(c2), .CLOCK3(1'b0), .CLOCK4(1'b0), .OUT1_I(1'b0),"
        " .OUT2_I(o2), .OUT3_I(1'b0), .OUT4_I(o4), .GPIO_IN(gin), .RESET(1'b0), .DDR_I(1'b0), .IN1_O(pin1),"
        " .IN2_O(), .GPIO_OUT(pout), .GPIO_EN(pen));\n";
    const std::string body =
        "        #1 gin = 1; o2 = 1; o4 = 1; #1 check(in1, 0, \"input register holds\"); check(gout, 0, \"output register holds\");\n"
        "        check(pin1, 1, \"input path\"); check(pout, 1, \"output path\"); check(pen, 1, \"enable path\"); check(gen, 1, \"enable\");\n"
        "        c1 = 1; #1 check(gout, 0, \"output register on the rising edge\"); check(in1, 0, \"input register on CLOCK1\");\n"
        "        c1 = 0; #1 check(gout, 1, \"output register on the falling edge\");\n"
        "        c2 = 1; #1 check(in1, 1, \"input register on CLOCK2\");\n";
    expect_clean(run_bench(decls, body, dir.path()));
}

TEST_F(SimlibFabric, DdrRegistersTakeBothEdges) {
    TempDir dir("simlib_ddr");
    const std::string decls =
        "    reg clk = 0, d = 0, d0 = 0, d1 = 0, ddr = 1;\n    wire q0, q1, q;\n"
        "    KPE_IDDR i (.CLK(clk), .D(d), .Q0(q0), .Q1(q1));\n"
        "    KPE_ODDR o (.CLK(clk), .D0(d0), .D1(d1), .DDR(ddr), .Q(q));\n";
    const std::string body =
        "        d = 1; d0 = 1; d1 = 0; #1 clk = 1; #1 check(q0, 1, \"IDDR rising\"); check(q, 1, \"ODDR high phase\");\n"
        "        d = 0; #1 clk = 0; #1 check(q1, 0, \"IDDR falling\"); check(q0, 1, \"IDDR holds\"); check(q, 0, \"ODDR low phase\");\n"
        "        ddr = 0; #1 check(q, 1, \"ODDR single rate\");\n";
    expect_clean(run_bench(decls, body, dir.path()));
}

// The configuration bytes of a PLL as the mapping makes them from the
// frequencies (template, divider search), printed as the writer prints them.
std::string pll_cfg(double f_in, double f_out, bool feedback, bool no_output_dividers, double& reached) {
    Pll_settings::reset();
    Lib_fpga::Tbyte_arr v(Fpga_generic::PLL_cfg_val_800_1400.begin(), Fpga_generic::PLL_cfg_val_800_1400.end());
    if (feedback) v[7] |= 0x40;
    if (no_output_dividers) v[11] &= 0x7F;
    Console::Capture quiet;
    // without the output dividers only K = 1 is searched (low jitter): the full
    // search does not stop early there
    reached = Pll_settings::get_PLL_val(f_in, f_out, 3, no_output_dividers, v, 2, 4);
    std::string s = std::to_string(8 * v[0]) + "'h";
    char b[3];
    for (size_t k = v[0]; k >= 1; --k) {
        std::snprintf(b, sizeof b, "%02X", v[k]);
        s += b;
    }
    return s;
}

// A 10 MHz reference (100 time units of 1 ns): each PLL runs at its
// configured frequency with four phases a quarter period apart once it has
// locked, and holds its clocks at 0 before; a configuration without
// dividers gives X.
TEST_F(SimlibFabric, PllRunsAtItsConfiguredRatioWithFourPhasesAfterLock) {
    TempDir dir("simlib_pll");
    struct Pll {
        const char* what;
        double f_out;
        bool feedback, no_output_dividers;
    };
    const Pll plls[] = {{"4x", 40, false, false},   {"/2", 5, false, false},     {"2.5x", 25, false, false},
                        {"10x", 100, false, false}, {"DCO / 2", 625, false, true}, {"4x over feedback", 40, true, false}};
    std::ostringstream decls, body;
    decls << "    reg rclk = 0;\n    real d;\n    always #50 rclk = ~rclk;\n";
    std::vector<double> reached(std::size(plls));
    for (size_t k = 0; k < std::size(plls); ++k) {
        const Pll& p = plls[k];
        const std::string cfg = pll_cfg(10.0, p.f_out, p.feedback, p.no_output_dividers, reached[k]);
        ASSERT_GT(reached[k], 0) << p.what;
        const std::string n = "p" + std::to_string(k);
        decls << "    wire " << n << "_l, " << n << "_0, " << n << "_90, " << n << "_180, " << n << "_270;\n"
              << "    KV_PLL #(.PLL_CFG(" << cfg << ")) " << n << " (.CLK_REF(rclk), .CLK_FEEDBACK(" << n
              << "_0), .USR_CLK_REF(1'b0), .USR_LOCKED_STDY_RST(1'b0), .USR_SET_SEL(1'b0), .USR_PLL_LOCKED_STDY(),"
              << " .USR_PLL_LOCKED(" << n << "_l), .CLK270(" << n << "_270), .CLK180(" << n << "_180), .CLK90(" << n
              << "_90), .CLK0(" << n << "_0), .CLK_REF_OUT());\n"
              << "    integer " << n << "_edges = 0;\n    real " << n << "_rise0 = 0, " << n << "_rise1 = 0, " << n
              << "_rise90 = 0;\n    always @(posedge " << n << "_0) begin " << n << "_edges = " << n << "_edges + 1; "
              << n << "_rise0 = " << n << "_rise1; " << n << "_rise1 = $realtime; end\n    always @(posedge " << n
              << "_90) " << n << "_rise90 = $realtime;\n";
    }
    // rclk rises at 50 + 100 k: the 18th edge (1750) is the 16th period of one length, where the PLLs lock
    body << "        #1740;\n";
    for (size_t k = 0; k < std::size(plls); ++k) {
        const std::string n = "p" + std::to_string(k), what = plls[k].what;
        body << "        check(" << n << "_l, 0, \"" << what << " not yet locked\"); check(" << n << "_0, 0, \"" << what
             << " held before lock\"); check(" << n << "_edges == 0, 1, \"" << what << " no edge before lock\");\n";
    }
    body << "        #1260;\n";
    for (size_t k = 0; k < std::size(plls); ++k) body << "        p" << k << "_edges = 0;\n";
    body << "        #2000;\n";
    for (size_t k = 0; k < std::size(plls); ++k) {
        const std::string n = "p" + std::to_string(k), what = plls[k].what;
        const double period = 1000.0 / reached[k];  // ns
        const long edges = std::lround(2000.0 / period);
        body << "        check(" << n << "_l, 1, \"" << what << " locked\");\n"
             << "        if (" << n << "_edges != " << edges << ") $display(\"FAIL " << what << ": %0d edges in 2 us, want "
             << edges << "\", " << n << "_edges);\n"
             << "        d = " << n << "_rise1 - " << n << "_rise0;\n"
             << "        if (d < " << period - 0.002 << " || d > " << period + 0.002 << ") $display(\"FAIL " << what
             << ": period %f, want " << period << "\", d);\n"
             << "        d = " << n << "_rise90 - " << n << "_rise1; if (d < 0) d = d + " << period << ";\n"
             << "        if (d < " << period / 4 - 0.002 << " || d > " << period / 4 + 0.002 << ") $display(\"FAIL " << what
             << ": CLK90 %f after CLK0, want " << period / 4 << "\", d);\n";
    }
    // the phases of the 4x PLL (period 25) a few ns after one of its CLK0 edges
    body << "        @(posedge p0_0); #3; check(p0_0, 1, \"CLK0 high\"); check(p0_90, 0, \"CLK90 still low\");"
            " check(p0_180, 0, \"CLK180 low\"); check(p0_270, 1, \"CLK270 high\");\n"
            "        #6.25; check(p0_90, 1, \"CLK90 high\"); check(p0_270, 0, \"CLK270 low\");\n"
            "        #6.25; check(p0_0, 0, \"CLK0 low\"); check(p0_180, 1, \"CLK180 high\");\n";
    // a configuration without dividers, and a DCM, whose CLK180 and CLK270 the netlist cannot tell
    decls << "    wire x_l, x_0, d_l, d_0, d_180;\n"
             "    KV_PLL #(.PLL_CFG(16'hAB_12)) x (.CLK_REF(rclk), .CLK_FEEDBACK(1'b0), .USR_CLK_REF(1'b0),"
             " .USR_LOCKED_STDY_RST(1'b0), .USR_SET_SEL(1'b0), .USR_PLL_LOCKED_STDY(), .USR_PLL_LOCKED(x_l),"
             " .CLK270(), .CLK180(), .CLK90(), .CLK0(x_0), .CLK_REF_OUT());\n";
    {
        double reached = 0;
        const std::string cfg = pll_cfg(10.0, 40, false, false, reached);
        decls << "    DCM #(.DCM_CFG(" << cfg << ")) dcm0 (.CLKIN(rclk), .CLKFB(1'b0), .RST(1'b0), .U_CLK(1'b0), .U_LOCK_R(1'b0),"
              << " .NCI1(1'b0), .NCI2(1'b0), .LOCKED(d_l), .CLK180(d_180), .CLK0(d_0));\n";
    }
    body << "        check(x_l, 1'bx, \"no dividers: LOCKED\"); check(x_0, 1'bx, \"no dividers: CLK0\");\n"
            "        check(d_l, 1, \"DCM locked\"); check(d_180, 1'bx, \"DCM CLK180\");\n"
            "        $display(\"DONE\"); $finish;\n";
    expect_clean(run_bench(decls.str(), body.str(), dir.path(), "`timescale 1ns/1ps\n"));
}

// A logic element beside a block RAM may be its output connection (the block
// output passed to OUT2) and its input connection (the LUT into RAM_O2) at
// once; the plain pass has an empty half.
TEST_F(SimlibFabric, RamConnectionElementsPassTheBlockOutputBesideTheirLut) {
    TempDir dir("simlib_ram_conn");
    const std::string pins =
        " .IN2(1'b1), .IN3(1'b1), .IN4(1'b1), .IN5(1'b0), .IN6(1'b0), .IN7(1'b0), .IN8(1'b0), .CLK(1'b0), .EN(1'b0),"
        " .SR(1'b0), .CINX(1'b0), .CINY1(1'b0), .CINY2(1'b0), .PINX(1'b0), .PINY1(1'b0), .PINY2(1'b0), .RAM_I1(1'b0),"
        " .RAM_I2(r)";
    const std::string decls = "    reg a = 0, r = 0;\n    wire o_both, ro_both, o_pass;\n"
                              "    KPE_OUT12 #(.KPE_CFG(80'h0A_0060_00_0000_0C08_FFFA)) both (.IN1(a)," + pins +
                              ", .OUT2(o_both), .RAM_O2(ro_both));\n"
                              "    KPE_OUT12 #(.KPE_CFG(80'h02_0000_00_0000_0C00_FFFF)) pass (.IN1(1'b0)," + pins +
                              ", .OUT2(o_pass));\n";
    const std::string body =
        "        a = 1; r = 0; #1 check(o_both, 0, \"OUT2 is the block output\"); check(ro_both, 1, \"RAM_O2 is the LUT\");\n"
        "        check(o_pass, 0, \"plain pass low\");\n"
        "        a = 0; r = 1; #1 check(o_both, 1, \"OUT2 follows the block\"); check(ro_both, 0, \"RAM_O2 follows the LUT\");\n"
        "        check(o_pass, 1, \"plain pass high\");\n";
    expect_clean(run_bench(decls, body, dir.path()));
}

// Half 1's output (OUT1, from inputs 5-8) routed back into input 4, which
// only half 2's table (OUT2) reads: no loop in the logic, so both outputs
// settle from the start, as two copies without the feedback show. The
// routed ORAND pair of a generic-flow ALU once held X in its LUT tables
// (a table indexed by an X input) for the whole run.
TEST_F(SimlibFabric, OutputFedBackIntoTheOtherHalfSettles) {
    TempDir dir("simlib_feedback");
    const std::string word = "80'h00_0078_00_0000_0C88_57C7";
    const auto kpe = [&](const std::string& name, const std::string& in4, const std::string& out) {
        return "    KPE_OUT12 #(.KPE_CFG(" + word + ")) " + name + " (.IN1(a), .IN2(b), .IN3(1'b0), .IN4(" + in4 +
               "), .IN5(c), .IN6(d), .IN7(e), .IN8(1'b0), .CLK(1'b0), .EN(1'b0), .SR(1'b0), .CINX(1'b0), "
               ".CINY1(1'b0), .CINY2(1'b0), .PINX(1'b0), .PINY1(1'b0), .PINY2(1'b0), .RAM_I1(1'b0), "
               ".RAM_I2(1'b0), " + out + ");\n";
    };
    const std::string decls = "    reg a = 0, b = 0, c = 0, d = 0, e = 0;\n    wire o1, o2, r1, r2, unused;\n" +
                              kpe("fed_back", "o1", ".OUT1(o1), .OUT2(o2)") +
                              kpe("half1", "1'b0", ".OUT1(r1), .OUT2(unused)") + kpe("half2", "r1", ".OUT2(r2)");
    std::string body;
    for (int v = 0; v < 32; ++v) {
        std::string bits;
        for (int k = 4; k >= 0; --k) bits += ((v >> k) & 1) != 0 ? '1' : '0';
        body += "        {a, b, c, d, e} = 5'b" + bits + ";\n        #1;\n";
        body += "        check(^{r1, r2} === 1'bx, 0, \"copies known\"); check(o1, r1, \"OUT1\"); "
                "check(o2, r2, \"OUT2\");\n";
    }
    expect_clean(run_bench(decls, body, dir.path()));
}

}  // namespace
