// The ports of a loaded netlist as the netlist writers will declare them:
// every port record must give a legal Verilog name or bus bit, one direction
// per name, and every IO buffer's pad must be a port.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/strings_.h"
#include "netlist/newnet.h"

namespace Newnet {

namespace {

// First byte of a record name that makes the record a port; Check_ports passes over the names of
// other records.
constexpr char port_mark = 5;

// Reserved words of Verilog: a port cannot be named by one without escaping.
const std::set<std::string>& keywords() {
    // Built on the first call and shared afterwards. The lookup is case-sensitive, as Verilog is,
    // so Wire is allowed while wire is not.
    static const std::set<std::string> k{
        "always", "and", "assign", "automatic", "begin", "buf", "bufif0", "bufif1", "case", "casex", "casez",
        "cell", "cmos", "config", "deassign", "default", "defparam", "design", "disable", "edge", "else", "end",
        "endcase", "endconfig", "endfunction", "endgenerate", "endmodule", "endprimitive", "endspecify",
        "endtable", "endtask", "event", "for", "force", "forever", "fork", "function", "generate", "genvar",
        "highz0", "highz1", "if", "ifnone", "incdir", "include", "initial", "inout", "input", "instance",
        "integer", "join", "large", "liblist", "library", "localparam", "macromodule", "medium", "module",
        "nand", "negedge", "nmos", "nor", "noshowcancelled", "not", "notif0", "notif1", "or", "output",
        "parameter", "pmos", "posedge", "primitive", "pull0", "pull1", "pulldown", "pullup",
        "pulsestyle_onevent", "pulsestyle_ondetect", "rcmos", "real", "realtime", "reg", "release", "repeat",
        "rnmos", "rpmos", "rtran", "rtranif0", "rtranif1", "scalared", "showcancelled", "signed", "small",
        "specify", "specparam", "strong0", "strong1", "supply0", "supply1", "table", "task", "time", "tran",
        "tranif0", "tranif1", "tri", "tri0", "tri1", "triand", "trior", "trireg", "unsigned", "use", "uwire",
        "vectored", "wait", "wand", "weak0", "weak1", "while", "wire", "wor", "xnor", "xor"};
    return k;
}

// True for a name that Verilog takes without escaping: a digit or $ may not come first, and an
// empty text fails. Plain character ranges keep the result independent of the locale.
bool simple_identifier(const std::string& s) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (s.empty() || !letter(s[0])) return false;
    return std::all_of(s.begin(), s.end(),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '$'; });
}

// A port name as the writers print it, split into the name of the port and
// its bit; what makes it unwritable otherwise.
struct PortName {
    std::string written;  // after the writers' identifier conversion
    std::string port;     // the declared name: escaped names by their body when it needs no escape
    bool bit = false;     // a member of a bus
    // Decimal digits without the brackets; empty for a port that is no bus bit.
    std::string index;
    // Empty when the name can be written. Once it is set, the other fields may be incomplete and
    // must not be used.
    std::string fault;
};

