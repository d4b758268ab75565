#include "timing/fpga_sdf.h"

#include "common/console.h"

namespace Fpga_sdf {

TFPGA_sdf::TFPGA_sdf(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {}

void TFPGA_sdf::sdf(const std::string& /*stem*/, Lib_fpga::T_STA_inp_arr& skew_arr,
                    Lib_fpga::T_STA_inp_arr& longest_path_arr_clk,
                    Lib_fpga::T_STA_inp_arr& longest_path_arr_IO, bool /*final*/) {
    Console::writeln();
    Console::writeln();
    Console::writeln("SDF Generation");
    // every analysis starts from empty path arrays
    Lib_fpga::init_path_arr(skew_arr);
    Lib_fpga::init_path_arr(longest_path_arr_clk);
    Lib_fpga::init_path_arr(longest_path_arr_IO);
}

void TFPGA_sdf::gen_sta_pre_place(Lib_fpga::T_STA_inp_arr& longest_paths, bool /*flag*/) {
    Lib_fpga::init_path_arr(longest_paths);
}

void TFPGA_sdf::reduce_power() {}

void TFPGA_sdf::gen_sdf_fast(const std::string& /*stem*/) {}

}  // namespace Fpga_sdf
