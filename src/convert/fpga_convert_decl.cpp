// Port, wire and assign declarations of the Verilog import, and the bit lists
// of connection expressions.
#include <algorithm>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "convert/fpga_convert.h"

namespace Fpga_convert {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An empty text counts as no number, so parse_int never hands std::stol an empty string.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// Takes blanks around the digits but no sign and no "_". On failure v keeps its old value, so
// callers must test the result.
bool parse_int(std::string_view s, int32_t& v) {
    const std::string t = Strings_::lrtrim(s);
    // Nine digits reach at most 999999999, which fits int32_t; a longer text is refused even if
    // leading zeros make it small.
    if (!all_digits(t) || t.size() > 9) return false;
    v = static_cast<int32_t>(std::stol(t));
    return true;
}

// Reads an optional leading range "[a:b]" off text; false for a malformed one.
bool take_range(std::string& text, bool& has, int32_t& left, int32_t& right) {
    // Without a leading "[" this succeeds with has false, and the bounds stay as the caller set
    // them. Text comes back trimmed either way.
    has = false;
    text = Strings_::lrtrim(text);
    if (text.empty() || text[0] != '[') return true;
    const auto e = text.find(']');
    const auto c = text.find(':');
    // Both bounds must stand inside the first bracket pair, so "[3]" is malformed here although it
    // is a legal bit select elsewhere.
    if (e == std::string::npos || c == std::string::npos || c > e) return false;
    if (!parse_int(std::string_view(text).substr(1, c - 1), left) ||
        !parse_int(std::string_view(text).substr(c + 1, e - c - 1), right))
        return false;
    has = true;
    text = Strings_::lrtrim(std::string_view(text).substr(e + 1));
    return true;
}

// Drops a leading keyword (any letter case) followed by a blank or "[".
bool drop_word(std::string& text, std::string_view word) {
    // The character after the word decides: "reg [3:0] q" loses its keyword, while a net called
    // "reg_out" stays whole because "_" follows.
    const std::string low = Strings_::lower(text.substr(0, word.size()));
    if (low != word || (text.size() > word.size() && text[word.size()] != ' ' && text[word.size()] != '['))
        return false;
    text = Strings_::lrtrim(std::string_view(text).substr(word.size()));
    return true;
}

// Splits at commas outside braces and escaped identifiers.
std::vector<std::string> split_top(std::string_view s) {
    // Empty pieces are kept: "a,,b" gives three items and an empty text gives one. The callers
    // refuse the empty item, which is how stray commas are noticed.
    std::vector<std::string> items;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // An escaped identifier runs to the next blank and may itself hold commas or braces, so
        // its characters must not reach the tests below.
        if (c == '\\') {
            while (i + 1 < s.size() && s[i + 1] != ' ') ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            items.push_back(Strings_::lrtrim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    items.push_back(Strings_::lrtrim(s.substr(start)));
    return items;
}

// Bits from the right bound toward the left bound: the right one is bit 0.
void range_bits(const std::string& base, int32_t left, int32_t right, std::vector<std::string>& bits) {
    // For [7:0] the step is 1 and the bits run from 0 up to 7; for [0:7] it is -1 and they run
    // from 7 down to 0.
    const int32_t step = left >= right ? 1 : -1;
    for (int32_t i = right;; i += step) {
        bits.push_back(base + "[" + std::to_string(i) + "]");
        // The bound is tested after the push, so equal bounds such as [4:4] still give one bit.
        if (i == left) break;
    }
}

// An operand of an assign holds names, selects, constants and concatenations only.
bool plain_operand(std::string_view s) {
    // Only the characters are checked, not their arrangement; expand_bits judges the structure. A
    // blank operand fails, which catches "assign a = ;".
    if (Strings_::lrtrim(s).empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            while (i + 1 < s.size() && s[i + 1] != ' ') ++i;
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '$' ||
                        c == '[' || c == ']' || c == ':' || c == '{' || c == '}' || c == ',' || c == '\'' ||
                        c == ' ';
        if (!ok) return false;
    }
    return true;
}

// A simple identifier, or an escaped one (a backslash and no blank inside).
bool identifier(std::string_view s) {
    if (s.empty()) return false;
    if (s.front() == '\\') {
        // split_top trims its items, so the blank that ends an escaped name may be present or
        // gone; both forms are accepted. A backslash alone is no name.
        if (s.back() == ' ') s.remove_suffix(1);
        return s.size() > 1 && s.find(' ') == std::string_view::npos;
    }
    if (!((s.front() >= 'a' && s.front() <= 'z') || (s.front() >= 'A' && s.front() <= 'Z') || s.front() == '_'))
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '$')) return false;
    return true;
}

}  // namespace

