// IO registers in the IO cells: flip-flops next to the pads and DDR
// primitives move into IO_SEL elements between the pad buffer and the
// fabric, clocked from a global clock or through a clock-forwarding KPE next
// to the pad; ODDRs of one bank share its DDR-select KPE; the registers that
// do not qualify stay in the fabric, and the stops with their lines and codes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "chip/fpga_generic_package.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/netline_edit.h"
#include "place/place_fixture.h"
#include "support/mapped_netlist.h"
#include "support/netlist_eval.h"
#include "support/netlist_invariant.h"

namespace {

using namespace TestPlace;
using Lib_fpga::Tpos;

constexpr int32_t C0 = 16;
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);
constexpr int32_t bufg_word = static_cast<int32_t>(0x80000000u | 29u);
constexpr int32_t io_sel_word = static_cast<int32_t>(0x80000000u | 26u);

struct IoSelTest : PlaceTest {
    void SetUp() override {
        PlaceTest::SetUp();
        Reduce::state.FFs_GPIO_arr.clear();
    }
    const Lib_fpga::Tpin& pin(const std::string& name) {
        const Lib_fpga::Tpin* r = pin_of(pins(), name);
        if (r == nullptr) throw std::runtime_error("no pin " + name);
        return *r;
    }
    int32_t input(int32_t L, int32_t k) { return nl(L).at(static_cast<size_t>(k)); }
    std::vector<int32_t> loads(int32_t L, int32_t o) {
        const auto& s = nl(L);
        std::vector<int32_t> v;
        for (size_t k = static_cast<size_t>(Newnet::Search_output(s, o)) + 2; s[k] != -2 && s[k] != -4; ++k)
            v.push_back(s[k]);
        return v;
    }
    static int32_t line(int32_t ref) { return Fpga_utils::line(ref); }
    bool alive(int32_t L) { return net().netline(L) != nullptr; }
    void expect_consistent() { EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), ""); }

    // The mapper's IO-register marks: the output registers through their
    // cross-reference entry, the input registers by their line.
    void mark_out(const Ref& r, int32_t half = 1) {
        auto& list = Reduce::state.FFs_GPIO_arr;
        if (list.empty()) list.push_back(0);
        list.push_back(900 + r.node);
        list[0] = static_cast<int32_t>(list.size()) - 1;
        std::sort(list.begin() + 1, list.end());
        auto& cross = rec(r.node).p_out_crossref.emplace(3);
        cross[static_cast<size_t>(half)].net = {900 + r.node, 1};
    }
    void mark_in(const Ref& r) {
        auto& list = Reduce::state.FFs_GPIO_arr;
        if (list.empty()) list.push_back(0);
        list.push_back(r.node);
        list[0] = static_cast<int32_t>(list.size()) - 1;
        std::sort(list.begin() + 1, list.end());
    }
    void bufgs(const std::vector<std::pair<int32_t, int32_t>>& list) {
        model->bufgs.assign(1, {});
        model->bufgs[0].net = static_cast<int32_t>(list.size());
        for (auto [b, g] : list) {
            model->bufgs.push_back({b, g});
            rec(b).glb_clk_no = g;
            rec(b).special_comp = Lib_fpga::sc_bufg;
        }
        model->plls.assign(1, {});
    }
    std::unique_ptr<TestSupport::NetlistEval> evaluator(bool with_pins) {
        auto e = std::make_unique<TestSupport::NetlistEval>();
        const auto facts = TestSupport::element_facts(model->KPE_array, Newnet::state.endnetindex,
                                                      with_pins ? model->Pin_array : nullptr);
        std::string error;
        EXPECT_TRUE(e->build(net(), Newnet::state.endnetindex, built.names, error, &facts)) << error;
        return e;
    }
    // Random inputs over many clock cycles: the placed netlist answers as the
    // mapped one did.
    void expect_equivalent(TestSupport::NetlistEval& before, TestSupport::NetlistEval& after,
                           const std::vector<std::string>& data, const std::vector<std::string>& clocks,
                           const std::vector<std::string>& outs) {
        ASSERT_TRUE(before.reset()) << before.error();
        ASSERT_TRUE(after.reset()) << after.error();
        std::mt19937 rng(7);
        for (int cycle = 0; cycle < 200; ++cycle) {
            for (int phase = 0; phase < 2; ++phase) {
                std::vector<bool> v;
                for (size_t k = 0; k < data.size(); ++k) v.push_back((rng() & 1) != 0);
                for (auto* e : {&before, &after}) {
                    for (size_t k = 0; k < data.size(); ++k) ASSERT_TRUE(e->set_input(data[k], v[k])) << data[k];
                    for (const std::string& c : clocks) ASSERT_TRUE(e->set_input(c, phase == 1)) << c;
                    ASSERT_TRUE(e->settle()) << e->error();
                }
                for (const std::string& o : outs)
                    ASSERT_EQ(after.output(o), before.output(o)) << o << " in cycle " << cycle << "." << phase;
            }
        }
    }
};

