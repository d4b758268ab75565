// The netlist evaluator on small netlists written by the program's own writer
// and read back by its loader: every supported cell kind, inversions and
// constants, register and latch polarities, the faults it must report, the
// port mapping of a stimulus run, and the equivalence check against Icarus.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/newnet.h"
#include "support/net_builder.h"
#include "support/netlist_equiv.h"
#include "support/netlist_eval.h"
#include "support/netlist_fixture.h"
#include "support/netlist_state.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

// Drives a netlist evaluator through many small circuits and compares what it computes with values
// worked out by hand, by formula or by a reference simulator. A test describes its circuit in a
// NetBuilder, the fixture saves it under a fresh stem and loads it, and the test then sets inputs,
// settles and reads outputs by port name. Tables of cells, scripts and faults feed loops that
// build one netlist per entry, so a new cell kind usually needs just a new entry. Outputs are read
// only after a settle, since setting an input does not itself ask for a new evaluation. The later
// tests pass whole stimulus runs through the evaluator and compare them with a Verilog reference.
class EvalTest : public NetlistTest {
protected:
    TempDir dir{"netlist_eval"};
    // Number of netlists written so far; it is raised before use, so the first stem ends in n1 and
    // a test that saves several netlists keeps them apart.
    int saved = 0;

    // Saves the netlist and loads it into an evaluator; fails the test when it does not load.
    NetlistEval load(const NetBuilder& b) {
        const std::string stem = dir.path() + "/n" + std::to_string(++saved);
        b.save(stem);
        NetlistEval e;
        std::string error;
        // EXPECT is used because the ASSERT macros can only return from void functions. After a
        // failed load the caller therefore still receives an evaluator and goes on with it.
        EXPECT_TRUE(e.load(stem, error)) << error;
        return e;
    }
    // The load error of a netlist ("" when it loads).
    std::string load_error(const NetBuilder& b) {
        // Takes its number from the same counter as load(), so both can be mixed in one test
        // without overwriting files.
        const std::string stem = dir.path() + "/n" + std::to_string(++saved);
        b.save(stem);
        NetlistEval e;
        std::string error;
        return e.load(stem, error) ? "" : error;
    }
};

// Steps: "X=1" sets input X and settles, "X?1" expects output X.
void run_script(NetlistEval& e, const std::string& script) {
    // Steps are separated by white space and run strictly in order against the state left by
    // earlier calls, so a test may split one sequence over several scripts.
    std::istringstream in(script);
    std::string step;
    int n = 0;
    while (in >> step) {
        ++n;
        // Splits at the first = or ?, so a port name may hold characters such as # or brackets:
        // "p#_I=1" gives the name p#_I and the value 1.
        const size_t p = step.find_first_of("=?");
        ASSERT_NE(p, std::string::npos) << step;
        const std::string name = step.substr(0, p);
        // Only one character is taken as the value, and at() throws when a step ends right after
        // its = or ?.
        const char v = step.at(p + 1);
        if (step[p] == '=') {
            // Any value other than 1 sets the input to 0. A failed ASSERT leaves this function
            // only; the calling test continues.
            ASSERT_TRUE(e.set_input(name, v == '1')) << name;
            // Settling after each single input makes every assignment an event of its own, which
            // is how "CK=0 CK=1" produces a clock edge.
            ASSERT_TRUE(e.settle()) << e.error();
        } else {
            // The expected character is compared as it stands, so a script can also ask for z on a
            // floating output.
            EXPECT_EQ(e.output(name), v) << "step " << n << " (" << step << ") of: " << script;
        }
    }
}

// ---- combinational cells ----

struct CombCase {
    std::string type;
    // Both lists are in pin order: the position of a name decides which cell pin its port is wired
    // to, and which bit of f's argument or result it stands for.
    std::vector<std::string> ins, outs;
    std::function<uint32_t(uint32_t)> f;  // input bits (bit k = input k + 1) to output bits
};

uint32_t bit(uint32_t x, int k) { return (x >> k) & 1u; }
// Gives 1 for an odd number of set bits, as an exclusive or of any width does: 7 has three bits
// set and gives 1, 3 gives 0.
uint32_t parity(uint32_t x) { return static_cast<uint32_t>(__builtin_popcount(x) & 1); }
// Numbering starts at 0 while cell pins start at 1: pins("I", 3) gives I0, I1, I2 for inputs 1, 2
// and 3.
std::vector<std::string> pins(const std::string& prefix, int n) {
    std::vector<std::string> v;
    for (int k = 0; k < n; ++k) v.push_back(prefix + std::to_string(k));
    return v;
}

