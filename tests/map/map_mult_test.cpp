// Multipliers as KPE arrays: operand trimming, the array's structure (checked
// by the structure checker), the product's function (the evaluator against
// the multiplier cell before mapping), and the logic pulled into the array.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "support/netlist_equiv.h"
#include "support/run_tarnu.h"

namespace {

using namespace TestMap;

struct MapMult : MapTest {
    // A multiplier of na x nb signed port bits, sign-extended to the cell's
    // 100 inputs (or with top_zero, filled with constant 0 above the ports);
    // product bits 0 .. np - 1 leave as ports p[k].
    struct Operands {
        std::vector<Src> a, b;
    };
    static std::vector<Src> extend(const std::vector<Src>& bits, bool top_zero) {
        std::vector<Src> pins(100);
        // The cell lists the highest bit first: bit k goes to pin 99 - k. With 18 port bits, bit 0
        // is on pin 99, bit 17 on pin 82, and pins 0 to 81 repeat bit 17. Without top_zero the
        // list must not be empty, because its last entry is the sign.
        for (size_t k = 0; k < 100; ++k) pins[99 - k] = k < bits.size() ? bits[k] : top_zero ? zero : bits.back();
        return pins;
    }
    static Src mult(Design& d, const std::vector<Src>& a, const std::vector<Src>& b, bool top_zero = false) {
        std::vector<Src> in = extend(a, top_zero);
        const auto bb = extend(b, top_zero);
        // The 100 pins of A come first, the 100 of B follow, and the cell has 200 outputs for the
        // product.
        in.insert(in.end(), bb.begin(), bb.end());
        return d.prim(Lib_fpga::rr_MULT, in, 200);
    }
    static std::vector<Src> ports(Design& d, const std::string& name, int n) {
        std::vector<Src> v;
        // Element k of the result is bit k, lowest first, which is the order extend() expects.
        for (int k = 0; k < n; ++k) v.push_back(d.input(name + "[" + std::to_string(k) + "]"));
        return v;
    }
    static void products(Design& d, const Src& m, int np, const std::string& name = "p") {
        // Outputs count from 1 with the highest product bit first, so bit 0 is output 200 and bit
        // k is output 200 - k.
        for (int k = 0; k < np; ++k) d.output(name + "[" + std::to_string(k) + "]", m.out(200 - k));
    }
    void map_array() {
        Console::Capture cap;
        // finish() follows the array step at once, so tests using this helper see the finished
        // netlist, not the state between the two.
        mapper->map_mult();
        finish();
    }
    // Records count from 1. Entry 0 is no multiplier; its netindex holds the number of records.
    // at() throws if a test asks for a record that was not made.
    const Fpga_generic::Tmult_rec& record(int i) { return model->mults.at(static_cast<size_t>(i)); }
};

TEST_F(MapMult, EighteenByEighteenBecomesItsArrayAndMultiplies) {
    Design d;
    const Src m = mult(d, ports(d, "a", 18), ports(d, "b", 18));
    products(d, m, 40);  // the bits above 35 repeat the sign
    build(d);
    // The multiplier is the only cell, and cells are numbered before ports.
    const int32_t line = 1;
    map_array();
    ASSERT_EQ(model->mults[0].netindex, 1);
    const auto& r = record(1);
    EXPECT_EQ(r.netindex, line);
    EXPECT_TRUE(freed(line));
    EXPECT_EQ(rec(line).special_comp, 10);
    EXPECT_EQ(rec(line).area, 0);
    EXPECT_EQ(r.a_size, 18);
    EXPECT_EQ(r.b_size, 18);
    // The array grows by one step for two operand bits: (18 + 1) / 2 + 6 = 15 for A and (18 + 1) /
    // 2 + 2 = 11 for B, in integer division.
    EXPECT_EQ(r.a_KPE_size, 15);
    EXPECT_EQ(r.b_KPE_size, 11);
    EXPECT_EQ(r.mult_KPEs[0][0], 25);
    int count = 0;
    // Indices are column, then row, both from 1; row and column 0 hold no elements. An entry of 0
    // is a position without an element, so just the positive ones are counted.
    for (size_t j = 1; j < r.mult_KPEs.size(); ++j)
        for (size_t k = 1; k < r.mult_KPEs[j].size(); ++k) count += r.mult_KPEs[j][k] > 0 ? 1 : 0;
    EXPECT_EQ(count, 161);
    EXPECT_FALSE(r.b_extended);
    EXPECT_EQ(r.add_col, 0);
    // bits 18 and 19 of A repeat bit 17 on the last row-1 element
    const int32_t last = r.mult_KPEs[15][1];
    EXPECT_EQ(inputs(last)[4], inputs(last)[0]);
    EXPECT_EQ(Fpga_utils::line(inputs(last)[0]), port("a[17]"));
    // product bit 0 leaves column 6, row 2; bit 35 column 23, row 11, and the higher bits join it
    EXPECT_EQ(Fpga_utils::line(nl(port("p[0]"))[1]), r.mult_KPEs[6][2]);
    EXPECT_EQ(nl(port("p[35]"))[1], r.mult_KPEs[23][11] * 512 + 2);
    // A signed 18 x 18 product fits in 36 bits, so bits 36 to 39 equal bit 35 and share its
    // output, line * 512 + 2.
    for (int k = 36; k < 40; ++k) EXPECT_EQ(nl(port("p[" + std::to_string(k) + "]"))[1], r.mult_KPEs[23][11] * 512 + 2) << k;
    expect_mapped_correctly("", 300);
}

TEST_F(MapMult, SmallAndUnevenOperandsMultiplySigned) {
    // The pairs cover odd and even widths, A wider than B and the reverse, and the smallest size
    // of 2 x 2.
    for (auto [na, nb] : {std::pair{7, 5}, std::pair{17, 3}, std::pair{2, 2}, std::pair{3, 18}}) {
        SCOPED_TRACE(std::to_string(na) + " x " + std::to_string(nb));
        Design d;
        const Src m = mult(d, ports(d, "a", na), ports(d, "b", nb));
        // One bit more than the full product is brought out, so that the repeated sign is checked
        // too: for 7 x 5 bits 0 to 12 are read, and bit 12 must equal bit 11.
        products(d, m, na + nb + 1);
        build(d);
        map_array();
        EXPECT_EQ(record(1).a_size, na);
        EXPECT_EQ(record(1).b_size, nb);
        expect_mapped_correctly("", 300);
        next_case();
    }
}

TEST_F(MapMult, TrimmingKeepsOneConstantBitAndNeverGoesBelowTwo) {
    struct Case {
        int na, nb;
        bool top_zero, same_b;
        int a_size, b_size;
    };
    // With zeros above 18 port bits one constant 0 has to stay as the sign, which makes 19;
    // without it an operand with bit 17 set would turn negative. An operand that is a single
    // repeated bit is kept at two bits.
    for (const Case c : {Case{18, 18, true, false, 19, 19}, Case{18, 5, false, true, 18, 2}, Case{1, 1, false, false, 2, 2}}) {
        SCOPED_TRACE(std::to_string(c.a_size) + " " + std::to_string(c.b_size));
        Design d;
        const auto a = ports(d, "a", c.na);
        std::vector<Src> b = ports(d, "b", c.nb);
        if (c.same_b) b.assign(1, b[0]);  // all 100 inputs on one reference
        const Src m = mult(d, a, b, c.top_zero);
        // The width is taken after b may have shrunk to one entry: 18 + 1 + 1 = 20 bits in the
        // second case.
        products(d, m, c.na + static_cast<int>(b.size()) + 1);
        build(d);
        map_array();
        EXPECT_EQ(record(1).a_size, c.a_size);
        EXPECT_EQ(record(1).b_size, c.b_size);
        expect_mapped_correctly("", 200);
        next_case();
    }
}

TEST_F(MapMult, TwoMultipliersGetRecordsInLineOrder) {
    Design d;
    const auto a = ports(d, "a", 6), b = ports(d, "b", 4);
    const Src m1 = mult(d, a, b);
    // The operands are swapped against the first multiplier, so a_size is 6 in one record and 4 in
    // the other. That shows whether a record belongs to the line it names.
    const Src m2 = mult(d, b, a);
    products(d, m1, 10, "p");
    products(d, m2, 10, "q");
    build(d);
    map_array();
    ASSERT_EQ(model->mults[0].netindex, 2);
    EXPECT_EQ(record(1).netindex, m1.node);
    EXPECT_EQ(record(2).netindex, m2.node);
    EXPECT_EQ(record(1).a_size, 6);
    EXPECT_EQ(record(2).a_size, 4);
    expect_mapped_correctly("", 200);
}

TEST_F(MapMult, WithoutMultipliersNothingChanges) {
    Design d;
    d.output("y", d.generic("AND", {d.input("a"), d.input("b")}));
    build(d);
    {
        // The block ends the capture before the checks run.
        Console::Capture cap;
        mapper->map_mult();
    }
    // Entry 0 is there even without a multiplier and then holds the count 0.
    EXPECT_EQ(model->mults.size(), 1u);
    EXPECT_EQ(model->mults[0].netindex, 0);
}

TEST(MultChecker, CatchesHandMadeFaults) {
    // the checker's own table: spot rows of the element table
    uint64_t route = 0;
    std::vector<int32_t> zeros;
    EXPECT_EQ(TestSupport::mult_element_word(1, 5, 15, 11, route, zeros), 0xC0020000u);
    EXPECT_EQ(zeros, std::vector<int32_t>{1});
    EXPECT_EQ(TestSupport::mult_element_word(2, 3, 15, 11, route, zeros), 0xC0004012u);
    // The call fills in route and zeros beside the word it returns, so these checks belong to the
    // call just above them and cannot be moved below the next one.
    EXPECT_EQ(route & (uint64_t{1} << 33), 0u);
    EXPECT_EQ(TestSupport::mult_element_word(3, 3, 15, 11, route, zeros), 0xC0004013u);
    EXPECT_NE(route & (uint64_t{1} << 33), 0u);
    EXPECT_EQ(TestSupport::mult_element_word(5, 15, 15, 11, route, zeros), 0xE0011000u);
    EXPECT_EQ(TestSupport::mult_element_word(11, 7, 15, 11, route, zeros), 0xC0110011u);
    EXPECT_NE(route & (uint64_t{1} << 6), 0u);
}

struct MultCheckerFaults : MapMult {};

// Each fault is put into a freshly mapped 5 x 5 multiplier. Its sizes are (5 + 1) / 2 + 6 = 9 and
// (5 + 1) / 2 + 2 = 5, so column 8, row 3 used below lies inside the array.
TEST_F(MultCheckerFaults, EachHandMadeFaultIsFound) {
    const auto mapped = [&] {
        Design d;
        const Src m = mult(d, ports(d, "a", 5), ports(d, "b", 5));
        products(d, m, 10);
        build(d);
        map_array();
        // The array has to pass before it is spoiled; otherwise a report afterwards would not
        // prove that the checker saw the fault.
        EXPECT_TRUE(TestSupport::check_multipliers(net(), model->KPE_array, model->mults).empty());
    };
    // The functions look up the element when they are called, after the new array exists. Line
    // numbers taken here in advance would belong to no array yet.
    const std::vector<std::pair<std::string, std::function<void()>>> faults = {
        {"type word", [&] { nl(record(1).mult_KPEs[8][3])[21] = static_cast<int32_t>(0xC0110012u); }},
        {"route", [&] { rec(record(1).mult_KPEs[8][3]).route ^= 1u << 3; }},
        {"chain input", [&] { nl(record(1).mult_KPEs[8][3])[13] = 16; }},
        {"tie", [&] { nl(record(1).mult_KPEs[8][3])[2] = 16; }},
        {"size", [&] { model->mults[1].a_KPE_size += 1; }},
        {"missing element", [&] { model->mults[1].mult_KPEs[8][3] = 0; }},
        {"mult_pos", [&] { rec(record(1).mult_KPEs[8][3]).mult_pos.y = 1; }},
    };
    for (const auto& [what, spoil] : faults) {
        SCOPED_TRACE(what);
        mapped();
        spoil();
        EXPECT_FALSE(TestSupport::check_multipliers(net(), model->KPE_array, model->mults).empty());
        next_case();
    }
}

}  // namespace

