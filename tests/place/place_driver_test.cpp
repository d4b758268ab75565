// The placer driver: its checks before the pads are assigned, the stops of
// the port matching, the die-to-die sites of multi-die devices, the debug
// dumps and the repeatability of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "place/place_fixture.h"
#include "support/netlist_fixture.h"

namespace {

using namespace TestPlace;
using Lib_fpga::Tpos;
using TestSupport::lines_of;
using TestSupport::read_file;

// A plain substring test, so expected texts may leave out whatever the program prints around them.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct PlacerDriverTest : PlaceTest {
    // input a, output q = a, tristate t on its own pad
    void small() {
        MappedDesign d;
        const Ref a = d.in("a");
        d.out("q", d.comp(kpe_word(2), {one, one, one, one, a, one, one, one}, 8, 2));
        d.triout("t", a, a);
        build(d);
    }
};

TEST_F(PlacerDriverTest, ChipSmallerThanTheDeviceStops) {
    // a KVF size below the device's stops at the constraints step, naming its line
    small();
    int code = 0;
    // The stop comes while the constraints file is read, so kvf_stops catches it and reports exit
    // code 10. The same size check in the run further down ends with code 1.
    std::string out = kvf_stops("size x = 40;\nsize y = 30;\n", code);
    EXPECT_EQ(code, 10);
    EXPECT_TRUE(has(out, "FATAL ERROR (2): Chip size 40 x 30 is smaller than the size 160 x 128 of device RUZI1Z1, "
                         "whose IO pads lie on its frame"))
        << out;

    // the size from the element count, without the device's own size
    TearDown();
    // A fresh fixture also resets the options, so the size option has to be set after SetUp and
    // before the design is built.
    SetUp();
    Fpga_generic::options._use_ZEDE_size = false;
    small();
    out = run_pre(&code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(has(out, "is smaller than the size 160 x 128 of device RUZI1Z1")) << out;

    // larger is fine
    TearDown();
    SetUp();
    small();
    kvf("size x = 170;\nsize y = 140;\n");
    run_pre();
    EXPECT_EQ(model->xsize, 170);
}

// Each case builds a port list that the matching must refuse with exit code 3. The lookup ignores
// case: an output x declared first is what the input X finds, hence the complaint that X is no
// input.
TEST_F(PlacerDriverTest, PortMatchingStops) {
    struct Case {
        const char* what;
        std::function<void(MappedDesign&)> make;
        // The expected text includes the padding. Names are right-aligned in ten columns, so pad
        // gets seven leading blanks and X gets nine, while the 18 letters of A_RATHER_LONG_NAME
        // are printed in full without any.
        const char* line;
    };
    const Case cases[] = {
        {"bidirectional port without its input side",
         [](MappedDesign& d) { d.inout("pad", one, zero, "pad"); },
         "\n       pad not found as Signal Name!\nprogram finished with exit code: 3\n"},
        {"input buffer on a name an output port has first",
         [](MappedDesign& d) {
             // The order of the two calls is the point of the case: ports keep the order of
             // declaration, and the first one with the name decides the match.
             d.out("x", one);
             d.in("X");
         },
         "\n         X is no Input!\nprogram finished with exit code: 3\n"},
        {"output buffer on a name an input port has first",
         [](MappedDesign& d) {
             d.in("y");
             d.out("Y", one);
         },
         "\n         Y is no Output!\nprogram finished with exit code: 3\n"},
        {"a name longer than the field",
         [](MappedDesign& d) {
             d.in("a_rather_long_name");
             d.out("A_RATHER_LONG_NAME", one);
         },
         "\nA_RATHER_LONG_NAME is no Output!\n"},
    };
    for (const Case& c : cases) {
        // The globals of the previous case, which ended in a stop, must be gone before the next
        // design is built.
        TearDown();
        SetUp();
        MappedDesign d;
        c.make(d);
        build(d);
        int code = 0;
        const std::string out = run_pre(&code);
        EXPECT_EQ(code, 3) << c.what;
        EXPECT_TRUE(has(out, c.line)) << c.what << "\n" << out;
    }
}

TEST_F(PlacerDriverTest, LvdsPairThatCannotBeFormedIsAnInternalError) {
    MappedDesign d;
    d.lvds_in("p", "n");
    build(d);
    // The normal run goes first with the device's own pad names. The names are spoilt afterwards
    // and the pin step alone is repeated, so the failure can be put down to the pairing.
    run_pre();
    // pads whose names pair with none of their neighbours
    for (size_t i = 1; i < Fpga_generic::state.pad_pos_arr.size(); ++i)
        Fpga_generic::state.pad_pos_arr[i].gpio_name = "PAD" + std::to_string(i);
    int code = 0;
    const std::string out = run([&] { p().Gen_Pin_array({1, 1}); }, &code);
    EXPECT_EQ(code, 3);
    // The whole output is compared here, so any additional message would fail the test as well.
    EXPECT_EQ(out, "FATAL ERROR: internal error\nprogram finished with exit code: 3\n");
}

TEST_F(PlacerDriverTest, DieToDieSitesOfMultiDieDevices) {
    struct Case {
        int32_t device;
        int32_t pseudo;
        // This can be smaller than the number of pseudo elements, because a site where two
        // rectangles cross has two of them: 2336 elements on 2320 sites leave 16 counted twice.
        int32_t sites;  // distinct blocked sites
    };
    const Case cases[] = {{1, 0, 0}, {2, 640, 640}, {4, 2336, 2320}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // Options go in between SetUp, which resets them, and the build and run that use them.
        Fpga_generic::options._device_A = c.device;
        Fpga_generic::options._debug = true;
        Fpga_generic::options._compact = false;  // the maps show the whole chip
        small();
        const std::string out = run_both();
        const auto& st = Fpga_place::state;
        EXPECT_EQ(st.d2d_forbidden_size, c.pseudo) << c.device;
        // Elements are numbered from 1, so a filled array has one entry more than there are
        // elements: 641 for 640. With a single die it stays empty.
        EXPECT_EQ(static_cast<int32_t>(st.d2d_KPE_array.size()), c.pseudo == 0 ? 0 : c.pseudo + 1) << c.device;
        int32_t blocked = 0;
        for (int32_t x = 1; x <= model->xsize; ++x)
            for (int32_t y = 1; y <= model->ysize; ++y)
                if (!model->check_on_die_core(x, y)) ++blocked;
        EXPECT_EQ(blocked, c.sites) << c.device;
        // the last site map shows them
        int32_t d = 0;
        for (const auto& l : lines_of(out)) {
            // A line starting with x: opens a new map and restarts the count, so what remains
            // after the loop belongs to the last map. Map rows are told by dots in columns 4 and
            // 5, and the sites are counted from column 6 on.
            if (l.rfind("x:", 0) == 0) d = 0;
            if (l.size() > 6 && l[4] == '.' && l[5] == '.')
                for (size_t k = 6; k < l.size(); ++k) d += l[k] == 'd';
        }
        EXPECT_EQ(d, c.sites) << c.device;
        if (c.device == 4) {
            // a crossing site keeps the second rectangle's pseudo element in both layers
            const int32_t v = model->KPEpos(161, 129)[0];
            EXPECT_EQ(model->KPEpos(161, 129)[1], v);
            // Offsets up to 1296 belong to the first rectangle, so a larger one shows that the
            // second has taken over the crossing site.
            EXPECT_GT(v, Fpga_place::d2d_base + 1296);
            // Pseudo elements are numbered above d2d_base; taking the base off gives the index in
            // the array.
            const auto& e = st.d2d_KPE_array.at(static_cast<size_t>(v - Fpga_place::d2d_base));
            EXPECT_EQ(e.area, 1);
            EXPECT_EQ(e.place_attrib & 3, 3);
            EXPECT_EQ(e.pre_pos.x, 161);
            EXPECT_EQ(e.pre_pos.y, 129);
        }
    }
}

TEST_F(PlacerDriverTest, DebugDumpsShowThePadsFixed) {
    Fpga_generic::options._debug = true;
    small();
    kvf("Pin_triout t loc = \"IO_EA_A0\";\n");  // north pad (57, 128)
    run_both();
    for (const char* s : {"_place0", "_place1", "_place3"})
        EXPECT_TRUE(std::filesystem::exists(stem() + s + ".prn")) << s;
    // This dump needs the speed option too, which the second half of the test sets.
    EXPECT_FALSE(std::filesystem::exists(stem() + "_pre_STA.prn"));
    const std::string dump = read_file(stem() + "_place0.prn");
    const auto* t = pin_of(pins(), "t");
    ASSERT_NE(t, nullptr);
    const int32_t b = Fpga_utils::line(t->netref_buf);
    const int32_t data = Fpga_utils::line(t->netref_outsig), en = Fpga_utils::line(t->netref_en);
    // the dump gives each component's site in front of its input line, its number on the next line
    std::map<int32_t, std::string> site;
    const auto v = lines_of(dump);
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const size_t bar = v[i].find("----");
        // A bar at position 0 has no site in front of it, and bar - 1 would wrap around. For a
        // line starting with a blank and x57y129, the bar is at 8 and the seven characters from
        // position 1 are the site.
        if (bar == std::string::npos || bar == 0) continue;
        site[std::stoi(v[i + 1])] = v[i].substr(1, bar - 1);
    }
    EXPECT_EQ(site[b], "x57y129") << "the buffer one step outside the pad";
    EXPECT_EQ(site[data], "x57y128") << "the data KPE on the pad's site";
    EXPECT_EQ(site[en], "x58y128") << "the enable KPE beside it along the edge";
    // The records are read after both steps, so they also show that the final placement left the
    // three sites as the first dump had them.
    EXPECT_EQ(rec(b).place_pos, (Tpos{57, 129}));
    EXPECT_EQ(rec(data).place_pos, (Tpos{57, 128}));
    EXPECT_EQ(rec(en).place_pos, (Tpos{58, 128}));

    TearDown();
    SetUp();
    Fpga_generic::options._debug = true;
    Fpga_generic::options._speed = true;
    small();
    run_pre();
    EXPECT_TRUE(std::filesystem::exists(stem() + "_pre_STA.prn"));
}

