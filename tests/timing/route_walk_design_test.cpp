// Every connection of a few small routed designs (Yosys's Xilinx flow, then
// the program up to its routing step) walked as the timing step walks it:
// no walk raises an error flag or stops the run, and a second walk in a new
// step gives the same element lists and leaves every multiplexer setting as
// the first left it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_fabric.h"
#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "support/forwarding_phases.h"
#include "support/netlist_state.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"
#include "tagged_delays.h"
#include "timing/fpga_sdf.h"

namespace {

using namespace TestSupport;

// The walked connections of one step: per connection its element list as text.
struct Step {
    std::vector<std::string> lists;
    // One line per connection that stopped the run or raised an error flag, so an empty string
    // means the whole step passed.
    std::string failures;
    int32_t elements = 0;
};

// Compared with special_comp of the sink's entry in KPE_array; walk_all passes over sinks of other
// kinds.
bool walked_kind(int32_t k) { return k == 0 || k == 1 || k == 2 || k == 4 || k == 5 || k == 11; }

// Takes the place of one timing step: each connected sink pin is walked on its own, through state
// shared by all walks, and its element list is kept as text. Lists are appended in order of
// component and pin, so two steps over the same routing can be compared position by position.
Step walk_all(Fpga_sdf::TFPGA_sdf& sdf, Fpga_generic::TFPGA_generic& m) {
    Step s;
    auto& st = Fpga_sdf::state;
    sdf.reset_route_cache();
    const int32_t end = Newnet::component_end();
    for (int32_t n = 1; n < end; ++n) {
        const Caeconst::Tnetline* S = m.Net->netline(n);
        const auto& E = m.KPE_array.at(static_cast<size_t>(n));
        if (S == nullptr || E.FI == 0 || !walked_kind(E.special_comp)) continue;
        // Entry 0 of a netline holds the number of pins; the references follow from 1.
        for (int32_t p = 1; p <= (*S)[0]; ++p) {
            const int32_t ref = (*S)[static_cast<size_t>(p)];
            if (Newnet::is_open_or_const(ref)) continue;
            // The element list and the flags below belong to one connection at a time, so they are
            // reset before each walk; otherwise elements of the previous pin could end up in this
            // one's text.
            sdf.clear_del_arr();
            st.end_add_del_arr = false;
            st.is_CP_line = false;
            // The low nine bits of a reference are the pin, so pins range from 0 to 511.
            st.from_net = Lib_fpga::Tnet{Fpga_utils::line(ref), Fpga_utils::Pin(ref & 511)};
            st.to_net = Lib_fpga::Tnet{n, p};
            st.cur_plane = p;
            const std::string con = std::to_string(st.from_net[0]) + "_" + std::to_string(st.from_net[1]) + " -> " +
                                    std::to_string(n) + "/" + std::to_string(p);
            Console::Capture cap;
            // stop_code gives -1 when nothing stopped the run. Both calls are inside it, so a stop
            // while the delay is being written is reported for this connection too.
            const int code = stop_code([&] {
                sdf.route_walk(n, p, E.place_pos.x, E.place_pos.y);
                Lib_fpga::Tin_delay d;
                sdf.write_del_con(st.from_net, st.to_net, st.con, "I", d, false);
            });
            if (code != -1 || st.error != 0)
                s.failures += con + ": exit " + std::to_string(code) + " flags " + std::to_string(st.error) + " " +
                              cap.text() + "\n";
            std::string text = con + ":";
            // Slot 0 of del_arr is no element: its rise[0] carries the count, and the elements
            // occupy 1 to k.
            const int32_t k = st.del_arr[0].val.rise[0];
            s.elements += k;
            for (int32_t i = 1; i <= k; ++i) {
                const auto& e = st.del_arr[static_cast<size_t>(i)];
                text += " " + e.name.str() + "/" + std::to_string(e.conf_mux) + "@" + std::to_string(e.x) + ":" +
                        std::to_string(e.y) + "p" + std::to_string(e.plane) + "x" + std::to_string(e.cnt);
            }
            // Failing connections are listed too, which keeps both steps' lists aligned.
            s.lists.push_back(text);
        }
    }
    sdf.apply_bridge_inversions();
    // Empties the registered route indexes, so the next step builds its own instead of relying on
    // these.
    sdf.Clear_hash_arr();
    return s;
}

// Every setting of the fabric tables.
template <class G, class F>
void each_cell(const G& g, F f) {
    // Both bounds are inclusive, and the fixed order gives each setting the same position in every
    // snapshot.
    for (int32_t x = g.lo_x(); x <= g.hi_x(); ++x)
        for (int32_t y = g.lo_y(); y <= g.hi_y(); ++y) f(g(x, y));
}
std::vector<int32_t> settings() {
    std::vector<int32_t> v;
    const auto& f = Fpga_generic::state.fabric;
    each_cell(f.nets_SB_arr, [&](const auto& cell) {
        for (const auto& plane : cell)
            for (const auto& r : plane) v.insert(v.end(), {r.conf_sb_mux, r.conf_sb_drive});
    });
    each_cell(f.KPE_inp_pos, [&](const auto& cell) {
        for (const auto& r : cell.inp) v.push_back(r.conf_i_mux);
    });
    each_cell(f.KPE_OUTMUX_arr, [&](const auto& cell) {
        for (const auto& r : cell.rec) v.push_back(r.conf_out_mux);
    });
    return v;
}

// Hooks into the program's routing phase, where the routed fabric is still held in Tarnu::state,
// and keeps the results for the test to check after the program has ended.
class WalkAfterRoute : public ForwardingPhases {
public:
    bool routed = false;
    Step first, second;
    bool same_settings = false;

