/*
 * Checks how the router lays connections on dedicated wires ahead of its general passes, and how
 * routed cells are moved to other sites. A test places a small design with start_placed, whose
 * tables give the cells, the connections as driver, output, sink and sink pin, and the sites. It
 * then calls the router through R(), mostly inside run, which hands back the printed text and the
 * exit code, and reads the outcome from the shared model through rec and con. The route checker
 * gives a second verdict on the same state; two tests damage a good state on purpose to prove that
 * it notices.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "netlist/_lib_fpga_type.h"
#include "route_passes_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

// Hard blocks in these designs get this logic cell type too; they become hard blocks only through
// special_comp, which is set after start_placed.
constexpr int32_t gate = kpe(1, 0);

// Base of FixedTest and RelocateTest, which build their own designs and reuse the helpers here.
struct PrerouteTest : PassesTest {
    // Driver 1 at (20, 20) with its six carry and propagate outputs on its
    // neighbours: 3 and 6 into 2 on the right, 4, 5, 7 and 8 into 3 above;
    // output 1 also feeds input 4 (its class) of 4 through the fabric.
    void carry_design() {
        // The two numbers after the type have to cover the highest input pin and the highest
        // output that the connections use: cell 3 receives on pin 17 and cell 1 drives output 8.
        start_placed({{1, {gate, 8, 8}}, {2, {gate, 17, 1}}, {3, {gate, 17, 1}}, {4, {gate, 8, 1}}},
                     {{1, 3, 2, 12}, {1, 6, 2, 15}, {1, 4, 3, 13}, {1, 5, 3, 14}, {1, 7, 3, 16}, {1, 8, 3, 17},
                      {1, 1, 4, 4}},
                     {{1, {20, 20}}, {2, {21, 20}}, {3, {20, 21}}, {4, {31, 25}}});
    }
    // Returns a signed count so that it compares directly with the int32_t numbers in the
    // expectation tables.
    int32_t count_lines(const std::string& text, const std::string& label) {
        return static_cast<int32_t>(lines_with(text, label).size());
    }
};

TEST_F(PrerouteTest, CarryAndPropagateOutputsRecordOneHopAndRouteTheRest) {
    carry_design();
    // The test counts printed lines, so the option is on just for this call. It is cleared before
    // the ASSERT below, because a failing ASSERT leaves the test at once and would keep the global
    // option set for later tests.
    Fpga_generic::options._verbose = true;
    const Run r = run([&] { R().preroute_CP_lines(); });
    Fpga_generic::options._verbose = false;
    // A code of -1 means the run came back without stopping the program; a fatal error gives 4, as
    // in the fault cases below.
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(count_lines(r.out, "CP-Connect:"), 6) << r.out;
    ASSERT_TRUE(rec(1).p_CP_arr);
    const auto& cp = *rec(1).p_CP_arr;
    // List 0 is a header for the table: its x holds the highest output index, here 8 for outputs 3
    // to 8.
    EXPECT_EQ(cp[0][0].x, 8);
    // output -> sink site, its pin, hop kind
    const std::map<int32_t, std::tuple<Tpos, int32_t, int32_t>> want = {
        {3, {{21, 20}, 12, 2}}, {4, {{20, 21}, 13, 0}},  {5, {{20, 21}, 14, 0}},
        {6, {{21, 20}, 15, 12}}, {7, {{20, 21}, 16, 10}}, {8, {{20, 21}, 17, 10}}};
    for (const auto& [o, w] : want) {
        SCOPED_TRACE(o);
        const auto& [site, pin, attrib] = w;
        // Entry 0 of an output's list is a header whose x counts the hops. One hop therefore gives
        // a size of 2, with the hop itself at index 1.
        const auto& L = cp[static_cast<size_t>(o)];
        ASSERT_EQ(L.size(), 2u);
        EXPECT_EQ(L[0].x, 1);
        const Lib_fpga::Troute_rec& h = L[1];
        EXPECT_EQ(fields(h), (Fields{site.x, site.y, 2, pin, 0, 1}));
        EXPECT_EQ(h.attrib, attrib);
        // The hop names the connections it serves by their number within the output. With a
        // fan-out of 1 that can only be connection 1.
        EXPECT_EQ(cons_of(h), std::vector<int32_t>{1});
        EXPECT_TRUE(con(1, o, 1).routed);
        EXPECT_TRUE(con(1, o, 1).fix_routed);
        // The plane is the sink pin itself, and the multiplexer count stays 0 because the wire is
        // a direct one. For output 3 this means plane 12.
        EXPECT_EQ(con(1, o, 1).plane_used, pin);
        EXPECT_EQ(con(1, o, 1).mux_cnt, 0);
    }
    // outputs 1 and 2 have no carry list
    EXPECT_EQ(cp[1].size(), 1u);
    // A list without hops still keeps its header entry, so an empty one has size 1 and a count of
    // 0.
    EXPECT_EQ(cp[1][0].x, 0);
    EXPECT_FALSE(con(1, 1, 1).routed);
    EXPECT_EQ(check(), "");
    // The prerouted state has to be a valid start for the ordinary passes: 1_1 is still open here
    // and must be routed afterwards, with the checker content both times.
    const Run passes = route_all();
    ASSERT_EQ(passes.code, -1) << passes.out;
    EXPECT_TRUE(con(1, 1, 1).routed);
    EXPECT_EQ(check(true), "");
}

// A carry output may have one sink only, and that sink must stand on the neighbour site its output
// leads to. Breaking either rule ends the program instead of leaving the connection to the fabric.
TEST_F(PrerouteTest, CarryLineFaultsStopTheRun) {
    struct Case {
        const char* name;
        std::vector<Conn> conns;
        std::map<int32_t, Tpos> at;
        std::string line;
    };
    // In the first case both sinks stand on 21:20, the proper site for output 3, so only the
    // fan-out can be at fault. The others have a single sink on a wrong site: output 5 needs 20:21
    // but gets 21:21, output 3 needs 21:20 but gets 20:21, and output 7 needs 20:21 but gets
    // 21:20.
    const Case cases[] = {
        {"fan-out 2, both on the right site",
         {{1, 3, 2, 12}, {1, 3, 3, 12}},
         {{1, {20, 20}}, {2, {21, 20}}, {3, {21, 20}}},
         "FATAL INTERNAL ERROR: CP-lines cannot have Fanout of more then  1"},
        {"COUTY2 on the diagonal", {{1, 5, 2, 14}}, {{1, {20, 20}}, {2, {21, 21}}, {3, {40, 40}}},
         "FATAL ERROR: CP lines not routable between Components 1 and 2"},
        {"COUTX above", {{1, 3, 3, 12}}, {{1, {20, 20}}, {2, {40, 40}}, {3, {20, 21}}},
         "FATAL ERROR: CP lines not routable between Components 1 and 3"},
        {"POUTY1 on the right", {{1, 7, 2, 16}}, {{1, {20, 20}}, {2, {21, 20}}, {3, {40, 40}}},
         "FATAL ERROR: CP lines not routable between Components 1 and 2"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp for the first case. Later cases need a fresh
        // fixture, since the one before stopped partway and left its design in the model.
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        start_placed({{1, {gate, 8, 8}}, {2, {gate, 17, 1}}, {3, {gate, 17, 1}}}, c.conns, c.at);
        const Run r = run([&] { R().preroute_CP_lines(); });
        EXPECT_EQ(r.code, 4);
        // The whole output is compared, so a second message or a stray line fails the case as
        // well.
        EXPECT_EQ(r.out, c.line + "\nprogram finished with exit code: 4\n");
    }
}

TEST_F(PrerouteTest, OnlyCarryOutputsOfLogicCellsArePrerouted) {
    // 1 is a multiplier cell with a carry output; 4 a logic cell whose
    // outputs 1 and 2 end on the neighbour sites
    start_placed({{1, {gate, 8, 8}}, {2, {gate, 17, 1}}, {4, {gate, 8, 2}}, {5, {gate, 17, 1}}, {6, {gate, 17, 1}}},
                 {{1, 3, 2, 12}, {4, 1, 5, 1}, {4, 2, 6, 2}},
                 {{1, {20, 20}}, {2, {21, 20}}, {4, {30, 30}}, {5, {31, 30}}, {6, {30, 31}}});
    // Output 3 into pin 12 of the right-hand neighbour is the same wiring that carry_design gets
    // prerouted; this mark alone takes cell 1 out.
    rec(1).special_comp = Lib_fpga::sc_mult;
    const Run r = run([&] { R().preroute_CP_lines(); });
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_FALSE(con(1, 3, 1).routed);
    // The table must not even be created, which is more than having empty lists in it.
    EXPECT_FALSE(rec(1).p_CP_arr);
    // Ending on a neighbour site is not enough: outputs 1 and 2 are not carry outputs, so they
    // stay open for the passes.
    EXPECT_FALSE(con(4, 1, 1).routed);
    EXPECT_FALSE(con(4, 2, 1).routed);
    EXPECT_FALSE(rec(4).p_CP_arr);
}

TEST_F(PrerouteTest, CarryListsGrowWithCountRecordsAndSetRoutedMatchesThePin) {
    carry_design();
    R().Init_CP_arr(4, 5);
    // This reference is still read after the second Init_CP_arr below, so that call has to keep
    // the same table object and change it in place.
    const auto& cp = *rec(4).p_CP_arr;
    // Highest output 5 gives six lists, because index 0 is taken by the header.
    ASSERT_EQ(cp.size(), 6u);
    EXPECT_EQ(cp[0][0].x, 5);
    for (size_t o = 1; o <= 5; ++o) {
        ASSERT_EQ(cp[o].size(), 1u) << o;
        EXPECT_EQ(cp[o][0].x, 0) << o;
    }
    // a lower output leaves the highest index; an output's earlier hops go
    (*rec(4).p_CP_arr)[3].push_back(Lib_fpga::Troute_rec{});
    (*rec(4).p_CP_arr)[3][0].x = 1;
    R().Init_CP_arr(4, 3);
    EXPECT_EQ(cp[0][0].x, 5);
    EXPECT_EQ(cp[3].size(), 1u);
    EXPECT_EQ(cp[3][0].x, 0);

    R().Set_routed(1, 5, 13);  // no connection of 1_5 uses pin 13
    EXPECT_FALSE(con(1, 5, 1).routed);
    R().Set_routed(1, 5, 14);
    // Pin 14 is the sink pin of 1_5 in carry_design, so this call finds its connection where pin
    // 13 did not.
    EXPECT_TRUE(con(1, 5, 1).routed);
    EXPECT_TRUE(con(1, 5, 1).fix_routed);
}

TEST_F(PrerouteTest, RebuildKeepsCarryConnectionsRoutedAndFixed) {
    carry_design();
    R().preroute_CP_lines();
    // This call does the rebuild. The flags set by the preroute have to come through it, or the
    // passes would treat the carry connections as open.
    model->get_netindex_data(1, 0, 0);
    for (int32_t o = 3; o <= 8; ++o) {
        EXPECT_TRUE(con(1, o, 1).routed) << o;
        EXPECT_TRUE(con(1, o, 1).fix_routed) << o;
    }
    // The rebuild must not mark anything extra either: 1_1 was open before and stays open.
    EXPECT_FALSE(con(1, 1, 1).routed);
    EXPECT_EQ(check(), "");
}

// Hard blocks and their dedicated wires. Lines: 1 PLL, 2 GLBOUT, 3 CLKIN,
// 4 configuration end, 5 a logic cell with RAM outputs, 6 a multiplier cell
// with a RAM output, 7 a RAM, 8 the SERDES, 9 an IO buffer, 10 an IO-select
// cell, 11..13 logic cells, 14 a second RAM not listed.
struct FixedTest : PrerouteTest {
    // The order matters: the base fixture first, then the placed design, then the kinds and the
    // hard block numbers in the model, and the connection lists last.
    void SetUp() override {
        PrerouteTest::SetUp();
        start_placed({{1, {gate, 1, 2}},
                      {2, {gate, 2, 8}},
                      {3, {gate, 1, 1}},
                      {4, {gate, 1, 1}},
                      {5, {gate, 8, 10}},
                      {6, {gate, 8, 10}},
                      {7, {gate, 20, 2}},
                      {8, {gate, 1, 1}},
                      {9, {gate, 1, 1}},
                      {10, {gate, 8, 4}},
                      {11, {gate, 20, 1}},
                      {12, {gate, 20, 1}},
                      {13, {gate, 20, 1}},
                      {14, {gate, 20, 1}}},
                     {{1, 1, 11, 18}, {1, 1, 12, 3}, {1, 2, 2, 1},   // PLL
                      {2, 2, 7, 9},   {2, 2, 11, 9}, {2, 6, 12, 9},  // GLBOUT
                      {3, 1, 13, 9},                                  // CLKIN
                      {4, 1, 12, 10},                                 // configuration end
                      {5, 9, 7, 1},   {5, 10, 7, 2}, {5, 1, 12, 1},   // logic cell
                      {6, 9, 7, 3},                                   // multiplier cell
                      {7, 1, 11, 19}, {7, 2, 12, 4}, {7, 1, 2, 2},   // RAM
                      {8, 1, 13, 18},                                 // SERDES
                      {9, 1, 10, 1},  {9, 1, 13, 1},                  // IO buffer
                      {10, 3, 14, 1}, {10, 4, 14, 2}, {10, 1, 11, 1}},  // IO select
                     {{1, {1, 1}},   {2, {1, 2}},   {3, {1, 3}},   {4, {1, 4}},   {5, {21, 21}},
                      {6, {25, 25}}, {7, {2, 40}},  {8, {1, 5}},   {9, {1, 6}},   {10, {1, 7}},
                      {11, {31, 31}}, {12, {35, 35}}, {13, {41, 41}}, {14, {2, 60}}});
        auto& m = *model;
        const std::map<int32_t, int32_t> kinds = {{1, Lib_fpga::sc_pll},    {2, Lib_fpga::sc_glbout},
                                                  {3, Lib_fpga::sc_clkin},  {4, Lib_fpga::sc_cfg_ctrl},
                                                  {6, Lib_fpga::sc_mult},   {7, Lib_fpga::sc_ram},
                                                  {8, Lib_fpga::sc_serdes}, {9, Lib_fpga::sc_io_buffer},
                                                  {10, Lib_fpga::sc_io_sel}, {14, Lib_fpga::sc_ram}};
        for (const auto& [l, k] : kinds) rec(l).special_comp = k;
        m.plls = {{1, 0}, {1, 0}};
        m.glbout = 2;
        m.clkin = 3;
        m.cfg_end = 4;
        m.rams = {1, 7};
        m.serdes = 8;
        // Has to follow the kinds and numbers set above, so that the lists are built with the hard
        // blocks already known as such.
        R().get_all_connections();
    }
    // The program's counts include the wires the chip model fixes; the
    // checker counts only what the router laid.
    std::string check_kinds() {
        RouteCheckOptions o;
        o.lines_end = lines_end;
        o.max_free_cnt = state.max_free_cnt;
        return check_routes(*model, o);
    }
    // The carry preroute is left out on purpose of this sequence, which is why the label table
    // below expects no CP-Connect line.
    void preroute_all() {
        R().preroute_DCM_PLL_lines();
        R().preroute_CFG_END();
        R().preroute_CLKIN_GLB_lines();
        R().preroute_KPE_RAM_O_lines();
        R().preroute_RAM_lines();
        R().preroute_IO_SEL();
    }
    // (driver, output, sink, pin) -> routed, fixed
    std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, std::pair<bool, bool>> states() {
        // Keyed by sink and pin instead of the connection number, so the expected tables do not
        // depend on the order within a fan-out.
        std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, std::pair<bool, bool>> s;
        for (int32_t e = 1; e <= 14; ++e) {
            // Outputs start at index 1, and entry 0 of an output's row holds its number of
            // connections in refline.
            const auto& tab = rec(e).p_netline_arr;
            for (int32_t o = 1; o < static_cast<int32_t>(tab.size()); ++o)
                for (int32_t c = 1; c <= tab[static_cast<size_t>(o)][0].refline; ++c) {
                    const auto& r = con(e, o, c);
                    s[{e, o, r.refline, r.refpin}] = {r.routed, r.fix_routed};
                }
        }
        return s;
    }
};

TEST_F(FixedTest, EachProcedureRecordsExactlyItsDedicatedWires) {
    Fpga_generic::options._verbose = true;
    const Run r = run([&] { preroute_all(); });
    Fpga_generic::options._verbose = false;
    ASSERT_EQ(r.code, -1) << r.out;
    using K = std::tuple<int32_t, int32_t, int32_t, int32_t>;
    // Wires of the IO-select cell end up routed but not fixed, unlike the other dedicated wires,
    // hence three states and not two.
    const std::pair<bool, bool> fixed{true, true}, routed_only{true, false}, open{false, false};
    // into the GLBOUT the chip model fixes the wire by itself
    const std::map<K, std::pair<bool, bool>> want = {
        {{1, 1, 11, 18}, fixed}, {{1, 1, 12, 3}, open},   {{1, 2, 2, 1}, fixed},
        {{2, 2, 7, 9}, fixed},   {{2, 2, 11, 9}, open},   {{2, 6, 12, 9}, fixed},
        {{3, 1, 13, 9}, fixed},  {{4, 1, 12, 10}, fixed}, {{5, 9, 7, 1}, fixed},
        {{5, 10, 7, 2}, fixed},  {{5, 1, 12, 1}, open},   {{6, 9, 7, 3}, open},
        {{7, 1, 11, 19}, fixed}, {{7, 2, 12, 4}, open},   {{7, 1, 2, 2}, fixed},
        {{8, 1, 13, 18}, fixed}, {{9, 1, 10, 1}, routed_only}, {{9, 1, 13, 1}, open},
        {{10, 3, 14, 1}, routed_only}, {{10, 4, 14, 2}, routed_only}, {{10, 1, 11, 1}, open}};
    // Comparing whole maps covers the 21 connections of the design, so a wire routed by mistake
    // fails the test just like a missing one.
    EXPECT_EQ(states(), want);
    // The counts add up to 14, matching 11 fixed and 3 routed-only connections above. PLL and RAM
    // have two such wires each, which leaves the SERDES wire 8_1 as the third RAM->KPE line.
    const std::map<std::string, int32_t> labels = {
        {"PLL-KPE-Connect:", 2}, {"GLBOUT-Connect:", 2},  {"CLKIN-Connect:", 1},          {"CFG_END-Connect:", 1},
        {"KPE_RAMO-Connect:", 2}, {"RAM->KPE-Connect:", 3}, {"IO_SEL internal routing", 3}, {"CP-Connect:", 0}};
    for (const auto& [label, n] : labels) EXPECT_EQ(count_lines(r.out, label), n) << label << "\n" << r.out;
    EXPECT_EQ(check_kinds(), "");
}

TEST_F(FixedTest, NothingIsRecordedWithoutHardBlocks) {
    auto& m = *model;
    m.plls.clear();
    m.glbout = m.clkin = m.cfg_end = m.serdes = 0;
    m.rams.clear();
    for (int32_t e = 1; e <= 14; ++e) rec(e).special_comp = 0;
    // Builds the lists again after the kinds are cleared, so that no wire fixed during SetUp is
    // left over.
    R().get_all_connections();
    // Taken after the rebuild, so a difference at the end can come only from the preroute calls.
    const int32_t dots = state.dot_cnt;
    R().preroute_DCM_PLL_lines();
    R().preroute_CFG_END();
    R().preroute_CLKIN_GLB_lines();
    R().preroute_RAM_lines();
    R().preroute_IO_SEL();
    EXPECT_EQ(state.dot_cnt, dots);
    for (const auto& [k, s] : states()) EXPECT_FALSE(s.first) << std::get<0>(k) << "_" << std::get<1>(k);
}

TEST_F(FixedTest, CheckerCatchesFixedConnectionsOffTheDedicatedWires) {
    preroute_all();
    // Starts from a state the checker accepts; otherwise a complaint below would not prove that
    // the fault caused it.
    ASSERT_EQ(check_kinds(), "");
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* expect;
    };
    const Case cases[] = {
        {"PLL into a data input", [&] { con(1, 1, 2).fix_routed = con(1, 1, 2).routed = true; },
         "runs on no dedicated wire"},
        {"global clock into a cell clock", [&] { con(2, 2, 2).fix_routed = con(2, 2, 2).routed = true; },
         "runs on no dedicated wire"},
        {"logic output 1 fixed", [&] { con(5, 1, 1).fix_routed = con(5, 1, 1).routed = true; },
         "runs on no dedicated wire"},
        {"dedicated wire with multiplexers", [&] { con(3, 1, 1).mux_cnt = 256; }, "counts multiplexers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        EXPECT_NE(check_kinds().find(c.expect), std::string::npos) << check_kinds();
        // undo
        con(1, 1, 2).fix_routed = con(1, 1, 2).routed = false;
        // The undo resets the four connections whichever fault ran, to the values the preroute
        // left: three open and one with no multiplexers. A new fault added to the table needs its
        // own undo here.
        con(2, 2, 2).fix_routed = con(2, 2, 2).routed = false;
        con(5, 1, 1).fix_routed = con(5, 1, 1).routed = false;
        con(3, 1, 1).mux_cnt = 0;
        ASSERT_EQ(check_kinds(), "");
    }
}

TEST_F(PrerouteTest, CheckerCatchesCarryLinesOffTheirNeighbour) {
    struct Case {
        const char* name;
        std::function<void(PrerouteTest&)> fault;
        const char* expect;
    };
    // Each fault breaks one link between placement, hop table and flags. Losing a hop only zeroes
    // the count in the header while the record stays behind, and the hop of output 6 is turned
    // from 21:20 to 21:21 while its sink stays put.
    const Case cases[] = {
        {"sink moved away", [](PrerouteTest& t) { t.rec(2).place_pos = {22, 20}; }, "not at 21:20"},
        {"hop lost", [](PrerouteTest& t) { (*t.rec(1).p_CP_arr)[4][0].x = 0; }, "no carry hop"},
        {"hop names another site", [](PrerouteTest& t) { (*t.rec(1).p_CP_arr)[6][1].y = 21; }, "no carry hop"},
        {"carry from output 1", [](PrerouteTest& t) { t.con(1, 1, 1).fix_routed = t.con(1, 1, 1).routed = true; },
         "runs on no dedicated wire"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            // These faults change sites and hop tables and are not undone, so the next case starts
            // from a fresh design.
            TearDown();
            SetUp();
        }
        first = false;
        carry_design();
        R().preroute_CP_lines();
        ASSERT_EQ(check(), "");
        c.fault(*this);
        EXPECT_NE(check().find(c.expect), std::string::npos) << check();
    }
}

// Relocation of routed cells: a small routed design of logic cells, all at
// group position 1 and feeding inputs of class 1.
struct RelocateTest : PrerouteTest {
    void routed_design() {
        start_placed({{1, {gate, 8, 1}}, {2, {gate, 8, 1}}, {3, {gate, 8, 1}}, {4, {gate, 8, 1}}, {5, {gate, 8, 1}}},
                     {{1, 1, 2, 1}, {1, 1, 3, 5}, {2, 1, 4, 1}, {3, 1, 5, 5}, {4, 1, 5, 1}},
                     {{1, {21, 21}}, {2, {27, 23}}, {3, {33, 25}}, {4, {29, 31}}, {5, {37, 33}}});
        // The home starts out as the placed site. The Move_KPE test overwrites it, because the
        // search for a new site goes around the home.
        for (int32_t e = 1; e <= 5; ++e) rec(e).home_pos = rec(e).place_pos;
        const Run r = route_all();
        ASSERT_EQ(r.code, -1) << r.out;
        ASSERT_EQ(check(true), "");
    }
};

TEST_F(RelocateTest, ExchangedSitesRouteAgainCleanly) {
    routed_design();
    // The first pair swaps cells 2 and 3, the second moves cell 1 to the free site 45:45, and the
    // third swaps 4 and 5. The swaps build on one another, as nothing is put back between them.
    const std::pair<Tpos, Tpos> swaps[] = {{{27, 23}, {33, 25}}, {{21, 21}, {45, 45}}, {{29, 31}, {37, 33}}};
    for (const auto& [a, b] : swaps) {
        SCOPED_TRACE(std::to_string(a.x) + ":" + std::to_string(a.y) + " <-> " + std::to_string(b.x) + ":" +
                     std::to_string(b.y));
        // Read before the exchange, since afterwards the sites hold the other occupants. A value
        // above 0 is a cell; 45:45 has none, so only one side is checked there.
        const int32_t ea = model->KPEpos(a.x, a.y)[0], eb = model->KPEpos(b.x, b.y)[0];
        const Run ex = run([&] { R().Exchange_KPE_pos_routed(a, b, 3, true); });
        ASSERT_EQ(ex.code, -1) << ex.out;
        if (ea > 0) {
            EXPECT_EQ(rec(ea).place_pos, b);
        }
        if (eb > 0) {
            EXPECT_EQ(rec(eb).place_pos, a);
        }
        // The design has to be fully routed again from the new sites before the next swap begins.
        const Run again = run([&] { R().route_connections(); });
        ASSERT_EQ(again.code, -1) << again.out;
        EXPECT_EQ(check(true), "");
    }
}

TEST_F(RelocateTest, ASiteExchangedWithItselfChangesNothing) {
    routed_design();
    // The summary is compared as a whole, so tearing up a route and laying it differently would
    // also show.
    const std::string before = route_summary(*model, lines_end);
    const Run r = run([&] { R().Exchange_KPE_pos_routed({27, 23}, {27, 23}, 3, false); });
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(route_summary(*model, lines_end), before);
}

TEST_F(RelocateTest, MovedCellAvoidsHomeAndMarkedOccupants) {
    routed_design();
    // cell 2's home is a free site of its own group position, away from the
    // design: the search never looks at it
    rec(2).home_pos = {41, 21};
    int32_t sx = 0, sy = 0;
    // A copy, because the move changes place_pos.
    const Tpos from = rec(2).place_pos;
    bool moved = false;
    const Run r = run([&] { moved = R().Move_KPE(2, 1, 9, sx, sy); });
    ASSERT_EQ(r.code, -1) << r.out;
    ASSERT_TRUE(moved);
    const Tpos first = rec(2).place_pos;
    EXPECT_FALSE(first == from);
    EXPECT_FALSE(first == rec(2).home_pos);
    // The new site must have the same group position as the old one, which limits the sites the
    // search may take.
    EXPECT_EQ(Fpga_generic::KPEinput_4group_pos(first.x, first.y), Fpga_generic::KPEinput_4group_pos(from.x, from.y));
    // Bit 0x20 marks a moved cell. The second search below depends on it to pass over the site
    // that cell 2 now holds.
    EXPECT_NE(rec(2).place_attrib & 0x20, 0);
    // The state must already be consistent between the move and the new routing.
    EXPECT_EQ(check(), "");
    const Run again = run([&] { R().route_connections(); });
    ASSERT_EQ(again.code, -1) << again.out;
    EXPECT_EQ(check(true), "");

    // cell 3 searches around the same home: the site cell 2 took carries a
    // moved cell and is passed over
    rec(3).home_pos = {41, 21};
    const Run second = run([&] { moved = R().Move_KPE(3, 1, 9, sx, sy); });
    ASSERT_EQ(second.code, -1) << second.out;
    ASSERT_TRUE(moved);
    EXPECT_FALSE(rec(3).place_pos == first);
    EXPECT_FALSE(rec(3).place_pos == rec(3).home_pos);
    // Cell 3 must find another site without pushing cell 2 away.
    EXPECT_EQ(rec(2).place_pos, first);
}

TEST_F(RelocateTest, MovingAFixedConnectionStopsTheRun) {
    // 1 drives the pad 2 on a dedicated wire
    start_placed({{1, {gate, 8, 1}}, {2, {gate, 8, 1}}}, {{1, 1, 2, 1}}, {{1, {21, 21}}, {2, {1, 21}}});
    make_pad(2, 1);
    // The lists are built again once cell 2 is a pad, and that is what fixes the wire; the ASSERT
    // below confirms it before the exchange is tried.
    R().get_all_connections();
    ASSERT_TRUE(con(1, 1, 1).fix_routed);
    // The target 25:25 is free, so the only obstacle is the fixed connection of cell 1.
    const Run r = run([&] { R().Exchange_KPE_pos_routed({21, 21}, {25, 25}, 3, true); });
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "FATAL internal ERROR: routed KPE moved\nprogram finished with exit code: 4\n");
}

}  // namespace

namespace {

using namespace TestSupport;

TEST_F(PrerouteTest, OneLayerExchangeRefusedWhenAPairCannotShareACell) {
    // 1 uses both input groups and shares its cell with nothing
    start_placed({{1, {static_cast<int32_t>(static_cast<uint32_t>(kpe(1, 0)) | Lib_fpga::type_in8), 8, 1}},
                  {2, {kpe(1, 0), 8, 1}},
                  {3, {kpe(1, 0), 8, 1}}},
                 {}, {{1, {21, 21}}, {2, {25, 25}}, {3, {25, 25}}});
    struct Case {
        // The cells standing on the two sites, one entry per layer, with 0 for an empty layer.
        Tnet a, b;
        int32_t layers;
        bool ok;
    };
    // Layers 3 swaps whole sites, so {2, 3} and {1, 0} only trade places. Swapping a single layer
    // leaves 1 together with 3, and 2 alone, whichever layer it is, so it is refused. In the last
    // row each cell stays alone on its site, so one layer may be swapped.
    const Case cases[] = {
        {{2, 3}, {1, 0}, 3, true},   // whole sites: nothing new shares a cell
        {{2, 3}, {1, 0}, 1, false},  // 1 would stand beside 3
        {{2, 3}, {1, 0}, 2, false},  // either single layer leaves the same pairs
        {{2, 0}, {3, 0}, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R().check_exchange(c.a, c.b, c.layers), c.ok)
            << c.a[0] << "," << c.a[1] << " / " << c.b[0] << "," << c.b[1] << " layers " << c.layers;
}

}  // namespace
