// The latch image checker on a small hand-made fabric: sound as built, and
// each spoiled field found.
#include "support/cfg_check.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace TestSupport;

// The three inputs of check_cfg_image kept apart: what the netlist says, what the CDF file says
// and what the image holds. A test can therefore spoil one side while the other two stay as built.
struct Fixture {
    NetlistCfg net;
    CdfFile cdf;
    CfgDecoded d;
};

// Writes the ten bytes of site p of a group, both words low byte first: seven for comb, then three
// for seq. With p = 1 and seq 0xC000 the byte 0xC0 lands in bytes[18], byte 9 of that site. p must
// be 0 to 3, as a group has 40 such bytes.
void put_words(CfgGroup& g, int p, uint64_t comb, uint32_t seq) {
    for (int k = 0; k < 7; ++k) g.bytes[static_cast<size_t>(10 * p + k)] = static_cast<uint8_t>(comb >> (8 * k));
    for (int k = 0; k < 3; ++k) g.bytes[static_cast<size_t>(10 * p + 7 + k)] = static_cast<uint8_t>(seq >> (8 * k));
}

// Site x1y1: an OR-like LUT (element 5, inputs 1 and 2 on nets); site x1y2: a
// flip-flop with INIT 1 (element 6); pad x57y129: an input buffer (element 9).
// Routed: input 3 of x1y1 with select 2, output multiplexer plane 9 at x1y1
// with select 2, the big switch box x1y1 plane 1 with 5 and its drive in
// direction 1, which lands four columns to the right as direction 3.
Fixture sound() {
    Fixture f;
    NetlistCfgElem a;
    a.kpe = true;
    a.comb = 0x0C000EEE;
    a.seq = 0x18;
    a.signal[1] = a.signal[2] = true;
    f.net[5] = a;
    NetlistCfgElem b;
    b.kpe = true;
    b.comb = 0x0C00FFFF;
    b.seq = 0xC000;
    b.init = 17;
    f.net[6] = b;
    NetlistCfgElem io;
    io.buf = true;
    io.buf_cfg = {0x10, 0, 0, 0, 0, 0, 0x01, 0, 0};
    f.net[9] = io;

    // The third value of each site is the line that keys f.net, so 5, 6 and 9 must match the
    // elements entered above.
    CdfSite s1{1, 1, 5, 0, 1, 0, 0, 0, 0}, s2{1, 2, 6, 0, 0, 0, 1, 0, 0}, s3{57, 129, 9, 0, 0, 0, 0, 0, 0};
    f.cdf.sites = {s1, s2, s3};
    auto rec = [](int elem, int x, int y, int plane, int mux) {
        CdfConn c;
        c.elem = elem, c.x = x, c.y = y, c.plane = plane, c.muxcfg = mux;
        return c;
    };
    f.cdf.lists = {{rec(1, 1, 1, 0, 0), rec(4, 1, 1, 9, 2), rec(3, 1, 1, 1, 5), rec(9, 1, 1, 1, 1), rec(5, 1, 1, 3, 2),
                    rec(1, 1, 1, 0, 0)}};

    CfgGroup g;
    g.x = g.y = 1;
    g.passes = 7;
    put_words(g, 0, a.comb, a.seq);
    put_words(g, 1, b.comb, b.seq);
    // The decoder fills these two from separate passes, so a hand-made group has to set them
    // itself. For INIT 1 pass 3 carries 0xC0 at the second site, while pass 2 has bits 6 and 7
    // cleared, which leaves 0x00.
    g.pass3_byte9 = {0x00, 0xC0, 0, 0};
    g.pass2_byte9 = {0x00, 0x00, 0, 0};
    g.bytes[41] = 0x02;  // byte 42: input 3
    g.bytes[54] = 0x40;  // byte 55: output mux plane 9, select 2
    g.bytes[64] = 0x05;  // byte 65: big box plane 1, direction entry 0
    f.d.groups[{1, 1}] = g;
    CfgGroup h;
    h.x = 5, h.y = 1, h.passes = 1;
    h.bytes[66] = 0x04;  // byte 67: drive of plane 1, direction 3
    f.d.groups[{5, 1}] = h;
    CfgGroup r;
    r.x = 57, r.y = 129, r.passes = 1;
    r.bytes[0] = 0x10;
    r.bytes[6] = 0x01;
    f.d.groups[{57, 129}] = r;
    return f;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += e + "\n";
    return s;
}

