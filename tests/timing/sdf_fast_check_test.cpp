// The checker of the fast-simulation SDF on a small hand-made file: the sound
// text passes, and each kind of fault put into it is found.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/sdf_check.h"

namespace {

using namespace TestSupport;

// The faults below are made by searching for exact pieces of this text, so a change to its spacing
// or values must be repeated in their patterns. It has one cell for each case the checker tells
// apart: a part with only paths, a storage part with checks, a T register without checks, a RAM
// with checks but no delays, and an output buffer.
const std::string sound =
    "(DELAYFILE\n"
    "  (SDFVERSION \"3.0\")\n"
    "  (DESIGN \"top_00\")\n"
    "  (DATE \"2026-12-15 19:00:00\")\n"
    "  (VENDOR \"Korvane\")\n"
    "  (PROGRAM \"Korvane SDF Writer\")\n"
    "  (VERSION \"3.0\")\n"
    "  (DIVIDER /)\n"
    "  (VOLTAGE 1.14)\n"
    "  (TIMESCALE 1 ps)\n"
    "//  TIMING MODE: WORST SPEED\n"
    " // C_AND/D///    Pos: x1y2\n"
    "  (CELL (CELLTYPE \"C_AND\")\n"
    "    (INSTANCE _a1_1)\n"
    "      (DELAY\n"
    "        (ABSOLUTE\n"
    "          (PORT IN5 (1:2:3)(4:5:6))\n"
    "        // delay pathes of KPE part\n"
    "          (IOPATH IN5 OUT (7:8:9)(7:8:9))  // in 5 out 1\n"
    "    )))\n"
    "  (CELL (CELLTYPE \"C_D\")\n"
    "    (INSTANCE _a1_2)\n"
    "      (DELAY\n"
    "        (ABSOLUTE\n"
    "          (PORT CLK (1:1:1)(2:2:2))\n"
    "          (IOPATH CLK OUT (3:3:3)(3:3:3))  // in 9 out 1\n"
    "    ))\n"
    "     (TIMINGCHECK \n"
    "        (PERIOD (posedge CLK) (2:2:2))\n"
    "        (WIDTH (negedge CLK) (1:1:1))\n"
    "        (WIDTH (posedge CLK) (1:1:1))\n"
    "        (WIDTH (negedge SR) (1:1:1))\n"
    "        (WIDTH (posedge SR) (1:1:1))\n"
    "        (SETUPHOLD (posedge D_IN)  (posedge CLK) (1:1:1) (1:1:1))\n"
    "        (SETUPHOLD (negedge D_IN)  (posedge CLK) (1:1:1) (1:1:1))\n"
    "        (SETUPHOLD (posedge EN) (posedge CLK) (1:1:1) (1:1:1))\n"
    "        (SETUPHOLD (negedge EN) (posedge CLK) (1:1:1) (1:1:1))\n"
    "        (RECREM (posedge SR) (posedge CLK) (1:1:1) (1:1:1))\n"
    "     )\n"
    "  )\n"
    " // C_OR/T///    Pos: x3y4\n"
    "  (CELL (CELLTYPE \"C_T\")\n"
    "    (INSTANCE _a2_2)\n"
    "      (DELAY\n"
    "        (ABSOLUTE\n"
    "          (PORT CLK (5:5:5)(5:5:5))\n"
    "    )))\n"
    " // FPGA_RAM    Pos: x5y6\n"
    "  (CELL (CELLTYPE \"FPGA_RAM\")\n"
    "// internal delay pathes\n"
    "    (INSTANCE _a3)\n"
    "        (TIMINGCHECK\n"
    "          (WIDTH (posedge CLKA[0]) (1:1:1)) // merged_entry: 3\n"
    "        ))\n"
    " // OBF    Pos: x0y4\n"
    "  (CELL (CELLTYPE \"KPE_OBF\")\n"
    "    (INSTANCE _a4)\n"
    "      (DELAY\n"
    "        (ABSOLUTE\n"
    "          (PORT A (6:6:6)(6:6:6))\n"
    "// internal delay pathes\n"
    "          (IOPATH A O (7:7:7)(7:7:7))\n"
    "    )))\n"
    ")\n"
    "// \n"
    "// \n"
    "// Min/Max-Timing\n"
    "//            4/1      1  min:    6  max:    6\n";

// Builds the expectation that fits the sound text. Each call returns a new object, so a fault can
// alter its copy without affecting the next.
FastSdfExpect expect() {
    FastSdfExpect x;
    x.design = "top_00";
    x.timing_mode = "WORST SPEED";
    // C_CPlines _a1_6 has no CELL in the text. It is listed as an instance and excused through
    // without_lines, so clearing that set makes it a missing cell.
    x.instances = {{"C_AND", "_a1_1"}, {"C_D", "_a1_2"},        {"C_T", "_a2_2"},   {"FPGA_RAM", "_a3"},
                   {"KPE_OBF", "_a4"}, {"C_CPlines", "_a1_6"}};
    x.without_lines = {"_a1_6"};
    // The keys name the whole cell, not its part: the PORT lines of both _a1_1 and _a1_2 are
    // looked up under _a1.
    x.timing_ports = {{{"_a1", "IN5"}, "(1:2:3)(4:5:6)"},
                      {{"_a1", "CLK"}, "(1:1:1)(2:2:2)"},
                      {{"_a2", "CLK"}, "(5:5:5)(5:5:5)"},
                      {{"_a4", "A"}, "(6:6:6)(6:6:6)"}};
    return x;
}

// Replaces the first match only and works on a copy, so the sound text stays intact. A pattern
// that no longer occurs fails the test here; otherwise the unchanged text would look like a fault
// the checker had missed.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const size_t k = s.find(from);
    EXPECT_NE(k, std::string::npos) << from;
    if (k != std::string::npos) s.replace(k, from.size(), to);
    return s;
}

