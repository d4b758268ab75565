// The timing analysis on small netlists: which paths the search finds, their
// records and step lists, delays computed by hand, the split into clock and
// IO paths, loops, arcless ends, the memo, and the stop on a broken prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sta_fixture.h"

namespace {

using namespace TestSupport;
using Lib_fpga::T_delay;
using Lib_fpga::T_STA_rec;
using Tarr = Fpga_utils::Tarr;

const T_STA_rec* find(const Lib_fpga::T_STA_inp_arr& a, int32_t from, int32_t to) {
    for (int32_t i = 1; i <= Lib_fpga::path_count(a); ++i)
        if (a[static_cast<size_t>(i)].n_from_ref == from && a[static_cast<size_t>(i)].n_to_ref == to)
            return &a[static_cast<size_t>(i)];
    return nullptr;
}

// Clock A (line 1) drives launching flip-flop 2 and capturing flip-flop 3.
struct StaRegToReg : StaTest {
    void make(int32_t data = 2 * 512 + 1) {
        add(1, bufg_word, 3, {16}, {{2 * 512 + 9, 3 * 512 + 9}});
        ff(2, 512 + 1, 16);
        ff(3, 512 + 1, data);
        build({512 + 1});
        con(3, 5, dl(200, 230));
        con(2, 9, dl(40, 45));
        con(3, 9, dl(70, 75));
    }
};

TEST_F(StaRegToReg, DirectPathIsScaledAndCorrectedByTheClockArrivals) {
    make();
    run();
    ASSERT_EQ(Lib_fpga::path_count(clk), 1);
    EXPECT_EQ(Lib_fpga::path_count(io), 0);
    EXPECT_EQ(clk.size(), 2u);
    const T_STA_rec& p = clk[1];
    EXPECT_EQ(p.clk_ref, 512 + 1);
    EXPECT_EQ(p.n_from_ref, 2 * 512 + 1);
    EXPECT_EQ(p.n_from_type, ff_word);
    EXPECT_EQ(p.n_from_clk_inp, 9);
    EXPECT_EQ(p.n_to_ref, 3 * 512 + 5);
    EXPECT_EQ(p.n_to_type, ff_word);
    EXPECT_EQ(p.n_to_clk_inp, 9);
    EXPECT_EQ(p.n_to_outpin, 3 * 512 + 1);
    EXPECT_EQ(p.d, (Tarr{2, 5, -1}));
    EXPECT_FALSE(p.loop);
    const T_delay data = plus(plus(dl(200, 230), arc(3, 5, 1)), clk_to_q1());
    const T_delay want = minus(plus(scaled(data, 0.8), dl(40, 45)), dl(70, 75));
    EXPECT_EQ(p.del, want);
    // 819/1024 of the data part, rounded down
    EXPECT_EQ(p.del.rise[1], data.rise[1] * 819 / 1024 + 40 - 70);
    EXPECT_EQ(p.del.fall[1], data.fall[1] * 819 / 1024 + 45 - 75);
}

TEST_F(StaRegToReg, InvertedDataInputTakesTheConnectionWithRiseAndFallExchanged) {
    make(static_cast<int32_t>((2 * 512 + 1) | inv));
    run();
    ASSERT_EQ(Lib_fpga::path_count(clk), 1);
    const T_delay data = plus(plus(dl(230, 200), arc(3, 5, 1)), clk_to_q1());
    EXPECT_EQ(clk[1].del, minus(plus(scaled(data, 0.8), dl(40, 45)), dl(70, 75)));
}

TEST_F(StaRegToReg, SkewFactorOneLeavesTheDataPartWhole) {
    make();
    Fpga_generic::options._skew_factor = 1.0;
    run();
    const T_delay data = plus(plus(dl(200, 230), arc(3, 5, 1)), clk_to_q1());
    EXPECT_EQ(clk[1].del, minus(plus(data, dl(40, 45)), dl(70, 75)));
}

TEST_F(StaTest, ClockToOutputFollowsTheOutputPinOfTheLaunchingRegister) {
    Lib_fpga::state.Pdel_file = tagged_delay_data();
    add(1, ff_word, 0, {16});
    build({});
    const auto& d = *tagged_delay_data();
    auto sum = [](std::vector<Term> t) { return sum_of(t); };
    struct Case {
        int32_t pin, clk;
        T_delay want;
    } cases[] = {
        {1, 9, sum({{1, &d.KPE_del_tile_arr[Lib_fpga::SEQ][9][1]}, {1, &d.del_KPE_timing_mod[15]}})},
        {0, 9, sum({{1, &d.KPE_del_tile_arr[Lib_fpga::SEQ][9][1]}, {1, &d.del_KPE_timing_mod[15]}})},
        {2, 14, sum({{1, &d.KPE_del_tile_arr[Lib_fpga::SEQ][14][2]}, {1, &d.del_KPE_timing_mod[19]}})},
        {5, 9,
         sum({{1, &d.KPE_del_tile_arr[Lib_fpga::SEQ][9][1]}, {1, &d.del_KPE_timing_mod[15]}, {1, &d.del_KPE_timing_mod[25]},
              {-1, &d.del_KPE_timing_mod[18]}})},
        {22, 14,
         sum({{1, &d.KPE_del_tile_arr[Lib_fpga::SEQ][14][1]}, {1, &d.del_KPE_timing_mod[15]}, {1, &d.del_KPE_timing_mod[42]},
              {-1, &d.del_KPE_timing_mod[18]}})},
    };
    for (const Case& c : cases) {
        T_STA_rec r;
        r.n_from_ref = 512 + c.pin;
        r.n_from_clk_inp = c.clk;
        EXPECT_EQ(sdf->del_KPE_clk_to_out(r), c.want) << c.pin;
    }
}

// Every kind of start and end in one design:
//  1 clock A, 7 clock B; 2 launching flip-flop on A; 4 LUT after 2; 3 and 5
//  flip-flops on A fed by 4 and by input buffer 6; 8 a flip-flop on B and 9 a
//  falling-edge one on A, both fed by 2; 10 an output buffer fed by 3; 11 and
//  12 a LUT ring that 13 captures; 14 a LUT on constants that 15 captures.
struct StaMixed : StaTest {
    void make() {
        add(1, bufg_word, 3, {16}, {{2 * 512 + 9, 3 * 512 + 9, 5 * 512 + 9, 9 * 512 + 9, 13 * 512 + 9, 15 * 512 + 9}});
        ff(2, 512 + 1, 16);
        ff(3, 512 + 1, 4 * 512 + 1);
        lut(4, 2 * 512 + 1);
        ff(5, 512 + 1, 6 * 512 + 1);
        add(6, ibf_word, -10, {16});
        add(7, bufg_word, 3, {16}, {{8 * 512 + 9}});
        ff(8, 7 * 512 + 1, 2 * 512 + 1);
        ff(9, static_cast<int32_t>((512 + 1) | inv), 2 * 512 + 1);
        add(10, obf_word, -10, {3 * 512 + 1});
        lut(11, 12 * 512 + 1);
        lut(12, 11 * 512 + 1);
        ff(13, 512 + 1, 11 * 512 + 1);
        lut(14, 16, 16);
        ff(15, 512 + 1, 14 * 512 + 1);
        build({512 + 1, 7 * 512 + 1});
        for (int32_t L : {3, 5, 8, 9, 13, 15}) con(L, 5, dl(200, 230));
        for (int32_t L : {4, 11, 12}) con(L, 5, dl(150, 160));
        con(10, 1, dl(300, 310));
        for (int32_t L : {2, 3, 5, 8, 9, 13, 15}) con(L, 9, dl(50, 50));
    }
};

TEST_F(StaMixed, EveryStartAndEndLandsInItsArray) {
    make();
    const std::string out = run(true);
    // the ring prints its warning and the analysis goes on
    EXPECT_NE(out.find("WARNING: combinatorical loop at component 11\n"), std::string::npos) << out;

    // register to register through the LUT: a clock path
    ASSERT_EQ(Lib_fpga::path_count(clk), 1);
    const T_STA_rec& c = clk[1];
    EXPECT_EQ(c.n_from_ref, 2 * 512 + 1);
    EXPECT_EQ(c.n_to_ref, 3 * 512 + 5);
    EXPECT_EQ(c.d, (Tarr{3, 5, 5, -1}));
    const T_delay data = plus(plus(plus(dl(200, 230), arc(3, 5, 1)), plus(dl(150, 160), arc(4, 5, 1))), clk_to_q1());
    EXPECT_EQ(c.del, scaled(data, 0.8));  // equal clock arrivals

    // pad to register, register to pad, the ring and the arcless LUT: IO paths
    EXPECT_EQ(Lib_fpga::path_count(io), 4);
    const T_STA_rec* p = find(io, 6 * 512 + 1, 5 * 512 + 5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->d, (Tarr{2, 5, -1}));
    EXPECT_EQ(p->n_from_type, ibf_word);
    EXPECT_EQ(p->n_from_clk_inp, 0);
    EXPECT_EQ(p->del, plus(plus(dl(200, 230), arc(5, 5, 1)), db().del_IBF.val));

    p = find(io, 3 * 512 + 1, 10 * 512 + 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->clk_ref, -1);
    EXPECT_EQ(p->n_to_outpin, 0);
    EXPECT_EQ(p->n_to_clk_inp, 0);
    EXPECT_EQ(p->n_from_clk_inp, 9);
    EXPECT_EQ(p->d, (Tarr{2, 1, -1}));
    // from a pad search: launch delay but no scaling and no clock correction
    EXPECT_EQ(p->del, plus(plus(dl(300, 310), arc(10, 1, 1)), clk_to_q1()));

    p = find(io, 11 * 512, 13 * 512 + 5);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->loop);
    EXPECT_EQ(p->d, (Tarr{4, 5, 5, 5, -4}));
    EXPECT_EQ(p->n_from_type, 0);

