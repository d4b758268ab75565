// Placement step: pre-placement (pads of every die, their IO cells, the pin
// array) and placement (start positions, the global solver and the steps that
// legalise and finish the placement), with the pin and placement CDF files.
//
// Files: fpga_place.cpp the driver, the die-to-die sites and the unit state;
// fpga_place_start.cpp start positions; fpga_place_solver.cpp the global
// solver; fpga_place_pins.cpp the pin array of a die and its even spread;
// fpga_place_pads.cpp the pad assignment from the constraints;
// fpga_place_hookup.cpp the IO cells next to their pads;
// fpga_place_merge.cpp the merged pin array and the SER_CLK check;
// fpga_place_clock.cpp the global clock and PLL network;
// fpga_place_iosel.cpp the IO registers in the IO cells;
// fpga_place_cut.cpp the bisection legaliser; fpga_place_mult.cpp the
// multiplier blocks; fpga_place_serdes.cpp the SERDES and
// configuration-control interface KPEs; fpga_place_sites.cpp the site
// assignment after a cut and the compact box; fpga_place_output.cpp the pin
// and placement CDF files.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_ptr.h"
#include "common/fpga_utils.h"
#include "netlist/_lib_fpga_pin.h"
#include "netlist/_lib_fpga_pos.h"

namespace Fpga_place {

using Lib_fpga::Tpin;
using Lib_fpga::Tpin_array;
using Lib_fpga::Tpos;
using Lib_fpga::Tpos_db;

// Element index of die-to-die pseudo element k (k >= 1).
inline constexpr int32_t d2d_base = 2000000000;

// One blocked site between two dies.
struct Td2d_KPE_Elem {
    Tpos_db pre_pos;
    int32_t area = 0;
    int32_t place_attrib = 0;
};

// Driver set of a chain's KPE half: [0] count k, [1..k] chain numbers
// (descending), [9] how many halves had this set.
using Tcols = std::array<int32_t, 10>;
using Tsame_arr = std::vector<Tcols>;  // [0][0] = number of sets
// Partner chain: [0] chain, [1] times recorded, [2] summed weight.
using Tsame = std::array<int32_t, 3>;
using Tarr_same = std::vector<Tsame>;  // [0][0] = number of partners

struct Tadder_score {
    int32_t score = 0;   // placement priority; 0 nothing left to place
    int32_t xy_pos = 0;  // column of the placed chain, 0 = not placed
    Tsame_arr add_ref;
    Tarr_same same_drive;
};

// One chain to shift: signed row shift and chain number; entry 0's offs
// holds the count.
struct Tadd_col_rec {
    int32_t offs = 0;
    int32_t column = 0;
};
using Tadd_col_arr = std::vector<Tadd_col_rec>;

// Number of adder chains of the mapped design.
int32_t chain_count(const Fpga_generic::TFPGA_generic& m);

// Pin arrays of the dies, [die x][die y] from 1.
using TPin_die_arrays = std::vector<std::vector<Tpin_array>>;

// The pad number of the dedicated clock input: no die pad.
inline constexpr int32_t ser_clk_pad = 50000;

class TFPGA_place {
public:
    explicit TFPGA_place(Fpga_generic::PTFPGA_generic nl);  // Create

    // stem = output path + output name + "_00"
    void place_pre(const std::string& stem);
    void place(const std::string& stem);

    // ---- die-to-die sites ----
    // Blocks the sites between the dies (both layers) and appends their
    // pseudo elements to pre_nets from slot net_no on.
    void insert_d2d(std::vector<int32_t>& pre_nets, int32_t& net_no);

    // ---- start positions (fpga_place_start.cpp) ----
    void place_calc_center();
    void place_pre_init();
    void place_pre_init_comp(int32_t netindex);

    // ---- global solver (fpga_place_solver.cpp) ----
    void place_pre_new(int32_t loop_level, int32_t mode);
    void place_pre_comp_quadratic(int32_t netindex, int32_t mode);
    // xs, ys: scratch lists (grown as needed)
    void place_pre_comp_linear(int32_t netindex, std::vector<double>& xs, std::vector<double>& ys, int32_t mode);
    void place_copy_placed2pre();

