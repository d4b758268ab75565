#include "timing/fpga_sdf_power.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "chip/fpga_generic_fabric.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/strings_.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

namespace {

using Fpga_generic::TFPGA_generic;
using Fpga_generic::TQuietMarks;
namespace Mark = Fpga_generic::Quiet_mark;

// The pass works on one byte per multiplexer (Fpga_generic::Quiet_mark):
// whether it carries a net, whether it is quiet and the selection the pass
// gave it. The bytes cover the whole device, also where the router never made
// a table cell; the selections are written back into the cells that exist,
// and the configuration reads the rest from the bytes.
//
// Most of a device is untouched by a small design, and there every step ends
// the same way: a group of four empty sites whose switch boxes carry nothing
// gets selection 0 on all 60 multiplexers of planes 1..12 of each box, and an
// input multiplexer whose left-hand box (the source it tries first) is such a
// box gets selection 0. The steps run exactly only at the active positions:
// switch boxes the router made a cell of, those of groups with a site in use
// or outside the core, the ring outside the core, and the input
// multiplexers made or beside an active box; an inactive position is read as
// it is at that point of the walk and gets its outcome at the end.
class PowerPass {
public:
    explicit PowerPass(TFPGA_generic& m) : m_(m), f_(Fpga_generic::state.fabric), q_(f_.quiet_marks) {}

    Tpower_counts run() {
        const auto& c = Fpga_generic::state.mux;
        cnt_.sb_unused = c.SB_mux_cnt_all - (c.SB_sml_cnt_arr[-1] + c.SB_big_cnt_arr[-1]);
        cnt_.out_unused = c.OUTMUX_cnt_all - c.OUTMUX_cnt;
        cnt_.in_unused = c.INMUX_cnt_all - c.INMUX_cnt;
        if (f_.nets_SB_arr.empty()) return cnt_;  // nothing routed
        // bytes an earlier pass left where no cell was made: every position exactly
        const bool again = Fpga_generic::take_quiet_marks();
        find_active(again);
        quiet_SB_KPE();
        quiet_SB_latch();
        quiet_SB();
        quiet_OUTMUX();
        for (int32_t x = 1; x <= m_.xsize; ++x)
            for (int32_t y = 1; y <= m_.ysize; ++y) {
                if (!m_.check_on_die_core(x, y)) continue;
                if (!in_active(x, y)) {
                    cnt_.in_quiet += 12;
                    continue;
                }
                for (int32_t i = 1; i <= 12; ++i)
                    if (quiet_INMUX(x, y, i)) cnt_.in_quiet += 1;
            }
        settle_inactive();
        quiet_KPE_CP_lines();
        Fpga_generic::put_quiet_marks();
        return cnt_;
    }

private:
    static constexpr int32_t inactive_box_quiet = 60;  // 48 by the empty sites, 12 elements 0

    static bool no_net(uint8_t b) { return (b & Mark::used) == 0; }
    static bool quiet(uint8_t b) { return (b & Mark::quiet) != 0; }
    static void set(uint8_t& b, int32_t conf) { b = Mark::set(b, conf); }

    bool in_core_box(int32_t x, int32_t y) const { return x >= 1 && x <= m_.xsize && y >= 1 && y <= m_.ysize; }
    // A byte per position over a table's bounds; 0 outside them.
    struct ActiveMap {
        int32_t lo_x = 0, lo_y = 0, nx = 0, ny = 0;
        std::vector<uint8_t> on;
        template <class Table>
        void init(const Table& t, bool all) {
            lo_x = t.lo_x();
            lo_y = t.lo_y();
            nx = t.hi_x() - lo_x + 1;
            ny = t.hi_y() - lo_y + 1;
            on.assign(static_cast<size_t>(std::max(nx, 0)) * static_cast<size_t>(std::max(ny, 0)), all ? 1 : 0);
        }
        bool contains(int32_t x, int32_t y) const {
            return static_cast<uint32_t>(x - lo_x) < static_cast<uint32_t>(nx) &&
                   static_cast<uint32_t>(y - lo_y) < static_cast<uint32_t>(ny);
        }
        size_t at(int32_t x, int32_t y) const {
            return static_cast<size_t>(x - lo_x) * static_cast<size_t>(ny) + static_cast<size_t>(y - lo_y);
        }
        bool operator()(int32_t x, int32_t y) const { return contains(x, y) && on[at(x, y)] != 0; }
        void set(int32_t x, int32_t y) {
            if (contains(x, y)) on[at(x, y)] = 1;
        }
    };

    bool sb_active(int32_t x, int32_t y) const { return act_sb_(x, y); }
    bool in_active(int32_t x, int32_t y) const { return act_in_(x, y); }

