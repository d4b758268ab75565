#include "timing/fpga_sdf_power.h"

#include <cstdio>

#include "chip/fpga_generic_fabric.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/strings_.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

namespace {

using Fpga_generic::TFPGA_generic;
using Fpga_generic::TKPE_inp;
using Fpga_generic::TSB_rec;

class PowerPass {
public:
    explicit PowerPass(TFPGA_generic& m) : m_(m), f_(Fpga_generic::state.fabric) {}

    Tpower_counts run() {
        const auto& c = Fpga_generic::state.mux;
        cnt_.sb_unused = c.SB_mux_cnt_all - (c.SB_sml_cnt_arr[-1] + c.SB_big_cnt_arr[-1]);
        cnt_.out_unused = c.OUTMUX_cnt_all - c.OUTMUX_cnt;
        cnt_.in_unused = c.INMUX_cnt_all - c.INMUX_cnt;
        if (f_.nets_SB_arr.empty()) return cnt_;  // nothing routed
        quiet_SB_KPE();
        quiet_SB_latch();
        quiet_SB();
        quiet_OUTMUX();
        for (int32_t x = 1; x <= m_.xsize; ++x)
            for (int32_t y = 1; y <= m_.ysize; ++y)
                for (int32_t i = 1; i <= 12; ++i)
                    if (quiet_INMUX(x, y, i)) cnt_.in_quiet += 1;
        quiet_KPE_CP_lines();
        return cnt_;
    }

private:
    static bool no_net(const Lib_fpga::Tnet& n) { return n[0] <= 0; }

    TSB_rec* sb(int32_t x, int32_t y, int32_t plane, int32_t e) {
        if (!f_.nets_SB_arr.contains(x, y)) return nullptr;
        return &f_.nets_SB_arr(x, y)[static_cast<size_t>(plane)][static_cast<size_t>(e)];
    }
    TKPE_inp* inmux(int32_t x, int32_t y, int32_t i) {
        if (!f_.KPE_inp_pos.contains(x, y)) return nullptr;
        return &f_.KPE_inp_pos(x, y).inp[static_cast<size_t>(i)];
    }
    bool empty_site(int32_t x, int32_t y) const {
        if (!m_.KPEpos.contains(x, y)) return false;
        const auto& s = m_.KPEpos(x, y);
        return s[0] == 0 && s[1] == 0;
    }

    // The first quiet selection a record gets is kept; used records are never touched.
    bool set_quiet_SB(int32_t x, int32_t y, int32_t plane, int32_t e, int32_t conf) {
        TSB_rec* r = sb(x, y, plane, e);
        if (r == nullptr || !no_net(r->net) || r->quiet == 1) return false;
        r->conf_sb_mux = conf;
        r->quiet = 1;
        cnt_.sb_quiet += 1;
        return true;
    }

