// Control commands of the configuration stream: path, clearing, flash access,
// configuration mode, SPI slave mode and status changes.
#include <array>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/caeconst.h"
#include "output/fpga_cfg.h"

namespace Fpga_cfg {

using Lib_fpga::Tbyte_arr;

namespace {

void payload_line(uint8_t b, std::string_view comment) {
    std::string line = Strings_::h8(b) + "  // ";
    line += comment;
    writeln_cfg(line);
}

// Payload bytes as a counted vector.
Tbyte_arr counted(const std::vector<uint8_t>& bytes) {
    // Element 0 takes the count and the bytes follow from element 1, so {0x08, 0x20} becomes {2,
    // 0x08, 0x20}. The count is one byte, which limits the payload to 255 bytes.
    Tbyte_arr v(bytes.size() + 1);
    v[0] = static_cast<uint8_t>(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) v[i + 1] = bytes[i];
    return v;
}

// The payload starts at element 5, so payload byte 2 is element 7. The index isn't tested; callers
// keep it below the length in element 2.
uint8_t payload_byte(const Tbyte_arr& block, size_t i) { return block[5 + i]; }

// The block's bytes, then its text: head, payload comments, tail.
template <class Comment>
void write_block(const Tbyte_arr& block, Comment&& comment) {
    write_cfg_bit_file(block);
    write_block_head(block);
    const size_t n = block[2];
    for (size_t i = 0; i < n; ++i) payload_line(payload_byte(block, i), comment(i));
    write_block_tail(block);
}

}  // namespace

// Each of the low five bits of path_param adds one word: 5 (bits 0 and 2) gives "_reset _right ".
// The text depends on path_param alone, so each payload byte gets the same words.
void Write_CMD_PATH(int32_t path_param) {
    write_heading("// Config Command Path   CMD_PATH");
    const Tbyte_arr block = Gen_cfg_CMD_PATH(path_param);
    write_block(block, [&](size_t) {
        std::string c;
        if (path_param & 1) c += "_reset ";
        if (path_param & 2) c += "_top ";
        if (path_param & 4) c += "_right ";
        if (path_param & 8) c += "_forward ";
        if (path_param & 16) c += "_prog ";
        return c;
    });
    if (state.add_33) Write_execute();
    writeln_cfg();
    // The running address moves on by element 0 of the block. A command that skipped this step
    // would leave the address behind the stream.
    state.addr += block[0];
}

void Write_clear(bool _cl_cfg_i, bool _cl_cfg_xy_i) {
    if (_cl_cfg_i) {
        write_heading("// Reset all CFG latches with command CMD_CFGRST");
        const Tbyte_arr block = Gen_cfg_CMD_generic(counted({0x00}), CMD_CFGRST);
        write_block(block, [](size_t) { return std::string("byte 0: 8-bit value applied to all latches"); });
        writeln_cfg();
        state.addr += block[0];
    }
    if (_cl_cfg_xy_i) {
        // the frame's opening line break ends this line
        write_cfg("// Reset all CFG latches with X/Y config to all 0");
        // The select strings go through the shared state, not as arguments, so they must be set
        // before the call. This function doesn't put the former values back.
        state.x_select_hex_str = "03FFFFFFFFFFFFFFFFFFFF";
        state.y_select_hex_str = "03FFFFFFFFFFFFFFFF";
        Write_Latches_multiple(1, 1, 20, true, false);
    }
}

// val is read from element 0, so it is not a counted vector. Exactly tx_len bytes go out: tx_len 3
// with val {0xAA} sends AA 00 00, and surplus bytes are dropped.
void Write_CMD_FLASH(uint8_t tx_len, uint8_t cmd, const Tbyte_arr& val) {
    write_heading("// Access onto the flash via SPI master IF   CMD_FLASH");
    // The transmit length counts bits and sits above two bits that belong to the address length:
    // one byte is 8 bits, and 8 << 2 equals 1 << 5, 0x20. Lengths 0 to 7 fit in the byte.
    std::vector<uint8_t> p = {0x08, static_cast<uint8_t>(tx_len << 5), cmd};
    for (size_t i = 0; i < tx_len; ++i) p.push_back(i < val.size() ? val[i] : 0);
    const Tbyte_arr block = Gen_cfg_CMD_generic(counted(p), CMD_FLASH);
    write_block(block, [](size_t i) -> std::string {
        switch (i) {
            case 0: return "byte 0: no of addr bits    / no of command bits";
            case 1: return "byte 1: no of Tx data bits / no of addr bits cont.";
            case 2: return "byte 2: command";
            default: return "byte " + std::to_string(i) + ": value";
        }
    });
    writeln_cfg();
    state.addr += block[0];
}

// Only the tens digit is tested: 14 gives flash type 1 and passes, 30 gives 3 and halts. An
// unlisted units digit falls to the default case in Write_CMD_CFGMODE.
void check_m_spi_mode(int32_t mode) {
    const int32_t flash_type = mode / 10;
    if (flash_type < 0 || flash_type > 2) {
        Console::writeln("FATAL ERROR: SPI master mode " + std::to_string(mode) +
                         " has no configuration mode form!");
        Caeconst::halt_procedure(6);
    }
}

void Write_CMD_CFGMODE(int32_t mode) {
    check_m_spi_mode(mode);
    const int32_t flash_type = mode / 10;
    const int32_t flash_mode = mode % 10;
    // These values stay for a units digit other than 1, 2 or 4. cmd_cycles holds the dummy cycles
    // in its upper six bits and the receive width code in the lower two: 0x23 is 8 cycles and code
    // 3, four lines.
    uint8_t cmd_width = 0x00, cmd_cycles = 0x20, cmd_read = 0x0B, cmd_mode = 0xDF;
    const uint8_t cmd_rdid = 0x9F;
    switch (flash_mode) {
        case 1: cmd_width = 0x00, cmd_cycles = 0x00, cmd_read = 0x03, cmd_mode = 0xDF; break;
        case 2: cmd_width = 0x50, cmd_cycles = 0x21, cmd_read = 0x3B, cmd_mode = 0x9F; break;
        case 4: cmd_width = 0xF0, cmd_cycles = 0x23, cmd_read = 0x6B, cmd_mode = 0x5F; break;
        default: break;
    }
    // With _crc on, 0 has the CRC bytes checked; otherwise 1 has them ignored. Code 2 is not
    // chosen here.
    const uint8_t c = Fpga_generic::options._crc ? 0 : 1;
    // Flash type 0 sends just these two bytes, type 1 adds twelve to make 14, and type 2 adds
    // eight to make 10. So cmd_mode is sent only for type 1.
    std::vector<uint8_t> p = {0xFF, c};
    if (flash_type == 1)
        p.insert(p.end(), {cmd_width, cmd_cycles, 0x18, cmd_read, 0xAF, 0x00, 0x00, 0x00, 0x08, 0x20, 0x61, cmd_mode});
    else if (flash_type == 2)
        p.insert(p.end(), {cmd_width, cmd_cycles, 0x18, cmd_read, cmd_rdid, 0x00, 0x00, 0x00});

    write_heading("// Set Config Mode    CMD_CFGMODE");
    const Tbyte_arr block = Gen_cfg_CMD_generic(counted(p), CMD_CFGMODE);
    write_block(block, [&](size_t i) -> std::string {
        switch (i) {
            case 0: return "byte 0: CRC retry, no of command retries (0 is infinity)";
            case 1: {
                std::string s = "byte 1: CRC error behaviour: ";
                switch (payload_byte(block, 1)) {
                    case 0: s += "0: CRC bytes expected and checked"; break;
                    case 1: s += "1: CRC bytes expected but ignored"; break;
                    case 2: s += "2: CRC bytes not used and not checked"; break;
                    default: break;
                }
                return s;
            }
            case 2: return "byte 2: SPI bus IO width: txdata,mode,addr,cmd (2 bits each), 0:1, 1:2, 3:4";
            case 3: return "byte 3: dummy cycles (6 bits) & IO width of rxdata (2 bits)";
            case 4: return "byte 4: flash address field length";
            case 5: return "byte 5: READ command to use";
            case 6: return "byte 6: READID command to use";
            case 7: return "byte 7: length of mode field at SPI transmission (required for Spansion flash)";
            case 8: return "byte 8: content of mode field at SPI transmission (required for Spansion flash)";
            case 9: return "byte 9: bit 0: is READID command only in single-IO possible (required for Adesto flash)";
            case 10: return "byte 10: Tx: no\tof addr bits / no of command bits";
            case 11: return "byte 11: Tx: no of data bits / no of addr bits cont.";
            case 12: return "byte 12: Tx: command";
            default: return "byte " + std::to_string(i) + ": Tx: addr or txdata (little endian)";
        }
    });
    Write_NOPs(3);
    writeln_cfg();
    state.addr += block[0];
}

void Write_CMD_SLAVE_MODE(int32_t mode) {
    write_heading("// Set SPI Slave Mode    CMD_SLAVE_MODE");
    // Width 4 is sent as code 0x03 and any other mode as 0x00, while the text prints mode itself.
    const Tbyte_arr block = Gen_cfg_CMD_generic(counted({static_cast<uint8_t>(mode == 4 ? 0x03 : 0x00)}),
                                                CMD_SLAVE_MODE);
    write_block(block, [&](size_t) { return "byte 0: SPI Slave Data width: " + std::to_string(mode); });
    Write_NOPs(3);
    writeln_cfg();
    state.addr += block[0];
}

// Banks are listed from bit 5 down; bits 2, 6 and 7 give no text. With s1 "S", 0x09 (bits 3 and 0)
// yields GPIO_bankS[3]enable and then GPIO_bankS[1]enable.
std::string cfg_gpio(uint8_t CFG_byte, std::string_view s1, std::string_view s2) {
    std::string out;
    auto item = [&](int bit, std::string_view s, std::string_view idx) {
        if (CFG_byte & (1u << bit)) {
            out += "GPIO_bank";
            out += s;
            out += idx;
            out += "enable  ";
        }
    };
    item(5, s2, "[2]");
    item(4, s2, "[1]");
    item(3, s1, "[3]");
    item(1, s1, "[2]");
    item(0, s1, "[1]");
    return out;
}

void Write_CMD_CHG_STATUS(int32_t cfg_stat_chg, int32_t new_cfg_mode, int32_t data_size) {
    std::array<uint64_t, 5> PLL_route{};  // PLL numbers 1..4
    if (auto* g = Lib_fpga::state.nl_global.get()) {
        const auto& plls = g->plls;
        // Entry 0 is no PLL: its net field holds the count, and the PLLs start at 1. The loop also
        // stops at the end of the vector.
        const int32_t cnt = plls.empty() ? 0 : plls[0].net;
        for (int32_t i = 1; i <= cnt && static_cast<size_t>(i) < plls.size(); ++i) {
            const int32_t k = plls[static_cast<size_t>(i)].glb_no;
            const int32_t e = plls[static_cast<size_t>(i)].net;
            // Entries with a number outside 1..4 or an element outside KPE_array are passed over.
            // A PLL without a valid entry keeps route 0, and a later entry replaces an earlier one
            // with the same number.
            if (k >= 1 && k <= 4 && e > 0 && static_cast<size_t>(e) < g->KPE_array.size())
                PLL_route[static_cast<size_t>(k)] = g->KPE_array[static_cast<size_t>(e)].route;
        }
    }
    // 8 is bit 3, which cfg_gpio shows as bank 3. Added to 3, the bits of banks 1 and 2, it makes
    // 0x0B.
    const int32_t CFG_bank_en = Fpga_generic::options._use_CFG_gpios ? 8 : 0;
    auto w = [&](int k) { return static_cast<int32_t>(PLL_route[static_cast<size_t>(k)] & 0xFFFF); };
    const Tbyte_arr block = Gen_cfg_CMD_CHG_STATUS(data_size, cfg_stat_chg, new_cfg_mode, CFG_bank_en + 3, 3, 3, 3,
                                                   w(1), w(2), w(3), w(4));
    write_heading("// Config Change Status   CMD_CHG_STATUS");
    // Indexed by payload byte, so the payload may not exceed 12 bytes. Entries 2 and 3 are empty
    // because cfg_gpio builds their text from the bits.
    static const std::array<const char*, 12> names = {
        "cfg_stat_chg",          "new_cfg_mode", "",
        "",                      "PLL0 ctrl register", "PLL0 startup register",
        "PLL1 ctrl register",    "PLL1 startup register", "PLL2 ctrl register",
        "PLL2 startup register", "PLL3 ctrl register",    "PLL3 startup register"};
    write_block(block, [&](size_t i) {
        std::string s = Strings_::frstr(static_cast<int32_t>(i), 2) + " ";
        if (i == 2)
            s += cfg_gpio(payload_byte(block, 2), "S", "E");
        else if (i == 3)
            s += cfg_gpio(payload_byte(block, 3), "N", "W");
        else
            s += names[i];
        return s;
    });
    if (state.add_33) Write_execute();
    writeln_cfg();
    state.addr += block[0];
}

}  // namespace Fpga_cfg
