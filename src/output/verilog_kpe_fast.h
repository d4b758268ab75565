// The fast-simulation form of the structural Verilog netlist: logic cells
// written as compact models, with per-element simulation data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "output/verilog.h"

namespace Verilog_kpe_fast {

using State = Verilog::TWriter_globals;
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

}  // namespace Verilog_kpe_fast
