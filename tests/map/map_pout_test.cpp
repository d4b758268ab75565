// OR chains folded into the propagate lines of the adder that feeds them
// (option gate_CP): which chains fold, what stays, the gap filling of the
// match records, the AND buffer of a port, the stops, and designs from RTL.
// Mapped designs are proven by the evaluator against the design before
// mapping and by the legality, chain and OR-chain checkers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/strings_.h"
#include "map_cp_fixture.h"
#include "netlist/netline_edit.h"
#include "support/netlist_equiv.h"
#include "support/run_tarnu.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestMap;
using namespace Lib_fpga;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
constexpr int32_t start_word = static_cast<int32_t>(0xC0000600u);

struct PoutMap : CpMapTest {
    int32_t kind_count(int32_t c1) {
        int32_t n = 0;
        for (int32_t L = 1; L < Newnet::component_end(); ++L)
            if (!freed(L) && is_kpe_word(word(L)) && (word(L) & 63) == c1) ++n;
        return n;
    }
    std::vector<int32_t> with_mode(int32_t mode) {
        std::vector<int32_t> v;
        for (int32_t L = 1; L < Newnet::component_end(); ++L)
            if (!freed(L) && is_kpe_word(word(L)) && kpe_kinds(word(L)).co == mode) v.push_back(L);
        return v;
    }
    const std::vector<int32_t>& or_row() {
        EXPECT_EQ(model->comb_chains.at(0), 1);
        return model->adder_chains.at(static_cast<size_t>(model->comb_chains.at(1)));
    }
};

// A ripple of full adders (carry in from port ci, every sum and, unless
// asked not to, the carry out on ports) and y = OR of the sums named in taken
// (those in inverted read inverted), with port p as a further input when asked.
Design or_of_sums(int bits, const std::vector<int>& taken, const std::vector<int>& inverted = {}, bool port = false,
                  bool serdes = false, bool carry_out = true) {
    Design d;
    if (serdes) d.output("rx", d.prim(rr_KV_SERDES, {d.input("tx"), d.input("clk")}, 2));
    std::vector<Src> a, b, sum;
    for (int k = 0; k < bits; ++k) a.push_back(d.input("a" + std::to_string(k)));
    for (int k = 0; k < bits; ++k) b.push_back(d.input("b" + std::to_string(k)));
    Src carry = d.input("ci");
    for (int k = 0; k < bits; ++k) {
        const Src add = d.prim(rr_ADDF, {a[static_cast<size_t>(k)], b[static_cast<size_t>(k)], carry}, 2);
        d.output("s" + std::to_string(k), add.out(2));
        sum.push_back(add.out(2));
        carry = add.out(1);
    }
    if (carry_out) d.output("co", carry);
    std::vector<Src> in;
    for (int k : taken) {
        const bool inv = std::find(inverted.begin(), inverted.end(), k) != inverted.end();
        in.push_back(inv ? ~sum[static_cast<size_t>(k)] : sum[static_cast<size_t>(k)]);
    }
    if (port) in.push_back(d.input("p"));
    d.output("y", d.prim(rr_OR, in));
    return d;
}

Design wide_gate_or(int n) {
    Design d;
    std::vector<Src> x;
    for (int k = 0; k < n; ++k) x.push_back(d.input("x" + std::to_string(k)));
    d.output("y", d.prim(rr_OR, x));
    return d;
}

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int k = from; k <= to; ++k) v.push_back(k);
    return v;
}

