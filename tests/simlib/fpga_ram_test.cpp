// The block RAM model of the simulation library: contents from INIT_00..7F,
// writes and reads in the width modes, the two 20K halves, the output
// register and write-through, against a reference of the storage layout
// written out here (rows of 40 bits; a 20K half on the even or odd rows).
#include <gtest/gtest.h>

// Operations are given by their leading fields.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "simlib/kpe_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

using namespace TestSupport;

namespace {

// Port-halves: 0 A lower, 1 A upper, 2 B lower, 3 B upper.
struct Config {
    bool half = false;
    std::array<int, 4> wcode{}, rcode{}, oreg{}, wthrough{};
};

int width(int c) {
    static const int w[] = {0, 1, 2, 4, 10, 20, 40, 40};
    return w[c];
}

// RAM_CFG as the writer prints it: bytes 26 down to 0.
std::string ram_cfg(const Config& c) {
    std::array<uint32_t, 27> b{};
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(3 + 3 * i)] = 0;  // enables from the pins
    b[14] = (c.half ? 1u : 0u) | static_cast<uint32_t>(c.wcode[0]) << 2 | static_cast<uint32_t>(c.wcode[1]) << 5;
    b[15] = static_cast<uint32_t>(c.wcode[2]) << 1 | static_cast<uint32_t>(c.wcode[3]) << 4 |
            static_cast<uint32_t>(c.rcode[0] & 1) << 7;
    b[16] = static_cast<uint32_t>(c.rcode[0] >> 1) | static_cast<uint32_t>(c.rcode[1]) << 2 |
            static_cast<uint32_t>(c.rcode[2]) << 5;
    b[17] = static_cast<uint32_t>(c.rcode[3]);
    for (int i = 0; i < 4; ++i) b[18] |= static_cast<uint32_t>(c.wthrough[static_cast<size_t>(i)]) << i |
                                         static_cast<uint32_t>(c.oreg[static_cast<size_t>(i)]) << (4 + i);
    b[25] = 5;
    std::string s = "216'h";
    for (size_t k = 27; k-- > 0;) {
        char h[4];
        std::snprintf(h, sizeof h, "%02X", b[k] & 0xFFu);
        s += h;
        if (k) s += "_";
    }
    return s;
}

// The storage bit of lane l of the word at addr: the row (40 bits) is
// address bits 15:6 of a block, 15:7 of a half (on the even or odd rows);
// the words of a row lie side by side, picked by the bits from the code up
// (one more in a half). The 80-bit code reads the even row of bits 15:7.
int at(const Config& c, int i, uint32_t addr, int code, int l) {
    const int h = c.half ? 1 : 0;
    int row = static_cast<int>(addr >> (6 + h)), word = 0;
    if (code == 7)
        row = 2 * static_cast<int>(addr >> (7 + h));
    else
        word = static_cast<int>((addr >> (code + h)) % (1u << (6 - code)));
    return 40 * (c.half ? 2 * row + (i & 1) : row) + word * width(code) + l;
}

struct Op {
    int i = 0;  // port-half
    uint32_t addr = 0;
    bool write = false;
    uint64_t data = 0;
    uint64_t we = ~uint64_t{0};  // bit write enables of its lanes
};

struct Result {
    bool tool_missing = false;
    std::string error;
    std::vector<std::string> faults;
};

std::string bits(uint64_t v, int n) {
    std::string s;
    for (int k = n - 1; k >= 0; --k) s += ((v >> k) & 1u) ? '1' : '0';
    return s;
}

