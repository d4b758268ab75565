// The whole program on generated designs of five families at growing sizes,
// to see how routing grows with the design: counters (8-bit counters with
// enables on carry chains, observed through XOR trees), pipelines (64-bit
// stages of mixing logic with adders), register files (banks of 16 x 32-bit
// registers, one write and two read ports), wide multiplexers (32-way byte
// selects over a register chain) and a CPU-like design (small cores with a
// register file, an ALU and a program ROM). Each design is written as RTL,
// synthesised by Yosys (synth_xilinx -flatten -nodsp -nosrl -nolutram, kept in
// the test flows' cache) and run through tarnu with -lib auto as a user runs
// it. A size is the number of KPEs aimed at; the design's real KPE count is
// read from the utilization report.
//
// A sixth family, chained counters (each enabled through the previous one's
// top bit), sizes 4000 and 8000 being 192 and 384 counters.
//
// Prints per run: KPEs, the passes and rip-ups of the general routing, the
// routing seconds (the two time lines around the passes), the routing calls
// and passes of the skew repairs, the whole run's wall and processor seconds
// and its peak memory. With --runs N each design runs N times and the
// fastest figures are printed. After each family its growth: the fitted
// exponent of processor seconds over KPEs across the sizes and the local one
// of its two largest sizes, for the whole run and for the routing's share.
//
// Byte identity: --write-digests FILE lists a digest of every file a run
// writes (and of its screen output without the time lines), --digests FILE
// compares with such a list and names every file that differs. --direct runs
// the import benchmark's five families instead, written like the vendor
// flow's netlists without Yosys (tests/support/design_families.h). --corpus runs
// the RTL corpus (tests/designs) through both Yosys flows with the option
// sets "", "-s", "+sp" and "-cCP" instead of the families, for the same
// comparison. --wide (with --corpus) takes every design of tests/designs that
// Yosys synthesises, the Xilinx flow's netlist read with -lib xvivado and with
// -lib auto and the generic flow's, under "", "-s", "+sp", "-cCP", "-A 2",
// "-A 4" and "+d"; --designs a,b,... keeps only the named designs.
// --option OPT (repeatable) hands OPT to every run, after the run's own
// options: "--option -c" runs the families without compaction, to tell a
// router that cannot converge from a placement packed beyond what the
// switch boxes can carry.
//
// usage: bench_route_families [--family NAME] [--runs N] [--dir DIR] [--tarnu PATH]
//                             [--write-digests FILE | --digests FILE] [--corpus [--wide] | --direct] [--timeout S]
//                             [--designs a,b,...] [--option OPT ...]
//                             [kpes ...]
//        (default sizes 1000 2000 4000 8000 15000; DIR default /tmp/tarnu_route_families)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/design_families.h"
#include "support/rtl_families.h"
#include "support/run_tarnu.h"
#include "support/yosys_flow.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Deterministic numbers for the generated RTL.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::string hex(uint64_t v, int bits) {
    std::ostringstream s;
    s << bits << "'h" << std::hex << (bits < 64 ? v & ((uint64_t{1} << bits) - 1) : v);
    return s.str();
}

// XOR of a list of words of width w into one word.
// n 8-bit counters with a synchronous reset on eight shared enables; the
// output is the XOR of the counters taken four at a time as 32-bit words.
std::string counters_rtl(int n) {
    std::ostringstream s;
    s << "module counters(input clk, input rst, input [7:0] en, output [31:0] q);\n";
    for (int c = 0; c < n; ++c)
        s << "  reg [7:0] c" << c << ";\n  always @(posedge clk) if (rst) c" << c << " <= 8'd0; else if (en[" << c % 8
          << "]) c" << c << " <= c" << c << " + 8'd1;\n";
    std::vector<std::string> words;
    for (int c = 0; c < n; c += 4)
        words.push_back("{c" + std::to_string(c) + ", c" + std::to_string((c + 1) % n) + ", c" +
                        std::to_string((c + 2) % n) + ", c" + std::to_string((c + 3) % n) + "}");
    s << "  assign q = " << TestSupport::xor_fold(words) << ";\nendmodule\n";
    return s.str();
}

