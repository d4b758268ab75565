// The placement check finds each kind of fault in a crafted placement, and
// its own sharing rules say what the cell allows.
#include "support/placement_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;

// Hand-builds placements that check_placement accepts, then breaks one thing at a time and looks
// for the matching message. Small helpers encode words, references and elements; Crafted joins
// them into a placement of a few elements, and the tests for clocks, IO_SEL and hard blocks append
// their own elements and sites to it. Since the cases reach records by position, the order of the
// sites, lists and elements is part of the setup. Sharing rules, wire length and dump parsing are
// tested directly through their own functions.
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);
// Packs the fields of a KPE word: c1 from bit 0, s1 from bit 6, c2 from bit 16, s2 from bit 22.
// The first pair belongs to half 1, the second to half 2. So kpe(2, 0) is 0xC0000002, kpe(0, 1) is
// 0xC0000040 and kpe(0, 0, 1, 0) is 0xC0010000.
int32_t kpe(uint32_t c1, uint32_t s1, uint32_t c2 = 0, uint32_t s2 = 0) {
    return static_cast<int32_t>(0xC0000000u | c1 | (s1 << 6) | (c2 << 16) | (s2 << 22));
}
// Sets bit 29, which turns a KPE word into one that takes the whole KPE, as element 7 does.
int32_t in8(int32_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w) | 0x20000000u); }
// The line number sits above 9 bits of pin number: ref(90, 5) is 90 * 512 + 5 = 46085.
int32_t ref(int32_t line, int32_t pin = 1) { return line * 512 + pin; }

// A logic element: the given inputs connected (from line 90), the others constant.
PlacedElement logic(int32_t word, std::initializer_list<int32_t> used, int32_t n = 8) {
    PlacedElement e;
    e.exists = true;
    e.word = word;
    e.area = 1;
    // Sized n + 1 because pins count from 1. Every number in used must be at most n, as the loop
    // below writes without a check.
    e.inputs.assign(static_cast<size_t>(n) + 1, C1);
    e.inputs[0] = 0;
    for (int32_t k : used) e.inputs[static_cast<size_t>(k)] = ref(90, k);
    return e;
}
// A register: data on input d, clock, enable and set/reset from 91..93.
PlacedElement reg(int32_t word, int32_t d, int32_t n = 11) {
    PlacedElement e = logic(word, {d}, n);
    for (int32_t k = 9; k <= n && k <= 11; ++k) e.inputs[static_cast<size_t>(k)] = ref(91 + k - 9);
    return e;
}

// One record of a connection list: the net's two ends, and the position this record names.
CdfConn end(int32_t from, int32_t from_pin, int32_t to, int32_t to_pin, int32_t x, int32_t y) {
    CdfConn c;
    c.from_line = from;
    c.from_pin = from_pin;
    c.to_line = to;
    c.to_pin = to_pin;
    c.x = x;
    c.y = y;
    return c;
}

// A placement without faults: elements 1 and 2 share (2, 2), register 3 is at (3, 3) and pad 4 at
// (0, 5). Elements 5 to 7 are spares that the cases bring in. Tests for other blocks enlarge the
// element list and number their own elements from 8.
struct Crafted {
    CdfFile cdf;
    PlacementFacts facts;