const std::vector<CombCase>& comb_cases() {
    // Input order matters most for the multiplexers. For DS4 the low two bits select and the data
    // starts at bit 2: with S0 = 1 and S1 = 0, x & 3 is 1 and bit 3, which is D1, is returned. For
    // LVDS_OBF an input of 0 gives 2, meaning O = 0 and OB = 1.
    static const std::vector<CombCase> cases = {
        {"INV1", {"A"}, {"Y"}, [](uint32_t x) { return x ^ 1; }},
        {"INV8", {"A"}, {"Y"}, [](uint32_t x) { return x ^ 1; }},
        {"NIN2", {"A"}, {"Y"}, [](uint32_t x) { return x; }},
        {"CINV", {"I"}, {"ZN"}, [](uint32_t x) { return x ^ 1; }},
        {"DLY5", {"A"}, {"Y"}, [](uint32_t x) { return x; }},
        {"AN3", {"A", "B", "C"}, {"Y"}, [](uint32_t x) { return uint32_t{x == 7}; }},
        {"NA4", {"A", "B", "C", "D"}, {"Y"}, [](uint32_t x) { return uint32_t{x != 15}; }},
        {"NA8", pins("I", 8), {"Y"}, [](uint32_t x) { return uint32_t{x != 255}; }},
        {"OR2", {"A", "B"}, {"Y"}, [](uint32_t x) { return uint32_t{x != 0}; }},
        {"NO3", {"A", "B", "C"}, {"Y"}, [](uint32_t x) { return uint32_t{x == 0}; }},
        {"EXO", {"A", "B"}, {"Y"}, parity},
        {"EXN", {"A", "B"}, {"Y"}, [](uint32_t x) { return parity(x) ^ 1; }},
        // the converter's gates of any input count
        {"AND", pins("I", 3), {"Y"}, [](uint32_t x) { return uint32_t{x == 7}; }},
        {"OR", pins("I", 5), {"Y"}, [](uint32_t x) { return uint32_t{x != 0}; }},
        {"XOR", pins("I", 8), {"Y"}, parity},
        {"AND", pins("I", 1), {"Y"}, [](uint32_t x) { return x; }},
        // multiplexers: select first, then the value for select 1
        {"DS", {"S", "B", "A"}, {"Y"}, [](uint32_t x) { return bit(x, 0) ? bit(x, 1) : bit(x, 2); }},
        {"DSN", {"S", "B", "A"}, {"YB"}, [](uint32_t x) { return (bit(x, 0) ? bit(x, 1) : bit(x, 2)) ^ 1; }},
        {"CMUX", {"S", "I1", "I0"}, {"Z"}, [](uint32_t x) { return bit(x, 0) ? bit(x, 1) : bit(x, 2); }},
        {"DS4", {"S0", "S1", "D0", "D1", "D2", "D3"}, {"Y"}, [](uint32_t x) { return bit(x, 2 + int(x & 3)); }},
        {"DS4T1", {"A", "B", "D0", "D1", "D2", "D3"}, {"Y"}, [](uint32_t x) { return bit(x, 2 + int(x & 3)); }},
        {"ADDF", {"A", "B", "CI"}, {"CO", "S"},
         [](uint32_t x) {
             // CO is listed first and so takes bit 0 of the result, S takes bit 1. With A = B = 1
             // and CI = 0 the sum is 2, and the result 1 means CO = 1, S = 0.
             const uint32_t sum = bit(x, 0) + bit(x, 1) + bit(x, 2);
             return (sum >> 1) | (sum & 1) << 1;
         }},
        // IO buffers pass through; the differential output adds the complement
        {"IBF", {"I"}, {"Y"}, [](uint32_t x) { return x; }},
        {"IBFCSU", {"I"}, {"Y"}, [](uint32_t x) { return x; }},
        {"OBF", {"A"}, {"O"}, [](uint32_t x) { return x; }},
        {"BUFG", {"A"}, {"Y"}, [](uint32_t x) { return x; }},
        {"LVDS_IBF", {"I", "IB"}, {"Y"}, [](uint32_t x) { return bit(x, 0); }},
        {"LVDS_OBF", {"A"}, {"O", "OB"}, [](uint32_t x) { return x | (x ^ 1) << 1; }},
    };
    return cases;
}

TEST_F(EvalTest, CombinationalCellsComputeTheirTruthTables) {
    for (const CombCase& c : comb_cases()) {
        SCOPED_TRACE(c.type + " with " + std::to_string(c.ins.size()) + " inputs");
        NetBuilder b;
        b.cell_with_ports(c.type, c.ins, c.outs);
        NetlistEval e = load(b);
        // Goes through every input combination, at most 256 for the eight-input gates. The same
        // evaluator serves all of them, so a value left over from the previous combination would
        // show up as a wrong output.
        for (uint32_t x = 0; x < (1u << c.ins.size()); ++x) {
            for (size_t k = 0; k < c.ins.size(); ++k) ASSERT_TRUE(e.set_input(c.ins[k], bit(x, int(k))));
            // All inputs are set before the single settle, so the outputs are judged for the
            // complete combination and not for the steps towards it.
            ASSERT_TRUE(e.settle()) << e.error();
            const uint32_t want = c.f(x);
            for (size_t k = 0; k < c.outs.size(); ++k)
                ASSERT_EQ(e.output(c.outs[k]), '0' + char(bit(want, int(k)))) << c.outs[k] << " for inputs " << x;
        }
    }
}

TEST_F(EvalTest, Carry4AddsWithItsCarryChain) {
    // DI = a and S = a xor b make the carry chain an adder of a, b and the carry in
    NetBuilder b;
    // The names run from the high index to the low one because they follow the cell's pin order;
    // the loops below address ports by name and do not depend on it.
    const auto c = b.cell_with_ports(
        "CARRY4", {"CI", "CYINIT", "DI[3]", "DI[2]", "DI[1]", "DI[0]", "S[3]", "S[2]", "S[1]", "S[0]"},
        {"CO[3]", "CO[2]", "CO[1]", "CO[0]", "O[3]", "O[2]", "O[1]", "O[0]"});
    (void)c;
    NetlistEval e = load(b);
    // Here x is the second addend. All 512 combinations of two four-bit numbers and a carry in are
    // tried.
    for (uint32_t a = 0; a < 16; ++a)
        for (uint32_t x = 0; x < 16; ++x)
            for (uint32_t cin = 0; cin < 2; ++cin) {
                e.set_input("CI", cin);
                e.set_input("CYINIT", false);
                for (int k = 0; k < 4; ++k) {
                    e.set_input("DI[" + std::to_string(k) + "]", bit(a, k));
                    // S tells whether a bit passes its carry on, and DI supplies the carry where
                    // it does not. For a = 3, x = 1 and no carry in, S is 2 and DI is 3; the sum 4
                    // then shows as O[2] = 1, with CO[0] and CO[1] both 1.
                    e.set_input("S[" + std::to_string(k) + "]", bit(a ^ x, k));
                }
                ASSERT_TRUE(e.settle()) << e.error();
                for (int k = 0; k < 4; ++k) {
                    // Keeps bits 0 to k of the addends, so that bit k + 1 of their sum is the
                    // carry out of position k. For k = 1 the mask is 3, and 3 + 1 = 4 has bit 2
                    // set, hence CO[1] = 1.
                    const uint32_t mask = (2u << k) - 1;
                    EXPECT_EQ(e.output("O[" + std::to_string(k) + "]"), '0' + char(bit(a + x + cin, k)));
                    EXPECT_EQ(e.output("CO[" + std::to_string(k) + "]"),
                              '0' + char(bit((a & mask) + (x & mask) + cin, k + 1)));
                }
            }
    // CYINIT is a second carry in
    e.set_input("CI", false);
    e.set_input("CYINIT", true);
    // With every S at 1 the carry in runs through all four positions: CO[3] becomes 1 and O[0] is
    // 1 xor 1 = 0. DI still holds the ones of the last loop pass but is not selected anywhere.
    for (int k = 0; k < 4; ++k) e.set_input("S[" + std::to_string(k) + "]", true);
    ASSERT_TRUE(e.settle());
    EXPECT_EQ(e.output("CO[3]"), '1');
    EXPECT_EQ(e.output("O[0]"), '0');
}

