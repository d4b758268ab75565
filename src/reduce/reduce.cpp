/*
 * Drives the netlist reduction and holds small helpers the passes share. remove_obsolete runs a
 * fixed prefix of passes once, then repeats iteration until one reports no change or the loop
 * limit is reached. Each pass edits the same netlist in place and hands back counts, which are
 * printed and, inside iteration, decide whether another round follows. The carry-skip flag in the
 * shared state couples the passes: it is cleared once adders have been extracted, so order
 * matters. The helpers read netlines, library tables and element records, and treat a row, line or
 * record out of range mostly as empty, zero or unmarked.
 */
#include "reduce/reduce.h"

#include <algorithm>
#include <string>
#include <utility>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/getsig.h"
#include "common/sort_generic.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "reduce/reduce_internal.h"

namespace Reduce {

namespace detail {

Type type_of(const Tnetline& nl) {
    Type t;
    t.index = TabIndex(nl[type_at(nl)], t.kind);
    return t;
}

// Rows count from 1. A row out of range yields a reference to a static empty string, so the
// returned reference stays valid in that case too.
const std::string& generic_name(int32_t row) {
    static const std::string none;
    const Libconst::TLib& lib = Lib_generic::l_generic;
    if (row < 1 || row > lib.Name_cnt) return none;
    return lib.NameTab[static_cast<size_t>(row)][0].Name;
}

// Marked carry parts are held back only while the flag is set; extract_adders clears it, and from
// then on this returns false for them too.
bool skipped_as_carry(int32_t L) { return state._skip_CARRY_comp && carry_marked(L); }

int32_t fanout_entries(const Tnetline& nl, int32_t limit) {
    int32_t n = 0;
    // Slot 0 holds the input count, then come the inputs, the output reference and the type word,
    // so with 3 inputs the first sink is at index 6.
    size_t k = static_cast<size_t>(nl[0]) + 3;
    while (k < nl.size() && nl[k] != -4 && n < limit) {
        if (nl[k] == -2) {
            // The marker -2 opens the next output and is followed by its reference and type word;
            // stepping over all three keeps them from being counted as sinks.
            k += 3;
            continue;
        }
        ++n;
        ++k;
    }
    return n;
}

bool is_port_line(Tnetmain& net, int32_t M) {
    int32_t value = 0;
    int32_t kind = 0;
    Get_Type(net, M, value, kind);
    // A zero value must stop here, because the record read below is value - 1.
    if (value == 0 || kind == 1) missing("name of signal line " + std::to_string(M));
    if (Getsig::state.idhelp.read(value - 1, Getsig::state.id) != 0)
        missing("name record " + std::to_string(value) + " of line " + std::to_string(M));
    // The read fills the shared Getsig record, so whatever name it held before is gone after this
    // call.
    const std::string& name = Getsig::state.id.name;
    return name.empty() || name[0] != '\x06';
}

// Pin names start at slot 1 and end at the first empty one, which leaves 0 free to mean no match.
// The row itself is not checked, so the caller must pass a valid one.
int32_t table_pin(int32_t row, const std::string& name, bool ignore_case) {
    const auto& P = Lib_fpga::NameReplTab[static_cast<size_t>(row)].P;
    for (size_t k = 1; k < P.size() && !P[k].empty(); ++k)
        if (ignore_case ? Strings_::lower(P[k]) == Strings_::lower(name) : P[k] == name) return static_cast<int32_t>(k);
    return 0;
}

// Callers carry on without a return of their own after this call, so they depend on halt_internal
// not coming back.
void missing(const std::string& what) { Caeconst::halt_internal("FATAL internal ERROR: " + what + " not found"); }

void report_deleted(int32_t L) {
    if (!Newnet::state.quiet) Newnet::Write_out("Component " + Strings_::fstr(L) + " deleted.\n\r");
}

void dump(Tnetmain& net, const std::string& suffix) {
    if (!Fpga_generic::options._debug) return;
    Netprint::only_PrintNet(net, Fpga_generic::state.output_file_path + Fpga_generic::state.output_file_name + suffix);
}

}  // namespace detail

// ---- Element records ----

namespace {

// The element record of a line, or null without a chip model or record.
const Lib_fpga::TKPE_Elem* element(int32_t line) {
    const Fpga_generic::TFPGA_generic* m = Lib_fpga::state.nl_global.get();
    if (m == nullptr || line < 0 || static_cast<size_t>(line) >= m->KPE_array.size()) return nullptr;
    return &std::as_const(m->KPE_array)[static_cast<size_t>(line)];
}

}  // namespace

void set_special_comp(int32_t line, int32_t kind) {
    Fpga_generic::TFPGA_generic* m = Lib_fpga::state.nl_global.get();
    // Line numbers index the records directly, so both bounds are tested before the write.
    if (m == nullptr || line < 0 || static_cast<size_t>(line) >= m->KPE_array.size()) return;
    m->KPE_array[static_cast<size_t>(line)].special_comp = kind;
}

int32_t element_place_attrib(int32_t line) {
    const Lib_fpga::TKPE_Elem* e = element(line);
    // A 0 can mean either a stored zero or no record; callers cannot tell the two apart.
    return e == nullptr ? 0 : e->place_attrib;
}

int32_t element_FF_init(int32_t line) {
    const Lib_fpga::TKPE_Elem* e = element(line);
    return e == nullptr ? 0 : e->FF_init;
}

bool carry_marked(int32_t line) {
    const auto& a = state.net_CARRY_arr;
    return line > 0 && static_cast<size_t>(line) < a.size() && a[static_cast<size_t>(line)] != 0;
}

int32_t search_int(const std::vector<int32_t>& arr, int32_t key) {
    if (arr.size() < 2 || arr[0] < 1) return 1;
    // The count is capped by the real size: {5, 10, 20} claims five elements, but only positions 1
    // to 2 are searched.
    const int32_t last = std::min(arr[0], static_cast<int32_t>(arr.size()) - 1);
    return Sort_generic::OnSorted(arr, key, 1, last, search_int_cmp);
}

// ---- Driver ----

namespace {

void heading(const std::string& text) { Newnet::Write_out("\n\r" + text + "\n\r"); }

void count_line(const std::string& text, int32_t n) { Newnet::Write_out(text + Strings_::fstr(n) + "\n\r"); }

void loop_heading(int32_t iteration) {
    Newnet::Write_out("    " + Strings_::fstr(iteration) + ". loop\n\r..........................\n\r");
}

const std::string kept_types = "KV_FREQ_CNT,KV_CFG_CTRL";

void merge_inputs(Tnetmain& net, bool& changed) {
    int32_t inputs = 0;
    int32_t gates = 0;
    heading("Reduce gates with 0/1 connection at input");
    Merge_Inputs_0_1(net, inputs, gates);
    count_line("Number of deleted inputs: ", inputs);
    count_line("Number of deleted gates:  ", gates);
    // The flag is only ever raised here, so a change found by an earlier pass survives.
    changed = changed || inputs > 0 || gates > 0;

    inputs = 0;
    gates = 0;
    heading("Delete multiple identical inputs at gates and multiplexers");
    Merge_Inputs_Gates(net, inputs, gates);
    count_line("Number of deleted inputs: ", inputs);
    if (gates > 0) count_line("Number of deleted gates: ", gates);
    changed = changed || inputs > 0 || gates > 0;
}

using Extraction = void (*)(Tnetmain&, int32_t&, int32_t&);

// An adder extraction with its dumps; afterwards carry parts are reduced like
// any other component.
void extract_adders(Tnetmain& net, Extraction extract, const std::string& second_count) {
    int32_t adders = 0;
    int32_t others = 0;
    detail::dump(net, "_00");
    heading("Extract adder and similar structures");
    extract(net, adders, others);
    count_line("Number of extracted adders: ", adders);
    count_line(second_count, others);
    state._skip_CARRY_comp = false;
    detail::dump(net, "_01");
}

// One iteration after the prefix; true when it changed the netlist.
bool iteration(Tnetmain& net) {
    const auto mode = Caeconst::state.source_lib_mode;
    bool changed = false;
    if (mode == Caeconst::Tsource_lib_mode::is_ISE)
        extract_adders(net, Extract_Adder_ANDCY, "Number of extracted AND chains: ");
    merge_inputs(net, changed);

    if (Fpga_generic::options._reduce_double_identical_function) {
        int32_t components = 0;
        heading("Replace double identical functions");
        // One call merges at most one partner into each component, so calls repeat until the
        // running total stands still. Merges of 3, 1 and 0 give totals 3, 4 and 4, and the third
        // call ends the loop.
        int32_t before = 0;
        do {
            before = components;
            Delete_double_function(net, components, state.cross_repl_arr);
        } while (components != before);
        count_line("Number of deleted Components: ", components);
        changed = changed || components > 0;
    }

    detail::dump(net, "_00");
    heading("Combine gates with identical function to those having more inputs");
    int32_t deleted = 0;
    int32_t combined = 0;
    Replace_Gates(net, 8, deleted, combined, true);
    count_line("Number of combined gates: ", combined);
    count_line("Number of deleted gates:   ", deleted);
    changed = changed || deleted > 0 || combined > 0;
    detail::dump(net, "_01");

    heading("Replace special Components, e.g. JK-FFs");
    int32_t specials = 0;
    // 11 is 1 + 2 + 8: JK flip-flops, enable flip-flops and full adders. Bit 4, the carry
    // multiplexers, is handled once in the prefix. Full adders are not counted, so they alone do
    // not cause another iteration.
    Replace_Specialities(net, 11, specials);
    count_line("Number of replaced Components: ", specials);
    changed = changed || specials > 0;

    heading("Delete unused Components left now");
    int32_t components = 0;
    // Runs last to collect components that the passes above left without sinks; a deletion here
    // also asks for another iteration.
    Delete_unused_except(net, kept_types, components, true);
    count_line("Number of deleted Components: ", components);
    return changed || components > 0;
}

}  // namespace

void remove_obsolete(Tnetmain& net) {
    const auto& opt = Fpga_generic::options;
    Newnet::state.quiet = false;
    if (!opt._debug && !opt._verbose) Newnet::state.quiet = true;

    int32_t loop = 1;
    loop_heading(loop);

    int32_t components = 0;
    heading("Delete unused Components (output not connected)");
    Delete_unused_except(net, kept_types, components, true);
    count_line("Number of deleted Components: ", components);

    components = 0;
    heading("Delete non-inverting buffers");
    Delete_Buffer_Inv(net, components, false, Lib_generic::l_generic);
    count_line("Number of deleted buffers: ", components);

    components = 0;
    heading("Delete inverting buffers");
    Delete_Buffer_Inv(net, components, true, Lib_generic::l_generic);
    count_line("Number of deleted inverting buffers: ", components);

    components = 0;
    int32_t spare = 0;
    heading("Set 0/1 signal immediately at input");
    // Must come before merge_inputs, which simplifies gates using the constants this pass puts at
    // their inputs.
    Delete_Power(net, components, spare);
    count_line("Number of deleted POWER-Components: ", components);

    components = 0;
    heading("Delete inverting outputs of flip-flop and latches");
    Delete_2_Output(net, components);
    count_line("Number of Components with deleted second output: ", components);

    components = 0;
    heading("Replace gates with inverting output by non-inverting gates");
    Replace_Inverted_and_NameTab(net, components);
    count_line("Number of replaced gates: ", components);

    detail::dump(net, "_00");
    Correct_Dummy_Inputs(net);

    int32_t specials = 0;
    heading("Delete unused carry multiplexer");
    Replace_Specialities(net, 4, specials);
    count_line("Number of deleted Components: ", specials);

    // The result is dropped because the loop below does not depend on what the prefix changed.
    bool ignored = false;
    merge_inputs(net, ignored);

    // In this mode extraction happens once, ahead of the loop; in ISE mode it is repeated at the
    // start of each iteration.
    if (Caeconst::state.source_lib_mode == Caeconst::Tsource_lib_mode::is_Vivado)
        extract_adders(net, Extract_Carry_Adder, "Number of extracted carries: ");

    for (;;) {
        // The prefix counts as loop 1, so loop - 1 is the number of iterations done. With a limit
        // of 2, iterations headed 2 and 3 run, and if the second still changed something the
        // warning follows.
        if (loop - 1 >= state.max_reduce_loops) {
            Console::writeln("WARNING: Netlist reduction stopped after " + Strings_::fstr(state.max_reduce_loops) +
                             " loops that still changed the netlist");
            break;
        }
        ++loop;
        loop_heading(loop);
        if (!iteration(net)) break;
    }
}

}  // namespace Reduce
