/*
 * Edits small netlists built in memory and checks the words of the lines touched and the agreement
 * between both directions of a connection. A connection is stored twice, as an input word in the
 * reading line and as a sink entry in the group of the driving output, so an edit has to change
 * both. Each word combines a line and a pin or output as line * 512 + number. Some edits leave
 * part of the cleanup to their caller, and those tests do it themselves before asking for the
 * invariant.
 */
#include "netlist/netline_edit.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/console.h"
#include "support/netlist_fixture.h"
#include "support/netlist_invariant.h"
#include "support/netlist_state.h"
#include "support/run_tarnu.h"

namespace {

using Caeconst::Tnetline;
using TestSupport::Conn;
using TestSupport::LineDesc;
constexpr int32_t T = 25 << 16;  // a generic cell
// Constant 1 is this word with the sign bit set, so inverting a constant and inverting a reference
// are the same toggle.
constexpr int32_t C0 = 16;
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);
constexpr int32_t INV = static_cast<int32_t>(0x80000000u);
// Type words with the sign bit set keep the table row in the low bits, unlike T, which has it in
// the upper 16.
constexpr int32_t OR = static_cast<int32_t>(0x80000001u);   // primitive OR
constexpr int32_t AN = static_cast<int32_t>(0x80000002u);   // primitive AN
constexpr int32_t EXO = static_cast<int32_t>(0x80000003u);  // primitive EXO

// Holds the store under edit; the line counters that go with it live in the global Newnet::state.
struct EditTest : TestSupport::NetlistTest {
    Caeconst::TPnetmain store;
    Caeconst::Tnetmain& net() { return *store; }
    // Looks the line up at each call, so it follows what an edit moved; the line must exist,
    // because the pointer is dereferenced.
    Tnetline& nl(int32_t L) { return *net()[L].p; }
    // An empty string means that input words and sink entries agree on the lines up to
    // endnetindex.
    std::string invariant() { return TestSupport::check_two_way(net(), Newnet::state.endnetindex); }

    // 1 and 2 drive gate 3, which drives 4 and (inverted) 5; 4 drives 5 and the port 6.
    void base() {
        // Each line is given as type word, inputs and outputs, and each connection as driver,
        // output, reader, pin and an optional inversion. Driver 0 stands for the constant 1, so
        // input 3 of gate 3 holds C1. The last argument is the first signal line, here the port 6.
        store = TestSupport::build_net(
            {{1, {T, 0, 2}}, {2, {T, 0, 1}}, {3, {T, 3, 1}}, {4, {T, 2, 1}}, {5, {T, 2, 1}}, {6, {3, 1, 1}}},
            {{1, 1, 3, 1}, {2, 1, 3, 2, true}, {0, 1, 3, 3}, {3, 1, 4, 1}, {1, 2, 4, 2}, {4, 1, 5, 1},
             {3, 1, 5, 2, true}, {4, 1, 6, 1}},
            6);
        ASSERT_EQ(invariant(), "");
    }
};

TEST_F(EditTest, TypeDecoding) {
    int32_t kind = -1;
    EXPECT_EQ(Reduce::TabIndex((47 << 16) + 12, kind), 47);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(Reduce::TabIndex(static_cast<int32_t>(0x80000007u), kind), 7);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(Reduce::TabIndex(static_cast<int32_t>(0xC0001041u), kind), 0x1041);
    EXPECT_EQ(kind, 2);
    base();
    int32_t value = -1;
    Reduce::Get_Type(net(), 6, value, kind);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(kind, 0);
    Reduce::Get_Type(net(), 77, value, kind);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(Reduce::Search_Repl_index("dltrs"), 12);
    EXPECT_EQ(Reduce::Search_Repl_index("nothing"), 0);
    EXPECT_FALSE(Reduce::check_comb_loop(net(), 3));
    nl(3)[3] = 3 * 512 + 1;
    EXPECT_TRUE(Reduce::check_comb_loop(net(), 3));
}

