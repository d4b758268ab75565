// A chip model over a small netlist, with the unit state reset around each test.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/read_kvf.h"
#include "support/netlist_fixture.h"
#include "support/netlist_state.h"

namespace TestSupport {

constexpr int32_t T_gen = 25 << 16;  // a generic cell
// A KPE type word: combinational and sequential kinds of both halves.
constexpr int32_t kpe(uint32_t c1, uint32_t s1, uint32_t c2 = 0, uint32_t s2 = 0) {
    return static_cast<int32_t>(0xC0000000u | c1 | (s1 << 6) | (c2 << 16) | (s2 << 22));
}

struct ChipTest : NetlistTest {
    Caeconst::TPnetmain store;
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;

    void SetUp() override {
        NetlistTest::SetUp();
        Fpga_generic::reset();
        Fpga_generic::reset_options();
        Read_kvf::reset();
    }
    void TearDown() override {
        model.reset();
        Fpga_generic::reset();
        Fpga_generic::reset_options();
        NetlistTest::TearDown();
    }
    Caeconst::Tnetmain& net() { return *store; }
    // The model over store (an empty store when there is none).
    Fpga_generic::TFPGA_generic& create() {
        if (!store) store = std::make_shared<Caeconst::Tnetmain>();
        model = std::make_unique<Fpga_generic::TFPGA_generic>(store.get(), Fpga_generic::PTFPGA_generic(&model));
        return *model;
    }
    Lib_fpga::TKPE_Elem& rec(int32_t e) { return model->KPE_array.at(static_cast<size_t>(e)); }
    // Lines given word by word: line -> (type word, input references), one
    // output without sinks each; signal lines start after the last of them.
    // The model is created over them, every line a logic element.
    void word_lines(const std::map<int32_t, std::pair<int32_t, std::vector<int32_t>>>& defs) {
        store = std::make_shared<Caeconst::Tnetmain>();
        int32_t last = 0;
        for (const auto& [L, d] : defs) {
            std::vector<int32_t> w{static_cast<int32_t>(d.second.size())};
            w.insert(w.end(), d.second.begin(), d.second.end());
            w.insert(w.end(), {L * 512, d.first, -4});
            set_line(*store, L, w);
            last = L;
        }
        Newnet::state.endnetindex = last;
        Newnet::state.firstsignetindex = last + 1;
        create();
        for (const auto& [L, d] : defs) rec(L).special_comp = 0;
    }
};

}  // namespace TestSupport
