/*
 * Pins down the small helpers for pin references, count-prefixed lists, the listing counter,
 * toggles and the parsing of numbers, bus ranges and literals. The parsing tests run tables of
 * input and expected result. The listing counter and the toggles live in shared state, so their
 * tests call reset() before and after.
 */
#include "common/fpga_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/exceptions.h"
#include "support/run_tarnu.h"
#include "support/shape.h"

namespace {

using namespace Fpga_utils;

TEST(FpgaUtils, PinReferences) {
    EXPECT_EQ(line(static_cast<int32_t>(0x80000010u)), 0);
    EXPECT_EQ(line(16), 0);
    EXPECT_EQ(line(5 * 512 + 3), 5);
    // The line number takes the 22 bits from 9 to 30, so 4194303 is the largest; bit 31 must not
    // leak into it.
    EXPECT_EQ(line(static_cast<int32_t>(0x80000000u | (4194303u << 9))), 4194303);
    // Pin number 0 reads as pin 1.
    EXPECT_EQ(Pin(0), 1);
    EXPECT_EQ(Pin(5), 5);
}

TEST(FpgaUtils, CountPrefixedLists) {
    Tarr a;
    init_arr(a);
    EXPECT_EQ(a, Tarr{0});
    // Element 0 is the count. The list grows from {0} to {1, 7}, the repeated 7 is refused,
    // add_arr then appends it regardless, and 9 makes the count 3.
    add_arr_unic(a, 7);
    add_arr_unic(a, 7);
    add_arr(a, 7);
    add_arr_unic(a, 9);
    EXPECT_EQ(a, (Tarr{3, 7, 7, 9}));
    Tarr empty;
    add_arr(empty, 4);  // a list never initialised starts at count 0
    EXPECT_EQ(empty, (Tarr{1, 4}));
}

TEST(FpgaUtils, ListingCounterWrapsAfterTwenty) {
    reset();
    for (int i = 0; i < 20; ++i) Set_Zeile();
    EXPECT_EQ(state.zeile, 20);
    EXPECT_EQ(state.ch, 32);
    // The 21st call starts a new page: the count returns to 0 instead of reaching 21.
    Set_Zeile();
    EXPECT_EQ(state.zeile, 0);
    state.ch = 27;  // a stop request survives
    Set_Zeile();
    EXPECT_EQ(state.ch, 27);
    reset();
}

TEST(FpgaUtils, ToggleAlternatesPerBit) {
    reset();
    EXPECT_FALSE(Toggle(1));
    EXPECT_TRUE(Toggle(1));
    EXPECT_FALSE(Toggle(1));
    EXPECT_FALSE(Toggle(2));   // a fresh bit starts with false
    // Bit 1 has had three calls, the last giving false, so the shared bit now gives true.
    EXPECT_TRUE(Toggle(33));   // 33 mod 32 is bit 1 again
    EXPECT_FALSE(Toggle(-1));  // negative numbers stay in range
    reset();
}

TEST(FpgaUtils, ReadNumberStopsAtForeignCharacter) {
    struct Case { const char* in; int32_t v; };
    // The prefixes $, 0x and x select hexadecimal. Eleven nines come back as nine nines, so a long
    // number is limited rather than wrapped.
    const Case cases[] = {{"12ab", 12}, {" -3", -3}, {"$ff", 255}, {"0x1g", 1}, {"x10", 16},
                          {"", 0},      {"abc", 0},  {"+7 ", 7},   {"99999999999", 999999999}};
    for (const auto& c : cases) EXPECT_EQ(read_number(c.in), c.v) << c.in;
}

TEST(FpgaUtils, GetVektorBusRanges) {
    struct Case { const char* in; const char* out; int32_t hi, lo; };
    // Only a bracket with a colon inside is a range, so q[12] and a:b stay whole and report -1.
    // The range may stand before or after the name, and text behind it is dropped, as in a[1:0]:b.
    const Case cases[] = {
        {"data", "data", -1, -1},          {"a:b", "a:b", -1, -1},
        {"bus[15:8]", "bus", 15, 8},       {"[7:0]data", "data", 7, 0},
        {" bus [ 3 : 0 ] ", "bus ", 3, 0}, {"m[2][3:1]", "m[2]", 3, 1},
        {"x:y[1:0]", "x:y", 1, 0},         {"q[12]", "q[12]", -1, -1},
        {"a[1:0]:b", "a", 1, 0},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        // The preset 99 shows that both bounds are written even when there is no range.
        int32_t hi = 99, lo = 99;
        get_vektor(s, hi, lo);
        EXPECT_EQ(s, c.out) << c.in;
        EXPECT_EQ(hi, c.hi) << c.in;
        EXPECT_EQ(lo, c.lo) << c.in;
    }
}

TEST(FpgaUtils, GetVektorLiterals) {
    struct Case { const char* in; const char* out; int32_t hi; };
    // The digits are expanded to binary and fitted to the size: 2'hF keeps its low two bits as
    // 2'b11, and an x stands for four bits in hex. The high bound is the size minus 1.
    const Case cases[] = {
        {"1'b0", "1'b0", 0},          {"8'hA5", "8'b10100101", 7}, {"4'hx", "4'bxxxx", 3},
        {"3'b1x0", "3'b1x0", 2},      {"8'hx5", "8'bxxxx0101", 7}, {"4'd9", "4'b1001", 3},
        {"2'hF", "2'b11", 1},         {"8'o7z", "8'b", 7},
        {"64'hFFFFFFFFFFFFFFFF", "64'b1111111111111111111111111111111111111111111111111111111111111111", 63},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        int32_t hi = 99, lo = 99;
        get_vektor(s, hi, lo);
        EXPECT_EQ(s, c.out) << c.in;
        EXPECT_EQ(hi, c.hi) << c.in;
        EXPECT_EQ(lo, 0) << c.in;
    }
}

TEST(FpgaUtils, GetIndex) {
    EXPECT_EQ(get_index("q[12]"), 12);
    EXPECT_EQ(get_index("q"), -1);
    // A closing bracket ahead of the opening one is no index.
    EXPECT_EQ(get_index("q]1["), -1);
    EXPECT_EQ(get_index("q[3][4]"), 3);
}

TEST(FpgaUtils, CompileDateOfAFile) {
    const std::string dir = TestSupport::make_temp_dir("utils");
    const std::string f = dir + "/x";
    std::ofstream(f) << "x";
    // The result may be a full time stamp or the date alone; a missing file gives an empty text
    // instead of an exception.
    EXPECT_TRUE(TestSupport::matches_shape(get_compile_date_and_time(f), "9999-99-99 99:99:99",
                                           "9999-99-99"));
    EXPECT_EQ(get_compile_date_and_time(dir + "/missing"), "");
    std::filesystem::remove_all(dir);
}

}  // namespace
