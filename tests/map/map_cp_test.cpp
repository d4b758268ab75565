// Wide OR and AND gates as chains of C_OR elements on the carry lines
// (option gate_CP): selection, De Morgan, shared input sets, the order of the
// inputs along the chain, junctions between chains and the fatal stops.
// Mapped designs are proven by the evaluator against the design before
// mapping and by the legality, chain and OR-chain checkers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/strings_.h"
#include "map_cp_fixture.h"

namespace {

using namespace TestMap;
using namespace Lib_fpga;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
constexpr int32_t C_OR = static_cast<int32_t>(0xC0000018u);
constexpr int32_t C_MUX = static_cast<int32_t>(0xC0000016u);

struct CpMap : CpMapTest {
    // The line driving input 1 of each element of chain c.
    std::vector<int32_t> chain_inputs(int32_t c) {
        std::vector<int32_t> v;
        for (int32_t L : chain(c)) v.push_back(Fpga_utils::line(nl(L)[1]));
        return v;
    }
};

// A gate of a replacement row over n fresh ports x0.., driving port y.
Design wide_gate(int32_t row, int n) {
    Design d;
    std::vector<Src> x;
    for (int k = 0; k < n; ++k) x.push_back(d.input("x" + std::to_string(k)));
    d.output("y", d.prim(row, x));
    return d;
}

TEST_F(CpMap, WideGatesBecomeChainsOfCOrElements) {
    struct Case {
        std::string what;
        std::function<Design()> design;
        bool option;
        int32_t length;  // of the one chain, 0 none
    };
    const std::vector<Case> cases = {
        {"9-input OR", [] { return wide_gate(rr_OR, 9); }, true, 9},
        {"12-input AND by De Morgan", [] { return wide_gate(rr_AN, 12); }, true, 12},
        {"8-input OR is left to gate mapping", [] { return wide_gate(rr_OR, 8); }, true, 0},
        {"option off", [] { return wide_gate(rr_OR, 8); }, false, 0},
        {"a 9-input OR beside other logic", [] {
             Design d = wide_gate(rr_OR, 9);
             d.output("z", d.prim(rr_AN, {d.input("p"), d.input("q")}));
             return d;
         }, true, 9},
    };
    for (const bool verbose : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + (verbose ? ", verbose" : ""));
            next_case();
            Fpga_generic::options._big_gates_cp_lines = c.option;
            Fpga_generic::options._verbose = verbose;
            build(c.design());
            map_all();
            EXPECT_EQ(chain_count(), c.length ? 1 : 0);
            EXPECT_EQ(model->comb_chains.empty() ? 0 : model->comb_chains[0], c.length ? 1 : 0);
            if (c.length) {
                // the OR chains made here do not fold (no adder): a constant-0 start stands in front
                auto members = chain(1);
                ASSERT_EQ(static_cast<int32_t>(members.size()), c.length + 1);
                EXPECT_EQ(word(members.front()) & ~static_cast<int32_t>(type_in8), static_cast<int32_t>(0xC0000600u));
                members.erase(members.begin());
                for (int32_t L : members) EXPECT_EQ(word(L) & ~static_cast<int32_t>(type_in8), C_OR) << "line " << L;
                EXPECT_TRUE(freed(1));
                std::string replaced = "Component 1 deleted and replaced by: ";
                for (size_t k = 0; k < members.size(); ++k) replaced += (k ? ", " : "") + Strings_::fstr(members[k]);
                EXPECT_EQ(has(printed, replaced + "\n"), verbose) << printed;
            }
            expect_chains_legal();
            expect_mapped_correctly();
        }
    Fpga_generic::options._verbose = false;
}

TEST_F(CpMap, DebugDumpsTheNetlistAroundTheSteps) {
    Fpga_generic::options._debug = true;
    build(wide_gate(rr_OR, 9));
    map_all();
    Fpga_generic::options._debug = false;
    for (const std::string suffix : {"_add", "_start", "match"})
        EXPECT_TRUE(std::filesystem::exists(dir + "/d" + suffix + ".prn")) << suffix;
    expect_mapped_correctly();
}

