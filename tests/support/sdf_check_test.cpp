// The SDF and used-cell checkers on a small hand-made file: the sound text
// passes, and each kind of fault put into it is found.
#include "support/sdf_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;

const char* const header =
    "(DELAYFILE\n"
    "  (SDFVERSION \"3.0\")\n"
    "  (DESIGN \"/tmp/run/top_00\")\n"
    "  (DATE \"2026-12-15 19:00:00\")\n"
    "  (VENDOR \"Korvane\")\n"
    "  (PROGRAM \"Korvane SDF Writer\")\n"
    "  (VERSION \"3.0\")\n"
    "  (DIVIDER /)\n"
    "  (VOLTAGE 1.14)\n"
    "  (TIMESCALE 1 ps)\n"
    "//  TIMING MODE: WORST SPEED\n";

const char* const common =
    "// cell-type-wide delays, written into every instance of KPE_OUT12 and KV_IO_SEL\n"
    "//   (CELL (CELLTYPE \"KV_DFFSR\")\n"
    "//      (INSTANCE *)\n"
    "//      (DELAY      \n"
    "//       (ABSOLUTE  \n"
    "//         (IOPATH (posedge CP) Q (100:110:120)(101:111:121))  // del_KPE_CP_Q\n"
    "//         (IOPATH SN Q (50:60:70)(51:61:71))  // seq_11_1\n"
    "//         (IOPATH RN Q (50:60:70)(51:61:71))  // seq_11_1\n"
    "//       )\n"
    "//      )\n"
    "//      (TIMINGCHECK \n"
    "//         (PERIOD (posedge CP) (20:40:60))  // violation\n"
    "//         (WIDTH (negedge CP) (10:20:30))  // violation\n"
    "//         (WIDTH (posedge CP) (10:20:30))  // violation\n"
    "//         (WIDTH (negedge SN) (10:20:30))  // violation\n"
    "//         (WIDTH (negedge RN) (10:20:30))  // violation\n"
    "//         (SETUPHOLD (posedge D) (posedge CP)  (5:6:7) (1:2:3))  // setup_d  hold_d\n"
    "//         (SETUPHOLD (negedge D) (posedge CP)  (5:6:7) (1:2:3))  // setup_d  hold_d\n"
    "//         (SETUPHOLD (posedge SN) (posedge RN) (8:9:10) (2:3:4))  // setup_sn  hold_sn\n"
    "//         (SETUPHOLD (posedge RN) (posedge SN) (7:8:9) (3:4:5))  // setup_rn  hold_rn\n"
    "//         (RECREM (posedge RN) (posedge CP) (10:20:30) (10:20:30))  // violation  violation\n"
    "//         (RECREM (posedge SN) (posedge CP) (10:20:30) (10:20:30))  // violation  violation\n"
    "//     )\n"
    "//   )\n"
    "//   (CELL (CELLTYPE \"KV_LSR\")\n"
    "//      (INSTANCE *)\n"
    "//       (DELAY\n"
    "//       (ABSOLUTE \n"
    "//         (IOPATH (posedge CP) Q (100:110:120)(101:111:121))  // del_KPE_CP_Q\n"
    "//         (IOPATH D  Q (90:95:99)(91:96:98))  // del_KPE_D_Q\n"
    "//         (IOPATH SN Q (52:62:72)(53:63:73))  // seq_11_3\n"
    "//         (IOPATH RN Q (52:62:72)(53:63:73))  // seq_11_3\n"
    "//       )\n"
    "//     )\n"
    "//    (TIMINGCHECK \n"
    "//         (WIDTH (posedge CP) (10:20:30))  // violation\n"
    "//         (WIDTH (negedge SN) (10:20:30))  // violation\n"
    "//         (WIDTH (negedge RN) (10:20:30))  // violation\n"
    "//         (SETUPHOLD (posedge D) (negedge CP)  (5:6:7) (1:2:3))  // setup_d  hold_d\n"
    "//         (SETUPHOLD (negedge D) (negedge CP)  (5:6:7) (1:2:3))  // setup_d  hold_d\n"
    "//         (SETUPHOLD (posedge SN) (posedge RN) (8:9:10) (2:3:4))  // setup_sn  hold_sn\n"
    "//         (SETUPHOLD (posedge RN) (posedge SN) (7:8:9) (3:4:5))  // setup_rn  hold_rn\n"
    "//         (RECREM (posedge RN) (negedge CP) (10:20:30) (10:20:30))  // violation  violation\n"
    "//         (RECREM (posedge SN) (negedge CP) (10:20:30) (10:20:30))  // violation  violation\n"
    "//        )\n"
    "//     )\n"
    "//   (CELL (CELLTYPE \"KPE_OUT12\")\n"
    "//      (INSTANCE *)\n"
    "//       (DELAY\n"
    "//       (ABSOLUTE \n"
    "//         (IOPATH Q1 OUT1 (30:31:32)(33:34:35))  // mod_15\n"
    "//         (IOPATH Q2 OUT2 (36:37:38)(39:40:41))  // mod_19\n"
    "//         (IOPATH Q1 COUTY1 (3:4:5)(6:7:8))  // Q1_COUTY1\n"
    "//       )\n"
    "//      )\n"
    "//     )\n"
    "//   (CELL (CELLTYPE \"KV_IO_SEL\")\n"
    "//      (INSTANCE *)\n"
    "//       (DELAY\n"
    "//       (ABSOLUTE \n"
    "//         (IOPATH Q1_obf GPIO_OUT (200:210:220)(201:211:221))  // q_out\n"
    "//         (IOPATH Q2_obf GPIO_OUT (200:210:220)(201:211:221))  // q_out\n"
    "//         (IOPATH Q1_ibf IN1_O    (300:310:320)(301:311:321))  // q_in\n"
    "//         (IOPATH Q2_ibf IN2_O    (300:310:320)(301:311:321))  // q_in\n"
    "//       )\n"
    "//      )\n"
    "//     )\n"
    "\n";

