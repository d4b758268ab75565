// Adder extraction of the two carry-chain flows: the bits that really are
// adder bits become cells with the function of multiplexer and XOR, all
// others stay; the netlist keeps its function and its two-way references.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "reduce/reduce_fixture.h"

namespace {

using namespace TestReduce;

constexpr int32_t ANDCY = static_cast<int32_t>(0x80000011u);
constexpr int32_t CY = static_cast<int32_t>(0x8000001Eu);

// Input encoding: a port line, negative for an inverted connection, 0 for
// constant 0 and -1 for constant 1; P (line 1) as 1, its complement as -1000.
constexpr int32_t Pref = 1;
constexpr int32_t notP = -1000;
Conn input(int32_t v, int32_t to, int32_t in) {
    if (v == 0 || v == -1) return {0, v == 0 ? 0 : 1, to, in};
    if (v == notP) return {1, 1, to, in, true};
    return {std::abs(v), 1, to, in, v < 0};
}

// One bit: P at line 1 (ports a = 10, b = 11, c = 12), M = DS at line 2
// (S, B, A), X = EXO at line 3; carry in ci = 13; the outputs co (20) and
// s (21) read M and X.
struct Bit {
    int32_t p_type = EXO;
    std::vector<int32_t> p_in{10, 11};
    int32_t s = Pref;
    int32_t b = 13;
    int32_t a = 10;
    std::vector<int32_t> x{Pref, 13};
    std::vector<Conn> extra;  // further connections
    std::map<int32_t, LineDesc> extra_lines;
};

struct AdderTest : ReduceTest {
    int32_t adders = -1;
    int32_t second = -1;  // AND chains or carries

