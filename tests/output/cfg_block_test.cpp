// Command blocks of the configuration stream: the CRC, the builders and the
// text lines of a block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg_stream_fixture.h"

using namespace TestSupport;
using namespace Cfg_test;
using Bytes = std::vector<uint8_t>;

namespace {

// The stream bytes of a counted block.
Bytes body(const Lib_fpga::Tbyte_arr& b) {
    // EXPECT records a failure and carries on, so an empty block must leave here before b[0] is
    // read.
    EXPECT_FALSE(b.empty());
    if (b.empty()) return {};
    EXPECT_EQ(size_t{b[0]} + 1, b.size());
    return Bytes(b.begin() + 1, b.begin() + 1 + b[0]);
}

// Builds the shape that body() takes apart. The count is one byte, so a payload above 255 bytes
// would get a truncated count.
Lib_fpga::Tbyte_arr counted(const Bytes& p) {
    Lib_fpga::Tbyte_arr v{static_cast<uint8_t>(p.size())};
    v.insert(v.end(), p.begin(), p.end());
    return v;
}

}  // namespace

TEST(CfgCrc, CheckValueEmptyAndSwap) {
    // 0x906E is the well-known CRC-16/X-25 check value for these nine digits. Empty input gives 0
    // because the start value 0xFFFF is inverted at the end.
    const std::string s = "123456789";
    EXPECT_EQ(Fpga_cfg::crc16(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0x906E);
    EXPECT_EQ(Fpga_cfg::crc16(nullptr, 0), 0x0000);

    Lib_fpga::Tbyte_arr v = counted(Bytes(s.begin(), s.end()));
    // Gen_CRC also changes the block in place: it appends the CRC low byte first and raises the
    // count from 9 to 11, so the vector grows from 10 to 12 bytes.
    EXPECT_EQ(Fpga_cfg::Gen_CRC(v), 0x906E);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0], 11);
    EXPECT_EQ(v[10], 0x6E);
    EXPECT_EQ(v[11], 0x90);

    EXPECT_EQ(Fpga_cfg::swap(0x0001), 0x8000);
    // The 16 bits are mirrored, not the two bytes: 1000 0100 1100 1111 becomes 1111 0011 0010
    // 0001.
    EXPECT_EQ(Fpga_cfg::swap(0x84CF), 0xF321);
    EXPECT_EQ(Fpga_cfg::swap(Fpga_cfg::swap(0x1234)), 0x1234);
}

TEST(CfgCrc, AgreesWithAnIndependentBitwiseCrcOnEveryLength) {
    Bytes d;
    for (int n = 0; n < 300; ++n) {
        // The comparison comes before push_back, so the first pass checks zero bytes and the last
        // one 299.
        const uint16_t mine = Fpga_cfg::crc16(d.data(), d.size());
        EXPECT_EQ(mine, x25(d, 0, d.size())) << n;
        d.push_back(static_cast<uint8_t>(n * 37 + 11));
    }
}

TEST(CfgBlocks, KnownBlocks) {
    using namespace Fpga_cfg;
    struct Case {
        const char* what;
        Lib_fpga::Tbyte_arr block;
        Bytes expect;
    };
    // A block is code, length, CRC of those two, payload, then a CRC of all bytes before it. In
    // "path 16", 0x96ED covers D9 01 and 0xD64D covers D9 01 ED 96 10. Command 0x1C2 shows that
    // just the low byte of a code is written.
    const std::vector<Case> cases = {
        {"empty flash", Gen_cfg_CMD_generic(counted({}), 0xC5), {0xC5, 0x00, 0x55, 0xBB, 0x47, 0x0F}},
        {"path 16", Gen_cfg_CMD_PATH(16), {0xD9, 0x01, 0xED, 0x96, 0x10, 0x4D, 0xD6}},
        {"path low byte only", Gen_cfg_CMD_PATH(0x110), {0xD9, 0x01, 0xED, 0x96, 0x10, 0x4D, 0xD6}},
        {"cfgmode crc on", Gen_cfg_CMD_generic(counted({0xFF, 0x00}), 0x1C2),
         {0xC2, 0x02, 0x4F, 0xD5, 0xFF, 0x00, 0x1E, 0x03}},
        {"cfgmode crc off", Gen_cfg_CMD_generic(counted({0xFF, 0x01}), CMD_CFGMODE),
         {0xC2, 0x02, 0x4F, 0xD5, 0xFF, 0x01, 0x97, 0x12}},
    };
    for (const auto& c : cases) EXPECT_EQ(body(c.block), c.expect) << c.what;
}

