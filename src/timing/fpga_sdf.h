// Delay calculation, SDF output, static timing analysis and power reduction.
// The delay data base is loaded by the first timing object of the run.
#pragma once
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "chip/fpga_generic_ptr.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_delay.h"
#include "netlist/_lib_fpga_elem.h"

namespace Fpga_sdf {

using Lib_fpga::T_del_minmax;
using Lib_fpga::T_delay;
using Lib_fpga::T_delay_tri;
using Lib_fpga::Tdel_all_rec;
using Lib_fpga::Tdel_rec;
using Lib_fpga::TRAM_del_rec;
using Lib_fpga::TCDF_elem;
using Lib_fpga::Tin_delay;
using Lib_fpga::Tnet;

// Element list of one connection: slot 0 holds the count in val.rise[0],
// slot 1 is nearest the sink.
using Tdel_arr = std::vector<Tdel_rec>;

// Corner and mode words of the delay file name, indexed by the options 1..3.
inline const std::array<std::string, 4> best_typ_worst{"", "best", "typ", "worst"};
inline const std::array<std::string, 4> lpe_eco_spd{"", "lpr", "eco", "spd"};
inline const std::array<std::string, 4> d_FPGA_time_mode{"", "BEST", "TYPICAL", "WORST"};
inline const std::array<std::string, 4> d_FPGA_mode{"", "LOW POWER", "ECO", "SPEED"};

// What the placed and routed design occupies; the final timing run counts it
// and both utilization printouts read it.
struct Tutil_counters {
    int32_t numb_kpe_used = 0;  // sites holding anything but an IO buffer
    int32_t cnt_DFF = 0, cnt_DLT = 0;
    int32_t cnt_combseq = 0;  // one element in both halves, both outputs used
    int32_t cnt_comb = 0, cnt_comb_only = 0;
    int32_t cnt_seq = 0, cnt_seq_only = 0, over_comb_seq = 0;
    int32_t cnt_bridge = 0, cnt_bridge_only = 0, over_comb_bridge = 0;
    int32_t cnt_carry_only = 0;
    // Half-1 elements by connected inputs 1..8 (entry 0 never reported).
    std::array<int32_t, 13> cnt_kpe_combseq{}, cnt_kpe_comb{};
    int32_t numb_kpe_combined = 0, numb_kpe_comb = 0;
    int32_t cnt_IBF = 0, cnt_OBF = 0, cnt_TOBF = 0, cnt_IOBF = 0;
    int32_t cnt_LVDS_IBF = 0, cnt_LVDS_OBF = 0, cnt_LVDS_TOBF = 0, cnt_LVDS_IOBF = 0;  // one per pair
    int32_t cnt_all_IOs = 0;  // pins: 2 per LVDS buffer
    int32_t cnt_IDDR = 0, cnt_ODDR = 0, cnt_FF_IBF = 0, cnt_FF_OBF = 0;
    int32_t cnt_RAMs_20K = 0, cnt_RAMs_40K = 0, cnt_FIFOs_40K = 0, cnt_RAMs_util = 0;
    int32_t cnt_GLBs = 0;
    // Set by the verbose printout.
    int32_t numb_kpe_logic = 0, numb_kpe_logic_wo_bridges = 0;
};

struct TSdf_globals {
    std::string Environ_path;  // directory of the executable, with "/"
    std::string dly_file_name;
    bool first_timing = false;  // the current cell's head is still to be written
    bool is_KPE = false;        // the head carries the CELL line
    bool klammer_zu = false;
    std::string KPE_part_name;  // kind name of the logic-cell part being written
    bool fast_form = false;     // the fast-simulation SDF is being written
    // Head lines of a timing-SDF cell in the Icarus form, written before its
    // first delay line: a cell without any is left out (an empty ABSOLUTE is
    // no SDF).
    std::vector<std::string> pending_head;

