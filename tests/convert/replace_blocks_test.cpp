// Replacement of distributed RAM by dummy components, and of block RAM, FIFO
// and multiplier cells by the generic FPGA_RAM, FPGA_FIFO and MULT.
#include <gtest/gtest.h>

#include <string>

#include "convert/fpga_convert_replace.h"
#include "convert/replace_fixture.h"

namespace {

using TestSupport::ReplaceTest;

// Each search resumes one character after the last hit, so overlapping occurrences count too.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Runs one of the replacement's routines on the line of an instance, as the
// driver would; the exit code of a stop, else -1.
template <class F>
int run_on(ReplaceTest& t, const std::string& instance, F routine) {
    // Fills in by hand the line, library position and name that the routines read from their
    // argument.
    Fpga_convert::Treplace_line s;
    s.line = t.line_of(instance);
    const auto& nl = *Fpga_convert::state.Net->netline(s.line);
    // The first word of the netlist line gives an index, and the word two past it carries the
    // library position in its upper 16 bits. The unsigned cast keeps a set top bit from turning
    // the shifted position negative.
    s.lib_pos = static_cast<int32_t>(static_cast<uint32_t>(nl[static_cast<size_t>(nl[0]) + 2]) >> 16);
    s.name = Lib_x_convert::state.l_X_CONVERT.NameTab[static_cast<size_t>(s.lib_pos)][0].Name;
    // This path does not go through replace(), so the targets have to be looked up here before the
    // routine runs.
    Fpga_convert::find_replacement_targets();
    Console::Capture cap;
    int code = -1;
    try {
        routine(s);
    } catch (const Caeconst::Stop& stop) {
        code = stop.code;
    }
    // Taken after the catch, so messages printed before a stop reach the tests as well.
    t.out = cap.text();
    return code;
}

// The header leaves the module open, and each test appends its cell and "endmodule". It takes
// eight rows of Verilog, which is why messages about the cell carry the number 9.
const char* ports = "module t(a, b, c, d, e, q, q2);\n  input a;\n  input b;\n  input c;\n  input d;\n  input e;\n"
                    "  output q;\n  output q2;\n";

// ---- dummy components ----

// Dummies would keep the connections of distributed RAM but not its
// function: the replacement stops, naming the cell and the way out.
TEST_F(ReplaceTest, DistributedRamStopsTheImport) {
    for (const char* lib : {"yvivado", "zede"}) {
        // Each pass imports a whole design, so the state of the previous one has to go first.
        reset_all();
        const std::string cell = std::string(lib) == "zede" ? "KV_RAMD16" : "RAMD16";
        import(std::string(ports) + "  " + cell + " u (.RADR0(a), .RADR1(b), .I(d), .CLK(e), .WE(a), .O(q));\nendmodule\n",
               lib);
        EXPECT_EQ(replace(), 10) << out;
        EXPECT_NE(out.find("FATAL ERROR: (9): " + cell + " u is distributed (LUT) RAM, which the fabric does not "
                           "have: synthesise with synth_xilinx -nolutram, which makes block RAM or registers of it\n"),
                  std::string::npos)
            << out;
    }
}

TEST_F(ReplaceTest, DummiesTakeOnlyExternalInputs) {
    // fed by itself and by constants: one external input, taken twice
    import(std::string(ports) + "  RAMD16 u (.RADR0(q), .RADR1(1'b1), .RADR2(1'b0), .I(a), .O(q));\nendmodule\n");
    // Calls the dummy routine directly, because the full replacement stops at distributed RAM
    // before any dummy is made.
    EXPECT_EQ(run_on(*this, "u", [](auto& s) { Fpga_convert::replace_dummy(s); }), -1) << out;
    // The feedback from q and the two constants are dropped, which leaves a to fill both gate
    // inputs.
    EXPECT_EQ(driver_of("q"), "XOR(a, a)");
    EXPECT_EQ(consistency(), "");
    reset_all();
    // nothing external: the dummy is tied to constant 0
    import(std::string(ports) + "  RAMD16 u (.RADR0(1'b1), .I(1'b0), .O(q));\nendmodule\n");
    EXPECT_EQ(run_on(*this, "u", [](auto& s) { Fpga_convert::replace_dummy(s); }), -1) << out;
    EXPECT_EQ(driver_of("q"), "XOR(0, 0)");
    reset_all();
    // fed only by itself: no output is used, the cell goes without a dummy
    import(std::string(ports) + "  wire n;\n  RAMD16 u (.RADR0(n), .I(a), .O(n));\nendmodule\n");
    EXPECT_EQ(run_on(*this, "u", [](auto& s) { Fpga_convert::replace_dummy(s); }), -1) << out;
    EXPECT_EQ(type_of(line_of("u")), "free");
    // The external input a does not bring about a dummy by itself; n would need a reader outside
    // the cell.
    EXPECT_EQ(Fpga_convert::state.dummy_cnt, 0);
}

TEST_F(ReplaceTest, DummiesShareTheInputsRoundRobin) {
    // 5 external inputs, 2 used outputs: 3 inputs each, the cursor wraps
    import(std::string(ports) +
           "  wire [2:0] x;\n  wire [2:0] y;\n"
           "  CARRY4 u (.CI(a), .CYINIT(b), .DI({c, d, e, 1'b0}), .S(4'h0), .CO({q, x}), .O({y, q2}));\nendmodule\n");
    EXPECT_EQ(run_on(*this, "u", [](auto& s) { Fpga_convert::replace_dummy(s); }), -1) << out;
    // Five inputs over two outputs round up to three each. The first dummy takes a, b and c, the
    // second goes on with d and e and then starts again at a.
    EXPECT_EQ(driver_of("q"), "XOR(a, b, c)");
    EXPECT_EQ(driver_of("q2"), "XOR(d, e, a)");
    // The six bits that end in the wires x and y have no reader and get no dummy.
    EXPECT_EQ(Fpga_convert::state.dummy_cnt, 2);
    EXPECT_EQ(consistency(), "");
}

// ---- block RAM ----

const std::string ramb18 = R"(module t(c, r, we, wa, ra, di, do);
  input c;
  input r;
  input we;
  input [9:0] wa;
  input [9:0] ra;
  input [17:0] di;
  output [17:0] do;
  RAMB18E1 #(.RAM_MODE("TDP"), .READ_WIDTH_A(32'd0), .READ_WIDTH_B(32'd18), .WRITE_WIDTH_A(32'd18),
    .WRITE_WIDTH_B(32'd0)) mem (
    .ADDRARDADDR({ wa, 4'h0 }), .ADDRBWRADDR({ ra, 4'h0 }), .CLKARDCLK(c), .CLKBWRCLK(c),
    .DIADI(di[15:0]), .DIBDI(16'hxxxx), .DIPADIP(di[17:16]), .DIPBDIP(2'hx),
    .DOBDO(do[15:0]), .DOPBDOP(do[17:16]), .ENARDEN(1'h1), .ENBWREN(1'h1), .REGCEAREGCE(1'h0),
    .REGCEB(1'h0), .RSTRAMARSTRAM(r), .RSTRAMB(1'h0), .RSTREGARSTREG(1'h0), .RSTREGB(1'h0),
    .WEA({ we, we }), .WEBWE(4'h0));
endmodule
)";

// Port A writes and port B reads here, both 18 bits wide. The expected values follow each group of
// vendor pins to its generic pins, and the outputs back to the generic port B.
TEST_F(ReplaceTest, Ramb18BecomesTheGenericRam) {
    convert(ramb18);
    EXPECT_EQ(type_of(line_of("mem")), "FPGA_RAM");
    EXPECT_EQ(input("mem", "CLKA[0]"), "c");
    EXPECT_EQ(input("mem", "ENB[0]"), "1");
    EXPECT_EQ(input("mem", "DIA[0]"), "di[0]");
    // The parity inputs are a separate vendor pin, but follow directly on the 16 data bits in the
    // generic port, so parity bit 0 lands on bit 16.
    EXPECT_EQ(input("mem", "DIA[16]"), "di[16]");
    EXPECT_EQ(input("mem", "DIB[3]"), "open");
    // byte enables: data bits and the parity bit of their byte
    EXPECT_EQ(input("mem", "WEA[0]"), "we");
    // Bit 15 is the top data bit of byte 1 and bit 17 its parity bit, while bits 0 and 16 belong
    // to byte 0.
    EXPECT_EQ(input("mem", "WEA[15]"), "we");
    EXPECT_EQ(input("mem", "WEA[16]"), "we");
    EXPECT_EQ(input("mem", "WEA[17]"), "we");
    EXPECT_EQ(input("mem", "WEA[18]"), "open");
    EXPECT_EQ(input("mem", "WEB[16]"), "0");
    // The generic block has one global write enable per port next to the bit enables, so it gets
    // the OR of the vendor's byte enables. Here both bytes are tied to the same signal.
    EXPECT_EQ(input("mem", "GLWEA[0]"), "OR(we, we)");
    EXPECT_EQ(input("mem", "GLWEB[0]"), "OR(0, 0)");
    // addresses two bits up: vendor bit 4 (wa[0]) on generic bit 6
    EXPECT_EQ(input("mem", "ADDRA0[6]"), "wa[0]");
    EXPECT_EQ(input("mem", "ADDRA0[15]"), "wa[9]");
    // Vendor bit 0, tied to 0, arrives at generic bit 2, and the bits below it have no source and
    // stay open.
    EXPECT_EQ(input("mem", "ADDRA0[2]"), "0");
    EXPECT_EQ(input("mem", "ADDRA0[1]"), "open");
    EXPECT_EQ(input("mem", "ADDRB0[6]"), "ra[0]");
    // Each moved address bit is reported once: 14 bits on each of two ports make 28.
    EXPECT_EQ(count(out, " -> "), 28);
    EXPECT_NE(out.find("ADDRA0[13] -> ADDRA0[15]\n"), std::string::npos);
    EXPECT_EQ(driver_of("do[0]"), "mem:DOB[0]");
    EXPECT_EQ(driver_of("do[17]"), "mem:DOB[17]");
    // the reset of port A, which reads nothing, has nothing to do
    EXPECT_EQ(count(out, " is ignored"), 0) << out;
}

TEST_F(ReplaceTest, OwnLibraryCopiesOfVendorRamsMapLikeThem) {
    std::string text = ramb18;
    // The prefixed name is put in the place of the 8 characters of the vendor name; pins and
    // parameters stay as they are, so the same mapping must come out.
    text.replace(text.find("RAMB18E1"), 8, "KV_RAMB18E1");
    convert(text, "zede");
    EXPECT_EQ(type_of(line_of("mem")), "FPGA_RAM");
    EXPECT_EQ(input("mem", "GLWEA[0]"), "OR(we, we)");
    EXPECT_EQ(input("mem", "WEA[17]"), "we");
    EXPECT_EQ(input("mem", "ADDRA0[6]"), "wa[0]");
    EXPECT_EQ(driver_of("do[17]"), "mem:DOB[17]");
}

std::string ramb36_sdp_text();

// The output reset of a port that reads: a flag register takes the reset at
// the port's enabled edges, and each read bit becomes its SRVAL bit while the
// flag is set (an AND with the inverted flag for 0, an OR for 1).
TEST_F(ReplaceTest, OutputResetsBecomeAFlagRegisterAndGates) {
    std::string text = ramb18;
    text.replace(text.find(".RSTRAMB(1'h0)"), 14, ".RSTRAMB(r)");
    // The value 18'h20001 has bits 17 and 0 set, so those two outputs go to 1 under reset and all
    // others to 0.
    text.replace(text.find(".WRITE_WIDTH_B(32'd0)"), 21, ".WRITE_WIDTH_B(32'd0), .SRVAL_B(18'h20001)");
    convert(text);
    // The last three operands are the reset, the clock and the enable of the port, as the inverted
    // case below shows by changing each of them.
    const std::string flag = "DRSE(1, 1, r, c, 1)";
    EXPECT_EQ(driver_of("do[0]"), "OR(mem:DOB[0], " + flag + ")");
    EXPECT_EQ(driver_of("do[1]"), "AND(mem:DOB[1], ~" + flag + ")");
    EXPECT_EQ(driver_of("do[15]"), "AND(mem:DOB[15], ~" + flag + ")");
    EXPECT_EQ(driver_of("do[16]"), "AND(mem:DOB[16], ~" + flag + ")") << "parity 0 is SRVAL bit 16";
    EXPECT_EQ(driver_of("do[17]"), "OR(mem:DOB[17], " + flag + ")") << "parity 1 is SRVAL bit 17";
    EXPECT_EQ(count(out, " is ignored"), 0) << out;
    reset_all();
    // inverted reset and clock, an enable, and a reset tied to 1
    text = ramb18;
    text.replace(text.find(".RSTRAMB(1'h0)"), 14, ".RSTRAMB(r)");
    text.replace(text.find(".ENBWREN(1'h1)"), 14, ".ENBWREN(we)");
    text.replace(text.find(".WRITE_WIDTH_B(32'd0)"), 21,
                 ".WRITE_WIDTH_B(32'd0), .IS_RSTRAMB_INVERTED(1'b1), .IS_CLKBWRCLK_INVERTED(1'b1)");
    convert(text);
    // The two inversion parameters appear as ~r and ~c in the flag register, and the port enable
    // we replaces the constant 1.
    EXPECT_EQ(driver_of("do[3]"), "AND(mem:DOB[3], ~DRSE(1, 1, ~r, ~c, we))");
    reset_all();
    text = ramb18;
    // A reset tied to 1 still builds the flag register and the gate, while one tied to 0, as in
    // the unchanged text, leaves the output straight from the memory.
    text.replace(text.find(".RSTRAMB(1'h0)"), 14, ".RSTRAMB(1'h1)");
    convert(text);
    EXPECT_EQ(driver_of("do[3]"), "AND(mem:DOB[3], ~DRSE(1, 1, 1, c, 1))");
}

// Reads through vendor port A and writes through vendor port B with 72-bit words. WEA_ and WEBWE_
// are placeholders that have to be replaced before the text is imported.
const std::string ramb36_sdp = R"(module t(c, g, e1, e2, wea, we, wa, ra, di, do, q);
  input c;
  input g;
  input e1;
  input e2;
  input [3:0] wea;
  input [7:0] we;
  input [9:0] wa;
  input [9:0] ra;
  input [1:0] di;
  output [1:0] do;
  output q;
  wire [29:0] x;
  RAMB36E1 #(.RAM_MODE("SDP"), .READ_WIDTH_A(32'd72), .WRITE_WIDTH_B(32'd72)) mem (
    .ADDRARDADDR({ 6'h00, ra }), .ADDRBWRADDR({ 6'h00, wa }), .CLKARDCLK(c), .CLKBWRCLK(g),
    .ENARDEN(e1), .ENBWREN(e2), .DIADI({ 30'h0, di }), .DOADO({ x, do }), .SBITERR(q),
    .WEA(WEA_), .WEBWE(WEBWE_));
endmodule
)";

// Puts a Verilog expression in place of each placeholder; the lengths 4 and 6 are those of the
// placeholder names. The search respects case, so the signals wea and we are not hit.
std::string sdp(const std::string& wea, const std::string& webwe) {
    std::string t = ramb36_sdp;
    t.replace(t.find("WEA_"), 4, wea);
    t.replace(t.find("WEBWE_"), 6, webwe);
    return t;
}

std::string ramb36_sdp_text() { return sdp("4'h0", "we"); }

TEST_F(ReplaceTest, Ramb36InSimpleDualPortModeSwapsPorts) {
    convert(sdp("4'h0", "we"));
    // vendor port A (read) drives generic port B, one address bit up
    EXPECT_EQ(input("mem", "ADDRB0[1]"), "ra[0]");
    EXPECT_EQ(input("mem", "ADDRA0[1]"), "wa[0]");
    // Vendor bit 0 sits on generic bit 1, so nothing drives the lowest generic bit.
    EXPECT_EQ(input("mem", "ADDRA0[0]"), "open");
    EXPECT_EQ(input("mem", "CLKB[0]"), "c");
    EXPECT_EQ(input("mem", "CLKA[0]"), "g");
    EXPECT_EQ(input("mem", "ENB[0]"), "e1");
    // one OR of all eight enables drives both global enables
    const std::string all = "OR(we[7], we[6], we[5], we[4], we[3], we[2], we[1], we[0])";
    EXPECT_EQ(input("mem", "GLWEA[0]"), all);
    EXPECT_EQ(input("mem", "GLWEB[0]"), all);
    // Fifteen address bits are moved on each of the two ports.
    EXPECT_EQ(count(out, " -> "), 30);
    // the real enables win over the port-A enables tied to 0
    EXPECT_EQ(input("mem", "WEA[0]"), "we[0]");
    // Bit 35 is the parity bit of byte 3, so it shares we[3] with data bits such as bit 24. Bytes
    // 4 to 7 of the wide word use the enables of generic port B, which begin with we[4] at WEB[0].
    EXPECT_EQ(input("mem", "WEA[35]"), "we[3]");
    EXPECT_EQ(input("mem", "WEB[0]"), "we[4]");
    // The data pins keep their port although address, clock and enable change sides: the low part
    // of the word still leaves through DOA.
    EXPECT_EQ(driver_of("do[1]"), "mem:DOA[1]");
    // without error correction there is no error to report
    EXPECT_EQ(driver_of("q"), "0");
}

TEST_F(ReplaceTest, WeaIsNoWriteEnableInSimpleDualPortMode) {
    convert(sdp("wea", "8'h00"));
    // With all eight WEBWE bits at 0 nothing is written, whatever wea carries, and no message
    // about an ignored pin is expected.
    EXPECT_EQ(input("mem", "WEA[0]"), "0");
    EXPECT_EQ(input("mem", "WEA[24]"), "0");
    EXPECT_EQ(input("mem", "WEB[0]"), "0");
    EXPECT_EQ(count(out, " is ignored"), 0) << out;
    reset_all();
    // With both pins driven, the bit enables come from we alone.
    convert(sdp("wea", "we"));
    EXPECT_EQ(input("mem", "WEA[0]"), "we[0]");
    EXPECT_EQ(input("mem", "WEA[24]"), "we[3]");
}

// Modes the generic block cannot take stop the import naming the cell and the
// parameter or pin; the same cells in the modes it takes pass.
TEST_F(ReplaceTest, VendorModesTheBlockCannotTakeStop) {
    // One cell variant with the message it must produce; the name is put in the trace so that a
    // failure shows which variant broke.
    struct Case {
        const char* name;
        std::string text;
        std::string stop;  // "" when the cell passes
    };
    // Replaces the first occurrence and works on its own copy, so the base texts stay unchanged.
    // If the searched part is absent, std::string::replace throws std::out_of_range, which makes a
    // stale pattern fail loudly.
    auto with = [](std::string text, const std::string& what, const std::string& by) {
        text.replace(text.find(what), what.size(), by);
        return text;
    };
    const std::string tdp_params = ".WRITE_WIDTH_B(32'd0)";
    // Adds parameters behind the last one of the 18 Kbit cell by replacing it with itself plus the
    // new text.
    auto params18 = [&](const std::string& more) { return with(ramb18, tdp_params, tdp_params + ", " + more); };
    // The number in parentheses is the row of the cell in its Verilog text, 9 for this module and
    // 14 for the longer header of the 36 Kbit one.
    const std::string head = "FATAL ERROR: (9): RAMB18E1 mem: ";
    const std::string head36 = "FATAL ERROR: (14): RAMB36E1 mem: ";
    const std::string sdp36 = ramb36_sdp_text();
    // Start values count just inside the 18-bit port: 18'h00100 sets bit 8 and stops, while
    // 36'h100000000 sets bit 32 and passes, as do x and 0 bits. An output register passes when its
    // enable equals the port enable, here both 1, and has no reset.
    const std::vector<Case> cases = {
        {"cascade", with(sdp36, ".RAM_MODE(\"SDP\")", ".RAM_MODE(\"SDP\"), .RAM_EXTENSION_A(\"UPPER\")"),
         head36 + "parameter .RAM_EXTENSION_A asks for a cascade, which the block RAM cannot take: UPPER"},
        {"no cascade", with(sdp36, ".RAM_MODE(\"SDP\")", ".RAM_MODE(\"SDP\"), .RAM_EXTENSION_A(\"NONE\")"), ""},
        {"error correction", with(sdp36, ".RAM_MODE(\"SDP\")", ".RAM_MODE(\"SDP\"), .EN_ECC_READ(\"TRUE\")"),
         head36 + "parameter .EN_ECC_READ asks for error correction, which the block RAM cannot take: TRUE"},
        {"a cascade output read", with(sdp36, ".SBITERR(q)", ".CASCADEOUTA(q)"),
         head36 + "pin CASCADEOUTA is read, but the block RAM has no cascade or error correction"},
        // port A writes and could read, but nothing takes its outputs
        {"no change on a port whose reads go nowhere",
         with(params18(".WRITE_MODE_A(\"NO_CHANGE\")"), ".READ_WIDTH_A(32'd0)", ".READ_WIDTH_A(32'd18)"), ""},
        {"a start value", params18(".INIT_B(18'h00100)"),
         head + "parameter .INIT_B gives the output a start value other than 0, which the block RAM cannot take: 18'h00100"},
        {"a start value past the width", params18(".INIT_B(36'h100000000)"), ""},
        {"x start values", params18(".INIT_B(18'bx0x)"), ""},
        {"a register enabled apart", params18(".DOB_REG(1)"),
         head + "pin REGCEB enables the output register apart from the port, which the block RAM cannot take"},
        {"a register enabled with the port", with(params18(".DOB_REG(1)"), ".REGCEB(1'h0)", ".REGCEB(1'h1)"), ""},
        {"a register reset", with(with(params18(".DOB_REG(1)"), ".REGCEB(1'h0)", ".REGCEB(1'h1)"), ".RSTREGB(1'h0)",
                                  ".RSTREGB(r)"),
         head + "pin RSTREGB resets the output register, which the block RAM cannot take"},
        {"an output reset before the register",
         with(with(params18(".DOB_REG(1)"), ".REGCEB(1'h0)", ".REGCEB(1'h1)"), ".RSTRAMB(1'h0)", ".RSTRAMB(r)"),
         head + "pin RSTRAMB resets the output before the output register, which the block RAM cannot take"},
        {"a write mode", params18(".WRITE_MODE_B(\"SOMETIMES\")"),
         head + "parameter .WRITE_MODE_B is no write mode: SOMETIMES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all();
        import(c.text);
        // The result is -1 when the replacement runs to its end, else the exit code of the stop.
        const int code = replace();
        if (c.stop.empty()) {
            EXPECT_EQ(code, -1) << out;
        } else {
            EXPECT_EQ(code, 10);
            // The added line end makes the message match up to its last character, so a longer
            // value after it would fail.
            EXPECT_NE(out.find(c.stop + "\n"), std::string::npos) << out;
        }
    }
    // NO_CHANGE on a port that reads and writes: port A reads what it writes
    reset_all();
    std::string text = ramb18;
    // Unlike the passing case in the table, port A now has a read width and, with the next step,
    // readers at DOADO. Both are needed for the held output to matter.
    text = with(text, ".READ_WIDTH_A(32'd0)", ".READ_WIDTH_A(32'd18), .WRITE_MODE_A(\"NO_CHANGE\")");
    text = with(text, ".DOBDO(do[15:0])", ".DOADO(do[15:0])");
    import(text);
    // Checked apart from the table because the text needs its outputs moved to the other port.
    EXPECT_EQ(replace(), 10);
    EXPECT_NE(out.find(head + "parameter .WRITE_MODE_A keeps the output while the port writes, which the block RAM "
                              "cannot take: NO_CHANGE\n"),
              std::string::npos)
        << out;
}

// A 16 Kbit block cannot reset its output in the fabric.
TEST_F(ReplaceTest, Ramb16OutputResetStops) {
    import(R"(module t(c, r, a, do);
  input c;
  input r;
  input [13:0] a;
  output [8:0] do;
  RAMB16BWER #(.DATA_WIDTH_A(9)) mem (.CLKA(c), .ENA(1'b1), .RSTA(r), .ADDRA(a), .DOA(do[7:0]), .DOPA(do[8]));
endmodule
)");
    EXPECT_EQ(replace(), 10);
    EXPECT_NE(out.find("FATAL ERROR: (6): RAMB16BWER mem: pin RSTA resets the output, which the block RAM cannot take\n"),
              std::string::npos)
        << out;
}

TEST_F(ReplaceTest, Ramb16SpreadsByteEnables) {
    convert(R"(module t(c, r, we, a, do);
  input c;
  input r;
  input [3:0] we;
  input [13:0] a;
  output [35:0] do;
  RAMB16BWE mem (.CLKA(c), .ENA(1'b1), .SSRA(r), .ADDRA(a), .WEA(we), .DOA(do[31:0]), .DOPA(do[35:32]));
endmodule
)");
    // a 16 Kbit block is a 20K half: the parity lanes are 16 up, as in RAMB18E1
    // and two bytes a port: byte enables 2 and 3 go with the 36-bit words
    for (int bit : {0, 7, 16}) EXPECT_EQ(input("mem", "WEA[" + std::to_string(bit) + "]"), "we[0]") << bit;
    // Byte 1 covers data bits 8 to 15 plus parity bit 17, just as byte 0 covers 0 to 7 plus 16.
    for (int bit : {8, 15, 17}) EXPECT_EQ(input("mem", "WEA[" + std::to_string(bit) + "]"), "we[1]") << bit;
    for (int bit : {18, 24, 34}) EXPECT_EQ(input("mem", "WEA[" + std::to_string(bit) + "]"), "open") << bit;
    // The global enable is the OR of all four byte enables, also of the two that reach no bit
    // enable at this width.
    EXPECT_EQ(input("mem", "GLWEA[0]"), "OR(we[3], we[2], we[1], we[0])");
    // The address moves two bits up here too, so a[0] arrives at bit 2.
    EXPECT_EQ(input("mem", "ADDRA0[2]"), "a[0]");
    // The vendor's parity output 1 is do[33] in the design and comes from generic bit 17, directly
    // above the 16 data bits.
    EXPECT_EQ(driver_of("do[33]"), "mem:DOA[17]");
    EXPECT_EQ(driver_of("do[32]"), "mem:DOA[16]");
    // Data bit 20 lies beyond the two bytes of the port, so nothing drives it.
    EXPECT_EQ(driver_of("do[20]"), "open");
}

// The library's own 40K cell already has the layout of the generic one: the mask works per bit,
// the write enable needs no OR, and no address bit is moved, so no move is reported.
TEST_F(ReplaceTest, OwnBlockRamMapsBitByBit) {
    convert(R"(module t(c, we, bm, a, do);
  input c;
  input we;
  input [3:0] bm;
  input [3:0] a;
  output [1:0] do;
  wire [37:0] x;
  KV_BRAM_40K mem (.A_CLK(c), .A_EN(1'b1), .A_WE(we), .A_BM({36'h0, bm}), .A_ADDR({12'h0, a}), .A_DO({x, do}));
endmodule
)",
            "zede");
    EXPECT_EQ(input("mem", "WEA[3]"), "bm[3]");
    EXPECT_EQ(input("mem", "GLWEA[0]"), "we");
    EXPECT_EQ(input("mem", "ADDRA0[0]"), "a[0]");
    EXPECT_EQ(out.find(" -> "), std::string::npos);
    EXPECT_EQ(driver_of("do[1]"), "mem:DOA[1]");
}

// The parameter list of one 18 Kbit cell and the message expected for it.
struct Widths {
    std::string params, message;  // message "" when the widths pass
};

// Joins the netlist fixture with the parameter interface, so each row of the table runs as a test
// of its own with a fresh fixture object.
class RamWidths : public ReplaceTest, public ::testing::WithParamInterface<Widths> {};

TEST_P(RamWidths, AreChecked) {
    std::string text = ramb18;
    const auto at = text.find("#(");
    // Cuts from "#(" up to and including the parenthesis before " mem", so none of the original
    // parameters remain. A mode or width missing from the row is therefore truly absent from the
    // cell.
    text.replace(at, text.find(") mem") - at + 1, "#(" + GetParam().params + ")");
    import(text);
    const int code = replace();
    if (GetParam().message.empty()) {
        EXPECT_EQ(code, -1) << out;
    } else {
        EXPECT_EQ(code, 10);
        EXPECT_NE(out.find(GetParam().message + "\n"), std::string::npos) << out;
    }
}

// Read and write widths of one port must agree unless DATA_WIDTH_A is given as well, and a width
// given alone passes. A width of 36 is refused without a mode but accepted in simple dual-port
// mode. When a parameter is repeated the last one counts: 36 followed by 18 passes with a write
// width of 18. The value 4294967296 is 2^32, one more than 32 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Table, RamWidths,
    ::testing::Values(
        Widths{".READ_WIDTH_A(18), .WRITE_WIDTH_A(9)", "FATAL ERROR: DATA_WITH_A is inconsistent"},
        Widths{".READ_WIDTH_A(18), .WRITE_WIDTH_A(9), .DATA_WIDTH_A(18)", ""},
        Widths{".READ_WIDTH_A(18)", ""},
        Widths{".READ_WIDTH_A(36)", "FATAL ERROR: (9): RAMB18E1 mem: parameter .READ_WIDTH_A is a width the block RAM cannot take: 36"},
        Widths{".WRITE_WIDTH_B(5)", "FATAL ERROR: (9): RAMB18E1 mem: parameter .WRITE_WIDTH_B is a width the block RAM cannot take: 5"},
        Widths{".RAM_MODE(\"SDP\"), .READ_WIDTH_A(36), .WRITE_WIDTH_B(9)", ""},
        Widths{".RAM_MODE(\"SDP\"), .READ_WIDTH_B(18)",
               "FATAL ERROR: (9): RAMB18E1 mem: parameter .READ_WIDTH_B is a width the block RAM cannot take: 18"},
        Widths{".RAM_MODE(\"SDP\"), .WRITE_WIDTH_B(72)",
               "FATAL ERROR: (9): RAMB18E1 mem: parameter .WRITE_WIDTH_B is a width the block RAM cannot take: 72"},
        Widths{".B_RD_WIDTH(36), .B_WR_WIDTH(18)", "FATAL ERROR: DATA_WITH_B is inconsistent"},
        Widths{".READ_WIDTH_B(36), .READ_WIDTH_B(18), .WRITE_WIDTH_B(18)", ""},
        Widths{".READ_WIDTH_A(32'hx)", "FATAL ERROR: (9): RAMB18E1 mem: parameter .READ_WIDTH_A is no number: 32'hx"},
        Widths{".WRITE_WIDTH_B(\"wide\")", "FATAL ERROR: (9): RAMB18E1 mem: parameter .WRITE_WIDTH_B is no number: wide"},
        Widths{".READ_WIDTH_B(64'd4294967296)",
               "FATAL ERROR: (9): RAMB18E1 mem: parameter .READ_WIDTH_B is out of range: 64'd4294967296"},
        Widths{".DATA_WIDTH_A(99999999999999999999999)",
               "FATAL ERROR: (9): RAMB18E1 mem: parameter .DATA_WIDTH_A is out of range: 99999999999999999999999"}));

TEST_F(ReplaceTest, RamAndFifoPinsWithoutAGenericPinStop) {
    // a cell with none of the generic pins, handed to the routines directly
    const std::string text = std::string(ports) + "  KV_RAMD16 u (.RADR0(a), .I(b), .CLK(c), .WE(d), .O(q));\nendmodule\n";
    import(text, "zede");
    // Passing the cell's own name as the generic name makes the routine search the cell for
    // generic pins it does not have. Each missing pin is reported before the stop, so one run
    // shows the input and output messages together.
    EXPECT_EQ(run_on(*this, "u", [](auto& s) { Fpga_convert::replace_ram_generic_ram(s, s.name); }), 10);
    EXPECT_NE(out.find("ERROR RAM input Pin RADR0 at generic KV_RAMD16 not found!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR RAM input Pin WE at generic KV_RAMD16 not found!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR RAM output Pin O at generic KV_RAMD16 not found!\n"), std::string::npos) << out;
    reset_all();
    import(text, "zede");
    // The same cell goes through the FIFO routine, which announces itself first and names the FIFO
    // in its messages.
    EXPECT_EQ(run_on(*this, "u", [](auto& s) { Fpga_convert::replace_fifo_generic_fifo(s, s.name); }), 10);
    EXPECT_NE(out.find("Replace FIFO\nERROR FIFO input Pin RADR0 at generic KV_RAMD16 not found!\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ERROR FIFO output Pin O at generic KV_RAMD16 not found!\n"), std::string::npos) << out;
}

// ---- FIFO ----

const std::string fifo = R"(module t(c, en, we, bm, off, full, rd);
  input c;
  input en;
  input we;
  input [3:0] bm;
  input [3:0] off;
  output full;
  output [1:0] rd;
  wire [13:0] x;
  KV_FIFO_40K #(.A_WIDTH(WA), .B_WIDTH(WB)) f (.A_CLK(c), .A_EN(en), .B_WE(we), .A_BM({36'h0, bm}),
    .F_ALMOST_FULL_OFFSET({11'h0, off}), .F_ALMOST_EMPTY_OFFSET({11'h0, bm[0], off[2:0]}), .F_FULL(full),
    .F_RD_PTR({x, rd}));
endmodule
)";

// Fills the two width placeholders with numbers. They are in capitals and so differ from the
// signals, and each occurs first as the value of its own parameter.
std::string fifo_widths(const std::string& a, const std::string& b) {
    std::string t = fifo;
    t.replace(t.find("WA"), 2, a);
    t.replace(t.find("WB"), 2, b);
    return t;
}

TEST_F(ReplaceTest, OwnFifoBecomesTheGenericFifo) {
    convert(fifo_widths("36", "36"), "zede");
    EXPECT_NE(out.find("Replace FIFO\n"), std::string::npos);
    EXPECT_EQ(type_of(line_of("f")), "FPGA_FIFO");
    EXPECT_EQ(input("f", "CLKA[0]"), "c");
    EXPECT_EQ(input("f", "GLWEB[0]"), "we");
    // The almost-full offset is placed 20 bits up in WEA, so its bits 0 to 3 arrive at bits 20 to
    // 23.
    EXPECT_EQ(input("f", "WEA[23]"), "off[3]");
    EXPECT_EQ(input("f", "WEA[20]"), "off[0]");
    // bit mask and almost-empty offset share WEA: the later pin has it
    EXPECT_EQ(input("f", "WEA[3]"), "bm[0]");
    EXPECT_EQ(input("f", "WEA[1]"), "off[1]");
    EXPECT_EQ(driver_of("full"), "f:F_FULL[0]");
    EXPECT_EQ(driver_of("rd[1]"), "f:FRD_ADDR[1]");
}

TEST_F(ReplaceTest, FifoWidthsMustAgree) {
    import(fifo_widths("36", "18"), "zede");
    // A push width of 36 against a pop width of 18 stops the import after the FIFO has been
    // announced.
    EXPECT_EQ(replace(), 10);
    EXPECT_NE(out.find("Replace FIFO\nFATAL ERROR: inconsistent FIFO push/pop data widths\n"), std::string::npos)
        << out;
}

// ---- multiplier ----

TEST_F(ReplaceTest, MultiplierOperandsAreSignExtended) {
    // Operand a fills the low 18 of 100 input bits, so its sign bit a[17] must be repeated on bits
    // 18 to 99. Operand b sits at the very top, above 98 zeros.
    convert(R"(module t(a, b, p);
  input [17:0] a;
  input [1:0] b;
  output [35:0] p;
  MULT18X18 u (.A(a), .B({b, 98'h0}), .P(p));
endmodule
)");
    EXPECT_EQ(type_of(line_of("u")), "MULT");
    EXPECT_EQ(input("u", "A[99]"), "a[17]");
    EXPECT_EQ(input("u", "A[18]"), "a[17]");
    EXPECT_EQ(input("u", "A[0]"), "a[0]");
    // the highest bit connected: nothing to extend
    EXPECT_EQ(input("u", "B[99]"), "b[1]");
    EXPECT_EQ(driver_of("p[35]"), "u:P[35]");
    reset_all();
    // The x bits count as unconnected and lie below the connected bit 99, so they stay open:
    // extension goes upward from the highest connected bit and does not fill gaps beneath it.
    convert("module t(a, p);\n  input a;\n  output p;\n  KV_MULT u (.A({a, 99'hx}), .P(p));\nendmodule\n", "zede");
    EXPECT_EQ(input("u", "A[99]"), "a");
    EXPECT_EQ(input("u", "A[98]"), "open");
    EXPECT_EQ(input("u", "B[99]"), "open");  // no connected bit
}

}  // namespace
