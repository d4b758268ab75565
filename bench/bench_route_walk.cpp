// The timing step's walk of routed connections over hand-laid routes on
// device 1: each connection leaves its driver through the box three sites
// before its sink, passes a second box and enters the sink's input
// multiplexer (three elements). Two series of growing size: many drivers of
// four sinks each, and one driver with all sinks (its lists above 100
// records, so the walk starts from the connection index). Prints the time
// per element of a whole step; a flat figure over the sizes is a walk linear
// in the total route length.
//
// usage: bench_route_walk
#include <cstdio>
#include <memory>
#include <vector>

#include "chip/fpga_generic_fabric.h"
#include "common/console.h"
#include "delay_gen.h"
#include "route_bench_setup.h"
#include "timing/fpga_sdf.h"

namespace {

using namespace Route_bench;

struct Slot {
    Tpos at;
    int32_t plane;
};

// Sink sites whose boxes serve no other connection on the same plane.
std::vector<Slot> slots(int32_t n) {
    std::vector<Slot> v;
    for (int32_t p = 1; p <= 8 && static_cast<int32_t>(v.size()) < n; ++p)
        for (int32_t bx = 2; bx + 3 <= 158 && static_cast<int32_t>(v.size()) < n; bx += 4)
            for (int32_t by = 2; by <= 126 && static_cast<int32_t>(v.size()) < n; by += 2) v.push_back({{bx + 3, by}, p});
    return v;
}

void lay(Fpga_generic::TFPGA_generic& m, int32_t e) {
    auto& E = m.KPE_array[static_cast<size_t>(e)];
    const auto& row = E.p_netline_arr[1];
    auto& R = E.p_route_mux_arr;
    auto& I = E.p_inp_mux_arr;
    R.resize(2);
    I.resize(2);
    R[0][0].x = I[0][0].x = 1;
    R[1].resize(1);
    I[1].resize(1);
    for (int32_t c = 1; c <= row[0].refline; ++c) {
        const Tpos s = row[static_cast<size_t>(c)].pos_to;
        const int32_t p = row[static_cast<size_t>(c)].refpin;
        auto add = [&](Lib_fpga::T_route_row& L, int32_t x, int32_t y, int32_t dir, int32_t prev) {
            Lib_fpga::Troute_rec r;
            r.x = x, r.y = y, r.dir = dir, r.inpin = p, r.prev = prev;
            r.con_arr = {1, c};
            L.push_back(r);
            L[0].x = static_cast<int32_t>(L.size()) - 1;
            return L[0].x;
        };
        const int32_t a = add(R[1], s.x - 3, s.y, 1, 0);
        add(R[1], s.x - 1, s.y, 1, a);
        add(I[1], s.x, s.y, 1, 0);
        auto& A = Fpga_generic::state.fabric.nets_SB_arr(s.x - 3, s.y)[static_cast<size_t>(p)][1];
        A.net = A.KPE_drive_out = Lib_fpga::Tnet{e, 1};
        A.attrib = 2;
        Fpga_generic::state.fabric.nets_SB_arr(s.x - 1, s.y)[static_cast<size_t>(p)][1].net = Lib_fpga::Tnet{e, 1};
        Fpga_generic::state.fabric.KPE_inp_pos(s.x, s.y).inp[static_cast<size_t>(p)].net = Lib_fpga::Tnet{e, 1};
    }
}

// One step over all connections; returns the elements walked.
int64_t step(Fpga_sdf::TFPGA_sdf& sdf, Fpga_generic::TFPGA_generic& m, int32_t drivers) {
    auto& st = Fpga_sdf::state;
    sdf.reset_route_cache();
    int64_t elements = 0;
    for (int32_t d = 1; d <= drivers; ++d) {
        const auto& row = m.KPE_array[static_cast<size_t>(d)].p_netline_arr[1];
        for (int32_t c = 1; c <= row[0].refline; ++c) {
            const auto& t = row[static_cast<size_t>(c)];
            sdf.clear_del_arr();
            st.end_add_del_arr = st.is_CP_line = false;
            st.from_net = {d, 1};
            st.to_net = {t.refline, t.refpin};
            st.cur_plane = t.refpin;
            sdf.route_walk(t.refline, t.refpin, t.pos_to.x, t.pos_to.y);
            Lib_fpga::Tin_delay del;
            sdf.write_del_con(st.from_net, st.to_net, st.con, "I", del, false);
            if (st.error != 0) std::printf("walk error %d\n", st.error);
            elements += st.del_arr[0].val.rise[0];
        }
    }
    sdf.Clear_hash_arr();
    return elements;
}

void series(const char* title, int32_t fan_out_each, const std::vector<int32_t>& sizes) {
    std::printf("%s\n%10s %10s %10s %12s %10s\n", title, "sinks", "drivers", "elements", "us/element", "ms");
    double first = 0;
    for (const int32_t n : sizes) {
        const int32_t drivers = fan_out_each > 0 ? n / fan_out_each : 1;
        const auto at_slots = slots(n);
        Builder b;
        b.in.assign(static_cast<size_t>(drivers + n) + 1, {});
        b.inputs.assign(static_cast<size_t>(drivers + n) + 1, 0);
        std::vector<Tpos> at(static_cast<size_t>(drivers + n) + 1, Tpos{1, 1});
        for (int32_t k = 0; k < n; ++k) {
            const int32_t sink = drivers + 1 + k;
            const int32_t d = fan_out_each > 0 ? k / fan_out_each + 1 : 1;
            b.inputs[static_cast<size_t>(sink)] = 8;
            b.in[static_cast<size_t>(sink)].push_back({d, 1, at_slots[static_cast<size_t>(k)].plane});
            at[static_cast<size_t>(sink)] = at_slots[static_cast<size_t>(k)].at;
        }
        Run run;
        run.start(b, at);
        for (int32_t d = 1; d <= drivers; ++d) lay(*run.model, d);
        Fpga_sdf::TFPGA_sdf sdf(Fpga_generic::PTFPGA_generic(&run.model));
        step(sdf, *run.model, drivers);  // settles the tables' memory
        const auto t0 = Clock::now();
        const int64_t el = step(sdf, *run.model, drivers);
        const double s = since(t0);
        const double per = s * 1e6 / static_cast<double>(el);
        if (first == 0) first = per;
        std::printf("%10d %10d %10lld %12.3f %10.1f   (x%.2f of the smallest)\n", n, drivers,
                    static_cast<long long>(el), per, s * 1e3, per / first);
    }
}

}  // namespace

int main() {
    auto rec = std::make_shared<Lib_fpga::Tdel_all_rec>();
    Delay_gen::fill_tagged(*rec);
    Lib_fpga::state.Pdel_file = rec;
    Console::Capture quiet;
    std::vector<std::pair<const char*, int32_t>> runs = {{"drivers of four sinks", 4}, {"one driver, all sinks", 0}};
    for (const auto& [title, f] : runs) series(title, f, {1000, 4000, 16000});
    return 0;
}
