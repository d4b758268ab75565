// The pre-route step machine on small placed designs: which elements its
// steps admit, the course of its 48 cycles, what it prints with and without
// the debug and verbose options, the space check for bridges and the
// duplicate test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "chip/fpga_generic_options.h"
#include "common/strings_.h"
#include "netlist/newnet.h"
#include "route_passes_fixture.h"
#include "support/netlist_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;

int32_t count_of(const std::vector<std::string>& v, const std::string& line) {
    return static_cast<int32_t>(std::count(v.begin(), v.end(), line));
}

struct PrestepTest : PassesTest {
    // Five drivers, each at the group position serving its sinks' class,
    // so that the design needs no bridge.
    void start_design() {
        const int32_t lut = kpe(1, 0);
        start_placed({{1, {lut, 0, 1}}, {2, {lut, 8, 1}}, {3, {lut, 8, 1}}, {4, {lut, 8, 1}}, {5, {lut, 8, 1}}},
                     {{1, 1, 2, 1}, {2, 1, 3, 2}, {3, 1, 4, 3}, {4, 1, 5, 4}},
                     {{1, {21, 21}}, {2, {25, 30}}, {3, {32, 27}}, {4, {36, 24}}, {5, {41, 33}}});
    }
    // Sites whose second layer is free, counted over the grid.
    int32_t free_second_layers() {
        int32_t n = 0;
        for (int32_t x = 1; x <= model->xsize; ++x)
            for (int32_t y = 1; y <= model->ysize; ++y)
                if (model->KPEpos(x, y)[1] == 0) ++n;
        return n;
    }
};

TEST_F(PrestepTest, AdmissionOfElementsToTheSteps) {
    // 1 plain logic, 2 fixed logic, 3 logic flagged as input buffer, 4 logic
    // with the output direction only, 5 an IO buffer element, 6 a hard block
    const int32_t lut = kpe(1, 0);
    start_placed({{1, {lut, 0, 1}},
                  {2, {lut, 8, 1}},
                  {3, {lut, 8, 1}},
                  {4, {lut, 8, 1}},
                  {5, {lut, 8, 1}},
                  {6, {lut, 8, 1}}},
                 {{1, 1, 2, 1}, {1, 1, 3, 1}, {1, 1, 4, 1}, {1, 1, 5, 1}, {1, 1, 6, 1}},
                 {{1, {21, 21}}, {2, {23, 21}}, {3, {25, 21}}, {4, {27, 21}}, {5, {29, 21}}, {6, {31, 21}}});
    rec(2).place_attrib = 3;
    rec(3).place_attrib = 0x100;
    rec(4).place_attrib = 0x200;
    rec(5).special_comp = -10;
    rec(6).special_comp = 5;
    const Tpos away{99, 99};
    for (int32_t e = 1; e <= 6; ++e) {
        rec(e).home_pos = away;
        rec(e).place_attrib |= 0x40;
        rec(e).p_I_out.resize(2);
        rec(e).p_I_out[0][0] = 1;
        rec(e).p_I_out[1][7] = 5;
    }
    // the first cycle sets home_pos; a value set after it stays
    bool later = false;
    Fpga_route::state.test_after_step = [&](int32_t step, Fpga_route::Tbridge_arr&) {
        if (step == 2 && R().route_cnt == 0) rec(1).home_pos = {7, 7};
        if (step == 2 && R().route_cnt > 0) later = true;
    };
    const Run r = run([&] { R().route_move_KPEs_x("unused"); });
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_TRUE(later);

    struct Expect {
        int32_t e;
        bool home;     // home_pos taken at step 1
        bool cleared;  // bit 0x40 and the output vectors cleared at step 30
    };
    const std::vector<Expect> cases = {
        {1, true, true}, {2, true, true}, {3, false, true}, {4, false, false}, {5, false, false}, {6, false, false},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.e);
        const Tpos home = rec(c.e).home_pos;
        if (c.e == 1)
            EXPECT_EQ(home, (Tpos{7, 7}));
        else
            EXPECT_EQ(home, c.home ? rec(c.e).place_pos : away);
        EXPECT_EQ((rec(c.e).place_attrib & 0x40) == 0, c.cleared);
        // step 31 counts the sinks again into the driver's vectors; 7 is no input used here
        EXPECT_EQ(rec(c.e).p_I_out[1][7] == 0, c.cleared);
    }
    // fixed and movable logic stay where they stand
    EXPECT_EQ(rec(2).place_pos, (Tpos{23, 21}));
    EXPECT_EQ(model->KPEpos(23, 21)[0], 2);
}

