// The chip model: joins the loaded netlist to the device. It owns one element
// record per netlist line, the chip size, the occupancy grids, the hard-block
// lists found by mapping, the clock list and the results of the constraints
// file. The driver creates it once; every phase reaches it through its `nl`.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chip/fpga_generic_delay.h"
#include "chip/fpga_generic_fabric.h"
#include "chip/fpga_generic_grid.h"
#include "chip/fpga_generic_options.h"
#include "chip/fpga_generic_package.h"
#include "chip/fpga_generic_ptr.h"
#include "chip/fpga_generic_ref.h"
#include "common/fpga_utils.h"
#include "driver/get_opt.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_delay.h"
#include "netlist/_lib_fpga_elem.h"
#include "netlist/_lib_fpga_pin.h"
#include "netlist/_libconst.h"
#include "netlist/caeconst.h"

namespace Fpga_generic {

// Sequential kind of one half (1 or 2) of a logic element's type word.
inline uint32_t seq_kind(uint32_t t, int32_t half) { return (t >> (half == 1 ? 6 : 22)) & 0x3Fu; }

using Lib_fpga::T_box;
using Lib_fpga::Tarr_lint;
using Lib_fpga::TKPE_array;
using Lib_fpga::Tpos;
using Lib_fpga::Tpos_db;

// A grid value at or above this marks a site that does not exist (die gap).
inline constexpr int32_t no_site = 2000000000;

// Element on layer 1 and layer 2 of a site (the two halves).
using T2lint = std::array<int32_t, 2>;
using T2arr_2lint = TGrid<T2lint>;

// (element line, global clock number); element 0's net holds the count.
struct Tnet_no_rec {
    int32_t net = 0;
    int32_t glb_no = 0;
};
using Tnet_no = std::vector<Tnet_no_rec>;

struct Tadd_chains_meta {
    int32_t x_bound_col = 0;
    int32_t x_bound_row = 0;
};

// A clock driver output and its number of clock sinks.
struct Tclk_ref {
    int32_t netref = 0;  // line * 512 + output; element 0: the count
    int32_t cnt = 0;
    T_box clk_box;
};

struct Tcluster_rec {
    Tpos rel_pos;
    std::array<int32_t, 2> nets{};
    int32_t c_net = 0;
    int32_t c_chain = 0;
};
struct Tcluster {
    TKPE_i x_pos_prohibit{};
    std::vector<Tcluster_rec> kpe;
};

// A multiplier macro; element 0 of the list holds the count in netindex.
struct Tmult_rec {
    int32_t netlength_diff = 0;
    bool placed = false;
    bool b_extended = false;
    int32_t netindex = 0;
    int32_t add_col = 0;
    int32_t y_move = 0;
    int32_t a_size = 0;
    int32_t b_size = 0;
    int32_t a_KPE_size = 0;
    int32_t b_KPE_size = 0;
    int32_t boxsize = 0;
    int32_t boxprevsize = 0;
    T_box box;
    T_box box_prev;
    Tpos center;
    std::vector<std::vector<Tpos>> mult_pos;
    std::vector<std::vector<int32_t>> mult_KPEs;
    std::vector<std::vector<Caeconst::TPnetline>> Pmult_net;
};
using Tmult_arr = std::vector<Tmult_rec>;

// One pin of a hard block and the interface element that serves it.
struct TRAM_con_rec {
    Tpos KPE_pos;
    int32_t input = 0;
    int32_t io = 0;
    int32_t bus = 0;
    int32_t RAM_pin = 0;
    int32_t FIFO_pin = 0;
    int32_t SERDES_pin = 0;
    std::string gen_s;
    std::string s;
};
inline constexpr int32_t RAM_cons_count = 782;
using TRAM_cons_arr = std::vector<TRAM_con_rec>;  // RAM_cons_count entries

// One half of a block RAM site; element 0's RAM_no holds the count.
struct Tram_pos_rec {
    int32_t RAM_no = 0;
    Tpos_db route_pos;
    Tpos place_pos;
    Tpos cfg_pos;  // RAM column and row, from 0
    bool use = false;
    int32_t edge = 0;
    int32_t net = 0;  // RAM element placed here
};
using Tram_pos_arr = std::vector<Tram_pos_rec>;

// IO edge configuration; element 0's side holds the count.
struct Tedge_rec {
    int32_t x = 0;
    int32_t y = 0;
    int32_t side = 0;
    uint64_t edge_cfg = 0;
};
using Tedge_arr = std::vector<Tedge_rec>;

// Elements moved by the router's pre-route moves; element 0 holds the count.
using Tmoved = Tarr_lint;

// Multiplexer counts of the routed design.
struct TMuxCounts {
    int32_t INMUX_cnt_all = 0, INMUX_cnt = 0;
    std::array<int32_t, 13> INMUX_cnt_arr{};  // input numbers 1..12
    int32_t OUTMUX_cnt_all = 0, OUTMUX_cnt = 0;
    int32_t SB_mux_cnt_all = 0;
    int32_t SB_chmux_cnt_all = 0;
    // Per multiplexer 0..4, the total at -1.
    struct Tpos_cnt {
        std::array<int32_t, 6> v{};
        int32_t& operator[](int32_t m) { return v.at(static_cast<size_t>(m + 1)); }
        int32_t operator[](int32_t m) const { return v.at(static_cast<size_t>(m + 1)); }
    };
    Tpos_cnt SB_big_cnt_arr, SB_sml_cnt_arr, SB_big_drive_arr;
};

// One entry of a cut distribution: the cumulative area of the entries up to
// this one, the coordinate cut, the element. Entry 0 holds the coordinate
// code (1.0 x, 2.0 y) in xy and the count in netindex; a netindex 0 ends it.
struct Tdist_rec {
    int32_t area = 0;
    double xy = 0;
    int32_t netindex = 0;
    int32_t d2d_index = 0;
    bool fixed = false;
};
using Tdist = std::vector<Tdist_rec>;

class TFPGA_generic {
public:
    // Create: over the netlist store, with the pointer to the driver's variable
    // that will hold the model.
    TFPGA_generic(Caeconst::Tnetmain* Net, PTFPGA_generic nl);

