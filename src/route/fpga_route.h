// The router: its routing step and the skew repair procedures run between
// timing analyses, and the detailed router's core - occupation of the cell and
// switch-box multiplexers with the free-input accounting, the connection list
// in routing order, route records and statistics, rip-up, joining a sink to
// its routed net and chain correction.
//
// A net output is (netindex, outpin): the driving element's netlist line and
// its output. A connection is a net output and the index `con` of its sink in
// the output's fan-out list (p_netline_arr[outpin], Tnetref records 1..n).
//
// Where a net output's routes are kept (element record of the driver):
// - p_route_mux_arr[outpin], the route list: one Troute_rec per switch-box
//   multiplexer the output holds, in order of occupation; x, y the switch box,
//   dir the direction code (0 non-directional, 1 +x, 2 +y, 3 -x, 4 -y), inpin
//   the plane.
// - p_inp_mux_arr[outpin], the input list: one Troute_rec per cell input
//   multiplexer it holds; x, y the cell position, inpin the input, dir the
//   selector it was set to (0 own plane, 7 and 8 the alternative planes).
// In both, entry 0 is a header whose x is the entry count; in the route list
// its y is the first entry laid for the connection being routed and its prev
// the entry at which that connection's chain last met the net's tree. Every
// entry names its feeding entry in prev (0: the cell output), so the routes of
// an output form a tree; con_arr lists the connections that use the entry
// (con_arr[0] = their count). An entry with x = y = -10 is empty.
//
// The fabric side, in Fpga_generic::state.fabric (the occupancy tables):
// - nets_SB_arr(x, y)[plane][dir]: the net output holding each switch-box
//   multiplexer (line 0 free, -1 where no switch box stands) and the index of
//   its entry in that output's route list (mux_arr_idx).
// - KPE_inp_pos(x, y).inp[i]: per cell input multiplexer the net output
//   holding it (net) with its input-list index (inp_mux_arr_idx), the net
//   output that requested it (net_i; line -1: held without a request), and in
//   free_arr the sources that already carry a net: source 1..4 the switch-box
//   multiplexer of that direction code reaching the input, 5 and 7 the same
//   input of the diagonal neighbours (x-1, y-1) and (x+1, y+1); free_arr[0][0]
//   is the free count, max_free_cnt minus the held sources.
// - KPE_OUTMUX_arr(x, y)[plane 9..12]: the cell output multiplexers at switch
//   boxes, with the (net output, connection) pairs they serve.
// Beside the lists the unit keeps an index of which entries list each
// connection (fpga_route_index.h); code outside the unit that edits these
// lists or the output-multiplexer records directly drops it afterwards.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chip/fpga_generic_fabric.h"
#include "chip/fpga_generic_ptr.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_elem.h"
#include "route/fpga_route_index.h"

namespace Fpga_route {

using Lib_fpga::Tnet;
using Lib_fpga::Tnetref;
using Lib_fpga::Tpos;
using Lib_fpga::Troute_rec;

// Sources of a cell input multiplexer: four switch-box directions, the two
// diagonal neighbours and the alternative planes.
inline constexpr int32_t input_alt_planes = 2;
inline constexpr bool use_free_inputs_dia1 = true;
inline constexpr int32_t free_cnt_at_start = 4 + (use_free_inputs_dia1 ? 2 : 0) + input_alt_planes;

// Spiral steps of the search that moves a cell away from a taken output
// multiplexer; the wide search is tried only when the normal one leaves the
// multiplexer taken, so that a crowded area does not stop the run.
inline constexpr int32_t move_KPE_steps = 80;
inline constexpr int32_t move_KPE_steps_wide = 1000;
// Sites the relocation of an unreachable sink looks at around it.
inline constexpr int32_t relocate_steps = 200;

// How a route was found, as recorded by route_report.
enum class Troute_mode : uint8_t { xy, maze, cp, CLKIN, CFG_END, GLBOUT, PLL_KPE, KPE_RAMO, RAM_KPE, MULT_, IO_SEL };

// Working array of the free-count tests: element 0 is a header (free = number
// of tested elements, pos.x = -1 when the tester holds an input it requested);
// elements 1 and 2 the tested positions with their free counts.
struct Tpos_free {
    Tpos pos;
    int32_t free = 0;
};
using Tpos_arr = std::array<Tpos_free, 5>;

// One connection: netindex, outpin, con, sink line, sink x, sink y.
using Tnetcon = std::array<int32_t, 6>;
// Entry 0's field 0 holds the count; the connections are 1..count.
using Tnetconarr = std::vector<Tnetcon>;
// Drive positions; element 0's x holds the count.
using T_drive_arr = std::vector<Troute_rec>;
// Forward hop offsets: [0] the last used index, [1] 0, from [2] ascending,
// 10000 where unused.
using Tforw_arr = std::array<int32_t, 15>;
// Hop sequences of a straight run: element 0 = {n}, elements 1..n
// = {hop count, hops...}, the first hop leaving the drive position.
using Tdist_arr = std::vector<Lib_fpga::Tarr_lint>;
// Index list into a drive list: [0] the count, then the indexes in the order
// to try. It grows with the candidates.
using Tidx_arr = std::vector<int32_t>;

// The connections a maze call must not rip up, in the order they were
// protected (the count is cut back between the call's cycles), with how often
// each is listed, so that the collision test asks in constant time instead of
// walking the list at every multiplexer of a wave.
class Tprotected_arr {
public:
    int32_t count() const { return static_cast<int32_t>(list_.size()); }
    // Entry k, 1..count.
    const Fpga_generic::Tcon_rec& at(int32_t k) const;
    bool holds(Tnet net, int32_t con) const;
    // Appends the connection, also when it is listed already.
    void push(Tnet net, int32_t con);
    // Appends it unless it is listed already.
    void add(Tnet net, int32_t con);
    // Keeps the first n entries (n at most the count).
    void truncate(int32_t n);

private:
    struct Key {
        int32_t line, pin, con;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept;
    };
    std::vector<Fpga_generic::Tcon_rec> list_;
    std::unordered_map<Key, int32_t, KeyHash> listed_;
};

// One segment found by the XY router of a connection, recorded for a commit
// now or later.
struct Troute_segment_rec {
    int32_t xy_mode = 0;  // element 0: the number of segments
    int32_t used_pin = 0;
    Tpos drive_pos, dest_pos, intm_pos, initial_dest_pos;
    int32_t refpin = 0, dir = 0, netindex = 0, outpin = 0, dir_dest = 0, mode = 0, min_idx = 0;
    int32_t input_dir1 = 0, input_dir2 = 0;  // 34 from (x+1, y+1), 12 from (x-1, y-1)
    bool input_buf = false, KPE_drive = false;
    int32_t m_cnt = 0;
    int32_t exit_mode = 0;  // 1 joined, 2 routed, commit left to the caller
    int32_t c_in_mux_prev = 0;
};

// A bridge or duplicate candidate of the pre-route transformation. In entry
// 0 of a Tbridge_arr, netindex is the number of entries that follow.
struct Tbridge {
    int32_t netindex = 0;
    int32_t score = 0;        // sites that would take it
    int32_t score_empty = 0;  // free sites around it
    int32_t bridge_type = 0;  // 1 bridge, 2 duplicate
    Tpos pos;                 // provisional position
};
using Tbridge_arr = std::vector<Tbridge>;
// Input numbers on which a sink may take a signal.
using Tinp_set = std::bitset<256>;

class TRouteList;

class TFPGA_route {
public:
    explicit TFPGA_route(Fpga_generic::PTFPGA_generic nl);  // Create

