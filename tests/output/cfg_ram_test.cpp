// Block RAM section of the configuration stream: configuration per RAM and
// the initial contents between two status changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg_stream_fixture.h"
#include "chip/fpga_generic.h"
#include "netlist/_lib_fpga_ram.h"
#include "output/fpga_cfg_hard.h"

using namespace TestSupport;
using namespace Cfg_test;
using Bytes = std::vector<uint8_t>;

namespace {

TEST(CfgRamComments, ByteDecodes) {
    struct Case {
        int j;
        uint8_t v;
        const char* text;
    };
    // Each row gives a byte index, its value and the full comment expected. The rows for byte 8
    // differ only in bit 5: 0x23 selects global_CLOCK1_i, 0x03 global_CLOCK3_i. The last two rows
    // expect the bare name, with no decoded setting after it.
    const Case cases[] = {
        {0, 0x00, "RAM_cfg_forward_a_addr   a0_addr -> a0_addr   a1_addr -> a1_addr   a0_addr -> fwd_up_a_addr   "
                  "a0_addr -> fwd_low_a_addr"},
        {0, 0xC0, "RAM_cfg_forward_a_addr   a0_addrx -> a0_addr   a1_addrx -> a1_addr   a0_addrx -> fwd_up_a_addr   "
                  "a0_addrx -> fwd_low_a_addr"},
        {1, 0x3B, "RAM_cfg_forward_b_addr   fwd_up_b_addr -> b0_addr   fwd_low_b_addr -> b1_addr   fwd_low_b_addr -> "
                  "fwd_up_b_addr   fwd_up_b_addr -> fwd_low_b_addr"},
        {2, 0x0C, "RAM_cfg_forward_a0_clk   b0_clk2_i -> a0_clk"},
        {3, 0x13, "RAM_cfg_forward_a0_en    1 -> a0_en"},
        {4, 0x03, "RAM_cfg_forward_a0_we    0 -> a0_we"},
        {8, 0x23, "RAM_cfg_forward_b0_clk   global_CLOCK1_i -> b0_clk"},
        {8, 0x03, "RAM_cfg_forward_b0_clk   global_CLOCK3_i -> b0_clk"},
        {11, 0x01, "RAM_cfg_forward_b1_clk   forward_low_b1_clk_i -> b1_clk"},
        {13, 0x02, "RAM_cfg_forward_b1_we    forward_up_b1_we_i -> b1_we"},
        {6, 0x04, "RAM_cfg_forward_a1_en    a1_en2_i -> a1_en"},
        {14, 0x03, "RAM_cfg_sram_mode_i_cfg   SDP split"},
        {14, 0x00, "RAM_cfg_sram_mode_i_cfg   TDP non-split"},
        {23, 0xFF, "RAM_cfg_fifo_aync_full"},
        {26, 0x00, "RAM_cfg_datbm_cascade"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fpga_cfg::ram_byte_comment(c.j, c.v), c.text) << c.j;
}

// Builds a small model by hand and runs just the two RAM writers on it. Call model_with first,
// then add_ram for each RAM, then run; add_ram works through m, which is null until model_with
// sets it.
struct CfgRamSection : CfgStreamTest {
    Fpga_generic::TFPGA_generic* m = nullptr;
    void model_with(int32_t elements) {
        m = &create();
        // Slot 0 is extra, so elements can be numbered from 1 up to and including the given count.
        m->KPE_array.resize(static_cast<size_t>(elements + 1));
        // rams[0] holds the number of RAMs and the element numbers follow from index 1.
        m->rams.assign(1, 0);
        // A placeholder at index 0 makes the first real site number 1.
        m->ram_pos_arr.assign(1, {});
        // The writers take no model argument, so the model is put into the shared state before
        // they run.
        Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
    }
    // RAM element e on a new site (site no, core x/y, cfg x/y) with its bytes.
    void add_ram(int32_t e, int32_t no, Lib_fpga::Tpos core, Lib_fpga::Tpos cfg_pos, const Bytes& cfg,
                 const Bytes* init) {
        Fpga_generic::Tram_pos_rec s;
        s.RAM_no = no;
        s.place_pos = core;
        s.cfg_pos = cfg_pos;
        m->ram_pos_arr.push_back(s);
        rec(e).glb_RAM_no = static_cast<int32_t>(m->ram_pos_arr.size() - 1);
        // Braces make this one byte of value 27, not 27 zero bytes. With the configuration
        // appended, the array has 28 bytes: the length at index 0 and the data at 1 to 27.
        Bytes c{27};
        c.insert(c.end(), cfg.begin(), cfg.end());
        rec(e).p_cfg_arr.emplace(c);
        rec(e).p_ram_params_AB = std::make_shared<Lib_fpga::Tram_params_AB>();
        // A null init leaves p_init_arr as constructed, while an empty vector assigns empty
        // contents. The tests use both, as separate ways of having nothing to load.
        if (init) rec(e).p_ram_params_AB->p_init_arr = *init;
        m->rams.push_back(e);
        // The count must grow with the list: adding elements 4, 2 and 5 leaves rams as {3, 4, 2,
        // 5}.
        m->rams[0] += 1;
    }
    std::vector<RawBlock> run() {
        open();
        Fpga_cfg::Write_RAMs();
        Fpga_cfg::Fill_RAMs();
        finish();
        return parse_stream(bytes);
    }
};

// Consecutive values make each RAM and each byte position recognisable: cfg27(0x40) runs from 0x40
// to 0x5A.
Bytes cfg27(uint8_t base) {
    Bytes b(27);
    for (size_t i = 0; i < 27; ++i) b[i] = static_cast<uint8_t>(base + i);
    return b;
}

TEST_F(CfgRamSection, NoRamsWriteNothing) {
    model_with(2);
    run();
    // Without RAMs even the two status changes are left out, unlike the case of RAMs that merely
    // have no contents.
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(text.empty());
}

TEST_F(CfgRamSection, ConfigurationAndContents) {
    model_with(6);
    Bytes init(300);
    // Values wrap at 256, so byte 85 is 0. The size of 300 does not fit in one byte and makes the
    // writer use both length bytes.
    for (size_t i = 0; i < init.size(); ++i) init[i] = static_cast<uint8_t>(i * 3 + 1);
    const Bytes empty;
    add_ram(4, 7, {33, 17}, {2, 1}, cfg27(0x40), &init);
    add_ram(2, 3, {9, 65}, {0, 3}, cfg27(0x80), &empty);  // empty contents: skipped
    add_ram(5, 1, {9, 1}, {0, 0}, cfg27(0x10), nullptr);  // no contents: skipped
    const auto b = run();
    std::vector<uint8_t> codes;
    for (const auto& x : b) {
        codes.push_back(x.code);
        EXPECT_TRUE(x.crc_ok) << int(x.code);
    }
    // Three select and configure pairs come first, in the order the RAMs were added. Between the
    // two 0xDB blocks only the one RAM with contents is selected again, given a start address and
    // filled.
    EXPECT_EQ(codes, (Bytes{0xCE, 0xCA, 0xCE, 0xCA, 0xCE, 0xCA, 0xDB, 0xCE, 0xC9, 0xD2, 0xDB}));
    EXPECT_EQ(b[0].payload, (Bytes{2, 1}));
    EXPECT_EQ(b[1].payload, cfg27(0x40));
    EXPECT_EQ(b[2].payload, (Bytes{0, 3}));
    EXPECT_EQ(b[3].payload, cfg27(0x80));
    EXPECT_EQ(b[5].payload, cfg27(0x10));
    EXPECT_EQ(b[6].payload[0], 32);
    EXPECT_EQ(b[6].payload.size(), 1u);
    EXPECT_EQ(b[7].payload, (Bytes{2, 1}));
    EXPECT_EQ(b[8].payload, (Bytes{0, 0}));
    EXPECT_EQ(b[9].payload, init);
    EXPECT_EQ(bytes[b[9].offset + 1], 0x01);  // length 300, high byte first
    EXPECT_EQ(bytes[b[9].offset + 2], 0x2C);
    EXPECT_EQ(b[10].payload[0], 0);
    // The running address must have counted each byte written, since the addresses in the text
    // come from it.
    EXPECT_EQ(Fpga_cfg::state.addr, bytes.size());

    // The heading shows the core position 33, 17, whereas the selection bytes are the
    // configuration position 2, 1.
    const std::string head = "\n// Config RAM 7    RAM_core_x33y17\n// ---------------------------------\n"
                             "CE // Command: CMD_RXRYS      addr: 32'h0000 0000\n02 // Length: 2\n";
    EXPECT_EQ(text.find(head), 0u) << text.substr(0, 200);
    const std::string sel = "02 // x_ram_sel: 2\n01 // y_ram_sel: 1\n";
    EXPECT_NE(text.find(sel), std::string::npos);
    // the DLCU block follows the selection without an empty line
    const size_t dl = text.find("CA // Command: CMD_DLCU      addr: 32'h0000 0008\n1B // Length: 27\n");
    ASSERT_NE(dl, std::string::npos);
    const size_t sel_end = text.find(sel) + sel.size();
    const std::string between = text.substr(sel_end, dl - sel_end);
    EXPECT_EQ(between.find("\n\n"), std::string::npos);
    // The closing ruler line is 37 characters long: two slashes, a space, 33 dashes and the line
    // break. It must stand directly before the DLCU command.
    EXPECT_EQ(between.substr(between.size() - 37), "// ---------------------------------\n");
    EXPECT_NE(text.find("\n40  //  0 RAM_cfg_forward_a_addr   "), std::string::npos);
    // The last configuration byte is 0x40 + 26 = 0x5A.
    EXPECT_NE(text.find("\n5A  // 26 RAM_cfg_datbm_cascade\n"), std::string::npos);
    EXPECT_NE(text.find("\n// Load configuration address counter of selected LCUs    CMD_ACLCU\n"
                        "// ---------------------------------\nC9 // Command: CMD_ACLCU"),
              std::string::npos);
    EXPECT_NE(text.find("\n00 // byte 0: addr[ 7:0]\n00 // byte 1: addr[15:8]\n"), std::string::npos);
    // FRAM: 8 above the ACLCU block, the next block 7 + 300 above it
    const uint32_t aclcu = static_cast<uint32_t>(b[8].offset);
    // The ACLCU block takes 8 bytes: command, length, two check bytes, two address bytes and two
    // more check bytes. FRAM has one more length byte, hence 7 bytes around its 300 of data.
    EXPECT_EQ(b[9].offset, aclcu + 8);
    EXPECT_EQ(b[10].offset, b[9].offset + 307);
    EXPECT_NE(text.find("\n// Initialize RAM contents   CMD_FRAM\n// ---------------------------------\n"
                        "D2 // Command: CMD_FRAM      addr: 32'h" +
                        Strings_::h32(aclcu + 8) + "\n01 // upper length byte\n2C // lower length byte\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n01 // byte 0\n04 // byte 1\n"), std::string::npos);
    // 299 * 3 + 1 is 898, which the cast cuts to 0x82.
    EXPECT_NE(text.find("\n" + Strings_::h8(static_cast<uint8_t>(299 * 3 + 1)) + " // byte 299\n"), std::string::npos);
    // Collecting the hex bytes of the whole text must give the binary stream again, which also
    // covers the lines not searched for above.
    EXPECT_EQ(hex_line_bytes(text), bytes);
}

TEST_F(CfgRamSection, RamsWithoutContentsGiveTwoStatusChangesOnly) {
    model_with(3);
    add_ram(1, 1, {9, 1}, {0, 0}, cfg27(0), nullptr);
    const auto b = run();
    // One select and one configure block, then status 32 followed directly by status 0: the pair
    // is written even with nothing to load between them.
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[2].code, 0xDB);
    EXPECT_EQ(b[2].payload, Bytes{32});
    EXPECT_EQ(b[3].code, 0xDB);
    EXPECT_EQ(b[3].payload, Bytes{0});
}

}  // namespace