    p = find(io, 14 * 512, 15 * 512 + 5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->d, (Tarr{2, 5, -3}));
    EXPECT_EQ(p->n_from_clk_inp, 0);

    // the cross-clock and the falling-edge pairs are in neither array, but
    // in the final run's path list
    EXPECT_EQ(find(clk, 2 * 512 + 1, 8 * 512 + 5), nullptr);
    EXPECT_EQ(find(clk, 2 * 512 + 1, 9 * 512 + 5), nullptr);
    EXPECT_EQ(find(io, 2 * 512 + 1, 8 * 512 + 5), nullptr);
    EXPECT_EQ(find(io, 2 * 512 + 1, 9 * 512 + 5), nullptr);
    const std::string pathes = read_file(dir.path() + "/out.pathes");
    EXPECT_NE(pathes.find(": Path from Q of Net 2_1 to D-Input of Component 8/D1 Delay: "), std::string::npos)
        << pathes;
    EXPECT_NE(pathes.find(": Path from Q of Net 2_1 to D-Input of Component 9/D1 Delay: "), std::string::npos);
    EXPECT_NE(pathes.find(": Path from Q of Net 2_1 to D-Input of Component 3/D1 Delay: "), std::string::npos);
    EXPECT_EQ(TestSupport::lines_of(pathes).size(), 3u) << pathes;
}

