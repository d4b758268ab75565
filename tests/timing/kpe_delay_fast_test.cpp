// Arc delays of the parts of a logic cell in the fast-simulation form: which
// entries of the data base an arc of a part takes, and its code.
#include <gtest/gtest.h>

#include "tagged_delays.h"
#include "timing/fpga_sdf.h"

namespace {

using Lib_fpga::TKPE_func;
using TestSupport::Term;
using enum Lib_fpga::TKPE_func;

// kpe_delay_fast takes no data base argument, so the tagged records must sit in Lib_fpga::state
// before a test calls it. The reset afterwards keeps them from reaching the next test.
struct KpeDelayFast : ::testing::Test {
    void SetUp() override { Lib_fpga::state.Pdel_file = TestSupport::tagged_delay_data(); }
    void TearDown() override { Lib_fpga::reset(); }
};

// T, M and E store the address of an entry, not a copy. The expected terms therefore hold only
// while tagged_delay_data() keeps the same object alive from call to call.
const Lib_fpga::Tdel_all_rec& db() { return *TestSupport::tagged_delay_data(); }
// Indices run function, input pin, output pin, so T(ARBLUT, 5, 1) is the lookup entry from pin 5
// to output 1.
Term T(TKPE_func f, int i, int o, int sign = 1) { return {sign, &db().KPE_del_tile_arr[f][i][o]}; }
// A sign of -1 takes the correction off. The row "LUT into flip-flop 1" thus expects the ARBLUT
// entry 5 to 1, less correction 18, plus correction 5.
Term M(int k, int sign = 1) { return {sign, &db().del_KPE_timing_mod[k]}; }
// Wraps records that lie outside the two tables, such as the clock-to-output one. They are added
// and never subtracted.
Term E(const Lib_fpga::Tdel_rec& r) { return {1, &r}; }

// type word: kinds of both halves, output mode, bit 29
int32_t tw(uint32_t c1, uint32_t s1, uint32_t co = 0, uint32_t c2 = 0, uint32_t s2 = 0, bool b29 = false) {
    // Bits 30 and 31 are set in each word built here. tw(1, 1) gives 0xC0000041, and tw(0, 0, 0,
    // 1, 3) gives 0xC0C10000. Nothing is masked: a kind above 63 or an output mode above 15 would
    // spill into the next field.
    return static_cast<int32_t>(0xC0000000u | c1 | (s1 << 6) | (co << 12) | (c2 << 16) | (s2 << 22) | (b29 ? 1u << 29 : 0));
}
uint64_t bits(std::initializer_list<int> b) {
    // The one has to be 64 bits wide before the shift, because the rows use bits up to 53 and
    // shifting a plain int that far is undefined. bits({36, 38}) gives 0x5000000000, and naming a
    // bit twice changes nothing.
    uint64_t r = 0;
    for (int n : b) r |= uint64_t{1} << n;
    return r;
}

// One arc and what it must yield. A row with code 0 expects a default value and an empty name, so
// its terms stay empty.
struct Case {
    const char* what;
    // Parts 1 to 6 have rows with arcs. Parts 0 and 7 appear only to show that a number outside
    // that range gives code 0.
    int part;
    int32_t type;
    uint64_t route;
    int in, out;
    int code;
    std::vector<Term> terms;  // first term names the result
    std::string prefix = {};  // carry kind put before the name
};

// Takes the arguments in the order of the Case fields and reorders them for kpe_delay_fast, which
// wants the pins ahead of the type and configuration words. They are all integers, so a swapped
// pair would still compile.
std::pair<int32_t, Lib_fpga::Tdel_rec> arc(int part, int32_t type, uint64_t route, int in, int out) {
    // No row expects -1, so a call that forgets to write the code fails even where 0 is wanted.
    int32_t code = -1;
    Lib_fpga::Tdel_rec d;
    // A marker that the call must leave alone; the table test checks that 7 is still there.
    d.cnt = 7;
    Fpga_sdf::kpe_delay_fast(part, in, out, type, route, code, d);
    return {code, d};
}

// Data arcs into a register carry codes 200 above those of kpe_delay: 231 against 31 for flip-flop
// 1, 242 against 42 for latch 2. Clock arcs differ as well. Here they give code 1 and add a
// correction and the clock-to-output record, where kpe_delay returns the SEQ entry alone with a
// code such as 12 or 21.
TEST_F(KpeDelayFast, EntriesAndCodesByPart) {
    const auto& cp_q = db().del_KPE_CP_Q;
    const auto& d_q = db().del_KPE_D_Q;
    // Rows that add this record still take their name from the M entry, because that one is listed
    // first.
    const auto& zero = db().del_rec_0;
    // Neighbouring rows often differ in one bit to pin down its effect. With bits 48, 42 and 45
    // set, CINY1 reaches COUTX. Adding bit 47 removes that arc, and CINY2 has it instead.
    const Case cases[] = {
        // combinational parts: data codes of the register behind them
        {"plain LUT half 1", 1, tw(1, 0), 0, 5, 1, 1, {T(ARBLUT, 5, 1)}},
        {"LUT into flip-flop 1", 1, tw(1, 1), 0, 5, 1, 231, {T(ARBLUT, 5, 1), M(18, -1), M(5)}},
        {"LUT into latch 1", 1, tw(1, 3), 0, 5, 1, 241, {T(ARBLUT, 5, 1), M(18, -1), M(9)}},
        {"LUT into flip-flop 2", 4, tw(0, 0, 0, 1, 1), 0, 1, 2, 232, {T(ARBLUT, 1, 2), M(22, -1), M(6)}},
        {"LUT into latch 2", 4, tw(0, 0, 0, 1, 3), 0, 1, 2, 242, {T(ARBLUT, 1, 2), M(22, -1), M(10)}},
        // bit 7 swaps the data correction but leaves the combinational output part
        {"flip-flop 2 with bit 7", 4, tw(0, 0, 0, 1, 1), bits({7}), 1, 2, 232, {T(ARBLUT, 1, 2), M(22, -1), M(7)}},
        {"latch 2 with bit 7", 4, tw(0, 0, 0, 1, 5), bits({7}), 1, 2, 242, {T(ARBLUT, 1, 2), M(22, -1), M(11)}},
        {"flip-flop 1 with bit 7: no data correction", 1, tw(1, 1), bits({7}), 5, 1, 231, {T(ARBLUT, 5, 1), M(18, -1)}},
        {"inputs 1-4 never reach OUT1", 1, tw(1, 0, 0, 1, 0), 0, 2, 1, 0, {}},
        {"inputs 5-8 never reach OUT2", 4, tw(1, 0, 0, 1, 0), 0, 6, 2, 0, {}},
        {"double adder of half 1 to COUTX", 1, tw(14, 0), 0, 6, 3, 1, {T(ADDF2Y1, 6, 3)}},
        {"carry kind prefixes its name", 1, tw(22, 0), 0, 5, 1, 1, {T(ADDF2Y1, 5, 1)}, "C_MUX"},
        {"COUTX computed on OUT1", 1, tw(1, 0), bits({48}), 5, 3, 1, {T(ARBLUT, 5, 1), M(18, -1), M(23)}},
        // input redirections of the parts
        {"CINX to COUTX selected directly", 1, tw(13, 0), 0, 12, 3, 1, {T(ROUTING, 12, 3)}},
        {"CINX without its rules: no arc", 1, tw(13, 0), 0, 12, 1, 0, {}},
        {"CINX onto IN4", 4, tw(0, 0, 0, 1, 0), bits({33}), 12, 2, 1, {T(ARBLUT, 4, 2), M(2)}},
        {"CINY1 onto IN8 for any output", 1, tw(14, 0), bits({36, 38}), 13, 3, 1, {T(ADDF2Y1, 8, 3), M(4)}},
        {"PINY1 without redirection: no M(17)", 1, tw(1, 0), 0, 16, 1, 0, {}},
        {"PINY1 onto IN6", 1, tw(1, 0), bits({32, 34}), 16, 1, 1, {T(ARBLUT, 6, 1), M(1)}},
        {"PINX to OUT2 of a route kind", 4, tw(0, 0, 0, 28, 0), 0, 15, 2, 1, {M(2)}},
        {"CINY1 into a register keeps code 1", 1, tw(13, 1), bits({36}), 13, 1, 1, {T(ADDF2Y1, 13, 1), M(18, -1)}},
        {"CINY1 function 7, bit 41", 1, tw(1, 0), bits({36, 37, 38, 41}), 13, 1, 1, {T(ADDF2X, 13, 1)}},
        // type-word bit 29
        {"bit-29 adder COUTY1 counted once", 1, tw(13, 0, 0, 0, 0, true), 0, 3, 4, 1, {T(ADDF2Y1, 3, 4)}},
        {"bit-29 CAT COUTY1 alone", 1, tw(26, 0, 0, 0, 0, true), 0, 2, 4, 1, {T(ARBLUT, 2, 4)}},
        {"bit-29 multiplier kind COUTY1 through OUT2", 1, tw(18, 0, 0, 0, 0, true), 0, 2, 4, 1,
         {T(ARBLUT, 2, 2), M(22, -1), M(32)}},
        {"bit-29 register data", 1, tw(1, 1, 0, 0, 0, true), 0, 2, 1, 231, {T(ARBLUT, 2, 1), M(18, -1), M(5)}},
        {"multiplier slice", 1, tw(17, 0), bits({4}), 3, 1, 1, {T(MULT, 3, 1), M(17)}},
        // storage parts: register arcs run on through clock-to-output
        {"flip-flop clock", 2, tw(1, 1), 0, 9, 1, 1, {T(SEQ, 9, 1), M(15), E(cp_q)}},
        {"clock with a latch in register 2", 2, tw(1, 1, 0, 1, 3), 0, 9, 1, 1, {T(SEQ, 9, 3), M(15), E(cp_q)}},
        {"clock of register 2", 5, tw(0, 0, 0, 1, 1), 0, 9, 2, 1, {T(SEQ, 9, 2), M(19), E(cp_q)}},
        {"set/reset of a DRS", 2, tw(1, 4), 0, 11, 1, 1, {T(SEQ, 11, 1), M(15), E(cp_q)}},
        {"MX8 clock without a register", 2, tw(11, 0), 0, 9, 1, 1, {T(MX8, 9, 1), M(15), E(cp_q)}},
        {"enable of a register: none", 2, tw(1, 1), 0, 10, 1, 0, {}},
        {"CINY2 with bit 22", 5, tw(0, 0, 0, 1, 1), bits({22}), 14, 2, 1, {T(SEQ, 14, 2), M(19), E(cp_q)}},
        {"CINY2 without bit 22", 5, tw(0, 0, 0, 1, 1), 0, 14, 2, 0, {}},
        {"PINY2 never", 2, tw(1, 1), bits({23}), 17, 1, 0, {}},
        {"RAM_I none", 2, tw(1, 31), 0, 18, 1, 0, {}},
        {"CP_O of part 2", 2, tw(1, 1), 0, 20, 1, 1, {M(17)}},
        {"CP_O of part 5", 5, tw(0, 0, 0, 1, 1), 0, 21, 2, 1, {M(21)}},
        {"latch D_IN", 2, tw(1, 3), 0, 22, 1, 1, {E(d_q)}},
        {"latch D_IN of part 5", 5, tw(0, 0, 0, 1, 5), 0, 23, 2, 1, {E(d_q)}},
        {"flip-flop D_IN: none", 2, tw(1, 1), 0, 22, 1, 0, {}},
        {"bridge through MX8", 5, tw(1, 0, 0, 0, 26), 0, 3, 2, 1, {T(MX8, 3, 2)}},
        {"bridge CP_O: none", 5, tw(1, 0, 0, 0, 26), 0, 21, 2, 0, {}},
        {"bridge D_IN: none", 5, tw(1, 0, 0, 0, 26), 0, 23, 2, 0, {}},
        // output stage
        {"COMB1", 3, tw(1, 0, 5, 1, 0), 0, 24, 1, 1, {M(39)}},
        {"COMB2", 3, tw(1, 0, 5, 1, 0), 0, 25, 1, 1, {M(40)}},
        {"output stage of an empty half 1", 3, tw(0, 0, 5, 1, 0), 0, 25, 1, 0, {}},
        {"other input of the output stage", 3, tw(1, 0, 5, 1, 0), 0, 9, 1, 0, {}},
        // carry and propagate lines
        {"CINX to COUTX", 6, tw(1, 0), 0, 12, 3, 1, {T(ROUTING, 12, 3)}},
        {"CINX to COUTY1 needs 49, 43, 45", 6, tw(1, 0), bits({49, 43}), 12, 4, 0, {}},
        {"CINX to COUTY1", 6, tw(1, 0), bits({49, 43, 45}), 12, 4, 1, {T(ROUTING, 12, 4)}},
        {"CINY1 to COUTX", 6, tw(1, 0), bits({48, 42, 45}), 13, 3, 1, {T(ROUTING, 13, 3)}},
        {"CINY1 to COUTX blocked by 47", 6, tw(1, 0), bits({48, 42, 45, 47}), 13, 3, 0, {}},
        {"CINY2 to COUTX with 47", 6, tw(1, 0), bits({48, 42, 45, 47}), 14, 3, 1, {T(ROUTING, 14, 3)}},
        {"PINY2 to POUTY2", 6, tw(1, 0), 0, 17, 8, 1, {T(ROUTING, 17, 8)}},
        {"PINY1 to POUTX", 6, tw(1, 0), bits({51, 42, 46}), 16, 6, 1, {T(ROUTING, 16, 6)}},
        {"OUT1 to COUTX", 6, tw(1, 0), bits({48}), 26, 3, 1, {M(23), E(zero)}},
        {"split COUTX, select clear", 6, tw(1, 0), bits({48, 45}), 26, 3, 1, {M(31)}},
        {"split COUTX, select set", 6, tw(1, 0), bits({48, 45, 42}), 26, 3, 0, {}},
        {"COUTY2 unused", 6, tw(1, 0), 0, 27, 5, 0, {}},
        {"POUTY2", 6, tw(1, 0), bits({53}), 28, 8, 1, {M(28), E(zero)}},
        {"RAM_O1", 6, tw(1, 0), 0, 26, 9, 1, {M(29), E(zero)}},
        {"RAM_O2", 6, tw(1, 0), 0, 27, 10, 1, {M(30), E(zero)}},
        // no such part
        {"part 0", 0, tw(1, 1), 0, 5, 1, 0, {}},
        {"part 7", 7, tw(1, 1), 0, 5, 1, 0, {}},
        {"configuration pin", 6, tw(1, 0), 0, 29, 3, 0, {}},
    };
    for (const Case& c : cases) {
        // Puts the row's label into each failure message, since all rows share the same checks.
        SCOPED_TRACE(c.what);
        const auto [code, d] = arc(c.part, c.type, c.route, c.in, c.out);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(d.cnt, 7);
        // The type and conf_mux are checked ahead of the early exit below, so they must be set
        // even when there is no arc.
        EXPECT_EQ(d.con_type, Lib_fpga::el_KPE);
        EXPECT_EQ(d.conf_mux, -1);
        if (c.code == 0 || c.terms.empty()) {
            // An absent arc must leave no partial sum and no name behind, even if the search had
            // already looked at some entries.
            EXPECT_EQ(d.val, Lib_fpga::T_delay{});
            EXPECT_TRUE(d.name.empty());
            continue;
        }
        EXPECT_EQ(d.val, TestSupport::sum_of(c.terms));
        // Only the first term gives the name; corrections change the value but not the label.
        std::string name = c.terms[0].e->name.str();
        // The prefix replaces the first five characters of the entry's name, and the result is cut
        // to 20. substr(5) throws on a name shorter than five characters, so prefixed rows need an
        // entry with a longer one.
        if (!c.prefix.empty()) name = (c.prefix + name.substr(5)).substr(0, 20);
        EXPECT_EQ(d.name.str(), name);
    }
}

// The three links into the carry part give one entry per output, whatever
// the configuration.
TEST_F(KpeDelayFast, CarryPartLinksAgree) {
    // The four words cover no bits at all, the redirections without bits 45 and 46, those two bits
    // alone, and everything together. Outputs 3 to 10 run from COUTX to RAM_O2.
    for (uint64_t route : {uint64_t{0}, bits({48, 49, 43, 50, 51, 52, 53}), bits({45, 46}), bits({48, 49, 50, 45, 51, 52, 53, 46})})
        for (int out = 3; out <= 10; ++out) {
            // Input 26 is the reference for 27 and 28. Agreement alone does not prove the values
            // right; the rows of the table test pin those.
            const auto a = arc(6, tw(1, 0, 5, 1, 0), route, 26, out);
            for (int in : {27, 28}) {
                const auto b = arc(6, tw(1, 0, 5, 1, 0), route, in, out);
                // Absent arcs are compared too, so all three inputs must also agree on where there
                // is none.
                EXPECT_EQ(a.first, b.first) << in << " " << out;
                EXPECT_EQ(a.second.val, b.second.val) << in << " " << out;
                EXPECT_EQ(a.second.name.str(), b.second.name.str()) << in << " " << out;
            }
        }
}

}  // namespace
