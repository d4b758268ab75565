// Placing bridges and duplicates before routing: the site search around the
// provisional position, the scoring and its order, the insertion with the
// sink pin correction, and the fatal stops.
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "common/fpga_utils.h"
#include "netlist/newnet.h"
#include "route_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_route::Tbridge;
using Fpga_route::Tbridge_arr;

constexpr int32_t bridge_word = kpe(0, 0, 0, 26);  // route-through in the second half
constexpr int32_t filler = 999;                    // a whole-site occupant without a netline

struct Found {
    int32_t outpin = -1, found = -1, empty = -1;
    Tpos at;
};

struct BridgeInsertTest : RouteTest {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;

    void SetUp() override {
        RouteTest::SetUp();
        Fpga_utils::state.toggle_val = 0;
    }
    void TearDown() override {
        Fpga_utils::state.toggle_val = 0;
        RouteTest::TearDown();
    }
    void logic(int32_t e, int32_t outputs = 1, int32_t inputs = 12) { lines[e] = {kpe(1, 0), inputs, outputs}; }
    // Bridge b fed on input g by output 1 of d; its output 2 feeds the sink pins.
    void bridge(int32_t b, int32_t d, int32_t g, const std::vector<std::pair<int32_t, int32_t>>& sinks) {
        lines[b] = {bridge_word, 8, 2};
        conns.push_back({d, 1, b, g});
        for (const auto& [s, p] : sinks) conns.push_back({b, 2, s, p});
    }
    void build() {
        if (router) {  // a further design in the same test: hand the fabric tables on
            router.reset();
            kept_tables() = std::move(Fpga_generic::state.fabric);
        }
        start(lines, conns, {});
        model->Init_pos_arr(model->KPEpos);
        auto& st = Fpga_route::state;
        const auto n = static_cast<size_t>(model->xsize) + 1;
        st.x_bridge_cnt.assign(n, 0);
        st.x_fl_bridge_cnt.assign(n, 0);
        st.x_unused_cnt.assign(n, 0);
    }
    void put(int32_t e, int32_t x, int32_t y, int32_t layers = 1) {
        rec(e).place_pos = {x, y};
        if (layers & 1) model->KPEpos(x, y)[0] = e;
        if (layers & 2) model->KPEpos(x, y)[1] = e;
    }
    // Provisional position, as the demand calculation leaves a new bridge;
    // flexible bridges may take every input class.
    void provisional(int32_t b, int32_t x, int32_t y, bool flexible = false) {
        auto& r = rec(b);
        r.place_pos = {x, y};
        r.place_type = 2;
        for (size_t i = 1; i <= 8; ++i) r.I_free[i] = 1;
        r.I_free[0] = flexible ? 4 : 1;
    }
    void block(int32_t x, int32_t y) { model->KPEpos(x, y) = {filler, filler}; }
    void block_all() {
        for (int32_t x = 1; x <= model->xsize; ++x)
            for (int32_t y = 1; y <= model->ysize; ++y) block(x, y);
    }
    void clear(int32_t x, int32_t y) { model->KPEpos(x, y) = {0, 0}; }
    // Driver 1 feeds input 1 of sink 3 through bridge 2; output 1 of 6 holds
    // the given inputs of 3. Built and placed on row 120 (with every other
    // site taken when chip_full).
    void bridged_sink(const std::vector<int32_t>& held, bool chip_full = false) {
        logic(1), logic(3), logic(6);
        bridge(2, 1, 1, {{3, 1}});
        for (const int32_t pin : held) conns.push_back({6, 1, 3, pin});
        build();
        if (chip_full) block_all();
        put(1, 140, 120), put(3, 120, 120), put(6, 130, 120);
    }

