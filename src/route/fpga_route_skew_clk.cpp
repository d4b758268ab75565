// Clock-side repairs of hold violations, run between timing analyses: the
// clock connection into a capturing register routed again, and registers
// moved so that the clock reaches the capturing one earlier (along a CP
// clock chain) or the data path gets shorter.
#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_delay.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

constexpr int32_t cp_clock_pin = 14;  // CINY2: a clock distributed over CP lines

int32_t manhattan(Tpos a, Tpos b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

// Clears skew_long_connect however the routing run ends.
struct LongConnect {
    explicit LongConnect(bool on) { state.skew_long_connect = on; }
    ~LongConnect() { state.skew_long_connect = false; }
    LongConnect(const LongConnect&) = delete;
    LongConnect& operator=(const LongConnect&) = delete;
};

}  // namespace

namespace skew_clk {

// The occupants of a site; an unusable site or one off the grid holds none.
Lib_fpga::Tnet occupants(const Fpga_generic::TFPGA_generic& m, Tpos p) {
    if (!m.KPEpos.contains(p.x, p.y)) return Lib_fpga::net0;
    const Fpga_generic::T2lint s = m.KPEpos(p.x, p.y);
    auto usable = [](int32_t e) { return e >= Fpga_generic::no_site ? 0 : e; };
    return {usable(s[0]), usable(s[1])};
}

// Layers of the site whose occupants are a that hold element e.
int32_t layers_of(const Lib_fpga::Tnet& a, int32_t e) {
    if (e <= 0) return 0;
    return (a[0] == e ? 1 : 0) | (a[1] == e ? 2 : 0);
}

int64_t site_key(Tpos p) { return (static_cast<int64_t>(p.x) << 32) ^ static_cast<uint32_t>(p.y); }

bool fills_site(const Lib_fpga::Tnet& b) { return b[0] == b[1] && b[0] > 0; }

// Whether the layers of set are free at a site with occupants b.
bool layers_free(const Lib_fpga::Tnet& b, int32_t set) {
    if (set == 1) return b[0] == 0;
    if (set == 2) return b[1] == 0;
    return b[0] == 0 && b[1] == 0;
}

}  // namespace skew_clk

using namespace skew_clk;

void TFPGA_route::skew_exchange(Tpos p, Tpos n, int32_t set, int32_t rec_no) {
    Fpga_generic::TFPGA_generic& m = model();
    const Lib_fpga::Tnet a = occupants(m, p), b = occupants(m, n);
    m.Exchange_KPE_check_in8_fixed(p, n, set);
    if (set != 0) {
        Exchange_KPE_pos_routed(p, n, set, !Fpga_generic::options._verbose);
        // the maze would take drive marks left at the old sites for starts
        for (const Tpos site : {p, n}) forget_drive_positions(site, {a[0], a[1], b[0], b[1]});
    }
    if (Fpga_generic::options._verbose) Console::writeln(Strings_::frstr(rec_no, 8));
}

void TFPGA_route::route_clk_skew(const Lib_fpga::T_STA_inp_arr& skew_arr) {
    const int32_t n = Lib_fpga::path_count(skew_arr);
    for (int32_t i = 1; i <= n && static_cast<size_t>(i) < skew_arr.size(); ++i) {
        const Lib_fpga::T_STA_rec& r = skew_arr[static_cast<size_t>(i)];
        if (r.n_from_clk_inp == cp_clock_pin || r.n_to_clk_inp == cp_clock_pin) continue;
        const Tnet driver{Fpga_utils::line(r.clk_ref), Fpga_utils::Pin(r.clk_ref & 0x1FF)};
        const Tnet sink{Fpga_utils::line(r.n_to_ref), r.n_to_clk_inp};
        if (r.clk_ref <= 0 || driver[0] < 1 || static_cast<size_t>(driver[0]) >= model().KPE_array.size()) continue;
        const Fpga_utils::Tarr cons = search_connections(driver, sink);
        const int32_t k = cons.empty() ? 0 : std::min<int32_t>(cons[0], static_cast<int32_t>(cons.size()) - 1);
        for (int32_t j = 1; j <= k; ++j) route_ripup_output(driver, cons[static_cast<size_t>(j)], 1);
    }
    route_connections();
    relist_after_repair();
}

