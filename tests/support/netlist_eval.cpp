/*
 * Builds a simulation model from an internal netlist and runs stimulus through it. load() reads
 * the files and passes the store to build(), which gives each output pin a value slot, turns lines
 * into cells whose inputs name slots, and sorts the combinational cells by dependency. Evaluation
 * works on the shared values_ array: propagate() runs the sorted cells and the latches to a fixed
 * point, settle() adds the clock edges, and run() applies vectors and samples outputs. The first
 * evaluation error stays in error_ until reset(), which run() calls before its first vector.
 */
#include "support/netlist_eval.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <exception>
#include <memory>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "common/strings_.h"
#include "netlist/_lib_generic.h"
#include "netlist/newnet.h"

namespace TestSupport {

namespace {

constexpr uint8_t kZ = 2;  // the output of a disabled tristate buffer
// Top bit of a connection word: the reader takes the output inverted.
constexpr uint32_t inv_bit = 0x80000000u;
// Stops the reading of further lines and bounds how many messages are joined into the error text.
constexpr size_t max_errors = 20;
// Primitive-table codes of the two clock blocks.
constexpr int32_t glbout_code = 27, clkin_code = 28, io_sel_code = 26;

// An open input may still carry the inversion bit, so that bit is masked off before the test: 0
// and 0x80000000 are both open.
bool is_open(int32_t ref) { return (static_cast<uint32_t>(ref) & ~inv_bit) == 0; }

// ---- the cell table ----

CellDef gate(const std::string& name, GateOp op, bool invert, bool wide = false) {
    // No input names are set: add_cell() binds gate inputs by number, up to the count of the line
    // or library row, or for a wide gate up to the last connected input.
    CellDef d;
    d.name = name;
    d.fn = CellFn::Gate;
    d.op = op;
    d.invert = invert;
    d.wide = wide;
    d.out = {"Y"};
    return d;
}

CellDef simple(const std::string& name, CellFn fn, std::vector<std::string> in, std::vector<std::string> out,
               bool invert = false) {
    CellDef d;
    d.name = name;
    d.fn = fn;
    d.invert = invert;
    d.in = std::move(in);
    d.out = std::move(out);
    return d;
}

// Roles: D (or J), CK, RB, SB, EN, K.
CellDef flipflop(const std::string& name, const std::string& clock, const std::string& rb, const std::string& sb,
                 const std::string& en, std::vector<std::string> out, const std::string& data = "D",
                 const std::string& k = "") {
    // The position in this list is the role, and the seq_ constants index it, so the order must
    // agree with them. An empty name means that the cell has no such pin: an absent reset or set
    // counts as inactive, an absent enable as enabled.
    CellDef d = simple(name, CellFn::FlipFlop, {data, clock, rb, sb, en, k}, std::move(out));
    d.falling = clock == "CKB";
    return d;
}

// Roles: D, G, RB, SB, EN.
CellDef latch(const std::string& name, const std::string& gate_pin, const std::string& rb, const std::string& sb,
              const std::string& en, std::vector<std::string> out) {
    // One role fewer than a flip-flop has: seq_k is read in settle() alone, and there only for
    // flip-flops.
    CellDef d = simple(name, CellFn::Latch, {"D", gate_pin, rb, sb, en}, std::move(out));
    d.falling = gate_pin == "GB";
    return d;
}

std::vector<CellDef> build_table() {
    using F = CellFn;
    std::vector<CellDef> t;
    t.push_back(simple("POWER", F::Constant, {}, {"GND", "VDD"}));

    // buffers and inverters
    for (const char* n : {"NIN1", "NIN2", "NIN3", "NIN4", "DLY1", "DLY2", "DLY5", "DLY10", "CLKBUF", "CLKINT",
                          "BUFG"})
        t.push_back(simple(n, F::Buffer, {"A"}, {"Y"}));
    for (const char* n : {"INV1", "INV2", "INV3", "INV4", "INV6", "INV8"})
        t.push_back(simple(n, F::Buffer, {"A"}, {"Y"}, true));
    t.push_back(simple("CINV", F::Buffer, {"I"}, {"ZN"}, true));

    // gates: the fixed rows, and the wide names of any input count
    for (const char* n : {"AN2", "AN3", "AN4"}) t.push_back(gate(n, GateOp::And, false));
    for (const char* n : {"NA2", "NA3", "NA4", "NA5", "NA6", "NA8"}) t.push_back(gate(n, GateOp::And, true));
    for (const char* n : {"OR2", "OR3", "OR4"}) t.push_back(gate(n, GateOp::Or, false));
    for (const char* n : {"NO2", "NO3", "NO4", "NO5", "NO6", "NO8"}) t.push_back(gate(n, GateOp::Or, true));
    t.push_back(gate("EXO", GateOp::Xor, false));
    t.push_back(gate("EXN", GateOp::Xor, true));
    t.push_back(gate("AND", GateOp::And, false, true));
    t.push_back(gate("OR", GateOp::Or, false, true));
    t.push_back(gate("XOR", GateOp::Xor, false, true));

    // multiplexers
    t.push_back(simple("DS", F::Mux2, {"S", "B", "A"}, {"Y"}));
    // Multiplexer inputs are listed select first, then the value for select 1, then the value for
    // select 0. Pins are found by name, so the order of the library row does not matter, but the
    // order here does: eval_comb() reads in(0) ? in(1) : in(2).
    for (const char* n : {"DSN", "DSN_GF", "DSN_GF_C"}) t.push_back(simple(n, F::Mux2, {"S", "B", "A"}, {"YB"}, true));
    t.push_back(simple("CMUX", F::Mux2, {"S", "I1", "I0"}, {"Z"}));
    for (const char* n : {"DS4T1", "DS4"})
        t.push_back(simple(n, F::Mux4, {"A", "B", "D0", "D1", "D2", "D3"}, {"Y"}));

    // arithmetic
    t.push_back(simple("ADDF", F::FullAdder, {"A", "B", "CI"}, {"CO", "S"}));
    // the carry cells of the adder extraction, pins as ADDF's
    t.push_back(simple("ANDCY", F::AndCarry, {"A", "B", "CI"}, {"CO", "S"}));
    t.push_back(simple("CY", F::CarryMux, {"A", "B", "CI"}, {"CO", "S"}));
    t.push_back(simple("CARRY4", F::Carry4,
                       {"CI", "CYINIT", "DI[0]", "DI[1]", "DI[2]", "DI[3]", "S[0]", "S[1]", "S[2]", "S[3]"},
                       {"CO[0]", "CO[1]", "CO[2]", "CO[3]", "O[0]", "O[1]", "O[2]", "O[3]"}));

    // IO buffers
    for (const char* n : {"IBF", "IBFD", "IBFU", "IBFC", "IBFCD", "IBFCU", "IBFCS", "IBFCSD", "IBFCSU", "CIBF",
                          "IBFPCI", "IBFC_S"})
        t.push_back(simple(n, F::Buffer, {"I"}, {"Y"}));
    for (const char* n : {"OBF", "OBF1M", "OBF2M", "OBF6M", "OBF8M", "OBF12M", "OBF16M", "OBF24M", "COBF"})
        t.push_back(simple(n, F::Buffer, {"A"}, {"O"}));
    for (const char* n : {"TOBF", "TOBF1M", "TOBF2M", "TOBF6M", "TOBF8M", "TOBF12M", "TOBF16M", "TOBF24M",
                          "CTOBF", "TOBFPCIN"})
        t.push_back(simple(n, F::Tristate, {"A", "CKB"}, {"O"}));
    // #3 names the third input of the line by number instead of by library pin. It is the pad side
    // that Y reads; when it is open, Y counts as undriven.
    for (const char* n : {"IOBF", "IOBFS", "IOBF1M", "IOBF2M", "IOBF6M", "IOBF8M", "IOBF12M", "IOBF16M",
                          "IOBF24M", "IOBFU", "IOBFU1M", "IOBFSU6", "IOBFU6M", "IOBFD", "CIOBF", "IOBFPCIN",
                          "IOBF16_S", "IOBF_S"})
        t.push_back(simple(n, F::Bidir, {"A", "CKB", "#3"}, {"Y", "O"}));
    CellDef lvds_in = simple("LVDS_IBF", F::Buffer, {"I"}, {"Y"});
    // Ignored pins may be connected although nothing evaluates them: add_cell() marks them as
    // used, so that its check for unknown connected inputs lets them pass.
    lvds_in.ignored = {"IB"};
    t.push_back(lvds_in);
    t.push_back(simple("LVDS_OBF", F::Buffer, {"A"}, {"O", "OB"}));
    t.push_back(simple("LVDS_TOBF", F::Tristate, {"A", "CKB"}, {"O", "OB"}));
    CellDef lvds_io = simple("LVDS_IOBF", F::Bidir, {"A", "CKB", "#3"}, {"Y", "O", "OB"});
    lvds_io.ignored = {"#4"};
    t.push_back(lvds_io);

    // flip-flops: clock, RB, SB, EN, outputs
    t.push_back(flipflop("D", "CK", "", "", "", {"Q", "QB"}));
    t.push_back(flipflop("DN", "CKB", "", "", "", {"Q", "QB"}));
    t.push_back(flipflop("DR", "CK", "RB", "", "", {"Q", "QB"}));
    t.push_back(flipflop("DST", "CK", "", "SB", "", {"Q", "QB"}));
    t.push_back(flipflop("DRS", "CK", "RB", "SB", "", {"Q", "QB"}));
    t.push_back(flipflop("DRSE", "CK", "RB", "SB", "EN", {"Q"}));
    t.push_back(flipflop("DE", "CK", "", "", "E", {"Q", "QB"}));
    t.push_back(flipflop("DRE", "CK", "RB", "", "E", {"Q", "QB"}));
    t.push_back(flipflop("D2", "CK", "", "", "", {"Q"}));
    t.push_back(flipflop("DR2", "CK", "RB", "", "", {"Q"}));
    t.push_back(flipflop("JK", "CK", "", "", "", {"Q", "QB"}, "J", "K"));
    t.push_back(flipflop("JKR", "CK", "RB", "", "", {"Q", "QB"}, "J", "K"));
    t.push_back(flipflop("JKRS", "CK", "RB", "SB", "", {"Q", "QB"}, "J", "K"));

    // latches: gate, RB, SB, EN, outputs
    t.push_back(latch("DLT", "G", "", "", "", {"Q", "QB"}));
    t.push_back(latch("DXLT", "GB", "", "", "", {"Q", "QB"}));
    t.push_back(latch("DLTR", "G", "RB", "", "", {"Q", "QB"}));
    t.push_back(latch("DLTRS", "G", "RB", "SB", "", {"Q", "QB"}));
    t.push_back(latch("DLTRSE", "G", "RB", "SB", "EN", {"Q"}));
    t.push_back(latch("DLT2", "G", "", "", "", {"Q"}));
    t.push_back(latch("DLTR2", "G", "RB", "", "", {"Q"}));
    t.push_back(latch("DLTRS2", "G", "RB", "SB", "", {"Q"}));

    // double-data-rate registers (pins as the library row names them)
    t.push_back(simple("IDDR", F::DdrIn, {"D", "CLK"}, {"Q0", "Q1"}));
    t.push_back(simple("ODDR", F::DdrOut, {"D0", "D1", "CLK", "DDR"}, {"Q"}));

    // multiplier and the blocks without a model
    CellDef mult = simple("MULT", F::Multiplier, {}, {});
    // Listed from bit 99 down to bit 0, so input k is bit 99 - k of A and input 100 + k is bit 99
    // - k of B. eval_comb() relies on this order and on the 100 inputs per operand.
    for (const char* op : {"A", "B"})
        for (int k = 99; k >= 0; --k) mult.in.push_back(std::string(op) + "[" + std::to_string(k) + "]");
    for (int k = 199; k >= 0; --k) mult.out.push_back("P[" + std::to_string(k) + "]");
    t.push_back(mult);
    // No pin lists here: add_cell() takes the pins from the library row. The outputs evaluate to
    // 0, and trace_opaque() records which output ports depend on them.
    for (const char* n : {"FPGA_RAM", "FPGA_FIFO"}) t.push_back(simple(n, F::Opaque, {}, {}));
    return t;
}

// Lines of the primitive table: the code in the type word and the generic
// cell it stands for. The inverting rows carry the code of their plain row
// (their inversions are moved onto the connections).
const std::map<int32_t, std::string>& primitive_cells() {
    // Codes 26 to 28 are absent because build() handles those blocks before it looks here. A code
    // found in neither place is reported as unsupported.
    static const std::map<int32_t, std::string> m = {
        {1, "OR"},   {2, "AND"}, {3, "XOR"},    {4, "DS"},  {6, "DS4"},   {7, "D"},   {8, "DLT"},
        {9, "DR"},   {10, "DLTR"}, {11, "DRS"}, {12, "DLTRS"}, {15, "DST"}, {16, "ADDF"}, {17, "ANDCY"}, {30, "CY"},
        {18, "FPGA_RAM"}, {25, "MULT"}, {29, "BUFG"}, {33, "FPGA_FIFO"},
    };
    return m;
}

// Row of a cell in the generic library by its name, as the loader finds it.
int32_t generic_row(const std::string& name) {
    // A wide name is looked up under the row of a fixed cell: XOR as exo, DS4 as ds4t1, whose pin
    // names add_cell() then uses. The search ignores case and starts at row 1, which leaves 0 free
    // as the answer for a name that is not found.
    static const std::map<std::string, std::string> wide{{"xor", "exo"}, {"and", "an2"}, {"or", "or2"},
                                                         {"ds4", "ds4t1"}};
    std::string want = Strings_::lower(name);
    if (auto it = wide.find(want); it != wide.end()) want = it->second;
    const Libconst::TLib& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r)
        if (Strings_::lower(lib.NameTab[static_cast<size_t>(r)][0].Name) == want) return r;
    return 0;
}

bool is_seq(const CellDef& d) { return d.fn == CellFn::FlipFlop || d.fn == CellFn::Latch; }

std::string dec(int64_t v) { return std::to_string(v); }

// Output groups of a netline: their output pins and, per pin, whether the
// group has fan-out entries. False when the netline is malformed.
bool output_pins(const Caeconst::Tnetline& nl, std::vector<int32_t>& pins) {
    pins.clear();
    if (nl.empty() || nl[0] < 0) return false;
    // A netline is the input count n, n input references, then output groups: a pin reference, one
    // further word, the loads, and -2 before another group or -4 at the end. With n = 2 the first
    // group starts at index 3 and its loads at index 5. The bounds checks make a netline without
    // its final -4 come back as malformed instead of being read past its end.
    size_t k = static_cast<size_t>(nl[0]) + 1;
    for (;;) {
        if (k + 1 >= nl.size()) return false;
        pins.push_back(Fpga_utils::Pin(nl[k] & 511));
        for (k += 2; k < nl.size() && nl[k] != -2 && nl[k] != -4; ++k) {
        }
        if (k >= nl.size()) return false;
        if (nl[k] == -4) return true;
        ++k;
    }
}

// ---- the KPE model (rules in netlist_eval.h) ----

// Bits 0-27 of KPE_conf (the seven LUT2 tables) of the combinational kinds
// the model knows; the L2T kinds take their tables from the element.
const std::map<int32_t, uint32_t>& kpe_lut_tables() {
    // One hex digit per LUT2 node, node 0 lowest. Nodes 0 to 3 take the input pairs 1-2, 3-4, 5-6
    // and 7-8; node 4 joins nodes 0 and 1, node 5 joins 2 and 3, node 6 joins 4 and 5. Kind 2 has
    // the digit 8 throughout and so ANDs at every node, which gives the AND of all eight inputs.
    static const std::map<int32_t, uint32_t> t = {
        {1, 0xEEEEEEE},  {2, 0x8888888},  {3, 0x6666666}, {4, 0xE777777},   {5, 0x888EEEE},
        {6, 0x8889999},  {7, 0xC008800},  {8, 0xA000088}, {9, 0xC008800},   {10, 0xA000088},
        {12, 0x6667777}, {20, 0xFFFF},    {21, 0xFFFFFFF}, {37, 0},         {38, 0},
        // chain kinds
        {13, 0x6668888}, {15, 0x6666666}, {22, 0x0C08888}, {23, 0xA666666}, {25, 0x6666666}, {26, 0xCC08888},
        {27, 0xC660666}, {33, 0x6CC8888}, {35, 0x6CC6666},
        // double-bit chain kinds
        {14, 0xC668888}, {16, 0xC666666}, {34, 0xCCC8888}, {36, 0xCCC6666}, {24, 0xDA1EEEE},
    };
    return t;
}

bool is_mux_kind(int32_t c) { return c >= 7 && c <= 10; }
// These hold two adder bits in one element. add_kpe() accepts them only when both halves of the
// type word name the same kind.
bool is_double_kind(int32_t c) { return c == 14 || c == 16 || c == 34 || c == 36; }
bool is_chain_kind(int32_t c) {
    return c == 13 || c == 15 || c == 22 || c == 23 || c == 24 || c == 25 || c == 26 || c == 27 || c == 33 ||
           c == 35 || is_double_kind(c);
}
// Codes of the register fields of a type word that stand for no register; add_kpe() gives each its
// own treatment.
constexpr int32_t C_0_1 = 24, Carry = 25, Bridge = 26, POUT1 = 29;
constexpr int32_t CpRoute = 30;  // comb kind of a route-through KPE of a carry-line clock row
// block interface: half 1 (2) passes input 18 (19), the block output, to output 1 (2)
constexpr int32_t RamPass1 = 31, RamPass2 = 32;
bool is_register_kind(int32_t s) { return s == 1 || (s >= 3 && s <= 6); }

constexpr int32_t L2T4 = 37, L2T5 = 38;

uint32_t with_nibble(uint32_t w, int node, uint32_t v) {
    // Replaces the table of one node and leaves the other six: node 6 occupies bits 24 to 27.
    return (w & ~(0xFu << (4 * node))) | (v & 0xFu) << (4 * node);
}

uint32_t kpe_lut_word(int32_t c1, int32_t c2, bool in8, uint64_t value, int32_t inv) {
    // Half 1 leaves the tree at node 6, half 2 at node 4. A half-2 function therefore owns nodes
    // 0, 1 and 4 (mask 0x000F00FF, inputs 1 to 4), and half 1 beside it keeps nodes 2, 3 and 5
    // (inputs 5 to 8). T.at() throws on a kind that is not in the table, so add_kpe() refuses
    // unknown kinds before it calls this.
    const auto& T = kpe_lut_tables();
    const auto v = static_cast<uint32_t>(value & 0xFFFFFFFu);
    uint32_t W = 0;
    if (c1 == 0 && c2 == 0) W |= 0xFFFF;
    if (c1 == L2T4) {
        W |= v | 0x0C000000u;
    } else if (c1 == L2T5) {
        W |= v;
        if (c2 == 0) W |= 0x000A000Au;
    } else if (c1 > 0) {
        W |= T.at(c1);
    }
    if (c2 == L2T4) {
        if (c1 > 0 && c1 != L2T4 && c1 != L2T5) W = (W & ~0x000F00FFu) | (v & 0x000F00FFu);
        else if (c1 != L2T5) W |= v;
    } else if (c2 > 0) {
        // Example: kind 2 in half 1 starts as 0x8888888; kind 1 in half 2 puts E into nodes 0, 1
        // and 4, giving 0x88E88EE, and node 6 becomes C: 0xC8E88EE. Half 1 is then the AND of
        // inputs 5 to 8, half 2 the OR of inputs 1 to 4.
        W = (W & ~0x000F00FFu) | (T.at(c2) & 0x000F00FFu);
        if (c1 != L2T5) W = with_nibble(W, 6, 0xC);
    }
    // Without bit 29 of the type word a lone half 1 is a function of inputs 5 to 8 only. Table C
    // has ones just where the second operand is 1, so node 6 passes node 5 and inputs 1 to 4 drop
    // out.
    if (c2 == 0 && !in8) W = with_nibble(W, 6, 0xC);
    // Flipping all four bits of a node's table inverts its output: node 6 for half 1, node 4 for
    // half 2 below.
    if (inv & 1) W ^= 0xFu << 24;
    if (c2 > 0 && (inv & 2)) W ^= 0xFu << 16;
    // With both halves in use node 6 must do no more than forward node 5, plain (C) or inverted
    // (3). Kind 38 is left out because it brings a node 6 of its own.
    if (c1 > 0 && c2 > 0 && c1 != L2T5) W = with_nibble(W, 6, (inv & 1) ? 0x3 : 0xC);
    return W;
}

constexpr uint8_t kX = 3;  // a LUT value that depends on an open input

// f(a, b) of a LUT2 table; a or b may be unknown.
uint8_t lut2(uint32_t table, uint8_t a, uint8_t b) {
    // Tries each input pair that the known values allow; bit x + 2y of the table is f(x, y). The
    // result is known when all tried bits agree. With table 8 (AND), a unknown and b = 0, bits 0
    // and 1 are both 0 and the result is 0; with b = 1, bits 2 and 3 differ and the result is kX.
    uint8_t r = kX;
    bool first = true;
    for (uint8_t x = 0; x <= 1; ++x) {
        if (a != kX && a != x) continue;
        for (uint8_t y = 0; y <= 1; ++y) {
            if (b != kX && b != y) continue;
            const uint8_t bit = (table >> (x + 2 * y)) & 1u;
            if (first) r = bit;
            else if (r != bit) return kX;
            first = false;
        }
    }
    return r;
}

const CellDef& kpe_def(CellFn fn) {
    // Definitions for cells that are made from parts of a line and not from a library row. They
    // have no pin names, no inversion and a rising clock; inversions sit on the connections
    // instead. The map is built once and kept, so the pointers that cells hold to its entries stay
    // valid.
    static const std::map<CellFn, CellDef> defs = [] {
        std::map<CellFn, CellDef> m;
        for (CellFn f : {CellFn::KpeLut, CellFn::FlipFlop, CellFn::Latch, CellFn::Buffer, CellFn::MultArray,
                         CellFn::Mux2}) {
            CellDef d;
            d.name = "KPE";
            d.fn = f;
            m.emplace(f, d);
        }
        return m;
    }();
    return defs.at(fn);
}

}  // namespace

