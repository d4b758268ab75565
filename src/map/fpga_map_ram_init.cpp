// The contents of a block RAM: the fabric's 320-bit ".INIT_" rows, or the
// rows of a vendor block RAM translated where their layout is known (a 40K
// block of 36-bit words). Contents that cannot be taken are never dropped
// silently: each kind of them is named in a warning.
#include <optional>
#include <string>
#include <vector>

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

// A vendor or fabric row of contents that can be read as a number.
struct Row {
    std::string name;  // without the leading point
    Literal value;
};

[[noreturn]] void invalid_format() {
    Console::writeln("FATAL ERROR: RAM INIT parameter has invalid format");
    Caeconst::halt_procedure(10);
}

std::string hex2(int32_t r) {
    static const char* h = "0123456789ABCDEF";
    return {h[(r >> 4) & 15], h[r & 15]};
}

void warn(const RamSource& s, const std::string& parameter) {
    Console::writeln("WARNING: RAM " + std::to_string(s.line) + " initial contents (" + parameter + ") not translated");
}

void show_row(const std::string& name, const std::string& value) {
    if (Fpga_generic::options._verbose) Newnet::Write_out(name + " " + value + "\n");
}

// Whether a parameter that is not taken holds contents: any 1 bit (x reads
// as 0); a value that is no number counts as contents.
bool holds_contents(const std::string& text) {
    Literal v;
    return !read_literal(text, v) || v.any_one();
}

// INIT_FILE names contents unless it is empty or "NONE".
bool names_a_file(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    text = Strings_::lrtrim(text);
    return !text.empty() && Strings_::upper(text) != "NONE";
}

// The initial output values and the contents file, which the fabric block
// cannot take.
void warn_output_values_and_file(const RamSource& s) {
    for (const char* name : {".INIT_A", ".INIT_B"}) {
        const std::string text = ram_param(s, name);
        if (!text.empty() && holds_contents(text)) warn(s, std::string(name + 1));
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

void fabric_contents(const RamSource& s, Lib_fpga::Tram_params_AB& rec) {
    // vendor-style initialisation parameters suppress the rows
    bool suppressed = false;
    for (int32_t i = 1; i < static_cast<int32_t>(s.params->size()) && i <= (*s.params)[0].netindex; ++i) {
        const std::string& p = (*s.params)[static_cast<size_t>(i)].param_str;
        const std::string first = Strings_::upper(p.substr(0, p.find(' ')));
        if (first == ".INIT_A" || first == ".INIT_B" || first == ".INIT_FILE" || first == ".INITP") suppressed = true;
    }
    if (!suppressed) {
        rec.p_init_arr.emplace();
        read_fabric_rows(s, *rec.p_init_arr);
        return;
    }
    rec.p_init_arr.reset();
    for (int32_t r = 0; r < 128; ++r) {
        const std::string value = ram_param(s, ".INIT_" + hex2(r));
        if (value.empty()) break;
        Literal v;
        if (!read_literal(value, v) || v.any_one()) {
            warn(s, "INIT_" + hex2(r));
            break;
        }
    }
    warn_output_values_and_file(s);
    if (names_a_file(ram_param(s, ".INIT_FILE"))) warn(s, "INIT_FILE");
    const std::string initp = ram_param(s, ".INITP");
    if (!initp.empty() && holds_contents(initp)) warn(s, "INITP");
}

// ---- vendor rows ----

// Every port width is 36 or unused, and one is 36: the vendor's words of 32
// data and 4 parity bits.
bool words_of_36(const RamSource& s) {
    bool any = false;
    for (int32_t port = 0; port < 2; ++port)
        for (const PortSetting w : {PortSetting::read_width, PortSetting::write_width}) {
            std::string name;
            port_setting(s, w, port, name);
            const int32_t v = ram_number(s, name, 80);
            if (v != 0 && v != 36) return false;
            any = any || v == 36;
        }
    return any;
}

// The present rows of one kind (INIT_ or INITP_), 256 bits each.
std::vector<std::optional<Row>> vendor_rows(const RamSource& s, const std::string& kind, int32_t count) {
    std::vector<std::optional<Row>> rows(static_cast<size_t>(count));
    for (int32_t r = 0; r < count; ++r) {
        const std::string name = kind + hex2(r);
        const std::string value = ram_param(s, "." + name);
        if (value.empty()) continue;
        show_row("." + name, value);
        Row row{name, {}};
        if (!read_literal(value, row.value)) invalid_format();
        row.value.bits.resize(256, 0);
        rows[static_cast<size_t>(r)] = std::move(row);
    }
    return rows;
}

void vendor_contents(const RamSource& s, Lib_fpga::Tram_params_AB& rec) {
    const auto data = vendor_rows(s, "INIT_", 128);
    const auto parity = vendor_rows(s, "INITP_", 16);
    bool present = false;
    const Row* first_one = nullptr;
    for (const auto* rows : {&data, &parity})
        for (const auto& r : *rows) {
            present = present || r.has_value();
            if (r && !first_one && r->value.any_one()) first_one = &*r;
        }
    const bool file = names_a_file(ram_param(s, ".INIT_FILE"));
    if (s.is_40k && words_of_36(s) && !file) {
        // vendor word w: data bits 32 (w mod 8) of INIT row w div 8, parity
        // bits 4 (w mod 64) of INITP row w div 64; fabric word w: 40 bits at
        // bit 40 w, data on lanes 0-31 and parity on lanes 32-35
        rec.p_init_arr.emplace();
        if (present) {
            Lib_fpga::Tbyte_arr& bytes = *rec.p_init_arr;
            bytes.assign(5120, 0);
            auto set = [&](int32_t w, int32_t lane) {
                const int32_t b = 40 * w + lane;
                bytes[static_cast<size_t>(b / 8)] |= static_cast<uint8_t>(1u << (b % 8));
            };
            for (int32_t w = 0; w < 1024; ++w) {
                if (const auto& d = data[static_cast<size_t>(w / 8)])
                    for (int32_t k = 0; k < 32; ++k)
                        if (d->value.bits[static_cast<size_t>(32 * (w % 8) + k)]) set(w, k);
                if (const auto& p = parity[static_cast<size_t>(w / 64)])
                    for (int32_t k = 0; k < 4; ++k)
                        if (p->value.bits[static_cast<size_t>(4 * (w % 64) + k)]) set(w, 32 + k);
            }
        }
    } else if (first_one != nullptr || file) {
        rec.p_init_arr.reset();
        if (first_one != nullptr) warn(s, first_one->name);
        if (file) warn(s, "INIT_FILE");
    } else {
        rec.p_init_arr.emplace();  // nothing but zeros
    }
    warn_output_values_and_file(s);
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

}  // namespace Fpga_map
