// The walk of one connection over hand-built routing records: the elements
// of every connection mode with their delays and parity, the multiplexer
// settings it leaves, what a second walk and an earlier setting do, the
// message of every error flag, and the index of long route lists.
#include <gtest/gtest.h>

#include <functional>

#include "common/console.h"
#include "support/temp_dir.h"
#include "walk_fixture.h"

namespace {

using namespace TestSupport;
using Lib_fpga::T_delay;

T_delay ten() {
    T_delay d;
    d.rise = {10, 10, 10};
    d.fall = {10, 10, 10};
    return d;
}

// Sink 2/3 at (14, 11) fed from the +x multiplexer of the small box (13, 11),
// which the big box (11, 11) next to driver 1 feeds over a wire of 2.
struct PlainRoute : WalkTest {
    void SetUp() override {
        WalkTest::SetUp();
        setup({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 3}}, {{1, {10, 10}}, {2, {14, 11}}});
        sbrec(1, 1, 11, 11, 3, 1, 0);
        sbrec(1, 1, 13, 11, 3, 1, 1);
        inrec(1, 1, 14, 11, 3, 1, 0);
    }
    std::vector<int32_t> settings() {
        return {inp(14, 11, 3).conf_i_mux, sb(13, 11, 3, 1).conf_sb_mux, sb(11, 11, 3, 1).conf_sb_mux};
    }
};

TEST_F(PlainRoute, InputMultiplexerAndSwitchBoxes) {
    walk(2, 3);
    EXPECT_EQ(Fpga_sdf::state.con, 1);
    EXPECT_EQ(elements(), (std::vector<std::string>{"in1 D0 14:11 p3 d0 i1 c1 k5", "sb_sml_2 D2 13:11 p3 d1 i1 c1 k2",
                                                    "sb_big_KPE D0 11:11 p3 d1 i1 c1 k3"}));
    // tile values: input at tile place (6, 3), stage 2 plus stage 1 for select 0;
    // the small box at tile 2, place (5, 2); the box next to the cell keeps its 10 ps
    const T_delay im = add(db().IM_del_tile_arr[2][6][3][3][0], db().IM_del_tile_arr[1][6][3][3][0]);
    EXPECT_EQ(el(1).val, im);
    EXPECT_EQ(el(2).val, db().SB_del_tile_arr[2][5][2][3][1][2]);
    EXPECT_EQ(el(3).val, ten());
    EXPECT_EQ(settings(), (std::vector<int32_t>{0, 2, 0}));
    const auto d = finish();
    EXPECT_EQ(d.inv, 1);  // three inverting elements
    EXPECT_EQ(d.del, add(add(im, el(2).val), ten()));
    EXPECT_EQ(Fpga_sdf::state.error, 0);
}

TEST_F(PlainRoute, SecondWalkChangesNothing) {
    walk(2, 3);
    const auto first = elements();
    const auto set = settings();
    walk(2, 3);
    EXPECT_EQ(elements(), first);
    EXPECT_EQ(settings(), set);
    EXPECT_EQ(Fpga_sdf::state.error, 0);
}

TEST_F(PlainRoute, EarlierSettingStopsTheRun) {
    struct Case {
        std::function<void()> set;
        std::string line;
    };
    const std::vector<Case> cases = {
        {[] { inp(14, 11, 3).conf_i_mux = 2; },
         "FATAL ERROR: SDF Generation: input multiplexer x14y11 plane 3 is set to 2, net from 1_1 -> 2/3 needs 0"},
        {[] { sb(13, 11, 3, 1).conf_sb_mux = 5; },
         "FATAL ERROR: SDF Generation: switch box x13y11 plane 3 is set to 5, net from 1_1 -> 2/3 needs 2"},
    };
    for (const auto& c : cases) {
        inp(14, 11, 3).conf_i_mux = -1;
        sb(13, 11, 3, 1).conf_sb_mux = -1;
        c.set();
        const auto r = run([&] { walk(2, 3); });
        EXPECT_EQ(r.code, 5);
        EXPECT_NE(r.out.find(c.line + "\n"), std::string::npos) << r.out;
    }
}

