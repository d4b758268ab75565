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
#include "map_fixture.h"
#include "support/netlist_equiv.h"
#include "support/run_tarnu.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestMap;
using namespace Lib_fpga;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
constexpr int32_t start_word = static_cast<int32_t>(0xC0000600u);

struct PoutMap : MapTest {
    std::string printed;
    void SetUp() override {
        MapTest::SetUp();
        Fpga_generic::options._big_gates_cp_lines = true;
    }
    void run(const std::function<void()>& f) {
        Console::Capture cap;
        struct Keep {
            Console::Capture& c;
            std::string& to;
            ~Keep() { to = c.text(); }
        } keep{cap, printed};
        f();
    }
    void map_all() { run([&] { mapper->map(); }); }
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
    void expect_chains_legal() {
        for (const auto& f : TestSupport::check_adder_chains(net(), Newnet::component_end(), model->KPE_array,
                                                             model->adder_chains, Fpga_generic::options._horizontal))
            ADD_FAILURE() << f;
        for (const auto& f : TestSupport::check_comb_chains(net(), Newnet::component_end(), model->adder_chains,
                                                            model->comb_chains))
            ADD_FAILURE() << f;
    }
    const std::vector<int32_t>& or_row() {
        EXPECT_EQ(model->comb_chains.at(0), 1);
        return model->adder_chains.at(static_cast<size_t>(model->comb_chains.at(1)));
    }
};

// A ripple of full adders (carry in from port ci, every sum and the carry out
// on ports) and y = OR of the sums named in taken (those in inverted read
// inverted), with port p as a further input when asked.
Design or_of_sums(int bits, const std::vector<int>& taken, const std::vector<int>& inverted = {}, bool port = false,
                  bool serdes = false) {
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
    d.output("co", carry);
    std::vector<Src> in;
    for (int k : taken) {
        const bool inv = std::find(inverted.begin(), inverted.end(), k) != inverted.end();
        in.push_back(inv ? ~sum[static_cast<size_t>(k)] : sum[static_cast<size_t>(k)]);
    }
    if (port) in.push_back(d.input("p"));
    d.output("y", d.prim(rr_OR, in));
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
        {"nine consecutive sums", [] { return or_of_sums(12, range(0, 8)); }, true, 9},
        {"sums 2 to 12 of 14", [] { return or_of_sums(14, range(2, 12)); }, true, 11},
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
            EXPECT_EQ(kind_count(kc_C_OR), 0);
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
            const int32_t y = Fpga_utils::line(nl(port("y"))[1]);
            EXPECT_EQ(Fpga_utils::Pin(nl(port("y"))[1] & 511), 7);
            EXPECT_EQ(rec(y).add_chn_r, ranks.back());
            EXPECT_EQ(nl(y)[16] & 511, 7);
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

}  // namespace