// n 8-bit counters with a synchronous reset, each enabled by an input bit
// XOR the top bit of the counter before it (the first by the last's); the
// output is the XOR of all counters.
std::string chained_counters_rtl(int n) {
    std::ostringstream s;
    s << "module chaincnt(input clk, input rst, input [7:0] en, output [7:0] q);\n";
    for (int c = 0; c < n; ++c)
        s << "  reg [7:0] c" << c << ";\n  always @(posedge clk) if (rst) c" << c << " <= 8'd0; else if (en[" << c % 8
          << "] ^ c" << (c > 0 ? c - 1 : n - 1) << "[7]) c" << c << " <= c" << c << " + 8'd1;\n";
    std::vector<std::string> words;
    for (int c = 0; c < n; ++c) words.push_back("c" + std::to_string(c));
    s << "  assign q = " << TestSupport::xor_fold(words) << ";\nendmodule\n";
    return s.str();
}

// Stages of 64-bit mixing: rotations, ANDs and XORs, every other stage a sum
// of 16-bit lanes; registered with a synchronous reset.
std::string pipeline_rtl(int stages) {
    std::ostringstream s;
    s << "module pipeline(input clk, input rst, input [63:0] din, output [63:0] dout);\n";
    s << "  reg [63:0] s0;\n  always @(posedge clk) s0 <= rst ? 64'd0 : din;\n";
    for (int k = 1; k <= stages; ++k) {
        const std::string a = "s" + std::to_string(k - 1);
        const int r1 = 1 + static_cast<int>(mix(k) % 62), r2 = 1 + static_cast<int>(mix(k * 7 + 3) % 62);
        auto rot = [&](int r) { return "{" + a + "[" + std::to_string(63 - r) + ":0], " + a + "[63:" + std::to_string(64 - r) + "]}"; };
        s << "  reg [63:0] s" << k << ";\n  wire [63:0] m" << k << " = " << rot(r1) << " ^ (" << a << " & " << rot(r2)
          << ") ^ " << hex(mix(k * 13 + 1), 64) << ";\n";
        if (k % 2 == 0) {
            s << "  wire [63:0] t" << k << ";\n";
            for (int l = 0; l < 4; ++l) {
                const std::string hi = std::to_string(16 * l + 15), lo = std::to_string(16 * l);
                s << "  assign t" << k << "[" << hi << ":" << lo << "] = m" << k << "[" << hi << ":" << lo << "] + " << a
                  << "[" << std::to_string((16 * l + 31) % 64 < 15 ? 15 : (16 * l + 31) % 64) << ":"
                  << std::to_string((16 * l + 31) % 64 < 15 ? 0 : (16 * l + 16) % 64) << "];\n";
            }
        } else {
            s << "  wire [63:0] t" << k << " = m" << k << ";\n";
        }
        s << "  always @(posedge clk) s" << k << " <= rst ? 64'd0 : t" << k << ";\n";
    }
    s << "  assign dout = s" << stages << ";\nendmodule\n";
    return s.str();
}

// Banks of 16 registers of 32 bits with a shared write port and two
// registered read ports each; the read data of all banks are XORed.
std::string regfile_rtl(int banks) {
    std::ostringstream s;
    s << "module regfile(input clk, input rst, input we, input [8:0] wa, input [31:0] wd, input [3:0] ra0,\n"
         "               input [3:0] ra1, output [63:0] rd);\n";
    std::vector<std::string> reads;
    for (int b = 0; b < banks; ++b) {
        s << "  (* ram_style = \"logic\" *) reg [31:0] r" << b << " [0:15];\n  reg [31:0] p" << b << ", q" << b << ";\n";
        s << "  always @(posedge clk) begin\n    if (we && wa[8:4] == 5'd" << b % 32 << ") r" << b
          << "[wa[3:0]] <= wd;\n    p" << b << " <= rst ? 32'd0 : r" << b << "[ra0];\n    q" << b
          << " <= rst ? 32'd0 : r" << b << "[ra1];\n  end\n";
        reads.push_back("{p" + std::to_string(b) + ", q" + std::to_string(b) + "}");
    }
    s << "  assign rd = " << TestSupport::xor_fold(reads) << ";\nendmodule\n";
    return s.str();
}

