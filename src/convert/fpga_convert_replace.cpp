// Driver of the replacement of the vendor cells left after the LUT
// replacement, the dummy components that stand in for distributed RAM, and
// the netline helpers that the family tables share.
#include "convert/fpga_convert_replace.h"

#include <algorithm>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_convert {

namespace {

using Fpga_utils::inv_bit;

// Joins the line and pin of one reference with the inversion bit of another. A sink that is
// switched to a new driver thus keeps its own inversion, which belongs to the input and not to the
// driver.
int32_t with_inversion(int32_t ref, int32_t from) {
    return static_cast<int32_t>((static_cast<uint32_t>(ref) & ~inv_bit) | (static_cast<uint32_t>(from) & inv_bit));
}


}  // namespace

// ---- shared helpers ----

Caeconst::Tnetline& netline_of(int32_t L) {
    // Callers should fetch the reference again after gen_line, because new lines can move the
    // signal lines and a line number held from before may then be out of date.
    Caeconst::Tnetline* nl = state.Net->netline(L);
    if (nl == nullptr) Caeconst::halt_internal("FATAL internal ERROR: netline of line " + std::to_string(L) + " not found");
    return *nl;
}

const std::vector<TParam>& params_of(int32_t L) {
    // Static, so that the reference returned for a line outside array_comp stays valid after the
    // call.
    static const std::vector<TParam> none;
    if (L < 1 || static_cast<size_t>(L) >= state.array_comp.size()) return none;
    return state.array_comp[static_cast<size_t>(L)].param;
}

void set_type(int32_t L, const TPos& pos) {
    // Walks the output groups: own reference, type word, fan-out entries, then -2 before a further
    // group or -4 at the end. With {2, a, b, own, type, e, -2, own, type, -4} k starts at 3 and
    // index 4 is written, the scan stops at 6, k becomes 7 and index 8 is written.
    Caeconst::Tnetline& nl = netline_of(L);
    // every group carries the word, as the import built them
    for (size_t k = static_cast<size_t>(nl[0]) + 1; k + 1 < nl.size();) {
        nl[k + 1] = pos.type_word();
        k += 2;
        while (k < nl.size() && nl[k] != -2 && nl[k] != -4) ++k;
        if (k >= nl.size() || nl[k] == -4) break;
        ++k;
    }
}

bool is_unconnected(int32_t ref) { return (static_cast<uint32_t>(ref) & ~inv_bit) == 0; }

// Works on an open input too: 0 becomes the bare inversion bit, which is_unconnected still takes
// as open. A second call restores the old value.
void invert_input(int32_t L, int32_t i) {
    int32_t& r = netline_of(L)[static_cast<size_t>(i)];
    r = static_cast<int32_t>(static_cast<uint32_t>(r) ^ inv_bit);
}

void set_const(int32_t L, int32_t i, int32_t c) {
    Caeconst::Tnetline& nl = netline_of(L);
    // Must come before the overwrite, since the slot still holds the reference that names the
    // driver.
    Reduce::Delete_input_ref(*state.Net, nl, i);
    nl[static_cast<size_t>(i)] = c;
}

namespace {

// Exchange of two inputs; an unconnected input (open, possibly with its
// inversion bit) has no fan-out entry to renumber.
void swap_inputs(int32_t L, int32_t i, int32_t j) {
    Caeconst::Tnetline& nl = netline_of(L);
    const int32_t ri = nl[static_cast<size_t>(i)];
    const int32_t rj = nl[static_cast<size_t>(j)];
    // A bare inversion bit is cleared before the exchange and written to the other slot afterwards
    // from the saved value, so the inversion travels with the open input.
    if (is_unconnected(ri)) nl[static_cast<size_t>(i)] = 0;
    if (is_unconnected(rj)) nl[static_cast<size_t>(j)] = 0;
    Reduce::Exchange_Pins(*state.Net, L, i, j);
    // Fetched anew, so that the write does not depend on the exchange leaving the netline object
    // in place.
    Caeconst::Tnetline& after = netline_of(L);
    if (is_unconnected(ri)) after[static_cast<size_t>(j)] = ri;
    if (is_unconnected(rj)) after[static_cast<size_t>(i)] = rj;
}

}  // namespace

// The order must be a permutation of 1 to n, as its values index pos unchecked; inputs beyond n
// stay where they are. For {5, 4, 1, 2, 3} the swaps are 1 with 5, 2 with 4 and 3 with 5, after
// which positions 4 and 5 already fit.
void arrange_inputs(int32_t L, const std::vector<int32_t>& order) {
    const auto n = order.size();
    std::vector<int32_t> at(n + 1), pos(n + 1);  // original input at a position, and back
    for (size_t k = 1; k <= n; ++k) at[k] = pos[k] = static_cast<int32_t>(k);
    for (size_t k = 1; k <= n; ++k) {
        const int32_t want = order[k - 1];
        const int32_t p = pos[static_cast<size_t>(want)];
        if (p == static_cast<int32_t>(k)) continue;
        swap_inputs(L, static_cast<int32_t>(k), p);
        const int32_t moved = at[k];
        at[static_cast<size_t>(p)] = moved;
        pos[static_cast<size_t>(moved)] = p;
        at[k] = want;
        pos[static_cast<size_t>(want)] = static_cast<int32_t>(k);
    }
}

