// Timing checks of the SDF: the cell-type-wide block of the timing SDF and
// the check block of a storage part of the fast-simulation SDF.
#include "chip/fpga_generic_delay.h"
#include "output/verilog.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

namespace {

using Lib_fpga::Tdel_rec_tri;

void out(const std::string& text) { Verilog::Write_out(text, true); }

T_delay_tri double_time(const T_delay_tri& t) { return {t[0] * 2, t[1] * 2, t[2] * 2}; }

// The design-wide block names the data base record behind every value.
std::string sdf_delay_str(const Tdel_rec& r) { return del_str(r.val) + ")  // " + r.name.str(); }
// The parenthesis closed here was opened by the caller's text. It has to stand before the slashes,
// since the rest of the line is comment to an SDF reader; for the same reason this must be the
// last piece of a line.
std::string sdf_vio_str(const Tdel_rec_tri& r) { return del_tri_str(r.val) + ")  // " + r.name.str(); }
std::string sdf_2vio_str(const Tdel_rec_tri& a, const Tdel_rec_tri& b) {
    return del_tri_str(a.val) + " " + del_tri_str(b.val) + ")  // " + a.name.str() + "  " + b.name.str();
}

// The per-part block carries no comments.
std::string part_vio_str(const Tdel_rec_tri& r) { return del_tri_str(r.val) + ")"; }
std::string part_2vio_str(const Tdel_rec_tri& a, const Tdel_rec_tri& b) {
    return del_tri_str(a.val) + " " + del_tri_str(b.val) + ")";
}

// No entry of its own: derived from three entries of the arc table.
Tdel_rec q1_couty1_delay(const Tdel_all_rec& d) {
    // Works on a copy, so entry 15 keeps its own value for the Q1 OUT1 path. With 400 in entry 15,
    // 250 in entry 24 and 100 in entry 18 the result is 400 + 250 - 100 = 550.
    Tdel_rec r = d.del_KPE_timing_mod[15];
    Fpga_generic::add_delays(r.val, d.del_KPE_timing_mod[24].val, false);
    Fpga_generic::sub_delays(r.val, d.del_KPE_timing_mod[18].val, false);
    r.name.set("Q1_COUTY1");
    return r;
}

// A copy whose three values are doubled; the name stays.
Tdel_rec_tri doubled(const Tdel_rec_tri& r) {
    // The copy leaves the shared violation record untouched. Doubling fits the width checks: a
    // clock whose high and low phases must each last 200 cannot have a period below 400.
    Tdel_rec_tri c = r;
    c.val = double_time(r.val);
    return c;
}

}  // namespace