    Found search_bridge(int32_t b, int32_t flex, bool counting) {
        Found f;
        R().KPEs_Test_Insert_Bridge(b, flex, counting ? 22 : 0, counting ? 0 : 22, f.outpin, f.found, f.empty, f.at);
        return f;
    }
    Found search_dupl(int32_t d, bool counting) {
        Found f;
        R().KPEs_Test_Insert_Duplicate(d, 0, counting ? 22 : 0, counting ? 0 : 22, f.outpin, f.found, f.empty,
                                       f.at);
        return f;
    }
    // The driver line of input k of e, 0 when unconnected.
    int32_t from(int32_t e, int32_t k) {
        const int32_t r = Newnet::netline_of(net(), e)[static_cast<size_t>(k)];
        return Fpga_generic::input_used(r) ? Fpga_utils::line(r) : 0;
    }
    // Sink references (line * 512 + pin) of output o of e.
    std::vector<int32_t> sinks_of(int32_t e, int32_t o) {
        const auto& S = Newnet::netline_of(net(), e);
        std::vector<int32_t> v;
        for (size_t i = static_cast<size_t>(Newnet::Search_output(S, o)) + 2; S[i] != -2 && S[i] != -4; ++i)
            v.push_back(S[i]);
        return v;
    }
    static Tbridge_arr list_of(const std::vector<std::pair<int32_t, int32_t>>& entries) {
        Tbridge_arr a(1);
        a[0].netindex = static_cast<int32_t>(entries.size());
        for (const auto& [e, type] : entries) a.push_back(Tbridge{e, 0, 0, type, {}});
        return a;
    }
};

// Offsets of the spiral in the order the walk visits them, rings 1..R, then (R + 1, R).
std::vector<Tpos> spiral(int32_t R) {
    std::vector<Tpos> v;
    for (int32_t r = 1; r <= R; ++r) {
        for (int32_t y = r - 1; y >= -r; --y) v.push_back({r, y});
        for (int32_t x = r - 1; x >= -r; --x) v.push_back({x, -r});
        for (int32_t y = -r + 1; y <= r; ++y) v.push_back({-r, y});
        for (int32_t x = -r + 1; x <= r; ++x) v.push_back({x, r});
    }
    v.push_back({R + 1, R});
    return v;
}

// One bridge at (60, 60) fed by 1 on input 1, its sink 3 far away on input 1.
struct OneBridgeTest : BridgeInsertTest {
    void make(bool flexible = false, int32_t cx = 60, int32_t cy = 60) {
        logic(1), logic(3);
        bridge(2, 1, 1, {{3, 1}});
        build();
        put(1, 140, 120), put(3, 120, 120);
        provisional(2, cx, cy, flexible);
    }
};

TEST_F(OneBridgeTest, CountingWalksTwentyTwoRingsAndOneSiteOfTheNextWithoutTheCentre) {
    make();
    const Found any = search_bridge(2, 1, true);
    EXPECT_EQ(any.found, 2025);
    EXPECT_EQ(any.empty, 2025);
    EXPECT_EQ(any.outpin, 2);
    // flex 0: only the bridge's own group position, even offsets (the centre excluded)
    EXPECT_EQ(search_bridge(2, 0, true).found, 23 * 23 - 1);
}

TEST_F(OneBridgeTest, SitesOffTheDieAreSkipped) {
    make(false, 1, 1);
    EXPECT_EQ(search_bridge(2, 1, true).found, 23 * 23 - 1 + 1);  // the quarter, plus (23, 22)
}

TEST_F(OneBridgeTest, PlacingTakesTheFirstFreeSiteInSpiralOrder) {
    make();
    const auto order = spiral(22);
    ASSERT_EQ(order.size(), 2025u);
    // every site before the k-th blocked (whole-site occupants are never candidates)
    for (const size_t k : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{500}, size_t{2024}}) {
        for (size_t i = 0; i < order.size(); ++i) {
            const Tpos P{60 + order[i].x, 60 + order[i].y};
            if (i < k) block(P.x, P.y);
            else clear(P.x, P.y);
        }
        const Found f = search_bridge(2, 1, false);
        EXPECT_EQ(f.found, 1) << k;
        EXPECT_EQ(f.at, (Tpos{60 + order[k].x, 60 + order[k].y})) << k;
        EXPECT_EQ(f.empty, 1) << k;
    }
    // all of them blocked: placing goes on with ring 23, counting stops
    block(83, 82);
    const Found far = search_bridge(2, 1, false);
    EXPECT_EQ(far.found, 1);
    EXPECT_EQ(far.at, (Tpos{83, 81}));  // (23, 21), the offset after (23, 22)
    EXPECT_EQ(far.empty, 1);
    EXPECT_EQ(search_bridge(2, 1, true).found, 0);
}

