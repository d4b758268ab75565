// The netlist store's shared state, the elementary netline operations and the
// internal netlist files (.net, .id, .pos).
//
// Netline layout: [n][n driver references][per output: header, second word,
// fan-out references, -2], the last group closed by -4. A header carries
// line * 512 + output pin; pin 0 counts as pin 1 in every search. The second
// word of the first group is the line's type word.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/getsig.h"
#include "netlist/caeconst.h"
#include "netlist/fanout_index.h"
#include "netlist/_libconst.h"

namespace Newnet {

using Caeconst::Tline;
using Caeconst::Tnetline;
using Caeconst::Tnetmain;
using Caeconst::TPnetline;
using Caeconst::TPnetmain;

// Turns a stored name into the form the netlist writers print, keeping at
// most the given number of characters.
using Ttrans_name = std::function<void(std::string&, size_t)>;
inline void trans_dummy(std::string&, size_t) {}

struct State {
    int32_t endnetindex = 0;       // highest line in use
    int32_t firstsignetindex = 0;  // first signal line; 0 when there is none
    TPnetline Pnetline;            // shared cursor: the netline being read or edited
    int32_t lineindex = 0;         // shared cursor: an index into Pnetline
    bool quiet = false;            // suppresses progress text
    // Component lines that may hold a reference to a signal line without the
    // matching word at its other end (an input whose fan-out entry was
    // removed, a copied fan-out list): opening new component lines looks at
    // them as a whole, since the signal lines cannot lead to such words.
    std::unordered_set<int32_t> loose_lines;