// n cores: an 8-bit program counter, a ROM of 64 16-bit instructions (its
// own per core), 16 registers of 16 bits, an ALU (add, subtract, logic,
// shifts, immediate load, input) and a branch on zero; the cores' output
// registers are XORed.
std::string cpu_rtl(int n) {
    std::ostringstream s;
    s << "module cpu(input clk, input rst, input [15:0] din, output [15:0] dout);\n";
    std::vector<std::string> outs;
    for (int k = 0; k < n; ++k) {
        const std::string c = "k" + std::to_string(k) + "_";
        s << "  reg [7:0] " << c << "pc;\n  reg [15:0] " << c << "rf [0:15];\n  reg [15:0] " << c << "out;\n";
        s << "  reg [15:0] " << c << "ins;\n";
        s << "  always @* case (" << c << "pc[5:0])\n";
        for (int a = 0; a < 64; ++a) s << "    6'd" << a << ": " << c << "ins = " << hex(mix(k * 1000 + a), 16) << ";\n";
        s << "  endcase\n";
        s << "  wire [3:0] " << c << "op = " << c << "ins[15:12];\n  wire [3:0] " << c << "rd = " << c << "ins[11:8];\n";
        s << "  wire [3:0] " << c << "rs = " << c << "ins[7:4];\n  wire [15:0] " << c << "a = " << c << "rf[" << c
          << "rd];\n";
        s << "  wire [15:0] " << c << "b = " << c << "rf[" << c << "rs];\n";
        s << "  reg [15:0] " << c << "res;\n";
        s << "  always @* case (" << c << "op)\n"
          << "    4'd0: " << c << "res = " << c << "a + " << c << "b;\n"
          << "    4'd1: " << c << "res = " << c << "a - " << c << "b;\n"
          << "    4'd2: " << c << "res = " << c << "a & " << c << "b;\n"
          << "    4'd3: " << c << "res = " << c << "a | " << c << "b;\n"
          << "    4'd4: " << c << "res = " << c << "a ^ " << c << "b;\n"
          << "    4'd5: " << c << "res = {" << c << "a[14:0], " << c << "b[15]};\n"
          << "    4'd6: " << c << "res = {" << c << "b[0], " << c << "a[15:1]};\n"
          << "    4'd7: " << c << "res = {8'd0, " << c << "ins[7:0]};\n"
          << "    4'd8: " << c << "res = " << c << "a + {8'd0, " << c << "ins[7:0]};\n"
          << "    4'd9: " << c << "res = din ^ " << c << "b;\n"
          << "    default: " << c << "res = " << c << "a;\n  endcase\n";
        s << "  always @(posedge clk) begin\n"
          << "    if (rst) " << c << "pc <= 8'd0;\n"
          << "    else if (" << c << "op == 4'd10 && " << c << "a == 16'd0) " << c << "pc <= " << c << "ins[7:0];\n"
          << "    else " << c << "pc <= " << c << "pc + 8'd1;\n"
          << "    if (!rst && " << c << "op < 4'd10) " << c << "rf[" << c << "rd] <= " << c << "res;\n"
          << "    if (rst) " << c << "out <= 16'd0; else if (" << c << "op == 4'd11) " << c << "out <= " << c << "b;\n"
          << "  end\n";
        outs.push_back(c + "out");
    }
    s << "  assign dout = " << TestSupport::xor_fold(outs) << ";\nendmodule\n";
    return s.str();
}

