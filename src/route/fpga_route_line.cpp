// Straight runs: a chain of switch-box multiplexers on one plane, all driving
// the same way, whose hops come from the hop tables; tested, then occupied.
#include <cstdlib>

#include "route/fpga_route_lists.h"
#include "route/rsack.h"

namespace Fpga_route {

namespace {

// l := the count-prefixed hops of p, reusing l's storage.
void hop_list(const Rsack::BestPath& p, Lib_fpga::Tarr_lint& l) {
    // A negative count_mux copies no hops, and a count above the stored hops copies just those
    // there are; l[0] takes count_mux unchanged either way.
    const auto n = std::min(static_cast<size_t>(std::max(0, p.count_mux)), p.result_arr.size());
    l.assign(1, p.count_mux);
    l.insert(l.end(), p.result_arr.begin(), p.result_arr.begin() + static_cast<std::ptrdiff_t>(n));
}

// The number of the last usable candidate row, which gen_rucksack_m1m2 leaves in a[0][0]; 0 means
// there is none.
int32_t candidates(const Tdist_arr& a) { return a.empty() || a[0].empty() ? 0 : a[0][0]; }

}  // namespace

void TFPGA_route::best_rucksack(int32_t /*netindex*/, int32_t /*outpin*/, int32_t /*inpin*/, int32_t /*dir*/,
                                Tpos& drive_pos, Tpos dest_pos, Tdist_arr& dist_arr) {
    // On a straight run one of dx and dy is 0, so the size of their sum is the length: from (3, 5)
    // to (3, 1) it is |0 - 4| = 4.
    const int32_t dx = dest_pos.x - drive_pos.x, dy = dest_pos.y - drive_pos.y;
    gen_rucksack(drive_pos, std::abs(dx + dy), dist_arr);
}

void TFPGA_route::gen_rucksack(Tpos drive_pos, int32_t dist, Tdist_arr& dist_arr) {
    gen_rucksack_m1m2(drive_pos, dist, dist_arr);
}

// Puts the best sequence in row 1, the alternatives in rows 2 to 9 and the number of the last one
// in dist_arr[0][0]. The box at drive_pos alone decides between the big and the small tables.
void TFPGA_route::gen_rucksack_m1m2(Tpos drive_pos, int32_t dist, Tdist_arr& dist_arr) {
    const bool sb_big = Fpga_generic::SB_big_exists(drive_pos.x, drive_pos.y);
    const auto& best = sb_big ? Rsack::state.best_paths_big : Rsack::state.best_paths_sml;
    const auto& alts = sb_big ? Rsack::state.alt_paths_big : Rsack::state.alt_paths_sml;
    // A length the tables do not reach has no sequence at all (not the empty one).
    if (dist < 0 || static_cast<size_t>(dist) >= best.size()) {
        dist_arr.assign(1, Lib_fpga::Tarr_lint{0});
        return;
    }
    Rsack::ensure_length(dist);
    const auto L = static_cast<size_t>(dist);
    // the lists keep their storage from call to call
    dist_arr.resize(2);
    hop_list(best[L], dist_arr[1]);
    dist_arr[0].assign(1, 1);
    if (best[L].count_mux == 0) return;
    for (int32_t idx = 2; idx <= 9; ++idx) {
        dist_arr.resize(static_cast<size_t>(idx) + 1);
        const Rsack::BestPath& p = alts[static_cast<size_t>(idx) - 2][L];
        // The first missing alternative ends the list: if alts[0] and alts[1] hold this length and
        // alts[2] does not, rows 2 and 3 are filled, row 4 is cleared and dist_arr[0][0] stays 3.
        if (p.count_mux == Rsack::no_path) {
            dist_arr[static_cast<size_t>(idx)].clear();
            break;
        }
        hop_list(p, dist_arr[static_cast<size_t>(idx)]);
        dist_arr[0].assign(1, idx);
    }
}

// Tests first and calls set_mux_and_glb only once a whole sequence has passed and mode is not 0,
// so a false return has set nothing. After a mere test mux_cnt is an estimate; after an occupation
// it is a new count of what was set. end_pos stays unwritten when a run with hops is only tested,
// or when the run has no length and dest_mux is false.
bool TFPGA_route::route_manhattan_line(Tpos drive_pos, Tpos dest_pos, Tpos& end_pos, int32_t& end_dir, int32_t inpin,
                                       int32_t drive_dir, int32_t netindex, int32_t outpin, int32_t mode,
                                       bool KPE_drive, bool dest_mux, bool to_input, int32_t& mux_cnt,
                                       Tpos& conj_pos) {
    mux_cnt = 0;
    if (dest_pos.x != drive_pos.x && dest_pos.y != drive_pos.y) return false;
    // drive_dir counts only when both positions are equal; otherwise the sign of the difference
    // sets the direction.
    int32_t dir = drive_dir;
    if (dest_pos.x > drive_pos.x) dir = 1;
    if (dest_pos.x < drive_pos.x) dir = 3;
    if (dest_pos.y > drive_pos.y) dir = 2;
    if (dest_pos.y < drive_pos.y) dir = 4;
    end_dir = dir;
    if (to_input) dest_pos = korr_dest(dir, 1, dest_pos);
    int32_t sb_cnt = 1;
    auto held = [&](Tpos p) {
        make_sb_cell(p.x, p.y);
        return is_net(sb_seen(p.x, p.y, inpin, dir).net, netindex, outpin);
    };

    // No hops: the multiplexer at drive_pos is the whole run, and without dest_mux there is
    // nothing to test or set.
    if (dest_pos == drive_pos) {
        if (!dest_mux) return true;
        const bool ok = test_mux_and_glb(netindex, outpin, drive_pos.x, drive_pos.y, inpin, dir, sb_cnt);
        mux_cnt += 128 * (sb_cnt - 1);
        if (!ok) return false;
        end_pos = drive_pos;
        if (!held(drive_pos)) mux_cnt += 128;
        if (mode == 0) return true;
        mux_cnt = 0;
        if (set_mux_and_glb(netindex, outpin, drive_pos.x, drive_pos.y, inpin, dir, KPE_drive, sb_cnt))
            mux_cnt += 128 * sb_cnt;
        return true;
    }

    // The candidates of a box type and length never change during a run:
    // looked up once; only the first, which permutations rewrite, is copied.
    const int32_t dist = std::abs(dest_pos.x - drive_pos.x + dest_pos.y - drive_pos.y);
    auto& cache = state.hop_seqs[Fpga_generic::SB_big_exists(drive_pos.x, drive_pos.y) ? 1 : 0];
    // Cached sequences fit only the tables they were read from, so a change of built_for empties
    // the caches before an entry is used.
    if (state.hop_seqs_for != Rsack::state.built_for) {
        for (auto& c : state.hop_seqs) c.clear();
        state.hop_seqs_for = Rsack::state.built_for;
    }
    // dist becomes an index into the cache, so it is bounded before the resize.
    if (dist < 0 || dist > 100000) return false;
    if (cache.size() <= static_cast<size_t>(dist)) cache.resize(static_cast<size_t>(dist) + 1);
    Tdist_arr& seqs = cache[static_cast<size_t>(dist)];
    // An empty entry means not looked up yet. A length without sequences leaves one row holding 0,
    // so it is not looked up again and fails at s < 1.
    if (seqs.empty()) best_rucksack(netindex, outpin, inpin, dir, drive_pos, dest_pos, seqs);
    const int32_t s = candidates(seqs);
    if (s < 1) return false;
    Lib_fpga::Tarr_lint& first = state.hop_first;
    first = seqs[1];

    if (!test_mux_and_glb(netindex, outpin, drive_pos.x, drive_pos.y, inpin, dir, sb_cnt)) {
        conj_pos = drive_pos;
        return false;
    }
    // With sb_cnt 1, a multiplexer this net output already holds adds 64 and a new one 192.
    mux_cnt += 64 * sb_cnt + (held(drive_pos) ? 0 : 128);
    const int32_t start_cost = mux_cnt;
    auto& sol = state.solution_arr;

    // Each try starts over from the cost of the drive multiplexer, which is tested just once, and
    // from an empty solution. Without dest_mux the last hop is left out: q = {3, 4, 4, 2} tests
    // only the places 4 and 8 steps away and leaves sol = {2, 4, 4}.
    auto walk = [&](int32_t k) {
        mux_cnt = start_cost;
        sol.assign(1, 0);
        const Lib_fpga::Tarr_lint& q = k == 1 ? first : seqs[static_cast<size_t>(k)];
        int32_t n = q.empty() ? 0 : q[0];
        if (!dest_mux) --n;
        Tpos p = drive_pos;
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t hop = q.at(static_cast<size_t>(i));
            p = step(p, dir, hop);
            if (!test_mux_and_glb(netindex, outpin, p.x, p.y, inpin, dir, sb_cnt)) {
                // Later tries overwrite this, so it names the block of the latest failed try, and
                // it stays set even if another try then succeeds.
                conj_pos = p;
                return false;
            }
            mux_cnt += 64 * sb_cnt + (held(p) ? 0 : 128);
            sol.push_back(hop);
            sol[0] = static_cast<int32_t>(sol.size()) - 1;
        }
        return true;
    };

