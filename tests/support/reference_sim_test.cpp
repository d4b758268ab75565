// The harness pieces on their own: port parser, stimulus generator, file
// formats, response comparison, the cycle protocol of the testbench and the
// subprocess runner.
#include "support/reference_sim.h"

#include <gtest/gtest.h>

#include <bitset>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

// Flattens the ports into one string so a whole header is checked with a single comparison. Order,
// direction and range all take part, and a scalar prints without brackets. Each port ends in "; ",
// which is why the expected strings end in a blank and a module without ports gives the empty
// string.
std::string describe(const ModulePorts& m) {
    std::string s;
    for (const Port& p : m.ports) {
        s += p.dir == PortDir::Input ? "in " : p.dir == PortDir::Output ? "out " : "inout ";
        s += p.name;
        if (p.is_vector()) s += "[" + std::to_string(p.left) + ":" + std::to_string(p.right) + "]";
        s += "; ";
    }
    return s;
}

// Opening truncates, so writing to a path again replaces the text there; two tests below depend on
// that. The stream closes on return, which puts the text on disk before a simulator is started on
// it.
void write(const std::string& path, const std::string& text) {
    std::ofstream f(path);
    f << text;
}

// EXPECT is used because gtest's ASSERT macros need a function returning void. After a failed
// parse the caller therefore goes on with whatever is in m, and the error text shows up in the
// report.
ModulePorts ports_of(const std::string& text, const std::string& top) {
    ModulePorts m;
    std::string error;
    EXPECT_TRUE(parse_module_ports(text, top, m, error)) << error;
    return m;
}

}  // namespace

// Each row parses one source text and compares the flattened port list. The rows differ in where
// direction and range are found: in the header, in the body, or in a separate net declaration.
TEST(PortParser, ReadsHeaderAndBodyDeclarations) {
    struct Case {
        const char* what;
        std::string text;
        std::string top;
        std::string ports;
    };
    // In the first row b has neither direction nor range of its own and takes "input [7:0]" from
    // a, while y after "output reg [3:0] q" states a new direction and so starts again as a
    // scalar.
    const std::vector<Case> cases = {
        {"ANSI header; direction and range carry over to the next name",
         "module m #(parameter W = 4) (input clk, input wire [7:0] a, b, output reg [3:0] q, output y);\n"
         "endmodule\n",
         "m", "in clk; in a[7:0]; in b[7:0]; out q[3:0]; out y; "},
        {"comments and attributes are skipped, @(*) is no attribute",
         "(* top *) module m(/* (input z) */ input a, // output w\n output (* keep *) [0:2] y);\n"
         "  always @(*) ;\nendmodule\n",
         "m", "in a; out y[0:2]; "},
        {"port list with declarations as Yosys writes it; function inputs are not ports",
         "module n(a, \\b , \\y[0] );\n"
         "  function [1:0] f; input [1:0] a; f = a; endfunction\n"
         "  input [3:0] a;\n  wire [3:0] a;\n  input \\b ;\n  output \\y[0] ;\n"
         "endmodule\n",
         "n", "in a[3:0]; in b; out \\y[0]; "},
        {"the range may come from the net declaration",
         "module m(a, y);\n  input a;\n  output y;\n  reg [5:2] y;\nendmodule\n", "m", "in a; out y[5:2]; "},
        {"the named module among several",
         "module other(input q); endmodule\nmodule m(output o); endmodule\n", "m", "out o; "},
        {"a module without ports", "module m; endmodule\n", "m", ""},
    };
    // The row's description is streamed into the failure text, since the loop reports the same
    // source line for whichever row fails.
    for (const auto& c : cases) EXPECT_EQ(describe(ports_of(c.text, c.top)), c.ports) << c.what;
}

// A refusal has to return false and also say why. The parser must not guess: a range such as
// [W-1:0] is turned down although W has a default, because only literal integers are accepted as
// bounds.
TEST(PortParser, RefusesWhatItCannotRead) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"module other(input a); endmodule\n", "module m not found"},
        {"module m #(parameter W = 8) (input [W-1:0] a); endmodule\n", "not [integer:integer]"},
        {"module m(a, y); input a; endmodule\n", "port y has no direction"},
        {"module m(input a [0:3]); endmodule\n", "is an array"},
        {"module m(.p(a)); input a; endmodule\n", "not a plain name"},
        {"module m(input a\n", "port list not closed"},
    };
    for (const auto& c : cases) {
        ModulePorts m;
        std::string error;
        EXPECT_FALSE(parse_module_ports(c.text, "m", m, error)) << c.text;
        // A fragment is searched for instead of comparing the whole message, so wording around it
        // may change without touching this table.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST(Stimulus, SeededRandomAndDeterministic) {
    const ModulePorts m = ports_of("module m(input clk, input [15:0] a, input b, output y); endmodule", "m");
    StimulusOptions opt;
    opt.cycles = 40;
    opt.seed = 7;
    // Two calls with the same ports and options must give the same rows. Generated vectors can be
    // repeated from their options alone, so no random state may be carried over from one call to
    // the next.
    const Stimulus s1 = make_stimulus(m, opt);
    const Stimulus s2 = make_stimulus(m, opt);
    EXPECT_EQ(s1.values, s2.values);
    opt.seed = 8;
    // opt now holds seed 8 while s1 was made with seed 7, so equal rows here would mean the seed
    // is ignored.
    EXPECT_NE(make_stimulus(m, opt).values, s1.values);

    // the clock is no column; every other input bit takes both values
    EXPECT_EQ(s1.clock, "clk");
    // The size is asserted, not expected, because the lines below index into inputs and into the
    // columns of each row. With clk left out, a is column 0 and b is column 1.
    ASSERT_EQ(s1.inputs.size(), 2u);
    EXPECT_EQ(s1.inputs[0].name, "a");
    ASSERT_EQ(s1.values.size(), 40u);
    // A row holds one string per input with one character per bit, so line[0][bit] is one bit of
    // a. Over 40 rows the count of ones must lie between 1 and 39, which means both levels
    // occurred.
    for (std::size_t bit = 0; bit < 16; ++bit) {
        int ones = 0;
        for (const auto& line : s1.values) ones += line[0][bit] == '1';
        EXPECT_GT(ones, 0) << bit;
        EXPECT_LT(ones, 40) << bit;
    }
    // splitmix64's published first output for seed 0
    EXPECT_EQ(Rng(0).next(), 0xe220a8397b1dcdafULL);
}

