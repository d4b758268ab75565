// The evaluator's model of a mapped KPE line: every kind it knows against its
// truth table written out here, the register kinds with their controls, the
// mapped IO buffers and hard-block primitives, and the faults it reports.
#include <gtest/gtest.h>

// The case tables give the element facts a case needs and leave the rest
// (the IO cell facts) at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <array>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/_lib_generic.h"
#include "support/netlist_eval.h"
#include "support/netlist_fixture.h"
#include "support/netlist_state.h"

using namespace TestSupport;

namespace {

// Both top bits are set in the type words of the KPE lines; further down, the TOBF line sets only
// bit 30 of the two and the BUFG line only bit 31.
constexpr uint32_t K = 0xC0000000u;
// With this bit half 1 reads inputs 1-8, without it inputs 5-8 alone.
constexpr uint32_t IN8 = 0x20000000u;
// Packs the LUT kinds c1, c2 and the sequential kinds s1, s2 of halves 1 and 2. Each field is six
// bits wide, so a kind above 63 would spill out of its field. Example: word(1, 1) is 0xC0000041,
// an OR in half 1 with a D register behind it.
int32_t word(uint32_t c1, uint32_t s1 = 0, uint32_t c2 = 0, uint32_t s2 = 0, bool in8 = false) {
    return static_cast<int32_t>(K | c1 | s1 << 6 | c2 << 16 | s2 << 22 | (in8 ? IN8 : 0u));
}

using Bits = std::array<int, 8>;  // the input ports a..h
using Fn = std::function<int(const Bits&)>;

// One KPE line (line 1) whose inputs are given as tokens: "a".."h" for the
// ports (with "~" for an inverted connection), "0", "1", "-" for open;
// ports a..h, clk, en, sr are lines 2..12, outputs y1, y2 lines 13, 14.
struct KpeNet {
    Caeconst::TPnetmain net;
    std::vector<Caeconst::IDkomp> names;

    // The number of tokens becomes the line's input count, so a short list is itself a test case.
    // An output that is not to be read gets no load, which matters because the evaluator refuses a
    // load on an output that nothing drives.
    KpeNet(int32_t type, const std::vector<std::string>& in, bool read_out2 = true, bool read_out1 = true) {
        const auto n = static_cast<int32_t>(in.size());
        std::map<int32_t, LineDesc> lines = {{1, {type, n, 2}}};
        const char* port_names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "clk", "en", "sr", "y1", "y2"};
        for (int32_t k = 0; k < 13; ++k) {
            // The stored name has a leading \x05 byte, while set_input and output are called with
            // the bare name. The first eleven ports are inputs, the last two outputs.
            names.push_back({std::string("\x05") + port_names[k], 1});
            lines[2 + k] = {k + 1, k < 11 ? 0 : 1, 1};
        }
        std::vector<Conn> conns;
        for (int32_t k = 0; k < n; ++k) {
            std::string t = in[static_cast<size_t>(k)];
            const bool inv = !t.empty() && t[0] == '~';
            if (inv) t.erase(0, 1);
            if (t == "-") continue;
            if (t == "0" || t == "1") {
                conns.push_back({0, t == "1", 1, k + 1});
                continue;
            }
            const int32_t port = t == "clk" ? 8 : t == "en" ? 9 : t == "sr" ? 10 : t[0] - 'a';
            conns.push_back({2 + port, 1, 1, k + 1, inv});
        }
        if (read_out1) conns.push_back({1, 1, 13, 1});
        if (read_out2) conns.push_back({1, 2, 14, 1});
        // The last argument is the line of the first port, here 2; the nets built by hand further
        // down pass 3 and 4 for the same reason.
        net = build_net(lines, conns, 2);
    }
    bool build(NetlistEval& e, const ElementFacts& facts, std::string& error) const {
        ElementRecords records(15);
        records[1] = facts;
        return e.build(*net, 14, names, error, &records);
    }
};

std::vector<std::string> tokens(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> v;
    for (std::string t; in >> t;) v.push_back(t);
    return v;
}

struct LutCase {
    std::string what;
    int32_t type;
    std::string in;  // eight tokens
    // Filled by position: first the function word of the L2T kinds, then the output inversion mask
    // (1 inverts output 1, 3 both outputs), then the register's start value.
    ElementFacts facts;
    // An empty out1 likewise means that output 1 is not checked. Both functions take the values of
    // ports a..h, not those of the KPE's inputs.
    Fn out1, out2;  // out2 empty: output 2 is not read
};

