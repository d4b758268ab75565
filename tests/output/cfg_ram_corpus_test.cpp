// The hard-block sections of whole runs read back: every corpus design's RAMs
// are configured with their RAM_CFG bytes and loaded with their INIT_..
// contents, designs without RAMs carry no RAM byte, the PLL section is sound,
// and two runs give the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cfg_decode.h"
#include "support/cfg_decode_hard.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Stops after 30 entries so that a badly broken stream does not flood the failure message; later
// entries are dropped without a mark.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 30; ++i) s += v[i] + "\n";
    return s;
}

// Byte order of two sections, in a plain loop: GCC 12 at -O3 reads the
// library's memcmp of two byte vectors as an overread (-Wstringop-overread).
bool bytes_less(const Bytes& a, const Bytes& b) {
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        if (a[k] != b[k]) return a[k] < b[k];
    // With an equal common part the shorter section comes first. Equal sections give false both
    // ways, as the strict ordering of std::sort requires.
    return a.size() < b.size();
}

// The netlist path is made relative to dir, which is also handed to run_tarnu, and the output name
// has no folder: the test looks for the results under dir.
RunResult run(const FlowResult& flow, const std::string& name, const std::string& dir) {
    return run_tarnu({"-i", fs::relative(flow.netlist, dir).string(), "-o", name, "-lib", "auto", "-fs"}, dir);
}

class CfgHardBlocks : public ::testing::TestWithParam<std::string> {};

TEST_P(CfgHardBlocks, RamAndPllSectionsMatchTheNetlist) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string name = GetParam();
    const TempDir dir("cfg_hard_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string out = dir.sub("run");
    const RunResult r = run(flow, name, out);
    ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
    const std::string stem = out + "/" + name + "_00";
    const Bytes bits = read_bytes(stem + ".cfg.bit");
    const CfgDecoded d = decode_cfg(bits, {});
    EXPECT_TRUE(d.errors.empty()) << joined(d.errors);
    const CfgHard h = decode_hard(d);
    EXPECT_TRUE(h.errors.empty()) << joined(h.errors);

    const Bytes vb = read_bytes(stem + ".v");
    const std::vector<NetlistRam> rams = read_netlist_rams(std::string(vb.begin(), vb.end()));
    std::vector<Bytes> want_cfg, got_cfg, want_data, got_data;
    for (const auto& n : rams) {
        want_cfg.push_back(n.cfg);
        // RAMs without contents get no data block in the stream, so listing them here would make
        // the two lists differ in length.
        if (!n.init.empty()) want_data.push_back(n.init);
    }
    for (const auto& s : h.ram_cfg) got_cfg.push_back(s.bytes);
    for (const auto& s : h.ram_data) got_data.push_back(s.bytes);
    // Sorting turns this into a comparison of multisets: stream order need not follow netlist
    // order, but two RAMs with identical bytes must still appear twice.
    std::sort(want_cfg.begin(), want_cfg.end(), bytes_less);
    std::sort(got_cfg.begin(), got_cfg.end(), bytes_less);
    std::sort(want_data.begin(), want_data.end(), bytes_less);
    std::sort(got_data.begin(), got_data.end(), bytes_less);
    EXPECT_EQ(got_cfg, want_cfg);
    EXPECT_EQ(got_data, want_data);
    for (const auto& c : got_cfg) {
        // An ASSERT, because the next check indexes byte 25.
        ASSERT_EQ(c.size(), 27u);
        EXPECT_EQ(c[25], 5);
    }
    // rfind with position 0 is a prefix test: bram_rom gives true, while regfile gives false and
    // so must come out without block RAM.
    const bool bram = name.rfind("bram_", 0) == 0;
    EXPECT_EQ(!rams.empty(), bram);
    EXPECT_EQ(h.contents_section, bram);
    if (!bram) {
        for (const auto& b : d.blocks) {
            EXPECT_TRUE(b.code != 0xCE && b.code != 0xC9 && b.code != 0xD2) << "RAM block in " << name;
        }
    } else if (name == "bram_rom") {
        // Two empty lists would also compare equal above, so this design has to bring contents.
        EXPECT_FALSE(want_data.empty()) << "no RAM contents to compare";
    }
    EXPECT_TRUE(h.serdes.empty());
    if (h.spll.empty()) {
        ASSERT_EQ(h.pll.size(), 1u);
        EXPECT_EQ(Bytes(h.pll[0].begin(), h.pll[0].begin() + 12), Bytes(12, 0));
    }
    // every CMD_PLL carries the clock-matrix words of the netlist
    const NetlistClockMatrix cm = read_netlist_clock_matrix(std::string(vb.begin(), vb.end()));
    // Zero padding brings both to the fixed widths of their slices in the payload, bytes 12 to 15
    // and 16 to 23.
    Bytes clkin = cm.clkin, glbout = cm.glbout;
    clkin.resize(4, 0);
    glbout.resize(8, 0);
    const bool any_glbout = std::any_of(glbout.begin(), glbout.end(), [](uint8_t v) { return v != 0; });
    const bool any_clkin = std::any_of(clkin.begin(), clkin.end(), [](uint8_t v) { return v != 0; });
    for (const Bytes& p : h.pll) {
        // The payload grows only as far as its last nonzero part. Because glbout sits behind
        // clkin, a nonzero glbout gives 24 bytes even if clkin is all zero; a nonzero clkin alone
        // gives 16.
        EXPECT_EQ(p.size(), any_glbout ? 24u : any_clkin ? 16u : 12u);
        if (p.size() >= 16) {
            EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 16), clkin);
        }
        if (p.size() == 24) {
            EXPECT_EQ(Bytes(p.begin() + 16, p.end()), glbout);
        }
    }

    // a second run gives the same bytes
    const std::string out2 = dir.sub("run2");
    // The same netlist is used again, so only the tool run is repeated; a folder of its own keeps
    // the two results apart.
    const RunResult r2 = run(flow, name, out2);
    ASSERT_EQ(r2.exit_code, 0) << log_tail(r2.output);
    EXPECT_TRUE(read_bytes(out2 + "/" + name + "_00.cfg.bit") == bits);
}

// A new design with block RAMs needs the bram_ prefix, since the test derives its RAM expectations
// from the name.
INSTANTIATE_TEST_SUITE_P(CfgCorpus, CfgHardBlocks,
                         ::testing::Values("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock",
                                           "bram_delay", "bram_rom"));

}  // namespace
