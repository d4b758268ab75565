// The IDDR input correction: sinks of an IO select's output 1 end on odd,
// those of output 2 on even KPE inputs; a wrong one moves to its pair
// partner where the sink's logic is symmetric in that pair, otherwise the
// run stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "support/forwarding_phases.h"
#include "support/model_eval.h"
#include "support/netlist_equiv.h"
#include "support/netlist_eval.h"
#include "support/reference_sim.h"
#include "support/route_check.h"
#include "route_fixture.h"
#include "route_run_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
using Lib_fpga::kc_AND;
using Lib_fpga::kc_CY;
using Lib_fpga::kc_MX2a;
using Lib_fpga::kc_OR;
using Lib_fpga::kc_XOR;

constexpr int32_t sel = 1;  // the IO select; sinks are lines 2.., drivers of other inputs 9
constexpr int32_t other = 9;
constexpr int32_t in8 = 0x20000000;

struct IddrTest : RouteTest {
    Lib_fpga::Tpin_array pins;
    // sinks: line -> type word; conns from the select (outputs 1, 2) or from
    // line 9; one IDDR pin on the select unless iddr is false.
    void start(const std::map<int32_t, int32_t>& sinks, const std::vector<Conn>& conns, bool iddr = true) {
        std::map<int32_t, LineDesc> lines{{sel, {kpe(0, 0), 12, 2}}, {other, {kpe(kc_OR, 0), 17, 1}}};
        for (const auto& [l, t] : sinks) lines[l] = {t, 17, 1};
        store = build_net(lines, conns, other + 1);
        create();
        for (const auto& [l, d] : lines) rec(l).special_comp = 0;
        rec(sel).special_comp = Lib_fpga::sc_io_sel;
        router = std::make_unique<Fpga_route::TFPGA_route>(Fpga_generic::PTFPGA_generic(&model));
        pins.assign(3, Lib_fpga::Tpin{});
        pins[0].pin_die_no = 2;
        pins[2].IDDR = iddr ? 7 : 0;
        pins[2].IO_SEL_net = sel;
    }
    int32_t driver_of(int32_t l, int32_t input) const {
        const Caeconst::Tnetline& S = *store->netline(l);
        return input <= S[0] ? S[static_cast<size_t>(input)] : 0;
    }
    // The select's sinks of output o, as line * 512 + input, in list order.
    std::vector<int32_t> sinks_of(int32_t o) const {
        const Caeconst::Tnetline& S = *store->netline(sel);
        std::vector<int32_t> v;
        size_t k = static_cast<size_t>(S[0]) + 1;
        for (int32_t g = 1; g < o; ++g) {
            while (S[k] != -2) ++k;
            ++k;
        }
        for (k += 2; S[k] != -2 && S[k] != -4; ++k) v.push_back(S[k]);
        return v;
    }
};

TEST_F(IddrTest, WrongParitySinksMoveToTheirPartnerInput) {
    struct Case {
        const char* what;
        std::map<int32_t, int32_t> sinks;
        std::vector<Conn> conns;
        std::vector<int32_t> out1, out2;                // the select's sink lists afterwards
        std::map<std::pair<int32_t, int32_t>, int32_t> moved;  // (line, input) -> driver afterwards
        int32_t ram = 0;                                       // a sink line made a RAM block
    };
    const int32_t o1 = sel * 512 + 1, o2 = sel * 512 + 2, x = other * 512 + 1;
    const Case cases[] = {
        {"right parity is left alone",
         {{2, kpe(kc_OR, 0)}, {3, kpe(0, 0, kc_AND, 0)}},
         {{sel, 1, 3, 3}, {sel, 2, 2, 6}},
         {3 * 512 + 3},
         {2 * 512 + 6},
         {{{3, 3}, o1}, {{2, 6}, o2}}},
        {"OR in half 1, output 2 on input 5: to 6, whose connection goes to 5",
         {{2, kpe(kc_OR, 0)}},
         {{sel, 2, 2, 5}, {other, 1, 2, 6}},
         {},
         {2 * 512 + 6},
         {{{2, 6}, o2}, {{2, 5}, x}}},
        {"AND in half 2, output 2 on 1 and output 1 on 2: one exchange serves both",
         {{2, kpe(0, 0, kc_AND, 0)}},
         {{sel, 2, 2, 1}, {sel, 1, 2, 2}},
         {2 * 512 + 1},
         {2 * 512 + 2},
         {{{2, 1}, o1}, {{2, 2}, o2}}},
        {"XOR over both groups (type bit 29) in half 1 may swap inputs 3 and 4",
         {{2, kpe(kc_XOR, 0) | in8}},
         {{sel, 1, 2, 4}},
         {2 * 512 + 3},
         {},
         {{{2, 3}, o1}}},
        {"sinks that are not logic data inputs stay where they are",
         {{2, kpe(0, 1)}, {3, kpe(kc_OR, 0)}, {4, kpe(kc_OR, 0)}},
         {{sel, 1, 2, 10}, {sel, 2, 4, 1}, {sel, 2, 3, 9}},
         {2 * 512 + 10},
         {4 * 512 + 1, 3 * 512 + 9},
         {{{2, 10}, o1}, {{4, 1}, o2}, {{3, 9}, o2}},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.sinks, c.conns);
        if (c.ram != 0) rec(c.ram).special_comp = Lib_fpga::sc_ram;
        Console::Capture cap;
        router->correct_IDDR_routing(pins);
        EXPECT_EQ(cap.text(), "");
        EXPECT_EQ(sinks_of(1), c.out1);
        EXPECT_EQ(sinks_of(2), c.out2);
        for (const auto& [at, d] : c.moved) EXPECT_EQ(driver_of(at.first, at.second), d) << at.first << "/" << at.second;
        // a second run finds nothing to change
        EXPECT_FALSE(router->correct_IDDR_sinks(Fpga_route::TFPGA_route::IDDR_IO_SELs(pins)));
        TearDown();
        SetUp();
    }
}

