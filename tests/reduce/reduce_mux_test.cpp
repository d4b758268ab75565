// Multiplexers the mapper has built as KPE netlines: every row of both
// classifications gives a wire or a cell computing the multiplexer's function.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/console.h"
#include "reduce/reduce_fixture.h"

namespace {

using namespace TestReduce;

constexpr int32_t MX2 = static_cast<int32_t>(0xC0000007u);
constexpr int32_t MX4 = static_cast<int32_t>(0xC0000009u);
constexpr int32_t KEPT = -1;  // expected kind: the multiplexer is removed

struct Case {
    int row;
    std::vector<std::string> in;  // MX2: A, B, S; MX4: S0, S1, D0..D3
    int32_t kind;                 // KPE kind afterwards, KEPT for a removed multiplexer
    std::vector<int32_t> used;    // input slots the rewrite fills; the others hold the kind's tie value
};

struct MuxTest : ReduceTest {
    // Line 1 the multiplexer, input ports from line 2 in the order of names,
    // the output port last; symbols are port names, "~name", "0" or "1".
    void build_mux(bool four, const std::vector<std::string>& symbols, const std::vector<int32_t>& slots) {
        names = four ? std::vector<std::string>{"s", "t", "a", "b", "c", "d"}
                     : std::vector<std::string>{"x", "y", "z"};
        std::map<int32_t, LineDesc> lines{{1, {four ? MX4 : MX2, 8, 1}}};
        for (size_t k = 0; k < names.size(); ++k) lines[static_cast<int32_t>(k) + 2] = in_port();
        out = static_cast<int32_t>(names.size()) + 2;
        lines[out] = out_port();
        std::vector<Conn> conns;
        for (size_t k = 0; k < symbols.size(); ++k) conns.push_back(conn(symbols[k], slots[k]));
        // the select's AND partners are tied to 1, the remaining slots to 0
        for (int32_t j = 1; j <= 8; ++j)
            if (std::find(slots.begin(), slots.end(), j) == slots.end())
                conns.push_back({0, (j == 6 || (four && j == 8)) ? 1 : 0, 1, j});
        conns.push_back({1, 1, out, 1});
        build(lines, conns, 2);
    }
    Conn conn(const std::string& sym, int32_t slot) {
        if (sym == "0" || sym == "1") return {0, sym == "1" ? 1 : 0, 1, slot};
        const bool inv = sym[0] == '~';
        const std::string name = inv ? sym.substr(1) : sym;
        const auto at = std::find(names.begin(), names.end(), name);
        EXPECT_NE(at, names.end()) << sym;
        return {static_cast<int32_t>(at - names.begin()) + 2, 1, 1, slot, inv};
    }
    // A new store and name file for the next case.
    void fresh() {
        TearDown();
        SetUp();
    }
    // The case's outcome; "" when it is as expected.
    std::string check(const Case& c, bool four) {
        const std::string was = equiv();
        if (!was.empty()) return "not equivalent: " + was;
        if (const std::string inv = invariant(); !inv.empty()) return inv;
        if (c.kind == KEPT) return freed(1) ? "" : "multiplexer not removed";
        if (freed(1)) return "multiplexer removed";
        const int32_t t = type(1);
        if ((static_cast<uint32_t>(t) & ~0x3Fu) != (static_cast<uint32_t>(four ? MX4 : MX2) & ~0x3Fu))
            return "type word's high bits changed";
        if ((t & 0x3F) != c.kind) return "kind " + std::to_string(t & 0x3F);
        if (c.used.empty()) return "";
        const int32_t tie = (c.kind == 2 || c.kind == 12) ? C1 : C0;
        const auto ins = inputs(1);
        if (ins.size() != 8) return "input count " + std::to_string(ins.size());
        for (int32_t j = 1; j <= 8; ++j)
            if (std::find(c.used.begin(), c.used.end(), j) == c.used.end() && ins[static_cast<size_t>(j - 1)] != tie)
                return "spare input " + std::to_string(j) + " not tied";
        return "";
    }
    std::vector<std::string> names;
    int32_t out = 0;
};

const std::vector<int32_t> two{1, 2}, three{1, 2, 3}, four{1, 2, 3, 4}, mx2a{1, 2, 5, 6};

TEST_F(MuxTest, EveryTwoInputRowComputesTheMultiplexer) {
    const std::vector<Case> cases = {
        {1, {"x", "y", "0"}, KEPT, {}},   {2, {"x", "y", "1"}, KEPT, {}},   {3, {"0", "0", "z"}, KEPT, {}},
        {4, {"1", "1", "z"}, KEPT, {}},   {5, {"0", "1", "z"}, KEPT, {}},   {6, {"1", "0", "z"}, KEPT, {}},
        {7, {"x", "x", "z"}, KEPT, {}},   {7, {"~x", "~x", "z"}, KEPT, {}}, {8, {"x", "~x", "z"}, 3, two},
        {9, {"0", "y", "z"}, 2, two},     {10, {"x", "0", "~z"}, 2, two},   {11, {"1", "y", "z"}, 1, two},
        {12, {"x", "1", "z"}, 1, two},    {13, {"x", "y", "x"}, 2, two},    {14, {"x", "y", "~x"}, 1, two},
        {15, {"x", "~y", "~y"}, 1, two},  {16, {"x", "~z", "z"}, 2, two},   {0, {"x", "y", "z"}, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ": " + c.in[0] + " " + c.in[1] + " " + c.in[2]);
        fresh();
        build_mux(false, c.in, {1, 2, 5});
        Reduce::Optimize_DS(net(), nl(1));
        EXPECT_EQ(check(c, false), "");
    }
}

TEST_F(MuxTest, EveryFourInputRowComputesTheMultiplexer) {
    const std::vector<Case> cases = {
        {1, {"0", "0", "a", "b", "c", "d"}, KEPT, {}},  {2, {"1", "0", "a", "b", "c", "d"}, KEPT, {}},
        {3, {"0", "1", "a", "b", "c", "d"}, KEPT, {}},  {4, {"1", "1", "a", "~b", "c", "d"}, KEPT, {}},
        {5, {"0", "t", "a", "b", "c", "d"}, 7, mx2a},   {6, {"1", "t", "a", "b", "c", "d"}, 7, mx2a},
        {7, {"s", "0", "a", "b", "c", "d"}, 7, mx2a},   {8, {"s", "1", "a", "b", "c", "d"}, 7, mx2a},
        {9, {"s", "t", "0", "b", "1", "~b"}, 12, four}, {10, {"s", "t", "1", "b", "0", "~b"}, 12, four},
        {11, {"s", "t", "a", "0", "~a", "1"}, 12, four}, {12, {"s", "t", "a", "1", "~a", "0"}, 12, four},
        {13, {"s", "t", "0", "1", "c", "~c"}, 12, four}, {14, {"s", "t", "1", "0", "~c", "c"}, 12, four},
        {15, {"s", "t", "a", "~a", "0", "1"}, 12, four}, {16, {"s", "t", "a", "~a", "1", "0"}, 12, four},
        {17, {"s", "t", "0", "b", "1", "b"}, 7, mx2a},  {18, {"s", "t", "1", "b", "0", "b"}, 7, mx2a},
        {19, {"s", "t", "a", "0", "a", "1"}, 7, mx2a},  {20, {"s", "t", "a", "1", "a", "0"}, 7, mx2a},
        {21, {"s", "t", "0", "1", "c", "c"}, 7, mx2a},  {22, {"s", "t", "1", "0", "c", "c"}, 7, mx2a},
        {23, {"s", "t", "a", "a", "0", "1"}, 7, mx2a},  {24, {"s", "t", "a", "a", "1", "0"}, 7, mx2a},
        {25, {"s", "t", "a", "1", "1", "a"}, 6, four},  {26, {"s", "t", "a", "0", "0", "a"}, 6, four},
        {27, {"s", "t", "1", "b", "b", "1"}, 6, four},  {28, {"s", "t", "0", "~b", "~b", "0"}, 6, four},
        {29, {"s", "t", "a", "a", "a", "1"}, 4, four},  {30, {"s", "t", "a", "a", "a", "0"}, 4, four},
        {31, {"s", "t", "1", "b", "b", "b"}, 4, four},  {32, {"s", "t", "0", "b", "b", "b"}, 4, four},
        {33, {"s", "t", "0", "0", "0", "d"}, 2, three}, {34, {"s", "t", "0", "0", "c", "0"}, 2, three},
        {35, {"s", "t", "0", "b", "0", "0"}, 2, three}, {36, {"s", "t", "a", "0", "0", "0"}, 2, three},
        {37, {"s", "t", "1", "1", "1", "d"}, 1, three}, {38, {"s", "t", "1", "1", "c", "1"}, 1, three},
        {39, {"s", "t", "1", "b", "1", "1"}, 1, three}, {40, {"s", "t", "a", "1", "1", "1"}, 1, three},
        {41, {"s", "t", "a", "~a", "~a", "a"}, 3, three}, {42, {"s", "t", "a", "b", "b", "b"}, 7, mx2a},
        {43, {"s", "t", "a", "b", "a", "a"}, 7, mx2a},  {44, {"s", "t", "a", "a", "c", "a"}, 7, mx2a},
        {45, {"s", "t", "~a", "~a", "~a", "d"}, 7, mx2a}, {0, {"s", "t", "a", "b", "c", "d"}, 9, {}},
    };
    for (const Case& c : cases) {
        std::string trace = "row " + std::to_string(c.row) + ":";
        for (const auto& s : c.in) trace += " " + s;
        SCOPED_TRACE(trace);
        fresh();
        build_mux(true, c.in, {5, 7, 1, 2, 3, 4});
        Reduce::Optimize_DS4(net(), nl(1));
        EXPECT_EQ(check(c, true), "");
    }
}

// Removal hands the sinks to the selected driver: nothing printed for an
// MX2, the deletion line for an MX4 (not when quiet); the rewrite line only
// with the verbose option, whatever quiet says.
TEST_F(MuxTest, MessagesOfRemovalAndRewrite) {
    Newnet::state.quiet = false;
    build_mux(false, {"x", "y", "1"}, {1, 2, 5});
    {
        Console::Capture cap;
        Reduce::Optimize_DS(net(), nl(1));
        EXPECT_EQ(cap.text(), "");
    }
    EXPECT_EQ(inputs(out), std::vector<int32_t>{ref(3)});

    fresh();
    Newnet::state.quiet = false;
    build_mux(true, {"0", "1", "a", "b", "c", "d"}, {5, 7, 1, 2, 3, 4});
    {
        Console::Capture cap;
        Reduce::Optimize_DS4(net(), nl(1));
        EXPECT_EQ(cap.text(), "Component 1 deleted.\n");
    }
    EXPECT_EQ(inputs(out), std::vector<int32_t>{ref(6)});
    EXPECT_EQ(invariant(), "");

    fresh();
    Fpga_generic::options._verbose = true;
    build_mux(false, {"0", "y", "z"}, {1, 2, 5});
    {
        Console::Capture cap;
        Reduce::Optimize_DS(net(), nl(1));
        EXPECT_EQ(cap.text(), "Component MX2 1 replaced\n");
    }
    EXPECT_EQ(inputs(1), (std::vector<int32_t>{ref(3), ref(4), C1, C1, C1, C1, C1, C1}));
}

// An MX4 with D0 = D3 = a and D1 = D2 = 1 becomes ICOMP (S1, S0, a, 0) and
// its sinks read it inverted; an MX2 whose A and S are one reference no
// longer reads S.
TEST_F(MuxTest, RewrittenInputsAndInvertedSinks) {
    build_mux(true, {"s", "t", "a", "1", "1", "a"}, {5, 7, 1, 2, 3, 4});
    Reduce::Optimize_DS4(net(), nl(1));
    EXPECT_EQ(inputs(1), (std::vector<int32_t>{ref(3), ref(2), ref(4), C0, C0, C0, C0, C0}));
    EXPECT_EQ(inputs(out), std::vector<int32_t>{ref(1, 1, true)});

    fresh();
    build_mux(false, {"x", "y", "x"}, {1, 2, 5});
    Reduce::Optimize_DS(net(), nl(1));
    EXPECT_EQ(inputs(1), (std::vector<int32_t>{ref(2), ref(3), C1, C1, C1, C1, C1, C1}));
    EXPECT_EQ(invariant(), "");
}

// A multiplexer reading its own output: the registration at itself replaces
// its netline, and the inputs written afterwards are still there.
TEST_F(MuxTest, SelfReadingMultiplexerKeepsEveryInput) {
    build(
        {{1, {MX2, 8, 1}}, {2, in_port()}, {3, out_port()}},
        {{1, 1, 1, 1}, {0, 0, 1, 2}, {0, 0, 1, 3}, {0, 0, 1, 4}, {2, 1, 1, 5}, {0, 1, 1, 6}, {0, 0, 1, 7},
         {0, 0, 1, 8}, {1, 1, 3, 1}},
        2);
    Reduce::Optimize_DS(net(), nl(1));
    // B = 0: AND (A, not S)
    EXPECT_EQ(inputs(1), (std::vector<int32_t>{ref(1), ref(2, 1, true), C1, C1, C1, C1, C1, C1}));
    EXPECT_EQ(type(1) & 0x3F, 2);
    EXPECT_EQ(invariant(), "");
}

}  // namespace
