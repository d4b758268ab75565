// Replacement of vendor gates, multiplexers, flip-flops, latches and carry
// blocks by generic cells, on small netlists imported in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/replace_fixture.h"

namespace {

using TestSupport::ReplaceTest;

// Cells between ports a b c d ce r s g (inputs) and q, q2 (outputs), with
// the wires n and m.
std::string one_cell(const std::string& cells) {
    // The ports are the same for each case, so cells may leave some unused or undriven. A case
    // with several instances brings its own line breaks, as the text is inserted as it stands.
    return "module t(a, b, c, d, ce, r, s, g, q, q2);\n"
           "  input a;\n  input b;\n  input c;\n  input d;\n  input ce;\n  input r;\n  input s;\n"
           "  input g;\n  output q;\n  output q2;\n  wire n;\n  wire m;\n  " +
           cells + "\nendmodule\n";
}

// The cell text has to name its instance u, since the tests look the result up by that name; in
// the Vivado tables it must also drive q.
struct Case {
    std::string cell;
    std::string expected;  // the line of instance u afterwards
};

class VivadoCells : public ReplaceTest, public ::testing::WithParamInterface<Case> {};

// A fatal failure inside convert returns only from convert, so the checks below run even then and
// may report follow-on failures.
TEST_P(VivadoCells, BecomeGenericCells) {
    convert(one_cell(GetParam().cell));
    EXPECT_EQ(show("u"), GetParam().expected);
    EXPECT_EQ(driver_of("q"), "u");
    EXPECT_NE(out.find("Number of inserted dummy components 0\n"), std::string::npos) << out;
}

// DRSE takes set, reset, data, clock and enable in that order, with set and reset active low:
// CLR(r) gives ~r in input 2, an unused one gives 1. A synchronous reset goes into data and enable
// instead: for FDRE with ce = 0 and r = 1, AND(d, ~r) is 0 and OR(ce, r) is 1, so the next clock
// edge loads 0 although ce is off. A constant CE is folded: 1 leaves 1, 0 leaves r. DLTRSE has
// another order: data, gate, reset, set, enable.
INSTANTIATE_TEST_SUITE_P(
    Registers, VivadoCells,
    ::testing::Values(
        Case{"FDCE #(.INIT(1'h0)) u (.C(c), .CE(ce), .D(d), .CLR(r), .Q(q));", "DRSE(1, ~r, d, c, ce)"},
        Case{"FDPE #(.INIT(1'h1)) u (.C(c), .CE(ce), .D(d), .PRE(s), .Q(q));", "DRSE(~s, 1, d, c, ce)"},
        Case{"FDRE #(.INIT(1'hx)) u (.C(c), .CE(ce), .D(d), .R(1'h0), .Q(q));", "DRSE(1, 1, d, c, ce)"},
        Case{"FDRE u (.C(c), .CE(ce), .D(d), .R(r), .Q(q));", "DRSE(1, 1, AND(d, ~r), c, OR(ce, r))"},
        Case{"FDRE u (.C(c), .CE(1'h1), .D(d), .R(r), .Q(q));", "DRSE(1, 1, AND(d, ~r), c, 1)"},
        Case{"FDRE u (.C(c), .CE(1'h0), .D(d), .R(r), .Q(q));", "DRSE(1, 1, AND(d, ~r), c, r)"},
        Case{"FDRE #(.IS_R_INVERTED(1'b1)) u (.C(c), .CE(1'h0), .D(d), .R(r), .Q(q));",
             "DRSE(1, 1, AND(d, r), c, ~r)"},
        Case{"FDRE #(.IS_R_INVERTED(1'b1)) u (.C(c), .CE(ce), .D(d), .R(r), .Q(q));",
             "DRSE(1, 1, AND(d, r), c, OR(ce, ~r))"},
        Case{"FDSE u (.C(c), .CE(ce), .D(d), .S(s), .Q(q));", "DRSE(1, 1, OR(d, s), c, OR(ce, s))"},
        Case{"FDSE #(.IS_S_INVERTED(1'b1)) u (.C(c), .CE(1'h1), .D(d), .S(s), .Q(q));",
             "DRSE(1, 1, OR(d, ~s), c, 1)"},
        // clock and data inversion; any set/reset name inverts input 4
        Case{"FDRE #(.IS_C_INVERTED(1'b1), .IS_D_INVERTED(1'b1)) u (.C(c), .CE(ce), .D(d), .R(r), .Q(q));",
             "DRSE(1, 1, AND(~d, ~r), ~c, OR(ce, r))"},
        Case{"FDCE #(.IS_PRE_INVERTED(1'b1)) u (.C(c), .CE(ce), .D(d), .CLR(r), .Q(q));", "DRSE(1, r, d, c, ce)"},
        Case{"FDCE #(.IS_CLR_INVERTED(1'b0)) u (.C(c), .CE(ce), .D(d), .CLR(r), .Q(q));", "DRSE(1, ~r, d, c, ce)"},
        Case{"FDPE #(.IS_PRE_INVERTED(1'b1), .IS_C_INVERTED(1'b1)) u (.C(c), .CE(ce), .D(d), .PRE(s), .Q(q));",
             "DRSE(s, 1, d, ~c, ce)"},
        // unconnected pins: no set or reset; the clock enable stays open (the
        // cell models never load then), for the mapping to stop on it
        Case{"FDCE u (.C(c), .D(d), .Q(q));", "DRSE(1, 1, d, c, open)"},
        Case{"FDRE u (.C(c), .D(d), .R(r), .Q(q));", "DRSE(1, 1, AND(d, ~r), c, open)"},
        Case{"LDCE u (.G(g), .D(d), .CLR(r), .Q(q));", "DLTRSE(d, g, ~r, 1, open)"},
        Case{"LDCE #(.INIT(1'h0)) u (.G(g), .GE(ce), .D(d), .CLR(r), .Q(q));", "DLTRSE(d, g, ~r, 1, ce)"},
        Case{"LDCE #(.IS_G_INVERTED(1'b1), .IS_CLR_INVERTED(1'b1)) u (.G(g), .GE(ce), .D(d), .CLR(r), .Q(q));",
             "DLTRSE(d, ~g, r, 1, ce)"},
        Case{"LDCE u (.G(g), .GE(1'h1), .D(d), .CLR(1'h0), .Q(q));", "DLTRSE(d, g, 1, 1, 1)"}));

// DS takes the select, then the input for select 1, then the one for select 0, so I1(b) comes
// before I0(a) and s = 1 passes b. The AND, OR and XOR lines have as many inputs here as the
// vendor gate, and AND2B1L carries its inverted pin as ~b on the connection.
INSTANTIATE_TEST_SUITE_P(
    MultiplexersGatesBuffers, VivadoCells,
    ::testing::Values(Case{"MUXF7 u (.I0(a), .I1(b), .S(s), .O(q));", "DS(s, b, a)"},
                      Case{"MUXF8 u (.I0(a), .I1(b), .S(s), .O(q));", "DS(s, b, a)"},
                      Case{"MUX2 u (.IA(a), .IB(b), .SEL(s), .O(q));", "DS(s, b, a)"},
                      Case{"BUFGMUX u (.I0(a), .I1(b), .S(s), .O(q));", "DS(s, b, a)"},
                      // the clocks have no pin on DS: they go with their drivers' entries
                      Case{"MUXDDR u (.I0(a), .I1(b), .CE(ce), .CLK0(c), .CLK1(g), .O(q));", "DS(ce, b, a)"},
                      Case{"AND2B1L u (.DI(a), .SRI(b), .O(q));", "AND(a, ~b)"},
                      Case{"AND3 u (.I0(a), .I1(b), .I2(c), .O(q));", "AND(a, b, c)"},
                      Case{"OR2 u (.I0(a), .I1(b), .O(q));", "OR(a, b)"},
                      Case{"XOR4 u (.I0(a), .I1(b), .I2(c), .I3(d), .O(q));", "XOR(a, b, c, d)"},
                      Case{"BUFG u (.I(c), .O(q));", "BUFG(c)"}));

// ISE netlists: the "X_" cells.
class IseCells : public ReplaceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(IseCells, BecomeGenericCells) {
    convert(one_cell(GetParam().cell), "xise");
    EXPECT_EQ(show("u"), GetParam().expected);
}

// X_FF can use set and reset together, so inputs 1 and 2 of DRSE may both be connected. X_SFF puts
// its synchronous pair in front of the data: AND(OR(d, s), ~g) with s = 1 and g = 1 gives 0, so
// the reset wins. The enable stays ce, in contrast to FDRE, so neither acts while ce is 0. An SSET
// or SRST tied to 0 adds no gate.
INSTANTIATE_TEST_SUITE_P(
    Table, IseCells,
    ::testing::Values(
        Case{"X_FF u (.I(d), .CLK(c), .SET(s), .RST(r), .CE(ce), .O(q));", "DRSE(~s, ~r, d, c, ce)"},
        Case{"X_FF u (.I(d), .CLK(c), .SET(1'b0), .RST(1'b0), .CE(ce), .O(q));", "DRSE(1, 1, d, c, ce)"},
        Case{"X_SFF u (.I(d), .CLK(c), .SET(1'b0), .RST(r), .CE(ce), .SSET(1'b0), .SRST(1'b0), .O(q));",
             "DRSE(1, ~r, d, c, ce)"},
        Case{"X_SFF u (.I(d), .CLK(c), .SET(1'b0), .RST(1'b0), .CE(ce), .SSET(s), .SRST(g), .O(q));",
             "DRSE(1, 1, AND(OR(d, s), ~g), c, ce)"},
        Case{"X_SFF u (.I(d), .CLK(c), .SET(1'b0), .RST(1'b0), .CE(ce), .SSET(s), .SRST(1'b0), .O(q));",
             "DRSE(1, 1, OR(d, s), c, ce)"},
        Case{"X_LATCHE u (.I(d), .CLK(g), .SET(s), .RST(r), .GE(ce), .O(q));", "DLTRSE(d, g, ~r, ~s, ce)"},
        Case{"X_MUX2 u (.IA(a), .IB(b), .SEL(s), .O(q));", "DS(s, b, a)"},
        Case{"X_MUXDDR u (.I0(a), .I1(b), .CE(ce), .CLK0(c), .CLK1(g), .O(q));", "DS(ce, b, a)"},
        Case{"X_AND2B1L u (.DI(a), .SRI(b), .O(q));", "AND(a, ~b)"},
        Case{"X_XOR2 u (.I0(a), .I1(b), .O(q));", "XOR(a, b)"},
        Case{"X_OR3 u (.I0(a), .I1(b), .I2(c), .O(q));", "OR(a, b, c)"}));

// The family's own cells.
class OwnCells : public ReplaceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OwnCells, BecomeGenericCells) {
    convert(one_cell(GetParam().cell), "zede");
    EXPECT_EQ(show("u"), GetParam().expected);
}

