// Cycle-based evaluation of an internal netlist, so that tests can prove a
// converted design equivalent to its source.
//
// A netlist is taken either from its files (<stem>.net and <stem>.id, loaded
// with the program's own loader and the generic library, as the driver does)
// or from a store in memory. Every component is identified by its cell type
// name and its pins by the library's pin order; what the cell computes comes
// from the table cell_table(). Values are two-valued; the outputs of a
// disabled tristate buffer float ('z'), and a cell that reads a floating value
// stops the evaluation with an error.
//
// Timing follows the cycle protocol of reference_sim.h: combinational cells
// are evaluated in topological order, latches and the asynchronous set and
// reset of flip-flops to a fixed point, and a flip-flop takes its data when its
// clock input shows its active edge after the netlist has settled (so derived
// clocks work too). Flip-flops and latches start at 0; a netlist loaded from
// files whose parameter file (<stem>.refparam) gives a flip-flop or latch the
// .INIT 1'h1 (or 1'b1) starts that one at 1 (an x starts at 0).
//
// Blocks without a model (the generic block RAM and FIFO) are opaque: they
// take any input, their outputs read 0, and the output ports that depend on
// them are listed by opaque_dependent_outputs(), so a test compares the rest
// and checks the blocks' connections through blocks().
//
// Mapped lines (the mapper's output) are evaluated from the store and the
// element records (build() with element facts), by the KPE model below.
// These rules are the reference that every later model of the fabric cell
// (netlist writers, configuration decoder) must match.
//
// KPE model. A line whose type word has bits 31 and 30 set is one KPE
// element: kinds c1 (bits 0-5), s1 (6-11), output mode (12-15), c2 (16-21),
// s2 (22-27), bit 29 "both input groups".
//   Inputs. 1-8 feed the LUT tree; 9 clock or latch gate, 10 enable, 11
//   set/reset. A reference reads its driver's output, inverted when bit 31
//   is set; 16 reads 0, 0x80000010 reads 1, 0 (open) is unknown: an output
//   that depends on an unknown LUT input is an error.
//   LUT word. Seven LUT2 tables (nibbles 0-27): L00 on inputs 1-2, L01 3-4,
//   L02 5-6, L03 7-8, L10 on (L00, L01), L11 on (L02, L03), L20 on (L10,
//   L11). In a table, bit a + 2b holds f(a, b), a being the odd input (or the
//   L*0 node). The word is built as the configuration generator builds it:
//   no comb kind at all gives 0xFFFF; c1 ORs its kind's tables (the model's
//   own copy of KPE_conf bits 0-27) or, for L2T4, the element's
//   comb_LUT_value with L20 = 0xC, for L2T5 comb_LUT_value (plus L00 = L10 =
//   0xA, "pass the first input", when c2 is 0); c2 replaces L00, L01 and L10
//   by its kind's tables and forces L20 to 0xC (pass L11) except under an
//   L2T5, whose L20 stays; c2 = L2T4 ORs comb_LUT_value beside no kind or
//   an L2T4 and beside another kind (not L2T5) replaces L00, L01 and L10
//   by its own tables; without c2 and
//   without bit 29 L20 is 0xC. inv_LUT_out bit 0 inverts L20, bit 1 (with a
//   c2) inverts L10; with both c1 and c2 (c1 not L2T5) L20 ends 0xC, or 0x3
//   with inv_LUT_out bit 0.
//   So at the end of mapping half-1 logic of a one-half element is on inputs
//   5-8 (the group swap has put it there) and half 2 on inputs 1-4.
//   Outputs. OUT1 (output 1) = L20, OUT2 (output 2) = L10. The multiplexer
//   kinds MX2a/MX4a take data from inputs 1-4 and select with L02 (bit 0)
//   and L03 (bit 1); MX2b/MX4b take data from inputs 5-8 and select with
//   L00 and L01; OUT1 = the selected data input, inverted by inv_LUT_out
//   bit 0. A register behind it as the second output reads OUT1.
//   Registers. Half h with a sequential kind drives output h from its
//   register; its data is the half's LUT output (OUT1 or OUT2) when the half
//   has a comb kind, else input 1 (half 1) or the first connected input of
//   1-8 (half 2). D: rising edge of input 9 (an inverted reference: falling),
//   10 enable (active high), 11 reset (active low). DRS: 10 set, 11 reset,
//   no enable. DST: 10 enable, 11 set. L: open while 9 is 1 and 10 is 1, 11
//   reset. LRS: open while 9 is 1, 10 set, 11 reset. Set and reset are
//   asynchronous, reset before set; an open control is inactive (an open
//   enable enables). FF_init 17 starts the register at 1, anything else at 0.
//   Direct outputs. Output 9 (RAM_O1) carries output 1, output 10 (RAM_O2)
//   output 2. Inputs 12-19 tied to constant 0 and outputs 3-8 without a
//   load are unused.
//   Block interface. Sequential kind 31 in half 1 (32 in half 2) passes
//   input 18 (19), a block output, to output 1 (2) with its inversion; a
//   comb kind in that half then drives output 9 (10) alone, the block
//   input (the interface into a block is kind 2 with its driver on input 5
//   or 1 and the other LUT inputs tied to 1).
//   Registers merged behind a LUT. A register in the same half as the LUT
//   takes the half's LUT output; a register in half 2 with bit 29 and no
//   comb kind 2 (the second-output form) takes OUT1, which also stays on
//   output 1.
//   Carry unit. CI is input 13, the carry out is output 4 (COUTY1), read
//   only by input 13 of the next chain element. Per chain kind, with the
//   LUT nodes as above (inv_LUT_out bit 0 inverts OUT1 of these kinds after
//   the carry unit, not L20):
//     ADDF, ADDFx, CY, CYx, C_CAT: P = L20; OUT1 = P xor CI (the sum);
//       CO = CI when P is 1, else L00 or L11 (the operand: with P = 0 both
//       operands are equal, and a multiplexer absorbed on inputs 5/6 puts
//       its select-1 term on L11); output 2 carries CO (the carry sinks
//       that leave the chain) unless a register sits there.
//     C_MUX: CO = CI when L11 is 1, else L00; OUT1 = L20 xor CI (L20 is 0:
//       the carry passed on for sinks outside the chain).
//     C_MUXOR: CO = CI when L03 is 0, else not L00; OUT1 = not (L20 xor CI).
//     Route1: OUT1 = L20 xor CI; CO = CI. C_XOR: OUT1 = L20 xor CI; CO as
//       an adder's (CI when L20 is 1, else L00 or L11).
//     C_OR: CO = CI when L10 (inputs 1-4 all 0) is 1, else 1: the running
//       OR of a wide gate, input 1 OR CI; OUT1 and output 2 carry CO.
//     ADDF2, ADDF2x, CY2, CY2x (c2 the same kind): two adder bits, the lower
//       on inputs 5-8, the upper on 1-4. Lower: P = L11, CM = CI when P is
//       1, else L02; OUT1 = P xor CI. Upper: P = L10; OUT2 = P xor CM; CO =
//       CM when P is 1, else L00. inv_LUT_out bit 0 inverts OUT1, bit 1
//       OUT2; a register in half 2 takes OUT2.
//   A register without LUT kind in half 1 beside a used half 2 (a second
//   register or a LUT) takes its data from input 5; half 2's takes the first
//   connected input of 1-8.
//   Bridge. A line whose word is sequential kind 26 (Bridge) in half 2 and
//   nothing else passes its one connected data input (1-8), with the
//   connection's inversion, to output 2; output 1 carries nothing. Another
//   kind beside it, a second connected input or a load on output 1 is an
//   error.
//   A C_0_1 element (sequential kind 24 in half 1) drives output 4 (and
//   output 1) with the constant on input 11. Any other element with a carry
//   out (ElementFacts::cout = 1 or 2) drives output 4 with output cout.
//   A product register of a multiplier array (route member 35) takes the
//   product over the X chain: with member 46 and input 15 (PINX) connected,
//   half 1's LUT output is ANDed with input 15; with member 45 and input 12
//   (CINX), half 2's with input 12 (its former product input carries 1).
//   Propagate line. Output mode O_OR (6) drives output 7 with input 16 OR
//   OUT1 (the LUT output, before a register), O_OR2 (7) with input 16 OR
//   OUT2 (for a single adder bit: its carry); input 16 open or tied to 0
//   reads 0 (the first member of a propagate line). Output 7 may feed input
//   16 of the next member and, on the last member, the OR's own sinks.
//   Mixed OR chains (a driver folded in an element's place): a C_OR
//   element reads input 16 beside its carry input (running OR = inputs 1-4
//   OR CI OR input 16) and drives output 7 with the same value as output 4;
//   a C_0_1 start drives output 7 with its constant too; an element with
//   output mode O_0 (1) or O_1 (2) and no kinds drives output 7 with 0 / 1;
//   an element with only the sequential kind POUT1 (29) drives output 1
//   with input 16 (the end of a propagate line).
//   Forms of a folded element's function in its driver: comb kind B Route2
//   (28) beside a comb kind: OUT2 = OUT1 xor input 16 (the sum of a C_XOR
//   element whose carry came on the propagate line); C_XOR with comb kind B
//   OR and route bit 32: OUT2 = OUT1 xor CI (the sum the Route1 element
//   behind it gave) in place of the carry; C_CAT (26), the junction a
//   C_MUXOR becomes, computes its own tables (AND pairs, L11 and L20
//   passing L03: with a C_MUXOR's inputs the same carry), and with output
//   mode O_MUX (5) output 7 = input 16 AND OUT1 (a junction multiplexer on
//   the propagate line).
//   Clock and enable over the carry lines. With route bit 22 (23) the
//   register's clock (input 10's role) comes on input 14 (17) instead of 9
//   (10), which must then be open; route bits 8 and 9 (10 and 11) must both
//   be set exactly when that reference is inverted. The intake (route bit 48)
//   drives output 3 with OUT1, with bit 51 also output 6 with OUT2. A
//   route-through KPE (comb kind 30 alone) has no logic: its inputs tied to
//   0, nothing reads it.
//   Not modelled (an error): other output modes, inputs 12-19 other than
//   those named here, other kinds than those named here.
// Mapped IO buffers (bit 30 alone) are the generic cell of bits 16-28 with
// the tristate enable active high (the mapper inverts the CKB pin).
// IO_SEL (primitive code 26): IN1_O passes GPIO_IN (input 9), GPIO_OUT
// OUT2_I (6), GPIO_EN OUT4_I (8), each through a D flip-flop (start value 0)
// when its path holds a register (IoSelFacts); the register clock is read
// without the connection's inversion bit, the cell's code inverts it. With
// an absorbed IDDR, IN1_O and IN2_O are its Q0 and Q1 (data GPIO_IN); with an
// absorbed ODDR, GPIO_OUT is its Q with D0 on OUT2_I (6), D1 on OUT4_I (8),
// the DDR select on DDR_I (11), and GPIO_EN passes OUT3_I (7) when the pin
// record says the enable moved there. DDR inversion codes: IDDR 2 plain, 1
// inverted; ODDR 1 plain, 2 inverted.
// DDR registers (the generic cells IDDR and ODDR, and the same in an IO_SEL):
// IDDR: Q0 takes D at the rising clock edge, Q1 at the falling edge. ODDR:
// D0 and D1 are both taken at the rising edge; with DDR at 1, Q shows the D0
// word while the clock is high and the D1 word while it is low, with DDR at 0
// Q is the D0 word alone (single data rate). All start at 0.
// Primitive-table lines of the hard blocks: FPGA_RAM and FPGA_FIFO are
// opaque, BUFG a buffer. GLBOUT output g (and g + 4) passes the input that
// the multiplexer select of clock g in its word names (a clock without its
// used bit drives nothing); CLKIN output g passes input (byte g - 1 of its
// word) + 1. The connection elements of the clock network are KPE lines.
//
// Extending it: a cell whose function exists already is one row of
// cell_table() (name, function, pins by role as the library names them). A new
// kind of function is a CellFn value, the roles it reads, and its case in the
// evaluation in netlist_eval.cpp. Lines of the primitive table (negative type
// words) are evaluated as the generic cells they stand for (primitive_cells()
// in netlist_eval.cpp); a new KPE kind is a row of the model's table of LUT
// words (kpe_lut_tables()) or a case of add_kpe().
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "netlist/caeconst.h"
#include "support/reference_sim.h"