    void route(const std::string& stem) override {
        real_->route(stem);
        routed = true;
        if (!Lib_fpga::state.Pdel_file) Lib_fpga::state.Pdel_file = tagged_delay_data();
        Fpga_sdf::TFPGA_sdf sdf(Fpga_generic::PTFPGA_generic(&Tarnu::state.FPGA));
        first = walk_all(sdf, *Tarnu::state.FPGA);
        // Taken after the first walk, because walking itself fills in multiplexer settings; only
        // the second walk must leave them alone.
        const auto set = settings();
        second = walk_all(sdf, *Tarnu::state.FPGA);
        same_settings = set == settings();
    }
};

class RouteWalkDesigns : public ::testing::TestWithParam<std::string> {};

TEST_P(RouteWalkDesigns, EveryConnectionWalksCleanlyAndRepeats) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string& name = GetParam();
    const TempDir dir("route_walk_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    WalkAfterRoute phases;
    Console::Capture cap;
    const int code = Tarnu::program_block({"tarnu", "-i", flow.netlist, "-o", dir.sub("run") + "/" + name, "-lib", "auto"},
                                          phases);
    ASSERT_EQ(code, 0) << log_tail(cap.text());
    // Without this, a run that never reached routing would leave both steps empty, and the
    // comparisons below would pass on nothing.
    ASSERT_TRUE(phases.routed);
    EXPECT_EQ(phases.first.failures, "");
    EXPECT_GT(phases.first.lists.size(), 10u);
    EXPECT_GT(phases.first.elements, 0);
    // routed connections pass switch boxes and input multiplexers
    int32_t boxes = 0, inputs = 0;
    for (const std::string& l : phases.first.lists) {
        // Counts connections, not elements: a list with three boxes adds 1. The leading space ties
        // the match to the start of an element name.
        boxes += l.find(" sb_") != std::string::npos ? 1 : 0;
        inputs += l.find(" in") != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(boxes, 0);
    EXPECT_GT(inputs, 0);
    std::printf("%s: %zu connections, %d elements, %d through switch boxes\n", name.c_str(), phases.first.lists.size(),
                phases.first.elements, boxes);
    EXPECT_EQ(phases.second.failures, "");
    EXPECT_EQ(phases.first.lists, phases.second.lists);
    EXPECT_TRUE(phases.same_settings);
}

// Each value serves as design name, part of the directory name and test name suffix, so it has to
// be valid in all three.
INSTANTIATE_TEST_SUITE_P(Designs, RouteWalkDesigns, ::testing::Values("counter", "adder8", "mux_tree", "bram_rom", "alu", "lfsr_crc"),
                         [](const auto& info) { return info.param; });

}  // namespace
