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
};

}  // namespace Route_bench