bool is_identifier(std::string_view s) { return identifier(s); }

// Appends one scalar port or one bit of a port bus, with the line of the current statement. Entry
// 0 is no port: its einaus holds the index of the last entry and must be updated with each push.
void INSERT_SIGNAL(const std::string& name, int32_t dir) {
    auto& a = state.array_signal;
    a.push_back({verilog_backslash_blank(name), static_cast<int32_t>(state.fehlerzeile), dir});
    a[0].einaus = static_cast<int32_t>(a.size()) - 1;
}

// Entry 0 carries the index of the last record in vec_anf, as array_signal does in einaus.
void INSERT_WIRE(const std::string& name, int32_t vec_anf, int32_t vec_ende) {
    auto& a = state.array_wire;
    const std::string n = verilog_backslash_blank(name);
    a.push_back({n, vec_anf, vec_ende});
    a[0].vec_anf = static_cast<int32_t>(a.size()) - 1;
    // emplace keeps an existing entry, so when a port bus is declared again as a wire, both
    // records exist but find_bus returns the first one.
    state.wire_lookup.emplace(Strings_::lower(n), a[0].vec_anf);
}

// Scalars declared without a range are not in the table and give null, like unknown names. The
// pointer refers into array_wire, so a later INSERT_WIRE can invalidate it.
const Fkt_ag::Tarr_wire* find_bus(const std::string& name) {
    const auto it = state.wire_lookup.find(Strings_::lower(verilog_backslash_blank(name)));
    if (it == state.wire_lookup.end()) return nullptr;
    return &state.array_wire[static_cast<size_t>(it->second)];
}

// Handles one port declaration. A statement that starts with another keyword returns early and
// leaves s untouched; a bad range or name stops the import.
void Get_signal(std::string& s) {
    const std::string t = Strings_::lrtrim(s);
    const auto blank = t.find(' ');
    if (blank == std::string::npos) return;
    const std::string kw = Strings_::lower(t.substr(0, blank));
    int32_t dir;
    if (kw == "output")
        dir = 0;
    else if (kw == "input")
        dir = 1;
    else if (kw == "inout")
        dir = 3;
    else
        return;
    std::string decl = t.substr(blank + 1);
    decl = decl.substr(0, decl.find(';'));
    // Each hit restarts the chain, so the words may come in any order and number: "wire signed
    // [3:0] q" ends as "[3:0] q".
    while (drop_word(decl, "wire") || drop_word(decl, "reg") || drop_word(decl, "signed")) {
    }
    bool has = false;
    int32_t left = 0;
    int32_t right = 0;
    // The range is taken off once, before the split, because it applies to each name in the list.
    if (!take_range(decl, has, left, right))
        parse_stop(static_cast<int32_t>(state.fehlerzeile), "Invalid port range: " + t);
    for (const std::string& name : split_top(decl)) {
        // a declaration names identifiers; anything else would become a port
        if (!identifier(name)) parse_stop(static_cast<int32_t>(state.fehlerzeile), "Invalid port declaration: " + t);
        // The name of the whole bus goes in here, not its bits, whereas array_signal receives
        // single bits.
        state.declared_ports.insert(verilog_backslash_blank(name));
        if (!has) {
            INSERT_SIGNAL(name, dir);
            continue;
        }
        // Registering the bus lets expand_bits resolve the port's name without a select and check
        // selects against its range.
        INSERT_WIRE(name, left, right);
        const std::string base = verilog_backslash_blank(name);
        if (left < right)
            state.ascending_ports[base] = "[" + std::to_string(left) + ":" + std::to_string(right) + "]";
        // Port bits are recorded from the left bound to the right, the reverse of range_bits:
        // "[3:0] a" gives a[3], a[2], a[1], a[0].
        const int32_t step = left >= right ? -1 : 1;
        for (int32_t i = left;; i += step) {
            INSERT_SIGNAL(base + "[" + std::to_string(i) + "]", dir);
            if (i == right) break;
        }
    }
    // Six characters cover "output", or "input" and "inout" with the blank behind them. This
    // counts on s beginning with the keyword.
    s.erase(0, 6);
}

