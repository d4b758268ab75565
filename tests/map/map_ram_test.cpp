// Block RAM and FIFO mapping: the parameter record, the trimming of the
// netline, the contents, and every stop with its text and exit code. The RAM
// checker (tests/support/ram_checker.*) judges each mapped block apart from
// the mapper; its own faults are shown at the end.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "map_ram_fixture.h"
#include "support/temp_dir.h"

namespace Lib_fpga {
inline void PrintTo(const Tram_cfgs& c, std::ostream* os) {
    *os << "{" << c.a0 << ", " << c.a1 << ", " << c.b0 << ", " << c.b1 << "}";
}
inline void PrintTo(const Tpos& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace Lib_fpga

namespace {

using namespace TestMap;
using Lib_fpga::Tram_cfgs;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Bit b of 40-bit word w of the contents.
int content_bit(const Lib_fpga::Tbyte_arr& bytes, int w, int b) {
    const int i = 40 * w + b;
    return (bytes.at(static_cast<size_t>(i / 8)) >> (i % 8)) & 1;
}

TEST(RamWidthCode, Table) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},  {1, 1},  {2, 2},  {3, 3},  {5, 3},  {6, 4},  {10, 4},
                                                 {11, 5}, {20, 5}, {21, 6}, {36, 6}, {40, 6}, {41, 7}, {80, 7}};
    for (const auto& [w, code] : cases) EXPECT_EQ(Fpga_map::get_inout_cfg(w), code) << w;
}

TEST(RamLiteral, FormsOfNumbers) {
    struct Case {
        const char* text;
        bool ok;
        std::string bits;  // most significant first
        bool x;
    };
    const Case cases[] = {
        {"5", true, "101", false},           {"8'hA5", true, "10100101", false},  {"4'b1x01", true, "1001", true},
        {"6'o7", true, "000111", false},     {"32'sd2", true, std::string(30, '0') + "10", false},
        {"3'hF", true, "111", false},        {"12'h_F", false, "", false},        {"8'h1_0", true, "00010000", false},
        {"4'dx", true, "0000", true},        {"'h3", true, "0011", false},        {"8'", false, "", false},
        {"8'q1", false, "", false},          {"abc", false, "", false},           {"", false, "", false},
        {"2'b12", false, "", false},         {" 2'b10 ", true, "10", false},      {"0'h1", false, "", false},
        {"18446744073709551616", true, "1" + std::string(64, '0'), false},
    };
    for (const Case& c : cases) {
        Fpga_map::Literal v;
        ASSERT_EQ(Fpga_map::read_literal(c.text, v), c.ok) << '"' << c.text << '"';
        if (!c.ok) continue;
        std::string got;
        for (size_t k = v.bits.size(); k-- > 0;) got += v.bits[k] ? '1' : '0';
        EXPECT_EQ(got, c.bits) << c.text;
        EXPECT_EQ(v.has_x, c.x) << c.text;
    }
}

TEST(RamBuses, TheLibraryCellsAgreeAndADisagreementStops) {
    for (bool fifo : {false, true}) {
        Libconst::TNameTabEntry cell;
        const auto& pins = TestSupport::ram_cell_pins(fifo);
        cell.P = pins.pins;
        cell.P.push_back("");
        cell.Inp = pins.inputs;
        const auto a = Fpga_map::ram_buses(cell, "A"), b = Fpga_map::ram_buses(cell, "B");
        EXPECT_EQ(a.data_in_b, (Lib_fpga::Tbus{pins.pin("DIA[0]"), pins.pin("DIA[39]")}));
        EXPECT_EQ(a.we_b.width(), 40);
        EXPECT_EQ(b.addr_b.width(), fifo ? 0 : 16);
        EXPECT_EQ(stop_code([&] { Fpga_map::RAM_params_check(a, b); }), -1);
    }
    auto a = Fpga_map::ram_buses(Libconst::TNameTabEntry{}, "A");
    auto b = a;
    b.we_b = {10, 2};
    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { Fpga_map::RAM_params_check(a, b); }), 2);
    EXPECT_EQ(cap.text(), "FATAL ERROR: RAM bus widths of the library cell disagree\nprogram finished with exit code: 2\n");
}

// ---- a fabric block: the record and the trimming ----

struct MapRam : MapRamTest {
    // One fabric block whose port A is clocked and enabled, with more inputs.
    void block(const std::string& cell, std::map<std::string, Src> in = {}, const std::vector<std::string>& outs = {},
               bool fifo = false) {
        Design d;
        in.emplace("CLKA[0]", d.input("clk"));
        in.emplace("ENA[0]", d.input("en"));
        const Src r = ram_block(d, in, outs, fifo);
        for (const auto& o : outs) d.output("o_" + o, d.generic("AND", {r.out(ram_output(fifo, o)), d.input("g_" + o)}));
        build(d);
        source(1, cell);
    }
    // A fresh block of that cell with these parameters, mapped.
    void map_fresh(const std::string& cell, const std::vector<std::pair<std::string, std::string>>& p) {
        restart();
        block(cell, {}, {}, has(cell, "FIFO"));
        param(1, p);
        map_ram();
    }
};

