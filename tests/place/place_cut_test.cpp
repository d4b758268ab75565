// The legaliser: one cut of a region, the order of its lists, the site
// assignment with its repairs and stops, the compact box, and whole
// placements proven legal by the placement check.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "netlist/newnet.h"
#include "place/place_fixture.h"
#include "support/cdf_reader.h"
#include "support/netlist_fixture.h"
#include "support/placement_check.h"

namespace {

using namespace TestPlace;
using Fpga_generic::Tdist;
using Fpga_generic::Tdist_rec;
using Lib_fpga::T_box;
using Lib_fpga::Tpos;
using TestSupport::lines_of;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Adds to the place fixture a small mapped design and hand-made cut lists. In the tests below an
// exit code of -1 means that the placement returned without a stop, since the variable starts at
// -1 and only a stop changes it.
struct LegaliserTest : PlaceTest {
    // n gates in a ring of neighbours, a register every fifth on one of two
    // clocks, a half-2 gate every seventh, a multiplexer (whole KPE) every
    // eleventh; two inputs, two outputs.
    void ring(int32_t n) {
        MappedDesign d;
        // The three inputs take the component indices 1 to 3, so the first ring element is number
        // 4. The tests that name elements 4 to 8 rely on this order.
        const Ref a = d.in("a"), clk1 = d.in("c1"), clk2 = d.in("c2");
        std::vector<Ref> g;
        Ref prev = a;
        for (int32_t k = 0; k < n; ++k) {
            Ref e;
            // The order of the branches settles overlaps: k = 34 is both a fifth and a seventh,
            // and becomes a register. ring(8) stops at k = 7, so it holds one register (k = 4, on
            // c2), one half-2 gate (k = 6) and no multiplexer. Tests that need a whole-KPE element
            // there must make one themselves.
            if (k % 5 == 4)
                e = d.reg(prev, k % 2 ? clk1 : clk2);
            else if (k % 7 == 6)
                e = d.comp(kpe_word(0, 0, 1, 0), {prev, k > 2 ? g[static_cast<size_t>(k - 3)] : a, one, one,
                                                 open_in, open_in, open_in, open_in},
                           8, 2);
            else if (k % 11 == 10)
                e = d.comp(kpe_word(7), {prev, a, one, one, prev, a, one, one}, 8, 2);
            else
                e = d.gate(k % 2 ? 2 : 3, {open_in, open_in, open_in, open_in, prev,
                                           k > 4 ? g[static_cast<size_t>(k - 5)] : a, one, one});
            g.push_back(e);
            prev = e;
        }
        d.out("q", prev);
        d.out("r", g[static_cast<size_t>(n / 2)]);
        build(d);
    }
    // A distribution along coord (1 x, 2 y) of elements with their
    // coordinates, each fixed or not.
    struct Entry {
        int32_t e;
        double xy;
        bool fixed = false;
    };
    Tdist dist(int32_t coord, const std::vector<Entry>& entries) {
        // Slot 0 is a header and the entries start at slot 1, so n entries take n + 1 slots; one
        // more stays blank behind them.
        Tdist d(entries.size() + 2);
        for (size_t i = 0; i < entries.size(); ++i) {
            Tdist_rec& r = d[i + 1];
            r.netindex = entries[i].e;
            r.xy = entries[i].xy;
            r.fixed = entries[i].fixed;
            // The area is a running sum that starts from the header: with three entries the slots
            // 1 to 3 hold 1, 2 and 3, one KPE for each entry.
            r.area = d[i].area + 1;
        }
        // The header carries the cut axis in xy and the number of entries in netindex. A list
        // without entries is therefore still valid, with a count of 0.
        d[0].xy = coord;
        d[0].netindex = static_cast<int32_t>(entries.size());
        return d;
    }
    // Reads the count from the header and keeps the list order, so a caller can check which
    // element comes first before it sorts.
    static std::vector<int32_t> members(const Tdist& d) {
        std::vector<int32_t> v;
        for (int32_t i = 1; i <= d[0].netindex; ++i) v.push_back(d[static_cast<size_t>(i)].netindex);
        return v;
    }
};

TEST_F(LegaliserTest, WholePlacementsAreLegal) {
    struct Variant {
        const char* what;
        int32_t device;
        bool compact;
        bool box;
    };
    const Variant variants[] = {{"default", 1, true, false},
                                {"not compact", 1, false, false},
                                {"place box", 1, true, true},
                                {"device 2", 2, true, false},
                                {"device 4", 4, true, false}};
    for (const Variant& v : variants) {
        // The framework has already called SetUp once, so each variant first tears down and then
        // sets up again. The options follow SetUp and come before ring, so that the design is
        // built under them.
        TearDown();
        SetUp();
        Fpga_generic::options._device_A = v.device;
        Fpga_generic::options._compact = v.compact;
        Fpga_generic::options._verbose = true;
        ring(120);
        if (v.box) {
            // The option text and the box it stands for are set side by side and must name the
            // same corners. This box is 21 by 21, that is 441 sites, which leaves ample room for
            // the 120 ring elements.
            Fpga_generic::options._pBox_XaYaXbYb = "x70y50x90y70";
            model->param_box = {{70, 50}, {90, 70}};
        }
        int code = -1;
        const std::string out = place_all(&code);
        ASSERT_EQ(code, -1) << v.what << "\n" << out;
        for (const auto& f : check()) ADD_FAILURE() << v.what << ": " << f;
        // the place/cut loop ends with an iteration that settled
        std::vector<std::string> loop;
        for (const auto& l : lines_of(out))
            if (has(l, "Netlength after legalisation: ")) loop.push_back(l);
        ASSERT_GE(loop.size(), 2u) << v.what;
        EXPECT_TRUE(has(loop.back(), "   0")) << v.what << ": " << loop.back();
        // The compact box is announced only when it is used: a place box replaces it even though
        // the compact option stays on in that variant.
        EXPECT_EQ(has(out, "Bounding Box for compact mode is (x"), v.compact && !v.box) << v.what;
        if (v.box) {
            for (int32_t e = 1; e < built.first_signal; ++e) {
                // Fixed elements (low two attribute bits) and special components such as the IO
                // buffers have sites of their own, which the place box does not govern.
                if ((rec(e).place_attrib & 3) == 0 && rec(e).special_comp == 0) {
                    EXPECT_TRUE(Fpga_generic::check_in_box(model->param_box, rec(e).place_pos)) << e;
                }
            }
        }
    }
}

TEST_F(LegaliserTest, OneCutOfARegion) {
    ring(8);
    run_pre();
    model->place_bound_box = {{1, 1}, {model->xsize, model->ysize}};
    Fpga_place::state.layer = 1;
    // The region starts at site 10:1. Width is its extent along the cut axis, here x, and height
    // the extent across it; low and high name the elements expected on either side, in ascending
    // order because the results are sorted before the comparison.
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        int32_t width, height;
        T_box box;
        int32_t cut_mode;
        std::vector<int32_t> low, high;
    };
    const T_box chip{{1, 1}, {160, 128}};
    // In the fourth case the region covers x 10 to 13 and is cut after 11. The box admits only 12
    // and 13, so the high side has two sites for three elements: 5 and 6 fill it and 4 is left
    // over for the low side. In the third case the high column 11 lies outside the box, so all
    // three elements stay low although only one site there is inside.
    const Case cases[] = {
        {"two sites, two elements: first low, second high", {{4, 10.0}, {5, 10.0}}, 2, 1, chip, 1, {4}, {5}},
        {"the same by area fill", {{4, 10.0}, {5, 10.0}}, 2, 1, chip, 0, {4}, {5}},
        {"high side outside the box takes nothing", {{4, 10.0}, {5, 10.0}, {6, 11.0}}, 2, 2, {{1, 1}, {10, 1}}, 1,
         {4, 5, 6}, {}},
        {"low side outside the box takes only the excess", {{4, 10.0}, {5, 10.0}, {6, 11.0}}, 4, 1,
         {{12, 1}, {13, 1}}, 1, {4}, {5, 6}},
        {"empty region", {}, 4, 4, chip, 1, {}, {}},
        {"fixed entries keep their side, first in the lists",
         {{4, 11.0}, {5, 10.5, true}, {6, 13.0}}, 4, 1, chip, 1, {4, 5}, {6}},
    };
    for (const Case& c : cases) {
        model->place_bound_box = c.box;
        // The cut writes its own bits into the attributes, so they are set anew before each case;
        // 3 marks an element as fixed.
        for (const Entry& e : c.entries) rec(e.e).place_attrib = e.fixed ? 3 : 0;
        Tdist A = dist(1, c.entries), A0, A1;
        int32_t cut = -1;
        p().one_cut(A, A0, A1, c.width, c.height, c.cut_mode, cut, Tpos{10, 1});
        // The cut position depends on the width alone: the empty region of width 4 still reports
        // 2.
        EXPECT_EQ(cut, c.width / 2) << c.what;
        auto low = members(A0), high = members(A1);
        // fixed entries first
        if (c.entries.size() == 3 && c.entries[1].fixed) {
            // This has to be checked before the sort below, which would lose the order of the
            // list.
            EXPECT_EQ(low.front(), 5) << c.what;
        }
        std::sort(low.begin(), low.end());
        std::sort(high.begin(), high.end());
        EXPECT_EQ(low, c.low) << c.what;
        EXPECT_EQ(high, c.high) << c.what;
        for (int32_t e : c.low) {
            // Bit 0x4 says that the element was cut and bit 0x80 that it went to the low side. A
            // fixed element gets these bits too, but its position is left alone.
            EXPECT_EQ(rec(e).place_attrib & 0x84, 0x84) << c.what << " " << e;
            if ((rec(e).place_attrib & 3) == 0) {
                // A movable low element gets the first corner of the region as its site, a high
                // one the opposite corner. For a region of 2 by 1 these are 10:1 and 11:1, the two
                // real sites. The corner is given even if it lies outside the box, as for element
                // 4 in the fourth case.
                EXPECT_EQ(rec(e).place_pos, (Tpos{10, 1})) << c.what;
            }
        }
        for (int32_t e : c.high) {
            EXPECT_EQ(rec(e).place_attrib & 0x84, 0x4) << c.what << " " << e;
            if ((rec(e).place_attrib & 3) == 0) {
                EXPECT_EQ(rec(e).place_pos, (Tpos{10 + c.width - 1, 1 + c.height - 1})) << c.what;
            }
        }
    }

