// The pre-route step machine that the routing step calls before the
// dedicated connections are laid: pin permutation in every cycle, then, at
// the last level, the bridge demand, its scoring and insertion.
//
// A cycle counts steps upwards; every step scans the component lines of the
// design as it stood at the start. An element step acts on every element it
// admits, a global step acts once at the first admitted element and ends its
// scan. Steps without an action skip their scan, so that a cycle costs a few
// scans of the lines whatever the number of steps.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_moves.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

constexpr int32_t cycle_limit = 150;

// Whether step may act on line e: a logic element that is not an output or
// bidirectional pad element; logic flagged as an input buffer only at step
// 30 and from step 50 on.
bool admitted(const Fpga_generic::TFPGA_generic& m, int32_t e, int32_t step) {
    if (m.Net->netline(e) == nullptr || static_cast<size_t>(e) >= m.KPE_array.size()) return false;
    const Lib_fpga::TKPE_Elem& E = m.KPE_array[static_cast<size_t>(e)];
    if (E.special_comp != 0) return false;
    const int32_t io = E.place_attrib & 0x700;
    if (io != 0 && (io & 0x100) == 0) return false;
    if ((io & 0x100) != 0 && step != 30 && step < 50) return false;
    return true;
}

bool any_admitted(const Fpga_generic::TFPGA_generic& m, int32_t last, int32_t step) {
    for (int32_t e = 1; e <= last; ++e)
        if (admitted(m, e, step)) return true;
    return false;
}

// The input class a driver serves, as Gen_I_inp takes it from the driver's
// record: on the core its group position, GLBOUT off the core by its output
// pin, otherwise the first majority plane (lowered into 1..4 for inputs 1..4).
struct DriverClass {
    enum Kind : uint8_t { core, by_pin, plane };
    int32_t g = 0;
    Kind kind = core;
};

DriverClass driver_class(const Fpga_generic::TFPGA_generic& m, int32_t d) {
    const Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(d)];
    const int32_t x = r.place_pos.x, y = r.place_pos.y;
    if (x != 0 && x != m.xsize + 1 && y != 0 && y != m.ysize + 1) return {m.KPEinput_4group(d), DriverClass::core};
    if (d == m.glbout) return {0, DriverClass::by_pin};
    return {r.p_majo_plane.size() > 1 ? r.p_majo_plane[1] : 0, DriverClass::plane};
}

// The classes of the lines of the store. Nothing in steps 10 and 31 moves an
// element or changes its planes, so one table serves a whole scan.
std::vector<DriverClass> driver_classes(const Fpga_generic::TFPGA_generic& m) {
    const size_t n = std::min<size_t>(m.KPE_array.size(), static_cast<size_t>(std::max(0, m.Net->size())));
    std::vector<DriverClass> v(n);
    for (size_t d = 1; d < n; ++d) v[d] = driver_class(m, static_cast<int32_t>(d));
    return v;
}

// The class input k takes from a driver of class c through output pin.
int32_t input_class(const DriverClass& c, int32_t k, int32_t pin) {
    int32_t g = c.kind == DriverClass::by_pin ? pin : c.g;
    if (c.kind == DriverClass::plane && k <= 4 && g > 4) g -= 4;
    if (k <= 4 && g >= 5 && g <= 8) g -= 4;
    else if (k >= 5 && k <= 8 && g >= 1 && g <= 4) g += 4;
    return g;
}

// Gen_I_inp(e) with the drivers' classes taken from the table.
void gen_I_inp(Fpga_generic::TFPGA_generic& m, int32_t e, const std::vector<DriverClass>& classes) {
    m.I_inp.fill(0);
    m.I_no_brg.fill(0);
    m.I_xdist.fill(0);
    m.I_ydist.fill(0);
    m.I_idx.fill(0);
    const Caeconst::Tnetline& S = Newnet::netline_of(*m.Net, e);
    for (int32_t k = 1; k <= 11 && k <= S[0]; ++k) {
        const int32_t ref = S[static_cast<size_t>(k)];
        if (!Fpga_generic::input_used(ref)) continue;
        const int32_t d = Fpga_utils::line(ref);
        if (d <= 0 || static_cast<size_t>(d) >= m.KPE_array.size()) continue;
        const DriverClass c =
            static_cast<size_t>(d) < classes.size() ? classes[static_cast<size_t>(d)] : driver_class(m, d);
        m.I_inp[static_cast<size_t>(k)] = input_class(c, k, Fpga_utils::Pin(ref & 0x1FF));
        ++m.I_inp[0];
    }
}

