// The normal form of the structural Verilog netlist: golden texts of small
// placed netlists, and the cases where the writer must not lose or cut.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "common/outerror.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist_writer_fixture.h"
#include "support/run_tarnu.h"

namespace {

using namespace TestSupport;

// The file from the gate-count line on (the header is the output step's).
std::string body(const std::string& text) {
    const size_t p = text.find("// Gatecount:");
    return p == std::string::npos ? text : text.substr(p);
}

// Upper-case hexadecimal digits in groups of the given sizes joined by "_".
bool hex_groups(const std::string& s, const std::vector<size_t>& groups) {
    size_t i = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0 && (i >= s.size() || s[i++] != '_')) return false;
        for (size_t k = 0; k < groups[g]; ++k, ++i)
            if (i >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i])) || std::islower(static_cast<unsigned char>(s[i])))
                return false;
    }
    return i == s.size();
}

const int32_t plain = kpe(1, 1);  // a gate and a flip-flop in half 1

struct Writer : WriterTest {};

// Ports a[0], a[1], a[3] as the vector [3:0]a, input and output lists with
// ") ;", the position comment, OUT2 without load left out of a plain cell,
// the continuation indent of 17 blanks and " .", .INIT(1'h0), assign out = in.
TEST_F(Writer, ModuleHeadInstanceAndAssignGolden) {
    cell(12, plain, 2);
    port(13, "a[0]", true);
    port(14, "a[1]", true);
    port(15, "a[3]", true);
    port(16, "in", true);
    port(17, "out", false);
    port(18, "q", false);
    conns = {{13, 1, 12, 1}, {16, 1, 12, 2}, {16, 1, 17, 1}, {12, 1, 18, 1}};
    build();
    rec(12).place_pos = {5, -3};
    rec(12).FF_init = 16;
    const std::string text = body(write());
    const std::string comment = "// " + legend(plain, 2) + "      x5y_3\n";
    const std::string cont(17, ' ');
    const size_t c = text.find("KPE_OUT12");
    ASSERT_NE(c, std::string::npos) << text;
    const size_t nl = text.find("\r\n", c);
    const std::string head = "KPE_OUT12  #(.KPE_CFG (80'h", tail = "), .INIT(1'h0)) \r\n";
    const std::string cl = text.substr(c, nl + 2 - c);
    ASSERT_GT(cl.size(), head.size() + tail.size()) << cl;
    EXPECT_EQ(cl.substr(0, head.size()), head);
    EXPECT_EQ(cl.substr(cl.size() - tail.size()), tail);
    EXPECT_TRUE(hex_groups(cl.substr(head.size(), cl.size() - head.size() - tail.size()), {2, 4, 2, 4, 4, 4})) << cl;
    EXPECT_EQ(text.substr(0, c),
              "// Gatecount:      1\n"
              "module top (a , in ,\n"
              "       out , q \n"
              "       ) ;\n"
              "\n"
              "input  [3:0]a;\n"
              "input  in;\n"
              "\n"
              "output out;\n"
              "output q;\n"
              "\n"
              "\n"
              "\n"
              "wire [3:0]a;\n"
              "wire q;\n"
              "wire out;\n"
              "\n" + comment);
    // the net of input port in reaches the cell under the name of the output
    // port it drives, which the assign connects
    EXPECT_EQ(text.substr(nl + 2),
              "_a12 ( .OUT1(q), .IN1(a[0]), .IN2(out), .IN3(1'b0), .IN4(1'b0), .IN5(1'b0), .IN6(1'b0), .IN7(1'b0), "
              ".IN8(1'b0), .CLK(1'b0),\n" +
                  cont +
                  " .EN(1'b0), .SR(1'b0), .CINX(1'b0), .CINY1(1'b0), .CINY2(1'b0), .PINX(1'b0), .PINY1(1'b0), "
                  ".PINY2(1'b0), .RAM_I1(1'b0),\n" +
                  cont + " .RAM_I2(1'b0) );\n"
              "assign     out = in;\n"
              "endmodule\n");
}