struct FamilyDef {
    const char* name;
    std::function<std::string(int)> rtl;
    double kpes_per_unit;  // roughly, to size the design from a KPE count
};

const std::vector<FamilyDef>& families() {
    static const std::vector<FamilyDef> f = {
        {"counters", counters_rtl, 21},
        {"chaincnt", chained_counters_rtl, 20.83},
        {"pipeline", pipeline_rtl, 220},
        {"regfile", regfile_rtl, 1250},
        {"widemux", TestSupport::widemux_rtl, 400},
        {"cpu", cpu_rtl, 1000},
    };
    return f;
}

// Cells of a directly written family netlist per KPE it maps to, roughly.
double direct_cells_per_kpe(TestSupport::Family f) {
    switch (f) {
        case TestSupport::Family::counters: return 0.9;
        default: return 1.0;
    }
}

// What one run printed and cost.
struct Figures {
    int exit_code = -1;
    long kpes = 0;
    int passes = 0;             // of the general routing
    long ripups = 0;            // of the general routing
    double route_seconds = 0;   // the general routing's passes
    int repair_calls = 0;       // routing calls of the skew repairs
    int repair_passes = 0;      // their passes
    double wall = 0, cpu = 0;
    long peak_kb = 0;
    std::string digests;        // "file digest" lines
    std::string stop;           // the first FATAL line, when the run stopped
    // The compact placement stalled and the run was made again without
    // compaction: the routing figures are the second run's, cpu and wall
    // take in both.
    bool placed_again = false;
};

double time_of(const std::string& line) {
    const size_t p = line.find("Time (s):");
    return p == std::string::npos ? -1 : std::atof(line.c_str() + p + 9);
}

// Reads the figures from the screen output of a run. Every routing call
// prints its passes as "mode:1", "mode:2", ... each after its statistics
// line; the general routing is the first call, and the time line printed
// before its first pass and the one after its last give its seconds.
void parse_output(const std::string& out, Figures& f) {
    std::istringstream in(out);
    std::string line;
    double last_time = 0, route_start = 0;
    bool started = false, ended = false;
    long ripups = 0;
    int calls = 0;
    while (std::getline(in, line)) {
        if (line.find("placing again without compaction") != std::string::npos) {
            f.placed_again = true;
            f.passes = 0;
            f.ripups = 0;
            f.route_seconds = 0;
            f.repair_passes = 0;
            last_time = route_start = 0;
            started = ended = false;
            ripups = 0;
            calls = 0;
            continue;
        }
        if (const double t = time_of(line); t >= 0) {
            if (started && !ended) {
                f.route_seconds = t - route_start;
                ended = true;
            }
            last_time = t;
        }
        if (line.rfind("Route statistics:", 0) == 0) {
            if (!started) {
                started = true;
                route_start = last_time;
            }
            const size_t p = line.find("Ripups:");
            if (p != std::string::npos) ripups = std::atol(line.c_str() + p + 7);
        }
        if (line.rfind("mode:", 0) == 0) {
            const int m = std::atoi(line.c_str() + 5);
            if (m == 1) ++calls;
            if (calls == 1) {
                f.passes = m;
                f.ripups = ripups;
            } else {
                ++f.repair_passes;
            }
        }
        if (line.rfind(" KPEs ", 0) == 0) f.kpes = std::atol(line.c_str() + 6);
        if (f.stop.empty() && line.find("FATAL") != std::string::npos) f.stop = line;
    }
    f.repair_calls = std::max(0, calls - 1);
}