TEST_F(CpMap, AGateHoldingAnotherGatesInputsTakesItsOutput) {
    Design d;
    std::vector<Src> x;
    for (int k = 0; k < 11; ++k) x.push_back(d.input("x" + std::to_string(k)));
    const std::vector<Src> small(x.begin(), x.begin() + 9);
    d.output("a", d.prim(rr_OR, small));
    // the same nine in another order, and two more
    d.output("b", d.prim(rr_OR, {x[10], x[8], x[7], x[6], x[5], x[4], x[3], x[2], x[1], x[0], x[9]}));
    build(d);
    run([&] { mapper->map_big_gates_cp(); });
    // gate b: the chain's result and its two own inputs, no chain of its own
    ASSERT_FALSE(freed(2));
    EXPECT_EQ(nl(2)[0], 3);
    EXPECT_EQ(chain_count(), 1);
    int32_t from_chain = 0;
    for (int32_t k = 1; k <= 3; ++k) from_chain += Fpga_utils::line(nl(2)[static_cast<size_t>(k)]) == chain(1).back();
    EXPECT_EQ(from_chain, 1);
    run([&] {
        mapper->map_gates();
        mapper->map_comb();
    });
    finish();
    expect_chains_legal();
    expect_mapped_correctly();
}

// Inputs from a hard block come first, then unchained drivers, then the
// chained ones by rising position.
TEST_F(CpMap, InputsFollowHardBlocksThenChainPositions) {
    Design d;
    std::vector<Src> drivers;
    for (int k = 0; k < 9; ++k)
        drivers.push_back(d.prim(rr_EXO, {d.input("x" + std::to_string(k)), d.input("z" + std::to_string(k))}));
    d.output("y", d.prim(rr_OR, drivers));
    build(d, false);
    // lines 1..9 drive the OR on line 10
    const int32_t rank[] = {5, 0, 3, 0, 7, 1, 0, 0, 2};
    for (int32_t L = 1; L <= 9; ++L) rec(L).add_chn_r = rank[L - 1];
    rec(8).special_comp = 7;
    run([&] { mapper->map_big_gates_cp(); });
    EXPECT_EQ(chain_inputs(1), (std::vector<int32_t>{8, 2, 4, 7, 6, 9, 3, 1, 5}));
}

// Drivers D0..D19 stand at chain positions 1..20 during the step; gate A ORs
// D0..D8, gate B ORs a two-input gate j of A's result and y with D10..D17.
struct Junction {
    std::string what;
    bool invert_both;  // j's reading of A and B's reading of j inverted
    int32_t j_row;     // the two-input gate
    bool joined;
    bool j_to_port = false;  // j also drives a port
};

Design junction_design(const Junction& c) {
    Design d;
    const Src z = d.input("z"), y = d.input("y");
    std::vector<Src> drv;
    for (int k = 0; k < 20; ++k) drv.push_back(d.prim(rr_EXO, {d.input("x" + std::to_string(k)), z}));
    const Src a = d.prim(rr_OR, std::vector<Src>(drv.begin(), drv.begin() + 9));
    const Src j = d.prim(c.j_row, {c.invert_both ? ~a : a, c.j_row == rr_OR ? ~y : y});
    std::vector<Src> b_in = {c.invert_both ? ~j : j};
    b_in.insert(b_in.end(), drv.begin() + 10, drv.begin() + 18);
    d.output("b", d.prim(rr_OR, b_in));
    if (c.j_to_port) d.output("j", j);
    return d;
}

TEST_F(CpMap, AlignedChainsJoinThroughATwoInputAnd) {
    const std::vector<Junction> cases = {
        {"an AND", false, rr_AN, true},
        {"an OR of inverted references, by De Morgan", true, rr_OR, true},
        {"an AND of inverted references gets no junction", true, rr_AN, false},
        // the C_MUX would pass only its carry on: its other sinks would lose the AND
        {"an AND with a sink beside the chain gets no junction", false, rr_AN, false, true},
    };
    for (const Junction& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        build(junction_design(c));
        // no gate grows wider than the two big ones: nothing merges
        model->ysize = 9;
        for (int32_t L = 1; L <= 20; ++L) rec(L).add_chn_r = L;
        const int32_t j = 22;
        run([&] { mapper->map_big_gates_cp(); });
        ASSERT_EQ(chain_count(), 2);
        if (c.joined) {
            EXPECT_EQ(word(j) & ~static_cast<int32_t>(type_in8), C_MUX);
            EXPECT_EQ(chain(2), std::vector<int32_t>{});
            const auto joined = chain(1);
            ASSERT_EQ(joined.size(), 18u);
            EXPECT_EQ(joined[9], j);
            EXPECT_EQ(nl(j)[13], ref(joined[8], 4));
            EXPECT_EQ(nl(joined[10])[13], ref(j, 4));
            EXPECT_TRUE(has(printed, "Component ")) << printed;
        } else {
            EXPECT_EQ(chain(1).size(), 9u);
            EXPECT_EQ(chain(2).size(), 9u);
        }
        // the positions were the test's own
        for (int32_t L = 1; L <= 20; ++L) rec(L).add_chn_r = 0;
        run([&] {
            mapper->map_gates();
            mapper->map_comb();
        });
        finish();
        expect_chains_legal();
        expect_mapped_correctly();
    }
}

