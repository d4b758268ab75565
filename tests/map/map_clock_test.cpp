// Global buffers and PLLs: the BUFG order and clock numbers, the PLL numbers,
// their configuration bytes from each parameter path, the DCM output moves
// and every stop with its text and exit code.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

using namespace TestMap;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Tests build a netlist, hand over parameters addressed by line number, call run(), then read
// code, text and the mapper's records. The parameters come after build() because they name lines
// of the built netlist, so a new test should keep that order.
struct MapClock : MapTest {
    // The tests expect -1 from a pass that comes back without stopping, which is also the start
    // value here, so code tells something only after run().
    int code = -1;
    std::string text;

    // A buffer on line `line`-to-be driven by src with fan-out loads.
    static Src bufg(Design& d, Src src, int fanout, const std::string& name) {
        // The returned source carries the buffer's line number in node, which the order tests
        // compare. A fan-out of 0 is allowed and leaves the buffer without a sink. Ports are
        // called name0, name1 and so on, so two buffers of one design need different names.
        const Src b = d.prim(Lib_fpga::rr_BUFG, {src});
        for (int k = 0; k < fanout; ++k) d.output(name + std::to_string(k), b);
        return b;
    }
    static Src pll(Design& d, Src ref, Src feedback = open_input) {
        // Input 1 is the reference and input 2 the feedback; the other four stay open. Of the
        // seven outputs the tests use 6, which feeds the buffers, and 7, which the mapper reports
        // as CLK_REF_OUT.
        return d.prim(Lib_fpga::rr_KV_PLL, {ref, feedback, open_input, open_input, open_input, open_input}, 7);
    }
    static Src dcm(Design& d, Src clkin) {
        // Eight inputs with just the clock at index 0 connected, and 19 outputs. By the mapper's
        // own messages in the tests below, 4 is CLKFX, 5 CLKDV, 7 CLK2X, 11 CLK0 and 18 STATUS1.
        std::vector<Src> in(8, open_input);
        in[0] = clkin;
        return d.prim(Lib_fpga::rr_DCM, in, 19);
    }
    void run() {
        Console::Capture cap;
        // stop_code() turns a stop of the mapper into a number, so control returns here in both
        // cases and the text printed before the stop can still be read from the capture.
        code = stop_code([&] { mapper->map_bufg_pll(); });
        text = cap.text();
    }
    // The pointer is followed unchecked, so call this just for a PLL line whose configuration the
    // mapper has written. That is why the tests assert code == -1 before they look at bytes.
    const Lib_fpga::Tbyte_arr& cfg(int32_t L) { return *rec(L).p_cfg_arr; }
    // Both ends are included, so bytes(1, 0, 12) gives 13 values. Index 0 is not a setting: it
    // reads 12 for a single configuration and 24 when an A and a B part are given. The settings
    // start at index 1.
    std::vector<int> bytes(int32_t L, int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i) v.push_back(cfg(L).at(static_cast<size_t>(i)));
        return v;
    }
    // One PLL (line 1) with the given parameters, driving a buffer.
    void one_pll(const std::vector<std::string>& p, Src feedback = open_input) {
        Design d;
        const Src q = pll(d, d.input("clk"), feedback);
        bufg(d, q.out(6), 2, "y");
        build(d, false);
        std::vector<std::string> lines;
        for (const auto& x : p) lines.push_back("1 " + x);
        params(lines);
    }
};

TEST_F(MapClock, WithoutClockCellsBothListsStayEmpty) {
    Design d;
    d.output("y", d.generic("AND", {d.input("a"), d.input("b")}));
    build(d, false);
    run();
    EXPECT_EQ(code, -1);
    EXPECT_EQ(text, "\n");
    // Entry 0 of both lists holds the number of entries in its net field; real entries start at 1.
    // The pass must write 0 there even when there is nothing to map, and it still prints one
    // newline.
    EXPECT_EQ(model->bufgs[0].net, 0);
    EXPECT_EQ(model->plls[0].net, 0);
}

