// The fixed-function cells: the SERDES register file and configuration
// bytes, the frequency counter at its fixed site, configuration control and
// user reset.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "chip/fpga_generic_serdes.h"
#include "map_fixture.h"

namespace {

using namespace TestMap;
using Fpga_generic::SERDES_default_cfg;
using Fpga_generic::SERDES_regfile_rec_arr;

// Walks the field table from index 1 and checks that it is sorted by register and low bit, and
// that no bit belongs to two fields. Both are rules a new row has to keep.
TEST(SerdesRegisterFile, FieldsTileTheRegistersWithoutOverlap) {
    // Element 0 is the number of registers, so the default of register r stands at r + 1.
    EXPECT_EQ(SERDES_default_cfg[0], 93);
    std::set<std::string_view> names;
    std::map<int, uint16_t> covered;  // register -> bits used by fields
    int prev_addr = -1, prev_lbit = -1;
    for (int i = 1; i <= Fpga_generic::serdes_fields; ++i) {
        const auto& f = SERDES_regfile_rec_arr[static_cast<size_t>(i)];
        SCOPED_TRACE(std::string(f.name));
        EXPECT_LE(f.addr, 92);
        EXPECT_TRUE(f.mode == "R/W" || f.mode == "W/C" || f.mode == "R/C" || f.mode == "R");
        EXPECT_EQ(f.hbit, f.lbit + f.len - 1);
        EXPECT_LE(f.hbit, 15);
        EXPECT_TRUE(f.name.starts_with("."));
        EXPECT_TRUE(names.insert(f.name).second) << "a name twice";
        // Starting from -1 lets the first row pass; after that a row must lie in a higher register
        // or at a higher low bit of the same one.
        EXPECT_TRUE(f.addr > prev_addr || (f.addr == prev_addr && f.lbit > prev_lbit)) << "out of order";
        prev_addr = f.addr;
        prev_lbit = f.lbit;
        // Row 1 covers bits 4 to 0, so its length is 5 and its mask 0x1F. The shift is done in 32
        // bits, so a 16-bit field gives 0xFFFF without overflow.
        const auto mask = static_cast<uint16_t>(((1u << f.len) - 1u) << f.lbit);
        EXPECT_EQ(covered[f.addr] & mask, 0) << "overlaps another field";
        covered[f.addr] |= mask;
    }
    EXPECT_EQ(names.size(), 259u);
    // Registers 0 to 92 are 93, less the 13 from 67 to 79, which leaves 80. The map gets an entry
    // only for a register that some field names.
    EXPECT_EQ(covered.size(), 80u) << "registers 67 to 79 have no fields";
    EXPECT_EQ(covered.count(67) + covered.count(79), 0u);
}

TEST(SerdesRegisterFile, SampleRowsAndDefaults) {
    struct Row {
        int index;
        int addr;
        const char* mode;
        int hbit, lbit;
        const char* name;
    };
    const Row rows[] = {
        {1, 0, "R/W", 4, 0, ".RX_BUF_RESET_TIME"},  {9, 2, "W/C", 0, 0, ".RX_CALIB_EN"},
        {10, 2, "R", 1, 1, ".RX_CALIB_DONE"},       {259, 92, "R/W", 2, 2, ".SERDES_TESTMODE"},
    };
    for (const Row& r : rows) {
        const auto& f = SERDES_regfile_rec_arr[static_cast<size_t>(r.index)];
        EXPECT_EQ(f.addr, r.addr) << r.name;
        EXPECT_EQ(f.mode, r.mode) << r.name;
        EXPECT_EQ(f.hbit, r.hbit) << r.name;
        EXPECT_EQ(f.lbit, r.lbit) << r.name;
        EXPECT_EQ(f.name, r.name);
    }
    const std::pair<int, uint16_t> defaults[] = {{0, 0x0063}, {1, 0x8C63}, {10, 0x00AF}, {37, 0x2780}, {44, 0},
                                                 {66, 0},      {67, 0},      {80, 0x0864}, {87, 0x447C}, {92, 0}};
    for (const auto& [r, v] : defaults) EXPECT_EQ(SERDES_default_cfg[static_cast<size_t>(r) + 1], v) << r;
    // every default fits in the fields of its register
    std::vector<uint16_t> field_bits(93, 0);
    for (int i = 1; i <= Fpga_generic::serdes_fields; ++i) {
        const auto& f = SERDES_regfile_rec_arr[static_cast<size_t>(i)];
        field_bits[f.addr] |= static_cast<uint16_t>(((1u << f.len) - 1u) << f.lbit);
    }
    // A register without fields has no allowed bits, so its default must be 0.
    for (int r = 0; r < 93; ++r) EXPECT_EQ(SERDES_default_cfg[static_cast<size_t>(r) + 1] & ~field_bits[static_cast<size_t>(r)], 0) << r;
}

// The cells as the reduction leaves them; the design is not evaluated (the
// evaluator has no model of these blocks).
struct MapFixed : MapTest {
    void build_cells(const Design& d) { build(d, false); }
    // A SERDES on line 1 with parameters "name value".
    void serdes(const std::vector<std::string>& p) {
        // The SERDES is made first and so is component 1. Its second output feeds a gate, so both
        // outputs are in use. Parameters are attached after the build, each with the component
        // number in front: ".RX_CDR_CKI 18" is passed as "1 .RX_CDR_CKI 18".
        Design d;
        const Src s = d.prim(Lib_fpga::rr_KV_SERDES, {d.input("tx"), d.input("clk")}, 2);
        d.output("rx", s);
        d.output("y", d.generic("AND", {s.out(2), d.input("a")}));
        build_cells(d);
        std::vector<std::string> lines;
        for (const auto& x : p) lines.push_back("1 " + x);
        params(lines);
    }
    std::string run_serdes() {
        Console::Capture cap;
        // The exit code is kept in the member, so a test can compare the text first and the code
        // afterwards.
        code = stop_code([&] { mapper->map_serdes(); });
        return cap.text();
    }
    // Register r as the configuration bytes hold it.
    int reg(int r) {
        // Byte 0 is the length; register r follows with its low byte at 2r + 1 and its high byte
        // at 2r + 2, so register 10 is in bytes 21 and 22. The checked access throws if the array
        // is too short.
        const auto& b = *rec(1).p_cfg_arr;
        return b.at(static_cast<size_t>(2 * r + 1)) | b.at(static_cast<size_t>(2 * r + 2)) << 8;
    }
    // Takes the fixture down and sets it up again, so one test can map several designs without
    // parameters or netlist lines left from the one before.
    void restart() {
        TearDown();
        SetUp();
    }
    int code = -1;
};

TEST_F(MapFixed, WithoutASerdesNothingIsMade) {
    Design d;
    d.output("y", d.generic("AND", {d.input("a"), d.input("b")}));
    build_cells(d);
    run_serdes();
    EXPECT_EQ(model->serdes, 0);
    EXPECT_FALSE(rec(1).p_cfg_arr);
}

TEST_F(MapFixed, ASerdesWithoutParametersGetsTheDefaults) {
    serdes({});
    EXPECT_EQ(run_serdes(), "");
    EXPECT_EQ(model->serdes, 1);
    EXPECT_EQ(rec(1).special_comp, 6);
    EXPECT_EQ(rec(1).area, 0);
    const auto& b = *rec(1).p_cfg_arr;
    // 93 registers of two bytes and the length byte make 187; the length byte does not count
    // itself.
    ASSERT_EQ(b.size(), 187u);
    EXPECT_EQ(b[0], 186);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1, b.begin() + 5), (std::vector<uint8_t>{0x63, 0x00, 0x63, 0x8C}));
    for (int r = 0; r < 93; ++r) EXPECT_EQ(reg(r), SERDES_default_cfg[static_cast<size_t>(r) + 1]) << r;
}

