/*
 * Sorts the blocks of a decoded stream into their hard-block parts and pulls the matching
 * parameters out of netlist text. decode_hard walks the block list once, takes a RAM selection
 * together with the blocks that belong to it, and carries two flags for the contents section, open
 * and already over. Faults are collected as strings while the walk goes on, and the counts and RAM
 * sites are compared with each other only after the last block. The netlist readers search plain
 * text and turn literals into bytes, least significant first, the order in which the stream
 * payloads can be compared.
 */
#include "support/cfg_decode_hard.h"

#include <cctype>
#include <cstdio>

namespace TestSupport {

namespace {

// A code alone does not settle the meaning: 0xCA carries latch data after 0xC8 but a RAM
// configuration after 0xCE, so decode_hard looks at neighbouring blocks.
constexpr uint8_t kPLL = 0xC1, kACLCU = 0xC9, kDLCU = 0xCA, kLXLYS = 0xC8, kRXRYS = 0xCE, kFRAM = 0xD2,
                  kSERDES = 0xD7, kCHG = 0xDB, kSPLL = 0xDD;

std::string at(const CfgBlock& b) { return "offset " + std::to_string(b.offset) + ": "; }

// The length test keeps longer status changes, such as the 12-byte one at the end of a stream,
// from being taken for a section boundary.
bool status_byte(const CfgBlock& b, uint8_t v) { return b.code == kCHG && b.payload.size() == 1 && b.payload[0] == v; }

// Hex digits of a literal, most significant first, as bytes least significant first.
std::vector<uint8_t> literal_bytes(const std::string& digits) {
    // Drops the underscores that group digits. The cast matters because isxdigit is undefined for
    // negative char values.
    std::string h;
    for (char c : digits)
        if (std::isxdigit(static_cast<unsigned char>(c))) h += c;
    std::vector<uint8_t> out;
    // Takes digit pairs from the right: "050001" gives 01, 00, 05. The test i >= 2 also ends the
    // loop for an empty string and keeps the unsigned index from wrapping.
    for (size_t i = h.size(); i >= 2; i -= 2) out.push_back(static_cast<uint8_t>(std::stoi(h.substr(i - 2, 2), nullptr, 16)));
    return out;
}

// The digits after "'h" of the parameter at p, up to its closing bracket.
std::string param_digits(const std::string& t, size_t p) {
    const size_t h = t.find("'h", p);
    const size_t e = t.find(')', p);
    // When the first "'h" lies beyond the closing bracket it belongs to a later parameter, so the
    // result is empty.
    if (h == std::string::npos || e == std::string::npos || h > e) return {};
    return t.substr(h + 2, e - h - 2);
}

}  // namespace

CfgHard decode_hard(const CfgDecoded& d) {
    CfgHard h;
    const auto& b = d.blocks;
    bool section_open = false, section_done = false;
    for (size_t i = 0; i < b.size(); ++i) {
        const CfgBlock& k = b[i];
        if (k.code == kSPLL) {
            if (k.payload.size() != 1) h.errors.push_back(at(k) + "CMD_SPLL without one byte");
            else h.spll.push_back(k.payload[0]);
            if (i + 1 >= b.size() || b[i + 1].code != kPLL) h.errors.push_back(at(k) + "CMD_SPLL not followed by CMD_PLL");
        } else if (k.code == kPLL) {
            const size_t n = k.payload.size();
            if (n != 12 && n != 16 && n != 24) h.errors.push_back(at(k) + "CMD_PLL of " + std::to_string(n) + " bytes");
            if (k.nops != 6) h.errors.push_back(at(k) + "CMD_PLL without six NOPs");
            // Stored even after a length or filler finding, so the count checks at the end still
            // see this block.
            h.pll.push_back(k.payload);
        } else if (k.code == kSERDES) {
            if (k.payload.size() != 186) h.errors.push_back(at(k) + "CMD_SERDES not of 186 bytes");
            h.serdes.push_back(k.payload);
        } else if (status_byte(k, 0x20)) {
            if (section_open || section_done) h.errors.push_back(at(k) + "second RAM contents section");
            section_open = true;
            h.contents_section = true;
        } else if (status_byte(k, 0x00) && section_open) {
            // A single 0x00 status change outside an open section does not reach this branch and
            // passes without a finding.
            section_open = false;
            section_done = true;
        } else if (k.code == kRXRYS) {
            if (k.payload.size() != 2) {
                h.errors.push_back(at(k) + "CMD_RXRYS without two bytes");
                // Only the selection is skipped. The blocks after it are judged on their own and
                // may add a second finding.
                continue;
            }
            CfgRamSite s{k.payload[0], k.payload[1], {}};
            if (!section_open) {
                if (i + 1 >= b.size() || b[i + 1].code != kDLCU || b[i + 1].payload.size() != 27) {
                    h.errors.push_back(at(k) + "RAM selection not followed by 27 configuration bytes");
                    continue;
                }
                s.bytes = b[i + 1].payload;
                h.ram_cfg.push_back(s);
                // Steps over the configuration block just taken; otherwise the CMD_DLCU check
                // below would report it, as its predecessor is not 0xC8.
                ++i;
            } else {
                if (i + 2 >= b.size() || b[i + 1].code != kACLCU || b[i + 2].code != kFRAM) {
                    h.errors.push_back(at(k) + "RAM selection not followed by CMD_ACLCU and CMD_FRAM");
                    continue;
                }
                if (b[i + 1].payload != std::vector<uint8_t>{0, 0})
                    h.errors.push_back(at(b[i + 1]) + "load address not 00 00");
                s.bytes = b[i + 2].payload;
                if (s.bytes.empty()) h.errors.push_back(at(b[i + 2]) + "CMD_FRAM without data");
                h.ram_data.push_back(s);
                // Steps over the address and data blocks, which would otherwise be reported as
                // outside a selection.
                i += 2;
            }
        } else if (k.code == kACLCU || k.code == kFRAM) {
            h.errors.push_back(at(k) + "RAM contents block outside a selection");
        } else if (k.code == kDLCU && (i == 0 || b[i - 1].code != kLXLYS)) {
            h.errors.push_back(at(k) + "CMD_DLCU without a selection");
        }
    }
    if (section_open) h.errors.push_back("RAM contents section not closed");
    if (h.ram_cfg.empty() && h.contents_section) h.errors.push_back("RAM contents section without RAMs");
    if (!h.ram_cfg.empty() && !h.contents_section) h.errors.push_back("RAMs without contents section");
    if (h.spll.empty() && h.pll.size() != 1) h.errors.push_back("without PLL select not exactly one CMD_PLL");
    if (!h.spll.empty() && h.pll.size() != h.spll.size()) h.errors.push_back("CMD_PLL count differs from CMD_SPLL count");
    // Runs after the walk, when the list of configured RAMs is complete. Sites are matched by x
    // and y.
    for (const CfgRamSite& s : h.ram_data) {
        bool configured = false;
        for (const CfgRamSite& c : h.ram_cfg) configured = configured || (c.x == s.x && c.y == s.y);
        if (!configured) h.errors.push_back("contents for the unconfigured RAM x" + std::to_string(s.x) + "y" + std::to_string(s.y));
    }
    return h;
}

std::vector<NetlistRam> read_netlist_rams(const std::string& t) {
    std::vector<NetlistRam> out;
    const std::string key = ".RAM_CFG";
    size_t p = t.find(key);
    while (p != std::string::npos) {
        // The next instance's key bounds this one. Without it, a RAM that has no INIT parameters
        // would collect those of the following RAM.
        const size_t next = t.find(key, p + key.size());
        NetlistRam r;
        r.cfg = literal_bytes(param_digits(t, p));
        // INIT_00, INIT_01, ... up to the first missing one, inside this instance
        for (int k = 0; k < 128; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, ".INIT_%02X(", k);
            const size_t q = t.find(name, p);
            if (q == std::string::npos || (next != std::string::npos && q > next)) break;
            const auto bytes = literal_bytes(param_digits(t, q));
            // Appended in index order, so a 320-bit INIT_00 fills bytes 0 to 39 and INIT_01 starts
            // at byte 40.
            r.init.insert(r.init.end(), bytes.begin(), bytes.end());
        }
        out.push_back(r);
        p = next;
    }
    return out;
}

NetlistClockMatrix read_netlist_clock_matrix(const std::string& t) {
    NetlistClockMatrix c;
    if (const size_t p = t.find(".CLKIN_CFG"); p != std::string::npos) c.clkin = literal_bytes(param_digits(t, p));
    if (const size_t p = t.find(".GLBOUT_CFG"); p != std::string::npos) c.glbout = literal_bytes(param_digits(t, p));
    return c;
}

}  // namespace TestSupport