// The near rings are only the start of the placing walk: with none of their
// sites free for the bridge it goes on to the chip's edge, nearest ring
// first. A candidate in the near rings, even one that does not take the
// bridge, ends the walk as before.
TEST_F(BridgeInsertTest, PlacingWalkGoesBeyondTheNearRingsOnlyWhenTheyHoldNoCandidate) {
    bridged_sink({3, 7}, true);
    rec(3).special_comp = 1;  // a RAM block: its inputs 3 and 7 refuse position 3
    provisional(2, 61, 61);
    clear(21, 21), clear(121, 101), clear(1, 127);  // position 1, 40, 60 and 66 rings away
    EXPECT_EQ(search_bridge(2, 0, true).found, 0);
    R().KPEs_Insert_Bridges(list_of({{2, 1}}), 0);
    EXPECT_EQ(rec(2).place_pos, (Tpos{21, 21}));
    EXPECT_EQ(model->KPEpos(21, 21), (Fpga_generic::T2lint{0, 2}));
    EXPECT_EQ(rec(2).place_attrib & 4, 4);

    // flexible: (62, 61) is position 3, recorded but not taking; the free
    // site of position 1 beyond the near rings is not looked at
    provisional(2, 61, 61, true);
    clear(62, 61);
    const Found f = search_bridge(2, 1, false);
    EXPECT_EQ(f.found, 1);
    EXPECT_EQ(f.at, (Tpos{62, 61}));
    EXPECT_EQ(f.empty, 1);
}

// Sites exist, but the sink's input 3 is held by another net at every site
// of position 3: not implementable, yet the chip is not full.
TEST_F(BridgeInsertTest, BridgeNoSiteTakesStopsWithoutCallingTheChipFull) {
    bridged_sink({3});
    provisional(2, 62, 61);
    const Run r = run([&] { R().KPEs_Insert_Bridges(list_of({{2, 1}}), 0); });
    EXPECT_EQ(r.code, 4);
    const auto out = lines_of(r.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], "FATAL ERROR: Bridge not implementable: Pos: x62y61  Net: 2");
    EXPECT_EQ(out[1], "FATAL ERROR: 1 Bridges could not be inserted");
    EXPECT_EQ(r.out.find("Chip full"), std::string::npos) << r.out;
}

TEST_F(OneBridgeTest, OrdinaryBridgeKeepsItsGroupPositionFlexibleOnePermutesTheSink) {
    for (const int32_t flex : {0, 1}) {
        SCOPED_TRACE(flex);
        lines.clear(), conns.clear();
        logic(1), logic(3), logic(4);
        bridge(2, 1, 1, {{3, 1}});
        conns.push_back({4, 1, 3, 2});  // 3's input 2 comes from 4
        build();
        put(1, 140, 120), put(3, 120, 120), put(4, 130, 120);
        provisional(2, 61, 61, flex == 1);
        rec(2).I_free = {flex == 0 ? 1 : 2, 1, 0, 0, 1, 1, 0, 0, 1};
        rec(4).I_free = {0, 7, 0, 9};
        auto& st = Fpga_route::state;
        st.x_bridge_cnt[61] = st.x_fl_bridge_cnt[61] = 1;
        st.x_unused_cnt[62] = st.x_unused_cnt[63] = 5;
        Tbridge_arr scored;
        R().KPEs_Score_Bridges(list_of({{2, 1}}), scored, flex);
        ASSERT_EQ(scored[0].netindex, 1);
        {
            Console::Capture cap;
            R().KPEs_Insert_Bridges(scored, flex);
            EXPECT_EQ(cap.text(), "");
        }
        // flex 0: the first site of group position 1 is (2, 0) away; flex 1: (1, 0), position 3
        const Tpos P = flex == 0 ? Tpos{63, 61} : Tpos{62, 61};
        EXPECT_EQ(rec(2).place_pos, P);
        EXPECT_EQ(rec(2).home_pos, P);
        EXPECT_NE(rec(2).place_attrib & 4, 0);
        EXPECT_EQ(model->KPEpos(P.x, P.y), (Fpga_generic::T2lint{0, 2}));
        EXPECT_EQ(st.x_unused_cnt[static_cast<size_t>(P.x)], 4);
        EXPECT_EQ(st.x_bridge_cnt[61], flex == 0 ? 0 : 1);
        EXPECT_EQ(st.x_fl_bridge_cnt[61], flex == 0 ? 1 : 0);
        EXPECT_EQ(from(3, 2), 4);
        if (flex == 0) {
            EXPECT_EQ(from(3, 1), 2);
            EXPECT_EQ(sinks_of(2, 2), (std::vector<int32_t>{3 * 512 + 1}));
            EXPECT_EQ(rec(4).I_free[1], 7);
        } else {
            // the sink takes the bridge on input 3; every driver's free-input entries follow
            EXPECT_EQ(from(3, 3), 2);
            EXPECT_EQ(from(3, 1), 0);
            EXPECT_EQ(sinks_of(2, 2), (std::vector<int32_t>{3 * 512 + 3}));
            EXPECT_EQ(rec(2).I_free[1], 0);
            EXPECT_EQ(rec(2).I_free[3], 1);
            EXPECT_EQ(rec(4).I_free[1], 9);
            EXPECT_EQ(rec(4).I_free[3], 7);
        }
    }
}

