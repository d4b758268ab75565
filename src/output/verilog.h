// The structural Verilog netlist of the placed and routed design, one
// instance per used fabric primitive with its configuration as a parameter.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "netlist/_libconst.h"
#include "netlist/caeconst.h"

namespace Verilog {

// Settings of one writing; the netlist output step sets them before each run.
// Each writer unit holds its own.
struct TWriter_globals {
    bool vl_prog = false;
    Libconst::Libs Lib = Libconst::ZEDE_KPE;
    Caeconst::Tnetmain* Net = nullptr;
    bool _use_bus = false;
    std::string project_nr;
    bool KPE_gen = false;
    bool KPE_internal_gen = false;
    uint8_t modul_nr = 0;
    std::string Outname;
    bool disable_output = false;  // a pass that only collects names
    std::ofstream outfil;
    std::string outfil_name;  // the file outfil was opened on; erased after a failed write
    // the instance text being composed
    std::string comp_str;
    std::string param_cfg_str;
    std::string name_str;
    std::string l_str;
    std::string followline_blanks;
    bool first_in_line = false;
    std::string stuck_legend;
    bool _stuck_legend = false;
    // net names of the name-collecting pass, ended by the end marker
    std::vector<std::string> save_name_arr;
    int32_t save_name_cnt = 0;
};

using State = TWriter_globals;
inline State state;
inline void reset() { state = State{}; }

// Writes the netlist into outfil (nothing while disable_output is set).
void Generate_Netlist();

// The text sink of the netlist and SDF writers: writes outbuffer (and a line
// break with CR) into outfil and flushes. A failed write reports the I/O
// error, erases the file and stops both sinks for the rest of the run.
void Write_out(const std::string& outbuffer, bool CR);
// True once a write of either sink has failed.
bool sink_stopped();
// Breaks the instance text when its pin list is longer than 110 characters
// or holds a bus group.
void Check_Linelength();
// Writes the names of a list (from index 1 to its end marker), six to a line.
void Write_names(const std::vector<std::string>& names, const std::string& endstr, bool CR, bool klammer);
// The name of a line: the legend of a component, the name record of a signal.
void Get_id(int32_t netindex, int32_t id_index, std::string& id_name, int32_t maxlen, uint32_t& id_anzahl);
// Finds the library cell of a legend name and fills the shared NameTabEntry.
void SearchComponent(std::string& name, int32_t maxlen, int32_t& index, Libconst::Libs Lib, int32_t inpcnt);
// Records a net name in the name-collecting pass.
void save_signal_names(const std::string& name_str);
// True when a sorts after b: longer names last, equal lengths in byte order.
bool sort_save_name_arr_cmp(const std::string& a, const std::string& b);
// Moves a load that is a top-level port to the front of each fan-out list.
void Set_signal_ref_first();
void xy2tile_pos(int32_t x, int32_t y, int32_t& x_in_tile, int32_t& y_in_tile, int32_t& tile_x, int32_t& tile_y);
// Tie cells are not written with the fabric library.
inline void insert_TIE_cell(bool /*ins_tieL*/, bool /*ins_tieH*/, int32_t /*tie_no*/) {}

// The services over a given writer's state; the fast writer's unit passes its own.
void Write_out(TWriter_globals& w, const std::string& outbuffer, bool CR);
void Check_Linelength(TWriter_globals& w, bool keep_legend);
void Write_names(TWriter_globals& w, const std::vector<std::string>& names, const std::string& endstr, bool CR,
                 bool klammer);
void Get_id(const TWriter_globals& w, int32_t netindex, int32_t id_index, std::string& id_name, int32_t maxlen,
            uint32_t& id_anzahl);
void SearchComponent(std::string& name, int32_t maxlen, int32_t& index, Libconst::Libs Lib, int32_t inpcnt);
void save_signal_names(TWriter_globals& w, const std::string& name_str);
void Set_signal_ref_first(const TWriter_globals& w);

// Enters the name of the bidirectional port whose pad output ref refers to.
void Get_bibuf_output_name(int32_t ref);

// The same for the netlist store net; shared by both writers.
void enter_bibuf_name(const Caeconst::Tnetmain* net, int32_t ref);

}  // namespace Verilog
