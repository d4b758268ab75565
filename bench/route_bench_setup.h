// What the routing benchmarks share: a netlist of KPE lines built from its
// drivers' references, and a chip model with a router over it.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "chip/fpga_generic.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "bench_measure.h"

namespace Route_bench {

using namespace Bench_measure;
using Lib_fpga::Tpos;

inline constexpr int32_t kpe_type = static_cast<int32_t>(0xC0000002u);

// Sites of a scattered design: a square region (or the whole chip) holding
// kpes sites at the fill ratio, centred, in random order; n of them are used.
struct Scatter {
    std::vector<Tpos> sites;
    int32_t n = 0;
};
inline Scatter scatter_sites(int32_t kpes, double fill, int32_t xsize, int32_t ysize, std::mt19937& rng) {
    int32_t w = std::min(xsize, static_cast<int32_t>(std::ceil(std::sqrt(kpes / fill))));
    int32_t h = std::min(ysize, (static_cast<int32_t>(std::ceil(kpes / fill)) + w - 1) / w);
    if (h >= ysize) w = xsize, h = ysize;
    const int32_t x0 = 1 + (xsize - w) / 2, y0 = 1 + (ysize - h) / 2;
    Scatter sc;
    for (int32_t x = x0; x < x0 + w; ++x)
        for (int32_t y = y0; y < y0 + h; ++y) sc.sites.push_back({x, y});
    std::shuffle(sc.sites.begin(), sc.sites.end(), rng);
    sc.n = std::min<int32_t>(kpes, static_cast<int32_t>(sc.sites.size()));
    return sc;
}

// Netlist lines from their driver references: in[l] = inputs of line l as
// (driver line, driver output, pin).
struct Builder {
    std::vector<std::vector<std::array<int32_t, 3>>> in;
    std::vector<int32_t> inputs;
    std::vector<int32_t> types;  // per line; kpe_type where empty
    Caeconst::TPnetmain build() {
        const auto end = static_cast<int32_t>(in.size()) - 1;
        std::vector<std::vector<int32_t>> fan(in.size());
        for (int32_t l = 1; l <= end; ++l)
            for (const auto& d : in[static_cast<size_t>(l)]) fan[static_cast<size_t>(d[0])].push_back(l * 512 + d[2]);
        auto net = std::make_shared<Caeconst::Tnetmain>();
        net->reserve(end + 1);
        for (int32_t l = 1; l <= end; ++l) {
            auto S = std::make_shared<Caeconst::Tnetline>();
            S->assign(static_cast<size_t>(inputs[static_cast<size_t>(l)]) + 1, 0);
            (*S)[0] = inputs[static_cast<size_t>(l)];
            for (const auto& d : in[static_cast<size_t>(l)]) (*S)[static_cast<size_t>(d[2])] = d[0] * 512 + d[1];
            S->push_back(l * 512 + 1);
            S->push_back(static_cast<size_t>(l) < types.size() ? types[static_cast<size_t>(l)] : kpe_type);
            S->insert(S->end(), fan[static_cast<size_t>(l)].begin(), fan[static_cast<size_t>(l)].end());
            S->push_back(-4);
            (*net)[l].mem = 4 * static_cast<int32_t>(S->size());
            (*net)[l].p = std::move(S);
        }
        Newnet::state.endnetindex = end;
        Newnet::state.firstsignetindex = 0;
        return net;
    }
};

// Group position (1..4) of a site in its 2x2 group.
inline int32_t group(Tpos p) { return 1 + (p.x % 2 == 0 ? 2 : 0) + (p.y % 2 == 0 ? 1 : 0); }

// Each line 1..n of at takes two to five inputs from lines within three
// sites, each on a free input of the class its driver's group position
// serves; returns the connections made.
inline int32_t connect_neighbours(Builder& b, const std::vector<Tpos>& at, int32_t xsize, int32_t ysize,
                                  std::mt19937& rng) {
    const auto n = static_cast<int32_t>(at.size()) - 1;
    std::vector<std::vector<int32_t>> grid(static_cast<size_t>(xsize + 2), std::vector<int32_t>(ysize + 2, 0));
    for (int32_t l = 1; l <= n; ++l)
        grid[static_cast<size_t>(at[static_cast<size_t>(l)].x)][static_cast<size_t>(at[static_cast<size_t>(l)].y)] = l;
    int32_t conns = 0;
    for (int32_t s = 1; s <= n; ++s) {
        const Tpos p = at[static_cast<size_t>(s)];
        std::array<bool, 9> used{};
        const int32_t k = 2 + static_cast<int32_t>(rng() % 4);
        for (int32_t tries = 0, got = 0; got < k && tries < 40; ++tries) {
            const int32_t dx = static_cast<int32_t>(rng() % 7) - 3, dy = static_cast<int32_t>(rng() % 7) - 3;
            const int32_t x = p.x + dx, y = p.y + dy;
            if (x < 1 || x > xsize || y < 1 || y > ysize) continue;
            const int32_t d = grid[static_cast<size_t>(x)][static_cast<size_t>(y)];
            if (d == 0 || d == s) continue;
            const int32_t g = group({x, y});
            const int32_t pin = !used[static_cast<size_t>(g)] ? g : !used[static_cast<size_t>(g + 4)] ? g + 4 : 0;
            if (pin == 0) continue;
            used[static_cast<size_t>(pin)] = true;
            b.in[static_cast<size_t>(s)].push_back({d, 1, pin});
            ++got;
            ++conns;
        }
    }
    return conns;
}

// The timing benchmarks' design: n KPEs scattered at 60% fill, each fed by
// its neighbours, every fourth one (but the clock driver) a register of type
// reg on one clock net from a random KPE; the others of type comb.
struct ClockedDesign {
    Builder b;
    std::vector<Tpos> at;
    int32_t n = 0, conns = 0, clk = 0;
};
inline ClockedDesign clocked_design(int32_t kpes, int32_t xsize, int32_t ysize, int32_t comb, int32_t reg,
                                    std::mt19937& rng) {
    const Scatter sc = scatter_sites(kpes, 0.6, xsize, ysize, rng);
    ClockedDesign d;
    d.n = sc.n;
    d.b.in.resize(static_cast<size_t>(d.n) + 1);
    d.b.inputs.assign(static_cast<size_t>(d.n) + 1, 10);
    d.b.types.assign(static_cast<size_t>(d.n) + 1, comb);
    d.at.resize(static_cast<size_t>(d.n) + 1);
    for (int32_t l = 1; l <= d.n; ++l) d.at[static_cast<size_t>(l)] = sc.sites[static_cast<size_t>(l - 1)];
    d.conns = connect_neighbours(d.b, d.at, xsize, ysize, rng);
    d.clk = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(d.n));
    for (int32_t s = 4; s <= d.n; s += 4) {
        if (s == d.clk) continue;
        d.b.types[static_cast<size_t>(s)] = reg;
        d.b.in[static_cast<size_t>(s)].push_back({d.clk, 1, 9});
        ++d.conns;
    }
    return d;
}