TEST_F(IddrTest, UnmovableSinksStopTheRun) {
    struct Case {
        const char* what;
        int32_t type;
        Conn conn;
        uint64_t route = 0;
        const char* line;
    };
    const Case cases[] = {
        {"a flip-flop alone on input 1 from output 2", kpe(0, 1), {sel, 2, 2, 1}, 0,
         "FATAL internal ERROR: IDDR input pin from IO_SEL 1_2 could not be routed"},
        {"AND in half 2 on input 6, which half 2 does not own", kpe(0, 0, kc_AND, 0), {sel, 1, 2, 6}, 0,
         "FATAL internal ERROR: IDDR input pin from IO_SEL 1_1 could not be routed"},
        {"a multiplexer is not pair-symmetric", kpe(kc_MX2a, 0), {sel, 1, 2, 6}, 0,
         "FATAL internal ERROR: IDDR input pin from IO_SEL 1_1 could not be routed"},
        {"a carry kind is not pair-symmetric", kpe(kc_CY, 0), {sel, 2, 2, 7}, 0,
         "FATAL internal ERROR: IDDR input pin from IO_SEL 1_2 could not be routed"},
        {"the partner is a reserved input 8", kpe(kc_OR, 0), {sel, 2, 2, 7}, uint64_t{1} << 35,
         "FATAL internal ERROR: IDDR input pin from IO_SEL 1_2 could not be routed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start({{2, c.type}}, {c.conn});
        rec(2).route = c.route;
        Console::Capture cap;
        const int code = stop_code([&] { router->correct_IDDR_routing(pins); });
        EXPECT_EQ(code, 4);
        EXPECT_EQ(cap.text(), std::string(c.line) + "\nprogram finished with exit code: 4\n");
        TearDown();
        SetUp();
    }
}

// The step machine's calls in a row: the shortcut that leaves out calls
// which can only repeat earlier ones leaves what every call one after the
// other leaves (inputs, every list, the weights, I_inp), also where two
// connections of one output on one pair flip each other back and forth.
TEST_F(IddrTest, RepeatedCallsLeaveWhatEveryCallWouldLeave) {
    struct Case {
        const char* what;
        std::map<int32_t, int32_t> sinks;
        std::vector<Conn> conns;
        bool flips;  // every call reports an exchange
    };
    const Case cases[] = {
        {"settles in one call", {{2, kpe(kc_OR, 0)}}, {{sel, 2, 2, 5}, {other, 1, 2, 6}}, false},
        {"output 1 on both inputs of a pair flips for ever", {{2, kpe(kc_OR, 0)}}, {{sel, 1, 2, 5}, {sel, 1, 2, 6}}, true},
        {"a flipping pair beside pairs that settle or stay",
         {{2, kpe(kc_OR, 0)}, {3, kpe(0, 0, kc_AND, 0)}},
         {{sel, 1, 2, 7}, {other, 1, 2, 5}, {sel, 2, 2, 6}, {sel, 1, 2, 8}, {sel, 2, 3, 1}, {other, 1, 3, 2}, {sel, 1, 3, 3}},
         true},
    };
    auto state = [&] {
        std::vector<int32_t> v;
        for (int32_t l = 1; l <= other; ++l) {
            if (const Caeconst::Tnetline* S = store->netline(l)) v.insert(v.end(), S->begin(), S->end());
            for (const auto* list : {rec(l).p_inp_weight.get(), rec(l).p_drive_dist.get()})
                if (list != nullptr) v.insert(v.end(), list->begin(), list->end());
            v.push_back(-99);
        }
        v.insert(v.end(), model->I_inp.begin(), model->I_inp.end());
        return v;
    };
    // weights and I_inp entries that show where each input went
    auto mark = [&](const std::map<int32_t, int32_t>& sinks) {
        for (const auto& [l, t] : sinks) {
            auto& w = rec(l).p_inp_weight.emplace();
            auto& d = rec(l).p_drive_dist.emplace();
            for (int32_t k = 0; k <= 17; ++k) {
                w.push_back(100 * l + k);
                d.push_back(1000 * l + k);
            }
        }
        for (size_t k = 0; k < model->I_inp.size(); ++k) model->I_inp[k] = static_cast<int32_t>(k);
    };
    for (const Case& c : cases)
        for (int32_t calls = 0; calls <= 7; ++calls) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(calls) + " calls");
            start(c.sinks, c.conns);
            mark(c.sinks);
            const auto sels = Fpga_route::TFPGA_route::IDDR_IO_SELs(pins);
            ASSERT_EQ(sels, std::vector<int32_t>{sel});
            int32_t changed = 0;
            for (int32_t k = 0; k < calls; ++k) changed += router->correct_IDDR_sinks(sels) ? 1 : 0;
            EXPECT_EQ(changed, c.flips ? calls : std::min(calls, 1));
            const std::vector<int32_t> one_by_one = state();
            TearDown();
            SetUp();
            start(c.sinks, c.conns);
            mark(c.sinks);
            router->correct_IDDR_sinks_repeated(sels, calls);
            EXPECT_EQ(state(), one_by_one);
            TearDown();
            SetUp();
        }
}