TEST_F(EditTest, InsertPinrefAppendsTheFanoutEntry) {
    base();
    Newnet::Insert_inputs(net(), 5, 1);
    Reduce::Insert_Pinref(net(), nl(5), 3, 1 * 512 + 2);
    EXPECT_EQ(invariant(), "");
    int32_t count = 0;
    // Gives the index of the word that closes the group of output 2, so the word before it is the
    // last sink.
    int32_t end = Newnet::Search_end_output(nl(1), 2, count);
    EXPECT_EQ(nl(1)[end - 1], 5 * 512 + 3);
    Newnet::Insert_inputs(net(), 6, 1);
    Reduce::Insert_Pinref_net(net(), 6, 2, (3 * 512 + 1) | INV);
    Reduce::Insert_Pinref_net(net(), 6, 2, C1);  // constants need no bookkeeping ...
    EXPECT_NE(invariant(), "");                  // ... so the old entry is now stale
}

TEST_F(EditTest, DeleteInputRenumbersLaterSlots) {
    base();
    Reduce::Delete_input(net(), nl(3), 1);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(3)[0], 2);
    EXPECT_EQ(nl(3)[1], (2 * 512 + 1) | INV);
    EXPECT_EQ(nl(3)[2], C1);
    Reduce::Delete_input(net(), nl(3), 2);  // last slot: only the count falls
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(3)[0], 1);
    Tnetline before = nl(2);
    Reduce::Delete_input_ref(net(), nl(4), 2);  // entry absent after this: a second call is a no-op
    Reduce::Delete_input_ref(net(), nl(4), 2);
    EXPECT_EQ(nl(2), before);
}

TEST_F(EditTest, MovePinrefVariants) {
    base();
    Tnetline before3 = nl(3);
    // Source and target are the same pin here; clearing the source after the copy would lose the
    // connection.
    Reduce::Move_Pinref(net(), nl(3), 1, nl(3), 1);
    Reduce::Change_Pinref(net(), nl(3), 1, nl(3), 1);
    EXPECT_EQ(nl(3), before3);
    Newnet::Insert_inputs(net(), 5, 2);
    // The inversion travels with the reference, and the slot left behind reads 0, which is open.
    Reduce::Move_Pinref(net(), nl(3), 2, nl(5), 3);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(3)[2], 0);
    EXPECT_EQ(nl(5)[3], (2 * 512 + 1) | INV);
    Reduce::Move_Pinref(net(), nl(3), 3, nl(5), 4);  // a constant moves without bookkeeping
    EXPECT_EQ(nl(5)[4], C1);
    Reduce::Move_Pinref_noself(net(), nl(4), 2, nl(3), 2);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(3)[2], 1 * 512 + 2);
}

TEST_F(EditTest, AddPinrefRegistersASecondSinkBeforeTheFirst) {
    base();
    Newnet::Insert_inputs(net(), 5, 1);
    // Changes only the sink list of the driver, output 1 of gate 3; the input word is the caller's
    // to write, as the next line does.
    Reduce::Add_Pinref(net(), nl(4), 1, nl(5), 3);
    nl(5)[3] = nl(4)[1];
    EXPECT_EQ(invariant(), "");
    // An output group is a header at h, a second word and then the sinks, so h + 2 is the first
    // sink.
    int32_t h = Newnet::Search_output(nl(3), 1);
    EXPECT_EQ(nl(3)[h + 2], 5 * 512 + 3);
    EXPECT_EQ(nl(3)[h + 3], 4 * 512 + 1);
}

TEST_F(EditTest, MissingFanoutEntryStops) {
    base();
    int32_t h = Newnet::Search_output(nl(1), 1);
    Newnet::l_del(nl(1), h + 2);  // break the bookkeeping of 3/1
    Console::Capture cap;
    // The entry for a pin is looked up at its driver; finding none means the store is
    // inconsistent, and the run stops.
    EXPECT_THROW(Reduce::Change_Pinref(net(), nl(3), 1, nl(3), 2), Caeconst::Stop);
    EXPECT_NE(cap.text().find("\nFATAL ERROR: Output Referenz for Pin 1 at Component 1 not found!\n"),
              std::string::npos);
    EXPECT_THROW(Reduce::Exchange_Pins(net(), 3, 1, 2), Caeconst::Stop);
    EXPECT_NE(cap.text().find("FATAL ERROR: Output Reference not found!"), std::string::npos);
}

