// The fast-simulation SDF over a small placed design whose part records are
// filled by hand: which cells it writes, how it opens and closes them (RAM,
// the second half of an L2T5 cell, storage parts with and without checks),
// the PORT values taken from the stored input delays, the Icarus form, and
// the stop on an input read straight from a port line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "chip/chip_fixture.h"
#include "common/console.h"
#include "common/fpga_utils_nametab.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/netprint.h"
#include "output/verilog.h"
#include "support/sdf_check.h"
#include "support/temp_dir.h"
#include "tagged_delays.h"

namespace {

using Lib_fpga::T_delay;
using TestSupport::kpe;

constexpr int32_t c0 = 16;
constexpr int32_t ram_word = 152 << 16;  // FPGA_RAM of the generic library
constexpr int32_t driver = 6;

const Lib_fpga::Tdel_all_rec& db() { return *TestSupport::tagged_delay_data(); }

// A delay whose six values name the line and pin it was stored for.
T_delay stored(int32_t line, int32_t pin) {
    const int32_t b = line * 1000 + pin * 10;
    return {{b, b + 1, b + 2}, {b + 5, b + 6, b + 7}};
}

// Lines: 1 AND with a D register (parts 1 and 2), 2 an L2T5 cell (parts 1
// and 4), 3 a RAM with constant inputs, 4 a cell without part records, 5 a
// cell whose parts were not written, 6 the driver of all of them (constant
// inputs only: no fan-in), 7 OR with a DRS register (part 2), 8 OR with a
// T register (part 2), 9 a port line.
struct FastSdf : TestSupport::ChipTest {
    std::unique_ptr<Fpga_sdf::TFPGA_sdf> sdf;
    TestSupport::TempDir dir{"fast_sdf"};