TEST_F(MapRam, AFabricBlockIsRecordedAndTrimmed) {
    Design d;
    const Src clk = d.input("clk"), en = d.input("en"), we = d.input("we"), bwe = d.input("bwe");
    const Src d0 = d.input("d0"), d1 = d.input("d1"), d3 = d.input("d3");
    const Src r = ram_block(d,
                            {{"CLKA[0]", clk}, {"ENA[0]", en}, {"GLWEA[0]", we}, {"ADDRA0[0]", d.input("a0")},
                             {"ADDRA0[1]", d.input("a1")}, {"ADDRA0[5]", d.input("a5")}, {"DIA[0]", d0},
                             {"DIA[1]", d1}, {"DIA[3]", d3}, {"DIA[4]", zero}, {"WEA[0]", we}, {"WEA[1]", bwe},
                             {"WEA[2]", we}, {"WEA[3]", we}, {"WEA[4]", we}, {"CLKB[0]", one}, {"ENB[0]", one},
                             {"GLWEB[0]", zero}, {"DIB[0]", d0}, {"WEB[0]", bwe}, {"ADDRB0[0]", d.input("b0")}},
                            {"DOA[0]", "DOA[1]", "DOA[2]", "DOB[5]"});
    d.output("q0", d.generic("AND", {r.out(ram_output(false, "DOA[0]")), en}));
    d.output("q5", d.generic("AND", {r.out(ram_output(false, "DOB[5]")), en}));
    d.output("p1", r.out(ram_output(false, "DOA[1]")));  // a port only: no use
    build(d);
    source(1, "KV_BRAM_40K");
    param(1, {{".A_RD_WIDTH", "4"}, {".A_WR_WIDTH", "32'd4"}, {".B_RD_WIDTH", "1"}, {".A_WR_MODE", "WRITE_THROUGH"},
              {".B_WR_MODE", "READ_FIRST"}, {".A_DO_REG", "1"}, {".A_CLK_INV", "1"}, {".A_EN_INV", "1'b1"},
              {".B_ECC_EN", "1"}, {".RAM_MODE", "TDP"}});
    map_ram();
    ASSERT_EQ(code, -1) << console;
    EXPECT_EQ(console,
              "WARNING: RAM 1 Output DOA[1] not used but Input DIA[1] used!\n"
              "WARNING: RAM 1 Output DOA[3] not used but Input DIA[3] used!\n");
    expect_checker_agrees();

    EXPECT_EQ(model->rams, (Fpga_utils::Tarr{1, 1}));
    EXPECT_EQ(rec(1).special_comp, 1);
    EXPECT_EQ(rec(1).area, 0);
    Lib_fpga::Tbyte_arr cfg(28, 0);
    cfg[0] = 27;
    EXPECT_EQ(*rec(1).p_cfg_arr, cfg);
    const auto& p = ram(1);
    EXPECT_EQ(p.sram_mode, 0);
    EXPECT_TRUE(p.A.used);
    EXPECT_EQ(p.A.addr_width, 3);
    EXPECT_FALSE(p.B.used) << "a clock tied to a constant";
    EXPECT_EQ(p.B.addr_width, 0);
    // bits 0, 1, 3, 4 (a constant input counts) and 5 stay; 2 and 6.. go
    Fpga_utils::Tarr used(40, 0);
    for (int k : {0, 1, 3, 4, 5}) used[static_cast<size_t>(k)] = 1;
    EXPECT_EQ(*p.p_data_vec, used);
    EXPECT_EQ(p.data_width, 5);
    EXPECT_EQ(slot(1, "WEA[2]"), 0);
    EXPECT_EQ(slot(1, "WEA[0]"), C1) << "repeats the global write enable";
    EXPECT_EQ(slot(1, "WEA[1]"), ref(3 + 4)) << "bwe, the fourth input after three components";
    EXPECT_EQ(slot(1, "DIB[0]"), 0) << "port B never writes";
    EXPECT_EQ(slot(1, "WEB[0]"), 0);
    EXPECT_EQ(p.A.data_in_width, 4);
    EXPECT_EQ(p.A.we_width, 4);
    EXPECT_EQ(p.A.data_out_width, 1);
    EXPECT_EQ(p.B.data_out_width, 1);
    EXPECT_EQ(p.B.data_in_width, 0);
    EXPECT_EQ(p.frwrd_en_cfg, (Tram_cfgs{0, 0, 19, 0}));
    EXPECT_EQ(p.frwrd_we_cfg, (Tram_cfgs{0, 0, 3, 0}));
    EXPECT_EQ(slot(1, "ENB[0]"), 0);
    EXPECT_EQ(slot(1, "GLWEB[0]"), 0);
    EXPECT_EQ(p.output_cfg, (Tram_cfgs{3, 0, 1, 0}));
    EXPECT_EQ(p.input_cfg, (Tram_cfgs{3, 0, 0, 0}));
    EXPECT_EQ(p.write_mode, (Tram_cfgs{1, 0, 0, 0}));
    EXPECT_EQ(p.output_reg, (Tram_cfgs{1, 0, 0, 0}));
    EXPECT_EQ(p.cfg_inv, (Tram_cfgs{5, 0, 0, 0}));
    EXPECT_EQ(p.ecc_enable, 2);
    EXPECT_EQ(p.frwrd_clk_cfg, (Tram_cfgs{}));
    ASSERT_TRUE(p.p_init_arr.has_value());
    EXPECT_TRUE(p.p_init_arr->empty()) << "no row 00: an empty list";
}

TEST_F(MapRam, ADesignWithoutBlocksKeepsAnEmptyList) {
    Design d;
    d.output("y", d.generic("AND", {d.input("a"), d.input("b")}));
    build(d);
    const auto before = nl(1);
    map_ram();
    EXPECT_EQ(code, -1);
    EXPECT_EQ(model->rams, (Fpga_utils::Tarr{0}));
    EXPECT_EQ(nl(1), before);
}

TEST_F(MapRam, ListedInLineOrderWithTheirKinds) {
    Design d;
    const Src clk = d.input("clk");
    ram_block(d, {{"CLKA[0]", clk}});
    ram_block(d, {{"CLKA[0]", clk}}, {}, true);
    ram_block(d, {{"CLKB[0]", clk}});
    build(d);
    source(1, "RAMB18E1");
    source(2, "KV_FIFO_40K");
    source(3, "RAMB36E1");
    for (int32_t L : {1, 2, 3}) param(L, ".RAM_MODE", "TDP");
    map_ram();
    ASSERT_EQ(code, -1) << console;
    EXPECT_EQ(model->rams, (Fpga_utils::Tarr{3, 1, 2, 3}));
    EXPECT_EQ(ram(1).sram_mode, 1) << "a 20K half";
    EXPECT_EQ(ram(2).sram_mode, 0);
    EXPECT_EQ(ram(3).sram_mode, 0);
    EXPECT_FALSE(ram(2).A.used) << "a FIFO port is never used";
    expect_checker_agrees();
}

