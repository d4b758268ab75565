// The route checker of the connection records on hand-made lists and
// tables: a sound set passes, and each kind of fault put into it is found.
#include "support/cdf_route_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "route/route_fixture.h"
#include "support/route_fabric.h"

namespace {

using namespace TestSupport;
using CdfKind::cp_line;
using CdfKind::in_mux;
using CdfKind::io;
using CdfKind::out_mux;
using CdfKind::sb_big;
using CdfKind::sb_big_chg;
using CdfKind::sb_drive;
using CdfKind::sb_sml;
constexpr int32_t cell_rec = CdfKind::kpe;

// The positions are kept next to the lists and tables because the fault cases address table
// entries by place, and the place of the driver is searched for at run time. b0 and om are the
// boxes the driver's output enters on planes 1 and 9; the others are offsets from these two.
struct Sample {
    CdfFile cdf;
    CdfFabricView view;
    Lib_fpga::Tpos drv, b0, b2, sink2, sink4, om, sink7;
};

// Takes no direction: the records built here carry place, plane and setting, while the keys of the
// switch-box tables also hold the direction.
CdfConn rec(int32_t from, int32_t fpin, int32_t to, int32_t tpin, int32_t con, int32_t elem, Lib_fpga::Tpos at,
            int32_t plane, int32_t mux) {
    CdfConn c;
    c.from_line = from;
    c.from_pin = fpin;
    c.to_line = to;
    c.to_pin = tpin;
    c.con = con;
    c.delays.assign(6, 0);
    c.elem = elem;
    c.plane = plane;
    c.muxcfg = mux;
    c.x = at.x;
    c.y = at.y;
    return c;
}

Lib_fpga::Tpos at(Lib_fpga::Tpos p, int32_t dx, int32_t dy) { return {p.x + dx, p.y + dy}; }

// Output 1 of the cell on line 1 drives, on plane 1, input 5 of line 2 (a
// long wire with its driver, a turn, a short wire, an input taken from its
// alternative plane) and input 1 of line 4 (the same long wire), and input 3
// of the RAM on line 6 (no routed element), and on plane 9 through the output
// multiplexer input 9 of line 7; output 5 feeds input 14 of line 8 over the
// carry line; line 5 has only constant inputs.
Sample sample() {
    Sample s;
    // a driver site whose entry box on plane 1 is a big one, with an entry on plane 9
    bool found = false;
    // The first fitting site ends both loops, as each tests found. The site has to suit both
    // planes, because the same output leaves on plane 1 in lists 1 and 2 and on plane 9 in list 5.
    for (int32_t x = 1; x <= 8 && !found; ++x)
        for (int32_t y = 1; y <= 8 && !found; ++y) {
            Lib_fpga::Tpos b, o;
            if (RouteFabric::cell_box(x, y, 1, 1, b) && RouteFabric::big_box(b.x, b.y) &&
                RouteFabric::cell_box(x, y, 1, 9, o)) {
                s.drv = {x, y};
                s.b0 = b;
                s.om = o;
                found = true;
            }
        }
    // ASSERT_TRUE needs a function returning void, so a failed search is recorded here and the
    // sample is still built, from default positions.
    EXPECT_TRUE(found);
    // The long wire runs 8 columns to the right from b0. b2 is where list 1 turns upwards, and the
    // cell of sink4, one column further on, takes the same wire straight on.
    s.b2 = at(s.b0, 8, 0);
    s.sink2 = at(s.b2, 0, 3);
    s.sink4 = at(s.b0, 9, 0);
    s.sink7 = at(s.om, 1, 0);

    auto& cells = s.view.cells;
    CdfCellFacts d;
    d.special_comp = 0;
    d.x = s.drv.x;
    d.y = s.drv.y;
    d.inputs = {0, 16};
    // The index in the inner list is the connection number: {2, 5} is 1, {4, 1} is 2, {6, 3} is 3
    // and {7, 9} is 4. Output 5 has no row here; its list over the carry line uses number 0.
    d.fanout = {{}, {{0, 0}, {2, 5}, {4, 1}, {6, 3}, {7, 9}}};
    cells[1] = d;
    CdfCellFacts k2;
    k2.special_comp = 0;
    k2.FI = 1;
    k2.x = s.sink2.x;
    k2.y = s.sink2.y;
    k2.inputs = {0, 16, 16, 16, 16, 1 * 512 + 1, 16, 16, 16};
    cells[2] = k2;
    CdfCellFacts k4 = k2;
    k4.x = s.sink4.x;
    k4.y = s.sink4.y;
    k4.inputs = {0, 1 * 512 + 1, 0};
    cells[4] = k4;
    CdfCellFacts k5 = k2;
    k5.x = 1;
    k5.y = 1;
    k5.inputs = {0, 16, static_cast<int32_t>(0x80000010u)};
    cells[5] = k5;
    CdfCellFacts ram;
    ram.special_comp = 1;
    ram.FI = 1;
    ram.x = 20;
    ram.y = 1;
    ram.inputs = {0, 0, 0, 1 * 512 + 1};
    cells[6] = ram;
    CdfCellFacts k7 = k2;
    k7.x = s.sink7.x;
    k7.y = s.sink7.y;
    k7.inputs = {0, 16, 16, 16, 16, 16, 16, 16, 16, 1 * 512 + 1};
    cells[7] = k7;
    CdfCellFacts k8 = k2;
    k8.x = s.drv.x;
    k8.y = s.drv.y + 1;
    // 15 entries give the indices 0 to 14, so that the carry input 14 is the last one; index 0
    // stays unused.
    k8.inputs.assign(15, 16);
    k8.inputs[0] = 0;
    k8.inputs[14] = 1 * 512 + 5;
    cells[8] = k8;

    const Lib_fpga::Tpos b3 = at(s.b2, 0, 2);
    // To the right from b0 (setting 0, with its driver), through b2 (4), into the centre of b2
    // (0), out of it upwards (1), through b3 (2) to the input multiplexer on plane 1 (1). Plane 5
    // of the same cell then takes plane 1 as its alternative (6), and the sink record repeats that
    // last plane and setting.
    std::vector<CdfConn> l1 = {
        rec(1, 1, 2, 5, 1, cell_rec, s.drv, 1, 0),
        rec(1, 1, 2, 5, 1, sb_big, s.b0, 1, 0),
        rec(1, 1, 2, 5, 1, sb_drive, s.b0, 1, 1),
        rec(1, 1, 2, 5, 1, RouteFabric::big_box(s.b2.x, s.b2.y) ? sb_big : sb_sml, s.b2, 1, 4),
        rec(1, 1, 2, 5, 1, sb_big_chg, s.b2, 1, 0),
        rec(1, 1, 2, 5, 1, sb_big, s.b2, 1, 1),
        rec(1, 1, 2, 5, 1, RouteFabric::big_box(b3.x, b3.y) ? sb_big : sb_sml, b3, 1, 2),
        rec(1, 1, 2, 5, 1, in_mux, s.sink2, 1, 1),
        rec(1, 1, 2, 5, 1, in_mux, s.sink2, 5, 6),
        rec(1, 1, 2, 5, 1, cell_rec, s.sink2, 5, 6),
    };
    // Shares the multiplexers of b0 and b2 with list 1. That is sound because the net and the
    // settings are the same; several fault cases break just one of these two.
    std::vector<CdfConn> l2 = {
        rec(1, 1, 4, 1, 2, cell_rec, s.drv, 1, 0),
        rec(1, 1, 4, 1, 2, sb_big, s.b0, 1, 0),
        rec(1, 1, 4, 1, 2, sb_drive, s.b0, 1, 1),
        rec(1, 1, 4, 1, 2, sb_big, s.b2, 1, 4),
        rec(1, 1, 4, 1, 2, in_mux, s.sink4, 1, 0),
        rec(1, 1, 4, 1, 2, cell_rec, s.sink4, 1, 0),
    };
    std::vector<CdfConn> l3 = {rec(0, 0, 5, 2, 0, io, {1, 1}, 0, 0), rec(0, 0, 5, 2, 0, cell_rec, {1, 1}, 0, 0)};
    // With no routed element the list is just driver record and sink record, and its connection
    // number is 0 although the sink has index 3 in the fanout.
    std::vector<CdfConn> l4 = {rec(1, 1, 6, 3, 0, cell_rec, s.drv, 0, 0), rec(1, 1, 6, 3, 0, cell_rec, {20, 1}, 0, 0)};
    // The output multiplexer's record counts its inputs from 1 and the table from 0: the 3 here
    // belongs to the setting 2 entered in view.out below.
    std::vector<CdfConn> l5 = {
        rec(1, 1, 7, 9, 4, cell_rec, s.drv, 9, 0),         rec(1, 1, 7, 9, 4, out_mux, s.om, 9, 3),
        rec(1, 1, 7, 9, 4, sb_sml, s.om, 9, 0),       rec(1, 1, 7, 9, 4, in_mux, s.sink7, 9, 0),
        rec(1, 1, 7, 9, 4, cell_rec, s.sink7, 9, 0),
    };
    // The list above is written for a small box; the element kind must follow the size of the box
    // really found at om.
    if (RouteFabric::big_box(s.om.x, s.om.y)) l5[2].elem = sb_big;
    const Lib_fpga::Tpos above{s.drv.x, s.drv.y + 1};
    std::vector<CdfConn> l6 = {rec(1, 5, 8, 14, 0, cell_rec, s.drv, 14, 0), rec(1, 5, 8, 14, 0, cp_line, above, 14, 0),
                               rec(1, 5, 8, 14, 0, cell_rec, above, 14, 0)};
    // The fault cases pick lists by these positions, so the order must stay. Findings count from
    // 1: lists[0] is "list 1" in their texts.
    s.cdf.lists = {l1, l2, l3, l4, l5, l6};

    // Each entry belongs to net 1_1. A drive of -1 means that no long-wire driver is set, which
    // holds for all boxes here but b0.
    auto mux = [](int32_t setting, int32_t drive = -1) {
        CdfMux m;
        m.line = 1;
        m.pin = 1;
        m.setting = setting;
        m.drive = drive;
        return m;
    };
    // The last number of a key is the direction: 0 the box's centre, 1 to the right, 2 up. b2 has
    // three entries on plane 1, since list 1 passes it in direction 1, through the centre and out
    // in direction 2.
    s.view.sb[{s.b0.x, s.b0.y, 1, 1}] = mux(0, 1);
    s.view.sb[{s.b2.x, s.b2.y, 1, 1}] = mux(4);
    s.view.sb[{s.b2.x, s.b2.y, 1, 0}] = mux(0);
    s.view.sb[{s.b2.x, s.b2.y, 1, 2}] = mux(1);
    s.view.sb[{b3.x, b3.y, 1, 2}] = mux(2);
    s.view.inp[{s.sink2.x, s.sink2.y, 1}] = mux(1);
    s.view.inp[{s.sink2.x, s.sink2.y, 5}] = mux(6);
    s.view.inp[{s.sink4.x, s.sink4.y, 1}] = mux(0);
    s.view.sb[{s.om.x, s.om.y, 9, 1}] = mux(0);
    s.view.inp[{s.sink7.x, s.sink7.y, 9}] = mux(0);
    // An output multiplexer may serve several nets, so its owner is looked up in nets and line and
    // pin stay 0. Net 5_2 is there to show that net 1_1 need not be the first.
    CdfMux om;
    om.setting = 2;
    om.nets = {{5, 2}, {1, 1}};
    s.view.out[{s.om.x, s.om.y, 9}] = om;
    return s;
}

// One string lets a test search all findings at once, and a failed comparison prints the whole
// set.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "\n";
    return s;
}

