// SERDES section of the stream: the 93 register words in one block, each
// high byte commented with the decode of its register's fields.
#include <cstdio>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_serdes.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "output/fpga_cfg.h"
#include "output/fpga_cfg_hard.h"

namespace Fpga_cfg {

using Lib_fpga::Tbyte_arr;

namespace {

// Upper-case hex with at least digits digits.
std::string hex(uint32_t v, int digits) {
    // digits is a minimum width, so a larger value is not cut: hex(0x1A, 1) gives "1A". The buffer
    // has room for 15 characters, enough for any 32-bit value at the widths used here.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

}  // namespace

std::string cfg_SERDES_word(int32_t regfile_addr, uint16_t CFG_word) {
    std::string s;
    const auto& t = Fpga_generic::SERDES_regfile_rec_arr;
    for (size_t r = 1; r < t.size(); ++r) {
        const auto& f = t[r];
        // Stopping at the first larger address relies on the table being sorted by address. Its
        // entry 0 is skipped by the loop, and a register with several fields has several entries
        // in a row.
        if (f.addr > regfile_addr) break;
        if (f.addr != regfile_addr) continue;
        // For hbit 7 and lbit 4 the mask is 0xF0, so the word 0x12A5 yields 0xA0, shifted down to
        // 0xA.
        const uint32_t mask = ((1u << (f.hbit - f.lbit + 1)) - 1u) << f.lbit;
        s += " ";
        // Drops the first character of the field name; an empty name would throw here.
        s += f.name.substr(1);
        s += "=0x" + hex((CFG_word & mask) >> f.lbit, 1);
    }
    return s;
}

// Words are sent low byte first, so only the odd byte completes one. At i = 5 with v = 0x12 and
// prev = 0x34 the text shows register 2 with 0x1234.
std::string serdes_byte_comment(int32_t i, uint8_t v, uint8_t prev) {
    if (i % 2 == 0) return " regfile_addr=0x" + hex(static_cast<uint32_t>(i / 2), 2);
    const uint16_t w = static_cast<uint16_t>(v * 256 + prev);
    return " regfile_data=0x" + hex(w, 4) + ":" + cfg_SERDES_word((i - 1) / 2, w);
}

void Write_SERDES() {
    const auto* g = Lib_fpga::state.nl_global.get();
    if (g == nullptr || g->serdes <= 0) return;
    const auto& e = g->KPE_array.at(static_cast<size_t>(g->serdes));
    // words the mapping did not leave are sent as 0
    Tbyte_arr cfg(Fpga_generic::serdes_cfg_bytes + 1, 0);
    cfg[0] = static_cast<uint8_t>(Fpga_generic::serdes_cfg_bytes);
    if (e.p_cfg_arr) {
        const Tbyte_arr& c = *e.p_cfg_arr;
        for (size_t k = 1; k < cfg.size() && k < c.size(); ++k) cfg[k] = c[k];
    }
    writeln_cfg();
    writeln_cfg("// Config SERDES");
    writeln_cfg(dash_line);
    const Tbyte_arr block = Gen_cfg_CMD_SERDES(cfg);
    write_cfg_bit_file(block);
    write_block_head(block);
    // Element 2 of the block holds the number of data bytes; the data itself starts at element 5.
    const int32_t n = block[2];
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t v = block[static_cast<size_t>(5 + i)];
        // For i = 0 element 4 is still part of the block's header, so 0 is passed instead.
        const uint8_t prev = i > 0 ? block[static_cast<size_t>(4 + i)] : 0;
        writeln_cfg(Strings_::h8(v) + "  // " + Strings_::frstr(i, 3) + serdes_byte_comment(i, v, prev));
    }
    write_block_tail(block);
    writeln_cfg();
    state.addr += block[0];
}

}  // namespace Fpga_cfg
