// A compact placement whose routing stalls is placed again without
// compaction instead of stopping the run. The driver's side with a routing
// phase that stalls on request (the bundled counter): the run is made again
// with -c and ends as a run given -c ends, a stall of that run stops it, and
// runs that cannot place more loosely stop at the first stall. Then a real
// design whose compact placement does not route (a wide multiplexer of
// 8,000 KPEs, the select lines' fan-out packed into one region): it routes
// placed again, both route checkers pass, and the routed netlist evaluates
// like the RTL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route/fpga_route_lists.h"
#include "route/route_run_check.h"
#include "support/file_digest.h"
#include "support/forwarding_phases.h"
#include "support/model_eval.h"
#include "support/netlist_eval.h"
#include "support/rtl_families.h"
#include "support/run_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

// The routing stalls while the driver may still place again; with
// stall_loose the run placed again stalls too (the router's own stop).
class Stalling : public ForwardingPhases {
public:
    bool stall_loose = false;
    std::vector<bool> allowed;  // may_place_again at each routing call
    std::vector<bool> compact;  // the compaction option at each routing call

    void route(const std::string& stem) override {
        allowed.push_back(Fpga_route::state.may_place_again);
        compact.push_back(Fpga_generic::options._compact);
        if (Fpga_route::state.may_place_again) throw Fpga_route::Place_again{"9 not routed! Congested region: x 1..2, y 3..4"};
        if (stall_loose) Fpga_route::route_stop("FATAL ERROR: 9 not routed!");
        real_->route(stem);
    }
};

