/*
 * Exercises the functions that search and edit netlines, on hand-written lines whose exact
 * contents are compared afterwards. A netline holds its input count, the inputs, and then output
 * groups of reference, type word and sinks, separated by -2 and ended by -4. Edits must keep these
 * marks in place and the byte count mem in step with them. Functions that work on the whole net
 * also have to keep other lines consistent, such as the sinks of a deleted output or the numbers
 * of later signals.
 */
#include "netlist/newnet.h"

#include <gtest/gtest.h>

#include "common/console.h"
#include "support/netlist_fixture.h"
#include "support/netlist_invariant.h"
#include "support/netlist_state.h"
#include "support/run_tarnu.h"

namespace {

using Caeconst::Tnetline;
using TestSupport::set_line;
constexpr int32_t T = 25 << 16;  // type word of an AN2 line

struct NewnetTest : TestSupport::NetlistTest {};

TEST_F(NewnetTest, SearchOutputFindsGroupsAndTreatsPinZeroAsOne) {
    const Tnetline nl{1, 0, 5 * 512, T, 7 * 512 + 1, -2, 5 * 512 + 2, T, -2, 5 * 512 + 3, T, 8 * 512 + 1, 9 * 512 + 2, -4};
    // Results are indices into the netline. Output 3 starts at 9 and its end mark is at 13, so it
    // has 13 - 9 - 2 = 2 sinks, the reference and type word being taken off.
    EXPECT_EQ(Newnet::Search_output(nl, 1), 2);
    EXPECT_EQ(Newnet::Search_output(nl, 2), 6);
    EXPECT_EQ(Newnet::Search_output(nl, 3), 9);
    int32_t count = -1;
    EXPECT_EQ(Newnet::Search_end_output(nl, 1, count), 5);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Newnet::Search_end_output(nl, 2, count), 8);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Newnet::Search_end_output(nl, 3, count), 13);
    EXPECT_EQ(count, 2);
    int32_t idx = -1;
    EXPECT_EQ(Newnet::Cnt_out_idx(&nl, idx), 3);
    EXPECT_EQ(idx, 13);
    EXPECT_EQ(Newnet::Cnt_out(nullptr), 0);
    const Tnetline one{0, 5 * 512 + 1, T, -4};
    EXPECT_EQ(Newnet::Cnt_out(&one), 1);
}

TEST_F(NewnetTest, MissingOutputStopsWithItsMessage) {
    // The phase set here becomes the code carried by Stop, which is why the expected message ends
    // with exit code 2.
    Caeconst::set_phase(Caeconst::phase_map);
    const Tnetline nl{0, 5 * 512 + 1, T, 7 * 512 + 1, -4};
    Console::Capture cap;
    try {
        Newnet::Search_output(nl, 2);
        FAIL() << "no stop";
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, Caeconst::phase_map);
    }
    // The message names index 4, the -4 where the search ran out, and component 5, taken from the
    // line's own output reference.
    EXPECT_EQ(cap.text(), "FATAL ERROR! Outpin 2 at Component 5, netline[4] not found!\n"
                          "program finished with exit code: 2\n");
}

TEST_F(NewnetTest, DeleteInsertAndCopyKeepTheEndMark) {
    Tnetline nl{0, 5 * 512 + 1, T, 7, 8, 9, -4};
    Newnet::l_del(nl, 4);
    EXPECT_EQ(nl, (Tnetline{0, 5 * 512 + 1, T, 7, 9, -4}));
    Newnet::l_insert(nl, 42, 5);  // right before -4: no slack needed
    EXPECT_EQ(nl, (Tnetline{0, 5 * 512 + 1, T, 7, 9, 42, -4}));
    Newnet::l_delete(nl, 3, 3);
    EXPECT_EQ(nl, (Tnetline{0, 5 * 512 + 1, T, -4}));
    Tnetline copy;
    int32_t count = 0;
    // Copying ends with the -4, so the two entries behind it are dropped, and the count of 4
    // includes the mark.
    Newnet::l_copy(Tnetline{0, 1, T, -4, 77, 77}, copy, count);
    EXPECT_EQ(copy, (Tnetline{0, 1, T, -4}));
    EXPECT_EQ(count, 4);
}