// Unless EN_IS_SET is given, SR_VAL picks the input that SR drives: the reset by default, the set
// for 1; of two SR_VAL entries the last one counts. An open EN means enabled and becomes 1, which
// EN_INV turns into 0. The gates keep eight input slots, so KV_AND3 shows five open ones after a,
// b and c. KV_IDDR's outputs do not appear, as show lists inputs only.
INSTANTIATE_TEST_SUITE_P(
    Table, OwnCells,
    ::testing::Values(
        Case{"KV_DFF u (.D(d), .CLK(c), .EN(ce), .SR(r), .Q(q));", "DRSE(1, ~r, d, c, ce)"},
        Case{"KV_DFF u (.D(d), .CLK(c), .SR(r), .Q(q));", "DRSE(1, ~r, d, c, 1)"},
        Case{"KV_DFF #(.SR_VAL(1)) u (.D(d), .CLK(c), .EN(ce), .SR(r), .Q(q));", "DRSE(~r, 1, d, c, ce)"},
        Case{"KV_DFF #(.SR_VAL(1), .SR_VAL(0)) u (.D(d), .CLK(c), .EN(ce), .SR(r), .Q(q));",
             "DRSE(1, ~r, d, c, ce)"},
        Case{"KV_DFF #(.CLK_INV(1), .EN_INV(1), .SR_INV(1)) u (.D(d), .CLK(c), .EN(ce), .SR(r), .Q(q));",
             "DRSE(1, r, d, ~c, ~ce)"},
        Case{"KV_DFF #(.EN_INV(1)) u (.D(d), .CLK(c), .SR(r), .Q(q));", "DRSE(1, ~r, d, c, 0)"},
        // the enable as an asynchronous set wins over the set/reset mode
        Case{"KV_DFF #(.SR_VAL(1), .EN_IS_SET(1)) u (.D(d), .CLK(c), .EN(s), .SR(r), .Q(q));",
             "DRSE(~s, ~r, d, c, 1)"},
        // ... and an open one never sets
        Case{"KV_DFF #(.EN_IS_SET(1)) u (.D(d), .CLK(c), .SR(r), .Q(q));", "DRSE(1, ~r, d, c, 1)"},
        Case{"KV_DFF #(.EN_IS_SET(1), .EN_INV(1)) u (.D(d), .CLK(c), .SR(r), .Q(q));", "DRSE(1, ~r, d, c, 1)"},
        Case{"KV_DLT u (.D(d), .G(g), .SR(r), .Q(q));", "DLTRSE(d, g, ~r, 1, 1)"},
        Case{"KV_DLT #(.SR_VAL(1), .G_INV(1)) u (.D(d), .G(g), .SR(r), .Q(q));", "DLTRSE(d, ~g, 1, ~r, 1)"},
        Case{"KV_DLT #(.SR_INV(1)) u (.D(d), .G(g), .SR(r), .Q(q));", "DLTRSE(d, g, r, 1, 1)"},
        // D1 passes when the select is 1
        Case{"KV_MX2 u (.S0(s), .D0(a), .D1(b), .Y(q));", "DS(s, b, a)"},
        Case{"KV_MX4 u (.S0(s), .S1(g), .D0(a), .D1(b), .D2(c), .D3(d), .Y(q));", "DS4(s, g, a, b, c, d)"},
        Case{"KV_AND3 u (.I0(a), .I1(b), .I2(c), .O(q));", "AND(a, b, c, open, open, open, open, open)"},
        Case{"KV_ADDF u (.A(a), .B(b), .CI(c), .S(q));", "ADDF(a, b, c)"},
        Case{"KV_BUFG u (.I(c), .O(q));", "BUFG(c)"},
        Case{"KV_IDDR #(.CLK_INV(1)) u (.CLK(c), .D(d), .Q0(q), .Q1(q2));", "IDDR(~c, d)"},
        Case{"KV_ODDR u (.CLK(c), .D0(a), .D1(b), .DDR(g), .Q(q));", "ODDR(c, a, b, g)"},
        Case{"KV_L2T4 u (.I0(a), .I1(b), .I2(c), .I3(d), .O(q));", "L2T4(a, b, c, d)"}));