TEST_F(PlainRoute, EveryErrorFlagEndsTheRunWithItsLine) {
    struct Case {
        std::function<void(PlainRoute&)> spoil;
        int32_t flag;
    };
    const std::vector<Case> cases = {
        {[](PlainRoute& t) { t.rec(1).p_inp_mux_arr[1][1].con_arr = {1, 7}; }, 1},
        {[](PlainRoute& t) { t.rec(1).p_inp_mux_arr[1][1].dir = 5; }, 2},
        {[](PlainRoute& t) { t.rec(1).p_route_mux_arr[1][1].x = 7; }, 4},  // a wire of 6 into a small box
        {[](PlainRoute&) { inp(14, 11, 3).net = Tnet{7, 1}; }, 8},
        {[](PlainRoute&) { sb(11, 11, 3, 1).KPE_drive_out = Tnet{7, 1}; }, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        TearDown();
        SetUp();
        c.spoil(*this);
        const auto r = run([&] {
            walk(2, 3);
            sdf->stop_on_walk_error();
        });
        EXPECT_EQ(r.code, 5);
        EXPECT_NE(r.out.find("\nFATAL ERROR: SDF Generation: net from 1_1 -> 2/3   Error: " + std::to_string(c.flag) + "\n"),
                  std::string::npos)
            << r.out;
    }
}

TEST_F(PlainRoute, LongListsAreSearchedThroughTheIndex) {
    // void records pad the lists: 100 records get no index, 101 do, and the
    // walk gives the same elements either way
    for (const int32_t len : {100, 101}) {
        SCOPED_TRACE(len);
        TearDown();
        SetUp();
        for (auto* a : {&rec(1).p_route_mux_arr, &rec(1).p_inp_mux_arr})
            while ((*a)[1][0].x < len) append(*a, 1, record(-10, -10, 0, 0, 0, {1}));
        walk(2, 3);
        EXPECT_EQ(static_cast<bool>(rec(1).p_hash_route_mux_arr), len > 100);
        EXPECT_EQ(static_cast<bool>(rec(1).p_hash_inp_mux_arr), len > 100);
        EXPECT_EQ(elements().size(), 3u);
        EXPECT_EQ(Fpga_sdf::state.error, 0);
    }
}

// Sink 2/5 at (14, 19): up the +y wire of 8 from the box at the driver to the
// big box (11, 19), a turn there through its direction-change multiplexer,
// on in +x to the small box (13, 19).
struct TurningRoute : WalkTest {
    void SetUp() override {
        WalkTest::SetUp();
        setup({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 5}}, {{1, {10, 10}}, {2, {14, 19}}});
        sbrec(1, 1, 11, 11, 5, 2, 0);
        sbrec(1, 1, 11, 19, 5, 2, 1);
        sbrec(1, 1, 11, 19, 5, 0, 2);
        sbrec(1, 1, 11, 19, 5, 1, 3);
        sbrec(1, 1, 13, 19, 5, 1, 4);
        inrec(1, 1, 14, 19, 5, 1, 0);
    }
};