TEST_F(EvalTest, InversionBitsAndConstants) {
    NetBuilder b;
    const auto a = b.input("a");
    const auto x = b.input("b");
    // y1 = a and not b
    const auto g1 = b.cell("AN2");
    b.wire(a, 1, g1, 1);
    // The last argument inverts the signal for this reader only; the other readers of b still see
    // it unchanged.
    b.wire(x, 1, g1, 2, true);
    b.wire(g1, 1, b.output("y1"), 1);
    // y2 = not (a xor 1) = a, read inverted by the port
    const auto g2 = b.cell("EXO");
    b.wire(a, 1, g2, 1);
    // A constant 1 turns the exclusive or into an inverter, and the inverted read at the output
    // port undoes it, so y2 is wrong if either of the two is dropped.
    b.tie(g2, 2, true);
    b.wire(g2, 1, b.output("y2"), 1, true);
    // y3 = a or 0 or b, through a three-input OR with a constant
    const auto g3 = b.cell("OR3");
    b.wire(a, 1, g3, 1);
    b.tie(g3, 2, false);
    b.wire(x, 1, g3, 3);
    b.wire(g3, 1, b.output("y3"), 1);
    // ports tied to constants directly
    b.tie(b.output("one"), 1, true);
    b.tie(b.output("zero"), 1, false);
    NetlistEval e = load(b);
    for (int v = 0; v < 4; ++v) {
        e.set_input("a", v & 1);
        // v & 2 is 0 or 2 and becomes a bool on the call, so bit 1 of v drives b; v = 1 is thus
        // the only case with a = 1 and b = 0.
        e.set_input("b", v & 2);
        ASSERT_TRUE(e.settle()) << e.error();
        EXPECT_EQ(e.output("y1"), (v == 1) ? '1' : '0') << v;
        EXPECT_EQ(e.output("y2"), (v & 1) ? '1' : '0') << v;
        EXPECT_EQ(e.output("y3"), v ? '1' : '0') << v;
        EXPECT_EQ(e.output("one"), '1');
        EXPECT_EQ(e.output("zero"), '0');
    }
}

// ---- registers and latches ----

struct SeqCase {
    std::string type;
    std::vector<std::string> ins, outs;
    // Steps for run_script, played on a newly loaded netlist. They count on inputs and stored
    // values starting at 0: the DR2 script expects Q = 0 after its first clock because RB has not
    // been raised yet.
    std::string script;
};

