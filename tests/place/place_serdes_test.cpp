// The SERDES, configuration-control and user-reset blocks reach the fabric
// through fixed interface KPEs at their pins' sites: a connected input (also
// constant 0) is fed by its KPE, an output with loads drives only its KPE,
// which takes over the loads; open and constant-1 inputs and unused outputs
// get none. The sites hold through the whole placement; the stops of the
// step with their texts and exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "place/place_fixture.h"
#include "support/netlist_invariant.h"

namespace {

using namespace TestPlace;
using Lib_fpga::Tpos;

constexpr int32_t C0 = 16;
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);
constexpr uint32_t inv = 0x80000000u;

struct HardBlockTest : PlaceTest {
    int32_t input(int32_t L, int32_t k) { return nl(L).at(static_cast<size_t>(k)); }
    std::vector<int32_t> loads(int32_t L, int32_t o) {
        const auto& s = nl(L);
        std::vector<int32_t> v;
        for (size_t k = static_cast<size_t>(Newnet::Search_output(s, o)) + 2; s[k] != -2 && s[k] != -4; ++k)
            v.push_back(s[k]);
        return v;
    }
    static int32_t line(int32_t ref) { return Fpga_utils::line(ref); }
    void expect_consistent() { EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), ""); }

    // Block input k is fed by output 8 + half of a KPE fixed in that half
    // of site, whose own input (5 in half 1, 1 in half 2) is driver.
    void expect_fed(int32_t B, int32_t k, Tpos site, int32_t half, int32_t driver) {
        SCOPED_TRACE("input " + std::to_string(k));
        const int32_t r = input(B, k);
        ASSERT_EQ(r & 511, 8 + half);
        ASSERT_EQ(static_cast<uint32_t>(r) & inv, 0u) << "the inversion stays in front of the KPE";
        const int32_t K = line(r);
        EXPECT_EQ(rec(K).place_pos, site);
        EXPECT_EQ(rec(K).place_attrib & 3, 3);
        EXPECT_EQ(model->KPEpos(site.x, site.y)[static_cast<size_t>(half - 1)], K);
        // the layer assignment may move the driver's logic to its other output
        const int32_t got = input(K, half == 1 ? 5 : 1);
        if (driver == C0 || driver == C1)
            EXPECT_EQ(got, driver);
        else {
            EXPECT_EQ(line(got), line(driver));
            EXPECT_EQ(static_cast<uint32_t>(got) & inv, static_cast<uint32_t>(driver) & inv);
        }
    }
    // Block output o drives only input 17 + half of a KPE fixed there, which
    // drives the former loads.
    // (former: the loads of the block output when the step began.)
    void expect_drives(int32_t B, int32_t o, Tpos site, int32_t half, const std::vector<int32_t>& former) {
        SCOPED_TRACE("output " + std::to_string(o));
        const auto l = loads(B, o);
        ASSERT_EQ(l.size(), 1u);
        ASSERT_EQ(l[0] & 511, 17 + half);
        const int32_t K = line(l[0]);
        EXPECT_EQ(rec(K).place_pos, site);
        EXPECT_EQ(rec(K).place_attrib & 3, 3);
        EXPECT_EQ(model->KPEpos(site.x, site.y)[static_cast<size_t>(half - 1)], K);
        EXPECT_EQ(loads(K, half), former);
    }
    // Lines of fixed KPEs that any block input of B comes from.
    int32_t fed_inputs(int32_t B) {
        int32_t n = 0;
        for (int32_t k = 1; k <= nl(B)[0]; ++k) {
            const int32_t r = input(B, k);
            if (r != 0 && r != C0 && r != C1) ++n;
        }
        return n;
    }

    void mark(int32_t L, int32_t special, bool fixed) {
        rec(L).special_comp = special;
        rec(L).area = 0;
        if (fixed) rec(L).place_attrib |= 3;
    }
};