    void find_active(bool all) {
        const auto& sb = f_.nets_SB_arr;
        act_sb_.init(sb, all);
        const auto& in = f_.KPE_inp_pos;
        act_in_.init(in, all);
        if (!all) mark_active();
        // the active boxes in walk order, and how many are not
        for (int32_t x = std::max(sb.lo_x(), -1); x <= std::min(sb.hi_x(), m_.xsize + 2); ++x)
            for (int32_t y = std::max(sb.lo_y(), -1); y <= std::min(sb.hi_y(), m_.ysize + 2); ++y) {
                if (!Fpga_generic::SB_exists(x, y)) continue;
                if (sb_active(x, y))
                    act_boxes_.push_back({x, y});
                else
                    ++inactive_boxes_;
            }
    }

    void mark_active() {
        const auto& sb = f_.nets_SB_arr;
        const auto& in = f_.KPE_inp_pos;
        auto mark = [&](int32_t x, int32_t y) { act_sb_.set(x, y); };
        sb.for_each_made([&](int32_t x, int32_t y, const Fpga_generic::TSB_planes&) { mark(x, y); });
        f_.KPE_OUTMUX_arr.for_each_made([&](int32_t x, int32_t y, const Fpga_generic::TKPE_out_planes&) { mark(x, y); });
        for (int32_t x = sb.lo_x(); x <= sb.hi_x(); ++x)
            for (int32_t y = sb.lo_y(); y <= sb.hi_y(); ++y) {
                if (!in_core_box(x, y)) {
                    mark(x, y);
                    continue;
                }
                // a group with a site outside the core, or with a site in use
                const Lib_fpga::Tpos g = Fpga_generic::group_odd_corner(x, y);
                bool plain = in_core_box(g.x + 1, g.y + 1);
                for (int32_t dx = 0; dx <= 1 && plain; ++dx)
                    for (int32_t dy = 0; dy <= 1 && plain; ++dy) plain = empty_site(g.x + dx, g.y + dy);
                if (!plain) mark(x, y);
            }
        // both boxes of a group or neither
        for (int32_t x = 1; x <= m_.xsize; x += 2)
            for (int32_t y = 1; y <= m_.ysize; y += 2)
                if (sb_active(x, y) || sb_active(x + 1, y + 1)) {
                    mark(x, y);
                    mark(x + 1, y + 1);
                }
        for (int32_t x = in.lo_x(); x <= in.hi_x(); ++x)
            for (int32_t y = in.lo_y(); y <= in.hi_y(); ++y) {
                const int32_t d = Fpga_generic::SB_exists(x, y) ? 2 : 1;
                if (in.made(x, y) || sb_active(x - d, y) || !act_sb_.contains(x - d, y)) act_in_.set(x, y);
            }
    }

    // Where a position is inactive, what the steps have made of it by now:
    // a box is quiet from the empty sites on; an input multiplexer of the
    // core is quiet once the walk has passed it (before: in walk order).
    uint8_t* sb(int32_t x, int32_t y, int32_t plane, int32_t e) {
        if (!q_.sb.contains(x, y)) return nullptr;
        if (!sb_active(x, y)) {
            quiet_box_ = Mark::quiet;
            return &quiet_box_;
        }
        return &q_.sb(x, y)[static_cast<size_t>(plane * 5 + e)];
    }
    uint8_t* inmux(int32_t x, int32_t y, int32_t i, bool passed) {
        if (!q_.inp.contains(x, y)) return nullptr;
        if (!in_active(x, y) && m_.check_on_die_core(x, y)) {
            quiet_in_ = passed ? Mark::quiet : 0;
            return &quiet_in_;
        }
        return &q_.inp(x, y)[static_cast<size_t>(i)];
    }
    bool empty_site(int32_t x, int32_t y) const {
        if (!m_.KPEpos.contains(x, y)) return false;
        const auto& s = m_.KPEpos(x, y);
        return s[0] == 0 && s[1] == 0;
    }

    // The first quiet selection a record gets is kept; used records are never touched.
    bool set_quiet_SB(int32_t x, int32_t y, int32_t plane, int32_t e, int32_t conf) {
        uint8_t* r = sb(x, y, plane, e);
        if (r == nullptr || !no_net(*r) || quiet(*r)) return false;
        set(*r, conf);
        cnt_.sb_quiet += 1;
        return true;
    }