    // stem = output path + output name + "_00"
    void route(const std::string& stem);

    // Skew repair; each gets the skew paths of the last timing run and
    // leaves every connection routed again.
    // Clock side (fpga_route_skew_clk.cpp): the clock connection into the
    // capturing element of a path clocked over the fabric routed again; on a
    // CP clock the capturing element moved down the chain (or the launching
    // one up), mode 1 asking for long routes; the capturing element of a long
    // path moved towards the launching one.
    void route_clk_skew(const Lib_fpga::T_STA_inp_arr& skew_arr);
    void route_clk_skew_CP(const Lib_fpga::T_STA_inp_arr& skew_arr, int32_t mode);
    void reposition_clk_skew(const Lib_fpga::T_STA_inp_arr& skew_arr);
    void route_data_skew(const Lib_fpga::T_STA_inp_arr& skew_arr);
    void insert_KPEs_skew(const Lib_fpga::T_STA_inp_arr& skew_arr);

    // ---- hold-fix detours (fpga_route_holdfix.cpp) ----
    // The connections of driver output source_net that enter sink input net
    // (line, pin): the connection list of the input multiplexer, count in
    // element 0; {0} when the driver holds no usable input multiplexer there;
    // empty when the driver does not feed that input or it has none (pin 13
    // and up).
    Fpga_utils::Tarr search_connections(const Tnet& source_net, const Tnet& net);
    // Splits long switch-box hops of connection con of (netindex, outpin)
    // through free multiplexers, nearest the sink first, until
    // mux_insert_cnt are in; the number inserted.
    int32_t Increase_routing_delay_add_mux(int32_t netindex, int32_t outpin, int32_t con, int32_t mux_insert_cnt);

    // ---- data-path hold repairs (fpga_route_skew_data.cpp) ----
    // The site of a pass-through KPE: the first of up to 1000 spiral steps
    // around mid_pos (never mid_pos itself) that is a core site with a free
    // layer, whose layer 1 holds no 8-input combination and, with
    // same_4group_input, whose group position is g; pos0 when none is. Hands
    // back the site's occupants and the candidates examined.
    Tpos Search_empty_KPE(Tpos mid_pos, bool same_4group_input, int32_t g, std::array<int32_t, 2>& occupants,
                          int32_t& spiral_cnt);
    // Restores the (line, pin) order of a fan-out list after an entry changed
    // its sink; connections still routed keep their routes under their new indices.
    void sort_fanout_row(int32_t netindex, int32_t outpin);

    // ---- routing state (fpga_route.cpp) ----
    // The forward hop offset tables from the switch boxes' wire lengths.
    void get_MUX_forw_arrs();
    // Frees every multiplexer of the fabric and zeroes the routing counters;
    // the element records' route lists are left as they are.
    void init_SB_routings();

    // ---- free-input accounting (fpga_route_free.cpp) ----
    // Source mux_in (1..12) of input refpin at (x, y): val 1 records the net
    // output unless another holds it, val 0 frees it; the free count is
    // recomputed. Nothing off the die core.
    void set_input_free_arr(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t refpin, int32_t mux_in,
                            int32_t val);
    // The input at pos as a source of the same input of its two diagonal neighbours.
    void adjust_free_cnt(int32_t netindex, int32_t outpin, Tpos pos, int32_t refpin, int32_t val);
    // Free count as the net output sees it: 100 when held by any net output,
    // one less when requested by another.
    int32_t test_input_free_arr(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t refpin);
    // False when a diagonal neighbour's same input would be left without a source.
    bool test_free_cnt(int32_t netindex, int32_t outpin, Tpos pos, int32_t refpin);
    // The switch box whose multiplexer of direction dir reaches dest_pos
    // (dest_range 1), or the one a hop further back (2).
    static Tpos korr_dest(int32_t dir, int32_t dest_range, Tpos dest_pos);
    // From the switch box in element 1, the positions its multiplexer of
    // direction dir reaches (elements 1 and 2).
    static void inv_korr_dest(int32_t dir, Tpos_arr& dest_pos_arr);
    void test_input_free_cnt(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t i, int32_t dir,
                             int64_t maze_now, Tpos_arr& pos_arr);
    // Smallest free count of the inputs tested; 100 when none is.
    void test_input_free_cnt_alt_in(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t i, int32_t dir,
                                    int64_t maze_now, int32_t& is_free_cnt, bool coll);
    bool check_alt_inputs(int32_t netindex, int32_t outpin, int32_t tar_plane);

