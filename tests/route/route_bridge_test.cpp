// Bridge demand before routing: which sinks a driver's 2x2 group position does
// not serve, moving the driver inside its group, and the bridge KPEs that take
// over the sinks of another input class.
#include <array>
#include <string>
#include <vector>

#include "common/strings_.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "route_fixture.h"
#include "support/netlist_eval.h"

namespace {

using namespace TestSupport;
using Fpga_route::Tbridge_arr;

// Sets bit 29 in a type word. The sinks need it so that inputs 1 to 4 belong to the half that has
// a kind; flex_cases has a row without it.
constexpr uint32_t in8 = 0x20000000u;
int32_t w8(uint32_t c1) { return static_cast<int32_t>(static_cast<uint32_t>(kpe(c1, 0)) | in8); }
// Expected behind each of the two output references in the net line of a bridge.
constexpr int32_t bridge_word = static_cast<int32_t>(0xC6800000u);
constexpr int32_t first_signal = 200;  // component lines below; the free ones take the bridges

// Group positions: 1 (x odd, y odd), 2 (odd, even), 3 (even, odd), 4 (even, even).
Tpos site_of_group(int32_t g, int32_t bx = 21, int32_t by = 21) {
    // bx and by must be odd, or the site lands at another position than g. With the defaults, g =
    // 2 gives (21, 22), g = 3 gives (22, 21) and g = 4 gives (22, 22).
    return {bx + (g >= 3 ? 1 : 0), by + (g == 2 || g == 4 ? 1 : 0)};
}

struct BridgeTest : RouteTest {
    // The lines placed at `at`, the output statistics built as the step
    // machine leaves them before its bridge steps.
    void start_placed(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns,
                      const std::map<int32_t, Tpos>& at) {
        // The order matters: the net has to exist before its records, the records before the
        // placement, and the position arrays are set up before put writes into them. The
        // statistics come last because they count over the finished net.
        store = build_net(lines, conns, first_signal);
        create();
        for (const auto& [l, d] : lines) rec(l).special_comp = 0;
        router = std::make_unique<Fpga_route::TFPGA_route>(Fpga_generic::PTFPGA_generic(&model));
        model->Init_pos_arr(model->KPEpos);
        model->Init_pos_arr(model->BRpos);
        for (const auto& [e, p] : at) put(e, p);
        // One element more than there are columns: element x counts the bridges in column x and
        // element 0 holds their total.
        Fpga_route::state.x_bridge_cnt.assign(static_cast<size_t>(model->xsize) + 1, 0);
        Fpga_route::state.x_fl_bridge_cnt.assign(static_cast<size_t>(model->xsize) + 1, 0);
        stats();
    }
    void put(int32_t e, Tpos p) {
        rec(e).place_pos = p;
        // A site off the core, such as one in the pad column x = 0, is kept in the record only and
        // gets no entry in KPEpos.
        if (model->check_on_die_core(p.x, p.y)) model->KPEpos(p.x, p.y)[0] = e;
    }
    void stats() {
        model->Calc_FO_FI();
        const int32_t end = Newnet::component_end();
        for (int32_t e = 1; e < end; ++e)
            if (store->netline(e) != nullptr)
                for (auto& v : rec(e).p_I_out) v.assign(Lib_fpga::KPE_i_size, 0);
        for (int32_t e = 1; e < end; ++e)
            if (store->netline(e) != nullptr) model->Gen_Statistik_KPE_out(e);
    }
    // Returns elements 0 to upto, so upto = 4 yields five numbers: how many classes output o does
    // not serve, then the unserved pins of classes 1 to 4. Inputs p and p + 4 form one class, so
    // {2, 0, 2, 2, 0} means that classes 2 and 3 are unserved with two pins each.
    std::vector<int32_t> B(int32_t e, int32_t o = 1, size_t upto = 8) {
        const auto& v = rec(e).p_B_pos[static_cast<size_t>(o)];
        return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(upto) + 1};
    }
    std::vector<int32_t> words(int32_t l) { return Newnet::netline_of(net(), l).words(); }
    // Fan-out entries of output o of line l.
    std::vector<int32_t> fanout(int32_t l, int32_t o) {
        const auto& S = Newnet::netline_of(net(), l);
        std::vector<int32_t> v;
        for (size_t i = static_cast<size_t>(Newnet::Search_output(S, o)) + 2; S[i] != -2 && S[i] != -4; ++i)
            v.push_back(S[i]);
        return v;
    }
    // One word precedes the inputs in a net line, so input p stands at index p without an offset.
    int32_t input_word(int32_t l, int32_t p) { return Newnet::netline_of(net(), l)[static_cast<size_t>(p)]; }
    // Element 0 carries the number of bridges in netindex, so k starts at 1; at() throws when k is
    // past the end.
    int32_t bridge(const Tbridge_arr& a, int32_t k) { return a.at(static_cast<size_t>(k)).netindex; }
};