    Crafted() {
        // Sites beyond these limits are off the chip, which the case that moves element 1 to x =
        // 161 uses.
        cdf.width = 160;
        cdf.height = 260;
        facts.device = 2;
        facts.elements.resize(8);
        facts.elements[1] = logic(kpe(2, 0), {5});        // AND on input 5, half 1
        facts.elements[2] = logic(kpe(0, 0, 1, 0), {1});  // OR on input 1, half 2
        facts.elements[3] = reg(kpe(0, 1), 5);            // D flip-flop, fixed by the KVF
        PlacedElement pad;
        pad.exists = true;
        pad.word = 0x40000000;
        pad.area = 1;
        pad.special = -10;
        // Input 1 is left unconnected; the IO_SEL test replaces this list to connect the pad.
        pad.inputs = {0, 0};
        facts.elements[4] = pad;
        facts.elements[5] = logic(kpe(1, 0), {1});        // placed nowhere yet
        // With area 0 the element may be without a site, so the clean placement stays free of
        // faults.
        facts.elements[5].area = 0;
        facts.elements[6] = logic(kpe(0, 0, 1, 0), {5});  // half 2 on input 5
        facts.elements[7] = logic(in8(kpe(1, 0)), {1});   // whole KPE
        facts.elements[6].area = facts.elements[7].area = 0;  // the faults place them
        // Each entry is an element and its required x and y: register 3 at (3, 3), pad 4 at (0,
        // 5). The order matters, as a later test rewrites fixed[1] for the pad.
        facts.fixed = {{3, 3, 3}, {4, 0, 5}};
        // Each record is x, y, layer 1, layer 2. The pad fills both layers of its site. Cases
        // change sites[0] for the shared KPE, and the gap test removes the pad's record as the
        // last one.
        cdf.sites = {{2, 2, 1, 2}, {3, 3, 3, 0}, {0, 5, 4, 4}};
        // The lists are, in order, 4 to 1, 1 to 3 and 3 to 2; the case with disagreeing positions
        // changes lists[1], the net leaving element 1.
        connect(4, 1, {0, 5}, 1, 5, {2, 2});
        connect(1, 1, {2, 2}, 3, 5, {3, 3});
        connect(3, 1, {3, 3}, 2, 1, {2, 2});
    }
    void connect(int32_t from, int32_t pin, std::pair<int32_t, int32_t> a, int32_t to, int32_t to_pin,
                 std::pair<int32_t, int32_t> b) {
        // The first record carries the driver's position, the other two the load's. move depends
        // on this layout when it decides which records belong to an element.
        cdf.lists.push_back({end(from, pin, to, to_pin, a.first, a.second), end(from, pin, to, to_pin, b.first, b.second),
                             end(from, pin, to, to_pin, b.first, b.second)});
    }
    // moves element e's site record and its connection positions
    void move(int32_t e, int32_t x, int32_t y) {
        // A record is moved as a whole, so a partner in the same site goes along. The partner's
        // connections stay behind, which can add faults beyond the one a case looks for.
        for (CdfSite& s : cdf.sites)
            if (s.layer1 == e || s.layer2 == e) {
                s.x = x;
                s.y = y;
            }
        for (auto& l : cdf.lists) {
            // A list follows the element at its driving end through record 0 and at its load end
            // through records 1 and 2.
            if (l[0].from_line == e) {
                l[0].x = x;
                l[0].y = y;
            }
            if (l[2].to_line == e) {
                l[1].x = l[2].x = x;
                l[1].y = l[2].y = y;
            }
        }
    }
};

// Other faults are tolerated: a case asks only that its own message is among them.
bool any_has(const std::vector<std::string>& faults, const std::string& part) {
    for (const auto& f : faults)
        if (f.find(part) != std::string::npos) return true;
    return false;
}

TEST(PlacementCheck, FindsEachCraftedFault) {
    // Compared with an empty list instead of calling empty(), so that a failure prints the
    // unexpected faults.
    EXPECT_EQ(check_placement(Crafted().cdf, Crafted().facts), std::vector<std::string>{});

    struct Case {
        const char* what;
        std::function<void(Crafted&)> fault;
        const char* expected;
    };
    const Case cases[] = {
        {"element without a site", [](Crafted& c) { c.cdf.sites.erase(c.cdf.sites.begin()); },
         "element 1 is on no site"},
        {"element on two sites", [](Crafted& c) { c.cdf.sites.push_back({9, 9, 1, 0}); }, "element 1 is on 2 sites"},
        {"two elements in one slot",
         [](Crafted& c) {
             // Element 5 gets an area but no site record. Its connection names (2, 2), where layer
             // 1 already holds element 1.
             c.facts.elements[5].area = 1;
             c.connect(5, 1, {2, 2}, 3, 6, {3, 3});
         },
         "two elements in one slot at (2, 2): element 5"},
        {"outside the chip", [](Crafted& c) { c.move(1, 161, 2); }, "element 1 at (161, 2) is outside the chip"},
        {"on a die-gap site", [](Crafted& c) { c.move(2, 7, 130); }, "element 2 at (7, 130) is on a die-gap site"},
        {"groups overlap",
         [](Crafted& c) {
             // Element 6 takes the place of element 2 in layer 2. It reads input 5, which element
             // 1 uses in half 1 as well.
             c.cdf.sites[0].layer2 = 6;
             // Element 2 gets another site, so that the exchange does not leave it without one.
             c.cdf.sites.push_back({9, 9, 0, 2});
         },
         "site (2, 2): elements 1 and 6 may not share a KPE"},
        {"whole KPE with a partner",
         [](Crafted& c) {
             // Element 7 needs the whole KPE, so it cannot stand beside element 2, whatever inputs
             // they use.
             c.cdf.sites[0].layer1 = 7;
             c.cdf.sites.push_back({9, 9, 1, 0});
         },
         "site (2, 2): elements 7 and 2 may not share a KPE"},
        {"fixed element moved", [](Crafted& c) { c.move(3, 3, 4); }, "fixed element 3 is not on its site (3, 3)"},
        {"pad off its site", [](Crafted& c) { c.move(4, 0, 6); }, "fixed element 4 is not on its site (0, 5)"},
        {"connection positions disagree", [](Crafted& c) { c.cdf.lists[1][0].y = 7; },
         "connections of element 1 name (2, 7), its site record (2, 2)"},
    };
    for (const Case& c : cases) {
        Crafted x;
        c.fault(x);
        const auto faults = check_placement(x.cdf, x.facts);
        EXPECT_TRUE(any_has(faults, c.expected)) << c.what << ": " << (faults.empty() ? "none" : faults[0]);
    }
}

