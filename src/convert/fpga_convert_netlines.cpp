// Assign resolution and netline building of the Verilog import.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/console.h"
#include "common/fpga_utils_nametab.h"
#include "common/strings_.h"
#include "convert/_lib_x_convert.h"
#include "convert/fkt_ag.h"
#include "convert/fpga_convert.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_convert {

namespace {

// Matches a one-bit constant written with width 1, a lower case base letter b, h or d, and exactly
// the digit in bit. For '0' it accepts 1'b0, 1'h0 and 1'd0; 2'b00 fails on its length and 1'B0 on
// its base letter.
bool is_const_name(const std::string& w, char bit) {
    return w.size() == 4 && w[0] == '1' && w[1] == '\'' && (w[2] == 'b' || w[2] == 'h' || w[2] == 'd') &&
           w[3] == bit;
}
bool is_const0(const std::string& w) { return is_const_name(w, '0'); }
bool is_const1(const std::string& w) { return is_const_name(w, '1'); }
// x and z constants are intentionally undriven inputs.
bool is_open_const(const std::string& w) {
    return is_const_name(w, 'x') || is_const_name(w, 'z') || is_const_name(w, 'X') || is_const_name(w, 'Z');
}

// Slot 0 of a pin array is a header and the pins start at index 1, so an array holding just its
// header counts as 0 pins.
int32_t count_of(const std::vector<Twire>& a) { return static_cast<int32_t>(a.size()) - 1; }

// Appends a pin and stores the new pin count in the comp field of the header. The header must
// exist beforehand: on an empty vector the pin itself would land in slot 0 and be overwritten as
// if it were the header. Sorted_pins::first_on_wire takes its search limit from this count.
void add_pin(std::vector<Twire>& arr, const std::string& wire, int32_t comp, const char* pin) {
    arr.push_back({wire, static_cast<uint64_t>(comp), pin, 1, 1});
    arr[0].comp = arr.size() - 1;
}

// Union-find over net names.
class Nets {
public:
    // Hands out dense ids in order of first appearance, so names_ and parent_ grow in step and an
    // id indexes both. A new name starts as the root of its own class.
    int32_t id(const std::string& name) {
        const auto [it, fresh] = ids_.emplace(name, static_cast<int32_t>(names_.size()));
        if (fresh) {
            names_.push_back(name);
            parent_.push_back(it->second);
        }
        return it->second;
    }
    int32_t find(int32_t x) {
        while (parent_[static_cast<size_t>(x)] != x) {
            // Path halving: each visited node is linked to its grandparent, which keeps later
            // searches short without a second pass.
            parent_[static_cast<size_t>(x)] = parent_[static_cast<size_t>(parent_[static_cast<size_t>(x)])];
            x = parent_[static_cast<size_t>(x)];
        }
        return x;
    }
    // The smaller id becomes the root, so a class is represented by its earliest seen name. With
    // a=0, b=1, c=2, uniting (a,b) and then (c,b) leaves 0 as the root of all three. The conflict
    // message in REPLACE_ASSIGNS_fast uses this to find a source line.
    void unite(int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent_[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
    size_t size() const { return names_.size(); }
    const std::string& name(size_t i) const { return names_[i]; }

private:
    std::unordered_map<std::string, int32_t> ids_;
    std::vector<std::string> names_;
    std::vector<int32_t> parent_;
};

}  // namespace

// A single lookup is enough, because REPLACE_ASSIGNS_fast maps a renamed net straight to its final
// name and stores no chains. Nets without an entry keep their own name.
std::string resolved_wire(const std::string& name) {
    const auto it = state.assign_rep.find(name);
    return it == state.assign_rep.end() ? name : it->second;
}

// Treats the assigns as undirected links: both sides are split into bits, linked bits are united
// in Nets, and each resulting class gets one name, recorded in assign_rep. Pins and pads are then
// rewritten to those names. This has to happen before SIGNAL2NET and before the pins are sorted by
// wire, since both depend on the final names.
void REPLACE_ASSIGNS_fast(int32_t mode) {
    auto& st = state;
    // All links are resolved in the first call, the second has nothing left.
    if (mode != 0 || st.assign_arr.empty()) return;
    Nets nets;
    std::vector<int32_t> first_line;  // per name: source line of its first assign
    for (size_t r = 0; r < st.assign_arr.size(); ++r) {
        Tassign_rec& rec = st.assign_arr[r];
        rec.ref_idx = static_cast<int32_t>(r);
        std::vector<std::string> left;
        std::vector<std::string> right;
        // A failed expansion is reported with the best text at hand: the message in bits_error by
        // itself, that message with the assign added if it starts with "Invalid", or a general one
        // if bits_error is empty.
        if (!expand_bits(rec.str[0], left) || !expand_bits(rec.str[1], right))
            parse_stop(rec.quellzeile, st.bits_error.empty()
                                           ? "Invalid assign statement: " + rec.str[0] + " = " + rec.str[1]
                                       : st.bits_error.starts_with("Invalid")
                                           ? st.bits_error + " in assign " + rec.str[0] + " = " + rec.str[1]
                                           : st.bits_error);
        // Verilog widths: a narrower right side is extended with 0, a wider one cut.
        right.resize(left.size(), "1'b0");
        for (size_t k = 0; k < left.size(); ++k) {
            const int32_t a = nets.id(left[k]);
            const int32_t b = nets.id(right[k]);
            // resize fills just the newly added entries, so a name keeps the line of the first
            // assign that mentioned it. It must run after both id calls, when nets.size() already
            // covers both names.
            first_line.resize(nets.size(), rec.quellzeile);
            nets.unite(a, b);
        }
    }
    // Ports by name: inputs first, then inouts, then outputs, in declaration order.
    std::unordered_map<std::string, int32_t> port_rank;
    for (size_t i = 1; i < st.array_signal.size(); ++i) {
        const auto& p = st.array_signal[i];
        // The factor keeps the three groups apart while indices stay below 10000000: an input at
        // index 5 ranks 5, an inout at index 7 ranks 10000007 and an output at index 2 ranks
        // 20000002. The lowest rank wins the naming below.
        const int32_t rank = (p.einaus == 1 ? 0 : p.einaus == 3 ? 1 : 2) * 10000000 + static_cast<int32_t>(i);
        port_rank.emplace(p.signal, rank);
    }
    // One name per net: a constant, else a port, else the smallest other name.
    std::map<int32_t, std::vector<int32_t>> classes;
    // The ordered map visits the classes by root id, and members are added in ascending id, so the
    // outcome does not depend on hash order.
    for (size_t i = 0; i < nets.size(); ++i) classes[nets.find(static_cast<int32_t>(i))].push_back(static_cast<int32_t>(i));
    for (const auto& [root, members] : classes) {
        int32_t best = -1;
        // The smallest key names the class: 0 for a 0 or 1 constant, 1 plus the rank for a port,
        // 2^40 for an ordinary net, and INT64_MAX - 1 for an x or z constant. An x or z therefore
        // gives its name to a class only if nothing else is in it.
        int64_t best_key = INT64_MAX;
        bool zero = false;
        bool one = false;
        for (int32_t m : members) {
            const std::string& n = nets.name(static_cast<size_t>(m));
            int64_t key;
            if (is_const0(n) || is_const1(n)) {
                zero = zero || is_const0(n);
                one = one || is_const1(n);
                key = 0;
            } else if (const auto it = port_rank.find(n); it != port_rank.end()) {
                key = 1 + it->second;
            } else if (is_open_const(n)) {
                key = INT64_MAX - 1;
            } else {
                // Lies above every possible port key, as a port rank is an int32_t and stays below
                // 2^31.
                key = int64_t{1} << 40;
            }
            // The name comparison applies to ordinary nets alone, making the choice among them
            // independent of the order of the assigns. On the first member best is still -1, but
            // the first condition is already true then, so best is not used as an index.
            if (key < best_key || (key == best_key && key == (int64_t{1} << 40) &&
                                   n < nets.name(static_cast<size_t>(best)))) {
                best_key = key;
                best = m;
            }
        }
        if (zero && one)
            parse_stop(first_line[static_cast<size_t>(root)],
                       "Output Signal conflict at Wire " + nets.name(static_cast<size_t>(root)) +
                           ": assigned both 0 and 1");
        // Other spellings of a constant are brought to one form, so a class with n1 and 1'h0 is
        // named 1'b0, and 1'h0 itself is mapped to 1'b0 as well.
        const std::string rep = is_const0(nets.name(static_cast<size_t>(best))) ? "1'b0"
                                : is_const1(nets.name(static_cast<size_t>(best)))
                                    ? "1'b1"
                                    : nets.name(static_cast<size_t>(best));
        for (int32_t m : members)
            if (nets.name(static_cast<size_t>(m)) != rep) st.assign_rep.emplace(nets.name(static_cast<size_t>(m)), rep);
    }
    // Starts at 1 to leave the header alone. From here on, pins joined by assigns carry equal wire
    // strings, which is what the later searches by name compare.
    for (auto* arr : {&st.array_ein, &st.array_aus})
        for (size_t i = 1; i < arr->size(); ++i) (*arr)[i].wire = resolved_wire((*arr)[i].wire);
    for (size_t i = 1; i < st.array_pads.size(); ++i) st.array_pads[i].name = resolved_wire(st.array_pads[i].name);
}

// Changes no array: with the verbose option it prints the pin counts and how much of the reserved
// capacity they fill. The max with 1 avoids a division by zero for an array without storage.
void RESIZE_INTRRNAL_ARRAYS() {
    auto& st = state;
    if (!st._verbose) return;
    for (const auto& [label, arr] : {std::pair{"used size of array_in: ", &st.array_ein},
                                     std::pair{"used size of array_out: ", &st.array_aus}}) {
        const int32_t n = count_of(*arr);
        const double ratio = static_cast<double>(n) / static_cast<double>(std::max<size_t>(arr->capacity(), 1));
        Console::writeln(label + std::to_string(n) + " ratio: " + Strings_::frealstr(ratio, 1, 3));
    }
}

// Attaches defparam entries to their instances. The components are copied and sorted by name so
// that each parameter can find its instance by binary search; a name without a match gives a
// warning and is skipped. The count sits in array_param[0].wert, and with a count of 0
// array_comp_sort is left as it was.
void MOVE_PARAMS() {
    auto& st = state;
    const auto count = static_cast<size_t>(st.array_param[0].wert);
    if (count == 0) return;
    st.array_comp_sort = st.array_comp;
    // Drops spare slots beyond komp_anz, which would otherwise be sorted in among the real
    // components.
    st.array_comp_sort.resize(static_cast<size_t>(st.komp_anz) + 1);
    st.array_comp_sort[0].nr = st.komp_anz;
    std::stable_sort(st.array_comp_sort.begin() + 1, st.array_comp_sort.end(),
                     [](const TComponent& a, const TComponent& b) { return a.name < b.name; });
    for (size_t t = 1; t <= count && t < st.array_param.size(); ++t) {
        const TParam& p = st.array_param[t];
        const int32_t k = Fkt_ag::BINAERSUCHE_KOMP_NAME(st.array_comp_sort, verilog_backslash_blank(p.name));
        if (k < 0) {
            Console::writeln("WARNING: defparam " + p.name + p.typ_str + " names no instance and is ignored");
            continue;
        }
        // The position k is valid in the sorted copy only, so the way back to the component goes
        // through its nr, which the sort carried along.
        Param_ptr(st.array_comp_sort[static_cast<size_t>(k)].nr) = p;
    }
}

// Prepares both pin arrays for search by wire name. With Tsorted::copies it builds sorted copies
// of the pins, with Tsorted::orders just index lists, which MAKE_NET reads through Sorted_pins.
// Both are snapshots: once pins are added or wires renamed, they have to be built again.
void SORT_COPY(Tsorted what) {
    auto& st = state;
    for (const auto& [label, src, dst, order] :
         {std::tuple{"array_in", &st.array_ein, &st.array_ein_sort, &st.array_ein_order},
          std::tuple{"array_out", &st.array_aus, &st.array_aus_sort, &st.array_aus_order}}) {
        if (st._verbose) Console::writeln(std::string("copy ") + label);
        if (what == Tsorted::copies) *dst = *src;
        if (st._verbose) Console::writeln(std::string("sort ") + label);
        if (what == Tsorted::copies)
            std::stable_sort(dst->begin() + 1, dst->end(), [](const Twire& a, const Twire& b) { return a.wire < b.wire; });
        if (what != Tsorted::orders) continue;
        // the same stable order as a sorted copy, without copying the names
        order->resize(src->size());
        for (size_t k = 0; k < order->size(); ++k) (*order)[k] = static_cast<int32_t>(k);
        const std::vector<Twire>& pins = *src;
        // Index 0 stays in front for the header. For wires b, a, b at positions 1 to 3 the order
        // becomes 0, 2, 1, 3; being stable, the sort keeps pins on the same wire in their array
        // order.
        std::stable_sort(order->begin() + 1, order->end(), [&pins](int32_t a, int32_t b) {
            return pins[static_cast<size_t>(a)].wire < pins[static_cast<size_t>(b)].wire;
        });
    }
}

// Turns each port into a pseudo component so that ports and cells can be wired alike. Seen from
// inside the chip an input port drives its net, so its pin goes into array_aus, while an output
// port reads its net and gets a pin in array_ein. The components are appended with rising numbers,
// so the added pins keep the component order that the cursors in MAKE_NET need.
void SIGNAL2NET() {
    auto& st = state;
    // The index passed here is the number of input pins, which MAKE_NET reads as such for ports: 0
    // for "#input" and 1 for "#output". The call must come before add_pin, which takes the new
    // komp_anz as its component number.
    auto add_comp = [&](const std::string& name, const char* typ, int32_t index, int32_t line) {
        st.komp_anz += 1;
        if (static_cast<int32_t>(st.array_comp.size()) <= st.komp_anz)
            st.array_comp.resize(static_cast<size_t>(st.komp_anz) + 1);
        TComponent& c = st.array_comp[static_cast<size_t>(st.komp_anz)];
        // The slot may be an existing spare one, so it is cleared before being filled.
        c = TComponent{};
        c.name = name;
        c.typ = typ;
        c.nr = st.komp_anz;
        c.index = index;
        c.quellzeile = line;
        c.use = 1;
        st.array_comp[0].nr = st.komp_anz;
    };
    for (size_t i = 1; i < st.array_signal.size(); ++i) {
        const auto& p = st.array_signal[i];
        // A port on a net that assigns renamed is connected under the net's name.
        const std::string wire = resolved_wire(p.signal);
        switch (p.einaus) {
            case 1:
                add_comp(p.signal, "#input", 0, p.quellzeile);
                add_pin(st.array_aus, wire, st.komp_anz, "#input");
                break;
            case 0:
                add_comp(p.signal, "#output", 1, p.quellzeile);
                add_pin(st.array_ein, wire, st.komp_anz, "#output");
                break;
            // An inout becomes two components: one reading the port's net and one driving a
            // separate net with the suffix "#_I". Without the suffix the inner driver would share
            // the name of the pad net.
            case 3:
                add_comp(p.signal, "#output", 1, p.quellzeile);
                add_pin(st.array_ein, wire, st.komp_anz, "#output");
                add_comp(p.signal + "#_I", "#input", 0, p.quellzeile);
                add_pin(st.array_aus, p.signal + "#_I", st.komp_anz, "#input");
                break;
            default: ERROR_COUNT(0x400); break;
        }
    }
}

namespace {

// The IO flags of a component's library row (0 for a port pseudo component).
int32_t io_flags(const TComponent& c) {
    if (c.typ.starts_with("#") || c.index < 0) return 0;
    return expanded_cell(c.index).Op & 0x740;
}

}  // namespace

// Checks that pads and IO buffers are paired properly and stops at the first violation with a
// message naming the parts. It needs the port components from SIGNAL2NET and resolved wire names.
// The steps build on each other: input_port feeds the search for reader, and both serve the later
// tests of cells that bypass a buffer. The maps hold pointers into array_comp and the pin arrays,
// so these must not grow during the check.
void check_pad_buffers() {
    auto& st = state;
    // a design without any IO buffer stops in the placement ("No Input or Output pin found!")
    bool buffers = false;
    for (int32_t i = 1; i <= st.komp_anz && !buffers; ++i)
        buffers = st.array_comp[static_cast<size_t>(i)].use == 1 && io_flags(st.array_comp[static_cast<size_t>(i)]) != 0;
    if (!buffers) return;
    const auto name = [](const TComponent& c) { return Strings_::rtrim(c.name) + " (" + c.typ + ", line " +
                                                       std::to_string(c.quellzeile) + ")"; };
    // a pad has one input buffer: a second one reading the same port would be
    // a buffer without a pad of its own
    std::unordered_map<std::string, const TComponent*> input_port;
    for (int32_t i = 1; i <= st.komp_anz; ++i) {
        const TComponent& c = st.array_comp[static_cast<size_t>(i)];
        // Keyed by the resolved net, because the pins carry that name and not necessarily the
        // port's own. If two input ports share a net, the first one stays in the map.
        if (c.typ == "#input" && !c.name.ends_with("#_I")) input_port.emplace(resolved_wire(c.name), &c);
    }
    // an input buffer reads the pad of an input port, and nothing else does
    std::vector<bool> fed(st.array_comp.size(), false);
    for (size_t k = 1; k < st.array_ein.size(); ++k) {
        const Twire& w = st.array_ein[k];
        const TComponent& c = st.array_comp[static_cast<size_t>(w.comp)];
        if (w.use != 1 || c.use != 1 || io_flags(c) != 0x140) continue;
        if (!input_port.count(w.wire))
            parse_stop(c.quellzeile, "Input buffer " + name(c) + " reads net " + w.wire + " at its pin " + w.pinname +
                                         ", which is no input port; an input buffer's input is the pad of an "
                                         "input port");
        // Marks the buffer as connected. A buffer without a used input pin is not seen by this
        // loop at all, and the next loop finds it by the missing mark.
        fed[w.comp] = true;
    }
    for (int32_t i = 1; i <= st.komp_anz; ++i) {
        const TComponent& c = st.array_comp[static_cast<size_t>(i)];
        if (c.use == 1 && io_flags(c) == 0x140 && !fed[static_cast<size_t>(i)])
            parse_stop(c.quellzeile, "Input buffer " + name(c) + " has no input port at its input");
    }
    std::unordered_map<std::string, uint64_t> reader;
    for (size_t k = 1; k < st.array_ein.size(); ++k) {
        const Twire& w = st.array_ein[k];
        if (w.use != 1 || !input_port.count(w.wire)) continue;
        const TComponent& c = st.array_comp[static_cast<size_t>(w.comp)];
        if (c.use != 1 || io_flags(c) != 0x140) continue;
        const auto [it, fresh] = reader.emplace(w.wire, w.comp);
        // Several pins of the same buffer on one port net are accepted; a different component is
        // not.
        if (fresh || it->second == w.comp) continue;
        parse_stop(c.quellzeile, "Input port " + Strings_::rtrim(input_port.at(w.wire)->name) +
                                     " is read by two input buffers, " +
                                     name(st.array_comp[static_cast<size_t>(it->second)]) + " and " + name(c) +
                                     "; a pad has one input buffer, whose output may feed any number of cells");
    }
    // the other cells read what the port's input buffer sends in
    for (size_t k = 1; k < st.array_ein.size(); ++k) {
        const Twire& w = st.array_ein[k];
        const auto r = reader.find(w.wire);
        if (w.use != 1 || r == reader.end()) continue;
        const TComponent& c = st.array_comp[static_cast<size_t>(w.comp)];
        // Port components are passed over here. An output port directly on an input port's net is
        // caught at the end, where its driver turns out not to be an output buffer.
        if (c.use != 1 || c.typ.starts_with("#") || io_flags(c) == 0x140) continue;
        parse_stop(c.quellzeile, "Input port " + Strings_::rtrim(input_port.at(w.wire)->name) + " is read by " +
                                     name(c) + " at its pin " + w.pinname + " beside its input buffer " +
                                     name(st.array_comp[static_cast<size_t>(r->second)]) +
                                     "; cells read the input buffer's output, a pad has no other connection");
    }
    // a port without an input buffer is led straight out through an output
    // buffer or nowhere: inside the chip its value comes only through one
    std::unordered_set<std::string> output_pad;
    for (size_t k = 1; k < st.array_ein.size(); ++k)
        if (st.array_ein[k].use == 1 && st.array_comp[static_cast<size_t>(st.array_ein[k].comp)].typ == "#output")
            output_pad.insert(st.array_ein[k].wire);
    std::unordered_map<uint64_t, const std::string*> inner_net;  // an output buffer's output that is no port
    for (size_t k = 1; k < st.array_aus.size(); ++k) {
        const Twire& w = st.array_aus[k];
        const TComponent& c = st.array_comp[static_cast<size_t>(w.comp)];
        if (w.use == 1 && c.use == 1 && io_flags(c) == 0x240 && !output_pad.count(w.wire))
            inner_net.emplace(w.comp, &w.wire);
    }
    // True for a used pin of a used component on an input port's net that has no input buffer. It
    // relies on reader being complete, so it may be called only after the loop that fills it.
    const auto unbuffered = [&](const Twire& w) {
        return w.use == 1 && input_port.count(w.wire) && !reader.count(w.wire) &&
               st.array_comp[static_cast<size_t>(w.comp)].use == 1;
    };
    for (size_t k = 1; k < st.array_ein.size(); ++k) {
        const Twire& w = st.array_ein[k];
        const auto out = inner_net.find(w.comp);
        // An input port led through an output buffer to an output port passes, as such a buffer is
        // not in inner_net. The same buffer driving a net between cells is stopped.
        if (!unbuffered(w) || out == inner_net.end()) continue;
        const TComponent& c = st.array_comp[static_cast<size_t>(w.comp)];
        parse_stop(c.quellzeile, "Output buffer " + name(c) + " reads input port " +
                                     Strings_::rtrim(input_port.at(w.wire)->name) + " and drives net " + *out->second +
                                     ", which is no output port; a pad reaches the logic only through an input "
                                     "buffer, and an output buffer drives the pad of an output port");
    }
    for (size_t k = 1; k < st.array_ein.size(); ++k) {
        const Twire& w = st.array_ein[k];
        if (!unbuffered(w)) continue;
        const TComponent& c = st.array_comp[static_cast<size_t>(w.comp)];
        // Covers plain cells only; components with IO flags are left to the other tests.
        if (c.typ.starts_with("#") || io_flags(c) != 0) continue;
        parse_stop(c.quellzeile, "Input port " + Strings_::rtrim(input_port.at(w.wire)->name) + " is read by " +
                                     name(c) + " at its pin " + w.pinname +
                                     " without an input buffer; a pad reaches the logic only through an input buffer");
    }
    // an output port is the pad of an output buffer of its own
    std::unordered_map<std::string, const Twire*> driver;
    // emplace keeps the first used driver of a net. Further drivers are not reported here but in
    // MAKE_NET, as an output signal conflict.
    for (size_t k = 1; k < st.array_aus.size(); ++k)
        if (st.array_aus[k].use == 1 && st.array_comp[static_cast<size_t>(st.array_aus[k].comp)].use == 1)
            driver.emplace(st.array_aus[k].wire, &st.array_aus[k]);
    std::map<std::pair<uint64_t, int32_t>, const TComponent*> pad_of;
    for (size_t k = 1; k < st.array_ein.size(); ++k) {
        const Twire& w = st.array_ein[k];
        const TComponent& port = st.array_comp[static_cast<size_t>(w.comp)];
        if (port.typ != "#output") continue;
        const auto d = driver.find(w.wire);
        if (d == driver.end()) continue;  // an undriven port: nothing to send out
        const TComponent& c = st.array_comp[static_cast<size_t>(d->second->comp)];
        // Tests that both bits are set and tolerates further ones: 0x640 passes, while 0x140
        // leaves just 0x40 and fails, as does the 0 of a port or plain cell.
        if ((io_flags(c) & 0x240) != 0x240) {
            const std::string by = c.typ == "#input" ? "input port " + Strings_::rtrim(c.name) : name(c);
            parse_stop(port.quellzeile, "Output port " + Strings_::rtrim(port.name) + " is driven by " + by +
                                            ", not by an output buffer of its own");
        }
        // Keyed by component and output pin, so different outputs of one component can each serve
        // a port. With two output ports y1 and y2 joined by an assign, both read the net y1, the
        // second one finds the key taken by the first, and the import stops.
        const auto [it, fresh] = pad_of.emplace(std::make_pair(d->second->comp, d->second->einaus), &port);
        if (!fresh && it->second != &port)
            parse_stop(port.quellzeile, "Output ports " + Strings_::rtrim(it->second->name) + " and " +
                                            Strings_::rtrim(port.name) + " are both the pad of " + name(c) +
                                            "; each output port needs an output buffer of its own");
    }
}

// Finds cells with one input whose output is wired to that same input. It first notes the input
// net of each such cell and then compares the cell's output pins with it. Loops through two or
// more cells are not looked for.
void check_buffer_loops() {
    auto& st = state;
    // input net of every plain buffer and inverter
    std::vector<const std::string*> input_of(st.array_comp.size(), nullptr);
    for (size_t k = 1; k < st.array_ein.size(); ++k) {
        const Twire& w = st.array_ein[k];
        const TComponent& c = st.array_comp[static_cast<size_t>(w.comp)];
        if (w.use != 1 || c.use != 1 || c.typ.starts_with("#") || c.index < 0) continue;
        const auto& cell = expanded_cell(c.index);
        // Bit 0x4 must be set and the bits 0x700 clear, which leaves out the IO buffers tested in
        // check_pad_buffers. Bit 0x8 further down tells an inverter from a buffer.
        if ((cell.Op & 0x4) && !(cell.Op & 0x700) && cell.Inp == 1) input_of[w.comp] = &w.wire;
    }
    for (size_t k = 1; k < st.array_aus.size(); ++k) {
        const Twire& w = st.array_aus[k];
        const std::string* in = input_of[w.comp];
        if (w.use != 1 || in == nullptr || *in != w.wire) continue;
        const TComponent& c = st.array_comp[static_cast<size_t>(w.comp)];
        const bool inverter = expanded_cell(c.index).Op & 0x8;
        parse_stop(c.quellzeile, std::string(inverter ? "Inverter " : "Buffer ") + Strings_::rtrim(c.name) + " (" +
                                     c.typ + ") reads its own output " + w.wire + ": a loop of one " +
                                     (inverter ? "inverter has no stable value" : "buffer has no driver"));
    }
}

// Moves cells that read the pad net of an output buffer to the net in front of that buffer. If a
// buffer reads n and drives q, a cell reading q reads n afterwards. It renames wires in array_ein
// in place, so an order by wire name has to be built after it.
void read_through_output_buffers() {
    auto& st = state;
    // pad net of each plain output buffer -> the net its input reads
    std::unordered_map<std::string, std::string> through;
    // Holds copies, not pointers, because the wires in array_ein are rewritten further down.
    std::vector<std::string> input_of(st.array_comp.size());
    for (size_t k = 1; k < st.array_ein.size(); ++k) {
        const Twire& w = st.array_ein[k];
        if (w.use == 1 && w.einaus == 1 && w.comp < input_of.size()) input_of[w.comp] = w.wire;
    }
    for (size_t k = 1; k < st.array_aus.size(); ++k) {
        const Twire& w = st.array_aus[k];
        const TComponent& c = st.array_comp[static_cast<size_t>(w.comp)];
        if (w.use != 1 || c.use != 1 || io_flags(c) != 0x240 || input_of[w.comp].empty()) continue;
        through.emplace(w.wire, input_of[w.comp]);
    }
    if (through.empty()) return;
    // a cell that reads an output port's pad reads what its output buffer
    // sends out: a pad cannot be read back through an output buffer
    for (size_t k = 1; k < st.array_ein.size(); ++k) {
        Twire& w = st.array_ein[k];
        // The output port itself must stay on the pad net, otherwise it would be cut off from its
        // buffer.
        if (w.use != 1 || st.array_comp[static_cast<size_t>(w.comp)].typ == "#output") continue;
        for (size_t hops = 0; through.count(w.wire); ++hops) {
            // A chain of buffers is followed to its start, and without a loop it takes at most one
            // step per entry. For a->b and b->a the wire goes b, a, b, and the fourth test with
            // hops 3 exceeds the size 2 and stops.
            if (hops > through.size()) {
                const TComponent& c = st.array_comp[static_cast<size_t>(w.comp)];
                parse_stop(c.quellzeile, "Output buffers read each other's pads in a loop at net " + w.wire);
            }
            w.wire = through.at(w.wire);
        }
    }
}

// Expands a library row on first use and returns the cached entry afterwards. The entry is kept as
// first built, so changes to l_X_CONVERT made later do not show in it.
const Libconst::TNameTabEntry& expanded_cell(int32_t row) {
    auto& lx = Lib_x_convert::state;
    auto it = lx.expanded.find(row);
    if (it == lx.expanded.end()) {
        Libconst::TNameTabEntry e;
        Fpga_utils::Gen_NameTabEntry(row, lx.l_X_CONVERT, 0, e);
        it = lx.expanded.emplace(row, std::move(e)).first;
    }
    return it->second;
}

namespace {

std::string shown_type(const TComponent& c) {
    if (c.typ == "#output") return "Output";
    if (c.typ == "#input") return "Input";
    return c.typ;
}

// A pin array seen in the order of its wire names.
class Sorted_pins {
public:
    // Stores references, so both vectors must outlive the object and stay unchanged while it is in
    // use. The order must have been built from these very pins.
    Sorted_pins(const std::vector<Twire>& pins, const std::vector<int32_t>& order) : pins_(pins), order_(order) {}
    size_t size() const { return order_.size(); }
    const Twire& operator[](size_t k) const { return pins_[static_cast<size_t>(order_[k])]; }
    // First entry of a wire, or -1; searches the counted entries as a sorted copy's search does.
    int32_t first_on_wire(const std::string& w) const {
        // The limit is the smaller of the count in the header and the entries in the order list,
        // which keeps the search inside both.
        const int32_t n = pins_.empty() ? 0 : static_cast<int32_t>(std::min<uint64_t>(pins_[0].comp, size() - 1));
        int32_t lo = 1;
        int32_t hi = n;
        // Narrows down to the first entry not less than w. For a, b, b, c at positions 1 to 4 and
        // w = b: mid 2 sets hi to 2, mid 1 sets lo to 2, and 2 is returned. This is a position in
        // the sorted order, not an index into the pin array.
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if ((*this)[static_cast<size_t>(mid)].wire < w)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (n < 1 || (*this)[static_cast<size_t>(lo)].wire != w) return -1;
        return lo;
    }

private:
    const std::vector<Twire>& pins_;
    const std::vector<int32_t>& order_;
};

}  // namespace

// Builds one netline per used component: the input count, one reference per input, then for each
// output a header, a type word and its sinks. References are component * 512 + pin number. A
// two-input cell 3 with one output, fed by output 1 of cells 1 and 2 and feeding pin 2 of cell 5,
// becomes 2, 513, 1025, 1536, type word, 2562, -4. It needs the orders from SORT_COPY and pins
// sorted by component.
bool MAKE_NET() {
    auto& st = state;
    st.Net = std::make_shared<Caeconst::Tnetmain>();
    Caeconst::Tnetmain& net = *st.Net;
    net.reserve(st.komp_anz + 1);
    const int32_t firstsig = Newnet::state.firstsignetindex;
    int32_t undriven = 0;
    int32_t unread = 0;
    // Both cursors only move forward, so a pin whose component number is lower than that of its
    // predecessor would be skipped and lost. They are advanced before unused components are passed
    // over.
    size_t ein = 1;  // cursors into the component-ordered pin arrays
    size_t aus = 1;
    Caeconst::Tnetline buf;
    const Sorted_pins aus_sorted(st.array_aus, st.array_aus_order);
    const Sorted_pins ein_sorted(st.array_ein, st.array_ein_order);
    for (int32_t line = 1; line <= st.komp_anz; ++line) {
        const TComponent& c = st.array_comp[static_cast<size_t>(line)];
        const auto comp = static_cast<uint64_t>(line);
        while (ein < st.array_ein.size() && st.array_ein[ein].comp < comp) ++ein;
        while (aus < st.array_aus.size() && st.array_aus[aus].comp < comp) ++aus;
        if (c.use != 1) continue;
        const bool port = line >= firstsig;
        const Libconst::TNameTabEntry* cell = port ? nullptr : &expanded_cell(c.index);
        const int32_t n = port ? c.index : cell->Inp;
        std::vector<const std::string*> slot(static_cast<size_t>(n) + 1, nullptr);
        for (size_t k = ein; k < st.array_ein.size() && st.array_ein[k].comp == comp; ++k) {
            const Twire& w = st.array_ein[k];
            // Pins are placed by their number, not by their order in the source. Pins without a
            // valid number are left out, and a slot that stays empty gives the reference 0.
            if (w.einaus >= 1 && w.einaus <= n) slot[static_cast<size_t>(w.einaus)] = &w.wire;
        }
        buf.assign(1, n);
        for (int32_t i = 1; i <= n; ++i) {
            const std::string* w = slot[static_cast<size_t>(i)];
            int32_t ref = 0;
            if (w != nullptr) {
                int32_t d = aus_sorted.first_on_wire(*w);
                // Steps over unused driver pins, so a net whose drivers are all unused counts as
                // undriven.
                while (d > 0 && static_cast<size_t>(d) < aus_sorted.size() &&
                       aus_sorted[static_cast<size_t>(d)].wire == *w &&
                       aus_sorted[static_cast<size_t>(d)].use == 0)
                    ++d;
                const bool found = d > 0 && static_cast<size_t>(d) < aus_sorted.size() &&
                                   aus_sorted[static_cast<size_t>(d)].wire == *w;
                if (!found) {
                    // Constants are looked at only when no pin drives the name. An x or z leaves
                    // the reference 0 without being counted, whereas another name counts as
                    // undriven.
                    if (is_const0(*w)) {
                        ref = Newnet::const0;
                    } else if (is_const1(*w)) {
                        ref = Newnet::const1;
                    } else if (!is_open_const(*w)) {
                        undriven += 1;
                        if (st._verbose)
                            Console::writeln("WARNING: (" + std::to_string(c.quellzeile) + "): In " +
                                             std::to_string(i) + " of " + shown_type(c) + " " + *w +
                                             " not found, Input set to unused!");
                    }
                } else {
                    const Twire& drv = aus_sorted[static_cast<size_t>(d)];
                    const TComponent& dc = st.array_comp[static_cast<size_t>(drv.comp)];
                    // A net driven by one of these two cells is replaced by the constant itself,
                    // so its readers do not refer to the cell.
                    if (dc.typ == "X_ONE") {
                        ref = Newnet::const1;
                    } else if (dc.typ == "X_ZERO") {
                        ref = Newnet::const0;
                    } else {
                        ref = static_cast<int32_t>(drv.comp * 512 + static_cast<uint64_t>(drv.einaus));
                        // Entries of one wire are adjacent in the order, so a second used driver
                        // must follow directly after d. Unused ones are no conflict.
                        for (size_t e = static_cast<size_t>(d) + 1;
                             e < aus_sorted.size() && aus_sorted[e].wire == *w; ++e) {
                            if (aus_sorted[e].use == 0) continue;
                            const auto& other = st.array_comp[static_cast<size_t>(aus_sorted[e].comp)];
                            parse_stop(other.quellzeile, "Output Signal conflict at Wire " + *w);
                        }
                    }
                }
            }
            buf.push_back(ref);
        }
        // Output groups with their sinks.
        const int32_t type_word = port ? c.id_index : static_cast<int32_t>((static_cast<uint32_t>(c.index) << 16) |
                                                                           static_cast<uint32_t>(c.id_index));
        int32_t groups = 0;
        // Runs at least once, so a component without output pins, such as an output port, still
        // gets a group with an empty sink list.
        for (int32_t o = 1;; ++o) {
            buf.push_back(line * 512 + o);
            buf.push_back(type_word);
            groups += 1;
            for (size_t k = aus; k < st.array_aus.size() && st.array_aus[k].comp == comp; ++k) {
                const Twire& out = st.array_aus[k];
                if (out.einaus != o) continue;
                int32_t s = ein_sorted.first_on_wire(out.wire);
                if (s < 0) {
                    if (c.typ != "#output") {
                        unread += 1;
                        if (st._verbose)
                            Console::writeln("WARNING: (" + std::to_string(c.quellzeile) + "): Out " + shown_type(c) +
                                             " " + out.wire + " not found, Output removed!");
                    }
                    continue;
                }
                // Collects every input pin on the wire; they lie next to each other from s
                // onwards.
                for (; static_cast<size_t>(s) < ein_sorted.size() &&
                       ein_sorted[static_cast<size_t>(s)].wire == out.wire;
                     ++s) {
                    const Twire& sink = ein_sorted[static_cast<size_t>(s)];
                    buf.push_back(static_cast<int32_t>(sink.comp * 512 + static_cast<uint64_t>(sink.einaus)));
                }
            }
            buf.push_back(-2);
            // Output o sits at pin position Inp + o, so this asks whether there is a next output.
            // With 2 inputs, output 1 is pin 3, and an empty pin 4 ends the loop.
            if (port || cell->pin(static_cast<size_t>(cell->Inp + o + 1)).empty()) break;
        }
        // Each group was closed with -2; the last mark becomes -4 to end the whole line.
        buf.back() = -4;
        // With a single output the header carries no output number. It lies at n + 1, right after
        // the count and the n inputs: for component 3 it changes from 1537 to 1536. References to
        // this output from other lines keep the number 1.
        if (groups == 1) buf[static_cast<size_t>(n) + 1] = line * 512;
        // A copy of buf is handed over, since buf itself is reused for the next component.
        Newnet::Replace_Net(net, line, std::make_shared<Caeconst::Tnetline>(buf));
    }
    Newnet::state.endnetindex = st.komp_anz;
    if (undriven + unread > 0)
        Console::writeln("WARNING: " + std::to_string(undriven) + " inputs without driver left unconnected, " +
                         std::to_string(unread) + " outputs without sink" +
                         (st._verbose ? std::string() : std::string(" (details with the verbose option)")));
    return true;
}

// Adds an empty netline and records in save_net_arr which line it stems from. Returns the number
// of the new line. The array is kept in step with the netlist, including a shift of the port lines
// if room had to be made for the new one.
int32_t gen_line(int32_t src, int32_t size) {
    auto& st = state;
    auto& ns = Newnet::state;
    st.added_netlines += 1;
    // Must be read before get_blank_netline is called, because the difference to the value
    // afterwards tells how far the port lines moved.
    const int32_t f0 = ns.firstsignetindex;
    const int32_t f = Reduce::get_blank_netline(*st.Net, f0 - 1);
    auto nl = std::make_shared<Caeconst::Tnetline>();
    nl->reserve(static_cast<size_t>(std::max(size, 4)));
    *nl = {0, f * 512, 1, -4};
    Newnet::Replace_Net(*st.Net, f, nl);
    auto& arr = st.save_net_arr;
    // New entries start as 0, and slot 0 holds the highest line number.
    arr.resize(static_cast<size_t>(ns.endnetindex) + 1, 0);
    arr[0] = ns.endnetindex;
    const int32_t d = ns.firstsignetindex - f0;
    // Copies from the top down so that no entry is overwritten before it has been read. If the
    // first port line goes from 10 to 12 and the last line is 15, entry 15 takes 13, and so on
    // down to entry 12 taking 10.
    if (d > 0)
        for (int32_t h = ns.endnetindex; h >= ns.firstsignetindex; --h)
            arr[static_cast<size_t>(h)] = arr[static_cast<size_t>(h - d)];
    arr[static_cast<size_t>(f)] = src;
    // A source above save_net_cnt was itself added later, so the chain is followed until an entry
    // at or below the limit is reached. With a limit of 100, src 110 and entry 110 holding 7, the
    // new line also gets 7. Entries thus point directly to a line within the limit, which keeps
    // later chains short.
    if (src > st.save_net_cnt) {
        int32_t v = f;
        while (arr[static_cast<size_t>(v)] > st.save_net_cnt) v = arr[static_cast<size_t>(v)];
        arr[static_cast<size_t>(f)] = arr[static_cast<size_t>(v)];
    }
    return f;
}

}  // namespace Fpga_convert