TEST_F(StaMixed, CrossClockAndFallingEdgeDelays) {
    make();
    con(8, 9, dl(90, 90));
    con(9, 9, dl(20, 20));
    Lib_fpga::T_STA_inp_arr paths(1);
    // the search itself, without the sort and the split
    {
        Console::Capture quiet;
        sdf->gen_sta(skew, clk, io, false, true);
    }
    for (int32_t to : {8, 9}) {
        Console::Capture cap;
        Lib_fpga::init_path_arr(paths);
        for (const auto& l : lines) rec(l.first).p_STA_minmax_arr.reset();
        Fpga_sdf::state.netref_STA_arr.assign(100, 0);
        Hash::init_bool_hash(Newnet::state.endnetindex);
        sdf->Get_delay_from_D_L(to == 8 ? 7 * 512 + 1 : 512 + 1, 9, to, 1, paths);
        ASSERT_EQ(Lib_fpga::path_count(paths), 1) << to;
        const T_delay data = plus(plus(dl(200, 230), arc(to, 5, 1)), clk_to_q1());
        if (to == 8) {
            // another clock net: not scaled, no correction
            EXPECT_EQ(paths[1].del, data);
        } else {
            // the falling edge hangs on the same driver: scaled and corrected
            EXPECT_EQ(paths[1].del, minus(plus(scaled(data, 0.8), dl(50, 50)), dl(20, 20)));
        }
        EXPECT_EQ(Fpga_sdf::state.netref_STA_arr[0], 0);
    }
}