// A logic cell with two connected inputs, a RAM, a cell whose inputs are all
// constants (its dummy line), then the Min/Max block.
const char* const cells =
    "  (CELL (CELLTYPE \"KPE_OUT12\") // C_AND/DS/OUT12/-/-    Pos: x3y4\n"
    "    (INSTANCE _a2)\n"
    "      (DELAY\n"
    "        (ABSOLUTE\n"
    "          (PORT IN1 (1:2:3)(1:2:3))\n"
    "          (PORT CLK (0:0:0)(0:0:0))\n"
    "// internal delay pathes\n"
    "          (IOPATH IN1 OUT1 (5:6:7)(5:6:7))\n"
    "          (IOPATH CLK Q1 (5:6:7)(5:6:7))\n"
    "// delays of every KPE_OUT12\n"
    "          (IOPATH Q1 OUT1 (30:31:32)(33:34:35))\n"
    "          (IOPATH Q2 OUT2 (36:37:38)(39:40:41))\n"
    "          (IOPATH Q1 COUTY1 (3:4:5)(6:7:8))\n"
    "    )))\n"
    "  (CELL (CELLTYPE \"RAM\") // RAM    Pos: x8y1\n"
    "    (INSTANCE _a5)\n"
    "      (DELAY\n"
    "        (ABSOLUTE\n"
    "          (PORT CLKA (0:0:0)(0:0:0))\n"
    "// internal delay pathes\n"
    "          (IOPATH CLKA DOA0 (5:6:7)(5:6:7))\n"
    "    ))\n"
    "        (TIMINGCHECK\n"
    "          (SETUPHOLD (posedge DIA0) (posedge CLKA) (1:2:3)(4:5:6)) // merged_entry: 3\n"
    "          (WIDTH (posedge CLKA) (1:2:3)) // merged_entry: 1\n"
    "        ))\n"
    "  (CELL (CELLTYPE \"KPE_OUT12\") // C_-/-/OUT1/-/-    Pos: x1y1\n"
    "    (INSTANCE _a7)\n"
    "      (DELAY\n"
    "        (ABSOLUTE\n"
    "          (PORT IN1 (9:9:9)(9:9:9))\n"
    "// delays of every KPE_OUT12\n"
    "          (IOPATH Q1 OUT1 (30:31:32)(33:34:35))\n"
    "          (IOPATH Q2 OUT2 (36:37:38)(39:40:41))\n"
    "          (IOPATH Q1 COUTY1 (3:4:5)(6:7:8))\n"
    "    )))\n"
    ")\n"
    "// \n"
    "// \n"
    "// Min/Max-Timing\n"
    "//            2/1      2  min:   10  max:   20  skew:   10\n"
    "//            5/1      1  min:   15  max:   15\n";

