// Block RAM, FIFO and multiplier cells rebuilt in place as the generic
// FPGA_RAM, FPGA_FIFO and MULT: vendor pins mapped onto the generic pins
// through the alias tables, byte write enables spread over the bit-wise ones,
// address buses moved to the generic positions, operands sign-extended.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "convert/fpga_convert_replace.h"
#include "map/fpga_map_ram.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_convert {

namespace {

using Lib_x_convert::Talias_arr;


using Fpga_utils::inv_bit;

const TComponent& component_of(int32_t L) {
    static const TComponent none;
    if (L < 1 || static_cast<size_t>(L) >= state.array_comp.size()) return none;
    return state.array_comp[static_cast<size_t>(L)];
}

// ---- parameters ----

[[noreturn]] void parameter_stop(int32_t L, const TParam& p, const char* why) {
    const TComponent& c = component_of(L);
    Console::writeln("FATAL ERROR: (" + std::to_string(c.quellzeile) + "): " + c.typ + " " + c.name + ": parameter " +
                     p.typ_str + " " + why + ": " + p.wert_str);
    Caeconst::halt_procedure(10);
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// A width: a decimal number or a Verilog literal without x or z digits, at
// most 2147483647. Anything else stops the run naming the cell and parameter.
int32_t width_value(int32_t L, const TParam& p) {
    const std::string& t = p.wert_str;
    size_t i = 0;
    int base = 10;
    const auto q = t.find('\'');
    if (q != std::string::npos) {
        for (size_t k = 0; k < q; ++k)
            if (t[k] < '0' || t[k] > '9') parameter_stop(L, p, "is no number");
        i = q + 1;
        if (i < t.size() && (t[i] == 's' || t[i] == 'S')) ++i;
        const char b = i < t.size() ? static_cast<char>(t[i] | 0x20) : ' ';
        base = b == 'd' ? 10 : b == 'h' ? 16 : b == 'o' ? 8 : b == 'b' ? 2 : 0;
        if (base == 0) parameter_stop(L, p, "is no number");
        ++i;
    }
    int64_t v = 0;
    bool digits = false;
    for (; i < t.size(); ++i) {
        if (t[i] == '_' && digits) continue;
        const int d = digit_value(t[i]);
        if (d >= base) parameter_stop(L, p, "is no number");
        digits = true;
        v = v * base + d;
        if (v > 2147483647) parameter_stop(L, p, "is out of range");
    }
    if (!digits) parameter_stop(L, p, "is no number");
    return static_cast<int32_t>(v);
}

// ---- the rebuilt netline ----

// Builds the generic netline of a RAM or FIFO line: inputs moved over one by
// one, outputs taking over the vendor outputs' sinks.
class Rebuild {
public:
    Rebuild(Treplace_line& s, const std::string& generic, const char* kind)
        : s_(s), kind_(kind), vendor_(expanded_cell(s.lib_pos)) {
        const int32_t row = GETKOMPPOS(generic, Lib_x_convert::state.l_X_CONVERT);
        generic_ = expanded_cell(row);
        for (int32_t k = 1; k <= generic_.Inp; ++k) in_index_.emplace(generic_.pin(static_cast<size_t>(k)), k);
        for (size_t k = static_cast<size_t>(generic_.Inp) + 1; !generic_.pin(k).empty(); ++k)
            out_index_.emplace(generic_.pin(k), static_cast<int32_t>(k) - generic_.Inp);
        const Caeconst::Tnetline& p = vendor();
        t_ = std::make_shared<Caeconst::Tnetline>(static_cast<size_t>(generic_.Inp) + 1, 0);
        (*t_)[0] = generic_.Inp;
        t_->insert(t_->end(), {p[static_cast<size_t>(p[0]) + 1], 0, -4});
    }

    Caeconst::Tnetline& vendor() const { return netline_of(s_.line); }
    Caeconst::Tnetline& target() const { return *t_; }
    const Libconst::TNameTabEntry& vendor_cell() const { return vendor_; }
    const Libconst::TNameTabEntry& generic_cell() const { return generic_; }
    int32_t vendor_inputs() const { return vendor()[0]; }
    const std::string& vendor_pin(int32_t k) const { return vendor_.pin(static_cast<size_t>(k)); }

    // Generic input of that name, or 0.
    int32_t input_of(const std::string& pin) const {
        const auto it = in_index_.find(pin);
        return it == in_index_.end() ? 0 : it->second;
    }
    template <class F>
    void each_input(F f) const {
        for (const auto& [name, k] : in_index_) f(name, k);
    }

    // On every run: the generic RAM loses what the pin does.
    void warn_ignored(const char* side, const std::string& pin) const {
        Console::writeln("WARNING: (" + std::to_string(component_of(s_.line).quellzeile) + "): " + s_.name + " " +
                         side + " " + pin + " is ignored");
    }

    // Vendor output q has sinks.
    bool output_read(int32_t q) const {
        const Caeconst::Tnetline& p = vendor();
        const auto k = static_cast<size_t>(Newnet::Search_output(p, q)) + 2;
        return k < p.size() && p[k] != -2 && p[k] != -4;
    }

    // Vendor input j is not carried over. An output register enable does
    // nothing while it is constant, the other dropped inputs (resets,
    // injection, cascade) while they are open or 0.
    void drop_input(int32_t j, const std::string& pin) {
        Caeconst::Tnetline& p = vendor();
        const int32_t r = p[static_cast<size_t>(j)];
        const bool inactive = pin.starts_with("REGCE") ? Newnet::is_open_or_const(r) : r == 0 || r == Newnet::const0;
        if (!inactive) warn_ignored("Input", pin);
        release(j);
    }

    // Generic input k receives the driver r of vendor input j (moved the
    // first time, shared after). A generic input that an earlier vendor pin
    // took is taken over, unless zero_yields and the new pin is tied to 0
    // while the earlier one is not.
    void place(int32_t j, int32_t k, int32_t r, bool zero_yields) {
        Caeconst::Tnetline& T = *t_;
        const int32_t L = s_.line;
        const int32_t cur = T[static_cast<size_t>(k)];
        auto tied_to_zero = [](int32_t x) { return x == 0 || x == Newnet::const0; };
        if (cur != 0) {
            if (zero_yields && tied_to_zero(r) && !tied_to_zero(cur)) return;
            retarget(cur, L * 512 + k, 0);
            T[static_cast<size_t>(k)] = 0;
        }
        Caeconst::Tnetline& p = vendor();
        if (p[static_cast<size_t>(j)] == r) {
            retarget(r, L * 512 + j, L * 512 + k);
            T[static_cast<size_t>(k)] = r;
            p[static_cast<size_t>(j)] = 0;
        } else {
            Reduce::Insert_Pinref(*state.Net, T, k, r);
        }
    }

    // Vendor input j lets go of a driver it still holds.
    void release(int32_t j) {
        Caeconst::Tnetline& p = vendor();
        retarget(p[static_cast<size_t>(j)], s_.line * 512 + j, 0);
        p[static_cast<size_t>(j)] = 0;
    }

    void pin_error(const char* side, const std::string& pin) {
        Console::writeln(std::string("ERROR ") + kind_ + " " + side + " Pin " + pin + " at generic " +
                         component_of(s_.line).typ + " not found!");
        failed_ = true;
    }

    // Vendor output q goes to generic output pin; its sinks follow.
    void take_output(int32_t q, const std::string& pin) {
        const auto it = out_index_.find(pin);
        if (it == out_index_.end()) {
            pin_error("output", pin);
            return;
        }
        outputs_[it->second].push_back(q);
    }

    // Vendor output q goes; its sinks take the value c (0: open).
    void drop_output(int32_t q, int32_t c) {
        Caeconst::Tnetline& p = vendor();
        const auto first = static_cast<size_t>(Newnet::Search_output(p, q)) + 2;
        auto e = first;
        for (; p[e] != -2 && p[e] != -4; ++e) sink_slot(p[e]) = c;
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(first), p.begin() + static_cast<std::ptrdiff_t>(e));
    }

    // Builds the output groups, installs the netline and stops on pin errors.
    void install(const TPos& pos) {
        Caeconst::Tnetline& p = vendor();
        Caeconst::Tnetline& T = *t_;
        const int32_t L = s_.line;
        T.resize(static_cast<size_t>(T[0]) + 1);
        const int32_t last = outputs_.empty() ? 1 : outputs_.rbegin()->first;
        for (int32_t m = 1; m <= last; ++m) {
            if (m > 1) T.push_back(-2);
            T.push_back(L * 512 + m);
            T.push_back(pos.type_word());
            const auto it = outputs_.find(m);
            if (it == outputs_.end()) continue;
            for (int32_t q : it->second)
                for (auto e = static_cast<size_t>(Newnet::Search_output(p, q)) + 2; p[e] != -2 && p[e] != -4; ++e) {
                    T.push_back(p[e]);
                    int32_t& in = sink_slot(p[e]);
                    in = static_cast<int32_t>((static_cast<uint32_t>(in) & inv_bit) |
                                              static_cast<uint32_t>(L * 512 + m));
                }
        }
        T.push_back(-4);
        Newnet::Replace_Net(*state.Net, L, t_);
        if (failed_) Caeconst::halt_procedure(10);
    }

private:
    // The fan-out entry `from` in the output group of r's driver becomes `to`
    // (removed for 0). Group-exact: while the line is rebuilt, its vendor and
    // generic inputs can share a number at one driver.
    void retarget(int32_t r, int32_t from, int32_t to) {
        if (Newnet::is_open_or_const(r) || is_unconnected(r)) return;
        const int32_t D = Fpga_utils::line(r);
        Caeconst::Tnetline& d = netline_of(D);
        for (auto e = static_cast<size_t>(Newnet::Search_output(d, Fpga_utils::Pin(r & 0x1FF))) + 2;
             d[e] != -2 && d[e] != -4; ++e)
            if (d[e] == from) {
                if (to != 0)
                    d[e] = to;
                else
                    Newnet::l_del(d, static_cast<int32_t>(e));
                return;
            }
        Caeconst::halt_internal("FATAL internal ERROR: fan-out entry " + std::to_string(from) + " of line " +
                                std::to_string(D) + " not found");
    }

    // The input slot a fan-out entry names; the rebuilt line's own slots are
    // in the new netline.
    int32_t& sink_slot(int32_t e) {
        const int32_t M = Fpga_utils::line(e);
        Caeconst::Tnetline& nl = M == s_.line ? *t_ : netline_of(M);
        return nl[static_cast<size_t>(Fpga_utils::Pin(e & 0x1FF))];
    }

    Treplace_line& s_;
    const char* kind_;
    Libconst::TNameTabEntry vendor_;
    Libconst::TNameTabEntry generic_;
    std::map<std::string, int32_t> in_index_;
    std::map<std::string, int32_t> out_index_;
    std::map<int32_t, std::vector<int32_t>> outputs_;  // generic output -> vendor outputs
    Caeconst::TPnetline t_;
    bool failed_ = false;
};

// ---- RAM variants ----

struct Tram_variant {
    const Talias_arr* table = nullptr;
    int32_t width_class = 0;
    bool byte_we = false;
    std::string first_we_a, first_we_b;  // pins that build the global write enables
};

// Where the vendor name of a family cell starts (after "X_", "V_" or "KV_").
size_t family_name_start(const std::string& name) { return name.starts_with("KV_") ? 3 : 2; }

bool vendor_is(const std::string& name, const char* type) { return name.find(type) == family_name_start(name); }

Tram_variant ram_variant(const std::string& name, bool sdp) {
    using namespace Lib_x_convert;
    Tram_variant v;
    if (name.starts_with("KV_BRAM_20K")) {
        v.table = &Pin_Alias_Tab_KV_BRAM_20K;
        v.width_class = 20;
    } else if (name.starts_with("KV_BRAM_40K")) {
        v.table = &Pin_Alias_Tab_KV_BRAM_40K;
        v.width_class = 40;
    } else if (vendor_is(name, "RAMB16BWE")) {
        v = {&Pin_Alias_Tab_X_RAMB16BWE, 16, true, "WEA[3]", "WEB[3]"};
    } else if (vendor_is(name, "RAMB18E1")) {
        v = {sdp ? &Pin_Alias_Tab_X_RAMB18E_SDP : &Pin_Alias_Tab_X_RAMB18E_TDP, 18, true, "WEA[1]", "WEB[1]"};
    } else if (vendor_is(name, "RAMB36E1")) {
        v = {sdp ? &Pin_Alias_Tab_X_RAMB36E_SDP : &Pin_Alias_Tab_X_RAMB36E_TDP, 36, true, "WEA[3]", "WEB[3]"};
    }
    if (sdp) v.first_we_a.clear();
    return v;
}

std::string alias_of(const std::string& pin, const Talias_arr* table) {
    return table == nullptr ? pin : Pin_Alias(pin, *table);
}

// A 20K half has 20 lanes a port: the parity bits of a 16 Kbit block go on
// lanes 16 up, as those of the other 20K blocks, not on 32 up, and its data
// bits 16-31 (of 36-bit words, which a half cannot take) go nowhere.
void half_block_parity(std::string& pin) {
    for (const char* bus : {"DIA[", "DIB[", "DOA[", "DOB["})
        if (pin.starts_with(bus)) {
            const int32_t bit = std::atoi(pin.c_str() + 4);
            if (bit >= 32)
                pin = std::string(bus) + std::to_string(bit - 16) + "]";
            else if (bit >= 16)
                pin = "nc";
        }
}

// In simple dual-port mode the vendor's port A drives the generic port B and
// vice versa: the last "A" or "B" from the third character on is swapped.
void swap_port(std::string& pin) {
    if (!Strings_::contains(pin, "ADDR") && !Strings_::contains(pin, "CLK") && !Strings_::contains(pin, "EN")) return;
    const auto at = pin.find_last_of("AB");
    if (at == std::string::npos || at < 2) return;
    pin[at] = pin[at] == 'A' ? 'B' : 'A';
}

bool ignored_ram_input(const std::string& name, const std::string& pin) {
    if (vendor_is(name, "RAMB16BWE") && pin.starts_with("SSR")) return true;
    if ((vendor_is(name, "RAMB16BWER") || vendor_is(name, "RAMB18E1") || vendor_is(name, "RAMB36E1")) &&
        (pin.starts_with("RST") || pin.starts_with("REGCE")))
        return true;
    return vendor_is(name, "RAMB36E1") && (pin.starts_with("INJECT") || pin.starts_with("CASCADE"));
}

bool ignored_ram_output(const std::string& name, const std::string& pin) {
    return vendor_is(name, "RAMB36E1") && (pin.starts_with("CASCADE") || pin.starts_with("ECCPARITY") ||
                                           pin.starts_with("RDADDRECC") || Strings_::contains(pin, "BITERR"));
}

// The byte number of a write-enable pin ("WEA[2]" -> 2), or nothing.
std::optional<int32_t> byte_of(const std::string& pin) {
    const auto close = pin.find(']');
    if (close == std::string::npos || close == 0) return std::nullopt;
    const char d = pin[close - 1];
    if (d < '0' || d > '9') return std::nullopt;
    return d - '0';
}

// The nine bit-wise write enables of a byte: its eight data bits and its
// parity bit, which sits above the data bits of the port (bit 16 + g of a
// 20K block's port, else 32 + g).
std::vector<std::string> byte_enables(const std::string& pin, int32_t width_class) {
    const auto g = byte_of(pin);
    if (!g || *g > 3) return {pin};
    if (width_class == 16 && *g >= 2) return {};  // a half's port has two bytes
    std::vector<std::string> names;
    const std::string head = pin.substr(0, 3) + "[";
    const auto& group = Lib_x_convert::WE_array[static_cast<size_t>(*g)];
    for (size_t c = 1; c <= 8; ++c) names.push_back(head + group[c] + "]");
    names.push_back(head + std::to_string((width_class == 16 || width_class == 18 ? 16 : 32) + *g) + "]");
    return names;
}

// ---- what a vendor block RAM asks beyond its pins ----

// The pins of one vendor port; an empty name is a pin the cell lacks.
struct VendorPort {
    std::string clk, en, rstram, rstreg, regce, dout, dpout, we;
    char letter = 'A';
};

// One output reset done in the fabric: a flag register takes the reset at
// every enabled edge of the port, and each read bit becomes its reset value
// while the flag is set.
struct OutputReset {
    int32_t clk = 0, en = 0, rst = 0;  // vendor inputs
    bool clk_inv = false, en_inv = false, rst_inv = false;
    std::vector<std::pair<int32_t, bool>> bits;  // vendor output with sinks, its reset value
};

// The plan for a vendor block RAM after its checks: inputs it drops without
// a word, outputs reset in the fabric, outputs that are constant 0.
struct VendorPlan {
    std::set<int32_t> silent;  // vendor inputs
    std::vector<OutputReset> resets;
    std::set<int32_t> zero_outputs;  // vendor outputs
};

bool has_ports_e1(const std::string& name) { return vendor_is(name, "RAMB18E1") || vendor_is(name, "RAMB36E1"); }

// A vendor block RAM's parameters and pins, read for the checks. Every stop
// names the cell and the parameter or pin.
class VendorRam {
public:
    VendorRam(const Treplace_line& s, const std::string& name, bool sdp)
        : s_(s), name_(name), sdp_(sdp), cell_(expanded_cell(s.lib_pos)) {
        for (const TParam& p : params_of(s.line)) params_[p.typ_str] = &p;
        for (int32_t k = 1; !cell_.pin(static_cast<size_t>(k)).empty(); ++k) {
            if (k <= cell_.Inp)
                in_[cell_.pin(static_cast<size_t>(k))] = k;
            else
                out_[cell_.pin(static_cast<size_t>(k))] = k - cell_.Inp;
        }
        e1_ = has_ports_e1(name);
        b36_ = vendor_is(name, "RAMB36E1");
        if (e1_) {
            a_ = {"CLKARDCLK", "ENARDEN", "RSTRAMARSTRAM", "RSTREGARSTREG", "REGCEAREGCE", "DOADO", "DOPADOP", "WEA", 'A'};
            b_ = {"CLKBWRCLK", "ENBWREN", "RSTRAMB", "RSTREGB", "REGCEB", "DOBDO", "DOPBDOP", "WEBWE", 'B'};
        } else if (vendor_is(name, "RAMB16BWER")) {
            a_ = {"CLKA", "ENA", "RSTA", "", "REGCEA", "DOA", "DOPA", "WEA", 'A'};
            b_ = {"CLKB", "ENB", "RSTB", "", "REGCEB", "DOB", "DOPB", "WEB", 'B'};
        } else {
            a_ = {"CLKA", "ENA", "SSRA", "", "", "DOA", "DOPA", "WEA", 'A'};
            b_ = {"CLKB", "ENB", "SSRB", "", "", "DOB", "DOPB", "WEB", 'B'};
        }
    }