    void build_bit(const Bit& b, int32_t m_type = DS) {
        std::map<int32_t, LineDesc> lines{{1, {b.p_type, static_cast<int32_t>(b.p_in.size()), 1}},
                                          {2, {m_type, 3, 1}},
                                          {3, {EXO, 2, 1}},
                                          {20, out_port()},
                                          {21, out_port()}};
        for (int32_t p = 10; p <= 13; ++p) lines[p] = in_port();
        for (const auto& [l, desc] : b.extra_lines) lines[l] = desc;
        std::vector<Conn> conns;
        for (size_t k = 0; k < b.p_in.size(); ++k) conns.push_back(input(b.p_in[k], 1, static_cast<int32_t>(k) + 1));
        conns.push_back(input(b.s, 2, 1));
        conns.push_back(input(b.b, 2, 2));
        conns.push_back(input(b.a, 2, 3));
        conns.push_back(input(b.x[0], 3, 1));
        conns.push_back(input(b.x[1], 3, 2));
        conns.push_back({2, 1, 20, 1});
        conns.push_back({3, 1, 21, 1});
        conns.insert(conns.end(), b.extra.begin(), b.extra.end());
        build(lines, conns, 10);
    }
    void ise() {
        Reduce::Extract_Adder_ANDCY(net(), adders, second);
        EXPECT_EQ(invariant(), "");
        EXPECT_EQ(equiv(), "");
    }
    void vivado() {
        Reduce::Extract_Carry_Adder(net(), adders, second);
        EXPECT_EQ(invariant(), "");
        EXPECT_EQ(equiv(), "");
    }
    void fresh() {
        TearDown();
        SetUp();
    }
    // Line 3 is a cell of that type with these inputs and the two outputs
    // feeding co and s; the multiplexer is gone.
    void expect_cell(int32_t type_word, const std::vector<int32_t>& in) {
        EXPECT_TRUE(freed(2));
        ASSERT_FALSE(freed(3));
        EXPECT_EQ(type(3), type_word);
        EXPECT_EQ(inputs(3), in);
        // (the ports may read them inverted; the equivalence check covers that)
        EXPECT_EQ(inputs(20)[0] & 0x7FFFFFFF, ref(3, 1));
        EXPECT_EQ(inputs(21)[0] & 0x7FFFFFFF, ref(3, 2));
    }
    // A three-input XOR propagate keeps its line with the shared input tied
    // to 0 and feeds the cell.
    void three_input_gate_feeds_the_cell(void (AdderTest::*extract)()) {
        Newnet::state.quiet = false;
        Bit b;
        b.p_in = {11, 10, 12};
        build_bit(b);
        {
            Console::Capture cap;
            (this->*extract)();
            EXPECT_EQ(cap.text(), "XOR 3 replaced by Adder; deleted Component(s): 2 \n");
        }
        EXPECT_EQ(adders, 1);
        expect_cell(ADDF, {ref(10), ref(1), ref(13)});
        EXPECT_EQ(inputs(1), (std::vector<int32_t>{ref(11), C0, ref(12)}));
    }
    void expect_unchanged() {
        ASSERT_FALSE(freed(2));
        ASSERT_FALSE(freed(3));
        EXPECT_EQ(type(2), DS);
        EXPECT_EQ(type(3), EXO);
    }
};

// ---- ISE: propagate gate, carry multiplexer, sum XOR ----

TEST_F(AdderTest, IseBitsThatAreAddersBecomeCells) {
    struct Case {
        const char* what;
        Bit bit;
        int32_t adders, chains;
        int32_t cell;  // type word, 0: left as it is
        std::vector<int32_t> in;
    };
    auto bit = [](auto f) {
        Bit b;
        f(b);
        return b;
    };
    const std::vector<Case> cases = {
        {"xor, A shared", Bit{}, 1, 0, ADDF, {ref(10), ref(11), ref(13)}},
        {"xor, A the complement", bit([](Bit& b) { b.a = -10; }), 1, 0, ADDF,
         {ref(10, 1, true), ref(11, 1, true), ref(13)}},
        {"and, A constant 0", bit([](Bit& b) { b.p_type = AN, b.a = 0; }), 0, 1, ANDCY, {ref(10), ref(11), ref(13)}},
        {"or, A constant 0: no adder", bit([](Bit& b) { b.p_type = OR, b.a = 0; }), 0, 0, 0, {}},
        {"and, A shared: no adder", bit([](Bit& b) { b.p_type = AN; }), 0, 0, 0, {}},
        {"or, A shared: no adder", bit([](Bit& b) { b.p_type = OR; }), 0, 0, 0, {}},
        {"xor, A constant 0", bit([](Bit& b) { b.a = 0; }), 0, 0, 0, {}},
        {"xor, A unrelated", bit([](Bit& b) { b.a = 12; }), 0, 0, 0, {}},
        {"carry in constant", bit([](Bit& b) { b.b = -1, b.x = {Pref, -1}; }), 1, 0, ADDF, {ref(10), ref(11), C1}},
        {"select and sum read the gate inverted", bit([](Bit& b) { b.s = notP, b.x = {notP, 13}; }), 1, 0, ADDF,
         {ref(10), ref(11, 1, true), ref(13)}},
        {"only the select reads the gate inverted: no adder", bit([](Bit& b) { b.s = notP; }), 0, 0, 0, {}},
        {"sum reads the complement of the carry", bit([](Bit& b) { b.x = {Pref, -13}; }), 1, 0, ADDF,
         {ref(10), ref(11), ref(13)}},
        {"and, A constant 1", bit([](Bit& b) { b.p_type = AN, b.a = -1; }), 0, 1, ANDCY,
         {ref(10), ref(11), ref(13, 1, true)}},
        {"gate of four inputs", bit([](Bit& b) { b.p_in = {10, 11, 12, 13}; }), 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        build_bit(c.bit);
        ise();
        EXPECT_EQ(adders, c.adders);
        EXPECT_EQ(second, c.chains);
        if (c.cell == 0) {
            expect_unchanged();
            continue;
        }
        expect_cell(c.cell, c.in);
        EXPECT_TRUE(freed(1));
    }
}

TEST_F(AdderTest, IseMessagesAndTheThreeInputGate) {
    Newnet::state.quiet = false;
    build_bit(Bit{});
    {
        Console::Capture cap;
        ise();
        EXPECT_EQ(cap.text(), "XOR 3 replaced by Adder; deleted Component(s): 2 1 \n");
    }

    fresh();
    three_input_gate_feeds_the_cell(&AdderTest::ise);

    // a gate with a third sink is reported and left, whatever quiet says
    fresh();
    Bit b;
    b.extra_lines[22] = out_port();
    b.extra.push_back({1, 1, 22, 1});
    build_bit(b);
    {
        Console::Capture cap;
        ise();
        EXPECT_EQ(cap.text(), "\nWARNING: input_from_AN_or_XOR = false\n");
    }
    EXPECT_EQ(adders, 0);
    expect_unchanged();
}

// A 4:1 multiplexer propagate that is an XOR of its low select and a 2:1
// multiplexer: it becomes that XOR first, then the bit an adder.
TEST_F(AdderTest, IseFourInputMultiplexerPropagate) {
    Bit b;
    b.p_type = DS4;
    b.p_in = {10, 11, 12, -12, 13, -13};  // S0 = a, S1 = b, D0 = ~D1, D2 = ~D3
    b.b = 14;
    b.x = {Pref, 14};
    b.extra_lines[14] = in_port();
    build_bit(b);
    Console::Capture cap;
    ise();
    EXPECT_EQ(adders, 1);
    ASSERT_FALSE(freed(3));
    EXPECT_EQ(type(3), ADDF);
    const int32_t mux = Fpga_utils::line(inputs(3)[1]);
    EXPECT_EQ(cap.text(), "S0       1" + Strings_::frstr(mux, 7) + "\n");
    EXPECT_EQ(type(mux), DS);
    EXPECT_EQ(inputs(mux), (std::vector<int32_t>{ref(11), ref(13), ref(12)}));
    EXPECT_EQ(inputs(3), (std::vector<int32_t>{ref(10), ref(mux, 0), ref(14)}));
}

// Four bits of a ripple-carry adder: propagate XOR at 1 + 3k, carry
// multiplexer at 2 + 3k, sum XOR at 3 + 3k; a = 20..23, b = 24..27, carry in
// 28, sums 40..43, carry out 44. XOR and multiplexer as the given type words.
void build_chain(AdderTest& t, int32_t xor_type = EXO, int32_t mux_type = DS) {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = 1 + 3 * k, m = p + 1, x = p + 2;
        const int32_t a = 20 + k, b = 24 + k;
        lines[p] = {xor_type, 2, 1};
        lines[m] = {mux_type, 3, 1};
        lines[x] = {xor_type, 2, 1};
        lines[a] = in_port();
        lines[b] = in_port();
        lines[40 + k] = out_port();
        const Conn ci = k == 0 ? Conn{28, 1, 0, 0} : Conn{m - 3, 1, 0, 0};
        conns.insert(conns.end(), {{a, 1, p, 1}, {b, 1, p, 2}, {p, 1, m, 1}, {ci.from, 1, m, 2}, {a, 1, m, 3},
                                   {p, 1, x, 1}, {ci.from, 1, x, 2}, {x, 1, 40 + k, 1}});
    }
    lines[28] = in_port();
    lines[44] = out_port();
    conns.push_back({11, 1, 44, 1});
    t.build(lines, conns, 20);
}

// Every bit of the chain is extracted, the carries chain through the cells.
TEST_F(AdderTest, IseChainOfFourBits) {
    build_chain(*this);
    ise();
    EXPECT_EQ(adders, 4);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(type(3 + 3 * k), ADDF) << k;
    EXPECT_EQ(inputs(6)[2], ref(3, 1));
}

// The reduction of an imported netlist (generic cells) of either carry flow
// extracts the chain and leaves four adder cells that compute what the
// chain did.
TEST_F(AdderTest, ChainThroughTheReductionOfBothFlows) {
    for (const auto mode : {Caeconst::Tsource_lib_mode::is_ISE, Caeconst::Tsource_lib_mode::is_Vivado}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fresh();
        build_chain(*this, generic("EXO"), generic("DS"));
        Caeconst::state.source_lib_mode = mode;
        Fpga_generic::options._verbose = true;
        Console::Capture cap;
        Reduce::remove_obsolete(net());
        const std::string out = cap.text();
        EXPECT_NE(out.find("Extract adder and similar structures\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Number of extracted adders: 4\n"), std::string::npos) << out;
        EXPECT_EQ(invariant(), "");
        EXPECT_EQ(equiv(), "");
        int32_t cells = 0;
        for (int32_t L = 1; L < Newnet::state.firstsignetindex; ++L) {
            if (net().netline(L) == nullptr || type(L) == PORT) continue;
            EXPECT_EQ(type(L), ADDF) << L;
            ++cells;
        }
        EXPECT_EQ(cells, 4);
    }
}

// ---- Vivado: carry block multiplexer and sum XOR ----

TEST_F(AdderTest, VivadoBitsBecomeAddersOrCarryCells) {
    struct Case {
        const char* what;
        Bit bit;
        int32_t adders, carries;
        int32_t cell;
        std::vector<int32_t> in;
        bool p_freed;
    };
    auto bit = [](auto f) {
        Bit b;
        f(b);
        return b;
    };
    const std::vector<Case> cases = {
        {"xor sharing A", Bit{}, 1, 0, ADDF, {ref(10), ref(11), ref(13)}, true},
        {"xor sharing A at its second input", bit([](Bit& b) { b.a = 11; }), 1, 0, ADDF,
         {ref(10), ref(11), ref(13)}, true},
        {"and propagate", bit([](Bit& b) { b.p_type = AN; }), 0, 1, CY, {ref(10), ref(1), ref(13)}, false},
        {"xor not sharing A", bit([](Bit& b) { b.a = 12; }), 0, 1, CY, {ref(12), ref(1), ref(13)}, false},
        {"xor with the complement of A", bit([](Bit& b) { b.a = -10; }), 0, 1, CY,
         {ref(10, 1, true), ref(1), ref(13)}, false},
        {"select constant", bit([](Bit& b) { b.s = -1, b.x = {-1, 13}, b.p_in = {10, 11}; }), 0, 1, CY,
         {ref(10), C1, ref(13)}, false},
        {"sum of complements", bit([](Bit& b) { b.x = {notP, -13}; }), 1, 0, ADDF, {ref(10), ref(11), ref(13)},
         true},
        {"inverted select", bit([](Bit& b) { b.s = notP, b.x = {notP, 13}; }), 1, 0, ADDF,
         {ref(10), ref(11, 1, true), ref(13)}, true},
        {"xor of four inputs", bit([](Bit& b) { b.p_in = {10, 11, 12, 13}; }), 0, 1, CY,
         {ref(10), ref(1), ref(13)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        build_bit(c.bit);
        vivado();
        EXPECT_EQ(adders, c.adders);
        EXPECT_EQ(second, c.carries);
        expect_cell(c.cell, c.in);
        EXPECT_EQ(freed(1), c.p_freed);
    }
}

TEST_F(AdderTest, VivadoPropagateCellsThatStay) {
    three_input_gate_feeds_the_cell(&AdderTest::vivado);

    // a two-input XOR with a sink of its own stays for it
    fresh();
    Bit b;
    b.extra_lines[22] = out_port();
    b.extra.push_back({1, 1, 22, 1});
    build_bit(b);
    vivado();
    EXPECT_EQ(adders, 1);
    expect_cell(ADDF, {ref(10), ref(11), ref(13)});
    EXPECT_EQ(inputs(22), std::vector<int32_t>{ref(1)});

    // no common XOR of S and B: nothing changes
    fresh();
    b = Bit{};
    b.x = {Pref, 12};
    build_bit(b);
    {
        Console::Capture cap;
        vivado();
        EXPECT_EQ(cap.text(), "");
    }
    EXPECT_EQ(adders + second, 0);
    expect_unchanged();
}

TEST_F(AdderTest, VivadoFourInputMultiplexerPropagate) {
    Bit b;
    b.p_type = DS4;
    b.p_in = {10, 11, 12, -12, 13, -13};
    b.b = 14;
    b.x = {Pref, 14};
    b.extra_lines[14] = in_port();
    build_bit(b);
    Console::Capture cap;
    vivado();
    EXPECT_EQ(adders, 1);
    const int32_t mux = Fpga_utils::line(inputs(3)[1]);
    EXPECT_EQ(cap.text(), "S0       1" + Strings_::frstr(mux, 7) + "\n");
    EXPECT_EQ(type(3), ADDF);
}

}  // namespace
