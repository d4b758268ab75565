// Placement quality on designs the placer's work shows on: a few hundred
// registers in rings, a grid and chained counters, with six pads, so that
// the wire length is the logic's own and not that of nets to fixed pads.
// The half-perimeter length of the placement CDF's nets must stay within a
// bound set from what the placer reaches today, well below the mean of
// random permutations of the same sites (on the rings and the counters a
// placement left as the first solves and legalisations make it, without the
// place/cut loops, does not meet it).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "chip/fpga_generic_options.h"
#include "driver/fpga_main.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "support/cdf_reader.h"
#include "support/design_families.h"
#include "support/forwarding_phases.h"
#include "support/placed_facts.h"
#include "support/placement_check.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

using namespace TestSupport;

namespace {

using families_detail::Writer;
using families_detail::lut_init;

// Inputs clk, rst, en and seed; the registers XOR-reduced into two outputs.
struct Frame {
    Writer w;
    std::string clk, rst, en, seed;
    explicit Frame(const std::string& top) : w(top) {
        clk = w.clock("clk");
        rst = w.input("rst", 1)[0];
        en = w.input("en", 1)[0];
        seed = w.input("seed", 1)[0];
    }
    std::string finish(const std::vector<std::string>& regs) {
        w.output("q", w.reduce_xor(regs, 2));
        return w.text();
    }
};

// rings of length bits: each bit the next one's, the first the XOR of the
// last and two taps and the seed
std::string rings(int count, int length) {
    Frame f("rings");
    std::vector<std::string> all;
    for (int r = 0; r < count; ++r) {
        const auto q = f.w.bus("r" + std::to_string(r), length);
        const auto at = [&](int k) { return q[static_cast<size_t>(k)]; };
        const std::string fb =
            f.w.lut({at(length - 1), at(length / 3 + r % 3), at(2 * length / 3), f.seed}, 0x6996);
        f.w.ff("FDRE", f.clk, f.en, fb, f.rst, at(0));
        for (int k = 1; k < length; ++k) f.w.ff("FDRE", f.clk, f.en, at(k - 1), f.rst, at(k));
        all.insert(all.end(), q.begin(), q.end());
    }
    return f.finish(all);
}

// an n x n cellular automaton: each cell a register on a function of itself
// and its four neighbours (the seed beyond the edge)
std::string grid(int n) {
    Frame f("grid");
    std::vector<std::vector<std::string>> q;
    for (int i = 0; i < n; ++i) q.push_back(f.w.bus("g" + std::to_string(i), n));
    const auto cell = [&](int i, int j) {
        return i < 0 || j < 0 || i >= n || j >= n ? f.seed : q[static_cast<size_t>(i)][static_cast<size_t>(j)];
    };
    std::vector<std::string> all;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const std::string d = f.w.lut({cell(i, j), cell(i - 1, j), cell(i + 1, j), cell(i, j - 1), cell(i, j + 1)},
                                          lut_init(static_cast<uint64_t>(i * n + j), 5));
            f.w.ff("FDRE", f.clk, f.en, d, f.rst, cell(i, j));
            all.push_back(cell(i, j));
        }
    return f.finish(all);
}

// 8-bit counters in a chain: each counts when the one before it wraps
std::string counters(int count) {
    Frame f("counters");
    std::vector<std::string> all;
    std::string enable = f.en;
    for (int c = 0; c < count; ++c) {
        const auto q = f.w.bus("c" + std::to_string(c), 8);
        const auto sum = f.w.wires(8);
        const std::string inv = f.w.wire();
        f.w.cell("INV", "", {{"I", q[0]}, {"O", inv}});
        const std::string co = f.w.carry4("1'h0", {"1'h1", "1'h0", "1'h0", "1'h0"}, {inv, q[1], q[2], q[3]},
                                          {sum[0], sum[1], sum[2], sum[3]});
        f.w.carry4(co, {"1'h0", "1'h0", "1'h0", "1'h0"}, {q[4], q[5], q[6], q[7]}, {sum[4], sum[5], sum[6], sum[7]});
        for (size_t b = 0; b < 8; ++b) f.w.ff("FDRE", f.clk, enable, sum[b], f.rst, q[b]);
        // all ones and enabled: the next one counts
        const std::string low = f.w.lut({q[0], q[1], q[2], q[3], enable}, uint64_t{1} << 31);
        enable = f.w.lut({q[4], q[5], q[6], q[7], low}, uint64_t{1} << 31);
        all.insert(all.end(), q.begin(), q.end());
    }
    return f.finish(all);
}

// The real phases up to the placement; the sites fixed before it and the
// facts of the placed netlist are taken for the check.
class Placed : public PhasesUntil {
public:
    Placed() : PhasesUntil(Last::place) {}
    PlacementFacts facts;
    void place(const std::string& stem) override { facts = place_taking_facts(*real_, stem); }
};

struct Case {
    std::string name;
    std::string (*make)();
    // the placement's share of the random mean at most: what the placer
    // reaches today plus about 0.01
    double bound;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PlaceQuality : public ::testing::TestWithParam<Case> {};

TEST_P(PlaceQuality, WireLengthWellBelowRandom) {
    const Case& c = GetParam();
    const TempDir dir("place_quality_" + c.name);
    const std::string input = dir.path() + "/" + c.name + ".v";
    std::ofstream(input, std::ios::binary) << c.make();
    const std::string stem = dir.path() + "/" + c.name;
    Placed phases;
    int code = -1;
    std::string output;
    {
        Console::Capture cap;
        code = Tarnu::program_block({"tarnu", "-i", input, "-o", stem, "-lib", "auto", "-A", "1"}, phases);
        output = cap.text();
    }
    ASSERT_EQ(code, 0) << log_tail(output);

    CdfFile cdf;
    std::string error;
    ASSERT_TRUE(read_cdf(stem + "_00pre.cdf", cdf, error)) << error;
    for (const auto& f : check_placement(cdf, phases.facts)) ADD_FAILURE() << f;
    const WireLength w = wire_length(cdf, phases.facts);
    ASSERT_GT(w.random, 0);
    ASSERT_GE(w.movable, 100) << "too few movable sites to tell a placement from a shuffle";
    const double ratio = w.placed / w.random;
    std::printf("wire length %s: placed %.0f random %.0f ratio %.3f (%d movable sites)\n", c.name.c_str(), w.placed,
                w.random, ratio, w.movable);
    EXPECT_LE(ratio, c.bound) << "placed " << w.placed << " random " << w.random;
}

// Today: rings 0.271, grid 0.232, counters 0.218. Without the place/cut
// loops: 0.295, 0.235 and 0.242; the grid's first solve is already about as
// short as the loop makes it, so there the bound only catches worse faults.
const Case cases[] = {
    {"rings", [] { return rings(12, 24); }, 0.28},
    {"grid", [] { return grid(16); }, 0.24},
    {"counters", [] { return counters(24); }, 0.23},
};

INSTANTIATE_TEST_SUITE_P(Generated, PlaceQuality, ::testing::ValuesIn(cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
