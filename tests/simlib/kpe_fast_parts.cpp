/*
 * Turns one element's type and configuration words into Verilog text: wire declarations followed
 * by module instances. The type word is split into part kinds; a multiplier kind gives one
 * instance for the whole element, while other kinds give at most one instance per part, in a fixed
 * order. That order matters because parts leave net names behind for later ones: a combinational
 * part names the net its storage part reads, and the last part is written only if a loaded output
 * is still undriven. The helpers turn the same words into instance parameters and decide which
 * part may drive a carry output.
 */
#include "simlib/kpe_fast_parts.h"

#include <array>
#include <cstdio>
#include <map>

#include "netlist/_lib_fpga.h"

namespace SimlibTest {

namespace {

bool bit(uint64_t w, int b) { return ((w >> b) & 1u) != 0; }
int carry_mode(uint64_t comb) { return static_cast<int>((comb >> 36) & 7u); }

// A part cell's pins: outputs by element output number, inputs by position.
struct Cell {
    // The number selects the element's net or input, and the string is the pin name written in the
    // instance. Pins are written in list order, outputs before inputs.
    std::vector<std::pair<int32_t, std::string>> out, in;
};
// The table is built on the first call and shared afterwards. A row that is not a key makes at()
// throw std::out_of_range. Rows 3 and 5 take the same inputs but put OUT on output 1 and output 2.
const Cell& cell(int row) {
    static const std::map<int, Cell> cells = {
        {3, {{{1, "OUT"}, {3, "COUTX"}, {4, "COUTY1"}},
             {{1, "IN1"}, {2, "IN2"}, {3, "IN3"}, {4, "IN4"}, {5, "IN5"}, {6, "IN6"}, {7, "IN7"}, {8, "IN8"},
              {12, "CINX"}, {13, "CINY1"}, {15, "PINX"}, {16, "PINY1"}}}},
        {5, {{{2, "OUT"}, {3, "COUTX"}, {4, "COUTY1"}},
             {{1, "IN1"}, {2, "IN2"}, {3, "IN3"}, {4, "IN4"}, {5, "IN5"}, {6, "IN6"}, {7, "IN7"}, {8, "IN8"},
              {12, "CINX"}, {13, "CINY1"}, {15, "PINX"}, {16, "PINY1"}}}},
        {7, {{{1, "OUT"}},
             {{9, "CLK"}, {10, "EN"}, {11, "SR"}, {14, "CINY2"}, {17, "PINY2"}, {18, "RAM_I"}, {20, "CP_O"},
              {22, "D_IN"}}}},
        {9, {{{2, "OUT"}},
             {{9, "CLK"}, {10, "EN"}, {11, "SR"}, {14, "CINY2"}, {17, "PINY2"}, {19, "RAM_I"}, {21, "CP_O"},
              {23, "D_IN"}}}},
        {11, {{{1, "COMP_OUT"}}, {{24, "COMB1"}, {25, "COMB2"}}}},
        {13, {{{3, "COUTX"}, {4, "COUTY1"}, {5, "COUTY2"}, {6, "POUTX"}, {7, "POUTY1"}, {8, "POUTY2"},
               {9, "RAM_O1"}, {10, "RAM_O2"}},
              {{12, "CINX"}, {13, "CINY1"}, {14, "CINY2"}, {15, "PINX"}, {16, "PINY1"}, {17, "PINY2"},
               {26, "OUT1"}, {27, "OUT2"}, {28, "COMP_OUT"}}}},
    };
    return cells.at(row);
}

// Both ends are included and the highest index comes first, as a Verilog binary literal is
// written. Both must be valid indexes of d.
std::string digits(const std::vector<bool>& d, int from, int to) {
    std::string s;
    for (int k = from; k >= to; --k) s += d[static_cast<size_t>(k)] ? '1' : '0';
    return s;
}

bool is_mult(int32_t c1) { return c1 == 17 || c1 == 18 || c1 == 19; }

// The vectors and claims of the parts, from the words.
std::string comb_vector(const FastElement& e, int part) {
    const uint64_t c = e.cfg_comb;
    const auto t = static_cast<uint32_t>(e.type);
    const bool wide = bit(t, 29);
    const int F = carry_mode(c);
    std::vector<bool> d(9);
    // Unless the element is wide, each half sees only its own two bits: 32 and 33 for part 4, 34
    // and 35 for part 1. The others stay 0.
    d[0] = (part == 4 || wide) && bit(c, 32);
    d[1] = (part == 4 || wide) && bit(c, 33);
    d[2] = (part == 1 || wide) && bit(c, 34);
    d[3] = (part == 1 || wide) && bit(c, 35) && bit(c, 46);
    const bool mult = is_mult(static_cast<int32_t>(t & 63u));
    d[4] = mult ? ((t >> 12) & 15u) > 0 || bit(c, 52) : part == 1 && F == 5;
    d[5] = !mult && part == 1 && (F == 1 || F == 2 || F == 3 || F == 7);
    d[6] = bit(c, 41);
    d[7] = !mult && part == 4;
    d[8] = (e.inv_LUT_out & (part == 1 ? 1 : 2)) != 0;
    // Bit 8 stands first, then two groups of four. For a part 4 that is neither wide nor a
    // multiplier, with only bits 32 and 41 set and no inversion, d[0], d[6] and d[7] are set,
    // giving 9'b0_1100_0001.
    return "9'b" + digits(d, 8, 8) + "_" + digits(d, 7, 4) + "_" + digits(d, 3, 0);
}

std::string seq_vector(const FastElement& e, int part) {
    const uint64_t s = e.cfg_seq, c = e.cfg_comb;
    const bool p2 = part == 2;
    // The two storage parts share bits 7 and 21 to 23, but each has its own pair of low bits and
    // its own bit 16 or 17. Bit 55 of the combinational word counts for part 2 alone.
    std::vector<bool> d = {bit(s, p2 ? 3 : 5), bit(s, p2 ? 4 : 6), !p2 && bit(c, 55), bit(s, 7),
                           bit(s, 22),         bit(s, 23),         bit(s, 21),          bit(s, p2 ? 16 : 17)};
    // Any initial value other than 16 or 17 is written as X, so the leading digit is always
    // present.
    const std::string init = e.FF_init == 16 ? "0" : e.FF_init == 17 ? "1" : "X";
    return "9'b" + init + "_" + digits(d, 7, 4) + "_" + digits(d, 3, 0);
}

std::string cp_vector(uint64_t comb) {
    char buf[16];
    // Bits 36 to 54 move down to bits 0 to 18. Bit 55 would land on bit 19, outside the 19-bit
    // literal, so it is cleared first. With only bit 41 set the result is 19'h00020.
    std::snprintf(buf, sizeof buf, "%05llX", static_cast<unsigned long long>((comb & ~(uint64_t{1} << 55)) >> 36));
    return "19'h" + std::string(buf);
}

bool claims(int32_t V, int part, uint64_t comb) {
    if (part == 5 || part == 6) return true;
    const int F = carry_mode(comb);
    // Parts 1 and 4 may drive a carry output in modes 1, 3 and 6; mode 2 allows it for part 4
    // only.
    if (!(F == 1 || F == 3 || F == 6 || (part == 4 && F == 2))) return false;
    const bool x = bit(comb, 41);
    // Bit 41 selects between the two carry outputs, so one word never lets a part claim both. A
    // set bit 48 or 49 withholds the matching output, leaving it for a later part.
    if (V == 3) return !bit(comb, 48) && x;
    if (V == 4) return !bit(comb, 49) && !x;
    return false;
}

// The tables a LUT-to-tree part (L2T4 37, L2T5 38) evaluates: the
// element's own, with the top table passing half 1's tree for an L2T4 in
// half 1, and for an L2T5 its fifth input (input 1 passed on, or the tables
// of the gate in half 2); "" for other kinds.
std::string lut_param(const FastElement& e, int part) {
    const auto t = static_cast<uint32_t>(e.type);
    const uint32_t c1 = t & 63u, c2 = (t >> 16) & 63u, c = part == 1 ? c1 : c2;
    if (c != 37 && c != 38) return "";
    // Only 28 bits are kept, to fit the seven hex digits of the literal. The adjustments below
    // apply to part 1 alone; a table of all zeros for kind 37 there becomes 28'hC000000.
    uint64_t w = e.comb_LUT_value & 0xFFFFFFFu;
    if (part == 1 && c1 == 37) w |= 0xC000000u;
    if (part == 1 && c1 == 38 && c2 == 0) w |= 0xA000Au;
    // The mask replaces bits 0 to 7 and 16 to 19 with those of the other half's gate and keeps the
    // rest of the element's own table.
    if (part == 1 && c1 == 38 && c2 >= 1 && c2 <= 36) w = (w & ~0xF00FFull) | (Lib_fpga::n_KPE_c_arr[c2].KPE_conf & 0xF00FFu);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%07llX", static_cast<unsigned long long>(w));
    return ", .LUT(28'h" + std::string(buf) + ")";
}

}  // namespace

std::string fast_output_net(const std::string& prefix, int32_t V) { return prefix + "_na" + std::to_string(V); }

std::string fast_parts(const FastElement& e) {
    const auto t = static_cast<uint32_t>(e.type);
    // Slot 0 is a filler, so that kind[part] can be indexed directly by part number.
    const std::array<int32_t, 6> kind = {0, static_cast<int32_t>(t & 63u), static_cast<int32_t>((t >> 6) & 63u),
                                         static_cast<int32_t>((t >> 12) & 15u), static_cast<int32_t>((t >> 16) & 63u),
                                         static_cast<int32_t>((t >> 22) & 63u)};
    const bool wide = bit(t, 29);
    const bool bridge = kind[5] == 26, ram_i = kind[2] == 31 || kind[5] == 32;
    const uint64_t comb = e.cfg_comb, seq = e.cfg_seq;
    auto na = [&](int32_t V) { return fast_output_net(e.prefix, V); };
    std::string wires, text;
    auto wire = [&](const std::string& n) { wires += "    wire " + n + ";\n"; };
    for (int32_t V = 1; V <= 10; ++V) wire(na(V));
    if (is_mult(kind[1])) {
        // one instance of the multiplier kind with the pins of the whole cell
        static const char* const ins[] = {"IN1",  "IN2",  "IN3",   "IN4",   "IN5",  "IN6",   "IN7",
                                          "IN8",  "CLK",  "EN",    "SR",    "CINX", "CINY1", "CINY2",
                                          "PINX", "PINY1", "PINY2", "RAM_I1", "RAM_I2"};
        static const char* const outs[] = {"OUT1",  "OUT2",  "COUTX",  "COUTY1", "COUTY2",
                                           "POUTX", "POUTY1", "POUTY2", "RAM_O1", "RAM_O2"};
        text += "    C_" + Lib_fpga::n_KPE_c_arr[static_cast<size_t>(kind[1])].name + " #(.KPE_CFG(" + comb_vector(e, 1) +
                ")) " + e.prefix + "_1 (";
        // Inputs the element does not have are tied to 0, and every output is connected whether or
        // not it is loaded.
        for (int32_t C = 1; C <= 19; ++C)
            text += std::string(C > 1 ? ", ." : ".") + ins[C - 1] + "(" + (C <= e.inputs ? e.input(C) : "1'b0") + ")";
        for (int32_t V = 1; V <= 10; ++V) text += std::string(", .") + outs[V - 1] + "(" + na(V) + ")";
        return wires + text + ");\n";
    }

    // When a storage part follows, it drives the plain output net, so the combinational output
    // moves to a separate net ending in _i. Otherwise both would drive the same wire.
    std::string comb1 = kind[1] != 0 ? na(1) + (kind[2] != 0 ? "_i" : "") : "";
    std::string comb2 = kind[4] != 0 ? na(2) + (kind[5] != 0 ? "_i" : "") : "";
    if (kind[2] != 0 && kind[1] != 0) wire(comb1);
    if (kind[5] != 0 && kind[4] != 0) wire(comb2);
    wire(na(3) + "_i");
    // the sources of the storage parts' CP_O
    int32_t cp_o1 = 0, cp_o2 = 0;
    {
        const bool x = bit(comb, 41);
        const int32_t prop = x ? 6 : 7, carry = x ? 3 : 4;
        // Bit 54 works in opposite senses for the two storage parts. With bits 41 and 54 clear,
        // and the seq bits selecting a source in both cases, part 2 takes propagate output 7 and
        // part 5 takes carry output 4.
        if (!bit(seq, 3) && bit(seq, 4)) cp_o1 = bit(comb, 54) ? carry : prop;
        if (!bit(seq, 5) && bit(seq, 6)) cp_o2 = bit(comb, 54) ? prop : carry;
    }
    std::string cp_o1_str = "1'b0", cp_o2_str = "1'b0";
    bool first1 = true, first2 = true;
    std::string out1_str, out2_str, compout_str, internal;
    // a propagate output no earlier part drives: the propagate line it passes on
    auto cp_o = [&](int32_t source, const std::string& recorded) {
        if (recorded != "1'b0" || (source != 6 && source != 7)) return recorded;
        const int32_t k = source == 6 ? 15 : 16;
        return k <= e.inputs ? e.input(k) : std::string("1'b0");
    };
    // Bit V is set once output V, from 3 up, has a driver. This keeps two parts from driving one
    // net.
    int32_t used = 0;

    for (int part = 1; part <= 6; ++part) {
        std::string name;
        switch (part) {
            case 1: name = Lib_fpga::n_KPE_c_arr[static_cast<size_t>(kind[1])].name; break;
            case 2: name = Lib_fpga::n_KPE_s_arr[static_cast<size_t>(kind[2])].name; break;
            case 3: name = Lib_fpga::n_KPE_co_arr[static_cast<size_t>(kind[3])].name; break;
            case 4: name = Lib_fpga::n_KPE_c_arr[static_cast<size_t>(kind[4])].name; break;
            case 5: name = Lib_fpga::n_KPE_s_arr[static_cast<size_t>(kind[5])].name; break;
            default: name = "CPlines"; break;
        }
        // An empty library name means the part is absent.
        if (name.empty()) continue;
        if (part == 6) {
            bool needed = false;
            // Part 6 is written only if some loaded output from 3 to 10 is still without a driver.
            for (int32_t V = 3; V <= 10 && V <= e.outputs; ++V)
                if (((used >> V) & 1) == 0 && e.loaded.count(V) != 0) needed = true;
            if (!needed) continue;
        }
        const int32_t tie = part == 1 || part == 4 ? Lib_fpga::n_KPE_c_arr[static_cast<size_t>(kind[part])].n : 0;
        const std::string neutral = tie == static_cast<int32_t>(0x80000010u) ? "1'b1" : "1'b0";
        const std::string vec = part == 1 || part == 4   ? comb_vector(e, part)
                                : part == 2 || part == 5 ? seq_vector(e, part)
                                : part == 6              ? cp_vector(comb)
                                                         : "";
        const int row = part == 1 ? 3 : part == 2 ? 7 : part == 3 ? 11 : part == 4 ? 5 : part == 5 ? (bridge ? 5 : 9) : 13;
        std::vector<std::string> pins;
        for (const auto& [V, pname] : cell(row).out) {
            std::string s = na(V);
            // The net is recorded before the pin may be dropped below, so a carry source counts
            // even if this part does not end up driving it.
            if (cp_o1 > 0 && first1 && V == cp_o1) cp_o1_str = s, first1 = false;
            if (cp_o2 > 0 && first2 && V == cp_o2) cp_o2_str = s, first2 = false;
            const bool is_out = pname.rfind("OUT", 0) == 0;
            const bool inner = is_out && ((part == 1 && kind[2] != 0) || (part == 4 && kind[5] != 0));
            if (is_out && (part == 1 || part == 4)) internal = s;
            if (inner) s += "_i", internal = s;
            const std::string own = s;
            // An unloaded output loses its net, but the next line gives it back to the OUT pins of
            // parts 1, 2, 4 and 5, which therefore stay connected.
            if (!inner && (e.loaded.count(V) == 0 || V > e.outputs)) s.clear();
            if (s.empty() && is_out && part != 3 && part != 6) s = own;
            if (part == 1 && V == 1) out1_str = s;
            // The storage output replaces the combinational one as the source for part 6, except
            // when ram_i is set.
            if (part == 2 && V == 1 && !ram_i) out1_str = s;
            if (part == 3 && V == 1) s = compout_str = na(3) + "_i";
            if (part == 4 && V == 2) out2_str = s;
            if (part == 5 && V == 2 && !ram_i) out2_str = s;
            bool removed = s.empty();
            if (!removed && V >= 3 && V <= 10) {
                // The first part that claims an output keeps it; later parts leave the pin out.
                if (((used >> V) & 1) != 0 || !claims(V, part, comb)) removed = true;
                else used |= 1 << V;
            }
            if (!removed) pins.push_back("." + pname + "(" + s + ")");
        }
        for (const auto& [C, pname] : cell(row).in) {
            if (bridge && (C == 12 || C == 13 || C == 15 || C == 16)) continue;
            if (ram_i && pname == "D_IN") continue;
            std::string s = C <= e.inputs ? e.input(C) : "1'b0";  // open, or beyond the line's inputs
            switch (part) {
                case 1:
                    // Unless wide, half 1 works on inputs 5 to 8, so its first four pins get the
                    // neutral level. Part 4 mirrors this with pins 5 to 8, except for the adder
                    // kinds.
                    if (C <= 4 && !wide) s = neutral;
                    break;
                case 2:
                    if (pname == "D_IN") {
                        const bool half2 = kind[4] != 0 || (kind[5] != 0 && kind[5] != 15 && kind[5] != 32);
                        const int32_t k = half2 ? 5 : 1;
                        // Without a combinational part 1 the data comes straight from an input:
                        // input 5 when half 2 is in use, otherwise input 1.
                        s = kind[1] != 0 ? internal : k <= e.inputs ? e.input(k) : "1'b0";
                    }
                    if (pname == "CP_O") s = cp_o(cp_o1, cp_o1_str);
                    break;
                case 3:
                    // The kind decides which halves are combined: 1 and 2 use neither, 3, 5 and 6
                    // only the first, 4 only the second. A cleared name ties its pin to 0.
                    if (kind[3] == 1 || kind[3] == 2) comb1.clear(), comb2.clear();
                    if (kind[3] == 3 || kind[3] == 5 || kind[3] == 6) comb2.clear();
                    if (kind[3] == 4) comb1.clear();
                    if (pname == "COMB1") s = comb1.empty() ? "1'b0" : comb1;
                    if (pname == "COMB2") s = comb2.empty() ? "1'b0" : comb2;
                    break;
                case 4: {
                    const bool adder = kind[4] == 14 || kind[4] == 16 || kind[4] == 34 || kind[4] == 36;
                    if (C >= 5 && C <= 8 && !wide && !adder) s = neutral;
                    break;
                }
                case 5:
                    if (pname == "D_IN") {
                        if (kind[4] == 0 && !wide) {
                            // The low three bits select input 1 to 8; a value of 4 selects input
                            // 5.
                            const auto k = static_cast<int32_t>(seq & 7u) + 1;
                            s = k <= e.inputs ? e.input(k) : "1'b0";
                        } else {
                            // If internal still names half 1's net, part 4 did not replace it.
                            // When only half 1 is marked as inverted, the data is then negated
                            // here.
                            const bool inv = internal.find("_na1_i") != std::string::npos &&
                                             (e.inv_LUT_out & 1) != 0 && (e.inv_LUT_out & 2) == 0;
                            s = (inv ? "~" : "") + internal;
                        }
                    }
                    if (pname == "CP_O") s = cp_o(cp_o2, cp_o2_str);
                    break;
                default:
                    if (pname == "OUT1") s = out1_str.empty() ? "1'b0" : out1_str;
                    if (pname == "OUT2") s = out2_str.empty() ? "1'b0" : out2_str;
                    if (pname == "COMP_OUT") {
                        // a C_OR without output stage passes its running OR on the propagate line
                        const std::string& c = compout_str.empty() && kind[1] == 24 ? comb1 : compout_str;
                        s = c.empty() ? "1'b0" : c;
                    }
                    break;
            }
            pins.push_back("." + pname + "(" + s + ")");
        }
        const std::string lut = part == 1 || part == 4 ? lut_param(e, part) : "";
        text += "    C_" + name + " #(.KPE_CFG(" + vec + ")" + lut + ") " + e.prefix + "_" + std::to_string(part) + " (";
        for (size_t k = 0; k < pins.size(); ++k) text += (k ? ", " : "") + pins[k];
        text += ");\n";
    }
    return wires + text;
}

}  // namespace SimlibTest