// LUT 4 after launching flip-flop 2 feeds three capturing flip-flops: the
// first search walks it, the other two complete their paths from its memo.
TEST_F(StaTest, SharedConeIsWalkedOnceAndCompletedFromTheMemo) {
    add(1, bufg_word, 3, {16}, {{2 * 512 + 9, 3 * 512 + 9, 5 * 512 + 9, 6 * 512 + 9}});
    ff(2, 512 + 1, 16);
    ff(3, 512 + 1, 4 * 512 + 1);
    lut(4, 2 * 512 + 1);
    ff(5, 512 + 1, 4 * 512 + 1);
    ff(6, 512 + 1, 4 * 512 + 1);
    build({512 + 1});
    for (int32_t L : {3, 5, 6}) con(L, 5, dl(200, 230));
    con(4, 5, dl(150, 160));
    for (int32_t L : {2, 3, 5, 6}) con(L, 9, dl(50, 50));
    con(5, 9, dl(60, 60));
    run();
    // one walked path, then the fastest and the slowest memo entry (the same
    // candidate) for each of the two later searches
    ASSERT_EQ(Lib_fpga::path_count(clk), 5);
    const auto& memo = rec(4).p_STA_minmax_arr;
    ASSERT_GE(memo.size(), 2u);
    EXPECT_TRUE(memo[1].STA_calculated);
    EXPECT_EQ(memo[1].Q.min.ref, 2 * 512 + 1);
    EXPECT_EQ(memo[1].Q.min.d, (Tarr{2, 5, -1}));
    EXPECT_EQ(memo[1].I.min.ref, 0);
    const T_delay cone = plus(dl(150, 160), arc(4, 5, 1));
    EXPECT_EQ(memo[1].Q.del_minmax.min_n, cone);
    EXPECT_EQ(memo[1].Q.del_minmax.max_n, cone);
    EXPECT_EQ(memo[1].Q.del_minmax.min, cone.rise);
    EXPECT_EQ(memo[1].Q.del_minmax.max, cone.fall);

    const T_STA_rec* walked = find(clk, 2 * 512 + 1, 3 * 512 + 5);
    ASSERT_NE(walked, nullptr);
    const T_delay seg = plus(dl(200, 230), arc(3, 5, 1));
    EXPECT_EQ(walked->del, scaled(plus(plus(seg, cone), clk_to_q1()), 0.8));
    // memo records: the prefix list joined to the memo list, the data part not
    // scaled, the clock correction applied
    int found = 0;
    for (int32_t i = 1; i <= 5; ++i) {
        const T_STA_rec& p = clk[static_cast<size_t>(i)];
        if (p.n_to_ref != 5 * 512 + 5) continue;
        ++found;
        EXPECT_EQ(p.d, (Tarr{3, 5, 5, -1}));
        EXPECT_EQ(p.n_from_clk_inp, 9);
        EXPECT_EQ(p.del, minus(plus(plus(plus(seg, cone), clk_to_q1()), dl(50, 50)), dl(60, 60)));
    }
    EXPECT_EQ(found, 2);
}

// A ladder of 40 levels of two LUTs, each fed by both LUTs of the level
// below: 2^40 paths that the memo walks in linear time.
TEST_F(StaTest, ReconvergentLadderGivesTheLongestPathComputedLevelByLevel) {
    Fpga_generic::options._skew_factor = 1.0;
    const int32_t levels = 40;
    auto at = [](int32_t level, int32_t k) { return 10 + 2 * level + k; };  // LUT line
    const int32_t cap = at(levels, 1) + 1;
    add(1, bufg_word, 3, {16}, {{2 * 512 + 9, cap * 512 + 9}});
    ff(2, 512 + 1, 16);
    for (int32_t level = 1; level <= levels; ++level)
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t a = level == 1 ? 2 * 512 + 1 : at(level - 1, 0) * 512 + 1;
            const int32_t b = level == 1 ? 2 * 512 + 1 : at(level - 1, 1) * 512 + 1;
            lut(at(level, k), a, b);
        }
    ff(cap, 512 + 1, at(levels, 0) * 512 + 1);
    build({512 + 1});
    // longest arrival at each LUT output, by hand level after level
    std::map<int32_t, int64_t> best{{2, 0}};
    for (int32_t level = 1; level <= levels; ++level)
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t L = at(level, k);
            const int32_t va = 10 + (L * 7) % 13, vb = 10 + (L * 5) % 11;
            con(L, 5, dl(va, va));
            con(L, 6, dl(vb, vb));
            const int32_t a = level == 1 ? 2 : at(level - 1, 0), b = level == 1 ? 2 : at(level - 1, 1);
            best[L] = std::max(best[a] + va + arc(L, 5, 1).rise[1], best[b] + vb + arc(L, 6, 1).rise[1]);
        }
    con(cap, 5, dl(33, 33));
    con(2, 9, dl(40, 40));
    con(cap, 9, dl(70, 70));
    run();
    const int64_t want = best[at(levels, 0)] + 33 + arc(cap, 5, 1).rise[1] + clk_to_q1().rise[1] + 40 - 70;
    int64_t longest = 0;
    for (int32_t i = 1; i <= Lib_fpga::path_count(clk); ++i)
        longest = std::max<int64_t>(longest, clk[static_cast<size_t>(i)].del.rise[1]);
    EXPECT_EQ(longest, want);
    // each LUT output walked once: a few records per level, not 2^40
    EXPECT_LT(Lib_fpga::path_count(clk), 8 * levels);
}

