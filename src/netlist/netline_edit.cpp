/*
 * Edits netlines so that both ends of a connection agree: an input slot holds the driver as line *
 * 512 + output, with bit 31 set when read inverted, and the driver's output group lists the sink
 * as line * 512 + input. Most operations therefore find and change the entry at the driver while
 * the slot still names it, and only then write the slot. Each edit of a fan-out list is either
 * reported to Fanout_index afterwards or preceded by forgetting the line's index. Where one end is
 * left without the other, the line is noted as loose, and insert_blank_netline relies on these
 * notes when it moves the signal lines up and renumbers the references to them.
 */
#include "netlist/netline_edit.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/fanout_index.h"
#include "netlist/newnet.h"

namespace Reduce {

using Caeconst::TPnetline;
using Fpga_utils::line;
using Fpga_utils::Pin;
using Newnet::is_open_or_const;

namespace {

// In an input slot this bit means "read inverted"; in a type word it marks a primitive table row,
// see TabIndex.
constexpr uint32_t inv_bit = 0x80000000u;

bool is_end(int32_t v) { return v == -2 || v == -4; }

int32_t with_bit31(int32_t value, uint32_t bit) {
    return static_cast<int32_t>((static_cast<uint32_t>(value) & 0x7FFFFFFFu) | bit);
}
uint32_t bit31(int32_t v) { return static_cast<uint32_t>(v) & inv_bit; }

[[noreturn]] void missing(const std::string& what) {
    Caeconst::halt_internal("FATAL internal ERROR: " + what + " not found");
}

// A stop with its message after an empty line.
[[noreturn]] void fatal(const std::string& message) {
    Console::writeln();
    Caeconst::halt_internal(message);
}

using Newnet::netline_of;

// The returned pointer shares ownership, so the netline stays alive even if the line is deleted or
// given another netline meanwhile.
TPnetline hold(Tnetmain& net, int32_t L) {
    netline_of(net, L);
    return net[L].p;
}

// Input slot k of a netline, checked against its input count.
int32_t& slot(Tnetline& nl, int32_t k, int32_t L) {
    if (k < 1 || k > nl[0]) missing("input " + std::to_string(k) + " of line " + std::to_string(L));
    return nl[static_cast<size_t>(k)];
}

// Read from the first header, so it also works for a copy that no line holds yet. It needs a
// correct word 0, because the header is found through the input count.
int32_t own_line(const Tnetline& nl) { return line(nl[static_cast<size_t>(nl[0]) + 1]); }

// The fan-out entry that names slot i of this netline.
int32_t entry_of(const Tnetline& S, int32_t i) {
    return static_cast<int32_t>((static_cast<uint32_t>(S[static_cast<size_t>(S[0]) + 1]) & ~511u) +
                                static_cast<uint32_t>(i));
}

// Group-exact search: the index of value inside output group o (counted by
// position) of line D's netline nl, or -1. Leaves out_no where it stopped.
int32_t find_in_group(Tnetmain& net, int32_t D, const Tnetline& nl, int32_t o, int32_t value) {
    int32_t group = 0;
    int32_t at = Fanout_index::find(net, D, nl, o, value, &group);
    // Also set when nothing is found; it is then the last group reached.
    state.out_no = group;
    return at;
}

// Group-exact search for the terminator of output group o; -1 when absent.
int32_t group_end(Tnetmain& net, int32_t D, const Tnetline& nl, int32_t o) {
    int32_t at = Fanout_index::group_end(net, D, nl, o);
    // Unlike find_in_group, a failed search leaves out_no as it was.
    if (at >= 0) state.out_no = o;
    return at;
}

// The first fan-out entry equal to value in any group; -1 when absent.
int32_t find_any_group(Tnetmain& net, int32_t D, const Tnetline& nl, int32_t value) {
    return Fanout_index::find(net, D, nl, 0, value);
}

// Calls f(index, group number) for every fan-out entry of every group.
template <class F>
void for_each_fanout(const Tnetline& nl, F f) {
    // The bounds are read again on each turn, but k and the group are not adjusted, so f may
    // rewrite words but must not insert or remove any.
    size_t k = static_cast<size_t>(nl[0]) + 3;
    int32_t group = 1;
    while (k < nl.size() && nl[k] != -4) {
        if (nl[k] == -2) {
            ++group;
            k += 3;
            continue;
        }
        f(static_cast<int32_t>(k), group);
        ++k;
    }
}

// Sink slot named by a fan-out entry.
int32_t& sink_slot(Tnetmain& net, int32_t entry) {
    int32_t M = line(entry);
    return slot(netline_of(net, M), Pin(entry & 0x1FF), M);
}

void referenz_not_found(int32_t i, int32_t D) {
    fatal("FATAL ERROR: Output Referenz for Pin " + std::to_string(i) + " at Component " + std::to_string(D) +
          " not found!");
}

// Takes the contents over by move; the caller's vector must not be used afterwards.
void install(Tnetmain& net, int32_t L, Tnetline&& contents) {
    Newnet::Replace_Net(net, L, std::make_shared<Tnetline>(std::move(contents)));
}

}  // namespace

// ---- Type decoding and lookups ----

int32_t TabIndex(int32_t w, int32_t& kind) {
    auto u = static_cast<uint32_t>(w);
    kind = 0;
    // With bit 31 set, bit 30 chooses kind 2 over kind 1 and the low 29 bits are the row:
    // 0x80000003 is kind 1, row 3. Without it the kind is 0 and the row is in bits 16 to 28:
    // 0x00050001 is row 5.
    if (u & inv_bit) {
        kind = (u & 0x40000000u) ? 2 : 1;
        return static_cast<int32_t>(u & 0x1FFFFFFFu);
    }
    return static_cast<int32_t>((u >> 16) & 0x1FFFu);
}

void Get_Type(Tnetmain& net, int32_t L, int32_t& value, int32_t& kind) {
    value = 0;
    kind = 0;
    Tnetline* nl = net.netline(L);
    if (nl == nullptr) return;
    int32_t w = (*nl)[static_cast<size_t>((*nl)[0]) + 2];
    // For a library cell the value is the low 16 bits, not the row; for a primitive it is the row.
    // A line without a netline gives 0 and 0, which Delete_out treats as an error.
    value = w & 0xFFFF;
    if (w < 0) value = TabIndex(w, kind);
}

int32_t Search_Repl_index(const std::string& name) {
    std::string want = Strings_::lower(name);
    for (int32_t r = 1; r <= Lib_fpga::NameReplTab_count; ++r)
        if (Strings_::lower(Lib_fpga::NameReplTab[static_cast<size_t>(r)].Name) == want) return r;
    // Row 0 of the table is unused, so 0 can stand for "not found".
    return 0;
}

// Only the table names are lowered, so part has to be passed in lower case. The lowest matching
// row wins.
int32_t Search_Repl_part(const std::string& part) {
    for (int32_t r = 1; r <= Lib_fpga::NameReplTab_count; ++r)
        if (Strings_::lower(Lib_fpga::NameReplTab[static_cast<size_t>(r)].Name).find(part) != std::string::npos)
            return r;
    return 0;
}

bool check_comb_loop(Tnetmain& net, int32_t L) {
    const Tnetline& nl = netline_of(net, L);
    // Sees only a line that reads itself directly; a loop through other lines is not found.
    for (int32_t k = 1; k <= nl[0]; ++k)
        if (!is_open_or_const(nl[static_cast<size_t>(k)]) && line(nl[static_cast<size_t>(k)]) == L) return true;
    return false;
}

void Dec_ID_cnt(Tnetmain& net, int32_t s, Caeconst::IDkomp& rec) {
    Getsig::TIdFile& names = Getsig::state.idhelp;
    // Signals count from 1 and records from 0. The record goes through the shared
    // Getsig::state.id, overwriting what was there.
    uint16_t res = names.read(s - 1, Getsig::state.id);
    if (res != 0) missing("name record of signal " + std::to_string(s));
    // The caller receives the record with the count from before the decrement.
    rec = Getsig::state.id;
    // The last use removes the signal altogether instead of writing back a count of 0.
    if (Getsig::state.id.anzahl < 2) {
        Newnet::Delete_adjust_Signal(net, s);
    } else {
        Getsig::state.id.anzahl -= 1;
        res = names.write(s - 1, Getsig::state.id);
        if (res != 0) Outerror::IoResFileError(res, Outerror::level_fatal, 0, names.path());
    }
}

void GetnameTabEntry(int32_t row, int32_t kind, Libconst::TNameTabEntry& entry, const Libconst::TLib& lib) {
    // Kinds 1 and 2 both index the primitive table, where row 0 is refused; kind 0 indexes the
    // library, where row 0 is accepted. Every path ends P with one extra empty name.
    if (kind != 0) {
        if (row < 1 || row > Lib_fpga::NameReplTab_count) missing("primitive table row " + std::to_string(row));
        const auto& r = Lib_fpga::NameReplTab[static_cast<size_t>(row)];
        entry.Name = r.Name.substr(0, 40);
        entry.Gc = 0;
        entry.Op = r.Op;
        entry.Inp = r.Inp;
        entry.P.assign(r.P.begin(), r.P.end());
        entry.P.emplace_back();
        return;
    }
    if (row < 0 || row > lib.Name_cnt) missing("library row " + std::to_string(row));
    const Libconst::TComp& c = lib.NameTab[static_cast<size_t>(row)][0];
    entry.Name = c.Name;
    entry.Gc = c.Gc;
    entry.Op = c.Op;
    entry.Inp = c.Inp;
    if (!(static_cast<uint32_t>(c.Op) & Libconst::op_continued)) {
        entry.P.assign(c.P.begin(), c.P.end());
        entry.P.emplace_back();
        return;
    }
    // Continuation rows joined with every empty name squeezed out.
    entry.P.assign(1, std::string());
    // Runs up to and including the first row without the continued flag, or to the end of the
    // library. Element 0 was filled with an empty name before, so pin numbers still start at 1.
    for (int32_t r = row; r <= lib.Name_cnt; ++r) {
        const Libconst::TComp& part = lib.NameTab[static_cast<size_t>(r)][0];
        for (size_t i = 1; i <= Libconst::TPins_count; ++i)
            if (!part.P[i].empty()) entry.P.push_back(part.P[i]);
        if (!(static_cast<uint32_t>(part.Op) & Libconst::op_continued)) break;
    }
    entry.P.emplace_back();
}

// ---- Input slots ----

void l_expand_insert(Tnetmain& net, int32_t L, int32_t v, int32_t x) {
    // Grows the netline in place, so references to it stay valid.
    Newnet::l_insert(netline_of(net, L), v, x);
    // mem counts bytes, 4 for each word.
    net[L].mem += 4;
}

namespace {
void insert_fanout(Tnetmain& net, int32_t r, int32_t entry) {
    int32_t D = line(r);
    int32_t o = Pin(r & 0x1FF);
    Tnetline& nl = netline_of(net, D);
    // The index of the terminator is the insertion point, so the new entry becomes the last of its
    // group.
    int32_t at = group_end(net, D, nl, o);
    if (at < 0) missing("output " + std::to_string(o) + " of line " + std::to_string(D));
    Newnet::l_insert_entry(nl, entry, at);
    net[D].mem += 4;
    // Must follow the insertion: appended expects the netline to be one word longer than the
    // index.
    Fanout_index::appended(D, nl, o, entry);
}
}  // namespace

void Insert_Pinref(Tnetmain& net, Tnetline& S, int32_t i, int32_t r) {
    // Overwrites the slot without removing the old reference's entry at its driver; a caller
    // replacing a live reference calls Delete_input_ref first.
    slot(S, i, own_line(S)) = r;
    // An open or constant input has no driver, so there is no list to extend.
    if (is_open_or_const(r)) return;
    insert_fanout(net, r, entry_of(S, i));
}

void Insert_Pinref_net(Tnetmain& net, int32_t L, int32_t i, int32_t r) {
    slot(netline_of(net, L), i, L) = r;
    if (is_open_or_const(r)) return;
    insert_fanout(net, r, L * 512 + i);
}

void Delete_input_ref(Tnetmain& net, Tnetline& S, int32_t i) {
    // Removes only the driver's entry; the slot keeps its value for the caller to overwrite or
    // erase. A missing driver or entry is passed over silently, unlike in Change_Pinref.
    int32_t r = slot(S, i, own_line(S));
    if (is_open_or_const(r)) return;
    const int32_t d = line(r);
    Tnetline* D = net.netline(d);
    if (D == nullptr) return;
    const int32_t entry = entry_of(S, i);
    int32_t at = find_any_group(net, d, *D, entry);
    if (at < 0) return;
    Newnet::l_erase_entry(*D, at);
    Fanout_index::erased(d, *D, at, entry);
    // The slot still names d although d no longer lists it. If d is a signal line, a later
    // renumbering can reach the slot only through this note.
    Newnet::note_loose(own_line(S), d);
}

void Delete_input(Tnetmain& net, Tnetline& S, int32_t i) {
    int32_t n = S[0];
    Delete_input_ref(net, S, i);
    // Goes upwards, so the entry for k - 1 has already been removed or renamed when k takes its
    // number. Deleting input 2 of 4 renames the entries of 3 to 2 and of 4 to 3. The slots must
    // still be unshifted here, because Change_Pinref reads the driver from slot k.
    for (int32_t k = i + 1; k <= n; ++k) Change_Pinref(net, S, k, S, k - 1);
    S.erase(S.begin() + i);
    S[0] = n - 1;
}

void Change_Pinref(Tnetmain& net, Tnetline& S, int32_t i, Tnetline& T, int32_t j) {
    // Renames the entry at the driver from input i of S to input j of T. Neither slot is written;
    // that is left to the caller.
    int32_t r = slot(S, i, own_line(S));
    if (is_open_or_const(r)) return;
    if (&S == &T && i == j) return;
    int32_t D = line(r);
    int32_t o = Pin(r & 0x1FF);
    // T may be a copy that is not installed yet. If T drives the input itself, its own list has to
    // change, since the installed one will be replaced.
    Tnetline* searched = D == own_line(T) ? &T : net.netline(D);
    const int32_t old = entry_of(S, i);
    int32_t at = searched ? find_in_group(net, D, *searched, o, old) : -1;
    if (at < 0) referenz_not_found(i, D);
    (*searched)[static_cast<size_t>(at)] = entry_of(T, j);
    Fanout_index::overwritten(D, *searched, at, old, entry_of(T, j));
}

void Move_Pinref(Tnetmain& net, Tnetline& S, int32_t i, Tnetline& T, int32_t j) {
    if (&S == &T && i == j) return;
    // Has to come first, as it finds the driver through slot i, which is cleared below. What slot
    // j of T held before is overwritten without removing its entry anywhere.
    Change_Pinref(net, S, i, T, j);
    int32_t r = slot(S, i, own_line(S));
    slot(T, j, own_line(T)) = r;
    slot(S, i, own_line(S)) = 0;
}

void Move_Pinref_noself(Tnetmain& net, Tnetline& S, int32_t i, Tnetline& T, int32_t j) {
    if (&S == &T && i == j) return;
    state.out_no = 1;
    int32_t r = slot(S, i, own_line(S));
    if (!is_open_or_const(r)) {
        int32_t D = line(r);
        // Searches the installed netline in every case, also when T is the driver, and accepts the
        // entry in any output group.
        Tnetline* searched = net.netline(D);
        const int32_t old = entry_of(S, i);
        int32_t at = searched ? find_any_group(net, D, *searched, old) : -1;
        if (at < 0)
            fatal("FATAL ERROR: Output Referen for Pin " + std::to_string(i) + " at Componente " +
                  std::to_string(D) + " not found!");
        (*searched)[static_cast<size_t>(at)] = entry_of(T, j);
        Fanout_index::overwritten(D, *searched, at, old, entry_of(T, j));
    }
    slot(T, j, own_line(T)) = r;
    slot(S, i, own_line(S)) = 0;
}

void Add_Pinref(Tnetmain& net, Tnetline& S, int32_t i, Tnetline& T, int32_t j) {
    int32_t r = slot(S, i, own_line(S));
    if (is_open_or_const(r)) return;
    int32_t D = line(r);
    int32_t o = Pin(r & 0x1FF);
    Tnetline* searched = D == own_line(T) ? &T : net.netline(D);
    int32_t at = searched ? find_in_group(net, D, *searched, o, entry_of(S, i)) : -1;
    if (at < 0) referenz_not_found(i, D);
    // The new entry goes directly in front of that of S, so the two sinks stay neighbours in the
    // list. S keeps its connection, and slot j of T is not written here.
    const int32_t entry = entry_of(T, j);
    if (searched != net.netline(D)) {
        // T reads its own output and is not installed yet: the entry goes into
        // T, which its caller installs (a copy installed here would be
        // overwritten by it, and the loop would lose its fan-out entry)
        searched->insert(searched->begin() + at, entry);
        return;
    }
    // in place, the netline as a new one would be installed (ending at its
    // -4), and the index told instead of built again over the whole list
    Newnet::l_insert_entry(*searched, entry, at);
    // an installed netline ends at its -4, so only one that does not is walked
    auto end = static_cast<int32_t>(searched->peek_size());
    const bool ends_at_its_end = searched->peek(static_cast<size_t>(end) - 1) == -4;
    if (!ends_at_its_end || Fanout_index::verifying()) {
        int32_t last = 0;
        // last receives the index of the closing word, so last + 1 is the number of words in use.
        Newnet::Cnt_out_idx(searched, last);
        if (ends_at_its_end && last + 1 != end)
            Caeconst::halt_internal("FATAL internal ERROR: netline of line " + std::to_string(D) + " holds words after its end");
        end = last + 1;
    }
    if (static_cast<size_t>(end) != searched->peek_size()) searched->resize(static_cast<size_t>(end));
    net[D].mem = 4 * end;
    // Comes after any trimming, because inserted compares the final length with the one the index
    // remembers.
    Fanout_index::inserted(D, *searched, at, entry);
}

void Exchange_Pins(Tnetmain& net, int32_t L, int32_t i, int32_t j) {
    if (i == j) return;
    TPnetline held = hold(net, L);
    Tnetline& S = *held;
    int32_t ri = slot(S, i, L);
    int32_t rj = slot(S, j, L);
    const int32_t di = is_open_or_const(ri) ? 0 : line(ri);
    const int32_t dj = is_open_or_const(rj) ? 0 : line(rj);
    Tnetline* Di = is_open_or_const(ri) ? nullptr : net.netline(di);
    Tnetline* Dj = is_open_or_const(rj) ? nullptr : net.netline(dj);
    const int32_t ei = L * 512 + i;
    const int32_t ej = L * 512 + j;
    // Both entries are located before either is changed. With a common driver, renaming i to j
    // first would leave two equal entries, and the second search could hit the wrong one; a failed
    // search also stops before anything is written.
    int32_t at_i = -1;
    int32_t at_j = -1;
    if (!is_open_or_const(ri)) {
        at_i = Di ? find_any_group(net, di, *Di, ei) : -1;
        if (at_i < 0) fatal("FATAL ERROR: Output Reference not found!");
    }
    if (!is_open_or_const(rj)) {
        at_j = Dj ? find_any_group(net, dj, *Dj, ej) : -1;
        if (at_j < 0) fatal("FATAL ERROR: Output Reference not found!");
    }
    if (Di) (*Di)[static_cast<size_t>(at_i)] = ej;
    if (Dj) (*Dj)[static_cast<size_t>(at_j)] = ei;
    // With a common driver, two separate overwritten reports would show the index a duplicate for
    // a moment and make it give up its uniqueness, so the exchange is reported as one step.
    if (Di != nullptr && Di == Dj) {
        Fanout_index::exchanged(di, *Di, at_i, at_j);
    } else {
        if (Di) Fanout_index::overwritten(di, *Di, at_i, ei, ej);
        if (Dj) Fanout_index::overwritten(dj, *Dj, at_j, ej, ei);
    }
    std::swap(S[static_cast<size_t>(i)], S[static_cast<size_t>(j)]);
}

void Change_in_DS2(Tnetmain& net, Tnetline& S) {
    int32_t L = own_line(S);
    int32_t s1 = slot(S, 1, L);
    int32_t s3 = slot(S, 3, L);
    // Called only for its check that there are at least 8 inputs, before anything is changed.
    slot(S, 8, L);
    // Input 1 must leave its number before input 3 takes it. The values were read above, because
    // Change_Pinref moves only the entries at the drivers.
    Change_Pinref(net, S, 1, S, 5);
    Change_Pinref(net, S, 3, S, 1);
    S[5] = s1;
    // Old input 1 ends up at 5 and old input 3 at 1, while input 2 stays where it is and the
    // others become constants.
    S[6] = Newnet::const1;
    S[1] = s3;
    S[3] = S[4] = S[7] = S[8] = Newnet::const0;
}

void Change_in_DS4(Tnetmain& net, Tnetline& S) {
    int32_t L = own_line(S);
    slot(S, 8, L);
    // back references first, in this order, while the slots still hold the old ones
    const std::array<std::pair<int32_t, int32_t>, 6> moves{{{1, 5}, {2, 7}, {3, 1}, {4, 2}, {5, 3}, {6, 4}}};
    // Words 0 to 6 are copied because the loop below overwrites slots that are still needed as
    // sources.
    const Tnetline old(S.begin(), S.begin() + 7);
    for (const auto& [from, to] : moves) Change_Pinref(net, S, from, S, to);
    // Old inputs 3 to 6 become 1 to 4; old 1 goes to 5 and old 2 to 7, matching the moves above.
    for (size_t k = 1; k <= 4; ++k) S[k] = old[k + 2];
    S[5] = old[1];
    S[7] = old[2];
    S[6] = S[8] = Newnet::const1;
}

void Correct_Dummy_Inputs(Tnetmain& net) {
    const int32_t end = Newnet::component_end();
    for (int32_t L = 1; L < end; ++L) {
        Tnetline* nl = net.netline(L);
        if (nl == nullptr) continue;
        Tnetline& S = *nl;
        int32_t kind = 0;
        int32_t index = TabIndex(S[static_cast<size_t>(S[0]) + 2], kind);
        // Only primitive rows 1 to 3 are handled, and only lines below the signal lines.
        if (kind != 1 || index < 1 || index > 3) continue;
        int32_t n = S[0];
        if (n == 0) continue;
        int32_t m = n;
        while (m > 0 && S[static_cast<size_t>(m)] == 0) --m;
        // Only open inputs at the end are cut, so the rest keep their numbers and no entry at a
        // driver has to change: slots 5, 0, 9, 0, 0 become 5, 0, 9.
        if (m < n) {
            Newnet::l_delete(S, m + 1, n - m);
            S[0] = m;
        }
    }
}

// ---- Outputs ----

void Korr_Output_refs_1(Tnetmain& net, Tnetline& S, int32_t f) {
    // Makes each sink of S name line L and the group that lists it, keeping the sink's inversion.
    // With f equal to 1 the output number is written as 0 for every group.
    int32_t L = own_line(S);
    for_each_fanout(S, [&](int32_t k, int32_t group) {
        int32_t& in = sink_slot(net, S[static_cast<size_t>(k)]);
        in = with_bit31(L * 512 + (f == 1 ? 0 : group), bit31(in));
    });
}

void Korr_Output_refs(Tnetmain& net, Tnetline& S) { Korr_Output_refs_1(net, S, 0); }

namespace {
void move_output(Tnetmain& net, int32_t A, int32_t a, int32_t B, int32_t b, bool append, int32_t f) {
    if (A == B && a == b) return;
    // Whole lists change place below without single reports, so both indexes are dropped first.
    Fanout_index::forget(A);
    Fanout_index::forget(B);
    TPnetline heldB = hold(net, B);
    TPnetline heldA = hold(net, A);
    Tnetline& Bn = *heldB;
    Tnetline& An = *heldA;
    // Search_output gives the header; two words on, the entries begin.
    int32_t x = Newnet::Search_output(An, a) + 2;
    int32_t y = Newnet::Search_output(Bn, b) + 2;
    if (A != B) {
        // the whole group at once: in order at the start (or the end) of B's
        int32_t end = x;
        while (!is_end(An[static_cast<size_t>(end)])) ++end;
        if (append) {
            int32_t count = 0;
            y = Newnet::Search_end_output(Bn, b, count);
        }
        Bn.insert(Bn.begin() + y, An.begin() + x, An.begin() + end);
        Newnet::l_delete(An, x, end - x);
    }
    // Within one netline each insertion and removal shifts the other position, so entries move one
    // at a time.
    while (A == B && !is_end(An[static_cast<size_t>(x)])) {
        if (append) {
            int32_t count = 0;
            y = Newnet::Search_end_output(Bn, b, count);
        }
        Newnet::l_insert(Bn, An[static_cast<size_t>(x)], y);
        if (A == B) {
            // When the source lies in front, removing at x pulls y back by one. When it lies
            // behind, the insertion has pushed the entry to x + 1. After the removal x names the
            // next entry in both cases.
            if (a < b)
                --y;
            else
                ++x;
        }
        ++y;
        Newnet::l_del(An, x);
    }
    net[B].mem = 4 * static_cast<int32_t>(Bn.size());
    Newnet::state.Pnetline = heldB;
    // The moved sinks still name A. Rewriting every sink of B from its place in the list covers
    // them without tracking which ones moved.
    Korr_Output_refs_1(net, Bn, append ? f : 0);
}
}  // namespace

void Move_Output(Tnetmain& net, int32_t A, int32_t a, int32_t B, int32_t b) {
    move_output(net, A, a, B, b, false, 0);
}

void Move_Output_append(Tnetmain& net, int32_t A, int32_t a, int32_t B, int32_t b, int32_t f) {
    move_output(net, A, a, B, b, true, f);
}

void Exchange_Outputs(Tnetmain& net, int32_t L, int32_t a, int32_t b) {
    if (a == b) return;
    // The rebuilding below copies the netline from front to back and needs the lower group first.
    if (a > b) std::swap(a, b);
    Fanout_index::forget(L);
    TPnetline held = hold(net, L);
    Tnetline& S = *held;
    int32_t na = 0;
    int32_t nb = 0;
    int32_t end_a = Newnet::Search_end_output(S, a, na);
    int32_t end_b = Newnet::Search_end_output(S, b, nb);
    if (na == 0 && nb == 0) return;
    int32_t start_a = end_a - na;
    int32_t start_b = end_b - nb;
    Tnetline list_a(S.begin() + start_a, S.begin() + end_a);
    Tnetline list_b(S.begin() + start_b, S.begin() + end_b);
    Tnetline out(S.begin(), S.begin() + start_a);
    out.insert(out.end(), list_b.begin(), list_b.end());
    // The middle part runs from the terminator of group a through the header and second word of
    // group b, so these stay put while the entries trade places.
    out.insert(out.end(), S.begin() + end_a, S.begin() + start_b);
    out.insert(out.end(), list_a.begin(), list_a.end());
    out.insert(out.end(), S.begin() + end_b, S.end());
    S = std::move(out);
    auto renumber = [&](const Tnetline& list, int32_t pin) {
        for (int32_t e : list) {
            int32_t& in = sink_slot(net, e);
            in = static_cast<int32_t>((static_cast<uint32_t>(in) & ~511u) | static_cast<uint32_t>(pin));
        }
    };
    // Comes after S is replaced, because a sink can be an input of L itself, and the copy built
    // above still held its old output number.
    renumber(list_a, b);
    renumber(list_b, a);
}

void Move_2_ref(Tnetmain& net, int32_t L, int32_t& c) {
    Fanout_index::forget(L);
    TPnetline held = hold(net, L);
    Tnetline& S = *held;
    if (Newnet::Cnt_out(&S) < 2) return;
    int32_t n1 = 0;
    int32_t n2 = 0;
    int32_t end1 = Newnet::Search_end_output(S, 1, n1);
    int32_t end2 = Newnet::Search_end_output(S, 2, n2);
    // Copied out before the resize cuts group 2 away. L is left with one group: the sinks of
    // output 1, followed by those of output 2.
    Tnetline moved(S.begin() + (end2 - n2), S.begin() + end2);
    S.resize(static_cast<size_t>(end1));
    S.insert(S.end(), moved.begin(), moved.end());
    S.push_back(-4);
    net[L].mem = 4 * static_cast<int32_t>(S.size());
    // A sink of output 2 now reads output 1 with the opposite inversion: L * 512 + 2 becomes L *
    // 512 + 1 with bit 31 set, and an inverted one becomes plain.
    for (int32_t e : moved) {
        int32_t& in = sink_slot(net, e);
        in = static_cast<int32_t>(((static_cast<uint32_t>(in) ^ inv_bit) & ~511u) | 1u);
    }
    if (n2 > 0) ++c;
}

void Invert_Output(Tnetmain& net, Tnetline& S, int32_t o) {
    // Only the sinks' slots change; the fan-out list keeps its words, so the index needs no
    // report.
    size_t k = static_cast<size_t>(Newnet::Search_output(S, o)) + 2;
    for (; !is_end(S[k]); ++k) {
        int32_t& in = sink_slot(net, S[k]);
        in = static_cast<int32_t>(static_cast<uint32_t>(in) ^ inv_bit);
    }
}

void Set_output_const(Tnetmain& net, int32_t L, int32_t c) {
    TPnetline held = hold(net, L);
    // The sinks no longer name L, but L still lists them. Del_Comp_const deletes the line
    // afterwards.
    for_each_fanout(*held, [&](int32_t k, int32_t) {
        int32_t& in = sink_slot(net, (*held)[static_cast<size_t>(k)]);
        // An inverted sink receives the other constant.
        in = static_cast<int32_t>(static_cast<uint32_t>(c) ^ bit31(in));
    });
}

// Removes one entry v from the list of L and looks at what remains. R becomes L when no remaining
// sink counts as a use, which tells the caller that the line can go; otherwise R is 0.
void Delete_out(Tnetmain& net, int32_t L, int32_t v, int32_t& R) {
    R = 0;
    Fanout_index::forget(L);
    TPnetline held = hold(net, L);
    Tnetline& S = *held;
    bool deleted = false;
    bool live = false;
    size_t k = static_cast<size_t>(S[0]) + 3;
    while (k < S.size() && S[k] != -4) {
        if (S[k] == -2) {
            k += 3;
            continue;
        }
        int32_t e = S[k];
        if (e == v && !deleted) {
            // The next entry moves into place k, so k is not advanced.
            Newnet::l_del(S, static_cast<int32_t>(k));
            Newnet::note_loose(line(v), L);
            deleted = true;
            continue;
        }
        int32_t M = line(e);
        // A further entry equal to v still counts as a use, as does any sink below the signal
        // lines.
        if (e == v || M < Newnet::state.firstsignetindex) {
            live = true;
        } else {
            int32_t value = 0;
            Get_Type(net, M, value, state.index_type);
            if (value == 0 || state.index_type == 1) missing("name of signal line " + std::to_string(M));
            if (Getsig::state.idhelp.read(value - 1, Getsig::state.id) != 0)
                missing("name record " + std::to_string(value) + " of line " + std::to_string(M));
            // A signal counts as a use unless its name starts with the byte 6; an empty name
            // counts as one too.
            if (Getsig::state.id.name.empty() || Getsig::state.id.name[0] != '\x06') live = true;
        }
        ++k;
    }
    if (live) return;
    // Reached only when every remaining sink is such a signal line, or none remain; those lines
    // are deleted along with the use.
    for_each_fanout(S, [&](int32_t idx, int32_t) { Newnet::Del_net_line(net, line(S[static_cast<size_t>(idx)])); });
    R = L;
}

// ---- Components ----

void DeChain_out(Tnetmain& net, int32_t i, int32_t o, int32_t C, bool inv) {
    // Takes C out of the path from input i to output o: the sinks of o read the driver of input i
    // directly, with the inversions combined. C itself is not deleted.
    Fanout_index::forget(C);
    TPnetline heldC = hold(net, C);
    Tnetline& Cn = *heldC;
    const uint32_t flip = inv ? inv_bit : 0u;
    size_t x = static_cast<size_t>(Newnet::Search_output(Cn, o)) + 2;
    // Without sinks there is nothing to pass on. This also guarantees that moved has a first
    // element further down.
    if (is_end(Cn[x])) {
        Delete_input_ref(net, Cn, i);
        return;
    }
    int32_t r = slot(Cn, i, C);
    // No driver list is involved here: the sinks receive the constant or open value, and C's own
    // entries stay listed.
    if (is_open_or_const(r)) {
        for (size_t k = x; !is_end(Cn[k]); ++k) {
            int32_t& in = sink_slot(net, Cn[k]);
            // an open input reads 0: read inverted it is the constant 1, not an
            // inverted reference to no line
            if (r == 0)
                in = ((bit31(in) ^ flip) != 0) ? Newnet::const1 : 0;
            else
                in = with_bit31(r, (bit31(in) ^ bit31(r)) ^ flip);
        }
        return;
    }
    int32_t D = line(r);
    int32_t d = Pin(r & 0x1FF);
    Newnet::note_loose(C, D);  // slot i keeps r, D no longer lists it
    // The new list is built on a copy and installed at the end, in one piece.
    Tnetline copy = netline_of(net, D);
    size_t y = static_cast<size_t>(Newnet::Search_output(copy, d)) + 2;
    const int32_t own = entry_of(Cn, i);
    const int32_t own0 = static_cast<int32_t>(static_cast<uint32_t>(own) & ~511u);
    size_t found = y;
    while (!is_end(copy[found]) && copy[found] != own && !(i == 1 && copy[found] == own0)) ++found;
    // If C is not listed at its driver, a placeholder in front of the terminator gives the moved
    // sinks a place at the end of the group.
    if (is_end(copy[found])) copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(found), 0);
    // C's sinks take the place of C's entry, in their order, and leave C
    size_t end = x;
    while (!is_end(Cn[end])) ++end;
    const std::vector<int32_t> moved(Cn.begin() + static_cast<std::ptrdiff_t>(x), Cn.begin() + static_cast<std::ptrdiff_t>(end));
    copy[found] = moved.front();
    copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(found) + 1, moved.begin() + 1, moved.end());
    Newnet::l_delete(Cn, static_cast<int32_t>(x), static_cast<int32_t>(end - x));
    for (const int32_t e : moved) {
        int32_t M = line(e);
        int32_t k = Pin(e & 0x1FF);
        // A sink on D itself must be changed in the copy; a change in the installed netline would
        // be lost with the install below.
        Tnetline* sink = M == D ? &copy : net.netline(M);
        if (sink == nullptr || k > (*sink)[0])
            fatal("FATAL ERROR: Pin " + std::to_string(k) + " Component " + std::to_string(M));
        int32_t& in = (*sink)[static_cast<size_t>(k)];
        in = with_bit31(r, (bit31(in) ^ bit31(r)) ^ flip);
    }
    install(net, D, std::move(copy));
}