uint64_t fnv(const std::string& s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex64(uint64_t v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
}

// A digest of every file under dir (date lines and the command line aside)
// and of the screen output without its time lines, one "name digest" line
// each.
std::string digests_of(const std::string& dir, const std::string& output) {
    std::string screen;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.find("Time (s):") == std::string::npos) screen += line + "\n";
    std::string r = "screen " + hex64(fnv(screen)) + ":" + std::to_string(screen.size()) + "\n";
    for (const auto& [name, text] : TestSupport::run_outputs(dir)) {
        // the command line names the program, which is what a comparison changes
        std::string kept;
        std::istringstream lines(text);
        while (std::getline(lines, line))
            if (line.find("Program Call:") == std::string::npos) kept += line + "\n";
        r += name + " " + hex64(fnv(kept)) + ":" + std::to_string(kept.size()) + "\n";
    }
    return r;
}

struct Options {
    std::string dir = "/tmp/tarnu_route_families";
    std::string tarnu;
    std::string family;
    int runs = 1;
    int timeout = 0;
    bool corpus = false;
    bool wide = false;
    bool direct = false;
    std::vector<std::string> designs;  // --designs: only these
    std::vector<std::string> options;  // --option: handed to every run
    std::string write_digests, digests;
    std::vector<int> sizes;
};

// Runs tarnu on netlist with extra options in a fresh folder of work.
Figures run_one(const Options& o, const std::string& work, const std::string& netlist, const std::string& top,
                const std::vector<std::string>& extra) {
    Figures best;
    for (int r = 0; r < o.runs; ++r) {
        std::error_code ec;
        const fs::path out = fs::path(work) / "out";
        fs::remove_all(out, ec);
        fs::create_directories(out);
        std::vector<std::string> args = {"-i", fs::absolute(netlist).string(), "-o", (out / top).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), o.options.begin(), o.options.end());
        const auto t = Clock::now();
        const TestSupport::RunResult run = TestSupport::run_program(o.tarnu, args, out.string(), o.timeout);
        Figures f;
        f.wall = std::chrono::duration<double>(Clock::now() - t).count();
        f.cpu = run.cpu_seconds;
        f.peak_kb = run.max_rss_kb;
        f.exit_code = run.timed_out ? 124 : run.exit_code;
        parse_output(run.output, f);
        if (!o.write_digests.empty() || !o.digests.empty()) f.digests = digests_of(out.string(), run.output);
        if (r == 0) {
            best = f;
            continue;
        }
        if (f.digests != best.digests) std::printf("  (run %d wrote other files than run 1)\n", r + 1);
        best.wall = std::min(best.wall, f.wall);
        best.cpu = std::min(best.cpu, f.cpu);
        best.route_seconds = std::min(best.route_seconds, f.route_seconds);
        best.peak_kb = std::min(best.peak_kb, f.peak_kb);
    }
    return best;
}

std::map<std::string, std::string> read_digest_file(const std::string& path) {
    std::map<std::string, std::string> m;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t p = line.rfind(' ');
        if (p != std::string::npos) m[line.substr(0, p)] = line.substr(p + 1);
    }
    return m;
}

// Digest lines of one run under its name; compares with the reference.
void note_digests(const std::string& name, const Figures& f, std::string& written,
                  const std::map<std::string, std::string>& ref, int& differ) {
    std::istringstream in(f.digests);
    std::string line;
    std::map<std::string, std::string> got;
    while (std::getline(in, line)) {
        const size_t p = line.rfind(' ');
        if (p == std::string::npos) continue;
        const std::string key = name + "/" + line.substr(0, p);
        got[key] = line.substr(p + 1);
        written += key + " " + line.substr(p + 1) + "\n";
    }
    if (ref.empty()) return;
    for (const auto& [k, v] : got) {
        const auto it = ref.find(k);
        if (it == ref.end()) std::printf("  DIFFERS: %s is new\n", k.c_str()), ++differ;
        else if (it->second != v) std::printf("  DIFFERS: %s\n", k.c_str()), ++differ;
    }
    for (auto it = ref.lower_bound(name + "/"); it != ref.end() && it->first.rfind(name + "/", 0) == 0; ++it)
        if (!got.count(it->first)) std::printf("  DIFFERS: %s not written\n", it->first.c_str()), ++differ;
}

