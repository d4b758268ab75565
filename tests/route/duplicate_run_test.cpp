// Speed mode through the whole program on a design whose registers drive
// many LUTs: with the timing weights of the high-fan-out drivers' sinks set
// above two thirds of the heaviest (the run's own weight estimate leaves
// them at 0, so the routing phase sets them before it starts), those
// drivers are copied next to their loads instead of bridged. The copies
// stand in the listing as KPE lines, never as bridges; a driver keeps only
// the halves that still have a load; routing is complete and legal; the
// design evaluates like its RTL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route_run_check.h"
#include "support/forwarding_phases.h"
#include "support/model_eval.h"
#include "support/netlist_equiv.h"
#include "support/netlist_eval.h"
#include "support/netlist_fixture.h"
#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;

constexpr int32_t heavy = 9;
constexpr int32_t high_fan_out = 4;  // component loads from which a driver counts as critical

// A duplicated driver as the routing step left it.
struct Source {
    bool kept = false;
    int32_t word = 0;
    std::vector<int32_t> loads;  // per output 1.. (entry 0 unused)
};

class Weighted : public ForwardingPhases {
public:
    int32_t critical = 0;  // drivers whose sinks were weighted
    int32_t most_loads = 0;
    std::map<int32_t, Lib_fpga::Tpos> copies;  // line -> site
    std::map<int32_t, Source> sources;         // the drivers copied
    std::set<int32_t> bridges;
    std::string check;
    NetlistEval eval;
    std::string eval_error;

    void route(const std::string& stem) override {
        Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        const int32_t end = Newnet::component_end();
        for (int32_t l = 1; l < end; ++l)
            if (m.Net->netline(l) != nullptr) m.KPE_array.at(static_cast<size_t>(l)).p_inp_weight.emplace(20, 0);
        for (int32_t l = 1; l < end; ++l) {
            const Caeconst::Tnetline* S = m.Net->netline(l);
            if (S == nullptr || m.KPE_array.at(static_cast<size_t>(l)).special_comp != 0) continue;
            int32_t n = 0;
            walk_fanout(*S, [&](int32_t w) { n += Fpga_utils::line(w) < end ? 1 : 0; });
            most_loads = std::max(most_loads, n);
            if (n < high_fan_out) continue;
            ++critical;
            walk_fanout(*S, [&](int32_t w) {
                const int32_t s = Fpga_utils::line(w), p = w & 0x1FF;
                if (s < end && p >= 1 && p <= 8) (*m.KPE_array.at(static_cast<size_t>(s)).p_inp_weight)[p] = heavy;
            });
        }
        m.max_global_weight = heavy;

        real_->route(stem);

        const int32_t after = Newnet::component_end();
        for (int32_t l = 1; l < after; ++l) {
            if (m.Net->netline(l) == nullptr) continue;
            const Lib_fpga::TKPE_Elem& E = m.KPE_array.at(static_cast<size_t>(l));
            if (E.dupl_of_net > 0) {
                copies[l] = E.place_pos;
                sources[E.dupl_of_net] = source(m, E.dupl_of_net);
            }
            const auto t = static_cast<uint32_t>(m.KPE_type_val(l));
            if ((t >> 30) == 3u && ((t >> 22) & 0x3Fu) == 26u) bridges.insert(l);
        }
        check = check_complete_routing(m, after);
        eval_error = build_model_eval(m, eval);
    }

private:
    static Source source(const Fpga_generic::TFPGA_generic& m, int32_t d) {
        Source r;
        const Caeconst::Tnetline* D = m.Net->netline(d);
        r.kept = D != nullptr;
        if (!r.kept) return r;
        r.word = m.KPE_type_val(d);
        r.loads.assign(2, 0);
        for (size_t i = static_cast<size_t>((*D)[0]) + 3; i < D->size() && (*D)[i] != -4; ++i) {
            if ((*D)[i] == -2) {
                r.loads.push_back(0);
                i += 2;
                continue;
            }
            ++r.loads.back();
        }
        return r;
    }
    template <class F>
    static void walk_fanout(const Caeconst::Tnetline& S, F&& f) {
        for (size_t i = static_cast<size_t>(S[0]) + 3; i < S.size() && S[i] != -4; ++i) {
            if (S[i] == -2) {
                i += 2;
                continue;
            }
            f(S[i]);
        }
    }
};