struct Run {
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    Caeconst::TPnetmain store;
    std::unique_ptr<Fpga_route::TFPGA_route> router;

    void start(Builder& b, const std::vector<Tpos>& at) {
        Newnet::reset();
        Fpga_generic::reset();
        Fpga_route::reset();
        store = b.build();
        model = std::make_unique<Fpga_generic::TFPGA_generic>(store.get(), Fpga_generic::PTFPGA_generic(&model));
        for (size_t l = 1; l < at.size(); ++l) {
            model->KPE_array[l].place_pos = at[l];
            model->KPE_array[l].special_comp = 0;
        }
        router = std::make_unique<Fpga_route::TFPGA_route>(Fpga_generic::PTFPGA_generic(&model));
        router->init_SB_routings();
        router->get_all_connections();
    }
    // Each element in the position grid at its site, as placement leaves it.
    void occupy_sites(const std::vector<Tpos>& at) {
        model->Init_pos_arr(model->KPEpos);
        for (size_t l = 1; l < at.size(); ++l) model->KPEpos(at[l].x, at[l].y)[0] = static_cast<int32_t>(l);
    }
};

// The routing steps of the route step, without its checks and files.
inline void route_all(Fpga_route::TFPGA_route& R) {
    R.set_all_KPE_inp_pos();
    R.get_all_nets(Fpga_route::state.netconarr);
    R.calc_altpins_con();
    R.route_pre_distribution();
    R.sort_netindex_FO(Fpga_route::state.netconarr);
    R.route_connections();
}

}  // namespace Route_bench