    bool found = walk(1);
    const int32_t hops1 = first.empty() ? 0 : first[0];
    // A blocked best sequence is tried again in other orders of its hops,
    // each from the order before.
    for (int32_t k = 1; !found && hops1 > 1 && k <= 4; ++k) {
        Rsack::permute_in_place(first, 1, static_cast<size_t>(hops1), k, 1,
                                Fpga_generic::SB_big_exists(dest_pos.x, dest_pos.y));
        found = walk(1);
    }
    for (int32_t k = 2; !found && k <= s; ++k) found = walk(k);
    if (!found) return false;
    if (mode == 0) return true;

    mux_cnt = 0;
    Tpos p = drive_pos;
    if (set_mux_and_glb(netindex, outpin, p.x, p.y, inpin, dir, KPE_drive, sb_cnt)) mux_cnt += 128 * sb_cnt;
    // The loop runs over its own copy, so it does not depend on the shared state.solution_arr
    // staying unchanged during the set calls.
    const std::vector<int32_t> hops(sol.begin() + 1, sol.begin() + 1 + sol[0]);
    for (const int32_t hop : hops) {
        p = step(p, dir, hop);
        if (set_mux_and_glb(netindex, outpin, p.x, p.y, inpin, dir, true, sb_cnt)) mux_cnt += 128 * sb_cnt;
    }
    // Without dest_mux this is the place before the last hop, not dest_pos.
    end_pos = p;
    return true;
}

bool TFPGA_route::route_manhattan_alt_line(Tpos drive_pos, Tpos dest_pos, Tpos& end_pos, int32_t& end_dir,
                                           int32_t inpin, int32_t drive_dir, int32_t netindex, int32_t outpin,
                                           int32_t mode, bool KPE_drive, bool dest_mux, bool to_input,
                                           bool input_buf, int32_t& mux_cnt) {
    // Without an input buffer the run heads for dest_pos itself, uncorrected, and no input
    // multiplexer is set.
    if (!input_buf) to_input = false;
    Tpos conj_pos;
    if (!route_manhattan_line(drive_pos, dest_pos, end_pos, end_dir, inpin, drive_dir, netindex, outpin, mode,
                              KPE_drive, dest_mux, to_input, mux_cnt, conj_pos))
        return false;
    // dest_pos was passed by value, so it is still the uncorrected destination here, while end_dir
    // is the direction the run took.
    if (mode == 1 && to_input) set_input_mux(netindex, outpin, dest_pos.x, dest_pos.y, inpin, end_dir);
    return true;
}

}  // namespace Fpga_route