TEST_F(PrestepTest, CourseOfTheCyclesAndLevels) {
    start_design();
    std::vector<std::pair<int32_t, int32_t>> seen;  // (route_cnt, step) before the step's own changes
    int32_t cnt_before = 0;
    Fpga_route::state.test_after_step = [&](int32_t step, Fpga_route::Tbridge_arr&) {
        seen.emplace_back(cnt_before, step);
        cnt_before = R().route_cnt;
    };
    const Run r = run([&] { R().route_move_KPEs_x("unused"); });
    ASSERT_EQ(r.code, -1) << r.out;

    std::vector<std::pair<int32_t, int32_t>> expected;
    auto steps = [&](int32_t cycle, int32_t from, int32_t to) {
        for (int32_t s = from; s <= to; ++s) expected.emplace_back(cycle, s);
    };
    for (int32_t c = 0; c <= 33; ++c) steps(c, 1, 50), steps(c, 91, 100);
    steps(34, 1, 33);
    for (int32_t c = 35; c <= 45; ++c) steps(c, 1, 50), steps(c, 91, 100);
    steps(46, 1, 33);
    steps(47, 1, 72);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(R().route_cnt, 47);
    EXPECT_EQ(Fpga_route::state.level, 2);
    EXPECT_EQ(R().lev1_cnt, 0x3FFFFFFF);
    EXPECT_TRUE(Newnet::state.quiet);
}

TEST_F(PrestepTest, WithoutDebugOrVerboseOnlyTheBridgeCounts) {
    start_design();
    const int32_t usable = free_second_layers();
    const Run r = run([&] { R().route_move_KPEs_x("unused"); });
    ASSERT_EQ(r.code, -1) << r.out;
    const std::vector<std::string> expected = {"Number of usable Bridges using OUT2: " + std::to_string(usable),
                                               "Number of Bridges to insert: 0", "", ""};
    EXPECT_EQ(lines_of(r.out), expected) << r.out;
    // the column counts of free second layers, their total in entry 0
    const auto& cols = Fpga_route::state.x_unused_cnt;
    ASSERT_EQ(cols.size(), static_cast<size_t>(model->xsize) + 1);
    EXPECT_EQ(cols[0], usable);
    EXPECT_EQ(cols[21], model->ysize);  // (21, 21) holds layer 1 only
    EXPECT_EQ(Fpga_route::state.x_bridge_cnt.size(), cols.size());
}

TEST_F(PrestepTest, DebugRunPrintsFortyEightSummariesAndWritesTheDumps) {
    start_design();
    // the fan-in histogram the placement leaves behind, which the routing step reports
    model->Calc_FO_FI();
    model->print_FO_statistik(1, true);
    Fpga_generic::options._debug = true;
    Fpga_generic::options._verbose = true;  // as the option parser sets it with debug
    const TempDir dir("route_prestep_d");
    const std::string stem = dir.path() + "/d_00";
    const Run r = run([&] { R().route(stem); });
    ASSERT_EQ(r.code, -1) << r.out;
    const auto v = lines_of(r.out);
    for (int32_t c = 0; c <= 47; ++c) EXPECT_EQ(count_of(v, "Route_cnt: " + std::to_string(c)), 1) << c;
    EXPECT_EQ(count_of(v, "Route_cnt: 48"), 0);
    EXPECT_EQ(count_of(v, "1:0  2:0  3:0  4:0  5:0  6:0  7:0  8:0  "), 48);
    EXPECT_EQ(count_of(v, "Move_FO=1: 0    Move_FO>1: 0"), 48);
    EXPECT_EQ(count_of(v, "Merge SEQ"), 48);
    // step 99 comes only in the cycles of levels 0 and 1 that run to their end
    EXPECT_EQ(count_of(v, "Exchanges FO>1:     0    0    0"), 45);
    for (const char* suffix : {"_sym", "_pre_bridge", "_bridge"})
        EXPECT_TRUE(std::filesystem::exists(stem + suffix + ".prn")) << suffix;
    // the free second layers of step 51 by column, an empty column 1 among them
    EXPECT_EQ(count_of(v, " 1" + Strings_::frstr(model->ysize, 4)), 1) << r.out;
    EXPECT_EQ(count_of(v, "Number of usable Bridges using OUT2: " + std::to_string(free_second_layers())), 1);
}