void DeChain_out_KPE(Tnetmain& net, int32_t i, int32_t o, int32_t C, bool inv) {
    DeChain_out(net, i, o, C, inv);
    Fanout_index::forget(C);
    // Entries are left over when input i was open or constant, since DeChain_out moves them only
    // when there is a driver. The group is empty afterwards in every case.
    Tnetline& Cn = netline_of(net, C);
    const int32_t x = Newnet::Search_output(Cn, o) + 2;
    int32_t end = x;
    while (!is_end(Cn[static_cast<size_t>(end)])) ++end;
    Newnet::l_delete(Cn, x, end - x);
}

void Del_comp_in1(Tnetmain& net, int32_t C) {
    DeChain(net, 1, C, false);
    Newnet::Del_net_line(net, C);
}

void Del_Comp_const(Tnetmain& net, int32_t C, int32_t c) {
    // Comes first, as it finds the sinks through the list of C. The inputs are then removed from
    // their drivers' lists before the line goes.
    Set_output_const(net, C, c);
    TPnetline held = hold(net, C);
    for (int32_t k = 1; k <= (*held)[0]; ++k) Delete_input_ref(net, *held, k);
    Newnet::Del_net_line(net, C);
}

// Simplifies a gate with equal or opposite inputs. An equal pair counts once for g 1 and 2 and
// cancels out for g 3; an opposite pair forces const1 for g 1 and const0 for g 2, and inverts the
// output for g 3. A gate left with a constant result or one input is removed from the net.
void Merge_AND_OR_EXO(Tnetmain& net, int32_t L, int32_t g, int32_t& removed_inputs,
                      int32_t& removed_components) {
    TPnetline held = hold(net, L);
    Tnetline& S = *held;
    int32_t constant = 0;  // 0: none remembered
    bool again = true;
    while (again) {
        again = false;
        // A constant found before a later change in the same pass is dropped and found again in
        // the next pass, because the opposite pair survives the removal of duplicates.
        constant = 0;
        bool stop = false;
        for (int32_t i = 1; i < S[0] && !again && !stop; ++i) {
            for (int32_t j = i + 1; j <= S[0] && !again && !stop; ++j) {
                int32_t si = S[static_cast<size_t>(i)];
                int32_t sj = S[static_cast<size_t>(j)];
                if (si == sj) {
                    // j is larger than i, so removing it first leaves i valid.
                    Delete_input(net, S, j);
                    ++removed_inputs;
                    if (g == 3) {
                        // For g 3 with inputs a and a nothing would remain, so slot 1 becomes
                        // const0 instead. The single-input case below then passes it to the sinks.
                        // Inputs a, b, a leave just b.
                        if (S[0] == 1) {
                            Delete_input_ref(net, S, i);
                            S[1] = Newnet::const0;
                        } else {
                            Delete_input(net, S, i);
                        }
                        ++removed_inputs;
                    }
                    again = true;
                } else if ((static_cast<uint32_t>(si) ^ static_cast<uint32_t>(sj)) == inv_bit) {
                    if (g == 3 && S[0] == 2) {
                        Delete_input(net, S, j);
                        Delete_input_ref(net, S, i);
                        // The value and its inverse always give 1, so this input replaces both,
                        // and stop ends the search with a single-input gate.
                        S[1] = Newnet::const1;
                        removed_inputs += 2;
                        stop = true;
                    } else if (g == 3) {
                        Delete_input(net, S, j);
                        Delete_input(net, S, i);
                        removed_inputs += 2;
                        // A cancelled opposite pair contributes a constant 1, which the sinks take
                        // over as an inversion.
                        Invert_Output(net, S, 1);
                        again = true;
                    } else if (g == 1) {
                        constant = Newnet::const1;
                    } else if (g == 2) {
                        constant = Newnet::const0;
                    }
                }
            }
        }
    }
    bool removed = false;
    if (constant != 0) {
        Del_Comp_const(net, L, constant);
        removed = true;
    } else if (S[0] == 1) {
        Del_comp_in1(net, L);
        removed = true;
    }
    if (removed) {
        ++removed_components;
        if (!Newnet::state.quiet) Newnet::Write_out("Component " + std::to_string(L) + " deleted.\n\r");
    }
}