const std::vector<SeqCase>& seq_cases() {
    // The order of the opening steps matters for active-low controls. In the DRSE script SB goes
    // high before RB; the other way round, RB = 1 with SB still 0 would set the register and the
    // first Q?0 would fail. Expectations placed between a data change and the next clock edge
    // check that a register holds, and those after the inactive edge check that it ignores that
    // edge.
    static const std::vector<SeqCase> cases = {
        {"D", {"D", "CK"}, {"Q", "QB"}, "D=1 Q?0 QB?1 CK=1 Q?1 QB?0 D=0 Q?1 CK=0 Q?1 CK=1 Q?0"},
        {"DN", {"D", "CKB"}, {"Q", "QB"}, "D=1 CKB=1 Q?0 CKB=0 Q?1 D=0 CKB=1 Q?1 CKB=0 Q?0"},
        {"DR", {"RB", "D", "CK"}, {"Q", "QB"},
         "RB=1 D=1 CK=1 Q?1 CK=0 RB=0 Q?0 QB?1 CK=1 Q?0 RB=1 Q?0 CK=0 CK=1 Q?1"},
        {"DST", {"SB", "D", "CK"}, {"Q", "QB"}, "SB=1 CK=1 Q?0 CK=0 SB=0 Q?1 CK=1 Q?1 SB=1 Q?1 CK=0 CK=1 Q?0"},
        // reset wins over set
        {"DRS", {"SB", "RB", "D", "CK"}, {"Q", "QB"},
         "SB=1 RB=1 D=1 CK=1 Q?1 CK=0 RB=0 Q?0 SB=0 Q?0 RB=1 Q?1 SB=1 D=0 CK=1 Q?0"},
        {"DRSE", {"SB", "RB", "D", "CK", "EN"}, {"Q"},
         "SB=1 RB=1 D=1 CK=1 Q?0 CK=0 EN=1 CK=1 Q?1 CK=0 D=0 EN=0 CK=1 Q?1 CK=0 EN=1 CK=1 Q?0 "
         "RB=0 SB=0 Q?0 RB=1 Q?1"},
        {"DE", {"D", "CK", "E"}, {"Q", "QB"}, "D=1 CK=1 Q?0 CK=0 E=1 CK=1 Q?1"},
        {"DRE", {"RB", "D", "CK", "E"}, {"Q", "QB"}, "RB=1 E=1 D=1 CK=1 Q?1 RB=0 Q?0 CK=0 RB=1 CK=1 Q?1"},
        {"D2", {"D", "CK"}, {"Q"}, "D=1 CK=1 Q?1 CK=0 D=0 Q?1"},
        {"DR2", {"RB", "D", "CK"}, {"Q"}, "D=1 CK=1 Q?0 CK=0 RB=1 CK=1 Q?1 RB=0 Q?0"},
        // J sets, K resets, both toggle
        {"JK", {"J", "CK", "K"}, {"Q", "QB"},
         "J=1 CK=1 Q?1 CK=0 CK=1 Q?1 CK=0 K=1 CK=1 Q?0 CK=0 J=0 CK=1 Q?0 CK=0 J=1 CK=1 Q?1 CK=0 CK=1 Q?0"},
        {"JKR", {"RB", "J", "CK", "K"}, {"Q", "QB"}, "RB=1 J=1 CK=1 Q?1 RB=0 Q?0"},
        {"JKRS", {"SB", "RB", "J", "CK", "K"}, {"Q", "QB"}, "SB=1 RB=1 J=1 CK=1 Q?1 CK=0 K=1 CK=1 Q?0 SB=0 Q?1"},
        // latches: transparent while the gate is at its level
        {"DLT", {"D", "G"}, {"Q", "QB"}, "D=1 Q?0 G=1 Q?1 QB?0 D=0 Q?0 G=0 D=1 Q?0"},
        {"DXLT", {"D", "GB"}, {"Q", "QB"}, "D=1 Q?1 GB=1 D=0 Q?1 GB=0 Q?0"},
        {"DLTR", {"D", "G", "RB"}, {"Q", "QB"}, "RB=1 G=1 D=1 Q?1 RB=0 Q?0 RB=1 Q?1 G=0 RB=0 Q?0 RB=1 Q?0"},
        {"DLTRS", {"D", "G", "RB", "SB"}, {"Q", "QB"}, "RB=1 SB=1 SB=0 Q?1 SB=1 Q?1 G=1 Q?0 RB=0 SB=0 Q?0"},
        {"DLTRSE", {"D", "G", "RB", "SB", "EN"}, {"Q"}, "SB=1 RB=1 D=1 G=1 Q?0 EN=1 Q?1 EN=0 D=0 Q?1 EN=1 Q?0"},
        {"DLT2", {"D", "G"}, {"Q"}, "D=1 G=1 Q?1 G=0 D=0 Q?1"},
        {"DLTR2", {"D", "G", "RB"}, {"Q"}, "D=1 G=1 Q?0 RB=1 Q?1"},
        {"DLTRS2", {"D", "G", "RB", "SB"}, {"Q"}, "RB=1 SB=0 Q?1 SB=1 D=0 G=1 Q?0"},
    };
    return cases;
}

TEST_F(EvalTest, RegistersAndLatchesFollowTheirPolarities) {
    for (const SeqCase& c : seq_cases()) {
        SCOPED_TRACE(c.type);
        NetBuilder b;
        b.cell_with_ports(c.type, c.ins, c.outs);
        // A new evaluator for each entry gives every script the starting state it relies on.
        NetlistEval e = load(b);
        run_script(e, c.script);
    }
}

TEST_F(EvalTest, LatchesInSeriesSettleAndALatchLoopIsReported) {
    NetBuilder b;
    const auto g = b.input("g");
    const auto l1 = b.cell("DLT2");
    const auto l2 = b.cell("DLT2");
    b.wire(b.input("d"), 1, l1, 1);
    b.wire(l1, 1, l2, 1);
    // Both latches share one gate, so while it is open a change of d has to pass through the two
    // of them within a single settle. Once g is 0, the last step changes d and q must keep its 0.
    b.wire(g, 1, l1, 2);
    b.wire(g, 1, l2, 2);
    b.wire(l2, 1, b.output("q"), 1);
    NetlistEval e = load(b);
    run_script(e, "d=1 q?0 g=1 q?1 d=0 q?0 g=0 d=1 q?0");

    // an open latch whose output feeds its own data input inverted never settles
    NetBuilder osc;
    const auto l = osc.cell("DLT2");
    // The latch reads its own output inverted: while open, a stored 0 asks for 1 and a stored 1
    // asks for 0. With the gate closed the loop is quiet, so the netlist loads and the fault
    // appears only after g is raised.
    osc.wire(l, 1, l, 1, true);
    osc.wire(osc.input("g"), 1, l, 2);
    osc.wire(l, 1, osc.output("q"), 1);
    NetlistEval o = load(osc);
    ASSERT_TRUE(o.set_input("g", true));
    // settle() has to give up and return false here; a loop that waited for a stable state would
    // hang the test.
    EXPECT_FALSE(o.settle());
    EXPECT_NE(o.error().find("latches do not settle"), std::string::npos) << o.error();
}

