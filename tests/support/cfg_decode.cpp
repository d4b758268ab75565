/*
 * Turns a configuration stream back into the latch contents of each group and reports departures
 * from the expected form as lines of text. The bytes are first cut into blocks with their CRCs and
 * fillers checked; only if that raised no error does a cursor walk the blocks in the order the
 * options call for. Latch frames met on that walk are sorted into passes and merged into one image
 * per group. Both stages write to the same CfgDecoded, and the text check relies on the block
 * offsets and pass numbers left there.
 */
#include "support/cfg_decode.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace TestSupport {

// Bits go in lowest first, so the polynomial is used mirrored and the register shifts right. The
// ASCII digits 123456789 give 0x906E, the usual check value of this CRC, and n = 0 gives 0.
uint16_t crc_x25(const uint8_t* data, size_t n) {
    // reflected 0x1021 (0x8408), preset all ones, complemented at the end
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ data[i]);
        for (int b = 0; b < 8; ++b) crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return static_cast<uint16_t>(crc ^ 0xFFFF);
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

constexpr uint8_t kPLL = 0xC1, kCFGMODE = 0xC2, kCFGRST = 0xC3, kFLASH = 0xC5, kDLXP = 0xC6, kDLYP = 0xC7,
                  kLXLYS = 0xC8, kACLCU = 0xC9, kDLCU = 0xCA, kRXRYS = 0xCE, kFRAM = 0xD2, kSERDES = 0xD7,
                  kPATH = 0xD9, kCHG = 0xDB, kSPLL = 0xDD, kSLAVE = 0xDE;

// Besides giving names for messages, the keys decide which bytes parse_blocks accepts as the start
// of a block, so a new command code has to be entered here too.
const std::map<uint8_t, std::string>& names() {
    static const std::map<uint8_t, std::string> n{
        {kPLL, "CMD_PLL"},     {kCFGMODE, "CMD_CFGMODE"}, {kCFGRST, "CMD_CFGRST"}, {kFLASH, "CMD_FLASH"},
        {kDLXP, "CMD_DLXP"},   {kDLYP, "CMD_DLYP"},       {kLXLYS, "CMD_LXLYS"},   {kACLCU, "CMD_ACLCU"},
        {kDLCU, "CMD_DLCU"},   {kRXRYS, "CMD_RXRYS"},     {kFRAM, "CMD_FRAM"},     {kSERDES, "CMD_SERDES"},
        {kPATH, "CMD_PATH"},   {kCHG, "CMD_CHG_STATUS"},  {kSPLL, "CMD_SPLL"},     {kSLAVE, "CMD_SLAVE_MODE"}};
    return n;
}

std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
    return b;
}

std::string at(uint64_t off) { return "offset " + std::to_string(off) + ": "; }

std::string name_of(uint8_t code) {
    auto it = names().find(code);
    return it == names().end() ? "code " + hex2(code) : it->second;
}

uint16_t le16(const std::vector<uint8_t>& b, size_t i) { return static_cast<uint16_t>(b[i] | (b[i + 1] << 8)); }