TEST(CfgBlocks, PayloadForms) {
    using namespace Fpga_cfg;
    // Strips the four header bytes and the two closing CRC bytes, checking the framing on the way,
    // so each use below also tests length and CRCs.
    auto payload = [](const Lib_fpga::Tbyte_arr& b) {
        const Bytes s = body(b);
        EXPECT_GE(s.size(), 6u);
        EXPECT_EQ(s[1] + 6u, s.size());
        // both CRCs hold
        Bytes v(s.begin(), s.end());
        EXPECT_EQ(v[2] | (v[3] << 8), x25(v, 0, 2));
        EXPECT_EQ(v[v.size() - 2] | (v[v.size() - 1] << 8), x25(v, 0, v.size() - 2));
        return Bytes(s.begin() + 4, s.end() - 2);
    };
    // lxlys: group index of the corner
    for (auto [x, e] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {-1, 0}, {161, 81}})
        EXPECT_EQ(payload(Gen_cfg_CMD_LXLYS(x, 3)), (Bytes{static_cast<uint8_t>(e), 2})) << x;
    // This corner goes out unchanged, whereas lxlys above stores (x + 1) / 2, for example 161 as
    // 81.
    EXPECT_EQ(payload(Gen_cfg_CMD_RXRYS(7, 200)), (Bytes{7, 200}));
    EXPECT_EQ(payload(Gen_cfg_CMD_SPLL(0x302)), (Bytes{0x02}));

    Bytes ff8(8, 0xFF);
    ff8.push_back(0x03);
    // Eighteen hex digits make nine bytes, last pair first, so the leading 03 becomes byte 8.
    // Shorter strings are filled with zeros at the high end.
    EXPECT_EQ(payload(Gen_cfg_CMD_DLYP("03FFFFFFFFFFFFFFFF")), ff8);
    Bytes z(9, 0);
    z[0] = 0x5A;
    EXPECT_EQ(payload(Gen_cfg_CMD_DLYP("5A")), z);
    Bytes ff10(10, 0xFF);
    ff10.push_back(0x03);
    EXPECT_EQ(payload(Gen_cfg_CMD_DLXP("03FFFFFFFFFFFFFFFFFFFF")), ff10);
    Bytes odd(11, 0);
    odd[0] = 0x23, odd[1] = 0x01;  // an odd digit count: the leading digit stands alone
    EXPECT_EQ(payload(Gen_cfg_CMD_DLXP("123")), odd);

    // status vector
    EXPECT_EQ(payload(Gen_cfg_CMD_CHG_STATUS(1, 19, 0, 3, 3, 3, 3, 0, 0, 0, 0)), (Bytes{19}));
    // The first argument is the number of bytes kept. Byte 2 holds 3 in its high nibble and the B
    // of 0x1B in its low one; byte 3 pairs 5 and 4 the same way. The four 16-bit values follow low
    // byte first.
    EXPECT_EQ(payload(Gen_cfg_CMD_CHG_STATUS(12, 0x113, 2, 0x1B, 3, 0x14, 0x5, 0x1234, 0x56, 0, 0xABCD)),
              (Bytes{0x13, 0x02, 0x3B, 0x54, 0x34, 0x12, 0x56, 0x00, 0x00, 0x00, 0xCD, 0xAB}));

    // PLL lengths and padding
    EXPECT_EQ(payload(Gen_cfg_CMD_PLL(counted({1, 2, 3}), 0, 0)), (Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(payload(Gen_cfg_CMD_PLL(counted({}), 0x0A0B0C0D, 0)).size(), 16u);
    // A nonzero third argument lengthens the payload to 24: twelve register bytes, four for the
    // second argument even when it is zero, and eight for the third, low byte first.
    const Bytes p24 = payload(Gen_cfg_CMD_PLL(counted({}), 0, 0x0102030405060708ull));
    ASSERT_EQ(p24.size(), 24u);
    EXPECT_EQ(Bytes(p24.begin() + 12, p24.begin() + 16), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(p24.begin() + 16, p24.end()), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    const Bytes p16 = payload(Gen_cfg_CMD_PLL(counted({}), 0x11223344AABBCCDDull, 0));
    EXPECT_EQ(Bytes(p16.begin() + 12, p16.end()), (Bytes{0xDD, 0xCC, 0xBB, 0xAA}));

    // the largest short form
    EXPECT_EQ(payload(Gen_cfg_CMD_DLCU(counted(Bytes(112, 0x5C)))).size(), 112u);
}

TEST(CfgBlocks, LongForm) {
    using namespace Fpga_cfg;
    // The long form has no leading count byte and a 16-bit length, high byte first: 300 is 01 2C.
    // Its header CRC therefore covers three bytes, and the whole block takes 5 + 300 + 2 = 307.
    EXPECT_EQ(Gen_cfg_CMD_FRAM({1, 2, 3}, 3), (Bytes{0xD2, 0x00, 0x03, 0xE0, 0xCE, 0x01, 0x02, 0x03, 0x80, 0x94}));
    Bytes big(300);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
    const Bytes b = Gen_cfg_CMD_FRAM(big, 300);
    ASSERT_EQ(b.size(), 307u);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(b[2], 0x2C);
    EXPECT_EQ(b[3] | (b[4] << 8), x25(b, 0, 3));
    EXPECT_EQ(b[305] | (b[306] << 8), x25(b, 0, 305));
    EXPECT_EQ(Bytes(b.begin() + 5, b.begin() + 305), big);
}

TEST_F(CfgStreamTest, RangeStops) {
    std::string out;
    EXPECT_EQ(stop_code([] { Fpga_cfg::Gen_cfg_CMD_CHG_STATUS(0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, out), 6);
    EXPECT_NE(out.find("FATAL ERROR: CMD_CHG_STATUS byte selection must be in [1..12]\n"), std::string::npos) << out;
    EXPECT_EQ(stop_code([] { Fpga_cfg::Gen_cfg_CMD_CHG_STATUS(13, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, out), 6);
    EXPECT_NE(out.find("program finished with exit code: 6"), std::string::npos) << out;
    EXPECT_EQ(stop_code(
                  [] {
                      Lib_fpga::Tbyte_arr v(4, 0);
                      Fpga_cfg::Gen_CRC_varlength(v, 3);
                  },
                  out),
              6);
    EXPECT_NE(out.find("FATAL ERROR: CFG array for CRC has invalid size\n"), std::string::npos) << out;
}

TEST_F(CfgStreamTest, NopsNumberFromOneInEveryCallAndCountIntoTheAddress) {
    open();
    Fpga_cfg::state.addr = 5;
    Fpga_cfg::Write_NOPs(2);
    Fpga_cfg::Write_NOPs(1);
    Fpga_cfg::Write_execute();
    // Three NOPs plus the nine bytes of an execute (four NOPs, 0x33, four NOPs) move the address
    // from 5 to 17. The preset 5 shifts the counter alone; the stream holds twelve bytes.
    EXPECT_EQ(Fpga_cfg::state.addr, 5u + 3 + 9);
    finish();
    EXPECT_EQ(text,
              "00  // NOP     1\n00  // NOP     2\n00  // NOP     1\n"
              "00  // NOP     1\n00  // NOP     2\n00  // NOP     3\n00  // NOP     4\n"
              "33  // execute command\n"
              "00  // NOP     1\n00  // NOP     2\n00  // NOP     3\n00  // NOP     4\n");
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0, 0, 0, 0, 0x33, 0, 0, 0, 0}));
}
