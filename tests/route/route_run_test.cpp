// A fixture design through the whole program whose logic cells the KVF file
// fixes at sites where every data connection meets its input's class: the
// routing step runs on the placed model, prints its lines in order, routes
// everything, the route checker finds the result legal, and the placement
// listing equals its golden file apart from the stem and the date.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "netlist/caeconst.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "support/forwarding_phases.h"
#include "support/netlist_fixture.h"
#include "support/route_check.h"
#include "support/run_check.h"
#include "route_run_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;

// The real phases; the routing phase runs the routing step on a router of
// its own and the route checker afterwards.
class Routed : public TestSupport::ForwardingPhases {
public:
    std::string check;
    bool routed = false;
    // the site of the driver of the CP-line clock and the first column of its box
    Lib_fpga::Tpos clock_driver{-9, -9};
    int32_t clock_box_x = -9;
    // the clock's CP tree was fed from the bottom edge
    bool bottom_feed = false;

    void route(const std::string& stem) override {
        auto& st = Tarnu::state;
        st.FPGAr = std::make_unique<Fpga_route::TFPGA_route>(Fpga_generic::PTFPGA_generic(&st.FPGA));
        st.FPGAr->route(stem);
        routed = true;
        check = check_complete_routing(*st.FPGA, Newnet::component_end());
        const auto& m = *st.FPGA;
        if (m.clk_array.size() >= 2 && m.clk_array[1].netref > 0) {
            const auto d = static_cast<size_t>(m.clk_array[1].netref / 512);
            if (d < m.KPE_array.size()) clock_driver = m.KPE_array[d].place_pos;
            clock_box_x = m.clk_array[1].clk_box.low.x;
        }
        bottom_feed = Fpga_route::state.cp_saved.s_used && Fpga_route::state.glb_use_CP_clks_bottom;
    }
};

struct ProgramRun {
    int code = -1;
    std::string output;
    std::unique_ptr<Routed> phases;
};

ProgramRun run_routed(const std::vector<std::string>& args) {
    ProgramRun r;
    r.phases = std::make_unique<Routed>();
    Console::Capture cap;
    r.code = Tarnu::program_block(args, *r.phases);
    r.output = cap.text();
    return r;
}

// Index of the first line at or after from that starts with text; npos when none.
size_t line_from(const std::vector<std::string>& v, size_t from, const std::string& text) {
    for (size_t k = from; k < v.size(); ++k)
        if (v[k].rfind(text, 0) == 0) return k;
    return std::string::npos;
}

const std::string fixtures = source_dir() + "/tests/fixtures/route/";

TEST(RouteRun, FixedClassMeetingDesignRoutesThroughTheProgram) {
    const TempDir dir("route_run");
    for (const char* f : {"route_small.v", "route_small.kvf"})
        std::filesystem::copy_file(fixtures + f, dir.path() + "/" + f);
    const std::string out = dir.path() + "/route_small";
    const ProgramRun r = run_routed({"tarnu", "-i", dir.path() + "/route_small.v", "-o", out, "-lib", "auto", "-kvf",
                                     dir.path() + "/route_small.kvf"});
    ASSERT_EQ(r.code, 0) << log_tail(r.output);
    ASSERT_TRUE(r.phases->routed);
    EXPECT_EQ(r.phases->check, "");

    // the step's lines in their order
    const auto v = lines_of(r.output);
    size_t k = line_from(v, 0, "ROUTER started");
    ASSERT_NE(k, std::string::npos);
    EXPECT_EQ(line_from(v, k, "Netlength: "), std::string::npos) << "only with +v";
    k = line_from(v, k, "Netlength after Bridge Insert: ");
    ASSERT_NE(k, std::string::npos);
    EXPECT_EQ(v.at(k + 1), "");
    EXPECT_EQ(v.at(k + 2).rfind("Time (s):", 0), 0u);
    k = line_from(v, k, "Preroute fixed connections");
    ASSERT_NE(k, std::string::npos);
    EXPECT_EQ(v.at(k - 1), "");
    k = line_from(v, k, "FanOut statistics:");
    ASSERT_NE(k, std::string::npos);
    k = line_from(v, k, "Time (s):");
    ASSERT_NE(k, std::string::npos);
    size_t last = std::string::npos;
    for (int32_t pass = 1;; ++pass) {
        const size_t stat = line_from(v, k, "Route statistics:");
        if (stat == std::string::npos) break;
        const size_t mode = line_from(v, stat, "mode:");
        ASSERT_NE(mode, std::string::npos);
        EXPECT_EQ(v[mode], "mode:" + std::to_string(pass));
        last = stat;
        k = mode;
    }
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(v[last].find("   not routed: 0   "), std::string::npos) << v[last];
    EXPECT_NE(line_from(v, k, "Time (s):"), std::string::npos);

    // the listing: the stem, a date line, then the golden lines
    const auto got = lines_of(read_file(out + "_00.place"));
    const auto golden = lines_of(read_file(fixtures + "route_small_00.place"));
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "# placefile for Design " + out + "_00");
    EXPECT_EQ(got[1].size(), golden.at(1).size()) << got[1];
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()),
              std::vector<std::string>(golden.begin() + 2, golden.end()));
}