// Joins the findings into one string, so that no findings compares equal to "" and a failure
// prints them in full.
std::string all(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    return s;
}

TEST(SdfFastCheck, SoundTextPasses) {
    EXPECT_EQ(all(check_fast_sdf(sound, expect())), "");
    const auto ports = sdf_port_values(sound);
    // Unlike the expected timing ports, this map is keyed by the full instance name with its part
    // number.
    EXPECT_EQ(ports.at({"_a1_2", "CLK"}), "(1:1:1)(2:2:2)");
    // One entry for each PORT line: IN5, the CLK of _a1_2, the CLK of _a2_2, and A.
    EXPECT_EQ(ports.size(), 4u);
}

TEST(SdfFastCheck, EachFaultIsFound) {
    // A fault changes the text, the expectation, or both; a null function leaves its side as it
    // is. The finding is a fragment that must occur in the checker's messages.
    struct Fault {
        const char* what;
        std::function<std::string(const std::string&)> edit;
        std::function<void(FastSdfExpect&)> expect_edit;
        const char* finding;
    };
    // The line counts in the messages include the opening and closing lines of a TIMINGCHECK. The
    // C_D block has 1 + 1 PERIOD + 4 WIDTH + 4 SETUPHOLD + 1 RECREM + 1 = 12, so dropping RECREM
    // leaves 11.
    const Fault faults[] = {
        {"unbalanced", [](const std::string& s) { return replaced(s, "          (PORT CLK (5:5:5)(5:5:5))\n", "          (PORT CLK (5:5:5)(5:5:5)\n"); },
         nullptr, "not balanced"},
        {"a cell closed twice", [](const std::string& s) { return replaced(s, "    )))\n  (CELL (CELLTYPE \"C_D\")", "    ))))\n  (CELL (CELLTYPE \"C_D\")"); },
         nullptr, "closing parenthesis"},
        {"type of another module", [](const std::string& s) { return replaced(s, "\"C_T\"", "\"C_L\""); }, nullptr,
         "no instance of that module"},
        {"instance twice", [](const std::string& s) { return replaced(s, "(INSTANCE _a2_2)", "(INSTANCE _a1_2)"); },
         nullptr, "twice"},
        {"instance missing", nullptr, [](FastSdfExpect& x) { x.without_lines.clear(); }, "no CELL for C_CPlines _a1_6"},
        {"part path without its positions",
         [](const std::string& s) { return replaced(s, "(3:3:3))  // in 9 out 1", "(3:3:3))"); }, nullptr,
         "does not end with"},
        {"storage part short of a check",
         [](const std::string& s) { return replaced(s, "        (RECREM (posedge SR) (posedge CLK) (1:1:1) (1:1:1))\n", ""); },
         nullptr, "11 TIMINGCHECK lines, its kind 12"},
        {"T register with checks",
         [](const std::string& s) {
             // One parenthesis moves from the end of the DELAY to after the new block, so the cell
             // stays balanced and the fault lies in the checks alone. The added block counts as 3
             // lines: opening, WIDTH and closing.
             return replaced(s, "          (PORT CLK (5:5:5)(5:5:5))\n    )))\n",
                             "          (PORT CLK (5:5:5)(5:5:5))\n    ))\n     (TIMINGCHECK \n"
                             "        (WIDTH (negedge SR) (1:1:1))\n     )\n  )\n");
         },
         nullptr, "has 3 TIMINGCHECK lines, its kind 0"},
        {"PORT value differs", [](const std::string& s) { return replaced(s, "(PORT IN5 (1:2:3)(4:5:6))", "(PORT IN5 (1:2:3)(4:5:7))"); },
         nullptr, "the timing SDF has (1:2:3)(4:5:6)"},
        {"PORT of a pin the timing SDF lacks", [](const std::string& s) { return replaced(s, "(PORT IN5 ", "(PORT IN6 "); },
         nullptr, "has no PORT IN6 of _a1"},
        {"PORT in the Icarus form", nullptr, [](FastSdfExpect& x) { x.icarus = true; }, "PORT entry in the Icarus form"},
        {"PORT after the paths",
         [](const std::string& s) {
             // The added PORT repeats the pin and value of the correct one, so its value agrees
             // with the timing SDF and its position is what is wrong.
             return replaced(s, "          (IOPATH IN5 OUT (7:8:9)(7:8:9))  // in 5 out 1\n",
                             "          (IOPATH IN5 OUT (7:8:9)(7:8:9))  // in 5 out 1\n          (PORT IN5 (1:2:3)(4:5:6))\n");
         },
         nullptr, "after the IOPATH"},
        {"an empty ABSOLUTE", [](const std::string& s) { return replaced(s, "          (PORT CLK (5:5:5)(5:5:5))\n", ""); },
         nullptr, "an empty ABSOLUTE"},
        {"an empty TIMINGCHECK of the RAM",
         [](const std::string& s) { return replaced(s, "          (WIDTH (posedge CLKA[0]) (1:1:1)) // merged_entry: 3\n", ""); },
         nullptr, "an empty TIMINGCHECK"},
        {"other design", nullptr, [](FastSdfExpect& x) { x.design = "other_00"; }, "DESIGN"},
        {"no Min/Max block", [](const std::string& s) { return s.substr(0, s.find("// \n")); }, nullptr, "Min/Max"},
    };
    for (const Fault& f : faults) {
        // Names the fault in any failure message, since all of them run through the same two
        // expectations.
        SCOPED_TRACE(f.what);
        FastSdfExpect x = expect();
        if (f.expect_edit) f.expect_edit(x);
        const std::string text = f.edit ? f.edit(sound) : sound;
        const std::string found = all(check_fast_sdf(text, x));
        EXPECT_NE(found, "");
        // Only the named finding is required. One edit may cause further findings, and these do
        // not fail the test.
        EXPECT_NE(found.find(f.finding), std::string::npos) << found;
    }
}

