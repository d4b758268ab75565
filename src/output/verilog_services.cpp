// The shared text sink and the naming services of the netlist writers.
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "chip/fpga_generic.h"
#include "common/exceptions.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_elem.h"
#include "netlist/_lib_generic.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "output/verilog.h"

namespace Verilog {

namespace {

// Carries netlist text to the output stream and turns netlist records into names. Callers build an
// instance in comp_str, param_cfg_str, name_str and l_str; Check_Linelength hands full lines to
// Write_out, which drops text while output is disabled or after the sink has stopped. A failed
// write leaves stop_mark in the shared Fpga_utils::state.ch, where sink_stopped looks for it.
// Get_id and SearchComponent supply names and library rows, and Set_signal_ref_first reorders
// sinks before output nets are named. Overloads without a writer argument work on the shared
// state.
constexpr uint16_t stop_mark = 27;

bool same_name(const std::string& a, const std::string& b) { return Strings_::upper(a) == Strings_::upper(b); }

}  // namespace

bool sink_stopped() { return Fpga_utils::state.ch == stop_mark; }
int sink_error() { return state.write_errno; }

namespace {

// Stops both sinks after a failed write: the partial file goes.
void stop_sink(TWriter_globals& w, int err) {
    Outerror::state.IoRes = Outerror::io_write_error;
    Outerror::state.error = true;
    state.write_errno = err;
    // The stream is closed before the removal, since some platforms refuse to delete an open file.
    w.outfil.close();
    if (!w.outfil_name.empty()) std::remove(w.outfil_name.c_str());
    Fpga_utils::state.ch = stop_mark;
}

}  // namespace

// The stream buffers: a failed write shows when the buffer goes out, here or
// in close_sink, and stops the sinks then.
void Write_out(TWriter_globals& w, const std::string& outbuffer, bool CR) {
    if (w.disable_output) return;
    if (sink_stopped()) return;
    // Cleared so that stop_sink records an error of this write and not one left by an earlier
    // call.
    errno = 0;
    w.outfil << outbuffer;
    if (CR) w.outfil << Fpga_utils::slineBreak();
    if (!w.outfil) stop_sink(w, errno);
}

void close_sink(TWriter_globals& w) {
    if (!w.outfil.is_open() || sink_stopped()) return;
    errno = 0;
    // Flushing apart from closing lets a failure to write the remaining buffer be caught with its
    // own errno, before close can change it.
    w.outfil.flush();
    if (!w.outfil) return stop_sink(w, errno);
    w.outfil.close();
    if (!w.outfil) stop_sink(w, errno);
}
void Write_out(const std::string& outbuffer, bool CR) { Write_out(state, outbuffer, CR); }

// Breaks a long instance into lines. Call it when another connection is sure to follow, because
// the line it writes ends in a comma.
void Check_Linelength(TWriter_globals& w, bool keep_legend) {
    // The limit counts l_str alone, without the cell and instance name in front. A closing brace
    // also ends the line, so a finished bus is followed by a line break.
    if (w.l_str.size() <= 110 && w.l_str.find('}') == std::string::npos) return;
    if (keep_legend && w._stuck_legend) {
        std::string head = w.comp_str + w.name_str;
        const size_t b = head.find_first_not_of(' ');
        const size_t e = head.find_last_not_of(' ');
        head = b == std::string::npos ? std::string() : head.substr(b, e - b + 1);
        w.stuck_legend += head + "," + w.l_str;
    }
    Write_out(w, w.comp_str + w.param_cfg_str + w.name_str + w.l_str + ",", true);
    // Later lines begin with blanks in place of the instance name, and the cell name and
    // parameters are cleared so that they appear once. first_in_line tells the next connection to
    // leave out its separator, as the comma is already written.
    w.name_str = w.followline_blanks;
    w.comp_str.clear();
    w.param_cfg_str.clear();
    w.l_str.clear();
    w.first_in_line = true;
}
void Check_Linelength() { Check_Linelength(state, true); }

// Writes entries from index 1 up to the terminator, then endstr; an empty list yields endstr
// alone. With klammer false, "[7:0]data" is written as "data".
void Write_names(TWriter_globals& w, const std::vector<std::string>& names, const std::string& endstr, bool CR,
                 bool klammer) {
    bool first = true;
    for (size_t index = 1; index < names.size() && names[index] != Newnet::name_end; ++index) {
        std::string name = names[index];
        // a vector entry "[max:min]base" is named by its base; an escaped
        // scalar may hold brackets of its own
        if (!klammer && name.starts_with("["))
            if (const size_t p = name.find(']'); p != std::string::npos) name = name.substr(p + 1);
        if (first) {
            Write_out(w, name + " ", false);
        } else if (index % 6 == 1) {
            Write_out(w, ", ", CR);
            Write_out(w, std::string(7, ' ') + name + " ", false);
        } else {
            Write_out(w, ", " + name + " ", false);
        }
        first = false;
    }
    Write_out(w, endstr, CR);
}
void Write_names(const std::vector<std::string>& names, const std::string& endstr, bool CR, bool klammer) {
    Write_names(state, names, endstr, CR, klammer);
}

// Gives the name of a line in one of two ways. Component lines in KPE_gen mode outside vl_prog get
// a printed legend, with id_index unused and id_anzahl left as the caller set it. Other lines get
// the name and count of their table record.
void Get_id(const TWriter_globals& w, int32_t netindex, int32_t id_index, std::string& id_name, int32_t maxlen,
            uint32_t& id_anzahl) {
    const size_t cap = static_cast<size_t>(std::max(maxlen, 0));
    if (!w.vl_prog && w.KPE_gen && netindex < Newnet::state.firstsignetindex) {
        id_name.clear();
        const Caeconst::Tnetline* P = w.Net ? w.Net->netline(netindex) : nullptr;
        if (P == nullptr || P->empty() || (*P)[0] < 0 || static_cast<size_t>((*P)[0]) + 2 >= P->size()) return;
        const int32_t n = (*P)[0];
        std::string legend = Strings_::rtrim(Netprint::PrintNet_legend((*P)[static_cast<size_t>(n) + 2], n));
        if (legend.size() > cap) legend.resize(cap);
        int32_t inv = 0;
        if (const Fpga_generic::TFPGA_generic* g = Lib_fpga::state.nl_global.get();
            g != nullptr && static_cast<size_t>(netindex) < g->KPE_array.size())
            inv = g->KPE_array[static_cast<size_t>(netindex)].inv_LUT_out;
        if (inv > 0) {
            size_t i = 0;
            int32_t slash_cnt = 0;
            while (i < legend.size()) {
                while (i < legend.size() && legend[i] != '/') ++i;
                ++slash_cnt;
                if ((slash_cnt == 1 && (inv & 1)) || (slash_cnt == 4 && (inv & 2))) {
                    if (legend.size() < cap) legend.insert(i, "*");
                    // Steps over the inserted star, so that the increment below passes the slash
                    // and it is not counted twice.
                    ++i;
                }
                ++i;
            }
        }
        id_name = legend;
        return;
    }
    Caeconst::IDkomp rec;
    // Callers may pass a whole type word: the low 16 bits count from 1, the records from 0. A
    // failed read yields an empty record, and IoRes is reset so that it does not remain as an
    // output error.
    if (Getsig::state.idhelp.read((id_index & 0xFFFF) - 1, rec) != 0) rec = Caeconst::IDkomp{};
    Outerror::state.IoRes = 0;
    id_name = rec.name.substr(0, cap);
    id_anzahl = rec.anzahl;
}
void Get_id(int32_t netindex, int32_t id_index, std::string& id_name, int32_t maxlen, uint32_t& id_anzahl) {
    Get_id(state, netindex, id_index, id_name, maxlen, id_anzahl);
}

// Finds the library row for a cell and leaves its pins in the shared NameTabEntry, which the next
// call overwrites. name and index are changed in place, for example when a "C_" name becomes
// KPE_OUT12 in row 1.
void SearchComponent(std::string& name, int32_t maxlen, int32_t& index, Libconst::Libs Lib, int32_t inpcnt) {
    const Libconst::TLib* lib = &Lib_generic::l_generic;
    int32_t column = Lib;
    if (name.size() >= 2 && same_name(name.substr(0, 2), "C_")) {
        lib = &Lib_fpga::l_FPGA;
        column = 0;
        name = std::string("KPE_OUT12").substr(0, static_cast<size_t>(std::max(maxlen, 0)));
        index = 1;
    }
    auto row_name = [&](int32_t r) -> const std::string& {
        // A static string, because the function returns a reference that has to outlive the call.
        static const std::string none;
        if (r < 0 || r > lib->Name_cnt || static_cast<size_t>(r) >= lib->NameTab.size() ||
            lib->NameTab[static_cast<size_t>(r)].empty())
            return none;
        return lib->NameTab[static_cast<size_t>(r)][0].Name;
    };
    // An index that already fits the name is kept, so among rows of equal name the caller's choice
    // wins over the first match.
    const bool kept = index >= 1 && index <= lib->Name_cnt && same_name(row_name(index), name);
    if (!kept) {
        for (int32_t r = 0; r <= lib->Name_cnt; ++r)
            if (same_name(row_name(r), name)) {
                index = r;
                break;
            }
    }
    auto& e = Libconst::state.NameTabEntry;
    const bool row_ok = index >= 0 && index <= lib->Name_cnt;
    if (row_ok) Fpga_utils::Gen_NameTabEntry(index, *lib, column, e);
    if (row_ok && same_name(row_name(index), name)) return;
    if (name == "DS4") return;
    if (name == "XOR" || name == "AND" || name == "OR") {
        // Gates without a library row get a built entry: AND with 3 inputs becomes AND3 with pins
        // A, B, C and Y. The extra empty slot after Y ends the output loop in connect_pins.
        name += std::to_string(inpcnt);
        e = Libconst::TNameTabEntry{};
        e.Name = name.substr(0, 40);
        e.Inp = inpcnt;
        e.P.assign(static_cast<size_t>(std::max(inpcnt, 0)) + 3, std::string());
        for (int32_t k = 1; k <= inpcnt; ++k) e.P[static_cast<size_t>(k)] = std::string(1, static_cast<char>(64 + k));
        e.P[static_cast<size_t>(inpcnt) + 1] = "Y";
        return;
    }
    // A cell outside the library cannot be written: the netlist would be wrong.
    Outerror::Write_ERROR(402, Outerror::level_error);
    Caeconst::halt_procedure(4);
}

void save_signal_names(TWriter_globals& w, const std::string& name_str) {
    // Names are gathered while output is disabled; in a writing pass this does nothing. Duplicates
    // are kept.
    if (!w.disable_output || select_pos(name_str) != std::string::npos) return;
    // Room for the new name and for the terminator that follows it.
    w.save_name_arr.resize(static_cast<size_t>(w.save_name_cnt) + 2);
    w.save_name_arr[static_cast<size_t>(w.save_name_cnt)] = name_str.substr(0, Caeconst::IDkomp_name_max);
    ++w.save_name_cnt;
    w.save_name_arr[static_cast<size_t>(w.save_name_cnt)] = Newnet::name_end;
}
void save_signal_names(const std::string& name_str) { save_signal_names(state, name_str); }

// Longer names sort first and equal lengths sort descending, so "ab10" comes before "ab9" and
// "ab9" before "ab8".
bool sort_save_name_arr_cmp(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a > b;
}

// Swaps the first sink with a port name to the front of its output group, since
// Global_Block_Ausgang examines that place alone. The set of sinks stays the same.
void Set_signal_ref_first(const TWriter_globals& w) {
    if (w.Net == nullptr) return;
    const int32_t first_sig = Newnet::state.firstsignetindex;
    for (int32_t l = 1; l <= Newnet::state.endnetindex; ++l) {
        Caeconst::Tnetline* P = w.Net->netline(l);
        if (P == nullptr || P->empty()) continue;
        auto& v = *P;
        size_t head = static_cast<size_t>(v[0]) + 1;  // first output group
        // With 2 inputs the first group has its head at 3 and its sinks from 5. A -2 closes a
        // group that another one follows, -4 closes the last.
        while (head + 2 < v.size()) {
            const size_t first = head + 2;
            size_t k = first;
            for (; k < v.size() && v[k] != -2 && v[k] != -4; ++k) {
                const int32_t sink = Fpga_utils::line(v[k]);
                if (sink < first_sig || first_sig <= 0) continue;
                const Caeconst::Tnetline* S = w.Net->netline(sink);
                if (S == nullptr || S->empty() || static_cast<size_t>((*S)[0]) + 2 >= S->size()) continue;
                std::string nm;
                uint32_t cnt = 0;
                Get_id(w, sink, (*S)[static_cast<size_t>((*S)[0]) + 2], nm, 80, cnt);
                if (!nm.empty() && nm[0] == 5) {
                    std::swap(v[k], v[first]);
                    break;
                }
            }
            while (k < v.size() && v[k] != -2 && v[k] != -4) ++k;
            if (k >= v.size() || v[k] == -4) break;
            head = k + 1;
        }
    }
}
void Set_signal_ref_first() { Set_signal_ref_first(state); }

// Splits a coordinate into the tile's origin and a position from 1 to 8, so that x = tile_x +
// x_in_tile - 1. For x = 10 this gives tile 9, position 2; for x = 0 tile -7, position 8. Adding
// 15 keeps the dividend from going negative down to x = -15, where truncating division would
// otherwise give wrong tiles.
void xy2tile_pos(int32_t x, int32_t y, int32_t& x_in_tile, int32_t& y_in_tile, int32_t& tile_x, int32_t& tile_y) {
    x_in_tile = (x + 15) % 8 + 1;
    y_in_tile = (y + 15) % 8 + 1;
    tile_x = ((x + 15) / 8 - 2) * 8 + 1;
    tile_y = ((y + 15) / 8 - 2) * 8 + 1;
}

}  // namespace Verilog
