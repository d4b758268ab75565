/*
 * Compares the text of a pin file with what the design, the constraints and the device package
 * call for. design_pins reads the expected pins from the netlist, device_package copies the pad
 * tables of a device, and check_pin_file takes both along with the file text. It parses the pin
 * lines, recomputes the even spread of pins over the package, checks each location and then each
 * port. Faults are collected in a list, so one run can report several; a missing size line ends
 * the check at once.
 */
#include "support/pin_file_check.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_package.h"

namespace TestSupport {

namespace {

int32_t line_of(int32_t ref) { return static_cast<int32_t>((static_cast<uint32_t>(ref) & 0x7FFFFFFFu) >> 9); }

// First fan-out entry of output o (from 1); 0 when there is none.
int32_t first_load(const Caeconst::Tnetline& s, int32_t o) {
    // Groups are counted by position; the pin number in the header is not looked at. In {1, 2561,
    // 1537, 3, 2050, -2, 1538, 3, 3585, -4} the first header is at index 2, the second at 6, so
    // output 2 yields the word at index 8, 3585.
    size_t i = static_cast<size_t>(s[0]) + 1;
    for (int32_t k = 1; i < s.size(); ++k) {
        const int32_t w = i + 2 < s.size() ? s[i + 2] : -4;
        if (k == o) return w == -2 || w == -4 ? 0 : w;
        i += 2;
        while (i < s.size() && s[i] != -2 && s[i] != -4) ++i;
        if (i >= s.size() || s[i] == -4) return 0;
        ++i;
    }
    return 0;
}

std::string port_of(const Caeconst::Tnetmain& net, int32_t ref, int32_t first_signal,
                    const std::function<std::string(int32_t)>& name_of) {
    // A zero reference also arrives here from first_load when an output has no load, and from
    // design_pins for an input the line does not have.
    if (ref == 0 || ref == 16 || ref == static_cast<int32_t>(0x80000010u)) return {};
    const int32_t l = line_of(ref);
    const Caeconst::Tnetline* s = net.netline(l);
    if (l < first_signal || s == nullptr) return {};
    // The low 16 bits of the first group's type word select the name. A leading \x05 marks a port
    // and is stripped; other names give an empty string.
    const std::string name = name_of((*s)[static_cast<size_t>((*s)[0]) + 2] & 0xFFFF);
    return !name.empty() && name[0] == '\x05' ? name.substr(1) : std::string();
}

// Returns the first quoted string behind the given label, so an empty label yields the first one
// on the line. The "?" for a missing field makes the rebuilt line in check_pin_file differ from
// the original.
std::string field(const std::string& line, const std::string& after) {
    const size_t a = line.find(after);
    if (a == std::string::npos) return "?";
    const size_t q1 = line.find('"', a + after.size());
    const size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
    return q2 == std::string::npos ? "?" : line.substr(q1 + 1, q2 - q1 - 1);
}

// Text wider than w is kept whole, so long names push the later columns to the right instead of
// being cut.
std::string right(const std::string& s, size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }
std::string left(const std::string& s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// The partner pad names of an LVDS pair: equal but for the A / B before "[".
bool one_pair(const std::string& a, const std::string& b) {
    // The order counts: "X_A[3]" with "X_B[3]" is a pair, the reverse is not. Testing for at == 0
    // and for equal lengths first keeps the at - 1 accesses inside both strings.
    const size_t at = a.find('[');
    if (at == std::string::npos || at == 0 || a.size() != b.size()) return false;
    return a.compare(0, at - 1, b, 0, at - 1) == 0 && a.compare(at, std::string::npos, b, at, std::string::npos) == 0 &&
           a[at - 1] == 'A' && b[at - 1] == 'B';
}

}  // namespace

std::vector<DesignPin> design_pins(const Caeconst::Tnetmain& net, int32_t first_signal, int32_t end_line,
                                   const std::function<std::string(int32_t)>& name_of) {
    std::vector<DesignPin> pins;
    // Pins come out in line order, and check_pin_file depends on that order when it computes the
    // spread.
    for (int32_t l = 1; l < first_signal && l <= end_line; ++l) {
        const Caeconst::Tnetline* s = net.netline(l);
        if (s == nullptr) continue;
        const auto w = static_cast<uint32_t>((*s)[static_cast<size_t>((*s)[0]) + 2]);
        // Bits 31 and 30 must read 01 for a pad cell. The low three bits then give the direction
        // and bit 3 marks LVDS: 0x4000000A has 2 in the low bits and bit 3 set, an LVDS Pin_out.
        if ((w & 0xC0000000u) != 0x40000000u) continue;
        DesignPin p;
        p.lvds = (w & 8u) != 0;
        auto input = [&](int32_t i) { return i <= (*s)[0] ? (*s)[static_cast<size_t>(i)] : 0; };
        switch (w & 7u) {
            case 1:
                p.kind = "Pin_in";
                p.name = port_of(net, input(1), first_signal, name_of);
                if (p.lvds) p.nameB = port_of(net, input(2), first_signal, name_of);
                break;
            case 2:
            case 6:
                p.kind = (w & 7u) == 2 ? "Pin_out" : "Pin_triout";
                p.name = port_of(net, first_load(*s, 1), first_signal, name_of);
                if (p.lvds) p.nameB = port_of(net, first_load(*s, 2), first_signal, name_of);
                break;
            default:
                p.kind = "Pin_inout";
                // Output 1 of a bidirectional cell feeds the design, so the pad names hang on
                // outputs 2 and 3.
                p.name = port_of(net, first_load(*s, 2), first_signal, name_of);
                if (p.lvds) p.nameB = port_of(net, first_load(*s, 3), first_signal, name_of);
                break;
        }
        pins.push_back(p);
    }
    return pins;
}

Package device_package(int32_t device) {
    auto& o = Fpga_generic::options;
    const int32_t saved = o._device_A;
    // The device option is shared state; it is switched for the two generator calls and then put
    // back for the caller.
    o._device_A = device;
    Package pk;
    pk.user_pins = Fpga_generic::gen_IOsize(160, 128);
    Fpga_generic::Gen_package_pin_pos_arr(device);
    o._device_A = saved;
    const auto& t = Fpga_generic::state.package_pad_pos_arr;
    const auto& pads = Fpga_generic::state.pad_pos_arr;
    pk.pins.resize(t.size());
    // Both tables count from 1. Entry 0 of pk.pins stays empty so that its indices match those of
    // the source table.
    for (size_t i = 1; i < t.size(); ++i) {
        pk.pins[i].name = t[i].pin_pck_name;
        for (size_t k = 1; k < t[i].pin_die_list.size(); ++k) {
            const auto& d = t[i].pin_die_list[k];
            pk.pins[i].pads.push_back({d.die_x, d.die_y, pads.at(static_cast<size_t>(d.pin_die)).gpio_name});
        }
    }
    return pk;
}

std::vector<std::string> check_pin_file(const std::string& text, const std::vector<DesignPin>& pins,
                                        const std::vector<ConstrainedPin>& constraints, const Package& package) {
    std::vector<std::string> faults;
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("SizeX = ", 0) != 0) ++at;
    // Whatever precedes the size line is ignored. Without that line and the blank one after it,
    // the start of the pin lines is unknown.
    if (at + 1 >= lines.size() || !lines[at + 1].empty()) {
        faults.push_back("no size line followed by an empty line");
        return faults;
    }
    struct Line {
        std::string kind, name, loc, die;
        bool preplaced = false;
    };
    std::vector<Line> body;
    for (size_t i = at + 2; i < lines.size(); ++i) {
        const std::string& s = lines[i];
        Line l;
        l.kind = s.substr(0, s.find(' '));
        l.name = field(s, "");
        l.loc = field(s, "Loc = ");
        l.die = field(s, "Die_Loc = ");
        l.preplaced = s.size() >= 22 && s.compare(s.size() - 22, 22, " preplaced by KVF file") == 0;
        // The format is checked by writing the parsed fields out again and comparing. The name "a"
        // with its quotes takes 3 of 15 columns and gets 12 spaces in front. A preplaced line has
        // two spaces after the #, an ordinary one ends in a single space. A blank line among the
        // pins fails too.
        const std::string rebuilt = left(l.kind, 10) + right("\"" + l.name + "\"", 15) + "   Loc = " +
                                    right("\"" + l.loc + "\"", 12) + "   Die_Loc = " + right("\"" + l.die + "\"", 12) +
                                    ";  # " + (l.preplaced ? " preplaced by KVF file" : "");
        if (rebuilt != s) faults.push_back("line not in the pin line format: [" + s + "]");
        body.push_back(l);
    }