    VendorPlan check() {
        VendorPlan plan;
        if (b36_) {
            for (const char* p : {".RAM_EXTENSION_A", ".RAM_EXTENSION_B"})
                if (const std::string v = text(p); !v.empty() && v != "NONE")
                    parameter_stop(p, "asks for a cascade, which the block RAM cannot take");
            for (const char* p : {".EN_ECC_READ", ".EN_ECC_WRITE"})
                if (text(p) == "TRUE") parameter_stop(p, "asks for error correction, which the block RAM cannot take");
        }
        check_widths();
        for (const VendorPort* port : {&a_, &b_}) check_port(*port, plan);
        // inputs the block ignores in its settings: cascade and error injection
        // (no cascade, no ECC), the unused byte enables of a narrow port, WEA of
        // simple dual port mode
        for (const auto& [pin, k] : in_)
            if (pin.starts_with("CASCADEIN") || pin.starts_with("INJECT") || (sdp_ && e1_ && pin.starts_with("WEA[")))
                plan.silent.insert(k);
        for (const auto& [pin, q] : out_) {
            if (!b36_ || !output_read(q)) continue;
            if (Strings_::contains(pin, "BITERR"))
                plan.zero_outputs.insert(q);  // no error correction, no error
            else if (pin.starts_with("CASCADEOUT") || pin.starts_with("ECCPARITY") || pin.starts_with("RDADDRECC"))
                pin_stop(pin, "is read, but the block RAM has no cascade or error correction");
        }
        return plan;
    }

private:
    const TComponent& comp() const { return component_of(s_.line); }

