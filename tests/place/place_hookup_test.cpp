// IO cells next to their pads: direct KPEs in front of output and enable
// inputs, the fabric positions of every pin, the fixed buffers and KPEs, and
// the IO register flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/getsig.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/netline_edit.h"
#include "place/place_fixture.h"
#include "support/mapped_netlist.h"
#include "support/netlist_eval.h"
#include "support/netlist_invariant.h"

namespace {

using namespace TestPlace;
using Lib_fpga::Tpos;

// An input entry with bit 31 set reads its source inverted, so the constant 1 is the constant 0
// entry with that bit added: 0x10 becomes 0x80000010.
constexpr int32_t C0 = 16;
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);
constexpr int32_t direct_word = static_cast<int32_t>(0xC0020000u);

struct HookupTest : PlaceTest {
    // A missing pin throws, so a test ends with the port's name instead of going on with a null
    // pointer.
    const Lib_fpga::Tpin& pin(const std::string& name) {
        const Lib_fpga::Tpin* r = pin_of(pins(), name);
        if (r == nullptr) throw std::runtime_error("no pin " + name);
        return *r;
    }
    int32_t buffer(const std::string& name) { return Fpga_utils::line(pin(name).netref_buf); }
    // The pad of a package pin on die (1, 1).
    static const Fpga_generic::Tpad_pos_rec& pad(int32_t no) { return Fpga_generic::state.pad_pos_arr.at(static_cast<size_t>(no)); }
    // Element 0 of a netline holds its input count and the inputs follow from element 1, so the
    // copy covers s[1] to s[s[0]].
    std::vector<int32_t> inputs(int32_t L) {
        const auto& s = nl(L);
        return std::vector<int32_t>(s.begin() + 1, s.begin() + 1 + s[0]);
    }
    // Load entries of output o of line L.
    std::vector<int32_t> loads(int32_t L, int32_t o) {
        const auto& s = nl(L);
        std::vector<int32_t> v;
        // The load list starts two entries after the position Search_output returns and runs up to
        // a -2 or -4 marker. The loop has no other bound, so the line must have the output asked
        // for.
        for (size_t k = static_cast<size_t>(Newnet::Search_output(s, o)) + 2; s[k] != -2 && s[k] != -4; ++k)
            v.push_back(s[k]);
        return v;
    }
    // An empty string from check_two_way means no fault. It covers the whole store up to the
    // current end index, so it also sees lines that the pre-placement added.
    void expect_consistent() {
        EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
    }
    // A direct KPE on input 1 (its output 10 feeding sink).
    void expect_direct(int32_t e, int32_t in1, int32_t sink) {
        // in1 is the complete input entry, with the inversion bit if there is one, or C1 for a
        // constant. The KPE must be a pure pass-through: one source on input 1, one load on output
        // 10, and fixed entries on its other inputs.
        EXPECT_EQ(model->KPE_type_val(e), direct_word);
        // Eight logic inputs come first: the source, three constant ones and four open entries.
        // The resize then fills inputs 9 to 19 with constant zeros, because the comparison covers
        // the full input list.
        std::vector<int32_t> want{in1, C1, C1, C1, 0, 0, 0, 0};
        want.resize(19, C0);
        EXPECT_EQ(inputs(e), want) << "direct KPE " << e;
        EXPECT_EQ(loads(e, 10), std::vector<int32_t>{sink});
        EXPECT_EQ(rec(e).special_comp, 0);
        EXPECT_EQ(rec(e).route & 0x80000u, 0x80000u);
        EXPECT_EQ(model->FO(e, 1), 1);
    }
};

