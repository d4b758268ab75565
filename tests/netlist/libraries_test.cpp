/*
 * Spot-checks the two cell libraries and the lookups that read them. Reduce::GetnameTabEntry joins
 * the continuation rows of a cell, while Fpga_utils::Gen_NameTabEntry also splits buses into
 * single pins, so both are run on the same rows and compared. The name and pin searches and the
 * primitive table are checked against literal positions, so a moved table row shows up here.
 */
#include <gtest/gtest.h>

#include "chip/fpga_generic_lib.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"

#include <algorithm>
#include <cstdlib>
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"

namespace {

using Libconst::TNameTabEntry;
const Libconst::TLib& gen = Lib_generic::l_generic;

// Pin slots count from 1 and the first empty one ends the list, so slot 0 is skipped and p[0] in
// the tests is P[1] of the entry.
std::vector<std::string> pins(const TNameTabEntry& e) {
    std::vector<std::string> out;
    for (size_t k = 1; k < e.P.size() && !e.P[k].empty(); ++k) out.push_back(e.P[k]);
    return out;
}

TEST(Libraries, Shapes) {
    EXPECT_EQ(gen.Name_cnt, 188);
    EXPECT_EQ(gen.NameTab.size(), 189u);
    EXPECT_EQ(gen.NameTab[13][0].Name, "NA2");
    EXPECT_EQ(gen.NameTab[13][0].Op, 0x10018);
    EXPECT_EQ(gen.NameTab[13][6].Name, "KPE_NAND2");
    EXPECT_EQ(gen.NameTab[47][6].P[2], "RN");  // fabric column's own pins
    EXPECT_EQ(gen.NameTab[47][0].P[2], "RB");
    EXPECT_EQ(gen.NameTab[152][0].Op, static_cast<int32_t>(0x80000080u));
    EXPECT_EQ(Lib_fpga::l_FPGA.Name_cnt, 14);
    EXPECT_EQ(Lib_fpga::l_FPGA.NameTab[11][0].P[24], "COMB1");
    EXPECT_EQ(Lib_fpga::l_FPGA.NameTab[13][0].P[12], "CINX");
    EXPECT_EQ(Lib_fpga::l_FPGA.NameTab[13][0].P[24], "-");
}

TEST(Libraries, GenNameTabEntryJoinsRowsAndSplitsBuses) {
    TNameTabEntry e;
    Fpga_utils::Gen_NameTabEntry(70, gen, 0, e);  // LD8
    auto p = pins(e);
    ASSERT_EQ(p.size(), 25u);
    EXPECT_EQ(p[23], "QN6");
    EXPECT_EQ(p[24], "QN7");
    Fpga_utils::Gen_NameTabEntry(152, gen, 0, e);  // FPGA_RAM
    p = pins(e);
    EXPECT_EQ(p[0], "CLKA[3]");
    EXPECT_EQ(p[3], "CLKA[0]");
    EXPECT_EQ(p[4], "CLKB[3]");
    for (const auto& name : p) EXPECT_EQ(name.find(':'), std::string::npos) << name;
    EXPECT_EQ(std::count(p.begin(), p.end(), "CLOCKA[1]"), 1);
    EXPECT_GT(e.Inp, 59);
    // the buses among the first Inp pins count toward Inp
    TNameTabEntry joined;
    // This route leaves buses whole, so their extra width can be worked out: CLKA[3:0] is one pin
    // here but four after splitting, which adds abs(3 - 0) = 3 to the input count.
    Reduce::GetnameTabEntry(152, 0, joined, gen);
    int32_t bus_bits = 0;
    for (size_t k = 1; k <= 59; ++k) {
        std::string n = joined.P[k];
        int32_t hi = -1, lo = -1;
        Fpga_utils::get_vektor(n, hi, lo);
        if (hi >= 0) bus_bits += std::abs(hi - lo);
    }
    EXPECT_EQ(e.Inp, 59 + bus_bits);
}

TEST(Libraries, SearchCompAndPin) {
    TNameTabEntry e;
    EXPECT_EQ(Fpga_generic::Search_comp("power", 0, e), 1);
    // The marker name would be overwritten if a failed search still filled the entry.
    e.Name = "untouched";
    EXPECT_EQ(Fpga_generic::Search_comp("nosuchcell", 0, e), 0);
    EXPECT_EQ(e.Name, "untouched");
    // Cell names match whatever their case, while the pin search below tells Y from y.
    EXPECT_EQ(Fpga_generic::Search_comp("Na2", 0, e), 13);
    EXPECT_EQ(Fpga_generic::Search_pin(e, "Y"), 3);
    EXPECT_EQ(Fpga_generic::Search_pin(e, "y"), 0);
    // The row is found by DRS, yet the entry filled in is that of column 6, with its own name and
    // pins.
    EXPECT_EQ(Fpga_generic::Search_comp("DRS", 6, e), 47);
    EXPECT_EQ(e.Name, "KPE_DFFRS");
    EXPECT_EQ(Fpga_generic::Search_pin(e, "CLK"), 4);
}

TEST(Libraries, GetnameTabEntry) {
    TNameTabEntry e;
    Reduce::GetnameTabEntry(7, 1, e, gen);  // D of the primitive table
    EXPECT_EQ(pins(e), (std::vector<std::string>{"D", "CK", "Q", "QB"}));
    EXPECT_EQ(e.Inp, 2);
    Reduce::GetnameTabEntry(70, 0, e, gen);  // continuation joined, nothing expanded
    EXPECT_EQ(pins(e).size(), 25u);
    Reduce::GetnameTabEntry(152, 0, e, gen);
    EXPECT_EQ(pins(e)[0], "CLKA[3:0]");
    EXPECT_EQ(e.Inp, 59);
}

TEST(Libraries, PrimitiveTableCodes) {
    const auto& t = Lib_fpga::NameReplTab;
    for (int r = 1; r <= 33; ++r) {
        // Rows 13 and 14 repeat the codes 11 and 12, so they are checked apart.
        if (r == 13 || r == 14) continue;
        EXPECT_EQ(t[static_cast<size_t>(r)].func, r) << r;
    }
    EXPECT_EQ(t[13].func, 11);
    EXPECT_EQ(t[14].func, 12);
    EXPECT_EQ(t[40].func, 8);
    EXPECT_EQ(t[42].func, 0);
    EXPECT_EQ(Lib_fpga::IO_arr[15].name, "LVDS_IOBF");
    EXPECT_EQ(Lib_fpga::n_KPE_c_arr[38].name, "L2T5");
    EXPECT_EQ(Lib_fpga::n_KPE_s_arr[32].name, "RAM_I2");
}

}  // namespace
