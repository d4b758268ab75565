// The fan-out index and the renumbering that opens new component lines give
// what walks over the netlines give. With verify set, every indexed answer is
// compared with a walk and a difference stops the run, so these tests fail on
// any answer the index gets wrong.
#include "netlist/fanout_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/console.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "support/netlist_fixture.h"
#include "support/netlist_invariant.h"
#include "support/netlist_state.h"

namespace {

using Caeconst::Tnetline;
using TestSupport::Conn;
using TestSupport::LineDesc;
constexpr int32_t T = 25 << 16;  // a generic cell

struct FanoutIndexTest : TestSupport::NetlistTest {
    Caeconst::TPnetmain store;
    Caeconst::Tnetmain& net() { return *store; }
    Tnetline& nl(int32_t L) { return *net()[L].p; }
    std::string invariant() { return TestSupport::check_two_way(net(), Newnet::state.endnetindex); }
    void SetUp() override {
        TestSupport::NetlistTest::SetUp();
        Fanout_index::state.verify = true;
    }

    // Lines 1 and 2 drive two outputs each; sinks 3 .. 3 + sinks - 1 have
    // three inputs, input 1 fed round-robin from the four outputs.
    void drivers_and_sinks(int32_t sinks) {
        std::map<int32_t, LineDesc> lines{{1, {T, 0, 2}}, {2, {T, 0, 2}}};
        std::vector<Conn> conns;
        for (int32_t s = 0; s < sinks; ++s) {
            lines[3 + s] = {T, 3, 1};
            conns.push_back({1 + s % 2, 1 + (s / 2) % 2, 3 + s, 1});
        }
        store = TestSupport::build_net(lines, conns, 0);
        ASSERT_EQ(invariant(), "");
    }
    // Every entry of every group is found where it is.
    void expect_all_found(int32_t D) {
        const Tnetline& d = nl(D);
        int32_t group = 1;
        for (size_t k = static_cast<size_t>(d[0]) + 3; d[k] != -4; ++k) {
            if (d[k] == -2) {
                ++group;
                k += 2;
                continue;
            }
            int32_t found = 0;
            EXPECT_EQ(Fanout_index::find(net(), D, d, 0, d[k], &found), static_cast<int32_t>(k));
            EXPECT_EQ(found, group);
            EXPECT_EQ(Fanout_index::find(net(), D, d, group, d[k]), static_cast<int32_t>(k));
        }
        for (int32_t g = 1; g <= Newnet::Cnt_out(&d); ++g) {
            int32_t count = 0;
            EXPECT_EQ(Fanout_index::group_end(net(), D, d, g), Newnet::Search_end_output(d, g, count));
        }
    }
};

TEST_F(FanoutIndexTest, RandomEditsThroughThePrimitivesKeepItInStep) {
    const int32_t sinks = 240;
    drivers_and_sinks(sinks);
    std::mt19937 rng(7);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    for (int step = 0; step < 3000; ++step) {
        const int32_t S = 3 + pick(sinks);
        const int32_t i = 1 + pick(3);
        switch (pick(5)) {
            case 0:  // connect an open input
                if (nl(S)[static_cast<size_t>(i)] == 0)
                    Reduce::Insert_Pinref_net(net(), S, i, (1 + pick(2)) * 512 + 1 + pick(2));
                break;
            case 1:  // disconnect
                Reduce::Delete_input_ref(net(), nl(S), i);
                nl(S)[static_cast<size_t>(i)] = 0;
                break;
            case 2: {  // move to an open input of another sink
                const int32_t U = 3 + pick(sinks);
                const int32_t j = 1 + pick(3);
                if ((U != S || j != i) && nl(U)[static_cast<size_t>(j)] == 0) Reduce::Move_Pinref(net(), nl(S), i, nl(U), j);
                break;
            }
            case 3: {  // a second reader, put in front of this one
                const int32_t U = 3 + pick(sinks);
                const int32_t j = 1 + pick(3);
                const int32_t r = nl(S)[static_cast<size_t>(i)];
                if (!Newnet::is_open_or_const(r) && nl(U)[static_cast<size_t>(j)] == 0) {
                    Reduce::Add_Pinref(net(), nl(S), i, nl(U), j);
                    nl(U)[static_cast<size_t>(j)] = r;
                }
                break;
            }
            default:
                Reduce::Exchange_Pins(net(), S, i, 1 + pick(3));
                break;
        }
        if (step % 500 == 0) {
            ASSERT_EQ(invariant(), "") << "step " << step;
            expect_all_found(1);
            expect_all_found(2);
        }
    }
    EXPECT_EQ(invariant(), "");
    EXPECT_FALSE(Fanout_index::state.lines.empty());  // the long lists were indexed
    expect_all_found(1);
    expect_all_found(2);
}

// Runs of removals and readers put in front of others, on a list long enough
// that they are noted rather than made one by one, with the edits and lookups
// that come between runs: every answer is checked by a walk, and the words
// keep their order.
TEST_F(FanoutIndexTest, RunsOfEditsOfALongListKeepItInStep) {
    const auto sinks = static_cast<int32_t>(2 * Tnetline::lazy_min + 400);
    drivers_and_sinks(sinks);
    std::vector<int32_t> connected, open;  // sinks of line 1 by the state of input 1
    for (int32_t s = 0; s < sinks; s += 2) connected.push_back(3 + s);
    std::mt19937 rng(5);
    auto take = [&](std::vector<int32_t>& from) {
        const size_t k = rng() % from.size();
        const int32_t S = from[k];
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(k));
        return S;
    };
    bool noted = false;
    for (int run = 0; run < 45; ++run) {
        std::vector<int32_t> want = nl(1).words();
        const int len = 1 + static_cast<int>(rng() % 25);
        for (int r = 0; r < len; ++r) {
            const int32_t S = take(connected);
            if (rng() % 4 == 0) {  // a second reader in front of it, from its input 2
                Reduce::Add_Pinref(net(), nl(S), 1, nl(S), 2);
                nl(S)[2] = nl(S)[1];
                want.insert(std::find(want.begin(), want.end(), S * 512 + 1), S * 512 + 2);
            } else {
                Reduce::Delete_input_ref(net(), nl(S), 1);
                nl(S)[1] = 0;
                open.push_back(S);
                want.erase(std::find(want.begin(), want.end(), S * 512 + 1));
            }
            noted = noted || nl(1).has_notes();
        }
        ASSERT_EQ(nl(1).words(), want) << "run " << run;
        switch (run % 3) {
            case 0: {  // a lookup, checked by a walk
                const int32_t S = connected[rng() % connected.size()];
                const int32_t at = Fanout_index::find(net(), 1, nl(1), 0, S * 512 + 1);
                ASSERT_GE(at, 0);
                EXPECT_EQ(nl(1)[static_cast<size_t>(at)], S * 512 + 1);
                break;
            }
            case 1: {  // moved to input 2 and back, in place
                const int32_t S = connected[rng() % connected.size()];
                Reduce::Move_Pinref(net(), nl(S), 1, nl(S), 2);
                Reduce::Move_Pinref(net(), nl(S), 2, nl(S), 1);
                break;
            }
            default: {  // connected again: to the end of its group
                const int32_t S = take(open);
                Reduce::Insert_Pinref_net(net(), S, 1, 512 + 1 + ((S - 3) / 2) % 2);
                connected.push_back(S);
                break;
            }
        }
        ASSERT_EQ(invariant(), "") << "run " << run;
    }
    EXPECT_TRUE(noted);
    expect_all_found(1);
}

