// Adder extraction of the carry-chain tool flows: a carry multiplexer, its
// sum XOR and (where it can be absorbed) the propagate gate become one adder
// or carry cell that the mapper puts on the carry lines. A bit is replaced
// only when the cell computes what the multiplexer and the XOR computed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "reduce/reduce_internal.h"

namespace Reduce {

using namespace detail;
using Fpga_utils::line;

namespace {

// Rows and multiplexer pins, looked up when a pass starts.
struct Rows : MuxPins {
    int32_t an = Search_Repl_part("an");
    int32_t exo = Search_Repl_part("exo");
    int32_t addf = Search_Repl_part("addf");
    int32_t andcy = Search_Repl_part("andcy");
    int32_t cy = row_beginning("cy");

    static int32_t row_beginning(const std::string& part) {
        for (int32_t r = 1; r <= Lib_fpga::NameReplTab_count; ++r)
            if (Strings_::lower(Lib_fpga::NameReplTab[static_cast<size_t>(r)].Name).rfind(part, 0) == 0) return r;
        return 0;
    }
    bool usable() const { return exo > 0 && ds > 0 && A > 0 && B > 0 && S > 0 && A <= 3 && B <= 3 && S <= 3; }
};

bool prim_line(Tnetmain& net, int32_t L, int32_t code, int32_t inputs) {
    const Tnetline* nl = net.netline(L);
    return nl != nullptr && (*nl)[0] == inputs && is_prim(*nl, code);
}

int32_t driver_line(int32_t r) { return is_driver_ref(r) ? line(r) : 0; }

// ---- The function check of one bit ----

// The references of a bit before and after the rewrite. A reference to the
// propagate gate's line is evaluated through the gate when gate is set
// (inputs before, or after its shared input was tied), otherwise it is a
// free signal like every other driver.
struct Bit {
    int32_t P = 0;
    int32_t gate = 0;  // OR, AN or EXO code of P; 0: P's output is a free signal
    std::vector<int32_t> p_before, p_after;
    int32_t s = 0, a = 0, b = 0;  // the multiplexer's S, A, B
    int32_t x1 = 0, x2 = 0;       // the sum XOR's inputs
    int32_t cell = 0;             // the cell's code: ADDF, ANDCY or CY row
    std::array<int32_t, 3> c{};   // the cell's inputs
};

uint32_t base(int32_t r) {
    uint32_t u = static_cast<uint32_t>(r) & ~inv_bit;
    return (u & 0x1FFu) == 0 ? u + 1 : u;  // pin 0 names output 1
}

class BitCheck {
public:
    BitCheck(const Bit& bit, const Rows& rows) : bit_(bit), rows_(rows) {
        auto leaf = [&](int32_t r) {
            if (!is_driver_ref(r) || (bit_.gate != 0 && line(r) == bit_.P)) return;
            if (std::find(leaves_.begin(), leaves_.end(), base(r)) == leaves_.end()) leaves_.push_back(base(r));
        };
        for (int32_t r : bit_.p_before) {
            if (bit_.gate != 0 && is_driver_ref(r) && line(r) == bit_.P) looped_ = true;
            leaf(r);
        }
        for (int32_t r : {bit_.s, bit_.a, bit_.b, bit_.x1, bit_.x2, bit_.c[0], bit_.c[1], bit_.c[2]}) leaf(r);
    }

