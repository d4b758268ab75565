// The configuration stream decoder on known CRC values and on small streams
// built here by hand, each fault of a sound stream caught.
#include "support/cfg_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Bytes = std::vector<uint8_t>;

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += e + "\n";
    return s;
}

// Searches for a part of a finding, so tests need not repeat offsets or the full wording.
bool mentions(const std::vector<std::string>& v, const std::string& what) {
    for (const auto& e : v)
        if (e.find(what) != std::string::npos) return true;
    return false;
}

// The first value is the standard check value of CRC-16/X-25. The others are headers and whole
// blocks, so that block() below, which relies on crc_x25 itself, rests on fixed numbers.
TEST(CfgDecodeCrc, KnownValues) {
    const std::string check = "123456789";
    EXPECT_EQ(crc_x25(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x906E);
    // Without data the start value 0xFFFF meets only the final inversion, which gives 0.
    EXPECT_EQ(crc_x25(nullptr, 0), 0x0000);
    EXPECT_EQ(crc_x25(Bytes{0xC5, 0x00}), 0xBB55);
    // Data followed by its own CRC, low byte first, leaves the fixed X-25 remainder: 0xF0B8 before
    // the final inversion, 0x0F47 after it.
    EXPECT_EQ(crc_x25(Bytes{0xC5, 0x00, 0x55, 0xBB}), 0x0F47);
    EXPECT_EQ(crc_x25(Bytes{0xD9, 0x01}), 0x96ED);
    // A block CRC runs over the code, the length, the header CRC and the payload. ED 96 is the
    // header CRC 0x96ED from the line above, low byte first.
    EXPECT_EQ(crc_x25(Bytes{0xD9, 0x01, 0xED, 0x96, 0x10}), 0xD64D);
    EXPECT_EQ(crc_x25(Bytes{0xC2, 0x02, 0x4F, 0xD5, 0xFF, 0x00}), 0x031E);
    EXPECT_EQ(crc_x25(Bytes{0xC2, 0x02, 0x4F, 0xD5, 0xFF, 0x01}), 0x1297);
    EXPECT_EQ(crc_x25(Bytes{0xD2, 0x00, 0x03}), 0xCEE0);
    EXPECT_EQ(crc_x25(Bytes{0xD2, 0x00, 0x03, 0xE0, 0xCE, 0x01, 0x02, 0x03}), 0x9480);
}

// Short-form block with its CRCs, as the device reads it.
Bytes block(uint8_t code, const Bytes& payload) {
    // The length is cut to one byte, so payloads may have at most 255 bytes. The header CRC is
    // appended before the second CRC is taken, because the block CRC covers it. A one-byte payload
    // gives 2 + 2 + 1 + 2 = 7 bytes.
    Bytes b{code, static_cast<uint8_t>(payload.size())};
    uint16_t c = crc_x25(b);
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
    b.insert(b.end(), payload.begin(), payload.end());
    c = crc_x25(b);
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
    return b;
}

const Bytes execute{0, 0, 0, 0, 0x33, 0, 0, 0, 0};

// Blocks go in with add so that starts keeps the offset of each command byte. The fault cases and
// text_of find their places through it; the filler counts as bytes but gets no start of its own.
struct Stream {
    Bytes bytes;
    std::vector<size_t> starts;  // offsets of the blocks
    void add(const Bytes& b, const Bytes& filler = {}) {
        starts.push_back(bytes.size());
        bytes.insert(bytes.end(), b.begin(), b.end());
        bytes.insert(bytes.end(), filler.begin(), filler.end());
    }
};

// The keys are latch byte numbers counted from 1, so byte 9 lands at index 8, and count must reach
// the highest key. Frames here end at their last non-zero byte, as a trailing zero is itself a
// finding.
Bytes latch(std::initializer_list<std::pair<int, uint8_t>> set, size_t count) {
    Bytes b(count, 0);
    for (auto [k, v] : set) b[static_cast<size_t>(k - 1)] = v;
    return b;
}

// Default options; core group x1y1 with a KPE, an input mux byte and a flip-flop
// with initial value 1 in KPE 1 (three passes); rim group x-1y-1 with a buffer.
Stream sound_stream() {
    // Block numbers used by the tests: 0 path, 1 and 2 the rim group, 3 and 4 the core group in
    // pass 1, 5 and 6 in pass 2, 7 and 8 in pass 3, 9 the final status change. The address bytes
    // 0, 0 stand for corner x-1y-1 and 1, 1 for x1y1. Passes 2 and 3 send the same frame except
    // for latch byte 9, which is 0x00 first and 0xC0 after.
    Stream s;
    s.add(block(0xD9, {0x10}), execute);
    s.add(block(0xC8, {0, 0}));
    s.add(block(0xCA, latch({{1, 0x10}, {9, 0x40}}, 9)));
    s.add(block(0xC8, {1, 1}));
    s.add(block(0xCA, latch({{41, 0x05}}, 41)));
    s.add(block(0xC8, {1, 1}));
    s.add(block(0xCA, latch({{1, 0x12}, {9, 0x00}, {10, 0x01}}, 10)));
    s.add(block(0xC8, {1, 1}));
    s.add(block(0xCA, latch({{1, 0x12}, {9, 0xC0}, {10, 0x01}}, 10)));
    s.add(block(0xDB, {19, 0, 0x33, 0x33, 0, 0, 0, 0, 0, 0, 0, 0}), execute);
    return s;
}

std::string h8(unsigned v) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// The text form: one line per byte, the command lines with their address and
// the latch addressing lines with their pass.
std::string text_of(const Stream& s, const CfgDecoded& d) {
    // The decoded blocks must match the starts of the stream one to one, because the pass of a
    // command line is taken from the block with the same number; at() throws if the decoder found
    // fewer.
    std::string t = "// Config File Data for FPGA programmingx_00\n\n";
    size_t next = 0;
    for (size_t i = 0; i < s.bytes.size(); ++i) {
        t += h8(s.bytes[i]);
        if (next < s.starts.size() && s.starts[next] == i) {
            char a[16];
            // The address is written as two 16-bit halves, so offset 16 reads "0000 0010".
            std::snprintf(a, sizeof a, "%04X %04X", static_cast<unsigned>(i >> 16), static_cast<unsigned>(i & 0xFFFF));
            t += std::string(" // Command: CMD_X      addr: 32'h") + a;
            const int pass = d.blocks.at(next).pass;
            // Pass 0 means the block addresses no latches and gets no suffix. Pass 10 gets the
            // blanks but no "iteration" text.
            if (pass != 0) t += "     " + (pass < 10 ? "iteration " + std::to_string(pass) : "");
            ++next;
        } else {
            t += "  // byte";
        }
        t += "\n";
    }
    // The last line stays without a line end, since check_cfg_text reports one.
    return t + "// end of cfg file";
}

TEST(CfgDecode, SoundStreamRebuildsTheGroups) {
    const Stream s = sound_stream();
    const CfgDecoded d = decode_cfg(s.bytes, {});
    ASSERT_TRUE(d.errors.empty()) << joined(d.errors);
    EXPECT_EQ(d.blocks.size(), 10u);
    // The path block takes 7 bytes and its execute sequence 9, which puts the next command at 16.
    EXPECT_EQ(d.blocks[1].offset, 16u);
    ASSERT_EQ(d.groups.size(), 2u);
    const CfgGroup& rim = d.groups.at({-1, -1});
    EXPECT_EQ(rim.bytes[0], 0x10);
    EXPECT_EQ(rim.bytes[8], 0x40);
    const CfgGroup& core = d.groups.at({1, 1});
    // Bits 0, 1 and 2 for the passes 1, 2 and 3: 1 + 2 + 4.
    EXPECT_EQ(core.passes, 7);
    EXPECT_EQ(core.bytes[0], 0x12);
    EXPECT_EQ(core.bytes[8], 0xC0);  // the unmasked byte of pass 3
    EXPECT_EQ(core.bytes[9], 0x01);
    // Byte 41 came in pass 1 only. The later frames of 10 bytes must not clear it, so the image is
    // a merge of the passes.
    EXPECT_EQ(core.bytes[40], 0x05);
    EXPECT_EQ(core.pass2_byte9[0], 0x00);
    EXPECT_EQ(core.pass3_byte9[0], 0xC0);
    EXPECT_TRUE(check_cfg_text(text_of(s, d), s.bytes, d).empty()) << joined(check_cfg_text(text_of(s, d), s.bytes, d));
}

TEST(CfgDecode, KnownBlocksOfTheSpecialForms) {
    // the long RAM frame form, and a stream without the two-cycle passes
    CfgOptions o;
    o.two_cycle = false;
    o.crc = false;
    Stream s;
    s.add(block(0xD9, {0x10}), execute);
    // Written out byte by byte, with CRCs that KnownValues checks, so that this block does not
    // depend on the block() helper. The final 97 12 is 0x1297, low byte first.
    s.add(Bytes{0xC2, 0x02, 0x4F, 0xD5, 0xFF, 0x01, 0x97, 0x12}, {0, 0, 0});
    // The length is 00 03, high byte first, while both CRCs stay low byte first. block() cannot
    // build this form, as it writes a single length byte.
    s.add(Bytes{0xD2, 0x00, 0x03, 0xE0, 0xCE, 0x01, 0x02, 0x03, 0x80, 0x94});
    s.add(block(0xC8, {1, 1}));
    // With the two-cycle passes off, one frame carries the byte 1 and the byte 41 that
    // sound_stream spreads over its passes.
    s.add(block(0xCA, latch({{1, 0x12}, {41, 0x05}}, 41)));
    s.add(block(0xDB, {19, 0, 0x33, 0x33, 0, 0, 0, 0, 0, 0, 0, 0}), execute);
    const CfgDecoded d = decode_cfg(s.bytes, o);
    EXPECT_TRUE(d.errors.empty()) << joined(d.errors);
    ASSERT_EQ(d.groups.count({1, 1}), 1u);
    EXPECT_EQ(d.groups.at({1, 1}).bytes[0], 0x12);
}

TEST(CfgDecode, FaultsOfTheByteFileAreCaught) {
    // A case may change the stream, the options or both. Its finding has to be among the errors,
    // and further errors are allowed because one fault often upsets later checks.
    struct Case {
        const char* name;
        std::function<void(Stream&, CfgOptions&)> spoil;
        const char* finding;
    };
    // The first cases change bytes in place. The header is 4 bytes long, so start + 4 is the first
    // payload byte and start + 2 the low byte of the header CRC. Index 7 + 4 is the execute byte:
    // 7 block bytes, then 4 NOPs. The later cases build new streams through block(), whose CRCs
    // are right, so that the fault lies in the content or the order.
    const std::vector<Case> cases = {
        {"flipped payload byte", [](Stream& s, CfgOptions&) { s.bytes[s.starts[2] + 4] ^= 0x01; }, "block CRC wrong"},
        {"wrong header CRC", [](Stream& s, CfgOptions&) { s.bytes[s.starts[3] + 2] ^= 0x80; }, "header CRC wrong"},
        {"missing execute byte",
         [](Stream& s, CfgOptions&) { s.bytes.erase(s.bytes.begin() + 7 + 4); }, "filler after CMD_PATH"},
        {"block out of order",
         [](Stream& s, CfgOptions&) {
             // the final status change moved in front of the latch frames
             Stream t;
             t.add(block(0xD9, {0x10}), execute);
             t.add(block(0xDB, {19, 0, 0x33, 0x33, 0, 0, 0, 0, 0, 0, 0, 0}), execute);
             t.add(block(0xC8, {1, 1}));
             t.add(block(0xCA, latch({{41, 0x05}}, 41)));
             s = t;
         },
         "where none is due"},
        {"groups out of order in the single pass",
         [](Stream& s, CfgOptions& o) {
             o.two_cycle = false;
             Stream t;
             t.add(block(0xD9, {0x10}), execute);
             // x address 2 comes before x address 1 in the same row, which the single pass does
             // not accept.
             t.add(block(0xC8, {2, 1}));
             t.add(block(0xCA, {0x01}));
             t.add(block(0xC8, {1, 1}));
             t.add(block(0xCA, {0x01}));
             t.add(block(0xDB, {19, 0, 0x33, 0x33, 0, 0, 0, 0, 0, 0, 0, 0}), execute);
             s = t;
         },
         "out of order"},
        {"rim group in pass 2",
         [](Stream& s, CfgOptions&) {
             Stream t;
             t.add(block(0xD9, {0x10}), execute);
             t.add(block(0xC8, {2, 1}));
             t.add(block(0xCA, latch({{41, 0x05}}, 41)));
             // x address 0 is the rim column. Coming after the pass 1 frame of another group, the
             // decoder counts this frame to pass 2, where core groups are expected.
             t.add(block(0xC8, {0, 1}));
             t.add(block(0xCA, {0x01}));
             t.add(block(0xDB, {19, 0, 0x33, 0x33, 0, 0, 0, 0, 0, 0, 0, 0}), execute);
             s = t;
         },
         "is no core group but in pass 2"},
        {"KPE byte in pass 1",
         [](Stream& s, CfgOptions&) {
             Stream t;
             t.add(block(0xD9, {0x10}), execute);
             t.add(block(0xC8, {1, 1}));
             // Latch byte 1 is among the ten configuration bytes of a KPE. In the sound stream
             // these first appear in pass 2, and pass 1 sends byte 41 alone.
             t.add(block(0xCA, {0x01}));
             t.add(block(0xDB, {19, 0, 0x33, 0x33, 0, 0, 0, 0, 0, 0, 0, 0}), execute);
             s = t;
         },
         "in pass 1"},
        {"trailing zero latch byte",
         [](Stream& s, CfgOptions&) {
             Stream t;
             t.add(block(0xD9, {0x10}), execute);
             t.add(block(0xC8, {0, 0}));
             t.add(block(0xCA, {0x01, 0x00}));
             t.add(block(0xDB, {19, 0, 0x33, 0x33, 0, 0, 0, 0, 0, 0, 0, 0}), execute);
             s = t;
         },
         "trailing zero"},
        {"pass 2 byte that is no masked copy",
         [](Stream& s, CfgOptions&) {
             Stream t = sound_stream();
             Stream u;
             // Copies the sound stream block by block. A slice runs to the next start and so
             // includes the filler, which is why add gets none here. Block 6, the pass 2 frame, is
             // replaced by one with 0x13 in byte 1, while pass 3 still sends 0x12.
             for (size_t k = 0; k < t.starts.size(); ++k) {
                 const size_t end = k + 1 < t.starts.size() ? t.starts[k + 1] : t.bytes.size();
                 Bytes b(t.bytes.begin() + static_cast<std::ptrdiff_t>(t.starts[k]),
                         t.bytes.begin() + static_cast<std::ptrdiff_t>(end));
                 if (k == 6) b = block(0xCA, latch({{1, 0x13}, {9, 0x00}, {10, 0x01}}, 10));
                 u.add(b);
             }
             s = u;
         },
         "no masked copy"},
        {"status value without the reconfiguration bits",
         [](Stream&, CfgOptions& o) { o.reconfig = true; }, "final status change"},
        {"PLL register without a PLL",
         [](Stream& s, CfgOptions&) {
             Stream t;
             t.add(block(0xD9, {0x10}), execute);
             // Differs from the usual final status change in the sixth payload byte alone, which
             // is 1 here although the stream has no PLL block.
             t.add(block(0xDB, {19, 0, 0x33, 0x33, 0, 1, 0, 0, 0, 0, 0, 0}), execute);
             s = t;
         },
         "PLL registers without PLL blocks"},
        {"missing mode block for -crc", [](Stream&, CfgOptions& o) { o.crc = false; }, "CMD_CFGMODE"},
        {"trailing byte", [](Stream& s, CfgOptions&) { s.bytes.push_back(0x00); }, "starts no command"},
    };
    for (const Case& c : cases) {
        // Stream and options start afresh for each case, so a fault cannot leak into the next one.
        Stream s = sound_stream();
        CfgOptions o;
        c.spoil(s, o);
        const CfgDecoded d = decode_cfg(s.bytes, o);
        EXPECT_TRUE(mentions(d.errors, c.finding)) << c.name << ":\n" << joined(d.errors);
    }
}

TEST(CfgDecode, FaultsOfTheTextAreCaught) {
    const Stream s = sound_stream();
    const CfgDecoded d = decode_cfg(s.bytes, {});
    ASSERT_TRUE(d.errors.empty());
    const std::string good = text_of(s, d);
    struct Case {
        const char* name;
        std::function<std::string(std::string)> spoil;
        const char* finding;
    };
    // The replacements rely on the first match in the text. "0000 0010" is the address of the
    // second block, at offset 16, and the line that starts with 10 is the payload byte of the path
    // block.
    const std::vector<Case> cases = {
        {"wrong addr", [](std::string t) { t.replace(t.find("0000 0010"), 9, "0000 0011"); return t; }, "addr 0000 0011"},
        {"pass of a latch addressing line",
         [](std::string t) { t.replace(t.find("iteration 2"), 11, "iteration 1"); return t; }, "pass 2 ends"},
        {"line end after the end line", [](std::string t) { return t + "\n"; }, "end with the line"},
        {"end line missing", [](std::string t) { return t.substr(0, t.rfind("//")); }, "end with the line"},
        {"hex line differs", [](std::string t) { t.replace(t.find("\n10 "), 3, "\n11"); return t; }, "the byte file has 10"},
        {"hex line missing",
         [](std::string t) {
             // ED is the low byte of the path block's header CRC, at offset 2. The erased range
             // runs from the line end before it up to the next line end, so exactly one line
             // disappears.
             const size_t a = t.find("\nED");
             t.erase(a, t.find('\n', a + 1) - a);
             return t;
         },
         "hex lines for"},
        {"addr on a payload byte",
         [](std::string t) {
             // The inserted address is the true offset of this byte. The finding must therefore
             // come from its place on a line that opens no block, not from a wrong number.
             const size_t a = t.find("\nED") + 3;
             t.insert(a, " addr: 32'h0000 0002");
             return t;
         },
         "where no block starts"},
    };
    for (const Case& c : cases) {
        const auto f = check_cfg_text(c.spoil(good), s.bytes, d);
        EXPECT_TRUE(mentions(f, c.finding)) << c.name << ":\n" << joined(f);
    }
}

TEST(CfgDecode, OptionBlocksInTheirOrder) {
    CfgOptions o;
    o.cl_cfg = o.cl_cfg_xy = true;
    o.m_spi = 12;
    o.crc = false;
    o.use_cfg_gpios = true;
    o.reconfig = true;
    Stream s;
    s.add(block(0xD9, {0x10}), execute);
    s.add(block(0xC3, {0x00}));
    // The two payloads have 11 and 9 bytes: ten and eight bytes of 0xFF, each followed by a 3.
    Bytes xm(10, 0xFF), ym(8, 0xFF);
    xm.push_back(3);
    ym.push_back(3);
    s.add(block(0xC6, xm));
    s.add(block(0xC7, ym));
    // This latch frame of 112 zero bytes follows the two blocks before it without a 0xC8
    // selection, which is accepted at this point of the sequence.
    s.add(block(0xCA, Bytes(112, 0)));
    s.add(block(0xC5, {0x08, 0x00, 0x06}));
    s.add(block(0xC2, {0xFF, 1, 0x50, 0x21, 0x18, 0x3B, 0xAF, 0, 0, 0, 0x08, 0x20, 0x61, 0x9F}), {0, 0, 0});
    s.add(block(0xC5, {0x08, 0x00, 0x04}));
    s.add(block(0xC2, {0xFF, 0x01}), {0, 0, 0});
    s.add(block(0xDB, {0x01}), execute);
    // Compared with the final status change of the other streams, the first byte is 31 instead of
    // 19 and the third 0x3B instead of 0x33.
    s.add(block(0xDB, {31, 0, 0x3B, 0x33, 0, 0, 0, 0, 0, 0, 0, 0}), execute);
    CfgDecoded d = decode_cfg(s.bytes, o);
    EXPECT_TRUE(d.errors.empty()) << joined(d.errors);
    // the .min stream starts where the full one ended
    const CfgDecoded m = decode_cfg(s.bytes, o, 1000);
    // Offsets include the base: 1000 plus the 16 bytes of the path block and its filler.
    EXPECT_EQ(m.blocks[1].offset, 1016u);
    // slave mode instead of the master mode
    CfgOptions sl;
    sl.s_spi_set = true;
    sl.s_spi = 4;
    // m_spi is set as well, yet the stream below has only the slave-mode block and is sound, so a
    // given s_spi takes the place of the master mode blocks.
    sl.m_spi = 12;
    Stream t;
    t.add(block(0xD9, {0x10}), execute);
    t.add(block(0xDE, {0x03}), {0, 0, 0});
    t.add(block(0xDB, {19, 0, 0x33, 0x33, 0, 0, 0, 0, 0, 0, 0, 0}), execute);
    d = decode_cfg(t.bytes, sl);
    EXPECT_TRUE(d.errors.empty()) << joined(d.errors);
    // The same bytes with another s_spi: payload 03 fits the value 4 but not 1, so the decoder
    // must compare it with the option.
    sl.s_spi = 1;
    d = decode_cfg(t.bytes, sl);
    EXPECT_TRUE(mentions(d.errors, "slave mode carries 03")) << joined(d.errors);
}

}  // namespace
