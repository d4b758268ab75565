#include <gtest/gtest.h>

#include <numeric>

#include "route/rsack.h"
#include "route_fixture.h"

namespace {

using namespace TestSupport;
using Hops = std::vector<int32_t>;

// Wires arriving at a big box and at a small one: a hop may land on a box only
// with a length that arrives there; lengths that are multiples of 4 keep the
// box type, the others change it.
bool lands(bool big, int32_t L) { return L == 2 || L == 4 || (big && (L == 8 || L == 12 || L == 16 || L == 20)); }
bool after(bool big, int32_t L) { return L % 4 == 0 ? big : !big; }

// Whether every hop of h may start where it starts, the first at a box of type big.
bool legal(Hops h, bool big) {
    for (const int32_t L : h) {
        big = after(big, L);
        if (!lands(big, L)) return false;
    }
    return true;
}

// Fewest hops for every even length from either box type, breadth first over (length left, box type).
std::array<std::vector<int32_t>, 2> fewest_hops(int32_t max_len) {
    std::array<std::vector<int32_t>, 2> best{std::vector<int32_t>(static_cast<size_t>(max_len) + 1, -1),
                                             std::vector<int32_t>(static_cast<size_t>(max_len) + 1, -1)};
    // best[t][d]: hops to cover d from a box of type t (1 big); computed from d = 0 upwards
    best[0][0] = best[1][0] = 0;
    for (int32_t d = 2; d <= max_len; d += 2)
        for (int32_t t = 0; t <= 1; ++t) {
            int32_t m = -1;
            for (const int32_t L : {2, 4, 8, 12, 16, 20}) {
                const bool to = after(t == 1, L);
                if (L > d || !lands(to, L)) continue;
                const int32_t r = best[to ? 1 : 0][static_cast<size_t>(d - L)];
                if (r >= 0 && (m < 0 || r + 1 < m)) m = r + 1;
            }
            best[static_cast<size_t>(t)][static_cast<size_t>(d)] = m;
        }
    return best;
}

struct HopTest : RouteTest {
    static constexpr int32_t device4_max = 324;  // the larger side of device 4
    void SetUp() override {
        RouteTest::SetUp();
        start({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 1}}, {{1, {10, 10}}, {2, {20, 20}}});
        Rsack::init_rucksack_size(device4_max);
    }
    static Hops hops(const Rsack::BestPath& p) {
        if (p.count_mux <= 0 || p.count_mux == Rsack::no_path) return {};
        return Hops(p.result_arr.begin(), p.result_arr.begin() + p.count_mux);
    }
    static Hops best(bool big, int32_t L) {
        return hops((big ? Rsack::state.best_paths_big : Rsack::state.best_paths_sml).at(static_cast<size_t>(L)));
    }
    // Alternatives of a length up to the first empty row (10000), and whether that row was there.
    static std::pair<std::vector<Hops>, bool> alts(bool big, int32_t L) {
        const auto& t = big ? Rsack::state.alt_paths_big : Rsack::state.alt_paths_sml;
        std::vector<Hops> v;
        for (const auto& row : t) {
            const Rsack::BestPath& p = row.at(static_cast<size_t>(L));
            if (p.count_mux == Rsack::no_path) return {v, true};
            if (p.count_mux == 0) break;
            v.push_back(hops(p));
        }
        return {v, false};
    }
};

TEST_F(HopTest, TableExamples) {
    const Hops twelve20(12, 20);
    Hops big258 = twelve20, sml258{2};
    big258.insert(big258.end(), {16, 2});
    sml258.insert(sml258.end(), twelve20.begin(), twelve20.end());
    sml258.push_back(16);
    struct Case {
        int32_t L;
        bool big;
        Hops best;
        std::vector<Hops> alts;
        bool marker;
    };
    const Case cases[] = {
        {0, true, {}, {}, true},
        {0, false, {}, {}, true},
        {2, true, {2}, {}, true},
        {2, false, {2}, {}, true},
        {6, true, {2, 4}, {{4, 2}}, true},
        // [4, 4] is found before [8] and overwritten by it
        {8, true, {8}, {{4, 2, 2}}, true},
        {8, false, {4, 4}, {{4, 2, 2}}, true},
        {24, true, {12, 12}, {{16, 8}, {20, 4}, {20, 2, 2}, {16, 4, 2, 2}, {12, 4, 4, 2, 2}, {16, 2, 2, 2, 2}}, true},
        {258, true, big258, {}, false},
        {258, false, sml258, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.L) + (c.big ? " big" : " small"));
        EXPECT_EQ(best(c.big, c.L), c.best);
        const auto [a, marker] = alts(c.big, c.L);
        if (c.L == 258) continue;  // only the best is given for the long run
        EXPECT_EQ(a, c.alts);
        EXPECT_EQ(marker, c.marker);
    }
    const auto [a24, marker24] = alts(false, 24);
    EXPECT_EQ(best(false, 24), (Hops{2, 20, 2}));
    ASSERT_EQ(a24.size(), 9u);  // every row filled, no marker
    EXPECT_FALSE(marker24);
    EXPECT_EQ(a24[0], (Hops{2, 16, 4, 2}));
    // odd lengths are not filled
    EXPECT_EQ(Rsack::state.best_paths_big.at(7).count_mux, 0);
}