// A chain of 3000 LUTs between two registers: walked without recursion per
// element, one record with every input on the way.
TEST_F(StaTest, LongChainIsWalkedToItsStart) {
    const int32_t n = 3000;
    add(1, bufg_word, 3, {16}, {{2 * 512 + 9, (n + 3) * 512 + 9}});
    ff(2, 512 + 1, 16);
    for (int32_t k = 0; k < n; ++k) lut(3 + k, (k == 0 ? 2 : 2 + k) * 512 + 1);
    ff(n + 3, 512 + 1, (n + 2) * 512 + 1);
    build({512 + 1});
    run();
    ASSERT_EQ(Lib_fpga::path_count(clk), 1);
    const Tarr& d = clk[1].d;
    ASSERT_EQ(d[0], n + 2);
    EXPECT_EQ(d[static_cast<size_t>(n) + 2], -1);
    EXPECT_EQ(std::count(d.begin() + 1, d.end() - 1, 5), n + 1);
    EXPECT_EQ(Fpga_sdf::state.netref_STA_arr[0], 0);
}

TEST_F(StaTest, BrokenCopiedPrefixStopsTheRun) {
    // 3 takes input 5 from 4, whose input 6 is open
    add(3, ff_word, 0, {16, 16, 16, 16, 4 * 512 + 1, 16, 16, 16, 16});
    lut(4, 2 * 512 + 1, 0);
    lut(2, 16);
    build({});
    sdf->test_con_array(Tarr{2, 5, -1}, 3, 1);  // consistent: no stop
    Console::Capture cap;
    int code = 0;
    try {
        sdf->test_con_array(Tarr{3, 5, 6, -1}, 3, 7);
    } catch (const Caeconst::Stop& s) {
        code = s.code;
    }
    EXPECT_EQ(code, 5);
    EXPECT_EQ(cap.text(),
              "\nFATAL ERROR: SDF Path no 7 path: 5 6 -1 has error at index 2\nprogram finished with exit code: 5\n");
}

TEST_F(StaTest, NoPadsAndNoClocksLeaveThreeEmptyArrays) {
    lut(1, 16);
    build({});
    skew.assign(3, T_STA_rec{});
    skew[0].clk_ref = 2;
    EXPECT_EQ(run(true), "\n\n");  // the IO report's two empty lines
    for (const auto* a : {&skew, &clk, &io}) {
        EXPECT_EQ(a->size(), 1u);
        EXPECT_EQ(Lib_fpga::path_count(*a), 0);
    }
}

TEST_F(StaTest, BidirectionalPadIsSearchedFromItsOutputTwo) {
    // 3 is a bidirectional buffer (kind 7): its pad side input 3 is not followed
    add(1, bufg_word, 3, {16}, {{2 * 512 + 9}});
    ff(2, 512 + 1, 16);
    add(3, 0x40000007, -10, {2 * 512 + 1, 16, 4 * 512 + 1}, {{}, {}});
    lut(4, 2 * 512 + 1);
    build({512 + 1});
    run();
    std::vector<Tarr> lists;
    for (int32_t i = 1; i <= Lib_fpga::path_count(io); ++i) {
        const T_STA_rec& p = io[static_cast<size_t>(i)];
        EXPECT_EQ(p.n_to_clk_inp, 0);
        EXPECT_EQ(p.n_from_ref, 2 * 512 + 1);
        lists.push_back(p.d);
    }
    EXPECT_EQ(lists, (std::vector<Tarr>{{2, 1, -1}}));
}

}  // namespace