// Growth of a family: the least-squares slope of log seconds over log KPEs
// across its sizes, and the local slope between its two largest sizes, for
// the whole run's processor seconds and for the routing's share of them (the
// processor seconds times the routing passes' part of the wall time).
void print_growth(const std::string& family, const std::vector<Figures>& runs) {
    std::vector<const Figures*> ok;
    for (const Figures& f : runs)
        if (f.exit_code == 0 && f.kpes > 0 && f.cpu > 0) ok.push_back(&f);
    if (ok.size() < 2) return;
    auto route_cpu = [](const Figures& f) { return f.wall > 0 ? f.cpu * std::min(1.0, f.route_seconds / f.wall) : 0.0; };
    auto fit = [&](auto value) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double n = static_cast<double>(ok.size());
        for (const Figures* f : ok) {
            const double x = std::log(static_cast<double>(f->kpes)), y = std::log(std::max(1e-3, value(*f)));
            sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        const double d = n * sxx - sx * sx;
        return d > 0 ? (n * sxy - sx * sy) / d : 0.0;
    };
    auto local = [&](auto value) {
        const Figures& a = *ok[ok.size() - 2];
        const Figures& b = *ok.back();
        const double dx = std::log(static_cast<double>(b.kpes) / static_cast<double>(a.kpes));
        return dx != 0 ? std::log(std::max(1e-3, value(b)) / std::max(1e-3, value(a))) / dx : 0.0;
    };
    auto whole = [](const Figures& f) { return f.cpu; };
    std::printf("%-10s growth over %zu sizes (%ld..%ld KPEs): cpu KPEs^%.2f (last step %ld->%ld: %.2f), "
                "routing cpu KPEs^%.2f (last step %.2f)\n",
                family.c_str(), ok.size(), ok.front()->kpes, ok.back()->kpes, fit(whole), ok[ok.size() - 2]->kpes,
                ok.back()->kpes, local(whole), fit(route_cpu), local(route_cpu));
    std::fflush(stdout);
}

void print_header() {
    std::printf("%-10s %6s %6s %6s %8s %9s %7s %7s %9s %9s %8s %5s\n", "family", "size", "KPEs", "passes", "ripups",
                "route s", "repairs", "r.pass", "wall s", "cpu s", "peak MB", "exit");
}

void print_row(const std::string& family, const std::string& size, const Figures& f) {
    std::printf("%-10s %6s %6ld %6d %8ld %9.2f %7d %7d %9.2f %9.2f %8.1f %5d\n", family.c_str(), size.c_str(), f.kpes,
                f.passes, f.ripups, f.route_seconds, f.repair_calls, f.repair_passes, f.wall, f.cpu,
                static_cast<double>(f.peak_kb) / 1024.0, f.exit_code);
    if (f.placed_again) std::printf("  placed again without compaction: routing figures of the second run\n");
    if (!f.stop.empty()) std::printf("  %s\n", f.stop.c_str());
    std::fflush(stdout);
}

