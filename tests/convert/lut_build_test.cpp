/*
 * Checks how truth tables of three or four inputs become expression texts. Bit k of a table is the
 * output for input combination k, with the first input as the lowest bit of k. In the texts a
 * small letter is an inverted input, a group between slashes is inverted, and neighbours without
 * an operator are ANDed. The tests cover the exchange of inputs, the direct route, the multiplexer
 * route with its cost, and the reduction of a multiplexer form on its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "convert/_lut.h"

namespace {

// init runs once for the whole suite, not before each test.
struct LutBuild : ::testing::Test {
    static void SetUpTestSuite() { Lut::init(); }
};

TEST_F(LutBuild, SwapFuncExchangesBitsAndInputNames) {
    struct Case {
        uint32_t f;
        const char* sig;
        const Lut::Tswap* swap;
        uint32_t out;
        const char* sig_out;
    };
    // An exchange swaps two bits of every combination number. For 0x38, combinations 3, 4 and 5
    // are set; exchanging inputs 1 and 3 turns them into 6, 1 and 5, which is 0x62.
    const Case cases[] = {
        {0x16, "ABCD", &Lut::swap_vec_2_3, 0x16, "ACBD"},
        {0x38, "ACBD", &Lut::swap_vec_1_3, 0x62, "BCAD"},
        {0xAAAA, "ABCD", &Lut::swap_vec_1_4, 0xFF00, "DBCA"},  // A alone becomes D alone
        {0xCCCC, "ABCD", &Lut::swap_vec_2_4, 0xFF00, "ADCB"},
        {0x00AA, "ABCD", &Lut::swap_vec_1_4, 0x5500, "DBCA"},  // Ad becomes Da
        {0xF0, "ABCD", &Lut::swap_vec_1_3, 0xAA, "CBAD"},      // three inputs stay in 8 bits
    };
    for (const Case& c : cases) {
        // swap_func rewrites the names in place, so it gets a copy and the case stays as written.
        Lut::Tinsig sig = c.sig;
        EXPECT_EQ(Lut::swap_func(c.f, sig, *c.swap), c.out) << std::hex << c.f;
        EXPECT_EQ(sig, c.sig_out) << std::hex << c.f;
    }
}

TEST_F(LutBuild, DirectRouteTexts) {
    struct Case {
        int inputs;
        uint32_t f;
        const char* text;
    };
    // In a multiplexer text the part after the question mark belongs to select 0, unlike in C.
    // 0x2C has halves 2 (Ab, for C = 1) and C (B, for C = 0); with the inverted select c this
    // gives c?Ab:B.
    const Case cases[] = {
        {3, 0x2C, "c?Ab:B"},
        {3, 0xE8, "C?AB:/ab\\"},
        {3, 0x35, "c?b:a"},
        {3, 0x66, "A^B"},       // equal halves, parentheses reduced away
        {3, 0xF0, "C"},
        {3, 0x0F, "c"},
        {3, 0x5A, "a^c"},       // complementary halves: XOR with the last input
        {3, 0x87, "(AB)^c"},    // ... with the other half when one is an inverted group
        {3, 0x21, "(a^C)b"},    // fixed pair texts
        {3, 0x12, "(a^c)b"},    // ... with the halves exchanged
        {3, 0xA8, "A(B+C)"},
        {4, 0xFE00, "D(/ab\\+C)"},
        {4, 0x0333, "(b)(d+c)"},    // common part, pattern 4
        {4, 0x0660, "(A^B)(d^c)"},  // common part, pattern 3
        {4, 0x1616, "(AB?C:c:c:0)"},
        {4, 0x9669, "A^B^c^D"},     // complementary halves: XOR with the last input
    };
    for (const Case& c : cases) {
        const std::string t = c.inputs == 3 ? Lut::gen_LUT3_noDS4(c.f) : Lut::gen_LUT4_noDS4(c.f);
        EXPECT_EQ(t, c.text) << std::hex << c.f;
    }
}

TEST_F(LutBuild, MultiplexerRouteCandidates) {
    struct Case {
        int inputs;
        uint32_t f;
        const char* sig;
        const char* text;
        int32_t cost;
    };
    // The first two names of sig select, the first as the low bit. In 0x2C, bits 0 and 4 are 0 and
    // 0, bits 1 and 5 give C, and bits 2 and 6 as well as 3 and 7 give c, hence AB?0:C:c:c. The
    // next two rows are the same function with its inputs exchanged, and the order BCAD brings the
    // cost from 3 down to 1.
    const Case cases[] = {
        {3, 0x2C, "ABCD", "AB?0:C:c:c", 3},
        {3, 0x38, "ACBD", "AC?B:B:0:b", 3},  // 0x2C after exchanging inputs 2 and 3
        {3, 0x62, "BCAD", "BC?0:1:A:0", 1},  // ... and then 1 and 3
        {3, 0xE8, "ABCD", "AB?0:C:C:1", 2},
        {4, 0x0116, "ABCD", "AB?C^D:cd:cd:0", 13},
        {4, 0xF888, "ABCD", "(CD)+(AB)", 1},  // cost 11 before the reduction
    };
    for (const Case& c : cases) {
        int32_t cost = -1;
        const std::string t = c.inputs == 3 ? Lut::gen_LUT3_DS4(c.f, c.sig, cost)
                                            : Lut::gen_LUT4_DS4(c.f, c.sig, cost);
        EXPECT_EQ(t, c.text) << std::hex << c.f << " " << c.sig;
        EXPECT_EQ(cost, c.cost) << std::hex << c.f << " " << c.sig;
    }
}

TEST_F(LutBuild, ReduceDs4Patterns) {
    struct Case {
        const char* name;
        const char* sig;
        Lut::Tsub_func d;
        const char* text;  // nullptr: the form stays
    };
    // Each d lists the data for selects 00, 10, 01 and 11, first select first. In case 2, A = 1
    // gives C either way and A = 0 gives the inverse of B, hence A?b:C.
    const Case cases[] = {
        {"1 before 5", "ABCD", {"0", "1", "1", "1"}, "A?B:1"},
        {"2", "ABCD", {"1", "C", "0", "C"}, "A?b:C"},
        {"6", "ABCD", {"1", "0", "C", "C"}, "B?a:C"},
        {"9 groups its data", "ABCD", {"C^D", "1", "1", "C^D"}, "(C^D)+(A^B)"},
        {"10 keeps an inverted group", "ABCD", {"/cd\\", "0", "0", "/cd\\"}, "/cd\\/A^B\\"},
        {"16", "ABCD", {"0", "CD", "CD", "CD"}, "(A+B)(CD)"},
        {"majority", "ABCD", {"0", "C", "C", "1"}, nullptr},
        {"one data text", "BCAD", {"0", "1", "A", "0"}, nullptr},
        {"29", "ABCD", {"c", "c", "c", "C"}, "c^(AB)"},
        {"30", "ABCD", {"c", "c", "C", "c"}, "c^(aB)"},
        {"31", "ABCD", {"C", "c", "C", "C"}, "C^(Ab)"},
        {"19 after grouping", "DCAB", {"0", "/ab\\", "0", "1"}, "((/ab\\)+C)D"},
        {"a group is grouped again", "ABCD", {"0", "(C^D)", "0", "1"}, "(((C^D))+B)A"},
        {"21", "ABCD", {"0", "0", "0", "C^D"}, "AB(C^D)"},
        {"28", "ABCD", {"cd", "1", "1", "1"}, "A+B+(cd)"},
        {"mixed letters", "ABCD", {"c", "c", "c", "D"}, nullptr},
    };
    for (const Case& c : cases) {
        // XY and the cost 7 are markers: if no pattern fits, both must come back untouched, and a
        // rewritten text takes its letters from sig.
        const std::string form = "XY?" + c.d[0] + ":" + c.d[1] + ":" + c.d[2] + ":" + c.d[3];
        std::string text = form;
        int32_t cost = 7;
        Lut::Reduce_DS4(c.d, c.sig, text, cost);
        if (c.text) {
            EXPECT_EQ(text, c.text) << c.name;
            EXPECT_EQ(cost, 1) << c.name;
        } else {
            EXPECT_EQ(text, form) << c.name;
            EXPECT_EQ(cost, 7) << c.name;
        }
    }
}

}  // namespace
