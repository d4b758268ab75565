// The fast-simulation form of the structural Verilog netlist: every logic
// cell written as up to six part instances with short configuration vectors,
// and per element a record of the parts and pins written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "netlist/caeconst.h"
#include "output/verilog.h"

namespace Verilog_kpe_fast {

// This unit's own writer settings and composition state (the normal
// writer's twin), and the variables only this form has.
struct TFast_globals : Verilog::TWriter_globals {
    bool is_KPE = false;        // the current line is a logic cell
    std::string cfg_str;        // its configuration value as the parameter forms it
    std::string save_name_str;  // its instance-name text before a part suffix
};

using State = TFast_globals;
inline State state;
inline void reset() { state = State{}; }

// Writes the netlist into outfil (nothing while disable_output is set).
void Generate_Netlist();

// Enters the name of the bidirectional port whose pad output ref refers to.
void Get_bibuf_output_name(int32_t ref);

// This writer's own copies of the sink and name services.
void Write_out(const std::string& outbuffer, bool CR);
void Check_Linelength();
void Write_names(const std::vector<std::string>& names, const std::string& endstr, bool CR, bool klammer);
void Get_id(int32_t netindex, int32_t id_index, std::string& id_name, int32_t maxlen, uint32_t& id_anzahl);
void save_signal_names(const std::string& name_str);
void Set_signal_ref_first();
bool sort_save_name_arr_cmp(const std::string& a, const std::string& b);

// ---- part configurations ----

// The facts of one logic cell the part vectors and claims are formed from.
struct TKPE_parts_in {
    int32_t comp_type = 0;  // the type word
    uint64_t cfg_seq = 0, cfg_comb = 0;
    bool is_MULT = false;
    int32_t inv_LUT_out = 0;
    int32_t FF_init = 0;
    uint64_t comb_LUT_value = 0;  // the element's own tables (LUT-to-tree kinds)
};

// Why the parts cannot express a cell word: a carry kind alone in half 1
// whose word, without the 8-input mark, reads inputs 1-4 that carry signals
// (low_signals); "" when the parts compute the word.
std::string fast_form_gap(int32_t tw, bool low_signals);
// "9'b" vector of combinational part 1 or 4.
std::string Gen_comb_config(const TKPE_parts_in& k, int32_t part);
// "28'h" tables of combinational part 1 or 4 when its kind is a LUT-to-tree
// kind (L2T4, L2T5), whose tables are the element's own; "" for other kinds.
std::string Gen_L2T_table(const TKPE_parts_in& k, int32_t part);
// "9'b" vector of storage part 2 or 5, its first digit the initial value.
std::string Gen_seq_config(const TKPE_parts_in& k, int32_t part);
// "19'h" vector of the carry part.
std::string Gen_CP_config(uint64_t cfg_comb);
// The cell outputs (3..7, 0 for none) whose nets feed CP_O of parts 2 and 5.
void gen_cp_o_cons(uint64_t cfg_seq, uint64_t cfg_comb, int32_t& cp_o1_pin, int32_t& cp_o2_pin);
// Whether part may drive carry or propagate output pin (3..10).
bool Check_ouput_part(int32_t pin, int32_t part, uint64_t cfg_comb, bool is_MULT);
// Whether a loaded output among 3..10 (up to max_out_pin) is left unclaimed:
// the carry part is needed.
bool Check_CP_lines_used(const Caeconst::Tnetline& netline, int32_t used_CP_lines, int32_t max_out_pin);

}  // namespace Verilog_kpe_fast