namespace TestSupport {

enum class CellFn : uint8_t {
    Constant,   // out: low, high
    Buffer,     // in: A;  out: Y, and optionally its complement (differential)
    Gate,       // in: every input (see CellDef::wide); out: Y
    Mux2,       // in: S, value for S = 1, value for S = 0;  out: Y
    Mux4,       // in: S0, S1, D0, D1, D2, D3 (D0 for S1 S0 = 00 ... D3 for 11);  out: Y
    FullAdder,  // in: A, B, CI;  out: CO, S
    AndCarry,   // in: A, B, CI;  out: CO = A and B and CI, S = (A and B) xor CI
    CarryMux,   // in: A, B, CI;  out: CO = CI when B is 1, else A;  S = B xor CI
    Carry4,     // in: CI, CYINIT, DI0..DI3, S0..S3;  out: CO0..CO3, O0..O3
    Tristate,   // in: A, enable (active low);  out: O and optionally its complement
    Bidir,      // in: A, enable (active low), pad;  out: Y (from the pad), O, optional complement of O
    FlipFlop,   // in: D (or J), CK, RB, SB, EN, K;  out: Q, QB
    Latch,      // in: D, G, RB, SB, EN;  out: Q, QB
    Multiplier, // in: A[99..0], B[99..0] (open bits read 0);  out: P[199..0] = A * B mod 2^200
    MultArray,  // in: the A bits, then the B bits, least significant first;  out: per product bit two slots
    Opaque,     // in: any;  out: every output of the row, reading 0
    KpeLut,     // the LUT tree of a KPE line (model above): in: inputs 1-8;  out: OUT1, OUT2
    DdrIn,      // in: D, CLK;  out: Q0 (D at the rising edge), Q1 (D at the falling edge)
    DdrOut,     // in: D0, D1, CLK, DDR;  out: Q (see the DDR model above)
};

enum class GateOp : uint8_t { And, Or, Xor };

// Role positions of FlipFlop and Latch inputs. RB and SB are active low, reset
// before set, both asynchronous; EN is active high; a missing pin is inactive
// (RB, SB, K) or always enabled (EN). With K present the flip-flop is a JK:
// Q+ = J when Q is 0, not K when Q is 1.
enum SeqRole : int { seq_data = 0, seq_clock = 1, seq_reset = 2, seq_set = 3, seq_enable = 4, seq_k = 5 };

// One cell type. Pins are named as in the cell's library row (generic library,
// column 0, buses split into NAME[i]); "#k" names input k of the line, for the
// pad inputs that the loader adds to bidirectional buffers; "" = no such pin.
struct CellDef {
    std::string name;  // letter case ignored
    CellFn fn = CellFn::Buffer;
    GateOp op = GateOp::And;
    bool invert = false;   // inverted output (NAND, NOR, XNOR, inverter, DSN)
    bool wide = false;     // gate of any input count: all inputs of the line, trailing open ones absent
    bool falling = false;  // flip-flop: clocked on the falling edge; latch: open while G is low
    std::vector<std::string> in;
    std::vector<std::string> out;
    std::vector<std::string> ignored;  // inputs that may be connected but take no part
};

const std::vector<CellDef>& cell_table();

// What an IO_SEL element (an IO cell's registers) does, from its pin record:
// a path value of 3 holds a register; a clock source 0..3 is input 1..4
// (a global clock), 12 input 5 (a forwarded fabric clock); a flip-flop's
// inversion code 3 clocks on the falling edge. An input register whose two
// clock fields are 0 while the output path holds a register shares the
// output register's clock.
struct IoSelFacts {
    bool present = false;
    int32_t FF_in_path = 0, FF_out_path = 0;
    int32_t clk_in_source = 0, clk_out_source = 0, clk_in_inv = 0, clk_out_inv = 0;
    bool iddr = false, oddr = false;
    int32_t en_OUT_from = 0;  // 3: an ODDR pin's output enable on OUT3_I
};

// What the evaluator reads of a line's element record (mapped lines).
struct ElementFacts {
    uint64_t comb_LUT_value = 0;
    int32_t inv_LUT_out = 0;
    int32_t FF_init = 0;
    int32_t cout = 0;  // the output (1 or 2) a non-chain element drives its carry out from
    uint64_t route = 0;
    IoSelFacts io_sel;
};
using ElementRecords = std::vector<ElementFacts>;  // indexed by line

// A multiplier array of the mapper (its record in the chip model's mults).
// The array is one two's-complement multiplier: operand bit 2i is OUT1 and
// bit 2i + 1 OUT2 of edge element i (evaluated as KPE elements, so logic
// absorbed into them counts), the top bit delivered being the sign; product
// bit 2i leaves product element i on output 1 (and output 6), bit 2i + 1 on
// output 2 (and output 3). The other members (the array's interior) are not
// evaluated; their outputs are read by nothing else.
struct MultArrayFacts {
    std::vector<int32_t> members;  // every element line of the array's rows
    std::vector<int32_t> a_edge;   // row 1, positions 6 .. a
    std::vector<int32_t> b_edge;   // position 1 of rows 2 .. b
    std::vector<int32_t> product;  // columns 6 .. a + b - 2
    // Edge outputs (line * 512 + output) that the array reads inverted: the
    // router inverts some edge outputs together with all their sinks.
    std::set<int64_t> inverted_edge;
};
// The row of that name, or nullptr.
const CellDef* find_cell(const std::string& name);

class NetlistEval {
public:
    // Loads <stem>.net and <stem>.id. False with the reasons in error when the
    // files do not load or hold something that cannot be evaluated. The units'
    // state (netlist store cursors, scratch description, message counters) is
    // left as it was.
    bool load(const std::string& stem, std::string& error);
    // From a store of the main run: lines 1..endnetindex, generic cells with
    // their row of the generic library in the type word, or lines of the
    // primitive table (whose flip-flops may carry an enable as input 5);
    // names[s - 1] is the name record of signal id s (the name file's order).
    // Mapped lines need the element records (elements, indexed by line).
    bool build(const Caeconst::Tnetmain& net, int32_t endnetindex, const std::vector<Caeconst::IDkomp>& names,
               std::string& error, const ElementRecords* elements = nullptr,
               const std::vector<MultArrayFacts>* mults = nullptr);