TEST_F(HookupTest, TristatePadOnTheNorthSide) {
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref g1 = d.gate(2, {a, one});
    const Ref g2 = d.gate(1, {a, zero});
    d.triout("t", g1, ~g2);
    build(d);
    kvf("Pin_triout t loc = \"IO_EA_A0\";\n");  // pad 108, north
    // Taken after build, so the later difference of 2 counts just the KPEs that the pre-placement
    // inserts, one for data and one for enable.
    const int32_t kpes_before = model->KPE_cnt;
    run_pre();
    const auto& t = pin("t");
    const Tpos p = pad(108).pad_pos;
    // The expected positions below are written for a north pad, where outside means y + 1. A pad
    // on another side would make them meaningless, so the test stops here.
    ASSERT_EQ(pad(108).side, 2);
    EXPECT_EQ(t.side, 2);
    EXPECT_EQ(t.gpio_name, "GPIO_N1_A[0]");
    EXPECT_EQ(t.pos_pin, (Tpos{p.x, p.y + 1}));
    EXPECT_EQ(t.pos_out, p);
    EXPECT_EQ(t.pos_en, (Tpos{p.x + 1, p.y}));
    // The port has no input side, so its input position stays at (0, 0).
    EXPECT_EQ(t.pos_in, (Tpos{0, 0}));

    const int32_t b = buffer("t");
    const int32_t data = Fpga_utils::line(t.netref_outsig), en = Fpga_utils::line(t.netref_en);
    EXPECT_EQ(t.netref_outsig, data * 512 + 10);
    EXPECT_EQ(t.netref_en, en * 512 + 10);
    EXPECT_EQ(inputs(b), (std::vector<int32_t>{data * 512 + 10, en * 512 + 10}));
    expect_direct(data, g1.node * 512 + 1, b * 512 + 1);
    // The inversion of ~g2 has to move to input 1 of the new KPE as bit 31, while the buffer reads
    // the KPE's output 10 plain.
    expect_direct(en, static_cast<int32_t>(static_cast<uint32_t>(g2.node * 512 + 1) | 0x80000000u), b * 512 + 2);
    // The gate's load list must name the KPE and no longer the buffer. Both directions of the
    // connection have to be rewritten together.
    EXPECT_EQ(loads(g1.node, 1), std::vector<int32_t>{data * 512 + 1});
    EXPECT_EQ(model->KPE_cnt, kpes_before + 2);

    // the buffer one step outside the pad, the KPEs on the pad's site and its neighbour along the edge
    EXPECT_EQ(rec(b).place_pos, t.pos_pin);
    // pre_pos keeps the pad's own site, whereas place_pos is the buffer's position one step
    // outside it.
    EXPECT_EQ(rec(b).pre_pos.x, p.x);
    EXPECT_EQ(rec(b).pre_pos.y, p.y);
    EXPECT_EQ(rec(b).place_attrib, 0x8003 | 0x600 | 0x2000);
    EXPECT_EQ(model->KPEpos(p.x, p.y)[1], data);
    EXPECT_EQ(model->KPEpos(p.x, p.y)[0], 0);
    EXPECT_EQ(model->KPEpos(p.x + 1, p.y)[1], en);
    EXPECT_EQ(rec(data).place_attrib, 0x8003);
    EXPECT_EQ(rec(data).place_pos, p);
    EXPECT_EQ(t.data_OUT_from, 2);
    EXPECT_EQ(t.en_OUT_from, 4);
    EXPECT_EQ(rec(b).pinarr_idx, 1) << "IO_EA_A0 sorts before the pin a moved to";
    expect_consistent();
}

