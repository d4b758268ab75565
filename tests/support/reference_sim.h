// Reference simulation of a Verilog design with Icarus Verilog, cycle by
// cycle on seeded random input vectors, and the text files that carry the
// vectors (stimulus) and the sampled outputs (response) to other tests.
//
// Cycle protocol. A run has n cycles, numbered 0 .. n-1. The clock input
// (normally `clk`) is not part of the vectors; it is 0 when cycle 0 starts.
// Each cycle k, in this order:
//   1. with the clock low, all inputs of stimulus line k are applied at once;
//   2. the design settles (combinational logic and open latches);
//   3. all outputs are sampled: response line k;
//   4. the clock rises (the edge of cycle k), the design settles;
//   5. the clock falls, the design settles.
// Inputs never change together with a clock edge. A design without the clock
// input skips steps 4 and 5.
//
// Phases. With p > 1 phases a cycle applies p input vectors, each followed
// by a sample: phase 0 with the clock low before the rising edge, phases
// 1 .. p/2 while the clock is high, the rest after the falling edge. A gated
// clock, an enable read as a clock or a latch open at the wrong level then
// shows. Stimulus and response hold p lines per cycle (line cycle * p + phase).
// With reset pulses the reset is also raised for single phases after the
// reset cycles, so asynchronous set and reset act between edges. The reset input, when the design has one, is
// held at its active level in cycles 0 .. reset_cycles-1 and inactive after
// that; all other inputs are random bits. In the testbench a cycle takes 10
// time units: inputs at 1, sampling at 5, rising edge at 6, falling edge at 8.
//
// Fills. A design that reads memory it has not written answers x, which
// proves nothing: a fill writes first. For its cycles, right after the reset
// cycles, an input counts up (a RAM's address), other inputs stand at given
// values (its write enable), the reset stays inactive and the rest is random;
// the counter and the held inputs keep their values through all phases of a
// cycle. Several fills run side by side (both ports of a RAM). The reset and
// fill cycles are the set-up: defined_share leaves their samples out.
//
// Stimulus file (text, lines end in '\n'; a line beginning with '#' is a
// comment, also in the value block):
//   tarnu-stimulus 1
//   top <module>
//   clock <name>                       ("clock -" when the design has none)
//   reset <name> <active level 0|1> <cycles>   (optional)
//   setup <cycles>                     (optional: reset and fill cycles)
//   phases <p>                         (optional, default 1)
//   input <name>                       (scalar port)
//   input <name> <left> <right>        (vector port [left:right])
//   ... one input line per port, in column order; the clock is not listed
//   cycles <n>
//   then n * p value lines, one per phase: the ports' values in column order,
//   separated by one blank; each value is a string of 0/1, one character per
//   bit from the left index to the right index (MSB first for [7:0]).
//
// Response file, same rules:
//   tarnu-response 1
//   top <module>
//   output <name> [<left> <right>]     one line per output port, in column order
//   cycles <n>
//   then n value lines as above (one per sample: n is cycles * phases), each
//   bit 0, 1 or x. An x means the reference
//   does not know the value there (uninitialised memory, a register before
//   its reset, a latch never opened): a netlist may show anything at that bit.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

enum class PortDir { Input, Output, Inout };

struct Port {
    std::string name;
    PortDir dir = PortDir::Input;
    int left = -1;   // -1 for a scalar port
    int right = -1;
    bool is_vector() const { return left >= 0; }
    int width() const { return left < 0 ? 1 : (left >= right ? left - right + 1 : right - left + 1); }
};

struct ModulePorts {
    std::string top;
    std::vector<Port> ports;  // in declaration order
};

// Reads the ports of module top from Verilog source text: ANSI headers
// (input [7:0] a, ...) and port lists with separate declarations, as Yosys
// writes them. Ranges must be integer constants. False with a message in
// error when the module or a port cannot be read.
bool parse_module_ports(const std::string& text, const std::string& top, ModulePorts& out,
                        std::string& error);
bool read_module_ports(const std::string& path, const std::string& top, ModulePorts& out,
                       std::string& error);

// splitmix64: a small seeded generator, the same sequence on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    bool bit() { return (next() >> 63) != 0; }

private:
    std::uint64_t state_;
};

// A seed of its own for every design name (FNV-1a of the name).
std::uint64_t name_seed(const std::string& name);

struct Stimulus {
    std::string top;
    std::string clock;           // "" when the design has no clock input
    std::string reset;           // "" when none
    int reset_active = 1;
    int reset_cycles = 0;
    int phases = 1;              // input vectors per cycle
    int setup_cycles = 0;        // reset and fill cycles at the start
    std::vector<Port> inputs;    // columns; the clock is not among them
    std::vector<std::vector<std::string>> values;  // [cycle * phases + phase][column], bits left index first
};

struct Response {
    std::string top;
    std::vector<Port> outputs;
    std::vector<std::vector<std::string>> values;  // [sample][column], 0/1/x
    int phases = 1;  // samples per cycle (not in the file: set by simulate from the stimulus)
};

