// The routing step over a placed model: its progress lines in order, the
// route checker on what it leaves, the second-layer release, the input planes
// of input buffers, the placement listing and the distance tables.
#include <gtest/gtest.h>

#include <filesystem>

#include "chip/fpga_generic_options.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "route_passes_fixture.h"
#include "support/netlist_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;

// Index of the first line at or after from that starts with text; npos when none.
size_t line_from(const std::vector<std::string>& v, size_t from, const std::string& text) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. A
    // from at or past the end, npos included, skips the loop and gives npos.
    for (size_t k = from; k < v.size(); ++k)
        if (v[k].rfind(text, 0) == 0) return k;
    return std::string::npos;
}

// Fixture for the routing step: start_design places a small design that uses all four input
// classes, and check_complete runs the route checker, whose empty string means that it found
// nothing to report.
struct RouteStepTest : PassesTest {
    // Drivers at each of the four group positions feed sinks of their own
    // class (inputs g and g + 4); a register chain and a fan-out of three.
    void start_design() {
        const int32_t lut = kpe(1, 0);
        // Element 1 drives 2, 5 and 6, and 2 -> 3 -> 4 -> 5 is the chain. The drivers' coordinates
        // cover the four odd/even combinations: 1 at (21,21) feeds inputs 1 and 5, 2 at (25,30)
        // input 2, 3 at (32,27) input 3 and 4 at (36,24) input 4. Moving a driver by one cell
        // changes its combination and breaks this match.
        start_placed({{1, {lut, 0, 1}},
                      {2, {lut, 12, 1}},
                      {3, {lut, 12, 1}},
                      {4, {lut, 12, 1}},
                      {5, {lut, 12, 1}},
                      {6, {lut, 12, 1}}},
                     {{1, 1, 2, 1}, {1, 1, 5, 5}, {1, 1, 6, 1}, {2, 1, 3, 2}, {3, 1, 4, 3}, {4, 1, 5, 4}},
                     {{1, {21, 21}}, {2, {25, 30}}, {3, {32, 27}}, {4, {36, 24}}, {5, {41, 33}}, {6, {29, 19}}});
        // the fan-in histogram the placement leaves behind
        model->Calc_FO_FI();
        model->print_FO_statistik(1, true);
    }
    std::string check_complete() { return check(true); }
};

TEST_F(RouteStepTest, WholeStepPrintsItsLinesInOrderAndRoutesEverything) {
    start_design();
    const TempDir dir("route_step");
    const std::string stem = dir.path() + "/d_00";
    const Run r = run([&] { R().route(stem); });
    // A code of -1 means that the step returned normally; a run stopped by a fatal routing error
    // gives 4, as the file error test shows.
    ASSERT_EQ(r.code, -1) << r.out;
    const auto v = lines_of(r.out);
    size_t k = line_from(v, 0, "ROUTER started");
    ASSERT_NE(k, std::string::npos) << r.out;
    // The colon directly after the word matters: the bridge insert line also begins with
    // "Netlength" but does not match this prefix.
    EXPECT_EQ(line_from(v, 0, "Netlength: "), std::string::npos) << "only with +v";
    k = line_from(v, k, "Netlength after Bridge Insert: ");
    ASSERT_NE(k, std::string::npos) << r.out;
    // at() throws if the output ends early, where operator[] would read past the end.
    EXPECT_EQ(v.at(k + 1), "");
    EXPECT_EQ(v.at(k + 2).rfind("Time (s):", 0), 0u);
    k = line_from(v, k + 2, "Preroute fixed connections");
    ASSERT_NE(k, std::string::npos) << r.out;
    EXPECT_EQ(v.at(k - 1), "");
    const size_t t2 = line_from(v, k, "Time (s):");
    ASSERT_NE(t2, std::string::npos);
    // per pass its statistics line, then its mode line; the last pass leaves nothing
    size_t at = t2, last_stat = std::string::npos;
    // The number of passes is not fixed, so the loop runs until no statistics line follows the
    // last mode line. Each search starts where the previous one ended, which checks the order as
    // well, and pass must agree with the printed number: mode:1, mode:2 and so on without a gap.
    for (int32_t pass = 1;; ++pass) {
        const size_t stat = line_from(v, at, "Route statistics:");
        if (stat == std::string::npos) break;
        const size_t mode = line_from(v, stat, "mode:");
        ASSERT_NE(mode, std::string::npos);
        EXPECT_EQ(v[mode], "mode:" + std::to_string(pass));
        last_stat = stat;
        at = mode;
    }
    // Still npos if the loop ended before finding a single pass; this has to stop the test before
    // last_stat is used as an index.
    ASSERT_NE(last_stat, std::string::npos) << r.out;
    EXPECT_NE(v[last_stat].find("not routed: 0"), std::string::npos) << v[last_stat];
    EXPECT_NE(line_from(v, at, "Time (s):"), std::string::npos);
    EXPECT_EQ(check_complete(), "");
    EXPECT_TRUE(model->routings);
    EXPECT_TRUE(Newnet::state.quiet);
    EXPECT_TRUE(std::filesystem::exists(stem + ".place"));
}