// nth counts from 0 among the records of that kind, as nth-- runs only when the kind matches. The
// pointer goes into the list's vector, so it must not be used after records are added or erased.
CdfConn* find_rec(Sample& s, size_t list, int32_t elem, int32_t nth = 0) {
    for (CdfConn& c : s.cdf.lists[list])
        if (c.elem == elem && nth-- == 0) return &c;
    ADD_FAILURE() << "no record of kind " << elem << " in list " << list;
    // Static, so that the address stays valid and the caller's change lands in a spare record
    // instead of going through a null pointer; the failure is already recorded.
    static CdfConn none;
    return &none;
}

// The baseline for the fault cases: as the unchanged sample gives no finding, whatever they find
// comes from their change.
TEST(CdfRouteCheck, SoundListsPass) {
    const Sample s = sample();
    EXPECT_EQ(joined(check_cdf_routes(s.cdf, s.view)), "");
}

// Each case changes a fresh sample and names a piece of the text expected. Further findings caused
// by the same change are allowed.
TEST(CdfRouteCheck, EachFaultIsFound) {
    struct Case {
        const char* name;
        std::function<void(Sample&)> change;
        const char* finding;
    };
    const std::vector<Case> cases = {
        {"broken chain: a box moved off the wire",
         [](Sample& s) {
             CdfConn* c = find_rec(s, 0, sb_big, 2);  // the turned box's direction 2
             c->x += 2;
         },
         "does not feed"},
        {"setting differs from the tables",
         [](Sample& s) { s.view.sb[{s.b2.x, s.b2.y, 1, 2}].setting = 3; }, "the tables set it to 3"},
        {"input setting differs from the tables",
         [](Sample& s) { s.view.inp[{s.sink4.x, s.sink4.y, 1}].setting = 2; }, "the tables set it to 2"},
        {"setting selects another source",
         [](Sample& s) {
             // Record and table get the same wrong value, so they still agree and the finding has
             // to come from comparing the setting with the element before it.
             find_rec(s, 0, in_mux)->muxcfg = 3;
             s.view.inp[{s.sink2.x, s.sink2.y, 1}].setting = 3;
         },
         "direction 2 is input 1"},
        {"wrong alternative plane",
         [](Sample& s) {
             find_rec(s, 0, in_mux, 1)->muxcfg = 7;
             // The sink record repeats the last element, so it has to follow the change, as does
             // the table; otherwise the case would also break those two rules.
             s.cdf.lists[0].back().muxcfg = 7;
             s.view.inp[{s.sink2.x, s.sink2.y, 5}].setting = 7;
         },
         "alternative plane 2 of the input"},
        {"multiplexer shared by two nets",
         [](Sample& s) {
             // line 3, the other half of the driver's site, takes the same entry box
             s.view.cells[3] = s.view.cells[1];
             s.view.cells[4].inputs[1] = 3 * 512 + 1;
             s.view.cells[3].fanout = {{}, {{0, 0}, {0, 0}, {4, 1}}};
             for (CdfConn& c : s.cdf.lists[1]) c.from_line = 3;
         },
         "carries two nets: 1_1 in list 1 and 3_1"},
        {"one multiplexer with two settings",
         [](Sample& s) { find_rec(s, 1, sb_big, 1)->muxcfg = 5; }, "set to 4 in list 1"},
        {"long wire without its driver",
         [](Sample& s) {
             auto& L = s.cdf.lists[1];
             // Index 2 is the sb_drive record between b0 and b2.
             L.erase(L.begin() + 2);
         },
         "a long wire without its driver"},
        {"driver not set in the tables", [](Sample& s) { s.view.sb[{s.b0.x, s.b0.y, 1, 1}].drive = -1; },
         "the tables set its driver to -1"},
        {"multiplexer of another net in the tables", [](Sample& s) { s.view.sb[{s.b2.x, s.b2.y, 1, 0}].line = 9; },
         "the switch-box multiplexer is not the net's in the tables"},
        {"wrong connection number",
         [](Sample& s) {
             for (CdfConn& c : s.cdf.lists[0]) c.con = 2;
         },
         "connection 2 of the driver output is another sink"},
        {"sink not driven by that output",
         [](Sample& s) {
             // Changed in all records of the list, so that they still name one connection; the
             // sink's reference 513 keeps naming output 1.
             for (CdfConn& c : s.cdf.lists[0]) c.from_pin = 2;
         },
         "the sink input is not driven by that output"},
        {"records of different connections", [](Sample& s) { s.cdf.lists[0][3].to_pin = 4; },
         "its records name different connections"},
        {"sink record not repeating the last element", [](Sample& s) { s.cdf.lists[0].back().plane = 1; },
         "the sink record does not repeat the last element"},
        {"driving cell record missing",
         [](Sample& s) { s.cdf.lists[1].erase(s.cdf.lists[1].begin()); },
         "the first record is not the driving cell at its site"},
        {"entry box not the cell's",
         [](Sample& s) {
             s.view.cells[1].x += 2;
             // The driver records move along with the cell, so they still stand at its site and
             // the entry boxes are what no longer fits. The dummy list has from_line 0 and stays.
             for (auto& L : s.cdf.lists)
                 if (L[0].from_line == 1) L[0].x += 2;
         },
         "is not the box the cell output enters on its plane"},
        {"route ends away from the sink", [](Sample& s) { s.view.cells[4].x += 2; }, "is not at the sink"},
        {"list missing", [](Sample& s) { s.cdf.lists.erase(s.cdf.lists.begin() + 1); }, "no list for input 1 of line 4"},
        {"list twice", [](Sample& s) { s.cdf.lists.push_back(s.cdf.lists[1]); }, "a second list of the same sink input"},
        {"dummy list missing", [](Sample& s) { s.cdf.lists.erase(s.cdf.lists.begin() + 2); },
         "no dummy list for line 5"},
        {"dummy away from its cell", [](Sample& s) { s.cdf.lists[2][0].x = 2; }, "the dummy connection is an io element"},
        {"empty list's sink record elsewhere", [](Sample& s) { s.cdf.lists[3][1].x = 21; },
         "the sink record of an empty list stands at the sink"},
        {"output multiplexer set otherwise in the tables", [](Sample& s) { s.view.out[{s.om.x, s.om.y, 9}].setting = 0; },
         "the tables set it to 0 (input 1)"},
        {"output multiplexer of other nets", [](Sample& s) { s.view.out[{s.om.x, s.om.y, 9}].nets = {{5, 2}}; },
         "the output multiplexer does not serve the net in the tables"},
        {"output multiplexer away from the cell's box",
         [](Sample& s) {
             // Multiplexer and switch box move together and still join each other; what breaks is
             // their place relative to the driving cell.
             s.cdf.lists[4][1].x += 2;
             s.cdf.lists[4][2].x += 2;
         },
         "is not the box the cell output enters on its plane"},
        {"carry line into a logic input",
         [](Sample& s) {
             s.view.cells[8].inputs[14] = 16;
             s.view.cells[8].inputs[3] = 1 * 512 + 5;
             for (CdfConn& c : s.cdf.lists[5]) c.to_pin = 3;
         },
         "carry lines into input 3"},
        {"setting no connection passes",
         [](Sample& s) {
             // The entry is given to the right net on purpose: a configured multiplexer is
             // reported for not being passed, whoever owns it.
             CdfMux m;
             m.line = 1;
             m.pin = 1;
             m.setting = 3;
             s.view.sb[{s.b0.x, s.b0.y, 1, 2}] = m;
         },
         "dir 2 is set to 3 but no connection passes it"},
        {"driver set where no long wire starts", [](Sample& s) { s.view.sb[{s.b2.x, s.b2.y, 1, 2}].drive = 1; },
         "long-line driver at"},
        {"input multiplexer before a box",
         [](Sample& s) {
             auto& L = s.cdf.lists[1];
             // Puts the input multiplexer ahead of box b2, whose wire it should take.
             std::swap(L[3], L[4]);
         },
         "before"},
    };
    for (const Case& c : cases) {
        Sample s = sample();
        c.change(s);
        const std::string all = joined(check_cdf_routes(s.cdf, s.view));
        // Prints the findings that did come, so that a reworded text can be told from a missed
        // fault.
        EXPECT_NE(all.find(c.finding), std::string::npos) << c.name << ": findings were\n" << all;
    }
}

