// The structural Verilog netlist of the placed and routed design, one
// instance per used fabric primitive with its configuration as a parameter.
#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "netlist/_libconst.h"
#include "netlist/caeconst.h"

namespace Verilog {

// A hierarchical block met in the netlist; its pin lists grow with it.
struct TNestedBlock {
    std::string name;
    std::vector<uint32_t> io;         // per pin: 0 input pin of the block, else output pin
    std::vector<std::string> Pins;    // pin names
    std::vector<int32_t> Pinrefs;     // pin reference connected to each pin
};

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
    int write_errno = 0;      // the system's reason of the write that stopped the sinks (main unit's state)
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
    // the netlist writer's own state
    Caeconst::name_arr InSigBusNames, OutSigBusNames, BiSigBusNames;  // ports in bus form
    std::string GND_str = "1'b0", VDD_str = "1'b1";
    double gate_count = 0;
    double gate_ges_count = 0;  // gate count of the last completed pass
    int32_t dummy_cnt = 0;
    std::string legend;
    std::vector<TNestedBlock> blocks;
    bool is_MULT = false;
    uint64_t cfg_seq = 0, cfg_comb = 0, cfg_glbout = 0, cfg_clkin = 0;
    // net text of each driver output named so far in the pass (line * 512 + pin)
    std::unordered_map<int32_t, std::string> out_names;
};

using State = TWriter_globals;
inline State state;
inline void reset() { state = State{}; }

// Writes the netlist into outfil (nothing while disable_output is set).
void Generate_Netlist();

// The text sink of the netlist and SDF writers: writes outbuffer (and a line
// break with CR) into outfil. A failed write (here or when close_sink writes
// out the buffer) erases the file and stops both sinks for the rest of the
// run; the writer's owner then stops the run naming the file.
void Write_out(const std::string& outbuffer, bool CR);
// True once a write of either sink has failed.
bool sink_stopped();
// The system's error number of that failed write (0 when it gave none).
int sink_error();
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
// Writes out what the sink holds and closes its file; a failed write stops
// the sinks as in Write_out.
void close_sink(TWriter_globals& w);
void Check_Linelength(TWriter_globals& w, bool keep_legend);
void Write_names(TWriter_globals& w, const std::vector<std::string>& names, const std::string& endstr, bool CR,
                 bool klammer);
void Get_id(const TWriter_globals& w, int32_t netindex, int32_t id_index, std::string& id_name, int32_t maxlen,
            uint32_t& id_anzahl);
void SearchComponent(std::string& name, int32_t maxlen, int32_t& index, Libconst::Libs Lib, int32_t inpcnt);
void save_signal_names(TWriter_globals& w, const std::string& name_str);
void Set_signal_ref_first(const TWriter_globals& w);

// ---- instance pins and signal names ----

// Low 16 bits of the first type word of the line ref refers to; 0 without netline.
int32_t GetType(const TWriter_globals& w, int32_t ref);
// Splits the name record of a block pin into its block and its signal.
void Conv_PinName(const std::string& PinName, std::string& BlockName, std::string& SigName);
// A fresh dummy net "_d<n>".
std::string Dummy(TWriter_globals& w);
// Names the net of output pin (ref & 0x1FF) of a line: out_str is the default
// on entry; a dummy net (use_dummy_out) or empty when the pin drives nothing.
void Global_Block_Ausgang(TWriter_globals& w, int32_t ref, int32_t max_out_pin, const Caeconst::Tnetline& netline,
                          bool use_dummy_out, std::string& out_str);
// Names the net on an input pin whose netline reference is ref.
void Write_Eingang(TWriter_globals& w, int32_t ref, const std::string& comp_name, bool tilde, std::string& out_str);
// Merges input busdi<x> and output busdo<x> into the inout busdo<x>.
void Bibuf_io_correct();
// Drops the reserved input port "nandtree".
void Del_NANDTREE_input();

// ---- bus names and wire declarations ----

// Whether pin continues a bus group (bus_body1) and whether the next pin does (bus_body2).
void Check_bus(const Libconst::TNameTabEntry& e, size_t pin, bool& bus_body1, bool& bus_body2);
// Position of the "[" of a name's bit select, or npos for a scalar (the
// brackets inside an escaped identifier are part of its name).
size_t select_pos(const std::string& name);
// Port names with bit indices joined into vector entries "[max:min]base", or
// "[min:max]base" for the buses named in ascending (declared [0:7] in the
// source, so that a port connected by name keeps its bit order).
void convert_bus(const Caeconst::name_arr& names, Caeconst::name_arr& bus_names,
                 const std::set<std::string>& ascending = {});
