// The mapper: turns the reduced generic netlist into fabric elements in place.
// Component lines become KPE lines (type words in netlist/_lib_fpga_type.h),
// hard-block lines and marked IO-buffer lines, each with its element record
// in the chip model. map() runs the reduction and then the steps below in a
// fixed order; each step works on the kinds the earlier ones wrote. Nothing
// is kept between steps except in the netlist, the element records, the chip
// model's lists and the unit lists of Fpga_generic::state.
//
// Files: fpga_map.cpp the driver and its lists, fpga_map_gates.cpp gates,
// multiplexers and L2T cells, fpga_map_comb.cpp the merging of small gates,
// fpga_map_seq.cpp registers and latches, fpga_map_io.cpp IO buffers,
// fpga_map_pending.cpp the steps of later work.
#pragma once
#include <cstdint>
#include <string_view>

#include "chip/fpga_generic_ptr.h"
#include "netlist/_lib_fpga_elem.h"

namespace Fpga_map {

using Lib_fpga::Tarr_lint;

class TFPGA_map {
public:
    explicit TFPGA_map(Fpga_generic::PTFPGA_generic nl);  // Create

    // The whole mapping phase.
    void map();

    // Lists of the driver (Fpga_generic::state): elements with an "INIT"
    // parameter, with FF_init set from a one-bit .INIT; the IO registers
    // ("LOGIC_" parameters, then ".LOC PAD") appended to list.
    void get_FFs_GPIO(Tarr_lint& list);
    // Appends the still existing elements of the converter's "CARRY" rows.
    void get_CARRY(Tarr_lint& list);

    // ---- gates, multiplexers and L2T cells (fpga_map_gates.cpp) ----
    void map_gates();
    // Converts line e when it is a primitive of a row up to row_limit (or an
    // L2T cell) into an 8-input KPE line; kind and row tell what it was
    // (TabIndex form, row AND 63). A gate of more than 8 inputs stops the run.
    void map_single_gate(int32_t e, int32_t row_limit, int32_t& kind, int32_t& row);
    // LUT-tree values of the L2T elements; an L2T5 absorbs the gate on its fifth input.
    void map_L2Tx();

    // ---- merging of small gates into the gates they feed (fpga_map_comb.cpp) ----
    void map_comb();

    // ---- registers and latches (fpga_map_seq.cpp) ----
    void map_seq();

    // ---- IO buffers (fpga_map_io.cpp) ----
    // Marks every generic IO cell as a mapped IO buffer; tristate enables
    // become active high.
    void map_io();

    // ---- steps of later work (fpga_map_pending.cpp): each returns without change ----
    void map_ram();
    void map_serdes();
    void map_freq_cnt();
    void map_cfg_ctrl();
    void map_mult();
    void map_adder();
    void map_big_gates_cp();
    void map_D_input();
    void convert_C_OR_to_KPE_POUT();
    void map_1_to_2();
    void map_comb_seq();
    void map_seq_cout();
    void map_double_same_seq_ins();
    void map_double_driving();
    void map_mult_ABP_existing_KPEs();
    void map_bufg_pll();
    void calc_max_adder_chains();
    // Clustering is off in this system: the step returns without change.
    void cluster();

    Fpga_generic::PTFPGA_generic nl;

    // Folds comparators whose only sink is comparator e into e; counts them in
    // deleted. Called by map_gates on every comparator it makes.
    void Reduce_Double_ICOMP(int32_t e, int32_t& deleted);

private:
    class CombMerge;  // one receiving half of map_comb
    // A register of row DR, DRS or DLTRS (enable already taken off) with a
    // tied set or reset: removed (its sinks tied to the constant it holds) or
    // changed to a simpler row.
    void Reduce_DRS_DLTRS(int32_t e, int32_t& row, bool& removed);
    // Entries of e that name a line freed by a merge name e again; every
    // entry naming e itself is reported as a combinational loop.
    void Correct_loop_outputs(int32_t e);
};

// The start value a .INIT parameter gives: 0 or 1 for a one-bit literal
// ("1'h1", "1'b0", "1", ...), -1 for anything else (x included).
int32_t one_bit_init(std::string_view text);

}  // namespace Fpga_map
