/*
 * Checks the elements placed between a RAM block and the fabric: one call puts an element before a
 * RAM input, the other puts one behind a RAM output and hands it the fabric loads. Each test
 * builds a small netlist on a grid, inserts elements at a site and layer, and then compares the
 * netlist, the site table and the component records, which have to change together. Further tests
 * cover sites already taken by IO elements, which must move with their pad's record, and the table
 * of RAM sites for each device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_fixture.h"
#include "common/console.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/newnet.h"

namespace {

using Caeconst::Tnetline;
using Fpga_generic::no_site;
using Fpga_generic::options;
using Lib_fpga::Tpos;
using TestSupport::kpe;
using TestSupport::stop_code;
using TestSupport::T_gen;

constexpr int32_t inv = static_cast<int32_t>(0x80000000u);
constexpr int32_t RAM = 1;

struct RamElementTest : TestSupport::ConnectionTest {
    Console::Capture quiet;  // the fan-out count of a port asks for a name file these fixtures lack
    // RAM line 1 (4 inputs, 2 outputs); KPE 2 drives RAM inputs 1 and 3, KPE
    // 5 drives input 2 inverted; RAM output 1 feeds KPE 3 and, inverted, KPE
    // 4; output 2 feeds KPE 6. Lines 7..9 are free, 10 is a port signal fed
    // by RAM output 1.
    void base(const std::vector<TestSupport::Conn>& extra = {}) {
        // A connection gives the source line and output, then the load line and input, then
        // whether it is inverted. The order matters, since the loads of RAM output 1 are later
        // expected as 3, 4, 10.
        std::vector<TestSupport::Conn> conns = {{2, 1, 1, 1}, {2, 1, 1, 3},       {5, 1, 1, 2, true},
                                                {1, 1, 3, 1}, {1, 1, 4, 1, true}, {1, 2, 6, 1},
                                                {1, 1, 10, 1}};
        conns.insert(conns.end(), extra.begin(), extra.end());
        create_on_grid(TestSupport::build_net({{1, {T_gen, 4, 2}},
                                        {2, {kpe(1, 0), 1, 1}},
                                        {3, {kpe(1, 0), 1, 1}},
                                        {4, {kpe(1, 0), 1, 1}},
                                        {5, {kpe(1, 0), 1, 1}},
                                        {6, {kpe(1, 0), 1, 1}},
                                        {10, {0, 1, 1}}},
                                       conns, 10));
        rec(RAM).special_comp = 1;
        for (int32_t k = 2; k <= 6; ++k) rec(k).special_comp = 0;
    }
};

TEST_F(RamElementTest, InputElementIsMadeAndDrivesTheBlockOverItsDedicatedPin) {
    base();
    struct Case {
        int32_t input, layer;
        uint32_t type;
        int32_t kpe_in, kpe_out;
        uint64_t route;
        int32_t driver;
    };
    // input 2 is inverted: the inversion moves to the element's input
    const Case cases[] = {{1, 1, 0xC0000002u, 5, 9, 0x40000, 2 * 512 + 1},
                          {2, 2, 0xC0020000u, 1, 10, 0x80000, inv | (5 * 512 + 1)}};
    const Tpos p{1, 10};
    // Both cases work on the same netlist and site, one on each layer, so the second also shows
    // that the first element is left in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const int32_t e = model->Insert_KPE_RAMI(1, RAM, c.input, c.layer, p);
        EXPECT_EQ(e, c.layer == 1 ? 7 : 8);
        EXPECT_EQ(static_cast<uint32_t>(model->KPE_type_val(e)), c.type);
        EXPECT_EQ(S(e)[0], 19);
        EXPECT_EQ(Newnet::Cnt_out(&S(e)), c.kpe_out);
        // Unused inputs are tied off and not left open: 1 to 8 to constant one, 9 to 19 to
        // constant zero.
        for (int32_t i = 1; i <= 19; ++i)
            if (i != c.kpe_in) {
                EXPECT_EQ(in(e, i), i <= 8 ? Newnet::const1 : Newnet::const0) << i;
            }
        EXPECT_EQ(in(e, c.kpe_in), c.driver);
        EXPECT_EQ(loads(e, c.kpe_out), std::vector<int32_t>{RAM * 512 + c.input});
        // Outputs below the one in use exist only because pins are counted up to it; they must
        // have no loads.
        for (int32_t o = 1; o < c.kpe_out; ++o) EXPECT_TRUE(loads(e, o).empty());
        // The inversion now sits at the element's own input. Keeping it here too would cancel it;
        // for the second case the value is plain 8 * 512 + 10 = 4106.
        EXPECT_EQ(in(RAM, c.input), e * 512 + c.kpe_out);  // not inverted a second time
        EXPECT_EQ(site(p, c.layer), e);
        EXPECT_EQ(rec(e).place_pos, p);
        EXPECT_EQ(rec(e).pre_pos.y, 10.0);
        EXPECT_EQ(rec(e).place_attrib & 3, 3);
        EXPECT_EQ(rec(e).route, c.route);
        EXPECT_EQ(rec(e).special_comp, 0);
        EXPECT_EQ(model->FO(e, c.kpe_out), 1);
        consistent();
    }
    // The old driver must now list the element as its load instead of the RAM input; otherwise the
    // two ends of the connection would disagree.
    EXPECT_EQ(loads(5, 1), std::vector<int32_t>{8 * 512 + 1});
}

TEST_F(RamElementTest, OutputElementTakesTheFabricLoads) {
    base();
    const Tpos p{1, 20};
    // For an output on layer 1 the RAM signal enters at input 18 and leaves at output 1; on layer
    // 2 it is input 19 and output 2.
    const int32_t e = model->Insert_KPE_RAMO(1, RAM, 1, 1, p);
    EXPECT_EQ(e, 7);
    EXPECT_EQ(static_cast<uint32_t>(model->KPE_type_val(e)), 0xC00007C0u);
    EXPECT_EQ(Newnet::Cnt_out(&S(e)), 1);
    for (int32_t i = 1; i <= 17; ++i) EXPECT_EQ(in(e, i), Newnet::const0);
    EXPECT_EQ(in(e, 18), RAM * 512 + 1);
    // loads in order, the port signal included; each keeps its inversion
    EXPECT_EQ(loads(e, 1), (std::vector<int32_t>{3 * 512 + 1, 4 * 512 + 1, 10 * 512 + 1}));
    // The inversion stays with the load, since the element passes the signal on to inverted and
    // plain loads alike.
    EXPECT_EQ(in(4, 1), inv | (e * 512 + 1));
    EXPECT_EQ(in(3, 1), e * 512 + 1);
    // The RAM output is left with a single load, the element.
    EXPECT_EQ(loads(RAM, 1), std::vector<int32_t>{e * 512 + 18});
    EXPECT_EQ(rec(e).route, 0x10000u);
    EXPECT_EQ(site(p, 1), e);
    EXPECT_EQ(model->KPE_out1_cnt, 1);
    EXPECT_EQ(model->KPE_cnt, 1);
    consistent();

    // The second element goes on the other layer of the same site. Its output 1 exists but stays
    // empty.
    const int32_t e2 = model->Insert_KPE_RAMO(1, RAM, 2, 2, p);
    EXPECT_EQ(static_cast<uint32_t>(model->KPE_type_val(e2)), 0xC8000000u);
    EXPECT_EQ(Newnet::Cnt_out(&S(e2)), 2);
    EXPECT_TRUE(loads(e2, 1).empty());
    EXPECT_EQ(loads(e2, 2), std::vector<int32_t>{6 * 512 + 1});
    EXPECT_EQ(in(e2, 19), RAM * 512 + 2);
    EXPECT_EQ(rec(e2).route, 0x20000u);
    // The two output counters are kept per layer, while KPE_cnt counts both elements.
    EXPECT_EQ(model->KPE_out2_cnt, 1);
    EXPECT_EQ(model->KPE_cnt, 2);
    consistent();
}

TEST_F(RamElementTest, ElementsAtTheWantedLayerAreReused) {
    base();
    const Tpos p{1, 20};
    // an input pin on the output element's layer
    const int32_t e = model->Insert_KPE_RAMO(1, RAM, 1, 1, p);
    EXPECT_EQ(model->Insert_KPE_RAMI(1, RAM, 3, 1, p), e);
    EXPECT_EQ(net().netline(8), nullptr);
    // The reused element has the bits of both uses: 0xC00007C0 for the output joined with
    // 0xC0000002 for the input. The route bits join the same way, 0x10000 and 0x40000 to 0x50000.
    EXPECT_EQ(static_cast<uint32_t>(model->KPE_type_val(e)), 0xC00007C2u);
    EXPECT_EQ(in(e, 5), 2 * 512 + 1);
    EXPECT_EQ(in(e, 18), RAM * 512 + 1);
    EXPECT_EQ(loads(e, 9), std::vector<int32_t>{RAM * 512 + 3});
    EXPECT_EQ(in(RAM, 3), e * 512 + 9);
    EXPECT_EQ(rec(e).route, 0x50000u);
    consistent();

    // an output pin on the input element's layer: the sequential field is set
    // only where it was empty
    const Tpos q{1, 30};
    const int32_t f = model->Insert_KPE_RAMI(1, RAM, 2, 2, q);
    EXPECT_EQ(model->Insert_KPE_RAMO(1, RAM, 2, 2, q), f);
    // The same in the other order: 0xC0020000 joined with 0xC8000000.
    EXPECT_EQ(static_cast<uint32_t>(model->KPE_type_val(f)), 0xC8020000u);
    EXPECT_EQ(loads(f, 2), std::vector<int32_t>{6 * 512 + 1});
    EXPECT_EQ(loads(f, 10), std::vector<int32_t>{RAM * 512 + 2});
    EXPECT_EQ(in(6, 1), f * 512 + 2);
    EXPECT_EQ(rec(f).route, 0xA0000u);
    EXPECT_EQ(model->KPE_cnt, 1);  // only the element that was made counts
    consistent();
}

TEST_F(RamElementTest, NewLineMovesThePortSignals) {
    // no free component line: the element's line comes before the ports, which move up
    create_on_grid(TestSupport::build_net({{1, {T_gen, 1, 1}}, {2, {kpe(1, 0), 1, 1}}, {3, {0, 1, 1}}, {4, {0, 0, 1}}},
                                          {{4, 1, 1, 1}, {1, 1, 2, 1}, {1, 1, 3, 1}}, 3));
    const int32_t e = model->Insert_KPE_RAMO(1, RAM, 1, 1, {1, 20});
    EXPECT_EQ(e, 3);
    EXPECT_EQ(loads(e, 1), (std::vector<int32_t>{2 * 512 + 1, 103 * 512 + 1}));
    const int32_t f = model->Insert_KPE_RAMI(1, RAM, 1, 1, {1, 30});
    // The second element still finds its driver at 104: the first move left room, so the ports are
    // not moved again.
    EXPECT_EQ(in(f, 5), 104 * 512 + 1);
    EXPECT_EQ(in(RAM, 1), f * 512 + 9);
    consistent();
}

TEST_F(RamElementTest, OutputKeepsDrivingGlboutDirectly) {
    // RAM output 1 feeds KPE 2, GLBOUT 9 and KPE 3; output 2 only GLBOUT
    auto& m = create_on_grid(TestSupport::build_net(
        {{1, {T_gen, 1, 2}}, {2, {kpe(1, 0), 1, 1}}, {3, {kpe(1, 0), 1, 1}}, {9, {T_gen, 2, 1}}},
        {{1, 1, 2, 1}, {1, 1, 9, 1}, {1, 1, 3, 1}, {1, 2, 9, 2}}, 10));
    // The line of GLBOUT must be known before the insertion, as its loads are to stay on the RAM
    // output.
    m.glbout = 9;
    const Tpos p{5, 5};
    const int32_t e = m.Insert_KPE_RAMO(1, RAM, 1, 2, p);
    EXPECT_EQ(loads(e, 2), (std::vector<int32_t>{2 * 512 + 1, 3 * 512 + 1}));
    // GLBOUT was the second load and is put back in second place, behind the element on layer 2
    // with its input 19.
    EXPECT_EQ(loads(RAM, 1), (std::vector<int32_t>{e * 512 + 19, 9 * 512 + 1}));
    consistent();

    // a GLBOUT-only output gets no element, and nothing changes
    const Tnetline before = S(RAM);
    // With no fabric load there is nothing for an element to drive, so the call returns 0 and
    // leaves line, site and netlist untouched.
    EXPECT_EQ(m.Insert_KPE_RAMO(1, RAM, 2, 1, p), 0);
    EXPECT_EQ(S(RAM), before);
    EXPECT_EQ(site(p, 1), 0);
    EXPECT_EQ(net().netline(5), nullptr);
    // the first remembered place lies past the shorter list: it goes to its end
    auto& m2 = create_on_grid(TestSupport::build_net(
        {{1, {T_gen, 1, 1}}, {2, {kpe(1, 0), 1, 1}}, {3, {kpe(1, 0), 1, 1}}, {9, {T_gen, 1, 1}}},
        {{1, 1, 2, 1}, {1, 1, 3, 1}, {1, 1, 9, 1}}, 10));
    m2.glbout = 9;
    const int32_t k = m2.Insert_KPE_RAMO(1, RAM, 1, 1, p);
    // GLBOUT was third in the old list, but only the element is left before it, so it ends up
    // second.
    EXPECT_EQ(loads(RAM, 1), (std::vector<int32_t>{k * 512 + 18, 9 * 512 + 1}));
    consistent();
}

constexpr int32_t io_buffer(int32_t code) { return static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(code)); }

struct CongestionTest : RamElementTest {
    // A member and not a local, because the model keeps a pointer to it through the test.
    Lib_fpga::Tpin_array pins;
    // One output pad with its first connection site at (1, 10), west side.
    Lib_fpga::Tpin& pad(Fpga_generic::TFPGA_generic& m) {
        // Starts from fresh records each time, so nothing from an earlier case remains in the pin.
        pins.assign(2, {});
        pins[0].pin_die_no = 1;
        pins[1].pin_die_no = 1;
        m.Pin_array = &pins;
        // The pad table also counts from 1: pad 1 is the one that the pin names in pin_die_no.
        Fpga_generic::state.pad_pos_arr.resize(2);
        Fpga_generic::state.pad_pos_arr[1].pad_pos = {1, 10};
        Fpga_generic::state.pad_pos_arr[1].side = 3;
        return pins[1];
    }
    // RAM 1 with its input 1 driven by KPE 2; IO connection element 3 (logic
    // in half 1, fed by KPE 5) drives the output pad buffer 4 from pin 9 at
    // the pad's first site (1, 10); the second site is (1, 11). KPE 6 is spare.
    void io_fixture() {
        auto& m = create_on_grid(TestSupport::build_net({{1, {T_gen, 1, 1}},
                                                         {2, {kpe(1, 0), 1, 1}},
                                                         {3, {kpe(1, 0), 8, 10}},
                                                         {4, {io_buffer(2), 1, 1}},
                                                         {5, {kpe(1, 0), 1, 1}},
                                                         {6, {kpe(1, 0), 1, 1}},
                                                         {7, {kpe(1, 0), 1, 1}}},
                                                        {{2, 1, 1, 1}, {5, 1, 3, 1}, {3, 9, 4, 1}}, 12));
        Lib_fpga::Tpin& p = pad(m);
        p.pin_type = 2;
        // The same connection is recorded in several places that must agree: here as a reference
        // to output 9 of element 3, in the source code 1, in the site table and in the element's
        // record. Moving the element has to update them all.
        p.netref_outsig = 3 * 512 + 9;
        p.netref_buf = 4 * 512;
        p.data_OUT_from = 1;
        rec(4).pinarr_idx = 1;
        site({1, 10}, 1) = 3;
        rec(3).place_pos = {1, 10};
        rec(3).route = 0x40000;
        // The logic sits in half 1, so its table is in the low byte; after a move to layer 2 it
        // has to be in the next byte.
        rec(3).comb_LUT_value = 0x12;
    }
};

TEST_F(CongestionTest, IoElementMakesRoomOrTheRunStops) {
    struct Case {
        const char* name;
        int32_t layer2_at_site;  // element on layer 2 of (1, 10)
        int32_t alt_layer1, alt_layer2;
        int code;
        const char* message;
        Tpos io_site;
        int32_t io_layer, data_from;
    };
    // The cases show the order in which room is sought: first the other layer of the same site,
    // then layer 1 of the pad's second site, then layer 2 there. The source codes 1 to 4 count
    // these places, two layers per site. A code of -1 means that the run did not stop.
    const Case cases[] = {
        {"other layer free", 0, 0, 0, -1, "", {1, 10}, 2, 2},
        {"second site free", 6, 0, 0, -1, "", {1, 11}, 1, 3},
        {"only layer 2 of the second site free", 6, 7, 0, -1, "", {1, 11}, 2, 4},
        {"no room", 6, 7, 5, 3, "FATAL ERRROR: place conflict at x1y10 net(s) 3\nprogram finished with exit code: 3\n",
         {1, 10}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io_fixture();
        // The sites can be filled only now, as io_fixture() builds the grid anew for each case.
        site({1, 10}, 2) = c.layer2_at_site;
        site({1, 11}, 1) = c.alt_layer1;
        site({1, 11}, 2) = c.alt_layer2;
        Console::Capture cap;
        int32_t e = 0;
        EXPECT_EQ(stop_code([&] { e = model->Insert_KPE_RAMI(1, RAM, 1, 1, {1, 10}); }), c.code);
        EXPECT_EQ(cap.text(), c.message);
        EXPECT_EQ(site(c.io_site, c.io_layer), 3);
        EXPECT_EQ(rec(3).place_pos, c.io_site);
        EXPECT_EQ(pins[1].data_OUT_from, c.data_from);
        // Layer 1 drives the pad from output 9 and layer 2 from output 10, so changing the layer
        // changes the reference in the pin record and at the buffer.
        const int32_t pin = 8 + c.io_layer;
        EXPECT_EQ(pins[1].netref_outsig, 3 * 512 + pin);
        EXPECT_EQ(in(4, 1), 3 * 512 + pin);
        EXPECT_EQ(rec(3).route, c.io_layer == 1 ? 0x40000u : 0x80000u);
        // the logic follows the layer: inputs, type word and LUT halves
        EXPECT_EQ(in(3, c.io_layer == 1 ? 1 : 5), 5 * 512 + 1);
        EXPECT_EQ(model->KPE_type_val(3), c.io_layer == 1 ? kpe(1, 0) : kpe(0, 0, 1, 0));
        EXPECT_EQ(rec(3).comb_LUT_value, c.io_layer == 1 ? 0x12u : 0x1200u);
        // When the run stops, no element was returned, so there is nothing to compare; the IO
        // element must still be where it was.
        if (c.code == -1) {
            EXPECT_EQ(site({1, 10}, 1), e);
            EXPECT_EQ(in(RAM, 1), e * 512 + 9);
        }
        consistent();
    }
}

TEST_F(CongestionTest, IoRegisterInputsFollowTheSourceCodes) {
    // E (3) feeds the IO register 4 from the second site's pin 9 (code 3, its
    // input 7), D (5) from the first site's pin 10 (code 2, input 6). Moving
    // E to the first site's layer 1 leaves enable on pin 9 and data on pin
    // 10 there: the two change layers, and the register inputs follow.
    auto& m = create_on_grid(TestSupport::build_net(
        {{1, {T_gen, 1, 1}},
         {2, {kpe(1, 0), 1, 1}},
         {3, {kpe(1, 0), 8, 10}},
         {4, {T_gen, 8, 1}},
         {5, {kpe(0, 0, 1, 0), 8, 10}},
         {6, {kpe(1, 0), 1, 1}}},
        {{2, 1, 1, 1}, {3, 9, 4, 7}, {5, 10, 4, 6}, {2, 1, 3, 1}, {2, 1, 5, 5}}, 12));
    Lib_fpga::Tpin& p = pad(m);
    p.pin_type = 6;
    // Data and enable come from different elements here: data from layer 2 of the first site (code
    // 2), enable from layer 1 of the second (code 3).
    p.netref_outsig = 5 * 512 + 10;
    p.netref_en = 3 * 512 + 9;
    p.IO_SEL_net = 4;
    p.data_OUT_from = 2;
    p.en_OUT_from = 3;
    rec(4).pinarr_idx = 1;
    Fpga_generic::state.pad_pos_arr.resize(2);
    Fpga_generic::state.pad_pos_arr[1].pad_pos = {1, 10};
    Fpga_generic::state.pad_pos_arr[1].side = 3;
    site({1, 11}, 1) = 3;
    // Element 6 blocks the other layer of this site, so element 3 has to go to the first site,
    // where only layer 1 is free.
    site({1, 11}, 2) = 6;
    site({1, 10}, 2) = 5;
    rec(3).place_pos = {1, 11};
    rec(3).route = 0x40000;
    rec(5).place_pos = {1, 10};
    rec(5).route = 0x80000;

    const int32_t e = m.Insert_KPE_RAMI(1, RAM, 1, 1, {1, 11});
    EXPECT_EQ(site({1, 11}, 1), e);
    EXPECT_EQ(site({1, 10}, 1), 5);
    EXPECT_EQ(site({1, 10}, 2), 3);
    EXPECT_EQ(rec(3).place_pos, (Tpos{1, 10}));
    EXPECT_EQ(p.data_OUT_from, 1);
    EXPECT_EQ(p.en_OUT_from, 2);
    // The register input is 4 plus the source code. Data with code 1 arrives at input 5 and enable
    // with code 2 at input 6, while input 7, used before with code 3, must be emptied.
    EXPECT_EQ(in(4, 5), 5 * 512 + 9);
    EXPECT_EQ(in(4, 6), 3 * 512 + 10);
    EXPECT_EQ(in(4, 7), 0);
    // The elements have changed halves, so the type words, routes and logic inputs of both are
    // exchanged as well.
    EXPECT_EQ(m.KPE_type_val(5), kpe(1, 0));
    EXPECT_EQ(m.KPE_type_val(3), kpe(0, 0, 1, 0));
    EXPECT_EQ(rec(5).route, 0x40000u);
    EXPECT_EQ(rec(3).route, 0x80000u);
    EXPECT_EQ(in(5, 1), 2 * 512 + 1);
    EXPECT_EQ(in(3, 5), 2 * 512 + 1);
    consistent();
}

TEST_F(CongestionTest, LogicElementOnTheSiteStopsTheRun) {
    io_fixture();
    // Only an element that drives a pad can be moved aside. Any other one on the wanted site and
    // layer ends the run with code 3, even though other sites are free.
    site({1, 10}, 1) = 6;  // drives no pad
    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { model->Insert_KPE_RAMI(1, RAM, 1, 1, {1, 10}); }), 3);
    EXPECT_EQ(cap.text(), "\nFATAL ERROR: RAM 1 input congestion at x1y10\nprogram finished with exit code: 3\n");
}

TEST_F(RamElementTest, RamSiteTableFollowsTheDevice) {
    struct Case {
        int32_t device, entries, columns;
        std::vector<int32_t> column_x;
        Tpos last_cfg;
    };
    const Case cases[] = {
        {1, 64, 4, {33, 65, 97, 129}, {3, 7}},
        {2, 128, 4, {33, 65, 97, 129}, {3, 15}},
        {4, 256, 8, {33, 65, 97, 129, 197, 229, 261, 293}, {7, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        create();
        options._device_A = c.device;
        const auto& dev = Lib_fpga::RUZI1Z[static_cast<size_t>(c.device)];
        model->xsize = dev.xsize;
        model->ysize = dev.ysize;
        // The grid must be set up before the strips between the dies are marked, or the marks
        // would be lost.
        model->Init_pos_arr(model->KPEpos);
        for (int32_t g = 1; g <= dev.d2d_forbidden_cnt; ++g) {
            const auto& b = dev.d2d_forbidden_arr[static_cast<size_t>(g)];
            // Both corners belong to the box, hence the inclusive bounds, and both layers of each
            // site are closed.
            for (int32_t x = b.low.x; x <= b.high.x; ++x)
                for (int32_t y = b.low.y; y <= b.high.y; ++y) model->KPEpos(x, y) = {no_site, no_site};
        }
        // The table starts with 3 entries to show that old content neither remains nor is added
        // to.
        Fpga_generic::Tram_pos_arr arr(3);  // rebuilt from scratch
        model->gen_ram_pos_arr64(arr);
        ASSERT_EQ(arr.size(), static_cast<size_t>(c.entries) + 1);
        EXPECT_EQ(arr[0].RAM_no, c.entries);
        // Entries run column by column: 64 / 4 = 16 in a column for device 1, and 128 / 4 = 256 /
        // 8 = 32 for the two with a second die above.
        const int32_t per_column = c.entries / c.columns;
        for (int32_t i = 1; i <= c.entries; ++i) {
            const auto& r = arr[static_cast<size_t>(i)];
            const int32_t col = (i - 1) / per_column, k = (i - 1) % per_column;
            const bool die2 = k >= 16;
            // Two entries share each block of 16 rows, and the upper die starts 132 rows higher.
            // For k = 18 this gives 133 + 16 = 149.
            const int32_t y = (die2 ? 133 : 1) + 16 * ((k % 16) / 2);
            ASSERT_EQ(r.RAM_no, i);
            EXPECT_EQ(r.place_pos, (Tpos{c.column_x[static_cast<size_t>(col)], y})) << i;
            EXPECT_EQ(r.route_pos.x, c.column_x[static_cast<size_t>(col)] - 0.5);
            // The routing point does tell the two entries of a block apart: they lie 8 rows from
            // each other, 4.5 and 12.5 for the lowest block.
            EXPECT_EQ(r.route_pos.y, (die2 ? 136.5 : 4.5) + 8 * (k % 16)) << i;
            // The configuration position counts columns and blocks from 0 and goes on over the
            // second die, so k = 31 gives row 15.
            EXPECT_EQ(r.cfg_pos, (Tpos{col, k / 2}));
            EXPECT_TRUE(r.use);
            EXPECT_EQ(r.net, 0);
            // Only the lowest and the highest block of a die have an edge, given as the die's
            // outermost row: the block from 113 ends at 128, the one from 245 at 260. Blocks in
            // between have 0.
            const int32_t edge = y == 1 ? 1 : y == 113 ? 128 : y == 133 ? 133 : y == 245 ? 260 : 0;
            EXPECT_EQ(r.edge, edge) << i;
        }
        EXPECT_EQ(arr.back().cfg_pos, c.last_cfg);
    }
}

}  // namespace