TEST_F(EditTest, ExchangePins) {
    base();
    Reduce::Exchange_Pins(net(), 3, 1, 3);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(3)[1], C1);
    EXPECT_EQ(nl(3)[3], 1 * 512 + 1);
    // two slots fed by one output
    store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {T, 2, 1}}}, {{1, 1, 2, 1}, {1, 1, 2, 2, true}}, 0);
    // Both entries sit in the same group and name the same line, so renaming 2/1 to 2/2 and then
    // 2/2 to 2/1 could hit the wrong one. The inversion must end up on slot 1.
    Reduce::Exchange_Pins(net(), 2, 1, 2);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(2)[1], (1 * 512 + 1) | INV);
}

TEST_F(EditTest, MultiplexerWidening) {
    store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {T, 0, 1}}, {3, {T, 0, 1}}, {4, {T, 8, 1}}},
                                   {{1, 1, 4, 1}, {2, 1, 4, 2}, {3, 1, 4, 3, true}}, 0);
    // The three inputs spread over eight: 3 goes to slot 1, 2 stays, 1 goes to slot 5, slot 6
    // becomes constant 1 and the rest constant 0. The drivers must list the moved pins under their
    // new numbers.
    Reduce::Change_in_DS2(net(), nl(4));
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(Tnetline(nl(4).begin(), nl(4).begin() + 9),
              (Tnetline{8, (3 * 512 + 1) | INV, 2 * 512 + 1, C0, C0, 1 * 512 + 1, C1, C0, C0}));
    store = TestSupport::build_net(
        {{1, {T, 0, 6}}, {4, {T, 8, 1}}},
        {{1, 1, 4, 1}, {1, 2, 4, 2}, {1, 3, 4, 3}, {1, 4, 4, 4}, {1, 5, 4, 5}, {1, 6, 4, 6}}, 0);
    // Here 3 to 6 go to slots 1 to 4, 1 to slot 5 and 2 to slot 7, while slots 6 and 8 become
    // constant 1. Sources and targets overlap, so a move must not overwrite an input still to be
    // moved.
    Reduce::Change_in_DS4(net(), nl(4));
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(Tnetline(nl(4).begin(), nl(4).begin() + 9),
              (Tnetline{8, 1 * 512 + 3, 1 * 512 + 4, 1 * 512 + 5, 1 * 512 + 6, 1 * 512 + 1, C1, 1 * 512 + 2, C1}));
}

TEST_F(EditTest, CorrectDummyInputsDropsTrailingOpenSlotsOfGates) {
    store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {OR, 4, 1}}, {3, {T, 3, 1}}, {4, {AN, 2, 1}}},
                                   {{1, 1, 2, 2}, {1, 1, 3, 1}}, 0);
    // Open slots are cut from the end back to the last connected one, so the pins that stay keep
    // their numbers. Gate 4 has no connection, so both of its slots go.
    Reduce::Correct_Dummy_Inputs(net());
    EXPECT_EQ(nl(2)[0], 2);  // open slot 1 stays, slots 3 and 4 go
    EXPECT_EQ(nl(3)[0], 3);  // not a gate of the primitive table
    EXPECT_EQ(nl(4)[0], 0);
    EXPECT_EQ(invariant(), "");
}

TEST_F(EditTest, OutputRewiring) {
    base();
    // Move_Output: 4's sinks move in front of 3's
    Reduce::Move_Output(net(), 4, 1, 3, 1);
    EXPECT_EQ(invariant(), "");
    int32_t h = Newnet::Search_output(nl(3), 1);
    // The sinks of 4 come first and 4/1 itself stays, since gate 4 still reads gate 3. Entry 5/2
    // shows no inversion: that is kept in the input word of the reader alone.
    EXPECT_EQ(Tnetline(nl(3).begin() + h + 2, nl(3).end()),
              (Tnetline{5 * 512 + 1, 6 * 512 + 1, 4 * 512 + 1, 5 * 512 + 2, -4}));
    // and behind 2's sinks, written with output number 0
    Reduce::Move_Output_append(net(), 3, 1, 2, 1, 1);
    EXPECT_EQ(invariant(), "");
    // The invariant accepts output number 0 in these references; Korr_Output_refs below replaces
    // it with the number 1.
    EXPECT_EQ(nl(5)[1], 2 * 512 + 0);
    EXPECT_EQ(nl(5)[2], (2 * 512 + 0) | INV);
    h = Newnet::Search_output(nl(2), 1);
    EXPECT_EQ(nl(2)[h + 2], 3 * 512 + 2);
    EXPECT_EQ(nl(2)[h + 3], 5 * 512 + 1);
    Reduce::Korr_Output_refs(net(), nl(2));
    EXPECT_EQ(nl(5)[1], 2 * 512 + 1);
}

