// The hard-block sections of a decoded configuration stream: PLL select and
// configuration blocks, the block RAM configurations and contents, and the
// SERDES register file; with the RAM and PLL parameters of the normal-form
// netlist to compare them with. Shares no code with the writer.
//
// Stream form: a CMD_SPLL byte (bit n: write PLL n, bit n+4: its set 1) is
// followed by one CMD_PLL of 12, 16 or 24 bytes; without PLLs one CMD_PLL
// without select. Each RAM: CMD_RXRYS (x, y) then CMD_DLCU of 27 bytes. The
// contents: CMD_CHG_STATUS 0x20 (one byte), per RAM with contents CMD_RXRYS,
// CMD_ACLCU 00 00 and one CMD_FRAM, then CMD_CHG_STATUS 0x00; no RAM, no
// section. The SERDES: one CMD_SERDES of 186 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/cfg_decode.h"

namespace TestSupport {

struct CfgRamSite {
    int x = 0, y = 0;
    std::vector<uint8_t> bytes;  // the 27 configuration bytes, or the contents
};

struct CfgHard {
    std::vector<uint8_t> spll;                    // select bytes in stream order
    std::vector<std::vector<uint8_t>> pll;        // CMD_PLL payloads in stream order
    std::vector<CfgRamSite> ram_cfg;              // configuration per RAM
    bool contents_section = false;
    std::vector<CfgRamSite> ram_data;             // contents per RAM
    std::vector<std::vector<uint8_t>> serdes;     // CMD_SERDES payloads
    std::vector<std::string> errors;
};

CfgHard decode_hard(const CfgDecoded& d);

// RAM instances of a normal-form netlist: RAM_CFG bytes (byte 1 first) and the
// contents from INIT_00.. (empty without them).
struct NetlistRam {
    std::vector<uint8_t> cfg;
    std::vector<uint8_t> init;
};
std::vector<NetlistRam> read_netlist_rams(const std::string& verilog_text);

// The clock-matrix words of a normal-form netlist: CLKIN_CFG (4 bytes) and
// GLBOUT_CFG (8 bytes), least significant first; empty when absent.
struct NetlistClockMatrix {
    std::vector<uint8_t> clkin, glbout;
};
NetlistClockMatrix read_netlist_clock_matrix(const std::string& verilog_text);

}  // namespace TestSupport