TEST_F(ReplaceTest, InvertingGatesInvertTheirSinks) {
    // The NAND and NOR become plain gates, and the readers of their outputs get an inverted
    // reference. Here u drives n, so v and w both read ~u: with a = b = 1 the AND gives 1 and they
    // see 0, as from a NAND.
    convert(one_cell("KV_NAND2 u (.I0(a), .I1(b), .O(n));\n  KV_NOR2 v (.I0(a), .I1(n), .O(q));\n"
                     "  KV_XOR2 w (.I0(n), .I1(1'b1), .O(q2));"),
            "zede");
    EXPECT_EQ(show("u"), "AND(a, b, open, open, open, open, open, open)");
    EXPECT_EQ(show("v"), "OR(a, ~u, open, open, open, open, open, open)");
    EXPECT_EQ(driver_of("q"), "~v");
    // The XOR with a constant 1 is not simplified to an inversion; both inputs stay.
    EXPECT_EQ(show("w"), "XOR(~u, 1, open, open, open, open, open, open)");
}

TEST_F(ReplaceTest, CellsKeptOrLeftAlone) {
    // the own library's special blocks stay; so do generic cells and the
    // special blocks in an ISE netlist, whose names lack the family prefix
    convert(one_cell("KV_USR_RSTN u (.USR_RSTN(q));"), "zede");
    EXPECT_EQ(show("u"), "KV_USR_RSTN()");
    // first_signal has to be set anew for the second netlist, because line_of searches only below
    // it.
    reset_all();
    convert(one_cell("KV_FREQ_CNT u (.CLK_IN(c));\n  DS v (.SEL(s), .IB(a), .IA(b), .O(q));"), "xise");
    EXPECT_EQ(show("u"), "KV_FREQ_CNT(c)");
    // v is wired with IB(a) and IA(b), so s, a, b is the pin order SEL, IB, IA of DS, unchanged.
    EXPECT_EQ(show("v"), "DS(s, a, b)");
}