TEST_F(TurningRoute, DirectionChangeAndLongLineDriver) {
    walk(2, 5);
    const std::string drv = db().del_sb_drv.name.str();
    EXPECT_EQ(elements(), (std::vector<std::string>{
                              "in1 D0 14:19 p5 d0 i1 c1 k5",
                              "sb_sml_2 D2 13:19 p5 d1 i1 c1 k2",
                              "sb_big_dchng D1 11:19 p5 d1 i1 c1 k3",
                              "sb_dchng_2 D1 11:19 p5 d0 i1 c1 k8",
                              "sb_big_8 D4 11:19 p5 d2 i1 c1 k3",
                              drv + " D1 11:11 p5 d2 i1 c1 k9",  // the wire of 8 starts low in its tile
                              "sb_big_KPE D0 11:11 p5 d2 i1 c1 k3",
                          }));
    const auto& S = db().SB_del_tile_arr;
    EXPECT_EQ(el(2).val, S[2][5][2][5][1][2]);
    EXPECT_EQ(el(3).val, S[2][3][2][5][1][1]);
    EXPECT_EQ(el(4).val, S[2][3][2][5][0][1]);
    EXPECT_EQ(el(5).val, S[2][3][2][5][2][4]);
    EXPECT_EQ(el(6).val, db().del_sb_drv.val);
    EXPECT_EQ(sb(13, 19, 5, 1).conf_sb_mux, 2);
    EXPECT_EQ(sb(11, 19, 5, 1).conf_sb_mux, 1);
    EXPECT_EQ(sb(11, 19, 5, 0).conf_sb_mux, 1);
    EXPECT_EQ(sb(11, 19, 5, 2).conf_sb_mux, 4);
    EXPECT_EQ(sb(11, 11, 5, 2).conf_sb_mux, 0);
    EXPECT_EQ(sb(11, 11, 5, 2).conf_sb_drive, 1);
    const auto d = finish();
    EXPECT_EQ(d.inv, 1);  // seven inverting elements, the driver among them
    T_delay sum{};
    for (const int32_t i : {1, 2, 3, 4, 5, 7}) sum = add(sum, el(i).val);
    EXPECT_EQ(d.del, sum);  // the driver adds no delay
    const auto before = elements();
    walk(2, 5);
    EXPECT_EQ(elements(), before);
}

TEST_F(TurningRoute, BlockedDirectionChangeStops) {
    sb(11, 19, 5, 0).net = Tnet{7, 1};
    const auto r = run([&] { walk(2, 5); });
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.out.find("FATAL ERROR: direction change mux is blocked by the wrong net!\n"), std::string::npos);
}

TEST_F(TurningRoute, ForeignDirectionChangeMultiplexerRaisesItsFlag) {
    sb(11, 19, 5, 0).net = Tnet{7, 1};
    sb(11, 19, 5, 1).attrib = 2;  // the turn is not asked of the central multiplexer
    const auto r = run([&] {
        walk(2, 5);
        sdf->stop_on_walk_error();
    });
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.out.find("FATAL ERROR: SDF Generation: net from 1_1 -> 2/5   Error: 16\n"), std::string::npos);
}

struct TurnWithoutCentre : WalkTest {};
TEST_F(TurnWithoutCentre, IsReportedAndTheWalkGoesOn) {
    // +y then +x at the same box without its central multiplexer
    setup({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 5}}, {{1, {10, 10}}, {2, {12, 11}}});
    sbrec(1, 1, 11, 11, 5, 2, 0);
    sbrec(1, 1, 11, 11, 5, 1, 1);
    inrec(1, 1, 12, 11, 5, 1, 0);
    const auto r = run([&] { walk(2, 5); });
    EXPECT_EQ(r.code, -1);
    EXPECT_NE(r.out.find("Error: direction change is failed  \noutline: 1  CD_MUX outline: 0\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(elements(), (std::vector<std::string>{"in1 D0 12:11 p5 d0 i1 c1 k5", "sb_big_dchng D1 11:11 p5 d1 i1 c1 k3",
                                                    "sb_big_KPE D0 11:11 p5 d2 i1 c1 k3"}));
}

TEST_F(TurnWithoutCentre, FirstBoxLeavingAnotherWayRaisesItsFlag) {
    // the input is fed from +y, the box below it drives +x
    setup({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 3}}, {{1, {10, 10}}, {2, {14, 11}}});
    sbrec(1, 1, 14, 10, 3, 1, 0);
    inrec(1, 1, 14, 11, 3, 2, 0);
    const auto r = run([&] {
        walk(2, 3);
        sdf->stop_on_walk_error();
    });
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.out.find("Error: 512\n"), std::string::npos) << r.out;
}