struct StallCase {
    const char* name;
    std::vector<std::string> options;
    bool stall_loose;
    int code;
    std::vector<bool> allowed;  // per routing call
    bool placed_again;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class PlaceAgain : public ::testing::TestWithParam<StallCase> {};

std::vector<std::string> counter_args(const std::string& out, const std::vector<std::string>& options) {
    std::vector<std::string> a = {"tarnu", "-i", source_dir() + "/examples/counter.v", "-o", out, "-lib", "xvivado",
                                  "-kvf", source_dir() + "/examples/counter.kvf"};
    a.insert(a.end(), options.begin(), options.end());
    return a;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST_P(PlaceAgain, StalledCompactRoutingIsPlacedAgainOnce) {
    const StallCase& c = GetParam();
    const TempDir dir(std::string("place_again_") + c.name);
    const std::string out = dir.path() + "/counter";
    Stalling phases;
    phases.stall_loose = c.stall_loose;
    Console::Capture cap;
    const int code = Tarnu::program_block(counter_args(out, c.options), phases);
    const std::string text = cap.text();
    EXPECT_EQ(code, c.code) << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    EXPECT_EQ(phases.allowed, c.allowed);
    const std::string warning = "WARNING: the compact placement is too dense to route: placing again without compaction (-c)";
    EXPECT_EQ(count_of(text, warning), c.placed_again ? 1u : 0u);
    EXPECT_EQ(count_of(text, "9 not routed! Congested region: x 1..2, y 3..4"), c.placed_again ? 1u : 0u);
    EXPECT_EQ(count_of(text, "tarnu - Place & Route for Vireon FPGAs"), 1u);
    EXPECT_EQ(count_of(text, "program finished with exit code"), c.code == 0 ? 0u : 1u);
    if (c.placed_again) {
        EXPECT_EQ(phases.compact, (std::vector<bool>{true, false}));
    }
    if (c.code != 0) {
        EXPECT_FALSE(fs::exists(out + "_00.cfg"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Driver, PlaceAgain,
    ::testing::Values(StallCase{"compact", {}, false, 0, {true, false}, true},
                      StallCase{"loose_run_stalls", {}, true, 4, {true, false}, true},
                      StallCase{"no_compaction_given", {"-c"}, true, 4, {false}, false},
                      StallCase{"place_box_given", {"-pB:1,1,60,60"}, true, 4, {false}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file's text without its date lines ("# 2026-12-17 22:22:47", the SDF's
// DATE) and the lines file_digest leaves out, as a digest.
std::string dated_digest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "missing";
    std::string kept, line;
    while (std::getline(in, line)) {
        const bool date = (line.size() == 21 && line.starts_with("# ") && line[6] == '-' && line[9] == '-' &&
                           line[15] == ':' && line[18] == ':') ||
                          line.find("(DATE \"") != std::string::npos;
        if (!date) kept += line + '\n';
    }
    return text_digest(kept);
}

// The run placed again writes what a run given -c writes (in one folder:
// the files name their path).
TEST(PlaceAgainFiles, EqualTheFilesOfARunGivenNoCompaction) {
    const TempDir dir("place_again_files");
    const std::string out = dir.path() + "/counter";
    Console::Capture cap;
    ForwardingPhases plain;
    ASSERT_EQ(Tarnu::program_block(counter_args(out, {"-c"}), plain), 0);
    std::vector<std::pair<std::string, std::string>> given;
    for (const auto& e : fs::directory_iterator(dir.path()))
        given.emplace_back(e.path().string(), dated_digest(e.path().string()));
    for (const auto& [path, digest] : given) fs::remove(path);
    Stalling phases;
    ASSERT_EQ(Tarnu::program_block(counter_args(out, {}), phases), 0);
    for (const auto& [path, digest] : given) EXPECT_EQ(dated_digest(path), digest) << path;
    EXPECT_GE(given.size(), 10u);
}

// The real phases; the route checker after the routing step, for each run
// of the program, and on the device as written (the skew repairs route
// again in between): the checker once more and an evaluator of it.
class Checked : public ForwardingPhases {
public:
    int routings = 0;
    std::string check, written_check;
    NetlistEval eval;
    std::string eval_error;

    void route(const std::string& stem) override {
        real_->route(stem);
        ++routings;
        check = check_complete_routing(*Tarnu::state.FPGA, Newnet::component_end());
    }
    void netlist(const std::string& stem) override {
        const Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        written_check = check_complete_routing(m, Newnet::component_end());
        eval_error = build_model_eval(m, eval);
        real_->netlist(stem);
    }
};

// Twenty readers of a 32-word register chain: the compact box packs their
// select logic into a region whose switch boxes cannot carry it. (Icarus
// takes minutes on either netlist form of 10,000 cells: the routed netlist
// is evaluated instead.)
TEST(PlaceAgainDesign, WideMultiplexerRoutesPlacedAgain_8000) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("place_again_widemux");
    const std::string rtl = dir.path() + "/widemux.v";
    std::ofstream(rtl) << widemux_rtl(20);
    const FlowResult flow = xilinx_flow(rtl, "widemux", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string out = dir.sub("run") + "/widemux";
    Checked phases;
    Console::Capture cap;
    const int code = Tarnu::program_block({"tarnu", "-i", flow.netlist, "-o", out, "-lib", "auto"}, phases);
    const std::string text = cap.text();
    ASSERT_EQ(code, 0) << log_tail(text);
    const size_t again = text.find("placing again without compaction (-c)");
    ASSERT_NE(again, std::string::npos);
    EXPECT_EQ(count_of(text, "placing again without compaction (-c)"), 1u);
    // its rip-up passes stop gaining from the fifteenth on: the compact run
    // is given up there, not after the deepest passes have had their turn
    EXPECT_LE(count_of(text.substr(0, again), "\nmode:"), 16u) << log_tail(text.substr(0, again));
    // the stalled run stops in routing, before the route checker's turn
    EXPECT_EQ(phases.routings, 1);
    EXPECT_EQ(phases.check, "");
    EXPECT_EQ(phases.written_check, "");
    bool checked = false;
    std::string faults;
    for (const auto& fault : check_run_files(out + "_00", &checked)) faults += fault + "\n";
    EXPECT_TRUE(checked);
    EXPECT_EQ(faults, "");
    ASSERT_TRUE(phases.eval_error.empty()) << phases.eval_error;
    expect_matches_rtl(rtl, "widemux", phases.eval, dir.sub("eq"), 3);
}

}  // namespace