// An output flip-flop on a fabric clock: the IO_SEL takes its data from the
// pad's direct KPE, the clock on input 5 through a forwarding KPE at pos_out
// (source 12); the flip-flop leaves the netlist and the pin keeps its function.
TEST_F(IoSelTest, OutputRegisterOnAFabricClock) {
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref b = d.in("b");
    const Ref clk = d.in("clk");
    const Ref g = a;
    const Ref r = d.reg(g, ~clk);
    d.out("q", r);
    d.out("qb", b);
    build(d);
    mark_out(r);
    auto before = evaluator(false);
    run_pre();
    const Lib_fpga::Tpin& p = pin("q");
    const int32_t N = p.IO_SEL_net;
    ASSERT_GT(N, 0);
    EXPECT_EQ(model->KPE_type_val(N), io_sel_word);
    EXPECT_EQ(rec(N).special_comp, 11);
    EXPECT_EQ(rec(N).place_pos, rec(line(p.netref_buf)).place_pos);
    EXPECT_FALSE(alive(r.node));
    EXPECT_EQ(p.FF_out_path, 3);
    EXPECT_EQ(p.clk_out_source, 12);
    EXPECT_EQ(p.clk_out_inv, 3);
    EXPECT_EQ(p.net_FF_OBF1[0], r.node);
    // the pad buffer reads GPIO_OUT; the data comes from the direct KPE next to the pad
    EXPECT_EQ(input(line(p.netref_buf), 1), N * 512 + 3);
    const int32_t C = line(input(N, 6));
    EXPECT_EQ(input(C, 1), g.node * 512 + 1);
    // the forwarding KPE: fixed at pos_out in half 1, the clock uninverted on input 5
    const int32_t K = line(input(N, 5));
    EXPECT_EQ(input(N, 5), K * 512 + 9);
    EXPECT_EQ(input(K, 5), clk.node * 512 + 1);
    EXPECT_EQ(model->KPE_type_val(K), static_cast<int32_t>(0xC0000002u));
    EXPECT_EQ(rec(K).place_pos, p.pos_out);
    EXPECT_EQ(p.pos_clk, p.pos_out);
    EXPECT_EQ(rec(K).place_attrib & 3, 3);
    EXPECT_EQ(model->KPEpos(p.pos_out.x, p.pos_out.y)[0], K);
    for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(input(N, k), C0) << k;
    expect_consistent();
    auto after = evaluator(true);
    expect_equivalent(*before, *after, {"a", "b"}, {"clk"}, {"q"});
}