TEST_F(PlacerDriverTest, TwoRunsGiveTheSameFiles) {
    // Everything is read into the caller's strings before returning, because the next call begins
    // with a TearDown that gives up the directory.
    auto one_run = [&](std::string& out, std::string& pin, std::string& cdf) {
        TearDown();
        SetUp();
        MappedDesign d;
        const Ref a = d.in("a");
        const Ref b = d.in("b");
        Ref g = a;
        // A chain of 20 gates, each fed by the one before. The words alternate and the second
        // operand is a when k is divisible by 3, otherwise b: k = 0 takes word 3 with a, k = 1
        // word 1 with b.
        for (int k = 0; k < 20; ++k) g = d.comp(kpe_word(k % 2 ? 1 : 3), {one, one, one, one, g, k % 3 ? b : a, one, one}, 8, 2);
        d.out("q", g);
        d.triout("t", g, b);
        build(d);
        // One pad is fixed and the others are left to the placer, so both ways of assigning pads
        // are repeated.
        kvf("Pin_in b loc = \"IO_EA_A0\";\n");
        out = run_both();
        pin = read_file(stem() + ".pin");
        cdf = read_file(stem() + "pre.cdf");
        // the times and the run's directory differ
        std::string kept;
        for (const auto& l : lines_of(out))
            if (!has(l, "Time (s):")) kept += l + "\n";
        out = kept;
        // Finds the end of the second line, so the two heading lines of the pin file are left out
        // of the comparison.
        const size_t eol = pin.find('\n', pin.find('\n') + 1);
        pin = pin.substr(eol);
    };
    std::string out1, pin1, cdf1, out2, pin2, cdf2;
    one_run(out1, pin1, cdf1);
    // A copy is needed, since the second run overwrites dir with its own directory.
    const std::string dir1 = dir;
    one_run(out2, pin2, cdf2);
    auto strip = [](std::string s, const std::string& d) {
        // The search restarts from the beginning after each replacement. It ends because the
        // replacement text does not contain the path.
        for (size_t at; (at = s.find(d)) != std::string::npos;) s.replace(at, d.size(), "<dir>");
        return s;
    };
    EXPECT_EQ(strip(out1, dir1), strip(out2, dir));
    EXPECT_EQ(pin1, pin2);
    EXPECT_EQ(cdf1, cdf2);
    // Two empty texts would also compare equal.
    EXPECT_FALSE(cdf1.empty());
}

}  // namespace
