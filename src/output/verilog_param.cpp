// Configuration parameters of instances: the value of each configuration
// pin, the initial values of logic cells and block RAMs, and the debug
// pin-state summary of a logic cell.
#include <algorithm>
#include <cstdio>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist/netprint_cfg.h"
#include "netlist/newnet.h"
#include "output/verilog.h"

namespace Verilog {

namespace {

const Fpga_generic::TFPGA_generic* model() { return Lib_fpga::state.nl_global.get(); }

const Lib_fpga::TKPE_Elem* element(int32_t line) {
    const Fpga_generic::TFPGA_generic* g = model();
    if (g == nullptr || line < 0 || static_cast<size_t>(line) >= g->KPE_array.size()) return nullptr;
    return &g->KPE_array[static_cast<size_t>(line)];
}

// Null when the line has no element record or the record holds no configuration bytes; byte_at and
// byte_count both accept that.
const Lib_fpga::Tbyte_arr* cfg_bytes(int32_t line) {
    const Lib_fpga::TKPE_Elem* e = element(line);
    return e != nullptr && e->p_cfg_arr ? e->p_cfg_arr.get() : nullptr;
}

// Byte k (1..count) of a count-prefixed array; 0 beyond its count.
uint8_t byte_at(const Lib_fpga::Tbyte_arr* a, size_t k) {
    // Callers count k from 1, since index 0 holds the count itself.
    if (a == nullptr || a->empty() || k > (*a)[0] || k >= a->size()) return 0;
    return (*a)[k];
}

size_t byte_count(const Lib_fpga::Tbyte_arr* a) {
    if (a == nullptr || a->empty()) return 0;
    // The stored count is limited to the bytes really present, so a loop up to this value stays
    // inside the array.
    return std::min<size_t>((*a)[0], a->size() - 1);
}

std::string lower_hex(uint8_t b) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%.2x", b);
    return buf;
}

}  // namespace

std::string hv32(int32_t Inp) { return Netprint::hv32(static_cast<uint32_t>(Inp)); }

// Appends the literal to l_str and returns true. For an unknown pin, a missing model or a missing
// netlist line it returns false and leaves l_str as it was. The kpe, glbout and clkin branches
// also leave the raw value in w, where callers such as the fast writer pick it up.
bool Gen_CFG(TWriter_globals& w, int32_t netindex, const std::string& in_pin_name, std::string& l_str) {
    const std::string pin = Strings_::lower(in_pin_name);
    const Fpga_generic::TFPGA_generic* g = model();
    const Caeconst::Tnetline* P = w.Net ? w.Net->netline(netindex) : nullptr;
    if (g == nullptr || P == nullptr) return false;
    if (pin == "kpe_cfg") {
        Netprint::Gen_KPE_CFG(*P, g->KPE_array, false, w.is_MULT, w.cfg_seq, w.cfg_comb);
        // 24 bits of cfg_seq and 56 bits of cfg_comb make up the 80.
        l_str += "80'h" + Netprint::hv24(static_cast<uint32_t>(w.cfg_seq)) + "_" + Netprint::hv56(w.cfg_comb);
        return true;
    }
    if (pin == "ram_cfg" || pin == "pll_cfg" || pin == "serdes_cfg") {
        const Lib_fpga::Tbyte_arr* a = cfg_bytes(netindex);
        const size_t n = byte_count(a);
        l_str += std::to_string(8 * n) + "'h";
        // Verilog literals start with the highest digit, so the bytes are written from last to
        // first: the bytes 12, 34, 56 give 24'h56_34_12. The unsigned k stops at 0 and does not
        // wrap.
        for (size_t k = n; k >= 1; --k) l_str += Strings_::h8(byte_at(a, k)) + (k > 1 ? "_" : "");
        return true;
    }
    if (pin == "glbout_cfg") {
        Netprint::Gen_GLBOUT_CFG(*P, g->KPE_array, w.cfg_glbout);
        l_str += "64'h" + Netprint::hv64(w.cfg_glbout);
        return true;
    }
    if (pin == "clkin_cfg") {
        Netprint::Gen_CLKIN_CFG(*P, g->KPE_array, w.cfg_clkin);
        l_str += "32'h" + hv32(static_cast<int32_t>(w.cfg_clkin & 0xFFFFFFFFu));
        return true;
    }
    if (pin == "buf_cfg" || pin == "io_sel_cfg") {
        // Stands in when the model has no pin array, so that the call below can take a reference
        // in either case.
        static const Lib_fpga::Tpin_array no_pins;
        Lib_fpga::Tbyte_arr data;
        Netprint::Gen_Buffer_CFG(*P, g->KPE_array, g->Pin_array ? *g->Pin_array : no_pins, data);
        l_str += "72'h";
        // Nine bytes fill the 72 bits; byte_at supplies 00 for those the array does not have.
        for (size_t k = 9; k >= 1; --k) l_str += Strings_::h8(byte_at(&data, k));
        return true;
    }
    if (pin == "dcm_cfg") {
        const Lib_fpga::Tbyte_arr* a = cfg_bytes(netindex);
        const size_t n = byte_count(a);
        // a wider value would be cut by the 96-bit literal
        if (n > 12) {
            Console::writeln("FATAL ERROR: DCM at line " + std::to_string(netindex) + " has " + std::to_string(n) +
                             " configuration bytes, more than 12!");
            Caeconst::halt_procedure(4);
        }
        l_str += "96'h";
        for (size_t k = n; k >= 1; --k) l_str += Strings_::h8(byte_at(a, k));
        return true;
    }
    return false;
}

