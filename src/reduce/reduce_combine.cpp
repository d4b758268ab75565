// Gate combining: a gate is absorbed into the gates it drives when they
// compute the same associative function, so cascades become wide gates.
#include <algorithm>
#include <string>

#include "common/fpga_utils.h"
#include "netlist/_lib_fpga.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "reduce/reduce_internal.h"

namespace Reduce {

using namespace detail;
using Fpga_utils::line;

int32_t Fan_Out(Tnetmain& net, int32_t L, int32_t& pos, int32_t /*index*/, int32_t /*kind*/) {
    Tnetline* nl = net.netline(L);
    if (nl == nullptr) return 0;
    uint32_t result = 0;
    const size_t n = static_cast<size_t>((*nl)[0]);
    for (size_t k = n + 3; k < nl->size() && (*nl)[k] != -2 && (*nl)[k] != -4; ++k) {
        const int32_t M = line((*nl)[k]);
        if (M < component_end()) {
            ++result;
            pos = static_cast<int32_t>(k);
        } else if (is_port_line(net, M)) {
            result |= inv_bit;
        }
    }
    return static_cast<int32_t>(result);
}

namespace {

enum class Change { none, all_inputs, input1 };

bool combinable(const Type& t) {
    return t.kind == 1 && t.index >= 1 && t.index <= Lib_fpga::NameReplTab_count &&
           (Lib_fpga::NameReplTab[static_cast<size_t>(t.index)].Op & 0x10) != 0;
}

// Open inputs in the middle of a gate would be filled by the merge; such
// gates are left alone.
bool has_open_input(const Tnetline& nl) {
    for (int32_t k = 1; k <= nl[0]; ++k)
        if (nl[static_cast<size_t>(k)] == 0) return true;
    return false;
}

// Whether a driver gate of code dc can be absorbed into this sink, and the
// change the driver needs first.
bool qualifies(int32_t dc, const Type& sink, bool inv, Change& change) {
    if (sink.kind != 1) return false;
    change = Change::none;
    if (sink.index == dc && !inv) return true;
    if (!inv) return false;
    if ((dc == c_AN && sink.index == c_OR) || (dc == c_OR && sink.index == c_AN)) {
        change = Change::all_inputs;
        return true;
    }
    if (dc == c_EXO && sink.index == c_EXO) {
        change = Change::input1;
        return true;
    }
    return false;
}

// Applying the change twice undoes it.
void apply(Tnetline& nl, Change change) {
    if (change == Change::all_inputs) Invert_Inputs(nl);
    if (change == Change::input1) nl[1] = toggled(nl[1]);
}

// The input of sink s that the driver entry e names, when it reads line L
// and no other input of s does.
bool sole_reader(Tnetmain& net, int32_t s, int32_t e, int32_t L) {
    const Tnetline* sn = net.netline(s);
    if (sn == nullptr || line(e) != s) return false;
    const int32_t p = Fpga_utils::Pin(e & 0x1FF);
    if (p > (*sn)[0]) return false;
    int32_t readers = 0;
    for (int32_t k = 1; k <= (*sn)[0]; ++k) {
        const int32_t r = (*sn)[static_cast<size_t>(k)];
        if (is_driver_ref(r) && line(r) == L) ++readers;
    }
    const int32_t r = (*sn)[static_cast<size_t>(p)];
    return readers == 1 && is_driver_ref(r) && line(r) == L;
}

}  // namespace

void Replace_Gates(Tnetmain& net, int32_t limit, int32_t& deleted, int32_t& combined, bool with_xor,
                   const std::function<bool(int32_t)>& narrow) {
    for (int32_t L = 1; L < component_end(); ++L) {
        Tnetline* nl = net.netline(L);
        if (nl == nullptr) continue;
        const Type t = type_of(*nl);
        if (!with_xor && t.kind == 1 && t.index == c_EXO) continue;
        if (check_comb_loop(net, L)) continue;
        if (!combinable(t) || has_open_input(*nl)) continue;
        if (!state.logic_expand_gates) {
            int32_t pos = 0;
            const int32_t n = Fan_Out(net, L, pos, t.index, t.kind);
            if (n < 1 || n > state.FO_gates) continue;
        }
        size_t cursor = static_cast<size_t>((*nl)[0]) + 3;
        for (;;) {
            Tnetline& D = *net.netline(L);
            if (cursor >= D.size() || D[cursor] == -2 || D[cursor] == -4) break;
            const int32_t e = D[cursor];
            const int32_t s = line(e);
            Tnetline* sn = s < component_end() && s != L ? net.netline(s) : nullptr;
            Change change = Change::none;
            if (sn == nullptr || has_open_input(*sn) || check_comb_loop(net, s) ||
                !qualifies(t.index, type_of(*sn), inverted((*sn)[static_cast<size_t>(Fpga_utils::Pin(e & 0x1FF))]),
                           change) ||
                D[0] + (*sn)[0] - 1 > (narrow && narrow(s) ? std::min(limit, 8) : limit)) {
                ++cursor;
                continue;
            }
            apply(D, change);
            int32_t unused_inputs = 0;
            int32_t unused_gates = 0;
            Merge_AND_OR_EXO(net, s, type_of(*sn).index, unused_inputs, unused_gates);
            // The simplification may have removed the sink or its reading of
            // the driver; then the pair is left alone.
            Tnetline& D2 = *net.netline(L);
            if (cursor >= D2.size() || D2[cursor] < 0 || !sole_reader(net, s, D2[cursor], L)) {
                apply(D2, change);
                break;
            }
            const int32_t entry = D2[cursor];
            MergeGate(net, L, s);
            const bool removed = Delete_output(net, L, entry);
            ++combined;
            if (removed) {
                ++deleted;
                report_deleted(L);
                break;
            }
            apply(*net.netline(L), change);
        }
    }
}

}  // namespace Reduce