void MergeGate(Tnetmain& net, int32_t A, int32_t B) {
    if (net.netline(A) == nullptr || net.netline(B) == nullptr) return;
    TPnetline heldA = net[A].p;
    Tnetline& An = *heldA;
    Tnetline fresh = *net[B].p;
    const int32_t nA = An[0];
    const int32_t nB = fresh[0];
    // The slots go in after B's inputs and in front of its header. One of B's slots reading A is
    // reused, hence nA - 1: B with x, A, y and A with p, q gives x, p, y, q.
    if (nA > 1) fresh.insert(fresh.begin() + nB + 1, static_cast<size_t>(nA - 1), 0);
    // Must be set before the loop, because entry_of finds the header of fresh through this count.
    fresh[0] = nB + std::max(nA - 1, 0);
    int32_t j = 1;
    for (int32_t k = 1; k <= fresh[0]; ++k) {
        int32_t& s = fresh[static_cast<size_t>(k)];
        const int32_t j_before = j;
        // Only A's own inputs are taken; slots left over stay open.
        if (line(s) == A && !is_open_or_const(s) && j <= nA) s = An[static_cast<size_t>(j++)];
        if (s == 0 && j <= nA) s = An[static_cast<size_t>(j++)];
        // Lists input k of B next to A's own entry at the driver. A keeps its inputs and entries.
        // If B itself is the driver, the entry goes into fresh, which is installed last.
        if (j != j_before) Add_Pinref(net, An, j - 1, fresh, k);
    }
    install(net, B, std::move(fresh));
}

