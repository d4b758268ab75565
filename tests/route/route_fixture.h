// A router over a chip model on device 1 (160 x 128 sites) and a small
// netlist whose elements stand where the test puts them; the fabric tables
// freshly initialised and the fan-out lists built.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "route/fpga_route.h"
#include "chip/chip_fixture.h"

namespace TestSupport {

using Lib_fpga::Tnet;
using Lib_fpga::Tpos;

// A switch-box multiplexer: position, plane, direction.
struct Mux {
    int32_t x, y, plane, dir;
};

// The fields of a route or input list entry: x, y, dir, inpin, prev, driver_dist.
using Fields = std::array<int32_t, 6>;
inline Fields fields(const Lib_fpga::Troute_rec& r) { return {r.x, r.y, r.dir, r.inpin, r.prev, r.driver_dist}; }

struct RouteTest : ChipTest {
    std::unique_ptr<Fpga_route::TFPGA_route> router;

    void SetUp() override {
        ChipTest::SetUp();
        Fpga_route::reset();
    }
    void TearDown() override {
        router.reset();
        Fpga_route::reset();
        kept_tables() = std::move(Fpga_generic::state.fabric);
        ChipTest::TearDown();
    }
    // The fabric tables of device 1 take long to allocate; the tests hand
    // them on, and every test initialises them afresh.
    static Fpga_generic::FabricTables& kept_tables() {
        static Fpga_generic::FabricTables t;
        return t;
    }

    // Every line of `lines` is an ordinary element at its position in `at`
    // (lines without one stay at (0, 0)).
    Fpga_route::TFPGA_route& start(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns,
                                   const std::map<int32_t, Tpos>& at, int32_t firstsignetindex = 0) {
        store = build_net(lines, conns, firstsignetindex);
        create();
        for (const auto& [l, d] : lines) rec(l).special_comp = 0;
        for (const auto& [l, p] : at) rec(l).place_pos = p;
        router = std::make_unique<Fpga_route::TFPGA_route>(Fpga_generic::PTFPGA_generic(&model));
        Fpga_generic::state.fabric = std::move(kept_tables());
        router->init_SB_routings();
        router->get_all_connections();
        return *router;
    }
    Fpga_route::TFPGA_route& R() { return *router; }

    static Fpga_generic::TKPE_inp& inp(int32_t x, int32_t y, int32_t i) {
        return Fpga_generic::state.fabric.KPE_inp_pos(x, y).inp.at(static_cast<size_t>(i));
    }
    static int32_t free_cnt(int32_t x, int32_t y, int32_t i) { return inp(x, y, i).free_arr[0][0]; }
    // What the free-input tests read; a test that writes inp() or sb() directly
    // brings the side views in step with sync_hot().
    static Fpga_generic::TKPE_inp_hot& hot(int32_t x, int32_t y, int32_t i) {
        return Fpga_generic::state.fabric.inp_hot.at(static_cast<size_t>(i))(x, y);
    }
    static void sync_hot() {
        Fpga_generic::state.fabric.KPE_inp_pos.for_each_made([](int32_t x, int32_t y, const Fpga_generic::TKPE_pos&) {
            for (int32_t i = 0; i <= Lib_fpga::planes; ++i) Fpga_generic::sync_inp_hot(x, y, i);
        });
        Fpga_generic::state.fabric.nets_SB_arr.for_each_made([](int32_t x, int32_t y, const Fpga_generic::TSB_planes&) {
            for (int32_t p = 0; p <= Lib_fpga::planes; ++p)
                for (int32_t d = 0; d <= 4; ++d) Fpga_generic::sync_SB_hot(x, y, p, d);
        });
    }
    static Fpga_generic::TSB_rec& sb(int32_t x, int32_t y, int32_t plane, int32_t dir) {
        return Fpga_generic::state.fabric.nets_SB_arr(x, y).at(static_cast<size_t>(plane)).at(static_cast<size_t>(dir));
    }
    static Fpga_generic::TKPE_out_rec& outmux(int32_t x, int32_t y, int32_t plane) {
        return Fpga_generic::state.fabric.KPE_OUTMUX_arr(x, y)[plane];
    }
    Lib_fpga::T_route_row& routes(int32_t e, int32_t o) { return rec(e).p_route_mux_arr[static_cast<size_t>(o)]; }
    Lib_fpga::T_route_row& inputs(int32_t e, int32_t o) { return rec(e).p_inp_mux_arr[static_cast<size_t>(o)]; }
    Lib_fpga::Tnetref& con(int32_t e, int32_t o, int32_t c) {
        return rec(e).p_netline_arr[static_cast<size_t>(o)][static_cast<size_t>(c)];
    }
    // Connection indexes listed by an entry.
    static std::vector<int32_t> cons_of(const Lib_fpga::Troute_rec& r) {
        const int32_t n = r.con_arr.empty() ? 0 : r.con_arr[0];
        return {r.con_arr.begin() + 1, r.con_arr.begin() + 1 + n};
    }
    static std::vector<std::pair<Tnet, int32_t>> outmux_users(int32_t x, int32_t y, int32_t plane) {
        const auto& a = outmux(x, y, plane).con_arr;
        std::vector<std::pair<Tnet, int32_t>> v;
        for (int32_t k = 1; k <= a[0].net[0]; ++k) v.emplace_back(a[static_cast<size_t>(k)].net, a[static_cast<size_t>(k)].con);
        return v;
    }

    // What the routing of one connection sets before laying its route.
    void begin(int32_t e, int32_t o, int32_t c) {
        auto& E = rec(e);
        E.c_con_idx = c;
        E.c_mux_prev = 0;
        E.c_in_mux_prev = 0;
        auto& L = routes(e, o);
        L[0].y = L[0].x + 1;
        L[0].prev = 0;
    }

    struct Run {
        int code = -1;
        std::string out;
    };
    // The exit code with which f stops the run (-1: it does not) and what it wrote.
    static Run run(const std::function<void()>& f) {
        Console::Capture cap;
        Run r;
        r.code = stop_code(f);
        r.out = cap.text();
        return r;
    }
};

}  // namespace TestSupport
