// Scoring of bridge and duplicate candidates and their placement on legal
// sites, with the sink pin permutation that follows.
#include "route/fpga_route.h"

namespace Fpga_route {

bool sort_bridge_cmp(const Tbridge& a, const Tbridge& b) { return a.score > b.score; }

void TFPGA_route::KPEs_Test_Insert_Bridge(int32_t /*netindex*/, int32_t /*flex*/, int32_t /*test_cnt*/,
                                          int32_t /*search_cnt*/, int32_t& outpin, int32_t& found_cnt,
                                          int32_t& found_cnt_empty, Tpos& start_ex_pos) {
    outpin = 2;
    found_cnt = found_cnt_empty = 0;
    start_ex_pos = Tpos{};
}  // not built yet
void TFPGA_route::KPEs_Test_Insert_Duplicate(int32_t /*netindex*/, int32_t /*flex*/, int32_t /*test_cnt*/,
                                             int32_t /*search_cnt*/, int32_t& outpin, int32_t& found_cnt,
                                             int32_t& found_cnt_empty, Tpos& start_ex_pos) {
    outpin = 0;
    found_cnt = found_cnt_empty = 0;
    start_ex_pos = Tpos{};
}  // not built yet
bool TFPGA_route::Check_Bridge_Insert_net(int32_t /*netindex*/, Tpos /*bridge_pos*/) { return false; }  // not built yet
bool TFPGA_route::Check_Bridge_Insert_ref(int32_t /*netindex*/, int32_t /*netref*/, Tpos /*bridge_pos*/,
                                          bool& /*double_drive*/) {
    return false;
}  // not built yet
void TFPGA_route::KPEs_Insert_Bridges(const Tbridge_arr& /*bridge_score_arr*/, int32_t /*flex*/) {}  // not built yet
void TFPGA_route::KPEs_Score_Bridges(const Tbridge_arr& /*bridge_arr*/, Tbridge_arr& bridge_score_arr,
                                     int32_t /*flex*/) {
    bridge_score_arr.assign(1, Tbridge{});
}  // not built yet

}  // namespace Fpga_route
