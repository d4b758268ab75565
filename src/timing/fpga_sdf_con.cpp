// Connection walk, element lists and interconnect lines (being built).
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

void TFPGA_sdf::route_walk(int32_t /*netindex*/, int32_t /*p*/, int32_t /*x*/, int32_t /*y*/) {}
void TFPGA_sdf::stop_on_walk_error() {}
void TFPGA_sdf::clear_del_arr() {
    if (state.del_arr.empty()) state.del_arr.resize(1);
    state.del_arr[0] = Tdel_rec{};
}
void TFPGA_sdf::add_del_arr(const Tdel_rec& /*del_rec*/, int32_t /*select*/, int32_t /*x_in*/, int32_t /*y_in*/,
                            int32_t /*plane_in*/, int32_t /*dir_in*/, int32_t /*inv_in*/, TCDF_elem /*in_con_type*/) {}
void TFPGA_sdf::write_del_con(const Tnet& /*from_net*/, const Tnet& /*to_net*/, int32_t /*con*/,
                              const std::string& /*pin_name*/, Tin_delay& delay, bool /*write_sdf*/) {
    delay = Tin_delay{};
}
void TFPGA_sdf::reset_route_cache() {}
void TFPGA_sdf::Clear_hash_arr() {}

}  // namespace Fpga_sdf