// The first part is turned into a std::string because two plain character pointers cannot be
// added. The order matters: line numbers in the findings count from the header through common into
// cells.
std::string sound_text() { return std::string(header) + common + cells; }

// Describes the design that the sound text claims to hold. It must follow every edit of header or
// cells, since both tests start from this pair and a mismatch would add findings to every case.
SdfExpect sound_expect() {
    SdfExpect e;
    e.design = "/tmp/run/top_00";
    e.timing_mode = "WORST SPEED";
    // Fields are line, x, y, ram and ports: _a2 at x3y4 with PORT IN1 before PORT CLK. The port
    // names are compared in order, which is what lets the row with PORT EN be found.
    e.cells.push_back({2, 3, 4, false, {"IN1", "CLK"}});
    // The RAM flag permits the TIMINGCHECK section of _a5. The empty port name accepts whatever
    // pin stands there, here CLKA, while the number of PORT lines still has to be one.
    e.cells.push_back({5, 8, 1, true, {""}});
    // The cell with constant inputs still expects one PORT line, its dummy IN1, so dropping that
    // line gives 0 for 1.
    e.cells.push_back({7, 1, 1, false, {"IN1"}});
    e.fanouts[{2, 1}] = 2;
    e.fanouts[{5, 1}] = 1;
    return e;
}

// Changes the first occurrence only, so a pattern that appears several times must carry enough of
// its surroundings to pick the wanted place. The text is taken by value, which leaves the caller's
// copy as it was.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const size_t k = s.find(from);
    // A pattern that no longer occurs fails the test and prints itself, so a row whose pattern
    // went stale after an edit of the sample text is noticed. EXPECT is used because ASSERT cannot
    // return from a function with a result.
    EXPECT_NE(k, std::string::npos) << from;
    // Without this test std::string::replace would throw on npos and end the whole test instead of
    // reporting one row.
    if (k != std::string::npos) s.replace(k, from.size(), to);
    return s;
}

// No findings give "", so comparing with "" both demands a clean result and prints every finding
// when it fails. Each finding ends with a newline, which keeps a searched part from matching
// across two of them.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "\n";
    return s;
}

TEST(SdfCheck, SoundTextPasses) {
    EXPECT_EQ(joined(check_sdf(sound_text(), sound_expect())), "");
    // a RAM none of whose check pins is driven has no checks
    const std::string no_checks = replaced(sound_text(),
                                           "    ))\n        (TIMINGCHECK\n"
                                           "          (SETUPHOLD (posedge DIA0) (posedge CLKA) (1:2:3)(4:5:6)) // merged_entry: 3\n"
                                           "          (WIDTH (posedge CLKA) (1:2:3)) // merged_entry: 1\n        ))\n",
                                           "    )))\n");
    // The expectation still has the RAM flag set, so this shows that the flag allows a TIMINGCHECK
    // section without demanding one. The RAM then closes with ")))" like a logic cell.
    EXPECT_EQ(joined(check_sdf(no_checks, sound_expect())), "");
    // the legend lines of a debug run and the debug comment of a path are allowed
    const std::string debug = replaced(
        replaced(sound_text(), "          (PORT IN1 (1:2:3)(1:2:3))\n",
                 "//  inmux     D0x3y4p1            \n//  (1)(1)                    \n          (PORT IN1 (1:2:3)(1:2:3))\n"),
        "(IOPATH IN1 OUT1 (5:6:7)(5:6:7))", "(IOPATH IN1 OUT1 (5:6:7)(5:6:7))  // in 1 out 1");
    // The inner replacement puts two legend lines before PORT IN1, the outer one adds a trailing
    // comment to a path. The expectation is unchanged: neither counts as a PORT line or alters the
    // path.
    EXPECT_EQ(joined(check_sdf(debug, sound_expect())), "");
}

// One row of the table: how to spoil the sound text or the expectation, and what check_sdf must
// then say.
struct SdfFault {
    const char* name;
    // Gets the sound text and returns the spoiled one; a row that only changes the expectation
    // returns it as it came.
    std::function<std::string(const std::string&)> change;
    std::function<void(SdfExpect&)> expect_change;  // may be null
    // Searched as a substring in all findings joined, so it may leave out the line number, and
    // other findings caused by the same change do not matter.
    const char* finding;                          // a part of one finding
};

