/*
 * Tests the chip model's element records, which KPE_array holds beside the netlist. Most tests
 * build a small net with build_net, call create() to set up the model over it, change records
 * through rec() and then run a model operation such as reset, insert, copy or count. Record and
 * line share an index, so an operation that shifts lines has to shift the records by the same
 * amount. The block-wise array behind the records is also tested by itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "chip_fixture.h"
#include "common/console.h"
#include "common/exceptions.h"
#include "netlist/netprint.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "support/netlist_invariant.h"

namespace {

// RAM parameters stand for themselves here: only their sharing is seen.
Lib_fpga::TPram_params_AB some_ram_params() {
    // The aliasing constructor shares the count of owner while the stored pointer refers to an
    // int, so the result may be compared and counted but not dereferenced.
    auto owner = std::make_shared<int>(0);
    return Lib_fpga::TPram_params_AB(owner, reinterpret_cast<Lib_fpga::Tram_params_AB*>(owner.get()));
}

using Fpga_generic::options;
using TestSupport::ChipTest;
using TestSupport::kpe;
using TestSupport::T_gen;

struct ElementTest : ChipTest {
    // components 1 and 2, free lines 3 and 4, ports 5 and 6: 1 drives 2 and
    // the port 6, 5 drives 1
    void base() {
        // A line is given as type, inputs and outputs, a link as source line, output, target line
        // and input. The last argument is the first signal line.
        store = TestSupport::build_net({{1, {T_gen, 1, 1}}, {2, {T_gen, 1, 1}}, {5, {0, 0, 1}}, {6, {0, 1, 1}}},
                                       {{5, 1, 1, 1}, {1, 1, 2, 1}, {1, 1, 6, 1}}, 5);
        create();
    }
};

TEST_F(ElementTest, ResetKeepsItsFiveFields) {
    base();
    auto& r = rec(2);
    // A reset shows only where the old value differs from the default, so kept and cleared fields
    // alike first get other values.
    r.special_comp = 0;
    r.place_attrib = 3;
    r.clust_nr = 7;
    r.p_inp_weight.emplace(Fpga_utils::Tarr{1, 5});
    r.p_drive_dist.emplace(Fpga_utils::Tarr{1, 6});
    r.p_CP_arr.emplace()[0][0].x = 4;
    r.p_ram_params_AB = some_ram_params();
    r.p_netline_arr.resize(3);
    r.I_sel[4] = 9;
    r.p_out_crossref.emplace(11);
    model->Init_KPE_array(2);
    EXPECT_EQ(r.special_comp, -1);
    EXPECT_EQ(r.place_attrib, 0);
    EXPECT_EQ(r.p_netline_arr.size(), 1u);
    EXPECT_EQ(r.I_sel[4], 0);
    EXPECT_FALSE(r.p_out_crossref);
    EXPECT_EQ(r.clust_nr, 7);
    EXPECT_EQ((*r.p_inp_weight)[1], 5);
    EXPECT_EQ((*r.p_drive_dist)[1], 6);
    EXPECT_EQ((*r.p_CP_arr)[0][0].x, 4);
    EXPECT_TRUE(r.p_ram_params_AB);

    // beyond the end: the array grows one past it; the records between are reset too
    const size_t n = model->KPE_array.size();
    model->Init_KPE_array(static_cast<int32_t>(n) + 2);
    ASSERT_EQ(model->KPE_array.size(), n + 3);
    EXPECT_EQ(rec(static_cast<int32_t>(n)).special_comp, -1);
    EXPECT_EQ(rec(static_cast<int32_t>(n) + 2).special_comp, -1);
}

TEST_F(ElementTest, InsertNetlineShapes) {
    struct Case {
        int32_t n, f, m;
        std::vector<int32_t> tail;  // the netline after the inputs; E stands for the line
    };
    // E to E + 511 is the range -1000 to -489, so the markers -2 and -4 fall outside it and are
    // compared as they stand.
    const int32_t E = -1000;  // placeholder for e * 512
    const int32_t t = kpe(1, 0);
    // A single output is numbered 0, three are numbered from 1. The f free fan-out slots, written
    // as 0, follow the last output only.
    const Case cases[] = {
        {2, 0, 1, {E + 0, t, -4}},
        {2, 1, 1, {E + 0, t, 0, -4}},
        {1, 2, 3, {E + 1, t, -2, E + 2, t, -2, E + 3, t, 0, 0, -4}},
    };
    for (const Case& c : cases) {
        base();
        int32_t last = -1;
        const int32_t e = model->Insert_netline(t, 3, 5 * 512 + 1, c.f, c.n, last, c.m);
        EXPECT_EQ(e, 3);
        const auto& S = *net()[e].p;
        std::vector<int32_t> want(1, c.n);
        want.insert(want.end(), static_cast<size_t>(c.n), 5 * 512 + 1);
        for (int32_t w : c.tail) want.push_back(w <= E + 511 && w >= E ? e * 512 + (w - E) : w);
        EXPECT_EQ(S, want) << c.m << " " << c.f;
        // last points just behind the type word of the last output. With n = 1 and m = 3, the
        // count and the input fill places 0 and 1, the outputs start at 2, 5 and 8, and the type
        // word at 9 gives 10.
        EXPECT_EQ(last, c.n + 3 * c.m);
        EXPECT_EQ(rec(e).FI, c.n);
        EXPECT_EQ(rec(e).FI_comb, c.n);
    }
    // inputs beyond 8 are tied to constant 0
    base();
    int32_t last = 0;
    const int32_t e = model->Insert_netline(t, 3, 5 * 512 + 1, 0, 10, last, 1);
    EXPECT_EQ((*net()[e].p)[8], 5 * 512 + 1);
    EXPECT_EQ((*net()[e].p)[9], 16);
    EXPECT_EQ((*net()[e].p)[10], 16);
}

TEST_F(ElementTest, InsertNetlineRecord) {
    base();
    int32_t last = 0;
    // a fixed record keeps its site, one with only bit 0 loses it
    rec(3).place_attrib = 3;
    rec(3).place_pos = {7, 8};
    rec(3).special_comp = 0;
    rec(4).place_attrib = 1;
    rec(4).place_pos = {7, 8};
    EXPECT_EQ(model->Insert_netline(kpe(1, 0), 3, 0, 0, 2, last, 1), 3);
    EXPECT_EQ(rec(3).place_attrib, 3);
    EXPECT_EQ(rec(3).place_pos, (Lib_fpga::Tpos{7, 8}));
    EXPECT_EQ(rec(3).special_comp, -1);
    EXPECT_EQ(model->Insert_netline(kpe(1, 0), 4, 0, 0, 2, last, 1), 4);
    EXPECT_EQ(rec(4).place_attrib, 0);
    EXPECT_EQ(rec(4).place_pos, (Lib_fpga::Tpos{0, 0}));
    // C_0_1 (24) and Bridge (26) in either half give fan-in 1
    base();
    for (int32_t t : {kpe(0, 24), kpe(0, 0, 0, 26)}) {
        const int32_t e = model->Insert_netline(t, 3, 0, 0, 12, last, 1);
        EXPECT_EQ(rec(e).FI, 1);
        EXPECT_EQ(rec(e).FI_comb, 1);
    }
    // the array is never shortened
    EXPECT_EQ(model->KPE_array.size(), 2u * 6 + 1001);
}

TEST_F(ElementTest, RecordsMoveWithTheirLines) {
    base();
    rec(5).special_comp = 55;  // the port signal lines' records
    rec(6).special_comp = 66;
    rec(6).place_pos = {6, 6};
    const size_t before = model->KPE_array.size();
    int32_t last = 0;
    EXPECT_EQ(model->Insert_netline(kpe(1, 0), 1, 0, 0, 1, last, 1), 3);
    EXPECT_EQ(model->Insert_netline(kpe(1, 0), 1, 0, 0, 1, last, 1), 4);
    // no free component line left: 100 lines open in front of the signal lines
    const int32_t e = model->Insert_netline(kpe(1, 0), 4, 0, 0, 1, last, 1);
    EXPECT_EQ(e, 5);
    EXPECT_EQ(Newnet::state.firstsignetindex, 105);
    EXPECT_EQ(rec(105).special_comp, 55);
    EXPECT_EQ(rec(106).special_comp, 66);
    EXPECT_EQ(rec(106).place_pos, (Lib_fpga::Tpos{6, 6}));
    EXPECT_EQ(rec(6).special_comp, -1);  // a new free line has a fresh record
    EXPECT_EQ(model->KPE_array.size(), before + 100);
    EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
    Lib_fpga::Tpos_db pre;
    Lib_fpga::Tpos place;
    ASSERT_TRUE(Lib_fpga::element_positions(106, pre, place));
    EXPECT_EQ(place, (Lib_fpga::Tpos{6, 6}));
    EXPECT_FALSE(Lib_fpga::element_positions(static_cast<int32_t>(model->KPE_array.size()), pre, place));
}

TEST(ElementArray, BlocksReadAsResetUntilWritten) {
    Lib_fpga::TKPE_array a;
    const size_t B = Lib_fpga::TKPE_array::block_size;
    a.assign(3 * B + 5);
    const auto& ca = a;
    EXPECT_EQ(ca[2 * B].special_comp, -1);
    EXPECT_THROW(ca[3 * B + 5], Exceptions::RangeError);
    // written records at both ends of a block and in the last one
    for (size_t i : {B - 1, B, 3 * B + 4}) a[i].special_comp = static_cast<int32_t>(i);
    // Three records open at B - 1, the last place of the first block. What stood there moves to B
    // + 2, the record at B to B + 3 and the one at 3B + 4 to 3B + 7.
    a.insert_reset(B - 1, 3);
    EXPECT_EQ(a.size(), 3 * B + 8);
    for (size_t i = B - 1; i < B + 2; ++i) EXPECT_EQ(ca[i].special_comp, -1) << i;
    EXPECT_EQ(ca[B + 2].special_comp, static_cast<int32_t>(B - 1));
    EXPECT_EQ(ca[B + 3].special_comp, static_cast<int32_t>(B));
    EXPECT_EQ(ca[B + 4].special_comp, -1);
    EXPECT_EQ(ca[3 * B + 7].special_comp, static_cast<int32_t>(3 * B + 4));
    EXPECT_EQ(ca[2 * B + 5].special_comp, -1);
    // records cut off and grown again are reset
    a.resize(B + 3);
    // The cut to B + 3 made B + 2 the last record and dropped the written one at B + 3. Growing
    // must not bring its old value back.
    a.resize(4 * B);
    EXPECT_EQ(ca[B + 2].special_comp, static_cast<int32_t>(B - 1));
    EXPECT_EQ(ca[B + 3].special_comp, -1);
    EXPECT_EQ(ca[3 * B + 7].special_comp, -1);
    size_t n = 0;
    // A reset record has area 1, so the sum equals the size if the iteration visits each record
    // once.
    for (const auto& r : ca) n += r.area;
    EXPECT_EQ(n, 4 * B);
}

TEST_F(ElementTest, DumpShowsThePositionsOfComponents) {
    base();
    rec(1).pre_pos = {1.5, 2};
    rec(1).place_pos = {3, 4};
    std::ostringstream out;
    Netprint::PrintNet(net(), out, true, true, true);
    EXPECT_NE(out.str().find("\n x1.5y2 x3y4----     1"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\n x1y1 x0y0----     1"), std::string::npos);  // line 2 as reset
    EXPECT_EQ(out.str().find(" x1y1 x0y0----     0"), std::string::npos);    // ports have no positions
}

TEST_F(ElementTest, DeepCopy) {
    base();
    auto& a = rec(1);
    a.special_comp = 0;
    a.p_netline_arr.resize(2);
    a.p_netline_arr[1][0].refline = 1;
    a.p_netline_arr[1].push_back({});
    a.p_netline_arr[1][1].refline = 2;
    a.p_route_mux_arr[0][0].con_arr = {1, 7};
    a.p_ram_params_AB = some_ram_params();
    a.p_STA_minmax_arr.resize(2);
    a.p_hash_mux.emplace();
    a.p_cfg_arr.emplace(Lib_fpga::Tbyte_arr{1, 9});
    model->copy_KPE_array(1, 4);
    auto& b = rec(4);
    EXPECT_EQ(b.special_comp, 0);
    EXPECT_EQ(b.p_netline_arr[1][1].refline, 2);
    b.p_netline_arr[1][1].refline = 3;
    b.p_route_mux_arr[0][0].con_arr[1] = 8;
    (*b.p_cfg_arr)[1] = 10;
    EXPECT_EQ(a.p_netline_arr[1][1].refline, 2);
    EXPECT_EQ(a.p_route_mux_arr[0][0].con_arr[1], 7);
    EXPECT_EQ((*a.p_cfg_arr)[1], 9);
    EXPECT_EQ(b.p_ram_params_AB, a.p_ram_params_AB);  // shared
    // a and b hold the two references. The local owner in some_ram_params is gone, so a separate
    // copy would leave this count at 1.
    EXPECT_EQ(a.p_ram_params_AB.use_count(), 2);
    EXPECT_TRUE(b.p_STA_minmax_arr.empty());          // timing results are not copied
    EXPECT_EQ(a.p_STA_minmax_arr.size(), 2u);
    EXPECT_FALSE(b.p_hash_mux);
    EXPECT_TRUE(a.p_hash_mux);
}

TEST_F(ElementTest, SiteCount) {
    struct Group {
        int32_t count, type, place_type;
    };
    std::map<int32_t, TestSupport::LineDesc> lines;
    std::vector<int32_t> place_types{0};
    for (const Group& g : {Group{10, kpe(1, 0), 1}, Group{4, kpe(0, 0, 1, 0), 2}, Group{2, kpe(1, 1, 2, 1), 3},
                           Group{1, kpe(1, 1), 3}, Group{2, T_gen, 0}}) {
        for (int32_t k = 0; k < g.count; ++k) {
            place_types.push_back(g.place_type);
            lines[static_cast<int32_t>(place_types.size()) - 1] = {g.type, 0, 1};
        }
    }
    const auto port = static_cast<int32_t>(place_types.size());
    lines[port] = {0, 0, 1};
    store = TestSupport::build_net(lines, {}, port);
    create();
    for (int32_t e = 1; e < port; ++e) rec(e).place_type = place_types[static_cast<size_t>(e)];
    rec(1).place_type = -1;  // undecided counts as half 1
    model->KPE_number_used();
    EXPECT_EQ(model->KPE_out1_cnt, 10);
    EXPECT_EQ(model->KPE_out2_cnt, 4);
    EXPECT_EQ(model->KPE_out12_cnt, 3);
    EXPECT_EQ(model->max_BR_cnt, 1);  // the full element with an empty half
    // 13 is the 10 first halves plus the 3 full elements. The 4 second halves add nothing to it,
    // and the two T_gen lines appear in none of the counts.
    EXPECT_EQ(model->KPE_cnt, 13);

    rec(3).place_type = 0;
    Console::Capture cap;
    EXPECT_THROW(model->KPE_number_used(), Caeconst::Stop);
    EXPECT_NE(cap.text().find("FATAL internal ERROR: "), std::string::npos);
}

TEST_F(ElementTest, OutputsVectorAndNames) {
    store = TestSupport::build_net({{1, {T_gen, 0, 3}}, {2, {T_gen, 1, 1}}, {3, {0, 0, 1}}}, {{1, 2, 2, 1}}, 3);
    create();
    EXPECT_EQ(model->KPE_outputs_vector(net(), 1), 2u);
    EXPECT_EQ(model->KPE_type_val(2), T_gen);

    struct Case {
        uint32_t t;
        const char* name;
    };
    // The words that yield a name have bit 30 set. 0x80000001 and 25 << 16 lack it and leave the
    // string alone, while 0x40000003 gets the bare prefix.
    for (const Case& c : {Case{0xC0000041u, "KPE_OUT12"}, Case{0x40000001u, "KPE_IBF"},
                          Case{0x40000007u, "KPE_IOBF"}, Case{0x4000000Eu, "KPE_LVDS_TOBF"},
                          Case{0x4000000Fu, "KPE_LVDS_IOBF"}, Case{0x40000003u, "KPE_"},
                          Case{0x80000001u, "unchanged"}, Case{25u << 16, "unchanged"}}) {
        std::string name = "unchanged";
        model->gen_KPE_name(static_cast<int32_t>(c.t), name);
        EXPECT_EQ(name, c.name) << std::hex << c.t;
    }
}

TEST_F(ElementTest, CrossReferenceLists) {
    const int32_t prim = static_cast<int32_t>(0x80000007u);  // primitive D
    store = TestSupport::build_net({{1, {prim, 0, 12}}, {2, {T_gen, 1, 3}}, {3, {T_gen, 2, 1}}, {4, {0, 1, 1}}},
                                   {{1, 12, 3, 1}, {2, 3, 3, 2}, {3, 1, 4, 1}}, 4);
    create();
    model->Init_CRF_net(1, 0);
    const auto& a = *rec(1).p_out_crossref;
    // Entry 0 holds the number of entries behind it, so twelve outputs make a list of 13. An
    // output without a load, such as output 1, has source 0.
    ASSERT_EQ(a.size(), 13u);
    EXPECT_EQ(a[0].net[0], 12);
    EXPECT_EQ(a[12].net, (Lib_fpga::Tnet{1, 12}));
    EXPECT_EQ(a[12].comp_type, 7);  // primitive: the low bits
    EXPECT_EQ(a[1].net[0], 0);
    model->Init_CRF_net(2, 0);
    const auto& b = *rec(2).p_out_crossref;
    // Ten entries are made although the line has three outputs, and those from 4 to 10 stay empty.
    ASSERT_EQ(b.size(), 11u);
    EXPECT_EQ(b[0].net[0], 10);
    EXPECT_EQ(b[3].net, (Lib_fpga::Tnet{2, 3}));
    EXPECT_EQ(b[3].comp_type, 25);  // generic cell: the high half
    for (size_t k = 4; k <= 10; ++k) EXPECT_EQ(b[k].net[0], 0);
    model->Init_CRF_net(3, 1);  // allocation only
    EXPECT_EQ((*rec(3).p_out_crossref)[1].net[0], 0);
    model->Init_CRF_net(0, 0);
    EXPECT_FALSE(rec(0).p_out_crossref);

    // Del_cross empties the sources of entries 1..7 only with the option on
    for (bool on : {false, true}) {
        options._crossref = on;
        model->Init_CRF_net(1, 0);
        for (size_t k = 1; k <= 12; ++k) (*rec(1).p_out_crossref)[k] = {{1, static_cast<int32_t>(k)}, 4, 1};
        Reduce::Del_cross(1);
        const auto& c = *rec(1).p_out_crossref;
        EXPECT_EQ(c[7].net[0], on ? 0 : 1);
        EXPECT_EQ(c[7].comp_type, 4);
        EXPECT_EQ(c[7].inv, 1);
        EXPECT_EQ(c[8].net[0], 1);
    }
}

}  // namespace
