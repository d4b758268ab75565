// Command blocks of the configuration stream: CRC-16/X-25, the block
// builders, and the primitives that put a block's bytes into the byte file and
// its lines into the text file.
#include <algorithm>
#include <array>

#include "common/console.h"
#include "common/strings_.h"
#include "netlist/caeconst.h"
#include "output/fpga_cfg.h"

namespace Fpga_cfg {

using Lib_fpga::Tbyte_arr;

// A command code added to the header needs a case here too, otherwise write_block_head prints its
// line without a name.
std::string_view cmd_name(uint8_t code) {
    switch (code) {
        case CMD_PLL: return "CMD_PLL";
        case CMD_CFGMODE: return "CMD_CFGMODE";
        case CMD_CFGRST: return "CMD_CFGRST";
        case CMD_FLASH: return "CMD_FLASH";
        case CMD_DLXP: return "CMD_DLXP";
        case CMD_DLYP: return "CMD_DLYP";
        case CMD_LXLYS: return "CMD_LXLYS";
        case CMD_ACLCU: return "CMD_ACLCU";
        case CMD_DLCU: return "CMD_DLCU";
        case CMD_RXRYS: return "CMD_RXRYS";
        case CMD_FRAM: return "CMD_FRAM";
        case CMD_SERDES: return "CMD_SERDES";
        case CMD_PATH: return "CMD_PATH";
        case CMD_CHG_STATUS: return "CMD_CHG_STATUS";
        case CMD_SPLL: return "CMD_SPLL";
        case CMD_SLAVE_MODE: return "CMD_SLAVE_MODE";
        default: return "";
    }
}

// ---- CRC ----

uint16_t swap(uint16_t inp) {
    uint16_t out = 0;
    // Bit b moves to position 15 - b, so 0x0001 becomes 0x8000 and 0x1021 becomes 0x8408, the
    // constant used in the CRC table.
    for (int b = 0; b < 16; ++b)
        if (inp & (1u << b)) out = static_cast<uint16_t>(out | (1u << (15 - b)));
    return out;
}

namespace {

// Reflected polynomial 0x1021, one entry per byte value.
const std::array<uint16_t, 256>& crc_table() {
    // Built on the first call and reused afterwards; initialisation of a local static runs once
    // even with several threads.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i;
            // Each round shifts out the lowest bit and applies the polynomial if that bit was set.
            // For i = 0x80 seven rounds only shift, leaving 1, and the eighth gives 0x8408.
            for (int b = 0; b < 8; ++b) r = (r & 1) ? (r >> 1) ^ 0x8408u : r >> 1;
            t[i] = static_cast<uint16_t>(r);
        }
        return t;
    }();
    return table;
}

}  // namespace

uint16_t crc16(const uint8_t* data, size_t n) {
    const auto& t = crc_table();
    // The register starts with all ones and is inverted at the end, so an empty range yields 0.
    uint16_t r = 0xFFFF;
    for (size_t i = 0; i < n; ++i) r = static_cast<uint16_t>((r >> 8) ^ t[(r ^ data[i]) & 0xFF]);
    return static_cast<uint16_t>(~r);
}

uint16_t Gen_CRC(Tbyte_arr& data_in) {
    // Element 0 is the count of bytes in use, not data. The vector grows if there is no room for
    // the two CRC bytes. The count must be at most 253 on entry, since it is stored back as one
    // byte after 2 is added.
    const size_t n = data_in.empty() ? 0 : data_in[0];
    if (data_in.size() < n + 3) data_in.resize(n + 3, 0);
    const uint16_t crc = crc16(data_in.data() + 1, n);
    data_in[n + 1] = static_cast<uint8_t>(crc & 0xFF);
    data_in[n + 2] = static_cast<uint8_t>(crc >> 8);
    // The CRC now belongs to the counted bytes, so a later call on the same vector covers it as
    // well; short_block depends on this.
    data_in[0] = static_cast<uint8_t>(n + 2);
    return crc;
}