// Step 31 over all admitted elements at once, driver by driver: each used
// input 1..11 of an admitted element whose driver gives it a class counts in
// the driver's p_I_out row of that output (and, with the speed option,
// raises its p_weight_out entry), as Gen_Statistik_KPE_out does element by
// element. The tallies do not depend on the order; going by driver touches
// every driver record and its rows once instead of once per sink, which
// keeps a cycle's cost per line flat on large designs.
void statistics_by_driver(Fpga_generic::TFPGA_generic& m, int32_t last) {
    const Fpga_generic::TFPGA_generic& cm = m;
    std::vector<uint8_t> in(static_cast<size_t>(std::max(0, last)) + 1, 0);
    int32_t last_in = 0;
    for (int32_t e = 1; e <= last; ++e)
        if (admitted(m, e, 31)) {
            in[static_cast<size_t>(e)] = 1;
            last_in = e;
        }
    const bool speed = Fpga_generic::options._speed;
    const std::vector<DriverClass> classes = driver_classes(m);
    for (size_t d = 1; d < classes.size(); ++d) {
        const Caeconst::Tnetline* D = m.Net->netline(static_cast<int32_t>(d));
        if (D == nullptr || D->size() < 2 || (*D)[0] < 0) continue;
        const DriverClass c = classes[d];
        if (c.kind != DriverClass::by_pin && c.g <= 0) continue;
        const Caeconst::Tnetline& S = *D;
        const size_t size = S.size();
        Lib_fpga::TKPE_Elem& w = m.KPE_array[d];
        for (size_t i = static_cast<size_t>(S[0]) + 1; i + 1 < size;) {
            const int32_t pin = Fpga_utils::Pin(S[i] & 0x1FF);
            size_t k = i + 2;
            for (; k < size && S[k] != -2 && S[k] != -4; ++k) {
                const int32_t ref = S[k];
                const int32_t s = Fpga_utils::line(ref), inp = ref & 0x1FF;
                if (s < 1 || s > last || in[static_cast<size_t>(s)] == 0 || inp < 1 || inp > 11) continue;
                if (input_class(c, inp, pin) <= 0) continue;
                if (static_cast<size_t>(pin) >= w.p_I_out.size()) continue;
                auto& row = w.p_I_out[static_cast<size_t>(pin)];
                if (row[static_cast<size_t>(inp)] == 0) ++row[0];
                ++row[static_cast<size_t>(inp)];
                if (!speed) continue;
                const Lib_fpga::Tarr_lint* wt = cm.KPE_array[static_cast<size_t>(s)].p_inp_weight.get();
                if (wt == nullptr || w.p_inp_weight.get() == nullptr || static_cast<size_t>(inp) >= wt->size())
                    continue;
                if (static_cast<size_t>(pin) >= w.p_weight_out.size()) continue;
                int32_t& v = w.p_weight_out[static_cast<size_t>(pin)][static_cast<size_t>(inp)];
                v = std::max(v, (*wt)[static_cast<size_t>(inp)]);
            }
            if (k >= size || S[k] == -4) break;
            i = k + 1;
        }
    }
    // the scratch input vectors as the element-wise pass leaves them
    if (last_in > 0) gen_I_inp(m, last_in, classes);
}

}  // namespace

void TFPGA_route::search_2notused(std::vector<int32_t>& columns, int32_t& usable) const {
    const Fpga_generic::TFPGA_generic& m = model();
    columns.assign(static_cast<size_t>(std::max(0, m.xsize)) + 1, 0);
    usable = 0;
    for (int32_t x = 1; x <= m.xsize; ++x) {
        int32_t n = 0;
        for (int32_t y = 1; y <= m.ysize; ++y)
            if (m.KPEpos.contains(x, y) && m.KPEpos(x, y)[1] == 0) ++n;
        usable += n;
        columns[static_cast<size_t>(x)] = n;
    }
    columns[0] = usable;
}