// Through the import as the user runs it, checked against the RTL by Icarus:
// a signed multiplier whose A operand comes through XOR gates and whose
// product is also registered.
namespace {

std::string bit(const std::string& bus, int i) { return bus + "[" + std::to_string(i) + "]"; }

std::string cat_high_first(const std::vector<std::string>& low_first) {
    std::string s = "{";
    // A Verilog concatenation starts with the highest bit, the list with the lowest. The condition
    // tests i before lowering it, so the loop ends after index 0 without the unsigned counter
    // wrapping into the body.
    for (size_t i = low_first.size(); i-- > 0;) s += low_first[i] + (i ? ", " : "");
    return s + "}";
}

// RTL and the own-library netlist of an na x nb multiplier.
std::pair<std::string, std::string> mult_design(int na, int nb) {
    const std::string NA = std::to_string(na - 1), NB = std::to_string(nb - 1), NP = std::to_string(na + nb - 1);
    // c is unsigned, which makes a ^ c unsigned too. Assigning it to the signed wire x restores
    // the sign, and x * b is a signed product because both operands are signed.
    const std::string rtl = "module mulreg(clk, a, b, c, p, q);\n  input clk;\n  input signed [" + NA + ":0] a;\n  input signed [" +
                            NB + ":0] b;\n  input [" + NA + ":0] c;\n  output signed [" + NP + ":0] p;\n  output reg signed [" +
                            NP + ":0] q;\n  wire signed [" + NA + ":0] x = a ^ c;\n  assign p = x * b;\n"
                            "  always @(posedge clk) q <= p;\nendmodule\n";
    // The ports carry no signed keyword here; the sign comes from the wiring of the multiplier's
    // upper inputs further down.
    std::string v = "module mulreg(clk, a, b, c, p, q);\n  input clk;\n  input [" + NA + ":0] a;\n  input [" + NB +
                    ":0] b;\n  input [" + NA + ":0] c;\n  output [" + NP + ":0] p;\n  output [" + NP + ":0] q;\n"
                    "  wire ck;\n  wire [" + NA + ":0] ai, ci, x;\n  wire [" + NB + ":0] bi;\n  wire [199:0] pw;\n  wire [" + NP +
                    ":0] qi;\n  IBF i_clk (.I(clk), .Y(ck));\n";
    for (int i = 0; i < na; ++i) {
        const std::string I = std::to_string(i);
        v += "  IBF i_a" + I + " (.I(" + bit("a", i) + "), .Y(" + bit("ai", i) + "));\n";
        v += "  IBF i_c" + I + " (.I(" + bit("c", i) + "), .Y(" + bit("ci", i) + "));\n";
        v += "  XOR g" + I + " (.I0(" + bit("ai", i) + "), .I1(" + bit("ci", i) + "), .O(" + bit("x", i) + "));\n";
    }
    for (int i = 0; i < nb; ++i)
        v += "  IBF i_b" + std::to_string(i) + " (.I(" + bit("b", i) + "), .Y(" + bit("bi", i) + "));\n";
    std::vector<std::string> a, b;
    for (int i = 0; i < 100; ++i) {
        // min() holds the index at the top bit, so the inputs above the operand repeat its sign.
        // For na = 7, inputs 6 to 99 are all x[6].
        a.push_back(bit("x", std::min(i, na - 1)));
        b.push_back(bit("bi", std::min(i, nb - 1)));
    }
    v += "  KV_MULT mu (.A(" + cat_high_first(a) + "), .B(" + cat_high_first(b) + "), .P(pw));\n";
    for (int i = 0; i < na + nb; ++i) {
        const std::string I = std::to_string(i);
        // Enable is tied to 1 and reset to 0, so the register loads on each clock edge like the
        // plain always block in the RTL. The same product bit also goes straight to port p.
        v += "  KV_DFF r" + I + " (.D(" + bit("pw", i) + "), .CLK(ck), .EN(1'b1), .SR(1'b0), .Q(" + bit("qi", i) + "));\n";
        v += "  OBF o_p" + I + " (.A(" + bit("pw", i) + "), .O(" + bit("p", i) + "));\n";
        v += "  OBF o_q" + I + " (.A(" + bit("qi", i) + "), .O(" + bit("q", i) + "));\n";
    }
    return {rtl, v + "endmodule\n"};
}

struct MapMultRtl : MapMult {};

TEST_F(MapMultRtl, RegisteredProductOfGatedOperandsMatchesTheRtl) {
    // The comparison needs the simulator, so without it the test is skipped instead of failing.
    if (TestSupport::find_program("iverilog").empty()) GTEST_SKIP() << "iverilog not installed";
    for (auto [na, nb] : {std::pair{7, 5}, std::pair{18, 18}}) {
        SCOPED_TRACE(std::to_string(na) + " x " + std::to_string(nb));
        const auto [rtl, netlist] = mult_design(na, nb);
        // One directory per size keeps the files of the two runs apart.
        const std::string sub = temp->sub("m" + std::to_string(na));
        const std::string rtl_file = sub + "/mulreg_rtl.v", v = sub + "/mulreg.v", stem = sub + "/d";
        std::ofstream(rtl_file) << rtl;
        std::ofstream(v) << netlist;
        const auto run = TestSupport::run_tarnu({"-i", v, "-o", stem}, sub);
        // If the import did not get as far as the mapper, there is nothing to load below, so the
        // test ends here and shows the program's output.
        ASSERT_TRUE(run.output.find("\nMAPPER started\n") != std::string::npos) << run.output;
        // the import is what the checks below read; the run itself stops at
        // the clock lines, which the multiplier's registers cannot take
        EXPECT_EQ(run.exit_code, 4) << run.output;
        EXPECT_NE(run.output.find("FATAL ERROR: CP-lines in Multiplier cannot be used for CLK; please switch off "
                                  "using CP-lines for CLK (-cCP)\n"),
                  std::string::npos)
            << run.output;
        // Loads the design that the run above saved, and the mapper then works on it inside the
        // test, where the records can be inspected.
        load(stem);
        {
            Console::Capture cap;
            mapper->map();
        }
        ASSERT_EQ(model->mults[0].netindex, 1);
        EXPECT_EQ(record(1).a_size, na);
        EXPECT_EQ(record(1).b_size, nb);
        // The same sizes as for ungated operands: 7 x 5 gives 10 and 5, 18 x 18 gives 15 and 11.
        // The XOR gates in front of A must not change them.
        EXPECT_EQ(record(1).a_KPE_size, (na + 1) / 2 + 6);
        EXPECT_EQ(record(1).b_KPE_size, (nb + 1) / 2 + 2);
        const auto arrays = TestSupport::mult_array_facts(model->mults);
        if (na == 18 && nb == 18) {
            EXPECT_EQ(arrays[0].members.size(), 161u);
        }
        // The structure is checked before the function: the elements, the array, then that
        // references agree in both directions. A wiring fault is then named directly and not just
        // seen as a wrong product.
        for (const auto& f : TestSupport::check_mapped_netlist(net(), Newnet::component_end(), model->KPE_array, arrays))
            ADD_FAILURE() << f;
        for (const auto& f : TestSupport::check_multipliers(net(), model->KPE_array, model->mults)) ADD_FAILURE() << f;
        EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
        TestSupport::NetlistEval mapped;
        const auto facts = TestSupport::element_facts(model->KPE_array, Newnet::state.endnetindex);
        std::string error;
        // The evaluator needs the element and array facts to read mapped lines. If it cannot be
        // built there is nothing to simulate, hence the assert.
        ASSERT_TRUE(mapped.build(net(), Newnet::state.endnetindex, name_records(), error, &facts, &arrays)) << error;
        TestSupport::StimulusOptions opt;
        opt.cycles = 200;
        // The RTL is simulated and its responses are compared with those of the mapped netlist for
        // the same stimulus.
        const auto r = TestSupport::check_equivalent({rtl_file}, "mulreg", mapped, temp->sub("eq" + std::to_string(na)), opt);
        if (r.tool_missing) GTEST_SKIP() << r.report;
        for (const auto& f : TestSupport::response_faults(r, {})) ADD_FAILURE() << f;
        next_case();
    }
}

}  // namespace

