// The evaluation of clock-path node lists before placement: the sort order,
// duplicate and fully shared paths hidden, the shared-node tags (against a
// direct scan of all path pairs on random sets), the weight histogram and
// the reduced paths.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "timing/fpga_sdf.h"

namespace {

using Lib_fpga::T_STA_inp_arr;
using Lib_fpga::T_STA_rec;
using Lib_fpga::Tnet_seq;
using Lib_fpga::Tnet_seq_arr;
using Lib_fpga::Tpath_arr2;
using Nodes = std::vector<std::pair<int32_t, int32_t>>;

T_STA_rec path(int32_t weight, const Nodes& nodes, int32_t idx = 0) {
    T_STA_rec r;
    r.idx = idx;
    r.n.push_back(Tnet_seq{static_cast<int32_t>(nodes.size()), weight, 0});
    for (const auto& [e, p] : nodes) r.n.push_back(Tnet_seq{e, p, 0});
    return r;
}

T_STA_inp_arr arr(std::vector<T_STA_rec> paths) {
    T_STA_inp_arr a(1);
    for (auto& p : paths) a.push_back(std::move(p));
    a[0].clk_ref = static_cast<int32_t>(a.size()) - 1;
    return a;
}

struct Result {
    T_STA_inp_arr a;
    Tpath_arr2 reduced;
    Fpga_utils::Tarr hist;
};

Result evaluate(std::vector<T_STA_rec> paths) {
    Result r{arr(std::move(paths)), {}, {}};
    Fpga_sdf::evaluate_node_lists(r.a, r.reduced, r.hist);
    return r;
}

std::vector<int32_t> tags(const T_STA_rec& p) {
    std::vector<int32_t> t;
    for (size_t j = 1; j < p.n.size(); ++j) t.push_back(p.n[j][2]);
    return t;
}

std::vector<bool> hidden(const T_STA_inp_arr& a) {
    std::vector<bool> h;
    for (size_t i = 1; i < a.size(); ++i) h.push_back(a[i].hide);
    return h;
}

TEST(StaPrePaths, NoClockPathLeavesAnEmptyHistogramAndNoReducedPath) {
    const Result r = evaluate({});
    EXPECT_TRUE(r.hist.empty());
    ASSERT_EQ(r.reduced.size(), 1u);
    EXPECT_EQ(r.reduced[0], (Tnet_seq_arr{{0, 0, 0}}));
}

TEST(StaPrePaths, ASinglePathIsReducedButNotCounted) {
    const Result r = evaluate({path(3, {{10, 5}, {11, 2}, {12, 1}}, 7)});
    EXPECT_FALSE(r.a[1].hide);
    EXPECT_EQ(tags(r.a[1]), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(r.hist.empty()) << "the last path of the sorted array is never counted";
    ASSERT_EQ(r.reduced.size(), 2u);
    EXPECT_EQ(r.reduced[0][0], (Tnet_seq{1, 0, 0}));
    // the start element (last node) is left out; [2] is the path's idx
    EXPECT_EQ(r.reduced[1], (Tnet_seq_arr{{2, 3, 7}, {10, 5, 0}, {11, 2, 0}}));
}

TEST(StaPrePaths, AOneNodePathCountsButYieldsNoReducedPath) {
    const Result r = evaluate({path(2, {{20, 1}, {21, 1}}, 1), path(5, {{30, 4}}, 2)});
    EXPECT_EQ(r.a[1].idx, 2) << "heavier first";
    EXPECT_EQ(r.hist, (Fpga_utils::Tarr{5, 0, 0, 0, 0, 1}));
    ASSERT_EQ(r.reduced.size(), 2u);
    EXPECT_EQ(r.reduced[1], (Tnet_seq_arr{{1, 2, 1}, {20, 1, 0}}));
}

TEST(StaPrePaths, SortByWeightThenByTheElementsOfTheFirstWeightNodes) {
    // equal weights: the first differing element among the first w nodes
    // decides (smaller first); pins and nodes beyond w never do
    const Result r = evaluate({
        path(2, {{9, 1}, {4, 1}, {1, 1}}, 1),
        path(2, {{9, 3}, {3, 1}, {8, 1}}, 2),
        path(4, {{50, 1}, {51, 1}, {52, 1}, {53, 1}}, 3),
        path(1, {{2, 1}, {99, 1}}, 4),
        path(1, {{5, 1}, {1, 1}}, 5),
        path(2, {{7, 1}, {6, 1}, {9, 1}}, 6),
    });
    std::vector<int32_t> order;
    for (size_t i = 1; i < r.a.size(); ++i) order.push_back(r.a[i].idx);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 6, 2, 1, 4, 5}));
}

