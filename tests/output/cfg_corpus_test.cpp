// The configuration files of whole runs read back by the independent decoder:
// every design of tests/designs (Yosys's Xilinx flow, then tarnu on device 1
// with the normal-form netlist) gives an out_00.cfg.bit whose blocks, CRCs,
// fillers and command order are sound and whose text file describes the same
// bytes, and the latch image rebuilt from its frames holds the netlist's KPE
// words and initial values, the routed multiplexer settings of the CDF file
// and nothing else, and the IO buffer bytes. One design goes through the
// option matrix of the command sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// Long lists are cut so a broken stream does not flood the log: 45 findings print 40 lines and
// "... 5 more".
std::string joined(const std::vector<std::string>& v, size_t max = 40) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < max; ++i) s += v[i] + "\n";
    if (v.size() > max) s += "... " + std::to_string(v.size() - max) + " more\n";
    return s;
}

std::string read_file(const std::string& path) {
    const std::vector<uint8_t> b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

// The netlist path is made relative to dir, the directory handed to run_tarnu. The extra options
// follow the fixed ones.
RunResult run(const FlowResult& flow, const std::string& name, const std::string& dir,
              const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-i", fs::relative(flow.netlist, dir).string(), "-o", name, "-lib", "auto", "-fs"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_tarnu(args, dir);
}

// Decodes <stem>.cfg(.min) with its .bit twin; findings of both files.
CfgDecoded decode_files(const std::string& stem, const CfgOptions& o, uint64_t base, std::vector<std::string>& findings) {
    const std::string suffix = o.min ? ".min" : "";
    const std::vector<uint8_t> bits = read_bytes(stem + ".cfg.bit" + suffix);
    CfgDecoded d = decode_cfg(bits, o, base);
    // This assignment replaces whatever the caller's vector held, so findings of an earlier call
    // have to be checked before the next one.
    findings = d.errors;
    // The text file is compared with both the raw bytes and the decoded stream; the "text: " mark
    // tells its findings from those of the binary file.
    for (const std::string& f : check_cfg_text(read_file(stem + ".cfg" + suffix), bits, d, base))
        findings.push_back("text: " + f);
    return d;
}

class CfgCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(CfgCorpus, StreamDecodesToTheRoutedFabric) {
    // Without Yosys there is no netlist to work on, so the test is skipped and not failed.
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const std::string name = GetParam();
    const TempDir dir("cfg_corpus_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string out = dir.sub("run");
    // debug run: its SDF marks the connections that invert their signal
    const RunResult r = run(flow, name, out, {"-pr", "+d"});
    ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
    const std::string stem = out + "/" + name + "_00";
    ASSERT_TRUE(fs::exists(stem + ".cfg.bit")) << log_tail(r.output);

    std::vector<std::string> findings;
    const CfgDecoded d = decode_files(stem, {}, 0, findings);
    EXPECT_TRUE(findings.empty()) << joined(findings);
    EXPECT_FALSE(d.groups.empty());

    CdfFile cdf;
    std::string err;
    ASSERT_TRUE(read_cdf(stem + ".cdf", cdf, err)) << err;
    const NetlistCfg net = read_netlist_cfg(read_file(stem + ".v"));
    ASSERT_FALSE(net.empty());
    const InvertedInputs inverted = read_sdf_inversions(read_file(stem + ".sdf"));
    CfgCheckOptions co;
    co.only_routed = true;
    // The options keep only a pointer, so inverted has to outlive every check made with co,
    // including those in the loop at the end.
    co.inverted = &inverted;
    CfgCheckStats st;
    const auto image = check_cfg_image(d, net, cdf, co, &st);
    EXPECT_TRUE(image.empty()) << joined(image);
    // An image check that finds nothing to compare would also return no findings. These counts
    // make sure that KPEs, multiplexers, switch boxes and IO groups were really looked at.
    EXPECT_GT(st.kpe_sites, 0);
    EXPECT_GT(st.input_muxes, 0);
    EXPECT_GT(st.switch_boxes, 0);
    EXPECT_GT(st.io_groups, 0);

    // the same image with one routed bit or one KPE bit changed is no longer sound
    bool spoiled_route = false, spoiled_kpe = false;
    // The loop is a counter-check: it spoils one routing byte and one KPE byte, each in a fresh
    // copy, and expects findings. The two flags stop it after the first suitable byte of each
    // kind.
    for (const auto& [p, g] : d.groups) {
        // Groups on the rim are left out, as the byte ranges used below are those of core groups.
        const bool core = p.first >= 1 && p.second >= 1 && p.first <= 160 && p.second <= 128;
        // Indexes 0 to 39 are the four KPEs of ten bytes each, so routing bytes are looked for
        // from 40 on.
        for (size_t k = 40; core && k < 112 && !spoiled_route; ++k)
            if (g.bytes[k] != 0) {
                CfgDecoded bad = d;
                // The AND with the negated value isolates the lowest set bit, and the XOR clears
                // it: 0x0C & -0x0C is 0x04, which leaves 0x08. A setting that was in use is thus
                // changed.
                bad.groups[p].bytes[k] ^= static_cast<uint8_t>(g.bytes[k] & -g.bytes[k]);
                EXPECT_FALSE(check_cfg_image(bad, net, cdf, co).empty()) << "byte " << k + 1 << " of x" << p.first;
                spoiled_route = true;
            }
        // Byte 3 of each KPE is tried, at indexes 3, 13, 23 and 33. A non-zero byte there shows
        // the KPE is configured.
        for (size_t e = 0; core && e < 4 && !spoiled_kpe; ++e)
            if (g.bytes[10 * e + 3] != 0) {
                CfgDecoded bad = d;
                bad.groups[p].bytes[10 * e + 3] ^= 0x20;  // an output mode bit
                EXPECT_FALSE(check_cfg_image(bad, net, cdf, co).empty());
                spoiled_kpe = true;
            }
    }
    // Had no group offered a suitable byte, the expectations in the loop would never have run;
    // this line makes that a failure.
    EXPECT_TRUE(spoiled_route && spoiled_kpe);
}

TEST(CfgDecodedRun, InitialValuesTakeTheThirdPass) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("cfg_init");
    const std::string rtl = dir.path() + "/initff.v";
    {
        // The inner scope closes the file, so the whole source is on disk before Yosys reads it.
        std::ofstream f(rtl);
        f << "module initff(input clk, input d, input e, output [3:0] q);\n"
             "  reg [3:0] r = 4'b1010;\n"
             "  always @(posedge clk) if (e) r <= {r[2:0], d};\n"
             "  assign q = r;\n"
             "endmodule\n";
    }
    const FlowResult flow = xilinx_flow(rtl, "initff", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string out = dir.sub("run");
    const RunResult r = run(flow, "initff", out, {"-pr"});
    ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
    const std::string stem = out + "/initff_00";
    std::vector<std::string> findings;
    const CfgDecoded d = decode_files(stem, {}, 0, findings);
    EXPECT_TRUE(findings.empty()) << joined(findings);
    CdfFile cdf;
    std::string err;
    ASSERT_TRUE(read_cdf(stem + ".cdf", cdf, err)) << err;
    CfgCheckOptions co;
    co.only_routed = true;
    CfgCheckStats st;
    const auto image = check_cfg_image(d, read_netlist_cfg(read_file(stem + ".v")), cdf, co, &st);
    EXPECT_TRUE(image.empty()) << joined(image);
    // The register has four bits with an initial value, so four KPEs must carry one, for its zeros
    // as well as its ones.
    EXPECT_EQ(st.init_kpes, 4);
    int third = 0;
    // Each pass has one bit in the mask, the third being 4: a mask of 7 counts, a mask of 3 does
    // not.
    for (const auto& [p, g] : d.groups) third += (g.passes & 4) != 0;
    EXPECT_GT(third, 0);
}

// The design name doubles as the test name, so it may hold only letters, digits and underscores
// and must be unique in the list.
INSTANTIATE_TEST_SUITE_P(CfgCorpus, CfgCorpus,
                         ::testing::Values("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock",
                                           "bram_delay", "bram_rom", "two_clk"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// args is what the program gets and options what the decoder expects. The two must describe the
// same run, or a correct stream is reported as wrong.
struct OptionRun {
    const char* tag;
    std::vector<std::string> args;
    CfgOptions options;
};

std::vector<OptionRun> option_runs() {
    std::vector<OptionRun> v;
    // Every entry starts from default decoder options, and set changes only what its arguments
    // alter.
    auto add = [&](const char* tag, std::vector<std::string> args, auto set) {
        OptionRun o{tag, std::move(args), {}};
        set(o.options);
        v.push_back(o);
    };
    add("default", {}, [](CfgOptions&) {});
    add("no_crc", {"-crc"}, [](CfgOptions& o) { o.crc = false; });
    add("m_spi12", {"-m_spi", "12"}, [](CfgOptions& o) { o.m_spi = 12; });
    add("m_spi21", {"-m_spi", "21"}, [](CfgOptions& o) { o.m_spi = 21; });
    add("s_spi4", {"-s_spi", "4"}, [](CfgOptions& o) { o.s_spi_set = true, o.s_spi = 4; });
    add("clear", {"+clcfg1", "+clcfg2"}, [](CfgOptions& o) { o.cl_cfg = o.cl_cfg_xy = true; });
    add("one_pass", {"-2cfg"}, [](CfgOptions& o) { o.two_cycle = false; });
    add("cfg_ios", {"+uCIO"}, [](CfgOptions& o) { o.use_cfg_gpios = true; });
    add("reconfig", {"+recfg"}, [](CfgOptions& o) { o.reconfig = true; });
    // The decoder options stay at their defaults because a debug run must give the same kind of
    // full stream; what it adds are the .min files checked in the test.
    add("debug", {"+d"}, [](CfgOptions&) {});
    return v;
}

class CfgDecodedOptions : public ::testing::TestWithParam<OptionRun> {};

TEST_P(CfgDecodedOptions, SequenceOfTheOptions) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const OptionRun& o = GetParam();
    const std::string name = "counter";
    const TempDir dir(std::string("cfg_options_") + o.tag);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string out = dir.sub("run");
    const RunResult r = run(flow, name, out, o.args);
    ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
    const std::string stem = out + "/" + name + "_00";
    std::vector<std::string> findings;
    const CfgDecoded d = decode_files(stem, o.options, 0, findings);
    EXPECT_TRUE(findings.empty()) << joined(findings);
    ASSERT_FALSE(d.blocks.empty());
    // Whatever the options, the stream has to start with this block.
    EXPECT_EQ(d.blocks.front().code, 0xD9);

    const bool debug = std::find(o.args.begin(), o.args.end(), "+d") != o.args.end();
    // The short files must exist in debug runs and be absent in all others.
    EXPECT_EQ(fs::exists(stem + ".cfg.min"), debug);
    EXPECT_EQ(fs::exists(stem + ".cfg.bit.min"), debug);
    if (debug) {
        CfgOptions m = o.options;
        m.min = true;
        // The short stream is decoded with the end of the full one as its base, not with 0, so the
        // full stream must be decoded first.
        const CfgDecoded dm = decode_files(stem, m, d.end, findings);
        EXPECT_TRUE(findings.empty()) << joined(findings);
        // The short stream carries no latch data, so no group may be rebuilt from it.
        EXPECT_TRUE(dm.groups.empty());
        // the same blocks as the full stream but for its latch frames
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> full, shorter;
        for (size_t i = 0; i < d.blocks.size(); ++i) {
            // A 0xC8 block is dropped together with a 0xCA block directly behind it; any other
            // 0xCA block stays. The codes D9, C8, CA, CA leave D9, CA.
            if (d.blocks[i].code == 0xC8 || (d.blocks[i].code == 0xCA && i > 0 && d.blocks[i - 1].code == 0xC8)) continue;
            full.push_back({d.blocks[i].code, d.blocks[i].payload});
        }
        for (const CfgBlock& b : dm.blocks) shorter.push_back({b.code, b.payload});
        EXPECT_EQ(full, shorter);
    }
    // The image is compared only for runs with both passes and without the second clear option, so
    // "one_pass" and "clear" end with the stream checks above.
    if (o.options.two_cycle && !o.options.cl_cfg_xy) {
        CdfFile cdf;
        std::string err;
        ASSERT_TRUE(read_cdf(stem + ".cdf", cdf, err)) << err;
        const auto image = check_cfg_image(d, read_netlist_cfg(read_file(stem + ".v")), cdf);
        EXPECT_TRUE(image.empty()) << joined(image);
    }
}

// The run itself must succeed on device 2, yet neither announce a configuration nor leave its
// files behind.
TEST(CfgDecodedRun, NoConfigurationOnDevice2) {
    if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("cfg_options_device2");
    const FlowResult flow = xilinx_flow(corpus_design("counter"), "counter", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    const std::string out = dir.sub("run");
    const RunResult r = run(flow, "counter", out, {"-A", "2"});
    ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
    EXPECT_EQ(r.output.find("CFG-File Generation"), std::string::npos);
    EXPECT_FALSE(fs::exists(out + "/counter_00.cfg"));
    EXPECT_FALSE(fs::exists(out + "/counter_00.cfg.bit"));
}

// The tag becomes the test name, and also part of the temporary directory's name, so tags must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CfgCorpus, CfgDecodedOptions, ::testing::ValuesIn(option_runs()),
                         [](const ::testing::TestParamInfo<OptionRun>& i) { return std::string(i.param.tag); });

}  // namespace