TEST_F(BridgeInsertTest, LayerOneElementClashesAndTheAlternatingInputMove) {
    // Bridge 2 fed by 1 on input 1, at a site whose layer-1 element 5 may hold inputs 1 and 5.
    logic(1), logic(3), logic(5), logic(6);
    bridge(2, 1, 1, {{3, 1}});
    build();
    put(1, 140, 120), put(3, 120, 120), put(5, 61, 61);
    auto bridge_input = [&] {
        for (int32_t k = 1; k <= 8; ++k)
            if (from(2, k) != 0) return k;
        return 0;
    };
    auto set_input = [&](int32_t k, int32_t driver) {
        Newnet::netline_of(net(), 5)[static_cast<size_t>(k)] = driver == 0 ? 0 : driver * 512 + 1;
    };
    const Tpos site{61, 61};
    auto& demand = rec(1).p_B_pos;
    demand.resize(2);
    demand[1][0] = 1;

    // both free, demand 1: the second, fourth, ... such check moves the input
    std::vector<int32_t> seen;
    for (int32_t call = 1; call <= 4; ++call) {
        EXPECT_TRUE(R().Check_Bridge_Insert_net(2, site));
        seen.push_back(bridge_input());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 5, 5, 1}));
    EXPECT_EQ(sinks_of(1, 1), (std::vector<int32_t>{2 * 512 + 1}));  // the driver's entry followed

    // demand 2: no move and no turn of the alternation
    demand[1][0] = 2;
    EXPECT_TRUE(R().Check_Bridge_Insert_net(2, site));
    EXPECT_EQ(bridge_input(), 1);
    demand[1][0] = 1;
    EXPECT_TRUE(R().Check_Bridge_Insert_net(2, site));
    EXPECT_EQ(bridge_input(), 1);  // a first call again
    EXPECT_TRUE(R().Check_Bridge_Insert_net(2, site));
    EXPECT_EQ(bridge_input(), 5);
    EXPECT_TRUE(R().Check_Bridge_Insert_net(2, site));  // the third call: stays
    EXPECT_EQ(bridge_input(), 5);

    // its own input taken, the other free: moves at once, the alternation untouched
    set_input(5, 6);
    EXPECT_TRUE(R().Check_Bridge_Insert_net(2, site));
    EXPECT_EQ(bridge_input(), 1);
    set_input(5, 0);
    EXPECT_TRUE(R().Check_Bridge_Insert_net(2, site));
    EXPECT_EQ(bridge_input(), 5);  // the eighth qualifying call

    // both taken: refused; layer 2 taken: refused
    set_input(1, 6), set_input(5, 6);
    EXPECT_FALSE(R().Check_Bridge_Insert_net(2, site));
    set_input(1, 0), set_input(5, 0);
    model->KPEpos(61, 61)[1] = 6;
    EXPECT_FALSE(R().Check_Bridge_Insert_net(2, site));
    model->KPEpos(61, 61)[1] = 0;
    // the sink itself in layer 1: refused
    model->KPEpos(61, 61)[0] = 3;
    EXPECT_FALSE(R().Check_Bridge_Insert_net(2, site));
}

