// Adder chains on the carry lines: chain starts, the walk along the carry,
// carry multiplexers, absorbed drivers and carry paths out of a chain. Every
// case maps the whole design and is proven by the evaluator against the
// design before mapping, by the legality checker and by the chain checker.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/strings_.h"
#include "map_fixture.h"

namespace {

using namespace TestMap;
using namespace Lib_fpga;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool bit(uint64_t route, int b) { return ((route >> b) & 1u) != 0; }

// Fixture shared by the adder tests. A test builds a design, runs map_all and then checks chain
// contents, chain legality and the mapped function separately, since a legal chain can still
// compute the wrong thing and a correct design can still break a chain rule.
struct AdderMap : MapTest {
    // Holds the console text of the latest map_all, which fills it on the way out, so read it only
    // after that call.
    std::string printed;
    // chains keep one element per bit here; the pairing of bits has its own tests
    void SetUp() override {
        // The base set-up runs first, so the option set below has the last word.
        MapTest::SetUp();
        Fpga_generic::options._use_dual_KPEs = false;
    }
    // The whole mapping phase, as the user runs it.
    void map_all() {
        Console::Capture cap;
        struct Keep {  // the text also when the run stops
            Console::Capture& c;
            std::string& to;
            // The keeper is declared after the capture and so is destroyed before it. The text can
            // therefore still be read here, also while an exception unwinds the call.
            ~Keep() { to = c.text(); }
        } keep{cap, printed};
        mapper->map();
    }
    // Row 0 is a header with the number of chains and the length of the longest one. Every further
    // row holds one chain: its member count, then the members in carry order.
    const std::vector<std::vector<int32_t>>& chains() { return model->adder_chains; }
    // Drops the leading count, so index 0 is the element that starts the chain and the first adder
    // is at index 1. Positions in the records count from 1, so index k here is position k + 1
    // there. A chain number beyond the table throws through at().
    std::vector<int32_t> chain(int32_t c) {
        const auto& row = chains().at(static_cast<size_t>(c));
        return std::vector<int32_t>(row.begin() + 1, row.end());
    }
    // Each fault becomes a failure of its own that does not end the test, so one run shows all the
    // faults the checker returns.
    void expect_chains_legal() {
        for (const auto& f : TestSupport::check_adder_chains(net(), Newnet::component_end(), model->KPE_array, chains()))
            ADD_FAILURE() << f;
    }
    // The low six bits of an element's word hold its comb kind, to be compared with the kc_
    // constants.
    int32_t c1(int32_t L) { return word(L) & 63; }
    // Counts the inputs that output o of line L drives. The search hands its result back through
    // the count argument.
    int32_t sinks(int32_t L, int32_t o) {
        int32_t count = 0;
        Newnet::Search_end_output(nl(L), o, count);
        return count;
    }
    int32_t in(int32_t L, int32_t k) { return nl(L)[static_cast<size_t>(k)]; }
};

// How the operands reach the adders of a ripple.
enum class Drive { plain, and_a, xor_b, mux_a, zero_a_xor_b, zero_a_mux_b, zero_a };

// An n-bit ripple of adder rows; carry in from ci ("0", "1", "ci", "~ci");
// the last carry drives port co unless carry_out is false.
Design ripple(int32_t row, int n, const std::string& ci, Drive drive, bool carry_out = true) {
    // The order of creation matters, because tests name elements by line number and primitives are
    // numbered from 1 as they are made.
    Design d;
    std::vector<Src> a, b;
    for (int k = 0; k < n; ++k) a.push_back(d.input("a" + std::to_string(k)));
    for (int k = 0; k < n; ++k) b.push_back(d.input("b" + std::to_string(k)));
    // For a carry from a port, zero is only a placeholder until the port is made two lines below.
    Src en{}, carry = ci == "1" ? one : zero;
    if (drive != Drive::plain && drive != Drive::zero_a) en = d.input("en");
    if (ci == "ci" || ci == "~ci") carry = ci == "ci" ? d.input("ci") : ~d.input("ci");
    for (int k = 0; k < n; ++k) {
        Src x = a[static_cast<size_t>(k)], y = b[static_cast<size_t>(k)];
        switch (drive) {
            case Drive::plain: break;
            case Drive::and_a: x = d.prim(rr_AN, {x, en}); break;
            case Drive::xor_b: y = d.prim(rr_EXO, {y, en}); break;
            case Drive::mux_a: x = d.prim(rr_DS, {en, x, y}); break;
            case Drive::zero_a_xor_b: y = d.prim(rr_EXO, {x, y}), x = zero; break;
            case Drive::zero_a_mux_b: y = d.prim(rr_DS, {en, x, y}), x = zero; break;
            case Drive::zero_a: x = zero; break;
        }
        // Output 2 of an adder row is the sum and output 1 the carry, which becomes the third
        // input of the next bit.
        const Src add = d.prim(row, {x, y, carry}, 2);
        d.output("s" + std::to_string(k), add.out(2));
        carry = add.out(1);
    }
    // Without this port the last carry has no sink, so the chain ends at the last adder and needs
    // no routing element.
    if (carry_out) d.output("co", carry);
    return d;
}

TEST_F(AdderMap, RipplesOfEveryRowComputeWhatTheCellsCompute) {
    struct Case {
        int32_t row;
        Drive drive;
        int32_t kind;  // comb kind of the adders afterwards
    };
    // Only an XOR taken in from an operand changes the kind, to the variant ending in x. An AND or
    // a multiplexer in front leaves the plain kind.
    const std::vector<Case> cases = {
        {rr_ADDF, Drive::plain, kc_ADDF},        {rr_ADDF, Drive::and_a, kc_ADDF},
        {rr_ADDF, Drive::xor_b, kc_ADDFx},       {rr_ADDF, Drive::mux_a, kc_ADDF},
        {rr_ADDF, Drive::zero_a_xor_b, kc_ADDFx}, {rr_ADDF, Drive::zero_a_mux_b, kc_ADDF},
        {rr_ADDF, Drive::zero_a, kc_ADDF},       {rr_ANDCY, Drive::plain, kc_ADDF},
        {rr_CY, Drive::plain, kc_CY},            {rr_CY, Drive::and_a, kc_CY},
        {rr_CY, Drive::xor_b, kc_CYx},           {rr_CY, Drive::mux_a, kc_CY},
        {rr_CY, Drive::zero_a, kc_CY},
    };
    // 13 rows with four widths and four carry inputs give 208 combinations. The three folding rows
    // skip their two constant carries at each width, which removes 24 and leaves 184 to be mapped.
    for (const Case& c : cases)
        for (int n = 1; n <= 4; ++n)
            for (const std::string ci : {"0", "1", "ci", "~ci"}) {
                SCOPED_TRACE("row " + std::to_string(c.row) + " drive " + std::to_string(static_cast<int>(c.drive)) +
                             " n " + std::to_string(n) + " carry in " + ci);
                next_case();
                // the reduction folds a full adder with two constant inputs
                const bool folds = c.row == rr_ADDF && (c.drive == Drive::zero_a || c.drive == Drive::zero_a_xor_b ||
                                                        c.drive == Drive::zero_a_mux_b);
                if (folds && (ci == "0" || ci == "1")) continue;  // nothing would be left
                build(ripple(c.row, n, ci, c.drive));
                ASSERT_EQ(stop_code([&] { map_all(); }), -1) << printed;
                // For the folding rows the shape of the chain is left open. Only legality and the
                // computed function are checked.
                if (folds) {
                    expect_chains_legal();
                    expect_mapped_correctly();
                    continue;
                }
                EXPECT_TRUE(has(printed, "\nMap Adder\n1 Adder chains mapped\n")) << printed;
                // start, adders, and the routing element that takes the last carry to co
                ASSERT_EQ(chains()[0], (std::vector<int32_t>{1, n + 2}));
                // With n = 3 the header must read one chain of length 5: the start, three adders
                // and the routing element.
                const auto members = chain(1);
                // Index 0 is the start, so the adders sit at 1 to n. The message prints the
                // position counted from 1, as the chain records do.
                for (int k = 1; k <= n; ++k) EXPECT_EQ(c1(members[static_cast<size_t>(k)]), c.kind) << "member " << k + 1;
                EXPECT_EQ(c1(members.back()), kc_Route1);
                expect_chains_legal();
                expect_mapped_correctly();
            }
}

// Option add_vert changes nothing: chains stand in a column and take the
// vertical lines.
TEST_F(AdderMap, ConstantCarryStartsCarryTheirConstantAndRouteBits) {
    for (const bool add_vert : {false, true})
        for (const std::string ci : {"0", "1"}) {
            SCOPED_TRACE(ci + (add_vert ? " add_vert" : ""));
            next_case();
            // The option is static and outlives a single case, so every pass sets it and the end
            // of the test puts it back.
            Fpga_generic::options._horizontal = add_vert;
            build(ripple(rr_ADDF, 4, ci, Drive::plain, false));
            map_all();
            const auto members = chain(1);
            ASSERT_EQ(members.size(), 5u);
            EXPECT_EQ(members[1], 1);  // adders in carry order
            EXPECT_EQ(members[4], 4);
            const int32_t s = members[0];
            EXPECT_EQ(word(s), static_cast<int32_t>(0xC0000600u));
            // Inputs 10 and 11 hold opposite constants, and input 11 is the one equal to the
            // carry: for a carry of 0, input 10 is C1 and input 11 is C0.
            EXPECT_EQ(in(s, 10), ci == "0" ? C1 : C0);
            EXPECT_EQ(in(s, 11), ci == "0" ? C0 : C1);
            EXPECT_EQ(rec(s).cout, 1);
            for (int b : {43, 49, 52}) EXPECT_TRUE(bit(rec(s).route, b)) << b;
            // Bit 41 is the one Set_carry_line sets when its second argument is true. A chain in a
            // column must not have it.
            for (int b : {41, 48, 51}) EXPECT_FALSE(bit(rec(s).route, b)) << b;
            // Comparing with the flag checks both directions: the warning appears with the option
            // and stays away without it.
            EXPECT_EQ(has(printed, "WARNING: Option add_vert has no effect"), add_vert);
            expect_chains_legal();
            expect_mapped_correctly();
        }
    Fpga_generic::options._horizontal = false;
}

TEST_F(AdderMap, AnInvertedCarryInStartsWithAnAndElement) {
    build(ripple(rr_ADDF, 2, "~ci", Drive::plain));
    map_all();
    const int32_t s = chain(1)[0];
    // The mask keeps the upper 16 bits and the six bits of the comb kind. Bits 6 to 15 are left
    // out of the comparison.
    EXPECT_EQ(word(s) & 0xFFFF003F, static_cast<int32_t>(0xC0000002u) & 0xFFFF003F);
    // on input 1, or on 5 after the final group swap
    const int32_t r = in(s, 1) == C1 ? in(s, 5) : in(s, 1);
    EXPECT_EQ(Fpga_utils::line(r), port("ci"));
    // The top bit of a reference marks inversion. The start element takes ci inverted, so the
    // carry it passes on is already ~ci.
    EXPECT_NE(static_cast<uint32_t>(r) & 0x80000000u, 0u);
    // This is the link between neighbours in a chain: input 13 of a member names output 4 of the
    // member before it.
    EXPECT_EQ(in(chain(1)[1], 13), ref(s, 4));
    expect_chains_legal();
    expect_mapped_correctly();
}

TEST_F(AdderMap, AnOpenCarryInIsAConstantZeroWithAWarning) {
    // The expected behaviour comes from a second design with the same ports and an explicit zero
    // as carry, because the design under test leaves that input open.
    Design ref;
    const Src ra = ref.input("a"), rb = ref.input("b");
    const Src radd = ref.prim(rr_ADDF, {ra, rb, zero}, 2);
    ref.output("s", radd.out(2));
    auto expected = reference(ref);
    Design d;
    const Src a = d.input("a"), b = d.input("b");
    const Src add = d.prim(rr_ADDF, {a, b, open_input}, 2);
    d.output("s", add.out(2));
    // The tests that pass false here do not end in expect_mapped_correctly. This one compares with
    // the reference made above instead.
    build(d, false);
    map_all();
    EXPECT_TRUE(has(printed, "WARNING: Adder 1 has an open carry input: taken as constant 0\n")) << printed;
    EXPECT_EQ(in(chain(1)[0], 11), C0);
    expect_chains_legal();
    expect_mapped_like(expected);
}

// An element can be a member of one chain only, so a gate that has to start two chains needs a
// second line with the same function.
TEST_F(AdderMap, AGateFeedingTwoChainsIsCopiedForTheSecond) {
    Design d;
    const Src p = d.input("p"), q = d.input("q"), a = d.input("a"), b = d.input("b");
    const Src g = d.prim(rr_AN, {p, q});
    const Src x = d.prim(rr_ADDF, {a, b, g}, 2);
    const Src y = d.prim(rr_ADDF, {b, p, g}, 2);
    d.output("s1", x.out(2));
    // An adder used without out() stands for output 1, its carry.
    d.output("c1", x);
    d.output("s2", y.out(2));
    d.output("c2", y);
    d.output("g", g);
    build(d);
    map_all();
    ASSERT_EQ(chains()[0][0], 2);
    EXPECT_EQ(chain(1)[0], 1);  // the gate itself starts the first chain
    const int32_t copy = chain(2)[0];
    EXPECT_NE(copy, 1);
    // The mapper lists each copy as a pair of line numbers, the original and then the copy, in
    // columns of width 7.
    EXPECT_TRUE(has(printed, "\n      1" + Strings_::frstr(copy, 7) + "\n")) << printed;
    expect_chains_legal();
    expect_mapped_correctly();
}

TEST_F(AdderMap, ChainsNeverStartOnASumOrASecondCarry) {
    // the carry of the first adder feeds two adders; the sum of the second
    // feeds the carry input of a fourth
    Design d;
    const Src a = d.input("a"), b = d.input("b"), c = d.input("c");
    const Src x = d.prim(rr_ADDF, {a, b, zero}, 2);
    const Src y = d.prim(rr_ADDF, {b, c, x}, 2);
    const Src z = d.prim(rr_ADDF, {a, c, x}, 2);
    const Src w = d.prim(rr_ADDF, {a, b, y.out(2)}, 2);
    d.output("sx", x.out(2));
    d.output("sy", y.out(2));
    d.output("cy", y);
    d.output("sz", z.out(2));
    d.output("cz", z);
    d.output("sw", w.out(2));
    d.output("cw", w);
    build(d);
    map_all();
    ASSERT_EQ(chains()[0][0], 3);
    ASSERT_GE(chain(1).size(), 3u);  // a routing element takes the carry of 2 out
    EXPECT_EQ(chain(1)[1], 1);
    EXPECT_EQ(chain(1)[2], 2);
    for (int32_t c : {2, 3}) {  // both start through a buffer
        const int32_t s = chain(c)[0];
        EXPECT_EQ(word(s) & 63, kc_AND) << c;
        EXPECT_EQ(nl(s)[0], 19) << c;
    }
    EXPECT_EQ(chain(2)[1], 3);
    EXPECT_EQ(chain(3)[1], 4);
    // add_chn_c is the number of the chain a line belongs to, and 0 means none, so this shows that
    // no adder was left out.
    for (int32_t L : {1, 2, 3, 4}) EXPECT_GT(rec(L).add_chn_c, 0) << L;
    expect_chains_legal();
    expect_mapped_correctly();
}

// A carry-select stage: a multiplexer picks the carry of the first adder or
// a port and feeds the carry input of the second.
Design carry_select(bool adder_on_input2, bool as_and_or) {
    Design d;
    const Src a = d.input("a"), b = d.input("b"), s = d.input("s"), v = d.input("v");
    const Src x = d.prim(rr_ADDF, {a, b, zero}, 2);
    Src m;
    // This form spells the multiplexer out as (s AND x) OR (NOT s AND v), which the flow has to
    // recognise before it can join the chain. The flag adder_on_input2 has no effect here.
    if (as_and_or) {
        m = d.prim(rr_OR, {d.prim(rr_AN, {s, x}), d.prim(rr_AN, {~s, v})});
    } else {
        m = adder_on_input2 ? d.prim(rr_DS, {s, x, v}) : d.prim(rr_DS, {s, v, x});
    }
    const Src y = d.prim(rr_ADDF, {b, v, m}, 2);
    d.output("sx", x.out(2));
    d.output("sy", y.out(2));
    d.output("cy", y);
    return d;
}

TEST_F(AdderMap, CarryMultiplexersJoinTheChain) {
    for (const auto& [on2, and_or] : std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}}) {
        SCOPED_TRACE(std::string(on2 ? "adder on input 2" : "adder on input 3") + (and_or ? ", OR of ANDs" : ""));
        next_case();
        build(carry_select(on2, and_or));
        map_all();
        ASSERT_EQ(chains()[0][0], 1);
        const auto members = chain(1);
        ASSERT_EQ(members.size(), 5u);  // start, adder, multiplexer, adder, routing element
        const int32_t m = members[2];
        EXPECT_EQ(c1(m), kc_C_MUX);
        // The adder behind the multiplexer takes its carry exactly as it would from another adder.
        EXPECT_EQ(in(members[3], 13), ref(m, 4));
        // Inside the chain only output 4 of the multiplexer is in use. A sink left on outputs 1 to
        // 3 would mean that the carry still leaves through ordinary routing.
        for (int32_t o = 1; o <= 3; ++o) EXPECT_EQ(sinks(m, o), 0) << o;
        expect_chains_legal();
        expect_mapped_correctly();
    }
}