TEST_F(EditTest, MoveOutputWithinOneLine) {
    store = TestSupport::build_net({{1, {T, 0, 2}}, {2, {T, 2, 1}}, {3, {T, 1, 1}}},
                                   {{1, 1, 2, 1}, {1, 2, 2, 2}, {1, 2, 3, 1}}, 0);
    Reduce::Move_Output(net(), 1, 2, 1, 1);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(1), (Tnetline{0, 513, T, 2 * 512 + 2, 3 * 512 + 1, 2 * 512 + 1, -2, 514, T, -4}));
    Reduce::Move_Output(net(), 1, 1, 1, 2);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(1), (Tnetline{0, 513, T, -2, 514, T, 2 * 512 + 2, 3 * 512 + 1, 2 * 512 + 1, -4}));
}

TEST_F(EditTest, ExchangeOutputsAndMove2Ref) {
    store = TestSupport::build_net({{1, {T, 0, 3}}, {2, {T, 3, 1}}, {3, {T, 1, 1}}},
                                   {{1, 1, 2, 1}, {1, 3, 2, 2, true}, {1, 3, 3, 1}, {1, 2, 2, 3}}, 0);
    Reduce::Exchange_Outputs(net(), 1, 3, 1);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(2)[1], 1 * 512 + 3);
    EXPECT_EQ(nl(2)[2], (1 * 512 + 1) | INV);
    store = TestSupport::build_net({{1, {T, 0, 2}}, {2, {T, 2, 1}}}, {{1, 1, 2, 1}, {1, 2, 2, 2, true}}, 0);
    int32_t c = 0;
    // The sinks of output 2 go to output 1 with their inversion toggled, and output 2 is removed;
    // the counter rises by one.
    Reduce::Move_2_ref(net(), 1, c);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(2)[2], 1 * 512 + 1);  // inversion toggled
    EXPECT_EQ(Newnet::Cnt_out(&nl(1)), 1);
    store = TestSupport::build_net({{1, {T, 0, 2}}, {2, {T, 1, 1}}}, {{1, 1, 2, 1}}, 0);
    Reduce::Move_2_ref(net(), 1, c);
    EXPECT_EQ(c, 1);  // no sink on output 2: counter unchanged
    // Output 2 is removed here too, although it had no sink to move.
    EXPECT_EQ(nl(1), (Tnetline{0, 513, T, 2 * 512 + 1, -4}));
}

TEST_F(EditTest, InvertAndConstantOutputs) {
    base();
    Reduce::Invert_Output(net(), nl(3), 1);
    EXPECT_EQ(nl(4)[1], (3 * 512 + 1) | INV);
    EXPECT_EQ(nl(5)[2], 3 * 512 + 1);
    EXPECT_EQ(invariant(), "");
    Reduce::Set_output_const(net(), 3, C0);
    EXPECT_EQ(nl(4)[1], C1);  // inverted sink gets the other constant
    EXPECT_EQ(nl(5)[2], C0);
    Reduce::Set_output_const(net(), 4, C1);
    EXPECT_EQ(nl(5)[1], C1);
}

TEST_F(EditTest, DeleteOutReportsADriverWithoutLiveSinks) {
    const std::string dir = TestSupport::make_temp_dir("delout");
    ASSERT_EQ(Getsig::state.idhelp.rewrite(dir + "/x.idh"), 0);
    Getsig::state.idhelp.write(0, {"AN2", 1});
    Getsig::state.idhelp.write(1, {"\x06" "internal", 1});
    Getsig::state.idhelp.write(2, {"\x05" "port", 0});
    store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {T, 1, 1}}, {5, {2, 1, 1}}, {6, {3, 1, 1}}},
                                   {{1, 1, 2, 1}, {1, 1, 5, 1}}, 5);
    int32_t R = -1;
    Reduce::Delete_out(net(), 1, 2 * 512 + 1, R);
    EXPECT_EQ(R, 1);  // only an internal signal line is left
    EXPECT_EQ(net().netline(5), nullptr);
    store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {T, 1, 1}}, {6, {3, 1, 1}}}, {{1, 1, 2, 1}, {1, 1, 6, 1}}, 5);
    Reduce::Delete_out(net(), 1, 2 * 512 + 1, R);
    EXPECT_EQ(R, 0);  // a port is a live sink
    EXPECT_NE(net().netline(6), nullptr);
}