    void SetUp() override {
        ChipTest::SetUp();
        TestSupport::reset_timing_units(true);
    }
    void TearDown() override {
        sdf.reset();
        TestSupport::reset_timing_units(false);
        ChipTest::TearDown();
    }
    static std::vector<int32_t> kpe_line(int32_t line, int32_t type, std::map<int, int32_t> in) {
        std::vector<int32_t> w{19};
        for (int p = 1; p <= 19; ++p) w.push_back(in.count(p) ? in[p] : c0);
        w.insert(w.end(), {line * 512 + 1, type, -4});
        return w;
    }
    void build(int32_t in5_of_1 = driver * 512 + 1) {
        store = std::make_shared<Caeconst::Tnetmain>();
        using TestSupport::set_line;
        const int32_t o1 = driver * 512 + 1, o2 = driver * 512 + 2;
        set_line(*store, 1, kpe_line(1, kpe(2, 1), {{5, in5_of_1}, {6, o2}, {9, o2}}));
        set_line(*store, 2, kpe_line(2, kpe(38, 0, 38, 0), {{5, o1}, {1, o2}}));
        set_line(*store, 3, {2, c0, static_cast<int32_t>(0x80000010u), 3 * 512 + 1, ram_word, -4});
        set_line(*store, 4, kpe_line(4, kpe(1, 0), {{5, o1}}));
        set_line(*store, 5, kpe_line(5, kpe(1, 0), {{5, o1}}));
        std::vector<int32_t> d = kpe_line(driver, kpe(1, 0, 1, 0), {});
        d.pop_back();
        d.insert(d.end(), {1 * 512 + 5, 2 * 512 + 5, 4 * 512 + 5, 5 * 512 + 5, -2, o2, 0, 1 * 512 + 6, 1 * 512 + 9,
                           2 * 512 + 1, 7 * 512 + 9, 8 * 512 + 9, -4});
        set_line(*store, driver, d);
        set_line(*store, 7, kpe_line(7, kpe(1, 4), {{9, o2}}));
        set_line(*store, 8, kpe_line(8, kpe(1, 2), {{9, o2}}));
        set_line(*store, 9, {0, 9 * 512 + 1, 5 << 24, 1 * 512 + 5, -4});
        Newnet::state.endnetindex = 9;
        Newnet::state.firstsignetindex = 9;
        create();
        model->Calc_FO_FI();
        for (int32_t l = 1; l <= 8; ++l) {
            rec(l).special_comp = l == 3 ? 1 : 0;
            rec(l).place_pos = {l, 2 * l};
            rec(l).p_inp_arr.resize(l == 3 ? 3 : 20);
            for (int32_t p = 1; p < static_cast<int32_t>(rec(l).p_inp_arr.size()); ++p)
                rec(l).p_inp_arr[static_cast<size_t>(p)].del = stored(l, p);
        }
        rec(3).FI = 1;  // counted although it reads constants
        // part records as the netlist writer leaves them
        part(1, 1, 3, {5, 6}, {1});
        part(1, 2, 7, {9, 22}, {1});
        part(2, 1, 3, {5}, {1});
        part(2, 4, 5, {1}, {2});
        rec(5).p_sim_fast.emplace();
        part(7, 2, 7, {9, 22}, {1});
        part(8, 2, 7, {9, 22}, {1});
        sdf = std::make_unique<Fpga_sdf::TFPGA_sdf>(Fpga_generic::PTFPGA_generic(&model));
    }
    void part(int32_t line, int p, int32_t lib_row, std::vector<int> ins, std::vector<int> outs) {
        auto& r = rec(line).p_sim_fast ? *rec(line).p_sim_fast : rec(line).p_sim_fast.emplace();
        auto& e = r[static_cast<size_t>(p)];
        e.KPE_part_lib_index = lib_row;
        e.inp_fast_arr[0] = e.outp_fast_arr[0] = true;
        for (int i : ins) e.inp_fast_arr[static_cast<size_t>(i)] = true;
        for (int o : outs) e.outp_fast_arr[static_cast<size_t>(o)] = true;
    }
    std::string stem() const { return dir.path() + "/out_00"; }
    // Runs the writer; the exit code of a stop, 0 otherwise.
    int run(std::string& out) {
        Console::Capture cap;
        int code = 0;
        try {
            sdf->gen_sdf_fast(stem());
        } catch (const Caeconst::Stop& s) {
            code = s.code;
        }
        out = cap.text();
        return code;
    }
    std::string text() const { return TestSupport::read_file(stem() + ".sdf"); }
    static std::string port(const std::string& pin, const T_delay& d) {
        return "          (PORT " + pin + " " + Fpga_sdf::del_str(d) + ")";
    }
};

TEST_F(FastSdf, CellsOfThePartsAndTheOtherElements) {
    build();
    std::string out;
    ASSERT_EQ(run(out), 0) << out;
    EXPECT_EQ(out, "\nGenerate SDF for fast simulation\n");
    EXPECT_TRUE(Outfiles::state.unfinished.empty());
    const std::string sdf_text = text();

    TestSupport::FastSdfExpect x;
    x.design = stem();
    x.instances = {{"C_AND", "_a1_1"}, {"C_D", "_a1_2"},   {"C_L2T5", "_a2_1"}, {"C_L2T5", "_a2_4"},
                   {"C_DRS", "_a7_2"}, {"C_T", "_a8_2"}, {Strings_::rtrim(Netprint::PrintNet_legend(ram_word, 2)), "_a3"}};
    // the timing SDF's values are the stored ones
    for (int32_t l : {1, 2, 7, 8})
        for (int32_t p = 1; p <= 19; ++p) {
            static const char* const pins[] = {"",      "IN1",  "IN2",   "IN3",   "IN4",    "IN5",   "IN6",
                                               "IN7",   "IN8",  "CLK",   "EN",    "SR",     "CINX",  "CINY1",
                                               "CINY2", "PINX", "PINY1", "PINY2", "RAM_I1", "RAM_I2"};
            x.timing_ports[{"_a" + std::to_string(l), pins[p]}] = Fpga_sdf::del_str(stored(l, p));
        }
    const auto findings = TestSupport::check_fast_sdf(sdf_text, x);
    EXPECT_TRUE(findings.empty()) << ::testing::PrintToString(findings) << sdf_text;

    // no comment for the driver without fan-in; one for the cells without parts
    EXPECT_EQ(sdf_text.find("Pos: x6y12"), std::string::npos);
    EXPECT_NE(sdf_text.find(" // C_OR////    Pos: x4y8\n // C_OR////    Pos: x5y10\n // "), std::string::npos) << sdf_text;

    // the D register: its clock's stored delay, the clock arc, the 12 check lines
    const auto L = TestSupport::lines_of(sdf_text);
    const auto at = std::find(L.begin(), L.end(), "    (INSTANCE _a1_2)");
    ASSERT_NE(at, L.end());
    Lib_fpga::Tdel_rec clk;
    int32_t code = 0;
    sdf->get_IOPATH_delay_fast(1, 2, 9, 1, code, clk);
    ASSERT_EQ(code, 1);
    const std::vector<std::string> want = {
        "  (CELL (CELLTYPE \"C_D\")",
        "    (INSTANCE _a1_2)",
        "      (DELAY",
        "        (ABSOLUTE",
        port("CLK", stored(1, 9)),
        "        // delay pathes of KPE part",
        "          (IOPATH CLK OUT " + Fpga_sdf::del_str(clk.val) + ")  // in 9 out 1",
        "    ))",
        "     (TIMINGCHECK ",
        "        (PERIOD (posedge CLK) " + Fpga_sdf::del_tri_str({2 * db().del_violation_common.val[0],
                                                                   2 * db().del_violation_common.val[1],
                                                                   2 * db().del_violation_common.val[2]}) + ")"};
    ASSERT_GE(L.end() - at, static_cast<long>(want.size()) - 1);
    EXPECT_EQ(std::vector<std::string>(at - 1, at - 1 + static_cast<long>(want.size())), want);

    // the L2T5 cell's second half: its PORT line, no paths, closed once
    const auto h4 = std::find(L.begin(), L.end(), "    (INSTANCE _a2_4)");
    ASSERT_NE(h4, L.end());
    ASSERT_GE(L.end() - h4, 5);
    EXPECT_EQ(*(h4 + 3), port("IN1", stored(2, 1)));
    EXPECT_EQ(*(h4 + 4), "    )))");
    // the RAM without arcs or checks: its instance, then its end
    const auto ram = std::find(L.begin(), L.end(), "    (INSTANCE _a3)");
    ASSERT_NE(ram, L.end());
    EXPECT_EQ(*(ram + 1), "  )");
    // the T register: no checks
    const auto t = std::find(L.begin(), L.end(), "    (INSTANCE _a8_2)");
    ASSERT_NE(t, L.end());
    EXPECT_EQ(std::count(t, L.end(), "    )))"), 1);
    EXPECT_EQ(L.back().rfind("// ", 0), 0u);
}

TEST_F(FastSdf, IcarusFormAddsTheInputDelayToThePaths) {
    build();
    Fpga_generic::options._icarus_sdf = true;
    std::string out;
    ASSERT_EQ(run(out), 0) << out;
    const std::string sdf_text = text();
    EXPECT_EQ(sdf_text.find("(PORT "), std::string::npos);
    EXPECT_EQ(sdf_text.find("// delay pathes"), std::string::npos);
    Lib_fpga::Tdel_rec arc;
    int32_t code = 0;
    sdf->get_IOPATH_delay_fast(1, 1, 6, 1, code, arc);
    ASSERT_GT(code, 0);
    T_delay with_input = arc.val;
    Fpga_generic::add_delays(with_input, stored(1, 6), false);
    EXPECT_NE(sdf_text.find("          (IOPATH IN6 OUT " + Fpga_sdf::del_str(with_input) + ")  // in 6 out 1\n"),
              std::string::npos)
        << sdf_text;
    // the clock name still comes from the CLK pin
    EXPECT_NE(sdf_text.find("(PERIOD (posedge CLK) "), std::string::npos);
}

// Icarus merges two input ports on one net: only the first gets its path.
TEST_F(FastSdf, IcarusFormLeavesOutTheSecondPortOfOneNet) {
    build();
    rec(1).p_sim_fast->at(1).inp_fast_arr[6] = true;
    (*store)[1].p->at(6) = driver * 512 + 1;  // IN6 on IN5's net
    Fpga_generic::options._icarus_sdf = true;
    std::string out;
    ASSERT_EQ(run(out), 0) << out;
    const std::string sdf_text = text();
    EXPECT_NE(sdf_text.find("(IOPATH IN5 OUT "), std::string::npos);
    EXPECT_EQ(sdf_text.find("(IOPATH IN6 OUT "), std::string::npos);
}

// Another element without a PORT or IOPATH line still has its CELL closed.
TEST_F(FastSdf, ElementWithoutLinesIsClosed) {
    build();
    rec(3).special_comp = 2;  // written like a PLL: no arcs from constants
    std::string out;
    ASSERT_EQ(run(out), 0) << out;
    const auto L = TestSupport::lines_of(text());
    const auto at = std::find(L.begin(), L.end(), "    (INSTANCE _a3)");
    ASSERT_NE(at, L.end());
    ASSERT_LT(at + 1, L.end());
    EXPECT_EQ(*(at + 1), "    )");
    EXPECT_EQ((at - 1)->rfind("  (CELL (CELLTYPE ", 0), 0u);
}

// A missing arc is reported in verbose runs, with the part's pin names,
// except where a storage part's register has no such arc by nature.
TEST_F(FastSdf, MissingArcWarnings) {
    build();
    Fpga_generic::options._verbose = true;
    auto warned = [&](int part, int32_t row, int in, int out) {
        Fpga_utils::Gen_NameTabEntry(row, Lib_fpga::l_FPGA, 0, Libconst::state.NameTabEntry);
        Console::Capture cap;
        Lib_fpga::Tdel_rec d;
        int32_t code = -1;
        sdf->get_IOPATH_delay_fast(1, part, in, out, code, d);
        EXPECT_EQ(code, 0);
        return cap.text();
    };
    EXPECT_EQ(warned(1, 3, 12, 1),
              "WARNING Delay calculation: at component 1_1 " + Netprint::KPE_legend(kpe(2, 1)) +
                  " timing arc from inpin CINX to output OUT does not exist!\n");
    EXPECT_EQ(warned(1, 3, 2, 1), "");   // inputs 1-4 never reach OUT1
    EXPECT_EQ(warned(2, 7, 10, 1), "");  // the enable of a register
    EXPECT_EQ(warned(2, 7, 22, 1), "");  // a flip-flop's data link
    EXPECT_NE(warned(2, 7, 17, 1), "");  // PINY2
    Fpga_generic::options._verbose = false;
    EXPECT_EQ(warned(1, 3, 12, 1), "");
}

TEST_F(FastSdf, InputReadFromAPortLineStops) {
    build(9 * 512 + 1);
    std::string out;
    EXPECT_EQ(run(out), 5);
    EXPECT_NE(out.find("FATAL ERROR: SDF Generation: input 1/5 is driven by the port line 9"), std::string::npos)
        << out;
}

TEST_F(FastSdf, FileThatCannotBeCreatedStops) {
    build();
    sdf.reset();
    sdf = std::make_unique<Fpga_sdf::TFPGA_sdf>(Fpga_generic::PTFPGA_generic(&model));
    Caeconst::set_phase(Caeconst::phase_timing);
    Console::Capture cap;
    int code = 0;
    try {
        sdf->gen_sdf_fast(dir.path() + "/no/such/dir/out_00");
    } catch (const Caeconst::Stop& s) {
        code = s.code;
    }
    EXPECT_EQ(code, 5);
    EXPECT_NE(cap.text().find("FATAL ERROR: Cannot create " + dir.path() + "/no/such/dir/out_00.sdf"), std::string::npos)
        << cap.text();
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/no/such/dir/out_00.sdf"));
}

}  // namespace
