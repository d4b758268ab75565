// IO buffers of ISE netlists: the vendor buffers at the ports become the
// fabric's IO cells, and the two halves of a differential pad pair one cell.
#include <string>
#include <utility>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "convert/_lib_x_convert.h"
#include "convert/fkt_ag.h"
#include "convert/fpga_convert.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_convert {

namespace {

using Fpga_utils::inv_bit;


TComponent& comp_of(uint64_t c) { return state.array_comp[static_cast<size_t>(c)]; }

// Entries first .. end - 1 of a wire-sorted copy that carry wire w.
struct Range {
    size_t first = 0;
    size_t end = 0;
    bool empty() const { return first == end; }
};

Range on_wire(const std::vector<Twire>& sorted, const std::string& w) {
    const int32_t f = Fkt_ag::BINAERSUCHE(sorted, w);
    if (f < 0) return {};
    Range r{static_cast<size_t>(f), static_cast<size_t>(f)};
    while (r.end < sorted.size() && sorted[r.end].wire == w) ++r.end;
    return r;
}

// The component of the first entry in r whose type contains one of the
// parts; 0 when none does.
uint64_t first_typed(const std::vector<Twire>& sorted, Range r, const char* part, const char* other = nullptr) {
    for (size_t k = r.first; k < r.end; ++k) {
        const std::string& typ = comp_of(sorted[k].comp).typ;
        if (Strings_::contains(typ, part) || (other != nullptr && Strings_::contains(typ, other))) return sorted[k].comp;
    }
    return 0;
}

// Entries of component c in a component-ordered array (first .. end - 1).
Range of_comp(const std::vector<Twire>& arr, uint64_t c) {
    const int32_t f = Fkt_ag::BINAERSUCHE_KOMP(arr, c);
    if (f < 0) return {};
    Range r{static_cast<size_t>(f), static_cast<size_t>(f)};
    while (r.end < arr.size() && arr[r.end].comp == c) ++r.end;
    return r;
}

// The fabric type of a vendor buffer; a type without one is kept, as no
// library position exists for an empty type.
void to_fabric_type(TComponent& c, bool relocate) {
    const std::string alias = Comp_Alias(c.typ);
    if (alias.empty()) return;
    c.typ = alias;
    if (!relocate) return;
    const int32_t pos = GETKOMPPOS(alias, Lib_x_convert::state.l_X_CONVERT);
    if (pos >= 0) c.index = pos;
}

// Pull cells among the drivers of a port become ".PULL" parameters of buf.
void add_pulls(Range drivers, uint64_t buf) {
    const auto& sorted = state.array_aus_sort;
    for (size_t k = drivers.first; k < drivers.end; ++k) {
        const std::string& typ = comp_of(sorted[k].comp).typ;
        if (typ != "X_PU" && typ != "X_PD") continue;
        TParam& p = Param_ptr(static_cast<int32_t>(buf));
        p.typ_str = ".PULL";
        p.wert_str = typ == "X_PU" ? "PU" : "PD";
    }
}

// The pair entry that a half with input buffer ibf completes, or 0.
size_t pair_of(int32_t ibf) {
    auto& arr = state.LVDS_arr;
    for (size_t k = 1; k <= static_cast<size_t>(arr[0].obf1); ++k)
        if (arr[k].ibf == ibf && arr[k].obf2 == 0) return k;
    return 0;
}

void combine_inout(const std::string& P, Range drivers, Range sinks, uint64_t& remembered) {
    auto& st = state;
    const uint64_t obuf = first_typed(st.array_aus_sort, drivers, "BUF");
    if (obuf == 0) return;
    TComponent& ob = comp_of(obuf);
    if (ob.typ == "X_OBUFT" && Strings_::contains(ob.name, "OBUFTDS")) ob.typ = "X_OBUFTDS";
    const bool diff = ob.typ == "X_OBUFTDS";
    ob.typ = diff ? "X_LVIOBF" : "X_IOBF";
    to_fabric_type(ob, true);

    // The buffer's outputs become the pad outputs of the combined cell.
    const Range outs = of_comp(st.array_aus, obuf);
    for (size_t k = outs.first; k < outs.end; ++k) {
        Twire& w = st.array_aus[k];
        if (!diff) {
            w.einaus = 2;
            break;
        }
        if (w.pinname == "O") w.einaus = 2;
        else if (w.pinname == "OB") w.einaus = 3;
    }
    add_pulls(drivers, obuf);

    uint64_t ibuf = first_typed(st.array_ein_sort, sinks, "BUF", "IBF");
    if (ibuf != 0) {
        TComponent& ib = comp_of(ibuf);
        if (diff && Strings_::contains(ib.name, "IBUFDS_SLAVEBUF_DIFFIN") && ib.typ == "X_BUF") {
            // The slave buffer reads the pad of the previous half.
            const Range slave = of_comp(st.array_ein, ibuf);
            if (!slave.empty()) st.array_ein[slave.first].wire.clear();
            const auto& pairs = st.LVDS_arr;
            if (pairs[0].obf1 > 0) {
                const Range first = of_comp(st.array_ein, static_cast<uint64_t>(pairs.back().obf1));
                if (!first.empty()) st.array_ein[first.first].wire = P + "#_I";
            }
            ibuf = remembered;
            st.is_ISE_Series7 = true;
        }
        if (diff) remembered = ibuf;
        if (ibuf != 0) to_fabric_type(comp_of(ibuf), false);
    }
    if (diff) {
        auto& pairs = st.LVDS_arr;
        if (const size_t k = pair_of(static_cast<int32_t>(ibuf)); k > 0) {
            pairs[k].obf2 = static_cast<int32_t>(obuf);
        } else {
            pairs.push_back({static_cast<int32_t>(obuf), 0, static_cast<int32_t>(ibuf)});
            pairs[0].obf1 = static_cast<int32_t>(pairs.size()) - 1;
        }
    }

    // The input buffer moves into the combined cell.
    const Range ins = ibuf == 0 ? Range{} : of_comp(st.array_ein, ibuf);
    if (!ins.empty()) {
        for (size_t k = ins.first; k < ins.end; ++k) {
            Twire& w = st.array_ein[k];
            if (!diff) {
                w.pinname = "IS";
                w.einaus = 3;
            } else if (w.pinname == "I") {
                w.pinname = "IS";
                w.einaus = 3;
            } else if (w.pinname == "IB") {
                w.pinname = "ISB";
                w.einaus = 4;
            } else {
                continue;
            }
            w.comp = obuf;
            w.wire += "#_I";
            if (!diff) break;
        }
        comp_of(ibuf).use = 0;
        const Range y = of_comp(st.array_aus, ibuf);
        if (!y.empty()) {
            Twire& w = st.array_aus[y.first];
            w.pinname = "Y";
            w.einaus = 1;
            w.comp = obuf;
        }
    }
    Fkt_ag::SORT_comp(st.array_ein);
    Fkt_ag::SORT_comp(st.array_aus);
}

}  // namespace