    // ---- cell input and output multiplexers (fpga_route_cellmux.cpp) ----
    bool test_input_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin);
    // True when newly occupied; a conflict stops the run (exit code 4).
    bool set_input_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t mux_sel);
    void del_input_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin);
    // Makes input-list entry idx the chain end and lists the current
    // connection on it and on every entry before it.
    void Correct_inp_mux_con(int32_t netindex, int32_t outpin, int32_t inp_mux_arr_idx_loc);
    void set_end_inmux(int32_t netindex, int32_t outpin, const Tnetref& net_con);
    bool test_KPE_OUTMUX(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t plane);
    bool set_KPE_OUTMUX(int32_t netindex, int32_t outpin, int32_t con, int32_t x, int32_t y, int32_t plane);
    bool del_KPE_OUTMUX(int32_t netindex, int32_t outpin, int32_t con, int32_t x, int32_t y, int32_t plane);

    // ---- switch-box multiplexers (fpga_route_sbmux.cpp) ----
    // Occupies the multiplexer and makes it the end of the current chain;
    // false when the net output already held it.
    bool set_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir, bool KPE_drive);
    // Note the argument order: direction before plane.
    void del_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t dir, int32_t inpin, int32_t& mux_cnt);
    bool test_mux(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir);
    bool test_mux_coll(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir,
                       bool loc_ripup, const Tprotected_arr& prev_netindex_arr, Tnet& mux_net,
                       int32_t& mux_arr_idx_ret);
    bool test_mux_and_glb(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir,
                          int32_t& sb_cnt);
    bool set_mux_and_glb(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir,
                         bool KPE_drive, int32_t& sb_cnt);
    bool test_set_mux_glb(int32_t netindex, int32_t outpin, int32_t x, int32_t y, int32_t inpin, int32_t dir,
                          int32_t mode, bool KPE_drive, int32_t& sb_cnt);

    // ---- connection list (fpga_route_conlist.cpp) ----
    void get_all_connections();
    // Requests the still unoccupied sink inputs of driver netindex.
    void set_KPE_inp_pos(int32_t netindex);
    void set_all_KPE_inp_pos();
    void get_all_nets(Tnetconarr& netconarr);
    void sort_netindex_FO(Tnetconarr& netconarr);

    // ---- route records and statistics (fpga_route_report.cpp) ----
    // routepin 0 means the connection's own pin; mux_cnt is scaled by 128.
    void route_report(int32_t netindex, int32_t outpin, int32_t con, int32_t routepin, int32_t mux_cnt, Tpos pos_from,
                      Tpos dest_pos, Tpos d_pos, Tpos e_pos, Troute_mode route_mode);
    void route_stat(const Tnetref& connect);
    // After every routing pass.
    void route_mux_statistics();

    // ---- rip-up (fpga_route_ripup.cpp) ----
    // k is passed by the callers and has no effect.
    void route_ripup_output(Tnet net, int32_t connect, int32_t k);
    void release_entry(TRouteList& L, int32_t netindex, int32_t outpin, int32_t i);

    // ---- joining and chain correction (fpga_route_join.cpp) ----
    bool Check_inp_connected(int32_t netindex, int32_t outpin, int32_t con, const Lib_fpga::Tnetline_arr& netline_arr,
                             const std::array<int32_t, 3>& alt_pins);
    // q has no effect.
    bool Check_inp_connected2(int32_t netindex, int32_t outpin, Tpos q, Tpos dest_pos, int32_t inpin);
    void Add_con(int32_t netindex, int32_t outpin, int32_t j, const std::array<int32_t, 3>& alt_pins, int32_t x,
                 int32_t y);
    void Correct_mux_con(int32_t netindex, int32_t outpin, int32_t mux_arr_idx, int32_t con);
    void Correct_mux_con_neu(int32_t netindex, int32_t outpin, int32_t mux_arr_idx, int32_t con);
    // After the correction: releases what the route laid for con (entries
    // from the header's first one on) that its final chain does not pass.
    void release_off_chain(int32_t netindex, int32_t outpin, int32_t con);

    // ---- hop sequences of a straight run (fpga_route_line.cpp) ----
    void best_rucksack(int32_t netindex, int32_t outpin, int32_t inpin, int32_t dir, Tpos& drive_pos, Tpos dest_pos,
                       Tdist_arr& dist_arr);
    void gen_rucksack(Tpos drive_pos, int32_t dist, Tdist_arr& dist_arr);
    void gen_rucksack_m1m2(Tpos drive_pos, int32_t dist, Tdist_arr& dist_arr);

    // ---- drive positions (fpga_route_drive.cpp) ----
    // Start candidates of the source; mode 0 drops those the net cannot use.
    void gen_drive(int32_t netindex, int32_t outpin, Tpos pos_from, Tpos dest_pos, int32_t refpin,
                   T_drive_arr& drive_KPE_arr, Tpos& pos_area_min, Tpos& pos_area_max, int32_t mode);
    void gen_drive_pos(Tpos pos_from, int32_t netindex, int32_t outpin, int32_t refpin, T_drive_arr& drive_arr,
                       Tpos& pos_min, Tpos& pos_max);
    void gen_drive_glb_pos(Tpos dest_pos, T_drive_arr& drive_arr);
    void gen_drive_del_use(int32_t netindex, int32_t outpin, int32_t refpin, T_drive_arr& drive_arr);
    // Indexes of the net's multiplexers on plane near dest_pos into
    // state.drive_idx_MUX_arr; p_idx_MUX_arr is pointed at it.
    void gen_drive_idx_arr(int32_t netindex, int32_t outpin, int32_t plane, Tpos dest_pos,
                           const std::vector<Troute_rec>& drive_arr, Tidx_arr*& p_idx_MUX_arr);

    // ---- straight runs (fpga_route_line.cpp) ----
    // mode 0 tests; any other mode tests and occupies.
    bool route_manhattan_line(Tpos drive_pos, Tpos dest_pos, Tpos& end_pos, int32_t& end_dir, int32_t inpin,
                              int32_t drive_dir, int32_t netindex, int32_t outpin, int32_t mode, bool KPE_drive,
                              bool dest_mux, bool to_input, int32_t& mux_cnt, Tpos& conj_pos);
    bool route_manhattan_alt_line(Tpos drive_pos, Tpos dest_pos, Tpos& end_pos, int32_t& end_dir, int32_t inpin,
                                  int32_t drive_dir, int32_t netindex, int32_t outpin, int32_t mode, bool KPE_drive,
                                  bool dest_mux, bool to_input, bool input_buf, int32_t& mux_cnt);

    // ---- segments (fpga_route_segment.cpp) ----
    bool route_segment(int32_t xy_mode, Tpos drive_pos, Tpos dest_pos, int32_t refpin, int32_t dir_source,
                       int32_t netindex, int32_t outpin, int32_t dir_dest, int32_t mode, bool input_buf,
                       bool KPE_drive, int32_t& mux_cnt);
    // The diagonal hop beside a bend without switch box; way 1..4 places it
    // at one of the four diagonal pairs around the bend. w carries whether
    // the segment is still routable.
    struct Tsegment_work {
        bool con_found = true;
    };
    void corr_dia_pos(Tpos drive_pos, Tpos dest_pos, Tpos corner_pos, Tpos& start_dia_pos, Tpos& end_dia_pos,
                      int32_t& dir1, int32_t& dir2) const;
    bool check_dia(Tsegment_work& w, Tpos drive_pos, Tpos dest_pos, Tpos corner_pos, int32_t way, int32_t refpin,
                   int32_t netindex, int32_t outpin, bool input_buf, bool KPE_drive, Tpos& start_dia_pos,
                   Tpos& end_dia_pos, int32_t& dir1, int32_t& dir2, int32_t& mux_cnt);
    bool route_segment_xy_opt(int32_t xy_mode, Tpos dest_pos, const std::vector<Troute_rec>& drive_arr,
                              const Tidx_arr* p_idx_arr, int32_t refpin, int32_t netindex, int32_t outpin,
                              int32_t dir_dest, bool input_buf, int32_t& min_i, int32_t& min_mux);

    // ---- XY router of one connection (fpga_route_xy.cpp) ----
    bool route_segment_opt(Tpos pos_from, Tpos dest_pos, Tpos& d_pos, Tpos& e_pos, int32_t refpin, int32_t netindex,
                           int32_t outpin, int32_t dir_dest, int32_t mode, bool input_buf, int32_t& m_cnt);
    void route_segment_opt_end(int32_t netindex, int32_t outpin, int32_t refpin, int32_t input_dir1,
                               int32_t input_dir2, int32_t min_idx, int32_t m_cnt, bool input_buf, Tpos drive_pos,
                               Tpos dest_pos, Tpos intm_pos, Tpos initial_dest_pos, Tpos& d_pos, Tpos& e_pos);
    void set_area(Tpos pos_from, Tpos pos_to, Tpos& pos_area_min, Tpos& pos_area_max) const;

    // ---- maze router (fpga_route_maze*.cpp) ----
    // One connection over one plane (alt_pins[used_pin]); mode 0 only finds
    // a path, any other mode rips up (when allowed) and commits. With rip-up
    // the same call routes again what it ripped up, the last ripped first.
    // Every wave search takes a stamp of its own from a counter of the run;
    // rand_nr is kept for the callers and does not make stamps.
    bool route_maze_reverse(int32_t netindex, int32_t outpin, int32_t used_pin, const std::array<int32_t, 3>& alt_pins,
                            int32_t con, int32_t rand_nr, int32_t mode, int32_t& mux_cnt);

    // One wave element: a switch-box multiplexer the wave reached. Element 0
    // of a wave is its header: x the last element of the previous wave step,
    // mux_dir the element count.
    struct Tmaze {
        int32_t x = 0, y = 0, mux_dir = 0, plane = 0;
        int32_t xd = 0, yd = 0;  // seeds: the cell position whose input they feed
        int32_t idx = 0;         // route-list entry of `net` holding the multiplexer
        Tnet net{};              // another net output that would be ripped up
        int32_t prev = 0;        // the element it was reached from; 0 for seeds
    };
    using Tarr_maze = std::vector<Tmaze>;
    // A candidate path: its driver-end element, cost (x 128) and the
    // connections of other nets it would rip up (con_arr[0].net[0] = count).
    struct Tpath {
        int32_t idx = 0;
        int32_t size = 0;
        Fpga_generic::Tcon_arr con_arr = Fpga_generic::Tcon_arr(1);
        // While the passes negotiate: the rip-ups weighed by how often each
        // blocker was displaced already (count of con_arr otherwise).
        int64_t ripup_cost = 0;
    };
    // Element 0's idx holds the number of candidates.
    using Tsize_arr = std::vector<Tpath>;
    // What the wave and path procedures of one call share.
    struct Tmaze_context {
        bool loc_maze_ripup = false;
        int32_t netindex = 0, outpin = 0, con = 0;
        int32_t refpin = 0, target_pin = 0;
        Tpos pos_from, initial_dest_pos, modified_dest_pos, dest_pos;
        Tpos pos_area_min, pos_area_max;
        int64_t idx_rand = 0;
        Tnet mux_net{};
        int32_t mux_arr_idx_loc = 0;
        int64_t maze_now = 0;
        int32_t prev_dir = 0, prev_plane = 0;
        Tpos prev_pos;
        int32_t is_free_cnt = 0;
        Tpos coll_pos;         // the multiplexer the last seed test asked about
        int32_t coll_dir = 0;
    };
    // Clears the wave and seeds the multiplexers that reach the sink's input
    // or a usable diagonal neighbour's; the last collision stays in c.
    void seed_maze_wave(Tmaze_context& c);
    // Protects the connections of the seeds' diagonal input neighbours.
    void protect_seed_neighbours(Tmaze_context& c);
    // Appends a connection to the protected list unless it is there.
    void add_prev_arr(Tnet r_net, int32_t r_con);
    // Wave steps until a target is met or the wave stops growing; entered
    // with status 1, exactly one step.
    void search_all_reverse(Tmaze_context& c, int32_t& status);
    // Candidate paths from the targets of the last wave step (start_index 0)
    // or from element start_index, best first.
    void search_path(Tmaze_context& c, int32_t start_index, Tsize_arr& path_size_arr);
    // True when a ranks after b: more rip-ups, or as many and larger.
    static bool cmp_better_path(const Tpath& a, const Tpath& b);
    // What ranks a candidate first: its rip-ups, weighed while negotiating.
    static int64_t ripup_weight(const Tpath& p);
    // How often the maze has displaced a connection.
    int32_t ripups_of(Tnet net, int32_t con) const;
    // The sink is served without switch-box multiplexers; sets its inputs.
    bool Check_inp_connected_maze(Tmaze_context& c);

    // ---- pre-distribution, one connection and the passes (fpga_route_predist.cpp, fpga_route_passes.cpp) ----
    // Makes the driver output a user of its output multiplexer of plane
    // (9..12) at its site, moving cells when needed; stops the run when it cannot.
    void Move_OUTMUX_KPE(int32_t netindex, int32_t outpin, int32_t SBO_x, int32_t SBO_y, int32_t plane);
    // Candidate planes at the sink (own plane and the alternatives not kept
    // for another net) and driver-to-sink distance of every connection.
    void calc_altpins_con();
    // Majority plane of every driver output in the connection list, and the
    // output multiplexer reserved where an output must leave on 9..12.
    void route_pre_distribution();
    // Moves driver e's loads from output 1 to output 2, with its routing data.
    void convert_to_output2(int32_t e);
    // One connection by join, direct candidates and the maze; with fan-out of
    // 10 or more also the waiting sinks beside its new route.
    bool route_connect(const Tnetcon& netcon);
    void Check_alt_inpins(int32_t netindex, int32_t outpin, int32_t& alt_input_cnt, int32_t& c_mux_idx,
                          int32_t& hi_mux_idx, int32_t& new_con, bool& finished);
    // Up to 50 passes over the connection list; stops the run when
    // connections stay unrouted.
    void route_connections();
    void route_netindex(const Tnetcon& netcon, int32_t mode);
    // Lays the connections of negotiate_victims again, on every plane and
    // without rip-up; those that find no room stay unrouted.
    void relay_negotiate_victims();
    // The verbose line of a connection the passes left unrouted.
    void error_msg(const Tnetcon& netcon);
    // Connections of the list that are not routed.
    int32_t count_unrouted() const;
    // Last resort once the passes stall: the sink of every unrouted
    // connection, or its driver where the sink may not move, goes to the
    // nearest free site of its group position (its pins keep their planes),
    // its connections ripped up for the passes. Elements with a fixed
    // connection or moved before stay. Returns the moves.
    int32_t relocate_blocked_sinks();
    bool relocate_element(int32_t e);
    // A connection of e (in or out) the passes may not rip up, or CP routing.
    bool has_fixed_connection(int32_t e) const;
    // " Congested region: x a..b, y c..d": the box of the unrouted
    // connections' drivers and sinks ("" when none is left).
    std::string unrouted_region() const;

    // ---- the routing step (fpga_route_step.cpp) ----
    // Fixed-connection prerouting, then the detailed routing of every connection.
    void route_SB_KPEs();
    // init_SB_routings, get_all_connections and the verbose table of the
    // connections to route.
    void refresh();
    // A single-half element that stands in both layers of its site leaves
    // the second one free (for bridges).
    void Free_bridges();
    // Entry 1 of an input buffer's majority planes: the plane 1..19 most of
    // its sinks take, the lower on a tie, 1 when there is none.
    void set_plane_IBFs();
    void Test_routing_muxs();

    // ---- pre-route step machine (fpga_route_prestep.cpp) ----
    // Pin permutation, bridge demand, scoring and insertion in 48 cycles;
    // returns at once when the design has no logic element.
    void route_move_KPEs_x(const std::string& stem);
    // Free second-layer sites per column 1..xsize ([0] := their total) and the total.
    void search_2notused(std::vector<int32_t>& columns, int32_t& usable) const;
    // Whether e is to be duplicated rather than bridged: no control input
    // from 12 on in use, and a data input weighted above 2/3 of the heaviest.
    bool Test_duplicate(int32_t e) const;
    // The cycle summary (debug only).
    void PrintSum_Statistik_KPE_out();

    // ---- clock and enable distribution over CP lines (fpga_route_cpdist.cpp) ----
    // The box of a clock's sinks on input pin, grown down until the row below
    // it holds no element with a route word; nothing for an empty clock list.
    void Search_CLK_KPE_rectangel(Lib_fpga::T_box& box, int32_t clk_no, int32_t pin);
    // Moves the sinks of (netindex, outpin) inside box from inpin to newinpin
    // and writes their hop tree into the driver's CP list outpin.
    void Gen_CP_array(const Lib_fpga::T_box& box, int32_t netindex, int32_t outpin, int32_t inpin, int32_t newinpin,
                      bool left_x1_in, bool bottom_y1_in, Tpos CP_intake_pos, Tpos left_CP_route_pos);
    // The enable most used on input 10 inside box, if dominant; en 0 otherwise.
    void Check_en_CP_lines(const Lib_fpga::T_box& box, int32_t& en, int32_t& en_out);
    // Every site the tree of box would pass (its columns, and the row right
    // of intake unless it runs on the bottom edge) is a cell site.
    bool CP_tree_on_sites(const Lib_fpga::T_box& box, bool bottom, Tpos intake) const;
    void Insert_CP_x_to_y_KPEs(const Lib_fpga::T_box& box, int32_t en, Tpos row_start);
    void Insert_CP_intake(int32_t d, int32_t o, int32_t en, int32_t en_out, Tpos intake, Tpos row_start);
    // after a generation's rebuild of the Tnetref lists: the CP hops' connection
    // numbers follow the moved sinks (moved: connection entered, sink line)
    void renumber_CP_cons(int32_t netindex, int32_t outpin, int32_t newinpin,
                          const std::vector<std::pair<int32_t, int32_t>>& moved);
    void Config_bottom(const Lib_fpga::T_box& box, int32_t d, int32_t o, int32_t en, int32_t en_out);
    void Config_left_bottem_access(const Lib_fpga::T_box& box, int32_t o, int32_t en, int32_t en_out);
    // Stops the run when a register above a multiplier takes a CP clock or enable.
    void check_MULT_CP();

    // ---- IDDR input correction (fpga_route_iddr.cpp) ----
    // Sinks of the IDDR outputs 1 (2) onto odd (even) inputs, exchanging
    // them with their pair partner; stops (exit 4) where that cannot be.
    void correct_IDDR_routing(const Lib_fpga::Tpin_array& pins);
    // The IO_SEL lines of the IDDR pins, in pin order.
    static std::vector<int32_t> IDDR_IO_SELs(const Lib_fpga::Tpin_array& pins);
    // The correction over those lines; whether it exchanged any inputs.
    bool correct_IDDR_sinks(const std::vector<int32_t>& io_sels);
    // What `calls` calls of correct_IDDR_sinks in a row leave behind, with
    // the calls that a repeating state makes superfluous left out.
    void correct_IDDR_sinks_repeated(const std::vector<int32_t>& io_sels, int32_t calls);

    // ---- statistics and placement listing (fpga_route_stat.cpp) ----
    void dist_statistics();
    void dist_steiner_statistics();
    static void resize_bound_box(Tpos p, Tpos& lo, Tpos& hi);
    void display_cons_to_route();
    // Inputs 1..8 of logic elements served by their drivers' group positions (verbose).
    void display_cons_stat();
    // Placements and summed fan-out per group position (verbose).
    void display_KPE_pos_stat();
    // stem + ".place": where every component line was placed. One that
    // cannot be created or written stops the run naming it.
    void write_place_file(const std::string& stem);
    std::string place_file_text(const std::string& stem) const;

    // ---- prerouting of fixed connections (fpga_route_preroute.cpp) ----
    // Each records its connections as routed before general routing starts.
    // The CP hop list of output out of element e, made to exist and emptied.
    void Init_CP_arr(int32_t e, int32_t out);
    // Marks the connections of (e, out) into input pin routed and fixed.
    void Set_routed(int32_t e, int32_t out, int32_t pin);
    void preroute_CP_lines();
    void preroute_CP_CLK_EN_lines();
    void preroute_DCM_PLL_lines();
    void preroute_CFG_END();
    void preroute_CLKIN_GLB_lines();
    void preroute_KPE_RAM_O_lines();
    void preroute_RAM_lines();
    void preroute_MULT();
    // The stop of a multiplier connection whose fixed pattern was refused.
    [[noreturn]] void mult_stop(int32_t e, int32_t o, int32_t error);
    void preroute_IO_SEL();

    // ---- site moves while routing (fpga_route_move.cpp) ----
    // One ripped-up connection: mode 0 from an output of a moved element, 1
    // into one of its inputs, 2 through an input multiplexer of an exchanged
    // site, 3 the net that had requested such a multiplexer (con 0).
    struct Tex_net_rec {
        Tnet net{};
        int32_t con = 0;
        bool routed = false;
        int32_t mode = 0;
    };
    // Entry 0's con holds the count.
    using Tex_netarr = std::vector<Tex_net_rec>;
    void delete_out_connection(int32_t netindex, int32_t outpin, Tpos pos, Tex_netarr& ex_netarr);
    void delete_input_connections(Tpos pos, Tex_netarr& ex_netarr);
    // netindex 0: only the input multiplexers at pos.
    void delete_connections(int32_t netindex, Tpos pos, Tex_netarr& ex_netarr);
    // Brings the fan-out positions of netindex up to date; a connection still
    // routed whose end moved stops the run.
    void correct_netindex_data(int32_t netindex);
    void update_connections(Tpos p1, Tpos p2, const std::array<int32_t, 4>& occupants, const Tex_netarr& ex_netarr);
    // Exchanges the layers exch of two sites of a routed design; every
    // connection touching them is ripped up for the next routing pass.
    void Exchange_KPE_pos_routed(Tpos pos_a, Tpos pos_b, int32_t exch, bool quiet);
    // Whether a one-layer exchange leaves pairs that may share a cell.
    bool check_exchange(const Lib_fpga::Tnet& nets, const Lib_fpga::Tnet& nets_new, int32_t exch) const;
    // Moves netindex so that output outpin reaches a free output multiplexer
    // of plane, searching steps spiral offsets around its home; the new
    // switch box in SBO_x, SBO_y.
    bool Move_KPE(int32_t netindex, int32_t outpin, int32_t plane, int32_t& SBO_x, int32_t& SBO_y,
                  int32_t steps = move_KPE_steps);
    // Clears the drive-position marks of the cells' outputs at the switch
    // boxes a cell at site drives.
    void forget_drive_positions(Tpos site, const std::array<int32_t, 4>& cells);
    // Rebuilds a clock distribution over CP lines for the current placement.
    void Gen_CP_array_again();
    // The same after a site exchange of the elements `moved`: nothing to do
    // when none of them is a driver or sink of a tree and the rebuild would
    // only lay the same hops again.
    void Gen_CP_array_after_move(const std::vector<int32_t>& moved);
    // The skew repairs' move of the layers set from site p to site n, the
    // set first checked against fixed and unmatched elements; the verbose
    // line names skew path rec_no.
    void skew_exchange(Tpos p, Tpos n, int32_t set, int32_t rec_no);

    // ---- placement rework before routing (fpga_route_sym.cpp, fpga_route_group.cpp) ----
    // Moves movable logic to the 2x2 group position with the least summed
    // fan-out so far (onto an empty site of its own group) and sets
    // place_4cnt_arr and FO_4cnt_arr.
    void sym_place_pos();
    // Spreads the connections of OR, AND and XOR elements over their least
    // used interchangeable inputs; orders and flips 2:1 and 4:1 multiplexers.
    void sym_inputs();
    // In a loose run: exchanges the sites of high fan-out drivers with others
    // of their 2x2 group so that each region's high fan-out is spread over
    // the four group positions; returns the number of exchanges.
    int32_t spread_fanout_4group();
    // Moves netindex to the nearest site (rings 1..14) of group position
    // new4pos with room for it; found tells whether it moved.
    void Move_KPE_to4group(int32_t netindex, int32_t new4pos, bool& found);
    // Moves every single-fan-out logic driver whose one sink takes it on an
    // input its group position does not serve.
    void Test_Bridge_FO1();

    // ---- bridge demand (fpga_route_bridge.cpp) ----
    // The driver's per-output bridge demand (p_B_pos) and bridge_cnt; n has
    // no effect.
    void KPEs_Bridges(int32_t netindex, int32_t n);
    // True when the driver was moved to the group position most of its sinks take.
    bool KPEs_remove_multiple_bridging(int32_t netindex);
    // One bridge per demanded (output, class), its sinks rewired to it,
    // appended to bridge_arr.
    void KPEs_Calculate_Bridges(int32_t netindex, Tbridge_arr& bridge_arr);
    void Update_I_free_set(Lib_fpga::TKPE_i_list& I_free, int32_t bridgeline, int32_t refline, int32_t refpin,
                           const Tinp_set& k_inp);

    // ---- duplicates (fpga_route_duplicate.cpp) ----
    // With the speed option, in place of bridges: one copy of the driver per
    // demanded (output 1 or 2, class), placed provisionally at the class's
    // group position near the sinks it takes over, appended to bridge_arr;
    // halves left without load are released, a line without any is deleted.
    // Demanded outputs from 3 on are bridged.
    void KPEs_Calculate_Duplicate(int32_t netindex, Tbridge_arr& bridge_arr);

    // ---- bridge scoring and insertion (fpga_route_bridge_insert.cpp) ----
    // test_cnt > 0 counts the sites around the candidate (ring limit
    // test_cnt); test_cnt 0 picks one (ring limit search_cnt).
    void KPEs_Test_Insert_Bridge(int32_t netindex, int32_t flex, int32_t test_cnt, int32_t search_cnt,
                                 int32_t& outpin, int32_t& found_cnt, int32_t& found_cnt_empty, Tpos& start_ex_pos);
    void KPEs_Test_Insert_Duplicate(int32_t netindex, int32_t flex, int32_t test_cnt, int32_t search_cnt,
                                    int32_t& outpin, int32_t& found_cnt, int32_t& found_cnt_empty,
                                    Tpos& start_ex_pos);
    bool Check_Bridge_Insert_net(int32_t netindex, Tpos bridge_pos);
    bool Check_Bridge_Insert_ref(int32_t netindex, int32_t netref, Tpos bridge_pos, bool& double_drive);
    void KPEs_Insert_Bridges(const Tbridge_arr& bridge_score_arr, int32_t flex);
    void KPEs_Score_Bridges(const Tbridge_arr& bridge_arr, Tbridge_arr& bridge_score_arr, int32_t flex);

    Fpga_generic::PTFPGA_generic nl;
    int32_t last_netindex = 0;  // 0 when the connection list is rebuilt

    // ---- counters of the pre-route step machine and the bridge Parts ----
    int32_t gesamt_cnt = 0, route_cnt = 0, bridge_cnt = 0, moved_cnt = 0;
    int32_t ex_cnt = 0, ex_FO1_cnt = 0, ex_FOx_cnt = 0, glob_cnt = 0;
    int32_t lev1_cnt = 0, lev2_cnt = 0, lev3_cnt = 0, lev4_cnt = 0;
    int32_t cnt1 = 0, cnt2 = 0, cnt3 = 0;
    int32_t non_success_cnt = 0;
    // Per-input tallies of new bridges by driver and sink kind (normal, adder chain).
    Lib_fpga::TKPE_i bridge_nrm_nrm_cnt{}, bridge_nrm_add_cnt{}, bridge_add_add_cnt{}, bridge_add_nrm_cnt{},
        bridge_nrm_add_fix_cnt{};

