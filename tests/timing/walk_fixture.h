// Hand-built routing records over the device-1 fabric with the tagged delay
// data, and one connection walked as the timing step walks it.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "route/route_fixture.h"
#include "chip/fpga_generic_fabric.h"
#include "netlist/save_cdf.h"
#include "output/verilog.h"
#include "tagged_delays.h"
#include "timing/fpga_sdf.h"

namespace TestSupport {

inline const Lib_fpga::Tdel_all_rec& db() { return *tagged_delay_data(); }

struct WalkTest : RouteTest {
    std::unique_ptr<Fpga_sdf::TFPGA_sdf> sdf;

    void SetUp() override {
        RouteTest::SetUp();
        TestSupport::reset_timing_units(true);
    }
    void TearDown() override {
        sdf.reset();
        TestSupport::reset_timing_units(false);
        RouteTest::TearDown();
    }
    // The netlist and the fabric; the timing object over them with an empty cache.
    void setup(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns,
               const std::map<int32_t, Tpos>& at) {
        start(lines, conns, at);
        sdf = std::make_unique<Fpga_sdf::TFPGA_sdf>(Fpga_generic::PTFPGA_generic(&model));
        sdf->reset_route_cache();
        sdf->clear_del_arr();
    }

    static Lib_fpga::Troute_rec record(int32_t x, int32_t y, int32_t dir, int32_t inpin, int32_t prev,
                                       std::vector<int32_t> cons, int32_t attrib = 0) {
        Lib_fpga::Troute_rec r;
        r.x = x, r.y = y, r.dir = dir, r.inpin = inpin, r.prev = prev, r.attrib = attrib;
        r.con_arr.assign(1, static_cast<int32_t>(cons.size()));
        r.con_arr.insert(r.con_arr.end(), cons.begin(), cons.end());
        return r;
    }
    static int32_t append(Lib_fpga::T_route_arr& a, int32_t o, Lib_fpga::Troute_rec r) {
        if (a.size() < static_cast<size_t>(o) + 1) a.resize(static_cast<size_t>(o) + 1);
        a[0][0].x = std::max(a[0][0].x, o);
        auto& row = a[static_cast<size_t>(o)];
        if (row.empty()) row.resize(1);
        row.push_back(std::move(r));
        row[0].x = static_cast<int32_t>(row.size()) - 1;
        return row[0].x;
    }
    // A switch-box record of output o of line e, held by the net in the table.
    int32_t sbrec(int32_t e, int32_t o, int32_t x, int32_t y, int32_t plane, int32_t dir, int32_t prev,
                  std::vector<int32_t> cons = {1}) {
        const int32_t n = append(rec(e).p_route_mux_arr, o, record(x, y, dir, plane, prev, std::move(cons)));
        auto& t = sb(x, y, plane, dir);
        t.net = Tnet{e, o};
        t.mux_arr_idx = n;
        if (prev == 0) {
            t.KPE_drive_out = Tnet{e, o};
            t.attrib = 2;
        }
        return n;
    }
    // An input-multiplexer record, held by the net in the table.
    int32_t inrec(int32_t e, int32_t o, int32_t x, int32_t y, int32_t input, int32_t dir, int32_t prev,
                  std::vector<int32_t> cons = {1}) {
        const int32_t n = append(rec(e).p_inp_mux_arr, o, record(x, y, dir, input, prev, std::move(cons)));
        inp(x, y, input).net = Tnet{e, o};
        return n;
    }
    int32_t cprec(int32_t e, int32_t o, int32_t x, int32_t y, int32_t dir, int32_t input, int32_t prev,
                  int32_t attrib, std::vector<int32_t> cons = {1}) {
        if (!rec(e).p_CP_arr) rec(e).p_CP_arr.emplace();
        return append(*rec(e).p_CP_arr, o, record(x, y, dir, input, prev, std::move(cons), attrib));
    }

    // Walks the connection into input p of line sink as the timing step does.
    void walk(int32_t sink, int32_t p) {
        const auto& S = *net().netline(sink);
        const int32_t ref = S[static_cast<size_t>(p)];
        auto& st = Fpga_sdf::state;
        sdf->clear_del_arr();
        st.end_add_del_arr = false;
        st.is_CP_line = false;
        st.from_net = Tnet{Fpga_utils::line(ref), Fpga_utils::Pin(ref & 511)};
        st.to_net = Tnet{sink, p};
        st.cur_plane = p;
        sdf->route_walk(sink, p, rec(sink).place_pos.x, rec(sink).place_pos.y);
    }
    static int32_t count() { return Fpga_sdf::state.del_arr[0].val.rise[0]; }
    static const Lib_fpga::Tdel_rec& el(int32_t i) { return Fpga_sdf::state.del_arr.at(static_cast<size_t>(i)); }
    // name, select, x, y, plane, dir, inv, cnt and kind of every element, one text each
    static std::vector<std::string> elements() {
        std::vector<std::string> v;
        for (int32_t i = 1; i <= count(); ++i) {
            const auto& e = el(i);
            v.push_back(e.name.str() + " D" + std::to_string(e.conf_mux) + " " + std::to_string(e.x) + ":" +
                        std::to_string(e.y) + " p" + std::to_string(e.plane) + " d" + std::to_string(e.dir) + " i" +
                        std::to_string(e.inv) + " c" + std::to_string(e.cnt) + " k" + std::to_string(e.con_type));
        }
        return v;
    }
    // The walk's result as the timing step stores it.
    Lib_fpga::Tin_delay finish(bool write = false, const std::string& pin = "I") {
        Lib_fpga::Tin_delay d;
        sdf->write_del_con(Fpga_sdf::state.from_net, Fpga_sdf::state.to_net, Fpga_sdf::state.con, pin, d, write);
        return d;
    }
    static Lib_fpga::T_delay add(Lib_fpga::T_delay a, const Lib_fpga::T_delay& b, int times = 1) {
        for (int k = 0; k < times; ++k) Fpga_generic::add_delays(a, b, false);
        return a;
    }
};

}  // namespace TestSupport
