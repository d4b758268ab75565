// Hold check of the clock paths: the skew report and the paths handed to the
// skew repair.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_delay.h"
#include "common/console.h"
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_sta.h"

namespace Fpga_sdf {

using Fpga_utils::line;
using Fpga_utils::Pin;
using Lib_fpga::T_STA_inp_arr;
using Lib_fpga::T_STA_rec;

// Sorts clk_arr in place, so callers must not rely on its earlier order, and then goes through the
// paths one clock net at a time. The display flag governs printing only; skew_arr is filled either
// way and needs its element 0 beforehand.
void TFPGA_sdf::report_skew(T_STA_inp_arr& clk_arr, T_STA_inp_arr& skew_arr) const {
    const int32_t n = Lib_fpga::path_count(clk_arr);
    if (n == 0) return;
    // Sorting starts at 1 because element 0 holds the count, not a path.
    QuickSort(clk_arr, static_cast<int32_t>(clk_arr.size()) - 1, 1, n, sort_inp_arr_cmp_min);
    const bool display = state.display;
    const Tdel_all_rec& db = del_file();
    if (display) {
        Console::writeln();
        const auto percent = static_cast<int64_t>(Fpga_generic::options._skew_factor * 100);
        Console::writeln("Skew violation report using only " + std::to_string(percent) + "% delay of data path");
        Console::writeln();
    }
    // clock nets in the order they first appear from the end of the array
    std::vector<std::array<int32_t, 2>> clocks;
    for (int32_t i = n; i >= 1; --i) {
        const int32_t ref = clk_arr[static_cast<size_t>(i)].clk_ref;
        // Nets are compared by component and pin, so other bits in the reference do not split a
        // clock into two groups.
        const std::array<int32_t, 2> c{line(ref), Pin(ref & 0x1FF)};
        bool known = false;
        for (const auto& k : clocks) known = known || k == c;
        if (!known) clocks.push_back(c);
    }
    int32_t warnings = 0, errors = 0;
    for (const auto& c : clocks) {
        bool reported = false;
        for (int32_t i = n; i >= 1; --i) {
            const T_STA_rec& p = clk_arr[static_cast<size_t>(i)];
            if (line(p.clk_ref) != c[0] || Pin(p.clk_ref & 0x1FF) != c[1]) continue;
            // The hold time is taken off a copy, which leaves the path's own delay unchanged for
            // the repair list.
            Lib_fpga::T_delay d = p.del;
            Fpga_generic::sub_delays(d, Fpga_generic::Get_hold(p.n_to_type), false);
            // The smallest value of the delay decides. If it is 120 before a hold time of 150 is
            // subtracted, the margin is -30 and counts as an error; a margin from 0 up to just
            // below skew_report_del is a warning.
            const int32_t margin = Sta::min_of(d);
            if (margin >= db.skew_report_del) continue;
            const bool error = margin < 0;
            if (display)
                Console::writeln(std::string(error ? "Skew Error on clock net " : "Skew Warning on clock net ") +
                                 std::to_string(c[0]) + "_" + std::to_string(c[1]) + " at D" +
                                 std::to_string(Pin(p.n_to_outpin & 0x1FF)) + "-Input of Component " +
                                 std::to_string(line(p.n_to_ref)) + " coming from Component " +
                                 std::to_string(line(p.n_from_ref)) + "_" + std::to_string(Pin(p.n_from_ref & 0x1FF)) +
                                 " Min-Delay: " + std::to_string(margin) + " ps");
            ++(error ? errors : warnings);
            reported = true;
            // Reached only by paths under the report limit, so a larger fix_skew_del does not
            // bring in further paths.
            if (margin <= db.fix_skew_del) {
                skew_arr.push_back(p);
                // Element 0 must match the new size, since it carries the number of paths.
                skew_arr[0].clk_ref = static_cast<int32_t>(skew_arr.size()) - 1;
            }
        }
        if (reported && display) Console::writeln();
    }
    if (display) {
        if (warnings + errors == 0) {
            Console::writeln("No critical Skew found");
        } else {
            if (warnings > 0) Console::writeln("Number of Skew Warnings: " + std::to_string(warnings));
            if (errors > 0) Console::writeln("Number of Skew Errors: " + std::to_string(errors));
        }
        Console::writeln();
    }
}

}  // namespace Fpga_sdf
