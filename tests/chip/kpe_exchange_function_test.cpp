// Input exchanges of the steps before routing against the element's function:
// for every kind as the mapper lays it out (the gates and LUT trees in either
// half and beside each other, the multiplexers, every chain kind with and
// without the 8-input mark, two-bit adders, a gate beside a chain kind) and
// on free signals, each exchange that the pin permutation makes for random
// input preferences and fan-outs, and each pin and pair exchange the
// interchangeability tests allow (input balancing, outlier moves, IDDR
// parity and bridge pin alignment use them), leaves the evaluator's output
// table unchanged. The elements as laid out and as permuted then run as
// KPE_OUT12 and as the fast parts with the words the writers make from them,
// against the evaluator: all three forms agree on every word the fast writer
// accepts, and it refuses exactly the unmarked carry words of half 1.
#include <gtest/gtest.h>

// The case tables give the element facts a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chip/kpe_pin_sym.h"
#include "chip_fixture.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_type.h"
#include "output/verilog_kpe_fast.h"
#include "simlib/kpe_sim.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;
using SimlibTest::Kpe;

constexpr int32_t E = 9;  // the element; signals a..h come from lines 1..8
// what a simulated element's description adds to its case's
const std::string laid_out = " as laid out";
const std::string after_mark = " after ";

uint64_t bits(std::initializer_list<int> b) {
    uint64_t v = 0;
    for (int k : b) v |= uint64_t{1} << k;
    return v;
}

struct Case {
    std::string what;
    int32_t type;
    std::string in;    // inputs 1-8: a..h (optionally ~), 0, 1, - (open)
    std::string rest;  // inputs 9.. for the evaluator ("" none)
    std::set<int32_t> reads;
    ElementFacts facts;
};

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> v;
    for (std::string t; in >> t;) v.push_back(t);
    return v;
}

// inputs 9-19 of a chain element: the carry in on 13 (and the propagate line on 16)
const std::string chain_rest = "0 0 0 0 ci 0 0 0 0 0 0";
const std::string chain_pi = "0 0 0 0 ci 0 0 pi 0 0 0";