const std::vector<CellDef>& cell_table() {
    // Built on first use and not changed afterwards, because find_cell() and the evaluator's cells
    // point into it.
    static const std::vector<CellDef> table = build_table();
    return table;
}

const CellDef* find_cell(const std::string& name) {
    static const std::map<std::string, const CellDef*> by_name = [] {
        std::map<std::string, const CellDef*> m;
        // Names are compared in lower case; should two entries share a name, emplace keeps the
        // first.
        for (const CellDef& d : cell_table()) m.emplace(Strings_::lower(d.name), &d);
        return m;
    }();
    auto it = by_name.find(Strings_::lower(name));
    return it == by_name.end() ? nullptr : it->second;
}

std::string NetlistEval::port_key(const std::string& name) {
    std::string k = name;
    // Brings names from the name table, the stimulus and the ports to one form, so that they can
    // serve as map keys. The byte 5 in front marks a port and is dropped, then trailing spaces go:
    // an escaped name such as "\foo " becomes foo, and "\dist [2]" becomes dist[2].
    if (!k.empty() && k[0] == '\x05') k.erase(0, 1);
    while (!k.empty() && k.back() == ' ') k.pop_back();
    if (!k.empty() && k[0] == '\\') {
        // an escaped name ends at its space: "\dist [2]" is bit 2 of dist
        k.erase(0, 1);
        if (const auto sp = k.find(" ["); sp != std::string::npos) k.erase(sp, 1);
    }
    return k;
}

// ---- loading and building ----

bool NetlistEval::load(const std::string& stem, std::string& error) {
    const std::string net_name = stem + ".net";
    const std::string id_name = stem + ".id";
    Getsig::TIdFile ids;
    if (ids.reset(id_name, true) != 0) {
        error = "cannot open " + id_name;
        return false;
    }
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(net_name.c_str(), "rb"));
    if (!f) {
        error = "cannot open " + net_name;
        return false;
    }

    // The loader works on the units' shared state; leave it as it was.
    const Newnet::State net_state = Newnet::state;
    const Libconst::State lib_state = Libconst::state;
    const Outerror::State err_state = Outerror::state;
    const Caeconst::State phase_state = Caeconst::state;
    Caeconst::TPnetmain store;
    bool ok = false;
    int32_t end = 0;
    std::string said;
    {
        Console::Capture cap;
        // Stop and standard exceptions become ok = false here, so control still reaches the
        // restoring assignments below. The exception text is put after what the loader printed,
        // and both end up in the error message.
        try {
            ok = Newnet::GetNewNet(store, f.get(), net_name, ids, Lib_generic::l_generic);
        } catch (const Caeconst::Stop&) {
            ok = false;
        } catch (const std::exception& e) {
            ok = false;
            said = e.what();
        }
        said = cap.text() + said;
        // Has to be read now: the restore below overwrites Newnet::state, and build() needs this
        // last line number for its loops.
        end = Newnet::state.endnetindex;
    }
    Newnet::state = net_state;
    Libconst::state = lib_state;
    Outerror::state = err_state;
    Caeconst::state = phase_state;
    if (!ok || !store) {
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
        error = "the netlist " + stem + " does not load: " + said;
        return false;
    }

    // All records are read up front because type words refer to them by number, counted from 1:
    // record s is names[s - 1].
    std::vector<Caeconst::IDkomp> names(static_cast<size_t>(ids.filesize()));
    for (int32_t r = 0; r < ids.filesize(); ++r) {
        if (ids.read(r, names[static_cast<size_t>(r)]) != 0) {
            error = "cannot read record " + dec(r) + " of " + id_name;
            return false;
        }
    }
    if (!build(*store, end, names, error)) return false;
    // start values of flip-flops and latches from the converter's parameters
    std::ifstream params(stem + ".refparam");
    for (std::string text; std::getline(params, text);) {
        std::istringstream in(text);
        int32_t line = 0;
        std::string name, value;
        if (!(in >> line >> name >> value) || name != ".INIT") continue;
        if (value == "1'h1" || value == "1'b1") set_initial(line, true);
    }
    // set_initial() changes only the start values, and the reset inside build() ran before them.
    // This second reset brings them into the cells and propagates them.
    return reset() || (error = error_, false);
}