// Each row applies one change to a fresh text and a fresh expectation, so rows cannot affect each
// other and may be added in any order.
TEST(SdfCheck, EachFaultIsFound) {
    const std::vector<SdfFault> faults = {
        {"unbalanced parenthesis", [](const std::string& s) { return replaced(s, "  (DIVIDER /)", "  (DIVIDER /"); },
         nullptr, "not balanced"},
        {"extra closing parenthesis",
         [](const std::string& s) { return replaced(s, "          (PORT IN1 (9:9:9)(9:9:9))\n", "          (PORT IN1 (9:9:9)(9:9:9)))\n"); },
         nullptr, "a closing parenthesis without its opening one"},
        {"missing PORT line",
         [](const std::string& s) { return replaced(s, "          (PORT CLK (0:0:0)(0:0:0))\n", ""); }, nullptr,
         "cell _a2 has 1 PORT lines for 2 connected inputs"},
        {"PORT of another pin", [](const std::string& s) { return replaced(s, "(PORT CLK", "(PORT EN"); }, nullptr,
         "PORT EN where input CLK stands"},
        {"PORT after the internal paths",
         [](const std::string& s) {
             // The PORT goes in behind the last path of _a2 itself and before the KPE_OUT12 paths,
             // so its place, not only its count, is wrong.
             return replaced(s, "          (IOPATH CLK Q1 (5:6:7)(5:6:7))\n",
                             "          (IOPATH CLK Q1 (5:6:7)(5:6:7))\n          (PORT SR (0:0:0)(0:0:0))\n");
         },
         nullptr, "a PORT line after the internal paths"},
        {"wrong INSTANCE", [](const std::string& s) { return replaced(s, "(INSTANCE _a7)", "(INSTANCE _a8)"); }, nullptr,
         "no CELL with INSTANCE _a7"},
        {"INSTANCE without _a", [](const std::string& s) { return replaced(s, "(INSTANCE _a7)", "(INSTANCE a7)"); },
         nullptr, "the CELL has no INSTANCE _a<line>"},
        {"cell of an element that gets none", [](const std::string& s) { return s; },
         [](SdfExpect& e) { e.cells.pop_back(); }, "cell _a7: line 7 is no eligible element"},
        {"cell at another site", [](const std::string& s) { return replaced(s, "Pos: x3y4", "Pos: x3y5"); }, nullptr,
         "cell _a2 at x3y5, its site is x3y4"},
        {"dummy line missing on an all-constant cell",
         [](const std::string& s) { return replaced(s, "          (PORT IN1 (9:9:9)(9:9:9))\n", ""); }, nullptr,
         "cell _a7 has 0 PORT lines for 1 connected inputs"},
        {"RAM with an empty TIMINGCHECK",
         [](const std::string& s) {
             // Only the two check lines go; the opening and closing rows of the section stay,
             // which keeps the parentheses balanced and leaves the emptiness to be found.
             return replaced(s,
                             "          (SETUPHOLD (posedge DIA0) (posedge CLKA) (1:2:3)(4:5:6)) // merged_entry: 3\n"
                             "          (WIDTH (posedge CLKA) (1:2:3)) // merged_entry: 1\n",
                             "");
         },
         nullptr, "cell _a5: an empty TIMINGCHECK section is no SDF"},
        {"logic cell closed like a RAM",
         [](const std::string& s) {
             // The pattern includes the lone ")" of DELAYFILE because _a2 has the same last path
             // and closing row; only the last cell, _a7, is followed by it. The new closing
             // balances too: two closed, one opened, two closed, three in sum as before.
             return replaced(s, "(3:4:5)(6:7:8))\n    )))\n)\n", "(3:4:5)(6:7:8))\n    ))\n        (TIMINGCHECK\n        ))\n)\n");
         },
         nullptr, "cell _a7 is closed after a TIMINGCHECK section"},
        {"cells out of order",
         [](const std::string& s) {
             // The placeholder _aX keeps the two names apart while they are exchanged.
             std::string t = replaced(s, "(INSTANCE _a5)", "(INSTANCE _aX)");
             t = replaced(t, "(INSTANCE _a2)", "(INSTANCE _a5)");
             // Now the first cell is named _a5 and the second _a2. Only the INSTANCE rows were
             // exchanged; sites and ports stay where they were.
             return replaced(t, "(INSTANCE _aX)", "(INSTANCE _a2)");
         },
         nullptr, "cell _a2 after _a5"},
        {"header row changed", [](const std::string& s) { return replaced(s, "(VOLTAGE 1.14)", "(VOLTAGE 1.2)"); },
         nullptr, "line 9: \"  (VOLTAGE 1.2)\" where the header has"},
        {"no date", [](const std::string& s) { return replaced(s, "2026-12-15 19:00:00", "today"); }, nullptr,
         "line 4: \"  (DATE \"today\")\" is no DATE row"},
        {"other timing mode", [](const std::string& s) { return replaced(s, "WORST SPEED", "BEST ECO"); }, nullptr,
         "line 11: \"//  TIMING MODE: BEST ECO\" is not the timing-mode row of WORST SPEED"},
        {"PERIOD not doubled", [](const std::string& s) { return replaced(s, "(20:40:60)", "(10:20:30)"); }, nullptr,
         "the PERIOD triple is not twice the WIDTH triple"},
        {"WIDTH lines disagree", [](const std::string& s) { return replaced(s, "(WIDTH (negedge SN) (10:20:30))", "(WIDTH (negedge SN) (10:20:31))"); },
         nullptr, "line 26: its value differs from that of line 24"},
        {"derived arc misnamed", [](const std::string& s) { return replaced(s, "// Q1_COUTY1", "// mod_15"); }, nullptr,
         "the derived arc is not named Q1_COUTY1"},
        {"cell-type-wide line missing",
         [](const std::string& s) { return replaced(s, "//         (IOPATH D  Q (90:95:99)(91:96:98))  // del_KPE_D_Q\n", ""); },
         nullptr, "line 41: \"//         (IOPATH SN Q (52:62:72)(53:63:73))  // seq_11_3\" is not \"//         (IOPATH D  Q \""},
        {"record name missing", [](const std::string& s) { return replaced(s, "(33:34:35))  // mod_15", "(33:34:35))"); },
         nullptr, "(IOPATH Q1 OUT1 (30:31:32)(33:34:35))\" is not"},
        {"cell-type-wide block not a comment",
         [](const std::string& s) { return replaced(s, "//      (INSTANCE *)\n", "     (INSTANCE *)\n"); }, nullptr,
         "\"     (INSTANCE *)\" where the cell-type-wide block has \"//      (INSTANCE *)\""},
        {"a logic cell without a cell-type-wide path",
         [](const std::string& s) { return replaced(s, "          (IOPATH Q2 OUT2 (36:37:38)(39:40:41))\n", ""); },
         nullptr, "cell _a2: no (IOPATH Q2 OUT2) of every KPE_OUT12"},
        {"a logic cell with another value of a cell-type-wide path",
         [](const std::string& s) {
             // The tail with the closing ")" again selects _a7, as the same path line also stands
             // in _a2.
             const std::string wide = "          (IOPATH Q1 COUTY1 (3:4:5)(6:7:8))\n    )))\n)\n";
             // One number differs, 9 for 8 in the last triple, so the comparison has to reach the
             // final value of the path.
             return replaced(s, wide, "          (IOPATH Q1 COUTY1 (3:4:5)(6:7:9))\n    )))\n)\n");
         },
         nullptr, "cell _a7: (IOPATH Q1 COUTY1 (3:4:5)(6:7:9)) where every KPE_OUT12 has (3:4:5)(6:7:8)"},
        {"closing parenthesis missing",
         [](const std::string& s) { return replaced(s, "    )))\n)\n// \n", "    )))\n// \n"); }, nullptr,
         "the closing \")\" of DELAYFILE is missing"},
        {"skew wrong", [](const std::string& s) { return replaced(s, "skew:   10", "skew:   11"); }, nullptr,
         "where its numbers give"},
        {"skew of zero written",
         [](const std::string& s) { return replaced(s, "max:   15\n", "max:   15  skew:    0\n"); }, nullptr,
         "where its numbers give"},
        {"Min/Max fan-out wrong", [](const std::string& s) { return replaced(s, "2/1      2", "2/1      3"); }, nullptr,
         "output 2/1 has a fan-out of 2"},
        {"Min/Max block missing",
         [](const std::string& s) { return s.substr(0, s.find(")\n// \n") + 2); }, nullptr, "the Min/Max block is missing"},
    };
    for (const SdfFault& c : faults) {
        SdfExpect e = sound_expect();
        // Calling an empty std::function throws, and most rows pass nullptr here.
        if (c.expect_change) c.expect_change(e);
        const auto found = check_sdf(c.change(sound_text()), e);
        const std::string all = joined(found);
        // The message carries the row's name and all findings, since a loop over a table would
        // otherwise not tell which row failed or what was reported instead.
        EXPECT_NE(all.find(c.finding), std::string::npos) << c.name << ": findings were\n" << all;
    }
}

