// Hold repairs of a data path: detours and long routes on the path's
// connections, and the pass-through KPE cut into one of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/strings_.h"
#include "netlist/newnet.h"
#include "route_passes_fixture.h"
#include "support/netlist_eval.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;
using Fpga_route::Troute_mode;
using V = std::vector<int32_t>;

constexpr int32_t threshold = 200;  // repair threshold of the delay data, ps
constexpr int32_t per_mux = 100;    // delay of one switch-box multiplexer, ps

Lib_fpga::T_delay delay_of(int32_t ps) {
    Lib_fpga::T_delay d;
    d.rise = d.fall = {ps, ps, ps};
    return d;
}

// A path captured at input to_pin of line to, launched by output 1 of line
// from; d lists the inputs it enters, from the capture back, and its end mark.
Lib_fpga::T_STA_rec path(int32_t from, int32_t to, int32_t to_pin, V d, int32_t margin) {
    Lib_fpga::T_STA_rec r;
    r.n_from_ref = from * 512 + 1;
    r.n_to_ref = to * 512 + to_pin;
    r.n_to_type = kpe(1, 0);  // no register: hold 0, the margin is the path delay
    r.del = delay_of(margin);
    d.insert(d.begin(), static_cast<int32_t>(d.size()));
    r.d = d;
    return r;
}
Lib_fpga::T_STA_inp_arr records(const std::vector<Lib_fpga::T_STA_rec>& v) {
    Lib_fpga::T_STA_inp_arr a(1);
    a.insert(a.end(), v.begin(), v.end());
    a[0].clk_ref = static_cast<int32_t>(v.size());
    return a;
}

struct SkewTest : PassesTest {
    void SetUp() override {
        PassesTest::SetUp();
        auto db = std::make_shared<Lib_fpga::Tdel_all_rec>();
        db->fix_skew_del = threshold;
        db->del_min_route_SB.val = delay_of(per_mux);
        delays = db;
        Lib_fpga::state.Pdel_file = db;
    }
    void TearDown() override {
        Lib_fpga::state.Pdel_file.reset();
        PassesTest::TearDown();
    }
    std::shared_ptr<Lib_fpga::Tdel_all_rec> delays;
};

// Driver 1 at (10, 9) enters the switch box (10, 10) on plane 3 (a small
// box; (12, 10) is big). Its sinks 2/3 and 3/3 share one site at (sink_x, 10).
struct DataSkewTest : SkewTest {
    void place(int32_t sink_x) {
        start_xy({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}, {3, {kpe(1, 0), 8, 1}}},
                 {{1, 1, 2, 3}, {1, 1, 3, 3}}, {{1, {10, 9}}, {2, {sink_x, 10}}, {3, {sink_x, 10}}});
    }
    // Lays connection c in +x along row 10 through the columns xs and records it.
    void lay(int32_t c, const V& xs) {
        begin(1, 1, c);
        int32_t laid = 0;
        for (const int32_t x : xs)
            if (R().set_mux(1, 1, x, 10, 3, 1, false)) ++laid;
        const auto& t = con(1, 1, c);
        R().set_input_mux(1, 1, t.pos_to.x, t.pos_to.y, t.refpin, 1);
        const int32_t junction = routes(1, 1)[0].prev;
        if (junction > 0) R().Correct_mux_con(1, 1, junction, c);
        R().route_report(1, 1, c, 0, laid * 128, {10, 10}, t.pos_to, {}, {}, Troute_mode::xy);
    }
    int32_t held() { return live_dir_muxes(1, 1); }
    Run repair(const std::vector<Lib_fpga::T_STA_rec>& v) {
        const auto arr = records(v);
        return run([&] { R().route_data_skew(arr); });
    }
};