TEST_F(MapRam, ThirtySixKiloBitBlocksAreWholeInEveryLibraryMode) {
    for (const char* lib : {"xise", "zede", "auto"}) {
        SCOPED_TRACE(lib);
        restart();
        Fpga_generic::options._libname = lib;
        block("RAMB36E1");
        param(1, ".LOC", "X3Y7Z1");
        map_ram();
        ASSERT_EQ(code, -1) << console;
        EXPECT_EQ(ram(1).sram_mode, 0);
        EXPECT_EQ(ram(1).loc_ram, (std::string(lib) == "xise" ? Lib_fpga::Tpos{0, 0} : Lib_fpga::Tpos{4, 8}));
    }
}

TEST_F(MapRam, SdpModeKeepsThePortThatDoesNotWriteAndComparesWithPortA) {
    Design d;
    const Src we = d.input("we");
    const Src r = ram_block(d,
                            {{"CLKA[0]", d.input("clk")}, {"ENA[0]", d.input("en")}, {"GLWEA[0]", zero},
                             {"GLWEB[0]", we}, {"DIA[0]", d.input("d0")}, {"WEA[0]", d.input("w0")},
                             {"DIB[0]", d.input("d1")}, {"WEB[0]", zero}, {"WEB[1]", we}},
                            {"DOB[0]"});
    d.output("q", d.generic("AND", {r.out(ram_output(false, "DOB[0]")), we}));
    build(d);
    source(1, "KV_BRAM_40K");
    param(1, ".RAM_MODE", "SDP");
    map_ram();
    ASSERT_EQ(code, -1) << console;
    expect_checker_agrees();
    EXPECT_NE(slot(1, "DIA[0]"), 0) << "GLWEA tied to 0 clears nothing in SDP mode";
    EXPECT_NE(slot(1, "WEA[0]"), 0);
    EXPECT_EQ(slot(1, "WEB[0]"), C1) << "compared with GLWEA[0]";
    EXPECT_NE(slot(1, "WEB[1]"), C1) << "GLWEB[0] is not the reference";
    EXPECT_EQ(ram(1).sram_mode, 2);
}

TEST_F(MapRam, PortAWithItsGlobalWriteEnableTiedTo0NeverWrites) {
    block("KV_BRAM_40K", {{"GLWEA[0]", zero}, {"DIA[0]", one}, {"WEA[0]", one}, {"DIA[7]", one}}, {"DOA[7]"});
    param(1, ".RAM_MODE", "TDP");
    map_ram();
    ASSERT_EQ(code, -1) << console;
    expect_checker_agrees();
    EXPECT_EQ(slot(1, "DIA[0]"), 0);
    EXPECT_EQ(slot(1, "WEA[0]"), 0);
    EXPECT_EQ(slot(1, "DIA[7]"), 0);
    EXPECT_EQ(ram(1).A.data_in_width, 0);
    EXPECT_EQ((*ram(1).p_data_vec)[0], 1) << "the bit was connected";
    EXPECT_EQ(ram(1).frwrd_we_cfg.a0, 3);
}

TEST_F(MapRam, TiedEnablesBecomeCodes) {
    struct Case {
        Src en;
        int32_t code;
        bool cleared;
    };
    for (const Case& c : {Case{one, 19, true}, Case{zero, 3, true}, Case{Src{-1}, 0, false}}) {
        restart();
        block("KV_BRAM_40K", {{"ENB[0]", c.en}, {"CLKB[0]", Src{-1}}});
        param(1, ".RAM_MODE", "TDP");
        map_ram();
        ASSERT_EQ(code, -1) << console;
        expect_checker_agrees();
        EXPECT_EQ(ram(1).frwrd_en_cfg.b0, c.code);
        EXPECT_EQ(slot(1, "ENB[0]") == 0, c.cleared);
        EXPECT_EQ(ram(1).B.used, c.code != 3) << "enabled unless tied to 0";
    }
    // a vendor enable's inversion is in the tied value
    for (const Case& c : {Case{one, 3, true}, Case{zero, 19, true}}) {
        restart();
        block("RAMB18E1", {{"ENB[0]", c.en}, {"CLKB[0]", Src{-1}}});
        param(1, {{".RAM_MODE", "TDP"}, {".IS_ENBWREN_INVERTED", "1'b1"}});
        map_ram();
        ASSERT_EQ(code, -1) << console;
        expect_checker_agrees();
        EXPECT_EQ(ram(1).frwrd_en_cfg.b0, c.code);
        EXPECT_EQ(ram(1).cfg_inv.b0, 1);
    }
}

TEST_F(MapRam, WriteEnableInversionIsReadAsANumber) {
    for (const char* inv : {"1", "1'b1", "32'd1", "1'h1"}) {
        SCOPED_TRACE(inv);
        restart();
        Design d;
        const Src we = d.input("we");
        ram_block(d, {{"CLKA[0]", d.input("clk")}, {"GLWEA[0]", we}, {"WEA[0]", ~we}, {"WEA[1]", we},
                      {"DIA[0]", d.input("d")}, {"DIA[1]", d.input("e")}});
        build(d);
        source(1, "KV_BRAM_40K");
        param(1, ".A_WE_INV", inv);
        map_ram();
        ASSERT_EQ(code, -1) << console;
        EXPECT_EQ(slot(1, "WEA[0]"), C1) << "the inverted enable repeats the inverted global one";
        EXPECT_NE(slot(1, "WEA[1]"), C1);
        EXPECT_EQ(ram(1).cfg_inv.a0, 2);
        expect_checker_agrees();
    }
}