// Readers put one after another in front of the same entry use up the free
// slots between it and the entry before it; the index is then built again.
// The driver's netline is edited in place and reads as a newly installed one.
TEST_F(FanoutIndexTest, ReadersPutInFrontOfOneEntryKeepTheOrder) {
    drivers_and_sinks(200);
    const int32_t target = 3 + 2 * 20;  // input 1 reads line 1, output 1
    expect_all_found(1);                // builds the index
    const Caeconst::TPnetline before = net()[1].p;
    std::vector<int32_t> expected(nl(1).begin(), nl(1).end());
    const auto at = static_cast<size_t>(Fanout_index::find(net(), 1, nl(1), 1, target * 512 + 1));
    for (int32_t k = 0; k < 12; ++k) {
        const int32_t U = 3 + 2 * k;  // its input 2 is open
        Reduce::Add_Pinref(net(), nl(target), 1, nl(U), 2);
        nl(U)[2] = nl(target)[1];
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at) + k, U * 512 + 2);
        ASSERT_EQ(invariant(), "") << k;
        EXPECT_EQ(net()[1].p, before);  // not replaced
        expect_all_found(1);
    }
    EXPECT_EQ(nl(1), Tnetline(expected.begin(), expected.end()));
    EXPECT_EQ(net()[1].mem, 4 * static_cast<int32_t>(expected.size()));
    EXPECT_FALSE(Fanout_index::state.lines.empty());
}

