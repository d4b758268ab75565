// Reads a CDF connection file back: the project record, the strings, the
// occupied sites and the connection lists with their records.
//
// Layout: a sequence of records, each with a header of a length and a type
// byte. The length is one byte, or, when the byte after it has bit 7 set, 15
// bits over two bytes (low byte first). Types: 1 project (12 bytes), 2 string,
// 3 site (17 bytes: x, y as 16 bits, the two elements as 32 bits, five kind
// bytes), 4 connection list (61 bytes per record). Numbers are little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

struct CdfConn {
    int32_t from_line = 0, from_pin = 0;
    int32_t to_line = 0, to_pin = 0;
    int32_t con = 0;
    std::vector<int32_t> delays;  // rise min/typ/max, fall min/typ/max
    int32_t elem = 0;
    int32_t plane = 0;
    int32_t muxcfg = 0;
    int32_t x = 0, y = 0;
};

struct CdfSite {
    int32_t x = 0, y = 0;
    int32_t layer1 = 0, layer2 = 0;
    // kind fields: combinational of layer 1's half 1 and of layer 2's half 2,
    // sequential of the same, output mode of both
    int32_t comb1 = 0, comb2 = 0, seq1 = 0, seq2 = 0, out_mode = 0;
};

struct CdfFile {
    int32_t width = 0, height = 0;  // the chip size of the project record
    std::vector<std::string> strings;
    std::vector<CdfSite> sites;
    std::vector<std::vector<CdfConn>> lists;
};

// False with a reason in error when the bytes are no well-formed CDF file.
bool read_cdf(const std::string& path, CdfFile& out, std::string& error);

}  // namespace TestSupport