TEST_F(EvalTest, DerivedClocksRippleThroughFlipFlops) {
    // a two-bit ripple counter: the second stage is clocked by the first one's inverted output
    NetBuilder b;
    const auto f0 = b.cell("D2");
    const auto f1 = b.cell("D2");
    // Reading its own output inverted makes the first stage toggle on every rising clk.
    b.wire(f0, 1, f0, 1, true);
    b.wire(b.input("clk"), 1, f0, 2);
    b.wire(f1, 1, f1, 1, true);
    // The inverted read turns a fall of q0 into a rising clock for the second stage. On the second
    // pulse q0 goes from 1 to 0 and q1 to 1, which reads as binary 10. The edge arises inside the
    // evaluation, not at an input port.
    b.wire(f0, 1, f1, 2, true);
    b.wire(f0, 1, b.output("q0"), 1);
    b.wire(f1, 1, b.output("q1"), 1);
    NetlistEval e = load(b);
    // Six pulses take the counter past its wrap: after the fourth both bits are 0 again, and the
    // count goes on from there.
    for (int count = 1; count <= 6; ++count) {
        run_script(e, "clk=1 clk=0");
        EXPECT_EQ(e.output("q0"), '0' + char(count & 1)) << count;
        EXPECT_EQ(e.output("q1"), '0' + char((count >> 1) & 1)) << count;
    }
}

TEST_F(EvalTest, TristateOutputsFloatWhenDisabled) {
    NetBuilder b;
    b.cell_with_ports("TOBF", {"A", "CKB"}, {"O"});
    // The port names differ from those of the first buffer because both cells share one netlist,
    // where ports are found by name.
    b.cell_with_ports("LVDS_TOBF", {"A2", "CKB2"}, {"O2", "OB2"});
    // bidirectional buffer: Y from the pad side (input 3), O to the pad
    const auto io = b.cell("IOBF", 2);
    b.wire(b.input("a3"), 1, io, 1);
    b.wire(b.input("t3"), 1, io, 2);
    // The pad is split into two ports, p for what the buffer drives and p#_I for what arrives from
    // outside.
    b.wire(b.input("p#_I"), 1, io, 3);
    b.wire(io, 1, b.output("y3"), 1);
    b.wire(io, 2, b.output("p"), 1);
    NetlistEval e = load(b);
    run_script(e, "A=1 O?1 CKB=1 O?z A=0 O?z CKB=0 O?0");
    run_script(e, "A2=1 O2?1 OB2?0 CKB2=1 O2?z OB2?z");
    // y3 stays 0 while p is driven to 1, so the driven value is not fed back to the pad input by
    // itself. With t3 = 1 p floats, yet y3 still follows p#_I.
    run_script(e, "a3=1 p?1 y3?0 p#_I=1 y3?1 t3=1 p?z y3?1");

    // a gate that reads a floating output stops the evaluation
    NetBuilder r;
    const auto t = r.cell_with_ports("TOBF", {"A", "CKB"}, {"O"});
    const auto g = r.cell("AN2");
    r.wire(t, 1, g, 1);
    // Both gate inputs read the floating output; the expected message names input 1, the lower
    // one.
    r.wire(t, 1, g, 2);
    r.wire(g, 1, r.output("y"), 1);
    NetlistEval f = load(r);
    // The buffer is disabled only now, so the netlist loads without an error and the fault comes
    // from settle().
    ASSERT_TRUE(f.set_input("CKB", true));
    EXPECT_FALSE(f.settle());
    EXPECT_NE(f.error().find("(AN2): input 1 reads a floating tristate output"), std::string::npos) << f.error();
}

// ---- faults the evaluator reports ----

struct BadCase {
    std::string what;
    // Fills an empty builder with one faulty netlist.
    std::function<void(NetBuilder&)> make;
    // Every part must occur in the error, in any order. That leaves the wording between them open,
    // for instance where a loop starts its list of cells.
    std::vector<std::string> expected;  // parts of the error
};

const std::vector<BadCase>& bad_cases() {
    static const std::vector<BadCase> cases = {
        {"open input of a fixed gate",
         [](NetBuilder& b) {
             const auto g = b.cell("AN2");
             b.wire(b.input("a"), 1, g, 1);
             b.wire(g, 1, b.output("y"), 1);
         },
         {"line 1 (AN2): input 2 is open"}},
        {"open input inside a wide gate",
         [](NetBuilder& b) {
             const auto g = b.cell("AND");
             b.wire(b.input("a"), 1, g, 1);
             // Wiring input 3 but not input 2 makes the gap visible. A gate of any width that
             // ended at input 1 would merely be a narrower gate.
             b.wire(b.input("c"), 1, g, 3);
             b.wire(g, 1, b.output("y"), 1);
         },
         {"line 1 (AND): input 2 is open"}},
        {"open enable of a flip-flop",
         [](NetBuilder& b) {
             const auto f = b.cell("DRSE");
             // Wires inputs 1 to 4 and leaves out EN, which is input 5.
             for (int k = 1; k <= 4; ++k) b.wire(b.input("i" + std::to_string(k)), 1, f, k);
             b.wire(f, 1, b.output("q"), 1);
         },
         {"input 5 (EN) is open"}},
        {"combinational loop",
         [](NetBuilder& b) {
             const auto g = b.cell("AND");
             const auto h = b.cell("OR");
             b.wire(b.input("a"), 1, g, 1);
             // Closes the loop: the OR feeds the AND, which feeds the OR in turn, with no register
             // in between.
             b.wire(h, 1, g, 2);
             b.wire(g, 1, h, 1);
             b.wire(b.input("b"), 1, h, 2);
             b.wire(h, 1, b.output("y"), 1);
         },
         {"combinational loop: ", "line 1 (AND)", "line 2 (OR)"}},
        {"cell without a function in the table",
         [](NetBuilder& b) {
             const auto g = b.cell("AOI22");
             for (int k = 1; k <= 4; ++k) b.wire(b.input("i" + std::to_string(k)), 1, g, k);
             b.wire(g, 1, b.output("y"), 1);
         },
         {"line 1: cell type AOI22 is not supported by the evaluator"}},
        {"cell the library does not know",
         [](NetBuilder& b) { b.cell_with_ports("FOO", {"a"}, {"y"}); },
         {"does not load", "Component FOO was not found!"}},
        {"input beyond the cell's pins",
         [](NetBuilder& b) {
             const auto m = b.cell("DS4");
             // DS4 has six inputs, two selects and four data, so the seventh connection lands on a
             // pin that does not exist.
             for (int k = 1; k <= 7; ++k) b.wire(b.input("i" + std::to_string(k)), 1, m, k);
             b.wire(m, 1, b.output("y"), 1);
         },
         {"line 1 (DS4): input 7 is connected, but DS4 has no such pin"}},
        {"output the cell does not drive",
         [](NetBuilder& b) {
             // The cell is given two outputs although IBF drives just one, and the port then reads
             // the second.
             const auto i = b.cell("IBF", 2);
             b.wire(b.input("a"), 1, i, 1);
             b.wire(i, 2, b.output("y"), 1);
         },
         {"output port y: input 1 reads an output that nothing drives"}},
    };
    return cases;
}