bool NetlistEval::build(const Caeconst::Tnetmain& net, int32_t endnetindex,
                        const std::vector<Caeconst::IDkomp>& names, std::string& error,
                        const ElementRecords* elements, const std::vector<MultArrayFacts>* mults) {
    *this = NetlistEval{};
    // array members: 1 interior (not evaluated), 2 edge (only its LUT outputs)
    std::map<int32_t, int> array_role;
    // Within one array the edges are entered after the members, so a line that is in both lists
    // ends with role 2.
    if (mults != nullptr)
        for (const MultArrayFacts& m : *mults) {
            for (int32_t L : m.members) array_role[L] = 1;
            for (int32_t L : m.a_edge) array_role[L] = 2;
            for (int32_t L : m.b_edge) array_role[L] = 2;
        }
    std::vector<std::string> errors;
    auto at = [](int32_t line) { return "line " + dec(line); };

    // A value slot per output of every line.
    std::vector<int32_t> pins;
    int32_t next = 0;
    for (int32_t L = 1; L <= endnetindex; ++L) {
        const Caeconst::Tnetline* nl = net.netline(L);
        if (nl == nullptr) continue;
        if (!output_pins(*nl, pins)) {
            errors.push_back(at(L) + ": malformed netline");
            continue;
        }
        for (int32_t p : pins)
            if (!slot_of_.emplace(int64_t{L} * 512 + p, next++).second)
                errors.push_back(at(L) + ": output " + dec(p) + " twice");
    }
    // Three vectors run in parallel, indexed by slot: the value, the cell that writes it, and
    // whether anything drives it. An input port sets driven_ but leaves owner_ at -1, so
    // order_cells() takes it for a source.
    values_.assign(static_cast<size_t>(next), 0);
    owner_.assign(static_cast<size_t>(next), -1);
    driven_.assign(static_cast<size_t>(next), 0);

    for (int32_t L = 1; L <= endnetindex && errors.size() < max_errors; ++L) {
        const Caeconst::Tnetline* nl = net.netline(L);
        if (nl == nullptr || !output_pins(*nl, pins)) continue;
        const int32_t n = (*nl)[0];
        // The type word is the second word of the first output group, so it follows the n inputs
        // and one pin reference.
        const int32_t w = (*nl)[static_cast<size_t>(n) + 2];
        std::string type;
        int32_t row = 0;
        int32_t enable_input = 0;
        // The top two bits of the type word choose the kind of line. Both set: a mapped KPE. Bit
        // 31 alone: a primitive-table code in the low bits. Bit 30 alone: a mapped IO buffer.
        // Neither: a library row in bits 16 to 28 and a name record in bits 0 to 15, so 0x00050003
        // is row 5 with record 3, and 0x00050000 is row 5 known by its row alone.
        if (w < 0) {
            const auto uw = static_cast<uint32_t>(w);
            if (uw & 0x40000000u) {
                const auto role = array_role.find(L);
                // The inside of an array is not evaluated element by element: add_mult_array()
                // computes the product as a whole and drives the product outputs. An element of
                // role 2 goes on to add_kpe(), because its LUT outputs are the operand bits.
                if (role != array_role.end() && role->second == 1) continue;
                if (elements == nullptr || static_cast<size_t>(L) >= elements->size())
                    errors.push_back(at(L) + ": mapped KPE line without an element record");
                else
                    add_kpe(*nl, L, (*elements)[static_cast<size_t>(L)], errors, role != array_role.end());
                continue;
            }
            const auto code = static_cast<int32_t>(uw & 0x1FFFFFFFu);
            if (code == glbout_code || code == clkin_code) {
                if (elements == nullptr || static_cast<size_t>(L) >= elements->size())
                    errors.push_back(at(L) + ": clock block without an element record");
                else
                    add_clock_block(*nl, L, code == glbout_code, (*elements)[static_cast<size_t>(L)].route, errors);
                continue;
            }
            if (code == io_sel_code) {
                if (elements == nullptr || static_cast<size_t>(L) >= elements->size() ||
                    !(*elements)[static_cast<size_t>(L)].io_sel.present)
                    errors.push_back(at(L) + ": IO_SEL without its pin record");
                else
                    add_io_sel(*nl, L, (*elements)[static_cast<size_t>(L)].io_sel, errors);
                continue;
            }
            auto it = primitive_cells().find(code);
            if (it == primitive_cells().end()) {
                errors.push_back(at(L) + ": primitive-table code " + dec(uw & 0x1FFFFFFFu) + " is not supported");
                continue;
            }
            type = it->second;
            row = generic_row(type == "ANDCY" || type == "CY" ? "ADDF" : type);  // no rows of their own
            enable_input = 5;  // the enable rewrite appends a flip-flop's enable as input 5
        } else if (static_cast<uint32_t>(w) & 0x40000000u) {
            // a mapped IO buffer: its generic cell, enable active high
            row = (w >> 16) & 0x1FFF;
            if (row < 1 || row > Lib_generic::l_generic.Name_cnt) {
                errors.push_back(at(L) + ": IO buffer of library row " + dec(row) + ", which does not exist");
                continue;
            }
            type = Lib_generic::l_generic.NameTab[static_cast<size_t>(row)][0].Name;
            const CellDef* def = find_cell(type);
            if (def == nullptr || (def->fn != CellFn::Buffer && def->fn != CellFn::Tristate && def->fn != CellFn::Bidir)) {
                errors.push_back(at(L) + ": " + type + " is no IO buffer the evaluator knows");
                continue;
            }
            // add_cell() adds nothing when it finds an error. The size tells whether back() is the
            // new cell; without the test the flag could land on the cell before it.
            const size_t before = cells_.size();
            add_cell(*nl, L, type, *def, row, 0, errors);
            if (cells_.size() > before) cells_.back().enable_high = true;
            continue;
        } else if ((w & 0xFFFF) == 0 && ((w >> 16) & 0x1FFF) >= 1 &&
                   ((w >> 16) & 0x1FFF) <= Lib_generic::l_generic.Name_cnt) {
            // a generic cell known by its library row alone
            row = (w >> 16) & 0x1FFF;
            type = Lib_generic::l_generic.NameTab[static_cast<size_t>(row)][0].Name;
        } else {
            const auto s = static_cast<size_t>(w & 0xFFFF);
            if (s == 0 || s > names.size()) {
                errors.push_back(at(L) + ": name record " + dec(static_cast<int64_t>(s)) + " does not exist");
                continue;
            }
            type = names[s - 1].name;
            // A name whose first byte is below 10 denotes a signal line and not a cell type. Of
            // these, only the ports are kept; the others are passed over without an error.
            if (type.empty() || static_cast<unsigned char>(type[0]) < 10) {
                // a signal line: port (code 5) or probe
                if (type.empty() || type[0] != '\x05') continue;
                const std::string key = port_key(type);
                if (inputs_.count(key) || outputs_.count(key)) {
                    errors.push_back(at(L) + ": port " + key + " twice");
                    continue;
                }
                // A port line without inputs is an input port: its slot is written from outside,
                // by set_input() or run(), and counts as driven. A port line with inputs is an
                // output port and reads its input 1; when that is open the port stays without a
                // slot, and output() shows x.
                if (n == 0) {
                    const int32_t slot = slot_of_.at(int64_t{L} * 512 + pins[0]);
                    driven_[static_cast<size_t>(slot)] = 1;
                    inputs_[key] = slot;
                } else {
                    In in;
                    std::string why;
                    if (!is_open((*nl)[1]) && !resolve((*nl)[1], in, why)) errors.push_back(at(L) + ": " + why);
                    in.input = 1;
                    outputs_[key] = in;
                }
                continue;
            }
            row = (w >> 16) & 0x1FFF;
            // The row in the type word wins. The search by name is for words that carry no usable
            // row.
            if (row < 1 || row > Lib_generic::l_generic.Name_cnt) row = generic_row(type);
        }
        const CellDef* def = find_cell(type);
        if (def == nullptr) {
            errors.push_back(at(L) + ": cell type " + type + " is not supported by the evaluator");
            continue;
        }
        if (row == 0) {
            errors.push_back(at(L) + ": cell type " + type + " is not in the generic library");
            continue;
        }
        const size_t before = cells_.size();
        // The enable on input 5 is offered only to a sequential cell whose definition has no
        // enable pin. A cell that names its own enable keeps that binding.
        add_cell(*nl, L, type, *def, row, is_seq(*def) && def->in[seq_enable].empty() ? enable_input : 0, errors);
        if ((def->fn == CellFn::DdrIn || def->fn == CellFn::DdrOut) && cells_.size() > before) {
            // the cell becomes its registers and multiplexers
            Cell c = std::move(cells_.back());
            cells_.pop_back();
            if (def->fn == CellFn::DdrIn)
                add_ddr_in(c.line, c.type, c.in[0], c.in[1], c.out[0], c.out[1]);
            else
                add_ddr_out(c.line, c.type, c.in[0], c.in[1], c.in[2], c.in[3], c.out[0]);
        }
    }

    // Needs the slots from the first pass. It runs only when no line failed, since a failed line
    // would bring further errors here that explain nothing.
    if (mults != nullptr && errors.empty())
        for (const MultArrayFacts& m : *mults) add_mult_array(m, errors);

    // Every connection must read an output that something drives.
    auto check_read = [&](const std::string& who, const In& in) {
        // Absent inputs and constants have a negative slot and pass. A slot can exist without a
        // driver, for instance the output of a clock block that selects nothing; that matters only
        // when something reads it.
        if (in.slot >= 0 && !driven_[static_cast<size_t>(in.slot)])
            errors.push_back(who + ": input " + dec(in.input) + " reads an output that nothing drives");
    };
    for (const Cell& c : cells_)
        for (const In& in : c.in) check_read(where(c), in);
    for (const auto& [name, in] : outputs_) check_read("output port " + name, in);
    // A KPE output that nothing reads may depend on an open input.
    {
        // Can be worked out only now, as a later line may read the output of an earlier one.
        // need[k] belongs to c.out[k]: LUT output 1, LUT output 2 and the carry. It decides
        // whether an unknown value stops the evaluation or is stored as 0.
        std::vector<char> read(values_.size(), 0);
        for (const Cell& c : cells_)
            for (const In& in : c.in)
                if (in.slot >= 0) read[static_cast<size_t>(in.slot)] = 1;
        for (const auto& [name, in] : outputs_)
            if (in.slot >= 0) read[static_cast<size_t>(in.slot)] = 1;
        for (Cell& c : cells_)
            if (c.def->fn == CellFn::KpeLut)
                for (size_t k = 0; k < c.out.size() && k < 3; ++k)
                    c.need[k] = c.out[k] >= 0 && read[static_cast<size_t>(c.out[k])];
    }

    // The ordering and the trace both use owner_, so they come before the three clear() calls.
    // From then on the cells refer to slots alone and the construction tables are no longer
    // needed.
    if (errors.empty()) order_cells(errors);
    if (errors.empty()) trace_opaque();
    slot_of_.clear();
    owner_.clear();
    driven_.clear();
    // Evaluates the whole netlist once with all input ports at 0, so that a floating read or an
    // oscillation at the start is reported as an error of the build.
    if (errors.empty() && !reset()) errors.push_back(error_);
    if (!errors.empty()) {
        error.clear();
        for (size_t k = 0; k < errors.size() && k < max_errors; ++k) error += (k ? "\n" : "") + errors[k];
        if (errors.size() > max_errors) error += "\n...";
        error_ = error;
        return false;
    }
    return true;
}

bool NetlistEval::resolve(int32_t ref, In& in, std::string& why) const {
    // The two constants are compared as whole words before the reference is taken apart into line
    // and pin. On success either konst or slot is set, not both; a caller that has preset konst
    // must put it back to -1 first, because read() looks at konst before the slot.
    if (ref == Newnet::const0 || ref == Newnet::const1) {
        in.konst = ref == Newnet::const1 ? 1 : 0;
        return true;
    }
    const int32_t L = Fpga_utils::line(ref);
    const int32_t p = Fpga_utils::Pin(ref & 511);
    auto it = slot_of_.find(int64_t{L} * 512 + p);
    if (L == 0 || it == slot_of_.end()) {
        why = "reference " + dec(static_cast<uint32_t>(ref)) + " names output " + dec(p) + " of line " + dec(L) +
              ", which does not exist";
        return false;
    }
    in.slot = it->second;
    in.inv = (static_cast<uint32_t>(ref) & inv_bit) ? 1 : 0;
    return true;
}

void NetlistEval::add_cell(const Caeconst::Tnetline& nl, int32_t line, const std::string& type, const CellDef& def,
                           int32_t row, int32_t enable_input, std::vector<std::string>& errors) {
    Cell c;
    c.line = line;
    c.type = type;
    c.def = &def;
    const std::string at = "line " + dec(line) + " (" + type + ")";
    const int32_t n = nl[0];
    Libconst::TNameTabEntry e;
    // Expands the library row into its pin names, counted from 1, inputs first: P[1] to P[Inp] are
    // inputs, and the output number is the index minus Inp. In a row with three inputs P[4] is
    // output 1.
    Fpga_utils::Gen_NameTabEntry(row, Lib_generic::l_generic, 0, e);
    auto pin_index = [&](const std::string& pin) -> int32_t {
        for (size_t k = 1; k < e.P.size() && !e.P[k].empty(); ++k)
            if (e.P[k] == pin) return static_cast<int32_t>(k);
        return 0;
    };
    size_t before = errors.size();
    auto bad = [&](const std::string& what) { errors.push_back(at + ": " + what); };
    // Input number of a pin name; 0 when the line has no such input.
    auto input_number = [&](const std::string& pin) -> int32_t {
        if (pin.empty()) return 0;
        // A number after # skips the library row: "#3" is input 3 when the line has at least three
        // inputs and absent otherwise, without an error.
        if (pin[0] == '#') {
            const int32_t k = std::stoi(pin.substr(1));
            return k <= n ? k : 0;
        }
        const int32_t idx = pin_index(pin);
        if (idx == 0 || idx > e.Inp) {
            bad("the library row " + e.Name + " has no input " + pin);
            return 0;
        }
        // The row has this pin but the line is too short for it. That is an error even where the
        // role could stay open.
        if (idx > n) bad("input " + dec(idx) + " (" + pin + ") is missing");
        return idx <= n ? idx : 0;
    };

    std::vector<char> used(static_cast<size_t>(n) + 1, 0);
    // Binds input k; an open one is absent unless the role requires it.
    auto bind = [&](int32_t k, bool required, const std::string& pin) {
        In in;
        // A role without a pin, or a pin that was not found, gives an absent input and no further
        // message. The required flag therefore applies only where the line has such an input and
        // leaves it open.
        if (k <= 0) return in;
        used[static_cast<size_t>(k)] = 1;
        in.input = k;
        const int32_t ref = nl[static_cast<size_t>(k)];
        if (is_open(ref)) {
            if (required) bad("input " + dec(k) + (pin.empty() ? "" : " (" + pin + ")") + " is open");
            return in;
        }
        std::string why;
        if (!resolve(ref, in, why)) bad("input " + dec(k) + ": " + why);
        return in;
    };

    if (def.fn == CellFn::Opaque) {
        // Only connected inputs are kept, each with its library pin name, or its number when the
        // row has none. The names serve the report on the block; nothing computes with these
        // inputs.
        for (int32_t k = 1; k <= n; ++k) {
            if (is_open(nl[static_cast<size_t>(k)])) continue;
            c.in.push_back(bind(k, false, ""));
            c.in_pins.push_back(k <= e.Inp && k < static_cast<int32_t>(e.P.size()) ? e.P[static_cast<size_t>(k)]
                                                                                  : "#" + dec(k));
        }
        for (size_t k = static_cast<size_t>(e.Inp) + 1; k < e.P.size() && !e.P[k].empty(); ++k) {
            auto it = slot_of_.find(int64_t{line} * 512 + static_cast<int64_t>(k) - e.Inp);
            if (it == slot_of_.end()) continue;
            c.out.push_back(it->second);
            c.out_pins.push_back(e.P[k]);
        }
    } else if (def.fn == CellFn::Gate) {
        // A wide gate takes its size from the line. Open inputs at the end are dropped, so with
        // inputs 1 and 2 connected and 3 and 4 open it has two. An open input before the last
        // connected one is an error, because bind() is called with required set.
        int32_t last = def.wide ? n : std::min(n, e.Inp);
        if (!def.wide && e.Inp > n) bad("has " + dec(n) + " inputs, the library row " + dec(e.Inp));
        if (def.wide)
            while (last > 0 && is_open(nl[static_cast<size_t>(last)])) --last;
        if (last == 0) bad("no input is connected");
        for (int32_t k = 1; k <= last; ++k) c.in.push_back(bind(k, true, ""));
    } else {
        for (size_t r = 0; r < def.in.size(); ++r) {
            const bool pad = def.fn == CellFn::Bidir && r == 2;  // an unused pad side may be open
            // Multiplier operands may be narrower than 100 bits: an open input is absent, and
            // read() gives 0 for it.
            const bool optional = pad || def.fn == CellFn::Multiplier;
            c.in.push_back(bind(input_number(def.in[r]), !optional, def.in[r]));
        }
        if (enable_input > 0 && enable_input <= n) c.in[seq_enable] = bind(enable_input, false, "");
    }
    for (const std::string& pin : def.ignored) {
        const int32_t k = input_number(pin);
        if (k > 0) used[static_cast<size_t>(k)] = 1;
    }
    // Refuses a connection that no role took, so that a wrong pin assignment shows up here and not
    // as a wrong result later.
    for (int32_t k = 1; k <= n; ++k)
        if (!used[static_cast<size_t>(k)] && !is_open(nl[static_cast<size_t>(k)]))
            bad("input " + dec(k) + " is connected, but " + def.name + " has no such pin");

    for (const std::string& pin : def.out) {
        const int32_t idx = pin.empty() ? 0 : pin_index(pin);
        // An index up to Inp is an input or was not found at all. An output that the row has but
        // the line does not is no error: it gets -1 and its value is not stored.
        if (!pin.empty() && idx <= e.Inp) bad("the library row " + e.Name + " has no output " + pin);
        auto it = idx > e.Inp ? slot_of_.find(int64_t{line} * 512 + (idx - e.Inp)) : slot_of_.end();
        c.out.push_back(it == slot_of_.end() ? -1 : it->second);
    }
    // With a new error the cell is not added. Callers depend on this when they compare the size of
    // cells_ before and after.
    if (errors.size() != before) return;

    const auto index = static_cast<int32_t>(cells_.size());
    for (size_t r = 0; r < c.out.size(); ++r) {
        const int32_t slot = c.out[r];
        if (slot < 0) continue;
        // Y is left undriven, so any cell or port that reads it is reported by the check in
        // build().
        if (def.fn == CellFn::Bidir && r == 0 && !c.in[2].present()) continue;  // no pad: Y has no source
        owner_[static_cast<size_t>(slot)] = index;
        driven_[static_cast<size_t>(slot)] = 1;
    }
    cells_.push_back(std::move(c));
}