    // width 1: the whole list goes high, no bit changes, no site
    rec(4).place_attrib = 0x80;
    rec(4).place_pos = {3, 3};
    Tdist A = dist(2, {{4, 1.0}, {5, 2.0}}), A0, A1;
    int32_t cut = -1;
    p().one_cut(A, A0, A1, 1, 3, 1, cut, Tpos{10, 1});
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(members(A1), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(A0[0].netindex, 0);
    // The empty low list still gets a full header, with the axis 2 copied from the input list.
    EXPECT_EQ(A0[0].xy, 2.0);
    EXPECT_EQ(rec(4).place_attrib, 0x80);
    EXPECT_EQ(rec(4).place_pos, (Tpos{3, 3}));
}

TEST_F(LegaliserTest, DieToDieSitesAreNeitherDemandNorCapacity) {
    Fpga_generic::options._device_A = 2;
    ring(8);
    run_pre();
    model->place_bound_box = {{1, 1}, {160, 260}};
    auto& d2d = Fpga_place::state.d2d_KPE_array;
    // Pseudo elements are numbered from d2d_base, so d2d_base + 1 refers to slot 1 of this array
    // and slot 0 stays unused.
    d2d.assign(2, Fpga_place::Td2d_KPE_Elem{});
    d2d[1] = {{10.0, 130.0}, 1, 3};
    rec(4).place_attrib = 0;
    // region x 10, y 128..133 cut in y: the low side has one site outside
    // the gap rows; the pseudo element on it does not fill it
    Tdist A = dist(2, {{Fpga_place::d2d_base + 1, 130.0}, {4, 129.0}}), A0, A1;
    A[1].fixed = true;
    int32_t cut = -1;
    p().one_cut(A, A0, A1, 6, 1, 1, cut, Tpos{10, 128});
    // Cut after three of six rows, the low side is y 128 to 130. If the pseudo element counted as
    // demand it would use up the one site there and push element 4 to the high side.
    EXPECT_EQ(members(A0), (std::vector<int32_t>{Fpga_place::d2d_base + 1, 4}));
    EXPECT_EQ(members(A1), (std::vector<int32_t>{}));
    EXPECT_EQ(rec(4).place_pos, (Tpos{10, 128}));
    // The bits of a pseudo element are kept in its own array, not in the KPE records.
    EXPECT_EQ(d2d[1].place_attrib & 0x84, 0x84);
}

TEST_F(LegaliserTest, SortTiesGoByIndex) {
    ring(8);
    run_pre();
    for (int32_t e : {4, 5, 6, 7}) rec(e).pre_pos = {e == 6 ? 3.0 : 5.0, 2.0};
    // The leading 4 is the count, not an element; the elements are 7, 5, 4 and 6, and the closing
    // 0 stays in place. Along x element 6 comes first with 3.0 and the others tie at 5.0, so they
    // follow by index. Along y all four tie at 2.0, which gives 4, 5, 6, 7.
    std::vector<int32_t> list{4, 7, 5, 4, 6, 0};
    p().sort_pos(1, list);
    EXPECT_EQ(list, (std::vector<int32_t>{4, 6, 4, 5, 7, 0}));
    p().sort_pos(2, list);
    EXPECT_EQ(list, (std::vector<int32_t>{4, 4, 5, 6, 7, 0}));
}

TEST_F(LegaliserTest, CutMode2OnTwoSites) {
    ring(8);
    run_pre();
    model->place_bound_box = {{1, 1}, {160, 128}};
    model->Init_pos_arr(model->KPEpos);
    Fpga_place::state.layer = 1;
    rec(4).place_attrib = 0;
    rec(5).place_attrib = 3;
    rec(6).place_attrib = 3;
    // Puts the given occupants into the layer-1 slots of 20:30 and 20:31, cuts element 4 between
    // these two sites along y and tells which side it took, or returns the output if the program
    // stopped. Elements 5 and 6 are fixed, so the cut has to go round them; 0 leaves a site free.
    auto side = [&](int32_t low_occupant, int32_t high_occupant, int* code = nullptr) {
        model->KPEpos(20, 30)[0] = low_occupant;
        model->KPEpos(20, 31)[0] = high_occupant;
        Tdist A = dist(2, {{4, 30.4}}), A0, A1;
        int32_t cut = 0;
        const std::string out = run([&] { p().one_cut(A, A0, A1, 2, 1, 2, cut, Tpos{20, 30}); }, code);
        return code && *code != -1 ? out : std::string(A0[0].netindex == 1 ? "low" : "high");
    };
    // The coordinate 30.4 is nearer to the low site, yet the fixed occupant there decides.
    EXPECT_EQ(side(5, 0), "high");
    EXPECT_EQ(side(0, 5), "low");
    // a free pair draws from the shared generator
    const uint32_t seed = Fpga_generic::state.RandSeed;
    // The side taken is of no interest here; only the seed shows that a draw was made.
    side(0, 0);
    EXPECT_NE(Fpga_generic::state.RandSeed, seed);
    int code = -1;
    EXPECT_EQ(side(5, 6, &code), "FATAL ERROR: Double Fix position: 20:30 and 20:31\nprogram finished with exit code: 3\n");
    EXPECT_EQ(code, 3);
}

TEST_F(LegaliserTest, SiteAssignmentStops) {
    struct Case {
        const char* what;
        std::function<void(LegaliserTest&)> craft;
        std::function<void(LegaliserTest&)> call;
        std::string line;
        int code;
    };
    // Marks elements as cut and movable in layer 1, the state in which the cutting hands them to
    // re_place.
    auto cut_bits = [](LegaliserTest& t, std::initializer_list<int32_t> es) {
        for (int32_t e : es) t.rec(e).place_attrib = 0x4, t.rec(e).place_type = 1;
    };
    const Case cases[] = {
        {"two elements cut to one slot",
         [&](LegaliserTest& t) {
             cut_bits(t, {4, 5});
             t.rec(4).place_pos = t.rec(5).place_pos = {30, 30};
         },
         [](LegaliserTest& t) { t.p().re_place(1); },
         "FATAL ERROR: Double Position Occupation: 30:30    Nets: 5 <-> 4\n", 3},
        {"an IO buffer's slot taken",
         [&](LegaliserTest& t) {
             // The buffer already has its site from the pre-placement. Its coordinates depend on
             // that step, so the expected line below ends before them.
             const int32_t b = t.built.io_buffers[0];
             t.model->KPEpos(t.rec(b).place_pos.x, t.rec(b).place_pos.y)[0] = 4;
         },
         [](LegaliserTest& t) { t.p().re_place(1); },
         "FATAL ERROR: Double Position Occupation: ", 3},
        {"an element missing from the grid",
         [](LegaliserTest& t) {
             for (int32_t e = 1; e < t.built.first_signal; ++e) {
                 // Gives each ordinary element a site of its own in row 2 and enters it in the
                 // grid, so that record and grid agree throughout.
                 if (t.rec(e).special_comp == 0) t.rec(e).place_pos = {e + 1, 2};
                 t.model->KPEpos(t.rec(e).place_pos.x, t.rec(e).place_pos.y)[0] = e;
             }
             // Moves only the record of element 4; its grid entry stays behind, which is the one
             // mismatch the check has to find.
             t.rec(4).place_pos = {40, 40};
         },
         [](LegaliserTest& t) { t.p().place_test_pos(); },
         "FATAL ERROR: Position 40:40 in KPEpos not found, net: 4\n", 3},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        ring(8);
        run_pre();
        model->Init_pos_arr(model->KPEpos);
        // Clears what the pre-placement left in the attributes, so that only the elements a case
        // prepares carry bits.
        for (int32_t e = 1; e < built.first_signal; ++e)
            if (rec(e).special_comp == 0) rec(e).place_attrib = 0;
        c.craft(*this);
        int code = -1;
        const std::string out = run([&] { c.call(*this); }, &code);
        EXPECT_EQ(code, c.code) << c.what << "\n" << out;
        EXPECT_TRUE(has(out, c.line)) << c.what << "\n" << out;
    }
}

TEST_F(LegaliserTest, RepairsOfPairsThatCannotShare) {
    // elements 4.. of the ring: 4 a gate on 5-6, 5 a gate, 6 a register
    ring(8);
    run_pre();
    // Empties the grid and makes elements 4 to 8 movable layer-1 elements again. It does not
    // restore configuration words, so changes by the two helpers below last until the end of the
    // test.
    auto reset_grid = [&] {
        model->Init_pos_arr(model->KPEpos);
        for (int32_t e = 4; e <= 8; ++e) rec(e).place_attrib = 0, rec(e).place_type = 1;
    };
    const int32_t wide = static_cast<int32_t>(0x20000000u);
    // The configuration word lies two places behind the last input, at index S[0] + 2, because
    // S[0] is the number of inputs. The word and place_type must agree: 1 stands for layer 1, 2
    // for layer 2 and 3 for an element that takes the whole KPE.
    auto make_whole = [&](int32_t e) {
        auto& S = nl(e);
        S[static_cast<size_t>(S[0]) + 2] |= wide;
        rec(e).place_type = 3;
    };
    // The word is taken by reference because Swap_KPE_type changes it in place within the net
    // line.
    auto make_half2 = [&](int32_t e) {
        auto& S = nl(e);
        int32_t& w = S[static_cast<size_t>(S[0]) + 2];
        Fpga_generic::TFPGA_generic::Swap_KPE_type(w);
        rec(e).place_type = 2;
    };

    // layer 1: a whole-KPE element on a fixed layer-2 element's site moves to a free site
    reset_grid();
    make_half2(5);
    rec(5).place_attrib = 3;
    rec(5).place_pos = rec(4).place_pos = {50, 50};
    make_whole(4);
    rec(4).place_attrib = 0x4;
    model->KPEpos(50, 50) = {4, 5};
    {
        int code = -1;
        run([&] { p().re_place(1); }, &code);
        EXPECT_EQ(code, -1);
        // The repair has to update both the grid and the record: the old slot is emptied, the
        // neighbour 51:50 filled and place_pos follows.
        EXPECT_EQ(model->KPEpos(50, 50)[0], 0);
        EXPECT_EQ(model->KPEpos(51, 50)[0], 4);
        EXPECT_EQ(rec(4).place_pos, (Tpos{51, 50}));
    }
    // ... unless it is fixed itself
    auto conflict = [&](int32_t attrib4, int32_t attrib5) {
        model->Init_pos_arr(model->KPEpos);
        model->KPEpos(50, 50) = {4, 5};
        rec(4).place_pos = rec(5).place_pos = {50, 50};
        rec(4).place_attrib = attrib4;
        rec(5).place_attrib = attrib5;
    };
    conflict(3, 3);
    {
        int code = -1;
        const std::string out = run([&] { p().re_place(1); }, &code);
        EXPECT_EQ(code, 4);
        EXPECT_TRUE(has(out, "FATAL INTERNAL ERROR: fixed Components cannot be exchanged 5\n")) << out;
    }
    // ... and with no site free anywhere
    conflict(0x4, 3);
    // Fills both slots of every site except 50:50, so that the search for another site runs
    // through the chip without success.
    for (int32_t x = 1; x <= model->xsize; ++x)
        for (int32_t y = 1; y <= model->ysize; ++y)
            if (x != 50 || y != 50) model->KPEpos(x, y) = {7, 7};
    {
        int code = -1;
        const std::string out = run([&] { p().re_place(1); }, &code);
        EXPECT_EQ(code, 3);
        EXPECT_TRUE(has(out, "\nFATAL ERROR: Alternativ Position not found!\n")) << out;
    }

    // layer 2: a fixed layer-2 element can never be moved away from a whole-KPE partner
    conflict(0, 3);
    {
        int code = -1;
        const std::string out = run([&] { p().re_place(2); }, &code);
        EXPECT_EQ(code, 3);
        EXPECT_TRUE(has(out, "\nFATAL ERROR: Double Occupied KPE at: 50:50    Nets: 4 and 5 with not matching function\n"))
            << out;
    }
    // a movable layer-2 element goes to a site where both pairs can share
    conflict(0, 0x4);
    {
        // In layer 2 it is the layer-2 element that gives way, so 5 moves to 51:50 in slot 1 and 4
        // keeps its site.
        int code = -1;
        run([&] { p().re_place(2); }, &code);
        EXPECT_EQ(code, -1);
        EXPECT_EQ(model->KPEpos(50, 50)[1], 0);
        EXPECT_EQ(model->KPEpos(51, 50)[1], 5);
    }
    // layer 1: the layer-1 element of a fixed layer-2 element never moves in
    // exchange for another element that fills its KPE alone
    // (five to seven inputs, no wide bit): that one would be held on the fixed
    // element's site by the combined pass and collide there in layer 2. The
    // fixed element is a block output interface (kind 32, inputs 1-8 tied to 0).
    reset_grid();
    {
        int32_t whole_gate = 0;
        for (int32_t e = 6; e <= 8 && whole_gate == 0; ++e) {
            // Looks for a gate whose word has something in the low six bits and nothing in bits 6
            // to 27. The assertion after the loop guards against a change of ring that leaves no
            // such gate among 6 to 8.
            const auto w = static_cast<uint32_t>(nl(e)[static_cast<size_t>(nl(e)[0]) + 2]);
            if ((w & 0x3Fu) != 0 && (w & 0x0FFFFFC0u) == 0) whole_gate = e;
        }
        ASSERT_GT(whole_gate, 0);
        auto& F = nl(5);
        for (int32_t i = 1; i <= 8; ++i) F[static_cast<size_t>(i)] = Newnet::const0;
        F[static_cast<size_t>(F[0]) + 2] = static_cast<int32_t>(0xC8000000u);
        rec(5).place_type = 2;
        rec(5).place_attrib = 3;
        rec(5).place_pos = rec(4).place_pos = {50, 50};
        make_whole(4);
        rec(4).place_attrib = 0x4;
        model->KPEpos(50, 50) = {4, 5};
        rec(whole_gate).place_type = 3;
        // Five inputs are the least with which a gate fills its KPE without the wide bit. The gate
        // sits on 51:50, the very site that element 4 moved to in the first repair.
        rec(whole_gate).FI_comb = 5;
        rec(whole_gate).place_attrib = 0x4;
        rec(whole_gate).place_pos = {51, 50};
        model->KPEpos(51, 50) = {whole_gate, 0};
        int code = -1;
        run([&] { p().re_place(1); }, &code);
        EXPECT_EQ(code, -1);
        EXPECT_EQ(model->KPEpos(50, 50)[0], 0);
        EXPECT_EQ(model->KPEpos(51, 50)[0], whole_gate);
        EXPECT_EQ(rec(whole_gate).place_pos, (Tpos{51, 50}));
        const Tpos to = rec(4).place_pos;
        // Which third site is chosen is left open; it must only differ from the two occupied ones
        // and agree with the grid.
        EXPECT_FALSE(to == (Tpos{50, 50}) || to == (Tpos{51, 50}));
        EXPECT_EQ(model->KPEpos(to.x, to.y)[0], 4);
    }
}

TEST_F(LegaliserTest, DesignStops) {
    // two whole-KPE elements fixed on one site by the constraints file
    const int32_t whole = kpe_word(7) | 0x20000000;
    {
        MappedDesign d;
        const Ref a = d.in("a");
        const Ref g1 = d.comp(whole, {a, a, one, one, a, a, one, one}, 8, 2);
        const Ref g2 = d.comp(whole, {g1, a, one, one, g1, a, one, one}, 8, 2);
        d.out("q", g2);
        build(d);
    }
    Fpga_generic::options._compact = false;
    // The one input is component 1, so g1 and g2 are components 2 and 3, the numbers used in the
    // constraints.
    kvf("KPE 2 posx=60 posy=60;\nKPE 3 posx=60 posy=60;\n");
    int code = -1;
    std::string out = place_all(&code);
    EXPECT_EQ(code, 3) << out;
    EXPECT_TRUE(has(out, "\nFATAL ERROR: Double fixed component at 60:60 component 3 conflicting 2\n")) << out;

    // a place box with room for the first layer, not for the second
    TearDown();
    SetUp();
    // The elements form one chain behind the input. The whole element counts in both layers, which
    // is why the second layer needs 1 + 9 = 10 sites where the 3 by 3 box has 9.
    MappedDesign d;
    const Ref a = d.in("a");
    Ref g = a;
    g = d.comp(kpe_word(7), {g, a, one, one, g, a, one, one}, 8, 2);
    for (int k = 0; k < 9; ++k) g = d.comp(kpe_word(0, 0, 1, 0), {g, a, one, one, open_in, open_in, open_in, open_in}, 8, 2);
    d.out("q", g);
    build(d);
    // one whole element and nine half-2 ones: the first layer fits nine
    // sites, the second layer needs ten
    Fpga_generic::options._pBox_XaYaXbYb = "x60y60x62y62";
    model->param_box = {{60, 60}, {62, 62}};
    out = place_all(&code);
    EXPECT_EQ(code, 100) << out;
    EXPECT_TRUE(has(out, "\nFATAL ERROR: FPGA device is not big enough for circuit\n\nFATAL ERROR: Place box option -pB "
                         "x60y60x62y62: the box x60y60 - x62y62 with 9 sites cannot hold the design\n"
                         "program finished with exit code: 100\n"))
        << out;
}

TEST_F(LegaliserTest, CompactBox) {
    ring(8);
    run_pre();
    model->Pin_center = {80, 64};
    struct Case {
        const char* what;
        int32_t size;
        Tpos center;
        T_box box;
    };
    // For 100 sites the box is 12 by 10, that is 120. For 15000 the height stops at the 128 rows,
    // and 15000 / 128 = 117.2 is rounded up to 118 columns, x 21 to 138. At the corners the box
    // keeps its 12 by 10 shape and is shifted inwards, to begin at 3:3 or to end at 157:125.
    const Case cases[] = {
        {"near square in the middle", 100, {80, 64}, {{74, 59}, {85, 68}}},
        {"near the full height: all rows, columns rounded up", 15000, {80, 64}, {{21, 1}, {138, 128}}},
        {"beyond the chip: capped at the chip", 200000, {80, 64}, {{1, 1}, {160, 128}}},
        {"corner: into the chip, then off its edge rows", 100, {1, 1}, {{3, 3}, {14, 12}}},
        {"far corner", 100, {160, 128}, {{146, 116}, {157, 125}}},
    };
    for (const Case& c : cases) {
        model->Pin_center = c.center;
        p().Gen_bound_box(c.size);
        EXPECT_EQ(model->place_bound_box, c.box) << c.what;
        // The box may be larger than asked for but not smaller, unless the chip itself has fewer
        // sites.
        EXPECT_GE(Fpga_generic::box_size(model->place_bound_box), std::min(c.size, 160 * 128)) << c.what;
    }
    // grown from the adder box, on its free sides only, up to the chip
    model->adder_chains = {{1}};
    model->place_adder_box = {{1, 10}, {4, 20}};
    p().Gen_bound_box(60);
    EXPECT_EQ(model->place_bound_box, (T_box{{1, 9}, {5, 21}}));
    p().Gen_bound_box(1000000);
    EXPECT_EQ(model->place_bound_box, (T_box{{1, 1}, {160, 128}}));
    // the option's box wins
    Fpga_generic::options._pBox_XaYaXbYb = "x5y5x9y9";
    model->param_box = {{5, 5}, {9, 9}};
    p().Gen_bound_box(60);
    EXPECT_EQ(model->place_bound_box, model->param_box);
}

TEST_F(LegaliserTest, DenseDesignInCutMode2RepeatsItself) {
    // Builds and places the same design from a fresh fixture and hands back the output and the
    // placement CDF. Cut mode 2 draws random numbers, so two runs agree only if the generator
    // starts from the same state in each.
    auto one_run = [&](std::string& out, std::string& cdf) {
        TearDown();
        SetUp();
        Fpga_generic::options._verbose = true;
        MappedDesign d;
        const Ref a = d.in("a"), b = d.in("b");
        std::vector<Ref> g{a, b};
        for (int k = 0; k < 150; ++k) {
            // These references point into g and hold only until push_back, which may move its
            // storage.
            const Ref& x = g[g.size() - 1];
            const Ref& y = g[g.size() - 2];
            const Ref& z = g[static_cast<size_t>(k) % g.size()];
            g.push_back(d.comp(kpe_word(9), {x, y, z, a, b, x, y, z}, 8, 2));
        }
        d.out("q", g.back());
        build(d);
        int code = -1;
        out = place_all(&code);
        ASSERT_EQ(code, -1) << out;
        // The mode is not set by the test: the placer must arrive at it by itself for this design,
        // otherwise the comparison would not cover the random draws.
        EXPECT_EQ(Fpga_generic::state.cut_mode, 2);
        for (const auto& f : check()) ADD_FAILURE() << f;
        cdf = TestSupport::read_file(stem() + "pre.cdf");
        std::string kept;
        // Lines with run times differ from run to run and are left out of the comparison.
        for (const auto& l : lines_of(out))
            if (!has(l, "Time (s):")) kept += l + "\n";
        out = kept;
    };
    std::string out1, cdf1, out2, cdf2;
    one_run(out1, cdf1);
    // The second run replaces the fixture's directory, so the first name is kept here and
    // exchanged for the new one in the first output before the two are compared.
    const std::string dir1 = dir;
    one_run(out2, cdf2);
    for (size_t at; (at = out1.find(dir1)) != std::string::npos;) out1.replace(at, dir1.size(), dir);
    EXPECT_EQ(out1, out2);
    EXPECT_EQ(cdf1, cdf2);
    // A failed assertion inside one_run only leaves the lambda, and two empty texts would compare
    // equal; this makes sure that there was a placement to compare.
    EXPECT_FALSE(cdf1.empty());
}

}  // namespace
