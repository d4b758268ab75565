// The configuration step in whole runs of the bundled example: the command
// sequence each option asks for, the short debug stream, the stops, and
// repeatable bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cfg_stream_fixture.h"
#include "support/cfg_decode.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

using namespace TestSupport;
using namespace Cfg_test;
using Bytes = std::vector<uint8_t>;

namespace {

struct CfgRun {
    RunResult run;
    std::string stem;
    std::string text;
    Bytes bytes;
    std::vector<RawBlock> blocks;
    std::string fill;  // NOP/execute bytes between blocks, '|' at each block
    TestSupport::CfgOptions decode_options;
};

CfgRun run_example(const TempDir& dir, const std::vector<std::string>& options) {
    CfgRun r;
    const std::string out = dir.path() + "/counter";
    r.stem = out + "_00";
    std::vector<std::string> args = {"-i", source_dir() + "/examples/counter.v", "-o", out, "-lib", "auto"};
    args.insert(args.end(), options.begin(), options.end());
    r.run = run_tarnu(args, dir.path());
    r.text = read_text(r.stem + ".cfg");
    r.bytes = file_bytes(r.stem + ".cfg.bit");
    r.blocks = parse_stream(r.bytes, &r.fill);
    for (size_t i = 0; i < options.size(); ++i) {
        const std::string& o = options[i];
        const int v = i + 1 < options.size() ? std::atoi(options[i + 1].c_str()) : 0;
        if (o == "-crc") r.decode_options.crc = false;
        if (o == "-m_spi") r.decode_options.m_spi = v;
        if (o == "-s_spi") r.decode_options.s_spi_set = true, r.decode_options.s_spi = v;
        if (o == "+clcfg1") r.decode_options.cl_cfg = true;
        if (o == "+clcfg2") r.decode_options.cl_cfg_xy = true;
        if (o == "-2cfg") r.decode_options.two_cycle = false;
        if (o == "+uCIO") r.decode_options.use_cfg_gpios = true;
        if (o == "+recfg") r.decode_options.reconfig = true;
    }
    return r;
}

std::vector<uint8_t> codes(const std::vector<RawBlock>& blocks) {
    std::vector<uint8_t> c;
    for (const auto& b : blocks)
        if (b.code != 0xC8 && b.code != 0xCA) c.push_back(b.code);  // latch frames left out
    return c;
}

const RawBlock* first(const std::vector<RawBlock>& blocks, uint8_t code, size_t nth = 0) {
    for (const auto& b : blocks)
        if (b.code == code && nth-- == 0) return &b;
    return nullptr;
}

bool exists(const std::string& f) { return std::filesystem::exists(f); }

// What every full stream shows.
void expect_sound_stream(const CfgRun& r) {
    ASSERT_EQ(r.run.exit_code, 0) << log_tail(r.run.output);
    ASSERT_FALSE(r.blocks.empty());
    for (const auto& b : r.blocks) EXPECT_TRUE(b.crc_ok) << int(b.code) << " at " << b.offset;
    EXPECT_EQ(hex_line_bytes(r.text), r.bytes);
    EXPECT_TRUE(r.text.ends_with("\n// end of cfg file")) << log_tail(r.text, 40);
    EXPECT_NE(r.text.find("Config File Data for FPGA programming" + r.stem + "     Version: "), std::string::npos);
    EXPECT_NE(r.run.output.find("\nCFG-File Generation\n"), std::string::npos);
    // opens with the path command and its execute sequence
    const Bytes head = {0xD9, 0x01, 0xED, 0x96, 0x10, 0x4D, 0xD6, 0, 0, 0, 0, 0x33, 0, 0, 0, 0};
    ASSERT_GE(r.bytes.size(), head.size());
    EXPECT_EQ(Bytes(r.bytes.begin(), r.bytes.begin() + 16), head);
    // ends with the 12-byte status change and its execute sequence
    const RawBlock& last = r.blocks.back();
    EXPECT_EQ(last.code, 0xDB);
    EXPECT_EQ(last.payload.size(), 12u);
    EXPECT_EQ(last.offset + 18 + 9, r.bytes.size());
    EXPECT_TRUE(r.fill.ends_with("....X...."));
    // the independent reader finds the stream and its text sound
    const CfgDecoded d = decode_cfg(r.bytes, r.decode_options);
    EXPECT_TRUE(d.errors.empty()) << ::testing::PrintToString(d.errors);
    const auto text_findings = check_cfg_text(r.text, r.bytes, d);
    EXPECT_TRUE(text_findings.empty()) << ::testing::PrintToString(text_findings);
}

using Check = std::function<void(const CfgRun&)>;

struct OptionCase {
    std::string name;
    std::vector<std::string> options;
    Check check;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

const std::vector<OptionCase>& option_cases() {
    static const std::vector<OptionCase> cases = {
        {"Default", {},
         [](const CfgRun& r) {
             EXPECT_EQ(codes(r.blocks), (Bytes{0xD9, 0xC1, 0xDB}));
             EXPECT_EQ(r.blocks.back().payload[0], 19);
             EXPECT_EQ(r.blocks.back().payload[2], 0x33);
             EXPECT_FALSE(exists(r.stem + ".cfg.min"));
         }},
        {"CrcOff", {"-crc"},
         [](const CfgRun& r) {
             EXPECT_EQ(codes(r.blocks), (Bytes{0xD9, 0xC2, 0xC1, 0xDB}));
             EXPECT_EQ(Bytes(r.bytes.begin() + 16, r.bytes.begin() + 27),
                       (Bytes{0xC2, 0x02, 0x4F, 0xD5, 0xFF, 0x01, 0x97, 0x12, 0, 0, 0}));
         }},
        {"MasterSpi12", {"-m_spi", "12"},
         [](const CfgRun& r) {
             EXPECT_EQ(codes(r.blocks), (Bytes{0xD9, 0xC5, 0xC2, 0xC5, 0xC1, 0xDB}));
             EXPECT_EQ(r.blocks[1].payload, (Bytes{0x08, 0x00, 0x06}));
             EXPECT_EQ(r.blocks[2].payload, (Bytes{0xFF, 0x00, 0x50, 0x21, 0x18, 0x3B, 0xAF, 0x00, 0x00, 0x00, 0x08,
                                                   0x20, 0x61, 0x9F}));
             EXPECT_EQ(r.blocks[3].payload, (Bytes{0x08, 0x00, 0x04}));
             // no filler after a flash block, three NOPs after the mode block
             EXPECT_EQ(r.blocks[2].offset, r.blocks[1].offset + 9);
             EXPECT_EQ(r.blocks[3].offset, r.blocks[2].offset + 20 + 3);
         }},
        {"MasterSpi21CrcOff", {"-m_spi", "21", "-crc"},
         [](const CfgRun& r) {
             EXPECT_EQ(codes(r.blocks), (Bytes{0xD9, 0xC2, 0xC2, 0xC1, 0xDB}));
             EXPECT_EQ(r.blocks[1].payload, (Bytes{0xFF, 0x01, 0x00, 0x00, 0x18, 0x03, 0x9F, 0x00, 0x00, 0x00}));
             EXPECT_EQ(r.blocks[2].payload, (Bytes{0xFF, 0x01}));
         }},
        {"SlaveSpi4", {"-s_spi", "4"},
         [](const CfgRun& r) {
             EXPECT_EQ(codes(r.blocks), (Bytes{0xD9, 0xDE, 0xC1, 0xDB}));
             EXPECT_EQ(r.blocks[1].payload, (Bytes{0x03}));
             EXPECT_NE(r.text.find("03  // byte 0: SPI Slave Data width: 4\n"), std::string::npos);
         }},
        {"SlaveSpi0", {"-s_spi", "0"},
         [](const CfgRun& r) {
             EXPECT_EQ(codes(r.blocks), (Bytes{0xD9, 0xDE, 0xC1, 0xDB}));
             EXPECT_EQ(r.blocks[1].payload, (Bytes{0x00}));
         }},
        {"ClearBoth", {"+clcfg1", "+clcfg2"},
         [](const CfgRun& r) {
             EXPECT_EQ(codes(r.blocks), (Bytes{0xD9, 0xC3, 0xC6, 0xC7, 0xC1, 0xDB}));
             EXPECT_EQ(r.blocks[1].payload, (Bytes{0x00}));
             const RawBlock* data = first(r.blocks, 0xCA);
             ASSERT_NE(data, nullptr);
             EXPECT_EQ(data->payload, Bytes(112, 0));
             EXPECT_EQ(data->offset, r.blocks[3].offset + 15);
             EXPECT_NE(r.text.find("\n// Reset all CFG latches with X/Y config to all 0\n// Config Latches on all "
                                   "selected coordinates using CFG data from x1y1\n"),
                       std::string::npos);
         }},
        {"OneLatchPass", {"-2cfg"},
         [](const CfgRun& r) {
             EXPECT_EQ(r.text.find("iteration"), std::string::npos);
             EXPECT_EQ(codes(r.blocks), (Bytes{0xD9, 0xC1, 0xDB}));
         }},
        {"ConfigPinsAsUserPins", {"+uCIO"},
         [](const CfgRun& r) {
             EXPECT_EQ(codes(r.blocks), (Bytes{0xD9, 0xC1, 0xDB, 0xDB}));
             const RawBlock* one = first(r.blocks, 0xDB);
             ASSERT_NE(one, nullptr);
             EXPECT_EQ(one->payload, (Bytes{0x01}));
             EXPECT_EQ(r.blocks.back().payload[2], 0x3B);
         }},
        {"Reconfig", {"+recfg"}, [](const CfgRun& r) { EXPECT_EQ(r.blocks.back().payload[0], 31); }},
        {"Debug", {"+d"},
         [](const CfgRun& r) {
             ASSERT_TRUE(exists(r.stem + ".cfg.min"));
             ASSERT_TRUE(exists(r.stem + ".cfg.bit.min"));
             const std::string mtext = read_text(r.stem + ".cfg.min");
             const Bytes mbytes = file_bytes(r.stem + ".cfg.bit.min");
             EXPECT_EQ(hex_line_bytes(mtext), mbytes);
             EXPECT_TRUE(mtext.ends_with("\n// end of cfg file"));
             const auto mblocks = parse_stream(mbytes);
             EXPECT_EQ(codes(mblocks), codes(r.blocks));
             EXPECT_EQ(first(mblocks, 0xC8), nullptr);  // no latch frames
             for (const auto& b : mblocks) EXPECT_TRUE(b.crc_ok);
             CfgOptions mo = r.decode_options;
             mo.min = true;
             const CfgDecoded d = decode_cfg(mbytes, mo, r.bytes.size());
             EXPECT_TRUE(d.errors.empty()) << ::testing::PrintToString(d.errors);
             const auto tf = check_cfg_text(mtext, mbytes, d, r.bytes.size());
             EXPECT_TRUE(tf.empty()) << ::testing::PrintToString(tf);
             // its addresses go on from the end of the full stream
             const std::string a = "addr: 32'h" + Strings_::h32(static_cast<uint32_t>(r.bytes.size())) + "\n";
             const auto p = mtext.find("D9 // Command: CMD_PATH      ");
             ASSERT_NE(p, std::string::npos);
             EXPECT_EQ(mtext.substr(p + 29, a.size()), a);
         }},
    };
    return cases;
}

struct CfgStepOptions : ::testing::TestWithParam<OptionCase> {};

TEST_P(CfgStepOptions, CommandSequence) {
    const TempDir dir("cfgrun");
    const CfgRun r = run_example(dir, GetParam().options);
    expect_sound_stream(r);
    if (HasFatalFailure()) return;
    GetParam().check(r);
}

// whole runs: each case a test of its own (the suite prefix puts them among
// the slow tests that run alone)
INSTANTIATE_TEST_SUITE_P(Designs, CfgStepOptions, ::testing::ValuesIn(option_cases()),
                         [](const ::testing::TestParamInfo<OptionCase>& i) { return i.param.name; });

struct CfgRunStops : ::testing::TestWithParam<int> {};

TEST_P(CfgRunStops, RepeatableBytesStopsAndOtherDevices) {
    const TempDir dir("cfgrun");
    switch (GetParam()) {
        case 0: {
            // two runs give the same bytes, and the same text apart from its header
            const CfgRun a = run_example(dir, {});
            ASSERT_EQ(a.run.exit_code, 0) << log_tail(a.run.output);
            const TempDir dir2("cfgrun2");
            const CfgRun b = run_example(dir2, {});
            ASSERT_EQ(b.run.exit_code, 0) << log_tail(b.run.output);
            EXPECT_EQ(a.bytes, b.bytes);
            auto body = [](const std::string& t) { return t.substr(t.find("//  File Type:")); };
            EXPECT_EQ(body(a.text), body(b.text));
            break;
        }
        case 1: {
            // no configuration step on a device of more than one die
            const CfgRun r = run_example(dir, {"-A", "2"});
            EXPECT_EQ(r.run.exit_code, 0) << log_tail(r.run.output);
            EXPECT_EQ(r.run.output.find("CFG-File Generation"), std::string::npos);
            EXPECT_NE(r.run.output.find("\nEnd of Place & Route"), std::string::npos);
            EXPECT_FALSE(exists(r.stem + ".cfg"));
            EXPECT_FALSE(exists(r.stem + ".cfg.bit"));
            break;
        }
        default: break;
    }
}

std::string stop_case_name(const ::testing::TestParamInfo<int>& i) {
    static const char* const names[] = {"Repeatable", "DeviceA2"};
    return names[i.param];
}

// (a master mode of 30 to 39 is refused with the options: tests/driver/bad_input_test.cpp)
INSTANTIATE_TEST_SUITE_P(Designs, CfgRunStops, ::testing::Values(0, 1), stop_case_name);

}  // namespace

// Files that cannot be created: the message names the file and the reason,
// exit code 6, and nothing of the stream stays behind.
TEST_F(CfgStreamTest, FilesThatCannotBeCreated) {
    std::string out;
    // a folder in the place of the text file
    std::filesystem::create_directory(stem + ".cfg");
    EXPECT_EQ(stop_code([&] { Fpga_cfg::Write_cfg_file(stem, false); }, out), 6);
    EXPECT_NE(out.find("FATAL ERROR: File " + stem + ".cfg could not be created! (Is a directory)\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(stem + ".cfg.bit"));

    // the short stream's files are named as they are
    restart("u_00");
    std::filesystem::create_directory(stem + ".cfg.bit.min");
    EXPECT_EQ(stop_code([&] { Fpga_cfg::Write_cfg_file(stem, true); }, out), 6);
    EXPECT_NE(out.find("FATAL ERROR: File " + stem + ".cfg.bit.min could not be created! (Is a directory)\n"),
              std::string::npos)
        << out;
    // the stop removes the text file it had created
    Outfiles::remove_unfinished();
    EXPECT_FALSE(std::filesystem::exists(stem + ".cfg.min"));
}

// The short pair of a debug run follows the full pair on the same stream
// objects: a short file that cannot be created stops the step like the full
// ones (the full stream left its error handling on the objects before).
TEST_F(CfgStreamTest, ShortPairAfterTheFullPairCannotBeCreated) {
    create();
    Fpga_generic::options._debug = true;
    for (const char* blocked : {".cfg.min", ".cfg.bit.min"}) {
        restart(std::string("w") + blocked[5] + "_00");
        std::filesystem::create_directory(stem + blocked);
        std::string out;
        EXPECT_EQ(stop_code(
                      [&] {
                          Fpga_cfg::TFPGA_cfg cfg{Fpga_generic::PTFPGA_generic(&model)};
                          cfg.Gen_cfg(stem);
                      },
                      out),
                  6)
            << out;
        EXPECT_NE(out.find("FATAL ERROR: File " + stem + blocked + " could not be created! (Is a directory)\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("Exception"), std::string::npos) << out;
        // the full pair was written whole
        EXPECT_TRUE(read_text(stem + ".cfg").ends_with("// end of cfg file")) << blocked;
        EXPECT_FALSE(file_bytes(stem + ".cfg.bit").empty()) << blocked;
        Outfiles::remove_unfinished();
        EXPECT_FALSE(std::filesystem::exists(stem + ".cfg.min") &&
                     !std::filesystem::is_directory(stem + ".cfg.min"));
    }
    Fpga_generic::options._debug = false;
}

// A full disk while a stream is written: the step stops naming the file and
// the system's reason, with its own exit code, and removes the stream.
TEST_F(CfgStreamTest, WriteFailureNamesTheFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    create();
    std::filesystem::create_symlink("/dev/full", stem + ".cfg.bit");
    std::string out;
    Caeconst::set_phase(Caeconst::phase_config);
    EXPECT_EQ(stop_code(
                  [&] {
                      Fpga_cfg::TFPGA_cfg cfg{Fpga_generic::PTFPGA_generic(&model)};
                      cfg.Gen_cfg(stem);
                  },
                  out),
              6)
        << out;
    Caeconst::set_phase(Caeconst::phase_import);
    EXPECT_NE(out.find("\nFATAL ERROR: Cannot write " + stem + ".cfg.bit: No space left on device\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("FATAL-ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("Exception"), std::string::npos) << out;
}

TEST(CfgStatus, FinalStatusValues) {
    EXPECT_EQ(Fpga_cfg::final_cfg_status(false, false), 19);
    EXPECT_EQ(Fpga_cfg::final_cfg_status(true, false), 31);
    EXPECT_EQ(Fpga_cfg::final_cfg_status(false, true), 83);
    EXPECT_EQ(Fpga_cfg::final_cfg_status(true, true), 95);
}

// A master mode of 30 to 39 passes the mode test of the command order but has
// no payload form: the step stops before it writes anything, and a writer
// reached with it all the same leaves no file of the stream behind.
TEST_F(CfgStreamTest, MasterModeWithoutPayloadFormLeavesNoFile) {
    create();
    Fpga_generic::options._m_spi_mode = 35;
    std::string out;
    EXPECT_EQ(stop_code(
                  [&] {
                      Fpga_cfg::TFPGA_cfg cfg{Fpga_generic::PTFPGA_generic(&model)};
                      cfg.Gen_cfg(stem);
                  },
                  out),
              6);
    EXPECT_NE(out.find("CFG-File Generation\nFATAL ERROR: SPI master mode 35 has no configuration mode form!\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(stem + ".cfg"));

    EXPECT_EQ(stop_code([&] { Fpga_cfg::Write_cfg_file(stem, false); }, out), 6);
    EXPECT_TRUE(std::filesystem::exists(stem + ".cfg.bit"));
    Outfiles::remove_unfinished();  // as the program block does on every stop
    EXPECT_FALSE(std::filesystem::exists(stem + ".cfg"));
    EXPECT_FALSE(std::filesystem::exists(stem + ".cfg.bit"));
}