    // ---- pads of a die (fpga_place_pins.cpp, fpga_place_pads.cpp, fpga_place_hookup.cpp) ----
    // The whole per-die step: pin array, port matching, constraints, IO cells.
    void place_IOs(Tpos die_xy);
    // The pin array of the die with the even spread of package pins.
    void Gen_Pin_array(Tpos die_xy);
    // Two die pads form one LVDS pair; on true pin1 becomes its A pad.
    bool same_LVDS_buffer(int32_t& pin1, int32_t& pin2) const;
    static std::string remove_inp_tag(const std::string& instr);
    static std::string LVDS_gpioname_swap_AB(const std::string& inname);
    // The port signal line called name (letter case ignored): net_ref its own
    // reference, buffer_ref the IO buffer's pin on it, io_type 1 input port,
    // 2 output port; net_ref 0 when there is none.
    void Search_pin_name(const std::string& name, int32_t& net_ref, int32_t& buffer_ref, int32_t& io_type);
    // The first free pad from start on (wrapping to 1) that is bonded to a
    // package pin of the die; with lvds an A pad whose B pad is free as well.
    // 0 when there is none.
    int32_t Search_unused_pin(int32_t start, bool lvds) const;
    // Makes input inpin of bufindex come from a direct output of a KPE next
    // to the pad; netref names that output afterwards.
    void check_add_direct(int32_t bufindex, int32_t inpin, int32_t& netref);
    void check_FF_OBF(int32_t netref, int32_t& FF_OBF) const;
    void check_FF_IBF(int32_t netref, int32_t& FF_IBF) const;

    // ---- merged pin array (fpga_place_merge.cpp) ----
    void Merge_pin_array(TPin_die_arrays& per_die, Tpin_array& pins);
    void test_SER_CLK() const;

    // ---- global clock network (fpga_place_clock.cpp) ----
    // BUFGs, PLLs and DCMs become the GLBOUT and CLKIN blocks and the fixed
    // connection elements, with the blocks' configuration words.
    void gen_glb_clkin_plls();
    void connect_plls_glbout();
    // True when input `input` of L comes from a dedicated clock source;
    // index: the clock pin index (0 for a global clock).
    bool check_IO_drv(int32_t L, int32_t input, int32_t& index) const;
    // The select of global clock glb for the GLBOUT input carrying ref; a
    // driver on none of its inputs stops the run (bufg names the buffer).
    void cfg_glbout(int32_t glb, int32_t ref, int32_t bufg);
    void Insert_o_noglb(const std::string& name, int32_t L, int32_t output, int32_t number);

    // ---- IO registers (fpga_place_iosel.cpp) ----
    // DDR primitives and qualifying flip-flops next to the pads move into
    // IO_SEL elements of the IO cells.
    void place_IO_SEL();
    // ---- legaliser (fpga_place_cut.cpp) ----
    // Moves every element from its continuous position to a legal site by
    // recursive bisection: one_level 1 fills whole sites in one pass, else
    // layer 1 and then layer 2; cut_mode 1 or 2 is the side rule.
    void place_cut(int32_t max_fanin, int32_t one_level, int32_t cut_mode);
    // Element list of a pass: place_plane 1 or 2 a layer, 3 whole sites.
    void get_nets(std::vector<int32_t>& pre_nets, int32_t place_plane, int32_t& cnt);
    void sort_pos(int32_t coord, std::vector<int32_t>& pre_net_sort) const;
    void distribution(int32_t coord, const std::vector<int32_t>& pre_net_sort, Fpga_generic::Tdist& dist) const;
    // Cuts one region's list at its middle into a low and a high list; cut
    // receives the rows or columns of the low side.
    void one_cut(const Fpga_generic::Tdist& A, Fpga_generic::Tdist& A0, Fpga_generic::Tdist& A1, int32_t width,
                 int32_t height, int32_t cut_mode, int32_t& cut, Tpos pl_pos);
    // The other list of the region follows the side bits of the last cut.
    void split_distribution(const Fpga_generic::Tdist& B, Fpga_generic::Tdist& B0, Fpga_generic::Tdist& B1) const;

    // ---- sites after the cut and the compact box (fpga_place_sites.cpp) ----
    void re_place(int32_t layer);
    void re_place_combined();
    void place_test_pos() const;
    void Gen_bound_box(int32_t size);

    // ---- adder chains (fpga_place_adder.cpp) ----
    void simple_score_adder();
    void score_mult_adder();
    // Places every chain as a vertical run and fixes it; then the bounding box.
    void insert_adder();
    // Places chains, highest score first, until none is left (true) or
    // max_adder_cnt were placed in this call.
    bool place_adder(int32_t max_adder_cnt, int32_t& adder_cnt);
    bool test_netindex_fix(int32_t netindex, const Tpos& new_pos) const;
    void place_netindex_fix(int32_t netindex, const Tpos& new_pos);
    void calc_place_adder_box(Lib_fpga::T_box& adder_box) const;
    // Target start row, end row and column of a chain.
    void calc_adder_chain(int32_t cur_chain, int32_t& min_y, int32_t& max_y, int32_t& pos_x);
    // True when the chain stands pre-placed in one straight run; a broken
    // pre-placed chain stops the run (exit 3).
    bool test_adder_pre_placed(int32_t col) const;
    bool adder_4group_ok(int32_t col, int32_t pos_x) const;

