// The block RAM model of the simulation library: contents from INIT_00..7F,
// writes and reads in the width modes, ports of different widths on one
// memory, the two 20K halves, simple dual port mode, the output register,
// write-through and reads in the moment of a write, against a reference of
// the storage layout written out here (rows of 40 bits, four 10-bit bytes a
// row; a 20K half on the even or odd rows).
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
    bool sdp = false;
    std::array<int, 4> wcode{}, rcode{}, oreg{}, wthrough{};
};

int width(int c) {
    static const int w[] = {0, 1, 2, 4, 10, 20, 40, 80};
    return w[c];
}

// RAM_CFG as the writer prints it: bytes 26 down to 0.
std::string ram_cfg(const Config& c) {
    std::array<uint32_t, 27> b{};
    b[14] = (c.half ? 1u : 0u) | (c.sdp ? 2u : 0u) | static_cast<uint32_t>(c.wcode[0]) << 2 |
            static_cast<uint32_t>(c.wcode[1]) << 5;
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

// The storage bit of lane l of the word at addr for port-half i. The word
// number is the address above bit code (code + 1 in a half). Words of 1, 2
// and 4 bits lie side by side in the data bits of the rows (32 a row); the
// wider ones are runs of 10-bit bytes, four a row, byte g of a row being
// data bits 8g..8g+7 and parity bits 32 + g, 36 + g.
int storage(const Config& c, int i, uint32_t addr, int code, int l) {
    const int h = c.half ? 1 : 0;
    const int word = static_cast<int>(addr >> (code + h));
    int row = 0, bit = 0;
    if (code <= 3) {
        const int d = word * width(code) + l;
        row = d / 32;
        bit = d % 32;
    } else {
        const int bytes = width(code) / 10;
        const int slot = word * bytes + l / 10;
        row = slot / 4;
        bit = l % 10 < 8 ? 8 * (slot % 4) + l % 10 : 32 + 4 * (l % 10 - 8) + slot % 4;
    }
    return 40 * (c.half ? 2 * row + (i & 1) : row) + bit;
}

// The pin (0..39 the A lanes, 40..79 the B lanes) of lane l of port-half i's
// word, or -1: a port's byte k has data lanes 8k.. and parity lanes P + k,
// P + n + k (n bytes a port: 4, or 2 in a half with P = 16); in simple dual
// port mode the bytes run on over the B lanes.
int pin(const Config& c, int i, int code, int l) {
    const int n = c.half ? 2 : 4, p0 = c.half ? 16 : 32;
    const int first = c.half ? 20 * (i & 1) : 0;
    int port = i / 2, at = l;
    if (code >= 4) {
        const int k = l / 10, j = l % 10;
        if (k >= n) {
            if (!c.sdp) return -1;
            port = 1;
        } else if (c.sdp) {
            port = 0;
        }
        at = j < 8 ? 8 * (k % n) + j : p0 + (j - 8) * n + k % n;
    } else if (c.sdp) {
        port = 0;
    }
    return 40 * port + first + at;
}

struct Op {
    int i = 0;  // port-half
    uint32_t addr = 0;
    bool write = false;
    uint64_t data = 0, data_hi = 0;              // word lanes 0-63, 64-79
    uint64_t we = ~uint64_t{0}, we_hi = ~uint64_t{0};  // bit write enables of the word's lanes
};
using Step = std::vector<Op>;  // port-halves at one clock edge

struct Result {
    bool tool_missing = false;
    std::string error;
    std::vector<std::string> faults;
};

int word_bit(uint64_t lo, uint64_t hi, int l) { return static_cast<int>(((l < 64 ? lo >> l : hi >> (l - 64))) & 1u); }

std::string bits_of(const std::array<char, 80>& v, int from, int to) {
    std::string s;
    for (int k = to; k >= from; --k) s += v[static_cast<size_t>(k)];
    return s;
}

// Runs the steps, one a clock edge, and compares DOA and DOB after each.
Result run(const Config& c, const std::vector<uint8_t>& init, const std::vector<Step>& steps, const std::string& dir) {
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
       << "    reg [79:0] di = 0, bwe = 0;\n    wire [39:0] doa, dob;\n"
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
       << " .ADDRA0(a0), .ADDRA1(a1), .ADDRB0(b0), .ADDRB1(b1), .DIA(di[39:0]), .DIB(di[79:40]), .WEA(bwe[39:0]),"
       << " .WEB(bwe[79:40]), .DOA(doa), .DOB(dob));\n    initial begin\n        #1;\n";
    std::array<std::array<int, 80>, 4> q{}, q_prev{};  // read word and output register per port-half
    std::vector<std::array<char, 80>> want;
    std::vector<int> mark(40960, -1);
    for (size_t s = 0; s < steps.size(); ++s) {
        std::array<char, 80> dv{}, wv{};
        dv.fill('0');
        wv.fill('0');
        int en = 0, we = 0;
        std::array<std::string, 4> addr{"0", "0", "0", "0"};
        for (const Op& op : steps[s]) {
            const size_t i = static_cast<size_t>(op.i);
            en |= 1 << op.i;
            if (op.write) we |= 1 << op.i;
            addr[i] = std::to_string(op.addr);
            for (int l = 0; l < width(c.wcode[i]); ++l) {
                const int p = pin(c, op.i, c.wcode[i], l);
                if (p < 0) continue;
                dv[static_cast<size_t>(p)] = word_bit(op.data, op.data_hi, l) ? '1' : '0';
                wv[static_cast<size_t>(p)] = word_bit(op.we, op.we_hi, l) ? '1' : '0';
            }
        }
        tb << "        en = " << en << "; we = " << we << "; a0 = " << addr[0] << "; a1 = " << addr[1] << "; b0 = " << addr[2]
           << "; b1 = " << addr[3] << "; di = 80'b" << bits_of(dv, 0, 79) << "; bwe = 80'b" << bits_of(wv, 0, 79)
           << ";\n        #1 clk = 1;\n        #1 $display(\"%b %b\", doa, dob);\n        clk = 0;\n        #1;\n";
        // the reference: reads before writes, bits written through read new
        std::array<std::array<int, 80>, 4> old{};
        for (const Op& op : steps[s])
            for (int l = 0; l < width(c.rcode[static_cast<size_t>(op.i)]); ++l)
                old[static_cast<size_t>(op.i)][static_cast<size_t>(l)] =
                    mem[static_cast<size_t>(storage(c, op.i, op.addr, c.rcode[static_cast<size_t>(op.i)], l))];
        for (const Op& op : steps[s]) {
            const size_t i = static_cast<size_t>(op.i);
            if (!op.write) continue;
            for (int l = 0; l < width(c.wcode[i]); ++l) {
                if (pin(c, op.i, c.wcode[i], l) < 0 || !word_bit(op.we, op.we_hi, l)) continue;
                const size_t b = static_cast<size_t>(storage(c, op.i, op.addr, c.wcode[i], l));
                mem[b] = word_bit(op.data, op.data_hi, l);
                if (c.wthrough[i]) mark[b] = static_cast<int>(s);
            }
        }
        for (const Op& op : steps[s]) {
            const size_t i = static_cast<size_t>(op.i);
            q_prev[i] = q[i];
            for (int l = 0; l < width(c.rcode[i]); ++l) {
                const size_t b = static_cast<size_t>(storage(c, op.i, op.addr, c.rcode[i], l));
                q[i][static_cast<size_t>(l)] = mark[b] == static_cast<int>(s) ? mem[b] : old[i][static_cast<size_t>(l)];
            }
        }
        std::array<char, 80> pins{};
        pins.fill('x');
        for (size_t h = 0; h < 4; ++h)
            for (int l = 0; l < width(c.rcode[h]); ++l) {
                const int p = pin(c, static_cast<int>(h), c.rcode[h], l);
                if (p >= 0) pins[static_cast<size_t>(p)] = (c.oreg[h] ? q_prev[h] : q[h])[static_cast<size_t>(l)] ? '1' : '0';
            }
        want.push_back(pins);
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
        const std::string got = dob + doa;
        const std::string w = bits_of(want[k], 0, 79);
        // lanes no port-half reads are X in the model; the reference leaves them x too
        for (size_t l = 0; l < 80; ++l)
            if (w[l] != 'x' && got[l] != w[l]) {
                r.faults.push_back("step " + std::to_string(k) + " (B, A lanes): want " + w + " got " + got);
                break;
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

uint64_t draw(std::mt19937& rng) { return uint64_t{rng()} << 32 | rng(); }

void check(const Result& r) {
    if (r.tool_missing) GTEST_SKIP() << "iverilog not installed";
    ASSERT_EQ(r.error, "");
    for (size_t k = 0; k < r.faults.size() && k < 10; ++k) ADD_FAILURE() << r.faults[k];
}

// Random single-port steps of the given port-halves: writes, and reads of
// written and random addresses, now and then with partial bit enables.
std::vector<Step> random_steps(std::mt19937& rng, const std::vector<int>& halves, int n, uint32_t addr_mask) {
    std::vector<Step> steps;
    std::vector<uint32_t> used;
    for (int k = 0; k < n; ++k) {
        const bool write = used.empty() || rng() % 2 == 0;
        const uint32_t addr = write || rng() % 4 == 0 ? (rng() & addr_mask) : used[rng() % used.size()];
        if (write) used.push_back(addr);
        Op op{halves[rng() % halves.size()], addr, write, draw(rng), draw(rng)};
        if (rng() % 4 == 0) {
            op.we = draw(rng);
            op.we_hi = draw(rng);
        }
        steps.push_back({op});
    }
    return steps;
}

TEST(SimlibRam, ContentsReadInEveryWidth) {
    // port A reads with width code c, port B with code c + 1, over all 16
    // address bits
    for (int code = 1; code <= 7; ++code) {
        SCOPED_TRACE("width code " + std::to_string(code));
        Config c;
        c.rcode = {code, 0, code >= 6 ? 5 : code + 1, 0};
        std::mt19937 rng(static_cast<uint32_t>(code));
        std::vector<Step> steps;
        for (int k = 0; k < 40; ++k) steps.push_back({{k % 2 ? 2 : 0, static_cast<uint32_t>(rng() & 0xFFFFu)}});
        TempDir dir("simlib_ram");
        check(run(c, random_init(7), steps, dir.path()));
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
        TempDir dir("simlib_ram");
        check(run(c, {}, random_steps(rng, {0, 2}, 60, 0xFFFFu), dir.path()));
    }
}

TEST(SimlibRam, PortsOfDifferentWidthsShareTheLayout) {
    // one port writes words of one width, the other reads them in another:
    // narrow words see the data bits of the wide ones, wide words the
    // parity bits of the 10-bit ones
    const std::vector<std::pair<int, int>> pairs = {{6, 1}, {6, 3}, {6, 4}, {6, 5}, {4, 6}, {5, 4}, {1, 6}, {2, 5}, {3, 4}};
    for (const bool half : {false, true})
        for (const auto& [w, r] : pairs) {
            if (half && (w == 6 || r == 6)) continue;  // a half's port has 20 lanes
            SCOPED_TRACE(std::string(half ? "half" : "block") + ": write code " + std::to_string(w) + ", read code " +
                         std::to_string(r));
            Config c;
            c.half = half;
            c.wcode = {w, 0, 0, 0};
            c.rcode = {0, 0, r, 0};
            std::mt19937 rng(static_cast<uint32_t>(10 * w + r));
            std::vector<Step> steps;
            for (int k = 0; k < 50; ++k)
                steps.push_back({{k % 2 ? 2 : 0, static_cast<uint32_t>((rng() % 8) << 7 | (rng() & 0x7Fu)),
                                  k % 2 == 0, draw(rng), draw(rng), rng() % 3 ? ~uint64_t{0} : draw(rng)}});
            TempDir dir("simlib_ram");
            check(run(c, random_init(static_cast<uint32_t>(w + r)), steps, dir.path()));
        }
}

TEST(SimlibRam, TwoHalvesKeepTheirOwnRows) {
    // two 20K halves on the same addresses with separate contents, their
    // initial words on the even and odd rows; each half in its own widths
    for (const auto& codes : std::vector<std::array<int, 4>>{{5, 5, 5, 5}, {4, 5, 3, 1}, {2, 4, 5, 3}}) {
        SCOPED_TRACE("codes " + std::to_string(codes[0]) + std::to_string(codes[1]) + std::to_string(codes[2]) +
                     std::to_string(codes[3]));
        Config c;
        c.half = true;
        c.wcode = codes;
        c.rcode = codes;
        std::mt19937 rng(static_cast<uint32_t>(codes[1] + 5));
        std::vector<Step> steps;
        for (int k = 0; k < 16; ++k) steps.push_back({{static_cast<int>(2 + k % 2), static_cast<uint32_t>(k * 64)}});
        for (const Step& s : random_steps(rng, {0, 1, 2, 3}, 50, 0x3FFu)) steps.push_back(s);
        TempDir dir("simlib_ram");
        check(run(c, random_init(9), steps, dir.path()));
    }
}

TEST(SimlibRam, SimpleDualPortWordsSpanBothPorts) {
    struct Case {
        const char* name;
        bool half;
        int write, read;
        bool upper;  // the upper half's port-halves
    };
    const std::vector<Case> cases = {
        {"half of 40-bit words", true, 6, 6, false}, {"upper half of 40-bit words", true, 6, 6, true},
        {"block of 80-bit words", false, 7, 7, false}, {"40-bit writes, 10-bit reads", true, 6, 4, false},
        {"10-bit writes, 80-bit reads", false, 4, 7, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Config c;
        c.half = k.half;
        c.sdp = true;
        const int a = k.upper ? 1 : 0, b = k.upper ? 3 : 2;  // A writes, B reads
        c.wcode[static_cast<size_t>(a)] = k.write;
        c.rcode[static_cast<size_t>(b)] = k.read;
        std::mt19937 rng(static_cast<uint32_t>(k.write * 8 + k.read));
        std::vector<Step> steps;
        std::vector<uint32_t> used;
        for (int n = 0; n < 60; ++n) {
            const uint32_t wa = rng() & 0xFFC0u, ra = used.empty() || rng() % 3 == 0 ? rng() & 0xFFFFu : used[rng() % used.size()];
            Step s;
            if (rng() % 2) {
                used.push_back(wa);
                s.push_back({a, wa, true, draw(rng), draw(rng), rng() % 3 ? ~uint64_t{0} : draw(rng), ~uint64_t{0}});
            }
            if (rng() % 2 || s.empty()) s.push_back({b, ra});
            steps.push_back(s);
        }
        TempDir dir("simlib_ram");
        check(run(c, random_init(13), steps, dir.path()));
    }
}

TEST(SimlibRam, ReadsInTheMomentOfAWriteFollowTheWriter) {
    // the two ports on the same addresses at the same edges: a read-first
    // writer leaves the other port the old word, a write-through one the new
    for (const bool sdp : {false, true})
        for (const int through : {0, 1}) {
            SCOPED_TRACE(std::string(sdp ? "simple dual port" : "true dual port") + (through ? ", write-through" : ", read-first"));
            Config c;
            c.sdp = sdp;
            c.wcode = {sdp ? 7 : 6, 0, sdp ? 0 : 6, 0};
            c.rcode = {sdp ? 0 : 6, 0, sdp ? 7 : 6, 0};
            c.wthrough = {through, 0, 0, 0};
            std::mt19937 rng(static_cast<uint32_t>(sdp * 2 + through));
            std::vector<Step> steps;
            for (int n = 0; n < 40; ++n) {
                const uint32_t at = (rng() % 4) << 7;
                steps.push_back({{0, at, rng() % 4 != 0, draw(rng), draw(rng), rng() % 3 ? ~uint64_t{0} : draw(rng)},
                                 {2, rng() % 4 ? at : static_cast<uint32_t>((rng() % 4) << 7)}});
            }
            TempDir dir("simlib_ram");
            check(run(c, random_init(17), steps, dir.path()));
        }
}

TEST(SimlibRam, OutputRegisterAndWriteThrough) {
    Config c;
    c.wcode = {6, 0, 6, 0};
    c.rcode = {6, 0, 6, 0};
    c.oreg = {1, 0, 0, 0};
    c.wthrough = {0, 0, 1, 0};
    std::vector<Step> steps;
    std::mt19937 rng(11);
    for (int k = 0; k < 40; ++k)
        steps.push_back({{k % 3 == 0 ? 0 : 2, static_cast<uint32_t>((rng() % 4) << 6), rng() % 2 == 0,
                          uint64_t{rng()} << 8 | rng()}});
    TempDir dir("simlib_ram");
    check(run(c, random_init(3), steps, dir.path()));
}

}  // namespace
