// The fixed internal routing of multiplier arrays: crafted arrays of a few
// members whose first-row pattern is laid, inverted or refused, and a
// multiplier design through the whole program, checked by the route checker,
// the arrays' wiring checker and by the evaluator against its RTL. A
// synthesised multiplier whose clock would reach registers above the array
// over the carry lines stops the run; without the carry-line clock it routes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route_fixture.h"
#include "support/forwarding_phases.h"
#include "support/model_eval.h"
#include "support/mult_checker.h"
#include "support/netlist_equiv.h"
#include "support/netlist_eval.h"
#include "support/route_check.h"
#include "route_run_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;

// One array record of a columns x rows: the members given stand at the sites
// the block geometry gives them (column c, row r at low + (r - 1, c - 2)).
struct MultRouteTest : RouteTest {
    void record(Tpos low, int32_t a, int32_t b, const std::map<std::pair<int32_t, int32_t>, int32_t>& members) {
        auto& mults = model->mults;
        mults.resize(2);
        mults[0].netindex = 1;
        auto& M = mults[1];
        M.a_KPE_size = a;
        M.b_KPE_size = b;
        M.box.low = low;
        M.mult_KPEs.assign(static_cast<size_t>(a + b), std::vector<int32_t>(static_cast<size_t>(b) + 2, 0));
        for (const auto& [cr, line] : members) M.mult_KPEs[static_cast<size_t>(cr.first)][static_cast<size_t>(cr.second)] = line;
    }
    static Tpos site(Tpos low, int32_t c, int32_t r) { return {low.x + r - 1, low.y + c - 2}; }
    // Lines 1 (column 6, row 1), 2 (its east neighbour), 3 (north-east),
    // 4 (the diagonal cell of row 3 after the east neighbour).
    void array_of_four(Tpos low, const std::vector<Conn>& conns, const std::map<int32_t, LineDesc>& extra = {},
                       const std::map<int32_t, Tpos>& extra_at = {}) {
        std::map<int32_t, LineDesc> lines = {{1, {kpe(1, 0, 1, 0), 0, 2}},
                                             {2, {kpe(1, 0), 8, 1}},
                                             {3, {kpe(1, 0), 8, 1}},
                                             {4, {kpe(1, 0), 8, 1}}};
        lines.insert(extra.begin(), extra.end());
        std::map<int32_t, Tpos> at = {{1, site(low, 6, 1)}, {2, site(low, 6, 2)}, {3, site(low, 7, 2)}, {4, site(low, 7, 3)}};
        at.insert(extra_at.begin(), extra_at.end());
        start(lines, conns, at);
        record(low, 6, 3, {{{6, 1}, 1}, {{6, 2}, 2}, {{7, 2}, 3}, {{7, 3}, 4}});
    }
    int32_t input_ref(int32_t line, int32_t input) { return net().netline(line)->at(static_cast<size_t>(input)); }
    static bool inverted(int32_t ref) { return (static_cast<uint32_t>(ref) & Fpga_utils::inv_bit) != 0; }
    Lib_fpga::Tnetref& con_to(int32_t e, int32_t o, int32_t sink) {
        for (int32_t c = 1; c <= con(e, o, 0).refline; ++c)
            if (con(e, o, c).refline == sink) return con(e, o, c);
        throw std::runtime_error("no connection");
    }
    std::string check() {
        RouteCheckOptions o;
        o.lines_end = 10;
        o.max_free_cnt = Fpga_route::state.max_free_cnt;
        return check_routes(*model, o);
    }
};