TEST(StaPrePaths, DuplicatePathsAreHiddenNextToEachOtherOrApart) {
    const Nodes a{{10, 5}, {11, 5}, {12, 1}};
    const Nodes a_pins{{10, 6}, {11, 5}, {12, 1}};  // a's elements, another pin: a tie in the sort
    struct Case {
        std::string name;
        std::vector<T_STA_rec> in;
        std::vector<bool> hide;
        size_t reduced;
    } cases[] = {
        {"identical, adjacent", {path(3, a, 1), path(3, a, 2)}, {false, true}, 2},
        {"a prefix of its predecessor", {path(3, a, 1), path(2, {{10, 5}, {11, 5}}, 2)}, {false, true}, 2},
        // the quicksort leaves the tie as [3, 2, 1]: the copies stand apart
        {"identical, apart", {path(3, a, 1), path(3, a_pins, 2), path(3, a, 3)}, {false, false, true}, 3},
    };
    for (Case& c : cases) {
        const Result r = evaluate(std::move(c.in));
        EXPECT_EQ(hidden(r.a), c.hide) << c.name;
        EXPECT_EQ(r.reduced.size(), c.reduced) << c.name;
        const T_STA_rec& last = r.a.back();
        if (last.hide) {
            EXPECT_EQ(tags(last), std::vector<int32_t>(last.n.size() - 1, 1)) << c.name;
        }
    }
}