    [[noreturn]] void stop(const std::string& what) const {
        Console::writeln("FATAL ERROR: (" + std::to_string(comp().quellzeile) + "): " + comp().typ + " " + comp().name +
                         ": " + what);
        Caeconst::halt_procedure(10);
    }
    [[noreturn]] void parameter_stop(const std::string& p, const std::string& why) const {
        stop("parameter " + p + " " + why + ": " + (params_.count(p) ? params_.at(p)->wert_str : std::string()));
    }
    [[noreturn]] void pin_stop(const std::string& pin, const std::string& why) const { stop("pin " + pin + " " + why); }

    // The value text of a parameter without quotes ("" when absent).
    std::string text(const std::string& p) const {
        const auto it = params_.find(p);
        if (it == params_.end()) return "";
        std::string t = Strings_::lrtrim(it->second->wert_str);
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        return t;
    }
    int32_t number(const std::string& p) const {
        const auto it = params_.find(p);
        return it == params_.end() ? 0 : width_value(s_.line, *it->second);
    }
    // A parameter's bits (x reads as 0); a value that is no number stops.
    Fpga_map::Literal literal(const std::string& p) const {
        Fpga_map::Literal v;
        const auto it = params_.find(p);
        if (it != params_.end() && !Fpga_map::read_literal(it->second->wert_str, v)) parameter_stop(p, "is no number");
        return v;
    }