// Every pair of a first-row member at each group position is laid and fixed;
// the diagonal cell takes output 1 over its input multiplexer alone. The
// position-4 member is inverted once, on both outputs, with every sink.
TEST_F(MultRouteTest, FirstRowPairsAndTheDiagonalAreLaidAtEveryGroupPosition) {
    for (const Tpos low : {Tpos{11, 9}, Tpos{11, 8}, Tpos{12, 9}, Tpos{12, 8}}) {
        const int32_t g = Fpga_generic::KPEinput_4group_pos(low.x, low.y + 4);
        SCOPED_TRACE("group position " + std::to_string(g));
        // output 1 to the east neighbour's input 5 and on along the diagonal
        // to the same input, output 2 to the east neighbour's 1 and the
        // north-east one's 8, as the mapper wires an array
        array_of_four(low, {{1, 1, 2, 5}, {1, 2, 2, 1}, {1, 2, 3, 8}, {1, 1, 4, 5}});
        const Run r = run([&] { R().preroute_MULT(); });
        ASSERT_EQ(r.code, -1) << r.out;
        for (const auto& [o, c] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}) {
            EXPECT_TRUE(con(1, o, c).routed) << o << "/" << c;
            EXPECT_TRUE(con(1, o, c).fix_routed) << o << "/" << c;
        }
        // the diagonal's input multiplexer, set from the diagonal below it
        const Tpos d = site(low, 7, 3);
        EXPECT_EQ(inp(d.x, d.y, 5).net, (Tnet{1, 1}));
        bool diagonal = false;
        for (int32_t i = 1; i <= inputs(1, 1)[0].x; ++i) {
            const auto& e = inputs(1, 1)[static_cast<size_t>(i)];
            if (e.x == d.x && e.y == d.y && e.inpin == 5) diagonal = e.dir == 12 && cons_of(e) == std::vector<int32_t>{2};
        }
        EXPECT_TRUE(diagonal);
        // the first multiplexer of each pattern names what drives it
        Tpos P;
        model->KPE_to_SB_OUTMUX_pos(rec(1).place_pos.x, rec(1).place_pos.y, 1, g + 4, P.x, P.y);
        EXPECT_EQ(sb(P.x, P.y, g + 4, 1).KPE_drive_out, (Tnet{1, 1}));
        EXPECT_EQ(sb(P.x, P.y, g + 4, 1).net, (Tnet{1, 1}));
        const bool four = g == 4;
        EXPECT_EQ(rec(1).inv_LUT_out, four ? 3 : 0);
        EXPECT_EQ(inverted(input_ref(2, 5)), four);
        EXPECT_EQ(inverted(input_ref(2, 1)), four);
        EXPECT_EQ(inverted(input_ref(3, 8)), four);
        EXPECT_EQ(inverted(input_ref(4, 5)), four);
        // nothing more to do for the detailed router
        EXPECT_EQ(con(1, 1, 2).plane_used, 5);
        EXPECT_EQ(con(1, 1, 2).mux_cnt, 0);
        EXPECT_EQ(check(), "");
        for (const auto& f : check_mult_routing(*model, model->mults)) ADD_FAILURE() << f;
        TearDown();
        SetUp();
    }
}