    void quiet_SB_KPE() {
        for (int32_t x = 1; x <= m_.xsize; ++x)
            for (int32_t y = 1; y <= m_.ysize; ++y) {
                if (!empty_site(x, y)) continue;
                const int32_t p = Fpga_generic::KPEinput_4group_pos(x, y);
                const Lib_fpga::Tpos g = Fpga_generic::group_odd_corner(x, y);
                if (!sb_active(g.x, g.y)) continue;  // both boxes inactive: counted with them
                for (int32_t d = 0; d <= 1; ++d)
                    for (int32_t e = 1; e <= 4; ++e) {
                        set_quiet_SB(g.x + d, g.y + d, p, e, 0);
                        set_quiet_SB(g.x + d, g.y + d, p + 4, e, 0);
                    }
                for (int32_t q = 9; q <= 12; ++q)
                    for (int32_t o = 1; o <= 2; ++o) {
                        int32_t sx = 0, sy = 0;
                        Fpga_generic::KPE_to_SB_OUTMUX_pos(x, y, o, q, sx, sy);
                        for (int32_t e = 1; e <= 4; ++e) set_quiet_SB(sx, sy, q, e, 0);
                    }
            }
    }

    void quiet_SB_latch() {
        cnt_.sb_quiet += inactive_box_quiet * inactive_boxes_;
        for (int32_t plane = 1; plane <= 12; ++plane)
            for (const Lib_fpga::Tpos& b : act_boxes_) {
                const int32_t x = b.x, y = b.y;
                const uint8_t* r0 = sb(x, y, plane, 0);
                if (r0 == nullptr || !no_net(*r0)) continue;
                int32_t e_min = 0;
                for (int32_t e = 4; e >= 1; --e) {
                    if (!no_net(*sb(x, y, plane, e))) continue;
                    e_min = e;
                    set_quiet_SB(x, y, plane, e, 1);
                }
                if (e_min > 0) set_quiet_SB(x, y, plane, 0, e_min - 1);
            }
    }

    void quiet_SB() {
        for (int32_t plane = 1; plane <= 12; ++plane)
            for (const Lib_fpga::Tpos& b : act_boxes_) {
                const int32_t x = b.x, y = b.y;
                const bool big = Fpga_generic::SB_big_exists(x, y);
                const int32_t k_max = big ? 7 : 3;
                for (int32_t e = 1; e <= 4; ++e) {
                    const uint8_t* r = sb(x, y, plane, e);
                    if (r == nullptr || !no_net(*r) || quiet(*r)) continue;
                    for (int32_t k = 2; k <= k_max; ++k) {
                        const int32_t off = big ? Fpga_generic::MUX_offs_big[static_cast<size_t>(k)]
                                                : Fpga_generic::MUX_offs_sml[static_cast<size_t>(k)];
                        int32_t sx = x, sy = y;
                        if (e == 1) sx -= off;
                        else if (e == 2) sy -= off;
                        else if (e == 3) sx += off;
                        else sy += off;
                        if (!m_.check_on_die_mux(sx, sy)) continue;
                        const uint8_t* s = sb(sx, sy, plane, e);
                        if (s != nullptr && quiet(*s)) {
                            set_quiet_SB(x, y, plane, e, k);
                            break;
                        }
                    }
                }
            }
    }

    void quiet_OUTMUX() {
        auto& t = q_.out;
        for (int32_t x = 1; x <= m_.xsize; ++x)
            for (int32_t y = 1; y <= m_.ysize; ++y) {
                if (!Fpga_generic::SB_exists(x, y) || !t.contains(x, y)) continue;
                const Lib_fpga::Tpos g = Fpga_generic::group_odd_corner(x, y);
                for (int32_t q = 9; q <= 12; ++q) {
                    int32_t o = 0;
                    for (int32_t oo = 1; oo <= 2 && o == 0; ++oo) {
                        int32_t sx = 0, sy = 0;
                        Fpga_generic::KPE_to_SB_OUTMUX_pos(x, y, oo, q, sx, sy);
                        if (sx == x && sy == y) o = oo;
                    }
                    if (o == 0) continue;
                    uint8_t& r = t(x, y)[static_cast<size_t>(q - 9)];
                    if (!no_net(r) || quiet(r)) continue;
                    const std::array<Lib_fpga::Tpos, 4> sites = {
                        {{g.x, g.y}, {g.x, g.y + 1}, {g.x + 1, g.y}, {g.x + 1, g.y + 1}}};
                    for (int32_t c = 1; c <= 4; ++c) {
                        const auto& s = sites[static_cast<size_t>(c - 1)];
                        if (!m_.KPEpos.contains(s.x, s.y) || m_.KPEpos(s.x, s.y)[static_cast<size_t>(o - 1)] != 0) continue;
                        set(r, c - 1);
                        cnt_.out_quiet += 1;
                        break;
                    }
                }
            }
    }

