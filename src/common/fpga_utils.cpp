/*
 * Collects small helpers for line counting, time stamps, number parsing and bus notation.
 * read_number does the parsing for get_vektor and get_index and reports no errors, so these two
 * use -1 to say that no range or index was found. Set_Zeile, print_elapsed and Toggle change the
 * shared module state, so their effects carry over between calls.
 */
#include "common/fpga_utils.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/cmdline.h"
#include "common/console.h"
#include "common/strings_.h"

namespace Fpga_utils {

void Set_Zeile() {
    if (state.ch != 27) state.ch = 32;
    // The counter runs from 0 to 20; the call after 20 brings it back to 0.
    state.zeile += 1;
    if (state.zeile > 20) state.zeile = 0;
}

double Now() {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Microseconds divided by those of a day give days, so half a day adds 0.5.
    return static_cast<double>(us) / (86400.0 * 1e6);
}

std::string get_compile_date_and_time(const std::string& file_name) {
    struct stat st {};
    if (file_name.empty() || ::stat(file_name.c_str(), &st) != 0) return {};
    std::tm tm{};
    std::time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::string s = buf;
    // A file time of exactly midnight yields the date alone.
    if (tm.tm_hour != 0 || tm.tm_min != 0 || tm.tm_sec != 0) {
        std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        s += buf;
    }
    return s;
}

void print_elapsed(const std::string& label) {
    state.DateTime = Now();
    Console::writeln(label + Strings_::frealstr(elapsed_seconds(), 12, 3));
}

std::string program_file() {
    std::string exe = Cmdline::executable_path();
    return exe.empty() ? Cmdline::command_word() : exe;
}

int32_t read_number(std::string_view text) {
    std::size_t i = 0;
    bool neg = false;
    const int base = Strings_::number_prefix(text, i, neg, true);
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const int d = Strings_::digit_of(text[i], base);
        if (d < 0) break;
        const int64_t next = v * base + d;
        // The limit is one above INT32_MAX so that -2147483648 can be read; the positive
        // 2147483648 is lowered to INT32_MAX below.
        if (next > int64_t{INT32_MAX} + 1) break;  // stop before the value overflows
        v = next;
    }
    if (neg) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

namespace {

std::string without_blanks(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

}  // namespace

// Splits a bus name or rewrites a Verilog literal in place. "data[7:0]" gives hi 7, lo 0 and s
// "data"; text with neither form leaves s as it was and both bounds at -1.
void get_vektor(std::string& s, int32_t& hi, int32_t& lo) {
    hi = -1;
    lo = -1;
    const std::string t = Strings_::lrtrim(std::string_view(s).substr(0, 255));
    const auto q = t.find('\'');
    if (q == std::string::npos) {
        // bus name: the last ":" that lies inside "[...]"
        for (auto c = t.rfind(':'); c != std::string::npos; c = c == 0 ? std::string::npos : t.rfind(':', c - 1)) {
            const auto b = t.rfind('[', c);
            const auto e = t.find(']', c + 1);
            if (b == std::string::npos || e == std::string::npos) continue;
            hi = read_number(without_blanks(std::string_view(t).substr(b + 1, c - b - 1)));
            lo = read_number(without_blanks(std::string_view(t).substr(c + 1, e - c - 1)));
            s = b == 0 ? t.substr(e + 1) : t.substr(0, b);
            return;
        }
        return;
    }
    // Verilog literal: size, apostrophe, base letter, digits
    const std::string size_text = t.substr(0, q);
    const int32_t size = read_number(size_text);
    hi = size - 1;
    lo = 0;
    std::string bits;
    uint64_t value = 0;
    if (Strings_::get_value(t, value)) {
        for (int32_t i = size - 1; i >= 0; --i)
            bits += (i < 64 && ((value >> i) & 1u)) ? '1' : '0';
    } else if (q + 1 < t.size()) {
        const char base = t[q + 1];
        const std::string digits = t.substr(q + 2);
        if (base == 'b') {
            bits = digits;
        } else if (base == 'h') {
            // Each hex digit becomes four bits, and one without a value becomes four unknowns, so
            // 8'h1x turns into 8'b0001xxxx.
            for (char c : digits) {
                uint64_t d = 0;
                if (Strings_::get_value(std::string("4'h") + c, d)) {
                    for (int i = 3; i >= 0; --i) bits += ((d >> i) & 1u) ? '1' : '0';
                } else {
                    bits += "xxxx";
                }
            }
        }
    }
    s = size_text + "'b" + bits;
}

int32_t get_index(std::string_view name) {
    const auto b = name.find('[');
    const auto e = name.find(']');
    if (b == std::string_view::npos || e == std::string_view::npos || b > e) return -1;
    return read_number(name.substr(b + 1, e - b - 1));
}

bool Toggle(int32_t n) {
    // Adding 32 brings a negative remainder into range: -1 selects bit 31. Numbers 32 apart share
    // a bit.
    const int bit = ((n % 32) + 32) % 32;
    state.toggle_val ^= uint64_t{1} << bit;
    // Tests the bit after the flip, so from a clear bit the calls return false, true, false and so
    // on.
    return (state.toggle_val & (uint64_t{1} << bit)) == 0;
}

}  // namespace Fpga_utils