    bool holds() {
        if (looped_ || leaves_.size() > 12) return false;
        for (uint32_t v = 0; v < (1u << leaves_.size()); ++v) {
            values_ = v;
            const bool s = value(bit_.s, bit_.p_before);
            const bool co = s ? value(bit_.b, bit_.p_before) : value(bit_.a, bit_.p_before);
            const bool sum = value(bit_.x1, bit_.p_before) != value(bit_.x2, bit_.p_before);
            const bool c1 = value(bit_.c[0], bit_.p_after);
            const bool c2 = value(bit_.c[1], bit_.p_after);
            const bool c3 = value(bit_.c[2], bit_.p_after);
            bool cco = false;
            bool csum = false;
            if (bit_.cell == rows_.andcy) {
                cco = c1 && c2 && c3;
                csum = (c1 && c2) != c3;
            } else if (bit_.cell == rows_.cy) {
                cco = c2 ? c3 : c1;
                csum = c2 != c3;
            } else {
                cco = (c1 && c2) || (c1 && c3) || (c2 && c3);
                csum = (c1 != c2) != c3;
            }
            if (cco != co || csum != sum) return false;
        }
        return true;
    }

private:
    bool value(int32_t r, const std::vector<int32_t>& p_in) const {
        const bool inv = inverted(r);
        if (r == const0 || r == const1 || r == 0) return r == const1;
        if (bit_.gate != 0 && line(r) == bit_.P) return gate(p_in) != inv;
        const auto at = std::find(leaves_.begin(), leaves_.end(), base(r)) - leaves_.begin();
        return (((values_ >> at) & 1u) != 0) != inv;
    }
    bool gate(const std::vector<int32_t>& in) const {
        bool v = bit_.gate == c_AN;
        for (int32_t r : in) {
            if (r == 0) continue;  // an open gate input takes no part
            const bool x = value(r, in);
            if (bit_.gate == c_AN) v = v && x;
            else if (bit_.gate == c_OR) v = v || x;
            else v = v != x;
        }
        return v;
    }

