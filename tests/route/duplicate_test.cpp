// Duplicates of drivers in place of bridges: which sinks a copy takes over,
// where it is put, how the driver and the copy are cleaned afterwards, and
// that the design computes the same after it.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "chip/fpga_generic_moves.h"
#include "chip/fpga_generic_options.h"
#include "common/fpga_utils.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "route_fixture.h"
#include "route_passes_fixture.h"
#include "support/netlist_eval.h"
#include "support/netlist_invariant.h"

namespace {

using namespace TestSupport;
using Fpga_route::Tbridge_arr;

constexpr uint32_t in8 = 0x20000000u;
int32_t w8(uint32_t c1) { return static_cast<int32_t>(static_cast<uint32_t>(kpe(c1, 0)) | in8); }
constexpr int32_t first_signal = 200;
constexpr int32_t src = 30;  // a line feeding the driver's inputs 1 and 5

// Group positions: 1 (x odd, y odd), 2 (odd, even), 3 (even, odd), 4 (even, even).
Tpos site_of_group(int32_t g) { return {21 + (g >= 3 ? 1 : 0), 21 + (g == 2 || g == 4 ? 1 : 0)}; }

int32_t tie(uint32_t kind) { return Lib_fpga::n_KPE_c_arr.at(kind).n; }

struct DriverCopyTest : RouteTest {
    void start_placed(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns,
                      const std::map<int32_t, Tpos>& at) {
        store = build_net(lines, conns, first_signal);
        create();
        for (const auto& [l, d] : lines) rec(l).special_comp = 0;
        router = std::make_unique<Fpga_route::TFPGA_route>(Fpga_generic::PTFPGA_generic(&model));
        model->Init_pos_arr(model->KPEpos);
        model->Init_pos_arr(model->BRpos);
        for (const auto& [e, p] : at) {
            rec(e).place_pos = p;
            if (model->check_on_die_core(p.x, p.y)) model->KPEpos(p.x, p.y)[0] = e;
        }
        Fpga_route::state.x_bridge_cnt.assign(static_cast<size_t>(model->xsize) + 1, 0);
        Fpga_route::state.x_fl_bridge_cnt.assign(static_cast<size_t>(model->xsize) + 1, 0);
        model->Calc_FO_FI();
        const int32_t end = Newnet::component_end();
        for (int32_t e = 1; e < end; ++e)
            if (store->netline(e) != nullptr) {
                for (auto& v : rec(e).p_I_out) v.assign(Lib_fpga::KPE_i_size, 0);
                model->Gen_Statistik_KPE_out(e);
            }
    }
    // The demand of driver 1 and its duplicates; the candidates made.
    Tbridge_arr duplicate(int32_t d = 1) {
        R().KPEs_Bridges(d, 100);
        Tbridge_arr arr(1);
        R().KPEs_Calculate_Duplicate(d, arr);
        return arr;
    }
    std::vector<int32_t> words(int32_t l) { return Newnet::netline_of(net(), l).words(); }
    std::vector<int32_t> fanout(int32_t l, int32_t o) {
        const auto& S = Newnet::netline_of(net(), l);
        std::vector<int32_t> v;
        for (size_t i = static_cast<size_t>(Newnet::Search_output(S, o)) + 2; S[i] != -2 && S[i] != -4; ++i)
            v.push_back(S[i]);
        return v;
    }
    int32_t input_word(int32_t l, int32_t p) { return Newnet::netline_of(net(), l)[static_cast<size_t>(p)]; }
    int32_t type_word(int32_t l) { return model->KPE_type_val(l); }
    // Both ends of every connection agree.
    void expect_consistent() {
        EXPECT_EQ(check_two_way(net(), Newnet::state.endnetindex), "");
    }
};

// Driver 1 (two halves, two outputs) at group position 1, fed by line src on
// inputs 1 and 5; output 1 feeds sinks on the pins given, output 2 one sink
// on input 1 when keep2 is set. Sink k (line k + 2) stands at (41 + 2k, 41).
struct Fan {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    std::map<int32_t, Tpos> at;
    Fan(int32_t driver_type, int32_t outputs, const std::vector<int32_t>& pins, bool keep2) {
        lines[1] = {driver_type, 8, outputs};
        at[1] = site_of_group(1);
        lines[src] = {kpe(1, 0), 8, 1};
        at[src] = {11, 11};
        conns.push_back({src, 1, 1, 1});
        conns.push_back({src, 1, 1, 5});
        for (size_t k = 0; k < pins.size(); ++k) {
            const auto s = static_cast<int32_t>(k) + 2;
            lines[s] = {w8(4), 11, 1};
            conns.push_back({1, 1, s, pins[k]});
            at[s] = {41 + 2 * static_cast<int32_t>(k), 41};
        }
        if (keep2) {
            lines[20] = {w8(4), 11, 1};
            conns.push_back({1, 2, 20, 1});
            at[20] = {61, 61};
        }
    }
};

TEST_F(DriverCopyTest, CopyTakesTheSinkOfTheOtherClassAndKeepsOnlyItsHalf) {
    const Fan f(kpe(1, 0, 2, 0), 2, {2, 1}, true);
    start_placed(f.lines, f.conns, f.at);
    const Tbridge_arr arr = duplicate();
    ASSERT_EQ(arr[0].netindex, 1);
    const int32_t u = arr.at(1).netindex;
    EXPECT_GT(u, src);
    EXPECT_LT(u, Newnet::component_end());
    EXPECT_EQ(rec(u).dupl_of_net, 1);

    // the input-2 sink reads the copy; the input-1 sink and output 2 stay
    EXPECT_EQ(input_word(2, 2), u * 512 + 1);
    EXPECT_EQ(fanout(u, 1), (std::vector<int32_t>{2 * 512 + 2}));
    EXPECT_EQ(fanout(u, 2), (std::vector<int32_t>{}));
    EXPECT_EQ(fanout(1, 1), (std::vector<int32_t>{3 * 512 + 1}));
    EXPECT_EQ(fanout(1, 2), (std::vector<int32_t>{20 * 512 + 1}));
    EXPECT_EQ(type_word(1), kpe(1, 0, 2, 0));
    // the copy keeps half 1 and its inputs 5-8; half 2's inputs are tied off
    EXPECT_EQ(type_word(u), kpe(1, 0));
    EXPECT_EQ(input_word(u, 5), src * 512 + 1);
    for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(input_word(u, k), tie(Lib_fpga::kc_AND)) << k;
    EXPECT_EQ(fanout(src, 1), (std::vector<int32_t>{1 * 512 + 1, 1 * 512 + 5, u * 512 + 5}));

    // at group position 2 of the sink's group, provisionally
    EXPECT_EQ(rec(u).place_pos, (Tpos{41, 42}));
    EXPECT_EQ(model->BRpos(41, 42), (Fpga_generic::T2lint{u, 0}));
    EXPECT_EQ(model->KPEpos(41, 42), (Fpga_generic::T2lint{0, 0}));
    EXPECT_EQ(model->KPEpos(21, 21)[0], 1);
    EXPECT_EQ(rec(u).bridge_pos_low, (Tpos{41, 41}));
    EXPECT_EQ(rec(u).bridge_pos_high, (Tpos{41, 41}));
    // an AND-OR sink takes the signal on inputs 2 and 6 only: an ordinary candidate
    EXPECT_EQ(std::vector<int32_t>(rec(u).I_free.begin(), rec(u).I_free.begin() + 9),
              (std::vector<int32_t>{1, 0, 1, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Fpga_route::state.x_bridge_cnt[41], 1);
    EXPECT_EQ(Fpga_route::state.x_bridge_cnt[0], 1);
    EXPECT_EQ(rec(u).p_netline_arr[1][0].refline, 1);
    EXPECT_EQ(model->FO(1, 1), 1);
    expect_consistent();
}

struct ReleaseCase {
    const char* what;
    int32_t type;
    int32_t outputs;
    bool keep2;        // output 2 keeps a sink
    int32_t word;      // driver's type word after; 0: the line is deleted
    bool tied;         // inputs 5-8 tied to the OR's tie value
};

const std::vector<ReleaseCase> release_cases = {
    {"second half still loaded", kpe(1, 0, 2, 0), 2, true, kpe(0, 0, 2, 0), true},
    {"second half empty too", kpe(1, 0, 2, 0), 2, false, 0, false},
    {"one half, one output", kpe(1, 0), 1, false, 0, false},
    {"eight-input mark keeps half 1", w8(1), 1, false, w8(1), false},
};

struct DriverCopyReleaseTest : DriverCopyTest, ::testing::WithParamInterface<int> {};

TEST_P(DriverCopyReleaseTest, DriverWhoseSinksAllMovedLosesItsHalfOrItsLine) {
    const ReleaseCase& c = release_cases.at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(c.what);
    const Fan f(c.type, c.outputs, {3, 7}, c.keep2);
    start_placed(f.lines, f.conns, f.at);
    const Tbridge_arr arr = duplicate();
    ASSERT_EQ(arr[0].netindex, 1);  // one copy takes both sinks
    const int32_t u = arr.at(1).netindex;
    EXPECT_EQ(fanout(u, 1), (std::vector<int32_t>{2 * 512 + 3, 3 * 512 + 7}));
    EXPECT_EQ(input_word(2, 3), u * 512 + 1);
    EXPECT_EQ(input_word(3, 7), u * 512 + 1);
    EXPECT_EQ(rec(u).place_pos, (Tpos{42, 41}));  // mean x 42, origin 41, class 3

    if (c.word == 0) {
        EXPECT_EQ(store->netline(1), nullptr);
        EXPECT_EQ(model->KPEpos(21, 21), (Fpga_generic::T2lint{0, 0}));
        // the copy still reads src; the deleted driver no longer does
        for (const int32_t w : fanout(src, 1)) EXPECT_NE(Fpga_utils::line(w), 1) << w;
    } else {
        ASSERT_NE(store->netline(1), nullptr);
        EXPECT_EQ(type_word(1), c.word);
        EXPECT_EQ(fanout(1, 1), (std::vector<int32_t>{}));
        EXPECT_EQ(input_word(1, 1), src * 512 + 1);
        EXPECT_EQ(input_word(1, 5), c.tied ? tie(Lib_fpga::kc_OR) : src * 512 + 1);
        EXPECT_EQ(model->KPEpos(21, 21)[0], c.tied ? 0 : 1);
        if (c.tied) {
            EXPECT_EQ(fanout(src, 1), (std::vector<int32_t>{1 * 512 + 1, u * 512 + 5}));
        }
    }
    expect_consistent();
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverCopyReleaseTest, ::testing::Range(0, static_cast<int>(release_cases.size())));

TEST_F(DriverCopyTest, InvertedSinkStaysInvertedAndPortsAndOffCoreSinksStay) {
    Fan f(kpe(1, 0, 2, 0), 2, {3, 7, 3}, true);
    f.conns[3].inv = true;            // the input-7 sink
    f.at[4] = {0, 41};                // a pad column: off the core
    f.lines[first_signal] = {1, 3, 1};  // a port line taking the signal on pin 3
    f.conns.push_back({1, 1, first_signal, 3});
    {
        Console::Capture quiet;
        start_placed(f.lines, f.conns, f.at);
    }
    const Tbridge_arr arr = duplicate();
    ASSERT_EQ(arr[0].netindex, 1);
    const int32_t u = arr.at(1).netindex;
    EXPECT_EQ(static_cast<uint32_t>(input_word(3, 7)), 0x80000000u | static_cast<uint32_t>(u * 512 + 1));
    EXPECT_EQ(input_word(2, 3), u * 512 + 1);
    EXPECT_EQ(fanout(1, 1), (std::vector<int32_t>{4 * 512 + 3, first_signal * 512 + 3}));
    EXPECT_EQ(input_word(4, 3), 1 * 512 + 1);
    EXPECT_EQ(type_word(1), kpe(1, 0, 2, 0));
    expect_consistent();
}

TEST_F(DriverCopyTest, FeedbackToTheDriversOwnInputIsFedByTheCopy) {
    // an eight-input driver whose output 1 comes back on its input 3, and a sink on input 7
    Fan f(w8(1), 1, {7}, false);
    f.conns.push_back({1, 1, 1, 3});
    start_placed(f.lines, f.conns, f.at);
    const Tbridge_arr arr = duplicate();
    ASSERT_EQ(arr[0].netindex, 1);
    const int32_t u = arr.at(1).netindex;
    EXPECT_EQ(input_word(u, 3), u * 512 + 1);
    EXPECT_EQ(input_word(2, 7), u * 512 + 1);
    // the driver's own input 3 is a sink of class 3 as well and moved with the others
    EXPECT_EQ(input_word(1, 3), u * 512 + 1);
    std::vector<int32_t> fo = fanout(u, 1);
    std::sort(fo.begin(), fo.end());
    std::vector<int32_t> want{1 * 512 + 3, 2 * 512 + 7, u * 512 + 3};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(fo, want);
    EXPECT_EQ(fanout(1, 1), (std::vector<int32_t>{}));
    EXPECT_EQ(type_word(1), w8(1));  // the eight-input mark keeps its half
    expect_consistent();
}

TEST_F(DriverCopyTest, ClassesOfBothOutputsGetOneCopyEachAndOutputThreeIsBridged) {
    // outputs 1 and 2 feed class 2 and class 4 sinks, output 3 a class 2 sink
    std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0, 2, 0), 8, 3}}};
    std::map<int32_t, Tpos> at{{1, site_of_group(1)}};
    std::vector<Conn> conns;
    const std::vector<std::array<int32_t, 2>> sinks{{1, 2}, {1, 6}, {1, 4}, {2, 4}, {3, 2}};
    for (size_t k = 0; k < sinks.size(); ++k) {
        const auto s = static_cast<int32_t>(k) + 2;
        lines[s] = {w8(4), 11, 1};
        conns.push_back({1, sinks[k][0], s, sinks[k][1]});
        at[s] = {41 + 2 * static_cast<int32_t>(k), 41};
    }
    start_placed(lines, conns, at);
    const Tbridge_arr arr = duplicate();
    ASSERT_EQ(arr[0].netindex, 4);
    const int32_t u12 = arr.at(1).netindex, u14 = arr.at(2).netindex, u24 = arr.at(3).netindex,
                  b3 = arr.at(4).netindex;
    EXPECT_EQ(fanout(u12, 1), (std::vector<int32_t>{2 * 512 + 2, 3 * 512 + 6}));
    EXPECT_EQ(fanout(u14, 1), (std::vector<int32_t>{4 * 512 + 4}));
    EXPECT_EQ(fanout(u24, 2), (std::vector<int32_t>{5 * 512 + 4}));
    EXPECT_EQ(input_word(5, 4), u24 * 512 + 2);
    EXPECT_EQ(model->BRpos(rec(u24).place_pos.x, rec(u24).place_pos.y)[1], u24);
    EXPECT_EQ(model->BRpos(rec(u12).place_pos.x, rec(u12).place_pos.y)[0], u12);
    // output 3 keeps a bridge, which reads it on the driver's position
    EXPECT_EQ(static_cast<uint32_t>(type_word(b3)), 0xC6800000u);
    EXPECT_EQ(input_word(b3, 1), 1 * 512 + 3);
    EXPECT_EQ(input_word(6, 2), b3 * 512 + 2);
    // a loaded output 3 keeps both halves of the driver
    EXPECT_EQ(type_word(1), kpe(1, 0, 2, 0));
    EXPECT_EQ(fanout(1, 1), (std::vector<int32_t>{}));
    EXPECT_EQ(rec(1).p_B_pos[1][0], 2);  // the demand stays as it was
    expect_consistent();
}

