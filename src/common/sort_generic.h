// Sorting and binary search over arrays, parameterised by a comparator that
// returns true when its first argument sorts after the second.
// Ranges are lo..hi inclusive; callers of count-prefixed lists pass lo = 1.
#pragma once
#include <cstdint>
#include <utility>

#include "common/exceptions.h"

namespace Sort_generic {

namespace detail {
template <class Arr>
void check_range(const Arr& a, int32_t lo, int32_t hi) {
    if (lo < hi && (lo < 0 || static_cast<uint64_t>(hi) >= static_cast<uint64_t>(a.size())))
        throw Exceptions::RangeError("sort range outside the array");
}
}  // namespace detail

// Middle-pivot quicksort; not stable. The smaller part is sorted first by
// recursion and the larger one by the loop, which keeps the stack shallow and
// gives the same arrangement as recursing on both (the parts are disjoint).
template <class Arr, class Cmp>
void QuickSort(Arr& a, int32_t lo, int32_t hi, Cmp cmp) {
    detail::check_range(a, lo, hi);
    while (lo < hi) {
        auto pivot = a[static_cast<size_t>(lo + (hi - lo) / 2)];
        int32_t i = lo;
        int32_t j = hi;
        do {
            while (cmp(pivot, a[static_cast<size_t>(i)])) ++i;
            while (cmp(a[static_cast<size_t>(j)], pivot)) --j;
            if (i <= j) {
                using std::swap;
                swap(a[static_cast<size_t>(i)], a[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j) QuickSort(a, lo, j, cmp);
            lo = i;
        } else {
            if (i < hi) QuickSort(a, i, hi, cmp);
            hi = j;
        }
    }
}

// Binary search of key in the sorted range lo..hi. Never reports absence:
// the result is the first midpoint comparing equal, else the first index whose
// element sorts after the key, else hi; callers compare the element there.
template <class Arr, class T, class Cmp>
int32_t OnSorted(const Arr& a, const T& key, int32_t lo, int32_t hi, Cmp cmp) {
    detail::check_range(a, lo, hi);
    for (;;) {
        int32_t mid = static_cast<int32_t>((static_cast<int64_t>(lo) + hi) / 2);
        if (lo >= hi) return mid;
        if (cmp(key, a[static_cast<size_t>(mid)]))
            lo = mid + 1;
        else if (cmp(a[static_cast<size_t>(mid)], key))
            hi = mid;
        else
            return mid;
    }
}

// Stable: equal elements keep their order.
template <class Arr, class Cmp>
void BubbleSort(Arr& a, int32_t lo, int32_t hi, Cmp cmp) {
    detail::check_range(a, lo, hi);
    if (lo >= hi) return;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int32_t i = lo; i < hi; ++i) {
            if (cmp(a[static_cast<size_t>(i)], a[static_cast<size_t>(i) + 1])) {
                using std::swap;
                swap(a[static_cast<size_t>(i)], a[static_cast<size_t>(i) + 1]);
                changed = true;
            }
        }
    }
}

}  // namespace Sort_generic