TEST_F(EvalTest, FaultsAreReportedWithTheirLine) {
    for (const BadCase& c : bad_cases()) {
        SCOPED_TRACE(c.what);
        NetBuilder b;
        c.make(b);
        const std::string error = load_error(b);
        // A netlist that loads despite its fault gives an empty string. The ASSERT then ends the
        // whole test, so later entries are not tried.
        ASSERT_FALSE(error.empty());
        for (const auto& part : c.expected) EXPECT_NE(error.find(part), std::string::npos) << error;
    }
}

TEST_F(EvalTest, MissingFilesAreReported) {
    NetlistEval e;
    std::string error;
    EXPECT_FALSE(e.load(dir.path() + "/none", error));
    // Several files share one stem; the message is expected to name the .id file.
    EXPECT_NE(error.find("cannot open " + dir.path() + "/none.id"), std::string::npos) << error;
}

TEST_F(EvalTest, LoadingLeavesTheSharedStateAsItWas) {
    // Arbitrary marks in state shared with the rest of the program. Loading has to put them back,
    // or work done after an evaluation would go on with the numbers of the test netlist.
    Newnet::state.endnetindex = 77;
    Newnet::state.firstsignetindex = 70;
    NetBuilder b;
    b.cell_with_ports("FOO", {"a"}, {"y"});
    // The failing load comes first because an early return on error is where restoring the state
    // is easiest to miss.
    EXPECT_NE(load_error(b), "");
    NetBuilder good;
    good.cell_with_ports("IBF", {"a"}, {"y"});
    // Only the side effects matter here, so the returned evaluator is dropped.
    load(good);
    EXPECT_EQ(Newnet::state.endnetindex, 77);
    EXPECT_EQ(Newnet::state.firstsignetindex, 70);
    // The unknown component of the failed load must not leave the program marked as having hit a
    // fatal error.
    EXPECT_FALSE(Outerror::state.fatal);
}

// ---- lines of the primitive table, from a store in memory ----

TEST_F(EvalTest, PrimitiveTableLinesEvaluateAsTheirGenericCells) {
    // Sets the top bit over the cell code, so code 2 becomes 0x80000002, which is negative as an
    // int32_t.
    const auto kind1 = [](uint32_t code) { return static_cast<int32_t>(0x80000000u | code); };
    // 1 AND (code 2) of a, not b, c; 2 DRS with its enable as input 5 (code 11); 3 DS (code 4)
    // ports 4 a, 5 b, 6 c, 7 clk, 8 y, 9 q, 10 m
    std::map<int32_t, LineDesc> lines = {
        {1, {kind1(2), 3, 1}}, {2, {kind1(11), 5, 1}}, {3, {kind1(4), 3, 1}}, {4, {1, 0, 1}},
        {5, {2, 0, 1}},        {6, {3, 0, 1}},         {7, {4, 0, 1}},        {8, {5, 1, 1}},
        {9, {6, 1, 1}},        {10, {7, 1, 1}},
    };
    std::vector<Conn> conns = {
        {4, 1, 1, 1}, {5, 1, 1, 2, true}, {6, 1, 1, 3},  // AND
        {0, 1, 2, 1}, {0, 1, 2, 2}, {1, 1, 2, 3}, {7, 1, 2, 4}, {6, 1, 2, 5},  // DRS: SB RB D CK EN
        {4, 1, 3, 1}, {5, 1, 3, 2}, {6, 1, 3, 3},  // DS: S B A
        {1, 1, 8, 1}, {2, 1, 9, 1}, {3, 1, 10, 1},
    };
    auto net = build_net(lines, conns, 4);
    std::vector<Caeconst::IDkomp> names = {{"\x05" "a", 1}, {"\x05" "b", 1}, {"\x05" "c", 1}, {"\x05" "clk", 1},
                                           {"\x05" "y", 0}, {"\x05" "q", 0}, {"\x05" "m", 0}};
    NetlistEval e;
    std::string error;
    ASSERT_TRUE(e.build(*net, 10, names, error)) << error;
    // y is a and not b and c, while m is b when a is 1 and otherwise c. With a = c = 1 and b = 0
    // that gives y = 1, m = 0; raising b swaps both.
    run_script(e, "a=1 c=1 y?1 m?0 b=1 y?0 m?1 a=0 m?1 c=0 m?0");
    // c also enables the register. At the second clock y is 0 but c is 0 too, so q keeps its 1; at
    // the third c is 1 and the 0 is taken over.
    run_script(e, "a=1 b=0 c=1 clk=1 q?1 clk=0 c=0 b=1 clk=1 q?1 clk=0 c=1 clk=1 q?0");

    // mapped lines need their element records
    lines[1].type = static_cast<int32_t>(0xC0000005u);
    net = build_net(lines, conns, 4);
    EXPECT_FALSE(e.build(*net, 10, names, error));
    EXPECT_NE(error.find("line 1: mapped KPE line without an element record"), std::string::npos) << error;
}

