// IO buffers of ISE netlists: the vendor buffers at the ports become fabric
// IO cells, pull cells their parameters, inout buffers one bidirectional cell
// and differential halves one LVDS cell; checked on the files and netlists
// the import writes and by evaluating them.
#include <gtest/gtest.h>

#include <string>

#include "convert/convert_fixture.h"
#include "support/netlist_eval.h"

namespace {

using TestSupport::ConvertTest;
using TestSupport::Converted;
namespace FC = Fpga_convert;

const std::string header = "// Xilinx ISE style netlist written by hand\n";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Type and instance columns of the .refcomp record of a component.
bool refcomp_has(const Converted& c, const std::string& typ, const std::string& name) {
    for (size_t at = 0;;) {
        const size_t nl = c.file(".refcomp").find('\n', at);
        const std::string line = c.file(".refcomp").substr(at, nl - at);
        if (line.find(" " + typ + " ") != std::string::npos && line.size() >= name.size() &&
            line.compare(line.size() - name.size(), name.size(), name) == 0)
            return true;
        if (nl == std::string::npos) return false;
        at = nl + 1;
    }
}

// Evaluates the converted files with the given inputs; returns the outputs.
std::string eval(const Converted& c, const std::vector<std::pair<std::string, bool>>& inputs,
                 const std::vector<std::string>& outputs) {
    TestSupport::NetlistEval ev;
    std::string err;
    if (!ev.load(c.dir + "/d", err) || !ev.reset()) return "error: " + err + ev.error();
    for (const auto& [name, v] : inputs)
        if (!ev.set_input(name, v)) return "no input " + name;
    if (!ev.settle()) return "error: " + ev.error();
    std::string r;
    for (const auto& o : outputs) r += ev.output(o);
    return r;
}

TEST_F(ConvertTest, BuffersAtPortsTakeTheFabricTypesAndPullsBecomeParameters) {
    const Converted c(header +
                      "module m(a, b, y, z);\n input a;\n input b;\n output y;\n output z;\n"
                      " wire an, bn;\n"
                      " X_BUF ia (.I(a), .O(an));\n"
                      " X_BUF ib (.I(b), .O(bn));\n"
                      " X_OBUF oy (.I(an), .O(y));\n"
                      " X_PU py (.O(y));\n"
                      " X_PD pdy (.O(y));\n"
                      " X_OBUFT oz (.I(bn), .CTL(an), .O(z));\n"
                      " X_PD pz (.O(z));\n"
                      "endmodule\n",
                      "xise");
    ASSERT_EQ(c.error, 0) << c.out;
    ASSERT_EQ(c.stop, -1) << c.out;
    EXPECT_TRUE(has(c.out, "COMBINE_PAD2BUFFER\n")) << c.out;
    for (const auto& [typ, name] : {std::pair{"IBF", "ia"}, std::pair{"IBF", "ib"}, std::pair{"OBF", "oy"},
                                    std::pair{"TOBF", "oz"}})
        EXPECT_TRUE(refcomp_has(c, typ, name)) << typ << " " << name << "\n" << c.file(".refcomp");
    // pull cells in the order of the drivers, at the buffer's line
    const int32_t oy = c.line_of("OBF@3");
    const int32_t oz = c.line_of("TOBF@6");
    ASSERT_GT(oy, 0);
    ASSERT_GT(oz, 0);
    const std::string params = c.file(".refparam");
    EXPECT_TRUE(has(params, std::to_string(oy) + " .PULL PU\n" + "         " + std::to_string(oy) + " .PULL PD\n"))
        << params;
    EXPECT_TRUE(has(params, std::to_string(oz) + " .PULL PD\n")) << params;
    EXPECT_EQ(c.reads("OBF@3"), "IBF@1");
    EXPECT_EQ(eval(c, {{"a", true}, {"b", false}}, {"y", "z"}), "1z");
    EXPECT_EQ(eval(c, {{"a", false}, {"b", true}}, {"y", "z"}), "01");
}

// It stays an ISE cell, which the replacement of vendor cells then refuses.
TEST_F(ConvertTest, ABufferWithoutFabricTypeKeepsItsType) {
    const Converted c(header +
                      "module m(a, y);\n input a;\n output y;\n wire n;\n"
                      " X_BUFU ia (.I(a), .O(n));\n"
                      " X_OBUF oy (.I(n), .O(y));\n"
                      "endmodule\n",
                      "xise");
    EXPECT_EQ(c.stop, 10) << c.out;
    EXPECT_TRUE(has(c.out, "REPLACE_OTHERS\nERROR: could not replace component X_BUFU in netline ")) << c.out;
}

// An inout port with a tristate buffer, an input buffer and a pull-up gives
// one IOBF: I and CTL from the tristate buffer, IS reading the pad, Y driving
// what the input buffer drove, O driving the pad.
TEST_F(ConvertTest, InoutBuffersBecomeOneBidirectionalCell) {
    const Converted c(header +
                      "module m(d, t, io, y);\n input d;\n input t;\n inout io;\n output y;\n"
                      " wire dn, tn, r;\n"
                      " X_BUF id (.I(d), .O(dn));\n"
                      " X_BUF it (.I(t), .O(tn));\n"
                      " X_OBUFT ot (.I(dn), .CTL(tn), .O(io));\n"
                      " X_BUF ir (.I(io), .O(r));\n"
                      " X_PU pu (.O(io));\n"
                      " X_OBUF oy (.I(r), .O(y));\n"
                      "endmodule\n",
                      "xise");
    ASSERT_EQ(c.error, 0) << c.out;
    const int32_t io = c.line_of("IOBF@3");
    ASSERT_GT(io, 0) << c.file(".refcomp");
    EXPECT_EQ(c.line_of("IBF@4"), 0);  // the input buffer has no netline of its own
    EXPECT_EQ(c.reads("IOBF@3", 1), "IBF@1");
    EXPECT_EQ(c.reads("IOBF@3", 2), "IBF@2");
    EXPECT_EQ(c.reads("IOBF@3", 3), "io#_I");
    EXPECT_EQ(c.reads("OBF@6"), "IOBF@3");
    EXPECT_TRUE(refcomp_has(c, "IOBF", "ot")) << c.file(".refcomp");
    EXPECT_TRUE(refcomp_has(c, "IBF", "ir")) << c.file(".refcomp");
    EXPECT_TRUE(has(c.file(".refparam"), std::to_string(io) + " .PULL PU\n")) << c.file(".refparam");
    // driving: the pad follows d; reading: y follows the pad
    EXPECT_EQ(eval(c, {{"d", true}, {"t", false}, {"io#_I", false}}, {"io", "y"}), "10");
    EXPECT_EQ(eval(c, {{"d", true}, {"t", true}, {"io#_I", true}}, {"io", "y"}), "z1");
}

// Two inout halves sharing one differential input buffer: one LVDS_IOBF is
// left at the first half's line, with both pads; the pads keep their values
// whichever half the inverter sits in.
TEST_F(ConvertTest, DifferentialHalvesBecomeOneLvdsCell) {
    for (const bool invert_first : {false, true}) {
        SCOPED_TRACE(invert_first ? "inverter before the first half" : "inverter before the second half");
        const std::string first = invert_first ? "dx" : "dn";
        const std::string second = invert_first ? "dn" : "dx";
        const Converted c(header +
                          "module m(d, t, p, n, y);\n input d;\n input t;\n inout p;\n inout n;\n output y;\n"
                          " wire dn, dx, tn, r;\n"
                          " X_BUF id (.I(d), .O(dn));\n"
                          " X_INV iv (.I(dn), .O(dx));\n"
                          " X_BUF it (.I(t), .O(tn));\n"
                          " X_OBUFT \\u/OBUFTDS  (.I(" + first + "), .CTL(tn), .O(p));\n"
                          " X_OBUFT \\u/OBUFTDS_B  (.I(" + second + "), .CTL(tn), .O(n));\n"
                          " X_IBUFDS ib (.I(p), .IB(n), .O(r));\n"
                          " X_OBUF oy (.I(r), .O(y));\n"
                          "endmodule\n",
                          "xise");
        ASSERT_EQ(c.error, 0) << c.out;
        ASSERT_EQ(FC::state.LVDS_arr.size(), 2u);
        EXPECT_EQ(FC::state.LVDS_arr[1].obf1, 4);
        EXPECT_EQ(FC::state.LVDS_arr[1].obf2, 5);
        EXPECT_EQ(FC::state.LVDS_arr[1].ibf, 6);
        EXPECT_FALSE(FC::state.is_ISE_Series7);
        EXPECT_GT(c.line_of("LVDS_IOBF@4"), 0);
        EXPECT_EQ(c.line_of("LVDS_IOBF@5"), 0);
        EXPECT_EQ(c.reads("LVDS_IOBF@4", 3), "p#_I");
        EXPECT_EQ(c.reads("LVDS_IOBF@4", 4), "n#_I");
        EXPECT_EQ(c.reads("OBF@7"), "LVDS_IOBF@4");
        for (const bool v : {false, true}) {
            const std::string p = invert_first ? (v ? "0" : "1") : (v ? "1" : "0");
            const std::string n = invert_first ? (v ? "1" : "0") : (v ? "0" : "1");
            EXPECT_EQ(eval(c, {{"d", v}, {"t", false}, {"p#_I", true}}, {"p", "n", "y"}), p + n + "1") << v;
        }
    }
}

// Two flip-flops of complementary data, each driving one half, leave one.
// A pair whose flip-flops are not complementary is reported and keeps both
// halves; the pairs after it are still joined.
TEST_F(ConvertTest, ComplementaryFlipFlopsOfAPairMergeAndOthersAreReported) {
    // The pads p, n, q, r one clock after d = v.
    auto pads_after_clock = [](const Converted& c, bool v) {
        TestSupport::NetlistEval ev;
        std::string err;
        if (!ev.load(c.dir + "/d", err) || !ev.reset()) return "load: " + err;
        for (const auto& [name, value] : {std::pair{"d", v}, std::pair{"t", false}, std::pair{"c", false},
                                          std::pair{"p#_I", false}, std::pair{"n#_I", false},
                                          std::pair{"q#_I", false}, std::pair{"r#_I", false}})
            if (!ev.set_input(name, value)) return std::string("no input ") + name;
        if (!ev.settle() || !ev.set_input("c", true) || !ev.settle()) return "settle: " + ev.error();
        return std::string() + ev.output("p") + ev.output("n") + ev.output("q") + ev.output("r");
    };
    auto design = [](bool complementary_first) {
        const std::string d2 = complementary_first ? "dx" : "dn";
        return header +
               "module m(d, c, t, p, n, q, r);\n input d;\n input c;\n input t;\n inout p;\n inout n;\n"
               " inout q;\n inout r;\n"
               " wire dn, dx, cn, tn, f1, f2, f3, f4;\n"
               " X_BUF id (.I(d), .O(dn));\n"
               " X_BUF ic (.I(c), .O(cn));\n"
               " X_BUF it (.I(t), .O(tn));\n"
               " X_INV iv (.I(dn), .O(dx));\n"
               " DRSE r1 (.SB(1'b1), .RB(1'b1), .D(dn), .CK(cn), .E(1'b1), .Q(f1));\n"
               " DRSE r2 (.SB(1'b1), .RB(1'b1), .D(" + d2 + "), .CK(cn), .E(1'b1), .Q(f2));\n"
               " DRSE r3 (.SB(1'b1), .RB(1'b1), .D(dn), .CK(cn), .E(1'b1), .Q(f3));\n"
               " DRSE r4 (.SB(1'b1), .RB(1'b1), .D(dx), .CK(cn), .E(1'b1), .Q(f4));\n"
               " X_OBUFT \\u/OBUFTDS  (.I(f1), .CTL(tn), .O(p));\n"
               " X_OBUFT \\u/OBUFTDS_B  (.I(f2), .CTL(tn), .O(n));\n"
               " X_IBUFDS ib (.I(p), .IB(n), .O());\n"
               " X_OBUFT \\v/OBUFTDS  (.I(f3), .CTL(tn), .O(q));\n"
               " X_OBUFT \\v/OBUFTDS_B  (.I(f4), .CTL(tn), .O(r));\n"
               " X_IBUFDS jb (.I(q), .IB(r), .O());\n"
               "endmodule\n";
    };
    {
        const Converted c(design(true), "xise");
        ASSERT_EQ(c.error, 0) << c.out;
        EXPECT_EQ(c.line_of("DRSE@6"), 0);
        EXPECT_EQ(c.line_of("DRSE@8"), 0);
        EXPECT_EQ(c.line_of("LVDS_IOBF@10"), 0);
        EXPECT_EQ(c.line_of("LVDS_IOBF@13"), 0);
        // after one clock the pads show the flip-flops' values as before
        for (const bool v : {false, true}) EXPECT_EQ(pads_after_clock(c, v), v ? "1010" : "0101");
    }
    {
        const Converted c(design(false), "xise");
        ASSERT_EQ(c.error, 0) << c.out;
        for (const char* kept : {"DRSE@6", "LVDS_IOBF@9", "LVDS_IOBF@10", "LVDS_IOBF@12"})
            EXPECT_GT(c.line_of(kept), 0) << kept;
        EXPECT_EQ(c.line_of("DRSE@8"), 0);
        EXPECT_EQ(c.line_of("LVDS_IOBF@13"), 0);
        EXPECT_TRUE(has(c.out, "WARNING: LVDS pair \\u/OBUFTDS, \\u/OBUFTDS_B not joined: its halves are not driven by "
                               "one signal and its complement\n"))
            << c.out;
        for (const bool v : {false, true}) EXPECT_EQ(pads_after_clock(c, v), v ? "1110" : "0001");
    }
}

// The Series-7 slave buffer of a differential input: the variant in which O
// stays with the first half's pad and OB takes the second's.
TEST_F(ConvertTest, SeriesSevenSlaveBufferSelectsItsMergeVariant) {
    const Converted c(header +
                      "module m(d, t, p, n, y);\n input d;\n input t;\n inout p;\n inout n;\n output y;\n"
                      " wire dn, dx, tn, r, s;\n"
                      " X_BUF id (.I(d), .O(dn));\n"
                      " X_INV iv (.I(dn), .O(dx));\n"
                      " X_BUF it (.I(t), .O(tn));\n"
                      " X_OBUFT \\u/OBUFTDS  (.I(dx), .CTL(tn), .O(p));\n"
                      " X_OBUFT \\u/OBUFTDS_B  (.I(dn), .CTL(tn), .O(n));\n"
                      " X_BUF \\u/IBUFDS_SLAVEBUF_DIFFIN  (.I(n), .O(s));\n"
                      " X_IBUFDS ib (.I(p), .IB(n), .O(r));\n"
                      " X_OBUF oy (.I(r), .O(y));\n"
                      "endmodule\n",
                      "xise");
    ASSERT_EQ(c.stop, -1) << c.out;
    EXPECT_TRUE(FC::state.is_ISE_Series7);
    ASSERT_EQ(FC::state.LVDS_arr.size(), 2u);
    EXPECT_EQ(FC::state.LVDS_arr[1].obf1, 4);
    EXPECT_EQ(FC::state.LVDS_arr[1].obf2, 5);
    EXPECT_EQ(FC::state.LVDS_arr[1].ibf, 7);
    const auto* nl = FC::state.Net->netline(4);
    ASSERT_NE(nl, nullptr);
    EXPECT_EQ(FC::state.Net->netline(5), nullptr);
    // the first half keeps its (inverted) data; its O still drives p, OB drives n
    EXPECT_EQ(c.reads("LVDS_IOBF@4", 1), "~IBF@1");
    EXPECT_EQ(c.reads("p"), "LVDS_IOBF@4");
    const auto* pn = FC::state.Net->netline(c.line_of("p"));
    const auto* nn = FC::state.Net->netline(c.line_of("n"));
    ASSERT_TRUE(pn != nullptr && nn != nullptr);
    EXPECT_EQ((*pn)[1] & 511, 2);
    EXPECT_EQ((*nn)[1], 4 * 512 + 3);
}

}  // namespace