    // ---- chip size and grids ----
    void Get_size(int32_t& x, int32_t& y);
    int32_t calc_die_size(int32_t n, int32_t& x, int32_t& y) const;
    void Init_pos_arr(T2arr_2lint& grid) const;
    void Calc_netlength(double& total, bool manhattan, bool use_pre_pos) const;
    bool check_on_die(int32_t x, int32_t y) const;
    bool check_on_die_core(int32_t x, int32_t y) const;
    bool check_on_die_mux(int32_t x, int32_t y) const;

    // ---- element records ----
    void Init_KPE_array(int32_t i);
    int32_t Insert_netline(int32_t t, int32_t s, int32_t v, int32_t f, int32_t n, int32_t& last, int32_t m);
    void copy_KPE_array(int32_t from, int32_t to);
    int32_t KPE_type_val(int32_t e) const;
    void KPE_number_used();
    uint32_t KPE_outputs_vector(Caeconst::Tnetmain& store, int32_t e) const;
    void gen_KPE_name(int32_t t, std::string& name) const;
    void Init_CRF_net(int32_t line, int32_t alloc_only);
    // Moves the records of lines first.. up by a, as the lines themselves move.
    void shift_KPE_records(int32_t first, int32_t a);

    // ---- netlist analysis ----
    void Calc_FO_FI();
    void Calc_FO_FI_net(int32_t e);
    int32_t FO(int32_t e, int32_t o) const;
    void Check_clk(int32_t e, int32_t o, int32_t s, int32_t pin);
    void Extract_clks();
    int32_t Get_clk_input(int32_t e) const;
    int32_t Get_clk_input_o(int32_t e, int32_t o) const;
    void test_special_comp() const;
    int32_t search_con(const Lib_fpga::Tnet& from, const Lib_fpga::Tnet& to) const;
    // The same search; 0 when the driver does not feed that input.
    int32_t find_con(const Lib_fpga::Tnet& from, const Lib_fpga::Tnet& to) const;
    int32_t Check_con(int32_t net, const Tarr_lint& list) const;
    int32_t Check_con_OUTMUX(int32_t net, const Tcon_arr& list) const;
    void Korrekt_Nets_all();
    void Korrekt_Net(int32_t e);