// A SERDES with a gate on TX_DATA_I[63] (pin 1), an inverted port on
// TX_DETECT_RX_I (109), constant 0 on REGFILE_MASK_I[0] (183), constant 1 on
// pin 2 and the rest open; RX_DATA_O[63] (output 1) drives a port, the last
// output REGFILE_RDY_O (125) a gate, output 2 nothing.
TEST_F(HardBlockTest, SerdesPinsGetTheirKPEsAtTheTableSites) {
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref b = d.in("b");
    const Ref g = d.gate(2, {a, b});
    std::vector<Ref> in(184, open_in);
    in[0] = g;
    in[1] = one;
    in[108] = ~a;
    in[182] = zero;
    const Ref s = d.generic("KV_SERDES", in, 125);
    const Ref rx = d.out("rx", s);
    const Ref y = d.gate(2, {s.out(125), b});
    d.out("y", y);
    build(d);
    mark(s.node, Lib_fpga::sc_serdes, false);
    model->serdes = s.node;
    place_all();

    const int32_t S = s.node;
    expect_fed(S, 1, {9, 124}, 1, g.node * 512 + 1);
    expect_fed(S, 109, {7, 127}, 1, static_cast<int32_t>(inv | static_cast<uint32_t>(a.node * 512 + 1)));
    expect_fed(S, 183, {24, 126}, 2, C0);
    EXPECT_EQ(input(S, 2), C1);
    EXPECT_EQ(input(S, 3), 0);
    EXPECT_EQ(fed_inputs(S), 3);
    // the port's buffer is fed through its direct KPE since the pre-placement
    const int32_t D = line(input(rx.node, 1));
    ASSERT_EQ(nl(D)[0] >= 1, true);
    const auto lD = loads(line(loads(S, 1).at(0)), 1);
    ASSERT_EQ(lD.size(), 1u);
    expect_drives(S, 1, {17, 124}, 1, {lD[0]});
    EXPECT_EQ(line(lD[0]), D);
    expect_drives(S, 125, {25, 124}, 2, {y.node * 512 + 1});
    EXPECT_TRUE(loads(S, 2).empty());
    for (int32_t o = 2; o <= 124; ++o) EXPECT_TRUE(loads(S, o).empty()) << o;
    EXPECT_EQ(model->SERDES_KPE_arr_inputs[0].io, 183);
    EXPECT_EQ(model->SERDES_KPE_arr_outputs[0].io, 125);
    expect_consistent();
    for (const auto& f : check()) ADD_FAILURE() << f;
}

// Configuration control: DATA[7] (input 1) at (1, 16), DATA[0] (8) at
// (1, 9), CLK (9) at (1, 6) and RECFG (12) inverted at (1, 5), all half 1;
// EN on constant 0 and VALID on constant 1 get none. The user reset's
// output goes through (1, 66) half 2. No SERDES: no SERDES lists.
TEST_F(HardBlockTest, ConfigControlAndUserResetSites) {
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref b = d.in("b");
    const Ref g = d.gate(2, {a, b});
    const Ref r = d.reg(a, b);
    std::vector<Ref> in(12, open_in);
    in[0] = a;
    in[7] = g;
    in[8] = r;
    in[9] = zero;
    in[10] = one;
    in[11] = ~b;
    const Ref c = d.generic("KV_CFG_CTRL", in, 1);
    const Ref u = d.generic("KV_USR_RSTN", {}, 1);
    const Ref q = d.reg(g, b, one, u);
    d.out("q", q);
    d.out("r", r);
    build(d);
    mark(c.node, Lib_fpga::sc_cfg_ctrl, true);
    mark(u.node, Lib_fpga::sc_usr_rstn, true);
    model->cfg_ctrl = c.node;
    model->cfg_end = u.node;
    place_all();

    const int32_t C = c.node;
    expect_fed(C, 1, {1, 16}, 1, a.node * 512 + 1);
    expect_fed(C, 8, {1, 9}, 1, g.node * 512 + 1);
    expect_fed(C, 9, {1, 6}, 1, r.node * 512 + 1);
    expect_fed(C, 12, {1, 5}, 1, static_cast<int32_t>(inv | static_cast<uint32_t>(b.node * 512 + 1)));
    EXPECT_EQ(input(C, 10), C0);
    EXPECT_EQ(input(C, 11), C1);
    EXPECT_EQ(fed_inputs(C), 4);
    expect_drives(u.node, 1, {1, 66}, 2, {q.node * 512 + 11});
    EXPECT_EQ(model->SERDES_KPE_arr_inputs[0].io, 0);
    expect_consistent();
    for (const auto& f : check()) ADD_FAILURE() << f;
}