    void quiet_SB_KPE() {
        for (int32_t x = 1; x <= m_.xsize; ++x)
            for (int32_t y = 1; y <= m_.ysize; ++y) {
                if (!empty_site(x, y)) continue;
                const int32_t p = Fpga_generic::KPEinput_4group_pos(x, y);
                const Lib_fpga::Tpos g = Fpga_generic::group_odd_corner(x, y);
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
        for (int32_t plane = 1; plane <= 12; ++plane)
            for (int32_t x = -1; x <= m_.xsize + 2; ++x)
                for (int32_t y = -1; y <= m_.ysize + 2; ++y) {
                    if (!Fpga_generic::SB_exists(x, y)) continue;
                    const TSB_rec* r0 = sb(x, y, plane, 0);
                    if (r0 == nullptr || !no_net(r0->net)) continue;
                    int32_t e_min = 0;
                    for (int32_t e = 4; e >= 1; --e) {
                        if (!no_net(sb(x, y, plane, e)->net)) continue;
                        e_min = e;
                        set_quiet_SB(x, y, plane, e, 1);
                    }
                    if (e_min > 0) set_quiet_SB(x, y, plane, 0, e_min - 1);
                }
    }

    void quiet_SB() {
        for (int32_t plane = 1; plane <= 12; ++plane)
            for (int32_t x = -1; x <= m_.xsize + 2; ++x)
                for (int32_t y = -1; y <= m_.ysize + 2; ++y) {
                    if (!Fpga_generic::SB_exists(x, y)) continue;
                    const bool big = Fpga_generic::SB_big_exists(x, y);
                    const int32_t k_max = big ? 7 : 3;
                    for (int32_t e = 1; e <= 4; ++e) {
                        const TSB_rec* r = sb(x, y, plane, e);
                        if (r == nullptr || !no_net(r->net) || r->quiet == 1) continue;
                        for (int32_t k = 2; k <= k_max; ++k) {
                            const int32_t off = big ? Fpga_generic::MUX_offs_big[static_cast<size_t>(k)]
                                                    : Fpga_generic::MUX_offs_sml[static_cast<size_t>(k)];
                            int32_t sx = x, sy = y;
                            if (e == 1) sx -= off;
                            else if (e == 2) sy -= off;
                            else if (e == 3) sx += off;
                            else sy += off;
                            if (!m_.check_on_die_mux(sx, sy)) continue;
                            const TSB_rec* s = sb(sx, sy, plane, e);
                            if (s != nullptr && s->quiet == 1) {
                                set_quiet_SB(x, y, plane, e, k);
                                break;
                            }
                        }
                    }
                }
    }

    void quiet_OUTMUX() {
        auto& t = f_.KPE_OUTMUX_arr;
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
                    auto& r = t(x, y)[q];
                    if (r.KPEplane != 0 || r.quiet == 1) continue;
                    const std::array<Lib_fpga::Tpos, 4> sites = {
                        {{g.x, g.y}, {g.x, g.y + 1}, {g.x + 1, g.y}, {g.x + 1, g.y + 1}}};
                    for (int32_t c = 1; c <= 4; ++c) {
                        const auto& s = sites[static_cast<size_t>(c - 1)];
                        if (!m_.KPEpos.contains(s.x, s.y) || m_.KPEpos(s.x, s.y)[static_cast<size_t>(o - 1)] != 0) continue;
                        r.conf_out_mux = c - 1;
                        r.quiet = 1;
                        cnt_.out_quiet += 1;
                        break;
                    }
                }
            }
    }

    bool quiet_INMUX(int32_t x, int32_t y, int32_t i) {
        if (!m_.check_on_die_core(x, y)) return false;
        TKPE_inp* r = inmux(x, y, i);
        if (r == nullptr || !no_net(r->net) || r->quiet == 1) return false;
        const int32_t d = Fpga_generic::SB_exists(x, y) ? 2 : 1;
        auto sb_quiet = [&](int32_t sx, int32_t sy, int32_t e) {
            const TSB_rec* s = sb(sx, sy, i, e);
            return s != nullptr && s->quiet == 1;
        };
        auto in_quiet = [&](int32_t sx, int32_t sy, int32_t k) {
            const TKPE_inp* s = inmux(sx, sy, k);
            return s != nullptr && s->quiet == 1;
        };
        const size_t ii = static_cast<size_t>(i);
        const bool c_ok[8] = {sb_quiet(x - d, y, 1),
                              sb_quiet(x, y - d, 2),
                              sb_quiet(x + d, y, 3),
                              sb_quiet(x, y + d, 4),
                              in_quiet(x - 1, y - 1, i),
                              in_quiet(x + 1, y + 1, i),
                              in_quiet(x, y, Fpga_generic::alt_plane[1][ii]),
                              in_quiet(x, y, Fpga_generic::alt_plane[2][ii])};
        for (int32_t c = 0; c < 8; ++c)
            if (c_ok[c]) {
                r->conf_i_mux = c;
                r->quiet = 1;
                return true;
            }
        // a quiet diagonal neighbour is made on demand
        if (quiet_INMUX(x - 1, y - 1, i)) {
            r = inmux(x, y, i);
            r->conf_i_mux = 4;
            r->quiet = 1;
            return true;
        }
        return false;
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
