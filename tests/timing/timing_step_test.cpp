// One timing step over a small placed design: its screen lines, the files of
// the final step (SDF frame, used cells, min/max block), the fixed delays of
// IO buffer inputs, the stops, and the switch-box configuration check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "chip/chip_fixture.h"
#include "chip/fpga_generic_fabric.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/outerror.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/netprint.h"
#include "netlist/save_cdf.h"
#include "output/verilog.h"
#include "support/temp_dir.h"
#include "tagged_delays.h"

namespace {

// The line numbers of the INSTANCE _a<line> rows, in file order.
std::vector<int> instances(const std::string& sdf) {
    std::vector<int> lines;
    const std::string key = "(INSTANCE _a";
    for (size_t at = sdf.find(key); at != std::string::npos; at = sdf.find(key, at + 1))
        lines.push_back(std::atoi(sdf.c_str() + at + key.size()));
    return lines;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

namespace fs = std::filesystem;
using Lib_fpga::T_delay;

const Lib_fpga::Tdel_all_rec& db() { return *TestSupport::tagged_delay_data(); }

constexpr int32_t kpe_word = TestSupport::kpe(1, 1);
constexpr int32_t obf_word = 0x40000002;
constexpr int32_t tobf_word = 0x40000006;
constexpr int32_t ram_word = 152 << 16;  // FPGA_RAM of the generic library
constexpr int32_t const1 = static_cast<int32_t>(0x80000010u);

std::string pad(const std::string& s, size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }
std::string pad(int64_t v, size_t w) { return pad(std::to_string(v), w); }
std::string padr(const std::string& s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// Digits and the other characters of a pattern in which 9 stands for a digit.
bool matches(const std::string& s, const std::string& pattern) {
    if (s.size() != pattern.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (pattern[i] == '9' ? (s[i] < '0' || s[i] > '9') : s[i] != pattern[i]) return false;
    return true;
}

// Time lines become "T" once their form (seconds right-aligned in 12, three
// decimals) is checked.
std::string normalized(const std::string& text) {
    std::string out;
    for (const std::string& l : TestSupport::lines_of(text)) {
        if (l.rfind("Time (s):", 0) == 0) {
            const size_t digits = l.find_first_not_of(' ', 9);
            EXPECT_EQ(l.size(), 21u) << l;
            EXPECT_TRUE(digits != std::string::npos &&
                        matches(l.substr(digits), std::string(l.size() - digits - 4, '9') + ".999"))
                << l;
            out += "T\n";
        } else {
            out += l + "\n";
        }
    }
    return out;
}

// Lines: 1 a logic cell with only constant inputs, 2 an output buffer and
// 3 a tristate buffer (both fed by cells, on the IO ring), 4 a logic cell
// driving both inputs of 3, 5 a global clock buffer, 6 a RAM.
struct TimingStep : TestSupport::ChipTest {
    Lib_fpga::Tpin_array pins;
    std::unique_ptr<Fpga_sdf::TFPGA_sdf> sdf;
    TestSupport::TempDir dir{"step"};
    Lib_fpga::T_STA_inp_arr skew = Lib_fpga::T_STA_inp_arr(1), clk = Lib_fpga::T_STA_inp_arr(1),
                            io = Lib_fpga::T_STA_inp_arr(1);

    void SetUp() override {
        ChipTest::SetUp();
        TestSupport::reset_timing_units(true);
    }
    void TearDown() override {
        sdf.reset();
        TestSupport::reset_timing_units(false);
        ChipTest::TearDown();
    }
    void build(int32_t line4_input = 16) {
        store = std::make_shared<Caeconst::Tnetmain>();
        // the final analysis writes its path list beside the other outputs
        Fpga_generic::state.output_file_path = dir.path() + "/";
        Fpga_generic::state.output_file_name = "out";
        using TestSupport::set_line;
        set_line(*store, 1, {1, 16, 512 + 1, kpe_word, 2 * 512 + 1, -4});
        set_line(*store, 2, {1, 512 + 1, 2 * 512 + 1, obf_word, -4});
        set_line(*store, 3, {2, 4 * 512 + 1, 4 * 512 + 1, 3 * 512 + 1, tobf_word, -4});
        set_line(*store, 4, {1, line4_input, 4 * 512 + 1, kpe_word, 3 * 512 + 1, 3 * 512 + 2, -4});
        set_line(*store, 5, {1, 16, 5 * 512 + 1, TestSupport::T_gen, -4});
        set_line(*store, 6, {2, 16, const1, 6 * 512 + 1, ram_word, -4});
        set_line(*store, 7, {0, 7 * 512 + 1, 5 << 24, 4 * 512 + 1, -4});  // a port signal line
        Newnet::state.endnetindex = 7;
        Newnet::state.firstsignetindex = 7;
        create();
        model->Calc_FO_FI();
        const int32_t kinds[] = {0, 0, -10, -10, 0, 3, 1};
        const Lib_fpga::Tpos at[] = {{}, {3, 5}, {0, 4}, {0, 6}, {4, 5}, {7, 7}, {9, 9}};
        for (int32_t l = 1; l <= 6; ++l) {
            rec(l).special_comp = kinds[l];
            rec(l).place_pos = at[l];
        }
        // counted inputs although they carry constants
        rec(1).FI = rec(4).FI = rec(6).FI = 1;
        pins.assign(2, Lib_fpga::Tpin{});
        model->Pin_array = &pins;
        rec(2).pinarr_idx = rec(3).pinarr_idx = 1;
        sdf = std::make_unique<Fpga_sdf::TFPGA_sdf>(Fpga_generic::PTFPGA_generic(&model));
    }
    // Runs one step; the exit code of a stop, 0 otherwise.
    int step(bool final, const std::string& stem, std::string& out) {
        Console::Capture cap;
        int code = 0;
        try {
            sdf->sdf(stem, skew, clk, io, final);
        } catch (const Caeconst::Stop& s) {
            code = s.code;
        }
        out = cap.text();
        return code;
    }
    std::string stem() const { return dir.path() + "/out_00"; }
};

TEST_F(TimingStep, NonFinalStepPrintsItsLinesAndWritesNothing) {
    build();
    {
        // the run starts now
        Console::Capture cap;
        Fpga_utils::print_elapsed("");
        Fpga_utils::state.StartDateTime = Fpga_utils::state.DateTime;
    }
    std::ofstream(stem() + ".sdf") << "old";
    std::string out;
    ASSERT_EQ(step(false, stem(), out), 0) << out;
    EXPECT_EQ(normalized(out),
              "\nT\n\n\nSDF Generation\n\nT\n\nStatic Timing Analysis\n\nT\n\n\n\n\n");
    EXPECT_FALSE(Fpga_sdf::state._legende);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"out_00.sdf"});
    EXPECT_EQ(TestSupport::read_file(stem() + ".sdf"), "old");

    Fpga_generic::options._verbose = true;
    ASSERT_EQ(step(false, stem(), out), 0) << out;
    EXPECT_EQ(normalized(out),
              "\nT\n\n\nSDF Generation\n\nT\n\nStatic Timing Analysis\n\n"
              // verbose runs show the IO paths of every analysis
              "Longest Path from Q of Component 4 to Output via Output-Buffer 3 Delay: 40016976 ps\n"
              "Longest Path from Q of Component 4 to Output via Output-Buffer 3 Delay: 40016946 ps\n"
              "Longest Path from Q of Component 1 to Output via Output-Buffer 2 Delay: 40016946 ps\n"
              "\n\nT\n\n\n\n\nT\n\n");

    // debug runs keep the legends of the interconnect lines
    Fpga_generic::options._verbose = false;
    Fpga_generic::options._debug = true;
    Fpga_sdf::state._legende = true;
    ASSERT_EQ(step(false, stem(), out), 0) << out;
    EXPECT_TRUE(Fpga_sdf::state._legende);
}

TEST_F(TimingStep, EveryStepResetsTheDelayListsAndFixesTheIoBufferInputs) {
    build();
    rec(1).p_out_delay.assign(5, Lib_fpga::T_del_minmax{});
    rec(3).p_inp_arr.assign(7, Lib_fpga::Tin_delay{{{9, 9, 9}, {9, 9, 9}}, 1});
    std::string out;
    ASSERT_EQ(step(false, stem(), out), 0) << out;
    const auto& io = db().IO_SEL_del_arr;
    // sized to the inputs and outputs, counts in the headers
    ASSERT_EQ(rec(3).p_inp_arr.size(), 3u);
    EXPECT_EQ(rec(3).p_inp_arr[0].del.rise[0], 2);
    EXPECT_EQ(rec(3).p_inp_arr[1].del, io[7][3]);
    EXPECT_EQ(rec(3).p_inp_arr[2].del, io[7][4]);
    EXPECT_EQ(rec(3).p_inp_arr[1].inv, 0);
    EXPECT_EQ(rec(3).p_inp_arr[2].inv, 0);
    EXPECT_EQ(rec(2).p_inp_arr[1].del, io[7][3]);
    ASSERT_EQ(rec(1).p_out_delay.size(), 2u);
    EXPECT_EQ(rec(1).p_out_delay[0].min[0], 1);
    // the driver of an output buffer takes the buffer's own output delay
    const T_delay& r = db().del_r_OBF.val;
    for (int32_t driver : {1, 4}) {
        const auto& md = rec(driver).p_out_delay[1];
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(md.max[i], std::max(r.rise[i], r.fall[i])) << driver;
            EXPECT_EQ(md.min[i], std::min(r.rise[i], r.fall[i])) << driver;
        }
    }
    // a second step starts again from empty ranges and gives the same
    rec(1).p_out_delay[1].min = {0, 0, 0};
    ASSERT_EQ(step(false, stem(), out), 0) << out;
    EXPECT_EQ(rec(1).p_out_delay[1].min[1], std::min(r.rise[1], r.fall[1]));
}

TEST_F(TimingStep, FinalStepWritesSdfUsedCellsConnectionsAndDump) {
    build();
    std::string out;
    ASSERT_EQ(step(true, stem(), out), 0) << out;
    for (const char* ext : {".cdf", ".sdf", ".used", "_final.prn"})
        EXPECT_TRUE(fs::is_regular_file(stem() + ext)) << ext;
    EXPECT_TRUE(Outfiles::state.unfinished.empty());

    const auto sdf_lines = TestSupport::lines_of(TestSupport::read_file(stem() + ".sdf"));
    ASSERT_GT(sdf_lines.size(), 12u);
    const std::vector<std::string> head = {"(DELAYFILE",
                                           "  (SDFVERSION \"3.0\")",
                                           "  (DESIGN \"" + stem() + "\")",
                                           "",
                                           "  (VENDOR \"Korvane\")",
                                           "  (PROGRAM \"Korvane SDF Writer\")",
                                           "  (VERSION \"3.0\")",
                                           "  (DIVIDER /)",
                                           "  (VOLTAGE 1.14)",
                                           "  (TIMESCALE 1 ps)",
                                           "//  TIMING MODE: WORST SPEED"};
    for (size_t i = 0; i < head.size(); ++i)
        if (i != 3) {
            EXPECT_EQ(sdf_lines[i], head[i]) << i;
        }
    EXPECT_TRUE(matches(sdf_lines[3], "  (DATE \"9999-99-99 99:99:99\")")) << sdf_lines[3];
    // the cell-type-wide cells are a comment: their delays are in every
    // instance of their type
    EXPECT_EQ(sdf_lines[11], "// cell-type-wide delays, written into every instance of KPE_OUT12 and KV_IO_SEL");
    EXPECT_EQ(sdf_lines[12], "//   (CELL (CELLTYPE \"KV_DFFSR\")");
    EXPECT_EQ(count_of(TestSupport::read_file(stem() + ".sdf"), "\n     (INSTANCE *)"), 0u);

    const std::string sdf_text = TestSupport::read_file(stem() + ".sdf");
    EXPECT_EQ(instances(sdf_text), (std::vector<int>{1, 2, 3, 4, 6}));
    // the RAM's check pins are constants: it has no checks, and an empty
    // TIMINGCHECK section is no SDF
    EXPECT_EQ(count_of(sdf_text.substr(sdf_text.find("(INSTANCE _a")), "(TIMINGCHECK"), 0u);

    // the cells of the design follow the four design-wide ones
    struct Cell {
        int32_t line;
        std::string type, legend;
        Lib_fpga::Tpos at;
    };
    auto legend = [](int32_t w, int32_t n) { return Strings_::rtrim(Netprint::PrintNet_legend(w, n)); };
    const std::vector<Cell> cells = {{1, "KPE_OUT12", legend(kpe_word, 1), {3, 5}},
                                     {2, "KPE_OBF", legend(obf_word, 1), {0, 4}},
                                     {3, "KPE_TOBF", legend(tobf_word, 2), {0, 6}},
                                     {4, "KPE_OUT12", legend(kpe_word, 1), {4, 5}},
                                     {6, "FPGA_RAM", "FPGA_RAM", {9, 9}}};
    std::vector<size_t> at;
    for (size_t i = 0; i < sdf_lines.size(); ++i)
        if (sdf_lines[i].rfind("  (CELL (CELLTYPE \"", 0) == 0 && sdf_lines[i + 1] != "     (INSTANCE *)")
            at.push_back(i);
    ASSERT_EQ(at.size(), cells.size());
    size_t file_end = at.back();
    while (file_end < sdf_lines.size() && sdf_lines[file_end] != ")") ++file_end;
    ASSERT_LT(file_end, sdf_lines.size());
    for (size_t c = 0; c < cells.size(); ++c) {
        const Cell& e = cells[c];
        const size_t i = at[c];
        EXPECT_EQ(sdf_lines[i], "  (CELL (CELLTYPE \"" + e.type + "\") // " + e.legend + "    Pos: x" +
                                    std::to_string(e.at.x) + "y" + std::to_string(e.at.y));
        EXPECT_EQ(sdf_lines[i + 1], "    (INSTANCE _a" + std::to_string(e.line) + ")");
        EXPECT_EQ(sdf_lines[i + 2], "      (DELAY");
        EXPECT_EQ(sdf_lines[i + 3], "        (ABSOLUTE");
        const size_t end = c + 1 < at.size() ? at[c + 1] : file_end;
        EXPECT_EQ(sdf_lines[end - 1], "    )))") << e.line;
        int32_t ports = 0;
        for (size_t k = i; k < end; ++k) ports += sdf_lines[k].rfind("          (PORT ", 0) == 0 ? 1 : 0;
        // the constant-only cells get their one dummy line
        EXPECT_EQ(ports, e.line == 3 ? 2 : 1) << e.line;
        const std::string q1_out1 = "          (IOPATH Q1 OUT1 " + Fpga_sdf::del_str(db().del_KPE_timing_mod[15].val) + ")";
        EXPECT_EQ(std::count(sdf_lines.begin() + static_cast<long>(i), sdf_lines.begin() + static_cast<long>(end), q1_out1),
                  e.type == "KPE_OUT12" ? 1 : 0)
            << e.line;
    }
    {
        const std::string text = TestSupport::read_file(stem() + ".sdf");
        EXPECT_NE(text.find("          (PORT IN1 " + Fpga_sdf::del_str(db().del_dummy.val) + ")\n"), std::string::npos);
        EXPECT_NE(text.find(" " + Fpga_sdf::del_str(db().IO_SEL_del_arr[7][4]) + ")\n"), std::string::npos);
    }

    // the delay file ends, then the range of every output with sinks
    const T_delay& r = db().del_r_OBF.val;
    const int32_t lo = std::min(r.rise[1], r.fall[1]), hi = std::max(r.rise[1], r.fall[1]);
    auto minmax = [&](int32_t line, int32_t fo) {
        std::string s = "// " + pad(line, 12) + "/1" + pad(fo, 7) + "  min:" + pad(lo, 5) + "  max:" + pad(hi, 5);
        if (hi - lo >= 1) s += "  skew:" + pad(hi - lo, 5);
        return s;
    };
    const std::vector<std::string> tail = {")", "// ", "// ", "// Min/Max-Timing", minmax(1, 1), minmax(4, 2)};
    ASSERT_GE(sdf_lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(sdf_lines.end() - static_cast<long>(tail.size()), sdf_lines.end()), tail);

    // every cell on the die core, by kind; the global clock buffer has no name
    std::vector<std::string> used;
    for (const std::string& l : TestSupport::lines_of(TestSupport::read_file(stem() + ".used")))
        if (l.find("  _a") != std::string::npos) used.push_back(l);
    auto used_line = [](const std::string& name, int32_t x, int32_t y, int32_t line) {
        return padr(name, 10) + pad(x, 5) + pad(y, 5) + "  0  0  _a" + std::to_string(line);
    };
    EXPECT_EQ(used, (std::vector<std::string>{used_line("kpe", 3, 5, 1), used_line("kpe", 4, 5, 4),
                                              used_line("", 7, 7, 5), used_line("ram", 9, 9, 6)}));
}

TEST_F(TimingStep, ElementWithoutConnectedInputsGetsNoCellButItsUsedLine) {
    build();
    rec(4).FI = 0;
    std::string out;
    ASSERT_EQ(step(true, stem(), out), 0) << out;
    EXPECT_EQ(instances(TestSupport::read_file(stem() + ".sdf")), (std::vector<int>{1, 2, 3, 6}));
    EXPECT_NE(TestSupport::read_file(stem() + ".used").find("kpe           4    5  0  0  _a4\n"), std::string::npos);
}

TEST_F(TimingStep, SdfOrUsedFileThatCannotBeCreatedStopsAfterTheDelays) {
    for (const char* blocked : {".sdf", ".used"}) {
        SCOPED_TRACE(blocked);
        build();
        const TestSupport::TempDir d("blocked");
        const std::string s = d.path() + "/out_00";
        fs::create_directory(s + blocked);
        std::string out;
        ASSERT_EQ(step(true, s, out), 5) << out;
        EXPECT_NE(out.find("FATAL-ERROR "), std::string::npos) << out;
        const size_t sta = out.find("Static Timing Analysis");
        const size_t fatal = out.find("FATAL ERROR: Cannot create " + s + blocked + ": ");
        EXPECT_NE(sta, std::string::npos) << out;
        EXPECT_NE(fatal, std::string::npos) << out;
        EXPECT_LT(sta, fatal);
        EXPECT_NE(out.find("program finished with exit code: 5"), std::string::npos);
        // the delays were computed all the same
        EXPECT_EQ(rec(3).p_inp_arr[2].del, db().IO_SEL_del_arr[7][4]);
        // the other file of the pair is not left behind
        EXPECT_EQ(fs::is_regular_file(s + ".sdf"), false);
        EXPECT_EQ(fs::is_regular_file(s + ".used"), false);
        Outfiles::reset();
        Verilog::reset();
        Fpga_sdf::reset();
    }
}

TEST_F(TimingStep, StopsOfTheStep) {
    // an element without kind
    build();
    rec(4).special_comp = -1;
    std::string out;
    EXPECT_EQ(step(false, stem(), out), 4);
    EXPECT_EQ(out.substr(out.find("\nFATAL")),
              "\nFATAL INTERNAL ERROR: special component label on net 4 is wrong!\n"
              "program finished with exit code: 4\n");

    // a logic cell fed straight from a port line
    build(7 * 512 + 1);
    EXPECT_EQ(step(false, stem(), out), 5);
    EXPECT_NE(out.find("FATAL ERROR: SDF Generation: input 4/1 is driven by the port line 7\n"
                       "program finished with exit code: 5\n"),
              std::string::npos)
        << out;
}

TEST_F(TimingStep, ConnectionMissingFromTheDriversSinksStops) {
    // line 4 reads line 1, whose sink list does not hold it
    build(512 + 1);
    std::string out;
    EXPECT_EQ(step(false, stem(), out), 3);
    EXPECT_NE(out.find("FATAL ERROR: Connection from 1_1 to 4/1 not found!\nprogram finished with exit code: 3\n"),
              std::string::npos)
        << out;
}

struct SwitchBoxCheck : TimingStep {
    Fpga_generic::TSB_rec& sb(int32_t x, int32_t y, int32_t plane, int32_t dir) {
        return Fpga_generic::state.fabric.nets_SB_arr(x, y)[static_cast<size_t>(plane)][static_cast<size_t>(dir)];
    }
    void SetUp() override {
        TimingStep::SetUp();
        build();
        model->xsize = model->ysize = 12;
        Fpga_generic::init_all_KPE_inp_pos_SBs(12, 12);
    }
    int check(std::string& out) {
        Console::Capture cap;
        int code = 0;
        try {
            sdf->check_SB_configuration();
        } catch (const Caeconst::Stop& s) {
            code = s.code;
        }
        out = cap.text();
        return code;
    }
    // The global buffer output's route: records 1 and 2 in the switch box
    // at (2, 2) with direction 0, on planes first and second.
    void glbout_route(int32_t first, int32_t second) {
        model->glbout = 5;
        auto& L = rec(5).p_route_mux_arr;
        L.resize(2);
        L[0][0].x = 1;
        L[1].resize(3);
        L[1][0].x = 2;
        L[1][1] = {2, 2, 0, first, 0, 0, 0, {}};
        L[1][2] = {2, 2, 0, second, 0, 1, 0, {}};
    }
};

TEST_F(SwitchBoxCheck, UsedAndConfiguredMustAgree) {
    std::string out;
    EXPECT_EQ(check(out), 0);  // nothing used, nothing configured
    auto& r = sb(2, 2, 3, 1);
    r.net = {4, 1};
    r.attrib = 2;
    EXPECT_EQ(check(out), 5);
    EXPECT_EQ(out, "x2y2\nplane: 3\ndir: 1\nattr: 2\noutline: 4_1\nprogram finished with exit code: 5\n");
    r.conf_sb_mux = 0;
    EXPECT_EQ(check(out), 0) << out;
    r.net = {0, 0};
    EXPECT_EQ(check(out), 5);
    EXPECT_EQ(out, "x2y2\nplane: 3\ndir: 1\nattr: 2\noutline: 0_0\nprogram finished with exit code: 5\n");
    // direction 0 is not looked at; the outer ring is
    r.conf_sb_mux = -1;
    sb(2, 2, 3, 0).net = {4, 1};
    EXPECT_EQ(check(out), 0) << out;
    sb(-1, 13, 12, 4).conf_sb_mux = 3;
    EXPECT_EQ(check(out), 5);
    EXPECT_EQ(out.substr(0, 9), "x-1y13\npl");
}

// Only the cells the routing made are looked at; of several disagreements
// the one first by plane, then x, then y is reported, whatever order the
// cells were made in.
TEST_F(SwitchBoxCheck, FirstDisagreementByPlaneThenPosition) {
    const struct {
        int32_t x, y, plane;
    } wrong[] = {{7, 1, 2}, {1, 7, 2}, {9, 3, 1}, {9, 1, 1}, {1, 9, 3}};
    for (const auto& w : wrong) sb(w.x, w.y, w.plane, 2).net = {4, 1};
    std::string out;
    for (const auto& expected : {"x9y1\nplane: 1\n", "x9y3\nplane: 1\n", "x1y7\nplane: 2\n", "x7y1\nplane: 2\n",
                                 "x1y9\nplane: 3\n"}) {
        EXPECT_EQ(check(out), 5);
        EXPECT_EQ(out.substr(0, std::string(expected).size()), expected) << out;
        const size_t p = out.find("plane: ");
        const int32_t x = std::stoi(out.substr(1)), y = std::stoi(out.substr(out.find('y') + 1));
        sb(x, y, std::stoi(out.substr(p + 7)), 2).conf_sb_mux = 1;
    }
    EXPECT_EQ(check(out), 0) << out;
}

TEST_F(SwitchBoxCheck, PlaneChangeOfTheGlobalBufferOutputPasses) {
    const struct {
        int32_t first, second, k;
        int expected;
    } cases[] = {{4, 3, 3, 0}, {3, 3, 3, 5}, {4, 3, 2, 5}, {4, 3, 4, 5}};
    for (const auto& c : cases) {
        glbout_route(c.first, c.second);
        auto& r = sb(2, 2, c.second, 2);
        r.net = {5, 1};
        r.mux_arr_idx = c.k;
        std::string out;
        EXPECT_EQ(check(out), c.expected) << c.first << " " << c.second << " " << c.k << "\n" << out;
        r = Fpga_generic::TSB_rec{};
        r.conf_sb_mux = r.conf_sb_drive = -1;
    }
}

TEST_F(SwitchBoxCheck, RunsInEveryStep) {
    sb(4, 6, 1, 3).net = {4, 1};
    std::string out;
    EXPECT_EQ(step(false, stem(), out), 5);
    EXPECT_NE(out.find("SDF Generation\nx4y6\nplane: 1\ndir: 3\n"), std::string::npos) << out;
}

}  // namespace