// .used: the cells in line order, each followed by the element lines of the
// connections into it, in the order of the connection records.
const char* const used_text =
    "kpe           3    4  0  0  _a2\n"
    "sb_big        9    4  1  1\n"
    "sb_drivep     9    4  1  1\n"
    "sb_sml       17    4  1  1\n"
    "inmux        18    4  1  0\n"
    "           1000    1  0  0  _a4\n"
    "ram           8    1  0  0  _a5\n"
    "io            1    1  0  0\n";

std::vector<UsedCell> used_cells() { return {{"kpe", 3, 4, 2}, {"", 1000, 1, 4}, {"ram", 8, 1, 5}}; }
// Kind, x, y and plane, one record per element row of used_text in the same order: 3 goes with
// sb_big, 9 with sb_drivep, 2 with sb_sml, 5 with inmux and 6 with io. A record has no direction,
// so whether kind 9 needs the "p" follows from the site and the direction written in the row.
std::vector<UsedRecord> used_records() {
    return {{3, 9, 4, 1}, {9, 9, 4, 1}, {2, 17, 4, 1}, {5, 18, 4, 1}, {6, 1, 1, 0}};
}

TEST(UsedCheck, SoundListPasses) {
    EXPECT_EQ(joined(check_used(used_text, used_cells(), used_records())), "");
    std::vector<UsedCell> cells;
    std::vector<UsedElem> elems;
    std::vector<std::string> f;
    // ASSERT stops here because the lists are of no use when reading failed.
    ASSERT_TRUE(read_used(used_text, cells, elems, f));
    // Five of the eight rows are elements; the other three end in _a<line> and go to cells.
    // Stopping on another count also protects the indexing below.
    ASSERT_EQ(elems.size(), 5u);
    // The reader keeps the "p" as part of the label; judging whether it belongs there is left to
    // check_used.
    EXPECT_EQ(elems[1].label, "sb_drivep");
    // The inmux row ends in "1  0", plane 1 and direction 0, so a reader that mixed up the two
    // columns would fail here.
    EXPECT_EQ(elems[3].dir, 0);
}