    // Ports by name as the converter writes them: a bus bit is name[i]; an
    // escaped name is matched without its backslash and trailing blank.
    bool has_input(const std::string& name) const { return inputs_.count(port_key(name)) != 0; }
    bool has_output(const std::string& name) const { return outputs_.count(port_key(name)) != 0; }
    std::vector<std::string> input_names() const;
    std::vector<std::string> output_names() const;

    // Flip-flops, latches and inputs to 0, then settle. False on an error.
    bool reset();
    // Sets an input port (not yet settled); false for an unknown name.
    bool set_input(const std::string& name, bool value);
    // Evaluates until nothing changes; false on an error (see error()).
    bool settle();
    // '0' or '1'; 'z' when a disabled tristate drives it; 'x' when the output
    // port is open; '?' for an unknown name.
    char output(const std::string& name) const;
    const std::string& error() const { return error_; }

    // Runs the stimulus by the cycle protocol, phases included, and samples
    // the outputs once per stimulus line (columns as given, bits from the
    // left index). Stimulus inputs without a port in
    // the netlist are skipped and listed in unmapped (when given); an output
    // without a port is an error.
    bool run(const Stimulus& stimulus, const std::vector<Port>& outputs, Response& response, std::string& error,
             std::vector<std::string>* unmapped = nullptr);

