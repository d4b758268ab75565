#include "route/fpga_route.h"

#include "common/console.h"

namespace Fpga_route {

TFPGA_route::TFPGA_route(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {
    Lib_fpga::state.nl_global = nl_;
}

void TFPGA_route::route(const std::string& /*stem*/) { Console::writeln("ROUTER started"); }

void TFPGA_route::route_clk_skew(const Lib_fpga::T_STA_inp_arr& /*skew_arr*/) {}
void TFPGA_route::route_clk_skew_CP(const Lib_fpga::T_STA_inp_arr& /*skew_arr*/, int32_t /*k*/) {}
void TFPGA_route::reposition_clk_skew(const Lib_fpga::T_STA_inp_arr& /*skew_arr*/) {}
void TFPGA_route::route_data_skew(const Lib_fpga::T_STA_inp_arr& /*skew_arr*/) {}
void TFPGA_route::insert_KPEs_skew(const Lib_fpga::T_STA_inp_arr& /*skew_arr*/) {}

}  // namespace Fpga_route
