/*
 * Removes components that no longer do anything: cells without a real sink, and buffers and
 * inverters whose sinks can read the input directly. Lines below firstsignetindex are components
 * and those from it on are signal lines, which are either ports or probes; a probe does not keep a
 * component alive. Delete_unused_except decides what may go and calls Delete_unused_comp, sweeping
 * again until nothing is removed, because a deletion can leave a driver without sinks. It resets
 * its counter, while the buffer and no-output passes make a single component sweep and add to the
 * caller's count. In each case the drivers' fan-out entries must be updated before a line is
 * freed.
 */
#include "reduce/reduce_unused.h"

#include "reduce/reduce.h"

#include "common/fpga_utils.h"
#include "common/getsig.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "reduce/reduce_internal.h"

namespace Reduce {

namespace {

using Caeconst::Tnetline;

// Calls f(entry) for every fan-out entry of every output group of nl.
template <class F>
void for_each_sink(const Tnetline& nl, F f) {
    size_t k = static_cast<size_t>(nl[0]) + 3;  // after the first header and type word
    while (k < nl.size()) {
        const int32_t e = nl[k];
        if (e == -4) return;
        if (e == -2) {
            k += 3;  // the next group's header and type word
            continue;
        }
        f(e);
        ++k;
    }
}

// The name record of a signal line; a record number of 0 or a primitive type
// word is an inconsistent netlist.
Caeconst::IDkomp signal_record(Tnetmain& net, int32_t L, int32_t& value) {
    // The record number is 1-based with 0 for none, while the file is read from 0, hence value -
    // 1. It is also returned to the caller, which needs it to adjust the signal records.
    int32_t kind = 0;
    Get_Type(net, L, value, kind);
    if (value == 0 || kind == 1)
        Caeconst::halt_internal("FATAL internal ERROR: name of signal line " + std::to_string(L) + " not found");
    Caeconst::IDkomp rec;
    const uint16_t res = Getsig::state.idhelp.read(value - 1, rec);
    if (res != 0)
        Caeconst::halt_internal("FATAL internal ERROR: name record " + std::to_string(value) + " not found");
    return rec;
}

// A leading chr(6) in the name marks a probe; an empty name counts as a port.
bool is_probe(const Caeconst::IDkomp& rec) { return !rec.name.empty() && rec.name[0] == '\x06'; }

// Unlike signal_record this does not halt on a bad number; it returns an empty name, which no
// exception list matches.
std::string type_name(Tnetmain& net, int32_t line) {
    int32_t value = 0;
    int32_t kind = 0;
    Get_Type(net, line, value, kind);
    if (kind == 0) {
        Caeconst::IDkomp rec;
        if (value > 0 && Getsig::state.idhelp.read(value - 1, rec) == 0) return rec.name;
        return {};
    }
    if (kind == 1 && value >= 1 && value <= Lib_fpga::NameReplTab_count)
        return Lib_fpga::NameReplTab[static_cast<size_t>(value)].Name;
    return {};
}

// True when the only output group has no sink.
bool without_sink(const Tnetline& nl) { return nl[static_cast<size_t>(nl[0]) + 3] == -4; }

}  // namespace

// The caller must have made sure that no other component reads this one: only sinks that are
// signal lines are examined here. On return rec serves the caller's message with the component's
// name.
void Delete_unused_comp(Tnetmain& net, int32_t line, Caeconst::IDkomp& rec, bool adjust) {
    Tnetline* nl = net.netline(line);
    if (nl == nullptr) return;
    // Probe sinks first; their lines go with the component.
    std::vector<int32_t> probes;
    // The probe lines are collected first, so that no line is deleted while the fan-out list is
    // being walked.
    for_each_sink(*nl, [&](int32_t e) {
        const int32_t L = Fpga_utils::line(e);
        if (L >= Newnet::state.firstsignetindex) probes.push_back(L);
    });
    for (int32_t L : probes) {
        // A probe attached to several outputs is listed more than once, and its line is already
        // gone the second time.
        if (net.netline(L) == nullptr) continue;
        int32_t value = 0;
        rec = signal_record(net, L, value);
        if (!is_probe(rec)) {
            if (!Newnet::state.quiet)
                Newnet::Write_out("\nFATAL ERROR: " + std::to_string(L) + " is no PROBE!\n");
            Caeconst::halt_procedure(Caeconst::state.phase_code);
        }
        Newnet::Del_net_line(net, L);
        if (adjust) Newnet::Delete_adjust_Signal(net, value);
    }
    int32_t value = 0;
    int32_t kind = 0;
    Get_Type(net, line, value, kind);
    if (kind == 0 && adjust) {
        Dec_ID_cnt(net, value & 0xFFFF, rec);
    } else if (kind == 1 && value >= 1 && value <= Lib_fpga::NameReplTab_count) {
        rec.name = Lib_fpga::NameReplTab[static_cast<size_t>(value)].Name.substr(0, Caeconst::IDkomp_name_max);
    }
    nl = net.netline(line);
    for (int32_t i = 1; i <= (*nl)[0]; ++i) {
        const int32_t r = (*nl)[static_cast<size_t>(i)];
        // Open pins, constants and inputs whose driver is already freed have no fan-out entry to
        // take back.
        if (Newnet::is_open_or_const(r) || net.netline(Fpga_utils::line(r)) == nullptr) continue;
        Delete_input_ref(net, *nl, i);
    }
    Newnet::Del_net_line(net, line);
    detail::report_deleted(line);
}

void Delete_unused_except(Tnetmain& net, const std::string& exceptions, int32_t& count, bool adjust) {
    count = 0;
    bool removed = true;
    while (removed) {
        removed = false;
        for (int32_t line = 1; line < Newnet::state.firstsignetindex; ++line) {
            const Tnetline* nl = net.netline(line);
            if (nl == nullptr) continue;
            // carry parts stay until the adders have been extracted from them
            if (Reduce::state._skip_CARRY_comp && Reduce::carry_marked(line)) continue;
            const std::string name = type_name(net, line);
            // This is a substring search, so a list holding DLTRS also protects a cell named D.
            if (!name.empty() && exceptions.find(name) != std::string::npos) continue;
            bool component_sink = false;
            bool port_sink = false;
            for_each_sink(*nl, [&](int32_t e) {
                const int32_t L = Fpga_utils::line(e);
                if (L < Newnet::state.firstsignetindex) {
                    component_sink = true;
                    return;
                }
                int32_t value = 0;
                if (!is_probe(signal_record(net, L, value))) port_sink = true;
            });
            // A component that feeds components or ports stays, also when a
            // marker probe asks for its removal: no sink may name a freed line.
            if (component_sink || port_sink) continue;
            Caeconst::IDkomp rec;
            const bool quiet = Newnet::state.quiet;
            // The inner messages are silenced because the line printed below already reports the
            // deletion, with the name; the caller's setting is put back right after.
            Newnet::state.quiet = true;
            Delete_unused_comp(net, line, rec, adjust);
            Newnet::state.quiet = quiet;
            count += 1;
            removed = true;
            if (!quiet)
                Newnet::Write_out("Component" + Strings_::rstr(rec.name, 9) + "  " + Strings_::frstr(line, 6) +
                                  " deleted.\n");
        }
    }
}

void Delete_Buffer_Inv(Tnetmain& net, int32_t& count, bool inverting, const Libconst::TLib& lib) {
    for (int32_t line = 1; line < Newnet::state.firstsignetindex; ++line) {
        Tnetline* nl = net.netline(line);
        if (nl == nullptr) continue;
        // only cells of the library are its buffers; a primitive's row is no library row
        const auto type = detail::type_of(*nl);
        if (type.kind != 0) continue;
        const int32_t idx = type.index;
        // The index must fit both the declared row count and the actual table size before the row
        // is read.
        if (idx < 0 || idx > lib.Name_cnt || idx >= static_cast<int32_t>(lib.NameTab.size())) continue;
        const auto& row = lib.NameTab[static_cast<size_t>(idx)];
        if (row.empty()) continue;
        const auto op = static_cast<uint32_t>(row[0].Op);
        // Bit 4 of Op selects the cells this pass may bypass and bit 8 tells inverters from
        // buffers, so one call handles one of the two. A cell without inputs stays, having nothing
        // to hand to its sinks.
        if (!(op & 4u) || ((op & 8u) != 0) != inverting || (*nl)[0] < 1) continue;
        // Without sinks only the driver's fan-out entry has to go. Otherwise the sinks take over
        // the driver of input 1, inverted when the cell was an inverter.
        if (without_sink(*nl))
            Delete_input(net, *nl, 1);
        else
            DeChain(net, 1, line, inverting);
        Newnet::Del_net_line(net, line);
        detail::report_deleted(line);
        count += 1;
    }
}

void Delete_NoOut_Except(Tnetmain& net, const std::set<int32_t>& exempt, int32_t& count) {
    for (int32_t line = 1; line < Newnet::state.firstsignetindex; ++line) {
        Tnetline* nl = net.netline(line);
        if (nl == nullptr) continue;
        const int32_t idx = detail::type_of(*nl).index;
        // An index above 255 is never exempt. A cell with a second output group has a separator
        // where without_sink looks for the end mark, so it stays even when none of its outputs is
        // used.
        if ((idx <= 255 && exempt.count(idx) != 0) || !without_sink(*nl)) continue;
        // Pin 1 is deleted each time because the remaining inputs move down; k only counts the
        // rounds.
        for (int32_t k = (*nl)[0]; k > 0; --k) Delete_input(net, *nl, 1);
        Newnet::Del_net_line(net, line);
        count += 1;
    }
    // Signal lines follow, up to and including endnetindex. With no inputs the fan-out list starts
    // at slot 3, so an end mark there means that the line is connected to nothing.
    for (int32_t line = Newnet::state.firstsignetindex; line <= Newnet::state.endnetindex; ++line) {
        const Tnetline* nl = net.netline(line);
        if (nl == nullptr || (*nl)[0] != 0 || (*nl)[3] != -4) continue;
        Newnet::Del_net_line(net, line);
        count += 1;
    }
}

bool Delete_output(Tnetmain& net, int32_t line, int32_t ref) {
    int32_t r = 0;
    Delete_out(net, line, ref, r);
    // Delete_out leaves in r the line that must now go as well, or 0 when there is none. True
    // therefore tells the caller that a whole line was freed and that references to it are no
    // longer valid.
    if (r == 0) return false;
    Tnetline& nl = *net.netline(r);
    for (int32_t k = nl[0]; k >= 1; --k) Delete_input(net, nl, k);
    Newnet::Del_net_line(net, r);
    return true;
}

}  // namespace Reduce