// Every combination of the ports a..h against the outputs the case reads;
// connect_all wires both outputs even where the case reads one.
void expect_truth_table(const LutCase& c, bool connect_all) {
    // The ASSERTs in this helper leave only the helper, so a failing case ends at its first wrong
    // vector and the caller's loop goes on to the next case.
    TestSupport::reset_netlist_state();
    const KpeNet kn(c.type, tokens(c.in), connect_all || c.out2, connect_all || c.out1);
    NetlistEval e;
    std::string error;
    ASSERT_TRUE(kn.build(e, c.facts, error)) << error;
    // Bit k of v is the value of the port named 'a' + k, so v = 5 sets a and c and clears the
    // rest. Ports that the case does not connect are driven as well, without effect.
    for (int v = 0; v < 256; ++v) {
        Bits bits{};
        for (size_t k = 0; k < 8; ++k) {
            bits[k] = (v >> k) & 1;
            e.set_input(std::string(1, static_cast<char>('a' + k)), bits[k] != 0);
        }
        ASSERT_TRUE(e.settle()) << e.error();
        // The function must return exactly 0 or 1, as its result is added to the character '0' for
        // the comparison.
        if (c.out1) {
            ASSERT_EQ(e.output("y1"), '0' + c.out1(bits)) << "inputs " << v;
        }
        if (c.out2) {
            ASSERT_EQ(e.output("y2"), '0' + c.out2(bits)) << "inputs " << v;
        }
    }
}

// Both bounds are included and count from 0, so OR(v, 4, 7) covers ports e..h.
int OR(const Bits& v, int from, int to) {
    int r = 0;
    for (int k = from; k <= to; ++k) r |= v[static_cast<size_t>(k)];
    return r;
}

// Inputs a case does not need are tied to the value that leaves its function alone, such as 1 for
// AND and 0 for OR and XOR.
TEST(KpeModel, LutKindsComputeTheirFunctions) {
    // The index in v is the port's letter, not the input's place: in the XOR case v[3] is port d,
    // which sits on input 5. Ties can also change a term: in the first ICOMP case the pair (e, 0)
    // is equal when e is 0, hence !v[4], and the pair (0, 0) adds a constant 1. MX4a with e = 1
    // and f = 1 picks v[3], port d.
    const LutCase cases[] = {
        {"OR of eight", word(1, 0, 0, 0, true), "a b c d e f g h", {}, [](const Bits& v) { return OR(v, 0, 7); }, {}},
        // without bit 29 half 1 is on inputs 5-8: inputs 1-4 do not count
        {"OR on 5-8", word(1), "a b c d e f g h", {}, [](const Bits& v) { return OR(v, 4, 7); }, {}},
        {"AND tied to 1", word(2, 0, 0, 0, true), "a ~b 1 1 c 1 1 1", {},
         [](const Bits& v) { return v[0] & !v[1] & v[2]; }, {}},
        {"XOR", word(3, 0, 0, 0, true), "a b c 0 d 0 ~e 0", {},
         [](const Bits& v) { return v[0] ^ v[1] ^ v[2] ^ v[3] ^ !v[4]; }, {}},
        {"ICOMP: AND of XNOR pairs", word(6, 0, 0, 0, true), "a b c d e 0 0 0", {},
         [](const Bits& v) { return (v[0] == v[1]) & (v[2] == v[3]) & !v[4]; }, {}},
        {"ORAND: AND of OR pairs", word(5, 0, 0, 0, true), "a b c d e 0 1 1", {},
         [](const Bits& v) { return (v[0] | v[1]) & (v[2] | v[3]) & v[4]; }, {}},
        {"ANDOR: OR of AND pairs", word(4, 0, 0, 0, true), "a b c d e 1 0 0", {},
         [](const Bits& v) { return (v[0] & v[1]) | (v[2] & v[3]) | v[4]; }, {}},
        {"ANDXOR: XOR of AND pairs", word(12, 0, 0, 0, true), "a b c d e 1 0 0", {},
         [](const Bits& v) { return (v[0] & v[1]) ^ (v[2] & v[3]) ^ v[4]; }, {}},
        {"ICOMP on 5-8", word(6), "- - - - a b c d", {},
         [](const Bits& v) { return (v[0] == v[1]) & (v[2] == v[3]); }, {}},
        {"inverted output", word(2, 0, 0, 0, true), "a b 1 1 1 1 1 1", {0, 1, 0},
         [](const Bits& v) { return !(v[0] & v[1]); }, {}},
        {"constant 0", word(20), "0 0 0 0 0 0 0 0", {}, [](const Bits&) { return 0; }, {}},
        {"constant 1", word(21), "0 0 0 0 0 0 0 0", {}, [](const Bits&) { return 1; }, {}},
        {"MX2a: S ? B : A", word(7, 0, 0, 0, true), "a b 0 0 c 1 0 0", {},
         [](const Bits& v) { return v[2] ? v[1] : v[0]; }, {}},
        {"MX4a", word(9, 0, 0, 0, true), "a b c d e 1 f 1", {},
         [](const Bits& v) { return v[static_cast<size_t>(v[4] + 2 * v[5])]; }, {}},
        {"MX2b: data on 5-8", word(8, 0, 0, 0, true), "~a 1 0 0 b c 0 0", {0, 1, 0},
         [](const Bits& v) { return !(v[0] ? v[1] : v[2]); }, {}},
        {"L2T4 on 5-8", word(37), "0 0 0 0 a b c d", {0x00610000ull | 0x8E00, 0, 0},
         // L02 = OR, L03 = AND, L11 = XOR of them
         [](const Bits& v) { return (v[0] | v[1]) ^ (v[2] & v[3]); }, {}},
        {"L2T5, fifth input on 1", word(38, 0, 0, 0, true), "a 0 0 0 b c d e", {0x06E08800ull, 0, 0},
         // L02 = AND, L03 = AND, L11 = OR, L20 = XOR(L10 = a, L11)
         [](const Bits& v) { return v[0] ^ ((v[1] & v[2]) | (v[3] & v[4])); }, {}},
        {"L2T5 with an absorbed OR on 1-4", word(38, 0, 1, 0, true), "a b c d e f g h", {0x06E08800ull, 0, 0},
         [](const Bits& v) { return OR(v, 0, 3) ^ ((v[4] & v[5]) | (v[6] & v[7])); },
         [](const Bits& v) { return OR(v, 0, 3); }},
        {"half 2 alone on 1-4", word(0, 0, 2), "a b c ~d 0 0 0 0", {}, {},
         [](const Bits& v) { return v[0] & v[1] & v[2] & !v[3]; }},
        {"two halves, both outputs inverted", word(1, 0, 2), "a b 1 1 c d e 0", {0, 3, 0},
         [](const Bits& v) { return !(v[2] | v[3] | v[4]); }, [](const Bits& v) { return !(v[0] & v[1]); }},
    };
    for (const LutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the outputs with a function are wired, because most of these cases have no half 2
        // and a load on output 2 would make the build fail.
        expect_truth_table(c, false);
    }
}