// The wiring checker of the arrays catches each pattern fault on its own:
// a group-position-2 member, whose output-1 pattern turns east over the next
// box and whose north-east pair leaves through an output multiplexer.
TEST_F(MultRouteTest, TheArrayWiringCheckerCatchesHandMadeFaults) {
    const Tpos low{11, 8};  // column 6 row 1 at (11, 12): position 2
    const Tpos s2 = site(low, 6, 2), s3 = site(low, 7, 2), s4 = site(low, 7, 3);
    // the input list entry of output o at p, input i
    auto entry = [&](int32_t o, Tpos p, int32_t i) -> Lib_fpga::Troute_rec& {
        auto& L = inputs(1, o);
        for (int32_t k = 1; k <= L[0].x; ++k) {
            auto& e = L[static_cast<size_t>(k)];
            if (e.x == p.x && e.y == p.y && e.inpin == i) return e;
        }
        throw std::runtime_error("no input entry");
    };
    auto route_entry = [&](int32_t o, Tpos p, int32_t plane, int32_t d) -> Lib_fpga::Troute_rec& {
        auto& L = routes(1, o);
        for (int32_t k = 1; k <= L[0].x; ++k) {
            auto& e = L[static_cast<size_t>(k)];
            if (e.x == p.x && e.y == p.y && e.inpin == plane && e.dir == d) return e;
        }
        throw std::runtime_error("no route entry");
    };
    Tpos P1, P3;
    struct Case {
        const char* what;
        std::function<void()> fault;
        std::string found;
    };
    const std::vector<Case> cases = {
        {"the turn back west at the next box released", [&] { sb(P1.x + 2, P1.y, 5, 3).net = {0, 0}; },
         "connection 1_1/1 to 2: multiplexer 14:12 plane 5 dir 3 not held by the output"},
        {"a step of the turn on the wrong plane",
         [&] {
             sb(P1.x, P1.y, 6, 0).net = {0, 0};
             sb(P1.x, P1.y, 7, 0).net = {1, 1};
         },
         "connection 1_1/1 to 2: multiplexer 12:12 plane 6 dir 0 not held by the output"},
        {"a multiplexer listed under another connection", [&] { route_entry(1, P1, 5, 1).con_arr[1] = 7; },
         "connection 1_1/1 to 2: multiplexer 12:12 plane 5 dir 1 not in the output's route list"},
        {"the sink's input taken by another net", [&] { inp(s2.x, s2.y, 1).net = {9, 1}; },
         "connection 1_2/1 to 2: input 1 at 12:12 (selector 3) not held by the output"},
        {"the sink's input on another selector", [&] { entry(2, s2, 1).dir = 1; },
         "connection 1_2/1 to 2: input 1 at 12:12 (selector 3) not in the output's input list"},
        {"the driver mark of the first multiplexer missing", [&] { sb(P1.x, P1.y, 6, 1).KPE_drive_out = {0, 0}; },
         "connection 1_1/1 to 2: multiplexer 12:12 plane 6 dir 1 does not name the output as its driver"},
        {"the output multiplexer without the output", [&] { outmux(P3.x, P3.y, 10).con_arr[0].net[0] = 0; },
         "connection 1_2/2 to 3: output multiplexer 12:12 plane 10 does not take the output"},
        {"a north-east input of the pattern missing", [&] { inp(s3.x, s3.y, 4).net = {0, 0}; },
         "connection 1_2/2 to 3: input 4 at 12:13 (selector 8) not held by the output"},
        {"the diagonal sink's input from elsewhere", [&] { entry(1, s4, 5).dir = 34; },
         "diagonal connection 1_1/2 to 4: input 5 at 13:13 not in the output's input list with selector 12"},
        {"the diagonal broken below its sink", [&] { inp(s2.x, s2.y, 5).net = {9, 1}; },
         "diagonal connection 1_1/2 to 4: input 5 at 13:13: input 5 at 12:12 below it does not carry the output"},
        {"a connection left to the detailed router", [&] { con(1, 1, 2).fix_routed = false; },
         "diagonal connection 1_1/2 to 4 is not routed and fixed"},
        {"a connection counting multiplexers", [&] { con(1, 2, 2).mux_cnt = 3; },
         "connection 1_2/2 to 3 counts 3 multiplexers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        array_of_four(low, {{1, 1, 2, 5}, {1, 2, 2, 1}, {1, 2, 3, 8}, {1, 1, 4, 5}});
        model->KPE_to_SB_OUTMUX_pos(11, 12, 1, 6, P1.x, P1.y);
        model->KPE_to_SB_OUTMUX_pos(11, 12, 2, 10, P3.x, P3.y);
        const Run r = run([&] { R().preroute_MULT(); });
        ASSERT_EQ(r.code, -1) << r.out;
        ASSERT_TRUE(check_mult_routing(*model, model->mults).empty());
        c.fault();
        std::string found;
        for (const auto& f : check_mult_routing(*model, model->mults)) found += f + "\n";
        EXPECT_NE(found.find(c.found), std::string::npos) << found;
        TearDown();
        SetUp();
    }
}

// Only the first connection of an output into its target is laid; column 5
// lays only its north-east pair; a position-4 member without its output-1
// pair has output 2 inverted alone.
TEST_F(MultRouteTest, OnlyTheFirstConnectionOfAPairAndColumnFiveOnlyNorthEast) {
    const Tpos low{12, 8};  // column 6 row 1 at (12, 12): position 4; column 5 at (12, 11)
    array_of_four(low, {{1, 2, 2, 1}, {1, 2, 2, 5}, {1, 2, 3, 8}, {5, 1, 8, 5}, {5, 2, 8, 1}, {5, 2, 2, 4}},
                  {{5, {kpe(1, 0, 1, 0), 0, 2}}, {8, {kpe(1, 0), 8, 1}}}, {{5, site(low, 5, 1)}, {8, site(low, 5, 2)}});
    auto& M = model->mults[1];
    M.mult_KPEs[5][1] = 5;
    M.mult_KPEs[5][2] = 8;
    const Run r = run([&] { R().preroute_MULT(); });
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_TRUE(con(1, 2, 1).fix_routed);
    EXPECT_FALSE(con(1, 2, 2).routed);  // the second pin of the same target
    EXPECT_TRUE(con(1, 2, 3).fix_routed);
    EXPECT_EQ(rec(1).inv_LUT_out, 2);
    // column 5 lays only output 2 into line 2, its north-east neighbour
    EXPECT_FALSE(con_to(5, 1, 8).routed);
    EXPECT_FALSE(con_to(5, 2, 8).routed);
    EXPECT_TRUE(con_to(5, 2, 2).fix_routed);
    EXPECT_EQ(rec(5).inv_LUT_out, 0);  // position 3
}

// An array without enough columns, and one with its extension row: only the
// row count goes down by one.
TEST_F(MultRouteTest, NarrowArraysAndTheExtensionRow) {
    array_of_four({11, 8}, {{1, 1, 2, 5}});
    auto& M = model->mults[1];
    M.a_KPE_size = 4;
    M.b_extended = true;
    const Run r = run([&] { R().preroute_MULT(); });
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_FALSE(con(1, 1, 1).routed);
    EXPECT_EQ(M.b_KPE_size, 2);
}

// The first multiplexer of a position-2 member's output-1 pattern held by
// another net: the connection is still reported, then the run stops.
TEST_F(MultRouteTest, ARefusedFirstMultiplexerAtPositionTwoStopsWithItsCode) {
    const Tpos low{11, 8};  // column 6 row 1 at (11, 12): position 2
    array_of_four(low, {{1, 1, 2, 5}, {6, 1, 7, 1}}, {{6, {kpe(1, 0), 0, 1}}, {7, {kpe(1, 0), 8, 1}}},
                  {{6, {40, 40}}, {7, {44, 40}}});
    Tpos P;
    model->KPE_to_SB_OUTMUX_pos(11, 12, 1, 6, P.x, P.y);
    begin(6, 1, 1);
    ASSERT_TRUE(R().set_mux(6, 1, P.x, P.y, 6, 1, false));
    Fpga_generic::options._verbose = true;
    const Run r = run([&] { R().preroute_MULT(); });
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.out.find("MULT internal routing con:1     1_1 -> 2/5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nFATAL internal ERROR: 1_1 error: 36\n"), std::string::npos) << r.out;
}