TEST_F(BridgeInsertTest, SinkChecksOfTheSiteByKindOfSink) {
    // Sink 3 with pin and partner set up per row; the bridge tested at a site of group position 3.
    struct Row {
        const char* what;
        int32_t pin;          // the sink's input from the bridge
        bool twin_too;        // also on the twin input
        int32_t taken;        // an input of the sink's partner held by 6 (0: none)
        bool duplicate_sink;  // the sink is a duplicate
        bool accepted;
        bool double_drive;
    };
    const std::vector<Row> rows{
        {"free matching input", 1, false, 0, false, true, false},
        {"partner holds the matching input", 1, false, 3, false, false, false},
        {"partner holds the other half's input only", 1, false, 7, false, true, false},
        {"double drive needs both halves", 1, true, 7, false, false, true},
        {"double drive, both free", 1, true, 0, false, true, true},
        {"second half pin checks input 7", 5, false, 7, false, false, false},
        {"control input passes", 10, false, 3, false, true, false},
        {"duplicate sink on the matching class", 7, false, 3, true, true, false},
        {"duplicate sink on another class", 1, false, 0, true, false, false},
        {"control input behind a duplicate fails", 10, false, 0, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        lines.clear(), conns.clear();
        logic(1), logic(3), logic(4), logic(6);
        bridge(2, 1, 1, {{3, row.pin}});
        if (row.twin_too) conns.push_back({2, 2, 3, row.pin + 4});
        if (row.taken) conns.push_back({6, 1, 4, row.taken});
        build();
        put(1, 140, 120), put(3, 120, 120, 1), put(4, 120, 120, 2), put(6, 130, 120);
        provisional(2, 61, 61);
        if (row.duplicate_sink) rec(3).dupl_of_net = 6;
        EXPECT_EQ(R().Check_Bridge_Insert_net(2, {62, 61}), row.accepted);
        bool dd = false;
        const bool ref_ok = R().Check_Bridge_Insert_ref(2, 3 * 512 + row.pin, {62, 61}, dd);
        if (!row.duplicate_sink) {
            EXPECT_EQ(ref_ok, row.accepted);
            EXPECT_EQ(dd, row.double_drive);
        }
    }
}

TEST_F(BridgeInsertTest, DoubleDriveMovesBothInputsControlInputStays) {
    logic(1), logic(3), logic(5), logic(7);
    bridge(2, 1, 1, {{3, 1}, {3, 5}, {5, 10}});
    conns.push_back({7, 1, 3, 3});
    conns.push_back({7, 1, 5, 3});
    build();
    put(1, 140, 120), put(3, 120, 120), put(5, 110, 120), put(7, 130, 120);
    provisional(2, 61, 61, true);
    block(62, 61);  // the first site; the next is (62, 60), position 4
    R().KPEs_Insert_Bridges(list_of({{2, 1}}), 1);
    EXPECT_EQ(rec(2).place_pos, (Tpos{62, 60}));
    EXPECT_EQ(from(3, 4), 2);
    EXPECT_EQ(from(3, 8), 2);
    EXPECT_EQ(from(3, 1), 0);
    EXPECT_EQ(from(3, 5), 0);
    EXPECT_EQ(from(3, 3), 7);
    EXPECT_EQ(from(5, 10), 2);  // control input untouched
    EXPECT_EQ(from(5, 3), 7);
    const auto s = sinks_of(2, 2);
    EXPECT_EQ(std::set<int32_t>(s.begin(), s.end()), (std::set<int32_t>{3 * 512 + 4, 3 * 512 + 8, 5 * 512 + 10}));
}

// Sink 3 is a RAM block: the site checks pass, only the sink's own inputs decide.
TEST_F(BridgeInsertTest, CandidateWhoseSinkHasBothMatchingInputsTakenDoesNotStopTheWalk) {
    bridged_sink({3, 7});
    rec(3).special_comp = 1;
    provisional(2, 61, 61, true);
    // (62, 61) is position 3: recorded, but taken by (62, 60), position 4
    Found f = search_bridge(2, 1, false);
    EXPECT_EQ(f.at, (Tpos{62, 60}));
    EXPECT_EQ(f.found, 1);
    EXPECT_EQ(f.empty, 2);
    // counting: every candidate of position 3 is counted as free, not as taking
    f = search_bridge(2, 1, true);
    EXPECT_EQ(f.empty, 2025);
    EXPECT_EQ(f.found, 2025 - (22 * 23 + 1));  // less the sites of position 3, (23, 22) one of them
    // flex 0 at position 3: no site takes it; the last candidate is chosen
    rec(2).place_pos = {62, 61};
    f = search_bridge(2, 0, false);
    EXPECT_EQ(f.found, 1);
    EXPECT_EQ(f.empty, 23 * 23 - 1);
    EXPECT_EQ(f.at, (Tpos{62 + 22, 61 + 22}));  // the ring ends along its top row
}

TEST_F(BridgeInsertTest, SinkThatRefusesTheChosenSiteStopsTheRun) {
    bridged_sink({7});
    provisional(2, 62, 61);
    // the sink's matching input is taken once the site has been chosen
    Fpga_route::state.test_before_pin_correction = [&](int32_t, Tpos) {
        Newnet::netline_of(net(), 3)[3] = 6 * 512 + 1;
    };
    const Run r = run([&] { R().KPEs_Insert_Bridges(list_of({{2, 1}}), 0); });
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.out.find("FATAL ERROR: Bridge 2 to drive 3 could not be inserted\n"), std::string::npos) << r.out;
    Fpga_route::state.test_before_pin_correction = nullptr;
}