    int32_t input(const std::string& pin) const {
        const auto it = in_.find(pin);
        return it == in_.end() ? 0 : it->second;
    }
    int32_t ref(int32_t k) const { return k == 0 ? 0 : netline_of(s_.line)[static_cast<size_t>(k)]; }
    bool inverted(const std::string& pin) const { return e1_ && number(".IS_" + pin + "_INVERTED") != 0; }
    // The pin's level when it does not follow a signal: 0, 1, or -1 for a signal.
    int32_t level(const std::string& pin) const {
        const int32_t r = ref(input(pin));
        const int32_t v = is_unconnected(r) || r == Newnet::const0 ? 0 : r == Newnet::const1 ? 1 : -1;
        return v < 0 ? v : v ^ (inverted(pin) ? 1 : 0);
    }
    bool output_read(int32_t q) const {
        const Caeconst::Tnetline& p = netline_of(s_.line);
        const auto k = static_cast<size_t>(Newnet::Search_output(p, q)) + 2;
        return k < p.size() && p[k] != -2 && p[k] != -4;
    }
    // The outputs of a bus ("DOADO") in bit order, bit 0 first.
    std::vector<int32_t> bus_outputs(const std::string& bus) const {
        std::vector<int32_t> v;
        for (int32_t i = 0;; ++i) {
            const auto it = out_.find(bus + "[" + std::to_string(i) + "]");
            if (it == out_.end()) return v;
            v.push_back(it->second);
        }
    }
    bool port_reads(const VendorPort& p) const {
        for (const std::string& bus : {p.dout, p.dpout})
            for (int32_t q : bus_outputs(bus))
                if (output_read(q)) return true;
        return false;
    }
    bool port_writes(const VendorPort& p) const {
        for (const auto& [pin, k] : in_)
            if (pin.starts_with(p.we + "[") && level(pin) != 0) return true;
        return false;
    }
    // The read and write widths of a port as the replacement takes them.
    int32_t read_width(char port) const {
        const std::string p(1, port);
        return params_.count(".READ_WIDTH_" + p) ? number(".READ_WIDTH_" + p) : number(".DATA_WIDTH_" + p);
    }
    int32_t write_width(char port) const {
        const std::string p(1, port);
        return params_.count(".WRITE_WIDTH_" + p) ? number(".WRITE_WIDTH_" + p) : number(".DATA_WIDTH_" + p);
    }