bool mentions(const std::vector<std::string>& v, const std::string& what) {
    for (const auto& e : v)
        if (e.find(what) != std::string::npos) return true;
    return false;
}

TEST(CfgCheck, SoundImageAndTheInversionsARouteMayFold) {
    Fixture f = sound();
    CfgCheckOptions strict;
    strict.only_routed = true;
    EXPECT_TRUE(check_cfg_image(f.d, f.net, f.cdf, strict).empty()) << joined(check_cfg_image(f.d, f.net, f.cdf, strict));
    // input 1 inverted on its route: the first table swaps its D0 halves (E -> D)
    f.d.groups[{1, 1}].bytes[0] = 0xED;
    EXPECT_TRUE(check_cfg_image(f.d, f.net, f.cdf, strict).empty()) << joined(check_cfg_image(f.d, f.net, f.cdf, strict));
    // knowing the inversions, only the swap of the inverted input passes
    InvertedInputs inv{{5, {1}}};
    strict.inverted = &inv;
    EXPECT_TRUE(check_cfg_image(f.d, f.net, f.cdf, strict).empty()) << joined(check_cfg_image(f.d, f.net, f.cdf, strict));
    // Inverting input 2 would exchange bits 0 and 1 with bits 2 and 3 and turn E (1110) into B
    // (1011). The D (1101) in the image is the swap of input 1, so it must now be rejected.
    inv = {{5, {2}}};
    EXPECT_TRUE(mentions(check_cfg_image(f.d, f.net, f.cdf, strict), "LUT table 1"));
    // An empty map differs from a null pointer: it states that no route inverts, so table 1 has to
    // read E again.
    inv.clear();
    EXPECT_TRUE(mentions(check_cfg_image(f.d, f.net, f.cdf, strict), "LUT table 1"));
}

// IN2 and CLK have a starred legend and count as 2 and 9. IN5 has a plain legend and IN6 none at
// all, so neither may pick up the mark of an earlier port.
TEST(CfgCheck, InversionsFromTheDebugSdf) {
    const std::string sdf =
        "    (INSTANCE _a1)\n      (DELAY\n        (ABSOLUTE\n"
        "//* sb_big_KPE D0x77y45p2Y2   in2 D1x77y47p2\n//* (10)(10)   (90)(85)\n"
        "          (PORT IN2 (130:150:170)(124:142:162))\n"
        "//  KPE_out_9 D1x81y49p9\n//  (45)(43)\n"
        "          (PORT IN5 (672:787:902)(636:743:852))\n"
        "          (PORT IN6 (0:0:0)(0:0:0))\n"
        "    (INSTANCE _a7)\n"
        "//* in1 D1x1y1p1\n//* (1)(1)\n          (PORT CLK (1:1:1)(1:1:1))\n";
    const InvertedInputs inv = read_sdf_inversions(sdf);
    EXPECT_EQ(inv, (InvertedInputs{{1, {2}}, {7, {9}}}));
}