TEST(SdfFastCheck, NetlistInstancesAndTheirInputs) {
    // The netlist holds forms that could mislead a simple scan: a semicolon inside a comment,
    // parameter lists with nested parentheses, a concatenated output, and a wire whose name looks
    // like an instance.
    const std::string v =
        "module top (a, y);\n"
        "// a comment; with a semicolon\n"
        "C_AND      #(.KPE_CFG (9'b0_0000_0000)) \n"
        "           _a1_1 ( .OUT(na1_1_i), .IN1(na9_1), .IN2(1'b1) );\n"
        "C_D        _a1_2 ( .OUT(na1_1), .CLK(1'b0), .D_IN(na1_1_i), .RAM_I(na7_2) );\n"
        "C_OR       _a2_4 ( .OUT(na2_2), .IN1(~ 1'b0), .IN2(_d3) );\n"
        "FPGA_RAM   #(.INIT_00 (256'h0), .CFG (8'h1)) _a7 ( .DOA({na1_1, na2_2}), .CLKA(clk) );\n"
        "wire _a9;\n"
        "endmodule\n";
    std::set<std::pair<std::string, std::string>> inst;
    std::set<std::string> unconnected;
    netlist_instances(v, inst, unconnected);
    // The wire _a9 must not appear, and the parameter lists must not hide the instance names that
    // follow them.
    EXPECT_EQ(inst, (std::set<std::pair<std::string, std::string>>{
                        {"C_AND", "_a1_1"}, {"C_D", "_a1_2"}, {"C_OR", "_a2_4"}, {"FPGA_RAM", "_a7"}}));
    // its own nets, constants, dummy nets and a RAM_I are no input from elsewhere
    EXPECT_EQ(unconnected, (std::set<std::string>{"_a1_2", "_a2_4"}));
}

}  // namespace