// Shows that the steps depend on the side: the buffer goes one step outward from the pad, and the
// enable site one step along the edge. For the south pad 1 at (x, y) that is (x, y - 1) and (x +
// 1, y).
TEST_F(HookupTest, InputPinsSitOnTheirPadAndOutputsOfTheSideFollowIt) {
    struct Case {
        const char* location;
        int32_t pad;
        Tpos buffer_step;
        Tpos enable_step;
    };
    // package pins on the four sides: south, east, north, west pads
    const Case cases[] = {
        {"IO_WB_A0", 1, {0, -1}, {1, 0}},
        {"IO_NA_B3", 44, {1, 0}, {0, 1}},
        {"IO_EA_A0", 108, {0, 1}, {1, 0}},
        {"IO_SA_A0", 144, {-1, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        // GoogleTest calls SetUp and TearDown once around the whole body. Ending the current
        // fixture and starting a new one gives each case its own design, and the last SetUp is
        // matched by the framework's TearDown.
        TearDown();
        SetUp();
        MappedDesign d;
        d.out("q", d.gate(3, {d.in("a"), d.in("b")}));
        build(d);
        kvf(std::string("Pin_in a loc = \"") + c.location + "\";\n");
        run_pre();
        const auto& a = pin("a");
        const Tpos p = pad(c.pad).pad_pos;
        EXPECT_EQ(a.pin_die_no, c.pad) << c.location;
        EXPECT_EQ(a.pos_pin, (Tpos{p.x + c.buffer_step.x, p.y + c.buffer_step.y})) << c.location;
        EXPECT_EQ(a.pos_in, p) << c.location;
        EXPECT_EQ(a.pos_out, (Tpos{0, 0})) << "an input-only pin has no output site";
        // The enable site is filled in even though this pin has no enable signal.
        EXPECT_EQ(a.pos_en, (Tpos{p.x + c.enable_step.x, p.y + c.enable_step.y})) << c.location;
        const int32_t b = buffer("a");
        EXPECT_EQ(rec(b).pre_pos.x, p.x);
        EXPECT_EQ(rec(b).pre_pos.y, p.y);
        EXPECT_EQ(rec(b).place_attrib, 0x8003 | 0x100 | 0x1000);
    }
}

// Data and enable share a source here but must not share a KPE, since each has its own site at the
// pad. The gate then has two loads, the data KPE first.
TEST_F(HookupTest, OneDriverOfDataAndEnableFeedsTwoDirectKpes) {
    MappedDesign d;
    const Ref g = d.gate(2, {d.in("a"), one});
    d.triout("t", g, g);
    build(d);
    run_pre();
    const auto& t = pin("t");
    const int32_t data = Fpga_utils::line(t.netref_outsig), en = Fpga_utils::line(t.netref_en);
    EXPECT_NE(data, en);
    EXPECT_EQ(loads(g.node, 1), (std::vector<int32_t>{data * 512 + 1, en * 512 + 1}));
    expect_consistent();
}

TEST_F(HookupTest, ConstantDataAndDirectOutputs) {
    MappedDesign d;
    d.in("a");
    d.out("k", one);
    // Ten outputs are declared so that outputs 9 and 10 exist and can drive the two ports
    // directly.
    const Ref src = d.comp(kpe_word(0, 0, 2), {one, one, one, one, open_in, open_in, open_in, open_in}, 19, 10);
    d.out("r9", src.out(9));
    d.out("r10", src.out(10));
    build(d);
    run_pre();
    const auto& k = pin("k");
    const int32_t e = Fpga_utils::line(k.netref_outsig);
    EXPECT_EQ(k.netref_outsig, e * 512 + 10);
    // A constant has no driver line, so the KPE's input 1 carries the constant entry C1 itself.
    expect_direct(e, C1, buffer("k") * 512 + 1);

    // already fed by a direct output: nothing inserted, the KPE stands at the pad
    EXPECT_EQ(pin("r9").netref_outsig, src.node * 512 + 9);
    // The code follows the driving output: 1 for output 9 and 2 for output 10.
    EXPECT_EQ(pin("r9").data_OUT_from, 1);
    EXPECT_EQ(pin("r10").data_OUT_from, 2);
    EXPECT_EQ(rec(src.node).place_attrib, 0x8003);
    EXPECT_EQ(rec(src.node).place_pos, pin("r10").pos_out) << "entered at both pads, the last one stays";
    expect_consistent();
}

TEST_F(HookupTest, DriverNextToThePadWithTheOutputPinOption) {
    struct Case {
        int32_t c1;
        int32_t extra_loads;
        bool inserted;
        bool inverted = false;
    };
    const Case cases[] = {
        {2, 0, false},        // a gate with one load stands at the pad itself
        {2, 1, true},         // two loads: a direct KPE
        {13, 0, true},        // an adder never
        {33, 0, true},        // nor a carry element
        {2, 0, true, true},   // an inverted connection: the pad cannot invert, the direct KPE does
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Fpga_generic::options._locate_KPE_outpin = true;
        MappedDesign d;
        const Ref g = d.comp(kpe_word(c.c1), {d.in("a"), one}, 8, 2);
        // The second port gives the gate two loads, and this alone turns the first case into the
        // second.
        if (c.extra_loads) d.out("x", g);
        d.out("q", c.inverted ? ~g : g);
        build(d);
        run_pre();
        const auto& q = pin("q");
        // The driver reference tells whether a KPE came in between: it names the gate's own line
        // if nothing was inserted, and another line otherwise.
        EXPECT_EQ(Fpga_utils::line(q.netref_outsig) != g.node, c.inserted) << c.c1 << "/" << c.extra_loads;
        if (c.inverted)
            expect_direct(Fpga_utils::line(q.netref_outsig), static_cast<int32_t>(0x80000000u | (g.node * 512 + 1)),
                          buffer("q") * 512 + 1);
        if (!c.inserted) {
            EXPECT_EQ(q.netref_outsig, g.node * 512 + 1);
            EXPECT_EQ(rec(g.node).place_pos, q.pos_out);
            EXPECT_EQ(rec(g.node).place_attrib, 0x8003);
        }
        expect_consistent();
    }
}

// The ODDR's inputs are clock, a, b and a constant one. After the pre-placement, a must arrive at
// IO_SEL input 6 and b at input 8, each through its own direct KPE, and output 3 of the IO_SEL
// drives the buffer.
TEST_F(HookupTest, DoubleDataRateOutputGetsThreeDirectKpes) {
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref b = d.in("b");
    const Ref clk = d.in("clk");
    const Ref oddr = d.generic("ODDR", {clk, a, b, one});
    d.out("q", oddr);
    build(d);
    run_pre();
    // the IO register step has taken the ODDR into the IO cell: its data
    // inputs came from direct KPEs, which now feed the IO_SEL
    const Lib_fpga::Tpin& p = pin("q");
    EXPECT_EQ(p.ODDR, oddr.node);
    const int32_t N = p.IO_SEL_net;
    // N is used as a line index next, so a pin without an IO_SEL has to stop the test here.
    ASSERT_GT(N, 0);
    for (int k : {6, 8}) {
        const int32_t r = nl(N).at(static_cast<size_t>(k));
        const int32_t e = Fpga_utils::line(r);
        EXPECT_EQ(r, e * 512 + 10);
        expect_direct(e, (k == 6 ? a : b).node * 512 + 1, N * 512 + k);
    }
    EXPECT_EQ(inputs(buffer("q"))[0], N * 512 + 3);
    expect_consistent();
}

// Each rejected case differs from an accepted one in a single condition, so a wrong flag points to
// the check that failed.
TEST_F(HookupTest, IoRegisterFlags) {
    struct Case {
        const char* what;
        bool listed;
        bool crossref;
        Ref enable;
        int32_t half;
        int32_t kind;
        int32_t expect;
    };
    const Case cases[] = {
        {"listed D flip-flop in half 1", true, true, one, 1, 1, 1},
        {"listed DRS flip-flop in half 2", true, true, one, 2, 4, 1},
        {"not listed", false, true, one, 1, 1, 0},
        {"no cross-reference entry", true, false, one, 1, 1, 0},
        {"enable not tied to 1", true, true, zero, 1, 1, 0},
        {"a latch", true, true, one, 1, 3, 0},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        MappedDesign d;
        const Ref a = d.in("a");
        const Ref clk = d.in("clk");
        // The register kind goes into the first or second half of the type word, and the port is
        // later taken from the output with the same number.
        const int32_t word = c.half == 1 ? kpe_word(0, c.kind) : kpe_word(0, 0, 0, c.kind);
        std::vector<Ref> in(11, open_in);
        // The vector counts from 0 and the inputs from 1: index 0 is data on input 1, and indices
        // 8, 9 and 10 are clock, enable and set/reset on inputs 9, 10 and 11.
        in[0] = a;
        in[8] = clk;
        in[9] = c.enable;
        in[10] = one;
        const Ref r = d.comp(word, in, 11, 2);
        d.out("q", r.out(c.half));
        build(d);
        // Element 0 is the number of entries. The offset of 40 keeps the listed line different
        // from the mapped one: node 4 is listed as 44, so it matches through the cross-reference
        // set below and not by its own line.
        if (c.listed) Reduce::state.FFs_GPIO_arr = {1, 40 + r.node};  // the source component's line
        if (c.crossref) {
            auto& cross = rec(r.node).p_out_crossref.emplace(3);
            cross[static_cast<size_t>(c.half)].net = {40 + r.node, 1};
        }
        run_pre();
        EXPECT_EQ(pin("q").FF_OBF, c.expect) << c.what;
        EXPECT_NE(Fpga_utils::line(pin("q").netref_outsig), r.node) << "a direct KPE all the same";
    }

    // an input whose one load is a listed register; one with two loads is no IO register input
    TearDown();
    SetUp();
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref b = d.in("b");
    const Ref clk = d.in("clk");
    const Ref r = d.reg(a, clk);
    const Ref r2 = d.reg(b, clk);
    // b feeds both r2 and this gate, which gives it the second load that rules out its flag,
    // although r2 is listed.
    d.out("q", d.gate(3, {r, r2, b}));
    build(d);
    Reduce::state.FFs_GPIO_arr = {2, r.node, r2.node};
    run_pre();
    EXPECT_EQ(pin("a").FF_IBF, 1);
    EXPECT_EQ(pin("b").FF_IBF, 0);
    EXPECT_EQ(pin("clk").FF_IBF, 0);
}

TEST_F(HookupTest, SignalLinesThatMoveForNewLinesKeepThePinReferences) {
    // ten output pads need ten direct KPEs; the store makes room by moving the signal lines
    MappedDesign d;
    const Ref a = d.in("a");
    for (int k = 0; k < 10; ++k) d.out("q" + std::to_string(k), a);
    build(d);
    const int32_t first = Newnet::state.firstsignetindex;
    run_pre();
    EXPECT_GT(Newnet::state.firstsignetindex, first);
    // Record 0 holds the number of pins in pin_die_no, and the pins themselves start at 1.
    for (int32_t i = 1; i <= pins()[0].pin_die_no; ++i) {
        const auto& r = pins()[static_cast<size_t>(i)];
        const int32_t ref = r.oname.empty() ? r.netref_in : r.netref_out;
        const auto& s = nl(Fpga_utils::line(ref));
        Caeconst::IDkomp name;
        // The word two places after the last input holds the name number in its low 16 bits. It
        // counts from 1 and the name file from 0, hence the - 1. A reference left at an old line
        // number would lead to another name here.
        Getsig::state.idhelp.read((s[static_cast<size_t>(s[0]) + 2] & 0xFFFF) - 1, name);
        EXPECT_EQ(name.name, "\x05" + (r.oname.empty() ? r.iname : r.oname));
    }
    expect_consistent();
}

// The function of the design does not change when the direct KPEs come in.
TEST_F(HookupTest, DirectKpesKeepTheFunction) {
    // half-1 logic on inputs 5-8, as the mapper leaves one-half elements
    auto and_gate = [](MappedDesign& d, const Ref& a, const Ref& b) {
        return d.comp(kpe_word(2), {one, one, one, one, a, b, one, one}, 8, 2);
    };
    MappedDesign d;
    const Ref a = d.in("a");
    const Ref b = d.in("b");
    const Ref g = and_gate(d, a, ~b);
    d.out("q", g);
    d.out("nq", ~g);
    d.out("k1", one);
    d.out("k0", zero);
    d.out("thru", a);
    build(d);
    auto evaluator = [&](TestSupport::NetlistEval& e) {
        // Facts and end index are read at each call, because the pre-placement adds elements and
        // the second evaluator must see them.
        const auto facts = TestSupport::element_facts(model->KPE_array, Newnet::state.endnetindex);
        std::string error;
        EXPECT_TRUE(e.build(net(), Newnet::state.endnetindex, built.names, error, &facts)) << error;
    };
    TestSupport::NetlistEval before, after;
    // Must be built before run_pre, which changes the same store in place.
    evaluator(before);
    run_pre();
    evaluator(after);
    ASSERT_TRUE(before.reset());
    ASSERT_TRUE(after.reset());
    // Bit 0 of v drives a and bit 1 drives b, so v = 2 means a = 0 and b = 1. Four rounds cover
    // all combinations, and the outputs are compared with the earlier netlist, not with fixed
    // values.
    for (int v = 0; v < 4; ++v) {
        for (auto* e : {&before, &after}) {
            e->set_input("a", v & 1);
            e->set_input("b", (v >> 1) & 1);
            ASSERT_TRUE(e->settle()) << e->error();
        }
        for (const char* o : {"q", "nq", "k1", "k0", "thru"}) EXPECT_EQ(after.output(o), before.output(o)) << o << " at " << v;
    }
    expect_consistent();
}

}  // namespace
