// The global clock network of pre-placement: BUFGs become outputs of the
// GLBOUT block (through CLKIN for dedicated clock pins, through a fixed
// connection KPE for fabric clocks), PLL phases feed the GLBOUT inputs of
// their block, other PLL pins get connection KPEs, and the blocks' words
// carry the selects; the stops of the step with their exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "chip/fpga_generic_package.h"
#include "common/getsig.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/_lib_fpga_type.h"
#include "place/place_fixture.h"
#include "support/mapped_netlist.h"
#include "support/netlist_eval.h"
#include "support/netlist_invariant.h"

namespace {

using namespace TestPlace;
using Lib_fpga::Tpos;

constexpr int32_t C0 = 16;
constexpr int32_t bufg_word = static_cast<int32_t>(0x80000000u | 29u);
constexpr int32_t dcm_word = static_cast<int32_t>(0x80000000u | 19u);
constexpr int32_t pll_word = static_cast<int32_t>(0x80000000u | 20u);

struct ClockNetworkTest : PlaceTest {
    std::vector<int32_t> inputs(int32_t L) {
        const auto& s = nl(L);
        return std::vector<int32_t>(s.begin() + 1, s.begin() + 1 + s[0]);
    }
    int32_t input(int32_t L, int32_t k) { return nl(L).at(static_cast<size_t>(k)); }
    std::vector<int32_t> loads(int32_t L, int32_t o) {
        const auto& s = nl(L);
        std::vector<int32_t> v;
        for (size_t k = static_cast<size_t>(Newnet::Search_output(s, o)) + 2; s[k] != -2 && s[k] != -4; ++k)
            v.push_back(s[k]);
        return v;
    }
    void expect_consistent() { EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), ""); }

    // The mapper's lists: BUFG lines with their clocks, PLL lines with theirs.
    void clocks(const std::vector<std::pair<int32_t, int32_t>>& bufgs,
                const std::vector<std::pair<int32_t, int32_t>>& plls = {}) {
        model->bufgs.assign(1, {});
        model->bufgs[0].net = static_cast<int32_t>(bufgs.size());
        for (auto [b, g] : bufgs) {
            model->bufgs.push_back({b, g});
            rec(b).glb_clk_no = g;
            rec(b).special_comp = Lib_fpga::sc_bufg;
        }
        model->plls.assign(1, {});
        model->plls[0].net = static_cast<int32_t>(plls.size());
        for (auto [L, g] : plls) {
            model->plls.push_back({L, g});
            rec(L).glb_clk_no = g;
            rec(L).special_comp = Lib_fpga::sc_pll;
            rec(L).p_cfg_arr.emplace(13, 0);
        }
        auto& s = Fpga_generic::state;
        model->Search_comp("kv_pll", 0, s.PLL_NameTabEntry);
        model->Search_comp("dcm", 0, s.dcm_NameTabEntry);
    }
    // The line a reference names.
    static int32_t line(int32_t ref) { return Fpga_utils::line(ref); }
    uint64_t slot(int32_t g) { return (rec(model->glbout).route >> (16 * (g - 1))) & 0xFFFF; }
};

// A BUFG driven by logic on clock 4 takes the USR_GLB site of that clock;
// the global clock drives the former loads and the select is the user clock.
TEST_F(ClockNetworkTest, FabricClockEntersThroughTheUserSite) {
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref b = d.in("b");
    const Ref g = d.gate(2, {a, b});
    const Ref buf = d.comp(bufg_word, {g}, 1, 1);
    const Ref r1 = d.reg(a, buf);
    const Ref r2 = d.reg(b, ~buf);
    d.out("q1", r1);
    d.out("q2", r2);
    build(d);
    clocks({{buf.node, 4}});
    run_pre();
    const int32_t G = model->glbout;
    ASSERT_GT(G, 0);
    EXPECT_EQ(model->clkin, 0);
    EXPECT_EQ(net().netline(buf.node), nullptr);
    const int32_t k = input(G, 24);
    const int32_t K = line(k);
    EXPECT_EQ(rec(K).place_pos, (Tpos{1, 125}));
    EXPECT_EQ(rec(K).place_attrib & 3, 3);
    EXPECT_EQ(input(K, 5), g.node * 512 + 1);
    EXPECT_EQ(slot(4), 8u | 16u);
    EXPECT_EQ(slot(1), 0u);
    // the loads keep their inversion
    EXPECT_EQ(input(r1.node, 9), G * 512 + 4);
    EXPECT_EQ(static_cast<uint32_t>(input(r2.node, 9)), 0x80000000u | static_cast<uint32_t>(G * 512 + 4));
    EXPECT_EQ(loads(G, 4).size(), 2u);
    // no PLL: every phase input of the four blocks is constant 0
    for (int32_t i = 1; i <= 20; ++i) EXPECT_EQ(input(G, i), C0) << i;
    expect_consistent();
}