    // ---- multipliers (fpga_place_mult.cpp) ----
    // Places every multiplier array as one fixed block, nearest first, with
    // the adder chain of its last column; the rest is re-placed around each.
    void place_mults();
    // Centre, boxes and die clamps of every block not yet placed; an array
    // over 100 rows or columns stops the run (exit 3).
    void gen_mults_data();

    // ---- compact improvement (fpga_place_improve.cpp) ----
    // Moves far-off free elements next to their solver positions while the
    // net length falls by more than about 2 % (designs with 20 % fixed or more).
    void improve_place();
    void Calc_netlength_xy(double& netlength, bool manhatten, bool pre_pos_place) const;

    // ---- SERDES and configuration control (fpga_place_serdes.cpp) ----
    // The SERDES pin lists from the chip model's table (only with a SERDES).
    void place_SERDES_init();
    // One fixed interface KPE per connected input (not constant 1) and per
    // output with loads.
    void place_serdes_KPEs();
    // The same for the configuration-control inputs and the user-reset output.
    void place_CFG_CTRL();

    // ---- block RAMs and FIFOs (fpga_place_ram*.cpp) ----
    // Settles the design, gives every RAM element a site, merges the half
    // blocks and connects the pins through interface KPEs.
    void place_rams_all();
    void place_RAM_init();
    void check_fix_RAM_IO_conflicts();
    // Places the closest pair of unplaced element and free site.
    void place_RAM(bool& finished);
    void show_RAMs() const;
    void Combine_all_RAM0_RAM1();
    void Merge_RAM(int32_t ram_i, int32_t ram_j);
    void Shift_RAM_data(int32_t element, int32_t shift);
    void Shift_RAM_cfg(int32_t element, int32_t shift);
    void Exchange_RAM_bits(int32_t element, int32_t inp_cnt, int32_t i, int32_t j);
    void place_ram_data_bits();
    void place_ram_addr_bits();
    void place_ram_cfg_mode();
    void place_ram_KPEs();

    // ---- output files (fpga_place_output.cpp) ----
    void Save_CDF(const std::string& name) const;
    void write_pin_file(const std::string& name, const Tpin_array* pins) const;
    void assign_IOs_after_place() const {}

    Fpga_generic::PTFPGA_generic nl;
    int32_t last_level = 0;
    int32_t add_place_cnt = 0;
    int32_t sweeps = 0;  // sweeps of the last start-position pass

private:
    // Recursion state of one place_cut call.
    struct CutContext {
        int32_t level = 0;
        Tpos_db middle_pos;
        int32_t cut_mode = 1;
        Tpos pl_pos;  // low corner of the current region
    };
    CutContext cut_ctx;
    // During a pass the cuts note the side bits and sites of the elements
    // here, close together, and write them to the element records once at
    // its end (by element; the pseudo elements after the netlist lines).
    struct CutMarks {
        bool active = false;
        std::vector<uint8_t> flags;  // 1 took part in a cut, 2 low side, 4 site set
        std::vector<Tpos> site;
    };
    CutMarks marks_;
    // Search state of the chain being placed.
    struct AdderContext {
        int32_t y = 0;
        int32_t max_score_idx = 0;
        int32_t l_pos_x = 0, r_pos_x = 0;
        bool l_r = false;
        int32_t x_add_pos_min = 1, x_add_pos_max = 1, y_add_pos_min = 1, y_add_pos_max = 1;
        std::vector<int32_t> pad_drivers;  // sorted lines fixed next to a pad by the IO placement
    };
    AdderContext actx_;
    // State of one place_mults call.
    struct MultContext {
        Lib_fpga::T_box mult_box;  // grows over every cell moved; shown only
        int32_t col_cnt = 0;       // collisions of the last box tested
    };
    MultContext mctx_;
    bool place_pos_mult(Fpga_generic::Tmult_rec& r);
    int32_t cnt_fix_collision(Fpga_generic::Tmult_rec& r);
    bool test_fix_collision(Fpga_generic::Tmult_rec& r, Tpos& hit);
    void mult_col_add_cnt_fix(Fpga_generic::Tmult_rec& r, int32_t& col_cnt, bool do_cnt);
    void move_mult_cell(int32_t k, Tpos s);
    bool is_fix(int32_t x, int32_t y) const;
    // e is an element of chain whose site only the IO placement fixed (next
    // to a pad): it goes where its chain's run puts it.
    bool follows_chain(int32_t e, int32_t chain) const;
    void collect_pad_drivers();
    // netindex: the chain element meant for the site; standing there already, it does not block.
    void check_free(int32_t netindex, const Fpga_generic::T2lint& nets, int32_t place_mask, bool& free,
                    bool& no_add_fix) const;
    void change_x_pos(int32_t& pos_x);
    void display_fix() const;
    bool move_space(int32_t min_free, int32_t max_free, int32_t pos_x, int32_t initial_pos_x, int32_t& y);
    bool move_adders(const Tadd_col_arr& list);
    void adder_cut_loop();
    size_t mark_index(int32_t e) const;
    void marks_begin();
    void marks_flush(const Fpga_generic::Tdist& list);
    void cut_region(const Fpga_generic::Tdist& A, Fpga_generic::Tdist& A0, Fpga_generic::Tdist& A1, int32_t width,
                    int32_t height, int32_t cut_mode, int32_t& cut, Tpos pl_pos);
    void cut_recursiv(Fpga_generic::Tdist A, Fpga_generic::Tdist B, int32_t width, int32_t height);
    void exclude_high_fanin(int32_t max_fanin);
    // The compact box for size sites; true when it covers the chip.
    bool box_for(int32_t size);
    void place_cut_loop();

