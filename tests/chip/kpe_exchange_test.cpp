// Exchanging the occupants of two sites, the fixed-element checks around it,
// and the repair of registers that share a cell but may not.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "common/console.h"
#include "netlist/newnet.h"
#include "support/netlist_invariant.h"

namespace {

using Lib_fpga::Tpos;
using TestSupport::kpe;

constexpr int32_t C0 = 16;
int32_t ref(int32_t line, int32_t pin = 1) { return line * 512 + pin; }
int32_t with_in8(int32_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w) | 0x20000000u); }

struct ExchangeTest : TestSupport::ChipTest {
    // Lines given word by word (inputs, type word), on a 40 x 40 chip with an empty grid.
    void lines(const std::map<int32_t, std::pair<int32_t, std::vector<int32_t>>>& defs) {
        word_lines(defs);
        model->xsize = model->ysize = 40;
        model->Init_pos_arr(model->KPEpos);
    }
    // A register: data on input d, clock from line clk, enable and set/reset from 93, 94.
    static std::vector<int32_t> reg(int32_t d, int32_t clk = 91) {
        std::vector<int32_t> v(11, 0);
        v[static_cast<size_t>(d) - 1] = ref(90, d);
        v[8] = ref(clk);
        v[9] = ref(93);
        v[10] = ref(94);
        return v;
    }
    static std::vector<int32_t> lut(std::initializer_list<int32_t> used) {
        std::vector<int32_t> v(8, C0);
        for (int32_t k : used) v[static_cast<size_t>(k) - 1] = ref(90, k);
        return v;
    }
    void put(Tpos p, int32_t l1, int32_t l2) {
        model->KPEpos(p.x, p.y) = {l1, l2};
        if (l1 > 0 && l1 < Fpga_generic::no_site) rec(l1).place_pos = p;
        if (l2 > 0 && l2 < Fpga_generic::no_site) rec(l2).place_pos = p;
    }
    Fpga_generic::T2lint at(Tpos p) { return model->KPEpos(p.x, p.y); }
    std::string exchange(Tpos a, Tpos b, int32_t exch, bool quiet) {
        Console::Capture cap;
        model->Exchange_KPE_Pos(a, b, exch, quiet);
        return cap.text();
    }
};

TEST_F(ExchangeTest, ExchangeMovesTheLayersAndTracesThem) {
    lines({{1, {kpe(1, 0), lut({5})}}, {2, {kpe(0, 0, 1, 0), lut({1})}}, {3, {kpe(1, 0), lut({6})}}});
    put({5, 5}, 1, 2);
    put({7, 5}, 3, 0);

    // one site with itself: nothing printed, nothing changed
    EXPECT_EQ(exchange({5, 5}, {5, 5}, 3, false), "");
    EXPECT_EQ(at({5, 5}), (Fpga_generic::T2lint{1, 2}));

    // layer 2 only: 15 blanks stand for layer 1
    EXPECT_EQ(exchange({5, 5}, {7, 5}, 2, false), "\nx5y5 <-> x7y5   " + std::string(15, ' ') + "  2: " +
                                                       "      2      0");
    EXPECT_EQ(at({5, 5}), (Fpga_generic::T2lint{1, 0}));
    EXPECT_EQ(at({7, 5}), (Fpga_generic::T2lint{3, 2}));
    EXPECT_EQ(rec(2).place_pos, (Tpos{7, 5}));
    EXPECT_EQ(rec(2).place_attrib & 0x40, 0x40);

    // layer 1 with an empty site: the element moves with bit 0x40, layer 2 stays
    EXPECT_EQ(exchange({7, 5}, {9, 9}, 1, true), "");
    EXPECT_EQ(at({7, 5}), (Fpga_generic::T2lint{0, 2}));
    EXPECT_EQ(at({9, 9}), (Fpga_generic::T2lint{3, 0}));
    EXPECT_EQ(rec(3).place_pos, (Tpos{9, 9}));
    EXPECT_EQ(rec(3).place_attrib & 0x40, 0x40);
    // the element moved into pos_a gets no bit
    EXPECT_EQ(rec(1).place_attrib & 0x40, 0);
}

