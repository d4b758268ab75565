// Global clock buffers and PLLs: the BUFG list in priority order with the
// four global clock numbers, and every PLL and DCM cell with its number and
// its configuration bytes (given raw, as fields, or searched from the
// frequencies). DCM outputs the fabric's PLL lacks move onto outputs it has.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_ref.h"
#include "common/console.h"
#include "common/exceptions.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/strings_.h"
#include "map/fpga_map.h"
#include "map/fpga_map_internal.h"
#include "map/fpga_map_ram.h"
#include "map/pll_settings.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"

namespace Fpga_map {

namespace {

using Caeconst::Tnetline;
using Caeconst::Tnetmain;

// Global clock numbers run from 1 to this value. It is also the size of the table in which
// search_dcm_pll marks the numbers already taken.
constexpr int32_t clocks = 4;
// Size of the configuration area without its leading length byte, so the array itself holds 25
// entries.
constexpr int32_t pll_cfg_bytes = 24;

// Prints before halting, and never returns, so callers can use the checked values afterwards
// without another branch.
[[noreturn]] void fatal(const std::string& text, int code = 2) {
    Console::writeln(text);
    Caeconst::halt_procedure(code);
}

// First row of the generic library whose lower-case name contains (or, with
// exact, equals) part; 0 when none.
int32_t generic_cell(const std::string& part, bool exact) {
    // Rows count from 1, which leaves 0 free to mean not found. Only entry 0 of each row is
    // compared.
    const auto& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r) {
        const std::string n = Strings_::lower(lib.NameTab[static_cast<size_t>(r)][0].Name);
        if (exact ? n == part : n.find(part) != std::string::npos) return r;
    }
    return 0;
}

// When the library has no such cell, entry keeps whatever it held before the call.
void describe(const std::string& part, bool exact, Libconst::TNameTabEntry& entry) {
    const int32_t cell = generic_cell(part, exact);
    if (cell > 0) Fpga_utils::Gen_NameTabEntry(cell, Lib_generic::l_generic, 0, entry);
}

// First NameReplTab row whose lower-case name equals name; 0 when none.
int32_t repl_row_named(const std::string& name) {
    // This table also counts from row 1, so callers must test for 0 before using the result as an
    // index.
    for (int32_t r = 1; r <= Lib_fpga::NameReplTab_count; ++r)
        if (Strings_::lower(Lib_fpga::NameReplTab[static_cast<size_t>(r)].Name) == name) return r;
    return 0;
}

// Output o of line L has at least one sink.
bool has_sink(Tnetmain& net, int32_t L, int32_t o) {
    const Tnetline* S = net.netline(L);
    // An output number the line does not have counts as unused, which lets Move_Output_if_not_used
    // ask about an output that has yet to be added.
    if (S == nullptr || o < 1 || o > Newnet::Cnt_out(S)) return false;
    // An output starts with two header words and its sinks follow them. If the word after the
    // header is already -2 (next output) or -4 (end of line), the sink list is empty.
    const int32_t h = Newnet::Search_output(*S, o);
    const int32_t v = (*S)[static_cast<size_t>(h) + 2];
    return v != -2 && v != -4;
}

// The pin list holds the inputs first, so output k stands at Inp + k. With 3 inputs, output 2 is
// pin 5. An empty name marks the end of the outputs for the loop in map_bufg_pll.
std::string output_str(int32_t k, const Libconst::TNameTabEntry& entry) { return entry.pin(static_cast<size_t>(entry.Inp + k)); }

// Gives the cell a position that depends only on its number: k = 1 goes to (33, 128), k = 2 to
// (34, 128). The integer and the floating-point position must agree, and area 0 keeps the cell
// from counting as logic area.
void place_fixed(Lib_fpga::TKPE_Elem& e, int32_t k) {
    e.place_pos = {k + 32, 128};
    e.pre_pos = {k + 32.0, 128.0};
    e.place_attrib |= 3;
    e.area = 0;
}

// A parameter read as an unsigned literal; 0 when absent or unreadable.
uint64_t value_of(const std::string& text) {
    const std::string t = Strings_::lrtrim(text);
    if (t.empty()) return 0;
    uint64_t v = 0;
    try {
        // Text that cannot be read gives the same 0 as a missing parameter, so callers cannot tell
        // the two apart. Where that matters, integer() is used instead, which stops the run.
        if (!Strings_::get_value(t, v)) return 0;
    } catch (const Exceptions::ConvertError&) {
        return 0;
    }
    return v;
}

// Ignores the case of ASCII letters. An unknown word gives 0, just like an empty one, and
// frequency() then falls back to the mode of the FPGA options.
int32_t ModeStrToInt(const std::string& text) {
    std::string u;
    for (char c : text) u += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (u == "LOWPOWER") return 1;
    if (u == "ECONOMY") return 2;
    if (u == "SPEED") return 3;
    return 0;
}
// Reverse of ModeStrToInt; a number outside 1 to 3 gives an empty name in the messages.
std::string IntToModeStr(int32_t mode) {
    switch (mode) {
        case 1: return "LOWPOWER";
        case 2: return "ECONOMY";
        case 3: return "SPEED";
        default: return "";
    }
}

// snprintf writes the decimal separator of the current locale, so a comma is turned into a point
// to keep the message the same everywhere. It replaces every comma in the text, not just those
// inside numbers.
std::string points(std::string s) {
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

// The first item of a configuration text that would not fit in 16 bits, cut
// as the byte reader cuts it; "" when every item fits.
std::string oversized_item(std::string_view text, int32_t len) {
    std::string rest(text);
    // Counts configuration bytes from 1, not items, because a wide item fills two bytes. Items
    // past len bytes are not checked.
    int32_t i = 1;
    while (i <= len && !rest.empty()) {
        const std::string item = Fpga_generic::next_cfg_item(rest);
        // An item without an apostrophe is read as hexadecimal.
        const std::string lit = item.find('\'') == std::string::npos ? "'h" + item : item;
        // Up to four characters, prefix included, make one byte and longer ones make two. So 3F
        // becomes 'h3F and fills one byte, 1A2 becomes 'h1A2 and fills two, and 12345 is also wide
        // but exceeds 0xFFFF and is reported.
        const bool wide = lit.size() > 4;
        uint64_t v = 0;
        bool read = true;
        try {
            Strings_::get_value(lit, v);
        } catch (const Exceptions::ConvertError&) {
            read = false;
        }
        if (!read || (wide && v > 0xFFFF)) return item;
        i += wide ? 2 : 1;
    }
    return "";
}

// The 12 configuration bytes from one parameter per field.
Lib_fpga::Tbyte_arr explicit_fields(Fpga_generic::TFPGA_generic& m, int32_t r) {
    const auto p = [&](const char* name) { return value_of(m.get_REFPARAM(r, name)); };
    // Keeps the low w bits, so a value too large for its field cannot spill into its neighbour: 33
    // in a 5-bit field becomes 1.
    const auto cut = [](uint64_t v, int w) { return v & ((uint64_t{1} << w) - 1); };
    // The five fields fill the word exactly, 5 + 5 + 6 + 10 + 6 = 32 bits, starting at bits 0, 5,
    // 10, 16 and 26.
    const uint64_t w1 = cut(p(".CI_FILTER_CONST"), 5) | cut(p(".CP_FILTER_CONST"), 5) << 5 | cut(p(".N1"), 6) << 10 |
                        cut(p(".N2"), 10) << 16 | cut(p(".M1"), 6) << 26;
    uint64_t w2 = cut(p(".M2"), 10);
    // The order of this list is the bit layout: each field starts where the one before it ends.
    // Inserting, removing or resizing an entry shifts all that follow.
    const std::pair<const char*, int> fields[] = {
        {".K", 12},          {".FB_PATH", 1},      {".FINE_TUNE", 11},  {".COARSE_TUNE", 3},    {".AO_SW", 5},
        {".OPEN_LOOP", 1},   {".ENFORCE_LOCK", 1}, {".PFD_SEL", 1},     {".LOCK_DETECT_WIN", 1}, {".SYNC_BYPASS", 1},
        {".FILTER_SHIFT", 2}, {".FAST_LOCK", 1},   {".SAR_LIMIT", 3},   {".OP_LOCK", 1},        {".PDIV1_SEL", 1},
        {".PDIV0_MUX", 1},   {".EN_COARSE_TUNE", 1}, {".EN_USR_CFG", 1}, {".PLL_EN_SEL", 1}};
    // .M2 already holds bits 0 to 9. The 49 bits of the list then take bits 10 to 58, and the top
    // five bits stay 0.
    int shift = 10;
    for (const auto& [name, w] : fields) {
        w2 |= cut(p(name), w) << shift;
        shift += w;
    }
    // Byte 0 holds the length, 12, so the data starts at index 1.
    Lib_fpga::Tbyte_arr v(13, 0);
    v[0] = 12;
    // Both words are stored with their lowest byte first, four bytes from w1 and then eight from
    // w2.
    for (int i = 0; i < 4; ++i) v[static_cast<size_t>(1 + i)] = static_cast<uint8_t>(w1 >> (8 * i));
    for (int i = 0; i < 8; ++i) v[static_cast<size_t>(5 + i)] = static_cast<uint8_t>(w2 >> (8 * i));
    return v;
}

// Returns a fresh copy for each PLL, because the callers change single bits in it and the shared
// table must stay as it is.
Lib_fpga::Tbyte_arr template_vector() {
    return Lib_fpga::Tbyte_arr(Fpga_generic::PLL_cfg_val_800_1400.begin(), Fpga_generic::PLL_cfg_val_800_1400.end());
}

// Copies the length byte together with the 12 data bytes, so the 24 that search_dcm_pll put into
// cfg[0] is replaced by the vector's own first byte. Bytes 13 to 24 keep their zeros. The array
// cfg must have at least 13 entries.
void copy_vector(const Lib_fpga::Tbyte_arr& v, Lib_fpga::Tbyte_arr& cfg) {
    for (size_t i = 0; i <= 12 && i < v.size(); ++i) cfg[i] = v[i];
}

// Works out the configuration of one PLL or DCM cell. It is created for a single call of
// configure(), which picks the source of the settings and hands over to one of the private
// methods.
class PllMapper {
public:
    // k is the running number of the cell, used in messages; r is its netlist line, used to look
    // up parameters and the element.
    PllMapper(Fpga_generic::TFPGA_generic& m, int32_t k, int32_t r) : m_(m), k_(k), r_(r) {}

    void configure(Lib_fpga::Tbyte_arr& cfg) {
        const std::string raw = m_.get_REFPARAM(r_, ".PLL_CFG");
        const std::string raw_b = m_.get_REFPARAM(r_, ".PLL_CFG_B");
        const std::string n1 = m_.get_REFPARAM(r_, ".N1");
        const std::string ref = m_.get_REFPARAM(r_, ".REF_CLK");
        // Each of these four parameters selects a different way to configure, so at most one may
        // be present: .N1 together with .REF_CLK gives 2 and stops the run. .PLL_CFG_A is not
        // counted, as it is only read along with .PLL_CFG_B.
        const int given = (raw.empty() ? 0 : 1) + (raw_b.empty() ? 0 : 1) + (n1.empty() ? 0 : 1) + (ref.empty() ? 0 : 1);
        if (given > 1) fatal("FATAL ERROR: PLL parameter mix not allowed.");
        if (!raw.empty()) {
            raw_bytes(".PLL_CFG", raw, 12, cfg);
        } else if (!raw_b.empty()) {
            const std::string a = m_.get_REFPARAM(r_, ".PLL_CFG_A");
            // Part A goes in front of part B, and the joined text is read as one list of up to 24
            // bytes.
            raw_bytes(".PLL_CFG_A/.PLL_CFG_B", a + "," + raw_b, pll_cfg_bytes, cfg);
        } else if (!n1.empty()) {
            copy_vector(explicit_fields(m_, r_), cfg);
        } else if (!ref.empty()) {
            frequency(cfg);
        } else {
            // Reached when none of the four is given, so a cell without any frequency parameters
            // ends in the fatal error of multiply_divide().
            multiply_divide(cfg);
        }
    }

private:
    void raw_bytes(const std::string& param, const std::string& text, int32_t len, Lib_fpga::Tbyte_arr& cfg) {
        // Checked before the conversion and with the same length, so that an oversized value stops
        // the run with its own text in the message.
        const std::string bad = oversized_item(text, len);
        if (!bad.empty())
            fatal("FATAL ERROR: PLL " + std::to_string(k_) + " parameter " + param + " value " + bad +
                  " is no configuration value of at most 16 bits");
        Fpga_generic::ParStr2cfg_arr(text, len, cfg);
    }

    std::string param(const char* name) { return Strings_::lrtrim(m_.get_REFPARAM(r_, name)); }

    [[noreturn]] void not_a_number(const char* name, const std::string& text, const char* what) {
        fatal("FATAL ERROR: PLL " + std::to_string(k_) + " parameter " + name + " is no " + what + ": " + text);
    }
    // A decimal integer parameter; 0 when not given.
    int32_t integer(const char* name) {
        const std::string t = param(name);
        if (t.empty()) return 0;
        int32_t v = 0;
        // Unlike value_of(), this refuses text it cannot read, so a typing error does not pass as
        // 0.
        if (!Strings_::TryStrToInt(t, v)) not_a_number(name, t, "decimal integer");
        return v;
    }

    void frequency(Lib_fpga::Tbyte_arr& cfg) {
        auto& opt = Fpga_generic::options;
        const std::string k = std::to_string(k_);
        const double f_in = Strings_::StrToFloatD(param(".REF_CLK"), 0);
        const double f_out = Strings_::StrToFloatD(param(".OUT_CLK"), 0);
        int32_t mode = ModeStrToInt(param(".PERF_MD"));
        const uint64_t low_jitter = value_of(param(".LOW_JITTER"));
        const auto ci = static_cast<int32_t>(value_of(param(".CI_FILTER_CONST")));
        const auto cp = static_cast<int32_t>(value_of(param(".CP_FILTER_CONST")));
        auto& e = m_.KPE_array[static_cast<size_t>(r_)];
        // These three switches are not part of the configuration bytes; they travel in bits 12, 11
        // and 7 of the element's route word.
        if (value_of(param(".CLK270_DOUB")) > 0) e.route |= uint64_t{1} << 12;
        if (value_of(param(".CLK180_DOUB")) > 0) e.route |= uint64_t{1} << 11;
        if (value_of(param(".LOCK_REQ")) > 0) e.route |= uint64_t{1} << 7;
        // Covers both a missing mode and an unknown word. A known mode that differs from the
        // FPGA's is only warned about, and the PLL's own mode then sets the limit and the search.
        if (mode == 0) {
            mode = opt.FPGA_mode;
            Console::writeln("WARNING: PLL " + k + " mode not specified. Setting to '" + IntToModeStr(mode) + "'.");
        } else if (mode != opt.FPGA_mode) {
            Console::writeln("WARNING: PLL " + k + " mode is '" + IntToModeStr(mode) + "' but FPGA mode is '" +
                             IntToModeStr(opt.FPGA_mode) + "'.");
        }
        // Written as a negated range so that a value that is not a number fails as well as 0 or a
        // negative one.
        if (!(f_in > 0 && f_in <= 125)) fatal("FATAL ERROR: PLL " + k + " REF_CLK parameter is out of range (0, 125].");
        // Upper output limit in MHz for each mode. Any other mode leaves 0, which no output
        // frequency can satisfy.
        const double limit = mode == 1 ? 250 : mode == 2 ? 312.5 : mode == 3 ? 416.75 : 0;
        if (!(f_out > 0 && f_out <= limit)) {
            char buf[32];
            // %.15g drops trailing zeros, so the limit reads 312.5 or 250.
            std::snprintf(buf, sizeof buf, "%.15g", limit);
            fatal("FATAL ERROR: PLL " + k + " OUT_CLK parameter is out of range (0, " + buf + "].");
        }
        Lib_fpga::Tbyte_arr v = template_vector();
        const Tnetline& S = Newnet::netline_of(*m_.Net, r_);
        // With input 2 connected, bit 6 of byte 7 is set. That is bit 22 of the second word in
        // explicit_fields(), the place of .FB_PATH. It has to be set before the search, which
        // receives v.
        if (Fpga_utils::line(detail::input(S, 2)) != 0) v[7] |= 0x40;
        const std::string pdiv0 = param(".PDIV0_MUX");
        if (!pdiv0.empty()) {
            int32_t x = 0;
            if (!Strings_::TryStrToInt(pdiv0, x)) not_a_number(".PDIV0_MUX", pdiv0, "decimal integer");
            if (x != 0 && x != 1) fatal("FATAL ERROR: PLL " + k + " parameter .PDIV0_MUX must be 0 or 1: " + pdiv0);
            // Replaces only bit 7 of byte 11, where explicit_fields() puts .PDIV0_MUX; the lower
            // seven bits stay. Without the parameter the template's bit is kept.
            v[11] = static_cast<uint8_t>((v[11] & 0x7F) + x * 128);
        }
        // Only the low byte of .LOW_JITTER counts as the switch.
        const double f = Pll_settings::get_PLL_val(f_in, f_out, mode, (low_jitter & 0xFF) != 0, v, ci, cp);
        // A result of 0 means no settings were found for this pair of frequencies.
        if (f == 0) fatal("FATAL ERROR: PLL " + k + " not configured for PLL net " + std::to_string(r_));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f MHz  ", f);
        // This message counts PLLs from 0, so cell 1 is reported as PLL0, while the warnings and
        // errors above use the number counted from 1.
        Console::writeln(points("PLL" + std::to_string(k_ - 1) + " configured with output frequency: " + buf));
        copy_vector(v, cfg);
    }

    void multiply_divide(Lib_fpga::Tbyte_arr& cfg) {
        const int32_t mul = integer(".CLKFX_MULTIPLY");
        const int32_t div = integer(".CLKFX_DIVIDE");
        // Stays 0 when the parameter is missing, which the check below turns into a fatal error
        // before anything is divided by it.
        double period = 0;
        const std::string p = param(".CLKIN_PERIOD");
        if (!p.empty() && !Strings_::TryStrToFloat(p, period)) not_a_number(".CLKIN_PERIOD", p, "decimal number");
        // a zero divide or period leaves no frequency either
        if (period + mul + div == 0 || period + mul == 0 || div == 0 || period == 0)
            fatal("FATAL ERROR: Frequency parameters for PLL net " + std::to_string(r_) + " not found");
        // The period is in nanoseconds and the result in MHz: a period of 10 gives 100.
        const double f_in = static_cast<double>(1000.0L / period);
        // The cast makes the ratio a real division: multiply 3 and divide 2 at 100 MHz give 150,
        // where integer division would give 100.
        const double f_out = static_cast<double>(static_cast<long double>(mul) / div * f_in);
        Lib_fpga::Tbyte_arr v = template_vector();
        // This form has no mode, jitter or filter parameters, so it uses the FPGA's mode, low
        // jitter switched on and fixed filter constants 2 and 4.
        const double f = Pll_settings::get_PLL_val(f_in, f_out, Fpga_generic::options.FPGA_mode, true, v, 2, 4);
        if (f == 0) fatal("FATAL ERROR: PLL " + std::to_string(k_) + " not configured for PLL net " + std::to_string(r_));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f MHz  ", f);
        Console::writeln(points("PLL: " + std::to_string(k_) + " configured with output frequency: " + buf));
        copy_vector(v, cfg);
    }

    Fpga_generic::TFPGA_generic& m_;
    int32_t k_;
    int32_t r_;
};

}  // namespace

// Moves the sinks of output b of line a to output d of line c. Returns false and changes nothing
// when the target already drives something, since the two signals would otherwise be merged.
bool TFPGA_map::Move_Output_if_not_used(int32_t a, int32_t b, int32_t c, int32_t d) {
    Tnetmain& net = *nl->Net;
    if (has_sink(net, c, d)) return false;
    // The target may lie beyond the outputs the line has so far, so it is added before the move.
    if (Newnet::Cnt_out(net.netline(c)) < d) Newnet::Add_output(net, c, d);
    Reduce::Move_Output(net, a, b, c, d);
    return true;
}

void TFPGA_map::search_bufg(Libconst::TNameTabEntry& entry) {
    Fpga_generic::TFPGA_generic& m = *nl;
    Tnetmain& net = *m.Net;
    const int32_t row = Reduce::Search_Repl_part("bufg");
    describe("bufg", false, entry);
    int32_t k = 0;
    for (int32_t r = 1; r < Newnet::component_end(); ++r) {
        const Tnetline* S = net.netline(r);
        if (S == nullptr || row == 0 || primitive_row_of(*S) != row) continue;
        ++k;
        // Entry 0 holds the count and the buffers start at 1. If no buffer is found the list is
        // not touched, so entry 0 must already exist for map_bufg_pll to read.
        m.bufgs.resize(static_cast<size_t>(k) + 1);
        m.bufgs[0].net = k;
        m.bufgs[static_cast<size_t>(k)] = {r, k};
        auto& e = m.KPE_array[static_cast<size_t>(r)];
        e.glb_clk_no = k;
        e.special_comp = Lib_fpga::sc_bufg;
        place_fixed(e, k);
        // Refreshes the fan-out of the buffer, which reorder_bufgs uses as its priority.
        m.Calc_FO_FI_net(r);
    }
}

// The line driving input 1 of buffer line b when it is a PLL (not a DCM); 0 else.
int32_t TFPGA_map::get_pll_bufg(int32_t b) {
    Tnetmain& net = *nl->Net;
    const Tnetline* S = net.netline(b);
    if (S == nullptr) return 0;
    const int32_t d = Fpga_utils::line(detail::input(*S, 1));
    const Tnetline* D = d > 0 ? net.netline(d) : nullptr;
    if (D == nullptr) return 0;
    const int32_t row = primitive_row_of(*D);
    // The search is case-sensitive and accepts any primitive with PLL in its name.
    if (row == 0 || Lib_fpga::NameReplTab[static_cast<size_t>(row)].Name.find("PLL") == std::string::npos) return 0;
    return d;
}

// Sorts the buffers by picking the highest priority left in each round. With fan-outs 50, 900 and
// 20, the last one driven by a PLL, the order becomes third, second, first.
void TFPGA_map::reorder_bufgs() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t n = m.bufgs[0].net;
    // Picks are made from a copy, because bufgs is overwritten from the front during the loop.
    Fpga_generic::Tnet_no work = m.bufgs;
    for (int32_t i = 1; i <= n; ++i) {
        int32_t best = 0;
        int64_t best_prio = 0;
        for (int32_t j = 1; j <= n; ++j) {
            const int32_t b = work[static_cast<size_t>(j)].net;
            if (b <= 0) continue;
            // The bonus puts buffers driven by a PLL ahead of those with a fan-out below ten
            // million; within each group the fan-out decides.
            const int64_t prio = m.FO(b, 1) + (get_pll_bufg(b) != 0 ? 10000000 : 0);
            // only zero priorities left: they go in list order
            if (best == 0 || prio > best_prio) {
                best_prio = prio;
                best = j;
            }
        }
        const int32_t b = work[static_cast<size_t>(best)].net;
        m.bufgs[static_cast<size_t>(i)] = {b, i};
        m.KPE_array[static_cast<size_t>(b)].glb_clk_no = i;
        // Marks the buffer as taken, so each round finds a different one and best is never 0.
        work[static_cast<size_t>(best)].net = 0;
    }
    if (!Fpga_generic::options._debug) return;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t b = m.bufgs[static_cast<size_t>(i)].net;
        std::string line = "BUFG net: " + std::to_string(b) + ", FO: " + std::to_string(m.FO(b, 1));
        if (const int32_t p = get_pll_bufg(b); p != 0) line += "    PLL connect: " + std::to_string(p);
        Console::writeln(line);
    }
}