// Adds the connection of library pin `pin` to net to the instance text:
// scalar, or a member of a bus group written as a concatenation.
void add_connection(TWriter_globals& w, const Libconst::TNameTabEntry& e, size_t pin, const std::string& net);
// Vector port wires, then every collected net name once, then an empty line;
// after orders the names (true when the first sorts after the second).
void Generate_Wire_Statements(TWriter_globals& w,
                              const std::function<bool(const std::string&, const std::string&)>& after =
                                  sort_save_name_arr_cmp);

// ---- configuration parameters ----

std::string hv32(int32_t Inp);  // "XXXX_XXXX"
// Appends the value of configuration pin in_pin_name of line netindex; false
// when the pin takes no value.
bool Gen_CFG(TWriter_globals& w, int32_t netindex, const std::string& in_pin_name, std::string& l_str);
// The parameter clause of line netindex, written as cell e; empty without one.
// init_param: a logic cell's initial value is added (the fast form has none).
std::string param_clause(TWriter_globals& w, int32_t netindex, const Libconst::TNameTabEntry& e,
                         bool init_param = true);
// Compresses the debug pin-state summary of a logic cell.
void format_stuck_legend(std::string& stuck_legend);

// ---- the instance loop, shared by the normal and the fast-simulation form ----

// "// " + the legend of a logic cell, six blanks and its position (and tile in debug mode).
std::string kpe_comment(const TWriter_globals& w, int32_t L, const std::string& name);
// The cell column, "_a<L> (" and the continuation indent of an instance of cell e.
void instance_head(TWriter_globals& w, int32_t L, const Libconst::TNameTabEntry& e);
// Calls output for the output pins (up to the first empty name) and then input
// for the input pins (up to the configuration pin) of cell e, skipping pins
// named "#nc" or "-"; each gets the pin's index in e and its position.
void connect_pins(const Libconst::TNameTabEntry& e, const std::function<void(size_t, int32_t)>& output,
                  const std::function<void(size_t, int32_t)>& input);
// The netline reference on input position C: constant 0 on a missing input beyond 8.
int32_t input_ref(const Caeconst::Tnetline& P, int32_t C);
// Takes the last connection out of the instance text.
void drop_last_connection(TWriter_globals& w);

// How one element instance is written.
struct TElementStyle {
    std::string name_prefix;  // before the instance name
    bool init_param = true;   // a logic cell carries its initial value
    bool tilde_mult = true;   // inputs of a multiplier line are written inverted
};
void write_element(TWriter_globals& w, int32_t L, const Caeconst::Tnetline& P, std::string name, int32_t type,
                   const TElementStyle& style);

// What a form of the netlist changes in the writer's instance loop; the
// defaults are the normal form.
struct TForm {
    virtual ~TForm() = default;
    // is_MULT of a component line
    virtual bool mult_kind(int32_t type_word) const;
    // the debug pin-state summary of logic cells
    virtual bool debug_legend() const;
    // every line that has a netline, before anything else
    virtual void line_start() {}
    // an element line (not a port, block pin or power line)
    virtual void element(TWriter_globals& w, int32_t L, const Caeconst::Tnetline& P, const std::string& name,
                         int32_t type);
    // the order of the declared net names
    virtual bool name_after(const std::string& a, const std::string& b) const { return sort_save_name_arr_cmp(a, b); }
    // the nets of hierarchical block pins
    virtual bool block_dummy_out() const { return true; }
    virtual bool block_tilde(const TWriter_globals& w) const { return w.is_MULT; }
};

// Writes the netlist over the given writer's state, in the normal or another form.
void Generate_Netlist(TWriter_globals& w);
void Generate_Netlist(TWriter_globals& w, TForm& form);

// Enters the name of the bidirectional port whose pad output ref refers to.
void Get_bibuf_output_name(int32_t ref);

// The same for the netlist store net; shared by both writers.
void enter_bibuf_name(const Caeconst::Tnetmain* net, int32_t ref);

}  // namespace Verilog
