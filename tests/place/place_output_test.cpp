// The placement's files: the pin file against a golden file and the pin-file
// check, and the placement CDF file read back.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/getsig.h"
#include "place/place_fixture.h"
#include "support/cdf_reader.h"
#include "support/netlist_fixture.h"
#include "support/pin_file_check.h"
#include "support/run_tarnu.h"

namespace {

using namespace TestPlace;
using Lib_fpga::Tpos;
using TestSupport::lines_of;
using TestSupport::read_file;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every kind of pin: a dedicated clock input, constrained and spread pins, a
// name longer than its field, tristate, bidirectional and LVDS pins.
struct OutputTest : PlaceTest {
    // The base fixture is set up first, then the design is built on it. The names in
    // constraints(), the golden file and the text edits in the fault cases all rely on these
    // ports, so a port added or renamed here has to be followed there.
    void SetUp() override {
        PlaceTest::SetUp();
        MappedDesign d;
        d.in("clk");
        const Ref a = d.in("a");
        const Ref b = d.in("b");
        const Ref g = d.comp(kpe_word(2), {one, one, one, one, a, b, one, one}, 8, 2);
        d.out("data_out_signal", g);
        d.triout("t", a, b);
        const Ref y = d.inout("io", g, b);
        d.out("y", y);
        const Ref rx = d.lvds_in("rx_p", "rx_n");
        d.lvds_out("tx_p", "tx_n", rx);
        build(d);
    }
    // Fixes just clk, a and the two LVDS input legs; the other ports are left to the spread. The
    // tests repeat these four pairs in their own kvf lists for the pin-file check, so both must
    // change together.
    void constraints() {
        kvf("Pin_in clk loc = \"SER_CLK\";\n"
            "Pin_in a loc = \"IO_NA_A3\" | pullup;\n"
            "Pin_in rx_p loc = \"IO_WB_A4\";\n"
            "Pin_in rx_n loc = \"IO_WB_B4\";\n");
    }
    // Derives the expected ports from the netlist, not from the pin file, which keeps the check
    // independent of the writer. The name record sits at id - 1, and a read that returns nonzero
    // gives an empty name.
    std::vector<TestSupport::DesignPin> design() {
        return TestSupport::design_pins(net(), Newnet::component_end(), Newnet::state.endnetindex, [](int32_t id) {
            Caeconst::IDkomp rec;
            return Getsig::state.idhelp.read(id - 1, rec) == 0 ? rec.name : std::string();
        });
    }
    // The second line carries the time of the run, so a fixed text replaces it to make files
    // comparable. A text of fewer than two lines comes back unchanged.
    static std::vector<std::string> without_date(const std::string& text) {
        auto v = lines_of(text);
        if (v.size() > 1) v[1] = "# <date> <time>";
        return v;
    }
    // The file holds the placeholders <stem>, <date> and <time> in its first two lines, so a fresh
    // pin file must be brought into the same form before it is compared.
    std::string golden() const { return TestSupport::source_dir() + "/tests/fixtures/place/pins.pin"; }
};

TEST_F(OutputTest, PinFileMatchesTheGoldenFileAndPassesTheCheck) {
    constraints();
    run_both();
    const std::string text = read_file(stem() + ".pin");
    auto got = without_date(text);
    // Stops the test here on a short file, because got[0] is indexed next.
    ASSERT_GT(got.size(), 2u);
    EXPECT_EQ(got[0], "# Pinfile for Design " + stem());
    // The real stem has just been compared, so it can give way to the golden file's placeholder.
    got[0] = "# Pinfile for Design <stem>";
    const auto want = lines_of(read_file(golden()));
    EXPECT_EQ(got, want);
    EXPECT_TRUE(has(text, ";  # \n")) << "a pin line ends in a blank when not preplaced";

    const std::vector<TestSupport::ConstrainedPin> kvf{
        {"clk", "SER_CLK"}, {"a", "IO_NA_A3"}, {"rx_p", "IO_WB_A4"}, {"rx_n", "IO_WB_B4"}};
    const auto package = TestSupport::device_package(1);
    // ADD_FAILURE does not end the test, so one run shows every fault found.
    for (const auto& f : TestSupport::check_pin_file(text, design(), kvf, package)) ADD_FAILURE() << f;
}

TEST_F(OutputTest, WithoutCompactModeThereIsNoBoxLine) {
    constraints();
    // Must be set before the run. The golden file stems from compact mode, where the box line is
    // the third line; dropping index 2 gives the text expected here.
    Fpga_generic::options._compact = false;
    run_both();
    auto got = without_date(read_file(stem() + ".pin"));
    got[0] = "# Pinfile for Design <stem>";
    auto want = lines_of(read_file(golden()));
    want.erase(want.begin() + 2);
    EXPECT_EQ(got, want);
}

// Each case damages one good pin file in a single way and expects a fault containing the given
// words, while the netlist pins, constraints and package stay the same.
TEST_F(OutputTest, PinFileCheckCatchesFaults) {
    constraints();
    run_both();
    const std::string text = read_file(stem() + ".pin");
    const std::vector<TestSupport::ConstrainedPin> kvf{
        {"clk", "SER_CLK"}, {"a", "IO_NA_A3"}, {"rx_p", "IO_WB_A4"}, {"rx_n", "IO_WB_B4"}};
    const auto package = TestSupport::device_package(1);
    const auto pins = design();
    auto faults_of = [&](const std::string& changed) { return TestSupport::check_pin_file(changed, pins, kvf, package); };
    // Changes the first occurrence only. If the text is not found, the expectation fails and names
    // it, so a changed file format is not mistaken for a blind check. EXPECT is used because
    // ASSERT cannot stand in a lambda that returns a value.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    // The quotes are part of the search, so looking for t does not hit data_out_signal.
    auto line_of = [&](const std::string& port) {
        for (const auto& l : lines_of(text))
            if (has(l, "\"" + port + "\"")) return l;
        return std::string();
    };
    struct Case {
        const char* what;
        std::string text;
        const char* fault;
    };
    const std::string b_line = line_of("b");
    const std::string t_line = line_of("t");
    // The first "Loc = " in a line is the package location, since Die_Loc comes later. Six
    // characters skip the label and twelve take the whole field: two blanks, two quotes and an
    // eight-letter name such as IO_SB_B8.
    const std::string t_loc = t_line.substr(t_line.find("Loc = ") + 6, 12);
    const std::string b_loc = b_line.substr(b_line.find("Loc = ") + 6, 12);
    // In the second case b's line is cut at 6 and resumed at 18, that is 6 + 12, so t's location
    // fills exactly b's field and the format stays valid. The LVDS case moves one leg from index 4
    // to 5, which parts it from its partner.
    const Case cases[] = {
        {"a pin left out", replace(b_line + "\n", ""), "port b has no line"},
        {"a package pin twice", replace(b_line, b_line.substr(0, b_line.find("Loc = ") + 6) + t_loc +
                                                    b_line.substr(b_line.find("Loc = ") + 18)),
         "twice"},
        {"a constrained pin elsewhere", replace("\"IO_NA_A3\"", "\"IO_NA_A5\""), "constrained to IO_NA_A3"},
        {"the mark missing", replace("\"IO_NA_A3\"   Die_Loc = \"GPIO_E1_A[3]\";  #  preplaced by KVF file",
                                     "\"IO_NA_A3\"   Die_Loc = \"GPIO_E1_A[3]\";  # "),
         "not marked"},
        {"a field too narrow", replace("Pin_in                \"b\"", "Pin_in               \"b\""), "format"},
        {"a pin off its spread", replace(b_loc, "  \"IO_SB_B8\""), "even spread"},
        {"LVDS legs on two pairs", replace("GPIO_S1_B[4]", "GPIO_S1_B[5]"), "no pair"},
    };
    // The unchanged text must give no fault, otherwise a case could pass on a fault that was there
    // before its edit.
    EXPECT_TRUE(faults_of(text).empty());
    for (const Case& c : cases) {
        const auto f = faults_of(c.text);
        bool found = false;
        // One edit may raise several faults, so a match in any of them is enough.
        for (const auto& x : f) found = found || has(x, c.fault);
        EXPECT_TRUE(found) << c.what << ": " << (f.empty() ? "no fault" : f.front());
    }
}

TEST_F(OutputTest, NoFileWithoutPinsAndAStopWhenItCannotBeCreated) {
    constraints();
    run_pre();
    // Element 0 is the head that keeps the pin count, so an array of one element holds no pins.
    Lib_fpga::Tpin_array none(1);
    p().write_pin_file(dir + "/none", &none);
    p().write_pin_file(dir + "/nil", nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.pin"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/nil.pin"));
    // the pin file is a result of the run: the placement stops naming it
    int code = -1;
    Caeconst::set_phase(Caeconst::phase_place);
    // The parent directories do not exist, so opening the file fails with the system's own text,
    // which the message must carry.
    const std::string out = run([&] { p().write_pin_file(dir + "/no/such/dir/x", model->Pin_array); }, &code);
    Caeconst::set_phase(Caeconst::phase_import);
    EXPECT_EQ(code, 3);
    EXPECT_NE(out.find("FATAL ERROR: Cannot create " + dir + "/no/such/dir/x.pin: No such file or directory\n"),
              std::string::npos)
        << out;
}