void COMBINE_PAD2BUFFER() {
    auto& st = state;
    uint64_t remembered = 0;  // input buffer of the last differential inout port
    for (size_t i = 1; i < st.array_signal.size(); ++i) {
        const auto& port = st.array_signal[i];
        const std::string P = resolved_wire(port.signal);
        const Range drivers = on_wire(st.array_aus_sort, P);
        const Range sinks = on_wire(st.array_ein_sort, P);
        switch (port.einaus) {
            case 0: {
                const uint64_t obuf = first_typed(st.array_aus_sort, drivers, "BUF");
                if (obuf == 0) break;
                to_fabric_type(comp_of(obuf), true);
                add_pulls(drivers, obuf);
                break;
            }
            case 1: {
                const uint64_t ibuf = first_typed(st.array_ein_sort, sinks, "BUF");
                if (ibuf != 0) to_fabric_type(comp_of(ibuf), true);
                break;
            }
            case 3:
                if (!drivers.empty() && !sinks.empty()) combine_inout(P, drivers, sinks, remembered);
                break;
            default: break;
        }
    }
}

namespace {

using Caeconst::Tnetline;
using Caeconst::Tnetmain;

int32_t with_bit(int32_t r, uint32_t bit) {
    return static_cast<int32_t>((static_cast<uint32_t>(r) & ~inv_bit) | bit);
}
uint32_t bit_of(int32_t r) { return static_cast<uint32_t>(r) & inv_bit; }
bool complementary(int32_t a, int32_t b) { return (static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b)) == inv_bit; }

// Cell name of a line from its type word's library position.
std::string cell_name(const Tnetline& nl) {
    const auto& lib = Lib_x_convert::state.l_X_CONVERT;
    const uint32_t q = static_cast<uint32_t>(nl[static_cast<size_t>(nl[0]) + 2]) >> 16;
    if (q == 0 || q > static_cast<uint32_t>(lib.Name_cnt)) return {};
    return lib.NameTab[q][0].Name;
}

