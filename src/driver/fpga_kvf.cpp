#include "driver/fpga_kvf.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/read_kvf.h"
#include "common/console.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"

namespace Fpga_kvf {

namespace {

using Lib_fpga::Tpin;

// The sides of a port of the design: its input side is read by the design
// (a signal line with loads), its output side drives a pad (no loads).
struct PortSides {
    bool in = false, out = false;
};

// Port names of the signal lines (the input side of a bidirectional port
// carries the tag "#_I"), by their exact names.
std::map<std::string, PortSides> design_ports(const Fpga_generic::TFPGA_generic& m) {
    std::map<std::string, PortSides> ports;
    if (m.Net == nullptr || !Getsig::state.idhelp.is_open()) return ports;
    for (int32_t l = Newnet::component_end(); l <= Newnet::state.endnetindex; ++l) {
        const Caeconst::Tnetline* S = m.Net->netline(l);
        if (S == nullptr || (*S)[0] < 0 || static_cast<size_t>((*S)[0]) + 3 >= S->size()) continue;
        const auto n = static_cast<size_t>((*S)[0]);
        const auto id = static_cast<int32_t>(static_cast<uint32_t>((*S)[n + 2]) & 0xFFFFu);
        Caeconst::IDkomp rec;
        if (Getsig::state.idhelp.read(id - 1, rec) != 0) continue;
        if (rec.name.empty() || rec.name[0] != '\x05') continue;
        std::string name = rec.name.substr(1, 255);
        const bool loads = (*S)[n + 3] != -4;
        if (const auto tag = name.find("#_I"); tag != std::string::npos) {
            if (loads) ports[name.substr(0, tag)].in = true;
            continue;
        }
        (loads ? ports[name].in : ports[name].out) = true;
    }
    return ports;
}

std::string statement_of(int32_t pin_type) {
    switch (pin_type) {
        case 1: return std::string(Lib_fpga::_pin_in);
        case 2: return std::string(Lib_fpga::_pin_out);
        case 6: return std::string(Lib_fpga::_pin_out_tri);
        case 7: return std::string(Lib_fpga::_pin_inout);
        default: return std::string(Lib_fpga::_notused_pin);
    }
}

std::string kind_of(const PortSides& p) {
    if (p.in && p.out) return "a bidirectional port (Pin_inout)";
    if (p.in) return "an input (Pin_in)";
    return "an output (Pin_out or Pin_triout)";
}

// A constraint whose signal is no port of the design, or a port of the
// other direction, would be left out by the pad assignment.
void check_signal(const Tpin& c, const std::map<std::string, PortSides>& ports) {
    const std::string name = c.iname.empty() ? c.oname : c.iname;
    const int64_t line = c.fehlerzeile_i;
    const auto it = ports.find(name);
    if (it == ports.end()) {
        std::string text = "IO signal name in KVF file \"" + name + "\" not found among the ports of the design";
        for (const auto& [port, sides] : ports)
            if (Strings_::lower(port) == Strings_::lower(name)) {
                text += " (names are case-sensitive: the design has \"" + port + "\")";
                break;
            }
        Read_kvf::state.error |= Read_kvf::err_design;
        Console::writeln("FATAL ERROR (" + std::to_string(line) + "): " + text);
        return;
    }
    const PortSides& p = it->second;
    const bool want_in = (c.pin_type & 1) != 0, want_out = (c.pin_type & 2) != 0;
    if (p.in == want_in && p.out == want_out) return;
    Read_kvf::state.error |= Read_kvf::err_design;
    Console::writeln("FATAL ERROR (" + std::to_string(line) + "): " + statement_of(c.pin_type) + " " + name +
                     ": the signal is " + kind_of(p) + " of the design");
}

// The names of the package pins in short: their groups (the name up to its
// last "_"), each with the first and last ending of the first group.
std::string pin_forms(const Fpga_generic::Tpackage_pad_pos_arr& table) {
    std::vector<std::string> groups;
    std::string first_end, last_end;
    for (size_t i = 1; i < table.size(); ++i) {
        const std::string& n = table[i].pin_pck_name;
        const auto cut = n.rfind('_') + 1;  // npos + 1 is 0: the whole name ends it
        const std::string group = n.substr(0, cut);
        if (groups.empty() || groups.back() != group) {
            if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
        }
        if (group == groups.front()) {
            if (first_end.empty()) first_end = n.substr(cut);
            last_end = n.substr(cut);
        }
    }
    std::string text;
    for (const auto& g : groups) text += (text.empty() ? "" : ", ") + g;
    return text + " each with " + first_end + " .. " + last_end;
}

// The package pins of the device, as the pad assignment will look them up.
void check_location(const Tpin& c, const Fpga_generic::Tpackage_pad_pos_arr& table, int32_t device) {
    const std::string& loc = c.package_io_name;
    if (loc == "SER_CLK" || loc == "SER_CLK_N") return;
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i].pin_pck_name == loc) return;
    std::string text = "IO Pin " + loc + " not found!";
    if (loc.find("IO_WA_") != std::string::npos && !Fpga_generic::options._use_CFG_gpios)
        text += " Config bank not configured for user IO: Use +uCIO parameter.";
    else if (table.size() > 1)
        text += " Device " + Lib_fpga::RUZI1Z[static_cast<size_t>(device)].name + " has the pins " + pin_forms(table) +
                ", and SER_CLK, SER_CLK_N";
    Read_kvf::state.error |= Read_kvf::err_design;
    Console::writeln("FATAL ERROR (" + std::to_string(c.fehlerzeile_i) + "): " + text);
}