TEST(UsedCheck, EachFaultIsFound) {
    struct Case {
        const char* name;
        std::string text;
        const char* finding;
    };
    // A std::string, so that the last case can append its garbage row with +, as row 9 after the
    // eight sound ones.
    const std::string t = used_text;
    // The two driver cases form a pair. At 9:4 direction 1 lies at a tile edge and needs the "p";
    // with direction 3 the same site does not, so a mark there is reported. The misaligned case
    // drops one blank and leaves the values alone, which shows that column positions are checked
    // too.
    const std::vector<Case> cases = {
        {"missing element line", replaced(t, "sb_sml       17    4  1  1\n", ""),
         "element line 3 is inmux at 18:4 plane 1, its record is sb_sml at 17:4 plane 1"},
        {"missing last element line", replaced(t, "io            1    1  0  0\n", ""), "element line 5 missing"},
        {"missing cell line", replaced(t, "ram           8    1  0  0  _a5\n", ""), "used cell \"ram\" at 8:1 _a5 missing"},
        {"cell of another line", replaced(t, "_a4", "_a3"), "the used cell is \"\" at 1000:1 _a4"},
        {"driver without its edge mark", replaced(t, "sb_drivep     9    4  1  1", "sb_drive      9    4  1  1"),
         "element line 2 is sb_drive at 9:4 plane 1, its record is sb_drivep"},
        {"driver marked away from an edge", replaced(t, "sb_drivep     9    4  1  1", "sb_drivep     9    4  1  3"),
         "its record is sb_drive at 9:4"},
        {"label of another kind", replaced(t, "inmux        18", "outmux       18"), "its record is inmux"},
        {"misaligned column", replaced(t, "inmux        18    4", "inmux       18    4"), "is not aligned"},
        {"unreadable line", t + "garbage\n", "line 9: \"garbage\" is neither"},
    };
    for (const Case& c : cases) {
        const std::string all = joined(check_used(c.text, used_cells(), used_records()));
        // As in the SDF test, one matching part is enough, because a removed row can also shift
        // the rows after it against their records.
        EXPECT_NE(all.find(c.finding), std::string::npos) << c.name << ": findings were\n" << all;
    }
}

}  // namespace
