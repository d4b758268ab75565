// Small placed netlists for the timing analysis: lines given with their
// inputs and output groups, connection delays set by hand, and delay data
// in which every value is the same (fill_uniform), loaded as the run's data.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip/chip_fixture.h"
#include "chip/fpga_generic_delay.h"
#include "common/console.h"
#include "common/hash.h"
#include "delay_gen.h"
#include "netlist/caeconst.h"
#include "support/netlist_fixture.h"
#include "support/temp_dir.h"
#include "tagged_delays.h"
#include "timing/fpga_sdf.h"

namespace TestSupport {

constexpr int32_t ff_word = kpe(1, 1);    // LUT and D flip-flop in half 1
constexpr int32_t lut_word = kpe(1, 0);   // LUT only
constexpr int32_t ibf_word = 0x40000001;  // input buffer
constexpr int32_t obf_word = 0x40000002;  // output buffer
constexpr int32_t bufg_word = T_gen;
constexpr int32_t inv = static_cast<int32_t>(0x80000000u);

inline Lib_fpga::T_delay dl(int32_t rise, int32_t fall) {
    Lib_fpga::T_delay d;
    d.rise.fill(rise);
    d.fall.fill(fall);
    return d;
}

struct StaTest : ChipTest {
    struct Line {
        int32_t type = 0;
        int32_t kind = 0;  // special_comp
        std::vector<int32_t> in;
        std::vector<std::vector<int32_t>> out{{}};  // fan-outs of each output group
    };
    std::map<int32_t, Line> lines;
    std::unique_ptr<Fpga_sdf::TFPGA_sdf> sdf;
    Lib_fpga::T_STA_inp_arr skew = Lib_fpga::T_STA_inp_arr(1), clk = Lib_fpga::T_STA_inp_arr(1),
                            io = Lib_fpga::T_STA_inp_arr(1);
    std::shared_ptr<Lib_fpga::Tdel_all_rec> data;
    TempDir dir{"sta"};

    void SetUp() override {
        ChipTest::SetUp();
        reset_timing_units(false);
        Hash::state = {};
        delays(100, 120, 50, 0);
    }
    void TearDown() override {
        sdf.reset();
        reset_timing_units(false);
        ChipTest::TearDown();
    }
    // Every delay rise/fall, the skew thresholds as given.
    void delays(int32_t rise, int32_t fall, int32_t report, int32_t fix) {
        data = std::make_shared<Lib_fpga::Tdel_all_rec>();
        Delay_gen::fill_uniform(*data, rise, fall, report, fix);
        Lib_fpga::state.Pdel_file = data;
    }
    const Lib_fpga::Tdel_all_rec& db() const { return *data; }

    // A line with its inputs and the fan-outs of its output groups.
    void add(int32_t L, int32_t type, int32_t kind, std::vector<int32_t> in,
             std::vector<std::vector<int32_t>> out = {{}}) {
        lines[L] = Line{type, kind, std::move(in), std::move(out)};
    }
    // A flip-flop clocked at input 9 by clock, data on input 5 (half 1).
    void ff(int32_t L, int32_t clock, int32_t data_in, std::vector<std::vector<int32_t>> out = {{}}) {
        std::vector<int32_t> in(9, 16);
        in[4] = data_in;
        in[8] = clock;
        add(L, ff_word, 0, in, std::move(out));
    }
    // A LUT with data on inputs 5 and 6.
    void lut(int32_t L, int32_t a, int32_t b = 16, std::vector<std::vector<int32_t>> out = {{}}) {
        add(L, lut_word, 0, {16, 16, 16, 16, a, b}, std::move(out));
    }
    // Builds store, model and timing object; clocks are the clock list.
    void build(const std::vector<int32_t>& clocks) {
        store = std::make_shared<Caeconst::Tnetmain>();
        int32_t last = 0;
        for (const auto& [L, d] : lines) {
            std::vector<int32_t> w{static_cast<int32_t>(d.in.size())};
            w.insert(w.end(), d.in.begin(), d.in.end());
            for (size_t o = 0; o < d.out.size(); ++o) {
                w.push_back(L * 512 + static_cast<int32_t>(o) + 1);
                w.push_back(d.type);
                w.insert(w.end(), d.out[o].begin(), d.out[o].end());
                w.push_back(o + 1 == d.out.size() ? -4 : -2);
            }
            set_line(*store, L, w);
            last = L;
        }
        Newnet::state.endnetindex = last;
        Newnet::state.firstsignetindex = last + 1;
        create();
        for (const auto& [L, d] : lines) {
            rec(L).special_comp = d.kind;
            rec(L).place_pos = {L, 2 * L - 5};
            rec(L).p_inp_arr.assign(d.in.size() + 1, Lib_fpga::Tin_delay{});
        }
        model->clk_array.assign(clocks.size() + 1, Fpga_generic::Tclk_ref{});
        model->clk_array[0].netref = static_cast<int32_t>(clocks.size());
        for (size_t c = 0; c < clocks.size(); ++c) model->clk_array[c + 1].netref = clocks[c];
        Fpga_generic::state.output_file_path = dir.path() + "/";
        Fpga_generic::state.output_file_name = "out";
        sdf = std::make_unique<Fpga_sdf::TFPGA_sdf>(Fpga_generic::PTFPGA_generic(&model));
    }
    // Connection delay into input i of line L.
    void con(int32_t L, int32_t i, Lib_fpga::T_delay d) { rec(L).p_inp_arr[static_cast<size_t>(i)].del = d; }

    // One analysis; the exit code of a stop, 0 otherwise.
    int run(bool final, std::string& out) {
        Console::Capture cap;
        int code = 0;
        try {
            sdf->gen_sta(skew, clk, io, final, true);
        } catch (const Caeconst::Stop& s) {
            code = s.code;
        }
        out = cap.text();
        return code;
    }
    std::string run(bool final = false) {
        std::string out;
        EXPECT_EQ(run(final, out), 0) << out;
        return out;
    }

    // The arc of line L from input i to output o.
    Lib_fpga::T_delay arc(int32_t L, int32_t i, int32_t o) {
        int32_t code = 0;
        Lib_fpga::Tdel_rec r;
        sdf->get_IOPATH_delay(L, i, o, code, r);
        EXPECT_NE(code, 0) << L << " " << i << " " << o;
        return r.val;
    }
    // Clock to output 1 of a KPE register clocked at pin 9.
    Lib_fpga::T_delay clk_to_q1() const {
        Lib_fpga::T_delay d = db().KPE_del_tile_arr[9][9][1].val;
        Fpga_generic::add_delays(d, db().del_KPE_timing_mod[15].val, false);
        return d;
    }
};

inline Lib_fpga::T_delay plus(Lib_fpga::T_delay a, const Lib_fpga::T_delay& b, bool swap = false) {
    Fpga_generic::add_delays(a, b, swap);
    return a;
}
inline Lib_fpga::T_delay minus(Lib_fpga::T_delay a, const Lib_fpga::T_delay& b) {
    Fpga_generic::sub_delays(a, b, false);
    return a;
}
inline Lib_fpga::T_delay scaled(Lib_fpga::T_delay a, double f) {
    Fpga_generic::mult_delays(a, f);
    return a;
}

}  // namespace TestSupport