    void check_widths() const {
        // the words of a port: 1, 2, 4 bits or bytes of 9; the wide words of
        // simple dual port mode on the read port A and the write port B
        const int32_t full = b36_ ? 36 : 18, sdp_full = 2 * full;
        for (const char* p : {".READ_WIDTH_A", ".READ_WIDTH_B", ".WRITE_WIDTH_A", ".WRITE_WIDTH_B", ".DATA_WIDTH_A",
                              ".DATA_WIDTH_B"}) {
            if (!params_.count(p)) continue;
            const int32_t w = number(p);
            const std::string n(p);
            const bool wide_port = sdp_ && (n == ".READ_WIDTH_A" || n == ".WRITE_WIDTH_B");
            const bool unused_port = sdp_ && (n == ".READ_WIDTH_B" || n == ".WRITE_WIDTH_A");
            const bool ok = w == 0 || (!unused_port && (w == 1 || w == 2 || w == 4 || w == 9 || w == 18 ||
                                                        (w == 36 && (b36_ || wide_port)) || (wide_port && w == sdp_full)));
            if (!ok) parameter_stop(p, "is a width the block RAM cannot take");
        }
    }

    void check_port(const VendorPort& p, VendorPlan& plan) const {
        const std::string n(1, p.letter);
        const bool reading_port = !sdp_ || p.letter == 'A', writing_port = !sdp_ || p.letter == 'B';
        const std::string mode_name = ".WRITE_MODE_" + n;
        const std::string mode = text(mode_name);
        if (!mode.empty() && mode != "READ_FIRST" && mode != "WRITE_FIRST" && mode != "NO_CHANGE")
            parameter_stop(mode_name, "is no write mode");
        if (mode == "NO_CHANGE" && reading_port && writing_port && read_width(p.letter) != 0 &&
            write_width(p.letter) != 0 && port_reads(p) && port_writes(p))
            parameter_stop(mode_name, "keeps the output while the port writes, which the block RAM cannot take");

        // start values of the output
        if (reading_port) {
            const int32_t w = read_width(p.letter);
            auto nonzero = [](const Fpga_map::Literal& v, int32_t bits) {
                for (size_t k = 0; k < v.bits.size() && k < static_cast<size_t>(bits); ++k)
                    if (v.bits[k]) return true;
                return false;
            };
            const int32_t half = sdp_ && w > (b36_ ? 36 : 18) ? w / 2 : w;
            for (const std::string& init : {".INIT_" + n, std::string(sdp_ && half != w ? ".INIT_B" : "")})
                if (!init.empty() && nonzero(literal(init), half))
                    parameter_stop(init, "gives the output a start value other than 0, which the block RAM cannot take");
        }

        // output register, its enable and reset
        const int32_t reg = number(".DO" + n + "_REG");
        if (reg != 0 && reg != 1) parameter_stop(".DO" + n + "_REG", "is no output register setting");
        const bool reads = reading_port && read_width(p.letter) != 0 && port_reads(p);
        if (!p.regce.empty()) {
            if (reg == 1 && reads) {
                const int32_t ce = ref(input(p.regce)), en = ref(input(p.en));
                const bool same = ce == en || (level(p.regce) == 1 && level(p.en) == 1);
                if (!same) pin_stop(p.regce, "enables the output register apart from the port, which the block RAM cannot take");
            }
            plan.silent.insert(input(p.regce));
        }
        if (!p.rstreg.empty() && p.rstreg != p.rstram) {
            if (reg == 1 && reads && level(p.rstreg) != 0)
                pin_stop(p.rstreg, "resets the output register, which the block RAM cannot take");
            plan.silent.insert(input(p.rstreg));
        }
        if (p.rstram.empty() || input(p.rstram) == 0) return;
        plan.silent.insert(input(p.rstram));
        if (!reading_port || !reads || level(p.rstram) == 0) return;
        if (!e1_) pin_stop(p.rstram, "resets the output, which the block RAM cannot take");
        if (reg == 1) pin_stop(p.rstram, "resets the output before the output register, which the block RAM cannot take");
        plan.resets.push_back(output_reset(p));
    }