    // At an active position of the core.
    bool quiet_INMUX(int32_t x, int32_t y, int32_t i) {
        if (!m_.check_on_die_core(x, y)) return false;
        if (!in_active(x, y)) return false;  // passed by the walk: quiet already
        uint8_t* r = inmux(x, y, i, false);
        if (r == nullptr || !no_net(*r) || quiet(*r)) return false;
        const int32_t d = Fpga_generic::SB_exists(x, y) ? 2 : 1;
        auto sb_quiet = [&](int32_t sx, int32_t sy, int32_t e) {
            const uint8_t* s = sb(sx, sy, i, e);
            return s != nullptr && quiet(*s);
        };
        auto in_quiet = [&](int32_t sx, int32_t sy, int32_t k, bool passed) {
            const uint8_t* s = inmux(sx, sy, k, passed);
            return s != nullptr && quiet(*s);
        };
        const size_t ii = static_cast<size_t>(i);
        const bool c_ok[8] = {sb_quiet(x - d, y, 1),
                              sb_quiet(x, y - d, 2),
                              sb_quiet(x + d, y, 3),
                              sb_quiet(x, y + d, 4),
                              in_quiet(x - 1, y - 1, i, true),
                              in_quiet(x + 1, y + 1, i, false),
                              in_quiet(x, y, Fpga_generic::alt_plane[1][ii], false),
                              in_quiet(x, y, Fpga_generic::alt_plane[2][ii], false)};
        for (int32_t c = 0; c < 8; ++c)
            if (c_ok[c]) {
                set(*r, c);
                return true;
            }
        // a quiet diagonal neighbour is made on demand
        if (quiet_INMUX(x - 1, y - 1, i)) {
            set(*inmux(x, y, i, false), 4);
            return true;
        }
        return false;
    }

    // The outcome of the inactive positions: selection 0 everywhere.
    void settle_inactive() {
        const uint8_t given0 = Mark::set(0, 0);
        for (int32_t x = q_.sb.lo_x(); x <= q_.sb.hi_x(); ++x)
            for (int32_t y = q_.sb.lo_y(); y <= q_.sb.hi_y(); ++y)
                if (Fpga_generic::SB_exists(x, y) && !sb_active(x, y)) {
                    auto& b = q_.sb(x, y);
                    std::fill(b.begin() + 5, b.end(), given0);
                }
        for (int32_t x = 1; x <= m_.xsize; ++x)
            for (int32_t y = 1; y <= m_.ysize; ++y)
                if (q_.inp.contains(x, y) && !in_active(x, y) && m_.check_on_die_core(x, y)) {
                    auto& b = q_.inp(x, y);
                    std::fill(b.begin() + 1, b.end(), given0);
                }
    }

    void quiet_KPE_CP_lines() {
        for (int32_t x = 1; x <= m_.xsize; ++x) {
            int32_t top = 0;
            for (int32_t y = m_.ysize; y >= 1 && top == 0; --y) {
                if (!m_.KPEpos.contains(x, y)) continue;
                const auto& s = m_.KPEpos(x, y);
                if (s[0] != 0 || s[1] != 0) top = y;
            }
            if (top > 0 && top < m_.ysize && m_.KPEpos.contains(x, top + 1)) m_.KPEpos(x, top + 1)[0] = -1;
        }
    }

    TFPGA_generic& m_;
    Fpga_generic::FabricTables& f_;
    TQuietMarks& q_;
    ActiveMap act_sb_, act_in_;                 // per position: the steps run exactly here
    std::vector<Lib_fpga::Tpos> act_boxes_;     // active switch-box positions, by x, then y
    int32_t inactive_boxes_ = 0;
    uint8_t quiet_box_ = 0, quiet_in_ = 0;          // what an inactive position reads as
    Tpower_counts cnt_;
};

}  // namespace

std::string power_line(int32_t n, int32_t m, const std::string& text) {
    long double p = 0;
    // no unused multiplexer of a kind: nothing to divide
    if (m != 0) p = static_cast<long double>(static_cast<int64_t>(n) * 100) / m - 0.05L;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4.1Lf", p);
    return Strings_::frstr(n, 9) + " of " + Strings_::frstr(m, 9) + text + " (" + buf + " %)";
}

Tpower_counts reduce_power_pass(TFPGA_generic& m, bool verbose) {
    PowerPass pass(m);
    const Tpower_counts c = pass.run();
    if (verbose) {
        Console::writeln();
        Console::writeln(power_line(c.sb_quiet, c.sb_unused, " unused MUXs are quiet now."));
        Console::writeln(power_line(c.out_quiet, c.out_unused, " unused OUTMUXs are quiet now."));
        Console::writeln(power_line(c.in_quiet, c.in_unused, " unused INMUXs are quiet now."));
    }
    return c;
}

void TFPGA_sdf::reduce_power() {
    if (auto* m = nl.get()) reduce_power_pass(*m, Fpga_generic::options._verbose);
}

}  // namespace Fpga_sdf