// Global clock 3 gives IO_SEL input 3 and source 2, no forwarding KPE. Input
// and output registers on one clock: the clock reaches the IO_SEL once (the
// output side records it); on two fabric clocks the output register wins; on
// two global clocks both are moved with both clocks.
TEST_F(IoSelTest, RegisterClocksOfOnePin) {
    struct Case {
        const char* what;
        bool global_out, global_in, same;
        bool in_moved;
    };
    const Case cases[] = {
        {"one global clock", true, true, true, true},
        {"one fabric clock", false, false, true, true},
        {"two fabric clocks", false, false, false, false},
        {"two global clocks", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MappedDesign d;
        const Ref c1 = d.in("c1");
        const Ref c2 = d.in("c2");
        const Ref ck1 = c.global_out ? d.comp(bufg_word, {c1}, 1, 1) : c1;
        const Ref ck2 = c.same ? ck1 : c.global_in ? d.comp(bufg_word, {c2}, 1, 1) : c2;
        // bidirectional: both registers on one pin; the pad's Y feeds ri
        const Ref io{d.components() + 3, 1};
        const Ref ri = d.reg(io, ck2);
        const Ref ro = d.reg(ri, ck1);
        ASSERT_EQ(d.inout("io", ro, one).node, io.node);
        build(d);
        mark_out(ro);
        mark_in(ri);
        std::vector<std::pair<int32_t, int32_t>> list;
        if (c.global_out) list.push_back({ck1.node, 3});
        if (c.global_in && !c.same) list.push_back({ck2.node, 1});
        bufgs(list);
        auto before = evaluator(false);
        run_pre();
        const Lib_fpga::Tpin& p = pin("io");
        const int32_t N = p.IO_SEL_net;
        ASSERT_GT(N, 0);
        EXPECT_EQ(p.FF_out_path, 3);
        EXPECT_EQ(p.FF_in_path, c.in_moved ? 3 : 0);
        EXPECT_EQ(alive(ri.node), !c.in_moved);
        EXPECT_FALSE(alive(ro.node));
        int32_t clocks = 0;
        for (int32_t k = 1; k <= 5; ++k) clocks += input(N, k) != C0 && input(N, k) != 0;
        EXPECT_EQ(clocks, c.same || !c.in_moved ? 1 : 2);
        if (c.global_out) {
            EXPECT_EQ(input(N, 3), model->glbout * 512 + 3);
            EXPECT_EQ(p.clk_out_source, 2);
        } else {
            EXPECT_EQ(p.clk_out_source, 12);
        }
        if (c.same) {
            EXPECT_EQ(p.clk_in_source, 0);
        }
        if (c.global_in && !c.same) {
            EXPECT_EQ(input(N, 1), model->glbout * 512 + 1);
            EXPECT_EQ(p.clk_in_source, 0);
        }
        if (!c.in_moved) {
            EXPECT_EQ(p.FF_IBF, 0);
        }
        expect_consistent();
        auto after = evaluator(true);
        expect_equivalent(*before, *after, {"io#_I"}, {"c1", "c2"}, {"io"});
    }
}

// Registers that do not qualify stay in the fabric with their request
// cleared: an input pad with two loads, an enable, a set/reset signal (with a
// warning naming it); a KPE whose other half still holds a register stays.
TEST_F(IoSelTest, RegistersThatStayInTheFabric) {
    {
        MappedDesign d;
        const Ref a = d.in("a");
        const Ref clk = d.in("clk");
        const Ref r = d.reg(a, clk);
        d.out("q", d.gate(3, {r, a}));
        build(d);
        mark_in(r);
        run_pre();
        EXPECT_EQ(pin("a").FF_IBF, 0);
        EXPECT_EQ(pin("a").IO_SEL_net, 0);
        EXPECT_TRUE(alive(r.node));
    }
    struct Case {
        const char* what;
        Ref en, sr;
        const char* warning;
    };
    const Case cases[] = {
        {"enable", zero, one, nullptr},
        {"set/reset", one, zero, nullptr},
        {"set/reset signal", one, open_in, "WARNING: FF net "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MappedDesign d;
        const Ref a = d.in("a");
        const Ref clk = d.in("clk");
        const Ref rst = d.in("rst");
        const Ref r = d.reg(a, clk, c.en, c.warning ? rst : c.sr);
        d.out("q", r);
        build(d);
        mark_out(r);
        const std::string out = run_pre();
        EXPECT_EQ(pin("q").FF_OBF, 0);
        EXPECT_EQ(pin("q").IO_SEL_net, 0);
        EXPECT_TRUE(alive(r.node));
        if (c.warning) {
            EXPECT_NE(out.find(std::string(c.warning) + std::to_string(r.node) +
                               " has a Set/Reset connection on input pin 11 and stays in the fabric\n"),
                      std::string::npos)
                << out;
        }
        EXPECT_EQ(input(r.node, 11), c.warning ? rst.node * 512 + 1 : c.sr.konst == 0 ? C0 : C1);
        expect_consistent();
    }

    // two registers in one KPE: the half that feeds the pad moves, the other stays
    TearDown();
    SetUp();
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref b = d.in("b");
    const Ref clk = d.in("clk");
    std::vector<Ref> in(11, open_in);
    in[0] = b;  // half 2 reads input 1
    in[4] = a;  // half 1 reads input 5
    in[8] = clk;
    in[9] = one;
    in[10] = one;
    const Ref r = d.comp(kpe_word(0, 1, 0, 1), in, 11, 2);
    d.out("q1", r.out(1));
    d.out("q2", r.out(2));
    build(d);
    mark_out(r, 1);
    auto before = evaluator(false);
    run_pre();
    EXPECT_GT(pin("q1").IO_SEL_net, 0);
    ASSERT_TRUE(alive(r.node));
    EXPECT_EQ(static_cast<uint32_t>(model->KPE_type_val(r.node)) & 0x0FFF0FFFu, 0x00400000u);
    EXPECT_EQ(input(r.node, 5), 0);
    expect_consistent();
    auto after = evaluator(true);
    expect_equivalent(*before, *after, {"a", "b"}, {"clk"}, {"q1", "q2"});
}

// Output-register requests whose buffer is not fed from a direct output: with
// option KPE_outpin the flip-flop drives the pad itself and stays; otherwise
// the internal stop.
TEST_F(IoSelTest, OutputRequestWithoutDirectOutput) {
    for (bool option : {true, false}) {
        SCOPED_TRACE(option ? "KPE_outpin" : "internal stop");
        TearDown();
        SetUp();
        MappedDesign d;
        const Ref a = d.in("a");
        const Ref clk = d.in("clk");
        const Ref r = d.reg(a, clk);
        d.out("q", r);
        build(d);
        if (option) mark_out(r);
        Fpga_generic::options._locate_KPE_outpin = option;
        int code = -1;
        const std::string out = run_pre(&code);
        if (option) {
            EXPECT_EQ(code, -1) << out;
            EXPECT_EQ(pin("q").FF_OBF, 0);
            EXPECT_EQ(pin("q").IO_SEL_net, 0);
            EXPECT_TRUE(alive(r.node));
        } else {
            // the hookup always puts a direct KPE in front: the record is made to name the register
            ASSERT_EQ(code, -1) << out;
            Lib_fpga::Tpin& rq = const_cast<Lib_fpga::Tpin&>(pin("q"));
            rq.FF_OBF = 1;
            rq.IO_SEL_net = 0;
            rq.netref_outsig = r.node * 512 + 1;
            const std::string again = run([&] { placer->place_IO_SEL(); }, &code);
            EXPECT_EQ(code, 2);
            EXPECT_NE(again.find("FATAL INTERNAL ERROR: Output Buffer is nor diven by RAM_O12\n"), std::string::npos)
                << again;
        }
    }
}

}  // namespace

namespace {

struct DdrTest : IoSelTest {
    // A KVF line placing port name on the package pin of a die pad.
    static std::string at_pad(const std::string& kind, const std::string& name, const std::string& gpio) {
        return kind + " " + name + " loc = \"" + package_pin(gpio) + "\";\n";
    }
};

// Two ODDRs of bank N1 with one DDR select share the bank's DDR-select KPE
// at (97, 128); the ODDR's data words come from the direct KPEs at pos_out
// and pos_en, its clock through a forwarding KPE; a tristate ODDR pin takes
// its enable on input 7 from a KPE turned to its first half; the pins keep
// the function the ODDR cells had. A second select signal in the bank stops
// the run.
TEST_F(DdrTest, OddrsOfOneBank) {
    for (bool conflict : {false, true}) {
        SCOPED_TRACE(conflict ? "two select signals" : "one select signal");
        TearDown();
        SetUp();
        ASSERT_FALSE(package_pin("GPIO_N1_A[1]").empty());
        ASSERT_FALSE(package_pin("GPIO_N1_A[2]").empty());
        MappedDesign d;
        const Ref clk = d.in("clk");
        const Ref a = d.in("a");
        const Ref b = d.in("b");
        const Ref s1 = d.in("s1");
        const Ref s2 = d.in("s2");
        // the enable a AND b in half 1 (inputs 5-8)
        const Ref en = d.comp(kpe_word(2), {open_in, open_in, open_in, open_in, a, b, one, one}, 8, 2);
        const Ref o1 = d.generic("ODDR", {clk, a, b, s1});
        const Ref o2 = d.generic("ODDR", {~clk, b, a, conflict ? s2 : s1});
        d.out("q1", o1);
        d.triout("q2", o2, en);
        build(d);
        kvf(at_pad("Pin_out", "q1", "GPIO_N1_A[1]") + at_pad("Pin_triout", "q2", "GPIO_N1_A[2]"));
        auto before = evaluator(false);
        int code = -1;
        const std::string out = run_pre(&code);
        if (conflict) {
            EXPECT_EQ(code, 2);
            EXPECT_NE(out.find("FATAL ERROR: ODDR on " + package_pin("GPIO_N1_A[2]") +
                               " has DDR pin input conflict with other ODDR\n"),
                      std::string::npos)
                << out;
            continue;
        }
        ASSERT_EQ(code, -1) << out;
        const Lib_fpga::Tpin& p1 = pin("q1");
        const Lib_fpga::Tpin& p2 = pin("q2");
        const int32_t N1 = p1.IO_SEL_net, N2 = p2.IO_SEL_net;
        ASSERT_GT(N1, 0);
        ASSERT_GT(N2, 0);
        EXPECT_FALSE(alive(o1.node));
        EXPECT_FALSE(alive(o2.node));
        EXPECT_EQ(p1.ODDR, o1.node);
        EXPECT_EQ(p1.FF_out_path, 3);
        EXPECT_EQ(p1.clk_out_inv, 1);
        EXPECT_EQ(p2.clk_out_inv, 2);
        EXPECT_EQ(p1.clk_out_source, 12);
        // one DDR-select KPE for the bank, fixed in half 1 of (97, 128)
        const int32_t S = line(input(N1, 11));
        EXPECT_EQ(input(N1, 11), S * 512 + 9);
        EXPECT_EQ(input(N2, 11), S * 512 + 9);
        EXPECT_EQ(input(S, 5), s1.node * 512 + 1);
        EXPECT_EQ(rec(S).place_pos, (Tpos{97, 128}));
        EXPECT_EQ(rec(S).place_attrib & 3, 3);
        EXPECT_EQ(model->KPEpos(97, 128)[0], S);
        const auto& bank = Fpga_generic::state.ddr_pos_arr[1];
        EXPECT_EQ(bank.KPE_drv, (Lib_fpga::Tnet{S, 9}));
        EXPECT_EQ(bank.source_drv, (Lib_fpga::Tnet{s1.node, 1}));
        // data words next to the pad
        const int32_t D0 = line(input(N1, 6)), D1 = line(input(N1, 8));
        EXPECT_EQ(input(D0, 1), a.node * 512 + 1);
        EXPECT_EQ(input(D1, 1), b.node * 512 + 1);
        EXPECT_EQ(rec(D0).place_pos, p1.pos_out);
        EXPECT_EQ(rec(D1).place_pos, p1.pos_en);
        EXPECT_EQ(input(line(p1.netref_buf), 1), N1 * 512 + 3);
        // clock through the forwarding KPE at pos_out
        const int32_t K = line(input(N1, 5));
        EXPECT_EQ(input(K, 5), clk.node * 512 + 1);
        EXPECT_EQ(rec(K).place_pos, p1.pos_out);
        // tristate: the enable on input 7 from output 9 of a half-1 KPE at pos_en
        EXPECT_EQ(p2.en_OUT_from, 3);
        const int32_t E = line(input(N2, 7));
        EXPECT_EQ(input(N2, 7), E * 512 + 9);
        EXPECT_EQ(static_cast<uint32_t>(model->KPE_type_val(E)) & 0x0FFF0FFFu, 2u);
        EXPECT_EQ(input(E, 5), en.node * 512 + 1);
        EXPECT_EQ(rec(E).route & 0xC0000u, 0x40000u);
        EXPECT_EQ(model->KPEpos(p2.pos_en.x, p2.pos_en.y)[0], E);
        EXPECT_EQ(model->KPEpos(p2.pos_en.x, p2.pos_en.y)[1], line(input(N2, 8)));
        EXPECT_EQ(input(line(p2.netref_buf), 2), N2 * 512 + 4);
        expect_consistent();
        // both data words, the select and the enable as the ODDR cells had them
        auto after = evaluator(true);
        expect_equivalent(*before, *after, {"a", "b", "s1", "s2"}, {"clk"}, {"q1", "q2"});
    }
}

// An IDDR: the IO_SEL's outputs 1 and 2 take its loads, the pad feeds input
// 9; with an ODDR on the same pin and the same clock the clock reaches the
// IO_SEL once, through the ODDR's path; on two fabric clocks the run stops.
// The pin keeps the function the DDR cells had.
TEST_F(DdrTest, IddrAndSharedClocks) {
    struct Case {
        const char* what;
        bool oddr, other_clock;
    };
    for (const Case& c : {Case{"IDDR alone", false, false}, Case{"with an ODDR", true, false},
                          Case{"two fabric clocks", true, true}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MappedDesign d;
        const Ref clk = d.in("clk");
        const Ref clk2 = d.in("clk2");
        const Ref a = d.in("a");
        const Ref s = d.in("s");
        Ref pad{0, 1};
        Ref iddr;
        if (c.oddr) {
            pad = Ref{d.components() + 3, 1};
            iddr = d.generic("IDDR", {c.other_clock ? clk2 : clk, pad}, 2);
            const Ref o = d.generic("ODDR", {clk, a, iddr.out(1), s});
            ASSERT_EQ(d.inout("io", o, a).node, pad.node);
        } else {
            pad = d.in("x");
            iddr = d.generic("IDDR", {~clk, pad}, 2);
        }
        d.out("q0", iddr.out(1));
        d.out("q1", iddr.out(2));
        build(d);
        if (c.oddr) kvf(at_pad("Pin_inout", "io", "GPIO_N1_A[1]"));
        auto before = evaluator(false);
        int code = -1;
        const std::string out = run_pre(&code);
        const std::string name = c.oddr ? "io" : "x";
        if (c.other_clock) {
            EXPECT_EQ(code, 2);
            EXPECT_NE(out.find("FATAL ERROR: IDDR and ODDR on " + package_pin("GPIO_N1_A[1]") +
                               " are clocked by two different fabric clocks\n"),
                      std::string::npos)
                << out;
            continue;
        }
        ASSERT_EQ(code, -1) << out;
        const Lib_fpga::Tpin& p = pin(name);
        const int32_t N = p.IO_SEL_net;
        ASSERT_GT(N, 0);
        EXPECT_FALSE(alive(iddr.node));
        EXPECT_EQ(p.FF_in_path, 3);
        EXPECT_EQ(input(N, 9), line(p.netref_buf) * 512 + 1);
        EXPECT_EQ(loads(line(p.netref_buf), 1), std::vector<int32_t>{N * 512 + 9});
        const int32_t q0 = line(pin("q0").netref_buf), q1 = line(pin("q1").netref_buf);
        EXPECT_EQ(line(input(q1, 1)), line(input(q1, 1)));
        // the outputs reach the pads through their direct KPEs
        EXPECT_EQ(input(line(input(q0, 1)), 1) & 0x7FFFFFFF, N * 512 + 1);
        EXPECT_EQ(input(line(input(q1, 1)), 1) & 0x7FFFFFFF, N * 512 + 2);
        int32_t clocks = 0;
        for (int32_t k = 1; k <= 5; ++k) clocks += input(N, k) != C0 && input(N, k) != 0;
        EXPECT_EQ(clocks, 1);
        if (c.oddr) {
            EXPECT_EQ(p.clk_in_source, 0);
            EXPECT_EQ(p.clk_in_inv, 0);
            EXPECT_EQ(p.clk_out_source, 12);
        } else {
            EXPECT_EQ(p.clk_in_source, 12);
            EXPECT_EQ(p.clk_in_inv, 1);
            EXPECT_EQ(p.pos_clk, p.pos_in);
            EXPECT_EQ(rec(line(input(N, 5))).place_pos, p.pos_in);
        }
        expect_consistent();
        // each edge's word on its output, the inverted clock included
        auto after = evaluator(true);
        if (c.oddr)
            expect_equivalent(*before, *after, {"a", "s", "io#_I"}, {"clk"}, {"q0", "q1", "io"});
        else
            expect_equivalent(*before, *after, {"x"}, {"clk"}, {"q0", "q1"});
    }
}

}  // namespace

namespace {

// The whole placement keeps the IO cells as pre-placement made them: the
// placement check finds no fault (IO_SEL at its pad, the forwarding and
// DDR-select KPEs fixed at their sites).
TEST_F(DdrTest, WholePlacementKeepsTheIoCells) {
    MappedDesign d;
    const Ref clk = d.in("clk");
    const Ref a = d.in("a");
    const Ref b = d.in("b");
    const Ref s = d.in("s");
    const Ref r = d.reg(a, clk);
    d.out("q", r);
    const Ref o1 = d.generic("ODDR", {clk, a, b, s});
    const Ref o2 = d.generic("ODDR", {clk, b, a, s});
    d.out("d1", o1);
    d.out("d2", o2);
    build(d);
    mark_out(r);
    kvf(at_pad("Pin_out", "d1", "GPIO_N1_A[1]") + at_pad("Pin_out", "d2", "GPIO_N1_A[2]"));
    const std::string out = place_all();
    EXPECT_GT(pin("q").IO_SEL_net, 0);
    EXPECT_GT(pin("d1").IO_SEL_net, 0);
    EXPECT_EQ(check(), std::vector<std::string>{}) << out;
    expect_consistent();
}

}  // namespace