    // ---- fabric geometry ----
    int32_t Manhatten_dist(int32_t e1, int32_t e2) const;
    void KPE_to_SB_OUTMUX_pos(int32_t x, int32_t y, int32_t out, int32_t plane, int32_t& sx, int32_t& sy) const {
        Fpga_generic::KPE_to_SB_OUTMUX_pos(x, y, out, plane, sx, sy);
    }

    // ---- IO buffers and pins ----
    // Counts the IO buffer lines into Pin_cnt and LVDS_cnt (added to).
    void IO_buffer_used();
    // Output data and enable sources of the pin from the buffer's drivers.
    void Set_data_out_from(int32_t netindex, Lib_fpga::Tpin& pin);
    // True when the first sink of output o_12 + 8 is an IO pin with the
    // output bit; ref_buf_line and pinarr_idx name that sink and its pin.
    bool check_OBF(int32_t netindex, int32_t o_12, int32_t& ref_buf_line, int32_t& pinarr_idx);
    // Merges the IO buffer parameters of the Verilog netlist into the pins,
    // then checks the bank voltages; a conflict stops the run (exit code 10).
    void read_constraints_param(Lib_fpga::Tpin_array& pins);
    // One IO voltage per bank; two different ones stop the run (exit code 10).
    void check_V_IO_banks(const Lib_fpga::Tpin_array& pins);

    // ---- cell lookups ----
    int32_t Search_comp(const std::string& name, int32_t column, Libconst::TNameTabEntry& entry) const;
    int32_t Search_pin(const Libconst::TNameTabEntry& entry, const std::string& name) const;

    // ---- converter reference files (fpga_generic_ref.cpp) ----
    // Appends every element whose .refcomp line contains type and whose line
    // still holds a netline; false when the file cannot be opened.
    bool search_REFCOMP_file(const std::string& type, Tarr_lint& list);
    // The component type the converter recorded for element.
    std::string search_REFCOMP_file(int32_t element);
    // "type instance (line n)" of element as the import read it; "" when
    // the reference file does not name it.
    std::string refcomp_name(int32_t element);
    // Copies element's parameter entries; true when there is at least one.
    bool get_REFPARAM_arr(int32_t element, Tparam_arr& result);
    // Value of parameter key ("name value") in arr; "" when absent.
    static std::string get_PARAM(std::string_view key, const Tparam_arr& arr);
    std::string get_REFPARAM(int32_t element, std::string_view key);
    // Appends every element with a parameter entry containing name.
    void search_REFPARAM(std::string_view name, Tarr_lint& list);
    void get_REFCOMP_file();
    void get_REFPARAM_file();

    // ---- hard-block connection elements (fpga_generic_ram.cpp) ----
    // Joins block input `input` of netindex to the fabric through the input
    // connection element at layer o_12 of fix_pos (made, or an output
    // connection element there reused); returns that element's line.
    int32_t Insert_KPE_RAMI(int32_t cur_index, int32_t netindex, int32_t input, int32_t o_12, Tpos fix_pos);
    // Moves the fabric loads of block output `output` to the output connection
    // element at layer o_12 of fix_pos (made or reused); the GLBOUT element
    // stays a direct load. 0 when the block has no netline or the output has
    // no other load (then nothing is inserted).
    int32_t Insert_KPE_RAMO(int32_t cur_index, int32_t netindex, int32_t output, int32_t o_12, Tpos fix_pos);
    // Block RAM sites of the chip size xsize by ysize; die gaps must already
    // be marked in KPEpos.
    void gen_ram_pos_arr64(Tram_pos_arr& arr) const;

    // ---- clock network elements (fpga_generic_clock.cpp) ----
    // Input connection element of a driven PLL input at its fixed site.
    void Insert_pll_i(const std::string& sig_name, int32_t netindex, int32_t input, int32_t cnt);
    // Output connection element of a PLL output at its fixed site.
    void Insert_pll_o(const std::string& sig_name, int32_t netindex, int32_t output, int32_t pll_no);
    void insert_glbout();
    void insert_CLKIN();
    // Gives each BUFG net its own global clock number 1..4, by the routing
    // plane most of its sinks use.
    void allign_glbclks();

