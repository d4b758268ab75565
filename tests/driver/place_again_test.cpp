// A compact placement whose routing stalls is placed again without
// compaction instead of stopping the run. The driver's side with a routing
// phase that stalls on request (the bundled counter): the run is made again
// with -c and ends as a run given -c ends, a stall of that run stops it, and
// runs that cannot place more loosely stop at the first stall. Then a real
// design whose compact placement does not route (a wide multiplexer of
// 8,000 KPEs, the select lines' fan-out packed into one region): it routes
// placed again, the file route checker passes, and its netlist simulates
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
#include "route/fpga_route.h"
#include "route/fpga_route_lists.h"
#include "support/file_digest.h"
#include "support/forwarding_phases.h"
#include "support/function_check.h"
#include "support/rtl_families.h"
#include "support/run_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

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
        given.emplace_back(e.path().string(), file_digest(e.path().string()));
    for (const auto& [path, digest] : given) fs::remove(path);
    Stalling phases;
    ASSERT_EQ(Tarnu::program_block(counter_args(out, {}), phases), 0);
    for (const auto& [path, digest] : given) EXPECT_EQ(file_digest(path), digest) << path;
    EXPECT_GE(given.size(), 10u);
}

// Twenty readers of a 32-word register chain: the compact box packs their
// select logic into a region whose switch boxes cannot carry it.
TEST(PlaceAgainDesign, WideMultiplexerRoutesPlacedAgain_8000) {
    const TempDir dir("place_again_widemux");
    FunctionCase c;
    c.rtl = dir.path() + "/widemux.v";
    std::ofstream(c.rtl) << widemux_rtl(20);
    c.top = "widemux";
    // the normal form of 10,000 cells takes Icarus minutes
    c.forms = {NetlistForm::Fast};
    c.cycles = 300;
    // the register chain is unknown until the enable has shifted it full
    c.min_defined = 0.5;
    const FunctionResult r = check_function(c, dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    EXPECT_TRUE(r.equal()) << r.report();
    ASSERT_EQ(r.forms.size(), 1u);
    const FormResult& f = r.forms[0];
    EXPECT_EQ(count_of(f.output, "placing again without compaction (-c)"), 1u);
    ASSERT_EQ(f.exit_code, 0);
    const std::string stem = f.netlist.substr(0, f.netlist.size() - 2);
    bool checked = false;
    std::string faults;
    for (const auto& fault : check_run_files(stem, &checked)) faults += fault + "\n";
    EXPECT_TRUE(checked);
    EXPECT_EQ(faults, "");
}

}  // namespace
