/*
 * Runs the group finders of Fkt_ag over one table, checking the text they return and the two
 * positions they write. Slash groups open with / and close with \. Slash and brace finders read
 * from the start of the text when the opener is absent, which the round bracket finder does not.
 */
#include "convert/fkt_ag.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Extractor = std::string (*)(std::string_view, int&, int&);

struct ExtractCase {
    const char* name;
    Extractor fn;
    const char* text;
    const char* inner;
    // Inclusive positions counted from 1: f(a(b)c)d gives 3 and 7. An empty group has ende = anf -
    // 1; 0 and 0 go with the whole text returned.
    int anf;
    int ende;
};

TEST(FktAgExtract, GroupFinders) {
    const ExtractCase cases[] = {
        {"nested", Fkt_ag::extract_ausdruck_rund_kl, "f(a(b)c)d", "a(b)c", 3, 7},
        {"unclosed", Fkt_ag::extract_ausdruck_rund_kl, "f(ab", "f(ab", 0, 0},
        {"no paren", Fkt_ag::extract_ausdruck_rund_kl, "abc", "abc", 0, 0},
        {"no paren, stray close", Fkt_ag::extract_ausdruck_rund_kl, "ab)c", "ab)c", 0, 0},
        {"empty group", Fkt_ag::extract_ausdruck_rund_kl, "x()y", "", 3, 2},
        {"first group only", Fkt_ag::extract_ausdruck_rund_kl, "(A)(B)", "A", 2, 2},
        {"slash nested", Fkt_ag::extract_ausdruck_slash, "/A/B\\C\\D", "A/B\\C", 2, 6},
        {"slash absent scans from start", Fkt_ag::extract_ausdruck_slash, "AB\\C", "AB", 1, 2},
        {"slash absent, no close", Fkt_ag::extract_ausdruck_slash, "ABC", "ABC", 0, 0},
        {"slash unclosed", Fkt_ag::extract_ausdruck_slash, "x/AB", "x/AB", 0, 0},
        {"braces", Fkt_ag::extract_ausdruck_geschw_kl, "x{a,b}", "a,b", 3, 5},
        {"braces nested", Fkt_ag::extract_ausdruck_geschw_kl, "{a,{b,c}},d", "a,{b,c}", 2, 8},
        {"braces absent scans from start", Fkt_ag::extract_ausdruck_geschw_kl, "ab}c", "ab", 1, 2},
    };
    for (const ExtractCase& c : cases) {
        // No row expects -1, so a finder that leaves a position unwritten fails.
        int anf = -1;
        int ende = -1;
        EXPECT_EQ(c.fn(c.text, anf, ende), c.inner) << c.name;
        EXPECT_EQ(anf, c.anf) << c.name;
        EXPECT_EQ(ende, c.ende) << c.name;
    }
}

}  // namespace