// A clock pad on a dedicated pin: CLKIN input idx + 1 takes the pad, CLKIN
// output g feeds the bypass input of block g, select 0 with the used bit; the
// netlist keeps its function. The SER_CLK pin (index 4) passes the check of
// its loads this way.
TEST_F(ClockNetworkTest, DedicatedClockPinEntersThroughClkin) {
    struct Case {
        std::string gpio;
        int32_t idx, g;
    };
    for (const Case& c : {Case{"GPIO_W2_A[6]", 2, 3}, Case{"SER_CLK", 4, 1}}) {
        SCOPED_TRACE(c.gpio);
        const std::string pck = c.gpio == "SER_CLK" ? c.gpio : package_pin(c.gpio);
        ASSERT_FALSE(pck.empty());
        MappedDesign d;
        const Ref clk = d.in("clk");
        const Ref a = d.in("a");
        const Ref buf = d.comp(bufg_word, {clk}, 1, 1);
        const Ref r = d.reg(a, buf);
        d.out("q", r);
        build(d);
        kvf("Pin_in clk loc = \"" + pck + "\";\n");
        clocks({{buf.node, c.g}});
        run_pre();
        const int32_t G = model->glbout, C = model->clkin;
        ASSERT_GT(G, 0);
        ASSERT_GT(C, 0);
        EXPECT_EQ(input(C, c.idx + 1), clk.node * 512 + 1);
        EXPECT_EQ(loads(clk.node, 1), std::vector<int32_t>{C * 512 + c.idx + 1});
        EXPECT_EQ(input(G, 5 * c.g), C * 512 + c.g);
        EXPECT_EQ(loads(C, c.g), std::vector<int32_t>{G * 512 + 5 * c.g});
        EXPECT_EQ(input(r.node, 9), G * 512 + c.g);
        EXPECT_EQ(rec(C).route, static_cast<uint64_t>(c.idx) << (8 * (c.g - 1)));
        EXPECT_EQ(slot(c.g), 16u);
        EXPECT_EQ(rec(G).special_comp, 4);
        EXPECT_EQ(rec(C).special_comp, 5);
        expect_consistent();

        // the register samples a on the pad clock
        TestSupport::NetlistEval ev;
        std::string error;
        const auto facts = TestSupport::element_facts(model->KPE_array, Newnet::state.endnetindex);
        ASSERT_TRUE(ev.build(net(), Newnet::state.endnetindex, built.names, error, &facts)) << error;
        ASSERT_TRUE(ev.set_input("a", true) && ev.set_input("clk", false) && ev.settle()) << ev.error();
        EXPECT_EQ(ev.output("q"), '0');
        ASSERT_TRUE(ev.set_input("clk", true) && ev.settle()) << ev.error();
        EXPECT_EQ(ev.output("q"), '1');
        ASSERT_TRUE(ev.set_input("a", false) && ev.set_input("clk", false) && ev.settle()) << ev.error();
        EXPECT_EQ(ev.output("q"), '1');
        TearDown();
        SetUp();
    }
}

// More than four BUFGs: the fifth is bypassed and marked; with the GLBOUT
// option off every BUFG is bypassed and no block is made.
TEST_F(ClockNetworkTest, BypassedBuffers) {
    for (bool glb : {true, false}) {
        SCOPED_TRACE(glb ? "five BUFGs" : "option off");
        MappedDesign d;
        std::vector<Ref> bufs, regs, gates;
        const Ref a = d.in("a");
        for (int i = 0; i < 5; ++i) {
            gates.push_back(d.gate(2, {a, d.in("c" + std::to_string(i))}));
            bufs.push_back(d.comp(bufg_word, {gates.back()}, 1, 1));
        }
        for (int i = 0; i < 5; ++i) regs.push_back(d.reg(a, bufs[static_cast<size_t>(i)]));
        for (int i = 0; i < 5; ++i) d.out("q" + std::to_string(i), regs[static_cast<size_t>(i)]);
        build(d);
        Fpga_generic::options._pll_glb = glb;
        clocks({{bufs[0].node, 1}, {bufs[1].node, 2}, {bufs[2].node, 3}, {bufs[3].node, 4}, {bufs[4].node, 1}});
        run_pre();
        for (const Ref& b : bufs) EXPECT_EQ(net().netline(b.node), nullptr);
        // the bypassed one: its register is driven by its gate
        EXPECT_EQ(input(regs[4].node, 9), gates[4].node * 512 + 1);
        if (glb) {
            EXPECT_GT(model->glbout, 0);
            EXPECT_EQ(model->bufgs[0].net, 4);
            EXPECT_EQ(model->bufgs[5].net, -1);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(line(input(regs[static_cast<size_t>(i)].node, 9)), model->glbout);
        } else {
            EXPECT_EQ(model->glbout, 0);
            for (size_t i = 0; i < 5; ++i) EXPECT_EQ(input(regs[i].node, 9), gates[i].node * 512 + 1);
        }
        expect_consistent();
        TearDown();
        SetUp();
    }
}

