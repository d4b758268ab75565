// Bad inputs and output paths as a user meets them on the command line: each
// stops with its own message and exit code and leaves no output behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::run_tarnu;
using TestSupport::TempDir;

// Binary mode writes the bytes as given, which the case with embedded zero bytes needs. An
// existing file is replaced, and the folder must already exist.
void write(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A well-formed module for the cases whose fault lies in the options or the output path. The
// truncation cases search it for "  KV_INV" and ".O(n1)", so a change to its text moves their cuts
// and the line number they expect.
const char* one_module = R"(module top(a, b, y);
  input a;
  input b;
  output y;
  wire n1;
  AND u1 (.I0(a), .I1(b), .O(n1));
  KV_INV u2 (.I(n1), .O(y));
endmodule
)";

std::string with_inverter(const std::string& decl, const std::string& cell) {
    return "module top(a, y);\n  " + decl + "\n  output y;\n  " + cell + "\nendmodule\n";
}

// Lists one level, with subfolders included and in no fixed order, so callers compare it with an
// empty list or a single name. A missing folder throws, which fails the test.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// One row of the table, filled by position, so a new field has to go at the end or into each row.
// The name is also turned into the test name and must stay unique after that conversion.
struct Case {
    const char* name;
    std::string file;                // written into the test folder as in.v (empty: none; "<empty>": 0 bytes)
    std::vector<std::string> args;   // "@" stands for the test folder
    // This may span several lines joined by a newline, which must then follow each other directly
    // in the output. It can use "@" like the arguments.
    std::string line;                // the message line expected in the output
    // The code tells apart where a run stopped: for example 1 for a bad output name, 5 for a mode
    // out of range and 10 for a fault found while importing the netlist.
    int code;
};

// Puts the real folder in place of each "@", so the table can be written before any folder exists.
// With the folder /tmp/x, "@/in.v" becomes "/tmp/x/in.v". Arguments without the sign pass
// unchanged.
std::vector<std::string> expand(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> out;
    for (std::string a : args) {
        // The search starts again from the front after each replacement, so dir itself must
        // contain no "@" or the loop would not end.
        for (auto p = a.find('@'); p != std::string::npos; p = a.find('@')) a.replace(p, 1, dir);
        out.push_back(a);
    }
    return out;
}

