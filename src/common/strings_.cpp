/*
 * Converts numbers, names and dates to text and back, and writes the header of output files. The
 * integer readers build on number_prefix, which consumes blanks, sign and base mark, and on
 * digit_of, which judges the characters after it. TryStrToInt and TryStrToFloat report failure by
 * their result; StrToInt and StrToFloat turn that into a ConvertError, and StrToFloatD into a
 * default value. Letters are compared by character code, so the locale has no influence on them.
 */
#include "common/strings_.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

#include "common/cmdline.h"
#include "common/exceptions.h"
#include "common/fpga_utils.h"

namespace Strings_ {

namespace {

// Text that is already wider than the field is returned whole, not cut.
std::string pad_left(std::string s, std::size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

std::string pad_right(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

const char hex_digits[] = "0123456789ABCDEF";

std::tm local_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the local structure instead of the static buffer that localtime shares
    // between calls.
    localtime_r(&t, &tm);
    return tm;
}

std::string two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string date_iso(const std::tm& tm) {
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 stand for January 2024.
    return std::to_string(tm.tm_year + 1900) + "-" + two(tm.tm_mon + 1) + "-" + two(tm.tm_mday);
}


// Inserts `ins` at pos, keeping at most cap characters.
void insert_capped(std::string& s, std::size_t pos, std::string_view ins, std::size_t cap) {
    // The cut comes after the insertion, so characters drop off the end of the name, and close to
    // the cap part of the inserted text can go too.
    s.insert(pos, ins);
    if (s.size() > cap) s.resize(cap);
}

// Rewrites signs in a name as letters and underscores: "a/b" becomes "ai_b", "1-2" becomes
// "x_1m_2" and "a=b" becomes "a_eq_b". The five signs of the first table are replaced wherever
// they occur; "!" and the marks of the second table are replaced at their first occurrence. The
// leading digit is tested after the first table and before the "_a" prefix is added.
void x_name_impl(std::string& s, std::size_t cap) {
    if (s.size() > cap) s.resize(cap);
    static const struct { char c; char letter; } repl[] = {
        {'/', 'i'}, {'-', 'm'}, {'+', 'p'}, {'.', 'd'}, {'&', 'u'}};
    for (const auto& r : repl) {
        for (std::size_t p = s.find(r.c); p != std::string::npos; p = s.find(r.c)) {
            insert_capped(s, p + 1, "_", cap);
            // Overwriting the sign is what ends the loop, because each search starts again at the
            // front. Position p lies below the cap, so it still exists after a cut.
            s[p] = r.letter;
        }
    }
    if (!s.empty() && s[0] >= '0' && s[0] <= '9') insert_capped(s, 0, "x_", cap);
    if (auto p = s.find('!'); p != std::string::npos) {
        // The sign is replaced before the prefix goes in, because the insertion shifts p: "!a"
        // becomes "_a" and then "_a_a".
        s[p] = '_';
        insert_capped(s, 0, "_a", cap);
    }
    static const struct { char c; std::string_view ins; } marks[] = {
        {'=', "_eq"}, {'*', "_st"}, {'>', "_g"}, {'<', "_s"}};
    for (const auto& m : marks) {
        auto p = s.find(m.c);
        if (p == std::string::npos) continue;
        insert_capped(s, p, m.ins, cap);
        // The sign has moved right by the length of the inserted text; the test covers the case
        // that the cap has cut it off.
        if (p + m.ins.size() < s.size()) s[p + m.ins.size()] = '_';
    }
}

}  // namespace

int digit_of(char c, int base) {
    int d;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    else
        return -1;
    // A digit too large for the base counts as no digit, such as "8" in base 8 or "f" in base 10.
    return d < base ? d : -1;
}

// Moves i behind the prefix and returns the base; "-0x1F" gives neg true, base 16 and i = 4.
// Whether a digit follows is left to the caller. x_mark also admits a bare "x" as the hexadecimal
// mark.
int number_prefix(std::string_view text, std::size_t& i, bool& neg, bool x_mark) {
    while (i < text.size() && text[i] == ' ') ++i;
    neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        neg = text[i] == '-';
        ++i;
    }
    if (i < text.size() && (text[i] == '$' || (x_mark && (text[i] == 'x' || text[i] == 'X')))) {
        ++i;
        return 16;
    }
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        return 16;
    }
    return 10;
}