// The phase outputs of a PLL feed the inputs of its block; a BUFG on one of
// them selects it: CLK0 of the PLL of clock 1 is select 4, CLK90 select 5.
// Blocks without a PLL hold constant 0; of two PLLs on one number the later
// one is wired.
TEST_F(ClockNetworkTest, PllPhasesFeedTheirBlock) {
    struct Case {
        int32_t out;
        uint64_t select;
    };
    for (const Case& c : {Case{6, 4}, Case{5, 5}}) {
        SCOPED_TRACE(c.out);
        const std::string pck = package_pin("GPIO_W2_A[8]");
        MappedDesign d;
        const Ref clk = d.in("clk");
        const Ref a = d.in("a");
        const Ref pll1 = d.comp(pll_word, {clk, open_in, open_in, open_in, zero, open_in}, 6, 7);
        const Ref pll2 = d.comp(pll_word, {clk, open_in, open_in, open_in, one, open_in}, 6, 7);
        const Ref buf = d.comp(bufg_word, {pll2.out(c.out)}, 1, 1);
        const Ref r = d.reg(a, buf);
        d.out("q", r);
        build(d);
        kvf("Pin_in clk loc = \"" + pck + "\";\n");
        clocks({{buf.node, 1}}, {{pll1.node, 1}, {pll2.node, 1}});
        run_pre();
        const int32_t G = model->glbout;
        ASSERT_GT(G, 0);
        EXPECT_EQ(slot(1), c.select | 16u);
        // block 1 from the later PLL: CLK0, CLK90, CLK180, CLK270 are outputs 6, 5, 4, 3
        EXPECT_EQ(inputs(G).at(0), pll2.node * 512 + 6);
        EXPECT_EQ(inputs(G).at(1), pll2.node * 512 + 5);
        EXPECT_EQ(inputs(G).at(2), pll2.node * 512 + 4);
        EXPECT_EQ(inputs(G).at(3), pll2.node * 512 + 3);
        for (int32_t i = 6; i <= 20; ++i) EXPECT_EQ(input(G, i), C0) << i;
        EXPECT_EQ(input(r.node, 9), G * 512 + 1);
        // the reference of both PLLs through CLKIN output 1; the pad lists CLKIN once
        const int32_t C = model->clkin;
        ASSERT_GT(C, 0);
        EXPECT_EQ(input(pll2.node, 1), C * 512 + 1);
        EXPECT_EQ(input(C, 1), clk.node * 512 + 1);
        EXPECT_EQ(loads(clk.node, 1), std::vector<int32_t>{C * 512 + 1});
        EXPECT_EQ(rec(C).route, 0u);
        // words: 0x43 always, lock request without feedback, input 5 tied to 1
        EXPECT_EQ(rec(pll2.node).route & 0xFF, 0x43u | 0x80u | 0x08u);
        EXPECT_EQ(rec(pll1.node).route & 0xFF, 0x43u | 0x80u);
        expect_consistent();
        TearDown();
        SetUp();
    }
}