// Runs the operations, one a clock edge, and compares DOA and DOB after each.
Result run(const Config& c, const std::vector<uint8_t>& init, const std::vector<Op>& ops, const std::string& dir) {
    Result r;
    const std::string iverilog = find_program("iverilog"), vvp = find_program("vvp");
    if (iverilog.empty() || vvp.empty()) {
        r.tool_missing = true;
        return r;
    }
    std::vector<int> mem(40960, 0);
    for (size_t b = 0; b < init.size() * 8 && b < mem.size(); ++b) mem[b] = (init[b / 8] >> (b % 8)) & 1;
    std::ostringstream tb;
    tb << "module tb;\n    reg clk = 0;\n    reg [3:0] en = 0, we = 0;\n    reg [15:0] a0 = 0, a1 = 0, b0 = 0, b1 = 0;\n"
       << "    reg [39:0] dia = 0, dib = 0, wea = 0, web = 0;\n    wire [39:0] doa, dob;\n"
       << "    FPGA_RAM #(.RAM_CFG(" << ram_cfg(c) << ")";
    if (!init.empty())
        for (int row = 0; row < 128; ++row) {
            char name[8];
            std::snprintf(name, sizeof name, "%.2X", row);
            tb << ",\n        .INIT_" << name << "(320'h";
            for (int k = 39; k >= 0; --k) {
                char h[4];
                std::snprintf(h, sizeof h, "%02x", init[static_cast<size_t>(row * 40 + k)]);
                tb << h;
            }
            tb << ")";
        }
    tb << ") ram (.CLKA({1'b0, clk, 1'b0, clk}), .CLKB({1'b0, clk, 1'b0, clk}), .ENA({1'b0, en[1], 1'b0, en[0]}),"
       << " .ENB({1'b0, en[3], 1'b0, en[2]}), .GLWEA({1'b0, we[1], 1'b0, we[0]}), .GLWEB({1'b0, we[3], 1'b0, we[2]}),"
       << " .ADDRA0(a0), .ADDRA1(a1), .ADDRB0(b0), .ADDRB1(b1), .DIA(dia), .DIB(dib), .WEA(wea), .WEB(web),"
       << " .DOA(doa), .DOB(dob));\n    initial begin\n        #1;\n";
    std::array<uint64_t, 4> q{}, q_prev{};  // read word and output register per port-half
    std::vector<std::array<std::string, 2>> want;
    for (const Op& op : ops) {
        const int lane0 = c.half ? 20 * (op.i & 1) : 0;
        const bool port_b = op.i >= 2;
        const std::string d = port_b ? "dib" : "dia", w = port_b ? "web" : "wea";
        const std::string addr = op.i == 0 ? "a0" : op.i == 1 ? "a1" : op.i == 2 ? "b0" : "b1";
        const int ww = width(c.wcode[static_cast<size_t>(op.i)]), rw = width(c.rcode[static_cast<size_t>(op.i)]);
        uint64_t dv = 0, wv = 0;
        for (int l = 0; l < ww; ++l) {
            dv |= ((op.data >> l) & 1u) << (lane0 + l);
            wv |= ((op.we >> l) & 1u) << (lane0 + l);
        }
        tb << "        en = 4'b" << bits(uint64_t{1} << op.i, 4) << "; we = 4'b" << bits(op.write ? uint64_t{1} << op.i : 0, 4)
           << "; " << addr << " = 16'd" << op.addr << "; " << d << " = 40'b" << bits(dv, 40) << "; " << w << " = 40'b"
           << bits(wv, 40) << ";\n        #1 clk = 1;\n        #1 $display(\"%b %b\", doa, dob);\n        clk = 0;\n        #1;\n";
        // the reference
        const size_t i = static_cast<size_t>(op.i);
        auto read = [&] {
            uint64_t v = 0;
            for (int l = 0; l < rw; ++l) {
                const int b = at(c, op.i, op.addr, c.rcode[i], l);
                v |= static_cast<uint64_t>(b < 0 ? 0 : mem[static_cast<size_t>(b)]) << l;
            }
            return v;
        };
        uint64_t v = read();
        if (op.write) {
            for (int l = 0; l < ww; ++l)
                if ((op.we >> l) & 1u) {
                    const int b = at(c, op.i, op.addr, c.wcode[i], l);
                    if (b >= 0) mem[static_cast<size_t>(b)] = static_cast<int>((op.data >> l) & 1u);
                }
            if (c.wthrough[i]) v = read();
        }
        q_prev[i] = q[i];
        q[i] = v;
        std::array<std::string, 2> ports{std::string(40, 'x'), std::string(40, 'x')};
        for (size_t h = 0; h < 4; ++h) {
            const int hw = width(c.rcode[h]);
            const int h0 = c.half ? 20 * static_cast<int>(h & 1) : 0;
            const uint64_t out = c.oreg[h] ? q_prev[h] : q[h];
            for (int l = 0; l < hw; ++l) ports[h / 2][static_cast<size_t>(39 - h0 - l)] = ((out >> l) & 1u) ? '1' : '0';
        }
        want.push_back(ports);
    }
    tb << "        $finish;\n    end\nendmodule\n";
    {
        std::ofstream f(dir + "/tb.v");
        f << tb.str();
    }
    std::vector<std::string> args = {"-Wall", "-o", "tb.vvp", "tb.v"};
    for (const std::string& f : SimlibTest::simlib_files()) args.push_back(f);
    const RunResult comp = run_program(iverilog, args, dir, 300);
    if (comp.exit_code != 0) {
        r.error = "iverilog: " + log_tail(comp.output);
        return r;
    }
    const RunResult sim = run_program(vvp, {"-n", "tb.vvp"}, dir, 300);
    std::istringstream in(sim.output);
    size_t k = 0;
    for (std::string doa, dob; in >> doa && k < want.size();) {
        if (doa.size() != 40) continue;
        in >> dob;
        // lanes no port-half reads are X in the model; the reference leaves them x too
        for (int p = 0; p < 2; ++p) {
            const std::string& got = p == 0 ? doa : dob;
            for (size_t l = 0; l < 40; ++l)
                if (want[k][static_cast<size_t>(p)][l] != 'x' && got[l] != want[k][static_cast<size_t>(p)][l]) {
                    r.faults.push_back("step " + std::to_string(k) + " port " + (p ? "B" : "A") + ": want " +
                                       want[k][static_cast<size_t>(p)] + " got " + got);
                    break;
                }
        }
        ++k;
    }
    if (k != want.size()) r.error = "vvp printed " + std::to_string(k) + " samples: " + log_tail(sim.output);
    return r;
}