// Duplicate 10 of element 11: its sinks 12 (input 1) and 13 (input 6).
struct BridgeDuplicateTest : BridgeInsertTest {
    void make(bool whole_source, bool two_outputs, int32_t sink_kind = 0) {
        logic(10, two_outputs ? 2 : 1), logic(11, 2), logic(12), logic(13), logic(14);
        conns.push_back({10, 1, 12, 1});
        conns.push_back({10, 1, 13, 6});
        if (two_outputs) conns.push_back({10, 2, 14, 2});
        build();
        put(11, 40, 40, whole_source ? 3 : 1);
        put(12, 60, 60), put(13, 65, 63), put(14, 100, 100);
        rec(12).special_comp = rec(13).special_comp = sink_kind;
        if (two_outputs) rec(14).special_comp = sink_kind;
        rec(10).dupl_of_net = 11;
        rec(10).place_pos = {31, 32};  // position 2
        model->Calc_FO_FI();
    }
};

TEST_F(BridgeDuplicateTest, CentreIsTheNeighboursMeanAtTheDuplicatesGroupPosition) {
    make(false, false);
    // mean (62, 61) -> even (62, 60) -> with the parity of (31, 32): (63, 60)
    Found f = search_dupl(10, false);
    EXPECT_EQ(f.outpin, 1);
    EXPECT_EQ(f.at, (Tpos{65, 60}));  // the first site of position 2 around (63, 60)
    R().KPEs_Insert_Bridges(list_of({{10, 2}}), 0);
    EXPECT_EQ(model->KPEpos(65, 60), (Fpga_generic::T2lint{10, 0}));
    EXPECT_EQ(rec(10).place_pos, (Tpos{65, 60}));
    // sinks moved to the class of position 2 without a check: 1 -> 2, 6 stays
    EXPECT_EQ(from(12, 2), 10);
    EXPECT_EQ(from(12, 1), 0);
    EXPECT_EQ(from(13, 6), 10);
}

TEST_F(BridgeDuplicateTest, WithoutPlacedLogicNeighboursTheProvisionalPositionIsTheCentre) {
    make(false, false, 5);
    const Found f = search_dupl(10, false);
    EXPECT_EQ(f.found, 1);
    EXPECT_EQ(f.at, (Tpos{33, 32}));
}

