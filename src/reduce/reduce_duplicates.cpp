// Merging of components that compute the same function of the same signals,
// or its complement: the lower line is kept and takes over the sinks.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_generic.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "reduce/reduce_internal.h"

namespace Reduce {

using namespace detail;
using Fpga_utils::line;

namespace {

constexpr int32_t max_compared_inputs = 20;

enum class Mode { none, ordered, unordered_equal, unordered_complement, polarity_free };

bool is_gate(const Type& t) { return t.kind == 1 && (t.index == c_OR || t.index == c_AN || t.index == c_EXO); }

Mode mode_of(const Type& c, const Type& d) {
    if (is_gate(c) && is_gate(d)) {
        if (c.index == d.index) return c.index == c_EXO ? Mode::polarity_free : Mode::unordered_equal;
        if (c.index != c_EXO && d.index != c_EXO) return Mode::unordered_complement;
        return Mode::none;
    }
    if (is_gate(c) || is_gate(d)) return Mode::none;
    return c.kind == d.kind && c.index == d.index ? Mode::ordered : Mode::none;
}

// Input slots 1..n of a netline; element 0 holds n.
using Inputs = std::span<const int32_t>;

Inputs inputs_of(const Tnetline& nl) { return Inputs(nl.data(), static_cast<size_t>(nl[0]) + 1); }

// Each input of p matched with a different input of q. flip toggles the
// inversion of p's inputs before the comparison; with any_polarity the
// inversion is ignored and opposite := number of pairs of opposite polarity.
bool unordered_match(Inputs p, Inputs q, bool flip, bool any_polarity, int32_t& opposite) {
    std::array<bool, max_compared_inputs + 1> used{};
    opposite = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        const int32_t want = flip ? toggled(p[i]) : p[i];
        size_t hit = 0;
        for (size_t j = 1; j < q.size() && hit == 0; ++j) {
            if (used[j]) continue;
            if (q[j] == want || (any_polarity && same_apart_from_inversion(q[j], want))) hit = j;
        }
        if (hit == 0) return false;
        used[hit] = true;
        if (q[hit] != want) ++opposite;
    }
    return true;
}

// The complement forms of the multiplexers: inverted data with the same
// select, or (DS) the inverted select with swapped inverted data.
bool mux_complement(Inputs p, Inputs q, int32_t code) {
    if (code == c_DS && p.size() == 4) {
        if (q[1] == p[1] && q[2] == toggled(p[2]) && q[3] == toggled(p[3])) return true;
        return q[1] == toggled(p[1]) && q[2] == toggled(p[3]) && q[3] == toggled(p[2]);
    }
    if (code == c_DS4 && p.size() == 7) {
        if (q[1] != p[1] || q[2] != p[2]) return false;
        for (size_t k = 3; k <= 6; ++k)
            if (q[k] != toggled(p[k])) return false;
        return true;
    }
    return false;
}

// compare_inputs_ref: true when d computes c's function (inverted: its complement).
bool compare_inputs_ref(Inputs p, Inputs q, Mode mode, const Type& d, bool& inverted_out) {
    inverted_out = false;
    int32_t opposite = 0;
    switch (mode) {
    case Mode::ordered:
        if (std::equal(p.begin(), p.end(), q.begin(), q.end())) return true;
        if (d.kind == 1 && mux_complement(p, q, d.index)) {
            inverted_out = true;
            return true;
        }
        return false;
    case Mode::unordered_equal:
        return unordered_match(p, q, false, false, opposite);
    case Mode::unordered_complement:
        inverted_out = true;
        return unordered_match(p, q, true, false, opposite);
    case Mode::polarity_free:
        if (!unordered_match(p, q, false, true, opposite)) return false;
        inverted_out = (opposite % 2) != 0;
        return true;
    case Mode::none:
        break;
    }
    return false;
}

// IO cells and hard blocks are never merged: a pad or a parameter set would
// be lost with the removed line.
bool never_merged(const Type& t) {
    if (t.kind == 1) return t.index >= c_ADDF && t.index <= 33;
    if (t.kind != 0 || t.index < 1 || t.index > Lib_generic::l_generic.Name_cnt) return true;
    const Libconst::TComp& comp = Lib_generic::l_generic.NameTab[static_cast<size_t>(t.index)][0];
    return (comp.Op & (0x40 | 0x80)) != 0 || comp.Gc == 0;
}

bool io_flip_flop(int32_t L) {
    const auto& list = state.FFs_GPIO_arr;
    if (list.size() < 2 || list[0] <= 0) return false;
    const int32_t at = search_int(list, L);
    return at >= 1 && static_cast<size_t>(at) < list.size() && list[static_cast<size_t>(at)] == L;
}

bool kept_apart(int32_t c, int32_t d, const Type& dt) {
    if (never_merged(dt)) return true;
    if (dt.kind == 1 && dt.index >= c_D && dt.index <= 15 && (io_flip_flop(c) || io_flip_flop(d))) return true;
    if (carry_marked(d)) return true;
    if (element_place_attrib(d) & 0x80000) return true;
    return element_FF_init(d) != element_FF_init(c);
}

bool skipped_candidate(Tnetmain& net, int32_t c, const Tnetline& nl) {
    if (nl[0] < 2 || nl[0] > max_compared_inputs || check_comb_loop(net, c)) return true;
    const Type t = type_of(nl);
    if (t.kind == 0) {
        const std::string& name = generic_name(t.index);
        return name == "ODDR" || name == "IDDR";
    }
    return t.kind == 1 && (t.index == c_L2T4 || t.index == c_L2T5);
}

// The driver whose fan-out is searched for partners: the one of c's inputs
// with the fewest entries. 0 when c cannot have a partner.
int32_t search_driver(Tnetmain& net, const Tnetline& nl) {
    int32_t best = 0;
    int32_t best_count = 12;
    for (int32_t k = 1; k <= nl[0]; ++k) {
        const int32_t r = nl[static_cast<size_t>(k)];
        if (!is_driver_ref(r)) continue;
        const Tnetline* D = net.netline(line(r));
        const int32_t count = D == nullptr ? 0 : fanout_entries(*D, 11);
        if (count < 2) return 0;
        if (count < best_count) {
            best_count = count;
            best = line(r);
        }
    }
    return best;
}

void merge(Tnetmain& net, int32_t c, int32_t d, bool complement, int32_t& count, T2lintarr& cross) {
    if (complement) Invert_Output(net, *net.netline(d), 1);
    const int32_t outputs = Newnet::Cnt_out(net.netline(c));
    for (int32_t i = 1; i <= outputs; ++i) Move_Output_append(net, d, i, c, i, outputs);
    Tnetline& dn = *net.netline(d);
    for (int32_t k = 1; k <= dn[0]; ++k) Delete_input_ref(net, dn, k);
    Newnet::Del_net_line(net, d);
    if (!Newnet::state.quiet)
        Newnet::Write_out("Component " + Strings_::fstr(c) + " and " + Strings_::fstr(d) + " have the same function, " +
                          Strings_::fstr(d) + " deleted.\n\r");
    cross[0].first += 1;
    cross.emplace_back(c, d);
    ++count;
}

}  // namespace