void check_against_design(const Fpga_generic::TFPGA_generic& m) {
    const Lib_fpga::Tpin_array& pins = Read_kvf::state.kvf_record.kvf_pin_array;
    if (pins.empty()) return;
    const int32_t device = Fpga_generic::options._device_A;
    if (!Fpga_generic::device_error(device).empty()) return;  // reported by the reader
    // the pad and package tables of the device; the placement builds the same again
    const Lib_fpga::Tvireon_pins& die = Lib_fpga::RUZI1Z[0];
    Fpga_generic::gen_IOsize(die.xsize, die.ysize);
    Fpga_generic::Gen_package_pin_pos_arr(device);
    const auto& table = Fpga_generic::state.package_pad_pos_arr;
    const auto ports = design_ports(m);
    const int32_t count = std::min<int32_t>(pins[0].pin_die_no, static_cast<int32_t>(pins.size()) - 1);
    for (int32_t k = 1; k <= count; ++k) {
        const Tpin& c = pins[static_cast<size_t>(k)];
        if (c.package_io_name.empty()) continue;  // the reader has reported it
        if (c.iname != "#notused" && !(c.iname.empty() && c.oname.empty())) check_signal(c, ports);
        check_location(c, table, device);
    }
}

// The declared name of a port as the netlist writers print it: an escaped
// name by its body (the language takes \x and x as one name), a bus bit by
// its bus.
std::string declared_name(std::string name) {
    if (!name.empty() && name[0] == '\\') {
        name.erase(0, 1);
        if (const auto blank = name.find(' '); blank != std::string::npos) name.erase(blank);
    }
    const auto open = name.rfind('[');
    if (open != std::string::npos && open > 0 && name.back() == ']') name.erase(open);
    return name;
}

// Whether s is pattern p, where '#' stands for a run of one or more digits.
bool matches(const std::string& s, std::string_view p) {
    size_t i = 0;
    for (const char c : p) {
        if (c != '#') {
            if (i >= s.size() || s[i] != c) return false;
            ++i;
            continue;
        }
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == from) return false;
    }
    return i == s.size();
}

// Which of the netlist writers' own names a port would take: those names are
// not kept apart from the ports, so such a port would be joined to a net of
// the writer's or declared twice.
std::string writer_form(const std::string& name) {
    struct Form {
        std::string_view pattern;
        const char* what;
    };
    static constexpr Form forms[] = {
        {"na#_#", "na<line>_<output>, the name the Verilog netlist writer gives the net of a cell output"},
        {"na#_#_i", "na<line>_<output>, the name the Verilog netlist writer gives the net of a cell output"},
        {"_a#", "_a<line>, the name the Verilog netlist writer gives a cell instance"},
        {"_a#_#", "_a<line>, the name the Verilog netlist writer gives a cell instance"},
        {"_b#", "_b<number>, the name the Verilog netlist writer gives a block instance"},
        {"_d#", "_d<number>, the name the Verilog netlist writer gives an unused cell output"}};
    for (const Form& f : forms)
        if (matches(name, f.pattern)) return f.what;
    return {};
}

// Port names the run cannot keep apart: the writers' own names, and names
// that differ only in case (the pad assignment finds a port by its name
// ignoring case, so both would get the pad of one of them).
void stop_on_unsound_port_names(const Fpga_generic::TFPGA_generic& m) {
    std::map<std::string, std::vector<std::string>> by_lower;
    bool unsound = false;
    std::set<std::string> told;
    for (const auto& [port, sides] : design_ports(m)) {
        by_lower[Strings_::lower(port)].push_back(port);
        const std::string declared = declared_name(port);
        if (const std::string form = writer_form(declared); !form.empty() && told.insert(declared).second) {
            Console::writeln("FATAL ERROR: Port " + port + " has the form " + form +
                             ": the written netlist would use the name twice; rename the port");
            unsound = true;
        }
    }
    for (const auto& [low, names] : by_lower) {
        if (names.size() < 2) continue;
        std::string list;
        for (size_t i = 0; i < names.size(); ++i)
            list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        Console::writeln("FATAL ERROR: The ports " + list +
                         " differ only in case: pins are matched to ports ignoring case, so they would share one "
                         "pad; rename all but one of them");
        unsound = true;
    }
    if (unsound) Caeconst::halt_procedure(10);
}

}  // namespace

TFPGA_kvf::TFPGA_kvf(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {}

void TFPGA_kvf::read_kvf_file(const std::string& name, bool must_exist) {
    Fpga_generic::TFPGA_generic& model = *nl;
    stop_on_unsound_port_names(model);
    if (Read_kvf::read_constraints_statements(name, must_exist)) check_against_design(model);
    if (Read_kvf::state.error != 0) {
        Console::writeln("FATAL ERROR: KVF file " + Read_kvf::constraints_file_name(name) +
                         " holds the faults above; every statement must take effect");
        Caeconst::halt_procedure(10);
    }
    auto& kvf = Read_kvf::state;
    const int64_t m = static_cast<int64_t>(model.KPE_array.size()) - 1;
    const int64_t k = static_cast<int64_t>(kvf.KPE_array_kvf.size()) - 1;
    bool missing = false;
    for (int64_t i = 1; i <= k; ++i) {
        const Read_kvf::Tkvf_place& p = kvf.KPE_array_kvf[static_cast<size_t>(i)];
        if (i > m) {
            Console::writeln("FATAL ERROR netindex " + std::to_string(i) + " does not exist!");
            missing = true;
        } else if (p.place_pos.x != 0) {
            Lib_fpga::TKPE_Elem& e = model.KPE_array[static_cast<size_t>(i)];
            e.place_pos = p.place_pos;
            e.place_attrib = p.place_attrib;
        }
    }
    if (missing) Caeconst::halt_procedure(10);
    model.kvf_record = kvf.kvf_record;
    kvf.KPE_array_kvf = {};
}

}  // namespace Fpga_kvf
