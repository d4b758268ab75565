// Reports of the timing analysis: the skew report and the paths it hands to
// the repair, the per-clock path report with its columns and the .sta file,
// the IO-path lines and the .pathes file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "netlist/netprint.h"
#include "sta_fixture.h"

namespace {

using namespace TestSupport;
using Lib_fpga::T_delay;

// The worse edge of a delay; only entry 1 of rise and fall is read, so dl(200, 230) gives 230 here
// and 200 in mn.
int32_t mx(const T_delay& d) { return std::max(d.rise[1], d.fall[1]); }
int32_t mn(const T_delay& d) { return std::min(d.rise[1], d.fall[1]); }
// Right-aligned in 6 characters, so -30 gets three blanks in front; a number with more than 6
// characters is not cut and would push the later columns right.
std::string w6(int64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "%6lld", static_cast<long long>(v));
    return b;
}
// Text already n long or longer comes back whole; the test also keeps the unsigned n - s.size()
// from wrapping to a huge count.
std::string padr(const std::string& s, size_t n) { return s.size() >= n ? s : s + std::string(n - s.size(), ' '); }
std::string padl(const std::string& s, size_t n) { return s.size() >= n ? s : std::string(n - s.size(), ' ') + s; }
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Clock A (1) with launching flip-flop 2 and capturing flip-flops 3 and 5;
// clock B (7) with its own pair 8 -> 9. Positions x = L, y = 2L - 5.
struct StaReports : StaTest {
    // The position rule puts 2 at x2 y-1, printed as x2y_1, and 3 at x3 y1. The second pair must
    // be asked for, since it adds a second clock net with its own report.
    void make(bool second_pair = false) {
        add(1, bufg_word, 3, {16}, {{2 * 512 + 9, 3 * 512 + 9, 5 * 512 + 9}});
        ff(2, 512 + 1, 16);
        ff(3, 512 + 1, 2 * 512 + 1);
        ff(5, 512 + 1, 2 * 512 + 1);
        if (second_pair) {
            add(7, bufg_word, 3, {16}, {{8 * 512 + 9, 9 * 512 + 9}});
            ff(8, 7 * 512 + 1, 16);
            ff(9, 7 * 512 + 1, 8 * 512 + 1);
        }
        build(second_pair ? std::vector<int32_t>{512 + 1, 7 * 512 + 1} : std::vector<int32_t>{512 + 1});
        // 2 -> 3 is the slower path, and its capture clock comes 30 later than the launch clock on
        // both edges (40 - 70, 45 - 75); 2 -> 5 has equal arrivals and no skew.
        con(3, 5, dl(200, 230));
        con(5, 5, dl(100, 110));
        con(2, 9, dl(40, 45));
        con(3, 9, dl(70, 75));
        con(5, 9, dl(40, 45));
        if (second_pair) con(9, 5, dl(100, 100));
    }
    // Path 2 -> 3 as the search computes it.
    T_delay path_2_3() {
        // Only the data part, with clock-to-output included, is scaled; then the launch arrival is
        // added and the capture arrival subtracted. The fixed 0.8 matches the analysis only while
        // the skew factor is 0.8.
        const T_delay data = plus(plus(dl(200, 230), arc(3, 5, 1)), clk_to_q1());
        return minus(plus(scaled(data, 0.8), dl(40, 45)), dl(70, 75));
    }
    T_delay setup() const { return Fpga_generic::Get_setup(ff_word); }
    T_delay hold() const { return Fpga_generic::Get_hold(ff_word); }
};

