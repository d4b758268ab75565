// Adder chains: their scores and partners, whole placements with every chain
// as one run up a column in carry order, chains fixed by the constraints
// file, and the stops of the chain search on crafted grids.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "place/place_fixture.h"
#include "support/netlist_fixture.h"

namespace {

using namespace TestPlace;
using Lib_fpga::Tpos;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct ChainPlaceTest : ChainDesignTest {
    // carry out on output 3, carry in on 12
    ChainPlaceTest() : ChainDesignTest(12, 3) {}
    // A crafted grid of xs by ys sites with every element of the design at
    // its own site, row by row from (1, 1); the listed sites hold fixed
    // elements of no chain.
    void crafted(int32_t xs, int32_t ys, const std::vector<Tpos>& blocked) {
        model->xsize = xs;
        model->ysize = ys;
        model->Init_pos_arr(model->KPEpos);
        int32_t score = 0;
        for (int32_t l = 1; l < built.first_signal; ++l) rec(l).place_type = -1;
        for (int32_t l = 1; l < built.first_signal; ++l) model->Place_type(l, 0, score);
        size_t b = 0;
        int32_t at = 0;
        for (int32_t l = 1; l < built.first_signal; ++l) {
            if (rec(l).special_comp != 0) continue;
            Tpos p;
            if (rec(l).add_chn_c == 0 && b < blocked.size()) {
                p = blocked[b++];
                rec(l).place_attrib = 3;
            } else {
                do {
                    p = {at % xs + 1, at / xs + 1};
                    ++at;
                } while (std::find(blocked.begin(), blocked.end(), p) != blocked.end());
                if (p.y > ys) p = {1, 1};
            }
            rec(l).place_pos = p;
            auto& site = model->KPEpos(p.x, p.y);
            if (rec(l).place_type & 1) site[0] = l;
            if (rec(l).place_type & 2) site[1] = l;
        }
        ASSERT_EQ(b, blocked.size()) << "too few gates to block the sites";
    }
    Tpos site(int32_t l) { return rec(l).place_pos; }
    // Moves each element of a chain to its own solver position (first layer).
    void aim(const std::vector<int32_t>& chain, const std::vector<Tpos>& at) {
        for (size_t r = 0; r < chain.size(); ++r) {
            const Tpos old = site(chain[r]);
            for (auto& v : model->KPEpos(old.x, old.y))
                if (v == chain[r]) v = 0;
            rec(chain[r]).place_pos = at[r];
            model->KPEpos(at[r].x, at[r].y)[0] = chain[r];
        }
    }
};

TEST_F(ChainPlaceTest, ScoresAndPartners) {
    MappedDesign d;
    const Ref a = d.in("a"), b = d.in("b");
    // chain 1: three adders on two gate inputs each; chain 2: two adders on a
    // chain-1 sum and a gate; chain 3: one adder whose half 1 reads chains 1 and 2
    // together and a constant
    std::vector<Ref> c1, c2;
    for (int32_t r = 0; r < 3; ++r) c1.push_back(adder(d, a, b, r ? c1.back().out(3) : open_in));
    for (int32_t r = 0; r < 2; ++r) c2.push_back(adder(d, c1[static_cast<size_t>(r)], a, r ? c2.back().out(3) : open_in));
    const Ref c3 = adder(d, c1[2], c2[1], open_in);
    Ref last = d.gate(3, {open_in, open_in, open_in, open_in, c3, c2[0], zero, one});
    d.out("s", last);
    build(d);
    chains = {{c1[0].node, c1[1].node, c1[2].node}, {c2[0].node, c2[1].node}, {c3.node}};
    register_chains(3);
    p().simple_score_adder();
    const auto& arr = Fpga_place::state.adder_score_arr;
    ASSERT_EQ(arr.size(), 4u);
    EXPECT_EQ(arr[0].score, 3);
    // chain 1: 6 inputs, none from a chain, 3 elements; partner chain 2 (through
    // chain 3's set {2, 1}) doubles it
    EXPECT_EQ(arr[1].score, (6 + 3 * 3) * 2);
    // chain 2: 4 inputs, 2 from chain 1, 2 elements; partner chain 1
    EXPECT_EQ(arr[2].score, (4 + 3 * (2 + 2)) * 2);
    // chain 3: 2 inputs both from chains, 1 element; no partner of its own
    EXPECT_EQ(arr[3].score, 2 + 3 * (2 + 1));
    ASSERT_EQ(arr[1].same_drive[0][0], 1);
    EXPECT_EQ(arr[1].same_drive[1][0], 2);
    EXPECT_EQ(arr[1].same_drive[1][2], 1);
    EXPECT_EQ(arr[3].same_drive[0][0], 0);

    // a chain with a multiplier element goes first whatever its inputs
    rec(c2[1].node).mult_pos = {1, 2};
    p().score_mult_adder();
    EXPECT_EQ(arr[2].score, INT_MAX);
    EXPECT_EQ(arr[1].score, 30);
}

TEST_F(ChainPlaceTest, ChainsStandInCarryOrderUpOneColumn) {
    for (const int32_t device : {1, 2}) {
        SCOPED_TRACE("device " + std::to_string(device));
        TearDown();
        SetUp();
        Fpga_generic::options._device_A = device;
        design({8, 12, 5, 30});
        int code = -1;
        const std::string out = place_all(&code);
        ASSERT_EQ(code, -1) << out;
        EXPECT_TRUE(has(out, "\n4 Adder Chains inserted\n")) << out;
        EXPECT_TRUE(has(out, "\nNetlength after adder insertion: ")) << out;
        for (const auto& f : check()) ADD_FAILURE() << f;
        for (const auto& ch : chains) {
            const Tpos s = site(ch[0]);
            for (size_t r = 0; r < ch.size(); ++r) {
                EXPECT_EQ(site(ch[r]).x, s.x);
                EXPECT_EQ(site(ch[r]).y, s.y + static_cast<int32_t>(r));
                EXPECT_EQ(rec(ch[r]).place_attrib & 3, 3);
            }
        }
        EXPECT_TRUE(model->adder_placed);
        Fpga_generic::options._device_A = 1;
    }
}

TEST_F(ChainPlaceTest, ChainsFixedByTheConstraintsFile) {
    auto fix = [&](const std::vector<Tpos>& at) {
        std::string t;
        for (size_t r = 0; r < at.size(); ++r)
            t += "KPE " + std::to_string(chains[0][r]) + " posx=" + std::to_string(at[r].x) + " posy=" +
                 std::to_string(at[r].y) + ";\n";
        kvf(t);
    };
    // a straight run stays where it is
    design({4, 6});
    fix({{30, 40}, {30, 41}, {30, 42}, {30, 43}});
    int code = -1;
    std::string out = place_all(&code);
    ASSERT_EQ(code, -1) << out;
    for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(site(chains[0][static_cast<size_t>(r)]), (Tpos{30, 40 + r}));
    for (const auto& f : check()) ADD_FAILURE() << f;

    // one element off the run
    TearDown();
    SetUp();
    design({4, 6});
    fix({{30, 40}, {30, 41}, {31, 42}, {30, 43}});
    out = place_all(&code);
    EXPECT_EQ(code, 3);
    const std::string first = std::to_string(chains[0][0]), third = std::to_string(chains[0][2]);
    EXPECT_TRUE(has(out, "FATAL ERROR: Preplaced adder starting at " + first + " Position 30:40 is not correctly placed at " +
                             third + " Position 31:42 should be located at Position 30:42\n"))
        << out;

    // a chain anchored on its third element in row 1 would start in row -1
    TearDown();
    SetUp();
    design({4, 6});
    kvf("KPE " + std::to_string(chains[0][2]) + " posx=20 posy=1;\n");
    out = place_all(&code);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(has(out, "FATAL ERROR: Adder chain 1 anchored on component " + std::to_string(chains[0][2]) +
                             " at Position 20:1 would occupy rows -1..2 outside the chip rows 1..128\n"))
        << out;
}

TEST_F(ChainPlaceTest, NoColumnLeftPrintsTheMapOfFixedSites) {
    design({5});
    // rows 3 and 6 of both columns hold fixed gates: no five free rows in a column
    crafted(2, 8, {{1, 3}, {2, 3}, {1, 6}, {2, 6}});
    p().simple_score_adder();
    int code = -1;
    int32_t placed = 0;
    const std::string out = run([&] { p().place_adder(INT_MAX, placed); }, &code);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(has(out, "FATAL ERROR: Adder on Column 1 non implementable!\n\n    1 2\n  1     \n  2     \n  3 B B \n"))
        << out;
    EXPECT_TRUE(has(out, "  6 B B \n  7     \n  8     \n")) << out;
}

TEST_F(ChainPlaceTest, EarlierChainsShiftWithinTheirColumn) {
    // two chains of 6 on 10 rows need two columns; a fixed gate in row 4 of
    // column 2 keeps both out of that column; neither chain is shifted into
    // it or onto the gate
    design({6, 6});
    crafted(6, 10, {{2, 4}});
    p().simple_score_adder();
    int32_t placed = 0;
    const std::string out = run([&] { EXPECT_TRUE(p().place_adder(INT_MAX, placed)); });
    EXPECT_EQ(placed, 2);
    for (const auto& ch : chains)
        for (size_t r = 1; r < ch.size(); ++r) {
            EXPECT_EQ(site(ch[r]).x, site(ch[0]).x) << out;
            EXPECT_EQ(site(ch[r]).y, site(ch[0]).y + static_cast<int32_t>(r)) << out;
        }
    EXPECT_NE(site(chains[0][0]).x, site(chains[1][0]).x);
    for (const auto& ch : chains)
        for (const int32_t e : ch) EXPECT_NE(site(e), (Tpos{2, 4}));
}

// Making room would shift 208 placed chains: the move list holds 200, so the
// column is given up and the chain goes to the next column instead.
TEST_F(ChainPlaceTest, AMoveOfMoreThan200ChainsIsRefused) {
    std::vector<int32_t> lengths(209, 1);  // 208 stacked chains and chain 209 above them
    lengths.push_back(3);                  // the chain to place
    design(lengths);
    crafted(5, 220, {{3, 210}, {3, 211}, {3, 212}});
    model->place_bound_box = {{1, 1}, {5, 220}};
    // column 2: row 1 free, chains 1..208 fixed in rows 2..209, chain 209 in row 212
    for (int32_t k = 0; k < 208; ++k) p().place_netindex_fix(chains[static_cast<size_t>(k)][0], {2, k + 2});
    p().place_netindex_fix(chains[208][0], {2, 212});
    // the chain's own elements aim at rows 210-212 of column 3, which fixed gates hold
    const auto& t = chains[209];
    const std::vector<Tpos> at = {{4, 209}, {2, 211}, {3, 213}};
    aim(t, at);
    p().simple_score_adder();
    int32_t placed = 0;
    const std::string out = run([&] { EXPECT_TRUE(p().place_adder(INT_MAX, placed)); });
    EXPECT_EQ(placed, 1) << out;
    for (size_t r = 0; r < t.size(); ++r) EXPECT_EQ(site(t[r]), (Tpos{4, 210 + static_cast<int32_t>(r)})) << r;
    for (int32_t k = 0; k < 208; ++k) EXPECT_EQ(site(chains[static_cast<size_t>(k)][0]), (Tpos{2, k + 2})) << k;
}

// A placed chain on the first target row: the row search finds the free
// row above it, and the placed chain moves down one row to make room.
TEST_F(ChainPlaceTest, APlacedChainOnTheFirstTargetRowIsShiftedAside) {
    design({1, 3});
    crafted(3, 20, {{2, 10}, {2, 11}, {2, 12}});
    model->place_bound_box = {{1, 1}, {3, 20}};
    p().place_netindex_fix(chains[0][0], {1, 10});
    const auto& t = chains[1];
    const std::vector<Tpos> at = {{3, 9}, {1, 11}, {2, 13}};
    aim(t, at);
    p().simple_score_adder();
    int32_t placed = 0;
    const std::string out = run([&] { EXPECT_TRUE(p().place_adder(INT_MAX, placed)); });
    EXPECT_EQ(placed, 1) << out;
    EXPECT_EQ(site(chains[0][0]), (Tpos{1, 9})) << out;
    for (size_t r = 0; r < t.size(); ++r) EXPECT_EQ(site(t[r]), (Tpos{1, 10 + static_cast<int32_t>(r)})) << r;
}

// A die-to-die band across the chip in row 8. Making room next to the target
// column would take the band's row as a gained row and start the chain on the
// band, where every column fails; the room is refused instead and the chain
// goes to the next column at its own rows.
TEST_F(ChainPlaceTest, MakingRoomNeverStartsAChainOnADieToDieBand) {
    design({1, 4});
    // a fixed gate keeps the chain out of its target column 2
    crafted(5, 20, {{2, 10}});
    model->place_bound_box = {{1, 1}, {5, 20}};
    auto& d2d = Fpga_place::state.d2d_KPE_array;
    d2d.assign(6, Fpga_place::Td2d_KPE_Elem{});
    for (int32_t x = 1; x <= 5; ++x) {
        d2d[static_cast<size_t>(x)].place_attrib = 3;
        model->KPEpos(x, 8) = {Fpga_place::d2d_base + x, Fpga_place::d2d_base + x};
    }
    // column 1: a placed chain in row 12, one row above the three free rows 9-11
    p().place_netindex_fix(chains[0][0], {1, 12});
    // the chain's elements aim at column 2, rows 9-12
    const auto& t = chains[1];
    const std::vector<Tpos> at = {{1, 10}, {3, 11}, {2, 12}, {2, 13}};
    aim(t, at);
    p().simple_score_adder();
    int32_t placed = 0;
    int code = -1;
    const std::string out = run([&] { EXPECT_TRUE(p().place_adder(INT_MAX, placed)); }, &code);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(site(chains[0][0]), (Tpos{1, 12}));
    for (size_t r = 0; r < t.size(); ++r) EXPECT_EQ(site(t[r]), (Tpos{3, 9 + static_cast<int32_t>(r)})) << r;
    for (int32_t x = 1; x <= 5; ++x) EXPECT_EQ(model->KPEpos(x, 8)[0], Fpga_place::d2d_base + x);
}

TEST_F(ChainPlaceTest, AChainLongerThanTheChipStops) {
    design({9});
    crafted(2, 8, {});
    p().simple_score_adder();
    int code = -1;
    int32_t placed = 0;
    const std::string out = run([&] { p().place_adder(INT_MAX, placed); }, &code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(has(out, "FATAL ERROR: Y-size too small, because of carry chains must be at least 15\n")) << out;
}

TEST_F(ChainPlaceTest, FixingAnElement) {
    design({3, 3});
    crafted(4, 8, {{4, 8}});
    const int32_t e = chains[0][0];
    // refused onto a fixed element of no chain, not onto a fixed chain element
    EXPECT_FALSE(p().test_netindex_fix(e, {4, 8}));
    rec(chains[1][0]).place_attrib = 3;
    EXPECT_TRUE(p().test_netindex_fix(e, site(chains[1][0])));
    EXPECT_FALSE(p().test_netindex_fix(0, {1, 1}));
    const Tpos old = site(e);
    p().place_netindex_fix(e, {3, 7});
    EXPECT_EQ(site(e), (Tpos{3, 7}));
    EXPECT_EQ(rec(e).place_attrib & 3, 3);
    EXPECT_EQ(model->KPEpos(3, 7)[0], e);
    EXPECT_NE(model->KPEpos(old.x, old.y)[0], e);
}

}  // namespace