TEST_F(MapClock, BuffersAreRecordedFixedAndNumbered) {
    Design d;
    const Src b1 = bufg(d, d.input("c1"), 3, "y");
    const Src b2 = bufg(d, d.input("c2"), 1, "z");
    build(d, false);
    run();
    ASSERT_EQ(code, -1) << text;
    ASSERT_EQ(model->bufgs[0].net, 2);
    // With two buffers the list keeps netlist order. Buffer k is fixed at x = k + 32, y = 128, so
    // the first stands at 33 and the second at 34, and pre_pos.x must agree with it. Both low bits
    // of place_attrib are set, and the clock number must be the same in the record and in the
    // list.
    for (int k = 1; k <= 2; ++k) {
        const int32_t L = model->bufgs[static_cast<size_t>(k)].net;
        EXPECT_EQ(L, k == 1 ? b1.node : b2.node);
        EXPECT_EQ(rec(L).special_comp, 3);
        EXPECT_EQ(rec(L).place_pos.x, k + 32);
        EXPECT_EQ(rec(L).place_pos.y, 128);
        EXPECT_EQ(rec(L).pre_pos.x, k + 32.0);
        EXPECT_EQ(rec(L).place_attrib & 3, 3);
        EXPECT_EQ(rec(L).area, 0);
        EXPECT_EQ(rec(L).glb_clk_no, model->bufgs[static_cast<size_t>(k)].glb_no);
    }
    // Which of the two gets which number is left open on purpose; the test asks just that they
    // differ.
    EXPECT_NE(model->bufgs[1].glb_no, model->bufgs[2].glb_no);
}

TEST_F(MapClock, FiveBuffersPutThePllDrivenFirstThenByFanOut) {
    Design d;
    const Src p = pll(d, d.input("clk"));
    // The buffers are made in the order 10, 20, 3, 40, 30, which is neither the expected order nor
    // its reverse, so a list left unsorted cannot pass.
    bufg(d, d.input("c10"), 10, "a");
    bufg(d, d.input("c20"), 20, "b");
    const Src from_pll = bufg(d, p.out(6), 3, "p");
    bufg(d, d.input("c40"), 40, "d");
    bufg(d, d.input("c30"), 30, "c");
    build(d, false);
    params({"1 .PLL_CFG 0C 82 20 64 20 64 04 00 64 10 01 CB"});
    {
        Console::Capture cap;
        // search_bufg() fills the list that reorder_bufgs() then sorts and numbers, so the order
        // of the two calls matters. Calling them directly lets the test see all five entries
        // before the rest of the pass deals with the surplus.
        mapper->search_bufg(Fpga_generic::state.BUFG_NameTabEntry);
        mapper->reorder_bufgs();
    }
    std::vector<int> fo;
    for (int k = 1; k <= 5; ++k) {
        const auto& e = model->bufgs[static_cast<size_t>(k)];
        // After the reorder the clock number equals the position in the list, and the copy in the
        // buffer's record has to follow.
        EXPECT_EQ(e.glb_no, k);
        EXPECT_EQ(rec(e.net).glb_clk_no, k);
        fo.push_back(model->FO(e.net, 1));
    }
    EXPECT_EQ(model->bufgs[1].net, from_pll.node);
    // The PLL-driven buffer leads although its fan-out of 3 is the smallest; the others follow
    // with 40, 30, 20, 10.
    EXPECT_EQ(fo, (std::vector<int>{3, 40, 30, 20, 10}));

    next_case();
    Design d2;
    const Src p2 = pll(d2, d2.input("clk"));
    // Four buffers with fan-outs 10, 20, 30 and 40 plus the PLL-driven one make five, one more
    // than the limit of 4. This time the whole pass runs: the surplus gives a warning, and the run
    // goes on instead of stopping.
    for (int k = 0; k < 4; ++k) bufg(d2, d2.input("c" + std::to_string(k)), 10 * (k + 1), "o" + std::to_string(k) + "_");
    bufg(d2, p2.out(6), 3, "p");
    build(d2, false);
    params({"1 .PLL_CFG 0C 82 20 64 20 64 04 00 64 10 01 CB"});
    run();
    ASSERT_EQ(code, -1) << text;
    EXPECT_TRUE(has(text, "WARNING: 5 exceeds maximum number of BUFGs of 4. Only 4 nets with highest FO will be mapped to BUFG.\n"))
        << text;
}

TEST_F(MapClock, EqualAndZeroPrioritiesKeepListOrder) {
    Design d;
    // Two pairs of ties, 5 and 5 as well as 0 and 0, with the largest fan-out created last. The 7
    // has to move to the front while both pairs keep the order in which they were made, so the
    // sort must be stable. Buffers without sinks stay in the list, at its end.
    const Src first = bufg(d, d.input("c1"), 5, "a");
    const Src second = bufg(d, d.input("c2"), 5, "b");
    const Src idle1 = bufg(d, d.input("c3"), 0, "c");
    const Src idle2 = bufg(d, d.input("c4"), 0, "e");
    const Src big = bufg(d, d.input("c5"), 7, "f");
    build(d, false);
    {
        Console::Capture cap;
        mapper->search_bufg(Fpga_generic::state.BUFG_NameTabEntry);
        mapper->reorder_bufgs();
    }
    std::vector<int32_t> order;
    for (int k = 1; k <= 5; ++k) order.push_back(model->bufgs[static_cast<size_t>(k)].net);
    EXPECT_EQ(order, (std::vector<int32_t>{big.node, first.node, second.node, idle1.node, idle2.node}));
}