// The logic around an array pulled into it.
namespace {

struct MapMultAbsorb : MapMult {
    // The arrays have to exist before logic can be pulled into them, and finish() comes last
    // because the driver elements must still have the form the mapper gives them before its final
    // swap.
    void map_and_absorb() {
        Console::Capture cap;
        mapper->map_mult();
        mapper->map_mult_ABP_existing_KPEs();
        finish();
    }
    // A 2-input element of both halves: half 1 ANDs inputs 5-6 (output 1),
    // half 2 ORs inputs 1-2 (output 2).
    static Src both_halves(Design& d, Src a, Src b, Src c, Src e) {
        // Unused inputs get the value that does not matter to their half: 0 for the OR on inputs
        // 1-4, 1 for the AND on inputs 5-8.
        return d.kpe(Lib_fpga::kpe_word(Lib_fpga::kc_AND, 0, 0, Lib_fpga::kc_OR, 0), {a, b, zero, zero, c, e, one, one}, 2);
    }
    // A half-1 XOR of inputs 1-2, as the mapper leaves it before the final swap.
    static Src xor_gate(Design& d, Src a, Src b) {
        return d.kpe(Lib_fpga::kpe_word(Lib_fpga::kc_XOR), {a, b, zero, zero, zero, zero, zero, zero});
    }
};

TEST_F(MapMultAbsorb, ADriverOfBothHalvesMovesIntoItsEdgeElement) {
    const auto design = [](bool reference, Src* driver) {
        Design d;
        const auto x = ports(d, "x", 4);
        const auto b = ports(d, "b", 3);
        std::vector<Src> a = ports(d, "a", 3);
        Src bit0, bit1;
        if (reference) {
            // The reference spells out the outputs of the two halves: the AND of x[2] and x[3] is
            // output 1, the OR of x[0] and x[1] is output 2.
            bit1 = d.generic("AND", {x[2], x[3]});
            bit0 = d.generic("OR", {x[0], x[1]});
        } else {
            const Src k = both_halves(d, x[0], x[1], x[2], x[3]);
            *driver = k;
            bit1 = k.out(1);
            bit0 = k.out(2);
        }
        // The two bits from the element are the lowest of a 5-bit operand, so they enter the same
        // array element, column 6 of row 1. With 3 bits of B the product has 8 bits, and 9 are
        // read.
        std::vector<Src> ops = {bit0, bit1, a[0], a[1], a[2]};
        const Src m = mult(d, ops, b);
        products(d, m, 9);
        return d;
    };
    // the expected function first: building a design resets the store's state
    TestSupport::NetlistEval want = reference(design(true, nullptr));
    Src driver;
    build(design(false, &driver), false);
    map_and_absorb();
    EXPECT_TRUE(freed(driver.node));
    const int32_t K = record(1).mult_KPEs[6][1];
    // the odd bit (input 1) came from output 1: half 1's inputs 5-8 now on K's 1-4
    EXPECT_EQ(Fpga_utils::line(inputs(K)[0]), port("x[2]"));
    EXPECT_EQ(Fpga_utils::line(inputs(K)[4]), port("x[0]"));
    expect_mapped_like(want, "", 200);
}

// A has three bits, which gives (3 + 1) / 2 + 6 = 8 columns. Bit 2 is the sign and is needed in
// columns 7 and 8, so the XOR must be present in both before its own line can go.
TEST_F(MapMultAbsorb, TheTopBitDriverGoesIntoTheLastButOneAndIsCopiedIntoTheLast) {
    const auto design = [](bool reference, Src* driver) {
        Design d;
        const auto x = ports(d, "x", 2);
        const auto a = ports(d, "a", 2);
        const auto b = ports(d, "b", 4);
        const Src top = reference ? d.generic("XOR", {x[0], x[1]}) : xor_gate(d, x[0], x[1]);
        if (driver != nullptr) *driver = top;
        const Src m = mult(d, {a[0], a[1], top}, b);
        products(d, m, 8);
        return d;
    };
    TestSupport::NetlistEval want = reference(design(true, nullptr));
    Src driver;
    build(design(false, &driver), false);
    map_and_absorb();
    EXPECT_TRUE(freed(driver.node));
    const auto& r = record(1);
    ASSERT_EQ(r.a_KPE_size, 8);
    for (int c : {7, 8}) {
        const int32_t K = r.mult_KPEs[static_cast<size_t>(c)][1];
        SCOPED_TRACE(c);
        // the XOR on both halves, its inputs repeated on 5-8
        EXPECT_EQ(word(K) & 0x3F, Lib_fpga::kc_XOR);
        EXPECT_EQ((word(K) >> 16) & 0x3F, Lib_fpga::kc_XOR);
        EXPECT_EQ(inputs(K)[0], inputs(K)[4]);
        EXPECT_EQ(Fpga_utils::line(inputs(K)[0]), port("x[0]"));
    }
    expect_mapped_like(want, "", 200);
}

TEST_F(MapMultAbsorb, DriversThatMustStayAreLeftAlone) {
    struct Case {
        const char* what;
        // Runs after the build and before the mapping, since it changes the record of a line that
        // must already exist. An additional sink cannot be made this way; it has to be part of the
        // design.
        std::function<void(MapMultAbsorb&, int32_t)> spoil;
        bool extra_sink;
    };
    const Case cases[] = {
        {"in an adder chain", [](MapMultAbsorb& t, int32_t D) { t.rec(D).add_chn_c = 1; }, false},
        {"fixed in place", [](MapMultAbsorb& t, int32_t D) { t.rec(D).place_attrib |= 3; }, false},
        {"with route members", [](MapMultAbsorb& t, int32_t D) { t.rec(D).route = 1; }, false},
        {"with a start value", [](MapMultAbsorb& t, int32_t D) { t.rec(D).FF_init = 17; }, false},
        {"feeding another sink", [](MapMultAbsorb&, int32_t) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Design d;
        const auto x = ports(d, "x", 2);
        const auto a = ports(d, "a", 2);
        const auto b = ports(d, "b", 3);
        const Src top = xor_gate(d, x[0], x[1]);
        if (c.extra_sink) d.output("t", top);
        const Src m = mult(d, {a[0], a[1], top}, b);
        products(d, m, 7);
        build(d, false);
        c.spoil(*this, top.node);
        map_and_absorb();
        EXPECT_FALSE(freed(top.node));
        // The multiplier is still mapped around the driver that stays, so the references between
        // them must agree in both directions.
        EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
        next_case();
    }
    // two different drivers of one pair
    Design d;
    const auto x = ports(d, "x", 4);
    const auto b = ports(d, "b", 3);
    // g0 and g1 drive bits 0 and 1 of A, which belong to one array element. That element can take
    // the logic of one driver line, not of two, so both must stay.
    const Src g0 = xor_gate(d, x[0], x[1]), g1 = xor_gate(d, x[2], x[3]);
    const Src m = mult(d, {g0, g1, x[0]}, b);
    products(d, m, 7);
    build(d, false);
    map_and_absorb();
    EXPECT_FALSE(freed(g0.node));
    EXPECT_FALSE(freed(g1.node));
}

TEST_F(MapMultAbsorb, AProductRegisterOnTheLastRowTakesTheProductOverTheXChain) {
    const auto design = [](bool reference, Src* reg) {
        Design d;
        const auto a = ports(d, "a", 2);
        const auto b = ports(d, "b", 2);
        const Src clk = d.input("clk");
        const Src m = mult(d, a, b);
        d.output("p0", m.out(200));
        d.output("p1", m.out(199));
        Src q;
        if (reference) {
            q = d.generic("D", {m.out(198), clk});
        } else {
            std::vector<Src> in(19, zero);
            in[0] = m.out(198);
            // The AND has the product bit on input 1 and ones on the other seven, so it passes the
            // bit on unchanged to the register.
            for (int k = 1; k < 8; ++k) in[static_cast<size_t>(k)] = one;
            in[8] = clk;
            in[9] = one;
            in[10] = one;
            q = d.kpe(Lib_fpga::kpe_word(Lib_fpga::kc_AND, 1), in);
            *reg = q;
        }
        d.output("q2", q);
        return d;
    };
    TestSupport::NetlistEval want = reference(design(true, nullptr));
    Src reg;
    build(design(false, &reg), false);
    map_and_absorb();
    const auto& r = record(1);
    // Two bits each give (2 + 1) / 2 + 6 = 7 columns and (2 + 1) / 2 + 2 = 3 rows. The extension
    // adds row 4, and the register's own line becomes its element in column 7.
    ASSERT_EQ(r.a_KPE_size, 7);
    EXPECT_TRUE(r.b_extended);
    EXPECT_EQ(r.b_KPE_size, 4);
    EXPECT_EQ(r.mult_KPEs[7][4], reg.node);
    EXPECT_EQ(rec(reg.node).mult_pos.x, 7);
    EXPECT_EQ(rec(reg.node).mult_pos.y, 4);
    EXPECT_EQ(r.add_col, 0) << "no adder chain in the extension row";
    // The element of the last ordinary row, directly before the register in the same column.
    const int32_t K = r.mult_KPEs[7][3];
    EXPECT_EQ(inputs(reg.node)[0], C1);
    // The product used to be on input 1, which now holds constant 1. It comes instead from output
    // 6 of K on the register's input 15.
    EXPECT_EQ(inputs(reg.node)[14], ref(K, 6));
    const uint64_t members = rec(reg.node).route;
    for (int bit : {35, 46, 51}) EXPECT_NE(members & (uint64_t{1} << bit), 0u) << bit;
    for (int bit : {3, 4, 5, 6}) EXPECT_EQ(rec(K).route & (uint64_t{1} << bit), 0u) << bit;
    expect_mapped_like(want, "clk", 100);
}

TEST_F(MapMultAbsorb, AProductWithTwoSinksStaysOutside) {
    Design d;
    const auto a = ports(d, "a", 2);
    const auto b = ports(d, "b", 2);
    const Src m = mult(d, a, b);
    for (int k = 0; k < 3; ++k) {
        d.output("p" + std::to_string(k), m.out(200 - k));
        // XOR with constant 1 is an inverter. With the port beside it each product bit has two
        // sinks, and the array must keep its (2 + 1) / 2 + 2 = 3 rows.
        d.output("r" + std::to_string(k), d.kpe(Lib_fpga::kpe_word(Lib_fpga::kc_XOR), {m.out(200 - k), one, zero, zero, zero, zero, zero, zero}));
    }
    build(d, false);
    map_and_absorb();
    EXPECT_FALSE(record(1).b_extended);
    EXPECT_EQ(record(1).b_KPE_size, 3);
}

// The two product bits of one element feed two single-half gates: the gates
// become one element of both halves, which the extension row takes; a chain
// member keeps its own element.
TEST_F(MapMultAbsorb, TwoSinksOfOneProductElementShareItsExtensionElement) {
    for (const bool chained : {false, true}) {
        SCOPED_TRACE(chained ? "second sink in a chain" : "plain sinks");
        // Declared outside the lambda because each design() call sets them again. The reference is
        // built first, so after the second call they name the lines of the design that gets
        // mapped.
        Src g0, g1;
        const auto design = [&](bool reference) {
            Design d;
            const auto a = ports(d, "a", 2);
            const auto b = ports(d, "b", 2);
            const Src m = mult(d, a, b);
            const auto gate = [&](const Src& p, const std::string& x) {
                return reference ? d.generic("XOR", {p, d.input(x)})
                                 : d.kpe(Lib_fpga::kpe_word(Lib_fpga::kc_XOR), {p, d.input(x), zero, zero, zero, zero, zero, zero});
            };
            g0 = gate(m.out(200), "x0");
            g1 = gate(m.out(199), "x1");
            d.output("y0", g0);
            d.output("y1", g1);
            for (int k = 2; k < 5; ++k) d.output("p" + std::to_string(k), m.out(200 - k));
            return d;
        };
        TestSupport::NetlistEval want = reference(design(true));
        build(design(false), false);
        if (chained) {
            // Entry 0 starts with the number of chains; a chain starts with its member count,
            // followed by its lines. The member's record must name the same chain and position,
            // and both are set after the build, when the line exists.
            model->adder_chains = {{1, 1}, {1, g1.node}};
            rec(g1.node).add_chn_c = 1;
            rec(g1.node).add_chn_r = 1;
        }
        map_and_absorb();
        const auto& r = record(1);
        ASSERT_TRUE(r.b_extended);
        // Row 4 is the extension row behind three ordinary rows, and column 6 is where product
        // bits 0 and 1 leave.
        const int32_t kept = r.mult_KPEs[6][4];
        EXPECT_TRUE(kept == g0.node || kept == g1.node) << kept;
        // Plain gates merge, so one of the two lines is freed. With g1 in a chain both lines stay,
        // whichever of them sits in the row.
        EXPECT_EQ(freed(g0.node) || freed(g1.node), !chained);
        if (!chained) {
            // the one element drives both ports
            EXPECT_EQ(Fpga_utils::line(nl(port("y0"))[1]), kept);
            EXPECT_EQ(Fpga_utils::line(nl(port("y1"))[1]), kept);
        }
        expect_mapped_like(want, "", 200);
        next_case();
    }
}

}  // namespace

// The extension row follows the adder chain most of its members belong to.
namespace {

// Product bits 0 and 2 leave in neighbouring columns, 6 and 7. Their sinks can stay in the row if
// they are neighbours in the chain as well. With a third member between them the chain positions
// no longer match the columns, and the row ends up empty.
TEST_F(MapMultAbsorb, TheExtensionRowTakesTheColumnOfItsAdderChain) {
    struct Case {
        const char* what;
        bool between;  // another chain member sits between the two product sinks
        int kept;      // members left in the row
    };
    for (const Case c : {Case{"neighbours in chain order", false, 2}, Case{"the chain leaves the row", true, 0}}) {
        SCOPED_TRACE(c.what);
        Design d;
        const auto a = ports(d, "a", 2);
        const auto b = ports(d, "b", 2);
        const Src m = mult(d, a, b);
        const auto sink = [&](const Src& p) {
            // The pin number goes into the port name, so the sinks on outputs 200 and 198 get
            // partner inputs of different names.
            return d.kpe(Lib_fpga::kpe_word(Lib_fpga::kc_XOR), {p, d.input("x" + std::to_string(p.pin)), zero, zero, zero, zero, zero, zero});
        };
        const Src s0 = sink(m.out(200)), s2 = sink(m.out(198));
        const Src other = sink(d.input("z"));
        d.output("y0", s0);
        d.output("y2", s2);
        d.output("y9", other);
        build(d, false);
        // one chain: s0, (other,) s2
        std::vector<int32_t> chain = {0, s0.node};
        if (c.between) chain.push_back(other.node);
        chain.push_back(s2.node);
        // Entry 0 was held free above and now gets the number of members: 2, or 3 with the one in
        // between.
        chain[0] = static_cast<int32_t>(chain.size()) - 1;
        model->adder_chains = {{1, chain[0]}, chain};
        for (size_t k = 1; k < chain.size(); ++k) {
            rec(chain[k]).add_chn_c = 1;
            rec(chain[k]).add_chn_r = static_cast<int32_t>(k);
        }
        {
            Console::Capture cap;
            // finish() is not called, so the checks see the records as the absorbing step left
            // them.
            mapper->map_mult();
            mapper->map_mult_ABP_existing_KPEs();
        }
        const auto& r = record(1);
        EXPECT_TRUE(r.b_extended);
        // The column is that of the chain, number 1, in both cases, even where no member stays in
        // the row.
        EXPECT_EQ(r.add_col, 1);
        int kept = 0;
        // Row 4 is the extension row, as two bits of B give three ordinary rows.
        for (size_t j = 1; j < r.mult_KPEs.size(); ++j) kept += r.mult_KPEs[j][4] > 0 ? 1 : 0;
        EXPECT_EQ(kept, c.kept);
        if (c.kept == 2) {
            EXPECT_EQ(r.mult_KPEs[6][4], s0.node);
            EXPECT_EQ(r.mult_KPEs[7][4], s2.node);
        }
        next_case();
    }
}

}  // namespace