TEST_F(CpMap, AJunctionGateWithoutItsFanOutEntryStops) {
    build(junction_design({"", false, rr_AN, true}));
    run([&] { mapper->map_big_gates_cp(); });  // no positions: no junction
    ASSERT_EQ(chain_count(), 2);
    const int32_t e = chain(2).front();
    // input 7 of the chain's first element does not come from gate 22
    EXPECT_EQ(stop_code([&] { run([&] { mapper->join_chains(2, 1, 22, 1, 7); }); }), 2);
    EXPECT_TRUE(has(printed, "FATAL ERROR: junction gate 22 has no fan-out entry to chain element " + Strings_::fstr(e) +
                                 "\n"))
        << printed;
}

TEST_F(CpMap, KeptGatesAreNeitherWidenedNorChained) {
    // an OR of five feeding a kept OR of five: merged they would be nine wide
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        next_case();
        Design d;
        std::vector<Src> x;
        for (int k = 0; k < 9; ++k) x.push_back(d.input("x" + std::to_string(k)));
        const Src inner = d.prim(rr_OR, {x[0], x[1], x[2], x[3], x[4]});
        d.output("y", d.prim(rr_OR, {inner, x[5], x[6], x[7], x[8]}));
        build(d);
        if (keep) rec(2).place_attrib |= 0x80000;
        run([&] { mapper->map_big_gates_cp(); });
        EXPECT_EQ(chain_count(), keep ? 0 : 1);
        EXPECT_FALSE(freed(2) && keep);
    }
    // a kept 9-input AND is selected (De Morgan) but gets no chain
    next_case();
    build(wide_gate(rr_AN, 9));
    rec(1).place_attrib |= 0x80000;
    run([&] { mapper->map_big_gates_cp(); });
    EXPECT_EQ(chain_count(), 0);
    EXPECT_EQ(word(1), primitive_word(rr_OR));
    EXPECT_EQ(static_cast<uint32_t>(nl(1)[1]) & 0x80000000u, 0x80000000u);
}

// Raw low bits 1 on a line that is no OR gate: a KPE OR with a register and
// eleven inputs in use is not a gate to chain.
TEST_F(CpMap, OnlyOrAndAndRowsAreBigGates) {
    Design d;
    std::vector<Src> in;
    for (int k = 0; k < 8; ++k) in.push_back(d.input("x" + std::to_string(k)));
    in.push_back(d.input("clk"));
    in.push_back(d.input("en"));
    in.push_back(d.input("rb"));
    for (int k = 12; k <= 19; ++k) in.push_back(zero);
    d.output("q", d.kpe(kpe_word(kc_OR, ks_D), in));
    build(d, false);
    run([&] { mapper->map_big_gates_cp(); });
    EXPECT_EQ(chain_count(), 0);
    EXPECT_EQ(nl(1)[0], 19);
}

TEST_F(CpMap, AGateLeftWithMoreThanEightInputsStops) {
    // nine inputs from output 5 of KPE lines cannot go on the chain
    Design d;
    std::vector<Src> in = {d.input("p")};
    for (int k = 0; k < 9; ++k) {
        const Src e = d.kpe(kpe_word(kc_XOR), {d.input("x" + std::to_string(k)), zero, zero, zero, zero, zero, zero, zero}, 5);
        in.push_back(e.out(5));
    }
    d.output("y", d.prim(rr_OR, in));
    build(d, false);
    for (int32_t L = 1; L <= 9; ++L) rec(L).special_comp = 0;
    EXPECT_EQ(stop_code([&] { run([&] { mapper->map_big_gates_cp(); }); }), 2);
    EXPECT_TRUE(has(printed, "FATAL ERROR: number of remaining inputs at big gate 10 bigger than 8\n")) << printed;
}

}  // namespace
