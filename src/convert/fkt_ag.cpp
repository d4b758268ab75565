/*
 * Cuts the inner text out of the first bracket group of an expression, and sorts and searches the
 * import's tables by net name, component number or component name. The three finders share one
 * scan and differ in their characters and in whether a missing opening character ends it. The
 * tables are 1-based with the count in entry 0, and that count is clamped to the array before use.
 * A search relies on its table having been sorted by the same key beforehand and does not check
 * this.
 */
#include "convert/fkt_ag.h"

#include <algorithm>

#include "common/sort_generic.h"

namespace Fkt_ag {

namespace {

// scan_without_open: the "{" and "/" forms scan from the text's start even
// when the open character is absent; callers of those forms rely on it.
std::string extract(std::string_view s, char open, char close, bool scan_without_open,
                    int& anf, int& ende) {
    const std::size_t first = s.find(open);
    const std::size_t a = first == std::string_view::npos ? 0 : first + 1;  // 1-based
    anf = 0;
    ende = 0;
    if (a == 0 && !scan_without_open) return std::string(s);
    int depth = 1;
    std::size_t i = a + 1;
    while (depth > 0 && i <= s.size()) {
        const char c = s[i - 1];
        if (c == open)
            depth += 1;
        else if (c == close)
            depth -= 1;
        i += 1;
    }
    if (depth != 0) return std::string(s);
    // The scan has stepped one past the closing character, hence i - 2 for the last inner
    // position: "a(b)c" has a = 2, stops with i = 5 and gives the range 3..3. An empty pair "()"
    // gives 2..1, so anf = 0, not an empty result, is the sign that no group was found.
    anf = static_cast<int>(a + 1);
    ende = static_cast<int>(i - 2);
    return std::string(s.substr(a, i - 2 - a));
}

}  // namespace

const std::array<std::string, 16> FehlerMeldung{
    "File is probably not complete!",
    "File does not seem to have Verilog format!",
    "File could not be opened. Path or name is wrong! ",
    "Corresponding Input / Output was not found!",
    "unknown component",
    "Transfer parameter could not be determined.",
    "Input / output does not match the component.",
    "Error reading the ref file",
    "Input is driven by several pins - abort!",
    "Renamed signal could not be assigned!",
    "Signal could not be assigned to input or output!",
    "Buffer and pullup could not be replaced.",
    "Inputs / outputs of combined component not complete!",
    "Error reorganizing components.",
    "Empty 12",
    "Empty 13",
};

namespace {

// A count in entry 0 beyond the array is cut to the last index, and an array without entry 0
// counts as empty.
int32_t used(const Twire_arr& arr) {
    if (arr.empty()) return 0;
    return static_cast<int32_t>(std::min<uint64_t>(arr[0].comp, arr.size() - 1));
}

// First index lo..n whose key equals the key, by binary search over a range
// sorted ascending by less; -1 when absent.
template <class Arr, class Key, class Less, class Eq>
int32_t first_of(const Arr& arr, int32_t n, const Key& key, Less less, Eq eq) {
    int32_t lo = 1;
    int32_t hi = n;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (less(arr[static_cast<size_t>(mid)], key))
            lo = mid + 1;
        else
            hi = mid;
    }
    // With n below 1 entry 1 may not exist, so the count is tested before the entry is read. Keys
    // 3, 5, 5, 9 searched for 5 narrow 1..4 to 1..2 and then 2..2, which is the first of the
    // duplicates.
    if (n < 1 || !eq(arr[static_cast<size_t>(lo)], key)) return -1;
    return lo;
}

}  // namespace

void SORT_wire(Twire_arr& arr) {
    Sort_generic::QuickSort(arr, 1, used(arr), [](const Twire& a, const Twire& b) { return a.wire > b.wire; });
}

void SORT_comp(Twire_arr& arr) {
    Sort_generic::QuickSort(arr, 1, used(arr), [](const Twire& a, const Twire& b) { return a.comp > b.comp; });
}

int32_t BINAERSUCHE(const Twire_arr& arr, std::string_view key) {
    return first_of(
        arr, used(arr), key, [](const Twire& e, std::string_view k) { return std::string_view(e.wire) < k; },
        [](const Twire& e, std::string_view k) { return e.wire == k; });
}

int32_t BINAERSUCHE_KOMP(const Twire_arr& arr, uint64_t key) {
    return first_of(
        arr, used(arr), key, [](const Twire& e, uint64_t k) { return e.comp < k; },
        [](const Twire& e, uint64_t k) { return e.comp == k; });
}

int32_t BINAERSUCHE_KOMP_NAME(const TComponent_arr& arr, std::string_view key) {
    const int32_t n = arr.empty() ? 0 : std::min<int32_t>(arr[0].nr, static_cast<int32_t>(arr.size()) - 1);
    return first_of(
        arr, n, key, [](const TComponent& e, std::string_view k) { return std::string_view(e.name) < k; },
        [](const TComponent& e, std::string_view k) { return e.name == k; });
}

std::string extract_ausdruck_rund_kl(std::string_view s, int& anf, int& ende) {
    return extract(s, '(', ')', false, anf, ende);
}

std::string extract_ausdruck_geschw_kl(std::string_view s, int& anf, int& ende) {
    return extract(s, '{', '}', true, anf, ende);
}

std::string extract_ausdruck_slash(std::string_view s, int& anf, int& ende) {
    return extract(s, '/', '\\', true, anf, ende);
}

}  // namespace Fkt_ag
