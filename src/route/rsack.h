// Hop tables of straight runs: for every even run length, the hop sequence
// with the fewest switch-box multiplexers from a big and from a small box,
// with up to nine alternatives, and a permutation of a hop sequence that
// keeps every hop legal from the box it starts at. The router's constructor
// sizes the tables for the chip; a length is searched when a run of it is
// first asked for (ensure_length), since a small design asks for few.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "chip/fpga_generic_ptr.h"

namespace Rsack {

// One hop sequence; count_mux 10000 marks an empty slot.
struct BestPath {
    int32_t count_mux = 0;
    std::vector<int32_t> result_arr;  // hop lengths, the first leaving the start box
};
using TBestPath = std::vector<BestPath>;

inline constexpr int32_t no_path = 10000;
inline constexpr int32_t alt_rows = 10;

// Sizes the tables for the chip of nl (lengths 0 .. max(xsize, ysize) + 2)
// with the hop-length tables of the router; entries are filled on demand.
void init_rucksack(Fpga_generic::PTFPGA_generic nl);
// The same for a given largest coordinate, every length filled at once.
void init_rucksack_size(int32_t M);
// Fills the entries of an even length within the tables if not yet done;
// the entries of a length do not depend on the chip.
void ensure_length(int32_t length);
void run_rucksack(int32_t length);

// Type of the box a hop of length input lands on from a box of type prevSB.
inline bool getSBState(int32_t input, bool prevSB) { return input % 4 == 0 ? prevSB : !prevSB; }
int32_t greedy(int32_t dist, bool SB_big);
// A rearrangement of the first count_mux hops of input with the same box
// types along the run; sb_big is the type of the box the walk back from the
// last hop starts at. seed 0 keeps the shared generator's state.
BestPath permute(const BestPath& input, int32_t seq, int32_t seed, bool sb_big);
// The same rearrangement of hops[from .. from + n - 1] in place, without
// allocating once its scratch has grown (the direct router asks for it often).
void permute_in_place(std::vector<int32_t>& hops, size_t from, size_t n, int32_t seq, int32_t seed, bool sb_big);

struct State {
    int32_t built_for = -1;  // M of the tables held; -1 none
    TBestPath best_paths_big, best_paths_sml;
    std::array<TBestPath, alt_rows> alt_paths_big, alt_paths_sml;
    std::vector<uint8_t> filled;                   // per length: its entries are searched
    std::array<int32_t, 15> hops_big{}, hops_sml{};  // the router's hop lengths the search uses
    std::vector<int32_t> perm_cls;                   // permute's scratch
    std::array<std::vector<int32_t>, 4> perm_groups;
};
inline State state;
void reset();

}  // namespace Rsack