TEST_F(ExchangeTest, FixedChecksNarrowOrCancelTheExchange) {
    lines({
        {1, {kpe(1, 0), lut({5})}},
        {2, {kpe(0, 0, 1, 0), lut({1})}},
        {3, {with_in8(kpe(1, 0)), lut({1, 5})}},  // whole KPE
        {4, {kpe(1, 0), lut({6})}},
    });
    put({2, 2}, 1, 2);
    put({4, 4}, 3, 3);
    struct Case {
        int32_t fixed;  // element made fixed, 0 none
        int32_t exch;
        int32_t checked, in8_checked;
    };
    const Case cases[] = {
        {0, 3, 3, 3},
        {1, 3, 2, 0},  // a fixed layer-1 occupant
        {2, 2, 0, 0},
        {0, 1, 1, 3},  // a one-layer exchange would pair the whole-KPE element: both layers
        {2, 1, 1, 0},  // widened, then a fixed occupant cancels it
    };
    for (const Case& c : cases) {
        for (int32_t e = 1; e <= 4; ++e) rec(e).place_attrib = e == c.fixed ? 3 : 0;
        int32_t a = c.exch, b = c.exch;
        model->Exchange_KPE_check_fixed({2, 2}, {4, 4}, a);
        model->Exchange_KPE_check_in8_fixed({2, 2}, {4, 4}, b);
        EXPECT_EQ(a, c.checked) << c.fixed << "/" << c.exch;
        EXPECT_EQ(b, c.in8_checked) << c.fixed << "/" << c.exch;
    }
    // pairs that can share stay one-layer exchanges
    put({4, 4}, 4, 0);
    for (int32_t e = 1; e <= 4; ++e) rec(e).place_attrib = 0;
    int32_t e1 = 1;
    model->Exchange_KPE_check_in8_fixed({2, 2}, {4, 4}, e1);
    EXPECT_EQ(e1, 1);
}

TEST_F(ExchangeTest, ConflictingRegistersAreSeparated) {
    // 1 and 2: D flip-flops on different clocks; 3: a D on clock 91 in half 2;
    // 4: a T flip-flop; 5: a latch in half 2
    lines({
        {1, {kpe(0, 1), reg(5, 91)}},
        {2, {kpe(0, 0, 0, 1), reg(1, 92)}},
        {3, {kpe(0, 0, 0, 1), reg(1, 91)}},
        {4, {kpe(0, 2), reg(5, 92)}},
        {5, {kpe(0, 0, 0, 3), reg(1, 91)}},
        {6, {kpe(0, 1), reg(5, 92)}},
        {9, {with_in8(kpe(1, 0)), lut({1, 5})}},
    });
    // a D and a T on one site do not conflict
    put({3, 3}, 4, 3);
    // a D and a latch do
    put({20, 20}, 1, 5);
    put({22, 20}, 6, 0);
    {
        Console::Capture cap;
        model->Correct_double_seq(0);
        EXPECT_EQ(cap.text(), "");
    }
    EXPECT_EQ(at({3, 3}), (Fpga_generic::T2lint{4, 3}));
    // the nearest fitting partner on the spiral: (21, 20) is empty, so the
    // layer-1 exchange moves the D there
    EXPECT_EQ(at({20, 20}), (Fpga_generic::T2lint{0, 5}));
    EXPECT_EQ(at({21, 20}), (Fpga_generic::T2lint{1, 0}));
}

TEST_F(ExchangeTest, RepairSearchRangeAndGroupPosition) {
    lines({
        {1, {kpe(0, 1), reg(5, 91)}},
        {2, {kpe(0, 0, 0, 1), reg(1, 92)}},
        {9, {with_in8(kpe(1, 0)), lut({1, 5})}},
    });
    model->xsize = model->ysize = 60;
    auto fill = [&] {
        model->Init_pos_arr(model->KPEpos);
        for (int32_t x = 1; x <= 60; ++x)
            for (int32_t y = 1; y <= 60; ++y) model->KPEpos(x, y) = {9, 9};  // whole-KPE sites are no partners
        put({25, 25}, 1, 2);
    };
    struct Case {
        int32_t mode;
        Tpos free;
        bool repaired;
    };
    const Case cases[] = {
        {0, {25 + 21, 25 + 20}, true},   // the last candidate of the search
        {0, {25 + 21, 25 + 21}, false},  // one further
        {2, {26, 25}, false},            // (1, 0): another 4-group position
        {2, {27, 25}, true},             // (2, 0): the same
    };
    for (const Case& c : cases) {
        fill();
        model->KPEpos(c.free.x, c.free.y) = {0, 0};
        int code = -1;
        Console::Capture cap;
        try {
            model->Correct_double_seq(c.mode);
        } catch (const Caeconst::Stop& s) {
            code = s.code;
        }
        if (c.repaired) {
            EXPECT_EQ(code, -1) << c.free.x << "," << c.free.y;
            EXPECT_EQ(at(c.free), (Fpga_generic::T2lint{1, 0}));
        } else {
            EXPECT_EQ(code, 3) << c.free.x << "," << c.free.y;
            EXPECT_EQ(cap.text(), "FATAL ERROR: Set/Res Latches/FFs cannot be matched\n"
                                  "program finished with exit code: 3\n");
        }
    }
}

TEST_F(ExchangeTest, FixedLayerOneMovesTheLayerTwoRegister) {
    lines({
        {1, {kpe(0, 1), reg(5, 91)}},
        {2, {kpe(0, 0, 0, 1), reg(1, 92)}},
    });
    put({10, 10}, 1, 2);
    rec(1).place_attrib = 3;
    Console::Capture cap;
    model->Correct_double_seq(0);
    EXPECT_EQ(at({10, 10}), (Fpga_generic::T2lint{1, 0}));
    EXPECT_EQ(at({11, 10}), (Fpga_generic::T2lint{0, 2}));
    EXPECT_EQ(rec(1).place_pos, (Tpos{10, 10}));
}

}  // namespace