// The route checker takes the fixed wiring only inside its array, and
// without multiplexers counted.
TEST_F(MultRouteTest, TheCheckerCatchesFixedWiringThatIsNoArrayWiring) {
    for (int fault = 0; fault < 2; ++fault) {
        SCOPED_TRACE(fault);
        array_of_four({12, 8}, {{1, 1, 2, 5}, {1, 2, 3, 8}});
        const Run r = run([&] { R().preroute_MULT(); });
        ASSERT_EQ(r.code, -1) << r.out;
        ASSERT_EQ(check(), "");
        if (fault == 0) model->mults[1].mult_KPEs[7][2] = 0;  // line 3 no member any more
        if (fault == 1) con(1, 1, 1).mux_cnt = 128;
        const std::string found = check();
        EXPECT_NE(found.find(fault == 0 ? "connection 1_2/1 to 3/8" : "connection 1_1/1 to 2/5"), std::string::npos)
            << found;
        TearDown();
        SetUp();
    }
}

TEST_F(MultRouteTest, WithoutMultipliersNothingIsSet) {
    start({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 5}}, {{1, {11, 12}}, {2, {12, 12}}});
    const Run r = run([&] { R().preroute_MULT(); });
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_FALSE(con(1, 1, 1).routed);
    EXPECT_EQ(routes(1, 1).empty() ? 0 : routes(1, 1)[0].x, 0);
}

