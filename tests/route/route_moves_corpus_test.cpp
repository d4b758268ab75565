// The outlier and fan-out moves over the corpus: every design of
// tests/designs runs through the program (-lib auto, default options) once
// with the moves and once without them; over the corpus the moves must not
// raise the number of bridges the step machine inserts. Both numbers are
// printed per design.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chip/fpga_generic_moves.h"
#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/caeconst.h"
#include "support/forwarding_phases.h"
#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;

struct Bridges {
    int code = -1;
    bool routed = false;
    long long inserted = -1;
    std::string output;
};

Bridges run(const std::string& netlist, const std::string& out, bool moves) {
    RouteOnly phases(moves);
    Bridges b;
    Console::Capture cap;
    b.code = Tarnu::program_block({"tarnu", "-i", netlist, "-o", out, "-lib", "auto"}, phases);
    b.output = cap.text();
    b.routed = phases.routed;
    const std::string key = "Number of Bridges to insert: ";
    for (const std::string& l : lines_of(b.output))
        if (l.rfind(key, 0) == 0) b.inserted = std::strtoll(l.c_str() + key.size(), nullptr, 10);
    return b;
}

// The corpus total decides: a driver whose sinks sit in several input
// classes may trade one bridge for another, so one design can end a bridge
// higher while the corpus as a whole needs far fewer.
TEST(MovesCorpus, MovesDoNotAddBridgesOverTheCorpus) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    long long total_with = 0, total_without = 0;
    for (const char* d : {"counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu", "mux_tree",
                          "lfsr_crc", "regfile", "latch_user", "hier_clock", "bram_delay", "bram_rom"}) {
        SCOPED_TRACE(d);
        const TempDir dir(std::string("moves_corpus_") + d);
        const FlowResult flow = xilinx_flow(corpus_design(d), d, dir.sub("yosys"));
        ASSERT_TRUE(flow.ok) << log_tail(flow.log);
        const Bridges with = run(flow.netlist, dir.sub("with") + "/" + d, true);
        const Bridges without = run(flow.netlist, dir.sub("without") + "/" + d, false);
        for (const Bridges* b : {&with, &without}) {
            ASSERT_TRUE(b->routed) << log_tail(b->output);
            ASSERT_EQ(b->code, 0) << log_tail(b->output);
            ASSERT_GE(b->inserted, 0) << log_tail(b->output);
        }
        std::printf("moves corpus %s: bridges with moves %lld, without %lld\n", d, with.inserted, without.inserted);
        total_with += with.inserted;
        total_without += without.inserted;
    }
    std::printf("moves corpus total: bridges with moves %lld, without %lld\n", total_with, total_without);
    EXPECT_LE(total_with, total_without);
}

}  // namespace