// PLL pins other than the phases: connection KPEs at the sites of the PLL's
// number; a fabric feedback goes through the USR_FB site of its clock.
TEST_F(ClockNetworkTest, PllPinsGetConnectionElements) {
    const std::string pck = package_pin("GPIO_W2_A[7]");
    MappedDesign d;
    const Ref clk = d.in("clk");
    const Ref a = d.in("a");
    const Ref fb = d.gate(2, {a, one});
    const Ref rst = d.gate(1, {a, zero});
    const Ref pll = d.comp(pll_word, {clk, fb, open_in, rst, zero, open_in}, 6, 7);
    const Ref buf = d.comp(bufg_word, {pll.out(6)}, 1, 1);
    const Ref r = d.reg(a, buf);
    const Ref lk = d.reg(pll.out(2), buf);
    d.out("q", r);
    d.out("l", lk);
    build(d);
    kvf("Pin_in clk loc = \"" + pck + "\";\n");
    clocks({{buf.node, 2}}, {{pll.node, 2}});
    run_pre();
    const int32_t G = model->glbout, C = model->clkin;
    ASSERT_GT(G, 0);
    ASSERT_GT(C, 0);
    // CLK0 of block 2 is GLBOUT input 6, select 4 of clock 2
    EXPECT_EQ(input(G, 6), pll.node * 512 + 6);
    EXPECT_EQ(slot(2) & 0x1F, 4u | 16u);
    // reference: pin index 1 on clock 2
    EXPECT_EQ(input(C, 2), clk.node * 512 + 1);
    EXPECT_EQ(input(pll.node, 1), C * 512 + 2);
    EXPECT_EQ(rec(C).route, uint64_t{1} << 8);
    // feedback from the fabric: GLBOUT input 26 through USR_FB of clock 2 at (1, 127) half 2
    EXPECT_EQ(input(pll.node, 2), 0);
    const int32_t F = line(input(G, 26));
    EXPECT_EQ(rec(F).place_pos, (Tpos{1, 127}));
    EXPECT_EQ(input(G, 26), F * 512 + 10);
    EXPECT_EQ(slot(2) & 0x400, 0x400u);
    // lock-steady reset at (1, 119)
    const int32_t R = line(input(pll.node, 4));
    EXPECT_EQ(rec(R).place_pos, (Tpos{1, 119}));
    // the locked output reaches the fabric through (1, 127) half 2 as well
    const int32_t Lk = line(input(lk.node, 1));
    EXPECT_EQ(rec(Lk).place_pos, (Tpos{1, 127}));
    EXPECT_EQ(loads(pll.node, 2), std::vector<int32_t>{Lk * 512 + 19});
    expect_consistent();
}

// A DCM whose reference is no clock pin takes it on input 4 through the
// user reference site of its number.
TEST_F(ClockNetworkTest, DcmReferenceFromTheFabric) {
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref ref = d.gate(2, {a, one});
    std::vector<Ref> in(8, open_in);
    in[0] = ref;
    const Ref dcm = d.comp(dcm_word, in, 8, 19);
    const Ref buf = d.comp(bufg_word, {dcm.out(11)}, 1, 1);
    const Ref r = d.reg(a, buf);
    d.out("q", r);
    build(d);
    clocks({{buf.node, 3}}, {{dcm.node, 3}});
    run_pre();
    EXPECT_EQ(input(dcm.node, 1), C0);
    const int32_t U = line(input(dcm.node, 4));
    EXPECT_EQ(rec(U).place_pos, (Tpos{1, 122}));
    EXPECT_EQ(input(U, 5), ref.node * 512 + 1);
    EXPECT_EQ(rec(dcm.node).route & 0x20, 0x20u);
    expect_consistent();
}

// The stops of the step: exact line and exit code.
TEST_F(ClockNetworkTest, Stops) {
    struct Case {
        const char* name;
        std::string line;
        int code;
    };
    const std::vector<Case> cases = {
        {"ref out", "FATAL ERROR: Output CLK_REF_OUT of net 4 must have BUFG connection", 3},
        {"ref", "FATAL ERROR: Input CLK_REF of net 4 must have dedicated CLK pin connection", 3},
        {"phases", "FATAL INTERNAL ERROR: not all Phaseclocks found", 2},
        {"select", "FATAL INTERNAL ERROR: BUFG net 5 of global clock 2 is driven by no input of its clock multiplexer", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const std::string pck = package_pin("GPIO_W2_A[8]");
        MappedDesign d;
        const Ref clk = d.in("clk");
        const Ref a = d.in("a");
        const Ref g = d.gate(2, {a, clk});
        const Ref pll = d.comp(pll_word, {name == "ref" ? g : clk, open_in, open_in, open_in, zero, open_in}, 6, 7);
        // CLK180 of block 1 is no input of clock 2's multiplexer
        const Ref buf = d.comp(bufg_word, {pll.out(name == "select" ? 4 : 6)}, 1, 1);
        const Ref r = d.reg(a, buf);
        const Ref r2 = d.reg(a, name == "ref out" ? pll.out(7) : buf);
        d.out("q", r);
        d.out("q2", r2);
        build(d);
        ASSERT_EQ(pll.node, 4);
        ASSERT_EQ(buf.node, 5);
        kvf("Pin_in clk loc = \"" + pck + "\";\n");
        clocks({{buf.node, name == "select" ? 2 : 1}}, {{pll.node, 1}});
        if (name == "phases") Fpga_generic::state.PLL_NameTabEntry.P.at(static_cast<size_t>(6 + 5)) = "CLK90X";
        int code = -1;
        const std::string out = run_pre(&code);
        EXPECT_EQ(code, c.code) << out;
        EXPECT_NE(out.find("\n" + c.line + "\n"), std::string::npos) << out;
        TearDown();
        SetUp();
    }
}

}  // namespace