// Splits the bytes into blocks with their fillers; stops at the first byte
// that cannot start a block.
void parse_blocks(const std::vector<uint8_t>& b, uint64_t base, CfgDecoded& d) {
    // A block is code, length, two CRC bytes, payload, two CRC bytes. A kPATH block with one
    // payload byte takes 2 + 2 + 1 + 2 = 7 bytes, its nine filler bytes follow, and the next block
    // starts 16 bytes on.
    size_t pos = 0;
    while (pos < b.size()) {
        const uint8_t code = b[pos];
        if (names().count(code) == 0) {
            d.errors.push_back(at(base + pos) + "byte " + hex2(code) + " starts no command");
            return;
        }
        CfgBlock blk;
        blk.offset = base + pos;
        blk.code = code;
        const size_t head = code == kFRAM ? 3 : 2;
        if (pos + head + 2 > b.size()) {
            d.errors.push_back(at(base + pos) + name_of(code) + " cut off in its header");
            return;
        }
        // The two-byte length of kFRAM has its high byte first, while the CRCs are stored low byte
        // first.
        const size_t n = code == kFRAM ? (static_cast<size_t>(b[pos + 1]) << 8 | b[pos + 2]) : b[pos + 1];
        // A wrong CRC is only noted and reading goes on with the length as it stands; the payload
        // check below keeps a bad length from running past the end.
        if (crc_x25(&b[pos], head) != le16(b, pos + head))
            d.errors.push_back(at(base + pos) + name_of(code) + " header CRC wrong");
        const size_t pay = pos + head + 2;
        if (pay + n + 2 > b.size()) {
            d.errors.push_back(at(base + pos) + name_of(code) + " cut off in its payload");
            return;
        }
        blk.payload.assign(b.begin() + static_cast<std::ptrdiff_t>(pay), b.begin() + static_cast<std::ptrdiff_t>(pay + n));
        // This CRC covers the block from its code on, header CRC included, hence head + 2 + n
        // bytes.
        if (crc_x25(&b[pos], head + 2 + n) != le16(b, pay + n))
            d.errors.push_back(at(base + pos) + name_of(code) + " block CRC wrong");
        blk.size = head + 4 + n;
        pos += blk.size;
        std::vector<uint8_t> filler;
        if (code == kPATH || code == kCHG) filler = {0, 0, 0, 0, 0x33, 0, 0, 0, 0};
        else if (code == kPLL) filler.assign(6, 0);
        else if (code == kCFGMODE || code == kSLAVE) filler.assign(3, 0);
        // The first wrong filler byte is not consumed, so parsing resumes on it as a block start.
        // Filler counts neither in blk.size nor in a CRC; a complete one after kPATH or kCHG sets
        // execute and adds eight nops.
        for (size_t k = 0; k < filler.size(); ++k) {
            if (pos >= b.size() || b[pos] != filler[k]) {
                d.errors.push_back(at(base + pos) + "filler after " + name_of(code) + " missing or wrong at its byte " +
                                   std::to_string(k + 1));
                break;
            }
            if (filler[k] == 0x33) blk.execute = true;
            else ++blk.nops;
            ++pos;
        }
        d.blocks.push_back(std::move(blk));
    }
}

struct Frame {
    int x = 0, y = 0;
    bool has_data = false;
    std::vector<uint8_t> data;
    uint64_t offset = 0;
    size_t block = 0;
};

// Walks d.blocks with the cursor i_, which only moves forward. A step that demands a block either
// consumes it or reports it and leaves the cursor in place. The result and the options are held by
// reference, so both must outlive the object.
class Sequence {
public:
    Sequence(CfgDecoded& d, const CfgOptions& o) : d_(d), o_(o) {}

    void run() {
        expect(kPATH, {0x10}, "the path command");
        if (o_.cl_cfg) expect(kCFGRST, {0x00}, "the latch reset");
        if (o_.cl_cfg_xy) clear_frame();
        if (!o_.s_spi_set) {
            // The tens digit picks the type and the units digit the mode: 14 is type 1 mode 4 and
            // needs a FLASH block on either side of the mode block, 24 is type 2 and has the mode
            // block alone.
            const int v = o_.m_spi;
            if (v / 10 == 1) {
                expect(kFLASH, {0x08, 0x00, 0x06}, "FLASH 06 before the master mode");
                expect(kCFGMODE, cfgmode(v), "the master mode");
                expect(kFLASH, {0x08, 0x00, 0x04}, "FLASH 04 after the master mode");
            } else if (v / 20 == 1) {
                expect(kCFGMODE, cfgmode(v), "the master mode");
            }
        }
        if (!o_.crc) expect(kCFGMODE, {0xFF, 0x01}, "the mode without CRC check");
        if (o_.s_spi_set) expect(kSLAVE, {static_cast<uint8_t>(o_.s_spi == 4 ? 3 : 0)}, "the slave mode");
        while (is(kPLL) || is(kSPLL)) {
            // Remembered for final_status, where the PLL bytes may be nonzero only if such a block
            // was seen.
            plls_ = true;
            ++i_;
        }
        // block RAM set-up and contents: their own frames, not latch frames
        while (is(kACLCU) || is(kRXRYS) || is(kFRAM) || (is(kDLCU) && i_ > 0 && d_.blocks[i_ - 1].code != kLXLYS) ||
               (is(kCHG) && d_.blocks[i_].payload.size() == 1 &&
                (d_.blocks[i_].payload[0] == 0x20 || d_.blocks[i_].payload[0] == 0x00)))
            ++i_;
        // The loop above takes a kDLCU only when it does not follow a kLXLYS, so it cannot run
        // into the latch frames. With min set no latch frame is due, and one that is present fails
        // the steps below.
        if (!o_.min) latch_frames();
        while (is(kSERDES)) ++i_;
        if (o_.use_cfg_gpios) expect(kCHG, {0x01}, "the status change for the configuration pins");
        final_status();
        if (i_ < d_.blocks.size())
            d_.errors.push_back(at(d_.blocks[i_].offset) + name_of(d_.blocks[i_].code) + " where none is due");
    }

private:
    bool is(uint8_t code) const { return i_ < d_.blocks.size() && d_.blocks[i_].code == code; }

