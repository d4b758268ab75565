// Outlier and high-fan-out moves of the pre-route transformation, over the
// chip model: a driver at 2x2 group position g reaches sink inputs g and
// g + 4 cheaply; these moves permute the inputs of a lone misaligned sink,
// score the four positions for a driver and exchange it to the best one near
// its home group. e stands for the element netindex.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "chip/fpga_generic.h"

namespace Fpga_generic {

// Permutes the inputs of a lone sink that takes netindex on an input its
// group position does not serve, and gives the drivers still misaligned
// there a bonus (I_malus -1) for the position that would serve them; true
// when a sink was treated.
bool KPEs_Move_Ausreisser(TFPGA_generic& m, int32_t netindex);
// What KPEs_free_in reads of every line as a sink and as another driver of
// a sink, in one small array instead of record and netline lookups per fan-out
// reference. Valid while netlines stay as they are; a move changes the entries
// of the elements on its two sites (refresh_free_in_view).
struct FreeInLine {
    std::array<int32_t, 8> in{};  // drivers of inputs 1..8, 0 for unused
    int8_t n = 0;                 // inputs to count: at most 8
    int8_t group = -1;            // group counted as another driver, -1 none
    uint8_t slots = 0;            // bit 0/1: holds layer 1/2 of its site
    bool sink = false;            // a logic element with a netline
};
using FreeInView = std::vector<FreeInLine>;
FreeInView free_in_view(const TFPGA_generic& m);
void refresh_free_in_view(const TFPGA_generic& m, FreeInView& view, Tpos a, Tpos b);
// I_free[1..4] of netindex: per group position its score as a driver; with a
// view (current for every line) the sinks are read there.
void KPEs_free_in(TFPGA_generic& m, int32_t netindex, int32_t route_cnt, const FreeInView* view = nullptr);
// Counts into I_free_stat the other drivers of sink netline Prefline
// (netindex entering at pin own from group position KPE_input_source).
void check_inputs(const TFPGA_generic& m, const Caeconst::Tnetline& Prefline, TKPE_i& I_free_stat, int32_t own,
                  int32_t KPE_input_source);
// Exchanges netindex to its best-scored group position near its home group;
// the counters count attempts, moves and failed searches. An exchange whose
// layers all hold fixed elements stops the run (exit code 4).
void KPEs_Move_FOmore(TFPGA_generic& m, int32_t netindex, int32_t& glob_cnt, int32_t& ex_FOx_cnt,
                      int32_t& non_success_cnt);
// Site of group position KPE_input in the 2x2 group of netindex's home_pos.
Tpos NewPos(const TFPGA_generic& m, int32_t netindex, int32_t KPE_input);
// nets: the occupants of p_pos; exch := the layers netindex holds there.
bool SearchPosMov(const TFPGA_generic& m, Tpos p_pos, Tpos& new_pos, const T2lint& nets, int32_t netindex,
                  int32_t& exch);
// First site around search_pos, same group position, that may take the
// layers exch of the site holding nets; with moved, occupants moved in this
// cycle stay.
bool SearchPosition(const TFPGA_generic& m, int32_t mode, const T2lint& nets, Tpos& found_pos, Tpos search_pos,
                    bool moved, int32_t exch);

// Unit state: a test switch that leaves the moves out of the step machine,
// so that the bridge demand can be compared with and without them.
struct MovesState {
    bool test_no_moves = false;
};
inline MovesState moves_state;
inline void reset_moves() { moves_state = MovesState{}; }

}  // namespace Fpga_generic