// ---- location ----

TEST_F(MapRam, LocationParameter) {
    struct Case {
        const char* cell;
        const char* loc;
        Lib_fpga::Tpos pos;
        int32_t up;
        const char* die;
    };
    const Case cases[] = {
        {"KV_BRAM_20K", "X3Y7Z1", {4, 8}, 1, ""},  {"KV_BRAM_40K", "X3Y7Z1", {4, 8}, 0, ""},
        {"KV_BRAM_20K", "X0Y0Z0", {1, 1}, 0, ""},  {"KV_BRAM_20K", "UNPLACED", {0, 0}, 0, ""},
        {"KV_BRAM_40K", "D12X1Y2", {2, 3}, 0, "12"}, {"KV_BRAM_40K", "D123X1Y2", {2, 3}, 0, "12"},
        {"KV_BRAM_40K", "Y4", {1, 5}, 0, ""},      {"KV_BRAM_40K", "d1x2y3", {3, 4}, 0, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loc);
        map_fresh(c.cell, {{".LOC", c.loc}});
        ASSERT_EQ(code, -1) << console;
        EXPECT_EQ(ram(1).loc_ram, c.pos);
        EXPECT_EQ(ram(1).up_down, c.up);
        EXPECT_EQ(ram(1).loc_die, c.die);
        expect_checker_agrees();
    }
}

// ---- stops ----