// The gate starts with both inputs open and no fan-out; the caller connects them. Its output
// reference is g * 512, the low nine bits being left for a pin number.
int32_t new_gate(int32_t src, const TPos& pos) {
    const int32_t g = gen_line(src, 500);
    Newnet::Replace_Net(*state.Net, g,
                        std::make_shared<Caeconst::Tnetline>(Caeconst::Tnetline{2, 0, 0, g * 512, pos.type_word(), -4}));
    return g;
}

void cannot_replace(const std::string& shown, int32_t line) {
    Console::writeln("ERROR: could not replace component " + shown + " in netline " + std::to_string(line));
    Caeconst::halt_procedure(10);
}

// ---- output-use check and wire reduction ----

void Ckeck_other_outputs_unused(const std::string& name, const Caeconst::Tnetline& nl, int32_t keep) {
    GETKOMPPOS(name, Lib_x_convert::state.l_X_CONVERT);
    // Copied at once, because the lookup leaves its result in shared state.
    const Libconst::TNameTabEntry cell = Libconst::state.NameTabEntry;
    const int32_t L = Fpga_utils::line(nl[static_cast<size_t>(nl[0]) + 1]);
    bool bad = false;
    const int32_t outputs = Newnet::Cnt_out(&nl);
    for (int32_t i = 1; i <= outputs; ++i) {
        const auto k = static_cast<size_t>(Newnet::Search_output(nl, i)) + 2;
        // Skips the group's own reference and type word; a terminator right there means that the
        // output has no sinks.
        const bool used = nl[k] != -2 && nl[k] != -4;
        const std::string head = "ERROR: " + name + " in netline " + std::to_string(L) + " has " +
                                 cell.pin(static_cast<size_t>(cell.Inp + i));
        if (used && i != keep) {
            Console::writeln(head + " output connected");
            bad = true;
        } else if (!used && i == keep) {
            Console::writeln(head + " output unconnected");
            bad = true;
        }
    }
    // Halts only after the loop, so one run reports every offending output.
    if (bad) Caeconst::halt_procedure(10);
}

void replace_by_wire(Treplace_line& s) {
    // Only output 1 is carried over to the wire, so sinks on another output would lose their
    // driver.
    Ckeck_other_outputs_unused(s.name, netline_of(s.line), 1);
    Reduce::DeChain(*state.Net, 1, s.line, false);
    Caeconst::Tnetline& nl = netline_of(s.line);
    // Starts at 2 because DeChain deals with input 1; the other drivers must drop their entries
    // before the line goes.
    for (int32_t i = 2; i <= nl[0]; ++i) Reduce::Delete_input_ref(*state.Net, nl, i);
    Newnet::Del_net_line(*state.Net, s.line);
}

// ---- dummy components ----