    // A block with the wrong code is not consumed, so when one block is absent the following steps
    // can still match. An empty payload argument accepts any content. A payload that differs is
    // reported but still returns true: false means the block itself was not there.
    bool expect(uint8_t code, const std::vector<uint8_t>& payload, const std::string& what) {
        if (i_ >= d_.blocks.size()) {
            d_.errors.push_back("stream ends before " + what + " (" + name_of(code) + ")");
            return false;
        }
        const CfgBlock& b = d_.blocks[i_];
        if (b.code != code) {
            d_.errors.push_back(at(b.offset) + name_of(b.code) + " where " + what + " (" + name_of(code) + ") is due");
            return false;
        }
        ++i_;
        if (!payload.empty() && b.payload != payload) {
            std::string got;
            for (uint8_t v : b.payload) got += " " + hex2(v);
            d_.errors.push_back(at(b.offset) + what + " carries" + got);
        }
        return true;
    }

    // Builds the payload due for a two-digit m_spi value: with CRC checking on, 24 gives FF 00 F0
    // 23 18 6B 9F 00 00 00. Units digits other than 1, 2 and 4 keep the initial values, and cmode
    // is used by type 1 only.
    std::vector<uint8_t> cfgmode(int v) const {
        const uint8_t c = o_.crc ? 0 : 1;
        const int type = v / 10, mode = v % 10;
        uint8_t width = 0x00, cycles = 0x20, read = 0x0B, cmode = 0xDF;
        if (mode == 1) { width = 0; cycles = 0; read = 0x03; cmode = 0xDF; }
        if (mode == 2) { width = 0x50; cycles = 0x21; read = 0x3B; cmode = 0x9F; }
        if (mode == 4) { width = 0xF0; cycles = 0x23; read = 0x6B; cmode = 0x5F; }
        if (type == 1) return {0xFF, c, width, cycles, 0x18, read, 0xAF, 0, 0, 0, 0x08, 0x20, 0x61, cmode};
        if (type == 2) return {0xFF, c, width, cycles, 0x18, read, 0x9F, 0, 0, 0};
        return {0xFF, c};
    }

    // Ten full bytes and two bits cover 82 columns, eight and two bits 66 rows: the 80 by 64 core
    // groups of 2 x 2 sites plus one line of groups on each side. The data has its full 112 bytes,
    // unlike a latch frame, which ends at its last nonzero byte.
    void clear_frame() {
        std::vector<uint8_t> xm(10, 0xFF), ym(8, 0xFF);
        xm.push_back(0x03);
        ym.push_back(0x03);
        expect(kDLXP, xm, "the X mask of the clearing frame");
        expect(kDLYP, ym, "the Y mask of the clearing frame");
        expect(kDLCU, std::vector<uint8_t>(112, 0), "the zero latch data of the clearing frame");
    }

