// The outputs written after the skew repair loop show the design as the
// repairs left it. A 16-bit processor of over a thousand KPEs runs in process under
// device delay data whose repair threshold lies above the hold margins of
// its short paths, so the loop makes many repairs, moving and inserting
// elements and routing connections again. Afterwards the configuration
// stream, read back by the independent decoder, holds no routing bit (a long
// line's drive among them) that no connection record of the final timing step
// explains, and every site of the placement listing is the element's site
// in that step's CDF file, not the one it had before the repairs.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "delay_gen.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "support/cdf_reader.h"
#include "support/cfg_check.h"
#include "support/cfg_decode.h"
#include "support/forwarding_phases.h"
#include "support/function_check.h"
#include "support/route_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"
#include "timing/fpga_sdf.h"

namespace {

using namespace TestSupport;

std::string fixture(const std::string& name) { return source_dir() + "/tests/fixtures/options/" + name + ".v"; }

// The sites of the elements: line -> (x, y).
using Sites = std::map<int32_t, std::pair<int32_t, int32_t>>;

Sites sites_now() {
    Sites s;
    const auto& m = *Tarnu::state.FPGA;
    for (int32_t L = 1; L < Newnet::component_end(); ++L)
        if (m.Net->netline(L) != nullptr && static_cast<size_t>(L) < m.KPE_array.size())
            s[L] = {m.KPE_array[static_cast<size_t>(L)].place_pos.x, m.KPE_array[static_cast<size_t>(L)].place_pos.y};
    return s;
}

// The phases of the run under data that hand short paths to the repairs;
// the sites after routing and the route check after the last repair are kept.
class Repaired : public ForwardingPhases {
public:
    std::shared_ptr<const Lib_fpga::Tdel_all_rec> data;
    Sites after_routing;
    int32_t repair_calls = 0;
    std::vector<int32_t> counts;  // skew paths of every analysis before the final one
    std::string route_faults;

    void timing_create() override {
        Lib_fpga::state.Pdel_file = data;
        real_->timing_create();
    }
    void route(const std::string& stem) override {
        real_->route(stem);
        after_routing = sites_now();
    }
    int32_t timing_run(const std::string& stem, bool final) override {
        if (final) {
            RouteCheckOptions o;
            o.lines_end = Newnet::component_end();
            o.max_free_cnt = Fpga_route::state.max_free_cnt;
            o.complete = true;
            route_faults = check_routes(*Tarnu::state.FPGA, o);
        }
        const int32_t n = real_->timing_run(stem, final);
        if (!final) counts.push_back(n);
        return n;
    }
    void route_clk_skew() override { ++repair_calls, real_->route_clk_skew(); }
    void route_clk_skew_CP(int32_t k) override { ++repair_calls, real_->route_clk_skew_CP(k); }
    void reposition_clk_skew() override { ++repair_calls, real_->reposition_clk_skew(); }
    void route_data_skew() override { ++repair_calls, real_->route_data_skew(); }
    void insert_KPEs_skew() override { ++repair_calls, real_->insert_KPEs_skew(); }
};

// "KPE 12 PosX 3 PosY 4; ..." and the IO cell lines: line -> site.
Sites read_listing(const std::string& text) {
    Sites s;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (l.empty() || l[0] == '#' || l.rfind("KPE_bridge ", 0) == 0) continue;
        char kind[16] = {};
        int line = 0, x = 0, y = 0;
        if (std::sscanf(l.c_str(), "%15s %d PosX %d PosY %d;", kind, &line, &x, &y) == 4) s[line] = {x, y};
    }
    return s;
}

std::string joined(const std::vector<std::string>& v, size_t max = 30) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < max; ++i) s += v[i] + "\n";
    if (v.size() > max) s += "... " + std::to_string(v.size() - max) + " more\n";
    return s;
}

TEST(SkewLoopOutputs, ConfigurationAndListingShowTheRepairedDesign) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("skew_outputs");
    const FlowResult flow = xilinx_flow(fixture("cpu16"), "cpu16", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);

    Repaired phases;
    {
        auto rec = std::make_shared<Lib_fpga::Tdel_all_rec>();
        Delay_gen::fill_device(*rec, 2, 3);
        Delay_gen::set_repair_threshold(*rec, 900);
        phases.data = std::move(rec);
    }
    const std::string stem = dir.sub("run") + "/cpu16";
    Console::Capture cap;
    // the normal netlist form carries the KPE words the checker compares;
    // without power reduction every routing bit needs a connection record
    const int code =
        Tarnu::program_block({"tarnu", "-i", flow.netlist, "-o", stem, "-lib", "auto", "-fs", "-pr"}, phases);
    const std::string out = cap.text();
    ASSERT_EQ(code, 0) << log_tail(out);
    EXPECT_EQ(phases.route_faults, "");
    std::printf("repair calls %d, skew paths", phases.repair_calls);
    for (int32_t n : phases.counts) std::printf(" %d", n);
    std::printf("\n");
    ASSERT_GE(phases.repair_calls, 5) << "the design needs no repair loop";

    CdfFile cdf;
    std::string error;
    ASSERT_TRUE(read_cdf(stem + "_00.cdf", cdf, error)) << error;

    // the listing: every element at its final site; the repairs moved some
    const Sites listed = read_listing(read_text_file(stem + "_00.place"));
    Sites final_sites;
    for (const CdfSite& s : cdf.sites)
        for (const int32_t L : {s.layer1, s.layer2})
            if (L > 0) final_sites[L] = {s.x, s.y};
    std::vector<std::string> stale;
    int32_t moved = 0, compared = 0;
    for (const auto& [L, at] : final_sites) {
        const auto it = listed.find(L);
        if (it == listed.end()) {
            stale.push_back("line " + std::to_string(L) + " is not listed");
            continue;
        }
        ++compared;
        if (it->second != at)
            stale.push_back("line " + std::to_string(L) + " listed at x" + std::to_string(it->second.first) + "y" +
                            std::to_string(it->second.second) + ", stands at x" + std::to_string(at.first) + "y" +
                            std::to_string(at.second));
        const auto before = phases.after_routing.find(L);
        if (before == phases.after_routing.end() || before->second != at) ++moved;
    }
    EXPECT_TRUE(stale.empty()) << joined(stale);
    EXPECT_GT(compared, 1000);
    EXPECT_GT(moved, 0) << "no repair moved or inserted an element";

    // the configuration: every routing bit explained by a connection record
    const std::vector<uint8_t> bits = read_bytes(stem + "_00.cfg.bit");
    const CfgDecoded d = decode_cfg(bits, {}, 0);
    std::vector<std::string> findings = d.errors;
    for (const std::string& f : check_cfg_text(read_text_file(stem + "_00.cfg"), bits, d, 0))
        findings.push_back("text: " + f);
    EXPECT_TRUE(findings.empty()) << joined(findings);
    CfgCheckOptions co;
    co.only_routed = true;
    CfgCheckStats st;
    const auto image = check_cfg_image(d, read_netlist_cfg(read_text_file(stem + "_00.v")), cdf, co, &st);
    EXPECT_TRUE(image.empty()) << joined(image);
    EXPECT_GT(st.drives, 0) << "no long line drives: the check proves nothing about drive bits";
    EXPECT_GT(st.switch_boxes, 0);
}

}  // namespace
