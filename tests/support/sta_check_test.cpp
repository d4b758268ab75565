// The .sta checker on a small fixture: register A (line 3) -> LUT (line 5)
// -> register B (line 7), A -> B directly and B -> A, all on the clock net
// na2_1; the LUT also reads a pad (line 9). Hand-computed reports agree;
// every hand-made fault (a value off by 1 ps, a wrong leading path, a lost
// row, a wrong wire) is found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sta_check.h"

namespace {

using namespace TestSupport;

// Builds the timing SDF of the fixture. in7_port_b is the wire delay of the direct connection A ->
// B, and fall_of_lut changes the fall value of one LUT arc; with the defaults every per-instance
// rise equals its fall.
std::string sdf_text(int in7_port_b = 150, int fall_of_lut = 200) {
    // Only the middle, typical number of each triple holds the delay. Minimum and maximum are 0,
    // so a reader that took the wrong one would miss every expected sum.
    auto d = [](int v) { return "(0:" + std::to_string(v) + ":0)"; };
    auto dd = [&](int v) { return d(v) + d(v); };
    std::string s =
        "(DELAYFILE\n"
        "  (SDFVERSION \"3.0\")\n"
        "  (CELL (CELLTYPE \"KV_DFFSR\")\n"
        "     (INSTANCE *)\n"
        "     (DELAY      \n"
        "      (ABSOLUTE  \n"
        "        (IOPATH (posedge CP) Q (153:180:207)(153:180:207))  // SEQ_9_1\n"
        "      )\n"
        "     )\n"
        "     (TIMINGCHECK \n"
        "        (SETUPHOLD (posedge D) (posedge CP)  (77:90:104) (34:40:46))  // setup_D_L  hold_D_L\n"
        "    )\n"
        "  )\n"
        "  (CELL (CELLTYPE \"KPE_OUT12\")\n"
        "     (INSTANCE *)\n"
        "      (DELAY\n"
        "      (ABSOLUTE \n"
        "        (IOPATH Q1 OUT1 " + dd(45) + ")  // MOD_15\n"
        "        (IOPATH Q2 OUT2 " + dd(45) + ")  // MOD_19\n"
        "        (IOPATH Q1 COUTY1 " + dd(40) + ")  // Q1_COUTY1\n"
        "      )\n"
        "     )\n"
        "    )\n";
    // Appends one instance block to s, so cells appear in call order. Each arc name holds input
    // and output in one string, such as "IN5 D1"; an arc ending in D1 leads into a register, one
    // ending in OUT1 leaves the cell.
    auto cell = [&](int line, const std::vector<std::pair<std::string, int>>& ports,
                    const std::vector<std::pair<std::string, int>>& arcs) {
        s += "  (CELL (CELLTYPE \"KPE_OUT12\") // C_    Pos: x1y1\n    (INSTANCE _a" + std::to_string(line) +
             ")\n      (DELAY\n        (ABSOLUTE\n";
        for (const auto& [p, v] : ports) s += "          (PORT " + p + " " + dd(v) + ")\n";
        s += "// internal delay pathes\n";
        for (const auto& [a, v] : arcs) s += "          (IOPATH " + a + " " + dd(v) + ")\n";
        s += "    )))\n";
    };
    // The launch delay comes from CLK CP1 180 plus the type-wide Q1 OUT1 45, which gives 225. The
    // clock PORT values 1000 here and 1100 in cell 7 give a skew of 1000 - 1100 = -100 from A to
    // B, and +100 from B to A.
    cell(3, {{"IN5", 300}, {"CLK", 1000}}, {{"IN5 D1", 225}, {"CLK CP1", 180}});
    cell(5, {{"IN5", 400}, {"IN6", 350}}, {{"IN5 OUT1", 200}, {"IN6 OUT1", 200}});
    // The search text is 35 characters long and stops before the closing parenthesis of the
    // IOPATH, which stays in place. The changed arc starts at the pad input IN6, so no reported
    // path uses it.
    if (fall_of_lut != 200) s.replace(s.rfind("(IOPATH IN6 OUT1 (0:200:0)(0:200:0)"), 35,
                                      "(IOPATH IN6 OUT1 (0:200:0)(0:" + std::to_string(fall_of_lut) + ":0)");
    cell(7, {{"IN6", 500}, {"IN7", in7_port_b}, {"CLK", 1100}}, {{"IN6 D1", 225}, {"IN7 D1", 225}, {"CLK CP1", 180}});
    return s + ")\n";
}

// Output nets are named after line and pin, so na3_1 is what the reports call 3_1. The text mixes
// instances with and without parameters, carriage returns, and a pin list broken over two lines,
// so the reader is tried on all of these.
const std::string netlist_text =
    "module top (clk, din) ;\n"
    "input  clk;\n"
    "input  din;\n"
    "\n"
    "wire na2_1;\n"
    "// C_AND/D///      x1y1\n"
    "KPE_OUT12  #(.KPE_CFG (80'h00_0018_00_a0)) \r\n"
    "_a3 ( .OUT1(na3_1), .IN1(1'b0), .IN5(na7_1), .CLK(na2_1) );\n"
    "KPE_OUT12  #(.KPE_CFG (80'h00_0018_00_0040)) \r\n"
    "_a5 ( .OUT1(na5_1), .IN5(na3_1), .IN6(na9_1),\n"
    "                 .CLK(1'b0) );\n"
    "KPE_OUT12  _a7 ( .OUT1(na7_1), .IN6(na5_1), .IN7(na3_1), .CLK(na2_1) );\n"
    "GLBOUT     #(.glbout_cfg (32'h1)) \r\n"
    "_a2 ( .GLB0(na2_1), .CLK0_0(clk) );\n"
    "KPE_IBF    _a9 ( .Y(na9_1), .I(din) );\n"
    "endmodule\n";

// The rows of one report in the file's columns.
std::string r9(const std::string& s) { return std::string(s.size() < 9 ? 9 - s.size() : 0, ' ') + s; }
// Pads on the right up to w characters. A longer text is not cut, so it would push the following
// values out of their columns.
std::string l(const std::string& s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }
// Right-aligns a value in six characters, sign included: -100 becomes two blanks and "-100".
std::string n6(long v) {
    const std::string s = std::to_string(v);
    return std::string(s.size() < 6 ? 6 - s.size() : 0, ' ') + s;
}
// One wire and the cell arc behind it. Outputs are written line_pin, such as 3_1, and inputs
// line/pin, such as 5/5; path is the running sum after this step.
struct Step {
    std::string from, from_pos, to, to_pos;
    long route, kpe, path;
};
// Formats one report and computes nothing: sums, frequency and skew are passed in as finished
// numbers, so a test can state a wrong value as easily as a right one.
std::string report(const std::string& from, const std::string& to, long delay, const std::string& freq,
                   const std::string& launch_pos, long launch, const std::vector<Step>& steps, const std::string& cap,
                   const std::string& cap_pos, long setup, long setup_path, const std::string& skew_text, long skew,
                   long skew_path) {
    std::string s = "Longest Path from Q of Component " + from + " to D-Input of Component " + to + " Delay: " +
                    std::to_string(delay) + " ps\n";
    s += "Maximum Clock Frequency on CLK 2 (2/1): " + freq + " MHz\n\nPath details:\n";
    // The launch value is printed twice because it is both the cell delay and the first running
    // sum. The widths 9 + 11 + 1 + 63 and the ten characters of the label put KPE-del at column
    // 94, counted from 0.
    s += r9(from) + l(" " + launch_pos, 11) + " " + l("CLK -> Q", 63) + "  KPE-del:" + n6(launch) +
         " ps   path-del:" + n6(launch) + " ps\n";
    // The five fields before the label take 61 columns with the arrow, and the 13 characters of
    // the route-del label bring the value to column 74.
    for (const Step& t : steps)
        s += r9(t.from) + l(" " + t.from_pos, 9) + " -> " + r9(t.to) + l(" " + t.to_pos, 9) + l("C_AND////", 21) +
             "   route-del:" + n6(t.route) + " ps   KPE-del:" + n6(t.kpe) + " ps   path-del:" + n6(t.path) + " ps\n";
    // Setup and skew rows have no KPE-del. Twenty blanks stand in for it so that path-del still
    // starts at column 115.
    s += std::string(22, ' ') + r9(cap) + l(" " + cap_pos, 9) + " " + l("Setup D", 20) + "   route-del:" + n6(setup) +
         " ps" + std::string(20, ' ') + "   path-del:" + n6(setup_path) + " ps\n";
    s += l(skew_text, 34) + l("Clk-Skew", 27) + "   route-del:" + n6(skew) + " ps" + std::string(20, ' ') +
         "   path-del:" + n6(skew_path) + " ps\n";
    // The last row already ends its line, so the two further line ends make two empty lines after
    // each report.
    return s + "\n\n";
}

// 225 launch + 400 + 200 = 825, + 500 + 225 = 1550, + 90 setup = 1640, - 100 skew = 1540 ps. The
// frequency is 1000000 / 1540 = 649.35 MHz.
const std::string rep_long = report("3_1", "7/6", 1540, " 649.35", "x1y1", 225,
                                    {{"3_1", "x1y1", "5/5", "x2y1", 400, 200, 825},
                                     {"5_1", "x2y1", "7/6", "x3y1", 500, 225, 1550}},
                                    "7/6", "x3y1", 90, 1640, "3/9 x1y1 - 7/9 x3y1", -100, 1540);
// 225 + 300 + 225 = 750, + 90 = 840. Launch and capture change places, so the skew is 1100 - 1000
// = +100 and the total 940 ps.
const std::string rep_back = report("7_1", "3/5", 940, "1063.83", "x3y1", 225,
                                    {{"7_1", "x3y1", "3/5", "x1y1", 300, 225, 750}}, "3/5", "x1y1", 90, 840,
                                    "7/9 x3y1 - 3/9 x1y1", 100, 940);
// The direct wire into IN7: 225 + 150 + 225 = 600, + 90 = 690, - 100 = 590 ps.
const std::string rep_short = report("3_1", "7/7", 590, "1694.92", "x1y1", 225,
                                     {{"3_1", "x1y1", "7/7", "x3y1", 150, 225, 600}}, "7/7", "x3y1", 90, 690,
                                     "3/9 x1y1 - 7/9 x3y1", -100, 590);
// Reports of one clock stand by falling delay: 1540, 940, 590. The three strings must be defined
// above this one, since globals in one source file are initialised in order of definition.
const std::string good_sta = rep_long + rep_back + rep_short;

std::string all(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "\n";
    return s;
}
// A match on part of a finding is enough, so the tests don't depend on the position or other
// wording around it.
bool has(const std::vector<std::string>& v, const std::string& part) {
    for (const auto& x : v)
        if (x.find(part) != std::string::npos) return true;
    return false;
}
// Changes the first occurrence only, which in good_sta is in the longest report when the text
// occurs there. A text that is not found fails the test, so a fault can't silently turn into
// unchanged input.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
}

