/*
 * Runs two netlist snapshots side by side and searches for an input vector on which their output
 * ports differ. The search in equivalent starts from zeroed registers and follows each new pair of
 * register states, asking one Machine per snapshot for outputs and next states. A Machine pulls
 * values backwards from a port or register input through its drivers, stopping at input ports,
 * constants and stored register bits. Gate functions are chosen by the base name that cell_of
 * derives from a line's type word. Whatever cannot be simulated is thrown as an exception, and
 * equivalent turns it into its result text.
 */
#include "reduce/reduce_sim.h"

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <stdexcept>
#include <vector>

#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace TestReduce {

using Caeconst::Tnetline;
using Caeconst::Tnetmain;

// The line ranges come from the global Newnet state, so the snapshot must be taken while that
// state still describes this net. Later edits to the netlines do not reach the copies.
Snapshot snapshot(const Tnetmain& net) {
    Snapshot s;
    s.firstsignetindex = Newnet::state.firstsignetindex;
    s.endnetindex = Newnet::state.endnetindex;
    for (int32_t L = 1; L < net.size(); ++L)
        if (const Tnetline* nl = net.netline(L)) s.net[L].p = std::make_shared<Tnetline>(*nl);
    return s;
}

namespace {

using Bits = std::vector<bool>;

// The cell of a component line: its base name and pin names (inputs first).
struct Cell {
    std::string name;
    std::vector<std::string> pins;  // pins[k] names input k (1-based); pins[0] unused; inputs only
};

// Cuts the trailing digits so that sizes of one gate share a name: AN4 becomes AN, D2 becomes D,
// and DS4T1 becomes DS4T because only the end is cut. Names containing L2 stay whole.
std::string strip_digits(const std::string& name) {
    if (name.find("L2") != std::string::npos) return name;
    size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
    return name.substr(0, end);
}

// A netline holds its input count in element 0, the inputs from element 1 and the type word two
// places behind the last input. TabIndex tells which table that word refers to, and the name and
// pins are then taken from there.
Cell cell_of(const Tnetline& nl) {
    int32_t kind = 0;
    const int32_t index = Reduce::TabIndex(nl[static_cast<size_t>(nl[0]) + 2], kind);
    Cell c;
    c.pins.assign(1, "");
    if (kind == 2) {
        c.name = "KPE" + std::to_string(index & 0x3F);  // combinational kind in the low six bits
        for (int32_t k = 1; k <= nl[0]; ++k) c.pins.push_back("IN" + std::to_string(k));
    } else if (kind == 1) {
        if (index < 1 || index > 42) throw std::runtime_error("no table row " + std::to_string(index));
        // With five inputs, row 11 turns into 13 and row 12 into 14.
        int32_t row = index;
        // Five-input enable variants of DRS and DLTRS have rows of their own.
        if (nl[0] == 5 && (index == 11 || index == 12)) row = index + 2;
        const auto& r = Lib_fpga::NameReplTab[static_cast<size_t>(row)];
        c.name = r.repl_name.empty() ? r.Name : r.repl_name;
        // The list ends at the first unnamed pin, so it can be shorter than the line's real input
        // count. next_state relies on this to recognise an added enable.
        for (size_t k = 1; k < r.P.size() && !r.P[k].empty() && k <= r.Inp; ++k) c.pins.push_back(r.P[k]);
    } else {
        // An index outside the table makes at() throw, which equivalent reports as a difference.
        const auto& comp = Lib_generic::l_generic.NameTab.at(static_cast<size_t>(index))[0];
        c.name = strip_digits(comp.Name);
        for (size_t k = 1; k <= static_cast<size_t>(comp.Inp) && !comp.P[k].empty(); ++k) c.pins.push_back(comp.P[k]);
    }
    return c;
}

// Expects base names as cell_of returns them. A storage cell not listed here gets no state bit and
// ends in evaluate's "cannot simulate" error.
bool is_register(const std::string& name) {
    static const std::set<std::string> regs{"D",  "DN",   "DR",   "DST",   "DRS",    "DRSE", "DE",
                                            "DRE", "JK",  "JKR",  "JKRS",  "DLT",    "DXLT", "DLTR",
                                            "DLTRS", "DLTRSE"};
    return regs.count(name) != 0;
}

// Simulates one snapshot, to which it keeps a reference, so the snapshot must outlive it. Ports
// and registers are collected in ascending line order, and that order gives the positions in the
// bit vectors.
class Machine {
public:
    explicit Machine(const Snapshot& s) : s_(s) {
        for (int32_t L = 1; L <= s.endnetindex; ++L) {
            const Tnetline* nl = s.net.netline(L);
            if (nl == nullptr) continue;
            // A firstsignetindex of 0 means there are no port lines, and each occupied line is
            // then treated as a component.
            if (L >= s.firstsignetindex && s.firstsignetindex > 0) {
                ((*nl)[0] == 0 ? inputs_ : outputs_).push_back(L);
            } else if (is_register(cell_of(*nl).name)) {
                reg_index_[L] = regs_.size();
                regs_.push_back(L);
            }
        }
    }

