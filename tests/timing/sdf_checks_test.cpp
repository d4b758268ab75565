// The cell-type-wide check block of the timing SDF and the check block of a
// storage part, against texts written out by hand.
#include <gtest/gtest.h>

#include <memory>

#include "common/fpga_utils.h"
#include "netlist/_lib_fpga.h"
#include "output/verilog.h"
#include "support/netlist_fixture.h"
#include "support/temp_dir.h"
#include "timing/fpga_sdf.h"

namespace {

using Lib_fpga::T_delay;
using Lib_fpga::Tdel_rec;
using Lib_fpga::Tdel_rec_tri;

// Builds a delay record with two min:typ:max triples, which the SDF prints side by side as
// (100:101:102)(103:104:105). The name is echoed in the comment that ends a design-wide line, so a
// short distinct name shows which entry that line was read from.
Tdel_rec rec(const char* name, T_delay v) {
    Tdel_rec r;
    r.val = v;
    r.name.set(name);
    return r;
}
// The single-triple counterpart of rec, used for the setup, hold and pulse-width entries.
Tdel_rec_tri tri(const char* name, Lib_fpga::T_delay_tri v) {
    Tdel_rec_tri r;
    r.val = v;
    r.name.set(name);
    return r;
}

// The writer works on process-wide state: delays come from Lib_fpga::state and text goes to
// Verilog::state.outfil. The fixture fills both before each test and keeps its own pointer to the
// data base, so a test can check afterwards that writing left the entries unchanged.
struct SdfChecks : ::testing::Test {
    TestSupport::TempDir dir{"checks"};
    std::shared_ptr<Lib_fpga::Tdel_all_rec> db = std::make_shared<Lib_fpga::Tdel_all_rec>();
    std::unique_ptr<Fpga_sdf::TFPGA_sdf> sdf;
    std::string path;

