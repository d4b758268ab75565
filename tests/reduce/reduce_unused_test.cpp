// Removal of unused components, buffers and inverters.
#include "reduce/reduce_unused.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/console.h"
#include "common/getsig.h"
#include "convert/_lib_x_convert.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "support/netlist_fixture.h"
#include "support/netlist_invariant.h"
#include "support/netlist_state.h"
#include "support/run_tarnu.h"

namespace {

using TestSupport::build_net;
using TestSupport::Conn;
using TestSupport::LineDesc;
using TestSupport::NetlistTest;

// Type words of rows of the Vivado converter table.
constexpr int32_t lut1 = 38 << 16;  // V_LUT1
// The table row sits in the upper 16 bits of the type word. Calls that take bare row numbers, such
// as the exemption list {26} below, mean the same row without the shift.
constexpr int32_t buf = 26 << 16;   // V_BUF
constexpr int32_t inv = 27 << 16;   // V_INV
constexpr int32_t and2 = 76 << 16;  // AND
constexpr int32_t port = 5;         // a port's name record

const Libconst::TLib& vivado() {
    return Lib_x_convert::primitive_table(Lib_x_convert::T_lib_type::Vivado);
}

// Runs the removal first for buffers alone and then with inverters included, checking how the
// sinks of a removed inverter are rewired to its driver.
TEST_F(NetlistTest, InvertersHandTheirSinksOverInverted) {
    // 1 drives inverter 2, which feeds AND 4 twice (once inverted); inverter 3
    // is driven by constant 0 and feeds input 1 of AND 5; buffer 6 has no sink.
    auto net = build_net({{1, {lut1, 0}}, {2, {inv, 1}}, {3, {inv, 1}}, {4, {and2, 2}}, {5, {and2, 2}},
                          {6, {buf, 1}}, {7, {port, 0}}},
                         {{1, 1, 2, 1}, {2, 1, 4, 1}, {2, 1, 4, 2, true}, {0, 0, 3, 1}, {3, 1, 5, 1},
                          {7, 1, 5, 2}, {1, 1, 6, 1}},
                         7);
    int32_t count = 0;
    Reduce::Delete_Buffer_Inv(*net, count, false, vivado());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(net->netline(6), nullptr);
    // The count is carried on and not restarted: the buffer from the first call plus inverters 2
    // and 3 make 3.
    Reduce::Delete_Buffer_Inv(*net, count, true, vivado());
    EXPECT_EQ(count, 3);
    EXPECT_EQ(net->netline(2), nullptr);
    EXPECT_EQ(net->netline(3), nullptr);
    EXPECT_EQ((*net->netline(4))[1], static_cast<int32_t>(0x80000000u | (1 * 512 + 1)));
    EXPECT_EQ((*net->netline(4))[2], 1 * 512 + 1);
    // Inverter 3 had constant 0 at its input, so its sink receives constant 1 directly.
    EXPECT_EQ((*net->netline(5))[1], Newnet::const1);
    EXPECT_EQ(TestSupport::check_two_way(*net, Newnet::state.endnetindex), "");
}

TEST_F(NetlistTest, APrimitiveWhoseRowNumberNamesABufferStays) {
    // line 1 is a replacement-table primitive of row 26, the number of the library's buffer row
    const auto prim26 = static_cast<int32_t>(0x80000000u | 26u);
    auto net = build_net({{1, {prim26, 1}}, {2, {and2, 2}}, {3, {port, 0}}, {4, {port, 0}}},
                         {{3, 1, 1, 1}, {1, 1, 2, 1}, {4, 1, 2, 2}}, 3);
    int32_t count = 0;
    Reduce::Delete_Buffer_Inv(*net, count, false, vivado());
    EXPECT_EQ(count, 0);
    EXPECT_NE(net->netline(1), nullptr);
    EXPECT_EQ(TestSupport::check_two_way(*net, Newnet::state.endnetindex), "");
}

TEST_F(NetlistTest, SinklessComponentsGoPassByPass) {
    // 1 -> 2 -> 3 is a dead cone; 4 has two unconnected outputs; 5 is exempt;
    // input port 8 feeds nothing; input port 7 feeds 1.
    auto net = build_net({{1, {lut1, 1}}, {2, {lut1, 1}}, {3, {lut1, 1}}, {4, {and2, 1, 2}}, {5, {buf, 1}},
                          {7, {port, 0}}, {8, {port, 0}}},
                         {{7, 1, 1, 1}, {1, 1, 2, 1}, {2, 1, 3, 1}, {7, 1, 4, 1}, {7, 1, 5, 1}}, 7);
    int32_t total = 0;
    // Removing a component can leave its driver without sinks, so passes are repeated until one
    // removes nothing. n starts at 1 just to enter the loop and is cleared before each pass.
    for (int32_t n = 1; n > 0;) {
        n = 0;
        Reduce::Delete_NoOut_Except(*net, {26}, n);
        total += n;
    }
    EXPECT_EQ(total, 4);  // 3, 2, 1 and port 8
    for (int32_t gone : {1, 2, 3, 8}) EXPECT_EQ(net->netline(gone), nullptr) << gone;
    for (int32_t kept : {4, 5, 7}) EXPECT_NE(net->netline(kept), nullptr) << kept;
    EXPECT_EQ(TestSupport::check_two_way(*net, Newnet::state.endnetindex), "");
}

// Follows a removal through to the name records: use counts drop, the probe's record disappears
// and the type words that point behind it are renumbered.
TEST_F(NetlistTest, UnusedComponentsGoWithTheirProbes) {
    const std::string dir = TestSupport::make_temp_dir("reduce_unused");
    auto& names = Getsig::state.idhelp;
    // The removal works on this global name file, so it must be open and filled before the net is
    // reduced. Positions in it start at 0 while type words count records from 1, so write(0)
    // creates record 1.
    ASSERT_EQ(names.rewrite(dir + "/n.idh"), 0);
    // records 1 AN2 (three uses), 2 probe, 3 port, 4 KV_FREQ_CNT
    names.write(0, {"AN2", 3});
    names.write(1, {"\x06probe", 0});
    names.write(2, {"\x05y", 0});
    names.write(3, {"KV_FREQ_CNT", 1});
    // 1 feeds only probe 6; 2 feeds port 7; 3 feeds 1 (so goes in the next pass); 4 is an exception
    auto net = build_net({{1, {1, 1}}, {2, {1, 1}}, {3, {1, 0}}, {4, {4, 0}}, {6, {2, 1}}, {7, {3, 1}}},
                         {{3, 1, 1, 1}, {1, 1, 6, 1}, {2, 1, 7, 1}}, 6);
    int32_t count = 0;
    Console::Capture cap;
    Reduce::Delete_unused_except(*net, "KV_FREQ_CNT,KV_CFG_CTRL", count, true);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(net->netline(1), nullptr);
    EXPECT_EQ(net->netline(3), nullptr);
    EXPECT_EQ(net->netline(6), nullptr);
    EXPECT_NE(net->netline(2), nullptr);
    EXPECT_NE(net->netline(4), nullptr);
    // the probe's record went, the type lost a use
    Caeconst::IDkomp rec;
    names.read(0, rec);
    EXPECT_EQ(rec.name, "AN2");
    EXPECT_EQ(rec.anzahl, 1u);
    // With the probe's record removed, the records behind it have each moved down by one.
    names.read(1, rec);
    EXPECT_EQ(rec.name, "\x05y");
    names.read(2, rec);
    EXPECT_EQ(rec.name, "KV_FREQ_CNT");
    EXPECT_EQ((*net->netline(4))[2] & 0xFFFF, 3);  // renumbered after the probe's record
    EXPECT_EQ(TestSupport::check_two_way(*net, Newnet::state.endnetindex), "");
    names.close();
    std::filesystem::remove_all(dir);
}

TEST_F(NetlistTest, RemovingAComponentThatFeedsAPortIsNoSuccess) {
    const std::string dir = TestSupport::make_temp_dir("reduce_unused_port");
    auto& names = Getsig::state.idhelp;
    ASSERT_EQ(names.rewrite(dir + "/n.idh"), 0);
    names.write(0, {"AN2", 1});
    names.write(1, {"\x05y", 0});
    auto net = build_net({{1, {1, 1}}, {6, {2, 1}}}, {{1, 1, 6, 1}}, 6);
    // The stop carries the current phase as its code, so the phase is set first to give the
    // handler a known value to compare.
    Caeconst::set_phase(Caeconst::phase_map);
    Caeconst::IDkomp rec;
    Console::Capture cap;
    try {
        Reduce::Delete_unused_comp(*net, 1, rec, true);
        // Reached only if the call returns normally, which would mean the port was accepted as a
        // probe.
        ADD_FAILURE() << "no stop";
    } catch (const Caeconst::Stop& stop) {
        EXPECT_EQ(stop.code, Caeconst::phase_map);
    }
    EXPECT_NE(cap.text().find("FATAL ERROR: 6 is no PROBE!"), std::string::npos) << cap.text();
    names.close();
    std::filesystem::remove_all(dir);
}

TEST_F(NetlistTest, CarryPartsSurviveUntilAddersAreExtracted) {
    const std::string dir = TestSupport::make_temp_dir("reduce_carry");
    auto& names = Getsig::state.idhelp;
    ASSERT_EQ(names.rewrite(dir + "/n.idh"), 0);
    names.write(0, {"AN2", 2});
    names.write(1, {"\x05a", 0});
    // 1 and 2 have no sinks; 1 is marked as part of a carry structure
    auto net = build_net({{1, {1, 1}}, {2, {1, 1}}, {5, {2, 0}}}, {{5, 1, 1, 1}, {5, 1, 2, 1}}, 5);
    Reduce::state.net_CARRY_arr.assign(6, 0);
    Reduce::state.net_CARRY_arr[0] = 1;
    Reduce::state.net_CARRY_arr[1] = 1;
    Reduce::state._skip_CARRY_comp = true;
    int32_t count = 0;
    Console::Capture cap;
    Reduce::Delete_unused_except(*net, "", count, true);
    EXPECT_EQ(count, 1);
    EXPECT_NE(net->netline(1), nullptr);
    EXPECT_EQ(net->netline(2), nullptr);
    Reduce::state._skip_CARRY_comp = false;
    Reduce::Delete_unused_except(*net, "", count, true);
    // Again 1 and not 2: this removal starts its count afresh with each call, unlike
    // Delete_Buffer_Inv.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(net->netline(1), nullptr);
    EXPECT_EQ(TestSupport::check_two_way(*net, Newnet::state.endnetindex), "");
    // The reduction state is global, so it is put back to its defaults or the marks would carry
    // over into later tests.
    Reduce::state = Reduce::State{};
    names.close();
    std::filesystem::remove_all(dir);
}

// Delete_output detaches one sink, given as sink line * 512 + input number, and returns true only
// when that was the last one and the component itself was deleted.
TEST_F(NetlistTest, SingleSinkRemoval) {
    auto net = build_net({{1, {lut1, 1}}, {2, {and2, 2}}, {3, {port, 0}}}, {{3, 1, 1, 1}, {1, 1, 2, 1}, {1, 1, 2, 2}},
                         3);
    EXPECT_FALSE(Reduce::Delete_output(*net, 1, 2 * 512 + 1));
    (*net->netline(2))[1] = 0;
    EXPECT_TRUE(Reduce::Delete_output(*net, 1, 2 * 512 + 2));
    (*net->netline(2))[2] = 0;
    EXPECT_EQ(net->netline(1), nullptr);
    EXPECT_EQ(TestSupport::check_two_way(*net, Newnet::state.endnetindex), "");
}

}  // namespace
