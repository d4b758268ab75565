// The direct router: the hop tables of devices 1 and 4, then 5,000, 20,000
// and 50,000 random connections of Manhattan length 2 to 24 on device 1,
// each routed at once (joined where its net already reaches the sink's
// input, else the cheapest direct segment, corrected where it met its net and
// recorded). Prints the time per connection over each tenth of the run, so
// that a fabric filling up shows as a rising time, and the routed share.
//
// usage: bench_route_xy
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route/rsack.h"
#include "route_bench_setup.h"

namespace {

using namespace Route_bench;

// Whether output 1 of a cell at p reaches a switch box on plane.
bool reaches(Tpos p, int32_t plane) {
    const bool xe = p.x > 0 && p.x % 2 == 0, ye = p.y > 0 && p.y % 2 == 0;
    const int32_t g = (xe ? 3 : 1) + (ye ? 1 : 0);
    return Lib_fpga::KPE_SB_in_arr[static_cast<size_t>(plane)][static_cast<size_t>(g)][1] != 0;
}

struct XyRun : Route_bench::Run {
    void start(Builder& b, const std::vector<Tpos>& at) {
        Route_bench::Run::start(b, at);
        router->set_all_KPE_inp_pos();
        Fpga_route::state.change_dir_mux_val = 110;
        Fpga_route::state.mux_limit_cnt = 100000;
    }

    // Routes connection c of driver e as the router of one connection does; true when routed.
    bool route(int32_t e, int32_t c) {
        Fpga_route::TFPGA_route& R = *router;
        Lib_fpga::TKPE_Elem& E = model->KPE_array[static_cast<size_t>(e)];
        E.c_con_idx = c;
        E.c_mux_prev = E.c_in_mux_prev = 0;
        auto& L = E.p_route_mux_arr[1];
        if (!L.empty()) {
            L[0].y = L[0].x + 1;
            L[0].prev = 0;
        }
        const Lib_fpga::Tnetref t = E.p_netline_arr[1][static_cast<size_t>(c)];
        std::array<int32_t, 3> alt{t.refpin, 0, 0};
        for (size_t j = 1; j <= 2; ++j) {
            alt[j] = Fpga_generic::alt_plane[j][static_cast<size_t>(t.refpin)];
            const auto req = Fpga_generic::state.fabric.KPE_inp_pos(t.pos_to.x, t.pos_to.y).inp[static_cast<size_t>(alt[j])].net_i;
            if (req[0] > 0 && req != Lib_fpga::Tnet{e, 1}) alt[j] = 0;
        }
        if (R.Check_inp_connected(e, 1, c, E.p_netline_arr, alt)) return true;
        Tpos d, f;
        int32_t m = 0;
        if (!R.route_segment_opt(E.place_pos, t.pos_to, d, f, t.refpin, e, 1, -1, 1 + 8 + 16 + 32, true, m)) return false;
        auto& L2 = E.p_route_mux_arr[1];
        if (L2[0].prev > 0) R.Correct_mux_con(e, 1, L2[0].prev, c);
        R.route_report(e, 1, c, t.refpin, m, E.place_pos, t.pos_to, d, f, Fpga_route::Troute_mode::xy);
        return true;
    }
};

void connections(int32_t n, uint32_t seed) {
    std::mt19937 g(seed);
    const int32_t drivers = std::max(1, n / 8);
    Builder b;
    b.in.resize(1);
    b.inputs = {0};
    std::vector<Tpos> at = {{}};
    for (int32_t k = 0; k < drivers; ++k) {
        b.in.emplace_back();
        b.inputs.push_back(0);
        at.push_back({1 + static_cast<int32_t>(g() % 160), 1 + static_cast<int32_t>(g() % 128)});
    }
    std::set<std::array<int32_t, 3>> taken;  // (x, y, pin) of the sinks' inputs
    std::vector<std::pair<int32_t, int32_t>> order;
    std::vector<int32_t> count(static_cast<size_t>(drivers) + 1);
    while (static_cast<int32_t>(order.size()) < n) {
        const int32_t e = 1 + static_cast<int32_t>(g() % static_cast<uint32_t>(drivers));
        const Tpos p = at[static_cast<size_t>(e)];
        const int32_t len = 2 + static_cast<int32_t>(g() % 23);
        const int32_t dx = static_cast<int32_t>(g() % static_cast<uint32_t>(len + 1));
        const Tpos s{p.x + (g() % 2 ? dx : -dx), p.y + (g() % 2 ? len - dx : dx - len)};
        if (s.x < 1 || s.x > 160 || s.y < 1 || s.y > 128) continue;
        const int32_t pin = 1 + static_cast<int32_t>(g() % 11);
        if (!reaches(p, pin) || !taken.insert({s.x, s.y, pin}).second) continue;
        b.in.push_back({{e, 1, pin}});
        b.inputs.push_back(12);
        at.push_back(s);
        order.emplace_back(e, ++count[static_cast<size_t>(e)]);
    }
    std::shuffle(order.begin(), order.end(), g);
    XyRun r;
    r.start(b, at);
    // a driver's fan-out list follows its sinks' line order: connection k is its k-th sink drawn
    int32_t routed = 0;
    std::vector<double> tenth;
    double total = 0;
    {
        Console::Capture quiet;  // the progress dots
        const size_t step = std::max<size_t>(1, order.size() / 10);
        auto t0 = Clock::now();
        const auto all = Clock::now();
        for (size_t i = 0; i < order.size(); ++i) {
            routed += r.route(order[i].first, order[i].second) ? 1 : 0;
            if ((i + 1) % step == 0) {
                tenth.push_back(1e6 * since(t0) / static_cast<double>(step));
                t0 = Clock::now();
            }
        }
        total = since(all);
    }
    std::printf("%7d %8.0f %8.1f%%  ", n, n / total, 100.0 * routed / n);
    for (const double t : tenth) std::printf(" %5.1f", t);
    std::printf("\n");
}

}  // namespace

int main() {
    {
        // the tables need the router's hop-length tables: a router over an empty netlist
        Builder b;
        b.in.resize(2);
        b.inputs = {0, 0};
        XyRun r;
        r.start(b, {{}, {10, 10}});
        for (const auto& [dev, M] : {std::pair{1, 160}, std::pair{4, 324}}) {
            Rsack::reset();
            const auto t = Clock::now();
            Rsack::init_rucksack_size(M);
            std::printf("hop tables, device %d (lengths 0..%d): %.3f s\n", dev, M + 2, since(t));
        }
    }
    std::printf("\nRandom connections of length 2..24 on device 1, routed at once\n");
    std::printf("%7s %8s %9s   microseconds per connection in each tenth of the run\n", "conns", "conn/s", "routed");
    for (const int32_t n : {5000, 20000, 50000}) connections(n, 7u + static_cast<uint32_t>(n));
    return 0;
}