    // The connection being processed (one at a time).
    Tdel_arr del_arr;
    Tnet from_net{};  // driver line and output pin
    Tnet to_net{};    // sink line and input pin
    Tnet ref_net{};   // the sink as the connection search takes it
    bool end_add_del_arr = false;  // a cached route tail completed the list
    bool is_CP_line = false;       // carry or propagate segments are merged
    const Tdel_rec* p_last_del_rec = nullptr;
    int32_t con = 0;           // connection number the walk found, 0 for none
    bool con_glbout = false;   // the driver is the global buffer output
    int32_t error = 0;         // error flags of the walk
    int32_t cur_plane = 0;
    bool _legende = true;      // interconnect lines carry their legend
    // Index builds of long route lists in this step: (line, output) pairs.
    std::vector<Tnet> nets_hash_arr;
    // Sinks whose connection arrived inverted; a bridge among them passes the
    // inversion on once the step's connections are all stored.
    std::vector<int32_t> bridge_inv_lines;

    // Route-tail cache, emptied at the start of every timing step.
    std::vector<Tdel_arr> fast_CP_arr;
    std::vector<std::vector<std::array<int32_t, 3>>> fast_CP_pos;

    std::ofstream used_file;

    // Timing analysis.
    bool _STA_fast = true;
    bool display = false;         // final analysis or verbose: report lines on screen
    bool pre_place_STA = false;   // connection delays are estimates
    Fpga_utils::Tarr netref_STA_arr;  // outputs being expanded (line * 512 + output)
    Fpga_utils::Tarr path_length_arr;  // weight histogram of the pre-placement estimate