// ---- a multiplier through the whole program ----

// The real phases; before routing the array facts are taken (the routing
// step shortens the row count of an extended array), after it the route
// checker, the connections that the multiplier prerouting laid and an
// evaluator of the routed netlist.
class MultRouted : public ForwardingPhases {
public:
    bool routed = false;
    std::string check;
    std::vector<std::string> wiring;  // faults of the arrays' fixed wiring
    std::vector<MultArrayFacts> arrays;
    Fpga_generic::Tmult_arr mults;
    // (driver, output, sink line, sink pin) of every connection that the
    // array geometry gives the prerouting, from the final fan-out lists
    std::multiset<std::tuple<int32_t, int32_t, int32_t, int32_t>> expected;
    int first_row = 0, diagonal = 0;
    int inverted = 0;  // edge outputs that the routing inverted with all their array sinks
    std::string inversion_fault;
    NetlistEval eval;
    std::string eval_error;

    void route(const std::string& stem) override {
        const Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        arrays = mult_array_facts(m.mults);
        mults = m.mults;
        // inversion bits of the array's inputs from its edge outputs
        std::map<std::pair<int32_t, int32_t>, std::pair<int64_t, bool>> before;
        for (const auto& f : arrays) {
            std::set<int32_t> edge(f.a_edge.begin(), f.a_edge.end());
            edge.insert(f.b_edge.begin(), f.b_edge.end());
            for (int32_t M : f.members)
                for_edge_inputs(*m.Net, M, edge, [&](int32_t k, int64_t key, bool inv) { before[{M, k}] = {key, inv}; });
        }
        real_->route(stem);
        std::map<int64_t, std::set<bool>> toggled;
        for (const auto& [mk, was] : before)
            for_edge_inputs(*m.Net, mk.first, {static_cast<int32_t>(was.first / 512)}, [&](int32_t k, int64_t key, bool inv) {
                if (k == mk.second && key == was.first) toggled[key].insert(inv != was.second);
            });
        for (const auto& [key, t] : toggled) {
            if (t.size() > 1) inversion_fault += "edge output " + std::to_string(key / 512) + "_" + std::to_string(key % 512) + " toggled at some sinks only\n";
            if (t.size() == 1 && *t.begin()) {
                ++inverted;
                for (auto& f : arrays) f.inverted_edge.insert(key);
            }
        }
        routed = true;
        check = check_complete_routing(m, Newnet::component_end());
        wiring = check_mult_routing(m, mults);
        expect(m);
        eval_error = build_model_eval(m, eval, {.mults = &arrays});
    }

private:
    // f(input, edge output key, inverted) for every input of line M read from an edge line
    template <class F>
    static void for_edge_inputs(const Caeconst::Tnetmain& net, int32_t M, const std::set<int32_t>& edge, F f) {
        const Caeconst::Tnetline* nl = net.netline(M);
        if (nl == nullptr || nl->empty()) return;
        for (int32_t k = 1; k <= (*nl)[0] && static_cast<size_t>(k) < nl->size(); ++k) {
            const int32_t ref = (*nl)[static_cast<size_t>(k)];
            const int32_t L = Fpga_utils::line(ref), p = Fpga_utils::Pin(ref & 511);
            if (edge.count(L) != 0 && (p == 1 || p == 2))
                f(k, int64_t{L} * 512 + p, (static_cast<uint32_t>(ref) & Fpga_utils::inv_bit) != 0);
        }
    }
    void expect(const Fpga_generic::TFPGA_generic& m) {
        for (size_t i = 1; i < mults.size() && static_cast<int32_t>(i) <= mults[0].netindex; ++i) {
            const auto& M = mults[i];
            auto at = [&](int32_t c, int32_t r) {
                return static_cast<size_t>(c) < M.mult_KPEs.size() && static_cast<size_t>(r) < M.mult_KPEs[static_cast<size_t>(c)].size()
                           ? M.mult_KPEs[static_cast<size_t>(c)][static_cast<size_t>(r)]
                           : 0;
            };
            const int32_t rows = M.b_KPE_size - (M.b_extended ? 1 : 0);
            for (int32_t j = 5; j <= M.a_KPE_size; ++j) {
                const int32_t e = at(j, 1);
                if (e <= 0) continue;
                const auto& E = m.KPE_array.at(static_cast<size_t>(e));
                auto first = [&](int32_t o, int32_t t, int& count) {
                    if (t <= 0 || static_cast<size_t>(o) >= E.p_netline_arr.size()) return;
                    const auto& row = E.p_netline_arr[static_cast<size_t>(o)];
                    for (int32_t c = 1; c <= row[0].refline; ++c)
                        if (row[static_cast<size_t>(c)].refline == t) {
                            expected.emplace(e, o, t, row[static_cast<size_t>(c)].refpin);
                            ++count;
                            return;
                        }
                };
                for (int32_t k = j == 5 ? 3 : 1; k <= 3; ++k) {
                    const int32_t o = k == 1 ? 1 : 2;
                    first(o, k == 3 ? at(j + 1, 2) : at(j, 2), first_row);
                    for (int32_t r = 3; r <= rows; ++r) first(o, k == 3 ? at(j + r - 1, r) : at(j + r - 2, r), diagonal);
                }
            }
        }
    }
};

