/*
 * Checks how the port lists for the output writers are built from the name file and from the lists
 * of deleted and bidirectional signals. Names pass through a translation procedure held in
 * Newnet's state, then inputs that are also outputs, deleted inputs and bidirectional ports are
 * filtered out. The last test runs the whole path: simulation inputs of bidirectional buffers are
 * removed from a net, which fills the two filter lists, and the sorted lists are then built from
 * them. The order used for digits inside names is tested separately.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/console.h"
#include "common/getsig.h"
#include "common/strings_.h"
#include "netlist/newnet.h"
#include "output/verilog.h"
#include "output/verilog_kpe_fast.h"
#include "support/netlist_fixture.h"
#include "support/netlist_state.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;
using Caeconst::IDkomp;

// The names of a list up to its end entry.
std::vector<std::string> names(const Caeconst::name_arr& list) {
    std::vector<std::string> out;
    // Entry 0 is not part of a list; names start at 1 and a single blank ends them.
    for (size_t i = 1; i < list.size() && list[i] != " "; ++i) out.push_back(list[i]);
    return out;
}

struct PortNameTest : NetlistTest {
    TempDir dir{"ports"};
    void SetUp() override {
        NetlistTest::SetUp();
        Verilog::reset();
        Verilog_kpe_fast::reset();
    }
    void TearDown() override {
        // The name file lies in the directory owned by dir, which is destroyed only after
        // TearDown, so it is closed here first.
        Getsig::state.idhelp.close();
        Verilog::reset();
        Verilog_kpe_fast::reset();
        NetlistTest::TearDown();
    }
    void name_file(const std::vector<IDkomp>& recs) {
        // A failed ASSERT leaves only this helper, and the calling test would go on without its
        // records.
        ASSERT_EQ(Getsig::state.idhelp.rewrite(dir.path() + "/d.idh"), 0);
        for (size_t i = 0; i < recs.size(); ++i) Getsig::state.idhelp.write(static_cast<int32_t>(i), recs[i]);
    }
};

TEST(PortNameOrder, DigitRunsPaddedToSixDigits) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Each run of digits is padded to six, and a name that does not end in a digit gets an empty
    // run, six zeros. Seven digits are already too long and stay as they are.
    for (const Case& c : {Case{"a1b", "a000001b000000"}, Case{"a1", "a000001"}, Case{"", "000000"},
                          Case{"d1234567", "d1234567"}, Case{"x12y", "x000012y000000"}}) {
        std::string s = c.in;
        Newnet::num_modify(s, 255);
        EXPECT_EQ(s, c.out) << c.in;
    }
    std::string cut = "a1b2";
    Newnet::num_modify(cut, 10);
    EXPECT_EQ(cut, "a000001b00");
    // The padded keys are d000002 and d000010, so d2 comes first, where a plain text comparison
    // would put d10 first.
    EXPECT_TRUE(Newnet::alpha("d2", "d10"));
    EXPECT_FALSE(Newnet::alpha("d10", "d2"));
    EXPECT_FALSE(Newnet::alpha("d2", "d2"));
    EXPECT_TRUE(Newnet::alpha("ab", "b"));
    EXPECT_TRUE(Newnet::alpha("a1234567", "a123456"));  // of two keys, the longer sorts first
    EXPECT_FALSE(Newnet::alpha("a123456", "a1234567"));
}

TEST_F(PortNameTest, InputAndOutputLists) {
    // Names led by \x05 are ports, with 1 for an input and 0 for an output in the second field.
    // Gate names and the \x06 name must not reach the lists.
    name_file({{"POWER", 1}, {"AN2", 3}, {"\x06" "n1", 2}, {"\x05" "d10", 1}, {"\x05" "d2", 1},
               {"\x05" "both", 1}, {"\x05" "q[1]", 0}, {"\x05" "d10", 0}, {"\x05" "d2", 0},
               {"\x05" "both", 0}, {"\x05" "pad", 1}, {"\x05" "io", 0}, {" ", 0}});
    Newnet::InitNameArrays();
    auto& st = Newnet::state;
    // pad's simulation input was deleted; io is a bidirectional port.
    Newnet::set_name(st.DelSigNames, 1, "pad");
    Newnet::set_name(st.DelSigNames, 2, " ");
    Newnet::set_name(st.BiSigNames, 1, "io");
    Newnet::set_name(st.BiSigNames, 2, " ");
    st.trans_name_procedure = [](std::string& s, size_t cap) { Strings_::x_name(s, cap); };

    Newnet::InitInNames(false);
    EXPECT_EQ(names(st.InSigNames), (std::vector<std::string>{"d10", "d2", "both"}));
    Newnet::InitNames_sorted();
    EXPECT_EQ(names(st.InSigNames), std::vector<std::string>{});  // all also outputs
    // Here d10 stands before d2, unlike in the sorted input list further down, where d2 comes
    // first.
    EXPECT_EQ(names(st.OutSigNames), (std::vector<std::string>{"both", "d10", "d2", "q[1]"}));
    EXPECT_EQ(st.BiName_index, 1);  // left at the last match

    name_file({{"\x05" "d10", 1}, {"\x05" "d2", 1}, {"\x05" "a_b", 1}, {"\x05" "x", 0}, {" ", 0}});
    Newnet::InitNames_sorted();
    EXPECT_EQ(names(st.InSigNames), (std::vector<std::string>{"a_b", "d2", "d10"}));
    EXPECT_EQ(names(st.OutSigNames), (std::vector<std::string>{"x"}));
}

TEST_F(PortNameTest, NoSignalRecordKeepsTheLists) {
    name_file({{"POWER", 1}, {"AN2", 1}, {" ", 0}});
    Newnet::InitNameArrays();
    Newnet::set_name(Newnet::state.InSigNames, 1, "old");
    Newnet::set_name(Newnet::state.InSigNames, 2, " ");
    Console::Capture cap;
    Newnet::InitNames_sorted();
    const std::string line = "FATAL-ERROR 203: " + Getsig::state.idhelp.path() + "\r\n";
    // The message appears twice, and despite its wording the call returns, leaving the earlier
    // input list untouched.
    EXPECT_EQ(cap.text(), line + line);
    EXPECT_EQ(names(Newnet::state.InSigNames), std::vector<std::string>{"old"});
}

TEST_F(PortNameTest, BidirectionalSimulationInputsAreRemoved) {
    constexpr int32_t io_buf = 0x40000000;
    // 1 IOBF (fabric code 7), 2 LVDS_IOBF (15), 3 a generic cell named "X_IOBUF_IOBF",
    // 4 a plain IBF; signal lines from 10 on.
    const auto net = build_net({{1, {io_buf | 7, 3}}, {2, {io_buf | 15, 4}}, {3, {(7 << 16) | 2, 3}},
                                {4, {io_buf | 1, 3}}, {5, {static_cast<int32_t>(0xC0000000u), 3}},
                                {10, {5, 0}}, {11, {6, 0}}, {12, {7, 0}}, {13, {8, 0}}, {14, {9, 0}},
                                {15, {10, 0}}, {16, {11, 0}}},
                               {{10, 1, 1, 3}, {11, 1, 2, 3}, {12, 1, 2, 4}, {13, 1, 3, 3}, {14, 1, 1, 1},
                                {15, 1, 4, 3}, {16, 1, 5, 3}},
                               10);
    name_file({{"POWER", 1}, {"X_IOBUF_IOBF", 1}, {"AN2", 1}, {"IBF", 1}, {"\x05" "io#_I", 0},
               {"\x05" "lv/p", 0}, {"\x05" "lv/n", 0}, {"\x05" "gen", 0}, {"\x05" "a", 1},
               {"\x05" "in", 1}, {"\x05" "k", 1}, {" ", 0}});
    auto& st = Newnet::state;
    Newnet::InitNameArrays();
    st.trans_name_procedure = [](std::string& s, size_t cap) { Strings_::x_name(s, cap); };
    // Get_bibuf_output_name is given only a reference and finds the net through this state, so it
    // must be set before the callback runs.
    Verilog_kpe_fast::state.Net = net.get();
    std::vector<int32_t> reported;
    Console::Capture cap;
    // The callback has to run before the driver's line is deleted, since a driver without a
    // netline adds no name.
    Newnet::Delete_bibuf_sim_input(*net, [&](int32_t r) {
        reported.push_back(r);
        Verilog_kpe_fast::Get_bibuf_output_name(r);
    });
    EXPECT_EQ(reported, (std::vector<int32_t>{10 * 512 + 1, 11 * 512 + 1, 12 * 512 + 1, 13 * 512 + 1}));
    for (int32_t L : {10, 11, 12, 13}) EXPECT_EQ(net->netline(L), nullptr) << L;
    for (int32_t L : {14, 15, 16}) EXPECT_NE(net->netline(L), nullptr) << L;
    EXPECT_EQ((*net->netline(1))[3], 10 * 512 + 1);  // the buffer keeps its reference
    EXPECT_EQ(names(st.DelSigNames), (std::vector<std::string>{"io#_I", "lvi_p", "lvi_n", "gen"}));
    EXPECT_EQ(names(st.BiSigNames), (std::vector<std::string>{"io", "lvi_p", "lvi_n", "gen"}));
    EXPECT_EQ(st.BiName_index, 5);
    EXPECT_EQ(cap.text().substr(0, 34), "Deleting BIBUF simulation inputs:\n");
    EXPECT_NE(cap.text().find("\x05" "lv/p          \r"), std::string::npos);

    // The deleted inputs are in no input list, the bidirectional ports in no output list.
    Newnet::InitNames_sorted();
    EXPECT_EQ(names(st.InSigNames), (std::vector<std::string>{"a", "in", "k"}));
    // Outputs are matched against the bidirectional names. "io#_I" is listed there as "io", so it
    // does not match and stays, while the other three drop out.
    EXPECT_EQ(names(st.OutSigNames), std::vector<std::string>{"io#_I"});
    EXPECT_EQ(st.BiName_index, 4);

    // A driver without a netline adds no name.
    Verilog_kpe_fast::Get_bibuf_output_name(10 * 512 + 1);
    EXPECT_EQ(st.BiName_index, 4);
}

}  // namespace