TEST_F(ReplaceTest, ModesWithoutAFamilyChangeNothing) {
    for (auto mode : {Caeconst::Tsource_lib_mode::is_ZEDE, Caeconst::Tsource_lib_mode::undefined}) {
        import(one_cell("FDCE u (.C(c), .CE(ce), .D(d), .CLR(r), .Q(q));"));
        // import runs in its default yvivado mode, so the mode under test is set afterwards, for
        // the replacement to see.
        Caeconst::state.source_lib_mode = mode;
        const std::string before = show("u");
        EXPECT_EQ(replace(), -1);
        EXPECT_EQ(show("u"), before);
        EXPECT_EQ(out, "Number of inserted dummy components 0\n");
        reset_all();
    }
}

struct Refusal {
    std::string cell, lib, message;
};

class UnknownCells : public ReplaceTest, public ::testing::WithParamInterface<Refusal> {};

// A cell of the family that the table lacks stops the run; Vivado names are
// shown without their prefix.
TEST_P(UnknownCells, StopTheRun) {
    import(one_cell(GetParam().cell), GetParam().lib);
    // import and replace are called apart because convert would fail on the stop expected here; a
    // run without a stop returns -1.
    EXPECT_EQ(replace(), 10);
    EXPECT_NE(out.find(GetParam().message + "\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnknownCells,
    ::testing::Values(
        Refusal{"LATCHE u (.I(d), .CLK(g), .SET(s), .RST(r), .GE(ce), .O(q));", "yvivado",
                "ERROR: could not replace component LATCHE in netline 1"},
        Refusal{"MULT18X18S u (.A(a), .B(b), .C(c), .CE(ce), .R(r), .P(q));", "yvivado",
                "ERROR: could not replace component MULT18X18S in netline 1"},
        Refusal{"X_LATCH u (.I(d), .CLK(g), .SET(s), .RST(r), .O(q));", "xise",
                "ERROR: could not replace component X_LATCH in netline 1"},
        // LUTs reach this stage here, as the fixture skips the LUT replacement
        Refusal{"KV_LUT2 #(.INIT(4'h8)) u (.I0(a), .I1(b), .O(q));", "zede",
                "ERROR: could not replace component KV_LUT2 in netline 1"}));

// ---- delay cells reduced to a wire ----

TEST_F(ReplaceTest, DelayCellsBecomeWires) {
    // Two delay cells in a row: u turns a into n, and w passes n on to q2. Both the AND and q2
    // therefore have to end at a, not at the freed line of u. The control pins CAL and CE are
    // dropped with w.
    convert(one_cell("X_ZHOLD_DELAY u (.DLYIN(a), .DLYIFF(n));\n  X_AND2 v (.I0(n), .I1(b), .O(q));\n"
                     "  X_IODELAY2 w (.IDATAIN(n), .CAL(c), .CE(ce), .DATAOUT(q2));"),
            "xise");
    EXPECT_EQ(type_of(line_of("u")), "free");
    EXPECT_EQ(type_of(line_of("w")), "free");
    EXPECT_EQ(show("v"), "AND(a, b)");
    EXPECT_EQ(driver_of("q2"), "a");
}

TEST_F(ReplaceTest, DelayCellsListEveryMisusedOutput) {
    // the second output used, the first not: two errors, then the stop
    import(one_cell("X_ZHOLD_DELAY u (.DLYIN(a), .DLYFABRIC(q));"), "xise");
    EXPECT_EQ(replace(), 10);
    // One search for both lines proves that they follow each other directly and in this order, so
    // the first error does not end the run before the second is printed.
    EXPECT_NE(out.find("ERROR: X_ZHOLD_DELAY in netline 1 has DLYIFF output unconnected\n"
                       "ERROR: X_ZHOLD_DELAY in netline 1 has DLYFABRIC output connected\n"),
              std::string::npos)
        << out;
}

// ---- carry block ----

TEST_F(ReplaceTest, CarryBlockBecomesNineGates) {
    // The nine gates are one OR for the carry input, four DS for the carries and four XOR for the
    // sums. For bit 0 with s[0] = 1, ci = 1 and cyinit = 0, the OR gives 1, the DS passes it to
    // co[0], and the XOR gives o[0] = 0.
    convert("/* Generated by Yosys 0.23 */\nmodule t(ci, cyinit, di, s, co, o);\n  input ci;\n  input cyinit;\n"
            "  input [3:0] di;\n  input [3:0] s;\n  output [3:0] co;\n  output [3:0] o;\n"
            "  CARRY4 u (.CI(ci), .CYINIT(cyinit), .DI(di), .S(s), .CO(co), .O(o));\nendmodule\n");
    EXPECT_EQ(type_of(line_of("u")), "free");
    // The new gates are shown as expressions and not by name, so each expected carry nests the one
    // before it.
    const std::string c0 = "DS(s[0], OR(cyinit, ci), di[0])";
    const std::string c1 = "DS(s[1], " + c0 + ", di[1])";
    const std::string c2 = "DS(s[2], " + c1 + ", di[2])";
    EXPECT_EQ(driver_of("co[0]"), c0);
    EXPECT_EQ(driver_of("co[1]"), c1);
    EXPECT_EQ(driver_of("co[2]"), c2);
    EXPECT_EQ(driver_of("co[3]"), "DS(s[3], " + c2 + ", di[3])");
    EXPECT_EQ(driver_of("o[0]"), "XOR(s[0], OR(cyinit, ci))");
    // A sum uses the carry into its bit, not the one out of it, hence c0 for bit 1.
    EXPECT_EQ(driver_of("o[1]"), "XOR(s[1], " + c0 + ")");
    EXPECT_EQ(driver_of("o[3]"), "XOR(s[3], " + c2 + ")");
    EXPECT_NE(out.find("Number of inserted dummy components 0\n"), std::string::npos);
}

TEST_F(ReplaceTest, CarryBlockWithoutSumOutputsAndWithConstants) {
    // a comparator's chain: constant and open inputs, no O outputs used;
    // the nine lines are built all the same
    convert("/* Generated by Yosys 0.23 */\nmodule t(s, co);\n  input [3:0] s;\n  output co;\n  wire [2:0] x;\n"
            "  CARRY4 u (.CI(1'h0), .CYINIT(1'h1), .DI(4'h0), .S(s), .CO({co, x}));\nendmodule\n");
    // Constant inputs stay on the gates: OR(1, 0) is CYINIT = 1 and CI = 0, and it is not folded
    // to 1.
    const std::string c0 = "DS(s[0], OR(1, 0), 0)";
    // co is the leftmost bit of {co, x}, so it takes CO[3], the end of the chain.
    EXPECT_EQ(driver_of("co"), "DS(s[3], DS(s[2], DS(s[1], " + c0 + ", 0), 0), 0)");
    int gates = 0;
    // The new gates lie between the old first port line and the present one, as the port lines
    // move up to make room. Lines without a netline are not counted.
    for (int32_t L = first_signal; L < Newnet::state.firstsignetindex; ++L) gates += type_of(L) != "free";
    EXPECT_EQ(gates, 9);
}

TEST_F(ReplaceTest, CarryChainsLinkThroughTheirCarryOut) {
    convert("/* Generated by Yosys 0.23 */\nmodule t(s, di, o);\n  input [7:0] s;\n  input [7:0] di;\n"
            "  output [7:0] o;\n  wire [3:0] c0;\n"
            "  CARRY4 u (.CI(1'h0), .CYINIT(1'h0), .DI(di[3:0]), .S(s[3:0]), .CO(c0), .O(o[3:0]));\n"
            "  CARRY4 v (.CI(c0[3]), .CYINIT(1'h0), .DI(di[7:4]), .S(s[7:4]), .O(o[7:4]));\nendmodule\n");
    const std::string d = driver_of("o[4]");
    // rfind with position 0 tests for a prefix. The OR is the carry input of v, with CYINIT = 0
    // first and CO[3] of u second, so bit 4 reads the top carry of the lower block. The deeper
    // part of the chain is not compared.
    EXPECT_EQ(d.rfind("XOR(s[4], OR(0, DS(s[3], ", 0), 0u) << d;
}

}  // namespace
