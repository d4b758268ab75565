// Latch image of the fabric: the 112 configuration bytes of every 2x2 group
// of sites, rim included, built once from the placed and routed chip model
// (reached through Lib_fpga::state.nl_global) into Fpga_cfg::state.CFG.
#pragma once
#include <cstdint>

#include "chip/fpga_generic.h"

namespace Fpga_cfg {

// Allocates a cleared image for a core of xsize x ysize sites.
void init_CFG(int32_t xsize, int32_t ysize);
// Whether (x, y) lies on the core the image was allocated for.
bool check_on_die_core_cfg(int32_t x, int32_t y);
// Fills the image; stops the run (exit 6 or 10) on an inconsistent model.
// Sorts the model's edge entries.
void Gen_CFG_array();
// The two words and the init code of the KPE at core site (x, y), its two
// elements combined. use_inp_inv: routed input inversions count.
void Gen_combined_cfg(int32_t x, int32_t y, bool use_inp_inv, uint64_t& cfg_seq, uint64_t& cfg_comb,
                      int32_t& FF_init);
// The switch-box checks of a group: stops (exit 6) when big is no big
// switch-box site or small no small one.
void check_SB_positions(Lib_fpga::Tpos big, Lib_fpga::Tpos small);
// Order of the edge entries: true when a lies after b (x, then y).
bool sort_edge_arr_cmp(const Fpga_generic::Tedge_rec& a, const Fpga_generic::Tedge_rec& b);

}  // namespace Fpga_cfg