    // The reset of port p's read bits: SRVAL_x in the layout of the read
    // width ({parity, data}); in simple dual port mode a word wider than a
    // port has its upper half on port B's outputs with SRVAL_B.
    OutputReset output_reset(const VendorPort& p) const {
        OutputReset r;
        r.clk = input(p.clk);
        r.en = input(p.en);
        r.rst = input(p.rstram);
        r.clk_inv = inverted(p.clk);
        r.en_inv = inverted(p.en);
        r.rst_inv = inverted(p.rstram);
        const int32_t w = read_width(p.letter);
        const bool split = sdp_ && w > (b36_ ? 36 : 18);
        const int32_t pw = split ? w / 2 : w;
        auto add = [&](const VendorPort& port, const std::string& srval) {
            const Fpga_map::Literal v = literal(srval);
            auto bit = [&v](int32_t k) { return k >= 0 && static_cast<size_t>(k) < v.bits.size() && v.bits[static_cast<size_t>(k)]; };
            const int32_t bytes = pw >= 9 ? pw / 9 : 0;
            const std::vector<int32_t> data = bus_outputs(port.dout), parity = bus_outputs(port.dpout);
            for (size_t i = 0; i < data.size(); ++i)
                if (output_read(data[i]))
                    r.bits.emplace_back(data[i], static_cast<int32_t>(i) < (bytes ? 8 * bytes : pw) && bit(static_cast<int32_t>(i)));
            for (size_t k = 0; k < parity.size(); ++k)
                if (output_read(parity[k]))
                    r.bits.emplace_back(parity[k], static_cast<int32_t>(k) < bytes && bit(8 * bytes + static_cast<int32_t>(k)));
        };
        add(p, ".SRVAL_" + std::string(1, p.letter));
        if (split) add(b_, ".SRVAL_B");
        return r;
    }