TEST_F(NewnetTest, ReplaceAndUnlinkLines) {
    Caeconst::Tnetmain net;
    auto nl = std::make_shared<Tnetline>(Tnetline{0, 3 * 512 + 1, T, -4, 99});
    Newnet::Replace_Net(net, 3, nl);
    // Only the four entries up to and including -4 count, at four bytes each; the 99 behind them
    // is slack.
    EXPECT_EQ(net[3].mem, 16);
    EXPECT_EQ(net.netline(3), nl.get());
    auto cursor = net[3].p;  // a stale cursor keeps its netline
    Newnet::Del_net_line(net, 3);
    EXPECT_EQ(net.netline(3), nullptr);
    EXPECT_EQ(net[3].mem, 0);
    // Deleting a line gives up the store's share of the netline without clearing it, so another
    // holder still reads 3/1.
    EXPECT_EQ((*cursor)[1], 3 * 512 + 1);
    EXPECT_EQ(net.netline(1000), nullptr);  // reading never grows the store
    EXPECT_LT(net.size(), 1000);
}

TEST_F(NewnetTest, StoreStopsBeyondThePinReferenceLimit) {
    Caeconst::Tnetmain net;
    Console::Capture cap;
    // The highest line is bounded by the 31 bits below the inversion bit: 4194303 * 512 + 511 =
    // 2147483647.
    EXPECT_THROW(net[Caeconst::max_line + 1], Caeconst::Stop);
    EXPECT_NE(cap.text().find("4194303"), std::string::npos);
    EXPECT_NO_THROW(net[Caeconst::max_line].mem = 1);
}

TEST_F(NewnetTest, AddOutputTurnsPinZeroIntoOneAndCopiesTheTypeWord) {
    Caeconst::Tnetmain net;
    set_line(net, 4, {1, 16, 4 * 512 + 0, T, 6 * 512 + 1, -4});
    // The last argument is the total number of outputs wanted, not how many to add, so 3 creates
    // just outputs 2 and 3.
    Newnet::Add_output(net, 4, 3);
    EXPECT_EQ(*net[4].p, (Tnetline{1, 16, 4 * 512 + 1, T, 6 * 512 + 1, -2, 4 * 512 + 2, T, -2, 4 * 512 + 3, T, -4}));
    EXPECT_EQ(net[4].mem, 4 * 12);
    Newnet::Add_output(net, 4, 2);  // not more than there are: unchanged
    EXPECT_EQ(Newnet::Cnt_out(net.netline(4)), 3);
}

TEST_F(NewnetTest, InsertOutputPutsTheValueFirstInTheNewGroup) {
    Caeconst::Tnetmain net;
    set_line(net, 4, {0, 4 * 512 + 1, T, 6 * 512 + 1, -4});
    Newnet::Insert_output(net, 4, 9 * 512 + 2, 2);
    EXPECT_EQ(*net[4].p, (Tnetline{0, 4 * 512 + 1, T, 6 * 512 + 1, -2, 4 * 512 + 2, T, 9 * 512 + 2, -4}));
}

TEST_F(NewnetTest, InsertInputsAppendsConstantZeroInputs) {
    Caeconst::Tnetmain net;
    set_line(net, 4, {1, 2 * 512 + 1, 4 * 512 + 1, T, -4});
    // The address is kept because a call with nothing to insert must leave even the allocation
    // alone, not merely equal contents.
    Caeconst::Tnetline* before = net.netline(4);
    Newnet::Insert_inputs(net, 4, 0);
    EXPECT_EQ(net.netline(4), before);  // k = 0 leaves the block as it was
    Newnet::Insert_inputs(net, 4, 2);
    EXPECT_EQ(*net[4].p, (Tnetline{3, 2 * 512 + 1, 16, 16, 4 * 512 + 1, T, -4}));
    EXPECT_EQ(net[4].mem, 28);
}