TEST_F(BridgeDuplicateTest, PlacingGoesBeyondTheNearRingsAndStopsWhenTheChipIsFull) {
    make(false, false);
    block_all();
    model->KPEpos(40, 40) = {11, 0};  // the source keeps its half
    clear(103, 100);                   // position 2, 40 rings from the centre (63, 60)
    EXPECT_EQ(search_dupl(10, true).found, 0);
    R().KPEs_Insert_Bridges(list_of({{10, 2}}), 0);
    EXPECT_EQ(rec(10).place_pos, (Tpos{103, 100}));
    EXPECT_EQ(model->KPEpos(103, 100), (Fpga_generic::T2lint{10, 0}));

    // no site left anywhere
    rec(10).place_pos = {31, 32};
    model->KPEpos(103, 100) = {filler, filler};
    const Run r = run([&] { R().KPEs_Insert_Bridges(list_of({{10, 2}}), 0); });
    EXPECT_EQ(r.code, 4);
    const auto out = lines_of(r.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "FATAL ERROR: Bridge not implementable: Pos: x31y32  Net: 10");
    EXPECT_EQ(out[1], "FATAL ERROR: 1 Bridges could not be inserted");
    EXPECT_EQ(out[2], "FATAL ERROR: Chip full: no free site left on the chip for 1 of them");
}

TEST_F(BridgeDuplicateTest, WholeSourceWithTwoOutputsNeedsAnEmptySite) {
    make(true, true, 0);
    rec(14).special_comp = 5;         // not counted: the centre stays (63, 60)
    model->KPEpos(65, 60) = {12, 0};  // position 2, half free: refused
    const Found c = search_dupl(10, true);
    EXPECT_EQ(c.outpin, 200);
    EXPECT_EQ(c.empty, 2025 - 3);  // less the sinks' sites and (65, 60)
    EXPECT_EQ(c.found, 23 * 23 - 1 - 1);
    const Found f = search_dupl(10, false);
    EXPECT_EQ(f.at, (Tpos{65, 58}));
    R().KPEs_Insert_Bridges(list_of({{10, 2}}), 1);
    EXPECT_EQ(model->KPEpos(65, 58), (Fpga_generic::T2lint{10, 10}));
}

// Bridges with known numbers of free sites around them, everything else blocked.
struct BridgeScoreTest : BridgeInsertTest {
    // bridge line -> (centre, free sites of its group position, flexible)
    struct Cand {
        int32_t line;
        Tpos centre;
        int32_t free;
        bool flexible;
    };
    std::vector<Cand> cands;
    void make(const std::vector<Cand>& c) {
        cands = c;
        for (const Cand& k : cands) {
            logic(k.line + 100), logic(k.line + 200);
            bridge(k.line, k.line + 100, 1, {{k.line + 200, 1}});
        }
        build();
        block_all();
        int32_t i = 0;
        for (const Cand& k : cands) {
            // whole sites: no room for a bridge beside them
            put(k.line + 100, 10 + 2 * i, 127, 3), put(k.line + 200, 11 + 2 * i, 127, 3);
            provisional(k.line, k.centre.x, k.centre.y, k.flexible);
            for (int32_t f = 1; f <= k.free; ++f) clear(k.centre.x + 2 * f, k.centre.y);
            ++i;
        }
    }
    Tbridge_arr all() const {
        Tbridge_arr a(1);
        for (const Cand& k : cands) a.push_back(Tbridge{k.line, 0, 0, 0, {}});
        a[0].netindex = static_cast<int32_t>(cands.size());
        return a;
    }
};

// The middle-pivot quicksort, recursing on both parts.
void reference_sort(std::vector<Tbridge>& a, int32_t lo, int32_t hi) {
    if (lo >= hi) return;
    const Tbridge pivot = a[static_cast<size_t>((lo + hi) / 2)];
    int32_t i = lo, k = hi;
    do {
        while (pivot.score > a[static_cast<size_t>(i)].score) ++i;
        while (a[static_cast<size_t>(k)].score > pivot.score) --k;
        if (i <= k) std::swap(a[static_cast<size_t>(i++)], a[static_cast<size_t>(k--)]);
    } while (i <= k);
    if (lo < k) reference_sort(a, lo, k);
    if (i < hi) reference_sort(a, i, hi);
}

