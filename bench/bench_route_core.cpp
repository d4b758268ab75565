// The router's bookkeeping at growing fan-out: one output of 1,000, 10,000
// and 50,000 sinks on device 1 whose routes share trunks is routed connection
// by connection (joined where its net already reaches the sink's input, laid
// multiplexer by multiplexer otherwise, corrected and recorded), then every
// connection is ripped up, in reverse and in laying order. Then connection
// lists of up to 200,000 entries are built and sorted.
//
// usage: bench_route_core [--no-index | --lists]   (the index beside the route lists off; only the lists)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/sort_generic.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route_bench_setup.h"

namespace {

using namespace Route_bench;

// One output of n sinks: the driver at the chip's centre, the sinks two to a
// site over the first n / 4 sites of a shuffled grid, each half with two
// inputs; the second half takes the first one's first input and the input
// whose first alternative plane is the first half's second input.
struct FanOut {
    static constexpr Tpos driver{80, 64};
    Run r;
    int32_t n = 0;

    void build(int32_t sinks, uint32_t seed) {
        std::mt19937 g(seed);
        std::vector<Tpos> sites;
        for (int32_t x = 1; x <= 160; ++x)
            for (int32_t y = 1; y <= 128; ++y)
                if (x != driver.x || y != driver.y) sites.push_back({x, y});
        std::shuffle(sites.begin(), sites.end(), g);
        Builder b;
        b.in.resize(2);
        b.inputs = {0, 0};
        std::vector<Tpos> at = {{}, driver};
        const int32_t pins[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
        int32_t k = 0;
        for (size_t s = 0; k < sinks; ++s) {
            const int32_t p1 = pins[g() % 10];
            int32_t p2 = pins[g() % 10];
            while (p2 == p1 || Fpga_generic::alt_plane[1][static_cast<size_t>(p2)] == p1) p2 = pins[g() % 10];
            const int32_t alt = Fpga_generic::alt_plane[1][static_cast<size_t>(p2)];
            const int32_t half_pins[2][2] = {{p1, p2}, {p1, alt}};
            for (const auto& hp : half_pins) {
                b.in.emplace_back();
                b.inputs.push_back(12);
                at.push_back(sites[s]);
                for (const int32_t p : hp)
                    if (k < sinks) {
                        b.in.back().push_back({1, 1, p});
                        ++k;
                    }
            }
        }
        r.start(b, at);
        n = sinks;
    }

    // The route a router would lay to the sink's input: along the driver's row
    // to the sink's column, then along the column; the trunks are shared.
    static std::vector<std::array<int32_t, 4>> path(Tpos to, int32_t plane) {
        std::vector<std::array<int32_t, 4>> p;
        const int32_t dx = to.x >= driver.x ? 1 : 3, dy = to.y >= driver.y ? 2 : 4;
        const int32_t cx = driver.x + 2 * ((to.x - driver.x) / 2);
        for (int32_t x = driver.x; x != cx; x += (dx == 1 ? 2 : -2)) p.push_back({x, driver.y, plane, dx});
        const int32_t cy = driver.y + 2 * ((to.y - driver.y) / 2);
        for (int32_t y = driver.y; y != cy; y += (dy == 2 ? 2 : -2)) p.push_back({cx, y, plane, dy});
        p.push_back({cx, cy, plane, dy});
        return p;
    }

    // Routes every connection in a shuffled order; returns the order.
    std::vector<int32_t> route_all(uint32_t seed, int32_t& joined) {
        auto& R = *r.router;
        auto& E = r.model->KPE_array[1];
        std::vector<int32_t> order(static_cast<size_t>(n));
        for (int32_t c = 1; c <= n; ++c) order[static_cast<size_t>(c - 1)] = c;
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        joined = 0;
        for (const int32_t c : order) {
            const Lib_fpga::Tnetref t = E.p_netline_arr[1][static_cast<size_t>(c)];
            auto& L = E.p_route_mux_arr[1];
            E.c_con_idx = c;
            E.c_mux_prev = 0;
            E.c_in_mux_prev = 0;
            L[0].y = L[0].x + 1;
            L[0].prev = 0;
            const int32_t p = t.refpin;
            if (R.Check_inp_connected(1, 1, c, E.p_netline_arr,
                                      {p, Fpga_generic::alt_plane[1][static_cast<size_t>(p)],
                                       Fpga_generic::alt_plane[2][static_cast<size_t>(p)]})) {
                ++joined;
                continue;
            }
            int32_t laid = 0;
            for (const auto& m : path(t.pos_to, p))
                if (R.set_mux(1, 1, m[0], m[1], m[2], m[3], false)) ++laid;
            R.set_input_mux(1, 1, t.pos_to.x, t.pos_to.y, p, 0);
            if (L[0].prev > 0) R.Correct_mux_con(1, 1, L[0].prev, c);
            R.route_report(1, 1, c, p, laid * 128, driver, t.pos_to, {}, {}, Fpga_route::Troute_mode::xy);
        }
        return order;
    }
};

void fan_out_rows(bool index) {
    std::printf("One output, sinks sharing trunks (device 1), index %s: microseconds per connection\n",
                index ? "on" : "off");
    std::printf("%8s %8s %8s %12s %14s %14s %10s\n", "sinks", "joined", "entries", "route+join", "rip-up rev.",
                "rip-up order", "per conn.");
    for (const int32_t n : {1000, 10000, 50000}) {
        double t_route = 0, t_rev = 0, t_fwd = 0;
        int32_t joined = 0, entries = 0;
        for (const bool reverse : {true, false}) {
            FanOut f;
            f.build(n, 11);
            Fpga_route::state.use_con_index = index;
            Console::Capture quiet;
            auto t0 = Clock::now();
            std::vector<int32_t> order = f.route_all(5, joined);
            t_route = since(t0);
            entries = f.r.model->KPE_array[1].p_route_mux_arr[1][0].x;
            if (reverse) std::reverse(order.begin(), order.end());
            t0 = Clock::now();
            for (const int32_t c : order) f.r.router->route_ripup_output({1, 1}, c, 0);
            (reverse ? t_rev : t_fwd) = since(t0);
            if (f.r.model->KPE_array[1].p_route_mux_arr[1][0].x != 0) std::printf("rip-up left entries!\n");
        }
        std::printf("%8d %8d %8d %12.2f %14.2f %14.2f %10.2f\n", n, joined, entries, 1e6 * t_route / n, 1e6 * t_rev / n,
                    1e6 * t_fwd / n, 1e6 * (t_route + t_rev) / n);
        std::fflush(stdout);
    }
}

// Connection lists of `lines` drivers with four sinks each.
void list_rows() {
    std::printf("\nConnection list: seconds to build and to sort (best of 3)\n");
    std::printf("%10s %10s %12s %10s %16s %14s\n", "entries", "build", "build/entry", "sort", "sort/(n log2 n)",
                "cmp/(n log2 n)");
    for (const int32_t entries : {25000, 50000, 100000, 200000}) {
        const int32_t lines = entries / 4;
        std::mt19937 g(3);
        Builder b;
        b.in.resize(static_cast<size_t>(lines) + 1);
        b.inputs.assign(static_cast<size_t>(lines) + 1, 8);
        std::vector<Tpos> at(static_cast<size_t>(lines) + 1);
        for (int32_t l = 1; l <= lines; ++l) {
            at[static_cast<size_t>(l)] = {1 + static_cast<int32_t>(g() % 160), 1 + static_cast<int32_t>(g() % 128)};
            for (int32_t p = 1; p <= 4; ++p)
                b.in[static_cast<size_t>(l)].push_back({1 + static_cast<int32_t>(g() % static_cast<uint32_t>(lines)), 1, p});
        }
        Run r;
        r.start(b, at);
        for (int32_t l = 1; l <= lines; ++l) {
            auto& row = r.model->KPE_array[static_cast<size_t>(l)].p_netline_arr[1];
            for (int32_t c = 1; c <= row[0].refline; ++c) {
                row[static_cast<size_t>(c)].alt_cnt = 1 + static_cast<int32_t>(g() % 3);
                row[static_cast<size_t>(c)].manh_dist = static_cast<int32_t>(g() % 200);
            }
        }
        // the best of three runs (the machine is shared), rebuilding the list
        // in place as the router does
        Fpga_route::Tnetconarr list;
        double tb = 1e9, ts = 1e9;
        for (int rep = 0; rep < 3; ++rep) {
            auto t0 = Clock::now();
            r.router->get_all_nets(list);
            tb = std::min(tb, since(t0));
            t0 = Clock::now();
            r.router->sort_netindex_FO(list);
            ts = std::min(ts, since(t0));
        }
        // the same sort again, counting the comparisons
        r.router->get_all_nets(list);
        const double n = list[0][0];
        static int64_t compared = 0;
        compared = 0;
        Sort_generic::QuickSort(list, 1, static_cast<int32_t>(n), [](const auto& a, const auto& b) {
            ++compared;
            return Fpga_route::sort_nets_cmp(a, b);
        });
        std::printf("%10.0f %10.4f %12.3g %10.4f %16.3g %14.2f\n", n, tb, tb / n, ts, ts / (n * std::log2(n)),
                    static_cast<double>(compared) / (n * std::log2(n)));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool index = !(argc > 1 && std::strcmp(argv[1], "--no-index") == 0);
    if (!(argc > 1 && std::strcmp(argv[1], "--lists") == 0)) fan_out_rows(index);
    list_rows();
    return 0;
}