std::vector<uint8_t> random_init(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(5120);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

void check(const Result& r) {
    if (r.tool_missing) GTEST_SKIP() << "iverilog not installed";
    ASSERT_EQ(r.error, "");
    for (size_t k = 0; k < r.faults.size() && k < 10; ++k) ADD_FAILURE() << r.faults[k];
}

TEST(SimlibRam, ContentsReadInEveryWidth) {
    // port A reads with width code c, port B with code c + 1, over all 16
    // address bits
    for (int code = 1; code <= 7; ++code) {
        SCOPED_TRACE("width code " + std::to_string(code));
        Config c;
        c.rcode = {code, 0, code >= 6 ? 5 : code + 1, 0};
        std::mt19937 rng(static_cast<uint32_t>(code));
        std::vector<Op> ops;
        for (int k = 0; k < 40; ++k) ops.push_back({k % 2 ? 2 : 0, static_cast<uint32_t>(rng() & 0xFFFFu), false, 0});
        TempDir dir("simlib_ram");
        check(run(c, random_init(7), ops, dir.path()));
    }
}

TEST(SimlibRam, WordOfTheImportedAddressIsTheInitWord) {
    // A 40K block of 40-bit words as the import leaves a vendor RAM of 36-bit
    // words: the vendor's word address v on address bits 15:6, the low bits
    // open (written 1'b1). Word v is bytes 5v .. 5v + 4 of the contents, the
    // lowest byte on DOA[7:0]; words from 512 up need address bit 15.
    const std::string iverilog = find_program("iverilog"), vvp = find_program("vvp");
    if (iverilog.empty() || vvp.empty()) GTEST_SKIP() << "iverilog not installed";
    const std::vector<uint8_t> init = random_init(21);
    Config c;
    c.rcode = {6, 0, 0, 0};
    std::ostringstream tb;
    tb << "module tb;\n    reg clk = 0;\n    reg [9:0] v = 0;\n    wire [39:0] doa;\n"
       << "    FPGA_RAM #(.RAM_CFG(" << ram_cfg(c) << ")";
    for (int row = 0; row < 128; ++row) {
        char h[4];
        std::snprintf(h, sizeof h, "%.2X", row);
        tb << ",\n        .INIT_" << h << "(320'h";
        for (int k = 39; k >= 0; --k) {
            std::snprintf(h, sizeof h, "%02x", init[static_cast<size_t>(row * 40 + k)]);
            tb << h;
        }
        tb << ")";
    }
    const std::vector<int> words = {0, 1, 7, 8, 300, 511, 512, 777, 1023};
    tb << ") ram (.CLKA({3'b111, clk}), .ENA(4'b1111), .GLWEA(4'b0000), .ADDRA0({v, 6'b111111}), .DOA(doa));\n"
       << "    initial begin\n";
    for (int w : words) tb << "        v = " << w << "; #1 clk = 1; #1 $display(\"%h\", doa); clk = 0; #1;\n";
    tb << "        $finish;\n    end\nendmodule\n";
    TempDir dir("simlib_ram_word");
    {
        std::ofstream f(dir.path() + "/tb.v");
        f << tb.str();
    }
    std::vector<std::string> args = {"-o", "tb.vvp", "tb.v"};
    for (const std::string& f : SimlibTest::simlib_files()) args.push_back(f);
    const RunResult comp = run_program(iverilog, args, dir.path(), 300);
    ASSERT_EQ(comp.exit_code, 0) << log_tail(comp.output);
    const RunResult sim = run_program(vvp, {"-n", "tb.vvp"}, dir.path(), 300);
    std::istringstream in(sim.output);
    for (int w : words) {
        std::string want;
        for (int k = 4; k >= 0; --k) {
            char h[4];
            std::snprintf(h, sizeof h, "%02x", init[static_cast<size_t>(5 * w + k)]);
            want += h;
        }
        std::string got;
        in >> got;
        EXPECT_EQ(got, want) << "word " << w;
    }
}

TEST(SimlibRam, WritesAndReadsInTheWidthModes) {
    for (int code = 1; code <= 6; ++code) {
        SCOPED_TRACE("width code " + std::to_string(code));
        Config c;
        c.wcode = {code, 0, code, 0};
        c.rcode = {code, 0, code, 0};
        std::mt19937 rng(static_cast<uint32_t>(100 + code));
        std::vector<Op> ops;
        std::vector<uint32_t> used;
        for (int k = 0; k < 60; ++k) {
            const bool write = used.empty() || rng() % 2 == 0;
            const uint32_t addr = write ? (rng() & 0xFFFFu) : used[rng() % used.size()];
            if (write) used.push_back(addr);
            // partial bit write enables now and then
            const uint64_t we = rng() % 4 == 0 ? (uint64_t{rng()} << 32 | rng()) : ~uint64_t{0};
            ops.push_back({rng() % 2 ? 2 : 0, addr, write, uint64_t{rng()} << 32 | rng(), we});
        }
        TempDir dir("simlib_ram");
        check(run(c, {}, ops, dir.path()));
    }
}

TEST(SimlibRam, TwoHalvesKeepTheirOwnRows) {
    // two 20K halves of 1,024 20-bit words: the same addresses, separate
    // contents; their initial words on the even and odd rows
    Config c;
    c.half = true;
    c.wcode = {5, 5, 5, 5};
    c.rcode = {5, 5, 5, 5};
    std::mt19937 rng(5);
    std::vector<Op> ops;
    for (int k = 0; k < 16; ++k) ops.push_back({static_cast<int>(2 + k % 2), static_cast<uint32_t>(k * 64), false, 0});
    for (int k = 0; k < 40; ++k)
        ops.push_back({static_cast<int>(rng() % 4), static_cast<uint32_t>((rng() % 8) * 64), rng() % 2 == 0,
                       uint64_t{rng()}});
    TempDir dir("simlib_ram");
    check(run(c, random_init(9), ops, dir.path()));
}

TEST(SimlibRam, OutputRegisterAndWriteThrough) {
    Config c;
    c.wcode = {6, 0, 6, 0};
    c.rcode = {6, 0, 6, 0};
    c.oreg = {1, 0, 0, 0};
    c.wthrough = {0, 0, 1, 0};
    std::vector<Op> ops;
    std::mt19937 rng(11);
    for (int k = 0; k < 40; ++k)
        ops.push_back({k % 3 == 0 ? 0 : 2, static_cast<uint32_t>((rng() % 4) << 6), rng() % 2 == 0,
                       uint64_t{rng()} << 8 | rng()});
    TempDir dir("simlib_ram");
    check(run(c, random_init(3), ops, dir.path()));
}

}  // namespace