// The active level is worked out from the port name: rst and reset are held at 1, rst_n and resetn
// at 0. It has to be right without any option, as the options set here give just the number of
// cycles.
TEST(Stimulus, ResetHeldActiveForTheFirstCycles) {
    struct Case {
        std::string name;
        char active;
    };
    for (const Case& c : std::vector<Case>{{"rst", '1'}, {"reset", '1'}, {"rst_n", '0'}, {"resetn", '0'}}) {
        const ModulePorts m = ports_of("module m(input clk, input d, input " + c.name + ", output y); endmodule", "m");
        StimulusOptions opt;
        opt.cycles = 30;
        opt.reset_cycles = 3;
        const Stimulus s = make_stimulus(m, opt);
        ASSERT_EQ(s.reset, c.name);
        // active is the character used in the rows, reset_active a number, so subtracting '0'
        // turns '1' into 1.
        EXPECT_EQ(s.reset_active, c.active - '0');
        for (std::size_t k = 0; k < s.values.size(); ++k) {
            // With three reset cycles rst_n reads 0 in cycles 0, 1 and 2 and 1 from cycle 3 on.
            // The reset is column 1 of the row, behind d, since clk takes no column.
            const char expect = k < 3 ? c.active : (c.active == '1' ? '0' : '1');
            EXPECT_EQ(s.values[k][1][0], expect) << c.name << " cycle " << k;
        }
    }
    // a reset named by option, and errors
    const ModulePorts m = ports_of("module m(input clk, input clear, output y); endmodule", "m");
    StimulusOptions opt;
    // A port called clear is not among the names tried above, so the option names it. A name that
    // is no port of the module throws instead of quietly running without a reset.
    opt.reset = "clear";
    EXPECT_EQ(make_stimulus(m, opt).reset, "clear");
    opt.reset = "nope";
    EXPECT_THROW(make_stimulus(m, opt), std::invalid_argument);
    // An inout port is neither purely driven nor purely sampled, so the generator throws for it.
    EXPECT_THROW(make_stimulus(ports_of("module m(inout p, output y); endmodule", "m"), {}), std::invalid_argument);
}

// Text written by the formatters must be read back without loss, and a damaged file must be
// refused with a message that fits the damage.
TEST(VectorFiles, RoundTripAndRejectMalformedFiles) {
    const ModulePorts m = ports_of("module m(input clk, input rst, input [3:0] d, output [0:1] q); endmodule", "m");
    StimulusOptions opt;
    opt.cycles = 5;
    const Stimulus s = make_stimulus(m, opt);
    const std::string text = format_stimulus(s);
    // Only the part before "cycles" is fixed text, as the rows after it are random. "reset rst 1
    // 2" is the name, the active level and two reset cycles; "setup 2" follows from those two
    // cycles, as there is no fill here.
    EXPECT_EQ(text.substr(0, text.find("cycles")),
              "tarnu-stimulus 1\ntop m\nclock clk\nreset rst 1 2\nsetup 2\ninput rst\ninput d 3 0\n");
    Stimulus back;
    std::string error;
    // The added first line shows that a # comment may precede even the format line, which matters
    // for files edited by hand.
    ASSERT_TRUE(parse_stimulus("# made by hand\n" + text, back, error)) << error;
    // Formatting the parsed object again compares header and rows in one step, without a
    // field-by-field comparison.
    EXPECT_EQ(format_stimulus(back), text);

    Response r;
    r.top = "m";
    // q runs from 0 to 1, so its range is ascending and must be written in that order. The bounds
    // -1 and -1 mark z as a scalar, which is written without a range.
    r.outputs = {Port{"q", PortDir::Output, 0, 1}, Port{"z", PortDir::Output, -1, -1}};
    r.values = {{"0x", "1"}, {"11", "x"}};
    const std::string rtext = format_response(r);
    EXPECT_EQ(rtext, "tarnu-response 1\ntop m\noutput q 0 1\noutput z\ncycles 2\n0x 1\n11 x\n");
    Response rback;
    ASSERT_TRUE(parse_response(rtext, rback, error)) << error;
    EXPECT_EQ(rback.values, r.values);

    struct Bad {
        std::string text;
        std::string message;
    };
    // The head is correct and declares q as two bits wide. The rows below that start with it add
    // one defect each: "0" is one character short, "0z" has the right width but a character a
    // response may not hold.
    const std::string head = "tarnu-response 1\ntop m\noutput q 1 0\n";
    for (const Bad& b : std::vector<Bad>{
             {"", "empty file"},
             {"tarnu-stimulus 1\n", "\"tarnu-response 1\" expected"},
             {head + "cycles 1\n0\n", "wrong width"},
             {head + "cycles 1\n0z\n", "character other than"},
             {head + "cycles 2\n00\n", "expected 2 value lines"},
             {head + "cycles 1\n00\n11\n", "more value lines"},
             {head + "cycles 1\n00 11\n", "expected 1 values"},
             {head + "speed 3\n", "unknown header line"},
             {head + "output r 1 x\n", "bad port range"},
             {head, "no cycles line"},
         }) {
        Response x;
        EXPECT_FALSE(parse_response(b.text, x, error)) << b.text;
        EXPECT_NE(error.find(b.message), std::string::npos) << b.text << " gave: " << error;
    }
    Stimulus xs;
    // Only the refusal is tested here, not its wording. A response accepts x for an unknown
    // output, while this text tries to drive an input with x.
    EXPECT_FALSE(parse_stimulus("tarnu-stimulus 1\ninput a\ncycles 1\nx\n", xs, error));
}

