// A small routed chip model in memory for the latch image and its comments:
// KPE lines given word by word, sites, multiplexer settings, pins and edges
// set by the test.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chip/chip_fixture.h"
#include "chip/fpga_generic_fabric.h"
#include "common/console.h"
#include "netlist/_lib_fpga.h"
#include "netlist/caeconst.h"
#include "output/fpga_cfg_image.h"
#include "output/fpga_cfg_state.h"

namespace TestSupport {

struct CfgImageTest : ChipTest {
    Lib_fpga::Tpin_array pins{Lib_fpga::Tpin{}};  // record 0 holds the count
    std::string console;
    int exit_code = -1;

    void TearDown() override {
        Fpga_cfg::reset();
        Lib_fpga::reset();
        ChipTest::TearDown();
    }
    // The model of an xs x ys core over the given lines (line -> type word,
    // inputs), with cleared sites, fabric tables and image.
    void chip(int32_t xs, int32_t ys, const std::map<int32_t, std::pair<int32_t, std::vector<int32_t>>>& defs = {}) {
        if (defs.empty()) {
            word_lines({{1, {kpe(1, 0), {16}}}});
        } else {
            word_lines(defs);
        }
        model->xsize = xs;
        model->ysize = ys;
        model->Init_pos_arr(model->KPEpos);
        model->Pin_array = &pins;
        model->edge_arr.assign(1, Fpga_generic::Tedge_rec{});
        Fpga_generic::state.fabric.max_free_cnt = 0;
        Fpga_generic::init_all_KPE_inp_pos_SBs(xs, ys);
        Fpga_generic::init_all_OUTMUX(xs, ys);
        Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
        Fpga_cfg::reset();
        Fpga_cfg::init_CFG(xs, ys);
    }
    void place(int32_t x, int32_t y, int32_t layer1, int32_t layer2 = 0) {
        model->KPEpos(x, y) = {layer1, layer2};
    }
    void add_pin(const std::string& name, Lib_fpga::Tpos pos, int32_t mark = 1) {
        Lib_fpga::Tpin p;
        p.gpio_name = name;
        p.pos_pin = pos;
        p.mark = mark;
        pins.push_back(p);
        pins[0].pin_die_no = static_cast<int32_t>(pins.size()) - 1;
    }
    void add_edge(int32_t x, int32_t y, int32_t side, uint64_t cfg) {
        model->edge_arr.push_back({x, y, side, cfg});
        model->edge_arr[0].side = static_cast<int32_t>(model->edge_arr.size()) - 1;
    }
    Fpga_generic::TSB_rec& sb(int32_t x, int32_t y, int32_t plane, int32_t d) {
        return Fpga_generic::state.fabric.nets_SB_arr(x, y)[static_cast<size_t>(plane)][static_cast<size_t>(d)];
    }
    int32_t& in_mux(int32_t x, int32_t y, int32_t n) {
        return Fpga_generic::state.fabric.KPE_inp_pos(x, y).inp[static_cast<size_t>(n)].conf_i_mux;
    }
    int32_t& out_mux(int32_t x, int32_t y, int32_t q) {
        return Fpga_generic::state.fabric.KPE_OUTMUX_arr(x, y)[q].conf_out_mux;
    }
    // Latch byte k (1..112) of the group with corner (x, y).
    uint8_t latch(int32_t x, int32_t y, int32_t k) {
        return Fpga_cfg::state.CFG.at(static_cast<size_t>(x + 1)).at(static_cast<size_t>(y + 1)).CFG_latches.at(
            static_cast<size_t>(k));
    }
    // Latch bytes from..to of the group, as one number, the first byte lowest.
    uint64_t bytes(int32_t x, int32_t y, int32_t from, int32_t to) {
        uint64_t v = 0;
        for (int32_t k = to; k >= from; --k) v = v << 8 | latch(x, y, k);
        return v;
    }
    bool all_zero(int32_t x, int32_t y, int32_t from, int32_t to) {
        for (int32_t k = from; k <= to; ++k)
            if (latch(x, y, k) != 0) return false;
        return true;
    }
    // Builds the image; true when it ran through, else exit_code holds the stop.
    bool build() {
        Console::Capture cap;
        try {
            Fpga_cfg::Gen_CFG_array();
        } catch (const Caeconst::Stop& s) {
            exit_code = s.code;
            console = cap.text();
            return false;
        }
        console = cap.text();
        return true;
    }
};

}  // namespace TestSupport
