#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "route_passes_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;

constexpr int32_t reg = kpe(1, 1);  // a cell with a register: pin 9 is a clock input

// Driver 1 at (21, 21) feeds `clocks` registers on their clock pin 9; line
// 13 at (61, 61) and line 14 at (63, 63) are other drivers with one sink each
// (15 and 16).
struct PredistTest : PassesTest {
    Tpos S, T;  // plane-9 output multiplexers of outputs 1 and 2 at (21, 21)

    // fillers: further lines without connections at the given sites
    void start_clock(int32_t clocks, int32_t driver_type = kpe(1, 0), const std::vector<Tpos>& fillers = {}) {
        std::map<int32_t, LineDesc> lines{{1, {driver_type, 0, 1}}};
        std::vector<Conn> conns;
        std::map<int32_t, Tpos> at{{1, {21, 21}}};
        for (int32_t k = 2; k <= 12; ++k) {
            lines[k] = {reg, 12, 1};
            at[k] = {21 + 2 * k, 27};
            if (k - 1 <= clocks) conns.push_back({1, 1, k, 9});
        }
        lines[13] = {kpe(1, 0), 0, 1};
        lines[14] = {kpe(1, 0), 0, 1};
        lines[15] = {kpe(1, 0), 12, 1};
        lines[16] = {kpe(1, 0), 12, 1};
        conns.push_back({13, 1, 15, 1});
        conns.push_back({14, 1, 16, 1});
        at[13] = {61, 61};
        at[14] = {63, 63};
        at[15] = {65, 61};
        at[16] = {67, 63};
        for (size_t k = 0; k < fillers.size(); ++k) {
            const int32_t l = 17 + static_cast<int32_t>(k);
            lines[l] = {kpe(1, 0), 0, 1};
            at[l] = fillers[k];
        }
        start_placed(lines, conns, at);
        model->KPE_to_SB_OUTMUX_pos(21, 21, 1, 9, S.x, S.y);
        model->KPE_to_SB_OUTMUX_pos(21, 21, 2, 9, T.x, T.y);
    }
    std::vector<std::pair<Tnet, int32_t>> users(Tpos p) { return outmux_users(p.x, p.y, 9); }
    using Users = std::vector<std::pair<Tnet, int32_t>>;
};

TEST_F(PredistTest, ClockOutputReservesItsPlane9Multiplexer) {
    // more than ten clock sinks: plane 9 without alternative test, multiplexer reserved
    start_clock(11);
    Fpga_generic::options._verbose = true;
    Run r = run([&] { prepare(); });
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(rec(1).p_majo_plane[1], 9);
    EXPECT_EQ(rec(1).c_alt_cnt, 0);
    EXPECT_EQ(users(S), (Users{{{1, 1}, 0}}));
    EXPECT_EQ(outmux(S.x, S.y, 9).KPEplane, 9);
    // only the ordinary drivers 13 and 14 had their alternatives tested
    EXPECT_EQ(lines_with(r.out, "Alternative"),
              (std::vector<std::string>{" Alternative 1 possible: 13", " Alternative 2 possible: 13",
                                        " Alternative 1 possible: 14", " Alternative 2 possible: 14"}));
    // the ordinary driver 13 (sink pin 1): majority plane 1, no reservation
    EXPECT_EQ(rec(13).p_majo_plane[1], 1);
}

TEST_F(PredistTest, TenClockSinksTakeTheAlternativesInstead) {
    start_clock(10);
    Fpga_generic::options._verbose = true;
    Run r = run([&] { prepare(); });
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(rec(1).p_majo_plane[1], 9);
    EXPECT_EQ(rec(1).c_alt_cnt, 2);
    EXPECT_TRUE(users(S).empty());
    EXPECT_EQ(lines_with(r.out, "Alternative"),
              (std::vector<std::string>{" Alternative 1 possible: 1", " Alternative 2 possible: 1",
                                        " Alternative 1 possible: 13", " Alternative 2 possible: 13",
                                        " Alternative 1 possible: 14", " Alternative 2 possible: 14"}));
    // quiet keeps the lines back
    TearDown();
    SetUp();
    start_clock(10);
    Fpga_generic::options._verbose = true;
    Newnet::state.quiet = true;
    r = run([&] { prepare(); });
    EXPECT_TRUE(lines_with(r.out, "Alternative").empty());
}