TEST(RouteRun, PlcOffWritesNoListing) {
    const TempDir dir("route_run_plc");
    for (const char* f : {"route_small.v", "route_small.kvf"})
        std::filesystem::copy_file(fixtures + f, dir.path() + "/" + f);
    const std::string out = dir.path() + "/route_small";
    const ProgramRun r = run_routed({"tarnu", "-i", dir.path() + "/route_small.v", "-o", out, "-lib", "auto", "-kvf",
                                     dir.path() + "/route_small.kvf", "-plc"});
    ASSERT_EQ(r.code, 0) << log_tail(r.output);
    EXPECT_EQ(r.phases->check, "");
    EXPECT_FALSE(std::filesystem::exists(out + "_00.place"));
}

// A generic netlist of n registers that take the clock net as their enable
// too (every register, or every third one while the others read an input):
// with ten or more the clock runs over the CP lines, through an intake or
// from the bottom edge. The clock's tree keeps its own connection numbers,
// a clock that is its own main enable keeps those enables on ordinary
// routes, and the route checker agrees with the program. Through a global
// buffer the enables leave the global clock element on its clock plane and
// change to their own plane inside a switch box the clock's path holds
// already: the multiplexer taken on the new plane counts.
std::string clock_as_enable_netlist(int n, bool every, bool global_buffer = false) {
    std::string ports = "a, b, clk", decl = "  input a;\n  input b;\n  input clk;\n",
                wires = global_buffer ? "  wire a1, b1, c0, c1" : "  wire a1, b1, c1";
    for (int k = 0; k < n; ++k) {
        const std::string i = std::to_string(k);
        ports += ", y" + i;
        decl += "  output y" + i + ";\n";
        wires += ", n" + i + ", q" + i;
    }
    std::string v = "module t(" + ports + ");\n" + decl + wires + ";\n" +
                    "  IBF ia (.I(a), .Y(a1));\n  IBF ib (.I(b), .Y(b1));\n" +
                    (global_buffer ? "  IBF ic (.I(clk), .Y(c0));\n  BUFG bg (.A(c0), .O(c1));\n"
                                   : "  IBF ic (.I(clk), .Y(c1));\n");
    for (int k = 0; k < n; ++k) {
        const std::string i = std::to_string(k), prev = std::to_string((k + n - 1) % n);
        const std::string en = every || k % 3 == 0 ? "c1" : "b1";
        v += "  XOR x" + i + " (.I0(q" + prev + "), .I1(" + (k % 2 ? "a1" : "b1") + "), .O(n" + i + "));\n";
        v += "  DRSE r" + i + " (.CK(c1), .D(n" + i + "), .E(" + en + "), .Q(q" + i + "), .RB(1'b1), .SB(1'b1));\n";
        v += "  OBF o" + i + " (.A(q" + i + "), .O(y" + i + "));\n";
    }
    return v + "endmodule\n";
}