private:
    // The placement listing again, after a repair that may have moved or
    // inserted elements, so that it shows the final sites.
    void relist_after_repair();
    std::string place_stem_;  // the stem of the listing the routing step wrote

    Fpga_generic::TFPGA_generic& model() const;
    void print_dist_table(const std::string& title, Lib_fpga::Tarr_lint& hist, int32_t connections,
                          int32_t nets) const;
    Lib_fpga::TKPE_Elem& elem(int32_t e) const;
    // The output multiplexer record of plane at the switch box (x, y); one
    // that does not exist stops the run.
    Fpga_generic::TKPE_out_rec& outmux_at(int32_t x, int32_t y, int32_t plane) const;
    // Assigns the current connection to the output multiplexer that starts a
    // chain on plane (9..12) at the driver's site.
    void assign_chain_outmux(int32_t netindex, int32_t outpin, int32_t plane, int32_t con);
};

// Multiplexers of one multiplexer delay each that lift a hold margin above
// the repair threshold (the division truncates towards zero).
int32_t needed_skew_muxes(int32_t margin, int32_t threshold, int32_t per_mux);

// Scoring order: true when a has more sites than b.
bool sort_bridge_cmp(const Tbridge& a, const Tbridge& b);

// Routing order: true when a sorts after b.
bool sort_nets_cmp(const Tnetcon& a, const Tnetcon& b);
// The same with the sink input's timing weight first (speed option).
bool sort_nets_cmp_speed(const Tnetcon& a, const Tnetcon& b);