TEST_F(StaReports, PathReportTextColumnsAndFrequency) {
    make();
    const std::string out = run(false);
    const T_delay p = path_2_3();
    // The headline delay starts from the scaled path, while the row totals below add the unscaled
    // parts, so the last row need not equal it.
    const int32_t delay = mx(plus(p, setup()));
    const T_delay launch = clk_to_q1();
    const T_delay cell = arc(3, 5, 1);
    // Each total is summed edge by edge and the larger edge taken last; adding the maxima of the
    // parts could mix rise and fall and come out too high.
    const int32_t r_step = mx(plus(plus(launch, dl(200, 230)), cell));
    const int32_t r_setup = mx(plus(plus(plus(launch, dl(200, 230)), cell), setup()));
    const int32_t r_skew = mx(plus(plus(plus(plus(launch, dl(200, 230)), cell), setup()), dl(-30, -30)));
    char freq[32];
    // A period in ps becomes MHz by 1000000 / delay: 2500 ps gives 400.00.
    std::snprintf(freq, sizeof freq, "%7.2f", 1000000.0 / delay);
    const std::string C = "   route-del:", T = "   KPE-del:", W = "   path-del:";
    // The launch row has no route delay, so 9 + 11 + 1 + 63 = 84 characters come before its KPE
    // label; the other rows fill 61 before the route label, and 20 blanks stand in where a row has
    // no KPE delay.
    const std::string want =
        "Longest Path from Q of Component 2_1 to D-Input of Component 3/5 Delay: " + std::to_string(delay) + " ps\n"
        "Maximum Clock Frequency on CLK 1 (1/1): " + std::string(freq) + " MHz\n"
        "\n"
        "Path details:\n" +
        padl("2_1", 9) + padr(" x2y_1", 11) + " " + padr("CLK -> Q", 63) + "  KPE-del:" + w6(mx(launch)) + " ps" + W +
        w6(mx(launch)) + " ps\n" +
        padl("2_1", 9) + padr(" x2y_1", 9) + " -> " + padl("3/5", 9) + padr(" x3y1", 9) +
        padr(Netprint::KPE_legend(ff_word), 21) + C + w6(230) + " ps" + T + w6(cell.rise[1]) + " ps" + W +
        w6(r_step) + " ps\n" +
        std::string(22, ' ') + padl("3/5", 9) + padr(" x3y1", 9) + " " + padr("Setup D", 20) + C +
        w6(mx(setup())) + " ps" + std::string(20, ' ') + W + w6(r_setup) + " ps\n" +
        padr("2/9 x2y_1 - 3/9 x3y1", 34) + padr("Clk-Skew", 27) + C + w6(-30) + " ps" + std::string(20, ' ') + W +
        w6(r_skew) + " ps\n"
        "\n";
    // the leading path of clock A is the one with the larger minimum delay
    ASSERT_GT(mn(p), mn(clk[2].del));
    EXPECT_EQ(out, want);
    // the values stand in their columns
    for (const std::string& line : lines_of(want)) {
        if (line.find("route-del:") != std::string::npos) {
            // The step row fills 9 + 9 + 4 + 9 + 9 + 21 = 61 characters first; the label takes 13
            // and the number 6, so its last digit stands at 61 + 13 + 5 = 79.
            EXPECT_EQ(line.substr(61, 13), C) << line;
            EXPECT_NE(line[79], ' ') << line;
        }
        if (line.find("KPE-del:") != std::string::npos) {
            EXPECT_NE(line[99], ' ') << line;
        }
        if (line.find("path-del:") != std::string::npos) {
            // The label starts at 103 and takes 12, the number 6 and the unit 3, which ends the
            // line at 124.
            EXPECT_EQ(line.substr(103, 12), W) << line;
            EXPECT_EQ(line.size(), 124u) << line;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.sta"));
}

TEST_F(StaReports, VerboseRowsAreWiderAndCarryTheTotals) {
    make();
    Fpga_generic::options._verbose = true;
    const std::string out = run(false);
    size_t with_values = 0;
    int64_t route = 0, last = 0;
    for (const std::string& line : lines_of(out)) {
        const size_t at = line.find("   path-del:");
        // This also skips the sum line, whose route total would otherwise be added to the rows it
        // sums.
        if (at == std::string::npos) continue;
        ++with_values;
        // the labels grow by 14; the step row carries 19 characters more (fan-out, weight, distance)
        const bool step = line.find("FO:") != std::string::npos;
        // Against the plain report, ordinary rows move to 103 + 14 = 117 and 61 + 14 = 75, the
        // step row to 103 + 19 = 122 and 61 + 19 = 80.
        EXPECT_EQ(at, step ? 122u : 117u) << line;
        last = std::stoll(line.substr(at + 12, 6));
        const size_t r = line.find("   route-del:");
        if (r != std::string::npos) {
            EXPECT_EQ(r, step ? 80u : 75u) << line;
            route += std::stoll(line.substr(r + 13, 6));
        }
        if (step) {
            EXPECT_NE(line.find("FO:  0  -> "), std::string::npos) << line;
            // The distance between the two positions is |3 - 2| + |1 - (-1)| = 3.
            EXPECT_NE(line.find(" x3y1    w: 0 MD:  3 "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(with_values, 4u);
    EXPECT_NE(out.find("Manhatten Distance (MD):  3\n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(60, ' ') + "Sum of delays:    route-del:" + w6(route) + " ps   KPE-del:"),
              std::string::npos)
        << out;
    // The route share is cut to a whole percent and the KPE share is the rest to 100: 230 of 700
    // gives 32 and 68.
    const int64_t P = route * 100 / last;
    EXPECT_NE(out.find(std::string(60, ' ') + "Percentage:    " + std::string(13, ' ') + w6(P) + " %" +
                       std::string(12, ' ') + w6(100 - P) + " %\n"),
              std::string::npos)
        << out;
}

TEST_F(StaReports, TimePathesWritesTheFirstPathsOfEveryClockToTheStaFile) {
    make(true);
    Fpga_generic::options._timing_path_cnt = 3;
    const std::string out = run(false);
    // screen: one path per clock net
    EXPECT_EQ(count_of(out, "Longest Path from "), 2u);
    EXPECT_EQ(count_of(out, "Maximum Clock Frequency on CLK 1 (1/1): "), 1u);
    EXPECT_EQ(count_of(out, "Maximum Clock Frequency on CLK 7 (7/1): "), 1u);
    // file: both paths of clock A (2 < 3), the one of clock B, each followed by an empty line
    const std::string sta = read_file(dir.path() + "/out.sta");
    // Up to 3 paths are written per clock net: 2 exist on clock A and 1 on clock B.
    EXPECT_EQ(count_of(sta, "Longest Path from "), 3u);
    EXPECT_EQ(count_of(sta, "Maximum Clock Frequency on CLK 1 "), 2u);
    EXPECT_EQ(sta.find("Longest Path from Q of Component 2_1 to D-Input of Component 3/5"), 0u) << sta;
    EXPECT_LT(sta.find("Component 3/5"), sta.find("Component 5/5"));
    EXPECT_LT(sta.find("Component 5/5"), sta.find("Component 9/5"));
    EXPECT_EQ(sta.substr(sta.size() - 3), "\n\n\n");
    // the screen text of a report equals its file text
    EXPECT_EQ(sta.substr(0, sta.find("Longest Path", 1)), out.substr(0, out.find("Longest Path", 1)) + "\n");

    Fpga_generic::options._timing_path_cnt = 0;
    std::filesystem::remove(dir.path() + "/out.sta");
    run(false);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.sta"));
}

TEST_F(StaTest, EmptyClockPathsPrintNothingAndWriteNoFile) {
    add(1, bufg_word, 3, {16}, {{}});
    build({512 + 1});
    // A file is asked for here, so its absence comes from the clock net having no path.
    Fpga_generic::options._timing_path_cnt = 2;
    EXPECT_EQ(run(false), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.sta"));
}

// One threshold setting. The capture arrival is subtracted from the path delay, so the margin
// becomes m0 - shift: a shift of m0 gives 0 and m0 + 1 gives -1.
struct SkewCase {
    const char* name;
    int32_t shift;       // added to the capture clock arrival, after the margin m0
    int32_t report, fix;  // thresholds relative to m0 (report), absolute (fix)
    bool report_is_m0;
    const char* kind;     // expected line kind, "" none
    int32_t collected;
};

TEST_F(StaReports, SkewThresholds) {
    make();
    con(5, 5, dl(400, 400));  // 2 -> 5 keeps a wide margin
    run(false);
    // margin of path 2 -> 3 and of 2 -> 5 with the fixture's clocks
    const int32_t m0 = mn(minus(path_2_3(), hold()));
    int32_t m5 = 0;
    // 2 -> 5 is looked up by its end, 5 * 512 + 5 = 2565, since its place depends on the sort;
    // slot 0 holds no path.
    for (int32_t i = 1; i <= 2; ++i)
        if (clk[static_cast<size_t>(i)].n_to_ref == 5 * 512 + 5) m5 = mn(minus(clk[static_cast<size_t>(i)].del, hold()));
    ASSERT_GT(m0, 0);
    ASSERT_GT(m5, m0 + 1);
    // Reporting needs a margin strictly below its threshold, since m0 against m0 gives no line;
    // collecting includes its threshold, since 0 against 0 collects and 0 against -1 does not.
    const SkewCase cases[] = {
        {"margin equal to report threshold", 0, 0, 0, true, "", 0},
        {"margin 0 is a warning", m0, 50, 0, false, "Warning", 1},
        {"margin -1 is an error", m0 + 1, 50, 0, false, "Error", 1},
        {"fix below the margin collects nothing", m0, 50, -1, false, "Warning", 0},
    };
    for (const SkewCase& c : cases) {
        const int32_t report = c.report_is_m0 ? m0 : c.report;
        delays(100, 120, report, c.fix);
        // Set from 70/75 each time, so the shifts of earlier cases do not add up.
        con(3, 9, plus(dl(70, 75), dl(c.shift, c.shift)));
        const std::string out = run(true);
        const int32_t m = m0 - c.shift;
        std::string want = "\nSkew violation report using only 80% delay of data path\n\n";
        if (*c.kind) {
            want += std::string("Skew ") + c.kind + " on clock net 1_1 at D1-Input of Component 3 coming from Component 2_1 Min-Delay: " +
                    std::to_string(m) + " ps\n\nNumber of Skew " + c.kind + "s: 1\n\n";
        } else {
            want += "No critical Skew found\n\n";
        }
        EXPECT_EQ(out.substr(0, want.size()), want) << c.name << "\n" << out;
        EXPECT_EQ(Lib_fpga::path_count(skew), c.collected) << c.name;
        // The exact size, one header slot plus the paths, shows that paths from the case before
        // are dropped.
        EXPECT_EQ(skew.size(), static_cast<size_t>(c.collected) + 1) << c.name;
        if (c.collected) {
            EXPECT_EQ(skew[1].n_to_ref, 3 * 512 + 5);
        }
    }
}

TEST_F(StaReports, SkewReportCountsWarningsBeforeErrorsAndCollectsWithoutDisplay) {
    make();
    con(5, 5, dl(400, 400));
    run(false);
    const int32_t m0 = mn(minus(path_2_3(), hold()));
    int32_t m5 = 0;
    for (int32_t i = 1; i <= 2; ++i)
        if (clk[static_cast<size_t>(i)].n_to_ref == 5 * 512 + 5) m5 = mn(minus(clk[static_cast<size_t>(i)].del, hold()));
    // 2 -> 3 at margin -1, 2 -> 5 at margin 0; both reported (smallest minimum
    // delay first) and collected; the count of warnings comes first
    delays(100, 120, 1000000, 1000000);
    // Each capture clock is delayed by its own path's margin, one further for 3, which gives -1
    // and 0.
    con(3, 9, plus(dl(70, 75), dl(m0 + 1, m0 + 1)));
    con(5, 9, plus(dl(40, 45), dl(m5, m5)));
    std::string out = run(true);
    const std::string want =
        "\nSkew violation report using only 80% delay of data path\n\n"
        "Skew Error on clock net 1_1 at D1-Input of Component 3 coming from Component 2_1 Min-Delay: -1 ps\n"
        "Skew Warning on clock net 1_1 at D1-Input of Component 5 coming from Component 2_1 Min-Delay: 0 ps\n"
        "\n"
        "Number of Skew Warnings: 1\n"
        "Number of Skew Errors: 1\n"
        "\n";
    EXPECT_EQ(out.substr(0, want.size()), want) << out;
    // ascending minimum delay within the clock net
    ASSERT_EQ(Lib_fpga::path_count(skew), 2);
    EXPECT_EQ(skew[1].n_to_ref, 3 * 512 + 5);
    EXPECT_EQ(skew[2].n_to_ref, 5 * 512 + 5);
    // without display: no line, the same collection
    out = run(false);
    EXPECT_EQ(out.find("Skew violation"), std::string::npos);
    EXPECT_EQ(out.find("Skew E"), std::string::npos);
    EXPECT_EQ(out.find("Skew W"), std::string::npos);
    EXPECT_EQ(Lib_fpga::path_count(skew), 2);
}

TEST_F(StaReports, PathesFileLineOfTheFinalRun) {
    make();
    run(false);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.pathes"));
    run(true);
    // The file lists the scaled and skew-corrected delay plus setup, the same value as the
    // headline of the path report.
    const int32_t d3 = mx(plus(path_2_3(), setup()));
    const std::string pathes = read_file(dir.path() + "/out.pathes");
    const auto rows = lines_of(pathes);
    // One row for each path; the numbers 2 and 5 that end the first row come from the list {2, 5,
    // -1}: count 2, input 5, and -1 left out.
    ASSERT_EQ(rows.size(), 2u) << pathes;
    // the search's own index, the capture slot after the label, the inputs
    // without the end marker
    EXPECT_EQ(rows[0], "    1: Path from Q of Net 2_1 to D-Input of Component 3/D1 Delay: " + std::to_string(d3) +
                           " ps   2   5 ");
    EXPECT_EQ(rows[1].substr(0, 66), "    2: Path from Q of Net 2_1 to D-Input of Component 5/D1 Delay: ");
}

TEST_F(StaTest, IoPathLines) {
    // 6 input buffer -> flip-flop 5 (clock 1); flip-flop 5 -> output buffer 10;
    // input buffer 11 -> LUT 12 -> output buffer 13
    add(1, bufg_word, 3, {16}, {{5 * 512 + 9}});
    ff(5, 512 + 1, 6 * 512 + 1);
    add(6, ibf_word, -10, {16});
    add(10, obf_word, -10, {5 * 512 + 1});
    add(11, ibf_word, -10, {16});
    lut(12, 11 * 512 + 1);
    add(13, obf_word, -10, {12 * 512 + 1});
    build({512 + 1});
    con(5, 5, dl(100, 100));
    // The connection delays fix the order of the report: 400 + 300 for the pad-to-pad path, then
    // 650, then 100.
    con(10, 1, dl(650, 650));
    con(12, 5, dl(300, 300));
    con(13, 1, dl(400, 400));
    const std::string out = run(true);
    // A path is found by both ends; a missing one yields the text none, so the comparison below
    // fails and shows it.
    auto delay_of = [&](int32_t from, int32_t to) {
        for (int32_t i = 1; i <= Lib_fpga::path_count(io); ++i)
            if (io[static_cast<size_t>(i)].n_from_ref == from && io[static_cast<size_t>(i)].n_to_ref == to)
                return std::to_string(mx(plus(io[static_cast<size_t>(i)].del, Fpga_generic::Get_setup(io[static_cast<size_t>(i)].n_to_type))));
        return std::string("none");
    };
    // This delay appears in three lines of the report, since a path from pad to pad is also listed
    // once under its input buffer and once under its output buffer; the other two paths get one
    // line each.
    const std::string d_pad_pad = delay_of(11 * 512 + 1, 13 * 512 + 1);
    const std::string d_reg_pad = delay_of(5 * 512 + 1, 10 * 512 + 1);
    const std::string d_pad_reg = delay_of(6 * 512 + 1, 5 * 512 + 5);
    // longest first: 400 + 300 + arcs + IBF, then 650 + ..., then 100 + ...
    const std::string want =
        "\n"
        "Longest Path from Input via Input-Buffer 11 to KPE routed input-Input of Component 13 Delay: " + d_pad_pad + " ps\n"
        "Longest Path from KPE routed output of Component 11 to Output via Output-Buffer 13 Delay: " + d_pad_pad + " ps\n"
        "Longest Path from Input via Input-Buffer 11 to Output via Output-Buffer 13 Delay: " + d_pad_pad + " ps\n"
        "Longest Path from Q of Component 5 to Output via Output-Buffer 10 Delay: " + d_reg_pad + " ps\n"
        "Longest Path from Input via Input-Buffer 6 to D-Input of Component 5 Delay: " + d_pad_reg + " ps\n"
        "\n";
    EXPECT_NE(out.find(want), std::string::npos) << out;
    // not on screen in a non-final run without verbose
    EXPECT_EQ(run(false).find("Input-Buffer"), std::string::npos);
}

}  // namespace

namespace {

using namespace TestSupport;

// A report file that cannot be created stops the run with a line naming the
// file and the reason (the running phase's exit code).
TEST_F(StaReports, ReportFileThatCannotBeCreatedIsAnIoError) {
    make();
    // A directory with the report's name makes creating the file fail; the path count of 1 is what
    // makes the run try to write it.
    std::filesystem::create_directory(dir.path() + "/out.sta");
    Fpga_generic::options._timing_path_cnt = 1;
    Console::Capture cap;
    EXPECT_THROW(sdf->gen_sta(skew, clk, io, false, true), Caeconst::Stop);
    EXPECT_NE(cap.text().find("FATAL ERROR: Cannot create " + dir.path() + "/out.sta"), std::string::npos) << cap.text();
    // With the count at 0 the .sta file, still blocked by its directory, is not tried, so the
    // final run gets as far as the .pathes file.
    Fpga_generic::options._timing_path_cnt = 0;
    std::filesystem::create_directory(dir.path() + "/out.pathes");
    EXPECT_THROW(sdf->gen_sta(skew, clk, io, true, true), Caeconst::Stop);
    EXPECT_NE(cap.text().find("FATAL ERROR: Cannot create " + dir.path() + "/out.pathes"), std::string::npos)
        << cap.text();
}

}  // namespace
