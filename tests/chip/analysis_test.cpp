/*
 * Tests the analysis passes of the chip model: fan-in, fan-out and clock counts, the ranking of
 * clock drivers, the searches for connections, the label check and the trimming of netlines. Most
 * tests build a small netlist in store, let create() lay the model over it, then set labels or
 * type words by hand before a pass runs, because the passes read them. The searches need no
 * netlist and get their rows written directly. Rows and lists keep their entry count at index 0,
 * so entries start at 1.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "chip_fixture.h"
#include "common/console.h"
#include "common/getsig.h"
#include "netlist/newnet.h"
#include "support/run_tarnu.h"

namespace {

using Fpga_generic::state;
using Lib_fpga::Tnet;
using TestSupport::ChipTest;
using TestSupport::Conn;
using TestSupport::kpe;
using TestSupport::stop_code;
using TestSupport::T_gen;

const int32_t FF = kpe(1, 1);  // a D flip-flop in half 1

TEST_F(ChipTest, FanInAndFanOut) {
    // 1 (3 outputs) drives all ten inputs of 2 (two constants among them),
    // a flip-flop clock, a combinational input 9, and the ports 5 and 6
    std::vector<Conn> conns;
    for (int32_t i = 1; i <= 12; ++i) conns.push_back(i == 4 ? Conn{0, 0, 2, i} : i == 11 ? Conn{0, 1, 2, i} : Conn{1, 1, 2, i});
    conns.push_back({1, 3, 3, 9});
    conns.push_back({1, 3, 4, 9});
    conns.push_back({1, 3, 5, 1});
    conns.push_back({1, 3, 6, 1});
    store = TestSupport::build_net({{1, {T_gen, 0, 3}}, {2, {T_gen, 12, 1}}, {3, {FF, 9, 1}}, {4, {kpe(1, 0), 9, 1}},
                                    {5, {1, 1, 1}}, {6, {2, 1, 1}}},
                                   conns, 5);
    const std::string dir = TestSupport::make_temp_dir("fanout");
    auto& names = Getsig::state.idhelp;
    ASSERT_EQ(names.rewrite(dir + "/x.idh"), 0);
    names.write(0, {"\x05" "p", 0});
    names.write(1, {"\x06" "q", 0});  // a port whose name starts with code 6
    auto& m = create();
    for (int32_t e = 1; e <= 4; ++e) rec(e).special_comp = 0;
    m.Calc_FO_FI();

    EXPECT_EQ(rec(2).FI, 10);
    EXPECT_EQ(rec(2).FI_comb, 7);  // inputs 1..8 less the constant on 4
    const auto& tab = rec(1).p_netline_arr;
    // Three outputs plus row 0, whose first entry holds the output count; output 2 has no sinks
    // but keeps its row.
    ASSERT_EQ(tab.size(), 4u);
    EXPECT_EQ(tab[0][0].refline, 3);
    EXPECT_EQ(m.FO(1, 1), 10);
    EXPECT_EQ(m.FO(1, 2), 0);
    EXPECT_EQ(m.FO(1, 3), 3);  // the port named with code 6 does not count
    EXPECT_EQ(tab[3][0].clk_cnt, 1);  // only the flip-flop's input 9
    EXPECT_EQ(tab[1][0].clk_cnt, 0);
    EXPECT_EQ(rec(1).p_I_out.size(), 4u);
    EXPECT_EQ(rec(1).p_I_out[0][0], 3);

    // one output without sinks: rows 0 and 1, and vectors for two outputs
    EXPECT_EQ(m.FO(3, 1), 0);
    EXPECT_EQ(rec(3).p_netline_arr[0][0].refline, 1);
    EXPECT_EQ(rec(3).p_I_out.size(), 3u);
    EXPECT_EQ(rec(3).p_weight_out[0][0], 2);
    names.close();
    std::filesystem::remove_all(dir);
}

TEST_F(ChipTest, ClockInputsBySinkKind) {
    store = TestSupport::build_net(
        {{1, {T_gen, 0, 1}}, {2, {T_gen, 14, 1}}, {3, {T_gen, 14, 1}}, {4, {T_gen, 14, 1}}, {5, {0, 1, 1}}},
        {{1, 1, 2, 9}, {1, 1, 2, 14}, {1, 1, 2, 3}, {1, 1, 3, 8}, {1, 1, 3, 9}, {1, 1, 4, 5}, {1, 1, 4, 6}, {1, 1, 5, 1}},
        5);
    auto& m = create();
    struct Case {
        int32_t special_comp, type;
        int32_t clocks;  // clock sinks counted on lines 2, 3, 4 together
    };
    // line 2 takes the driver on inputs 9, 14 and 3, line 3 on 8 and 9, line 4 on 5 and 6
    for (const Case& c : {Case{0, FF, 3}, Case{0, kpe(1, 0, 0, 6), 3}, Case{0, kpe(1, 0), 0}, Case{1, T_gen, 4},
                          Case{11, T_gen, 2}, Case{2, T_gen, 0}}) {
        for (int32_t e = 2; e <= 4; ++e) {
            // With 14 inputs a netline has the count at word 0, the inputs at 1 to 14, the output
            // reference at 15 and the type word at 16.
            rec(e).special_comp = c.special_comp;
            (*net()[e].p)[16] = c.type;
        }
        m.Calc_FO_FI_net(1);
        EXPECT_EQ(rec(1).p_netline_arr[1][0].clk_cnt, c.clocks) << c.special_comp << " " << std::hex << c.type;
        // Fan-out does not depend on the sink kind: 3 + 2 + 2 connections and the port make 8.
        // That it stays 8 also shows that a repeated pass replaces the old counts.
        EXPECT_EQ(m.FO(1, 1), 8);
    }
}

TEST_F(ChipTest, ClockListByFallingUse) {
    // clock drivers (5, 1) with 3 sinks, (2, 1) with 3 and (9, 2) with 7
    std::map<int32_t, TestSupport::LineDesc> lines = {{2, {T_gen, 0, 1}}, {5, {T_gen, 0, 1}}, {9, {T_gen, 0, 2}}};
    std::vector<Conn> conns;
    int32_t sink = 10;
    for (auto [driver, pin, n] : {std::tuple{5, 1, 3}, std::tuple{2, 1, 3}, std::tuple{9, 2, 7}}) {
        for (int32_t k = 0; k < n; ++k, ++sink) {
            lines[sink] = {FF, 9, 1};
            conns.push_back({driver, pin, sink, 9});
        }
    }
    conns.push_back({9, 1, 10, 1});  // a data input is no clock
    lines[sink] = {0, 0, 1};
    store = TestSupport::build_net(lines, conns, sink);
    auto& m = create();
    for (int32_t e = 1; e < sink; ++e) rec(e).special_comp = 0;
    m.Calc_FO_FI();
    m.Extract_clks();
    ASSERT_EQ(m.clk_array.size(), 4u);
    EXPECT_EQ(m.clk_array[0].netref, 3);
    const std::pair<int32_t, int32_t> want[] = {{9 * 512 + 2, 7}, {2 * 512 + 1, 3}, {5 * 512 + 1, 3}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(m.clk_array[k + 1].netref, want[k].first) << k;
        EXPECT_EQ(m.clk_array[k + 1].cnt, want[k].second) << k;
    }
    m.Extract_clks();  // rebuilt from scratch
    EXPECT_EQ(m.clk_array.size(), 4u);
}

TEST_F(ChipTest, ClockInputPins) {
    store = TestSupport::build_net({{1, {FF, 9, 1}}, {2, {0, 1, 1}}}, {}, 2);
    auto& m = create();
    auto& r = rec(1);
    // Nine inputs put the type word at 11. Writing through this reference changes the netline in
    // place, so one model serves all cases.
    auto& type = (*net()[1].p)[11];
    struct Case {
        int32_t special_comp, type;
        uint64_t route;
        int32_t clk, o1, o2, o4;
    };
    constexpr uint64_t b22 = 1ull << 22, b43 = 1ull << 43, b45 = 1ull << 45, b49 = 1ull << 49;
    // Route bit 22 moves the clock from input 9 to 14. For a logic element, output 4 has a clock
    // only in rows with bit 49: half 1 with bit 43 set as well, half 2 without it, and adding bit
    // 45 takes it away again.
    for (const Case& c : {Case{1, FF, 0, 1, 1, 1, 1}, Case{2, FF, 0, 0, 0, 0, 0}, Case{0, FF, 0, 9, 9, 0, 0},
                          Case{0, FF, b22, 14, 14, 0, 0}, Case{0, kpe(1, 2), 0, 0, 0, 0, 0},
                          Case{0, kpe(0, 0, 0, 3), 0, 9, 0, 9, 0}, Case{0, FF, b49 | b43, 9, 9, 0, 9},
                          Case{0, kpe(0, 0, 0, 4), b49, 9, 0, 9, 9}, Case{0, FF, b49 | b43 | b45, 9, 9, 0, 0}}) {
        r.special_comp = c.special_comp;
        r.route = c.route;
        type = c.type;
        EXPECT_EQ(m.Get_clk_input(1), c.clk) << std::hex << c.type << " " << c.route;
        EXPECT_EQ(m.Get_clk_input_o(1, 1), c.o1) << std::hex << c.type << " " << c.route;
        EXPECT_EQ(m.Get_clk_input_o(1, 2), c.o2) << std::hex << c.type << " " << c.route;
        EXPECT_EQ(m.Get_clk_input_o(1, 4), c.o4) << std::hex << c.type << " " << c.route;
    }
}

TEST_F(ChipTest, UnlabelledComponentStops) {
    store = TestSupport::build_net({{1, {T_gen, 0, 1}}, {3, {T_gen, 0, 1}}, {4, {0, 0, 1}}}, {}, 4);
    auto& m = create();
    rec(1).special_comp = 0;
    rec(2).special_comp = -1;  // no netline: not checked
    rec(4).special_comp = -1;  // a port
    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { m.test_special_comp(); }), 4);
    EXPECT_EQ(cap.text(),
              "\nFATAL INTERNAL ERROR: special component label on net 3 is wrong!\nprogram finished with exit code: 4\n");
    // Another negative label passes, so the check does not go by the sign.
    rec(3).special_comp = -10;
    EXPECT_NO_THROW(m.test_special_comp());
}

TEST_F(ChipTest, ConnectionSearches) {
    auto& m = create();
    auto ref = [](int32_t line, int32_t pin) {
        Lib_fpga::Tnetref r;
        r.refline = line;
        r.refpin = pin;
        return r;
    };
    auto& tab = rec(1).p_netline_arr;
    tab.resize(2);
    // Sinks are ordered by line, then pin, as the binary search needs. The result is the index in
    // the row, so 5/2 gives 3.
    tab[1] = {ref(4, 0), ref(3, 1), ref(3, 4), ref(5, 2), ref(8, 1)};  // header: 4 sinks
    auto& row = tab[1];
    EXPECT_EQ(m.search_con(Tnet{1, 1}, Tnet{5, 2}), 3);
    EXPECT_EQ(m.search_con(Tnet{1, 1}, Tnet{3, 1}), 1);
    // an unsorted list: the binary search misses, the linear one finds it
    std::swap(row[1], row[4]);
    // After the swap the row reads 8/1, 3/4, 5/2, 3/1, which puts 3/1 at index 4.
    EXPECT_EQ(m.search_con(Tnet{1, 1}, Tnet{3, 1}), 4);
    state._netlines_sorted = false;
    EXPECT_EQ(m.search_con(Tnet{1, 1}, Tnet{8, 1}), 1);

    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { m.search_con(Tnet{1, 1}, Tnet{3, 2}); }), 3);
    // The table ends at row 1, so output 7 has no row; this takes the same stop as a missing sink.
    EXPECT_EQ(stop_code([&] { m.search_con(Tnet{1, 7}, Tnet{3, 1}); }), 3);
    EXPECT_EQ(cap.text(),
              "FATAL ERROR: Connection from 1_1 to 3/2 not found!\nprogram finished with exit code: 3\n"
              "FATAL ERROR: Connection from 1_7 to 3/1 not found!\nprogram finished with exit code: 3\n");
}

TEST_F(ChipTest, ConnectionLists) {
    auto& m = create();
    // The list is the count 4 and the values 1, 3, 5, 9, of which 5 is the third. The two counters
    // tell which search made the hit.
    EXPECT_EQ(m.Check_con(5, {4, 1, 3, 5, 9}), 3);
    EXPECT_EQ(state.con_found_bin_cnt, 1);
    EXPECT_EQ(m.Check_con(5, {5, 5, 3, 9, 5, 1}), 4);  // the binary search misses: the highest index
    EXPECT_EQ(state.con_found_cnt, 1);
    EXPECT_EQ(m.Check_con(6, {4, 1, 3, 5, 9}), 0);

    auto cons = [](std::initializer_list<int32_t> v) {
        Fpga_generic::Tcon_arr a(1);
        a[0].net[0] = static_cast<int32_t>(v.size());
        for (int32_t c : v) a.push_back({{1, 1}, c});
        return a;
    };
    EXPECT_EQ(m.Check_con_OUTMUX(7, cons({2, 7, 8})), 2);
    EXPECT_EQ(m.Check_con_OUTMUX(5, cons({5, 3, 9, 5, 1})), 1);  // the binary search misses: the lowest index
    // A missing value is -1 here but 0 in Check_con, so callers cannot share one test for it.
    EXPECT_EQ(m.Check_con_OUTMUX(4, cons({2, 7, 8})), -1);

    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { m.Check_con(1, {0}); }), 3);
    EXPECT_EQ(stop_code([&] { m.Check_con_OUTMUX(1, cons({})); }), 3);
    // An empty vector lacks even the count, yet stops like a count of 0.
    EXPECT_EQ(stop_code([&] { m.Check_con(1, {}); }), 3);
    EXPECT_NE(cap.text().find("FATAL internal ERROR: Con array has 0 length\nprogram finished with exit code: 3\n"),
              std::string::npos);
}

TEST_F(ChipTest, NetlineTrimming) {
    store = TestSupport::build_net({{1, {T_gen, 1, 1}}, {2, {0, 0, 1}}}, {{2, 1, 1, 1}}, 2);
    auto& m = create();
    auto& line = net()[1];
    const Caeconst::Tnetline kept = *line.p;
    // Two surplus end markers follow the real one. The pass cuts the line after the first -4 and
    // sets mem back to 4 bytes a word.
    line.p->insert(line.p->end(), {-4, -4});
    line.mem = 4 * static_cast<int32_t>(line.p->size());
    m.Korrekt_Nets_all();
    EXPECT_EQ(*line.p, kept);
    EXPECT_EQ(line.mem, 4 * static_cast<int32_t>(kept.size()));

    *line.p = {1, 0, 512, 0, -2};  // no end marker
    // Five words of 4 bytes: the size agrees, so the absent -4 is what causes the stop.
    line.mem = 20;
    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { m.Korrekt_Net(1); }), 10);
    EXPECT_EQ(cap.text(), "FATAL INTERNAL ERROR: memery allocation for net: 1 wromg!\nprogram finished with exit code: 10\n");
}

}  // namespace
