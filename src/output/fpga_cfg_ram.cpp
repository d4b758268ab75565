// Block RAM section of the stream: per RAM its site selection and 27
// configuration bytes, then the initial contents between two status changes.
#include <array>

#include "chip/fpga_generic.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_ram.h"
#include "output/fpga_cfg.h"
#include "output/fpga_cfg_hard.h"

namespace Fpga_cfg {

using Lib_fpga::Tbyte_arr;
using Strings_::fstr;

namespace {

// Each mode decodes its own field of the same byte: 16 uses bits 1:0, 17 bits 3:2, 18 bit 5, and
// the default, reached with 19, bit 4. Bits 6 and 7 only add an "x" to the source names of address
// 0 and 1, never to a destination. With v = 0x46 and P = "a", mode 16 picks entry 2,
// "fwd_low_a_addr -> a0_addr", and mode 17 picks entry 1, "a0_addrx -> a1_addr".
std::string cfg_fwd_addr(uint8_t v, int32_t mode, const std::string& P) {
    const std::string p0 = P + "0_addr" + ((v & 0x40) ? "x" : "");
    const std::string p1 = P + "1_addr" + ((v & 0x80) ? "x" : "");
    const std::string low = "fwd_low_" + P + "_addr", up = "fwd_up_" + P + "_addr";
    std::string src, dest;
    switch (mode) {
        case 16: {
            const std::array<std::string, 4> s = {p0, p1, low, up};
            src = s[v & 3];
            dest = P + "0_addr";
            break;
        }
        case 17: {
            // The first two entries are swapped against mode 16, so that field value 0 means the
            // port's own address in both modes.
            const std::array<std::string, 4> s = {p1, p0, low, up};
            src = s[(v >> 2) & 3];
            dest = P + "1_addr";
            break;
        }
        // The up and low chains take either the other chain or address 0 as their source; address
        // 1 cannot enter them directly.
        case 18:
            src = (v & 0x20) ? low : p0;
            dest = up;
            break;
        default:
            src = (v & 0x10) ? up : p0;
            dest = low;
            break;
    }
    return src + " -> " + dest;
}

std::string cfg_fwd_clk_en_we_con(uint8_t v, const std::string& N, bool is_clk) {
    std::string N2 = N;
    // Only the side letter changes, so "a0_clk" becomes "b0_clk" and the port number stays. N must
    // not be empty, since its first character is replaced.
    N2[0] = N[0] == 'a' ? 'b' : 'a';
    std::string src;
    // Bits 1:0 choose the kind of source, and the higher bits are read only for kinds 0 and 3. For
    // v = 0x08 and N = "a0_clk" the kind is 0 and bits 3:2 give 2, so the text is "b0_clk1_i ->
    // a0_clk".
    switch (v & 3) {
        case 0: {
            const std::array<std::string, 4> s = {N + "1_i", N + "2_i", N2 + "1_i", N2 + "2_i"};
            src = s[(v >> 2) & 3];
            break;
        }
        case 1: src = "forward_low_" + N + "_i"; break;
        case 2: src = "forward_up_" + N + "_i"; break;
        default:
            if (is_clk) {
                // The order follows the field value, not the clock number: v = 0x23 has kind 3 and
                // field 2, which is global_CLOCK1_i. On an enable or write enable the same byte
                // reads only bit 4 and gives the constant "0".
                static const std::array<const char*, 4> g = {"global_CLOCK3_i", "global_CLOCK4_i", "global_CLOCK1_i",
                                                             "global_CLOCK2_i"};
                src = g[(v >> 4) & 3];
            } else {
                src = (v & 0x10) ? "1" : "0";
            }
            break;
    }
    return src + " -> " + N;
}

std::string cfg_ram_mode(uint8_t v) {
    // Bit 0 tells split from non-split and bit 1 SDP from TDP; higher bits do not affect the text.
    static const std::array<const char*, 4> m = {"TDP non-split", "TDP split", "SDP non-split", "SDP split"};
    return m[v & 3];
}

// Indexed by byte number minus 15, so the order here must follow the order of the configuration
// bytes: byte 18 takes entry 3, "RAM_cfg_wrmode_outreg".
const std::array<const char*, 13> tail_labels = {
    "RAM_cfg_in_out_cfg",      "RAM_cfg_out_cfg",        "RAM_cfg_out_b1_cfg", "RAM_cfg_wrmode_outreg",
    "RAM_cfg_inversion",       "RAM_cfg_inv_ecc_dyn",    "RAM_cfg_fifo_sync_empty", "RAM_cfg_fifo_empty",
    "RAM_cfg_fifo_aync_full",  "RAM_cfg_fifo_full",      "RAM_cfg_sram_delay", "RAM_cfg_datbm_cascade", ""};

// The RXRYS block's bytes and text, without a line after it.
void rxrys_block(int32_t x, int32_t y) {
    const Tbyte_arr block = Gen_cfg_CMD_RXRYS(x, y);
    write_cfg_bit_file(block);
    write_block_head(block);
    writeln_cfg(Strings_::h8(block[5]) + " // x_ram_sel: " + fstr(x));
    writeln_cfg(Strings_::h8(block[6]) + " // y_ram_sel: " + fstr(y));
    write_block_tail(block);
    // Element 0 of such a block serves as its byte count in the stream, so the running address
    // moves on by it. Leaving this out would shift the addresses of all later blocks.
    state.addr += block[0];
}

struct RamRef {
    const Lib_fpga::TKPE_Elem* e = nullptr;
    const Fpga_generic::Tram_pos_rec* s = nullptr;
};

// Element and site of list entry i; a broken reference is a fault of the model.
RamRef ram_ref(const Fpga_generic::TFPGA_generic& g, int32_t i) {
    // Two lookups in a row: the list entry is an index into KPE_array, and that element's
    // glb_RAM_no is an index into ram_pos_arr. An index out of range throws from at(). The
    // returned pointers refer into g, so they hold only while its arrays are not resized.
    RamRef r;
    const int32_t line = g.rams.at(static_cast<size_t>(i));
    r.e = &g.KPE_array.at(static_cast<size_t>(line));
    r.s = &g.ram_pos_arr.at(static_cast<size_t>(r.e->glb_RAM_no));
    return r;
}

// Element 0 of the list is the number of RAMs, so valid entries run from 1 up to and including
// this count.
int32_t ram_count(const Fpga_generic::TFPGA_generic& g) { return g.rams.empty() ? 0 : g.rams[0]; }

}  // namespace

// Maps the zero-based byte number to its decoder: 0 and 1 are the address forwards, 2 to 13 the
// control signals, 14 the mode, and 15 to 26 get a label without a decode. Other numbers give an
// empty text.
std::string ram_byte_comment(int32_t j, uint8_t v) {
    if (j == 0 || j == 1) {
        const std::string P = j == 0 ? "a" : "b";
        std::string c = "RAM_cfg_forward_" + P + "_addr";
        for (int32_t k = 16; k <= 19; ++k) c += "   " + cfg_fwd_addr(v, k, P);
        return c;
    }
    if (j >= 2 && j <= 13) {
        static const std::array<const char*, 4> port = {"a0", "a1", "b0", "b1"};
        static const std::array<const char*, 3> sig = {"_clk", "_en", "_we"};
        // The twelve control bytes are four ports of three signals each. For j = 9, r is 7, so 7 /
        // 3 = 2 gives "b0" and 7 % 3 = 1 gives "_en", together "b0_en".
        const int32_t r = j - 2;
        const std::string N = std::string(port[static_cast<size_t>(r / 3)]) + sig[static_cast<size_t>(r % 3)];
        const bool is_clk = r % 3 == 0;
        // "_clk" is one character longer than "_en" and "_we"; the extra blank keeps the decoded
        // texts in one column.
        return "RAM_cfg_forward_" + N + (is_clk ? "   " : "    ") + cfg_fwd_clk_en_we_con(v, N, is_clk);
    }
    if (j == 14) return "RAM_cfg_sram_mode_i_cfg   " + cfg_ram_mode(v);
    if (j >= 15 && j <= 26) return tail_labels[static_cast<size_t>(j - 15)];
    return "";
}

void Write_RAMs() {
    const auto* g = Lib_fpga::state.nl_global.get();
    if (g == nullptr) return;
    for (int32_t i = 1; i <= ram_count(*g); ++i) {
        const RamRef r = ram_ref(*g, i);
        writeln_cfg();
        writeln_cfg("// Config RAM " + fstr(r.s->RAM_no) + "    RAM_core_x" + fstr(r.s->place_pos.x) + "y" +
                    fstr(r.s->place_pos.y));
        writeln_cfg(dash_line);
        rxrys_block(r.s->cfg_pos.x, r.s->cfg_pos.y);
        writeln_cfg(dash_line);
        Tbyte_arr cfg(28, 0);
        // The command builder gets a length-prefixed array: the count in element 0, the data from
        // 1 on. A missing or short configuration leaves the remaining bytes 0, and elements beyond
        // 27 are not used.
        cfg[0] = 27;
        if (r.e->p_cfg_arr) {
            const Tbyte_arr& c = *r.e->p_cfg_arr;
            for (size_t k = 1; k <= 27 && k < c.size(); ++k) cfg[k] = c[k];
        }
        const Tbyte_arr block = Gen_cfg_CMD_DLCU(cfg);
        write_cfg_bit_file(block);
        write_block_head(block);
        for (int32_t j = 0; j < 27; ++j) {
            // The data starts at element 5 of the block. Reading it back from there, not from cfg,
            // makes the text show the bytes that went to the bit file.
            const uint8_t v = block[static_cast<size_t>(5 + j)];
            writeln_cfg(Strings_::h8(v) + "  // " + Strings_::frstr(j, 2) + " " + ram_byte_comment(j, v));
        }
        write_block_tail(block);
        writeln_cfg();
        state.addr += block[0];
    }
}

void Write_CMD_RXRYS(int32_t x_ram_sel, int32_t y_ram_sel) {
    writeln_cfg(dash_line);
    rxrys_block(x_ram_sel, y_ram_sel);
    writeln_cfg();
}

void Write_CMD_ACLCU(uint16_t ac) {
    // Length prefix 2, then the low byte first: 0x1234 is sent as 0x34, 0x12.
    Tbyte_arr p = {2, static_cast<uint8_t>(ac & 0xFF), static_cast<uint8_t>(ac >> 8)};
    const Tbyte_arr block = Gen_cfg_CMD_generic(p, CMD_ACLCU);
    write_cfg_bit_file(block);
    write_heading("// Load configuration address counter of selected LCUs    CMD_ACLCU");
    write_block_head(block);
    writeln_cfg(Strings_::h8(block[5]) + " // byte 0: addr[ 7:0]");
    writeln_cfg(Strings_::h8(block[6]) + " // byte 1: addr[15:8]");
    write_block_tail(block);
    writeln_cfg();
    state.addr += block[0];
}

// Unlike the other blocks here, this one has no byte count in element 0; the command stands there,
// followed by two length bytes, a CRC, the data from element 5 and a second CRC. That makes len +
// 7 bytes: for len = 5120 the data ends at element 5124, the second CRC starts at 5125 and the
// address moves by 5127. data must hold at least len bytes.
void Write_CMD_FRAM(const Tbyte_arr& data, uint16_t len) {
    const Tbyte_arr blk = Gen_cfg_CMD_FRAM(data, len);
    write_cfg_bit_file_varlength(blk, static_cast<int32_t>(len) + 7);
    write_heading("// Initialize RAM contents   CMD_FRAM");
    std::string line = Strings_::h8(blk[0]) + " // Command: ";
    line += cmd_name(CMD_FRAM);
    line += "      addr: 32'h" + Strings_::h32(static_cast<uint32_t>(state.addr));
    writeln_cfg(line);
    writeln_cfg(Strings_::h8(blk[1]) + " // upper length byte");
    writeln_cfg(Strings_::h8(blk[2]) + " // lower length byte");
    writeln_CRC_text(blk, 3);
    std::string text;
    // Each line brings its own line break, so the collected text is written without another one.
    for (size_t i = 0; i < len; ++i) {
        text += Strings_::h8(blk[5 + i]) + " // byte " + std::to_string(i) + "\n";
    }
    write_cfg(text);
    writeln_CRC_text(blk, static_cast<int32_t>(len) + 5);
    writeln_cfg();
    state.addr += static_cast<uint64_t>(len) + 7;
}

void Fill_RAMs() {
    const auto* g = Lib_fpga::state.nl_global.get();
    if (g == nullptr || ram_count(*g) == 0) return;
    // The two status commands enclose the contents of all RAMs together. They are written as soon
    // as the design has a RAM, even when none has initial contents.
    Write_CMD_CHG_STATUS(32, 0, 1);
    for (int32_t i = 1; i <= ram_count(*g); ++i) {
        const RamRef r = ram_ref(*g, i);
        const auto& p = r.e->p_ram_params_AB;
        if (!p || !p->p_init_arr || p->p_init_arr->empty()) continue;
        const Tbyte_arr& arr = *p->p_init_arr;
        // the model keeps contents to 5120 bytes; a longer array would wrap the length
        const size_t n = std::min<size_t>(arr.size(), 0xFFFF);
        // The order matters: select the RAM site, set its address counter to 0, then send the data
        // that is loaded from there.
        Write_CMD_RXRYS(r.s->cfg_pos.x, r.s->cfg_pos.y);
        Write_CMD_ACLCU(0);
        Write_CMD_FRAM(arr, static_cast<uint16_t>(n));
    }
    Write_CMD_CHG_STATUS(0, 0, 1);
}

}  // namespace Fpga_cfg
