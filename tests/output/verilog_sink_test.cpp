// The shared text sink of the netlist and SDF writers and the naming services.
#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <fstream>

#include "chip/chip_fixture.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/outerror.h"
#include "common/strings_.h"
#include "netlist/netprint.h"
#include "output/verilog.h"
#include "output/verilog_kpe_fast.h"
#include "support/temp_dir.h"

namespace {

// Stream, error and stop state are global to the process, so both writers are reset before and
// after each test; otherwise a stop caused by one test would silence the output of the next.
struct Sink : ::testing::Test {
    TestSupport::TempDir dir{"sink"};
    std::string path;
    void SetUp() override {
        Verilog::reset();
        Verilog_kpe_fast::reset();
        Fpga_utils::reset();
        Outerror::reset();
        path = dir.path() + "/out.txt";
        Verilog::state.outfil.open(path, std::ios::binary);
        // The writer erases a file by this name, not through the stream, so the name must follow
        // when a test opens another file that is to be erased.
        Verilog::state.outfil_name = path;
    }
    void TearDown() override {
        Verilog::reset();
        Verilog_kpe_fast::reset();
        Fpga_utils::reset();
        Outerror::reset();
    }
    // Flushes without closing, so a test can look at the file midway and keep writing.
    std::string text() {
        Verilog::state.outfil.flush();
        return TestSupport::read_file(path);
    }
};

TEST_F(Sink, WritesAsGivenAndSilencedWhenDisabled) {
    struct Case {
        std::string text;
        bool cr;
        std::string file;
    };
    // The flag adds one "\n" even to an empty text, and a "\r\n" inside the text passes through
    // unchanged.
    for (const Case& c : {Case{"abc", false, "abc"}, Case{"", true, "\n"}, Case{"p(1)\r\nq", true, "p(1)\r\nq\n"}}) {
        // Opening the same path again without append truncates it, so each case starts from an
        // empty file.
        SetUp();
        Verilog::Write_out(c.text, c.cr);
        Verilog::close_sink(Verilog::state);
        EXPECT_EQ(TestSupport::read_file(path), c.file);
        EXPECT_FALSE(Verilog::sink_stopped());
        // Append mode keeps the text of the last case, which the check after the silenced write
        // expects unchanged.
        Verilog::state.outfil.open(path, std::ios::binary | std::ios::app);
    }
    Verilog::state.disable_output = true;
    Verilog::Write_out("hidden", true);
    EXPECT_EQ(text(), "p(1)\r\nq\n");
}

TEST_F(Sink, FailedWriteErasesTheFileAndStopsBothSinks) {
    std::ofstream(path) << "partial";
    Verilog::state.outfil.close();
    // /dev/full refuses each write with ENOSPC. outfil_name still holds path, so the file with
    // "partial" in it is the one that must go.
    Verilog::state.outfil.open("/dev/full");
    Console::Capture cap;
    // More than the stream's buffer holds, so the device is reached, and the failure seen, inside
    // Write_out and not only at closing.
    Verilog::Write_out(std::string(70000, 'x'), true);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(Verilog::sink_stopped());
    EXPECT_TRUE(Outerror::state.error);
    // the reason is kept for the named stop; no numbered file-layer line
    EXPECT_EQ(Verilog::sink_error(), ENOSPC);
    EXPECT_EQ(cap.text().find("FATAL-ERROR"), std::string::npos) << cap.text();
    // later output of either writer is dropped
    const std::string other = dir.path() + "/fast.v";
    // This stream is open on a writable file, so its empty result can only come from the stop
    // raised by the other writer.
    Verilog_kpe_fast::state.outfil.open(other);
    Verilog_kpe_fast::Write_out("module", true);
    Verilog_kpe_fast::state.outfil.close();
    EXPECT_EQ(TestSupport::read_file(other), "");
}

// Text that fits the stream's buffer fails only when close_sink writes it out:
// the same stop, and the file goes.
TEST_F(Sink, FailedWriteOfTheLastBufferErasesTheFile) {
    Verilog::state.outfil.close();
    const std::string link = dir.path() + "/full.v";
    // The link gives the full device a name inside the temporary directory; erasing that name
    // removes the link and not the device.
    std::filesystem::create_symlink("/dev/full", link);
    Verilog::state.outfil.open(link);
    Verilog::state.outfil_name = link;
    Console::Capture cap;
    Verilog::Write_out("module m;", true);
    EXPECT_FALSE(Verilog::sink_stopped());
    Verilog::close_sink(Verilog::state);
    EXPECT_TRUE(Verilog::sink_stopped());
    EXPECT_EQ(Verilog::sink_error(), ENOSPC);
    // symlink_status looks at the link itself and does not follow it to the device.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(Sink, LineLengthRule) {
    auto& w = Verilog::state;
    w.comp_str = "KPE_OUT12 ";
    w.param_cfg_str = "#(.P(1)) ";
    w.name_str = "_a7 (";
    w.followline_blanks = std::string(8, ' ');
    // With these prefixes the line still stands at 110 characters of l_str and breaks at 111.
    w.l_str = std::string(110, 'p');
    Verilog::Check_Linelength();
    EXPECT_EQ(text(), "");
    w.l_str += "q";
    Verilog::Check_Linelength();
    EXPECT_EQ(text(), "KPE_OUT12 #(.P(1)) _a7 (" + std::string(110, 'p') + "q,\n");
    // The blanks take the place of the instance name, and the component and parameter texts are
    // emptied, so a continuation line shows only the indent and further connections.
    EXPECT_EQ(w.name_str, w.followline_blanks);
    EXPECT_TRUE(w.comp_str.empty() && w.param_cfg_str.empty() && w.l_str.empty());
    EXPECT_TRUE(w.first_in_line);
    // a bus group ends the line however short; the debug legend keeps what went out
    w._stuck_legend = true;
    w.comp_str = "KPE_OUT12 ";
    w.l_str = ".A({a,b})";
    Verilog::Check_Linelength();
    EXPECT_EQ(w.stuck_legend, "KPE_OUT12,.A({a,b})");
    // name_str still holds the eight blanks of the previous break, hence the gap after the
    // component name.
    EXPECT_EQ(TestSupport::lines_of(text()).back(), "KPE_OUT12 " + std::string(8, ' ') + ".A({a,b}),");
}

TEST_F(Sink, PortListsSixToALine) {
    // Names start at entry 1 and end at the " " entry. The seventh name opens a new line behind
    // seven blanks.
    Verilog::Write_names({"", "a", "b", "c", "d", "e", "f", "g", " "}, ",", true, false);
    EXPECT_EQ(text(), "a , b , c , d , e , f , \n       g ,\n");
    SetUp();
    Verilog::Write_names({"", "[7:0]data", " "}, ");", true, false);
    Verilog::Write_names({"", "[7:0]data", " "}, ";", false, true);
    // The flags true, false drop the range and end the line; false, true keep the range and leave
    // the line open. So the end text of this empty list, still written, lands directly behind ";".
    Verilog::Write_names({"", " "}, "!", true, false);
    EXPECT_EQ(text(), "data );\n[7:0]data ;!\n");
}

TEST(NameServices, SortTileAndCollect) {
    std::vector<std::string> v{"ab", "b", "aa"};
    // The comparison is true when its first name sorts after the second, so the arguments are
    // swapped to get shorter names first and equal lengths in alphabetical order.
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return Verilog::sort_save_name_arr_cmp(b, a); });
    EXPECT_EQ(v, (std::vector<std::string>{"b", "aa", "ab"}));
    // the fast writer counts "_i" names two characters shorter
    EXPECT_FALSE(Verilog_kpe_fast::sort_save_name_arr_cmp("x_i1", "abc"));
    EXPECT_TRUE(Verilog_kpe_fast::sort_save_name_arr_cmp("x_i1", "a"));
    int32_t xi, yi, tx, ty;
    Verilog::xy2tile_pos(9, 0, xi, yi, tx, ty);
    // Position = tile origin + offset - 1, with offsets starting at 1: 9 + 1 - 1 = 9 and -7 + 8 -
    // 1 = 0. Row 0 thus belongs to the tile that starts at -7.
    EXPECT_EQ((std::array{xi, tx, yi, ty}), (std::array{1, 9, 8, -7}));
    Verilog::reset();
    Verilog::save_signal_names("n1");  // only in the collecting pass
    Verilog::state.disable_output = true;
    Verilog::save_signal_names("n2");
    Verilog::save_signal_names("bus[3]");
    Verilog::save_signal_names("n2");
    // Duplicates stay, the bus bit is left out, and the closing " " is not counted in
    // save_name_cnt.
    EXPECT_EQ(Verilog::state.save_name_arr, (std::vector<std::string>{"n2", "n2", " "}));
    EXPECT_EQ(Verilog::state.save_name_cnt, 2);
    Verilog::reset();
}