void Get_wire(const std::string& s) {
    std::string decl = Strings_::lrtrim(s);
    // The last ";" is the end of the statement; cutting at the first could split an escaped name
    // that contains one.
    decl = decl.substr(0, decl.rfind(';'));
    if (!drop_word(decl, "wire")) drop_word(decl, "reg");
    while (drop_word(decl, "signed")) {
    }
    bool has = false;
    int32_t left = 0;
    int32_t right = 0;
    if (!take_range(decl, has, left, right))
        parse_stop(static_cast<int32_t>(state.fehlerzeile), "Invalid wire range: " + s);
    for (const std::string& item : split_top(decl)) {
        std::string name = item;
        // find_token skips escaped identifiers, so the "=" inside a name such as \a=b does not
        // pass for an assignment.
        const auto eq = find_token(item, "=", false);
        if (eq != std::string::npos) name = Strings_::lrtrim(item.substr(0, eq));
        // a declaration names identifiers; a stray text would be a net name
        if (!identifier(name))
            parse_stop(static_cast<int32_t>(state.fehlerzeile), "Invalid wire declaration: " + Strings_::lrtrim(s));
        if (eq != std::string::npos) {  // a declaration with an assignment
            // "wire n = a;" becomes "assign n = a;" and takes the normal path. The blank before
            // "=" also ends an escaped name. Assigns are stored as plain text, so the bus need not
            // be registered yet.
            std::string a = "assign " + name + " = " + Strings_::lrtrim(item.substr(eq + 1)) + ";";
            Get_assign_list(a);
        }
        if (has) {
            INSERT_WIRE(name, left, right);
            // Counts the bits in either direction: [7:0] and [0:7] both add 8. A scalar adds 1 and
            // gets no array_wire record, so expand_bits returns its bare name.
            state.array_end += (left > right ? left - right : right - left) + 1;
        } else {
            state.array_end += 1;
        }
    }
}

// Splits one statement into records: "assign a = b, c = d;" gives two. Operands stay unexpanded
// text, and idx and ref_idx keep their initial 0.
void Get_assign_list(std::string& s) {
    std::string t = Strings_::lrtrim(s);
    if (t.rfind("assign", 0) == 0) t = Strings_::lrtrim(std::string_view(t).substr(6));
    const auto semi = find_token(t, ";", false);
    if (semi != std::string::npos) t.resize(semi);
    const int32_t line = static_cast<int32_t>(state.fehlerzeile);
    // Records are gathered locally and reach state.assign_arr only after each item of the
    // statement has passed.
    std::vector<Tassign_rec> recs;
    // Commas within a concatenation do not split, so "{a,b} = {c,d}" stays one assignment.
    for (const std::string& item : split_top(t)) {
        const auto eq = find_token(item, "=", false);
        if (eq == std::string::npos) parse_stop(line, "Invalid assign statement: " + Strings_::lrtrim(s));
        Tassign_rec r;
        r.str[0] = Strings_::lrtrim(item.substr(0, eq));
        r.str[1] = Strings_::lrtrim(item.substr(eq + 1));
        r.quellzeile = line;
        if (!plain_operand(r.str[0]) || !plain_operand(r.str[1]) || r.str[1].find('=') != std::string::npos) {
            parse_message(line, "Invalid assign statement: " + Strings_::lrtrim(s));
            // an operator on the right side: the file is RTL, not a netlist
            if (plain_operand(r.str[0]) && r.str[1].find_first_of("~&|^!+-*/%<>?()") != std::string::npos)
                Console::writeln(rtl_hint());
            // parse_message returns after printing, unlike parse_stop; that leaves room for the
            // hint before the stop.
            Caeconst::halt_procedure(10);
        }
        recs.push_back(std::move(r));
    }
    for (auto& r : recs) state.assign_arr.push_back(std::move(r));
}

// Each call appends an empty parameter to component i and returns it for filling. The index is not
// checked. Use the reference at once, since growth of array_comp or of the list may move the
// entry.
TParam& Param_ptr(int32_t i) {
    auto& list = state.array_comp[static_cast<size_t>(i)].param;
    list.emplace_back();
    return list.back();
}

