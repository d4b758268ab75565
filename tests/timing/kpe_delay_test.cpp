// Arc delays of a logic cell: which entries of the data base an arc takes for
// a type word and configuration word, and its arc code.
#include <gtest/gtest.h>

#include "tagged_delays.h"
#include "timing/fpga_sdf.h"

namespace {

using Lib_fpga::TKPE_func;
using TestSupport::Term;
using enum Lib_fpga::TKPE_func;

// The data base is installed anew for each test. That matters here because one test puts its own
// altered copy into the shared state.
struct KpeDelay : ::testing::Test {
    void SetUp() override { Lib_fpga::state.Pdel_file = TestSupport::tagged_delay_data(); }
    void TearDown() override { Lib_fpga::reset(); }
};

// Gives the expected side the same records that SetUp hands to the code under test, so values and
// names are compared against their source and not against typed-in numbers.
const Lib_fpga::Tdel_all_rec& db() { return *TestSupport::tagged_delay_data(); }
// A term may be listed twice to count twice, as in the row for COUTY1 of a bit-29 adder, which
// expects the entry from 3 to 4 added to itself.
Term T(TKPE_func f, int i, int o, int sign = 1) { return {sign, &db().KPE_del_tile_arr[f][i][o]}; }
Term M(int k, int sign = 1) { return {sign, &db().del_KPE_timing_mod[k]}; }

// type word: kinds of both halves, output mode, bit 29
int32_t tw(uint32_t c1, uint32_t s1, uint32_t co = 0, uint32_t c2 = 0, uint32_t s2 = 0, bool b29 = false) {
    // The output mode sits at bit 12 and the flag at bit 29: tw(1, 0, 3) gives 0xC0003001 and
    // tw(13, 0, 0, 0, 0, true) gives 0xE000000D. With bit 31 set the result is negative as an
    // int32_t, so only its bit pattern matters.
    return static_cast<int32_t>(0xC0000000u | c1 | (s1 << 6) | (co << 12) | (c2 << 16) | (s2 << 22) | (b29 ? 1u << 29 : 0));
}
uint64_t bits(std::initializer_list<int> b) {
    uint64_t r = 0;
    // Bit numbers must stay within 0 to 63. bits({7}) gives 0x80 and bits({49, 45}) gives
    // 0x2200000000000.
    for (int n : b) r |= uint64_t{1} << n;
    return r;
}

// There is no part number here, unlike in the fast form's table: kpe_delay finds the path through
// the whole cell from the two pins and the two words.
struct Case {
    const char* what;
    int32_t type;
    uint64_t route;
    int in, out;
    // 0 means no arc and 1 an arc that ends in no register. In the larger codes the last digit is
    // the half. The tens digit tells a flip-flop clock (11, 12) from a latch clock (21), and
    // flip-flop data (31, 32) from latch data (42).
    int code;
    // May be empty although the code is 1: the arc then exists but has no entry, as for a bit-29
    // ADDF2 to OUT1.
    std::vector<Term> terms;  // first term names the result
    std::string prefix = {};  // carry kind put before the name
};

// A redirected output is timed as the arc to OUT1 or OUT2, less that output's own correction (18
// or 22), plus the one of the line. Pin 5 to COUTX with bit 48 is ARBLUT 5 to 1, less 18, plus 23.
// Where a register is also involved, as for RAM_O1, correction 18 still comes off only once: less
// 18, plus 5, plus 29.
TEST_F(KpeDelay, EntriesAndCodesByConfiguration) {
    // Bits 42, 43 and 44 each serve a carry and a propagate output in opposite senses. Bit 42
    // clear sends COUTX to OUT1 but POUTX to OUT2; bit 43 set sends COUTY1 to OUT1 but POUTY1 to
    // OUT2. Bit 7 is also uneven: in half 1 it drops both flip-flop data corrections, while in
    // half 2 it replaces 22 and 6 by 20 and 7.
    const Case cases[] = {
        // plain lookup halves, registers and latches
        {"LUT half 1", tw(1, 0), 0, 5, 1, 1, {T(ARBLUT, 5, 1)}},
        {"LUT half 2", tw(0, 0, 0, 2, 0), 0, 1, 2, 1, {T(ARBLUT, 1, 2)}},
        {"flip-flop data corrected", tw(1, 1), 0, 5, 1, 31, {T(ARBLUT, 5, 1), M(18, -1), M(5)}},
        {"flip-flop data, bit 7 set", tw(1, 1), bits({7}), 5, 1, 31, {T(ARBLUT, 5, 1)}},
        {"latch in half 2", tw(0, 0, 0, 1, 3), 0, 1, 2, 42, {T(ARBLUT, 1, 2), M(22, -1), M(10)}},
        {"half 2 register, bit 7 set", tw(0, 0, 0, 1, 1), bits({7}), 1, 2, 32, {T(ARBLUT, 1, 2), M(20, -1), M(7)}},
        {"latch anywhere makes latch codes", tw(1, 1, 0, 1, 3), 0, 9, 1, 21, {T(SEQ, 9, 1)}},
        {"latch clock", tw(1, 3), 0, 9, 1, 21, {T(SEQ, 9, 3)}},
        {"half 2 clock", tw(0, 0, 0, 1, 1), 0, 9, 2, 12, {T(SEQ, 9, 2)}},
        {"MX8 clock to any output", tw(11, 0), 0, 9, 5, 1, {T(MX8, 9, 1)}},
        {"MX8 enable", tw(11, 0), 0, 10, 3, 1, {T(MX8, 10, 1)}},
        {"MX8 set/reset", tw(11, 0, 0, 1, 0), 0, 11, 2, 1, {T(MX8, 11, 1)}},
        {"enable of a DRS", tw(1, 4), 0, 10, 1, 61, {T(SEQ, 10, 3)}},
        {"enable of a D", tw(1, 1), 0, 10, 1, 31, {T(SEQ, 10, 1)}},
        {"enable of half 2 LRS", tw(0, 0, 0, 1, 5), 0, 10, 2, 62, {T(SEQ, 10, 4)}},
        {"reset of D in half 1: none", tw(1, 1), 0, 11, 1, 0, {}},
        {"reset of D in half 2", tw(0, 0, 0, 1, 1), 0, 11, 2, 52, {T(SEQ, 11, 2)}},
        {"set of DST", tw(1, 6), 0, 11, 1, 61, {T(SEQ, 11, 1)}},
        {"bridge", tw(1, 26, 0, 1, 0), 0, 3, 2, 1, {T(MX8, 3, 2)}},
        // absent arcs
        {"empty half 1", tw(0, 0, 0, 1, 0), 0, 5, 1, 0, {}},
        {"empty half 2", tw(1, 0), 0, 1, 2, 0, {}},
        {"RAM_I1 to RAM_O1", tw(1, 0), 0, 18, 9, 0, {}},
        {"RAM_I2 to RAM_O2", tw(0, 0, 0, 1, 0), 0, 19, 10, 0, {}},
        {"register 1 is RAM_I1", tw(1, 31), 0, 5, 1, 0, {}},
        {"RAM_I1 into RAM_I1 register", tw(1, 31), 0, 18, 1, 1, {T(ARBLUT, 18, 1)}},
        {"input 1-4 to OUT1", tw(1, 0), 0, 2, 1, 0, {}},
        {"pins outside the tables", tw(1, 0), 0, 20, 1, 0, {}},
        {"output 0", tw(1, 0), 0, 5, 0, 0, {}},
        // output redirections, every row
        {"COUTX to OUT1", tw(1, 0), bits({48}), 5, 3, 1, {T(ARBLUT, 5, 1), M(18, -1), M(23)}},
        {"COUTX to OUT2", tw(0, 0, 0, 1, 0), bits({48, 42}), 1, 3, 1, {T(ARBLUT, 1, 2), M(22, -1), M(23)}},
        {"COUTX not redirected with bit 45", tw(1, 0), bits({48, 45}), 5, 3, 0, {}},
        {"COUTY1 mode 3 to OUT1", tw(1, 0, 3), bits({49, 45}), 5, 4, 1, {T(ARBLUT, 5, 1), M(18, -1), M(32)}},
        {"COUTY1 mode 4 to OUT2", tw(1, 0, 4, 1, 0), bits({49, 45}), 1, 4, 1, {T(ARBLUT, 1, 2), M(22, -1), M(32)}},
        {"COUTY1 multiplier kind to OUT2", tw(18, 0, 3, 1, 0), bits({49, 45}), 1, 4, 1,
         {T(ARBLUT, 1, 2), M(22, -1), M(32)}},
        {"COUTY1 select set: OUT1", tw(1, 0), bits({49, 43}), 5, 4, 1, {T(ARBLUT, 5, 1), M(18, -1), M(24)}},
        {"COUTY1 select clear: OUT2", tw(0, 0, 0, 1, 0), bits({49}), 1, 4, 1, {T(ARBLUT, 1, 2), M(22, -1), M(24)}},
        {"COUTY2 mode 5 to OUT1", tw(1, 0, 5), bits({50, 45}), 5, 5, 1, {T(ARBLUT, 5, 1), M(18, -1), M(33)}},
        {"COUTY2 select clear: OUT1", tw(1, 0), bits({50}), 5, 5, 1, {T(ARBLUT, 5, 1), M(18, -1), M(25)}},
        {"COUTY2 select set: OUT2", tw(0, 0, 0, 1, 0), bits({50, 44}), 1, 5, 1, {T(ARBLUT, 1, 2), M(22, -1), M(25)}},
        {"POUTX select set: OUT1", tw(1, 0), bits({51, 42}), 5, 6, 1, {T(ARBLUT, 5, 1), M(18, -1), M(26)}},
        {"POUTX select clear: OUT2", tw(0, 0, 0, 1, 0), bits({51}), 1, 6, 1, {T(ARBLUT, 1, 2), M(22, -1), M(26)}},
        {"POUTX not redirected with bit 46", tw(1, 0, 1), bits({51, 46}), 5, 6, 1, {M(41)}},
        {"POUTY1 select clear: OUT1", tw(1, 0), bits({52}), 5, 7, 1, {T(ARBLUT, 5, 1), M(18, -1), M(27)}},
        {"POUTY1 select set: OUT2", tw(0, 0, 0, 1, 0), bits({52, 43}), 1, 7, 1, {T(ARBLUT, 1, 2), M(22, -1), M(27)}},
        {"POUTY2 select set: OUT1", tw(1, 0), bits({53, 44}), 5, 8, 1, {T(ARBLUT, 5, 1), M(18, -1), M(28)}},
        {"POUTY2 select clear: OUT2", tw(0, 0, 0, 1, 0), bits({53}), 1, 8, 1, {T(ARBLUT, 1, 2), M(22, -1), M(28)}},
        {"RAM_O1 is OUT1", tw(1, 0), 0, 5, 9, 1, {T(ARBLUT, 5, 1), M(18, -1), M(29)}},
        {"RAM_O2 is OUT2", tw(0, 0, 0, 1, 0), 0, 1, 10, 1, {T(ARBLUT, 1, 2), M(22, -1), M(30)}},
        {"RAM_O1 of a register", tw(1, 1), 0, 5, 9, 31, {T(ARBLUT, 5, 1), M(18, -1), M(5), M(29)}},
        // input redirections, every row
        {"CINX onto IN4", tw(0, 0, 0, 1, 0), bits({33}), 12, 2, 1, {T(ARBLUT, 4, 2), M(2)}},
        {"CINY1 onto IN8 with function 5", tw(1, 0), bits({36, 38}), 13, 1, 1, {T(ARBLUT, 8, 1), M(4)}},
        {"PINX onto IN8", tw(1, 0), bits({35}), 15, 1, 1, {T(ARBLUT, 8, 1), M(3)}},
        {"PINY1 onto IN2", tw(0, 0, 0, 1, 0), bits({32}), 16, 2, 1, {T(ARBLUT, 2, 2), M(1)}},
        {"PINY1 onto IN6", tw(1, 0), bits({32, 34}), 16, 1, 1, {T(ARBLUT, 6, 1), M(1)}},
        {"PINY1 multiplier kind stays on IN2", tw(18, 0), bits({32, 34}), 16, 1, 0, {}},
        {"PINY1 to OUT1 unredirected", tw(1, 0), 0, 16, 1, 1, {M(17)}},
        {"PINY1 to OUT2 unredirected", tw(0, 0, 0, 1, 0), 0, 16, 2, 1, {M(21)}},
        // adders, carry and propagate lines
        {"COUTY1 of a bit-29 adder counts twice", tw(13, 0, 0, 0, 0, true), 0, 3, 4, 1,
         {T(ADDF2Y1, 3, 4), T(ADDF2Y1, 3, 4)}},
        {"bit-29 ADDF2 to OUT1 has no block", tw(14, 0, 0, 0, 0, true), 0, 3, 1, 1, {}},
        {"bit-29 MX4 kinds", tw(9, 0, 0, 0, 0, true), 0, 2, 1, 1, {T(MX4A, 2, 1)}},
        {"bit-29 kind of half 2", tw(0, 0, 0, 10, 0, true), 0, 2, 2, 1, {T(MX4B, 2, 2)}},
        {"bit-29 route kind", tw(27, 0, 0, 0, 0, true), 0, 2, 1, 1, {T(ADDF2Y1, 13, 1)}},
        {"bit-29 carry kind", tw(24, 0, 0, 0, 0, true), 0, 2, 4, 1, {T(ADDF2Y1, 2, 4)}, "C_OR"},
        {"bit-29 CAT to COUTY1", tw(26, 0, 0, 0, 0, true), 0, 2, 4, 1, {T(ARBLUT, 2, 4), T(ADDF2Y1, 2, 4)}},
        {"bit-29 POUTY1 needs bit 52", tw(1, 0, 1, 0, 0, true), 0, 2, 7, 0, {}},
        {"carry kind prefixes its name", tw(22, 0), 0, 5, 1, 1, {T(ADDF2Y1, 5, 1)}, "C_MUX"},
        {"double adder half 1 to OUT2", tw(14, 0, 0, 1, 0), 0, 5, 2, 1, {T(ADDF2Y1, 5, 2), M(42)}},
        {"POUTY1 from an input", tw(1, 0, 1), 0, 5, 7, 1, {M(41), T(ROUTING, 5, 7)}},
        {"CINY1 into a latch of half 2", tw(0, 0, 0, 13, 5), 0, 13, 2, 42, {T(ADDF2Y1, 13, 2), M(22, -1), M(10)}},
        {"CINY1 function 7, bit 41", tw(1, 0), bits({36, 37, 38, 41}), 13, 1, 1, {T(ADDF2X, 13, 1)}},
        {"CINY1 to COUTY1 of an adder", tw(13, 0), 0, 13, 4, 1, {T(ADDF2Y1, 13, 4)}},
        {"CINX to COUTX", tw(1, 0), 0, 12, 3, 1, {T(ROUTING, 12, 3)}},
        {"CINY2 to COUTY2", tw(1, 0, 3), 0, 14, 5, 1, {T(ROUTING, 14, 5)}},
        {"CINY2 into register 1", tw(1, 1), bits({22}), 14, 1, 11, {T(SEQ, 14, 1)}},
        {"PINY2 into register 2", tw(0, 0, 0, 1, 1), bits({23}), 17, 2, 32, {T(SEQ, 17, 2), M(22, -1), M(6)}},
        {"PINY2 to POUTY2", tw(1, 0), 0, 17, 8, 1, {T(ROUTING, 17, 8)}},
        {"PINX to OUT2 of a route kind", tw(0, 0, 0, 28, 0), 0, 15, 2, 1, {M(2)}},
        // multiplier slices
        {"multiplier with input correction", tw(17, 0), bits({4}), 3, 1, 1, {T(MULT, 3, 1), M(17)}},
        {"multiplier POUTY1 only from PINY1", tw(17, 0), 0, 3, 7, 0, {}},
        {"multiplier POUTY1 from PINY1", tw(17, 0), 0, 16, 7, 1, {T(MULT, 16, 7)}},
        {"multiplier COUTY1 not from IN8", tw(17, 0), 0, 8, 4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value that no row expects, so a code left unwritten shows up as a failure.
        int32_t code = -1;
        Lib_fpga::Tdel_rec d;
        // Stands for a count the caller already holds; kpe_delay may fill the rest of the record
        // but not this.
        d.cnt = 7;
        // The pins come first, then the type and configuration words. Nothing but the order tells
        // these integers apart.
        Fpga_sdf::kpe_delay(c.in, c.out, c.type, c.route, code, d);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(d.cnt, 7);
        EXPECT_EQ(d.con_type, Lib_fpga::el_KPE);
        EXPECT_EQ(d.conf_mux, -1);
        // The second condition catches the row with code 1 and no terms, whose value and name must
        // stay as empty as those of an absent arc.
        if (c.code == 0 || c.terms.empty()) {
            EXPECT_EQ(d.val, Lib_fpga::T_delay{});
            EXPECT_TRUE(d.name.empty());
            continue;
        }
        // Compares the whole delay value with the signed sum, so a correction that is missing,
        // doubled or of the wrong sign fails here.
        EXPECT_EQ(d.val, TestSupport::sum_of(c.terms));
        std::string name = c.terms[0].e->name.str();
        // A prefix need not be five characters long: C_OR is four, so the name ends up one
        // character shorter than the entry's, while C_MUX keeps its length.
        if (!c.prefix.empty()) name = (c.prefix + name.substr(5)).substr(0, 20);
        EXPECT_EQ(d.name.str(), name);
    }
}

// An empty name makes kpe_delay stop after the table entry. The same arc with its label is the row
// "flip-flop data corrected", which has the same code 31 but also takes off correction 18 and adds
// 5.
TEST_F(KpeDelay, UnlabelledEntryReturnsItsCodeWithoutCorrections) {
    // The name is cleared in a private copy, because the tagged data is shared with the other
    // tests and with db().
    auto data = std::make_shared<Lib_fpga::Tdel_all_rec>(db());
    data->KPE_del_tile_arr[ARBLUT][5][1].name.set("");
    // Replaces what SetUp installed; TearDown drops it again with the rest of the state.
    Lib_fpga::state.Pdel_file = data;
    int32_t code = 0;
    Lib_fpga::Tdel_rec d;
    Fpga_sdf::kpe_delay(5, 1, tw(1, 1), 0, code, d);
    EXPECT_EQ(code, 31);
    // The expected value comes from the untouched data, so this also shows that clearing the name
    // left the delay itself as it was.
    EXPECT_EQ(d.val, db().KPE_del_tile_arr[ARBLUT][5][1].val);
    EXPECT_TRUE(d.name.empty());
}

// Uses no fixture, since the mapping is called without a data base installed. The last two rows
// show that an input with no entry, 0 included, gives -1 and not a neighbour's index.
TEST(TransDir, Table) {
    const std::pair<int, int> rows[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {12, 4}, {34, 5}, {7, 6}, {8, 7}, {5, -1}, {0, -1}};
    for (auto [in, out] : rows) EXPECT_EQ(Fpga_sdf::trans_dir(in), out) << in;
}

}  // namespace
