// Registers and latches into KPE register lines, their simplification and
// removal under the two options; every case is evaluated against the design
// before mapping.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "map_fixture.h"

namespace {

using namespace TestMap;
using namespace Lib_fpga;

struct SeqMap : MapTest {
    std::string printed;
    void map_seq() {
        Newnet::state.quiet = false;  // as with the verbose option
        // The capture covers just this call, and printed is assigned, not appended. A test that
        // runs the pass twice therefore sees only the second run's messages.
        Console::Capture cap;
        mapper->map_seq();
        printed = cap.text();
    }
    // Inputs 1, 9, 10, 11 of a register line as text: port names, "0", "1", "open".
    std::string controls(int32_t L) {
        std::string s;
        // Input 1 is the data and 9 the clock or gate. Input 10 is shared by set and enable, and
        // 11 takes the reset, or the set of a DST.
        for (int32_t k : {1, 9, 10, 11}) s += (s.empty() ? "" : " ") + reads(nl(L)[static_cast<size_t>(k)]);
        return s;
    }
    std::string reads(int32_t r) {
        if (r == 0) return "open";
        // The constants are compared as whole values before the top bit is split off as the
        // inversion mark; otherwise a constant could be printed as a line number.
        if (r == C0) return "0";
        if (r == C1) return "1";
        const std::string inv = (static_cast<uint32_t>(r) & 0x80000000u) ? "~" : "";
        for (const auto& n : {"d", "clk", "rb", "sb", "en"})
            if (Fpga_utils::line(r) == port(n)) return inv + n;
        // A line that belongs to none of the five ports is given by number, so a failed comparison
        // still shows where the input went.
        return inv + "line " + std::to_string(Fpga_utils::line(r));
    }
};

// A register of the row whose pins are given by name: "d", "clk", "rb",
// "sb", "en" are ports, "0" and "1" constants; its output drives port q.
Design one_register(int32_t row, const std::vector<std::string>& pins) {
    Design d;
    std::map<std::string, Src> ports;
    std::vector<Src> in;
    for (const auto& p : pins) {
        if (p == "0" || p == "1") {
            in.push_back(p == "1" ? one : zero);
            continue;
        }
        // "~clk" becomes the port clk read inverted; the tilde never gets into the port name.
        const bool inv = p[0] == '~';
        const std::string name = inv ? p.substr(1) : p;
        // A port is made at its first mention and reused afterwards, so a name given twice, or
        // once plain and once inverted, stays one input of the design.
        if (!ports.count(name)) ports[name] = d.input(name);
        in.push_back(inv ? ~ports[name] : ports[name]);
    }
    d.output("q", d.prim(row, in));
    return d;
}

// One table row for run_cases. When word is 0 the controls are not compared, because a removed
// register has no inputs left to read.
struct RegCase {
    std::string what;
    int32_t row;
    std::vector<std::string> pins;  // in the row's pin order, the enable fifth
    int32_t word;                   // 0: the register is removed
    std::string controls;           // inputs 1, 9, 10, 11 afterwards
};

// Runs each row from a fresh case through build, mapping, comparison and the check against the
// design. That last check also covers removed registers, whose constant or wire must still give q
// the right value.
void run_cases(SeqMap& t, const std::vector<RegCase>& cases) {
    for (const RegCase& c : cases) {
        SCOPED_TRACE(c.what);
        t.next_case();
        t.build(one_register(c.row, c.pins));
        t.map_seq();
        if (c.word == 0) {
            EXPECT_TRUE(t.freed(1));
            // The same text is expected for latches removed by a tied set or reset, since DLTRS
            // rows come through here too. Finding it depends on quiet being false in map_seq.
            EXPECT_NE(t.printed.find("FF 1 with clamping deleted!\n"), std::string::npos) << t.printed;
        } else {
            // A failed ASSERT returns from run_cases, so the remaining rows of the table are not
            // run.
            ASSERT_FALSE(t.freed(1));
            EXPECT_EQ(t.word(1), c.word);
            EXPECT_EQ(t.nl(1)[0], 11);
            EXPECT_EQ(t.controls(1), c.controls);
            // Only inputs 1, 9, 10 and 11 carry signals on a register line; a signal left at 2 to
            // 8 from the row's own pin order would show here.
            for (int32_t k = 2; k <= 8; ++k) EXPECT_EQ(t.nl(1)[static_cast<size_t>(k)], 0) << "input " << k;
        }
        t.finish();
        t.expect_mapped_correctly("clk");
    }
}

// The words share their top bits and differ in bits 6 to 8: 1 for D, 3 for L, 4 for DRS, 5 for LRS
// and 6 for DST. DR and DLTR have no word of their own; they are D and L with a signal at input
// 11.
constexpr int32_t W_D = static_cast<int32_t>(0xC0000040u), W_L = static_cast<int32_t>(0xC00000C0u);
constexpr int32_t W_DRS = static_cast<int32_t>(0xC0000100u), W_LRS = static_cast<int32_t>(0xC0000140u);
constexpr int32_t W_DST = static_cast<int32_t>(0xC0000180u);

// The rows name their pins in different orders, DR with its reset first and DLTR with it last, and
// all must end at the same places. DST is the odd one, with its set at input 11. An enable tied to
// 1 counts as none, so input 10 stays free for the set.
TEST_F(SeqMap, EveryRowTakesItsPlaces) {
    run_cases(*this, {
                         {"D", rr_D, {"d", "clk"}, W_D, "d clk 1 1"},
                         {"DLT", rr_DLT, {"d", "clk"}, W_L, "d clk 1 1"},
                         {"DR", rr_DR, {"rb", "d", "clk"}, W_D, "d clk 1 rb"},
                         {"DLTR", rr_DLTR, {"d", "clk", "rb"}, W_L, "d clk 1 rb"},
                         {"DRS", rr_DRS, {"sb", "rb", "d", "clk"}, W_DRS, "d clk sb rb"},
                         {"DLTRS", rr_DLTRS, {"d", "clk", "rb", "sb"}, W_LRS, "d clk sb rb"},
                         {"DST", rr_DST, {"sb", "d", "clk"}, W_DST, "d clk 1 sb"},
                         {"DRSE with its enable tied to 1", rr_DRS, {"sb", "rb", "d", "clk", "1"}, W_DRS, "d clk sb rb"},
                         {"an inverted clock", rr_D, {"d", "~clk"}, W_D, "d ~clk 1 1"},
                     });
}

// Set and reset are active at 0, and the reset wins: a set tied to 0 removes the register only if
// the reset is tied to 1. Dropping an inactive set frees input 10 for an enable. DRS without reset
// becomes DST and moves sb from 10 to 11, whereas DLTRS without reset keeps its word and gets a 1
// at input 11.
TEST_F(SeqMap, TiedSetAndResetSimplifyOrRemoveTheRegister) {
    run_cases(*this, {
                         {"DR held in reset", rr_DR, {"0", "d", "clk"}, 0, ""},
                         {"DR with reset tied to 1 stays DR", rr_DR, {"1", "d", "clk"}, W_D, "d clk 1 1"},
                         {"DRS held in reset", rr_DRS, {"sb", "0", "d", "clk"}, 0, ""},
                         {"DRS held set", rr_DRS, {"0", "1", "d", "clk"}, 0, ""},
                         {"DRS held set with a live reset", rr_DRS, {"0", "rb", "d", "clk"}, W_DRS, "d clk 0 rb"},
                         {"DRS held in both: reset first", rr_DRS, {"0", "0", "d", "clk"}, 0, ""},
                         {"DRS without set and reset: D", rr_DRS, {"1", "1", "d", "clk"}, W_D, "d clk 1 1"},
                         {"DRS without reset: DST", rr_DRS, {"sb", "1", "d", "clk"}, W_DST, "d clk 1 sb"},
                         {"DRS without set: DR", rr_DRS, {"1", "rb", "d", "clk"}, W_D, "d clk 1 rb"},
                         {"DLTRS held in reset", rr_DLTRS, {"d", "clk", "0", "sb"}, 0, ""},
                         {"DLTRS held set", rr_DLTRS, {"d", "clk", "1", "0"}, 0, ""},
                         {"DLTRS held set with a live reset", rr_DLTRS, {"d", "clk", "rb", "0"}, W_LRS, "d clk 0 rb"},
                         {"DLTRS without set: DLTR", rr_DLTRS, {"d", "clk", "rb", "1"}, W_L, "d clk 1 rb"},
                         {"DLTRS without reset stays", rr_DLTRS, {"d", "clk", "1", "sb"}, W_LRS, "d clk sb 1"},
                         {"DLTR is never simplified", rr_DLTR, {"d", "clk", "0"}, W_L, "d clk 1 0"},
                         {"DRSE without set and reset: D with its enable", rr_DRS, {"1", "1", "d", "clk", "en"}, W_D,
                          "d clk en 1"},
                         {"DRSE held in reset", rr_DRS, {"1", "0", "d", "clk", "en"}, 0, ""},
                     });
}

// A latch whose gate is tied to 1 just passes its data on and can go, but only if reset and set
// are inactive, there is no live enable and the keep mark is not set.
TEST_F(SeqMap, AlwaysOpenLatchesGo) {
    struct Case {
        std::string what;
        int32_t row;
        std::vector<std::string> pins;
        bool keep;
        bool removed;
    };
    const Case cases[] = {
        {"DLT with its gate tied to 1", rr_DLT, {"d", "1"}, false, true},
        {"DLTR with a reset signal", rr_DLTR, {"d", "1", "rb"}, false, false},
        {"DLTRS with everything tied to 1", rr_DLTRS, {"d", "1", "1", "1"}, false, true},
        {"a latch with a real enable", rr_DLTRS, {"d", "1", "1", "1", "en"}, false, false},
        {"a latch with the keep mark", rr_DLT, {"d", "1"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        build(one_register(c.row, c.pins));
        if (c.keep) rec(1).place_attrib |= 0x80000;
        map_seq();
        EXPECT_EQ(freed(1), c.removed);
        // The comparison works both ways: the message must appear for a removed latch and must be
        // missing for a kept one.
        EXPECT_EQ(printed.find("Latch 1 with clamped G deleted!\n") != std::string::npos, c.removed) << printed;
        if (!c.removed) {
            EXPECT_EQ(kpe_kinds(word(1)).s1, ks_L);
        }
        finish();
        // The gate is the constant 1 in these designs, so there is no clk port to name here.
        expect_mapped_correctly("en");
    }
}

// Without the deletion no register goes, held or not; a register with an
// enable still drops the set or reset tied inactive, so that input 10 can
// take the enable: registers with enables map as with the option.
TEST_F(SeqMap, WithBothOptionsOffEveryRegisterIsMapped) {
    Fpga_generic::options._delete_FF = false;
    Fpga_generic::options._delete_latch = false;
    // An enable tied to 1 is treated as no enable, so that DRS keeps its word with both inputs at
    // 1, where the option would have made it a D. With a live enable the set tied to 1 is dropped,
    // but a reset tied to 0 remains at input 11.
    run_cases(*this, {
                         {"DRS held in reset", rr_DRS, {"sb", "0", "d", "clk"}, W_DRS, "d clk sb 0"},
                         {"DR held in reset", rr_DR, {"0", "d", "clk"}, W_D, "d clk 1 0"},
                         {"DLT always open", rr_DLT, {"d", "1"}, W_L, "d 1 1 1"},
                         {"DRSE with its enable tied to 1", rr_DRS, {"1", "1", "d", "clk", "1"}, W_DRS, "d clk 1 1"},
                         {"DRSE without set and reset: D with its enable", rr_DRS, {"1", "1", "d", "clk", "en"}, W_D,
                          "d clk en 1"},
                         {"DRSE without set: DR with its enable", rr_DRS, {"1", "rb", "d", "clk", "en"}, W_D,
                          "d clk en rb"},
                         {"DRSE without reset: DST with its enable", rr_DRS, {"sb", "1", "d", "clk", "en"}, W_DST,
                          "d clk en sb"},
                         {"DRSE held in reset stays, with its enable", rr_DRS, {"1", "0", "d", "clk", "en"}, W_D,
                          "d clk en 0"},
                         {"DLTRSE without set: DLTR with its enable", rr_DLTRS, {"d", "clk", "rb", "1", "en"}, W_L,
                          "d clk en rb"},
                     });
}

// Set and enable both need input 10, so a register that keeps set, reset and enable has no place
// for one of them. With the options off a reset tied to 0 is not used to remove the register and
// counts like a live one, which the last case shows.
TEST_F(SeqMap, SetResetAndEnableTogetherStopTheRun) {
    struct Case {
        std::string what;
        bool options;
        int32_t row;
        std::vector<std::string> pins;
    };
    const Case cases[] = {
        {"DRSE", true, rr_DRS, {"sb", "rb", "d", "clk", "en"}},
        {"DLTRSE", true, rr_DLTRS, {"d", "clk", "rb", "sb", "en"}},
        {"DRSE, options off", false, rr_DRS, {"sb", "rb", "d", "clk", "en"}},
        {"DRSE held in reset with a live set, options off", false, rr_DRS, {"sb", "0", "d", "clk", "en"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        Fpga_generic::options._delete_FF = c.options;
        build(one_register(c.row, c.pins));
        // The capture lies outside the call that stops, so the text printed before the stop can
        // still be compared.
        Console::Capture cap;
        EXPECT_EQ(stop_code([&] { mapper->map_seq(); }), 2);
        // without the import's reference file the register is named by its row and line
        const std::string row = c.row == rr_DRS ? "DRS" : "DLTRS";
        EXPECT_EQ(cap.text(), "DRS or DLTRS 1 not combineable with enable! (" + row +
                                  " 1: a register with a live set, a live reset and an enable does not fit one KPE)\n"
                                  "program finished with exit code: 2\n");
    }
}

TEST_F(SeqMap, LinesWithoutARegisterPlacementStayAsTheyAre) {
    Design d;
    const Src a = d.input("a"), b = d.input("b");
    d.output("y", d.prim(rr_KV_IO_SEL, {a, b, a, b, a}));
    d.output("z", d.generic("IBF", {a}));
    build(d, false);
    // These are copies taken before the pass; references would follow a change made in place and
    // the comparison would prove nothing.
    const Caeconst::Tnetline io_sel = nl(1), ibf = nl(2);
    map_seq();
    EXPECT_EQ(nl(1), io_sel) << "the fifth input is no enable here";
    EXPECT_EQ(nl(2), ibf);
    EXPECT_EQ(printed, "");
    Fpga_generic::options._debug = true;
    map_seq();
    // Even with the debug option only the IBF line is reported; the rr_KV_IO_SEL line is passed
    // over without a word.
    EXPECT_EQ(printed, "     2       IBF: not maped into KPE\n");
}

}  // namespace

namespace {

using namespace TestMap;

// The removal lines are progress text: silent unless the verbose or debug option lets it through.
TEST_F(MapTest, RemovalsAreReportedOnlyAsProgress) {
    Design d;
    const Src clk = d.input("clk"), data = d.input("d");
    d.output("q", d.prim(Lib_fpga::rr_DR, {zero, data, clk}));
    d.output("l", d.prim(Lib_fpga::rr_DLT, {data, one}));
    build(d);
    Newnet::state.quiet = true;
    Console::Capture cap;
    mapper->map_seq();
    // Both registers must really be gone, or the empty output below would also hold for a pass
    // that did nothing.
    EXPECT_TRUE(freed(1) && freed(2));
    EXPECT_EQ(cap.text(), "");
}

}  // namespace