TEST_F(PrestepTest, VerboseTables) {
    start_design();
    Fpga_generic::options._verbose = true;
    Fpga_generic::state.place_4cnt_arr = {0, 3, 1, 0, 12};
    Fpga_generic::state.FO_4cnt_arr = {0, 7, 0, 250, 1};
    Run r = run([&] { R().display_KPE_pos_stat(); });
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{"", "      P1      P2      P3      P4", "Number of Placements: ",
                                                         "       3       1       0      12", "Sum of FO: ",
                                                         "       7       0     250       1"}));
    // each sink input served by its driver's group position: 2 on input 1,
    // 3 on 2, 4 on 3, 5 on 4
    r = run([&] { R().display_cons_stat(); });
    const auto v = lines_of(r.out);
    ASSERT_EQ(v.size(), 4u) << r.out;
    EXPECT_EQ(v[1], "      I1      I2      I3      I4      I5      I6      I7      I8");
    EXPECT_EQ(v[2], "Number of Input Connections: ");
    EXPECT_EQ(v[3], "       1       1       1       1       0       0       0       0");

    r = run([&] { R().route_move_KPEs_x("unused"); });
    ASSERT_EQ(r.code, -1) << r.out;
    const auto w = lines_of(r.out);
    EXPECT_EQ(count_of(w, "Bridge statistics"), 1);
    EXPECT_EQ(count_of(w, "x-pos Bridges  Flexbridge  fr.Pos.  Diff.    Diff all"), 1);
    // column 21 holds one layer-1 element: all its sites have a free second layer
    const int32_t rows = model->ysize;
    EXPECT_EQ(count_of(w, "  21       0       0" + Strings_::frstr(rows, 8) + Strings_::frstr(rows, 12) +
                              Strings_::frstr(rows, 8)),
              1);
    // the position table at step 51 and at the end
    EXPECT_EQ(count_of(w, "Number of Placements: "), 2);
    EXPECT_EQ(count_of(w, "Number of Input Connections: "), 1);
    // the symmetric placement ends with the same table over its own counts
    // (last: it moves elements)
    r = run([&] { R().sym_place_pos(); });
    auto u = lines_of(r.out);
    ASSERT_GE(u.size(), 6u) << r.out;
    std::string counts;
    for (size_t k = 1; k <= 4; ++k) counts += Strings_::frstr(Fpga_generic::state.place_4cnt_arr[k], 8);
    EXPECT_EQ(u[u.size() - 4], "Number of Placements: ");
    EXPECT_EQ(u[u.size() - 3], counts);
    EXPECT_NE(counts, "       3       1       0      12");
    // without verbose none of the tables
    Fpga_generic::options._verbose = false;
    r = run([&] {
        R().display_KPE_pos_stat();
        R().display_cons_stat();
    });
    EXPECT_EQ(r.out, "");
}