    const Treplace_line& s_;
    std::string name_;
    bool sdp_ = false, e1_ = false, b36_ = false;
    Libconst::TNameTabEntry cell_;
    std::map<std::string, const TParam*> params_;
    std::map<std::string, int32_t> in_, out_;
    VendorPort a_, b_;
};

// The lines of the output resets, made before the block's line is rebuilt
// (new lines can move the signal lines): per reset a flag register (DRSE:
// set and reset inactive, D the reset, clocked and enabled as the port) and
// per read bit an AND with the inverted flag (reset value 0) or an OR with
// the flag (1) between the vendor output and its sinks.
void build_output_resets(int32_t L, const std::vector<OutputReset>& resets) {
    auto& net = *state.Net;
    for (const OutputReset& r : resets) {
        const int32_t ff = gen_line(L, 100);
        std::vector<int32_t> gates;
        for (size_t k = 0; k < r.bits.size(); ++k) gates.push_back(gen_line(L, 100));
        auto input_of = [&](int32_t k, bool inv) {
            int32_t v = k == 0 ? 0 : netline_of(L)[static_cast<size_t>(k)];
            if (is_unconnected(v)) v = Newnet::const0;
            return inv ? static_cast<int32_t>(static_cast<uint32_t>(v) ^ inv_bit) : v;
        };
        Newnet::Replace_Net(net, ff,
                            std::make_shared<Caeconst::Tnetline>(Caeconst::Tnetline{
                                5, Newnet::const1, Newnet::const1, 0, 0, 0, ff * 512, state.DRSE_pos.type_word(), -4}));
        Reduce::Insert_Pinref_net(net, ff, 3, input_of(r.rst, r.rst_inv));
        Reduce::Insert_Pinref_net(net, ff, 4, input_of(r.clk, r.clk_inv));
        Reduce::Insert_Pinref_net(net, ff, 5, input_of(r.en, r.en_inv));
        for (size_t k = 0; k < r.bits.size(); ++k) {
            const auto [q, one] = r.bits[k];
            const int32_t g = gates[k];
            const TPos& pos = one ? state.OR_pos : state.AND_pos;
            Newnet::Replace_Net(net, g, std::make_shared<Caeconst::Tnetline>(Caeconst::Tnetline{2, 0, 0, g * 512, pos.type_word(), -4}));
            Reduce::Move_Output(net, L, q, g, 1);
            Reduce::Insert_Pinref_net(net, g, 1, L * 512 + q);
            const int32_t flag = ff * 512 + 1;
            Reduce::Insert_Pinref_net(net, g, 2, one ? flag : static_cast<int32_t>(static_cast<uint32_t>(flag) | inv_bit));
        }
    }
}

// The global write enable of one port (both in simple dual-port mode): an OR
// line over the port's write-enable bits, highest first, from vendor input i.
void insert_ram_WE(Rebuild& rb, int32_t or_line, const std::string& pin, int32_t i, bool sdp) {
    auto& net = *state.Net;
    std::string target = Strings_::contains(pin, "B") ? "GLWEB[0]" : "GLWEA[0]";
    int32_t w = byte_of(pin).value_or(0) + 1;
    if (sdp) {
        w *= 2;
        target = "GLWE";
    }
    w = std::min(w, rb.vendor_inputs() - i + 1);
    Newnet::Replace_Net(net, or_line,
                        std::make_shared<Caeconst::Tnetline>(Caeconst::Tnetline{0, or_line * 512, state.OR_pos.type_word(), -4}));
    Caeconst::Tnetline& g = netline_of(or_line);
    g.insert(g.begin() + 1, static_cast<size_t>(w), 0);
    g[0] = w;
    for (int32_t c = 0; c < w; ++c) {
        const int32_t r = rb.vendor()[static_cast<size_t>(i + c)];
        Reduce::Insert_Pinref_net(net, or_line, c + 1, r == 0 ? Newnet::const0 : r);
    }
    rb.each_input([&](const std::string& name, int32_t k) {
        if (name.starts_with(target) && Strings_::contains(name, "[0]")) Reduce::Insert_Pinref(net, rb.target(), k, or_line * 512);
    });
}

// Moves one port's address from generic bit 0 upwards by the width class's
// shift; bit b of the bus is input a - b.
void Correct_ADDR(const Libconst::TNameTabEntry& generic, int32_t L, int32_t a, int32_t width_class) {
    const int32_t shift = width_class == 16 || width_class == 18 ? 2 : width_class == 36 ? 1 : 0;
    if (shift == 0 || a < 16) return;
    auto& net = *state.Net;
    Caeconst::Tnetline& T = netline_of(L);
    for (int32_t b = 15; b > 15 - shift; --b) {
        Reduce::Delete_input_ref(net, T, a - b);
        T[static_cast<size_t>(a - b)] = 0;
    }
    for (int32_t b = 15 - shift; b >= 0; --b) {
        Reduce::Move_Pinref_noself(net, T, a - b, T, a - b - shift);
        Console::writeln(generic.pin(static_cast<size_t>(a - b)) + " -> " + generic.pin(static_cast<size_t>(a - b - shift)));
    }
}

}  // namespace