bool TFPGA_route::Test_duplicate(int32_t e) const {
    const Fpga_generic::TFPGA_generic& m = model();
    const Caeconst::Tnetline* S = m.Net->netline(e);
    if (S == nullptr) return false;
    for (int32_t i = 12; i <= (*S)[0]; ++i)
        if (!Newnet::is_open_or_const((*S)[static_cast<size_t>(i)])) return false;
    const Lib_fpga::TKPE_Elem& E = elem(e);
    int32_t heaviest = 0;
    const int32_t outs = E.p_weight_out.empty() ? 0 : E.p_weight_out[0][0];
    for (int32_t o = 1; o <= outs && static_cast<size_t>(o) < E.p_weight_out.size(); ++o)
        for (size_t k = 1; k <= 8; ++k) heaviest = std::max(heaviest, E.p_weight_out[static_cast<size_t>(o)][k]);
    return heaviest > 2 * m.max_global_weight / 3;
}

void TFPGA_route::PrintSum_Statistik_KPE_out() {
    cnt1 = cnt2 = cnt3 = 0;
    bridge_cnt = 0;
    // The per-class and move tallies of a cycle: reset with every cycle and
    // not counted by any step that exists.
    const std::array<int32_t, 9> class_cnt{};
    const std::array<int32_t, 3> move_cnt{};
    gesamt_cnt = 0;
    for (size_t k = 1; k <= 8; ++k) gesamt_cnt += class_cnt[k];
    if (!Fpga_generic::options._debug) return;
    Console::writeln();
    Console::writeln();
    std::string line;
    for (size_t k = 1; k <= 8; ++k) line += std::to_string(k) + ":" + std::to_string(class_cnt[k]) + "  ";
    Console::writeln(line);
    Console::writeln("Route_cnt: " + std::to_string(route_cnt));
    Console::writeln("Gesamt: " + std::to_string(gesamt_cnt));
    Console::writeln("FO=1, 1 to move: " + std::to_string(move_cnt[0]));
    Console::writeln("max > 1: " + std::to_string(move_cnt[1]));
    Console::writeln(" KPE with CLk-connect: " + std::to_string(move_cnt[2]));
    Console::writeln("Move_FO=1: " + std::to_string(ex_FO1_cnt) + "    Move_FO>1: " + std::to_string(ex_FOx_cnt));
    ex_cnt = 0;
    Console::writeln("sum: " + std::to_string(ex_FO1_cnt + ex_FOx_cnt + gesamt_cnt));
}