// The unit's state; lives for the run and keeps its values between calls.
struct State {
    // ---- control flags and counters of the passes ----
    bool use_alt_planes = true;        // alternative planes of a sink input may be tried
    bool long_routes_alt_cnt3 = false; // no refusal of costly routes with alternatives
    bool maze_enable = false;          // the maze router may follow a failed direct route
    bool maze_ripup = false;           // the maze may rip up other nets; rip-ups are counted
    int32_t block_cnt = 0;             // free-input reserve a switch-box multiplexer must leave
    int32_t con_level = 1;             // most connections a multiplexer ripped up for may carry
    int32_t mux_limit_cnt = 0;         // routes above this many multiplexers (x 128) are refused
    int32_t l_cnt = 0;                 // maze stamp base of the pass
    int32_t change_dir_mux_val = 0;    // cost of a change of direction
    int32_t dir_mux_val = 100;         // cost of leaving a drive position in a new direction
    int32_t max_manhattan_dist = 0;
    bool skew_long_connect = false;       // hold repair wants long routes
    bool local_skew_long_connect = false; // per connection copy of it
    int32_t global_set_mux_cnt = 0;       // +128 per directional multiplexer newly occupied
    int32_t ripup_global_cnt = 0;         // rip-ups while maze_ripup is set
    int32_t maze_mux_arr_size = 1000000;
    // Negotiation, engaged by the passes once a rip-up pass leaves no fewer
    // connections unrouted than the best pass before it, or rips up far more
    // than it has to route: a path is priced by how often the connections it
    // displaces were displaced before and by the history of the multiplexers
    // it takes, what it displaces is laid again without rip-up, and the wave
    // stops at negotiate_wave_cap elements. The history is kept from the
    // first rip-up of a routing call on, read only while negotiating.
    bool negotiate = false;
    // Connections a negotiating maze call ripped up, laid again without
    // rip-up by the pass right after the connection that displaced them.
    std::vector<Fpga_generic::Tcon_rec> negotiate_victims;
    std::unordered_map<uint64_t, int32_t> mux_history;  // by switch box, plane and direction

