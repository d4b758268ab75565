// Multiplier arrays as rigid blocks: crafted arrays of gates recorded as the
// mapper records its arrays, placed by the whole placement; the placement
// check verifies the blocks and the chains of their last columns. The stops
// of the pass, the CP-line record, and multipliers through the whole program.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <fstream>
#include <cstdio>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "driver/fpga_main.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "place/place_fixture.h"
#include "support/cdf_reader.h"
#include "support/placement_check.h"

namespace {

using namespace TestPlace;
using Lib_fpga::Tpos;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The "Netlenght: old: A  new: B  diff: C" lines of an output, each checked for C = B - A.
int netlength_lines(const std::string& out) {
    int n = 0;
    const std::string head = "Netlenght: old: ";
    for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
        const size_t eol = out.find('\n', at);
        const std::string line = out.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        long long a = 0, b = 0, c = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "Netlenght: old: %lld  new: %lld  diff: %lld", &a, &b, &c), 3) << line;
        EXPECT_EQ(line, "Netlenght: old: " + std::to_string(a) + "  new: " + std::to_string(b) + "  diff: " + std::to_string(c));
        EXPECT_EQ(c, b - a) << line;
        ++n;
    }
    return n;
}

struct MultPlaceTest : PlaceTest {
    // One crafted array: a positions up each column, b columns; cells[r][c]
    // the element of row r, column c as the mapper records it.
    struct Block {
        int32_t a = 0, b = 0;
        std::vector<std::vector<int32_t>> cells;
        std::vector<std::vector<Ref>> refs;  // [c][i]
        bool extended = false;
    };
    std::vector<Block> blocks;
    std::vector<std::vector<int32_t>> chains;

