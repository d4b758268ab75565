// The mapping driver: its lists from the converter's reference files, the
// fixed step order with its dumps, and the stops of the phase.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "map_fixture.h"
#include "support/run_tarnu.h"

namespace {

using namespace TestMap;

// Checks the mapping phase at three levels: the parsing of one-bit literals, the mapper called in
// process on small designs, and the whole program run on Verilog text. The in-process tests build
// a netlist, write reference files beside it, call the mapper, then read the lists left in global
// state and compare the mapped logic with the design before mapping. The program runs are judged
// by exit code, printed text and dump files.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(OneBitInit, LiteralsOfOneBit) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // The result is three-valued: 0 or 1 for a readable one-bit literal, -1 for everything else.
    // Outer blanks, an upper-case base and the signed mark are accepted; a missing size, a missing
    // digit, a second digit or a width other than 1 gives -1.
    const Case cases[] = {
        {"1'h1", 1}, {"1'h0", 0}, {"1'b1", 1}, {"1'b0", 0}, {"1'd1", 1}, {"1'o0", 0}, {"1'sb1", 1}, {" 1'B1 ", 1},
        {"1", 1},    {"0", 0},    {"1'bx", -1}, {"1'hx", -1}, {"x", -1},  {"4'h9", -1}, {"2'b01", -1},
        {"'h1", -1}, {"1'h", -1}, {"10", -1},   {"", -1},     {"1'b10", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Fpga_map::one_bit_init(c.text), c.value) << '"' << c.text << '"';
}

// Six registers as the import writes them; the parameter file gives some of
// them start values and marks IO registers.
struct MapDriver : MapTest {
    void registers() {
        Design d;
        const Src clk = d.input("clk");
        for (int k = 0; k < 6; ++k) {
            const Src q = d.generic("D", {d.input("d" + std::to_string(k)), clk});
            d.output("q" + std::to_string(k), q);
        }
        build(d);
    }
};

TEST_F(MapDriver, StartValuesAndIoRegistersFromTheParameterFile) {
    registers();
    params({"1 .INIT 1'h1", "2 .INIT 1'b0", "3 .INIT 1", "4 .INIT 1'bx", "5 .INIT 4'h9", "5 .INIT_L00 4'h8",
            "6 .LOC PAD P7", "2 .LOGIC_ILATCH TRUE", "6 .LOGIC_OREG X", "3 .LOC PAD P9"});
    rec(4).FF_init = 17;  // kept: x is no start value
    Fpga_utils::Tarr io;
    mapper->get_FFs_GPIO(io);
    EXPECT_EQ(rec(1).FF_init, 17);
    EXPECT_EQ(rec(2).FF_init, 16);
    EXPECT_EQ(rec(3).FF_init, 17);
    EXPECT_EQ(rec(4).FF_init, 17);
    EXPECT_EQ(rec(5).FF_init, 0);
    EXPECT_EQ(Fpga_generic::state.init_FFs_arr, (Fpga_utils::Tarr{5, 1, 2, 3, 4, 5}));
    EXPECT_EQ(io, (Fpga_utils::Tarr{3, 2, 6, 3})) << "LOGIC_ first, then .LOC PAD, each once";
}

TEST_F(MapDriver, AnIoRegisterSwitchesCrossReferencesOn) {
    registers();
    params({"4 .LOC PAD P3"});
    // This entry is no CARRY4, so the carry list must stay at count 0 even though the file exists.
    std::ofstream(dir + "/d.refcomp") << "     (12)         5 FDRE         D          q4_reg\n";
    {
        Console::Capture cap;
        mapper->map();
    }
    EXPECT_TRUE(Fpga_generic::options._crossref);
    ASSERT_TRUE(rec(1).p_out_crossref);
    EXPECT_EQ((*rec(1).p_out_crossref)[1].net, (Lib_fpga::Tnet{1, 1}));
    EXPECT_EQ(Reduce::state.FFs_GPIO_arr, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(Fpga_generic::state.CARRY_arr, (Fpga_utils::Tarr{0}));
    expect_mapped_correctly("clk");
}

TEST_F(MapDriver, WithoutReferenceFilesTheListsStayEmpty) {
    registers();
    // The fixture sets quiet to true, so it is cleared here to show that map() puts the caller's
    // value back.
    Newnet::state.quiet = false;
    Console::Capture cap;
    mapper->map();
    EXPECT_FALSE(Newnet::state.quiet) << "progress text is silent only while mapping";
    EXPECT_FALSE(Fpga_generic::options._crossref);
    EXPECT_EQ(Fpga_generic::state.FFs_GPIO_arr, (Fpga_utils::Tarr{0}));
    EXPECT_TRUE(has(cap.text(), "\nMAPPER started\n")) << cap.text();
    // The low six bits hold the combinational kind of half 1. They are 0 here: a plain register
    // gets no logic in front of it.
    for (int32_t L = 1; L <= 6; ++L) EXPECT_EQ(word(L), static_cast<int32_t>(0xC0000040u)) << L;
    expect_mapped_correctly("clk");
}

TEST_F(MapDriver, CarryPartsAreMarkedForTheReduction) {
    registers();
    std::ofstream(dir + "/d.refcomp") << "     (3)         2 CARRY4       XOR          c_0\n"
                                          "     (4)         5 CARRY4       XOR          c_1\n"
                                          "     (5)        99 CARRY4       XOR          gone\n";
    Console::Capture cap;
    mapper->map();
    EXPECT_EQ(Fpga_generic::state.CARRY_arr, (Fpga_utils::Tarr{2, 2, 5}));
    const auto& marks = Reduce::state.net_CARRY_arr;
    ASSERT_GT(marks.size(), 6u);
    // Element 0 counts the marked lines; the other elements are flags indexed by line number.
    EXPECT_EQ(marks[0], 2);
    EXPECT_EQ(marks[2], 1);
    EXPECT_EQ(marks[5], 1);
    EXPECT_EQ(marks[1], 0);
}

TEST_F(MapDriver, AWholeDesignMapsInOneRun) {
    Design d;
    const Src a = d.input("a"), b = d.input("b"), c = d.input("c"), clk = d.input("clk");
    const Src g = d.generic("AND", {a, b});
    const Src h = d.generic("OR", {g, c, ~a});
    const Src m = d.generic("DS", {c, h, b});
    d.output("y", d.generic("DRSE", {one, one, m, clk, a}));
    // h also feeds m, so this second reader checks that its value survives however the logic
    // around m is merged.
    d.output("z", h);
    build(d);
    Console::Capture cap;
    mapper->map();
    expect_mapped_correctly("clk");
}

// ---- the phase as the user runs it ----

struct MapRun : ::testing::Test {
    TestSupport::TempDir dir{"map_run"};
    std::string write(const std::string& body) {
        const std::string path = dir.path() + "/t.v";
        std::ofstream(path) << body;
        return path;
    }
};

const char* two_gates =
    "module top(a, b, c, y);\n  input a;\n  input b;\n  input c;\n  output y;\n  wire w;\n"
    "  AND g (.I0(a), .I1(b), .O(w));\n  OR h (.I0(w), .I1(c), .O(y));\nendmodule\n";

TEST_F(MapRun, DumpsOnlyWithDebug) {
    const std::string v = write(two_gates);
    const std::string plain = dir.path() + "/plain", debug = dir.path() + "/debug";
    // the design has no IO pads: the run ends in the placement
    const auto r = TestSupport::run_tarnu({"-i", v, "-o", plain}, dir.path());
    ASSERT_TRUE(TestSupport::stopped_without_pads(r)) << r.output;
    EXPECT_TRUE(has(r.output, "\n\nMAPPER started\n")) << r.output;
    const auto d = TestSupport::run_tarnu({"-i", v, "-o", debug, "++debug"}, dir.path());
    ASSERT_TRUE(TestSupport::stopped_without_pads(d)) << d.output;
    for (const char* s : {"_00", "_in", "_map0", "_map1", "_map2", "_map3"}) {
        // The plain run must have the _in dump and lack the other five. Separate output stems keep
        // the debug run's files from affecting this check.
        EXPECT_EQ(std::filesystem::exists(plain + s + ".prn"), std::string(s) == "_in") << s;
        EXPECT_TRUE(std::filesystem::exists(debug + s + ".prn")) << s;
    }
    // the last dump holds the mapped netlist
    const std::string map3 = TestSupport::read_file(debug + "_map3.prn");
    EXPECT_TRUE(has(map3, "C_AND")) << map3;
}

TEST_F(MapRun, AnEmptyDesignStopsWithExitCode3) {
    // The AND drives w, which nothing reads, and y is wired straight to a, so no logic remains to
    // be mapped.
    const std::string v = write(
        "module top(a, y);\n  input a;\n  output y;\n  wire w;\n  AND g (.I0(a), .I1(a), .O(w));\n"
        "  assign y = a;\nendmodule\n");
    const auto r = TestSupport::run_tarnu({"-i", v, "-o", dir.path() + "/e"}, dir.path());
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_TRUE(has(r.output, "MAPPER started\nFATAL ERRROR: design is empty\nprogram finished with exit code: 3"))
        << r.output;
}

}  // namespace