    // ---- input-group swaps (fpga_generic_swap.cpp) ----
    void Exchange_Pins_KPE(int32_t netindex, int32_t pin_a, int32_t pin_b);
    // false (nothing changed) when a reserved input (route bits 32..35 for
    // inputs 2, 4, 6, 8) is involved.
    bool Exchange_Pins_KPE_inputs(int32_t netindex, int32_t i, int32_t j);
    // Input 2, 4, 6 or 8 reserved by route bits 32..35 (fed from a carry or
    // propagate line, so its routed pin must stay where it is).
    bool input_reserved(int32_t netindex, int32_t pin);
    // Moves the logic between the halves: inputs 1-4 with 5-8, LUT to match.
    void Swap_KPE_inputs(int32_t netindex);
    // Exchanges the half fields of a type word; clears bits 28 and 29.
    static void Swap_KPE_type(int32_t& KPEtype);

    // ---- KPE sites and sharing (fpga_generic_kpe.cpp) ----
    // Enters the element at site loc_pos (the halves its type word uses) with
    // attribute word attrib; error: 0 entered, 2 no kind in either half, 3 not
    // a component line, 4 no netline (nothing changed in those cases).
    void locate(int32_t netindex, Tpos loc_pos, int32_t attrib, int32_t& error);
    static void add_fix_list(Tarr_lint& list, int32_t netindex);
    // Whether any of inputs 1-4 (5-8) is connected; inputs beyond the
    // netline's count are not.
    static bool _1_4_used(const Caeconst::Tnetline& nl);
    static bool _5_8_used(const Caeconst::Tnetline& nl);
    // Halves the element needs (1, 2, 3; 0 for a hard block, not stored);
    // mode 0 decides only, 1 also scores and makes poorly matched elements
    // whole-KPE, others score only. score: the half-2 score.
    int32_t Place_type(int32_t netindex, int32_t mode, int32_t& score);
    // May two elements that both use half 1 share a KPE (one moving to half 2)?
    bool KPE_match_layer1(int32_t net1, int32_t net2) const;
    // Debug map of the sites of box (option debug only).
    void show_place(const T_box& box) const;
    // May net1 in layer 1 and net2 in layer 2 share a site (0 = empty half)?
    bool KPE_match(int32_t net1, int32_t net2) const;
    // May two half-1 elements be combined into one KPE before the input
    // groups are swapped?
    bool KPE_match_no_layer(int32_t net1, int32_t net2) const;
    // Sets type bit 29 on every logic element that needs both input groups;
    // with swap_enable moves half-1-only logic to inputs 5-8. Lines without a
    // KPE word are left alone.
    void Set_in8_comb(bool swap_enable);
    bool check_n_in8_comb(int32_t netindex) const;
    // value := the constant (0, 16 or 0x80000010) on all of inputs 1-8, else -1.
    void all_comb_inputs(int32_t netindex, int32_t& value) const;
    static int32_t Low_in_4group(int32_t input) { return input <= 4 ? input : input - 4; }
    // Position 1..4 of the element in its 2 x 2 group of cells.
    int32_t KPEinput_4group(int32_t netindex) const;

    // ---- input pin permutation (fpga_generic_pins.cpp) ----
    // I_inp of element e: per used input 1..11 the input its driver's 2x2
    // group position serves (in the input's own group of four), [0] the count.
    void Gen_I_inp(int32_t e);
    // Permutes e's interchangeable inputs towards I_inp (built for e just
    // before); never changes e's function: order-dependent halves are left
    // alone, a pair move is done whole or not at all.
    void Change_KPE_Pins(int32_t e);
    // Adds e's input positions to its drivers' per-output statistics.
    void Gen_Statistik_KPE_out(int32_t e);
    // Cost of the connection on input k of e: the driver's fan-out, + 10 when
    // the driver may not move (the input weight in timing mode).
    int32_t cost_func(int32_t e, int32_t k) const;
    static int32_t couple(int32_t a) { return ((a - 1) >> 1) + 1; }
    static int32_t dcouple(int32_t q) { return 2 * q - 1; }
    // Fixed, or tied to its neighbours by carry or propagate connections: no
    // site move may take it away.
    bool fixed_for_moves(int32_t e) const;