TEST_F(EditTest, DeChainConnectsTheDriverToTheSinks) {
    base();
    Reduce::DeChain(net(), 1, 4, false);  // bypass 4: 3 drives 5 and 6
    Newnet::Del_net_line(net(), 4);
    // 4's other input (1/2) still lists 4: remove it the way callers do
    int32_t h = Newnet::Search_output(nl(1), 2);
    Newnet::l_del(nl(1), h + 2);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(5)[1], 3 * 512 + 1);
    EXPECT_EQ(nl(6)[1], 3 * 512 + 1);
    h = Newnet::Search_output(nl(3), 1);
    EXPECT_EQ(Tnetline(nl(3).begin() + h + 2, nl(3).end()), (Tnetline{5 * 512 + 1, 6 * 512 + 1, 5 * 512 + 2, -4}));
}

// Whole groups move at once: the entries keep their order and land where
// the entry they replace stood, or at the start or end of the other group.
TEST_F(EditTest, GroupMovesKeepTheEntryOrder) {
    // Copies the sinks of output 1, from h + 2 up to the closing -4. Dropping just that last word
    // is right only while output 1 is the last group of the line, as it is for the lines built
    // here.
    auto group = [&](int32_t L) {
        const int32_t h = Newnet::Search_output(nl(L), 1);
        return Tnetline(nl(L).begin() + h + 2, nl(L).end() - 1);
    };
    store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {T, 1, 1}}, {3, {T, 1, 1}}, {4, {T, 1, 1}}, {5, {T, 1, 1}},
                                    {6, {T, 1, 1}}, {7, {T, 1, 1}}, {8, {T, 0, 1}}, {9, {T, 1, 1}}},
                                   {{1, 1, 2, 1}, {1, 1, 3, 1}, {1, 1, 4, 1}, {3, 1, 5, 1}, {3, 1, 6, 1, true},
                                    {3, 1, 7, 1}, {8, 1, 9, 1}},
                                   0);
    Reduce::DeChain(net(), 1, 3, true);  // 3 bypassed, inverting: its sinks take its place in 1's list
    Newnet::Del_net_line(net(), 3);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(group(1), (Tnetline{2 * 512 + 1, 5 * 512 + 1, 6 * 512 + 1, 7 * 512 + 1, 4 * 512 + 1}));
    EXPECT_EQ(nl(5)[1], (1 * 512 + 1) | INV);
    EXPECT_EQ(nl(6)[1], 1 * 512 + 1);
    Reduce::Move_Output_append(net(), 1, 1, 8, 1, 0);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(group(8), (Tnetline{9 * 512 + 1, 2 * 512 + 1, 5 * 512 + 1, 6 * 512 + 1, 7 * 512 + 1, 4 * 512 + 1}));
    EXPECT_EQ(group(1), Tnetline{});
    Reduce::Move_Output(net(), 8, 1, 1, 1);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(group(1), (Tnetline{9 * 512 + 1, 2 * 512 + 1, 5 * 512 + 1, 6 * 512 + 1, 7 * 512 + 1, 4 * 512 + 1}));
    Newnet::Del_out(net(), nl(1), 1);
    EXPECT_EQ(group(1), Tnetline{});
    for (int32_t L : {2, 4, 5, 6, 7, 9}) EXPECT_EQ(nl(L)[1], 0) << "line " << L;
    EXPECT_EQ(invariant(), "");
}

