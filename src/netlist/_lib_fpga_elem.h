// The element record: what the phases learn about one netlist line, kept in
// the chip model's KPE_array at the line's index.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/fpga_utils.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_delay.h"
#include "netlist/_lib_fpga_list.h"

namespace Lib_fpga {

using Tarr_lint = Fpga_utils::Tarr;

// [line, pin] (or [line, output]).
using Tnet = std::array<int32_t, 2>;
inline constexpr Tnet net0{0, 0};

// Per-input vector, indexed by input pin 0..28.
inline constexpr int32_t KPE_i_size = 29;
using TKPE_i = std::array<int32_t, KPE_i_size>;
// A record's own per-input vector: all 0 until written.
using TKPE_i_list = TList<int32_t, KPE_i_size>;

// One fan-out sink of an output (entry 0 of a row is the row's header).
struct Tnetref {
    int32_t refline = 0;
    int32_t refpin = 0;
    int32_t plane = 0;
    int32_t plane_used = 0;
    Tpos pos_to;
    Tpos center_pos;
    bool routed = false;
    bool fix_routed = false;
    bool maze = false;
    int32_t mux_cnt = 0;
    int32_t clk_cnt = 0;  // header: sinks that are clock inputs
    int32_t ripup_cnt = 0;
    std::array<int32_t, 3> alt_pins{};
    int32_t alt_cnt = 0;
    int32_t manh_dist = 0;
};
// Per output a row of sinks; row 0's entry 0 holds the number of outputs,
// entry 0 of row o the number of sinks of output o.
using Tnetline_row = TList<Tnetref, 1>;
using Tnetline_arr = TList<Tnetline_row, 1>;

// One routing step.
struct Troute_rec {
    int32_t x = 0;
    int32_t y = 0;
    int32_t dir = 0;
    int32_t inpin = 0;
    int32_t attrib = 0;
    int32_t prev = 0;
    int32_t driver_dist = 0;
    Tarr_lint con_arr;
};
using T_route_row = TList<Troute_rec, 1>;
using T_route_arr = TList<T_route_row, 1>;

// Which output of which source-design component an element output implements.
struct Tcross_rec {
    Tnet net{};            // [line, output]; line 0 = empty entry
    int32_t comp_type = 0; // cell of the source component in l_generic
    int32_t inv = 0;       // 1 when the output carries the inverted value
};
// Entry 0's net[0] holds the number of entries after it.
using Tcross_arr = std::vector<Tcross_rec>;

// Data of the fast-simulation netlist, one entry per KPE part.
struct Tsim_fast_rec {
    int32_t KPE_part_lib_index = 0;
    std::array<bool, 30> inp_fast_arr{};
    std::array<bool, 11> outp_fast_arr{};
};
using Tsim_fast_arr = std::array<Tsim_fast_rec, 7>;  // entries 1..6

// Configuration bytes of a hard block; element 0 holds the count.
using Tbyte_arr = std::vector<uint8_t>;

// RAM and FIFO parameters; defined by the RAM mapping, shared between copies.
struct Tram_params_AB;
using TPram_params_AB = std::shared_ptr<Tram_params_AB>;

// Spatial hash of an output's routing steps: per output a grid of buckets,
// each a count-prefixed list of indices.
using T_hash_arr = std::vector<std::vector<std::vector<Tarr_lint>>>;

struct TKPE_Elem {
    Tpos_db pre_pos;
    int32_t pre_placed_cnt = 0;
    int32_t all_pre_placed_cnt = 0;
    int32_t area = 0;
    int32_t place_type = 0;  // 1 half 1, 2 half 2, 3 both, -1 undecided
    Tpos place_pos;
    Tpos home_pos;
    Tpos alt_place_pos;
    Tpos bridge_pos_low;
    Tpos bridge_pos_high;
    int32_t place_attrib = 0;  // bits 0 and 1 together: fixed element
    int32_t FI = 0;
    int32_t FI_comb = 0;
    TKPE_i_list I_sel;
    TKPE_i_list I_free;
    TKPE_i_list I_malus;
    TList<TKPE_i_list, 1> p_I_out;       // per output; [0][0] = count
    TList<TKPE_i_list, 1> p_weight_out;  // per output; [0][0] = count
    TList<TKPE_i_list, 1> p_B_pos;
    int32_t x_mux_FO = 0;
    int32_t x_mux_fix_FO = 0;
    T_route_arr p_route_mux_arr;
    T_route_arr p_inp_mux_arr;
    TBox<T_route_arr> p_CP_arr;  // kept by a reset
    Tnetline_arr p_netline_arr;
    TList<Tin_delay> p_inp_arr;
    TList<T_del_minmax> p_out_delay;
    TBox<Tsim_fast_arr> p_sim_fast;
    TList<T_STA_minmax_rec> p_STA_minmax_arr;
    int32_t coll_cnt = 0;
    int32_t c_con_idx = 0;
    int32_t c_in_mux_prev = 0;
    int32_t c_mux_prev = 0;
    int32_t c_alt_cnt = 0;
    int32_t cout = 0;  // half driving the carry-out: 0 none, 1, 2
    uint64_t route = 0;
    uint64_t comb_LUT_value = 0;
    int32_t inv_LUT_out = 0;
    int32_t FF_init = 0;  // 16 init 0, 17 init 1, 0 none
    TList<int32_t> p_majo_plane;
    TList<int32_t> p_pref_plane;
    TPram_params_AB p_ram_params_AB;  // kept by a reset, shared by copies
    bool fixed_inputs_C_I = false;
    Tpos mult_pos;
    int32_t add_chn_c = 0;  // adder chain, 0 = none
    int32_t add_chn_r = 0;  // index in the chain, 1 = start
    TList<Tpos, 1> p_longpath_pos_arr;
    int32_t clust_c = 0;
    int32_t clust_nr = 0;  // kept by a reset
    int32_t clust_idx = 0;
    Tpos clust_pos;
    int32_t sym = 0;
    int32_t special_comp = 0;  // -1 unlabelled, 0 KPE, 1.. hard blocks, -10 IO buffer
    int32_t dupl_of_net = 0;   // -1 = not a duplicate
    TBox<Tbyte_arr> p_cfg_arr;
    int32_t glb_clk_no = 0;  // -1 = none
    int32_t glb_RAM_no = 0;  // -1 = none
    TBox<Tcross_arr> p_out_crossref;  // only with the crossref option
    TBox<Tarr_lint> p_inp_weight;     // kept by a reset
    TBox<Tarr_lint> p_drive_dist;     // kept by a reset
    int32_t double_net = 0;
    bool fast_route_entry = false;
    bool skew_moved = false;
    int32_t pinarr_idx = 0;
    TBox<T_hash_arr> p_hash_mux;
    TBox<T_hash_arr> p_hash_netline_arr;
    TBox<T_hash_arr> p_hash_CP_arr;
    TBox<T_hash_arr> p_hash_route_mux_arr;
    TBox<T_hash_arr> p_hash_inp_mux_arr;
};

// Sets record e to its reset values; p_CP_arr, p_ram_params_AB, clust_nr,
// p_inp_weight and p_drive_dist keep theirs.
void reset_KPE_Elem(TKPE_Elem& e);

// The element records, indexed by netlist line; every record starts (and a
// grown array continues) in the reset state. The array is sized well ahead of
// the netlist, so its records are held in blocks that are allocated when a
// record of the block is first written: reading a record of an untouched block
// reads the reset record. Indices outside the array are a range error.
class TKPE_array {
public:
    static constexpr size_t block_size = 1024;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // New records are in the reset state.
    void resize(size_t n);
    void assign(size_t n) {
        blocks_.clear();
        size_ = 0;
        resize(n);
    }
    // Opens a reset records at pos; the records from pos on move up by a.
    void insert_reset(size_t pos, size_t a);