    void SetUp() override {
        // These states outlive a single test, so they are reset before anything is filled in;
        // resetting later would risk losing the delays and the open file set up below.
        Lib_fpga::reset();
        Fpga_sdf::reset();
        Verilog::reset();
        Fpga_utils::reset();
        auto& d = *db;
        // Nearly every entry has its own numbers, so a line that reads the wrong record fails the
        // text comparison. This one feeds all WIDTH and RECREM lines, and doubled the PERIOD
        // lines.
        d.del_violation_common = tri("viol", {10, 20, 30});
        d.del_Setup_D_L = tri("su_dl", {1, 2, 3});
        d.del_Hold_D_L = tri("ho_dl", {4, 5, 6});
        d.del_Setup_SN_RN = tri("su_snrn", {7, 8, 9});
        d.del_Hold_SN_RN = tri("ho_snrn", {11, 12, 13});
        d.del_Setup_RN_SN = tri("su_rnsn", {14, 15, 16});
        d.del_Hold_RN_SN = tri("ho_rnsn", {17, 18, 19});
        d.del_KPE_CP_Q = rec("cp_q", {{100, 101, 102}, {103, 104, 105}});
        d.del_KPE_D_Q = rec("d_q", {{110, 111, 112}, {113, 114, 115}});
        // The last index separates the two cell types: entry 1 gives the SN and RN paths of
        // KV_DFFSR, entry 3 those of KV_LSR.
        d.KPE_del_tile_arr[Lib_fpga::SEQ][11][1] = rec("sr_ff", {{120, 121, 122}, {123, 124, 125}});
        d.KPE_del_tile_arr[Lib_fpga::SEQ][11][3] = rec("sr_l", {{130, 131, 132}, {133, 134, 135}});
        // Records 15, 18 and 24 combine into the Q1 to COUTY1 path as m15 - m18 + m24, element by
        // element: 1000 - 1 + 10 = 1009, and for the last one 6000 - 6 + 110 = 6104. Changing any
        // of them changes that expected line too.
        d.del_KPE_timing_mod[15] = rec("m15", {{1000, 2000, 3000}, {4000, 5000, 6000}});
        d.del_KPE_timing_mod[18] = rec("m18", {{1, 2, 3}, {4, 5, 6}});
        d.del_KPE_timing_mod[19] = rec("m19", {{140, 141, 142}, {143, 144, 145}});
        d.del_KPE_timing_mod[24] = rec("m24", {{10, 30, 50}, {70, 90, 110}});
        d.del_IO_SEL_Q_out = rec("q_out", {{150, 151, 152}, {153, 154, 155}});
        d.del_IO_SEL_Q_in = rec("q_in", {{160, 161, 162}, {163, 164, 165}});
        Lib_fpga::state.Pdel_file = db;
        // The writer gets an empty chip pointer, so the methods tested here have to work from the
        // delay data base and their arguments alone.
        sdf = std::make_unique<Fpga_sdf::TFPGA_sdf>(Fpga_generic::PTFPGA_generic());
        path = dir.path() + "/c.sdf";
        Verilog::state.outfil.open(path);
    }
    void TearDown() override {
        Verilog::reset();
        Fpga_sdf::reset();
        Lib_fpga::reset();
    }
    // Closing flushes the buffered text before the file is read back. The stream stays closed
    // afterwards, so a test that wants to write again must reopen it first.
    std::string written() {
        Verilog::state.outfil.close();
        return TestSupport::read_file(path);
    }
};

TEST_F(SdfChecks, DesignWideBlockIsTheFixedTextWithTheDataBaseValues) {
    sdf->common_TIMINGCHECK();
    // Compared byte for byte, including uneven indentation and trailing blanks. Two values are
    // computed instead of copied: PERIOD is twice the violation entry (10:20:30 gives 20:40:60),
    // and COUTY1 comes from three records, which is why its comment carries a name of its own.
    const std::string expected =
        "  (CELL (CELLTYPE \"KV_DFFSR\")\n"
        "     (INSTANCE *)\n"
        "     (DELAY      \n"
        "      (ABSOLUTE  \n"
        "        (IOPATH (posedge CP) Q (100:101:102)(103:104:105))  // cp_q\n"
        "        (IOPATH SN Q (120:121:122)(123:124:125))  // sr_ff\n"
        "        (IOPATH RN Q (120:121:122)(123:124:125))  // sr_ff\n"
        "      )\n"
        "     )\n"
        "     (TIMINGCHECK \n"
        "        (PERIOD (posedge CP) (20:40:60))  // viol\n"
        "        (WIDTH (negedge CP) (10:20:30))  // viol\n"
        "        (WIDTH (posedge CP) (10:20:30))  // viol\n"
        "        (WIDTH (negedge SN) (10:20:30))  // viol\n"
        "        (WIDTH (negedge RN) (10:20:30))  // viol\n"
        "        (SETUPHOLD (posedge D) (posedge CP)  (1:2:3) (4:5:6))  // su_dl  ho_dl\n"
        "        (SETUPHOLD (negedge D) (posedge CP)  (1:2:3) (4:5:6))  // su_dl  ho_dl\n"
        "        (SETUPHOLD (posedge SN) (posedge RN) (7:8:9) (11:12:13))  // su_snrn  ho_snrn\n"
        "        (SETUPHOLD (posedge RN) (posedge SN) (14:15:16) (17:18:19))  // su_rnsn  ho_rnsn\n"
        "        (RECREM (posedge RN) (posedge CP) (10:20:30) (10:20:30))  // viol  viol\n"
        "        (RECREM (posedge SN) (posedge CP) (10:20:30) (10:20:30))  // viol  viol\n"
        "    )\n"
        "  )\n"
        "  (CELL (CELLTYPE \"KV_LSR\")\n"
        "     (INSTANCE *)\n"
        "      (DELAY\n"
        "      (ABSOLUTE \n"
        "        (IOPATH (posedge CP) Q (100:101:102)(103:104:105))  // cp_q\n"
        "        (IOPATH D  Q (110:111:112)(113:114:115))  // d_q\n"
        "        (IOPATH SN Q (130:131:132)(133:134:135))  // sr_l\n"
        "        (IOPATH RN Q (130:131:132)(133:134:135))  // sr_l\n"
        "      )\n"
        "    )\n"
        "   (TIMINGCHECK \n"
        "        (WIDTH (posedge CP) (10:20:30))  // viol\n"
        "        (WIDTH (negedge SN) (10:20:30))  // viol\n"
        "        (WIDTH (negedge RN) (10:20:30))  // viol\n"
        "        (SETUPHOLD (posedge D) (negedge CP)  (1:2:3) (4:5:6))  // su_dl  ho_dl\n"
        "        (SETUPHOLD (negedge D) (negedge CP)  (1:2:3) (4:5:6))  // su_dl  ho_dl\n"
        "        (SETUPHOLD (posedge SN) (posedge RN) (7:8:9) (11:12:13))  // su_snrn  ho_snrn\n"
        "        (SETUPHOLD (posedge RN) (posedge SN) (14:15:16) (17:18:19))  // su_rnsn  ho_rnsn\n"
        "        (RECREM (posedge RN) (negedge CP) (10:20:30) (10:20:30))  // viol  viol\n"
        "        (RECREM (posedge SN) (negedge CP) (10:20:30) (10:20:30))  // viol  viol\n"
        "       )\n"
        "    )\n"
        "  (CELL (CELLTYPE \"KPE_OUT12\")\n"
        "     (INSTANCE *)\n"
        "      (DELAY\n"
        "      (ABSOLUTE \n"
        "        (IOPATH Q1 OUT1 (1000:2000:3000)(4000:5000:6000))  // m15\n"
        "        (IOPATH Q2 OUT2 (140:141:142)(143:144:145))  // m19\n"
        "        (IOPATH Q1 COUTY1 (1009:2028:3047)(4066:5085:6104))  // Q1_COUTY1\n"
        "      )\n"
        "     )\n"
        "    )\n"
        "  (CELL (CELLTYPE \"KV_IO_SEL\")\n"
        "     (INSTANCE *)\n"
        "      (DELAY\n"
        "      (ABSOLUTE \n"
        "        (IOPATH Q1_obf GPIO_OUT (150:151:152)(153:154:155))  // q_out\n"
        "        (IOPATH Q2_obf GPIO_OUT (150:151:152)(153:154:155))  // q_out\n"
        "        (IOPATH Q1_ibf IN1_O    (160:161:162)(163:164:165))  // q_in\n"
        "        (IOPATH Q2_ibf IN2_O    (160:161:162)(163:164:165))  // q_in\n"
        "      )\n"
        "     )\n"
        "    )\n"
        "\n";
    EXPECT_EQ(written(), expected);
    // the doubling and the derived arc leave the data base as it was
    EXPECT_EQ(db->del_violation_common.val, (Lib_fpga::T_delay_tri{10, 20, 30}));
    // Had the sum been built inside record 15, its first value would now be 1009 and a later block
    // would print a wrong OUT1 path; the name is checked for the same reason.
    EXPECT_EQ(db->del_KPE_timing_mod[15].val, (T_delay{{1000, 2000, 3000}, {4000, 5000, 6000}}));
    EXPECT_EQ(db->del_KPE_timing_mod[15].name.str(), "m15");
}

// With the delays carried by every instance (Icarus stops on (INSTANCE *)
// cells) the block stays as a comment of the same lines, and a KPE_OUT12 or
// KV_IO_SEL cell gets its type's paths with the same values.
TEST_F(SdfChecks, CellTypeWideDelaysPerInstance) {
    sdf->common_TIMINGCHECK();
    // The uncommented block serves as the reference, so this test needs no second copy of the long
    // text.
    const std::string plain = written();
    Verilog::state.outfil.open(path, std::ios::trunc);
    sdf->common_TIMINGCHECK(true);
    std::string commented;
    // Walks the block line by line. It relies on the text ending in a newline, as the block does:
    // otherwise find would return npos and e + 1 would wrap round to 0, restarting the loop.
    for (size_t k = 0; k < plain.size();) {
        const size_t e = plain.find('\n', k);
        const std::string line = plain.substr(k, e - k);
        // The blank line that closes the block stays blank, without a comment sign.
        commented += (line.empty() ? line : "// " + line) + "\n";
        k = e + 1;
    }
    EXPECT_EQ(written(), commented);

    Verilog::state.outfil.open(path, std::ios::trunc);
    // All four types write into one file. KPE_OBF and KV_DFFSR must add nothing, so the expected
    // text ends with the KV_IO_SEL paths.
    for (const char* type : {"KPE_OUT12", "KV_IO_SEL", "KPE_OBF", "KV_DFFSR"}) sdf->write_type_wide_paths(type);
    EXPECT_EQ(written(),
              "// delays of every KPE_OUT12\n"
              "          (IOPATH Q1 OUT1 (1000:2000:3000)(4000:5000:6000))\n"
              "          (IOPATH Q2 OUT2 (140:141:142)(143:144:145))\n"
              "          (IOPATH Q1 COUTY1 (1009:2028:3047)(4066:5085:6104))\n"
              "// delays of every KV_IO_SEL\n"
              "          (IOPATH Q1_obf GPIO_OUT (150:151:152)(153:154:155))\n"
              "          (IOPATH Q2_obf GPIO_OUT (150:151:152)(153:154:155))\n"
              "          (IOPATH Q1_ibf IN1_O (160:161:162)(163:164:165))\n"
              "          (IOPATH Q2_ibf IN2_O (160:161:162)(163:164:165))\n");
}

TEST_F(SdfChecks, StoragePartBlockByKind) {
    // The part shared by all kinds that have checks. Only the clock name comes from the caller;
    // D_IN, EN and SR are fixed names.
    const std::string flop_head =
        "\n"
        "     (TIMINGCHECK \n"
        "        (PERIOD (posedge CK) (20:40:60))\n"
        "        (WIDTH (negedge CK) (10:20:30))\n"
        "        (WIDTH (posedge CK) (10:20:30))\n"
        "        (WIDTH (negedge SR) (10:20:30))\n"
        "        (WIDTH (posedge SR) (10:20:30))\n"
        "        (SETUPHOLD (posedge D_IN)  (posedge CK) (1:2:3) (4:5:6))\n"
        "        (SETUPHOLD (negedge D_IN)  (posedge CK) (1:2:3) (4:5:6))\n";
    // Here EN is an ordinary synchronous input, checked on both edges against the clock, and only
    // SR has a recovery check.
    const std::string plain = flop_head +
                              "        (SETUPHOLD (posedge EN) (posedge CK) (1:2:3) (4:5:6))\n"
                              "        (SETUPHOLD (negedge EN) (posedge CK) (1:2:3) (4:5:6))\n"
                              "        (RECREM (posedge SR) (posedge CK) (10:20:30) (10:20:30))\n"
                              "     )\n"
                              "  ";
    // Here EN and SR are checked against each other and each gets a recovery check against the
    // clock. The mutual checks use the D setup and hold values (1:2:3) (4:5:6), not the SN/RN
    // entries 7:8:9 and 11:12:13.
    const std::string set_reset = flop_head +
                                  "        (SETUPHOLD (posedge EN) (posedge SR) (1:2:3) (4:5:6))\n"
                                  "        (SETUPHOLD (posedge SR) (posedge EN) (1:2:3) (4:5:6))\n"
                                  "        (RECREM (posedge SR) (posedge CK) (10:20:30) (10:20:30))\n"
                                  "        (RECREM (posedge EN) (posedge CK) (10:20:30) (10:20:30))\n"
                                  "     )\n"
                                  "  ";
    // Kinds 1 and 6 share one form and 4 and 5 the other; the remaining kinds must write nothing
    // at all, not even an empty TIMINGCHECK.
    const struct {
        int32_t kind;
        std::string text;
    } cases[] = {{1, plain}, {6, plain}, {4, set_reset}, {5, set_reset}, {2, ""}, {3, ""}, {7, ""}, {0, ""}};
    for (const auto& c : cases) {
        // On the first pass the file is still open from SetUp, and a standard file stream refuses
        // to open twice. On later passes written() has already closed it, and the successful open
        // clears the error of the second close.
        Verilog::state.outfil.close();
        Verilog::state.outfil.open(path, std::ios::trunc);
        sdf->write_checks(c.kind, "CK");
        EXPECT_EQ(written(), c.text) << "kind " << c.kind;
    }
    Verilog::state.outfil.open(path, std::ios::trunc);
    // An empty clock name does not suppress the block: it is inserted as it stands, which leaves
    // "(posedge )".
    sdf->write_checks(1, "");
    const std::string empty_clk = written();
    EXPECT_NE(empty_clk.find("        (PERIOD (posedge ) (20:40:60))\n"), std::string::npos) << empty_clk;
    // Five blocks with a doubled period have been written by now; doubling in place would have
    // shown up as 40:80:120 in the second.
    EXPECT_EQ(db->del_violation_common.val, (Lib_fpga::T_delay_tri{10, 20, 30}));
}

}  // namespace