// Number of fan-out entries of output group 1.
int32_t sinks_of_first(const Tnetline& nl) {
    int32_t n = 0;
    for (size_t k = static_cast<size_t>(nl[0]) + 3; k < nl.size() && nl[k] != -2 && nl[k] != -4; ++k) ++n;
    return n;
}

void delete_line(Tnetmain& net, int32_t L) {
    Caeconst::TPnetline held = net[L].p;
    for (int32_t k = 1; k <= (*held)[0]; ++k) Reduce::Delete_input_ref(net, *held, k);
    Newnet::Del_net_line(net, L);
}

// Instance name of a component line (its index in array_comp).
std::string instance_name(int32_t L) {
    const auto& comps = state.array_comp;
    if (L <= 0 || static_cast<size_t>(L) >= comps.size()) return std::to_string(L);
    const std::string& name = comps[static_cast<size_t>(L)].name;
    return name.substr(0, name.find_last_not_of(' ') + 1);  // escaped names end in a blank
}

// Replaces two flip-flops of complementary data that drive the halves by
// the first one; B's data then reads it with the value B read before. False
// when the pair's flip-flops are not complementary or the second drives more.
bool merge_flipflops(Tnetmain& net, Tnetline& A, Tnetline& B) {
    const int32_t d1 = Fpga_utils::line(A[1]);
    const int32_t d2 = Fpga_utils::line(B[1]);
    if (d1 <= 0 || d2 <= 0) return true;
    Tnetline* F1 = net.netline(d1);
    Tnetline* F2 = net.netline(d2);
    if (F1 == nullptr || F2 == nullptr || cell_name(*F1) != "DRSE" || cell_name(*F2) != "DRSE") return true;
    if ((*F1)[0] < 3 || (*F2)[0] < 3 || !complementary((*F1)[3], (*F2)[3])) return false;
    if (sinks_of_first(*F2) != 1) return false;
    uint32_t b_bit = bit_of(B[1]);
    if (state.is_ISE_Series7) {
        b_bit ^= inv_bit;  // the first flip-flop holds the complement of the second
    } else {
        // The first flip-flop takes the second one's data; A reads it inverted.
        (*F1)[3] = static_cast<int32_t>(static_cast<uint32_t>((*F1)[3]) ^ inv_bit);
        A[1] = static_cast<int32_t>(static_cast<uint32_t>(A[1]) ^ inv_bit);
        b_bit = bit_of(B[1]);
    }
    delete_line(net, d2);
    B[1] = with_bit(A[1], b_bit);
    return true;
}

}  // namespace

void correct_LVDS_IOBF() {
    auto& st = state;
    Tnetmain& net = *st.Net;
    const auto& pairs = st.LVDS_arr;
    for (size_t k = 1; k <= static_cast<size_t>(pairs[0].obf1); ++k) {
        const int32_t obf1 = pairs[k].obf1;
        const int32_t obf2 = pairs[k].obf2;
        if (obf1 <= 0 || obf2 <= 0 || obf1 == obf2) continue;
        Caeconst::TPnetline a = net[obf1].p;
        Caeconst::TPnetline b = net[obf2].p;
        if (!a || !b || (*a)[0] < 1 || (*b)[0] < 1) continue;
        Tnetline& A = *a;
        Tnetline& B = *b;
        if (!complementary(A[1], B[1]) && !merge_flipflops(net, A, B)) {
            // Joining would change what the pads show; the pair keeps both
            // halves and the remaining pairs are still joined.
            Console::writeln("WARNING: LVDS pair " + instance_name(obf1) + ", " + instance_name(obf2) +
                             " not joined: its halves are not driven by one signal and its complement");
            continue;
        }
        if (st.is_ISE_Series7) {
            // O stays with the first half's pad, OB takes the second's.
            Reduce::Move_Output(net, obf2, 2, obf1, 3);
        } else {
            // O takes the second half's pad, so the cell's data is the
            // second half's; OB, its complement, takes the first half's pad.
            const int32_t r = B[1];
            Reduce::Delete_input_ref(net, A, 1);
            Reduce::Delete_input_ref(net, B, 1);
            B[1] = 0;
            Reduce::Insert_Pinref(net, *net[obf1].p, 1, r);
            Reduce::Move_Output(net, obf1, 2, obf1, 3);
            Reduce::Move_Output(net, obf2, 2, obf1, 2);
        }
        delete_line(net, obf2);
    }
}

}  // namespace Fpga_convert