// ---- ports and the cycle protocol ----

TEST_F(EvalTest, RunMapsBusBitsAndEscapedNamesAndSamplesBeforeTheEdge) {
    NetBuilder b;
    // y[0] = a[0], y[1] = a[1]; z = the escaped input; q = d of the previous cycle
    const auto b0 = b.cell("IBF");
    const auto b1 = b.cell("IBF");
    b.wire(b.input("a[0]"), 1, b0, 1);
    b.wire(b.input("a[1]"), 1, b1, 1);
    b.wire(b0, 1, b.output("y[0]"), 1);
    b.wire(b1, 1, b.output("y[1]"), 1);
    const auto e2 = b.cell("IBF");
    // An escaped Verilog name starts with a backslash and ends with a space. The port is looked up
    // both with and without the backslash, and in neither case with the space.
    b.wire(b.input("\\odd.name "), 1, e2, 1);
    b.wire(e2, 1, b.output("z"), 1);
    const auto f = b.cell("D2");
    b.wire(b.input("d"), 1, f, 1);
    b.wire(b.input("clk"), 1, f, 2);
    b.wire(f, 1, b.output("q"), 1);
    NetlistEval e = load(b);
    EXPECT_TRUE(e.has_input("odd.name"));
    EXPECT_TRUE(e.has_input("\\odd.name"));

    Stimulus s;
    s.top = "t";
    s.clock = "clk";
    // a is declared [1:0], so its text "10" means a[1] = 1 and a[0] = 0. No port of the netlist is
    // called spare.
    s.inputs = {{"a", PortDir::Input, 1, 0}, {"\\odd.name", PortDir::Input}, {"d", PortDir::Input},
                {"spare", PortDir::Input}};
    // One row per cycle, with the values in the order of s.inputs.
    s.values = {{"10", "1", "1", "0"}, {"01", "0", "0", "1"}, {"11", "1", "1", "0"}};
    const std::vector<Port> outs = {{"y", PortDir::Output, 0, 1}, {"z", PortDir::Output}, {"q", PortDir::Output}};
    Response r;
    std::string error;
    std::vector<std::string> unmapped;
    ASSERT_TRUE(e.run(s, outs, r, error, &unmapped)) << error;
    // An input the netlist lacks is listed but does not fail the run, unlike the missing output
    // further down.
    EXPECT_EQ(unmapped, std::vector<std::string>{"spare"});
    ASSERT_EQ(r.values.size(), 3u);
    // y is declared [0:1]: its text starts with bit 0, while a's starts with bit 1
    EXPECT_EQ(r.values[0], (std::vector<std::string>{"01", "1", "0"}));
    // q shows the d of the row before: 1 here from row 0 and 0 in the next row. In row 0 it is
    // still 0 although d is 1, because outputs are sampled ahead of the clock edge.
    EXPECT_EQ(r.values[1], (std::vector<std::string>{"10", "0", "1"}));
    EXPECT_EQ(r.values[2], (std::vector<std::string>{"11", "1", "0"}));

    const std::vector<Port> missing = {{"w", PortDir::Output}};
    EXPECT_FALSE(e.run(s, missing, r, error));
    EXPECT_EQ(error, "the netlist has no output port w");
}

// ---- equivalence with a reference simulation ----

bool iverilog_missing() { return find_program("iverilog").empty() || find_program("vvp").empty(); }

// An eight-bit ripple adder of full adders; with broken_bit >= 0 the carry
// into that bit arrives inverted.
NetBuilder ripple_adder(int broken_bit = -1) {
    NetBuilder b;
    NetBuilder::Node carry = b.input("cin");
    // Stays 1 throughout: it is the only output of the cin port and also the CO output of each
    // adder, whose sum is output 2.
    int32_t carry_pin = 1;
    for (int k = 0; k < 8; ++k) {
        const std::string i = "[" + std::to_string(k) + "]";
        const auto f = b.cell("ADDF", 2);
        b.wire(b.input("a" + i), 1, f, 1);
        b.wire(b.input("b" + i), 1, f, 2);
        // The default of -1 matches no bit, so the adder is correct unless a bit is named.
        b.wire(carry, carry_pin, f, 3, k == broken_bit);
        b.wire(f, 2, b.output("sum" + i), 1);
        carry = f;
        carry_pin = 1;
    }
    b.wire(carry, 1, b.output("cout"), 1);
    return b;
}