TEST_F(EditTest, DeChainWithInversionAndConstants) {
    store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {T, 1, 1}}, {3, {T, 1, 1}}, {4, {T, 1, 1}}},
                                   {{1, 1, 2, 1, true}, {2, 1, 3, 1, true}, {2, 1, 4, 1}}, 0);
    Reduce::Del_comp_in1(net(), 2);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(3)[1], 1 * 512 + 1);  // two inversions cancel
    EXPECT_EQ(nl(4)[1], (1 * 512 + 1) | INV);
    store = TestSupport::build_net({{2, {T, 1, 1}}, {3, {T, 1, 1}}}, {{0, 1, 2, 1}, {2, 1, 3, 1}}, 0);
    Reduce::DeChain_out_KPE(net(), 1, 1, 2, true);
    EXPECT_EQ(nl(3)[1], C0);  // constant 1, inverted once more
    EXPECT_EQ(Newnet::Cnt_out(&nl(2)), 1);
    int32_t count = -1;
    Newnet::Search_end_output(nl(2), 1, count);
    EXPECT_EQ(count, 0);

    // an open input reads 0: through an inverter it is the constant 1, read
    // inverted once more it stays open (never an inverted reference to no line)
    store = TestSupport::build_net({{2, {T, 1, 1}}, {3, {T, 1, 1}}, {4, {T, 1, 1}}}, {{2, 1, 3, 1}, {2, 1, 4, 1, true}}, 0);
    ASSERT_EQ(nl(2)[1], 0);
    Reduce::DeChain_out_KPE(net(), 1, 1, 2, true);
    EXPECT_EQ(nl(3)[1], C1);
    EXPECT_EQ(nl(4)[1], 0);
}

TEST_F(EditTest, DelCompConst) {
    base();
    Reduce::Del_Comp_const(net(), 4, C0);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(net().netline(4), nullptr);
    EXPECT_EQ(nl(5)[1], C0);
    EXPECT_EQ(nl(6)[1], C0);
}

TEST_F(EditTest, MergeRepeatedAndComplementaryInputs) {
    struct Case {
        // g names the operation a second time: 1 for OR, 2 for AN, 3 for EXO.
        int32_t type, g;
        std::vector<Conn> in;
        int32_t sink_gets;  // 0: the gate stays
        int32_t inputs_left;
    };
    const int32_t x = 1 * 512 + 1;
    const int32_t y = 2 * 512 + 1;
    // In order: x and not x is 0, x xor x is 0, x xor not x is 1, x or not x is 1; x or x or y
    // only drops the repeat and keeps two inputs; x and x is x.
    const Case cases[] = {
        {AN, 2, {{1, 1, 3, 1}, {1, 1, 3, 2, true}}, C0, 0},
        {EXO, 3, {{1, 1, 3, 1}, {1, 1, 3, 2}}, C0, 0},
        {EXO, 3, {{1, 1, 3, 1}, {1, 1, 3, 2, true}}, C1, 0},
        {OR, 1, {{1, 1, 3, 1}, {1, 1, 3, 2, true}}, C1, 0},
        {OR, 1, {{1, 1, 3, 1}, {1, 1, 3, 2}, {2, 1, 3, 3}}, 0, 2},
        {AN, 2, {{1, 1, 3, 1}, {1, 1, 3, 2}}, x, 0},
        // x xor y xor not x: the gate becomes a wire from y, inverted
        {EXO, 3, {{1, 1, 3, 1}, {2, 1, 3, 2}, {1, 1, 3, 3, true}}, y | INV, 0},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        std::vector<Conn> conns = k.in;
        conns.push_back({3, 1, 4, 1});
        store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {T, 0, 1}}, {3, {k.type, static_cast<int32_t>(k.in.size()), 1}},
                                        {4, {T, 1, 1}}},
                                       conns, 0);
        int32_t ri = 0;
        int32_t rc = 0;
        Console::Capture cap;
        Reduce::Merge_AND_OR_EXO(net(), 3, k.g, ri, rc);
        EXPECT_EQ(invariant(), "") << c;
        if (k.sink_gets != 0) {
            EXPECT_EQ(net().netline(3), nullptr) << c;
            EXPECT_EQ(nl(4)[1], k.sink_gets) << c;
            // rc counts removed components, so it stays 0 when the gate survives.
            EXPECT_EQ(rc, 1) << c;
            EXPECT_EQ(cap.text(), "Component 3 deleted.\n") << c;
        } else {
            ASSERT_NE(net().netline(3), nullptr) << c;
            EXPECT_EQ(nl(3)[0], k.inputs_left) << c;
            EXPECT_EQ(rc, 0) << c;
        }
    }
}

