// The whole general routing on device 1 (160 x 128 sites): generated placed
// designs of 1,000, 4,000 and 10,000 KPEs in a square region filled to 60%,
// and a dense one filling 85% of the chip. Every KPE takes two to five data
// inputs from drivers within three sites (each input in its driver's class),
// a quarter of them are registers on one clock net, and an enable net drives
// up to 2,000 of them. Runs the router's order (input requests, connection
// list, alternatives, pre-distribution, sort) and the passes; prints passes,
// MUX/Con, rip-ups, unrouted connections, seconds and peak memory. Then the
// same design once more through the whole routing step (netlist checks,
// routing-state resets, prerouting, the same passes, no listing): its seconds
// beside those of the passes, and the difference, the step's own work.
// Last the pre-route step machine alone on the same design after the
// routing step's preparation: its seconds, per cycle (48 cycles) and per
// component line and cycle, which stays flat when the machine is linear.
//
// With -iddr the step machine runs with an IDDR pin on every KPE at group
// positions 1 and 3, taken as its IO select: their sinks already sit on odd
// inputs, so nothing moves, and the IDDR correction scans the fan-out of half
// the design in every cycle.
//
// usage: bench_route [-m] [-cCP] [-iddr] [kpes...]   (default: 1000 4000 10000 dense; -m: the step
// machine alone; -cCP: the whole step without the clock and enable over the carry lines)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "netlist/caeconst.h"
#include "netlist/netprint.h"
#include "route_bench_setup.h"

