#include "netlist/_lib_fpga_elem.h"

#include <utility>

namespace Lib_fpga {

void reset_KPE_Elem(TKPE_Elem& e) {
    TBox<T_route_arr> cp = std::move(e.p_CP_arr);
    TPram_params_AB ram = std::move(e.p_ram_params_AB);
    const int32_t clust_nr = e.clust_nr;
    TBox<Tarr_lint> weight = std::move(e.p_inp_weight);
    TBox<Tarr_lint> dist = std::move(e.p_drive_dist);

    e = TKPE_Elem{};  // the lists read as their reset contents
    e.pre_pos = {1.0, 1.0};
    e.area = 1;
    e.place_type = -1;
    e.special_comp = -1;
    e.dupl_of_net = -1;
    e.glb_clk_no = -1;
    e.glb_RAM_no = -1;

    e.p_CP_arr = std::move(cp);
    e.p_ram_params_AB = std::move(ram);
    e.clust_nr = clust_nr;
    e.p_inp_weight = std::move(weight);
    e.p_drive_dist = std::move(dist);
}

}  // namespace Lib_fpga