TEST_F(HopTest, EveryLengthIsCoveredLegallyWithFewestHops) {
    const auto fewest = fewest_hops(256);
    for (int32_t L = 0; L <= device4_max + 2; L += 2)
        for (const bool big : {true, false}) {
            SCOPED_TRACE(std::to_string(L) + (big ? " big" : " small"));
            const Hops h = best(big, L);
            EXPECT_EQ(std::accumulate(h.begin(), h.end(), 0), L);
            EXPECT_TRUE(legal(h, big));
            if (L <= 256) {
                EXPECT_EQ(static_cast<int32_t>(h.size()), fewest[big ? 1 : 0][static_cast<size_t>(L)]);
            }
            for (const Hops& a : alts(big, L).first) {
                EXPECT_EQ(std::accumulate(a.begin(), a.end(), 0), L);
                EXPECT_TRUE(legal(a, big));
                EXPECT_GE(a.size(), h.size());
            }
        }
}

// The router sizes the tables and a length is searched when first asked
// for: in any order, and after a larger chip's tables, every entry is the
// one the whole search gives.
TEST_F(HopTest, EntriesSearchedOnDemandAreThoseOfTheWholeSearch) {
    const Rsack::State whole = Rsack::state;  // every length up to device4_max
    auto same = [&](int32_t M) {
        for (int32_t L = 0; L <= M + 2; ++L) {
            SCOPED_TRACE(L);
            const auto l = static_cast<size_t>(L);
            auto eq = [](const Rsack::BestPath& a, const Rsack::BestPath& b) {
                return a.count_mux == b.count_mux && a.result_arr == b.result_arr;
            };
            EXPECT_TRUE(eq(Rsack::state.best_paths_big.at(l), whole.best_paths_big.at(l)));
            EXPECT_TRUE(eq(Rsack::state.best_paths_sml.at(l), whole.best_paths_sml.at(l)));
            for (size_t r = 0; r < Rsack::alt_rows; ++r) {
                EXPECT_TRUE(eq(Rsack::state.alt_paths_big[r].at(l), whole.alt_paths_big[r].at(l)));
                EXPECT_TRUE(eq(Rsack::state.alt_paths_sml[r].at(l), whole.alt_paths_sml[r].at(l)));
            }
        }
    };
    Rsack::reset();
    model->xsize = device4_max;
    model->ysize = 40;
    Rsack::init_rucksack(Fpga_generic::PTFPGA_generic(&model));
    EXPECT_EQ(Rsack::state.built_for, device4_max);
    EXPECT_EQ(Rsack::state.best_paths_big.at(24).count_mux, 0);  // not searched yet
    for (int32_t L = device4_max + 2; L >= -1; --L) Rsack::ensure_length(L);
    Rsack::ensure_length(device4_max + 4);  // beyond the tables: nothing
    same(device4_max);
    // a smaller chip keeps what both sizes hold, a larger one searches the rest
    model->xsize = 60;
    Rsack::init_rucksack(Fpga_generic::PTFPGA_generic(&model));
    EXPECT_EQ(Rsack::state.best_paths_big.size(), 63u);
    same(60);
    model->xsize = 100;
    Rsack::init_rucksack(Fpga_generic::PTFPGA_generic(&model));
    for (int32_t L = 0; L <= 102; L += 2) Rsack::ensure_length(L);
    same(100);
}