TEST_F(BridgeScoreTest, AscendingScoresWithTheQuicksortsOrderOnTies) {
    make({{1, {25, 25}, 1, false},
          {2, {75, 25}, 2, false},
          {3, {125, 25}, 1, false},
          {4, {26, 75}, 0, false},
          {5, {75, 75}, 1, false},
          {6, {125, 75}, 3, true}});
    Tbridge_arr scored;
    R().KPEs_Score_Bridges(all(), scored, 0);
    ASSERT_EQ(scored[0].netindex, 5);
    std::vector<Tbridge> expect{{}, {1, 1, 1, 1, {25, 25}}, {2, 2, 2, 1, {75, 25}}, {3, 1, 1, 1, {125, 25}},
                                {4, 0, 0, 1, {26, 75}}, {5, 1, 1, 1, {75, 75}}};
    reference_sort(expect, 1, 5);
    std::vector<int32_t> got, want;
    for (size_t i = 1; i <= 5; ++i) {
        got.push_back(scored[i].netindex);
        want.push_back(expect[i].netindex);
        EXPECT_EQ(scored[i].score, expect[i].score);
        EXPECT_EQ(scored[i].score_empty, expect[i].score_empty);
        EXPECT_EQ(scored[i].bridge_type, 1);
        EXPECT_EQ(scored[i].pos, expect[i].pos);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(got, (std::vector<int32_t>{4, 5, 3, 1, 2}));  // not stable: the ties 1, 3, 5 reversed

    // the flexible one alone with flex 1, counted over every group position
    Tbridge_arr flex;
    R().KPEs_Score_Bridges(all(), flex, 1);
    ASSERT_EQ(flex[0].netindex, 1);
    EXPECT_EQ(flex[1].netindex, 6);
    EXPECT_EQ(flex[1].score, 3);

    // inserted in that order: 4 (position 3) has no site on the whole chip, the others are
    // placed all the same
    const Run r = run([&] { R().KPEs_Insert_Bridges(scored, 0); });
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(lines_of(r.out)[0], "FATAL ERROR: Bridge not implementable: Pos: x26y75  Net: 4");
    EXPECT_NE(r.out.find("FATAL ERROR: 1 Bridges could not be inserted\n"
                         "FATAL ERROR: Chip full: no free site left on the chip for 1 of them\n"),
              std::string::npos)
        << r.out;
    for (const int32_t b : {1, 2, 3, 5}) {
        const Tpos c = cands[static_cast<size_t>(b - 1)].centre;
        EXPECT_EQ(rec(b).place_pos, (Tpos{c.x + 2, c.y}));
    }
    EXPECT_EQ(rec(4).place_pos, (Tpos{26, 75}));
    EXPECT_EQ(rec(4).place_attrib & 4, 0);
}

TEST_F(BridgeScoreTest, FailuresAreCountedAndNamedPerMode) {
    make({{1, {25, 25}, 0, true}, {2, {75, 25}, 0, true}});
    Tbridge_arr flex;
    R().KPEs_Score_Bridges(all(), flex, 1);
    const Run r = run([&] { R().KPEs_Insert_Bridges(flex, 1); });
    EXPECT_EQ(r.code, 4);
    const auto out = lines_of(r.out);
    ASSERT_GE(out.size(), 3u);
    std::set<std::string> fails{out[0], out[1]};
    EXPECT_EQ(fails, (std::set<std::string>{"FATAL ERROR: Flex-Bridge not implementable: Pos: x25y25  Net: 1",
                                            "FATAL ERROR: Flex-Bridge not implementable: Pos: x75y25  Net: 2"}));
    EXPECT_EQ(out[2], "FATAL ERROR: 2 Bridges could not be inserted");
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[3], "FATAL ERROR: Chip full: no free site left on the chip for 2 of them");
}

TEST_F(BridgeScoreTest, EmptyListScoresToNothingAndInsertsNothing) {
    make({{1, {25, 25}, 1, false}});
    Tbridge_arr empty(1), scored;
    R().KPEs_Score_Bridges(empty, scored, 0);
    ASSERT_EQ(scored.size(), 1u);
    EXPECT_EQ(scored[0].netindex, 0);
    // only the flexible ones with flex 1: none here
    R().KPEs_Score_Bridges(all(), scored, 1);
    EXPECT_EQ(scored[0].netindex, 0);
    const auto before = model->KPEpos(27, 25);
    Console::Capture cap;
    R().KPEs_Insert_Bridges(scored, 0);
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(model->KPEpos(27, 25), before);
    EXPECT_EQ(rec(1).place_pos, (Tpos{25, 25}));
}

}  // namespace