// Two more connections of output 1: into input 2 of line 9, changing from
// plane 1 to plane 2 inside the turning box; into input 17 of line 10 over
// the bottom edge, fed on plane `edge_plane` through the box below column 11.
void add_plane_change_and_edge_feed(Sample& s, int32_t edge_plane) {
    CdfCellFacts k9 = s.view.cells[2];
    k9.inputs = {0, 16, 1 * 512 + 1};
    s.view.cells[9] = k9;
    CdfCellFacts k10 = s.view.cells[2];
    // The cell has y = 2, while the sink record of its input 17 stands at (11, 1), one below; the
    // sound run expects no finding for that.
    k10.x = 11;
    k10.y = 2;
    k10.inputs.assign(18, 16);
    k10.inputs[0] = 0;
    k10.inputs[17] = 1 * 512 + 1;
    s.view.cells[10] = k10;
    // Appended at the end, so that the numbers 1 to 4 used by the sample's lists keep their sinks.
    s.view.cells[1].fanout[1].push_back({9, 2});
    const Lib_fpga::Tpos b3 = at(s.b2, 0, 2);
    const int32_t b3_kind = RouteFabric::big_box(b3.x, b3.y) ? sb_big : sb_sml;
    // Down to the centre of b2 on plane 1 this repeats list 1 with the same settings. The second
    // sb_big_chg record is the step to plane 2, with setting 5 for the plane below, and the rest
    // runs on plane 2 up to the input.
    s.cdf.lists.push_back({
        rec(1, 1, 9, 2, 5, cell_rec, s.drv, 1, 0),
        rec(1, 1, 9, 2, 5, sb_big, s.b0, 1, 0),
        rec(1, 1, 9, 2, 5, sb_drive, s.b0, 1, 1),
        rec(1, 1, 9, 2, 5, RouteFabric::big_box(s.b2.x, s.b2.y) ? sb_big : sb_sml, s.b2, 1, 4),
        rec(1, 1, 9, 2, 5, sb_big_chg, s.b2, 1, 0),
        rec(1, 1, 9, 2, 5, sb_big_chg, s.b2, 2, 5),
        rec(1, 1, 9, 2, 5, sb_big, s.b2, 2, 1),
        rec(1, 1, 9, 2, 5, b3_kind, b3, 2, 2),
        rec(1, 1, 9, 2, 5, in_mux, s.sink2, 2, 1),
        rec(1, 1, 9, 2, 5, cell_rec, s.sink2, 2, 1),
    });
    // The feed goes down from (11, 1) to the edge box at (11, -1), then back up column 11 over
    // carry-line records at rows 0 and 1.
    const Lib_fpga::Tpos up{11, 1}, edge{11, -1}, line0{11, 0};
    s.cdf.lists.push_back({
        rec(1, 1, 10, 17, 0, cell_rec, s.drv, edge_plane, 0),
        rec(1, 1, 10, 17, 0, sb_sml, up, edge_plane, 0),
        rec(1, 1, 10, 17, 0, sb_big, edge, edge_plane, 2),
        rec(1, 1, 10, 17, 0, cp_line, line0, 0, 0),
        rec(1, 1, 10, 17, 0, cp_line, up, 17, 0),
        rec(1, 1, 10, 17, 0, cell_rec, up, 17, 0),
    });
    CdfMux m;
    m.line = 1;
    m.pin = 1;
    auto set = [&](int32_t setting) {
        CdfMux r = m;
        r.setting = setting;
        return r;
    };
    // Direction 0 again is the centre, here that of plane 2, which takes the centre of plane 1.
    s.view.sb[{s.b2.x, s.b2.y, 2, 0}] = set(5);
    s.view.sb[{s.b2.x, s.b2.y, 2, 2}] = set(1);
    s.view.sb[{b3.x, b3.y, 2, 2}] = set(2);
    s.view.inp[{s.sink2.x, s.sink2.y, 2}] = set(1);
    // Direction 4 is down. The box at (11, 1) and the edge box both hold it on the plane that
    // feeds the edge.
    s.view.sb[{up.x, up.y, edge_plane, 4}] = set(0);
    s.view.sb[{edge.x, edge.y, edge_plane, 4}] = set(2);
}

