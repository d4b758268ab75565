// Power reduction on whole runs: the verbose report lines, and the latch
// image with it against the image without it (-pr): every bit of the routed
// image stays, every connection record of the CDF file is still in the
// image, and KPE words change at no more than one site per column.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/cdf_reader.h"
#include "support/cfg_check.h"
#include "support/cfg_decode.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

// Goes through read_bytes and keeps each byte, so the netlist text reaches its parser unchanged.
std::string read_file(const std::string& path) {
    const std::vector<uint8_t> b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

// Runs the program inside dir, which is why the netlist path is made relative to that directory.
// The extra options follow the common ones, so the two runs of a test differ only in them and in
// the directory.
RunResult run(const FlowResult& flow, const std::string& name, const std::string& dir,
              const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-i", fs::relative(flow.netlist, dir).string(), "-o", name, "-lib", "auto", "-fs"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_tarnu(args, dir);
}

class CfgPowerReduction : public ::testing::TestWithParam<std::string> {};

// Builds one netlist and runs it twice, so a difference between the two images comes from the
// options alone.
TEST_P(CfgPowerReduction, QuietSettingsOnlyWhereNoNetRuns) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string name = GetParam();
    const TempDir dir("cfg_power_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    // Both runs write files of the same names, so each needs its own directory.
    const std::string on = dir.sub("on"), off = dir.sub("off");
    const RunResult r_on = run(flow, name, on, {"+v"});
    ASSERT_EQ(r_on.exit_code, 0) << log_tail(r_on.output);
    const RunResult r_off = run(flow, name, off, {"-pr"});
    ASSERT_EQ(r_off.exit_code, 0) << log_tail(r_off.output);

    // the three report lines
    for (const char* kind : {"MUXs", "OUTMUXs", "INMUXs"}) {
        // The blank before "unused" and the kind right after it keep the search for MUXs from
        // matching the OUTMUXs or INMUXs line.
        const std::string text = std::string(" unused ") + kind + " are quiet now. (";
        const size_t t = r_on.output.find(text);
        ASSERT_NE(t, std::string::npos) << kind;
        // If no newline comes before the match, rfind returns npos and adding 1 wraps to 0, the
        // start of the output.
        const size_t start = r_on.output.rfind('\n', t) + 1;
        const std::string line = r_on.output.substr(start, r_on.output.find('\n', t) - start);
        ASSERT_EQ(t - start, 22u) << line;  // two numbers of 9 and " of "
        EXPECT_EQ(line.substr(9, 4), " of ") << line;
        // stol skips the blanks that pad a number to its nine places.
        const long n = std::stol(line.substr(0, 9)), m = std::stol(line.substr(13, 9));
        EXPECT_LE(n, m) << line;
        EXPECT_NE(line.find(" %)"), std::string::npos) << line;
    }
    EXPECT_EQ(r_off.output.find("are quiet now"), std::string::npos);

    const CfgDecoded d_on = decode_cfg(read_bytes(on + "/" + name + "_00.cfg.bit"), {});
    const CfgDecoded d_off = decode_cfg(read_bytes(off + "/" + name + "_00.cfg.bit"), {});
    ASSERT_TRUE(d_on.errors.empty()) << d_on.errors.front();
    ASSERT_TRUE(d_off.errors.empty()) << d_off.errors.front();

    std::map<int, int> kpe_changes;  // by group column
    size_t changed_groups = 0;
    for (const auto& [pos, g] : d_off.groups) {
        const auto it = d_on.groups.find(pos);
        // The reduction may add groups but must not drop one; the size arithmetic at the end
        // relies on this.
        ASSERT_NE(it, d_on.groups.end()) << "group x" << pos.first << "y" << pos.second << " lost";
        const auto& h = it->second;
        bool changed = false;
        for (size_t k = 0; k < 112; ++k) {
            // Finds bits set without the reduction and clear with it. 0x05 against 0x0D gives 0,
            // since a bit was only added; 0x05 against 0x0C gives 0x01, a lost bit.
            EXPECT_EQ(g.bytes[k] & ~h.bytes[k], 0) << "routed bit lost at x" << pos.first << "y" << pos.second << " byte " << k + 1;
            changed = changed || g.bytes[k] != h.bytes[k];
        }
        if (changed) ++changed_groups;
    }
    for (const auto& [pos, h] : d_on.groups) {
        // May find nothing, as this loop also visits groups that exist only with the reduction.
        // Their bytes are then compared with zero.
        const auto it = d_off.groups.find(pos);
        for (size_t e = 0; e < 4; ++e) {
            bool differs = false;
            // The first 40 bytes of a group are taken as four elements of ten, so e = 2 covers
            // bytes 20 to 29.
            for (size_t k = 10 * e; k < 10 * e + 10; ++k)
                differs = differs || (it == d_off.groups.end() ? h.bytes[k] != 0 : h.bytes[k] != it->second.bytes[k]);
            // Counts an element once, however many of its bytes differ.
            if (differs) ++kpe_changes[pos.first];
        }
    }
    for (const auto& [x, n] : kpe_changes) EXPECT_LE(n, 2) << "group column " << x;  // one site per site column
    // Requires the reduction to have done something: at least one group changed or added. The
    // unsigned subtraction cannot wrap, because each group of the second image was found in the
    // first.
    EXPECT_GT(changed_groups + d_on.groups.size() - d_off.groups.size(), 0u);

    // every connection record is still configured
    CdfFile cdf;
    std::string err;
    ASSERT_TRUE(read_cdf(on + "/" + name + "_00.cdf", cdf, err)) << err;
    // the checker takes each column's marker word above its topmost element
    CfgCheckStats st;
    std::string s;
    // Gathers all findings into one string, so a failure shows them together, cut to 3000
    // characters.
    for (const std::string& f :
         check_cfg_image(d_on, read_netlist_cfg(read_file(on + "/" + name + "_00.v")), cdf, {}, &st))
        s += f + "\n";
    EXPECT_TRUE(s.empty()) << s.substr(0, 3000);
    // Guards against an empty pass in which the checker met no marker word at all.
    EXPECT_GT(st.markers, 0);
}

// Each name selects the design and also becomes part of the directory and output file names, so it
// must be usable in a path.
INSTANTIATE_TEST_SUITE_P(CfgCorpus, CfgPowerReduction,
                         ::testing::Values("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock",
                                           "bram_delay", "bram_rom"));

}  // namespace