// The carry unit: each chain kind with the LUT inputs given and its carry in
// (input 13) from port h; y2 reads output 2, which carries the carry out.
TEST(KpeModel, ChainKindsComputeSumAndCarry) {
    // Appends eleven tokens to the eight LUT inputs, nineteen in all: four zeros put h on input
    // 13, six more fill inputs 14-19.
    auto chain_in = [](const std::string& lut) { return lut + " 0 0 0 0 h 0 0 0 0 0 0"; };
    // The carry of a full adder. Some cases capture it by reference, which holds because they live
    // no longer than this function.
    auto maj = [](int a, int b, int c) { return (a & b) | (a & c) | (b & c); };
    // For the adders the LUT inputs pair up as AND terms: "a 1 b 1" gives A = a and B = b, and in
    // "a ~e b 1 c e 0 0" the first and third pairs together give A = e ? c : a. In ADDF2 the lower
    // carry enters the upper sum: with a = b = c = 1 and d = h = 0 the lower sum is 0, its carry
    // 1, and the upper sum 1 ^ 0 ^ 1 = 0.
    const LutCase cases[] = {
        {"ADDF", word(13, 0, 0, 0, true), chain_in("a 1 b 1 0 0 0 0"), {},
         [](const Bits& v) { return v[0] ^ v[1] ^ v[7]; }, [&](const Bits& v) { return maj(v[0], v[1], v[7]); }},
        {"ADDF with an absorbed AND", word(13, 0, 0, 0, true), chain_in("a b c 1 0 0 0 0"), {},
         [](const Bits& v) { return (v[0] & v[1]) ^ v[2] ^ v[7]; },
         [&](const Bits& v) { return maj(v[0] & v[1], v[2], v[7]); }},
        {"ADDF with a multiplexer on A", word(13, 0, 0, 0, true), chain_in("a ~e b 1 c e 0 0"), {},
         [](const Bits& v) { return (v[4] ? v[2] : v[0]) ^ v[1] ^ v[7]; },
         [&](const Bits& v) { return maj(v[4] ? v[2] : v[0], v[1], v[7]); }},
        {"ADDF with a multiplexer on B", word(13, 0, 0, 0, true), chain_in("b 1 a ~e c e 0 0"), {},
         [](const Bits& v) { return (v[4] ? v[2] : v[0]) ^ v[1] ^ v[7]; },
         [&](const Bits& v) { return maj(v[4] ? v[2] : v[0], v[1], v[7]); }},
        {"ADDF, A constant 0, multiplexer as B", word(13, 0, 0, 0, true), chain_in("a ~e c e 0 0 0 0"), {},
         [](const Bits& v) { return (v[4] ? v[2] : v[0]) ^ v[7]; },
         [](const Bits& v) { return (v[4] ? v[2] : v[0]) & v[7]; }},
        {"ADDF holding an AND carry", word(13, 0, 0, 0, true), chain_in("a b 0 0 0 0 0 0"), {},
         [](const Bits& v) { return (v[0] & v[1]) ^ v[7]; }, [](const Bits& v) { return v[0] & v[1] & v[7]; }},
        {"ADDFx", word(15, 0, 0, 0, true), chain_in("a d b 0 0 0 0 0"), {},
         [](const Bits& v) { return v[0] ^ v[3] ^ v[1] ^ v[7]; },
         [&](const Bits& v) { return maj(v[0] ^ v[3], v[1], v[7]); }},
        {"CY", word(33, 0, 0, 0, true), chain_in("a 1 b 1 0 0 0 0"), {},
         [](const Bits& v) { return v[1] ^ v[7]; }, [](const Bits& v) { return v[1] ? v[7] : v[0]; }},
        {"CYx", word(35, 0, 0, 0, true), chain_in("a d b 0 0 0 0 0"), {},
         [](const Bits& v) { return v[1] ^ v[7]; }, [](const Bits& v) { return v[1] ? v[7] : v[0] ^ v[3]; }},
        {"C_MUX", word(22, 0, 0, 0, true), chain_in("a 1 0 0 0 0 ~e 1"), {},
         [](const Bits& v) { return v[7]; }, [](const Bits& v) { return v[4] ? v[0] : v[7]; }},
        {"C_MUXOR", word(23, 0, 0, 0, true), chain_in("a 1 0 0 a 1 ~e 1"), {},
         [](const Bits& v) { return v[7] ^ v[0]; }, [](const Bits& v) { return v[4] ? v[0] : v[7]; }},
        {"Route1", word(27), chain_in("0 0 0 0 0 0 0 0"), {}, [](const Bits& v) { return v[7]; },
         [](const Bits& v) { return v[7]; }},
        {"C_XOR", word(25, 0, 0, 0, true), chain_in("a b c 0 0 0 0 0"), {},
         [](const Bits& v) { return v[0] ^ v[1] ^ v[2] ^ v[7]; },
         [](const Bits& v) { return (v[0] ^ v[1] ^ v[2]) ? v[7] : v[0] ^ v[1]; }},
        {"ADDF, sum inverted after the carry", word(13, 0, 0, 0, true), chain_in("a 1 b 1 0 0 0 0"), {0, 1, 0},
         [](const Bits& v) { return !(v[0] ^ v[1] ^ v[7]); }, [&](const Bits& v) { return maj(v[0], v[1], v[7]); }},
        {"C_OR: the running OR", word(24, 0, 0, 0, true), chain_in("a 0 0 0 0 0 0 0"), {},
         [](const Bits& v) { return v[0] | v[7]; }, [](const Bits& v) { return v[0] | v[7]; }},
        // two bits: the lower (a, b) on inputs 5-8, the upper (c, d) on 1-4; output 2 the upper sum
        {"ADDF2", word(14, 0, 14), chain_in("c 1 d 1 a 1 b 1"), {},
         [](const Bits& v) { return v[0] ^ v[1] ^ v[7]; },
         [&](const Bits& v) { return v[2] ^ v[3] ^ maj(v[0], v[1], v[7]); }},
        {"ADDF2, both sums inverted", word(14, 0, 14), chain_in("c 1 d 1 a 1 b 1"), {0, 3, 0},
         [](const Bits& v) { return !(v[0] ^ v[1] ^ v[7]); },
         [&](const Bits& v) { return !(v[2] ^ v[3] ^ maj(v[0], v[1], v[7])); }},
        {"ADDF2x", word(16, 0, 16), chain_in("c e d 0 a f b 0"), {},
         [](const Bits& v) { return v[0] ^ v[5] ^ v[1] ^ v[7]; },
         [&](const Bits& v) { return v[2] ^ v[4] ^ v[3] ^ maj(v[0] ^ v[5], v[1], v[7]); }},
        {"CY2", word(34, 0, 34), chain_in("c 1 d 1 a 1 b 1"), {}, [](const Bits& v) { return v[1] ^ v[7]; },
         [](const Bits& v) { return v[3] ^ (v[1] ? v[7] : v[0]); }},
        {"CY2x", word(36, 0, 36), chain_in("c e d 0 a f b 0"), {}, [](const Bits& v) { return v[1] ^ v[7]; },
         [](const Bits& v) { return v[3] ^ (v[1] ? v[7] : v[0] ^ v[5]); }},
    };
    for (const LutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each chain case gives both functions, so sum and carry are checked together on the same
        // net.
        expect_truth_table(c, true);
    }
}

