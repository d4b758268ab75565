// The corpus through the whole routing phase: every design of tests/designs,
// synthesised by Yosys's Xilinx flow, runs through the program (-lib auto)
// with default options twice, and once with -cCP (the clock and its enable
// routed through the fabric instead of the carry lines). Each run ends normally; it reports the usable and
// the inserted bridges once each, no more to insert than there is room for;
// the last route statistics leave nothing unrouted; the route checker finds
// the routing legal and complete; the placement listing names every bridge
// once, each at the group position of the input class its sinks take the
// signal on; both default runs give the same listing and the same routes;
// and the routed netlist, bridges, intake and route-through KPEs included,
// evaluates like the RTL. A small design of its own shows the clock on the
// carry lines: its intake and row in the listing, its sinks on input 14.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "support/forwarding_phases.h"
#include "support/model_eval.h"
#include "support/netlist_equiv.h"
#include "support/netlist_eval.h"
#include "support/netlist_fixture.h"
#include "support/reference_sim.h"
#include "support/route_check.h"
#include "route_run_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;

constexpr int32_t bridge_kind = 26;  // second sequential kind of a bridge

// A bridge as the netlist has it after routing: its site and the input
// pins of the sinks of its output 2.
struct BridgeFacts {
    int32_t x = 0, y = 0;
    std::vector<int32_t> sink_pins;
};

// The real phases; after the routing step the route checker, the route
// summary, the bridges of the netlist and an evaluator of the routed netlist
// are taken, before anything later in the run changes the model.
class Routed : public TestSupport::ForwardingPhases {
public:
    bool routed = false;
    std::string check;
    std::string summary;
    std::map<int32_t, BridgeFacts> bridges;
    NetlistEval eval;
    std::string eval_error;
    // The clock over the carry lines: the intake and route-through KPEs
    // (line -> site), the sinks of clock entry 1 with their pins.
    std::map<int32_t, Lib_fpga::Tpos> intakes, route_throughs;
    std::map<int32_t, std::vector<int32_t>> intake_inputs;  // line -> references of inputs 1..n (index 0: n)
    std::vector<std::pair<int32_t, int32_t>> clock_sinks;
    int32_t clock_uses = 0;

    void route(const std::string& stem) override {
        real_->route(stem);
        routed = true;
        const Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        const int32_t end = Newnet::component_end();
        check = check_complete_routing(m, end);
        summary = route_summary(m, end);
        collect_bridges(*m.Net, m.KPE_array, end);
        collect_carry_line_clock(m, end);
        eval_error = build_model_eval(m, eval);
    }

private:
    void collect_carry_line_clock(const Fpga_generic::TFPGA_generic& m, int32_t end) {
        for (int32_t l = 1; l < end; ++l) {
            const Caeconst::Tnetline* S = m.Net->netline(l);
            if (S == nullptr || S->empty() || static_cast<size_t>((*S)[0]) + 2 >= S->size()) continue;
            const auto t = static_cast<uint32_t>((*S)[static_cast<size_t>((*S)[0]) + 2]);
            if (t == 0xC0020002u) {
                intakes[l] = m.KPE_array.at(static_cast<size_t>(l)).place_pos;
                intake_inputs[l].assign(S->begin(), S->begin() + (*S)[0] + 1);
            }
            if (t == 0xC000001Eu) route_throughs[l] = m.KPE_array.at(static_cast<size_t>(l)).place_pos;
        }
        if (m.clk_array.size() < 2 || m.clk_array[0].netref < 1) return;
        clock_uses = m.clk_array[1].cnt;
        const int32_t d = m.clk_array[1].netref / 512, o = m.clk_array[1].netref % 512;
        const auto& tab = m.KPE_array.at(static_cast<size_t>(d)).p_netline_arr;
        if (static_cast<size_t>(o) >= tab.size() || tab[static_cast<size_t>(o)].empty()) return;
        const auto& row = tab[static_cast<size_t>(o)];
        for (int32_t c = 1; c <= row[0].refline && static_cast<size_t>(c) < row.size(); ++c)
            clock_sinks.emplace_back(row[static_cast<size_t>(c)].refline, row[static_cast<size_t>(c)].refpin);
    }
    // Read straight from the netline: inputs, then per output its header,
    // the type word and its sinks up to -2 (next output) or -4 (end).
    void collect_bridges(const Caeconst::Tnetmain& net, const Lib_fpga::TKPE_array& elems, int32_t end) {
        for (int32_t l = 1; l < end; ++l) {
            const Caeconst::Tnetline* S = net.netline(l);
            if (S == nullptr || S->size() < 2) continue;
            const auto n = static_cast<size_t>((*S)[0]);
            if (n + 2 >= S->size()) continue;
            const auto t = static_cast<uint32_t>((*S)[n + 2]);
            if ((t >> 30) != 3u || ((t >> 22) & 0x3Fu) != static_cast<uint32_t>(bridge_kind)) continue;
            BridgeFacts b;
            b.x = elems.at(static_cast<size_t>(l)).place_pos.x;
            b.y = elems.at(static_cast<size_t>(l)).place_pos.y;
            int32_t out = 1;
            for (size_t k = n + 3; k < S->size() && (*S)[k] != -4; ++k) {
                if ((*S)[k] == -2) {
                    ++out;
                    k += 2;  // the next output's header and type word
                    continue;
                }
                if (out == 2) b.sink_pins.push_back((*S)[k] & 0x1FF);
            }
            bridges[l] = b;
        }
    }
};

