// Memories through Yosys's Xilinx flow (or written as vendor cells) and the
// whole program: the written netlist, in both forms, simulates equal to the
// RTL with inputs moving inside the clock period; the Yosys netlist with the
// vendor cell models does too (which proves those models); and the contents
// block of the configuration, decoded by the project's own decoder, holds the
// RTL's start contents where Yosys put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/cfg_decode.h"
#include "support/cfg_decode_hard.h"
#include "support/function_check.h"
#include "support/ram_contents.h"
#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;

std::string fixture(const std::string& file) { return source_dir() + "/tests/fixtures/ram/" + file; }

// The widest port of the block RAMs of a Yosys netlist (".READ_WIDTH_A(32'd36)").
int widest_port(const std::string& netlist) {
    const std::string text = read_text_file(netlist);
    int w = 0;
    for (const char* name : {".READ_WIDTH_", ".WRITE_WIDTH_"})
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            const auto d = text.find_first_of("dD", text.find('(', at));
            if (d != std::string::npos && d < text.find(')', at)) w = std::max(w, std::atoi(text.c_str() + d + 1));
        }
    return w;
}

// A memory's start contents: one random word of the width per line, in hex.
struct MemFile {
    const char* name;
    int words, width;
};

std::string hex_words(const MemFile& m) {
    Rng rng(name_seed(m.name));
    std::string text;
    for (int w = 0; w < m.words; ++w) {
        for (int d = (m.width + 3) / 4 - 1; d >= 0; --d) {
            const int bits = std::min(4, m.width - 4 * d);
            text += "0123456789abcdef"[rng.next() % (1u << bits)];
        }
        text += '\n';
    }
    return text;
}

FunctionResult run_case(const std::string& file, const std::string& top, int cycles, const std::string& dir,
                        SynthFlow flow = SynthFlow::Xilinx, const std::vector<MemFile>& files = {},
                        const std::vector<Fill>& fills = {}) {
    FunctionCase c;
    c.fills = fills;
    c.rtl = fixture(file);
    c.top = top;
    c.flow = flow;
    c.cycles = cycles;
    c.forms.push_back(NetlistForm::Synthesised);
    for (const MemFile& m : files) c.files.emplace_back(m.name, hex_words(m));
    return check_function(c, dir);
}

struct BramCase {
    const char* file;  // under tests/fixtures/ram
    const char* top;
    const char* memory;  // the RTL memory, for its contents
};

class BramAcceptance : public ::testing::TestWithParam<BramCase> {};

TEST_P(BramAcceptance, EqualsTheRtlAndLoadsItsContents) {
    const BramCase& k = GetParam();
    const TempDir dir(std::string("bram_fn_") + k.top);
    // a memory without start contents is written whole before it is read
    // (both ports at once, half the words each)
    std::vector<Fill> fills;
    if (std::string(k.top) == "tdp256x8")
        fills = {{"addr_a", 0, 128, {{"we_a", 1}, {"we_b", 1}}}, {"addr_b", 128, 128, {}}};
    const FunctionResult r = run_case(k.file, k.top, 2000, dir.path(), SynthFlow::Xilinx, {}, fills);
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    ASSERT_EQ(r.forms.size(), 3u) << r.report();
    EXPECT_TRUE(r.equal()) << r.report();

    // the contents block of the one RAM against the RTL's start contents
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(rtl_memory_words(fixture(k.file), k.top, k.memory, dir.sub("contents"), words, error)) << error;
    const bool defined = std::any_of(words.begin(), words.end(), [](const std::string& w) {
        return w.find_first_of("01") != std::string::npos;
    });
    const CfgDecoded d = decode_cfg(read_bytes(dir.path() + "/normal/" + k.top + "_00.cfg.bit"), {});
    ASSERT_TRUE(d.errors.empty()) << d.errors.front();
    const CfgHard h = decode_hard(d);
    ASSERT_TRUE(h.errors.empty()) << h.errors.front();
    ASSERT_EQ(h.ram_cfg.size(), 1u);
    if (!defined) {
        EXPECT_TRUE(h.ram_data.empty()) << "contents loaded for a memory without start contents";
        return;
    }
    ASSERT_EQ(h.ram_data.size(), 1u);
    EXPECT_EQ(h.ram_data[0].x, h.ram_cfg[0].x);
    EXPECT_EQ(h.ram_data[0].y, h.ram_cfg[0].y);
    EXPECT_EQ(h.ram_data[0].bytes.size(), 5120u);
    const int width = widest_port(dir.path() + "/yosys/" + std::string(k.top) + "_xilinx.v");
    const int half = ram_half_of(h.ram_cfg[0].bytes);
    for (const std::string& f : compare_contents(words, h.ram_data[0].bytes, width, half))
        ADD_FAILURE() << "width " << width << ", half " << half << ": " << f;
}

INSTANTIATE_TEST_SUITE_P(Designs, BramAcceptance,
                         ::testing::Values(BramCase{"regfile32.v", "regfile32", "m"}, BramCase{"rom9.v", "rom9", "rom"},
                                           BramCase{"ram1024x16.v", "ram1024x16", "mem"},
                                           BramCase{"tdp256x8.v", "tdp256x8", "mem"}),
                         [](const auto& info) { return std::string(info.param.top); });

