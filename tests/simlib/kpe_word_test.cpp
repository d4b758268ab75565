// The cell models against the configuration word, apart from the writers:
// every combinational kind in either half and beside every other, every
// register kind in every place a register takes (behind a LUT, as the second
// output, on a direct input, alone and in pairs) with its set, reset, enable
// and start value, the chain kinds with their carry and propagate paths, and
// the output modes. Each element runs in the evaluator, as KPE_OUT12 with
// the configuration word and as the fast form's parts made from the same
// words, on every combination of its inputs.
#include <gtest/gtest.h>

// The case tables give the element facts a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "netlist/_lib_fpga.h"
#include "simlib/kpe_sim.h"
#include "support/temp_dir.h"

using namespace SimlibTest;

namespace {


std::string Lib_fpga_name(uint32_t c) { return Lib_fpga::n_KPE_c_arr[c].name; }

uint64_t bits(std::initializer_list<int> b) {
    uint64_t v = 0;
    for (int k : b) v |= uint64_t{1} << k;
    return v;
}

struct Kind {
    uint32_t code;
    const char* name;
    uint64_t lut;  // comb_LUT_value for L2T4 / L2T5
};
// the LUT kinds: the gates, the constants and the LUT-to-tree kinds (L2T4:
// L00 OR, L01 AND, L10 XOR; L2T5: L02 AND, L03 AND, L11 OR, L20 XOR)
const Kind lut_kinds[] = {{1, "OR", 0},     {2, "AND", 0},   {3, "XOR", 0},     {4, "ANDOR", 0},
                          {5, "ORAND", 0},  {6, "ICOMP", 0}, {12, "ANDXOR", 0}, {20, "0", 0},
                          {21, "1", 0},     {37, "L2T4", 0x00068E}, {38, "L2T5", 0x06E08800}};
// the tie of a free input of the kind
const char* tie(uint32_t c) { return c == 2 || c == 5 ? "1" : "0"; }
// L2T4's tables shifted onto inputs 5-8 (where half 1 of a one-half element stands)
uint64_t lut_of(const Kind& k, bool upper) { return k.code == 37 && upper ? (k.lut & 0xFF) << 8 | (k.lut & 0xF0000) << 4 : k.lut; }

void expect_agree(const std::vector<Kpe>& kpes, const std::string& tag) {
    TestSupport::TempDir dir("simlib_word_" + tag);
    const FormsCompared r = compare_forms(kpes, dir.path());
    if (r.tool_missing) GTEST_SKIP() << "iverilog not installed";
    ASSERT_EQ(r.error, "");
    std::printf("%d elements, %d with the evaluator, %d in the fast form, %lld samples each\n", r.elements,
                r.with_evaluator, r.with_fast, static_cast<long long>(r.samples));
    for (const auto& [why, n] : r.evaluator_left_out) std::printf("  not in the evaluator (%d): %s\n", n, why.c_str());
    for (const std::string& m : r.mismatches) ADD_FAILURE() << m;
}

TEST(SimlibWord, LutKindsInEitherHalfAndBesideEachOther) {
    std::vector<Kpe> v;
    for (const Kind& k : lut_kinds) {
        const std::string n = k.name, t = tie(k.code);
        const bool l2t5 = k.code == 38;
        // one element using both input groups (an L2T5's fifth input on 1)
        v.push_back(kpe(n + " on eight inputs", word(k.code, 0, 0, 0, true),
                        l2t5 ? "~e 0 0 0 a b ~c d" : "a ~b c d e f ~g h", {1}, {k.lut}));
        if (l2t5) continue;
        v.push_back(kpe(n + " on 5-8, inverted output", word(k.code), t + " " + t + " " + t + " " + t + " a ~b c d", {1},
                        {lut_of(k, true), 1}));
        v.push_back(kpe(n + " in half 2", word(0, 0, k.code), "a b ~c d " + t + " " + t + " " + t + " " + t, {2}, {k.lut}));
    }
    // every pair of halves; an L2T5 takes the half-2 gate as its fifth input
    for (const Kind& a : lut_kinds)
        for (const Kind& b : lut_kinds) {
            if (b.code == 38) continue;
            TestSupport::ElementFacts f{a.code == 38 ? a.lut : lut_of(a, true) | (b.code == 37 ? b.lut : 0)};
            const bool l2t5 = a.code == 38;
            for (int inv : {0, 3}) {
                if (l2t5 && inv == 3) continue;  // the gate's output feeds the L2T5 as it is
                f.inv_LUT_out = inv;
                v.push_back(kpe(std::string(a.name) + " / " + b.name + (inv ? ", both outputs inverted" : ""),
                                word(a.code, 0, b.code, 0, l2t5), "a b ~c d e ~f g h", {1, 2}, f));
            }
        }
    // the multiplexers: data on 1-4 (a) or 5-8 (b), constant and inverted data
    const std::pair<uint32_t, std::string> muxes[] = {{7, "a b 0 0 c 1 0 0"},  {7, "1 ~b 0 0 c 1 0 0"},
                                                      {9, "a b c d e 1 f 1"},  {9, "a 0 ~c 1 e 1 f 1"},
                                                      {8, "~a 1 0 0 b c 0 0"}, {10, "e 1 f 1 a ~b c d"},
                                                      {10, "e 1 f 1 1 b 0 ~d"}};
    for (const auto& [c, in] : muxes)
        for (int inv : {0, 1})
            v.push_back(kpe(std::string(c == 7 ? "MX2a" : c == 8 ? "MX2b" : c == 9 ? "MX4a" : "MX4b") + " " + in +
                                (inv ? ", inverted" : ""),
                            word(c, 0, 0, 0, true), in, {1}, {0, inv}));
    expect_agree(v, "lut");
}

const std::pair<uint32_t, const char*> register_kinds[] = {{1, "D"}, {3, "L"}, {4, "DRS"}, {5, "LRS"}, {6, "DST"}};
// the controls: plain, inverted, and tied as the mapper ties what a kind lacks
const char* const controls[] = {"clk en sr", "~clk ~en ~sr", "clk 1 sr", "clk en 1"};

// The registers of the given kinds in every place a register takes.
std::vector<Kpe> register_cases(std::initializer_list<uint32_t> kinds) {
    std::vector<Kpe> v;
    for (const auto& [s, name] : register_kinds) {
        if (std::find(kinds.begin(), kinds.end(), s) == kinds.end()) continue;
        for (const std::string ctl : controls)
            for (int32_t init : {0, 17}) {
                const std::string n = std::string(name) + " (" + ctl + ", start " + std::to_string(init) + ")";
                TestSupport::ElementFacts f{0, 0, init};
                v.push_back(kpe(n + " alone in half 1", word(0, s), "a - - - - - - - " + ctl, {1}, f));
                v.push_back(kpe(n + " alone in half 2", word(0, 0, 0, s), "a - - - - - - - " + ctl, {2}, f));
                v.push_back(kpe(n + " behind half 1's LUT", word(3, s), "0 0 0 0 a b ~c 0 " + ctl, {1}, f));
                v.push_back(kpe(n + " behind half 2's LUT", word(0, 0, 2, s), "a ~b 1 1 - - - - " + ctl, {2}, f));
                v.push_back(kpe(n + " in both halves", word(1, s, 3, s), "a b 0 0 c ~d 0 0 " + ctl, {1, 2}, f));
                for (int inv : {0, 1}) {
                    TestSupport::ElementFacts g{0, inv, init};
                    v.push_back(kpe(n + " as the second output" + (inv ? ", inverted" : ""), word(12, 0, 0, s, true),
                                    "a b c d e ~f 1 1 " + ctl, {1, 2}, g));
                    v.push_back(kpe(n + " behind a multiplexer as the second output" + (inv ? ", inverted" : ""),
                                    word(9, 0, 0, s, true), "a b c d e 1 f 1 " + ctl, {1, 2}, g));
                }
                // a register of its own in half 2 beside a LUT, or beside a register behind a LUT
                v.push_back(kpe(n + " on input 1 beside a LUT", word(2, 0, 0, s), "~a 0 0 0 b c 1 1 " + ctl, {1, 2}, f));
                v.push_back(kpe(n + " on input 3 beside a LUT", word(2, 0, 0, s), "- - a - b c 1 1 " + ctl, {1, 2}, f));
                v.push_back(kpe(n + " on input 2 beside a register behind a LUT", word(2, s, 0, s),
                                "0 ~a - - b c 1 1 " + ctl, {1, 2}, f));
                // two registers without LUT: half 1's data on input 5
                v.push_back(kpe(n + " in both halves without LUT", word(0, s, 0, s), "b - - - a - - - " + ctl, {1, 2}, f));
            }
    }
    return v;
}

TEST(SimlibWord, FlipFlopsInEveryPlace) { expect_agree(register_cases({1, 4, 6}), "ff"); }

TEST(SimlibWord, LatchesInEveryPlace) { expect_agree(register_cases({3, 5}), "latch"); }

// a chain element: LUT inputs, then 9-12 tied to 0, the carry in on 13, the
// propagate line in on 16
std::string chain(const std::string& lut, const std::string& pin = "0") {
    return lut + " 0 0 0 0 ci 0 0 " + pin + " 0 0 0";
}

TEST(SimlibWord, ChainKindsWithTheirCarryAndPropagatePaths) {
    std::vector<Kpe> v;
    // one bit: LUT inputs as the mapper gives them
    const std::pair<uint32_t, std::string> one_bit[] = {
        {13, "a 1 b 1 0 0 0 0"}, {13, "a b c 1 0 0 0 0"}, {13, "a ~e b 1 c e 0 0"}, {13, "a b 0 0 0 0 0 0"},
        {15, "a d b 0 0 0 0 0"}, {33, "a 1 b 1 0 0 0 0"}, {35, "a d b 0 0 0 0 0"}, {22, "a 1 0 0 0 0 ~e 1"},
        {23, "a 1 0 0 a 1 ~e 1"}, {24, "a 0 0 0 0 0 0 0"}, {25, "a b c 0 0 0 0 0"}, {27, "0 0 0 0 0 0 0 0"}};
    for (const auto& [c, in] : one_bit) {
        const std::string n = Lib_fpga_name(c);
        for (int inv : {0, 1}) {
            const std::string what = n + " " + in + (inv ? ", sum inverted" : "");
            // output 2 carries the carry for sinks off the chain only with the carry kind in half 2
            v.push_back(kpe(what, word(c, 0, 0, 0, c != 27), chain(in), {1, 4}, {0, inv}));
            v.push_back(kpe(what + ", carry on output 2", word(c, 0, 0, 25, c != 27), chain(in), {1, 2, 4}, {0, inv}));
            v.push_back(kpe(what + ", registered sum", word(c, 1, 0, 0, c != 27), chain(in) , {1, 4}, {0, inv}));
        }
        // the running OR of a propagate line beside the sum (O_OR2 stands on two-bit elements only)
        v.push_back(kpe(n + " " + in + ", propagate mode 6", word(c, 0, 0, 0, c != 27, 6), chain(in, "pi"), {1, 4, 7}));
        // the X lines
        v.push_back(kpe(n + " " + in + " on the X lines", word(c, 0, 0, 0, c != 27),
                        in + " 0 0 0 ci 0 0 0 0 0 0 0", {1, 3}, {0, 0, 0, 0, bits({41})}));
    }
    // two bits: the lower on inputs 5-8, the upper on 1-4
    const std::pair<uint32_t, std::string> two_bits[] = {
        {14, "c 1 d 1 a 1 b 1"}, {16, "c e d 0 a f b 0"}, {34, "c 1 d 1 a 1 b 1"}, {36, "c e d 0 a f b 0"}};
    for (const auto& [c, in] : two_bits)
        for (int inv : {0, 1, 2, 3}) {
            const std::string n = Lib_fpga_name(c) + " " + in + " inverted " + std::to_string(inv);
            v.push_back(kpe(n, word(c, 0, c), chain(in), {1, 2, 4}, {0, inv}));
            v.push_back(kpe(n + ", propagate mode 7", word(c, 0, c, 0, false, 7), chain(in, "pi"), {1, 2, 4, 7}, {0, inv}));
            v.push_back(kpe(n + ", registered upper sum", word(c, 0, c, 1), chain(in), {1, 2, 4}, {0, inv}));
        }
    // the forms of the carry and propagate lines
    const std::string none = "- - - - - - - - - - - - - - -";
    v.push_back(kpe("C_CAT with the junction multiplexer", word(26, 0, 0, 0, true, 5), chain("a 1 0 0 a 1 ~e 1", "pi"),
                    {1, 4, 7}));
    v.push_back(kpe("C_OR between folded drivers", word(24, 0, 0, 0, true), chain("a 0 0 0 0 0 0 0", "pi"), {1, 4, 7}));
    // (a start on a propagate line becomes output mode O_0 or O_1: its output 7 has no load)
    for (const std::string c : {"1 1 0", "1 0 1"})
        v.push_back(kpe("constant-carry start " + c, word(0, 24), "0 0 0 0 0 0 0 0 " + c, {1, 4},
                        {0, 0, 0, 0, bits({43, 49, 52})}));
    v.push_back(kpe("end of a propagate line", word(0, 29), none + " pi", {1}));
    for (uint32_t co : {1u, 2u}) v.push_back(kpe("output mode alone " + std::to_string(co), word(0, 0, 0, 0, false, co), none + " -", {7}));
    v.push_back(kpe("clock over the carry line", word(0, 0, 0, 1), "a - - - - - - - - en sr - - clk", {2},
                    {0, 0, 0, 0, bits({22})}));
    v.push_back(kpe("inverted clock and enable over the carry lines", word(0, 0, 0, 1),
                    "a - - - - - - - - - sr - - ~clk - - ~en", {2}, {0, 0, 0, 0, bits({8, 9, 10, 11, 22, 23})}));
    v.push_back(kpe("intake of a carry-line clock", static_cast<int32_t>(0xC0020002u), "a 1 1 1 b 1 1 1", {3, 6},
                    {0, 0, 0, 0, bits({48, 51})}));
    v.push_back(kpe("carry out from output 1", word(3, 0, 0, 0, true), "a b c d e f g h", {1, 4}, {0, 0, 0, 1, bits({43, 49})}));
    v.push_back(kpe("carry out from output 2", word(3, 0, 1, 0), "a b c d e f g h", {1, 2, 4}, {0, 0, 0, 2, bits({49})}));
    expect_agree(v, "chain");
}

TEST(SimlibWord, OutputModesAndBlockInterfaces) {
    std::vector<Kpe> v;
    for (uint32_t co = 1; co <= 7; ++co)
        for (int inv : {0, 3})
            v.push_back(kpe("OR / XOR, output mode " + std::to_string(co) + (inv ? ", outputs inverted" : ""),
                            word(1, 0, 3, 0, false, co), "a b c d e f g h 0 0 0 0 0 0 0 pi", {1, 2, 6, 7, 8}, {0, inv}));
    v.push_back(kpe("bridge", static_cast<int32_t>(0xC6800000u), "- - a - - - - -", {2}));
    v.push_back(kpe("block output to OUT1", word(0, 31), "0 0 0 0 0 0 0 0 - - - - - - - - - r", {1}));
    v.push_back(kpe("block output to OUT2", word(0, 0, 0, 32), "0 0 0 0 0 0 0 0 - - - - - - - - - - r", {2}));
    v.push_back(kpe("block input from half 1", word(2), "1 1 1 1 a 1 1 1", {1, 9}));
    v.push_back(kpe("block input from half 2", word(0, 0, 2), "a 1 1 1 0 0 0 0", {2, 10}));
    expect_agree(v, "line");
}

// The elements of a multiplier array as the mapper builds them: the words and
// route members of each place in a row (the row's B pair on position 1, the
// recoding cell on 2, the edge cells on 3 and 4 (MULTFa/MULTFb marked as
// 8-input combinations, as the mapper leaves them), the array cells, the
// row's last element), with the operand and chain inputs free, and a register that
// takes a product over the X lines. The evaluator checks arrays as a whole.
TEST(SimlibWord, MultiplierArrayElements) {
    const char* const chains = " 0 0 0 cx cy1 cy2 px py1 py2";
    struct Place {
        const char* what;
        uint32_t type;
        std::initializer_list<int> route;
        const char* in;
        std::set<int32_t> reads;
    };
    const Place places[] = {
        {"B pair (position 1)", 0xC0020002u, {49, 52}, "b1 1 1 1 b0 1 1 1", {1, 2, 4, 7}},
        {"recoding cell of an even row", 0xE0003002u, {33, 34, 36, 38, 45, 50}, "1 1 1 1 1 1 1 1", {1, 4, 5, 7}},
        {"recoding cell of row 2", 0xE0003002u, {33, 34, 36, 38, 45, 50}, "0 1 1 1 1 1 1 1", {1, 4, 5, 7}},
        {"recoding cell of an odd row", 0xE0003001u, {33, 34, 36, 38, 45, 50}, "0 0 0 0 0 0 0 0", {1, 4, 5, 7}},
        {"MULTFa", 0xE0004012u, {3, 4, 32, 33, 34, 36, 37, 38, 42, 45, 47, 48, 49, 52}, "1 1 1 1 1 1 1 1", {1, 2, 3, 4, 5, 7}},
        {"MULTFa of row 2", 0xE0004012u, {3, 4, 32, 34, 36, 37, 38, 42, 45, 47, 48, 49, 52}, "1 1 0 0 1 1 1 1", {1, 2, 3, 4, 5, 7}},
        {"MULTFb", 0xE0004013u, {3, 4, 32, 33, 34, 36, 37, 38, 42, 45, 47, 48, 49, 52}, "1 1 1 1 1 1 1 1", {1, 2, 3, 4, 5, 7}},
        {"edge cell of an even row", 0xC0021002u, {3, 4, 5, 6, 32, 36, 37, 38, 42, 45, 47, 48, 49, 50, 52, 53},
         "1 1 1 1 0 1 1 1", {1, 2, 3, 4, 5, 7, 8}},
        {"edge cell of an odd row", 0xC0024002u, {3, 4, 5, 6, 32, 36, 37, 38, 42, 45, 47, 48, 50, 52, 53}, "1 1 1 1 0 1 1 1",
         {1, 2, 3, 4, 5, 7, 8}},
        {"array cell", 0xC0110011u, {32, 33, 34, 35}, "a1 1 1 1 a0 1 1 am", {3, 4, 5, 6, 7, 8}},
        {"array cell with a product", 0xC0110011u, {4, 6, 32, 33, 34, 35}, "a1 1 1 1 a0 1 1 am", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"last array cell of a row", 0xC0110011u, {4, 32, 33, 34, 35, 52, 54}, "a1 1 1 1 a0 1 1 am", {1, 3, 4, 5, 6, 7, 8}},
        {"last element of a row", 0xE0011000u, {5, 6, 32, 42, 46, 48, 51, 52, 53}, "0 0 0 0 0 0 0 0", {2, 3, 6}},
    };
    std::vector<Kpe> v;
    for (const Place& p : places) {
        std::string in = std::string(p.in) + chains;
        // row 2 has no row above: its CINX stays constant 0
        if (std::string(p.what).find("row 2") != std::string::npos) in.replace(in.find(" cx "), 4, " 0 ");
        v.push_back(kpe(p.what, static_cast<int32_t>(p.type), in, p.reads, {0, 0, 0, 0, bits(p.route)}));
    }
    // the register on the last row: half 1 reads PINX, half 2 CINX, beside a
    // reset term on input 2 (inputs 4 and 8 stay constant)
    v.push_back(kpe("product register", static_cast<int32_t>(0xC0421042u), "1 r 1 1 1 r 1 1 clk 1 1 cx 0 0 px 0 0",
                    {1, 2}, {0, 0, 16, 0, bits({33, 35, 45, 46, 48, 51})}));
    expect_agree(v, "mult");
}

}  // namespace