    // ---- layer assignment (fpga_generic_layer.cpp) ----
    // Moves the best-scored half-1-only elements to half 2 next to a partner,
    // puts every element's logic on its half's input group and gives lone
    // registers a pass-through AND. Changes netlines and type words, not the grid.
    void Define_KPE_layer();
    // Half-1 logic becomes half-2 logic: loads of output 1 move to output 2,
    // the half-1 kinds to the half-2 fields.
    void Move_placetype_1_2(int32_t netindex);

    // ---- netlist reference test (fpga_generic_reftest.cpp) ----
    // Checks the placed netlist against the grid (mode bits: 1 positions,
    // 2 input references, 4 shared-site inputs, 8 carry inputs; fan-out and
    // type checks always); the first violation stops the run (exit 4).
    void Test_references_netlist(int32_t mode);
    // The input sources of one element; all bad inputs are listed before the stop.
    void Test_references(int32_t netindex, int32_t mode);

    // ---- site exchange and sequential repair (fpga_generic_exchange.cpp) ----
    // Exchanges the occupants of the layers in exch (bit 0 layer 1, bit 1
    // layer 2) of two sites; elements moved into pos_b get bit 0x40; a trace
    // unless quiet. The caller has decided that the exchange is allowed.
    void Exchange_KPE_Pos(Tpos pos_a, Tpos pos_b, int32_t exch, bool quiet);
    // Clears from exch each layer whose occupant at either site is fixed.
    void Exchange_KPE_check_fixed(Tpos pos_a, Tpos pos_b, int32_t& exch) const;
    // Widens a one-layer exchange to both layers when it would leave a pair
    // that may not share a KPE; 0 when a layer to exchange holds a fixed element.
    void Exchange_KPE_check_in8_fixed(Tpos pos_a, Tpos pos_b, int32_t& exch) const;
    // Separates every pair of registers that may not share a cell by an
    // exchange with a site on a spiral around it (mode 2: same 4-group
    // position only); stops the run (exit 3) when one cannot be repaired.
    void Correct_double_seq(int32_t mode);

    // ---- net routing references (fpga_generic_netref.cpp) ----
    // Rebuilds the sink lists of driver netindex (sorted by line and pin) and
    // its per-output routing lists; mode bit 0 set: the connection histograms
    // are left alone.
    void get_netindex_data(int32_t netindex, int32_t outpin_or_0, int32_t mode);
    // Plane 1..12 most logic-cell sinks of output outpin use; lowest on a
    // tie, 0 when none counts.
    int32_t calc_majo_plane(const Lib_fpga::Tnetline_arr& netline_arr, int32_t outpin) const;

    // ---- cross-reference file (fpga_generic_crf.cpp) ----
    // Writes <out>.crf when the crossref option is on.
    void Write_CRF();

    // ---- statistics reports (fpga_generic_stat.cpp) ----
    // Size report; stops the run (exit 1) when the chip is too small.
    void print_size();
    void print_FO_statistik(int32_t mode, bool silent);
    void FanInOut_Statistik(int32_t mode);
    void print_FO_max_statistik(int32_t limit);
    void print_KPE_FI_statistik();
    void KPE_Input_Statistik();
    void analyze_used_mux();
    void list_not_ADDF();
    void list_carry_not_adder_chain();
    void init_statistic(Tarr_lint& list) const;
    void display_statistic_2(Tarr_lint& list, int32_t mode) const;