std::vector<Case> cases() {
    std::vector<Case> v;
    auto w = [](uint32_t c1, uint32_t s1 = 0, uint32_t c2 = 0, uint32_t s2 = 0, bool in8 = false, uint32_t co = 0) {
        return SimlibTest::word(c1, s1, c2, s2, in8, co);
    };
    // the gates and LUT trees: on eight inputs, half 1 on 5-8, half 2 on 1-4, beside each other
    const std::pair<uint32_t, uint64_t> luts[] = {{1, 0},  {2, 0},  {3, 0},  {4, 0},        {5, 0},         {6, 0},
                                                  {12, 0}, {20, 0}, {21, 0}, {37, 0x00068E}, {38, 0x06E08800}};
    for (const auto& [c, lut] : luts) {
        const std::string n = Lib_fpga::n_KPE_c_arr[c].name;
        const std::string t = c == 2 || c == 5 ? "1" : "0";
        v.push_back({n + " on eight inputs", w(c, 0, 0, 0, true), c == 38 ? "~e 0 0 0 a b ~c d" : "a ~b c d e f ~g h",
                     "", {1}, {lut}});
        if (c == 38) continue;
        const uint64_t upper = c == 37 ? (lut & 0xFF) << 8 | (lut & 0xF0000) << 4 : lut;
        v.push_back({n + " on 5-8", w(c), t + " " + t + " " + t + " " + t + " a ~b c d", "", {1}, {upper}});
        v.push_back({n + " in half 2", w(0, 0, c), "a b ~c d " + t + " " + t + " " + t + " " + t, "", {2}, {lut}});
    }
    const std::pair<uint32_t, uint32_t> halves[] = {{1, 3}, {4, 2}, {3, 12}, {37, 1}, {1, 37}, {38, 2}};
    for (const auto& [a, b] : halves) {
        ElementFacts f{a == 38 ? uint64_t{0x06E08800}
                               : (a == 37 ? uint64_t{0x068E00} : uint64_t{0}) | (b == 37 ? uint64_t{0x00068E} : uint64_t{0})};
        v.push_back({std::string(Lib_fpga::n_KPE_c_arr[a].name) + " / " + Lib_fpga::n_KPE_c_arr[b].name,
                     w(a, 0, b, 0, a == 38), "a b ~c d e ~f g h", "", {1, 2}, f});
    }
    // the multiplexers: data on 1-4 (a kinds) or 5-8 (b kinds)
    const std::pair<uint32_t, const char*> muxes[] = {
        {7, "a b 0 0 c 1 0 0"}, {7, "1 ~b 0 0 c 1 0 0"}, {9, "a b c d e 1 f 1"},  {9, "a 0 ~c 1 e 1 f 1"},
        {8, "~a 1 0 0 b c 0 0"}, {10, "e 1 f 1 a ~b c d"}, {10, "e 1 f 1 1 b 0 ~d"}, {9, "a b c d e f g h"}};
    for (const auto& [c, in] : muxes)
        v.push_back({std::string(Lib_fpga::n_KPE_c_arr[c].name) + " " + in, w(c, 0, 0, 0, true), in, "", {1}});
    // one-bit chain kinds as the mapper lays them out, and on eight free signals
    const std::pair<uint32_t, const char*> one_bit[] = {
        {13, "a 1 b 1 0 0 0 0"}, {13, "a b c 1 0 0 0 0"}, {13, "a ~e b 1 c e 0 0"}, {13, "a b 0 0 0 0 0 0"},
        {15, "a d b 0 0 0 0 0"}, {33, "a 1 b 1 0 0 0 0"}, {35, "a d b 0 0 0 0 0"}, {22, "a 1 0 0 0 0 ~e 1"},
        {23, "a 1 0 0 a 1 ~e 1"}, {24, "a 0 0 0 0 0 0 0"}, {25, "a b c 0 0 0 0 0"}, {27, "0 0 0 0 0 0 0 0"},
        {26, "a 1 0 0 a 1 ~e 1"}, {27, "0 0 0 0 a b 0 0"}};
    for (const auto& [c, in] : one_bit) {
        const std::string n = std::string(Lib_fpga::n_KPE_c_arr[c].name) + " " + in;
        const bool in8 = c != 27;
        const uint32_t co = c == 26 ? 5 : 0;
        const std::string rest = c == 24 || c == 26 ? chain_pi : chain_rest;
        const std::set<int32_t> reads = c == 24 || c == 26 ? std::set<int32_t>{1, 4, 7} : std::set<int32_t>{1, 4};
        std::set<int32_t> reads2 = reads;
        reads2.insert(2);
        v.push_back({n, w(c, 0, 0, 0, in8, co), in, rest, reads});
        v.push_back({n + ", carry on output 2", w(c, 0, 0, 25, in8, co), in, rest, reads2});
        v.push_back({n + " without the 8-input mark", w(c, 0, 0, 0, false, co), in, rest, reads});
        v.push_back({Lib_fpga::n_KPE_c_arr[c].name + std::string(" on eight signals"), w(c, 0, 0, 0, in8, co),
                     "a b c d e f g h", rest, reads});
    }
    // two-bit adders: the lower bit on 5-8, the upper on 1-4
    const std::pair<uint32_t, const char*> two_bits[] = {
        {14, "c 1 d 1 a 1 b 1"}, {16, "c e d 0 a f b 0"}, {34, "c 1 d 1 a 1 b 1"}, {36, "c e d 0 a f b 0"}};
    for (const auto& [c, in] : two_bits)
        for (const char* i : {in, "a b c d e f g h"})
            v.push_back({std::string(Lib_fpga::n_KPE_c_arr[c].name) + " " + i, w(c, 0, c), i, chain_rest, {1, 2, 4}});
    // a gate in half 2 beside a chain kind, which reads half 2's first pair
    v.push_back({"C_XOR beside an OR", w(25, 0, 1), "a b c d e f g h", chain_rest, {1, 2, 4}});
    v.push_back({"ADDF beside an AND", w(13, 0, 2), "a b c d e f g h", chain_rest, {1, 2, 4}});
    v.push_back({"C_MUX beside an XOR", w(22, 0, 3), "a b c d e 1 ~f 1", chain_rest, {1, 2, 4}});
    // reserved inputs: input 2 (and 8) read the carry lines
    v.push_back({"OR with input 8 reserved", w(1, 0, 0, 0, true), "a b c d e f g h", "", {1}, {0, 0, 0, 0, bits({35})}});
    v.push_back({"ADDF with input 2 reserved", w(13, 0, 0, 0, true), "a b c 1 d e f g", "0 0 0 0 ci 0 0 b 0 0 0", {1, 4},
                 {0, 0, 0, 0, bits({32})}});
    return v;
}