    // Port names of the written netlist (newnet_names.cpp).
    Caeconst::name_arr InSigNames;
    Caeconst::name_arr OutSigNames;
    Caeconst::name_arr BiSigNames;   // bidirectional ports
    Caeconst::name_arr DelSigNames;  // deleted simulation inputs
    int32_t BiName_index = 0;        // where the next bidirectional name goes
    int32_t DelName_index = 0;       // the end entry of DelSigNames
    Ttrans_name trans_name_procedure = trans_dummy;
};
inline State state;
// The fan-out index belongs to the store's lines and goes with them.
inline void reset() {
    state = State{};
    Fanout_index::reset();
}

// Component lines are 1 .. component_end() - 1, the signal lines follow.
inline int32_t component_end() {
    return state.firstsignetindex > 0 ? state.firstsignetindex : state.endnetindex + 1;
}

inline constexpr int32_t const0 = 16;                               // constant 0
inline constexpr int32_t const1 = static_cast<int32_t>(0x80000010u);  // constant 1
// Open inputs and constants have no driver line and no fan-out entry.
inline bool is_open_or_const(int32_t ref) { return ref == 0 || ref == const0 || ref == const1; }
// The reference read inverted. An open input reads 0, so inverted it is the
// constant 1, not an inverted reference to no line.
inline int32_t inverted_ref(int32_t ref) {
    return ref == 0 ? const1 : static_cast<int32_t>(static_cast<uint32_t>(ref) ^ 0x80000000u);
}

// Line l may keep a reference to line other without the word at the other
// end; noted when other is a signal line and l a component line.
inline void note_loose(int32_t l, int32_t other) {
    if (state.firstsignetindex > 0 && other >= state.firstsignetindex && l < state.firstsignetindex)
        state.loose_lines.insert(l);
}

// The netline of line l; a free line or one beyond the store is an internal stop.
Caeconst::Tnetline& netline_of(Caeconst::Tnetmain& net, int32_t l);
const Caeconst::Tnetline& netline_of(const Caeconst::Tnetmain& net, int32_t l);

// ---- Store and netline primitives ----

void InitNet(Tnetmain& net);
// Index of the header of output group p; an internal stop when absent.
int32_t Search_output(const Tnetline& nl, int32_t p);
// Index of the -2/-4 closing group p; count := its number of fan-out entries.
int32_t Search_end_output(const Tnetline& nl, int32_t p, int32_t& count);
// Number of output groups; 0 for a null netline.
int32_t Cnt_out(const Tnetline* nl);
// As Cnt_out; idx := index of the closing -4 (untouched for a null netline).
int32_t Cnt_out_idx(const Tnetline* nl, int32_t& idx);
void l_del(Tnetline& nl, int32_t i);
void l_delete(Tnetline& nl, int32_t i, int32_t c);
// As l_del and l_insert (i in front of the -4), for fan-out entries: a run of
// such edits on a long netline is put in place at the next read (see
// Tnetline::erase_entry).
void l_erase_entry(Tnetline& nl, int32_t i);
void l_insert_entry(Tnetline& nl, int32_t v, int32_t i);
void l_insert(Tnetline& nl, int32_t v, int32_t i);
// Copies entries 0 up to and including -4; count := number copied.
void l_copy(const Tnetline& src, Tnetline& dst, int32_t& count);
void Replace_Net(Tnetmain& net, int32_t line, TPnetline nl);
void Del_net_line(Tnetmain& net, int32_t line);
// Opens every sink input fed by output p and empties its fan-out list.
void Del_out(Tnetmain& net, Tnetline& nl, int32_t p);
// Ensures e output groups; mode 2 also puts v first in group e.
void Change_outputs(Tnetmain& net, int32_t line, int32_t v, int32_t mode, int32_t e);
inline void Add_output(Tnetmain& net, int32_t line, int32_t e) { Change_outputs(net, line, 0, 0, e); }
inline void Insert_output(Tnetmain& net, int32_t line, int32_t v, int32_t e) {
    Change_outputs(net, line, v, 2, e);
}
// Appends k inputs tied to constant 0.
void Insert_inputs(Tnetmain& net, int32_t line, int32_t k);
// Unlinks every line and releases the store.
void FreeNewNet(TPnetmain& net);
// Removes name record s - 1 from the working name file.
void Delete_Signal(int32_t s);
// Lowers the first-group signal ids above s, then Delete_Signal(s).
void Delete_adjust_Signal(Tnetmain& net, int32_t s);
// Progress text; line ends become the platform line break.
void Write_out(std::string_view text);

// ---- Port names and bidirectional pads (newnet_names.cpp) ----

// The end entry of the name lists.
inline const std::string name_end = " ";

// Allocates the four port-name lists, each ended at its first entry.
void InitNameArrays();
// Unlinks the simulation input of every bidirectional buffer; report receives
// each removed input's driver reference before its line is unlinked.
void Delete_bibuf_sim_input(Tnetmain& net, const std::function<void(int32_t)>& report);
void delete_bibuf_ref(Tnetmain& net, int32_t r);
void Delete_Signal_name(uint16_t id, Caeconst::signal_type kind);
// True when the name (marker first) belongs to a deleted simulation input.
bool check_bibuf(const std::string& name);
void Init_Names(bool sorted);
void InitNames_sorted();
void InitInNames(bool sorted);
void InitOutNames(bool sorted);
void DeleteOutsinIns(bool sorted);
bool Search_BiName(const std::string& name);
// Input-port order: true when a sorts before b, digit runs compared as numbers.
bool alpha(const std::string& a, const std::string& b);
// Pads every run of digits to six digits (a text not ending in a digit gets six zeros).
void num_modify(std::string& s, size_t max_len);
// Stores name at index i of the list, growing it as needed.
void set_name(Caeconst::name_arr& list, int32_t i, const std::string& name);

// ---- Internal netlist files ----

// Cell type of a component name of the generic library; k := its input count.
int32_t Get_Component(const std::string& name, const Libconst::TLib& lib, int32_t& k);
// Row of the name in the library's default column (letter case ignored);
// an input error stop when absent.
int32_t SearchComponent(const std::string& name, const Libconst::TLib& lib);

// Loads the open .net file f (named file in reports) into a new store (through
// net), using the names
// of the open working name file. False, after a FATAL line naming the file and
// the offset, when the file is empty or malformed.
// The name records are checked first (cell types of the library, ports
// with distinct non-empty names); a fault is reported naming names_shown (the
// name file's own path when empty) and the record.
bool GetNewNet(TPnetmain& net, std::FILE* f, const std::string& file, Getsig::TIdFile& names,
               const Libconst::TLib& lib, const std::string& names_shown = {});
// The ports of a loaded netlist as the netlist writers will declare them:
// each port record's name must be a legal Verilog name or bus bit after the
// writers' identifier conversion, a name is one port or one bus of one
// direction, and every IO buffer's pad signal must be a port record of the
// pad's direction. A fault is reported naming names_shown and the record (or
// net_shown and the line); false then.
bool Check_ports(const Tnetmain& net, const Getsig::TIdFile& names, const std::string& names_shown,
                 const std::string& net_shown, const Libconst::TLib& lib);

// Builds the .id contents (ids, entry 0 unused) and each line's name number
// (numbers, entry 0 = endnetindex). src_names[s] is the name of signal id s.
void GenIDArray(Tnetmain& net, std::vector<Caeconst::IDkomp>& ids, std::vector<int32_t>& numbers,
                std::vector<Caeconst::IDkomp>& src_names, const Libconst::TLib& lib);
// Writes the output groups of every line and the end marker.
bool SaveNewNet(Tnetmain& net, std::FILE* file, const std::vector<int32_t>& numbers);
// Writes <name>.net, <name>.id and <name>.pos.
void Save_ORNA_Netlist(Tnetmain& net, const std::string& name, std::vector<Caeconst::IDkomp>& src_names,
                       const Libconst::TLib& lib);
bool Save_POS_File(const std::string& name, int32_t n);
// Stops (exit code 10) when n lines are more than the 16-bit block count of
// the .pos file can count.
void check_pos_size(const std::string& pos_name, int32_t n);

}  // namespace Newnet
