// Sites of elements, the halves they need and which elements may share a KPE.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chip_fixture.h"
#include "common/console.h"
#include "netlist/newnet.h"
#include "support/netlist_invariant.h"

namespace {

using Fpga_generic::TFPGA_generic;
using TestSupport::ChipTest;
using TestSupport::kpe;

constexpr int32_t C0 = 16;
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);
int32_t ref(int32_t line, int32_t pin = 1) { return line * 512 + pin; }
int32_t with_in8(int32_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w) | 0x20000000u); }

struct KpeTest : ChipTest {
    // Lines given word by word: inputs (references), the type word; one output
    // without sinks. Signal lines start after the last of them.
    void lines(const std::map<int32_t, std::pair<int32_t, std::vector<int32_t>>>& defs) {
        word_lines(defs);
    }
    // Eight LUT inputs: the given positions carry a reference to line 90, the rest constant 0.
    static std::vector<int32_t> lut(std::initializer_list<int32_t> used, int32_t n = 8) {
        std::vector<int32_t> v(static_cast<size_t>(n), C0);
        for (int32_t k : used) v[static_cast<size_t>(k) - 1] = ref(90, k);
        return v;
    }
    // A register line: data on input d, clock, enable and set/reset from lines 91..93.
    static std::vector<int32_t> reg(int32_t d, int32_t n = 11) {
        std::vector<int32_t> v(static_cast<size_t>(n), 0);
        v[static_cast<size_t>(d) - 1] = ref(90, d);
        for (int32_t k = 9; k <= n && k <= 11; ++k) v[static_cast<size_t>(k) - 1] = ref(91 + k - 9);
        return v;
    }
    int32_t word(int32_t L) { return model->KPE_type_val(L); }
};

TEST(GenTypes, SplitsTheFiveFields) {
    int32_t c1, s1, co, c2, s2;
    bool a, b, c, d, e;
    Fpga_generic::gen_types(static_cast<int32_t>(0xE0000000u | 38 | 5 << 6 | 7 << 12 | 37 << 16 | 32 << 22), c1, s1,
                            co, c2, s2, a, b, c, d, e);
    EXPECT_EQ(std::vector<int32_t>({c1, s1, co, c2, s2}), std::vector<int32_t>({38, 5, 7, 37, 32}));
    EXPECT_TRUE(a && b && c && d && e);
    Fpga_generic::gen_types(kpe(0, 1), c1, s1, co, c2, s2, a, b, c, d, e);
    EXPECT_TRUE(!a && b && !c && !d && !e);
}

TEST(SwapKpeType, TwiceGivesTheWordBackWithoutBits28And29) {
    int32_t w = static_cast<int32_t>(0xF0000000u | 3 | 4 << 6 | 2 << 12 | 5 << 16 | 6 << 22);
    TFPGA_generic::Swap_KPE_type(w);
    TFPGA_generic::Swap_KPE_type(w);
    EXPECT_EQ(static_cast<uint32_t>(w), 0xC0000000u | 3 | 4 << 6 | 2 << 12 | 5 << 16 | 6 << 22);
}

TEST_F(KpeTest, InputGroupQueries) {
    lines({{1, {kpe(1, 0), {C0, C1, 0, C0, C0, C0, C1, ref(90)}}},
           {2, {kpe(1, 0), {C1, C1, C1, C1, C1, C1, C1, C1}}},
           {3, {kpe(1, 0), {0, 0, 0, 0, 0, 0, 0, 0, ref(91)}}},
           {4, {kpe(1, 0), {C0, C0, C0, C0, C0, C0, C0, C1}}},
           {5, {kpe(1, 0), {ref(90)}}}});
    const auto& n = net();
    EXPECT_FALSE(TFPGA_generic::_1_4_used(*n.netline(1)));
    EXPECT_TRUE(TFPGA_generic::_5_8_used(*n.netline(1)));
    EXPECT_TRUE(TFPGA_generic::_1_4_used(*n.netline(5)));
    // a short netline has no inputs 5-8: its output group is not read as inputs
    EXPECT_FALSE(TFPGA_generic::_5_8_used(*n.netline(5)));
    int32_t v = 0;
    model->all_comb_inputs(2, v);
    EXPECT_EQ(v, C1);
    model->all_comb_inputs(3, v);  // the clock does not count
    EXPECT_EQ(v, 0);
    model->all_comb_inputs(4, v);
    EXPECT_EQ(v, -1);
    model->all_comb_inputs(1, v);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(TFPGA_generic::Low_in_4group(9), 5);
    EXPECT_EQ(TFPGA_generic::Low_in_4group(4), 4);
}