// Driver line 1 at group position g; sink k (line k + 2) takes output 1 on
// pin pins[k] and stands at (41 + 2k, 41).
struct Fan {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    std::map<int32_t, Tpos> at;
    // The sinks stand two columns apart on odd coordinates, so each has a group of its own. The
    // order of pins is also the order of the sink numbers and connections: pins {2, 6, 3} give
    // sinks 2, 3 and 4.
    Fan(int32_t g, const std::vector<int32_t>& pins, int32_t sink_type = w8(4)) {
        lines[1] = {kpe(1, 0), 0, 1};
        at[1] = site_of_group(g);
        for (size_t k = 0; k < pins.size(); ++k) {
            const auto s = static_cast<int32_t>(k) + 2;
            lines[s] = {sink_type, 11, 1};
            conns.push_back({1, 1, s, pins[k]});
            at[s] = {41 + 2 * static_cast<int32_t>(k), 41};
        }
    }
};

// Group position and sink pins of a Fan, with the demand expected for output 1: the number of
// unserved classes, then the distinct pins in each class.
struct DemandCase {
    const char* what;
    int32_t g;
    std::vector<int32_t> pins;
    std::vector<int32_t> demand;  // p_B_pos[1][0..4]
};

// In the first row position 2 serves inputs 2 and 6, so input 3 is left: one class with one pin,
// {1, 0, 0, 1, 0}. Three sinks on pin 2 count as one pin, while pins 1 and 5 count as two pins of
// one class. Pins 9 to 11 raise no demand.
const std::vector<DemandCase> demand_cases = {
    {"position 2: inputs 2 and 6 served, 3 not", 2, {2, 6, 3}, {1, 0, 0, 1, 0}},
    {"position 3: inputs 1 and 5 are one class", 3, {1, 5}, {1, 2, 0, 0, 0}},
    {"position 3: inputs 1 and 2 are two classes", 3, {1, 2}, {2, 1, 1, 0, 0}},
    {"pins counted, not connections", 1, {2, 2, 2}, {1, 0, 1, 0, 0}},
    {"clock, enable and reset only", 1, {9, 10, 11}, {0, 0, 0, 0, 0}},
    {"own class only", 4, {4, 8, 8}, {0, 0, 0, 0, 0}},
};

// Cases by their index in the table.
struct BridgeDemandTest : BridgeTest, ::testing::WithParamInterface<int> {};

TEST_P(BridgeDemandTest, DemandCountsTheOtherClassesOfTheSinkInputs) {
    const DemandCase& c = demand_cases.at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(c.what);
    const Fan f(c.g, c.pins);
    start_placed(f.lines, f.conns, f.at);
    R().KPEs_Bridges(1, 100);
    EXPECT_EQ(B(1, 1, 4), c.demand);
    EXPECT_EQ(rec(1).p_B_pos[0][0], 1);
    // Driver 1 is the only driver examined, so the running total equals its own number of unserved
    // classes.
    EXPECT_EQ(R().bridge_cnt, c.demand[0]);
    R().KPEs_Bridges(1, 100);  // recomputed, not added again
    EXPECT_EQ(R().bridge_cnt, c.demand[0]);
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeDemandTest, ::testing::Range(0, static_cast<int>(demand_cases.size())));

TEST_F(BridgeTest, DemandReportUnderVerbose) {
    const Fan f(2, {2, 6, 3, 7, 4});
    start_placed(f.lines, f.conns, f.at);
    rec(1).place_attrib = 1;
    // A start value other than zero shows that the report ends with the running total. Pins 3 and
    // 7 are two of class 3 and pin 4 is one of class 4, so two unserved classes raise it from 5 to
    // 7.
    R().bridge_cnt = 5;
    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    R().KPEs_Bridges(1, 100);
    EXPECT_EQ(cap.text(), "\nbridge: F     1   2    0 0 2 1 0 0 0 0         7");
}

// Conditions under which the sinks' pins raise no new demand: the model's glbout flag, 0x200 in
// the driver's place_attrib, and a mult_pos.x of 1.
enum Excluded { ex_glbout, ex_io_out, ex_mult_edge };
struct BridgeExcludedTest : BridgeTest, ::testing::WithParamInterface<Excluded> {};

