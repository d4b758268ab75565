/*
 * Compares the text forms of a netlist with exact expected strings, from a single reference up to
 * a whole dump. References and type words are checked alone first, then PrintNet joins them into
 * rows for a small net, and last the order of sinks within a netline is checked. A pin reference
 * is line * 512 + pin, so 12/3 is 6147. In a netline -2 separates the output groups and -4 ends
 * the last one.
 */
#include "common/console.h"
#include "netlist/caeconst.h"
#include "netlist/netprint.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/netlist_fixture.h"
#include "support/netlist_state.h"

namespace {

using Caeconst::Tnetline;
// The top bit inverts a reference: constant zero is 16, and with this bit set it prints as _1_.
constexpr int32_t INV = static_cast<int32_t>(0x80000000u);

struct NetprintTest : TestSupport::NetlistTest {};

// The dump without its six header lines.
std::string body(Caeconst::Tnetmain& net) {
    std::ostringstream out;
    Netprint::PrintNet(net, out, true, false, false);
    std::string text = out.str();
    size_t at = 0;
    for (int k = 0; k < 7; ++k) at = text.find('\n', at) + 1;  // header and the empty line
    return text.substr(at);
}

TEST_F(NetprintTest, ReferenceTexts) {
    // The line number is not padded, but slash and pin fill four columns: 12/3 takes seven
    // characters with its sign column, 7/300 only six.
    EXPECT_EQ(Netprint::RefStr(0), "  _d_  ");
    EXPECT_EQ(Netprint::RefStr(16), "  _0_  ");
    EXPECT_EQ(Netprint::RefStr(static_cast<int32_t>(0x80000010u)), "  _1_  ");
    EXPECT_EQ(Netprint::RefStr((12 * 512 + 3) | INV), "*12/3  ");
    EXPECT_EQ(Netprint::RefStr(12 * 512), " 12    ");
    EXPECT_EQ(Netprint::RefStr(7 * 512 + 300), " 7/300");
}

TEST_F(NetprintTest, TypeColumns) {
    struct Case {
        uint32_t word;
        int32_t inputs;
        const char* text;
    };
    // The leading bits choose how the rest is read: 0x40650007 and 0x4000000A name IO buffers by
    // their low bits, while words starting with 0xC give fields separated by slashes.
    const Case cases[] = {
        {(25u << 16) + 9, 2, "AN2       "},
        {0xBFFF0001u, 0, "POWER     "},
        {0x80000003u, 4, "XO4       "},   // combinable gate: name and input count
        {0x8000000Bu, 4, "DRS       "},
        {0x80000029u, 4, "          "},   // Carry has no base name
        {0x40650007u, 3, "IOBF      "},
        {0x4000000Au, 1, "LVDS_OBF  "},
        {0xC0000000u, 8, "C_//// "},
        {0xC0545041u, 8, "C_OR/D/O_MUX/0/D "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Netprint::PrintNet_legend(static_cast<int32_t>(c.word), c.inputs), c.text) << std::hex << c.word;
    EXPECT_EQ(Netprint::KPE_legend(static_cast<int32_t>(0xC6DA73A3u)), "C_CYx/SERDES/O_OR2/C_CAT/COUT1");
}

TEST_F(NetprintTest, BlockLayout) {
    Caeconst::Tnetmain net;
    // AN2 at line 5 fed by 3/1 and constant 1, driving 7/1 and 8/2
    TestSupport::set_line(net, 5, {2, 3 * 512 + 1, static_cast<int32_t>(0x80000010u), 5 * 512 + 1, 25 << 16,
                                   7 * 512 + 1, 8 * 512 + 2, -4});
    // six fan-outs, and a second output with five
    std::vector<int32_t> w{0, 9 * 512 + 1, 25 << 16};
    for (int k = 1; k <= 6; ++k) w.push_back(20 * 512 + k);
    w.insert(w.end(), {-2, 9 * 512 + 2, 1});
    for (int k = 1; k <= 5; ++k) w.push_back(30 * 512 + k);
    w.push_back(-4);
    TestSupport::set_line(net, 9, w);
    Newnet::state.endnetindex = 9;
    const std::string pad19(19, ' ');
    // A row holds five sinks, so the sixth moves to a new row indented by 19. Output 9/2 has
    // exactly five and still gets that extra row, empty. Lines without a netline print nothing.
    EXPECT_EQ(body(net),
              "----     2    3/1      _1_  \n"
              "    5/1  AN2           7/1      8/2  \n"
              "----     0\n"
              "    9/1  AN2          20/1     20/2     20/3     20/4     20/5  \n" + pad19 + "   20/6  \n"
              "    9/2               30/1     30/2     30/3     30/4     30/5  \n" + pad19 + "\n");
}

TEST_F(NetprintTest, SortOutNets) {
    Tnetline nl{1, 0, 4 * 512 + 1, 1, 9 * 512 + 2, 2 * 512 + 1, -2, 4 * 512 + 2, 1, -2, 4 * 512 + 3, 1, 7, 3, 5, -4};
    Netprint::sort_out_nets(nl);
    EXPECT_EQ(nl, (Tnetline{1, 0, 4 * 512 + 1, 1, 2 * 512 + 1, 9 * 512 + 2, -2, 4 * 512 + 2, 1, -2, 4 * 512 + 3, 1, 3,
                            5, 7, -4}));
    // True means that the first argument belongs after the second. The inversion bit does not
    // count, so 5 and its inverted form are equal in both directions.
    EXPECT_FALSE(Netprint::sort_nets_cmp(5 | INV, 5));
    EXPECT_FALSE(Netprint::sort_nets_cmp(5, 5 | INV));
    EXPECT_TRUE(Netprint::sort_nets_cmp(6, 5 | INV));
}

// A dump is no result of the run: one that cannot be created is skipped
// with a warning naming it and the reason.
TEST_F(NetprintTest, UncreatableDumpIsSkippedWithAWarning) {
    Caeconst::Tnetmain net;
    Console::Capture cap;
    EXPECT_FALSE(Netprint::only_PrintNet(net, "/nonexistent-dir/x"));
    EXPECT_EQ(cap.text(), "WARNING: Cannot create /nonexistent-dir/x.prn: No such file or directory; the dump is skipped\n");
}

}  // namespace
