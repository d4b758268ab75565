// A chip model over a small netlist, with the unit state reset around each test.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
};

}  // namespace TestSupport