TEST_F(RouteStepTest, VerboseAddsNetLengthAndTablesWithoutListingWhenPlcIsOff) {
    start_design();
    Fpga_generic::options._verbose = true;
    Fpga_generic::options._write_place_file = false;
    const TempDir dir("route_step_v");
    const std::string stem = dir.path() + "/d_00";
    const Run r = run([&] { R().route(stem); });
    ASSERT_EQ(r.code, -1) << r.out;
    const auto v = lines_of(r.out);
    const size_t n = line_from(v, 0, "Netlength: ");
    ASSERT_NE(n, std::string::npos);
    // The value is printed in a field of ten characters, so the length of the line is fixed
    // whatever the net length is.
    EXPECT_EQ(v[n].size(), std::string("Netlength: ").size() + 10) << v[n];
    EXPECT_LT(n, line_from(v, 0, "Netlength after Bridge Insert: "));
    EXPECT_NE(line_from(v, 0, "Steiner-Tree-Size Distribution"), std::string::npos);
    EXPECT_LT(line_from(v, 0, "Steiner-Tree-Size Distribution"),
              line_from(v, 0, "Distance Distribution as Manhattan-Length"));
    EXPECT_NE(line_from(v, 0, "Number of Input Connections: "), std::string::npos);
    EXPECT_EQ(check_complete(), "");
    EXPECT_FALSE(std::filesystem::exists(stem + ".place"));
}

TEST_F(RouteStepTest, FreeBridgesReleasesOnlySingleHalfLogic) {
    const int32_t single = kpe(1, 0), two_halves = kpe(1, 0, 2, 0), io = 0x40000000;
    start_placed({{1, {single, 0, 1}}, {2, {two_halves, 0, 1}}, {3, {io, 0, 1}}, {4, {single, 0, 1}}}, {},
                 {{1, {21, 21}}, {2, {23, 21}}, {3, {25, 21}}, {4, {27, 21}}});
    rec(4).special_comp = 5;
    // Both layers start out holding the element's own number, so a release shows up as the second
    // value turning to 0. Only element 1 may lose it: 2 uses two halves, 3 is an I/O element and 4
    // has special_comp set.
    for (const auto& [l, x] : std::vector<std::pair<int32_t, int32_t>>{{1, 21}, {2, 23}, {3, 25}, {4, 27}})
        model->KPEpos(x, 21) = {l, l};
    // An empty position in the same row, with no element behind its number 0, is present while the
    // bridges are released.
    model->KPEpos(29, 21) = {0, 0};
    R().Free_bridges();
    EXPECT_EQ(model->KPEpos(21, 21), (Fpga_generic::T2lint{1, 0}));
    EXPECT_EQ(model->KPEpos(23, 21), (Fpga_generic::T2lint{2, 2}));
    EXPECT_EQ(model->KPEpos(25, 21), (Fpga_generic::T2lint{3, 3}));
    EXPECT_EQ(model->KPEpos(27, 21), (Fpga_generic::T2lint{4, 4}));
}