TEST(StaPrePaths, AFullySharedPathIsHiddenThoughItDiffersFromItsNeighbour) {
    // path 3 runs over nodes of path 1 then of path 2
    const Result r = evaluate({path(5, {{1, 5}, {2, 5}, {3, 5}}, 1), path(4, {{4, 5}, {5, 5}, {6, 1}}, 2),
                               path(3, {{2, 5}, {5, 5}, {6, 1}}, 3), path(2, {{7, 5}, {2, 5}, {8, 1}}, 4)});
    EXPECT_EQ(hidden(r.a), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(tags(r.a[3]), (std::vector<int32_t>{1, 2, 2}));
    EXPECT_EQ(tags(r.a[4]), (std::vector<int32_t>{0, 1, 0}));
    // the histogram skips the hidden path and the last one
    EXPECT_EQ(r.hist, (Fpga_utils::Tarr{5, 0, 0, 0, 1, 1}));
    ASSERT_EQ(r.reduced.size(), 4u);
    EXPECT_EQ(r.reduced[3], (Tnet_seq_arr{{1, 2, 4}, {7, 5, 0}})) << "tagged (2,5) and the start are left out";
}

TEST(StaPrePaths, ARunContinuesOverNodesTaggedBeforeAndALaterPassOverwrites) {
    // path 2 has (3,5) and (4,1) tagged by path 1; its untagged (9,5) starts
    // a run in path 3 that goes on over them, so path 2 overwrites the tags
    const Result r = evaluate({path(9, {{1, 5}, {3, 5}, {4, 1}}, 1), path(8, {{9, 5}, {3, 5}, {4, 1}}, 2),
                               path(7, {{8, 5}, {9, 5}, {3, 5}, {4, 1}}, 3),
                               path(6, {{3, 5}, {4, 1}, {9, 5}}, 4)});
    EXPECT_EQ(tags(r.a[2]), (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(tags(r.a[3]), (std::vector<int32_t>{0, 2, 2, 2}));
    // here (3,5) and (4,1) keep path 1's tag: path 2's run starts after them
    EXPECT_EQ(tags(r.a[4]), (std::vector<int32_t>{1, 1, 2}));
    EXPECT_EQ(hidden(r.a), (std::vector<bool>{false, false, false, true}));
}

TEST(StaPrePaths, WeightZeroIsNeverCounted) {
    // every node in an adder chain: no weight, an empty histogram
    const Result r = evaluate({path(0, {{40, 12}, {41, 12}}, 1), path(0, {{60, 12}, {61, 1}}, 2),
                               path(0, {{70, 13}, {71, 1}}, 3)});
    EXPECT_TRUE(r.hist.empty());
    EXPECT_EQ(r.reduced.size(), 4u) << "weight 0 paths are still reduced";
}

TEST(StaPrePaths, ReducedPathsSortByWeightThenByElements) {
    const Result r = evaluate({path(0, {{40, 12}, {41, 12}, {42, 1}}, 1), path(2, {{30, 5}, {31, 5}, {32, 1}}, 2),
                               path(2, {{20, 5}, {33, 5}}, 3), path(1, {{50, 5}, {51, 1}}, 4),
                               path(0, {{60, 12}, {61, 1}}, 5)});
    EXPECT_EQ(r.hist, (Fpga_utils::Tarr{2, 1, 2}));
    std::vector<int32_t> idx;
    for (size_t i = 1; i < r.reduced.size(); ++i) idx.push_back(r.reduced[i][0][2]);
    EXPECT_EQ(idx, (std::vector<int32_t>{3, 2, 4, 1, 5}));
    EXPECT_EQ(r.reduced[2], (Tnet_seq_arr{{2, 2, 2}, {30, 5, 0}, {31, 5, 0}}));
}

// Step 6 as written: every untagged node of every path against every node
// of every later path.
void all_pairs(T_STA_inp_arr& a) {
    const int32_t n = Lib_fpga::path_count(a);
    auto same = [](const Tnet_seq& x, const Tnet_seq& y) { return x[0] == y[0] && x[1] == y[1]; };
    for (int32_t p = 1; p <= n; ++p) {
        Tnet_seq_arr& P = a[static_cast<size_t>(p)].n;
        const int32_t cp = P[0][0];
        for (int32_t s = 1; s <= cp; ++s) {
            if (P[static_cast<size_t>(s)][2] != 0) continue;
            for (int32_t i = p + 1; i <= n; ++i) {
                Tnet_seq_arr& I = a[static_cast<size_t>(i)].n;
                const int32_t ci = I[0][0];
                for (int32_t j = 1; j <= ci; ++j) {
                    if (!same(I[static_cast<size_t>(j)], P[static_cast<size_t>(s)])) continue;
                    I[static_cast<size_t>(j)][2] = p;
                    for (int32_t k = 1; j + k <= ci && s + k <= cp &&
                                        same(I[static_cast<size_t>(j + k)], P[static_cast<size_t>(s + k)]);
                         ++k)
                        I[static_cast<size_t>(j + k)][2] = p;
                }
            }
        }
    }
}

TEST(StaPrePaths, TagsFromTheNodeIndexEqualThoseOfTheAllPairsScan) {
    // few distinct nodes and paths built from shared runs, so that runs,
    // repeated nodes within a path and overwrites all occur
    std::mt19937 rng(42);
    int32_t differing_sets = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t elems = 2 + static_cast<int32_t>(rng() % 12);
        const int32_t n = 1 + static_cast<int32_t>(rng() % 25);
        std::vector<Nodes> made;
        T_STA_inp_arr a(1);
        for (int32_t i = 0; i < n; ++i) {
            Nodes nodes;
            const int32_t len = 1 + static_cast<int32_t>(rng() % 12);
            while (static_cast<int32_t>(nodes.size()) < len) {
                if (!made.empty() && rng() % 3 == 0) {
                    const Nodes& src = made[rng() % made.size()];
                    size_t from = rng() % src.size();
                    for (; from < src.size() && static_cast<int32_t>(nodes.size()) < len; ++from)
                        nodes.push_back(src[from]);
                } else {
                    nodes.push_back({1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(elems)),
                                     1 + static_cast<int32_t>(rng() % 3)});
                }
            }
            made.push_back(nodes);
            a.push_back(path(len, nodes, i + 1));
        }
        a[0].clk_ref = n;
        T_STA_inp_arr b = a;
        Fpga_sdf::tag_shared_nodes(a);
        all_pairs(b);
        bool overwritten = false;
        for (int32_t i = 1; i <= n; ++i) {
            ASSERT_EQ(tags(a[static_cast<size_t>(i)]), tags(b[static_cast<size_t>(i)]))
                << "trial " << trial << " path " << i;
            for (int32_t t : tags(a[static_cast<size_t>(i)])) overwritten = overwritten || t > 1;
        }
        differing_sets += overwritten;
    }
    EXPECT_GT(differing_sets, 100) << "the random sets should tag from many passes";
}

}  // namespace
