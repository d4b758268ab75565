/*
 * Checks the cross-reference report that Write_CRF writes to d.crf, which ties outputs of the chip
 * model's elements to the source components recorded for them. SetUp points the global paths at a
 * temporary directory and builds a small net whose lists are filled by hand, with two entries that
 * must show and several that must not. The tests compare whole lines of the report, so a changed
 * column width fails them too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "netlist/caeconst.h"
#include "chip/chip_fixture.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;

struct CrfTest : ChipTest {
    TempDir dir{"crf"};
    void SetUp() override {
        ChipTest::SetUp();
        Fpga_generic::state.output_file_path = dir.path() + "/";
        Fpga_generic::state.output_file_name = "d";
        // Input and output share one directory and base name, so the d.refcomp a test writes is
        // found there and d.crf lands beside it.
        Fpga_generic::state.input_file_path = Fpga_generic::state.output_file_path;
        Fpga_generic::state.input_file_name = Fpga_generic::state.output_file_name;
        Fpga_generic::options._crossref = true;
        // 7 a two-output cell, 8 an IO buffer, 9 an entry never filled, 10 no list; 30 a signal line.
        store = build_net({{7, {kpe(2, 1, 1, 0), 8, 2}}, {8, {0x40000001, 1, 2}}, {9, {kpe(1, 0), 8, 2}},
                           {10, {kpe(1, 0), 8, 1}}, {30, {30, 0}}},
                          {}, 30);
        auto& m = create();
        const int32_t and2 = Newnet::SearchComponent("AN2", Lib_generic::l_generic);
        const int32_t addf = Newnet::SearchComponent("ADDF", Lib_generic::l_generic);
        auto& l7 = *m.KPE_array[7].p_out_crossref;
        l7[1] = {{3, 1}, and2, 1};
        l7[2] = {{4, 2}, addf, 0};
        m.KPE_array[8].place_attrib = 0x100;
        (*m.KPE_array[8].p_out_crossref)[1] = {{3, 1}, and2, 0};
        (*m.KPE_array[9].p_out_crossref)[1] = {{0, 1}, and2, 0};
        m.KPE_array[10].p_out_crossref.reset();
        (*m.KPE_array[30].p_out_crossref)[1] = {{3, 1}, and2, 0};
        // Entry 0 gives no line in the report. The pair {12, 345} reads as 345 replaced by 12.
        Reduce::state.cross_repl_arr = {{1, 0}, {12, 345}};
    }
    void TearDown() override {
        Reduce::state.cross_repl_arr.clear();
        ChipTest::TearDown();
    }
    std::string crf() const { return dir.path() + "/d.crf"; }
};

TEST_F(CrfTest, ListsReplacedComponentsAndCellOutputs) {
    // Rows are matched by the number column: 3 finds u_and for _a3, 5 belongs to no listed output,
    // and _a4 has no row, so its line ends after the equals sign.
    std::ofstream(dir.path() + "/d.refcomp") << "      (5)         3 X_AND2       AN2          u_and\n"
                                                "      (6)         5 X_OR2        OR           u_or\n";
    model->Write_CRF();
    const std::vector<std::string> l = lines_of(read_file(crf()));
    ASSERT_EQ(l.size(), 12u);
    EXPECT_EQ(l[1], "//  Cross Reference " + dir.path() + "/d     Version: Version 4.2 (1 May 2024)");
    EXPECT_EQ(l[5], "//  File Type:    Cross Referenz between ORNA netlist and KPE netlist");
    EXPECT_EQ(l[6], "// list of replaced double identical functions");
    EXPECT_EQ(l[7], "          _a345 replaced by     _a12");
    EXPECT_EQ(l[8], "// list of cross references");
    EXPECT_EQ(l[9], "          I _a7/OUT1 /AND/D/         = _a3/Y AN2              = u_and X_AND2");
    EXPECT_EQ(l[10], "            _a7/OUT2 /OR//           = _a4/S ADDF             = ");
    EXPECT_EQ(l[11], "End of CRF File");
}

TEST_F(CrfTest, WithoutComponentFileOrPairs) {
    Reduce::state.cross_repl_arr.clear();
    model->Write_CRF();
    const std::vector<std::string> l = lines_of(read_file(crf()));
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[6], "// list of replaced double identical functions");
    EXPECT_EQ(l[7], "// list of cross references");
    // Without the component file the second equals sign is missing too, not merely its right side.
    EXPECT_EQ(l[8], "          I _a7/OUT1 /AND/D/         = _a3/Y AN2");
    EXPECT_EQ(l[9], "            _a7/OUT2 /OR//           = _a4/S ADDF");
    EXPECT_EQ(l[10], "End of CRF File");
}

TEST_F(CrfTest, OnlyWithTheOption) {
    Fpga_generic::options._crossref = false;
    model->Write_CRF();
    EXPECT_FALSE(std::filesystem::exists(crf()));
    // A file that cannot be created stops the run with its name and the reason.
    Fpga_generic::options._crossref = true;
    // A directory of that name makes opening the file for writing fail, even for a privileged
    // user.
    std::filesystem::create_directory(crf());
    Console::Capture cap;
    try {
        model->Write_CRF();
        ADD_FAILURE() << "no stop";
    } catch (const Caeconst::Stop& s) {
        EXPECT_NE(s.code, 0);
    }
    EXPECT_NE(cap.text().find("FATAL ERROR: Cannot create " + crf() + ": Is a directory\n"), std::string::npos)
        << cap.text();
    EXPECT_TRUE(std::filesystem::is_directory(crf()));
}

}  // namespace