    void final_status() {
        // The first payload byte is a sum: 19 alone, 31 with reconfig, 95 (0x5F) with serdes as
        // well.
        int s = 19;
        if (o_.reconfig) s += 12;
        if (o_.serdes) s += 64;
        const size_t at_i = i_;
        if (!expect(kCHG, {}, "the final status change")) return;
        const CfgBlock& b = d_.blocks[at_i];
        if (b.payload.size() != 12) {
            d_.errors.push_back(at(b.offset) + "final status change has " + std::to_string(b.payload.size()) + " bytes");
            return;
        }
        const uint8_t bank = o_.use_cfg_gpios ? 0x3B : 0x33;
        if (b.payload[0] != s || b.payload[1] != 0 || b.payload[2] != bank || b.payload[3] != 0x33)
            d_.errors.push_back(at(b.offset) + "final status change " + hex2(b.payload[0]) + " " + hex2(b.payload[1]) +
                                " " + hex2(b.payload[2]) + " " + hex2(b.payload[3]) + ", due " + hex2(s) + " 00 " +
                                hex2(bank) + " 33");
        // without PLLs their control and startup registers stay 0
        if (!plls_ && std::any_of(b.payload.begin() + 4, b.payload.end(), [](uint8_t v) { return v != 0; }))
            d_.errors.push_back(at(b.offset) + "final status change sets PLL registers without PLL blocks");
    }