// Layer-1 element net1 and layer-2 element net2 on one site.
TEST_F(KpeTest, SharingOfOneSite) {
    lines({
        {1, {kpe(2, 0), lut({1, 2})}},             // AND on 1-2
        {2, {kpe(0, 0, 1, 0), lut({5, 6, 7})}},    // OR on 5-7, half 2
        {3, {kpe(0, 0, 1, 0), lut({1, 6})}},       // half 2 on 1 and 6
        {4, {kpe(3, 0), lut({1, 5})}},             // uses both groups
        {5, {with_in8(kpe(1, 0)), lut({1})}},      // whole KPE
        {6, {kpe(0, 1), reg(5)}},                  // D, data on 5
        {7, {kpe(0, 0, 0, 1), reg(1)}},            // D in half 2, data on 1
        {8, {kpe(0, 1), reg(1)}},                  // D, data on 1
        {9, {kpe(0, 2), reg(5)}},                  // T
        {10, {kpe(0, 0, 0, 8), reg(1)}},           // RAM in half 2
        {11, {kpe(0, 31), reg(5)}},                // RAM_I1
        {12, {kpe(0, 0, 0, 1), reg(5)}},           // D in half 2, data on 5
        {13, {kpe(0, 0, 0, 1), reg(1, 10)}},       // ten inputs
        {14, {kpe(0, 0, 0, 1), reg(2)}},
    });
    rec(14).FF_init = 16;
    struct Case {
        int32_t a, b;
        bool share;
    };
    const Case cases[] = {
        {5, 0, true}, {0, 5, true}, {5, 5, true},  // empty halves and one element in both
        {1, 2, true},                              // AND on 1-2, OR on 5-7
        {1, 3, false},                             // the layer-2 part reaches input 1
        {4, 2, false}, {4, 3, false},              // a part on 1 and 5 shares with no logic
        {5, 2, false},                             // bit 29
        {6, 7, true},                              // D on 5 and D on 1, same controls
        {8, 7, false},                             // both data inputs on 1 (bridge input)
        {9, 7, true},                              // D with T passes the kind test
        {6, 10, false},                            // D with RAM does not
        {11, 10, true},                            // RAM_I1 in layer 1 skips the sequential tests
        {4, 12, false},                            // layer-2 D's first input 5 is used by layer 1
        {6, 13, true},                             // ten inputs: only 9 and 10 are compared
        {6, 14, true},                             // only one of the two has an initial value
    };
    for (const Case& c : cases) EXPECT_EQ(model->KPE_match(c.a, c.b), c.share) << c.a << " / " << c.b;

    // a different enable, a different initial value
    auto& n13 = *net().netline(13);
    n13[10] = ref(95);
    EXPECT_FALSE(model->KPE_match(6, 13));
    rec(6).FF_init = 16;
    EXPECT_TRUE(model->KPE_match(6, 14));
    rec(6).FF_init = 17;
    EXPECT_FALSE(model->KPE_match(6, 14));
}