TEST_P(BridgeExcludedTest, ExcludedDriversKeepTheirDemand) {
    const Excluded k = GetParam();
    const Fan f(1, {2, 3});
    start_placed(f.lines, f.conns, f.at);
    // The demand written here by hand names class 4, which sinks on pins 2 and 3 cannot produce,
    // so the result tells a kept demand from a new one. A fresh calculation would give {2, 0, 1,
    // 1, 0}.
    auto& old = rec(1).p_B_pos.vec();
    old.resize(2);
    old[0][0] = 1;
    old[1].assign(Lib_fpga::KPE_i_size, 0);
    old[1][0] = 1, old[1][4] = 1;
    R().bridge_cnt = 3;
    if (k == ex_glbout) model->glbout = 1;
    if (k == ex_io_out) rec(1).place_attrib = 0x200;
    if (k == ex_mult_edge) rec(1).mult_pos.x = 1;
    R().KPEs_Bridges(1, 100);
    if (k == ex_glbout) {  // never any demand
        EXPECT_EQ(B(1, 1, 4), (std::vector<int32_t>{0, 0, 0, 0, 0}));
        // The old demand is cleared and its one class taken off the total, 3 - 1 = 2. The other
        // two kinds leave both the demand and the total as they were.
        EXPECT_EQ(R().bridge_cnt, 2);
    } else {
        EXPECT_EQ(B(1, 1, 4), (std::vector<int32_t>{1, 0, 0, 0, 1}));
        EXPECT_EQ(R().bridge_cnt, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BridgeExcludedTest,
                         ::testing::Values(ex_glbout, ex_io_out, ex_mult_edge));

// attrib and chain go into the driver's place_attrib and add_chn_c before the demand is computed;
// non_success is the value expected in non_success_cnt, which a move raises to 1.
struct MoveCase {
    const char* what;
    int32_t attrib;
    int32_t chain;
    std::vector<int32_t> pins;
    bool moved;
    int32_t non_success;
};

// Each driver starts at position 1. In the first row classes 2 and 3 have three sinks each and
// none is served, so the tie sends the driver to position 2. In the fourth row input 1 is already
// served and the driver stays, although two sinks use input 2.
const std::vector<MoveCase> move_cases = {
    {"three of class 2, three of class 3: the lower class wins", 0, 0, {2, 6, 2, 3, 7, 3}, true, 1},
    {"fixed", 1, 0, {2, 6, 2, 3, 7, 3}, false, 0},
    {"on a carry chain", 0, 3, {2, 6, 2, 3, 7, 3}, false, 0},
    {"serves some sinks already", 0, 0, {2, 2, 1}, false, 0},
    {"no demand", 0, 0, {1, 5}, false, 0},
};

// Cases by their index in the table.
struct BridgeMoveTest : BridgeTest, ::testing::WithParamInterface<int> {};

TEST_P(BridgeMoveTest, DriverMovesInsideItsGroupOnlyWhenThatServesMoreSinks) {
    const MoveCase& c = move_cases.at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(c.what);
    const Fan f(1, c.pins);
    start_placed(f.lines, f.conns, f.at);
    rec(1).place_attrib = c.attrib;
    rec(1).add_chn_c = c.chain;
    R().KPEs_Bridges(1, 100);
    const bool r = R().KPEs_remove_multiple_bridging(1);
    EXPECT_EQ(r, c.moved);
    EXPECT_EQ(R().non_success_cnt, c.non_success);
    if (!c.moved) {
        EXPECT_EQ(rec(1).place_pos, site_of_group(1));
        return;
    }
    EXPECT_EQ(model->KPEinput_4group(1), 2);
    EXPECT_EQ(model->KPEpos(rec(1).place_pos.x, rec(1).place_pos.y)[0], 1);
    // The move leaves the demand as it was computed for position 1, so KPEs_Bridges has to run
    // again afterwards. At position 2 only pins 3 and 7 are unserved, which leaves one class and
    // lowers bridge_cnt from 2 to 1.
    EXPECT_EQ(B(1, 1, 4), (std::vector<int32_t>{2, 0, 2, 2, 0}));
    R().KPEs_Bridges(1, 100);
    EXPECT_EQ(B(1, 1, 4), (std::vector<int32_t>{1, 0, 0, 2, 0}));
    EXPECT_EQ(R().bridge_cnt, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeMoveTest, ::testing::Range(0, static_cast<int>(move_cases.size())));

TEST_F(BridgeTest, OneBridgeTakesTheSinkOfTheUnservedClass) {
    const Fan f(2, {2, 6, 3});
    start_placed(f.lines, f.conns, f.at);
    const std::vector<int32_t> driver_before = words(1);
    R().KPEs_Bridges(1, 100);
    Tbridge_arr arr(1);
    // Comes after KPEs_Bridges, as in each test here that builds bridges. The array starts with
    // its count element alone and grows by one for the new bridge.
    R().KPEs_Calculate_Bridges(1, arr);
    ASSERT_EQ(arr[0].netindex, 1);
    ASSERT_EQ(arr.size(), 2u);
    const int32_t b = bridge(arr, 1);
    // The bridge gets an unused line number between the last sink and the first signal line, so
    // first_signal must leave room above the components.
    EXPECT_GT(b, 4);
    EXPECT_LT(b, first_signal);
    EXPECT_EQ(arr[1].bridge_type, 0);

    // the driver feeds its two served sinks and input 2 (its own position) of the bridge
    EXPECT_EQ(fanout(1, 1), (std::vector<int32_t>{2 * 512 + 2, 3 * 512 + 6, b * 512 + 2}));
    // The entry of sink 4 goes and one for the bridge comes, so the driver's line keeps its
    // length.
    EXPECT_EQ(words(1).size(), driver_before.size());
    EXPECT_EQ(words(b), (std::vector<int32_t>{8, 0, 1 * 512 + 1, 0, 0, 0, 0, 0, 0, b * 512 + 1, bridge_word, -2,
                                              b * 512 + 2, bridge_word, 4 * 512 + 3, -4}));
    // mem must cover at least four times the word count: 64 for the 16 words above.
    EXPECT_GE(net()[b].mem, 4 * static_cast<int32_t>(words(b).size()));
    // Both directions of a connection have to agree: the bridge lists sink 4, and the sink's input
    // word names output 2 of the bridge instead of the driver.
    EXPECT_EQ(input_word(4, 3), b * 512 + 2);
    EXPECT_EQ(input_word(2, 2), 1 * 512 + 1);

    const auto& R_ = rec(b);
    EXPECT_EQ(R_.special_comp, 0);
    EXPECT_EQ(R_.place_type, 2);
    EXPECT_EQ(R_.FI, 1);
    // Element 0 of a row holds a count in refline: two outputs, no sink on output 1 and one sink
    // on output 2.
    EXPECT_EQ(R_.p_netline_arr[0][0].refline, 2);
    EXPECT_EQ(R_.p_netline_arr[1][0].refline, 0);
    EXPECT_EQ(R_.p_netline_arr[2][0].refline, 1);
    // the sink at (45, 41): group origin (45, 41), class 3 one column on
    EXPECT_EQ(R_.place_pos, (Tpos{46, 41}));
    // A bridge is entered in the second element of BRpos, and KPEpos at the same site stays empty.
    EXPECT_EQ(model->BRpos(46, 41), (Fpga_generic::T2lint{0, b}));
    EXPECT_EQ(model->KPEpos(46, 41), (Fpga_generic::T2lint{0, 0}));
    // Both positions are equal because a single sink moved. With several sinks bridge_pos_low is
    // not their minimum, as the next test shows.
    EXPECT_EQ(R_.bridge_pos_low, (Tpos{45, 41}));
    EXPECT_EQ(R_.bridge_pos_high, (Tpos{45, 41}));
    // an AND-OR sink: only inputs 3 and 7 take the signal, an ordinary bridge
    EXPECT_EQ(std::vector<int32_t>(R_.I_free.begin(), R_.I_free.begin() + 9),
              (std::vector<int32_t>{1, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(Fpga_route::state.x_bridge_cnt[46], 1);
    EXPECT_EQ(Fpga_route::state.x_bridge_cnt[0], 1);
    EXPECT_EQ(Fpga_route::state.x_fl_bridge_cnt[0], 0);
    // Element 3 stands for input 3 of the sink, element 0 for the sum over the inputs.
    EXPECT_EQ(R().bridge_nrm_nrm_cnt[3], 1);
    EXPECT_EQ(R().bridge_nrm_nrm_cnt[0], 1);
}

TEST_F(BridgeTest, InterleavedSinksOfTwoClassesGetTwoBridgesAndTheRestKeepsItsOrder) {
    // driver at position 3; output 1 feeds classes 1, 2 and its own class 3
    // in turns, output 2 one sink of class 1 behind them
    std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0), 0, 2}}};
    std::vector<Conn> conns;
    std::map<int32_t, Tpos> at{{1, site_of_group(3)}};
    const std::vector<int32_t> pins{1, 3, 2, 5, 7, 6, 1, 3};
    for (size_t k = 0; k < pins.size(); ++k) {
        const auto s = static_cast<int32_t>(k) + 2;
        lines[s] = {w8(4), 11, 1};
        conns.push_back({1, 1, s, pins[k]});
        at[s] = {41 + static_cast<int32_t>(k), 41};
    }
    lines[20] = {w8(4), 11, 1};
    conns.push_back({1, 2, 20, 1});
    at[20] = {60, 60};
    start_placed(lines, conns, at);
    const size_t before = words(1).size();
    R().KPEs_Bridges(1, 100);
    EXPECT_EQ(B(1, 1, 4), (std::vector<int32_t>{2, 2, 2, 0, 0}));
    Tbridge_arr arr(1);
    R().KPEs_Calculate_Bridges(1, arr);
    ASSERT_EQ(arr[0].netindex, 3);
    const int32_t b1 = bridge(arr, 1), b2 = bridge(arr, 2), b3 = bridge(arr, 3);
    // Each bridge takes the slot of the first sink of its class: sinks 2, 5 and 8 give way to b1
    // in the slot of sink 2, sinks 4 and 7 to b2 in the slot of sink 4. Sinks 3, 6 and 9 are
    // served by position 3 and stay in order.
    EXPECT_EQ(fanout(1, 1), (std::vector<int32_t>{b1 * 512 + 3, 3 * 512 + 3, b2 * 512 + 3, 6 * 512 + 7, 9 * 512 + 3}));
    // Sink 20 is of class 1 like the sinks of b1, but output 2 carries another signal, so it needs
    // a bridge of its own.
    EXPECT_EQ(fanout(1, 2), (std::vector<int32_t>{b3 * 512 + 3}));
    // On output 1 five sinks leave and two bridges come; on output 2 one entry replaces another.
    // The line gets 3 words shorter and its end mark moves up.
    EXPECT_EQ(words(1).size(), before - 3);
    EXPECT_EQ(words(1).back(), -4);
    EXPECT_EQ(fanout(b1, 2), (std::vector<int32_t>{2 * 512 + 1, 5 * 512 + 5, 8 * 512 + 1}));
    EXPECT_EQ(fanout(b2, 2), (std::vector<int32_t>{4 * 512 + 2, 7 * 512 + 6}));
    EXPECT_EQ(fanout(b3, 2), (std::vector<int32_t>{20 * 512 + 1}));
    EXPECT_EQ(words(b3)[3], 1 * 512 + 2);  // input 3 takes output 2 of the driver
    for (const int32_t s : {2, 5, 8}) EXPECT_EQ(input_word(s, s == 5 ? 5 : 1), b1 * 512 + 2);
    EXPECT_EQ(rec(b1).p_netline_arr[2][0].refline, 3);
    EXPECT_EQ(rec(b1).bridge_pos_low, (Tpos{47, 41}));  // the last sink moved
    // the sinks at x 41, 44, 47: mean 44, group origin 43, class 1
    EXPECT_EQ(rec(b1).place_pos, (Tpos{43, 41}));
    EXPECT_EQ(R().bridge_nrm_nrm_cnt[0], 3);
    // b1 and b3 both count under input 1, b2 under input 2.
    EXPECT_EQ(R().bridge_nrm_nrm_cnt[1], 2);
    EXPECT_EQ(R().bridge_nrm_nrm_cnt[2], 1);
}

// The sinks all use the same pin, so one class is unserved and one bridge is expected, at the
// given site.
struct PosCase {
    const char* what;
    std::vector<Tpos> sinks;
    int32_t pin;
    Tpos bridge;
};

// In the first row the mean is x = 5.5, y = 3, which lies in the group with origin (5, 3), and pin
// 5 is class 1, the origin itself. Pin 4 puts the bridge one column and one row further, at (6,
// 4). Group origins are odd, so a mean of (6, 6) belongs to origin (5, 5).
const std::vector<PosCase> position_cases = {
    {"(4,3) and (7,3), class 1", {{4, 3}, {7, 3}}, 5, {5, 3}},
    {"the same sinks, class 4", {{4, 3}, {7, 3}}, 4, {6, 4}},
    {"mean (6,6)", {{6, 6}}, 1, {5, 5}},
    {"mean (6,6), class 3", {{5, 5}, {7, 7}}, 7, {6, 5}},
};

// Cases by their index in the table.
struct BridgePositionTest : BridgeTest, ::testing::WithParamInterface<int> {};

TEST_P(BridgePositionTest, BridgeStandsAtItsClassInTheGroupOfTheSinksMean) {
    const PosCase& c = position_cases.at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(c.what);
    // Position 2 serves none of the pins 5, 4, 1 and 7 used in the table, so each case needs a
    // bridge.
    Fan f(2, std::vector<int32_t>(c.sinks.size(), c.pin));
    for (size_t k = 0; k < c.sinks.size(); ++k) f.at[static_cast<int32_t>(k) + 2] = c.sinks[k];
    start_placed(f.lines, f.conns, f.at);
    R().KPEs_Bridges(1, 100);
    Tbridge_arr arr(1);
    R().KPEs_Calculate_Bridges(1, arr);
    ASSERT_EQ(arr[0].netindex, 1);
    const int32_t b = bridge(arr, 1);
    EXPECT_EQ(rec(b).place_pos, c.bridge);
    EXPECT_EQ(model->BRpos(c.bridge.x, c.bridge.y)[1], b);
    EXPECT_EQ(Fpga_route::state.x_bridge_cnt[static_cast<size_t>(c.bridge.x)], 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgePositionTest, ::testing::Range(0, static_cast<int>(position_cases.size())));

// In I_free, elements 1 to 8 mark the sink inputs that may take the signal. Element 0 is 4 when
// all eight are marked and 1 when only one class is.
struct FlexCase {
    const char* what;
    std::vector<int32_t> types;  // sink kinds, all on pin 2 or 6 alternately
    std::vector<int32_t> I_free;
    bool flexible;
};

// OR, AND and XOR treat their inputs alike, so the signal may arrive on any of the eight. One
// multiplexer among the sinks is enough to tie the bridge to inputs 2 and 6.
const std::vector<FlexCase> flex_cases = {
    {"OR, AND and XOR sinks", {w8(1), w8(2), w8(3)}, {4, 1, 1, 1, 1, 1, 1, 1, 1}, true},
    {"one multiplexer sink", {w8(1), w8(Lib_fpga::kc_MX2a), w8(3)}, {1, 0, 1, 0, 0, 0, 1, 0, 0}, false},
    // without bit 29 inputs 1-4 belong to half 2, which has no kind here
    {"OR in half 1, signal on half 2's input", {kpe(1, 0)}, {1, 0, 1, 0, 0, 0, 1, 0, 0}, false},
};

// Cases by their index in the table.
struct BridgeFlexTest : BridgeTest, ::testing::WithParamInterface<int> {};

TEST_P(BridgeFlexTest, BridgeOfInterchangeableInputsStaysFlexible) {
    const FlexCase& c = flex_cases.at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(c.what);
    std::vector<int32_t> pins;
    for (size_t k = 0; k < c.types.size(); ++k) pins.push_back(k % 2 == 0 ? 2 : 6);
    Fan f(1, pins);
    // The kinds replace the default sink type here because start_placed turns the descriptions
    // into net lines.
    for (size_t k = 0; k < c.types.size(); ++k) f.lines[static_cast<int32_t>(k) + 2].type = c.types[k];
    start_placed(f.lines, f.conns, f.at);
    R().KPEs_Bridges(1, 100);
    Tbridge_arr arr(1);
    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    R().KPEs_Calculate_Bridges(1, arr);
    ASSERT_EQ(arr[0].netindex, 1);
    const int32_t b = bridge(arr, 1);
    const auto& F = rec(b).I_free;
    EXPECT_EQ(std::vector<int32_t>(F.begin(), F.begin() + 9), c.I_free);
    const int32_t x = rec(b).place_pos.x;
    auto& st = Fpga_route::state;
    EXPECT_EQ(st.x_fl_bridge_cnt[static_cast<size_t>(x)], c.flexible ? 1 : 0);
    EXPECT_EQ(st.x_bridge_cnt[static_cast<size_t>(x)], c.flexible ? 0 : 1);
    // A bridge counts in one of the two totals, not in both.
    EXPECT_EQ(st.x_fl_bridge_cnt[0] + st.x_bridge_cnt[0], 1);
    const std::string flex = " Flexbridge: " + Strings_::frstr(b, 8);
    EXPECT_EQ(cap.text().find(flex) != std::string::npos, c.flexible) << cap.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeFlexTest, ::testing::Range(0, static_cast<int>(flex_cases.size())));

TEST_F(BridgeTest, InvertedSinkInputStaysInverted) {
    Fan f(1, {3, 7});
    // This is pin 7 of sink 3. Sink 2 takes the same signal uninverted through the same bridge, so
    // the inversion has to stay at the sink's input.
    f.conns[1].inv = true;
    start_placed(f.lines, f.conns, f.at);
    R().KPEs_Bridges(1, 100);
    Tbridge_arr arr(1);
    R().KPEs_Calculate_Bridges(1, arr);
    const int32_t b = bridge(arr, 1);
    EXPECT_EQ(input_word(2, 3), b * 512 + 2);
    // Bit 31 of an input word marks the inversion and must survive when the reference below it
    // changes from the driver to the bridge.
    EXPECT_EQ(static_cast<uint32_t>(input_word(3, 7)), 0x80000000u | static_cast<uint32_t>(b * 512 + 2));
}

TEST_F(BridgeTest, SinksOffTheCoreStayOnTheDriverWithTheirDemand) {
    Fan f(1, {3, 2, 2});
    f.at[2] = {0, 41};  // beside the core: a pad column
    start_placed(f.lines, f.conns, f.at);
    R().KPEs_Bridges(1, 100);
    EXPECT_EQ(B(1, 1, 4), (std::vector<int32_t>{2, 0, 1, 1, 0}));
    Tbridge_arr arr(1);
    R().KPEs_Calculate_Bridges(1, arr);
    ASSERT_EQ(arr[0].netindex, 1);  // class 2 only
    const int32_t b = bridge(arr, 1);
    // Sink 2 keeps its entry at the head of the list. Sinks 3 and 4 share the bridge entered
    // behind it, on input 1 because the driver stands at position 1.
    EXPECT_EQ(fanout(1, 1), (std::vector<int32_t>{2 * 512 + 3, b * 512 + 1}));
    EXPECT_EQ(input_word(2, 3), 1 * 512 + 1);
    // Class 2 got its bridge and class 3 did not, yet building leaves the demand and the total as
    // KPEs_Bridges set them.
    EXPECT_EQ(R().bridge_cnt, 2);
    EXPECT_EQ(B(1, 1, 4), (std::vector<int32_t>{2, 0, 1, 1, 0}));
}

TEST_F(BridgeTest, CandidateListGrowsPastItsFirstSize) {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    std::map<int32_t, Tpos> at;
    for (int32_t d = 1; d <= 5; ++d) {
        lines[d] = {kpe(1, 0), 0, 1};
        // Steps of two columns keep bx odd, so the five drivers stand at position 1 of separate
        // groups, at x = 23 to 31.
        at[d] = site_of_group(1, 21 + 2 * d, 21);
        lines[d + 10] = {w8(4), 11, 1};
        conns.push_back({d, 1, d + 10, 2});
        at[d + 10] = {41 + 2 * d, 41};
    }
    start_placed(lines, conns, at);
    Tbridge_arr arr(3);  // room for two; the count stays in entry 0
    for (int32_t d = 1; d <= 5; ++d) {
        R().KPEs_Bridges(d, 100);
        // Each call appends behind the bridges already counted in element 0, so one array can
        // serve several drivers. Five bridges and the count need six elements.
        R().KPEs_Calculate_Bridges(d, arr);
    }
    ASSERT_EQ(arr[0].netindex, 5);
    ASSERT_EQ(arr.size(), 6u);
    for (int32_t k = 1; k <= 5; ++k) EXPECT_EQ(fanout(k, 1), (std::vector<int32_t>{bridge(arr, k) * 512 + 1}));
}

TEST_F(BridgeTest, SinkThatDoesNotReferBackStopsTheRun) {
    Fan f(1, {2, 3});
    // Gives the wrong reference made below an existing line to name.
    f.lines[9] = {kpe(1, 0), 0, 1};
    start_placed(f.lines, f.conns, f.at);
    R().KPEs_Bridges(1, 100);
    Newnet::netline_of(net(), 3)[3] = 9 * 512 + 1;  // the driver's list still names it
    Tbridge_arr arr(1);
    const Run r = run([&] { R().KPEs_Calculate_Bridges(1, arr); });
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.out.find("FATAL ERROR: Bridge sink 3 input 3 is not driven by 1\n"), std::string::npos) << r.out;
}

// Which ends of the bridged connection lie on a carry chain, whether the driver is fixed, and
// which counters should rise.
struct StatCase {
    const char* what;
    bool driver_chain, sink_chain, driver_fixed;
    std::array<int32_t, 5> counts;  // nrm_nrm, add_add, nrm_add, nrm_add_fix, add_nrm at pin 3
};

// A fixed driver feeding a chain counts in both nrm_add and nrm_add_fix; the other rows raise a
// single counter.
const std::vector<StatCase> stat_cases = {
    {"normal to normal", false, false, false, {1, 0, 0, 0, 0}},
    {"chain to chain", true, true, false, {0, 1, 0, 0, 0}},
    {"normal to chain", false, true, false, {0, 0, 1, 0, 0}},
    {"fixed normal to chain", false, true, true, {0, 0, 1, 1, 0}},
    {"chain to normal", true, false, false, {0, 0, 0, 0, 1}},
};

// Cases by their index in the table.
struct BridgeStatTest : BridgeTest, ::testing::WithParamInterface<int> {};

TEST_P(BridgeStatTest, StatisticsCountEachBridgeByDriverAndFirstSink) {
    const StatCase& c = stat_cases.at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(c.what);
    const Fan f(1, {3, 7});  // one bridge, two sinks
    start_placed(f.lines, f.conns, f.at);
    if (c.driver_chain) rec(1).add_chn_c = 4;
    // Only the first of the two sinks goes on a chain, and that is enough for the bridge to count
    // as one towards a chain.
    if (c.sink_chain) rec(2).add_chn_c = 6;
    if (c.driver_fixed) rec(1).place_attrib = 3;
    R().KPEs_Bridges(1, 100);
    Tbridge_arr arr(1);
    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    R().KPEs_Calculate_Bridges(1, arr);
    // Must keep the order of StatCase::counts, since the loop pairs the two by index.
    const std::array<const Lib_fpga::TKPE_i*, 5> v{&R().bridge_nrm_nrm_cnt, &R().bridge_add_add_cnt,
                                                   &R().bridge_nrm_add_cnt, &R().bridge_nrm_add_fix_cnt,
                                                   &R().bridge_add_nrm_cnt};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ((*v[k])[3], c.counts[k]) << k;
        EXPECT_EQ((*v[k])[0], c.counts[k]) << k;
        // The second sink, on input 7, adds nothing: a bridge counts once however many sinks it
        // feeds.
        EXPECT_EQ((*v[k])[7], 0) << k;
    }
    // Driver 1 with chain 0 at 21, then sink 2 with chain 6 at 41. The line is expected only when
    // a normal driver feeds a chain.
    const std::string line = "\n         1     0  21                   2     6  41\n";
    EXPECT_EQ(cap.text().find(line) != std::string::npos, !c.driver_chain && c.sink_chain) << cap.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeStatTest, ::testing::Range(0, static_cast<int>(stat_cases.size())));

// The design as the evaluator sees it: ports a, b, c drive an AND (line 1,
// position 1) whose output feeds OR sinks on several classes, one of them
// inverted; every sink drives an output port.
struct EvalDesign {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    std::map<int32_t, Tpos> at;
    std::vector<Caeconst::IDkomp> names;
    static constexpr int32_t sinks = 4;
    EvalDesign() {
        const int32_t a = first_signal, b = first_signal + 1, c = first_signal + 2;
        lines[1] = {w8(2), 8, 1};
        at[1] = site_of_group(1);
        conns.push_back({a, 1, 1, 1});
        conns.push_back({b, 1, 1, 2});
        for (int32_t i = 3; i <= 8; ++i) conns.push_back({0, 1, 1, i});
        const std::array<int32_t, sinks> pin{3, 7, 2, 5};
        for (int32_t k = 0; k < sinks; ++k) {
            const int32_t s = 2 + k;
            lines[s] = {w8(1), 8, 1};
            at[s] = {41 + 2 * k, 41};
            conns.push_back({1, 1, s, pin[static_cast<size_t>(k)], k == 1});
            // Port c uses input 5, or input 6 when the signal of the AND already stands on 5.
            conns.push_back({c, 1, s, pin[static_cast<size_t>(k)] == 5 ? 6 : 5});
            for (int32_t i = 1; i <= 8; ++i)
                if (i != pin[static_cast<size_t>(k)] && i != (pin[static_cast<size_t>(k)] == 5 ? 6 : 5))
                    conns.push_back({0, 0, s, i});
            // The port lines carry 4 to 7 for y0 to y3 and, further down, 1 to 3 for a, b and c.
            // This is the order in which names lists them.
            lines[first_signal + 3 + k] = {4 + k, 1, 1};
            conns.push_back({s, 1, first_signal + 3 + k, 1});
        }
        for (int32_t p = 0; p < 3; ++p) lines[first_signal + p] = {1 + p, 0, 1};
        for (const char* n : {"a", "b", "c", "y0", "y1", "y2", "y3"}) names.push_back({std::string("\x05") + n, 1});
    }
};

TEST_F(BridgeTest, BridgedDesignKeepsItsFunctionAndTheEvaluatorCatchesBrokenBridges) {
    const EvalDesign d;
    {
        Console::Capture quiet;  // the port lines have no name file here
        start_placed(d.lines, d.conns, d.at);
    }
    // Builds a new evaluator from the current net words on each call, so the edits made further
    // down take effect. The result has four outputs and a space for each of the 8 input
    // combinations, 8 * 5 = 40 characters. On failure it returns an empty string and leaves the
    // reason in error.
    auto truth = [&](std::string& error) {
        NetlistEval e;
        const ElementRecords records(static_cast<size_t>(Newnet::state.endnetindex) + 1);
        std::string t;
        if (!e.build(net(), Newnet::state.endnetindex, d.names, error, &records)) return t;
        for (int v = 0; v < 8; ++v) {
            e.set_input("a", v & 1), e.set_input("b", v & 2), e.set_input("c", v & 4);
            if (!e.settle()) {
                error = e.error();
                return std::string();
            }
            for (const char* y : {"y0", "y1", "y2", "y3"}) t += e.output(y);
            t += ' ';
        }
        return t;
    };
    std::string error;
    const std::string before = truth(error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(before.size(), 40u);
    R().KPEs_Bridges(1, 100);
    Tbridge_arr arr(1);
    R().KPEs_Calculate_Bridges(1, arr);
    ASSERT_EQ(arr[0].netindex, 2);  // classes 2 and 3
    // Bridges of one output are listed by class, not by fan-out order: pin 3 is the driver's first
    // connection, yet the bridge of class 3 comes second.
    const int32_t b3 = bridge(arr, 2);
    EXPECT_EQ(truth(error), before);
    EXPECT_EQ(error, "");

    // the inverted sink (line 3, input 7) loses its inversion
    auto& S = Newnet::netline_of(net(), 3);
    ASSERT_EQ(static_cast<uint32_t>(S[7]), 0x80000000u | static_cast<uint32_t>(b3 * 512 + 2));
    // With a, b and c all 0, y1 is 1 through the inversion and 0 without it, so the two strings
    // must differ.
    S[7] = b3 * 512 + 2;
    EXPECT_NE(truth(error), before);
    // Put back and checked again, so that the next change is tested alone.
    S[7] = static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(b3 * 512 + 2));
    EXPECT_EQ(truth(error), before);
    // the sink reads output 1 of the bridge, which carries nothing
    S[7] = static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(b3 * 512 + 1));
    // truth does not reset error itself, so any older text is removed before the message is
    // searched for.
    error.clear();
    truth(error);
    EXPECT_NE(error.find("nothing drives"), std::string::npos) << error;
}

}  // namespace