TEST(DuplicateRun, SpeedModeCopiesTheHighFanOutRegister) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const TempDir dir("duplicate_run");
    const std::string rtl = dir.path() + "/hfo.v";
    {
        std::ofstream f(rtl);
        f << "module hfo(input clk, input s, input t, input [7:0] a, input [7:0] b, output [7:0] q,\n"
             "           output [7:0] r);\n"
             "  reg s_r = 0;\n"
             "  reg t_r = 0;\n"
             "  reg [7:0] q_r = 0;\n"
             "  reg [7:0] r_r = 0;\n"
             "  assign q = q_r;\n"
             "  assign r = r_r;\n"
             "  always @(posedge clk) begin\n"
             "    s_r <= s;\n"
             "    t_r <= t ^ s_r;\n"
             "    q_r <= s_r ? (a ^ b) : (a & b);\n"
             "    r_r <= {a[7:4] ^ {4{s_r}}, b[3:0] | {4{t_r}}} + {q_r[3:0] & {4{s_r}}, r_r[7:4] ^ {4{t_r}}};\n"
             "  end\n"
             "endmodule\n";
    }
    const FlowResult flow = xilinx_flow(rtl, "hfo", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string out = dir.sub("run") + "/hfo";
    Weighted p;
    std::string output;
    int code = -1;
    {
        Console::Capture cap;
        code = Tarnu::program_block({"tarnu", "-i", flow.netlist, "-o", out, "-lib", "auto", "+sp"}, p);
        output = cap.text();
    }
    ASSERT_EQ(code, 0) << log_tail(output);
    EXPECT_GE(p.most_loads, 8);
    ASSERT_GT(p.critical, 0);
    EXPECT_EQ(p.check, "");
    std::string last_stat;
    for (const std::string& l : lines_of(output))
        if (l.rfind("Route statistics:", 0) == 0) last_stat = l;
    EXPECT_NE(last_stat.find("   not routed: 0   "), std::string::npos) << last_stat;

    std::printf("duplicate run: %d critical drivers (most loads %d), %zu copied (%zu lines left), %zu copies, %zu bridges\n",
                p.critical, p.most_loads, p.sources.size(),
                static_cast<size_t>(std::count_if(p.sources.begin(), p.sources.end(),
                                                  [](const auto& e) { return e.second.kept; })),
                p.copies.size(), p.bridges.size());
    // copies were made, and they are listed as KPEs at their sites, never as bridges
    ASSERT_FALSE(p.copies.empty()) << log_tail(output);
    std::set<std::string> listing;
    for (const std::string& l : lines_of(read_file(out + "_00.place"))) listing.insert(l);
    for (const auto& [u, at] : p.copies) {
        const std::string where = std::to_string(u) + " PosX " + std::to_string(at.x) + " PosY " + std::to_string(at.y);
        EXPECT_EQ(listing.count("KPE " + where + "; "), 1u) << where;
        EXPECT_EQ(listing.count("KPE_bridge " + where + ";"), 0u) << where;
        EXPECT_EQ(p.bridges.count(u), 0u) << u;
    }
    // a driver whose loads of one half all went to copies lost that half's function, or its line
    for (const auto& [d, src] : p.sources) {
        if (!src.kept) continue;
        const auto w = static_cast<uint32_t>(src.word);
        bool later = false;
        for (size_t h = 3; h < src.loads.size(); ++h) later = later || src.loads[h] > 0;
        for (size_t h = 1; h <= 2 && h < src.loads.size() && !later; ++h) {
            if (src.loads[h] > 0 || (h == 1 && (w & 0x20000000u) != 0)) continue;
            EXPECT_EQ(w & (h == 1 ? 0xFFFu : 0x0FFF0000u), 0u) << "line " << d << " half " << h << " word " << std::hex << w;
        }
    }

    ASSERT_TRUE(p.eval_error.empty()) << p.eval_error;
    expect_matches_rtl(rtl, "hfo", p.eval, dir.sub("eq"));
}

}  // namespace