TEST_F(NewnetTest, DelOutOpensTheSinks) {
    auto store = TestSupport::build_net({{1, {T, 0, 2}}, {2, {T, 2, 1}}, {3, {T, 1, 1}}},
                                        {{1, 2, 2, 1}, {1, 2, 3, 1, true}, {1, 1, 2, 2}}, 0);
    Caeconst::Tnetmain& net = *store;
    Newnet::Del_out(net, *net[1].p, 2);
    EXPECT_EQ((*net[2].p)[1], 0);
    EXPECT_EQ((*net[3].p)[1], 0);
    EXPECT_EQ((*net[2].p)[2], 1 * 512 + 1);
    EXPECT_EQ(TestSupport::check_two_way(net, 3), "");
    Tnetline before = *net[1].p;
    Newnet::Del_out(net, *net[1].p, 2);  // no sinks: nothing changes
    EXPECT_EQ(*net[1].p, before);
}

TEST_F(NewnetTest, DeleteAdjustSignalRenumbersHigherIdsAndMovesNames) {
    const std::string dir = TestSupport::make_temp_dir("delsig");
    auto& names = Getsig::state.idhelp;
    ASSERT_EQ(names.rewrite(dir + "/d.idh"), 0);
    // The literals are split because a hex escape takes in every hex digit that follows: "\x05a"
    // would be the single character 0x5A.
    const char* list[] = {"AN2", "\x05" "a", "\x05" "b", "\x05" "c"};
    for (int k = 0; k < 4; ++k) names.write(k, {list[k], 1});
    Caeconst::Tnetmain net;
    set_line(net, 1, {0, 1 * 512 + 1, (25 << 16) + 1, -4});
    set_line(net, 2, {0, 2 * 512 + 1, 2, -4});
    set_line(net, 3, {0, 3 * 512 + 1, 3, -2, 3 * 512 + 2, 3, -4});
    set_line(net, 4, {0, 4 * 512 + 1, 4, -4});
    Newnet::state.endnetindex = 4;
    Console::Capture cap;
    // Signal number n belongs to record n - 1, so removing 2 drops "a". Higher numbers fall by one
    // and their records move down; the file is not shortened, which leaves "c" in the last two
    // records.
    Newnet::Delete_adjust_Signal(net, 2);
    EXPECT_EQ(cap.text(), std::string("\x05" "a") + std::string(10, ' ') + "\r");
    EXPECT_EQ((*net[1].p)[2], (25 << 16) + 1);
    EXPECT_EQ((*net[2].p)[2], 2);
    EXPECT_EQ((*net[3].p)[2], 2);
    EXPECT_EQ((*net[3].p)[5], 3);  // later groups keep their word
    EXPECT_EQ((*net[4].p)[2], 3);
    Caeconst::IDkomp rec;
    std::vector<std::string> got;
    for (int k = 0; k < names.filesize(); ++k) {
        names.read(k, rec);
        got.push_back(rec.name);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"AN2", "\x05" "b", "\x05" "c", "\x05" "c"}));
    Getsig::TIdFile reread;
    ASSERT_EQ(reread.reset(dir + "/d.idh", true), 0);
    reread.read(1, rec);
    EXPECT_EQ(rec.name, "\x05" "b");
}

TEST_F(NewnetTest, WriteOutTurnsLineEndPairsIntoLineFeeds) {
    Console::Capture cap;
    Newnet::Write_out("a\r\nb\n\rc\n");
    EXPECT_EQ(cap.text(), "a\nb\nc\n");
    Newnet::state.quiet = true;
    Newnet::Write_out("hidden");
    EXPECT_EQ(cap.text(), "a\nb\nc\n");
}

}  // namespace
