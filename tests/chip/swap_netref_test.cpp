/*
 * Checks how the chip model exchanges the inputs of a KPE and how it collects the sinks of a
 * driver. The netlist cases describe a small net with build_net, store it and call create(); only
 * after that do they set record fields such as placement and route, since the records belong to
 * the created model. They then call the model and compare netlist entries, records and the shared
 * counters in Fpga_generic::state. An input entry is written as line * 512 + pin, with bit 31 set
 * for an inverted input.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "chip_fixture.h"
#include "netlist/newnet.h"
#include "support/netlist_invariant.h"

namespace {

using Fpga_generic::TFPGA_generic;
using TestSupport::ChipTest;
using TestSupport::kpe;
using TestSupport::T_gen;

TEST(SwapKpeType, HalvesChangePlaces) {
    struct Case {
        uint32_t in, out;
    };
    const Case cases[] = {
        {0xC0000002u, 0xC0020000u},  // bits 0-11 to 16-27
        {0xC8000000u, 0xC0000800u},  // and back
        {0xE000F7C1u, 0xC7C1F000u},  // bit 29 dropped, bits 12-15 kept
        {0xDFFF0000u, 0xC0000FFFu},  // bit 28 dropped
    };
    for (const Case& c : cases) {
        // The type is changed in place as a signed value, so the pattern is cast there and back to
        // compare bits. For 0xE000F7C1 the low 7C1 moves to bits 16-27 and the F in bits 12-15
        // stays, which gives 0xC7C1F000.
        auto t = static_cast<int32_t>(c.in);
        TFPGA_generic::Swap_KPE_type(t);
        EXPECT_EQ(static_cast<uint32_t>(t), c.out) << std::hex << c.in;
    }
}

struct SwapTest : ChipTest {
    // KPE 1 with inputs 1..4 driven by KPEs 2..5 (input 3 inverted), input 6 by 6
    void base() {
        store = TestSupport::build_net({{1, {kpe(1, 0), 8, 1}},
                                        {2, {kpe(1, 0), 1, 1}},
                                        {3, {kpe(1, 0), 1, 1}},
                                        {4, {kpe(1, 0), 1, 1}},
                                        {5, {kpe(1, 0), 1, 1}},
                                        {6, {kpe(1, 0), 1, 1}}},
                                       {{2, 1, 1, 1}, {3, 1, 1, 2}, {4, 1, 1, 3, true}, {5, 1, 1, 4}, {6, 1, 1, 6}}, 0);
        create();
    }
    // Reads the raw entry of input i of KPE 1; inputs count from 1, and one without a driver reads
    // 0.
    int32_t in(int32_t i) { return net().netline(1)->at(static_cast<size_t>(i)); }
};

TEST_F(SwapTest, InputGroupsAndLutMoveTogether) {
    base();
    auto& r = rec(1);
    r.comb_LUT_value = 0x1234'5678'9ABC'DEF0ull;
    r.p_inp_weight.emplace(Fpga_utils::Tarr{8, 11, 12, 13, 14, 15, 16, 17, 18});
    // Must be a copy: the swap rewrites the line itself, and the second swap is compared with this
    // state.
    const Caeconst::Tnetline before = *net().netline(1);
    model->Swap_KPE_inputs(1);
    // Inputs 1-4 trade places with 5-8. The inversion bit travels with input 3 to input 7, and
    // input 1 becomes 0 because input 5 had no driver.
    EXPECT_EQ(in(5), 2 * 512 + 1);
    EXPECT_EQ(in(7), static_cast<int32_t>(0x80000000u | (4 * 512 + 1)));
    EXPECT_EQ(in(2), 6 * 512 + 1);
    EXPECT_EQ(in(1), 0);
    // The table has to follow the inputs or the logic function would change: in the low 16 bits
    // the two bytes trade places (DEF0 to F0DE), in bits 16-23 the two nibbles do (BC to CB), and
    // the rest stays.
    EXPECT_EQ(r.comb_LUT_value, 0x1234'5678'9A'CB'F0DEull);
    EXPECT_EQ((*r.p_inp_weight)[1], 15);
    EXPECT_EQ((*r.p_inp_weight)[5], 11);
    // Moving an input also changes the pin its driver must refer to; an empty text means no
    // mismatch was found.
    EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
    model->Swap_KPE_inputs(1);
    EXPECT_EQ(*net().netline(1), before);
    EXPECT_EQ(r.comb_LUT_value, 0x1234'5678'9ABC'DEF0ull);
}

TEST_F(SwapTest, ReservedInputsAreNotExchanged) {
    base();
    struct Case {
        uint64_t route;
        int32_t i, j;
        bool done;
    };
    // The cases fit bits 32 to 35 of route reserving inputs 5 to 8: bit 32 blocks 2 with 5, while
    // bit 33 does not.
    const Case cases[] = {
        {uint64_t{1} << 32, 2, 5, false}, {uint64_t{1} << 33, 2, 5, true}, {uint64_t{1} << 35, 1, 8, false},
        {uint64_t{1} << 34, 6, 3, false}, {0, 2, 4, true},
    };
    for (const Case& c : cases) {
        rec(1).route = c.route;
        // Read afresh in each round, because an exchange that was done stays in the net for the
        // following cases.
        const int32_t a = in(c.i), b = in(c.j);
        model->I_inp[static_cast<size_t>(c.i)] = 100;
        model->I_inp[static_cast<size_t>(c.j)] = 200;
        EXPECT_EQ(model->Exchange_Pins_KPE_inputs(1, c.i, c.j), c.done) << c.i << " " << c.j;
        EXPECT_EQ(in(c.i), c.done ? b : a);
        EXPECT_EQ(model->I_inp[static_cast<size_t>(c.i)], c.done ? 200 : 100);
    }
}

struct NetrefTest : ChipTest {};

TEST_F(NetrefTest, SinkListsOfADriver) {
    // driver 1: output 1 feeds 4 pin 3, 3 pin 2, port 9, 3 pin 1; output 2 only
    // port 9; sink 3 sits on a pad, sink 4 is a RAM
    store = TestSupport::build_net({{1, {T_gen, 0, 2}}, {3, {kpe(1, 0), 2, 1}}, {4, {T_gen, 3, 1}}, {9, {0, 2, 1}}},
                                   {{1, 1, 4, 3}, {1, 1, 3, 2}, {1, 1, 9, 1}, {1, 1, 3, 1}, {1, 2, 9, 2}}, 9);
    auto& m = create();
    m.xsize = m.ysize = 40;
    rec(1).special_comp = 0;
    rec(1).place_pos = {10, 10};
    rec(3).special_comp = 0;
    rec(3).place_pos = {3, 5};
    rec(3).pinarr_idx = 2;
    rec(4).special_comp = 1;
    rec(4).place_pos = {4, 6};
    // Starts with a single counter, so reading at(3) below also shows that the call extends the
    // vector up to the fan-out.
    Fpga_generic::state.FO_stat.assign(1, 0);
    m.get_netindex_data(1, 0, 0);
    const auto& tab = rec(1).p_netline_arr;
    ASSERT_EQ(tab.size(), 3u);
    // Element [0][0] holds the number of outputs, and element 0 of an output's list holds its
    // number of sinks.
    EXPECT_EQ(tab[0][0].refline, 2);
    const auto& o1 = tab[1];
    ASSERT_EQ(o1[0].refline, 3);  // the port is not recorded
    // Sinks come out ordered by line and then pin, not in the order of connection, which was 4.3,
    // 3.2, 3.1.
    const int32_t want[][2] = {{3, 1}, {3, 2}, {4, 3}};
    for (size_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(o1[k].refline, want[k - 1][0]);
        EXPECT_EQ(o1[k].refpin, want[k - 1][1]);
        EXPECT_EQ(o1[k].plane, want[k - 1][1]);
        EXPECT_EQ(o1[k].fix_routed, o1[k].refline == 3);  // on a pad
    }
    EXPECT_EQ(o1[0].pos_to, (Lib_fpga::Tpos{10, 10}));
    // The mean runs over connections, so sink 3 counts twice: x is (3 + 3 + 4) / 3 and y is (5 + 5
    // + 6) / 3. The driver's own position is left out.
    EXPECT_EQ(o1[0].center_pos, (Lib_fpga::Tpos{3, 5}));  // (10 / 3, 16 / 3) rounded
    EXPECT_EQ(tab[2][0].refline, 0);
    EXPECT_EQ(tab[2][0].center_pos, (Lib_fpga::Tpos{0, 0}));
    EXPECT_EQ(rec(1).p_majo_plane.size(), 3u);
    EXPECT_EQ(rec(1).p_route_mux_arr[0][0].x, 2);
    EXPECT_EQ(rec(1).p_route_mux_arr.size(), 3u);
    // histograms: two fixed connections, the first sink's pin, logic sinks only
    const auto& st = Fpga_generic::state;
    EXPECT_EQ(st.rcon_cnt_arr[0], 2);
    EXPECT_EQ(st.rcon_cnt_arr[1], 1);
    EXPECT_EQ(st.net_cnt_arr[3], 1);
    EXPECT_EQ(st.con_cnt_arr[0], 2);
    EXPECT_EQ(st.con_cnt_arr[3], 0);
    EXPECT_EQ(st.FO_stat.at(3), 1);
    EXPECT_EQ(m.net_cnt, 2);
    // Planes 1, 2 and 3 occur once each and the tie gives 1; an output without recorded sinks
    // gives 0.
    EXPECT_EQ(m.calc_majo_plane(tab, 1), 1);
    EXPECT_EQ(m.calc_majo_plane(tab, 2), 0);

    // mode 1 leaves the histograms alone
    m.get_netindex_data(1, 0, 1);
    EXPECT_EQ(st.rcon_cnt_arr[0], 2);
    EXPECT_EQ(st.con_cnt_arr[0], 2);
    // Unlike the other counters, the fan-out statistic is also raised in mode 1.
    EXPECT_EQ(st.FO_stat.at(3), 2);
    EXPECT_FALSE(rec(1).p_hash_mux);
}

TEST_F(NetrefTest, HighFanOutGetsABucketGrid) {
    // The two values sit on either side of the limit: 500 sinks get no grid, 501 do.
    for (int32_t fan_out : {500, 501}) {
        std::map<int32_t, TestSupport::LineDesc> lines{{1, {T_gen, 0, 1}}, {2, {kpe(1, 0), 1, 1}}};
        std::vector<TestSupport::Conn> conns;
        for (int32_t k = 0; k < fan_out; ++k) conns.push_back({1, 1, 10 + k, 1});
        for (int32_t k = 0; k < fan_out; ++k) lines[10 + k] = {kpe(1, 0), 1, 1};
        store = TestSupport::build_net(lines, conns, 0);
        auto& m = create();
        m.xsize = 40;
        m.ysize = 24;
        m.get_netindex_data(1, 0, 1);
        ASSERT_EQ(static_cast<bool>(rec(1).p_hash_mux), fan_out > 500);
        if (fan_out > 500) {
            const auto& h = *rec(1).p_hash_mux;
            ASSERT_EQ(h.size(), 2u);
            // The grid has an entry per output, then x and y buckets. A size of 40 gives 7 and 24
            // gives 5, which fits size / 8 + 2.
            EXPECT_EQ(h[1].size(), 7u);
            EXPECT_EQ(h[1][0].size(), 5u);
            EXPECT_EQ(h[1][6][4].at(0), 0);
        }
    }
}

}  // namespace