// Every width written and read back (and its start contents read), the modes
// Yosys uses (byte enables, write first, output reset to a value, ports of
// different widths), a ROM of every width, a register file in a loop, and
// vendor cells in modes Yosys does not write.
struct ModeCase {
    const char* file;
    const char* top;
    int cycles;
    SynthFlow flow;
    std::vector<MemFile> files;
    bool contents = false;  // each file's memory is found in one block of the configuration
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.top; }

class BramModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(BramModes, EqualTheRtlInBothForms) {
    const ModeCase& k = GetParam();
    const TempDir dir(std::string("bram_mode_") + k.top);
    const FunctionResult r = run_case(k.file, k.top, k.cycles, dir.path(), k.flow, k.files);
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    EXPECT_TRUE(r.equal()) << r.report();
    if (!k.contents) return;

    // which block and layout holds a memory is Yosys's and the placer's
    // choice: one of them must hold all of its start contents
    const CfgDecoded d = decode_cfg(read_bytes(dir.path() + "/normal/" + k.top + "_00.cfg.bit"), {});
    ASSERT_TRUE(d.errors.empty()) << d.errors.front();
    const CfgHard h = decode_hard(d);
    ASSERT_TRUE(h.errors.empty()) << h.errors.front();
    const std::string contents_dir = dir.sub("contents");
    for (const MemFile& m : k.files) std::ofstream(contents_dir + "/" + m.name) << hex_words(m);
    for (const MemFile& m : k.files) {
        const std::string name = m.name;
        const std::string memory = name.substr(std::string(k.top).size() + 1, name.size() - std::string(k.top).size() - 5);
        std::vector<std::string> words;
        std::string error;
        ASSERT_TRUE(rtl_memory_words(fixture(k.file), k.top, memory, contents_dir, words, error)) << error;
        bool found = false;
        for (const CfgRamSite& block : h.ram_data)
            for (const int width : {1, 2, 4, 9, 18, 36, 72})
                for (const int half : {-1, 0, 1})
                    found = found || (width >= m.width && compare_contents(words, block.bytes, width, half, 1).empty());
        EXPECT_TRUE(found) << "no block of the configuration holds the start contents of " << memory;
    }
}

const std::vector<ModeCase>& mode_cases() {
    static const std::vector<ModeCase> v = {
        {"bram_widths.v", "bram_widths", 600, SynthFlow::Xilinx,
         {{"bram_widths_m1.hex", 16384, 1}, {"bram_widths_m2.hex", 8192, 2}, {"bram_widths_m4.hex", 4096, 4},
          {"bram_widths_m9.hex", 2048, 9}, {"bram_widths_m18.hex", 1024, 18}, {"bram_widths_m36.hex", 512, 36}},
         true},
        {"bram_modes.v", "bram_modes", 600, SynthFlow::Xilinx,
         {{"bram_modes_m_be.hex", 1024, 32}, {"bram_modes_m_wf.hex", 1024, 18}, {"bram_modes_m_rst.hex", 2048, 8},
          {"bram_modes_m_n.hex", 4096, 8}, {"bram_modes_m_w.hex", 4096, 8}}},
        {"bram_roms.v", "bram_roms", 400, SynthFlow::Xilinx,
         {{"bram_roms_r1.hex", 32768, 1}, {"bram_roms_r2.hex", 8192, 2}, {"bram_roms_r4.hex", 4096, 4},
          {"bram_roms_r9.hex", 2048, 9}, {"bram_roms_r18.hex", 1024, 18}, {"bram_roms_r36.hex", 1024, 36},
          {"bram_roms_r72.hex", 512, 72}},
         true},
        {"bram_cpu.v", "bram_cpu", 1000, SynthFlow::Xilinx, {}},
        {"vendor_cells.v", "vendor_cells", 600, SynthFlow::Vendor, {}},
        {"vendor_sdp72.v", "vendor_sdp72", 600, SynthFlow::Vendor, {}},
    };
    return v;
}

INSTANTIATE_TEST_SUITE_P(Designs, BramModes, ::testing::ValuesIn(mode_cases()),
                         [](const auto& info) { return std::string(info.param.top); });

// A mode the block cannot take stops the whole run naming the cell and the
// parameter, with no netlist written.
TEST(BramStops, ReadsThatKeepTheOutputWhileWritingStopTheRun) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("bram_stop");
    const FlowResult flow = xilinx_flow(fixture("keep_on_write.v"), "keep_on_write", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const RunResult r = run_tarnu({"-i", flow.netlist, "-o", dir.path() + "/d", "-lib", "auto"}, dir.path());
    EXPECT_EQ(r.exit_code, 10) << log_tail(r.output);
    const auto at = r.output.find("FATAL ERROR: (");
    ASSERT_NE(at, std::string::npos) << log_tail(r.output);
    const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
    EXPECT_NE(line.find("): RAMB18E1 "), std::string::npos) << line;
    EXPECT_NE(line.find(": parameter .WRITE_MODE_A keeps the output while the port writes, which the block RAM "
                        "cannot take: NO_CHANGE"),
              std::string::npos)
        << line;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/d_00.v"));
}

}  // namespace
