// Stand-ins for the image builder and the comment writers until they land.
#include "output/fpga_cfg_comments.h"
#include "output/fpga_cfg_image.h"
#include "output/fpga_cfg.h"
#include "common/strings_.h"

namespace Fpga_cfg {

// The margin of 4 in each direction fits the [x + 1][y + 1] indexing: corners from -1 to size + 2
// have an element. Calling it again replaces the whole image with zeroed groups.
void init_CFG(int32_t xsize, int32_t ysize) {
    state.xsize_i = xsize;
    state.ysize_i = ysize;
    TCFG_latches g;
    // One count element and 112 latch bytes, so latch byte k is found at index k.
    g.CFG_latches.assign(113, 0);
    g.CFG_latches[0] = 112;
    state.CFG.assign(static_cast<size_t>(xsize + 4), std::vector<TCFG_latches>(static_cast<size_t>(ysize + 4), g));
}
// Sites count from 1, so 0 and size + 1, the positions just outside, are off the die. Until
// init_CFG has set the sizes, both are 0 and no position passes.
bool check_on_die_core_cfg(int32_t x, int32_t y) {
    return x >= 1 && x <= state.xsize_i && y >= 1 && y <= state.ysize_i;
}
void Gen_CFG_array() {}
void Gen_combined_cfg(int32_t, int32_t, bool, uint64_t& s, uint64_t& c, int32_t& f) { s = c = 0; f = 0; }
bool sort_edge_arr_cmp(const Fpga_generic::Tedge_rec&, const Fpga_generic::Tedge_rec&) { return false; }
void Write_KPE_comment(int32_t x, int32_t y, int32_t line, uint8_t b, int32_t, const std::string& comment,
                       const Lib_fpga::Tbyte_arr&, bool) {
    // No separator is put between the byte and the comment, nor before the position, so the
    // caller's text must bring both.
    writeln_cfg(Strings_::h8(b) + comment + "x" + std::to_string(x) + "y" + std::to_string(y) + " KPE[" +
                std::to_string(line) + "]");
}
void Write_GPIO_comment(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t b, const std::string& comment,
                        bool) {
    writeln_cfg(Strings_::h8(b) + comment + "GPIO");
}
void Write_IOedge_comment(int32_t, int32_t, int32_t, int32_t, uint8_t b, const std::string& comment, bool) {
    writeln_cfg(Strings_::h8(b) + comment + "edge_io");
}
void Write_edge_comment(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t b, const std::string& comment) {
    writeln_cfg(Strings_::h8(b) + comment + "edge");
}
void Write_set_latches(int32_t, uint8_t, int32_t, int32_t, const std::string&, Tmode) {}
std::string Gen_legend(int32_t) { return {}; }

}  // namespace Fpga_cfg