// Splits the converted name and stops at the first fault. data[7] gives port data, bit true and
// index 7; plain data gives port data with no index.
PortName parse_port(const std::string& name) {
    PortName p;
    p.written = name;
    Strings_::x_name(p.written);
    const std::string& w = p.written;
    // the port lists keep names of the name record's width; a longer one would
    // differ from its connections
    if (w.size() > static_cast<size_t>(Caeconst::IDkomp_name_max)) {
        p.fault = "it is written as " + w + ", longer than " + std::to_string(Caeconst::IDkomp_name_max) +
                  " characters";
        return p;
    }
    // Position in w where the port name ends and a bit select may begin.
    size_t rest = 0;
    if (w.starts_with("\\")) {
        // A blank ends an escaped Verilog name, so it belongs to the name; a blank right after the
        // backslash would leave an empty body.
        const size_t blank = w.find(' ');
        if (blank == std::string::npos || blank == 1) {
            p.fault = "the escaped name " + w + " does not end with a blank";
            return p;
        }
        const std::string body = w.substr(1, blank - 1);
        if (!std::all_of(body.begin(), body.end(), [](char c) { return c > ' ' && c < 127; })) {
            p.fault = "the escaped name " + w + " holds a character outside the printable ones";
            return p;
        }
        // Verilog treats an escaped simple name and the bare name as the same identifier, so both
        // get the same key here and a clash between them is found. A reserved word keeps its
        // backslash and blank, because without them it would be a keyword again.
        p.port = simple_identifier(body) && keywords().count(body) == 0 ? body : w.substr(0, blank + 1);
        rest = blank + 1;
    } else {
        // Without a bracket, find gives npos and the minimum turns it into the length, so the
        // whole text is the port name.
        rest = std::min(w.find('['), w.size());
        p.port = w.substr(0, rest);
        if (!simple_identifier(p.port)) {
            p.fault = "it is written as " + w + ", which is no Verilog name (a letter or _ first, then letters, "
                      "digits, _ and $" + (rest < w.size() ? std::string(", then one bit select") : "") + ")";
            return p;
        }
        if (keywords().count(p.port) != 0) {
            p.fault = p.port + " is a reserved word of Verilog";
            return p;
        }
    }
    if (rest == w.size()) return p;
    // one bit select of a decimal number, as the writers give a bus its range
    const std::string sel = w.substr(rest);
    // Three characters are the least that hold a digit between brackets; anything else leaves
    // digits empty and fails the test below.
    const std::string digits = sel.size() >= 3 && sel.front() == '[' && sel.back() == ']'
                                   ? sel.substr(1, sel.size() - 2)
                                   : std::string();
    // Nine digits at most keep the number within 32 bits. A leading zero is refused, because [07]
    // and [7] would name the same bit yet look different as index texts; a single 0 is fine.
    const bool decimal = !digits.empty() && digits.size() <= 9 &&
                         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                         (digits.size() == 1 || digits[0] != '0');
    if (!decimal) {
        // The message quotes the select as the record spells it. In an escaped name the search
        // starts at the blank, since the body may contain a bracket of its own; if nothing is
        // found, the converted select is shown.
        const std::string raw = name.substr(std::min(name.find('[', name.starts_with("\\") ? name.find(' ') : 0),
                                                     name.size()));
        p.fault = "the bit select " + (raw.empty() ? sel : raw) +
                  " is no bit number (a decimal number from 0 to 999999999 in brackets at the end of the name)";
        return p;
    }
    p.bit = true;
    p.index = digits;
    return p;
}

// The pads of one IO buffer line: inputs read from a pad, outputs that drive
// one, and the inputs that stand in for the pad side of a bidirectional one.
struct Pads {
    // Pin numbers counted from 1. All three lists stay empty for a line that is no IO buffer, so
    // the checks in Check_ports have nothing to loop over.
    std::vector<int32_t> inputs, outputs, sim_inputs;
    std::string kind;  // words for the messages
};

Pads pads_of(const Libconst::TNameTabEntry& e, const std::string& name) {
    Pads p;
    // Bit 0x40 of Op marks an IO buffer.
    if ((e.Op & 0x40) == 0) return p;
    const bool lvds = (e.Op & 0x4000) != 0;
    // Gathers three flag bits into one number for the switch: an Op of 0x740 gives 1 + 2 + 4 = 7,
    // a bidirectional buffer, and with 0x4000 added it is the LVDS form with two pins per side.
    const int32_t io = ((e.Op & 0x100) ? 1 : 0) + ((e.Op & 0x200) ? 2 : 0) + ((e.Op & 0x400) ? 4 : 0);
    // the same pins the pad assignment names its ports by
    switch (io) {
        case 1:
            p.inputs = lvds ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{1};
            p.kind = "input buffer " + name;
            break;
        case 2:
        case 6:
            p.outputs = lvds ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{1};
            p.kind = "output buffer " + name;
            break;
        // The simulation inputs are expected just for names containing IOBF. Check_ports marks a
        // port as inout when this list is not empty, so other buffers of this kind leave their
        // ports plain outputs. The pin numbers must agree with those that Delete_bibuf_sim_input
        // removes.
        case 7:
            if (name.find("IOBF") != std::string::npos)
                p.sim_inputs = lvds ? std::vector<int32_t>{3, 4} : std::vector<int32_t>{3};
            p.outputs = lvds ? std::vector<int32_t>{2, 3} : std::vector<int32_t>{2};
            p.kind = "bidirectional buffer " + name;
            break;
        default: break;
    }
    return p;
}

enum class Dir { in, out, inout };

const char* dir_text(Dir d) { return d == Dir::in ? "an input" : d == Dir::out ? "an output" : "an inout"; }

}  // namespace