    const Bit& bit_;
    const Rows& rows_;
    std::vector<uint32_t> leaves_;
    uint32_t values_ = 0;
    bool looped_ = false;  // the gate reads itself
};

bool adder_bit(const Bit& bit, const Rows& rows) { return BitCheck(bit, rows).holds(); }

// The check, and for a two-input gate read inverted at the select, again
// with the operand not shared with A complemented: the gate's complement is
// then the cell's propagate.
bool holds_with_select(Bit& bit, int32_t n, int32_t m, const Rows& rows) {
    if (adder_bit(bit, rows)) return true;
    if (n != 2 || m == 0 || !inverted(bit.s)) return false;
    const size_t other = m == 1 ? 1 : 0;
    bit.c[other] = toggled(bit.c[other]);
    return adder_bit(bit, rows);
}

// ---- Building the cell ----

// The sinks' input slot of a fan-out entry.
int32_t& sink_input(Tnetmain& net, int32_t e) {
    Tnetline* S = net.netline(line(e));
    if (S == nullptr || pin_of(e) < 1 || pin_of(e) > (*S)[0]) missing("sink input of fan-out entry " + Strings_::fstr(e));
    return (*S)[static_cast<size_t>(pin_of(e))];
}

// Appends the fan-out list of output 1 of line L to the cell, each sink
// re-pointed to output o of line X.
void take_sinks(Tnetmain& net, int32_t L, int32_t X, int32_t o, Tnetline& cell) {
    const Tnetline& S = *net[L].p;
    for (size_t k = static_cast<size_t>(S[0]) + 3; k < S.size() && S[k] != -2 && S[k] != -4; ++k) {
        const int32_t e = S[k];
        cell.push_back(e);
        int32_t& in = sink_input(net, e);
        in = static_cast<int32_t>((static_cast<uint32_t>(in) & inv_bit) | static_cast<uint32_t>(X * 512 + o));
    }
}

// The carry keeps the multiplexer's origin, the sum the XOR's.
void move_cross_refs(int32_t X, int32_t M) {
    Fpga_generic::TFPGA_generic* model = Lib_fpga::state.nl_global.get();
    if (model == nullptr || X < 0 || M < 0 || static_cast<size_t>(std::max(X, M)) >= model->KPE_array.size()) return;
    auto& xb = model->KPE_array[static_cast<size_t>(X)].p_out_crossref;
    if (!xb) return;
    Lib_fpga::Tcross_arr& xa = *xb;
    if (xa.size() < 3) xa.resize(3);
    xa[0].net[0] = std::max<int32_t>(xa[0].net[0], 2);
    xa[2] = xa[1];
    const auto& mb = model->KPE_array[static_cast<size_t>(M)].p_out_crossref;
    xa[1] = (mb && mb->size() > 1) ? (*mb)[1] : Lib_fpga::Tcross_rec{};
}

// The cell in X's line: inputs from c, outputs the carry (M's sinks) and the
// sum (X's sinks). The operands' back-references are moved by the caller.
Caeconst::TPnetline new_cell(Tnetmain& net, int32_t M, int32_t X, int32_t code, const std::array<int32_t, 3>& c) {
    auto cell = std::make_shared<Tnetline>();
    cell->reserve(static_cast<size_t>(net[X].mem + net[M].mem + 20) / 4);
    const int32_t type = prim_word(code);
    *cell = {3, c[0], c[1], c[2], X * 512 + 1, type};
    return cell;
}

void finish_cell(Tnetmain& net, int32_t M, int32_t X, Tnetline& cell) {
    const int32_t type = cell[5];
    take_sinks(net, M, X, 1, cell);
    cell.push_back(-2);
    cell.push_back(X * 512 + 2);
    cell.push_back(type);
    take_sinks(net, X, X, 2, cell);
    cell.push_back(-4);
    move_cross_refs(X, M);
}

// ---- 4:1 multiplexers that are an XOR ----

// Form "S0" (select input 1 stays: inputs 3/4 and 5/6 complementary) or
// "S1" (select input 2 stays: inputs 3/5 and 4/6 complementary): the DS4
// becomes a two-input XOR of the staying select and a new 2:1 multiplexer.
bool xor_form(Tnetmain& net, int32_t i, bool s1, const Rows& rows) {
    {
        const Tnetline* nl = net.netline(i);
        if (nl == nullptr || (*nl)[0] != 6 || !is_prim(*nl, c_DS4)) return false;
        const Tnetline& D = *nl;
        const bool fits = s1 ? (D[3] == toggled(D[5]) && D[4] == toggled(D[6]))
                             : (D[3] == toggled(D[4]) && D[5] == toggled(D[6]));
        if (!fits) return false;
    }
    const int32_t nw = insert_netline_component(net, "DS", i, 1);
    if (nw == 0) return false;
    const int32_t sel = s1 ? 1 : 2;  // the select that moves into the new multiplexer
    {
        Tnetline& D = *net[i].p;
        Delete_input(net, D, 6);
        Delete_input(net, D, s1 ? 5 : 4);
    }
    Tnetline& D = *net[i].p;
    Tnetline& N = *net[nw].p;
    Move_Pinref(net, D, sel, N, rows.S);
    D[static_cast<size_t>(sel)] = nw * 512;
    N[static_cast<size_t>(N[0]) + 3] = i * 512 + sel;
    Move_Pinref(net, D, 3, N, rows.A);
    Move_Pinref(net, D, 4, N, rows.B);
    while (D[0] > 2) Delete_input(net, D, 3);
    type_word(D) = prim_word(c_EXO);
    Console::writeln(std::string(s1 ? "S1 " : "S0 ") + Strings_::frstr(i, 7) + Strings_::frstr(nw, 7));
    return true;
}

// Both forms, the second only while the line is still a 4:1 multiplexer.
bool xor_forms(Tnetmain& net, int32_t i, const Rows& rows) {
    const bool s0 = xor_form(net, i, false, rows);
    const bool s1 = xor_form(net, i, true, rows);
    return s0 || s1;
}

// ---- ISE: propagate gate, carry multiplexer and sum XOR ----

struct Found {
    int32_t M = 0;
    int32_t X = 0;
    int32_t xp = 0;  // X's input driven by P
    int32_t xo = 0;  // X's other input
};

// M: the first three-input DS that P drives at S; X: a two-input XOR of P's
// sinks whose other input carries M's B (after an inversion normalisation).
Found search_DS_XOR(Tnetmain& net, int32_t P, const Rows& rows) {
    Found f;
    const Tnetline& S = *net[P].p;
    const size_t first = static_cast<size_t>(S[0]) + 3;
    bool inv_s = false;
    for (size_t k = first; k < S.size() && S[k] != -2 && S[k] != -4; ++k) {
        if (pin_of(S[k]) == rows.S && prim_line(net, line(S[k]), rows.ds, 3)) {
            f.M = line(S[k]);
            inv_s = inverted((*net[f.M].p)[static_cast<size_t>(rows.S)]);
            break;
        }
    }
    if (f.M == 0) return f;
    for (size_t k = first; k < S.size() && S[k] != -2 && S[k] != -4; ++k) {
        const int32_t pin = pin_of(S[k]);
        const int32_t x = line(S[k]);
        if ((pin != 1 && pin != 2) || !prim_line(net, x, rows.exo, 2)) continue;
        const int32_t mb = (*net[f.M].p)[static_cast<size_t>(rows.B)];
        Tnetline& X = *net[x].p;
        const size_t other = static_cast<size_t>(3 - pin);
        if (inverted(X[static_cast<size_t>(pin)]) == inv_s && X[other] == toggled(mb)) {
            X[other] = toggled(X[other]);
            Invert_Output(net, X, 1);
        }
        if (X[other] == mb) {
            f.X = x;
            f.xp = pin;
            f.xo = static_cast<int32_t>(other);
            return f;
        }
    }
    return f;
}

void normalise_ISE(Tnetmain& net, const Rows& rows) {
    for (int32_t i = 1; i < component_end(); ++i) {
        const Tnetline* nl = net.netline(i);
        if (nl == nullptr || type_of(*nl).kind != 1) continue;
        const Found f = search_DS_XOR(net, i, rows);
        if (f.M == 0 || f.X == 0) continue;
        if (is_prim(*net[i].p, c_DS4)) xor_forms(net, i, rows);
        Tnetline& M = *net[f.M].p;
        if (M[static_cast<size_t>(rows.A)] == const1) {
            // M delivers its complement; its sinks read it inverted
            M[static_cast<size_t>(rows.A)] = const0;
            M[static_cast<size_t>(rows.B)] = toggled(M[static_cast<size_t>(rows.B)]);
            Invert_Output(net, M, 1);
        }
    }
}

// The bit of gate P with M and X as a cell, when the cell computes the same;
// the operands follow the rules of the shared input, with the non-shared
// operand of a two-input gate complemented for an inverted select.
bool replace_ISE_bit(Tnetmain& net, int32_t i, const Found& f, const Rows& rows, int32_t& adders, int32_t& chains) {
    Tnetline& P = *net[i].p;
    const int32_t n = P[0];
    const size_t third = static_cast<size_t>(n) + 5;
    if (third >= P.size() || P[third] != -4) {
        Console::writeln();
        Console::writeln("WARNING: input_from_AN_or_XOR = false");
        return false;
    }
    const Tnetline& M = *net[f.M].p;
    const int32_t mb = M[static_cast<size_t>(rows.B)];
    if (n > 3 || n < 2) return false;
    const int32_t ma = M[static_cast<size_t>(rows.A)];
    if (ma == const1)
        Caeconst::halt_internal("FATAL internal ERROR: carry multiplexer " + Strings_::fstr(f.M) +
                                " keeps the constant 1 at input A");
    const bool a_zero = ma == const0;
    const int32_t code = type_of(P).index;
    int32_t m = 0;
    for (int32_t j = 1; j <= n; ++j)
        if (((static_cast<uint32_t>(P[static_cast<size_t>(j)]) ^ static_cast<uint32_t>(ma)) & ~inv_bit) == 0) m = j;
    if (code == c_EXO && m == 0) return false;
    uint32_t inv = 0;
    if (!a_zero) {
        if (m == 0) return false;
        inv = P[static_cast<size_t>(m)] == toggled(ma) ? inv_bit : 0;
    }
    if (n == 3 && m == 0) return false;  // no operand for the cell's input 1

    const Tnetline& X = *net[f.X].p;
    Bit bit;
    bit.P = i;
    bit.gate = code;
    bit.p_before.assign(P.begin() + 1, P.begin() + 1 + n);
    bit.p_after = bit.p_before;
    bit.s = M[static_cast<size_t>(rows.S)];
    bit.a = ma;
    bit.b = mb;
    bit.x1 = X[1];
    bit.x2 = X[2];
    bit.cell = code == rows.an ? rows.andcy : rows.addf;
    if (n == 2) {
        for (size_t j = 0; j < 2; ++j)
            bit.c[j] = static_cast<int32_t>(static_cast<uint32_t>(P[j + 1]) ^ inv);
    } else {
        bit.c[0] = P[static_cast<size_t>(m)];
        bit.c[1] = X[static_cast<size_t>(f.xp)];
        bit.p_after[static_cast<size_t>(m - 1)] = const0;
    }
    bit.c[2] = mb;
    if (bit.cell == 0 || !holds_with_select(bit, n, m, rows)) return false;

    (code == rows.an ? chains : adders) += 1;
    const bool quiet = Newnet::state.quiet;
    if (!quiet) Newnet::Write_out("XOR " + Strings_::fstr(f.X) + " replaced by Adder; deleted Component(s): ");
    Caeconst::TPnetline cell = new_cell(net, f.M, f.X, bit.cell, bit.c);
    if (n == 2) {
        for (int32_t j = 1; j <= 2; ++j) Change_Pinref(net, P, j, *cell, j);
    } else {
        Change_Pinref(net, P, m, *cell, 1);
        P[static_cast<size_t>(m)] = const0;
        Del_cross(i);
        Change_Pinref(net, *net[f.X].p, f.xp, *cell, 2);
    }
    Change_Pinref(net, *net[f.M].p, rows.B, *cell, 3);
    finish_cell(net, f.M, f.X, *cell);
    Caeconst::TPnetline old_x = net[f.X].p;
    Newnet::Replace_Net(net, f.X, cell);
    Caeconst::TPnetline old_m = net[f.M].p;
    Delete_input_ref(net, *old_m, rows.A);
    Delete_input_ref(net, *old_m, rows.S);
    Delete_input_ref(net, *old_x, f.xo);
    Newnet::Del_net_line(net, f.M);
    if (!quiet) Newnet::Write_out(Strings_::fstr(f.M) + " ");
    if (n == 2) {
        if (!quiet) Newnet::Write_out(Strings_::fstr(i) + " ");
        Newnet::Del_net_line(net, i);
    }
    if (!quiet) Newnet::Write_out("\n\r");
    return true;
}

// ---- Vivado: carry multiplexer and sum XOR of a carry block ----

struct SumXor {
    int32_t X = 0;
    int32_t b_pin = 0;  // X's input carrying M's B
    int32_t s_pin = 0;  // X's input carrying M's S
};

// A two-input XOR among the anchor's sinks whose inputs carry M's S and B,
// each exactly or complemented; complemented inputs are made exact with the
// XOR's sinks inverted once for each.
SumXor search_XOR(Tnetmain& net, int32_t anchor, int32_t anchor_pin, int32_t M, const Rows& rows) {
    SumXor r;
    const int32_t other_pin = anchor_pin == rows.S ? rows.B : rows.S;
    const Tnetline& A = *net[anchor].p;
    for (size_t k = static_cast<size_t>(A[0]) + 3; k < A.size() && A[k] != -2 && A[k] != -4; ++k) {
        const int32_t pin = pin_of(A[k]);
        const int32_t x = line(A[k]);
        if ((pin != 1 && pin != 2) || !prim_line(net, x, rows.exo, 2)) continue;
        const Tnetline& Mn = *net[M].p;
        const int32_t want_pin = Mn[static_cast<size_t>(anchor_pin)];
        const int32_t want_other = Mn[static_cast<size_t>(other_pin)];
        Tnetline& X = *net[x].p;
        const size_t other = static_cast<size_t>(3 - pin);
        auto near = [](int32_t u, int32_t v) { return ((static_cast<uint32_t>(u) ^ static_cast<uint32_t>(v)) & ~inv_bit) == 0; };
        if (!near(X[static_cast<size_t>(pin)], want_pin) || !near(X[other], want_other)) continue;
        for (const size_t j : {static_cast<size_t>(pin), other}) {
            const int32_t want = j == other ? want_other : want_pin;
            if (X[j] == want) continue;
            X[j] = toggled(X[j]);
            Invert_Output(net, X, 1);
        }
        r.X = x;
        const int32_t carries_anchor = pin;
        const int32_t carries_other = static_cast<int32_t>(other);
        r.b_pin = anchor_pin == rows.B ? carries_anchor : carries_other;
        r.s_pin = anchor_pin == rows.B ? carries_other : carries_anchor;
        return r;
    }
    return r;
}

// P is, or has been rewritten into, an XOR one of whose first two inputs m
// carries the multiplexer's A.
bool check_XOR2XOR(Tnetmain& net, int32_t P, int32_t a_ref, int32_t& m, const Rows& rows) {
    if (P == 0 || net.netline(P) == nullptr) return false;
    if (!is_prim(*net[P].p, rows.exo)) {
        if (!is_prim(*net[P].p, c_DS4) || !xor_forms(net, P, rows)) return false;
        dump(net, "MX2XOR");
    }
    const Tnetline& S = *net[P].p;
    for (int32_t j = 1; j <= 2 && j <= S[0]; ++j)
        if (S[static_cast<size_t>(j)] == a_ref) {
            m = j;
            return true;
        }
    return false;
}

// True when P has sinks other than the multiplexer's S and the XOR.
bool drives_others(Tnetmain& net, int32_t P, int32_t M, int32_t X, const Rows& rows) {
    const Tnetline& S = *net[P].p;
    for (size_t k = static_cast<size_t>(S[0]) + 3; k < S.size() && S[k] != -4; ++k) {
        if (S[k] == -2) {
            k += 2;
            continue;
        }
        if (S[k] != M * 512 + rows.S && line(S[k]) != X) return true;
    }
    return false;
}

void replace_carry_bit(Tnetmain& net, int32_t Ml, const SumXor& sx, const Rows& rows, int32_t& adders,
                       int32_t& carries) {
    const Tnetline& M = *net[Ml].p;
    const int32_t s = M[static_cast<size_t>(rows.S)];
    const int32_t a = M[static_cast<size_t>(rows.A)];
    const int32_t b = M[static_cast<size_t>(rows.B)];
    const int32_t P = driver_line(s);
    int32_t m = 0;
    const bool absorb = check_XOR2XOR(net, P, a, m, rows);

    Bit bit;
    bit.s = s;
    bit.a = a;
    bit.b = b;
    bit.x1 = (*net[sx.X].p)[1];
    bit.x2 = (*net[sx.X].p)[2];
    bool full = false;
    int32_t n = 0;
    bool keep_p = false;
    if (absorb) {
        const Tnetline& Pn = *net[P].p;
        n = Pn[0];
        bit.P = P;
        bit.gate = c_EXO;
        bit.p_before.assign(Pn.begin() + 1, Pn.begin() + 1 + n);
        bit.p_after = bit.p_before;
        bit.cell = rows.addf;
        if (n == 2) {
            bit.c = {Pn[1], Pn[2], b};
            keep_p = drives_others(net, P, Ml, sx.X, rows);
        } else if (n == 3) {
            bit.c = {Pn[static_cast<size_t>(m)], (*net[sx.X].p)[static_cast<size_t>(sx.s_pin)], b};
            bit.p_after[static_cast<size_t>(m - 1)] = const0;
        }
        full = (n == 2 || n == 3) && bit.cell != 0 && holds_with_select(bit, n, m, rows);
    }
    if (!full) {
        bit = Bit{};
        bit.s = s;
        bit.a = a;
        bit.b = b;
        bit.x1 = (*net[sx.X].p)[1];
        bit.x2 = (*net[sx.X].p)[2];
        bit.cell = rows.cy;
        bit.c = {a, s, b};
        if (bit.cell == 0 || !adder_bit(bit, rows)) return;
    }
    (full ? adders : carries) += 1;
    const bool quiet = Newnet::state.quiet;
    if (!quiet) Newnet::Write_out("XOR " + Strings_::fstr(sx.X) + " replaced by Adder; deleted Component(s): ");
    Caeconst::TPnetline cell = new_cell(net, Ml, sx.X, bit.cell, bit.c);
    if (full) {
        Tnetline& Pn = *net[P].p;
        if (n == 2 && keep_p) {
            // P stays for its other sinks; the cell reads P's operands too
            for (int32_t j = 1; j <= 2; ++j) Insert_Pinref(net, *cell, j, bit.c[static_cast<size_t>(j - 1)]);
            Delete_input_ref(net, *net[sx.X].p, sx.s_pin);
        } else if (n == 2) {
            for (int32_t j = 1; j <= 2; ++j) Change_Pinref(net, Pn, j, *cell, j);
            Newnet::Del_net_line(net, P);
            (*net[Ml].p)[static_cast<size_t>(rows.S)] = const0;
        } else {
            Change_Pinref(net, Pn, m, *cell, 1);
            Pn[static_cast<size_t>(m)] = const0;
            Del_cross(P);
            Change_Pinref(net, *net[sx.X].p, sx.s_pin, *cell, 2);
        }
        Delete_input_ref(net, *net[sx.X].p, sx.b_pin);
        Change_Pinref(net, *net[Ml].p, rows.B, *cell, 3);
    } else {
        Change_Pinref(net, *net[Ml].p, rows.A, *cell, 1);
        Change_Pinref(net, *net[Ml].p, rows.S, *cell, 2);
        Change_Pinref(net, *net[Ml].p, rows.B, *cell, 3);
        if (P != 0) Delete_output(net, P, sx.X * 512 + sx.s_pin);
        Delete_input_ref(net, *net[sx.X].p, sx.b_pin);
    }
    finish_cell(net, Ml, sx.X, *cell);
    Newnet::Replace_Net(net, sx.X, cell);
    Caeconst::TPnetline old_m = net[Ml].p;
    for (int32_t j = 1; j <= (*old_m)[0]; ++j) Delete_input_ref(net, *old_m, j);
    Newnet::Del_net_line(net, Ml);
    if (!quiet) Newnet::Write_out(Strings_::fstr(Ml) + " \n\r");
}

}  // namespace

void Extract_Adder_ANDCY(Tnetmain& net, int32_t& adders, int32_t& chains) {
    adders = 0;
    chains = 0;
    const Rows rows;
    if (!rows.usable()) return;
    normalise_ISE(net, rows);
    for (int32_t i = 1; i < component_end(); ++i) {
        const Tnetline* nl = net.netline(i);
        if (nl == nullptr) continue;
        const Type t = type_of(*nl);
        if (t.kind != 1 || (t.index != c_OR && t.index != c_AN && t.index != c_EXO)) continue;
        const Found f = search_DS_XOR(net, i, rows);
        if (f.M == 0 || f.X == 0) continue;
        replace_ISE_bit(net, i, f, rows, adders, chains);
    }
}

void Extract_Carry_Adder(Tnetmain& net, int32_t& adders, int32_t& carries) {
    adders = 0;
    carries = 0;
    const Rows rows;
    if (!rows.usable()) return;
    for (int32_t i = 1; i < component_end(); ++i) {
        const Tnetline* nl = net.netline(i);
        if (nl == nullptr || (*nl)[0] != 3 || !is_prim(*nl, rows.ds)) continue;
        int32_t anchor_pin = rows.S;
        int32_t anchor = driver_line((*nl)[static_cast<size_t>(rows.S)]);
        if (anchor == 0) {
            anchor_pin = rows.B;
            anchor = driver_line((*nl)[static_cast<size_t>(rows.B)]);
        }
        if (anchor == 0 || net.netline(anchor) == nullptr) continue;
        const SumXor sx = search_XOR(net, anchor, anchor_pin, i, rows);
        if (sx.X == 0) continue;
        replace_carry_bit(net, i, sx, rows, adders, carries);
    }
    dump(net, "_addf");
}

}  // namespace Reduce
