// POWER cells, complementary second outputs, and the mapping of generic cells
// onto the primitive table.
#include <string>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "reduce/reduce_internal.h"

namespace Reduce {

using namespace detail;

namespace {

// The generic row of a kind-0 line; -1 for any other line. These passes run
// before anything is mapped, so a mapped line is left alone.
int32_t generic_row(const Tnetline& nl) {
    // The range check is what makes the row usable as an index in generic_comp; callers must test
    // for -1 first.
    Type t = type_of(nl);
    if (t.kind != 0 || t.index < 1 || t.index > Lib_generic::l_generic.Name_cnt) return -1;
    return t.index;
}

const Libconst::TComp& generic_comp(int32_t row) { return Lib_generic::l_generic.NameTab[static_cast<size_t>(row)][0]; }

// Name cut or padded to seven characters, as the per-component lines show it.
std::string name7(const std::string& name) { return Strings_::lstr(name.substr(0, 7), 7); }

// The row name with trailing digits removed, except in names holding "L2".
std::string table_name(const std::string& name) {
    // The digits of a name such as AN3 only give the input count, and the table row is AN. In L2T4
    // and L2T5 they tell two rows apart, so they must stay.
    if (name.find("L2") != std::string::npos) return name;
    size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
    return name.substr(0, end);
}

// Row 1..42 of the primitive table named exactly name; 0 when none.
int32_t exact_table_row(const std::string& name) {
    // A name made of digits alone is cut to nothing, and must not match a table row without a
    // name.
    if (name.empty()) return 0;
    for (int32_t r = 1; r <= Lib_fpga::NameReplTab_count; ++r)
        if (Lib_fpga::NameReplTab[static_cast<size_t>(r)].Name == name) return r;
    return 0;
}

}  // namespace

void Delete_Power(Tnetmain& net, int32_t& count, int32_t& /*spare*/) {
    for (int32_t L = 1; L < component_end(); ++L) {
        Tnetline* nl = net.netline(L);
        if (nl == nullptr) continue;
        int32_t row = generic_row(*nl);
        if (row < 0 || generic_comp(row).Name != "POWER") continue;
        const Tnetline& S = *nl;
        // Sinks in the first output group read constant 0 and those after a group separator read
        // constant 1. The separator is skipped together with the header and type word that follow
        // it, three words in all.
        int32_t value = const0;
        size_t k = static_cast<size_t>(S[0]) + 3;
        while (k < S.size() && S[k] != -4) {
            if (S[k] == -2) {
                value = const1;
                k += 3;
                continue;
            }
            const int32_t e = S[k++];
            const int32_t M = Fpga_utils::line(e);
            Tnetline* sink = net.netline(M);
            const int32_t pin = Fpga_utils::Pin(e & 0x1FF);
            // The pin is checked before the write, as a fan-out entry that points past the sink's
            // inputs would otherwise overwrite its header or type word.
            if (sink == nullptr || pin > (*sink)[0]) missing("input " + std::to_string(pin) + " of line " + std::to_string(M));
            int32_t& in = (*sink)[static_cast<size_t>(pin)];
            // An inverted connection reads the other constant.
            in = static_cast<int32_t>(static_cast<uint32_t>(value) ^ (static_cast<uint32_t>(in) & inv_bit));
        }
        // By now each sink holds a constant in place of its reference, so nothing names the line
        // when it is freed.
        Newnet::Del_net_line(net, L);
        report_deleted(L);
        ++count;
    }
}

void Delete_2_Output(Tnetmain& net, int32_t& count) {
    for (int32_t L = 1; L < component_end(); ++L) {
        Tnetline* nl = net.netline(L);
        if (nl == nullptr) continue;
        int32_t row = generic_row(*nl);
        if (row < 0 || !(generic_comp(row).Op & 2)) continue;
        // Move_2_ref adds to the shared count; comparing it with the earlier value shows whether
        // this line changed and deserves a message.
        const int32_t before = count;
        Move_2_ref(net, L, count);
        if (count != before && !Newnet::state.quiet)
            Newnet::Write_out("Component " + name7(generic_comp(row).Name) + " net " + Strings_::fstr(L) +
                              " second output deleted.\n\r");
    }
}

// The position is 1-based and runs over inputs and then outputs; 0 means that the row is out of
// range or has no pin of exactly this name.
void SearchTables(int32_t index, const std::string& pin, int32_t& pos) {
    pos = 0;
    if (index < 1 || index > Lib_generic::l_generic.Name_cnt) return;
    const Libconst::TComp& c = generic_comp(index);
    for (int32_t k = 1; k <= Libconst::TPins_count; ++k) {
        if (c.P[static_cast<size_t>(k)] == pin) {
            pos = k;
            return;
        }
    }
}

void Replace_Inverted_and_NameTab(Tnetmain& net, int32_t& count) {
    for (int32_t L = 1; L < component_end(); ++L) {
        Tnetline* nl = net.netline(L);
        if (nl == nullptr) continue;
        int32_t row = generic_row(*nl);
        if (row < 0) continue;
        const Libconst::TComp& comp = generic_comp(row);
        int32_t t = exact_table_row(table_name(comp.Name));
        if (t == 0) continue;
        const Lib_fpga::TNameReplTabEntry& entry = Lib_fpga::NameReplTab[static_cast<size_t>(t)];
        // Writing the primitive word marks the line as mapped. generic_row then rejects it, so a
        // second run cannot toggle the same pins again.
        type_word(*nl) = prim_word(entry.func);
        set_special_comp(L, entry.special_comp);
        if (!(entry.Op & 8)) continue;
        // The pin list ends at its first empty name. Each listed pin is inverted, and count rises
        // per pin, not per component.
        for (size_t k = 1; k < entry.P.size() && !entry.P[k].empty(); ++k) {
            int32_t pos = 0;
            SearchTables(row, entry.P[k], pos);
            if (pos == 0) {
                Console::writeln();
                Caeconst::halt_internal("FATAL ERROR: Pin " + entry.P[k] + " not found in NameTab!");
            }
            Tnetline& S = *net.netline(L);
            // Positions beyond the inputs are outputs: in a cell with two inputs, position 3 is
            // output 1. An output is inverted through Invert_Output, an input simply by toggling
            // its own reference.
            if (pos > comp.Inp) {
                Invert_Output(net, S, pos - comp.Inp);
                if (!Newnet::state.quiet)
                    Newnet::Write_out("Component " + name7(comp.Name) + " net " + Strings_::fstr(L) +
                                      " output inverted.\n\r");
            } else {
                S[static_cast<size_t>(pos)] = toggled(S[static_cast<size_t>(pos)]);
            }
            ++count;
        }
    }
}

void Invert_Inputs(Tnetline& nl) {
    for (int32_t k = 1; k <= nl[0]; ++k) nl[static_cast<size_t>(k)] = toggled(nl[static_cast<size_t>(k)]);
}

// Rewrites a gate without changing its function: OR(a, b) equals not AND(not a, not b), and the
// reverse. False means that the line was left as it was.
bool Invert_deMorgan(Tnetmain& net, Tnetline& nl) {
    int32_t& w = type_word(nl);
    if (w >= 0) return false;  // a generic cell, not a gate of the table
    int32_t kind = 0;
    const int32_t code = TabIndex(w, kind);
    // An EXO has no counterpart to change into. Inverting one input and the output cancels out, so
    // its code stays and one input is enough.
    if (code == c_EXO) {
        if (nl[0] < 1) return false;
        nl[1] = toggled(nl[1]);
        Invert_Output(net, nl, 1);
        return true;
    }
    if (code != c_OR && code != c_AN) return false;
    Invert_Inputs(nl);
    Invert_Output(net, nl, 1);
    // Only the low eight bits hold the code replaced here; the other bits of the type word are
    // kept.
    w = static_cast<int32_t>((static_cast<uint32_t>(w) & ~0xFFu) | static_cast<uint32_t>(code == c_OR ? c_AN : c_OR));
    return true;
}

}  // namespace Reduce