    // Cell (i, c) ANDs the cell below it in its column and its left
    // neighbour, so the solver keeps the array together; the top cell of
    // every column leaves through an output.
    Block array(MappedDesign& d, int32_t a, int32_t b, const Ref& x, const Ref& y, const std::string& name) {
        Block k;
        k.a = a;
        k.b = b;
        k.refs.assign(static_cast<size_t>(b) + 1, std::vector<Ref>(static_cast<size_t>(a) + 1));
        for (int32_t c = 1; c <= b; ++c)
            for (int32_t i = (c == 1 ? 5 : 1); i <= a; ++i) {
                const bool bottom = i == (c == 1 ? 5 : 1);
                const Ref below = bottom ? x : k.refs[static_cast<size_t>(c)][static_cast<size_t>(i) - 1];
                const Ref left = c > 1 && (c > 2 || i >= 5) ? k.refs[static_cast<size_t>(c) - 1][static_cast<size_t>(i)] : y;
                k.refs[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                    d.gate(2, {open_in, open_in, open_in, open_in, below, left, one, one});
            }
        for (int32_t c = 1; c <= b; ++c) d.out(name + std::to_string(c), k.refs[static_cast<size_t>(c)][static_cast<size_t>(a)]);
        return k;
    }
    // The records of the arrays (after build); chain k of the list is the
    // chain of the last column of block chain_of_block[k].
    void record(const std::vector<int32_t>& chain_of_block = {}) {
        model->mults.assign(1, {});
        for (size_t n = 0; n < blocks.size(); ++n) {
            Block& k = blocks[n];
            Fpga_generic::Tmult_rec r;
            r.a_KPE_size = k.a;
            r.b_KPE_size = k.b;
            r.b_extended = k.extended;
            const int32_t R = k.a + k.b - 1;
            r.mult_KPEs.assign(static_cast<size_t>(R) + 1, std::vector<int32_t>(static_cast<size_t>(k.b) + 2, 0));
            r.mult_KPEs[0][0] = R;
            for (int32_t j = 1; j <= R; ++j) r.mult_KPEs[static_cast<size_t>(j)][0] = j;
            for (int32_t c = 1; c <= k.b; ++c)
                for (int32_t i = (c == 1 ? 5 : 1); i <= k.a; ++i) {
                    const int32_t e = k.refs[static_cast<size_t>(c)][static_cast<size_t>(i)].node;
                    r.mult_KPEs[static_cast<size_t>(c + i - 1)][static_cast<size_t>(c)] = e;
                    rec(e).mult_pos = {i, c};
                }
            r.netindex = r.mult_KPEs[5][1];
            k.cells = r.mult_KPEs;
            if (n < chain_of_block.size()) r.add_col = chain_of_block[n];
            model->mults.push_back(r);
        }
        model->mults[0].netindex = static_cast<int32_t>(blocks.size());
        if (!chains.empty()) {
            int32_t longest = 0;
            model->adder_chains.assign(1, {static_cast<int32_t>(chains.size()), 0});
            for (size_t c = 0; c < chains.size(); ++c) {
                std::vector<int32_t> row{static_cast<int32_t>(chains[c].size())};
                for (size_t r = 0; r < chains[c].size(); ++r) {
                    row.push_back(chains[c][r]);
                    rec(chains[c][r]).add_chn_c = static_cast<int32_t>(c) + 1;
                    rec(chains[c][r]).add_chn_r = static_cast<int32_t>(r) + 1;
                }
                longest = std::max(longest, static_cast<int32_t>(row[0]));
                model->adder_chains.push_back(row);
            }
            model->adder_chains[0][1] = longest;
        }
    }
    std::vector<std::string> check_blocks() {
        TestSupport::CdfFile cdf;
        std::string error;
        if (!TestSupport::read_cdf(stem() + "pre.cdf", cdf, error)) return {error};
        auto facts = TestSupport::placement_facts(net(), model->KPE_array, built.first_signal, Fpga_generic::options._device_A);
        facts.fixed = fixed_before;
        for (int32_t i = 1; i <= model->mults[0].netindex; ++i) {
            const auto& r = model->mults[static_cast<size_t>(i)];
            facts.mults.push_back({r.mult_KPEs, r.b_KPE_size, r.add_col});
        }
        return TestSupport::check_placement(cdf, facts);
    }
    Tpos site(int32_t l) { return rec(l).place_pos; }
    // A fresh store, model and unit state for the next case.
    void again() {
        TearDown();
        SetUp();
    }
    // Site of the lower-left corner (xl, yl) of block n: cell (r, c) at (xl + c - 1, yl + r - 2).
    Tpos low_of(size_t n) {
        const Tpos p = site(blocks[n].cells[5][1]);
        return {p.x, p.y - 3};
    }
};

TEST_F(MultPlaceTest, BlocksStandRigidWithTheChainOfTheirLastColumn) {
    MappedDesign d;
    const Ref x = d.in("x"), y = d.in("y");
    blocks.push_back(array(d, 9, 4, x, y, "p"));
    blocks.push_back(array(d, 7, 3, y, x, "q"));
    // block 2's last column (column 3, positions 2-4 in rows 4-6) carries a
    // chain that has two members below the array and two above it
    std::vector<int32_t> chain;
    Ref carry = x;
    for (int k = 0; k < 2; ++k) {
        carry = d.gate(2, {open_in, open_in, open_in, open_in, carry, y, one, one});
        chain.push_back(carry.node);
    }
    for (int i = 2; i <= 4; ++i) chain.push_back(blocks[1].refs[3][static_cast<size_t>(i)].node);
    carry = blocks[1].refs[3][4];
    for (int k = 0; k < 2; ++k) {
        carry = d.gate(2, {open_in, open_in, open_in, open_in, carry, x, one, one});
        chain.push_back(carry.node);
    }
    d.out("c", carry);
    build(d);
    chains = {chain};
    record({0, 1});
    int code = -1;
    const std::string out = place_all(&code);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(netlength_lines(out), 2) << out;
    EXPECT_TRUE(has(out, "1 Adder Chains inserted")) << out;
    for (const auto& f : check_blocks()) ADD_FAILURE() << f;
    for (size_t n = 0; n < 2; ++n) {
        const auto& r = model->mults[n + 1];
        EXPECT_TRUE(r.placed);
        EXPECT_EQ(r.box.low, low_of(n));
        EXPECT_EQ(r.box.high.x - r.box.low.x + 1, r.b_KPE_size);
        EXPECT_EQ(r.box.high.y - r.box.low.y + 2, r.mult_KPEs[0][0]);
    }
    // the chain stands in column xl + 2 with member 3 on the cell of row 4
    const Tpos low = low_of(1);
    for (size_t k = 0; k < chain.size(); ++k) {
        EXPECT_EQ(site(chain[k]), (Tpos{low.x + 2, low.y + 4 - 2 - 2 + static_cast<int32_t>(k)})) << k;
        EXPECT_EQ(rec(chain[k]).place_attrib & 3, 3);
    }
    // the lowest top row of the array columns from column 2 on, per fabric column
    const auto& cp = Fpga_generic::state.CP_forbidden_x_arr;
    ASSERT_EQ(cp.size(), static_cast<size_t>(model->xsize) + 1);
    EXPECT_EQ(cp[0], model->xsize);
    std::vector<int32_t> want(cp.size(), 0);
    want[0] = model->xsize;
    for (const Block& k : blocks)
        for (int32_t j = 2; j <= k.b; ++j) {
            const Tpos p = site(k.cells[static_cast<size_t>(j + k.a - 1)][static_cast<size_t>(j)]);
            int32_t& v = want[static_cast<size_t>(p.x)];
            if (v == 0 || v > p.y) v = p.y;
        }
    EXPECT_EQ(cp, want);
}

// The checker sees a block whose cell left its row, and a chain out of the
// block's last column.
TEST_F(MultPlaceTest, TheCheckFindsBrokenBlocks) {
    MappedDesign d;
    const Ref x = d.in("x"), y = d.in("y");
    blocks.push_back(array(d, 7, 3, x, y, "p"));
    build(d);
    chains = {{blocks[0].refs[3][2].node, blocks[0].refs[3][3].node}};
    record({1});
    int code = -1;
    const std::string out = place_all(&code);
    ASSERT_EQ(code, -1) << out;
    TestSupport::CdfFile cdf;
    std::string error;
    ASSERT_TRUE(TestSupport::read_cdf(stem() + "pre.cdf", cdf, error)) << error;
    auto facts = TestSupport::placement_facts(net(), model->KPE_array, built.first_signal, 1);
    const auto& r = model->mults[1];
    facts.mults.push_back({r.mult_KPEs, r.b_KPE_size, r.add_col});
    EXPECT_TRUE(TestSupport::check_mult_blocks(cdf, facts).empty());
    // a cell one row up: move its site record
    const int32_t moved = r.mult_KPEs[7][2];
    for (auto& s : cdf.sites) {
        if (s.layer1 == moved || s.layer2 == moved) s.y += 1;
    }
    auto faults = TestSupport::check_mult_blocks(cdf, facts);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(has(faults[0], "element " + std::to_string(moved))) << faults[0];
    // the chain said to belong to a two-column block: its column is no longer the last
    for (auto& s : cdf.sites)
        if (s.layer1 == moved || s.layer2 == moved) s.y -= 1;
    facts.mults[0].columns = 2;
    faults = TestSupport::check_mult_blocks(cdf, facts);
    EXPECT_FALSE(faults.empty());
    for (const auto& f : faults) EXPECT_TRUE(has(f, "outside the last column")) << f;
    // a movable cell
    facts.mults[0].columns = 3;
    facts.elements[static_cast<size_t>(moved)].fixed = false;
    faults = TestSupport::check_mult_blocks(cdf, facts);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(has(faults[0], "is not fixed")) << faults[0];
}

// A fixed element inside the derived box sends the block to the nearest
// free box; the extension column moves with the block but counts neither for
// its centre nor for the CP-line record; with clk_CP off no record is built.
TEST_F(MultPlaceTest, AFixedElementInTheDerivedBoxMovesTheBlock) {
    const auto make = [&] {
        MappedDesign d;
        const Ref x = d.in("x"), y = d.in("y");
        blocks.assign(1, array(d, 8, 4, x, y, "p"));
        blocks[0].extended = true;
        const Ref g = d.gate(3, {open_in, open_in, open_in, open_in, x, y, one, one});
        d.out("g", g);
        build(d);
        record();
        return g.node;
    };
    int32_t g = make();
    int code = -1;
    std::string out = place_all(&code);
    ASSERT_EQ(code, -1) << out;
    const Lib_fpga::T_box first = model->mults[1].box;
    const Tpos inside{first.low.x + 1, first.low.y + 3};
    const auto cp = Fpga_generic::state.CP_forbidden_x_arr;
    // the extension column (column 4) is not recorded
    EXPECT_EQ(cp[static_cast<size_t>(first.low.x + 3)], 0);
    EXPECT_NE(cp[static_cast<size_t>(first.low.x + 1)], 0);

    again();
    Fpga_generic::options._use_CP_en_clk = false;
    g = make();
    kvf("KPE " + std::to_string(g) + " posx=" + std::to_string(inside.x) + " posy=" + std::to_string(inside.y) + ";\n");
    out = place_all(&code);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(netlength_lines(out), 1) << out;
    EXPECT_EQ(site(g), inside);
    for (const auto& f : check_blocks()) ADD_FAILURE() << f;
    const Lib_fpga::T_box& now = model->mults[1].box;
    EXPECT_NE(now.low, first.low);
    // no cell on the fixed element's site
    for (size_t rr = 1; rr < blocks[0].cells.size(); ++rr)
        for (size_t c = 1; c < blocks[0].cells[rr].size(); ++c)
            if (const int32_t e = blocks[0].cells[rr][c]; e > 0) {
                EXPECT_NE(site(e), inside);
            }
    EXPECT_TRUE(Fpga_generic::state.CP_forbidden_x_arr.empty());
}

TEST_F(MultPlaceTest, StopsOfThePass) {
    struct Case {
        const char* what;
        int32_t a;   // positions of the second array
        int32_t rows, columns;  // its record's rows and columns, 0 = as built
        bool wall;   // a row of fixed elements across the chip
        std::string line;
    };
    for (const Case& c : {Case{"over 100 rows", 7, 101, 0, false, "\nFATAL ERROR: Multipliert No 2 is to big\n"},
                         Case{"over 100 columns", 7, 0, 101, false, "\nFATAL ERROR: Multipliert No 2 is to big\n"},
                         Case{"100 rows and columns fit", 7, 100, 100, false, ""},
                         Case{"no free box", 66, 0, 0, true,
                              "FATAL ERROR: No free place on the chip for Multiplier No 2 (component "}}) {
        SCOPED_TRACE(c.what);
        again();
        MappedDesign d;
        const Ref x = d.in("x"), y = d.in("y");
        blocks.clear();
        blocks.push_back(array(d, 7, 3, x, y, "p"));
        blocks.push_back(array(d, c.a, 3, y, x, "q"));
        std::vector<int32_t> wall;
        if (c.wall)
            for (int k = 0; k < 160; ++k) {
                wall.push_back(d.gate(3, {open_in, open_in, open_in, open_in, x, y, one, one}).node);
            }
        build(d);
        record();
        // the size test reads the record alone
        auto& r = model->mults[2];
        if (c.rows > 0) {
            r.mult_KPEs.resize(static_cast<size_t>(c.rows) + 1, std::vector<int32_t>(5, 0));
            r.mult_KPEs[0][0] = c.rows;
        }
        if (c.columns > 0) r.b_KPE_size = c.columns;
        std::string text;
        for (size_t k = 0; k < wall.size(); ++k)
            text += "KPE " + std::to_string(wall[k]) + " posx=" + std::to_string(k + 1) + " posy=64;\n";
        if (!text.empty()) kvf(text);
        int code = -1;
        const std::string out = place_all(&code);
        if (c.line.empty()) {
            // the size test passes; the crafted record then does not fit the chip's
            // 128 rows, which the search reports
            EXPECT_FALSE(has(out, "is to big")) << out;
            continue;
        }
        EXPECT_EQ(code, 3) << out;
        EXPECT_TRUE(has(out, c.line)) << out;
        // the first array may be placed before the second stops
        if (!c.wall) {
            EXPECT_EQ(netlength_lines(out), 0) << out;
        }
    }
}

}  // namespace

