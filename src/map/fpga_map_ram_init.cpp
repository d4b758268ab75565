// The contents of a block RAM: the fabric's 320-bit ".INIT_" rows, or the
// rows (and INIT_FILE) of a vendor block RAM translated for every width.
// Contents that cannot be taken stop the run naming the cell.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/strings_.h"
#include "map/fpga_map_ram.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"

namespace Fpga_map {

namespace {

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_x(char c) { return c == 'x' || c == 'X' || c == 'z' || c == 'Z' || c == '?'; }

// Decimal digits into bits: repeated multiply-add on 32-bit limbs. An x
// digit makes the whole value unknown, so it must stand alone.
bool decimal_bits(std::string_view digits, Literal& out) {
    std::vector<uint32_t> limbs{0};
    bool any = false;
    bool unknown = false;
    for (size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c == '_' && i > 0) continue;
        if (is_x(c)) {
            unknown = true;
            any = true;
            continue;
        }
        const int d = digit(c);
        if (d < 0 || d > 9) return false;
        any = true;
        uint64_t carry = static_cast<uint64_t>(d);
        for (uint32_t& l : limbs) {
            const uint64_t v = uint64_t{l} * 10 + carry;
            l = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
    }
    if (!any || (unknown && digits.find_first_of("0123456789") != std::string_view::npos)) return false;
    out.has_x = unknown;
    out.bits.clear();
    if (unknown) return true;
    for (uint32_t l : limbs)
        for (int b = 0; b < 32; ++b) out.bits.push_back(static_cast<uint8_t>((l >> b) & 1u));
    while (!out.bits.empty() && out.bits.back() == 0) out.bits.pop_back();
    return true;
}

// Digits of base 2, 8 or 16 into bits, the last digit lowest.
bool power_bits(std::string_view digits, int shift, Literal& out) {
    out.bits.clear();
    bool any = false;
    for (size_t i = digits.size(); i-- > 0;) {
        const char c = digits[i];
        if (c == '_') {
            if (i == 0) return false;
            continue;
        }
        any = true;
        int d = 0;
        if (is_x(c)) {
            out.has_x = true;
        } else {
            d = digit(c);
            if (d < 0 || d >= (1 << shift)) return false;
        }
        for (int b = 0; b < shift; ++b) out.bits.push_back(static_cast<uint8_t>((d >> b) & 1));
    }
    return any;
}

[[noreturn]] void invalid_format() {
    Console::writeln("FATAL ERROR: RAM INIT parameter has invalid format");
    Caeconst::halt_procedure(10);
}

std::string hex2(int32_t r) {
    static const char* h = "0123456789ABCDEF";
    return {h[(r >> 4) & 15], h[r & 15]};
}

// A stop about the contents of a block, naming its source cell.
[[noreturn]] void contents_stop(const RamSource& s, const std::string& what) {
    Console::writeln("FATAL ERROR: RAM " + ram_cell_text(s.line) + ": " + what);
    Caeconst::halt_procedure(10);
}

void show_row(const std::string& name, const std::string& value) {
    if (Fpga_generic::options._verbose) Newnet::Write_out(name + " " + value + "\n");
}

// The file INIT_FILE names, or "" for none ("NONE" or empty).
std::string init_file(const RamSource& s) {
    std::string text = Strings_::lrtrim(ram_param(s, ".INIT_FILE"));
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    text = Strings_::lrtrim(text);
    return text.empty() || Strings_::upper(text) == "NONE" ? "" : text;
}

// Output start values: the block's outputs start at 0 and no parameter
// changes that.
void start_values_are_zero(const RamSource& s) {
    for (const char* name : {".INIT_A", ".INIT_B"}) {
        const std::string text = ram_param(s, name);
        Literal v;
        if (text.empty()) continue;
        if (!read_literal(text, v))
            contents_stop(s, "parameter " + std::string(name + 1) + " is no number: " + text);
        if (v.any_one())
            contents_stop(s, "parameter " + std::string(name + 1) +
                                 " gives the output a start value other than 0, which the block RAM cannot take: " + text);
    }
}

// ---- fabric rows ----

// Rows 00.. up to the first absent one: "320'h" and 80 hexadecimal digits,
// 40 bytes each, least significant byte first.
void read_fabric_rows(const RamSource& s, Lib_fpga::Tbyte_arr& bytes) {
    for (int32_t r = 0; r < 128; ++r) {
        const std::string name = ".INIT_" + hex2(r);
        const std::string value = ram_param(s, name);
        if (value.empty()) return;
        show_row(name, value);
        if (value.size() != 85 || !value.starts_with("320'h")) invalid_format();
        for (size_t i = 5; i < value.size(); ++i)
            if (digit(value[i]) < 0) invalid_format();
        for (size_t i = value.size(); i > 5; i -= 2)
            bytes.push_back(static_cast<uint8_t>(digit(value[i - 2]) * 16 + digit(value[i - 1])));
    }
}

// The rows are read whatever other parameters the block carries: output
// start values are no contents, and contents are never dropped.
void fabric_contents(const RamSource& s, Lib_fpga::Tram_params_AB& rec) {
    start_values_are_zero(s);
    if (const std::string file = init_file(s); !file.empty())
        contents_stop(s, "parameter INIT_FILE names contents in a form the fabric block has none for: " + file);
    rec.p_init_arr.emplace();
    read_fabric_rows(s, *rec.p_init_arr);
}

// ---- vendor rows ----

// The vendor block's memory: data bits and parity bits in bit-address order.
struct VendorBits {
    std::vector<uint8_t> data, parity;
    bool defined = false;  // some row or word gives values (not only x digits)
};

// Whether the digits of a literal are all x (or z, ?).
bool only_x(const std::string& text) {
    const auto q = text.find('\'');
    size_t i = q == std::string::npos ? 0 : q + 1;
    if (i < text.size() && (text[i] == 's' || text[i] == 'S')) ++i;
    if (q != std::string::npos) ++i;  // the base letter
    bool any = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '_') continue;
        if (!is_x(text[i])) return false;
        any = true;
    }
    return any;
}