// The connection KPE of user clock 4 must stay fixed in half 1 of (1, 125).
TEST(PlacementCheck, ClockConnectionElementsAtTheirSites) {
    auto crafted = [] {
        Crafted c;
        // Elements 0 to 7 stay as Crafted made them; 8 is the clock block and 9 its connection
        // KPE.
        c.facts.elements.resize(10);
        PlacedElement glb;
        glb.exists = true;
        glb.word = static_cast<int32_t>(0x80000000u | 27u);
        glb.special = 4;
        // 16 is the constant 0 reference, so no clock input has a driver until the next line.
        glb.inputs.assign(30, 16);
        // Input 24 belongs to user clock 4. It takes output 9 of element 9, the output of half 1.
        glb.inputs[24] = ref(9, 9);
        c.facts.elements[8] = glb;
        c.facts.elements[9] = logic(kpe(2, 0), {5});
        c.facts.elements[9].fixed = true;
        // Added last because the cases replace it through sites.back().
        c.cdf.sites.push_back({1, 125, 9, 0});
        return c;
    };
    {
        const Crafted c = crafted();
        EXPECT_EQ(check_placement(c.cdf, c.facts), std::vector<std::string>{});
    }
    struct Case {
        const char* what;
        std::function<void(Crafted&)> fault;
        const char* expected;
    };
    const Case cases[] = {
        {"moved", [](Crafted& c) { c.cdf.sites.back() = {1, 124, 9, 0}; },
         "user clock 4: connection KPE 9 is not in half 1 of (1, 125)"},
        {"other half", [](Crafted& c) { c.cdf.sites.back() = {1, 125, 0, 9}; },
         "user clock 4: connection KPE 9 is not in half 1 of (1, 125)"},
        {"movable", [](Crafted& c) { c.facts.elements[9].fixed = false; },
         "user clock 4: connection KPE 9 is not fixed"},
        {"wrong output", [](Crafted& c) { c.facts.elements[8].inputs[24] = ref(9, 1); },
         "user clock 4 does not come from output 9 of a KPE"},
    };
    for (const Case& k : cases) {
        Crafted x = crafted();
        k.fault(x);
        const auto faults = check_placement(x.cdf, x.facts);
        EXPECT_TRUE(any_has(faults, k.expected)) << k.what << ": " << (faults.empty() ? "none" : faults[0]);
    }
}

