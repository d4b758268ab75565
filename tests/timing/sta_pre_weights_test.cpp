// Input weights and drive distances from reduced paths: the heaviest path
// and the shortest distance per input, the equalisation over LUT input
// groups, and the largest weight in the chip model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sta_fixture.h"

namespace {

using namespace TestSupport;
using Lib_fpga::Tnet_seq_arr;
using Lib_fpga::Tpath_arr2;
using Ints = std::vector<int32_t>;

constexpr int32_t drv = 512 + 1;  // output 1 of the input buffer on line 1
constexpr int32_t eight_bit = 0x20000000;

struct StaPreWeights : StaTest {
    // Lines 1 (the driver) and the elements given: type word and inputs.
    void make(const std::vector<std::pair<int32_t, std::pair<int32_t, Ints>>>& elems) {
        add(1, ibf_word, -10, {16});
        for (const auto& [L, d] : elems) add(L, d.first, 0, d.second);
        build({});
        run();  // creates the weight and distance lists
    }
    static Tpath_arr2 reduced(const std::vector<Tnet_seq_arr>& paths) {
        Tpath_arr2 a{{{static_cast<int32_t>(paths.size()), 0, 0}}};
        a.insert(a.end(), paths.begin(), paths.end());
        return a;
    }
    Ints weights(int32_t L, int32_t from, int32_t to) {
        Ints w;
        for (int32_t i = from; i <= to; ++i) w.push_back((*rec(L).p_inp_weight)[static_cast<size_t>(i)]);
        return w;
    }
    int32_t dist(int32_t L, int32_t i) { return (*rec(L).p_drive_dist)[static_cast<size_t>(i)]; }
};

const Ints all8(8, drv);

TEST_F(StaPreWeights, AnInputKeepsTheHeaviestPathAndTheShortestDistance) {
    make({{10, {lut_word, all8}}, {12, {lut_word, all8}}, {13, {lut_word, all8}}, {14, {lut_word, all8}}});
    model->max_global_weight = 99;
    sdf->gen_weights(reduced({{{2, 5, 1}, {10, 5, 0}, {12, 5, 0}},
                              {{4, 3, 2}, {10, 5, 0}, {14, 5, 0}, {12, 6, 0}, {13, 6, 0}}}));
    EXPECT_EQ(weights(10, 5, 5), Ints{5});
    EXPECT_EQ(dist(10, 5), 2);
    EXPECT_EQ(dist(12, 5), 1);
    EXPECT_EQ(dist(12, 6), 2) << "only on the path of weight 3";
    EXPECT_EQ(dist(14, 5), 3);
    EXPECT_EQ(dist(10, 6), 0) << "equalisation leaves distances alone";
    EXPECT_EQ(weights(12, 5, 8), (Ints{5, 5, 5, 5}));
    EXPECT_EQ(model->max_global_weight, 5);
}

TEST_F(StaPreWeights, NoReducedPathSetsNoWeightAndMaxGlobalWeightZero) {
    make({{10, {lut_word, all8}}});
    model->max_global_weight = 7;
    sdf->gen_weights(reduced({}));
    EXPECT_EQ(model->max_global_weight, 0);
    EXPECT_EQ(weights(10, 1, 8), Ints(8, 0));
}

TEST_F(StaPreWeights, GroupEqualisationFollowsTheEntryInputAndTheEightInputBit) {
    // inputs 3 (constant) and 4 (open) of the plain element are never raised
    const Ints gaps{drv, drv, 16, 0, drv, drv, drv, drv};
    struct Case {
        std::string name;
        int32_t type, entry;
        Ints in, want;
    } cases[] = {
        {"plain, input 2", lut_word, 2, gaps, {6, 6, 0, 0, 0, 0, 0, 0}},
        {"plain, input 7", lut_word, 7, gaps, {0, 0, 0, 0, 6, 6, 6, 6}},
        {"8-input bit, input 6", lut_word | eight_bit, 6, all8, {0, 0, 0, 0, 6, 6, 6, 6}},
        {"8-input bit, input 3", lut_word | eight_bit, 3, all8, {6, 6, 6, 6, 6, 6, 6, 6}},
    };
    for (const Case& c : cases) {
        make({{20, {c.type, c.in}}});
        sdf->gen_weights(reduced({{{1, 6, 1}, {20, c.entry, 0}}}));
        EXPECT_EQ(weights(20, 1, 8), c.want) << c.name;
        lines.clear();
    }
}

TEST_F(StaPreWeights, AnInputOutsideTheGroupsKeepsTheGroupBeforeItOrNoneAtFirst) {
    const Ints fifteen(15, drv);
    make({{30, {lut_word, fifteen}}, {31, {lut_word, all8}}, {32, {lut_word, fifteen}}});
    (*rec(32).p_inp_weight)[7] = 9;
    sdf->gen_weights(reduced({{{3, 4, 1}, {30, 12, 0}, {31, 6, 0}, {32, 15, 0}}}));
    EXPECT_EQ(weights(30, 1, 12), (Ints{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4})) << "no group chosen yet: skipped";
    EXPECT_EQ(weights(31, 1, 8), (Ints{0, 0, 0, 0, 4, 4, 4, 4}));
    // 32 is treated with 31's group 5..8 and its own heaviest weight there
    EXPECT_EQ(weights(32, 1, 8), (Ints{0, 0, 0, 0, 9, 9, 9, 9}));
    EXPECT_EQ(weights(32, 15, 15), Ints{4});
}

}  // namespace