// ---- numbers as text ----

std::string fstr(int32_t inval) { return std::to_string(inval); }

std::string flstr(int32_t inval, uint8_t outlength) { return pad_right(fstr(inval), outlength); }

std::string frstr(int32_t inval, uint8_t outlength) { return pad_left(fstr(inval), outlength); }

std::string frstr(uint64_t inval, uint8_t outlength) {
    return pad_left(std::to_string(inval), outlength);
}

std::string frealstr(double inval, uint16_t width, uint16_t decimals) {
    // The shortest decimal text that reads back as inval, rounded as written:
    // 0.35 gives 0.4 although the nearest double lies below 0.35. Exact halves
    // round away from zero, whatever the locale the separator is '.'.
    char buf[400];
    // The fixed form avoids exponents. The buffer has room for both extremes: the largest double
    // has 309 integer digits and the smallest needs 324 decimals.
    const auto res = std::isfinite(inval) ? std::to_chars(buf, buf + sizeof buf, inval, std::chars_format::fixed)
                                          : std::to_chars(buf, buf + sizeof buf, inval);
    if (res.ec != std::errc()) return pad_left("", width);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    // Infinity and NaN have no digits to round and are only padded.
    if (!std::isfinite(inval)) return pad_left(std::string(text), width);
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view mag = text.substr(negative ? 1 : 0);
    const std::size_t point = mag.find('.');
    // The digits are held without the point so that a carry can run through it. For 9.96 with one
    // decimal the digits are "99", the dropped 6 rounds them to "00", a 1 goes in front, and lead
    // = 1 places the point to give "10.0".
    std::string digits(mag.substr(0, point));  // integer digits, then the kept decimals
    const std::size_t int_len = digits.size();
    const std::string_view frac = point == std::string_view::npos ? std::string_view() : mag.substr(point + 1);
    digits.append(frac.substr(0, decimals));
    // Missing decimals are filled with zeros, so 2.5 with three decimals becomes "2.500".
    digits.append(decimals - std::min<std::size_t>(decimals, frac.size()), '0');
    std::size_t lead = 0;  // 1 when the carry runs out of the integer digits
    // The first dropped digit alone decides. The sign was taken off before, so rounding acts on
    // the magnitude.
    if (frac.size() > decimals && frac[decimals] >= '5') {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            lead = 1;
        } else {
            ++digits[i - 1];
        }
    }
    std::string out = negative ? "-" : "";
    out.append(digits, 0, int_len + lead);
    if (decimals > 0) out.append(".").append(digits, int_len + lead, std::string::npos);
    return pad_left(std::move(out), width);
}

std::string lstr(std::string_view instr, uint8_t outlength) {
    return pad_right(std::string(instr), outlength);
}

std::string rstr(std::string_view instr, uint8_t outlength) {
    return pad_left(std::string(instr), outlength);
}

// The highest bit comes first: 5 gives "00000101".
std::string b8(uint8_t inp) {
    std::string s(8, '0');
    for (int i = 0; i < 8; ++i)
        if (inp & (0x80u >> i)) s[i] = '1';
    return s;
}

std::string b16(uint16_t inp) {
    return b8(static_cast<uint8_t>(inp >> 8)) + " " + b8(static_cast<uint8_t>(inp & 0xFF));
}

std::string h8(uint8_t inp) {
    return {hex_digits[inp >> 4], hex_digits[inp & 0xF]};
}

std::string h16(uint16_t inp) {
    return h8(static_cast<uint8_t>(inp >> 8)) + h8(static_cast<uint8_t>(inp & 0xFF));
}