    size_t n_inputs() const { return inputs_.size(); }
    size_t n_outputs() const { return outputs_.size(); }
    size_t n_regs() const { return regs_.size(); }

    // Port values and next register state.
    void step(const Bits& in, const Bits& state, Bits& out, Bits& next) {
        // The values hold for one input vector and one state, so the memo must be emptied before
        // anything is read. Next states are computed from the old state alone, which makes the
        // registers switch together.
        in_ = &in;
        state_ = &state;
        memo_.clear();
        out.clear();
        for (int32_t L : outputs_) out.push_back(ref_value(line(L)[1]));
        next.clear();
        for (int32_t L : regs_) next.push_back(next_state(L));
    }

private:
    const Tnetline& line(int32_t L) const {
        const Tnetline* nl = s_.net.netline(L);
        if (nl == nullptr) throw std::runtime_error("reference to free line " + std::to_string(L));
        return *nl;
    }

    bool ref_value(int32_t r) {
        if (r == 0) return false;
        const bool inv = (static_cast<uint32_t>(r) & 0x80000000u) != 0;
        if ((r & 0x7FFFFFFF) == 16) return inv;
        return output(Fpga_utils::line(r), Fpga_utils::Pin(r & 0x1FF)) != inv;
    }

    bool output(int32_t L, int32_t pin) {
        if (s_.firstsignetindex > 0 && L >= s_.firstsignetindex) {
            for (size_t k = 0; k < inputs_.size(); ++k)
                if (inputs_[k] == L) return (*in_)[k];
            throw std::runtime_error("read of output port line " + std::to_string(L));
        }
        // A register answers from the stored state without looking at its inputs, so feedback
        // through it ends here. Pin 1 gives the stored bit, another pin its complement.
        if (auto it = reg_index_.find(L); it != reg_index_.end()) {
            const bool q = (*state_)[it->second];
            return pin == 1 ? q : !q;
        }
        const auto key = std::make_pair(L, pin);
        if (auto it = memo_.find(key); it != memo_.end()) {
            if (it->second < 0) throw std::runtime_error("combinational loop at line " + std::to_string(L));
            return it->second != 0;
        }
        // The mark must be set before the recursion. If evaluating the inputs leads back to this
        // same output, the -1 is found and reported as a loop instead of recursing without end.
        memo_[key] = -1;
        const bool v = evaluate(L, pin);
        memo_[key] = v ? 1 : 0;
        return v;
    }

