/*
 * Resets element records and manages the block storage that holds them by netlist line. Blocks are
 * created on first write as copies of one shared reset record, so growing the array or opening a
 * gap costs little where nothing was written.
 */
#include "netlist/_lib_fpga_elem.h"

#include <string>
#include <utility>

#include "common/exceptions.h"

namespace Lib_fpga {

void reset_KPE_Elem(TKPE_Elem& e) {
    // Moved out first, because the whole-record assignment below would drop them.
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

const TKPE_Elem& TKPE_array::reset_record() {
    static const TKPE_Elem record = [] {
        TKPE_Elem e;
        reset_KPE_Elem(e);
        return e;
    }();
    return record;
}

void TKPE_array::out_of_range(size_t i) const {
    throw Exceptions::RangeError("element record " + std::to_string(i) + " outside the element array");
}

TKPE_array::Block& TKPE_array::make_block(size_t b) {
    std::unique_ptr<Block>& p = blocks_[b];
    p = std::make_unique<Block>(block_size, reset_record());
    return *p;
}

// Shrinking from 3000 to 2500 keeps block 2, so its records 2500 to 2999 are reset here.
void TKPE_array::resize(size_t n) {
    // records that drop out of a kept block read as reset when the array grows again
    for (size_t i = n; i < size_ && i / block_size == n / block_size; ++i)
        if (allocated(i)) (*blocks_[i / block_size])[i % block_size] = reset_record();
    blocks_.resize((n + block_size - 1) / block_size);
    size_ = n;
}

void TKPE_array::insert_reset(size_t pos, size_t a) {
    if (a == 0 || pos > size_) return;
    resize(size_ + a);
    // Runs from the top down so that no record is overwritten before it has moved: with size 10,
    // pos 4 and a 2, record 9 goes to 11 first and record 4 to 6 last.
    for (size_t j = size_; j-- > pos + a;) {
        const size_t src = j - a;
        if (!allocated(src) && !allocated(j)) continue;  // both read as reset
        if (allocated(src)) (*this)[j] = std::move((*this)[src]);
        else (*this)[j] = reset_record();
    }
    for (size_t j = pos; j < pos + a; ++j)
        if (allocated(j)) (*this)[j] = reset_record();
}

}  // namespace Lib_fpga