// A fill (see Fills above): `counter` takes start, start + 1, ... (wrapping
// at its width) for `cycles` cycles, each held input its value; a fill
// without a counter only holds (a delay line's write enable).
struct Fill {
    std::string counter;
    std::uint64_t start = 0;
    int cycles = 0;
    std::vector<std::pair<std::string, std::uint64_t>> held;
};

struct StimulusOptions {
    int cycles = 64;  // after the fills
    std::uint64_t seed = 1;
    int reset_cycles = 2;
    std::string clock = "clk";  // used when the design has an input of this name
    std::string reset;          // "" = the input called rst, reset, rst_n, rstn, reset_n or resetn
    int phases = 1;             // input vectors per cycle (see Phases above)
    bool reset_pulses = false;  // raise the reset for single phases after the reset cycles
    int reset_pulse_every = 16;  // a pulse in about one phase of this many
    // With n > 0, in about one phase of n each vector input takes all zeros
    // or all ones (half each), so wide gates and saturating logic see their
    // corners; 0: plain random bits.
    int corners = 0;
    std::vector<Fill> fills;    // side by side, after the reset cycles
};

// Random vectors for the inputs of ports (all but the clock), with the fills
// after the reset cycles. The reset's active level is 0 for names ending in
// "n" (rst_n, rstn, resetn ...), else 1. Throws std::invalid_argument when a
// named reset, a fill's counter or held input does not exist or the design
// has inout ports.
Stimulus make_stimulus(const ModulePorts& ports, const StimulusOptions& options);

std::string format_stimulus(const Stimulus& s);
bool parse_stimulus(const std::string& text, Stimulus& s, std::string& error);
std::string format_response(const Response& r);
bool parse_response(const std::string& text, Response& r, std::string& error);

struct SimResult {
    bool ok = false;
    bool tool_missing = false;  // iverilog or vvp not installed
    std::string log;            // what the tools printed, or why the run failed
    Response response;
};

// A timed run: the testbench is in picoseconds, annotates an SDF file onto the
// design and drives one cycle per period: inputs at the start (clock low),
// sampling 1 ps before the rising edge at half the period, falling edge at
// three quarters. Inputs thus change half a period after an edge.
struct SimTiming {
    long long period_ps = 0;               // 0: the untimed protocol above
    std::string sdf;                       // annotated onto the design instance
    std::vector<std::string> compile_flags;  // e.g. -gspecify
    bool ns_unit = false;  // the testbench in `timescale 1ns/1ps, its delays in ns with 3 decimals
};

// Simulates module ports.top from the source files (the design, and for a
// netlist the cell models, e.g. xilinx_cell_models()) on the stimulus, in
// work_dir, which receives the testbench, the compiled model and the files
// stimulus.txt and response.txt.
SimResult simulate(const std::vector<std::string>& sources, const ModulePorts& ports,
                   const Stimulus& stimulus, const std::string& work_dir, const SimTiming& timing = {});

// The testbench simulate() writes for an untimed run: a cached response
// depends on its text.
std::string cycle_testbench(const ModulePorts& ports, const Stimulus& stimulus);

// simulate() untimed, with the response kept in the build cache
// (build_cache.h) under the sources' texts, the testbench and the tools, so
// that every later process simulating the same sources on the same stimulus
// reads it instead. Sources that read other files are simulated each time.
SimResult simulate_cached(const std::vector<std::string>& sources, const ModulePorts& ports,
                          const Stimulus& stimulus, const std::string& work_dir);

// A response kept in cache entry folder `entry` (the caller holds its lock):
// read_kept_response is false when there is none or it does not fit the
// stimulus; keep_response stores one whole or not at all.
bool read_kept_response(const std::string& entry, const Stimulus& stimulus, Response& out);
void keep_response(const std::string& entry, const Response& response);

// Simulation models of the Xilinx cells that synth_xilinx uses: Yosys's own
// models (copied into dir without its timing-only RAMB18E1 and RAMB36E1) and
// the block RAM models of tests/designs/xilinx_bram_sim.v. Empty when Yosys's
// models are not installed.
std::vector<std::string> xilinx_cell_models(const std::string& dir);

// Simulation models of the generic cells that the generic flow produces.
std::vector<std::string> generic_cell_models();

// Differences of got from the reference ref, at most max_reported lines of
// text ("cycle 12 output q: expected 0101, got 0111"; with phases, "cycle 4
// phase 1 output q: ..."). Bits that are x in ref are not compared. A
// different port list or cycle count is one difference.
std::vector<std::string> compare_responses(const Response& ref, const Response& got,
                                           std::size_t max_reported = 10);

// Number of samples in which some output of got differs from ref (as above).
std::size_t count_differences(const Response& ref, const Response& got);

// Number of bits in r that are 0 or 1, per output column.
std::vector<std::size_t> defined_bits(const Response& r);

// How well a reference response can prove anything: per output column the
// share of its bits that are 0 or 1 in the samples after the set-up cycles,
// and the output bits never seen at 0 or never at 1 in the whole response
// ("q[3] never 1").
struct Definedness {
    std::vector<double> share;  // per output column
    double overall = 0;         // all output bits together
    std::vector<std::string> stuck;
};
Definedness definedness(const Response& r, int setup_cycles);

// r without the output columns named in ports.
Response without_outputs(const Response& r, const std::set<std::string>& ports);

}  // namespace TestSupport