// A fill writes every word before the random cycles read it: its counter
// counts (and wraps) through every phase of a fill cycle, the held inputs
// stand, the reset stays inactive; the set-up is the reset and fill cycles.
TEST(Stimulus, FillsCountTheirInputAfterTheReset) {
    const ModulePorts m = ports_of(
        "module m(input clk, input rst, input we, input [3:0] wa, input [3:0] ra, input [7:0] d, output q); endmodule",
        "m");
    StimulusOptions opt;
    opt.cycles = 30;
    opt.phases = 3;
    opt.reset_pulses = true;
    // A fill gives the input to count, its start value, the number of steps and the inputs held
    // meanwhile. wa starts at 14 so that its four bits overflow during the fill, and ra has a
    // shorter fill of its own.
    opt.fills = {{"wa", 14, 20, {{"we", 1}}}, {"ra", 0, 5, {}}};
    const Stimulus s = make_stimulus(m, opt);
    // The two fills run side by side, so the longer one sets the length: 2 reset cycles plus 20
    // fill cycles make 22, not 27.
    EXPECT_EQ(s.setup_cycles, 22);
    // The fill cycles are added to the 30 asked for, the reset cycles are not, which gives 50
    // cycles. With three phases there are three rows per cycle, 150 in total.
    ASSERT_EQ(s.values.size(), 50u * 3);
    for (int cycle = 2; cycle < 22; ++cycle)
        for (int phase = 0; phase < 3; ++phase) {
            // Rows are stored phase after phase within a cycle, so cycle 4 with phase 1 is row 13.
            // All three rows of a cycle must agree, otherwise the address would move while the
            // word is being written.
            const auto& line = s.values[static_cast<std::size_t>(cycle * 3 + phase)];
            EXPECT_EQ(line[0], "0") << cycle;  // rst
            EXPECT_EQ(line[1], "1") << cycle;  // we
            // bitset<4> keeps the low four bits and so wraps as the port does: cycle 2 gives 14,
            // cycle 3 gives 15, cycle 4 gives 16, which reads 0000.
            EXPECT_EQ(line[2], std::bitset<4>(static_cast<unsigned>(14 + cycle - 2)).to_string()) << cycle;
            // The fill of ra has five steps, cycles 2 to 6 with the values 0 to 4. What ra does
            // during the rest of the longer fill is left open here.
            if (cycle < 7) {
                EXPECT_EQ(line[3], std::bitset<4>(static_cast<unsigned>(cycle - 2)).to_string()) << cycle;
            }
        }
    Stimulus back;
    std::string error;
    ASSERT_TRUE(parse_stimulus(format_stimulus(s), back, error)) << error;
    EXPECT_EQ(back.setup_cycles, 22);
    // An unknown name and the reset are both refused, first as the input to count and then as an
    // input to hold. Driving the reset from a fill would conflict with keeping it inactive
    // meanwhile.
    for (const char* bad : {"nope", "rst"}) {
        opt.fills = {{bad, 0, 4, {}}};
        EXPECT_THROW(make_stimulus(m, opt), std::invalid_argument) << bad;
        opt.fills = {{"wa", 0, 4, {{bad, 1}}}};
        EXPECT_THROW(make_stimulus(m, opt), std::invalid_argument) << bad;
    }
}