    PTFPGA_generic nl;
    Caeconst::Tnetmain* Net = nullptr;
    TKPE_array KPE_array;
    Lib_fpga::Tkvf_record kvf_record;
    Lib_fpga::TPpin_array Pin_array = nullptr;
    Tarr_lint fix_list;
    std::vector<Tcluster> cluster_arr;
    std::vector<std::vector<int32_t>> adder_chains;
    std::vector<Tadd_chains_meta> adder_chains_meta;
    Tarr_lint comb_chains;
    Tarr_lint rams;
    Tnet_no bufgs;
    Tnet_no plls;
    Tmult_arr mults;
    int32_t serdes = 0;
    int32_t cfg_ctrl = 0;
    int32_t cfg_end = 0;
    int32_t glbout = 0;
    int32_t clkin = 0;
    Tram_pos_arr ram_pos_arr;
    TRAM_cons_arr RAM_KPE_arr_inputs;
    TRAM_cons_arr RAM_KPE_arr_outputs;
    TRAM_cons_arr FIFO_KPE_arr_inputs;
    TRAM_cons_arr FIFO_KPE_arr_outputs;
    TRAM_cons_arr SERDES_KPE_arr_inputs;
    TRAM_cons_arr SERDES_KPE_arr_outputs;
    std::vector<Tclk_ref> clk_array;
    int32_t net_cnt = 0;
    int32_t xsize = 0;
    int32_t ysize = 0;
    int32_t KPEsize = 0;
    int32_t IOsize = 0;
    Tpos_db Center;
    int32_t Centerscale = 0;
    Tpos Pin_center;
    double netlength = 0;
    int32_t KPE_cnt = 0;
    int32_t Pin_cnt = 0;
    int32_t LVDS_cnt = 0;
    int32_t KPE_out1_cnt = 0;
    int32_t KPE_out2_cnt = 0;
    int32_t KPE_out12_cnt = 0;
    int32_t max_BR_cnt = 0;
    T2arr_2lint KPEpos;
    T2arr_2lint BRpos;
    int32_t KPE_out1_loc_cnt = 0;
    int32_t KPE_out2_loc_cnt = 0;
    int32_t KPE_out12_loc_cnt = 0;
    int32_t place_cnt = 0;
    T_box place_bound_box;
    T_box place_adder_box;
    T_box param_box;  // the place box of the command line
    TKPE_i I_inp{};
    TKPE_i I_no_brg{};
    TKPE_i I_xdist{};
    TKPE_i I_ydist{};
    TKPE_i I_idx{};
    Tmoved Mov_arr;
    bool no_swap = false;
    bool is_swaped = false;
    bool adder_placed = false;
    bool routings = false;
    Tedge_arr edge_arr;
    int32_t max_global_weight = 0;

private:
    Lib_fpga::TKPE_Elem& rec(int32_t e);
    const Lib_fpga::TKPE_Elem& rec(int32_t e) const;
};

// Row offsets 0, 1, -1, 2, -2, ..., 70, -70 (entry 2k-1 = k, entry 2k = -k).
inline constexpr std::array<int32_t, 141> offs_arr = [] {
    std::array<int32_t, 141> a{};
    for (int32_t k = 1; k <= 70; ++k) {
        a[static_cast<size_t>(2 * k - 1)] = k;
        a[static_cast<size_t>(2 * k)] = -k;
    }
    return a;
}();

// A connected input reference: neither open nor one of the two constants.
inline bool input_used(int32_t ref) { return ref != 0 && ref != 16 && ref != static_cast<int32_t>(0x80000010u); }

// One candidate of the layer assignment.
struct T_1to2_rec {
    int32_t idx = 0;  // position in score order; -1 once taken as a partner
    int32_t netindex = 0;
    int32_t score = 0;
};
// Entry 0's netindex holds the count.
using T_1to2_arr = std::vector<T_1to2_rec>;
// Falling score, rising line (true when a sorts after b).
inline bool sort_1to2_cmp_score(const T_1to2_rec& a, const T_1to2_rec& b) { return a.score < b.score; }
inline bool sort_1to2_cmp_net(const T_1to2_rec& a, const T_1to2_rec& b) { return a.netindex > b.netindex; }

// A DDR register position of an IO cell; element 0's x holds the count.
struct Tddr_pos_rec {
    int32_t x = 0;
    int32_t y = 0;
    int32_t _12 = 0;
    Lib_fpga::Tnet KPE_drv{};
    Lib_fpga::Tnet source_drv{};
    std::string bank_name;
    std::string sig_name;
};

// Splits a type word into its five kind fields and whether each is present.
void gen_types(int32_t KPEtype, int32_t& KPE_c1_type, int32_t& KPE_s1_type, int32_t& KPE_co_type,
               int32_t& KPE_c2_type, int32_t& KPE_s2_type, bool& _c1, bool& _s1, bool& _co, bool& _c2, bool& _s2);

// Order of the sink lists: true when a sorts after b (by line, then pin).
inline bool sort_netline_arr_cmp(const Lib_fpga::Tnetref& a, const Lib_fpga::Tnetref& b) {
    return a.refline > b.refline || (a.refline == b.refline && a.refpin > b.refpin);
}

// The PLL configuration bytes every frequency-given PLL starts from (byte 0:
// the 12 bytes that follow; layout in map/pll_settings.h).
inline constexpr std::array<uint8_t, 13> PLL_cfg_val_800_1400 = {0x0C, 0x82, 0x20, 0x64, 0x20, 0x64, 0x04,
                                                                0x00, 0x64, 0x10, 0x01, 0xCB, 0x01};

// Direction seen from the fabric: output = fabric to PLL, input = PLL to fabric.
enum class Tinout : int32_t { output = 0, input = 1 };

// A PLL or clock multiplexer signal and the site of its connection element.
struct Tpll_pos_rec {
    int32_t no = 0;  // PLL 1..4, or global line for the clock multiplexer; row 0: count
    int32_t x = 0;
    int32_t y = 0;
    int32_t _12 = 0;  // layer
    Tinout io = Tinout::output;
    std::string mod_name;
    std::string sig_name;
};
using Tpll_pos_arr = std::array<Tpll_pos_rec, 45>;
extern const Tpll_pos_arr pll_pos_arr;

// First row 1..44 with PLL number no_in whose signal name contains
// sig_name_in; 0 when none.
int32_t Search_pll_signal(std::string_view sig_name_in, int32_t no_in);

// The nine-way multiplexer in front of a global clock: the GLBOUT inputs it
// can select (0 the clock pin through CLKIN, 1..3 the same phase of the other
// PLL blocks, 4..7 the phases of its own block, 8 the fabric clock) and the
// select chosen last.
struct Tglb_rec {
    std::array<int32_t, 9> inp{};
    int32_t cfg = 0;
};
using Tglb_mux = std::array<Tglb_rec, 5>;  // global clocks 1..4; row 0 unused
Tglb_mux initial_glb_mux_arr();

// Dedicated clock pins by clock pin index; CLKIN input index + 1 takes the pin.
extern const std::array<std::string, 8> clkin_pin_arr;

// The device number must name a table row with a chip size; any other stops
// the run (exit code 1).
void check_device(int32_t device);
// Why the device number cannot be used ("Device Type RUZI1Z<n> not
// supported!" or "... has no chip size!"); empty when it can.
std::string device_error(int32_t device);

// Initial state of a pin record; pin_die_noB, pin_pck_noB, package_io_nameB
// and pos_pin keep their values.
void init_pin_GPIO(Lib_fpga::Tpin& pin);

// Unit state shared by the phases through the chip-model unit.
struct State {
    std::string input_file_path, input_file_name, input_file_ext;
    std::string output_file_path, output_file_name, output_file_ext;
    Lib_fpga::T_box place_box;  // from option place_Box
    Lib_fpga::T_STA_inp_arr skew_arr = Lib_fpga::T_STA_inp_arr(1);
    Lib_fpga::T_STA_inp_arr longest_path_arr_clk = Lib_fpga::T_STA_inp_arr(1);
    Lib_fpga::T_STA_inp_arr longest_path_arr_IO = Lib_fpga::T_STA_inp_arr(1);
    Get_opt::TOptResult c;  // last result of the option parser
    int32_t opt_index = 0;  // options consumed so far
    int32_t newstartindex = 0;
    int32_t con_found_cnt = 0;      // connection searches found linearly
    int32_t con_found_bin_cnt = 0;  // and by binary search
    Tarr_lint FO_stat, FI_stat, FI_comb_stat, IN_stat;
    int32_t maxFOstat = 0;
    int32_t maxFIstat = 0;
    double FO_average = 0, FI_average = 0, FI_comb_aver = 0;
    double FI_place_factor = 0, KPE_place_factor = 0, FO_factor = 0, place_area_factor = 0;
    double critical_factor = 0;
    int32_t additional_space = 0;  // extra sites the placement reserves
    int32_t cut_mode = 1;
    // Per fabric column the lowest row of a multiplier array column's top
    // cell, 0 = none; element 0 = xsize. Read by the CP-line prerouting.
    std::vector<int32_t> CP_forbidden_x_arr;
    // Lists the mapper builds from the converter's reference files (count-prefixed).
    Tarr_lint CARRY_arr;     // carry components of the source design
    Tarr_lint init_FFs_arr;  // elements with an INIT parameter
    Tarr_lint FFs_GPIO_arr;  // registers of IO cells
    // Generic-library descriptions of the clock cells, filled by the clock
    // mapping; output k of a cell is pin Inp + k.
    Libconst::TNameTabEntry BUFG_NameTabEntry, dcm_NameTabEntry, PLL_NameTabEntry;