TEST_F(PoutMap, OrChainsOnConsecutiveSumsFoldIntoTheAdder) {
    struct Case {
        std::string what;
        std::function<Design()> design;
        bool folded;
        int32_t inputs;  // of the OR
    };
    const std::vector<Case> cases = {
        {"nine consecutive sums, the adder's top", [] { return or_of_sums(9, range(0, 8), {}, false, false, false); }, true, 9},
        {"sums 2 to 12 of 13", [] { return or_of_sums(13, range(2, 12), {}, false, false, false); }, true, 11},
        // a propagate output reaches only the element above, where the adder goes on
        {"nine consecutive sums under more bits", [] { return or_of_sums(12, range(0, 8)); }, false, 9},
        {"the adder's top sums with a carry out", [] { return or_of_sums(9, range(0, 8)); }, false, 9},
        // ranks 1 2 3 4 6 7 8 9 10: not aligned, every driver chained, nothing moves
        {"one position missing", [] { return or_of_sums(14, {0, 1, 2, 3, 5, 6, 7, 8, 9}); }, false, 9},
        // the driver cannot take an inverted sum: the whole chain stays
        {"an inverted sum", [] { return or_of_sums(12, range(0, 8), {4}); }, false, 9},
        // the port comes first (no chain position) through an AND buffer
        {"a port among the sums", [] { return or_of_sums(12, range(0, 7), {}, true); }, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        build(c.design());
        map_all();
        const auto& row = or_row();
        if (c.folded) {
            EXPECT_EQ(row, std::vector<int32_t>{0});
            EXPECT_EQ(kind_count(kc_C_OR), 1);
            const auto drivers = with_mode(ko_O_OR);
            ASSERT_EQ(static_cast<int32_t>(drivers.size()), c.inputs);
            // one propagate line along the adder, its end read by y
            std::vector<int32_t> ranks;
            for (int32_t L : drivers) {
                EXPECT_EQ(kpe_kinds(word(L)).c1, kc_ADDF) << "line " << L;
                ranks.push_back(rec(L).add_chn_r);
            }
            std::sort(ranks.begin(), ranks.end());
            EXPECT_EQ(ranks.back() - ranks.front() + 1, c.inputs);
            // y reads the last C_OR element, moved on top of the last driver,
            // where the running OR arrives on its propagate input
            const int32_t y = Fpga_utils::line(nl(port("y"))[1]);
            EXPECT_EQ(Fpga_utils::Pin(nl(port("y"))[1] & 511), 1);
            EXPECT_EQ(kpe_kinds(word(y)).c1, kc_C_OR);
            const int32_t top = model->adder_chains.at(static_cast<size_t>(rec(drivers[0]).add_chn_c)).at(static_cast<size_t>(ranks.back()));
            EXPECT_EQ(rec(y).add_chn_c, rec(top).add_chn_c);
            EXPECT_EQ(rec(y).add_chn_r, ranks.back() + 1);
            EXPECT_EQ(nl(y)[16], ref(top, 7));
            EXPECT_EQ(nl(y)[13], C0);
            for (int32_t k = 1; k <= 8; ++k) EXPECT_EQ(nl(y)[static_cast<size_t>(k)], C0) << k;
        } else {
            ASSERT_EQ(row.at(0), c.inputs + 1);
            EXPECT_EQ(word(row[1]) & ~static_cast<int32_t>(type_in8), start_word);
            EXPECT_EQ(kind_count(kc_C_OR), c.inputs);
            EXPECT_TRUE(with_mode(ko_O_OR).empty());
        }
        if (c.what == "a port among the sums") {
            const int32_t first = row.at(2);
            const int32_t buffer = Fpga_utils::line(nl(first)[1]);
            EXPECT_EQ(kpe_kinds(word(buffer)).c1, kc_AND);
            const auto in = inputs(buffer);
            EXPECT_NE(std::find(in.begin(), in.end(), port("p") * 512 + 1), in.end());
        }
        expect_chains_legal();
        expect_mapped_correctly();
    }
}

// With a SERDES the driver does not call the step: the OR chain stays as
// built (the evaluator has no model of the SERDES).
TEST_F(PoutMap, ASerdesLeavesTheOrChains) {
    build(or_of_sums(12, range(0, 8), {}, false, true), false);
    ASSERT_EQ(stop_code([&] { map_all(); }), -1) << printed;
    EXPECT_TRUE(with_mode(ko_O_OR).empty());
    EXPECT_EQ(kind_count(kc_C_OR), 9);
    EXPECT_EQ(or_row().at(0), 9);
    expect_chains_legal();
}

TEST_F(PoutMap, DebugDumpsEveryStageOfTheFold) {
    Fpga_generic::options._debug = true;
    build(or_of_sums(12, range(0, 8)));
    map_all();
    Fpga_generic::options._debug = false;
    for (const std::string suffix : {"_start", "_pre", "_post", "_CP_conv", "match"})
        EXPECT_TRUE(std::filesystem::exists(dir + "/d" + suffix + ".prn")) << suffix;
    expect_mapped_correctly();
}

TEST_F(PoutMap, GapsAreFilledFromTheirNeighboursUpToFive) {
    build(or_of_sums(14, range(0, 8)), false);
    run([&] { mapper->map_adder(); });
    const auto& chain = model->adder_chains.at(1);
    ASSERT_GE(chain.at(0), 13);
    struct Case {
        std::string what;
        std::vector<int32_t> gaps;
        bool filled;
    };
    const std::vector<Case> cases = {
        {"five apart", {2, 4, 6, 8, 10}, true},
        {"five, two at the ends", {1, 2, 10, 11, 12}, true},
        {"six apart", {2, 4, 6, 8, 10, 12}, false},
        // the neighbours of the middle one are gaps themselves
        {"three in a row", {4, 5, 6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // record k reads member k + 1 of the adder chain
        Fpga_map::TFPGA_map::Tmatch_arr m(13);
        m[0].element = 12;
        for (int32_t k = 1; k <= 12; ++k) {
            auto& r = m[static_cast<size_t>(k)];
            r.element_rank = k;
            const bool gap = std::find(c.gaps.begin(), c.gaps.end(), k) != c.gaps.end();
            r.driver = gap ? 0 : chain[static_cast<size_t>(k) + 1];
            r.driver_rank = gap ? 0 : k + 1;
            r.driver_chain = gap ? 0 : 1;
        }
        mapper->Check_fill_gaps(m);
        for (int32_t k : c.gaps) {
            const auto& r = m[static_cast<size_t>(k)];
            if (c.filled) {
                EXPECT_EQ(r.driver, chain[static_cast<size_t>(k) + 1]) << "record " << k;
                EXPECT_EQ(r.driver_rank, k + 1) << "record " << k;
                EXPECT_EQ(r.driver_chain, 1) << "record " << k;
            } else {
                EXPECT_EQ(r.driver_rank, 0) << "record " << k;
            }
        }
    }
}

TEST_F(PoutMap, AnElementWithoutFoldRuleStops) {
    Design d;
    const Src x = d.kpe(kpe_word(kc_XOR), {d.input("a"), d.input("b"), zero, zero, zero, zero, zero, zero});
    d.output("y", d.kpe(kpe_word(kc_AND), {x, one, one, one, one, one, one, one}));
    build(d, false);
    bool ok = true;
    EXPECT_EQ(stop_code([&] { run([&] { mapper->Change_KPE_type(1, 2, ok); }); }), 2);
    EXPECT_TRUE(has(printed, "FATAL ERROR: XOR net: 1 is not combinable with AND net: 2\n")) << printed;
}

// y = OR of gates in no chain (XORs of two ports, the first ones read
// inverted when asked) and of sums 4.. of a 14-bit ripple: the gates stand
// first on the OR chain, the records cannot be filled, so mapping leaves the
// chain; folding it as a chain that is not aligned is then called directly.
Design or_of_gates_and_sums(int gates, int sums, int inverted = 0) {
    Design d;
    std::vector<Src> in;
    for (int k = 0; k < gates; ++k) {
        const Src g = d.prim(rr_EXO, {d.input("x" + std::to_string(k)), d.input("z" + std::to_string(k))});
        in.push_back(k < inverted ? ~g : g);
    }
    Src carry = d.input("ci");
    for (int k = 0; k < 14; ++k) {
        const Src add = d.prim(rr_ADDF, {d.input("a" + std::to_string(k)), d.input("b" + std::to_string(k)), carry}, 2);
        if (k >= 4 && k < 4 + sums) in.push_back(add.out(2));
        else d.output("s" + std::to_string(k), add.out(2));
        carry = add.out(1);
    }
    d.output("co", carry);
    d.output("y", d.prim(rr_OR, in));
    return d;
}

TEST_F(PoutMap, DriversInNoChainFoldInTheirElementsPlace) {
    struct Case {
        std::string what;
        int gates, inverted;
        std::vector<bool> folds;  // per record after the start
    };
    const std::vector<Case> cases = {
        {"two gates", 2, 0, {true, true}},
        // the first gate is read inverted: its C_OR element stays and gives output 7 to the second gate
        {"the first read inverted", 2, 1, {false, true}},
        {"one gate between the start and the sums", 1, 0, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        build(or_of_gates_and_sums(c.gates, 9 - c.gates, c.inverted));
        map_all();
        const int32_t ch = model->comb_chains.at(1);
        const auto row = chain(ch);
        ASSERT_EQ(static_cast<int32_t>(row.size()), 10);
        ASSERT_EQ(word(row[0]) & ~static_cast<int32_t>(type_in8), start_word);
        Fpga_map::TFPGA_map::Tmatch_arr m;
        run([&] { mapper->Gen_match_arr(ch, m); });
        std::vector<int32_t> drivers;
        for (int k = 0; k < c.gates; ++k) {
            const auto& r = m.at(static_cast<size_t>(k) + 2);
            ASSERT_GT(r.driver, 0);
            EXPECT_EQ(r.driver_chain, 0);
            drivers.push_back(r.driver);
        }
        for (size_t k = static_cast<size_t>(c.gates) + 2; k < m.size(); ++k) EXPECT_GT(m[k].driver_chain, 0);
        run([&] { mapper->fold_not_aligned(ch, m); });
        const auto after = chain(ch);
        ASSERT_EQ(after.size(), row.size());
        for (int k = 0; k < c.gates; ++k) {
            SCOPED_TRACE("gate " + std::to_string(k));
            const int32_t at = after[static_cast<size_t>(k) + 1];
            if (c.folds[static_cast<size_t>(k)]) {
                EXPECT_EQ(at, drivers[static_cast<size_t>(k)]);
                EXPECT_EQ(kpe_kinds(word(at)).co, ko_O_OR);
                EXPECT_TRUE(freed(row[static_cast<size_t>(k) + 1]));
            } else {
                EXPECT_EQ(at, row[static_cast<size_t>(k) + 1]);
                EXPECT_EQ(kpe_kinds(word(at)).c1, kc_C_OR);
            }
            // a place next to a folded one is linked to the one before through output 7 and input 16
            const bool linked = c.folds[static_cast<size_t>(k)] || (k > 0 && c.folds[static_cast<size_t>(k) - 1]);
            if (linked) {
                EXPECT_EQ(nl(at)[16], ref(after[static_cast<size_t>(k)], 7));
            } else {
                EXPECT_EQ(nl(at)[13], ref(after[static_cast<size_t>(k)], 4));
            }
        }
        // the first C_OR element after the gates reads the last gate's output 7
        const int32_t next = after[static_cast<size_t>(c.gates) + 1];
        EXPECT_EQ(kpe_kinds(word(next)).c1, kc_C_OR);
        EXPECT_EQ(nl(next)[16], ref(after[static_cast<size_t>(c.gates)], 7));
        EXPECT_EQ(nl(next)[13], C0);
        // the start gives constant 0 on output 7 when the first gate folded
        if (c.folds[0]) {
            EXPECT_EQ(word(after[0]) & ~static_cast<int32_t>(type_in8), static_cast<int32_t>(0xC0001000u));
        }
        int32_t left = 0;
        for (bool f : c.folds) left += f ? 0 : 1;
        EXPECT_EQ(kind_count(kc_C_OR), 9 - c.gates + left);
        expect_chains_legal();
        expect_mapped_correctly();
    }
}

// Each fold rule of an element into its driver (line 1 the driver d, line 2
// the element e): the driver's new form, and that with the fold finished by
// hand (e's carry source on d's input 16, e's sinks on the output the rule
// names, e removed) it computes what e computed.
TEST_F(PoutMap, EachFoldRuleComputesTheElementItReplaces) {
    struct Case {
        std::string what;
        std::function<Design()> design;
        bool ok;
        int32_t word;        // d's word after the rule (bit 29 aside), 0: unchanged
        int32_t moved_from;  // e's output whose sinks the fold takes over, 0 none
        int32_t moved_to;    // ... onto this output of d
    };
    const auto z = zero;
    // both input groups in use: the model reads the LUT over all eight inputs
    const auto w8 = [](int32_t c1) { return kpe_word(c1) | static_cast<int32_t>(type_in8); };
    const std::vector<Case> cases = {
        {"a constant-0 start into an XOR", [&] {
             Design d;
             d.output("y", d.kpe(w8(kc_XOR), {d.input("a"), d.input("b"), z, z, z, z, z, z}));
             d.kpe(start_word, {open_input, open_input, open_input, open_input, open_input, open_input, open_input,
                                open_input, one, one, z}, 4);
             return d;
         }, true, kpe_word(kc_XOR, 0, 0, kc_0), 0, 0},
        {"a constant-1 start into an XOR", [&] {
             Design d;
             d.output("y", d.kpe(w8(kc_XOR), {d.input("a"), d.input("b"), z, z, z, z, z, z}));
             d.kpe(start_word, {open_input, open_input, open_input, open_input, open_input, open_input, open_input,
                                open_input, one, one, one}, 4);
             return d;
         }, true, kpe_word(kc_XOR, 0, 0, kc_1), 0, 0},
        // the C_CAT word that would replace the pair selects otherwise than the pair computes
        {"a C_MUX into a C_MUXOR", [&] {
             Design d;
             const Src m = d.kpe(w8(kc_C_MUXOR), {d.input("a"), d.input("b"), z, z, z, z, d.input("c"), one, z, z,
                                                        z, z, d.input("ci")}, 4);
             d.output("y", d.kpe(w8(kc_C_MUX), {z, z, z, z, z, z, m, one, z, z, z, z, d.input("p")}, 2).out(2));
             return d;
         }, false, 0, 0, 0},
        {"a C_MUX into an XOR", [&] {
             Design d;
             const Src x = d.kpe(w8(kc_XOR), {d.input("a"), d.input("b"), z, z, z, z, z, z});
             d.output("y", d.kpe(w8(kc_C_MUX), {z, z, z, z, z, z, x, one, z, z, z, z, d.input("p")}, 2).out(2));
             return d;
         }, false, 0, 0, 0},
        {"a C_XOR into an XOR", [&] {
             Design d;
             const Src x = d.kpe(w8(kc_XOR), {d.input("a"), d.input("b"), z, z, z, z, z, z});
             d.output("y", d.kpe(w8(kc_C_XOR), {x, z, z, z, z, z, z, z, z, z, z, z, d.input("ci")}));
             return d;
         }, true, kpe_word(kc_XOR, 0, 0, kc_Route2), 0, 0},
        {"a C_XOR into an OR", [&] {
             Design d;
             const Src x = d.kpe(w8(kc_OR), {d.input("a"), d.input("b"), z, z, z, z, z, z});
             d.output("y", d.kpe(w8(kc_C_XOR), {x, z, z, z, z, z, z, z, z, z, z, z, d.input("ci")}));
             return d;
         }, false, 0, 0, 0},
        // the end element behind a C_XOR passes the C_XOR's carry out (an adder's
        // carry), which no OR half of the driver gives
        {"a Route1 into a C_XOR", [&] {
             Design d;
             const Src x = d.kpe(w8(kc_C_XOR), {d.input("a"), z, z, z, z, z, z, z, z, z, z, z, d.input("ci")}, 4);
             d.output("y", d.kpe(w8(kc_Route1), {z, z, z, z, x, z, z, z, z, z, z, z, x.out(4)}));
             return d;
         }, false, 0, 0, 0},
        {"a Route1 into a C_XOR of two inputs", [&] {
             Design d;
             const Src x = d.kpe(w8(kc_C_XOR), {d.input("a"), d.input("b"), z, z, z, z, z, z, z, z, z, z,
                                                      d.input("ci")}, 4);
             d.output("y", d.kpe(w8(kc_Route1), {z, z, z, z, x, z, z, z, z, z, z, z, x.out(4)}));
             return d;
         }, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        build(c.design(), false);
        for (int32_t L : {1, 2}) rec(L).special_comp = 0;
        const auto facts0 = TestSupport::element_facts(model->KPE_array, Newnet::state.endnetindex);
        std::string error;
        ASSERT_TRUE(before.build(net(), Newnet::state.endnetindex, names, error, &facts0)) << error;
        const int32_t w0 = word(1);
        bool ok = !c.ok;
        run([&] { mapper->Change_KPE_type(1, 2, ok); });
        ASSERT_EQ(ok, c.ok);
        if (!ok) {
            EXPECT_EQ(word(1), w0);
            continue;
        }
        EXPECT_EQ(word(1) & ~static_cast<int32_t>(type_in8), c.word);
        EXPECT_EQ(nl(1)[0], 19);
        // finish the fold by hand: e's carry comes to d's input 16
        auto& net_ = net();
        Caeconst::Tnetline& E = nl(2);
        if (E[0] >= 13 && Fpga_utils::line(E[13]) > 2) Reduce::Move_Pinref(net_, E, 13, nl(1), 16);
        if (c.moved_from != 0) {
            if (Newnet::Cnt_out(&nl(1)) < c.moved_to) Newnet::Add_output(net_, 1, c.moved_to);
            Reduce::Move_Output_append(net_, 2, c.moved_from, 1, c.moved_to, 0);
        }
        if (c.what.find("start") == std::string::npos) {
            for (int32_t k = 1; k <= nl(2)[0]; ++k)
                if (Fpga_utils::line(nl(2)[static_cast<size_t>(k)]) > 0) Reduce::Delete_input_ref(net_, nl(2), k);
            for (int32_t o = 1; o <= Newnet::Cnt_out(&nl(2)); ++o) Newnet::Del_out(net_, nl(2), o);
            Newnet::Del_net_line(net_, 2);
        }
        EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
        TestSupport::NetlistEval after;
        const auto facts = TestSupport::element_facts(model->KPE_array, Newnet::state.endnetindex);
        ASSERT_TRUE(after.build(net(), Newnet::state.endnetindex, names, error, &facts)) << error;
        expect_same_function(before, after, "", 0);
    }
}

// An element marked to give its carry on output 2 (COUT2) at the end of an
// OR chain: an end element (Route1) behind it takes over its output-2 sinks.
TEST_F(PoutMap, AnElementGivingItsCarryOnOutput2GetsAnEndElement) {
    build(wide_gate_or(9));
    run([&] { mapper->map_big_gates_cp(); });
    const int32_t ch = model->comb_chains.at(1);
    const auto row = chain(ch);
    ASSERT_EQ(row.size(), 9u);
    const int32_t last = row.back();
    auto k = kpe_kinds(word(last));
    k.s1 = ks_COUT2;
    auto& L = nl(last);
    L[static_cast<size_t>(L[0]) + 2] = kpe_word(k) | (word(last) & static_cast<int32_t>(type_in8));
    // such an element gives its result on output 2
    run([&] { Reduce::Move_Output(net(), last, 1, last, 2); });
    Fpga_map::TFPGA_map::Tmatch_arr m;
    bool changed = false;
    run([&] {
        mapper->Gen_match_arr(ch, m);
        mapper->replace_start_end_prop(m, changed);
    });
    EXPECT_TRUE(changed);
    const auto after = chain(ch);
    ASSERT_EQ(after.size(), 11u);  // the start in front, the end element behind
    const int32_t r = after.back();
    EXPECT_EQ(word(r) & ~static_cast<int32_t>(type_in8), static_cast<int32_t>(0xC000001Bu));
    EXPECT_EQ(nl(r)[13], ref(last, 4));
    EXPECT_EQ(kpe_kinds(word(last)).s1, 0);
    EXPECT_EQ(nl(port("y"))[1], ref(r, 1));
    EXPECT_EQ(rec(r).route & ((uint64_t{1} << 36) | (uint64_t{1} << 38)), (uint64_t{1} << 36) | (uint64_t{1} << 38));
    run([&] {
        mapper->map_gates();
        mapper->map_comb();
        mapper->calc_max_adder_chains();
    });
    finish();
    for (const auto& f : TestSupport::check_adder_chains(net(), Newnet::component_end(), model->KPE_array,
                                                         model->adder_chains))
        ADD_FAILURE() << f;
    expect_mapped_correctly();
}

// From RTL through Yosys's generic flow: wide ORs of sums as C_OR chains
// that do not fold (their drivers stand in no chain), tarnu end to end with
// ++gate_CP, and the netlist mapped here against the RTL over many cycles.
TEST_F(PoutMap, WideOrsFromRtlStayEquivalent) {
    if (TestSupport::yosys_program().empty() || TestSupport::find_program("iverilog").empty())
        GTEST_SKIP() << "yosys or iverilog not installed";
    const std::string rtl = dir + "/zflag.v";
    {
        std::ofstream f(rtl);
        f << "module zflag(input clk, input [11:0] a, input [11:0] b, output reg [11:0] s, output reg z, output nz);\n"
             "  wire [11:0] t = a + b;\n"
             "  always @(posedge clk) begin s <= t; z <= ~|t; end\n"
             "  assign nz = |(a - b);\n"
             "endmodule\n";
    }
    const auto flow = TestSupport::generic_flow(rtl, "zflag", temp->sub("flow"));
    ASSERT_TRUE(flow.ok) << TestSupport::log_tail(flow.log);
    const std::string out = temp->sub("out"), stem = out + "/d";
    const std::vector<std::string> args = {"-i", flow.netlist, "-o", stem, "++gate_CP"};
    const auto run_result = TestSupport::run_tarnu(args, out);
    ASSERT_EQ(run_result.exit_code, 0) << TestSupport::log_tail(run_result.output);

    load(stem);
    run([&] { mapper->map(); });
    // the generic flow leaves no adder chains: the OR chains stay, with their start in front
    ASSERT_GE(model->comb_chains.at(0), 1);
    for (int32_t k = 1; k <= model->comb_chains[0]; ++k) {
        const auto& row = model->adder_chains.at(static_cast<size_t>(model->comb_chains[static_cast<size_t>(k)]));
        ASSERT_GE(row.at(0), 5);
        EXPECT_EQ(word(row[1]) & ~static_cast<int32_t>(type_in8), start_word);
    }
    expect_chains_legal();
    const auto arrays = TestSupport::mult_array_facts(model->mults);
    for (const auto& f : TestSupport::check_mapped_netlist(net(), Newnet::component_end(), model->KPE_array, arrays))
        ADD_FAILURE() << f;
    TestSupport::NetlistEval mapped;
    const auto facts = TestSupport::element_facts(model->KPE_array, Newnet::state.endnetindex);
    std::string error;
    ASSERT_TRUE(mapped.build(net(), Newnet::state.endnetindex, name_records(), error, &facts, &arrays)) << error;
    TestSupport::StimulusOptions opt;
    opt.cycles = 1000;
    opt.seed = 20;
    const auto r = TestSupport::check_equivalent({rtl}, "zflag", mapped, temp->sub("eq"), opt);
    if (r.tool_missing) GTEST_SKIP() << r.report;
    ASSERT_FALSE(r.reference.values.empty()) << r.report;
    for (const auto& f : TestSupport::response_faults(r, {})) ADD_FAILURE() << f;
}

// From RTL through Yosys's Xilinx flow: the zero flag of a 16-bit sum is a
// tree of LUTs over the sums in Yosys's order; merged, one OR of nine
// becomes a C_OR chain on the adder's sums (positions with holes) behind a
// gate in no chain. The gap filling gives that gate's record an adder
// member, so the chain is not aligned with every driver chained: nothing
// folds, and the design stays equivalent to its RTL.
TEST_F(PoutMap, AnOrChainOnSumsFromTheXilinxFlowStaysEquivalent) {
    if (TestSupport::yosys_program().empty() || TestSupport::find_program("iverilog").empty())
        GTEST_SKIP() << "yosys or iverilog not installed";
    const std::string rtl = dir + "/nz16.v";
    {
        std::ofstream f(rtl);
        f << "module nz16(input clk, input [15:0] a, input [15:0] b, output reg nz);\n"
             "  wire [15:0] t = a + b;\n"
             "  always @(posedge clk) nz <= |t;\n"
             "endmodule\n";
    }
    const auto flow = TestSupport::xilinx_flow(rtl, "nz16", temp->sub("flow"));
    ASSERT_TRUE(flow.ok) << TestSupport::log_tail(flow.log);
    const std::string out = temp->sub("out"), stem = out + "/d";
    const auto run_result = TestSupport::run_tarnu({"-i", flow.netlist, "-o", stem, "-lib", "xvivado", "++gate_CP"}, out);
    ASSERT_EQ(run_result.exit_code, 0) << TestSupport::log_tail(run_result.output);

    load(stem);
    // the library the run read the netlist with decides how carry blocks reduce
    const auto lib_mode = Caeconst::state.source_lib_mode;
    Caeconst::state.source_lib_mode = Caeconst::Tsource_lib_mode::is_Vivado;
    run([&] { mapper->map(); });
    Caeconst::state.source_lib_mode = lib_mode;
    // an OR chain whose drivers are adder members stays, its start in front
    int32_t on_sums = 0;
    for (int32_t k = 1; k <= model->comb_chains.at(0); ++k) {
        const auto& row = model->adder_chains.at(static_cast<size_t>(model->comb_chains[static_cast<size_t>(k)]));
        if (row.at(0) < 5) continue;
        EXPECT_EQ(word(row[1]) & ~static_cast<int32_t>(type_in8), start_word);
        int32_t chained = 0;
        for (int32_t m = 2; m <= row[0]; ++m)
            if (kpe_kinds(word(row[static_cast<size_t>(m)])).c1 == kc_C_OR) {
                const auto& E = nl(row[static_cast<size_t>(m)]);
                int32_t d = 0;
                for (int32_t i = 1; i <= 8 && d == 0; ++i) d = Fpga_utils::line(E[static_cast<size_t>(i)]);
                chained += d > 0 && rec(d).add_chn_c > 0 && kpe_kinds(word(d)).c1 != kc_C_OR ? 1 : 0;
            }
        on_sums += chained >= 4 ? 1 : 0;
    }
    EXPECT_GE(on_sums, 1);
    EXPECT_TRUE(with_mode(ko_O_OR).empty());
    expect_chains_legal();
    const auto arrays = TestSupport::mult_array_facts(model->mults);
    for (const auto& f : TestSupport::check_mapped_netlist(net(), Newnet::component_end(), model->KPE_array, arrays))
        ADD_FAILURE() << f;
    TestSupport::NetlistEval mapped;
    const auto facts = TestSupport::element_facts(model->KPE_array, Newnet::state.endnetindex);
    std::string error;
    ASSERT_TRUE(mapped.build(net(), Newnet::state.endnetindex, name_records(), error, &facts, &arrays)) << error;
    TestSupport::StimulusOptions opt;
    opt.cycles = 500;
    opt.seed = 16;
    const auto r = TestSupport::check_equivalent({rtl}, "nz16", mapped, temp->sub("eq"), opt);
    if (r.tool_missing) GTEST_SKIP() << r.report;
    ASSERT_FALSE(r.reference.values.empty()) << r.report;
    for (const auto& f : TestSupport::response_faults(r, {})) ADD_FAILURE() << f;
}

}  // namespace
