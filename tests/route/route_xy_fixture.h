// Routing single connections with the XY router over a device-1 fabric, the
// way the router of one connection does it: join when the sink's input (or an
// alternative) already carries the net, else the direct route, its chain
// corrected where it met the net's tree, and the route recorded.
#pragma once
#include "route/fpga_route.h"
#include "route_fixture.h"
#include "support/route_check.h"

namespace TestSupport {

struct XyTest : RouteTest {
    int32_t lines_end = 0;
    Lib_fpga::Tpin_array pins;

    Fpga_route::TFPGA_route& start_xy(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns,
                                      const std::map<int32_t, Tpos>& at) {
        start(lines, conns, at);
        lines_end = lines.rbegin()->first + 1;
        Fpga_route::state.change_dir_mux_val = 110;
        Fpga_route::state.mux_limit_cnt = 100000;
        R().set_all_KPE_inp_pos();
        return R();
    }
    // Line e becomes a pad at its position on the given side.
    void make_pad(int32_t e, int32_t side) {
        if (pins.empty()) pins.resize(1);
        Lib_fpga::Tpin p;
        p.side = side;
        pins.push_back(p);
        model->Pin_array = &pins;
        rec(e).pinarr_idx = static_cast<int32_t>(pins.size()) - 1;
    }

    std::array<int32_t, 3> alt_pins(int32_t e, int32_t o, int32_t c) {
        const Lib_fpga::Tnetref& r = con(e, o, c);
        std::array<int32_t, 3> a{r.refpin, 0, 0};
        for (size_t j = 1; j <= 2; ++j) {
            a[j] = Fpga_generic::alt_plane[j][static_cast<size_t>(r.refpin)];
            const Tnet req = inp(r.pos_to.x, r.pos_to.y, a[j]).net_i;
            if (req[0] > 0 && req != Tnet{e, o}) a[j] = 0;  // kept for another net
        }
        return a;
    }

    int32_t live_dir_muxes(int32_t e, int32_t o) {
        int32_t n = 0;
        const auto& L = routes(e, o);
        if (L.empty()) return 0;
        for (int32_t i = 1; i <= L[0].x; ++i)
            if (L[static_cast<size_t>(i)].x != -10 && L[static_cast<size_t>(i)].dir >= 1) ++n;
        return n;
    }

    struct Routed {
        bool ok = false;
        bool joined = false;
        bool alternative = false;  // joined through an alternative input
        int32_t m_cnt = 0;
        int32_t new_dir = 0;  // directional multiplexers newly taken by the commit
    };
    // Routes connection c of output o of e; mode as route_segment_opt takes it.
    Routed route(int32_t e, int32_t o, int32_t c, int32_t mode = 1 + 8 + 16 + 32) {
        Routed r;
        begin(e, o, c);
        const auto row = rec(e).p_netline_arr[static_cast<size_t>(o)];
        const Lib_fpga::Tnetref& t = row[static_cast<size_t>(c)];
        if (R().Check_inp_connected(e, o, c, rec(e).p_netline_arr, alt_pins(e, o, c))) {
            r.ok = r.joined = true;
            r.alternative = con(e, o, c).plane_used != t.refpin;
            return r;
        }
        Fpga_route::state.global_set_mux_cnt = 0;
        const int32_t before = live_dir_muxes(e, o);
        Tpos d, f;
        r.ok = R().route_segment_opt(row[0].pos_to, t.pos_to, d, f, t.refpin, e, o, -1, mode, true, r.m_cnt);
        r.new_dir = live_dir_muxes(e, o) - before;
        if (!r.ok || (mode & 1) == 0) return r;
        auto& L = routes(e, o);
        if (L[0].prev > 0) R().Correct_mux_con(e, o, L[0].prev, c);
        R().route_report(e, o, c, t.refpin, r.m_cnt, row[0].pos_to, t.pos_to, d, f, Fpga_route::Troute_mode::xy);
        return r;
    }

    std::string check(bool complete = false) {
        RouteCheckOptions o;
        o.lines_end = lines_end;
        o.max_free_cnt = Fpga_route::state.max_free_cnt;
        o.complete = complete;
        o.printed_routed = Fpga_generic::state.rcon_cnt_arr[0];
        o.printed_mux = Fpga_route::state.mux_cnt_arr[0];
        return check_routes(*model, o);
    }
};

}  // namespace TestSupport