struct Legend : TestSupport::ChipTest {};

TEST_F(Legend, InvertedOutputsMarked) {
    const int32_t t = TestSupport::kpe(1, 1, 2, 1);
    word_lines({{1, {t, {}}}});
    Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
    Verilog::reset();
    Verilog::state.Net = store.get();
    Verilog::state.KPE_gen = true;
    const std::string plain = Strings_::rtrim(Netprint::PrintNet_legend(t, 0));
    ASSERT_EQ(plain.rfind("C_", 0), 0u);
    auto mark = [&](int inv) {
        rec(1).inv_LUT_out = inv;
        std::string name;
        uint32_t n = 0;
        Verilog::Get_id(1, 0, name, 255, n);
        return name;
    };
    // Empty parts are kept, so a part's index is its place in the legend: "C_OR/D///" gives five
    // parts, the last three empty.
    auto seg = [&](const std::string& s) {
        std::vector<std::string> parts;
        size_t a = 0;
        for (size_t b; (b = s.find('/', a)) != std::string::npos; a = b + 1) parts.push_back(s.substr(a, b - a));
        parts.push_back(s.substr(a));
        return parts;
    };
    const auto p = seg(plain);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(mark(0), plain);
    // -1 has all bits set but must mark nothing, so a plain bit test on the value would not do. In
    // the cases below, bit 0 marks the first part and bit 1 the fourth.
    EXPECT_EQ(mark(-1), plain);
    EXPECT_EQ(seg(mark(1)), (std::vector<std::string>{p[0] + "*", p[1], p[2], p[3], p[4]}));
    EXPECT_EQ(seg(mark(2)), (std::vector<std::string>{p[0], p[1], p[2], p[3] + "*", p[4]}));
    EXPECT_EQ(seg(mark(3)), (std::vector<std::string>{p[0] + "*", p[1], p[2], p[3] + "*", p[4]}));
    // Net points into this fixture's store, so the global state is reset while the store still
    // exists.
    Verilog::reset();
    Lib_fpga::reset();
}