// Builds the parameter list from the last input pin. The result is empty when the cell has no
// inputs, when that pin's name does not contain cfg, or for the two cells excluded by name.
std::string param_clause(TWriter_globals& w, int32_t netindex, const Libconst::TNameTabEntry& e, bool init_param) {
    if (e.Inp < 1) return {};
    const std::string& P = e.pin(static_cast<size_t>(e.Inp));
    const std::string cell = Strings_::upper(e.Name);
    if (Strings_::lower(P).find("cfg") == std::string::npos || cell == "KV_CFG_CTRL" || cell == "KV_USR_RSTN")
        return {};
    std::string value;
    Gen_CFG(w, netindex, P, value);
    std::string clause = "#(." + Strings_::upper(P) + " (" + value + ")";
    const Lib_fpga::TKPE_Elem* el = element(netindex);
    // Cells whose FF_init is neither 16 nor 17 get no INIT parameter. The fast writer switches
    // this off through init_param and puts the start value into its storage parts.
    if (init_param && cell == "KPE_OUT12" && el != nullptr) {
        if (el->FF_init == 16) clause += ", .INIT(1'h0)";
        if (el->FF_init == 17) clause += ", .INIT(1'h1)";
    }
    // 5120 bytes are 128 rows of 40 bytes, one 320-bit parameter per row. Contents of another size
    // are not written.
    if (cell == "FPGA_RAM" && el != nullptr && el->p_ram_params_AB && el->p_ram_params_AB->p_init_arr &&
        el->p_ram_params_AB->p_init_arr->size() == 5120) {
        const Lib_fpga::Tbyte_arr& init = *el->p_ram_params_AB->p_init_arr;
        for (size_t i = 0; i < 128; ++i) {
            char idx[3];
            std::snprintf(idx, sizeof idx, "%.2X", static_cast<unsigned>(i));
            clause += std::string(",") + Fpga_utils::slineBreak() + "             .INIT_" + idx + "(320'h";
            // The highest byte comes first: INIT_01 begins with init[79] and ends with init[40].
            for (size_t b = 40; b >= 1; --b) clause += lower_hex(init[i * 40 + b - 1]);
            clause += ")";
        }
    }
    return clause + ") \r\n";
}

// Shortens the text of a cell instance in place to its pin names, each followed by a one-character
// state in parentheses.
void format_stuck_legend(std::string& s) {
    // Searches from the start after each removal, so a match formed by joining the remaining text
    // is removed too.
    auto erase_all = [&](const std::string& what) {
        for (size_t p; (p = s.find(what)) != std::string::npos;) s.erase(p, what.size());
    };
    erase_all("KPE_OUT12");
    erase_all(";");
    erase_all(".");
    erase_all(",");
    // The first parenthesis opens the port list. It is blanked so that the loop below meets just
    // those around the nets of the pins.
    if (const size_t p = s.find('('); p != std::string::npos) s[p] = ' ';
    // The configuration pin and all text after it are cut off. Without that pin the last character
    // is dropped instead.
    if (const size_t p = s.find("kpe_cfg"); p != std::string::npos)
        s.resize(p);
    else if (!s.empty())
        s.pop_back();
    s = Strings_::lrtrim(s);
    std::string out;
    size_t i = 0;
    // Runs while at least two characters are left; a single remaining one is appended after the
    // loop. For example "A1(na5_1) A2(1'b0) A3()" becomes "A1(s) A2(0) A3(u)".
    while (i + 2 <= s.size()) {
        if (s[i] != '(') {
            out += s[i++];
            continue;
        }
        const size_t close = s.find(')', i + 1);
        // Without a closing parenthesis the rest of the text counts as the net.
        const size_t end = close == std::string::npos ? s.size() : close;
        const std::string inner = s.substr(i + 1, end - i - 1);
        // s stands for a connected net, u for an empty one or one starting with _d. The constant
        // tests come afterwards because they override both.
        char marker = !inner.empty() && inner.rfind("_d", 0) != 0 ? 's' : 'u';
        if (inner.find("1'b0") != std::string::npos) marker = '0';
        if (inner.find("1'b1") != std::string::npos) marker = '1';
        out += "(";
        out += marker;
        out += ")";
        // the character right after ")" is taken as it is
        if (end + 1 < s.size()) out += s[end + 1];
        i = end + 2;
    }
    if (i < s.size()) out += s.substr(i);
    s = out;
}

}  // namespace Verilog