void replace_dummy(Treplace_line& s) {
    auto& net = *state.Net;
    std::vector<int32_t> used;  // outputs with sinks other than the cell itself
    {
        Caeconst::Tnetline& p = netline_of(s.line);
        for (int32_t j = 1; j <= p[0]; ++j)
            if (!Newnet::is_open_or_const(p[static_cast<size_t>(j)]) &&
                Fpga_utils::line(p[static_cast<size_t>(j)]) == s.line) {
                // Feedback goes first, so an output that feeds only its own cell does not count as
                // used and gets no dummy. The zeroed slot also keeps it out of the list of
                // external inputs below.
                Reduce::Delete_input_ref(net, p, j);
                p[static_cast<size_t>(j)] = 0;
            }
        for (int32_t o = 1, groups = Newnet::Cnt_out(&p); o <= groups; ++o) {
            const int32_t k = Newnet::Search_output(p, o) + 2;
            if (p[static_cast<size_t>(k)] != -2 && p[static_cast<size_t>(k)] != -4) used.push_back(o);
        }
    }
    // New lines can move the signal lines, so references are read after.
    std::vector<int32_t> dummies;
    for (size_t u = 0; u < used.size(); ++u) {
        dummies.push_back(gen_line(s.line, 16));
        state.dummy_cnt += 1;
    }
    Caeconst::Tnetline& p = netline_of(s.line);
    std::vector<int32_t> list;  // the external inputs
    for (int32_t j = 1; j <= p[0]; ++j) {
        const int32_t r = p[static_cast<size_t>(j)];
        if (Newnet::is_open_or_const(r) || is_unconnected(r)) continue;
        Reduce::Delete_input_ref(net, p, j);
        list.push_back(r);
    }
    if (!used.empty()) {
        const auto k = static_cast<int32_t>(used.size());
        // Ten inputs and three used outputs give 10 / 3 + 1 = 4 inputs per dummy, so the cursor
        // reaches all ten and wraps for two more. The cap can leave inputs out: 20 inputs and two
        // outputs give 8 each, 16 in total.
        const int32_t m = std::clamp(static_cast<int32_t>(list.size()) / k + 1, 2, 8);
        size_t c = 0;  // rotating cursor, shared by the dummies of the cell
        for (size_t u = 0; u < used.size(); ++u) {
            const int32_t d = dummies[u];
            auto nl = std::make_shared<Caeconst::Tnetline>(static_cast<size_t>(m) + 1, Newnet::const0);
            (*nl)[0] = m;
            nl->insert(nl->end(), {d * 512, state.XOR_pos.type_word()});
            // Each sink moves to the dummy's fan-out and its input is pointed back at the dummy,
            // so both directions of the connection agree.
            for (auto x = static_cast<size_t>(Newnet::Search_output(p, used[u])) + 2; p[x] != -2 && p[x] != -4; ++x) {
                const int32_t e = p[x];
                nl->push_back(e);
                int32_t& in = netline_of(Fpga_utils::line(e))[static_cast<size_t>(Fpga_utils::Pin(e & 0x1FF))];
                in = with_inversion(d * 512, in);
            }
            nl->push_back(-4);
            // The dummy must be in the net before its inputs are registered at their drivers.
            Newnet::Replace_Net(net, d, nl);
            // without external inputs a dummy stays tied to constant 0
            for (int32_t i = 1; i <= m && !list.empty(); ++i) {
                Reduce::Insert_Pinref_net(net, d, i, list[c]);
                c = (c + 1) % list.size();
            }
        }
    }
    Newnet::Del_net_line(net, s.line);
}

// ---- driver ----

void find_replacement_targets() {
    auto& st = state;
    const std::pair<const char*, TPos*> targets[] = {{"DLTRSE", &st.DLTRSE_pos},     {"DRSE", &st.DRSE_pos},
                                                     {"FPGA_RAM", &st.FPGA_RAM_pos}, {"FPGA_FIFO", &st.FPGA_FIFO_pos},
                                                     {"DCM", &st.DCM_pos},           {"CARRY4", &st.CARRY4_pos}};
    // a name the library lacks leaves all ones; it is never a target in that mode
    for (const auto& [name, pos] : targets)
        pos->PosID = static_cast<uint16_t>(GETKOMPPOS(name, Lib_x_convert::state.l_X_CONVERT));
}

void REPLACE_OTHERS() {
    using M = Caeconst::Tsource_lib_mode;
    auto& st = state;
    const auto& lib = Lib_x_convert::state.l_X_CONVERT;
    st.dummy_cnt = 0;
    find_replacement_targets();

    const M mode = Caeconst::state.source_lib_mode;
    // Only the lines there at the start are visited: the lines made here are
    // generic cells, whether above the signal lines' old place or on free
    // lines below it.
    const int32_t first = Newnet::state.firstsignetindex;
    // Remembers which lines exist now, since a line made during the loop may fill a gap below
    // first. The maximum keeps the size valid when first is 0.
    std::vector<char> present(static_cast<size_t>(std::max(first, 1)), 0);
    for (int32_t line = 1; line < first; ++line) present[static_cast<size_t>(line)] = st.Net->netline(line) != nullptr;
    for (int32_t line = 1; line < first; ++line) {
        // Read afresh for each line, as an earlier replacement may have deleted or replaced it.
        const Caeconst::Tnetline* nl = st.Net->netline(line);
        if (nl == nullptr || !present[static_cast<size_t>(line)]) continue;
        Treplace_line s;
        s.line = line;
        // The upper half of the type word is the library row: 0x00120003 gives 18. The unsigned
        // shift keeps rows from 32768 up from turning negative.
        s.lib_pos = static_cast<int32_t>(static_cast<uint32_t>((*nl)[static_cast<size_t>((*nl)[0]) + 2]) >> 16);
        if (s.lib_pos > lib.Name_cnt) continue;
        s.name = lib.NameTab[static_cast<size_t>(s.lib_pos)][0].Name;
        // The prefix must match the library mode; a cell without it, such as a generic one, stays
        // as it is.
        if ((mode == M::is_Vivado || mode == M::is_YoSys) && s.name.starts_with("V_"))
            replace_comp_vivado(s);
        else if (mode == M::is_ISE && s.name.starts_with("X_"))
            replace_comp(s);
        else if (mode == M::is_ZEDE_Vireon && s.name.starts_with("KV_"))
            replace_ZEDE_Vireon(s);
    }
    Console::writeln("Number of inserted dummy components " + std::to_string(st.dummy_cnt));
}

}  // namespace Fpga_convert