TEST_F(MapClock, PllNumbersFollowTheirBuffersOrTheLowestFreeNumber) {
    Design d;
    const Src p1 = pll(d, d.input("clk"));
    const Src p2 = pll(d, d.input("clk2"));
    // Only the second PLL drives a buffer, so one run covers both ways of numbering: p1 has no
    // buffer to follow, p2 has one.
    bufg(d, p2.out(6), 2, "y");
    build(d, false);
    params({"1 .PLL_CFG 0C 82 20 64 20 64 04 00 64 10 01 CB", "2 .PLL_CFG 0C 82 20 64 20 64 04 00 64 10 01 CB"});
    run();
    ASSERT_EQ(code, -1) << text;
    ASSERT_EQ(model->plls[0].net, 2);
    // the buffer holds clock 1; the first PLL drives none and takes its ordinal 1 first
    EXPECT_EQ(model->plls[1].net, p1.node);
    EXPECT_EQ(model->plls[1].glb_no, 1);
    const int32_t buffer_no = model->bufgs[1].glb_no;
    // If the buffer has number 1, that number is already gone to the first PLL and the second
    // takes 2, the lowest one left. With any other number, say 3, the second PLL takes over that
    // 3.
    EXPECT_EQ(model->plls[2].glb_no, buffer_no == 1 ? 2 : buffer_no) << "the buffer's number, or the lowest free one";
    for (int k = 1; k <= 2; ++k) {
        const int32_t L = model->plls[static_cast<size_t>(k)].net;
        EXPECT_EQ(rec(L).special_comp, 2);
        EXPECT_EQ(rec(L).place_pos.x, k + 32);
        EXPECT_EQ(rec(L).place_pos.y, 128);
        EXPECT_EQ(rec(L).place_attrib & 3, 3);
        EXPECT_EQ(rec(L).glb_clk_no, model->plls[static_cast<size_t>(k)].glb_no);
        // 25 entries are the leading count plus room for two configurations of 12 bytes, even if
        // the parameters fill just one.
        EXPECT_EQ(cfg(L).size(), 25u);
    }
}

TEST_F(MapClock, AFifthPllFindsNoClockNumber) {
    Design d;
    std::vector<std::string> p;
    // None of the five PLLs drives a buffer, so each must take a free number and the four numbers
    // run out at the fifth. The parameters are addressed through q.node, so they reach the right
    // PLL whatever its line number is.
    for (int k = 0; k < 5; ++k) {
        const Src q = pll(d, d.input("c" + std::to_string(k)));
        d.output("y" + std::to_string(k), q.out(6));
        p.push_back(std::to_string(q.node) + " .PLL_CFG 1");
    }
    build(d, false);
    params(p);
    run();
    EXPECT_EQ(code, 2);
    // The text is compared letter for letter, including its odd wording, so a change to the
    // message in the mapper has to be made here as well.
    EXPECT_TRUE(has(text, "\n\nFATAL ERROR: number of PLLs to big or PLLs not assignable to BUG\n")) << text;
}