// Driver 1 leaves on plane 9 through its output multiplexer; sink input 1
// takes plane 9 through its alternative-plane selector.
struct OutMuxRoute : WalkTest {
    Tpos B;
    void SetUp() override {
        WalkTest::SetUp();
        setup({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 1}}, {{1, {10, 10}}});
        model->KPE_to_SB_OUTMUX_pos(10, 10, 1, 9, B.x, B.y);
        rec(2).place_pos = {B.x + 1, B.y};
        rec(1).p_netline_arr[1][1].pos_to = rec(2).place_pos;
        sbrec(1, 1, B.x, B.y, 9, 1, 0);
        const int32_t a = inrec(1, 1, B.x + 1, B.y, 9, 1, 0);
        inrec(1, 1, B.x + 1, B.y, 1, 8, a);
        auto& O = outmux(B.x, B.y, 9).con_arr;
        O.assign(2, Fpga_generic::Tcon_rec{});
        O[0].net[0] = 1;
        O[1].net = Tnet{1, 1};
        O[1].con = 1;
    }
    static int32_t tile(int32_t c) { return ((c + 15) % 8) + 1; }
};

TEST_F(OutMuxRoute, OutputMultiplexerAndPlaneChangeAtTheInput) {
    walk(2, 1);
    const std::string at = std::to_string(B.x) + ":" + std::to_string(B.y);
    const std::string in = std::to_string(B.x + 1) + ":" + std::to_string(B.y);
    const std::string box = Fpga_generic::SB_big_exists(B.x, B.y) ? "sb_big_KPE D0 " + at + " p9 d1 i1 c1 k3"
                                                                 : "sb_sml_KPE D0 " + at + " p9 d1 i1 c1 k2";
    EXPECT_EQ(elements(), (std::vector<std::string>{"in_p_chng D7 " + in + " p1 d0 i1 c1 k5", "in1 D0 " + in + " p9 d0 i1 c1 k5",
                                                    box, "KPE_out_9 D4 " + at + " p9 d0 i1 c1 k4"}));
    // select 7: stage 2 only
    EXPECT_EQ(el(1).val, db().IM_del_tile_arr[2][tile(B.x + 1)][tile(B.y)][1][7]);
    EXPECT_EQ(el(4).val, db().OM_del_tile_arr[tile(B.x)][tile(B.y)][9][3]);
    EXPECT_EQ(outmux(B.x, B.y, 9).conf_out_mux, 3);  // the cell is fourth in its group
    EXPECT_EQ(inp(B.x + 1, B.y, 1).conf_i_mux, 7);
    EXPECT_EQ(finish().inv, 0);
}

TEST_F(OutMuxRoute, ForeignOrOtherwiseSetOutputMultiplexerRaisesItsFlag) {
    struct Case {
        std::function<void(OutMuxRoute&)> spoil;
        int32_t flag;
    };
    const std::vector<Case> cases = {
        {[](OutMuxRoute& t) { outmux(t.B.x, t.B.y, 9).con_arr[1].net = Tnet{7, 1}; }, 0x80},
        {[](OutMuxRoute& t) { outmux(t.B.x, t.B.y, 9).conf_out_mux = 1; }, 0x100},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        c.spoil(*this);
        const auto r = run([&] {
            walk(2, 1);
            sdf->stop_on_walk_error();
        });
        EXPECT_EQ(r.code, 5);
        EXPECT_NE(r.out.find("net from 1_1 -> 2/9   Error: " + std::to_string(c.flag) + "\n"), std::string::npos)
            << r.out;
    }
}