TEST_F(HopTest, Permute) {
    auto perm = [](Hops h, int32_t seq, int32_t seed, bool big) {
        Rsack::BestPath p{static_cast<int32_t>(h.size()), h};
        const Rsack::BestPath r = Rsack::permute(p, seq, seed, big);
        EXPECT_EQ(r.count_mux, 0);
        return r.result_arr;
    };
    EXPECT_EQ(perm({20, 20, 16, 2}, 1, 1, true), (Hops{16, 20, 20, 2}));
    EXPECT_EQ(perm({16, 12, 8, 4}, 0, 1, true), (Hops{8, 4, 12, 16}));
    // seed 1 repeats; seed 0 goes on with the generator
    EXPECT_EQ(perm({16, 12, 8, 4}, 0, 1, true), (Hops{8, 4, 12, 16}));
    Fpga_generic::state.RandSeed = 1;
    EXPECT_EQ(perm({16, 12, 8, 4}, 0, 0, true), (Hops{8, 4, 12, 16}));
    EXPECT_NE(Fpga_generic::state.RandSeed, 1u);
    Fpga_generic::state.RandSeed = 99;
    EXPECT_EQ(perm({16, 12, 8, 4}, 0, 1, true), (Hops{8, 4, 12, 16}));
    EXPECT_EQ(perm({12}, 3, 1, false), (Hops{12}));
    // only count_mux hops are taken
    Rsack::BestPath p{2, {4, 2, 8}};
    EXPECT_EQ(Rsack::permute(p, 0, 1, true).result_arr.size(), 2u);

    // every permutation of a legal run is legal with the same hops: the box
    // type is passed for the run's end, from where the classes are counted
    Fpga_generic::state.RandSeed = 7;
    for (int32_t n = 0; n < 200; ++n) {
        const bool start_big = Fpga_generic::Random(2) == 1;
        Hops h;
        bool box = start_big;
        const int32_t len = 1 + static_cast<int32_t>(Fpga_generic::Random(8));
        for (int32_t k = 0; k < len; ++k) {
            Hops ok;
            for (const int32_t L : {2, 4, 8, 12, 16, 20})
                if (lands(after(box, L), L)) ok.push_back(L);
            const int32_t L = ok[Fpga_generic::Random(static_cast<uint32_t>(ok.size()))];
            h.push_back(L);
            box = after(box, L);
        }
        const uint32_t keep = Fpga_generic::state.RandSeed;
        Hops r = perm(h, static_cast<int32_t>(n % 5), 0, box);
        Fpga_generic::state.RandSeed = keep;
        EXPECT_TRUE(legal(r, start_big)) << n;
        Hops a = h, b = r;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
}

TEST_F(HopTest, CandidateRows) {
    using Rows = std::vector<std::vector<int32_t>>;
    const Tpos big{1, 1}, small{1, 3};
    ASSERT_TRUE(Fpga_generic::SB_big_exists(big.x, big.y));
    ASSERT_FALSE(Fpga_generic::SB_big_exists(small.x, small.y));
    Fpga_route::Tdist_arr d;
    auto rows = [&](Tpos from, int32_t dist) {
        R().gen_rucksack(from, dist, d);
        return Rows(d.begin(), d.end());
    };
    EXPECT_EQ(rows(big, 0), (Rows{{1}, {0}}));
    EXPECT_EQ(rows(big, 8), (Rows{{2}, {1, 8}, {3, 4, 2, 2}, {}}));
    EXPECT_EQ(rows(small, 8), (Rows{{2}, {2, 4, 4}, {3, 4, 2, 2}, {}}));
    EXPECT_EQ(rows(big, 24), (Rows{{7},
                                   {2, 12, 12},
                                   {2, 16, 8},
                                   {2, 20, 4},
                                   {3, 20, 2, 2},
                                   {4, 16, 4, 2, 2},
                                   {5, 12, 4, 4, 2, 2},
                                   {5, 16, 2, 2, 2, 2},
                                   {}}));
    const Rows s24 = rows(small, 24);
    ASSERT_EQ(s24[0], (std::vector<int32_t>{9}));
    EXPECT_EQ(s24.size(), 10u);
    EXPECT_EQ(s24[1], (std::vector<int32_t>{3, 2, 20, 2}));
    EXPECT_EQ(s24[2], (std::vector<int32_t>{4, 2, 16, 4, 2}));
    // the destination's side does not matter, only the distance
    Tpos from = big;
    R().best_rucksack(1, 1, 1, 3, from, Tpos{big.x - 8, big.y}, d);
    EXPECT_EQ(Rows(d.begin(), d.end()), rows(big, 8));
    // a length past the tables has no candidate at all
    EXPECT_EQ(rows(big, 100000), (Rows{{0}}));
}

}  // namespace
