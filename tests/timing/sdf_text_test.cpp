// Delay values in SDF text and the head lines of an SDF cell.
#include <gtest/gtest.h>

#include "common/fpga_utils.h"
#include "output/verilog.h"
#include "support/netlist_fixture.h"
#include "support/temp_dir.h"
#include "timing/fpga_sdf.h"

namespace {

TEST(SdfText, DelayValues) {
    EXPECT_EQ(Fpga_sdf::del_tri_str({12, 15, 20}), "(12:15:20)");
    EXPECT_EQ(Fpga_sdf::del_str({{-5, 0, 3}, {0, 0, 0}}), "(-5:0:3)(0:0:0)");
    EXPECT_EQ(Fpga_sdf::del_str({{12, 15, 20}, {11, 14, 19}}), "(12:15:20)(11:14:19)");
    Lib_fpga::T_del_minmax m;
    m.min = {2147483647, 2147483647, 2147483647};
    m.max = {0, 0, 0};
    // The start values lose to the first delay, so both results come from this one pair. Each
    // column is compared across rise and fall: 5 and 6 give min 5 and max 6, 7 and 6 give min 6
    // and max 7.
    Fpga_sdf::minmax_delays(m, {{5, 7, 9}, {6, 6, 10}});
    EXPECT_EQ(m.min, (Lib_fpga::T_delay_tri{5, 6, 9}));
    EXPECT_EQ(m.max, (Lib_fpga::T_delay_tri{6, 7, 10}));
    // 0 and 1 change places, while other values such as 2 and -1 pass through.
    for (auto [in, out] : {std::pair{0, 1}, {1, 0}, {2, 2}, {-1, -1}}) EXPECT_EQ(Fpga_sdf::ex_0_1(in), out);
}

TEST(SdfText, CellHeadWrittenOnceWhileFirstTiming) {
    TestSupport::TempDir dir("head");
    Verilog::reset();
    Fpga_utils::reset();
    Fpga_sdf::reset();
    const std::string path = dir.path() + "/h.sdf";
    Verilog::state.outfil.open(path);
    Fpga_sdf::write_head_cell(532, "X", "", true);  // the timing SDF writes its own heads
    Fpga_sdf::state.first_timing = true;
    Fpga_sdf::state.is_KPE = true;
    Fpga_sdf::write_head_cell(532, "LUT", "_3", true);
    // The call before cleared first_timing, so this repeat adds nothing to the file.
    Fpga_sdf::write_head_cell(532, "LUT", "_3", true);
    Fpga_sdf::state.first_timing = true;
    // With this flag set, the third call's output ends in a lone bracket line, and the flag is
    // cleared again.
    Fpga_sdf::state.klammer_zu = true;
    Fpga_sdf::write_head_cell(532, "LUT", "", false);
    // Closing flushes the buffered text before the file is read back.
    Verilog::state.outfil.close();
    EXPECT_EQ(TestSupport::read_file(path), "  (CELL (CELLTYPE \"C_LUT\")\n    (INSTANCE _a532_3)\n      (DELAY\n"
                                            "        (ABSOLUTE\n    (INSTANCE _a532)\n    )\n");
    EXPECT_FALSE(Fpga_sdf::state.klammer_zu);
    EXPECT_FALSE(Fpga_sdf::state.first_timing);
    Verilog::reset();
    Fpga_sdf::reset();
}

}  // namespace