TEST_F(KpeTest, PairingsOfHalfOneElements) {
    lines({
        {1, {kpe(2, 0), lut({1, 2})}},
        {2, {kpe(1, 0), lut({3})}},
        {3, {kpe(1, 0), lut({6})}},
        {4, {kpe(1, 0), lut({5, 7})}},
        {5, {kpe(0, 1), reg(1)}},
        {6, {kpe(0, 6), reg(1)}},
        {7, {kpe(0, 24), reg(1)}},
        {8, {kpe(0, 8), reg(1)}},
        {9, {kpe(1, 0, 1), lut({1})}},
        {10, {kpe(0, 32), reg(1)}},
    });
    // before the final swap half-1 logic is on inputs 1-4; after it on 5-8
    EXPECT_TRUE(model->KPE_match_no_layer(1, 2));
    EXPECT_FALSE(model->KPE_match_no_layer(1, 3));
    EXPECT_FALSE(model->KPE_match_layer1(1, 4));
    EXPECT_TRUE(model->KPE_match_layer1(3, 4));
    EXPECT_FALSE(model->KPE_match_no_layer(1, 9)) << "a half-2 field";
    EXPECT_TRUE(model->KPE_match_layer1(5, 6));
    EXPECT_TRUE(model->KPE_match_no_layer(5, 7));
    EXPECT_FALSE(model->KPE_match_no_layer(5, 8));
    EXPECT_TRUE(model->KPE_match_no_layer(8, 10)) << "RAM_I2 second skips the sequential tests";
    (*net().netline(6))[11] = ref(97);
    EXPECT_FALSE(model->KPE_match_layer1(5, 6));
}

TEST_F(KpeTest, SetIn8CombMarksAndSwaps) {
    store = TestSupport::build_net(
        {{1, {kpe(1, 0), 8, 1}},                              // OR on 1-2: swapped
         {2, {kpe(1, 0), 8, 1}},                              // OR on 1 and 6: bit 29
         {3, {kpe(1, 0, 3), 8, 1}},                           // both halves combinational: untouched
         {4, {kpe(0, 0, 2), 8, 1}},                           // half 2 only on 1-4: bit 29
         {5, {kpe(7, 0), 8, 1}},                              // multiplexer: bit 29
         {6, {kpe(1, 0, 0, 1), 8, 1}},                        // comb half 1, register half 2: bit 29
         {7, {static_cast<int32_t>(0x80000010u), 3, 2}},      // an adder primitive left for a later step
         {8, {kpe(1, 0), 8, 1}},                              // a hard block keeps its word
         {20, {TestSupport::T_gen, 0, 1}}},
        {{20, 1, 1, 1}, {20, 1, 1, 2}, {20, 1, 2, 1}, {20, 1, 2, 6}, {20, 1, 3, 1}, {20, 1, 3, 5},
         {20, 1, 4, 1}, {20, 1, 5, 1}, {20, 1, 6, 5}, {20, 1, 7, 1}, {20, 1, 7, 2}, {20, 1, 8, 1}},
        20);
    create();
    for (int32_t L = 1; L <= 8; ++L) rec(L).special_comp = L == 8 ? 1 : 0;
    const int32_t adder = word(7);
    const Caeconst::Tnetline adder_line = *net().netline(7);
    model->Set_in8_comb(false);
    EXPECT_EQ(word(1), kpe(1, 0));
    EXPECT_EQ(word(2), with_in8(kpe(1, 0)));
    EXPECT_EQ(word(3), kpe(1, 0, 3));
    EXPECT_EQ(word(4), with_in8(kpe(0, 0, 2)));
    EXPECT_EQ(word(5), with_in8(kpe(7, 0)));
    EXPECT_EQ(word(6), with_in8(kpe(1, 0, 0, 1)));
    EXPECT_EQ(word(8), kpe(1, 0));

    model->Set_in8_comb(true);
    EXPECT_EQ((*net().netline(1))[5], ref(20));
    EXPECT_EQ((*net().netline(1))[1], 0);
    EXPECT_EQ((*net().netline(2))[1], ref(20)) << "an element with bit 29 is not swapped";
    EXPECT_EQ((*net().netline(3))[1], ref(20));
    EXPECT_EQ(word(7), adder);
    EXPECT_EQ(*net().netline(7), adder_line) << "a primitive of a later step keeps its inputs";
    EXPECT_EQ((*net().netline(8))[1], ref(20));
    EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
    EXPECT_TRUE(model->check_n_in8_comb(2));
    EXPECT_FALSE(model->check_n_in8_comb(1));
    EXPECT_FALSE(model->check_n_in8_comb(0));
}