    // Components per cell type name, as the netlist names them.
    std::map<std::string, int> cell_counts() const;

    // Sets the start value of the flip-flop or latch on a line (for reset()).
    void set_initial(int32_t line, bool value);

    // The connections of one opaque block: what drives each connected input
    // pin (an input port's name, the type of the driving cell, with the port
    // it buffers for a buffer as in "IBF(din[3])", "0" or "1"; "~" in front
    // for an inverted connection), and its output pins that something reads.
    struct Block {
        int32_t line = 0;
        std::string type;
        std::map<std::string, std::string> inputs;
        std::set<std::string> outputs_read;
    };
    std::vector<Block> blocks(const std::string& type) const;
    // Output ports whose value depends on an opaque block's outputs.
    const std::set<std::string>& opaque_dependent_outputs() const { return opaque_dependent_; }

    // The port name a netlist or stimulus name stands for.
    static std::string port_key(const std::string& name);

private:
    struct In {
        int32_t slot = -1;   // value slot of the driving output
        uint8_t inv = 0;     // inverted connection
        int8_t konst = -1;   // 0 or 1 for a constant
        int32_t input = 0;   // input number on the line (0: role without a pin)
        bool present() const { return slot >= 0 || konst >= 0; }
    };
    struct Cell {
        int32_t line = 0;
        std::string type;  // name as the netlist gives it
        const CellDef* def = nullptr;
        std::vector<In> in;
        std::vector<int32_t> out;  // value slots by output role; -1 where the line has no such output
        uint8_t q = 0;
        uint8_t init = 0;
        uint8_t last_clock = 0;
        std::vector<std::string> in_pins, out_pins;  // opaque blocks: pin names of in and out
        bool enable_high = false;   // tristate buffers after the IO-buffer marking
        uint32_t lut = 0;           // KpeLut: the LUT word
        uint8_t mux = 0;            // KpeLut: 0 none, 1 data on 1-4, 2 data on 5-8
        uint8_t carry = 0;          // KpeLut: the chain kind (carry unit), 0 none
        uint8_t inv1 = 0;           // KpeLut of a chain kind: OUT1 inverted
        std::array<bool, 3> need{};  // KpeLut: OUT1, OUT2, carry out must be known
        size_t a_bits = 0;           // MultArray: number of A inputs
        int8_t x_and1 = -1, x_and2 = -1;  // KpeLut: index in `in` of a product taken over the X chain
        bool sum2 = false;           // KpeLut of a chain kind: OUT2 = OUT1 xor CI instead of the carry
    };