TEST_F(Writer, ModuleWithoutPorts) {
    cell(1, plain, 0);
    build();
    const std::string text = body(write());
    EXPECT_NE(text.find("\nmodule top () ;\n\n\n\n\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("endmodule"), std::string::npos);
}

// A special cell keeps its dummy outputs, a plain one drops them; numbers
// agree between the passes, and special cells get no position comment. With
// the debug option a cell on the die core shows its tile.
TEST_F(Writer, DummyOutputsAndDebugTile) {
    cell(1, plain, 0);
    cell(2, plain, 0);
    port(3, "o", false);
    conns = {{1, 1, 3, 1}};
    build();
    rec(2).special_comp = 1;
    rec(1).place_pos = {9, 12};
    Fpga_generic::options._debug = true;
    const std::string text = body(write());
    EXPECT_NE(text.find("// " + legend(plain, 0) + "      x9y12      t_x9y9_x1y4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("_a1 ( .OUT1(o), .IN1(1'b0)"), std::string::npos) << text;
    // line 1 used _d0.._d8 for its nine unloaded outputs
    EXPECT_NE(text.find("_a2 ( .OUT1(_d9), .OUT2(_d10), .COUTX(_d11)"), std::string::npos) << text;
    EXPECT_EQ(text.find("// " + legend(plain, 0) + "      x1y1"), std::string::npos) << text;
    // the debug summary line of a logic cell
    EXPECT_NE(text.find("      t_x9y9_x1y4       _a1   OUT1(s) IN1(0) IN2(0)"), std::string::npos) << text;
}

// Output ports on the constant cell, two and three ports on one net: every
// further port is driven from the port that names the net, never in a ring.
TEST_F(Writer, AssignsOfOutputPorts) {
    cell(1, power_type, 0, 2);
    cell(2, plain, 0);
    port(3, "o0", false);
    port(4, "o1", false);
    port(5, "p1", false);
    port(6, "p2", false);
    port(7, "p3", false);
    conns = {{1, 1, 3, 1}, {1, 2, 4, 1}, {2, 1, 5, 1}, {2, 1, 6, 1}, {2, 1, 7, 1}};
    build();
    const std::string text = body(write());
    const size_t a = text.find("assign");
    ASSERT_NE(a, std::string::npos) << text;
    EXPECT_EQ(text.substr(a),
              "assign     o0 = 1'b0;\n"
              "assign     o1 = 1'b1;\n"
              "assign     p2 = p1;\n"
              "assign     p3 = p1;\n"
              "endmodule\n");
    EXPECT_NE(text.find(".OUT1(p1)"), std::string::npos);
    EXPECT_EQ(text.find("POWER"), std::string::npos);
}

// Inputs: constants and open pins, an open pin of a RAM, an inverted input
// of a multiplier cell and of a plain one, a reference with pin field 0.
TEST_F(Writer, InputTexts) {
    cell(12, plain, 1, 1);
    cell(13, kpe(17, 0), 2);
    cell(14, plain, 3);
    port(15, "z", false);
    conns = {{12, 1, 13, 1, true}, {12, 1, 14, 1, true}, {0, 1, 14, 2}, {0, 0, 14, 3}, {13, 1, 15, 1}};
    build();
    Verilog::reset();
    const std::string text = body(write());
    EXPECT_NE(text.find("_a13 ( .OUT1(z), .IN1(~na12_1), .IN2(1'b0)"), std::string::npos) << text;
    EXPECT_NE(text.find("_a14 ( .IN1(na12_1), .IN2(1'b1), .IN3(1'b0), .IN4(1'b0)"), std::string::npos) << text;
    Verilog::state.Net = store.get();
    std::string t;
    Verilog::Write_Eingang(Verilog::state, 0, "FPGA_RAM", false, t);
    EXPECT_EQ(t, "1'b1");
    Verilog::Write_Eingang(Verilog::state, 0, "KV_SERDES", false, t);
    EXPECT_EQ(t, "1'b1");
    Verilog::Write_Eingang(Verilog::state, 12 * 512, "KPE_OUT12", false, t);
    EXPECT_EQ(t, "na12_1");
}

// An error message of an earlier step leaves the netlist whole.
TEST_F(Writer, EarlierErrorLeavesTheNetlistWhole) {
    cell(1, plain, 0);
    port(2, "o", false);
    conns = {{1, 1, 2, 1}};
    build();
    Outerror::state.error = true;
    Outerror::state.fatal = true;
    const std::string text = body(write());
    EXPECT_NE(text.find("_a1 ( .OUT1(o)"), std::string::npos) << text;
    EXPECT_NE(text.find("endmodule\n"), std::string::npos) << text;
}

TEST_F(Writer, DriverWithoutNetlineStopsWithExitCode4) {
    cell(1, plain, 1);
    cell(2, plain, 0);
    port(3, "o", false);
    conns = {{2, 1, 1, 1}, {1, 1, 3, 1}};
    build();
    (*store)[2].p.reset();  // the driver's netline is gone
    EXPECT_EQ(stop_code([&] { write(); }), 4);
    EXPECT_NE(console.find("FATAL ERROR: 2 has NIL-Pointer"), std::string::npos) << console;
}

// 70 blocks, one of them with 600 pins: every block and every pin is written.
TEST_F(Writer, BlocksAndTheirPinsGrow) {
    cell(1, plain, 0);
    int32_t L = 2;
    first_signal = 2;
    for (int b = 1; b <= 70; ++b) {
        const int pins = b == 1 ? 600 : 1;
        for (int p = 0; p < pins; ++p) {
            block_pin(L, "blk" + std::to_string(b), "s" + std::to_string(p), false);
            conns.push_back({1, 1, L, 1});
            ++L;
        }
    }
    build();
    const std::string text = body(write());
    EXPECT_NE(text.find(" _b70 ("), std::string::npos);
    EXPECT_EQ(text.find(" _b71 ("), std::string::npos);
    EXPECT_NE(text.find(".s599(na1_1)"), std::string::npos);
    size_t count = 0;
    for (size_t p = 0; (p = text.find("(na1_1)", p)) != std::string::npos; ++p) ++count;
    EXPECT_EQ(count, 600u + 69u + 1u);  // and the driving cell
    EXPECT_EQ(console.find("FATAL"), std::string::npos) << console;
}

struct Params : WriterTest {
    std::string clause(int32_t L, const std::string& cell_name) {
        std::string name = cell_name;
        int32_t index = 0;
        Verilog::SearchComponent(name, 255, index, Libconst::ZEDE_KPE, 0);
        return Verilog::param_clause(Verilog::state, L, Libconst::state.NameTabEntry);
    }
};

TEST_F(Params, ValuesOfConfigurationPins) {
    for (int32_t L = 1; L <= 6; ++L) cell(L, generic_type("KV_PLL"), 0);
    build();
    Verilog::state.Net = store.get();
    rec(1).p_cfg_arr.emplace(Lib_fpga::Tbyte_arr{2, 0x12, 0xAB});
    Lib_fpga::Tbyte_arr twelve{12};
    for (uint8_t k = 1; k <= 12; ++k) twelve.push_back(k);
    rec(2).p_cfg_arr.emplace(twelve);
    rec(4).p_cfg_arr.emplace(Lib_fpga::Tbyte_arr{1, 0x5A});
    rec(5).p_cfg_arr.emplace(Lib_fpga::Tbyte_arr{1, 0x5A});
    Lib_fpga::Tbyte_arr init(5120);
    for (size_t k = 0; k < init.size(); ++k) init[k] = static_cast<uint8_t>(k % 251);
    rec(5).p_ram_params_AB = std::make_shared<Lib_fpga::Tram_params_AB>();
    rec(5).p_ram_params_AB->p_init_arr = init;
    struct Case {
        int32_t line;
        std::string cell;
        std::string clause;
    };
    for (const Case& c : {Case{1, "KV_PLL", "#(.PLL_CFG (16'hAB_12)) \r\n"},
                          Case{2, "DCM", "#(.DCM_CFG (96'h0C0B0A090807060504030201)) \r\n"},
                          Case{3, "KV_CFG_CTRL", ""}, Case{3, "KV_USR_RSTN", ""},
                          Case{4, "FPGA_RAM", "#(.RAM_CFG (8'h5A)) \r\n"},
                          Case{6, "KV_PLL", "#(.PLL_CFG (0'h)) \r\n"}})
        EXPECT_EQ(clause(c.line, c.cell), c.clause) << c.cell;
    // a block RAM with its contents: INIT_00 .. INIT_7F, the highest byte of each row first
    const std::string ram = clause(5, "FPGA_RAM");
    auto row = [&](size_t i) {
        std::string s = "             .INIT_";
        const char* hex = "0123456789ABCDEF";
        s += hex[i >> 4];
        s += hex[i & 15];
        s += "(320'h";
        for (size_t b = 40; b >= 1; --b) {
            char buf[3];
            std::snprintf(buf, sizeof buf, "%02x", init[i * 40 + b - 1]);
            s += buf;
        }
        return s + ")";
    };
    std::string expected = "#(.RAM_CFG (8'h5A)";
    for (size_t i = 0; i < 128; ++i) expected += ",\n" + row(i);
    EXPECT_EQ(ram, expected + ") \r\n");
    EXPECT_NE(ram.find(".INIT_7F(320'h"), std::string::npos);
    // an IO buffer pads its bytes to nine
    Lib_fpga::Tpin_array pins(1);
    model->Pin_array = &pins;
    rec(6).pinarr_idx = 0;
    std::string v;
    ASSERT_TRUE(Verilog::Gen_CFG(Verilog::state, 6, "BUF_CFG", v));
    EXPECT_EQ(v.substr(0, 6), "72'h00") << v;
    EXPECT_TRUE(hex_groups(v.substr(4), {18})) << v;
    model->Pin_array = nullptr;
    // a DCM with more bytes than its 96-bit value holds stops the run
    twelve.push_back(13);
    twelve[0] = 13;
    rec(2).p_cfg_arr.emplace(twelve);
    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { clause(2, "DCM"); }), 4);
    EXPECT_NE(cap.text().find("FATAL ERROR: DCM"), std::string::npos) << cap.text();
}

TEST(StuckLegend, PinStates) {
    std::string s = "// C_OR/D///      x1y1     KPE_OUT12  _a1 ( .OUT1(q), .OUT2(_d0), .IN1(1'b0), .IN2(1'b1), .IN3() );";
    Verilog::format_stuck_legend(s);
    EXPECT_EQ(s, "// C_OR/D///      x1y1       _a1   OUT1(s) OUT2(u) IN1(0) IN2(1) IN3(u)");
}

struct Corrections : NetlistTest {};

// The port-list corrections: busdi/busdo become one inout, the first
// NandTree input goes.
TEST_F(Corrections, BidirectionalMergeAndNandTree) {
    auto& st = Newnet::state;
    st.InSigNames = {"", "a", "busdi_x", "busdi_y", "NandTree", "nandtree", " "};
    st.OutSigNames = {"", "busdo_x", "q", " "};
    st.BiSigNames = {"", "pad", " "};
    Verilog::Bibuf_io_correct();
    Verilog::Del_NANDTREE_input();
    EXPECT_EQ(st.InSigNames, (Caeconst::name_arr{"", "a", "busdi_y", "nandtree", " "}));
    EXPECT_EQ(st.OutSigNames, (Caeconst::name_arr{"", "q", " "}));
    EXPECT_EQ(st.BiSigNames, (Caeconst::name_arr{"", "pad", "busdo_x", " "}));
}

TEST(BusNames, VectorPortsAndBusGroups) {
    struct Case {
        Caeconst::name_arr in;
        Caeconst::name_arr out;
    };
    for (const Case& c : {
             Case{{"", "a[0]", "a[1]", "a[3]", " "}, {"", "[3:0]a", " "}},
             Case{{"", "b[5]", " "}, {"", "[5:5]b", " "}},
             Case{{"", "p[1]", "pq[2]", " "}, {"", "[1:1]p", "[2:2]pq", " "}},
             Case{{"", "x", "x[2]", "y", "x[0]", " "}, {"", "x", "[2:0]x", "y", " "}},
             Case{{"", " "}, {"", " "}},
         }) {
        Caeconst::name_arr got;
        Verilog::convert_bus(c.in, got);
        EXPECT_EQ(got, c.out);
    }
    // a bus declared ascending keeps its direction; a name that only starts
    // like it does not
    Caeconst::name_arr got;
    Verilog::convert_bus({"", "rev[0]", "rev[7]", "revx[1]", "revx[0]", "d[3]", "d[0]", " "}, got, {"rev"});
    EXPECT_EQ(got, (Caeconst::name_arr{"", "[0:7]rev", "[1:0]revx", "[3:0]d", " "}));
    // DIA[1] and DIA[0] on x and y give .DIA({x, y}); a group ends its line
    Verilog::TWriter_globals w;
    Libconst::TNameTabEntry e;
    e.P = {"", "DIA[1]", "DIA[0]", "CLK", ""};
    w.first_in_line = true;
    Verilog::add_connection(w, e, 1, "x");
    Verilog::add_connection(w, e, 2, "y");
    EXPECT_EQ(w.l_str, " .DIA({x, y})");
    w.disable_output = true;
    Verilog::add_connection(w, e, 3, "c");
    EXPECT_EQ(w.l_str, " .CLK(c)");
    bool b1 = false, b2 = false;
    e.P = {"", "CLK0_0", "CLK0_90", ""};
    Verilog::Check_bus(e, 1, b1, b2);
    EXPECT_FALSE(b1 || b2);
}

}  // namespace

namespace {

// Three output ports on one net, simulated in Icarus with a stand-in logic
// cell that passes IN1 to OUT1: each port follows the input, none is X.
struct NetlistSim : TestSupport::WriterTest {};

TEST_F(NetlistSim, ThreePortsOnOneNetFollowTheirDriver) {
    const std::string iverilog = TestSupport::find_program("iverilog"), vvp = TestSupport::find_program("vvp");
    if (iverilog.empty() || vvp.empty()) GTEST_SKIP() << "iverilog not installed";
    cell(1, kpe(1, 1), 1);
    port(2, "i", true);
    port(3, "p1", false);
    port(4, "p2", false);
    port(5, "p3", false);
    conns = {{2, 1, 1, 1}, {1, 1, 3, 1}, {1, 1, 4, 1}, {1, 1, 5, 1}};
    build();
    write();
    const std::string stub = dir.path() + "/stub.v", tb = dir.path() + "/tb.v";
    std::ofstream(stub) << "module KPE_OUT12 #(parameter [79:0] KPE_CFG = 0, parameter [0:0] INIT = 0)\n"
                           "  (input IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, CLK, EN, SR, CINX, CINY1, CINY2,\n"
                           "   input PINX, PINY1, PINY2, RAM_I1, RAM_I2,\n"
                           "   output OUT1, OUT2, COUTX, COUTY1, COUTY2, POUTX, POUTY1, POUTY2, RAM_O1, RAM_O2);\n"
                           "  assign OUT1 = IN1;\n"
                           "endmodule\n";
    std::ofstream(tb) << "module tb;\n  reg i;\n  wire p1, p2, p3;\n  top dut(.i(i), .p1(p1), .p2(p2), .p3(p3));\n"
                         "  initial begin\n    i = 1; #1 $display(\"%b%b%b\", p1, p2, p3);\n"
                         "    i = 0; #1 $display(\"%b%b%b\", p1, p2, p3);\n  end\nendmodule\n";
    const auto c = TestSupport::run_program(
        iverilog, {"-o", dir.path() + "/sim.vvp", tb, dir.path() + "/top_00.v", stub}, dir.path(), 60);
    ASSERT_EQ(c.exit_code, 0) << c.output;
    const auto r = TestSupport::run_program(vvp, {dir.path() + "/sim.vvp"}, dir.path(), 60);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("111\n000\n"), std::string::npos) << r.output;
}

}  // namespace