struct ProgramRun {
    int code = -1;
    std::string output;
    double seconds = 0;
    std::unique_ptr<Routed> phases;
};

ProgramRun run_routed(const std::vector<std::string>& args) {
    ProgramRun r;
    r.phases = std::make_unique<Routed>();
    const auto t0 = std::chrono::steady_clock::now();
    Console::Capture cap;
    r.code = Tarnu::program_block(args, *r.phases);
    r.output = cap.text();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

// The numbers after every line of the output that starts with prefix.
std::vector<int64_t> numbers_after(const std::string& output, const std::string& prefix) {
    std::vector<int64_t> v;
    for (const std::string& l : lines_of(output))
        if (l.rfind(prefix, 0) == 0) v.push_back(std::strtoll(l.c_str() + prefix.size(), nullptr, 10));
    return v;
}

// 1 (x odd, y odd), 2 (x odd, y even), 3 (x even, y odd), 4 (x even, y even).
int32_t group_position(int32_t x, int32_t y) { return 1 + (x % 2 == 0 ? 2 : 0) + (y % 2 == 0 ? 1 : 0); }

// The listing's lines without its first two (stem and date).
std::vector<std::string> listing_body(const std::string& path) {
    auto v = lines_of(read_file(path));
    if (v.size() >= 2) v.erase(v.begin(), v.begin() + 2);
    return v;
}

struct Design {
    std::string name;
    std::set<std::string> ram_outputs;  // outputs read from a block RAM (no model)
    bool carry_line_clock = true;       // false: run with -cCP
};
void PrintTo(const Design& d, std::ostream* os) { *os << d.name << (d.carry_line_clock ? "" : " -cCP"); }

class RouteCorpus : public ::testing::TestWithParam<Design> {};

TEST_P(RouteCorpus, RoutesCompletelyWithBridgesAndKeepsTheFunction) {
    if (yosys_program().empty() || find_program("iverilog").empty())
        GTEST_SKIP() << "yosys or iverilog not installed";
    const Design& d = GetParam();
    const TempDir dir("route_corpus_" + d.name);
    const FlowResult flow = xilinx_flow(corpus_design(d.name), d.name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    // the second default run only shows that the result repeats
    const int n_runs = d.carry_line_clock ? 2 : 1;
    ProgramRun runs[2];
    for (int k = 0; k < n_runs; ++k) {
        const std::string out = dir.sub("run" + std::to_string(k)) + "/" + d.name;
        std::vector<std::string> args = {"tarnu", "-i", flow.netlist, "-o", out, "-lib", "auto"};
        if (!d.carry_line_clock) args.push_back("-cCP");
        runs[k] = run_routed(args);
        ASSERT_EQ(runs[k].code, 0) << "run " << k << log_tail(runs[k].output);
        ASSERT_TRUE(runs[k].phases->routed);
    }
    const ProgramRun& r = runs[0];
    Routed& p = *r.phases;
    EXPECT_EQ(p.check, "");

    const auto usable = numbers_after(r.output, "Number of usable Bridges using OUT2: ");
    const auto inserted = numbers_after(r.output, "Number of Bridges to insert: ");
    ASSERT_EQ(usable.size(), 1u);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_LE(inserted[0], usable[0]);
    EXPECT_GE(inserted[0], 0);

    std::string last_stat;
    int32_t passes = 0;
    for (const std::string& l : lines_of(r.output))
        if (l.rfind("Route statistics:", 0) == 0) {
            last_stat = l;
            ++passes;
        }
    ASSERT_FALSE(last_stat.empty());
    EXPECT_NE(last_stat.find("   not routed: 0   "), std::string::npos) << last_stat;

    // every bridge listed once, at the group position its sinks' class asks for
    const std::string listing = dir.path() + "/run0/" + d.name + "_00.place";
    int64_t listed = 0;
    for (const std::string& l : listing_body(listing)) {
        if (l.rfind("KPE_bridge ", 0) != 0) continue;
        ++listed;
        int32_t line = 0, x = 0, y = 0;
        ASSERT_EQ(std::sscanf(l.c_str(), "KPE_bridge %d PosX %d PosY %d;", &line, &x, &y), 3) << l;
        const auto it = p.bridges.find(line);
        ASSERT_NE(it, p.bridges.end()) << "no bridge kind on line " << line;
        EXPECT_EQ(it->second.x, x) << l;
        EXPECT_EQ(it->second.y, y) << l;
        EXPECT_FALSE(it->second.sink_pins.empty()) << l << ": drives nothing";
        for (int32_t pin : it->second.sink_pins) {
            ASSERT_TRUE(pin >= 1 && pin <= 8) << l << ": sink pin " << pin;
            EXPECT_EQ((pin - 1) % 4 + 1, group_position(x, y)) << l << ": sink pin " << pin;
        }
    }
    EXPECT_EQ(listed, inserted[0]);
    EXPECT_EQ(static_cast<int64_t>(p.bridges.size()), inserted[0]);

    // the same inputs give the same result
    if (n_runs == 2) {
        EXPECT_EQ(listing_body(listing), listing_body(dir.path() + "/run1/" + d.name + "_00.place"));
        EXPECT_EQ(p.summary, runs[1].phases->summary);
    }
    // without the carry-line clock nothing of it is built
    if (!d.carry_line_clock) {
        EXPECT_TRUE(p.intakes.empty());
        EXPECT_TRUE(p.route_throughs.empty());
        for (const auto& [s, pin] : p.clock_sinks) EXPECT_NE(pin, 14) << "sink " << s;
    }

    int32_t clock_on_14 = 0;
    for (const auto& [s, pin] : p.clock_sinks) clock_on_14 += pin == 14 ? 1 : 0;
    std::printf("route corpus %s%s: M %lld U %lld passes %d %s time %.1f s, clock sinks on 14: %d, intakes %zu\n",
                d.name.c_str(), d.carry_line_clock ? "" : " -cCP", static_cast<long long>(inserted[0]),
                static_cast<long long>(usable[0]), passes, last_stat.substr(last_stat.find("not routed")).c_str(),
                r.seconds, clock_on_14, p.intakes.size());

    ASSERT_TRUE(p.eval_error.empty()) << p.eval_error;
    StimulusOptions opt;
    opt.cycles = 200;
    opt.seed = name_seed(d.name);
    const EquivalenceResult eq = check_equivalent({corpus_design(d.name)}, d.name, p.eval, dir.sub("eq"), opt);
    if (eq.tool_missing) GTEST_SKIP() << eq.report;
    ASSERT_FALSE(eq.reference.values.empty()) << eq.report;
    for (const auto& f : response_faults(eq, d.ram_outputs)) ADD_FAILURE() << f;
}

std::vector<Design> designs() {
    std::vector<Design> v;
    for (const char* d : {"counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu", "mux_tree",
                          "lfsr_crc", "regfile", "latch_user", "hier_clock"})
        v.push_back({d, {}});
    v.push_back({"bram_delay", {"dout"}});
    v.push_back({"bram_rom", {"data"}});
    const size_t n = v.size();
    for (size_t k = 0; k < n; ++k) {
        Design off = v[k];
        off.carry_line_clock = false;
        v.push_back(off);
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RouteCorpus, ::testing::ValuesIn(designs()), [](const auto& info) {
    return info.param.name + (info.param.carry_line_clock ? "" : "_cCP");
});

// Twelve registers on one clock and one enable, the enable straight from its
// pad: the clock comes over the carry lines, fed from an intake KPE through a
// row of route-through KPEs. The intake ANDs the clock with constants in one
// half (inputs 5-8) and the enable in the other (inputs 1-4); an enable
// beside the clock, or a signal on the intake's own register inputs, gates
// the clock, which shows when inputs change while the clock is high. The
// Xilinx flow brings the clock through a global buffer; the generic flow,
// and the Xilinx flow with the global buffers bypassed (-pg), straight from
// its pad too.
struct CarryLineClockFlow {
    const char* name;
    bool xilinx;
    std::vector<std::string> options;
};
void PrintTo(const CarryLineClockFlow& f, std::ostream* os) { *os << f.name; }
class RouteCarryLineClock : public ::testing::TestWithParam<CarryLineClockFlow> {};

TEST_P(RouteCarryLineClock, TwelveRegistersTakeClockAndEnableOnTheCarryLines) {
    if (yosys_program().empty() || find_program("iverilog").empty())
        GTEST_SKIP() << "yosys or iverilog not installed";
    const CarryLineClockFlow& v = GetParam();
    const TempDir dir(std::string("route_cp_clock_") + v.name);
    const std::string rtl = dir.path() + "/cpclk.v";
    {
        std::ofstream f(rtl);
        f << "module cpclk(input clk, input en, input [1:0] d, output [11:0] q);\n"
             "  reg [11:0] r;\n"
             "  always @(posedge clk) if (en) r <= {r[9:0], d};\n"
             "  assign q = r;\n"
             "endmodule\n";
    }
    const FlowResult flow =
        v.xilinx ? xilinx_flow(rtl, "cpclk", dir.sub("yosys")) : generic_flow(rtl, "cpclk", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string run_dir = dir.sub("run");
    std::vector<std::string> args = {"tarnu", "-i", flow.netlist, "-o", run_dir + "/cpclk", "+d"};
    if (v.xilinx) args.insert(args.end(), {"-lib", "auto"});
    args.insert(args.end(), v.options.begin(), v.options.end());
    ProgramRun r = run_routed(args);
    ASSERT_EQ(r.code, 0) << log_tail(r.output);
    Routed& p = *r.phases;
    ASSERT_TRUE(p.routed);
    EXPECT_EQ(p.check, "");
    std::string last_stat;
    for (const std::string& l : lines_of(r.output))
        if (l.rfind("Route statistics:", 0) == 0) last_stat = l;
    EXPECT_NE(last_stat.find("   not routed: 0   "), std::string::npos) << last_stat;

    // the clock's sinks take it on input 14, none on 9
    ASSERT_GE(p.clock_uses, 10);
    int32_t on14 = 0;
    for (const auto& [s, pin] : p.clock_sinks) {
        EXPECT_NE(pin, 9) << "sink " << s;
        on14 += pin == 14 ? 1 : 0;
    }
    EXPECT_GE(on14, 10);

    // the listing places the intake and the row
    ASSERT_EQ(p.intakes.size(), 1u);
    {
        // the clock on one of inputs 5-8, the enable on one of 1-4, the rest
        // of the LUT inputs constant 1, no signal on clock, enable or set/reset
        const std::vector<int32_t>& in = p.intake_inputs.begin()->second;
        ASSERT_GE(in.size(), 12u);
        auto signal = [](int32_t r) { return r != 0 && r != 16 && r != static_cast<int32_t>(0x80000010u); };
        std::vector<int32_t> low, high;
        for (int32_t k = 1; k <= 8; ++k) {
            const int32_t r = in[static_cast<size_t>(k)];
            if (signal(r)) {
                (k <= 4 ? low : high).push_back(k);
            } else {
                EXPECT_EQ(r, static_cast<int32_t>(0x80000010u)) << "intake input " << k;
            }
        }
        EXPECT_EQ(high.size(), 1u) << "the clock on inputs 5-8";
        EXPECT_EQ(low.size(), 1u) << "the enable on inputs 1-4";
        for (int32_t k = 9; k <= 11; ++k) EXPECT_FALSE(signal(in[static_cast<size_t>(k)])) << "intake input " << k;
        if (low.size() == 1 && high.size() == 1) {
            EXPECT_NE(in[static_cast<size_t>(low[0])] & 0x7FFFFFFF, in[static_cast<size_t>(high[0])] & 0x7FFFFFFF);
        }
    }
    EXPECT_FALSE(p.route_throughs.empty());
    std::string listing, dump;
    for (const auto& e : std::filesystem::directory_iterator(run_dir)) {
        const std::string f = e.path().string();
        if (f.size() > 9 && f.compare(f.size() - 9, 9, "_00.place") == 0) listing = read_file(f);
        if (f.size() > 7 && f.compare(f.size() - 7, 7, "_cp.prn") == 0) dump = read_file(f);
    }
    ASSERT_FALSE(listing.empty());
    for (const auto* kind : {&p.intakes, &p.route_throughs})
        for (const auto& [l, at] : *kind) {
            const std::string want = "KPE " + std::to_string(l) + " PosX " + std::to_string(at.x) + " PosY " +
                                     std::to_string(at.y) + ";";
            EXPECT_NE(listing.find(want), std::string::npos) << want;
        }
    // the dump taken after the distribution shows every sink on input 14
    ASSERT_FALSE(dump.empty()) << "no _cp dump in " << run_dir;
    for (const auto& [s, pin] : p.clock_sinks)
        if (pin == 14) {
            const std::string ref = " " + std::to_string(s) + "/14";
            EXPECT_NE(dump.find(ref), std::string::npos) << ref;
        }

    ASSERT_TRUE(p.eval_error.empty()) << p.eval_error;
    expect_matches_rtl(rtl, "cpclk", p.eval, dir.sub("eq"), 3);
}

INSTANTIATE_TEST_SUITE_P(Flows, RouteCarryLineClock,
                         ::testing::Values(CarryLineClockFlow{"global_buffer", true, {}},
                                           CarryLineClockFlow{"clock_pad", false, {}},
                                           CarryLineClockFlow{"global_buffer_bypassed", true, {"-pg"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
