// Instance statement parser of the import.
#include <gtest/gtest.h>

#include <string>

#include "convert/convert_fixture.h"

namespace {

using M = Caeconst::Tsource_lib_mode;
using TestSupport::ConvertTest;
namespace FC = Fpga_convert;

// Writes each parameter as name=text/number plus a blank, so expected strings end in a blank. The
// name keeps its leading dot, and the text shows what was read where the number falls back to 0.
std::string params(const Fkt_ag::TComponent& c) {
    std::string s;
    for (const auto& p : c.param) s += p.typ_str + "=" + p.wert_str + "/" + std::to_string(p.wert) + " ";
    return s;
}

TEST_F(ConvertTest, DefparamAndInstanceParametersOfIse) {
    load(M::is_ISE, "");
    auto& st = FC::state;
    EXPECT_TRUE(parse("defparam u1.INIT = 16'h8000;"));
    EXPECT_TRUE(parse("defparam u1.WIDTH = 16;"));
    // Entry 0 is no parameter: its wert holds the count, here 2, and the parameters start at 1.
    ASSERT_EQ(st.array_param.size(), 3u);
    EXPECT_EQ(st.array_param[0].wert, 2u);
    EXPECT_EQ(st.array_param[1].name, "u1");
    EXPECT_EQ(st.array_param[1].typ_str, ".INIT");
    EXPECT_EQ(st.array_param[1].wert_str, "16'h8000");
    EXPECT_EQ(st.array_param[1].wert, 32768u);
    EXPECT_EQ(st.array_param[2].wert, 16u);  // a plain decimal, as in a #(...) list

    EXPECT_TRUE(parse("X_LUT4 #(.INIT(16'hABCD)) u2 (.ADR0(a), .ADR1(b), .ADR2(c), .ADR3(d), .O(y));"));
    ASSERT_EQ(st.komp_anz, 1);
    const auto& c = st.array_comp[1];
    EXPECT_EQ(c.name, "u2");
    EXPECT_EQ(c.typ, "X_LUT4");
    EXPECT_EQ(c.index, 37);
    EXPECT_EQ(c.use, 1);
    // Only the instance's own #(...) list lands here; the defparam values for u1 stay in
    // array_param.
    EXPECT_EQ(params(c), ".INIT=16'hABCD/43981 ");
    EXPECT_EQ(pins(st.array_ein), "ADR0=a ADR1=b ADR2=c ADR3=d");
    // Inputs and outputs are numbered separately, each from 1: ADR3 is input 4, while O is output
    // 1.
    EXPECT_EQ(st.array_ein[4].einaus, 4);
    EXPECT_EQ(pins(st.array_aus), "O=y");
    EXPECT_EQ(st.array_aus[1].einaus, 1);
    // Entry 0 carries the number of entries in comp, which is why pins() starts at 1.
    EXPECT_EQ(st.array_ein[0].comp, 4u);

    EXPECT_TRUE(parse("X_IPAD p1 (.PAD(in1));"));
    ASSERT_EQ(st.array_pads.size(), 2u);
    // The pad is named after the connected wire in1, not after the instance p1.
    EXPECT_EQ(st.array_pads[1].name, "in1");
    EXPECT_EQ(st.array_comp[2].use, 0);
    // endmodule returns false without setting an error bit, so false alone does not mean a
    // failure.
    EXPECT_FALSE(parse("endmodule"));
    EXPECT_EQ(st.fehler, 0u);
}

TEST_F(ConvertTest, YosysParameterValues) {
    load(M::is_YoSys, "");
    EXPECT_TRUE(parse("FDRE #(.INIT(1'hx)) r (.C(c), .CE(1'h1), .D(d), .Q(q), .R(1'h0));"));
    EXPECT_TRUE(parse("LUT3 #(.INIT(32'd150)) l (.I0(a), .I1(b), .I2(c), .O(y));"));
    EXPECT_TRUE(parse("LUT6 #(.INIT(64'h6996966996696996)) l6 (.I0(a), .O(y6));"));
    EXPECT_TRUE(parse("RAMB18E1 #(.INIT_00(256'h00ff), .SRVAL_A(18'hxxxx0), .RAM_MODE(\"TDP\"), .READ_WIDTH_A(18)) "
                      "m (.CLKARDCLK(c));"));
    const auto& st = FC::state;
    // A value with x digits keeps its text but counts as 0.
    EXPECT_EQ(params(st.array_comp[1]), ".INIT=1'hx/0 ");
    EXPECT_EQ(params(st.array_comp[2]), ".INIT=32'd150/150 ");
    EXPECT_EQ(params(st.array_comp[3]), ".INIT=64'h6996966996696996/7608434000728254870 ");
    // The 256-bit constant also has the number 0 although its digits are small, so code that needs
    // such a value must use the text. A quoted string loses its quotes.
    EXPECT_EQ(params(st.array_comp[4]), ".INIT_00=256'h00ff/0 .SRVAL_A=18'hxxxx0/0 .RAM_MODE=TDP/0 .READ_WIDTH_A=18/18 ");
    EXPECT_EQ(st.array_comp[1].typ, "FDRE");
    // Instances append to one shared input array, so the LUT3 pins follow those of the FDRE. Q is
    // missing because outputs go to array_aus, and 1'h0 is rewritten as 1'b0.
    EXPECT_EQ(pins(st.array_ein).substr(0, 40), "C=c CE=1'b1 D=d R=1'b0 I0=a I1=b I2=c I0");
    EXPECT_EQ(st.fehler, 0u);
}

TEST_F(ConvertTest, YosysConnectionForms) {
    load(M::is_YoSys, "");
    // Declares both names as buses 3 down to 0, so that a bare name in a connection can be spread
    // over its bits.
    FC::INSERT_WIRE("s", 3, 0);
    FC::INSERT_WIRE("\\w.b", 3, 0);
    auto& st = FC::state;
    EXPECT_TRUE(parse("CARRY4 c (.CI(1'h0), .CO(co[7:4]), .CYINIT(1'hx), .DI({ 1'h0, a[2:0] }), .O(), "
                      ".S(s));"));
    // The leftmost part of a concatenation is the most significant: 1'h0 lands on DI[3] and a[2:0]
    // on DI[2] to DI[0]. Bits are listed from 0 upwards, whatever the order in the text.
    EXPECT_EQ(pins(st.array_ein),
              "CI=1'b0 CYINIT=1'bx DI[0]=a[0] DI[1]=a[1] DI[2]=a[2] DI[3]=1'b0 S[0]=s[0] S[1]=s[1] S[2]=s[2] "
              "S[3]=s[3]");
    EXPECT_EQ(pins(st.array_aus), "CO[0]=co[4] CO[1]=co[5] CO[2]=co[6] CO[3]=co[7]");
    EXPECT_EQ(st.array_aus[1].einaus, 4);  // CO[3] is listed first
    // Drops the entries checked so far but keeps entry 0, which pins() skips.
    st.array_ein.resize(1);
    st.array_aus.resize(1);
    // an undeclared whole bus takes the pin's width; ascending ranges and escaped buses
    EXPECT_TRUE(parse("CARRY4 d (.DI(t), .S(u[0:3]), .O(\\w.b ));"));
    // In u[0:3] the rightmost bit u[3] is the least significant, so it meets S[0].
    EXPECT_EQ(pins(st.array_ein), "DI[0]=t[0] DI[1]=t[1] DI[2]=t[2] DI[3]=t[3] S[0]=u[3] S[1]=u[2] S[2]=u[1] "
                                  "S[3]=u[0]");
    // The blank before the index must stay, since it ends an escaped Verilog name.
    EXPECT_EQ(pins(st.array_aus), "O[0]=\\w.b [0] O[1]=\\w.b [1] O[2]=\\w.b [2] O[3]=\\w.b [3]");
    st.array_ein.resize(1);
    EXPECT_TRUE(parse("LUT1 e (.I0(\\mem[9] [3]), .O(\\q ));"));
    // Here [9] belongs to the escaped name and only [3] after the blank selects a bit.
    EXPECT_EQ(pins(st.array_ein), "I0=\\mem[9] [3]");
    EXPECT_EQ(st.fehler, 0u);
    // GND cells become constant assigns and keep no component
    const int32_t before = st.komp_anz;
    EXPECT_TRUE(parse("GND g (.G(w1));"));
    EXPECT_EQ(st.komp_anz, before);
    ASSERT_EQ(st.assign_arr.size(), 1u);
    // str[0] holds the source of the assign and str[1] the wire it drives.
    EXPECT_EQ(st.assign_arr[0].str[0], "1'b0");
    EXPECT_EQ(st.assign_arr[0].str[1], "w1");
    EXPECT_EQ(st.assign_arr[0].idx, 2);
    // IBUF found through its alias, recorded under the written name
    EXPECT_TRUE(parse("IBUF i (.I(pad), .O(x));"));
    EXPECT_EQ(st.array_comp[static_cast<size_t>(st.komp_anz)].typ, "IBUF");
    EXPECT_EQ(st.array_comp[static_cast<size_t>(st.komp_anz)].index, 67);
}

// An unsized number takes the width of its pin, as in Verilog, when the bits
// it loses are zeros; a wider value does not fit.
TEST_F(ConvertTest, UnsizedNumbersTakeTheWidthOfTheirPin) {
    load(M::is_YoSys, "");
    auto& st = FC::state;
    EXPECT_TRUE(parse("LUT2 l (.I0(0), .I1('b1), .O(y));"));
    EXPECT_EQ(pins(st.array_ein), "I0=1'b0 I1=1'b1");
    EXPECT_TRUE(parse("CARRY4 c (.S(5), .DI('hx));"));
    // The offset 16 skips the two LUT2 pins of 8 characters each. 5 is binary 0101, so S[0] and
    // S[2] are 1, and a single x digit fills all four bits of DI.
    EXPECT_EQ(pins(st.array_ein).substr(16), "S[0]=1'b1 S[1]=1'b0 S[2]=1'b1 S[3]=1'b0 DI[0]=1'bx DI[1]=1'bx DI[2]=1'bx "
                                             "DI[3]=1'bx");
    EXPECT_EQ(st.fehler, 0u);
    Console::Capture cap;
    // 2 is binary 10, so one bit would lose a set bit. The message gives 32, the width of an
    // unsized number.
    parse("LUT2 m (.I0(2), .I1(a), .O(z));");
    EXPECT_NE(cap.text().find("FATAL ERROR: (1): Pin I0 of component LUT2 takes one bit, not 32: 2"), std::string::npos)
        << cap.text();
}

TEST_F(ConvertTest, VireonBidirectionalBufferAndFoldedGates) {
    load(M::is_ZEDE_Vireon, "");
    auto& st = FC::state;
    EXPECT_TRUE(parse("KV_IOBUF b (.A(o), .T(t), .Y(i), .IO(pad1));"));
    // One IO connection yields two entries: input IS reading pad1#_I and output IO driving pad1.
    EXPECT_EQ(pins(st.array_ein), "A=o T=t IS=pad1#_I");
    EXPECT_EQ(st.array_ein[3].einaus, 3);
    EXPECT_EQ(pins(st.array_aus), "Y=i IO=pad1");
    EXPECT_EQ(st.array_aus[2].einaus, 2);
    EXPECT_TRUE(parse("KV_AND3 g (.I0(a), .I1(b), .I2(c), .O(y));"));
    // The gate is recorded under the folded type, without its input count.
    EXPECT_EQ(st.array_comp[2].typ, "KV_AND");
    EXPECT_TRUE(parse("KV_CFG_CTRL cfg (.DATA(d), .CLK(c));"));
    EXPECT_EQ(st.except_type.count(st.array_comp[3].index), 1u);
    EXPECT_EQ(st.array_ein.back().pinname, "CLK");
    // DATA takes eight entries although d is a bare undeclared name. With CLK last, DATA[0] is
    // ninth from the end.
    EXPECT_EQ(st.array_ein[st.array_ein.size() - 9].pinname, "DATA[0]");
    EXPECT_EQ(st.fehler, 0u);
}

TEST_F(ConvertTest, StatementErrorsNameLineAndText) {
    // bit is the exact value of fehler after the statement: 0x10 for an unknown component, 0x40
    // for a bad connection, parameter list or defparam. The (1) in the messages is the line number
    // that parse() sets.
    const struct {
        const char* stmt;
        const char* message;
        uint64_t bit;
    } cases[] = {
        {"DSP48E1 d (.A(a));", "FATAL ERROR: (1): Component DSP48E1 not found!", 0x10},
        {"LUT2 l (.I0(a), .I5(b), .O(y));", "FATAL ERROR: (1): Component LUT2 has no port name: I5", 0x40},
        {"LUT2 l (a, b, y);", "FATAL ERROR: (1): Component LUT2: ports must be connected by name: LUT2 l (a, b, y);",
         0x40},
        {"LUT2 l (.I0(a[1:0]), .O(y));", "FATAL ERROR: (1): Pin I0 of component LUT2 takes one bit, not 2: a[1:0]",
         0x40},
        {"CARRY4 c (.S(5'h1f));", "FATAL ERROR: (1): Connection of pin S of component CARRY4 is wider than the pin: 5'h1f",
         0x40},
        {"LUT1 l (.I0(a[k]), .O(y));", "FATAL ERROR: (1): Cannot read the connection of pin I0: a[k]", 0x40},
        {"LUT1 #(8) l (.I0(a), .O(y));", "FATAL ERROR: (1): Invalid parameter list: #(8)", 0x40},
        {"defparam nodot = 1;", "FATAL ERROR: (1): Invalid defparam statement: defparam nodot = 1;", 0x40},
        {"wire late;", "FATAL ERROR: (1): Component wire not found!", 0x10},
        {"x;", "FATAL ERROR: (1): Component x; not found!", 0x10},
    };
    for (const auto& c : cases) {
        // The cases share one test body, so the state is reset by hand; error bits left by the
        // case before would break the exact comparison. load() has to follow the reset, as it sets
        // up the library and mode again.
        SetUp();
        load(M::is_YoSys, "");
        // A new capture for each case keeps an earlier message from satisfying the search.
        Console::Capture cap;
        parse(c.stmt);
        EXPECT_NE(cap.text().find(c.message), std::string::npos) << cap.text();
        EXPECT_EQ(FC::state.fehler, c.bit) << c.stmt;
    }
    SetUp();
    load(M::is_YoSys, "");
    Console::Capture cap;
    EXPECT_TRUE(parse("LUT2 l (.I0(a), .I1(), .O(y));"));  // an open pin is left out, the rest is read
    EXPECT_EQ(pins(FC::state.array_ein), "I0=a");
    EXPECT_EQ(pins(FC::state.array_aus), "O=y");
}

}  // namespace