void NetlistEval::add_mult_array(const MultArrayFacts& m, std::vector<std::string>& errors) {
    const int32_t line = m.product.empty() ? 0 : m.product.front();
    Cell c;
    c.line = line;
    c.type = "MULT array";
    c.def = &kpe_def(CellFn::MultArray);
    auto slot = [&](int32_t L, int32_t p) {
        auto it = slot_of_.find(int64_t{L} * 512 + p);
        return it == slot_of_.end() ? -1 : it->second;
    };
    // Collects the operand bits lowest first, two per edge element from its outputs 1 and 2, all
    // of a before all of b. With three elements on the a edge a_bits becomes 6, and b starts at
    // input 6.
    for (const auto* edge : {&m.a_edge, &m.b_edge}) {
        for (int32_t L : *edge)
            for (int32_t p : {1, 2}) {
                In x;
                x.slot = slot(L, p);
                x.input = p;
                x.inv = m.inverted_edge.count(int64_t{L} * 512 + p) != 0 ? 1 : 0;
                if (x.slot < 0) errors.push_back("line " + dec(L) + ": edge element without output " + dec(p));
                c.in.push_back(x);
            }
        if (edge == &m.a_edge) c.a_bits = c.in.size();
    }
    for (int32_t L : m.product)
        for (auto [p, q] : {std::pair{1, 6}, std::pair{2, 3}})
            for (int32_t o : {p, q}) {
                const int32_t s = slot(L, o);
                if (s >= 0) {
                    owner_[static_cast<size_t>(s)] = static_cast<int32_t>(cells_.size());
                    driven_[static_cast<size_t>(s)] = 1;
                }
                c.out.push_back(s);
            }
    if (c.a_bits == 0 || c.in.size() == c.a_bits) errors.push_back("line " + dec(line) + ": multiplier array without operands");
    cells_.push_back(std::move(c));
}

// The clock blocks pass one input to each output, chosen by their word:
// GLBOUT output g (and its feedback output g + 4) the input that the select
// of clock g names in the multiplexer table, when the clock's used bit is
// set; CLKIN output g input (byte g - 1) + 1.
void NetlistEval::add_clock_block(const Caeconst::Tnetline& nl, int32_t line, bool glbout, uint64_t word,
                                  std::vector<std::string>& errors) {
    static const std::array<std::array<int32_t, 9>, 4> mux = {{{5, 6, 11, 16, 1, 2, 3, 4, 21},
                                                               {10, 2, 12, 17, 6, 7, 8, 9, 22},
                                                               {15, 3, 8, 18, 11, 12, 13, 14, 23},
                                                               {20, 4, 9, 14, 16, 17, 18, 19, 24}}};
    const std::string at = "line " + dec(line) + (glbout ? " (GLBOUT)" : " (CLKIN)");
    for (int32_t p = 1; p <= (glbout ? 8 : 4); ++p) {
        auto it = slot_of_.find(int64_t{line} * 512 + p);
        if (it == slot_of_.end()) continue;
        // Outputs 5 to 8 of the GLBOUT repeat 1 to 4: p = 6 gives clock 2.
        const int32_t g = glbout ? (p - 1) % 4 + 1 : p;
        int32_t k = 0;
        if (glbout) {
            // Sixteen bits of the word per clock: bit 4 says that the clock is used, bits 0 to 3
            // select. The field 0x0010 for clock 1 gives select 0 and input 5. A select above 8
            // has no column in the table.
            const auto field = static_cast<uint32_t>(word >> (16 * (g - 1))) & 0xFFFFu;
            if ((field & 16u) == 0 || (field & 15u) > 8) continue;  // not selected: drives nothing
            k = mux[static_cast<size_t>(g - 1)][field & 15u];
        } else {
            // One byte per output, counting inputs from 0: a low byte of 2 makes output 1 pass
            // input 3.
            k = static_cast<int32_t>((word >> (8 * (g - 1))) & 0xFFu) + 1;
        }
        Cell c;
        c.line = line;
        c.type = glbout ? "GLBOUT" : "CLKIN";
        c.def = &kpe_def(CellFn::Buffer);
        In in;
        in.input = k;
        std::string why;
        // an open selected input leaves the output undriven (an error where it is read)
        if (k < 1 || k > nl[0] || is_open(nl[static_cast<size_t>(k)])) continue;
        if (!resolve(nl[static_cast<size_t>(k)], in, why)) {
            errors.push_back(at + ": input " + dec(k) + ": " + why);
            continue;
        }
        c.in.push_back(in);
        c.out.push_back(it->second);
        owner_[static_cast<size_t>(it->second)] = static_cast<int32_t>(cells_.size());
        driven_[static_cast<size_t>(it->second)] = 1;
        cells_.push_back(std::move(c));
    }
}

void NetlistEval::add_io_sel(const Caeconst::Tnetline& nl, int32_t line, const IoSelFacts& f,
                             std::vector<std::string>& errors) {
    // Output 1 passes input 9, output 3 input 6 and output 4 input 8, each as a buffer or, where
    // the pin record says so, through a register. With DDR cells the same pins are split up in the
    // block further down. The input lambda returns false without a message for an open input; its
    // callers decide whether that is an error.
    const std::string at = "line " + dec(line) + " (IO_SEL)";
    auto input = [&](int32_t k, In& in) {
        if (k < 1 || k > nl[0] || is_open(nl[static_cast<size_t>(k)])) return false;
        std::string why;
        if (!resolve(nl[static_cast<size_t>(k)], in, why)) {
            errors.push_back(at + ": input " + dec(k) + ": " + why);
            return false;
        }
        in.input = k;
        return true;
    };
    auto clock = [&](int32_t source, int32_t code, In& in) {
        // Sources 0 to 3 are inputs 1 to 4, source 12 is input 5. Any other source becomes 0,
        // which the input lambda refuses, and is then reported as not connected.
        const int32_t k = source >= 0 && source <= 3 ? source + 1 : source == 12 ? 5 : 0;
        if (!input(k, in)) {
            errors.push_back(at + ": register clock source " + dec(source) + " is not connected");
            return false;
        }
        in.inv = code == 3 ? 1 : 0;
        return true;
    };
    // output p passes input k, through a register when reg
    auto path = [&](int32_t p, int32_t k, bool reg, int32_t source, int32_t code) {
        auto it = slot_of_.find(int64_t{line} * 512 + p);
        if (it == slot_of_.end()) return;
        In d;
        if (!input(k, d)) return;  // nothing to pass: the output stays undriven
        Cell c;
        c.line = line;
        c.type = "IO_SEL";
        if (reg) {
            c.def = &kpe_def(CellFn::FlipFlop);
            c.in.assign(6, In{});
            c.in[seq_data] = d;
            // The register needs its clock, so a bad one ends here before the cell is added and
            // the output marked as driven.
            if (!clock(source, code, c.in[seq_clock])) return;
        } else {
            c.def = &kpe_def(CellFn::Buffer);
            c.in.push_back(d);
        }
        c.out.push_back(it->second);
        owner_[static_cast<size_t>(it->second)] = static_cast<int32_t>(cells_.size());
        driven_[static_cast<size_t>(it->second)] = 1;
        cells_.push_back(std::move(c));
    };
    const bool out_reg = f.FF_out_path == 3, in_reg = f.FF_in_path == 3;
    // a shared clock leaves the input side's fields 0; input 1 then carries
    // no other clock than the output register's
    const bool input1_free = nl[0] < 1 || is_open(nl[1]) || nl[1] == Newnet::const0 || nl[1] == Newnet::const1;
    // Zero clock fields on the input side can also mean a real choice of input 1. When the output
    // register names another source and input 1 carries a live signal, the fields are taken
    // literally; otherwise both registers use the clock and inversion of the output side.
    const bool shared = in_reg && out_reg && f.clk_in_source == 0 && f.clk_in_inv == 0 &&
                        (f.clk_out_source == 0 || input1_free);
    if (f.iddr || f.oddr) {
        auto slot = [&](int32_t p) {
            auto it = slot_of_.find(int64_t{line} * 512 + p);
            return it == slot_of_.end() ? -1 : it->second;
        };
        // the DDR inversion codes: IDDR 1, ODDR 2 and a flip-flop's 3 mean inverted
        if (f.iddr) {
            In d, ck;
            const bool shared_ddr = f.oddr && f.clk_in_source == 0 && f.clk_in_inv == 0;
            const int32_t source = shared_ddr ? f.clk_out_source : f.clk_in_source;
            const bool inverted = shared_ddr ? f.clk_out_inv == 2 : f.clk_in_inv == 1;
            if (!input(9, d)) {
                errors.push_back(at + ": the IDDR has no data on GPIO_IN");
            } else if (clock(source, 0, ck)) {
                // The clock lambda was called with code 0, which leaves the clock plain, because
                // it knows only the inversion code of a flip-flop. The DDR code is applied here.
                ck.inv = inverted ? 1 : 0;
                add_ddr_in(line, "IO_SEL IDDR", d, ck, slot(1), slot(2));
            }
        } else {
            path(1, 9, in_reg, shared ? f.clk_out_source : f.clk_in_source, shared ? f.clk_out_inv : f.clk_in_inv);
        }
        if (f.oddr) {
            In d0, d1, ddr, ck;
            if (!input(6, d0) || !input(8, d1) || !input(11, ddr)) {
                errors.push_back(at + ": the ODDR lacks D0 (input 6), D1 (input 8) or its DDR select (input 11)");
            } else if (clock(f.clk_out_source, 0, ck)) {
                ck.inv = f.clk_out_inv == 2 ? 1 : 0;
                add_ddr_out(line, "IO_SEL ODDR", d0, d1, ck, ddr, slot(3));
            }
            // Input 8 is taken by D1 in this case, so output 4 reads input 7 instead, and only
            // when en_OUT_from is 3.
            if (f.en_OUT_from == 3) path(4, 7, false, 0, 0);
        } else {
            path(3, 6, out_reg, f.clk_out_source, f.clk_out_inv);
            path(4, 8, false, 0, 0);
        }
        return;
    }
    path(1, 9, in_reg, shared ? f.clk_out_source : f.clk_in_source, shared ? f.clk_out_inv : f.clk_in_inv);
    path(3, 6, out_reg, f.clk_out_source, f.clk_out_inv);
    path(4, 8, false, 0, 0);
}

int32_t NetlistEval::add_part(int32_t line, const std::string& type, CellFn fn, std::vector<In> in, int32_t out) {
    // A negative slot asks for an internal one that no line output names. The slot is returned so
    // that the next part can read it. Owner and index are recorded before the push, while
    // cells_.size() is still the position of the new cell.
    if (out < 0) out = new_slot();
    Cell c;
    c.line = line;
    c.type = type;
    c.def = &kpe_def(fn);
    c.in = std::move(in);
    c.out.push_back(out);
    owner_[static_cast<size_t>(out)] = static_cast<int32_t>(cells_.size());
    driven_[static_cast<size_t>(out)] = 1;
    cells_.push_back(std::move(c));
    return out;
}

void NetlistEval::add_ddr_in(int32_t line, const std::string& type, const In& d, const In& clock, int32_t q0,
                             int32_t q1) {
    // The flip-flops made here react to a rising clock, so the falling edge is a rising edge of
    // the inverted clock. A constant clock is flipped in konst, because read() does not apply inv
    // to constants.
    In falling = clock;
    if (falling.konst >= 0)
        falling.konst ^= 1;
    else
        falling.inv ^= 1;
    for (auto [ck, q] : {std::pair{clock, q0}, std::pair{falling, q1}}) {
        if (q < 0) continue;
        std::vector<In> in(6);
        in[seq_data] = d;
        in[seq_clock] = ck;
        add_part(line, type, CellFn::FlipFlop, std::move(in), q);
    }
}