    // ---- set up at program start ----
    int32_t max_free_cnt = free_cnt_at_start;  // free count of a fresh input multiplexer
    // ---- maze router ----
    // Connections ripped up by the maze (element 0's net[0] holds the count;
    // it grows when needed), and those it must not rip up.
    Fpga_generic::Tcon_arr ripup_arr = Fpga_generic::Tcon_arr(1000);
    Tprotected_arr prev_netindex_arr;
    // The wave (grows to its use, stops above 9/10 of maze_mux_arr_size) and
    // the path being committed, driver end first; header count in mux_dir.
    TFPGA_route::Tarr_maze maze_mux_arr = TFPGA_route::Tarr_maze(1);
    TFPGA_route::Tarr_maze path_arr = TFPGA_route::Tarr_maze(1);
    int64_t maze_stamp = 0;  // last stamp given to a wave search of the run
    // The candidate lists of the maze call in progress, kept between calls
    // so that their rip-up lists keep their storage.
    TFPGA_route::Tsize_arr path_size_arr = TFPGA_route::Tsize_arr(1);
    TFPGA_route::Tsize_arr min_path_size_arr = TFPGA_route::Tsize_arr(1);
    // What a multiplexer test answered, per switch box and direction, while
    // nothing the test reads can change: for the maze wave whose stamp is
    // noted (each multiplexer is met from up to a dozen wave elements), and
    // for the candidates the XY router prices for one connection (the same
    // runs and corners are priced from every drive position and plane).
    // Dense and eight bytes an entry: the pricing meets a box's entries
    // scattered over the die, one cache line per box is what it can afford.
    struct Tmux_memo {
        uint32_t stamp = 0;
        int16_t sb_cnt = 0;
        int8_t plane = 0;
        int8_t answer = 0;  // 1 refused, 2 taken
    };
    Fpga_generic::TGrid<std::array<Tmux_memo, 5>> xy_memo;
    // The maze wave's view of a multiplexer for the stamp noted: whether the
    // wave holds it, whether it is a target and what the collision test
    // answered (net and idx as above). Dense and small, so that the wave's
    // many revisits do not load the switch-box records again.
    struct Twave_memo {
        int64_t stamp = 0;
        Tnet net{};
        int32_t idx = 0;
        int8_t answer = 0;
        uint8_t flags = 0;  // wave_* bits
    };
    static constexpr uint8_t wave_marked = 1, wave_tested = 2, wave_target_known = 4, wave_target = 8;
    Fpga_generic::TGrid<std::array<Twave_memo, 5>> wave_memo;
    uint32_t xy_memo_stamp = 0;  // of the XY router's pricing in progress (0: none)
    bool xy_memo_on = false;    // only while it prices
    // Run at the end of every routing pass, before its statistics, when set:
    // lets a test check the fabric between passes.
    std::function<void()> test_after_pass;