// Numbers each DCM and PLL cell, gives it a global clock number and fills its configuration. The
// buffers must have their final numbers by now, since a cell takes over the number of the buffer
// it drives.
void TFPGA_map::search_dcm_pll(Libconst::TNameTabEntry& dcm_entry, Libconst::TNameTabEntry& pll_entry) {
    Fpga_generic::TFPGA_generic& m = *nl;
    Tnetmain& net = *m.Net;
    std::array<int32_t, clocks + 1> given{};
    const int32_t dcm_row = repl_row_named("dcm");
    const int32_t pll_row = repl_row_named("kv_pll");
    describe("dcm", true, dcm_entry);
    describe("kv_pll", true, pll_entry);
    Console::writeln();
    int32_t k = 0;
    for (int32_t r = 1; r < Newnet::component_end(); ++r) {
        const Tnetline* S = net.netline(r);
        if (S == nullptr) continue;
        const int32_t row = primitive_row_of(*S);
        // The test for 0 matters when one of the two names is missing from the table: its row is
        // then 0 too and would match lines without a primitive.
        if (row == 0 || (row != dcm_row && row != pll_row)) continue;
        ++k;
        m.plls.resize(static_cast<size_t>(k) + 1);
        m.plls[0].net = k;
        m.plls[static_cast<size_t>(k)].net = r;

        // Its own running number is the first choice, replaced by the number of the first buffer
        // in the list that it drives.
        int32_t g = k;
        for (int32_t i = 1; i <= m.bufgs[0].net; ++i) {
            const Tnetline* B = net.netline(m.bufgs[static_cast<size_t>(i)].net);
            if (B != nullptr && Fpga_utils::line(detail::input(*B, 1)) == r) {
                g = m.bufgs[static_cast<size_t>(i)].glb_no;
                break;
            }
        }
        // A number above 4 or already given is exchanged for the lowest free one. If cell 1 drives
        // buffer 2 it takes 2; cell 2 without a buffer then finds 2 taken and gets 1.
        if (g < 1 || g > clocks || given[static_cast<size_t>(g)] != 0) {
            g = 0;
            for (int32_t c = 1; c <= clocks && g == 0; ++c)
                if (given[static_cast<size_t>(c)] == 0) g = c;
            if (g == 0) {
                Console::writeln();
                fatal("FATAL ERROR: number of PLLs to big or PLLs not assignable to BUG");
            }
        }
        given[static_cast<size_t>(g)] = g;
        m.plls[static_cast<size_t>(k)].glb_no = g;
        auto& e = m.KPE_array[static_cast<size_t>(r)];
        e.glb_clk_no = g;
        e.special_comp = Lib_fpga::sc_pll;
        place_fixed(e, k);
        // Starts with all bytes 0, so those that the chosen configuration does not write are
        // defined.
        Lib_fpga::Tbyte_arr& cfg = e.p_cfg_arr.emplace(static_cast<size_t>(pll_cfg_bytes) + 1, 0);
        cfg[0] = pll_cfg_bytes;
        PllMapper(m, k, r).configure(cfg);
    }
}