namespace {

// Digits of one base, "_" between them; x, z and ? where the base has them
// (a decimal takes one of them alone).
bool based_digits(std::string_view d, char base) {
    // Refuses an empty digit text and a leading "_"; a trailing one passes. The base must arrive
    // in lower case, and what is not b, o or d is checked as hexadecimal.
    if (d.empty() || d.front() == '_') return false;
    const auto unknown = [](char c) { return c == 'x' || c == 'X' || c == 'z' || c == 'Z' || c == '?'; };
    if (base == 'd') {
        // After a leading x, z or ? a decimal may hold nothing but "_": "x" and "x_" pass, "x1"
        // does not.
        if (unknown(d.front())) {
            for (char c : d.substr(1))
                if (c != '_') return false;
            return true;
        }
        for (char c : d)
            if (!is_digit(c) && c != '_') return false;
        return true;
    }
    for (char c : d) {
        if (c == '_' || unknown(c)) continue;
        // Setting bit 0x20 turns upper-case letters into lower case, so A to F and a to f need one
        // test.
        const char l = static_cast<char>(c | 0x20);
        const bool ok = base == 'b'   ? (c == '0' || c == '1')
                        : base == 'o' ? (c >= '0' && c <= '7')
                                      : (is_digit(c) || (l >= 'a' && l <= 'f'));
        if (!ok) return false;
    }
    return true;
}

// The first character must be a digit, so "_1" is refused while "1_000" passes.
bool decimal(std::string_view d) {
    if (d.empty() || !is_digit(d.front())) return false;
    for (char c : d)
        if (!is_digit(c) && c != '_') return false;
    return true;
}

// Digits are needed on both sides of a dot, so "1." and ".5" fail. For 1.5e-3 the mantissa is
// "1.5", and the exponent "-3" loses its sign before the digit test.
bool real_number(std::string_view t) {
    const auto e = t.find_first_of("eE");
    std::string_view mant = t.substr(0, e);
    const auto dot = mant.find('.');
    if (dot != std::string_view::npos) {
        if (!decimal(mant.substr(0, dot)) || !decimal(mant.substr(dot + 1))) return false;
    } else if (!decimal(mant)) {
        return false;
    }
    // Without an exponent only a dot makes the number real; plain integers were already accepted
    // by literal_form.
    if (e == std::string_view::npos) return dot != std::string_view::npos;
    std::string_view ex = t.substr(e + 1);
    if (!ex.empty() && (ex.front() == '+' || ex.front() == '-')) ex.remove_prefix(1);
    return decimal(ex);
}

}  // namespace

// Checks the form only, not whether the value fits the size: 4'hFF is sound, and constant_bits
// later keeps its low four bits.
Tliteral literal_form(std::string_view text, bool reals, bool signs) {
    std::string t;
    // Blanks are dropped first, so "8 'h A5" is judged as "8'hA5".
    for (char c : text)
        if (c != ' ') t += c;
    std::string_view v = t;
    if (signs && !v.empty() && (v.front() == '-' || v.front() == '+')) v.remove_prefix(1);
    const auto q = v.find('\'');
    if (q == std::string_view::npos) {
        if (v.empty() || !is_digit(v.front())) return Tliteral::none;
        if (decimal(v)) return Tliteral::sound;
        return reals && real_number(v) ? Tliteral::sound : Tliteral::bad;
    }
    const std::string_view size = v.substr(0, q);
    if (!size.empty()) {
        if (!decimal(size)) return Tliteral::bad_size;
        std::string digits;
        for (char c : size)
            if (c != '_') digits += c;
        // Leading zeros do not count: 0008 is size 8. The length test comes before std::stol so
        // that a very long size cannot overflow it; a size of zero is refused.
        const auto nz = digits.find_first_not_of('0');
        if (nz == std::string::npos || digits.size() - nz > 7 || std::stol(digits) > 1000000) return Tliteral::bad_size;
    }
    std::string_view rest = v.substr(q + 1);
    if (!rest.empty() && (rest.front() == 's' || rest.front() == 'S')) rest.remove_prefix(1);
    if (rest.empty()) return Tliteral::bad;
    const char base = static_cast<char>(rest.front() | 0x20);
    if (base != 'b' && base != 'o' && base != 'd' && base != 'h') return Tliteral::bad;
    return based_digits(rest.substr(1), base) ? Tliteral::sound : Tliteral::bad;
}

