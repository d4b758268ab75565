// Delay calculation, SDF output, static timing analysis and power reduction.
// The delay data base is loaded by the first timing object of the run.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "chip/fpga_generic_ptr.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_delay.h"

namespace Fpga_sdf {

using Lib_fpga::T_del_minmax;
using Lib_fpga::T_delay;
using Lib_fpga::T_delay_tri;
using Lib_fpga::Tdel_all_rec;
using Lib_fpga::Tdel_rec;
using Lib_fpga::TRAM_del_rec;

// Corner and mode words of the delay file name, indexed by the options 1..3.
inline const std::array<std::string, 4> best_typ_worst{"", "best", "typ", "worst"};
inline const std::array<std::string, 4> lpe_eco_spd{"", "lpr", "eco", "spd"};
inline const std::array<std::string, 4> d_FPGA_time_mode{"", "BEST", "TYPICAL", "WORST"};
inline const std::array<std::string, 4> d_FPGA_mode{"", "LOW POWER", "ECO", "SPEED"};

struct TSdf_globals {
    std::string Environ_path;  // directory of the executable, with "/"
    std::string dly_file_name;
    bool first_timing = false;  // the current cell's head is still to be written
    bool is_KPE = false;        // the head carries the CELL line
    bool klammer_zu = false;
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
// The same without stopping: false on any failure.
bool read_delay_file(const std::string& path, Tdel_all_rec& Del_all_rec);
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
int32_t trans_dir(int32_t dir);

// RAM timing lists: the value entry of the pair, 0 when the list lacks it.
int32_t search_del_entry(int32_t in_pin, int32_t out_pin, const TRAM_del_rec& rec);
// The record (1..3) whose lists give an arc to the named output.
int32_t ram_record_for_output(const std::string& out_pin_name, int32_t ECC, int32_t outputreg);
// The select (0, 2, 3) of a check entry on the named input.
int32_t ram_select_for_check(const std::string& in_pin_name, int32_t ECC, int32_t outputreg);

// Replaces the output name by the internal pin name of an arc code.
void internal_name(int32_t code, std::string& name);

class TFPGA_sdf {
public:
    explicit TFPGA_sdf(Fpga_generic::PTFPGA_generic nl);  // Create: loads the delay data once per run

    // Delays and timing analysis; rebuilds the three path arrays. Only the
    // final run writes the SDF, CDF and utilization outputs.
    void sdf(const std::string& stem, Lib_fpga::T_STA_inp_arr& skew_arr,
             Lib_fpga::T_STA_inp_arr& longest_path_arr_clk,
             Lib_fpga::T_STA_inp_arr& longest_path_arr_IO, bool final);
    // Timing estimate on the pre-placed design; sets the placement weights.
    void gen_sta_pre_place(Lib_fpga::T_STA_inp_arr& longest_paths, bool flag);
    void reduce_power();
    // SDF for the fast-simulation netlist.
    void gen_sdf_fast(const std::string& stem);

    // Arc of component netindex from in_pin to out_pin.
    void get_IOPATH_delay(int32_t netindex, int32_t in_pin, int32_t out_pin, int32_t& pin_con_cnt, Tdel_rec& delay);
    // The component's IOPATH lines (and a RAM's checks) through the shared
    // text sink; NameTabEntry holds the component's cell description.
    void write_del_iopath(int32_t netindex);
    // Configuration nibbles of a RAM and the names of two of its pins.
    void get_RAM_del_sel(int32_t netindex, int32_t in_pin, int32_t out_pin, std::string& in_pin_name,
                         std::string& out_pin_name, int32_t& ECC, int32_t& outputreg);

    Fpga_generic::PTFPGA_generic nl;
};

}  // namespace Fpga_sdf