    Tutil_counters util;  // filled once, by the final run
};
using State = TSdf_globals;
inline State state;
inline void reset() { state = State{}; }

// Stops the run (exit code 5) when the operation or timing mode option lies
// outside 1..3; the operation mode is checked first.
void check_modes();

// The loaded delay data; halts internally when none is loaded.
const Tdel_all_rec& del_file();

// Fills the record from the zlib stream in the file. Stops the run with exit
// code 5 when the file cannot be read, is no zlib stream, inflates to fewer
// bytes than the record, or holds RAM lists out of their bounds.
void from_delay_file_lzstream(const std::string& path, Tdel_all_rec& Del_all_rec);
// The same without stopping: why the file cannot be used, empty when it was read.
std::string delay_file_fault(const std::string& path, Tdel_all_rec& Del_all_rec);
// As delay_file_fault: false on any failure.
bool read_delay_file(const std::string& path, Tdel_all_rec& Del_all_rec);
// " in delay file " and the loaded file's name, for messages about its data;
// empty when no file was loaded by name.
std::string in_delay_file();
// True when every RAM list count and value entry number lies in its bounds.
bool ram_lists_valid(const Tdel_all_rec& d);

// Text of delays in SDF form.
std::string del_tri_str(const T_delay_tri& val);
std::string del_str(const T_delay& val);
// Widens the output delay range by the smaller and larger edge of delay.
void minmax_delays(T_del_minmax& del_minmax, const T_delay& delay);
int32_t ex_0_1(int32_t in_val);
// Writes the head of an SDF cell once (only while first_timing is set).
void write_head_cell(int32_t netindex, const std::string& KPE_part_name, const std::string& part_str, bool is_con);

// Arc of a logic cell from in_pin (1..19) to out_pin (1..10) for its type
// word and configuration word; is_con is the arc code (0 no arc).
void kpe_delay(int32_t in_pin, int32_t out_pin, int32_t KPE_type, uint64_t route, int32_t& is_con, Tdel_rec& delay);
void change_KPE_c_C_name(Tdel_rec& del, int32_t KPE_c_type);
// Arc of part 1..6 of a logic cell in the fast-simulation netlist, from
// input position in_pin (1..28, the part cells' numbering) to out_pin
// (1..10); the combinational parts give 231/232 (+10 with a latch) for data
// inputs of a register, every other arc has code 1.
void kpe_delay_fast(int32_t part, int32_t in_pin, int32_t out_pin, int32_t KPE_type, uint64_t route, int32_t& is_con,
                    Tdel_rec& delay);
int32_t trans_dir(int32_t dir);

// RAM timing lists: the value entry of the pair, 0 when the list lacks it.
int32_t search_del_entry(int32_t in_pin, int32_t out_pin, const TRAM_del_rec& rec);
// The record (1..3) whose lists give an arc to the named output.
int32_t ram_record_for_output(const std::string& out_pin_name, int32_t ECC, int32_t outputreg);
// The select (0, 2, 3) of a check entry on the named input.
int32_t ram_select_for_check(const std::string& in_pin_name, int32_t ECC, int32_t outputreg);

// Row of the generic library whose fabric cell has the name (lower case), 0
// when none; pin p (1..24) of that fabric cell, "" for row 0.
int32_t fabric_row(const std::string& name);
std::string fabric_pin(int32_t row, int32_t p);

// Whether a missing arc of a logic cell is reported (verbose runs only).
bool kpe_arc_warning_due(int32_t KPE_type, int32_t in_pin, int32_t out_pin, int32_t mult_x);

// Replaces the output name by the internal pin name of an arc code.
void internal_name(int32_t code, std::string& name);

// Inversion flag of an element kind (1..15) as the walk passes it on.
inline constexpr std::array<int32_t, 16> path_inv_elem{0, -1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
// Label of an element kind in the used-cells file.
inline const std::array<std::string, 16> comp_legend{"",        "kpe",     "sb_sml", "sb_big", "outmux", "inmux",
                                                      "io",      "sb_sml",  "sb_big", "sb_drive", "kpe_RAM",
                                                      "CP_line", "",        "",       "GLB",     "IO_SEL"};
// Index of a connection in a long route list (see Init_hash_arr); null when
// none was built for the output.
const Fpga_utils::Tarr* route_index(const Lib_fpga::TBox<Lib_fpga::T_hash_arr>& hash, int32_t outpin);

// Pre-placement path evaluation. Comparators of the generic quicksort, true
// when a sorts after b: clock paths by node-list weight, then by the
// elements of their first weight nodes (greater element later); reduced
// paths by weight, then by the elements of their common length.
bool sort_path_cmp(const Lib_fpga::T_STA_rec& a, const Lib_fpga::T_STA_rec& b);
bool sort_path_length_cmp(const Lib_fpga::Tnet_seq_arr& a, const Lib_fpga::Tnet_seq_arr& b);
// Sorting, hide marks, tags, histogram and reduced paths of clock paths
// whose node lists are built (hide clear, tags 0).
void evaluate_node_lists(Lib_fpga::T_STA_inp_arr& paths, Lib_fpga::Tpath_arr2& longest_paths,
                         Lib_fpga::Tarr_lint& path_length_arr);
// Tags of the node lists of paths 1..count (sorted, third word 0 on entry):
// the position of the last earlier path that shares the node.
void tag_shared_nodes(Lib_fpga::T_STA_inp_arr& paths);
// Histogram of the weights of the visible paths but the last one.
void Gen_path_legth_statistics(const Lib_fpga::T_STA_inp_arr& paths, Lib_fpga::Tarr_lint& path_length_arr);
// The untagged nodes of every visible path, its start excepted, sorted.
void Gen_pathes(const Lib_fpga::T_STA_inp_arr& paths, Lib_fpga::Tpath_arr2& longest_paths);

class TFPGA_sdf {
public:
    explicit TFPGA_sdf(Fpga_generic::PTFPGA_generic nl);  // Create: loads the delay data once per run

    // Delays and timing analysis; rebuilds the three path arrays. Only the
    // final run writes the SDF, CDF and utilization outputs.
    void sdf(const std::string& stem, Lib_fpga::T_STA_inp_arr& skew_arr,
             Lib_fpga::T_STA_inp_arr& longest_path_arr_clk,
             Lib_fpga::T_STA_inp_arr& longest_path_arr_IO, bool final);
    // Timing estimate on the pre-placed design; sets the placement weights.
    void gen_sta_pre_place(Lib_fpga::Tpath_arr2& longest_paths, bool flag);
    void reduce_power();
    // SDF for the fast-simulation netlist, written over the timing SDF: one
    // cell per written part of a logic cell (the part records of the netlist
    // writer), one per other eligible element; the input delays are those
    // the final timing step stored.
    void gen_sdf_fast(const std::string& stem);
    // Arc of a part of logic cell netindex (kpe_delay_fast); stops the run
    // when an arc has no named entry.
    void get_IOPATH_delay_fast(int32_t netindex, int32_t part, int32_t in_pin, int32_t out_pin, int32_t& pin_con_cnt,
                               Tdel_rec& delay);
    // IOPATH lines of one written part; the part's cell head is opened at the
    // first arc with a value (while first_timing is set).
    void write_del_iopath_fast(int32_t netindex, int32_t part, int32_t part_kind);

    // Arc of component netindex from in_pin to out_pin.
    void get_IOPATH_delay(int32_t netindex, int32_t in_pin, int32_t out_pin, int32_t& pin_con_cnt, Tdel_rec& delay);
    // The component's IOPATH lines (and a RAM's checks) through the shared
    // text sink; NameTabEntry holds the component's cell description.
    void write_del_iopath(int32_t netindex);
    // Configuration nibbles of a RAM and the names of two of its pins.
    void get_RAM_del_sel(int32_t netindex, int32_t in_pin, int32_t out_pin, std::string& in_pin_name,
                         std::string& out_pin_name, int32_t& ECC, int32_t& outputreg);

    // One timing step's delays of every routed connection; with write_sdf
    // also the SDF and used-cell files.
    void gen_sdf(const std::string& InName, bool write_sdf);
    // The design-wide check cells written once after the SDF header; as a
    // comment when their delays go into every instance instead (Icarus
    // stops on the (INSTANCE *) cells).
    void common_TIMINGCHECK(bool as_comment = false);
    // The design-wide IOPATH lines of a KPE_OUT12 or KV_IO_SEL cell, written
    // into one instance's cell; nothing for other cell types.
    void write_type_wide_paths(const std::string& cell_type);
    // Writes the pending cell head, if any.
    void write_pending_head();

    // Walk of one connection from sink input p of line netindex at (x, y)
    // back to from_net's output: fills del_arr, con and con_glbout, sets the
    // multiplexer settings and the error flags.
    void route_walk(int32_t netindex, int32_t p, int32_t x, int32_t y);
    // Ends the run with the walk's message when it raised an error flag.
    void stop_on_walk_error();
    // Empties del_arr.
    void clear_del_arr();
    // Appends one element to del_arr, merges it into the last or completes
    // the list from the cache (then sets end_add_del_arr).
    void add_del_arr(const Tdel_rec& del_rec, int32_t select, int32_t x_in, int32_t y_in, int32_t plane_in,
                     int32_t dir_in, int32_t inv_in, TCDF_elem in_con_type);
    // Sums del_arr into delay; with write_sdf writes the interconnect line,
    // the connection's CDF records and its used-element lines.
    void write_del_con(const Tnet& from_net, const Tnet& to_net, int32_t con, const std::string& pin_name,
                       Tin_delay& delay, bool write_sdf);
    // The same sum without legend, CDF and used-cell lines: the cell head
    // (while first_timing is set) and the PORT line.
    void write_del_con_fast(const Tnet& from_net, const Tnet& to_net, int32_t con, const std::string& pin_name,
                            Tin_delay& delay, bool write_sdf);
    // Empties the route-tail cache for a new step.
    void reset_route_cache();
    // Releases the connection indexes of long route lists built in the step.
    void Clear_hash_arr();
    // Builds (or confirms for this step) the index from connection number to
    // the highest record of output outpin's list that holds it; the index of
    // an output lives in hash[outpin][0][0], entry 0 the sink count it was
    // built for, entry c + 1 the record of connection c (0 none).
    void Init_hash_arr(int32_t outline, int32_t outpin, const Lib_fpga::T_route_arr& list,
                       Lib_fpga::TBox<Lib_fpga::T_hash_arr>& hash);
    // Passes the inversion of every inverted connection into a bridge on to
    // the inputs the bridge feeds. Called once after all connections of a
    // step are stored, so the order of the connections does not matter.
    void apply_bridge_inversions();

    // Parts both SDF writers share: the delay slots of every element (input
    // delays kept, output ranges reset), the header rows, the Min/Max
    // comment block, and the stop on an input driven by a port line.
    void init_delay_slots();
    void write_sdf_header(const std::string& InName);
    void write_minmax_timing();
    [[noreturn]] void stop_port_driven(int32_t netindex, int32_t pin, int32_t outline);

    // Timing analysis over the stored delays; fills the three path arrays.
    void gen_sta(Lib_fpga::T_STA_inp_arr& skew_arr, Lib_fpga::T_STA_inp_arr& longest_path_arr_clk,
                 Lib_fpga::T_STA_inp_arr& longest_path_arr_IO, bool write_sdf, bool fast);
    // One backward search from output o of the capturing element E; r is the
    // clock net driver (-1 from a pad), N the capturing clock pin.
    void Get_delay_from_D_L(int32_t r, int32_t N, int32_t E, int32_t o, Lib_fpga::T_STA_inp_arr& paths);
    // Stops the run (exit code 5) when a copied path prefix from E runs into
    // an open or constant input; count is the path count printed.
    void test_con_array(const Fpga_utils::Tarr& list, int32_t E, int32_t count) const;
    // Clock-to-output delay of the KPE register at which the path starts.
    Lib_fpga::T_delay del_KPE_clk_to_out(const Lib_fpga::T_STA_rec& rec) const;
    // Whether the elements of both references hang on one clock net.
    bool check_common_clk(int32_t ref1, int32_t ref2) const;
    // Clock paths and IO paths of the sorted paths, appended in order.
    void split_sort_inp_arr(const Lib_fpga::T_STA_inp_arr& inp_arr, Lib_fpga::T_STA_inp_arr& longest_path_arr_clk,
                            Lib_fpga::T_STA_inp_arr& longest_path_arr) const;
    // Hold check of the clock paths (sorted in place by the faster edge);
    // appends the paths that need repair to skew_arr.
    void report_skew(Lib_fpga::T_STA_inp_arr& clk_arr, Lib_fpga::T_STA_inp_arr& skew_arr) const;
    // Leading path per clock net on screen, the first cnt into the .sta file.
    void report_longest_path_clk(const Lib_fpga::T_STA_inp_arr& clk_arr, int32_t cnt);
    // The report text of one clock path (the option word as the reports pass it).
    std::string path_report(const Lib_fpga::T_STA_rec& path, int32_t opt);
    void report_longest_path(const Lib_fpga::T_STA_inp_arr& io_arr) const;
    void write_pathes_file(const std::string& base, const Lib_fpga::T_STA_inp_arr& paths) const;

    // Pre-placement evaluation of the clock paths: node lists, hide marks,
    // weight histogram and the reduced paths.
    void gen_path_statistics(Lib_fpga::T_STA_inp_arr& longest_path_arr_clk, Lib_fpga::Tpath_arr2& longest_paths,
                             Lib_fpga::Tarr_lint& path_length_arr);
    // Input weights, drive distances and max_global_weight from the reduced paths.
    void gen_weights(const Lib_fpga::Tpath_arr2& longest_paths);
    // The .path_struc file of the pre-placement evaluation.
    void Printfile_sta_struct(const Lib_fpga::Tpath_arr2& longest_paths, const Lib_fpga::Tarr_lint& path_length_arr);

    // Resource counts of the placed and routed design and their reports.
    void get_utilization_statistic();
    void write_utilization_statistic();
    void write_short_utilization_statistic();
    // The check block of a storage part of the fast-simulation SDF: comp_type
    // is the storage kind (row of n_KPE_s_arr), clk_name its clock pin.
    void write_checks(int32_t comp_type, const std::string& clk_name);
    // Switch-box records used but not configured, or configured but unused,
    // stop the run (exit code 5) unless a plane change of the global buffer
    // output explains them.
    void check_SB_configuration();
    // Set by gen_sdf when the final step's .sdf or .used could not be
    // created, or the .sdf not written: the file, "create" or "write", and
    // the system's reason (0 when there is none). The delays are still
    // computed; the step ends the run after the timing analysis.
    std::string failed_file;
    std::string failed_action;
    int failed_errno = 0;

    Fpga_generic::PTFPGA_generic nl;
};

}  // namespace Fpga_sdf