// An IO_SEL sits at the site of its pad buffer; the KPE forwarding its fabric
// clock stays fixed in half 1 next to the pad, the DDR-select KPE in its half
// of a bank's site.
TEST(PlacementCheck, IoSelAndItsKpes) {
    auto crafted = [] {
        Crafted c;
        c.facts.elements.resize(12);
        PlacedElement sel;
        sel.exists = true;
        sel.word = static_cast<int32_t>(0x80000000u | 26u);
        sel.special = 11;
        sel.inputs.assign(12, 16);
        sel.inputs[0] = 0;
        // Input 5 takes the forwarded clock from KPE 11.
        sel.inputs[5] = ref(11, 9);
        // Input 11 takes the DDR select from KPE 9. Output 9 goes with half 1, so changing it to
        // 10 contradicts the KPE's place in layer 1.
        sel.inputs[11] = ref(9, 9);
        c.facts.elements[10] = sel;
        // This reference ties the pad buffer to the IO_SEL: without it the IO_SEL has no pad to be
        // compared with.
        c.facts.elements[4].inputs = {0, ref(10, 3)};
        c.facts.elements[9] = logic(kpe(2, 0), {5});
        c.facts.elements[9].fixed = true;
        c.facts.elements[11] = logic(kpe(2, 0), {5});
        c.facts.elements[11].fixed = true;
        // The order of these two records is used below: the DDR-select KPE is the last but one,
        // the forwarding KPE the last.
        c.cdf.sites.push_back({97, 128, 9, 0});
        c.cdf.sites.push_back({1, 5, 11, 0});
        // The IO_SEL has no site record, so its position comes from record 0 of this list. It must
        // stay the last list, since the first case shifts it through lists.back().
        c.connect(10, 3, {0, 5}, 4, 1, {0, 5});
        return c;
    };
    {
        const Crafted c = crafted();
        EXPECT_EQ(check_placement(c.cdf, c.facts), std::vector<std::string>{});
    }
    struct Case {
        const char* what;
        std::function<void(Crafted&)> fault;
        const char* expected;
    };
    const Case cases[] = {
        {"IO_SEL off its pad", [](Crafted& c) { c.cdf.lists.back()[0].x = 1; },
         "IO_SEL 10 at (1, 5), its pad buffer 4 at (0, 5)"},
        {"forwarding KPE away from the pad", [](Crafted& c) { c.cdf.sites.back() = {5, 9, 11, 0}; },
         "IO_SEL 10: clock-forwarding KPE 11 is not in half 1 of a site next to its pad (0, 5)"},
        {"forwarding KPE in half 2", [](Crafted& c) { c.cdf.sites.back() = {1, 5, 0, 11}; },
         "IO_SEL 10: clock-forwarding KPE 11 is not in half 1 of a site next to its pad (0, 5)"},
        {"forwarding KPE movable", [](Crafted& c) { c.facts.elements[11].fixed = false; },
         "IO_SEL 10: clock-forwarding KPE 11 is not fixed"},
        {"DDR select off the bank site", [](Crafted& c) { c.cdf.sites[c.cdf.sites.size() - 2] = {97, 127, 9, 0}; },
         "IO_SEL 10: the DDR select does not come from a fixed KPE in its half of a bank's site"},
        {"DDR select from the other half", [](Crafted& c) { c.facts.elements[10].inputs[11] = ref(9, 10); },
         "IO_SEL 10: the DDR select does not come from a fixed KPE in its half of a bank's site"},
        {"no pad buffer", [](Crafted& c) { c.facts.elements[4].inputs = {0, 0}; }, "IO_SEL 10 serves no pad buffer"},
    };
    for (const Case& k : cases) {
        Crafted x = crafted();
        k.fault(x);
        const auto faults = check_placement(x.cdf, x.facts);
        EXPECT_TRUE(any_has(faults, k.expected)) << k.what << ": " << (faults.empty() ? "none" : faults[0]);
    }
}

TEST(PlacementCheck, SharingRules) {
    struct Case {
        const char* what;
        PlacedElement a, b;
        bool share;
    };
    // Its inputs end at 10, so there is no input 11 to compare with a partner's set/reset.
    PlacedElement ten = reg(kpe(0, 0, 0, 2), 1, 10);  // a T flip-flop with ten inputs
    PlacedElement init_a = reg(kpe(0, 1), 5), init_b = reg(kpe(0, 0, 0, 1), 1), init_c = reg(kpe(0, 0, 0, 1), 1);
    // 0x10 beside 0x11 must be refused and 0x10 beside 0x10 accepted. A register that keeps the
    // default ff_init may share with 0x11.
    init_a.ff_init = 0x10;
    init_b.ff_init = 0x11;
    init_c.ff_init = 0x10;
    PlacedElement other_clock = reg(kpe(0, 0, 0, 1), 1);
    other_clock.inputs[9] = ref(99);
    PlacedElement other_17 = reg(kpe(0, 1), 5, 17), same_17 = reg(kpe(0, 0, 0, 2), 1, 17);
    // The partner same_17 keeps the constant on input 17, so a signal there sets the two apart
    // while inputs 9 to 11 agree.
    other_17.inputs[17] = ref(98);
    const Case cases[] = {
        {"AND on 1-2 with OR on 5-7", logic(kpe(2, 0), {1, 2}), logic(kpe(0, 0, 1, 0), {5, 6, 7}), true},
        {"layer 2 reaches input 1", logic(kpe(2, 0), {1, 2}), logic(kpe(0, 0, 1, 0), {1, 6}), false},
        {"layer 1 on 1 and 5", logic(kpe(3, 0), {1, 5}), logic(kpe(0, 0, 1, 0), {6}), false},
        {"D on 5 with D on 1", reg(kpe(0, 1), 5), reg(kpe(0, 0, 0, 1), 1), true},
        {"bridge input 1 used twice", reg(kpe(0, 1), 1), reg(kpe(0, 0, 0, 1), 1), false},
        {"D with a RAM part", reg(kpe(0, 1), 5), reg(kpe(0, 0, 0, 8), 1), false},
        {"RAM_I1 skips the register rules", reg(kpe(0, 31), 5), reg(kpe(0, 0, 0, 8), 1), true},
        {"other clock", reg(kpe(0, 1), 5), other_clock, false},
        {"ten inputs compare 9 and 10", reg(kpe(0, 1), 5), ten, true},
        {"input 17 differs", other_17, same_17, false},
        {"init bit 4 differs", init_a, init_b, false},
        {"init equal", init_a, init_c, true},
        {"init on one only", reg(kpe(0, 1), 5), init_b, true},
        {"D with a latch", reg(kpe(0, 1), 5), reg(kpe(0, 0, 0, 3), 1), false},
        {"D with a T", reg(kpe(0, 1), 5), reg(kpe(0, 0, 0, 2), 1), true},
        {"element with both halves", logic(kpe(2, 0, 2, 0), {5}), logic(kpe(0, 0, 1, 0), {1}), false},
    };
    // The element for half 1 is passed first and its partner second; the reverse order is not
    // tried.
    for (const Case& c : cases) EXPECT_EQ(may_share(c.a, c.b), c.share) << c.what;
}