void Delete_double_function(Tnetmain& net, int32_t& count, T2lintarr& cross) {
    if (cross.empty()) cross.emplace_back(0, 0);
    for (int32_t c = 1; c < component_end(); ++c) {
        const Tnetline* cn = net.netline(c);
        if (cn == nullptr || skipped_candidate(net, c, *cn)) continue;
        const int32_t D = search_driver(net, *cn);
        if (D == 0) continue;
        const Type ct = type_of(*cn);
        const Inputs p = inputs_of(*cn);
        // The walk ends at the first merge, so the driver's list is not edited under it.
        int32_t partner = 0;
        bool complement = false;
        const Tnetline& Dn = *net.netline(D);
        size_t k = static_cast<size_t>(Dn[0]) + 3;
        while (partner == 0 && k < Dn.size() && Dn[k] != -4) {
            if (Dn[k] == -2) {
                k += 3;
                continue;
            }
            const int32_t d = line(Dn[k++]);
            const Tnetline* dn = d > c && d < component_end() ? net.netline(d) : nullptr;
            if (dn == nullptr || (*dn)[0] != (*cn)[0]) continue;
            const Type dt = type_of(*dn);
            const Mode mode = mode_of(ct, dt);
            if (mode == Mode::none || !compare_inputs_ref(p, inputs_of(*dn), mode, dt, complement)) continue;
            if (check_comb_loop(net, d) || kept_apart(c, d, dt)) continue;
            partner = d;
        }
        if (partner != 0) merge(net, c, partner, complement, count, cross);
    }
    dump(net, "_double_func");
}

}  // namespace Reduce