bool low_signals(const std::string& in) {
    const std::vector<std::string> w = words(in);
    for (size_t k = 0; k < 4; ++k)
        if (w.at(k) != "-" && w.at(k) != "0" && w.at(k) != "1") return true;
    return false;
}

// The words the fast writer refuses: a carry kind alone in half 1, without
// the 8-input mark, with signals on inputs 1-4 (the parts cannot read them).
bool fast_form_refuses(int32_t type, const std::string& in) {
    static const std::set<uint32_t> carry_kinds{13, 14, 15, 16, 22, 23, 24, 25, 26, 33, 34, 35, 36};
    const auto t = static_cast<uint32_t>(type);
    if ((t >> 29 & 1u) != 0 || (t >> 16 & 63u) != 0 || carry_kinds.count(t & 63u) == 0) return false;
    return low_signals(in);
}

struct KpeExchangeFunctionTest : ChipTest {
    // Element E of case c, its inputs 1-8 from signal lines 1-8 and constants;
    // fo[d] extra sinks of signal line d.
    void make(const Case& c, const std::array<int32_t, 9>& fo = {}) {
        std::map<int32_t, LineDesc> lines;
        std::vector<Conn> conns;
        for (int32_t d = 1; d <= 8; ++d) lines[d] = {kpe(0, 1), 0, 2};
        lines[E] = {c.type, 8, 2};
        const std::vector<std::string> in = words(c.in);
        for (int32_t k = 1; k <= 8; ++k) {
            const std::string& t = in.at(static_cast<size_t>(k - 1));
            if (t == "-") continue;
            if (t == "0" || t == "1") {
                conns.push_back({0, t == "1" ? 1 : 0, E, k});
                continue;
            }
            const bool inv = t[0] == '~';
            conns.push_back({(inv ? t[1] : t[0]) - 'a' + 1, 1, E, k, inv});
        }
        int32_t sink = E + 1;
        for (int32_t d = 1; d <= 8; ++d)
            for (int32_t n = 0; n < fo[static_cast<size_t>(d)]; ++n) {
                lines[sink] = {kpe(0, 1), 1, 1};
                conns.push_back({d, 1, sink++, 1});
            }
        store = build_net(lines, conns, sink);
        create();
        for (const auto& [l, desc] : lines) rec(l).special_comp = 0;
        rec(E).route = c.facts.route;
        model->Init_pos_arr(model->KPEpos);
        rec(E).place_pos = {3, 3};
        model->KPEpos(3, 3) = {E, E};
        model->Calc_FO_FI();
    }
    // E's inputs 1-8 as tokens.
    std::string tokens() {
        const auto& S = Newnet::netline_of(net(), E);
        std::string s;
        for (size_t k = 1; k <= 8; ++k) {
            const int32_t r = S[k];
            std::string t;
            if (r == 0) t = "-";
            else if (r == 16) t = "0";
            else if (r == static_cast<int32_t>(0x80000010u)) t = "1";
            else t = std::string(r < 0 ? "~" : "") + static_cast<char>('a' + Fpga_utils::line(r) - 1);
            s += (k > 1 ? " " : "") + t;
        }
        return s;
    }
    static Kpe element(const Case& c, const std::string& in) {
        return SimlibTest::kpe(c.what, c.type, in + (c.rest.empty() ? "" : " " + c.rest), c.reads, c.facts);
    }
};