    TMuxCounts mux;       // multiplexer usage of the last analyze_used_mux
    bool _netlines_sorted = true;  // fan-out lists ascend by (line, pin)
    bool _cluster = false;
    Tpad_pos_arr pad_pos_arr;                  // user pads of one die
    Tpackage_pad_pos_arr package_pad_pos_arr;  // package pins of the device
    int32_t delay_mode = 1;  // the typical column of a delay triple
    uint32_t RandSeed = 0;   // runs repeat exactly
    FabricTables fabric;
    // Connection histograms of the routing references, by pin or plane;
    // entry 0 holds the total.
    std::vector<int32_t> con_cnt_arr = std::vector<int32_t>(512);
    std::vector<int32_t> net_cnt_arr = std::vector<int32_t>(512);
    std::vector<int32_t> rcon_cnt_arr = std::vector<int32_t>(512);
    std::vector<int32_t> rpcon_cnt_arr = std::vector<int32_t>(512);
    // The router's tallies of one routing pass by pin or plane (entry 0: the
    // total): connections routed by input pin and by plane used, their
    // multiplexers by plane used, connections left unrouted by input pin.
    std::vector<int32_t> r_stat_inputs_routed = std::vector<int32_t>(512);
    std::vector<int32_t> r_stat_plane_used_routed = std::vector<int32_t>(512);
    std::vector<int32_t> r_stat_mux_routed = std::vector<int32_t>(512);
    std::vector<int32_t> r_stat_inputs_UNrouted = std::vector<int32_t>(512);
    RefFiles ref;
    std::array<Tddr_pos_rec, 10> ddr_pos_arr{};
    Tglb_mux glb_mux_arr = initial_glb_mux_arr();
    // Layer slots and summed fan-out per 2x2 group position 1..4 ([0] the
    // total), left by the routing step's symmetric placement.
    std::array<int32_t, 5> place_4cnt_arr{};
    std::array<int32_t, 5> FO_4cnt_arr{};
};
inline State state;
inline void reset() { state = State{}; }

// The routers ask these for every multiplexer they price: inline.
inline bool TFPGA_generic::check_on_die(int32_t x, int32_t y) const {
    return x >= 0 && x <= xsize + 1 && y >= 0 && y <= ysize + 1;
}

inline bool TFPGA_generic::check_on_die_core(int32_t x, int32_t y) const {
    if (x < 1 || x > xsize || y < 1 || y > ysize) return false;
    // Before the placement creates the grid no site is marked missing.
    const TFPGA_generic& m = nl.get() ? *nl.get() : *this;
    return !m.KPEpos.contains(x, y) || m.KPEpos(x, y)[0] < no_site;
}

inline bool TFPGA_generic::check_on_die_mux(int32_t x, int32_t y) const {
    return x >= -1 && x <= xsize + 2 && y >= -1 && y <= ysize + 2;
}

// The program's one pseudo-random generator (placement and routing draw from
// it in turn, so a run repeats only with one shared state): advances the state
// and returns a value in 0 .. n - 1.
inline uint32_t Random(uint32_t n) {
    state.RandSeed = state.RandSeed * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(state.RandSeed) * n) >> 32);
}

}  // namespace Fpga_generic
