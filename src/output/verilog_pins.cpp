// Net texts of instance pins, and the two corrections of the port name lists.
#include <limits>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/newnet.h"
#include "output/verilog.h"

namespace Verilog {

namespace {

// Turns pin references of netlist lines into the net texts of an instance's connections.
// Write_Eingang serves input pins: constants are answered at once, while other references get a
// default text that Global_Block_Ausgang may replace with a port name, and the result is kept in
// w.out_names by driver pin. Output pins go to Global_Block_Ausgang directly with a default of
// their own. It looks at the first sink of an output alone, so Set_signal_ref_first has to order
// the sinks beforehand. Bibuf_io_correct and Del_NANDTREE_input edit the shared port lists in
// place.
constexpr char port_mark = 5;
constexpr char block_mark = 4;

// Element 0 holds the input count n and the type word sits at n + 2, so a line with 4 inputs needs
// at least 7 elements. Missing, empty or too short lines give null; a non-null result may go to
// type_word untested.
const Caeconst::Tnetline* netline_at(const TWriter_globals& w, int32_t line) {
    const Caeconst::Tnetline* P = w.Net ? w.Net->netline(line) : nullptr;
    if (P == nullptr || P->empty() || (*P)[0] < 0 || static_cast<size_t>((*P)[0]) + 2 >= P->size()) return nullptr;
    return P;
}

int32_t type_word(const Caeconst::Tnetline& P) { return P[static_cast<size_t>(P[0]) + 2]; }

std::string identifier(std::string s) {
    Strings_::x_name(s);
    return s;
}

// Name record of a port signal line, read through its type word.
std::string record_name(const TWriter_globals& w, int32_t line, int32_t maxlen) {
    std::string name;
    const Caeconst::Tnetline* P = netline_at(w, line);
    if (P == nullptr) return name;
    uint32_t cnt = 0;
    Get_id(w, line, type_word(*P), name, maxlen, cnt);
    return name;
}

void remove_entry(Caeconst::name_arr& list, size_t i) {
    if (i < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

// Names start at index 1. Without a terminator the result is the list size, and for a list without
// names it is 1.
size_t end_of(const Caeconst::name_arr& list) {
    size_t i = 1;
    while (i < list.size() && list[i] != Newnet::name_end) ++i;
    return i;
}

}  // namespace

int32_t GetType(const TWriter_globals& w, int32_t ref) {
    const Caeconst::Tnetline* P = netline_at(w, Fpga_utils::line(ref));
    return P == nullptr ? 0 : type_word(*P) & 0xFFFF;
}

// Splits mark, two code characters, signal, \x07, block: "\x04ABdata\x07core" gives SigName "data"
// and BlockName "ABcore". Without \x07 the signal runs to the end and BlockName is the code
// followed by the whole PinName.
void Conv_PinName(const std::string& PinName, std::string& BlockName, std::string& SigName) {
    const size_t seven = PinName.find('\x07');
    SigName = PinName.size() > 3 ? PinName.substr(3) : std::string();
    if (seven != std::string::npos) SigName = seven > 3 ? PinName.substr(3, seven - 3) : std::string();
    Strings_::x_name(SigName);
    const std::string code = PinName.size() > 1 ? PinName.substr(1, 2) : std::string();
    BlockName = code + (seven == std::string::npos ? PinName : PinName.substr(seven + 1));
}

std::string Dummy(TWriter_globals& w) { return "_d" + std::to_string(w.dummy_cnt++); }

// out_str comes in holding the caller's default net name and keeps it unless the output has no
// sink or its first sink is a named port.
void Global_Block_Ausgang(TWriter_globals& w, int32_t ref, int32_t max_out_pin, const Caeconst::Tnetline& netline,
                          bool use_dummy_out, std::string& out_str) {
    const int32_t pin = ref & 0x1FF;
    auto nothing = [&] { out_str = use_dummy_out ? Dummy(w) : std::string(); };
    if (pin > max_out_pin) return nothing();
    const size_t head = static_cast<size_t>(Newnet::Search_output(netline, pin));
    // A group's sinks start two places after its head. A -2 or -4 in that place means the output
    // drives nothing.
    const int32_t first = head + 2 < netline.size() ? netline[head + 2] : -4;
    if (first == -2 || first == -4) return nothing();
    const int32_t load = Fpga_utils::line(first);
    if (load >= Newnet::state.firstsignetindex && Newnet::state.firstsignetindex > 0) {
        const std::string name = record_name(w, load, Caeconst::IDkomp_name_max);
        if (!name.empty() && name[0] == port_mark) out_str = name.substr(1);
    }
    Strings_::x_name(out_str);
    save_signal_names(w, out_str);
}

void Write_Eingang(TWriter_globals& w, int32_t ref, const std::string& comp_name, bool tilde, std::string& out_str) {
    if (ref == Newnet::const0) {
        out_str = w.GND_str;
        return;
    }
    if (ref == Newnet::const1) {
        out_str = w.VDD_str;
        return;
    }
    if (ref == 0) {
        out_str = comp_name == "FPGA_RAM" || comp_name == "KV_SERDES" ? "1'b1" : "1'b0";
        return;
    }
    const bool inverted = (static_cast<uint32_t>(ref) & 0x80000000u) != 0;
    int32_t pin = ref & 0x1FF;
    if (pin == 0) pin = 1;
    const int32_t inrefline = Fpga_utils::line(ref);
    const int32_t key = inrefline * 512 + pin;
    if (const auto it = w.out_names.find(key); it != w.out_names.end()) {
        out_str = it->second;
        save_signal_names(w, out_str);
    } else {
        const Caeconst::Tnetline* P = netline_at(w, inrefline);
        if (P == nullptr) {
            // The store is inconsistent there; a netlist with an unnamed net is no result.
            Console::writeln("FATAL ERROR: " + std::to_string(inrefline) + " has NIL-Pointer");
            Caeconst::halt_procedure(4);
        }
        std::string name;
        uint32_t cnt = 0;
        Get_id(w, inrefline, type_word(*P), name, 255, cnt);
        const bool component = inrefline < Newnet::state.firstsignetindex || Newnet::state.firstsignetindex <= 0;
        if (component) {
            if (Strings_::upper(name) == "POWER") {
                out_str = pin == 1 ? "1'b0" : "1'b1";
                return;
            }
            out_str = "na" + std::to_string(inrefline) + "_" + std::to_string(pin);
        } else if (!name.empty() && name[0] == port_mark) {
            out_str = identifier(name.substr(1));
        } else if (!name.empty() && name[0] == block_mark) {
            std::string block, sig;
            Conv_PinName(name, block, sig);
            out_str = "nb" + Strings_::lower(block + "_" + sig);
        } else {
            // a signal line without a mark has no name of its own
            out_str = "na" + std::to_string(inrefline) + "_" + std::to_string(pin);
        }
        // The pin comes from a reference in use, so the largest int32 switches off the pin count
        // test.
        Global_Block_Ausgang(w, pin, std::numeric_limits<int32_t>::max(), *P, true, out_str);
        // Dummy names stay out of the table, so the next reader of such a pin draws a new number.
        // The stored text has no "~", because inversion belongs to the reference and not to the
        // driver.
        if (out_str.rfind("_d", 0) != 0) w.out_names.emplace(key, out_str);
    }
    if (tilde && inverted) out_str = "~" + out_str;
}

void Bibuf_io_correct() {
    auto& st = Newnet::state;
    auto& in = st.InSigNames;
    auto& out = st.OutSigNames;
    auto& bi = st.BiSigNames;
    size_t biindex = end_of(bi);
    size_t inindex = 1;
    while (inindex < in.size() && in[inindex] != Newnet::name_end) {
        const std::string& name = in[inindex];
        if (name.rfind("busd", 0) == 0 && name.size() >= 5) {
            std::string partner = name;
            // "busdi3" looks for "busdo3" among the outputs; if found, the pair becomes one
            // bidirectional port under the "busdo3" name.
            partner[4] = 'o';
            size_t o = 1;
            while (o < out.size() && out[o] != Newnet::name_end && out[o] != partner) ++o;
            if (o < out.size() && out[o] == partner) {
                Newnet::set_name(bi, static_cast<int32_t>(biindex), partner);
                Newnet::set_name(bi, static_cast<int32_t>(biindex) + 1, Newnet::name_end);
                ++biindex;
                remove_entry(out, o);
                remove_entry(in, inindex);
                // Removal has moved the next name into this slot, so the index must stay, or that
                // name would be skipped.
                continue;
            }
        }
        ++inindex;
    }
}

void Del_NANDTREE_input() {
    auto& in = Newnet::state.InSigNames;
    for (size_t i = 1; i < in.size() && in[i] != Newnet::name_end; ++i)
        if (Strings_::lower(in[i]) == "nandtree") {
            remove_entry(in, i);
            return;
        }
}

}  // namespace Verilog
