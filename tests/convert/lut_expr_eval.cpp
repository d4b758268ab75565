/*
 * Works out the truth table of an expression text, so that a text can be compared with the table
 * it was made from. level handles a whole text or the inside of a group and splits off a
 * multiplexer if there is one; chain then folds the operands, calling level again for each nested
 * group. Values are 16-bit columns, so one bitwise operation covers all input combinations at
 * once. Malformed text ends in std::invalid_argument.
 */
#include "convert/lut_expr_eval.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace LutExpr {

namespace {

// Bit k holds the input's value in combination k, with A as the lowest bit of k: AB is 0xAAAA &
// 0xCCCC = 0x8888.
constexpr uint16_t var_mask[4] = {0xAAAA, 0xCCCC, 0xF0F0, 0xFF00};

[[noreturn]] void fail(std::string_view text, const char* why) {
    throw std::invalid_argument("\"" + std::string(text) + "\": " + why);
}

// Position of the character that closes the group opened at i; both kinds nest.
std::size_t close_of(std::string_view t, std::size_t i) {
    // A stack of the closers still due. t[i] must be an opener; for (/ab\+C) opened at 0 the
    // result is 7.
    std::string expect;
    for (std::size_t k = i; k < t.size(); ++k) {
        const char c = t[k];
        if (c == '(') {
            expect.push_back(')');
        } else if (c == '/') {
            expect.push_back('\\');
        } else if (c == ')' || c == '\\') {
            if (expect.empty() || expect.back() != c) fail(t, "unbalanced group");
            expect.pop_back();
            if (expect.empty()) return k;
        }
    }
    fail(t, "unclosed group");
}

bool letter_value(char c, uint16_t& v) {
    if (c >= 'A' && c <= 'D') {
        v = var_mask[c - 'A'];
        return true;
    }
    if (c >= 'a' && c <= 'd') {
        v = static_cast<uint16_t>(~var_mask[c - 'a']);
        return true;
    }
    return false;
}

uint16_t level(std::string_view t, Result* outer);

// One level may use only one operator, so AB+C is refused and has to be written (AB)+C. A(B+C)
// gives 0xAAAA & 0xFCFC = 0xA8A8.
uint16_t chain(std::string_view t, int& operands) {
    char op = 0;
    uint16_t acc = 0;
    operands = 0;
    std::size_t i = 0;
    for (;;) {
        if (i >= t.size()) fail(t, "operand missing");
        uint16_t v = 0;
        const char c = t[i];
        if (letter_value(c, v) || c == '0' || c == '1') {
            if (c == '1') v = 0xFFFF;
            i += 1;
        } else if (c == '(' || c == '/') {
            const std::size_t e = close_of(t, i);
            // Without a Result, nested groups leave the outer form's description alone.
            v = level(t.substr(i + 1, e - i - 1), nullptr);
            if (c == '/') v = static_cast<uint16_t>(~v);
            i = e + 1;
        } else {
            fail(t, "unexpected character");
        }
        switch (op) {
            case 0: acc = v; break;
            case '+': acc |= v; break;
            case '^': acc ^= v; break;
            default: acc &= v; break;
        }
        operands += 1;
        if (i == t.size()) return acc;
        // No operator character means AND, and nothing is consumed.
        char next = '&';
        if (t[i] == '+' || t[i] == '^') next = t[i++];
        if (op != 0 && next != op) fail(t, "mixed operators in one level");
        op = next;
    }
}

uint16_t level(std::string_view t, Result* outer) {
    if (t.empty()) fail(t, "empty level");
    std::vector<std::size_t> marks;
    std::vector<std::size_t> colons;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Jumping over groups leaves only the marks of this level.
        if (t[i] == '(' || t[i] == '/')
            i = close_of(t, i);
        else if (t[i] == ')' || t[i] == '\\')
            fail(t, "unbalanced group");
        else if (t[i] == '?')
            marks.push_back(i);
        else if (t[i] == ':')
            colons.push_back(i);
    }
    if (marks.empty()) {
        if (!colons.empty()) fail(t, "\":\" without multiplexer");
        int n = 0;
        const uint16_t v = chain(t, n);
        if (outer) outer->outer_operands = n;
        return v;
    }
    if (marks.size() != 1) fail(t, "more than one \"?\" in a level");
    const std::size_t q = marks[0];
    // The position of the question mark is also the number of select letters.
    if (q != 1 && q != 2) fail(t, "multiplexer not at the start of its level");
    if (colons.size() != (q == 1 ? 1u : 3u)) fail(t, "wrong number of data parts");
    std::vector<uint16_t> data;
    std::size_t from = q + 1;
    // The end of the text closes the last data part as a colon would.
    colons.push_back(t.size());
    for (std::size_t c : colons) {
        if (c == from) fail(t, "empty data part");
        int n = 0;
        data.push_back(chain(t.substr(from, c - from), n));
        from = c + 1;
    }
    uint16_t x = 0;
    uint16_t y = 0;
    if (!letter_value(t[0], x)) fail(t, "select is not an input");
    if (outer) outer->outer_mux = true;
    // For c?Ab:B, x is 0x0F0F: 0xF0F0 & 0x2222 gives 0x2020, 0x0F0F & 0xCCCC gives 0x0C0C,
    // together 0x2C2C.
    if (q == 1) return static_cast<uint16_t>((~x & data[0]) | (x & data[1]));
    if (!letter_value(t[1], y)) fail(t, "select is not an input");
    return static_cast<uint16_t>((~x & ~y & data[0]) | (x & ~y & data[1]) | (~x & y & data[2]) |
                                 (x & y & data[3]));
}

}  // namespace

Result evaluate(std::string_view text) {
    Result r;
    r.value = level(text, &r);
    return r;
}

// Repeats a smaller table to fill 16 bits: 0x2C with three inputs becomes 0x2C2C, comparable with
// the value from evaluate.
uint16_t widen(uint32_t f, int inputs) {
    const int width = 1 << inputs;
    uint32_t v = 0;
    for (int k = 0; k < 16; ++k)
        if ((f >> (k % width)) & 1u) v |= 1u << k;
    return static_cast<uint16_t>(v);
}

}  // namespace LutExpr