// Multipliers through the whole program: the mapper's arrays of an
// own-library netlist stand as blocks after the placement (on the two-die
// device, for its pins and its die gap).
namespace {

class PlaceOnly : public Tarnu::Phases {
public:
    TestSupport::PlacementFacts placed;
    Fpga_generic::Tmult_arr mults;

    void create_model() override { real_->create_model(); }
    void read_constraints(const std::string& kvf, bool named) override { real_->read_constraints(kvf, named); }
    void map() override { real_->map(); }
    void place_pre(const std::string& stem) override {
        real_->place_pre(stem);
        fixed_ = TestSupport::fixed_sites(*Fpga_main::state.Net, Tarnu::state.FPGA->KPE_array, Newnet::component_end());
    }
    void sta_pre_place() override { real_->sta_pre_place(); }
    void place(const std::string& stem) override {
        real_->place(stem);
        const auto& model = *Tarnu::state.FPGA;
        placed = TestSupport::placement_facts(*Fpga_main::state.Net, model.KPE_array, Newnet::component_end(),
                                              Fpga_generic::options._device_A);
        placed.fixed = fixed_;
        mults = model.mults;
        for (int32_t i = 1; i <= mults[0].netindex; ++i) {
            const auto& r = mults[static_cast<size_t>(i)];
            placed.mults.push_back({r.mult_KPEs, r.b_KPE_size, r.add_col});
        }
    }
    // the placement is all this test looks at
    void route(const std::string&) override {}
    void timing_create() override {}
    int32_t timing_run(const std::string&, bool) override { return 0; }
    void route_clk_skew() override {}
    void route_clk_skew_CP(int32_t) override {}
    void reposition_clk_skew() override {}
    void route_data_skew() override {}
    void insert_KPEs_skew() override {}
    void reduce_power() override {}
    void netlist(const std::string&) override {}
    void sdf_fast(const std::string&) override {}
    void config(const std::string&) override {}

private:
    std::unique_ptr<Tarnu::Phases> real_ = Tarnu::make_run_phases();
    std::vector<TestSupport::FixedSite> fixed_;
};

std::string bit(const std::string& bus, int i) { return bus + "[" + std::to_string(i) + "]"; }

// Own-library netlist: multiplier k multiplies ports a<k> and b<k> (signed,
// widths given); product bits 0-7 leave as ports p<k> (the pins are few).
std::string mult_netlist(const std::vector<std::pair<int, int>>& sizes) {
    std::string ports, decls, body;
    for (size_t k = 0; k < sizes.size(); ++k) {
        const auto [na, nb] = sizes[k];
        const std::string K = std::to_string(k), np = "7";
        ports += (k ? ", " : "") + ("a" + K) + ", b" + K + ", p" + K;
        decls += "  input [" + std::to_string(na - 1) + ":0] a" + K + ";\n  input [" + std::to_string(nb - 1) + ":0] b" +
                K + ";\n  output [" + np + ":0] p" + K + ";\n  wire [" + std::to_string(na - 1) + ":0] ai" + K +
                ";\n  wire [" + std::to_string(nb - 1) + ":0] bi" + K + ";\n  wire [199:0] pw" + K + ";\n";
        for (int i = 0; i < na; ++i)
            body += "  IBF ia" + K + "_" + std::to_string(i) + " (.I(" + bit("a" + K, i) + "), .Y(" + bit("ai" + K, i) + "));\n";
        for (int i = 0; i < nb; ++i)
            body += "  IBF ib" + K + "_" + std::to_string(i) + " (.I(" + bit("b" + K, i) + "), .Y(" + bit("bi" + K, i) + "));\n";
        std::string A = "{", B = "{";
        for (int i = 99; i >= 0; --i) {
            A += bit("ai" + K, std::min(i, na - 1)) + (i ? ", " : "}");
            B += bit("bi" + K, std::min(i, nb - 1)) + (i ? ", " : "}");
        }
        body += "  KV_MULT mu" + K + " (.A(" + A + "), .B(" + B + "), .P(pw" + K + "));\n";
        for (int i = 0; i < 8; ++i)
            body += "  OBF op" + K + "_" + std::to_string(i) + " (.A(" + bit("pw" + K, i) + "), .O(" + bit("p" + K, i) + "));\n";
    }
    return "module mults(" + ports + ");\n" + decls + body + "endmodule\n";
}

TEST(MultPlaceProgram, MappedArraysStandAsBlocks) {
    TestSupport::TempDir dir("place_mult");
    const std::string v = dir.path() + "/mults.v", stem = dir.path() + "/m";
    std::ofstream(v) << mult_netlist({{8, 8}, {16, 12}, {32, 32}});
    PlaceOnly phases;
    int code = -1;
    std::string out;
    {
        Console::Capture cap;
        code = Tarnu::program_block({"tarnu", "-i", v, "-o", stem, "-A", "2"}, phases);
        out = cap.text();
    }
    ASSERT_EQ(code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    ASSERT_EQ(phases.mults[0].netindex, 3);
    EXPECT_EQ(netlength_lines(out), 3) << out;
    for (int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(phases.mults[static_cast<size_t>(i)].placed) << i;
    TestSupport::CdfFile cdf;
    std::string error;
    ASSERT_TRUE(TestSupport::read_cdf(stem + "_00pre.cdf", cdf, error)) << error;
    for (const auto& f : TestSupport::check_placement(cdf, phases.placed)) ADD_FAILURE() << f;
}

}  // namespace
