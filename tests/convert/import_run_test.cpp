// The import as a user runs it, on netlists that Yosys writes from RTL kept
// under tests/fixtures/verilog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_tarnu.h"
#include "support/yosys_synth.h"

namespace {

using TestSupport::run_tarnu;

std::string rtl(const std::string& design) {
    return TestSupport::source_dir() + "/tests/fixtures/verilog/" + design + ".v";
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ImportRun, YosysNetlistsOfSeveralShapesParse) {
    const std::string dir = TestSupport::make_temp_dir("import_shapes");
    for (const char* design : {"alu", "shapes", "ram"}) {
        const std::string plain = dir + "/" + design + ".v";
        const std::string attr = dir + "/" + design + "_attr.v";
        ASSERT_TRUE(TestSupport::synth_xilinx(rtl(design), plain, attr, dir + "/yosys.log")) << design;
        for (const auto& [file, lib] : {std::pair{plain, "auto"}, std::pair{attr, "yvivado"}}) {
            const auto r = run_tarnu({"-i", file, "-o", dir + "/out_" + design, "-lib", lib, "-v"}, dir);
            EXPECT_TRUE(has(r.output, "X_CONVERT Netlist Converter")) << r.output;
            EXPECT_TRUE(has(r.output, "Library Mode used: YoSys")) << r.output;
            EXPECT_TRUE(has(r.output, " Lines read\n")) << r.output;
            EXPECT_TRUE(has(r.output, "found components:\n")) << r.output;
            EXPECT_FALSE(has(r.output, "FATAL ERROR: (")) << file << "\n" << r.output;
            // Netlines and reference files are written; reading them back into the
            // generic cells waits for the replacement of the vendor cells.
            EXPECT_TRUE(has(r.output, "SAVE_NET\n")) << r.output;
            for (const char* ext : {".refwire", ".refparam", ".refcomp", ".net", ".id", ".pos"})
                EXPECT_TRUE(std::filesystem::exists(dir + "/out_" + design + ext)) << design << ext;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(ImportRun, GenericDesignsConvertAndTheRunGoesOn) {
    const std::string dir = TestSupport::make_temp_dir("import_generic");
    for (const char* design : {"alu", "shapes"}) {
        const std::string netlist = dir + "/g_" + design + ".v";
        ASSERT_TRUE(TestSupport::synth_generic(rtl(design), netlist, dir + "/yosys.log")) << design;
        const std::string out = dir + "/out/" + design;
        std::filesystem::create_directories(dir + "/out");
        const auto r = run_tarnu({"-i", netlist, "-o", out}, dir);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_TRUE(has(r.output, "Library Mode used: ZEDE_Vireon")) << r.output;
        EXPECT_TRUE(has(r.output, "Conversion finished!\nASCII netlist generated: " + out + "_x_convert.prn"))
            << r.output;
        EXPECT_TRUE(has(r.output, "Read " + out + ".net")) << r.output;
        EXPECT_TRUE(has(r.output, "End of Place & Route")) << r.output;
        for (const char* ext : {".net", ".id", ".pos", ".refcomp", ".refwire", ".refparam", "_x_convert.prn"})
            EXPECT_TRUE(std::filesystem::exists(out + ext)) << design << ext;
    }
    std::filesystem::remove_all(dir);
}

TEST(ImportRun, CellsOutsideTheTableAndForeignFilesStop) {
    const std::string dir = TestSupport::make_temp_dir("import_stops");
    const std::string mult = dir + "/mult.v";
    ASSERT_TRUE(TestSupport::synth_xilinx(rtl("mult"), mult, "", dir + "/yosys.log", true));
    auto r = run_tarnu({"-i", mult, "-o", dir + "/m", "-lib", "auto"}, dir);
    EXPECT_EQ(r.exit_code, 10) << r.output;
    EXPECT_TRUE(has(r.output, "): Component DSP48E1 not found!")) << r.output;
    EXPECT_TRUE(has(r.output, " Lines read\n"));

    const std::string plain = dir + "/plain.v";
    std::ofstream(plain) << "module m(a, y);\n input a;\n output y;\n LUT1 u (.I0(a), .O(y));\nendmodule\n";
    r = run_tarnu({"-i", plain, "-o", dir + "/p", "-lib", "auto"}, dir);
    EXPECT_EQ(r.exit_code, 100) << r.output;
    EXPECT_TRUE(has(r.output, "File does not seem to have Verilog format!")) << r.output;

    r = run_tarnu({"-i", dir + "/missing.v", "-o", dir + "/p"}, dir);
    EXPECT_EQ(r.exit_code, 100) << r.output;
    EXPECT_TRUE(has(r.output, "File could not be opened. Path or name is wrong! \n")) << r.output;

    const std::string cut = dir + "/cut.v";
    std::ofstream(cut) << "// yosys\nmodule m(a, y);\n input a;\n output y;\n LUT1 u (.I0(a), .O(y));\n";
    r = run_tarnu({"-i", cut, "-o", dir + "/c", "-lib", "auto"}, dir);
    EXPECT_EQ(r.exit_code, 10) << r.output;
    EXPECT_TRUE(has(r.output, "FATAL ERROR: (5): Unexpected end of file: endmodule missing")) << r.output;
    std::filesystem::remove_all(dir);
}

}  // namespace
