// The whole pre-placement step on small netlists: estimated connection
// delays in the search, the clock path's node list and weight, the reduced
// path, the weights and distances it leaves, and the progress line.
#include <gtest/gtest.h>

#include <string>

#include "sta_fixture.h"

namespace {

using namespace TestSupport;
using Lib_fpga::Tnet_seq_arr;

// Clock 1 drives flip-flops 2 and 3; 2 -> LUT 4 (in an adder chain) ->
// LUT 5 -> 3, every data step through input 5.
struct StaPreRun : StaTest {
    Lib_fpga::Tpath_arr2 longest;
    std::string out;

    void make() {
        // References pack an element's line and pin as line * 512 + pin, so 2 * 512 + 9 = 1033 is
        // input 9 of flip-flop 2; the last list names the clock inputs this buffer drives.
        add(1, bufg_word, 3, {16}, {{2 * 512 + 9, 3 * 512 + 9}});
        ff(2, 512 + 1, 16);
        lut(4, 2 * 512 + 1);
        lut(5, 4 * 512 + 1);
        ff(3, 512 + 1, 5 * 512 + 1);
        build({512 + 1});
        rec(4).add_chn_c = 1;
        // Three different estimates, so a connection given the wrong one shows up; input 5 of LUT
        // 4 must get 700/710 even with the chain mark set.
        data->del_preplace.val = dl(700, 710);
        data->del_CP_carry_path.val = dl(30, 31);
        data->del_CP_prop_path.val = dl(40, 41);
        con(3, 5, dl(1, 2));  // an old value: the estimate replaces it
        // Both registers get the same clock arrival, so the clock correction is 0; with the skew
        // factor of 1.0 the expected path delay is a plain sum.
        con(2, 9, dl(40, 45));
        con(3, 9, dl(40, 45));
        Fpga_generic::options._skew_factor = 1.0;
    }
    void pre_place() {
        Console::Capture cap;
        sdf->gen_sta_pre_place(longest, false);
        out = cap.text();
    }
};

TEST_F(StaPreRun, EstimatedDelaysGiveTheNodesWeightsAndDistancesOfTheLongestPath) {
    make();
    pre_place();
    EXPECT_FALSE(Fpga_sdf::state.pre_place_STA);
    const auto& clk = Fpga_generic::state.longest_path_arr_clk;
    ASSERT_EQ(Lib_fpga::path_count(clk), 1);
    const Lib_fpga::T_STA_rec& p = clk[1];
    // The first number counts the entries after it: three inputs numbered 5 and the end marker -1
    // make 4.
    EXPECT_EQ(p.d, (Fpga_utils::Tarr{4, 5, 5, 5, -1}));
    // from the capture back to the launching register's output; 4 weighs nothing
    EXPECT_EQ(p.n, (Tnet_seq_arr{{4, 3, 0}, {3, 5, 0}, {5, 5, 0}, {4, 5, 0}, {2, 1, 0}}));
    EXPECT_FALSE(p.hide);

    for (int32_t L : {3, 4, 5}) EXPECT_EQ(rec(L).p_inp_arr[5].del, dl(700, 710)) << L;
    EXPECT_EQ(rec(3).p_inp_arr[9].del, dl(40, 45)) << "clock inputs keep their delays";
    Lib_fpga::T_delay want = clk_to_q1();
    for (int32_t L : {3, 5, 4}) want = plus(plus(want, dl(700, 710)), arc(L, 5, 1));
    EXPECT_EQ(p.del, want);

    ASSERT_EQ(longest.size(), 2u);
    EXPECT_EQ(longest[0][0], (Lib_fpga::Tnet_seq{1, 0, 0}));
    // The header holds 3 steps, weight 3 and the index of the clock path; the steps run from the
    // capture back, without the launching output {2, 1, 0} that p.n still ends with.
    EXPECT_EQ(longest[1], (Tnet_seq_arr{{3, 3, p.idx}, {3, 5, 0}, {5, 5, 0}, {4, 5, 0}}));
    EXPECT_TRUE(Fpga_sdf::state.path_length_arr.empty()) << "one path: the last one is not counted";

    for (int32_t L : {3, 5, 4}) EXPECT_EQ((*rec(L).p_inp_weight)[5], 3) << L;
    // Distance counts steps from the launching end: of 3 steps, LUT 4 next to the start gets 1 and
    // the capture input gets 3.
    EXPECT_EQ((*rec(3).p_drive_dist)[5], 3);
    EXPECT_EQ((*rec(5).p_drive_dist)[5], 2);
    EXPECT_EQ((*rec(4).p_drive_dist)[5], 1);
    EXPECT_EQ((*rec(3).p_inp_weight)[6], 0) << "a constant input of the group is not raised";
    EXPECT_EQ((*rec(2).p_inp_weight)[5], 0) << "the start element's input is on no reduced path";
    EXPECT_EQ(model->max_global_weight, 3);

    const size_t report = out.find("Longest Path from Q of Component 2_1 to D-Input of Component 3/5 Delay: ");
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_NE(out.find("\n\nTime (s):", report), std::string::npos) << out;
}

TEST_F(StaPreRun, WithoutClockPathsNothingIsReducedAndTheLargestWeightIsZero) {
    add(1, ibf_word, -10, {16});
    lut(2, 512 + 1);
    add(3, obf_word, -10, {2 * 512 + 1});
    build({});
    // A stale 4 is left in the model so that the test fails unless the step sets the maximum to 0
    // itself.
    model->max_global_weight = 4;
    pre_place();
    EXPECT_EQ(Lib_fpga::path_count(Fpga_generic::state.longest_path_arr_IO), 1) << "the pad path is found";
    EXPECT_EQ(Lib_fpga::path_count(Fpga_generic::state.longest_path_arr_clk), 0);
    ASSERT_EQ(longest.size(), 1u);
    EXPECT_EQ(longest[0][0], (Lib_fpga::Tnet_seq{0, 0, 0}));
    EXPECT_TRUE(Fpga_sdf::state.path_length_arr.empty());
    EXPECT_EQ(model->max_global_weight, 0);
    EXPECT_EQ((*rec(2).p_inp_weight)[5], 0);
    EXPECT_NE(out.find("Time (s):"), std::string::npos) << out;
    EXPECT_EQ(out.find("Longest Path"), std::string::npos) << out;
}

}  // namespace