// Prints the short name when a case fails, in place of the raw bytes of the structure.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Builds the table. Each row gives the name, the file text, the arguments, the expected line and
// the exit code. The number in parentheses in a message is a line of in.v counted from 1, so
// adding a line to a module text means changing the expected message as well.
std::vector<Case> cases() {
    // Shared by two rows that differ in exit code: the always block ends with 100, the assign with
    // an operator with 10.
    const std::string rtl_line =
        "The file holds behavioural Verilog (RTL); tarnu reads a synthesised netlist of one flattened module: "
        "synthesise the design first (Yosys: synth -flatten with the generic cell map, or synth_xilinx -flatten "
        "-nolutram -nosrl -nodsp and -lib xvivado)";
    // 85 characters exceed the 79 that the name file keeps. The suffixes _a and _b start at
    // character 86, so both names shorten to the same 79 letters and collide, though they differ
    // in the Verilog.
    const std::string long_name(85, 'p');
    const std::string whole = one_module;
    // The binary row passes its length, 20, to the string constructor, because the text contains
    // zero bytes and would otherwise end at the first one. Its literal is split after \x7f because
    // the E that follows would be read as another hex digit.
    return {
        // a netlist cut after a whole instance, and inside one
        {"cut after an instance", whole.substr(0, whole.find("  KV_INV")), {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (6): Unexpected end of file: endmodule missing", 10},
        {"cut inside an instance", whole.substr(0, whole.find(".O(n1)")), {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (6): Invalid instance statement: AND u1 (.I0(a), .I1(b),", 10},
        {"two modules", "module top(a, y);\n  input a;\n  output y;\n  KV_INV u (.I(a), .O(y));\nendmodule\n"
                        "module other(a, y);\n  input a;\n  output y;\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: @/in.v holds 2 modules (top, other); tarnu reads one flattened module (Yosys: synth "
         "-flatten, synth_xilinx -flatten)",
         10},
        {"submodule defined first",
         "module sub(a, y);\n  input a;\n  output y;\n  KV_INV u (.I(a), .O(y));\nendmodule\n"
         "module top(a, y);\n  input a;\n  output y;\n  sub s (.a(a), .y(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: @/in.v holds 2 modules (sub, top); tarnu reads one flattened module (Yosys: synth "
         "-flatten, synth_xilinx -flatten)",
         10},
        {"duplicate instance",
         "module top(a, y, z);\n  input a;\n  output y;\n  output z;\n  KV_INV u2 (.I(a), .O(y));\n"
         "  KV_INV u2 (.I(a), .O(z));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (6): Instance name u2 used twice, in line 5 and in line 6",
         10},
        {"select outside the range", with_inverter("input [3:0] a;", "KV_INV u (.I(a[4]), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Bit select a[4] outside the declared range [3:0] of a",
         10},
        {"select outside the range of an escaped bus",
         "module top(\\a.b , y);\n  input [3:0] \\a.b ;\n  output y;\n  KV_INV u (.I(\\a.b [4]), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (4): Bit select \\a.b [4] outside the declared range [3:0] of \\a.b", 10},
        {"over-wide port bus", with_inverter("input [69999:0] a;", "KV_INV u (.I(a[0]), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (2): Port a[4494]: the internal files hold at most 65535 names, the ports of the design "
         "need more (a port bus too wide)",
         10},
        {"colliding long names",
         "module top(" + long_name + "_a, " + long_name + "_b, y);\n  input " + long_name + "_a;\n  input " +
             long_name + "_b;\n  output y;\n  AND u (.I0(" + long_name + "_a), .I1(" + long_name +
             "_b), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (3): Ports " + long_name + "_a and " + long_name + "_b both become " + long_name.substr(0, 79) +
             " in the name file, which keeps 79 characters of a port name",
         10},
        {"literal size too big", with_inverter("input a;", "KV_INV #(.INIT(99999999999'h1)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (4): Invalid size of literal 99999999999'h1 in parameter .INIT", 10},
        {"literal size no number", with_inverter("input a;", "KV_INV #(.INIT(.2'h1)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid size of literal .2'h1 in parameter .INIT", 10},
        {"literal size in defparam", with_inverter("input a;", "KV_INV u (.I(a), .O(y));\n  defparam u.INIT = 3.2'd1;"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (5): Invalid size of literal 3.2'd1 in defparam u.INIT", 10},
        // malformed literals, in every place a literal is read
        {"literal size a real", with_inverter("input a;", "KV_INV #(.INIT(64.5'h66663ccc5aaaf000)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (4): Invalid size of literal 64.5'h66663ccc5aaaf000 in parameter .INIT", 10},
        {"literal without its quote", with_inverter("input a;", "KV_INV #(.INIT(64.5h66663ccc5aaaf000)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (4): Invalid literal 64.5h66663ccc5aaaf000 in parameter .INIT", 10},
        {"literal digit outside its base", with_inverter("input a;", "KV_INV #(.INIT(4'b102)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 4'b102 in parameter .INIT", 10},
        {"literal base unknown", with_inverter("input a;", "KV_INV #(.INIT(4'q1)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 4'q1 in parameter .INIT", 10},
        {"literal without digits", with_inverter("input a;", "KV_INV #(.INIT(8'h)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 8'h in parameter .INIT", 10},
        {"decimal literal with x among digits", with_inverter("input a;", "KV_INV #(.INIT(8'd1x)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 8'd1x in parameter .INIT", 10},
        {"unsized literal malformed", with_inverter("input a;", "KV_INV #(.INIT('h_1)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 'h_1 in parameter .INIT", 10},
        {"real malformed", with_inverter("input a;", "KV_INV #(.INIT(1.5.2)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 1.5.2 in parameter .INIT", 10},
        {"real exponent without digits", with_inverter("input a;", "KV_INV #(.INIT(2e)) u (.I(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 2e in parameter .INIT", 10},
        {"literal malformed in defparam",
         with_inverter("input a;", "KV_INV u (.I(a), .O(y));\n  defparam u.INIT = 4'hG;"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (5): Invalid literal 4'hG in defparam u.INIT", 10},
        {"decimal malformed in defparam",
         with_inverter("input a;", "KV_INV u (.I(a), .O(y));\n  defparam u.INIT = 12ab;"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (5): Invalid literal 12ab in defparam u.INIT", 10},
        {"literal malformed in a connection", with_inverter("input a;", "KV_INV u (.I(2'b21), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 2'b21 in the connection of pin I", 10},
        {"decimal malformed in a connection", with_inverter("input a;", "KV_INV u (.I(3a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 3a in the connection of pin I", 10},
        {"real in a connection", with_inverter("input a;", "KV_INV u (.I(1.5), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 1.5 in the connection of pin I", 10},
        {"literal size malformed in a connection", with_inverter("input a;", "KV_INV u (.I(3.2'd1), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (4): Invalid size of literal 3.2'd1 in the connection of pin I", 10},
        {"literal malformed in a concatenation", with_inverter("input [1:0] a;", "KV_AND2 u (.I0(a[0]), .I1({a[1], 1'b2}), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid literal 1'b2 in the connection of pin I1", 10},
        {"literal malformed in an assign",
         "module top(a, y);\n  input a;\n  output y;\n  wire w;\n  KV_INV u (.I(w), .O(y));\n  assign w = 2'b12;\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (6): Invalid literal 2'b12 in assign w = 2'b12", 10},
        {"decimal malformed in an assign",
         "module top(a, y);\n  input a;\n  output y;\n  wire w;\n  assign w = 9z;\n  KV_INV u (.I(w), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (5): Invalid literal 9z in assign w = 9z", 10},
        // declarations the reader refuses
        {"wire declaration of no name",
         "module top(a, y);\n  input a;\n  output y;\n  wire [1:0] ]),;\n  KV_INV u (.I(a), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Invalid wire declaration: wire [1:0] ]),;", 10},
        {"port declaration of no name",
         "module top(a, y);\n  input a, 3b;\n  output y;\n  KV_INV u (.I(a), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (2): Invalid port declaration: input a, 3b;", 10},
        {"header port without direction",
         "module top(a, b, y);\n  input a;\n  output y;\n  KV_INV u (.I(a), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (1): Port b of the module header has no input, output or inout declaration", 10},
        {"ports declared in the header",
         "module top(input a, output y);\n  KV_INV u (.I(a), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (1): Port input a is declared in the module header; declare the ports with input, output and "
         "inout statements after the header",
         10},
        // IO buffers: one to a pad
        {"two input buffers on one port",
         "module top(a, y, z);\n  input a;\n  output y;\n  output z;\n  wire a1, a2, y1, z1;\n"
         "  IBF i1 (.I(a), .Y(a1));\n  IBF i2 (.I(a), .Y(a2));\n  KV_INV u1 (.I(a1), .O(y1));\n"
         "  KV_INV u2 (.I(a2), .O(z1));\n  OBF o1 (.A(y1), .O(y));\n  OBF o2 (.A(z1), .O(z));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (7): Input port a is read by two input buffers, i1 (IBF, line 6) and i2 (IBF, line 7); a pad "
         "has one input buffer, whose output may feed any number of cells",
         10},
        {"two output ports on one buffer",
         "module top(a, y, z);\n  input a;\n  output y;\n  output z;\n  wire a1, y1;\n"
         "  IBF i1 (.I(a), .Y(a1));\n  KV_INV u1 (.I(a1), .O(y1));\n  OBF o1 (.A(y1), .O(y));\n"
         "  assign z = y;\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (4): Output ports y and z are both the pad of o1 (OBF, line 8); each output port needs an "
         "output buffer of its own",
         10},
        {"output port without buffer",
         "module top(a, y, z);\n  input a;\n  output y;\n  output z;\n  wire a1, y1;\n"
         "  IBF i1 (.I(a), .Y(a1));\n  KV_INV u1 (.I(a1), .O(y1));\n  OBF o1 (.A(y1), .O(y));\n"
         "  KV_INV u2 (.I(a1), .O(z));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (4): Output port z is driven by u2 (KV_INV, line 9), not by an output buffer of its own", 10},
        // connections that no cell can have
        {"pin connected twice to one net", with_inverter("input a;", "AND u1 (.I0(a), .I0(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (4): Pin I0 of AND u1 is connected twice, to a and to a", 10},
        {"pin connected twice to two nets",
         "module top(a, b, y);\n  input a;\n  input b;\n  output y;\n  AND u1 (.I0(a), .I1(b), .I0(b), .O(y));\n"
         "endmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: (5): Pin I0 of AND u1 is connected twice, to a and to b", 10},
        {"output pin on a literal", with_inverter("input a;", "KV_INV u (.I(a), .O(1'h1));"),
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (4): Output pin O of KV_INV u is connected to the literal 1'h1; an output drives a net, not a "
         "constant",
         10},
        {"inverter reading its own output",
         "module top(a, y);\n  input a;\n  output y;\n  wire w;\n  KV_INV u1 (.I(w), .O(w));\n"
         "  AND u2 (.I0(a), .I1(w), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (5): Inverter u1 (KV_INV) reads its own output w: a loop of one inverter has no stable value", 10},
        {"input buffer reading its own output",
         "module top(a, y);\n  input a;\n  output y;\n  wire a1, y1;\n  IBF i1 (.I(a1), .Y(a1));\n"
         "  KV_INV u1 (.I(a1), .O(y1));\n  OBF o1 (.A(y1), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (5): Input buffer i1 (IBF, line 5) reads net a1 at its pin I, which is no input port; an input "
         "buffer's input is the pad of an input port",
         10},
        {"input buffer reading an inner net",
         "module top(a, y);\n  input a;\n  output y;\n  wire a1, n, y1;\n  IBF i1 (.I(a), .Y(a1));\n"
         "  KV_INV u1 (.I(a1), .O(n));\n  IBF i2 (.I(n), .Y(y1));\n  OBF o1 (.A(y1), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (7): Input buffer i2 (IBF, line 7) reads net n at its pin I, which is no input port; an input "
         "buffer's input is the pad of an input port",
         10},
        {"gate reading a port beside its input buffer",
         "module top(a, b, y);\n  input a;\n  input b;\n  output y;\n  wire a1, b1, y1;\n"
         "  IBF i1 (.I(a), .Y(a1));\n  IBF i2 (.I(b), .Y(b1));\n  AND u1 (.I0(b1), .I1(a), .O(y1));\n"
         "  OBF o1 (.A(y1), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (8): Input port a is read by u1 (AND, line 8) at its pin I1 beside its input buffer i1 (IBF, "
         "line 6); cells read the input buffer's output, a pad has no other connection",
         10},
        {"gate reading a port without an input buffer",
         "module top(a, b, y);\n  input a;\n  input b;\n  output y;\n  wire b1, y1;\n"
         "  IBF i2 (.I(b), .Y(b1));\n  AND u1 (.I0(b1), .I1(a), .O(y1));\n  OBF o1 (.A(y1), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (7): Input port a is read by u1 (AND, line 7) at its pin I1 without an input buffer; a pad "
         "reaches the logic only through an input buffer",
         10},
        {"output buffer reading an input port into the logic",
         "module top(a, b, y);\n  input a;\n  input b;\n  output y;\n  wire b1, a1, y1;\n"
         "  IBF i2 (.I(b), .Y(b1));\n  OBF o2 (.A(a), .O(a1));\n  AND u1 (.I0(b1), .I1(a1), .O(y1));\n"
         "  OBF o1 (.A(y1), .O(y));\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (7): Output buffer o2 (OBF, line 7) reads input port a and drives net a1, which is no output "
         "port; a pad reaches the logic only through an input buffer, and an output buffer drives the pad of an "
         "output port",
         10},
        // a LUT's INIT is its truth table
        {"LUT INIT a string", with_inverter("input a;", "KV_LUT1 #(.INIT(\"abc\")) u (.I0(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (4): Invalid literal \"abc\" in parameter .INIT of KV_LUT1 u: the INIT of a LUT is its truth "
         "table, a number",
         10},
        {"LUT INIT a real", with_inverter("input a;", "KV_LUT1 #(.INIT(1.5)) u (.I0(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: (4): Invalid literal 1.5 in parameter .INIT of KV_LUT1 u: the INIT of a LUT is its truth "
         "table, a number",
         10},
        // cells of other flows, and RTL, are named with what to do
        {"distributed RAM", with_inverter("input a;", "RAMD16 m (.RADR0(a), .I(a), .CLK(a), .WE(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r", "-lib", "xvivado"},
         "FATAL ERROR: (4): RAMD16 m is distributed (LUT) RAM, which the fabric does not have: synthesise with "
         "synth_xilinx -nolutram, which makes block RAM or registers of it",
         10},
        {"Xilinx netlist in the default mode", with_inverter("input a;", "LUT1 #(.INIT(2'h1)) u (.I0(a), .O(y));"),
         {"-i", "@/in.v", "-o", "@/out/r"},
         "LUT1 is a Xilinx primitive: read netlists of Yosys synth_xilinx or Vivado with -lib xvivado (or -lib auto)",
         10},
        {"shift-register LUT", with_inverter("input a;", "SRL16E u (.D(a), .Q(y));"),
         {"-i", "@/in.v", "-o", "@/out/r", "-lib", "xvivado"},
         "SRL16E is a shift-register LUT, which the fabric does not have: synthesise with synth_xilinx -nosrl", 10},
        {"RTL always block",
         "module top(clk, d, q);\n  input clk;\n  input d;\n  output q;\n  always @(posedge clk) q <= d;\n"
         "endmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"}, rtl_line, 100},
        {"RTL assign with an operator",
         "module top(a, b, y);\n  input a;\n  input b;\n  output y;\n  assign y = a & b;\nendmodule\n",
         {"-i", "@/in.v", "-o", "@/out/r"}, rtl_line, 10},
        {"nonexistent input", "", {"-i", "@/missing.v", "-o", "@/out/r"},
         "FATAL ERROR: Cannot read @/missing.v: No such file or directory", 100},
        {"internal files missing", "", {"-i", "@/missing", "-o", "@/out/r"},
         "FATAL ERROR: In- and Output parameters incomplete: @/missing.pos not found", 100},
        {"empty file", "<empty>", {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: @/in.v: the file is empty", 100},
        {"no instance", "module top(a);\n  input a;\nendmodule\n", {"-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: @/in.v: no module with an instance statement found", 100},
        {"binary file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0;\n\x03\x00module", 20),
         {"-i", "@/in.v", "-o", "@/out/r"}, "FATAL ERROR: @/in.v: line 1 holds bytes that are no text", 100},
        {"-o without its value", one_module, {"-i", "@/in.v", "-o", "-v"}, "Error: No parameter arguments found: -o",
         1},
        {"-o an existing folder", one_module, {"-i", "@/in.v", "-o", "@/out/"},
         "FATAL ERROR: Output name @/out/ is a folder; give the name of the result files, such as @/out/in", 1},
        {"-o an existing folder without slash", one_module, {"-i", "@/in.v", "-o", "@/out"},
         "FATAL ERROR: Output name @/out is a folder; give the name of the result files, such as @/out/in", 1},
        {"output folder missing", one_module, {"-i", "@/in.v", "-o", "@/nodir/r"},
         "FATAL ERROR: Output folder @/nodir/ does not exist", 1},
        {"output folder a file", one_module, {"-i", "@/in.v", "-o", "@/in.v/r"},
         "FATAL ERROR: Output folder @/in.v/ is no folder", 1},
        {"-A not a number", one_module, {"-A", "x", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -A: x is not a device number", 1},
        {"-A too big", one_module, {"-A", "99999999999", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -A: 99999999999 is not a device number", 1},
        {"-om out of range", one_module, {"-om", "7", "-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: FPGA mode not in the range 1..3", 5},
        {"-om 0", one_module, {"-om", "0", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -om: 0 is not a whole number from 1 to 3\nFATAL ERROR: FPGA mode not in the range 1..3", 5},
        {"-om 4", one_module, {"-om:4", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -om: 4 is not a whole number from 1 to 3\nFATAL ERROR: FPGA mode not in the range 1..3", 5},
        {"-tm 0", one_module, {"-tm", "0", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -tm: 0 is not a whole number from 1 to 3\nFATAL ERROR: FPGA timing mode not in the range 1..3",
         5},
        {"--time_mode 4 beside a good -om", one_module,
         {"-om", "2", "--time_mode", "4", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option --time_mode: 4 is not a whole number from 1 to 3\nFATAL ERROR: FPGA timing mode not in the "
         "range 1..3",
         5},
        {"both modes out of range", one_module, {"-tm", "0", "-om", "4", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -om: 4 is not a whole number from 1 to 3\nError: option -tm: 0 is not a whole number from 1 "
         "to 3\nFATAL ERROR: FPGA mode not in the range 1..3",
         5},
        {"-m_spi without a mode block", one_module, {"-m_spi", "34", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -m_spi: 34 is not a whole number outside 30..39 whose low digit is 0, 1, 2 or 4", 1},
        {"-s_spi not a mode", one_module, {"-s_spi", "2", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -s_spi: 2 is not one of 0, 1 and 4", 1},
        {"-sf no number", one_module, {"-sf", "abc", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -sf: abc is not a number from 0 to 1", 1},
        {"-sf too large", one_module, {"-sf", "1e7", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -sf: 1e7 is not a number from 0 to 1", 1},
        {"-sf beyond every delay", one_module, {"-sf", "1e308", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -sf: 1e308 is not a number from 0 to 1", 1},
        {"-sf negative", one_module, {"-sf:-1e10", "-i", "@/in.v", "-o", "@/out/r"},
         "Error: option -sf: -1e10 is not a number from 0 to 1", 1},
        {"-pB inverted", one_module, {"-pB", "5,5,1,1", "-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: Place box option -pB 5,5,1,1: the box is inverted: x1 y1 name the low corner and x2 y2 the "
         "high one (x1 <= x2, y1 <= y2)",
         100},
        {"-pB below the chip", one_module, {"-pB:-1,-1,9999,9999", "-i", "@/in.v", "-o", "@/out/r"},
         "FATAL ERROR: Place box option -pB -1,-1,9999,9999: the corner x-1y-1 lies outside the chip, whose sites "
         "start at x1y1",
         100},
        {"-o no Verilog name", one_module, {"-i", "@/in.v", "-o", "@/out/my-design"},
         "FATAL ERROR: Output name my-design cannot be the module name of the netlist @/out/my-design_00.v: a "
         "Verilog name begins with a letter or _ and holds only letters, digits, _ and $",
         1},
        {"-o starts with a digit", one_module, {"-i", "@/in.v", "-o", "@/out/2top"},
         "FATAL ERROR: Output name 2top cannot be the module name of the netlist @/out/2top_00.v: a Verilog name "
         "begins with a letter or _ and holds only letters, digits, _ and $",
         1},
        {"-o a keyword", one_module, {"-i", "@/in.v", "-o", "@/out/module"},
         "FATAL ERROR: Output name module cannot be the module name of the netlist @/out/module_00.v: it is a "
         "Verilog keyword",
         1},
    };
}

// One case per test, so that the runs go side by side.
class BadInput : public ::testing::TestWithParam<Case> {};

// Runs one row from start to end: it builds the folder, writes the input, starts the program, then
// checks the exit code, the message and the empty output folder. The checks are EXPECTs, so a
// wrong exit code does not hide a wrong message.
TEST_P(BadInput, StopsWithItsMessageAndLeavesNoOutput) {
    const Case& c = GetParam();
    TempDir dir("bad_input");
    // The folder has to exist before the run: most rows write into it, and two name it directly to
    // provoke the "is a folder" message. The row with @/nodir relies on that other folder being
    // absent.
    fs::create_directory(dir.path() + "/out");
    // An empty text means that no file is written, which the rows about missing inputs need. A
    // file of zero bytes therefore needs the marker "<empty>".
    if (!c.file.empty()) write(dir.path() + "/in.v", c.file == "<empty>" ? "" : c.file);
    const auto r = run_tarnu(expand(c.args, dir.path()), dir.path());
    // The helper takes a list, so the single message is wrapped in one and taken out again.
    const std::string line = expand({c.line}, dir.path())[0];
    EXPECT_EQ(r.exit_code, c.code) << r.output;
    // The newlines on both sides demand a whole line: a message with extra words before or after
    // it does not match, nor does one on the very first line of the output.
    EXPECT_NE(r.output.find("\n" + line + "\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Exception"), std::string::npos);
    // the cause is told once: no generic follow-up points at another one
    for (const char* later : {"File does not seem to have Verilog format!", "ERROR is in or short before line",
                              "Problem Parsing Input Line"})
        EXPECT_EQ(r.output.find(later), std::string::npos) << r.output;
    // GoogleTest evaluates the streamed part only when the check fails, and then the list has at
    // least one entry, so the index 0 is valid.
    EXPECT_TRUE(files_in(dir.path() + "/out").empty()) << files_in(dir.path() + "/out")[0];
    // option and import faults stop before the first phase of the model
    if (c.code == 1 || c.code == 10 || c.line.rfind("Error: option", 0) == 0) {
        EXPECT_EQ(r.output.find("MAPPER started"), std::string::npos) << r.output;
    }
}

// Test names may hold only letters, digits and underscores, so other characters become
// underscores. Two case names that differ only in such characters would collide and be refused by
// GoogleTest.
INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string n;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // have.
    for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    // Option rows begin with a dash and so with an underscore after the replacement: "-o a
    // keyword" gives "_o_a_keyword" and then "option_o_a_keyword". A case name must not be empty,
    // since front() needs a character.
    return n.front() == '_' ? "option" + n : n;
});

// A Xilinx-flow register whose clock enable (a latch's gate enable) is open:
// the cell models let it float, and the register never loads, as an open
// enable of the generic DRSE would keep it; no enable setting builds that, and
// tying it on would load on every clock. The run stops in the mapping naming
// the cell and its pin, in both library modes that read the cells. Tied to 1
// the same cell goes through.
TEST(XilinxRegisters, OpenClockEnableStopsNamingTheCellAndPin) {
    // The pin names by which the cell types differ. Five cells, five ways of writing the enable
    // and two library modes make 50 runs in this one test.
    struct Cell {
        const char* type;
        const char* control;  // the set/reset pin, on input r
        const char* enable;
        const char* clock;
    };
    // LDCE is the one latch in the list: its enable is GE and its clock pin is the gate G. The
    // expected message below relies on the first letter of the enable to tell the two kinds apart.
    const Cell cells[] = {{"FDRE", "R", "CE", "C"},   {"FDSE", "S", "CE", "C"}, {"FDCE", "CLR", "CE", "C"},
                          {"FDPE", "PRE", "CE", "C"}, {"LDCE", "CLR", "GE", "G"}};
    // the enable pin left out, named without a net, an x constant, an undriven net; tied to 1
    const char* forms[] = {"", "()", "(1'hx)", "(nowhere)", "(1'h1)"};
    // The loops build one netlist per cell and form, then run it in each library mode.
    for (const Cell& c : cells) {
        for (const char* form : forms) {
            // The string is a complete line with its comma, for example "    .CE(1'hx),", so
            // leaving it out still gives a valid connection list. That is the case of a pin not
            // mentioned at all, as distinct from "()", where it is named without a net.
            const std::string pin = form[0] == 0 ? "" : "    ." + std::string(c.enable) + form + ",\n";
            const std::string v = "/* Generated by Yosys 0.23 */\nmodule top(clk, d, r, q);\n"
                                  "  input clk;\n  input d;\n  input r;\n  output q;\n"
                                  "  wire c0, c, d1, r1, q1;\n"
                                  "  IBUF ic (.I(clk), .O(c0));\n  BUFG bg (.I(c0), .O(c));\n"
                                  "  IBUF id (.I(d), .O(d1));\n  IBUF ir (.I(r), .O(r1));\n"
                                  "  " + std::string(c.type) + " #(\n    .INIT(1'h0)\n  ) ff (\n"
                                  "    ." + c.clock + "(c),\n" + pin + "    .D(d1),\n    .Q(q1),\n"
                                  "    ." + c.control + "(r1)\n  );\n"
                                  "  OBUF oq (.I(q1), .O(q));\nendmodule\n";
            for (const char* lib : {"xvivado", "auto"}) {
                // All combinations share one test, so the trace tells which one failed, for
                // example "FDRE .CE(1'hx) -lib auto".
                SCOPED_TRACE(std::string(c.type) + " ." + c.enable + form + " -lib " + lib);
                TempDir dir("open_ce");
                // Called for its effect, the folder out; the paths given to the program below are
                // relative to the test folder.
                dir.sub("out");
                write(dir.path() + "/in.v", v);
                const auto r = run_tarnu({"-i", "in.v", "-o", "out/r", "-lib", lib}, dir.path());
                // The control case: the same netlist with only the enable changed must succeed,
                // which shows that the other four forms fail because of the enable. The conversion
                // to std::string compares the text; two char pointers would compare addresses.
                if (std::string(form) == "(1'h1)") {
                    EXPECT_EQ(r.exit_code, 0) << r.output;
                    continue;
                }
                // Code 2 marks a stop in the mapping; a fault of the netlist text would end with
                // 10 during the import.
                EXPECT_EQ(r.exit_code, 2) << r.output;
                // The match includes the closing "program finished" line, so nothing may be
                // printed between the message and the end of the run.
                EXPECT_NE(r.output.find("\nFATAL ERROR: The " +
                                        std::string(c.enable[0] == 'G' ? "gate enable GE" : "clock enable CE") +
                                        " of " + c.type + " ff (line 12) is not connected (an undriven net or an "
                                        "x or z constant): an open input reads 0 and would never let the register "
                                        "load; drive it or tie it to 1\nprogram finished with exit code: 2\n"),
                          std::string::npos)
                    << r.output;
            }
        }
    }
}

// The table's cases that need more than one file.
struct BadFiles : ::testing::Test {
    // GoogleTest creates a new fixture object for each test, so each one starts with its own
    // folder.
    TempDir dir{"bad_files"};
    std::string out;
    // The path is set here, before the test body, so the tests can build names below out without
    // creating it themselves.
    void SetUp() override { out = dir.sub("out"); }
    // Runs with the test folder as the working directory. The arguments go through as written; the
    // "@" of the table is not replaced here.
    TestSupport::RunResult run(const std::vector<std::string>& args) { return run_tarnu(args, dir.path()); }
};

TEST_F(BadFiles, AFolderAsInput) {
    // The name ends in .v so that the folder is taken for a Verilog input and only its kind is
    // wrong.
    fs::create_directory(dir.path() + "/d.v");
    const auto r = run({"-i", dir.path() + "/d.v", "-o", out + "/r"});
    EXPECT_EQ(r.exit_code, 100) << r.output;
    EXPECT_NE(r.output.find("FATAL ERROR: Cannot read " + dir.path() + "/d.v: it is a folder\n"), std::string::npos)
        << r.output;
}

TEST_F(BadFiles, OutputOntoTheInputIsRefusedBeforeAnythingIsWritten) {
    // The program names its netlist after the output name plus "_00.v". With -o out/x the result
    // would be out/x_00.v, which is just the input file.
    const std::string in = out + "/x_00.v";
    write(in, one_module);
    const auto r = run({"-i", in, "-o", out + "/x"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("FATAL ERROR: Output file " + in + " would overwrite the input file " + in + "\n"),
              std::string::npos)
        << r.output;
    // The input is the only entry, so neither a result nor a work file was begun.
    EXPECT_EQ(files_in(out), std::vector<std::string>{"x_00.v"});
    std::ifstream f(in);
    // Comparing the content as well catches an input that was emptied or rewritten under the same
    // name.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), one_module);
}

// A netlist cut anywhere is named with the place where it ends; the work file
// of the load is gone afterwards.
TEST_F(BadFiles, NetlistCutAtSeveralOffsets) {
    // Writes a complete set of internal files with the base name d. The run names them as fix/d
    // without an ending, which selects these files in place of a Verilog text.
    TestSupport::write_roundtrip_fixture(dir.sub("fix"), "d");
    const std::string net = dir.path() + "/fix/d.net";
    const auto size = fs::file_size(net);
    std::ifstream f(net, std::ios::binary);
    // The whole content is kept in memory, because each round overwrites the file and the next cut
    // has to start from the full bytes.
    const std::string bytes((std::istreambuf_iterator<char>(f)), {});
    // The cuts give an empty file, a few bytes from the start, half of the file and all but its
    // last five bytes. The explicit size_t gives the list one element type; a plain 0 would be an
    // int and the list type could not be deduced.
    for (size_t cut : {size_t{0}, size_t{6}, size / 2, size - 5}) {
        write(net, bytes.substr(0, cut));
        const auto r = run({"-i", dir.path() + "/fix/d", "-o", out + "/r"});
        EXPECT_EQ(r.exit_code, 100) << cut << "\n" << r.output;
        // The check stops after the word offset, since the number that follows depends on the cut.
        EXPECT_NE(r.output.find("FATAL ERROR: netlist file " + net + ", offset "), std::string::npos)
            << cut << "\n" << r.output;
        EXPECT_TRUE(files_in(out).empty()) << cut;
    }
}

// Each record (one output group of a line) cut out of the internal netlist
// in turn: the load refuses the file naming it and an offset, whatever the
// record held (a constant, a port, one output of a cell with several). A run
// would otherwise read the lost inputs as open, the lost constants as others,
// or stop late at a pad without its port.
TEST_F(BadFiles, NetlistWithoutOneOfItsRecords) {
    const std::vector<int32_t> words = TestSupport::run_fixture_words();
    std::vector<std::pair<size_t, size_t>> records;  // first word, one past the end marker
    // Splits the words into records: two leading words, then entries up to the marker -2, with -1
    // after the last record. The access through at() throws if the fixture lacks a marker, where
    // plain indexing would run past the end.
    for (size_t p = 0; words.at(p) != -1;) {
        const size_t first = p;
        // Skipping the two leading words keeps their values from being taken for the marker.
        for (p += 2; words.at(p) != -2; ++p) {
        }
        // The increment steps over the marker, so the pair is a half-open range and p stands on
        // the next record. A record at 0 with its -2 at index 4 is stored as (0, 5).
        records.emplace_back(first, ++p);
    }
    // Pins the size of the fixture: should the parsing above find fewer records, the loop would
    // otherwise pass while testing less.
    ASSERT_EQ(records.size(), 17u);
    const std::string fix = dir.sub("fix");
    for (const auto& [first, end] : records) {
        const int32_t h = words[first];
        SCOPED_TRACE("line " + std::to_string(h / 512) + " output " + std::to_string(std::max(h % 512, 1)));
        // Joins everything before the record to everything after it. The closing -1 lies behind
        // the last record and so stays in place, which leaves a well-formed list that merely lacks
        // one entry.
        std::vector<int32_t> cut(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(first));
        cut.insert(cut.end(), words.begin() + static_cast<std::ptrdiff_t>(end), words.end());
        // The name table is written unchanged, so the lost record is the only difference from a
        // good set of files.
        TestSupport::write_fixture_files(fix, "d", cut, TestSupport::run_fixture_names());
        const auto r = run({"-i", fix + "/d", "-o", out + "/r"});
        EXPECT_EQ(r.exit_code, 100) << r.output;
        EXPECT_NE(r.output.find("FATAL ERROR: netlist file " + fix + "/d.net, offset "), std::string::npos)
            << r.output;
        // The folder is shared by all rounds, so this also ensures that the next round starts with
        // an empty one.
        EXPECT_TRUE(files_in(out).empty());
    }
}

// A .net that never ends is refused before it is read: memory stays bounded
// and the run ends at once.
TEST_F(BadFiles, EndlessNetlistIsRefused) {
    TestSupport::write_roundtrip_fixture(dir.sub("fix"), "d");
    const std::string net = dir.path() + "/fix/d.net";
    // The regular file has to go first, because create_symlink fails on a path that exists.
    fs::remove(net);
    // Reading /dev/zero never reaches an end of file. The link keeps the expected name d.net, so
    // the refusal has to look at what the link points to.
    fs::create_symlink("/dev/zero", net);
    // A steady clock is not moved by changes to the system time, which could otherwise spoil the
    // limit below.
    const auto start = std::chrono::steady_clock::now();
    const auto r = run({"-i", dir.path() + "/fix/d", "-o", out + "/r"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.exit_code, 100) << r.output;
    EXPECT_NE(r.output.find("FATAL ERROR: Cannot read " + net + ": it is no regular file\n"), std::string::npos)
        << r.output;
    EXPECT_TRUE(files_in(out).empty());
}

// Sizes and positions beyond the largest device are faults of the file.
TEST_F(BadFiles, KvfValuesBeyondEveryDevice) {
    TestSupport::write_roundtrip_fixture(dir.sub("fix"), "d");
    // One faulty statement to a line, so the four messages carry the numbers 1 to 4. The values
    // lie on both sides of the limits: 0 is below 1, 99999 above 260, 400 above the 324 columns,
    // and -3 below the first row.
    write(dir.path() + "/c.kvf",
          "size x = 0;\nsize y = 99999;\nkpe 2 posx = 400 posy = 10;\nkpe 4 posx = 10 posy = -3;\n");
    const auto r = run({"-i", dir.path() + "/fix/d", "-o", out + "/r", "-kvf", dir.path() + "/c.kvf"});
    EXPECT_EQ(r.exit_code, 10) << r.output;
    // All four faults and the closing lines must appear together and in this order. The reader
    // thus has to go on after the first fault and stop only once the file has been read.
    const std::string want =
        "FATAL ERROR (1): Size Value x=0 not allowed! (1 to 324)\n"
        "FATAL ERROR (2): Size Value y=99999 not allowed! (1 to 260)\n"
        "FATAL ERROR (3): Place Value x=400 y=10 not allowed!\n"
        "FATAL ERROR (4): Place Value x=10 y=-3 not allowed!\n"
        "FATAL ERROR: KVF file " + dir.path() + "/c.kvf holds the faults above; every statement must take effect\n"
        "program finished with exit code: 10\n";
    EXPECT_NE(r.output.find(want), std::string::npos) << r.output;
    EXPECT_TRUE(files_in(out).empty()) << files_in(out)[0];  // the work file of the load is gone
}

// 20,000 statements on one line read in linear time.
TEST_F(BadFiles, ManyStatementsOnOneLine) {
    // the AND at the end keeps logic for the mapper once reduction has removed the inverters
    std::string text = "module top(a, b, y);\n  input a;\n  input b;\n  output y;\n";
    // Gives the wires w0 to w19999 and as many inverters in a chain: u0 reads a, and each later
    // one reads the wire of the one before it. The declarations share one line and the instances
    // the next.
    const int n = 20000;
    for (int k = 0; k < n; ++k) text += "wire w" + std::to_string(k) + "; ";
    text += "\n  KV_INV u0 (.I(a), .O(w0));";
    // Starts at 1 because u0 reads the port a; index 0 here would ask for a wire w-1.
    for (int k = 1; k < n; ++k)
        text += " KV_INV u" + std::to_string(k) + " (.I(w" + std::to_string(k - 1) + "), .O(w" + std::to_string(k) + "));";
    // The gate closes the chain: it reads the last wire, w19999, together with b and drives the
    // output port.
    text += " KV_AND g (.I0(w" + std::to_string(n - 1) + "), .I1(b), .O(y));\nendmodule\n";
    write(dir.path() + "/long.v", text);
    // Started after the text has been built and written, so only the run of the program is timed.
    const auto start = std::chrono::steady_clock::now();
    const auto r = run({"-i", dir.path() + "/long.v", "-o", out + "/r"});
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // no IO buffers: the run ends in the placement, after the whole import and mapping
    EXPECT_TRUE(TestSupport::stopped_without_pads(r)) << TestSupport::log_tail(r.output);
    // The count shows that no statement on the long line was lost or read twice; the time limit
    // alone would also pass for a reader that gave up early.
    EXPECT_NE(r.output.find("found components:\n         KV_INV     20000\n"), std::string::npos)
        << TestSupport::log_tail(r.output);
    // the whole run, with the sanitizers; reading alone took 15 s for 18,000 statements before
    EXPECT_LT(s, 20.0);
}

}  // namespace

namespace {

// Runs tarnu in a mount namespace of its own with a small tmpfs on mnt
// (options as mount takes them); false when this machine allows no such mount.
bool run_on_tmpfs(const std::string& dir, const std::string& mount_options, const std::vector<std::string>& args,
                  TestSupport::RunResult& r) {
    // Probes with a harmless command first: creating a mount namespace needs rights that many
    // machines and containers withhold. A false result leads the callers to skip, not to fail.
    const std::string unshare = TestSupport::find_program("unshare");
    if (unshare.empty() || TestSupport::run_program(unshare, {"-m", "true"}).exit_code != 0) return false;
    // The code 99 is kept for a failed mount, so it can be told from the exit codes of the
    // program. The exec replaces the shell, so the code that comes back is the program's own. The
    // path mnt is relative: the caller must have created that folder in dir.
    std::string cmd = "mount -t tmpfs -o " + mount_options + " tmpfs mnt || exit 99; exec '" +
                      TestSupport::tarnu_binary() + "'";
    // Single quotes keep the shell from splitting or expanding an argument, so the arguments
    // themselves must not contain one.
    for (const auto& a : args) cmd += " '" + a + "'";
    // The mount exists only inside the namespace and vanishes with its last process. What was
    // written to mnt cannot be listed afterwards, so the tests judge by the exit code and the
    // output.
    r = TestSupport::run_program(unshare, {"-m", "sh", "-c", cmd}, dir, 60);
    return r.exit_code != 99;
}

// Builds a chain of n inverters from a to y, one to a line, with n at least 1. For n = 3 the path
// is a, w0, w1, y; for n = 1 the single inverter joins a to y directly. The wires are not
// declared, which Verilog allows for nets that appear in instance connections.
std::string inverter_chain(int n) {
    std::string text = "module top(a, y);\n  input a;\n  output y;\n";
    for (int k = 0; k < n; ++k)
        text += "  KV_INV u" + std::to_string(k) + " (.I(" + (k == 0 ? std::string("a") : "w" + std::to_string(k - 1)) +
                "), .O(" + (k == n - 1 ? std::string("y") : "w" + std::to_string(k)) + "));\n";
    return text + "endmodule\n";
}

}  // namespace

// The disk fills while the import writes: the file is named with the
// system's reason, the run stops with the import's code and what it had
// begun to write is gone.
TEST_F(BadFiles, DiskFullStopsNamingTheFile) {
    // A chain this long makes the import write more than the 16k file system below can hold, so
    // the failure comes in the middle of writing and not when the file is opened.
    write(dir.path() + "/in.v", inverter_chain(3000));
    // The mount point has to exist beforehand, since mount does not create it.
    fs::create_directory(dir.path() + "/mnt");
    TestSupport::RunResult r;
    if (!run_on_tmpfs(dir.path(), "size=16k", {"-i", "in.v", "-o", "mnt/r"}, r))
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(r.exit_code, 10) << r.output;
    // The reason is the system's own text for a full device. It is checked apart from the start of
    // the message because the ending of the file that meets the limit is left open.
    EXPECT_NE(r.output.find(": No space left on device\nprogram finished with exit code: 10\n"), std::string::npos)
        << r.output;
    // The leading newline demands that the message starts a line; the dot after r limits it to
    // result files of this run.
    EXPECT_NE(r.output.find("\nFATAL ERROR: Cannot write mnt/r."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Exception"), std::string::npos) << r.output;
}

TEST_F(BadFiles, ReadOnlyOutputFolder) {
    // The netlist is well formed, so the folder is the only thing at fault.
    write(dir.path() + "/in.v", one_module);
    fs::create_directory(dir.path() + "/mnt");
    TestSupport::RunResult r;
    // The option ro makes the mount refuse writes from the start, whatever the rights of the user;
    // removing write permission from a folder would not stop root.
    if (!run_on_tmpfs(dir.path(), "ro,size=16k", {"-i", "in.v", "-o", "mnt/r"}, r))
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Code 1, not the 10 of the full disk: the folder is checked along with the output name,
    // before the import starts writing.
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("\nFATAL ERROR: Output folder mnt/ is not writable: Read-only file system\n"),
              std::string::npos)
        << r.output;
}