TEST_F(KpeTest, LocateEntersTheHalvesOfTheWord) {
    lines({{1, {kpe(1, 0), lut({1})}},
           {2, {kpe(0, 0, 1), lut({1})}},
           {3, {kpe(1, 0, 1), lut({1})}},
           {4, {kpe(0, 0), lut({1})}},
           {5, {TestSupport::T_gen, {}}}});
    Newnet::state.firstsignetindex = 5;
    model->Init_pos_arr(model->KPEpos);
    int32_t error = -1;
    model->locate(5, {2, 2}, 0x8003, error);
    EXPECT_EQ(error, 3);
    model->locate(4, {2, 2}, 0x8003, error);
    EXPECT_EQ(error, 2);
    Newnet::Del_net_line(net(), 1);
    model->locate(1, {2, 2}, 0x8003, error);
    EXPECT_EQ(error, 4);
    EXPECT_EQ(model->KPEpos(2, 2), (Fpga_generic::T2lint{0, 0}));

    model->locate(2, {3, 4}, 0x8003, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(model->KPEpos(3, 4), (Fpga_generic::T2lint{0, 2}));
    model->locate(3, {5, 6}, 0x10, error);
    EXPECT_EQ(model->KPEpos(5, 6), (Fpga_generic::T2lint{3, 3}));
    EXPECT_EQ(rec(3).place_pos.x, 5);
    EXPECT_EQ(rec(3).pre_pos.y, 6.0);
    EXPECT_EQ(rec(3).place_attrib, 0x10);
    EXPECT_EQ(model->fix_list, (Fpga_utils::Tarr{1, 2}));

    EXPECT_EQ(model->KPEinput_4group(2), 2);  // (3, 4): x odd, y even
    rec(2).place_attrib |= 0x100;
    // an input buffer names the position of its majority plane; planes 9..12
    // too fold to 1..4
    for (const auto& [plane, group] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {4, 4}, {7, 3}, {9, 1}, {10, 2}, {12, 4}}) {
        rec(2).p_majo_plane.vec() = {1, plane};
        EXPECT_EQ(model->KPEinput_4group(2), group) << "majority plane " << plane;
    }
}

TEST_F(KpeTest, PlaceTypeWithoutScoring) {
    lines({
        {1, {kpe(1, 0), lut({1, 2})}},
        {2, {kpe(1, 0), lut({1, 5})}},
        {3, {kpe(17, 0), lut({1})}},
        {4, {kpe(1, 0), lut({1})}},
        {5, {kpe(0, 0, 1), lut({5})}},
        {6, {kpe(8, 0), lut({1})}},
    });
    for (int32_t L = 1; L <= 6; ++L) rec(L).place_type = -1;
    model->Calc_FO_FI();
    int32_t score = -1;
    EXPECT_EQ(model->Place_type(1, 0, score), 1);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(rec(1).place_type, 1);
    EXPECT_EQ(model->Place_type(2, 0, score), 3) << "a connected input in each group";
    rec(3).place_attrib = 3;
    EXPECT_EQ(model->Place_type(3, 1, score), 3) << "a fixed multiplier";
    rec(4).place_attrib = 3;
    EXPECT_EQ(model->Place_type(4, 1, score), 1) << "fixed: no scoring";
    EXPECT_EQ(model->Place_type(5, 1, score), 2);
    EXPECT_EQ(model->Place_type(6, 0, score), 3);
    rec(1).place_type = 2;
    EXPECT_EQ(model->Place_type(1, 1, score), 2);
    EXPECT_EQ(score, 0);
    rec(4).special_comp = 1;
    rec(4).place_type = -1;
    EXPECT_EQ(model->Place_type(4, 1, score), 0);
    EXPECT_EQ(rec(4).place_type, -1);
}

