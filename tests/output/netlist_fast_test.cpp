// The fast-simulation form of the netlist: part vectors and carry claims of a
// logic cell, and golden part instances of small placed netlists.
#include <gtest/gtest.h>

#include "netlist/_lib_fpga_elem.h"
#include "netlist_writer_fixture.h"
#include "output/verilog_kpe_fast.h"

namespace {

using namespace TestSupport;
using Verilog_kpe_fast::TKPE_parts_in;

constexpr uint64_t b(int k) { return uint64_t{1} << k; }
constexpr uint64_t F(uint64_t f) { return f << 36; }

// ---- vectors ----

struct CombCase {
    const char* what;
    TKPE_parts_in k;
    int32_t part;
    const char* want;
};

TEST(FastPartVectors, Combinational) {
    const int32_t wide = static_cast<int32_t>(b(29));
    const uint64_t low4 = b(32) | b(33) | b(34) | b(35);
    const CombCase cases[] = {
        {"nothing set, part 1", {}, 1, "9'b0_0000_0000"},
        {"part 4 always has d7", {}, 4, "9'b0_1000_0000"},
        {"inversion of half 2 only in part 4", {0, 0, 0, false, 2, 0}, 4, "9'b1_1000_0000"},
        {"inversion of half 2 not in part 1", {0, 0, 0, false, 2, 0}, 1, "9'b0_0000_0000"},
        {"inversion of half 1", {0, 0, 0, false, 1, 0}, 1, "9'b1_0000_0000"},
        {"bits 32-33 only in part 4", {0, 0, low4, false, 0, 0}, 4, "9'b0_1000_0011"},
        {"bit 34 only in part 1, bit 35 needs bit 46", {0, 0, low4, false, 0, 0}, 1, "9'b0_0000_0100"},
        {"bits 34-35 with bit 46 in part 1", {0, 0, low4 | b(46), false, 0, 0}, 1, "9'b0_0000_1100"},
        {"8-input: three in part 1 without bit 46", {wide, 0, low4, false, 0, 0}, 1, "9'b0_0000_0111"},
        {"8-input: three in part 4 without bit 46", {wide, 0, low4, false, 0, 0}, 4, "9'b0_1000_0111"},
        {"8-input: all four with bit 46", {wide, 0, low4 | b(46), false, 0, 0}, 4, "9'b0_1000_1111"},
        {"carry mode 5 in part 1", {0, 0, F(5), false, 0, 0}, 1, "9'b0_0001_0000"},
        {"carry mode 5 not in part 4", {0, 0, F(5), false, 0, 0}, 4, "9'b0_1000_0000"},
        {"carry modes 1, 2, 3, 7 in part 1", {0, 0, F(2) | b(41), false, 0, 0}, 1, "9'b0_0110_0000"},
        {"carry mode 6 is none of them", {0, 0, F(6), false, 0, 0}, 1, "9'b0_0000_0000"},
        {"multiplier: output mode", {0x1000, 0, F(3), true, 0, 0}, 1, "9'b0_0001_0000"},
        {"multiplier: bit 52", {0, 0, F(3) | b(52), true, 0, 0}, 1, "9'b0_0001_0000"},
        {"multiplier: neither", {0, 0, F(3), true, 0, 0}, 1, "9'b0_0000_0000"},
    };
    for (const CombCase& c : cases) EXPECT_EQ(Verilog_kpe_fast::Gen_comb_config(c.k, c.part), c.want) << c.what;
}

// The tables a LUT-to-tree part carries: an L2T4's top table passes half 1's
// tree, an L2T5's fifth input passes input 1 or reads the gate of half 2
// (whose tables replace L00, L01 and L10); other kinds and halves carry none.
TEST(FastPartVectors, TablesOfLutToTreeParts) {
    struct Case {
        const char* what;
        int32_t type;
        uint64_t lut;
        int32_t part;
        const char* want;
    };
    const int32_t wide = static_cast<int32_t>(b(29)), L2T4 = 37, L2T5 = 38, OR = 1;
    const Case cases[] = {
        {"L2T4 in half 1", L2T4, 0x608E00, 1, "28'hC608E00"},
        {"L2T4 in half 2", L2T4 << 16, 0x6008E, 4, "28'h006008E"},
        {"two L2T4: half 1", L2T4 | L2T4 << 16, 0x668E8E, 1, "28'hC668E8E"},
        {"two L2T4: half 2", L2T4 | L2T4 << 16, 0x668E8E, 4, "28'h0668E8E"},
        {"L2T5 alone", L2T5 | wide, 0x06E08800, 1, "28'h6EA880A"},
        {"L2T5 beside an OR", L2T5 | OR << 16 | wide, 0x06E08800, 1, "28'h6EE88EE"},
        {"the OR beside an L2T5", L2T5 | OR << 16 | wide, 0x06E08800, 4, ""},
        {"an OR", OR, 0x608E00, 1, ""},
        {"bits above the tables", L2T4 << 16, 0xF00000006008Eull, 4, "28'h006008E"},
    };
    for (const Case& c : cases) {
        TKPE_parts_in k;
        k.comp_type = c.type;
        k.comb_LUT_value = c.lut;
        EXPECT_EQ(Verilog_kpe_fast::Gen_L2T_table(k, c.part), c.want) << c.what;
    }
}

TEST(FastPartVectors, StorageAndCarry) {
    struct Case {
        const char* what;
        TKPE_parts_in k;
        int32_t part;
        const char* want;
    } cases[] = {
        {"initial 1, bit 3", {0, b(3), 0, false, 0, 17}, 2, "9'b1_0000_0001"},
        {"no initial value", {0, b(3), 0, false, 0, 0}, 2, "9'bX_0000_0001"},
        {"initial 0, both halves alike", {0, b(5) | b(6), b(55), false, 0, 16}, 5, "9'b0_0000_0111"},
        {"bit 55 only in part 5", {0, 0, b(55), false, 0, 16}, 2, "9'b0_0000_0000"},
        {"high digits part 2", {0, b(7) | b(16) | b(21) | b(22) | b(23), 0, false, 0, 16}, 2, "9'b0_1111_1000"},
        {"bit 16 is part 2's", {0, b(16), 0, false, 0, 16}, 5, "9'b0_0000_0000"},
        {"bit 17 is part 5's", {0, b(17), 0, false, 0, 16}, 5, "9'b0_1000_0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(Verilog_kpe_fast::Gen_seq_config(c.k, c.part), c.want) << c.what;

    uint64_t all = 0;
    for (int k = 36; k <= 55; ++k) all |= b(k);
    EXPECT_EQ(Verilog_kpe_fast::Gen_CP_config(all), "19'h7_FFFF");
    EXPECT_EQ(Verilog_kpe_fast::Gen_CP_config(~uint64_t{0}), "19'h7_FFFF");
    EXPECT_EQ(Verilog_kpe_fast::Gen_CP_config(F(5) | b(41) | b(54)), "19'h4_0025");
    EXPECT_EQ(Verilog_kpe_fast::Gen_CP_config(b(55) | 0xFFFFFFFFFull), "19'h0_0000");
}

TEST(FastPartVectors, CarryAndPropagateSourcesOfStorageParts) {
    struct Case {
        uint64_t seq, comb;
        int32_t want1, want2;
    } cases[] = {
        {b(3) | b(4), b(41), 0, 0},  // a LUT-only half has no source
        {b(4), 0, 7, 0},
        {b(4), b(41), 6, 0},
        {b(4), b(54), 4, 0},
        {b(4), b(54) | b(41), 3, 0},
        {b(6), 0, 0, 4},
        {b(6), b(41), 0, 3},
        {b(6), b(54), 0, 7},
        {b(6) | b(4), b(54) | b(41), 3, 6},
        {b(5) | b(6), 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t p1 = -1, p2 = -1;
        Verilog_kpe_fast::gen_cp_o_cons(c.seq, c.comb, p1, p2);
        EXPECT_EQ(p1, c.want1) << c.seq << " " << c.comb;
        EXPECT_EQ(p2, c.want2) << c.seq << " " << c.comb;
    }
}

TEST(FastPartVectors, ClaimsOfCarryOutputs) {
    using Verilog_kpe_fast::Check_ouput_part;
    for (uint64_t f : {1, 3, 6}) {
        EXPECT_TRUE(Check_ouput_part(3, 1, F(f) | b(41), false)) << f;
        EXPECT_FALSE(Check_ouput_part(3, 1, F(f), false)) << f;
        EXPECT_FALSE(Check_ouput_part(3, 1, F(f) | b(41) | b(48), false)) << f;
        EXPECT_TRUE(Check_ouput_part(4, 1, F(f), false)) << f;
        EXPECT_FALSE(Check_ouput_part(4, 1, F(f) | b(49), false)) << f;
        EXPECT_FALSE(Check_ouput_part(5, 1, F(f), false)) << f;
    }
    // mode 2: part 1 never claims, part 4 can
    EXPECT_FALSE(Check_ouput_part(3, 1, F(2) | b(41), false));
    EXPECT_FALSE(Check_ouput_part(4, 1, F(2), false));
    EXPECT_TRUE(Check_ouput_part(3, 4, F(2) | b(41), false));
    EXPECT_TRUE(Check_ouput_part(4, 4, F(2), false));
    for (uint64_t f : {0, 4, 5, 7}) EXPECT_FALSE(Check_ouput_part(4, 4, F(f), false)) << f;
    EXPECT_TRUE(Check_ouput_part(7, 1, 0, true));
    EXPECT_TRUE(Check_ouput_part(8, 5, 0, false));
    EXPECT_TRUE(Check_ouput_part(10, 6, 0, false));
}

// ---- golden part instances ----

// The file from the gate-count line on.
std::string body(const std::string& text) {
    const size_t p = text.find("// Gatecount:");
    return p == std::string::npos ? text : text.substr(p);
}

// The lines of the instance text of part p of line L (its head up to " );").
std::string part_text(const std::string& text, int32_t L, int32_t p) {
    const std::string name = "_a" + std::to_string(L) + "_" + std::to_string(p) + " (";
    const size_t at = text.find(name);
    if (at == std::string::npos) return {};
    const size_t start = text.rfind("\nC_", at) + 1;
    return text.substr(start, text.find(" );", at) + 3 - start);
}

struct FastWriter : WriterTest {
    void SetUp() override {
        WriterTest::SetUp();
        Verilog_kpe_fast::reset();
    }
    void TearDown() override {
        Verilog_kpe_fast::reset();
        WriterTest::TearDown();
    }
    // Both passes of the fast writer into dir/top_00.v; the part records
    // after the first pass are kept in after_first.
    std::string write_fast() {
        open_names();
        auto& w = Verilog_kpe_fast::state;
        w.vl_prog = false;
        w.Lib = Libconst::ZEDE_KPE;
        w.Net = store.get();
        w._use_bus = true;
        w.KPE_gen = true;
        Newnet::InitNameArrays();
        const std::string path = dir.path() + "/top_00.v";
        w.outfil.open(path, std::ios::binary | std::ios::trunc);
        w.outfil_name = path;
        Console::Capture cap;
        try {
            w.disable_output = true;
            Verilog_kpe_fast::Generate_Netlist();
            after_first.clear();
            for (const auto& [L, d] : lines)
                if (rec(L).p_sim_fast) after_first[L] = *rec(L).p_sim_fast;
            w.disable_output = false;
            Verilog_kpe_fast::Generate_Netlist();
        } catch (const Caeconst::Stop&) {
            w.outfil.close();
            console = cap.text();
            throw;
        }
        w.outfil.close();
        console = cap.text();
        return body(read_file(path));
    }
    const Lib_fpga::Tsim_fast_rec& part(int32_t L, int32_t p) { return (*rec(L).p_sim_fast)[static_cast<size_t>(p)]; }
    std::map<int32_t, Lib_fpga::Tsim_fast_arr> after_first;
};

constexpr int32_t OR_ = 1, AND_ = 2, MULT_ = 17, ADDF2_ = 14, D_ = 1, BRIDGE_ = 26, RAMI2_ = 32;

// AND and OR ties of inputs 1-4 in part 1, none with the 8-input bit, part 4
// of an adder keeping its inputs 5-8; the comment line with its literal, the
// part names, clauses and indent; an element that is not a logic cell.
TEST_F(FastWriter, TiesOfCombinationalPartsGolden) {
    cell(1, kpe(AND_, 0), 8);
    cell(2, kpe(OR_, 0), 8);
    cell(3, kpe(AND_, 0) | static_cast<int32_t>(b(29)), 8);
    cell(4, kpe(0, 0, ADDF2_, 0), 8);
    port(5, "a", true);
    port(6, "y", false);
    for (int32_t L = 1; L <= 4; ++L)
        for (int32_t in = 1; in <= 8; ++in) conns.push_back({5, 1, L, in});
    conns.push_back({1, 1, 6, 1});
    build();
    const std::string text = write_fast();
    const std::string ins = ", .IN5(a), .IN6(a), .IN7(a), .IN8(a)";
    EXPECT_EQ(part_text(text, 1, 1),
              "C_AND      #(.KPE_CFG (9'b0_0000_0000)) \r\n"
              "           _a1_1 ( .OUT(y), .IN1(1'b1), .IN2(1'b1), .IN3(1'b1), .IN4(1'b1)" + ins +
                  ", .CINX(1'b0), .CINY1(1'b0),\n"
                  "                 .PINX(1'b0), .PINY1(1'b0) );");
    EXPECT_NE(text.find("\n// " + legend(kpe(AND_, 0), 8) + "      x1y1     80'h00_0018_00_0000_0C88_8888\nC_AND "),
              std::string::npos)
        << text;
    EXPECT_NE(part_text(text, 2, 1).find(".IN1(1'b0), .IN2(1'b0), .IN3(1'b0), .IN4(1'b0)" + ins), std::string::npos)
        << text;
    EXPECT_NE(part_text(text, 3, 1).find(".IN1(a), .IN2(a), .IN3(a), .IN4(a)" + ins), std::string::npos) << text;
    // part 4 of an adder keeps inputs 5-8 and writes its OUT on the cell's output 2
    const std::string p4 = part_text(text, 4, 4);
    EXPECT_EQ(p4.substr(0, p4.find('\r')), "C_ADDF2    #(.KPE_CFG (9'b0_1000_0000)) ") << p4;
    EXPECT_NE(p4.find("_a4_4 ( .OUT(na4_2), .IN1(a), .IN2(a), .IN3(a), .IN4(a)" + ins), std::string::npos) << p4;
    for (int32_t L : {1, 2, 3, 4}) {
        for (int32_t p = 2; p <= 6; ++p)
            if (!(L == 4 && p == 4)) {
                EXPECT_EQ(part_text(text, L, p), "") << L << " " << p;
            }
    }
    EXPECT_EQ(part(1, 1).KPE_part_lib_index, 3);
    EXPECT_EQ(part(4, 4).KPE_part_lib_index, 5);
    EXPECT_TRUE(part(1, 1).inp_fast_arr[5]);
    EXPECT_FALSE(part(1, 1).inp_fast_arr[1]);
    EXPECT_TRUE(part(1, 1).outp_fast_arr[1]);
    EXPECT_FALSE(part(1, 1).outp_fast_arr[3]);
    EXPECT_FALSE(part(1, 2).inp_fast_arr[0]);
}

// LUT-to-tree parts carry the element's tables after their vector; the
// gate beside an L2T5 and every other part keep the vector alone.
TEST_F(FastWriter, LutToTreePartsCarryTheirTables) {
    cell(1, kpe(37, 0), 8);
    cell(2, kpe(38, 0, OR_, 0) | static_cast<int32_t>(b(29)), 8, 2);
    port(3, "a", true);
    port(4, "y", false);
    for (int32_t L = 1; L <= 2; ++L)
        for (int32_t in = 1; in <= 8; ++in) conns.push_back({3, 1, L, in});
    conns.push_back({1, 1, 4, 1});
    build();
    rec(1).comb_LUT_value = 0x608E00;
    rec(2).comb_LUT_value = 0x06E08800;
    const std::string text = write_fast();
    auto head = [&](int32_t L, int32_t p) {
        const std::string t = part_text(text, L, p);
        return t.substr(0, t.find('\r'));
    };
    EXPECT_EQ(head(1, 1), "C_L2T4     #(.KPE_CFG (9'b0_0000_0000), .LUT (28'hC608E00)) ") << text;
    EXPECT_EQ(head(2, 1), "C_L2T5     #(.KPE_CFG (9'b0_0000_0000), .LUT (28'h6EE88EE)) ") << text;
    EXPECT_EQ(head(2, 4), "C_OR       #(.KPE_CFG (9'b0_1000_0000)) ") << text;
}

// A multiplier is one instance of C_MULT with the full cell's pins, its
// unloaded outputs removed and its inverted input written with "~"; the
// records of entries 2 to 6 stay unset. A kind beyond its table is no part;
// a cell with no kinds has only its
// comment, and no record. An element that is not a logic cell is written
// whole, its instance name after eleven blanks and without an initial value.
TEST_F(FastWriter, MultiplierAndEmptyCell) {
    cell(6, kpe(AND_, D_), 1);
    cell(7, kpe(AND_, 40), 1);
    cell(12, kpe(MULT_, 0), 2);
    cell(13, kpe(0, 0), 1);
    port(14, "a", true);
    port(15, "y", false);
    conns = {{14, 1, 7, 1}, {7, 1, 12, 1, true}, {14, 1, 12, 2}, {14, 1, 13, 1}, {12, 1, 15, 1}};
    build();
    rec(6).special_comp = 1;
    rec(6).FF_init = 16;
    const std::string text = write_fast();
    const size_t whole = text.find("\nKPE_OUT12  #(.KPE_CFG (80'h");
    ASSERT_NE(whole, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find(")) \r\n", whole), 23), ")) \r\n           _a6 ( .") << text;
    EXPECT_EQ(text.find("INIT"), std::string::npos) << text;
    EXPECT_FALSE(rec(6).p_sim_fast);
    const std::string m = part_text(text, 12, 1);
    EXPECT_EQ(m.substr(0, 11), "C_MULT     ") << m;
    EXPECT_NE(m.find("_a12_1 ( .OUT1(y), .IN1(~na7_1), .IN2(a), .IN3(1'b0)"), std::string::npos) << m;
    EXPECT_NE(m.find(".RAM_I2(1'b0) );"), std::string::npos) << m;
    EXPECT_EQ(m.find("OUT2"), std::string::npos) << m;
    EXPECT_EQ(part(12, 1).KPE_part_lib_index, 1);
    EXPECT_TRUE(part(12, 1).inp_fast_arr[1]);
    for (int32_t p = 2; p <= 6; ++p) EXPECT_FALSE(part(12, p).inp_fast_arr[0]) << p;
    EXPECT_EQ(part_text(text, 12, 2), "");
    // a storage kind beyond its table writes no part
    EXPECT_NE(part_text(text, 7, 1), "");
    EXPECT_EQ(part_text(text, 7, 2), "");
    EXPECT_FALSE(part(7, 2).inp_fast_arr[0]);
    EXPECT_FALSE(rec(13).p_sim_fast);
    EXPECT_NE(text.find("// " + legend(kpe(0, 0), 1) + "      x1y1     80'h"), std::string::npos) << text;
    EXPECT_EQ(text.find("_a13_"), std::string::npos) << text;
}

// A gate and a flip-flop in half 1: the internal net joins part 1's OUT to
// part 2's D_IN, also when the flip-flop drives a port; part 2's OUT keeps
// the cell's net when it drives nothing. Output stage 1 (O_0) reads no
// combinational output; a RAM_I kind leaves both storage parts without D_IN.
// Internal nets are declared, sorted as two characters shorter.
TEST_F(FastWriter, StoragePartsAndOutputStage) {
    cell(12, kpe(AND_, D_), 1);
    cell(13, kpe(AND_, D_), 1);
    cell(14, kpe(AND_, D_, AND_, RAMI2_) | (1 << 12), 1, 2);
    port(15, "zzzzzzz", true);
    port(16, "q", false);
    conns = {{15, 1, 12, 1}, {15, 1, 13, 1}, {15, 1, 14, 1}, {12, 1, 16, 1}};
    build();
    const std::string text = write_fast();
    EXPECT_NE(part_text(text, 12, 1).find("_a12_1 ( .OUT(na12_1_i)"), std::string::npos) << text;
    EXPECT_NE(part_text(text, 12, 2).find("_a12_2 ( .OUT(q), .CLK("), std::string::npos) << text;
    EXPECT_NE(part_text(text, 12, 2).find(".D_IN(na12_1_i) );"), std::string::npos) << text;
    EXPECT_NE(part_text(text, 13, 2).find("_a13_2 ( .OUT(na13_1),"), std::string::npos) << text;
    EXPECT_TRUE(part(12, 2).inp_fast_arr[22]);
    EXPECT_EQ(part(12, 2).KPE_part_lib_index, 7);
    // names holding "_i" count two characters shorter in the declarations
    EXPECT_LT(text.find("wire na12_1_i;"), text.find("wire zzzzzzz;")) << text;
    const std::string stage = part_text(text, 14, 3);
    EXPECT_EQ(stage, "C_O_0      #(.KPE_CFG ()) \r\n"
                     "           _a14_3 ( .COMP_OUT(na14_3_i), .COMB1(1'b0), .COMB2(1'b0) );");
    EXPECT_EQ(part_text(text, 14, 2).find("D_IN"), std::string::npos) << text;
    EXPECT_EQ(part_text(text, 14, 5).find("D_IN"), std::string::npos) << text;
    EXPECT_EQ(part_text(text, 14, 5).substr(0, 11), "C_RAM_I2   ");
    EXPECT_FALSE(part(14, 2).inp_fast_arr[22]);
    EXPECT_FALSE(part(14, 5).inp_fast_arr[23]);
}

// Part 5 of a bridge is C_Bridge on the pins of the second combinational
// cell without the carry and propagate inputs.
TEST_F(FastWriter, BridgePart) {
    cell(3, kpe(0, 0, 0, BRIDGE_), 8, 2);
    port(4, "a", true);
    port(5, "y", false);
    conns = {{4, 1, 3, 6}, {3, 2, 5, 1}};
    build();
    const std::string text = write_fast();
    const std::string br = part_text(text, 3, 5);
    EXPECT_EQ(br.substr(br.find('\n') + 1),
              "           _a3_5 ( .OUT(y), .IN1(1'b0), .IN2(1'b0), .IN3(1'b0), .IN4(1'b0), .IN5(1'b0), .IN6(a), .IN7(1'b0), "
              ".IN8(1'b0) );");
    EXPECT_EQ(br.substr(0, 11), "C_Bridge   ");
    EXPECT_EQ(part(3, 5).KPE_part_lib_index, 5);
    EXPECT_FALSE(part(3, 5).inp_fast_arr[12]);
    EXPECT_TRUE(part(3, 5).inp_fast_arr[6]);
}

// Carry outputs: part 1 of a one-bit carry cell claims COUTY1 (its load) and
// its unloaded COUTX is removed with the pin list well formed; with every
// loaded carry output claimed no carry part is written, and an unclaimed
// propagate output brings it.
TEST_F(FastWriter, CarryClaimsAndTheCarryPart) {
    cell(1, kpe(AND_, 0), 19, 10);
    cell(2, kpe(AND_, 0), 19, 10);
    cell(3, kpe(AND_, 0), 19, 10);
    port(4, "a", true);
    port(5, "y", false);
    conns = {{4, 1, 1, 1}, {1, 4, 2, 13}, {2, 4, 3, 13}, {2, 7, 3, 16}, {3, 1, 5, 1}};
    build();
    for (int32_t L : {1, 2, 3}) rec(L).route = F(1);
    const std::string text = write_fast();
    const std::string p1 = part_text(text, 1, 1);
    EXPECT_NE(p1.find("_a1_1 ( .OUT(na1_1), .COUTY1(na1_4), .IN1(1'b1)"), std::string::npos) << p1;
    EXPECT_EQ(p1.find("COUTX"), std::string::npos) << p1;
    EXPECT_TRUE(part(1, 1).outp_fast_arr[4]);
    EXPECT_FALSE(part(1, 1).outp_fast_arr[3]);
    EXPECT_EQ(part_text(text, 1, 6), "") << text;
    // line 2 also drives POUTY1, which only the carry part may
    const std::string cp = part_text(text, 2, 6);
    EXPECT_NE(cp.find("C_CPlines  #(.KPE_CFG (19'h0_0001)) \r\n           _a2_6 ( .POUTY1(na2_7), .CINX("),
              std::string::npos)
        << cp;
    EXPECT_EQ(cp.find("COUTY1"), std::string::npos) << cp;
    EXPECT_NE(cp.find(".OUT1(na2_1),\n"), std::string::npos) << cp;
    EXPECT_NE(cp.find(" .OUT2(1'b0), .COMP_OUT(1'b0) );"), std::string::npos) << cp;
    EXPECT_TRUE(part(2, 6).outp_fast_arr[7]);
    EXPECT_EQ(part(2, 6).KPE_part_lib_index, 13);
}

// A carry kind alone in half 1 reads inputs 1-4 only with the 8-input mark,
// which the parts follow; without it and with signals there, the writer
// stops rather than write parts that compute another function.
TEST_F(FastWriter, CarryKindWithoutTheMarkStops) {
    constexpr int32_t ADDF_ = 13;
    cell(1, kpe(ADDF_, 0) | static_cast<int32_t>(b(29)), 8);
    cell(2, kpe(ADDF_, 0), 8);
    cell(3, kpe(ADDF_, 0), 8);
    port(4, "a", true);
    port(5, "y", false);
    for (int32_t in = 1; in <= 8; ++in) conns.push_back({4, 1, 1, in});
    for (int32_t in = 5; in <= 8; ++in) conns.push_back({4, 1, 2, in});
    for (int32_t in = 1; in <= 4; ++in) conns.push_back({4, 1, 3, in});
    conns.push_back({1, 1, 5, 1});
    build();
    try {
        write_fast();
        ADD_FAILURE() << "written";
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, 4);
    }
    EXPECT_NE(console.find("FATAL ERROR: logic cell 3 at x1y1: ADDF in its first half reads inputs 1-4 without the "
                           "8-input mark"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("logic cell 1 "), std::string::npos) << console;
    EXPECT_EQ(console.find("logic cell 2 "), std::string::npos) << console;
}

// Both passes leave the same part records, and the second changes none.
TEST_F(FastWriter, BothPassesLeaveTheSameRecords) {
    cell(1, kpe(AND_, D_, OR_, D_) | (3 << 12), 19, 10);
    cell(2, kpe(MULT_, 0), 4, 2);
    cell(3, kpe(0, 0, 0, BRIDGE_), 19, 2);
    port(4, "a", true);
    port(5, "y", false);
    conns = {{4, 1, 1, 1}, {4, 1, 1, 5}, {1, 1, 2, 1}, {1, 2, 2, 2}, {1, 4, 3, 3}, {2, 1, 3, 2}, {3, 2, 5, 1}};
    build();
    rec(1).route = F(1) | b(41);
    write_fast();
    ASSERT_EQ(after_first.size(), 3u);
    for (const auto& [L, arr] : after_first) {
        ASSERT_TRUE(rec(L).p_sim_fast) << L;
        for (size_t p = 1; p <= 6; ++p) {
            const auto& now = (*rec(L).p_sim_fast)[p];
            EXPECT_EQ(now.inp_fast_arr, arr[p].inp_fast_arr) << L << " " << p;
            EXPECT_EQ(now.outp_fast_arr, arr[p].outp_fast_arr) << L << " " << p;
            EXPECT_EQ(now.inp_fast_arr[0], now.outp_fast_arr[0]) << L << " " << p;
            if (now.inp_fast_arr[0]) {
                EXPECT_EQ(now.KPE_part_lib_index, arr[p].KPE_part_lib_index) << L << " " << p;
            }
        }
    }
    EXPECT_TRUE(part(1, 3).inp_fast_arr[0]);
}

}  // namespace