int32_t Duplicate_component(Tnetmain& net, int32_t C, int32_t a, int32_t b, int32_t flag) {
    // With flag 0 the search for a free line starts near C, otherwise just below the signal lines.
    int32_t N = get_blank_netline(net, flag == 0 ? C : Newnet::state.firstsignetindex - 1);
    // Taken after the free line was found, since that may grow the store and move the lines.
    const Caeconst::Tline& src = net[C];
    if (!src.p) missing("netline of line " + std::to_string(C));
    auto copy = std::make_shared<Tnetline>(*src.p);
    int32_t mem = src.mem;
    Caeconst::Tline& dst = net[N];
    dst.p = copy;
    dst.mem = mem;
    Fanout_index::forget(N);
    // the copied fan-out entries name sinks that do not read the copy
    Newnet::note_loose(N, Newnet::state.firstsignetindex);
    Tnetline& S = *copy;
    size_t h = static_cast<size_t>(S[0]) + 1;
    // Keeps bit 31 and the pin and replaces the line. It must be done before the inputs are
    // connected, as entry_of takes the sink's line from this header.
    S[h] = static_cast<int32_t>((static_cast<uint32_t>(S[h]) & 0x800001FFu) | (static_cast<uint32_t>(N) << 9));
    for (int32_t k = 1; k <= S[0]; ++k) {
        int32_t r = S[static_cast<size_t>(k)];
        bool feedback = !is_open_or_const(r) && ((line(r) == C && Pin(r & 0x1FF) == a) || line(r) == N);
        // Where C fed its own output a back to input b or b + 4, the copy reads its own output
        // instead of that of C.
        if (feedback && (k == b || k == b + 4))
            r = static_cast<int32_t>((static_cast<uint32_t>(N) << 9) | (static_cast<uint32_t>(r) & 0x800001FFu));
        // The copied slots already hold references, but no driver lists the copy yet; this adds
        // the entries.
        Insert_Pinref(net, *net[N].p, k, r);
    }
    Tnetline& T = *net[N].p;
    int32_t group = 1;
    T[static_cast<size_t>(T[0]) + 1] = N * 512 + group;
    for (size_t k = static_cast<size_t>(T[0]) + 3; k < T.size() && T[k] != -4;) {
        if (T[k] == -2) {
            // k is the -2, so k + 1 is the next header. Groups are numbered from 1 by position,
            // and their second words stay as copied.
            T[k + 1] = N * 512 + ++group;
            k += 3;
        } else {
            ++k;
        }
    }
    return N;
}