std::string bit(const std::string& bus, int i) { return bus + "[" + std::to_string(i) + "]"; }

// A signed na x nb multiplier between ports in the program's own library,
// and its RTL.
std::pair<std::string, std::string> mult_design(int na, int nb) {
    const int np = na + nb;
    const std::string head = "module mul(a, b, p);\n  input [" + std::to_string(na - 1) + ":0] a;\n  input [" +
                             std::to_string(nb - 1) + ":0] b;\n  output [" + std::to_string(np - 1) + ":0] p;\n";
    const std::string rtl = head + "  assign p = $signed(a) * $signed(b);\nendmodule\n";
    std::string v = head + "  wire [" + std::to_string(na - 1) + ":0] ai;\n  wire [" + std::to_string(nb - 1) +
                    ":0] bi;\n  wire [199:0] pw;\n";
    for (int i = 0; i < na; ++i) v += "  IBF ia" + std::to_string(i) + " (.I(" + bit("a", i) + "), .Y(" + bit("ai", i) + "));\n";
    for (int i = 0; i < nb; ++i) v += "  IBF ib" + std::to_string(i) + " (.I(" + bit("b", i) + "), .Y(" + bit("bi", i) + "));\n";
    std::string A = "{", B = "{";
    for (int i = 99; i >= 0; --i) {
        A += bit("ai", std::min(i, na - 1)) + (i ? ", " : "}");
        B += bit("bi", std::min(i, nb - 1)) + (i ? ", " : "}");
    }
    v += "  KV_MULT mu (.A(" + A + "), .B(" + B + "), .P(pw));\n";
    for (int i = 0; i < np; ++i) v += "  OBF op" + std::to_string(i) + " (.A(" + bit("pw", i) + "), .O(" + bit("p", i) + "));\n";
    return {rtl, v + "endmodule\n"};
}

