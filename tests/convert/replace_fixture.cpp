/*
 * Runs the vendor-cell replacement on a netlist held in a string and turns the resulting net back
 * into short text expressions. import fills the converter's global state and notes where the port
 * lines begin, replace runs the one step under test and turns a stop into a return code, and
 * convert joins the two and checks the connections. The views read the same global state, so they
 * need an import first. show_line and ref call each other: a line prints its inputs, and an input
 * made by the replacement prints as a line again.
 */
#include "convert/replace_fixture.h"

#include <memory>
#include <sstream>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "netlist/newnet.h"
#include "support/netlist_invariant.h"

namespace TestSupport {

namespace {

using Fpga_convert::state;

const Caeconst::Tnetline* netline(int32_t L) { return state.Net ? state.Net->netline(L) : nullptr; }

// Element 0 holds the number of inputs, which follow from element 1, so the type word's place
// depends on it: with 5 inputs it is element 7. Its upper half is the cell's number in the
// library, its lower half an index into array_id.
int32_t type_word(const Caeconst::Tnetline& nl) { return nl[static_cast<size_t>(nl[0]) + 2]; }

std::string port_name(int32_t L) {
    const auto* nl = netline(L);
    if (nl == nullptr) return "?";
    const auto s = static_cast<size_t>(type_word(*nl) & 0xFFFF);
    if (s >= state.array_id.size()) return "?";
    const std::string& n = state.array_id[s].name;
    return !n.empty() && n[0] == '\x05' ? n.substr(1) : n;
}

}  // namespace

void ReplaceTest::import(const std::string& text, const std::string& lib) {
    state.input_file = std::make_unique<std::istringstream>(text);
    Console::Capture cap;
    // ASSERT_TRUE and FAIL leave only this function; the calling test goes on, with first_signal
    // not updated.
    try {
        ASSERT_TRUE(Fpga_convert::read_netlist(lib)) << cap.text();
        Fpga_convert::build_stages();
    } catch (const Caeconst::Stop& s) {
        FAIL() << "the import stopped with " << s.code << ":\n" << cap.text();
    }
    // what the LUT replacement leaves for the gates it builds
    const auto& xlib = Lib_x_convert::state.l_X_CONVERT;
    const std::pair<const char*, Fkt_ag::TPos*> gates[] = {{"XOR", &state.XOR_pos}, {"AND", &state.AND_pos},
                                                           {"OR", &state.OR_pos},   {"ADDF", &state.ADDF_pos},
                                                           {"DS", &state.MX2_pos},  {"DS4", &state.MX4_pos}};
    for (const auto& [name, pos] : gates) pos->PosID = static_cast<uint16_t>(Fpga_convert::GETKOMPPOS(name, xlib));
    // Has to be read before the replacement, which moves the port lines up when it adds gates.
    first_signal = Newnet::state.firstsignetindex;
}

int ReplaceTest::replace() {
    Console::Capture cap;
    int code = -1;
    try {
        Fpga_convert::REPLACE_OTHERS();
    } catch (const Caeconst::Stop& s) {
        code = s.code;
    }
    // Set after the catch, so the messages printed before a stop are kept as well.
    out = cap.text();
    return code;
}

void ReplaceTest::convert(const std::string& text, const std::string& lib) {
    import(text, lib);
    ASSERT_EQ(replace(), -1) << out;
    EXPECT_EQ(consistency(), "");
}

int32_t ReplaceTest::line_of(const std::string& instance) const {
    for (int32_t i = 1; i < first_signal && static_cast<size_t>(i) < state.array_comp.size(); ++i)
        if (state.array_comp[static_cast<size_t>(i)].name == instance) return i;
    return 0;
}

std::string ReplaceTest::type_of(int32_t L) const {
    const auto* nl = netline(L);
    if (nl == nullptr) return "free";
    const int32_t w = type_word(*nl);
    const auto h = static_cast<uint32_t>(w) >> 16;
    const auto& lib = Lib_x_convert::state.l_X_CONVERT;
    if (h != 0 && h <= static_cast<uint32_t>(lib.Name_cnt)) return lib.NameTab[h][0].Name;
    const auto s = static_cast<size_t>(w & 0xFFFF);
    return s < state.array_id.size() ? state.array_id[s].name : "?";
}

std::string ReplaceTest::show_line(int32_t L) const {
    const auto* nl = netline(L);
    if (nl == nullptr) return "free";
    std::string s = type_of(L) + "(";
    for (int32_t i = 1; i <= (*nl)[0]; ++i) s += (i > 1 ? ", " : "") + ref((*nl)[static_cast<size_t>(i)]);
    return s + ")";
}

std::string ReplaceTest::show(const std::string& instance) const {
    const int32_t L = line_of(instance);
    return L == 0 ? "unknown " + instance : show_line(L);
}

std::string ReplaceTest::ref(int32_t r) const {
    // The special values are tested before the reference is split into inversion bit, line and
    // pin.
    if (r == 0) return "open";
    if (r == static_cast<int32_t>(0x80000000u)) return "~open";
    if (r == Newnet::const0) return "0";
    if (r == Newnet::const1) return "1";
    const std::string inv = (static_cast<uint32_t>(r) & 0x80000000u) ? "~" : "";
    const int32_t D = Fpga_utils::line(r);
    if (D >= Newnet::state.firstsignetindex) return inv + port_name(D);
    const auto* nl = netline(D);
    if (nl == nullptr) return inv + "free" + std::to_string(D);
    // Lines added by the replacement, or without a name, are written out in full. A named instance
    // ends the recursion, so feedback through a flip-flop prints as its name.
    if (D >= first_signal || state.array_comp[static_cast<size_t>(D)].name.empty()) return inv + show_line(D);
    std::string s = inv + state.array_comp[static_cast<size_t>(D)].name;
    if (Newnet::Cnt_out(nl) > 1) {
        const int32_t o = Fpga_utils::Pin(r & 0x1FF);
        const auto h = static_cast<uint32_t>(type_word(*nl)) >> 16;
        const auto& cell = Fpga_convert::expanded_cell(static_cast<int32_t>(h));
        // A cell's pin list holds the inputs first, then the outputs: with 2 inputs, output 1 is
        // pin 3.
        s += ":" + (h != 0 ? cell.pin(static_cast<size_t>(cell.Inp + o)) : std::to_string(o));
    }
    return s;
}

std::string ReplaceTest::driver_of(const std::string& output_port) const {
    for (int32_t L = Newnet::state.firstsignetindex; L <= Newnet::state.endnetindex; ++L) {
        const auto* nl = netline(L);
        // A port line with one input is an output port; that input is its driver.
        if (nl != nullptr && (*nl)[0] == 1 && port_name(L) == output_port) return ref((*nl)[1]);
    }
    return "no port " + output_port;
}

std::string ReplaceTest::input(const std::string& instance, const std::string& pin) const {
    const int32_t L = line_of(instance);
    const auto* nl = netline(L);
    if (nl == nullptr) return "unknown " + instance;
    const auto& cell = Fpga_convert::expanded_cell(static_cast<int32_t>(static_cast<uint32_t>(type_word(*nl)) >> 16));
    for (int32_t k = 1; k <= cell.Inp && k <= (*nl)[0]; ++k)
        if (cell.pin(static_cast<size_t>(k)) == pin) return ref((*nl)[static_cast<size_t>(k)]);
    return "no pin " + pin;
}

std::string ReplaceTest::consistency() const { return check_two_way(*state.Net, Newnet::state.endnetindex); }

}  // namespace TestSupport