// ---- New lines ----

int32_t insert_netline_component(Tnetmain& net, const std::string& name, int32_t s, int32_t m) {
    int32_t row = Search_Repl_index(name);
    // The lookup ignores case, but the name must match exactly; otherwise 0 is returned and no
    // line is used.
    if (row == 0 || Lib_fpga::NameReplTab[static_cast<size_t>(row)].Name != name) return 0;
    const auto& entry = Lib_fpga::NameReplTab[static_cast<size_t>(row)];
    int32_t L = get_blank_netline(net, s);
    Tnetline nl;
    nl.reserve(static_cast<size_t>(entry.Inp) + static_cast<size_t>(std::max(m, 0)) + 4);
    nl.push_back(entry.Inp);
    // All inputs start open, and the m zero words after the type word hold places in the fan-out
    // list. 4 inputs and m = 1 give 1 + 4 + 2 + 1 + 1 = 9 words.
    nl.insert(nl.end(), entry.Inp, 0);
    nl.push_back(L * 512);
    nl.push_back(static_cast<int32_t>(inv_bit | entry.func));
    if (m > 0) nl.insert(nl.end(), static_cast<size_t>(m), 0);
    nl.push_back(-4);
    install(net, L, std::move(nl));
    return L;
}

int32_t get_blank_netline(Tnetmain& net, int32_t s) {
    // down to the line in use below a free run holding s (lines beyond the
    // store are free), then up to the first free line
    int32_t k = std::min(std::max(s, 1), std::max(net.size() - 1, 1));
    while (k > 1 && net.netline(k) == nullptr) --k;
    const int32_t end = Newnet::component_end();
    const int32_t found = net.first_free(k, end);
    if (Fanout_index::verifying()) {
        int32_t walked = k;
        while (walked < end && net.netline(walked) != nullptr) ++walked;
        if ((walked < end ? walked : -1) != found)
            Caeconst::halt_internal("FATAL internal ERROR: free line " + std::to_string(found) + " found above line " +
                                    std::to_string(k) + " where a walk finds " + std::to_string(walked));
    }
    // With no free line left, 100 blank ones are opened in front of the signal lines and the first
    // of them is returned. This renumbers every signal line, so line numbers a caller kept from
    // that range no longer fit.
    return found >= 0 ? found : insert_blank_netline(net, 100);
}