TEST_F(KpeTest, PlaceTypeScoresTheNeighbourhood) {
    lines({
        {1, {kpe(0, 1), reg(1)}},   // the D flip-flop scored
        {2, {kpe(0, 1), reg(1)}},   // neighbour with the same controls
        {3, {kpe(0, 2), reg(1)}},   // a T flip-flop
        {4, {kpe(1, 0), lut({5, 6})}},
    });
    for (int32_t L = 1; L <= 4; ++L) rec(L).place_type = -1;
    model->Calc_FO_FI();
    model->Init_pos_arr(model->KPEpos);
    // at x = 1 the element is scored around x = 2: its own site is a neighbour
    rec(1).place_pos = {1, 5};
    model->KPEpos(1, 5)[0] = 1;
    model->KPEpos(3, 5)[0] = 2;
    rec(2).place_type = 1;
    int32_t score = 0;
    EXPECT_EQ(model->Place_type(1, 3, score), 1);
    // FI_sum = 1 + 1 + 1 (itself twice: as the element and as a neighbour);
    // eight usable neighbours, all D-matching; one neighbour of type 1
    EXPECT_EQ(score, 115 - 3 + 16 * 8 + 1);

    // a different clock: D_check_sum falls to 7, still enough
    rec(1).place_type = -1;
    (*net().netline(2))[9] = ref(99);
    EXPECT_EQ(model->Place_type(1, 3, score), 1);
    EXPECT_EQ(score, 115 - 3 + 16 * 7 + 1);

    // a T flip-flop is scored without the D terms; five neighbours with other
    // controls leave three matches, and mode 1 then makes it a whole KPE
    rec(3).place_pos = {10, 10};
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{9, 10}, {11, 10}, {10, 11}, {10, 9}, {9, 9}})
        model->KPEpos(x, y)[0] = 2;
    EXPECT_EQ(model->Place_type(3, 3, score), 1);
    EXPECT_EQ(score, 115 - (1 + 5 * 1) + 5);
    EXPECT_EQ(model->Place_type(3, 1, score), 3);
    EXPECT_EQ(rec(3).place_type, 3);
}

TEST_F(KpeTest, ShowPlaceOnlyWithDebug) {
    lines({{1, {kpe(1, 0), lut({1})}}, {2, {kpe(1, 0), lut({1})}}, {3, {kpe(13, 0), lut({1})}}});
    model->Init_pos_arr(model->KPEpos);
    model->KPEpos(1, 1) = {1, 0};
    model->KPEpos(2, 1) = {2, 0};
    model->KPEpos(1, 2) = {3, 0};
    model->KPEpos(2, 2) = {Fpga_generic::no_site + 1, Fpga_generic::no_site + 1};
    rec(2).place_attrib = 3;
    rec(3).add_chn_c = 1;
    const Lib_fpga::T_box box{{1, 1}, {3, 2}};
    {
        Console::Capture cap;
        model->show_place(box);
        EXPECT_EQ(cap.text(), "");
    }
    Fpga_generic::options._debug = true;
    Console::Capture cap;
    model->show_place(box);
    EXPECT_EQ(cap.text(), "x:1  x:3\n   2..Ad \n   1..XF \n");
    rec(2).mult_pos.x = 1;
    cap.clear();
    model->show_place(box);
    EXPECT_EQ(cap.text(), "x:1  x:3\n   2..Ad \n   1..XM \n");
}

}  // namespace
