// Layer assignment: elements moved to half 2 after a whole placement, the
// input group of each half's logic, pass-through ANDs of lone registers, and
// the move of one element's logic from half 1 to half 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "place/place_fixture.h"

namespace {

using namespace TestPlace;

struct LayerTest : PlaceTest {
    std::vector<int32_t> regs;  // lines of the lone registers, by kind
    std::vector<int32_t> kinds;

    // A grid of small gates (many may share a KPE) with lone registers of
    // every kind in between and one gate with a D register in half 2.
    void design() {
        MappedDesign d;
        const Ref a = d.in("a"), b = d.in("b"), clk = d.in("clk");
        std::vector<Ref> g;
        Ref prev = a;
        for (int32_t k = 0; k < 120; ++k) {
            prev = d.gate(k % 2 ? 2 : 3, {open_in, open_in, open_in, open_in, prev,
                                          k > 3 ? g[static_cast<size_t>(k - 4)] : b, open_in, open_in});
            g.push_back(prev);
        }
        kinds = {1, 2, 3, 4, 5, 6};
        for (const int32_t s : kinds) {
            const Ref r = d.reg(g[static_cast<size_t>(s * 10)], clk, one, one, s);
            regs.push_back(r.node);
            prev = d.gate(2, {open_in, open_in, open_in, open_in, prev, r, open_in, open_in});
        }
        d.out("q", prev);
        build(d);
    }
    int32_t word(int32_t l) { return model->KPE_type_val(l); }
};

TEST_F(LayerTest, PlacementSharesKpesAndPutsLogicOnItsHalfsInputs) {
    design();
    int code = -1;
    const std::string out = place_all(&code);
    ASSERT_EQ(code, -1) << out;
    for (const auto& f : check()) ADD_FAILURE() << f;
    int32_t half2 = 0;
    for (int32_t l = 1; l < built.first_signal; ++l) {
        if (rec(l).special_comp != 0) continue;
        const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(word(l));
        const Caeconst::Tnetline& S = nl(l);
        if (k.half1() == k.half2() || k.in8) continue;
        if (k.half2()) {
            ++half2;
            EXPECT_FALSE(model->_5_8_used(S)) << "half-2 logic of " << l << " on inputs 5-8";
            EXPECT_EQ(model->FO(l, 1), 0) << l;
        } else {
            EXPECT_FALSE(model->_1_4_used(S)) << "half-1 logic of " << l << " on inputs 1-4";
        }
    }
    EXPECT_GT(half2, 0);
    // two elements on one site: one in each half
    int32_t shared = 0;
    for (int32_t x = 1; x <= model->xsize; ++x)
        for (int32_t y = 1; y <= model->ysize; ++y) {
            const auto s = model->KPEpos(x, y);
            if (s[0] > 0 && s[1] > 0 && s[0] != s[1] && s[0] < Fpga_generic::no_site) ++shared;
        }
    EXPECT_GT(shared, 0);

    // lone D, L, DRS, LRS and DST registers pass their data through an AND
    // with its open inputs at 1; a T flip-flop gets none
    for (size_t i = 0; i < regs.size(); ++i) {
        const int32_t l = regs[i];
        const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(word(l));
        const int32_t s = k.s1 ? k.s1 : k.s2;
        const int32_t c = k.s1 ? k.c1 : k.c2;
        SCOPED_TRACE("register kind " + std::to_string(kinds[i]));
        EXPECT_EQ(s, kinds[i]);
        if (kinds[i] == 2) {
            EXPECT_EQ(c, 0);
            continue;
        }
        EXPECT_EQ(c, 2);
        int32_t open = 0, ones = 0;
        for (int32_t j = 1; j <= 8; ++j) {
            open += nl(l)[static_cast<size_t>(j)] == 0;
            ones += nl(l)[static_cast<size_t>(j)] == Newnet::const1;
        }
        EXPECT_EQ(open, 0);
        EXPECT_EQ(ones, 7);
    }
}

TEST_F(LayerTest, MovingLogicToHalf2) {
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref g = d.gate(3, {open_in, open_in, open_in, open_in, a, a, one, one});
    const Ref h = d.gate(2, {open_in, open_in, open_in, open_in, g, a, one, one});
    d.out("q", h);
    build(d);
    const int32_t l = g.node;
    rec(l).inv_LUT_out = 1;
    const int32_t before = word(l);
    model->Move_placetype_1_2(l);
    EXPECT_EQ(rec(l).inv_LUT_out, 2);
    const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(word(l));
    EXPECT_EQ(k.c1, 0);
    EXPECT_EQ(k.c2, 3);
    EXPECT_EQ(static_cast<uint32_t>(word(l)) & 0xF000F000u, static_cast<uint32_t>(before) & 0xF000F000u);
    EXPECT_EQ(model->FO(l, 1), 0);
    EXPECT_EQ(model->FO(l, 2), 1);
    // the load now reads output 2
    EXPECT_EQ(nl(h.node)[5], l * 512 + 2);
}

TEST_F(LayerTest, NoCandidateStillSwapsGroupsAndAddsPassThroughAnds) {
    // every element fixed: nothing moves to half 2
    MappedDesign d;
    const Ref a = d.in("a"), clk = d.in("clk");
    const Ref g = d.gate(3, {a, a, one, one, open_in, open_in, open_in, open_in});
    const Ref r = d.reg(g, clk);
    d.out("q", r);
    build(d);
    model->Init_pos_arr(model->KPEpos);
    int32_t at = 10;
    for (const int32_t l : {g.node, r.node}) {
        rec(l).place_attrib = 3;
        rec(l).place_pos = {at, 10};
        model->KPEpos(at++, 10)[0] = l;
    }
    model->Define_KPE_layer();
    EXPECT_EQ(rec(g.node).place_type, 1);
    EXPECT_FALSE(model->_1_4_used(nl(g.node)));
    EXPECT_TRUE(model->_5_8_used(nl(g.node)));
    EXPECT_EQ(Lib_fpga::kpe_kinds(word(r.node)).c1, 2);
}

// Two lone registers in one element (half 1 reads input 5, half 2 input 1,
// as the dual combination leaves a shift pair): each half passes its own
// data through an AND, so half 2's register is fed from inputs 1-4 and not
// from half 1's logic.
TEST_F(LayerTest, LoneRegisterPairGetsAnAndInEachHalf) {
    MappedDesign d;
    const Ref a = d.in("a"), b = d.in("b"), clk = d.in("clk");
    const Ref pair =
        d.comp(kpe_word(0, 1, 0, 1), {b, open_in, open_in, open_in, a, open_in, open_in, open_in, clk, one, one}, 11, 2);
    d.out("p", pair);
    d.out("q", pair.out(2));
    build(d);
    const int32_t l = pair.node;
    model->Init_pos_arr(model->KPEpos);
    rec(l).place_attrib = 3;
    rec(l).place_pos = {10, 10};
    model->KPEpos(10, 10) = {l, l};
    model->Define_KPE_layer();
    const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(word(l));
    EXPECT_EQ(k.c1, 2);
    EXPECT_EQ(k.s1, 1);
    EXPECT_EQ(k.c2, 2);
    EXPECT_EQ(k.s2, 1);
    EXPECT_EQ(nl(l)[1], b.node * 512 + 1);
    EXPECT_EQ(nl(l)[5], a.node * 512 + 1);
    for (const int32_t j : {2, 3, 4, 6, 7, 8}) EXPECT_EQ(nl(l)[static_cast<size_t>(j)], Newnet::const1) << j;
}

TEST_F(LayerTest, ConstantOnlyLogicFollowsItsMoveToHalf2) {
    // an OR of constants (1 on input 5) chosen for half 2 keeps its value:
    // the constant goes to input 1 with the logic
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref c = d.gate(1, {zero, zero, zero, zero, one, zero, zero, zero});
    const Ref g = d.gate(2, {open_in, open_in, open_in, open_in, c, a, open_in, open_in});
    d.out("q", g);
    build(d);
    model->Init_pos_arr(model->KPEpos);
    rec(c.node).place_pos = {10, 10};
    rec(g.node).place_pos = {11, 10};
    model->KPEpos(10, 10)[0] = c.node;
    model->KPEpos(11, 10)[0] = g.node;
    rec(c.node).place_type = 2;
    model->Define_KPE_layer();
    const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(word(c.node));
    EXPECT_EQ(k.c1, 0);
    EXPECT_EQ(k.c2, 1);
    EXPECT_EQ(nl(c.node)[1], Newnet::const1);
    EXPECT_EQ(nl(c.node)[5], Newnet::const0);
    EXPECT_EQ(model->FO(c.node, 2), 1);
}

}  // namespace
