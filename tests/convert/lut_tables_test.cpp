/*
 * Checks the tables that hold, for each Boolean function of zero to four inputs, a text in a
 * compact notation. An independent evaluator is first tested on its own, and then serves to
 * recompute the function of every row from its text. Other tests pin chosen rows to their exact
 * spelling and check the usage counts and the building of the tables. All fixture tests share the
 * global Lut::state, so it must be complete before rows are indexed, and a test that empties it
 * must fill it again.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/console.h"
#include "convert/_lut.h"
#include "convert/lut_expr_eval.h"
#include "driver/tarnu.h"

namespace {

// The four-input table can still be empty after a plain start, so complete() runs once before the
// rows are indexed. The reset on both sides keeps counts set by one test out of the next.
struct LutTables : ::testing::Test {
    static void SetUpTestSuite() { Lut::complete(); }
    void SetUp() override { Lut::reset(); }
    void TearDown() override { Lut::reset(); }
};

// Gives a reference into the global state, not a copy, so assigning Lut::state changes what it
// shows. Any number outside 0 to 3 selects the four-input table.
const std::vector<Lut::TLUT>& table(int inputs) {
    switch (inputs) {
        case 0: return Lut::state.LUT0;
        case 1: return Lut::state.LUT1;
        case 2: return Lut::state.LUT2;
        case 3: return Lut::state.LUT3;
        default: return Lut::state.LUT4;
    }
}

// Finds a group around one character, such as "(b)" in "(b)(d+c)". Adding 2 to i instead of
// subtracting it from the size keeps texts shorter than three characters from wrapping the
// unsigned value.
bool has_single_char_group(const std::string& t) {
    for (std::size_t i = 0; i + 2 < t.size(); ++i)
        if (t[i] == '(' && t[i + 2] == ')') return true;
    return false;
}

TEST(LutExprEval, ReadsTheNotationAndRejectsBrokenTexts) {
    struct Case {
        const char* text;
        uint16_t value;
    };
    // Bit k of a value is the output for input combination k, with A as bit 0 and D as bit 3. For
    // "C?A:B" bits 4 to 7 come from A (0xA) and bits 0 to 3 from B (0xC), hence 0xCA in both
    // bytes.
    const Case good[] = {
        {"A", 0xAAAA},           {"a", 0x5555},           {"AB", 0x8888},
        {"A+B", 0xEEEE},         {"A^B", 0x6666},         {"/AB\\", 0x7777},
        {"C?A:B", 0xCACA},       {"c?b:a", 0x3535},       {"AB?0:C:C:1", 0xE8E8},
        {"(b)(d+c)", 0x0333},    {"((/ab\\)+C)D", 0xFE00}, {"/(A^C)B\\", 0xB7B7},
    };
    for (const Case& c : good) EXPECT_EQ(LutExpr::evaluate(c.text).value, c.value) << c.text;
    // Mixed operators need parentheses, one select takes two data parts and two selects take four,
    // and selects must be bare letters.
    const char* bad[] = {"A+B^C", "AB+C",     "A?B:C?D:a", "AB?C:D",   "(A+B", "A+B)",
                         "/A)",   "A+",       "+A",        "A(B?C:D)?a:b",    "AE",   "A:B",
                         "B+A?C:D", "A?(B:C)"};
    for (const char* t : bad) EXPECT_THROW(LutExpr::evaluate(t), std::invalid_argument) << t;
}

// Every text of every table computes the function of its row and keeps the
// rules the LUT replacement relies on.
TEST_F(LutTables, EveryTextIsItsFunctionAndKeepsTheNotationRules) {
    // A table of n inputs has 2^(2^n) rows, so three inputs give 2^8 = 256.
    const std::size_t sizes[] = {2, 4, 16, 256, 65536};
    const std::size_t max_len[] = {1, 1, 4, 10, 21};
    for (int n = 0; n <= 4; ++n) {
        const auto& rows = table(n);
        ASSERT_EQ(rows.size(), sizes[n]);
        int faults = 0;
        std::size_t longest = 0;
        int single_char_groups = 0;
        for (uint32_t f = 0; f < rows.size(); ++f) {
            const std::string& t = rows[f].bool_str;
            longest = std::max(longest, t.size());
            if (has_single_char_group(t)) single_char_groups += 1;
            std::string fault;
            // Row 0x6 of the two-input table is compared as 0x6666, because the evaluator works on
            // all four inputs.
            const uint16_t want = LutExpr::widen(f, n);
            try {
                const LutExpr::Result r = LutExpr::evaluate(t);
                int depends = 0;
                // An input matters if flipping its bit changes the output for some k. For 0x6666
                // and C (step 4) bits 0 to 3 equal bits 4 to 7, so the text must not name C.
                for (int i = 0; i < 4; ++i) {
                    const int step = 1 << i;
                    bool dep = false;
                    for (int k = 0; k < 16; ++k)
                        if (!(k & step) && ((want >> k) & 1u) != ((want >> (k + step)) & 1u)) dep = true;
                    const bool named = t.find(static_cast<char>('A' + i)) != std::string::npos ||
                                       t.find(static_cast<char>('a' + i)) != std::string::npos;
                    depends += dep;
                    if (dep != named) fault = "names input " + std::string(1, 'A' + i) + " wrongly";
                }
                if (r.value != want) fault = "computes another function";
                // Multiplexers are exempt, and a single operand passes even for a constant, which
                // depends on no input.
                if (!r.outer_mux && r.outer_operands > 1 && r.outer_operands > depends)
                    fault = "outer chain longer than the inputs it depends on";
                if (rows[f].f_nr != static_cast<int32_t>(f)) fault = "row number differs";
            } catch (const std::invalid_argument& e) {
                // A rejected text becomes the fault of its row, so the loop goes on to the
                // remaining rows.
                fault = e.what();
            }
            // The count rises for each faulty row, but just the first ten print a message, which
            // keeps a broken table of 65536 rows readable.
            if (!fault.empty() && ++faults <= 10) {
                ADD_FAILURE() << "LUT" << n << " row " << std::hex << f << " \"" << t << "\": " << fault;
            }
        }
        EXPECT_EQ(faults, 0) << "LUT" << n;
        EXPECT_EQ(longest, max_len[n]) << "LUT" << n;
        EXPECT_EQ(single_char_groups, n == 4 ? 48 : 0) << "LUT" << n;
    }
}

TEST_F(LutTables, ListedRows) {
    struct Case {
        int inputs;
        uint32_t f;
        const char* text;
    };
    const Case cases[] = {
        {2, 0x6, "A^B"},          {2, 0x7, "/AB\\"},         {2, 0xB, "/aB\\"},
        {3, 0x00, "0"},           {3, 0xFF, "1"},            {3, 0x96, "A^B^C"},
        {3, 0x80, "ABC"},         {3, 0x01, "abc"},          {3, 0x06, "c(A^B)"},
        {3, 0xCA, "C?A:B"},       {3, 0xE8, "AB?0:C:C:1"},   {3, 0x2C, "BC?0:1:A:0"},
        {3, 0x35, "c?b:a"},       {3, 0x66, "A^B"},
        {4, 0x0000, "0"},         {4, 0xFFFF, "1"},          {4, 0x8000, "ABCD"},
        {4, 0x0001, "abcd"},      {4, 0x6996, "A^B^c^d"},    {4, 0xFFFE, "/ab\\+C+D"},
        {4, 0xF888, "(AB)+(CD)"}, {4, 0x1616, "(AB?C:c:c:0)"}, {4, 0xFE00, "((/ab\\)+C)D"},
        {4, 0x0116, "AB?C^D:cd:cd:0"}, {4, 0x0333, "(b)(d+c)"}, {4, 0x0660, "(A^B)(d^c)"},
    };
    for (const Case& c : cases) EXPECT_EQ(table(c.inputs)[c.f].bool_str, c.text) << std::hex << c.f;
}

TEST_F(LutTables, BuiltOncePerProcessAndResetOnlyClearsCounts) {
    // The count acts as a marker: had init() built the rows anew, the 5 would be gone.
    Lut::state.LUT4[0x6996].cnt = 5;
    Lut::init();  // a second call keeps what is there
    EXPECT_EQ(Lut::state.LUT4[0x6996].cnt, 5);
    Lut::state.LUT0[1].cnt = 1;
    Lut::reset();
    EXPECT_EQ(Lut::state.LUT4[0x6996].cnt, 0);
    EXPECT_EQ(Lut::state.LUT0[1].cnt, 0);
    EXPECT_EQ(Lut::state.LUT4[0x6996].bool_str, "A^B^c^d");
}

// The program sets the tables up at its start, the four-input texts waiting
// for their first use, and a new build gives the same tables.
TEST_F(LutTables, ProgramStartBuildsTheSameTables) {
    // A full copy is needed, as the next statement empties the global tables.
    const Lut::State first = Lut::state;
    Lut::state = Lut::State{};
    {
        Console::Capture cap;
        Tarnu::program_block({"tarnu"});
    }
    EXPECT_TRUE(Lut::state.LUT4.empty());
    EXPECT_EQ(Lut::row(4, 0x6996).bool_str, "A^B^c^d");
    EXPECT_EQ(Lut::state.LUT4_used.size(), 1u);
    // Fills the remaining four-input rows, which the comparison needs and later tests of the suite
    // index.
    Lut::complete();
    ASSERT_EQ(Lut::state.LUT4.size(), first.LUT4.size());
    ASSERT_EQ(Lut::state.LUT3.size(), first.LUT3.size());
    for (std::size_t f = 0; f < first.LUT4.size(); ++f)
        ASSERT_EQ(Lut::state.LUT4[f].bool_str, first.LUT4[f].bool_str) << f;
    for (std::size_t f = 0; f < first.LUT3.size(); ++f)
        ASSERT_EQ(Lut::state.LUT3[f].bool_str, first.LUT3[f].bool_str) << f;
}

}  // namespace