TEST(StaCheck, HandComputedReportsAgreeWithSdfAndNetlist) {
    StaCheckStats st;
    const auto f = check_sta(good_sta, sdf_text(), netlist_text, &st);
    EXPECT_TRUE(f.empty()) << all(f);
    EXPECT_EQ(st.reports, 3u);
    // Five rows for the path through the LUT and four for each of the two direct paths.
    EXPECT_EQ(st.rows, 13u);
    EXPECT_EQ(st.clocks_compared, 1u);
    EXPECT_EQ(st.longest["na2_1"], 1540);
    EXPECT_EQ(st.unchecked_rows, 0u) << all(st.notes);
}

TEST(StaCheck, ReaderTakesReportsApart) {
    std::vector<StaReport> reps;
    std::vector<std::string> f;
    ASSERT_TRUE(read_sta(good_sta, reps, f)) << all(f);
    ASSERT_EQ(reps.size(), 3u);
    const StaReport& r = reps[0];
    EXPECT_EQ(r.from_line, 3);
    EXPECT_EQ(r.to_pin, 6);
    EXPECT_EQ(r.delay, 1540);
    EXPECT_EQ(r.clk_line, 2);
    ASSERT_EQ(r.rows.size(), 5u);
    EXPECT_EQ(r.rows[1].kind, StaRow::step);
    EXPECT_EQ(r.rows[1].route, 400);
    EXPECT_EQ(r.rows[2].path, 1550);
    EXPECT_EQ(r.rows[4].kind, StaRow::skew);
    EXPECT_EQ(r.rows[4].route, -100);
    // the route value stands in columns 74 to 79, KPE 94 to 99, path 115 to 120
    const std::string line = good_sta.substr(good_sta.find("\n      3_1 x1y1     -> ") + 1, 121);
    EXPECT_EQ(line.substr(74, 6), "   400");
    EXPECT_EQ(line.substr(94, 6), "   200");
    EXPECT_EQ(line.substr(115, 6), "   825");

    // the design's names beside the header and the frequency
    std::string named = good_sta;
    // The first " ps" at a line end is that of the first header, so only report 0 gets names and
    // report 1 must still come back with none.
    named.replace(named.find(" ps\n"), 4, " ps (from q[3] to q[7])\n");
    named.replace(named.find(" MHz\n"), 5, " MHz (clock net clk)\n");
    // r refers to an element of reps and must not be used after this.
    reps.clear();
    ASSERT_TRUE(read_sta(named, reps, f)) << all(f);
    EXPECT_EQ(reps[0].names, "from q[3] to q[7]");
    EXPECT_EQ(reps[0].clock_net, "clk");
    // The frequency field is seven characters wide, so 649.35 keeps its leading blank while
    // 1063.83 fills the field.
    EXPECT_EQ(reps[0].freq_text, " 649.35");
    EXPECT_EQ(reps[1].names, "");
}