TEST_F(PredistTest, AttributeDriversAndSpecialSinks) {
    // an IO driver gets its majority plane and nothing else, clock output or not
    start_clock(11);
    rec(1).place_attrib = 0x100;
    rec(16).special_comp = 2;  // the only sink of 14 is no logic cell
    prepare();
    EXPECT_EQ(rec(1).p_majo_plane[1], 9);
    EXPECT_TRUE(users(S).empty());
    EXPECT_EQ(rec(14).p_majo_plane[1], 0);
}

TEST_F(PredistTest, TakenMultiplexerConvertsToTheSecondOutput) {
    start_clock(11);
    ASSERT_NE(S.x * 1000 + S.y, T.x * 1000 + T.y);
    R().set_KPE_OUTMUX(13, 1, 0, S.x, S.y, 9);
    const Run r = run([&] { prepare(); });
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(model->FO(1, 1), 0);
    EXPECT_EQ(model->FO(1, 2), 11);
    EXPECT_NE(static_cast<uint32_t>(model->KPE_type_val(1)) & 0x20000000u, 0u);
    EXPECT_EQ(users(T), (Users{{{1, 2}, 0}}));
    EXPECT_EQ(users(S), (Users{{{13, 1}, 0}}));
    for (int32_t i = 1; i <= state.netconarr[0][0]; ++i) {
        const auto& e = state.netconarr[static_cast<size_t>(i)];
        if (e[0] == 1) {
            EXPECT_EQ(e[1], 2);
        }
    }
    // the sinks now wait for output 2 and keep their candidate planes
    EXPECT_EQ(inp(25, 27, 9).net_i, (Tnet{1, 2}));
    EXPECT_EQ(con(1, 2, 1).alt_cnt, 3);
}

