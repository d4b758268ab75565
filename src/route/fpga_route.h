// Routing step and the skew repair procedures run between timing analyses.
#pragma once
#include <cstdint>
#include <string>

#include "chip/fpga_generic_ptr.h"
#include "netlist/_lib_fpga.h"

namespace Fpga_route {

class TFPGA_route {
public:
    explicit TFPGA_route(Fpga_generic::PTFPGA_generic nl);  // Create

    // stem = output path + output name + "_00"
    void route(const std::string& stem);

    // Skew repair; each gets the skew paths of the last timing run.
    void route_clk_skew(const Lib_fpga::T_STA_inp_arr& skew_arr);
    void route_clk_skew_CP(const Lib_fpga::T_STA_inp_arr& skew_arr, int32_t k);
    void reposition_clk_skew(const Lib_fpga::T_STA_inp_arr& skew_arr);
    void route_data_skew(const Lib_fpga::T_STA_inp_arr& skew_arr);
    void insert_KPEs_skew(const Lib_fpga::T_STA_inp_arr& skew_arr);

    Fpga_generic::PTFPGA_generic nl;
};

}  // namespace Fpga_route