TEST(MultRouteProgram, TheArrayIsPreroutedRoutesCompletelyAndStillMultiplies) {
    int inverted = 0;
    for (const auto& [na, nb] : {std::pair{8, 6}, std::pair{13, 9}, std::pair{16, 12}}) {
        SCOPED_TRACE(std::to_string(na) + " x " + std::to_string(nb));
        const TempDir dir("route_mult_" + std::to_string(na));
        const auto [rtl, netlist] = mult_design(na, nb);
        const std::string rtl_file = dir.path() + "/mul_rtl.v", v = dir.path() + "/mul.v";
        std::ofstream(rtl_file) << rtl;
        std::ofstream(v) << netlist;
        MultRouted phases;
        int code = -1;
        std::string out;
        {
            Console::Capture cap;
            code = Tarnu::program_block({"tarnu", "-i", v, "-o", dir.path() + "/mul", "+v"}, phases);
            out = cap.text();
        }
        ASSERT_EQ(code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
        ASSERT_TRUE(phases.routed);
        EXPECT_EQ(phases.check, "");
        for (const auto& f : phases.wiring) ADD_FAILURE() << f;

        // one line per laid connection, each one the geometry gives
        std::multiset<std::tuple<int32_t, int32_t, int32_t, int32_t>> printed;
        const std::string head = "MULT internal routing con:";
        for (const std::string& l : lines_of(out)) {
            if (l.rfind(head, 0) != 0) continue;
            int con = 0, e = 0, o = 0, t = 0, pin = 0;
            ASSERT_EQ(std::sscanf(l.c_str() + head.size(), "%d %d_%d -> %d/%d", &con, &e, &o, &t, &pin), 5) << l;
            printed.emplace(e, o, t, pin);
        }
        EXPECT_GT(phases.first_row, 0);
        EXPECT_GT(phases.diagonal, 0);
        EXPECT_EQ(phases.inversion_fault, "");
        inverted += phases.inverted;
        EXPECT_EQ(printed.size(), static_cast<size_t>(phases.first_row + phases.diagonal));
        EXPECT_EQ(printed, phases.expected);

        std::string last_stat;
        for (const std::string& l : lines_of(out))
            if (l.rfind("Route statistics:", 0) == 0) last_stat = l;
        EXPECT_NE(last_stat.find("   not routed: 0   "), std::string::npos) << last_stat;

        ASSERT_TRUE(phases.eval_error.empty()) << phases.eval_error;
        StimulusOptions opt;
        opt.cycles = 200;
        const EquivalenceResult eq = check_equivalent({rtl_file}, "mul", phases.eval, dir.sub("eq"), opt);
        if (eq.tool_missing) GTEST_SKIP() << eq.report;
        for (const auto& f : response_faults(eq, {})) ADD_FAILURE() << f;
    }
    // the 16 x 12 array's first row stands at group positions 3 and 4
    EXPECT_GT(inverted, 0);
}

}  // namespace

// ---- a synthesised multiplier with its clock on the carry lines ----