// Code that edits a netline without telling the index is noticed: the
// answers stay those of a walk.
TEST_F(FanoutIndexTest, EditsBehindItsBackAreNoticed) {
    struct Case {
        const char* name;
        void (*edit)(Caeconst::Tnetmain&);
    };
    const Case cases[] = {
        {"entry overwritten", [](Caeconst::Tnetmain& n) { (*n[1].p)[3] = 999 * 512 + 1; }},
        {"entry removed", [](Caeconst::Tnetmain& n) { Newnet::l_del(*n[1].p, 5); }},
        {"entry inserted", [](Caeconst::Tnetmain& n) { Newnet::l_insert(*n[1].p, 998 * 512 + 1, 4); }},
        {"netline replaced", [](Caeconst::Tnetmain& n) { n[1].p = std::make_shared<Tnetline>(*n[1].p); }},
        {"outputs exchanged", [](Caeconst::Tnetmain& n) { Reduce::Exchange_Outputs(n, 1, 1, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drivers_and_sinks(200);
        expect_all_found(1);  // builds the index
        c.edit(net());
        expect_all_found(1);
        Fanout_index::reset();
    }
}

TEST_F(FanoutIndexTest, ShortListsAreWalked) {
    drivers_and_sinks(8);
    expect_all_found(1);
    EXPECT_TRUE(Fanout_index::state.lines.empty());
}

// Words that refer to a signal line without the word at the other end are
// renumbered too: an input whose fan-out entry was removed, and a copy's
// fan-out entries.
TEST_F(FanoutIndexTest, NewLinesRenumberReferencesWithoutTheirOtherEnd) {
    // 1 reads input port 50; 2 drives output port 51
    store = TestSupport::build_net({{1, {T, 1, 1}}, {2, {T, 1, 1}}, {50, {3, 0, 1}}, {51, {4, 1, 1}}},
                                   {{50, 1, 1, 1}, {1, 1, 2, 1}, {2, 1, 51, 1}}, 50);
    Reduce::Delete_input_ref(net(), nl(1), 1);  // the slot keeps its reference
    const int32_t copy = Reduce::Duplicate_component(net(), 2, 1, 0, 0);
    ASSERT_EQ(copy, 3);
    EXPECT_EQ(Reduce::insert_blank_netline(net(), 100), 50);
    EXPECT_EQ(nl(1)[1], 150 * 512 + 1);
    EXPECT_EQ(nl(3)[4], 151 * 512 + 1);  // the copy's fan-out entry
    EXPECT_EQ(nl(2)[4], 151 * 512 + 1);
    EXPECT_EQ(nl(151)[1], 2 * 512 + 1);
    // a second block still finds the detached input
    EXPECT_EQ(Reduce::insert_blank_netline(net(), 100), 150);
    EXPECT_EQ(nl(1)[1], 250 * 512 + 1);
}

// The check behind the renumbering: a reference that nothing leads to stops
// the run instead of being left behind.
TEST_F(FanoutIndexTest, ARenumberingThatMissesAReferenceStops) {
    store = TestSupport::build_net({{1, {T, 1, 1}}, {50, {3, 0, 1}}}, {}, 50);
    nl(1)[1] = 50 * 512 + 1;  // written behind the primitives' back
    Console::Capture cap;
    EXPECT_THROW(Reduce::insert_blank_netline(net(), 100), Caeconst::Stop);
    EXPECT_NE(cap.text().find("not renumbered"), std::string::npos) << cap.text();
}

}  // namespace
