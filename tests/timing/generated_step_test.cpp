// The timing step over a generated placed design that the router has routed
// in its run order: short connections between neighbours and one clock net
// of more than a hundred sinks, so that the connection index and the
// route-tail cache are used. Every used switch-box multiplexer is configured
// by some walk, so the step ends normally; a second step finds every setting
// as the first left it and gives the same delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "common/fpga_utils.h"
#include "netlist/newnet.h"
#include "common/outerror.h"
#include "common/outfiles.h"
#include "netlist/save_cdf.h"
#include "output/verilog.h"
#include "route/route_passes_fixture.h"
#include "support/temp_dir.h"
#include "tagged_delays.h"

namespace {

using namespace TestSupport;

constexpr int32_t comb = kpe(2, 0), reg = kpe(2, 1);

struct GeneratedStep : PassesTest {
    std::unique_ptr<Fpga_sdf::TFPGA_sdf> sdf;
    TempDir dir{"generated"};
    Lib_fpga::T_STA_inp_arr skew = Lib_fpga::T_STA_inp_arr(1), clk = Lib_fpga::T_STA_inp_arr(1),
                            io = Lib_fpga::T_STA_inp_arr(1);
    int32_t cells = 0, clock = 0;

    void SetUp() override {
        PassesTest::SetUp();
        TestSupport::reset_timing_units(true);
        // the final analysis writes its path list beside the output
        Fpga_generic::state.output_file_path = dir.path() + "/";
        Fpga_generic::state.output_file_name = "out";
    }
    void TearDown() override {
        sdf.reset();
        TestSupport::reset_timing_units(false);
        PassesTest::TearDown();
    }

    // n cells on 60% of a square block; each takes two to five inputs from
    // cells within three sites (pins by the driver's place in its 2 x 2
    // group), every third one is a register on the clock net.
    void build(int32_t n) {
        std::mt19937 rng(7);
        const int32_t w = static_cast<int32_t>(std::ceil(std::sqrt(n / 0.6)));
        const int32_t x0 = 1 + (160 - w) / 2, y0 = 1 + (128 - w) / 2;
        std::vector<Tpos> sites;
        for (int32_t x = x0; x < x0 + w; ++x)
            for (int32_t y = y0; y < y0 + w; ++y) sites.push_back({x, y});
        std::shuffle(sites.begin(), sites.end(), rng);
        std::map<int32_t, LineDesc> lines;
        std::map<int32_t, Tpos> at;
        std::map<std::pair<int32_t, int32_t>, int32_t> grid;
        for (int32_t l = 1; l <= n; ++l) {
            at[l] = sites[static_cast<size_t>(l - 1)];
            grid[{at[l].x, at[l].y}] = l;
        }
        clock = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
        std::vector<Conn> conns;
        for (int32_t s = 1; s <= n; ++s) {
            const bool is_reg = s % 3 == 0 && s != clock;
            lines[s] = {is_reg ? reg : comb, 10, 1};
            std::set<int32_t> used;
            const int32_t k = 2 + static_cast<int32_t>(rng() % 4);
            for (int32_t tries = 0, got = 0; got < k && tries < 40; ++tries) {
                const int32_t x = at[s].x + static_cast<int32_t>(rng() % 7) - 3;
                const int32_t y = at[s].y + static_cast<int32_t>(rng() % 7) - 3;
                const auto d = grid.find({x, y});
                if (d == grid.end() || d->second == s) continue;
                const int32_t g = 1 + (x % 2 == 0 ? 2 : 0) + (y % 2 == 0 ? 1 : 0);
                const int32_t pin = !used.count(g) ? g : !used.count(g + 4) ? g + 4 : 0;
                if (pin == 0) continue;
                used.insert(pin);
                conns.push_back({d->second, 1, s, pin});
                ++got;
            }
            if (is_reg) conns.push_back({clock, 1, s, 9});
        }
        cells = n;
        start_placed(lines, conns, at);
        model->Calc_FO_FI();
        const Run r = route_all();
        ASSERT_EQ(r.code, -1) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
        ASSERT_EQ(R().count_unrouted(), 0);
        sdf = std::make_unique<Fpga_sdf::TFPGA_sdf>(Fpga_generic::PTFPGA_generic(&model));
    }
    int step(bool final, std::string& out) {
        Console::Capture cap;
        int code = 0;
        try {
            sdf->sdf(dir.path() + "/out_00", skew, clk, io, final);
        } catch (const Caeconst::Stop& s) {
            code = s.code;
        }
        out = cap.text();
        return code;
    }
    // Delay and parity of every connected input of every cell.
    std::vector<std::string> delays() {
        std::vector<std::string> v;
        for (int32_t l = 1; l <= cells; ++l) {
            const auto& a = rec(l).p_inp_arr;
            const Caeconst::Tnetline& S = *model->Net->netline(l);
            for (size_t p = 1; p < a.size() && p <= static_cast<size_t>(S[0]); ++p)
                if (!Newnet::is_open_or_const(S[p]))
                    v.push_back(std::to_string(l) + "/" + std::to_string(p) + " " + std::to_string(a[p].del.rise[1]) +
                            " " + std::to_string(a[p].del.fall[1]) + " " + std::to_string(a[p].inv));
        }
        return v;
    }
    static std::string tail(const std::string& s) { return s.substr(s.size() > 1500 ? s.size() - 1500 : 0); }
};

TEST_F(GeneratedStep, EveryUsedSwitchBoxIsConfiguredAndASecondStepAgrees) {
    build(360);
    ASSERT_GT(model->FO(clock, 1), 100);
    ASSERT_GT(rec(clock).p_route_mux_arr[1][0].x, 100);
    std::string out;
    ASSERT_EQ(step(false, out), 0) << tail(out);
    // the clock net's tails were cached and its index built
    EXPECT_TRUE(rec(clock).fast_route_entry);
    const std::vector<std::string> first = delays();
    // every routed input has a delay
    size_t zero = 0;
    for (const std::string& d : first) zero += d.find(" 0 0 ") != std::string::npos;
    EXPECT_EQ(zero, 0u);
    ASSERT_EQ(step(true, out), 0) << tail(out);
    EXPECT_EQ(delays(), first);
}

// An element whose inputs were never counted gets no cell, so nothing walks
// its routes, and the check at the end of the step finds them unconfigured.
TEST_F(GeneratedStep, UncountedFanInLeavesItsRoutesUnconfigured) {
    build(360);
    for (int32_t l = 1; l <= cells; ++l) rec(l).FI = 0;
    std::string out;
    ASSERT_EQ(step(false, out), 5);
    EXPECT_NE(out.find("\nattr: "), std::string::npos) << tail(out);
    EXPECT_NE(out.find("\noutline: "), std::string::npos) << tail(out);
}

}  // namespace