// The share of defined output bits leaves the set-up samples out; a bit seen
// only at one level is named.
TEST(Definedness, SharesAfterTheSetUpAndStuckBits) {
    Response r;
    r.outputs = {Port{"q", PortDir::Output, 1, 0}, Port{"z", PortDir::Output, -1, -1}};
    r.phases = 1;
    r.values = {{"xx", "x"}, {"x0", "1"}, {"01", "0"}, {"0x", "1"}, {"01", "x"}};
    // One set-up sample is dropped and four remain. q then has 8 bits, two of them x, hence 6/8; z
    // reads 1, 0, 1, x, hence 3/4; together 9 of 12 bits are defined. The left character of q is
    // bit 1 and reads x, 0, 0, 0, so it is reported as never 1, while bit 0 shows both levels.
    const Definedness d = definedness(r, 1);
    ASSERT_EQ(d.share.size(), 2u);
    EXPECT_DOUBLE_EQ(d.share[0], 6.0 / 8);
    EXPECT_DOUBLE_EQ(d.share[1], 3.0 / 4);
    EXPECT_DOUBLE_EQ(d.overall, 9.0 / 12);
    EXPECT_EQ(d.stuck, std::vector<std::string>{"q[1] never 1"});
    // With no set-up the leading x of z counts as well, so three of five samples are defined.
    EXPECT_DOUBLE_EQ(definedness(r, 0).share[1], 3.0 / 5);
}

// A memory read before it is written answers x: the reference proves nothing
// there. With a fill of every address first, every read is defined.
TEST(Simulate, AFillDefinesWhatTheMemoryAnswers) {
    if (find_program("iverilog").empty()) GTEST_SKIP() << "iverilog not installed";
    TempDir dir("sim_fill");
    const std::string src = dir.path() + "/mem.v";
    write(src,
          "module mem(input clk, input we, input [4:0] wa, input [4:0] ra, input [3:0] d, output reg [3:0] q);\n"
          "  reg [3:0] m [0:31];\n"
          "  always @(posedge clk) begin if (we) m[wa] <= d; q <= m[ra]; end\nendmodule\n");
    ModulePorts m;
    std::string error;
    ASSERT_TRUE(read_module_ports(src, "mem", m, error)) << error;
    StimulusOptions opt;
    opt.cycles = 60;
    opt.phases = 3;
    const SimResult plain = simulate({src}, m, make_stimulus(m, opt), dir.sub("plain"));
    // 32 steps from 0 visit each address of the five-bit wa once. we is held at 1, since an
    // address that is merely counted past writes nothing.
    opt.fills = {{"wa", 0, 32, {{"we", 1}}}};
    const Stimulus filled = make_stimulus(m, opt);
    const SimResult fill = simulate({src}, m, filled, dir.sub("fill"));
    ASSERT_TRUE(plain.ok && fill.ok) << plain.log << fill.log;
    // The plain run starts from a memory full of x. The random writes reach its words only bit by
    // bit, so a clear share of the reads must still answer x; otherwise the filled run would prove
    // nothing.
    EXPECT_LT(definedness(plain.response, 0).overall, 0.95);
    const Definedness d = definedness(fill.response, filled.setup_cycles);
    // (the first read after the fill may meet the last write)
    EXPECT_GE(d.overall, 0.99);
    // front() on an empty vector would be undefined, but gtest evaluates the streamed text only
    // when the check fails, and then there is an entry to show.
    EXPECT_TRUE(d.stuck.empty()) << d.stuck.front();
}

// The comparison is not symmetric: an x in the reference, the first argument, accepts anything,
// while an x in the response under test is an error wherever the reference is defined.
TEST(CompareResponses, UnknownReferenceBitsAreDontCare) {
    Response ref;
    ref.outputs = {Port{"q", PortDir::Output, 3, 0}, Port{"c", PortDir::Output, -1, -1}};
    ref.values = {{"x1x0", "x"}, {"0101", "1"}};
    Response got = ref;
    // Against x1x0 the value 0100 agrees in the two defined bits, and c may be 1 because the
    // reference is x there.
    got.values = {{"0100", "1"}, {"0101", "1"}};
    EXPECT_TRUE(compare_responses(ref, got).empty());

    // In cycle 0 bit 2 must be 1 and is 0, while the 1 in bit 1 falls on an x and is accepted.
    // Each wrong output gives one line per cycle, however many of its bits differ, and c adds no
    // line.
    got.values = {{"0010", "0"}, {"x101", "1"}};  // a wrong bit and an unknown where 0 is expected
    const auto diffs = compare_responses(ref, got);
    ASSERT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs[0], "cycle 0 output q: expected x1x0, got 0010");
    EXPECT_EQ(diffs[1], "cycle 1 output q: expected 0101, got x101");

    Response shorter = ref;
    shorter.values.pop_back();
    // A missing row is reported once. The rows both sides have are equal, so there is no second
    // line.
    EXPECT_EQ(compare_responses(ref, shorter).size(), 1u);
    Response renamed = ref;
    renamed.outputs[1].name = "d";
    // Different ports make a row comparison meaningless, so that single message is the whole
    // result.
    EXPECT_EQ(compare_responses(ref, renamed), std::vector<std::string>{"the output ports differ"});

    Response many = ref;
    many.values.assign(50, {"1111", "0"});
    Response zeros = many;
    zeros.values.assign(50, {"0000", "1"});
    // Both outputs are wrong in all 50 rows. The limit of 3 cuts that to three lines, and the
    // fourth element tells the reader that more were left out.
    EXPECT_EQ(compare_responses(many, zeros, 3).size(), 4u);  // three lines and "..."
    // Counted per output over both rows: q has 2 defined bits in x1x0 and 4 in 0101, c has none
    // and then one.
    EXPECT_EQ(defined_bits(ref), (std::vector<std::size_t>{6, 1}));
}