TEST(LibraryCell, LegendsGatesAndUnknownNames) {
    std::string name = "c_OR/D/O_0/AND/D";
    int32_t index = 0;
    // Name and index are both input and result: the legend is replaced by the library cell's name
    // and index by its row.
    Verilog::SearchComponent(name, 255, index, Libconst::ZEDE_KPE, 2);
    EXPECT_EQ(name, "KPE_OUT12");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Libconst::state.NameTabEntry.Name, "KPE_OUT12");
    name = "AND";
    index = 3;  // a library row, not an AND
    // The input count 3 completes the gate name to AND3. Its pins start at entry 1, inputs before
    // the output, and an empty name ends them.
    Verilog::SearchComponent(name, 255, index, Libconst::ZEDE_KPE, 3);
    const auto& e = Libconst::state.NameTabEntry;
    EXPECT_EQ(name, "AND3");
    EXPECT_EQ(e.Name, "AND3");
    EXPECT_EQ(e.Inp, 3);
    EXPECT_EQ((std::vector<std::string>(e.P.begin() + 1, e.P.begin() + 6)),
              (std::vector<std::string>{"A", "B", "C", "Y", ""}));
    name = "NO_SUCH_CELL";
    Outerror::reset();
    Console::Capture cap;
    try {
        Verilog::SearchComponent(name, 255, index, Libconst::ZEDE_KPE, 1);
        // Reached only if the search returns instead of throwing the stop.
        ADD_FAILURE();
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, 4);  // a netlist without the cell is no result
    }
    EXPECT_NE(cap.text().find("ERROR 402"), std::string::npos) << cap.text();
    Outerror::reset();
}

}  // namespace