// Carry output 5 of 1 climbs three cells to input 14 of 2.
struct CarryRoute : WalkTest {
    void SetUp() override {
        WalkTest::SetUp();
        setup({{1, {kpe(1, 0), 0, 5}}, {2, {kpe(1, 0), 17, 1}}}, {{1, 5, 2, 14}}, {{1, {10, 10}}, {2, {10, 13}}});
        cprec(1, 5, 10, 11, 2, 14, 0, 0);
        cprec(1, 5, 10, 12, 2, 14, 1, 0);
        cprec(1, 5, 10, 13, 2, 14, 2, 0);
    }
};

TEST_F(CarryRoute, MergedHopsCountTwiceAndShowTheirCount) {
    walk(2, 14);
    const auto& pass = db().KPE_del_tile_arr[Lib_fpga::ROUTING][14][5];
    const auto& carry = db().del_CP_carry_path;
    EXPECT_EQ(elements(), (std::vector<std::string>{pass.name.str() + " D0 10:13 p14 d0 i0 c2 k11",
                                                    carry.name.str() + " D0 10:11 p14 d0 i0 c1 k11"}));
    TempDir dir{"walk"};
    Verilog::state.outfil.open(dir.path() + "/o.sdf");
    const auto d = finish(true, "CINY2");
    Verilog::state.outfil.close();
    EXPECT_EQ(d.del, add(carry.val, pass.val, 2));
    EXPECT_EQ(d.inv, 0);
    auto col = [](const std::string& s) { return (s + std::string(21, ' ')).substr(0, 26); };
    auto pair = [](const T_delay& v, int n) {
        return "(" + std::to_string(v.rise[1] * n) + ")(" + std::to_string(v.fall[1] * n) + ")";
    };
    EXPECT_EQ(read_file(dir.path() + "/o.sdf"),
              "//  " + col(carry.name.str() + " x10y11p14") + col(pass.name.str() + "(2)") + "\n" + "//  " +
                  col(pair(carry.val, 1)) + col(pair(pass.val, 2)) + "\n" + "          (PORT CINY2 " +
                  Fpga_sdf::del_str(d.del) + ")\n");
}

TEST_F(CarryRoute, CarryLineEndingAtASwitchBoxGoesOnOverTheBoxes) {
    // the sink takes its carry input from the box below it: the box records
    // of such a continuation hold connection 0
    rec(1).p_CP_arr.reset();
    cprec(1, 5, 10, 13, 2, 14, 0, 6);
    sbrec(1, 5, 10, 12, 3, 4, 0, {0});
    walk(2, 14);
    EXPECT_EQ(Fpga_sdf::state.error, 0);
    EXPECT_EQ(Fpga_sdf::state.con, 0);
    EXPECT_EQ(elements(), (std::vector<std::string>{db().del_bot_SB_couty2.name.str() + " D0 10:13 p0 d0 i0 c1 k11",
                                                    "sb_big_KPE D0 10:12 p3 d4 i1 c1 k3"}));
}

// The fixed connections of the hard blocks.
struct HardBlocks : WalkTest {
    void SetUp() override {
        WalkTest::SetUp();
        setup({{1, {kpe(1, 0), 0, 10}},
               {2, {T_gen, 1, 1}},
               {3, {T_gen, 0, 1}},
               {4, {kpe(1, 0), 19, 1}},
               {5, {kpe(1, 0), 0, 1}},
               {6, {T_gen, 1, 1}}},
              {{1, 9, 2, 1}, {3, 1, 4, 18}, {5, 1, 6, 1}},
              {{1, {10, 10}}, {2, {20, 20}}, {3, {30, 30}}, {4, {31, 31}}, {5, {40, 40}}, {6, {41, 41}}});
        rec(2).special_comp = 1;  // a RAM fed by KPE output 9
        rec(3).special_comp = 1;  // a RAM driving RAM input 18 of a KPE
        rec(6).special_comp = 2;  // a PLL
    }
};