// Rows INIT_00.. (data) or INITP_00.. (parity) of 256 bits; rows past the
// block's own are contents it cannot hold unless they are 0.
void vendor_rows(const RamSource& s, const std::string& kind, int32_t own, std::vector<uint8_t>& bits, bool& defined) {
    for (int32_t r = 0; r < 128; ++r) {
        const std::string name = kind + hex2(r);
        const std::string value = ram_param(s, "." + name);
        if (value.empty()) continue;
        show_row("." + name, value);
        Literal v;
        if (!read_literal(value, v)) contents_stop(s, "parameter " + name + " cannot be translated: " + value);
        if (r >= own) {
            if (v.any_one()) contents_stop(s, "parameter " + name + " names a row the block does not have: " + value);
            continue;
        }
        defined = defined || !only_x(value);
        for (size_t b = 0; b < 256 && b < v.bits.size(); ++b) bits[static_cast<size_t>(256 * r) + b] = v.bits[b];
    }
}

// The width of the words of INIT_FILE: port A's, else port B's.
int32_t file_word_width(const RamSource& s) {
    for (const char* p : {".READ_WIDTH_A", ".WRITE_WIDTH_A", ".DATA_WIDTH_A", ".READ_WIDTH_B", ".WRITE_WIDTH_B",
                          ".DATA_WIDTH_B"})
        if (const int32_t w = ram_number(s, p, 80); w != 0) return w;
    return 0;
}

// INIT_FILE: words of the width of port A (else B) in hexadecimal, each as
// {parity, data} of that width like INIT_A, in address order from 0;
// "@" and a hexadecimal number sets the next word's address; "//" starts a
// comment; x and z digits read as 0. The file is looked up as named, then
// beside the input netlist.
void read_init_file(const RamSource& s, const std::string& file, VendorBits& m) {
    std::ifstream in(file);
    if (!in) {
        const std::string input = Fpga_generic::options._input_file_str;
        const auto slash = input.find_last_of('/');
        if (!file.starts_with("/") && slash != std::string::npos) in.open(input.substr(0, slash + 1) + file);
    }
    if (!in) contents_stop(s, "parameter INIT_FILE names a file that cannot be read: " + file);
    const int32_t w = file_word_width(s);
    const int32_t bytes = w >= 9 ? w / 9 : 0;
    if (w == 0 || (bytes == 0 && w != 1 && w != 2 && w != 4) || (bytes != 0 && w % 9 != 0))
        contents_stop(s, "parameter INIT_FILE needs the words' width, which the port widths do not give");
    const int64_t words = static_cast<int64_t>(m.data.size()) / (bytes ? 8 * bytes : w);
    int64_t at = 0;
    std::string line;
    for (int32_t no = 1; std::getline(in, line); ++no) {
        if (const auto c = line.find("//"); c != std::string::npos) line.erase(c);
        std::istringstream items(line);
        for (std::string item; items >> item;) {
            auto bad = [&] {
                contents_stop(s, "INIT_FILE " + file + " line " + std::to_string(no) + ": " + item + " cannot be translated");
            };
            const bool address = item.starts_with("@");
            Literal v;
            if (!read_literal("'h" + (address ? item.substr(1) : item), v) || (address && v.has_x)) bad();
            int64_t value = 0;
            for (size_t k = 0; k < v.bits.size(); ++k) {
                if (!v.bits[k]) continue;
                if (address ? k >= 40 : k >= static_cast<size_t>(w)) bad();
                if (address) value |= int64_t{1} << k;
            }
            if (address) {
                at = value;
                continue;
            }
            if (at >= words) bad();
            m.defined = true;
            for (size_t k = 0; k < v.bits.size() && k < static_cast<size_t>(w); ++k) {
                if (bytes == 0)
                    m.data[static_cast<size_t>(at * w) + k] = v.bits[k];
                else if (k < static_cast<size_t>(8 * bytes))
                    m.data[static_cast<size_t>(at * 8 * bytes) + k] = v.bits[k];
                else
                    m.parity[static_cast<size_t>(at * bytes) + k - static_cast<size_t>(8 * bytes)] = v.bits[k];
            }
            ++at;
        }
    }
}

