// The netlist reference test on a placed design and on crafted faults of
// each kind: its five fatal lines, the two input errors listed before the
// stop, the line for a missing source that never stops, and mode 9.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chip/fpga_generic.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "place/place_fixture.h"

namespace {

using namespace TestPlace;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::string Strings8(int32_t v) { return Strings_::frstr(v, 8); }

struct RefTest : PlaceTest {
    Ref a, g1, g2, g3, r;
    // two gates on inputs 5-6, a third on both gates, a register on it
    void placed() {
        MappedDesign d;
        a = d.in("a");
        const Ref b = d.in("b"), clk = d.in("clk");
        g1 = d.gate(3, {open_in, open_in, open_in, open_in, a, b, open_in, open_in});
        g2 = d.gate(2, {open_in, open_in, open_in, open_in, b, a, open_in, open_in});
        g3 = d.gate(3, {open_in, open_in, open_in, open_in, g1, g2, open_in, open_in});
        r = d.reg(g3, clk);
        d.out("q", r);
        d.out("p", g1);
        build(d);
        int code = -1;
        const std::string out = place_all(&code);
        ASSERT_EQ(code, -1) << out;
    }
    std::string test(int32_t mode, int* code) {
        return run([&] { model->Test_references_netlist(mode); }, code);
    }
    // Input `input` of line `to` reads ref (inputs added up to it as needed).
    void connect(int32_t to, int32_t input, int32_t ref) {
        if (nl(to)[0] < input) Newnet::Insert_inputs(net(), to, input - nl(to)[0]);
        Reduce::Delete_input_ref(net(), nl(to), input);
        Reduce::Insert_Pinref_net(net(), to, input, ref);
    }
    // Puts element l alone on a free site far from the others.
    void move_to(int32_t l, Lib_fpga::Tpos p) {
        auto& old = model->KPEpos(rec(l).place_pos.x, rec(l).place_pos.y);
        for (auto& v : old)
            if (v == l) v = 0;
        rec(l).place_pos = p;
        model->KPEpos(p.x, p.y)[rec(l).place_type == 2 ? 1 : 0] = l;
    }
};

TEST_F(RefTest, APlacedDesignPasses) {
    placed();
    int code = 0;
    // group positions of the inputs (mode bit 2) are the router's to make
    for (const int32_t mode : {9, 13}) {
        const std::string out = test(mode, &code);
        EXPECT_EQ(code, -1) << "mode " << mode << "\n" << out;
    }
}

TEST_F(RefTest, FatalLines) {
    struct Case {
        const char* what;
        std::function<void(RefTest&)> fault;
        std::function<std::string(RefTest&)> line;
    };
    const Case cases[] = {
        {"element not in the grid at its position",
         [](RefTest& t) {
             auto& s = t.model->KPEpos(t.rec(t.g1.node).place_pos.x, t.rec(t.g1.node).place_pos.y);
             for (auto& v : s)
                 if (v == t.g1.node) v = 0;
         },
         [](RefTest& t) { return "FATAL ERROR: Wrong Position (KPE_array <> KPEpos) net:" + Strings8(t.g1.node) + "\n"; }},
        {"two elements of one site on different sources of one input",
         [](RefTest& t) {
             // g2 moves to half 2 of g1's site, its first input 5 from b, g1's from a
             for (const Ref& g : {t.g1, t.g2})
                 if (t.model->_1_4_used(t.nl(g.node))) t.model->Swap_KPE_inputs(g.node);
             t.move_to(t.g1.node, {40, 40});
             t.rec(t.g2.node).place_type = 2;
             t.move_to(t.g2.node, {40, 40});
         },
         [](RefTest& t) {
             return "FATAL ERROR: Missmatch Input 5 at x40y40 comb/seq Part: KPEs:" + Strings8(t.g1.node) +
                    Strings8(t.g2.node) + "\n";
         }},
        {"carry input from a data output",
         [](RefTest& t) {
             t.connect(t.g3.node, 12, t.g2.node * 512 + 1);
             t.rec(t.g2.node).add_chn_r = 1;  // a chain start may drive it
         },
         [](RefTest& t) {
             return "FATAL ERROR: Missmatch at CP lines: Input 12 of component " + std::to_string(t.g3.node) +
                    " is not connected to output 1 of component " + std::to_string(t.g2.node) + "\n";
         }},
        {"a carry output with two loads",
         [](RefTest& t) {
             Newnet::Add_output(t.net(), t.g1.node, 3);
             t.connect(t.g2.node, 12, t.g1.node * 512 + 3);
             t.connect(t.g3.node, 12, t.g1.node * 512 + 3);
         },
         [](RefTest& t) {
             return "FATAL ERROR: Missmatch at CP lines: Output 3 of component " + std::to_string(t.g1.node) +
                    " drives more than one Input\n";
         }},
        {"a half-2 register whose output has no load",
         [](RefTest& t) {
             if (t.model->FO(t.r.node, 2) > 0) Reduce::Move_Output(t.net(), t.r.node, 2, t.r.node, 1);
             auto& w = t.nl(t.r.node)[static_cast<size_t>(t.nl(t.r.node)[0]) + 2];
             w = static_cast<int32_t>((static_cast<uint32_t>(w) & 0xFFFFF000u) | ((static_cast<uint32_t>(w) & 0xFFFu) << 16));
             t.rec(t.r.node).place_type = 2;
             t.move_to(t.r.node, {50, 50});
         },
         [](RefTest& t) {
             return "FATAL ERROR: Missmatch between KPE type and outputs used at component " + std::to_string(t.r.node) +
                    "\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        placed();
        c.fault(*this);
        int code = 0;
        const std::string out = test(13, &code);
        EXPECT_EQ(code, 4);
        EXPECT_TRUE(has(out, c.line(*this))) << out;
    }
}

TEST_F(RefTest, InputErrorsAreListedBeforeTheStop) {
    placed();
    // input 5 of g3 from an element on the wrong group position, and input
    // 12 from output 1 of an element that does not start a chain
    auto group_of = [&](int32_t l) { return model->KPEinput_4group(l); };
    int32_t k = 1;
    while (Fpga_utils::line(nl(g3.node)[static_cast<size_t>(k)]) != g1.node) ++k;
    // a site whose group position may not drive input k
    Lib_fpga::Tpos q{60, 60};
    while (Fpga_generic::KPEinput_4group_pos(q.x, q.y) == (k - 1) % 4 + 1) ++q.x;
    move_to(g1.node, q);
    connect(g3.node, 12, g2.node * 512 + 1);
    rec(g2.node).add_chn_r = 2;
    int code = 0;
    const std::string out = run([&] { model->Test_references(g3.node, 2); }, &code);
    EXPECT_EQ(code, 4);
    EXPECT_TRUE(has(out, "ERROR: Component " + std::to_string(g1.node) + " on group position [" +
                             std::to_string(group_of(g1.node)) + "] cannot drive Input: I" + std::to_string(k) + " of " +
                             std::to_string(g3.node) + "\n"))
        << out;
    EXPECT_TRUE(has(out, "ERROR: Component " + std::to_string(g3.node) + " cannot drive Input: I12 Referenz: " +
                             std::to_string(g2.node) + "\n"))
        << out;

    // mode 9 leaves inputs and shared sites alone: only the carry check
    // sees input 12, from output 1
    const std::string out9 = test(9, &code);
    EXPECT_EQ(code, 4);
    EXPECT_FALSE(has(out9, "ERROR: Component ")) << out9;
    EXPECT_TRUE(has(out9, "Missmatch at CP lines: Input 12")) << out9;
}

TEST_F(RefTest, AMissingSourceIsReportedWithoutAStop) {
    placed();
    // input 5 of g3 reads a line that holds no netline
    const int32_t free_line = built.first_signal + 40;
    nl(g3.node)[5] = free_line * 512 + 1;
    int code = 0;
    const std::string out = run([&] { model->Test_references(g3.node, 0); }, &code);
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(has(out, "FATAL ERROR: netliste inconsistent: Component " + std::to_string(free_line) +
                             " used at component " + std::to_string(g3.node) + " input 5 does not exist\n"))
        << out;
}

}  // namespace