    // ---- built by the constructor ----
    Tforw_arr MUX_offs_big_forw{};
    Tforw_arr MUX_offs_sml_forw{};
    int32_t dot_cnt = 0;  // route_report calls; never reset during the run

    // ---- reset by init_SB_routings ----
    Lib_fpga::TKPE_i mux_cnt_arr{};  // [p]: multiplexers of the recorded routes by route pin; [0] total
    Lib_fpga::TKPE_i step_array{};
    std::vector<int32_t> con_mux_cnt_arr = std::vector<int32_t>(1002);  // [x + 1] for x = -1..1000
    T_drive_arr drive_arr, drive_MUX_arr, drive_KPE_arr;
    Tidx_arr drive_idx_KPE_arr = Tidx_arr(501);
    Tidx_arr drive_idx_MUX_arr = Tidx_arr(1);
    Tidx_arr* p_idx_KPE_arr = nullptr;
    Tidx_arr* p_idx_MUX_arr = nullptr;
    // Hop sequences of straight runs by drive box type (0 small, 1 big) and
    // length, for the hop tables built for hop_seqs_for; the first sequence
    // of the run being laid, in the order tried last.
    std::array<std::vector<Tdist_arr>, 2> hop_seqs;
    int32_t hop_seqs_for = -2;
    Lib_fpga::Tarr_lint hop_first;
    // Hops of the straight-run walk tried last: [0] their count.
    std::vector<int32_t> solution_arr = std::vector<int32_t>(1);
    // Segments recorded by the XY router; element 0's xy_mode is the count.
    std::vector<Troute_segment_rec> route_segment_arr = std::vector<Troute_segment_rec>(5);
    int32_t route_segment_con = 0;
    // Run between a segment's choice and its commit when set: lets a test
    // change the fabric under a route it has priced.
    std::function<void()> test_before_commit;

