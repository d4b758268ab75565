// A configuration stream opened into a temporary folder, with a small parser
// of the byte form for the tests of the block, command and frame writers.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/caeconst.h"
#include "output/fpga_cfg.h"
#include "support/temp_dir.h"
#include "../chip/chip_fixture.h"

namespace Cfg_test {

using TestSupport::ChipTest;
using TestSupport::TempDir;

// One block of the byte stream as the device reads it.
struct RawBlock {
    uint8_t code = 0;
    std::vector<uint8_t> payload;
    size_t offset = 0;  // of the code byte
    bool crc_ok = false;
};

// Independent CRC-16/X-25 (bitwise, reflected).
inline uint16_t x25(const std::vector<uint8_t>& d, size_t from, size_t n) {
    uint16_t r = 0xFFFF;
    for (size_t i = from; i < from + n; ++i) {
        r ^= d[i];
        for (int b = 0; b < 8; ++b) r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0x8408) : static_cast<uint16_t>(r >> 1);
    }
    return static_cast<uint16_t>(~r);
}

// Splits a stream into blocks; NOP (00) and execute (33) bytes between blocks
// are counted into fill.
inline std::vector<RawBlock> parse_stream(const std::vector<uint8_t>& s, std::string* fill = nullptr) {
    std::vector<RawBlock> out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == 0x00 || s[i] == 0x33) {
            if (fill) *fill += s[i] == 0 ? '.' : 'X';
            ++i;
            continue;
        }
        if (fill && !fill->empty() && fill->back() != '|') *fill += '|';
        RawBlock b;
        b.code = s[i];
        b.offset = i;
        const bool lng = s[i] == 0xD2;
        const size_t hl = lng ? 3 : 2;
        if (i + hl + 2 > s.size()) break;
        const size_t n = lng ? (size_t{s[i + 1]} << 8 | s[i + 2]) : s[i + 1];
        if (i + hl + 2 + n + 2 > s.size()) break;
        const auto le = [&](size_t p) { return static_cast<uint16_t>(s[p] | (s[p + 1] << 8)); };
        b.crc_ok = le(i + hl) == x25(s, i, hl) && le(i + hl + 2 + n) == x25(s, i, hl + 2 + n);
        b.payload.assign(s.begin() + static_cast<long>(i + hl + 2), s.begin() + static_cast<long>(i + hl + 2 + n));
        out.push_back(b);
        i += hl + 2 + n + 2;
    }
    return out;
}

inline std::vector<uint8_t> file_bytes(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline std::string read_text(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct CfgStreamTest : ChipTest {
    std::unique_ptr<TempDir> dir;
    std::string stem;
    std::string text;
    std::vector<uint8_t> bytes;

    void SetUp() override {
        ChipTest::SetUp();
        Fpga_cfg::reset();
        Outfiles::reset();
        Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic();
        dir = std::make_unique<TempDir>("cfg");
        stem = dir->path() + "/t_00";
    }
    void TearDown() override {
        auto& s = Fpga_cfg::state;
        if (s.cfg_file.is_open()) s.cfg_file.close();
        if (s.cfg_bit_file.is_open()) s.cfg_bit_file.close();
        Fpga_cfg::reset();
        Outfiles::reset();
        Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic();
        dir.reset();
        ChipTest::TearDown();
    }
    // A fresh stream under a new name in the same folder.
    void restart(const std::string& name) {
        auto& s = Fpga_cfg::state;
        if (s.cfg_file.is_open()) s.cfg_file.close();
        if (s.cfg_bit_file.is_open()) s.cfg_bit_file.close();
        Fpga_cfg::reset();
        stem = dir->path() + "/" + name;
    }
    void open() {
        ASSERT_TRUE(Fpga_cfg::Write_new_cfg_file(stem, false));
        ASSERT_TRUE(Fpga_cfg::Gen_cfg_bit_file(stem, false));
    }
    // Closes the stream and reads both files.
    void finish() {
        Fpga_cfg::state.cfg_file.close();
        Fpga_cfg::state.cfg_bit_file.close();
        text = read_text(stem + ".cfg");
        bytes = file_bytes(stem + ".cfg.bit");
    }
    // The exit code of a stop inside f, with what it printed.
    template <class F>
    int stop_code(F&& f, std::string& printed) {
        Console::Capture cap;
        try {
            f();
        } catch (const Caeconst::Stop& s) {
            printed = cap.text();
            return s.code;
        }
        printed = cap.text();
        return -1;
    }
};

// The hex digits that begin each line of a text stream, as bytes.
inline std::vector<uint8_t> hex_line_bytes(const std::string& text) {
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string line;
    auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    while (std::getline(in, line)) {
        if (line.size() >= 2 && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            std::isxdigit(static_cast<unsigned char>(line[1])) && !std::islower(line[0]) && !std::islower(line[1]) &&
            (line.size() == 2 || line[2] == ' '))
            out.push_back(static_cast<uint8_t>(hex(line[0]) * 16 + hex(line[1])));
    }
    return out;
}

}  // namespace Cfg_test