TEST_F(AdderMap, AMultiplexerWithTwoSinksStaysOutOfTheChain) {
    Design d;
    const Src a = d.input("a"), b = d.input("b"), s = d.input("s"), v = d.input("v");
    const Src x = d.prim(rr_ADDF, {a, b, zero}, 2);
    const Src m = d.prim(rr_DS, {s, v, x});
    const Src y = d.prim(rr_ADDF, {b, v, m}, 2);
    d.output("sy", y.out(2));
    // This port is the second sink. The multiplexer has to keep an ordinary output for it, so the
    // carry path breaks there and the second adder starts a new chain.
    d.output("m", m);
    build(d);
    map_all();
    EXPECT_EQ(chains()[0][0], 2);
    expect_chains_legal();
    expect_mapped_correctly();
}

TEST_F(AdderMap, DriversAreAbsorbedOnlyWhereAllowed) {
    struct Case {
        std::string what;
        bool xor_option;
        bool carry_part;
        Drive drive;
        int32_t kind;
        int32_t gates_left;  // driving gates that stay lines of their own
    };
    const std::vector<Case> cases = {
        {"XOR absorbed", true, false, Drive::xor_b, kc_ADDFx, 0},
        {"XOR with the option off", false, false, Drive::xor_b, kc_ADDF, 2},
        {"multiplexer absorbed", true, false, Drive::mux_a, kc_ADDF, 0},
        {"no multiplexer in a carry part", true, true, Drive::mux_a, kc_ADDF, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        // Static option, set for each case and put back to true after the loop.
        Fpga_generic::options._map_XOR_ADDF = c.xor_option;
        build(ripple(rr_ADDF, 2, "0", c.drive));
        if (c.carry_part) {  // the converter's list of carry parts names both adders (lines 2 and 4)
            std::ofstream(dir + "/d.refcomp") << "     (3)         2 CARRY4       ADDF         c_0\n"
                                                  "     (4)         4 CARRY4       ADDF         c_1\n";
        }
        map_all();
        EXPECT_EQ(c1(2), c.kind);
        int32_t gates = 0;
        for (int32_t L : {1, 3}) gates += freed(L) ? 0 : 1;
        EXPECT_EQ(gates, c.gates_left);
        expect_chains_legal();
        expect_mapped_correctly();
    }
    Fpga_generic::options._map_XOR_ADDF = true;
}

TEST_F(AdderMap, ADriverWithTwoSinksIsNotAbsorbed) {
    Design d;
    const Src a = d.input("a"), b = d.input("b"), e = d.input("e");
    const Src g = d.prim(rr_AN, {a, e});
    const Src x = d.prim(rr_ADDF, {g, b, zero}, 2);
    d.output("s", x.out(2));
    d.output("g", g);
    build(d);
    map_all();
    EXPECT_FALSE(freed(1));
    expect_chains_legal();
    expect_mapped_correctly();
}

// The last adder's carry also feeds an XOR with `others` more inputs.
Design carry_into_xor(int others) {
    Design d;
    const Src a = d.input("a"), b = d.input("b");
    const Src x = d.prim(rr_ADDF, {a, b, zero}, 2);
    // The carry is the first XOR input, so the gate has others + 1 inputs in all.
    std::vector<Src> in{x};
    for (int k = 0; k < others; ++k) in.push_back(d.input("x" + std::to_string(k)));
    d.output("s", x.out(2));
    d.output("y", d.prim(rr_EXO, in));
    return d;
}

TEST_F(AdderMap, ACarryLeavingTheChainGetsARoutingElement) {
    for (const auto& [others, kind] : std::vector<std::pair<int, int32_t>>{{3, kc_C_XOR}, {5, kc_Route1}}) {
        SCOPED_TRACE(std::to_string(others) + " other XOR inputs");
        next_case();
        build(carry_into_xor(others));
        map_all();
        const auto members = chain(1);
        ASSERT_EQ(members.size(), 3u);  // start, adder, routing element
        const int32_t r = members[2];
        EXPECT_EQ(c1(r), kind);
        EXPECT_EQ(in(r, 13), ref(1, 4));
        EXPECT_EQ(freed(2), kind == kc_C_XOR);
        EXPECT_EQ(word(1) & 0x0FC00000, 0);  // the carry marker is gone
        expect_chains_legal();
        expect_mapped_correctly();
    }
}

TEST_F(AdderMap, ACarryBeforeACarryMultiplexerLeavesThroughIt) {
    // the first carry feeds the multiplexer and an XOR with the multiplexer's other data input
    for (const bool absorbed : {true, false}) {
        SCOPED_TRACE(absorbed ? "XOR absorbed" : "two sinks");
        next_case();
        Design d;
        const Src a = d.input("a"), b = d.input("b"), s = d.input("s"), v = d.input("v"), u = d.input("u");
        const Src x = d.prim(rr_ADDF, {a, b, zero}, 2);
        const Src m = d.prim(rr_DS, {s, v, x});
        const Src y = d.prim(rr_ADDF, {b, v, m}, 2);
        d.output("sx", x.out(2));
        d.output("sy", y.out(2));
        d.output("cy", y);
        // This XOR needs the carry and v, which are the two data inputs of the multiplexer, so a
        // single element can do both jobs.
        d.output("t", d.prim(rr_EXO, {x, v}));
        // The second XOR gives the carry another sink outside the chain and uses u, which the
        // multiplexer does not have. The element then stays a plain carry multiplexer.
        if (!absorbed) d.output("t2", d.prim(rr_EXO, {x, u}));
        build(d);
        map_all();
        const auto members = chain(1);
        ASSERT_EQ(members.size(), 5u);  // start, adder, multiplexer, adder, routing element
        EXPECT_EQ(c1(members[2]), absorbed ? kc_C_MUXOR : kc_C_MUX);
        expect_chains_legal();
        expect_mapped_correctly();
    }
}

TEST_F(AdderMap, NoAdderNoChain) {
    Design d;
    const Src a = d.input("a"), b = d.input("b");
    d.output("y", d.prim(rr_AN, {a, b}));
    build(d);
    map_all();
    EXPECT_TRUE(has(printed, "\nMap Adder\n0 Adder chains mapped\n")) << printed;
    // Only the header row remains, with no chains and a longest length of 0.
    EXPECT_EQ(chains(), (std::vector<std::vector<int32_t>>{{0, 0}}));
}

// ---- chain records ----

TEST_F(AdderMap, ChainRecordsKeepTheirMembersNumbered) {
    // The mapping phase is not run here. The chain functions are called directly, so each step can
    // be checked on its own.
    build(ripple(rr_ADDF, 1, "0", Drive::plain), false);
    mapper->add_adder_chains(1, 1);
    mapper->add_adder_chains(3, 1);
    // Chain 1 is {1, 3} before this call. Inserting 2 at position 1 moves the others back by one,
    // so 3 goes from position 2 to 3.
    mapper->insert_adder_chains(2, 1, 1);
    EXPECT_EQ(chain(1), (std::vector<int32_t>{2, 1, 3}));
    for (int32_t L : {2, 1, 3}) EXPECT_EQ(rec(L).add_chn_c, 1);
    EXPECT_EQ(rec(2).add_chn_r, 1);
    EXPECT_EQ(rec(3).add_chn_r, 3);
    // Removing a member closes the gap, so 3 moves from position 3 to 2, and the removed line's
    // chain number returns to 0.
    mapper->del_adder_chains(1);
    EXPECT_EQ(chain(1), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(rec(3).add_chn_r, 2);
    EXPECT_EQ(rec(1).add_chn_c, 0);
    mapper->add_adder_chains(4, 2);
    // A chain that loses its last member keeps its row with count 0. The header below therefore
    // still says two chains, with 2 as the longest length.
    mapper->del_adder_chains(4);
    EXPECT_EQ(chains()[2], (std::vector<int32_t>{0}));
    mapper->calc_max_adder_chains();
    EXPECT_EQ(chains()[0], (std::vector<int32_t>{2, 2}));
    mapper->Set_carry_line_in78(1, false);
    mapper->Set_carry_line(1, false);
    // The whole route word is compared, so the two calls together may set bits 36 and 38 and
    // nothing else.
    EXPECT_EQ(rec(1).route, (uint64_t{1} << 36) | (uint64_t{1} << 38));
    mapper->Set_carry_line(1, true);
    EXPECT_TRUE(bit(rec(1).route, 41));
}

TEST_F(AdderMap, AnOriginalLeftWithoutSinksLeavesItsChain) {
    // gate 1 starts chain 1; its copy starts chain 2, whose adder is the gate's only sink
    Design d;
    const Src p = d.input("p"), q = d.input("q"), a = d.input("a"), b = d.input("b");
    const Src g = d.prim(rr_AN, {p, q});
    const Src x = d.prim(rr_ADDF, {a, b, g}, 2);
    d.output("s", x.out(2));
    build(d, false);
    mapper->add_adder_chains(1, 1);
    // The copy is a new line at the end of the net, with no sinks moved to it yet.
    const int32_t copy = Reduce::Duplicate_component(net(), 1, 0, -100, 1);
    // The records must grow before the next line writes the one for the copy, whose line number
    // may lie beyond the old size.
    model->KPE_array.resize(static_cast<size_t>(Newnet::state.endnetindex) + 10);
    model->copy_KPE_array(1, copy);
    mapper->add_adder_chains(copy, 2);
    mapper->add_adder_chains(2, 2);
    Console::Capture cap;
    // Moves the carry input of the adder in chain 2 from gate 1 to the copy. That was the gate's
    // last sink, so the gate is freed and chain 1 becomes empty.
    mapper->Korr_Dublicated_Outputs(1, copy, chains()[2], 0);
    EXPECT_EQ(cap.text(), "      1" + Strings_::frstr(copy, 7) + "\n");
    EXPECT_TRUE(freed(1));
    EXPECT_EQ(chains()[1], (std::vector<int32_t>{0}));
    EXPECT_EQ(rec(1).add_chn_c, 0);
    EXPECT_EQ(in(2, 3), ref(copy, 1));
    // An empty text means that every connection is recorded at both of its ends.
    EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
}

// ---- the chain checker catches hand-made faults ----

TEST_F(AdderMap, TheChainCheckerCatchesBrokenChains) {
    // Each case damages a correctly mapped design through spoil and names a part of the message
    // the checker must then give.
    struct Case {
        std::string what;
        std::function<void(AdderMap&)> spoil;
        std::string fault;
    };
    // The mapped ripple has five members: the start, adders 1 to 3 and the routing element. Index
    // 2 is therefore the second adder, whose true position is 3 and not 7.
    const std::vector<Case> cases = {
        {"wrong position", [](AdderMap& t) { t.rec(t.chain(1)[2]).add_chn_r = 7; }, "its record says chain 1 position 7"},
        {"member in two chains", [](AdderMap& t) { t.model->adder_chains.push_back({1, t.chain(1)[1]}), ++t.model->adder_chains[0][0]; },
         "also in chain"},
        {"carry not from output 4", [](AdderMap& t) { t.nl(t.chain(1)[2])[13] = t.ref(t.chain(1)[1], 1); },
         "input 13 does not name output 4"},
        {"route bits missing", [](AdderMap& t) { t.rec(t.chain(1)[0]).route = 0; }, "constant carry without its route bits"},
        // a chain stands in a column: carry from the X lines would not reach it
        {"horizontal carry", [](AdderMap& t) { t.rec(t.chain(1)[0]).route |= uint64_t{1} << 41; },
         "constant carry without its route bits"},
        {"longest chain", [](AdderMap& t) { t.model->adder_chains[0][1] = 9; }, "longest chain 5, header says 9"},
        {"chain kind outside", [](AdderMap& t) { t.model->adder_chains[1].pop_back(), --t.model->adder_chains[1][0]; },
         "chain kind outside every chain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        build(ripple(rr_ADDF, 3, "0", Drive::plain));
        map_all();
        // The chains must be legal before the damage, otherwise a fault found afterwards would
        // prove nothing about the checker.
        expect_chains_legal();
        c.spoil(*this);
        std::string all;
        for (const auto& f : TestSupport::check_adder_chains(net(), Newnet::component_end(), model->KPE_array, chains()))
            all += f + "\n";
        // One piece of damage can raise several faults, so the messages are joined and searched
        // for the expected one instead of being compared as a whole.
        EXPECT_TRUE(has(all, c.fault)) << c.what << ":\n" << all;
    }
}

}  // namespace