TEST_F(MapClock, RawConfigurationBytes) {
    struct Case {
        const char* value;
        std::vector<int> bytes;
    };
    // Values are read as hexadecimal. A value of more than two digits fills two bytes, the low one
    // first: 1234 gives 0x34, 0x12 and 123 gives 0x23, 0x01. Two commas in a row leave a zero byte
    // between 1 and 2, and the 8'h prefix does not reach the bytes. Positions without a value stay
    // 0.
    const Case cases[] = {
        {"0C 82 20 64 20 64 04 00 64 10 01 CB", {12, 0x0C, 0x82, 0x20, 0x64, 0x20, 0x64, 0x04, 0x00, 0x64, 0x10, 0x01, 0xCB}},
        {"1234", {12, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"123", {12, 0x23, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1,,2", {12, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"8'hA5;7", {12, 0xA5, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        one_pll({std::string(".PLL_CFG ") + c.value});
        run();
        ASSERT_EQ(code, -1) << text;
        // All 13 positions are compared, so a byte written too far or a count other than 12 shows
        // up too.
        EXPECT_EQ(bytes(1, 0, 12), c.bytes);
        EXPECT_EQ(text, "\n") << "nothing is written for raw bytes";
        next_case();
    }
    // With an A and a B part the count at index 0 becomes 24, and the bytes of B follow directly
    // on the two given for A; they do not start at a fixed offset.
    one_pll({".PLL_CFG_A 01 02", ".PLL_CFG_B 0A 0B"});
    run();
    ASSERT_EQ(code, -1) << text;
    EXPECT_EQ(bytes(1, 0, 4), (std::vector<int>{24, 1, 2, 0x0A, 0x0B}));
    next_case();
    // Hexadecimal 12345 is 74565, above the 65535 that 16 bits can hold. The valid value before it
    // does not keep the run from stopping.
    one_pll({".PLL_CFG 12 12345 01"});
    run();
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(has(text, "FATAL ERROR: PLL 1 parameter .PLL_CFG value 12345 is no configuration value of at most 16 bits\n"))
        << text;
}

TEST_F(MapClock, ExplicitFieldsArePackedIntoTheirPlaces) {
    // Here neither frequencies nor raw bytes are given, just single fields, and they alone must be
    // enough to configure the PLL.
    one_pll({".N1 8", ".N2 10", ".M1 1", ".M2 4", ".K 1", ".CI_FILTER_CONST 2", ".CP_FILTER_CONST 4", ".FINE_TUNE 200",
             ".COARSE_TUNE 4", ".AO_SW 8", ".FILTER_SHIFT 2", ".FAST_LOCK 1", ".SAR_LIMIT 2", ".PDIV1_SEL 1",
             ".PDIV0_MUX 1", ".EN_COARSE_TUNE 1", ".FB_PATH 3"});
    run();
    ASSERT_EQ(code, -1) << text;
    // the golden setting of 100 MHz from 10 MHz, FB_PATH cut to its one bit
    EXPECT_EQ(bytes(1, 0, 12), (std::vector<int>{0x0C, 0x82, 0x20, 0x0A, 0x04, 0x04, 0x04, 0x40, 0x64, 0x10, 0x01, 0xCB, 0x01}));
}

TEST_F(MapClock, FrequencyPathWritesItsLineAndTheSearchedBytes) {
    // Mode and both filter constants are given because leaving them out prints warnings, as the
    // next test shows, and this one demands a run without them.
    one_pll({".REF_CLK 10", ".OUT_CLK 100", ".PERF_MD speed", ".CI_FILTER_CONST 2", ".CP_FILTER_CONST 4"});
    run();
    ASSERT_EQ(code, -1) << text;
    EXPECT_TRUE(has(text, "PLL0 configured with output frequency: 100.0000 MHz  \n")) << text;
    EXPECT_FALSE(has(text, "WARNING")) << text;
    // The same bytes as in the explicit setting except index 7, which is 0x00 since no feedback
    // path was asked for. Index 3 holds 0x0A, equal to 100 / 10. Index 13, the first one behind
    // the twelve settings, must stay 0.
    EXPECT_EQ(bytes(1, 0, 12), (std::vector<int>{0x0C, 0x82, 0x20, 0x0A, 0x04, 0x04, 0x04, 0x00, 0x64, 0x10, 0x01, 0xCB, 0x01}));
    EXPECT_EQ(cfg(1).at(13), 0);
}

TEST_F(MapClock, FrequencyPathWarnings) {
    // The mode and both filter constants are left out so that their defaults are reported; none of
    // this stops the run. The three flags end up in route, and the comparison is exact: 0x80,
    // 0x800 and 0x1000 together and no further bit.
    one_pll({".REF_CLK 10", ".OUT_CLK 100", ".LOCK_REQ 1", ".CLK180_DOUB 1", ".CLK270_DOUB 1"});
    run();
    ASSERT_EQ(code, -1) << text;
    EXPECT_TRUE(has(text, "WARNING: PLL 1 mode not specified. Setting to 'SPEED'.\n")) << text;
    EXPECT_TRUE(has(text, "WARNING: CI const out of range. Set to default CI = 2\n")) << text;
    EXPECT_TRUE(has(text, "WARNING: CP const out of range. Set to default CP = 4\n")) << text;
    EXPECT_EQ(rec(1).route, uint64_t{0x80 | 0x800 | 0x1000});
    next_case();
    // An unknown mode name is handled like a missing one: SPEED is used and the same warning is
    // printed.
    one_pll({".REF_CLK 10", ".OUT_CLK 100", ".PERF_MD fast", ".CI_FILTER_CONST 2", ".CP_FILTER_CONST 4"});
    run();
    EXPECT_TRUE(has(text, "WARNING: PLL 1 mode not specified. Setting to 'SPEED'.\n")) << text;
    next_case();
    // Mixed case is accepted as a known mode, but it differs from the mode set for the FPGA, which
    // gives a warning of its own.
    one_pll({".REF_CLK 10", ".OUT_CLK 100", ".PERF_MD Economy", ".CI_FILTER_CONST 2", ".CP_FILTER_CONST 4"});
    run();
    EXPECT_TRUE(has(text, "WARNING: PLL 1 mode is 'ECONOMY' but FPGA mode is 'SPEED'.\n")) << text;
}

TEST_F(MapClock, FrequencyRanges) {
    struct Case {
        const char* ref;
        const char* out;
        const char* mode;
        int code;
        const char* line;
    };
    // The ranges leave out 0 and include their upper end: 125 passes and 125.001 stops. The limit
    // for OUT_CLK depends on the mode, so 312.5 passes in economy and stops in low power, whose
    // limit is 250; in speed 416.76 lies just above 416.75. Passing rows check just the start of
    // the line, leaving the reached frequency open.
    const Case cases[] = {
        {"125", "100", "speed", -1, "PLL0 configured with output frequency: "},
        {"125.001", "100", "speed", 2, "FATAL ERROR: PLL 1 REF_CLK parameter is out of range (0, 125].\n"},
        {"0", "100", "speed", 2, "FATAL ERROR: PLL 1 REF_CLK parameter is out of range (0, 125].\n"},
        {"10", "312.5", "economy", -1, "PLL0 configured with output frequency: "},
        {"10", "312.5", "lowpower", 2, "FATAL ERROR: PLL 1 OUT_CLK parameter is out of range (0, 250].\n"},
        {"10", "416.76", "speed", 2, "FATAL ERROR: PLL 1 OUT_CLK parameter is out of range (0, 416.75].\n"},
        {"10", "0", "speed", 2, "FATAL ERROR: PLL 1 OUT_CLK parameter is out of range (0, 416.75].\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " " + c.out + " " + c.mode);
        one_pll({std::string(".REF_CLK ") + c.ref, std::string(".OUT_CLK ") + c.out, std::string(".PERF_MD ") + c.mode,
                 ".CI_FILTER_CONST 2", ".CP_FILTER_CONST 4"});
        run();
        EXPECT_EQ(code, c.code) << text;
        EXPECT_TRUE(has(text, c.line)) << text;
        next_case();
    }
}

TEST_F(MapClock, ParameterStops) {
    struct Case {
        std::vector<std::string> params;
        const char* line;
    };
    // Raw bytes exclude frequencies as well as single fields. Part A without part B does not count
    // as a configuration, and a divider or period of 0 is treated like a missing one, so no
    // division by it takes place. Numbers must be consumed to the end, hence 2x is refused.
    // PDIV0_MUX 2 stops, whereas FB_PATH 3 above is cut to one bit.
    const Case cases[] = {
        {{".REF_CLK 10", ".PLL_CFG 01"}, "FATAL ERROR: PLL parameter mix not allowed.\n"},
        {{".N1 4", ".PLL_CFG_B 01"}, "FATAL ERROR: PLL parameter mix not allowed.\n"},
        {{".PLL_CFG_A 01"}, "FATAL ERROR: Frequency parameters for PLL net 1 not found\n"},
        {{".CLKFX_MULTIPLY 4", ".CLKFX_DIVIDE 0", ".CLKIN_PERIOD 20"}, "FATAL ERROR: Frequency parameters for PLL net 1 not found\n"},
        {{".CLKFX_MULTIPLY 4", ".CLKFX_DIVIDE 1", ".CLKIN_PERIOD 0"}, "FATAL ERROR: Frequency parameters for PLL net 1 not found\n"},
        {{".CLKFX_MULTIPLY four", ".CLKFX_DIVIDE 1", ".CLKIN_PERIOD 20"}, "FATAL ERROR: PLL 1 parameter .CLKFX_MULTIPLY is no decimal integer: four\n"},
        {{".CLKFX_MULTIPLY 4", ".CLKFX_DIVIDE 1", ".CLKIN_PERIOD 2x"}, "FATAL ERROR: PLL 1 parameter .CLKIN_PERIOD is no decimal number: 2x\n"},
        {{".REF_CLK 10", ".OUT_CLK 100", ".PDIV0_MUX 2"}, "FATAL ERROR: PLL 1 parameter .PDIV0_MUX must be 0 or 1: 2\n"},
        {{".REF_CLK 10", ".OUT_CLK 100", ".PDIV0_MUX x"}, "FATAL ERROR: PLL 1 parameter .PDIV0_MUX is no decimal integer: x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The multiply and divide parameters are put on a PLL cell here, so their checks are
        // reached without a DCM.
        one_pll(c.params);
        run();
        EXPECT_EQ(code, 2) << text;
        EXPECT_TRUE(has(text, c.line)) << text;
        next_case();
    }
}

TEST_F(MapClock, MultiplyAndDivideOfADcm) {
    Design d;
    const Src q = dcm(d, d.input("clk"));
    d.output("y", q.out(11));
    build(d, false);
    // A period of 100 ns is 10 MHz, and 10 * 10 / 1 gives the 100 MHz in the message. This path
    // prints its own form of the line, with the line number and two decimals, unlike the four
    // decimals of the frequency path.
    params({"1 .CLKFX_MULTIPLY 10", "1 .CLKFX_DIVIDE 1", "1 .CLKIN_PERIOD 100.0"});
    run();
    ASSERT_EQ(code, -1) << text;
    EXPECT_TRUE(has(text, "PLL: 1 configured with output frequency: 100.00 MHz  \n")) << text;
    // After the pass the DCM's record has the same special_comp value, 2, as a PLL.
    EXPECT_EQ(rec(1).special_comp, 2);
    EXPECT_EQ(bytes(1, 0, 0), std::vector<int>{12});
}

TEST_F(MapClock, DcmOutputsMoveOrStop) {
    const std::string cfg1 = "1 .CLKFX_MULTIPLY 10", cfg2 = "1 .CLKFX_DIVIDE 1", cfg3 = "1 .CLKIN_PERIOD 100";
    {  // CLKFX onto the free CLK0
        Design d;
        const Src q = dcm(d, d.input("clk"));
        d.output("fx", q.out(4));
        d.output("x2", q.out(7));
        build(d, false);
        params({cfg1, cfg2, cfg3});
        run();
        ASSERT_EQ(code, -1) << text;
        EXPECT_TRUE(has(text, "WARNING: Output CLKFX of DCM component 1 moved to output CLK0\n")) << text;
        EXPECT_TRUE(has(text, "WARNING: Output CLK2X of DCM component 1 moved to output CLK270\n")) << text;
        // The sinks themselves must be rewired: the port that read output 4 now reads 11, and the
        // one that read 7 now reads 8. Since a connection is recorded at the sink and at the
        // driver, check_two_way() then confirms that both sides still agree.
        EXPECT_EQ(nl(port("fx"))[1], ref(1, 11));
        EXPECT_EQ(nl(port("x2"))[1], ref(1, 8));
        EXPECT_EQ(rec(1).route & 0x100000, 0x100000u);
        EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
        next_case();
    }
    {  // CLK0 in use: stop after the loop, without a line for it
        Design d;
        // CLKFX would have to move to CLK0, which already has a sink. Moving it anyway would join
        // two different clocks on one output, so the pass stops with code 2.
        const Src q = dcm(d, d.input("clk"));
        d.output("fx", q.out(4));
        d.output("c0", q.out(11));
        build(d, false);
        params({cfg1, cfg2, cfg3});
        run();
        EXPECT_EQ(code, 2);
        EXPECT_FALSE(has(text, "FATAL")) << text;
        EXPECT_FALSE(has(text, "moved")) << text;
        next_case();
    }
    {  // outputs the PLL has no counterpart for
        Design d;
        // Two unsupported outputs are used at once. Both lines must appear, directly after one
        // another, which shows that the pass reports all of them before it stops and does not end
        // at the first.
        const Src q = dcm(d, d.input("clk"));
        d.output("dv", q.out(5));
        d.output("s1", q.out(18));
        build(d, false);
        params({cfg1, cfg2, cfg3});
        run();
        EXPECT_EQ(code, 2);
        EXPECT_TRUE(has(text, "FATAL ERROR: Output CLKDV of DCM component 1 is not supported\n"
                              "FATAL ERROR: Output STATUS1 of DCM component 1 is not supported\n"))
            << text;
    }
}

TEST_F(MapClock, ReferenceClockOutputInUseStopsWithPlacementCode) {
    Design d;
    const Src q = pll(d, d.input("clk"));
    d.output("ref", q.out(7));
    build(d, false);
    // The raw configuration is valid, so the stop can come just from the use of output 7. It
    // carries code 3, while the parameter stops above use 2.
    params({"1 .PLL_CFG 01"});
    run();
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(has(text, "\n\nFATAL ERROR: Output CLK_REF_OUT cannot be used if PLL component 1 is used\n")) << text;
}

TEST_F(MapClock, ExternalFeedbackSetsTheFeedbackPath) {
    Design d;
    const Src fb = d.input("fb");
    const Src q = pll(d, d.input("clk"), fb);
    d.output("y", q.out(6));
    build(d, false);
    params({"1 .REF_CLK 10", "1 .OUT_CLK 50", "1 .PERF_MD SPEED", "1 .CI_FILTER_CONST 2", "1 .CP_FILTER_CONST 4"});
    run();
    ASSERT_EQ(code, -1) << text;
    // Connecting the feedback input is enough to set 0x40 at index 7; no FB_PATH parameter is
    // given. Index 3 holds 0x05, which is 50 / 10.
    EXPECT_EQ(bytes(1, 0, 12), (std::vector<int>{0x0C, 0x82, 0x04, 0x05, 0x10, 0x02, 0x04, 0x40, 0x64, 0x10, 0x01, 0xCB, 0x01}));
}

}  // namespace

// The same paths as the user meets them: an own-library netlist through tarnu.
namespace {

// One netlist body with the expected result of the whole program. Here success is exit code 0, not
// the -1 of the direct calls. The entries of lines are searched one by one, so they may be
// fragments around a number that the test does not want to pin.
struct Row {
    const char* what;
    std::string body;      // instances over the clock wire ck, driving w0 .. w4
    int code;
    std::vector<std::string> lines;
    bool ise = false;      // a vendor netlist (the DCM is a vendor cell)
};

std::string pll(const std::string& params, const std::string& outputs = ".CLK0(w0)", const std::string& name = "pll") {
    return "  KV_PLL #(" + params + ") " + name + " (.CLK_REF(ck), " + outputs + ");\n";
}
// A full frequency setting for rows in which the parameters are not the point, with mode and
// filter constants included so that no default has to be chosen.
const std::string speed = ".REF_CLK(\"10\"), .OUT_CLK(\"100\"), .PERF_MD(\"SPEED\"), .CI_FILTER_CONST(2), .CP_FILTER_CONST(4)";
std::string dcm(const std::string& outputs) {
    return "  DCM #(.CLKFX_MULTIPLY(10), .CLKFX_DIVIDE(1), .CLKIN_PERIOD(\"100.0\")) dcm (.CLKIN(ck), " + outputs + ");\n";
}

TEST(ClockThroughTarnu, EachPathAndStopWithItsTextAndExitCode) {
    std::string five_plls, five_bufgs;
    // The five PLLs share the clock ck and need different instance names. The five buffers each
    // get a clock wire of their own, ck0 to ck4.
    for (int k = 0; k < 5; ++k) {
        const std::string K = std::to_string(k);
        five_plls += pll(speed, ".CLK0(w" + K + ")", "pll" + K);
        five_bufgs += "  BUFG bg" + K + " (.A(ck" + K + "), .O(w" + K + "));\n";
    }
    // Component numbers come from reading the netlist, so most messages are split around them. In
    // the STATUS row the concatenation runs from bit 7 down to bit 0, which puts w2 on bit 1, the
    // output STATUS1; the wires s0 and s2 to s7 lead nowhere.
    const std::vector<Row> rows = {
        {"frequency", pll(speed), 0, {"PLL0 configured with output frequency: 100.0000 MHz  \n"}},
        {"REF_CLK 125 passes", pll(".REF_CLK(\"125\"), .OUT_CLK(\"100\"), .PERF_MD(\"SPEED\"), .CI_FILTER_CONST(2), .CP_FILTER_CONST(4)"), 0,
         {"PLL0 configured with output frequency: "}},
        {"REF_CLK 125.001", pll(".REF_CLK(\"125.001\"), .OUT_CLK(\"100\")"), 2,
         {"FATAL ERROR: PLL 1 REF_CLK parameter is out of range (0, 125].\n"}},
        {"REF_CLK 0", pll(".REF_CLK(\"0\"), .OUT_CLK(\"100\")"), 2, {"FATAL ERROR: PLL 1 REF_CLK parameter is out of range (0, 125].\n"}},
        {"OUT_CLK 312.5 in low power", pll(".REF_CLK(\"10\"), .OUT_CLK(\"312.5\"), .PERF_MD(\"LOWPOWER\")"), 2,
         {"FATAL ERROR: PLL 1 OUT_CLK parameter is out of range (0, 250].\n"}},
        {"parameter mix", pll(".REF_CLK(\"10\"), .PLL_CFG(\"01 02\")"), 2, {"FATAL ERROR: PLL parameter mix not allowed.\n"}},
        {"fifth PLL", five_plls, 2, {"\nFATAL ERROR: number of PLLs to big or PLLs not assignable to BUG\n"}},
        {"reference clock output", pll(".PLL_CFG(\"01\")", ".CLK0(w0), .CLK_REF_OUT(w1)"), 3,
         {"FATAL ERROR: Output CLK_REF_OUT cannot be used if PLL component ", " is used\nprogram finished with exit code: 3\n"}},
        {"DCM multiply and divide, CLKFX moved", dcm(".CLKFX(w0)"), 0,
         {"PLL: 1 configured with output frequency: 100.00 MHz  \n", "WARNING: Output CLKFX of DCM component ", " moved to output CLK0\n"},
         true},
        {"DCM CLKFX with CLK0 in use", dcm(".CLKFX(w0), .CLK0(w1)"), 2, {"program finished with exit code: 2\n"}, true},
        {"DCM CLKDV and STATUS1", dcm(".CLK0(w0), .CLKDV(w1), .STATUS({s7, s6, s5, s4, s3, s2, w2, s0})"), 2,
         {" is not supported\nFATAL ERROR: Output STATUS1 of DCM component ", "FATAL ERROR: Output CLKDV of DCM component "}, true},
        {"five buffers", five_bufgs, 0,
         {"WARNING: 5 exceeds maximum number of BUFGs of 4. Only 4 nets with highest FO will be mapped to BUFG.\n"}},
        {"raw bytes", pll(".PLL_CFG(\"1234\")"), 0, {}},
    };
    const TestSupport::TempDir dir("clock");
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A directory per row keeps the input and output files of one run from being picked up by
        // the next.
        const std::string sub = dir.sub("r" + std::to_string(n++));
        const std::string ib = r.ise ? "X_BUF" : "IBF", ob = r.ise ? "X_OBUF" : "OBF", in = r.ise ? ".O(" : ".Y(";
        const std::string oin = r.ise ? ".I(" : ".A(";
        // The frame is the same for all rows: input buffers drive ck and ck1 to ck4, ck0 is a
        // second name for ck, the body drives some of w0 to w4, and output buffers lead these to
        // the ports. Just the cell and pin names change for a vendor netlist.
        std::string v = "module top(clk, c1, c2, c3, c4, y0, y1, y2, y3, y4);\n  input clk, c1, c2, c3, c4;\n"
                        "  output y0, y1, y2, y3, y4;\n  wire ck, ck0, ck1, ck2, ck3, ck4, w0, w1, w2, w3, w4;\n"
                        "  wire s0, s2, s3, s4, s5, s6, s7;\n  " + ib + " i_clk (.I(clk), " + in + "ck));\n  assign ck0 = ck;\n";
        for (int k = 1; k <= 4; ++k)
            v += "  " + ib + " i_c" + std::to_string(k) + " (.I(c" + std::to_string(k) + "), " + in + "ck" + std::to_string(k) + "));\n";
        v += r.body;
        for (int k = 0; k < 5; ++k)
            v += "  " + ob + " o" + std::to_string(k) + " (" + oin + "w" + std::to_string(k) + "), .O(y" + std::to_string(k) + "));\n";
        v += "endmodule\n";
        // The stream is a temporary that is closed at the end of this statement, so the netlist is
        // completely on disk before the program starts.
        std::ofstream(sub + "/t.v") << v;
        std::vector<std::string> args = {"-i", sub + "/t.v", "-o", sub + "/d"};
        if (r.ise) args.insert(args.end(), {"-lib", "xise"});
        // A PLL's reference must come from a dedicated clock pin.
        std::ofstream(sub + "/t.kvf") << "module top (clk);\n  Pin_in clk loc = \"SER_CLK\";\nendmodule\n";
        args.insert(args.end(), {"-kvf", sub + "/t.kvf"});
        const auto run = TestSupport::run_tarnu(args, sub);
        EXPECT_EQ(run.exit_code, r.code) << run.output;
        for (const auto& line : r.lines) EXPECT_TRUE(has(run.output, line)) << line << "\n" << run.output;
        // A failing run must also name its exit code in its last message, and the number printed
        // has to match the one the process returns.
        if (r.code != 0) {
            EXPECT_TRUE(has(run.output, "program finished with exit code: " + std::to_string(r.code) + "\n"));
        }
    }
}

}  // namespace