TEST_F(KpeExchangeFunctionTest, EveryExchangeTheStepsMakeKeepsTheFunction) {
    std::mt19937 rng(20240517);
    std::vector<Kpe> simulated_kpes;  // each case as laid out, then its permutations
    std::map<std::string, int> left_out;
    int exchanges = 0, checked_cases = 0, refused_words = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        make(c);
        std::string why;
        const std::vector<std::string> want = SimlibTest::truth_table(element(c, c.in), why);
        if (want.empty()) {
            ++left_out[why];
            continue;
        }
        ++checked_cases;
        // the writer stops on the words it cannot express, and only on those
        auto refused = [&](const std::string& in) {
            const bool gap = !Verilog_kpe_fast::fast_form_gap(c.type, low_signals(in)).empty();
            EXPECT_EQ(gap, fast_form_refuses(c.type, in)) << in;
            return gap;
        };
        if (refused(c.in)) {
            ++refused_words;
            EXPECT_NE(c.what.find("without the 8-input mark"), std::string::npos) << "a mapped word is refused";
        } else {
            simulated_kpes.push_back(element(c, c.in));
            simulated_kpes.back().what += laid_out;
        }
        std::set<std::string> seen{c.in};
        // Icarus compares two exchanges of each kind per case with the
        // evaluator (the evaluator checks them all): the words, not the
        // number of orders, are what the writers could get wrong
        std::map<std::string, int> simulated;
        auto check = [&](const std::string& how) {
            const std::string after = tokens();
            if (!seen.insert(after).second) return;
            ++exchanges;
            const Kpe k = element(c, after);
            std::string w2;
            const std::vector<std::string> got = SimlibTest::truth_table(k, w2);
            EXPECT_TRUE(got == want) << how << ": " << c.in << " became " << after << (w2.empty() ? "" : " (" + w2 + ")");
            if (refused(after)) {
                ++refused_words;
                return;
            }
            const std::string kind = how.substr(0, how.find(' '));
            if (simulated[kind]++ >= 2) return;
            simulated_kpes.push_back(k);
            simulated_kpes.back().what += after_mark + how + ": " + after;
        };
        // the interchangeability tests: single inputs and whole pairs (each
        // exchange undone by itself before the next)
        for (int32_t i = 1; i <= 8; ++i)
            for (int32_t j = i + 1; j <= 8; ++j) {
                if (!Kpe_pin_sym::inputs_interchangeable(*model, E, i, j)) continue;
                model->Exchange_Pins_KPE(E, i, j);
                check("inputs " + std::to_string(i) + "/" + std::to_string(j));
                model->Exchange_Pins_KPE(E, i, j);
            }
        for (int32_t p = 1; p <= 4; ++p)
            for (int32_t q = p + 1; q <= 4; ++q)
                for (bool crossed : {false, true}) {
                    if (!Kpe_pin_sym::pairs_interchangeable(*model, E, p, q)) continue;
                    const int32_t a = 2 * p - 1, b = crossed ? 2 * q : 2 * q - 1;
                    const int32_t a2 = 2 * p, b2 = crossed ? 2 * q - 1 : 2 * q;
                    model->Exchange_Pins_KPE(E, a, b);
                    model->Exchange_Pins_KPE(E, a2, b2);
                    check("pairs " + std::to_string(p) + "/" + std::to_string(q) + (crossed ? " crossed" : ""));
                    model->Exchange_Pins_KPE(E, a2, b2);
                    model->Exchange_Pins_KPE(E, a, b);
                }
        // the pin permutation for random preferences (in the input's group, as
        // the drivers' group positions give them, or anywhere) and fan-outs
        const std::vector<std::string> in = words(c.in);
        for (int trial = 0; trial < 16; ++trial) {
            std::array<int32_t, 9> fo{};
            for (int32_t d = 1; d <= 8; ++d) fo[static_cast<size_t>(d)] = static_cast<int32_t>(rng() % 3);
            make(c, fo);
            model->I_inp.fill(0);
            for (int32_t k = 1; k <= 8; ++k) {
                const std::string& t = in[static_cast<size_t>(k - 1)];
                if (t == "-" || t == "0" || t == "1") continue;
                int32_t g = static_cast<int32_t>(rng() % 8) + 1;
                if (trial % 4 != 0) g = k <= 4 ? (g - 1) % 4 + 1 : (g - 1) % 4 + 5;
                model->I_inp[static_cast<size_t>(k)] = g;
                ++model->I_inp[0];
            }
            model->Change_KPE_Pins(E);
            check("pin permutation");
        }
    }
    std::printf("%d cases in the evaluator, %d distinct exchanges checked, %d words refused by the fast writer\n",
                checked_cases, exchanges, refused_words);
    for (const auto& [why, n] : left_out) std::printf("  not in the evaluator (%d): %s\n", n, why.c_str());
    EXPECT_GT(checked_cases, 60);

    // the words the writers make from the elements compute what the evaluator says
    const TempDir dir("kpe_exchange_forms");
    const SimlibTest::FormsCompared r = SimlibTest::compare_forms(simulated_kpes, dir.path());
    if (r.tool_missing) GTEST_SKIP() << "iverilog not installed";
    ASSERT_EQ(r.error, "");
    for (const std::string& m : r.mismatches) ADD_FAILURE() << "the forms compute differently: " << m;
    // the unmarked carry words stand for what the writer refuses
    EXPECT_GT(refused_words, 0);
}

}  // namespace
