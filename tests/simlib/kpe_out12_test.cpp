// The logic element model of the simulation library against the mapper's
// evaluator: the configuration word the writers print for each mapped form
// (type words as the mapper writes them), run on random inputs and clocks.
#include <gtest/gtest.h>

// The case tables give the element facts a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <initializer_list>
#include <sstream>

#include "simlib/kpe_sim.h"
#include "support/temp_dir.h"

using namespace SimlibTest;

namespace {


// a chain element: LUT inputs, then 9-12 tied to 0, the carry in on 13
std::string chain(const std::string& lut) { return lut + " 0 0 0 0 ci 0 0 0 0 0 0"; }

// Each string lists the inputs in order from 1: a letter is a port of its own, "~" inverts it, 0
// and 1 are constants and "-" is open. The set after it names the output pins to compare. Spare
// gate inputs are tied to the value that leaves the result alone, so OR and XOR tie to 0 and AND
// to 1. The last argument of word sets bit 29: word(1, 0, 0, 0, true) is 0xE0000001, while the OR
// on 5-8 is 0xC0000001.
std::vector<Kpe> lut_cases() {
    // A trailing brace list fills the element facts by position, the LUT tables first and the
    // output inversions second. Inversion 1 goes with the forms that use half 1 and 3 with the one
    // that uses both halves, where "c d e 0" feeds the OR of half 1 and "a b 1 1" the AND of half
    // 2.
    return {
        kpe("OR of eight", word(1, 0, 0, 0, true), "a b c d e f g h", {1}),
        kpe("OR on 5-8", word(1), "a b c d e f g h", {1}),
        kpe("AND tied to 1", word(2, 0, 0, 0, true), "a ~b 1 1 c 1 1 1", {1}),
        kpe("XOR", word(3, 0, 0, 0, true), "a b c 0 d 0 ~e 0", {1}),
        kpe("ICOMP", word(6, 0, 0, 0, true), "a b c d e 0 0 0", {1}),
        kpe("ORAND", word(5, 0, 0, 0, true), "a b c d e 0 1 1", {1}),
        kpe("ANDOR", word(4, 0, 0, 0, true), "a b c d e 1 0 0", {1}),
        kpe("ANDXOR", word(12, 0, 0, 0, true), "a b c d e 1 0 0", {1}),
        kpe("inverted output", word(2, 0, 0, 0, true), "a b 1 1 1 1 1 1", {1}, {0, 1}),
        kpe("constant 0", word(20), "0 0 0 0 0 0 0 0", {1}),
        kpe("constant 1", word(21), "0 0 0 0 0 0 0 0", {1}),
        kpe("MX2a", word(7, 0, 0, 0, true), "a b 0 0 c 1 0 0", {1}),
        kpe("MX4a", word(9, 0, 0, 0, true), "a b c d e 1 f 1", {1}),
        kpe("MX2b inverted", word(8, 0, 0, 0, true), "~a 1 0 0 b c 0 0", {1}, {0, 1}),
        kpe("MX4b", word(10, 0, 0, 0, true), "e 1 f 1 a ~b c d", {1}),
        kpe("L2T4 on 5-8", word(37), "0 0 0 0 a b c d", {1}, {0x00610000ull | 0x8E00}),
        kpe("L2T5", word(38, 0, 0, 0, true), "a 0 0 0 b c d e", {1}, {0x06E08800ull}),
        kpe("half 2 alone", word(0, 0, 2), "a b c ~d 0 0 0 0", {2}),
        kpe("two halves inverted", word(1, 0, 2), "a b 1 1 c d e 0", {1, 2}, {0, 3}),
    };
}

// The token clk is the one name that elements share, so the registers of this list see the same
// edges. Inputs are held while the clock rises and falls again in a cycle, which lets the ~clk
// case capture as well. What a register takes in one cycle shows in the sample of the next.
std::vector<Kpe> register_cases() {
    // The storage kind is the second argument of word for half 1 and the fourth for half 2:
    // word(0, 1) is 0xC0000040 and word(0, 0, 0, 1) is 0xC0400000. Start value 17 reaches the
    // model as INIT 1.
    return {
        kpe("D in half 1, data on 1", word(0, 1), "a - - - - - - - clk en sr", {1}),
        kpe("D in half 2", word(0, 0, 0, 1), "a - - - - - - - clk en sr", {2}),
        kpe("D, inverted data", word(0, 0, 0, 1), "~a - - - - - - - clk 1 1", {2}),
        kpe("D on the falling clock", word(0, 0, 0, 1), "a - - - - - - - ~clk en 1", {2}),
        kpe("D starting at 1", word(0, 0, 0, 1), "a - - - - - - - clk en sr", {2}, {0, 0, 17}),
        kpe("D on the first connected input", word(0, 0, 0, 1), "0 - b - - - - - clk 1 1", {2}),
        kpe("DRS", word(0, 0, 0, 4), "a - - - - - - - clk en sr", {2}),
        kpe("DST", word(0, 0, 0, 6), "a - - - - - - - clk en sr", {2}),
        kpe("L", word(0, 0, 0, 3), "a - - - - - - - clk en sr", {2}),
        kpe("LRS", word(0, 0, 0, 5), "a - - - - - - - clk en sr", {2}),
        kpe("DRS with an inverted set", word(0, 0, 0, 4), "a - - - - - - - clk ~en sr", {2}),
        kpe("register behind half 1's LUT", word(1, 1), "- - - - a b 0 0 clk en sr", {1}),
        kpe("register behind half 2's LUT", word(0, 0, 2, 1), "a b c 1 - - - - clk en sr", {2}),
        kpe("LUT with the register on the second output", word(3, 0, 0, 1, true), "a b c d e f g h clk en sr",
            {1, 2}),
    };
}

// The carry in is a random port like the others, not the carry of a neighbour, so each element is
// tested alone with both carry values. Reading outputs 1 and 2 covers both results of a chain
// element.
std::vector<Kpe> chain_cases() {
    // The two-bit kinds name the same code in both halves: word(14, 0, 14) is 0xC00E000E. The
    // one-bit kinds leave half 2 at 0.
    return {
        kpe("ADDF", word(13, 0, 0, 0, true), chain("a 1 b 1 0 0 0 0"), {1, 2}),
        kpe("ADDF with an AND", word(13, 0, 0, 0, true), chain("a b c 1 0 0 0 0"), {1, 2}),
        kpe("ADDF with a multiplexer", word(13, 0, 0, 0, true), chain("a ~e b 1 c e 0 0"), {1, 2}),
        kpe("ADDF, sum inverted", word(13, 0, 0, 0, true), chain("a 1 b 1 0 0 0 0"), {1, 2}, {0, 1}),
        kpe("ADDFx", word(15, 0, 0, 0, true), chain("a d b 0 0 0 0 0"), {1, 2}),
        kpe("CY", word(33, 0, 0, 0, true), chain("a 1 b 1 0 0 0 0"), {1, 2}),
        kpe("CYx", word(35, 0, 0, 0, true), chain("a d b 0 0 0 0 0"), {1, 2}),
        kpe("C_MUX", word(22, 0, 0, 0, true), chain("a 1 0 0 0 0 ~e 1"), {1, 2}),
        kpe("C_MUXOR", word(23, 0, 0, 0, true), chain("a 1 0 0 a 1 ~e 1"), {1, 2}),
        kpe("C_OR", word(24, 0, 0, 0, true), chain("a 0 0 0 0 0 0 0"), {1, 2}),
        kpe("Route1", word(27), chain("0 0 0 0 0 0 0 0"), {1, 2}),
        kpe("ADDF2", word(14, 0, 14), chain("c 1 d 1 a 1 b 1"), {1, 2}),
        kpe("ADDF2 inverted", word(14, 0, 14), chain("c 1 d 1 a 1 b 1"), {1, 2}, {0, 3}),
        kpe("ADDF2x", word(16, 0, 16), chain("c e d 0 a f b 0"), {1, 2}),
        kpe("CY2", word(34, 0, 34), chain("c 1 d 1 a 1 b 1"), {1, 2}),
        kpe("CY2x", word(36, 0, 36), chain("c e d 0 a f b 0"), {1, 2}),
    };
}

// Builds a mask from bit positions, so bits({8, 9, 22}) is 0x400300. The 64-bit one matters
// because positions such as 43 and 52 lie beyond an int. Positions must stay in 0..63; a repeated
// one changes nothing.
uint64_t bits(std::initializer_list<int> b) {
    uint64_t v = 0;
    for (int k : b) v |= uint64_t{1} << k;
    return v;
}

// Forms the later steps leave or the carry and propagate lines take: the
// bridge, the block-output interface, output modes on the propagate line,
// constant-carry starts, the clock over the carry line and its intake.
std::vector<Kpe> line_cases() {
    // Fifteen open inputs, so that a token appended to it lands on input 16, the pin PINY1.
    const std::string none = "- - - - - - - - - - - - - - -";
    // The two type words given in hex are plain field values as well: 0xC6800000 has 26 in the
    // storage field of half 2, and 0xC0020002 has kind 2 in both halves. In the carry-line clock
    // cases input 9 stays open and clk stands on input 14, CINY2, together with route bit 22.
    return {
        kpe("bridge", static_cast<int32_t>(0xC6800000u), "- - a - - - - -", {2}),
        kpe("block output to OUT1", word(0, 31), "0 0 0 0 0 0 0 0 - - - - - - - - - r", {1}),
        kpe("block input from half 1", word(2, 31), "1 1 1 1 a 1 1 1 - - - - - - - - - r", {9}),
        kpe("propagate OR of OUT1", word(1, 0, 0, 0, true, 6), "a b c d e f g h - - - - - - - pi", {1, 7}),
        kpe("propagate OR of the carry", word(13, 0, 0, 0, true, 7), "a 1 b 1 0 0 0 0 0 0 0 0 ci 0 0 pi 0 0 0",
            {1, 2, 7}),
        kpe("constant-carry start 0", word(0, 24), "0 0 0 0 0 0 0 0 1 1 0", {4, 7}, {0, 0, 0, 0, bits({43, 49, 52})}),
        kpe("constant-carry start 1", word(0, 24), "0 0 0 0 0 0 0 0 1 0 1", {4, 7}, {0, 0, 0, 0, bits({43, 49, 52})}),
        kpe("O_0 alone", word(0, 0, 0, 0, false, 1), none + " -", {7}),
        kpe("O_1 alone", word(0, 0, 0, 0, false, 2), none + " -", {7}),
        kpe("end of a propagate line", word(0, 29), none + " pi", {1}),
        kpe("clock over the carry line", word(0, 0, 0, 1), "a - - - - - - - - en sr - - clk", {2},
            {0, 0, 0, 0, bits({22})}),
        kpe("inverted clock over the carry line", word(0, 0, 0, 1), "a - - - - - - - - 1 1 - - ~clk", {2},
            {0, 0, 0, 0, bits({8, 9, 22})}),
        kpe("intake of a carry-line clock", static_cast<int32_t>(0xC0020002u), "a 1 1 1 b 1 1 1", {3, 6},
            {0, 0, 0, 0, bits({48, 51})}),
        kpe("carry out from OUT1", word(3, 0, 0, 0, true), "a b c d e f g h", {1, 4}, {0, 0, 0, 1, bits({43, 49})}),
    };
}

// Puts the whole list into one store and one simulation. The seed is fixed, so a given list sees
// the same stimulus in each run, but adding a port shifts the random draws of the ports after it.
void expect_same(const std::vector<Kpe>& kpes, const std::string& tag) {
    TestSupport::TempDir dir("simlib_" + tag);
    const Compared r = compare_kpes(kpes, dir.path(), 200, 37);
    if (r.tool_missing) GTEST_SKIP() << "iverilog not installed";
    // The error has to be checked before the mismatches: a run that fails to build or simulate
    // returns an empty mismatch list and would otherwise pass.
    ASSERT_EQ(r.error, "");
    for (const std::string& m : r.mismatches) ADD_FAILURE() << m;
}

// Forms on which the configuration word and the evaluator once differed: an
// L2T5 beside a second-half gate (its own top table reads the gate as its
// fifth input), two registers without LUT (half 1's data on input 5, which
// the word's tables now pass), and C_CAT (its own tables, as the word holds
// them).
std::vector<Kpe> settled_cases() {
    // The words here combine fields: word(0, 1, 0, 1) is 0xC0400040, a register in each half, and
    // the C_CAT word is 0xE000501A, with 5 in the field at bit 12.
    return {
        kpe("L2T5 with an OR on 1-4", word(38, 0, 1, 0, true), "a b c d e f g h", {1, 2}, {0x06E08800ull}),
        kpe("two registers", word(0, 1, 0, 1), "a - - - b - - - clk en sr", {1, 2}),
        kpe("C_CAT with the junction multiplexer", word(26, 0, 0, 0, true, 5),
            "a 1 0 0 a 1 ~e 1 0 0 0 0 ci 0 0 pi 0 0 0", {1, 2, 7}),
    };
}

TEST(SimlibKpe, FormerDisagreementsAsTheEvaluator) { expect_same(settled_cases(), "settled"); }

TEST(SimlibKpe, LutKindsAsTheEvaluator) { expect_same(lut_cases(), "lut"); }

TEST(SimlibKpe, RegistersAsTheEvaluator) { expect_same(register_cases(), "reg"); }

TEST(SimlibKpe, LineFormsAsTheEvaluator) { expect_same(line_cases(), "line"); }

TEST(SimlibKpe, ChainKindsAsTheEvaluator) { expect_same(chain_cases(), "chain"); }

}  // namespace