TEST_F(DataSkewTest, NeededMultiplexersGoInAsDetours) {
    struct Case {
        const char* name;
        int32_t margin;
        int32_t inserted;
    };
    // the route has two hops of 4, one detour each
    const Case cases[] = {
        {"margin at the threshold", threshold, 1},
        {"5 ps below", threshold - 5, 1},
        {"one multiplexer delay below", threshold - per_mux, 2},
        {"above by less than a multiplexer delay", threshold + per_mux / 2, 1},
        {"a full multiplexer delay above", threshold + per_mux, 0},
    };
    bool first = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!first) TearDown(), SetUp();
        first = false;
        place(22);
        lay(1, {10, 12, 16, 20});
        lay(2, {10, 12, 16, 20});
        const int32_t before = held();
        const Run r = repair({path(1, 2, 3, {3, -1}, k.margin)});
        EXPECT_EQ(r.code, -1) << r.out;
        EXPECT_EQ(held(), before + k.inserted);
        EXPECT_TRUE(con(1, 1, 1).routed);
        EXPECT_EQ(con(1, 1, 1).mux_cnt, 4 * 128);  // detours leave the recorded count
        EXPECT_FALSE(state.skew_long_connect);
        EXPECT_EQ(check(true), "");
    }
}

TEST_F(DataSkewTest, ADriverThatFixedOneRecordIsSkippedForTheNext) {
    place(22);
    lay(1, {10, 12, 16, 20});
    lay(2, {10, 12, 16, 20});
    const int32_t before = held();
    // both records need one multiplexer; the first one's detour on the shared
    // hop serves both, the second record is not looked at again
    repair({path(1, 2, 3, {3, -1}, threshold), path(1, 3, 3, {3, -1}, threshold)});
    EXPECT_EQ(held(), before + 1);
    EXPECT_EQ(check(true), "");
    // without the first record the second one gets its own detour
    repair({path(1, 3, 3, {3, -1}, threshold)});
    EXPECT_EQ(held(), before + 2);
}

TEST_F(DataSkewTest, RecordsThatChangeNothing) {
    place(22);
    lay(1, {10, 12, 16, 20});
    const auto before = route_summary(*model, lines_end);
    // a path of one entry walks no connection
    EXPECT_EQ(repair({path(1, 2, 3, {-1}, 0)}).code, -1);
    EXPECT_EQ(route_summary(*model, lines_end), before);
    // a multiplexer delay of 0 cannot size the repair
    delays->del_min_route_SB.val = delay_of(0);
    const Run r = repair({path(1, 2, 3, {3, -1}, 0), path(1, 2, 3, {3, -1}, 0)});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(lines_with(r.out, "WARNING"),
              (std::vector<std::string>{"WARNING: delay entry del_min_route_SB is 0 ps; skew path 1 is not repaired",
                                        "WARNING: delay entry del_min_route_SB is 0 ps; skew path 2 is not repaired"}));
    EXPECT_EQ(route_summary(*model, lines_end), before);
}

TEST_F(DataSkewTest, RoutesWithoutLongHopsAreRoutedAgainTheLongWay) {
    place(20);
    lay(1, {10, 12, 14, 16, 18});
    lay(2, {10, 12, 14, 16, 18});
    const Run r = repair({path(1, 2, 3, {3, -1}, threshold)});
    EXPECT_EQ(r.code, -1) << r.out;
    EXPECT_TRUE(con(1, 1, 2).routed);
    EXPECT_TRUE(con(1, 1, 1).routed);
    EXPECT_TRUE(state.use_alt_planes && state.maze_enable && state.maze_ripup);
    EXPECT_FALSE(state.skew_long_connect);
    EXPECT_EQ(check(true), "");
}