// A user reset alone, with loads, gets its KPE; one that drives nothing
// gets none, and neither does a configuration control whose inputs are all
// constant.
TEST_F(HardBlockTest, OnlyUsedPinsGetKPEs) {
    for (bool used : {true, false}) {
        SCOPED_TRACE(used ? "reset used" : "reset unused");
        MappedDesign d;
        const Ref a = d.in("a");
        const Ref b = d.in("b");
        const Ref c = d.generic("KV_CFG_CTRL", std::vector<Ref>(12, zero), 1);
        const Ref u = d.generic("KV_USR_RSTN", {}, 1);
        const Ref q = d.reg(a, b, one, used ? u : one);
        d.out("q", q);
        build(d);
        mark(c.node, Lib_fpga::sc_cfg_ctrl, true);
        mark(u.node, Lib_fpga::sc_usr_rstn, true);
        model->cfg_ctrl = c.node;
        model->cfg_end = u.node;
        run_pre();
        placer = std::make_unique<Fpga_place::TFPGA_place>(Fpga_generic::PTFPGA_generic(&model));
        const int32_t lines_pre = Newnet::state.endnetindex;
        run([&] {
            p().place_SERDES_init();
            p().place_serdes_KPEs();
            p().place_CFG_CTRL();
        });
        EXPECT_EQ(fed_inputs(c.node), 0);
        if (used) {
            expect_drives(u.node, 1, {1, 66}, 2, {q.node * 512 + 11});
        } else {
            EXPECT_TRUE(loads(u.node, 1).empty());
            EXPECT_EQ(Newnet::state.endnetindex, lines_pre) << "no line was made";
            EXPECT_EQ(model->KPEpos(1, 66)[1], 0);
        }
        expect_consistent();
        TearDown();
        SetUp();
    }
}

// The stops of the step: a block pin the SERDES lists have no element for
// (the configuration input serdes_cfg connected, a 126th output used, or a
// list element of another pin), and a configuration-control input beyond
// the 13 sites; each with its text and exit code 3.
TEST_F(HardBlockTest, StopsWithTheirTexts) {
    struct Case {
        const char* what;
        int32_t serdes_inputs, serdes_outputs;
        int32_t connected_in;  // SERDES input driven by a, 0 none
        int32_t used_out;      // SERDES output with a load, 0 none
        int32_t cfg_inputs;    // 0: no configuration control; its last input driven by a
        int32_t wrong_element;  // input list element given another pin number, 0 none
        std::string text;
    };
    const Case cases[] = {
        {"serdes_cfg connected", 184, 125, 184, 0, 0, 0,
         "\nFATAL internal ERROR: RAM inpin pin 0 does not macth inpin 184\n"},
        {"a list element of another pin", 184, 125, 7, 0, 0, 7,
         "\nFATAL internal ERROR: RAM inpin pin 8 does not macth inpin 7\n"},
        {"output 126 used", 184, 126, 0, 126, 0, 0,
         "\nFATAL internal ERROR: RAM output pin 0 does not macth outpin 126\n"},
        {"configuration input 14", 0, 0, 0, 0, 14, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MappedDesign d;
        const Ref a = d.in("a");
        Ref s, cc;
        if (c.serdes_inputs > 0) {
            std::vector<Ref> in(static_cast<size_t>(c.serdes_inputs), open_in);
            if (c.connected_in > 0) in[static_cast<size_t>(c.connected_in - 1)] = a;
            s = d.generic("KV_SERDES", in, c.serdes_outputs);
            if (c.used_out > 0) d.out("y", d.gate(2, {s.out(c.used_out), a}));
        }
        if (c.cfg_inputs > 0) {
            std::vector<Ref> in(static_cast<size_t>(c.cfg_inputs), open_in);
            in.back() = a;
            cc = d.generic("KV_CFG_CTRL", in, 1);
        }
        d.out("q", d.gate(2, {a, a}));
        build(d);
        if (s.node > 0) {
            mark(s.node, Lib_fpga::sc_serdes, false);
            model->serdes = s.node;
        }
        if (cc.node > 0) {
            mark(cc.node, Lib_fpga::sc_cfg_ctrl, true);
            model->cfg_ctrl = cc.node;
        }
        run_pre();
        placer = std::make_unique<Fpga_place::TFPGA_place>(Fpga_generic::PTFPGA_generic(&model));
        int code = 0;
        const std::string out = run(
            [&] {
                p().place_SERDES_init();
                if (c.wrong_element > 0)
                    model->SERDES_KPE_arr_inputs[static_cast<size_t>(c.wrong_element)].SERDES_pin = c.wrong_element + 1;
                p().place_serdes_KPEs();
                p().place_CFG_CTRL();
            },
            &code);
        EXPECT_EQ(code, 3);
        if (c.cfg_inputs > 0)
            EXPECT_EQ(out, "FATAL internal ERROR: configuration control " + std::to_string(cc.node) +
                               " input 14 has no connection site\nprogram finished with exit code: 3\n");
        else
            EXPECT_EQ(out, c.text + "program finished with exit code: 3\n");
        TearDown();
        SetUp();
    }
}

}  // namespace
