// Simplification of the 2:1 and 4:1 multiplexers that the mapper has just
// built as KPE netlines: constant, equal and complementary inputs make a
// multiplexer a wire or a cheaper KPE kind.
#include <array>
#include <cstdint>
#include <string>

#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "reduce/reduce_internal.h"

namespace Reduce {

using namespace detail;

namespace {

// KPE kinds the multiplexers are rewritten into.
enum Kind : int32_t { k_OR = 1, k_AND = 2, k_XOR = 3, k_ANDOR = 4, k_ICOMP = 6, k_MX2a = 7, k_ANDXOR = 12 };

// The new inputs (1..8, 0 = spare), kind and output inversion of a rewrite.
struct Rewrite {
    std::array<int32_t, 9> in{};
    int32_t code = 0;
    bool invert = false;
};

Rewrite kind(int32_t code, std::initializer_list<int32_t> inputs, bool invert = false) {
    Rewrite w;
    w.code = code;
    w.invert = invert;
    size_t j = 1;
    for (int32_t r : inputs) w.in[j++] = r;
    return w;
}

// MX2a (x, y; u, v): y when u and v are both 1, else x.
Rewrite mx2a(int32_t x, int32_t y, int32_t u, int32_t v) {
    Rewrite w = kind(k_MX2a, {x, y});
    w.in[5] = u;
    w.in[6] = v;
    return w;
}

// References name the same driver output with the same inversion; pin 0
// and pin 1 both name output 1.
int32_t norm(int32_t r) {
    if (Newnet::is_open_or_const(r) || pin_of(r) != 0) return r;
    return r + 1;
}
bool same(int32_t a, int32_t b) { return norm(a) == norm(b); }
bool compl_of(int32_t a, int32_t b) { return same(a, toggled(b)); }
bool is0(int32_t r) { return r == const0; }
bool is1(int32_t r) { return r == const1; }
int32_t no(int32_t r) { return toggled(r); }

void rewrite(Tnetmain& net, int32_t L, const Rewrite& w, const char* what) {
    if (Fpga_generic::options._verbose) Console::writeln(std::string("Component ") + what + " " + Strings_::fstr(L) + " replaced");
    {
        Caeconst::TPnetline held = net[L].p;
        for (int32_t j = 1; j <= 8 && j <= (*held)[0]; ++j) Delete_input_ref(net, *held, j);
    }
    const int32_t fill = (w.code == k_AND || w.code == k_ANDXOR) ? const1 : const0;
    std::array<int32_t, 9> in = w.in;
    if (w.code == k_MX2a) in[3] = in[4] = 0;
    for (int32_t j = 1; j <= 8; ++j) {
        Tnetline& S = *net[L].p;  // a registration at this line itself replaces it
        if (in[static_cast<size_t>(j)] != 0)
            Insert_Pinref(net, S, j, in[static_cast<size_t>(j)]);
        else
            S[static_cast<size_t>(j)] = fill;
    }
    Tnetline& S = *net[L].p;
    int32_t& t = type_word(S);
    t = static_cast<int32_t>((static_cast<uint32_t>(t) & ~0x3Fu) | static_cast<uint32_t>(w.code));
    if (w.invert) Invert_Output(net, S, 1);
}

// The sinks read input i (inverted when invert) instead; the line goes.
void remove(Tnetmain& net, int32_t L, int32_t i, bool invert) {
    DeChain(net, i, L, invert);
    Caeconst::TPnetline held = net[L].p;
    for (int32_t j = 1; j <= (*held)[0]; ++j)
        if (j != i) Delete_input_ref(net, *held, j);
    Newnet::Del_net_line(net, L);
}

// Rows of the 2:1 multiplexer, first match; true with the rewrite in w, false
// when the multiplexer was removed or no row matched.
bool Reduce_DS(Tnetmain& net, int32_t L, Rewrite& w) {
    const Tnetline& S = *net[L].p;
    const int32_t A = S[1];
    const int32_t B = S[2];
    const int32_t Sel = S[5];
    int32_t out = 0;  // input handed to the sinks
    bool inv = false;
    if (is0(Sel)) out = 1;
    else if (is1(Sel)) out = 2;
    else if (is0(A) && is0(B)) out = 1;
    else if (is1(A) && is1(B)) out = 1;
    else if (is0(A) && is1(B)) out = 5;
    else if (is1(A) && is0(B)) out = 5, inv = true;
    else if (same(A, B)) out = 1;
    if (out != 0) {
        remove(net, L, out, inv);
        return false;
    }
    if (compl_of(A, B)) w = kind(k_XOR, {A, Sel});
    else if (is0(A)) w = kind(k_AND, {B, Sel});
    else if (is0(B)) w = kind(k_AND, {A, no(Sel)});
    else if (is1(A)) w = kind(k_OR, {B, no(Sel)});
    else if (is1(B)) w = kind(k_OR, {A, Sel});
    else if (same(A, Sel)) w = kind(k_AND, {A, B});
    else if (compl_of(A, Sel)) w = kind(k_OR, {A, B});
    else if (same(B, Sel)) w = kind(k_OR, {A, B});
    else if (compl_of(B, Sel)) w = kind(k_AND, {A, B});
    else return false;
    return true;
}

void Del_DS4(Tnetmain& net, int32_t L, int32_t i) {
    remove(net, L, i, false);
    report_deleted(L);
}

// Rows of the 4:1 multiplexer, as Reduce_DS.
bool Reduce_DS4(Tnetmain& net, int32_t L, Rewrite& w) {
    const Tnetline& S = *net[L].p;
    const int32_t D0 = S[1], D1 = S[2], D2 = S[3], D3 = S[4];
    const int32_t S0 = S[5], S1 = S[7];
    const int32_t one = const1;
    auto eq = [](int32_t a, int32_t b) { return same(a, b); };
    auto ne = [](int32_t a, int32_t b) { return compl_of(a, b); };

    int32_t out = 0;
    if (is0(S0) && is0(S1)) out = 1;
    else if (is1(S0) && is0(S1)) out = 2;
    else if (is0(S0) && is1(S1)) out = 3;
    else if (is1(S0) && is1(S1)) out = 4;
    if (out != 0) {
        Del_DS4(net, L, out);
        return false;
    }
    if (is0(S0)) w = mx2a(D0, D2, S1, one);
    else if (is1(S0)) w = mx2a(D1, D3, S1, one);
    else if (is0(S1)) w = mx2a(D0, D1, S0, one);
    else if (is1(S1)) w = mx2a(D2, D3, S0, one);
    // two data inputs constant and different, the other two complementary
    else if (is0(D0) && is1(D2) && ne(D1, D3)) w = kind(k_ANDXOR, {D1, S0, S1, one});
    else if (is1(D0) && is0(D2) && ne(D1, D3)) w = kind(k_ANDXOR, {D3, S0, no(S1), one});
    else if (is0(D1) && is1(D3) && ne(D0, D2)) w = kind(k_ANDXOR, {D0, no(S0), S1, one});
    else if (is1(D1) && is0(D3) && ne(D0, D2)) w = kind(k_ANDXOR, {D2, no(S0), no(S1), one});
    else if (is0(D0) && is1(D1) && ne(D2, D3)) w = kind(k_ANDXOR, {D2, S1, S0, one});
    else if (is1(D0) && is0(D1) && ne(D2, D3)) w = kind(k_ANDXOR, {D3, S1, no(S0), one});
    else if (is0(D2) && is1(D3) && ne(D0, D1)) w = kind(k_ANDXOR, {D0, no(S1), S0, one});
    else if (is1(D2) && is0(D3) && ne(D0, D1)) w = kind(k_ANDXOR, {D1, no(S1), no(S0), one});
    // the same with the other two equal
    else if (is0(D0) && is1(D2) && eq(D1, D3)) w = mx2a(S1, D1, S0, one);
    else if (is1(D0) && is0(D2) && eq(D1, D3)) w = mx2a(no(S1), D1, S0, one);
    else if (is0(D1) && is1(D3) && eq(D0, D2)) w = mx2a(S1, D0, no(S0), one);
    else if (is1(D1) && is0(D3) && eq(D0, D2)) w = mx2a(no(S1), D0, no(S0), one);
    else if (is0(D0) && is1(D1) && eq(D2, D3)) w = mx2a(S0, D2, S1, one);
    else if (is1(D0) && is0(D1) && eq(D2, D3)) w = mx2a(no(S0), D2, S1, one);
    else if (is0(D2) && is1(D3) && eq(D0, D1)) w = mx2a(S0, D0, no(S1), one);
    else if (is1(D2) && is0(D3) && eq(D0, D1)) w = mx2a(no(S0), D0, no(S1), one);
    // outer pair equal, inner pair the same constant, or the reverse
    else if (eq(D0, D3) && is1(D1) && is1(D2)) w = kind(k_ICOMP, {S1, S0, D0, const0}, true);
    else if (eq(D0, D3) && is0(D1) && is0(D2)) w = kind(k_ICOMP, {S1, S0, D0, one});
    else if (eq(D1, D2) && is1(D0) && is1(D3)) w = kind(k_ICOMP, {no(S1), S0, D1, const0}, true);
    else if (eq(D1, D2) && is0(D0) && is0(D3)) w = kind(k_ICOMP, {no(S1), S0, D1, one});
    // three data inputs equal, the fourth constant
    else if (eq(D0, D1) && eq(D1, D2) && is1(D3)) w = kind(k_ANDOR, {S1, S0, D0, one});
    else if (eq(D0, D1) && eq(D1, D2) && is0(D3)) w = kind(k_ANDOR, {S1, S0, no(D0), one}, true);
    else if (eq(D1, D2) && eq(D2, D3) && is1(D0)) w = kind(k_ANDOR, {no(S1), no(S0), D2, one});
    else if (eq(D1, D2) && eq(D2, D3) && is0(D0)) w = kind(k_ANDOR, {no(S1), no(S0), no(D2), one}, true);
    // three data inputs the same constant
    else if (is0(D0) && is0(D1) && is0(D2)) w = kind(k_AND, {S0, S1, D3});
    else if (is0(D0) && is0(D1) && is0(D3)) w = kind(k_AND, {no(S0), S1, D2});
    else if (is0(D0) && is0(D2) && is0(D3)) w = kind(k_AND, {S0, no(S1), D1});
    else if (is0(D1) && is0(D2) && is0(D3)) w = kind(k_AND, {no(S0), no(S1), D0});
    else if (is1(D0) && is1(D1) && is1(D2)) w = kind(k_OR, {no(S0), no(S1), D3});
    else if (is1(D0) && is1(D1) && is1(D3)) w = kind(k_OR, {S0, no(S1), D2});
    else if (is1(D0) && is1(D2) && is1(D3)) w = kind(k_OR, {no(S0), S1, D1});
    else if (is1(D1) && is1(D2) && is1(D3)) w = kind(k_OR, {S0, S1, D0});
    // alternating
    else if (ne(D0, D1) && eq(D0, D3) && eq(D1, D2)) w = kind(k_XOR, {S0, S1, D0});
    // three data inputs equal
    else if (eq(D1, D2) && eq(D2, D3)) w = mx2a(D1, D0, no(S1), no(S0));
    else if (eq(D0, D2) && eq(D2, D3)) w = mx2a(D0, D1, no(S1), S0);
    else if (eq(D0, D1) && eq(D1, D3)) w = mx2a(D0, D2, S1, no(S0));
    else if (eq(D0, D1) && eq(D1, D2)) w = mx2a(D0, D3, S1, S0);
    else return false;
    return true;
}

int32_t own_line(const Tnetline& S) { return Fpga_utils::line(S[static_cast<size_t>(S[0]) + 1]); }

}  // namespace

void Optimize_DS(Tnetmain& net, Tnetline& Pnetline) {
    const int32_t L = own_line(Pnetline);
    Rewrite w;
    if (Reduce_DS(net, L, w)) rewrite(net, L, w, "MX2");
}

void Optimize_DS4(Tnetmain& net, Tnetline& Pnetline) {
    const int32_t L = own_line(Pnetline);
    Rewrite w;
    if (Reduce_DS4(net, L, w)) rewrite(net, L, w, "MX4");
}

}  // namespace Reduce
