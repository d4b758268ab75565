/*
 * Checks the steps that bring generic library cells into the form the reduction works on: supply
 * cells become constants, second outputs become inverted first outputs, and inverting cells become
 * table codes with the inversion moved onto references. Each test builds its own netlist and calls
 * one step directly, so the tests do not depend on each other's order. Results are compared as raw
 * netline words; where a step rewires a working netlist, invariant() and equiv() also check that
 * the structure holds and the function is kept.
 */
#include <gtest/gtest.h>

#include "common/console.h"
#include "reduce/reduce_fixture.h"
#include "support/shape.h"

namespace {

using namespace TestReduce;

struct PowerTest : ReduceTest {};

TEST_F(PowerTest, PowerSinksGetConstantsAndInvertedOnesTheOther) {
    // 1 POWER; 2 AN3 reads GND, VDD and VDD inverted; 3 OR2 reads GND inverted and a port.
    build({{1, {generic("POWER"), 0, 2}}, {2, {generic("AN3"), 3, 1}}, {3, {generic("OR2"), 2, 1}},
           {10, in_port()}, {11, out_port()}, {12, out_port()}},
          {{1, 1, 2, 1}, {1, 2, 2, 2}, {1, 2, 2, 3, true}, {1, 1, 3, 1, true}, {10, 1, 3, 2}, {2, 1, 11, 1},
           {3, 1, 12, 1}},
          10);
    int32_t count = 0;
    int32_t spare = 0;
    Reduce::Delete_Power(net(), count, spare);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(freed(1));
    // Output 1 of POWER is worth 0 and output 2 is worth 1, and an inverted connection takes the
    // other constant. The three inputs of AN3 therefore become 0, 1 and, for the inverted second
    // output, 0.
    EXPECT_EQ(inputs(2), (std::vector<int32_t>{C0, C1, C0}));
    EXPECT_EQ(inputs(3), (std::vector<int32_t>{C1, ref(10)}));
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(equiv(), "");
}

TEST_F(PowerTest, SecondOutputBecomesInvertedFirstOutput) {
    // 1 D with QB to two gates; 4 D whose QB drives nothing.
    build({{1, {generic("D"), 2, 2}}, {2, {generic("AN2"), 2, 1}}, {3, {generic("OR2"), 2, 1}},
           {4, {generic("D"), 2, 2}}, {10, in_port()}, {11, in_port()}, {12, out_port()}, {13, out_port()},
           {14, out_port()}},
          {{10, 1, 1, 1}, {11, 1, 1, 2}, {1, 2, 2, 1}, {1, 2, 3, 2, true}, {1, 1, 2, 2}, {10, 1, 3, 1},
           {10, 1, 4, 1}, {11, 1, 4, 2}, {2, 1, 12, 1}, {3, 1, 13, 1}, {4, 1, 14, 1}},
          10);
    Newnet::state.quiet = false;
    Console::Capture cap;
    int32_t count = 0;
    Reduce::Delete_2_Output(net(), count);
    EXPECT_EQ(count, 1);  // 4's empty QB group goes without counting
    EXPECT_EQ(Newnet::Cnt_out(&nl(1)), 1);
    EXPECT_EQ(Newnet::Cnt_out(&nl(4)), 1);
    EXPECT_EQ(nl(2)[1], ref(1, 1, true));
    EXPECT_EQ(nl(3)[2], ref(1, 1));
    EXPECT_EQ(cap.text(), "Component D       net 1 second output deleted.\n");
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(equiv(), "");
}

TEST_F(PowerTest, GenericCellsMapOntoTheTableWithInversionsMoved) {
    // NA3 (1) feeds 5 plain and 6 inverted; then DN, AN2, DSN, OR2, EXN, NO2, DXLT and D2 in a chain.
    build({{1, {generic("NA3"), 3, 1}}, {2, {generic("DN"), 2, 1}}, {3, {generic("AN2"), 2, 1}},
           {4, {generic("DSN"), 3, 1}}, {5, {generic("OR2"), 2, 1}}, {6, {generic("EXN"), 2, 1}},
           {7, {generic("NO2"), 2, 1}}, {8, {generic("DXLT"), 2, 1}}, {9, {generic("D2"), 2, 1}},
           {20, in_port()}, {21, in_port()}, {22, in_port()}, {23, out_port()}, {24, out_port()}, {25, out_port()},
           {26, out_port()}, {27, out_port()}, {28, out_port()}, {29, out_port()}},
          {{20, 1, 1, 1}, {21, 1, 1, 2}, {22, 1, 1, 3}, {1, 1, 5, 1}, {1, 1, 6, 1, true}, {20, 1, 5, 2},
           {21, 1, 6, 2}, {5, 1, 2, 1}, {22, 1, 2, 2}, {2, 1, 3, 1}, {20, 1, 3, 2}, {3, 1, 4, 1}, {21, 1, 4, 2},
           {22, 1, 4, 3}, {4, 1, 7, 1}, {6, 1, 7, 2}, {7, 1, 8, 1}, {21, 1, 8, 2}, {8, 1, 9, 1}, {20, 1, 9, 2},
           {9, 1, 23, 1}, {4, 1, 24, 1}, {6, 1, 25, 1}, {7, 1, 26, 1}, {8, 1, 27, 1}, {3, 1, 28, 1},
           {5, 1, 29, 1}},
          20);
    Newnet::state.quiet = false;
    Console::Capture cap;
    int32_t count = 0;
    Reduce::Replace_Inverted_and_NameTab(net(), count);
    EXPECT_EQ(count, 6);  // NA3, DN, DSN, EXN, NO2, DXLT; not AN2, OR2, D2
    // Inverting and plain cells share a code once the inversion has left the cell: NA3 and AN2
    // both become 2, DN and D2 both 7. The trailing digit does not matter either.
    const std::vector<std::pair<int32_t, int32_t>> codes{{1, 2}, {2, 7}, {3, 2}, {4, 4}, {5, 1},
                                                          {6, 3}, {7, 1}, {8, 8}, {9, 7}};
    for (auto [L, code] : codes) EXPECT_EQ(type(L), prim(code)) << "line " << L;
    EXPECT_EQ(nl(5)[1], ref(1, 1, true));  // NA3's sinks read the AND inverted
    EXPECT_EQ(nl(6)[1], ref(1, 1));
    // For DN and DXLT the inversion sits on an input, so it is the cell's own second reference
    // that toggles and not its sinks.
    EXPECT_EQ(nl(2)[2], ref(22, 1, true));  // DN's clock
    EXPECT_EQ(nl(8)[2], ref(21, 1, true));  // DXLT's gate
    EXPECT_TRUE(TestSupport::matches_shape(cap.text().substr(0, cap.text().find('\n')),
                                           "Component NA3     net 1 output inverted."));
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(equiv(), "");
}

TEST_F(PowerTest, NamesKeepTheirDigitsOnlyWithL2AndUnlistedCellsStayGeneric) {
    build({{1, {generic("L2T4"), 4, 1}}, {2, {generic("JK"), 3, 1}}, {3, {generic("DS4T1"), 6, 1}},
           {4, {generic("FPGA_RAM"), 0, 1}}, {10, out_port()}},
          {}, 10);
    int32_t count = 0;
    Reduce::Replace_Inverted_and_NameTab(net(), count);
    // L2T4 is looked up with its digits, whereas DS4T1 further down is found without its last one.
    EXPECT_EQ(type(1), prim(31));
    EXPECT_EQ(type(2), generic("JK"));
    EXPECT_EQ(type(3), prim(6));  // DS4T lists Y but carries no inversion flag
    EXPECT_EQ(type(4), prim(18));
    // The count covers moved inversions, not mapped cells: three of these four lines got a new
    // type word and it still stays 0.
    EXPECT_EQ(count, 0);
}

TEST_F(PowerTest, TheMappingLabelsTheElementRecords) {
    build({{1, {generic("AN2"), 2, 1}}, {2, {generic("FPGA_RAM"), 0, 1}}, {3, {generic("KV_PLL"), 0, 1}},
           {4, {generic("JK"), 3, 1}}, {10, out_port()}},
          {}, 10);
    // The element records must exist before the mapping runs, because it writes special_comp into
    // them.
    create_model_and_record(1);
    int32_t count = 0;
    Reduce::Replace_Inverted_and_NameTab(net(), count);
    EXPECT_EQ(record(1).special_comp, 0);
    EXPECT_EQ(record(2).special_comp, 1);
    EXPECT_EQ(record(3).special_comp, 2);
    EXPECT_EQ(record(4).special_comp, -1);  // JK stays generic and unlabelled
}

TEST_F(PowerTest, SearchTablesFindsPinsOfGenericRows) {
    // The upper 16 bits of a generic type word hold the cell's table row.
    const int32_t row = generic("DN") >> 16;
    int32_t pos = -1;
    Reduce::SearchTables(row, "CKB", pos);
    // Pins are counted from 1 and the count runs on past the inputs: DN has two, CKB being the
    // second, and QB comes fourth.
    EXPECT_EQ(pos, 2);
    Reduce::SearchTables(row, "QB", pos);
    EXPECT_EQ(pos, 4);
    Reduce::SearchTables(row, "ckb", pos);
    // The name is matched case-sensitively, and a miss writes 0 instead of leaving the 4 of the
    // previous search.
    EXPECT_EQ(pos, 0);
}

TEST_F(PowerTest, DeMorganKeepsTheFunction) {
    // 1 OR(a, not b), 2 AN(a, 1), 3 EXO(a, b), 4 DS4 line: each to a port, 1 also inverted to an AND.
    build({{1, {OR, 2, 1}}, {2, {AN, 2, 1}}, {3, {EXO, 2, 1}}, {4, {AN, 2, 1}}, {5, {DS4, 6, 1}},
           {10, in_port()}, {11, in_port()}, {12, out_port()}, {13, out_port()}, {14, out_port()},
           {15, out_port()}, {16, out_port()}},
          {{10, 1, 1, 1}, {11, 1, 1, 2, true}, {10, 1, 2, 1}, {0, 1, 2, 2}, {10, 1, 3, 1}, {11, 1, 3, 2},
           {1, 1, 4, 1, true}, {11, 1, 4, 2}, {10, 1, 5, 1}, {11, 1, 5, 2}, {10, 1, 5, 3}, {11, 1, 5, 4},
           {10, 1, 5, 5}, {11, 1, 5, 6}, {1, 1, 12, 1}, {2, 1, 13, 1}, {3, 1, 14, 1}, {4, 1, 15, 1},
           {5, 1, 16, 1}},
          10);
    EXPECT_TRUE(Reduce::Invert_deMorgan(net(), nl(1)));
    EXPECT_EQ(type(1), AN);
    EXPECT_EQ(inputs(1), (std::vector<int32_t>{ref(10, 1, true), ref(11, 1)}));
    EXPECT_TRUE(Reduce::Invert_deMorgan(net(), nl(2)));
    EXPECT_EQ(type(2), OR);
    // Constants toggle like references, so the 1 that was neutral for the AND becomes the 0 that
    // is neutral for the OR.
    EXPECT_EQ(inputs(2), (std::vector<int32_t>{ref(10, 1, true), C0}));
    EXPECT_TRUE(Reduce::Invert_deMorgan(net(), nl(3)));
    EXPECT_EQ(type(3), EXO);
    // XOR has no dual type to switch to. Toggling one input already inverts the result, so the
    // second input stays as it was; toggling both would cancel out.
    EXPECT_EQ(inputs(3), (std::vector<int32_t>{ref(10, 1, true), ref(11, 1)}));
    EXPECT_EQ(nl(14)[1], ref(3, 1, true));
    // A copy taken before the call, to show that a refused line comes back word for word the same.
    const Tnetline mux = nl(5);
    EXPECT_FALSE(Reduce::Invert_deMorgan(net(), nl(5)));
    EXPECT_EQ(nl(5), mux);
    EXPECT_EQ(invariant(), "");
    EXPECT_EQ(equiv(), "");
}

// An open input reads 0: inverted it is the constant 1, not an inverted
// reference to no line (which no later step can follow).
TEST_F(PowerTest, InvertInputsTogglesConstantsAndReadsOpenInputsAsZero) {
    // Word 0 is the input count and the next three words are the inputs: a constant 0, an open
    // input and a plain reference. The words after them are not inputs and must come back
    // unchanged.
    Tnetline line{3, C0, 0, ref(4), 9 * 512, OR, -4};
    Reduce::Invert_Inputs(line);
    EXPECT_EQ(line, (Tnetline{3, C1, C1, ref(4, 1, true), 9 * 512, OR, -4}));
}

}  // namespace