void Gen_CRC_varlength(Tbyte_arr& data_in, int32_t len) {
    // Unlike Gen_CRC this never resizes: the caller has to provide exactly two spare bytes at the
    // end, and any other size stops the run.
    if (len < 0 || data_in.size() != static_cast<size_t>(len) + 2) {
        Console::writeln("FATAL ERROR: CFG array for CRC has invalid size");
        Caeconst::halt_procedure(6);
    }
    const uint16_t crc = crc16(data_in.data(), static_cast<size_t>(len));
    data_in[static_cast<size_t>(len)] = static_cast<uint8_t>(crc & 0xFF);
    data_in[static_cast<size_t>(len) + 1] = static_cast<uint8_t>(crc >> 8);
}

// ---- builders ----

namespace {

// The short form around n payload bytes (at most 249, so the count fits).
Tbyte_arr short_block(uint8_t code, const uint8_t* payload, size_t n) {
    // Layout: count at 0, code at 1, length at 2, header CRC at 3 and 4, payload from 5, block CRC
    // in the last two bytes. For one payload byte the vector has 8 elements and the final count is
    // 7.
    Tbyte_arr blk(n + 7, 0);
    blk[0] = 2;
    blk[1] = code;
    blk[2] = static_cast<uint8_t>(n);
    Gen_CRC(blk);
    for (size_t i = 0; i < n; ++i) blk[5 + i] = payload[i];
    // The first Gen_CRC left the count at 4. Raising it by n takes in the payload, so the second
    // CRC covers code, length, header CRC and payload together.
    blk[0] = static_cast<uint8_t>(4 + n);
    Gen_CRC(blk);
    blk.resize(n + 7);
    return blk;
}

Tbyte_arr counted_payload(const Tbyte_arr& counted, uint8_t code) {
    // The count is capped by what the vector really holds, and an empty vector gives a block
    // without payload. The 249-byte limit of short_block is not enforced here, so callers have to
    // keep to it.
    const size_t n = counted.empty() ? 0 : std::min<size_t>(counted[0], counted.size() - 1);
    return short_block(code, counted.empty() ? nullptr : counted.data() + 1, n);
}

// Bytes of a hexadecimal text, least significant first, N of them.
std::vector<uint8_t> hex_bytes(std::string_view text, int N) {
    std::vector<uint8_t> out;
    std::string rest(text);
    // Takes two digits at a time from the right end. "1A3" with N = 3 gives A3, 01, 00: a lone
    // leading digit forms its own byte, missing digits count as zero, and digits beyond 2 * N are
    // ignored.
    for (int i = 0; i < N; ++i) {
        std::string two;
        if (rest.size() >= 2) {
            two = rest.substr(rest.size() - 2);
            rest.resize(rest.size() - 2);
        } else {
            two = rest;
            rest.clear();
        }
        uint64_t v = 0;
        if (!two.empty()) Strings_::get_value("8'h" + two, v);
        out.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return out;
}

}  // namespace

Tbyte_arr Gen_cfg_CMD_generic(const Tbyte_arr& CFG_data_in, int32_t CMD) {
    return counted_payload(CFG_data_in, static_cast<uint8_t>(CMD & 0xFF));
}

Tbyte_arr Gen_cfg_CMD_SERDES(const Tbyte_arr& CFG_data_in) { return counted_payload(CFG_data_in, CMD_SERDES); }

Tbyte_arr Gen_cfg_CMD_DLCU(const Tbyte_arr& CFG_data_in) { return counted_payload(CFG_data_in, CMD_DLCU); }

Tbyte_arr Gen_cfg_CMD_SPLL(int32_t PLL_sel) {
    const uint8_t b = static_cast<uint8_t>(PLL_sel & 0xFF);
    return short_block(CMD_SPLL, &b, 1);
}

Tbyte_arr Gen_cfg_CMD_PATH(int32_t path_param) {
    const uint8_t b = static_cast<uint8_t>(path_param & 0xFF);
    return short_block(CMD_PATH, &b, 1);
}

Tbyte_arr Gen_cfg_CMD_LXLYS(int32_t x_sel, int32_t y_sel) {
    // Positions are halved with rounding up, so 1 and 2 both select 1, while 3 and 4 select 2.
    // Gen_cfg_CMD_RXRYS sends its coordinates without this step.
    const uint8_t p[2] = {static_cast<uint8_t>((x_sel + 1) / 2), static_cast<uint8_t>((y_sel + 1) / 2)};
    return short_block(CMD_LXLYS, p, 2);
}

Tbyte_arr Gen_cfg_CMD_RXRYS(int32_t x_ram_sel, int32_t y_ram_sel) {
    const uint8_t p[2] = {static_cast<uint8_t>(x_ram_sel), static_cast<uint8_t>(y_ram_sel)};
    return short_block(CMD_RXRYS, p, 2);
}

Tbyte_arr Gen_cfg_CMD_DLXP(std::string_view x_select_hex_str) {
    // Always 11 bytes, enough for 88 select bits, however short the text is; the Y command below
    // has 9 bytes for 72 bits.
    const auto p = hex_bytes(x_select_hex_str, 11);
    return short_block(CMD_DLXP, p.data(), p.size());
}

Tbyte_arr Gen_cfg_CMD_DLYP(std::string_view Y_select_hex_str) {
    const auto p = hex_bytes(Y_select_hex_str, 9);
    return short_block(CMD_DLYP, p.data(), p.size());
}

Tbyte_arr Gen_cfg_CMD_CHG_STATUS(int32_t data_size, int32_t cfg_stat_chg, int32_t new_cfg_mode,
                                 int32_t gpio_bank_en_S, int32_t gpio_bank_en_E, int32_t gpio_bank_en_N,
                                 int32_t gpio_bank_en_W, int32_t PLL0, int32_t PLL1, int32_t PLL2, int32_t PLL3) {
    // The size becomes the number of bytes read from the 12-byte array below, so it must be
    // checked before use.
    if (data_size < 1 || data_size > 12) {
        Console::writeln("FATAL ERROR: CMD_CHG_STATUS byte selection must be in [1..12]");
        Caeconst::halt_procedure(6);
    }
    auto b = [](int32_t v) { return static_cast<uint8_t>(v & 0xFF); };
    // Fields have fixed places and data_size only cuts off the tail: a size of 4 ends before the
    // PLL values. Two GPIO banks share a byte, E and W in the upper half, so E = 3 and S = 1 give
    // 0x31. PLL values go low byte first.
    const uint8_t s[12] = {b(cfg_stat_chg),
                           b(new_cfg_mode),
                           b(((gpio_bank_en_E & 0xF) << 4) | (gpio_bank_en_S & 0xF)),
                           b(((gpio_bank_en_W & 0xF) << 4) | (gpio_bank_en_N & 0xF)),
                           b(PLL0),
                           b(PLL0 >> 8),
                           b(PLL1),
                           b(PLL1 >> 8),
                           b(PLL2),
                           b(PLL2 >> 8),
                           b(PLL3),
                           b(PLL3 >> 8)};
    return short_block(CMD_CHG_STATUS, s, static_cast<size_t>(data_size));
}

Tbyte_arr Gen_cfg_CMD_PLL(const Tbyte_arr& PLL_cfg_data, uint64_t clkin, uint64_t clkmux) {
    // The length follows from the last clock field needed. A non-zero clkmux forces 24 bytes even
    // if clkin is 0, in which case bytes 12 to 15 are sent as zeros.
    const size_t len = clkmux != 0 ? 24 : clkin != 0 ? 16 : 12;
    std::vector<uint8_t> p(len, 0);
    const size_t have = PLL_cfg_data.empty() ? 0 : std::min<size_t>(PLL_cfg_data[0], PLL_cfg_data.size() - 1);
    // Copies at most 12 configuration bytes, skipping the count in element 0; a shorter input
    // leaves the rest zero.
    for (size_t i = 1; i <= 12 && i <= have; ++i) p[i - 1] = PLL_cfg_data[i];
    if (len >= 16)
        for (size_t i = 0; i < 4; ++i) p[12 + i] = static_cast<uint8_t>(clkin >> (8 * i));
    if (len == 24)
        for (size_t i = 0; i < 8; ++i) p[16 + i] = static_cast<uint8_t>(clkmux >> (8 * i));
    return short_block(CMD_PLL, p.data(), p.size());
}

Tbyte_arr Gen_cfg_CMD_FRAM(const Tbyte_arr& data, uint16_t len) {
    // The long form has a 16-bit length, high byte first, unlike the CRC: 258 is sent as 01 02.
    // There is no count in element 0, so the block has to go out through
    // write_cfg_bit_file_varlength.
    Tbyte_arr head = {CMD_FRAM, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len & 0xFF), 0, 0};
    Gen_CRC_varlength(head, 3);
    Tbyte_arr blk(static_cast<size_t>(len) + 7, 0);
    for (size_t i = 0; i < head.size(); ++i) blk[i] = head[i];
    // Data shorter than len is padded with the zeros already in the block, and anything beyond len
    // is left out.
    for (size_t i = 0; i < len && i < data.size(); ++i) blk[5 + i] = data[i];
    // Covers the 5 header bytes, including their own CRC, and the payload.
    Gen_CRC_varlength(blk, static_cast<int32_t>(len) + 5);
    return blk;
}