// Ports a, b, c drive an AND (line 1, position 1, one half) whose output feeds OR
// sinks, one on its own class and the others not, one of them inverted;
// every sink drives an output port.
struct EvalDesign {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    std::map<int32_t, Tpos> at;
    std::vector<Caeconst::IDkomp> names;
    explicit EvalDesign(const std::vector<int32_t>& pins) {
        const int32_t a = first_signal, b = first_signal + 1, c = first_signal + 2;
        lines[1] = {kpe(2, 0), 8, 1};  // one half: inputs 5-8
        at[1] = site_of_group(1);
        for (int32_t i = 1; i <= 4; ++i) conns.push_back({0, 1, 1, i});
        conns.push_back({a, 1, 1, 5});
        conns.push_back({b, 1, 1, 6});
        for (int32_t i = 7; i <= 8; ++i) conns.push_back({0, 1, 1, i});
        for (size_t k = 0; k < pins.size(); ++k) {
            const auto s = static_cast<int32_t>(k) + 2;
            const int32_t p = pins[k], other = p == 5 ? 6 : 5;
            lines[s] = {w8(1), 8, 1};
            at[s] = {41 + 2 * static_cast<int32_t>(k), 41};
            conns.push_back({1, 1, s, p, k == 1});
            conns.push_back({c, 1, s, other});
            for (int32_t i = 1; i <= 8; ++i)
                if (i != p && i != other) conns.push_back({0, 0, s, i});
            lines[first_signal + 3 + static_cast<int32_t>(k)] = {4 + static_cast<int32_t>(k), 1, 1};
            conns.push_back({s, 1, first_signal + 3 + static_cast<int32_t>(k), 1});
            names.push_back({"\x05y" + std::to_string(k), 1});
        }
        for (int32_t p = 0; p < 3; ++p) lines[first_signal + p] = {1 + p, 0, 1};
        names.insert(names.begin(), {{"\x05" "a", 1}, {"\x05" "b", 1}, {"\x05" "c", 1}});
    }
};