    std::map<std::string, std::string> constrained;  // port -> location
    for (const ConstrainedPin& c : constraints) constrained[c.name] = c.location;

    // the package pin of each pin of the even spread
    int32_t pads_needed = 0;
    for (const DesignPin& p : pins) pads_needed += p.lvds ? 2 : 1;
    const int32_t S = package.user_pins;
    // The quotient is formed in double and only then widened; dividing in long double could move a
    // product across an integer and change the floor. With S = 162 and 4 single pins the step is
    // 40.5, giving pins 1, 41, 82 and 122.
    const long double step = S - 3 <= pads_needed ? 1.0L : static_cast<long double>(static_cast<double>(S) / pads_needed);
    std::vector<int32_t> spread;
    int32_t k = 0;
    for (const DesignPin& p : pins) {
        int32_t pin = static_cast<int32_t>(std::floor(static_cast<long double>(k) * step)) + 1;
        ++k;
        if (p.lvds) {
            // An LVDS pair needs a second pin behind its first, so it cannot start on the last
            // one. It also uses up two steps of k.
            if (pin == S) pin = S - 1;
            ++k;
        }
        spread.push_back(pin);
    }
    std::map<std::string, int32_t> package_index;
    for (size_t i = 1; i < package.pins.size(); ++i) package_index.emplace(package.pins[i].name, static_cast<int32_t>(i));

