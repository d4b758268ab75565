// Test-side reader of the LUT expression notation: evaluates a text over the
// inputs A..D and checks the rules every table text keeps.
#pragma once
#include <cstdint>
#include <string_view>

namespace LutExpr {

struct Result {
    uint16_t value = 0;     // bit k: the text's value for input combination k
    bool outer_mux = false; // the whole text is a multiplexer form
    int outer_operands = 0; // operands of the outer chain (0 for a multiplexer)
};

// Throws std::invalid_argument naming the broken rule: unbalanced groups, a
// multiplexer not opening its level or with the wrong number of ":", more than
// one "?" in a level, a level mixing AND, "+" and "^", an unknown character.
Result evaluate(std::string_view text);

// The truth table of an n-input function repeated over all four inputs.
uint16_t widen(uint32_t f, int inputs);

}  // namespace LutExpr