TEST_F(EditTest, MergeGateTakesTheAbsorbedGatesInputs) {
    // gate 3 (inputs 1, 2) feeds gate 4 (inputs 3, 5)
    store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {T, 0, 1}}, {3, {OR, 2, 1}}, {4, {OR, 2, 1}}, {5, {T, 0, 1}}},
                                   {{1, 1, 3, 1}, {2, 1, 3, 2}, {3, 1, 4, 1}, {5, 1, 4, 2}}, 0);
    Reduce::MergeGate(net(), 3, 4);
    EXPECT_EQ(Tnetline(nl(4).begin(), nl(4).begin() + 4), (Tnetline{3, 1 * 512 + 1, 5 * 512 + 1, 2 * 512 + 1}));
    // the caller removes the absorbed gate
    for (int32_t k = 1; k <= nl(3)[0]; ++k) Reduce::Delete_input_ref(net(), nl(3), k);
    Newnet::Del_net_line(net(), 3);
    EXPECT_EQ(invariant(), "");
}

// A loop of two gates: the absorbed gate reads the gate it is merged into,
// which then reads its own output; that input keeps its fan-out entry.
TEST_F(EditTest, MergeGateKeepsALoopThroughTheSink) {
    // gate 3 (inputs 1 and gate 4) feeds gate 4 (inputs 3, 5)
    store = TestSupport::build_net({{1, {T, 0, 1}}, {3, {OR, 2, 1}}, {4, {OR, 2, 1}}, {5, {T, 0, 1}}},
                                   {{1, 1, 3, 1}, {4, 1, 3, 2}, {3, 1, 4, 1}, {5, 1, 4, 2}}, 0);
    Reduce::MergeGate(net(), 3, 4);
    EXPECT_EQ(Tnetline(nl(4).begin(), nl(4).begin() + 4), (Tnetline{3, 1 * 512 + 1, 5 * 512 + 1, 4 * 512 + 1}));
    // Input 2 of gate 3 is fed by gate 4, so this takes 3/2 out of gate 4's list and must leave
    // the new entry 4/3 there.
    for (int32_t k = 1; k <= nl(3)[0]; ++k) Reduce::Delete_input_ref(net(), nl(3), k);
    Newnet::Del_net_line(net(), 3);
    EXPECT_EQ(invariant(), "");
}

TEST_F(EditTest, DuplicateComponentRegistersTheCopysInputs) {
    base();
    const int32_t N = Reduce::Duplicate_component(net(), 4, 1, 0, 0);
    EXPECT_EQ(N, 6);  // no free component line: 100 lines were opened at 6
    EXPECT_EQ(Newnet::state.firstsignetindex, 106);
    EXPECT_EQ(nl(N)[0], 2);
    EXPECT_EQ(nl(N)[1], 3 * 512 + 1);
    EXPECT_EQ(nl(N)[3], N * 512 + 1);
    // the copy's outputs still list the original's sinks; the caller clears them
    int32_t h = Newnet::Search_output(nl(N), 1);
    while (nl(N)[h + 2] != -4) Newnet::l_del(nl(N), h + 2);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(nl(106)[1], 4 * 512 + 1);  // the port moved up by 100
}

TEST_F(EditTest, InsertNetlineComponent) {
    base();
    Newnet::Del_net_line(net(), 2);
    nl(3)[2] = 0;
    EXPECT_EQ(Reduce::insert_netline_component(net(), "dlt", 1, 2), 0);  // case must match exactly
    const int32_t L = Reduce::insert_netline_component(net(), "DLT", 2, 2);
    EXPECT_EQ(L, 2);
    EXPECT_EQ(nl(2), (Tnetline{2, 0, 0, 2 * 512, static_cast<int32_t>(0x80000008u), 0, 0, -4}));
}

TEST_F(EditTest, GetBlankNetlineSearchesDownThenUp) {
    store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {T, 0, 1}}, {3, {T, 0, 1}}, {4, {T, 0, 1}}, {7, {T, 0, 1}},
                                    {10, {3, 0, 1}}},
                                   {}, 10);
    EXPECT_EQ(Reduce::get_blank_netline(net(), 6), 5);
    EXPECT_EQ(Reduce::get_blank_netline(net(), 9), 8);
    EXPECT_EQ(Reduce::get_blank_netline(net(), 2), 5);
    EXPECT_EQ(Reduce::get_blank_netline(net(), 10), 110 - 100);  // at a signal line: 100 new lines
    EXPECT_EQ(Newnet::state.firstsignetindex, 110);
    EXPECT_EQ(Newnet::state.endnetindex, 110);
}

