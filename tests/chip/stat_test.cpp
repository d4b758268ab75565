/*
 * Feeds small hand-made netlists to the chip model and checks the figures and console text it
 * derives: size and area factors, the least number of KPEs, fan-in and fan-out histograms,
 * multiplexer use, carry lists and distance tables. A test typically lays out elements, creates
 * the model, sets counts directly in the element records, and runs a report under a console
 * capture. Many results also land in the shared Fpga_generic::state, where they are checked next
 * to the text and where a later report can pick them up. Expected stops are caught by stop_code,
 * with -1 meaning that the run went through.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chip/chip_fixture.h"
#include "chip/fpga_generic_size.h"
#include "common/console.h"
#include "netlist/_lib_fpga_device.h"

namespace {

using namespace TestSupport;
using Fpga_generic::state;

struct StatTest : ChipTest {
    // Gives element e the fan-out counts of its outputs.
    void fan_out(int32_t e, const std::vector<int32_t>& fo) {
        // Slot 0 holds the number of outputs, and output o keeps its fan-out in tab[o][0].refline.
        // The list {3, 0} thus gives 2, 3, 0 down the slots.
        auto& tab = rec(e).p_netline_arr;
        tab.resize(fo.size() + 1);
        tab[0][0].refline = static_cast<int32_t>(fo.size());
        for (size_t o = 0; o < fo.size(); ++o) tab[o + 1][0].refline = fo[o];
    }
    // The counts are set without regard to the wiring. A special value other than 0 takes the
    // element out of the logic cell statistics.
    void fan_in(int32_t e, int32_t fi, int32_t fi_comb, int32_t special = 0) {
        rec(e).FI = fi;
        rec(e).FI_comb = fi_comb;
        rec(e).special_comp = special;
    }
};

// ---- size report ----

struct SizeTest : StatTest {
    void SetUp() override {
        StatTest::SetUp();
        // Elements 1 to 3 give an OR and a D each; element 4 fills both halves with AND, OR and
        // DRS. That makes 4 OR + 1 AND = 5 and 3 D + 1 DRS = 4, the sums in the report. The T_gen
        // element adds nothing to either table.
        store = build_net({{1, {kpe(1, 1), 8}}, {2, {kpe(1, 1), 8}}, {3, {kpe(1, 1), 8}},
                           {4, {kpe(2, 0, 1, 4), 8}}, {5, {T_gen, 2}}},
                          {}, 6);
        auto& m = create();
        // Needed and available counts are equal, the largest design that still passes; the tests
        // below raise one side to cross the limit.
        m.KPE_cnt = m.KPEsize = 4;
        m.Pin_cnt = m.IOsize = 2;
        m.xsize = 4;
        m.ysize = 3;
        state.FI_average = state.FI_comb_aver = 1;
        state.FO_average = 8;  // area factor 3
    }
    std::string run() {
        Console::Capture cap;
        model->print_size();
        return cap.text();
    }
};

TEST_F(SizeTest, KindTableAndExactFit) {
    EXPECT_EQ(run(),
              "\nKPE Component Statistics:\n"
              "          OR         4        80%\n"
              "         AND         1        20%\n"
              "              --------\n"
              "Sum of COMB:         5\n"
              "\n"
              "           D         3        75%\n"
              "         DRS         1        25%\n"
              "              --------\n"
              "Sum of SEQ:          4\n"
              "\n"
              "Sum of all:          9\n");
    EXPECT_EQ(state.cut_mode, 1);
    EXPECT_EQ(state.additional_space, 0);
    EXPECT_EQ(state.critical_factor, 3.0);
    EXPECT_DOUBLE_EQ(state.place_area_factor, 3.0);
}

TEST_F(SizeTest, DenseDesignGetsExtraArea) {
    model->KPE_cnt = model->KPEsize = 100;
    state.FO_average = 9;  // area factor 3.5
    EXPECT_NE(run().find("\nAdditional Area due to KPE mix: 5"), std::string::npos);
    EXPECT_EQ(state.cut_mode, 2);
    EXPECT_EQ(state.additional_space, 5);

    // Never more than the device holds.
    const auto& dev = Lib_fpga::RUZI1Z[1];
    // Two cells are left free, so the extra area wanted for a fan-out of 20 is cut to 2.
    model->KPE_cnt = model->KPEsize = dev.xsize * dev.ysize - 2;
    state.FO_average = 20;
    run();
    EXPECT_EQ(state.additional_space, 2);
}

TEST_F(SizeTest, FactorsAndDebugBlock) {
    Fpga_generic::options._verbose = true;
    Fpga_generic::options._debug = true;
    // With this option off the 100 set below is still printed as FI_comb_average but stays out of
    // the factors.
    Fpga_generic::options._use_CP_en_clk = false;
    state.FI_average = 2;
    state.FI_comb_aver = 100;  // not used without the CP lines
    model->KPE_out1_cnt = 2;
    model->KPE_out12_cnt = 1;
    const std::vector<std::string> l = lines_of(run());
    ASSERT_EQ(l.size(), 23u);
    EXPECT_EQ(l[15], "Number of KPEs on layer    1 / 2:      2 / 0");
    EXPECT_EQ(l[16], "Number of KPEs using layer 1 + 2:      1");
    EXPECT_EQ(l[17], "Number of needed KPEs        / available KPEs:         4 / 4");
    EXPECT_EQ(l[18], "Number of needed IO-Pins     / available IO-Pins:      2 / 2");
    EXPECT_EQ(l[19], "ChipSize:     X: 4  Y: 3");
    // 3 of 4 cells used: 0.75 x 0.7 x (4 / 30000 + 1); (0.53 + 3 + 0) x 2
    EXPECT_EQ(l[21], " FI_average:   2.00     FI_comb_average: 100.00     FI_place_factor:   0.53     KPE_place_factor:   0.00");
    // The sum uses the unrounded 0.52507: 3.52507 x 2 gives 7.05, where the printed 0.53 would
    // give 7.06.
    EXPECT_EQ(l[22], " place_area_factor:   7.05");
}

TEST_F(SizeTest, TooSmallStops) {
    // The unary plus turns the lambdas into plain function pointers; without it their types differ
    // and the braced list has no common element type.
    for (auto set : {+[](Fpga_generic::TFPGA_generic& m) { m.KPE_cnt = 5; },
                     +[](Fpga_generic::TFPGA_generic& m) { m.Pin_cnt = 3; }}) {
        // Both counts go back to the exact fit first, so the second round fails on its pins alone
        // and not on the KPEs of the first.
        model->KPE_cnt = 4;
        model->Pin_cnt = 2;
        set(*model);
        Console::Capture cap;
        EXPECT_EQ(stop_code([&] { model->print_size(); }), 1);
        const std::string t = cap.text();
        EXPECT_NE(t.find("Sum of all:          9\n\n\nNumber of KPEs on layer"), std::string::npos) << t;
        EXPECT_NE(t.find("ChipSize:     X: 4  Y: 3\n\nFPGA too small for circuit!\nprogram finished with exit code: 1"),
                  std::string::npos)
            << t;
    }
}

// The fewest KPEs a mapped design occupies: elements that need both halves
// one each, the others at least in pairs, half-2 elements never two in one
// KPE; registers beside an IO buffer may leave for the IO cell.
TEST_F(StatTest, KPEsNeededAtLeast) {
    const int32_t a = 1 * 512;  // an input from element 1
    const int32_t io = static_cast<int32_t>(0x40000000u | 1u);
    struct Case {
        const char* what;
        std::map<int32_t, std::pair<int32_t, std::vector<int32_t>>> lines;
        int32_t least;
    };
    // The figures follow from whole elements plus the larger of the half-2 count and half the
    // shareable elements, rounded up. Three shareable ones give 2. In the third case four elements
    // each need a whole KPE, the last because its inputs 0 and 4 lie in different groups. Two
    // half-2 elements and one half-1 give 2, as the half-1 element joins one of them.
    const std::vector<Case> cases = {
        {"two half-1 elements share", {{1, {kpe(1, 0), {}}}, {2, {kpe(1, 0), {}}}}, 1},
        {"three round up", {{1, {kpe(1, 0), {}}}, {2, {kpe(1, 0), {}}}, {3, {kpe(0, 1), {}}}}, 2},
        {"both halves, whole kinds, both input groups",
         {{1, {kpe(1, 0, 1, 0), {}}}, {2, {kpe(7, 0), {}}}, {3, {kpe(0, 0, 14, 0), {}}},
          {4, {kpe(1, 0), {a, 0, 0, 0, a, 0, 0, 0}}}},
         4},
        {"half-2 elements each their own KPE", {{1, {kpe(0, 0, 1, 0), {}}}, {2, {kpe(0, 0, 0, 1), {}}}, {3, {kpe(1, 0), {}}}},
         2},
        {"a register beside an IO buffer is left out",
         {{1, {io, {}}}, {2, {kpe(0, 1), {a}}}, {3, {kpe(0, 1), {}}}, {4, {kpe(7, 0), {}}}}, 2},
        {"other lines count nothing", {{1, {T_gen, {}}}, {2, {kpe(1, 0), {}}}}, 1},
    };
    for (const Case& c : cases) {
        word_lines(c.lines);
        EXPECT_EQ(Fpga_generic::KPE_needed_least(*model), c.least) << c.what;
    }
}

// The count after mapping stops a design the device cannot hold, with the
// line and code of the size report.
TEST_F(StatTest, DesignBeyondTheDeviceStopsAfterMapping) {
    const int32_t sites = Lib_fpga::RUZI1Z[1].KPE_size;
    std::map<int32_t, std::pair<int32_t, std::vector<int32_t>>> lines;
    // Kind 7 takes a whole KPE, so this fills the device exactly and leaves no free half for the
    // one element added later.
    for (int32_t L = 1; L <= sites; ++L) lines[L] = {kpe(7, 0), {}};
    word_lines(lines);
    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { Fpga_generic::check_KPE_count_after_map(*model); }), -1) << cap.text();
    lines[sites + 1] = {kpe(1, 0), {}};
    word_lines(lines);
    EXPECT_EQ(stop_code([&] { Fpga_generic::check_KPE_count_after_map(*model); }), 1);
    // The capture spans both calls, so the exact comparison also shows that the fitting design
    // printed nothing.
    EXPECT_EQ(cap.text(), "\nNumber of needed KPEs        / available KPEs:     20481 / 20480   (at least, after "
                          "mapping)\n\nFPGA too small for circuit!\nprogram finished with exit code: 1\n");
}

// ---- fan-out and fan-in ----

struct FanTest : StatTest {
    void SetUp() override {
        StatTest::SetUp();
        store = build_net({{1, {kpe(1, 0), 8, 2}}, {2, {kpe(1, 0), 8}}, {3, {kpe(1, 0), 8}}, {4, {kpe(1, 0), 8}},
                           {5, {5, 0}}},
                          {}, 5);
        create();
        // The connected outputs have fan-outs 3, 1 and 1, five connections in total. The second
        // output of element 1 has none and is counted apart, in FO_stat[0].
        fan_out(1, {3, 0});
        fan_out(2, {1});
        fan_out(3, {1});
        fan_in(1, 2, 2);
        fan_in(2, 1, 0);
        fan_in(3, 3, 1);
        fan_in(4, 0, 0);
    }
};

TEST_F(FanTest, Histograms) {
    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    model->print_FO_statistik(0, false);
    // Zero counts stay out of the averages: fan-in is (2 + 1 + 3) / 3 = 2, and the combinatorial
    // part is (2 + 1) / 2 = 1.5, with elements 2 and 4 left out. The fan-out 5 / 3 is expected as
    // 1.66 in the text, while the state keeps the full value.
    EXPECT_EQ(cap.text(),
              "\nFanOut statistics:\n"
              "FO:      1 count:      2   66.7 %      connect count:      2   40.0 %  cumulated:      2   40.0 %\n"
              "FO:      3 count:      1   33.3 %      connect count:      3   60.0 %  cumulated:      5  100.0 %\n"
              "Number of Outputs:     3\n"
              "Average FanOut:     1.66\n"
              "\nFanIn statistics:\n"
              "FI:      1 count:      1   33.3 %      connect count:      1   16.7 %  cumulated:      1   16.7 %\n"
              "FI:      2 count:      1   33.3 %      connect count:      2   33.3 %  cumulated:      3   50.0 %\n"
              "FI:      3 count:      1   33.3 %      connect count:      3   50.0 %  cumulated:      6  100.0 %\n"
              "Number of Inputs:     3\n"
              "Average FanIn:     2.00\n"
              "\nFanIn statistics only combinatorial part:\n"
              "FI:      1 count:      1   50.0 %      connect count:      1   33.3 %  cumulated:      1   33.3 %\n"
              "FI:      2 count:      1   50.0 %      connect count:      2   66.7 %  cumulated:      3  100.0 %\n"
              "Number of Inputs:     2\n"
              "Average FanIn for comb inputs:     1.50\n");
    EXPECT_EQ(state.FO_stat[0], 1);
    EXPECT_DOUBLE_EQ(state.FI_comb_aver, 1.5);
}

TEST_F(FanTest, SilentAndRepeatedReports) {
    {
        Console::Capture cap;
        // Silent mode drops the text only; the averages are still computed for later users of the
        // state.
        model->print_FO_statistik(0, true);
        EXPECT_EQ(cap.text(), "");
        EXPECT_DOUBLE_EQ(state.FO_average, 5.0 / 3);
        EXPECT_DOUBLE_EQ(state.FI_average, 2.0);
    }
    // Mode 2 keeps the histograms; without verbose the combinational part is not printed.
    fan_in(4, 6, 0);
    Console::Capture cap;
    model->print_FO_statistik(2, false);
    EXPECT_EQ(cap.text().find("combinatorial"), std::string::npos);
    // Element 4 now has a fan-in of 6, and a new count would give 12 / 4 = 3.00. The old 2.00
    // shows that the histograms were not rebuilt.
    EXPECT_NE(cap.text().find("Average FanIn:     2.00\n"), std::string::npos);
    // Fan-in beyond the table counts in its last entry.
    fan_in(4, 600, 700);
    // Mode 0 counts afresh, and both 600 and 700 end up in entry 512.
    model->FanInOut_Statistik(0);
    EXPECT_EQ(state.FI_stat[512], 1);
    EXPECT_EQ(state.FI_comb_stat[512], 1);
}

TEST_F(FanTest, EmptyDesignStops) {
    // The fan-outs from SetUp stay in place, so it is the missing fan-in that makes the design
    // count as empty. The message appears in silent mode too.
    for (int32_t e = 1; e <= 3; ++e) fan_in(e, 0, 0);
    for (bool silent : {true, false}) {
        Console::Capture cap;
        EXPECT_EQ(stop_code([&] { model->print_FO_statistik(0, silent); }), 3);
        EXPECT_NE(cap.text().find("FATAL ERRROR: design is empty\n"), std::string::npos);
    }
}

TEST_F(FanTest, NothingToAverage) {
    // Element 1 keeps one input, which avoids the stop for an empty design. With no connected
    // output and no combinatorial input, both averages have to come out as 0 instead of dividing
    // by zero.
    for (int32_t e = 1; e <= 3; ++e) {
        fan_out(e, {0});
        fan_in(e, e == 1 ? 1 : 0, 0);
    }
    Fpga_generic::options._debug = true;
    Console::Capture cap;
    model->print_FO_statistik(0, false);
    EXPECT_EQ(state.FO_average, 0.0);
    EXPECT_EQ(state.FI_comb_aver, 0.0);
    EXPECT_NE(cap.text().find("Number of Outputs:     0\nAverage FanOut:      . 0\n"), std::string::npos) << cap.text();
}

TEST_F(FanTest, HighFanOutNets) {
    Console::Capture cap;
    model->print_FO_max_statistik(4);
    EXPECT_EQ(cap.text(), "");
    // The limit is inclusive, so nets with a fan-out of exactly 1 are listed; the unconnected
    // second output of element 1 is not. With no net at the limit, as for 4 above, even the
    // heading is left out.
    model->print_FO_max_statistik(1);
    EXPECT_EQ(cap.text(), "\nnets with FO of more then 1:\nnet: 1_1   FO: 3\nnet: 2_1   FO: 1\nnet: 3_1   FO: 1\n");
}

TEST_F(FanTest, LogicCellInputs) {
    fan_in(1, 1, 0);
    fan_in(2, 4, 0);
    fan_in(3, 4, 0);
    fan_in(4, 2, 0, 1);  // not a logic cell
    Console::Capture cap;
    model->print_KPE_FI_statistik();
    // Element 4 is left out, hence 1 + 4 + 4 = 9 inputs over 3 cells. Rows run up to the highest
    // fan-in, 4, and include those without cells.
    EXPECT_EQ(cap.text(),
              "\nKPE input statistics:\n"
              "Fanin:  1 count:      1   KPE %: 33.3\n"
              "Fanin:  2 count:      0   KPE %:  0.0\n"
              "Fanin:  3 count:      0   KPE %:  0.0\n"
              "Fanin:  4 count:      2   KPE %: 66.7\n"
              "Average:  3.00\n"
              "Number of Netlist Components:     3\n"
              "Number of Inputs:     9\n\r\n");
    EXPECT_EQ(state.IN_stat[0], 4);

    fan_in(1, 25, 0);
    model->KPE_Input_Statistik();
    EXPECT_EQ(state.IN_stat.size(), 20u);
    // A fan-in of 25 exceeds the table and counts in its last entry.
    EXPECT_EQ(state.IN_stat[19], 1);

    for (int32_t e = 1; e <= 3; ++e) fan_in(e, 0, 0);
    cap.clear();
    // Without inputs this report ends after its heading, whereas print_FO_statistik stops the
    // program.
    model->print_KPE_FI_statistik();
    EXPECT_EQ(cap.text(), "\nKPE input statistics:\n");
}

// ---- multiplexers, carry lists, distance tables ----

TEST_F(StatTest, MultiplexerUsage) {
    store = build_net({{1, {kpe(1, 0), 8}}}, {}, 2);
    auto& m = create();
    m.xsize = m.ysize = 2;
    // The fabric tables are set up for the 2 x 2 grid before single entries are marked as used.
    Fpga_generic::init_all_KPE_inp_pos_SBs(2, 2);
    Fpga_generic::init_all_OUTMUX(2, 2);
    auto& f = state.fabric;
    f.KPE_inp_pos(1, 1).inp[3].net = {1, 1};
    f.KPE_inp_pos(2, 2).inp[12].net = {1, 1};
    f.nets_SB_arr(1, 1)[5][2].net = {1, 1};  // a big switch box
    f.nets_SB_arr(1, 1)[5][2].conf_sb_drive = 3;
    f.nets_SB_arr(0, 0)[1][0].net = {1, 1};  // a small one
    f.KPE_OUTMUX_arr(2, 2)[9].KPEplane = 9;
    Console::Capture cap;
    m.analyze_used_mux();
    const std::vector<std::string> l = lines_of(cap.text());
    ASSERT_EQ(l.size(), 12u) << cap.text();
    // Four cells with 12 input multiplexers each give 48, and the two marked ones are 4.2 %. The
    // columns below count by input number, here 3 and 12.
    EXPECT_EQ(l[1], "INMUX used: 2 of 48 ( 4.2 %)");
    EXPECT_EQ(l[2], "     1       2       3       4       5       6       7       8       9      10      11      12  ");
    EXPECT_EQ(l[3], "       0       0       1       0       0       0       0       0       0       0       0       1");
    EXPECT_EQ(l[5], "OUTMUX used: 1 of 8 (12.5 %)");
    EXPECT_EQ(l[7], "    SB_BIG_MUX used: 1 of 540 ( 0.2 %)    SB_SML_MUX used: 1 of 540 ( 0.2 %)");
    EXPECT_EQ(l[8], "      0       1       2       3       4           0       1       2       3       4 ");
    EXPECT_EQ(l[9], "       1       0       0       0       0           0       0       1       0       0");
    EXPECT_EQ(l[10], "     SB_DRIVE used: 1 of 432 ( 0.2 %)");
    EXPECT_EQ(l[11], "       0       0       1       0       0");
    const auto& c = state.mux;
    EXPECT_EQ(c.SB_mux_cnt_all, 1080);
    EXPECT_EQ(c.INMUX_cnt_arr[3], 1);
    EXPECT_EQ(c.SB_big_drive_arr[-1], 1);

    // Unused: no OUTMUX and no drive lines.
    f.nets_SB_arr(1, 1)[5][2].conf_sb_drive = -1;
    // A KPEplane of 0 marks the output multiplexer as unused, as -1 does for the switch box drive.
    f.KPE_OUTMUX_arr(2, 2)[9].KPEplane = 0;
    cap.clear();
    m.analyze_used_mux();
    EXPECT_EQ(lines_of(cap.text()).size(), 8u);
    EXPECT_EQ(state.mux.SB_chmux_cnt_all, 432);  // kept from the last count
}

TEST_F(StatTest, CarryComponentsOutsideAdders) {
    store = build_net({{1, {kpe(13, 0), 8}}, {2, {kpe(2, 1), 8}}, {3, {kpe(33, 0), 8}}, {4, {kpe(2, 0), 8}}},
                      {{2, 1, 4, 1}}, 5);
    auto& m = create();
    for (int32_t e = 1; e <= 4; ++e) rec(e).special_comp = 0;
    // Entry 0 is the length of the list, followed by the element numbers. The single chain below
    // likewise starts with its length and holds elements 1 and 2.
    state.CARRY_arr = {4, 1, 2, 3, 4};
    m.adder_chains = {{1, 2}, {2, 1, 2}};
    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    m.list_not_ADDF();
    // Elements 2 and 4 are of the AND kind and so not full adders, whether in a chain or not. The
    // second report asks only for chain membership and names 3 and 4, so element 4 appears in
    // both.
    EXPECT_EQ(cap.text(),
              "      2 C_AND/D/// not FADD FO: 1\n"
              "      4 C_AND//// not FADD FO: 0\n"
              "Number of Components from CARRY4 not mapped as FADD: 2\n");
    cap.clear();
    m.list_carry_not_adder_chain();
    EXPECT_EQ(cap.text(),
              "      3 C_CY//// not in adderchain\n"
              "      4 C_AND//// not in adderchain\n"
              "Number of Components from CARRY4 not in adder_chain: 2\n");
}

TEST_F(StatTest, DistanceTables) {
    auto& m = create();
    m.xsize = 3;
    m.ysize = 2;
    Fpga_utils::Tarr list;
    m.init_statistic(list);
    EXPECT_EQ(list, Fpga_utils::Tarr(15, 0));
    list = {3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Console::Capture cap;
    // Mode 1 turns the list in place into sums from each entry to the end: 3 + 2 + 1 = 6, 2 + 1 =
    // 3, 1.
    m.display_statistic_2(list, 1);
    EXPECT_EQ(list, (Fpga_utils::Tarr{6, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(cap.text(), "\n             0      1      2      3      4      5      6      7      8      9\n       " +
                              std::string(71, '-') + "\n    0 |      6      3      1      0      0      0      0      0      0      0\n");
    list.assign(25, 1);
    cap.clear();
    m.display_statistic_2(list, 0);
    // A blank line, the header, the rule and two rows make five lines; entries 20 to 24 do not
    // fill a row of ten and get none.
    EXPECT_EQ(lines_of(cap.text()).size(), 5u);  // rows 0 and 10
}

}  // namespace