// Relief with the relocation not built: either element would have to move.
TEST_F(PredistTest, NoConversionThenRelocationFails) {
    struct Case {
        const char* name;
        std::function<void(PredistTest&)> block;
    };
    const std::vector<Case> cases{
        {"second half taken", [](PredistTest& t) { t.model->KPEpos(21, 21)[1] = 16; }},
        {"already converted",
         [](PredistTest& t) {
             auto& S = Newnet::netline_of(*t.model->Net, 1);
             S[static_cast<size_t>(S[0]) + 2] |= 0x20000000;
         }},
        {"second multiplexer taken", [](PredistTest& t) { t.R().set_KPE_OUTMUX(14, 1, 0, t.T.x, t.T.y, 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases.front()) {
            TearDown();
            SetUp();
        }
        start_clock(11);
        R().set_KPE_OUTMUX(13, 1, 0, S.x, S.y, 9);
        c.block(*this);
        std::vector<int32_t> tried;
        state.test_move_KPE = [&](int32_t e, int32_t, int32_t, int32_t, int32_t&, int32_t&) {
            tried.push_back(e);
            return false;
        };
        const Run r = run([&] { prepare(); });
        EXPECT_EQ(r.code, 4);
        EXPECT_EQ(r.out, "\nFATAL ERROR: KPE_OUTMUX congestion at Component 1 with 13\n"
                         "program finished with exit code: 4\n");
        // the smaller fan-out moves first: the competitor, in both searches
        EXPECT_EQ(tried, (std::vector<int32_t>{13, 1, 13, 1}));
        EXPECT_EQ(model->FO(1, 1), 11);
    }
    // the real relocation moves a cell to a free multiplexer and the run goes on
    TearDown();
    SetUp();
    start_clock(11);
    R().set_KPE_OUTMUX(13, 1, 0, S.x, S.y, 9);
    model->KPEpos(21, 21)[1] = 16;
    const Tpos at1 = rec(1).place_pos, at13 = rec(13).place_pos;
    const Run r = route_all();
    EXPECT_EQ(r.code, -1) << r.out;
    EXPECT_TRUE(!(rec(1).place_pos == at1) || !(rec(13).place_pos == at13));
    EXPECT_EQ(check(true), "");
}

// Every site of the driver's group position within the 80 spiral steps
// around both homes holds a cell an earlier relocation moved: the normal
// search finds nothing for either cell, the wide one a site further out.
TEST_F(PredistTest, CrowdedHomeAreaTakesTheWideSearch) {
    std::vector<Tpos> crowd;
    for (int32_t x = 17; x <= 25; x += 2)
        for (int32_t y = 17; y <= 25; y += 2)
            if (!(x == 21 && y == 21)) crowd.push_back({x, y});
    start_clock(11, kpe(1, 0), crowd);
    for (size_t k = 0; k < crowd.size(); ++k) rec(17 + static_cast<int32_t>(k)).place_attrib |= 0x20;
    rec(1).home_pos = {21, 21};
    rec(13).home_pos = {21, 21};
    model->KPEpos(21, 21)[1] = 16;
    R().set_KPE_OUTMUX(13, 1, 0, S.x, S.y, 9);
    for (const int32_t e : {13, 1}) {
        int32_t sx = 0, sy = 0;
        bool moved = true;
        const Run r = run([&] { moved = R().Move_KPE(e, 1, 9, sx, sy, Fpga_route::move_KPE_steps); });
        ASSERT_EQ(r.code, -1) << r.out;
        EXPECT_FALSE(moved) << e;
    }
    const Tpos at13 = rec(13).place_pos;
    // a drive-position mark of 13 at its old switch box, as an earlier maze search leaves it
    Tpos old_sb;
    model->KPE_to_SB_OUTMUX_pos(at13.x, at13.y, 1, 9, old_sb.x, old_sb.y);
    sb(old_sb.x, old_sb.y, 9, 1).KPE_out = Tnet{13, 1};
    const Run r = route_all();
    ASSERT_EQ(r.code, -1) << r.out;
    // the competitor (smaller fan-out) went beyond the crowd; the driver kept its site and took S
    EXPECT_EQ(rec(1).place_pos, (Tpos{21, 21}));
    const Tpos to = rec(13).place_pos;
    EXPECT_FALSE(to == at13);
    EXPECT_GT(std::max(std::abs(to.x - 21), std::abs(to.y - 21)), 4);
    EXPECT_EQ(Fpga_generic::KPEinput_4group_pos(to.x, to.y), 1);
    EXPECT_EQ(sb(old_sb.x, old_sb.y, 9, 1).KPE_out, Lib_fpga::net0);  // the maze must not start there
    const Users at_S = users(S);
    ASSERT_FALSE(at_S.empty());
    for (const auto& u : at_S) EXPECT_EQ(u.first, (Tnet{1, 1}));
    EXPECT_EQ(check(true), "");
}

TEST_F(PredistTest, RelocationMovesOneElementAndTheRequesterTakesAMultiplexer) {
    start_clock(11);
    Tpos N;  // a free plane-9 multiplexer elsewhere
    model->KPE_to_SB_OUTMUX_pos(41, 41, 1, 9, N.x, N.y);
    std::vector<int32_t> tried;
    auto move_only = [&](int32_t who) {
        tried.clear();
        state.test_move_KPE = [&, who](int32_t e, int32_t, int32_t, int32_t, int32_t& x, int32_t& y) {
            tried.push_back(e);
            if (e != who) return false;
            x = N.x;
            y = N.y;
            return true;
        };
    };
    // the competitor moves: its assignment goes to the new multiplexer, the requester takes the old one
    R().set_KPE_OUTMUX(13, 1, 0, S.x, S.y, 9);
    move_only(13);
    R().Move_OUTMUX_KPE(1, 1, S.x, S.y, 9);
    EXPECT_EQ(tried, (std::vector<int32_t>{13}));
    EXPECT_EQ(users(N), (Users{{{13, 1}, 0}}));
    EXPECT_EQ(users(S), (Users{{{1, 1}, 0}}));

    // equal fan-out: the requester first; it moves and takes the new multiplexer
    R().del_KPE_OUTMUX(13, 1, 0, N.x, N.y, 9);
    R().set_KPE_OUTMUX(13, 1, 0, T.x, T.y, 9);
    move_only(14);
    R().Move_OUTMUX_KPE(14, 1, T.x, T.y, 9);
    EXPECT_EQ(tried, (std::vector<int32_t>{14}));
    EXPECT_EQ(users(N), (Users{{{14, 1}, 0}}));
    EXPECT_EQ(users(T), (Users{{{13, 1}, 0}}));
}

TEST_F(PredistTest, MultiplexerWithoutUser) {
    start_clock(11);
    using Tries = std::vector<std::pair<int32_t, int32_t>>;  // element, spiral steps
    Tries tried;
    state.test_move_KPE = [&](int32_t e, int32_t, int32_t, int32_t steps, int32_t&, int32_t&) {
        tried.push_back({e, steps});
        return false;
    };
    // the other half is empty: only the requester is tried, element 0 never;
    // the wide search comes only after the normal one failed
    Run r = run([&] { R().Move_OUTMUX_KPE(1, 1, S.x, S.y, 9); });
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "\nFATAL ERROR: KPE_OUTMUX congestion at Component 1 with 0\nprogram finished with exit code: 4\n");
    EXPECT_EQ(tried, (Tries{{1, 80}, {1, 1000}}));
    // the other half is the competitor; fan-out 0 moves first in both searches
    tried.clear();
    model->KPEpos(21, 21)[1] = 16;
    r = run([&] { R().Move_OUTMUX_KPE(1, 1, S.x, S.y, 9); });
    EXPECT_EQ(r.out, "\nFATAL ERROR: KPE_OUTMUX congestion at Component 1 with 16\nprogram finished with exit code: 4\n");
    EXPECT_EQ(tried, (Tries{{16, 80}, {1, 80}, {16, 1000}, {1, 1000}}));
    // the requester is not on its own site: inconsistent tables
    model->KPEpos(21, 21) = {15, 16};
    r = run([&] { R().Move_OUTMUX_KPE(1, 1, S.x, S.y, 9); });
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "\nFATAL ERROR: KPE_OUTMUX problem at Component 1\nprogram finished with exit code: 4\n");
}