// Many lines, freed and taken in turns: each search starts low and must pick
// the line a walk up from there picks (a debug build checks every search
// against that walk as well).
TEST_F(EditTest, GetBlankNetlineOnALargeStoreTakesTheLowestFreeLine) {
    std::map<int32_t, LineDesc> lines;
    for (int32_t l = 1; l <= 3000; ++l) lines[l] = {T, 0, 1};
    lines[3001] = {3, 0, 1};
    store = TestSupport::build_net(lines, {}, 3001);
    std::set<int32_t> free_lines;
    for (int32_t l = 2900; l >= 100; l -= 280) {
        Newnet::Del_net_line(net(), l);
        free_lines.insert(l);
    }
    for (int round = 0; round < 4; ++round) {
        const int32_t L = Reduce::get_blank_netline(net(), 1);
        ASSERT_EQ(L, *free_lines.begin());
        // The search finds a line but does not reserve it, so it is filled here; the rounds then
        // take 100, 380, 660 and 940.
        TestSupport::set_line(net(), L, {0, L * 512 + 1, T, -4});
        free_lines.erase(L);
    }
    EXPECT_EQ(Reduce::get_blank_netline(net(), 1800), 2060);  // the first free line above a line in use
    Newnet::Del_net_line(net(), 1798);
    Newnet::Del_net_line(net(), 1799);
    free_lines.insert({1798, 1799});
    EXPECT_EQ(Reduce::get_blank_netline(net(), 1799), 1798);  // the lowest of the free run holding it
    for (int32_t L : free_lines) TestSupport::set_line(net(), L, {0, L * 512 + 1, T, -4});
    EXPECT_EQ(Reduce::get_blank_netline(net(), 1), 3001);  // none left: 100 new lines
    EXPECT_EQ(Reduce::get_blank_netline(net(), 2999), 3001);
}

TEST_F(EditTest, InsertBlankNetlineRenumbersSignalReferences) {
    store = TestSupport::build_net({{1, {T, 1, 1}}, {2, {T, 2, 1}}, {50, {3, 0, 2}}, {51, {4, 1, 1}}},
                                   {{50, 2, 1, 1, true}, {50, 1, 2, 1}, {1, 1, 51, 1}, {0, 1, 2, 2}}, 50);
    Tnetline old50 = nl(50);
    EXPECT_EQ(Reduce::insert_blank_netline(net(), 100), 50);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(net().netline(50), nullptr);
    // The line number goes from 50 to 150, while the output number and the inversion stay.
    EXPECT_EQ(nl(1)[1], (150 * 512 + 2) | INV);
    EXPECT_EQ(nl(2)[1], 150 * 512 + 1);
    EXPECT_EQ(nl(2)[2], C1);
    EXPECT_EQ(nl(150)[2], old50[2]);  // second words stay
    EXPECT_EQ(nl(150)[1], 150 * 512 + 1);
    EXPECT_EQ(Newnet::state.endnetindex, 151);
    EXPECT_EQ(Newnet::state.firstsignetindex, 150);
}

TEST_F(EditTest, InsertBlankNetlineWithoutSignalLinesKeepsEveryLine) {
    store = TestSupport::build_net({{1, {T, 0, 1}}, {2, {T, 1, 1}}}, {{1, 1, 2, 1}}, 0);
    // With no signal line to move, the 100 lines are added behind the last one, as 3 to 102.
    EXPECT_EQ(Reduce::insert_blank_netline(net(), 100), 3);
    EXPECT_EQ(nl(2)[1], 1 * 512 + 1);
    EXPECT_EQ(Newnet::state.endnetindex, 102);
    EXPECT_EQ(Reduce::get_blank_netline(net(), 1), 3);
}

TEST_F(EditTest, LineLimitStops) {
    store = TestSupport::build_net({{1, {T, 0, 1}}}, {}, 0);
    // Only the counter is raised; adding 100 lines would then end 50 past the limit.
    Newnet::state.endnetindex = Caeconst::max_line - 50;
    Console::Capture cap;
    EXPECT_THROW(Reduce::insert_blank_netline(net(), 100), Caeconst::Stop);
    EXPECT_NE(cap.text().find("FATAL ERROR: "), std::string::npos);
}

}  // namespace