// With as_comment set the same text goes out behind slashes, so it can be read in the file without
// taking effect.
void TFPGA_sdf::common_TIMINGCHECK(bool as_comment) {
    const std::string lead = as_comment ? "// " : "";
    // Hides the file-level out so that the prefix reaches every line of the block; a line missed
    // by it would be live SDF inside a commented block. Empty text gets no prefix and stays a
    // blank line.
    auto out = [&](const std::string& text) { Verilog::Write_out(text.empty() ? text : lead + text, true); };
    const Tdel_all_rec& d = del_file();
    const Tdel_rec_tri& vio = d.del_violation_common;
    const Tdel_rec_tri period = doubled(vio);
    const Tdel_rec& dffsr_sr = d.KPE_del_tile_arr[Lib_fpga::SEQ][11][1];
    const Tdel_rec& lsr_sr = d.KPE_del_tile_arr[Lib_fpga::SEQ][11][3];
    const std::string setup_d = sdf_2vio_str(d.del_Setup_D_L, d.del_Hold_D_L);
    const std::string sn_rn = sdf_2vio_str(d.del_Setup_SN_RN, d.del_Hold_SN_RN);
    const std::string rn_sn = sdf_2vio_str(d.del_Setup_RN_SN, d.del_Hold_RN_SN);
    const std::string recrem = sdf_2vio_str(vio, vio);

    out("  (CELL (CELLTYPE \"KV_DFFSR\")");
    // The wildcard applies the block to all instances of the cell type, so no instance path is
    // needed.
    out("     (INSTANCE *)");
    out("     (DELAY      ");
    out("      (ABSOLUTE  ");
    out("        (IOPATH (posedge CP) Q " + sdf_delay_str(d.del_KPE_CP_Q));
    out("        (IOPATH SN Q " + sdf_delay_str(dffsr_sr));
    out("        (IOPATH RN Q " + sdf_delay_str(dffsr_sr));
    out("      )");
    out("     )");
    out("     (TIMINGCHECK ");
    out("        (PERIOD (posedge CP) " + sdf_vio_str(period));
    // A WIDTH check runs from the named edge to the opposite one: the clock is limited in both
    // phases, SN and RN only in their low pulse.
    for (const char* w : {"negedge CP", "posedge CP", "negedge SN", "negedge RN"})
        out(std::string("        (WIDTH (") + w + ") " + sdf_vio_str(vio));
    out("        (SETUPHOLD (posedge D) (posedge CP)  " + setup_d);
    out("        (SETUPHOLD (negedge D) (posedge CP)  " + setup_d);
    // Set and reset are checked against each other in both directions, each with its own pair of
    // limits, because the order of their release decides the final state.
    out("        (SETUPHOLD (posedge SN) (posedge RN) " + sn_rn);
    out("        (SETUPHOLD (posedge RN) (posedge SN) " + rn_sn);
    out("        (RECREM (posedge RN) (posedge CP) " + recrem);
    out("        (RECREM (posedge SN) (posedge CP) " + recrem);
    out("    )");
    out("  )");

    out("  (CELL (CELLTYPE \"KV_LSR\")");
    out("     (INSTANCE *)");
    out("      (DELAY");
    out("      (ABSOLUTE ");
    out("        (IOPATH (posedge CP) Q " + sdf_delay_str(d.del_KPE_CP_Q));
    // The latch is transparent while CP is high, so it needs a path from D to Q besides the one
    // from the clock edge that opens it.
    out("        (IOPATH D  Q " + sdf_delay_str(d.del_KPE_D_Q));
    out("        (IOPATH SN Q " + sdf_delay_str(lsr_sr));
    out("        (IOPATH RN Q " + sdf_delay_str(lsr_sr));
    out("      )");
    out("    )");
    out("   (TIMINGCHECK ");
    for (const char* w : {"posedge CP", "negedge SN", "negedge RN"})
        out(std::string("        (WIDTH (") + w + ") " + sdf_vio_str(vio));
    // The latch stores at the falling clock edge, so setup, hold, recovery and removal refer to
    // negedge CP where the flip-flop above uses posedge.
    out("        (SETUPHOLD (posedge D) (negedge CP)  " + setup_d);
    out("        (SETUPHOLD (negedge D) (negedge CP)  " + setup_d);
    out("        (SETUPHOLD (posedge SN) (posedge RN) " + sn_rn);
    out("        (SETUPHOLD (posedge RN) (posedge SN) " + rn_sn);
    out("        (RECREM (posedge RN) (negedge CP) " + recrem);
    out("        (RECREM (posedge SN) (negedge CP) " + recrem);
    out("       )");
    out("    )");

    const Tdel_rec q1_couty1 = q1_couty1_delay(d);
    out("  (CELL (CELLTYPE \"KPE_OUT12\")");
    out("     (INSTANCE *)");
    out("      (DELAY");
    out("      (ABSOLUTE ");
    out("        (IOPATH Q1 OUT1 " + sdf_delay_str(d.del_KPE_timing_mod[15]));
    out("        (IOPATH Q2 OUT2 " + sdf_delay_str(d.del_KPE_timing_mod[19]));
    out("        (IOPATH Q1 COUTY1 " + sdf_delay_str(q1_couty1));
    out("      )");
    out("     )");
    out("    )");

    out("  (CELL (CELLTYPE \"KV_IO_SEL\")");
    out("     (INSTANCE *)");
    out("      (DELAY");
    out("      (ABSOLUTE ");
    out("        (IOPATH Q1_obf GPIO_OUT " + sdf_delay_str(d.del_IO_SEL_Q_out));
    out("        (IOPATH Q2_obf GPIO_OUT " + sdf_delay_str(d.del_IO_SEL_Q_out));
    out("        (IOPATH Q1_ibf IN1_O    " + sdf_delay_str(d.del_IO_SEL_Q_in));
    out("        (IOPATH Q2_ibf IN2_O    " + sdf_delay_str(d.del_IO_SEL_Q_in));
    out("      )");
    out("     )");
    out("    )");
    out("");
}