TEST_F(IddrTest, WithoutIddrPinsNothingChanges) {
    start({{2, kpe(kc_OR, 0)}}, {{sel, 2, 2, 5}}, false);
    EXPECT_TRUE(Fpga_route::TFPGA_route::IDDR_IO_SELs(pins).empty());
    router->correct_IDDR_routing(pins);
    EXPECT_EQ(sinks_of(2), std::vector<int32_t>{2 * 512 + 5});
}

// The real phases; after the routing step the IO selects' sinks by output,
// the route checker and an evaluator of the routed netlist are taken.
class Routed : public TestSupport::ForwardingPhases {
public:
    bool routed = false;
    std::string check;
    std::vector<std::string> wrong_parity;  // sinks of output 1 (2) on an even (odd) data input
    int32_t iddr_sinks = 0;
    NetlistEval eval;
    std::string eval_error;

    void route(const std::string& stem) override {
        real_->route(stem);
        routed = true;
        const Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        const int32_t end = Newnet::component_end();
        check = check_complete_routing(m, end);
        const Lib_fpga::Tpin_array& pins = *m.Pin_array;
        for (int32_t p = 1; p <= pins[0].pin_die_no; ++p) {
            if (pins[static_cast<size_t>(p)].IDDR == 0) continue;
            const Caeconst::Tnetline& S = *m.Net->netline(pins[static_cast<size_t>(p)].IO_SEL_net);
            // inputs, then per output its header, type word and sinks up to -2 / -4
            int32_t out = 0;
            for (auto k = static_cast<size_t>(S[0]) + 1; k < S.size() && S[k] != -4; ++k) {
                if (out == 0 || S[k] == -2) {
                    if (S[k] == -2) ++k;
                    out = S[k] & 511;
                    ++k;
                    continue;
                }
                const int32_t s = S[k] >> 9, pin = S[k] & 511;
                if (pin < 1 || pin > 8 || m.KPE_array[static_cast<size_t>(s)].special_comp != 0) continue;
                ++iddr_sinks;
                if ((out == 1 || out == 2) && pin % 2 != out % 2)
                    wrong_parity.push_back(std::to_string(s) + "/" + std::to_string(pin) + " from output " +
                                           std::to_string(out));
            }
        }
        eval_error = build_model_eval(m, eval);
    }
};

// An IDDR whose edge outputs feed gates, through the whole program with
// default options: routing completes, every logic sink of output 1 sits on
// an odd and of output 2 on an even input, the checker finds the routes
// legal and the routed netlist answers like the RTL.
TEST(IddrFlow, EdgeOutputsReachInputsOfTheirParity) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const TempDir dir("route_iddr");
    const std::string rtl = source_dir() + "/tests/fixtures/route/iddr_logic.v";
    const std::string source = dir.path() + "/iddr_logic_cells.v";
    std::ofstream(source) << "`define DDR_CELLS\n" << read_text_file(rtl);
    const FlowResult flow = generic_flow(source, "iddr_logic", dir.sub("flow"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    Routed phases;
    Console::Capture cap;
    const int code = Tarnu::program_block({"tarnu", "-i", flow.netlist, "-o", dir.sub("out") + "/iddr_logic"}, phases);
    const std::string output = cap.text();
    ASSERT_EQ(code, 0) << log_tail(output);
    ASSERT_TRUE(phases.routed);
    EXPECT_EQ(phases.check, "");
    EXPECT_NE(output.find("   not routed: 0   "), std::string::npos) << log_tail(output);
    EXPECT_GE(phases.iddr_sinks, 4);
    EXPECT_EQ(phases.wrong_parity, std::vector<std::string>{});
    ASSERT_TRUE(phases.eval_error.empty()) << phases.eval_error;
    StimulusOptions opt;
    opt.cycles = 200;
    opt.seed = name_seed("iddr_logic");
    const EquivalenceResult eq = check_equivalent({rtl}, "iddr_logic", phases.eval, dir.sub("eq"), opt);
    ASSERT_FALSE(eq.reference.values.empty()) << eq.report;
    for (const auto& f : response_faults(eq, {})) ADD_FAILURE() << f;
}

}  // namespace