TEST_F(PredistTest, CandidatePlanesOfEachConnection) {
    // sink 15 of driver 13 on pin 1: alternatives 5 and 9
    start_clock(0);
    struct Case {
        const char* name;
        int32_t input;
        Tnet request;
        std::array<int32_t, 3> alt;
    };
    const std::vector<Case> cases{
        {"free", 5, {0, 0}, {1, 5, 9}},
        {"other net on alternative 1", 5, {14, 1}, {1, 0, 9}},
        {"other net on alternative 2", 9, {14, 1}, {1, 5, 0}},
        {"request without net", 5, {0, 7}, {1, 5, 9}},
        {"own net", 9, {13, 1}, {1, 5, 9}},
        {"own plane kept for another net", 1, {14, 1}, {1, 5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tnet before = inp(65, 61, c.input).net_i;
        inp(65, 61, c.input).net_i = c.request;
        R().calc_altpins_con();
        EXPECT_EQ(con(13, 1, 1).alt_pins, c.alt);
        EXPECT_EQ(con(13, 1, 1).alt_cnt, (c.alt[0] != 0) + (c.alt[1] != 0) + (c.alt[2] != 0));
        EXPECT_EQ(con(13, 1, 1).manh_dist, 4);
        inp(65, 61, c.input).net_i = before;
    }
    // an empty sink site is not looked at
    model->KPEpos(65, 61) = {0, 0};
    inp(65, 61, 5).net_i = {14, 1};
    R().calc_altpins_con();
    EXPECT_EQ(con(13, 1, 1).alt_pins, (std::array<int32_t, 3>{1, 5, 9}));
}

TEST_F(PredistTest, PinsAbove12KeepTheirRecords) {
    start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 14, 1}}}, {{1, 1, 2, 13}}, {{1, {21, 21}}, {2, {25, 21}}});
    con(1, 1, 1).alt_cnt = 7;
    R().calc_altpins_con();
    EXPECT_EQ(con(1, 1, 1).alt_cnt, 7);
    EXPECT_EQ(con(1, 1, 1).alt_pins, (std::array<int32_t, 3>{0, 0, 0}));
}

}  // namespace