TEST_F(OutputTest, PlacementCdfListsEveryConnectionTwiceWithBothSites) {
    constraints();
    run_both();
    TestSupport::CdfFile cdf;
    std::string error;
    ASSERT_TRUE(TestSupport::read_cdf(stem() + "pre.cdf", cdf, error)) << error;
    EXPECT_EQ(cdf.width, 160);
    EXPECT_EQ(cdf.height, 128);
    ASSERT_EQ(cdf.strings.size(), 1u);
    EXPECT_EQ(cdf.strings[0], "Test Design");

    // the sites: exactly the occupied sites of the grid
    std::set<std::pair<int32_t, int32_t>> occupied;
    // The bounds take in one row and column beyond the grid on each side. A site counts as
    // occupied when either of its two layers is nonzero.
    for (int32_t x = 0; x <= model->xsize + 1; ++x)
        for (int32_t y = 0; y <= model->ysize + 1; ++y)
            if (model->KPEpos(x, y)[0] != 0 || model->KPEpos(x, y)[1] != 0) occupied.insert({x, y});
    std::set<std::pair<int32_t, int32_t>> listed;
    for (const auto& s : cdf.sites) {
        listed.insert({s.x, s.y});
        EXPECT_EQ(s.layer1, model->KPEpos(s.x, s.y)[0]);
        EXPECT_EQ(s.layer2, model->KPEpos(s.x, s.y)[1]);
    }
    EXPECT_EQ(listed, occupied);

    // every connection between two components, from the netlist
    const int32_t end = Newnet::component_end();
    // The key is driver line, driver pin, load line and load input; the value counts how many CDF
    // lists name that connection.
    std::map<std::array<int32_t, 4>, int> connections;
    for (int32_t l = 1; l < end; ++l) {
        const Caeconst::Tnetline* S = net().netline(l);
        if (S == nullptr) continue;
        // Entry 0 of a netline holds the number of references, so the inputs run from 1.
        for (int32_t k = 1; k <= (*S)[0]; ++k) {
            const int32_t ref = (*S)[static_cast<size_t>(k)];
            // Open and constant inputs have no driving component, and lines from end on are no
            // components, so neither makes a connection here.
            if (Newnet::is_open_or_const(ref) || Fpga_utils::line(ref) >= end) continue;
            connections[{Fpga_utils::line(ref), Fpga_utils::Pin(ref & 0x1FF), l, k}] = 0;
        }
    }
    // With no connections the final count check would pass without testing anything.
    ASSERT_FALSE(connections.empty());
    for (const auto& list : cdf.lists) {
        ASSERT_EQ(list.size(), 3u);
        const auto& c = list[0];
        const std::array<int32_t, 4> key{c.from_line, c.from_pin, c.to_line, c.to_pin};
        auto it = connections.find(key);
        ASSERT_NE(it, connections.end()) << c.from_line << "/" << c.from_pin << " -> " << c.to_line << "/" << c.to_pin;
        it->second += 1;
        const Tpos from = rec(c.from_line).place_pos, to = rec(c.to_line).place_pos;
        // The first element lies on the driver's site, the second and third on the load's site;
        // all three repeat the same key.
        const int32_t elems[3] = {1, 5, 1};
        const Tpos at[3] = {from, to, to};
        for (size_t r = 0; r < 3; ++r) {
            const auto& x = list[r];
            EXPECT_EQ(x.elem, elems[r]);
            EXPECT_EQ((std::array<int32_t, 4>{x.from_line, x.from_pin, x.to_line, x.to_pin}), key);
            EXPECT_EQ(x.x, at[r].x);
            EXPECT_EQ(x.y, at[r].y);
            EXPECT_EQ(x.plane, c.to_pin);
            EXPECT_EQ(x.con, 0);
            EXPECT_EQ(x.muxcfg, 0);
            EXPECT_EQ(x.delays, std::vector<int32_t>(6, 0));
        }
    }
    // Exactly two lists per connection: 0 means it was left out, 1 that its second list is
    // missing.
    for (const auto& [key, n] : connections)
        EXPECT_EQ(n, 2) << key[0] << "/" << key[1] << " -> " << key[2] << "/" << key[3];
}

}  // namespace