// Faults made by hand, each with a text the findings must hold. A value off
// by 1 ps is carried on through the path sums and the header, so only the
// comparison with the SDF can find it.
TEST(StaCheck, HandMadeFaultsAreFound) {
    struct Case {
        const char* name;
        std::string sta;
        const char* finding;
    };
    const std::string lut_step = "   route-del:   400 ps   KPE-del:   200 ps   path-del:   825 ps";
    // Puts a row fault into the longest report and raises the later sums 1550, 1640 and 1540 and
    // the header by 1, so that the additions still hold. The caller's row_to must already carry
    // the raised sum 826.
    auto shift_long = [&](const std::string& row_from, const std::string& row_to) {
        std::string s = replaced(good_sta, row_from, row_to);
        s = replaced(s, "path-del:  1550 ps", "path-del:  1551 ps");
        s = replaced(s, "path-del:  1640 ps", "path-del:  1641 ps");
        s = replaced(s, "path-del:  1540 ps", "path-del:  1541 ps");
        return replaced(s, "Delay: 1540 ps", "Delay: 1541 ps");
    };
    // The 20 blanks of the empty KPE column plus the 3 before path-del. Matching up to the path
    // value ties the replacement to one row.
    const std::string sp23(23, ' ');
    // The first step keeps its own 400 and 200 and only its sum goes to 826; the extra picosecond
    // is then put into the launch row, as 226.
    std::string launch_up = shift_long(" ps   path-del:   825 ps", " ps   path-del:   826 ps");
    launch_up = replaced(launch_up, "KPE-del:   225 ps   path-del:   225 ps", "KPE-del:   226 ps   path-del:   226 ps");
    // The whole row with its line end, so that taking it out leaves no empty line behind. The
    // chain then jumps from launch 3 to a step starting at 5.
    const std::string lut_row = r9("3_1") + l(" x1y1", 9) + " -> " + r9("5/5") + l(" x2y1", 9) + l("C_AND////", 21) +
                                lut_step + "\n";
    const std::string back_skew = l("7/9 x3y1 - 3/9 x1y1", 34) + l("Clk-Skew", 27) +
                                  "   route-del:   100 ps" + std::string(20, ' ') + "   path-del:   940 ps\n";
    // Finding texts are matched literally, so rewording a message in the checker means changing it
    // here too. Most cases alter a single place; the two about order only rearrange complete,
    // correct reports.
    const std::vector<Case> cases = {
        {"route one ps more",
         shift_long(lut_step, "   route-del:   401 ps   KPE-del:   200 ps   path-del:   826 ps"),
         "route-del 401 where the SDF gives 400"},
        {"cell delay one ps more",
         shift_long(lut_step, "   route-del:   400 ps   KPE-del:   201 ps   path-del:   826 ps"),
         "KPE-del 201 where the SDF gives 200"},
        {"launch one ps more", launch_up, "KPE-del 226 where the SDF gives 225"},
        {"path sum one ps off", replaced(good_sta, "path-del:   825 ps", "path-del:   826 ps"), "path-del 826, the sum is 825"},
        {"setup one ps more", replaced(good_sta, "route-del:    90 ps" + sp23 + "path-del:  1640 ps",
                                       "route-del:    91 ps" + sp23 + "path-del:  1640 ps"),
         "setup 91 where the SDF gives 90"},
        {"skew one ps more", replaced(good_sta, "route-del:  -100 ps" + sp23 + "path-del:  1540 ps",
                                      "route-del:   -99 ps" + sp23 + "path-del:  1540 ps"),
         "clock skew -99 where the SDF gives -100"},
        {"header one ps more", replaced(good_sta, "Delay: 1540 ps", "Delay: 1541 ps"), "header delay 1541, the rows sum to 1540"},
        {"wrong leading path", rep_back + rep_long + rep_short, "the longest register-to-register path is 1540 ps"},
        {"reports out of order", rep_long + rep_short + rep_back, "delay 940 after a report of the same clock with 590"},
        {"missing step row", replaced(good_sta, lut_row, ""), "the step starts at 5, not at 3"},
        {"missing clock-skew row", replaced(good_sta, back_skew, ""), "rows are not launch, steps, setup and clock-skew"},
        {"wrong wire", replaced(good_sta, r9("5_1") + " x2y1", r9("9_1") + " x2y1"), "the netlist does not wire 9_1 to 7/6"},
        {"frequency", replaced(good_sta, " 649.35 MHz", " 649.36 MHz"), "frequency \" 649.36\", expected \" 649.35\""},
        {"row out of its columns", replaced(good_sta, "   route-del:   400 ps", "  route-del:    400 ps"), "row out of its columns"},
        {"no empty line after a report",
         replaced(good_sta, " ps\n\n\nLongest Path from Q of Component 7_1", " ps\n\nLongest Path from Q of Component 7_1"),
         "does not end with two empty lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = check_sta(c.sta, sdf_text(), netlist_text);
        // The fault may cause further findings; only its own text has to be among them.
        EXPECT_TRUE(has(f, c.finding)) << all(f);
    }
}

// The longest path is found from the SDF and the netlist, not taken from the
// reports: with a slower wire A -> B the short path becomes the longest one.
TEST(StaCheck, LongestPathFoundIndependently) {
    StaCheckStats st;
    const auto f = check_sta(good_sta, sdf_text(1500), netlist_text, &st);
    // The direct path now gives 1940 ps and beats the 1540 ps through the LUT. The reports are
    // unchanged, so both the leading report and the route-del of the short one must be refused.
    EXPECT_EQ(st.longest["na2_1"], 225 + 1500 + 225 + 90 - 100);
    EXPECT_TRUE(has(f, "the leading report has 1540 ps, the longest register-to-register path is 1940 ps")) << all(f);
    EXPECT_TRUE(has(f, "route-del 150 where the SDF gives 1500")) << all(f);
}

// A register on another clock net starts no path of this clock: with A on
// na4_1 no register path remains, and reports between A and B are refused.
TEST(StaCheck, OtherClockStartsNoPath) {
    StaCheckStats st;
    // Each of the two clock nets is left with one register, and neither register feeds itself. The
    // nets in the expected message are in launch, capture order, which is the report from B back
    // to A.
    const auto f = check_sta(good_sta, sdf_text(),
                             replaced(netlist_text, ".IN5(na7_1), .CLK(na2_1)", ".IN5(na7_1), .CLK(na4_1)"), &st);
    EXPECT_TRUE(st.longest.empty());
    EXPECT_TRUE(has(f, "launch and capture clock pins on different nets (na2_1, na4_1)")) << all(f);
    EXPECT_TRUE(has(f, "reported, but no register-to-register path found here")) << all(f);
}

TEST(StaCheck, NeedsRiseEqualFall) {
    // Only the fall value of the LUT arc from the pad differs, 190 against 200. It is counted
    // although no report passes through it.
    const auto f = check_sta(good_sta, sdf_text(150, 190), netlist_text);
    EXPECT_TRUE(has(f, "1 values have a fall value other than their rise value")) << all(f);
}

// A ring of two cells in front of the capturing register is cut, and the
// path through it does not lengthen the longest path.
TEST(StaCheck, CombinationalRingIsCut) {
    // The ring has to be in both inputs: arcs and PORT values in the SDF, wires in the netlist. It
    // runs from 5 through 11 and back into IN7 of 5, and one turn would add 10 + 10 + 10 + 200 =
    // 230 ps.
    std::string sdf = sdf_text();
    sdf = replaced(sdf, "          (IOPATH IN6 OUT1 (0:200:0)(0:200:0))\n",
                   "          (IOPATH IN6 OUT1 (0:200:0)(0:200:0))\n          (IOPATH IN7 OUT1 (0:200:0)(0:200:0))\n");
    sdf = replaced(sdf, "          (PORT IN6 (0:350:0)(0:350:0))\n",
                   "          (PORT IN6 (0:350:0)(0:350:0))\n          (PORT IN7 (0:10:0)(0:10:0))\n");
    // The last closing parenthesis ends the DELAYFILE, so the new cell goes in just before it.
    sdf.insert(sdf.rfind(")\n"), "  (CELL (CELLTYPE \"KPE_OUT12\") // C_    Pos: x4y1\n    (INSTANCE _a11)\n      (DELAY\n"
                                 "        (ABSOLUTE\n          (PORT IN5 (0:10:0)(0:10:0))\n// internal delay pathes\n"
                                 "          (IOPATH IN5 OUT1 (0:10:0)(0:10:0))\n    )))\n");
    std::string net = replaced(netlist_text, ".IN6(na9_1),", ".IN6(na9_1), .IN7(na11_1),");
    net = replaced(net, "endmodule", "KPE_OUT12  _a11 ( .OUT1(na11_1), .IN5(na5_1) );\nendmodule");
    StaCheckStats st;
    const auto f = check_sta(good_sta, sdf, net, &st);
    EXPECT_TRUE(f.empty()) << all(f);
    EXPECT_EQ(st.loops, 1u);
    EXPECT_EQ(st.longest["na2_1"], 1540);
}

TEST(StaCheck, TextThatIsNoReportIsRefused) {
    // A header that breaks off, a text with no header, and complete reports with one fixed line
    // misspelled. A refusal must also come with at least one finding.
    for (const std::string& sta : {std::string("Longest Path from Q of Component 3_1 to D-Input\n"),
                                   std::string("something else\n"),
                                   replaced(good_sta, "Path details:", "Path detail:")}) {
        std::vector<StaReport> reps;
        std::vector<std::string> f;
        EXPECT_FALSE(read_sta(sta, reps, f));
        EXPECT_FALSE(f.empty());
    }
}

}  // namespace