namespace {

// A word of a netline: line and index.
using Tword = std::pair<int32_t, size_t>;

bool names_signal(int32_t w, int32_t first) { return !is_open_or_const(w) && line(w) >= first; }

// Calls f(index) for every reference word of a netline: input slots, headers
// and fan-out entries (not word 0 and not the second word of a group).
template <class F>
void for_each_reference(const Tnetline& S, F f) {
    size_t k = 1;
    const auto n = static_cast<size_t>(S[0]);
    for (; k <= n && k < S.size(); ++k) f(k);
    while (k < S.size()) {
        f(k);
        k += 2;
        while (k < S.size() && !is_end(S[k])) f(k++);
        if (k >= S.size() || S[k] == -4) break;
        ++k;
    }
}

// Every word the renumbering must shift, by walking every netline: input
// slots, headers and fan-out entries naming a line at or above first (the
// second word of a group is no reference). Lines at or above first are given
// with the number they get.
std::vector<std::pair<Tword, int32_t>> words_naming_signals(Tnetmain& net, int32_t first, int32_t end, int32_t a) {
    std::vector<std::pair<Tword, int32_t>> words;
    const uint32_t shift = static_cast<uint32_t>(a) << 9;
    for (int32_t l = 1; l <= end; ++l) {
        const Tnetline* nl = net.netline(l);
        if (nl == nullptr) continue;
        const Tnetline& S = *nl;
        // Recorded before the move, but under the number the line will have when
        // insert_blank_netline compares.
        const int32_t at = l >= first ? l + a : l;
        for_each_reference(S, [&](size_t k) {
            if (names_signal(S[k], first))
                words.push_back({{at, k}, static_cast<int32_t>(static_cast<uint32_t>(S[k]) + shift)});
        });
    }
    return words;
}

// Renumbers the references to the signal lines old first..old_end, already
// moved up by a. Under the two-way invariant every such reference is found
// from the signal lines themselves: their own words, the input slot behind
// each of their fan-out entries, and the fan-out entry behind each of their
// inputs. Highest line first, so a renumbered reference never looks like one
// still to be renumbered. changed (when given) receives every word shifted.
void renumber_signal_refs(Tnetmain& net, int32_t first, int32_t old_end, int32_t a, std::vector<Tword>* changed) {
    const uint32_t shift = static_cast<uint32_t>(a) << 9;
    auto& loose = Newnet::state.loose_lines;
    // Keeps the last loop from shifting a word twice that the signal lines have already led to.
    std::unordered_set<uint64_t> loose_done;  // words of loose lines shifted from the signal lines
    auto key = [](int32_t at, size_t k) { return (static_cast<uint64_t>(static_cast<uint32_t>(at)) << 32) | k; };
    auto shift_word = [&](Tnetline& nl, int32_t at, size_t k) {
        nl[k] = static_cast<int32_t>(static_cast<uint32_t>(nl[k]) + shift);
        if (changed) changed->push_back({at, k});
        if (at < first && loose.count(at)) loose_done.insert(key(at, k));
    };
    // With a = 100, a reference to 150 becomes one to 250. Had 150 come first, the later turn of
    // 250 would take it for its own and shift it again.
    for (int32_t old = old_end; old >= first; --old) {
        const int32_t now = old + a;
        Tnetline* nl = net.netline(now);
        if (nl == nullptr) continue;
        Tnetline& S = *nl;
        const auto n = static_cast<size_t>(S[0]);
        for (size_t k = 1; k <= n && k < S.size(); ++k) {
            const int32_t w = S[k];
            if (is_open_or_const(w)) continue;
            const int32_t D = line(w);
            // Both ends are signal lines. Only this word is shifted; the entry at the other end is
            // among that line's own words and is shifted on its turn.
            if (D >= first) {
                shift_word(S, now, k);
                continue;
            }
            // a component drives this input: its fan-out entry names the old line
            Tnetline* Dn = net.netline(D);
            if (Dn == nullptr) continue;
            // The driver's entry still carries the old number, so that is what the search needs.
            // Only lines below first are searched here, and their indexes are still valid.
            const int32_t entry = old * 512 + static_cast<int32_t>(k);
            const int32_t at = Fanout_index::find(net, D, *Dn, 0, entry);
            if (at < 0) continue;
            shift_word(*Dn, D, static_cast<size_t>(at));
            Fanout_index::overwritten(D, *Dn, at, entry, (*Dn)[static_cast<size_t>(at)]);
        }
        // headers and fan-out entries; the second word of each group stays
        size_t k = n + 1;
        while (k < S.size()) {
            if (names_signal(S[k], first)) shift_word(S, now, k);
            k += 2;
            while (k < S.size() && !is_end(S[k])) {
                const int32_t e = S[k];
                const int32_t M = line(e);
                if (M >= first) {
                    shift_word(S, now, k);
                } else if (Tnetline* Mn = net.netline(M)) {
                    // a component reads this line at the input the entry names
                    const auto in = static_cast<size_t>(Pin(e & 0x1FF));
                    // The entry may be left over from a sink that now reads something else, so the
                    // slot is shifted only if it really names this line.
                    if (in <= static_cast<size_t>((*Mn)[0]) && !is_open_or_const((*Mn)[in]) && line((*Mn)[in]) == old)
                        shift_word(*Mn, M, in);
                }
                ++k;
            }
            if (k >= S.size() || S[k] == -4) break;
            ++k;
        }
    }
    // what the signal lines cannot lead to; a line keeps its note while it
    // still holds such a word
    for (auto it = loose.begin(); it != loose.end();) {
        Tnetline* nl = net.netline(*it);
        bool still = false;
        // Lines at or above first were covered word by word above, and empty lines hold nothing,
        // so their notes are dropped.
        if (nl != nullptr && *it < first) {
            Tnetline& S = *nl;
            for_each_reference(S, [&](size_t k) {
                if (!names_signal(S[k], first) || loose_done.count(key(*it, k))) return;
                shift_word(S, *it, k);
                still = true;
            });
        }
        it = still ? std::next(it) : loose.erase(it);
    }
}

}  // namespace