TEST_F(RouteStepTest, InputBufferPlaneIsTheMostUsedOfOneToNineteen) {
    struct Case {
        std::vector<int32_t> planes;
        int32_t chosen;
    };
    const std::vector<Case> cases = {
        {{}, 1},                      // no sink
        {{3, 7, 7, 3}, 3},            // a tie goes to the lower plane
        {{0, 0, 0, 22, 22, 5}, 5},    // planes 0 and 20..28 are counted, never chosen
        {{40, 40, 300, 2}, 2},        // hard-block pins above 28 are left out
        {{19, 19, 1}, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.planes));
        // The framework calls this pair once per test, not once per case, so it is repeated by
        // hand to give each case a fresh model and state.
        TearDown();
        SetUp();
        std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0), 0, 1}}};
        std::vector<Conn> conns;
        std::map<int32_t, Tpos> at{{1, {21, 21}}};
        // One sink per listed plane: entry k becomes element k + 2, since 1 is the driver. For k =
        // 0 that is element 2 at (25,25), for k = 5 element 7 at (35,25), so no two share a
        // position.
        for (size_t k = 0; k < c.planes.size(); ++k) {
            const auto s = static_cast<int32_t>(k) + 2;
            lines[s] = {kpe(1, 0), 8, 1};
            conns.push_back({1, 1, s, 1});
            at[s] = {21 + 2 * s, 25};
        }
        start_placed(lines, conns, at);
        // The same attribute value that the placement listing reports as IBF.
        rec(1).place_attrib = 0x100;
        // Entry 0 of the row carries the number of sinks in refline and the sinks follow from
        // entry 1, hence the k + 1 below. With no sink the count is 0 and no plane is written.
        auto& row = rec(1).p_netline_arr[1];
        ASSERT_EQ(row[0].refline, static_cast<int32_t>(c.planes.size()));
        for (size_t k = 0; k < c.planes.size(); ++k) row[k + 1].plane = c.planes[k];
        R().set_plane_IBFs();
        // The chosen plane is stored under the output number, here 1, so the vector needs at least
        // two entries before it can be read.
        ASSERT_GE(rec(1).p_majo_plane.size(), 2u);
        EXPECT_EQ(rec(1).p_majo_plane[1], c.chosen);
    }
}

TEST_F(RouteStepTest, PlacementListingLines) {
    const int32_t io = 0x40000000;
    const int32_t bridge = kpe(1, 0, 0, Lib_fpga::ks_Bridge);
    start_placed({{1, {io, 0, 1}},
                  {2, {io, 1, 1}},
                  {3, {io, 1, 1}},
                  {4, {io, 1, 1}},
                  {5, {kpe(1, 0), 1, 1}},
                  {6, {bridge, 1, 1}},
                  {7, {kpe(13, 0), 1, 1}},
                  {8, {kpe(13, 0), 1, 1}}},
                 {}, {{1, {1, 5}}, {2, {160, 7}}, {3, {9, 1}}, {4, {9, 128}}, {5, {21, 21}}, {6, {22, 21}},
                      {7, {23, 30}}, {8, {23, 31}}});
    // The attribute selects the keyword of an I/O element: 0x100 gives IBF, 0x200 OBF and 0x700
    // IOBF.
    rec(1).place_attrib = 0x100;
    rec(2).place_attrib = 0x200;
    rec(3).place_attrib = 0x700;
    rec(4).place_attrib = 0x300;  // no direction of its own: listed as bidirectional
    // The 0x100000 bit adds the preplaced remark. Element 8 goes without it, so its line shows the
    // adder remark alone.
    rec(7).place_attrib = 0x100000 | 3;
    rec(7).add_chn_c = 2;
    rec(7).add_chn_r = 1;
    rec(8).add_chn_c = 2;
    rec(8).add_chn_r = 2;
    const std::string text = R().place_file_text("/out/d_00");
    const auto v = lines_of(text);
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[0], "# placefile for Design /out/d_00");
    EXPECT_EQ(v[1].rfind("# ", 0), 0u);
    // The time differs from run to run, so only the length of the stamp is compared.
    EXPECT_EQ(v[1].size(), std::string("# yyyy-mm-dd hh:mm:ss").size()) << v[1];
    const std::vector<std::string> body(v.begin() + 2, v.end());
    // The comparison is exact, trailing blanks included: KPE lines have one after the semicolon,
    // where a remark may follow, while buffer and bridge lines end at the semicolon. Element 6
    // gives two lines, its bridge first and then the element itself.
    const std::vector<std::string> expected = {
        "",
        "IBF 1 PosX 1 PosY 5;",
        "OBF 2 PosX 160 PosY 7;",
        "IOBF 3 PosX 9 PosY 1;",
        "IOBF 4 PosX 9 PosY 128;",
        "KPE 5 PosX 21 PosY 21; ",
        "KPE_bridge 6 PosX 22 PosY 21;",
        "KPE 6 PosX 22 PosY 21; ",
        "KPE 7 PosX 23 PosY 30; # preplaced by KVF file # Adder: column: 2  row: 1",
        "KPE 8 PosX 23 PosY 31; # Adder: column: 2  row: 2",
    };
    EXPECT_EQ(body, expected) << text;
}