TEST(PlacementCheck, WireLengthOfThePlacementAndOfARandomOne) {
    Crafted c;
    // nets 4 -> 1 (length 5), 1 -> 3 (2), 3 -> 2 (2)
    const WireLength w = wire_length(c.cdf, c.facts);
    // Lengths are the distance in x plus the distance in y: from (0, 5) to (2, 2) is 2 + 3 = 5,
    // from (2, 2) to (3, 3) is 1 + 1 = 2, and the way back is 2 again.
    EXPECT_EQ(w.placed, 5 + 2 + 2);
    // the fixed sites stay: only (2, 2) is movable, so the random placement is this one
    EXPECT_EQ(w.random, w.placed);
    // A different third argument must not change the result, as there is only one movable site to
    // choose.
    EXPECT_EQ(wire_length(c.cdf, c.facts, 7).random, w.random);
}

}  // namespace

namespace {

TEST(PlacementCheck, PadOnGapCoordinatesHasNoSiteRecord) {
    // the pad of a die edge that faces the other die: no site record, its
    // connections give its site
    Crafted c;
    // Removes the pad's record, which Crafted adds last.
    c.cdf.sites.pop_back();
    c.move(4, 0, 5);
    for (auto& l : c.cdf.lists)
        if (l[0].from_line == 4) {
            // Only the driving end of the pad's net names the gap position, and the check has to
            // take the pad's site from there.
            l[0].x = 85;
            l[0].y = 129;
        }
    // Entry 1 is the pad's; it has to agree with the position in the connections.
    c.facts.fixed[1] = {4, 85, 129};
    EXPECT_EQ(check_placement(c.cdf, c.facts), std::vector<std::string>{});
    c.facts.fixed[1] = {4, 86, 129};
    EXPECT_TRUE(any_has(check_placement(c.cdf, c.facts), "fixed element 4 is not on its site (86, 129)"));
    // off the gap it needs its record
    for (auto& l : c.cdf.lists) {
        // At y = 127 the same pad is no longer on the gap, so the missing record becomes a fault.
        if (l[0].from_line == 4) l[0].y = 127;
    }
    EXPECT_TRUE(any_has(check_placement(c.cdf, c.facts), "element 4 is on no site"));
}

TEST(PlacementCheck, SitesOfADump) {
    // Element numbers come from the lines below a site header, not from the header line itself,
    // where 1.1, 2.1 and 7.1 also appear. The last header has no coordinates.
    const std::string dump = "// header\r\n x3y4----     2      1.1      2.1\r\n        7.1     C_AND\r\n"
                             " x10y128----     1      7.1\r\n        9.1\r\n----     0\r\n        12.1\r\n";
    const auto sites = dump_sites(dump);
    // Elements 7 and 9 only: 12 stands below the header without coordinates and gets no site.
    EXPECT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites.at(7), (std::pair<int32_t, int32_t>{3, 4}));
    EXPECT_EQ(sites.at(9), (std::pair<int32_t, int32_t>{10, 128}));
    Crafted c;
    // nets 4 -> 1 (length 4) and 1 -> 3 (2); 3 -> 2 counts without element 2
    EXPECT_EQ(wire_length_at(c.cdf, {{1, {3, 4}}, {4, {0, 5}}, {3, {3, 6}}}), 4 + 2);
}

}  // namespace

