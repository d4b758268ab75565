// Delay calculation, SDF output, static timing analysis and power reduction.
#pragma once
#include <string>

#include "chip/fpga_generic_ptr.h"
#include "netlist/_lib_fpga.h"

namespace Fpga_sdf {

class TFPGA_sdf {
public:
    explicit TFPGA_sdf(Fpga_generic::PTFPGA_generic nl);  // Create

    // Delays and timing analysis; rebuilds the three path arrays. Only the
    // final run writes the SDF, CDF and utilization outputs.
    void sdf(const std::string& stem, Lib_fpga::T_STA_inp_arr& skew_arr,
             Lib_fpga::T_STA_inp_arr& longest_path_arr_clk,
             Lib_fpga::T_STA_inp_arr& longest_path_arr_IO, bool final);
    // Timing estimate on the pre-placed design; sets the placement weights.
    void gen_sta_pre_place(Lib_fpga::T_STA_inp_arr& longest_paths, bool flag);
    void reduce_power();
    // SDF for the fast-simulation netlist.
    void gen_sdf_fast(const std::string& stem);

    Fpga_generic::PTFPGA_generic nl;
};

}  // namespace Fpga_sdf