    void enter_kvf_fixed();
    void match_ports(Tpin_array& pins);
    void constraint_pass(Tpin_array& pins, Tpos die_xy);
    void fix_up(Tpin_array& pins, Tpos die_xy, bool lvds_checks);
    void hookup(Tpin_array& pins, Tpos die_xy);
    void fix_pins(Tpin_array& pins);
    void debug_dump(const std::string& stem, const std::string& suffix) const;
    void clkin_reference(int32_t L, int32_t input, int32_t idx, int32_t g);
    void pll_feedback(int32_t L, int32_t g);
};

// The rows of the RAM (FIFO) cell in the connection table, by direction and
// pin number; a gap or duplicate prints one line per position and stops
// the run (exit 3).
void filter_sort_RAM_ios(Fpga_generic::TRAM_cons_arr& inputs, Fpga_generic::TRAM_cons_arr& outputs,
                         const Fpga_generic::TRAM_cons_arr& table);
void filter_sort_FIFO_ios(Fpga_generic::TRAM_cons_arr& inputs, Fpga_generic::TRAM_cons_arr& outputs,
                          const Fpga_generic::TRAM_cons_arr& table);
// First generic library cell whose lower-case name contains part; 0 if none.
int32_t ram_cell_row(const std::string& part);
// True when element e is of the FIFO cell.
bool is_fifo_element(const Fpga_generic::TFPGA_generic& m, int32_t e);
void load_ram_cell(bool fifo, Libconst::TNameTabEntry& entry);

// Order of the merged pin array: true when a sorts after b (package pin
// name, then die x, then die y).
bool sort_pin_cmp(const Tpin& a, const Tpin& b);

// Package pin k of the even spread (k from 0), as trunc(k * factor) + 1
// with the product formed exactly.
int32_t spread_pin(int32_t k, double factor);

// Order of the SERDES pin lists: true when a sorts after b (block inputs
// before outputs, then by pin number).
bool SERDES_pins_cmp(const Fpga_generic::TRAM_con_rec& a, const Fpga_generic::TRAM_con_rec& b);
// Splits the table's pins into the input and output lists (element 0's io
// the length), sorted so that element m describes pin m; a gap or duplicate
// prints one line per position and stops the run (exit 3).
void filter_sort_SERDES_ios(std::span<const Fpga_generic::TRAM_con_rec> table, Fpga_generic::TRAM_cons_arr& RF_KPE_arr_in,
                            Fpga_generic::TRAM_cons_arr& RF_KPE_arr_out);

// Unit state; lives to the end of the run, since the chip model refers to
// the pin arrays held here.
struct State {
    std::vector<Td2d_KPE_Elem> d2d_KPE_array;  // entry 0 unused
    int32_t d2d_forbidden_size = 0;
    int32_t layer = 1;
    std::vector<int32_t> used_pins;  // indexed by die pad; 1 = taken on the die being processed
    Fpga_utils::Tarr copy_ram;
    Tpin_array die_pins;     // the pin array of the die being processed
    Tpin_array merged_pins;  // all dies
    TPin_die_arrays pin_die_arrays;
    // IO buffer lines that have their pad on a die already processed.
    std::vector<bool> buffer_placed;
    // IO buffer lines whose pin lost its pad to a constraint: they take any free pad.
    std::vector<bool> displaced;
    bool last_die = true;  // the die being processed is the last of the device
    Tpos current_die;
    std::vector<int32_t> pad_package;  // package pin of each pad of current_die, 0 = not bonded
    // port names of the signal lines (lower case) to their first line
    std::unordered_map<std::string, int32_t> port_lines;
    bool port_lines_valid = false;
    std::vector<Tadder_score> adder_score_arr;
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace Fpga_place
