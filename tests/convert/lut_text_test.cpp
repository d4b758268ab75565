#include <gtest/gtest.h>

#include <string>

#include "convert/_lut.h"

namespace {

struct TextCase {
    const char* in;
    const char* out;
};

TEST(LutReduceKl, DropsOnlyParenthesesThatAreNotNeeded) {
    const TextCase cases[] = {
        {"(A^B)", "A^B"},            // chain that is the whole text
        {"(AB)", "AB"},
        {"C(ab)", "Cab"},            // product on both sides, group at the end
        {"(ab)C", "(ab)C"},          // next-to-last character of the text is ")"
        {"(a^C)b", "(a^C)b"},        // chain of "^" next to a product
        {"d?(abc):c", "d?abc:c"},    // first data operand of a multiplexer
        {"D?(AB?C:c:c:0):ABC", "D?(AB?C:c:c:0):ABC"},
        {"(AB?C:c:c:0)", "(AB?C:c:c:0)"},
        {"d?(c(A^B)):(C(A^B))", "d?c(A^B):C(A^B)"},  // both data parts
        {"C?A:(B+c)", "C?A:B+c"},    // last data part closing the text
        {"C?A:(B?c:a)", "C?A:(B?c:a)"},  // a multiplexer stays grouped
        {"(A+B)+C", "A+B+C"},
        {"A+(B+C)", "A+B+C"},
        {"A+(BC)", "A+(BC)"},        // a product needs letters on both sides
        // the right side is judged by the text's next-to-last character, not by
        // the one after the group
        {"A^(B^C)^/ab\\", "A^(B^C)^/ab\\"},
        {"A^(B^C)+D", "A^(B^C)+D"},
        {"AB", "AB"},
        {"", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Lut::Reduce_kl(c.in), c.out) << c.in;
}

TEST(LutReduceKl, ReplaceVariableTakesFirstGroupThenInvertedGroup) {
    const TextCase cases[] = {
        {"A^(B+C)", "A^a"},
        {"/ab\\+(C)", "/ab\\+a"},  // a group wins over an earlier inverted group
        {"/ab\\+C", "a+C"},
        {"A+B", "A+B"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Lut::replace_kl_variable(c.in), c.out) << c.in;
}

TEST(LutSortBoolStr, SortsRunsOfLettersIgnoringCase) {
    const TextCase cases[] = {
        {"Ca", "aC"},
        {"bA", "Ab"},
        {"aA", "aA"},          // equal keys keep their order
        {"BA?c:d", "BA?c:d"},  // the selects of a 4:1 form stay
        {"c(A^B)", "c(A^B)"},  // a parenthesis ends the run
        {"dcba", "abcd"},
        {"C?bA:Ba", "C?Ab:aB"},
        {"", ""},
    };
    for (const TextCase& c : cases) {
        std::string s = c.in;
        Lut::sort_bool_str(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

}  // namespace