// Plays a list of steps separated by blanks: "name=v" sets an input, "name?v" expects an output
// character, which may also be z. The steps run strictly from left to right, so their order is the
// order of events at the register.
void script(NetlistEval& e, const std::string& steps) {
    std::istringstream in(steps);
    int n = 0;
    for (std::string step; in >> step;) {
        ++n;
        // Each step must hold one of the two signs, since p indexes the string below without a
        // check.
        const size_t p = step.find_first_of("=?");
        const std::string name = step.substr(0, p);
        if (step[p] == '=') {
            ASSERT_TRUE(e.set_input(name, step[p + 1] == '1')) << name;
            // The net settles after each single change, so an input set before a clock step has
            // its new value when the edge comes.
            ASSERT_TRUE(e.settle()) << e.error();
        } else {
            // A wrong output is noted and the script goes on, whereas an input that cannot be set
            // or a net that does not settle ends it.
            EXPECT_EQ(e.output(name), step[p + 1]) << "step " << n << " (" << step << ") of " << steps;
        }
    }
}

TEST(KpeModel, RegistersWithTheirControls) {
    struct Case {
        std::string what;
        int32_t type;
        std::string in;  // eleven tokens
        // Passed on as the third element fact; with 17 the register is expected to hold 1 before
        // any clock edge, with 0 it starts at 0.
        int32_t FF_init;
        std::string steps;
    };
    // Clock, enable or set, and reset sit on inputs 9, 10 and 11. Set and reset act at 0 and
    // without an edge: in the first case y1 falls on sr=0 while clk is 0. In the DRS case the port
    // en is the set; with en and sr both 0 the output is 0, so reset wins. In the last case input
    // 1 is tied to 0 and does not count as connected, so the register takes b from input 3.
    const Case cases[] = {
        {"D: data on 1, enable, reset", word(0, 1), "a - - - - - - - clk en sr", 0,
         "sr=1 en=1 y1?0 a=1 y1?0 clk=1 y1?1 clk=0 a=0 en=0 clk=1 y1?1 clk=0 sr=0 y1?0 sr=1 en=1 a=1 clk=1 y1?1"},
        {"D on a falling clock, always enabled", word(0, 1), "a - - - - - - - ~clk 1 1", 0,
         "a=1 clk=1 y1?0 clk=0 y1?1 a=0 clk=1 y1?1 clk=0 y1?0"},
        {"D starting at 1", word(0, 1), "a - - - - - - - clk 1 1", 17, "y1?1 clk=1 y1?0"},
        {"DRS: set on 10, reset on 11, reset first", word(0, 4), "a - - - - - - - clk en sr", 0,
         "en=1 sr=1 a=1 clk=1 y1?1 clk=0 en=0 a=0 y1?1 clk=1 y1?1 sr=0 y1?0 en=1 y1?0 sr=1 a=1 clk=0 y1?0 clk=1 y1?1"},
        {"DST: enable on 10, set on 11", word(0, 6), "a - - - - - - - clk en sr", 0,
         "sr=0 y1?1 sr=1 en=1 clk=1 y1?0 clk=0 en=0 a=1 clk=1 y1?0 clk=0 en=1 clk=1 y1?1"},
        {"L: open while gate and enable are 1", word(0, 3), "a - - - - - - - clk en sr", 0,
         "sr=1 en=1 a=1 y1?0 clk=1 y1?1 a=0 y1?0 clk=0 a=1 y1?0 en=0 clk=1 y1?0 sr=0 en=1 y1?0"},
        {"LRS: set on 10", word(0, 5), "a - - - - - - - clk en sr", 0,
         "sr=1 en=0 y1?1 en=1 clk=1 a=0 y1?0 clk=0 a=1 y1?0"},
        {"register behind the LUT of its half", word(1, 1), "- - - - a b 0 0 clk 1 1", 0,
         "a=1 y1?0 clk=1 y1?1 clk=0 a=0 b=0 clk=1 y1?0"},
        {"half-2 register on the first connected input", word(0, 0, 0, 1), "0 - b - - - - - clk 1 1", 0,
         "b=1 y2?0 clk=1 y2?1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::reset_netlist_state();
        // Reads the half-2 sequential kind back out of the type word, with the shift and width
        // that word() uses, and wires only the output of the half that holds the register.
        const bool half2 = ((static_cast<uint32_t>(c.type) >> 22) & 0x3F) != 0;
        const KpeNet kn(c.type, tokens(c.in), half2, !half2);
        NetlistEval e;
        std::string error;
        ASSERT_TRUE(kn.build(e, {0, 0, c.FF_init}, error)) << error;
        script(e, c.steps);
    }
}

TEST(KpeModel, OpenInputsMatterOnlyWhereTheyAreRead) {
    TestSupport::reset_netlist_state();
    // half 1 on inputs 5-8 with 1-4 open: fine
    KpeNet fine(word(1), tokens("- - - - a b 0 0"), false);
    // One evaluator takes the three nets in turn, so a build must start afresh, even after a build
    // that failed.
    NetlistEval e;
    std::string error;
    ASSERT_TRUE(fine.build(e, {}, error)) << error;
    script(e, "a=1 y1?1 a=0 y1?0");
    // an open input the function depends on stops the evaluation
    KpeNet open(word(1), tokens("0 0 0 0 a - 0 0"), false);
    // The OR of a and an open input cannot be told while a is 0, so the build itself already
    // fails, before any input is set.
    EXPECT_FALSE(open.build(e, {}, error));
    EXPECT_NE(error.find("output 1 depends on an open input"), std::string::npos) << error;
    // an AND whose open input is masked by a 0 is known, until the 0 goes
    KpeNet masked(word(2, 0, 0, 0, true), tokens("a - 1 1 1 1 1 1"), false);
    ASSERT_TRUE(masked.build(e, {}, error)) << error;
    script(e, "a=0 y1?0");
    // With a at 1 the AND no longer hides its open input, so the fault appears in settle, long
    // after a build that succeeded.
    e.set_input("a", true);
    EXPECT_FALSE(e.settle());
    EXPECT_NE(e.error().find("depends on an open input"), std::string::npos) << e.error();
}

TEST(KpeModel, WhatTheModelDoesNotKnowIsReported) {
    struct Case {
        int32_t type;
        std::string in;
        // A part of the expected error; it is searched for, so the text around it may change.
        std::string message;
    };
    // Each entry is refused for one reason. ADDF2 needs its kind in both halves, as word(14, 0,
    // 14) has in the chain test, so word(14) alone fails. The two connected inputs are placed by
    // counting tokens: eight, four open and c make input 13; eight, ten open and c make input 19.
    const Case cases[] = {
        {word(14), "a b 0 0 0 0 0 0", "kinds not supported"},          // ADDF2
        {word(0, 2), "a - - - - - - - clk 1 1", "kinds not supported"},  // T
        {static_cast<int32_t>(K | 1u | 5u << 12), "a b 0 0 0 0 0 0", "kinds not supported"},  // output mode
        {word(7, 0, 1, 0, true), "a b 0 0 c 1 0 0", "a multiplexer shares its KPE"},
        {word(1), "a b 0", "a LUT with 3 inputs"},
        {word(1, 0, 0, 0, true), "a b 0 0 0 0 0 0 - - - - c", "input 13 (carry, propagate or RAM) is connected"},
        // half 1's block output pass reads input 18, not half 2's input 19
        {word(0, 31), "0 0 0 0 0 0 0 0 - - - - - - - - - - c", "input 19 (carry, propagate or RAM) is connected"},
    };
    for (const Case& c : cases) {
        TestSupport::reset_netlist_state();
        // Output 2 is left unread, so that the error comes from the KPE itself and not from a load
        // on an undriven output.
        KpeNet kn(c.type, tokens(c.in), false);
        NetlistEval e;
        std::string error;
        EXPECT_FALSE(kn.build(e, {}, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // an output nothing drives: a KPE without half 2 read at output 2
    TestSupport::reset_netlist_state();
    // The constructor's default wires output 1 as well, which half 1 does drive; the error must
    // name y2 alone.
    KpeNet kn(word(1), tokens("- - - - a b 0 0"), true);
    NetlistEval e;
    std::string error;
    EXPECT_FALSE(kn.build(e, {}, error));
    EXPECT_NE(error.find("output port y2: input 1 reads an output that nothing drives"), std::string::npos) << error;
}

// A mapped tristate buffer drives while its enable is 1; a BUFG primitive passes its input.
TEST(KpeModel, MappedIoBuffersAndHardBlockPrimitives) {
    TestSupport::reset_netlist_state();
    const auto& lib = Lib_generic::l_generic;
    int32_t tobf = 0;
    // The record number is looked up by name because it goes into the type word from bit 16 up.
    // Records count from 1, so 0 means not found and the ASSERT below stops the test.
    for (int32_t r = 1; r <= lib.Name_cnt; ++r)
        if (lib.NameTab[static_cast<size_t>(r)][0].Name == "TOBF") tobf = r;
    ASSERT_GT(tobf, 0);
    // 1 TOBF (A, CKB), 2 BUFG primitive; ports a 3, en 4, y 5, z 6
    const std::map<int32_t, LineDesc> lines = {
        {1, {static_cast<int32_t>(0x40000006u | static_cast<uint32_t>(tobf) << 16), 2, 1}},
        {2, {static_cast<int32_t>(0x80000000u | 29u), 1, 1}},
        {3, {1, 0, 1}}, {4, {2, 0, 1}}, {5, {3, 1, 1}}, {6, {4, 1, 1}}};
    // Port a feeds both elements, so one change of a shows on y and z at once.
    const auto net = build_net(lines, {{3, 1, 1, 1}, {4, 1, 1, 2}, {3, 1, 2, 1}, {1, 1, 5, 1}, {2, 1, 6, 1}}, 3);
    // The literals are split because a hex escape takes as many hex digits as follow: "\x05a"
    // would be the single character 0x5a.
    const std::vector<Caeconst::IDkomp> names = {{"\x05" "a", 1}, {"\x05" "en", 1}, {"\x05" "y", 1}, {"\x05" "z", 1}};
    NetlistEval e;
    std::string error;
    ASSERT_TRUE(e.build(*net, 6, names, error)) << error;
    // With en at 0 the expected output of the buffer is z, not 0; once en is 1, y and z both
    // follow a.
    script(e, "en=0 y?z a=1 en=1 y?1 z?1 a=0 y?0 z?0");
}

// The block interface: kind 2 passes its driver (inverted where the reference
// is) to the direct output 9, kinds 31/32 pass input 18/19 to output 1/2, and
// an element that holds both drives output 9 from its LUT alone.
TEST(KpeModel, BlockInterfaceElementsPassTheirSignals) {
    TestSupport::reset_netlist_state();
    // 1 into a block (half 1), 2 out of a block (half 2), 3 both in half 1;
    // ports a..d 4..7, y1..y4 8..11
    const std::map<int32_t, LineDesc> lines = {
        {1, {word(2), 19, 9}}, {2, {word(0, 0, 0, 32), 19, 2}}, {3, {word(2, 31), 19, 9}},
        {4, {1, 0, 1}}, {5, {2, 0, 1}}, {6, {3, 0, 1}}, {7, {4, 0, 1}},
        {8, {5, 1, 1}}, {9, {6, 1, 1}}, {10, {7, 1, 1}}, {11, {8, 1, 1}}};
    std::vector<Conn> conns;
    for (int32_t k = 1; k <= 8; ++k) {
        if (k != 5) conns.push_back({0, 1, 1, k});
        conns.push_back({0, 0, 2, k});
        if (k != 5) conns.push_back({0, 1, 3, k});
    }
    for (const Conn& c : std::vector<Conn>{{4, 1, 1, 5, true}, {1, 9, 8, 1},
                                           {5, 1, 2, 19}, {2, 2, 9, 1},
                                           {6, 1, 3, 5}, {7, 1, 3, 18, true}, {3, 9, 10, 1}, {3, 1, 11, 1}})
        conns.push_back(c);
    const auto net = build_net(lines, conns, 4);
    const std::vector<Caeconst::IDkomp> names = {{"\x05" "a", 1},  {"\x05" "b", 1},  {"\x05" "c", 1},  {"\x05" "d", 1},
                                                 {"\x05" "y1", 1}, {"\x05" "y2", 1}, {"\x05" "y3", 1}, {"\x05" "y4", 1}};
    NetlistEval e;
    std::string error;
    ElementRecords records(12);
    ASSERT_TRUE(e.build(*net, 11, names, error, &records)) << error;
    script(e, "a=0 b=0 c=0 d=0 y1?1 y2?0 y3?0 y4?1 a=1 y1?0 b=1 y2?1 c=1 y3?1 y4?1 d=1 y4?0 y3?1");
}

// A bridge (sequential kind 26 in half 2, nothing else) passes its one data
// input to output 2, inverted where the reference is; what a bridge cannot be
// is reported.
TEST(KpeModel, BridgePassesItsInputToOutput2) {
    const int32_t bridge = word(0, 0, 0, 26);
    for (const bool inv : {false, true}) {
        TestSupport::reset_netlist_state();
        // Only input 3 is connected, and output 1 stays without a load, since a load there is one
        // of the errors tested below.
        const KpeNet kn(bridge, tokens(std::string(inv ? "- - ~c" : "- - c") + " - - - - -"), true, false);
        NetlistEval e;
        std::string error;
        ASSERT_TRUE(kn.build(e, {}, error)) << error;
        script(e, inv ? "c=0 y2?1 c=1 y2?0" : "c=0 y2?0 c=1 y2?1");
    }
    struct Case {
        int32_t type;
        std::string in;
        bool read_out1;
        std::string message;
    };
    // Each entry breaks one condition of the bridge that passes above: a load on output 1, a
    // second input, no input, a connected clock input, and a LUT kind in half 1.
    const Case cases[] = {
        {bridge, "- - c - - - - -", true, "bridge output 1 has loads"},
        {bridge, "a - c - - - - -", false, "a bridge with inputs 1 and 3"},
        {bridge, "- - - - - - - -", false, "a bridge without its input"},
        {bridge, "- - c - - - - - clk", false, "bridge input 9 is connected"},
        {word(1, 0, 0, 26), "- - c - - - - -", false, "a bridge beside other kinds"},
    };
    for (const Case& c : cases) {
        TestSupport::reset_netlist_state();
        const KpeNet kn(c.type, tokens(c.in), true, c.read_out1);
        NetlistEval e;
        std::string error;
        EXPECT_FALSE(kn.build(e, {}, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}


// A clock and enable over the carry lines: the intake (line 1) takes the
// clock on input 8 and the enable on input 4 (the drivers' group position 4),
// the other inputs of each half tied to 1, and drives them from outputs 3
// and 6 to input 14 and 17 of a D register (line 2); a route-through KPE
// (line 3) stands beside them. Ports a, clk, en, y1 are lines 4..7.
struct CarryLineClock {
    Caeconst::TPnetmain net;
    std::vector<Caeconst::IDkomp> names;
    ElementRecords records = ElementRecords(8);

    // Changes to the wiring, fixed when the net is made; with the three flags false the net is one
    // that builds.
    struct Shape {
        bool inverted_clock = false;
        bool clock_also_on_9 = false;
        bool route_through_read = false;
    };
    explicit CarryLineClock(const Shape& f) {
        // The intake word equals word(2, 0, 2), an AND in each half, and the route-through word
        // equals word(30).
        constexpr int32_t intake = static_cast<int32_t>(0xC0020002u), route_through = static_cast<int32_t>(0xC000001Eu);
        std::map<int32_t, LineDesc> lines = {{1, {intake, 19, 6}}, {2, {word(0, 1), 19, 1}}, {3, {route_through, 19, 1}}};
        const char* port_names[] = {"a", "clk", "en", "y1"};
        for (int32_t k = 0; k < 4; ++k) {
            names.push_back({std::string("\x05") + port_names[k], 1});
            lines[4 + k] = {k + 1, k < 3 ? 0 : 1, 1};
        }
        // The register's input 11 is tied to 1 to keep its reset off. Its usual clock and enable
        // inputs, 9 and 10, get nothing, since both signals arrive on 14 and 17.
        std::vector<Conn> conns = {{5, 1, 1, 8}, {6, 1, 1, 4}, {4, 1, 2, 1}, {1, 3, 2, 14, f.inverted_clock}, {1, 6, 2, 17},
                                   {0, 1, 2, 11}, {2, 1, 7, 1}};
        // The 1s make each AND pass its one signal: inputs 5-7 leave the clock on 8 to half 1,
        // inputs 1-3 leave the enable on 4 to half 2.
        for (int32_t k : {1, 2, 3, 5, 6, 7}) conns.push_back({0, 1, 1, k});
        for (int32_t k : {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) conns.push_back({0, 0, 1, k});
        for (int32_t k : {12, 13, 15, 16, 18, 19}) conns.push_back({0, 0, 2, k});
        for (int32_t k = 1; k <= 19; ++k) conns.push_back({0, 0, 3, k});
        if (f.clock_also_on_9) conns.push_back({5, 1, 2, 9});
        if (f.route_through_read) conns.push_back({3, 1, 7, 1});
        net = build_net(lines, conns, 4);
        records[1].route = (1ull << 48) | (1ull << 51);
        // The route word has to agree with the wiring: bits 8 and 9 invert the clock and are set
        // exactly when the connection to input 14 is inverted. Bit 22 makes the register take the
        // line instead of input 9.
        records[2].route = (1ull << 22) | (1ull << 23) | (f.inverted_clock ? (1ull << 8) | (1ull << 9) : 0);
        records[3].route = (1ull << 44) | (1ull << 45) | (1ull << 50);
    }
    bool build(NetlistEval& e, std::string& error) const { return e.build(*net, 7, names, error, &records); }
};

TEST(KpeModel, ClockAndEnableOverTheCarryLines) {
    for (const bool inv : {false, true}) {
        SCOPED_TRACE(inv);
        TestSupport::reset_netlist_state();
        const CarryLineClock n({inv});
        NetlistEval e;
        std::string error;
        ASSERT_TRUE(n.build(e, error)) << error;
        // the register takes a on the clock's (inverted: falling) edge while en is 1
        const std::string rise = inv ? "clk=0" : "clk=1", fall = inv ? "clk=1" : "clk=0";
        // For the inverted clock the script first raises clk, so that the register's own clock
        // starts low. The first edge takes a = 1, the second comes with en at 0 and keeps the 1
        // although a is 0, and the third, enabled again, takes the 0.
        script(e, (inv ? "clk=1 " : "") + std::string("en=1 a=1 y1?0 ") + rise + " y1?1 " + fall + " a=0 en=0 " + rise +
                      " y1?1 " + fall + " en=1 " + rise + " y1?0");
    }
    struct Case {
        std::string what;
        // Runs on the finished net and alters route words only; faults in the wiring come from
        // shape instead.
        std::function<void(CarryLineClock&)> change;
        CarryLineClock::Shape shape;
        std::string message;
    };
    // Each case departs from the working net in one point, so the message can be traced to it.
    // Example: shape {true} sets bits 8 and 9 of the register's route word, and clearing them with
    // ~(3ull << 8) leaves an inverted connection that the route word does not confirm.
    const Case cases[] = {
        {"the sink's route word still takes input 9", [](CarryLineClock& n) { n.records[2].route &= ~(1ull << 22); }, {},
         "input 14 (carry, propagate or RAM) is connected"},
        {"an inverted clock without its route bits", [](CarryLineClock& n) { n.records[2].route &= ~(3ull << 8); },
         {true}, "input 14 is inverted, its route bits are not"},
        {"route bits inverting a plain enable", [](CarryLineClock& n) { n.records[2].route |= 3ull << 10; }, {},
         "input 17 is plain, its route bits invert it"},
        {"the clock on input 9 beside the line", [](CarryLineClock&) {}, {false, true},
         "input 9 is connected beside the line on input 14"},
        {"an intake without its feed bit", [](CarryLineClock& n) { n.records[1].route = 0; }, {},
         "output 3 (carry, propagate or RAM)"},
        {"a route-through KPE that something reads", [](CarryLineClock&) {}, {false, false, true},
         "route-through output 1 has loads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::reset_netlist_state();
        CarryLineClock n(c.shape);
        // The change must come before build, which hands the records to the evaluator.
        c.change(n);
        NetlistEval e;
        std::string error;
        EXPECT_FALSE(n.build(e, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