namespace {

bool no_cp_lines = false;  // -cCP
bool iddr_pins = false;    // -iddr

using namespace Route_bench;

constexpr int32_t xsize = 160, ysize = 128;
constexpr int32_t reg_type = static_cast<int32_t>(0xC0000002u | (1u << 6));

// Group position 1..4 of a site; a driver there feeds inputs g and g + 4.

struct Result {
    int32_t kpes = 0, conns = 0, passes = 0, unrouted = 0, ripups = 0;
    double mux_con = 0, seconds = 0;
    int code = 0;
    int32_t lines = 0, cycles = 0;  // of the step machine
    std::string stop;               // the line a stop printed
    double cycle_seconds = 0;       // the cycles up to the bridge steps
    std::array<int32_t, 13> by_pin{};  // unrouted connections by sink pin
};

enum class Mode { passes, whole_step, step_machine };

// The router's order and passes, the whole routing step, or the step machine.
Result run(int32_t kpes, double fill, Mode mode) {
    std::mt19937 rng(static_cast<uint32_t>(kpes));
    const Scatter sc = scatter_sites(kpes, fill, xsize, ysize, rng);
    const std::vector<Tpos>& sites = sc.sites;
    const int32_t n = sc.n;

    // Lines 1..n the KPEs, n + 1 the clock driver's, n + 2 the enable's (both KPEs among them).
    Builder b;
    b.in.resize(static_cast<size_t>(n) + 1);
    b.inputs.assign(static_cast<size_t>(n) + 1, 10);
    std::vector<int32_t> types(static_cast<size_t>(n) + 1, kpe_type);
    std::vector<Tpos> at(static_cast<size_t>(n) + 1);
    for (int32_t l = 1; l <= n; ++l) at[static_cast<size_t>(l)] = sites[static_cast<size_t>(l - 1)];
    int32_t conns = connect_neighbours(b, at, xsize, ysize, rng);
    // clock on a quarter of the KPEs, enable on up to 2,000 of those and others
    const int32_t clk = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
    int32_t en = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
    if (en == clk) en = clk % n + 1;
    int32_t enables = 0;
    for (int32_t s = 1; s <= n; ++s) {
        if (s == clk || s == en) continue;
        if (s % 4 == 0) {
            types[static_cast<size_t>(s)] = reg_type;
            b.in[static_cast<size_t>(s)].push_back({clk, 1, 9});
            ++conns;
        }
        if (enables < 2000 && s % 3 == 0) {
            b.in[static_cast<size_t>(s)].push_back({en, 1, 10});
            ++enables;
            ++conns;
        }
    }
    b.types = types;

    Run r;
    r.start(b, at);
    r.occupy_sites(at);
    Fpga_route::TFPGA_route& R = *r.router;
    Result res;
    res.kpes = n;
    res.conns = conns;
    if (mode == Mode::step_machine) {
        Console::Capture out;
        Fpga_generic::TFPGA_generic& m = *r.model;
        auto t = Clock::now();
        bool started = false;
        try {
            // what the routing step does before the machine
            Netprint::sort_out_nets_all(*m.Net);
            m.Korrekt_Nets_all();
            R.Free_bridges();
            m.Test_references_netlist(9);
            R.refresh();
            R.sym_place_pos();
            R.sym_inputs();
            R.refresh();
            R.set_plane_IBFs();
            Lib_fpga::Tpin_array pins(1);
            if (iddr_pins) {
                for (int32_t l = 1; l <= n; ++l)
                    if (group(at[static_cast<size_t>(l)]) % 2 == 1) {
                        pins.emplace_back();
                        pins.back().IDDR = 1;
                        pins.back().IO_SEL_net = l;
                    }
                pins[0].pin_die_no = static_cast<int32_t>(pins.size()) - 1;
                m.Pin_array = &pins;
            }
            t = Clock::now();
            started = true;
            // the cycles' own work ends with step 50 of the last level; the bridge steps follow
            Fpga_route::state.test_after_step = [&](int32_t step, Fpga_route::Tbridge_arr&) {
                if (step == 50 && Fpga_route::state.level == 2) res.cycle_seconds = since(t);
            };
            R.route_move_KPEs_x("bench_route_00");
            m.Pin_array = nullptr;
        } catch (const Caeconst::Stop& s) {
            m.Pin_array = nullptr;
            res.code = s.code;
            // the stop's own line
            const std::string& text = out.text();
            const size_t end = text.rfind("program finished");
            const size_t from = end == std::string::npos || end < 2 ? 0 : text.rfind('\n', end - 2);
            res.stop = text.substr(from == std::string::npos ? 0 : from + 1,
                                   end == std::string::npos ? std::string::npos : end - from - 2);
        }
        if (started) res.seconds = since(t);
        res.lines = Newnet::component_end() - 1;
        res.cycles = R.route_cnt + 1;
        return res;
    }
    const auto t = Clock::now();
    Console::Capture out;
    try {
        if (mode == Mode::whole_step) {
            // the fan-in histogram the placement leaves behind
            r.model->Calc_FO_FI();
            r.model->print_FO_statistik(1, true);
            Fpga_generic::options._write_place_file = false;
            Fpga_generic::options._use_CP_en_clk = !no_cp_lines;
            R.route("bench_route_00");
        } else {
            route_all(R);
        }
    } catch (const Caeconst::Stop& s) {
        res.code = s.code;
    }
    res.seconds = since(t);
    const std::string& text = out.text();
    for (size_t i = text.find("mode:"); i != std::string::npos; i = text.find("mode:", i + 1)) ++res.passes;
    const auto& g = Fpga_generic::state;
    res.mux_con = g.rcon_cnt_arr[0] == 0 ? 0 : static_cast<double>(Fpga_route::state.mux_cnt_arr[0]) / g.rcon_cnt_arr[0];
    res.ripups = Fpga_route::state.ripup_global_cnt;
    res.unrouted = R.count_unrouted();
    // which sink pins stay unrouted
    const auto& list = Fpga_route::state.netconarr;
    for (int32_t i = 1; i <= list[0][0]; ++i) {
        const auto& e = list[static_cast<size_t>(i)];
        const auto& t = r.model->KPE_array[static_cast<size_t>(e[0])].p_netline_arr[static_cast<size_t>(e[1])][static_cast<size_t>(e[2])];
        if (!t.routed) res.by_pin[static_cast<size_t>(std::clamp(t.refpin, 0, 12))] += 1;
    }
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> sizes;
    bool machine_only = false;  // -m: the step machine alone
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-m") machine_only = true;
        else if (std::string(argv[i]) == "-cCP") no_cp_lines = true;
        else if (std::string(argv[i]) == "-iddr") iddr_pins = true;
        else sizes.emplace_back(argv[i]);
    }
    if (sizes.empty()) sizes = {"1000", "4000", "10000", "dense"};
    std::printf("%7s %8s %6s %8s %7s %9s %8s %10s %6s %9s %8s %8s\n", "KPEs", "conns", "passes", "MUX/Con", "ripups",
                "unrouted", "seconds", "us/conn", "exit", "peak MB", "step s", "own s");
    for (const std::string& s : sizes) {
        const bool dense = s == "dense";
        const int32_t kpes = dense ? xsize * ysize * 85 / 100 : std::atoi(s.c_str());
        if (kpes < 2) continue;
        if (!machine_only) {
        const Result r = run(kpes, dense ? 0.85 : 0.6, Mode::passes);
        const Result st = run(kpes, dense ? 0.85 : 0.6, Mode::whole_step);
        std::printf("%7d %8d %6d %8.2f %7d %9d %8.2f %10.1f %6d %9.0f %8.2f %8.2f\n", r.kpes, r.conns, r.passes,
                    r.mux_con, r.ripups, r.unrouted, r.seconds, 1e6 * r.seconds / std::max(1, r.conns), r.code,
                    static_cast<double>(peak_rss_kb()) / 1024.0, st.seconds, st.seconds - r.seconds);
        if (st.code != 0 || st.passes != r.passes || st.unrouted != r.unrouted)
            std::printf("        step: exit %d passes %d unrouted %d\n", st.code, st.passes, st.unrouted);
        std::printf("        unrouted by sink pin:");
        for (size_t p = 1; p <= 12; ++p)
            if (r.by_pin[p] > 0) std::printf(" %zu:%d", p, r.by_pin[p]);
        std::printf("\n");
        }
        const Result sm = run(kpes, dense ? 0.85 : 0.6, Mode::step_machine);
        std::printf("        step machine: %d lines, %d cycles, %.3f s, of it the cycles %.3f s: %.2f ms per cycle,"
                    " %.3f us per line and cycle; exit %d\n",
                    sm.lines, sm.cycles, sm.seconds, sm.cycle_seconds, 1e3 * sm.cycle_seconds / std::max(1, sm.cycles),
                    1e6 * sm.cycle_seconds / std::max(1, sm.cycles) / std::max(1, sm.lines), sm.code);
        if (sm.code != 0) std::printf("        step machine stopped: %s\n", sm.stop.c_str());
        std::fflush(stdout);
    }
    return 0;
}