// A box's centre takes the centre of the next plane in the same box (input 5
// from below, 7 from above); the bottom edge takes a feed that runs straight
// down into the box below its column, on planes 1..4.
TEST(CdfRouteCheck, PlaneChangeAndBottomEdgeFeed) {
    // The same sound lists must pass in both modes: held against the tables, and with tables and
    // complete off, as for a view made from output files.
    for (const bool tables : {true, false}) {
        Sample s = sample();
        add_plane_change_and_edge_feed(s, 2);
        s.view.tables = s.view.complete = tables;
        EXPECT_EQ(joined(check_cdf_routes(s.cdf, s.view)), "") << (tables ? "tables" : "files");
    }
    struct Case {
        const char* name;
        int32_t edge_plane;
        std::function<void(Sample&)> change;
        const char* finding;
    };
    const std::vector<Case> cases = {
        {"plane below taken as from above", 2,
         [](Sample& s) {
             // lists[6][5] is the centre record on plane 2. Its table entry changes with it, so
             // the fault is the choice of input 7 (from above) for a plane that lies below.
             s.cdf.lists[6][5].muxcfg = 7;
             s.view.sb[{s.b2.x, s.b2.y, 2, 0}].setting = 7;
         },
         "the plane below is input 5"},
        {"a change across two planes", 2,
         [](Sample& s) {
             // All later records move to plane 3 too, so the route stays in one piece after the
             // jump from plane 1 to plane 3.
             for (size_t k = 5; k < s.cdf.lists[6].size(); ++k) s.cdf.lists[6][k].plane = 3;
         },
         "another plane"},
        {"a change into another box", 2, [](Sample& s) { s.cdf.lists[6][5].x += 2; }, "another plane"},
        {"the edge fed on a plane it does not select", 6, [](Sample&) {},
         "the bottom edge takes planes 1..4 of the box below its column"},
        {"the edge fed from a box of another column", 2,
         [](Sample& s) {
             // The carry-line part and the sink cell move to column 13 together, which leaves the
             // step from the edge box in column 11 as the break.
             for (size_t k = 3; k < s.cdf.lists[7].size(); ++k) s.cdf.lists[7][k].x = 13;
             s.view.cells[10].x = 13;
         },
         "the bottom edge takes planes 1..4 of the box below its column"},
    };
    for (const Case& c : cases) {
        Sample s = sample();
        add_plane_change_and_edge_feed(s, c.edge_plane);
        c.change(s);
        const std::string all = joined(check_cdf_routes(s.cdf, s.view));
        EXPECT_NE(all.find(c.finding), std::string::npos) << c.name << ": findings were\n" << all;
    }
}