// ---- output ----

namespace {

std::ostream& text_file() { return state.cfg_file; }

}  // namespace

void writeln_cfg(std::string_view text) {
    auto& f = text_file();
    f << text << '\n';
}

void write_cfg(std::string_view text) { text_file() << text; }

void write_cfg_bit_file(const Tbyte_arr& command_data) {
    if (command_data.empty()) return;
    // Element 0 is the count and is not sent. The write does not advance state.addr, unlike
    // Write_NOPs, so the address has to be moved on separately.
    const size_t n = std::min<size_t>(command_data[0], command_data.size() - 1);
    state.cfg_bit_file.write(reinterpret_cast<const char*>(command_data.data() + 1), static_cast<std::streamsize>(n));
}

void write_cfg_bit_file_varlength(const Tbyte_arr& command_data, int32_t len) {
    // A negative length writes nothing, and a length beyond the vector is cut to its size.
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(len, 0)), command_data.size());
    state.cfg_bit_file.write(reinterpret_cast<const char*>(command_data.data()), static_cast<std::streamsize>(n));
}

void writeln_CRC_text(const Tbyte_arr& command_data, int32_t idx) {
    const auto i = static_cast<size_t>(idx);
    // idx is the place of the low byte; a place outside the vector is printed as 00.
    const uint8_t lo = i < command_data.size() ? command_data[i] : 0;
    const uint8_t hi = i + 1 < command_data.size() ? command_data[i + 1] : 0;
    writeln_cfg(Strings_::h8(lo) + " // -- CRC low byte");
    writeln_cfg(Strings_::h8(hi) + " // -- CRC high byte");
}