    // The connection list in routing order.
    Tnetconarr netconarr = Tnetconarr(1);
    // What the comparers read, set just before sorting.
    const Lib_fpga::TKPE_array* PKPE_array = nullptr;
    int32_t KPE_glbout = 0;

    // ---- pre-distribution, one connection and the passes ----
    // Connections of a driver output still unrouted; kept by passes 4 and 5
    // for every output, by net output key, instead of counting per entry.
    std::unordered_map<uint64_t, int32_t> unrouted_of_output;
    // Stands in for the site move when set (tests); steps is the spiral limit.
    std::function<bool(int32_t netindex, int32_t outpin, int32_t plane, int32_t steps, int32_t& sx, int32_t& sy)>
        test_move_KPE;

    // ---- pre-route step machine and bridges ----
    int32_t level = 0;  // 0, 1, 2; rises at step 33
    // Per column 1..xsize (0: the total) of the transformation in progress:
    // provisional ordinary and flexible bridges, free second-layer sites.
    std::vector<int32_t> x_bridge_cnt, x_fl_bridge_cnt, x_unused_cnt;
    // Run after every step of the step machine when set, with the step and
    // the bridge candidates: lets a test stand in for the bridge demand.
    std::function<void(int32_t step, Tbridge_arr& candidates)> test_after_step;
    // Run between an element's site choice and its sink pin correction when
    // set: lets a test change the design under a chosen site.
    std::function<void(int32_t netindex, Tpos site)> test_before_pin_correction;

    // ---- clock and enable distribution over CP lines ----
    // The last distribution's arguments, kept to rebuild its trees after moves.
    struct TCP_saved {
        bool s_used = false;
        Lib_fpga::T_box s_box;
        int32_t s_netindex = 0, s_outpin = 0, s_inpin = 0, s_newinpin = 0;
        int32_t s_en_net = 0, s_en_out = 0, s_enpin = 0, s_newenpin = 0;
        bool s_left_x1_in = false, s_bottom_y1_in = false;
        Tpos s_CP_intake_pos, s_left_CP_route_pos;
    };
    TCP_saved cp_saved;
    // Scratch of the tree builds, kept from build to build since a build
    // follows every site move of a tree's sink: the hop records of the list
    // last built (their connection lists' storage is taken again), the
    // working grid and how far up each of its columns is filled.
    std::vector<Troute_rec> cp_spare;
    std::vector<int32_t> cp_grid, cp_col_top;
    // The elements the last site exchange of Move_KPE moved.
    std::vector<int32_t> moved_by_KPE_move;
    bool glb_use_CP_clks_bottom = false;  // the last distribution came from the bottom edge
    // The main routing's stall goes back to the driver, which places the
    // design again more loosely, instead of stopping the run (unless the
    // compact box covered the chip).
    bool may_place_again = false;

    // Which list entries hold which connections (fpga_route_index.h). Off,
    // the lists are walked and scanned as they stand, with the same results.
    bool use_con_index = true;
    TConIndex con_index;
};
inline State state;
inline void reset() { state = State{}; }

// Thrown in place of the stop of a stalled main routing when the driver may
// place the design again; reason is the stop's line without "FATAL ERROR: ".
struct Place_again {
    std::string reason;
};

void Save_Gen_CP_array(const Lib_fpga::T_box& box, int32_t netindex, int32_t outpin, int32_t inpin, int32_t newinpin,
                       int32_t en_net, int32_t en_out, int32_t enpin, int32_t newenpin, bool left_x1_in,
                       bool bottom_y1_in, Tpos CP_intake_pos, Tpos left_CP_route_pos);

}  // namespace Fpga_route