// Writes bare IOPATH lines and leaves the enclosing CELL, DELAY and ABSOLUTE to the caller. The
// values come from the same entries as in common_TIMINGCHECK, so a change to one path belongs in
// both places. Any other cell type produces no output.
void TFPGA_sdf::write_type_wide_paths(const std::string& cell_type) {
    const Tdel_all_rec& d = del_file();
    auto path = [](const std::string& from_to, const Tdel_rec& r) {
        Verilog::Write_out("          (IOPATH " + from_to + " " + del_str(r.val) + ")", true);
    };
    if (cell_type == "KPE_OUT12") {
        Verilog::Write_out("// delays of every KPE_OUT12", true);
        path("Q1 OUT1", d.del_KPE_timing_mod[15]);
        path("Q2 OUT2", d.del_KPE_timing_mod[19]);
        path("Q1 COUTY1", q1_couty1_delay(d));
    } else if (cell_type == "KV_IO_SEL") {
        Verilog::Write_out("// delays of every KV_IO_SEL", true);
        path("Q1_obf GPIO_OUT", d.del_IO_SEL_Q_out);
        path("Q2_obf GPIO_OUT", d.del_IO_SEL_Q_out);
        path("Q1_ibf IN1_O", d.del_IO_SEL_Q_in);
        path("Q2_ibf IN2_O", d.del_IO_SEL_Q_in);
    }
}

void TFPGA_sdf::write_checks(int32_t comp_type, const std::string& clk_name) {
    // storage kinds D, DRS, LRS, DST; T and L have no checks
    const bool set_reset = comp_type == 4 || comp_type == 5;
    // Leaves before the first write, so for a part without checks the caller's line is still open
    // exactly as it was.
    if (comp_type != 1 && comp_type != 6 && !set_reset) return;
    const Tdel_all_rec& d = del_file();
    const Tdel_rec_tri& vio = d.del_violation_common;
    const std::string setup_d = part_2vio_str(d.del_Setup_D_L, d.del_Hold_D_L);
    const std::string recrem = part_2vio_str(vio, vio);
    const std::string clk = "(posedge " + clk_name + ") ";
    out("");  // ends the caller's "    ))"
    out("     (TIMINGCHECK ");
    out("        (PERIOD " + clk + part_vio_str(doubled(vio)));
    out("        (WIDTH (negedge " + clk_name + ") " + part_vio_str(vio));
    out("        (WIDTH " + clk + part_vio_str(vio));
    out("        (WIDTH (negedge SR) " + part_vio_str(vio));
    out("        (WIDTH (posedge SR) " + part_vio_str(vio));
    out("        (SETUPHOLD (posedge D_IN)  " + clk + setup_d);
    out("        (SETUPHOLD (negedge D_IN)  " + clk + setup_d);
    // Kinds 4 and 5 check EN against SR in both directions and give it a RECREM line of its own
    // further down. For kinds 1 and 6 both edges of EN are checked against the clock, like those
    // of D_IN.
    if (set_reset) {
        out("        (SETUPHOLD (posedge EN) (posedge SR) " + setup_d);
        out("        (SETUPHOLD (posedge SR) (posedge EN) " + setup_d);
    } else {
        out("        (SETUPHOLD (posedge EN) " + clk + setup_d);
        out("        (SETUPHOLD (negedge EN) " + clk + setup_d);
    }
    out("        (RECREM (posedge SR) " + clk + recrem);
    if (set_reset) out("        (RECREM (posedge EN) " + clk + recrem);
    out("     )");
    // Leaves a line open, just as the block found it, so the caller's next text continues behind
    // these two blanks.
    Verilog::Write_out("  ", false);
}

}  // namespace Fpga_sdf
