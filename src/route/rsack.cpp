/*
 * Finds, for a straight run of a given even length, the hop sequences with the fewest hops, once
 * from a big and once from a small box, and keeps the best and its runners-up in the shared state.
 * size_tables copies the router's hop lengths and sizes the tables and has to come first;
 * ensure_length then runs the search for a length not yet filled. run_rucksack bounds that search
 * with a greedy count, and fill stores what it found. The permutation functions reorder a sequence
 * without changing the box type any hop starts from, drawing on the program's shared random
 * generator.
 */
#include "route/rsack.h"

#include <algorithm>
#include <utility>

#include "chip/fpga_generic.h"
#include "netlist/caeconst.h"
#include "common/console.h"
#include "common/exceptions.h"
#include "route/fpga_route.h"

namespace Rsack {

namespace {

// The best sequence and nine alternatives: fill reads up to slot alt_rows - 1, so this must not
// drop below alt_rows.
constexpr int32_t aListIndex = 10;

// The search in progress: the hops taken so far and the best sequences found.
struct Search {
    Search(const Fpga_route::Tforw_arr& b, const Fpga_route::Tforw_arr& s) : big(b), sml(s) {}
    const Fpga_route::Tforw_arr& big;
    const Fpga_route::Tforw_arr& sml;
    int32_t length = 0;
    int32_t max_number_of_mux = 0;
    std::vector<int32_t> hops;
    TBestPath aList = TBestPath(aListIndex, BestPath{no_path, {}});