void Write_NOPs(int32_t NOP_cnt) {
    if (NOP_cnt <= 0) return;
    const std::string zeros(static_cast<size_t>(NOP_cnt), '\0');
    // The zero bytes and the text lines are written in equal number, and the address grows by that
    // number, which keeps both files and the printed addresses in step.
    state.cfg_bit_file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    for (int32_t i = 1; i <= NOP_cnt; ++i) writeln_cfg("00  // NOP " + Strings_::frstr(i, 5));
    state.addr += static_cast<uint64_t>(NOP_cnt);
}

void Write_execute() {
    // The whole sequence takes 9 bytes, so state.addr grows by 4 + 1 + 4.
    Write_NOPs(4);
    const char b = static_cast<char>(state.data_valid_byte);
    state.cfg_bit_file.write(&b, 1);
    writeln_cfg(Strings_::h8(state.data_valid_byte) + "  // execute command");
    state.addr += 1;
    Write_NOPs(4);
}

void write_heading(std::string_view title) {
    writeln_cfg();
    writeln_cfg(title);
    writeln_cfg(dash_line);
}

void write_block_head(const Tbyte_arr& block, std::string_view extra) {
    const uint8_t code = block.size() > 1 ? block[1] : 0;
    const uint8_t n = block.size() > 2 ? block[2] : 0;
    std::string line = Strings_::h8(code) + " // Command: ";
    line += cmd_name(code);
    // Shows the address as it stands now, so the head must be written before state.addr is
    // advanced past this block.
    line += "      addr: 32'h" + Strings_::h32(static_cast<uint32_t>(state.addr));
    line += extra;
    writeln_cfg(line);
    writeln_cfg(Strings_::h8(n) + " // Length: " + std::to_string(n));
    writeln_CRC_text(block, 3);
}

void write_block_tail(const Tbyte_arr& block) {
    const int32_t n = block.size() > 2 ? block[2] : 0;
    // The block CRC follows the 5 header elements and n payload bytes: with one payload byte it
    // sits at 6 and 7. Payload lines belong between head and tail and are left to the caller.
    writeln_CRC_text(block, 5 + n);
}

}  // namespace Fpga_cfg