// The snapshot reads the model's cells and the held or configured entries of
// the fabric tables, and nothing else.
struct CdfViewTest : RouteTest {};

TEST_F(CdfViewTest, SnapshotHoldsCellsAndConfiguredTables) {
    start({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}}, {{1, 1, 2, 3}}, {{1, {10, 10}}, {2, {5, 6}}});
    sb(11, 11, 1, 1).net = {1, 1};
    sb(11, 11, 1, 1).conf_sb_mux = 2;
    sb(11, 11, 1, 1).conf_sb_drive = 1;
    inp(5, 6, 3).net = {1, 1};
    // Setting 0 is a real choice and must reach the snapshot; -1 is what stands for no setting in
    // CdfMux.
    inp(5, 6, 3).conf_i_mux = 0;
    outmux(11, 11, 9).con_arr = {Fpga_generic::Tcon_rec{{1, 0}, 0}, Fpga_generic::Tcon_rec{{1, 1}, 1}};
    outmux(11, 11, 9).conf_out_mux = 1;
    const CdfFabricView v = fabric_view(*model, 3);

    // ASSERT, because at() below would throw on a missing line.
    ASSERT_EQ(v.cells.count(1), 1u);
    ASSERT_EQ(v.cells.count(2), 1u);
    const CdfCellFacts& d = v.cells.at(1);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 10);
    ASSERT_EQ(d.fanout.size(), 2u);
    ASSERT_EQ(d.fanout[1].size(), 2u);
    EXPECT_EQ(d.fanout[1][1], std::make_pair(2, 3));
    const CdfCellFacts& k = v.cells.at(2);
    // 8 inputs and the unused index 0.
    ASSERT_EQ(k.inputs.size(), 9u);
    EXPECT_EQ(k.inputs[3], 1 * 512 + 1);

    const auto s = v.sb.find({11, 11, 1, 1});
    ASSERT_NE(s, v.sb.end());
    EXPECT_EQ(s->second.line, 1);
    EXPECT_EQ(s->second.pin, 1);
    EXPECT_EQ(s->second.setting, 2);
    EXPECT_EQ(s->second.drive, 1);
    // Another direction of the same box was never given a net or a setting, so it must have no
    // entry.
    EXPECT_EQ(v.sb.count({11, 11, 1, 2}), 0u);
    const auto i = v.inp.find({5, 6, 3});
    ASSERT_NE(i, v.inp.end());
    EXPECT_EQ(i->second.line, 1);
    EXPECT_EQ(i->second.setting, 0);
    EXPECT_EQ(v.inp.count({5, 6, 4}), 0u);
    const auto o = v.out.find({11, 11, 9});
    ASSERT_NE(o, v.out.end());
    EXPECT_EQ(o->second.setting, 1);
    // The con_arr entry at index 0, with pin 0, is not passed on as a net.
    EXPECT_EQ(o->second.nets, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_EQ(v.out.count({11, 11, 10}), 0u);
}

}  // namespace
