// The latch image: KPE words of both layers, multiplexer and switch-box
// fields, rim IO and edge bytes, and the stops on an inconsistent model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netlist/netprint_cfg.h"
#include "output/cfg_image_fixture.h"

namespace {

using TestSupport::CfgImageTest;
using TestSupport::kpe;

constexpr int32_t C0 = 16;
constexpr int32_t bit29 = 1 << 29;
int32_t ref(int32_t line, int32_t pin = 1) { return line * 512 + pin; }

// Eight LUT inputs: the given ones driven by line 90, the rest constant 0.
std::vector<int32_t> lut(std::initializer_list<int32_t> used) {
    std::vector<int32_t> v(8, C0);
    for (int32_t k : used) v[static_cast<size_t>(k) - 1] = ref(90, k);
    return v;
}
// A register: data on input d, clock, enable and set/reset from lines 91..93.
std::vector<int32_t> reg(int32_t d) {
    std::vector<int32_t> v(11, 0);
    v[static_cast<size_t>(d) - 1] = ref(90, d);
    for (int32_t k = 9; k <= 11; ++k) v[static_cast<size_t>(k) - 1] = ref(91 + k - 9);
    return v;
}

struct Words {
    uint64_t seq = 0, comb = 0;
};

struct ImageTest : CfgImageTest {
    void kpe_lines(int32_t xs = 8, int32_t ys = 8) {
        chip(xs, ys,
             {
                 {1, {kpe(2, 0), lut({1, 2})}},         // AND, lower half
                 {2, {kpe(0, 0, 1, 0), lut({5, 6, 7})}},  // OR, upper half
                 {3, {kpe(0, 1), reg(5)}},              // D register, lower half
                 {4, {kpe(0, 0, 0, 1), reg(1)}},        // D register, upper half
                 {5, {kpe(1, 0) | bit29, lut({1})}},    // needs the whole KPE
                 {6, {kpe(1, 0), lut({2})}},
                 {7, {kpe(0, 1), reg(1)}},
                 {8, {kpe(0, 0, 0, 1), reg(5)}},
                 {9, {kpe(0, 0, 0, 1), reg(5)}},
                 {10, {kpe(2, 0), lut({1, 2})}},  // AND with its LUT output inverted
             });
        rec(10).inv_LUT_out = 1;
    }
    // The words of element e as the image must take them (routed inversions counted).
    Words words(int32_t e, bool use_inp_inv = true) {
        Words w;
        Netprint::Gen_KPE_CFG(*net().netline(e), model->KPE_array, use_inp_inv, false, w.seq, w.comb);
        return w;
    }
    // The ten KPE bytes of position p of the group (x, y).
    Words site_bytes(int32_t x, int32_t y, int32_t p) {
        return {bytes(x, y, 10 * p + 8, 10 * p + 10), bytes(x, y, 10 * p + 1, 10 * p + 7)};
    }
};

TEST_F(ImageTest, TwoElementsOfOneKpeKeepTheBitsOfTheirHalves) {
    kpe_lines();
    // a routed inverted input on element 1 must reach the image
    rec(1).p_inp_arr.resize(9);
    rec(1).p_inp_arr[2].inv = 1;
    ASSERT_NE(words(1).comb, words(1, false).comb);
    constexpr uint64_t M = 0xffffff8000000000ull;
    struct Case {
        const char* what;
        int32_t x, y, a, b;  // site and its two elements
        int32_t gx, gy, p;   // group corner and position
        uint64_t comb;
        uint64_t seq;
    };
    const Words w1 = words(1), w2 = words(2), w3 = words(3), w4 = words(4), w10 = words(10);
    const uint64_t both = (w1.comb & 0xfffffffcf0f0ff00ull) | (w2.comb & 0xffffff830f0f00ffull);
    const Case cases[] = {
        {"logic in both halves", 1, 1, 1, 2, 1, 1, 0, both, (w1.seq & 0xf5ff9f) | (w2.seq & 0xfaffe7)},
        {"logic in both, A's LUT output inverted", 1, 2, 10, 2, 1, 1, 1,
         ((w10.comb & 0xfffffffcf0f0ff00ull) | (w2.comb & 0xffffff830f0f00ffull)) ^ 0x0f000000ull,
         (w10.seq & 0xf5ff9f) | (w2.seq & 0xfaffe7)},
        {"logic below, register above", 2, 1, 1, 4, 1, 1, 2, w1.comb | (w4.comb & M),
         (w1.seq & 0xf5ff9f) | (w4.seq & 0xfaffe7)},
        {"register below, logic above", 2, 2, 3, 2, 1, 1, 3, (w3.comb & M) | w2.comb,
         (w3.seq & 0xf5ff9f) | (w2.seq & 0xfaffe7)},
        {"registers only", 3, 1, 3, 4, 3, 1, 0, (w3.comb & M) | (w4.comb & M),
         (w3.seq & 0xf5ff9f) | (w4.seq & 0xfaffe7)},
        {"one element on layer 1", 3, 2, 1, 0, 3, 1, 1, w1.comb, w1.seq},
        {"one element in both slots", 4, 1, 2, 2, 3, 1, 2, w2.comb, w2.seq},
        {"an unusable layer-2 slot is empty", 4, 2, 1, 2000000000, 3, 1, 3, w1.comb, w1.seq},
    };
    for (const Case& c : cases) place(c.x, c.y, c.a, c.b);
    ASSERT_TRUE(build()) << console;
    for (const Case& c : cases) {
        const Words got = site_bytes(c.gx, c.gy, c.p);
        EXPECT_EQ(got.comb, c.comb) << c.what << std::hex << " got " << got.comb << " want " << c.comb;
        EXPECT_EQ(got.seq, c.seq) << c.what << std::hex << " got " << got.seq << " want " << c.seq;
    }
}

TEST_F(ImageTest, PowerReductionMarkAndFlipFlopInitCodes) {
    kpe_lines();
    rec(7).FF_init = 16;
    rec(9).FF_init = 16;
    rec(3).FF_init = 17;
    place(1, 1, -1);    // marked by power reduction
    place(1, 2, 7, 9);  // both init 0: no conflict
    place(2, 1, 3);     // init 1
    ASSERT_TRUE(build()) << console;
    EXPECT_EQ(site_bytes(1, 1, 0).comb, 0x3f600000000000ull);
    EXPECT_EQ(site_bytes(1, 1, 0).seq, 0u);
    const auto& g = Fpga_cfg::state.CFG[2][2];
    EXPECT_EQ(g.FF_init[0], 0);
    EXPECT_EQ(g.FF_init[1], 16);
    EXPECT_EQ(g.FF_init[2], 17);
    EXPECT_EQ(g.FF_init[3], 0);
}

TEST_F(ImageTest, ElementsThatCannotShareAKpeStopTheRun) {
    struct Case {
        int32_t a, b, x, y;
        const char* line;
    };
    for (const Case& c : {
             Case{7, 8, 3, 2, "FATAL ERROR: Initialization conflict of two FFs/Latches in one KPE nets: 7 8 at position x3y2"},
             Case{5, 6, 2, 5, "FATAL ERROR: Components are not combinable: Nets: 5 6 at position (2:5)"},
         }) {
        kpe_lines();
        rec(7).FF_init = 16;
        rec(8).FF_init = 17;
        place(c.x, c.y, c.a, c.b);
        EXPECT_FALSE(build());
        EXPECT_EQ(exit_code, 10);
        EXPECT_EQ(console, std::string(c.line) + "\nprogram finished with exit code: 10\n");
    }
}

TEST_F(ImageTest, SwitchBoxPositionChecks) {
    kpe_lines();
    struct Case {
        Lib_fpga::Tpos big, small;
        const char* line;  // empty: no stop
    };
    for (const Case& c : {
             Case{{1, 1}, {2, 2}, ""},
             Case{{-1, -1}, {0, 0}, ""},
             Case{{2, 2}, {1, 1}, "FATAL ERROR: Big Switch box on wrong position (2:2)"},
             Case{{1, 2}, {2, 2}, "FATAL ERROR: Big Switch box on wrong position (1:2)"},
             Case{{1, 1}, {-1, -1}, "FATAL ERROR: Small Switch box on wrong position (-1:-1)"},
             Case{{1, 1}, {2, 3}, "FATAL ERROR: Small Switch box on wrong position (2:3)"},
         }) {
        Console::Capture cap;
        int code = -1;
        try {
            Fpga_cfg::check_SB_positions(c.big, c.small);
        } catch (const Caeconst::Stop& s) {
            code = s.code;
        }
        if (std::string(c.line).empty()) {
            EXPECT_EQ(code, -1) << cap.text();
        } else {
            EXPECT_EQ(code, 6) << c.line;
            EXPECT_EQ(cap.text(), std::string(c.line) + "\nprogram finished with exit code: 6\n");
        }
    }
}

TEST_F(ImageTest, MultiplexerFieldsEqualTheFabricSettings) {
    kpe_lines();
    // input multiplexers of site (2, 1), position 2: inputs 3 and 4 share byte 41 + 12 + 1
    in_mux(2, 1, 3) = 5;
    in_mux(2, 1, 4) = 2;
    in_mux(2, 1, 8) = 1;  // byte 41 + 12 + 3 = 56, also output multiplexer plane 10 of (1, 1)
    in_mux(1, 2, 12) = 7; // position 1, byte 41 + 6 + 5
    out_mux(1, 1, 10) = 3;
    out_mux(2, 2, 12) = 2;  // byte 61 + 3
    // group (1, 1): big switch box at (1, 1), small at (2, 2)
    sb(1, 1, 3, 2).conf_sb_mux = 5;  // plane 3 word at bytes 70, 71, entry 2 in bits 6..8
    sb(1, 1, 4, 0).conf_sb_mux = 7;  // plane 4 word at bytes 73, 74
    sb(1, 1, 12, 4).conf_sb_mux = 6; // plane 12 word at bytes 93, 94, bits 12..14
    sb(2, 2, 1, 1).conf_sb_mux = 3;  // small: bits 3..4 of the plane-1 word
    sb(2, 2, 2, 4).conf_sb_mux = 5;  // plane 2: bits 12 + 9
    sb(2, 2, 12, 0).conf_sb_mux = 1; // plane 12 in the last three bytes, bits 12..14
    sb(2, 2, 3, 3).conf_sb_mux = 1;  // plane 3: entry 3 in bits 7..8
    sb(2, 2, 4, 2).conf_sb_mux = 2;  // plane 4: entry 2 in bits 12 + 5
    // group (5, 3): big switch box at (6, 4), small at (5, 3)
    sb(6, 4, 1, 0).conf_sb_mux = 2;
    sb(5, 3, 5, 2).conf_sb_mux = 3;
    ASSERT_TRUE(build()) << console;
    EXPECT_EQ(latch(1, 1, 54), 5 | 2 << 3);
    EXPECT_EQ(latch(1, 1, 56), 1 << 3 | 3 << 6);
    EXPECT_EQ(latch(1, 1, 41 + 6 + 5), 7 << 3);
    EXPECT_EQ(latch(1, 1, 64), 2 << 6);
    EXPECT_EQ(bytes(1, 1, 70, 71), 5u << 6);
    EXPECT_EQ(bytes(1, 1, 73, 74), 7u);
    EXPECT_EQ(bytes(1, 1, 93, 94), 6u << 12);
    EXPECT_EQ(bytes(1, 1, 95, 97), (3u << 3) | (5u << 21));
    EXPECT_EQ(bytes(1, 1, 110, 112), 1u << 12);
    EXPECT_EQ(bytes(1, 1, 98, 100), (1u << 7) | (2u << 17));
    EXPECT_EQ(bytes(5, 3, 65, 66), 2u);
    EXPECT_EQ(bytes(5, 3, 101, 103), 3u << 5);
    // nothing else of these groups is set: (1, 1) bytes 52, 54, 56, 64, 70, 71,
    // 73, 94, 95, 97, 98, 100, 111; (5, 3) bytes 65, 101
    int32_t set = 0;
    for (int32_t k = 1; k <= 112; ++k) set += (latch(1, 1, k) != 0) + (latch(5, 3, k) != 0);
    EXPECT_EQ(set, 15);
}

TEST_F(ImageTest, DriveBitsLandInTheGroupTheyDrive) {
    kpe_lines(16, 16);
    struct Case {
        const char* what;
        Lib_fpga::Tpos big;
        int32_t plane, d;
        int32_t gx, gy;  // group that must hold the bit
        int32_t byte;
        uint8_t bit;
    };
    const Case cases[] = {
        {"tile column 1, direction 1: four columns on, as direction 3", {1, 1}, 1, 1, 5, 1, 67, 1 << 2},
        {"tile column 1, direction 3 stays", {1, 1}, 2, 3, 1, 1, 67, 1 << 6},
        {"tile row 1, direction 2: four rows up, as direction 4", {1, 1}, 3, 2, 1, 5, 72, 1 << 3},
        {"tile column 6, direction 1 stays", {6, 4}, 1, 1, 5, 3, 67, 1 << 0},
        {"tile column 6, direction 3: four columns back, as direction 1", {6, 4}, 12, 3, 1, 3, 92, 1 << 4},
        {"tile row 8, direction 4: four rows down, as direction 2", {14, 16}, 1, 4, 13, 11, 67, 1 << 1},
        {"rim switch box keeps its bits", {2, 0}, 1, 1, 1, -1, 67, 1 << 0},
    };
    for (const Case& c : cases) sb(c.big.x, c.big.y, c.plane, c.d).conf_sb_drive = 1;
    ASSERT_TRUE(build()) << console;
    for (const Case& c : cases) EXPECT_EQ(latch(c.gx, c.gy, c.byte) & c.bit, c.bit) << c.what;
    int32_t set = 0;
    for (int32_t gx = -1; gx <= 17; gx += 2)
        for (int32_t gy = -1; gy <= 17; gy += 2)
            for (int32_t k = 0; k < 6; ++k) set += __builtin_popcount(latch(gx, gy, 67 + 5 * k));
    EXPECT_EQ(set, 7);
}

TEST_F(ImageTest, DriveBeyondTheImageStops) {
    // width 10: the big switch box at (9, 1) drives direction 1 four columns on, past the rim
    kpe_lines(10, 8);
    sb(9, 1, 1, 1).conf_sb_drive = 1;
    EXPECT_FALSE(build());
    EXPECT_EQ(exit_code, 6);
    EXPECT_EQ(console,
              "FATAL ERROR: Big Switch box (9:1) drives outside the configuration image\n"
              "program finished with exit code: 6\n");
}

TEST_F(ImageTest, RimIoBufferBytes) {
    kpe_lines();
    const int32_t io1 = 20, io2 = 21, io3 = 22;
    Lib_fpga::Tpin p;
    p.pin_type = 1 | 2;
    p.PU = 1;
    p.mark = 1;
    p.gpio_name = "GPIO_W1_A[1]";
    pins.push_back(p);
    Lib_fpga::Tpin lvds = p;
    lvds.pin_type = 1 | 8 | 0x100;
    lvds.gpio_name = "GPIO_W1_B[1]";
    pins.push_back(lvds);
    Lib_fpga::Tpin nodie = p;
    nodie.pin_die_no = 50000;
    pins.push_back(nodie);
    pins[0].pin_die_no = 3;
    for (int32_t e : {io1, io2, io3}) {
        Caeconst::Tnetline P{1, ref(90), e * 512, static_cast<int32_t>(0x40000003), -4};
        TestSupport::set_line(net(), e, P.words());
        model->KPE_array.resize(static_cast<size_t>(e) + 1);
        rec(e).special_comp = -10;
        rec(e).pinarr_idx = e - io1 + 1;
    }
    place(0, 3, io1);   // group (-1, 3)
    place(4, 9, io2);   // group (3, 9)
    place(10, 5, io1);  // group (9, 5): visited before (9, 6) ...
    place(9, 6, io3);   // ... whose record without a die pad gives zero bytes
    place(11, 2, io2);  // beyond the image's rim, never read
    const auto b1 = Netprint::Gen_gpio_pin_cfg(pins[1]);
    const auto b2 = Netprint::Gen_gpio_pin_cfg(pins[2]);
    ASSERT_EQ(b1.size(), 9u);
    ASSERT_EQ(b2.size(), 10u);
    ASSERT_TRUE(build()) << console;
    for (size_t k = 1; k <= 8; ++k) EXPECT_EQ(latch(-1, 3, static_cast<int32_t>(k)), b1[k]) << k;
    for (size_t k = 1; k <= 9; ++k) EXPECT_EQ(latch(3, 9, static_cast<int32_t>(k)), b2[k]) << k;
    EXPECT_EQ(latch(-1, 3, 9), 0);
    EXPECT_TRUE(all_zero(9, 5, 1, 112));
    EXPECT_TRUE(all_zero(9, 1, 1, 112));
}

TEST_F(ImageTest, RimEdgeBytes) {
    kpe_lines();
    // given out of order: the image sorts them by x, then y
    add_edge(2, -1, 4, 0x0000A6A5A4A3A2A1ull);   // bottom, second site of group (1, -1): bytes 20..25
    add_edge(-1, 4, 3, 0x00000000C3C2C1ull);     // left, upper site of group (-1, 3): bytes 17..19
    add_edge(1, -1, 4, 0x0000B6B5B4B3B2B1ull);   // bottom, corner: bytes 14..19
    add_edge(9, 5, 1, 0x00000000D3D2D1ull);      // right, corner of group (9, 5): bytes 14..16
    add_edge(-1, 5, 3, 0x000000000000E1ull);     // left, corner of group (-1, 5)
    add_edge(4, 4, 2, 0xFFFFFFull);              // a core site: no rim site meets it
    add_edge(3, 9, 7, 0xFFFFFFull);              // unknown side: no bytes
    ASSERT_TRUE(build()) << console;
    EXPECT_EQ(bytes(1, -1, 14, 19), 0xB6B5B4B3B2B1ull);
    EXPECT_EQ(bytes(1, -1, 20, 25), 0xA6A5A4A3A2A1ull);
    EXPECT_EQ(bytes(-1, 3, 14, 19), 0xC3C2C1000000ull);
    EXPECT_EQ(bytes(9, 5, 14, 19), 0xD3D2D1ull);
    EXPECT_EQ(bytes(-1, 5, 14, 16), 0xE1ull);
    EXPECT_TRUE(all_zero(3, 9, 1, 112));
    const auto& e = model->edge_arr;
    for (size_t i = 2; i < e.size(); ++i)
        EXPECT_TRUE(e[i - 1].x < e[i].x || (e[i - 1].x == e[i].x && e[i - 1].y < e[i].y)) << i;
}

TEST_F(ImageTest, EmptyDesignWritesOnlySwitchBoxes) {
    kpe_lines();
    sb(-1, -1, 1, 0).conf_sb_mux = 1;
    sb(10, 10, 2, 0).conf_sb_mux = 1;  // small switch box of the last rim group (9, 9)
    ASSERT_TRUE(build()) << console;
    for (int32_t gx = -1; gx <= 9; gx += 2)
        for (int32_t gy = -1; gy <= 9; gy += 2)
            for (int32_t k = 1; k <= 112; ++k) {
                const bool sb_byte = (gx == -1 && gy == -1 && k == 65) || (gx == 9 && gy == 9 && k == 96);
                EXPECT_EQ(latch(gx, gy, k), sb_byte ? (gx == -1 ? 1 : 0x10) : 0) << gx << "," << gy << " " << k;
            }
}

TEST_F(ImageTest, UnmatchedPinsAreListedAfterTheImage) {
    kpe_lines();
    add_pin("GPIO_W1_A[1]", {0, 1});
    add_pin("GPIO_S2_B[3]", {3, 0}, 0);
    add_pin("GPIO_N3_A[5]", {5, 9}, 2);
    sb(1, 1, 1, 0).conf_sb_mux = 3;
    EXPECT_FALSE(build());
    EXPECT_EQ(exit_code, 6);
    EXPECT_EQ(console,
              "FATAL ERROR: GPIO_S2_B[3] not found!\n"
              "FATAL ERROR: GPIO_N3_A[5] not found!\n"
              "program finished with exit code: 6\n");
    EXPECT_EQ(latch(1, 1, 65), 3);  // every group was built first
}

}  // namespace