    // Each call either gives up the current hop of its box type by lowering the index, or takes it
    // and keeps the index so that it can be taken again. Hops leaving one box type thus come in
    // falling index order, and their other orders are left to permute.
    void run(int32_t indexA, int32_t indexB, int32_t length_sum, bool SB_big) {
        const auto count_mux = static_cast<int32_t>(hops.size());
        if (count_mux > max_number_of_mux) return;
        if (length_sum == length) {
            // Each find replaces the first worse entry: the list stays sorted
            // by hop count and the earliest of the fewest stays first.
            for (BestPath& e : aList)
                if (e.count_mux > count_mux) {
                    // The entry is overwritten and nothing shifts down: with counts 5 and 7 held,
                    // a find of 6 gives 5 and 6, and a later 4 gives 4 and 6.
                    e.count_mux = count_mux;
                    e.result_arr = hops;
                    break;
                }
            return;
        }
        if (length_sum > length) return;
        // Entry 0 of a hop table is the index of its last hop and entry 1 is not used as a hop, so
        // hop indexes start at 2.
        if (SB_big ? indexA < 2 : indexB < 2) return;
        if (SB_big) {
            const int32_t h = big[static_cast<size_t>(indexA)];
            run(indexA - 1, indexB, length_sum, SB_big);
            hops.push_back(h);
            run(indexA, indexB, length_sum + h, getSBState(h, SB_big));
            hops.pop_back();
        } else {
            const int32_t h = sml[static_cast<size_t>(indexB)];
            run(indexA, indexB - 1, length_sum, SB_big);
            hops.push_back(h);
            run(indexA, indexB, length_sum + h, getSBState(h, SB_big));
            hops.pop_back();
        }
    }
};

[[noreturn]] void insertion_failed() {
    Console::writeln("Fatal Error! Rucksack table insertion failed!");
    Caeconst::halt_procedure(4);
}

// fixed has to be the number of hops in prefix, so that count_mux matches the size of result_arr:
// a prefix of 7 and a found rest of 6 give 13.
void store(BestPath& slot, const std::vector<int32_t>& prefix, const BestPath& found, int32_t fixed) {
    slot.result_arr = prefix;
    slot.result_arr.insert(slot.result_arr.end(), found.result_arr.begin(), found.result_arr.end());
    slot.count_mux = found.count_mux + fixed;
}

// Searches one length from one box type and fills the best entry and the
// alternatives' rows at that length.
void fill(int32_t length, int32_t searched, bool from_big, int32_t bound, const std::vector<int32_t>& prefix,
          int32_t fixed, TBestPath& best, std::array<TBestPath, alt_rows>& alts) {
    Search s(state.hops_big, state.hops_sml);
    s.length = searched;
    s.max_number_of_mux = bound;
    s.run(state.hops_big[0], state.hops_sml[0], 0, from_big);
    // No sequence within the bound adds up to the length, so there is nothing to store and the run
    // ends.
    if (s.aList[0].count_mux == no_path) insertion_failed();
    const auto L = static_cast<size_t>(length);
    store(best.at(L), prefix, s.aList[0], fixed);
    // at() checks the length against every row, which keeps the plain indexing of the loop below
    // in range.
    for (auto& row : alts) row.at(L).result_arr = prefix;
    for (size_t r = 0; r + 1 < alt_rows; ++r) {
        // Slot 0 is the best, so row r takes slot r + 1. The list fills from the front, so the
        // first empty slot ends it; the rows behind the no_path mark hold just the prefix and get
        // no count here.
        if (s.aList[r + 1].count_mux == no_path) {
            alts[r][L].count_mux = no_path;
            break;
        }
        store(alts[r][L], prefix, s.aList[r + 1], fixed);
    }
}

// Hops of the greedy walk over dist with the hop lengths big and sml.
int32_t greedy_with(const Fpga_route::Tforw_arr& big, const Fpga_route::Tforw_arr& sml, int32_t dist, bool SB_big) {
    auto table = [&](bool b) -> const Fpga_route::Tforw_arr& { return b ? big : sml; };
    int32_t count = 0;
    int32_t idx = std::max(big[0], sml[0]);
    // Takes the longest hop that fits as often as it fits, then goes down one index. With hops 2,
    // 4 and 8 in both tables a distance of 14 takes 8, 4 and 2 and counts 3. A remainder that no
    // hop fits is not reported, so the count is an estimate.
    while (idx >= 2) {
        int32_t mux_dist = table(SB_big)[static_cast<size_t>(idx)];
        while (dist >= mux_dist) {
            ++count;
            dist -= mux_dist;
            // Such a hop lands on the other box type, as in getSBState, so the walk restarts at
            // the top of that box's table.
            if (mux_dist % 4 != 0) {
                SB_big = !SB_big;
                idx = table(SB_big)[0];
                mux_dist = table(SB_big)[static_cast<size_t>(idx)];
            }
        }
        --idx;
        if (dist <= 1) break;
    }
    return count;
}

}  // namespace

void reset() { state = State{}; }

// Reads the router's own tables and not the copies in state, so it does not depend on size_tables.
int32_t greedy(int32_t dist, bool SB_big) {
    const auto& fs = Fpga_route::state;
    return greedy_with(fs.MUX_offs_big_forw, fs.MUX_offs_sml_forw, dist, SB_big);
}

void run_rucksack(int32_t length) {
    const auto& hb = state.hops_big;
    const auto& hs = state.hops_sml;
    bool reduce_length = false;
    int32_t fixed_big = 0, fixed_sml = 0;
    int32_t length_big = length, length_sml = length;
    const int32_t longest_offs = std::max(hb[static_cast<size_t>(hb[0])], hs[static_cast<size_t>(hs[0])]);
    std::vector<int32_t> prefix_big, prefix_sml;
    // Long runs: a fixed prefix of longest hops, only the rest is searched.
    if (length > 256 && getSBState(longest_offs, true)) {
        reduce_length = true;
        // At least 128 stays for the search. With a longest hop of 24 and a length of 300,
        // fixed_big is 172 / 24 = 7 and covers 168, leaving 132 from a big box and 130 from a
        // small one after its hop of 2. The longest hop is a multiple of 4 here, so the prefix
        // never changes the box type.
        fixed_big = (length - 128) / longest_offs;
        fixed_sml = fixed_big + 1;
        prefix_big.assign(static_cast<size_t>(fixed_big), longest_offs);
        prefix_sml = prefix_big;
        prefix_sml.insert(prefix_sml.begin(), 2);
        length_big = length - fixed_big * longest_offs;
        length_sml = length_big - 2;
    }
    // The margin over the greedy count leaves room for an exact sum and for alternatives. Too
    // small a bound can end the run in insertion_failed, while a larger one makes the recursion
    // grow fast.
    const int32_t bound_big = greedy_with(hb, hs, length_big, true) + 3;
    const int32_t bound_sml = greedy_with(hb, hs, length_sml, true) + 5;
    fill(length, length_big, true, bound_big, prefix_big, fixed_big, state.best_paths_big, state.alt_paths_big);
    // After the prefix's hop of 2 a small-box run goes on from a big box.
    fill(length, length_sml, reduce_length, bound_sml, prefix_sml, fixed_sml, state.best_paths_sml,
         state.alt_paths_sml);
}

namespace {

// Tables for lengths 0 .. M + 2 with the router's hop lengths; the entries of
// lengths both sizes hold are kept.
void size_tables(int32_t M) {
    const auto& fs = Fpga_route::state;
    // Stored sequences hold only for the hop lengths they were searched with, so a change in
    // either table drops them all.
    if (state.hops_big != fs.MUX_offs_big_forw || state.hops_sml != fs.MUX_offs_sml_forw) {
        state = State{};
        state.hops_big = fs.MUX_offs_big_forw;
        state.hops_sml = fs.MUX_offs_sml_forw;
    }
    // M = 10 gives 13 entries, 0 to 12. The tables and filled must share this size, because
    // ensure_length tests a length against filled alone.
    const auto n = static_cast<size_t>(std::max(0, M + 3));
    state.best_paths_big.resize(n);
    state.best_paths_sml.resize(n);
    for (auto& r : state.alt_paths_big) r.resize(n);
    for (auto& r : state.alt_paths_sml) r.resize(n);
    state.filled.resize(n, 0);
    state.built_for = M;
    if (Fpga_generic::options._debug)
        for (int32_t length = 0; length <= M + 2; length += 2)
            Console::writeln("calculate rucksack table for the length of: " + std::to_string(length));
}

}  // namespace

void ensure_length(int32_t length) {
    // A negative, odd or too large length is passed over without a message, and its entry stays
    // unsearched.
    if (length < 0 || length % 2 != 0 || static_cast<size_t>(length) >= state.filled.size()) return;
    if (state.filled[static_cast<size_t>(length)] != 0) return;
    run_rucksack(length);
    state.filled[static_cast<size_t>(length)] = 1;
}

void init_rucksack_size(int32_t M) {
    size_tables(M);
    for (int32_t length = 0; length <= M + 2; length += 2) ensure_length(length);
}

void init_rucksack(Fpga_generic::PTFPGA_generic nl) {
    if (Fpga_generic::options._debug) Console::writeln("start init rucksack");
    size_tables(std::max(nl->xsize, nl->ysize));
}

BestPath permute(const BestPath& input, int32_t seq, int32_t seed, bool sb_big) {
    // An empty slot's count of 10000 is cut to the hops it really holds. The result's count_mux
    // stays 0; its hop count is the size of result_arr.
    const auto n = static_cast<size_t>(std::clamp<int32_t>(input.count_mux, 0, static_cast<int32_t>(input.result_arr.size())));
    BestPath out;
    out.result_arr.assign(input.result_arr.begin(), input.result_arr.begin() + static_cast<std::ptrdiff_t>(n));
    permute_in_place(out.result_arr, 0, n, seq, seed, sb_big);
    return out;
}

void permute_in_place(std::vector<int32_t>& hops, size_t from, size_t n, int32_t seq, int32_t seed, bool sb_big) {
    // This reseeds the generator for all its users, not just for this call.
    if (seed != 0) Fpga_generic::state.RandSeed = static_cast<uint32_t>(seed);
    // Subtracting after from is known to be in range avoids the wraparound that from + n could
    // have.
    if (from > hops.size() || n > hops.size() - from)
        throw Exceptions::RangeError("hops " + std::to_string(from) + ".." + std::to_string(from + n) + " of " +
                                     std::to_string(hops.size()));
    // Class of a hop: the type of the box it lands on and whether its length
    // is a multiple of 4; hops change places only within their class.
    std::vector<int32_t>& cls = state.perm_cls;
    cls.resize(n);
    bool box = sb_big;
    // Goes back from the last hop, because sb_big describes the end of the run. The class fixes
    // the type a hop lands on and whether it changes type, and so also the type it starts from.
    // Hops 4, 8, 2 ending at a big box get classes 1, 1, 2, so 4 and 8 may swap and 2 stays.
    for (size_t k = n; k-- > 0;) {
        const bool four = hops[from + k] % 4 == 0;
        cls[k] = (four ? 0 : 2) + (box ? 0 : 1);
        if (!four) box = !box;
    }
    auto& groups = state.perm_groups;
    for (auto& g : groups) g.clear();
    for (size_t k = 0; k < n; ++k) groups[static_cast<size_t>(cls[k])].push_back(hops[from + k]);
    // Each group is shuffled seq + 1 times, and not at all for a negative seq. The groups share
    // one generator, so their order decides what a given seed produces.
    for (auto& g : groups)
        for (int32_t t = 0; t <= seq; ++t)
            for (size_t i = g.size(); i-- > 1;) {
                const size_t rdm = Fpga_generic::Random(static_cast<uint32_t>(i));
                std::swap(g[rdm], g[i]);
            }
    std::array<size_t, 4> next{};
    for (size_t k = 0; k < n; ++k) {
        const auto c = static_cast<size_t>(cls[k]);
        hops[from + k] = groups[c][next[c]++];
    }
}

}  // namespace Rsack