// 18 is 0x12 and goes to the high byte of register 10, turning the default 0x00AF into 0x12AF. 300
// is 0x12C, of which eight bits keep 0x2C, or 44, with a warning. Read-only fields and unknown
// names change nothing and print nothing.
TEST_F(MapFixed, FieldParametersSetTheirBits) {
    struct Case {
        const char* param;
        int reg;
        int value;
        std::string warning;
    };
    const Case cases[] = {
        {".RX_CDR_CKI 18", 10, 0x12AF, ""},
        {".RX_CDR_CKI 8'h12", 10, 0x12AF, ""},
        {".PLL_LOCKED 1", 85, 0x0000, ""},        // read-only: never set
        {".RX_EQA_LOCKED 1", 4, 0x0001, ""},      // read-only
        {".RX_BYTE_REALIGN 1", 44, 0x0200, ""},   // R/C
        {".RX_CALIB_EN 1", 2, 0x2003, ""},        // W/C
        {".RX_WAIT_CDR_LOCK 0", 1, 0x0C63, ""},   // clears a default bit
        {".RX_CALIB_VAL 4'b1010", 2, 0x2052, ""},
        {".RX_CDR_CKI 300", 10, 0x2CAF,
         "WARNING: SERDES parameter RX_CDR_CKI value 300 does not fit in its 8-bit field, cut to 44\n"},
        {".SERDES_ENABLE 3", 92, 0x0001, "WARNING: SERDES parameter SERDES_ENABLE value 3 does not fit in its 1-bit field, cut to 1\n"},
        {".RX_EQA_CONFIG 16'hFFFF", 8, 0xFFFF, ""},
        {".RX_UNKNOWN 5", 0, 0x0063, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        restart();
        serdes({c.param});
        EXPECT_EQ(run_serdes(), c.warning);
        EXPECT_EQ(reg(c.reg), c.value);
        // The other registers must still hold their defaults, so a field written to a wrong
        // register or beyond its own is noticed.
        for (int r = 0; r < 93; ++r) {
            if (r == c.reg) continue;
            EXPECT_EQ(reg(r), SERDES_default_cfg[static_cast<size_t>(r) + 1]) << "register " << r;
        }
    }
    restart();
    serdes({".RX_CDR_CKI 18"});
    run_serdes();
    // The bytes are read directly here, so the byte order is fixed without the help of reg().
    EXPECT_EQ((*rec(1).p_cfg_arr)[21], 0xAF);
    EXPECT_EQ((*rec(1).p_cfg_arr)[22], 0x12);
}

TEST_F(MapFixed, AWholeConfigurationOverridesFieldsAndDefaults) {
    std::string cfg;
    // Makes the words "ab00" to "ab92". The decimal digits are read back as hexadecimal: register
    // 37 gives the low byte 0x37, which is 7 + 3 * 16, and the high byte 0xAB.
    for (int r = 0; r < 93; ++r) cfg += (r ? " " : "") + std::string("ab") + (r < 10 ? "0" : "") + std::to_string(r);
    serdes({".RX_CDR_CKI 18", ".SERDES_CFG " + cfg});
    EXPECT_EQ(run_serdes(), "");
    const auto& b = *rec(1).p_cfg_arr;
    ASSERT_EQ(b.size(), 187u);
    EXPECT_EQ(b[0], 186);
    for (int r = 0; r < 93; ++r) {
        EXPECT_EQ(b[static_cast<size_t>(2 * r + 1)], r % 10 + (r / 10) * 16) << r;
        EXPECT_EQ(b[static_cast<size_t>(2 * r + 2)], 0xAB) << r;
    }
    restart();
    // In this form single bytes are given, low byte first, so 01,02 becomes 0x0201. Registers that
    // get no bytes are 0; register 10 would otherwise hold 0x00AF.
    serdes({".SERDES_CFG 01,02"});
    run_serdes();
    EXPECT_EQ(reg(0), 0x0201);
    EXPECT_EQ(reg(10), 0) << "the defaults are not used";
}

TEST_F(MapFixed, AFieldValueThatIsNoNumberStops) {
    serdes({".RX_TAPW fast"});
    EXPECT_EQ(run_serdes(), "FATAL ERROR: SERDES parameter RX_TAPW of component 1 is no number: fast\n"
                            "program finished with exit code: 10\n");
    EXPECT_EQ(code, 10);
}

// Goes through the whole driver, so the SERDES mark must also survive the steps that follow
// map_serdes.
TEST_F(MapFixed, TheDriverRecordsTheSerdesBeforeThePropagateChainStep) {
    serdes({});
    Console::Capture cap;
    mapper->map();
    EXPECT_EQ(model->serdes, 1) << "the propagate-chain step is skipped on this";
    EXPECT_EQ(rec(1).special_comp, 6);
}

TEST_F(MapFixed, TheFrequencyCounterBecomesAFixedLogicElement) {
    Design d;
    d.prim(Lib_fpga::rr_KV_FREQ_CNT, {d.input("clk")});
    d.output("y", d.generic("AND", {d.input("a"), d.input("b")}));
    build_cells(d);
    // Saved before the mapping, because the line is rewritten in place and input 1 has to keep its
    // reference to the clock.
    const int32_t clk_ref = nl(1)[1];
    mapper->map_freq_cnt();
    const auto& s = nl(1);
    ASSERT_EQ(s[0], 8);
    EXPECT_EQ(s[1], clk_ref);
    // The unused inputs are tied to constant 0, not left open as on a register line.
    for (int i = 2; i <= 8; ++i) EXPECT_EQ(s[static_cast<size_t>(i)], C0) << i;
    EXPECT_EQ(static_cast<uint32_t>(s[10]), 0xC3C10000u);
    EXPECT_EQ(static_cast<uint32_t>(word(1)), 0xC3C10000u);
    const auto& e = rec(1);
    EXPECT_EQ(e.place_pos, (Lib_fpga::Tpos{1, 105}));
    EXPECT_EQ(e.pre_pos.x, 1.0);
    EXPECT_EQ(e.pre_pos.y, 105.0);
    EXPECT_EQ(e.place_attrib & 3, 3);
    EXPECT_EQ(e.route & (uint64_t{1} << 19), uint64_t{1} << 19);
    EXPECT_EQ(e.special_comp, 0);
    EXPECT_EQ(e.area, 1);
    EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
}

TEST_F(MapFixed, ConfigurationControlAndUserResetKeepTheLastCell) {
    Design d;
    const Src clk = d.input("clk");
    d.prim(Lib_fpga::rr_KV_CFG_CTRL, {clk});
    d.prim(Lib_fpga::rr_KV_USR_RSTN, {});
    d.prim(Lib_fpga::rr_KV_CFG_CTRL, {clk});
    d.output("y", d.generic("AND", {clk, d.input("a")}));
    build_cells(d);
    mapper->map_cfg_ctrl();
    EXPECT_EQ(model->cfg_ctrl, 3);
    EXPECT_EQ(model->cfg_end, 2);
    for (const auto& [L, code] : {std::pair{1, 8}, std::pair{2, 9}, std::pair{3, 8}}) {
        EXPECT_EQ(rec(L).special_comp, code) << L;
        EXPECT_EQ(rec(L).area, 0) << L;
        EXPECT_EQ(rec(L).place_attrib & 3, 3) << L;
    }
    EXPECT_EQ(rec(4).special_comp, -1) << "the gate is left alone";
}

}  // namespace