// Fixes when the testbench drives and samples, using a design with one combinational output, one
// plain register and one counter that is reset synchronously. A shift of the sampling point by one
// cycle would break at least one of the three.
TEST(Simulate, FollowsTheCycleProtocol) {
    if (find_program("iverilog").empty()) GTEST_SKIP() << "iverilog not installed";
    TempDir dir("sim_protocol");
    const std::string src = dir.path() + "/p.v";
    write(src,
          "module p(input clk, input rst, input [3:0] d, output [3:0] nd, output reg [3:0] q, output reg [3:0] n);\n"
          "  assign nd = ~d;\n"
          "  always @(posedge clk) begin q <= d; n <= rst ? 4'd0 : n + 4'd1; end\n"
          "endmodule\n");
    ModulePorts m;
    std::string error;
    ASSERT_TRUE(read_module_ports(src, "p", m, error)) << error;
    StimulusOptions opt;
    opt.cycles = 12;
    opt.reset_cycles = 3;
    const Stimulus s = make_stimulus(m, opt);
    const SimResult r = simulate({src}, m, s, dir.path());
    ASSERT_TRUE(r.ok) << r.log;
    const auto& v = r.response.values;
    ASSERT_EQ(v.size(), 12u);
    for (std::size_t k = 0; k < v.size(); ++k) {
        // Column 1 is d, because rst comes first and clk has no column.
        const std::string& d = s.values[k][1];
        std::string nd = d;
        for (char& b : nd) b = b == '1' ? '0' : '1';
        EXPECT_EQ(v[k][0], nd) << "combinational output, cycle " << k;  // sampled after the inputs settle
        // registers show the state after the edges of the cycles before
        EXPECT_EQ(v[k][1], k == 0 ? std::string("xxxx") : s.values[k - 1][1]) << "cycle " << k;
        // The edges of cycles 0 to 2 see the reset, so n reads 0 in samples 1, 2 and 3; the edge
        // of cycle 3 counts, and sample 4 reads 0001. Samples 1 and 2 need their own branch
        // because k is unsigned and k - 3 would wrap.
        const std::string n = k == 0 ? "xxxx" : k < 3 ? "0000" : std::bitset<4>(k - 3).to_string();
        EXPECT_EQ(v[k][2], n) << "cycle " << k;
    }
    // the files for other tests are left in the work directory
    Response from_file;
    // The work directory must hold the same data as the returned object, so a later reader can
    // start from the files alone.
    ASSERT_TRUE(parse_response(read_text_file(dir.path() + "/response.txt"), from_file, error)) << error;
    EXPECT_EQ(from_file.values, v);
    Stimulus stim_file;
    ASSERT_TRUE(parse_stimulus(read_text_file(dir.path() + "/stimulus.txt"), stim_file, error)) << error;
    EXPECT_EQ(stim_file.values, s.values);
}

// The timed protocol in picoseconds: a 3 ns SDF delay on both outputs is
// invisible with half a period of 5 ns before sampling, seen with 2 ns, and
// without the SDF nothing is delayed.
TEST(Simulate, TimedRunAnnotatesTheSdf) {
    if (find_program("iverilog").empty()) GTEST_SKIP() << "iverilog not installed";
    TempDir dir("sim_timed");
    const std::string src = dir.path() + "/t.v", sdf = dir.path() + "/t.sdf";
    // Cell b has a specify path with zero delay, which gives the IOPATH entries of the SDF
    // something to annotate. u sits behind the register and v in the combinational path, so both
    // kinds of output are delayed.
    write(src,
          "module b(input a, output y); assign y = a; specify (a => y) = (0, 0); endspecify endmodule\n"
          "module t(input clk, input d, output q, output nd);\n"
          "  reg r; always @(posedge clk) r <= d;\n"
          "  b u (.a(r), .y(q));\n  b v (.a(~d), .y(nd));\n"
          "endmodule\n");
    write(sdf,
          "(DELAYFILE (SDFVERSION \"3.0\") (DESIGN \"t\") (TIMESCALE 1ps)\n"
          " (CELL (CELLTYPE \"b\") (INSTANCE u) (DELAY (ABSOLUTE (IOPATH a y (3000) (3000)))))\n"
          " (CELL (CELLTYPE \"b\") (INSTANCE v) (DELAY (ABSOLUTE (IOPATH a y (3000) (3000))))))\n");
    ModulePorts m;
    std::string error;
    ASSERT_TRUE(read_module_ports(src, "t", m, error)) << error;
    StimulusOptions opt;
    opt.cycles = 40;
    const Stimulus s = make_stimulus(m, opt);
    // The reference runs without timing, so the cases below are measured against the plain cycle
    // protocol.
    const SimResult ref = simulate({src}, m, s, dir.sub("ref"));
    ASSERT_TRUE(ref.ok) << ref.log;
    struct Case {
        long long period;
        bool with_sdf, same;
    };
    // Half of 10000 ps is 5000, more than the 3000 ps delay, so the outputs settle in time; half
    // of 4000 is 2000, too short. The third case keeps the short period and drops the SDF, which
    // pins the difference on the delay and not on the period.
    for (const Case c : {Case{10000, true, true}, Case{4000, true, false}, Case{4000, false, true}}) {
        SimTiming timing;
        timing.period_ps = c.period;
        timing.sdf = c.with_sdf ? sdf : "";
        // Icarus Verilog leaves specify blocks out unless this flag is given, and then there would
        // be no path for the SDF to act on.
        timing.compile_flags = {"-gspecify"};
        const std::string tag = std::to_string(c.period) + (c.with_sdf ? "sdf" : "");
        const SimResult got = simulate({src}, m, s, dir.sub(tag), timing);
        ASSERT_TRUE(got.ok) << tag << "\n" << got.log;
        EXPECT_EQ(compare_responses(ref.response, got.response).empty(), c.same) << tag;
    }
}