TEST_F(MapRam, Stops) {
    struct Case {
        const char* name;
        const char* cell;
        std::vector<std::pair<std::string, std::string>> params;
        std::string message;  // "" = the block maps
    };
    const std::string range = "FATAL ERROR: RAM parameter ";
    const std::vector<Case> cases = {
        {"location", "KV_BRAM_40K", {{".LOC", "X4Y0"}}, "FATAL ERROR: RAM location parameters not valid for component: 1"},
        {"row 9", "KV_BRAM_40K", {{".LOC", "X0Y8"}}, "FATAL ERROR: RAM location parameters not valid for component: 1"},
        {"no parameters", "KV_BRAM_40K", {{"other", ""}}, "FATAL ERROR: RAM parameter not found"},
        {"fifo widths", "KV_FIFO_40K", {{".A_WIDTH", "40"}, {".B_WIDTH", "20"}},
         "FATAL ERROR: The FIFO configuration of A_WIDTH and B_WIDTH must be equal."},
        {"fifo sdp 40", "KV_FIFO_40K", {{".A_WIDTH", "40"}, {".B_WIDTH", "40"}, {".RAM_MODE", "SDP"}},
         "FATAL ERROR: FIFO SDP is ony supported in 80 bit mode."},
        {"fifo sdp 80", "KV_FIFO_40K", {{".A_WIDTH", "80"}, {".B_WIDTH", "80"}, {".RAM_MODE", "SDP"}}, ""},
        {"fifo dynamic sdp", "KV_FIFO_40K",
         {{".A_WIDTH", "80"}, {".B_WIDTH", "80"}, {".RAM_MODE", "SDP"}, {".DYN_STAT_SELECT", "1"}},
         "FATAL ERROR: Dynamic FIFO offset configuration is not supported in SDP mode."},
        {"fifo dynamic", "KV_FIFO_40K", {{".A_WIDTH", "80"}, {".B_WIDTH", "80"}, {".DYN_STAT_SELECT", "1"}}, ""},
        {"width 81", "KV_BRAM_40K", {{".A_RD_WIDTH", "81"}}, range + "A_RD_WIDTH of component 1 out of range"},
        {"width 80", "KV_BRAM_40K", {{".A_RD_WIDTH", "80"}}, ""},
        {"negative", "KV_BRAM_40K", {{".B_WR_WIDTH", "-1"}}, range + "B_WR_WIDTH of component 1 out of range"},
        {"no number", "KV_BRAM_40K", {{".A_WR_WIDTH", "wide"}}, range + "A_WR_WIDTH of component 1 out of range"},
        {"x digits", "KV_FIFO_40K", {{".A_WIDTH", "8'hxx"}}, range + "A_WIDTH of component 1 out of range"},
        {"huge", "KV_BRAM_40K", {{".A_RD_WIDTH", "99999999999999999999999"}},
         range + "A_RD_WIDTH of component 1 out of range"},
        {"vendor width", "RAMB36E1", {{".READ_WIDTH_A", "32'd96"}}, range + "READ_WIDTH_A of component 1 out of range"},
        {"inversion 2", "KV_BRAM_40K", {{".B_CLK_INV", "2"}}, range + "B_CLK_INV of component 1 out of range"},
        {"ecc", "KV_BRAM_40K", {{".A_ECC_EN", "x"}}, range + "A_ECC_EN of component 1 out of range"},
        {"row format", "KV_BRAM_40K", {{".INIT_00", "256'h0"}}, "FATAL ERROR: RAM INIT parameter has invalid format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const bool fifo = has(c.cell, "FIFO");
        block(c.cell, {}, {}, fifo);
        if (c.params.front().first == "other")
            param(2, ".A_RD_WIDTH", "1");  // only another component has parameters
        else
            param(1, c.params);
        map_ram();
        if (c.message.empty()) {
            EXPECT_EQ(code, -1) << console;
            expect_checker_agrees();
        } else {
            EXPECT_EQ(code, 10);
            EXPECT_EQ(console, c.message + "\nprogram finished with exit code: 10\n");
        }
    }
}

// The checks run in the order of the step: the location before the
// parameters, the FIFO widths before the rows, the rows before the thresholds.
TEST_F(MapRam, TheFirstFailingCheckStops) {
    block("KV_FIFO_40K", {}, {}, true);
    param(1, {{".LOC", "X9Y9"}, {".A_WIDTH", "40"}, {".B_WIDTH", "80"}, {".INIT_00", "1"},
              {".DYN_STAT_SELECT", "1"}, {".RAM_MODE", "SDP"}});
    map_ram();
    EXPECT_TRUE(console.starts_with("FATAL ERROR: RAM location")) << console;
    restart();
    block("KV_FIFO_40K", {}, {}, true);
    param(1, {{".A_WIDTH", "80"}, {".B_WIDTH", "80"}, {".INIT_00", "1"}, {".DYN_STAT_SELECT", "1"},
              {".RAM_MODE", "SDP"}});
    map_ram();
    EXPECT_TRUE(console.starts_with("FATAL ERROR: RAM INIT parameter")) << console;
}

TEST_F(MapRam, FifoModesAndThresholds) {
    struct Case {
        const char* mode;
        int32_t sync, async;
    };
    for (const Case& c : {Case{"SYNC", 1, 0}, Case{"ASYNC", 0, 1}, Case{"BOTH", 0, 0}}) {
        restart();
        block("KV_FIFO_40K", {{"GLWEB[0]", one}, {"DIB[2]", Src{-1}}}, {"DOA[2]"}, true);
        param(1, {{".FIFO_MODE", c.mode}, {".A_WIDTH", "40"}, {".B_WIDTH", "40"}, {".ALMOST_EMPTY_OFFSET", "12"},
                  {".ALMOST_FULL_OFFSET", "'h20"}, {".DYN_STAT_SELECT", "3"}});
        map_ram();
        ASSERT_EQ(code, -1) << console;
        expect_checker_agrees();
        const auto& p = ram(1);
        EXPECT_EQ(p.cfg_fifo_sync_enable, c.sync);
        EXPECT_EQ(p.cfg_fifo_async_enable, c.async);
        EXPECT_EQ(p.cfg_almost_empty_offset, 12);
        EXPECT_EQ(p.cfg_almost_full_offset, 32);
        EXPECT_EQ(p.cfg_dyn_stat_select, 2);
        EXPECT_EQ(p.output_cfg, (Tram_cfgs{6, 0, 0, 0}));
        EXPECT_EQ(p.input_cfg, (Tram_cfgs{0, 0, 6, 0}));
        EXPECT_EQ(p.frwrd_we_cfg, (Tram_cfgs{0, 0, 19, 0})) << "a FIFO has no GLWEA";
    }
}

// ---- widths and modes of a vendor block ----

TEST_F(MapRam, VendorBlocksTakeTheirWidthsAndModesFromTheVendorParameters) {
    struct Case {
        const char* name;
        const char* cell;
        std::vector<std::pair<std::string, std::string>> params;
        Tram_cfgs out, in, write, reg, inv;
    };
    const std::vector<Case> cases = {
        {"tdp", "RAMB36E1",
         {{".READ_WIDTH_A", "32'd36"}, {".WRITE_WIDTH_B", "32'd18"}, {".WRITE_MODE_A", "WRITE_FIRST"},
          {".WRITE_MODE_B", "READ_FIRST"}, {".DOB_REG", "32'sd1"}, {".RAM_MODE", "TDP"}},
         {6, 0, 0, 0}, {0, 0, 5, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {}},
        // in SDP mode the vendor's read port A is the fabric's port B; a port
        // that names no mode writes first
        {"sdp", "RAMB36E1",
         {{".READ_WIDTH_A", "72"}, {".WRITE_WIDTH_B", "72"}, {".WRITE_MODE_B", "READ_FIRST"}, {".DOA_REG", "1"},
          {".RAM_MODE", "SDP"}, {".IS_CLKARDCLK_INVERTED", "1'b1"}, {".IS_ENBWREN_INVERTED", "1'b1"}},
         {0, 0, 7, 0}, {7, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {1, 0, 4, 0}},
        {"ramb16", "X_RAMB16BWER", {{".DATA_WIDTH_A", "9"}, {".DATA_WIDTH_B", "36"}}, {4, 0, 6, 0}, {4, 0, 6, 0},
         {1, 0, 1, 0}, {}, {}},
        {"inversions", "RAMB18E1",
         {{".IS_CLKARDCLK_INVERTED", "1'b1"}, {".IS_ENARDEN_INVERTED", "1'b0"}, {".IS_ENBWREN_INVERTED", "1"},
          {".WRITE_MODE_A", "READ_FIRST"}, {".WRITE_MODE_B", "NO_CHANGE"}},
         {}, {}, {}, {}, {4, 0, 1, 0}},
        {"fabric names win", "RAMB18E1",
         {{".READ_WIDTH_A", "18"}, {".A_RD_WIDTH", "2"}, {".WRITE_MODE_A", "WRITE_FIRST"}, {".A_WR_MODE", "NO_CHANGE"},
          {".IS_CLKARDCLK_INVERTED", "1"}, {".A_CLK_INV", "0"}},
         {2, 0, 0, 0}, {}, {0, 0, 1, 0}, {}, {}},
        {"fabric cell", "KV_BRAM_40K", {{".READ_WIDTH_A", "36"}, {".WRITE_MODE_A", "WRITE_FIRST"}}, {}, {}, {}, {}, {}},
        {"write through", "KV_BRAM_20K", {{".A_WR_MODE", "WRITE_THROUGH"}, {".B_WR_MODE", "WRITE_FIRST"}}, {}, {},
         {1, 0, 0, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map_fresh(c.cell, c.params);
        ASSERT_EQ(code, -1) << console;
        expect_checker_agrees();
        EXPECT_EQ(ram(1).output_cfg, c.out);
        EXPECT_EQ(ram(1).input_cfg, c.in);
        EXPECT_EQ(ram(1).write_mode, c.write);
        EXPECT_EQ(ram(1).output_reg, c.reg);
        EXPECT_EQ(ram(1).cfg_inv, c.inv);
    }
}

TEST_F(MapRam, WidthParametersGiveTheirCodes) {
    block("KV_BRAM_40K");
    param(1, {{".A_RD_WIDTH", "3"}, {".A_WR_WIDTH", "5"}, {".B_RD_WIDTH", "6"}, {".B_WR_WIDTH", "10"}});
    map_ram();
    ASSERT_EQ(code, -1) << console;
    EXPECT_EQ(ram(1).output_cfg, (Tram_cfgs{3, 0, 4, 0}));
    EXPECT_EQ(ram(1).input_cfg, (Tram_cfgs{3, 0, 4, 0}));
    restart();
    block("KV_BRAM_40K");
    param(1, {{".A_RD_WIDTH", "41"}, {".A_WR_WIDTH", "80"}, {".B_RD_WIDTH", "0"}});
    map_ram();
    ASSERT_EQ(code, -1) << console;
    EXPECT_EQ(ram(1).output_cfg, (Tram_cfgs{7, 0, 0, 0}));
    EXPECT_EQ(ram(1).input_cfg, (Tram_cfgs{7, 0, 0, 0}));
}

// ---- contents ----

std::string row320(const std::string& low_digits) {
    return "320'h" + std::string(80 - low_digits.size(), '0') + low_digits;
}

TEST_F(MapRam, FabricRowsFillFortyBytesEachLowByteFirst) {
    block("KV_BRAM_40K");
    param(1, {{".INIT_00", row320("0123456789ABCDEF")}, {".INIT_01", "320'h" + std::string(78, 'f') + "a5"},
              {".INIT_03", row320("77")}});
    Fpga_generic::options._verbose = true;
    Newnet::state.quiet = false;
    map_ram();
    ASSERT_EQ(code, -1) << console;
    const auto& bytes = *ram(1).p_init_arr;
    ASSERT_EQ(bytes.size(), 80u) << "row 02 is absent, so row 03 is not read";
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9),
              (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0x00}));
    EXPECT_EQ(bytes[40], 0xA5);
    EXPECT_EQ(bytes[79], 0xFF);
    EXPECT_TRUE(has(console, ".INIT_00 " + row320("0123456789ABCDEF") + "\n")) << console;
    EXPECT_FALSE(has(console, "WARNING")) << console;
}

TEST_F(MapRam, FabricRowsMustHaveTheirFormat) {
    for (const std::string& value : std::vector<std::string>{"319'h" + std::string(80, '0'), "320'h" + std::string(79, '0'), "320'h" + std::string(81, '0'),
          "320'h" + std::string(79, '0') + "x", "320'H" + std::string(80, '0'), "320'b0",
          "320'h" + std::string(39, '0') + "_" + std::string(40, '0')}) {
        SCOPED_TRACE(value);
        map_fresh("KV_BRAM_40K", {{".INIT_00", row320("1")}, {".INIT_01", value}});
        EXPECT_EQ(code, 10);
        EXPECT_EQ(console, "FATAL ERROR: RAM INIT parameter has invalid format\nprogram finished with exit code: 10\n");
    }
}

// Output start values and vendor-style names are no contents: the rows are
// read whatever the block carries; a start value other than 0 and a contents
// file the fabric block has no form for stop naming the cell.
TEST_F(MapRam, FabricRowsAreReadBesideOtherParameters) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> params;
        size_t bytes;
        std::string stop;  // "" when the block maps
    };
    const std::string w = "FATAL ERROR: RAM KV_BRAM_40K u1: parameter ";
    const std::vector<Case> cases = {
        {{{".INIT_A", "36'h0"}, {".INIT_00", row320("1")}}, 40, ""},
        {{{".init_b", "1"}}, 0, ""},
        {{{".INIT_B", "36'hx0"}, {".INIT_00", row320("0")}, {".INIT_01", row320("2")}}, 80, ""},
        {{{".INITP", "0"}, {".INIT_A", "36'hxx"}}, 0, ""},
        {{{".INIT_FILE", "NONE"}, {".INIT_00", row320("0")}}, 40, ""},
        {{{".INIT_FILE", "\"rom.mem\""}}, 0,
         "FATAL ERROR: RAM KV_BRAM_40K u1: parameter INIT_FILE names contents in a form the fabric block has none for: rom.mem"},
        {{{".INIT_A", "36'h1"}, {".INIT_B", "36'h0"}}, 0,
         w + "INIT_A gives the output a start value other than 0, which the block RAM cannot take: 36'h1"},
        {{{".INIT_B", "wide"}}, 0, w + "INIT_B is no number: wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.front().first + " " + c.params.front().second);
        map_fresh("KV_BRAM_40K", c.params);
        if (!c.stop.empty()) {
            EXPECT_EQ(code, 10);
            EXPECT_EQ(console, c.stop + "\nprogram finished with exit code: 10\n");
            continue;
        }
        ASSERT_EQ(code, -1) << console;
        ASSERT_TRUE(ram(1).p_init_arr.has_value());
        EXPECT_EQ(ram(1).p_init_arr->size(), c.bytes);
        EXPECT_EQ(console, "");
    }
}

// A RAMB36E1: fabric row r holds the vendor's data bits 32r.. (INIT row
// r div 8, bits 32 (r mod 8)..) and its parity bits 4r.. (INITP row r div 64,
// bits 4 (r mod 64)..) on bits 32-35, whatever the widths of the ports.
TEST_F(MapRam, VendorRowsAreTranslatedInOneLayoutForEveryWidth) {
    // INIT_00: word 0 = 0x89ABCDEF, word 1 = 0x00000001, word 7 = 0x80000000
    const std::string init00 = "256'h80000000" + std::string(40, '0') + "0000000189ABCDEF";
    for (const char* width : {"36", "1", "9", "18"}) {
        SCOPED_TRACE(std::string("width ") + width);
        restart();
        block("RAMB36E1");
        param(1, {{".READ_WIDTH_A", width}, {".WRITE_WIDTH_B", "36"}, {".INIT_A", "36'h0"}, {".INIT_B", "36'hxxxxxxxxx"},
                  {".INIT_00", init00}, {".INIT_01", "256'hx"}, {".INIT_7F", "256'h" + std::string(56, '0') + "1234567x"},
                  {".INITP_00", "256'h" + std::string(46, '0') + "8" + std::string(16, '0') + "5"},
                  {".INITP_01", "256'b1010"}, {".INIT_FILE", "NONE"}});
        map_ram();
        ASSERT_EQ(code, -1) << console;
        EXPECT_EQ(console, "");
        expect_checker_agrees();
        ASSERT_TRUE(ram(1).p_init_arr.has_value());
        const auto& b = *ram(1).p_init_arr;
        ASSERT_EQ(b.size(), 5120u);
        auto word = [&](int w) {
            uint64_t v = 0;
            for (int k = 0; k < 40; ++k) v |= static_cast<uint64_t>(content_bit(b, w, k)) << k;
            return v;
        };
        EXPECT_EQ(word(0), 0x5'89ABCDEFull) << "parity 0101 on bits 32-35";
        EXPECT_EQ(word(1), 1u);
        EXPECT_EQ(word(7), 0x80000000u);
        EXPECT_EQ(word(8), 0u) << "all x reads as 0";
        EXPECT_EQ(word(16), 0x0'00000000ull);
        EXPECT_EQ(word(17), 0x8'00000000ull) << "parity of row 17 from INITP_00 bits 68-71";
        EXPECT_EQ(word(64), 0xA'00000000ull) << "INITP_01 starts at row 64";
        EXPECT_EQ(word(1016), 0x1234567'0ull >> 4 << 4) << "x digit reads as 0";
        for (int w = 0; w < 1024; ++w) EXPECT_EQ(word(w) >> 36, 0u) << "bits 36-39 of row " << w;
    }
}

TEST_F(MapRam, VendorContentsOfHalfBlocksFilesAndStops) {
    const TestSupport::TempDir files("map_ram_init_file");
    std::ofstream(files.path() + "/rom9.mem") << "// 9-bit words: data byte, parity on top\n1ff 0_23 // word 1\n@a 100\n";
    std::ofstream(files.path() + "/bad.mem") << "3ff\n";
    std::ofstream(files.path() + "/far.mem") << "@800 1\n";
    struct Case {
        const char* name;
        const char* cell;
        std::vector<std::pair<std::string, std::string>> params;
        std::vector<std::pair<int, uint64_t>> words;  // fabric row, its 40 bits ({} = no contents)
        std::string stop;
    };
    const std::string f = files.path() + "/";
    const std::string st = "FATAL ERROR: RAM RAMB18E1 u1: ";
    const std::vector<Case> cases = {
        {"ramb18 rom of 9-bit words", "RAMB18E1",
         {{".READ_WIDTH_A", "9"}, {".INIT_00", "256'h0"}, {".INIT_01", "256'h3"}, {".INITP_00", "256'h1"}},
         {{0, 0x1'00000000ull}, {8, 3}, {511, 0}}, ""},
        {"parity only", "RAMB18E1", {{".READ_WIDTH_A", "18"}, {".INITP_03", "256'h1"}}, {{3 * 64, 0x1'00000000ull}}, ""},
        {"zero rows", "RAMB18E1", {{".READ_WIDTH_A", "9"}, {".INIT_00", "256'h0"}, {".INIT_A", "18'bx"}}, {{0, 0}}, ""},
        {"only x rows", "RAMB18E1", {{".READ_WIDTH_A", "9"}, {".INIT_00", "256'hx"}, {".INITP_07", "256'hx"}}, {}, ""},
        {"no rows", "RAMB18E1", {{".READ_WIDTH_B", "18"}, {".INIT_A", "72'h000000000xxxxxxxxx"}}, {}, ""},
        {"72-bit sdp", "RAMB36E1", {{".READ_WIDTH_A", "72"}, {".RAM_MODE", "SDP"}, {".INIT_00", "256'h1"}},
         {{0, 1}, {1, 0}}, ""},
        {"36-bit read, 9-bit write", "RAMB36E1", {{".READ_WIDTH_A", "36"}, {".WRITE_WIDTH_B", "9"}, {".INIT_00", "256'h1"}},
         {{0, 1}}, ""},
        {"own-library copy", "KV_RAMB36E1", {{".READ_WIDTH_A", "36"}, {".INIT_00", "256'h1"}}, {{0, 1}}, ""},
        // words of 9 bits: word 0 = 0x1FF, 1 = 0x023, 10 = 0x100 (parity only)
        {"a file of 9-bit words", "RAMB18E1", {{".READ_WIDTH_A", "9"}, {".INIT_FILE", "\"" + f + "rom9.mem\""}},
         {{0, 0x1'000023FFull}, {2, 0x4'00000000ull}}, ""},
        {"a file beside x rows", "RAMB18E1",
         {{".READ_WIDTH_A", "9"}, {".INIT_00", "256'hx"}, {".INIT_FILE", f + "rom9.mem"}}, {{0, 0x1'000023FFull}}, ""},
        {"a file and rows", "RAMB18E1", {{".READ_WIDTH_A", "9"}, {".INIT_00", "256'h1"}, {".INIT_FILE", f + "rom9.mem"}},
         {}, st + "parameter INIT_FILE names contents that the INIT rows give as well: " + f + "rom9.mem"},
        {"a file that is not there", "RAMB18E1", {{".READ_WIDTH_A", "9"}, {".INIT_FILE", f + "none.mem"}}, {},
         st + "parameter INIT_FILE names a file that cannot be read: " + f + "none.mem"},
        {"a word wider than the port", "RAMB18E1", {{".READ_WIDTH_A", "9"}, {".INIT_FILE", f + "bad.mem"}}, {},
         st + "INIT_FILE " + f + "bad.mem line 1: 3ff cannot be translated"},
        {"a word past the end", "RAMB18E1", {{".READ_WIDTH_A", "9"}, {".INIT_FILE", f + "far.mem"}}, {},
         st + "INIT_FILE " + f + "far.mem line 1: 1 cannot be translated"},
        {"a file without a width", "RAMB18E1", {{".INIT_FILE", f + "rom9.mem"}}, {},
         st + "parameter INIT_FILE needs the words' width, which the port widths do not give"},
        {"a row past the half's", "RAMB18E1", {{".READ_WIDTH_A", "9"}, {".INIT_40", "256'h1"}}, {},
         st + "parameter INIT_40 names a row the block does not have: 256'h1"},
        {"a zero row past the half's", "RAMB18E1", {{".READ_WIDTH_A", "9"}, {".INIT_40", "256'h0"}}, {}, ""},
        {"a malformed row", "RAMB18E1", {{".READ_WIDTH_A", "36"}, {".INIT_05", "256'hgg"}}, {},
         st + "parameter INIT_05 cannot be translated: 256'hgg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map_fresh(c.cell, c.params);
        if (!c.stop.empty()) {
            EXPECT_EQ(code, 10);
            EXPECT_EQ(console, c.stop + "\nprogram finished with exit code: 10\n");
            continue;
        }
        ASSERT_EQ(code, -1) << console;
        EXPECT_EQ(console, "");
        ASSERT_TRUE(ram(1).p_init_arr.has_value());
        const auto& b = *ram(1).p_init_arr;
        if (c.words.empty()) {
            EXPECT_TRUE(b.empty()) << "nothing to load";
            continue;
        }
        EXPECT_EQ(b.size(), std::string(c.cell).find("36") != std::string::npos ? 5120u : 2560u);
        for (const auto& [row, bits] : c.words) {
            uint64_t v = 0;
            for (int k = 0; k < 40; ++k) v |= static_cast<uint64_t>(content_bit(b, row, k)) << k;
            EXPECT_EQ(v, bits) << "row " << row;
        }
    }
}

// ---- the checker catches hand-made faults ----

TEST_F(MapRam, TheCheckerFindsHandMadeFaults) {
    struct Fault {
        const char* name;
        std::function<void(MapRam&)> make;
    };
    const std::vector<Fault> faults = {
        {"data width", [](MapRam& t) { t.ram(1).data_width += 1; }},
        {"kept bit dropped", [](MapRam& t) { (*t.ram(1).p_data_vec)[0] = 0; }},
        {"removed bit kept", [](MapRam& t) { (*t.ram(1).p_data_vec)[20] = 1; }},
        {"width code", [](MapRam& t) { t.ram(1).output_cfg.a0 = 4; }},
        {"a1 code", [](MapRam& t) { t.ram(1).input_cfg.a1 = 1; }},
        {"used port", [](MapRam& t) { t.ram(1).B.used = true; }},
        {"address width", [](MapRam& t) { t.ram(1).A.addr_width = 16; }},
        {"we width", [](MapRam& t) { t.ram(1).A.we_width -= 1; }},
        {"special", [](MapRam& t) { t.rec(1).special_comp = 0; }},
        {"area", [](MapRam& t) { t.rec(1).area = 1; }},
        {"cfg byte 0", [](MapRam& t) { (*t.rec(1).p_cfg_arr)[0] = 28; }},
        {"cfg byte 9", [](MapRam& t) { (*t.rec(1).p_cfg_arr)[9] = 1; }},
        {"sram mode", [](MapRam& t) { t.ram(1).sram_mode ^= 2; }},
        {"tied enable code", [](MapRam& t) { t.ram(1).frwrd_en_cfg.b0 = 0; }},
        {"write mode", [](MapRam& t) { t.ram(1).write_mode.a0 = 0; }},
        {"inversion", [](MapRam& t) { t.ram(1).cfg_inv.a0 = 5; }},
        {"location", [](MapRam& t) { t.ram(1).loc_ram = {1, 1}; }},
        {"bus", [](MapRam& t) { t.ram(1).busB.we_b.i_0 -= 1; }},
        {"bit enable not tied", [](MapRam& t) { t.nl(1)[static_cast<size_t>(TestSupport::ram_cell_pins(false).pin("WEA[0]"))] = 0; }},
        {"data input cleared", [](MapRam& t) { t.nl(1)[static_cast<size_t>(TestSupport::ram_cell_pins(false).pin("DIA[0]"))] = 0; }},
        {"list", [](MapRam& t) { t.model->rams = {1, 2}; }},
        {"list count", [](MapRam& t) { t.model->rams = {2, 1}; }},
        {"record", [](MapRam& t) { t.rec(1).p_ram_params_AB.reset(); }},
        {"contents", [](MapRam& t) { t.ram(1).p_init_arr.emplace(41, 0); }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        restart();
        Design d;
        const Src we = d.input("we");
        const Src r = ram_block(d,
                                {{"CLKA[0]", d.input("clk")}, {"ENA[0]", d.input("en")}, {"GLWEA[0]", we},
                                 {"WEA[0]", we}, {"DIA[0]", d.input("d")}, {"ENB[0]", one}},
                                {"DOA[0]"});
        d.output("q", d.generic("AND", {r.out(ram_output(false, "DOA[0]")), we}));
        build(d);
        source(1, "KV_BRAM_20K");
        param(1, {{".A_RD_WIDTH", "1"}, {".A_WR_MODE", "WRITE_THROUGH"}, {".A_CLK_INV", "1"}, {".LOC", "X1Y1"}});
        map_ram();
        ASSERT_EQ(code, -1) << console;
        ASSERT_TRUE(checker_faults().empty());
        f.make(*this);
        EXPECT_FALSE(checker_faults().empty());
    }
}

}  // namespace