TEST_F(DataSkewTest, ARouteThatCannotBeLaidAgainStopsTheRun) {
    place(20);
    lay(1, {10, 12, 14, 16, 18});
    lay(2, {10, 12, 14, 16, 18});
    // every switch-box multiplexer around is blocked
    for (int32_t x = 0; x <= 40; ++x)
        for (int32_t y = 0; y <= 30; ++y)
            for (int32_t p = 1; p <= Lib_fpga::planes; ++p)
                for (int32_t d = 0; d <= 4; ++d)
                    if (sb(x, y, p, d).net[0] >= 0) sb(x, y, p, d).attrib |= 1;
    sync_hot();
    const Run r = repair({path(1, 2, 3, {3, -1}, threshold)});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.out.find("FATAL ERROR: Skew Route Failed on net 1_1 connection 1\n"
                         "program finished with exit code: 4\n"),
              std::string::npos)
        << r.out;
}

// Sites around (30, 30) as Search_empty_KPE sees them.
struct SiteSearchTest : SkewTest {
    static constexpr int32_t normal = 1, in8 = 2;
    int32_t model_x() const { return model->xsize; }
    void SetUp() override {
        SkewTest::SetUp();
        start_placed({{normal, {kpe(1, 0), 8, 1}}, {in8, {kpe(1, 0) | 0x20000000, 8, 1}}}, {}, {});
        model->Init_pos_arr(model->KPEpos);
    }
    struct Found {
        Tpos site;
        std::array<int32_t, 2> occupants;
        int32_t cnt;
    };
    Found search(Tpos mid, bool same, int32_t g) {
        Found f{};
        f.site = R().Search_empty_KPE(mid, same, g, f.occupants, f.cnt);
        return f;
    }
};