// Opens a blank lines in front of the signal lines and returns the number of the first. The signal
// lines move up by a, and every reference to them is renumbered.
int32_t insert_blank_netline(Tnetmain& net, int32_t a) {
    auto& st = Newnet::state;
    const int32_t first = Newnet::component_end();
    // Checked in 64 bits and before any change, so that a sum beyond 32 bits does not wrap around.
    Caeconst::check_line_limit(static_cast<int64_t>(std::max(st.endnetindex, first - 1)) + a);
    if (a <= 0) return first;
    // Without signal lines this is first - 1, and the moving loop does nothing.
    const int32_t old_end = std::max(st.endnetindex, first - 1);
    const bool check = Fanout_index::verifying();
    std::vector<std::pair<Tword, int32_t>> expected;
    if (check) expected = words_naming_signals(net, first, old_end, a);
    net[old_end + a];  // grows the store
    for (int32_t l = old_end; l >= first; --l) {
        if (!net[l].p) net.freed(l + a);
        net[l + a] = std::move(net[l]);
        net[l] = Caeconst::Tline{};
    }
    for (int32_t l = first; l < first + a; ++l) net.freed(l);
    st.endnetindex = old_end + a;
    // The indexes are stored under line numbers, which have just changed for these lines. This
    // must happen before the renumbering starts its lookups.
    Fanout_index::forget_from(first);
    std::vector<Tword> changed;
    renumber_signal_refs(net, first, old_end, a, check ? &changed : nullptr);
    if (check) {
        // the same words as a walk over every netline, each shifted once
        std::vector<Tword> want;
        for (const auto& [w, value] : expected) {
            want.push_back(w);
            const Tnetline* nl = net.netline(w.first);
            if (nl == nullptr || (*nl)[w.second] != value)
                Caeconst::halt_internal("FATAL internal ERROR: reference at line " + std::to_string(w.first) + " index " +
                                        std::to_string(w.second) + " not renumbered");
        }
        // The two lists were gathered in different orders. After sorting, a missed word or one
        // shifted twice shows up as a difference.
        std::sort(want.begin(), want.end());
        std::sort(changed.begin(), changed.end());
        if (want != changed)
            Caeconst::halt_internal("FATAL internal ERROR: the renumbering of the signal lines missed or repeated a reference");
    }
    // Raised only now; first was taken from the old boundary, and the renumbering works with that
    // value.
    st.firstsignetindex = first + a;
    Lib_fpga::shift_element_records(first, a);
    return first;
}

}  // namespace Reduce