void TFPGA_route::route_move_KPEs_x(const std::string& stem) {
    Fpga_generic::TFPGA_generic& m = model();
    const auto& o = Fpga_generic::options;
    Newnet::state.quiet = true;
    for (auto* t : {&bridge_nrm_nrm_cnt, &bridge_add_add_cnt, &bridge_nrm_add_fix_cnt, &bridge_nrm_add_cnt,
                    &bridge_add_nrm_cnt})
        t->fill(0);
    // The candidates grow with the demand; entry 0's netindex is their count.
    Tbridge_arr candidates(1), scored(1);
    const size_t columns = static_cast<size_t>(std::max(0, m.xsize)) + 1;
    state.x_bridge_cnt.assign(columns, 0);
    state.x_fl_bridge_cnt.assign(columns, 0);
    state.x_unused_cnt.assign(columns, 0);
    int32_t step = 0;
    state.level = 0;
    ex_FO1_cnt = 0;
    ex_FOx_cnt = 0;
    m.no_swap = false;
    m.Mov_arr.assign(1, 0);
    glob_cnt = 0;
    ex_cnt = 0;
    route_cnt = 0;
    bridge_cnt = 0;
    lev1_cnt = lev2_cnt = lev3_cnt = lev4_cnt = 0x3FFFFFFF;
    // Bridges inserted on the way are added after this line and not scanned.
    const int32_t last = Newnet::component_end() - 1;
    int32_t usable = 0;
    // The pins do not change in the machine; a design without IDDR pins
    // skips step 19 altogether.
    const std::vector<int32_t> iddr_sels =
        m.Pin_array != nullptr ? IDDR_IO_SELs(*m.Pin_array) : std::vector<int32_t>{};

    // Without a logic element no global step would ever run and the cycles
    // would not end. From step 50 on every admissible element is admitted.
    if (!any_admitted(m, last, 50)) return;

    auto each = [&](int32_t s, const auto& act) {
        for (int32_t e = 1; e <= last; ++e)
            if (admitted(m, e, s)) act(e);
    };
    auto dump = [&](const char* suffix) {
        if (o._debug) Netprint::only_PrintNet(*m.Net, stem + suffix);
    };

    while (route_cnt < cycle_limit) {
        ++step;
        moved_cnt = 0;
        const int32_t s = step;
        switch (s) {
            case 1:
                // A loose run is one the compact placement could not route:
                // there the moves of the cycle before may have gathered the
                // high fan-out drivers on one group position again.
                if (!state.may_place_again) spread_fanout_4group();
                if (route_cnt == 0) each(s, [&](int32_t e) { elem(e).home_pos = elem(e).place_pos; });
                break;
            case 10: {
                // Gen_I_inp over a table of the drivers' classes: the
                // exchanges of Change_KPE_Pins move no driver
                const std::vector<DriverClass> classes = driver_classes(m);
                each(s, [&](int32_t e) {
                    gen_I_inp(m, e, classes);
                    m.Change_KPE_Pins(e);
                });
                break;
            }
            case 17:
                if (o._debug && any_admitted(m, last, s)) {
                    Console::writeln();
                    Console::writeln("Merge SEQ");
                }
                break;
            case 19: {
                // Once per admitted element; nothing else changes the netlist
                // between those calls, so they run in a row, and the ones
                // that could only repeat earlier ones are left out.
                if (iddr_sels.empty()) break;
                int32_t calls = 0;
                each(s, [&](int32_t) { ++calls; });
                correct_IDDR_sinks_repeated(iddr_sels, calls);
                break;
            }
            case 30:
                each(s, [&](int32_t e) {
                    Lib_fpga::TKPE_Elem& E = elem(e);
                    for (auto* v : {&E.p_I_out, &E.p_weight_out}) {
                        // read through const: an untouched list stays unallocated
                        const int32_t n = v->empty() ? 0 : std::as_const(*v)[0][0];
                        for (int32_t k = 1; k <= n && static_cast<size_t>(k) < v->size(); ++k)
                            (*v)[static_cast<size_t>(k)].assign(Lib_fpga::KPE_i_size, 0);
                    }
                    E.place_attrib &= ~0x40;
                });
                break;
            case 31:
                statistics_by_driver(m, last);
                break;
            case 33:
                if (!any_admitted(m, last, s)) break;
                PrintSum_Statistik_KPE_out();
                if (route_cnt > 1 && ((state.level == 0 && route_cnt > 33) || (state.level == 1 && route_cnt > 45))) {
                    ++state.level;
                    step = 0;
                    ++route_cnt;
                }
                break;
            case 40:
                if (state.level == 1 && !Fpga_generic::moves_state.test_no_moves)
                    each(s, [&](int32_t e) { Fpga_generic::KPEs_Move_Ausreisser(m, e); });
                break;
            case 41:
                // chain members count as fixed: a move would break their carry line
                if (state.level <= 1 && !Fpga_generic::moves_state.test_no_moves) {
                    // the sinks as one array, kept across the moves
                    Fpga_generic::FreeInView view = Fpga_generic::free_in_view(m);
                    each(s, [&](int32_t e) {
                        if (m.fixed_for_moves(e)) return;
                        Fpga_generic::KPEs_free_in(m, e, route_cnt, &view);
                        const Tpos from = elem(e).place_pos;
                        const int32_t moves = ex_FOx_cnt;
                        Fpga_generic::KPEs_Move_FOmore(m, e, glob_cnt, ex_FOx_cnt, non_success_cnt);
                        // a move exchanges the occupants of e's old and new sites
                        if (ex_FOx_cnt != moves) Fpga_generic::refresh_free_in_view(m, view, from, elem(e).place_pos);
                    });
                }
                break;
            case 50:
                if (state.level < 2 && any_admitted(m, last, s)) step = 90;
                break;
            case 51:
                if (!any_admitted(m, last, s)) break;
                dump("_pre_bridge");
                m.Test_references_netlist(13);
                search_2notused(state.x_unused_cnt, usable);
                if (o._debug) Console::writeln();
                if (o._verbose)
                    for (int32_t x = 1; x <= m.xsize; ++x)
                        Console::writeln(Strings_::frstr(x, 2) +
                                         Strings_::frstr(state.x_unused_cnt[static_cast<size_t>(x)], 4));
                Console::writeln("Number of usable Bridges using OUT2: " + std::to_string(usable));
                m.Init_pos_arr(m.BRpos);
                display_KPE_pos_stat();
                break;
            case 52:
                if (!any_admitted(m, last, s)) break;
                Test_Bridge_FO1();
                non_success_cnt = 0;
                break;
            case 53:
                each(s, [&](int32_t e) {
                    KPEs_Bridges(e, 100);
                    if (KPEs_remove_multiple_bridging(e)) KPEs_Bridges(e, 100);
                    if (o._speed && Test_duplicate(e))
                        KPEs_Calculate_Duplicate(e, candidates);
                    else
                        KPEs_Calculate_Bridges(e, candidates);
                });
                break;
            case 54: {
                if (!any_admitted(m, last, s)) break;
                const int32_t n = candidates.empty() ? 0 : candidates[0].netindex;
                if (o._verbose) {
                    Console::writeln();
                    Console::writeln();
                    Console::writeln("Bridge statistics");
                    Console::writeln("x-pos Bridges  Flexbridge  fr.Pos.  Diff.    Diff all");
                    for (size_t x = 1; x < columns; ++x) {
                        const int32_t b = state.x_bridge_cnt[x], f = state.x_fl_bridge_cnt[x],
                                      u = state.x_unused_cnt[x];
                        Console::writeln(Strings_::frstr(static_cast<int32_t>(x), 4) + Strings_::frstr(b, 8) +
                                         Strings_::frstr(f, 8) + Strings_::frstr(u, 8) + Strings_::frstr(u - b, 12) +
                                         Strings_::frstr(u - b - f, 8));
                    }
                    Console::writeln();
                }
                Console::writeln("Number of Bridges to insert: " + std::to_string(n));
                dump("_bridge");
                if (n > usable) {
                    Console::writeln();
                    route_stop("FATAL ERROR: Not enough space for Bridges");
                }
                Console::writeln();
                break;
            }
            case 55:
            case 65:
                if (any_admitted(m, last, s)) m.Test_references_netlist(14);
                break;
            case 63:
            case 67:
                if (any_admitted(m, last, s)) KPEs_Score_Bridges(candidates, scored, s == 63 ? 0 : 1);
                break;
            case 64:
            case 68:
                if (any_admitted(m, last, s)) KPEs_Insert_Bridges(scored, s == 64 ? 0 : 1);
                break;
            case 71:
                if (any_admitted(m, last, s)) Console::writeln();
                break;
            case 72:
                if (!any_admitted(m, last, s)) break;
                dump("_bridge");
                m.Test_references_netlist(15);
                display_cons_stat();
                display_KPE_pos_stat();
                if (state.test_after_step) state.test_after_step(s, candidates);
                return;
            case 99:
                if (o._debug && any_admitted(m, last, s)) {
                    Console::writeln();
                    Console::writeln("Exchanges FO>1: " + Strings_::frstr(cnt1, 5) + Strings_::frstr(cnt2, 5) +
                                     Strings_::frstr(cnt3, 5));
                }
                break;
            case 100:
                if (any_admitted(m, last, s)) {
                    step = 0;
                    ++route_cnt;
                }
                break;
            default:
                break;
        }
        if (state.test_after_step) state.test_after_step(s, candidates);
    }
}

}  // namespace Fpga_route