TEST_F(SiteSearchTest, SiteRules) {
    struct Case {
        const char* name;
        std::vector<std::pair<Tpos, std::array<int32_t, 2>>> occupied;
        Tpos mid;
        int32_t g;  // 0: any group position
        Tpos site;
        std::array<int32_t, 2> occupants;
        int32_t cnt;
    };
    const Case cases[] = {
        {"the centre is never examined", {}, {30, 30}, 0, {31, 30}, {0, 0}, 1},
        {"a full site is passed", {{{31, 30}, {normal, normal}}}, {30, 30}, 0, {31, 29}, {0, 0}, 2},
        {"layer 1 taken by an ordinary element", {{{31, 30}, {normal, 0}}}, {30, 30}, 0, {31, 30}, {normal, 0}, 1},
        {"layer 1 taken by an 8-input combination",
         {{{31, 30}, {in8, 0}}, {{31, 29}, {0, in8}}},
         {30, 30},
         0,
         {31, 29},
         {0, in8},
         2},
        {"the driver's group position, first in ring 2", {}, {30, 30}, 4, {32, 30}, {0, 0}, 10},
        {"group position 1 in ring 1", {}, {30, 30}, 1, {31, 29}, {0, 0}, 2},
        {"sites off the core are passed", {}, {model_x(), 5}, 0, {model_x(), 4}, {0, 0}, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        model->Init_pos_arr(model->KPEpos);
        for (const auto& [p, o] : k.occupied) model->KPEpos(p.x, p.y) = o;
        const Found f = search(k.mid, k.g != 0, k.g);
        EXPECT_EQ(f.site, k.site);
        EXPECT_EQ(f.occupants, k.occupants);
        EXPECT_EQ(f.cnt, k.cnt);
    }
    // nothing free within 1000 candidates
    model->Init_pos_arr(model->KPEpos);
    for (int32_t x = 10; x <= 50; ++x)
        for (int32_t y = 10; y <= 50; ++y) model->KPEpos(x, y) = {normal, normal};
    const Found f = search({30, 30}, false, 0);
    EXPECT_EQ(f.site, Tpos{});
    EXPECT_EQ(f.cnt, 1000);
}

constexpr int32_t first_signal = 200;  // component lines below; the free ones take new KPEs
int32_t w8(uint32_t c1) { return static_cast<int32_t>(static_cast<uint32_t>(kpe(c1, 0)) | 0x20000000u); }

// Ports a, b drive an AND (line 1 at (21, 21), group position 1); its output
// feeds input 1 of OR 2 at (41, 41), inverted, and input 5 of OR 3 at
// (43, 41); port c feeds input 3 of both ORs, which drive ports y0 and y1.
struct InsertTest : SkewTest {
    std::vector<Caeconst::IDkomp> names;
    static constexpr int32_t occupant = 4;  // a half-2 element without connections
    void place_design(bool site_taken = false) {
        const int32_t a = first_signal, b = a + 1, c = a + 2, y0 = a + 3, y1 = a + 4;
        std::map<int32_t, LineDesc> lines{{1, {w8(2), 8, 1}}, {2, {w8(1), 8, 1}}, {3, {w8(1), 8, 1}},
                                          {a, {1, 0, 1}},     {b, {2, 0, 1}},     {c, {3, 0, 1}},
                                          {y0, {4, 1, 1}},    {y1, {5, 1, 1}}};
        std::vector<Conn> conns{{a, 1, 1, 1}, {b, 1, 1, 2}};
        if (site_taken) {
            lines[occupant] = {kpe(0, 0, 1, 0), 8, 1};
            for (int32_t i = 1; i <= 8; ++i) conns.push_back({0, 0, occupant, i});
        }
        for (int32_t i = 3; i <= 8; ++i) conns.push_back({0, 1, 1, i});
        conns.push_back({1, 1, 2, 1, true});
        conns.push_back({1, 1, 3, 5});
        for (const int32_t s : {2, 3}) {
            conns.push_back({c, 1, s, 3});
            for (int32_t i = 1; i <= 8; ++i)
                if (i != 3 && i != (s == 2 ? 1 : 5)) conns.push_back({0, 0, s, i});
        }
        conns.push_back({2, 1, y0, 1});
        conns.push_back({3, 1, y1, 1});
        std::map<int32_t, Tpos> at{{1, {21, 21}}, {2, {41, 41}}, {3, {43, 41}}};
        if (site_taken) at[occupant] = {33, 31};
        {
            Console::Capture quiet;
            start(lines, conns, at, first_signal);
        }
        lines_end = first_signal;
        state.change_dir_mux_val = 110;
        state.mux_limit_cnt = 100000;
        R().set_all_KPE_inp_pos();
        model->Init_pos_arr(model->KPEpos);
        for (const auto& [l, p] : at) model->KPEpos(p.x, p.y)[l == occupant ? 1 : 0] = l;
        for (const char* n : {"a", "b", "c", "y0", "y1"}) names.push_back({std::string("\x05") + n, 1});
    }
    // y0 y1 for every value of a, b, c.
    std::string truth(std::string& error) {
        NetlistEval e;
        const ElementRecords records(static_cast<size_t>(Newnet::state.endnetindex) + 1);
        std::string t;
        if (!e.build(net(), Newnet::state.endnetindex, names, error, &records)) return t;
        for (int v = 0; v < 8; ++v) {
            e.set_input("a", v & 1), e.set_input("b", v & 2), e.set_input("c", v & 4);
            if (!e.settle()) {
                error = e.error();
                return {};
            }
            t += {e.output("y0"), e.output("y1"), ' '};
        }
        return t;
    }
    Run insert(const std::vector<Lib_fpga::T_STA_rec>& v) {
        const auto arr = records(v);
        return run([&] { R().insert_KPEs_skew(arr); });
    }
};

TEST_F(InsertTest, PassThroughKpeKeepsTheFunctionAndTheRouting) {
    struct Case {
        const char* name;
        int32_t to_pin;
        V d;
        bool site_taken;
        int32_t layer;
    };
    // captured at the data input itself, or behind it (the first path entry names the input)
    const Case cases[] = {{"data input", 1, {1, -1}, false, 2},
                          {"clock input, data input in the path", 9, {1, -1}, false, 2},
                          {"layer 2 of the site taken", 1, {1, -1}, true, 1}};
    bool first = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!first) TearDown(), SetUp();
        first = false;
        place_design(k.site_taken);
        const Run routed = route_all();
        ASSERT_EQ(routed.code, -1) << routed.out;
        ASSERT_EQ(check(true), "");
        std::string error;
        const std::string before = truth(error);
        ASSERT_EQ(error, "");
        ASSERT_EQ(before.size(), 24u);
        const int32_t held_ref = Newnet::netline_of(net(), 2)[1];

        Fpga_generic::options._verbose = true;
        const Run r = insert({path(1, 2, k.to_pin, k.d, 50)});
        Fpga_generic::options._verbose = false;
        ASSERT_EQ(r.code, -1) << r.out;
        // the path's middle is (31, 31); the first site of the driver's group
        // position 1 on the spiral around it, both layers free: layer 2
        EXPECT_EQ(lines_with(r.out, "inserted:"),
                  std::vector<std::string>{"inserted:    1  idx:     1 spiral cnt: 10  pos_from: x21y21  pos_to: "
                                           "x41y41  KPE_pos: x33y31  " + std::to_string(k.layer)});
        const int32_t b = Fpga_utils::line(Newnet::netline_of(net(), 2)[1]);
        ASSERT_GT(b, k.site_taken ? occupant : 3);
        ASSERT_LT(b, first_signal);
        // the output of its layer; the inversion moved on to its input
        EXPECT_EQ(Newnet::netline_of(net(), 2)[1], b * 512 + k.layer);
        const auto& B = Newnet::netline_of(net(), b);
        const int32_t inp = k.layer == 2 ? 1 : 5;  // group position 1 of the driver, on the layer's inputs
        for (int32_t i = 1; i <= 8; ++i)
            EXPECT_EQ(B[static_cast<size_t>(i)], i == inp ? held_ref : Newnet::const1) << i;
        EXPECT_EQ(model->KPE_type_val(b), static_cast<int32_t>(k.layer == 2 ? 0xC0020000u : 0xC0000002u));
        EXPECT_EQ(rec(b).place_pos, (Tpos{33, 31}));
        EXPECT_EQ(model->KPEpos(33, 31), (k.layer == 2 ? Fpga_generic::T2lint{0, b} : Fpga_generic::T2lint{b, occupant}));
        // the driver's sinks stay in order, each where it is
        const auto& row = rec(1).p_netline_arr[1];
        ASSERT_EQ(row[0].refline, 2);
        EXPECT_EQ((std::array<int32_t, 3>{row[1].refline, row[1].refpin, row[1].pos_to.x}), (std::array<int32_t, 3>{3, 5, 43}));
        EXPECT_EQ((std::array<int32_t, 3>{row[2].refline, row[2].refpin, row[2].pos_to.x}), (std::array<int32_t, 3>{b, inp, 33}));
        EXPECT_EQ(check(true), "");
        EXPECT_EQ(truth(error), before);
        EXPECT_EQ(error, "");
    }
}

TEST_F(InsertTest, PathWithoutADataInputStopsTheRun) {
    place_design();
    ASSERT_EQ(route_all().code, -1);
    const Run r = insert({path(1, 2, 9, {9, -1}, 50)});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "\nFATAL ERROR: KPE could not be inserted for skew: 50ps fixing in connection 1_1 -> 2/9\n"
                     "program finished with exit code: 4\n");
}

TEST_F(InsertTest, NoFreeSiteSkipsTheRecord) {
    place_design();
    ASSERT_EQ(route_all().code, -1);
    const auto before = route_summary(*model, lines_end);
    for (int32_t x = 11; x <= 51; ++x)
        for (int32_t y = 11; y <= 51; ++y)
            if (model->KPEpos(x, y) == Fpga_generic::T2lint{0, 0}) model->KPEpos(x, y) = {3, 3};
    const Run r = insert({path(1, 2, 1, {1, -1}, 50)});
    EXPECT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(Fpga_utils::line(Newnet::netline_of(net(), 2)[1]), 1);
    EXPECT_EQ(route_summary(*model, lines_end), before);
}

}  // namespace
