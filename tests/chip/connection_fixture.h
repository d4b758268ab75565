// A chip model on a 160 x 128 site grid, with readers of netlines for the
// connection-element tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chip_fixture.h"
#include "netlist/newnet.h"
#include "support/netlist_invariant.h"

namespace TestSupport {

struct ConnectionTest : ChipTest {
    // The model over the given netlist, its site grid empty.
    Fpga_generic::TFPGA_generic& create_on_grid(Caeconst::TPnetmain net) {
        store = std::move(net);
        auto& m = create();
        m.xsize = 160;
        m.ysize = 128;
        m.Init_pos_arr(m.KPEpos);
        return m;
    }
    const Caeconst::Tnetline& S(int32_t l) { return *store->netline(l); }
    int32_t in(int32_t l, int32_t i) { return S(l).at(static_cast<size_t>(i)); }
    // The fan-out entries of output o of line l.
    std::vector<int32_t> loads(int32_t l, int32_t o) {
        const Caeconst::Tnetline& s = S(l);
        std::vector<int32_t> v;
        for (size_t i = static_cast<size_t>(Newnet::Search_output(s, o)) + 2; s[i] != -2 && s[i] != -4; ++i)
            v.push_back(s[i]);
        return v;
    }
    int32_t& site(Lib_fpga::Tpos p, int32_t layer) { return model->KPEpos(p.x, p.y)[static_cast<size_t>(layer - 1)]; }
    void consistent() { EXPECT_EQ(check_two_way(*store, Newnet::state.endnetindex), ""); }
};

}  // namespace TestSupport