namespace {

using namespace TestSupport;

// A 16 x 16 signed multiplier between registered operands, its product
// through a pipeline of four registers: 160 registers on one clock, some of
// them above the array. Yosys's flow for the family with multiplier blocks
// gives one multiplier cell, which the import turns into an array.
const char* const pipelined_mult_rtl =
    "module mulpipe(input clk, input signed [15:0] a, input signed [15:0] b, output signed [31:0] q);\n"
    "  reg signed [15:0] ra = 0, rb = 0;\n"
    "  reg signed [31:0] p1 = 0, p2 = 0, p3 = 0, p4 = 0;\n"
    "  always @(posedge clk) begin\n"
    "    ra <= a; rb <= b; p1 <= ra * rb; p2 <= p1; p3 <= p2; p4 <= p3;\n"
    "  end\n"
    "  assign q = p4;\n"
    "endmodule\n";

struct MultClockCase {
    bool cCP;
};
void PrintTo(const MultClockCase& c, std::ostream* os) { *os << (c.cCP ? "-cCP" : "default"); }

class MultCarryLineClock : public ::testing::TestWithParam<MultClockCase> {};

TEST_P(MultCarryLineClock, AClockAboveTheArrayStopsUnlessTheCarryLinesAreOff) {
    const std::string yosys = yosys_program();
    if (yosys.empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const bool cCP = GetParam().cCP;
    const TempDir dir(std::string("route_mult_clock") + (cCP ? "_ccp" : ""));
    const std::string rtl = dir.path() + "/mulpipe.v";
    std::ofstream(rtl) << pipelined_mult_rtl;
    const RunResult syn = run_program(yosys,
                                      {"-q", "-p",
                                       "read_verilog mulpipe.v; synth_xilinx -family xc3s -flatten -nosrl -nolutram "
                                       "-top mulpipe; write_verilog -noattr mulpipe_syn.v"},
                                      dir.path(), 300);
    ASSERT_EQ(syn.exit_code, 0) << syn.output;
    const std::string netlist = dir.path() + "/mulpipe_syn.v";
    ASSERT_NE(read_text_file(netlist).find("MULT18X18 "), std::string::npos) << "no multiplier cell";

    MultRouted phases;
    std::vector<std::string> args = {"tarnu", "-i", netlist, "-o", dir.sub("run") + "/mulpipe", "-lib", "auto"};
    if (cCP) {
        args.push_back("-cCP");
        args.push_back("+v");
    }
    int code = -1;
    std::string out;
    {
        Console::Capture cap;
        code = Tarnu::program_block(args, phases);
        out = cap.text();
    }
    const std::string tail = out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    if (!cCP) {
        EXPECT_EQ(code, 4) << tail;
        EXPECT_NE(out.find("FATAL ERROR: CP-lines in Multiplier cannot be used for CLK; please switch off using "
                           "CP-lines for CLK (-cCP)\n"),
                  std::string::npos)
            << tail;
        EXPECT_FALSE(phases.routed);
        return;
    }
    ASSERT_EQ(code, 0) << tail;
    ASSERT_TRUE(phases.routed);
    ASSERT_EQ(phases.arrays.size(), 1u);
    EXPECT_EQ(phases.check, "");
    for (const auto& f : phases.wiring) ADD_FAILURE() << f;
    EXPECT_EQ(phases.inversion_fault, "");
    std::string last_stat;
    std::multiset<std::tuple<int32_t, int32_t, int32_t, int32_t>> printed;
    const std::string head = "MULT internal routing con:";
    for (const std::string& l : lines_of(out)) {
        if (l.rfind("Route statistics:", 0) == 0) last_stat = l;
        if (l.rfind(head, 0) != 0) continue;
        int con = 0, e = 0, o = 0, t = 0, pin = 0;
        ASSERT_EQ(std::sscanf(l.c_str() + head.size(), "%d %d_%d -> %d/%d", &con, &e, &o, &t, &pin), 5) << l;
        printed.emplace(e, o, t, pin);
    }
    EXPECT_NE(last_stat.find("   not routed: 0   "), std::string::npos) << last_stat;
    EXPECT_GT(phases.first_row, 0);
    EXPECT_GT(phases.diagonal, 0);
    EXPECT_EQ(printed, phases.expected);
    EXPECT_GT(phases.inverted, 0);  // first-row members at group position 4
    std::printf("synthesised multiplier -cCP: %d first-row and %d diagonal connections, %d outputs inverted\n",
                phases.first_row, phases.diagonal, phases.inverted);

    ASSERT_TRUE(phases.eval_error.empty()) << phases.eval_error;
    StimulusOptions opt;
    opt.cycles = 200;
    const EquivalenceResult eq = check_equivalent({rtl}, "mulpipe", phases.eval, dir.sub("eq"), opt);
    if (eq.tool_missing) GTEST_SKIP() << eq.report;
    ASSERT_FALSE(eq.reference.values.empty()) << eq.report;
    for (const auto& f : response_faults(eq, {})) ADD_FAILURE() << f;
}

// Each run is a whole Yosys and program run: a suite that CTest runs alone.
INSTANTIATE_TEST_SUITE_P(Designs, MultCarryLineClock, ::testing::Values(MultClockCase{false}, MultClockCase{true}),
                         [](const auto& info) { return std::string(info.param.cCP ? "cCP" : "Default"); });

}  // namespace