void NetlistEval::add_ddr_out(int32_t line, const std::string& type, const In& d0, const In& d1, const In& clock,
                              const In& ddr, int32_t q) {
    if (q < 0) return;
    std::array<In, 2> word;
    for (size_t k = 0; k < 2; ++k) {
        // Both data inputs are taken on the same clock edge. While the clock is high the output
        // then shows D0, while it is low D1; with the DDR select at 0 it shows D0 for the whole
        // cycle.
        std::vector<In> in(6);
        in[seq_data] = k == 0 ? d0 : d1;
        in[seq_clock] = clock;
        word[k].slot = add_part(line, type, CellFn::FlipFlop, std::move(in), -1);
    }
    In both;
    both.slot = add_part(line, type, CellFn::Mux2, {clock, word[0], word[1]}, -1);  // D0 while the clock is high
    add_part(line, type, CellFn::Mux2, {ddr, both, word[0]}, q);
}

int32_t NetlistEval::new_slot() {
    // The three vectors must keep the same length, since one slot number indexes them all.
    values_.push_back(0);
    owner_.push_back(-1);
    driven_.push_back(0);
    return static_cast<int32_t>(values_.size()) - 1;
}

void NetlistEval::add_bridge(const Caeconst::Tnetline& nl, int32_t line, uint32_t word,
                             const std::function<void(const std::string&)>& bad) {
    // The word is the two top bits plus code 26 in bits 22 to 27 (26 << 22 = 0x06800000).
    // Requiring the exact word rules out any other kind, output mode or flag beside the bridge.
    if (word != 0xC6800000u) {
        bad("a bridge beside other kinds");
        return;
    }
    const int32_t n = nl[0];
    int32_t g = 0;
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t ref = nl[static_cast<size_t>(k)];
        // Open and constant inputs do not count; exactly one live input among 1 to 8 must remain,
        // and that is the one the bridge passes.
        if (is_open(ref) || ref == Newnet::const0 || ref == Newnet::const1) continue;
        if (k > 8) {
            bad("bridge input " + dec(k) + " is connected");
            return;
        }
        if (g != 0) {
            bad("a bridge with inputs " + dec(g) + " and " + dec(k));
            return;
        }
        g = k;
    }
    if (g == 0) {
        bad("a bridge without its input");
        return;
    }
    // output 1 of the second half does not exist
    for (size_t k = static_cast<size_t>(n) + 1; k + 2 < nl.size();) {
        const int32_t p = Fpga_utils::Pin(nl[k] & 511);
        if (p != 2 && nl[k + 2] != -2 && nl[k + 2] != -4) {
            bad("bridge output " + dec(p) + " has loads");
            return;
        }
        for (k += 2; k < nl.size() && nl[k] != -2 && nl[k] != -4; ++k) {
        }
        if (k >= nl.size() || nl[k] == -4) break;
        ++k;
    }
    In x;
    x.input = g;
    std::string why;
    if (!resolve(nl[static_cast<size_t>(g)], x, why)) {
        bad("input " + dec(g) + ": " + why);
        return;
    }
    auto it = slot_of_.find(int64_t{line} * 512 + 2);
    if (it == slot_of_.end()) return;  // nothing reads it
    Cell b;
    b.line = line;
    b.type = "KPE";
    b.def = &kpe_def(CellFn::Buffer);
    b.in = {x};
    // A buffer writes the inverted value to its second output; -1 says that there is none.
    b.out = {it->second, -1};
    owner_[static_cast<size_t>(it->second)] = static_cast<int32_t>(cells_.size());
    driven_[static_cast<size_t>(it->second)] = 1;
    cells_.push_back(std::move(b));
}

// A route-through KPE only passes a clock or enable on along its carry
// lines: no logic of its own, every input tied to 0, no output read.
static void check_route_through(const Caeconst::Tnetline& nl, uint32_t word,
                                const std::function<void(const std::string&)>& bad) {
    // The mask covers bits 6 to 29, that is everything but the kind of half 1 and the two mark
    // bits. The element adds no cell; it is only checked here.
    if ((word & 0x3FFFFFC0u) != 0) {
        bad("a route-through KPE with other kinds beside it");
        return;
    }
    const int32_t n = nl[0];
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t ref = nl[static_cast<size_t>(k)];
        if (!is_open(ref) && ref != 16) {
            bad("route-through input " + dec(k) + " is connected");
            return;
        }
    }
    for (size_t k = static_cast<size_t>(n) + 1; k + 2 < nl.size();) {
        if (nl[k + 2] != -2 && nl[k + 2] != -4) {
            bad("route-through output " + dec(Fpga_utils::Pin(nl[k] & 511)) + " has loads");
            return;
        }
        for (k += 2; k < nl.size() && nl[k] != -2 && nl[k] != -4; ++k) {
        }
        if (k >= nl.size() || nl[k] == -4) break;
        ++k;
    }
}