// Inputs that change only before the rising edge hide a clock gated by its
// enable and a preset that acts only at the edge; with phases inside the
// clock period and reset pulses both show, and the right design still agrees.
TEST(Simulate, PhasesInsideThePeriodShowGatedClocksAndLostPresets) {
    if (find_program("iverilog").empty()) GTEST_SKIP() << "iverilog not installed";
    TempDir dir("sim_phases");
    const std::string rtl = dir.path() + "/rtl.v", gated = dir.path() + "/gated.v", sync = dir.path() + "/sync.v";
    // The three designs share the module header and the output y, so one port list and one
    // stimulus serve them all and a difference can come from the always blocks alone.
    const std::string head = "module g(input clk, input rst, input en, input [3:0] d, output reg [3:0] q, "
                             "output reg [3:0] p, output [3:0] y);\n  assign y = d ^ q;\n";
    write(rtl, head +
                   "  always @(posedge clk) if (en) q <= d;\n"
                   "  always @(posedge clk or posedge rst) if (rst) p <= 4'b1010; else p <= p + 4'd1;\n"
                   "endmodule\n");
    // When en rises while clk is high, g rises too and q takes d in the middle of the cycle. The
    // correct design looks at en only at the rising edge of clk.
    write(gated, head +
                     "  wire g = clk & en;\n  always @(posedge g) q <= d;\n"
                     "  always @(posedge clk or posedge rst) if (rst) p <= 4'b1010; else p <= p + 4'd1;\n"
                     "endmodule\n");
    write(sync, head +
                    "  always @(posedge clk) if (en) q <= d;\n"
                    "  always @(posedge clk) if (rst) p <= 4'b1010; else p <= p + 4'd1;\n"
                    "endmodule\n");
    ModulePorts m;
    std::string error;
    ASSERT_TRUE(read_module_ports(rtl, "g", m, error)) << error;
    struct Case {
        int phases;
        bool pulses;
        bool gated_same, sync_same;
    };
    // With one phase both faults stay hidden. Three phases without pulses show the gated clock,
    // but rst then stays inactive and p remains x in the reference, so the synchronous preset
    // cannot be seen. With pulses both faults show, and two phases are enough.
    for (const Case c : {Case{1, false, true, true}, Case{3, false, false, true}, Case{3, true, false, false},
                         Case{2, true, false, false}}) {
        StimulusOptions opt;
        opt.cycles = 60;
        opt.reset_cycles = 0;  // p is known only after a pulse
        opt.phases = c.phases;
        opt.reset_pulses = c.pulses;
        const Stimulus s = make_stimulus(m, opt);
        ASSERT_EQ(s.values.size(), static_cast<std::size_t>(60 * c.phases));
        const std::string tag = std::to_string(c.phases) + (c.pulses ? "p" : "");
        const SimResult ref = simulate({rtl}, m, s, dir.sub("rtl" + tag));
        // The same design runs twice in separate directories. Without agreement here a difference
        // in the faulty designs would say nothing.
        const SimResult a = simulate({rtl}, m, s, dir.sub("again" + tag));
        const SimResult g = simulate({gated}, m, s, dir.sub("gated" + tag));
        const SimResult y = simulate({sync}, m, s, dir.sub("sync" + tag));
        ASSERT_TRUE(ref.ok && a.ok && g.ok && y.ok) << ref.log << g.log << y.log;
        EXPECT_TRUE(compare_responses(ref.response, a.response).empty()) << tag;
        EXPECT_EQ(compare_responses(ref.response, g.response).empty(), c.gated_same) << tag;
        EXPECT_EQ(compare_responses(ref.response, y.response).empty(), c.sync_same) << tag;
        // the phase count travels with the stimulus file
        Stimulus back;
        ASSERT_TRUE(parse_stimulus(format_stimulus(s), back, error)) << error;
        EXPECT_EQ(back.phases, c.phases);
        EXPECT_EQ(back.values, s.values);
    }
}