    std::set<std::string> used_package;
    std::set<std::string> used_pad;  // die and GPIO name, where the die is known
    std::map<std::string, std::string> holder;  // package pin -> port on it
    for (const Line& l : body) {
        if (!used_package.insert(l.loc).second) faults.push_back("package pin " + l.loc + " twice");
        // The serial clock pins are tested for double use, but not looked up in the package table.
        if (l.loc == "SER_CLK" || l.loc == "SER_CLK_N") continue;
        const auto it = package_index.find(l.loc);
        if (it == package_index.end()) {
            faults.push_back("no package pin " + l.loc);
            continue;
        }
        // One package pin may reach pads on several dies. The same GPIO name on two dies means two
        // different pads, so the double-use test runs only when exactly one die matches.
        std::vector<std::string> dies;
        for (const auto& pad : package.pins[static_cast<size_t>(it->second)].pads)
            if (pad.gpio == l.die) dies.push_back(std::to_string(pad.die_x) + "," + std::to_string(pad.die_y));
        if (dies.empty()) faults.push_back(l.loc + " has no pad " + l.die);
        if (dies.size() == 1 && !used_pad.insert(dies[0] + " " + l.die).second)
            faults.push_back("die pad " + l.die + " of die " + dies[0] + " twice");
        holder[l.loc] = l.name;
    }

    std::set<std::string> seen;
    for (size_t i = 0; i < pins.size(); ++i) {
        const DesignPin& p = pins[i];
        size_t found = body.size();
        for (size_t j = 0; j < body.size(); ++j) {
            if (body[j].name != p.name) continue;
            if (found != body.size()) faults.push_back("port " + p.name + " on two lines");
            found = j;
        }
        if (found == body.size()) {
            faults.push_back("port " + p.name + " has no line");
            continue;
        }
        seen.insert(p.name);
        const Line& l = body[found];
        if (l.kind != p.kind) faults.push_back(p.name + ": kind " + l.kind + ", expected " + p.kind);
        const auto c = constrained.find(p.name);
        if (c != constrained.end()) {
            if (l.loc != c->second) faults.push_back(p.name + " on " + l.loc + ", constrained to " + c->second);
            if (!l.preplaced) faults.push_back(p.name + " not marked as preplaced");
        } else if (l.preplaced) {
            faults.push_back(p.name + " marked as preplaced without a constraint");
        }
        if (p.lvds) {
            // The B side has to follow its A side directly. If it does not, it is not entered in
            // seen, and the last loop reports its line as well.
            if (found + 1 >= body.size() || body[found + 1].name != p.nameB) {
                faults.push_back("LVDS port " + p.nameB + " not on the line after " + p.name);
            } else {
                seen.insert(p.nameB);
                const Line& b = body[found + 1];
                if (!one_pair(l.die, b.die)) faults.push_back("LVDS pads " + l.die + " and " + b.die + " are no pair");
                const auto cb = constrained.find(p.nameB);
                if (cb != constrained.end() && b.loc != cb->second)
                    faults.push_back(p.nameB + " on " + b.loc + ", constrained to " + cb->second);
                if ((cb != constrained.end()) != b.preplaced) faults.push_back(p.nameB + ": preplaced mark");
            }
        }
        // Constrained ports were settled above, and a spread position beyond the user pins names
        // no pin to compare with.
        if (c != constrained.end() || spread[i] > S) continue;
        const std::string& want = package.pins.at(static_cast<size_t>(spread[i])).name;
        // a pin whose package pin another pin took (a constraint, or an LVDS pair) may sit on any free one
        const auto h = holder.find(want);
        const bool displaced = h != holder.end() && h->second != p.name;
        if (!p.lvds) {
            if (l.loc != want && !displaced)
                faults.push_back(p.name + " on " + l.loc + ", the even spread gives " + want);
        } else {
            const auto it = package_index.find(l.loc);
            // A location missing from the package table becomes -1 and falls below the accepted
            // range, which runs from the spread index to two above it.
            const int32_t got = it == package_index.end() ? -1 : it->second;
            if (!displaced && (got < spread[i] || got > spread[i] + 2))
                faults.push_back(p.name + " on " + l.loc + ", the even spread gives " + want + " or the pin after");
        }
    }
    // The reverse direction: the loop over the design's ports cannot notice a line whose name
    // belongs to none of them.
    for (const Line& l : body)
        if (!seen.count(l.name)) faults.push_back("line of " + l.name + ", which is no port of the design");
    return faults;
}

}  // namespace TestSupport
