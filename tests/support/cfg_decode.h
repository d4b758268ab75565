// Reads a configuration stream back from the outside, sharing no code with
// its writer: the byte file (<stem>.cfg.bit) as a sequence of command blocks
// with their CRCs and fillers, the order of the blocks for the options of the
// run, the latch image of every 2x2 group rebuilt from the latch frames, and
// the commented text file (<stem>.cfg) against the bytes.
//
// Blocks: code, length byte, header CRC, payload, block CRC (CRCs low byte
// first); the RAM frame (0xD2) has a two-byte length, high byte first. The
// CRC is CRC-16/X-25. Fillers: the path and status-change commands are
// followed by 4 NOPs, the execute byte 0x33 and 4 NOPs; the PLL command by 6
// NOPs; the mode and slave-mode commands by 3 NOPs; nothing else.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

uint16_t crc_x25(const uint8_t* data, size_t n);
inline uint16_t crc_x25(const std::vector<uint8_t>& v) { return crc_x25(v.data(), v.size()); }

// The options of the run that shape the command sequence.
struct CfgOptions {
    bool cl_cfg = false;     // +clcfg1
    bool cl_cfg_xy = false;  // +clcfg2
    bool s_spi_set = false;  // -s_spi given
    int s_spi = 0;
    int m_spi = 0;
    bool crc = true;
    bool use_cfg_gpios = false;  // +uCIO
    bool reconfig = false;       // +recfg
    bool two_cycle = true;       // -2cfg turns it off
    bool serdes = false;         // the design has a SERDES
    bool min = false;            // the .min stream: no latch frames
};

struct CfgBlock {
    uint64_t offset = 0;  // stream offset of the command byte
    uint8_t code = 0;
    std::vector<uint8_t> payload;
    uint64_t size = 0;    // block bytes, filler not included
    int nops = 0;         // NOP bytes after the block (both halves of an execute sequence)
    bool execute = false; // the execute byte followed
    int pass = 0;         // latch addressing blocks: the pass (1..3, 10) the decoder put them in
};

// One group's frames. Bytes are numbered 1..112 as latch bytes; index 0 of
// the arrays is latch byte 1.
struct CfgGroup {
    int x = 0, y = 0;  // corner (odd, -1 included)
    int passes = 0;    // bit p-1 set when pass p (1..3) sent a frame; bit 3 for pass 10
    std::array<uint8_t, 112> bytes{};  // rebuilt image
    // KPE e (0..3): byte 9 of its ten configuration bytes in pass 2 and in
    // pass 3 (equal when pass 3 did not send the group)
    std::array<uint8_t, 4> pass2_byte9{}, pass3_byte9{};
};

struct CfgDecoded {
    std::vector<CfgBlock> blocks;
    std::map<std::pair<int, int>, CfgGroup> groups;  // by (x, y)
    uint64_t end = 0;                                // stream length
    std::vector<std::string> errors;                 // empty when the stream is sound
};

// base: the address of the first byte (0, or the length of the full stream
// for the .min stream).
CfgDecoded decode_cfg(const std::vector<uint8_t>& bits, const CfgOptions& options, uint64_t base = 0);

// Findings of the text file against the bytes and the decoded blocks: the
// hex lines are the bytes, each block's command line carries its offset after
// "addr: 32'h", the command line of a latch addressing block names its pass
// ("iteration n" for the passes 1 to 3), the text ends with "// end of cfg
// file" and no line end.
std::vector<std::string> check_cfg_text(const std::string& text, const std::vector<uint8_t>& bits,
                                        const CfgDecoded& decoded, uint64_t base = 0);

std::vector<uint8_t> read_bytes(const std::string& path);

}  // namespace TestSupport