    // Inline: every phase reads records through these.
    const TKPE_Elem& operator[](size_t i) const {
        if (i >= size_) [[unlikely]]
            out_of_range(i);
        const Block* b = blocks_[i / block_size].get();
        return b ? (*b)[i % block_size] : reset_record();
    }
    TKPE_Elem& operator[](size_t i) {
        if (i >= size_) [[unlikely]]
            out_of_range(i);
        Block* b = blocks_[i / block_size].get();
        if (b == nullptr) [[unlikely]]
            b = &make_block(i / block_size);
        return (*b)[i % block_size];
    }
    TKPE_Elem& at(size_t i) { return (*this)[i]; }
    const TKPE_Elem& at(size_t i) const { return (*this)[i]; }

    template <class A, class R>
    class Iter {
    public:
        Iter(A* a, size_t i) : a_(a), i_(i) {}
        R& operator*() const { return (*a_)[i_]; }
        R* operator->() const { return &(*a_)[i_]; }
        Iter& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iter& o) const { return i_ == o.i_; }

    private:
        A* a_;
        size_t i_;
    };
    Iter<TKPE_array, TKPE_Elem> begin() { return {this, 0}; }
    Iter<TKPE_array, TKPE_Elem> end() { return {this, size_}; }
    Iter<const TKPE_array, const TKPE_Elem> begin() const { return {this, 0}; }
    Iter<const TKPE_array, const TKPE_Elem> end() const { return {this, size_}; }

    // The reset record.
    static const TKPE_Elem& reset_record();

private:
    using Block = std::vector<TKPE_Elem>;
    bool allocated(size_t i) const { return blocks_[i / block_size] != nullptr; }
    [[noreturn]] void out_of_range(size_t i) const;
    Block& make_block(size_t b);
    std::vector<std::unique_ptr<Block>> blocks_;
    size_t size_ = 0;
};

}  // namespace Lib_fpga
