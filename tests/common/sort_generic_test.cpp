/*
 * Checks sorting and searching over inclusive index ranges, and the bit set of the hash unit. The
 * order is given by a predicate that tells whether the first element belongs after the second.
 * Where equal keys matter, items carry their original position, so comparing whole vectors also
 * compares the arrangement of ties.
 */
#include "common/sort_generic.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "common/hash.h"

namespace {

using Item = std::pair<int, int>;  // key, original position
// Strict comparison: equal keys must give false, or the scans in the reference sort could run past
// the pivot.
bool by_key(const Item& a, const Item& b) { return a.first > b.first; }
bool int_after(const int& a, const int& b) { return a > b; }

// Plain recursive form (recursing on the left part first), to check that the
// production sort leaves equal keys in exactly the same arrangement.
void reference_quicksort(std::vector<Item>& a, int lo, int hi) {
    if (lo >= hi) return;
    // Copied, because the swaps below may move the pivot element out of its place.
    Item pivot = a[(lo + hi) / 2];
    int i = lo, j = hi;
    do {
        while (by_key(pivot, a[i])) ++i;
        while (by_key(a[j], pivot)) --j;
        // Both scans stop at keys equal to the pivot, so equal items are swapped too; this is what
        // fixes the arrangement of ties.
        if (i <= j) std::swap(a[i++], a[j--]);
    } while (i <= j);
    if (lo < j) reference_quicksort(a, lo, j);
    if (i < hi) reference_quicksort(a, i, hi);
}

TEST(SortGeneric, QuickSortArrangesTiesLikeTheRecursiveForm) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        int n = 1 + static_cast<int>(rng() % 60);
        std::vector<Item> a(n + 1);
        // At most 60 items share six keys, so ties are frequent. Index 0 lies outside the sorted
        // range.
        for (int k = 1; k <= n; ++k) a[k] = {static_cast<int>(rng() % 6), k};
        std::vector<Item> ref = a;
        Sort_generic::QuickSort(a, 1, n, by_key);
        reference_quicksort(ref, 1, n);
        // Items compare by key and position, so a different arrangement of equal keys fails here.
        ASSERT_EQ(a, ref) << "round " << round;
        for (int k = 1; k < n; ++k) ASSERT_LE(a[k].first, a[k + 1].first);
    }
}

TEST(SortGeneric, QuickSortLeavesEmptyAndSingleRangesAlone) {
    std::vector<int> a{9, 3, 1};
    Sort_generic::QuickSort(a, 1, 1, int_after);
    Sort_generic::QuickSort(a, 2, 1, int_after);
    EXPECT_EQ(a, (std::vector<int>{9, 3, 1}));
    Sort_generic::QuickSort(a, 0, 2, int_after);
    EXPECT_EQ(a, (std::vector<int>{1, 3, 9}));
}

TEST(SortGeneric, QuickSortHandlesLargeSortedAndEqualInput) {
    std::vector<int> a(200001);
    // Gives 5, 1, 2, 5, 4, 5, 5, 7, 8 and so on: an ascending run with a third of its places
    // overwritten by one key.
    for (size_t k = 0; k < a.size(); ++k) a[k] = static_cast<int>(k % 3 == 0 ? 5 : k);
    Sort_generic::QuickSort(a, 0, static_cast<int32_t>(a.size()) - 1, int_after);
    for (size_t k = 1; k < a.size(); ++k) ASSERT_LE(a[k - 1], a[k]);
}

TEST(SortGeneric, RangeOutsideTheArrayThrows) {
    std::vector<int> a{1, 2};
    // The upper bound is inclusive, so 2 is already one past the last index of a two-element
    // vector.
    EXPECT_THROW(Sort_generic::QuickSort(a, 0, 2, int_after), Exceptions::RangeError);
}

TEST(SortGeneric, OnSortedResults) {
    std::vector<int> a{0, 10, 20, 20, 30, 40};  // element 0 unused
    struct Case { int key, lo, hi, want; };
    // The result is a position, not proof of a match: 25 and 30 both give 4, so a caller has to
    // compare the element found with its key.
    const Case cases[] = {
        {15, 1, 0, 0},   // empty range: mid of 1..0
        {99, 3, 3, 3},   // one element: lo whatever the key
        {99, 1, 5, 5},   // larger than all: hi
        {-5, 1, 5, 1},   // smaller than all: lo
        {25, 1, 5, 4},   // absent: first element sorting after it
        {30, 1, 5, 4},
        {10, 1, 5, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sort_generic::OnSorted(a, c.key, c.lo, c.hi, int_after), c.want) << c.key;
    // With duplicates the search may stop at either 20.
    int got = Sort_generic::OnSorted(a, 20, 1, 5, int_after);
    EXPECT_TRUE(got == 2 || got == 3);
}

TEST(SortGeneric, BubbleSortIsStable) {
    // descending by count; equal counts keep their order
    std::vector<Item> a{{0, 0}, {3, 1}, {5, 2}, {3, 3}};
    // The reversed comparison gives descending order; as it is strict, the two items with key 3
    // are not exchanged.
    Sort_generic::BubbleSort(a, 1, 3, [](const Item& x, const Item& y) { return x.first < y.first; });
    EXPECT_EQ(a, (std::vector<Item>{{0, 0}, {5, 2}, {3, 1}, {3, 3}}));
}

TEST(Hash, BitSetCoversZeroToN) {
    // The argument is the highest index, not a count, so 0 still needs one word.
    Hash::init_bool_hash(0);
    EXPECT_EQ(Hash::state.bool_hash_arr.size(), 1u);
    Hash::set_bool_hash(31);
    EXPECT_TRUE(Hash::test_bool_hash(31));
    EXPECT_FALSE(Hash::test_bool_hash(30));
    Hash::init_bool_hash(64);
    // A new init clears earlier bits: 31 was set before and lies within the new range too.
    EXPECT_FALSE(Hash::test_bool_hash(31));
    Hash::set_bool_hash(64);
    Hash::res_bool_hash(64);
    EXPECT_FALSE(Hash::test_bool_hash(64));
    Hash::reset();
}

}  // namespace