    void latch_frames() {
        std::vector<Frame> frames;
        while (is(kLXLYS)) {
            const CfgBlock& a = d_.blocks[i_++];
            Frame f;
            f.offset = a.offset;
            f.block = i_ - 1;
            if (a.payload.size() != 2) {
                d_.errors.push_back(at(a.offset) + "CMD_LXLYS with " + std::to_string(a.payload.size()) + " bytes");
                continue;
            }
            // Addresses count groups of 2 x 2 sites: 1 becomes site 1, 2 becomes 3, and 0 becomes
            // -1, which lies outside the core.
            f.x = 2 * a.payload[0] - 1;
            f.y = 2 * a.payload[1] - 1;
            if (is(kDLCU)) {
                f.has_data = true;
                f.data = d_.blocks[i_++].payload;
                // Zeros at the end are left out of a frame, so its data must end in a nonzero
                // byte; an address without a data block stands for an all-zero frame.
                if (f.data.empty() || f.data.size() > 112 || f.data.back() == 0)
                    d_.errors.push_back(at(f.offset) + "latch data of x" + std::to_string(f.x) + "y" +
                                        std::to_string(f.y) + " has " + std::to_string(f.data.size()) +
                                        " bytes or a trailing zero");
            }
            frames.push_back(std::move(f));
        }
        // a pass goes bottom row first, left to right; the next pass starts over
        int pass = o_.two_cycle ? 1 : 10;
        std::pair<int, int> prev{-1000, -1000};
        bool first = true;
        std::map<std::pair<int, int>, std::array<std::vector<uint8_t>, 4>> sent;  // pass 1..3 (or 10 in [0])
        std::map<std::pair<int, int>, int> seen;
        for (const Frame& f : frames) {
            // Row first, then column, so pairs compare in sending order. After x5y1, key (1, 5), a
            // frame for x1y1 has key (1, 1), which is not greater, and so begins the next pass; a
            // repeated group does the same.
            const std::pair<int, int> key{f.y, f.x};
            if (!first && key <= prev) {
                if (!o_.two_cycle || pass == 3) {
                    d_.errors.push_back(at(f.offset) + "latch frame of x" + std::to_string(f.x) + "y" +
                                        std::to_string(f.y) + " out of order");
                } else {
                    ++pass;
                }
            }
            first = false;
            prev = key;
            d_.blocks[f.block].pass = pass;
            const std::pair<int, int> pos{f.x, f.y};
            const int slot = pass == 10 ? 0 : pass;
            const bool core = f.x >= 1 && f.y >= 1 && f.x <= xmax_ && f.y <= ymax_;
            const std::string where = at(f.offset) + "x" + std::to_string(f.x) + "y" + std::to_string(f.y) + " ";
            if (f.x % 2 == 0 || f.y % 2 == 0) d_.errors.push_back(where + "is no group corner");
            // pass 1 sends nothing of a group whose only bytes are its KPE bytes,
            // so a pass-2 group need not have been seen before
            if (pass == 3 && (seen[pos] & 2) == 0) d_.errors.push_back(where + "in pass 3 without pass 2");
            if ((pass == 2 || pass == 3) && !core) d_.errors.push_back(where + "is no core group but in pass " + std::to_string(pass));
            // The first 40 bytes, ten for each of four sites, belong to the KPEs; in a core group
            // they have to wait for pass 2.
            if (pass == 1 && core)
                for (size_t k = 0; k < std::min<size_t>(40, f.data.size()); ++k)
                    if (f.data[k] != 0) {
                        d_.errors.push_back(where + "sends KPE byte " + std::to_string(k + 1) + " in pass 1");
                        break;
                    }
            if (pass == 3 && f.data.size() > 40) d_.errors.push_back(where + "sends more than the KPE bytes in pass 3");
            // One bit per pass: 1, 2 and 4 for passes 1 to 3 and 8 for the single pass, so 7 means
            // all three.
            seen[pos] |= pass == 10 ? 8 : 1 << (pass - 1);
            auto& all = sent[pos];
            // All four slots get 112 zero bytes on first use, so the merge below can read any pass
            // whether or not it was sent.
            for (auto& w : all)
                if (w.empty()) w.assign(112, 0);
            auto& v = all[static_cast<size_t>(slot)];
            v = f.data;
            v.resize(112, 0);
        }
        for (auto& [pos, s] : sent) {
            CfgGroup g;
            g.x = pos.first;
            g.y = pos.second;
            g.passes = seen[pos];
            const std::string where = "x" + std::to_string(g.x) + "y" + std::to_string(g.y) + " ";
            const bool p2 = (g.passes & 2) != 0, p3 = (g.passes & 4) != 0;
            if (g.passes & 8) {
                std::copy(s[0].begin(), s[0].end(), g.bytes.begin());
            } else {
                std::copy(s[1].begin(), s[1].end(), g.bytes.begin());
                if (p2) std::copy(s[2].begin(), s[2].begin() + 40, g.bytes.begin());
                // Pass 2 has two forms. Without a pass 3 it repeats the other 72 bytes of pass 1;
                // with one it carries KPE bytes alone, so a difference there is expected.
                if (p2 && !p3 && !std::equal(s[2].begin() + 40, s[2].end(), s[1].begin() + 40))
                    d_.errors.push_back(where + "sends other non-KPE bytes in pass 2 than in pass 1");
                if (p3) {
                    if (std::any_of(s[2].begin() + 40, s[2].end(), [](uint8_t v) { return v != 0; }))
                        d_.errors.push_back(where + "sends more than the KPE bytes in pass 2 before a pass 3");
                    for (size_t k = 0; k < 40; ++k) {
                        const uint8_t a = s[2][k], b = s[3][k];
                        const bool ninth = k % 10 == 8;
                        // Byte 9 of a site may have bits 4 and 5 or bits 6 and 7 cleared in pass
                        // 2. If pass 3 sends F0, pass 2 may hold F0, C0 or 30 but not 00, where
                        // both pairs are gone. The other nine bytes must be equal.
                        if (ninth ? !(a == b || a == (b & 0xCF) || a == (b & 0x3F)) : a != b)
                            d_.errors.push_back(where + "KPE byte " + std::to_string(k + 1) +
                                                " of pass 2 is no masked copy of pass 3");
                    }
                    std::copy(s[3].begin(), s[3].begin() + 40, g.bytes.begin());
                }
                // Keeps byte 9 as passes 2 and 3 sent it, because the merged image holds only the
                // last value. A pass that was not sent takes the value from before it.
                for (size_t e = 0; e < 4; ++e) {
                    const size_t k = 10 * e + 8;
                    g.pass2_byte9[e] = p2 ? s[2][k] : g.bytes[k];
                    g.pass3_byte9[e] = p3 ? s[3][k] : g.pass2_byte9[e];
                }
            }
            if (!p2 && !(g.passes & 8) && g.x >= 1 && g.y >= 1 && g.x <= xmax_ && g.y <= ymax_ &&
                std::any_of(g.bytes.begin(), g.bytes.begin() + 40, [](uint8_t v) { return v != 0; }))
                d_.errors.push_back(where + "KPE bytes sent outside pass 2");
            d_.groups[pos] = g;
        }
        if (o_.two_cycle && pass > 3) d_.errors.push_back("more than three latch passes");
    }

    CfgDecoded& d_;
    const CfgOptions& o_;
    size_t i_ = 0;
    bool plls_ = false;
    // core size of device 1: 160 x 128 sites
    static constexpr int xmax_ = 160, ymax_ = 128;
};

}  // namespace