TEST_F(HardBlocks, ModesTwoThreeAndNone) {
    walk(2, 1);
    EXPECT_EQ(Fpga_sdf::state.con, 1);
    EXPECT_EQ(elements(), (std::vector<std::string>{db().KPE_del_tile_arr[Lib_fpga::ARBLUT][18][9].name.str() +
                                                    " D0 20:20 p0 d0 i0 c1 k10"}));
    walk(4, 18);
    EXPECT_EQ(Fpga_sdf::state.con, 1);
    EXPECT_EQ(elements(), (std::vector<std::string>{db().del_special_RAM_I.name.str() + " D0 31:31 p0 d0 i0 c1 k10"}));
    walk(6, 1);
    EXPECT_EQ(Fpga_sdf::state.con, 0);
    EXPECT_EQ(count(), 0);
    const auto d = finish();
    EXPECT_EQ(d.del, T_delay{});
    EXPECT_EQ(d.inv, 0);
}

TEST_F(HardBlocks, ConnectionFromAPortLineStops) {
    Fpga_sdf::state.from_net = Tnet{9, 1};
    Fpga_sdf::state.to_net = Tnet{4, 2};
    const auto r = run([&] { sdf->route_walk(4, 2, 31, 31); });
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.out.find("FATAL ERROR: SDF Generation: input 4/2 is driven by the port line 9\n"), std::string::npos);
}

// The index itself.
struct RouteIndex : WalkTest {
    void SetUp() override {
        WalkTest::SetUp();
        std::vector<Conn> conns;
        for (int32_t k = 0; k < 10; ++k) conns.push_back({1, 1, 2, k + 1});
        setup({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 10, 1}}}, conns, {{1, {10, 10}}, {2, {14, 11}}});
        for (int32_t i = 1; i <= 101; ++i) {
            std::vector<int32_t> cons;
            if (i == 5 || i == 9) cons = {3};
            if (i == 7) cons = {4, 50};  // 50 is no sink of the output
            if (i == 10) cons = {4};
            if (i == 11) cons = {0};  // a carry line's continuation
            append(rec(1).p_route_mux_arr, 1, record(i == 10 ? -10 : 20, 20, 1, 3, 0, cons));
        }
    }
    const Fpga_utils::Tarr& index() { return *Fpga_sdf::route_index(rec(1).p_hash_route_mux_arr, 1); }
    void build() { sdf->Init_hash_arr(1, 1, rec(1).p_route_mux_arr, rec(1).p_hash_route_mux_arr); }
};

TEST_F(RouteIndex, HighestRecordOfEachConnection) {
    build();
    ASSERT_EQ(index().size(), 12u);
    EXPECT_EQ(index()[0], 10);
    EXPECT_EQ(index()[4], 9);  // records 5 and 9
    EXPECT_EQ(index()[5], 7);  // the void record 10 does not count
    EXPECT_EQ(index()[2], 0);
    EXPECT_EQ(index()[1], 11);
    EXPECT_EQ(Fpga_sdf::state.nets_hash_arr.size(), 1u);
    build();  // same step: nothing rebuilt or registered
    EXPECT_EQ(Fpga_sdf::state.nets_hash_arr.size(), 1u);
}

TEST_F(RouteIndex, ClearedAtTheEndOfAStepAndRebuiltClean) {
    build();
    sdf->Clear_hash_arr();
    EXPECT_EQ(index()[0], 0);
    EXPECT_TRUE(Fpga_sdf::state.nets_hash_arr.empty());
    sdf->Clear_hash_arr();  // nothing registered
    EXPECT_TRUE(Fpga_sdf::state.nets_hash_arr.empty());
    // the routing changed: connection 3 now on no record
    rec(1).p_route_mux_arr[1][5].con_arr = {1, 4};
    rec(1).p_route_mux_arr[1][9].con_arr = {1, 4};
    build();
    EXPECT_EQ(index()[4], 0);
    EXPECT_EQ(index()[5], 9);
    EXPECT_EQ(Fpga_sdf::state.nets_hash_arr.size(), 1u);
}

}  // namespace