void NetlistEval::add_kpe(const Caeconst::Tnetline& nl, int32_t line, const ElementFacts& facts,
                          std::vector<std::string>& errors, bool array_edge) {
    const int32_t n = nl[0];
    const auto uw = static_cast<uint32_t>(nl[static_cast<size_t>(n) + 2]);
    // Fields of the type word: LUT kind and register kind of half 1 in bits 0 to 5 and 6 to 11,
    // the output mode in 12 to 15, LUT and register kind of half 2 in 16 to 21 and 22 to 27, and
    // the 8-input flag in bit 29. For example 0xC0010002 has kind 2 in half 1 and kind 1 in half
    // 2. What follows first checks the whole combination and only then makes cells.
    const int32_t c1 = static_cast<int32_t>(uw & 0x3Fu), s1 = static_cast<int32_t>((uw >> 6) & 0x3Fu);
    const int32_t co = static_cast<int32_t>((uw >> 12) & 0xFu);
    const int32_t c2 = static_cast<int32_t>((uw >> 16) & 0x3Fu), s2 = static_cast<int32_t>((uw >> 22) & 0x3Fu);
    const bool in8 = (uw & 0x20000000u) != 0;
    const std::string at = "line " + dec(line) + " (KPE " + dec(c1) + "/" + dec(s1) + "/" + dec(co) + "/" + dec(c2) +
                           "/" + dec(s2) + ")";
    const size_t before = errors.size();
    auto bad = [&](const std::string& what) { errors.push_back(at + ": " + what); };
    if (s1 == Bridge || s2 == Bridge) {
        add_bridge(nl, line, uw, bad);
        return;
    }
    if (c1 == CpRoute) {
        check_route_through(nl, uw, bad);
        return;
    }
    // The start of a carry chain has this register code in half 1 and nothing else. It passes
    // input 11 on to outputs 1, 4 and 7.
    const bool chain = is_chain_kind(c1), start01 = c1 == 0 && s1 == C_0_1 && c2 == 0 && s2 == 0;
    // two adder bits: the lower in half 1 (inputs 5-8), the upper in half 2
    const bool two_bits = is_double_kind(c1) && c2 == c1;
    // a C_OR element between folded drivers: input 16 joins its carry input, output 7 carries its carry out
    const bool or_link = !array_edge && c1 == 24 && c2 == 0;
    // Route2 beside a comb kind: OUT2 = OUT1 xor input 16
    const bool route2 = !array_edge && c2 == 28 && c1 != 0 && !is_chain_kind(c1) && s2 == 0;
    const auto has_member = [&](int b) { return ((facts.route >> b) & 1u) != 0; };
    // C_XOR with OR in half 2 and route bit 32: OUT2 = OUT1 xor CI
    const bool sum2 = !array_edge && c1 == 25 && c2 == 1 && s2 == 0 && ((facts.route >> 32) & 1u) != 0;
    // C_CAT with O_MUX: output 7 = input 16 AND OUT1
    const bool omux = !array_edge && c1 == 26 && co == 5;
    // output modes O_0 and O_1 alone: output 7 carries the constant
    const bool const7 = !array_edge && (co == 1 || co == 2) && c1 == 0 && s1 == 0 && c2 == 0 && s2 == 0;
    // POUT1 alone: output 1 passes input 16
    const bool pout1 = !array_edge && c1 == 0 && s1 == POUT1 && co == 0 && c2 == 0 && s2 == 0;
    // a clock (enable) over the carry lines: input 14 (17) in place of 9 (10);
    // the intake of such a line drives output 3 with OUT1 and output 6 with OUT2
    const bool cp_clk = !array_edge && has_member(22), cp_en = !array_edge && has_member(23);
    // (the mapper gives bits 48 and 51 other meanings on chain and product elements)
    const bool intake_word = (uw & 0x3FFFFFFFu) == 0x00020002u;
    const bool intake3 = !array_edge && intake_word && has_member(48), intake6 = intake3 && has_member(51);
    auto comb_known = [&](int32_t c) { return c == 0 || kpe_lut_tables().count(c) != 0 || (c == 28 && route2); };
    auto seq_known = [](int32_t s) { return s == 0 || is_register_kind(s); };
    const bool ram1 = s1 == RamPass1, ram2 = s2 == RamPass2;
    const bool seq_ok = start01 || pout1 || ((seq_known(s1) || ram1) && (seq_known(s2) || ram2 || (chain && s2 == Carry)));
    // an array's edge element gives the array its LUT outputs; its output mode
    // and chain pins belong to the array
    const auto x_input = [&](int32_t k, int member) {
        // The AND input counts only when route bit 35 and the bit of the input itself are both set
        // and the input is neither open nor tied to 0.
        return !array_edge && has_member(35) && has_member(member) && k <= n && !is_open(nl[static_cast<size_t>(k)]) &&
               nl[static_cast<size_t>(k)] != 16;
    };
    const bool x15 = x_input(15, 46), x12 = x_input(12, 45);
    // output modes O_OR and O_OR2: output 7 = input 16 OR OUT1 (OUT2)
    const bool por = !array_edge && (co == 6 || co == 7);
    // the product register takes its product in output mode 1
    if (!comb_known(c1) || !comb_known(c2) || !seq_ok || (co != 0 && !array_edge && !por && !const7 && !omux && !(co == 1 && (x15 || x12))) ||
        (is_chain_kind(c2) && !two_bits) || (is_double_kind(c1) && !two_bits))
        bad("kinds not supported by the evaluator");
    if (chain && !two_bits && ((c2 != 0 && !sum2) || (s2 != 0 && s2 != Carry && !in8))) bad("a chain kind shares its KPE");
    // (a register behind a multiplexer as its second output reads the multiplexer)
    const bool mux_second = is_mux_kind(c1) && c2 == 0 && is_register_kind(s2) && in8;
    if (is_mux_kind(c2) || (is_mux_kind(c1) && (c2 != 0 || s2 != 0) && !mux_second)) bad("a multiplexer shares its KPE");
    if ((c1 != 0 || c2 != 0) && n < 8) bad("a LUT with " + dec(n) + " inputs");
    if ((s1 != 0 || s2 != 0) && n < 9) bad("a register without clock input");
    // Inputs from 12 on may be live only where one of the modes found above uses them. Each new
    // mode that reads such an input needs its exception here, or its lines are refused.
    for (int32_t k = 12; k <= n && !array_edge; ++k)  // tied to constant 0 they stay unused
        if (!(k == 15 && x15) && !(k == 12 && x12) && !(k == 13 && chain) && !(k == 16 && (por || or_link || pout1 || route2 || omux)) && !(k == 18 && ram1) &&
            !(k == 14 && cp_clk) && !(k == 17 && cp_en) &&
            !(k == 19 && ram2) && !is_open(nl[static_cast<size_t>(k)]) && nl[static_cast<size_t>(k)] != 16)
            bad("input " + dec(k) + " (carry, propagate or RAM) is connected");
    const bool carry_out = chain || start01 || facts.cout == 1 || facts.cout == 2;
    // outputs 3-8 without a load are no use of the carry and propagate paths
    for (size_t k = static_cast<size_t>(n) + 1; k + 2 < nl.size();) {
        const int32_t p = Fpga_utils::Pin(nl[k] & 511);
        const bool loaded = nl[k + 2] != -2 && nl[k + 2] != -4;
        // Outputs 3 to 8 are allowed to have loads only where a cell made below will drive them,
        // so this list has to agree with the cells at the end of the method.
        if (p > 2 && p < 9 && loaded && !(p == 4 && carry_out) && !(p == 7 && (por || or_link || start01 || const7 || omux)) &&
            !(p == 3 && intake3) && !(p == 6 && intake6) && !array_edge) bad("output " + dec(p) + " (carry, propagate or RAM)");
        for (k += 2; k < nl.size() && nl[k] != -2 && nl[k] != -4; ++k) {
        }
        if (k >= nl.size() || nl[k] == -4) break;
        ++k;
    }
    // Indexed by input number, with entry 0 unused. Input 12 is skipped because its only use
    // outside an array is the AND input, which is resolved separately.
    std::array<In, 14> in{};
    for (int32_t k = 1; k <= n && k <= 13; ++k) {
        if (k == 12) continue;
        In& x = in[static_cast<size_t>(k)];
        x.input = k;
        const int32_t ref = nl[static_cast<size_t>(k)];
        std::string why;
        if (!is_open(ref) && !resolve(ref, x, why)) bad("input " + dec(k) + ": " + why);
    }
    In x_in12, x_in15, pin16;
    pin16.input = 16;
    pin16.konst = 0;  // open or tied to 0: the start of a propagate line
    if ((por || or_link || pout1 || route2 || omux) && n >= 16 && !is_open(nl[16])) {
        std::string why;
        // The preset constant must go first: resolve() fills in the slot of a live reference but
        // leaves konst alone, and read() would keep returning 0.
        pin16.konst = -1;
        if (!resolve(nl[16], pin16, why)) bad("input 16: " + why);
    }
    In ram_in1, ram_in2, line_clk, line_en;
    for (auto [k, x, on, line_pin] : {std::tuple{14, &line_clk, cp_clk, 9}, std::tuple{17, &line_en, cp_en, 10}}) {
        if (!on) continue;
        x->input = k;
        std::string why;
        // An input number beyond the end of the line counts as open.
        const int32_t ref = k <= n ? nl[static_cast<size_t>(k)] : 0;
        if (is_open(ref) || ref == 16) {
            bad("the route word takes input " + dec(k) + ", which is open");
            continue;
        }
        if (!resolve(ref, *x, why)) bad("input " + dec(k) + ": " + why);
        if (line_pin <= n && !is_open(nl[static_cast<size_t>(line_pin)]))
            bad("input " + dec(line_pin) + " is connected beside the line on input " + dec(k));
        // the inversion of the line's input is configured by two route bits
        const int b = k == 14 ? 8 : 10;
        const bool inv = (static_cast<uint32_t>(ref) & inv_bit) != 0;
        if (has_member(b) != inv || has_member(b + 1) != inv)
            bad("input " + dec(k) + (inv ? " is inverted, its route bits are not" : " is plain, its route bits invert it"));
        // Putting the line into the place of input 9 or 10 lets add_register() below read its
        // clock and enable as usual, without knowing where they came from.
        in[static_cast<size_t>(line_pin)] = *x;
    }
    for (auto [k, x, on] : {std::tuple{12, &x_in12, x12}, std::tuple{15, &x_in15, x15}, std::tuple{18, &ram_in1, ram1},
                            std::tuple{19, &ram_in2, ram2}}) {
        if (!on) continue;
        x->input = k;
        std::string why;
        if (!resolve(nl[static_cast<size_t>(k)], *x, why)) bad("input " + dec(k) + ": " + why);
    }
    // All checks are done by now, and no cell has been added yet, so a faulty line leaves nothing
    // behind.
    if (errors.size() != before) return;

    auto out_slot = [&](int32_t p) {
        auto it = slot_of_.find(int64_t{line} * 512 + p);
        return it == slot_of_.end() ? -1 : it->second;
    };
    auto own = [&](int32_t slot) {
        if (slot < 0) return;
        // The index is that of the cell about to be pushed, so own() has to be called before the
        // push_back of that cell and with no other push in between.
        owner_[static_cast<size_t>(slot)] = static_cast<int32_t>(cells_.size());
        driven_[static_cast<size_t>(slot)] = 1;
    };
    const int32_t o1 = out_slot(1), o2 = out_slot(2), o4 = out_slot(4);
    const int32_t o3 = intake3 ? out_slot(3) : -1, o6 = intake6 ? out_slot(6) : -1;
    // a register behind the LUT as the second output reads OUT1
    const bool second_output = c1 != 0 && c2 == 0 && s2 != 0 && s2 != Carry && !ram2 && in8;
    int32_t comb1 = -1, comb2 = -1;
    if (c1 != 0 || c2 != 0) {
        Cell c;
        c.line = line;
        c.type = "KPE";
        c.def = &kpe_def(CellFn::KpeLut);
        c.in.assign(in.begin() + 1, in.begin() + 9);
        // The LUT value gets an internal slot when a register stands between it and output 1, or
        // when the line has no output 1 but something inside the element still needs the value.
        // Otherwise the LUT writes output 1 directly.
        if (c1 != 0) comb1 = s1 != 0 || (second_output && o1 < 0) || ((route2 || omux || o3 >= 0) && o1 < 0) ? new_slot() : o1;
        // The same for half 2. The code Carry makes no register, so the LUT keeps output 2 then.
        // With Route2 the output is made by the XOR cell below and not by the LUT.
        if (c2 != 0 && !route2) comb2 = s2 != 0 && s2 != Carry ? new_slot() : o6 >= 0 && o2 < 0 ? new_slot() : o2;
        c.out = {comb1, comb2};
        if (chain) {
            c.carry = static_cast<uint8_t>(c1);
            // A double kind has one inversion bit for each sum; the other chain kinds use bit 0
            // alone.
            c.inv1 = static_cast<uint8_t>(facts.inv_LUT_out & (two_bits ? 3 : 1));
            // Input 13, the carry input, becomes c.in[8], and input 16 of a C_OR element c.in[9].
            // eval_comb() finds both by these positions, so the order of the pushes matters.
            c.in.push_back(in[13]);
            // For a single-bit chain kind output 2 carries the carry or the second sum. When a
            // register behind OUT1 owns output 2, the chain cell must not write it.
            c.out = {comb1, two_bits ? comb2 : second_output ? -1 : o2, o4};
            c.sum2 = sum2;
            if (or_link) {
                c.in.push_back(pin16);
                c.out.push_back(out_slot(7));
            }
        }
        // For chain kinds the table is built without inversion: eval_comb() needs the plain node
        // values for the carry and inverts the sum only after the carry has been joined to it.
        c.lut = kpe_lut_word(c1, route2 ? 0 : c2, in8, facts.comb_LUT_value, chain ? 0 : facts.inv_LUT_out);
        if (!chain && x15) {
            // The position is taken before the push, so it names the input being added. The two
            // AND inputs are independent, which is why each has its own index.
            c.x_and1 = static_cast<int8_t>(c.in.size());
            c.in.push_back(x_in15);
        }
        if (!chain && x12) {
            c.x_and2 = static_cast<int8_t>(c.in.size());
            c.in.push_back(x_in12);
        }
        // The low two bits say where the data inputs are: 1 for inputs 1 to 4 with selects on 5 to
        // 8, 2 for the reverse. The value 4 inverts the result. A value of 0 means no multiplexer.
        if (is_mux_kind(c1)) c.mux = static_cast<uint8_t>((c1 == 7 || c1 == 9 ? 1 : 2) | (facts.inv_LUT_out & 1 ? 4 : 0));
        for (int32_t slot : c.out) own(slot);
        cells_.push_back(std::move(c));
    }
    auto add_register = [&](int32_t half, int32_t kind, int32_t data_slot) {
        Cell r;
        r.line = line;
        r.type = "KPE";
        // Kinds 3 and 5 are latches, the others flip-flops. Clock and reset come from inputs 9 and
        // 11. Input 10 is the set for kinds 4 and 5 and the enable for kinds 1, 3 and 6; kind 6
        // uses input 11 as set and has no reset. Without a LUT in front, the data comes from an
        // element input.
        r.def = &kpe_def(kind == 3 || kind == 5 ? CellFn::Latch : CellFn::FlipFlop);
        r.in.assign(6, In{});
        if (data_slot >= 0) {
            r.in[seq_data].slot = data_slot;
        } else {
            // half 1 without LUT beside a used half 2: its data came to input 5
            const bool beside = c2 != 0 || (s2 != 0 && !ram2);
            int32_t k = half == 1 && beside ? 5 : 1;
            // Half 2 takes the first live input from 1 to 8. When none is live, k stays 1 and the
            // data is input 1, constant or absent.
            for (int32_t j = 1; half == 2 && j <= 8; ++j)
                if (in[static_cast<size_t>(j)].slot >= 0) {
                    k = j;
                    break;
                }
            r.in[seq_data] = in[static_cast<size_t>(k)];
        }
        r.in[seq_clock] = in[9];
        r.in[seq_reset] = in[11];
        if (kind == 4 || kind == 5) r.in[seq_set] = in[10];
        if (kind == 6) r.in[seq_set] = in[11], r.in[seq_reset] = In{};
        if (kind == 1 || kind == 3 || kind == 6) r.in[seq_enable] = in[10];
        const int32_t o = half == 1 ? o1 : o2;
        r.out = {o};
        r.init = r.q = facts.FF_init == 17 ? 1 : 0;
        own(o);
        cells_.push_back(std::move(r));
    };
    if (por) {
        // Mode 6 ORs LUT output 1, mode 7 LUT output 2. In a single-bit chain element the second
        // value is written straight to output 2, so that slot is read there instead of comb2.
        const int32_t from = co == 6 ? comb1 : chain && !two_bits ? o2 : comb2;
        const int32_t o7 = out_slot(7);
        if (from < 0) {
            bad("output mode " + dec(co) + " without the LUT output it ORs");
            return;
        }
        if (o7 >= 0) {
            Cell g;
            g.line = line;
            g.type = "KPE";
            g.def = find_cell("OR");
            In x;
            x.slot = from;
            g.in = {pin16, x};
            g.out = {o7};
            own(o7);
            cells_.push_back(std::move(g));
        }
    }
    // The data slot is -1 when the half has no LUT; add_register() then looks for the data among
    // the element inputs. Codes that stand for no register are kept out here.
    if (s1 != 0 && s1 != C_0_1 && !pout1 && !ram1) add_register(1, s1, c1 != 0 ? comb1 : -1);
    if (s2 != 0 && s2 != Carry && !ram2) add_register(2, s2, c2 != 0 ? comb2 : second_output ? comb1 : -1);
    // carry outputs of elements outside the chain kinds
    auto add_buffer = [&](const In& x, int32_t to) {
        if (to < 0) return;
        Cell b;
        b.line = line;
        b.type = "KPE";
        b.def = &kpe_def(CellFn::Buffer);
        b.in = {x};
        b.out = {to, -1};
        own(to);
        cells_.push_back(std::move(b));
    };
    if (pout1) add_buffer(pin16, o1);
    // Outputs 3 and 6 repeat the LUT values, also where no output 1 or 2 exists; comb1 and comb2
    // were given internal slots for that case.
    for (auto [from, to] : {std::pair{comb1, o3}, std::pair{comb2, o6}}) {
        if (to < 0) continue;
        if (from < 0) {
            bad("an intake without the LUT output it passes to the carry line");
            return;
        }
        In x;
        x.slot = from;
        add_buffer(x, to);
    }
    // a gate of OUT1 and input 16 on output 2 (Route2) or output 7 (O_MUX)
    auto add_gate16 = [&](const char* gate, int32_t to) {
        // Without the target output nothing reads the gate, so none is made.
        if (to < 0 || comb1 < 0) return;
        Cell g;
        g.line = line;
        g.type = "KPE";
        g.def = find_cell(gate);
        In x;
        x.slot = comb1;
        g.in = {pin16, x};
        g.out = {to};
        own(to);
        cells_.push_back(std::move(g));
    };
    if (route2) add_gate16("XOR", o2);
    if (omux) add_gate16("AND", out_slot(7));
    if (const7) {
        In k;
        // Output mode 2 gives constant 1, mode 1 constant 0.
        k.konst = co == 2 ? 1 : 0;
        add_buffer(k, out_slot(7));
    }
    if (ram1) add_buffer(ram_in1, o1);
    if (ram2) add_buffer(ram_in2, o2);
    // Input 11 goes to three outputs through three buffers, since a buffer cell has only one plain
    // output.
    if (start01) {
        add_buffer(in[11], o4);
        add_buffer(in[11], o1);
        add_buffer(in[11], out_slot(7));
    } else if (!chain && carry_out) {
        // cout 1 or 2 says which of the two outputs also leaves on the carry output 4. When the
        // line has no output 4 there is nothing to make, and a source that does not exist is no
        // error.
        const int32_t from = facts.cout == 1 ? o1 : o2;
        if (from < 0 && o4 >= 0) {
            bad("carry out from output " + dec(facts.cout) + ", which the line does not have");
            return;
        }
        In x;
        x.slot = from;
        add_buffer(x, o4);
    }
    // the direct outputs into hard blocks and IO cells carry the outputs of the
    // halves; beside a block output passed on that output, the half's LUT output
    for (int32_t half : {1, 2}) {
        const bool pass = half == 1 ? ram1 : ram2;
        // The direct outputs are numbers 9 and 10, for halves 1 and 2.
        const int32_t direct = out_slot(half + 8);
        const int32_t from = pass ? (half == 1 ? comb1 : comb2) : half == 1 ? o1 : o2;
        const bool used = half == 1 ? c1 != 0 || s1 != 0 : c2 != 0 || s2 != 0;
        if (direct < 0 || from < 0 || !used) continue;
        Cell b;
        b.line = line;
        b.type = "KPE";
        b.def = &kpe_def(CellFn::Buffer);
        In x;
        x.slot = from;
        x.input = 0;
        b.in = {x};
        b.out = {direct, -1};
        own(direct);
        cells_.push_back(std::move(b));
    }
}

void NetlistEval::order_cells(std::vector<std::string>& errors) {
    const size_t count = cells_.size();
    std::vector<std::vector<size_t>> readers(count);
    std::vector<size_t> waiting(count, 0);
    // Outputs of flip-flops and latches count as sources, like ports. This lets feedback through a
    // register pass, while a cycle of combinational cells alone is an error.
    auto driver = [&](const In& in) -> int32_t {
        if (in.slot < 0) return -1;
        const int32_t o = owner_[static_cast<size_t>(in.slot)];
        return o >= 0 && !is_seq(*cells_[static_cast<size_t>(o)].def) ? o : -1;
    };
    for (size_t i = 0; i < count; ++i) {
        if (is_seq(*cells_[i].def)) {
            seq_.push_back(i);
            continue;
        }
        for (const In& in : cells_[i].in) {
            const int32_t o = driver(in);
            if (o < 0) continue;
            // One entry and one count per connection, not per driver: a cell that reads the same
            // driver twice waits for two and is released by two entries.
            readers[static_cast<size_t>(o)].push_back(i);
            ++waiting[i];
        }
    }
    std::vector<size_t> ready;
    for (size_t i = 0; i < count; ++i)
        if (!is_seq(*cells_[i].def) && waiting[i] == 0) ready.push_back(i);
    // ready grows while it is walked. A cell enters it when its last driver has been placed, so
    // comb_ holds every driver before its readers and one pass over it is enough.
    for (size_t k = 0; k < ready.size(); ++k) {
        comb_.push_back(ready[k]);
        for (size_t r : readers[ready[k]])
            if (--waiting[r] == 0) ready.push_back(r);
    }
    if (comb_.size() + seq_.size() == count) return;

    // Every cell left waits for another one left: walk back to a repeat.
    size_t start = 0;
    while (is_seq(*cells_[start].def) || waiting[start] == 0) ++start;
    std::vector<size_t> path{start};
    // Holds the position of each visited cell in the path, -1 for the others. On a repeat this
    // position is where the loop begins; what came before only led into it. The path runs from
    // reader to driver, so it is reversed for the message to follow the signal.
    std::vector<int64_t> seen(count, -1);
    seen[start] = 0;
    for (;;) {
        size_t u = path.back();
        size_t pred = u;
        for (const In& in : cells_[u].in) {
            const int32_t o = driver(in);
            if (o >= 0 && waiting[static_cast<size_t>(o)] > 0) {
                pred = static_cast<size_t>(o);
                break;
            }
        }
        if (seen[pred] >= 0) {
            std::vector<size_t> loop(path.begin() + seen[pred], path.end());
            std::reverse(loop.begin(), loop.end());
            std::string text = "combinational loop: ";
            for (size_t v : loop) text += where(cells_[v]) + " -> ";
            errors.push_back(text + where(cells_[loop.front()]));
            return;
        }
        seen[pred] = static_cast<int64_t>(path.size());
        path.push_back(pred);
    }
}