// Every vendor width and aspect ratio has one layout: the fabric row r holds
// the vendor's data bits 32r .. 32r + 31 on its data bits 0..31 (byte g on
// 8g..8g + 7) and the parity bits 4r .. 4r + 3 on bits 32..35 (byte g's
// parity on 32 + g); bits 36..39 stay 0. A 40K block (RAMB36) has 1,024
// rows, a 20K half (RAMB18, RAMB16) 512, its own before placement.
void vendor_contents(const RamSource& s, Lib_fpga::Tram_params_AB& rec) {
    const int32_t rows = s.is_40k ? 1024 : 512;
    VendorBits m;
    m.data.assign(static_cast<size_t>(32 * rows), 0);
    m.parity.assign(static_cast<size_t>(4 * rows), 0);
    vendor_rows(s, "INIT_", rows / 8, m.data, m.defined);
    vendor_rows(s, "INITP_", rows / 64, m.parity, m.defined);
    if (const std::string file = init_file(s); !file.empty()) {
        if (m.defined) {
            for (const auto& bits : {&m.data, &m.parity})
                for (uint8_t b : *bits)
                    if (b) contents_stop(s, "parameter INIT_FILE names contents that the INIT rows give as well: " + file);
        }
        read_init_file(s, file, m);
    }
    rec.p_init_arr.emplace();
    if (!m.defined) return;  // only x: nothing to load
    Lib_fpga::Tbyte_arr& bytes = *rec.p_init_arr;
    bytes.assign(static_cast<size_t>(5 * rows), 0);
    auto set = [&](int32_t r, int32_t bit) {
        const int32_t b = 40 * r + bit;
        bytes[static_cast<size_t>(b / 8)] |= static_cast<uint8_t>(1u << (b % 8));
    };
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t i = 0; i < 32; ++i)
            if (m.data[static_cast<size_t>(32 * r + i)]) set(r, i);
        for (int32_t k = 0; k < 4; ++k)
            if (m.parity[static_cast<size_t>(4 * r + k)]) set(r, 32 + k);
    }
}

}  // namespace

bool Literal::any_one() const {
    for (uint8_t b : bits)
        if (b != 0) return true;
    return false;
}

bool read_literal(std::string_view text, Literal& out) {
    out = Literal{};
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const size_t q = text.find('\'');
    if (q == std::string_view::npos) return decimal_bits(text, out);
    int64_t size = -1;
    if (q > 0) {
        size = 0;
        for (size_t i = 0; i < q; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            size = size * 10 + (text[i] - '0');
            if (size > 1 << 20) return false;
        }
        if (size == 0) return false;
    }
    std::string_view rest = text.substr(q + 1);
    if (!rest.empty() && (rest.front() == 's' || rest.front() == 'S')) rest.remove_prefix(1);
    if (rest.empty()) return false;
    const char base = static_cast<char>(rest.front() | 0x20);
    rest.remove_prefix(1);
    bool ok = false;
    switch (base) {
        case 'b': ok = power_bits(rest, 1, out); break;
        case 'o': ok = power_bits(rest, 3, out); break;
        case 'h': ok = power_bits(rest, 4, out); break;
        case 'd': ok = decimal_bits(rest, out); break;
        default: return false;
    }
    if (!ok) return false;
    if (size >= 0) out.bits.resize(static_cast<size_t>(size), 0);
    return true;
}

void get_ram_inits(const RamSource& s, Lib_fpga::Tram_params_AB& rec) {
    if (s.vendor)
        vendor_contents(s, rec);
    else
        fabric_contents(s, rec);
}

std::string ram_cell_text(int32_t line) {
    Fpga_generic::load_refcomp_arr();
    for (const auto& r : Fpga_generic::state.ref.refcomp_arr)
        if (r.netindex == line && &r != &Fpga_generic::state.ref.refcomp_arr[0]) return r.comp_type + " " + r.comp_name;
    return std::to_string(line);
}

}  // namespace Fpga_map
