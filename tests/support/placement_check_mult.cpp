// Multiplier arrays of a placement: one rigid block per array, every cell
// fixed, the adder chain of the last column inside that column.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/placement_check.h"

namespace TestSupport {

// Takes each array's position from its first cell that lies on exactly one site and measures the
// other cells against it. The cell's row and column are subtracted from its site to get a
// reference corner, from which the expected site of every later cell follows. The same corner
// gives the x of the last column, to which the elements of the adder chain are compared. The
// result is a list of fault texts, empty when there are no arrays.
std::vector<std::string> check_mult_blocks(const CdfFile& cdf, const PlacementFacts& facts) {
    std::vector<std::string> faults;
    if (facts.mults.empty()) return faults;
    using Site = std::pair<int32_t, int32_t>;
    // A set of sites for each element: an element in both layers of one site still counts as
    // placed once, one on two sites does not.
    std::map<int32_t, std::set<Site>> sites_of;
    for (const CdfSite& s : cdf.sites) {
        if (s.layer1 > 0) sites_of[s.layer1].insert({s.x, s.y});
        if (s.layer2 > 0) sites_of[s.layer2].insert({s.x, s.y});
    }
    auto at = [](Site s) { return "(" + std::to_string(s.first) + ", " + std::to_string(s.second) + ")"; };
    auto site_of = [&](int32_t e) -> std::optional<Site> {
        const auto it = sites_of.find(e);
        if (it == sites_of.end() || it->second.size() != 1) return std::nullopt;
        return *it->second.begin();
    };
    auto fixed = [&](int32_t e) {
        return e > 0 && static_cast<size_t>(e) < facts.elements.size() && facts.elements[static_cast<size_t>(e)].fixed;
    };
    for (size_t i = 0; i < facts.mults.size(); ++i) {
        const auto& b = facts.mults[i];
        const std::string name = "multiplier " + std::to_string(i + 1);
        std::optional<Site> low;  // (xl, yl)
        for (size_t r = 1; r < b.cells.size(); ++r)
            for (size_t c = 1; c < b.cells[r].size() && static_cast<int32_t>(c) <= b.columns; ++c) {
                const int32_t e = b.cells[r][c];
                // Zero or a negative number marks a position without a cell.
                if (e <= 0) continue;
                const std::string what = name + ": cell (" + std::to_string(r) + ", " + std::to_string(c) + ") element " +
                                         std::to_string(e);
                if (!fixed(e)) faults.push_back(what + " is not fixed");
                const auto p = site_of(e);
                if (!p) {
                    faults.push_back(what + " is on no single site");
                    continue;
                }
                const int32_t ci = static_cast<int32_t>(c), ri = static_cast<int32_t>(r);
                // Row 2 lies at yl and row 1 one below it. Cell (2, 3) at (10, 20) gives low = (8,
                // 20), so cell (1, 1) is wanted at (8, 19). Since the first placed cell sets low,
                // it matches itself, and if that cell is the displaced one the faults appear at
                // the others.
                if (!low) low = Site{p->first - ci + 1, p->second - ri + 2};
                const Site want{low->first + ci - 1, low->second + ri - 2};
                if (*p != want) faults.push_back(what + " at " + at(*p) + ", its block needs " + at(want));
            }
        // Without a placed cell there is no column to compare with, and a chain number of 0 or
        // less means no chain.
        if (!low || b.chain <= 0) continue;
        if (static_cast<size_t>(b.chain) >= facts.chains.size()) {
            faults.push_back(name + ": adder chain " + std::to_string(b.chain) + " does not exist");
            continue;
        }
        // With low at x = 8 and 3 columns this is 10, the x of the cells with c = 3.
        const int32_t column = low->first + b.columns - 1;
        for (const int32_t e : facts.chains[static_cast<size_t>(b.chain)]) {
            const auto p = site_of(e);
            // Only x is compared. A chain element that is not on exactly one site is passed over
            // here.
            if (p && p->first != column)
                faults.push_back(name + ": adder chain element " + std::to_string(e) + " at " + at(*p) +
                                 " is outside the last column " + std::to_string(column));
        }
    }
    return faults;
}

}  // namespace TestSupport
