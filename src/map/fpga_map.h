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
// fpga_map_seq.cpp registers and latches, fpga_map_adder.cpp adder chains
// (fpga_map_chains.cpp their records), fpga_map_comb_seq.cpp registers
// merged into their drivers and carry outputs, fpga_map_io.cpp IO buffers,
// fpga_map_ram.cpp block RAMs and FIFOs (fpga_map_ram_init.cpp their
// contents), fpga_map_serdes.cpp the SERDES, frequency counter,
// configuration control and user reset, fpga_map_mult.cpp and
// fpga_map_mult_abp.cpp the multiplier arrays, fpga_map_clock.cpp global
// buffers and PLLs (with pll_settings.cpp), fpga_map_pout.cpp OR chains folded into the propagate
// lines, fpga_map_pending.cpp the empty clustering step.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "chip/fpga_generic_ptr.h"
#include "netlist/_lib_fpga_elem.h"
#include "netlist/_libconst.h"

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

    // ---- block RAMs and FIFOs (fpga_map_ram.cpp) ----
    // RAM elements with their parameter record (netlist/_lib_fpga_ram.h),
    // listed in nl->rams; tied enables and unused data bits trimmed.
    void map_ram();

    // ---- fixed-function cells (fpga_map_serdes.cpp) ----
    // The SERDES with its 187 configuration bytes (nl->serdes).
    void map_serdes();
    // The frequency counter becomes a logic element fixed at its site.
    void map_freq_cnt();
    // Configuration control and user reset: fixed blocks (nl->cfg_ctrl, cfg_end).
    void map_cfg_ctrl();

    // ---- adder chains (fpga_map_adder.cpp) ----
    void map_adder();
    // Wide OR and AND gates as chains of C_OR elements (option gate_CP).
    void map_big_gates_cp();
    // Chain c, whose first element reads gate d (a two-input AND, input b
    // from the end of chain c2) on input ke, continues chain c2 through d as
    // a C_MUX element; c is left empty.
    void join_chains(int32_t c, int32_t c2, int32_t d, int32_t b, int32_t ke);
    // OR chains whose inputs come from consecutive members of another chain
    // (an adder's sums) fold into those members: each takes output mode O_OR
    // (O_OR2 when the element read its output 2), they are linked output 7 to
    // input 16, the C_OR elements go and the chain's row is emptied. A chain
    // is folded whole or not at all. Other chains: see fold_not_aligned.
    void convert_C_OR_to_KPE_POUT();
    // One record per element of an OR chain (fpga_map_pout.cpp).
    struct Tmatch_rec {
        int32_t element = 0, element_rank = 0;
        int32_t driver = 0, driver_rank = 0, driver_chain = 0;
        bool from_SEQ = false;
    };
    using Tmatch_arr = std::vector<Tmatch_rec>;  // [0].element: the count
    // The records of chain c; a driver that is no KPE gets an AND buffer.
    void Gen_match_arr(int32_t c, Tmatch_arr& m);
    // The driver chains of the records, each once, in order of appearance.
    static void Gen_prop_chain(const Tmatch_arr& m, std::vector<int32_t>& list);
    // Records without a chained driver take the member their neighbours point at (fewer than six).
    void Check_fill_gaps(Tmatch_arr& m);
    // A C_0_1 start element in front of the chain, and an end element (Route1)
    // behind one that gives its carry on output 2 (seq kind COUT2) without a
    // carry sink; changed tells the records are stale.
    void replace_start_end_prop(Tmatch_arr& m, bool& changed);
    // Folds element e into its driver d; ok tells whether it did.
    void Change_KPE_type(int32_t d, int32_t e, bool& ok);
    // Whether C_OR element e can go into d: d feeds it alone, uninverted,
    // from output 1 or 2, and is a free KPE; e gives only its carry on
    // (last: only its result).
    bool or_fold_ok(int32_t d, int32_t e, bool last);
    // A chain whose drivers are not one run of another chain: drivers in no
    // chain take their element's place, linked output 7 to input 16 with
    // their neighbours; the other elements stay.
    void fold_not_aligned(int32_t c, Tmatch_arr& m);
    // ---- multipliers (fpga_map_mult.cpp, fpga_map_mult_abp.cpp) ----
    // Every multiplier cell (row MULT: inputs A[99..0] on 1..100, B[99..0] on
    // 101..200, outputs P[199..0]) becomes an array of KPE lines recorded in
    // nl->mults (element 0's netindex: the count; records in line order):
    //   a_size, b_size   operand widths after removing repeated top bits (>= 2)
    //   a_KPE_size = a   positions per row, (a_size + 1) div 2 + 6
    //   b_KPE_size = b   rows, (b_size + 1) div 2 + 2 (+1 once an extension
    //                    row was taken, b_extended)
    //   mult_KPEs[j][r]  element line of column j (1 .. a + b - 1), row r
    //                    (1 .. b, b + 1 the extension row), 0 where none;
    //                    [0][0] the column count, [j][0] = j. The element of
    //                    row r at position c (1 .. a; row 1 from 5) stands in
    //                    column j = c + r - 1: a parallelogram.
    //   add_col          the adder chain the extension row follows, or 0
    //   netindex         the multiplier's former line (its record keeps
    //                    special_comp 10 and area 0)
    // Every element has 19 inputs and 8 outputs, special_comp 0 and mult_pos
    // (row, position); extension-row members have mult_pos (column, b + 1).
    // Operand A: row 1 position c (6 .. a) takes bit 2(c - 6) on input 5 and
    // bit 2(c - 6) + 1 on input 1; operand B: position 1 of row r (2 .. b)
    // takes bits 2(r - 2) and 2(r - 2) + 1 the same way (bits beyond the width
    // repeat the top bit). Product bit k leaves column k div 2 + 6, row
    // min(k div 2 + 2, b), even bits on output 1 and odd bits on output 2;
    // the bits above the top one join the top bit's output. X chains run
    // down a column (outputs 3 COUTX and 6 POUTX to inputs 12 CINX and 15
    // PINX of the next row), Y chains along a row (outputs 4, 5, 7, 8 to
    // inputs 13, 14, 16, 17 of the next column).
    void map_mult();
    // Pulls the logic around each array into it: a plain logic element that
    // drives an operand pair of an edge element only (each of its used
    // outputs feeding operand inputs of that edge pair only), and the single
    // sink of a product element into the extension row (a product register
    // on the last row takes the product over its X-chain inputs 15 and 12
    // from outputs 6 and 3).
    void map_mult_ABP_existing_KPEs();

    // ---- global buffers and PLLs (fpga_map_clock.cpp) ----
    // The BUFG list (PLL-driven buffers, then by fan-out, when there are more
    // than four) with the global clock numbers, and every PLL and DCM with its
    // number 1..4, its fixed site and its configuration bytes (p_cfg_arr:
    // byte 0 = 12 or 24, then one or two 12-byte configurations; layout in
    // map/pll_settings.h). Stops with exit code 2 (3 for a used CLK_REF_OUT).
    void map_bufg_pll();
    void search_bufg(Libconst::TNameTabEntry& entry);
    void search_dcm_pll(Libconst::TNameTabEntry& dcm_entry, Libconst::TNameTabEntry& pll_entry);
    void reorder_bufgs();
    int32_t get_pll_bufg(int32_t bufg_line);
    // Moves the sinks of output b of line a to output d of line c when d has
    // none; false (nothing changed) when it has.
    bool Move_Output_if_not_used(int32_t a, int32_t b, int32_t c, int32_t d);
    // Clustering is off in this system: the step returns without change.
    void cluster();

    // ---- two elements in one KPE, register inputs (fpga_map_dual.cpp) ----
    // Moves element b into the free half of element a (a's logic to inputs
    // 5-8, b's to 1-4, b's loads to output 2) and deletes b; with chain, b
    // also leaves its adder chain. Single-bit chain kinds become double-bit.
    void combine_1_2(int32_t a, int32_t b, bool chain);
    // Neighbouring bits of adder chains into double-bit elements.
    void map_1_to_2();
    // Two registers of the same kinds feeding one two-half element share a KPE.
    void map_double_driving();
    // A register with a constant data input gets an AND element driving it.
    void map_D_input();
    // Registers that feed one another, with equal controls, share a KPE.
    void map_double_same_seq_ins();

    // ---- adder-chain records (fpga_map_chains.cpp) ----
    // Appends e to chain c (c at most count + 1: a new chain).
    void add_adder_chains(int32_t e, int32_t c);
    // Puts e at position p of chain c; the members from p on move up.
    void insert_adder_chains(int32_t e, int32_t c, int32_t p);
    // Takes e out of its chain; the chain keeps its number, also when empty.
    void del_adder_chains(int32_t e);
    // Header element 1 := the longest chain.
    void calc_max_adder_chains();
    // Carry-line field of the route word (1; 5 for the propagate form), bit 41 with flag.
    void Set_carry_line(int32_t e, bool flag);
    void Set_carry_line_in78(int32_t e, bool flag);
    // d, a fresh copy of e, starts the chain of row: it keeps the sinks on
    // the chain's members, e the others (e goes when none is left).
    void Korr_Dublicated_Outputs(int32_t e, int32_t d, const std::vector<int32_t>& row, int32_t mode);

    // ---- registers into their drivers, carry outputs (fpga_map_comb_seq.cpp) ----
    void map_comb_seq();
    void map_seq_cout();

    Fpga_generic::PTFPGA_generic nl;

    // Folds comparators whose only sink is comparator e into e; counts them in
    // deleted. Called by map_gates on every comparator it makes.
    void Reduce_Double_ICOMP(int32_t e, int32_t& deleted);

private:
    class CombMerge;  // one receiving half of map_comb
    class AdderMap;   // the working record of map_adder

    // A register of row DR, DRS or DLTRS (enable already taken off) with a
    // tied set or reset: removed (its sinks tied to the constant it holds) or
    // changed to a simpler row.
    void Reduce_DRS_DLTRS(int32_t e, int32_t& row, bool& removed, bool may_remove);
    // The import's name of register e of primitive row `row` ("DRSE u1 (line 7)"),
    // or the row's name and the line when the import did not name it.
    std::string register_name(int32_t e, int32_t row);
    // Stops the run when a set or reset input of register e is open.
    void stop_on_open_set_reset(int32_t e, int32_t row);
    // Stops the run when the enable of register e is open.
    void stop_on_open_enable(int32_t e, int32_t row);
    // Entries of e that name a line freed by a merge name e again; every
    // entry naming e itself is reported as a combinational loop.
    void Correct_loop_outputs(int32_t e);
};

// The start value a .INIT parameter gives: 0 or 1 for a one-bit literal
// ("1'h1", "1'b0", "1", ...), -1 for anything else (x included).
int32_t one_bit_init(std::string_view text);

}  // namespace Fpga_map