    // Build steps; they report into errors.
    bool resolve(int32_t ref, In& in, std::string& why) const;
    void add_cell(const Caeconst::Tnetline& nl, int32_t line, const std::string& type, const CellDef& def,
                  int32_t row, int32_t enable_input, std::vector<std::string>& errors);
    void add_kpe(const Caeconst::Tnetline& nl, int32_t line, const ElementFacts& facts,
                 std::vector<std::string>& errors, bool array_edge = false);
    // A bridge (sequential kind 26 in half 2, no other kind): output 2 passes
    // its one connected data input.
    void add_bridge(const Caeconst::Tnetline& nl, int32_t line, uint32_t word,
                    const std::function<void(const std::string&)>& bad);
    void add_mult_array(const MultArrayFacts& m, std::vector<std::string>& errors);
    void add_clock_block(const Caeconst::Tnetline& nl, int32_t line, bool glbout, uint64_t word,
                         std::vector<std::string>& errors);
    void add_io_sel(const Caeconst::Tnetline& nl, int32_t line, const IoSelFacts& f, std::vector<std::string>& errors);
    // The DDR registers as flip-flops and multiplexers writing the slots given
    // (-1: no such output).
    void add_ddr_in(int32_t line, const std::string& type, const In& d, const In& clock, int32_t q0, int32_t q1);
    void add_ddr_out(int32_t line, const std::string& type, const In& d0, const In& d1, const In& clock,
                     const In& ddr, int32_t q);
    int32_t add_part(int32_t line, const std::string& type, CellFn fn, std::vector<In> in, int32_t out);
    int32_t new_slot();
    void order_cells(std::vector<std::string>& errors);
    uint8_t read(const Cell& c, const In& in);
    void write(int32_t slot, uint8_t v) {
        if (slot >= 0) values_[static_cast<size_t>(slot)] = v;
    }
    void eval_comb(Cell& c);
    bool eval_level(Cell& c);  // latch and asynchronous set/reset; true when an output changed
    bool propagate();
    bool fail(const std::string& what);
    std::string where(const Cell& c) const;

    std::vector<uint8_t> values_;
    std::vector<Cell> cells_;
    std::vector<size_t> comb_;  // combinational cells in evaluation order
    std::vector<size_t> seq_;   // flip-flops and latches
    std::map<std::string, int32_t> inputs_;  // port -> value slot
    std::map<std::string, In> outputs_;      // port -> what it reads
    std::string error_;
    std::vector<Block> blocks_;
    std::set<std::string> opaque_dependent_;
    void trace_opaque();

    // Only while building: value slot per line * 512 + output pin, the cell
    // that drives each slot, and whether anything drives it.
    std::map<int64_t, int32_t> slot_of_;
    std::vector<int32_t> owner_;
    std::vector<char> driven_;
};

}  // namespace TestSupport