TEST_F(EvalTest, EquivalentNetlistPassesAndABrokenOneIsCaught) {
    if (iverilog_missing()) GTEST_SKIP() << "iverilog not installed";
    const std::string rtl = corpus_design("adder8");
    StimulusOptions opt;
    opt.cycles = 100;
    NetlistEval good = load(ripple_adder());
    // The evaluator is handed over already loaded, and each comparison gets its own directory for
    // the files it writes.
    EquivalenceResult r = check_equivalent({rtl}, "adder8", good, dir.sub("good"), opt);
    EXPECT_TRUE(r.ok) << r.report;
    EXPECT_EQ(r.netlist.values.size(), 100u);

    NetlistEval broken = load(ripple_adder(4));
    // Inverting the carry into bit 4 flips sum[4] for any operands, so all 100 cycles differ. The
    // limit of 3 then has to cut the list short, which the trailing "..." shows.
    r = check_equivalent({rtl}, "adder8", broken, dir.sub("broken"), opt, 3);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.report.find("the netlist differs from the reference:\n  cycle "), std::string::npos) << r.report;
    EXPECT_NE(r.report.find(" output sum: expected "), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("\n  ..."), std::string::npos) << r.report;

    // a clocked reference: registers sampled before the edge, x before the first one is don't care
    const std::string reg = dir.path() + "/reg.v";
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the simulator reads it.
    std::ofstream(reg) << "module reg1(input clk, input a, input b, output y, output reg q);\n"
                          "  assign y = a ^ b;\n  always @(posedge clk) q <= y;\nendmodule\n";
    NetBuilder rb;
    const auto x = rb.cell("XOR");
    rb.wire(rb.input("a"), 1, x, 1);
    rb.wire(rb.input("b"), 1, x, 2);
    const auto f = rb.cell("DRSE");
    // The DRSE is used as a plain register: set and reset are tied to their inactive 1 and the
    // enable is tied on.
    rb.tie(f, 1, true);
    rb.tie(f, 2, true);
    rb.wire(x, 1, f, 3);
    rb.wire(rb.input("clk"), 1, f, 4);
    rb.tie(f, 5, true);
    rb.wire(x, 1, rb.output("y"), 1);
    rb.wire(f, 1, rb.output("q"), 1);
    NetlistEval regs = load(rb);
    r = check_equivalent({reg}, "reg1", regs, dir.sub("reg"), opt);
    EXPECT_TRUE(r.ok) << r.report;
    // Index 1 is q, the second output. A Verilog reg is x until its first clock edge, so the
    // comparison above passed although the netlist has no such value to show.
    EXPECT_EQ(r.reference.values[0][1], "x");
}

// With phases the inputs also change while the clock is high: an enable
// turned into a gated clock passes the one-vector protocol and is caught
// with three phases, while the register with its enable passes both.
TEST_F(EvalTest, PhasesCatchAnEnableReadAsAClock) {
    if (iverilog_missing()) GTEST_SKIP() << "iverilog not installed";
    const std::string rtl = dir.path() + "/en1.v";
    std::ofstream(rtl) << "module en1(input clk, input en, input d, output reg q);\n"
                          "  always @(posedge clk) if (en) q <= d;\nendmodule\n";
    auto netlist = [&](bool gated) {
        NetBuilder b;
        const auto f = b.cell("DRSE");
        b.tie(f, 1, true);
        b.tie(f, 2, true);
        b.wire(b.input("d"), 1, f, 3);
        if (gated) {
            const auto g = b.cell("AND");
            b.wire(b.input("clk"), 1, g, 1);
            b.wire(b.input("en"), 1, g, 2);
            b.wire(g, 1, f, 4);
            // The enable goes into the clock path and EN is tied on. If en rises while clk is
            // high, the AND output rises too and gives the register a clock edge the reference
            // does not have.
            b.tie(f, 5, true);
        } else {
            b.wire(b.input("clk"), 1, f, 4);
            b.wire(b.input("en"), 1, f, 5);
        }
        b.wire(f, 1, b.output("q"), 1);
        return load(b);
    };
    for (const int phases : {1, 3}) {
        SCOPED_TRACE(phases);
        StimulusOptions opt;
        opt.cycles = 100;
        opt.phases = phases;
        // Both netlists are loaded afresh for each phase count, so no register contents carry over
        // from the previous pass.
        NetlistEval good = netlist(false), gated = netlist(true);
        const std::string tag = std::to_string(phases);
        const EquivalenceResult r = check_equivalent({rtl}, "en1", good, dir.sub("good" + tag), opt);
        EXPECT_TRUE(r.ok) << r.report;
        // The response has one row per phase, not per cycle: 300 rows for three phases.
        EXPECT_EQ(r.netlist.values.size(), 100u * static_cast<size_t>(phases));
        // Expects the gated version to pass with one phase and to fail with three; passing both
        // times would mean that the extra phases catch nothing.
        EXPECT_EQ(check_equivalent({rtl}, "en1", gated, dir.sub("gated" + tag), opt).ok, phases == 1);
    }
}

TEST_F(EvalTest, XilinxNetlistServesAsReference) {
    if (iverilog_missing() || yosys_program().empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const FlowResult flow = xilinx_flow(corpus_design("adder8"), "adder8", dir.path());
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    std::vector<std::string> sources = {flow.netlist};
    // The synthesised netlist is made of Xilinx cells, which Icarus can simulate only with their
    // Verilog models among the sources.
    for (const auto& m : xilinx_cell_models(dir.path())) sources.push_back(m);
    ASSERT_GT(sources.size(), 1u) << "Yosys's Xilinx simulation models not found";
    StimulusOptions opt;
    opt.cycles = 100;
    // The netlist under test is again the hand-built adder; the Xilinx netlist takes the place of
    // the RTL as its reference.
    NetlistEval e = load(ripple_adder());
    const EquivalenceResult r = check_equivalent(sources, "adder8", e, dir.sub("x"), opt);
    EXPECT_TRUE(r.ok) << r.report;
}

TEST_F(EvalTest, EquivalenceReportsWhatFailed) {
    StimulusOptions opt;
    opt.cycles = 4;
    // This form takes the stem of a saved netlist and loads it itself, so a failed load has to
    // come back in the report.
    EquivalenceResult r = check_equivalent({dir.path() + "/none.v"}, "t", dir.path() + "/none", dir.path(), opt);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.report.find("cannot open"), std::string::npos) << r.report;

    NetlistEval e = load(ripple_adder());
    // The netlist is good this time, so the missing Verilog source is what fails, while the
    // reference's ports are being read. The test does not skip without Icarus, so the message must
    // not depend on it being installed.
    r = check_equivalent({dir.path() + "/none.v"}, "t", e, dir.path(), opt);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.report.find("reference ports: "), std::string::npos) << r.report;
}

}  // namespace