void replace_ram_generic_ram(Treplace_line& s, const std::string& name) {
    const int32_t L = s.line;
    bool sdp = false;
    std::array<int32_t, 6> w{};  // read, write and data width of port A, then port B
    const std::pair<const char*, size_t> widths[] = {
        {".READ_WIDTH_A", 0}, {".A_RD_WIDTH", 0}, {".WRITE_WIDTH_A", 1}, {".A_WR_WIDTH", 1}, {".DATA_WIDTH_A", 2},
        {".READ_WIDTH_B", 3}, {".B_RD_WIDTH", 3}, {".WRITE_WIDTH_B", 4}, {".B_WR_WIDTH", 4}, {".DATA_WIDTH_B", 5}};
    for (const TParam& p : params_of(L)) {
        if (p.typ_str == ".RAM_MODE") sdp = p.wert_str == "SDP";
        for (const auto& [pname, slot] : widths)
            if (p.typ_str == pname) w[slot] = width_value(L, p);
    }
    for (size_t port = 0; port < 2; ++port) {
        const int32_t rd = w[3 * port], wr = w[3 * port + 1], data = w[3 * port + 2];
        if (data == 0 && rd != 0 && wr != 0 && rd != wr) {
            Console::writeln(std::string("FATAL ERROR: DATA_WITH_") + (port == 0 ? "A" : "B") + " is inconsistent");
            Caeconst::halt_procedure(10);
        }
    }
    const Tram_variant v = ram_variant(name, sdp);
    const VendorPlan plan = v.byte_we ? VendorRam(s, name, sdp).check() : VendorPlan{};

    // The OR lines of the global write enables and the output resets come
    // first: new lines can move the signal lines, which the netline being
    // built would not follow.
    const Libconst::TNameTabEntry vendor = expanded_cell(s.lib_pos);
    const int32_t n = netline_of(L)[0];
    std::vector<std::string> pins(static_cast<size_t>(n) + 1);
    std::map<int32_t, int32_t> or_lines;  // vendor input -> its OR line
    for (int32_t j = 1; j <= n; ++j) {
        std::string pin = alias_of(vendor.pin(static_cast<size_t>(j)), v.table);
        if (v.width_class == 16) half_block_parity(pin);
        if (sdp && v.byte_we) swap_port(pin);
        pins[static_cast<size_t>(j)] = pin;
        const bool first_we = (!v.first_we_a.empty() && pin.starts_with(v.first_we_a)) ||
                              (!v.first_we_b.empty() && pin.starts_with(v.first_we_b));
        if (v.byte_we && pin.starts_with("WE") && first_we && !plan.silent.count(j)) or_lines[j] = gen_line(L, 100);
    }
    build_output_resets(L, plan.resets);
    Rebuild rb(s, "FPGA_RAM", "RAM");
    int32_t addr_a = 0;
    int32_t addr_b = 0;
    for (int32_t j = 1; j <= n; ++j) {
        const std::string& pin = pins[static_cast<size_t>(j)];
        // pins whose function the checks took care of, and byte enables the
        // port's width does not have
        if (plan.silent.count(j) || (v.byte_we && pin == "nc")) {
            rb.release(j);
            continue;
        }
        if (pin == "nc" || ignored_ram_input(name, pin)) {
            rb.drop_input(j, pin);
            continue;
        }
        std::vector<std::string> names{pin};
        if (v.byte_we && pin.starts_with("WE")) {
            if (const auto it = or_lines.find(j); it != or_lines.end()) insert_ram_WE(rb, it->second, pin, j, sdp);
            names = byte_enables(pin, v.width_class);
        }
        const int32_t r = rb.vendor()[static_cast<size_t>(j)];
        for (const std::string& g : names) {
            const int32_t k = rb.input_of(g);
            if (k == 0) {
                rb.pin_error("input", g);
                continue;
            }
            if (g == names.front() && g == "ADDRA0[0]") addr_a = k;
            if (g == names.front() && g == "ADDRB0[0]") addr_b = k;
            rb.place(j, k, r, true);
        }
        rb.release(j);
    }
    const int32_t outputs = Newnet::Cnt_out(&rb.vendor());
    for (int32_t q = 1; q <= outputs; ++q) {
        std::string pin = alias_of(rb.vendor_pin(rb.vendor_cell().Inp + q), v.table);
        if (v.width_class == 16) half_block_parity(pin);
        if (ignored_ram_output(name, pin) || pin == "nc") {
            rb.drop_output(q, plan.zero_outputs.count(q) ? Newnet::const0 : 0);
        } else {
            rb.take_output(q, pin);
        }
    }
    rb.install(state.FPGA_RAM_pos);
    Correct_ADDR(rb.generic_cell(), L, addr_a, v.width_class);
    Correct_ADDR(rb.generic_cell(), L, addr_b, v.width_class);
}

void replace_fifo_generic_fifo(Treplace_line& s, const std::string& name) {
    const int32_t L = s.line;
    Console::writeln("Replace FIFO");
    int32_t a = 0;
    int32_t b = 0;
    for (const TParam& p : params_of(L)) {
        if (p.typ_str == ".A_WIDTH") a = width_value(L, p);
        if (p.typ_str == ".B_WIDTH") b = width_value(L, p);
    }
    if (a != b) {
        Console::writeln("FATAL ERROR: inconsistent FIFO push/pop data widths");
        Caeconst::halt_procedure(10);
    }
    const Talias_arr* table = name.starts_with("KV_FIFO_40K") ? &Lib_x_convert::Pin_Alias_Tab_KV_FIFO_40K : nullptr;
    Rebuild rb(s, "FPGA_FIFO", "FIFO");
    for (int32_t j = 1; j <= rb.vendor_inputs(); ++j) {
        const std::string pin = alias_of(rb.vendor_pin(j), table);
        if (pin == "nc") {
            rb.drop_input(j, pin);
            continue;
        }
        const int32_t k = rb.input_of(pin);
        if (k == 0)
            rb.pin_error("input", pin);
        else
            rb.place(j, k, rb.vendor()[static_cast<size_t>(j)], false);
        rb.release(j);
    }
    const int32_t outputs = Newnet::Cnt_out(&rb.vendor());
    for (int32_t q = 1; q <= outputs; ++q) rb.take_output(q, alias_of(rb.vendor_pin(rb.vendor_cell().Inp + q), table));
    rb.install(state.FPGA_FIFO_pos);
}

void replace_mult(Treplace_line& s, const std::string& /*name*/) {
    const int32_t L = s.line;
    TPos pos;
    pos.PosID = static_cast<uint16_t>(GETKOMPPOS("MULT", Lib_x_convert::state.l_X_CONVERT));
    pos.PosNameTab = COUNT_KOMP("MULT", false, 0);
    set_type(L, pos);
    Caeconst::Tnetline& nl = netline_of(L);
    // each operand (A[99..0] on inputs 1-100, B on 101-200) sign-extended
    // from its highest connected bit
    for (int32_t first = 1; first <= 101; first += 100) {
        const int32_t last = std::min(first + 99, nl[0]);
        int32_t k = first;
        while (k <= last && nl[static_cast<size_t>(k)] == 0) ++k;
        if (k == first || k > last) continue;
        const int32_t r = nl[static_cast<size_t>(k)];
        for (int32_t i = first; i < k; ++i) Reduce::Insert_Pinref_net(*state.Net, L, i, r);
    }
}

}  // namespace Fpga_convert