void TFPGA_map::map_bufg_pll() {
    Fpga_generic::TFPGA_generic& m = *nl;
    Tnetmain& net = *m.Net;
    auto& g = Fpga_generic::state;
    search_bufg(g.BUFG_NameTabEntry);
    // With four buffers or fewer, netlist order is kept. Sorting has to come before the PLL
    // search, which reads the buffer numbers.
    if (m.bufgs[0].net > clocks) {
        Console::writeln("WARNING: " + std::to_string(m.bufgs[0].net) + " exceeds maximum number of BUFGs of " +
                         std::to_string(clocks) + ". Only 4 nets with highest FO will be mapped to BUFG.");
        reorder_bufgs();
    }
    m.allign_glbclks();
    search_dcm_pll(g.dcm_NameTabEntry, g.PLL_NameTabEntry);

    // DCM outputs: o -> target output, 0 left alone, -1 not supported
    static constexpr std::array<int32_t, 20> dcm_rule = {0, -1, 0, 9, 11, -1, 9, 8, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1};
    const auto& dcm = g.dcm_NameTabEntry;
    int32_t errors = 0;
    for (int32_t i = 1; i <= m.plls[0].net; ++i) {
        const int32_t L = m.plls[static_cast<size_t>(i)].net;
        const int32_t row = m.KPE_type_val(L) & 0xFFFF;
        if (row >= 1 && row <= Lib_fpga::NameReplTab_count && Lib_fpga::NameReplTab[static_cast<size_t>(row)].KPE == Lib_fpga::ks_DCM) {
            // Stops at the first output without a name or at the end of the rule table, whichever
            // comes first.
            for (int32_t o = 1; !output_str(o, dcm).empty() && o < static_cast<int32_t>(dcm_rule.size()); ++o) {
                if (!has_sink(net, L, o)) continue;
                const int32_t target = dcm_rule[static_cast<size_t>(o)];
                if (target == 0) continue;
                // Unsupported outputs are counted rather than stopping at once, so one run reports
                // all of them before the halt at the end.
                if (target < 0) {
                    Console::writeln("FATAL ERROR: Output " + output_str(o, dcm) + " of DCM component " + std::to_string(L) +
                                     " is not supported");
                    ++errors;
                    continue;
                }
                // Outputs 3 and 6 both aim at output 9. If both are used, 3 is moved first and 6
                // then finds the place occupied, which counts as an error.
                if (!Move_Output_if_not_used(L, o, L, target)) {
                    ++errors;
                    continue;
                }
                // Bits 19 and 20 of the route word record that output 6 or 7 was moved; moves of
                // outputs 3 and 4 leave no such mark.
                if (o == 6) m.KPE_array[static_cast<size_t>(L)].route |= 0x80000;
                if (o == 7) m.KPE_array[static_cast<size_t>(L)].route |= 0x100000;
                Console::writeln("WARNING: Output " + output_str(o, dcm) + " of DCM component " + std::to_string(L) +
                                 " moved to output " + output_str(target, dcm));
            }
        }
        // Tests only the last output the line has, and does so for DCM lines as well, after their
        // outputs were moved.
        const int32_t outs = Newnet::Cnt_out(net.netline(L));
        if (output_str(outs, g.PLL_NameTabEntry) == "CLK_REF_OUT" && has_sink(net, L, outs)) {
            Console::writeln();
            fatal("FATAL ERROR: Output CLK_REF_OUT cannot be used if PLL component " + std::to_string(L) + " is used", 3);
        }
    }
    if (errors > 0) Caeconst::halt_procedure(2);
}

}  // namespace Fpga_map