// Interface KPEs of the hard blocks: SERDES input 1 (TX_DATA_I[63]) from
// output 9 of a KPE fixed in half 1 of (9, 124); the user reset's output to
// input 19 of a KPE fixed in half 2 of (1, 66).
TEST(PlacementCheck, HardBlockInterfaceKPEsAtTheirSites) {
    auto crafted = [] {
        Crafted c;
        c.facts.elements.resize(12);
        PlacedElement serdes;
        serdes.exists = true;
        serdes.word = static_cast<int32_t>(0x80000000u | 21u);
        serdes.special = 6;
        // Indices 1 to 184 are the input pins; the highest is used by the case for a pin without
        // an interface site. Zero leaves a pin unconnected.
        serdes.inputs.assign(185, 0);
        serdes.inputs[1] = ref(9, 9);
        // A constant is no signal, so this input passes without an interface KPE.
        serdes.inputs[2] = C1;
        c.facts.elements[8] = serdes;
        c.facts.elements[9] = logic(kpe(2, 0), {5});
        c.facts.elements[9].fixed = true;
        // This record is the last but one once the reset's KPE is added, and the first case finds
        // it by that position.
        c.cdf.sites.push_back({9, 124, 9, 0});
        PlacedElement reset;
        reset.exists = true;
        reset.word = static_cast<int32_t>(0x80000000u | 24u);
        reset.special = 9;
        reset.inputs = {0};
        c.facts.elements[10] = reset;
        // Made with 19 inputs, since the dedicated input for half 2 is number 19 and the default
        // of 8 would not reach it.
        c.facts.elements[11] = logic(kpe(0, 0, 1, 0), {1}, 19);
        c.facts.elements[11].inputs[19] = ref(10, 1);
        c.facts.elements[11].fixed = true;
        // Layer 2 holds the KPE, as half 2 is required; the last case puts it in layer 1 at the
        // same site.
        c.cdf.sites.push_back({1, 66, 0, 11});
        return c;
    };
    {
        const Crafted c = crafted();
        EXPECT_EQ(check_placement(c.cdf, c.facts), std::vector<std::string>{});
    }
    struct Case {
        const char* what;
        std::function<void(Crafted&)> fault;
        const char* expected;
    };
    const Case cases[] = {
        {"moved", [](Crafted& c) { c.cdf.sites[c.cdf.sites.size() - 2] = {9, 125, 9, 0}; },
         "input 1 of SERDES 8: interface KPE 9 is not in half 1 of (9, 124)"},
        {"movable", [](Crafted& c) { c.facts.elements[9].fixed = false; },
         "input 1 of SERDES 8: interface KPE 9 is not fixed"},
        {"inverted after the KPE",
         [](Crafted& c) { c.facts.elements[8].inputs[1] = static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(ref(9, 9))); },
         "input 1 of SERDES 8 does not come from output 9 of its interface KPE"},
        {"driven by logic", [](Crafted& c) { c.facts.elements[8].inputs[1] = ref(2, 1); },
         "input 1 of SERDES 8 does not come from output 9 of its interface KPE"},
        {"configuration input connected", [](Crafted& c) { c.facts.elements[8].inputs[184] = ref(9, 9); },
         "input 184 of SERDES 8 has no interface site"},
        {"reset load bypasses the KPE", [](Crafted& c) { c.facts.elements[2].inputs[1] = ref(10, 1); },
         "output 1 of user reset 10 (load 2 input 1) is not the input 19 of its interface KPE"},
        {"reset KPE in the other half", [](Crafted& c) { c.cdf.sites.back() = {1, 66, 11, 0}; },
         "output 1 of user reset 10 (load 11 input 19): interface KPE 11 is not in half 2 of (1, 66)"},
    };
    for (const Case& k : cases) {
        // Each case starts from a new placement, as the faults change elements and sites in place.
        Crafted x = crafted();
        k.fault(x);
        const auto faults = check_placement(x.cdf, x.facts);
        EXPECT_TRUE(any_has(faults, k.expected)) << k.what << ": " << (faults.empty() ? "none" : faults[0]);
    }
}
