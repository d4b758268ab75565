// Delay values in SDF text and the head lines of an SDF cell.
#include <algorithm>

#include "output/verilog.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

// Joins the three values with colons in one pair of brackets: 10, 20, 30 becomes (10:20:30).
std::string del_tri_str(const T_delay_tri& val) {
    return "(" + std::to_string(val[0]) + ":" + std::to_string(val[1]) + ":" + std::to_string(val[2]) + ")";
}

// Rise comes before fall, giving for example (1:2:3)(4:5:6).
std::string del_str(const T_delay& val) { return del_tri_str(val.rise) + del_tri_str(val.fall); }

// Widens the range column by column over both edges. It only compares, so the caller must have set
// starting values.
void minmax_delays(T_del_minmax& del_minmax, const T_delay& delay) {
    for (size_t i = 0; i < 3; ++i) {
        del_minmax.min[i] = std::min(del_minmax.min[i], std::min(delay.rise[i], delay.fall[i]));
        del_minmax.max[i] = std::max(del_minmax.max[i], std::max(delay.rise[i], delay.fall[i]));
    }
}

// Swaps 0 and 1 and passes other values through.
int32_t ex_0_1(int32_t in_val) {
    if (in_val == 0) return 1;
    if (in_val == 1) return 0;
    return in_val;
}

// Writes only while first_timing is set and then clears it, so repeated calls add one head. With
// is_con the DELAY and ABSOLUTE brackets stay open for the entries that follow.
void write_head_cell(int32_t netindex, const std::string& KPE_part_name, const std::string& part_str, bool is_con) {
    if (!state.first_timing) return;
    const std::string inst = "    (INSTANCE _a" + std::to_string(netindex) + part_str + ")";
    if (is_con) {
        if (state.is_KPE) Verilog::Write_out("  (CELL (CELLTYPE \"C_" + KPE_part_name + "\")", true);
        Verilog::Write_out(inst, true);
        Verilog::Write_out("      (DELAY", true);
        Verilog::Write_out("        (ABSOLUTE", true);
    } else {
        Verilog::Write_out(inst, true);
        Verilog::Write_out("    )", true);
        state.klammer_zu = false;
    }
    state.first_timing = false;
}

// Writes the held lines in stored order and empties the list, so a second call writes nothing.
void TFPGA_sdf::write_pending_head() {
    for (const std::string& h : state.pending_head) Verilog::Write_out(h, true);
    state.pending_head.clear();
}

}  // namespace Fpga_sdf