TEST(Simulate, FindsAFaultyNetlistAndBadInput) {
    if (find_program("iverilog").empty()) GTEST_SKIP() << "iverilog not installed";
    TempDir dir("sim_fault");
    const std::string good = dir.path() + "/good.v", bad = dir.path() + "/bad.v";
    // The two functions differ whenever a and b have a common 1 bit: 1 and 1 give 2 with the sum
    // and 1 with the OR.
    write(good, "module c(input [3:0] a, input [3:0] b, output [4:0] s); assign s = a + b; endmodule\n");
    write(bad, "module c(input [3:0] a, input [3:0] b, output [4:0] s); assign s = a | b; endmodule\n");
    ModulePorts m;
    std::string error;
    ASSERT_TRUE(read_module_ports(good, "c", m, error)) << error;
    // The module is purely combinational, so no clock is found and the simulation must run without
    // one.
    const Stimulus s = make_stimulus(m, {});
    EXPECT_TRUE(s.clock.empty());
    const SimResult ref = simulate({good}, m, s, dir.sub("good"));
    const SimResult got = simulate({bad}, m, s, dir.sub("bad"));
    ASSERT_TRUE(ref.ok && got.ok) << ref.log << got.log;
    EXPECT_FALSE(compare_responses(ref.response, got.response).empty());
    EXPECT_TRUE(compare_responses(ref.response, ref.response).empty());

    // a stimulus for other ports, a source that does not compile
    Stimulus wrong = s;
    // Renaming b leaves the stimulus well formed but unfit for the ports in m. The mismatch must
    // come back through ok and log, not as an exception.
    wrong.inputs[1].name = "q";
    SimResult r = simulate({good}, m, wrong, dir.sub("wrong"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("input b is not in the stimulus"), std::string::npos) << r.log;
    write(bad, "module c(input [3:0] a, input [3:0] b, output [4:0] s); assign s = ; endmodule\n");
    r = simulate({bad}, m, s, dir.sub("broken"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("iverilog failed"), std::string::npos) << r.log;
}

// The cached response is the simulator's own, made once per source text and
// stimulus: a changed source or stimulus is simulated anew, and a source
// that reads another file is never taken from the cache.
TEST(Simulate, CachedResponsesFollowTheSourceAndTheStimulus) {
    if (find_program("iverilog").empty()) GTEST_SKIP() << "iverilog not installed";
    TempDir dir("sim_cached");
    const std::string cache = dir.sub("cache");
    const char* old = std::getenv("TARNU_YOSYS_CACHE");
    // The value is copied at once, because the pointer from getenv may become invalid when setenv
    // changes that variable.
    const std::string saved = old ? old : "";
    setenv("TARNU_YOSYS_CACHE", cache.c_str(), 1);
    // A destructor restores the environment, so it also happens when an ASSERT leaves the test
    // early. had keeps an unset variable apart from one set to an empty value.
    struct Restore {
        bool had;
        std::string value;
        ~Restore() {
            if (had) setenv("TARNU_YOSYS_CACHE", value.c_str(), 1);
            else unsetenv("TARNU_YOSYS_CACHE");
        }
    } restore{old != nullptr, saved};
    auto entries = [&] {
        int n = 0;
        // Counts the directories whose name begins with "sim_"; rfind with position 0 matches at
        // the start only. Other content of the cache directory does not disturb the count.
        for (const auto& e : std::filesystem::directory_iterator(cache))
            if (e.is_directory() && e.path().filename().string().rfind("sim_", 0) == 0) ++n;
        return n;
    };
    const std::string src = dir.path() + "/r.v";
    const std::string text =
        "module r(input clk, input rst, input [3:0] a, input [3:0] b, output reg [3:0] q, output y);\n"
        "  always @(posedge clk or posedge rst) if (rst) q <= 0; else q <= a OP b;\n"
        "  assign y = ^a;\nendmodule\n";
    auto with_op = [&](const std::string& op) {
        // The change is made on a copy, so the OP in the template is still there for the next
        // operator.
        std::string t = text;
        t.replace(t.find("OP"), 2, op);
        return t;
    };
    write(src, with_op("+"));
    ModulePorts m;
    std::string error;
    ASSERT_TRUE(read_module_ports(src, "r", m, error)) << error;
    StimulusOptions opt;
    opt.cycles = 60;
    opt.phases = 3;
    opt.reset_pulses = true;
    const Stimulus s = make_stimulus(m, opt);

    const SimResult fresh = simulate({src}, m, s, dir.sub("fresh"));
    ASSERT_TRUE(fresh.ok) << fresh.log;
    // The first call has to simulate and store, the second must answer from that entry. Separate
    // work directories make it visible which of them ran the simulator.
    const SimResult made = simulate_cached({src}, m, s, dir.sub("made"));
    const SimResult read = simulate_cached({src}, m, s, dir.sub("read"));
    ASSERT_TRUE(made.ok && read.ok) << made.log << read.log;
    EXPECT_EQ(entries(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/read/tarnu_tb.vvp")) << "simulated although cached";
    for (const SimResult* r : {&made, &read}) {
        EXPECT_EQ(format_response(r->response), format_response(fresh.response));
        EXPECT_EQ(r->response.phases, 3);
        EXPECT_TRUE(compare_responses(fresh.response, r->response).empty());
    }

    // another function at the same path, another stimulus: new entries
    write(src, with_op("^"));
    const SimResult changed = simulate_cached({src}, m, s, dir.sub("changed"));
    const SimResult changed_fresh = simulate({src}, m, s, dir.sub("changed_fresh"));
    ASSERT_TRUE(changed.ok && changed_fresh.ok) << changed.log << changed_fresh.log;
    EXPECT_EQ(format_response(changed.response), format_response(changed_fresh.response));
    // The sum and the XOR must give different responses, otherwise an outdated entry would pass
    // the comparison above unnoticed.
    EXPECT_FALSE(compare_responses(fresh.response, changed.response).empty());
    EXPECT_EQ(entries(), 2);
    opt.seed = 99;
    const Stimulus other = make_stimulus(m, opt);
    const SimResult reseeded = simulate_cached({src}, m, other, dir.sub("reseeded"));
    ASSERT_TRUE(reseeded.ok) << reseeded.log;
    EXPECT_EQ(reseeded.response.values.size(), other.values.size());
    EXPECT_EQ(entries(), 3);

    // a source reading a memory file: simulated every time, its file read anew
    const std::string rom = dir.path() + "/rom.v";
    // Only the hex file changes between calls, while the text of rom.v stays identical. A cache
    // that looked at the source text alone could not notice it.
    auto write_rom = [&](const std::string& word) {
        write(dir.path() + "/rom.hex", word + "\n" + word + "\n");
        write(rom, "module r(input clk, input rst, input [3:0] a, input [3:0] b, output reg [3:0] q, output y);\n"
                   "  reg [3:0] m [0:1]; initial $readmemh(\"" + dir.path() + "/rom.hex\", m);\n"
                   "  always @(posedge clk) q <= m[a[0]] ^ b;\n  assign y = rst;\nendmodule\n");
    };
    write_rom("5");
    const SimResult rom5 = simulate_cached({rom}, m, s, dir.sub("rom5"));
    write_rom("a");
    const SimResult rom10 = simulate_cached({rom}, m, s, dir.sub("rom10"));
    ASSERT_TRUE(rom5.ok && rom10.ok) << rom5.log << rom10.log;
    // The words 5 and a are 0101 and 1010, so q differs in all four bits whatever b is, once a
    // defined word has been read.
    EXPECT_FALSE(compare_responses(rom5.response, rom10.response).empty()) << "the memory file was not read anew";
    // Still three entries: neither of the runs that read the memory file was stored.
    EXPECT_EQ(entries(), 3);
}

// Counting must get past the module header, an attribute spread over two lines, parameter lists,
// and escaped names for both cell type and instance. Declarations and the assign are not cells.
// The key is the cell type as it stands in the text, backslash included.
TEST(CellCounts, CountsInstancesOfYosysNetlists) {
    const std::string text =
        "/* Generated by Yosys */\n"
        "module t(a, y);\n  input a;\n  wire a;\n  output [1:0] y;\n  wire [1:0] y;\n"
        "  (* keep = 1,\n     src = \"x.v:3\" *)\n"
        "  LUT2 #(\n    .INIT(4'h6)\n  ) _1_ (\n    .I0(a),\n    .I1(a),\n    .O(y[0])\n  );\n"
        "  LUT2 #(\n    .INIT(4'h8)\n  ) \\u$2  (\n    .I0(a),\n    .I1(a),\n    .O(y[1])\n  );\n"
        "  \\$_NOT_  _3_ (\n    .A(a),\n    .Y(w)\n  );\n"
        "  FDRE _4_ (.C(a), .D(a), .Q(q));\n"
        "  assign w2 = a;\n"
        "endmodule\n";
    const std::map<std::string, int> expect = {{"LUT2", 2}, {"\\$_NOT_", 1}, {"FDRE", 1}};
    EXPECT_EQ(cell_counts(text), expect);
}

TEST(RunProgram, FindsProgramsAndStopsHangingOnes) {
    EXPECT_EQ(find_program("tarnu-no-such-program"), "");
    EXPECT_EQ(find_program("/bin/sh"), "");  // names only, no paths
    const std::string sh = find_program("sh");
    ASSERT_FALSE(sh.empty());

    // Both streams end up in the same output and the exit code is passed on. Searching for each
    // word separately avoids relying on the order in which they arrive.
    RunResult r = run_program(sh, {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.output.find("out"), std::string::npos);
    EXPECT_NE(r.output.find("err"), std::string::npos);
    EXPECT_FALSE(r.timed_out);

    const auto start = std::chrono::steady_clock::now();
    // A limit of one second against a sleep of thirty. The ten seconds allowed below leave room
    // for a slow machine and still prove that the child was not waited for.
    r = run_program(sh, {"-c", "sleep 30"}, "", 1);
    EXPECT_TRUE(r.timed_out);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    r = run_program("/nonexistent/program", {});
    // A program that cannot be started gives 127, the code a shell uses for a command it cannot
    // find, so callers need no separate error path.
    EXPECT_EQ(r.exit_code, 127);
}