    bool evaluate(int32_t L, int32_t pin) {
        const Tnetline& nl = line(L);
        const Cell c = cell_of(nl);
        const int32_t n = nl[0];
        auto in = [&](int32_t k) { return ref_value(nl[static_cast<size_t>(k)]); };
        // Open inputs of a gate are slots without a signal: they do not take part.
        auto open = [&](int32_t k) { return nl[static_cast<size_t>(k)] == 0; };
        // True when each connected input equals want. With no connected input it is true as well,
        // so such an AN gives 1 and such an OR gives 0.
        auto all = [&](bool want) {
            for (int32_t k = 1; k <= n; ++k)
                if (!open(k) && in(k) != want) return false;
            return true;
        };
        auto parity = [&]() {
            bool p = false;
            for (int32_t k = 1; k <= n; ++k) p = p != (!open(k) && in(k));
            return p;
        };
        const std::string& f = c.name;
        if (f == "AN") return all(true);
        if (f == "NA") return !all(true);
        if (f == "OR") return !all(false);
        if (f == "NO") return all(false);
        if (f == "EXO" || f == "XO") return parity();
        if (f == "EXN") return !parity();
        if (f == "DS") return in(1) ? in(2) : in(3);
        if (f == "DSN") return !(in(1) ? in(2) : in(3));
        // Inputs 1 and 2 form the select number, with input 1 as the low bit, and the data starts
        // at input 3. With input 1 at 0 and input 2 at 1, input 5 is passed on.
        if (f == "DS4" || f == "DS4T") return in(3 + (in(1) ? 1 : 0) + (in(2) ? 2 : 0));
        if (f == "NIN") return in(1);
        if (f == "INV") return !in(1);
        // Output 2 is the constant 1, output 1 the constant 0.
        if (f == "POWER") return pin == 2;
        if (f == "ADDF") {
            // Output 1 is the carry and output 2 the sum bit: inputs 1, 1, 0 add up to 2, giving
            // carry 1 and sum 0.
            const int32_t sum = in(1) + in(2) + in(3);
            return pin == 1 ? sum >= 2 : (sum % 2) == 1;
        }
        if (f == "ANDCY") {  // the AND of A and B carried: CO = A and B and CI
            const bool p = in(1) && in(2);
            return pin == 1 ? p && in(3) : p != in(3);
        }
        // Input 2 decides the carry on output 1: it passes input 3 when set and input 1 otherwise.
        if (f == "CY") return pin == 1 ? (in(2) ? in(3) : in(1)) : in(2) != in(3);
        if (f.rfind("KPE", 0) == 0) return kpe(f, nl);
        throw std::runtime_error("cannot simulate cell " + f + " at line " + std::to_string(L));
    }

    // Combinational KPE kinds of eight inputs.
    bool kpe(const std::string& f, const Tnetline& nl) {
        // Inputs beyond the line's count read as 0, and the bound check keeps the type word from
        // being read as a reference. Unlike in the gates above, a missing or open input therefore
        // takes part, and forces the AND of kind 2 to 0.
        auto in = [&](int32_t k) { return k <= nl[0] && ref_value(nl[static_cast<size_t>(k)]); };
        // Applies op to inputs 1-2, 3-4, 5-6 and 7-8 and folds the results with join. start must
        // be neutral for join: false for OR and XOR, true for AND.
        auto pairs = [&](auto op, bool start, auto join) {
            bool v = start;
            for (int32_t k = 1; k <= 7; k += 2) v = join(v, op(in(k), in(k + 1)));
            return v;
        };
        const int32_t code = std::stoi(f.substr(3));
        bool v = false;
        switch (code) {
            case 1:
                for (int32_t k = 1; k <= 8; ++k) v = v || in(k);
                return v;
            case 2:
                v = true;
                for (int32_t k = 1; k <= 8; ++k) v = v && in(k);
                return v;
            case 3:
                for (int32_t k = 1; k <= 8; ++k) v = v != in(k);
                return v;
            case 4: return pairs([](bool a, bool b) { return a && b; }, false, [](bool a, bool b) { return a || b; });
            case 6: return pairs([](bool a, bool b) { return a == b; }, true, [](bool a, bool b) { return a && b; });
            case 7: return (in(5) && in(6)) ? in(2) : in(1);
            // Two ANDs form the select number. With inputs 5 to 8 all set it is 1 + 1 + 2 = 4, so
            // input 4 is passed on.
            case 9: return in(1 + ((in(5) && in(6)) ? 1 : 0) + ((in(7) && in(8)) ? 2 : 0));
            case 12: return pairs([](bool a, bool b) { return a && b; }, false, [](bool a, bool b) { return a != b; });
            default: throw std::runtime_error("cannot simulate KPE kind " + std::to_string(code));
        }
    }