// Works in two passes: the netlist lines first settle which records are simulation inputs or
// inouts, then the names are checked with that knowledge. It stops at the first fault, after one
// message, and returns false.
bool Check_ports(const Tnetmain& net, const Getsig::TIdFile& names, const std::string& shown,
                 const std::string& net_shown, const Libconst::TLib& lib) {
    // Returns false so that a caller can report and leave in one statement. The offset counts 85
    // bytes per record, so record 2 is at 170; the 64-bit product cannot overflow.
    auto fault = [&](int32_t k, const std::string& what) {
        Console::writeln("FATAL ERROR: name file " + shown + ", record " + std::to_string(k) + " (offset " +
                         std::to_string(int64_t{85} * k) + "): " + what);
        return false;
    };
    std::vector<Caeconst::IDkomp> recs;
    for (int32_t k = 0; k < names.filesize(); ++k) {
        Caeconst::IDkomp rec;
        // An unreadable record becomes a default one instead of being skipped, which keeps the
        // index in recs equal to the record number in the file.
        if (names.read(k, rec) != 0) rec = Caeconst::IDkomp{};
        if (rec.name == " ") break;
        recs.push_back(rec);
    }
    auto rec = [&](int32_t k) -> const Caeconst::IDkomp& { return recs[static_cast<size_t>(k)]; };
    // An empty name has no first byte and counts as code 0, so it is never a port.
    auto code = [&](int32_t k) { return rec(k).name.empty() ? 0 : static_cast<unsigned char>(rec(k).name[0]); };
    auto is_port = [&](int32_t k) { return code(k) == port_mark; };
    auto not_port = [&](int32_t k) {
        return " but is no port (a port record starts with code 5, this one with " + std::to_string(code(k)) + ")";
    };
    auto line_fault = [&](int32_t L, const std::string& what) {
        Console::writeln("FATAL ERROR: netlist file " + net_shown + ", line " + std::to_string(L) + ": " + what);
        return false;
    };
    // Zero-based record number of the signal on line l, or -1 when the line is missing, too short
    // or no signal. A last word of 5 gives record 4, while 0x00030005 gives -1 because its upper
    // half is not zero.
    auto record_of_line = [&](int32_t l) -> int32_t {
        const Tnetline* S = net.netline(l);
        if (S == nullptr || (*S)[0] < 0 || static_cast<size_t>((*S)[0]) + 2 >= S->size()) return -1;
        const auto w = static_cast<uint32_t>((*S)[static_cast<size_t>((*S)[0]) + 2]);
        return (w >> 16) == 0 ? static_cast<int32_t>(w & 0xFFFF) - 1 : -1;  // signal lines only
    };
    auto shown_name = [&](int32_t k) {
        return rec(k).name.empty() ? std::string() : rec(k).name.substr(1);
    };

    // Pads first: they say which records are the simulation side of an inout
    // pad (never written) and which outputs are inouts.
    std::vector<char> sim_input(recs.size(), 0), inout(recs.size(), 0);
    Libconst::TNameTabEntry e;
    for (int32_t L = 1; L <= state.endnetindex; ++L) {
        const Tnetline* S = net.netline(L);
        if (S == nullptr || (*S)[0] < 0 || static_cast<size_t>((*S)[0]) + 2 >= S->size()) continue;
        const Tnetline& nl = *S;
        // The upper half is the kind of cell, numbered from 1 in the library, and 0 on signal
        // lines. The unsigned cast comes before the shift so that a set top bit does not make the
        // kind negative.
        const auto t = static_cast<int32_t>(static_cast<uint32_t>(nl[static_cast<size_t>(nl[0]) + 2]) >> 16);
        if (t == 0 || t > lib.Name_cnt) continue;
        Fpga_utils::Gen_NameTabEntry(t, lib, 0, e);
        const Pads pads = pads_of(e, e.Name);
        const std::string where = " of the " + pads.kind + " at line " + std::to_string(L);
        auto check_input = [&](int32_t i, bool sim) {
            // A pin beyond the inputs of this line reads as 0.
            const int32_t r = i <= nl[0] ? nl[static_cast<size_t>(i)] : 0;
            // An open or constant input has no signal behind it, so there is no port to check.
            if (is_open_or_const(r)) return true;
            const int32_t k = record_of_line(Fpga_utils::line(r));
            if (k < 0 || static_cast<size_t>(k) >= recs.size())
                return line_fault(L, "the pad input " + std::to_string(i) + where + " is driven by line " +
                                         std::to_string(Fpga_utils::line(r)) + ", which is no port signal");
            if (!is_port(k))
                return fault(k, "signal " + shown_name(k) + " reaches the pad input " + std::to_string(i) + where +
                                    not_port(k));
            // the simulation side of an inout pad is removed before the netlist is written
            if (sim) {
                // The mark keeps this record out of the name check, and the direction test below
                // is skipped for it.
                sim_input[static_cast<size_t>(k)] = 1;
                return true;
            }
            // Bit 0 of anzahl set means input, so a port that feeds a pad input must have it.
            if ((rec(k).anzahl & 1) == 0)
                return fault(k, "port " + shown_name(k) + " is marked as an output but feeds the pad input " +
                                    std::to_string(i) + where);
            return true;
        };
        for (int32_t i : pads.inputs)
            if (!check_input(i, false)) return false;
        for (int32_t i : pads.sim_inputs)
            if (!check_input(i, true)) return false;
        for (int32_t o : pads.outputs) {
            // An output that the line does not have is passed over, not reported.
            if (Cnt_out(S) < o) continue;
            bool port_load = false;
            // Walks the loads of output o, which start two words after its position and run up to
            // -2 or -4.
            for (size_t k = static_cast<size_t>(Search_output(nl, o)) + 2; nl[k] != -2 && nl[k] != -4; ++k) {
                const int32_t r = record_of_line(Fpga_utils::line(nl[k]));
                // A load that is no signal line is allowed beside the port; it just does not count
                // as one.
                if (r < 0 || static_cast<size_t>(r) >= recs.size()) continue;
                if (!is_port(r))
                    return fault(r, "signal " + shown_name(r) + " is driven by the pad output " + std::to_string(o) +
                                        where + not_port(r));
                if (rec(r).anzahl & 1)
                    return fault(r, "port " + shown_name(r) + " is marked as an input but is driven by the pad output " +
                                        std::to_string(o) + where);
                // The port gets this mark from the output side, after the test above has made sure
                // that bit 0 is clear. The direction chosen later can therefore test bit 0 first
                // without hiding an inout.
                if (!pads.sim_inputs.empty()) inout[static_cast<size_t>(r)] = 1;
                port_load = true;
            }
            // One port among the loads is enough, but an output without any is a fault, unlike an
            // open pad input.
            if (!port_load) return line_fault(L, "the pad output " + std::to_string(o) + where + " drives no port signal");
        }
    }

    // Names: each legal as written, each port declared once with one direction.
    struct Seen {
        // The first record with this port name; later bits of the bus are compared with it and the
        // messages quote it.
        int32_t record;
        bool bit;
        Dir dir;
    };
    std::map<std::string, Seen> ports;                 // declared name -> first record
    // A single port is entered with an empty index, so two ports of the same plain name collide
    // here just as two equal bus bits do.
    std::map<std::pair<std::string, std::string>, int32_t> bits;  // (name, bit) -> record
    for (int32_t k = 0; k < static_cast<int32_t>(recs.size()); ++k) {
        // A simulation input is passed over since it will not be written, unless the same record
        // is also driven by the buffer's output and so is the inout port itself.
        if (!is_port(k) || (sim_input[static_cast<size_t>(k)] && !inout[static_cast<size_t>(k)])) continue;
        const std::string name = shown_name(k);
        const PortName p = parse_port(name);
        if (!p.fault.empty()) return fault(k, "port " + name + " cannot be written in the Verilog netlist: " + p.fault);
        const Dir d = (rec(k).anzahl & 1) ? Dir::in : inout[static_cast<size_t>(k)] ? Dir::inout : Dir::out;
        // emplace leaves an existing entry alone, so at points to the first record of the name.
        // data[0] and data[1] share the entry data in ports but have separate ones in bits.
        const auto [at, fresh] = ports.emplace(p.port, Seen{k, p.bit, d});
        if (const auto [b, new_bit] = bits.emplace(std::make_pair(p.port, p.index), k); !new_bit)
            return fault(k, "port " + name + " is written as " + p.written + ", the name of port " +
                                shown_name(b->second) + " (record " + std::to_string(b->second) + ")");
        // The first record of a name has nothing to be compared with.
        if (fresh) continue;
        const Seen& s = at->second;
        // A name is either one port or a bus: data beside data[0] is refused, whichever comes
        // first.
        if (s.bit != p.bit)
            return fault(k, "port " + name + (p.bit ? " is a bit of bus " : " has the name of bus ") + p.port +
                                ", which record " + std::to_string(s.record) + " (" + shown_name(s.record) + ") " +
                                (p.bit ? "names as a single port" : "has a bit of"));
        // A bus is declared once with one direction, so its bits may not mix inputs, outputs and
        // inouts.
        if (s.dir != d)
            return fault(k, "port " + name + " is " + dir_text(d) + ", but bit " + shown_name(s.record) +
                                " (record " + std::to_string(s.record) + ") of the same bus is " + dir_text(s.dir));
    }
    return true;
}

}  // namespace Newnet