struct EvalCase {
    const char* what;
    std::vector<int32_t> pins;
    int32_t copies;
    bool driver_deleted;
};

const std::vector<EvalCase> eval_cases = {
    {"classes 3, 3 inverted, 2 and the own class", {3, 7, 2, 5}, 2, false},
    {"every sink moves", {3, 7, 4}, 2, true},
};

struct DriverCopyEvalTest : DriverCopyTest, ::testing::WithParamInterface<int> {};

TEST_P(DriverCopyEvalTest, DuplicatedDesignComputesTheSame) {
    const EvalCase& c = eval_cases.at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(c.what);
    const EvalDesign d(c.pins);
    {
        Console::Capture quiet;  // the port lines have no name file here
        start_placed(d.lines, d.conns, d.at);
    }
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
            for (size_t k = 0; k < c.pins.size(); ++k) t += e.output("y" + std::to_string(k));
            t += ' ';
        }
        return t;
    };
    std::string error;
    const std::string before = truth(error);
    ASSERT_EQ(error, "");
    const Tbridge_arr arr = duplicate();
    ASSERT_EQ(arr[0].netindex, c.copies);
    EXPECT_EQ(store->netline(1) == nullptr, c.driver_deleted);
    EXPECT_EQ(truth(error), before);
    EXPECT_EQ(error, "");
    expect_consistent();

    // a copy that lost its function would show
    const int32_t u = arr.at(1).netindex;
    auto& U = Newnet::netline_of(net(), u);
    const size_t w = static_cast<size_t>(U[0]) + 2;
    const int32_t kept = U[w];
    U[w] = kpe(1, 0);  // OR in place of AND
    EXPECT_NE(truth(error), before);
    U[w] = kept;
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverCopyEvalTest, ::testing::Range(0, static_cast<int>(eval_cases.size())));

