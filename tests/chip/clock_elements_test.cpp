/*
 * Tests the clock side of the chip model: the table of PLL signal places, the making of the GLBOUT
 * and CLKIN blocks, the elements put between a PLL and the logic, and the share-out of clock
 * numbers among the BUFGs. The PLL insertions look up a table row by signal and PLL number and put
 * the new element on that row's site. The fixtures build a netlist and create the model on a grid
 * first; labels, BUFG entries and the GLBOUT line are set afterwards, since they belong to the
 * model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "connection_fixture.h"
#include "common/console.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace {

using Fpga_generic::options;
using Fpga_generic::pll_pos_arr;
using Fpga_generic::Search_pll_signal;
using Fpga_generic::Tinout;
using Lib_fpga::Tpos;
using TestSupport::kpe;
using TestSupport::stop_code;
using TestSupport::T_gen;

TEST(PllTable, RowsAndSignalSearch) {
    // Row 0 holds the number of rows, 44. Signal rows start at 1, which leaves 0 free to mean not
    // found.
    EXPECT_EQ(pll_pos_arr[0].no, 44);
    struct Row {
        int32_t idx, no, x, y, layer;
        Tinout io;
        const char* mod;
        const char* sig;
    };
    // In these rows the direction is the reverse of the pin suffix: _i pins of a PLL are outputs
    // and _o pins are inputs.
    const Row rows[] = {
        {1, 1, 1, 128, 1, Tinout::output, "clkmux", "USR_GLB"},
        {8, 4, 1, 125, 2, Tinout::output, "clkmux", "USR_FB"},
        {11, 3, 1, 122, 1, Tinout::output, "pll_wrap[PLL2]", "usr_clk_ref_i"},
        {13, 1, 1, 120, 1, Tinout::output, "pll_wrap[PLL0]", "usr_lo_steady_reset_i"},
        {20, 4, 1, 113, 1, Tinout::output, "pll_wrap[PLL3]", "usr_set_sel_i"},
        {22, 2, 1, 127, 2, Tinout::input, "pll_wrap[PLL1]", "usr_pll_locked_o"},
        {28, 4, 1, 121, 2, Tinout::input, "pll_wrap[PLL3]", "usr_pll_lo_steady_o"},
        {29, 1, 39, 128, 1, Tinout::input, "kv128g1d1_periphery", "PLL1_CLOCK0_BEFORE_CLKMUX"},
        {30, 1, 40, 128, 1, Tinout::input, "kv128g1d1_periphery", "PLL1_CLOCK90_BEFORE_CLKMUX"},
        {44, 4, 54, 128, 1, Tinout::input, "kv128g1d1_periphery", "PLL4_CLOCK270_BEFORE_CLKMUX"},
    };
    for (const Row& r : rows) {
        const auto& p = pll_pos_arr[static_cast<size_t>(r.idx)];
        EXPECT_EQ(p.no, r.no) << r.idx;
        EXPECT_EQ(p.x, r.x) << r.idx;
        EXPECT_EQ(p.y, r.y) << r.idx;
        EXPECT_EQ(p._12, r.layer) << r.idx;
        EXPECT_EQ(p.io, r.io) << r.idx;
        EXPECT_EQ(p.mod_name, r.mod) << r.idx;
        EXPECT_EQ(p.sig_name, r.sig) << r.idx;
    }
    struct Search {
        const char* sig;
        int32_t no, idx;
    };
    // The search matches part of a name and minds upper and lower case: usr_clk_ref finds
    // usr_clk_ref_i and CLOCK0_BEFORE_CLKMUX finds the name with its PLL prefix, but usr_CLK_REF
    // finds nothing.
    const Search searches[] = {
        {"usr_clk_ref", 3, 11},          {"CLOCK0_BEFORE_CLKMUX", 1, 29}, {"CLOCK0_BEFORE_CLKMUX", 2, 33},
        {"USR_GLB", 5, 0},               {"usr_pll_locked", 2, 22},       {"usr_pll_lo_steady", 1, 25},
        {"CLOCK270_BEFORE_CLKMUX", 4, 44}, {"usr_CLK_REF", 1, 0},
    };
    for (const Search& s : searches) EXPECT_EQ(Search_pll_signal(s.sig, s.no), s.idx) << s.sig << " " << s.no;
}

using ClockTest = TestSupport::ConnectionTest;

TEST_F(ClockTest, ClockBlocksAreMadeWithTheirLibraryShape) {
    store = TestSupport::build_net({{1, {T_gen, 1, 1}}, {4, {T_gen, 1, 1}}}, {}, 0);
    auto& m = create();
    m.bufgs = {{1, 0}, {4, 0}};  // the search for a free line starts at the last BUFG
    m.insert_glbout();
    m.insert_CLKIN();
    struct Case {
        int32_t line, inputs, outputs, special;
        uint32_t type;
    };
    const Case cases[] = {
        {m.glbout, 29, 8, 4, 0x80000000u + static_cast<uint32_t>(Reduce::Search_Repl_index("GLBOUT"))},
        {m.clkin, 8, 4, 5, 0x80000000u + static_cast<uint32_t>(Reduce::Search_Repl_index("CLKIN"))},
    };
    EXPECT_EQ(m.glbout, 5);
    EXPECT_EQ(m.clkin, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_NE(net().netline(c.line), nullptr);
        EXPECT_EQ(S(c.line)[0], c.inputs);
        for (int32_t i = 1; i <= c.inputs; ++i) EXPECT_EQ(in(c.line, i), Newnet::const0);
        EXPECT_EQ(Newnet::Cnt_out(&S(c.line)), c.outputs);
        for (int32_t o = 1; o <= c.outputs; ++o) EXPECT_TRUE(loads(c.line, o).empty());
        EXPECT_EQ(static_cast<uint32_t>(m.KPE_type_val(c.line)), c.type);
        EXPECT_EQ(rec(c.line).special_comp, c.special);
        EXPECT_EQ(rec(c.line).place_pos, (Tpos{0, 0}));
        EXPECT_EQ(rec(c.line).place_attrib & 3, 3);
        EXPECT_EQ(rec(c.line).area, 0);
    }
    // An index of 0 would let the type comparison above pass on the bare high bit.
    EXPECT_NE(Reduce::Search_Repl_index("GLBOUT"), 0);
}

struct PllTest : ClockTest {
    // PLL line 1: input 1 driven by KPE 2, input 2 open, input 3 tied to 1,
    // input 4 tied to 0; output 1 feeds GLBOUT 3 and KPE 4, output 2 KPE 5.
    void base() {
        store = TestSupport::build_net({{1, {T_gen, 4, 2}},
                                        {2, {kpe(1, 0), 1, 1}},
                                        {3, {T_gen, 1, 1}},
                                        {4, {kpe(1, 0), 1, 1}},
                                        {5, {kpe(1, 0), 1, 1}}},
                                       {{2, 1, 1, 1}, {0, 1, 1, 3}, {0, 0, 1, 4}, {1, 1, 3, 1}, {1, 1, 4, 1},
                                        {1, 2, 5, 1}},
                                       10);
        create_on_grid(store);
        model->glbout = 3;
    }
};

TEST_F(PllTest, InputsGetTheirConnectionElementWhenDriven) {
    base();
    // Open and constant inputs get no element, so the site (1, 122), from table row 11 for PLL 3,
    // stays empty. Layer 1 of the table is index 0 on the grid.
    for (int32_t input : {2, 3, 4}) {
        model->Insert_pll_i("usr_clk_ref", 1, input, 3);
        EXPECT_EQ(model->KPEpos(1, 122)[0], 0) << input;
    }
    model->Insert_pll_i("usr_clk_ref", 1, 1, 3);
    const int32_t e = model->KPEpos(1, 122)[0];
    ASSERT_GT(e, 5);
    // References are line * 512 + pin. The PLL now reads output 9 of the new element, and input 5
    // of that element took over the old driver, 2 * 512 + 1 = 1025.
    EXPECT_EQ(in(1, 1), e * 512 + 9);
    EXPECT_EQ(in(e, 5), 2 * 512 + 1);
    consistent();
}

TEST_F(PllTest, OutputsMoveTheirFabricLoadsButNotGlbout) {
    base();
    // The arguments after the signal are the PLL's line, its output and the PLL number. Number 2
    // leads to table row 33 and so to the site (43, 128).
    model->Insert_pll_o("CLOCK0_BEFORE_CLKMUX", 1, 1, 2);
    const int32_t e = model->KPEpos(43, 128)[0];
    ASSERT_GT(e, 5);
    EXPECT_EQ(loads(1, 1), (std::vector<int32_t>{3 * 512 + 1, e * 512 + 18}));
    EXPECT_EQ(loads(e, 1), std::vector<int32_t>{4 * 512 + 1});
    model->Insert_pll_o("usr_pll_locked", 1, 2, 1);
    // This element sits at index 1 of its site and drives the moved load from output 2, not output
    // 1.
    const int32_t f = model->KPEpos(1, 128)[1];
    EXPECT_EQ(loads(f, 2), std::vector<int32_t>{5 * 512 + 1});
    consistent();
}

TEST_F(PllTest, SignalWithoutTableRowStopsTheRun) {
    base();
    Caeconst::set_phase(Caeconst::phase_place);
    struct Case {
        bool input;
        const char* sig;
        int32_t no;
    };
    // USR_GLB is in the table but not for PLL 5, and usr_pll_nothing is not there for PLL 1; each
    // insertion direction meets one of them.
    for (const Case& c : {Case{true, "USR_GLB", 5}, Case{false, "usr_pll_nothing", 1}}) {
        Console::Capture cap;
        EXPECT_EQ(stop_code([&] {
                      if (c.input)
                          model->Insert_pll_i(c.sig, 1, 1, c.no);
                      else
                          model->Insert_pll_o(c.sig, 1, 1, c.no);
                  }),
                  3);
        EXPECT_NE(cap.text().find("FATAL internal ERROR: PLL signal " + std::string(c.sig) + " of PLL " +
                                  std::to_string(c.no) + " not found"),
                  std::string::npos)
            << cap.text();
    }
}

struct AlignTest : ClockTest {
    // BUFG lines 1..b, each output 1 feeding sinks on lines 20.. at the given
    // pins (= planes); a negative pin puts the sink on a RAM.
    void build(const std::vector<std::vector<int32_t>>& sinks) {
        std::map<int32_t, TestSupport::LineDesc> lines;
        std::vector<TestSupport::Conn> conns;
        int32_t next = 20;
        for (size_t b = 0; b < sinks.size(); ++b) {
            lines[static_cast<int32_t>(b) + 1] = {T_gen, 1, 1};
            for (int32_t pin : sinks[b]) {
                lines[next] = {kpe(1, 1), 12, 1};
                conns.push_back({static_cast<int32_t>(b) + 1, 1, next, pin < 0 ? -pin : pin});
                ++next;
            }
        }
        std::reverse(conns.begin(), conns.end());  // fan-out lists against the sorted order
        create_on_grid(TestSupport::build_net(lines, conns, 0));
        model->bufgs.assign(1, {});
        for (size_t b = 0; b < sinks.size(); ++b) {
            model->bufgs.push_back({static_cast<int32_t>(b) + 1, 0});
            rec(static_cast<int32_t>(b) + 1).special_comp = 3;
        }
        model->bufgs[0].net = static_cast<int32_t>(sinks.size());
        // Walks the sinks in the same order as above, so each record gets the label for its own
        // pin. This has to wait until create_on_grid has made the records.
        next = 20;
        for (const auto& list : sinks)
            for (int32_t pin : list) rec(next++).special_comp = pin < 0 ? 1 : 0;
    }
};

TEST_F(AlignTest, EachBufgGetsItsOwnClockNumber) {
    struct Case {
        const char* name;
        int32_t device;
        std::vector<std::vector<int32_t>> sinks;
        std::vector<int32_t> glb_no;
    };
    // Preferred clocks repeat every four planes: 1, 5 and 9 lead to clock 1, 12 to clock 4. In the
    // first case both BUFGs want clock 2; the one with three sinks gets it and the other falls
    // back to 1. RAM sinks do not count, so a BUFG with only those takes the free clock 1. With
    // four clocks given out, the fifth entry of the last case stays at 0.
    const Case cases[] = {
        {"larger fan-out wins", 1, {{2, 6}, {6, 10, 2}}, {1, 2}},
        {"first wins on equal fan-out", 1, {{2, 6}, {6, 10}}, {2, 1}},
        {"lone preference", 1, {{7, 3, 11}}, {3}},
        {"no counted sink", 1, {{-1, -2}, {4}}, {1, 4}},
        {"planes 1, 5, 9 prefer clock 1", 1, {{12}, {5, 9, 9}, {3}}, {4, 1, 3}},
        {"more entries than clocks", 2, {{1}, {2}, {3}, {4}, {1, 1}}, {1, 2, 3, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options._device_A = c.device;
        build(c.sinks);
        model->allign_glbclks();
        for (size_t b = 0; b < c.glb_no.size(); ++b) {
            EXPECT_EQ(model->bufgs[b + 1].glb_no, c.glb_no[b]) << b + 1;
            // Having no clock is 0 in the BUFG entry but -1 in the record.
            EXPECT_EQ(rec(static_cast<int32_t>(b) + 1).glb_clk_no, c.glb_no[b] == 0 ? -1 : c.glb_no[b]) << b + 1;
        }
    }
}

TEST_F(AlignTest, MajorityPlaneIsStoredAndListsAreSorted) {
    options._device_A = 1;
    // planes 5, 5, 5, 2, 2, 2, 7, 7: a tie between 2 and 5 goes to 2
    build({{5, 2, 7, 5, 2, 5, 7, 2}});
    model->allign_glbclks();
    EXPECT_EQ(rec(1).p_majo_plane[1], 2);
    const auto& row = rec(1).p_netline_arr[1];
    ASSERT_EQ(row[0].refline, 8);
    // Sinks 20 to 27 were connected in reverse, so the rising order here comes from the sorting.
    for (int32_t k = 1; k <= 8; ++k) {
        EXPECT_EQ(row[static_cast<size_t>(k)].refline, 19 + k);
        EXPECT_TRUE(row[static_cast<size_t>(k)].fix_routed);  // from a clock buffer
    }
    // Plane 2 leads to clock 2; had the tie gone to plane 5, it would be clock 1.
    EXPECT_EQ(model->bufgs[1].glb_no, 2);
}

}  // namespace