// base is the position of bits[0] in the whole stream and is added to the offsets reported. After
// a parse error the order is not checked and groups stays empty, as the block list may break off
// early.
CfgDecoded decode_cfg(const std::vector<uint8_t>& bits, const CfgOptions& options, uint64_t base) {
    CfgDecoded d;
    parse_blocks(bits, base, d);
    d.end = base + bits.size();
    if (d.errors.empty()) Sequence(d, options).run();
    return d;
}

// A line stands for a byte if it starts with two upper-case hex digits followed by a space or the
// line end; other lines are skipped and do not advance idx. Bytes are compared with bits, and
// addresses with the decoded blocks.
std::vector<std::string> check_cfg_text(const std::string& text, const std::vector<uint8_t>& bits,
                                        const CfgDecoded& decoded, uint64_t base) {
    std::vector<std::string> out;
    const std::string end_line = "// end of cfg file";
    if (text.size() < end_line.size() || text.compare(text.size() - end_line.size(), end_line.size(), end_line) != 0 ||
        (text.size() > end_line.size() && text[text.size() - end_line.size() - 1] != '\n'))
        out.push_back("the text does not end with the line \"" + end_line + "\" without line end");
    std::set<uint64_t> block_at;
    std::map<uint64_t, int> pass_at;
    for (const CfgBlock& b : decoded.blocks) {
        block_at.insert(b.offset);
        if (b.pass != 0) pass_at[b.offset] = b.pass;
    }
    std::istringstream in(text);
    std::string line;
    size_t idx = 0, lineno = 0;
    std::set<uint64_t> addr_at;
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    while (std::getline(in, line)) {
        ++lineno;
        if (line.size() < 2 || !hex(line[0]) || !hex(line[1]) || (line.size() > 2 && line[2] != ' ')) continue;
        const std::string where = "line " + std::to_string(lineno) + ": ";
        const unsigned v = static_cast<unsigned>(std::stoul(line.substr(0, 2), nullptr, 16));
        if (idx >= bits.size()) {
            out.push_back(where + "hex line beyond the " + std::to_string(bits.size()) + " bytes");
            return out;
        }
        if (v != bits[idx]) out.push_back(where + "byte " + hex2(v) + ", the byte file has " + hex2(bits[idx]));
        const auto a = line.find("addr: 32'h");
        if (a != std::string::npos) {
            std::string digits = line.substr(a + 10, 9);
            digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
            // Malformed digits become ~0, which no offset reaches, so they are reported as a wrong
            // address and never handed to stoull.
            const uint64_t got = digits.size() == 8 && std::all_of(digits.begin(), digits.end(), hex)
                                     ? std::stoull(digits, nullptr, 16)
                                     : ~0ull;
            if (got != base + idx)
                out.push_back(where + "addr " + line.substr(a + 10, 9) + " on the byte at " + std::to_string(base + idx));
            addr_at.insert(base + idx);
            auto p = pass_at.find(base + idx);
            if (p != pass_at.end()) {
                // 19 is the ten characters of the search text plus nine for the address, eight
                // digits and a space; min() keeps substr from throwing on a shorter line. A
                // single-pass frame, pass 10, ends in the five blanks alone.
                const std::string tail = line.substr(std::min(line.size(), a + 19));
                const std::string want = p->second < 10 ? "     iteration " + std::to_string(p->second) : "     ";
                if (tail != want) out.push_back(where + "latch addressing of pass " + std::to_string(p->second) + " ends \"" + tail + "\"");
            }
        }
        ++idx;
    }
    if (idx != bits.size())
        out.push_back("the text has " + std::to_string(idx) + " hex lines for " + std::to_string(bits.size()) + " bytes");
    // The two sets must be equal, so a block without an address and an address without a block are
    // separate findings.
    for (uint64_t o : block_at)
        if (addr_at.count(o) == 0) out.push_back("the command line of the block at " + std::to_string(o) + " has no addr");
    for (uint64_t o : addr_at)
        if (block_at.count(o) == 0) out.push_back("an addr at " + std::to_string(o) + " where no block starts");
    return out;
}

}  // namespace TestSupport