void TFPGA_route::route_clk_skew_CP(const Lib_fpga::T_STA_inp_arr& skew_arr, int32_t mode) {
    Fpga_generic::TFPGA_generic& m = model();
    const bool verbose = Fpga_generic::options._verbose;
    const auto& del = Lib_fpga::state.Pdel_file;
    const Lib_fpga::Tdel_rec none{};
    const Lib_fpga::Tdel_rec& ex = del ? del->KPE_del_tile_arr[Lib_fpga::ROUTING][12][3] : none;
    const Lib_fpga::Tdel_rec& ey = del ? del->KPE_del_tile_arr[Lib_fpga::ROUTING][14][5] : none;
    const int32_t Dx = ex.val.rise[1], Dy = ey.val.rise[1];
    const bool has_box = m.clk_array.size() >= 2;
    const Lib_fpga::T_box box = has_box ? m.clk_array[1].clk_box : Lib_fpga::T_box{};
    const int32_t glbout = m.glbout;
    const int32_t n = Lib_fpga::path_count(skew_arr);
    for (int32_t i = 1; i <= n && static_cast<size_t>(i) < skew_arr.size(); ++i) {
        const Lib_fpga::T_STA_rec& r = skew_arr[static_cast<size_t>(i)];
        if (r.n_from_clk_inp != cp_clock_pin || r.n_to_clk_inp != cp_clock_pin) continue;
        // a zero step delay would divide by zero; the record cannot be judged
        if (Dx == 0 || Dy == 0) {
            const bool x_zero = Dx == 0;
            const std::string label = (x_zero ? ex : ey).name.str();
            Console::writeln("WARNING: Delay entry ROUTING " + std::string(x_zero ? "12 -> 3" : "14 -> 5") +
                             (label.empty() ? "" : " (" + label + ")") + " is 0 ps, skew path " +
                             std::to_string(i) + " skipped");
            continue;
        }
        const int32_t from = Fpga_utils::line(r.n_from_ref), to = Fpga_utils::line(r.n_to_ref);
        if (from < 1 || to < 1 || static_cast<size_t>(from) >= m.KPE_array.size() ||
            static_cast<size_t>(to) >= m.KPE_array.size())
            continue;
        const Tpos F = elem(from).place_pos, T = elem(to).place_pos;
        const int32_t d = r.del.rise[1];
        const int32_t qx = d / Dx, qy = d / Dy;
        if (verbose)
            Console::writeln(Strings_::frstr(i, 4) + Strings_::frstr(manhattan(F, T), 5) + Strings_::frstr(qx, 8) +
                             Strings_::frstr(qy, 5) + Strings_::frstr(d, 10));
        if (!has_box || qx <= -10) continue;
        const bool column = state.glb_use_CP_clks_bottom && !Fpga_generic::options._use_CP_clks_bottom_chain &&
                            glbout > 0 && Fpga_utils::line(r.clk_ref) == glbout;
        const int32_t s = (column ? std::abs(qy) : std::abs(qx)) & ~1;

        // A move of the element e at P to N: false when it ended the record,
        // true when the target was no usable site.
        auto try_move = [&](int32_t e, Tpos P, Tpos N) {
            const Lib_fpga::Tnet a = occupants(m, P), b = occupants(m, N);
            int32_t set = layers_of(a, e);
            if (set == 0) return false;  // not standing on a KPE site
            if (fills_site(b)) set = 3;
            if (!check_exchange(a, b, set)) return false;
            if (!m.check_on_die_core(N.x, N.y)) return true;
            skew_exchange(P, N, set, i);
            return false;
        };
        bool launch = true;
        if (column ? T.y > box.low.y + s + 2 : T.x > box.low.x + s + 2) {
            const Tpos N = column ? Tpos{T.x, T.y - 2 - s} : Tpos{T.x - 2 - s, T.y};
            launch = try_move(to, T, N);
        }
        if (launch && (column ? F.y < box.high.y - s - 2 : F.x < box.high.x - s - 2)) {
            const Tpos N = column ? Tpos{F.x, F.y + 2 + s} : Tpos{F.x + 2 + s, F.y};
            try_move(from, F, N);
        }
    }
    {
        const LongConnect long_routes(mode == 1);
        route_connections();
    }
    if (Fpga_generic::options._use_CP_en_clk) Gen_CP_array_again();
    relist_after_repair();
}