    // Collects the inputs by pin name, then applies them in order of priority: reset, set, clock
    // and enable, data.
    bool next_state(int32_t L) {
        const Tnetline& nl = line(L);
        const Cell c = cell_of(nl);
        const int32_t n = nl[0];
        std::map<std::string, bool> pin;
        for (int32_t k = 1; k <= n; ++k) {
            const std::string name = k < static_cast<int32_t>(c.pins.size()) ? c.pins[static_cast<size_t>(k)] : "";
            if (k == 5 && c.pins.size() <= 5) {  // an enable added behind the cell's own inputs
                pin["EN"] = ref_value(nl[5]);
            } else if (!name.empty()) {
                pin[name] = ref_value(nl[static_cast<size_t>(k)]);
            }
        }
        // The caller passes the value that makes a missing pin harmless, such as true for the
        // active-low RB.
        auto get = [&](const std::string& name, bool absent) {
            auto it = pin.find(name);
            return it == pin.end() ? absent : it->second;
        };
        const bool q = (*state_)[reg_index_.at(L)];
        // Reset and set act without looking at the clock, and reset wins when both are low.
        if (!get("RB", true)) return false;
        if (!get("SB", true)) return true;
        const bool clock = get("CK", true) && !get("CKB", false) && get("G", true) && !get("GB", false);
        const bool enable = get("EN", true) && get("E", true);
        if (!clock || !enable) return q;
        // J matters while the bit is 0 and K while it is 1, so J = K = 1 toggles it.
        if (pin.count("J") != 0) return q ? !get("K", false) : get("J", false);
        return get("D", false);
    }

    const Snapshot& s_;
    std::vector<int32_t> inputs_, outputs_, regs_;
    std::map<int32_t, size_t> reg_index_;
    // Per line and output pin: -1 while being evaluated, otherwise the value 0 or 1.
    std::map<std::pair<int32_t, int32_t>, int> memo_;
    const Bits* in_ = nullptr;
    const Bits* state_ = nullptr;
};

// Writes the first port or register leftmost, so the text is in port order and not a binary
// number.
std::string bits_text(const Bits& b) {
    std::string t;
    for (bool v : b) t += v ? '1' : '0';
    return t;
}

}  // namespace

// The register counts of the two sides may differ, since states are never compared with each
// other, only the outputs they lead to.
std::string equivalent(const Snapshot& a, const Snapshot& b) {
    try {
        Machine ma(a);
        Machine mb(b);
        if (ma.n_inputs() != mb.n_inputs()) return "input port counts differ";
        if (ma.n_outputs() != mb.n_outputs()) return "output port counts differ";
        if (ma.n_inputs() > 14) return "too many inputs to enumerate";
        const size_t vectors = size_t{1} << ma.n_inputs();
        std::set<std::pair<Bits, Bits>> seen;
        std::vector<std::pair<Bits, Bits>> todo{{Bits(ma.n_regs(), false), Bits(mb.n_regs(), false)}};
        seen.insert(todo.front());
        while (!todo.empty()) {
            // The limit is checked once per state pair taken up, so the set may pass 20000 while
            // one pair is being expanded.
            if (seen.size() > 20000) return "too many register states";
            // The pair is copied out, because pop_back destroys the element.
            auto [sa, sb] = todo.back();
            todo.pop_back();
            for (size_t v = 0; v < vectors; ++v) {
                Bits in(ma.n_inputs());
                for (size_t k = 0; k < in.size(); ++k) in[k] = ((v >> k) & 1) != 0;
                Bits oa, ob, na, nb;
                ma.step(in, sa, oa, na);
                mb.step(in, sb, ob, nb);
                if (oa != ob)
                    return "outputs " + bits_text(oa) + " vs " + bits_text(ob) + " for inputs " + bits_text(in) +
                           " in states " + bits_text(sa) + " / " + bits_text(sb);
                // Only pairs not met before are queued, so the search ends once no new pair turns
                // up.
                if (seen.insert({na, nb}).second) todo.emplace_back(na, nb);
            }
        }
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace TestReduce