// ---- evaluation ----

std::string NetlistEval::where(const Cell& c) const { return "line " + dec(c.line) + " (" + c.type + ")"; }

bool NetlistEval::fail(const std::string& what) {
    // Only the first message is kept, as later ones are mostly consequences of it. The return
    // value lets callers write return fail(...).
    if (error_.empty()) error_ = what;
    return false;
}

uint8_t NetlistEval::read(const Cell& c, const In& in) {
    // The order matters. Constants are returned without inversion, an absent input reads as 0, and
    // kZ is caught before the XOR, which would turn the 2 into a 3. A floating read gives 0 and
    // records the error, so the current pass can go on to its end.
    if (in.konst >= 0) return static_cast<uint8_t>(in.konst);
    if (in.slot < 0) return 0;
    const uint8_t v = values_[static_cast<size_t>(in.slot)];
    if (v == kZ) {
        fail(where(c) + ": input " + dec(in.input) + " reads a floating tristate output");
        return 0;
    }
    return v ^ in.inv;
}

void NetlistEval::eval_comb(Cell& c) {
    const CellDef& d = *c.def;
    auto in = [&](size_t k) { return read(c, c.in[k]); };
    auto out = [&](size_t k, uint8_t v) {
        if (k < c.out.size()) write(c.out[k], v);
    };
    const uint8_t inv = d.invert ? 1 : 0;
    switch (d.fn) {
        case CellFn::Constant:
            out(0, 0);
            out(1, 1);
            break;
        case CellFn::Buffer: {
            const uint8_t v = in(0) ^ inv;
            out(0, v);
            // The second output is the complement: OB of a differential output buffer. Cells
            // without one have no second output or -1 in its place.
            out(1, v ^ 1);
            break;
        }
        case CellFn::Gate: {
            // Starts from the neutral value of the operation: 1 for AND, 0 for OR and XOR.
            uint8_t v = d.op == GateOp::And ? 1 : 0;
            for (size_t k = 0; k < c.in.size(); ++k) {
                const uint8_t a = in(k);
                v = d.op == GateOp::And ? (v & a) : d.op == GateOp::Or ? (v | a) : (v ^ a);
            }
            out(0, v ^ inv);
            break;
        }
        case CellFn::Mux2:
            out(0, (in(0) ? in(1) : in(2)) ^ inv);
            break;
        case CellFn::Mux4:
            // A is the low select bit: A = 1, B = 0 reads input 3, which is D1.
            out(0, in(2 + static_cast<size_t>(in(0) | in(1) << 1)));
            break;
        case CellFn::FullAdder: {
            const uint8_t a = in(0), b = in(1), ci = in(2);
            out(0, (a & b) | (a & ci) | (b & ci));
            out(1, a ^ b ^ ci);
            break;
        }
        case CellFn::AndCarry: {
            const uint8_t p = in(0) & in(1);
            out(0, p & in(2));
            out(1, p ^ in(2));
            break;
        }
        case CellFn::CarryMux:
            // B selects: with B = 1 the carry passes on, with B = 0 the carry out is A.
            out(0, in(1) ? in(2) : in(0));
            out(1, in(1) ^ in(2));
            break;
        case CellFn::Carry4: {
            // The start of the carry is CI or CYINIT. In each stage S = 1 passes the carry on and
            // S = 0 replaces it by DI. The sum has to use the carry before the update, CO shows it
            // after.
            uint8_t carry = in(0) | in(1);
            for (size_t k = 0; k < 4; ++k) {
                const uint8_t s = in(6 + k);
                out(4 + k, s ^ carry);
                carry = s ? carry : in(2 + k);
                out(k, carry);
            }
            break;
        }
        case CellFn::Tristate:
        case CellFn::Bidir: {
            // The enable of a generic buffer is active low. On a mapped IO buffer build() has set
            // enable_high, and the same input drives when it is 1.
            const bool drive = in(1) == (c.enable_high ? 1 : 0);
            const uint8_t a = in(0);
            const size_t o = d.fn == CellFn::Bidir ? 1 : 0;
            out(o, drive ? a : kZ);
            out(o + 1, drive ? a ^ 1 : kZ);
            if (d.fn == CellFn::Bidir && c.in[2].present()) out(0, in(2));
            break;
        }
        case CellFn::Multiplier: {
            // operands of 100 bits, most significant first; the product modulo 2^200
            std::array<uint64_t, 2> a{}, b{};
            for (size_t k = 0; k < 100; ++k) {
                const size_t bit = 99 - k;
                if (in(k)) a[bit / 64] |= uint64_t{1} << (bit % 64);
                if (in(100 + k)) b[bit / 64] |= uint64_t{1} << (bit % 64);
            }
            std::array<uint64_t, 4> p{};
            for (size_t i = 0; i < 2; ++i) {
                uint64_t carry = 0;
                for (size_t j = 0; j < 2; ++j) {
                    // Cannot overflow: the largest product of two 64-bit words plus two more words
                    // is exactly 2^128 - 1. The final carry of each row goes to p[i + 2], which no
                    // earlier row has written.
                    const unsigned __int128 t =
                        static_cast<unsigned __int128>(a[i]) * b[j] + p[i + j] + carry;
                    p[i + j] = static_cast<uint64_t>(t);
                    carry = static_cast<uint64_t>(t >> 64);
                }
                p[i + 2] = carry;
            }
            for (size_t k = 0; k < 200; ++k) {
                const size_t bit = 199 - k;
                out(k, static_cast<uint8_t>((p[bit / 64] >> (bit % 64)) & 1));
            }
            break;
        }
        case CellFn::MultArray: {
            // both operands sign-extended to 256 bits, the product modulo 2^256
            auto operand = [&](size_t from, size_t count) {
                std::array<uint64_t, 4> v{};
                for (size_t k = 0; k < 256; ++k) {
                    // Past the top bit of the operand its last input is read again, which is the
                    // sign extension. The count must not be 0; add_mult_array() reports an array
                    // that has an empty operand.
                    const uint8_t bit = in(from + std::min(k, count - 1));
                    if (bit) v[k / 64] |= uint64_t{1} << (k % 64);
                }
                return v;
            };
            const std::array<uint64_t, 4> a = operand(0, c.a_bits), b = operand(c.a_bits, c.in.size() - c.a_bits);
            std::array<uint64_t, 4> p{};
            for (size_t i = 0; i < 4; ++i) {
                unsigned __int128 carry = 0;
                // Partial products from word 4 up are left out, which is the reduction modulo
                // 2^256. In two's complement the low bits come out right for negative operands
                // too.
                for (size_t j = 0; i + j < 4; ++j) {
                    const unsigned __int128 t = static_cast<unsigned __int128>(a[i]) * b[j] + p[i + j] + carry;
                    p[i + j] = static_cast<uint64_t>(t);
                    carry = t >> 64;
                }
            }
            for (size_t k = 0; k < c.out.size(); ++k) {
                const size_t bit = k / 2;
                out(k, bit < 256 ? static_cast<uint8_t>((p[bit / 64] >> (bit % 64)) & 1) : 0);
            }
            break;
        }
        case CellFn::Opaque:
            for (size_t k = 0; k < c.out.size(); ++k) out(k, 0);
            break;
        case CellFn::KpeLut: {
            std::array<uint8_t, 9> v{};
            // An open input is unknown here and not 0, so a function that really depends on it can
            // be noticed. Where the table ignores the input, the result is still known.
            for (size_t k = 1; k <= 8; ++k) v[k] = c.in[k - 1].present() ? in(k - 1) : kX;
            auto nib = [&](int node) { return (c.lut >> (4 * node)) & 0xFu; };
            uint8_t o1 = kX, o2 = kX;
            if (c.mux != 0) {
                // The four select-side inputs go in pairs through two LUT2 nodes, giving the
                // select bits s0 and s1. Those nodes are 2 and 3 when the selects are on inputs 5
                // to 8, and 0 and 1 when they are on 1 to 4.
                const size_t data = (c.mux & 3) == 1 ? 1 : 5, sel = (c.mux & 3) == 1 ? 5 : 1;
                const uint8_t s0 = lut2(nib(static_cast<int>(sel - 1) / 2), v[sel], v[sel + 1]);
                const uint8_t s1 = lut2(nib(static_cast<int>(sel + 1) / 2), v[sel + 2], v[sel + 3]);
                bool first = true;
                // Goes through the select values that are still possible. The output is known when
                // all data inputs that could be chosen agree: with s0 = 0 and s1 unknown these are
                // data inputs 1 and 3 of the four.
                for (uint8_t a = 0; a <= 1; ++a)
                    for (uint8_t b = 0; b <= 1; ++b) {
                        if ((s0 != kX && s0 != a) || (s1 != kX && s1 != b)) continue;
                        const uint8_t d = v[data + a + 2 * b];
                        o1 = first ? d : (o1 == d ? o1 : kX);
                        first = false;
                    }
                if (o1 != kX && (c.mux & 4)) o1 ^= 1;
            } else {
                // The tree of the seven nodes; l11 and l10 are the values of the two halves.
                // kpe_lut_word() has already set node 6 so that o1 is either node 5 alone or the
                // function of all eight inputs.
                const uint8_t l00 = lut2(nib(0), v[1], v[2]), l01 = lut2(nib(1), v[3], v[4]);
                const uint8_t l02 = lut2(nib(2), v[5], v[6]), l03 = lut2(nib(3), v[7], v[8]);
                const uint8_t l10 = lut2(nib(4), l00, l01), l11 = lut2(nib(5), l02, l03);
                o1 = lut2(nib(6), l10, l11);
                o2 = l10;
                if (c.carry != 0) {
                    // Each case reads the plain node values and the carry input and gives the
                    // carry out together with the sum. Where the condition of the carry is o1
                    // itself, the carry has to be computed before o1 becomes the sum. pick() keeps
                    // a result known under an unknown condition when both choices are equal.
                    uint8_t ci = c.in.size() > 8 && c.in[8].present() ? in(8) : kX;
                    auto x_or = [](uint8_t a, uint8_t b) -> uint8_t { return a == kX || b == kX ? kX : a ^ b; };
                    auto o_r = [](uint8_t a, uint8_t b) -> uint8_t {
                        return a == 1 || b == 1 ? 1 : a == kX || b == kX ? kX : 0;
                    };
                    auto pick = [](uint8_t s, uint8_t one, uint8_t zero) -> uint8_t {
                        if (s == kX) return one == zero ? one : kX;
                        return s ? one : zero;
                    };
                    auto no = [](uint8_t a) -> uint8_t { return a == kX ? kX : a ^ 1; };
                    uint8_t co = kX;
                    switch (c.carry) {
                        case 22:  // C_MUX
                            o1 = x_or(o1, ci);
                            co = pick(l11, ci, l00);
                            break;
                        case 23:  // C_MUXOR
                            o1 = no(x_or(o1, ci));
                            co = pick(l03, no(l00), ci);
                            break;
                        case 25:  // C_XOR: its carry out reads as an adder's (no chain reads it)
                            co = pick(o1, ci, o_r(l00, l11));
                            o1 = x_or(o1, ci);
                            break;
                        case 27:  // Route1
                            o1 = x_or(o1, ci);
                            co = ci;
                            break;
                        case 24:  // C_OR: the running OR of the chain, input 16 beside the carry
                            // A single 1 on the carry or on input 16 decides the OR. Then node 4
                            // chooses: 1 passes the running value on, 0 forces the result to 1.
                            if (c.in.size() > 9) ci = o_r(ci, in(9));
                            co = pick(l10, ci, 1);
                            o1 = co;
                            break;
                        case 14:  // ADDF2, ADDF2x, CY2, CY2x: two bits, the lower one first
                        case 16:
                        case 34:
                        case 36: {
                            // l11 and l10 say whether the lower and the upper bit pass the carry
                            // on; l02 and l00 give the carry when they do not. Example with kind
                            // 14: l02 = l03 = 1, l00 = 1, l01 = 0 and carry 0 give l11 = 0 and mid
                            // = 1, then l10 = 1, o2 = 0 and co = 1. That is 1 + 1 in the lower bit
                            // and 1 + 0 plus the carry in the upper one.
                            const uint8_t mid = pick(l11, ci, l02);
                            o1 = x_or(l11, ci);
                            o2 = x_or(l10, mid);
                            co = pick(l10, mid, l00);
                            break;
                        }
                        default:  // ADDF, ADDFx, CY, CYx
                            co = pick(o1, ci, o_r(l00, l11));
                            o1 = x_or(o1, ci);
                            break;
                    }
                    // Inversion touches the sums only; the carry out was fixed above and goes on
                    // plain.
                    if ((c.inv1 & 1) && o1 != kX) o1 ^= 1;
                    if (is_double_kind(c.carry)) {
                        if ((c.inv1 & 2) && o2 != kX) o2 ^= 1;
                    } else {
                        o2 = c.sum2 ? x_or(o1, ci) : co;
                    }
                    const uint8_t o4 = co;
                    // An unknown carry is an error only when something reads output 4. Otherwise a
                    // 0 is stored, which nobody sees.
                    if (o4 == kX && c.need[2]) fail(where(c) + ": carry out depends on an open input");
                    if (c.out.size() > 2) out(2, o4 == kX ? 0 : o4);
                    if (c.out.size() > 3) out(3, o4 == kX ? 0 : o4);
                }
            }
            auto and_x = [&](uint8_t v, int8_t k) -> uint8_t {
                if (k < 0) return v;
                const uint8_t x = in(static_cast<size_t>(k));
                // A known 0 on either side decides the AND even when the other side is unknown.
                return v == 0 || x == 0 ? 0 : v == kX || x == kX ? kX : 1;
            };
            o1 = and_x(o1, c.x_and1);
            o2 = and_x(o2, c.x_and2);
            const std::array<uint8_t, 2> o{o1, o2};
            for (size_t k = 0; k < 2; ++k) {
                // need was worked out in build() from the real readers, so an unused half may
                // depend on open inputs.
                if (o[k] == kX && c.need[k]) fail(where(c) + ": output " + dec(static_cast<int64_t>(k) + 1) + " depends on an open input");
                out(k, o[k] == kX ? 0 : o[k]);
            }
            break;
        }
        case CellFn::FlipFlop:
        case CellFn::Latch:
        case CellFn::DdrIn:
        case CellFn::DdrOut:
            break;
    }
}