// The halves are separated by a blank: 0x1234ABCD gives "1234 ABCD".
std::string h32(uint32_t inp) {
    return h16(static_cast<uint16_t>(inp >> 16)) + " " + h16(static_cast<uint16_t>(inp & 0xFFFF));
}

std::string h64(uint64_t inp) {
    return h32(static_cast<uint32_t>(inp >> 32)) + " " + h32(static_cast<uint32_t>(inp));
}

// ---- text ----

std::string lower(std::string_view instr) {
    std::string s(instr);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string upper(std::string_view instr) {
    std::string s(instr);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string ltrim(std::string_view s) {
    auto p = s.find_first_not_of(' ');
    return p == std::string_view::npos ? std::string() : std::string(s.substr(p));
}

std::string rtrim(std::string_view s) {
    auto p = s.find_last_not_of(' ');
    return p == std::string_view::npos ? std::string() : std::string(s.substr(0, p + 1));
}

std::string lrtrim(std::string_view s) { return ltrim(rtrim(s)); }

// Unlike lrtrim this also removes control characters such as tabs and line ends. The cast to
// unsigned char keeps bytes above 127 from comparing as negative and being trimmed.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// A minus sign becomes an underscore, so -1 and 2 give "x_1y2"; get_value_str reads the underscore
// back as a minus.
std::string pos_string(int32_t x, int32_t y) {
    std::string s = "x" + fstr(x) + "y" + fstr(y);
    for (char& c : s)
        if (c == '-') c = '_';
    return s;
}

int32_t string_count(std::string_view s, std::string_view sub) {
    if (s.empty() || sub.empty()) return 0;
    int32_t n = 0;
    // The search resumes one character further on, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (auto p = s.find(sub); p != std::string_view::npos; p = s.find(sub, p + 1)) ++n;
    return n;
}

// Finds the last match that ends at or before position offset and returns its 1-based start, or 0
// for none. For "bc" in "abcabc", offset 6 gives 5 and offset 5 gives 2. A negative offset
// searches the whole string.
int32_t pos_rev(std::string_view search_str, std::string_view str, int32_t offset) {
    const auto len = static_cast<int64_t>(str.size());
    int64_t off = offset < 0 ? len : std::min<int64_t>(offset, len);
    const auto n = static_cast<int64_t>(search_str.size());
    if (n == 0 || off < n) return 0;
    auto p = str.rfind(search_str, static_cast<std::size_t>(off - n));
    return p == std::string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

// ---- date and time ----

std::string Time_Str() {
    std::tm tm = local_now();
    return two(tm.tm_hour) + ":" + two(tm.tm_min) + ":" + two(tm.tm_sec);
}

std::string Date_Str() { return date_iso(local_now()); }

std::string Date__Str(std::string_view language) {
    // The clock is read once, so day, month and year belong to the same moment.
    std::tm tm = local_now();
    if (language == "DE")
        return two(tm.tm_mday) + "." + two(tm.tm_mon + 1) + "." + std::to_string(tm.tm_year + 1900);
    return date_iso(tm);
}

// ---- names and numbers ----

void x_name(std::string& str) { x_name_impl(str, std::numeric_limits<std::size_t>::max()); }

void x_name(std::string& str, std::size_t capacity) { x_name_impl(str, capacity); }

// Reads the next number at or after the 1-based start_pos and moves start_pos behind it, so
// repeated calls walk through a name. In "x12y_3" a start of 1 gives 12 and moves to 4; the next
// call gives -3 and moves to 7. Without a number the result is 0 and start_pos ends up behind the
// text.
int32_t get_value_str(std::string_view in_str, int32_t& start_pos) {
    if (start_pos <= 0) return 0;
    // The limit leaves room for p to reach len + 1 without overflowing.
    const auto len = static_cast<int32_t>(std::min<std::size_t>(in_str.size(), INT32_MAX - 1));
    auto belongs = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '_'; };
    int32_t p = start_pos;
    while (p <= len && !belongs(in_str[p - 1])) ++p;
    std::string run;
    while (p <= len && belongs(in_str[p - 1])) {
        run += in_str[p - 1] == '_' ? '-' : in_str[p - 1];
        ++p;
    }
    start_pos = p;
    // an optional leading "-" then digits; reading stops at anything else
    std::size_t i = 0;
    bool neg = false;
    if (i < run.size() && run[i] == '-') {
        neg = true;
        ++i;
    }
    int64_t v = 0;
    for (; i < run.size() && run[i] >= '0' && run[i] <= '9'; ++i) {
        v = v * 10 + (run[i] - '0');
        if (v > int64_t{INT32_MAX} + 1) {  // saturate instead of overflowing
            v = int64_t{INT32_MAX} + 1;
            break;
        }
    }
    if (neg) v = -v;
    // The loop lets the value reach 2147483648 so that the negative limit can be represented; a
    // positive one is lowered to 2147483647 here.
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

// Reads a Verilog literal such as "8'hA5", which gives 165. A plain number is first given the
// prefix "32'd", so both forms take the same path. A leading minus is refused.
bool get_value(std::string_view instr, uint64_t& value) {
    value = 0;
    if (instr.empty() || instr[0] == '-') return false;
    std::string text;
    if (instr.find('\'') == std::string_view::npos)
        text = "32'd" + std::string(instr);
    else
        text = std::string(instr);
    const std::size_t q = text.find('\'');
    int32_t size = 0;
    // The size may be absent, as in "'hF"; it then stays 0 and the range test at the end is
    // skipped.
    if (q > 0) {
        // A size that is no integer raises ConvertError here instead of returning false.
        size = StrToInt(std::string_view(text).substr(0, q));
        if (size > 64 || size < 0) return false;
    }
    std::string_view rest = std::string_view(text).substr(q + 1);
    bool is_signed = false;
    if (!rest.empty() && (rest[0] == 's' || rest[0] == 'u')) {
        is_signed = rest[0] == 's';
        rest.remove_prefix(1);
    }
    if (rest.empty()) return false;  // "8'" or "8's": no base, no number
    int base = 0;
    switch (rest[0]) {
        case 'b': base = 2; break;
        case 'o': base = 8; break;
        case 'd': base = 10; break;
        case 'h': base = 16; break;
        default: break;
    }
    rest.remove_prefix(1);
    if (base != 0) {
        for (char c : rest) {
            int d = digit_of(c, base);
            // On this return value still holds the digits read so far, so callers should use it
            // only after true.
            if (d < 0) return false;
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        }
    }
    // A signed literal must fit in its size; 32 and 64 bits take every value.
    if (is_signed && size > 0 && size != 32 && size < 64) {
        // 4'sd15 passes, while 4'sd16 leaves 1 after the shift and is refused. Size 64 has to stay
        // excluded, since shifting a 64-bit value by its full width is undefined.
        if ((value >> size) != 0) return false;
    }
    return true;
}

bool verilog_value(std::string_view instr, uint64_t& value) {
    const auto q = instr.find('\'');
    if (q == std::string_view::npos) return false;
    // Only digits and dots may stand before the quote, so a name that contains a quote is turned
    // away before get_value tries to read a size from it.
    for (char c : instr.substr(0, q))
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    return get_value(instr, value);
}

// The whole text must be a number; out is left untouched on failure.
bool TryStrToInt(std::string_view text, int32_t& out) {
    std::size_t i = 0;
    bool neg = false;
    const int base = number_prefix(text, i, neg, false);
    // A sign or base mark without digits, such as "-" or "0x", is no number.
    if (i >= text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        int d = digit_of(text[i], base);
        if (d < 0) return false;
        v = v * base + d;
        // Stopping early keeps the 64-bit sum from overflowing on long input; one more than
        // INT32_MAX is let through for the negative limit.
        if (v > int64_t{INT32_MAX} + 1) return false;
    }
    if (neg) v = -v;
    // Hexadecimal input follows the same signed range, so "$80000000" fails and "-$80000000"
    // succeeds.
    if (v > INT32_MAX || v < INT32_MIN) return false;
    out = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(std::string_view text) {
    int32_t v = 0;
    if (!TryStrToInt(text, v))
        throw Exceptions::ConvertError("\"" + std::string(text) + "\" is an invalid integer");
    return v;
}

bool TryStrToFloat(std::string_view text, double& out) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    std::string_view t = text.substr(b, e - b);
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    double v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Reading must end exactly at the end of the text, so "1.5a" fails.
    if (ec != std::errc() || ptr != t.data() + t.size()) return false;
    out = v;
    return true;
}

double StrToFloat(std::string_view text) {
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw Exceptions::ConvertError("\"" + std::string(text) + "\" is an invalid floating point number");
    return v;
}

double StrToFloatD(std::string_view AStr, double ADef) {
    // The program's number format uses "." as decimal separator.
    std::string s(AStr);
    // One comma is taken as the decimal separator: "3,5" reads as 3.5, while "1,234.5" turns into
    // "1.234.5" and yields ADef.
    if (auto p = s.find(','); p != std::string::npos) s[p] = '.';
    double v = 0;
    return TryStrToFloat(s, v) ? v : ADef;
}

// Returns a directory with its trailing slash, taken from the first source that has one: the
// executable path, then the command word, then the first PATH entry containing the fixed text
// searched for below. The result is empty when none fits.
std::string get_env_filename_from(std::string_view exe_path, std::string_view command_word,
                                  std::string_view path_env) {
    if (auto p = exe_path.rfind('/'); p != std::string_view::npos)
        return std::string(exe_path.substr(0, p + 1));
    if (auto p = command_word.rfind('/'); p != std::string_view::npos)
        return std::string(command_word.substr(0, p + 1));
    std::size_t start = 0;
    // After the last entry start becomes size + 1, which ends the loop even when that entry is
    // empty.
    while (start <= path_env.size()) {
        auto end = path_env.find(':', start);
        if (end == std::string_view::npos) end = path_env.size();
        std::string_view entry = path_env.substr(start, end - start);
        if (entry.find("tarnu") != std::string_view::npos) return std::string(entry) + "/";
        start = end + 1;
    }
    return {};
}

std::string get_env_filename() {
    // getenv returns null for an unset variable, and a string_view must not be built from null,
    // hence the empty string below.
    const char* path = std::getenv("PATH");
    return get_env_filename_from(Cmdline::executable_path(), Cmdline::command_word(),
                                 path ? path : "");
}

void write_header(std::ostream& file_, std::string_view language, std::string_view headline,
                  std::string_view comment_sign, std::string_view version,
                  std::string_view file_type) {
    const bool de = language == "DE";
    std::string call;
    for (const auto& a : Cmdline::state.args) call += a + " ";
    const std::string compiled = Fpga_utils::get_compile_date_and_time(Fpga_utils::program_file());
    // All six lines are built before the first one is written, so an exception while building them
    // leaves the stream untouched.
    const std::string lines[6] = {
        std::string(rights_text),
        std::string(headline) + "     Version: " + std::string(version),
        (de ? "Compiliert am: " : "Compile Time: ") + compiled,
        de ? "Erzeugt am:    " + Date__Str("DE") + " " + Time_Str()
           : "Program Run:  " + Date__Str("EN") + " " + Time_Str(),
        (de ? "Programmaufruf: " : "Program Call: ") + call,
        (de ? "Dateityp:       " : "File Type:    ") + std::string(file_type),
    };
    for (int i = 0; i < 6; ++i) {
        // The first line follows the comment sign directly; the others are set off by a blank.
        file_ << comment_sign << (i == 0 ? "" : " ") << lines[i] << Fpga_utils::slineBreak();
        // Testing after each line stops the header at the first failed write.
        if (!file_) throw Exceptions::InOutError("header write failed");
    }
}

}  // namespace Strings_