void TFPGA_route::reposition_clk_skew(const Lib_fpga::T_STA_inp_arr& skew_arr) {
    Fpga_generic::TFPGA_generic& m = model();
    const bool has_box = m.clk_array.size() >= 2;
    const Lib_fpga::T_box box = has_box ? m.clk_array[1].clk_box : Lib_fpga::T_box{};
    const bool clamp = Fpga_generic::options._use_CP_en_clk && has_box && box.high.x >= 1;
    const int32_t n = Lib_fpga::path_count(skew_arr);
    for (int32_t i = 1; i <= n && static_cast<size_t>(i) < skew_arr.size(); ++i) {
        const Lib_fpga::T_STA_rec& r = skew_arr[static_cast<size_t>(i)];
        const int32_t from = Fpga_utils::line(r.n_from_ref), to = Fpga_utils::line(r.n_to_ref);
        if (from < 1 || to < 1 || static_cast<size_t>(from) >= m.KPE_array.size() ||
            static_cast<size_t>(to) >= m.KPE_array.size())
            continue;
        const Tpos F = elem(from).place_pos, T = elem(to).place_pos;
        const int32_t D = manhattan(F, T);
        if (D <= 4) continue;
        const int32_t lo = 2 * D / 3, hi = 3 * D / 4;
        const Lib_fpga::Tnet a = occupants(m, T);
        int32_t set = layers_of(a, to);
        if (set == 0) continue;  // a pad or block register: not ours to move
        Tpos C = T;
        int32_t d_now = D;
        // The clamp into the clock box can undo the steps towards a launching
        // element outside the box, at once or after a few steps: the search
        // ends when the candidate comes back to a site it held before.
        std::unordered_set<int64_t> visited{site_key(C)};
        do {
            if (F.x < C.x) C.x -= 2;
            if (C.x < F.x) C.x += 2;
            if (F.y < C.y) C.y -= 2;
            if (C.y < F.y) C.y += 2;
            d_now = manhattan(F, C);
            if (d_now < hi) {
                if (layers_free(occupants(m, C), set)) break;
                if (clamp) {
                    while (C.x > box.high.x) C.x -= 2;
                    while (C.y > box.high.y) C.y -= 2;
                    while (C.x < box.low.x) C.x += 2;
                    while (C.y < box.low.y) C.y += 2;
                }
            }
            if (!visited.insert(site_key(C)).second) break;
        } while (d_now >= lo);
        if (C == T) continue;
        // The carry-line clock feeds the box only; a free site outside it
        // would leave the moved element without its clock.
        if (clamp && (C.x < box.low.x || C.x > box.high.x || C.y < box.low.y || C.y > box.high.y)) continue;
        const Lib_fpga::Tnet b = occupants(m, C);
        if (fills_site(b)) set = 3;
        if (m.check_on_die_core(C.x, C.y) && check_exchange(a, b, set)) skew_exchange(T, C, set, i);
    }
    {
        const LongConnect long_routes(true);
        route_connections();
    }
    if (Fpga_generic::options._use_CP_en_clk) Gen_CP_array_again();
    relist_after_repair();
}

}  // namespace Fpga_route