TEST_F(RouteStepTest, PlacementListingFileErrors) {
    start_placed({{1, {kpe(1, 0), 0, 1}}}, {}, {{1, {21, 21}}});
    const TempDir dir("route_place_file");
    // a folder in the way: the listing is a result, the run stops with the routing's code
    const std::string blocked = dir.path() + "/b_00";
    std::filesystem::create_directories(blocked + ".place");
    // The phase set here determines the code of a fatal stop, which is 4 for routing.
    Caeconst::set_phase(Caeconst::phase_route);
    Run r = run([&] { R().write_place_file(blocked); });
    EXPECT_EQ(r.code, 4) << r.out;
    EXPECT_NE(r.out.find("FATAL ERROR: Cannot create " + blocked + ".place: Is a directory\n"), std::string::npos)
        << r.out;
    // a device that takes nothing: the write fails and the run stops with the routing's code
    if (std::filesystem::exists("/dev/full")) {
        // /dev/full opens normally and fails on writing with "no space left", so through the link
        // this reaches the write error and not the create error above. Systems without the device
        // skip this part.
        const std::string full = dir.path() + "/f_00";
        std::filesystem::create_symlink("/dev/full", full + ".place");
        Caeconst::set_phase(Caeconst::phase_route);
        r = run([&] { R().write_place_file(full); });
        EXPECT_EQ(r.code, 4) << r.out;
        EXPECT_NE(r.out.find(full + ".place"), std::string::npos) << r.out;
    }
    // written: the file holds the listing
    const std::string good = dir.path() + "/g_00";
    r = run([&] { R().write_place_file(good); });
    EXPECT_EQ(r.code, -1);
    EXPECT_NE(read_file(good + ".place").find("KPE 1 PosX 21 PosY 21; \n"), std::string::npos);
}

TEST_F(RouteStepTest, DistanceTablesCountPlacedDriversAndBoxes) {
    // 1 -> 2 at distance 3, 1 -> 3 at distance 7; 4 is unplaced and drives 2
    start_placed({{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 8, 1}}, {3, {kpe(1, 0), 8, 1}}, {4, {kpe(1, 0), 0, 1}}},
                 {{1, 1, 2, 1}, {1, 1, 3, 1}, {4, 1, 2, 2}}, {{1, {21, 21}}, {2, {23, 22}}, {3, {25, 24}}});
    // Three connections are given but two are counted, because driver 4 has no position. The net
    // count still includes all four elements.
    Run r = run([&] { R().dist_statistics(); });
    auto v = lines_of(r.out);
    EXPECT_NE(line_from(v, 0, "Verbindungsanzahl: 2"), std::string::npos) << r.out;
    EXPECT_NE(line_from(v, 0, "Netzanzahl: 4"), std::string::npos) << r.out;
    // cumulative from the long end: 2 connections up to length 3, 1 from 4 to 7
    size_t row = line_from(v, 0, "    0 |");
    ASSERT_NE(row, std::string::npos) << r.out;
    // Ten columns for lengths 0 to 9, each counting the connections at least that long: both reach
    // 3, only 1 -> 3 reaches 7, and none reaches 8.
    EXPECT_EQ(v[row], "    0 |" + std::string("      2      2      2      2      1      1      1      1      0      0"));

    r = run([&] { R().dist_steiner_statistics(); });
    v = lines_of(r.out);
    EXPECT_NE(line_from(v, 0, "Steiner-Tree-Size Distribution as Manhattan-Length of Bounding Box"),
              std::string::npos);
    // sinks of 1 span (21,21)-(25,24): 7; of 4: from (0,0) to (23,22): 45; 2 and 3 have none: 0
    EXPECT_NE(line_from(v, 0, "Verbindungsanzahl: 3"), std::string::npos) << r.out;
    row = line_from(v, 0, "    0 |");
    ASSERT_NE(row, std::string::npos);
    // Same reading for the four boxes of size 7, 45, 0 and 0: all four count at length 0, two from
    // 1 to 7, and only the 45 at 8 and 9. Unlike the table above, this one includes unplaced
    // driver 4, taken at (0,0).
    EXPECT_EQ(v[row], "    0 |" + std::string("      4      2      2      2      2      2      2      2      1      1"));
}

}  // namespace