bool NetlistEval::eval_level(Cell& c) {
    const CellDef& d = *c.def;
    // Resets and sets are active low, and reset wins when both are active. They work at any time
    // and before the latch, so a held reset also overrides a value that a flip-flop has just taken
    // on an edge.
    auto active_low = [&](int role) { return c.in[static_cast<size_t>(role)].present() && read(c, c.in[static_cast<size_t>(role)]) == 0; };
    if (active_low(seq_reset)) {
        c.q = 0;
    } else if (active_low(seq_set)) {
        c.q = 1;
    } else if (d.fn == CellFn::Latch) {
        // For flip-flops this method does not look at the clock: data is taken in settle(), and
        // here the stored q is only brought to the outputs.
        const bool enabled = !c.in[seq_enable].present() || read(c, c.in[seq_enable]) == 1;
        const bool open = read(c, c.in[seq_clock]) == (d.falling ? 0 : 1);
        if (open && enabled) c.q = read(c, c.in[seq_data]);
    }
    bool changed = false;
    for (size_t k = 0; k < c.out.size() && k < 2; ++k) {
        const int32_t slot = c.out[k];
        const uint8_t v = k == 0 ? c.q : c.q ^ 1;
        // The return value reports only a change of an output slot that exists. A state change
        // that nothing can see asks for no further round.
        if (slot < 0 || values_[static_cast<size_t>(slot)] == v) continue;
        values_[static_cast<size_t>(slot)] = v;
        changed = true;
    }
    return changed;
}

bool NetlistEval::propagate() {
    // Data may have to travel through several open latches, with logic between them that is
    // evaluated only in the next round. One round per sequential cell plus a margin is allowed for
    // that; more is taken as an oscillation.
    const size_t limit = seq_.size() + 2;
    for (size_t round = 0;; ++round) {
        for (size_t i : comb_) eval_comb(cells_[i]);
        bool changed = false;
        for (size_t i : seq_)
            if (eval_level(cells_[i])) changed = true;
        // Errors are looked at once per round, after all cells, because eval_comb() records them
        // and does not stop.
        if (!error_.empty()) return false;
        if (!changed) return true;
        if (round >= limit) return fail("the latches do not settle (a loop through an open latch oscillates)");
    }
}

bool NetlistEval::settle() {
    if (!error_.empty()) return false;
    const size_t limit = seq_.size() + 2;
    // Each round lets the values settle, finds the flip-flops whose clock has made its edge, and
    // updates them. That may move other clocks, as in a ripple counter where each stage clocks the
    // next, so the loop goes on until no edge is left.
    for (size_t round = 0;; ++round) {
        if (!propagate()) return false;
        std::vector<size_t> edged;
        for (size_t i : seq_) {
            Cell& c = cells_[i];
            if (c.def->fn != CellFn::FlipFlop) continue;
            const uint8_t clock = read(c, c.in[seq_clock]);
            const bool edge = c.def->falling ? (c.last_clock == 1 && clock == 0) : (c.last_clock == 0 && clock == 1);
            // Stored for every flip-flop in each round, whether or not it was an edge, so one
            // change of the clock is counted once.
            c.last_clock = clock;
            if (edge) edged.push_back(i);
        }
        if (!error_.empty()) return false;
        if (edged.empty()) return true;
        if (round >= limit) return fail("the clocks do not settle (a loop through flip-flop clocks)");
        // All flip-flops on an edge take their data at once.
        std::vector<uint8_t> next;
        for (size_t i : edged) {
            Cell& c = cells_[i];
            const bool enabled = !c.in[seq_enable].present() || read(c, c.in[seq_enable]) == 1;
            uint8_t q = c.q;
            if (enabled) {
                const uint8_t data = read(c, c.in[seq_data]);
                if (c.in[seq_k].present())
                    q = c.q ? read(c, c.in[seq_k]) ^ 1 : data;  // JK
                else
                    q = data;
            }
            next.push_back(q);
        }
        for (size_t k = 0; k < edged.size(); ++k) cells_[edged[k]].q = next[k];
    }
}

bool NetlistEval::reset() {
    error_.clear();
    std::fill(values_.begin(), values_.end(), uint8_t{0});
    // Only q is set here; propagate() brings it to the outputs and through the logic.
    for (Cell& c : cells_) c.q = c.init;
    if (!propagate()) return false;
    for (size_t i : seq_) {
        Cell& c = cells_[i];
        // Sampled after the values have settled, so a clock that rests at 1, for instance behind
        // an inverter, does not count as a rising edge in the first settle().
        if (c.def->fn == CellFn::FlipFlop) c.last_clock = read(c, c.in[seq_clock]);
    }
    return error_.empty();
}

bool NetlistEval::set_input(const std::string& name, bool value) {
    // Stores the value and evaluates nothing: the outputs follow with the next settle(). A name
    // that is no input port gives false.
    auto it = inputs_.find(port_key(name));
    if (it == inputs_.end()) return false;
    values_[static_cast<size_t>(it->second)] = value ? 1 : 0;
    return true;
}

char NetlistEval::output(const std::string& name) const {
    // Returns ? for a name that is no output port, x for a port whose input is open, z for a
    // floating tristate output, and otherwise 0 or 1 with the inversion of the connection applied.
    auto it = outputs_.find(port_key(name));
    if (it == outputs_.end()) return '?';
    const In& in = it->second;
    if (in.konst >= 0) return static_cast<char>('0' + in.konst);
    if (in.slot < 0) return 'x';
    const uint8_t v = values_[static_cast<size_t>(in.slot)];
    if (v == kZ) return 'z';
    return static_cast<char>('0' + (v ^ in.inv));
}

std::vector<std::string> NetlistEval::input_names() const {
    std::vector<std::string> v;
    for (const auto& [name, slot] : inputs_) v.push_back(name);
    return v;
}

std::vector<std::string> NetlistEval::output_names() const {
    std::vector<std::string> v;
    for (const auto& [name, in] : outputs_) v.push_back(name);
    return v;
}

void NetlistEval::set_initial(int32_t line, bool value) {
    // Takes effect with the next reset(); the present state stays. A line may have become several
    // cells, and all its registers get the value.
    for (Cell& c : cells_)
        if (c.line == line && is_seq(*c.def)) c.init = value ? 1 : 0;
}

std::vector<NetlistEval::Block> NetlistEval::blocks(const std::string& type) const {
    std::vector<Block> v;
    for (const Block& b : blocks_)
        if (Strings_::lower(b.type) == Strings_::lower(type)) v.push_back(b);
    return v;
}

void NetlistEval::trace_opaque() {
    blocks_.clear();
    opaque_dependent_.clear();
    // Built anew here because order_cells() lists only combinational readers. This trace follows
    // the dependence on a block through flip-flops and latches as well.
    std::vector<std::vector<size_t>> readers(values_.size());
    for (size_t i = 0; i < cells_.size(); ++i)
        for (const In& in : cells_[i].in)
            if (in.slot >= 0) readers[static_cast<size_t>(in.slot)].push_back(i);
    std::map<int32_t, std::string> port_of;
    for (const auto& [name, slot] : inputs_) port_of[slot] = name;
    std::map<int32_t, std::pair<size_t, std::string>> block_output;  // slot -> block, pin
    std::vector<char> tainted(values_.size(), 0);
    std::vector<int32_t> work;
    for (const Cell& c : cells_) {
        if (c.def->fn != CellFn::Opaque) continue;
        Block b;
        b.line = c.line;
        b.type = c.type;
        for (size_t k = 0; k < c.in.size(); ++k) {
            const In& in = c.in[k];
            std::string d = "?";
            // The text for an input is the constant, the port it comes from, or the type of the
            // driving cell; ~ marks an inversion. A lone ? stays when the source has neither a
            // port nor a cell.
            if (in.konst >= 0) {
                d = dec(in.konst);
            } else if (port_of.count(in.slot) != 0) {
                d = port_of[in.slot];
            } else if (const int32_t o = owner_[static_cast<size_t>(in.slot)]; o >= 0) {
                // a buffer shows the port it buffers: IBF(din[3])
                const Cell& drv = cells_[static_cast<size_t>(o)];
                d = drv.type;
                if (drv.def->fn == CellFn::Buffer && !drv.in.empty() && port_of.count(drv.in[0].slot) != 0)
                    d += "(" + std::string(drv.in[0].inv ? "~" : "") + port_of[drv.in[0].slot] + ")";
            }
            b.inputs[c.in_pins[k]] = (in.inv ? "~" : "") + d;
        }
        for (size_t k = 0; k < c.out.size(); ++k) {
            // Stores the index the block is about to get, so blocks_ must not grow before the
            // push_back below. Its outputs are the starting points of the search.
            block_output[c.out[k]] = {blocks_.size(), c.out_pins[k]};
            tainted[static_cast<size_t>(c.out[k])] = 1;
            work.push_back(c.out[k]);
        }
        blocks_.push_back(std::move(b));
    }
    auto note_read = [&](int32_t slot) {
        auto it = block_output.find(slot);
        if (it != block_output.end()) blocks_[it->second.first].outputs_read.insert(it->second.second);
    };
    while (!work.empty()) {
        const int32_t slot = work.back();
        work.pop_back();
        for (size_t r : readers[static_cast<size_t>(slot)]) {
            // Called for every slot that has a reader, but it notes only outputs of blocks
            // themselves; outputs further down are not in block_output.
            note_read(slot);
            for (int32_t o : cells_[r].out)
                if (o >= 0 && !tainted[static_cast<size_t>(o)]) {
                    tainted[static_cast<size_t>(o)] = 1;
                    work.push_back(o);
                }
        }
    }
    for (const auto& [name, in] : outputs_)
        if (in.slot >= 0 && tainted[static_cast<size_t>(in.slot)]) {
            opaque_dependent_.insert(name);
            note_read(in.slot);
        }
}

std::map<std::string, int> NetlistEval::cell_counts() const {
    std::map<std::string, int> m;
    for (const Cell& c : cells_) ++m[c.type];
    return m;
}

namespace {

// The port names of a column's bits, from the left index to the right one.
std::vector<std::string> bit_names(const Port& p) {
    if (!p.is_vector()) return {p.name};
    std::vector<std::string> v;
    // The end index belongs to the range, so the loop tests after the push. The range [3:0] gives
    // bits 3, 2, 1, 0 and [0:3] the reverse; equal indexes give one name.
    const int step = p.left >= p.right ? -1 : 1;
    for (int i = p.left;; i += step) {
        v.push_back(p.name + "[" + std::to_string(i) + "]");
        if (i == p.right) break;
    }
    return v;
}

}  // namespace

bool NetlistEval::run(const Stimulus& stimulus, const std::vector<Port>& outputs, Response& response,
                      std::string& error, std::vector<std::string>* unmapped) {
    std::vector<std::vector<int32_t>> in_slots;
    for (const Port& p : stimulus.inputs) {
        std::vector<int32_t> slots;
        for (const std::string& b : bit_names(p)) {
            auto it = inputs_.find(port_key(b));
            // An input bit without a port is no error: its slot is -1, its values are skipped, and
            // the name goes to the caller when a list was given.
            if (it == inputs_.end() && unmapped != nullptr) unmapped->push_back(b);
            slots.push_back(it == inputs_.end() ? -1 : it->second);
        }
        in_slots.push_back(std::move(slots));
    }
    std::vector<std::vector<std::string>> out_names;
    for (const Port& p : outputs) {
        out_names.push_back(bit_names(p));
        for (const std::string& b : out_names.back())
            if (!has_output(b)) {
                error = "the netlist has no output port " + b;
                return false;
            }
    }
    int32_t clock = -1;
    if (!stimulus.clock.empty()) {
        auto it = inputs_.find(port_key(stimulus.clock));
        if (it != inputs_.end()) clock = it->second;
        else if (unmapped != nullptr) unmapped->push_back(stimulus.clock);
    }

    response = Response{};
    response.top = stimulus.top;
    response.outputs = outputs;
    auto failed = [&](size_t cycle) {
        error = "cycle " + std::to_string(cycle) + ": " + error_;
        return false;
    };
    // Sets all input ports to 0, the clock included, so the first rise after a sample is a real
    // edge.
    if (!reset()) return failed(0);
    // with p phases a line is one phase: the clock rises after phase 0 and
    // falls after phase p/2, as in the reference testbench
    const size_t phases = static_cast<size_t>(std::max(stimulus.phases, 1));
    for (size_t cycle = 0; cycle < stimulus.values.size(); ++cycle) {
        const auto& line = stimulus.values[cycle];
        for (size_t col = 0; col < line.size() && col < in_slots.size(); ++col)
            for (size_t b = 0; b < line[col].size() && b < in_slots[col].size(); ++b)
                if (in_slots[col][b] >= 0) values_[static_cast<size_t>(in_slots[col][b])] = line[col][b] == '1';
        // The inputs are settled and the outputs sampled before the clock moves, so a sample shows
        // the state before the edge of its own cycle.
        if (!settle()) return failed(cycle);
        std::vector<std::string> sample;
        for (const auto& names : out_names) {
            std::string bits;
            for (const std::string& b : names) bits += output(b);
            sample.push_back(std::move(bits));
        }
        response.values.push_back(std::move(sample));
        if (clock < 0) continue;
        // With one phase the clock rises and falls after each vector. With four it rises after
        // vectors 0, 4, 8 and falls after 2, 6, 10, so data can change while the clock is high. A
        // netlist without the clock port skips both.
        if (cycle % phases == 0) {
            values_[static_cast<size_t>(clock)] = 1;
            if (!settle()) return failed(cycle);
        }
        if (cycle % phases == phases / 2) {
            values_[static_cast<size_t>(clock)] = 0;
            if (!settle()) return failed(cycle);
        }
    }
    return true;
}

}  // namespace TestSupport