std::string literal_fault(std::string_view text, bool reals, bool signs) {
    switch (literal_form(text, reals, signs)) {
        case Tliteral::bad_size: return "Invalid size of literal " + Strings_::lrtrim(text);
        case Tliteral::bad: return "Invalid literal " + Strings_::lrtrim(text);
        default: return {};
    }
}

// Bits are built least significant first, then brought to the size. On false the bits may be
// partly filled and must not be used.
bool constant_bits(std::string_view text, std::string& bits) {
    bits.clear();
    const auto q = text.find('\'');
    if (q == std::string_view::npos) return false;
    // A constant without a size gets 32 bits.
    int32_t size = 32;
    const std::string size_text = Strings_::lrtrim(text.substr(0, q));
    if (!size_text.empty() && (!parse_int(size_text, size) || size < 1 || size > 1000000)) return false;
    size_t i = q + 1;
    if (i < text.size() && (text[i] == 's' || text[i] == 'S')) ++i;
    if (i >= text.size()) return false;
    const char base = static_cast<char>(text[i] | 0x20);
    std::string digits;
    for (char c : text.substr(i + 1))
        if (c != '_' && c != ' ') digits += static_cast<char>(c == '?' ? 'z' : (c >= 'A' && c <= 'Z' ? c | 0x20 : c));
    if (digits.empty()) return false;
    // Bits per digit; 0 sends decimals to the division below and leaves other letters to be
    // refused.
    const int per = base == 'b' ? 1 : base == 'o' ? 3 : base == 'h' ? 4 : 0;
    if (per > 0) {
        // The last digit is the least significant, hence the reverse walk. 8'hA5 gives 1010 for
        // the 5, then 0101 for the A, together "10100101".
        for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
            const char c = *it;
            int v;
            if (c == 'x' || c == 'z') {
                bits.append(static_cast<size_t>(per), c);
                continue;
            }
            if (is_digit(c))
                v = c - '0';
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else
                return false;
            // Refuses digits too large for the base, such as 2 in binary or 8 in octal.
            if (v >= (1 << per)) return false;
            for (int b = 0; b < per; ++b) bits += ((v >> b) & 1) ? '1' : '0';
        }
    } else if (base == 'd') {
        if (digits == "x" || digits == "z") {
            bits.assign(static_cast<size_t>(size), digits[0]);
        } else {
            // decimal digits into binary, least significant bit first
            std::vector<int> dec;
            for (char c : digits) {
                if (!is_digit(c)) return false;
                dec.push_back(c - '0');
            }
            // Halves the decimal text by long division; each remainder is the next bit. 13 leaves
            // 6, 3, 1 and nothing, with remainders 1, 0, 1, 1, so any length works without integer
            // overflow.
            while (!dec.empty()) {
                int carry = 0;
                std::vector<int> next;
                for (int d : dec) {
                    const int cur = carry * 10 + d;
                    // Leading zeros of the quotient are not stored; otherwise next would never
                    // become empty and the loop would not end.
                    if (!next.empty() || cur / 2 != 0) next.push_back(cur / 2);
                    carry = cur % 2;
                }
                bits += carry ? '1' : '0';
                dec.swap(next);
            }
        }
    } else {
        return false;
    }
    // A top digit of x or z extends upward, so 4'bx1 becomes "1xxx"; other values are padded with
    // 0. The resize also cuts surplus high bits.
    const char fill = (!bits.empty() && (bits.back() == 'x' || bits.back() == 'z')) ? bits.back() : '0';
    bits.resize(static_cast<size_t>(size), fill);
    return true;
}

namespace {

// A select must lie in the declared range of its bus.
bool in_declared_range(const std::string& base, int32_t index, const std::string& expr) {
    const auto* bus = find_bus(base);
    // A name without a declared range cannot be checked, so its select is accepted.
    if (bus == nullptr) return true;
    // An ascending range has its smaller bound on the left, so the bounds are ordered before the
    // test.
    const int32_t lo = std::min(bus->vec_anf, bus->vec_ende);
    const int32_t hi = std::max(bus->vec_anf, bus->vec_ende);
    if (index >= lo && index <= hi) return true;
    state.bits_error = "Bit select " + Strings_::lrtrim(expr) + " outside the declared range [" +
                       std::to_string(bus->vec_anf) + ":" + std::to_string(bus->vec_ende) + "] of " +
                       Strings_::rtrim(base);
    return false;
}

}  // namespace

