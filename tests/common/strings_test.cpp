/*
 * Checks text formatting, name conversion, number parsing, the data directory lookup and the file
 * header. Most of it is tables of input and expected output, where positions in a string count
 * from 1 and 0 means not found. Parsers report bad input in different ways, by a false result, a
 * default or an exception, and the tests fix which one applies. The header tests set the command
 * line first, because the header prints it.
 */
#include "common/strings_.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "common/cmdline.h"
#include "common/exceptions.h"
#include "support/shape.h"

namespace {

using namespace Strings_;
using TestSupport::matches_shape;

TEST(StringsFormat, FixedWidthNumbers) {
    EXPECT_EQ(fstr(-42), "-42");
    EXPECT_EQ(frstr(-5, 4), "  -5");
    // The width is a minimum: text that is too long is kept whole, never cut.
    EXPECT_EQ(flstr(123, 2), "123");
    EXPECT_EQ(flstr(7, 3), "7  ");
    EXPECT_EQ(frstr(uint64_t{18446744073709551615u}, 3), "18446744073709551615");
    EXPECT_EQ(frstr(uint64_t{9}, 3), "  9");
    EXPECT_EQ(lstr("abc", 5), "abc  ");
    EXPECT_EQ(rstr("abc", 5), "  abc");
    EXPECT_EQ(rstr("abcdef", 3), "abcdef");
    EXPECT_EQ(frealstr(0.8, 12, 3), "       0.800");
    EXPECT_EQ(frealstr(2.6, 0, 0), "3");
    EXPECT_EQ(frealstr(1234.5678, 3, 2), "1234.57");
}

// Halves of the value as written round away from zero, for doubles just
// below the decimal (0.15, 0.35, 2.675) as well as exact ones (0.25, 0.125).
TEST(StringsFormat, RealRoundsHalvesAwayFromZero) {
    struct Case { double v; uint16_t width, decimals; const char* text; };
    // Rounding follows the decimal as written: 2.675 is stored slightly below that value but still
    // gives 2.68, while 0.2499999 stays at 0.2. A carry may lengthen the number, as 9.95 to 10.0,
    // and a negative value rounded to zero keeps its sign.
    const Case cases[] = {
        {0.25, 0, 1, "0.3"},      {0.35, 0, 1, "0.4"},     {0.15, 0, 1, "0.2"},    {-0.25, 0, 1, "-0.3"},
        {0.125, 0, 2, "0.13"},    {2.675, 0, 2, "2.68"},   {0.5, 0, 0, "1"},       {2.5, 0, 0, "3"},
        {-2.5, 0, 0, "-3"},       {9.95, 5, 1, " 10.0"},   {99.95, 0, 1, "100.0"}, {999.5, 0, 0, "1000"},
        {0.2499999, 0, 1, "0.2"}, {0.04, 0, 1, "0.0"},     {-0.04, 0, 1, "-0.0"},  {12.0, 0, 3, "12.000"},
        {1e-7, 0, 2, "0.00"},     {5e-7, 0, 6, "0.000001"}, {1e21, 0, 1, "1000000000000000000000.0"},
        {100.0 * 1 / 3, 5, 1, " 33.3"}, {100.0 * 2 / 3, 5, 1, " 66.7"}, {0.0, 4, 1, " 0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(frealstr(c.v, c.width, c.decimals), c.text) << c.v << " " << c.decimals;
    EXPECT_EQ(frealstr(std::numeric_limits<double>::infinity(), 5, 1), "  inf");
    EXPECT_EQ(frealstr(std::numeric_limits<double>::denorm_min(), 0, 1), "0.0");
    // The largest double, about 1.8e308, is written out with its 309 digits instead of an
    // exponent.
    EXPECT_EQ(frealstr(std::numeric_limits<double>::max(), 0, 0).size(), 309u);
}

TEST(StringsFormat, BinaryAndHex) {
    EXPECT_EQ(b8(0x81), "10000001");
    EXPECT_EQ(b16(0x8001), "10000000 00000001");
    EXPECT_EQ(h8(0x0F), "0F");
    EXPECT_EQ(h16(0xA2F0), "A2F0");
    // Hex output is padded to full length and split by blanks into groups of four digits.
    EXPECT_EQ(h32(0x1A2F0), "0001 A2F0");
    EXPECT_EQ(h32(0xFFFFFFFFu), "FFFF FFFF");
    EXPECT_EQ(h64(0x12345), "0000 0000 0001 2345");
    EXPECT_EQ(h64(0xFEDCBA9876543210ull), "FEDC BA98 7654 3210");
}

TEST(StringsText, CaseTrimAndPositions) {
    // Only ASCII letters change case; the bytes of the umlaut pass through.
    EXPECT_EQ(lower("AbC-Ä"), "abc-Ä");
    EXPECT_EQ(upper("aBc_1"), "ABC_1");
    EXPECT_EQ(ltrim("  a b "), "a b ");
    EXPECT_EQ(rtrim("  a b "), "  a b");
    EXPECT_EQ(lrtrim("\t a \t"), "\t a \t");  // only the blank character is trimmed
    EXPECT_EQ(lrtrim("   "), "");
    // A minus sign becomes an underscore, so the result can be part of an identifier.
    EXPECT_EQ(pos_string(-2, 7), "x_2y7");
    EXPECT_EQ(pos_string(3, -1), "x3y_1");
}

TEST(StringsText, CountAndReverseSearch) {
    // Overlapping matches count: aa is found at positions 1 and 2 of aaa. An empty search text
    // gives 0 rather than an endless count.
    EXPECT_EQ(string_count("aaa", "aa"), 2);
    EXPECT_EQ(string_count("abcabc", "bc"), 2);
    EXPECT_EQ(string_count("", "a"), 0);
    EXPECT_EQ(string_count("a", ""), 0);

    struct Case { const char* sub; const char* str; int32_t offset; int32_t pos; };
    // The match must lie wholly within the first offset characters. In abxab the second ab covers
    // 4 and 5, so offset 4 falls back to position 1, and offset 1 leaves no room for a match. An
    // offset of -1 searches the whole text.
    const Case cases[] = {
        {"ab", "abxab", -1, 4}, {"ab", "abxab", 4, 1}, {"ab", "abxab", 5, 4},
        {"ab", "xyz", -1, 0},   {"ab", "abxab", 1, 0}, {"abc", "ab", -1, 0},
        {"ab", "abxab", 99, 4},  // an offset past the end reads as the whole text
    };
    for (const auto& c : cases)
        EXPECT_EQ(pos_rev(c.sub, c.str, c.offset), c.pos) << c.sub << " in " << c.str << " @" << c.offset;
}

TEST(StringsDate, Formats) {
    EXPECT_TRUE(matches_shape(Time_Str(), "99:99:99"));
    EXPECT_TRUE(matches_shape(Date_Str(), "9999-99-99"));
    EXPECT_TRUE(matches_shape(Date__Str("DE"), "99.99.9999"));
    // The language code is case sensitive: de gets the default form.
    EXPECT_TRUE(matches_shape(Date__Str("de"), "9999-99-99"));
}

TEST(StringsXName, Rules) {
    struct Case { const char* in; const char* out; };
    // A leading digit gets x_ in front. Dots are replaced throughout, but only the first < or !
    // is. The first ! becomes an underscore and puts _a before the name, after the digit rule: 1!x
    // turns into x_1!x and then _ax_1_x.
    const Case cases[] = {
        {"9v", "x_9v"},          {"a.b.c", "ad_bd_c"},    {"x<y<z", "x_s_y<z"},
        {"", ""},                {"1!x", "_ax_1_x"},      {"a/b.c", "ai_bd_c"},
        {"a=b", "a_eq_b"},       {"a*b", "a_st_b"},       {"a>b", "a_g_b"},
        {"a-b+c&d", "am_bp_cu_d"}, {"a!b!c", "_aa_b!c"},  {"plain_name", "plain_name"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        x_name(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(StringsXName, CapacityKeepsTheFirstCharacters) {
    std::string s = "a/b";
    x_name(s, 3);
    EXPECT_EQ(s, "ai_");  // the "_" goes in first, then the cut
    // The text is 256 characters long before the replacement makes it longer still; the result
    // must stop at the capacity.
    std::string t = std::string(255, 'a') + "=";
    x_name(t, 255);
    EXPECT_EQ(t.size(), 255u);
}

TEST(StringsNumbers, GetValueStr) {
    int32_t p = 1;
    // Characters before the number are skipped and an underscore counts as a minus sign. The
    // position is moved on, here to 5, one past the end.
    EXPECT_EQ(get_value_str("A_12", p), -12);
    EXPECT_EQ(p, 5);
    p = 0;
    // Position 0 lies before the first character, so nothing is read and it stays unchanged.
    EXPECT_EQ(get_value_str("A_12", p), 0);
    EXPECT_EQ(p, 0);
    p = 1;
    EXPECT_EQ(get_value_str("x12-3 y", p), 12);
    // The value is 12, but the position also passes the attached -3 and stops at the blank, so the
    // next call does not read -3 as a number of its own.
    EXPECT_EQ(p, 6);
    p = 1;
    EXPECT_EQ(get_value_str("abc", p), 0);
    EXPECT_EQ(p, 4);
    p = 1;
    EXPECT_EQ(get_value_str("99999999999", p), INT32_MAX);  // saturates, no overflow
}

TEST(StringsNumbers, GetValueLiterals) {
    struct Case { const char* in; bool ok; uint64_t value; };
    // A failed parse still delivers the digits read so far: 8'b1012 gives 5 from 101. The size
    // limits signed literals, so 8'sd256 fails because 8 bits end at 255, whereas the unsigned
    // 4'hFF passes with 255. Underscores and blanks among the digits are refused.
    const Case cases[] = {
        {"8'hFF", true, 255},   {"12", true, 12},        {"-1", false, 0},
        {"8'b1012", false, 5},  {"65'd1", false, 0},     {"8'H1F", true, 0},
        {"'h10", true, 16},     {"32'sd4", true, 4},     {"8'sd4", true, 4},
        {"8'sd255", true, 255}, {"8'sd256", false, 256}, {"4'hFF", true, 255},
        {"31'sd2147483647", true, 2147483647}, {"31'sd2147483648", false, 2147483648u},
        {"63'sh7FFFFFFFFFFFFFFF", true, 0x7FFFFFFFFFFFFFFFu},
        {"64'shFFFFFFFFFFFFFFFF", true, 0xFFFFFFFFFFFFFFFFu},
        {"32'shFFFFFFFF", true, 0xFFFFFFFFu}, {"8'o17", true, 15}, {"8'o18", false, 1},
        {"4'b1_0", false, 1},   {"4'bx", false, 0},      {"4'b 1", false, 0},
        {"", false, 0},         {"8'", false, 0},        {"8's", false, 0},
        {"8'ud3", true, 3},     {"8'h", true, 0},
    };
    for (const auto& c : cases) {
        // The preset 77 occurs in no expected value, so it shows that the result is written on
        // failure too.
        uint64_t v = 77;
        EXPECT_EQ(get_value(c.in, v), c.ok) << c.in;
        EXPECT_EQ(v, c.value) << c.in;
    }
}

TEST(StringsNumbers, BadSizeTextIsAConversionError) {
    uint64_t v = 0;
    // A size such as 3.2 raises an exception instead of giving false, so callers must be ready for
    // both.
    EXPECT_THROW(get_value("3.2'd1", v), Exceptions::ConvertError);
    EXPECT_THROW(verilog_value("3.2'd1", v), Exceptions::ConvertError);
}

TEST(StringsNumbers, VerilogValueNeedsApostropheAndNumericSize) {
    uint64_t v = 99;
    EXPECT_FALSE(verilog_value("12", v));
    // Unlike get_value, a refused text leaves the variable as it was.
    EXPECT_EQ(v, 99u);
    EXPECT_FALSE(verilog_value("a'h1", v));
    EXPECT_EQ(v, 99u);
    EXPECT_TRUE(verilog_value("4'h9", v));
    EXPECT_EQ(v, 9u);
    EXPECT_TRUE(verilog_value("'b11", v));
    EXPECT_EQ(v, 3u);
}

TEST(StringsNumbers, CheckedConversions) {
    struct Case { const char* in; bool ok; int32_t value; };
    // Leading blanks are accepted, trailing ones are not. The sign goes before the hex prefix, a
    // prefix or sign without digits fails, and the limits are exactly those of 32 bits.
    const Case cases[] = {
        {"12", true, 12},     {" -7", true, -7},     {"+3", true, 3},   {"$1F", true, 31},
        {"0x10", true, 16},   {"-0x10", true, -16},  {"x", false, 0},   {"", false, 0},
        {"1 ", false, 0},     {"1a", false, 0},      {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},            {"2147483648", false, 0},
        {"$", false, 0},      {"-", false, 0},
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.in, v), c.ok) << c.in;
        // The value is compared only after success; on failure the test leaves its content open.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.in;
        }
    }
    EXPECT_THROW(StrToInt("x"), Exceptions::ConvertError);
    EXPECT_DOUBLE_EQ(StrToFloat("0.8"), 0.8);
    EXPECT_DOUBLE_EQ(StrToFloat(" 1e3 "), 1000.0);
    // Only the point is a decimal separator here; StrToFloatD takes the comma as well.
    EXPECT_THROW(StrToFloat("0,8"), Exceptions::ConvertError);
    EXPECT_THROW(StrToFloat(""), Exceptions::ConvertError);
}

TEST(StringsNumbers, StrToFloatDAcceptsBothSeparators) {
    EXPECT_DOUBLE_EQ(StrToFloatD("1.5", -1), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatD("1,5", -1), 1.5);
    // One comma can stand for the point, but a second one makes the text invalid, and the given
    // default comes back.
    EXPECT_DOUBLE_EQ(StrToFloatD("1,5,2", -1), -1);
    EXPECT_DOUBLE_EQ(StrToFloatD("abc", -1), -1);
}

TEST(StringsEnv, DataDirectory) {
    // The arguments are the executable's path, the name it was called by and the search path. A
    // call name with a directory is used directly, while a bare name is looked up in the search
    // path, where the entry containing tarnu is chosen over /usr/bin. The result ends in a slash,
    // so a file name can be appended, or is empty if nothing fits.
    EXPECT_EQ(get_env_filename_from("", "./bin/tarnu", "/usr/bin"), "./bin/");
    EXPECT_EQ(get_env_filename_from("", "tarnu", "/usr/bin:/opt/tarnu/bin"), "/opt/tarnu/bin/");
    EXPECT_EQ(get_env_filename_from("", "tarnu", "/usr/bin:/bin"), "");
    EXPECT_EQ(get_env_filename_from("/inst/x/tarnu", "./bin/tarnu", ""), "/inst/x/");
    // the running executable's directory comes first
    const std::string dir = get_env_filename();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
}

TEST(StringsHeader, SixLinesWithExactLabels) {
    Cmdline::set({"tarnu", "-i", "a"});
    std::ostringstream out;
    write_header(out, "EN", "FPGA netlist writer", "// ", "4.2 (1 May 2024)", "Verilog");
    std::string s = out.str();
    std::istringstream in(s);
    // One more than the six lines: the seventh read finds the end of the text and must stay empty.
    std::string l[7];
    for (auto& x : l) std::getline(in, x);
    EXPECT_EQ(l[0], "// (C) 2024 The tarnu authors. All rights reserved.");
    EXPECT_EQ(l[1], "//  FPGA netlist writer     Version: 4.2 (1 May 2024)");
    EXPECT_TRUE(matches_shape(l[2], "//  Compile Time: 9999-99-99 99:99:99", "//  Compile Time: 9999-99-99")) << l[2];
    EXPECT_TRUE(matches_shape(l[3], "//  Program Run:  9999-99-99 99:99:99")) << l[3];
    // The blank at the end is part of the format, since the arguments are each followed by one.
    EXPECT_EQ(l[4], "//  Program Call: tarnu -i a ");
    EXPECT_EQ(l[5], "//  File Type:    Verilog");
    EXPECT_TRUE(l[6].empty());
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 6);

    std::ostringstream de;
    write_header(de, "DE", "X", "# ", "1", "T");
    EXPECT_NE(de.str().find("#  Compiliert am: "), std::string::npos);
    EXPECT_NE(de.str().find("#  Erzeugt am:    " + Date__Str("DE") + " "), std::string::npos);
    EXPECT_NE(de.str().find("#  Programmaufruf: tarnu -i a \n"), std::string::npos);
    EXPECT_NE(de.str().find("#  Dateityp:       T\n"), std::string::npos);
    // The command line is shared state and would otherwise carry over into later tests.
    Cmdline::reset();
}

TEST(StringsHeader, FailedWriteThrows) {
    std::ostringstream out;
    // A stream in this state drops output silently, so the header has to check it and throw, or a
    // truncated file would go unnoticed.
    out.setstate(std::ios::badbit);
    EXPECT_THROW(write_header(out, "EN", "h", "// ", "v", "t"), Exceptions::InOutError);
}

}  // namespace
