/*
 * Parses a whole CDF file from memory into a CdfFile, one record after another. Bytes is the
 * cursor: read_cdf takes a header, proves that the body lies inside the data, and then reads the
 * fields by type. Reading stops at the first malformed record with its offset in the error, and
 * out then holds what was read before it.
 */
#include "support/cdf_reader.h"

#include <fstream>
#include <iterator>

namespace TestSupport {

namespace {

struct Bytes {
    const std::vector<unsigned char>& b;
    size_t at = 0;
    // The readers below do not test for the end themselves, so left() has to be asked first for
    // the bytes they will take.
    bool left(size_t n) const { return at + n <= b.size(); }
    uint32_t u8() { return b[at++]; }
    uint32_t u16() {
        const uint32_t v = b[at] | (static_cast<uint32_t>(b[at + 1]) << 8);
        at += 2;
        return v;
    }
    int32_t i32() {
        uint32_t v = 0;
        // Byte k lands in bits 8k to 8k+7; the sum is built unsigned so that the top byte can fill
        // bit 31. FF FF FF FF becomes -1.
        for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(k)]) << (8 * k);
        at += 4;
        return static_cast<int32_t>(v);
    }
};

}  // namespace

bool read_cdf(const std::string& path, CdfFile& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes r{data};
    out = CdfFile{};
    bool project = false;
    while (r.at < data.size()) {
        const size_t start = r.at;
        if (!r.left(2)) {
            error = "record header cut at offset " + std::to_string(start);
            return false;
        }
        size_t length = r.u8();
        uint32_t second = r.u8();
        if (second & 0x80) {
            // A long header takes three bytes: 31 81 04 gives 0x31 + (0x01 << 8) = 305 bytes of
            // type 4, which is five connection records of 61 bytes.
            length |= static_cast<size_t>(second & 0x7F) << 8;
            if (!r.left(1)) {
                error = "record header cut at offset " + std::to_string(start);
                return false;
            }
            second = r.u8();
        }
        const uint32_t type = second;
        if (!r.left(length)) {
            error = "record of " + std::to_string(length) + " bytes cut at offset " + std::to_string(start);
            return false;
        }
        const size_t end = r.at + length;
        switch (type) {
            case 1:
                // The project record may stand anywhere in the file, but a second one is refused.
                // Its first 8 bytes are skipped, the last 4 are the chip size.
                if (length != 12 || project) {
                    error = "bad project record at offset " + std::to_string(start);
                    return false;
                }
                project = true;
                r.at += 8;
                out.width = static_cast<int32_t>(r.u16());
                out.height = static_cast<int32_t>(r.u16());
                break;
            case 2:
                out.strings.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(r.at),
                                         data.begin() + static_cast<std::ptrdiff_t>(end));
                break;
            case 3: {
                if (length != 17) {
                    error = "bad site record at offset " + std::to_string(start);
                    return false;
                }
                CdfSite s;
                s.x = static_cast<int32_t>(r.u16());
                s.y = static_cast<int32_t>(r.u16());
                s.layer1 = r.i32();
                s.layer2 = r.i32();
                s.comb1 = static_cast<int32_t>(r.u8());
                s.comb2 = static_cast<int32_t>(r.u8());
                s.seq1 = static_cast<int32_t>(r.u8());
                s.seq2 = static_cast<int32_t>(r.u8());
                s.out_mode = static_cast<int32_t>(r.u8());
                out.sites.push_back(s);
                break;
            }
            case 4: {
                // One record is five 32-bit numbers, six delays, one kind byte and four more
                // numbers: 20 + 24 + 1 + 16 = 61. A whole multiple lets the loop below end exactly
                // at end.
                if (length % 61 != 0 || length == 0) {
                    error = "connection list of " + std::to_string(length) + " bytes at offset " + std::to_string(start);
                    return false;
                }
                std::vector<CdfConn> list;
                while (r.at < end) {
                    CdfConn c;
                    c.from_line = r.i32();
                    c.from_pin = r.i32();
                    c.to_line = r.i32();
                    c.to_pin = r.i32();
                    c.con = r.i32();
                    for (int k = 0; k < 6; ++k) c.delays.push_back(r.i32());
                    c.elem = static_cast<int32_t>(r.u8());
                    c.plane = r.i32();
                    c.muxcfg = r.i32();
                    c.x = r.i32();
                    c.y = r.i32();
                    list.push_back(c);
                }
                out.lists.push_back(std::move(list));
                break;
            }
            default:
                error = "record type " + std::to_string(type) + " at offset " + std::to_string(start);
                return false;
        }
        // Moves on by the header's length, which a string needs, as its case copies the bytes
        // without moving the cursor.
        r.at = end;
    }
    if (!project) {
        error = "no project record";
        return false;
    }
    return true;
}

}  // namespace TestSupport