TEST(RouteRun, ClockNetAsEnable) {
    struct Case {
        int registers;
        bool every;
        std::vector<std::string> options;
        bool global_buffer = false;
    };
    const std::vector<Case> cases = {
        {4, true, {}},                    // no CP distribution
        {16, true, {}},                   // intake; the clock is the main enable
        {16, true, {"+cgb"}},             // bottom edge; the clock is the main enable
        {16, false, {"+cgb"}},            // bottom edge; some sinks take the clock on two pins
        {16, false, {"+cgb", "+cgbc"}},
        {8, true, {}, true},              // the enables from the global clock element
        {16, true, {}, true},             // its intake tree beside them
    };
    for (const Case& c : cases) {
        std::string name = std::to_string(c.registers) + (c.every ? " every" : " some") + (c.global_buffer ? " BUFG" : "");
        for (const auto& o : c.options) name += " " + o;
        const TempDir dir("route_run_clk_en");
        std::ofstream(dir.path() + "/t.v") << clock_as_enable_netlist(c.registers, c.every, c.global_buffer);
        std::vector<std::string> args = {"tarnu", "-i", dir.path() + "/t.v", "-o", dir.path() + "/t"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun r = run_routed(args);
        ASSERT_EQ(r.code, 0) << name << "\n" << log_tail(r.output);
        ASSERT_TRUE(r.phases->routed) << name;
        EXPECT_EQ(r.phases->check, "") << name;
        // and the written connection records over the listed sites
        bool checked = false;
        std::string faults;
        for (const auto& f : check_run_files(dir.path() + "/t_00", &checked)) faults += f + "\n";
        EXPECT_TRUE(checked) << name;
        EXPECT_EQ(faults, "") << name;
    }
}

// The file checker reads the bottom-edge records of the configuration text:
// a real +cgb run whose clock and enable both come from pads passes, with its
// clock and enable on two plane groups; its text edited so that the enable
// takes the clock's group is refused, and so is a garbled edge line. A
// global clock (bit 40 beside 39) selects no group wire: the same group
// number then is no fault.
TEST(RouteRun, FileCheckReadsTheBottomEdgeRecord) {
    const TempDir dir("route_run_edge_groups");
    std::ofstream(dir.path() + "/t.v") << clock_as_enable_netlist(16, false);
    const ProgramRun r = run_routed({"tarnu", "-i", dir.path() + "/t.v", "-o", dir.path() + "/t", "+cgb"});
    ASSERT_EQ(r.code, 0) << log_tail(r.output);
    const std::string stem = dir.path() + "/t_00";
    const auto faults = [&] {
        std::string all;
        for (const auto& f : check_run_files(stem)) all += f + "\n";
        return all;
    };
    EXPECT_EQ(faults(), "");

    std::string text;
    {
        std::ifstream f(stem + ".cfg", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::map<int32_t, uint64_t> edge;
    std::string error;
    ASSERT_TRUE(read_bottom_edge_records(text, edge, error)) << error;
    int32_t column = 0;
    uint64_t word = 0;
    for (const auto& [x, w] : edge)
        if ((w >> 39 & 1) && !(w >> 40 & 1) && (w >> 42 & 1) && !(w >> 43 & 1)) column = x, word = w;
    ASSERT_NE(column, 0) << "no record takes a fabric clock and a fabric enable";
    ASSERT_NE(word >> 16 & 3, word >> 24 & 3);

    // the original text with bytes of the record at the column replaced
    const auto write_edited = [&](const std::map<int, std::string>& bytes) {
        std::string t = text;
        for (const auto& [b, hex] : bytes) {
            const std::string tail = " bottom_edge_EN" + std::to_string(b) + " at x" + std::to_string(column) + "y-2\n";
            const size_t at = t.find(tail);
            ASSERT_NE(at, std::string::npos) << tail;
            t.replace(t.rfind('\n', at) + 1, 2, hex);
        }
        std::ofstream(stem + ".cfg", std::ios::binary) << t;
    };
    const auto hex = [](uint64_t v) {
        char h[3];
        std::snprintf(h, sizeof h, "%02X", static_cast<unsigned>(v & 0xFF));
        return std::string(h);
    };
    const uint64_t group = word >> 16 & 3;
    const std::string shared = hex((word >> 24 & ~uint64_t{3}) | group);
    struct Case {
        const char* name;
        std::map<int, std::string> bytes;
        std::string finding;  // empty: none
    };
    const std::vector<Case> cases = {
        {"enable on the clock's group", {{3, shared}},
         "t_00.cfg: the bottom-edge record at " + std::to_string(column) +
             ":-1 takes the fabric clock and the fabric enable from plane group " + std::to_string(group + 1)},
        {"a global clock beside the enable's group number", {{3, shared}, {5, hex(word >> 40 | 1)}}, ""},
        {"a global enable beside the clock's group number", {{3, shared}, {5, hex(word >> 40 | 8)}}, ""},
        {"a garbled edge line", {{3, "G1"}}, "is no bottom-edge line"},
    };
    for (const Case& c : cases) {
        write_edited(c.bytes);
        const std::string all = faults();
        if (c.finding.empty()) EXPECT_EQ(all, "") << c.name;
        else EXPECT_NE(all.find(c.finding), std::string::npos) << c.name << ": findings were\n" << all;
    }
}

// Ten registers on one enable from a pad that every third register's logic
// reads as data too; with +cgb the enable reaches the box over the bottom
// edge, fed through the switch boxes. Data connections of that net join the
// feed's multiplexers: those stay the feed's, and the count printed by the
// run is the checker's.
TEST(RouteRun, DataConnectionsJoinTheBottomEdgeFeedOfTheirNet) {
    std::string ports = "a, b, e, clk", decl = "  input a;\n  input b;\n  input e;\n  input clk;\n",
                wires = "  wire a1, b1, e1, c1";
    const int n = 10;
    for (int k = 0; k < n; ++k) {
        const std::string i = std::to_string(k);
        ports += ", y" + i;
        decl += "  output y" + i + ";\n";
        wires += ", n" + i + ", q" + i;
    }
    std::string v = "module t(" + ports + ");\n" + decl + wires + ";\n" +
                    "  IBF ia (.I(a), .Y(a1));\n  IBF ib (.I(b), .Y(b1));\n  IBF ie (.I(e), .Y(e1));\n"
                    "  IBF ic (.I(clk), .Y(c1));\n";
    for (int k = 0; k < n; ++k) {
        const std::string i = std::to_string(k), prev = std::to_string((k + n - 1) % n);
        const std::string d = k % 3 == 0 ? "e1" : k % 2 ? "a1" : "b1";
        v += "  XOR x" + i + " (.I0(q" + prev + "), .I1(" + d + "), .O(n" + i + "));\n";
        v += "  DRSE r" + i + " (.CK(c1), .D(n" + i + "), .E(e1), .Q(q" + i + "), .RB(1'b1), .SB(1'b1));\n";
        v += "  OBF o" + i + " (.A(q" + i + "), .O(y" + i + "));\n";
    }
    v += "endmodule\n";
    const TempDir dir("route_run_feed_join");
    std::ofstream(dir.path() + "/t.v") << v;
    const ProgramRun r = run_routed({"tarnu", "-i", dir.path() + "/t.v", "-o", dir.path() + "/t", "+cgb"});
    ASSERT_EQ(r.code, 0) << log_tail(r.output);
    ASSERT_TRUE(r.phases->routed);
    EXPECT_EQ(r.phases->check, "");
    bool checked = false;
    std::string faults;
    for (const auto& f : check_run_files(dir.path() + "/t_00", &checked)) faults += f + "\n";
    EXPECT_TRUE(checked);
    EXPECT_EQ(faults, "");
}

// With +cgb the clock reaches its CP tree from the bottom edge under the
// box's first column; without the global mesh (-pg) a clock and an enable
// from the fabric are routed there. The alu's clock comes from its pad, which
// the placement puts right under that column: the pad drives the edge's own
// switch box and turns there into the edge. The lfsr_crc's clock pad and its
// dominant enable (a logic cell) both sit on plane group 1, whose one edge
// wire only the clock can take: the enable keeps its ordinary routes. In the
// chained counters the router moves clock sinks whose clock input names the
// driver's output as 0 (standing for 1): the tree is built again, else the
// timing step finds a sink no hop reaches.
struct BottomFeedCase {
    const char* design;  // a design of the corpus, or chaincnt
    bool pad_under_feed;
};

// n 8-bit counters, each enabled by an input bit XOR the top bit of the one before
std::string chained_counters(int n) {
    std::string s = "module chaincnt(input clk, input rst, input [7:0] en, output [7:0] q);\n";
    std::string q;
    for (int c = 0; c < n; ++c) {
        const std::string r = "c" + std::to_string(c), before = "c" + std::to_string(c > 0 ? c - 1 : n - 1);
        s += "  reg [7:0] " + r + ";\n  always @(posedge clk) if (rst) " + r + " <= 8'd0; else if (en[" +
             std::to_string(c % 8) + "] ^ " + before + "[7]) " + r + " <= " + r + " + 8'd1;\n";
        q += (c > 0 ? " ^ " : "") + r;
    }
    return s + "  assign q = " + q + ";\nendmodule\n";
}

void PrintTo(const BottomFeedCase& c, std::ostream* os) { *os << c.design; }

class BottomEdgeFeed : public ::testing::TestWithParam<BottomFeedCase> {};

TEST_P(BottomEdgeFeed, RoutesAndChecks) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const BottomFeedCase c = GetParam();
    const TempDir dir(std::string("route_run_feed_") + c.design);
    std::string source = corpus_design(c.design);
    if (std::string(c.design) == "chaincnt") {
        source = dir.path() + "/chaincnt.v";
        std::ofstream(source) << chained_counters(16);
    }
    const FlowResult flow = xilinx_flow(source, c.design, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string out = dir.sub("run") + "/" + c.design;
    const ProgramRun r = run_routed({"tarnu", "-i", flow.netlist, "-o", out, "-pg", "+cgb", "-lib", "auto"});
    ASSERT_EQ(r.code, 0) << log_tail(r.output);
    ASSERT_TRUE(r.phases->routed);
    EXPECT_EQ(r.phases->check, "");
    EXPECT_TRUE(r.phases->bottom_feed);
    if (c.pad_under_feed) {
        EXPECT_EQ(r.phases->clock_driver.y, 0);
        EXPECT_EQ(r.phases->clock_driver.x, r.phases->clock_box_x);
    }
    bool checked = false;
    std::string faults;
    for (const auto& f : check_run_files(out + "_00", &checked)) faults += f + "\n";
    EXPECT_TRUE(checked);
    EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(RouteRun, BottomEdgeFeed,
                         ::testing::Values(BottomFeedCase{"alu", true}, BottomFeedCase{"lfsr_crc", false},
                                           BottomFeedCase{"chaincnt", false}),
                         [](const ::testing::TestParamInfo<BottomFeedCase>& i) { return std::string(i.param.design); });

// An output buffer whose input is another output port (assign b = a as a
// generic netlist writes it): it reads what the first buffer sends out, and
// both pads are routed.
TEST(RouteRun, OutputBufferReadsAnotherOutputPort) {
    const TempDir dir("route_run_obf_chain");
    std::ofstream(dir.path() + "/t.v") << "module t(a, c, y, z);\n  input a;\n  input c;\n  output y;\n  output z;\n"
                                          "  wire a1, c1, n;\n  IBF ia (.I(a), .Y(a1));\n  IBF ic (.I(c), .Y(c1));\n"
                                          "  XOR x (.I0(a1), .I1(c1), .O(n));\n  OBF oy (.A(n), .O(y));\n"
                                          "  OBF oz (.A(y), .O(z));\nendmodule\n";
    const ProgramRun r = run_routed({"tarnu", "-i", dir.path() + "/t.v", "-o", dir.path() + "/t"});
    ASSERT_EQ(r.code, 0) << log_tail(r.output);
    ASSERT_TRUE(r.phases->routed);
    EXPECT_EQ(r.phases->check, "");
}

}  // namespace

namespace {

// The generic flow keeps bram_delay's memory in 16,384 registers: about
// 24,750 cells on the 20,480 sites of device 1, with fan-outs up to 4,096.
// Some of its 3,775 bridges find no free site of their group position within
// 22 rings of their sinks. Each must still get one: in layer 2 of a site of
// its own on the die core, at the group position its sinks' inputs and its
// driver call for. The run ends after the bridges are in.
class UntilBridges : public TestSupport::ForwardingPhases {
public:
    int32_t bridges = 0, placed = 0;
    std::string faults;
    bool checked = false;

    void route(const std::string& stem) override {
        Fpga_route::state.test_after_step = [this](int32_t step, Fpga_route::Tbridge_arr&) {
            if (step != 72) return;
            check();
            throw Caeconst::Stop{0};
        };
        real_->route(stem);
    }

private:
    void fault(const std::string& f) {
        if (faults.size() < 2000) faults += f + "\n";
    }
    static int32_t group(int32_t x, int32_t y) { return (x % 2 == 1 ? 1 : 3) + (y % 2 == 1 ? 0 : 1); }
    static int32_t input_class(int32_t p) { return (p - 1) % 4 + 1; }

    void check() {
        checked = true;
        const auto& m = *Tarnu::state.FPGA;
        const auto& net = *m.Net;
        for (int32_t b = 1; b < Newnet::component_end(); ++b) {
            const Caeconst::Tnetline* line = net.netline(b);
            if (line == nullptr) continue;
            const Caeconst::Tnetline& B = *line;
            if (B.empty() || static_cast<size_t>(B[0]) + 2 >= B.size()) continue;
            const auto word = static_cast<uint32_t>(B[static_cast<size_t>(B[0]) + 2]);
            if (((word >> 22) & 0x3F) != 26) continue;
            ++bridges;
            const std::string name = "bridge " + std::to_string(b);
            const Lib_fpga::Tpos at = m.KPE_array[static_cast<size_t>(b)].place_pos;
            if (!m.check_on_die_core(at.x, at.y) || !m.KPEpos.contains(at.x, at.y)) {
                fault(name + " off the die core");
                continue;
            }
            const auto site = m.KPEpos(at.x, at.y);
            if (site[1] != b || site[0] == b) {
                fault(name + " not alone in layer 2 of its site");
                continue;
            }
            ++placed;
            const int32_t g = group(at.x, at.y);
            // its driver serves the input it is fed on
            for (int32_t k = 1; k <= 8; ++k) {
                const int32_t w = B[static_cast<size_t>(k)];
                if (!Fpga_generic::input_used(w)) continue;
                const int32_t d = Fpga_utils::line(w);
                const auto& D = m.KPE_array[static_cast<size_t>(d)];
                if (D.special_comp == 0 && group(D.place_pos.x, D.place_pos.y) != input_class(k))
                    fault(name + " fed on input " + std::to_string(k) + " by " + std::to_string(d) +
                          " of another group position");
            }
            // its logic sinks take it on the inputs its group position serves
            for (size_t i = static_cast<size_t>(B[0]) + 3; i < B.size() && B[i] != -4; ++i) {
                if (B[i] == -2) {
                    i += 2;
                    continue;
                }
                const int32_t s = Fpga_utils::line(B[i]), p = B[i] & 0x1FF;
                if (p <= 8 && m.KPE_array[static_cast<size_t>(s)].special_comp == 0 && input_class(p) != g)
                    fault(name + " reaches " + std::to_string(s) + " on input " + std::to_string(p));
            }
        }
    }
};

TEST(RouteRun, DenseBramDelayPlacesEveryBridge_8000) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("route_run_dense_bridges");
    const FlowResult flow = generic_flow(corpus_design("bram_delay"), "bram_delay", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    UntilBridges phases;
    Console::Capture cap;
    const int code = Tarnu::program_block({"tarnu", "-i", flow.netlist, "-o", dir.sub("run") + "/bram_delay"}, phases);
    const std::string out = cap.text();
    ASSERT_EQ(code, 0) << log_tail(out);
    ASSERT_TRUE(phases.checked) << log_tail(out);
    const auto v = lines_of(out);
    const size_t k = line_from(v, 0, "Number of Bridges to insert: ");
    ASSERT_NE(k, std::string::npos);
    EXPECT_EQ(v[k], "Number of Bridges to insert: " + std::to_string(phases.bridges));
    EXPECT_GT(phases.bridges, 3000);
    EXPECT_EQ(phases.placed, phases.bridges);
    EXPECT_EQ(phases.faults, "");
}

}  // namespace