// Appends to bits without clearing it, which lets the recursion collect a concatenation in one
// list; callers wanting only this expression pass an empty vector. The error text is cleared on
// each entry, and a failure returns at once, so the innermost message survives.
bool expand_bits(const std::string& expr, std::vector<std::string>& bits) {
    state.bits_error.clear();
    const std::string e = Strings_::lrtrim(expr);
    if (e.empty()) return false;
    if (e.front() == '{') {
        if (e.back() != '}') return false;
        const auto items = split_top(std::string_view(e).substr(1, e.size() - 2));
        // The rightmost item of a concatenation is least significant: "{a,b}" yields b before a.
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (!expand_bits(*it, bits)) return false;
        return true;
    }
    // Must come before the number test, since "4{1'b0}" also starts with a digit and holds a
    // quote. "2{a,b}" yields b, a, b, a.
    if (is_digit(e.front()) && e.find('{') != std::string::npos) {  // replication n{...}
        const auto b = e.find('{');
        int32_t n = 0;
        if (!parse_int(std::string_view(e).substr(0, b), n) || e.back() != '}' || n > 1000000) return false;
        std::vector<std::string> once;
        if (!expand_bits(e.substr(b), once)) return false;
        for (int32_t k = 0; k < n; ++k) bits.insert(bits.end(), once.begin(), once.end());
        return true;
    }
    // A simple name cannot start with a digit or hold a quote, but an escaped one may contain
    // both, hence the backslash test.
    if (e.front() != '\\' && (e.find('\'') != std::string::npos || is_digit(e.front()))) {
        // a number: a malformed one is named, a plain decimal is an unsized constant
        state.bits_error = literal_fault(e, false, false);
        if (!state.bits_error.empty()) return false;
        std::string cb;
        // A plain "5" is read as 'd5 and so yields 32 single-bit constants.
        if (!constant_bits(e.find('\'') == std::string::npos ? "'d" + e : e, cb)) {
            state.bits_error = "Invalid literal " + e;
            return false;
        }
        for (char c : cb) bits.push_back(std::string("1'b") + c);
        return true;
    }
    std::string base = e;
    std::string sel;
    if (e.front() == '\\') {
        // An escaped name ends at its blank, so brackets before it belong to the name: in "\a[3]
        // [1]" only "[1]" is the select.
        const auto blank = e.find(' ');
        if (blank != std::string::npos) {
            base = e.substr(0, blank + 1);
            sel = Strings_::lrtrim(std::string_view(e).substr(blank + 1));
            if (!sel.empty() && (sel.front() != '[' || sel.back() != ']')) return false;
        }
    } else if (e.back() == ']') {
        const auto b = e.rfind('[');
        if (b == std::string::npos || b == 0) return false;
        base = Strings_::lrtrim(std::string_view(e).substr(0, b));
        sel = e.substr(b);
    }
    base = verilog_backslash_blank(base);
    if (sel.empty()) {
        // A bus gives its declared bits from the right bound to the left; a scalar or undeclared
        // name stands for itself as one bit.
        if (const auto* bus = find_bus(base)) {
            range_bits(base, bus->vec_anf, bus->vec_ende, bits);
        } else {
            bits.push_back(base);
        }
        return true;
    }
    const std::string inner = sel.substr(1, sel.size() - 2);
    const auto colon = inner.find(':');
    int32_t left = 0;
    int32_t right = 0;
    if (colon == std::string::npos) {
        // Only a constant index passes; a[i] is refused with bits_error still empty, while an
        // index out of range leaves a message.
        if (!parse_int(inner, left) || !in_declared_range(base, left, e)) return false;
        bits.push_back(base + "[" + std::to_string(left) + "]");
        return true;
    }
    if (!parse_int(inner.substr(0, colon), left) || !parse_int(inner.substr(colon + 1), right)) return false;
    // With both ends inside the declared range, the bits between them are inside too.
    if (!in_declared_range(base, left, e) || !in_declared_range(base, right, e)) return false;
    range_bits(base, left, right, bits);
    return true;
}

}  // namespace Fpga_convert