TEST_F(PrestepTest, BridgesBeyondTheFreeSecondLayersStop) {
    for (const int32_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        TearDown();
        SetUp();
        start_design();
        const int32_t usable = free_second_layers();
        int32_t last_step = 0;
        // candidates stand in for the demand: as many as there are free sites, or one more
        Fpga_route::state.test_after_step = [&](int32_t step, Fpga_route::Tbridge_arr& c) {
            last_step = step;
            if (step == 53) {
                c.assign(static_cast<size_t>(usable + extra) + 1, Fpga_route::Tbridge{1, 0, 0, 1, {21, 21}});
                c[0].netindex = usable + extra;
            }
            if (step == 54) c.assign(1, Fpga_route::Tbridge{});  // nothing left to score or insert
        };
        const Run r = run([&] { R().route_move_KPEs_x("unused"); });
        const auto v = lines_of(r.out);
        ASSERT_GE(v.size(), 3u) << r.out;
        EXPECT_EQ(count_of(v, "Number of Bridges to insert: " + std::to_string(usable + extra)), 1) << r.out;
        if (extra == 0) {
            EXPECT_EQ(r.code, -1) << r.out;
            EXPECT_EQ(last_step, 72);
        } else {
            EXPECT_EQ(r.code, 4);
            EXPECT_EQ(last_step, 53);
            ASSERT_GE(v.size(), 4u);
            EXPECT_EQ(v[v.size() - 3], "");
            EXPECT_EQ(v[v.size() - 2], "FATAL ERROR: Not enough space for Bridges");
        }
    }
}

TEST_F(PrestepTest, DesignWithoutLogicReturnsAtOnce) {
    // only an IO buffer element, a hard block and logic with the output direction alone
    const int32_t lut = kpe(1, 0);
    start_placed({{1, {lut, 0, 1}}, {2, {lut, 8, 1}}, {3, {lut, 8, 1}}}, {{1, 1, 2, 1}, {1, 1, 3, 1}},
                 {{1, {21, 21}}, {2, {23, 21}}, {3, {25, 21}}});
    rec(1).special_comp = -10;
    rec(2).special_comp = 5;
    rec(3).place_attrib = 0x200;
    int32_t steps = 0;
    Fpga_route::state.test_after_step = [&](int32_t, Fpga_route::Tbridge_arr&) { ++steps; };
    const Run r = run([&] { R().route_move_KPEs_x("unused"); });
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(R().route_cnt, 0);
    EXPECT_TRUE(Newnet::state.quiet);
}

TEST_F(PrestepTest, DuplicateTest) {
    struct Case {
        const char* what;
        int32_t input12;  // reference on input 12
        int32_t pin;      // input whose weight is set
        int32_t out;      // output whose vector holds it
        int32_t weight;
        int32_t max_weight;
        bool duplicate;
    };
    const std::vector<Case> cases = {
        {"heavy data input", 0, 3, 1, 7, 9, true},
        {"exactly two thirds", 0, 3, 1, 6, 9, false},
        {"two thirds truncated", 0, 8, 1, 7, 10, true},  // 20 div 3 = 6
        {"heavy on the second output", 0, 1, 2, 7, 9, true},
        {"control input 9 does not count", 0, 9, 1, 100, 9, false},
        {"input 12 in use", 1 * 512 + 1, 3, 1, 7, 9, false},
        {"input 12 constant 0", 16, 3, 1, 7, 9, true},
        {"input 12 constant 1", static_cast<int32_t>(0x80000010u), 3, 1, 7, 9, true},
        {"no weight at all", 0, 3, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::vector<Conn> conns{{1, 1, 2, 1}};
        start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 14, 2}}}, conns, {{1, {21, 21}}, {2, {23, 21}}});
        Newnet::netline_of(net(), 2)[12] = c.input12;
        model->max_global_weight = c.max_weight;
        auto& w = rec(2).p_weight_out;
        w.resize(3);
        w[0][0] = 2;
        w[static_cast<size_t>(c.out)][static_cast<size_t>(c.pin)] = c.weight;
        EXPECT_EQ(R().Test_duplicate(2), c.duplicate);
    }
    // fewer than twelve inputs: only the weights decide
    TearDown();
    SetUp();
    start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 1}}, {{1, {21, 21}}, {2, {23, 21}}});
    model->max_global_weight = 3;
    rec(2).p_weight_out.resize(2);
    rec(2).p_weight_out[0][0] = 1;
    rec(2).p_weight_out[1][5] = 3;
    EXPECT_TRUE(R().Test_duplicate(2));
}

}  // namespace
