// The on-demand fabric table: reads leave cells unmade, writes make them
// from their start values, a reset of the same bounds keeps them made and
// at their start, and references survive resets and moves.
#include "chip/fpga_generic_sparse.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Fpga_generic::TSparseGrid;

struct Cell {
    int32_t v = 0;
    std::vector<int32_t> list;  // not trivially copyable, as the output multiplexers
};

// Kind 1 (start 7, a list of one) where x + y is odd, kind 0 (start 0) elsewhere.
void init_parity(TSparseGrid<Cell>& g, int32_t lo, int32_t hi) {
    g.init(lo, hi, lo, hi, {Cell{0, {}}, Cell{7, {1}}},
           [](int32_t x, int32_t y) { return static_cast<size_t>(((x + y) % 2 + 2) % 2); });
}

TEST(SparseGrid, ReadsGiveStartValuesWithoutMakingCells) {
    TSparseGrid<Cell> g;
    init_parity(g, -1, 4);
    const auto& c = std::as_const(g);
    EXPECT_EQ(c(-1, 0).v, 7);
    EXPECT_EQ(c(0, 0).v, 0);
    EXPECT_EQ(c[2][3].list, std::vector<int32_t>{1});
    EXPECT_EQ(g.made_count(), 0u);
    EXPECT_TRUE(g.contains(-1, -1));
    EXPECT_TRUE(g.contains(4, 4));
    EXPECT_FALSE(g.contains(5, 0));
    EXPECT_FALSE(g.contains(0, -2));
    EXPECT_THROW(c(5, 0), Exceptions::RangeError);
    EXPECT_THROW(g(0, -2), Exceptions::RangeError);
    EXPECT_EQ(g.made_count(), 0u);
}

TEST(SparseGrid, WritesMakeCellsFromTheirStartAndResetKeepsThem) {
    TSparseGrid<Cell> g;
    init_parity(g, 0, 9);
    Cell& a = g(3, 4);  // odd: starts as 7
    EXPECT_EQ(a.v, 7);
    a.v = 11;
    a.list.push_back(5);
    g[2][2].v = 12;
    EXPECT_TRUE(g.made(3, 4));
    EXPECT_FALSE(g.made(4, 3));
    EXPECT_EQ(std::as_const(g)(3, 4).v, 11);
    // the same bounds again: made cells back at their start, still made, same place
    init_parity(g, 0, 9);
    EXPECT_EQ(g.made_count(), 2u);
    EXPECT_EQ(&g(3, 4), &a);
    EXPECT_EQ(a.v, 7);
    EXPECT_EQ(a.list, std::vector<int32_t>{1});
    EXPECT_EQ(std::as_const(g)(2, 2).v, 0);
    // new start values reach made and unmade cells alike
    g.init(0, 9, 0, 9, {Cell{3, {}}}, [](int32_t, int32_t) { return size_t{0}; });
    EXPECT_EQ(a.v, 3);
    EXPECT_EQ(std::as_const(g)(5, 5).v, 3);
    // other bounds start afresh
    g.init(0, 4, 0, 9, {Cell{}}, [](int32_t, int32_t) { return size_t{0}; });
    EXPECT_EQ(g.made_count(), 0u);
    EXPECT_THROW(g.init(0, 1, 0, 1, {Cell{}}, [](int32_t, int32_t) { return size_t{1}; }), Exceptions::RangeError);
}

TEST(SparseGrid, MadeCellsVisitedInOrderOfXThenY) {
    TSparseGrid<Cell> g;
    init_parity(g, -1, 6);
    const std::vector<std::pair<int32_t, int32_t>> order = {{5, 1}, {-1, 6}, {2, 2}, {-1, -1}, {2, 0}};
    for (const auto& [x, y] : order) g(x, y).v = 10 * x + y;
    std::vector<std::pair<int32_t, int32_t>> seen;
    std::as_const(g).for_each_made([&](int32_t x, int32_t y, const Cell& c) {
        seen.emplace_back(x, y);
        EXPECT_EQ(c.v, 10 * x + y);
    });
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{-1, -1}, {-1, 6}, {2, 0}, {2, 2}, {5, 1}}));
    // a cell made while visiting is kept, not visited
    int32_t visits = 0;
    g.for_each_made([&](int32_t x, int32_t, Cell&) {
        ++visits;
        if (x == -1) g(0, 0).v = 1;
    });
    EXPECT_EQ(visits, 5);
    EXPECT_EQ(g.made_count(), 6u);
}

TEST(SparseGrid, MovedTableKeepsItsCellsInPlace) {
    TSparseGrid<Cell> g;
    init_parity(g, 0, 3);
    Cell& a = g(1, 2);
    a.v = 42;
    TSparseGrid<Cell> h = std::move(g);
    EXPECT_EQ(&h(1, 2), &a);
    EXPECT_EQ(h(1, 2).v, 42);
    EXPECT_EQ(std::as_const(h)(0, 1).v, 7);
    g = std::move(h);
    EXPECT_EQ(&g(1, 2), &a);
}

}  // namespace