// The step machine with the speed option: a driver with a heavy input
// weight on its sinks is duplicated, a light one bridged; without the option
// both are bridged. Both candidates then get legal sites.
struct DriverCopyStepTest : PassesTest, ::testing::WithParamInterface<bool> {};

TEST_P(DriverCopyStepTest, SpeedModeDuplicatesOnlyTheHeavyDriver) {
    const bool speed = GetParam();
    // driver 1 (heavy) feeds class 2 sinks 2 and 3, driver 4 (light) a class 3
    // sink 5; a sink of each on its own class keeps it in its place
    const int32_t lut = w8(Lib_fpga::kc_L2T4);  // a LUT tree: its pins are not permuted
    start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {lut, 8, 1}}, {3, {lut, 8, 1}}, {4, {kpe(1, 0), 0, 1}},
                  {5, {lut, 8, 1}}, {6, {lut, 8, 1}}, {7, {lut, 8, 1}}},
                 {{1, 1, 2, 2}, {1, 1, 3, 6}, {1, 1, 6, 1}, {4, 1, 5, 3}, {4, 1, 7, 5}},
                 {{1, {21, 21}}, {2, {31, 31}}, {3, {33, 31}}, {4, {25, 21}}, {5, {41, 41}}, {6, {21, 25}},
                  {7, {25, 25}}});
    model->Calc_FO_FI();  // the fan-out and statistics lists, as the routing step has them
    Fpga_generic::options._speed = speed;
    Fpga_generic::moves_state.test_no_moves = true;
    model->max_global_weight = 9;
    for (int32_t e = 1; e <= 7; ++e) rec(e).p_inp_weight.emplace(12, 0);
    (*rec(2).p_inp_weight)[2] = 8;
    (*rec(3).p_inp_weight)[6] = 8;
    (*rec(5).p_inp_weight)[3] = 2;
    Tbridge_arr made;
    Fpga_route::state.test_after_step = [&](int32_t step, Tbridge_arr& candidates) {
        if (step == 53) made = candidates;
    };
    const Run r = run([&] { R().route_move_KPEs_x("unused"); });
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_NE(r.out.find("Number of Bridges to insert: 2\n"), std::string::npos) << r.out;
    ASSERT_EQ(made.at(0).netindex, 2);
    const int32_t c1 = made.at(1).netindex, c2 = made.at(2).netindex;
    EXPECT_EQ(rec(c1).dupl_of_net, speed ? 1 : -1);
    EXPECT_EQ(rec(c2).dupl_of_net, -1);
    EXPECT_EQ(static_cast<uint32_t>(model->KPE_type_val(c2)), 0xC6800000u);
    if (speed) {
        EXPECT_EQ(model->KPE_type_val(c1), kpe(1, 0));
        EXPECT_EQ(model->KPE_type_val(1), kpe(1, 0));  // it keeps its own-class sink
    }
    // both are placed at a site of their group position
    for (const int32_t e : {c1, c2}) {
        const Tpos p = rec(e).place_pos;
        const auto& site = model->KPEpos(p.x, p.y);
        EXPECT_TRUE(site[0] == e || site[1] == e) << e;
    }
    EXPECT_EQ(model->KPEinput_4group(c1), 2);
    EXPECT_EQ(Fpga_utils::line(Newnet::netline_of(net(), 2)[2]), c1);
    EXPECT_EQ(check_two_way(net(), Newnet::state.endnetindex), "");
}

INSTANTIATE_TEST_SUITE_P(Speed, DriverCopyStepTest, ::testing::Bool());

}  // namespace
