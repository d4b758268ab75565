// Port-name lists of the written netlist and the removal of the simulation
// inputs that the converter gave every bidirectional pad.
#include <algorithm>
#include <set>
#include <string>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "netlist/newnet.h"

namespace Newnet {

namespace {

// First byte of a record name that makes the record a port; translated strips it before a name
// goes into a list.
constexpr char port_marker = 5;
constexpr size_t name_max = Caeconst::IDkomp_name_max;

// The name without its marker character, through the name hook.
std::string translated(const std::string& name, size_t max_len) {
    // The first character is the marker byte; an empty record name stays empty. The cut comes
    // before the hook, so the hook is handed at most max_len characters.
    std::string s = name.empty() ? std::string() : name.substr(1);
    if (s.size() > max_len) s.resize(max_len);
    state.trans_name_procedure(s, max_len);
    return s;
}

// An index outside the list reads as the end entry, so the scanning loops stop even on a list that
// holds no end mark.
const std::string& entry(const Caeconst::name_arr& list, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : name_end;
}

// Index of name in the list (1 .. the end entry), 0 when it is not there.
int32_t find_name(const Caeconst::name_arr& list, const std::string& name) {
    for (int32_t i = 1; entry(list, i) != name_end; ++i)
        if (list[static_cast<size_t>(i)] == name) return i;
    return 0;
}

// Calls fn for each record from the first signal record up to the end record.
// False (after message 203) when the file holds no signal record.
template <class Fn>
bool for_each_signal_record(Fn fn) {
    const Getsig::TIdFile& names = Getsig::state.idhelp;
    Caeconst::IDkomp rec;
    int32_t r = 0;
    for (;; ++r) {
        if (names.read(r, rec) != 0 || rec.name == name_end) {
            Outerror::Write_ERROR(203, Outerror::level_fatal, 0, "S", names.path());
            return false;
        }
        // The first record with a marker byte below 10 starts the signals. The cast keeps bytes
        // from 128 up from turning negative and passing the test.
        if (!rec.name.empty() && static_cast<unsigned char>(rec.name[0]) < 10) break;
    }
    // r still stands on the record that ended the search, so fn gets that one too. The marker is
    // no longer tested from here on, so fn must pick out its own records; a failed read ends the
    // walk quietly.
    for (; names.read(r, rec) == 0 && rec.name != name_end; ++r) fn(rec);
    return true;
}

bool is_port(const Caeconst::IDkomp& rec) { return !rec.name.empty() && rec.name[0] == port_marker; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// alpha on texts already rewritten by num_modify.
bool alpha_key_before(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    // After a common prefix the longer text comes first, the reverse of std::string order. Equal
    // texts give false, as a strict ordering must.
    return a.size() > b.size();
}

}  // namespace

// Writes one slot and grows the list when needed; slots skipped by the growth hold empty strings,
// not end marks. The caller has to put name_end behind its last name.
void set_name(Caeconst::name_arr& list, int32_t i, const std::string& name) {
    if (i < 1) return;
    if (list.size() <= static_cast<size_t>(i)) list.resize(static_cast<size_t>(i) + 1);
    list[static_cast<size_t>(i)] = name;
}

// Leaves each list empty, with the end mark already in slot 1. Because DelSigNames is cleared too,
// a call between Delete_bibuf_sim_input and InitInNames would bring the deleted inputs back into
// the port list.
void InitNameArrays() {
    for (Caeconst::name_arr* list : {&state.InSigNames, &state.OutSigNames, &state.BiSigNames, &state.DelSigNames})
        list->assign(2, name_end);
    state.BiName_index = 1;
    state.DelName_index = 1;
}

// Has to run before InitInNames, which leaves out the names collected here in DelSigNames by way
// of delete_bibuf_ref.
void Delete_bibuf_sim_input(Tnetmain& net, const std::function<void(int32_t)>& report) {
    if (!state.quiet) Console::writeln("Deleting BIBUF simulation inputs:");
    Caeconst::IDkomp& id = Getsig::state.id;
    for (int32_t L = 1; L < component_end(); ++L) {
        const TPnetline P = net[L].p;
        if (!P) continue;
        state.Pnetline = P;
        const int32_t n = (*P)[0];
        // Word 0 is the number of inputs n and word n + 2 tells what the line is; a line too short
        // to hold that word is passed over.
        if (n < 0 || static_cast<size_t>(n) + 2 >= P->size()) continue;
        const auto w = static_cast<uint32_t>((*P)[static_cast<size_t>(n) + 2]);
        // Mapped cells and fabric primitives carry kind codes, not names.
        if (w & 0x80000000u) continue;
        bool bidir = false;
        bool lvds = false;
        // With bit 30 set the word describes the buffer itself: the low three bits all set mean
        // bidirectional, bit 3 means LVDS. 0x4000000F, for example, is both.
        if (w & 0x40000000u) {
            bidir = (w & 7) == 7;
            lvds = (w & 8) != 0;
            id.name = "IOBF";
        } else {
            id.name.clear();
            // The word numbers name records from 1, read counts from 0.
            if (Getsig::state.idhelp.read(static_cast<int32_t>(w & 0xFFFF) - 1, id) != 0) id.name.clear();
            if (id.name.empty()) continue;
            bidir = id.name.find("IOBF") != std::string::npos;
            lvds = id.name.find("LVDS") != std::string::npos;
        }
        if (!bidir) continue;
        // The simulation inputs are pin 3 and, for LVDS, also pin 4; the bound by n keeps the loop
        // within the input words.
        for (int32_t k = 3; k <= (lvds ? 4 : 3) && k <= n; ++k) {
            const int32_t r = (*P)[static_cast<size_t>(k)];
            // Called before the deletion, while the line behind r can still be looked up.
            report(r);
            delete_bibuf_ref(net, r);
        }
    }
}

void delete_bibuf_ref(Tnetmain& net, int32_t r) {
    const int32_t line = Fpga_utils::line(r);
    const Tnetline* P = net.netline(line);
    if (P == nullptr) return;
    const int32_t n = (*P)[0];
    if (n < 0 || static_cast<size_t>(n) + 2 >= P->size()) return;
    // Read before Del_net_line removes the line, since this word is the link to the signal's name.
    const auto id = static_cast<uint16_t>((*P)[static_cast<size_t>(n) + 2] & 0xFFFF);
    Del_net_line(net, line);
    Delete_Signal_name(id, Caeconst::SIGNAL);
}

void Delete_Signal_name(uint16_t id, Caeconst::signal_type kind) {
    Caeconst::IDkomp rec;
    if (Getsig::state.idhelp.read(static_cast<int32_t>(id) - 1, rec) != 0) rec.name.clear();
    if (!state.quiet) {
        Console::write(rec.name + std::string(10, ' ') + "\r");
        Console::flush();
    }
    if (kind != Caeconst::SIGNAL) return;
    // DelName_index is the slot of the end mark: the new name overwrites it and the mark moves one
    // on. The first deletion fills slot 1 and puts name_end into slot 2.
    set_name(state.DelSigNames, state.DelName_index, translated(rec.name, name_max));
    state.DelName_index += 1;
    set_name(state.DelSigNames, state.DelName_index, name_end);
}

bool check_bibuf(const std::string& name) { return find_name(state.DelSigNames, translated(name, 255)) != 0; }

void Init_Names(bool sorted) {
    InitInNames(sorted);
    InitOutNames(true);
    // Has to come last, because it compares the two finished lists.
    DeleteOutsinIns(true);
}

void InitNames_sorted() { Init_Names(true); }

void InitInNames(bool sorted) {
    std::vector<std::string> names;
    std::vector<std::string> keys;  // the names as alpha compares them
    const bool found = for_each_signal_record([&](const Caeconst::IDkomp& rec) {
        // Bit 0 of anzahl set marks an input; inputs deleted with their bidirectional buffer are
        // left out.
        if (!is_port(rec) || (rec.anzahl & 1) == 0 || check_bibuf(rec.name)) return;
        std::string name = translated(rec.name, name_max);
        size_t f = names.size();
        if (sorted) {
            std::string key = name;
            num_modify(key, 255);
            // The list is in alpha order, so the first entry not before the
            // name ends a prefix of entries that are.
            const auto it = std::partition_point(keys.begin(), keys.end(),
                                                 [&](const std::string& e) { return alpha_key_before(e, key); });
            // Kept as a number because the insert may invalidate the iterator. names and keys
            // insert at the same position, so their indexes stay matched.
            f = static_cast<size_t>(it - keys.begin());
            keys.insert(it, std::move(key));
        }
        names.insert(names.begin() + static_cast<std::ptrdiff_t>(f), std::move(name));
    });
    if (!found) return;
    Caeconst::name_arr& list = state.InSigNames;
    for (size_t i = 0; i < names.size(); ++i) set_name(list, static_cast<int32_t>(i) + 1, names[i]);
    // Longer contents from an earlier run may remain behind this mark, but the scans stop here.
    set_name(list, static_cast<int32_t>(names.size()) + 1, name_end);
}

void InitOutNames(bool) {
    std::vector<std::string> names;
    const bool found = for_each_signal_record([&](const Caeconst::IDkomp& rec) {
        // Outputs have bit 0 clear. Search_BiName gets the name without its marker since it runs
        // the name hook itself, and each call moves state.BiName_index.
        if (!is_port(rec) || (rec.anzahl & 1) != 0 || Search_BiName(rec.name.substr(1))) return;
        names.push_back(translated(rec.name, name_max));
    });
    if (!found) return;
    // Byte order; a common prefix puts the shorter first.
    std::sort(names.begin(), names.end());
    Caeconst::name_arr& list = state.OutSigNames;
    for (size_t i = 0; i < names.size(); ++i) set_name(list, static_cast<int32_t>(i) + 1, names[i]);
    set_name(list, static_cast<int32_t>(names.size()) + 1, name_end);
}

// Drops from the inputs each name that is also an output, packing the list in place. With inputs
// A, B, C and output B, C moves to slot 2 and the end mark to slot 3.
void DeleteOutsinIns(bool) {
    std::set<std::string> outs;
    for (int32_t i = 1; entry(state.OutSigNames, i) != name_end; ++i) outs.insert(state.OutSigNames[static_cast<size_t>(i)]);
    Caeconst::name_arr& in = state.InSigNames;
    int32_t to = 1;
    for (int32_t i = 1; entry(in, i) != name_end; ++i)
        if (outs.count(in[static_cast<size_t>(i)]) == 0) in[static_cast<size_t>(to++)] = in[static_cast<size_t>(i)];
    set_name(in, to, name_end);
}

// Leaves BiName_index on the match, or on the end mark when the name is missing.
bool Search_BiName(const std::string& name) {
    std::string s = name;
    state.trans_name_procedure(s, name_max);
    for (state.BiName_index = 1;; ++state.BiName_index) {
        const std::string& e = entry(state.BiSigNames, state.BiName_index);
        if (e == name_end) {
            set_name(state.BiSigNames, state.BiName_index, name_end);
            return false;
        }
        if (e == s) return true;
    }
}

// Pads each digit run to six digits so that a byte comparison orders numbers by value: A2 becomes
// A000002 and sorts before A000010. Longer runs stay as they are.
void num_modify(std::string& s, size_t max_len) {
    size_t i = 0;
    for (;;) {
        while (i < s.size() && !is_digit(s[i])) ++i;
        const size_t p = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        const size_t d = i - p;
        // A text that ends without digits gets a run of six zeros, so A turns into A000000, the
        // same key as A0.
        if (d < 6) {
            s.insert(p, 6 - d, '0');
            i += 6 - d;
        }
        if (s.size() > max_len) s.resize(max_len);
        if (i >= s.size()) return;
    }
}

bool alpha(const std::string& a, const std::string& b) {
    std::string x = a;
    std::string y = b;
    num_modify(x, 255);
    num_modify(y, 255);
    return alpha_key_before(x, y);
}

}  // namespace Newnet