// Every design of tests/designs through both Yosys flows, the Xilinx flow's
// netlist in both library modes, under the option sets that change what is
// built; a design Yosys refuses in a flow is left out of that flow.
void run_wide_corpus(const Options& o, const std::map<std::string, std::string>& ref, std::string& written,
                     int& differ, int& failed) {
    struct Variant {
        const char* name;
        std::vector<std::string> options;
    };
    const std::vector<Variant> variants = {{"default", {}},       {"s", {"-s"}},         {"sp", {"+sp"}},
                                           {"cCP", {"-cCP"}},     {"A2", {"-A", "2"}},   {"A4", {"-A", "4"}},
                                           {"d", {"+d"}}};
    std::vector<std::string> designs;
    for (const auto& e : fs::directory_iterator(TestSupport::corpus_dir())) {
        const std::string stem = e.path().stem().string();
        if (e.path().extension() != ".v" || stem.rfind("generic_cells", 0) == 0 || stem == "xilinx_bram_sim") continue;
        if (!o.designs.empty() && std::find(o.designs.begin(), o.designs.end(), stem) == o.designs.end()) continue;
        designs.push_back(stem);
    }
    std::sort(designs.begin(), designs.end());
    for (const auto& d : designs) {
        for (const bool xilinx : {true, false}) {
            const std::string work = o.dir + "/wide_" + d + (xilinx ? "_x" : "_g");
            fs::create_directories(work);
            const TestSupport::FlowResult flow = xilinx ? TestSupport::xilinx_flow(TestSupport::corpus_design(d), d, work)
                                                        : TestSupport::generic_flow(TestSupport::corpus_design(d), d, work);
            if (!flow.ok) {
                std::printf("%s: Yosys refused it, left out\n", work.c_str());
                continue;
            }
            const std::vector<std::pair<std::string, std::vector<std::string>>> libs =
                xilinx ? std::vector<std::pair<std::string, std::vector<std::string>>>{{"_xv", {"-lib", "xvivado"}},
                                                                                      {"_xa", {"-lib", "auto"}}}
                       : std::vector<std::pair<std::string, std::vector<std::string>>>{{"_g", {}}};
            for (const auto& [suffix, lib] : libs)
                for (const auto& v : variants) {
                    std::vector<std::string> opts = lib;
                    opts.insert(opts.end(), v.options.begin(), v.options.end());
                    const Figures f = run_one(o, work, flow.netlist, d, opts);
                    print_row(d + suffix, v.name, f);
                    note_digests(d + suffix + "/" + v.name, f, written, ref, differ);
                    if (f.exit_code == 124) ++failed;
                }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--family") o.family = next();
        else if (a == "--runs") o.runs = std::max(1, std::atoi(next().c_str()));
        else if (a == "--dir") o.dir = next();
        else if (a == "--tarnu") o.tarnu = next();
        else if (a == "--timeout") o.timeout = std::atoi(next().c_str());
        else if (a == "--write-digests") o.write_digests = next();
        else if (a == "--digests") o.digests = next();
        else if (a == "--corpus") o.corpus = true;
        else if (a == "--wide") o.wide = true;
        else if (a == "--designs") {
            std::istringstream list(next());
            for (std::string d; std::getline(list, d, ',');)
                if (!d.empty()) o.designs.push_back(d);
        }
        else if (a == "--direct") o.direct = true;
        else if (a == "--option") o.options.push_back(next());
        else if (!a.empty() && a[0] >= '0' && a[0] <= '9') o.sizes.push_back(std::atoi(a.c_str()));
        else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (o.sizes.empty()) o.sizes = {1000, 2000, 4000, 8000, 15000};
    if (o.tarnu.empty()) o.tarnu = TestSupport::tarnu_binary();
    o.tarnu = fs::absolute(o.tarnu).string();
    if (TestSupport::yosys_program().empty()) {
        std::fprintf(stderr, "yosys is not installed\n");
        return 1;
    }
    fs::create_directories(o.dir);
    const auto ref = o.digests.empty() ? std::map<std::string, std::string>{} : read_digest_file(o.digests);
    if (!o.digests.empty() && ref.empty()) {
        std::fprintf(stderr, "no digests in %s\n", o.digests.c_str());
        return 1;
    }
    std::string written;
    int differ = 0, failed = 0;
    print_header();

    if (o.corpus && o.wide) {
        run_wide_corpus(o, ref, written, differ, failed);
    } else if (o.corpus) {
        struct Variant {
            const char* name;
            std::vector<std::string> options;
        };
        const std::vector<Variant> variants = {{"default", {}}, {"s", {"-s"}}, {"sp", {"+sp"}}, {"cCP", {"-cCP"}}};
        // the corpus test's designs: the generic flow's, and the block RAM ones through the vendor flow only
        std::vector<std::string> designs = TestSupport::generic_flow_designs();
        designs.push_back("bram_delay");
        designs.push_back("bram_rom");
        const auto& generic = TestSupport::generic_flow_designs();
        for (const auto& d : designs) {
            for (const bool xilinx : {true, false}) {
                if (!xilinx && std::find(generic.begin(), generic.end(), d) == generic.end()) continue;
                const std::string work = o.dir + "/corpus_" + d + (xilinx ? "_x" : "_g");
                fs::create_directories(work);
                const TestSupport::FlowResult flow = xilinx ? TestSupport::xilinx_flow(TestSupport::corpus_design(d), d, work)
                                                            : TestSupport::generic_flow(TestSupport::corpus_design(d), d, work);
                if (!flow.ok) {
                    std::printf("%s: Yosys failed\n", work.c_str());
                    ++failed;
                    continue;
                }
                for (const auto& v : variants) {
                    std::vector<std::string> opts = v.options;
                    if (xilinx) opts.insert(opts.begin(), {"-lib", "auto"});
                    const Figures f = run_one(o, work, flow.netlist, d, opts);
                    const std::string name = d + (xilinx ? "_x" : "_g") + "/" + v.name;
                    print_row(d + (xilinx ? "_x" : "_g"), v.name, f);
                    note_digests(name, f, written, ref, differ);
                }
            }
        }
    } else if (o.direct) {
        // the import benchmark's netlists, written like the vendor flow's without Yosys; sizes in KPEs
        for (const TestSupport::Family fam : TestSupport::all_families()) {
            const std::string name = TestSupport::family_name(fam);
            if (!o.family.empty() && o.family != name) continue;
            std::vector<Figures> runs;
            for (const int size : o.sizes) {
                const std::string work = o.dir + "/direct_" + name + "_" + std::to_string(size);
                fs::create_directories(work);
                const std::string netlist = work + "/" + name + ".v";
                std::ofstream(netlist) << TestSupport::family_netlist(fam, static_cast<int>(size * direct_cells_per_kpe(fam)));
                const Figures f = run_one(o, work, netlist, name, {"-lib", "auto"});
                print_row("d_" + name, std::to_string(size), f);
                note_digests("direct_" + name + "_" + std::to_string(size), f, written, ref, differ);
                runs.push_back(f);
            }
            print_growth("d_" + name, runs);
        }
    } else {
        for (const auto& fam : families()) {
            if (!o.family.empty() && o.family != fam.name) continue;
            std::vector<Figures> runs;
            for (const int size : o.sizes) {
                const int units = std::max(1, static_cast<int>(size / fam.kpes_per_unit + 0.5));
                const std::string work = o.dir + "/" + fam.name + "_" + std::to_string(size);
                fs::create_directories(work);
                const std::string rtl = work + "/" + fam.name + "_rtl.v";
                std::ofstream(rtl) << fam.rtl(units);
                const TestSupport::FlowResult flow = TestSupport::xilinx_flow(rtl, fam.name, work);
                if (!flow.ok) {
                    std::printf("%s %d: Yosys failed\n", fam.name, size);
                    ++failed;
                    continue;
                }
                const Figures f = run_one(o, work, flow.netlist, fam.name, {"-lib", "auto"});
                print_row(fam.name, std::to_string(size), f);
                note_digests(std::string(fam.name) + "_" + std::to_string(size), f, written, ref, differ);
                runs.push_back(f);
            }
            print_growth(fam.name, runs);
        }
    }
    if (!o.write_digests.empty()) std::ofstream(o.write_digests) << written;
    if (!o.digests.empty()) std::printf("%d files differ from %s\n", differ, o.digests.c_str());
    return differ > 0 || failed > 0 ? 1 : 0;
}