TEST(CfgCheck, SpoiledFieldsAreFound) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> spoil;
        const char* finding;
        bool strict;
    };
    // The return type is spelled out because a deduced one would make the lambda return a copy,
    // and the spoiled byte would be lost with it.
    auto g11 = [](Fixture& f) -> CfgGroup& { return f.d.groups[{1, 1}]; };
    const std::vector<Case> cases = {
        {"LUT bit", [&](Fixture& f) { g11(f).bytes[3] ^= 0x40; }, "KPE words", false},
        {"table with constant inputs swapped", [&](Fixture& f) { g11(f).bytes[1] = 0x0D; }, "LUT table 3", false},
        {"control word bit", [&](Fixture& f) { g11(f).bytes[7] ^= 0x01; }, "control word", false},
        {"control pair parity", [&](Fixture& f) { g11(f).bytes[18] ^= 0x40; }, "control pair", false},
        {"element words missing", [&](Fixture& f) { f.net.erase(6); }, "no KPE_CFG", false},
        {"INIT mask of the other value", [&](Fixture& f) { g11(f).pass2_byte9[1] = 0x80; }, "does not mask", false},
        {"no third pass for an INIT", [&](Fixture& f) { g11(f).passes = 3; }, "no third pass", false},
        {"input multiplexer", [&](Fixture& f) { g11(f).bytes[41] = 0x03; }, "input multiplexer 3", false},
        {"output multiplexer", [&](Fixture& f) { g11(f).bytes[54] = 0x80; }, "output multiplexer 2", false},
        {"switch box", [&](Fixture& f) { g11(f).bytes[64] = 0x04; }, "no direction set to 5", false},
        {"drive bit in the own group", [&](Fixture& f) {
             // The bit moves from the landing group, where direction 3 is 0x04, to the sending
             // group as direction 1, 0x01. A checker that looked in the sender's group would
             // accept this.
             f.d.groups[{5, 1}].bytes[66] = 0;
             g11(f).bytes[66] = 0x01;
         }, "drive without its bit", false},
        {"IO byte", [&](Fixture& f) { f.d.groups[{57, 129}].bytes[6] = 0x03; }, "IO byte 7", false},
        {"field no record explains", [&](Fixture& f) { g11(f).bytes[99] = 0x20; }, "byte 100 bit 5", true},
        {"rim byte outside IO and edge", [&](Fixture& f) { f.d.groups[{57, 129}].bytes[29] = 1; }, "rim byte 30", true},
    };
    for (const Case& c : cases) {
        Fixture f = sound();
        c.spoil(f);
        CfgCheckOptions o;
        o.only_routed = c.strict;
        const auto found = check_cfg_image(f.d, f.net, f.cdf, o);
        EXPECT_TRUE(mentions(found, c.finding)) << c.name << ":\n" << joined(found);
        // The same image has to pass without only_routed, which shows that the finding comes from
        // that option and not from another comparison.
        if (c.strict) {
            EXPECT_TRUE(check_cfg_image(f.d, f.net, f.cdf, {}).empty()) << c.name;
        }
    }
}

// The 80-bit KPE_CFG splits into the top 24 bits for seq, 0x00C018, and the low 56 for comb.
// BUF_CFG is written highest byte first, so its last two digits, 10, become buf_cfg[0] and the 01,
// seventh byte from the end, becomes buf_cfg[6]. IN1 is tied to a constant and so is no signal.
TEST(CfgCheck, ReadsTheNetlistParameters) {
    const std::string v =
        "// C_AND////      x75y45\n"
        "KPE_OUT12  #(.KPE_CFG (80'h00_C018_00_0000_0C88_23FF), .INIT(1'h1)) \r\n"
        "_a2 ( .OUT1(na2_1), .IN1(1'b1), .IN2(na7_1), .IN3(1'b0), .IN4(1'b1), .IN5(1'b1), .IN6(na89_2), .IN7(na56_1), "
        ".IN8(na84_1),\n .CLK(1'b0) );\n"
        "KPE_IBF    #(.BUF_CFG (72'h000001000000000010)) \r\n"
        "_a32 ( .Y(na32_1), .I(clk) );\n";
    const NetlistCfg n = read_netlist_cfg(v);
    ASSERT_EQ(n.count(2), 1u);
    EXPECT_EQ(n.at(2).seq, 0xC018u);
    EXPECT_EQ(n.at(2).comb, 0x00000C8823FFull);
    EXPECT_EQ(n.at(2).init, 17);
    EXPECT_FALSE(n.at(2).signal[1]);
    EXPECT_TRUE(n.at(2).signal[2]);
    EXPECT_TRUE(n.at(2).signal[8]);
    ASSERT_EQ(n.count(32), 1u);
    EXPECT_EQ(n.at(32).buf_cfg[0], 0x10);
    EXPECT_EQ(n.at(32).buf_cfg[6], 0x01);
    EXPECT_EQ(n.at(32).buf_cfg[8], 0x00);
}

}  // namespace
